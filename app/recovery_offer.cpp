/*
 * Offers the journals left in the state folder, one at a time, until one is restored. Offer takes
 * one journal: one written by another version stays as it is, and one without a base is removed.
 * Otherwise a question shows the file's name, the last change and any warning. The answer then
 * removes the journal, keeps it, or hands it to the JournalKeeper to rebuild. Each offer runs
 * under RunGuarded, so a failure shows a box and the next journal is still offered.
 */
#include "recovery_offer.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs.h"
#include "journal_keeper.h"
#include "qt_text.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"

namespace wexlor {

bool RecoveryOffer::OfferLeftWork()
{
    bool restored = false;
    std::vector<std::filesystem::path> left;
    // A failure to list the journals is shown and leaves left empty, so nothing is offered and
    // false is returned.
    RunGuarded(window_, window_->windowTitle(), [&left] { left = LeftJournals(StateFolder()); });
    // One that cannot be read says so and hides none of the others.
    for (const std::filesystem::path& path : left) {
        // A throw from Offer leaves restored false, so after its box the next journal is offered.
        RunGuarded(window_, window_->windowTitle(), [&] { restored = Offer(path); });
        if (restored)
            break;
    }
    return restored;
}

bool RecoveryOffer::Offer(const std::filesystem::path& path)
{
    const QString caption = window_->windowTitle();
    std::optional<LeftJournal> left = TakeLeftJournal(path);
    if (!left)
        return false;  // another program has taken it meanwhile
    if (left->content.other_version) {
        // Another version's work: left as it is, for that version.
        left->file.reset();
        ShowMessage(
            window_, NarrowFromQString(caption),
            NarrowFromQString(QStringLiteral("恢复文件由另一版本的 Wexlor 写入，本版本无法读取，已保留原样：\n%1")
                                  .arg(QtFileName(path))));
        return false;
    }
    if (!left->content.has_base) {
        // Killed while it was being started, or no journal at all: nothing
        // in it can be restored.
        left->file->Remove();
        ShowMessage(
            window_, NarrowFromQString(caption),
            NarrowFromQString(
                QStringLiteral("恢复文件无法读取，其中没有可以恢复的内容，已删除：\n%1").arg(QtFileName(path))));
        return false;
    }
    const JournalBase& base = left->content.base;
    const QString name = base.kind == JournalBase::Kind::File
                             ? QtFileName(std::filesystem::path(std::u8string(base.file.begin(), base.file.end())))
                             : QStringLiteral("（未保存的新文档）");
    QString text =
        QStringLiteral("上次未保存的修改可以恢复。\n\n文件：%1\n最后修改：%2")
            .arg(name,
                 QDateTime::fromSecsSinceEpoch(left->last_change).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (left->base_changed)
        text += left->base_text ? QStringLiteral("\n\n原文件此后已被更改，将从恢复文件中保存的原文恢复。")
                                : QStringLiteral("\n\n原文件此后已被更改，这些修改无法恢复。");
    if (!left->content.problem.empty())
        text += QStringLiteral("\n\n恢复文件的末尾不完整，只能恢复其中完整的部分。");
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, window_);
    box.setObjectName(QStringLiteral("RecoveryBox"));
    QPushButton* restore = box.addButton(QStringLiteral("恢复"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("放弃"), QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(QStringLiteral("以后再说"), QMessageBox::RejectRole);
    // Without the base text, 恢复 is disabled and 以后再说 is the default, so Enter keeps the journal.
    restore->setEnabled(left->base_text.has_value());
    box.setDefaultButton(left->base_text ? restore : later);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == discard) {
        left->file->Remove();
        return false;
    }
    // Any other answer, Escape included, keeps the journal.
    if (box.clickedButton() != restore)
        return false;  // it stays for the next start
    const std::size_t steps = left->content.steps.size();
    // The journal is moved into the keeper; left is not used again.
    const std::size_t applied = keeper_.Restore(std::move(*left));
    // With 10 steps and 7 applied, the box says 3 could not be redone; true is still returned,
    // which ends the offer.
    if (applied < steps)
        ShowMessage(window_, NarrowFromQString(caption),
                    NarrowFromQString(
                        QStringLiteral("恢复文件中有 %1 步修改无法重做，已恢复到此前的一步。").arg(steps - applied)));
    return true;
}

}  // namespace wexlor
