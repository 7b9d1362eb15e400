// The window, driven for real on the offscreen platform.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#ifdef Q_OS_WIN
#include <windows.h>  // before the other system headers, which need it

#include <shellapi.h>
#include <uiautomationcore.h>
#include <winver.h>
#endif

#include "application.h"
#include "dialogs.h"
#include "document_editor.h"
#include "editor_access.h"
#include "journal_keeper.h"
#include "long_work.h"
#include "main_window.h"
#include "reader_announcement.h"
#include "save_seam.h"
#include "screen_reader_bridge.h"
#include "skin.h"
#include "wexlor/codepage936.h"
#include "wexlor/journal.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"
#include "wexlor/textops.h"
#include "work_panel.h"

using namespace wexlor;

namespace {

// What a modal box or dialog showed, captured while it was open.
struct SeenBox {
    // Stays false when no box opened during the action, so callers check it before trusting the
    // other fields.
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    // Compared against an OK-only set, which shows the box offered no other choice.
    QMessageBox::StandardButtons buttons;
    // Compared with the form, which shows the box belongs to the window rather than standing
    // alone.
    QWidget* parent = nullptr;
};

// Calls `answer` with the next modal widget once it is open. The returned
// watcher must be deleted when no widget is expected any more.
// Only a modal widget of class T counts.
template <class T = QWidget>
QTimer* WhenModalOpens(std::function<void(QWidget*)> answer)
{
    // Unparented and on the heap. After firing it stops and schedules its own deletion. Until it
    // fires, the caller holds the only handle to it.
    auto* poll = new QTimer;
    // The modal widget exists only inside the nested event loop the action starts. A short poll is
    // therefore how `answer` gets to run while that widget is open.
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        // `qobject_cast` gives null for any other class. A modal of another kind is passed over
        // and the poll keeps going. With the default `T`, any modal widget matches.
        if (QWidget* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before `answer` runs. `answer` may open another modal whose nested loop
            // would otherwise fire this same timer again.
            poll->stop();
            poll->deleteLater();
            // Runs inside the modal's own event loop. Closing or accepting the widget from here
            // ends that loop, and the action then returns.
            answer(modal);
        }
    });
    poll->start();
    return poll;
}

// Runs `action`; if a message box opens meanwhile, records it and presses OK.
SeenBox RecordBox(const std::function<void()>& action)
{
    // Default values mean `shown` is false if no box appears.
    SeenBox seen;
    // A `QPointer` because a watcher that fired may already have deleted itself. Then `data()` is
    // null and the delete below does nothing.
    QPointer<QTimer> watcher = WhenModalOpens([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A modal that is not a message box is closed rather than recorded, so the action does not
        // wait on it.
        if (!box) {
            modal->close();
            return;
        }
        // Captured before the click, because pressing OK closes the box.
        seen = {true, box->icon(), box->windowTitle(), box->text(), box->standardButtons(), box->parentWidget()};
        // Pressing OK ends the box's modal loop, which lets `action()` return.
        box->button(QMessageBox::Ok)->click();
    });
    action();  // a box opened by the action is modal: it has been answered once the action returns
    // A watcher that never fired is removed here. Otherwise it could answer a modal that a later
    // step of the test opens.
    delete watcher.data();
    return seen;
}

// Counts the events of one type that a widget gets.
struct EventCounter : QObject {
    // The event type counted; all other types pass by uncounted.
    QEvent::Type type;
    int count = 0;
    // Filters from construction on. Tests read and reset `count` directly, for example to count
    // only after some point.
    EventCounter(QObject* watched, QEvent::Type counted) : type(counted) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++count;
        // Returning false lets every event through, so counting does not change what the widget
        // does.
        return false;
    }
};

// As a user does it: go to the folder, type the name, press OK.
void TypeNameAndAccept(QFileDialog* dialog, const QString& file)
{
    // The folder is set first so the bare file name typed below is resolved inside it.
    dialog->setDirectory(QFileInfo(file).absolutePath());
    // `fileNameEdit` is the name field of Qt's own file dialog. `QVERIFY` returns only from this
    // helper, not from the calling test.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(QFileInfo(file).fileName());
    // `accept` is virtual, so calling it through `QDialog` still runs `QFileDialog`'s own check of
    // the typed name, as pressing OK would.
    static_cast<QDialog*>(dialog)->accept();
}

// Runs `action`, which opens a file dialog, and answers it with `file`
// (accept) or cancels it when `file` is empty; `inspect` sees it first.
void AnswerFileDialog(const std::function<void()>& action, const QString& file,
                      const std::function<void(QFileDialog*)>& inspect = {})
{
    // The watcher returned here is not kept. The action is expected to open a file dialog, and the
    // watcher removes itself once it answers.
    WhenModalOpens([file, inspect](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // `QVERIFY` inside the lambda records the failure and returns from the lambda only.
        QVERIFY(dialog);
        if (inspect)
            inspect(dialog);
        // An empty `file` means cancel: nothing is typed, and the reject below closes the dialog.
        if (!file.isEmpty())
            TypeNameAndAccept(dialog, file);
        if (dialog->isVisible()) {  // cancelled, or the dialog refused the name
            // Rejecting ends the dialog's loop even when it refused the name. The test then
            // reports the refusal instead of waiting.
            dialog->reject();
            QVERIFY2(file.isEmpty(), "the file dialog did not take the name");
        }
    });
    // Runs after the watcher is armed. The dialog it opens is answered from inside its own event
    // loop.
    action();
}

// Text as an input method commits it.
void Commit(QWidget* editor, const QString& text)
{
    // An input-method event carrying only a commit string inserts text as a finished composition,
    // with no key events. This is how characters without a key are entered.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(editor, &commit);
}

// Builds `NarrowText` from raw bytes. A `string_view` with an explicit length keeps embedded zero
// bytes.
NarrowText N(std::string_view bytes) { return NarrowText(bytes); }
// Copies by size, so zero and high bytes survive the comparison.
QByteArray Bytes(const NarrowText& t) { return QByteArray(t.data(), static_cast<qsizetype>(t.size())); }

// The open is not checked. `readAll` on an unopened file gives an empty array, so a missing file
// reads as empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Unlike `ReadFile`, a failed open fails the test. `QVERIFY` returns from this helper only.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed and flushed when the `QFile` goes out of scope, before the program under
    // test reads it.
    file.write(bytes);
}

}  // namespace

// One `MainWindow` per test function, made in `init` and destroyed in `cleanup`. Each test has its
// own state folder, so journals do not carry over between tests.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Replaced for each test. One test also replaces it mid-test, to get a window whose state
    // folder cannot be made.
    std::unique_ptr<MainWindow> form;
    // Filled by `OpenUrl`, which is registered for http and https. Links are therefore checked
    // without starting a browser.
    QList<QUrl> openedUrls;
    QTemporaryDir states;  // each test's state folder (its journals) is its own, in here

    // The journals in the state folder, held by a running program or not.
    static QStringList JournalFiles()
    {
        // Lists the .wxjournal files in `StateFolder()`. `init` points that folder at this test's
        // own directory, so only this test's journals are found.
        QStringList found;
        for (const QFileInfo& file :
             QDir(QtFileName(StateFolder())).entryInfoList({QStringLiteral("*.wxjournal")}, QDir::Files))
            found << file.absoluteFilePath();
        return found;
    }

    // Finds the widget by object name. Gives null when that widget is not a `QPlainTextEdit`, as
    // with `RichEdit1`, which is reached through `Doc()`.
    QPlainTextEdit* Editor(const char* name) const { return form->findChild<QPlainTextEdit*>(QLatin1String(name)); }
    DocumentEditor* Doc() const { return form->findChild<DocumentEditor*>(QStringLiteral("RichEdit1")); }
    // `Text()` is a view into the document. It is copied by size so zero and high bytes compare
    // exactly.
    QByteArray DocumentBytes() const
    {
        const std::string_view bytes = Doc()->Text();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    QPushButton* Button(const char* name) const { return form->findChild<QPushButton*>(QLatin1String(name)); }
    // Calls the named slot through the meta-object system. A wrong name fails the test instead of
    // being ignored.
    void Invoke(const char* slot) { QVERIFY(QMetaObject::invokeMethod(form.get(), slot)); }

    // Writes the document directly, then runs `UpdateAvailability`. The buttons then reflect the
    // text at once instead of on the next tick of `Timer1`.
    void TypeDocument(const QByteArray& narrow)
    {
        WriteEditor(Doc(), N(narrow.toStdString()));
        Invoke("UpdateAvailability");
    }

public slots:
    // Must stay a slot taking a `QUrl`: `setUrlHandler` invokes it by name.
    void OpenUrl(const QUrl& url) { openedUrls << url; }

private slots:
    void initTestCase()
    {
        // Loaded once for all tests. The Chinese captions, box texts and Qt's own translated
        // strings checked later depend on it.
        LoadChineseTranslations(*qApp);
        QVERIFY(ApplySkin(*qApp));
        // Every http and https link the window opens lands in `openedUrls` until
        // `cleanupTestCase`.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "OpenUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "OpenUrl");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void init()
    {
        // The state folder is named after the running test function, inside the shared temporary
        // folder.
        const QByteArray state =
            QDir(states.path()).filePath(QLatin1String(QTest::currentTestFunction())).toLocal8Bit();
        // `XDG_STATE_HOME` and `LOCALAPPDATA` both point at the same folder, so the redirect holds
        // on either system. The window below is made after they are set.
        qputenv("XDG_STATE_HOME", state);
        qputenv("LOCALAPPDATA", state);
        // A fresh window per test, so no document, undo history or remembered dialog name carries
        // over.
        form = std::make_unique<MainWindow>();
        form->show();
        // Waiting until the window is exposed lets later focus, painting and geometry checks take
        // effect on the offscreen platform.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // Destroys the window before the next test's `init` sets new state variables.
    void cleanup() { form.reset(); }

    void layout_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        // `parent` is the object name of the widget's direct parent. Editors inside group boxes
        // name the box.
        QTest::addColumn<QString>("parent");
        // Geometry is relative to the parent: 8,16 for `RichEdit2` is inside `GroupBox1`, not
        // inside the window.
        QTest::addColumn<QRect>("geometry");
        // Empty for editors, whose caption is never compared.
        QTest::addColumn<QString>("caption");
        QTest::newRow("RichEdit1") << "RichEdit1" << "Form1" << QRect(97, 16, 481, 345) << "";
        QTest::newRow("Button1") << "Button1" << "Form1" << QRect(8, 16, 81, 57) << "导入文件";
        QTest::newRow("Button2") << "Button2" << "Form1" << QRect(8, 160, 81, 57) << "转成大写";
        QTest::newRow("Button3") << "Button3" << "Form1" << QRect(8, 304, 81, 57) << "保存";
        QTest::newRow("GroupBox1") << "GroupBox1" << "Form1" << QRect(584, 13, 113, 97) << "源字符串";
        QTest::newRow("RichEdit2") << "RichEdit2" << "GroupBox1" << QRect(8, 16, 97, 73) << "";
        QTest::newRow("GroupBox2") << "GroupBox2" << "Form1" << QRect(584, 114, 113, 97) << "新的字符串";
        QTest::newRow("RichEdit3") << "RichEdit3" << "GroupBox2" << QRect(8, 16, 97, 73) << "";
        QTest::newRow("Button4") << "Button4" << "Form1" << QRect(8, 88, 81, 57) << "转成ASCII";
        QTest::newRow("Button5") << "Button5" << "Form1" << QRect(584, 216, 113, 49) << "替换";
        QTest::newRow("Button6") << "Button6" << "Form1" << QRect(8, 232, 81, 57) << "转成小写";
        QTest::newRow("Button7") << "Button7" << "Form1" << QRect(584, 264, 113, 49) << "统计";
        QTest::newRow("Button8") << "Button8" << "Form1" << QRect(584, 312, 113, 49) << "淘宝导购器";
        // clang-format on
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        // `findChild` searches all descendants, so editors inside the group boxes are found by
        // name too.
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget);
        // Checks the direct parent, so moving a widget into or out of a group box fails this row.
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        // At most one caption check applies per row, chosen by the widget's class.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), caption);
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(box->title(), caption);
        // `RichEdit1` is a `DocumentEditor` and not a `QPlainTextEdit`, so only this branch
        // applies to it.
        if (auto* document = qobject_cast<DocumentEditor*>(widget)) {
            QCOMPARE(document->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(document->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            QCOMPARE(document->frameShadow(), QFrame::Sunken);
            QVERIFY(document->IsEmpty());
        }
        // Covers `RichEdit2` and `RichEdit3`: lines wrap to the width, and Tab moves focus instead
        // of inserting a tab.
        if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
            QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            QVERIFY(editor->tabChangesFocus());
            QVERIFY(editor->toPlainText().isEmpty());
        }
    }

    void window()
    {
        // The window title and the application name are both the program's name. Screen readers
        // read the title as the window's name.
        QCOMPARE(form->windowTitle(), QStringLiteral("Wexlor"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Wexlor"));
        QCOMPARE(form->size(), QSize(703, 372));
        // Equal minimum and maximum sizes keep the window from being resized.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        // No minimize or maximize buttons; close and the system menu must be there.
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // `Timer1` runs every 90 ms. The availability checks use `QTRY` to allow for one tick.
        QCOMPARE(form->findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 90);
        QVERIFY(form->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!qApp->styleSheet().isEmpty());
        QVERIFY(!qApp->windowIcon().isNull());
        // Each listed size has an alpha channel, so the icon is not drawn on an opaque square.
        for (int size : {16, 24, 32, 48})
            QCOMPARE(qApp->windowIcon().pixmap(size).toImage().hasAlphaChannel(), true);
        // Shows that Qt's own strings, such as a dialog's Cancel button, were translated too, not
        // only the program's.
        QCOMPARE(QApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

    void placement_data()
    {
        // clang-format off
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("position");
        // (1024-709)/2 = 157, and (768-397)/2 = 185; ten pixels higher gives 175.
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(709, 397) << QPoint(157, 175);
        // (640-709)/2 = -34.5 becomes -34, not -35. (480-397)/2 = 41, minus 10 gives 31.
        QTest::newRow("640 wide truncates toward zero") << QSize(640, 480) << QSize(709, 397) << QPoint(-34, 31);
        // (800-709)/2 = 45, and (410-397)/2 = 6 minus 10 gives -4. `CentredPosition` alone may put
        // the frame above the screen.
        QTest::newRow("barely taller than the window") << QSize(800, 410) << QSize(709, 397) << QPoint(45, -4);
        // clang-format on
    }

    void placement()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, position);
        // A pure calculation on the frame size, with no window involved.
        QCOMPARE(CentredPosition(screen, window), position);
    }

    void placementOnSmallScreens_data()
    {
        // clang-format off
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");  // of a frame of 709x397
        // 175 matches centring on the full 768 px height. Centring on the 740 px available height
        // would give (740-397)/2-10 = 161.
        QTest::newRow("fits: centred, 10 px up") << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 740) << QPoint(157, 175);
        // The first row shifted by the screen's x of 1024: 1024+157 = 1181.
        QTest::newRow("second screen") << QRect(1024, 0, 1024, 768) << QRect(1024, 0, 1024, 768) << QPoint(1181, 175);
        // The 709x397 frame is larger than the 512x384 screen both ways, so it goes to the
        // top-left corner.
        QTest::newRow("1024x768 at 2x") << QRect(0, 0, 512, 384) << QRect(0, 0, 512, 384) << QPoint(0, 0);
        // The top-left of the available area, just below the 14 px panel.
        QTest::newRow("at 2x, panel on top") << QRect(0, 0, 512, 384) << QRect(0, 14, 512, 370) << QPoint(0, 14);
        // The -34 that `CentredPosition` gives for this width is raised to 0, while y stays 31.
        QTest::newRow("640 wide") << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480) << QPoint(0, 31);
        // The -4 of `CentredPosition` becomes 0, so the frame's top stays on the screen.
        QTest::newRow("barely taller") << QRect(0, 0, 800, 410) << QRect(0, 0, 800, 410) << QPoint(45, 0);
        // clang-format on
    }

    void placementOnSmallScreens()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        // Takes the frame size, not the client size, which is why the rows use 709x397 rather than
        // the window's 703x372.
        QCOMPARE(PlacedPosition(screen, available, QSize(709, 397)), position);
    }

    // Runs under a window manager only (tests/desktop/run.sh with openbox):
    // the outer frame sits where the placement says, once the frame is there.
    void placementUnderAWindowManager()
    {
        // Skipped unless running on X11 with `WEXLOR_WM` set, since only a real window manager
        // adds a frame.
        if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("WEXLOR_WM"))
            QSKIP("needs a window manager: runs under Xvfb and openbox in the desktop tests");
        // A busy machine's window manager may take its time to frame the window.
        QTRY_VERIFY_WITH_TIMEOUT(form->frameGeometry().size() != form->size(), 30000);
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Uses the frame size the window manager actually chose, so the check does not depend on
        // 709x397.
        const QPoint expected =
            PlacedPosition(screen->geometry(), screen->availableGeometry(), form->frameGeometry().size());
        // Retried for up to 30 s, since moving the framed window may come after the frame appears.
        QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry().topLeft(), expected, 30000);
    }

    void screenReadersSeeAWindowAndANamedDocument()
    {
        // Checks what assistive technology sees: a window named by its title, and editors named
        // after their purpose.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Wexlor"));
        QAccessibleInterface* document = QAccessible::queryAccessibleInterface(Doc());
        QCOMPARE(document->role(), QAccessible::EditableText);
        QCOMPARE(document->text(QAccessible::Name), QStringLiteral("文档"));
        // The source-string editor takes its accessible name from its group box's title.
        QCOMPARE(QAccessible::queryAccessibleInterface(Editor("RichEdit2"))->text(QAccessible::Name),
                 QStringLiteral("源字符串"));
    }

    void tabCycle()
    {
        // `TypeDocument` enables the buttons at once. Disabled buttons would be skipped by Tab and
        // change the cycle.
        TypeDocument("x");  // enables every button
        // Keyboard focus only moves within the active window, so it is made active first.
        QApplication::setActiveWindow(form.get());
        Doc()->setFocus();
        const QList<QWidget*> cycle = {Button("Button1"),
                                       Button("Button2"),
                                       Button("Button3"),
                                       Editor("RichEdit2"),
                                       Editor("RichEdit3"),
                                       Button("Button4"),
                                       Button("Button5"),
                                       Button("Button6"),
                                       Button("Button7"),
                                       Button("Button8"),
                                       Doc()};
        // Each Tab starts from whatever has focus. The list gives the order, and its last entry
        // shows the cycle returns to the document.
        for (QWidget* expected : cycle) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }

    void availability()
    {
        // The commands that need a document. Import (`Button1`) and the guide link (`Button8`)
        // stay enabled throughout.
        const QList<QPushButton*> documentCommands = {Button("Button2"), Button("Button3"), Button("Button4"),
                                                      Button("Button5"), Button("Button6"), Button("Button7")};
        auto expectAvailable = [&](bool available) {
            for (QPushButton* button : documentCommands)
                QTRY_COMPARE(button->isEnabled(), available);  // within a tick
            QVERIFY(Button("Button1")->isEnabled());
            QVERIFY(Button("Button8")->isEnabled());
        };
        // An empty document at start, so all six are disabled.
        expectAvailable(false);
        QTest::keyClicks(Doc(), QStringLiteral("a"));
        expectAvailable(true);
        QTest::keyClick(Doc(), Qt::Key_Backspace);
        expectAvailable(false);
        // Return enters a CR LF pair, and a document holding only a line break counts as not
        // empty.
        QTest::keyClick(Doc(), Qt::Key_Return);
        QCOMPARE(DocumentBytes(), QByteArray("\r\n"));
        expectAvailable(true);
        // Clearing the document disables the commands even though both small editors hold text.
        // Availability follows the document alone.
        Doc()->SelectAll();
        QTest::keyClick(Doc(), Qt::Key_Delete);
        QTest::keyClicks(Editor("RichEdit2"), QStringLiteral("source only"));
        QTest::keyClicks(Editor("RichEdit3"), QStringLiteral("new only"));
        expectAvailable(false);
    }

    void typedTextReadsAsNarrow()
    {
        // Text outside ASCII arrives as the input method or a paste gives it.
        Commit(Doc(), QStringLiteral("中a"));
        QTest::keyClick(Doc(), Qt::Key_Return);
        Commit(Doc(), QStringLiteral("€한"));
        // 中 became D6 D0, € became 80, and 한, which has no narrow form, became a question mark.
        // Return became CR LF.
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0"
                                             "a\r\n\x80?"));
        QTest::keyClick(Editor("RichEdit2"), Qt::Key_Return);  // Enter breaks the line in the small editors too
        // `ReadEditor` gives the small editor's text as narrow bytes, with its line break as CR
        // LF.
        QCOMPARE(Bytes(ReadEditor(Editor("RichEdit2"))), QByteArray("\r\n"));
    }

    void editorRoundTrip_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("text");
        // Each row is written and read back. The bytes must come back exactly, including each kind
        // of line break.
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("lone CR") << QByteArray("one\rtwo");
        QTest::newRow("lone LF") << QByteArray("one\ntwo\n");
        // LF, CR, CR LF and CR in a row must keep their kinds and order.
        QTest::newRow("mixed breaks") << QByteArray("\n\r\r\n\r");
        QTest::newRow("0xFF") << QByteArray("\xFF");
        // A lead byte with no trail byte at the end comes back as written, not dropped.
        QTest::newRow("lone lead byte at the end") << QByteArray("\xD6\xD0\xB0");
        // 0x81 followed by a blank is not a pair, yet it still comes back byte for byte.
        QTest::newRow("lead byte before a blank") << QByteArray("\x81 x");
        QTest::newRow("TAB") << QByteArray("a\tb");
        // Control bytes, DEL included, are kept, not filtered.
        QTest::newRow("control bytes") << QByteArray("\x01\x02\x1B\x1F\x7F");
        QTest::newRow("Chinese") << QByteArray("\xD6\xD0\xCE\xC4\x81\x41\x80");
        // clang-format on
    }

    void editorRoundTrip()
    {
        QFETCH(QByteArray, text);
        // Writes through `WriteEditor`, the same path the commands use, rather than through
        // typing.
        WriteEditor(Doc(), N(text.toStdString()));
        QCOMPARE(DocumentBytes(), text);
        // Written again, the same text is recognised and nothing is sent.
        int changes = 0;
        connect(Doc(), &DocumentEditor::textChanged, this, [&changes] { ++changes; });
        WriteEditor(Doc(), N(text.toStdString()));
        // Writing identical bytes emits no `textChanged`.
        QCOMPARE(changes, 0);
        WriteEditor(Doc(), N(text.toStdString() + "x"));
        // One added byte is a real change and emits exactly once.
        QCOMPARE(changes, 1);
    }

    void writingTheSameTextSendsNothing()
    {
        WriteEditor(Doc(), N("hello world"));
        // Anchor at 2 and caret at 7 select "llo w". The write below must leave this selection
        // alone.
        Doc()->SetSelection(2, 7);
        int changes = 0;
        connect(Doc(), &DocumentEditor::textChanged, this, [&changes] { ++changes; });
        WriteEditor(Doc(), N("hello world"));
        QCOMPARE(changes, 0);
        // The selection survives an identical write: anchor 2, caret 7, as set above.
        QCOMPARE(Doc()->Anchor(), 2u);
        QCOMPARE(Doc()->Caret(), 7u);
        // Different text is written and emits once.
        WriteEditor(Doc(), N("other"));
        QCOMPARE(changes, 1);
    }

    void zeroByteTruncates()
    {
        // Five bytes with a zero at index 2. Everything from the zero on is dropped, leaving "ab".
        WriteEditor(Doc(), N(std::string_view("ab\0cd", 5)));
        QCOMPARE(DocumentBytes(), QByteArray("ab"));
    }

    void undoOfAnImportThatHeldAZeroByte_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("imported");
        // The import is cut at the zero, and undo must still return to the text that was there
        // before.
        QTest::newRow("empty document") << QByteArray() << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("one letter") << QByteArray() << QByteArray("a\0", 2) << QByteArray("a");
        QTest::newRow("over a text") << QByteArray("abc") << QByteArray("AB\0CD", 5) << QByteArray("AB");
        // With nothing before the zero, the import empties the document, and undo still brings
        // back "abc".
        QTest::newRow("nothing before the zero") << QByteArray("abc") << QByteArray("\0CD", 3) << QByteArray();
        // clang-format on
    }

    void undoOfAnImportThatHeldAZeroByte()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, imported);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zero.txt"));
        WriteFile(path, file);
        WriteEditor(Doc(), N(before.toStdString()));
        // `OpenFile` is the import without the dialog. The file's zero byte cuts what is imported.
        form->OpenFile(NativePath(path));
        QCOMPARE(DocumentBytes(), imported);
        // Ctrl+Z goes to the focused widget of the active window, so both are set first.
        QApplication::setActiveWindow(form.get());
        Doc()->setFocus();
        QTest::keyClick(Doc(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), before);
        // Ctrl+Y redoes the import as it was cut, not the whole file.
        QTest::keyClick(Doc(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), imported);
    }

    void undoWhereverTheFocusIs()
    {
        TypeDocument("abc");
        QApplication::setActiveWindow(form.get());
        // Right after a click on 转成大写 the focus is on its button.
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        QTRY_VERIFY(Button("Button2")->hasFocus());
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        // Ctrl+Z sent to the button still undoes the document's last command.
        QTest::keyClick(Button("Button2"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), QByteArray("abc"));
        QTest::keyClick(Button("Button2"), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        QTest::keyClick(Button("Button2"), Qt::Key_Z, Qt::ControlModifier);
        // After the undo, Ctrl+Shift+Z acts as redo and gives ABC again.
        QTest::keyClick(Button("Button2"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        // The small editors keep their own undo.
        QPlainTextEdit* source = Editor("RichEdit2");
        // Focus is moved into the source editor so its own shortcuts take the keys.
        source->setFocus();
        QTRY_VERIFY(source->hasFocus());
        QTest::keyClicks(source, QStringLiteral("xy"));
        QTest::keyClick(source, Qt::Key_Z, Qt::ControlModifier);
        // Undo there removes only the editor's typing. The document's ABC is untouched.
        QCOMPARE(source->toPlainText(), QString());
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        // Ctrl+Y in the source editor redoes in that editor, not in the document.
        QTest::keyClick(source, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }

    void failureText_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        // A full stop is added after a letter or digit, but not after `.`, `!`, `)` or a blank.
        QTest::newRow("letter") << QByteArray("Stream read error") << QByteArray("Stream read error.");
        QTest::newRow("full stop") << QByteArray("Done.") << QByteArray("Done.");
        QTest::newRow("exclamation") << QByteArray("Oops!") << QByteArray("Oops!");
        QTest::newRow("parenthesis") << QByteArray("(x)") << QByteArray("(x)");
        QTest::newRow("blank") << QByteArray("a ") << QByteArray("a ");
        QTest::newRow("digit") << QByteArray("code 5") << QByteArray("code 5.");
        // A slash still gets a full stop.
        QTest::newRow("slash") << QByteArray("a/") << QByteArray("a/.");
        // A Chinese full stop is not recognised as an ending, so a `.` is added after it.
        QTest::newRow("Chinese full stop") << QByteArray("完成。") << QByteArray("完成。.");
        // An empty message stays empty; no lone full stop is added.
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // clang-format on
    }

    void failureText()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        // `FailureText` works on bytes, so the rows are compared as bytes.
        QCOMPARE(QByteArray::fromStdString(FailureText(message.toStdString())), shown);
    }

    void failureDisplay()
    {
        // The document is filled first, to show that a failure leaves it unchanged.
        WriteEditor(Doc(), N("keep"));
        const SeenBox seen = RecordBox(
            [&] { RunGuarded(form.get(), form->windowTitle(), [] { throw FileError("Stream read error"); }); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.caption, QStringLiteral("Wexlor"));
        QCOMPARE(seen.text, QStringLiteral("Stream read error."));
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The failed action changed nothing.
        QCOMPARE(DocumentBytes(), QByteArray("keep"));
        const SeenBox memory =
            RecordBox([&] { RunGuarded(form.get(), form->windowTitle(), [] { throw std::bad_alloc(); }); });
        QCOMPARE(memory.text, QStringLiteral("Out of memory."));
    }

    void failuresEscapingEventsAreShownAndTheProgramGoesOn()
    {
        // What escapes an event's handler or a timer is shown as the window
        // shows failures; then the program takes input as before.
        struct Failing : QObject {
            // Throws out of its event handler on a `User` event; any other event is handled
            // normally.
            bool event(QEvent* event) override
            {
                if (event->type() == QEvent::User)
                    throw FileError("Broken on purpose");
                return QObject::event(event);
            }
        } failing;
        struct Case {
            const char* name;
            std::function<void()> fail;
            QString shown;
        };
        // One failure thrown from a posted event's handler and one thrown from a zero-delay timer,
        // each with the text its box should show.
        const Case cases[] = {
            {"an event's handler", [&] { QCoreApplication::postEvent(&failing, new QEvent(QEvent::User)); },
             QStringLiteral("Broken on purpose.")},
            {"a timer", [] { QTimer::singleShot(0, [] { throw std::bad_alloc(); }); },
             QStringLiteral("Out of memory.")},
        };
        // Each case starts from "ab". The last check shows the document took one more key after
        // the failure.
        for (const Case& c : cases) {
            TypeDocument("ab");
            const SeenBox seen = RecordBox([&] {
                // `processEvents` delivers the posted event or the zero-delay timer, so the throw
                // happens inside the action and its box is answered there.
                c.fail();
                QCoreApplication::processEvents();
            });
            // The case's name is printed if no box appeared.
            QVERIFY2(seen.shown, c.name);
            QCOMPARE(seen.icon, QMessageBox::Critical);
            QCOMPARE(seen.caption, QStringLiteral("Wexlor"));
            QCOMPARE(seen.text, c.shown);
            // Ctrl+End puts the caret after "ab", so the typed c lands at the end.
            QTest::keyClick(Doc(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(Doc(), QStringLiteral("c"));
            QCOMPARE(DocumentBytes(), QByteArray("abc"));
        }
    }

    void aBoxOpenedWhileQueuedInputIsDroppedTakesItsKeys()
    {
        // After a command, the clicks and keys that queued up meanwhile are
        // dropped; a box that opens then (a timer's failure) still takes
        // Enter. Were it dropped too, the box would wait for ever: after 50
        // tries it is closed here, and the test fails.
        TypeDocument("abc");
        // Counts the Return presses sent to open modal widgets.
        int presses = 0;
        QTimer press;
        press.setInterval(5);
        // Every 5 ms, presses Return on whatever modal is open.
        connect(&press, &QTimer::timeout, [&presses] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // After 50 presses with the box still open, it is closed so the test does not wait for
            // ever. `presses` is then over 1 and the check below fails.
            if (++presses > 50)
                return (void)modal->close();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        press.start();
        // Queued with no delay, so the failure box opens while the click's command runs.
        QTimer::singleShot(0, form.get(), [this] { ShowFailure(form.get(), form->windowTitle(), "A timer failed"); });
        Button("Button2")->click();  // 转成大写; the timer fires while its queued input is dropped
        press.stop();
        // Exactly one Return was needed: the box took the first key it was sent.
        QCOMPARE(presses, 1);
        // The command finished even though the box opened while it ran.
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }

    void guideLink()
    {
        openedUrls.clear();
        // A real click on the guide button. The URL goes to `OpenUrl`, not to a browser.
        QTest::mouseClick(Button("Button8"), Qt::LeftButton);
        QCOMPARE(openedUrls.size(), 1);
        // Host, path and query are checked separately. The host and tag come from the build's
        // definitions.
        QCOMPARE(openedUrls.first().host(), QStringLiteral(WEXLOR_GUIDE_HOST));
        QCOMPARE(openedUrls.first().path(), QStringLiteral("/"));
        QCOMPARE(openedUrls.first().query(), QStringLiteral("t=" WEXLOR_GUIDE_TAG));
    }

    void caseAndListingCommands_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("result");
        // Only ASCII letters change. The 66 after lead byte D5 is a trail byte and stays as it is.
        QTest::newRow("upper") << QByteArray("Ab\r\n\xD5\x66") << "Button2" << QByteArray("AB\r\n\xD5\x66");
        // In the same way, the 41 after lead byte 81 stays 41 under lower-casing.
        QTest::newRow("lower keeps 丄") << QByteArray("AB\x81\x41") << "Button6" << QByteArray("ab\x81\x41");
        // Each byte is written as an unsigned decimal and a blank: a, CR, LF, D6, D0 give 97 13 10
        // 214 208.
        QTest::newRow("listing") << QByteArray("a\r\n\xD6\xD0") << "Button4" << QByteArray("97 13 10 214 208 ");
        // clang-format on
    }

    void caseAndListingCommands()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, button);
        QFETCH(QByteArray, result);
        TypeDocument(document);
        // The button is found by the name in the row, so one test covers all three commands.
        QTest::mouseClick(form->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(DocumentBytes(), result);
    }

    void commandsOnAnEmptyDocumentDoNothing()
    {
        // The source string is empty too. No box may appear, not even the empty-source warning, so
        // the empty document is checked first.
        WriteEditor(Editor("RichEdit2"), N(""));
        for (const char* handler : {"ConvertToUpperCase", "SaveDocument", "ConvertToCodeListing", "ReplaceAll",
                                    "ConvertToLowerCase", "CountOccurrences"}) {
            // Handlers are called by slot name because their buttons are disabled on an empty
            // document.
            const SeenBox seen = RecordBox([&] { Invoke(handler); });
            QVERIFY(!seen.shown);
            QVERIFY(Doc()->IsEmpty());
        }
    }

    void emptySourceStringIsWarnedAbout()
    {
        TypeDocument("abc");
        // Replace (`Button5`) and count (`Button7`) share the same warning.
        for (const char* button : {"Button5", "Button7"}) {
            const SeenBox seen = RecordBox([&] { Button(button)->click(); });
            QVERIFY(seen.shown);
            QCOMPARE(seen.icon, QMessageBox::Warning);
            // The caption is the replace caption for both commands, even the count.
            QCOMPARE(seen.caption, QStringLiteral("字符替换"));
            QCOMPARE(seen.text, QStringLiteral("请输入源字符串！！！"));
            QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // Parented to the form rather than shown on its own.
            QCOMPARE(seen.parent, form.get());
            // The warning leaves the document as it was.
            QCOMPARE(DocumentBytes(), QByteArray("abc"));
        }
    }

    void replaceAndCount()
    {
        // The bytes 81 41 form a pair, followed by a stand-alone 41, a blank and "%d".
        TypeDocument("\x81\x41\x41 %d");
        WriteEditor(Editor("RichEdit2"), N("A"));
        WriteEditor(Editor("RichEdit3"), N("B"));
        const SeenBox count = RecordBox([&] { Button("Button7")->click(); });
        QCOMPARE(count.caption, QStringLiteral("字符统计"));
        // 1, not 2: the first 41 is the trail byte of the pair 81 41 and is not a match.
        QCOMPARE(count.text, QStringLiteral("共找到 1 个 \"A\""));
        // The count result is shown with a warning icon.
        QCOMPARE(count.icon, QMessageBox::Warning);
        const SeenBox replace = RecordBox([&] { Button("Button5")->click(); });
        // A successful replace opens no box.
        QVERIFY(!replace.shown);
        // Only the stand-alone A became B. The pair 81 41 is intact, and "%d" is left alone.
        QCOMPARE(DocumentBytes(), QByteArray("\x81\x41"
                                             "B %d"));

        // The source holds "%d", a CR LF and a quote. It is searched for and shown literally,
        // never used as a format string.
        WriteEditor(Editor("RichEdit2"), N("%d\r\n\"%s"));
        TypeDocument("x%d\r\n\"%sy");
        const SeenBox literal = RecordBox([&] { Button("Button7")->click(); });
        // The CR LF of the source appears as a single newline in the box text.
        QCOMPARE(literal.text, QStringLiteral("共找到 1 个 \"%d\n\"%s\""));
    }

    void commandResultsAreToldToScreenReaders()
    {
        // Events are heard where there is a screen-reader bridge (the desktop
        // tests, Windows); everything else is checked everywhere.
        const bool bridge = HasScreenReaderBridge();
        if (bridge)
            QVERIFY(WaitForScreenReaderBridge(form.get()));
        // What the bridge hears: each notification as it appears.
        static QStringList told;
        told.clear();
        // Records only `ObjectShow` events from objects with the `Notification` role, which is how
        // the result notice reaches a reader.
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            QAccessibleInterface* shown = event->accessibleInterface();
            if (event->type() == QAccessible::ObjectShow && shown && shown->role() == QAccessible::Notification)
                told << shown->text(QAccessible::Name);
        });
        // Restores the previous handler even if a check returns early. Later tests then keep the
        // usual accessibility updates.
        const auto restore = qScopeGuard([previous] { QAccessible::installUpdateHandler(previous); });
        QTemporaryDir dir;
        // A wide file name, so the import's result names it in Chinese.
        const QString in = dir.filePath(QStringLiteral("中文.txt"));
        WriteFile(in, "ab");
        TypeDocument("ab");
        WriteEditor(Editor("RichEdit2"), N("A"));
        WriteEditor(Editor("RichEdit3"), N("x"));
        auto* notice = form->findChild<QWidget*>(QStringLiteral("ResultNotice"));
        // The notice exists from the start but stays hidden until a command reports a result.
        QVERIFY(notice && !notice->isVisible());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(notice);
        // The `Notification` role is what the handler above filters on.
        QCOMPARE(accessible->role(), QAccessible::Notification);

        // Upper, lower, then upper gives "AB". Replacing A with x gives "xB", so the second
        // replace finds no A.
        const std::pair<std::function<void()>, QString> steps[] = {
            {[&] { Button("Button2")->click(); }, "已转成大写。"},
            {[&] { Button("Button6")->click(); }, "已转成小写。"},
            {[&] { Button("Button2")->click(); }, "已转成大写。"},  // the same again is told again
            {[&] { Button("Button5")->click(); }, "已替换 1 处。"},
            {[&] { Button("Button5")->click(); }, "没有找到源字符串，未替换。"},
            {[&] { Button("Button4")->click(); }, "已转成ASCII码。"},
            {[&] { form->OpenFile(NativePath(in)); }, "已导入 中文.txt。"},
            {[&] { AnswerFileDialog([&] { Button("Button3")->click(); }, dir.filePath(QStringLiteral("out"))); },
             "已保存 out.txt。"},
        };
        QStringList expected;
        // After each step the notice is visible and its accessible name is the newest result.
        for (const auto& [step, result] : steps) {
            step();
            QVERIFY(notice->isVisible());
            QCOMPARE(accessible->text(QAccessible::Name), result);
            expected << result;
        }
        // Seen over the document's lower corner, out of the way of clicks
        // and the focus, and gone after a while.
        QVERIFY(QRect(Doc()->viewport()->mapTo(form.get(), QPoint(0, 0)), Doc()->viewport()->size())
                    .contains(notice->geometry()));
        QCOMPARE(notice->focusPolicy(), Qt::NoFocus);
        // Neither focus nor mouse clicks are taken by the notice, so it does not get in the user's
        // way.
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Allows up to 20 s for the notice to hide itself.
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 20000);
        if (!bridge)
            QSKIP("the offscreen platform has no screen-reader bridge: the events are heard in the desktop tests");
        // Every result was heard once and in order, including the repeat.
        QCOMPARE(told, expected);
    }

    void windowsReadersAreAnnouncedAnElementOfTheirOwn()
    {
#ifdef _WIN32
        // A native window handle is needed, so this runs only on the windows platform.
        if (QGuiApplication::platformName() != QLatin1String("windows"))
            QSKIP("a native window is needed: runs on Qt's windows platform");
        // UI Automation asks the element a result is raised from for its
        // name (the message), kind and host (the window), from any thread.
        const QString message = QStringLiteral("已替换 3 处。");
        // `winId` makes the window native if it is not already. The element is hosted by that
        // window.
        IRawElementProviderSimple* element = AnnouncementElement(reinterpret_cast<void*>(form->winId()), message);
        QVERIFY(element);
        // Released at the end of the test. A count of 0 shows the test held the only reference.
        const auto release = qScopeGuard([element] { QCOMPARE(element->Release(), ULONG(0)); });
        IUnknown* unknown = nullptr;
        QCOMPARE(element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        // `QueryInterface` added one reference. Releasing it leaves the one the test holds, hence
        // 1.
        QCOMPARE(unknown->Release(), ULONG(1));
        // IDispatch is refused, so `unknown` is not released a second time.
        QCOMPARE(element->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
        ProviderOptions options{};
        QCOMPARE(element->get_ProviderOptions(&options), S_OK);
        // A server-side provider, which lets UI Automation call it from any thread.
        QCOMPARE(options, ProviderOptions_ServerSideProvider);
        VARIANT value;
        QCOMPARE(element->GetPropertyValue(30005, &value), S_OK);  // the name
        QCOMPARE(value.vt, VARTYPE(VT_BSTR));
        QCOMPARE(QString::fromWCharArray(value.bstrVal, int(SysStringLen(value.bstrVal))), message);
        // Frees the BSTR before `value` is reused.
        VariantClear(&value);
        QCOMPARE(element->GetPropertyValue(30135, &value), S_OK);  // a polite live region
        QCOMPARE(value.vt, VARTYPE(VT_I4));
        QCOMPARE(value.lVal, 1L);
        QCOMPARE(element->GetPropertyValue(30000, &value), S_OK);  // what it leaves to UI Automation
        // An empty value leaves that property to UI Automation's default.
        QCOMPARE(value.vt, VARTYPE(VT_EMPTY));
        IRawElementProviderSimple* host = nullptr;
        QCOMPARE(element->get_HostRawElementProvider(&host), S_OK);
        QVERIFY(host);
        // The host element is the caller's to release.
        host->Release();
        // Raised or not (a system without the event, nobody listening), a
        // result never fails the command.
        AnnounceToWindowsReaders(form.get(), message);
#else
        QSKIP("Windows only: elsewhere readers hear the notice appear");
#endif
    }

    void importAndSave()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("中文.txt"));
        // Mixes CR LF, a lone LF, a lone CR and 0xFF. The import must keep every byte.
        const QByteArray original("\xD6\xD0\xCE\xC4\r\nline\nlone CR\r\xFF end");
        WriteFile(in, original);

        AnswerFileDialog([&] { Button("Button1")->click(); }, in,
                         [](QFileDialog* dialog) {
                             // The import dialog is named `OpenDialog1`; the shortcuts test
                             // identifies it by that name.
                             QCOMPARE(dialog->objectName(), QStringLiteral("OpenDialog1"));
                             QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
                             auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                             QVERIFY(types);
                             QStringList labels;
                             for (int i = 0; i < types->count(); ++i)
                                 labels << types->itemText(i);
                             // Four filters in this order, the last matching everything.
                             QCOMPARE(labels, QStringList({"Text (*.txt)", "JS/CSS (*.js;*.css)",
                                                           "HTML (*.html;*.htm;*.shtml;*.xml;)", "All Files(*.*)"}));
                             // Picks "All Files" (index 3), so the next import can be checked to
                             // offer it again.
                             dialog->selectNameFilter(dialog->nameFilters().value(3));
                         });
        QCOMPARE(DocumentBytes(), original);

        // No extension is given. The default suffix adds .txt, which the read below relies on.
        const QString out = dir.filePath(QStringLiteral("saved"));
        AnswerFileDialog([&] { Button("Button3")->click(); }, out,
                         [](QFileDialog* dialog) {
                             QCOMPARE(dialog->windowTitle(), QStringLiteral("已经完成合并。。保存起来吧！！！"));
                             QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
                             QCOMPARE(dialog->defaultSuffix(), QStringLiteral("txt"));
                             auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                             QVERIFY(types);
                             QCOMPARE(types->count(), 2);
                             QCOMPARE(types->itemText(0), QStringLiteral("Text (*.txt)"));
                             QCOMPARE(types->itemText(1), QStringLiteral("All Files(*.*)"));
                             // Overwriting an existing file asks first.
                             QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
                             QVERIFY(dialog->selectedFiles().value(0).isEmpty() ||
                                     !dialog->selectedFiles().value(0).endsWith(
                                         QStringLiteral("中文.txt")));  // an import does not fill it
                         });
        // The save wrote exactly the imported bytes, under the name with .txt added.
        QCOMPARE(ReadFile(out + QStringLiteral(".txt")), original);

        // Both dialogs offer the last name and file type again.
        AnswerFileDialog([&] { Button("Button1")->click(); }, QString(),
                         [&](QFileDialog* dialog) {
                             // The next import offers the full path of the last imported file.
                             QCOMPARE(dialog->selectedFiles().value(0), in);
                             // It also offers the file type chosen last time.
                             QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("All Files(*.*)"));
                         });
        AnswerFileDialog(
            [&] { Button("Button3")->click(); }, QString(),
            [&](QFileDialog* dialog) { QCOMPARE(dialog->selectedFiles().value(0), out + QStringLiteral(".txt")); });
    }

    void wideFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Chinese") << QStringLiteral("中文名.txt");
        QTest::newRow("Korean") << QStringLiteral("한국어.txt");
        QTest::newRow("emoji") << QStringLiteral("表情😀.txt");
    }

    // Through both dialogs and the system's own file calls (wide ones on Windows).
    void wideFileNames()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // `left(2)` takes two characters of the name, so the folder name is wide as well.
        const QString folder = dir.filePath(QStringLiteral("文件夹 %1").arg(name.left(2)));
        QVERIFY(QDir().mkpath(folder));
        const QString in = folder + u'/' + name;
        WriteFile(in, "\xD6\xD0\xCE\xC4 text");
        AnswerFileDialog([&] { Button("Button1")->click(); }, in);
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0\xCE\xC4 text"));
        // The dialog import leaves availability to the timer. Calling the slot enables saving at
        // once.
        Invoke("UpdateAvailability");
        const QString out = folder + QStringLiteral("/saved ") + name;
        AnswerFileDialog([&] { Button("Button3")->click(); }, out);
        // The saved name keeps its extension, so no suffix is added.
        QCOMPARE(ReadFile(out), QByteArray("\xD6\xD0\xCE\xC4 text"));
        // A failure names the file as it is called.
        const SeenBox seen =
            RecordBox([&] { form->OpenFile(NativePath(folder + QStringLiteral("/missing ") + name)); });
        // The failure text names the file with its wide characters intact.
        QVERIFY2(seen.text.contains(QStringLiteral("missing ") + name), qPrintable(seen.text));
    }

#ifdef Q_OS_WIN
    // The program's icon and version record, read back with the system's calls.
    void iconAndVersionRecord()
    {
        const std::wstring program = QDir::toNativeSeparators(QStringLiteral(WEXLOR_BINARY)).toStdWString();
        // An index of -1 asks for the number of icons: exactly one.
        QCOMPARE(ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0), 1u);
        DWORD ignored = 0;
        // Zero would mean the program has no version record.
        const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
        QVERIFY(size > 0);
        std::vector<char> record(size);
        QVERIFY(GetFileVersionInfoW(program.c_str(), 0, size, record.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root path gives the fixed block of the version record.
        QVERIFY(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // The record marks the file as an application.
        QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));
        wchar_t* version = nullptr;
        // Read from the 080403A8 string table. A record without that table fails here.
        QVERIFY(VerQueryValueW(record.data(), L"\\StringFileInfo\\080403A8\\FileVersion",
                               reinterpret_cast<void**>(&version), &length));
        // The file version string starts with "1.".
        QVERIFY(QString::fromWCharArray(version).startsWith(QStringLiteral("1.")));
        wchar_t* description = nullptr;
        QVERIFY(VerQueryValueW(record.data(), L"\\StringFileInfo\\080403A8\\FileDescription",
                               reinterpret_cast<void**>(&description), &length));
        QCOMPARE(QString::fromWCharArray(description), QStringLiteral("字符串替换、大小写转换"));
    }
#endif

    void importFailureKeepsTheDocument()
    {
        TypeDocument("keep me");
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.txt"));
        SeenBox seen;
        // Two watchers are nested. The file dialog's answer arms a second watcher before
        // accepting, because the failure box opens in the same command after the dialog closes.
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // Limited to `QMessageBox`, so the still-open file dialog, which is modal too, is not
            // taken for the box.
            WhenModalOpens<QMessageBox>([&](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                QVERIFY(message);
                seen = {true,
                        message->icon(),
                        message->windowTitle(),
                        message->text(),
                        message->standardButtons(),
                        message->parentWidget()};
                message->button(QMessageBox::Ok)->click();
            });
            // Accepts the name of a file that does not exist; the import then fails.
            TypeNameAndAccept(dialog, missing);
        });
        Button("Button1")->click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        // The full path of the missing file, then the system's reason with a full stop.
        QCOMPARE(seen.text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
        // The failed import left the document as it was.
        QCOMPARE(DocumentBytes(), QByteArray("keep me"));
    }

    void zeroCharacterNeverEntersAnEditor_data()
    {
        // clang-format off
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("way");
        // Every editor is tried with every way text can arrive.
        for (const char* editor : {"RichEdit1", "RichEdit2", "RichEdit3"})
            for (const char* way : {"paste", "drop", "input method"})
                QTest::addRow("%s %s", editor, way) << editor << way;
        // clang-format on
    }

    void zeroCharacterNeverEntersAnEditor()
    {
        QFETCH(QString, editor);
        QFETCH(QString, way);
        // `QAbstractScrollArea` covers both the document and the small editors.
        auto* target = form->findChild<QAbstractScrollArea*>(editor);
        QVERIFY(target);
        auto* plain = qobject_cast<QPlainTextEdit*>(target);
        // Reads through whichever path matches the editor's kind.
        auto read = [&] { return plain ? Bytes(ReadEditor(plain)) : DocumentBytes(); };
        if (plain) {
            WriteEditor(plain, N("ab"));
            // The caret goes to the end, so inserted text lands after "ab".
            plain->moveCursor(QTextCursor::End);
        } else {
            WriteEditor(Doc(), N("ab"));
            // An empty selection at 2 puts the caret after "ab".
            Doc()->SetSelection(2, 2);
        }
        target->setFocus();
        // The zero sits in the middle, so the part before it and the part after it can be told
        // apart.
        const QString text = QStringLiteral("xy") + QChar(u'\0') + QStringLiteral("z");
        if (way == "paste") {
            QGuiApplication::clipboard()->setText(text);
            // Ctrl+V pastes the clipboard into the focused editor.
            QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        } else if (way == "drop") {
            // Deleted only after both events have been sent and handled.
            auto* mime = new QMimeData;
            mime->setText(text);
            // For the document, a point near the viewport's top-right corner, past the end of the
            // short line "ab".
            const QPoint end = plain ? plain->cursorRect().center() : QPoint(target->viewport()->width() - 4, 4);
            QDragEnterEvent enter(end, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &enter);  // the drop goes where the drag entered
            QDropEvent drop(end, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &drop);
            delete mime;
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            // The zero arrives as committed text, with no key event.
            QApplication::sendEvent(target, &commit);
        }
        // Everything from the zero on is dropped: "ab" and "xy", never "z".
        QCOMPARE(read(), QByteArray("abxy"));
        if (plain)
            QVERIFY(!plain->toPlainText().contains(QChar(u'\0')));
    }

    void zeroCharacterPasteThenCommandKeepsTheDocument()
    {
        // The fault this guards against: a pasted zero silently cut the next command's result.
        WriteEditor(Doc(), N("ab"));
        // The caret goes to the end of "ab", so the paste is added after it.
        Doc()->SetSelection(2, 2);
        QGuiApplication::clipboard()->setText(QStringLiteral("cd") + QChar(u'\0') + QStringLiteral("ef"));
        // Only "cd" enters, the part before the zero.
        QTest::keyClick(Doc(), Qt::Key_V, Qt::ControlModifier);
        // The buttons are enabled at once, without waiting for the timer.
        Invoke("UpdateAvailability");
        Button("Button2")->click();
        // Upper-casing gives ABCD: the command works on the text as it was pasted.
        QCOMPARE(DocumentBytes(), QByteArray("ABCD"));
    }

    void keysOnAFocusedButton_data()
    {
        // clang-format off
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        // Enter, Return and Space each press the focused button once; Escape does not.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
        // clang-format on
    }

    void keysOnAFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QApplication::setActiveWindow(form.get());
        Button("Button8")->setFocus();
        // `QTRY` waits until the window has actually given the button focus.
        QTRY_VERIFY(Button("Button8")->hasFocus());
        openedUrls.clear();
        QTest::keyClick(Button("Button8"), Qt::Key(key));
        // The press count equals the number of links opened.
        QCOMPARE(openedUrls.size(), presses);
        // Enter is no default button's: in an editor it still breaks the line.
        QTest::keyClick(Editor("RichEdit3"), Qt::Key(key));
        // No link opens when the same key goes to RichEdit3.
        QCOMPARE(openedUrls.size(), presses);
    }

    void firstClickAfterTypingAPathInTheImportDialog()
    {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("abc.txt")), "abc");
        WriteFile(dir.filePath(QStringLiteral("abd.txt")), "abd");
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // Goes to the folder with the two files, as a user would.
            dialog->setDirectory(dir.path());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setFocus();
            // Typed as a user types it: once the folder is read, the completer
            // offers both names in its list, which takes the keys from then on.
            auto* folder = dialog->findChild<QFileSystemModel*>();
            QVERIFY(folder);
            // Waits until both files are listed, so the completer can offer them.
            QTRY_COMPARE(folder->rowCount(folder->index(dir.path())), 2);
            // "ab" matches both names, so the completer's popup opens.
            QTest::keyClicks(name, QStringLiteral("ab"));
            QTRY_VERIFY(QApplication::activePopupWidget());
            // The popup now takes the keys; "c.txt" completes the name "abc.txt".
            QTest::keyClicks(QApplication::activePopupWidget(), QStringLiteral("c.txt"));
            // Return goes to the popup while it is up, otherwise to the name field.
            QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : name,
                            Qt::Key_Return);
            // If that Return only picked the entry, a second Return accepts the dialog.
            if (dialog->isVisible())
                QTest::keyClick(name, Qt::Key_Return);
        });
        Button("Button1")->click();
        // "abc.txt" was imported, not "abd.txt".
        QCOMPARE(DocumentBytes(), QByteArray("abc"));
        // No popup or mouse grab is left behind, so the next click reaches the window.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        Invoke("UpdateAvailability");
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        // The first click after the dialog ran 转成大写.
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }

    // The journal follows the work: none while nothing is unsaved, one from
    // the first key typed (a command in it as the command, never its
    // result), none once the work is saved.
    void unsavedWorkIsJournaledUntilSaved()
    {
        // No journal exists before anything is typed.
        QVERIFY(JournalFiles().isEmpty());
        Doc()->setFocus();
        QTest::keyClicks(Doc(), QStringLiteral("ab"));
        // One journal from the first keys on.
        QCOMPARE(JournalFiles().size(), 1);
        const QString journal = JournalFiles().first();
        // This window holds the journal open as its own.
        QVERIFY(JournalInUse(NativePath(journal)));
        Invoke("UpdateAvailability");
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        QCOMPARE(DocumentBytes(), QByteArray("AB"));
        const JournalContent content = DecodeJournal(ReadJournalBytes(NativePath(journal)));
        QVERIFY(!content.steps.empty());
        // The last step is the command itself, not the bytes it produced.
        QCOMPARE(int(content.steps.back().kind), int(JournalStep::Kind::Command));
        // The recorded command is upper-casing, the one just clicked.
        QCOMPARE(int(content.steps.back().command), int(TextCommand::UpperCase));

        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("saved.txt"));
        AnswerFileDialog([this] { QTest::mouseClick(Button("Button3"), Qt::LeftButton); }, file);
        QCOMPARE(ReadFile(file), QByteArray("AB"));
        // Saving removed the journal.
        QVERIFY(!QFile::exists(journal));
        QVERIFY(JournalFiles().isEmpty());
        // One key after the save makes the work unsaved again.
        QTest::keyClick(Doc(), Qt::Key_C);  // unsaved again: a journal over the saved file
        QCOMPARE(JournalFiles().size(), 1);
        // The new journal's base names the saved file by its absolute path in UTF-8, so the work
        // can be rebuilt on top of it.
        QCOMPARE(
            DecodeJournal(ReadJournalBytes(NativePath(JournalFiles().first()))).base.file,
            std::string(reinterpret_cast<const char*>(std::filesystem::absolute(NativePath(file)).u8string().c_str())));
    }

    // A journal that cannot be written is told of once, by the second's
    // tick, in a box; the typing stands.
    void aJournalThatCannotBeWrittenIsTold()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("file"));
        WriteFile(file, "x");
        // The state variables point at a plain file, so no folder can be made under it.
        qputenv("XDG_STATE_HOME", file.toLocal8Bit());
        qputenv("LOCALAPPDATA", file.toLocal8Bit());
        // This replaces the window made by `init`. It still opens and takes typing.
        form = std::make_unique<MainWindow>();  // its state folder cannot be made
        QTest::keyClicks(Doc(), QStringLiteral("ab"));
        // The typing stands, even though nothing can be journaled.
        QCOMPARE(DocumentBytes(), QByteArray("ab"));
        const SeenBox seen =
            RecordBox([this] { QVERIFY(QMetaObject::invokeMethod(form->findChild<JournalKeeper*>(), "Tick")); });
        QVERIFY(seen.shown);
        QVERIFY2(seen.text.startsWith(QStringLiteral("无法写入恢复文件")), qPrintable(seen.text));
        // A second tick shows nothing: the failure is told only once.
        QVERIFY(!RecordBox([this] {
                     QVERIFY(QMetaObject::invokeMethod(form->findChild<JournalKeeper*>(), "Tick"));
                 }).shown);
    }

    // At start the work a program that died left is offered first, then a
    // file named on the command line is imported (not over restored work).
    void leftWorkIsOfferedAtStart_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QByteArray>("document");
        // Whether the left journal still exists afterwards.
        QTest::addColumn<bool>("journalStays");
        // The number of boxes expected, not counting the unreadable journal's box.
        QTest::addColumn<int>("boxes");
        // Restoring upper-cases the replayed typing: "work" becomes "WORK".
        QTest::newRow("restore") << QStringLiteral("恢复") << QByteArray("\xd6\xd0\xce\xc4 WORK") << true << 2;
        QTest::newRow("discard") << QStringLiteral("放弃") << QByteArray("named") << false << 1;
        QTest::newRow("later") << QStringLiteral("以后再说") << QByteArray("named") << true << 1;
    }
    void leftWorkIsOfferedAtStart()
    {
        QFETCH(QString, choice);
        QFETCH(QByteArray, document);
        QFETCH(bool, journalStays);
        QFETCH(int, boxes);
        std::filesystem::path left;
        {
            Document work;
            // Written into this test's state folder, as a running program would write it.
            RecoveryJournal journal(work, StateFolder());
            work.Replace(0, 0, "\xd6\xd0\xce\xc4 work", true);
            // `ExpectCommand` before the change and `ExpectNothing` after it record the change as
            // one upper-casing step.
            journal.ExpectCommand(TextCommand::UpperCase, {}, {});
            work.SetText(ToUpperCase(work.View()).TakeBytes());
            journal.ExpectNothing();
            // The path is kept for after the objects are gone.
            left = journal.Path();
        }  // its program died
        QTemporaryDir folder;
        const QString named = folder.filePath(QStringLiteral("named.txt"));
        WriteFile(named, "named");
        // And one with nothing whole in it (not a journal): said, and removed.
        const QString garbage = QDir(QtFileName(StateFolder())).filePath(QStringLiteral("garbage.wxjournal"));
        WriteFile(garbage, "WEXLORJ9 not a journal");
        {
            QFile file(garbage);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Dated a day back, older than the real journal, which decides the order of the boxes.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        }

        QStringList texts;
        QTimer answer;
        answer.setInterval(5);
        // Answers any visible message box every 5 ms and records its text.
        connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            for (QAbstractButton* button : box->buttons()) {
                // Only the first box, the offer, is answered with the row's choice. Each later box
                // gets its first button.
                if (texts.size() == 1 ? button->text() == choice : true) {
                    button->click();
                    return;
                }
            }
        });
        answer.start();
        // `Start` offers the left work first, then imports the named file.
        form->Start(NativePath(named));
        answer.stop();
        // After a restore, the unreadable journal's box does not appear. Otherwise it adds one
        // box.
        QCOMPARE(texts.size(), boxes + (choice == QStringLiteral("恢复") ? 0 : 1));  // the older one comes after
        QVERIFY2(texts[0].contains(QStringLiteral("上次未保存的修改可以恢复")), qPrintable(texts[0]));
        QVERIFY(texts[0].contains(QStringLiteral("最后修改：")));
        // After a restore, the unreadable journal is neither told of nor removed. Otherwise it is
        // told of in the second box and removed.
        QCOMPARE(QFile::exists(garbage), choice == QStringLiteral("恢复"));
        if (choice != QStringLiteral("恢复"))
            QVERIFY(texts[1].contains(QStringLiteral("garbage.wxjournal")));
        QCOMPARE(DocumentBytes(), document);
        // Restoring and choosing later keep the left journal; discarding removes it.
        QCOMPARE(QFile::exists(QtFileName(left)), journalStays);
        if (choice == QStringLiteral("恢复")) {
            // After a restore, the second box names the file from the command line, which was not
            // imported over the restored work.
            QVERIFY(texts[1].contains(QStringLiteral("named.txt")));
            QVERIFY(JournalInUse(left));  // taken over: the restored work goes on in it
            QTest::keyClick(Doc(), Qt::Key_End);
            QTest::keyClick(Doc(), Qt::Key_X);
            Document rebuilt;
            // Rebuilds the work from the journal alone: its base text, then its steps.
            const JournalContent content = DecodeJournal(ReadJournalBytes(left));
            rebuilt.SetText(content.base.text);
            ReplayJournal(content.steps, rebuilt);
            // The rebuild gives the restored work plus the x typed after taking over.
            QCOMPARE(QByteArray(rebuilt.View().data(), qsizetype(rebuilt.View().size())), document + "x");
            // Closed without saving after the question: the journal goes.
            WhenModalOpens<QMessageBox>([](QWidget* modal) {
                for (QAbstractButton* button : qobject_cast<QMessageBox*>(modal)->buttons())
                    if (button->text() == QStringLiteral("不保存"))
                        button->click();
            });
            QVERIFY(form->close());
            // Closing without saving removes the journal.
            QVERIFY(!QFile::exists(QtFileName(left)));
        }
    }

    void startupWarningsArePrintedOnceTheWindowRuns()
    {
        // Qt warns about an unknown style while the application object starts;
        // held back then, the warning is printed once the start succeeded.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The window runs on the offscreen platform, so no display is needed.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef Q_OS_WIN
        // A Windows program without a console sends Qt's messages to the
        // debugger; a developer asks for them on stderr, as here.
        environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
#endif
        process.setProcessEnvironment(environment);
        // An unknown style, so Qt warns while the application object starts.
        process.start(QStringLiteral(WEXLOR_BINARY), {QStringLiteral("-style"), QStringLiteral("nosuchstyle")});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        // Collects stderr until the warning appears, for up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("nosuchstyle"), 20000);
        // The start itself succeeded.
        QVERIFY(!err.contains("cannot create the window"));
        // The window would run for ever, so the process is killed.
        process.kill();
        process.waitForFinished();
    }

    void dropOfFiles_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("failure");
        // clang-format off
        QTest::newRow("a file") << "file" << "RichEdit1" << QByteArray("\xD6\xD0 dropped") << QString();
        // Only the first of two dropped files is imported.
        QTest::newRow("two files: the first") << "two files" << "RichEdit1" << QByteArray("\xD6\xD0 dropped") << QString();
        // A folder is refused with the system's reason.
        QTest::newRow("a folder") << "folder" << "RichEdit1" << QByteArray("keep") << "Is a directory.";
        // A web address is refused without being fetched.
        QTest::newRow("not a local file") << "web" << "RichEdit1" << QByteArray("keep") << "Not a local file.";
        // A file dropped on a small editor still goes to the document.
        QTest::newRow("a file on the source string") << "file" << "RichEdit2" << QByteArray("\xD6\xD0 dropped") << QString();
        QTest::newRow("a file on the new string") << "file" << "RichEdit3" << QByteArray("\xD6\xD0 dropped") << QString();
        // clang-format on
    }

    void dropOfFiles()
    {
        QFETCH(QString, what);
        QFETCH(QString, target);
        QFETCH(QByteArray, document);
        QFETCH(QString, failure);
        // Drops are delivered to the viewport, as the system delivers them.
        auto* landing = form->findChild<QAbstractScrollArea*>(target)->viewport();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("dropped.txt"));
        WriteFile(file, "\xEF\xBB\xBF\xE4\xB8\xAD dropped");  // UTF-8 with its mark, decoded as an import does
        WriteFile(dir.filePath(QStringLiteral("second.txt")), "second");
        // The document starts as "keep", so a refused drop can be seen to leave it.
        WriteEditor(Doc(), N("keep"));
        QList<QUrl> urls;
        if (what == "file" || what == "two files")
            urls << QUrl::fromLocalFile(file);
        if (what == "two files")
            urls << QUrl::fromLocalFile(dir.filePath(QStringLiteral("second.txt")));
        if (what == "folder")
            urls << QUrl::fromLocalFile(dir.path());
        if (what == "web")
            urls << QUrl(QStringLiteral("https://example.org/a.txt"));
        QMimeData mime;
        mime.setUrls(urls);  // file managers offer the names as text too
        // The first URL as text too. A small editor that took the text instead of the file would
        // show it in the check below.
        mime.setText(urls.first().toString());
        const SeenBox seen = RecordBox([&] {
            const QPoint middle = landing->rect().center();
            QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(landing, &enter);
            QDropEvent drop(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(landing, &drop);
        });
        // The document holds the import, or "keep" when the drop was refused.
        QCOMPARE(DocumentBytes(), document);
        if (target != QLatin1String("RichEdit1"))  // the small editor took no text
            QCOMPARE(Editor(target.toLatin1().constData())->toPlainText(), QString());
        // A box appears exactly when a failure is expected.
        QCOMPARE(seen.shown, !failure.isEmpty());
        if (seen.shown) {
            QCOMPARE(seen.icon, QMessageBox::Critical);
            // Only the end, the reason, is compared; the rest of the text is not checked.
            QVERIFY2(seen.text.endsWith(failure), qPrintable(seen.text));
        } else {
            // The import dialog offers the dropped file next time.
            AnswerFileDialog([&] { Button("Button1")->click(); }, QString(),
                             [&](QFileDialog* dialog) { QCOMPARE(dialog->selectedFiles().value(0), file); });
        }
    }

    void closingAsks_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("written");
        // clang-format off
        QTest::newRow("unchanged: closes at once") << false << QString() << true << false;
        // Closes without writing anything.
        QTest::newRow("changed: 不保存") << true << "不保存" << true << false;
        // Cancel keeps the window and the work.
        QTest::newRow("changed: 取消") << true << "取消" << false << false;
        QTest::newRow("changed: 保存") << true << "保存" << true << true;
        // "保存 cancel": 保存 is pressed but the save dialog is cancelled, so the window stays.
        QTest::newRow("changed: 保存, save dialog cancelled") << true << "保存 cancel" << false << false;
        // clang-format on
    }

    void closingAsks()
    {
        QFETCH(bool, modified);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("kept.txt"));
        // Typed and typed back counts as unchanged.
        QTest::keyClicks(Doc(), QStringLiteral("x"));
        QTest::keyClick(Doc(), Qt::Key_Backspace);
        if (modified)
            QTest::keyClicks(Doc(), QStringLiteral("work"));
        QString question;
        // Limited to `QMessageBox`, so the save dialog opened from inside this answer is not taken
        // for the question.
        QPointer<QTimer> watcher = WhenModalOpens<QMessageBox>([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Title and text joined by a bar, checked below as one string.
            question = box->windowTitle() + u'|' + box->text();
            QStringList names;
            for (QAbstractButton* button : box->buttons())
                names << button->text();
            QCOMPARE(names.size(), 3);
            QVERIFY(names.contains(QStringLiteral("保存")) && names.contains(QStringLiteral("不保存")) &&
                    names.contains(QStringLiteral("取消")));
            QCOMPARE(box->parentWidget(), form.get());
            // The save dialog's answer is armed before 保存 is clicked. An empty name cancels the
            // dialog.
            if (answer.startsWith(QStringLiteral("保存")))
                AnswerFileDialog([] {}, answer == QStringLiteral("保存") ? out : QString());
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer.section(u' ', 0, 0))
                    button->click();
        });
        // `close()` returns whether the window really closed.
        const bool result = form->close();
        // Removes a watcher that never fired, when no question was asked.
        delete watcher.data();
        QCOMPARE(result, closed);
        // A question is asked exactly when the work was changed.
        QCOMPARE(question.isEmpty(), !modified);
        if (modified)
            QVERIFY(question.startsWith(QStringLiteral("Wexlor|")));
        // A file exists only after a completed save.
        QCOMPARE(QFile::exists(out), written);
        if (written)
            QCOMPARE(ReadFile(out), QByteArray("work"));
        if (!closed)
            QCOMPARE(DocumentBytes(), QByteArray("work"));
    }

    void questionMarksAfterAnImportAreCounted()
    {
        QTemporaryDir dir;
        const QString lossy = dir.filePath(QStringLiteral("lossy.txt"));
        WriteFile(lossy, "\xEF\xBB\xBF\xED\x95\x9C\xEA\xB5\xAD \xE4\xB8\xAD?");  // 한국 中?
        const QString exact = dir.filePath(QStringLiteral("exact.txt"));
        WriteFile(exact, "\xE4\xB8\xAD?");
        // Two characters without a narrow form became question marks, and the box reports 2.
        const SeenBox seen = RecordBox([&] { form->OpenFile(NativePath(lossy)); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Wexlor"));
        // Looks for the count as a word, with a blank on each side.
        QVERIFY2(seen.text.contains(QStringLiteral(" 2 ")), qPrintable(seen.text));
        // The question mark from the file is kept but not counted.
        QCOMPARE(DocumentBytes(), QByteArray("?? \xD6\xD0?"));
        const SeenBox none = RecordBox([&] { form->OpenFile(NativePath(exact)); });
        // A file with a question mark of its own, and no character lost, shows no box.
        QVERIFY(!none.shown);
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0?"));
    }

#ifndef Q_OS_WIN  // the save on Windows never writes in place, so it leaves no copy
    void aCopyLeftByAnInterruptedSaveIsShownAtTheImport()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("文档.txt"));
        WriteFile(file, "torn");
        // A hidden copy named after the file, in the same folder.
        WriteFile(dir.filePath(QStringLiteral(".文档.txt.wexlor-copy")), "the whole old text");
        const SeenBox seen = RecordBox([&] { form->OpenFile(NativePath(file)); });
        QVERIFY(seen.shown);
        // The import names the copy, so the user can find the old text.
        QVERIFY2(seen.text.contains(QStringLiteral(".文档.txt.wexlor-copy")), qPrintable(seen.text));
        // The document is the torn file as it is, not the copy.
        QCOMPARE(DocumentBytes(), QByteArray("torn"));
    }
#endif

    void shortcuts()
    {
        QApplication::setActiveWindow(form.get());
        Doc()->setFocus();
        // The tooltips show the import and save shortcuts.
        QVERIFY(Button("Button1")->toolTip().contains(QStringLiteral("Ctrl+O")));
        QVERIFY(Button("Button3")->toolTip().contains(QStringLiteral("Ctrl+S")));
        QString opened;
        auto record = [&](QFileDialog* dialog) { opened = dialog->objectName(); };
        auto press = [&](Qt::Key key) {
            // The active window is set again before each key, since a closed dialog leaves no
            // active window here.
            QApplication::setActiveWindow(form.get());  // as the window manager does once a dialog closes
            QTest::keyClick(Doc(), key, Qt::ControlModifier);
        };
        AnswerFileDialog([&] { press(Qt::Key_O); }, QString(), record);
        // Ctrl+O opened the import dialog.
        QCOMPARE(opened, QStringLiteral("OpenDialog1"));
        opened.clear();
        // Ctrl+S on an empty document opens nothing.
        press(Qt::Key_S);  // empty document: nothing
        QVERIFY(opened.isEmpty());
        QTest::keyClicks(Doc(), QStringLiteral("x"));
        QCOMPARE(DocumentBytes(), QByteArray("x"));
        AnswerFileDialog([&] { press(Qt::Key_S); }, QString(), record);
        // Ctrl+S on a changed document opens the save dialog.
        QCOMPARE(opened, QStringLiteral("SaveDialog1"));
        QTest::keyClick(Doc(), Qt::Key_Backspace);  // unchanged again: closing asks nothing
        // Ctrl+W closes the window. Nothing is unsaved, so no question is asked.
        press(Qt::Key_W);
        QTRY_VERIFY(!form->isVisible());
        // Shown again so that Ctrl+Q can be checked too.
        form->show();
        press(Qt::Key_Q);
        QTRY_VERIFY(!form->isVisible());
    }

    void clicksWhileBusyDoNotRunAgain()
    {
        WriteEditor(Doc(), N("abc"));
        Invoke("UpdateAvailability");
        // A click on 转成ASCII that queued up while 转成大写 worked.
        const QPoint centre = Button("Button4")->rect().center();
        // A press and release are posted but not yet delivered. They queue up as clicks made while
        // a command runs would.
        QCoreApplication::postEvent(Button("Button4"), new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                                       Button("Button4")->mapToGlobal(centre),
                                                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(Button("Button4"), new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                                       Button("Button4")->mapToGlobal(centre),
                                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        // The click on 转成大写 runs its command. The posted click on 转成ASCII is among the input
        // dropped after it.
        Button("Button2")->click();
        // Delivers whatever is still queued. A click that survived would run the listing.
        QCoreApplication::processEvents();
        // ABC, not a listing: the queued click never ran.
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }

    // Long work (a listing of 200 MB) runs beside the window: the window
    // paints and answers a screen reader meanwhile, a click on a command is
    // dropped, and 取消 (or Esc) stops it with the document, its undo and
    // its save point as they were.
    void longWorkRunsBesideTheWindowAndStops_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("取消") << false;
        QTest::newRow("Esc") << true;
    }

    void longWorkRunsBesideTheWindowAndStops()
    {
        QFETCH(bool, escape);
        const QByteArray line("\xB5\xDA\xD2\xBB\xD0\xD0\xD6\xD0\xCE\xC4 abc ABC\n");
        // Whole lines up to 200 MiB, (200 << 20) / `line.size()` of them.
        const QByteArray before = line.repeated((200 << 20) / line.size());
        TypeDocument(before);
        // Marked saved, so the stop can be shown to leave the save point as it was.
        Doc()->MarkSaved();
        Invoke("UpdateAvailability");
        auto* work = form->findChild<LongWork*>();
        QVERIFY(work);
        // No delay before the panel, so it shows as soon as the work starts.
        work->SetPanelDelay(0);

        bool shown = false, painted = false, answered = false;
        // Counts the viewport's paints while the work runs.
        EventCounter paints(Doc()->viewport(), QEvent::Paint);
        QTimer during;
        during.setInterval(5);
        connect(&during, &QTimer::timeout, this, [&] {
            // Nothing is done until the panel shows, which means the work has started beside the
            // window.
            if (!work->Panel()->isVisible())
                return;
            if (!shown) {  // the first tick with the panel: ask for a paint, a reader's question, a click
                shown = true;
                paints.count = 0;
                Doc()->viewport()->update();
                QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(Doc());
                // A reader's question about the document is answered from the text as it was.
                answered = reader->textInterface()->characterCount() > 0 &&
                           reader->textInterface()->text(0, 3) == QStringLiteral("第一行");
                // 转成大写 clicked meanwhile, as the system gives a click: dropped.
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  Button("Button2")->geometry().center());
                return;
            }
            // A paint arrived while the work ran, so the window was still painting.
            if (paints.count > 0 && !painted) {  // painted meanwhile: now stop it
                painted = true;
                auto* cancel = work->Panel()->findChild<QPushButton*>(QStringLiteral("LongWorkCancel"));
                QCOMPARE(cancel->text(), QStringLiteral("取消"));
                // The cancel button has the focus, so a reader lands on it.
                QCOMPARE(QApplication::focusWidget(), cancel);  // a reader is taken to it
                if (escape)
                    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
                else
                    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                      cancel->mapTo(form.get(), cancel->rect().center()));
            }
        });
        during.start();
        // Returns only once the work has ended, here by being stopped.
        Button("Button4")->click();  // 转成ASCII
        during.stop();
        QVERIFY(shown);
        QVERIFY(answered);
        QVERIFY(painted);
        QVERIFY(!work->Panel()->isVisible());
        // The document is byte for byte what it was before.
        QVERIFY(DocumentBytes() == before);
        // The save point is untouched.
        QVERIFY(!Doc()->Modified());
        QCOMPARE(QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(QStringLiteral("ResultNotice")))
                     ->text(QAccessible::Name),
                 QStringLiteral("已停止转成ASCII，什么也没有改变。"));
        Doc()->Undo();  // the step before it: the text typed, no step of the stopped command
        QVERIFY(Doc()->IsEmpty());
    }

    // A stopped import keeps the document that was there; a stopped save
    // leaves the old file as it was, nothing beside it, and the document
    // still unsaved.
    void stoppedImportAndSaveChangeNothing()
    {
        auto* work = form->findChild<LongWork*>();
        work->SetPanelDelay(0);
        // The same cancel button serves the import and the save.
        auto* cancel = work->Panel()->findChild<QPushButton*>(QStringLiteral("LongWorkCancel"));
        QTimer when_shown;
        when_shown.setInterval(5);
        // Clicks cancel whenever the panel is visible, so every long piece of work below is
        // stopped.
        connect(&when_shown, &QTimer::timeout, this, [&] {
            if (work->Panel()->isVisible())
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  cancel->mapTo(form.get(), cancel->rect().center()));
        });
        when_shown.start();

        QTemporaryDir dir;
        const QByteArray line("\xB5\xDA\xD2\xBB\xD0\xD0\xD6\xD0\xCE\xC4 abc\r\n");
        // A file big enough to run beside the window.
        const QByteArray big = line.repeated((200 << 20) / line.size());
        const QString file = dir.filePath(QStringLiteral("big.txt"));
        WriteFile(file, big);
        TypeDocument("what was there");
        form->OpenFile(NativePath(file));
        // The stopped import kept the document that was there.
        QCOMPARE(DocumentBytes(), QByteArray("what was there"));

        TypeDocument(big);
        const QString saved = dir.filePath(QStringLiteral("saved.txt"));
        WriteFile(saved, "the old text");
        AnswerFileDialog([&] { Button("Button3")->click(); }, saved,
                         [](QFileDialog* dialog) { dialog->setOption(QFileDialog::DontConfirmOverwrite); });
        // The old file is as it was.
        QCOMPARE(ReadFile(saved), QByteArray("the old text"));
        // Exactly two files, the hidden ones counted, so the stopped save left nothing beside the
        // old file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // big.txt, saved.txt
        // Still unsaved.
        QVERIFY(Doc()->Modified());
    }

    // A failure met beside the window is shown once the work has ended, as
    // any command's: the old file and the unsaved document stay.
    void failuresOfLongWorkAreShownOnceItEnds()
    {
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.txt"));
        WriteFile(saved, "the old text");
        TypeDocument(QByteArray(5 << 20, 'x'));  // more than runs at once
        // Only the write step fails, with ENOSPC; 0 means no failure for the other steps.
        save_seam::fail = [](save_seam::Step step) { return step == save_seam::Step::kWrite ? ENOSPC : 0; };
        // Resets the hook even if a check returns early, so later tests save normally.
        const auto no_failure = qScopeGuard([] { save_seam::fail = nullptr; });
        SeenBox seen;
        AnswerFileDialog(
            [&] {
                // Armed inside the action, after the file dialog's watcher, so the failure box
                // that opens once the work ends is answered.
                WhenModalOpens<QMessageBox>([&](QWidget* box) {
                    auto* message = static_cast<QMessageBox*>(box);
                    // Buttons and parent are not recorded here.
                    seen = {true, message->icon(), message->windowTitle(), message->text(), {}, nullptr};
                    message->button(QMessageBox::Ok)->click();
                });
                Button("Button3")->click();
            },
            saved, [](QFileDialog* dialog) { dialog->setOption(QFileDialog::DontConfirmOverwrite); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY2(seen.text.startsWith(QStringLiteral("Cannot write file")), qPrintable(seen.text));
        // The failed save left the old file as it was.
        QCOMPARE(ReadFile(saved), QByteArray("the old text"));
        QVERIFY(Doc()->Modified());
        // The work has ended.
        QVERIFY(!form->findChild<LongWork*>()->Running());
    }

    // Short work runs at once: no panel, no thread. Closing while long work
    // runs asks, stops it and then closes as always.
    void shortWorkShowsNoPanelAndClosingStopsLongWork()
    {
        auto* work = form->findChild<LongWork*>();
        work->SetPanelDelay(0);
        // Counts how often the panel is shown.
        EventCounter shows(work->Panel(), QEvent::Show);
        TypeDocument(QByteArray(1 << 20, 'a'));
        Button("Button2")->click();
        QCOMPARE(DocumentBytes(), QByteArray(1 << 20, 'A'));
        // One MiB runs at once: no panel appeared.
        QCOMPARE(shows.count, 0);

        TypeDocument(QByteArray(200 << 20, 'a'));
        // Marked saved, so closing after the stop asks no save question.
        Doc()->MarkSaved();
        QString asked;
        QTimer during;
        during.setInterval(5);
        connect(&during, &QTimer::timeout, this, [&] {
            if (!work->Panel()->isVisible() || !asked.isEmpty())
                return;
            // Set at once, so the close below is started only on the first tick with the panel.
            asked = QStringLiteral("?");
            WhenModalOpens<QMessageBox>([&](QWidget* modal) {
                auto* box = static_cast<QMessageBox*>(modal);
                asked = box->text();
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == QStringLiteral("停止并关闭"))
                        button->click();
            });
            // Closing while the work runs asks whether to stop.
            form->close();
        });
        during.start();
        Button("Button4")->click();
        during.stop();
        // The exact text of the stop question.
        QCOMPARE(asked, QStringLiteral("正在工作。要停止它并关闭窗口吗？"));
        // The panel was shown once, for the 200 MiB.
        QCOMPARE(shows.count, 1);
        QTRY_VERIFY(!form->isVisible());  // unchanged: closed without a question
        // The stopped upper-casing changed nothing.
        QCOMPARE(DocumentBytes(), QByteArray(200 << 20, 'a'));
    }

    void commandLine()
    {
        for (const char* option : {"--help", "--version"}) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Without DISPLAY, these options still succeed, since they open no window.
            environment.remove(QStringLiteral("DISPLAY"));  // no window is needed for these
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(WEXLOR_BINARY), {QString::fromLatin1(option)});
            QVERIFY(process.waitForFinished(20000));
            QCOMPARE(process.exitCode(), 0);
            const QByteArray out = process.readAllStandardOutput();
            // Help starts with the usage line, and the version starts with "wexlor 1.".
            QVERIFY2(out.startsWith(option == std::string("--help") ? "Usage: wexlor [FILE]" : "wexlor 1."),
                     out.constData());
        }
        // A file that cannot be read is shown as a failure, the window
        // staying: tests/desktop/screen_reader.py watches that box.
    }

    void exitCodeWithoutDisplay()
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Forces X11 with no display to connect to, so the window cannot be made.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(WEXLOR_BINARY), {});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Exit code 1, without a crash.
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError().trimmed();
        // The failure is reported on a single line.
        QCOMPARE(err.count('\n'), 0);
        QVERIFY2(err.startsWith("wexlor: cannot create the window"), err.constData());
    }
};

// The program's own application object, so that its boundary for failures
// escaping an event is tested too.
int main(int argc, char** argv)
{
    // The program's own application class.
    Application app(argc, argv);
    // Logical DPI is fixed at 96, so the pixel geometries checked in `layout` do not depend on the
    // machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    WindowTest test;
    // Lets Qt Test find data files relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_window.moc"
