#pragma once
// Pieces of the document laid out for the screen, kept while they are in
// use: a piece is laid out once and drawn, measured and hit-tested from
// there until a change touches its bytes or the style changes.
//
// A laid-out piece shows the piece's bytes in the editors' text form, with
// hex marks ("FF" on a filled box) for bytes that are no character and for
// control bytes, wrapped at the width (CJK text between any two characters),
// and the input method's text being composed at the caret, if it is in the
// piece.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "wexlor/document.h"
#include "wexlor/pieces.h"

namespace wexlor {

class PieceLayouts {
public:
    // A piece laid out; the map between its bytes and the units of its text.
    struct Piece {
        std::size_t begin = 0;  // bytes [begin, end) of the document
        std::size_t end = 0;
        std::unique_ptr<QTextLayout> layout;
        std::vector<int> unit_of_byte;  // for each byte offset at a character start (no input method text)
        std::vector<std::uint32_t> byte_of_unit;  // for each unit: the offset of its character
        std::vector<std::pair<int, int>> marks;  // hex marks in the layout: first unit, unit count
        int rows = 1;
        int preedit_at = -1;  // where the input method's text shows, if in this piece
        int preedit_length = 0;
        int Unit(std::size_t offset) const;  // where the byte at offset shows in the layout
        std::size_t Offset(int unit) const;  // the offset of the character a layout unit shows
    };
    // Held, a piece stays valid (a QTextLine taken from it too) whatever the
    // cache drops meanwhile.
    using PieceRef = std::shared_ptr<const Piece>;

    // How pieces look. A different style lays every piece out anew.
    struct Style {
        QFont font;
        QFont mark_font;  // the digits of hex marks
        QColor mark_digits;  // their colour (the box is the text's)
        int width = 0;  // of a row
        int row_height = 1;
        qreal tab_stop = 0;
        friend bool operator==(const Style&, const Style&) = default;
    };
    // The input method's text being composed at the caret.
    struct Preedit {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        int cursor = 0;  // within the text; -1 hidden
    };

    // A hex mark's digits are followed by this much space; its box reaches
    // a pixel past the digits on either side, from the first digit's x to
    // the mark's end x, leaving a gap before whatever follows.
    static constexpr int kMarkSpaceAfter = 5;
    static std::pair<qreal, qreal> MarkBox(qreal first_x, qreal end_x) noexcept
    {
        return {first_x - 1, end_x - kMarkSpaceAfter + 1};
    }

    explicit PieceLayouts(const Document& document) : document_(document) {}

    // The piece laid out, from the cache or anew; `preedit_at`: the caret's
    // byte when the piece shows the input method's text there, else npos.
    PieceRef Get(const Pieces::Place& place, const Style& style, const Preedit& preedit, std::size_t preedit_at);
    // Keep at least this many pieces (every piece in view and as many again,
    // so that a paint never lays out a piece twice).
    void SetRoom(std::size_t room) noexcept { room_ = room; }
    // A change of the document: pieces whose bytes it touched go, the ones
    // after it move with their bytes.
    void Changed(const Document::Change& change);
    // The input method's text changed: the piece that shows it goes.
    void PreeditChanged();
    // Whether the piece is laid out already (in the style last used).
    bool Has(const Pieces::Place& place) const;

private:
    std::shared_ptr<Piece> LayOut(const Pieces::Place& place, const Style& style, const Preedit& preedit,
                                  std::size_t preedit_at) const;

    const Document& document_;
    Style style_;
    std::vector<std::shared_ptr<Piece>> cache_;
    std::size_t room_ = 64;
};

}  // namespace wexlor
