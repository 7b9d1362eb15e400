/*
 * Runs each Start on a fresh thread, after stopping and joining the one before. Every report and
 * the final call are posted to this object's thread as queued calls tagged with a run number, and
 * a call whose run is no longer the latest is dropped there.
 */
#include "batch/convert_worker.h"

#include <QMetaObject>
#include <utility>

namespace wexlor {

ConvertWorker::ConvertWorker(QObject* parent) : QObject(parent) {}

ConvertWorker::~ConvertWorker()
{
    // The thread is stopped and joined before the object it posts to goes away.
    stop_ = true;
    Join();
}

void ConvertWorker::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void ConvertWorker::Start(std::vector<FoundFile> files, ConvertTarget target, bool dry_run, FileDone file_done,
                          Finished finished)
{
    stop_ = true;
    Join();
    stop_ = false;
    const unsigned run = ++run_;
    // Handed to the window's thread; dropped when a newer run began since.
    const auto post = [this, run](std::function<void()> call) {
        QMetaObject::invokeMethod(
            this,
            [this, run, call = std::move(call)] {
                if (run == run_)
                    call();
            },
            Qt::QueuedConnection);
    };
    thread_ = std::thread([this, files = std::move(files), target, dry_run, file_done = std::move(file_done),
                           finished = std::move(finished), post] {
        bool stopped = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (stop_) {
                stopped = true;
                break;
            }
            if (!files[i].trouble.empty())
                continue;
            ConvertReport report = ConvertFile(files[i].path, target, dry_run);
            post([file_done, i, report = std::move(report)] { file_done(i, report); });
        }
        // finished always comes last, saying stopped only if a stop was seen before a file.
        post([finished, stopped] { finished(stopped); });
    });
}

}  // namespace wexlor
