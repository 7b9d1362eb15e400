#pragma once
// WorkPanel: the panel over the document while long work runs: what is
// being done and how far it got ("转成ASCII… 68.0 MB / 200.0 MB"), a
// progress bar and 取消; on Windows the taskbar button shows the progress
// too. Its text is told to screen readers as it changes; 取消 takes the
// focus when it shows, so that a reader is taken to it.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace wexlor {

class TaskbarProgress;

class WorkPanel : public QWidget {
    Q_OBJECT

public:
    // Shown over the lower part of `over` (a descendant of `window`).
    WorkPanel(QWidget* window, QWidget* over);
    ~WorkPanel() override;

    // Shows the panel for work on `size` bytes told as `what` (Show then
    // says how far it got).
    void Open(const QString& what, std::uint64_t size);
    // The work's last report; `stopping` once it was told to stop.
    void ShowProgress(std::uint64_t done, std::uint64_t total, bool stopping);
    void Close();

signals:
    void CancelClicked();

private:
    QWidget* window_;
    QWidget* over_;
    QLabel* what_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    std::unique_ptr<TaskbarProgress> taskbar_;  // while it shows
    QString doing_;
    std::uint64_t size_ = 0;
};

}  // namespace wexlor
