#pragma once
// Where words and sentences of the document begin and end, as the caret
// moves by words (Ctrl+arrows), a double-click selects, and screen readers
// read by words and sentences.
//
// Words are runs of one class of characters: ASCII letters, digits and '_';
// double-byte characters; other ASCII marks. Any other character (a byte
// that is no character, the euro sign) and a line break are words of their
// own; blanks (space and tab) separate words.
//
// A sentence ends after 。！？ always, and after '.', '!' or '?' when a
// blank, a line break or the end follows (not inside "3.14"); the blanks
// after its end belong to it. A line break ends a sentence too and
// belongs to it (a line without an end is one sentence, its break with it);
// an empty line is its break alone.

#include <cstddef>

#include "wexlor/document.h"

namespace wexlor {

// Ctrl+Right: the end of the word at pos, then past the blanks after it.
std::size_t WordEndAfter(const Document& document, std::size_t pos);
// Ctrl+Left: back past blanks to the start of the word before pos.
std::size_t WordStartBefore(const Document& document, std::size_t pos);
// Double-click: the word that holds pos.
Document::Range WordAt(const Document& document, std::size_t pos);
// The sentence that holds pos, with the blanks after its end.
Document::Range SentenceAt(const Document& document, std::size_t pos);

}  // namespace wexlor
