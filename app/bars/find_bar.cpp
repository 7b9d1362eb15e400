/*
 * Searches the document for the field's text in either direction, wrapping round at the ends. Find
 * turns the field's text into the document's narrow encoding, with the document's line break. It
 * then runs the search and a count of all occurrences as one long job over a frozen view of the
 * text. Afterwards it selects the match, marks the matches, fills the count label and tells the
 * notice. The count is cached against the searched text and the model's version, so repeated
 * presses on an unchanged text skip the recount.
 */
#include "bars/find_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "editor/document_editor.h"
#include "editor/qt_text.h"
#include "long_work/long_work.h"
#include "wexlor/codepage936.h"
#include "wexlor/textops.h"
#include "window/result_notice.h"

namespace wexlor {

FindBar::FindBar(const CommandContext& context, DocumentBars* bars) : DocumentBar(context, bars, "FindBar")
{
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("FindText"));
    field_->setAccessibleName(QStringLiteral("查找"));
    field_->setPlaceholderText(QStringLiteral("查找"));
    previous_ = AddButton(QStringLiteral("上一个"), "FindPrevious", QStringLiteral("上一个 (Shift+F3)"));
    next_ = AddButton(QStringLiteral("下一个"), "FindNext", QStringLiteral("下一个 (F3, Enter)"));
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
    // Only a non-empty selection of at most 1000 positions is taken, and only if it holds no CR or
    // LF; otherwise the field keeps its last text.
    if (selection.Begin() != selection.End() && selection.End() - selection.Begin() <= 1000) {
        const std::string_view text =
            c_.document->Text().substr(selection.Begin(), selection.End() - selection.Begin());
        if (text.find_first_of("\r\n") == std::string_view::npos)
            field_->setText(FromUnits(NarrowToEditor(text)));
    }
    field_->selectAll();
}

void FindBar::Hidden() { c_.document->HighlightMatches({}); }

void FindBar::Find(bool forward)
{
    // F3 with nothing to look for opens the bar instead.
    if (field_->text().isEmpty()) {
        Open();
        return;
    }
    std::size_t lacking = 0;
    const NarrowText source = TypedToNarrow(Units(field_->text()), c_.document->Model().LineBreak(), &lacking);
    // A text that converts to nothing is not searched, and nothing is said.
    if (source.empty())
        return;
    if (lacking > 0) {
        // It would be looked for as '?': a GBK document cannot hold it.
        count_->setText(QStringLiteral("没有找到"));
        c_.notice->Tell(QStringLiteral("“%1”含有 GBK 无法表示的字符，文档中不会有它。").arg(field_->text()));
        return;
    }
    const Selection selection = c_.document->CurrentSelection();
    const std::uint64_t version = c_.document->Model().Version();
    // The cached count stands only for the same narrow text on the same model version; count
    // starts from it and is replaced only when this check fails.
    const bool count_known = counted_source_ == source.view() && counted_version_ == version;
    std::size_t found = std::string_view::npos;
    bool wrapped = false;
    std::size_t count = count_value_;
    {
        BusyCursor busy;
        const Document::Freeze frozen = c_.document->FreezeText();
        const std::string_view text = frozen.Text();
        // If Run returns false, nothing is selected, marked or cached.
        if (!c_.work->Run(QStringLiteral("查找"), text.size(), [&](const Progress& progress) {
                // The progress is split in halves: finding first, then counting.
                const Progress finding = progress.Part(0, 2);
                if (forward) {
                    found = wexlor::FindNext(text, source.view(), selection.End(), finding);
                    // A forward search that began past 0 is retried from 0; one that began at 0
                    // has already covered the whole text, so it never reports a wrap.
                    if (found == std::string_view::npos && selection.End() > 0) {
                        found = wexlor::FindNext(text, source.view(), 0, finding);
                        wrapped = found != std::string_view::npos;
                    }
                } else {
                    found = wexlor::FindPrevious(text, source.view(), selection.Begin(), finding);
                    if (found == std::string_view::npos) {
                        // Retried from past the text's end, so the whole text is searched
                        // backwards.
                        found = wexlor::FindPrevious(text, source.view(), text.size() + 1, finding);
                        wrapped = found != std::string_view::npos;
                    }
                }
                if (!count_known)
                    count = Count(text, source.view(), progress.Part(1, 2));
            }))
            return;
    }
    // The highlight and the cache are updated even when nothing is found.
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

}  // namespace wexlor
