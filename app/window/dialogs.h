#pragma once
// Message boxes, the failure display and the file dialogs of the window.

#include <QString>

#include "window/native_names.h"
#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "wexlor/narrow_text.h"

class QFileDialog;
class QLabel;
class QListWidget;
class QWidget;

namespace wexlor {

// A command's warning or result: a modal box owned by `owner`, warning
// icon, one OK button; caption and text are narrow text. The result is
// not used.
void ShowMessage(QWidget* owner, const NarrowText& caption, const NarrowText& text);

// The text a failure is shown with: "." is appended when the last
// character sorts after "." (any byte above 0x2E, or any character beyond
// ASCII), so "Stream read error" gains one and "Done." or "Oops!" do not.
// `message` is UTF-8.
std::string FailureText(std::string_view message);

// Shows a failure that escaped a handler: a modal box with the given
// caption (the application title), the stop icon and OK. While one is
// showing, further failures are dropped, so boxes never pile up (a failing
// timer would otherwise open one every tick).
void ShowFailure(QWidget* owner, const QString& caption, std::string_view message);

// Shows the failure being handled (called inside a catch block): a file's
// failure as its message (it names the file and the system's reason). When
// `action` names what failed (导入文件, 转成ASCII...), memory running out and
// a resource the system refused are said in Chinese with it
// (内存不足，无法完成“转成ASCII”。); without one, as "Out of memory" and the
// exception's message.
void ShowCurrentFailure(QWidget* owner, const QString& caption, const QString& action = {});

// Where a command's failures are caught: runs `handler` and shows any
// failure that escapes it, for `action`. (What escapes any other event
// handler is caught by the Application.)
void RunGuarded(QWidget* owner, const QString& caption, const std::function<void()>& handler,
                const QString& action = {});

// A native path from a Qt file name (window/native_names.h has the way
// back).
std::filesystem::path NativePath(const QString& name);

// A file dialog that behaves as one object for the life of the window: it
// remembers the last file name and file type chosen and offers them again.
// The filter is given as "label|patterns|label|patterns...", patterns
// separated by ';'; the labels are shown exactly as given.
// Files whose names are not UTF-8 (GBK names on Linux), which Qt's dialog
// leaves out, are listed below its own list, by their names as GBK; one
// chosen there, or its name typed, is the file of those bytes (saving over
// it asks first, as the dialog asks for a file it lists).
class FileDialog {
public:
    FileDialog(QWidget* owner, bool save, const QString& filter);

    bool Execute();  // true when a name was confirmed, false on cancel
    std::filesystem::path FileName() const { return fileName_; }
    // A file opened another way (dropped, named on the command line) is
    // offered the next time, as if chosen here.
    void Remember(const std::filesystem::path& name) { fileName_ = name; }
    QFileDialog* dialog() const { return dialog_; }

private:
    void ListFilesNamedOtherwise();
    int ChosenFilter() const;  // from 0
    bool MayReplace(const std::filesystem::path& file) const;

    QFileDialog* dialog_;
    QLabel* other_label_;
    QListWidget* other_names_;  // the files Qt does not list, shown as GBK
    QStringList labels_;  // as shown: "Text (*.txt)"
    QStringList filters_;  // as Qt takes them: "Text (*.txt) (*.txt)"
    QList<QStringList> patterns_;  // of each filter
    std::filesystem::path fileName_;
    int filterIndex_ = 1;
};

}  // namespace wexlor
