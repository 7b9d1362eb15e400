#include "editor/piece_layouts.h"

#include <QTextOption>
#include <algorithm>

#include "wexlor/codepage936.h"

namespace wexlor {
namespace {

constexpr std::size_t kNoPreedit = ~std::size_t{0};

// Characters shown as a hex mark: bytes that are no character (one byte, or
// a pair the code page leaves unassigned, one mark of its four digits), and
// control bytes (which would show as nothing); TAB is a character.
bool ShownAsMark(char16_t unit) { return IsEditorEscape(unit) || (unit < 0x20 && unit != u'\t') || unit == 0x7F; }

}  // namespace

int PieceLayouts::Piece::Unit(std::size_t offset) const
{
    const int unit = unit_of_byte[offset];
    return preedit_at >= 0 && unit >= preedit_at ? unit + preedit_length : unit;
}

std::size_t PieceLayouts::Piece::Offset(int unit) const
{
    if (preedit_at >= 0 && unit > preedit_at)
        unit = std::max(preedit_at, unit - preedit_length);  // inside the input method's text: the caret
    unit = std::clamp(unit, 0, static_cast<int>(byte_of_unit.size()) - 1);
    return byte_of_unit[static_cast<std::size_t>(unit)];
}

PieceLayouts::PieceRef PieceLayouts::Get(const Pieces::Place& place, const Style& style, const Preedit& preedit,
                                         std::size_t preedit_at)
{
    if (!(style == style_)) {
        cache_.clear();
        style_ = style;
    }
    if (preedit.text.isEmpty())
        preedit_at = kNoPreedit;
    for (const auto& piece : cache_) {
        const bool shows_preedit = piece->preedit_at >= 0;
        if (piece->begin == place.begin && piece->end == place.end && shows_preedit == (preedit_at != kNoPreedit))
            return piece;
    }
    while (cache_.size() >= room_)
        cache_.erase(cache_.begin());
    cache_.push_back(LayOut(place, style, preedit, preedit_at));
    return cache_.back();
}

bool PieceLayouts::Has(const Pieces::Place& place) const
{
    return std::any_of(cache_.begin(), cache_.end(), [&](const std::shared_ptr<Piece>& piece) {
        return piece->begin == place.begin && piece->end == place.end;
    });
}

void PieceLayouts::Changed(const Document::Change& change)
{
    const auto delta = static_cast<std::ptrdiff_t>(change.inserted) - static_cast<std::ptrdiff_t>(change.removed);
    std::erase_if(cache_, [&](const std::shared_ptr<Piece>& piece) {
        if (piece->preedit_at >= 0)
            return true;
        if (piece->end <= change.pos)
            return false;  // before the change: the same bytes
        if (piece->begin >= change.pos + change.removed) {  // after it: the same bytes, moved
            piece->begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(piece->begin) + delta);
            piece->end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(piece->end) + delta);
            return false;
        }
        return true;
    });
}

void PieceLayouts::PreeditChanged()
{
    std::erase_if(cache_, [](const std::shared_ptr<Piece>& piece) { return piece->preedit_at >= 0; });
}

std::shared_ptr<PieceLayouts::Piece> PieceLayouts::LayOut(const Pieces::Place& place, const Style& style,
                                                          const Preedit& preedit, std::size_t preedit_at) const
{
    const auto made = std::make_shared<Piece>();
    Piece& piece = *made;
    piece.begin = place.begin;
    piece.end = place.end;

    // The bytes as the editors' text form, then hex marks for what is no
    // character; the maps between bytes and shown units go along.
    const std::string bytes = document_.Bytes(place.begin, place.end - place.begin);
    const std::u16string units = NarrowToEditor(bytes);
    QString shown;
    shown.reserve(static_cast<qsizetype>(units.size()));
    piece.unit_of_byte.assign(bytes.size() + 1, -1);
    std::size_t at = 0;
    for (const char16_t unit : units) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = NarrowLengthOfUnit(unit, b);
        piece.unit_of_byte[at] = static_cast<int>(shown.size());
        if (ShownAsMark(unit)) {
            static const char digits[] = "0123456789ABCDEF";
            piece.marks.emplace_back(static_cast<int>(shown.size()), static_cast<int>(2 * length));
            for (std::size_t k = 0; k < length; ++k) {
                const auto byte = static_cast<unsigned char>(bytes[at + k]);
                shown += QLatin1Char(digits[byte >> 4]);
                shown += QLatin1Char(digits[byte & 15]);
            }
            for (std::size_t k = 1; k < 2 * length; ++k)
                piece.byte_of_unit.push_back(static_cast<std::uint32_t>(at));
        } else {
            shown += QChar(unit);
        }
        piece.byte_of_unit.push_back(static_cast<std::uint32_t>(at));
        at += length;
    }
    piece.unit_of_byte[bytes.size()] = static_cast<int>(shown.size());
    piece.byte_of_unit.push_back(static_cast<std::uint32_t>(bytes.size()));

    piece.layout = std::make_unique<QTextLayout>(shown, style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(style.tab_stop);
    piece.layout->setTextOption(option);
    piece.layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    if (preedit_at != kNoPreedit) {
        // The input method's text shows at the caret, in the formats it asks
        // for (underlined, the part being converted highlighted); units from
        // the caret on move behind it.
        piece.preedit_at = piece.unit_of_byte[preedit_at - place.begin];
        piece.preedit_length = static_cast<int>(preedit.text.size());
        piece.layout->setPreeditArea(piece.preedit_at, preedit.text);
        for (auto& [first, count] : piece.marks) {
            if (first >= piece.preedit_at)
                first += piece.preedit_length;
        }
        for (QTextLayout::FormatRange range : preedit.formats) {
            range.start += piece.preedit_at;
            formats.append(range);
        }
    }
    for (const auto& [first, count] : piece.marks) {
        // Room for the box around the digits, and after it a gap, so that
        // two marks side by side (FF then 81) show as two boxes, not one
        // "FF81": the space after the last digit is the wider one.
        for (int digit = 0; digit < count; ++digit) {
            QTextLayout::FormatRange range;
            range.start = first + digit;
            range.length = 1;
            range.format.setFont(style.mark_font);
            range.format.setForeground(style.mark_digits);
            range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            range.format.setFontLetterSpacing(digit + 1 < count ? 1 : kMarkSpaceAfter);
            formats.append(range);
        }
    }
    piece.layout->setFormats(formats);

    piece.layout->beginLayout();
    int rows = 0;
    for (QTextLine line = piece.layout->createLine(); line.isValid(); line = piece.layout->createLine()) {
        line.setLineWidth(style.width);
        line.setPosition(QPointF(2, rows * style.row_height));
        ++rows;
    }
    piece.layout->endLayout();
    piece.rows = std::max(1, rows);
    return made;
}

}  // namespace wexlor
