#include "wexlor/text_boundaries.h"

#include <algorithm>

#include "wexlor/codepage936.h"

namespace wexlor {
namespace {

// The classes of characters that words are made of.
enum class CharClass { Blank, Break, Word, Mark, Wide, Other };

CharClass ClassAt(const Document& d, std::size_t pos)
{
    const unsigned char b = d.At(pos);
    if (IsBlank(b))
        return CharClass::Blank;
    if (IsLineBreakByte(b))
        return CharClass::Break;
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_')
        return CharClass::Word;
    if (b < 0x80)
        return CharClass::Mark;
    return d.CharLength(pos) == 2 ? CharClass::Wide : CharClass::Other;
}

// The character at pos ends a sentence: 。！？ always, '.', '!' and '?'
// when a blank, a line break or the end follows (not "3.14").
bool EndsSentence(const Document& d, std::size_t pos)
{
    const unsigned char b = d.At(pos);
    if (d.CharLength(pos) == 2 && b != '\r') {
        const unsigned char t = d.At(pos + 1);
        return (b == 0xA1 && t == 0xA3) || (b == 0xA3 && (t == 0xA1 || t == 0xBF));
    }
    if (b != '.' && b != '!' && b != '?')
        return false;
    if (pos + 1 >= d.Length())
        return true;
    const unsigned char next = d.At(pos + 1);
    return IsBlank(next) || IsLineBreakByte(next);
}

// How far around a position a sentence is looked for in a line without any
// end of a sentence (a long line of one sentence is cut there).
constexpr std::size_t kSentenceReach = 4096;

}  // namespace

std::size_t WordEndAfter(const Document& d, std::size_t pos)
{
    const std::size_t length = d.Length();
    if (pos >= length)
        return length;
    const CharClass kind = ClassAt(d, pos);
    if (kind == CharClass::Break)
        return d.NextChar(pos);
    if (kind != CharClass::Blank && kind != CharClass::Other) {
        while (pos < length && ClassAt(d, pos) == kind)
            pos = d.NextChar(pos);
    } else if (kind == CharClass::Other) {
        pos = d.NextChar(pos);
    }
    while (pos < length && ClassAt(d, pos) == CharClass::Blank)
        pos = d.NextChar(pos);
    return pos;
}

std::size_t WordStartBefore(const Document& d, std::size_t pos)
{
    if (pos == 0)
        return 0;
    std::size_t before = d.PrevChar(pos);
    while (before > 0 && ClassAt(d, before) == CharClass::Blank) {
        pos = before;
        before = d.PrevChar(before);
    }
    const CharClass kind = ClassAt(d, before);
    if (kind == CharClass::Blank)
        return 0;
    if (kind == CharClass::Break || kind == CharClass::Other)
        return before;
    pos = before;
    while (pos > 0) {
        const std::size_t prev = d.PrevChar(pos);
        if (ClassAt(d, prev) != kind)
            break;
        pos = prev;
    }
    return pos;
}

Document::Range WordAt(const Document& d, std::size_t pos)
{
    const std::size_t length = d.Length();
    if (length == 0)
        return {};
    pos = d.CharStartAtOrBefore(std::min(pos, length - 1));
    const CharClass kind = ClassAt(d, pos);
    Document::Range range{pos, d.NextChar(pos)};
    if (kind == CharClass::Break || kind == CharClass::Other)
        return range;
    while (range.end < length && ClassAt(d, range.end) == kind)
        range.end = d.NextChar(range.end);
    while (range.begin > 0) {
        const std::size_t prev = d.PrevChar(range.begin);
        if (ClassAt(d, prev) != kind)
            break;
        range.begin = prev;
    }
    return range;
}

Document::Range SentenceAt(const Document& d, std::size_t pos)
{
    const std::size_t length = d.Length();
    pos = std::min(pos, length);
    const std::size_t line = d.LineOf(pos);
    const std::size_t line_start = d.LineStart(line);
    const std::size_t line_end = d.LineEnd(line);
    const std::size_t next_line = line + 1 < d.LineCount() ? d.LineStart(line + 1) : length;
    // A line break belongs to the sentence it ends, the line's last: reading
    // sentence by sentence then never gives a blank one between lines.
    if (pos >= line_end) {
        if (line_end == line_start)
            return {line_start, next_line};  // an empty line: its break alone
        pos = d.PrevChar(line_end);
    }
    // From a character start not too far back, walk to pos noting where the
    // last sentence ended (its blanks included), then on to the next end.
    std::size_t begin = pos - line_start > kSentenceReach ? d.CharStartAtOrBefore(pos - kSentenceReach) : line_start;
    std::size_t c = begin;
    bool ended = false;
    while (c < line_end) {
        const std::size_t next = d.NextChar(c);
        if (ended && !IsBlank(d.At(c))) {
            if (c > pos)
                break;
            begin = c;
            ended = false;
        }
        if (EndsSentence(d, c))
            ended = true;
        c = next;
        if (!ended && c > pos + kSentenceReach)
            break;
    }
    return {begin, c >= line_end ? next_line : c};
}

}  // namespace wexlor
