#pragma once
// ResultNotice: a short line saying what a command just did ("已转成大写。",
// "已导入 a.txt（UTF-8，LF）。"), shown over the document's lower corner for a few
// seconds. Screen readers are told it as a notification that appears (on
// Windows, as UI Automation's notification event), which they speak without
// moving the focus; sighted users see it go after a while.

#include <QLabel>

class QTimer;

namespace wexlor {

class ResultNotice : public QLabel {
    Q_OBJECT

public:
    // Shown at the lower right of `over` (a descendant of `parent`: the
    // document's visible area, which leaves its scroll bars free).
    ResultNotice(QWidget* parent, QWidget* over);

    // Shows `message` (a notice already showing is replaced, and told again).
    void Tell(const QString& message);

private:
    QWidget* over_;
    QTimer* hide_timer_;
};

}  // namespace wexlor
