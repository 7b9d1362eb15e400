#pragma once
// Conversion tables of Windows code page 936, generated from glibc's iconv
// CP936 by tools/gen_cp936_tables.py (see there for the layout).

#include <cstdint>

#include "wexlor/narrow_code.h"  // kUnitToNarrow

namespace wexlor::cp936 {

// UTF-16 unit of the double-byte code (lead, trail), lead 0x81..0xFE and
// trail 0x40..0xFF, at [(lead - 0x81) * 192 + (trail - 0x40)]; 0 = unassigned.
extern const std::uint16_t kDoubleToUnit[126 * 192];

}  // namespace wexlor::cp936
