// The window's share of the work, on the offscreen platform, against the
// core alone on the same bytes, in the same run: the import of a 50 MB file
// until the first paint, the commands on a 50 MB document, Ctrl+End with a
// repaint, the availability tick, and the memory an import leaves. The text
// is real-looking: lines of about 30 bytes of Chinese with a few ASCII words,
// with CR LF, with LF, and one 50 MB line without any break. Medians of a
// few runs, ours and the anchor in turn; the ratios are printed at the end.
//
// Peak memory is measured in a fresh process of this program
// (--import-peak FILE), so that nothing else sits in its memory.

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bars/find_bar.h"
#include "editor/document_editor.h"
#include "editor/editor_access.h"
#include "long_work/long_work.h"
#include "peak_memory.h"
#include "recovery/journal_keeper.h"
#include "wexlor/codepage936.h"
#include "wexlor/recovery_journal.h"
#include "wexlor/textfile.h"
#include "wexlor/textops.h"
#include "window/main_window.h"

using namespace wexlor;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMB = 1 << 20;

// Lines of about 30 bytes: common Chinese characters, now and then a comma
// or a full stop, a few ASCII words; `breaks` ends each line ("" for none).
std::string RealText(std::size_t bytes, const char* breaks)
{
    std::mt19937 random(5);
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes) {
        const int chars = 10 + static_cast<int>(random() % 10);
        for (int c = 0; c < chars; ++c) {
            if (random() % 9 == 0) {
                text += random() % 2 ? "\xA3\xAC" : "\xA1\xA3";  // ， or 。
            } else {
                text += static_cast<char>(0xB0 + random() % 39);
                text += static_cast<char>(0xA1 + random() % 94);
            }
        }
        if (random() % 5 == 0)
            text += " word ";
        text += breaks;
    }
    text.resize(bytes);
    return text;
}

double Seconds(const std::function<void()>& timed)
{
    QElapsedTimer clock;
    clock.start();
    timed();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

struct Measured {
    double ours;
    double anchor;
    double Ratio() const { return ours / anchor; }
};

// Medians of `runs` timed runs of ours and of the anchor, in turn, each
// after its `prepare`, after one untimed run of each.
Measured MedianPair(int runs, const std::function<void()>& prepare, const std::function<void()>& ours,
                    const std::function<void()>& anchor)
{
    std::vector<double> a;
    std::vector<double> b;
    prepare();  // one run of each first, untimed: the file in the page cache, buffers in place
    ours();
    prepare();
    anchor();
    for (int i = 0; i < runs; ++i) {
        prepare();
        a.push_back(Seconds(ours));
        prepare();
        b.push_back(Seconds(anchor));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

struct Window {
    MainWindow form;
    DocumentEditor* document = form.findChild<DocumentEditor*>(QStringLiteral("RichEdit1"));

    // `journal`: the recovery journal records the work, as in the program
    // (its second's sync is left out here); else it is off, for the anchor.
    explicit Window(bool journal = true)
    {
        form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();  // ticks are called by hand here
        form.findChild<QTimer*>(QStringLiteral("JournalTimer"))->stop();
        if (!journal)
            document->RecordedModel().SetRecorder(nullptr);
        form.show();
        QApplication::processEvents();
    }
    void Invoke(const char* slot) { QMetaObject::invokeMethod(&form, slot); }
    // Delivers what the last action asked for (a repaint, if anything changed).
    void Paint() { QApplication::processEvents(); }
    void Key(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(document, &press);
    }
    void SetSource(const char* source, const char* replacement)
    {
        const auto editors = form.findChildren<QPlainTextEdit*>();
        for (QPlainTextEdit* editor : editors) {
            if (editor->objectName() == QLatin1String("RichEdit2"))
                WriteEditor(editor, NarrowText(std::string(source)));
            if (editor->objectName() == QLatin1String("RichEdit3"))
                WriteEditor(editor, NarrowText(std::string(replacement)));
        }
    }
};

fs::path WriteTemp(const std::string& name, const std::string& bytes)
{
    const fs::path path = fs::temp_directory_path() / ("wexlor-window-bench-" + std::to_string(getpid()) + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Peak memory of importing `file` into a shown window, over the file size.
int ImportPeak(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Window window;
    const long before = MaxRssKiB();
    window.form.OpenFile(argv[2]);
    window.Paint();
    const long after = MaxRssKiB();
    std::printf("%.0f\n",
                static_cast<double>(after - before) * 1024.0 / static_cast<double>(fs::file_size(argv[2])) * 1000);
    return 0;
}

struct Row {
    std::string what;
    double value;
    double goal;  // an upper bound; 0: for information
};

}  // namespace

// The times of typing `count` characters one by one, each with its repaint.
std::vector<double> TypeAtTheCaret(Window& window, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(Seconds([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(window.document, &press);
            window.Paint();
        }));
    }
    return times;
}

// The median time of typing a character at the end of `text` and its repaint.
double TypingAtTheEnd(Window& window, std::string text)
{
    window.document->SetText(std::move(text));
    window.document->setFocus();
    window.Key(Qt::Key_End, Qt::ControlModifier);
    window.Paint();
    std::vector<double> times = TypeAtTheCaret(window, 15);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One character typed at the end and its repaint, in each window in turn,
// after `file` was imported into both: the medians (each window's text is
// as warm as the other's).
Measured TypingInTurn(Window& ours, Window& anchor, const fs::path& file)
{
    for (Window* window : {&ours, &anchor}) {
        window->form.OpenFile(file);
        window->Key(Qt::Key_End, Qt::ControlModifier);
        window->Paint();
    }
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < 31; ++i) {
        a.push_back(TypeAtTheCaret(ours, 1)[0]);
        b.push_back(TypeAtTheCaret(anchor, 1)[0]);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// A command (a slot) in each window in turn, each right after `file` was
// imported into it: the medians.
Measured CommandInTurn(Window& ours, Window& anchor, const fs::path& file, const char* slot, int runs)
{
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i <= runs; ++i) {
        for (auto [window, times] : {std::pair{&ours, &a}, std::pair{&anchor, &b}}) {
            window->form.OpenFile(file);
            window->Paint();
            const double time = Seconds([&] {
                window->Invoke(slot);
                window->Paint();
            });
            if (i > 0)  // the first of each is a warm-up
                times->push_back(time);
        }
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// The journals in the state folder.
std::vector<fs::path> Journals()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(StateFolder()))
        if (entry.path().extension() == ".wxjournal")
            found.push_back(entry.path());
    return found;
}

// With a screen reader listening: the median time of a character typed at
// the start of `text`, its repaint, and the reader's question for the
// character count that follows it (as Orca asks), once the count was known.
double ReaderTypingAtTheStart(Window& window, std::string text)
{
    // A screen reader listens: every change is told (to no one here).
    QAccessible::setActive(true);
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    window.document->SetText(std::move(text));
    window.document->setFocus();
    window.Key(Qt::Key_Home, Qt::ControlModifier);
    window.Paint();
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(window.document)->textInterface();
    const int count = reader->characterCount();
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        times.push_back(Seconds([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(window.document, &press);
            window.Paint();
            if (reader->characterCount() != count + i + 1)
                std::printf("the reader was told a wrong count\n");
        }));
    }
    QAccessible::installUpdateHandler(previous);
    QAccessible::setActive(false);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// With a screen reader listening, on `file` imported and converted by
// 转成大写: the time from Ctrl+Z, Ctrl+Y and Ctrl+A each until the window
// has handled it, painted, and answered what a reader asks then (the caret,
// the selection and its text, the character count): the longest a question
// asked at the key waits.
struct ReaderWaits {
    double undo = 0;
    double redo = 0;
    double select_all = 0;
};
ReaderWaits ReaderAfterWholeTextSteps(Window& window, const fs::path& file)
{
    QAccessible::setActive(true);
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    window.form.OpenFile(file);
    window.Invoke("UpdateAvailability");
    window.Invoke("ConvertToUpperCase");
    window.document->setFocus();
    window.Paint();
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(window.document)->textInterface();
    const auto answered = [&](int key, Qt::KeyboardModifiers modifiers) {
        return Seconds([&] {
            window.Key(key, modifiers);
            window.Paint();
            int start = 0;
            int end = 0;
            (void)reader->cursorPosition();
            reader->selection(0, &start, &end);
            if (reader->text(start, end).size() > 1 << 20)
                std::printf("a reader was handed more than a million characters\n");
            (void)reader->characterCount();
        });
    };
    ReaderWaits waits;
    waits.undo = answered(Qt::Key_Z, Qt::ControlModifier);
    waits.redo = answered(Qt::Key_Y, Qt::ControlModifier);
    waits.select_all = answered(Qt::Key_A, Qt::ControlModifier);
    QAccessible::installUpdateHandler(previous);
    QAccessible::setActive(false);
    window.document->SetText(std::string());
    return waits;
}

// The first character typed after Ctrl+End on a freshly imported text, and
// the median of the ones after it (each with its repaint).
struct FirstKey {
    double first;
    double others;
};
FirstKey FirstKeyAfterCtrlEnd(Window& window, const fs::path& file)
{
    window.document->SetText(std::string());
    WriteEditor(window.document, LoadTextFile(file));
    window.document->setFocus();
    window.Paint();
    window.Key(Qt::Key_End, Qt::ControlModifier);
    window.Paint();
    std::vector<double> times = TypeAtTheCaret(window, 9);
    std::sort(times.begin() + 1, times.end());
    return {times[0], times[5]};
}

// An import through the window as a user starts it, then a key pressed as
// soon as the first page shows: the time from that first paint until the
// key has been handled and painted.
double AnswerAfterImport(Window& window, const fs::path& file)
{
    window.document->SetText(std::string());
    window.Paint();
    // The first paint of the imported text (the window paints meanwhile too).
    struct FirstPaint : QObject {
        const DocumentEditor* document = nullptr;
        QElapsedTimer clock;
        qint64 at = -1;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && at < 0 && !document->IsEmpty())
                at = clock.nsecsElapsed();
            return false;
        }
    } paint;
    paint.document = window.document;
    paint.clock.start();
    window.document->viewport()->installEventFilter(&paint);
    window.form.OpenFile(file);
    const std::size_t length = window.document->Text().size();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(window.document, &press);
    window.Paint();
    const qint64 answered = paint.clock.nsecsElapsed();
    window.document->viewport()->removeEventFilter(&paint);
    if (paint.at < 0 || window.document->Text().size() != length + 1)
        std::printf("the import was not painted or the key not taken\n");
    return static_cast<double>(answered - paint.at) / 1e9;
}

// The longest the window's thread went without answering while `action`
// ran: the largest gap between the ticks of a 5 ms timer (input waits at
// most that long for an answer).
double LongestWithoutAnswer(const std::function<void()>& action)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    action();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return static_cast<double>(longest) / 1e9;
}

// Saves the window's document to `file` as the user does: 保存, the name
// typed into the dialog.
void SaveAs(Window& window, const fs::path& file)
{
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        dialog->setDirectory(QString::fromStdString(file.parent_path().string()));
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(file.filename().string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    answer.start();
    window.Invoke("SaveDocument");
}

// The longest time without an answer during the long work of the window:
// an import, the commands and a save of `file` (its text as imported).
void AnswerRows(Window& window, const fs::path& file, const std::string& size, std::vector<Row>& rows)
{
    auto row = [&](const std::string& what, const std::function<void()>& action) {
        const double longest = LongestWithoutAnswer(action);
        std::printf("longest without an answer, %s of %s: %.3f s\n", what.c_str(), size.c_str(), longest);
        rows.push_back({"longest without an answer (s), " + what + " " + size, longest, 0.1});
    };
    row("import", [&] { window.form.OpenFile(file); });
    window.SetSource("\xB0\xA1", "\xCC\xE6");
    row("Replace", [&] { window.Invoke("ReplaceAll"); });
    row("upper case", [&] { window.Invoke("ConvertToUpperCase"); });
    const fs::path saved = file.parent_path() / (file.filename().string() + ".saved");
    row("save", [&] { SaveAs(window, saved); });
    fs::remove(saved);
    // A search from the window (F3) through the whole text, which lacks the
    // string: its count and its search, beside the window, against Count
    // alone on the same text.
    {
        window.document->SetSelection(0, 0);
        window.form.findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("needle"));
        FindBar* bar = window.form.findChild<FindBar*>();
        double found = 0;
        const double longest = LongestWithoutAnswer([&] { found = Seconds([&] { bar->FindNext(); }); });
        const std::string_view text = window.document->Text();
        const double counted = Seconds([&] { (void)Count(text, "needle"); });
        std::printf("find through %s: %.3f s from the window, Count alone %.3f s\n", size.c_str(), found, counted);
        rows.push_back({"longest without an answer (s), find " + size, longest, 0.1});
        rows.push_back({"find from the window (search + count) / Count alone, " + size, found / counted, 2.5});
    }
    // 取消 during a listing (the longest command): until the window is
    // ready again, the result thrown away.
    {
        LongWork* work = window.form.findChild<LongWork*>();
        QElapsedTimer since_stop;
        QTimer::singleShot(300, [&] {
            since_stop.start();
            work->Stop();
        });
        window.Invoke("ConvertToCodeListing");
        const double ready = static_cast<double>(since_stop.nsecsElapsed()) / 1e9;
        std::printf("from 取消 until ready again, listing of %s: %.3f s\n", size.c_str(), ready);
        rows.push_back({"from 取消 until the window is ready (s), listing " + size, ready, 0.2});
    }
    window.document->SetText(std::string());
}

// Recovery through the window of the left journal `left` (its work `work`):
// the time until the question, the longest the window went without an
// answer while 恢复 rebuilt the work, and from 取消 until the window is
// ready at each phase (reading the base, its checksum, the steps made
// again), the journal kept each time: `phases` names each by the part of
// the work done when 取消 is pressed.
using Phases = std::vector<std::pair<const char*, double>>;
void RecoveryRows(const fs::path& left, std::string_view work, const std::string& size, std::vector<Row>& rows,
                  const Phases& phases = {{"reading", 0.05}, {"checksum", 0.3}, {"steps", 0.7}})
{
    const fs::path offered = StateFolder() / "left.wxjournal";
    auto recover = [&](double stop_at, double* question, double* ready) {
        fs::copy_file(left, offered, fs::copy_options::overwrite_existing);
        Window window;
        LongWork* long_work = window.form.findChild<LongWork*>();
        QElapsedTimer clock;
        QElapsedTimer since_stop;
        bool stopped = false;
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (stop_at >= 0 && !stopped && long_work->Running() && long_work->DoneFraction() > stop_at) {
                stopped = true;
                since_stop.start();
                long_work->Stop();
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (question && *question < 0)
                *question = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("恢复"))
                    button->click();
        });
        answer.start();
        clock.start();
        const double longest = LongestWithoutAnswer([&] { window.form.Start({}); });
        if (ready)
            *ready = stopped ? static_cast<double>(since_stop.nsecsElapsed()) / 1e9 : 1e9;
        if (stop_at < 0 && window.document->Text() != work)
            std::printf("the restored text is not the work\n");
        if (stop_at >= 0 && (!window.document->IsEmpty() || !fs::exists(offered)))
            std::printf("a stopped recovery changed the document or dropped the journal\n");
        window.form.findChild<JournalKeeper*>()->Discard();
        return longest;
    };
    double question = -1;
    const double longest = recover(-1, &question, nullptr);
    std::printf("recovery of %s: the question after %.3f s; longest without an answer %.3f s\n", size.c_str(), question,
                longest);
    rows.push_back({"recovery " + size + ": start until the question (s)", question, 0.5});
    rows.push_back({"longest without an answer (s), recovery " + size, longest, 0.1});
    for (const auto& [phase, at] : phases) {
        double ready = 0;
        recover(at, nullptr, &ready);
        std::printf("from 取消 until ready, recovery of %s, %s: %.3f s\n", size.c_str(), phase, ready);
        rows.push_back({std::string("from 取消 until ready (s), recovery ") + size + ", " + phase, ready, 0.2});
    }
    fs::remove(offered);
}

// The scale rows (scripts/bench.sh, not CI): typing at the end of 1 GB of
// real-looking text against 1 MB of it; the first key after Ctrl+End; the
// window's answer after an import of 1 GB.
int Scale(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Texts are set directly here, standing in for imports: without the
    // journal, which would write them whole (its rows are below).
    Window window(false);
    std::vector<Row> rows;
    const double small = TypingAtTheEnd(window, RealText(kMB, "\r\n"));
    const double large = TypingAtTheEnd(window, RealText(1024 * kMB, "\r\n"));
    window.document->SetText(std::string());
    std::printf("typing a character: %.2f ms at 1 MB, %.2f ms at 1 GB\n", small * 1e3, large * 1e3);
    rows.push_back({"typing a character + repaint, 1 GB / 1 MB", large / small, 1.5});
    {
        const double reader_small = ReaderTypingAtTheStart(window, RealText(kMB, "\r\n"));
        const double reader_large = ReaderTypingAtTheStart(window, RealText(1024 * kMB, "\r\n"));
        window.document->SetText(std::string());
        std::printf("with a reader, a key at the start and the count: %.2f ms at 1 MB, %.2f ms at 1 GB\n",
                    reader_small * 1e3, reader_large * 1e3);
        rows.push_back(
            {"with a reader: key at the start + character count, 1 GB / 1 MB", reader_large / reader_small, 2});
        const fs::path file = WriteTemp("reader.txt", RealText(1024 * kMB, "\r\n"));
        const ReaderWaits waits = ReaderAfterWholeTextSteps(window, file);
        fs::remove(file);
        std::printf("with a reader, after 转成大写 of 1 GB: Ctrl+Z %.3f s, Ctrl+Y %.3f s, Ctrl+A %.3f s\n", waits.undo,
                    waits.redo, waits.select_all);
        rows.push_back({"with a reader: Ctrl+Z of 转成大写, 1 GB, until answered (s)", waits.undo, 0.1});
        rows.push_back({"with a reader: Ctrl+Y of 转成大写, 1 GB, until answered (s)", waits.redo, 0.1});
        rows.push_back({"with a reader: Ctrl+A, 1 GB, until answered (s)", waits.select_all, 0.1});
    }
    for (const auto& [name, breaks] : {std::pair{"CR LF", "\r\n"}, std::pair{"without a break", ""}}) {
        const fs::path file = WriteTemp("scale.txt", RealText(1024 * kMB, breaks));
        const FirstKey key = FirstKeyAfterCtrlEnd(window, file);
        std::printf("first key after Ctrl+End, 1 GB %s: %.2f ms, then %.2f ms\n", name, key.first * 1e3,
                    key.others * 1e3);
        rows.push_back(
            {std::string("first key after Ctrl+End / the next ones, 1 GB ") + name, key.first / key.others, 2});
        const double answer = AnswerAfterImport(window, file);
        rows.push_back({std::string("import 1 GB: first paint until a key is answered (s), ") + name, answer, 0.1});
        window.document->SetText(std::string());
        fs::remove(file);
    }
    {
        const fs::path file = WriteTemp("answer.txt", RealText(1024 * kMB, "\n"));
        {
            Window journaled;
            AnswerRows(journaled, file, "1 GB", rows);
        }
        for (const fs::path& left : Journals())  // its work is of no use to the rows below
            fs::remove(left);
        fs::remove(file);
    }
    {
        // The recovery journal at 1 GB: typing with it against without it;
        // its size after 10,000 keys; restoring that work against importing
        // the file it began with.
        const fs::path file = WriteTemp("journal.txt", RealText(1024 * kMB, "\n"));
        {
            Window journaled;
            const Measured typing = TypingInTurn(journaled, window, file);
            std::printf("typing at the end of 1 GB: %.3f ms with the journal, %.3f ms without\n", typing.ours * 1e3,
                        typing.anchor * 1e3);
            rows.push_back({"typing + repaint at the end of 1 GB, journal / none", typing.Ratio(), 1.1});
            window.document->SetText(std::string());
            for (int i = 0; i < 10000 - 31; ++i) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QApplication::sendEvent(journaled.document, &press);
            }
            const std::vector<fs::path> journals = Journals();
            const double size = journals.size() == 1 ? static_cast<double>(fs::file_size(journals[0])) : 1e18;
            rows.push_back({"journal after 10,000 keys at 1 GB (MB)", size / kMB, 1});
            const fs::path left = fs::temp_directory_path() / ("wexlor-window-bench-left-" + std::to_string(getpid()));
            fs::create_directories(left);
            fs::copy_file(journals.at(0), left / "left.wxjournal", fs::copy_options::overwrite_existing);
            double restore = 0;
            double importing = 0;
            {
                // Untimed first: the first gigabyte a process fills pays for
                // the kernel making its large pages, which neither row should.
                Document warm;
                warm.SetText(LoadTextFile(file).TakeBytes());
            }
            {
                Document restored;
                RecoveryJournal journal(restored, left);
                restore = Seconds([&] { journal.Restore(std::move(*TakeLeftJournal(left / "left.wxjournal"))); });
                if (restored.View() != journaled.document->Text())
                    std::printf("the restored text is not the work\n");
                journal.Discard();
            }
            {
                Document imported;
                importing = Seconds([&] { imported.SetText(LoadTextFile(file).TakeBytes()); });
            }
            std::printf("restoring 1 GB with 10,000 steps: %.2f s, importing it: %.2f s\n", restore, importing);
            // The restore reads and checks its base too (it used to be read
            // before the question, outside this figure).
            rows.push_back({"restore 1 GB, 10,000 steps, base read / import 1 GB", restore / importing, 1.5});
            RecoveryRows(journals.at(0), journaled.document->Text(), "1 GB", rows);
            fs::remove_all(left);
            // The same work and then 转成大写: 取消 is heard while the command
            // is made again, as in the other phases.
            journaled.Invoke("UpdateAvailability");
            journaled.Invoke("ConvertToUpperCase");
            // The replay tells its steps done: with m steps, the last (the
            // command) is being made from (m - 1) / m of the replay on, the
            // second half of the work.
            const double m = static_cast<double>(DecodeJournal(ReadJournalBytes(journals.at(0))).steps.size());
            RecoveryRows(journals.at(0), journaled.document->Text(), "1 GB and 转成大写", rows,
                         {{"转成大写 made again", 0.5 + 0.5 * (m - 1.5) / m}});
        }  // its journal stays, and goes with the state folder
        fs::remove(file);
    }
    for (const Row& row : rows)
        std::printf("%-62s %10.3f   <=%-5.1f %s\n", row.what.c_str(), row.value, row.goal,
                    row.value <= row.goal ? "ok" : "MISSED");
    return 0;
}

// The time of a shell command (its output thrown away), the second of two
// runs: the file it reads in the page cache.
double CommandSeconds(const std::string& command)
{
    double seconds = 0;
    for (int run = 0; run < 2; ++run)
        seconds = Seconds([&] {
            if (std::system((command + " > /dev/null").c_str()) != 0)
                std::printf("%s failed\n", command.c_str());
        });
    return seconds;
}

// Where an import of 1 GB spends its time (scripts/bench.sh, not CI): each
// phase of the window's import timed alone, one after the other as the
// import makes them, against `wc -l` of the same file in the same run (a
// line scan at the memory's speed; `cat` too), and for UTF-8 against
// iconv's conversion to GBK; then the whole import through the window
// until its first paint, and the memory it leaves.
int ImportPhases(int argc, char* argv[])
{
    QApplication app(argc, argv);
    struct Kind {
        const char* name;
        const char* breaks;
        bool utf8;
    };
    for (const Kind& kind : {Kind{"GBK, CR LF", "\r\n", false}, Kind{"GBK, LF", "\n", false},
                             Kind{"GBK, without a break", "", false}, Kind{"UTF-8, CR LF", "\r\n", true}}) {
        std::string bytes = RealText(1024 * kMB, kind.breaks);
        if (kind.utf8) {
            const std::string utf8 = EncodeAsUtf8(bytes, false, "phases.txt");
            bytes = utf8;
        }
        const fs::path file = WriteTemp("phases.txt", bytes);
        bytes = std::string();
        const double wc = CommandSeconds("wc -l < '" + file.string() + "'");
        const double cat = CommandSeconds("cat '" + file.string() + "'");
        const double iconv = kind.utf8 ? CommandSeconds("iconv -f UTF-8 -t GBK '" + file.string() + "'") : 0;
        double read = 0;
        double decode = 0;
        double scan = 0;
        double checksum = 0;
        double document = 0;
        double chars = 0;
        {
            TextFileContent content;
            read = Seconds([&] { content = ReadTextFile(file); });
            NarrowText text;
            decode = Seconds([&] { text = DecodeTextContent(std::move(content)); });
            PreparedText prepared;
            scan = Seconds([&] { prepared = Document::Prepare(std::move(text).TakeBytes()); });
            std::uint64_t sum = 0;
            checksum = Seconds([&] { sum = JournalChecksum(prepared.View()); });
            Document taken;
            document = Seconds([&] { taken.SetText(std::move(prepared)); });
            chars = Seconds([&] { (void)taken.CharIndex(taken.Length()); });
            if (sum == 0)
                std::printf("no checksum\n");
        }
        double whole = 0;
        {
            Window window(false);
            struct FirstPaint : QObject {
                const DocumentEditor* document = nullptr;
                bool painted = false;
                bool eventFilter(QObject*, QEvent* event) override
                {
                    painted = painted || (event->type() == QEvent::Paint && !document->IsEmpty());
                    return false;
                }
            } paint;
            paint.document = window.document;
            window.document->viewport()->installEventFilter(&paint);
            whole = Seconds([&] {
                window.form.OpenFile(file);
                while (!paint.painted)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            });
            window.document->viewport()->removeEventFilter(&paint);
        }
        // The memory an import leaves, in a process of its own.
        double peak = 0;
        if (FILE* pipe = popen(("'" + std::string(argv[0]) + "' --import-peak '" + file.string() + "'").c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &peak) != 1)
                std::printf("no peak measured\n");
            pclose(pipe);
        }
        std::printf("\n1 GB %s: wc -l %.3f s, cat %.3f s%s\n", kind.name, wc, cat,
                    kind.utf8 ? (", iconv to GBK " + std::to_string(iconv) + " s").c_str() : "");
        std::printf("  read %.3f s, decode %.3f s, line scan %.3f s, checksum %.3f s, into a document %.3f s, "
                    "known character starts %.3f s\n",
                    read, decode, scan, checksum, document, chars);
        std::printf("  the window's import until its first paint %.3f s: %.1fx wc -l%s; peak memory %.2fx the file\n",
                    whole, whole / wc, kind.utf8 ? (", " + std::to_string(whole / iconv) + "x iconv").c_str() : "",
                    peak / 1000);
        fs::remove(file);
    }
    return 0;
}

// The table of rows, each against its goal.
int PrintRows(const std::vector<Row>& rows)
{
    std::printf("\n%-62s %10s %8s\n", "window (same run)", "measured", "goal");
    int missed = 0;
    for (const Row& row : rows) {
        if (row.goal == 0) {
            std::printf("%-62s %10.2f\n", row.what.c_str(), row.value);
            continue;
        }
        const bool met = row.value <= row.goal;
        missed += met ? 0 : 1;
        std::printf("%-62s %10.2f   <=%-5.1f %s\n", row.what.c_str(), row.value, row.goal, met ? "ok" : "MISSED");
    }
    std::printf("%d goals missed\n", missed);
    return 0;
}

int main(int argc, char* argv[])
{
    // The recovery journals go to a folder of this run's own.
    const fs::path state = fs::temp_directory_path() / ("wexlor-window-bench-state-" + std::to_string(getpid()));
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    struct RemoveState {
        fs::path folder;
        ~RemoveState()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove_state{state};
    if (argc == 3 && std::strcmp(argv[1], "--import-peak") == 0)
        return ImportPeak(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--scale") == 0)
        return Scale(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--import-phases") == 0)
        return ImportPhases(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--answer") == 0) {
        // The window's answers during long work, on 200 MB (the scale rows
        // have 1 GB).
        QApplication app(argc, argv);
        Window window;
        std::vector<Row> rows;
        const fs::path file = WriteTemp("answer.txt", RealText(200 * kMB, "\n"));
        AnswerRows(window, file, "200 MB", rows);
        fs::remove(file);
        return PrintRows(rows);
    }
    QApplication app(argc, argv);
    // Imports as the user makes them, with the recovery journal on.
    Window journaled;
    // Texts are set directly for the other rows, standing in for imports:
    // without the journal, which would write them whole (its own rows
    // measure it against a window without one).
    Window window(false);
    std::vector<Row> rows;
    // --import: the import rows alone, with more runs (they are the noisiest).
    // --journal: the recovery journal's rows alone, with more runs.
    const bool import_only = argc == 2 && std::strcmp(argv[1], "--import") == 0;
    const bool journal_only = argc == 2 && std::strcmp(argv[1], "--journal") == 0;
    const int kRuns = import_only || journal_only ? 11 : 5;

    const std::string crlf = RealText(50 * kMB, "\r\n");
    const std::string lf = RealText(50 * kMB, "\n");
    const std::string flat = RealText(50 * kMB, "");
    const fs::path crlf_file = WriteTemp("crlf.txt", crlf);
    const fs::path lf_file = WriteTemp("lf.txt", lf);
    const fs::path flat_file = WriteTemp("flat.txt", flat);
    std::string utf8;
    {
        // The same text as UTF-8 (every character three bytes).
        const NarrowText narrow(crlf.substr(0, 30 * kMB));
        std::u16string units = NarrowToEditor(narrow.view());
        for (char16_t& u : units)
            u = u == kEditorParagraphBreak ? u'\n' : u;
        QString q = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        utf8 = q.toUtf8().toStdString();
    }
    const fs::path utf8_file = WriteTemp("utf8.txt", utf8);

    // The recovery journal: a command on 50 MB, and typing at its end, with
    // the journal against a window without one (each imported from the file,
    // as the user has it; the first change starts the journal).
    auto journal_rows = [&](int runs) {
        const Measured upper = CommandInTurn(journaled, window, crlf_file, "ConvertToUpperCase", runs);
        std::printf("upper case on 50 MB: %.1f ms with the journal, %.1f ms without\n", upper.ours * 1e3,
                    upper.anchor * 1e3);
        rows.push_back({"upper case on 50 MB, journal / none", upper.Ratio(), 1.05});
        const Measured typing = TypingInTurn(journaled, window, lf_file);
        rows.push_back({"typing + repaint at the end of 50 MB, journal / none", typing.Ratio(), 1.1});
        journaled.form.OpenFile(flat_file);  // its journal goes; no more is written
    };
    if (journal_only) {
        journal_rows(kRuns);
        for (const fs::path& file : {crlf_file, lf_file, flat_file, utf8_file})
            fs::remove(file);
        return PrintRows(rows);
    }

    // Import until the first paint vs LoadTextFile alone.
    double import_crlf = 0;
    double import_lf = 0;
    for (const auto& [name, file] :
         {std::pair{"CR LF", crlf_file}, std::pair{"LF", lf_file}, std::pair{"no line break", flat_file}}) {
        const Measured m = MedianPair(
            kRuns, [&] { journaled.document->SetText(std::string()); },
            [&] {
                journaled.form.OpenFile(file);  // the journal takes the file as its base
                journaled.Paint();
            },
            [&] { (void)LoadTextFile(file); });
        rows.push_back({std::string("import 50 MB until painted / LoadTextFile, ") + name, m.Ratio(), 1.3});
        if (std::string(name) == "CR LF")
            import_crlf = m.ours;
        if (std::string(name) == "LF")
            import_lf = m.ours;
    }
    rows.push_back({"import time LF / CR LF", import_lf / import_crlf, 1.1});
    if (import_only) {
        for (const fs::path& file : {crlf_file, lf_file, flat_file, utf8_file})
            fs::remove(file);
        return PrintRows(rows);
    }

    // The commands on 50 MB vs the core function alone on the same bytes.
    auto command = [&](const char* label, const char* slot, const std::function<void()>& core) {
        const Measured m = MedianPair(
            kRuns, [&] { window.document->SetText(crlf); },
            [&] {
                window.Invoke(slot);
                window.Paint();
            },
            core);
        rows.push_back({std::string(label), m.Ratio(), 1.3});
    };
    window.SetSource("\xB0\xA1", "\xCC\xE6");  // a frequent character
    command("Replace (frequent) in the window / Replace alone", "ReplaceAll",
            [&] { (void)Replace(crlf, "\xB0\xA1", "\xCC\xE6"); });
    command("upper case in the window / ToUpperCase alone", "ConvertToUpperCase", [&] { (void)ToUpperCase(crlf); });
    command("listing in the window / CodeListing alone", "ConvertToCodeListing", [&] { (void)CodeListing(crlf); });
    window.SetSource("absent", "x");
    {
        const Measured m = MedianPair(
            kRuns, [&] { window.document->SetText(crlf); },
            [&] {
                window.Invoke("ReplaceAll");
                window.Paint();
            },
            [&] { (void)Count(crlf, "absent"); });
        rows.push_back({"Replace without a match in the window / Count alone", m.Ratio(), 1.2});
    }

    journal_rows(kRuns);

    // Ctrl+End and a repaint: 50 MB (each kind) vs 1 KB.
    auto ctrl_end = [&](const std::string& text) {
        window.document->SetText(text);
        window.Paint();
        std::vector<double> times;
        for (int i = 0; i < 9; ++i) {
            window.Key(Qt::Key_Home, Qt::ControlModifier);
            window.Paint();
            times.push_back(Seconds([&] {
                window.Key(Qt::Key_End, Qt::ControlModifier);
                window.Paint();
            }));
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    // Each against a small text of the same kind that is laid out as the end
    // of the large one is: 1 KB of lines, and 16 KB without a break (one
    // piece of the size a long line's last piece has).
    rows.push_back({"Ctrl+End + repaint, 50 MB / 1 KB, CR LF", ctrl_end(crlf) / ctrl_end(crlf.substr(0, 1024)), 2});
    rows.push_back({"Ctrl+End + repaint, 50 MB / 1 KB, LF", ctrl_end(lf) / ctrl_end(lf.substr(0, 1024)), 2});
    rows.push_back(
        {"Ctrl+End + repaint, 50 MB / 16 KB, without a break", ctrl_end(flat) / ctrl_end(flat.substr(0, 16384)), 2});

    // Typing a character (and its repaint): 50 MB vs 1 KB.
    const double typing_small = TypingAtTheEnd(window, crlf.substr(0, 1024));
    const double typing_large = TypingAtTheEnd(window, crlf);
    std::printf("typing a character: %.2f ms at 1 KB, %.2f ms at 50 MB\n", typing_small * 1e3, typing_large * 1e3);
    rows.push_back({"typing a character + repaint, 50 MB / 1 KB (information)", typing_large / typing_small, 0});
    {
        const FirstKey key = FirstKeyAfterCtrlEnd(window, crlf_file);
        rows.push_back({"first key after Ctrl+End / the next ones, 50 MB CR LF", key.first / key.others, 2});
    }
    {
        const double small = ReaderTypingAtTheStart(window, crlf.substr(0, 1024));
        const double large = ReaderTypingAtTheStart(window, crlf);
        std::printf("with a reader, a key at the start and the count: %.2f ms at 1 KB, %.2f ms at 50 MB\n", small * 1e3,
                    large * 1e3);
        rows.push_back({"with a reader: key at the start + character count, 50 MB / 1 KB", large / small, 2});
    }

    // The availability tick: 50 MB vs 1 byte.
    auto tick = [&](const std::string& text) {
        window.document->SetText(text);
        return Seconds([&] {
                   for (int i = 0; i < 20000; ++i)
                       window.Invoke("UpdateAvailability");
               }) /
               20000;
    };
    const double tick_one = tick("x");
    rows.push_back({"availability tick, 50 MB / 1 byte", tick(crlf) / tick_one, 1.5});

    // Memory an import leaves, in fresh processes.
    const double peak_crlf = MeasurePeak(argv[0], crlf_file);
    const double peak_lf = MeasurePeak(argv[0], lf_file);
    rows.push_back({"peak memory of import / file size, GBK CR LF", peak_crlf, 3});
    rows.push_back({"peak memory of import / file size, GBK LF", peak_lf, 3});
    rows.push_back({"peak memory LF / CR LF", peak_lf / peak_crlf, 1.1});
    rows.push_back({"peak memory of import / file size, GBK without a break", MeasurePeak(argv[0], flat_file), 3});
    rows.push_back({"peak memory of import / file size, UTF-8", MeasurePeak(argv[0], utf8_file), 3.5});

    for (const fs::path& file : {crlf_file, lf_file, flat_file, utf8_file})
        fs::remove(file);

    return PrintRows(rows);
}
