#pragma once
// The document commands of the window: 转成大写, 转成小写, 转成ASCII (from
// the core's table of whole-text commands), 替换 and 统计. Each reads the
// document as a view of its bytes, kept still while long work reads it
// (Document::Freeze), calls the core, and writes the result back as one
// step of undo (journaled as the command) or shows a box; the notice says
// what it did. Nothing happens on an empty document.

#include <QPlainTextEdit>

#include "wexlor/text_commands.h"
#include "window/command_context.h"

namespace wexlor {

class DocumentCommands {
public:
    // `source` and `replacement`: the editors of the source string and the
    // new string.
    DocumentCommands(const CommandContext& context, QPlainTextEdit* source, QPlainTextEdit* replacement)
        : c_(context), source_(source), replacement_(replacement)
    {
    }

    // The document made anew from the whole of it by `command` (not Replace).
    void RunWholeText(TextCommand command);
    // 替换: every occurrence of the source string becomes the new string.
    void ReplaceAll();
    // 统计: the number of occurrences of the source string, in a box.
    void CountOccurrences();

private:
    CommandContext c_;
    QPlainTextEdit* source_;
    QPlainTextEdit* replacement_;
};

}  // namespace wexlor
