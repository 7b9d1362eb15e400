#include "bars/line_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <algorithm>
#include <climits>

#include "editor/document_editor.h"
#include "window/result_notice.h"

namespace wexlor {

LineBar::LineBar(const CommandContext& context, DocumentBars* bars) : DocumentBar(context, bars, "GoToLine")
{
    auto* label = new QLabel(QStringLiteral("转到行"), this);
    line_ = new QSpinBox(this);
    line_->setObjectName(QStringLiteral("GoToLineNumber"));
    line_->setAccessibleName(QStringLiteral("行号"));
    label->setBuddy(line_);
    auto* go = AddButton(QStringLiteral("转到"), "GoToLineGo", QStringLiteral("转到 (Enter)"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(label);
    row->addWidget(line_, 1);
    row->addWidget(go);
    connect(go, &QPushButton::clicked, this, &LineBar::Go);
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), line_);
    enter->setContext(Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, &LineBar::Go);
    auto* keypad_enter = new QShortcut(QKeySequence(Qt::Key_Enter), line_);
    keypad_enter->setContext(Qt::WidgetShortcut);
    connect(keypad_enter, &QShortcut::activated, this, &LineBar::Go);
}

void LineBar::Open()
{
    // Focused first, then filled: a screen reader takes the focus to the
    // field (its name) before it hears of its value.
    Show(line_);
    const Document& document = c_.document->Model();
    // Any number can be typed: one past the last line is answered (Go),
    // not refused key by key without a word. The count is in the suffix
    // and in what readers are told.
    line_->setRange(1, INT_MAX);
    line_->setSuffix(QStringLiteral(" / %1").arg(document.LineCount()));
    line_->setAccessibleDescription(QStringLiteral("共 %1 行").arg(document.LineCount()));
    line_->setValue(static_cast<int>(std::min<std::size_t>(document.LineOf(c_.document->Caret()) + 1, INT_MAX)));
    line_->selectAll();
}

void LineBar::Go()
{
    const std::size_t count = c_.document->Model().LineCount();
    const std::size_t asked = static_cast<std::size_t>(line_->value());
    const std::size_t line = std::min(asked, count) - 1;
    const std::size_t start = c_.document->Model().LineStart(line);
    Close();
    c_.document->SetSelection(start, start);
    c_.notice->Tell(asked > count ? QStringLiteral("只有 %1 行，已转到最后一行。").arg(count)
                                  : QStringLiteral("第 %1 行").arg(line + 1));
}

}  // namespace wexlor
