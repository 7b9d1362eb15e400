/*
 * Runs one work beside the window by combining a WorkRunner, an InputGate and a WorkPanel. Run
 * refuses a second call while one is running, and runs small work at once on the calling thread.
 * Otherwise it marks itself running, holds a gate for the whole run, and lets the runner run the
 * work while a tick callback opens and refreshes the panel. A scope guard undoes everything on
 * return or throw. Stop is shared by 取消, Esc through the gate, and StopThen.
 */
#include "long_work/long_work.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "long_work/input_gate.h"
#include "long_work/work_panel.h"
#include "long_work/work_runner.h"
#include "window/result_notice.h"

namespace wexlor {
namespace {

// How often the panel's text changes, each change told to screen readers.
constexpr int kUpdateMs = 250;

}  // namespace

LongWork::LongWork(QWidget* window, QWidget* over, ResultNotice* notice)
    : QObject(window), window_(window), notice_(notice), panel_(new WorkPanel(window, over)), runner_(new WorkRunner)
{
    // With the runner as its child, Qt deletes it together with this object; the panel is a child
    // of the window.
    runner_->setParent(this);
    connect(panel_, &WorkPanel::CancelClicked, this, &LongWork::Stop);
}

LongWork::~LongWork() = default;

// A panel that is visible switches to its stopping text at once, without waiting for the next 250
// ms tick.
void LongWork::Stop()
{
    runner_->Stop();
    if (panel_->isVisible())
        panel_->ShowProgress(runner_->Done(), runner_->Total(), true);
}

void LongWork::SetReportHook(std::function<void(std::uint64_t done, std::uint64_t total)> hook)
{
    runner_->SetReportHook(std::move(hook));
}

// For example, Done 3 of Total 4 gives 0.75; before the first report Total is 0, which gives 0.
double LongWork::DoneFraction() const noexcept
{
    const std::uint64_t total = runner_->Total();
    return total > 0 ? static_cast<double>(runner_->Done()) / static_cast<double>(total) : 0.0;
}

// `then_` is handed on only by the guard at the end of a Run beside the window.
void LongWork::StopThen(std::function<void()> then)
{
    then_ = std::move(then);
    Stop();
}

bool LongWork::Run(const QString& what, std::uint64_t size, const std::function<void(const Progress&)>& work)
{
    // This check comes before the small-size path, so even small work is refused during a run.
    if (running_)
        throw std::logic_error("LongWork: a work was asked for while another runs beside the window");
    // Reset here so FinishedDespiteStop describes this call only; small work leaves it false.
    finished_despite_stop_ = false;
    if (size < kBesideFrom) {
        work(Progress());
        return true;
    }
    QPointer<QWidget> focus = QApplication::focusWidget();
    running_ = true;
    emit RunningChanged(true);
    // The guard runs on return and also when runner_->Run rethrows a failure. The commands are
    // enabled again before the focus is restored. `then` is posted with a zero delay, so it runs
    // after Run has returned, and std::exchange clears it.
    const auto ended = qScopeGuard([&] {
        panel_->Close();
        running_ = false;
        emit RunningChanged(false);  // the commands are there again before the focus goes back
        if (focus)
            focus->setFocus();
        if (then_)
            QTimer::singleShot(0, window_, std::exchange(then_, nullptr));
    });
    // Declared after the guard, so it is destroyed first: input passes again before the guard
    // gives back the focus.
    const InputGate gate(window_, panel_, [this] { Stop(); });

    // The panel shows once the work has run for a while; then its text
    // follows a few times a second.
    QElapsedTimer clock;
    clock.start();
    qint64 last_update = 0;
    // With the default delay of 500 ms, the first tick at 500 ms or later opens the panel.
    // last_update is still 0 then, so the second block also refreshes, and after that the text
    // changes every 250 ms.
    const bool finished = runner_->Run(work, [&] {
        if (panel_->isHidden() && clock.elapsed() >= panel_delay_ms_) {
            panel_->Open(what, size);
            panel_->ShowProgress(runner_->Done(), runner_->Total(), runner_->Stopping());
        }
        if (!panel_->isHidden() && clock.elapsed() - last_update >= kUpdateMs) {
            last_update = clock.elapsed();
            panel_->ShowProgress(runner_->Done(), runner_->Total(), runner_->Stopping());
        }
    });
    if (!finished)
        notice_->Tell(QStringLiteral("已停止%1，什么也没有改变。").arg(what));
    // The runner finished, but a stop had been asked for, so the stop came after the work's last
    // report.
    finished_despite_stop_ = finished && runner_->Stopping();
    return finished;
}

}  // namespace wexlor
