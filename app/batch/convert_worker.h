#pragma once
// The files of a batch conversion looked at or converted one after another
// on a thread of its own, so that the window answers meanwhile; each
// result is handed to the window's thread as it comes. A stop is heard
// between files, so no file is ever left half written.

#include <QObject>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "wexlor/batch_convert.h"

namespace wexlor {

class ConvertWorker : public QObject {
    Q_OBJECT

public:
    explicit ConvertWorker(QObject* parent = nullptr);
    // Stops and waits for the file in hand.
    ~ConvertWorker() override;

    using FileDone = std::function<void(std::size_t index, const ConvertReport& report)>;
    using Finished = std::function<void(bool stopped)>;
    // Looks at (`dry_run`) or converts `files` (those with a trouble are
    // passed over); `file_done` and `finished` are called on the window's
    // thread. A run still going is stopped first.
    void Start(std::vector<FoundFile> files, ConvertTarget target, bool dry_run, FileDone file_done, Finished finished);
    // The run stops after the file in hand; `finished` says so.
    void Stop() noexcept { stop_ = true; }

private:
    void Join();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    unsigned run_ = 0;  // results of an earlier run that arrive late are dropped
};

}  // namespace wexlor
