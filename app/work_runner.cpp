#include "work_runner.h"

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
    QEventLoop loop;
    const Progress progress([this](std::uint64_t done, std::uint64_t total) {
        done_ = done;
        total_ = total;
        return !stop_;
    });
    QTimer ticks;
    ticks.setInterval(kPollMs);
    connect(&ticks, &QTimer::timeout, &loop, poll);
    ticks.start();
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
            // Ends the window's loop below at once; posted before the loop
            // has started, it is taken as soon as it runs.
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        // Left by an exception (none is expected of the loop): the work
        // is told to stop, then joined.
        const auto stop_on_unwind = qScopeGuard([this, failing = std::uncaught_exceptions()] {
            if (std::uncaught_exceptions() > failing)
                stop_ = true;
        });
        loop.exec();
    }
    if (failure)
        std::rethrow_exception(failure);
    return !stopped;
}

}  // namespace wexlor
