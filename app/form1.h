#pragma once
// TForm1, the one window of Wexlor (how it fits with the core: README.md).
//
// The shared state is the text of three editors: the document (RichEdit1),
// the source string (RichEdit2, in GroupBox1) and the new string
// (RichEdit3, in GroupBox2). Each handler reads the editors it needs as
// narrow text, calls one function of the core and writes the result into
// the document or shows a box; failures are shown by RunGuarded. Timer1
// keeps Button2..Button7 available exactly while the document is non-empty.
// Closing with changes that no import or save left asks first.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "wexlor/document.h"

class QGroupBox;
class QPushButton;
class QTimer;

namespace wexlor {

class DocumentEditor;
class FileDialog;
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

private:
    void CreateControls();
    void CreateComponents();
    void BindHandlers();
    void Run(const std::function<void()>& work);
    void ImportFile(const std::filesystem::path& name);
    bool SaveDocument();  // true once the document is written
    bool IsModified() const;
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
    std::unique_ptr<FileDialog> SaveDialog1;
    QTimer* Timer1;

    // The window is placed again once a window manager has given it its frame.
    bool placed_with_frame_ = false;
};

}  // namespace wexlor
