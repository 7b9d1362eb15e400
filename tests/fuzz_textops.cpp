// libFuzzer target: the text operations and the editor mapping against
// their plain references. The input is split at the first two 0x01 bytes
// into document, source string and new string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reference.h"
#include "wexlor/codepage936.h"
#include "wexlor/textops.h"

using namespace wexlor;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int k = 0; k < 2; ++k) {
        const std::size_t cut = rest.find('\x01');
        parts[k] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    parts[2] = rest;
    const std::string_view document = parts[0];
    const std::string_view source = parts[1];
    const std::string_view replacement = parts[2];

    Check(ToUpperCase(document).bytes() == reference::MapCase(document, true));
    Check(ToLowerCase(document).bytes() == reference::MapCase(document, false));
    Check(CodeListing(document).bytes() == reference::Listing(document));
    if (!source.empty()) {
        std::size_t count = 0;
        Check(Replace(document, source, replacement).bytes() ==
              reference::Replace(document, source, replacement, &count));
        Check(Count(document, source) == count);
    }

    // Narrow -> editor text -> narrow gives back every text without zero bytes.
    const std::string_view shown = document.substr(0, document.find('\0'));
    const std::u16string units = NarrowToEditor(shown);
    Check(units == reference::NarrowToEditor(shown));
    Check(EditorToNarrow(units).bytes() == shown);
    Check(EditorTextEquals(units, shown));
    return 0;
}
