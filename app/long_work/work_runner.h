#pragma once
// WorkRunner: runs one function of the core on a thread of its own while
// the window's thread goes on with its event loop, and tells how far the
// work got. Knows nothing of widgets: the panel and the input gate follow
// it (LongWork puts them together).
//
// The work gets a Progress that records each report and answers "stop" once
// Stop() was called; a work stopped there throws Stopped. The thread is a
// std::jthread: it is joined on every way out of Run, a failure included.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "wexlor/progress.h"

namespace wexlor {

class WorkRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollMs = 30;

    // Runs `work` on its own thread; the window's events are processed
    // meanwhile, and `poll` is called every kPollMs on the window's thread.
    // True when the work finished, false when it was stopped; a failure of
    // the work is thrown again here once the thread has ended.
    bool Run(const std::function<void(const Progress&)>& work, const std::function<void()>& poll);

    // The work stops at its next report. From the window's thread.
    void Stop() noexcept { stop_ = true; }
    bool Stopping() const noexcept { return stop_; }
    // The last report: bytes done of the total (0 of 0 before the first).
    std::uint64_t Done() const noexcept { return done_; }
    std::uint64_t Total() const noexcept { return total_; }

    // Called on the worker at each report, before the stop is read: a test
    // holds the work there (at a report of its choosing) until it has done
    // what it does while work runs. Set while no work runs.
    using ReportHook = std::function<void(std::uint64_t done, std::uint64_t total)>;
    void SetReportHook(ReportHook hook) { hook_ = std::move(hook); }

private:
    ReportHook hook_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
};

}  // namespace wexlor
