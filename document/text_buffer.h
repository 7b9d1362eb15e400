#pragma once
// The document's bytes: a gap buffer of chars, and the few ways its parts
// read it a byte or a character at a time.

#include <cstddef>
#include <string>

#include "gap_buffer.h"
#include "wexlor/codepage936.h"

namespace wexlor::detail {

using TextBuffer = GapBuffer<std::string>;

inline unsigned char ByteAt(const TextBuffer& text, std::size_t pos) noexcept
{
    return static_cast<unsigned char>(text[pos]);
}

// Bytes of the editor character that starts at pos (0 at the end).
inline std::size_t EditorCharLengthAt(const TextBuffer& text, std::size_t pos) noexcept
{
    const std::size_t length = text.size();
    if (pos >= length)
        return 0;
    return pos + 1 < length && EditorCharTakesTwo(ByteAt(text, pos), ByteAt(text, pos + 1)) ? 2 : 1;
}

}  // namespace wexlor::detail
