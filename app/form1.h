#pragma once
// TForm1, the one window of Wexlor.
//
// The shared state is the text of three editors: the document (RichEdit1),
// the source string (RichEdit2, in GroupBox1) and the new string (RichEdit3,
// in GroupBox2). Nothing else is kept between commands.
//
// Every command is a click handler that runs inside Run(), the one place
// where failures are caught and shown (see ShowFailure). A handler:
//   1. reads the editors it needs as NarrowText (ReadEditor),
//   2. calls one pure function of textops/ or textfile/,
//   3. writes the result into the document (WriteEditor) or shows a box.
// No text algorithm lives here.
//
// Timer1 ticks every 90 ms and enables Button2..Button7 exactly while the
// document is non-empty; Button1 (import) and Button8 (guide link) are
// always available. Failures are exceptions carrying their message; a
// failure in a tick is shown the same way and the timer keeps running.
//
// FormCreate places the window (CentredPosition) and makes its caption the
// application title, which the failure display uses as its caption.

#include <QPoint>
#include <QSize>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace wexlor {

class FileDialog;

// Left = (SW - W) div 2, Top = (SH - H) div 2 - 10, division truncating
// toward zero, nothing clamped.
QPoint CentredPosition(QSize screen, QSize window);

// The guide web address: host + "/?t=" + tag, both build settings.
QUrl GuideUrl();

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The components, named as in the layout.
    QPlainTextEdit* RichEdit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    FileDialog* OpenDialog1;
    QGroupBox* GroupBox1;
    QPlainTextEdit* RichEdit2;
    QGroupBox* GroupBox2;
    QPlainTextEdit* RichEdit3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    FileDialog* SaveDialog1;
    QTimer* Timer1;

    // Runs a handler and shows any failure that escapes it.
    void Run(const std::function<void()>& handler);

public slots:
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

private:
    void CreateControls();
    void CreateComponents();
    void BindHandlers();

    std::unique_ptr<FileDialog> openDialog_;
    std::unique_ptr<FileDialog> saveDialog_;
};

}  // namespace wexlor
