#pragma once
// LongWork: a command, an import or a save on a large text, run beside the
// window so that the window never freezes. Meanwhile the window paints,
// moves and answers screen readers, but the document and the buttons take
// no input (clicks and keys given meanwhile are dropped, never run later).
// After half a second a panel over the document says what is being done
// and how far it got, with 取消 (Esc presses it too).
//
// The work is a function of the core given a Progress; it runs on a thread
// of its own and only reads what the window gave it. Its result enters the
// document afterwards, on the window's thread, as before.

#include <QEvent>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "wexlor/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace wexlor {

class TaskbarProgress;

// Events that are the user's input (clicks, keys, an input method's text,
// drops, touches, the context menu): what work meanwhile drops.
bool IsUserInput(QEvent::Type type);

class LongWork : public QWidget {
    Q_OBJECT

public:
    // The panel shows over the lower part of `over` (a descendant of `window`).
    LongWork(QWidget* window, QWidget* over);
    ~LongWork() override;

    // Work on fewer bytes than this runs at once, on the window's thread.
    static constexpr std::uint64_t kBesideFrom = std::uint64_t{4} << 20;

    // Runs `work` on `size` bytes, told as `what` (导入, 转成大写...).
    // True when it finished; false when it was stopped (取消, Esc, Stop()).
    // A failure of the work is thrown again here, once it has ended.
    bool Run(const QString& what, std::uint64_t size, const std::function<void(const Progress&)>& work);

    bool Running() const { return running_; }
    // As 取消: the work stops at its next report.
    void Stop();

    // How long the work runs before the panel shows (tests show it at once).
    void SetPanelDelay(int ms) { panel_delay_ms_ = ms; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdatePanel();

    QWidget* window_;
    QWidget* over_;
    QLabel* what_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    std::unique_ptr<TaskbarProgress> taskbar_;  // while the panel shows
    int panel_delay_ms_ = 500;
    bool running_ = false;
    QString doing_;
    std::uint64_t size_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
};

}  // namespace wexlor
