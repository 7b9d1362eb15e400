/*
 * Gives screen readers a text interface over a DocumentEditor. A factory, installed once, creates
 * a DocumentAccessible for each DocumentEditor object it is asked about. Offsets handed out or
 * taken in are UTF-16 units. Editor byte positions become units through UnitsBefore, and
 * PositionOf turns units back into byte positions by walking the text. Text reads go through
 * Shown, which rewrites break and byte-escape units one for one.
 */
#include "document_accessible.h"

#include <algorithm>

#include "document_editor.h"
#include "qt_text.h"
#include "wexlor/codepage936.h"

namespace wexlor {
namespace {

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    // Other objects get nullptr, which leaves them to Qt's other factories.
    if (auto* editor = qobject_cast<DocumentEditor*>(object))
        return new DocumentAccessible(editor);
    return nullptr;
}

}  // namespace

void InstallDocumentAccessibility()
{
    // The static is initialised only once, so the factory is installed on the first call; later
    // calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

DocumentAccessible::DocumentAccessible(DocumentEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

DocumentEditor* DocumentAccessible::Editor() const { return static_cast<DocumentEditor*>(widget()); }

void* DocumentAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Asked for the text interface, the object hands itself out as that base class.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State DocumentAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString DocumentAccessible::Shown() const
{
    QString shown = FromUnits(NarrowToEditor(Editor()->Text()));
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        // Paragraph breaks, line breaks and the escape of a lone CR byte read as newlines. Any
        // other escaped byte, within the 256 escapes, reads as U+FFFD.
        if (u == kEditorParagraphBreak || u == kEditorLineBreak || u == kEditorByteEscape + u'\r')
            c = QChar(u'\n');
        else if (u >= kEditorByteEscape && u <= kEditorByteEscape + 0xFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return shown;
}

std::size_t DocumentAccessible::PositionOf(int offset) const
{
    const std::string_view text = Editor()->Text();
    const std::u16string units = NarrowToEditor(text);
    // Walk the characters: a unit is two bytes for CR LF and for a pair.
    std::size_t pos = 0;
    // Offsets past the last unit stop at its end. For example, the bytes 'a', CR, LF and a
    // two-byte GBK character give the units 'a', a paragraph break and the character, so offset 2
    // gives byte 3.
    for (int k = 0; k < offset && k < static_cast<int>(units.size()); ++k) {
        const char16_t u = units[static_cast<std::size_t>(k)];
        const auto b = static_cast<unsigned char>(text[pos]);
        const bool escape = u >= kEditorByteEscape && u <= kEditorByteEscape + 0xFF;
        // A lead byte from 0x81 to 0xFE starts a pair only when its unit is not a byte escape; an
        // escaped byte counts as one.
        pos += (u == kEditorParagraphBreak || (b >= 0x81 && b <= 0xFE && !escape)) ? 2 : 1;
    }
    return pos;
}

void DocumentAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only one selection, index 0, exists. Taking min and max of anchor and caret keeps start from
    // ever exceeding end.
    if (selectionIndex != 0 || !Editor()->HasSelection())
        return;
    *startOffset = Editor()->UnitsBefore(std::min(Editor()->Anchor(), Editor()->Caret()));
    *endOffset = Editor()->UnitsBefore(std::max(Editor()->Anchor(), Editor()->Caret()));
}

int DocumentAccessible::selectionCount() const { return Editor()->HasSelection() ? 1 : 0; }

void DocumentAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void DocumentAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection onto the caret.
    if (selectionIndex == 0)
        Editor()->SetSelection(Editor()->Caret(), Editor()->Caret());
}

void DocumentAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        Editor()->SetSelection(PositionOf(startOffset), PositionOf(endOffset));
}

int DocumentAccessible::cursorPosition() const { return Editor()->UnitsBefore(Editor()->Caret()); }

void DocumentAccessible::setCursorPosition(int position)
{
    const std::size_t pos = PositionOf(position);
    Editor()->SetSelection(pos, pos);
}

QString DocumentAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return Shown();
    return QAccessibleWidget::text(t);
}

QString DocumentAccessible::text(int startOffset, int endOffset) const
{
    // The offsets index the units of Shown.
    return Shown().mid(startOffset, endOffset - startOffset);
}

// The unit count up to the text's end byte.
int DocumentAccessible::characterCount() const { return Editor()->UnitsBefore(Editor()->Text().size()); }

QRect DocumentAccessible::characterRect(int) const { return {}; }

// -1: no offset is reported for a point.
int DocumentAccessible::offsetAtPoint(const QPoint&) const { return -1; }

void DocumentAccessible::scrollToSubstring(int startIndex, int)
{
    // Only the start is used: the caret moves there, and endIndex is ignored.
    const std::size_t pos = PositionOf(startIndex);
    Editor()->SetSelection(pos, pos);
}

QString DocumentAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

}  // namespace wexlor
