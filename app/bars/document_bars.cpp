/*
 * Shows one bar at a time in a strip that is a child of the window and sits below the document's
 * viewport. Show swaps the bar in, has the document reserve the strip's height below its text and
 * keep its selection drawn, then places the strip and focuses the given widget; Close undoes these
 * steps. An event filter on the document keeps the strip in place through resizes and moves.
 */
#include "bars/document_bars.h"

#include <QEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

#include "editor/document_editor.h"

namespace wexlor {
namespace {

// Both the strip's height in Place and the room Show reserves below the text, so the two always
// match.
constexpr int kStripHeight = 44;

}  // namespace

DocumentBars::DocumentBars(QWidget* window, DocumentEditor* document) : QWidget(window), document_(document)
{
    setObjectName(QStringLiteral("DocumentBars"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc fires only while the focus is in the strip or one of its bars, not while it is in the
    // text.
    close->setContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, this, &DocumentBars::Close);
    document_->installEventFilter(this);
    hide();
}

void DocumentBars::Show(DocumentBar* bar, QWidget* focus)
{
    // Showing the same bar again skips the swap but still reserves, places and focuses anew.
    if (shown_ != bar) {
        HideShown();
        layout()->addWidget(bar);
        shown_ = bar;
    }
    document_->ReserveBelow(kStripHeight);
    document_->ShowSelectionWithoutFocus(true);  // what the bar found shows while the focus is in it
    Place();
    bar->show();
    show();
    raise();
    focus->setFocus();
}

void DocumentBars::Close()
{
    if (!shown_)
        return;
    HideShown();
    hide();
    document_->ReserveBelow(0);
    document_->ShowSelectionWithoutFocus(false);
    document_->setFocus();
}

void DocumentBars::HideShown()
{
    if (!shown_)
        return;
    // shown_ is cleared before Hidden is called, so the strip already counts as empty while the
    // bar reacts.
    DocumentBar* const bar = std::exchange(shown_, nullptr);
    bar->hide();
    layout()->removeWidget(bar);
    bar->Hidden();
}

bool DocumentBars::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == document_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        Place();
    return QWidget::eventFilter(watched, event);
}

void DocumentBars::Place()
{
    // Just below the text's viewport, as wide as it.
    const QWidget* text = document_->viewport();
    const QPoint below = text->mapTo(parentWidget(), QPoint(0, text->height()));
    setGeometry(below.x(), below.y(), text->width(), kStripHeight);
}

DocumentBar::DocumentBar(const CommandContext& context, DocumentBars* bars, const char* object_name)
    : QWidget(bars), c_(context), bars_(bars)
{
    setObjectName(QLatin1String(object_name));
    hide();
}

QPushButton* DocumentBar::AddButton(const QString& text, const char* name, const QString& tip)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    return button;
}

}  // namespace wexlor
