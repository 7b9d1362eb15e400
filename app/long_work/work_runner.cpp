#include "long_work/work_runner.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <exception>
#include <thread>

namespace wexlor {

bool WorkRunner::Run(const std::function<void(const Progress&)>& work, const std::function<void()>& poll)
{
    stop_ = false;
    done_ = 0;
    total_ = 0;
    bool stopped = false;
    std::exception_ptr failure;
    std::atomic<bool> ended{false};
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    const Progress progress([this](std::uint64_t done, std::uint64_t total) {
        done_ = done;
        total_ = total;
        if (hook_)
            hook_(done, total);
        return !stop_;
    });
    QTimer ticks;
    ticks.setInterval(kPollMs);
    connect(&ticks, &QTimer::timeout, this, poll);
    ticks.start();
    QEventLoop loop;
    {
        // Declared after what it uses, so joined before any of it goes.
        std::jthread worker([&] {
            try {
                work(progress);
            } catch (const Stopped&) {
                stopped = true;
            } catch (...) {
                failure = std::current_exception();
            }
            // What it wrote is the window's once `ended` is seen; the
            // window's thread is woken at once to see it. No Qt object is
            // made on this thread: only the wake-up crosses.
            ended.store(true, std::memory_order_release);
            dispatcher->wakeUp();
        });
        // Left by an exception (none is expected of the loop): the work
        // is told to stop, then joined.
        const auto stop_on_unwind = qScopeGuard([this, failing = std::uncaught_exceptions()] {
            if (std::uncaught_exceptions() > failing)
                stop_ = true;
        });
        while (!ended.load(std::memory_order_acquire))
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (failure)
        std::rethrow_exception(failure);
    return !stopped;
}

}  // namespace wexlor
