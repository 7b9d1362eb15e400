#include "recovery/journal_keeper.h"

#include <QTimer>
#include <QWidget>

#include "editor/document_editor.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"
#include "window/dialogs.h"
#include "window/result_notice.h"

namespace wexlor {

JournalKeeper::JournalKeeper(QWidget* window, DocumentEditor* document, ResultNotice* notice)
    : QObject(window), window_(window), document_(document), notice_(notice),
      journal_(std::make_unique<RecoveryJournal>(document->RecordedModel(), StateFolder())), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("JournalKeeper"));
    timer_->setObjectName(QStringLiteral("JournalTimer"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this,
            [this] { RunGuarded(window_, window_->windowTitle(), [this] { Tick(); }); });
    timer_->start();
}

JournalKeeper::~JournalKeeper() = default;

void JournalKeeper::TextIsFile(const std::filesystem::path& file, std::uint64_t checksum,
                               std::optional<FileIdentity> identity)
{
    journal_->SetFileBase(file, checksum, identity);
}

void JournalKeeper::Discard() noexcept { journal_->Discard(); }
void JournalKeeper::DropReplacedWork() noexcept { journal_->DropReplacedWork(); }

std::size_t JournalKeeper::Restore(LeftJournal left, RebuiltWork work)
{
    std::size_t applied = 0;
    document_->Rebuild([&](Document&) { applied = journal_->Restore(std::move(left), std::move(work)); });
    return applied;
}

void JournalKeeper::Tick()
{
    journal_->Sync();
    if (journal_->Writing() && !document_->Modified())
        journal_->Discard();
    const std::string failure = journal_->TakeFailure();
    if (!failure.empty())  // once: writing stops until the next base
        notice_->Tell(QStringLiteral("无法写入恢复文件，程序意外退出时未保存的修改可能丢失：%1")
                          .arg(QString::fromLocal8Bit(failure.c_str())));
}

}  // namespace wexlor
