#pragma once
// The document's lines cut into pieces that are laid out on their own, so
// that only what is in view is ever laid out, however long a line is.
//
// A line (without its break) of up to kWholeLine bytes is one piece, so a
// paragraph of that size wraps as one. A longer line of n bytes has
// ceil(n / kLongLinePiece) pieces (small, so that each lays out fast);
// piece k begins near k * kLongLinePiece, where the text may wrap anyway
// and a character starts by the byte before it alone (after a blank, or
// where a double-byte character begins), else at the character start
// before that place. So a boundary is found from the bytes around it, never
// by walking the line.
//
// Pieces are numbered over the whole document. The count is kept from the
// document's change notices: a change looks again at the lines it touched
// only, never at all lines.

#include <cstddef>
#include <vector>

#include "wexlor/document.h"

namespace wexlor {

// The first position in [pos, pos + limit] where a line may wrap and a
// character starts by the byte before it alone (StartsEditorCharAfter),
// found without walking from a known start: after a blank or a line break,
// or where a double-byte character begins (not inside a word of ASCII
// letters). Document::npos when there is none (a long run of lead bytes, or
// of ASCII without a blank).
std::size_t LocalWrapPointAtOrAfter(const Document& document, std::size_t pos, std::size_t limit);

class Pieces : public Document::Watcher {
public:
    static constexpr std::size_t kWholeLine = 65536;
    static constexpr std::size_t kLongLinePiece = 16384;

    // The pieces of the document as it is; kept up to date when given its
    // change notices (BeforeChange and AfterChange, as the document tells them).
    explicit Pieces(const Document& document);

    // A piece: its number among all, its line, and its bytes [begin, end)
    // (the last piece of a line ends at its break, not after it).
    struct Place {
        std::size_t index = 0;
        std::size_t line = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    std::size_t Count() const noexcept { return count_; }
    // Piece number `index` (less than Count()).
    Place At(std::size_t index) const;
    // The piece that holds pos: a piece holds its begin up to its end, a
    // line's break belongs to its last piece.
    Place Of(std::size_t pos) const;

    void BeforeChange(std::size_t pos, std::size_t removed) override;
    void AfterChange(const Document::Change& change) override;

    // Throws std::logic_error unless the pieces kept are those of a fresh
    // count and tile every line, each numbered back to itself; for tests
    // and fuzzers, after each change.
    void Check() const;

private:
    struct LongLine {  // a line of more than one piece
        std::size_t line;
        std::size_t extra;  // its pieces beyond the first
        friend bool operator==(const LongLine&, const LongLine&) = default;
    };
    void Scan(std::size_t first, std::size_t last, std::vector<LongLine>& out) const;
    void Recount();
    std::size_t FirstLongLineFrom(std::size_t line) const;
    std::size_t Boundary(std::size_t start, std::size_t end, std::size_t k, std::size_t count) const;

    const Document& document_;
    std::size_t count_ = 1;
    // Lines longer than one piece in order, and the pieces beyond one a line
    // before each of them (so that piece numbers map to lines fast).
    std::vector<LongLine> long_lines_;
    std::vector<std::size_t> extra_before_{0};
    struct Touched {  // the lines a change being made touches, before it
        std::size_t first_line = 0;
        std::size_t last_line = 0;
        std::size_t line_count = 1;
    };
    Touched touched_;
};

}  // namespace wexlor
