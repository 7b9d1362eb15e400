#include "window/result_notice.h"

#include <algorithm>

#include <QTimer>

#include "reader/reader_announcement.h"

namespace wexlor {

namespace {
constexpr int kShownMs = 4000;
constexpr int kMargin = 10;
}  // namespace

ResultNotice::ResultNotice(QWidget* parent, QWidget* over) : QLabel(parent), over_(over), hide_timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("ResultNotice"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide_timer_->setSingleShot(true);
    hide_timer_->setInterval(kShownMs);
    connect(hide_timer_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void ResultNotice::Tell(const QString& message)
{
    // Readers speak a notification when it appears: one showing is hidden
    // first, so that the next result is told as well.
    hide();
    setText(message);
    setAccessibleName(message);
    QRect area(over_->mapTo(parentWidget(), QPoint(0, 0)), over_->size());
    const QSize size = sizeHint().boundedTo(area.size() - QSize(2 * kMargin, 2 * kMargin));
    setGeometry(
        QRect(area.bottomRight() - QPoint(size.width() + kMargin, size.height() + kMargin) + QPoint(1, 1), size));
    raise();
    show();
    hide_timer_->start();
    AnnounceToWindowsReaders(this, message);
}

}  // namespace wexlor
