#include "editor_access.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include "codepage936.h"

namespace wexlor {

namespace {

// The raw text keeps block breaks as U+2029 and line separators as U+2028,
// which is the editor text form of codepage936.h.
QString RawText(const QPlainTextEdit* editor) { return editor->document()->toRawText(); }

std::u16string_view Units(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

NarrowText ReadEditor(const QPlainTextEdit* editor)
{
    if (editor->document()->isEmpty())
        return {};
    return EditorToNarrow(Units(RawText(editor)));
}

void WriteEditor(QPlainTextEdit* editor, const NarrowText& text)
{
    const std::string_view view = text.view();
    const std::string_view stored = view.substr(0, view.find('\0'));
    if (EditorTextEquals(Units(RawText(editor)), stored))
        return;  // the editor holds exactly this text already: send nothing
    QString shown(static_cast<qsizetype>(stored.size()), Qt::Uninitialized);
    shown.truncate(static_cast<qsizetype>(NarrowToEditor(stored, reinterpret_cast<char16_t*>(shown.data()))));
    editor->setPlainText(shown);
}

bool EditorIsEmpty(const QPlainTextEdit* editor) { return editor->document()->isEmpty(); }

}  // namespace wexlor
