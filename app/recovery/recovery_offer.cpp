#include "recovery/recovery_offer.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include "editor/qt_text.h"
#include "long_work/long_work.h"
#include "recovery/journal_keeper.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"
#include "window/dialogs.h"
#include "window/result_notice.h"

namespace wexlor {

bool RecoveryOffer::OfferLeftWork()
{
    bool restored = false;
    std::vector<std::filesystem::path> left;
    RunGuarded(c_.window, c_.window->windowTitle(), [&left] { left = LeftJournals(StateFolder()); });
    // One that cannot be read says so and hides none of the others.
    for (const std::filesystem::path& path : left) {
        RunGuarded(
            c_.window, c_.window->windowTitle(), [&] { restored = Offer(path); }, QStringLiteral("恢复"));
        if (restored)
            break;
    }
    return restored;
}

bool RecoveryOffer::Offer(const std::filesystem::path& path)
{
    QWidget* const window = c_.window;
    const QString caption = window->windowTitle();
    std::optional<LeftJournal> left = TakeLeftJournal(path);
    if (!left)
        return false;  // another program has taken it meanwhile
    if (left->content.other_version) {
        // Another version's work: left as it is, for that version.
        left->file.reset();
        ShowMessage(
            window, NarrowFromQString(caption),
            NarrowFromQString(QStringLiteral("恢复文件由另一版本的 Wexlor 写入，本版本无法读取，已保留原样：\n%1")
                                  .arg(QtFileName(path))));
        return false;
    }
    if (!left->content.has_base) {
        // Killed while it was being started, or no journal at all: nothing
        // in it can be restored.
        left->file->Remove();
        ShowMessage(
            window, NarrowFromQString(caption),
            NarrowFromQString(
                QStringLiteral("恢复文件无法读取，其中没有可以恢复的内容，已删除：\n%1").arg(QtFileName(path))));
        return false;
    }
    const JournalBase& base = left->content.base;
    const std::filesystem::path file(std::u8string(base.file.begin(), base.file.end()));
    const bool file_base = base.kind == JournalBase::Kind::File;
    const QString name = file_base ? QtFileName(file) : QStringLiteral("（未保存的新文档）");
    QString text =
        QStringLiteral("上次未保存的修改可以恢复。\n\n文件：%1\n最后修改：%2")
            .arg(name,
                 QDateTime::fromSecsSinceEpoch(left->last_change).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const bool on_file_now = !left->Restorable();
    if (left->base_changed)
        text += left->has_copy ? QStringLiteral("\n\n原文件此后已被更改，将从恢复文件中保存的原文恢复。")
                               : QStringLiteral("\n\n原文件此后已被更改，恢复文件中没有它当时的内容，无法按原样恢复。"
                                                "可以在现在的文件上重做这些修改，但结果可能与当时不同。");
    if (!left->content.problem.empty())
        text += QStringLiteral("\n\n恢复文件的末尾不完整，只能恢复其中完整的部分。");
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, window);
    box.setObjectName(QStringLiteral("RecoveryBox"));
    QPushButton* restore = box.addButton(on_file_now ? QStringLiteral("在现在的文件上恢复") : QStringLiteral("恢复"),
                                         QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("放弃"), QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(QStringLiteral("以后再说"), QMessageBox::RejectRole);
    box.setDefaultButton(on_file_now ? later : restore);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == discard) {
        left->file->Remove();
        return false;
    }
    if (box.clickedButton() != restore)
        return false;  // it stays for the next start
    // Rebuilt beside the window; stopped, the journal stays as with 以后再说.
    RebuiltWork work;
    std::error_code no_size;
    const std::uint64_t size = file_base ? std::filesystem::file_size(file, no_size) : base.text.size();
    if (!c_.work->Run(QStringLiteral("恢复"), no_size ? 0 : size, [&](const Progress& progress) {
            work = RebuildLeftWork(*left, progress, on_file_now ? RebuildBase::OnFileAsItIs : RebuildBase::AsItWas);
        }))
        return false;
    const std::size_t steps = left->content.steps.size();
    if (work.applied < steps && !TakePartOfTheWork(steps, work.applied))
        return false;  // nothing changes; the journal stays for the next start
    const bool changed_file = work.on_changed_file;
    const std::size_t applied = c_.journal->Restore(std::move(*left), std::move(work));
    c_.notice->Tell(applied < steps ? QStringLiteral("已恢复前 %1 步修改，恢复文件已原样保留。").arg(applied)
                    : changed_file ? QStringLiteral("已在现在的文件上重做上次未保存的修改，请检查结果。")
                                   : QStringLiteral("已恢复上次未保存的修改。"));
    return true;
}

// Some steps could not be made again (on the file as it is now, or a step
// that names a place past the text): said, how many and from which on, and
// asked. The left journal stays whole either way.
bool RecoveryOffer::TakePartOfTheWork(std::size_t steps, std::size_t applied)
{
    QMessageBox box(QMessageBox::Warning, c_.window->windowTitle(),
                    QStringLiteral("恢复文件中有 %1 步修改（从第 %2 步起）无法重做。\n\n"
                                   "可以只恢复此前的 %3 步修改。恢复文件会原样保留，下次启动时仍会提供。")
                        .arg(steps - applied)
                        .arg(applied + 1)
                        .arg(applied),
                    QMessageBox::NoButton, c_.window);
    box.setObjectName(QStringLiteral("PartialRecoveryBox"));
    QPushButton* take = box.addButton(QStringLiteral("恢复能重做的部分"), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(QStringLiteral("以后再说"), QMessageBox::RejectRole);
    box.setDefaultButton(later);
    box.setEscapeButton(later);
    box.exec();
    return box.clickedButton() == take;
}

}  // namespace wexlor
