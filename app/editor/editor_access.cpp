#include "editor/editor_access.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "editor/document_editor.h"
#include "editor/qt_text.h"
#include "wexlor/codepage936.h"

namespace wexlor {

namespace {

// The raw text keeps block breaks as U+2029 and line separators as U+2028,
// which is the editor text form of codepage936.h.
QString RawText(const QPlainTextEdit* editor) { return editor->document()->toRawText(); }

// Whether the editor reads as exactly `narrow`, compared block by block
// so that a difference near the start costs little and no copy of the
// whole text is made.
bool EditorHolds(const QPlainTextEdit* editor, std::string_view narrow)
{
    const QTextDocument* document = editor->document();
    std::size_t at = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin()) {  // the break between blocks reads as CR LF
            if (narrow.substr(at, 2) != "\r\n")
                return false;
            at += 2;
        }
        const QString units = block.text();
        const std::size_t matched = MatchEditorUnits(Units(units), narrow.substr(at));
        if (matched == std::string_view::npos)
            return false;
        at += matched;
    }
    return at == narrow.size();
}

}  // namespace

std::string_view ViewDocument(DocumentEditor* editor) { return editor->Text(); }

void WriteEditor(DocumentEditor* editor, NarrowText text) { editor->SetText(std::move(text).TakeBytes()); }
void WriteEditor(DocumentEditor* editor, PreparedText text) { editor->SetText(std::move(text)); }

bool EditorIsEmpty(const DocumentEditor* editor) { return editor->IsEmpty(); }

NarrowText ReadEditor(const QPlainTextEdit* editor)
{
    if (EditorIsEmpty(editor))
        return {};
    return EditorToNarrow(Units(RawText(editor)));
}

void WriteEditor(QPlainTextEdit* editor, const NarrowText& text)
{
    const std::string_view view = text.view();
    const std::string_view stored = view.substr(0, view.find('\0'));
    if (EditorHolds(editor, stored))
        return;  // the editor holds exactly this text already: send nothing
    QString shown(static_cast<qsizetype>(stored.size()), Qt::Uninitialized);
    shown.truncate(static_cast<qsizetype>(NarrowToEditor(stored, reinterpret_cast<char16_t*>(shown.data()))));
    editor->setPlainText(shown);
}

// More than one block means a line break, so text; the block count is kept
// by the document, while isEmpty() walks its fragment tree (cheap, but it
// grows with the document).
bool EditorIsEmpty(const QPlainTextEdit* editor)
{
    const QTextDocument* document = editor->document();
    return document->blockCount() <= 1 && document->isEmpty();
}

}  // namespace wexlor
