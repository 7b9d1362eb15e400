// libFuzzer target: the one-pass import against a plain reference (decode
// to UTF-16 first, then convert), and the editor mapping's round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codepage936.h"
#include "textfile.h"

using namespace wexlor;

namespace {

std::string Reference(MarkKind mark, const std::string& content)
{
    if (mark == mkUtf16) {
        std::u16string units;
        for (std::size_t i = 0; i < content.size(); i += 2) {
            const unsigned low = static_cast<unsigned char>(content[i]);
            const unsigned high = i + 1 < content.size() ? static_cast<unsigned char>(content[i + 1]) : 0;
            const char16_t unit = static_cast<char16_t>(low | high << 8);
            if (unit == 0)
                break;
            units.push_back(unit);
        }
        return WideToNarrow(units).bytes();
    }
    const std::string narrow = WideToNarrow(DecodeUtf8(content)).bytes();
    if (mark == mkNone && narrow.empty())
        return content;
    return narrow;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const MarkKind mark = static_cast<MarkKind>(data[0] % 3);
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    if (DecodeTextContent({mark, content}).bytes() != Reference(mark, content))
        std::abort();

    const std::string shown = content.substr(0, content.find('\0'));
    if (EditorToNarrow(NarrowToEditor(shown)).bytes() != shown)
        std::abort();
    return 0;
}
