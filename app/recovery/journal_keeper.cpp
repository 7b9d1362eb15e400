/*
 * Keeps the document's recovery journal beside the window. The constructor opens the journal over
 * the document's recorded model in the state folder and starts a one-second timer. Each Tick syncs
 * the journal, discards it once the document is unmodified again, and reports a write failure
 * through the result notice. TextIsFile and Restore give the journal a new base. These and Tick
 * end in ShowWhetherKept, which shows a corner label while modified work is not kept; an event
 * filter on over_ moves that label along with it.
 */
#include "recovery/journal_keeper.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "editor/document_editor.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"
#include "window/dialogs.h"
#include "window/result_notice.h"

namespace wexlor {

JournalKeeper::JournalKeeper(QWidget* window, DocumentEditor* document, ResultNotice* notice, QWidget* over)
    : QObject(window), window_(window), document_(document), notice_(notice), over_(over),
      not_kept_(new QLabel(QStringLiteral("未保存的修改没有恢复记录，请保存"), window)),
      journal_(std::make_unique<RecoveryJournal>(document->RecordedModel(), StateFolder())), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("JournalKeeper"));
    not_kept_->setObjectName(QStringLiteral("WorkNotKept"));
    not_kept_->setAccessibleName(not_kept_->text());
    not_kept_->setFocusPolicy(Qt::NoFocus);
    // The label neither takes focus nor catches clicks, so typing and the mouse still reach the
    // document under it.
    not_kept_->setAttribute(Qt::WA_TransparentForMouseEvents);
    not_kept_->hide();
    over_->installEventFilter(this);  // the mark keeps to the corner as the window is resized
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
    ShowWhetherKept();
}

void JournalKeeper::Discard() noexcept { journal_->Discard(); }
void JournalKeeper::DropReplacedWork() noexcept { journal_->DropReplacedWork(); }

std::size_t JournalKeeper::Restore(LeftJournal left, RebuiltWork work)
{
    std::size_t applied = 0;
    // The journal's restore runs inside the document's rebuild; its count leaves the callback by
    // reference.
    document_->Rebuild([&](Document&) { applied = journal_->Restore(std::move(left), std::move(work)); });
    ShowWhetherKept();
    return applied;
}

void JournalKeeper::Tick()
{
    journal_->Sync();
    // Still writing while unmodified means the work is back at its base, so the journal goes.
    if (journal_->Writing() && !document_->Modified())
        journal_->Discard();
    const std::string failure = journal_->TakeFailure();
    if (!failure.empty())  // once: writing stops until the next base
        notice_->Tell(QStringLiteral("无法写入恢复文件，程序意外退出时未保存的修改可能丢失：%1")
                          .arg(QString::fromLocal8Bit(failure.c_str())));
    ShowWhetherKept();
}

void JournalKeeper::ShowWhetherKept()
{
    // Work back at its base (undone to the file) needs no keeping.
    const bool shown = !journal_->Keeping() && document_->Modified();
    if (shown) {
        constexpr int kMargin = 6;
        const QPoint corner = over_->mapTo(window_, QPoint(over_->width(), 0));
        const QSize size = not_kept_->sizeHint().boundedTo(over_->size());
        // The label is placed kMargin in from the top-right of over_: with over_ 800 wide, a
        // 200-wide label lands at x 594, y 6 in over_'s frame.
        not_kept_->setGeometry(QRect(corner + QPoint(-size.width() - kMargin, kMargin), size));
        not_kept_->raise();
    }
    not_kept_->setVisible(shown);
}

bool JournalKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden mark is not moved here; ShowWhetherKept places it whenever it is shown.
    if (watched == over_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        not_kept_->isVisible())
        ShowWhetherKept();
    return QObject::eventFilter(watched, event);
}

}  // namespace wexlor
