#pragma once
// What the window tests share: the window made anew for each test (its
// state folder, and so its journals, a test's own), the boxes and dialogs
// answered as a user answers them, and the program's own application object.
#include <QAbstractButton>
#include <QAbstractItemView>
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
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#ifdef Q_OS_WIN
#include <windows.h>  // before the other system headers, which need it

#include <shellapi.h>
#include <uiautomationcore.h>
#include <winver.h>
#endif

#include "editor/document_editor.h"
#include "editor/editor_access.h"
#include "long_work/long_work.h"
#include "long_work/work_panel.h"
#include "reader/reader_announcement.h"
#include "recovery/journal_keeper.h"
#include "save_seam.h"
#include "screen_reader_bridge.h"
#include "wexlor/codepage936.h"
#include "wexlor/journal.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"
#include "wexlor/textops.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/main_window.h"
#include "window/skin.h"

using namespace wexlor;

// What a modal box or dialog showed, captured while it was open.
struct SeenBox {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
};

// Holds long work at its first report past `from` (a fraction of the
// whole work, 0 for the first report) until Release() or the end of its
// scope: the test does what it does while work runs, as long as it needs,
// on a text of a few megabytes. Only that report waits; the others pass.
class HeldWork {
public:
    explicit HeldWork(LongWork* work, double from = -1.0) : work_(work)
    {
        work_->SetReportHook([this, from](std::uint64_t done, std::uint64_t total) {
            std::unique_lock lock(mutex_);
            if (released_ || total == 0 || static_cast<double>(done) <= from * static_cast<double>(total))
                return;
            held_ = true;
            changed_.wait(lock, [this] { return released_; });
        });
    }
    ~HeldWork()
    {
        Release();
        work_->SetReportHook(nullptr);  // the work has ended: nothing calls it any more
    }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;

    // The work waits at its report.
    bool Held()
    {
        const std::lock_guard lock(mutex_);
        return held_ && !released_;
    }
    // It goes on (a stop asked meanwhile is heard at that report).
    void Release()
    {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    LongWork* work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// Calls `answer` with the next modal widget once it is open. The returned
// watcher must be deleted when no widget is expected any more.
// Only a modal widget of class T counts.
template <class T = QWidget>
inline QTimer* WhenModalOpens(std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
    return poll;
}

// Runs `action`; if a message box opens meanwhile, records it and presses OK.
inline SeenBox RecordBox(const std::function<void()>& action)
{
    SeenBox seen;
    QPointer<QTimer> watcher = WhenModalOpens([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        seen = {true, box->icon(), box->windowTitle(), box->text(), box->standardButtons(), box->parentWidget()};
        box->button(QMessageBox::Ok)->click();
    });
    action();  // a box opened by the action is modal: it has been answered once the action returns
    delete watcher.data();
    return seen;
}

// Counts the events of one type that a widget gets.
struct EventCounter : QObject {
    QEvent::Type type;
    int count = 0;
    EventCounter(QObject* watched, QEvent::Type counted) : type(counted) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }
};

// As a user does it: go to the folder, type the name, press OK.
inline void TypeNameAndAccept(QFileDialog* dialog, const QString& file)
{
    dialog->setDirectory(QFileInfo(file).absolutePath());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // The whole path: the folder set above is taken in the background, and
    // on a busy machine a bare name could still resolve against the last.
    name->setText(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    // A file still selected in the list of the folder shown before (the
    // dialog opens where the last one was) would be taken instead of the
    // name typed: only the name counts.
    for (const char* list : {"listView", "treeView"})
        if (auto* view = dialog->findChild<QAbstractItemView*>(QLatin1String(list)); view && view->selectionModel())
            view->selectionModel()->clearSelection();
    static_cast<QDialog*>(dialog)->accept();
}

// Answers the next file dialog that opens with `file` (accept), or cancels
// it when `file` is empty; `inspect` sees it first; *opened is set then.
// The returned watcher must be deleted when no dialog is expected any more.
inline QTimer* AnswerNextFileDialog(const QString& file, const std::function<void(QFileDialog*)>& inspect = {},
                                    bool* opened = nullptr)
{
    return WhenModalOpens([file, inspect, opened](QWidget* modal) {
        if (opened)
            *opened = true;
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            modal->close();
        QVERIFY2(dialog, "a box opened where a file dialog was expected");
        if (inspect)
            inspect(dialog);
        if (!file.isEmpty())
            TypeNameAndAccept(dialog, file);
        if (dialog->isVisible()) {  // cancelled, or the dialog refused the name
            dialog->reject();
            QVERIFY2(file.isEmpty(), "the file dialog did not take the name");
        }
    });
}

// Runs `action`, which opens a file dialog, and answers it as
// AnswerNextFileDialog does.
inline void AnswerFileDialog(const std::function<void()>& action, const QString& file,
                             const std::function<void(QFileDialog*)>& inspect = {})
{
    bool opened = false;
    QPointer<QTimer> watcher = AnswerNextFileDialog(file, inspect, &opened);
    action();  // the dialog is modal: it has been answered once the action returns
    delete watcher.data();  // so that it never answers a later test's
    QVERIFY2(opened, "no file dialog opened (a command's button not yet available?)");
}

// Text as an input method commits it.
inline void Commit(QWidget* editor, const QString& text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(editor, &commit);
}

inline NarrowText N(std::string_view bytes) { return NarrowText(bytes); }
inline QByteArray Bytes(const NarrowText& t) { return QByteArray(t.data(), static_cast<qsizetype>(t.size())); }

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class WindowTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<MainWindow> form;
    QList<QUrl> openedUrls;
    QTemporaryDir states;  // each test's state folder (its journals) is its own, in here

    // The journals in the state folder, held by a running program or not.
    static QStringList JournalFiles()
    {
        QStringList found;
        for (const QFileInfo& file :
             QDir(QtFileName(StateFolder())).entryInfoList({QStringLiteral("*.wxjournal")}, QDir::Files))
            found << file.absoluteFilePath();
        return found;
    }

    QPlainTextEdit* Editor(const char* name) const { return form->findChild<QPlainTextEdit*>(QLatin1String(name)); }
    DocumentEditor* Doc() const { return form->findChild<DocumentEditor*>(QStringLiteral("RichEdit1")); }
    QByteArray DocumentBytes() const
    {
        const std::string_view bytes = Doc()->Text();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    QPushButton* Button(const char* name) const { return form->findChild<QPushButton*>(QLatin1String(name)); }
    void Invoke(const char* slot) { QVERIFY(QMetaObject::invokeMethod(form.get(), slot)); }

    void TypeDocument(const QByteArray& narrow)
    {
        WriteEditor(Doc(), N(narrow.toStdString()));
        Invoke("UpdateAvailability");
    }

public slots:
    void OpenUrl(const QUrl& url) { openedUrls << url; }

private slots:
    void initTestCase()
    {
        LoadChineseTranslations(*qApp);
        QVERIFY(ApplySkin(*qApp));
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
        const QByteArray state =
            QDir(states.path()).filePath(QLatin1String(QTest::currentTestFunction())).toLocal8Bit();
        qputenv("XDG_STATE_HOME", state);
        qputenv("LOCALAPPDATA", state);
        form = std::make_unique<MainWindow>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() { form.reset(); }

    void layout_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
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
};

// The program's own application object, so that its boundary for failures
// escaping an event is tested too.
#define WEXLOR_WINDOW_TEST_MAIN(TestClass)                                                                             \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        wexlor::Application app(argc, argv);                                                                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
