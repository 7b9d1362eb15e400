#include "bars/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <algorithm>

#include "editor/document_editor.h"
#include "editor/qt_text.h"
#include "long_work/long_work.h"
#include "wexlor/codepage936.h"
#include "wexlor/textops.h"
#include "window/result_notice.h"

namespace wexlor {
namespace {

constexpr int kBarHeight = 44;
constexpr int kMargin = 10;

QPushButton* BarButton(QWidget* bar, const QString& text, const char* name, const QString& tip)
{
    auto* button = new QPushButton(text, bar);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    return button;
}

}  // namespace

DocumentBar::DocumentBar(const CommandContext& context, const char* object_name) : QWidget(context.window), c_(context)
{
    setObjectName(QLatin1String(object_name));
    setAttribute(Qt::WA_StyledBackground);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, this, &DocumentBar::Close);
    hide();
}

void DocumentBar::Show(QWidget* focus)
{
    QWidget* over = c_.document->viewport();
    const QRect area(over->mapTo(c_.window, QPoint(0, 0)), over->size());
    setGeometry(area.left() + kMargin, area.bottom() + 1 - kBarHeight - kMargin, area.width() - 2 * kMargin,
                kBarHeight);
    raise();
    show();
    c_.document->ShowSelectionWithoutFocus(true);
    focus->setFocus();
}

void DocumentBar::Close()
{
    hide();
    c_.document->ShowSelectionWithoutFocus(false);
    c_.document->HighlightMatches({});
    c_.document->setFocus();
}

FindBar::FindBar(const CommandContext& context) : DocumentBar(context, "FindBar")
{
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("FindText"));
    field_->setAccessibleName(QStringLiteral("查找"));
    field_->setPlaceholderText(QStringLiteral("查找"));
    previous_ = BarButton(this, QStringLiteral("上一个"), "FindPrevious", QStringLiteral("上一个 (Shift+F3)"));
    next_ = BarButton(this, QStringLiteral("下一个"), "FindNext", QStringLiteral("下一个 (F3, Enter)"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("FindCount"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(field_, 1);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(count_);
    connect(field_, &QLineEdit::returnPressed, this, [this] { Find(true); });
    connect(field_, &QLineEdit::textEdited, count_, &QLabel::clear);
    connect(next_, &QPushButton::clicked, this, [this] { Find(true); });
    connect(previous_, &QPushButton::clicked, this, [this] { Find(false); });
}

void FindBar::Open()
{
    // Focused first, then filled: a screen reader takes the focus to the
    // field before it hears of its text and selection.
    Show(field_);
    // The selection, when it lies within a line, is what one looks for.
    const Selection selection = c_.document->CurrentSelection();
    if (selection.Begin() != selection.End() && selection.End() - selection.Begin() <= 1000) {
        const std::string_view text =
            c_.document->Text().substr(selection.Begin(), selection.End() - selection.Begin());
        if (text.find_first_of("\r\n") == std::string_view::npos)
            field_->setText(FromUnits(NarrowToEditor(text)));
    }
    field_->selectAll();
}

void FindBar::Find(bool forward)
{
    if (field_->text().isEmpty()) {
        Open();
        return;
    }
    const NarrowText source = TypedToNarrow(Units(field_->text()), c_.document->Model().LineBreak(), nullptr);
    if (source.empty())
        return;
    const Selection selection = c_.document->CurrentSelection();
    const std::uint64_t version = c_.document->Model().Version();
    const bool count_known = counted_source_ == source.view() && counted_version_ == version;
    std::size_t found = std::string_view::npos;
    bool wrapped = false;
    std::size_t count = count_value_;
    {
        BusyCursor busy;
        const Document::Freeze frozen = c_.document->FreezeText();
        const std::string_view text = frozen.Text();
        if (!c_.work->Run(QStringLiteral("查找"), text.size(), [&](const Progress& progress) {
                const Progress finding = progress.Part(0, 2);
                if (forward) {
                    found = wexlor::FindNext(text, source.view(), selection.End(), finding);
                    if (found == std::string_view::npos && selection.End() > 0) {
                        found = wexlor::FindNext(text, source.view(), 0, finding);
                        wrapped = found != std::string_view::npos;
                    }
                } else {
                    found = wexlor::FindPrevious(text, source.view(), selection.Begin(), finding);
                    if (found == std::string_view::npos) {
                        found = wexlor::FindPrevious(text, source.view(), text.size() + 1, finding);
                        wrapped = found != std::string_view::npos;
                    }
                }
                if (!count_known)
                    count = Count(text, source.view(), progress.Part(1, 2));
            }))
            return;
    }
    c_.document->HighlightMatches(std::string(source.view()));
    counted_source_ = std::string(source.view());
    counted_version_ = version;
    count_value_ = count;
    if (found == std::string_view::npos) {
        count_->setText(QStringLiteral("没有找到"));
        c_.notice->Tell(QStringLiteral("没有找到“%1”。").arg(field_->text()));
        return;
    }
    c_.document->SetSelection(found, found + source.size());
    count_->setText(QStringLiteral("共 %1 处").arg(count));
    // Told to screen readers too: how many, where the caret went, and a wrap.
    const QString where =
        QStringLiteral("共 %1 处，在第 %2 行。").arg(count).arg(c_.document->Model().LineOf(found) + 1);
    c_.notice->Tell(!wrapped  ? where
                    : forward ? QStringLiteral("已到文末，从开头继续查找。") + where
                              : QStringLiteral("已到开头，从文末继续查找。") + where);
}

LineBar::LineBar(const CommandContext& context) : DocumentBar(context, "GoToLine")
{
    auto* label = new QLabel(QStringLiteral("转到行"), this);
    line_ = new QSpinBox(this);
    line_->setObjectName(QStringLiteral("GoToLineNumber"));
    line_->setAccessibleName(QStringLiteral("行号"));
    label->setBuddy(line_);
    auto* go = BarButton(this, QStringLiteral("转到"), "GoToLineGo", QStringLiteral("转到 (Enter)"));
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
    const Document& document = c_.document->Model();
    line_->setRange(1, static_cast<int>(std::min<std::size_t>(document.LineCount(), INT_MAX)));
    line_->setSuffix(QStringLiteral(" / %1").arg(document.LineCount()));
    Show(line_);
    line_->setValue(static_cast<int>(std::min<std::size_t>(document.LineOf(c_.document->Caret()) + 1, INT_MAX)));
    line_->selectAll();
}

void LineBar::Go()
{
    const std::size_t line = static_cast<std::size_t>(line_->value()) - 1;
    const std::size_t start = c_.document->Model().LineStart(line);
    Close();
    c_.document->SetSelection(start, start);
    c_.notice->Tell(QStringLiteral("第 %1 行").arg(line + 1));
}

}  // namespace wexlor
