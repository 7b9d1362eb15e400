/*
 * Asks the questions that come before the window closes, and MayClose decides from the answers.
 * Running long work is offered a stop, after which close_again retries the close; a modified
 * document is offered save, discard or cancel. It returns true only when the window may close now.
 */
#include "commands/close_questions.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "editor/document_editor.h"
#include "long_work/long_work.h"
#include "recovery/journal_keeper.h"
#include "window/dialogs.h"

namespace wexlor {

bool AskToStopWorkAndClose(QWidget* window)
{
    QMessageBox box(QMessageBox::Question, window->windowTitle(), QStringLiteral("正在工作。要停止它并关闭窗口吗？"),
                    QMessageBox::NoButton, window);
    QPushButton* stop = box.addButton(QStringLiteral("停止并关闭"), QMessageBox::AcceptRole);
    QPushButton* go_on = box.addButton(QStringLiteral("继续工作"), QMessageBox::RejectRole);
    // Enter and Esc both keep working, so stopping takes a deliberate click.
    box.setDefaultButton(go_on);
    box.setEscapeButton(go_on);
    box.exec();
    return box.clickedButton() == stop;
}

UnsavedAnswer AskAboutUnsavedChanges(QWidget* window)
{
    QMessageBox box(QMessageBox::Question, window->windowTitle(), QStringLiteral("文档已修改。关闭前要保存吗？"),
                    QMessageBox::NoButton, window);
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return UnsavedAnswer::Save;
    // Anything but 保存 or 不保存, Esc included, counts as cancel.
    return box.clickedButton() == discard ? UnsavedAnswer::Discard : UnsavedAnswer::Cancel;
}

bool MayClose(const CommandContext& c, const std::function<bool()>& save, std::function<void()> close_again)
{
    if (c.work->Running()) {
        // Long work first stops (asked), then the window closes as always.
        if (AskToStopWorkAndClose(c.window))
            c.work->StopThen(std::move(close_again));
        // The close is refused now even when the stop is chosen; close_again closes the window
        // later.
        return false;
    }
    if (!c.document->Modified()) {
        // Unmodified: there is nothing to save, so the journal is discarded.
        c.journal->Discard();
        c.journal->DropReplacedWork();
        return true;
    }
    bool close = false;
    switch (AskAboutUnsavedChanges(c.window)) {
    case UnsavedAnswer::Discard:
        c.journal->Discard();
        close = true;
        break;
    case UnsavedAnswer::Save:
        // close becomes save's result, so a failed save keeps the window open.
        RunGuarded(
            c.window, c.window->windowTitle(), [&] { close = save(); }, QStringLiteral("保存"));
        break;
    case UnsavedAnswer::Cancel:
        break;
    }
    // Cancelled, or the save failed: the window and the text stay.
    if (close)
        c.journal->DropReplacedWork();
    return close;
}

}  // namespace wexlor
