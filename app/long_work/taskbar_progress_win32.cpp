/*
 * Shows progress on the taskbar button of the window's top-level window through ITaskbarList3.
 * Building it sets the normal progress state, Show sets the value in thousandths, and destroying
 * it clears the state and releases the interface. If creation or HrInit fails, `list` stays null
 * and every call does nothing.
 */
#include "long_work/taskbar_progress.h"

#include <windows.h>  // before the other system headers, which need it

#include <shobjidl.h>

#include <QWidget>

namespace wexlor {

struct TaskbarProgress::Impl {
    ITaskbarList3* list = nullptr;
    HWND hwnd = nullptr;
};

TaskbarProgress::TaskbarProgress(QWidget* window) : impl_(std::make_unique<Impl>())
{
    // window() takes the top-level widget, whose native handle is the one that owns the taskbar
    // button.
    impl_->hwnd = reinterpret_cast<HWND>(window->window()->winId());
    // No taskbar (a system without one, COM not started): no progress there.
    void* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &list)))
        return;
    impl_->list = static_cast<ITaskbarList3*>(list);
    // On failure the interface is released and set to null, so the destructor and Show leave it
    // alone.
    if (FAILED(impl_->list->HrInit())) {
        impl_->list->Release();
        impl_->list = nullptr;
        return;
    }
    impl_->list->SetProgressState(impl_->hwnd, TBPF_NORMAL);
}

TaskbarProgress::~TaskbarProgress()
{
    if (!impl_->list)
        return;
    impl_->list->SetProgressState(impl_->hwnd, TBPF_NOPROGRESS);
    impl_->list->Release();
}

void TaskbarProgress::Show(double part)
{
    // The scale matches the panel's bar: a part of 0.5 gives 500 of 1000.
    if (impl_->list)
        impl_->list->SetProgressValue(impl_->hwnd, static_cast<ULONGLONG>(part * 1000), 1000);
}

}  // namespace wexlor
