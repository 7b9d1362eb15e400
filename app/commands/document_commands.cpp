/*
 * Runs the window's whole-text, replace and count commands over the document. Each one freezes the
 * document text so a long-work run reads a steady byte view, and it reports progress in shares of
 * that run. When the run returns true, the prepared text goes back into the editor and the notice
 * says what was done; counting shows a box instead. When Run returns false, the command returns
 * and the document is left as it was.
 */
#include "commands/document_commands.h"

#include "editor/document_editor.h"
#include "editor/editor_access.h"
#include "editor/qt_text.h"
#include "long_work/long_work.h"
#include "reader/reader_notices.h"
#include "wexlor/textops.h"
#include "window/dialogs.h"
#include "window/result_notice.h"

namespace wexlor {
namespace {

// Sized by the view's length rather than by a terminating zero, since a string_view need not end
// in one.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Replace and count share their preconditions: an empty document does
// nothing at all; then an empty source string is warned about. Returns
// false when the command is to stop.
bool SourceStringGiven(QWidget* window, bool document_empty, const NarrowText& source)
{
    if (document_empty)
        return false;
    if (source.empty()) {
        ShowMessage(window, NarrowFromQString(QStringLiteral("字符替换")),
                    NarrowFromQString(QStringLiteral("请输入源字符串！！！")));
        // The caller also returns here after the box, before anything is frozen or run.
        return false;
    }
    return true;
}

}  // namespace

void DocumentCommands::RunWholeText(TextCommand command)
{
    if (EditorIsEmpty(c_.document))
        return;
    const TextCommandInfo& info = InfoOf(command);
    BusyCursor busy;
    PreparedText result;
    {
        // The freeze keeps the bytes still for the view taken from it. The block ends both before
        // WriteEditor writes the result back.
        const Document::Freeze frozen = c_.document->FreezeText();
        const std::string_view text = frozen.Text();
        // Taken before the run starts and handed to Prepare along with the command's output.
        const Document::CharStarts chars = CharStartsForReaders();
        // The progress is split in halves: the command gets the first half, Prepare the second. On
        // false, the editor and its undo are not touched.
        if (!c_.work->Run(Utf8(info.name), text.size(), [&](const Progress& progress) {
                result = Document::Prepare(RunTextCommand(command, text, {}, {}, progress.Part(0, 2)).TakeBytes(),
                                           progress.Part(1, 2), TextOrigin::OfCommand(command), chars);
            }))
            return;
    }
    WriteEditor(c_.document, std::move(result));
    c_.notice->Tell(Utf8(info.done));
}

void DocumentCommands::ReplaceAll()
{
    const bool empty = EditorIsEmpty(c_.document);
    // The source editor is read only when the document has text; with an empty document,
    // SourceStringGiven stops the command first anyway.
    const NarrowText source = empty ? NarrowText() : ReadEditor(source_);
    if (!SourceStringGiven(c_.window, empty, source))
        return;
    const TextCommandInfo& info = InfoOf(TextCommand::Replace);
    BusyCursor busy;
    const NarrowText replacement = ReadEditor(replacement_);
    std::size_t count = 0;
    PreparedText result;
    {
        const Document::Freeze frozen = c_.document->FreezeText();
        const std::string_view text = frozen.Text();
        const Document::CharStarts chars = CharStartsForReaders();
        // The progress runs in thirds: counting, replacing and preparing. With a count of 0, the
        // last two thirds never run.
        if (!c_.work->Run(Utf8(info.name), text.size(), [&](const Progress& progress) {
                // Counted first: with nothing to replace no new text is made.
                count = Count(text, source.view(), progress.Part(0, 3));
                if (count > 0)
                    result = Document::Prepare(
                        RunTextCommand(TextCommand::Replace, text, source.view(), replacement.view(),
                                       progress.Part(1, 3))
                            .TakeBytes(),
                        progress.Part(2, 3),
                        TextOrigin::OfCommand(TextCommand::Replace, source.view(), replacement.view()), chars);
            }))
            return;
    }
    if (count == 0) {
        // Nothing to replace: the document and its undo stay.
        c_.notice->Tell(QStringLiteral("没有找到源字符串，未替换。"));
        return;
    }
    WriteEditor(c_.document, std::move(result));
    // The count fills the done text's placeholder through arg.
    c_.notice->Tell(Utf8(info.done).arg(count));
}

void DocumentCommands::CountOccurrences()
{
    const bool empty = EditorIsEmpty(c_.document);
    const NarrowText source = empty ? NarrowText() : ReadEditor(source_);
    if (!SourceStringGiven(c_.window, empty, source))
        return;
    std::size_t count = 0;
    {
        // The busy cursor lives only in this block, so it is gone before the result box opens.
        BusyCursor busy;
        const Document::Freeze frozen = c_.document->FreezeText();
        const std::string_view text = frozen.Text();
        // Counting is the whole run, so it gets all of the progress rather than a share.
        if (!c_.work->Run(QStringLiteral("统计"), text.size(),
                          [&](const Progress& progress) { count = Count(text, source.view(), progress); }))
            return;
    }
    ShowMessage(c_.window, NarrowFromQString(QStringLiteral("字符统计")), CountMessage(count, source.view()));
}

}  // namespace wexlor
