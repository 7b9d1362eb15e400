#include "reader/document_accessible.h"

#include <algorithm>
#include <climits>

#include "editor/document_editor.h"
#include "editor/qt_text.h"
#include "reader/reader_notices.h"
#include "wexlor/codepage936.h"
#include "wexlor/text_boundaries.h"

namespace wexlor {
namespace {

QAccessibleInterface* Factory(const QString& key, QObject* object)
{
    if (auto* editor = qobject_cast<DocumentEditor*>(object))
        return new DocumentAccessible(editor);
    // The main window is a plain QWidget, which Qt would present as a mere
    // filler; a top-level window is a frame to screen readers.
    if (key == QLatin1String("wexlor::MainWindow") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    // A command's result: readers speak a notification as it appears.
    if (key == QLatin1String("wexlor::ResultNotice") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}

}  // namespace

void InstallDocumentAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

QString ReaderText(std::string_view bytes)
{
    QString shown = FromUnits(NarrowToEditor(bytes));
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u == kEditorParagraphBreak || u == kEditorLineBreak || u == kEditorByteEscape + u'\r')
            c = QChar(u'\n');
        else if (IsEditorEscape(u))
            c = QChar(QChar::ReplacementCharacter);
    }
    return shown;
}

DocumentAccessible::DocumentAccessible(DocumentEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

DocumentEditor* DocumentAccessible::Editor() const { return static_cast<DocumentEditor*>(widget()); }

void* DocumentAccessible::interface_cast(QAccessible::InterfaceType type)
{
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

// -1 stands for the end, as the interface has it; any other offset before
// the start is the start, one past the end the end: a reader's odd offset
// is answered as Qt's own editors answer it (clamped, or empty), never
// refused.
std::size_t DocumentAccessible::PositionOf(int offset) const
{
    if (offset == -1)
        return Editor()->Model().Length();
    return Editor()->CharPosition(offset < 0 ? 0 : offset);
}

void DocumentAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !Editor()->HasSelection())
        return;
    *startOffset = Editor()->CharIndex(Editor()->CurrentSelection().Begin());
    *endOffset = Editor()->CharIndex(Editor()->CurrentSelection().End());
}

int DocumentAccessible::selectionCount() const { return Editor()->HasSelection() ? 1 : 0; }

void DocumentAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void DocumentAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Editor()->SetSelection(Editor()->Caret(), Editor()->Caret());
}

void DocumentAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        Editor()->SetSelection(PositionOf(startOffset), PositionOf(endOffset));
}

int DocumentAccessible::cursorPosition() const { return Editor()->CharIndex(Editor()->Caret()); }

void DocumentAccessible::setCursorPosition(int position)
{
    const std::size_t pos = PositionOf(position);
    Editor()->SetSelection(pos, pos);
}

QString DocumentAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)  // the whole text, only when asked for it (and at most what is told at once)
        return text(0, characterCount());
    return QAccessibleWidget::text(t);
}

// A text asked for (the selection's, say, after Ctrl+A) is told with its
// first kMostToldChars characters at most.
QString DocumentAccessible::text(int startOffset, int endOffset) const
{
    const std::size_t begin = PositionOf(startOffset);
    std::size_t end = PositionOf(endOffset);
    if (end <= begin)  // reversed, or both past the end
        return {};
    const std::size_t first = Editor()->Model().CharIndex(begin);
    if (Editor()->Model().CharIndex(end) - first > kMostToldChars)
        end = Editor()->Model().CharPosition(first + kMostToldChars);
    return ReaderText(Editor()->Model().Bytes(begin, end - begin));
}

int DocumentAccessible::characterCount() const { return Editor()->CharIndex(Editor()->Model().Length()); }

// The character, word, sentence, row, paragraph (a line with its break) or
// whole text that holds pos.
DocumentAccessible::Span DocumentAccessible::Item(std::size_t pos, QAccessible::TextBoundaryType type) const
{
    const Document& doc = Editor()->Model();
    const std::size_t length = doc.Length();
    auto line_with_break = [&](std::size_t line) -> Span {
        return {doc.LineStart(line), line + 1 < doc.LineCount() ? doc.LineStart(line + 1) : length};
    };
    switch (type) {
    case QAccessible::CharBoundary:
        return {pos, doc.NextChar(pos)};
    case QAccessible::WordBoundary: {
        const Document::Range word = WordAt(doc, pos);
        return {word.begin, word.end};
    }
    case QAccessible::SentenceBoundary: {
        const Document::Range sentence = SentenceAt(doc, pos);
        return {sentence.begin, sentence.end};
    }
    case QAccessible::ParagraphBoundary:
        return line_with_break(doc.LineOf(pos));
    case QAccessible::LineBoundary: {
        const std::size_t line = doc.LineOf(pos);
        const std::size_t end = Editor()->RowEnd(pos);
        // The last row of a line takes the line break along.
        return {Editor()->RowStart(pos), end >= doc.LineEnd(line) ? line_with_break(line).second : end};
    }
    case QAccessible::NoBoundary:
        break;
    }
    return {0, length};
}

QString DocumentAccessible::Answer(Span span, std::size_t holding, int* startOffset, int* endOffset) const
{
    const Document& doc = Editor()->Model();
    std::size_t first = doc.CharIndex(span.first);
    std::size_t last = doc.CharIndex(span.second);
    if (last - first > kMostToldChars) {
        // A sentence or line of megabytes: the part around the character asked about.
        const std::size_t at = doc.CharIndex(holding);
        first = std::clamp(at - std::min(at, kMostToldChars / 2), first, last - kMostToldChars);
        last = first + kMostToldChars;
        span = {doc.CharPosition(first), doc.CharPosition(last)};
    }
    *startOffset = static_cast<int>(std::min<std::size_t>(first, INT_MAX));
    *endOffset = static_cast<int>(std::min<std::size_t>(last, INT_MAX));
    return ReaderText(doc.Bytes(span.first, span.second - span.first));
}

QString DocumentAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const
{
    const Document& doc = Editor()->Model();
    std::size_t pos = PositionOf(offset);
    // At the end there is no character; a word or sentence is the last one.
    if (pos >= doc.Length() && pos > 0 &&
        (boundaryType == QAccessible::WordBoundary || boundaryType == QAccessible::SentenceBoundary))
        pos = doc.PrevChar(pos);
    return Answer(Item(pos, boundaryType), pos, startOffset, endOffset);
}

QString DocumentAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                             int* endOffset) const
{
    const Document& doc = Editor()->Model();
    const Span at = Item(PositionOf(offset), boundaryType);
    if (at.first == 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    const std::size_t before = doc.PrevChar(at.first);
    return Answer(Item(before, boundaryType), before, startOffset, endOffset);
}

QString DocumentAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const
{
    const Document& doc = Editor()->Model();
    const Span at = Item(PositionOf(offset), boundaryType);
    if (at.second >= doc.Length()) {
        *startOffset = *endOffset = characterCount();
        return {};
    }
    return Answer(Item(at.second, boundaryType), at.second, startOffset, endOffset);
}

// Boxes and points in screen coordinates, from the rows in view; a
// character out of view has no box.
QRect DocumentAccessible::characterRect(int offset) const
{
    const std::optional<QRect> box = Editor()->CharBox(PositionOf(offset));
    if (!box)
        return {};
    return box->translated(Editor()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int DocumentAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = Editor()->viewport()->mapFromGlobal(point);
    if (!Editor()->viewport()->rect().contains(local))
        return -1;
    return Editor()->CharIndex(Editor()->PositionAt(local));
}

void DocumentAccessible::scrollToSubstring(int startIndex, int)
{
    const std::size_t pos = PositionOf(startIndex);
    Editor()->SetSelection(pos, pos);
}

// The text has no formatting: one run of equal attributes, the whole text,
// as Qt's own plain editors answer (a reader that joins runs reads whole
// lines from it). Its language is Chinese, so that readers speak it with a
// Chinese voice.
QString DocumentAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QStringLiteral("language:zh-CN;");
}

}  // namespace wexlor
