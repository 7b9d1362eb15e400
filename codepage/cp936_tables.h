#pragma once
// Conversion tables of Windows code page 936, generated from glibc's iconv
// CP936 by tools/gen_cp936_tables.py (see there for the layout).

#include <cstdint>

namespace wexlor::cp936 {

// UTF-16 unit of the double-byte code (lead, trail), lead 0x81..0xFE and
// trail 0x40..0xFF, at [(lead - 0x81) * 192 + (trail - 0x40)]; 0 = unassigned.
extern const std::uint16_t kDoubleToUnit[126 * 192];

// Code of a UTF-16 unit: below 0x100 one byte, else two bytes with the lead
// byte in the high half. Units without a code give 0x3F ('?').
extern const std::uint16_t kUnitToNarrow[65536];

}  // namespace wexlor::cp936
