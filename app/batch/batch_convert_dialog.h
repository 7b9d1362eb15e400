#pragma once
// 批量转换: the window's side of converting folders. Dropping a folder or
// several files opens it: it lists the files found and what would be done
// with each (a look beside the window, without writing), with 转成 GBK /
// 转成 UTF-8 to choose the target; 转换 converts them beside the window, a
// row at a time, with a progress bar and 取消 (heard between files); the
// end is a summary that stays in the dialog and that screen readers hear.

#include <QDialog>
#include <filesystem>
#include <vector>

#include "wexlor/batch_convert.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace wexlor {

class ConvertWorker;

class BatchConvertDialog : public QDialog {
    Q_OBJECT

public:
    BatchConvertDialog(QWidget* parent, const std::vector<std::filesystem::path>& paths);
    ~BatchConvertDialog() override;

    // Esc and the frame's close button: as 取消 (while converting, a stop).
    void reject() override;

private:
    enum class Stage { Looking, Ready, Converting, Done };
    ConvertTarget Target() const;
    // The look (a dry run) for the target chosen; then 转换 is offered.
    void Look();
    void Convert();
    void CancelOrClose();
    void Show(std::size_t index, const ConvertReport& report, bool done);
    void Finish(bool stopped);
    void SetStage(Stage stage);
    // The files by what became (or would become) of them.
    ConvertTally Count() const;
    void Say(const QString& summary);

    std::vector<FoundFile> files_;
    std::vector<ConvertReport> reports_;
    std::vector<char> written_;  // converted by 转换
    std::filesystem::path common_;  // names are shown relative to it
    Stage stage_ = Stage::Looking;
    std::size_t reported_ = 0;
    ConvertWorker* worker_;
    QLabel* found_;
    QTreeWidget* list_;
    QRadioButton* to_gbk_;
    QRadioButton* to_utf8_;
    QProgressBar* progress_;
    QLabel* summary_;
    QPushButton* convert_;
    QPushButton* cancel_;
};

}  // namespace wexlor
