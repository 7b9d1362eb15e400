// libFuzzer target: the one-pass import of content after each mark against
// the plain reference (decode to UTF-16 first, then convert unit by unit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reference.h"
#include "wexlor/textfile.h"

using namespace wexlor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const MarkKind mark = static_cast<MarkKind>(data[0] % 3);
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    if (DecodeTextContent(mark, content).bytes() != reference::DecodeContent(mark, content))
        std::abort();
    return 0;
}
