#include "editor_access.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include "codepage936.h"

namespace wexlor {

NarrowText ReadEditor(const QPlainTextEdit* editor)
{
    const QTextDocument* document = editor->document();
    if (document->isEmpty())
        return {};
    // The raw text keeps block breaks as U+2029 and line separators as
    // U+2028, which is the editor text form that EditorToNarrow expects.
    const QString raw = document->toRawText();
    return EditorToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                              static_cast<std::size_t>(raw.size())));
}

void WriteEditor(QPlainTextEdit* editor, const NarrowText& text)
{
    const std::string_view view = text.view();
    const NarrowText stored(view.substr(0, view.find('\0')));
    if (ReadEditor(editor) == stored)
        return;
    const std::u16string units = NarrowToEditor(stored.view());
    editor->setPlainText(QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size())));
}

bool EditorIsEmpty(const QPlainTextEdit* editor) { return editor->document()->isEmpty(); }

}  // namespace wexlor
