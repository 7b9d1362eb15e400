#pragma once
// The narrow code of one UTF-16 unit, looked up inline in the code page's
// table, for the conversions of the core's libraries that run per unit.

#include <cstdint>

namespace wexlor {
namespace cp936 {

// Code of a UTF-16 unit: below 0x100 one byte, else two bytes with the lead
// byte in the high half. Units without a code give 0x3F ('?'). Generated
// with the other tables (codepage/cp936_tables.cpp).
extern const std::uint16_t kUnitToNarrow[65536];

}  // namespace cp936

// The code of one UTF-16 unit: below 0x100 one byte, else two bytes with the
// lead byte in the high half; 0x3F ('?') for a unit the code page lacks.
inline std::uint16_t NarrowCode(char16_t unit) noexcept { return cp936::kUnitToNarrow[unit]; }

// Writes the one or two bytes of NarrowCode(unit) at out; returns the new end.
inline char* PutNarrowCode(char* out, char16_t unit) noexcept
{
    const std::uint16_t code = NarrowCode(unit);
    if (code < 0x100) {
        *out++ = static_cast<char>(code);
    } else {
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    return out;
}

}  // namespace wexlor
