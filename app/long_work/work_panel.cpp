/*
 * The panel the user sees during long work: a label, a progress bar and 取消. It is hidden when
 * built. Open places it along the bottom of `over` and starts taskbar progress, ShowProgress
 * refreshes the bar, the taskbar and the text, and Close ends the taskbar progress and hides the
 * panel. 取消 only emits CancelClicked; stopping is left to whoever listens.
 */
#include "long_work/work_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "long_work/taskbar_progress.h"

namespace wexlor {
namespace {

constexpr int kPanelHeight = 86;
constexpr int kMargin = 10;

// Bytes as people read them: 512 KB, 37.5 MB, 1.02 GB.
QString Bytes(std::uint64_t n)
{
    const double v = static_cast<double>(n);
    // For example, 1.5 GiB shows as "1.50 GB" and 37.5 MiB as "37.5 MB".
    if (n >= (std::uint64_t{1} << 30))
        return QStringLiteral("%1 GB").arg(v / (1 << 30), 0, 'f', 2);
    if (n >= (std::uint64_t{1} << 20))
        return QStringLiteral("%1 MB").arg(v / (1 << 20), 0, 'f', 1);
    // Rounded up, so 1 byte shows as 1 KB, 1536 bytes as 2 KB, and 0 as 0 KB.
    return QStringLiteral("%1 KB").arg((n + 1023) / 1024);
}

}  // namespace

WorkPanel::WorkPanel(QWidget* window, QWidget* over) : QWidget(window), window_(window), over_(over)
{
    setObjectName(QStringLiteral("LongWork"));
    setAttribute(Qt::WA_StyledBackground);
    what_ = new QLabel(this);
    what_->setObjectName(QStringLiteral("LongWorkWhat"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("LongWorkProgress"));
    // 0 to 1000 matches part * 1000 in ShowProgress, which gives steps of a tenth of a percent.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("LongWorkCancel"));
    cancel_->setToolTip(QStringLiteral("停止 (Esc)"));
    auto* row = new QHBoxLayout;
    row->addWidget(bar_, 1);
    row->addWidget(cancel_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(what_);
    column->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &WorkPanel::CancelClicked);
    hide();
}

WorkPanel::~WorkPanel() = default;

void WorkPanel::Open(const QString& what, std::uint64_t size)
{
    doing_ = what;
    size_ = size;
    // `area` is `over` in the window's coordinates. For example, over at (0, 40) with size 800x600
    // gives x 10, y 639 + 1 - 86 - 10 = 544, width 780 and height 86, ending 10 px above the
    // bottom of `over`.
    const QRect area(over_->mapTo(window_, QPoint(0, 0)), over_->size());
    setGeometry(area.left() + kMargin, area.bottom() + 1 - kPanelHeight - kMargin, area.width() - 2 * kMargin,
                kPanelHeight);
    // Each Open makes a new TaskbarProgress, replacing any earlier one.
    taskbar_ = std::make_unique<TaskbarProgress>(window_);
    raise();
    show();
    cancel_->setFocus();  // screen readers are taken to it
}

void WorkPanel::ShowProgress(std::uint64_t done, std::uint64_t total, bool stopping)
{
    // Clamping keeps the bar at 1000 or below; a total of 0 gives 0.
    done = std::min(done, total);
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    bar_->setValue(static_cast<int>(part * 1000));
    if (taskbar_)
        taskbar_->Show(part);
    // The bytes shown are the fraction applied to size_, not `done` itself. For example, 25 of 100
    // on 80 MiB shows "20.0 MB / 80.0 MB".
    what_->setText(stopping ? QStringLiteral("%1：正在停止…").arg(doing_)
                            : QStringLiteral("%1… %2 / %3")
                                  .arg(doing_, Bytes(static_cast<std::uint64_t>(part * static_cast<double>(size_))),
                                       Bytes(size_)));
    bar_->setAccessibleName(doing_);
}

void WorkPanel::Close()
{
    // Destroying the taskbar progress clears the button's progress before the panel hides.
    taskbar_.reset();
    hide();
}

}  // namespace wexlor
