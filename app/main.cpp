// Start and end: the application object, the look and language, the one
// window, the message loop. Exit code 0 once the window is closed; 1 with
// one line on stderr when no window can be created (no display, say).
//
//   wexlor [FILE]    opens the window, FILE imported into it
//   wexlor --convert=gbk|utf-8 [--dry-run] PATH...
//                    files and folders converted, no window
//   wexlor --help    a short text, no window
//   wexlor --version

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "wexlor/batch_convert.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/main_window.h"
#include "window/skin.h"

namespace {

// Ctrl+C during a conversion: heard between files, so none is left torn.
std::atomic<bool> g_interrupted{false};
extern "C" void Interrupted(int) { g_interrupted = true; }

// Qt's messages while the application object starts: held back, so that a
// start that fails (qFatal, which would abort) ends with one clear line and
// exit code 1 instead; a start that succeeds prints them as usual.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
QtMessageHandler g_previousHandler = nullptr;
QList<HeldMessage> g_held;

void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        QByteArray reason = message.section(u'\n', 0, 0).toLocal8Bit();
        for (const HeldMessage& held : g_held) {
            if (held.type != QtDebugMsg && held.type != QtInfoMsg) {
                reason = held.text.toLocal8Bit();
                break;
            }
        }
        std::fprintf(stderr, "wexlor: cannot create the window (no usable display?): %s\n", reason.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.append({type, message});
}

// From here on Qt's messages go where they went before start-up, the held
// ones first.
void EndOfStartup()
{
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage& held : std::as_const(g_held))
        qt_message_output(held.type, QMessageLogContext(), held.text);
    g_held.clear();
}

// Runs `start` once, right after the window's first paint, or a second
// after it was shown if no paint comes.
class StartAfterFirstPaint : public QObject {
public:
    StartAfterFirstPaint(QWidget* window, std::function<void()> start) : window_(window), start_(std::move(start))
    {
        window_->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Start(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { Start(); });  // after this paint is on the screen
        return false;
    }

private:
    void Start()
    {
        if (!start_)
            return;
        window_->removeEventFilter(this);
        std::exchange(start_, nullptr)();
    }

    QWidget* window_;
    std::function<void()> start_;
};

}  // namespace

int main(int argc, char* argv[])
{
    // Answered before any window system is asked for.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: wexlor [FILE]\n"
                        "       wexlor --convert=gbk|utf-8 [--dry-run] PATH...\n"
                        "Text chores on Simplified Chinese text (GBK): case, byte listing, replace, count.\n"
                        "FILE (GBK, UTF-8, or UTF-16 with its mark) is imported into the window at start.\n"
                        "--convert converts files, and folders whole, to GBK or to UTF-8 (without a mark),\n"
                        "line breaks as they are; a file already in that encoding is not rewritten, and a\n"
                        "file with characters GBK lacks, or with a zero byte, is skipped. --dry-run says\n"
                        "what would be done and writes nothing. Exit status: 0 when every file is in the\n"
                        "encoding, 1 when any was skipped or failed, 2 for a usage error.\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("wexlor %s\n", WEXLOR_VERSION);
            return 0;
        }
    }

    const std::vector<std::filesystem::path> program_arguments = wexlor::ProgramArguments(argc, argv);
    if (wexlor::AsksForConversion(program_arguments)) {
        wexlor::UseParentConsole();
        std::signal(SIGINT, Interrupted);
        return wexlor::RunConvertCommand(program_arguments, stdout, stderr, [] { return g_interrupted.load(); });
    }

    g_previousHandler = qInstallMessageHandler(StartupMessages);
    wexlor::Application app(argc, argv);
    EndOfStartup();
    QApplication::setApplicationName(QStringLiteral("Wexlor"));

    wexlor::LoadChineseTranslations(app);
    wexlor::ApplySkin(app);

    wexlor::MainWindow form;
    form.show();
    // Work left by a program that died is offered first, then a file named
    // on the command line is imported (Qt has taken its own options out).
    const std::filesystem::path file = wexlor::FileArgument(argc, argv);
    // Once the window has painted itself (a long import then shows its
    // progress in it), never into a window still black; a window that is
    // not painted (started minimised) starts after a second all the same.
    StartAfterFirstPaint start(&form, [&form, file] { form.Start(file); });
    app.exec();
    return 0;
}
