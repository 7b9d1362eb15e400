#pragma once
// MainWindow, the one window of Wexlor: it lays out the stored layout (the
// controls keep its object names: Button1, RichEdit1...) and wires it to
// the parts that do the work (the design: docs/design.md):
// - DocumentCommands: 转成大写, 转成小写, 转成ASCII, 替换, 统计;
// - FileCommands: 导入文件 and 保存, with their dialogs;
// - LongWork: large work beside the window, with its panel and 取消;
// - ResultNotice: what the last command did, told to screen readers too;
// - JournalKeeper and RecoveryOffer: the recovery journal of unsaved work,
//   and the work that programs which died left;
// - FindBar and LineBar: find (Ctrl+F, F3, Shift+F3) and go to line
//   (Ctrl+G), bars over the document;
// - the close questions (close_questions.h).
// Itself it keeps the availability rule (the six document commands are
// available exactly while the document is non-empty, checked every 90 ms),
// the shortcuts, drops of files, the placement and the guide link.

#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "window/command_context.h"
#include "window/placement.h"

class QGroupBox;
class QPushButton;
class QTimer;

namespace wexlor {

class DocumentCommands;
class DocumentEditor;
class FileCommands;
class JournalKeeper;
class LongWork;
class RecoveryOffer;
class DocumentBars;
class FindBar;
class LineBar;
class ResultNotice;
class TextEditor;

// The guide web address: host + "/?t=" + tag, both build settings.
QUrl GuideUrl();

class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    // The journal stops recording; one being written stays (its work is unsaved).
    ~MainWindow() override;

    // Imports a file as 导入文件 does: one named on the command line.
    void OpenFile(const std::filesystem::path& name);
    // Offers the unsaved work that programs which died left, one journal
    // at a time, until one is restored; true when one was.
    bool OfferLeftWork();
    // At start: the left work first, then the file named on the command
    // line (not over restored work: the user is told).
    void Start(const std::filesystem::path& file);

public slots:
    // The commands, as their buttons run them (failures escape to the caller).
    void ImportChosenFile();
    void ConvertToUpperCase();
    void ConvertToLowerCase();
    void ConvertToCodeListing();
    void ReplaceAll();
    void CountOccurrences();
    void SaveDocument();
    void OpenGuide();
    // The availability rule, as the timer checks it.
    void UpdateAvailability();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void LayOut();
    void CreateParts();
    void Wire();
    void AddShortcuts();
    // Runs a command: a failure is shown with the window's caption, named
    // as `action` (the button's text), and input that queued up meanwhile
    // is dropped.
    void Run(const QString& action, const std::function<void()>& command);

    DocumentEditor* document_;  // RichEdit1
    QPushButton* import_button_;  // Button1
    QPushButton* upper_case_button_;  // Button2
    QPushButton* save_button_;  // Button3
    QPushButton* listing_button_;  // Button4
    QPushButton* replace_button_;  // Button5
    QPushButton* lower_case_button_;  // Button6
    QPushButton* count_button_;  // Button7
    QPushButton* guide_button_;  // Button8
    QGroupBox* source_box_;  // GroupBox1
    TextEditor* source_;  // RichEdit2
    QGroupBox* replacement_box_;  // GroupBox2
    TextEditor* replacement_;  // RichEdit3
    QTimer* availability_timer_;  // Timer1

    ResultNotice* notice_;
    LongWork* work_;
    CommandContext context_;  // what the parts work with
    JournalKeeper* journal_;
    std::unique_ptr<DocumentCommands> document_commands_;
    std::unique_ptr<FileCommands> file_commands_;
    std::unique_ptr<RecoveryOffer> recovery_;
    DocumentBars* bars_;
    FindBar* find_bar_;
    LineBar* line_bar_;
};

}  // namespace wexlor
