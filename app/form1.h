#pragma once
// TForm1, the one window of Wexlor (how it fits with the core: README.md).
//
// The shared state is the text of three editors: the document (RichEdit1),
// the source string (RichEdit2, in GroupBox1) and the new string
// (RichEdit3, in GroupBox2). Each handler reads the editors it needs as
// narrow text, calls one function of the core and writes the result into
// the document or shows a box; failures are shown by RunGuarded. Work on a
// large text runs beside the window (LongWork) and can be stopped. Timer1
// keeps Button2..Button7 available exactly while the document is non-empty.
// Closing with changes that no import or save left asks first.
//
// While the document holds unsaved changes, a recovery journal
// (wexlor/recovery_journal.h) in the user's state folder keeps what it
// takes to rebuild them, made durable once a second by JournalTimer; the
// next start offers the work of a program that died (OfferLeftWork).

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "wexlor/document.h"
#include "wexlor/journal.h"
#include "wexlor/narrow_text.h"
#include "wexlor/progress.h"

class QGroupBox;
class QPushButton;
class QTimer;

namespace wexlor {

class DocumentEditor;
class RecoveryJournal;
class FileDialog;
class ResultNotice;
class LongWork;
class TextEditor;

// Left = (SW - W) div 2, Top = (SH - H) div 2 - 10, division truncating
// toward zero, nothing clamped.
QPoint CentredPosition(QSize screen, QSize window);
// Where the window's outer frame goes on a screen: centred as above, but a
// window larger than the screen keeps its title bar and top-left corner on
// the screen's available area.
QPoint PlacedPosition(QRect screen, QRect available, QSize frame);

// The guide web address: host + "/?t=" + tag, both build settings.
QUrl GuideUrl();

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Imports a file as 导入文件 does: one named on the command line.
    void OpenFile(const std::filesystem::path& name);
    // Offers the unsaved work that programs which died left, one journal
    // at a time, until one is restored (the window is shown first); true
    // when one was.
    bool OfferLeftWork();
    // At start: the left work first, then the file named on the command
    // line (not over restored work: the user is told).
    void Start(const std::filesystem::path& file);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void Button8Click();
    void Button1Click();
    void Button2Click();
    void Button6Click();
    void Button4Click();
    void Button3Click();
    void FormCreate();
    void Button5Click();
    void Button7Click();
    void Timer1Timer();
    void JournalTimerTimer();

private:
    void CreateControls();
    void CreateComponents();
    void BindHandlers();
    void Run(const std::function<void()>& work);
    // Work of the core on `size` bytes, beside the window when it is long
    // (LongWork); false when it was stopped, which the notice then says.
    bool RunLong(const QString& what, std::uint64_t size, const std::function<void(const Progress&)>& work);
    void RunWholeTextCommand(const QString& what, TextCommand command, const QString& done,
                             const std::function<NarrowText(std::string_view, const Progress&)>& make);
    void ImportFile(const std::filesystem::path& name);
    bool SaveDocument();  // true once the document is written
    bool IsModified() const;
    // Asks what becomes of one left journal; true once its work is restored.
    bool OfferJournal(const std::filesystem::path& path);
    void MarkUnmodified();
    void Place();

    DocumentEditor* RichEdit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    std::unique_ptr<FileDialog> OpenDialog1;
    QGroupBox* GroupBox1;
    TextEditor* RichEdit2;
    QGroupBox* GroupBox2;
    TextEditor* RichEdit3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    ResultNotice* Notice;  // what the last command did, told to readers too
    LongWork* Work;  // long work beside the window, with its progress and 取消
    std::unique_ptr<FileDialog> SaveDialog1;
    QTimer* Timer1;
    QTimer* JournalTimer;
    std::unique_ptr<RecoveryJournal> journal_;

    // The window is placed again once a window manager has given it its frame.
    bool placed_with_frame_ = false;
    // Closing was asked for while long work ran, and the work told to stop.
    bool close_when_idle_ = false;
};

}  // namespace wexlor
