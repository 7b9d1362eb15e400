#include "long_work.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <thread>

#include "taskbar_progress.h"

namespace wexlor {
namespace {

constexpr int kPollMs = 30;
constexpr int kUpdateMs = 250;
constexpr int kPanelHeight = 86;
constexpr int kMargin = 10;

// Bytes as people read them: 512 KB, 37.5 MB, 1.02 GB.
QString Bytes(std::uint64_t n)
{
    const double v = static_cast<double>(n);
    if (n >= (std::uint64_t{1} << 30))
        return QStringLiteral("%1 GB").arg(v / (1 << 30), 0, 'f', 2);
    if (n >= (std::uint64_t{1} << 20))
        return QStringLiteral("%1 MB").arg(v / (1 << 20), 0, 'f', 1);
    return QStringLiteral("%1 KB").arg((n + 1023) / 1024);
}

}  // namespace

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

LongWork::LongWork(QWidget* window, QWidget* over) : QWidget(window), window_(window), over_(over)
{
    setObjectName(QStringLiteral("LongWork"));
    setAttribute(Qt::WA_StyledBackground);
    what_ = new QLabel(this);
    what_->setObjectName(QStringLiteral("LongWorkWhat"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("LongWorkProgress"));
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("LongWorkCancel"));
    cancel_->setToolTip(QStringLiteral("停止 (Esc)"));
    auto* row = new QHBoxLayout;
    row->addWidget(bar_, 1);
    row->addWidget(cancel_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(what_);
    column->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &LongWork::Stop);
    hide();
}

LongWork::~LongWork() = default;

void LongWork::Stop() { stop_ = true; }

bool LongWork::Run(const QString& what, std::uint64_t size, const std::function<void(const Progress&)>& work)
{
    if (size < kBesideFrom) {
        work(Progress());
        return true;
    }
    doing_ = what;
    size_ = size;
    stop_ = false;
    done_ = 0;
    total_ = 0;
    running_ = true;
    bool stopped = false;
    std::exception_ptr failure;
    QEventLoop loop;
    const Progress progress([this](std::uint64_t done, std::uint64_t total) {
        done_ = done;
        total_ = total;
        return !stop_;
    });

    QPointer<QWidget> focus = QApplication::focusWidget();
    qApp->installEventFilter(this);
    std::thread worker([&] {
        try {
            work(progress);
        } catch (const Stopped&) {
            stopped = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // Ends the window's loop below at once; posted before the loop has
        // started, it is taken as soon as it runs.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });

    // The window goes on meanwhile; the panel shows once the work has run
    // for a while.
    QElapsedTimer clock;
    clock.start();
    qint64 last_update = 0;
    QTimer poll;
    poll.setInterval(kPollMs);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (isHidden() && clock.elapsed() >= panel_delay_ms_) {
            const QRect area(over_->mapTo(window_, QPoint(0, 0)), over_->size());
            setGeometry(area.left() + kMargin, area.bottom() + 1 - kPanelHeight - kMargin, area.width() - 2 * kMargin,
                        kPanelHeight);
            taskbar_ = std::make_unique<TaskbarProgress>(window_);
            UpdatePanel();
            raise();
            show();
            cancel_->setFocus();  // screen readers are taken to it
        }
        // A few times a second: each change of the text is told to screen
        // readers too.
        if (!isHidden() && clock.elapsed() - last_update >= kUpdateMs) {
            last_update = clock.elapsed();
            UpdatePanel();
        }
    });
    poll.start();
    loop.exec();
    poll.stop();
    worker.join();

    qApp->removeEventFilter(this);
    taskbar_.reset();
    hide();
    running_ = false;
    if (focus)
        focus->setFocus();
    if (failure)
        std::rethrow_exception(failure);
    return !stopped;
}

void LongWork::UpdatePanel()
{
    const std::uint64_t total = total_;
    const std::uint64_t done = std::min<std::uint64_t>(done_, total);
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    bar_->setValue(static_cast<int>(part * 1000));
    if (taskbar_)
        taskbar_->Show(part);
    const QString text =
        stop_ ? QStringLiteral("%1：正在停止…").arg(doing_)
              : QStringLiteral("%1… %2 / %3")
                    .arg(doing_, Bytes(static_cast<std::uint64_t>(part * static_cast<double>(size_))), Bytes(size_));
    what_->setText(text);
    bar_->setAccessibleName(doing_);
}

// While the work runs: input to the window is dropped, but the panel takes
// its clicks and keys, and Esc anywhere presses 取消. The input of the
// system arrives at the native window first, and is judged there, before
// a click could move the focus.
bool LongWork::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsUserInput(event->type()))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* native = qobject_cast<QWindow*>(watched);
    // A box opened meanwhile (the close question, a timer's failure) keeps
    // its input, Esc too.
    if (QWidget* modal = QApplication::activeModalWidget())
        return !((widget && widget->window() == modal) || (native && native == modal->windowHandle()));
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Stop();
        UpdatePanel();
        return true;
    }
    if (isHidden())
        return true;
    auto in_panel = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    if (widget)
        return !in_panel(widget);
    if (native && native == window_->windowHandle()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return !geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        default:
            return !in_panel(QApplication::focusWidget());
        }
    }
    return true;
}

}  // namespace wexlor
