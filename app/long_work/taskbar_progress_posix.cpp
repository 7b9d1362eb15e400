/*
 * Taskbar progress does nothing here, so the panel alone shows it.
 */
#include "long_work/taskbar_progress.h"

namespace wexlor {

struct TaskbarProgress::Impl {};

TaskbarProgress::TaskbarProgress(QWidget*) {}
TaskbarProgress::~TaskbarProgress() = default;
void TaskbarProgress::Show(double) {}

}  // namespace wexlor
