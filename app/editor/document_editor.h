#pragma once
// The document editor: the narrow bytes themselves (a Document), shown
// through QTextLayout for the part in view only.
//
// It is split as Qt splits its plain-text editor. This widget paints,
// scrolls and blinks the caret, and hands every input event (keys, the
// mouse, the input method and its queries, the context menu, drops) to
// EditorControl, which does what they ask (the selection, typing, moves,
// undo, the clipboard, what an input method composes); ReaderNotices tells
// screen readers of changes and moves (what they ask is answered by
// DocumentAccessible); EditorLayout lays the text out for the view: lines in pieces
// (wexlor/pieces.h: a line of up to 64 KB is one piece and wraps as one; a
// longer line is cut into parts of about 16 KB where it may wrap anyway), so
// that only what is in view is ever laid out, however long a line is. The
// vertical scroll bar counts pieces; the view's top is a piece and a row
// within it.
//
// Bytes that are no character, and control bytes, are shown as small hex
// marks on a filled box ("FF"); line breaks (CR LF, LF, CR) end lines and
// are never shown. Every change goes through the Document, so typing,
// pasting and every command that writes the text can be undone.

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_control.h"
#include "editor/editor_layout.h"
#include "reader/reader_notices.h"
#include "wexlor/document.h"
#include "wexlor/pieces.h"

namespace wexlor {

class DocumentEditor : public QAbstractScrollArea, private Document::Watcher, private EditorControl::View {
    Q_OBJECT

public:
    explicit DocumentEditor(QWidget* parent = nullptr);
    ~DocumentEditor() override;

    // The text as one block of bytes, valid until the next change.
    std::string_view Text() { return document_.View(); }
    bool IsEmpty() const noexcept { return document_.Empty(); }
    // Changes with every change of the text.
    std::uint64_t Version() const noexcept { return document_.Version(); }
    // The whole text becomes `text` (one step of undo); nothing at all
    // happens when it is that already. A prepared text (Document::Prepare,
    // on any thread) is taken over at once.
    void SetText(std::string text);
    void SetText(PreparedText text);
    // The document rebuilt by `rebuild` (a recovery: it may change the text
    // in any way, the view follows), the caret at its start.
    void Rebuild(const std::function<void(Document&)>& rebuild) { control_.Rebuild(rebuild); }
    // The text kept still while work beside the window reads it (every
    // change is refused meanwhile: Document::Freeze).
    Document::Freeze FreezeText() { return Document::Freeze(document_); }
    // What records each change of the document (the recovery journal).
    Document& RecordedModel() noexcept { return document_; }
    // The save point: the text as it is now counts as saved; whether it
    // has changed since.
    void MarkSaved() noexcept { document_.MarkSaved(); }
    bool Modified() const { return document_.Modified(); }

    // Caret and selection, as byte positions at character starts.
    const Selection& CurrentSelection() const noexcept { return control_.CurrentSelection(); }
    std::size_t Caret() const noexcept { return control_.CurrentSelection().caret; }
    std::size_t Anchor() const noexcept { return control_.CurrentSelection().anchor; }
    void SetSelection(std::size_t anchor, std::size_t caret);
    void SelectAll();
    // The selection hides while the editor has no focus, unless shown so
    // (the find bar's match, while the focus is in the bar).
    void ShowSelectionWithoutFocus(bool shown);
    // Leaves `height` pixels below the text for a bar (0: none): the text
    // ends above them and the caret is kept in view above them.
    void ReserveBelow(int height);
    // The occurrences of `source` in view are marked (the find bar's
    // search, while it shows); empty: none.
    void HighlightMatches(std::string source);
    static constexpr QColor kMatchColour{255, 226, 122};

    // Zoom of the text (Ctrl+wheel here; the window's Ctrl++, Ctrl+-,
    // Ctrl+0): a percentage of the font the editor was given, from 50 to
    // 400 in steps of 10; kept while the window lives.
    void SetZoom(int percent);
    void ZoomBy(int steps) { SetZoom(zoom_percent_ + steps * kZoomStep); }
    void ResetZoom() { SetZoom(100); }
    int ZoomPercent() const noexcept { return zoom_percent_; }
    static constexpr int kLeastZoom = 50;
    static constexpr int kMostZoom = 400;
    static constexpr int kZoomStep = 10;
    bool HasSelection() const noexcept { return control_.HasSelection(); }
    // How many characters (a CR LF one) lie before pos, and where character
    // number `index` starts: positions as screen readers count them.
    int CharIndex(std::size_t pos) const;
    std::size_t CharPosition(int index) const;
    // The document's sentences and paragraphs, for screen readers.
    const Document& Model() const noexcept { return document_; }
    // Pieces of lines laid out together (see above), over the whole text.
    std::size_t PieceCount() const noexcept { return layout_.PieceCount(); }
    // The piece that holds pos as it is drawn: its text (a hex mark as its
    // digits), its marks, and the map between its bytes and that text.
    EditorLayout::PieceRef DrawnPiece(std::size_t pos) { return layout_.LaidOut(layout_.PieceIndex().Of(pos)); }
    // Rows as laid out: where the row that holds pos starts and ends.
    std::size_t RowStart(std::size_t pos);
    std::size_t RowEnd(std::size_t pos);
    // The box of the character at pos, in the viewport's terms, when it is
    // in view; and the position at a point of the viewport.
    std::optional<QRect> CharBox(std::size_t pos);
    std::size_t PositionAt(QPoint point);

    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();

    // Inserts text as typed or pasted at the caret, replacing the selection;
    // characters outside code page 936 become '?', the text ends at a
    // U+0000.
    void InsertText(const QString& text, bool typing);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void textChanged();
    void zoomChanged(int percent);
    // Text that entered held `count` characters code page 936 lacks, each
    // written as '?'.
    void questionMarksWritten(qsizetype count);
    // Undo (or redo) took a step: what made it, as the window names it
    // ("转成大写", "导入", "编辑").
    void stepTaken(bool undo, const QString& what);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QFont MarkFont() const;
    void UpdateStyle();

    // The view's top and the scroll bar.
    void UpdateScrollBar();
    void EnsureCaretVisible();
    void SetTop(EditorLayout::Row top);

    QRect CaretRect() const;
    bool selection_shown_without_focus_ = false;
    std::string highlighted_;
    int zoom_percent_ = 100;
    double unzoomed_points_ = 0;  // the font's size at 100 %, once zoomed
    void Forward(QEvent* event);

    // Document::Watcher: the layout and screen readers follow each change.
    void BeforeChange(std::size_t pos, std::size_t removed) override;
    void AfterChange(const Document::Change& change) override;
    // EditorControl::View: the view after each change and move.
    void TextChanged() override;
    void SelectionMoved() override;
    void PreeditChanged() override;
    void QuestionMarksWritten(std::size_t count) override { emit questionMarksWritten(static_cast<qsizetype>(count)); }
    void StepTaken(bool undo, const Document::StepOrigin& origin) override;
    int CaretX() override;
    void ScrollRows(int rows) override;

    Document document_;
    // Lays out what is asked for when first asked, from const queries too.
    mutable EditorLayout layout_{document_, [this] { return viewport()->size(); }, [this] { return Caret(); }};
    EditorControl control_{document_, layout_, *this};
    ReaderNotices notices_{this, document_};
    bool setting_bar_ = false;  // the scroll bar is being set to the view, not the other way
    bool blink_on_ = true;
    int blink_timer_ = 0;
};

}  // namespace wexlor
