#pragma once
// How far long work got, on the window's taskbar button too (Windows'
// ITaskbarList3); elsewhere the panel alone shows it.

#include <memory>

class QWidget;

namespace wexlor {

class TaskbarProgress {
public:
    explicit TaskbarProgress(QWidget* window);
    ~TaskbarProgress();  // the button shows no progress again
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // `part` of the work done, 0 to 1.
    void Show(double part);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wexlor
