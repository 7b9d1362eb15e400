/*
 * Lists the files found under the dropped paths, named relative to their common folder, and drives
 * a ConvertWorker through four stages. Looking runs a dry run for the chosen target; Ready offers
 * 转换 when any file would convert; Converting writes only those files; Done shows the summary.
 * reports_ and written_ are indexed like files_ and like the list's rows, and Show fills one row
 * as each result arrives. Changing the target while Looking or Ready starts a new look, and the
 * worker drops late results of the look it replaces.
 */
#include "batch/batch_convert_dialog.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "batch/convert_worker.h"
#include "reader/reader_announcement.h"
#include "window/dialogs.h"

namespace wexlor {
namespace {

using Outcome = ConvertReport::Outcome;

// Encoding names are taken byte for byte as Latin-1.
QString Latin(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

QString TargetName(ConvertTarget target) { return target == ConvertTarget::Gbk ? "GBK" : "UTF-8"; }

// What was found: "GBK，CR LF", "ASCII，LF", "空文件".
QString Findings(const ConvertReport& report)
{
    // A failed or non-text file has nothing found to show.
    if (report.outcome == Outcome::Failed || report.outcome == Outcome::NotText)
        return {};
    QString found = report.empty   ? QStringLiteral("空文件")
                    : report.ascii ? QStringLiteral("ASCII")
                                   : Latin(EncodingName(report.found));
    // How many kinds of line break were seen: CR LF and LF together give 2, shown as mixed; none
    // adds nothing.
    const int kinds = int{report.crlf} + int{report.lf} + int{report.cr};
    if (kinds > 1)
        found += QStringLiteral("，混合换行");
    else if (kinds == 1)
        found += report.crlf ? QStringLiteral("，CR LF") : report.lf ? QStringLiteral("，LF") : QStringLiteral("，CR");
    return found;
}

// What is (or would be) done with it.
QString Result(const ConvertReport& report, ConvertTarget target, bool done)
{
    const QString name = TargetName(target);
    // Converted reads as done or to be done according to `done`; Failed and any other value fall
    // through to the failure text.
    switch (report.outcome) {
    case Outcome::Converted:
        return (done ? QStringLiteral("已转成 %1") : QStringLiteral("将转成 %1")).arg(name);
    case Outcome::Already:
        return QStringLiteral("已是 %1，不改写").arg(name);
    case Outcome::Lacking:
        return QStringLiteral("跳过：有 %1 个 GBK 无法表示的字符，第一个在第 %2 行第 %3 列")
            .arg(report.lacking)
            .arg(report.line)
            .arg(report.column);
    case Outcome::Malformed:
        return QStringLiteral("跳过：第 %1 行第 %2 列不是 %3 字符")
            .arg(report.line)
            .arg(report.column)
            .arg(Latin(EncodingName(report.found)));
    case Outcome::NotText:
        return QStringLiteral("跳过：不是文本（第 %1 字节是零字节）").arg(report.zero_at);
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("失败：%1").arg(QString::fromStdString(report.reason));
}

// A trouble of the listing ("skipped: …", "failed: …") as the dialog says it.
QString Trouble(const std::string& trouble)
{
    const QString text = QString::fromStdString(trouble);
    // The prefixes are cut by their lengths, 9 for "skipped: " and 8 for "failed: "; any other
    // trouble is shown as it stands.
    if (text.startsWith(QLatin1String("skipped: ")))
        return QStringLiteral("跳过：") + text.mid(9);
    if (text.startsWith(QLatin1String("failed: ")))
        return QStringLiteral("失败：") + text.mid(8);
    return text;
}

// The folder the paths have in common, their names shown from there.
std::filesystem::path CommonFolder(const std::vector<std::filesystem::path>& paths)
{
    // Starts from the first parent and keeps, for each next path, only the leading components both
    // share: /a/b/x.txt and /a/c/y.txt give /a. No paths, or parents with no component in common,
    // give an empty path.
    std::filesystem::path common;
    for (const std::filesystem::path& path : paths) {
        // Made absolute and normalised so that relative names and dot components compare alike.
        const std::filesystem::path parent = std::filesystem::absolute(path).lexically_normal().parent_path();
        if (common.empty()) {
            common = parent;
            continue;
        }
        std::filesystem::path shared;
        for (auto a = common.begin(), b = parent.begin(); a != common.end() && b != parent.end() && *a == *b; ++a, ++b)
            shared /= *a;
        common = shared;
    }
    return common;
}

}  // namespace

BatchConvertDialog::BatchConvertDialog(QWidget* parent, const std::vector<std::filesystem::path>& paths)
    : QDialog(parent), files_(FindFiles(paths)), common_(CommonFolder(paths)), worker_(new ConvertWorker(this))
{
    setObjectName(QStringLiteral("BatchConvertDialog"));
    setWindowTitle(QStringLiteral("批量转换"));
    resize(640, 420);

    found_ = new QLabel(this);
    found_->setObjectName(QStringLiteral("FoundLabel"));
    found_->setWordWrap(true);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("FileList"));
    list_->setHeaderLabels({QStringLiteral("文件"), QStringLiteral("发现"), QStringLiteral("结果")});
    list_->setRootIsDecorated(false);
    list_->setAccessibleName(QStringLiteral("文件"));
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (const FoundFile& file : files_) {
        // Relative to the common folder; where that gives an empty path, the name as given is
        // shown instead.
        const std::filesystem::path shown =
            std::filesystem::absolute(file.path).lexically_normal().lexically_relative(common_);
        auto* item = new QTreeWidgetItem(list_, {QtFileName(shown.empty() ? file.path : shown), QString(),
                                                 file.trouble.empty() ? QString() : Trouble(file.trouble)});
        item->setToolTip(0, QtFileName(file.path));
    }
    // Sized like files_, so that index i names the same file in all three and row i of the list.
    reports_.resize(files_.size());
    written_.resize(files_.size());

    to_gbk_ = new QRadioButton(QStringLiteral("转成 GBK"), this);
    to_gbk_->setObjectName(QStringLiteral("ToGbk"));
    to_utf8_ = new QRadioButton(QStringLiteral("转成 UTF-8"), this);
    to_utf8_->setObjectName(QStringLiteral("ToUtf8"));
    to_gbk_->setChecked(true);
    auto* targets = new QButtonGroup(this);
    targets->addButton(to_gbk_);
    targets->addButton(to_utf8_);
    // Both buttons report a toggle; only the one turned on starts a look, and only before
    // converting.
    connect(targets, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
        if (checked && (stage_ == Stage::Looking || stage_ == Stage::Ready))
            Look();
    });

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    // At least 1, so an empty list still gives the bar a range it can fill.
    progress_->setRange(0, static_cast<int>(std::max<std::size_t>(files_.size(), 1)));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("Summary"));
    summary_->setWordWrap(true);

    convert_ = new QPushButton(QStringLiteral("转换"), this);
    convert_->setObjectName(QStringLiteral("ConvertButton"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    convert_->setDefault(true);
    connect(convert_, &QPushButton::clicked, this, [this] { Convert(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelOrClose(); });

    auto* choice = new QHBoxLayout;
    choice->addWidget(to_gbk_);
    choice->addWidget(to_utf8_);
    choice->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress_, 1);
    buttons->addWidget(convert_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(found_);
    layout->addWidget(list_, 1);
    layout->addLayout(choice);
    layout->addWidget(summary_);
    layout->addLayout(buttons);
    Look();
}

BatchConvertDialog::~BatchConvertDialog() = default;

ConvertTarget BatchConvertDialog::Target() const
{
    return to_utf8_->isChecked() ? ConvertTarget::Utf8 : ConvertTarget::Gbk;
}

void BatchConvertDialog::SetStage(Stage stage)
{
    stage_ = stage;
    // The target can be changed only before converting begins.
    const bool choosing = stage == Stage::Looking || stage == Stage::Ready;
    to_gbk_->setEnabled(choosing);
    to_utf8_->setEnabled(choosing);
    const bool any = std::any_of(reports_.begin(), reports_.end(),
                                 [](const ConvertReport& report) { return report.outcome == Outcome::Converted; });
    // 转换 needs a finished look with at least one file to convert.
    convert_->setEnabled(stage == Stage::Ready && any);
    convert_->setVisible(stage != Stage::Done);
    cancel_->setText(stage == Stage::Done ? QStringLiteral("关闭") : QStringLiteral("取消"));
}

void BatchConvertDialog::Look()
{
    reported_ = 0;
    progress_->setValue(0);
    // Reports made for the previous target are cleared, so their outcomes are not counted or
    // offered while the new look runs.
    std::fill(reports_.begin(), reports_.end(), ConvertReport{});
    // Rows with a listing trouble keep it; only the others lose their old result.
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i].trouble.empty())
            list_->topLevelItem(static_cast<int>(i))->setText(2, QString());
    found_->setText(QStringLiteral("找到 %1 个文件，正在查看……").arg(files_.size()));
    SetStage(Stage::Looking);
    worker_->Start(
        files_, Target(), true, [this](std::size_t index, const ConvertReport& report) { Show(index, report, false); },
        [this](bool) {
            const ConvertTally counts = Count();
            progress_->setValue(progress_->maximum());
            found_->setText(QStringLiteral("找到 %1 个文件：%2 个将转成 %3，%4 个已是 %3，%5 个跳过，%6 个失败。")
                                .arg(files_.size())
                                .arg(counts.converted)
                                .arg(TargetName(Target()))
                                .arg(counts.already)
                                .arg(counts.skipped)
                                .arg(counts.failed));
            SetStage(Stage::Ready);
        });
}

ConvertTally BatchConvertDialog::Count() const
{
    ConvertTally counts;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // Files the listing already passed over are counted by their trouble, the others by the
        // outcome last reported.
        if (files_[i].trouble.empty())
            counts.Add(reports_[i].outcome);
        else
            counts.Add(files_[i]);
    }
    return counts;
}

void BatchConvertDialog::Show(std::size_t index, const ConvertReport& report, bool done)
{
    reports_[index] = report;
    // True only for files that 转换 reported as converted; the look leaves every entry false.
    written_[index] = done && report.outcome == Outcome::Converted;
    QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(index));
    item->setText(1, Findings(report));
    item->setText(2, Result(report, Target(), done));
    // The bar follows the index, so it jumps over rows the worker passes over.
    progress_->setValue(static_cast<int>(index + 1));
}

void BatchConvertDialog::Convert()
{
    if (stage_ != Stage::Ready)
        return;
    // Only the files the look found to convert; the others stay as told.
    std::vector<FoundFile> to_convert = files_;
    for (std::size_t i = 0; i < to_convert.size(); ++i)
        if (reports_[i].outcome != Outcome::Converted)
            to_convert[i].trouble = "not converted";
    progress_->setValue(0);
    SetStage(Stage::Converting);
    worker_->Start(
        std::move(to_convert), Target(), false,
        [this](std::size_t index, const ConvertReport& report) { Show(index, report, true); },
        [this](bool stopped) { Finish(stopped); });
}

void BatchConvertDialog::Finish(bool stopped)
{
    ConvertTally counts = Count();
    // After a stop, files not yet reached still hold the look's Converted report, so converted is
    // recounted from written_. With 5 to convert and a stop after 2, it is 2, and three rows say
    // they were not converted.
    if (stopped) {
        // What the stop left is as it was, and says so.
        counts.converted = 0;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (written_[i])
                ++counts.converted;
            else if (files_[i].trouble.empty() && reports_[i].outcome == Outcome::Converted)
                list_->topLevelItem(static_cast<int>(i))->setText(2, QStringLiteral("没有转换（已停止）"));
        }
    }
    progress_->setValue(progress_->maximum());
    SetStage(Stage::Done);
    // %1 is a stop notice, empty when the run finished.
    const QString summary = QStringLiteral("%1已转换 %2 个文件，%3 个原来就是 %4，%5 个跳过，%6 个失败。")
                                .arg(stopped ? QStringLiteral("已停止，其余文件没有改动。") : QString())
                                .arg(counts.converted)
                                .arg(counts.already)
                                .arg(TargetName(Target()))
                                .arg(counts.skipped)
                                .arg(counts.failed);
    Say(summary);
}

void BatchConvertDialog::Say(const QString& summary)
{
    summary_->setText(summary);
    summary_->setAccessibleName(summary);
    // Heard where the focus lands (the button's description) and as the
    // label's change; Windows readers get it as a notification.
    cancel_->setAccessibleDescription(summary);
    // The focus moves to the button SetStage has just relabelled 关闭, whose description carries the
    // summary.
    cancel_->setFocus();
    QAccessibleEvent changed(summary_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    AnnounceToWindowsReaders(this, summary);
}

void BatchConvertDialog::reject()
{
    // Esc and the frame's close button: as 取消.
    if (stage_ == Stage::Converting) {
        // While converting, Esc or the frame's close button only stops the run; the dialog stays
        // open for Finish's summary.
        worker_->Stop();
        return;
    }
    // Any look still running is stopped before the dialog closes.
    worker_->Stop();
    QDialog::reject();
}

void BatchConvertDialog::CancelOrClose()
{
    switch (stage_) {
    case Stage::Converting:
        worker_->Stop();  // the file in hand is finished; Finish says how far it got
        break;
    case Stage::Looking:
    case Stage::Ready:
        reject();
        break;
    case Stage::Done:
        // Once done, 关闭 accepts rather than rejects.
        accept();
        break;
    }
}

}  // namespace wexlor
