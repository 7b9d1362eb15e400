#pragma once
// What the fuzz targets that play scripts share: a failed check ends the
// run (libFuzzer keeps the input), and the input read as a script, a byte or
// a short text at a time (zeros once it runs out).

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace wexlor::testing {

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Script {
    std::string_view rest;
    bool Done() const { return rest.empty(); }
    unsigned Byte()
    {
        if (rest.empty())
            return 0;
        const auto b = static_cast<unsigned char>(rest[0]);
        rest.remove_prefix(1);
        return b;
    }
    // A length byte (at most `most`), then that many bytes.
    std::string Text(std::size_t most)
    {
        const std::size_t wanted = Byte() % (most + 1);  // read before the rest is measured
        const std::size_t length = std::min<std::size_t>(wanted, rest.size());
        std::string text(rest.substr(0, length));
        rest.remove_prefix(length);
        return text;
    }
};

}  // namespace wexlor::testing
