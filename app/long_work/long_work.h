#pragma once
// LongWork: a command, an import or a save on a large text, run beside the
// window so that the window never freezes. Meanwhile the window paints,
// moves and answers screen readers, but the document and the buttons take
// no input (clicks and keys given meanwhile are dropped, never run later).
// After half a second a panel over the document says what is being done
// and how far it got, with 取消 (Esc presses it too). Stopped, nothing
// changes, and the result notice says so.
//
// It puts three parts together, each of its own: the WorkRunner (the
// thread and the progress), the InputGate (what input passes meanwhile)
// and the WorkPanel (what the user sees). The work is a function of the
// core given a Progress; it only reads what it was given, which the caller
// keeps still (a frozen Document). Its result enters the document
// afterwards, on the window's thread.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "wexlor/progress.h"

class QWidget;

namespace wexlor {

class ResultNotice;
class WorkPanel;
class WorkRunner;

class LongWork : public QObject {
    Q_OBJECT

public:
    // The panel shows over the lower part of `over` (a descendant of
    // `window`); a stopped work is told by `notice`.
    LongWork(QWidget* window, QWidget* over, ResultNotice* notice);
    ~LongWork() override;

    // Work on fewer bytes than this runs at once, on the window's thread.
    static constexpr std::uint64_t kBesideFrom = std::uint64_t{4} << 20;

    // Runs `work` on `size` bytes, told as `what` (导入, 转成大写...).
    // True when it finished; false when it was stopped (取消, Esc, Stop()),
    // which the notice then says. A failure of the work is thrown again
    // here, once it has ended.
    bool Run(const QString& what, std::uint64_t size, const std::function<void(const Progress&)>& work);

    // While it runs, the window's commands are unavailable (RunningChanged
    // tells when), and a second work asked for meanwhile is refused loudly
    // (std::logic_error): it would read a text the first one holds still.
    bool Running() const noexcept { return running_; }
    // The last work finished though it was told to stop: the stop came
    // when its result was in already (a save's file written).
    bool FinishedDespiteStop() const noexcept { return finished_despite_stop_; }
    // As 取消: the work stops at its next report.
    void Stop();
    // Stops the work, and calls `then` on the window's thread once it has
    // ended (closing the window when asked meanwhile).
    void StopThen(std::function<void()> then);

    // How long the work runs before the panel shows (tests show it at once).
    void SetPanelDelay(int ms) { panel_delay_ms_ = ms; }
    // Called on the worker at each report (WorkRunner::SetReportHook): tests
    // hold the work there instead of giving it hundreds of megabytes.
    void SetReportHook(std::function<void(std::uint64_t done, std::uint64_t total)> hook);
    WorkPanel* Panel() const noexcept { return panel_; }
    // How far the work got by its last report, 0 to 1.
    double DoneFraction() const noexcept;

signals:
    // Work beside the window began (true) or ended (false).
    void RunningChanged(bool running);

private:
    QWidget* window_;
    ResultNotice* notice_;
    WorkPanel* panel_;
    WorkRunner* runner_;
    int panel_delay_ms_ = 500;
    bool running_ = false;
    bool finished_despite_stop_ = false;
    std::function<void()> then_;
};

}  // namespace wexlor
