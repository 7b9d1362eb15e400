// The window's share of the work, on the offscreen platform: the
// availability tick on an empty and a 50 MB document, and a whole Replace
// and a whole import of 20 MB against the editor's own read and write of
// the same text. Median of a few runs, ratios printed at the end.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "editor_access.h"
#include "form1.h"
#include "qt_text.h"
#include "wexlor/codepage936.h"
#include "wexlor/textfile.h"

using namespace wexlor;

namespace {

std::string Document(std::size_t bytes)
{
    std::mt19937 random(5);
    std::string text;
    text.reserve(bytes + 8);
    while (text.size() < bytes) {
        text += static_cast<char>(0xB0 + random() % 39);
        text += static_cast<char>(0xA1 + random() % 94);
        if (random() % 6 == 0)
            text += " word ";
        if (random() % 40 == 0)
            text += "\r\n";
    }
    text.resize(bytes);
    return text;
}

QString Shown(const std::string& narrow) { return FromUnits(NarrowToEditor(narrow)); }

struct Measured {
    double ours;
    double anchor;
};

// Medians of `runs` timed runs of our operation and of its anchor, taken in
// turn so that a slow spell of this shared machine falls on both; each run
// comes after its `prepare`.
Measured MedianPair(int runs, const std::function<void()>& prepare, const std::function<void()>& ours,
                    const std::function<void()>& anchor)
{
    std::vector<double> a;
    std::vector<double> b;
    auto time = [&](const std::function<void()>& timed) {
        prepare();
        QElapsedTimer clock;
        clock.start();
        timed();
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    };
    for (int i = 0; i < runs; ++i) {
        a.push_back(time(ours));
        b.push_back(time(anchor));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TForm1 form;
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();  // ticks are called by hand here
    auto* const document = form.findChild<QPlainTextEdit*>(QStringLiteral("RichEdit1"));
    auto* const source = form.findChild<QPlainTextEdit*>(QStringLiteral("RichEdit2"));
    auto* const replacement = form.findChild<QPlainTextEdit*>(QStringLiteral("RichEdit3"));
    auto invoke = [&form](const char* slot) { QMetaObject::invokeMethod(&form, slot); };

    // Availability tick: empty vs 50 MB.
    constexpr int kTicks = 20000;
    auto tick_cost = [&] {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kTicks; ++i)
            invoke("Timer1Timer");
        return static_cast<double>(clock.nsecsElapsed()) / kTicks;
    };
    WriteEditor(document, NarrowText());
    const double tick_empty = tick_cost();
    WriteEditor(document, NarrowText(std::string("x")));
    const double tick_one = tick_cost();
    WriteEditor(document, NarrowText(Document(50u << 20)));
    const double tick_full = tick_cost();

    // Replace on 20 MB: the whole command vs the editor's own read + write.
    const std::string doc = Document(20u << 20);
    const QString doc_shown = Shown(doc);
    WriteEditor(source, NarrowText(std::string("word")));
    WriteEditor(replacement, NarrowText(std::string("WORD")));
    document->setPlainText(doc_shown);
    invoke("Button5Click");
    const QString result_shown = document->document()->toRawText();
    const Measured replace = MedianPair(
        5, [&] { document->setPlainText(doc_shown); }, [&] { invoke("Button5Click"); },
        [&] {
            const QString read = document->document()->toRawText();
            document->setPlainText(result_shown);
            (void)read;
        });

    // Import of a 20 MB unmarked GBK file vs the editor's own write.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "wexlor-window-bench.txt";
    std::ofstream(file, std::ios::binary) << doc;
    const Measured import = MedianPair(
        5, [&] { document->setPlainText(QString()); }, [&] { WriteEditor(document, LoadTextFile(file)); },
        [&] { document->setPlainText(doc_shown); });
    std::filesystem::remove(file);

    std::printf("%-58s %10s %8s\n", "window (same run)", "measured", "goal");
    std::printf("%-58s %10.0f\n", "availability tick, empty document (ns)", tick_empty);
    std::printf("%-58s %10.0f\n", "availability tick, 1-byte document (ns)", tick_one);
    std::printf("%-58s %10.0f\n", "availability tick, 50 MB document (ns)", tick_full);
    std::printf("%-58s %10.2f %8s\n", "tick cost 50 MB / 1 byte (buttons enabled in both)", tick_full / tick_one, "~1");
    std::printf("%-58s %10.3f\n", "Replace 20 MB, whole command (s)", replace.ours);
    std::printf("%-58s %10.3f\n", "editor's own read + write of it (s)", replace.anchor);
    std::printf("%-58s %10.2f %8s\n", "Replace / editor read + write", replace.ours / replace.anchor, "<=1.5");
    std::printf("%-58s %10.3f\n", "import 20 MB, load + show (s)", import.ours);
    std::printf("%-58s %10.3f\n", "editor's own write of it (s)", import.anchor);
    std::printf("%-58s %10.2f %8s\n", "import / editor write", import.ours / import.anchor, "<=1.5");
    return 0;
}
