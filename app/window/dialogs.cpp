#include "window/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>

#include "editor/qt_text.h"
#include "wexlor/codepage936.h"
#include "wexlor/textfile.h"

namespace wexlor {
namespace {

// Narrow text as a message box shows it: line breaks become '\n'.
QString ToMessageText(const NarrowText& text)
{
    std::u16string units = NarrowToEditor(text.view().substr(0, text.view().find('\0')));
    for (char16_t& u : units) {
        if (u == kEditorParagraphBreak || u == kEditorLineBreak)
            u = u'\n';
    }
    return FromUnits(units);
}

}  // namespace

// Native paths through Qt's own std::filesystem conversions.
std::filesystem::path NativePath(const QString& name) { return QFileInfo(name).filesystemFilePath(); }

void ShowMessage(QWidget* owner, const NarrowText& caption, const NarrowText& text)
{
    QMessageBox box(QMessageBox::Warning, ToMessageText(caption), ToMessageText(text), QMessageBox::Ok, owner);
    box.exec();
}

std::string FailureText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';  // a byte >= 0x80 ends a character beyond ASCII, which sorts after '.' too
    return text;
}

namespace {

void ShowFailureBox(QWidget* owner, const QString& caption, const QString& text)
{
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.exec();
    showing = false;
}

}  // namespace

void ShowFailure(QWidget* owner, const QString& caption, std::string_view message)
{
    ShowFailureBox(owner, caption, QString::fromUtf8(FailureText(message)));
}

void ShowCurrentFailure(QWidget* owner, const QString& caption, const QString& action)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        if (action.isEmpty())
            ShowFailure(owner, caption, "Out of memory");
        else
            ShowFailureBox(owner, caption, QStringLiteral("内存不足，无法完成“%1”。").arg(action));
    } catch (const FileError& e) {
        ShowFailure(owner, caption, e.what());
    } catch (const std::system_error& e) {
        // A resource the system refused (a thread, say): its reason as the
        // system words it.
        if (action.isEmpty())
            ShowFailure(owner, caption, e.what());
        else
            ShowFailureBox(
                owner, caption,
                QStringLiteral("无法完成“%1”：%2。").arg(action, QString::fromLocal8Bit(e.code().message().c_str())));
    } catch (const std::exception& e) {
        ShowFailure(owner, caption, e.what());
    } catch (...) {
        ShowFailure(owner, caption, "Unknown failure");
    }
}

void RunGuarded(QWidget* owner, const QString& caption, const std::function<void()>& handler, const QString& action)
{
    try {
        handler();
    } catch (...) {
        ShowCurrentFailure(owner, caption, action);
    }
}

FileDialog::FileDialog(QWidget* owner, bool save, const QString& filter) : dialog_(new QFileDialog(owner))
{
    // Qt's own dialog, so that the skin and the Chinese translation reach it.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    // Each filter is "label (patterns)"; the dialog shows only the label,
    // exactly as given, and filters by the patterns.
    dialog_->setOption(QFileDialog::HideNameFilterDetails);
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        if (patterns.trimmed() == QLatin1String("*.*"))
            patterns = QStringLiteral("*");  // every file, with or without a dot
        labels_ << parts[i];
        filters_ << parts[i] + QStringLiteral(" (") + patterns.trimmed() + u')';
        patterns_ << patterns.split(u' ', Qt::SkipEmptyParts);
    }
    dialog_->setNameFilters(filters_);

    // Below the dialog's own rows: the files it cannot list, only while the
    // folder shown has any.
    other_label_ = new QLabel(QStringLiteral("名称不是 UTF-8 的文件（按 GBK 显示）："), dialog_);
    other_names_ = new QListWidget(dialog_);
    other_names_->setObjectName(QStringLiteral("FilesNamedOtherwise"));
    other_names_->setAccessibleName(other_label_->text());
    other_label_->setBuddy(other_names_);
    other_names_->setMaximumHeight(other_names_->fontMetrics().height() * 5);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog_->layout())) {
        const int row = grid->rowCount();
        grid->addWidget(other_label_, row, 0, 1, -1);
        grid->addWidget(other_names_, row + 1, 0, 1, -1);
    }
    // Each folder the dialog shows (the user's steps, and a folder set by
    // the program, which the dialog tells nobody) passes its model's root.
    if (auto* model = dialog_->findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, other_names_,
                         [this] { ListFilesNamedOtherwise(); });
    else
        QObject::connect(dialog_, &QFileDialog::directoryEntered, other_names_, [this] { ListFilesNamedOtherwise(); });
    QObject::connect(dialog_, &QFileDialog::filterSelected, other_names_, [this] { ListFilesNamedOtherwise(); });
    // Chosen there: its name goes into the name field, as a click in the
    // dialog's own list puts it; a double click takes it at once.
    QObject::connect(other_names_, &QListWidget::currentTextChanged, dialog_, [this](const QString& name) {
        if (auto* edit = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit && !name.isEmpty())
            edit->setText(name);
    });
    QObject::connect(other_names_, &QListWidget::itemActivated, dialog_,
                     [this] { static_cast<QDialog*>(dialog_)->accept(); });
}

void FileDialog::ListFilesNamedOtherwise()
{
    other_names_->clear();
    const QStringList patterns = patterns_.value(ChosenFilter());
    for (const std::filesystem::path& file : FilesNamedOtherwise(NativePath(dialog_->directory().absolutePath()))) {
        const QString shown = QtFileName(file.filename());
        if (QDir::match(patterns, shown))
            other_names_->addItem(shown);
    }
    const bool any = other_names_->count() > 0;
    other_label_->setVisible(any);
    other_names_->setVisible(any);
}

// The question the dialog asks before it saves over a file it lists.
bool FileDialog::MayReplace(const std::filesystem::path& file) const
{
    QMessageBox box(QMessageBox::Warning, dialog_->windowTitle(),
                    QStringLiteral("%1 已存在。\n要替换它吗？").arg(QtFileName(file.filename())), QMessageBox::NoButton,
                    dialog_);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

bool FileDialog::Execute()
{
    if (!fileName_.empty())
        dialog_->selectFile(QtFileName(fileName_));
    dialog_->selectNameFilter(filters_.value(filterIndex_ - 1));
    ListFilesNamedOtherwise();
    std::filesystem::path chosen_file;
    for (;;) {
        const int result = dialog_->exec();
        // A name typed and confirmed with Enter can leave the name completer's
        // list open after the dialog has closed; it would then swallow the next
        // click anywhere in the window.
        for (QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
            if (completer->popup())
                completer->popup()->hide();
        }
        if (result != QDialog::Accepted || dialog_->selectedFiles().isEmpty())
            return false;
        const std::filesystem::path typed = NativePath(dialog_->selectedFiles().constFirst());
        chosen_file = ExistingNativeName(typed);
        // The dialog asked before a save over a file it lists; one it cannot
        // list is asked about here.
        if (chosen_file == typed || dialog_->acceptMode() != QFileDialog::AcceptSave ||
            dialog_->testOption(QFileDialog::DontConfirmOverwrite) || MayReplace(chosen_file))
            break;
    }
    fileName_ = chosen_file;
    filterIndex_ = ChosenFilter() + 1;
    return true;
}

// The dialog names the chosen type by its label as shown, or whole; the
// first when it names none of them.
int FileDialog::ChosenFilter() const
{
    const QString chosen = dialog_->selectedNameFilter();
    return static_cast<int>(std::max<qsizetype>(0, std::max(labels_.indexOf(chosen), filters_.indexOf(chosen))));
}

}  // namespace wexlor
