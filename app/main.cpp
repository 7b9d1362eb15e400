// Start and end: the application object, the look and language, the one
// window, the message loop. Exit code 0 once the window is closed; 1 with
// one line on stderr when no window can be created (no display, say).

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "form1.h"
#include "skin.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;
bool g_starting = true;
QByteArray g_firstProblem;

// While the application object starts, Qt's complaints are held back; if
// it then gives up (qFatal, which would abort), one clear line is printed
// instead and the program ends with exit code 1.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QByteArray reason = g_firstProblem.isEmpty() ? message.section(u'\n', 0, 0).toLocal8Bit() : g_firstProblem;
        std::fprintf(stderr, "wexlor: cannot create the window (no usable display?): %s\n", reason.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_starting) {
        if (g_firstProblem.isEmpty() && type != QtDebugMsg && type != QtInfoMsg)
            g_firstProblem = message.toLocal8Bit();
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[])
{
    g_previousHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    g_starting = false;

    wexlor::LoadChineseTranslations(app);
    wexlor::ApplySkin(app);

    wexlor::TForm1 form;
    form.show();
    app.exec();
    return 0;
}
