#pragma once
// NarrowText: the text of the document and of every command, as bytes in
// code page 936 (GBK). ASCII takes one byte, a Chinese character two, line
// breaks are CR LF. It is counted, so it may hold zero bytes.
//
// It is a type of its own so that narrow text never mixes silently with
// UTF-8 strings (messages) or file paths (std::filesystem::path).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace wexlor {

// A text made for the document (read from a file, or a command's result)
// comes with room to grow beyond its length: the first characters typed
// into it then need no copy of the whole text. Room never written costs
// address space, not memory.
constexpr std::size_t RoomToGrow(std::size_t length) noexcept
{
    constexpr std::size_t kMost = std::size_t{16} << 20;
    return length / 64 < kMost ? length / 64 + 4096 : kMost;
}

class NarrowText {
public:
    NarrowText() = default;
    explicit NarrowText(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit NarrowText(std::string_view bytes) : bytes_(bytes) {}

    std::string_view view() const noexcept { return bytes_; }
    const char* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }

    const std::string& bytes() const& noexcept { return bytes_; }
    // The bytes handed over without a copy (the document takes a command's result so).
    std::string TakeBytes() && noexcept { return std::move(bytes_); }

    friend bool operator==(const NarrowText&, const NarrowText&) = default;

private:
    std::string bytes_;
};

}  // namespace wexlor
