#include "window/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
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
    }
    dialog_->setNameFilters(filters_);
}

bool FileDialog::Execute()
{
    if (!fileName_.empty())
        dialog_->selectFile(QtFileName(fileName_));
    dialog_->selectNameFilter(filters_.value(filterIndex_ - 1));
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
    fileName_ = NativePath(dialog_->selectedFiles().constFirst());
    // The dialog names the chosen type by its label as shown.
    const QString chosen = dialog_->selectedNameFilter();
    const qsizetype index = std::max(labels_.indexOf(chosen), filters_.indexOf(chosen));
    filterIndex_ = index >= 0 ? static_cast<int>(index) + 1 : 1;
    return true;
}

}  // namespace wexlor
