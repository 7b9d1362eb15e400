// The document editor driven by real events on the offscreen platform:
// keys, mouse, input method, clipboard, undo of typing and of commands,
// long lines and the look of bytes that are no character.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <climits>
#include <functional>
#include <optional>
#include <random>

#include "editor/document_editor.h"
#include "editor/editor_access.h"
#include "reader/document_accessible.h"
#include "reader/reader_notices.h"
#include "screen_reader_bridge.h"
#include "wexlor/codepage936.h"
#include "window/main_window.h"
#include "window/skin.h"

using namespace wexlor;

Q_DECLARE_METATYPE(std::string)

namespace {

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }
QString ReaderTextOf(const QByteArray& narrow)
{
    return ReaderText({narrow.constData(), static_cast<std::size_t>(narrow.size())});
}

// What a screen reader keeps of the document from its events alone, read
// as Qt's bridge to AT-SPI reads them (by the event's type).
struct Reader {
    QString text;
    int caret = -1;
    QStringList faults;
    QStringList selections;  // as told: "start-end"

    static inline Reader* listening = nullptr;

    static void Hear(QAccessibleEvent* event)
    {
        if (!listening || !qobject_cast<DocumentEditor*>(event->object()))
            return;
        Reader& r = *listening;
        auto remove = [&r](int at, const QString& removed) {
            if (at < 0 || at + removed.size() > r.text.size())
                r.faults
                    << QStringLiteral("removal of %1 at %2 past %3").arg(removed.size()).arg(at).arg(r.text.size());
            else if (r.text.mid(at, removed.size()) != removed)
                r.faults
                    << QStringLiteral("'%1' told removed where '%2' was").arg(removed, r.text.mid(at, removed.size()));
            else
                r.text.remove(at, removed.size());
        };
        auto insert = [&r](int at, const QString& inserted) {
            if (at < 0 || at > r.text.size())
                r.faults << QStringLiteral("insertion at %1 past %2").arg(at).arg(r.text.size());
            else
                r.text.insert(at, inserted);
        };
        switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            insert(e->changePosition(), e->textInserted());
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            remove(e->changePosition(), e->textRemoved());
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            remove(e->changePosition(), e->textRemoved());
            insert(e->changePosition(), e->textInserted());
            break;
        }
        case QAccessible::TextCaretMoved:
            r.caret = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
            break;
        case QAccessible::TextSelectionChanged: {
            auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            r.selections << QStringLiteral("%1-%2").arg(e->selectionStart()).arg(e->selectionEnd());
            break;
        }
        default:
            break;
        }
    }
};

}  // namespace

class DocumentEditorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DocumentEditor> editor;

    void Show(const QByteArray& text)
    {
        editor->SetText(text.toStdString());
        editor->setFocus();
    }
    QByteArray Text() { return Bytes(editor->Text()); }

    // `reader` hears the editor's events from its text now on, as a screen
    // reader's bridge does, until the test ends.
    void Listen(Reader& reader)
    {
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(editor.get())->textInterface();
        reader.text = text->text(0, text->characterCount());
        Reader::listening = &reader;
        previous_handler = QAccessible::installUpdateHandler(&Reader::Hear);
    }
    std::optional<QAccessible::UpdateHandler> previous_handler;

    QTemporaryDir states;

private slots:
    void initTestCase()
    {
        LoadChineseTranslations(*qApp);
        ApplySkin(*qApp);
        // The windows made here keep their recovery journals in here.
        QVERIFY(states.isValid());
        qputenv("XDG_STATE_HOME", states.path().toLocal8Bit());
        qputenv("LOCALAPPDATA", states.path().toLocal8Bit());
    }

    void init()
    {
        editor = std::make_unique<DocumentEditor>();
        editor->resize(481, 345);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        QApplication::setActiveWindow(editor.get());
        editor->setFocus();
    }

    void cleanup()
    {
        if (previous_handler) {
            QAccessible::installUpdateHandler(*previous_handler);
            previous_handler.reset();
        }
        Reader::listening = nullptr;
        editor.reset();
    }

    void keys_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QTestEventList>("events");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<int>("anchor_after");
        QTest::addColumn<int>("caret_after");
        auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
            QTestEventList events;
            for (const auto& [key, modifiers] : list)
                events.addKeyClick(key, modifiers);
            return events;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        // clang-format off
        QTest::newRow("Backspace takes a whole 中") << QByteArray("a\xD6\xD0") << 3 << keys({{Qt::Key_Backspace, none}}) << QByteArray("a") << 1 << 1;
        QTest::newRow("Delete takes a whole 中") << QByteArray("\xD6\xD0" "b") << 0 << keys({{Qt::Key_Delete, none}}) << QByteArray("b") << 0 << 0;
        QTest::newRow("Left over 中") << QByteArray("a\xD6\xD0") << 3 << keys({{Qt::Key_Left, none}}) << QByteArray("a\xD6\xD0") << 1 << 1;
        QTest::newRow("Left over CR LF") << QByteArray("a\r\nb") << 3 << keys({{Qt::Key_Left, none}}) << QByteArray("a\r\nb") << 1 << 1;
        QTest::newRow("Backspace takes CR LF") << QByteArray("a\r\nb") << 3 << keys({{Qt::Key_Backspace, none}}) << QByteArray("ab") << 1 << 1;
        QTest::newRow("Backspace takes a lone CR") << QByteArray("a\rb") << 2 << keys({{Qt::Key_Backspace, none}}) << QByteArray("ab") << 1 << 1;
        QTest::newRow("Enter inserts CR LF") << QByteArray("ab") << 1 << keys({{Qt::Key_Return, none}}) << QByteArray("a\r\nb") << 3 << 3;
        QTest::newRow("a byte that is no character alone") << QByteArray("\x81 x") << 0 << keys({{Qt::Key_Delete, none}}) << QByteArray(" x") << 0 << 0;
        QTest::newRow("0xFF and 0x80") << QByteArray("\xFF\x80" "c") << 3 << keys({{Qt::Key_Backspace, none}, {Qt::Key_Left, none}}) << QByteArray("\xFF\x80") << 1 << 1;
        QTest::newRow("Home and End of a line") << QByteArray("ab\ncd\r\nef") << 4 << keys({{Qt::Key_Home, none}, {Qt::Key_End, shift}}) << QByteArray("ab\ncd\r\nef") << 3 << 5;
        QTest::newRow("Ctrl+Home, Ctrl+Shift+End") << QByteArray("ab\ncd") << 4 << keys({{Qt::Key_Home, ctrl}, {Qt::Key_End, ctrl | shift}}) << QByteArray("ab\ncd") << 0 << 5;
        QTest::newRow("Up and Down keep the column") << QByteArray("abcd\nab\nabcd") << 3 << keys({{Qt::Key_Down, none}, {Qt::Key_Down, none}}) << QByteArray("abcd\nab\nabcd") << 11 << 11;
        QTest::newRow("Ctrl+Right by words") << QByteArray("one two \xD6\xD0\xCE\xC4!") << 0 << keys({{Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}}) << QByteArray("one two \xD6\xD0\xCE\xC4!") << 12 << 12;
        QTest::newRow("Ctrl+Shift+Left selects a word") << QByteArray("one two") << 7 << keys({{Qt::Key_Left, ctrl | shift}}) << QByteArray("one two") << 7 << 4;
        QTest::newRow("typing replaces the selection") << QByteArray("abc") << 0 << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_X, none}}) << QByteArray("xc") << 1 << 1;
        QTest::newRow("Ctrl+A then Delete") << QByteArray("a\r\n\xD6\xD0") << 0 << keys({{Qt::Key_A, ctrl}, {Qt::Key_Delete, none}}) << QByteArray() << 0 << 0;
        QTest::newRow("Ctrl+Backspace a word") << QByteArray("one two") << 7 << keys({{Qt::Key_Backspace, ctrl}}) << QByteArray("one ") << 4 << 4;
        QTest::newRow("Shift+Backspace erases as Backspace") << QByteArray("ab") << 2 << keys({{Qt::Key_Backspace, shift}}) << QByteArray("a") << 1 << 1;
        QTest::newRow("Ctrl+Delete a word") << QByteArray("one two") << 0 << keys({{Qt::Key_Delete, ctrl}}) << QByteArray("two") << 0 << 0;
        QTest::newRow("Left ends a selection at its start") << QByteArray("abc") << 0 << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Left, none}}) << QByteArray("abc") << 0 << 0;
        QTest::newRow("Shift+Delete cuts, Shift+Insert pastes") << QByteArray("abc") << 0 << keys({{Qt::Key_Right, shift}, {Qt::Key_Delete, shift}, {Qt::Key_End, none}, {Qt::Key_Insert, shift}}) << QByteArray("bca") << 3 << 3;
        QTest::newRow("Ctrl+Insert copies") << QByteArray("ab") << 0 << keys({{Qt::Key_Right, shift}, {Qt::Key_Insert, ctrl}, {Qt::Key_End, none}, {Qt::Key_Insert, shift}}) << QByteArray("aba") << 3 << 3;
        QTest::newRow("Ctrl+Z undoes typing at once") << QByteArray("a") << 1 << keys({{Qt::Key_B, none}, {Qt::Key_C, none}, {Qt::Key_Z, ctrl}}) << QByteArray("a") << 1 << 1;
        QTest::newRow("Ctrl+Y and Ctrl+Shift+Z redo") << QByteArray("a") << 1 << keys({{Qt::Key_B, none}, {Qt::Key_Z, ctrl}, {Qt::Key_Y, ctrl}, {Qt::Key_Z, ctrl}, {Qt::Key_Z, ctrl | shift}}) << QByteArray("ab") << 1 << 2;
        // clang-format on
    }

    void keys()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, caret);
        QFETCH(QTestEventList, events);
        QFETCH(QByteArray, result);
        QFETCH(int, anchor_after);
        QFETCH(int, caret_after);
        Show(text);
        editor->SetSelection(static_cast<std::size_t>(caret), static_cast<std::size_t>(caret));
        events.simulate(editor.get());
        QCOMPARE(Text(), result);
        QCOMPARE(editor->Anchor(), static_cast<std::size_t>(anchor_after));
        QCOMPARE(editor->Caret(), static_cast<std::size_t>(caret_after));
    }

    void typingAndInputMethod()
    {
        Show(QByteArray());
        QTest::keyClicks(editor.get(), QStringLiteral("ab"));
        // The input method shows its candidates at the caret as drawn: its
        // box (in the window's coordinates) starts where the character at
        // the caret does.
        QTest::keyClick(editor.get(), Qt::Key_Home);
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
        const QRect a = QAccessible::queryAccessibleInterface(editor.get())->textInterface()->characterRect(0);
        QCOMPARE(QGuiApplication::inputMethod()->cursorRectangle().toRect().topLeft(),
                 a.topLeft() - editor->window()->mapToGlobal(QPoint(0, 0)));
        QTest::keyClick(editor.get(), Qt::Key_End);
        // An input method: the preedit text is shown, nothing enters the
        // text until the commit; characters outside the code page become '?'.
        QInputMethodEvent preedit(QStringLiteral("zhong"), {});
        QApplication::sendEvent(editor.get(), &preedit);
        QCOMPARE(Text(), QByteArray("ab"));
        const QRect caret = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(caret.isValid());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中😀"));
        QApplication::sendEvent(editor.get(), &commit);
        QCOMPARE(Text(), QByteArray("ab\xD6\xD0?"));  // the emoji one '?'
        QCOMPARE(editor->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);  // in UTF-16 units of the line
        QCOMPARE(editor->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab中?"));
    }

    void clipboard()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        Show(QByteArray("one\r\n\xD6\xD0 three"));
        editor->SetSelection(0, 7);  // "one", the break, 中
        QTest::keyClick(editor.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("one\r\n中"));
        clipboard->clear();
        QTest::keyClick(editor.get(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("one\r\n中"));
        QTest::keyClick(editor.get(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(Text(), QByteArray(" three"));
        QTest::keyClick(editor.get(), Qt::Key_End);
        QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Text(), QByteArray(" threeone\r\n\xD6\xD0"));
        // Pasted text: LF and CR LF become CR LF; what the code page lacks becomes '?'.
        clipboard->setText(QStringLiteral("x\ny한"));
        QTest::keyClick(editor.get(), Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(Text(), QByteArray(" threeone\r\n\xD6\xD0x\r\ny?"));
        editor->SetSelection(0, 6);
        QTest::keyClick(editor.get(), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(clipboard->text(), QStringLiteral(" three"));
        QCOMPARE(Text(), QByteArray("one\r\n\xD6\xD0x\r\ny?"));
    }

    void mouse()
    {
        Show(QByteArray("hello world\r\nsecond line"));
        QWidget* view = editor->viewport();
        const int row = editor->fontMetrics().lineSpacing();
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(2, row + row / 2));  // start of the second line
        QCOMPARE(editor->Caret(), 13u);
        QCOMPARE(editor->Anchor(), 13u);
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(2, row / 2));
        QCOMPARE(editor->Anchor(), 13u);
        QCOMPARE(editor->Caret(), 0u);
        // Drag from the start to far right of the first row: the first line.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(1, row / 2));
        QTest::mouseMove(view, QPoint(view->width() - 4, row / 2));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->width() - 4, row / 2));
        QCOMPARE(editor->Anchor(), 0u);
        QCOMPARE(editor->Caret(), 11u);
        // Double-click selects the word.
        QTest::mouseDClick(view, Qt::LeftButton, {},
                           QPoint(editor->fontMetrics().horizontalAdvance("hello w") + 2, row / 2));
        QCOMPARE(editor->Anchor(), 6u);
        QCOMPARE(editor->Caret(), 11u);
    }

    void undoOfEveryCommand_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("转成ASCII") << "Button4";
        QTest::newRow("转成大写") << "Button2";
        QTest::newRow("转成小写") << "Button6";
        QTest::newRow("替换") << "Button5";
    }

    void undoOfEveryCommand()
    {
        QFETCH(QString, button);
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* document = form.findChild<DocumentEditor*>(QStringLiteral("RichEdit1"));
        for (QPlainTextEdit* small : form.findChildren<QPlainTextEdit*>())
            WriteEditor(small, NarrowText(std::string(small->objectName() == "RichEdit2" ? "a" : "B")));
        const QByteArray before("\xD6\xD0 abc\r\n\xFF lone\rCR\nAa");
        WriteEditor(document, NarrowText(before.toStdString()));
        auto* command = form.findChild<QPushButton*>(button);
        QTRY_VERIFY(command->isEnabled());
        command->click();
        QVERIFY(Bytes(document->Text()) != before);
        const QByteArray after = Bytes(document->Text());
        document->setFocus();
        QTest::keyClick(document, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Bytes(document->Text()), before);
        QTest::keyClick(document, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Bytes(document->Text()), after);
    }

    // Undo and redo select what they restored while it is short; a large
    // change (a whole text) leaves the caret at its start, nothing selected,
    // and a screen reader is told of no selection to speak.
    void undoSelectsOnlyWhatAReaderCanSpeak()
    {
        Show(QByteArray("abc"));
        QTest::keyClick(editor.get(), Qt::Key_End);
        QTest::keyClicks(editor.get(), QStringLiteral("de"));
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Text(), QByteArray("abc"));
        QTest::keyClick(editor.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE((QPair<std::size_t, std::size_t>{editor->Anchor(), editor->Caret()}),
                 (QPair<std::size_t, std::size_t>{3, 5}));  // "de" selected

        const QByteArray large = QByteArray("\xD6\xD0 abc\r\n").repeated(10000);
        WriteEditor(editor.get(), NarrowText(large.toStdString()));
        WriteEditor(editor.get(), NarrowText(large.toUpper().toStdString()));
        for (const auto key : {Qt::Key_Z, Qt::Key_Y}) {
            QTest::keyClick(editor.get(), key, Qt::ControlModifier);
            QCOMPARE(Text(), key == Qt::Key_Z ? large : large.toUpper());
            QCOMPARE((QPair<std::size_t, std::size_t>{editor->Anchor(), editor->Caret()}),
                     (QPair<std::size_t, std::size_t>{0, 0}));
            QCOMPARE(QAccessible::queryAccessibleInterface(editor.get())->textInterface()->selectionCount(), 0);
        }
    }

    void writingTheSameTextKeepsUndo()
    {
        Show(QByteArray("abc"));
        QTest::keyClick(editor.get(), Qt::Key_End);
        QTest::keyClick(editor.get(), Qt::Key_D);
        WriteEditor(editor.get(), NarrowText(std::string("abcd")));
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Text(), QByteArray("abc"));
    }

    void longLineWithoutBreaks()
    {
        // 2 MB of Chinese in one line: it opens, wraps, scrolls and edits.
        std::string text;
        for (int i = 0; i < 1 << 20; ++i)
            text += i % 50 == 49 ? "\xA1\xA3" : "\xD6\xD0";
        editor->SetText(text);
        QTRY_VERIFY(editor->verticalScrollBar()->isVisible());
        // The bar dragged to its end before the last piece was ever laid
        // out: the text's end shows on the last row.
        editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
        const int row = editor->fontMetrics().lineSpacing();
        const int last_row = (editor->viewport()->height() / row - 1) * row + row / 2;
        QCOMPARE(editor->RowEnd(editor->PositionAt(QPoint(10, last_row))), text.size());
        QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor->Caret(), text.size());
        QCOMPARE(editor->verticalScrollBar()->value(), editor->verticalScrollBar()->maximum());
        QTest::keyClick(editor.get(), Qt::Key_Left);
        QCOMPARE(editor->Caret(), text.size() - 2);
        QTest::keyClicks(editor.get(), QStringLiteral("x"));
        QCOMPARE(Text().right(3), QByteArray("x\xD6\xD0"));
        QTest::keyClick(editor.get(), Qt::Key_PageUp);
        QVERIFY(editor->Caret() < text.size() - 2);
        QCOMPARE(editor->Caret() % 2, 0u);  // never inside a character
        QTest::keyClick(editor.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(editor->verticalScrollBar()->value(), 0);
    }

    void scrollBarOnlyWhileTheTextIsLonger()
    {
        Show(QByteArray("short"));
        QVERIFY(!editor->verticalScrollBar()->isVisible());
        QByteArray lines;
        for (int i = 0; i < 100; ++i)
            lines += "line\n";
        Show(lines);
        QTRY_VERIFY(editor->verticalScrollBar()->isVisible());
        QCOMPARE(editor->horizontalScrollBar()->isVisible(), false);
    }

    void selectionIsHiddenWithoutFocus()
    {
        Show(QByteArray("selected text"));
        editor->SelectAll();
        const QColor highlight = editor->palette().color(QPalette::Highlight);
        auto shows_highlight = [&] {
            const QImage image = editor->viewport()->grab().toImage();
            for (int x = 0; x < 40; ++x)  // the row's top pixels: above the letters on every system's fonts
                if (image.pixelColor(x, 1) == highlight)
                    return true;
            return false;
        };
        QVERIFY(shows_highlight());
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        other.setFocus();
        QTRY_VERIFY(!editor->hasFocus());
        QVERIFY(!shows_highlight());
    }

    void contextMenuInChinese()
    {
        // The entries of Qt's own text editors, in Qt's Chinese texts, each
        // enabled when it can act: nothing is selected and the text can be
        // undone; the clipboard holds text.
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        Show(QByteArray("text"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), editor->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(editor->viewport(), &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = editor->findChild<QMenu*>()) != nullptr);
        // As shown: the text, its keys (in the text after a tab, or the
        // action's shortcut), whether it is enabled.
        auto entries = [](const QMenu* m) {
            QStringList texts;
            for (QAction* action : m->actions()) {
                if (action->isSeparator() || action->menu())
                    continue;
                QString text = action->text();
                if (!text.contains(u'\t') && !action->shortcut().isEmpty())
                    text += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
                texts << text + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
            }
            return texts;
        };
        QPlainTextEdit plain;
        plain.setPlainText(QStringLiteral("text"));
        plain.insertPlainText(QStringLiteral("!"));  // something to undo there too
        const std::unique_ptr<QMenu> standard(plain.createStandardContextMenu());
        QCOMPARE(entries(menu), entries(standard.get()));
        QVERIFY2(entries(menu).first().contains(QStringLiteral("撤消")), qPrintable(entries(menu).join(u'|')));
        menu->close();
    }

    void screenReadersHearEveryChange()
    {
        // Removed text comes as blanks (as Qt's editors send it), so the
        // reader's copy is compared where nothing was removed since.
        Show(QByteArray("\xD6\xD0\xCE\xC4 ab\r\ncd"));
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(editor.get())->textInterface();
        if (!HasScreenReaderBridge())
            QSKIP("the offscreen platform has no screen-reader bridge: runs in the desktop tests");
        QVERIFY(WaitForScreenReaderBridge(editor.get()));
        Reader reader;
        Listen(reader);
        QGuiApplication::clipboard()->setText(QStringLiteral("甲乙\n"));
        const std::function<void()> steps[] = {
            [&] { QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier); },
            [&] { QTest::keyClicks(editor.get(), QStringLiteral("xy")); },
            [&] { QTest::keyClick(editor.get(), Qt::Key_Backspace); },
            [&] { QTest::keyClick(editor.get(), Qt::Key_Home, Qt::ControlModifier); },
            [&] { QTest::keyClick(editor.get(), Qt::Key_Delete); },  // a whole 中
            [&] { QTest::keyClick(editor.get(), Qt::Key_Return); },
            [&] { QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier); },
            [&] { editor->SetText("\xD6\xD0 AB\r\nCD"); },  // a command's whole new text
            [&] { QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier); },
            [&] { QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
            [&] { editor->SetText(std::string("ab\0cd", 5)); },  // an import that held a zero byte
            [&] { QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier); },
            [&] { QTest::keyClick(editor.get(), Qt::Key_A, Qt::ControlModifier); },
            [&] {
                QInputMethodEvent commit;
                commit.setCommitString(QStringLiteral("中"));
                QApplication::sendEvent(editor.get(), &commit);
            },
            [&] { QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier); },
        };
        int step = 0;
        for (const auto& act : steps) {
            act();
            ++step;
            QVERIFY2(reader.faults.isEmpty(),
                     qPrintable(QStringLiteral("step %1: ").arg(step) + reader.faults.join(u';')));
            // The reader holds the text exactly: what went was told as it was.
            const QString now = text->text(0, text->characterCount());
            QVERIFY2(reader.text == now,
                     qPrintable(QStringLiteral("step %1: '%2' for '%3'").arg(step).arg(reader.text, now)));
            QCOMPARE(reader.caret, text->cursorPosition());
        }
    }

    // With a reader listening (Qt's events, as its bridge reads them): what
    // Backspace and Delete erase is told as it was, the selection as it
    // grows and when it goes, and the text is one run of attributes in
    // Chinese (readers join runs to read a line).
    void screenReadersAreToldWhatWentAndTheSelection()
    {
        Show("\xD6\xD0\xCE\xC4"
             "ab\r\ncd");  // 中文ab CR LF cd
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(editor.get())->textInterface();
        if (!HasScreenReaderBridge())
            QSKIP("the offscreen platform has no screen-reader bridge: runs in the desktop tests");
        QVERIFY(WaitForScreenReaderBridge(editor.get()));
        Reader reader;
        Listen(reader);
        QTest::keyClick(editor.get(), Qt::Key_Home, Qt::ControlModifier);
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(editor.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor.get(), Qt::Key_Right);  // to the selection's end, which goes
        QCOMPARE(reader.selections, QStringList({"0-1", "0-2", "0-3", "3-3"}));
        QTest::keyClick(editor.get(), Qt::Key_Backspace);  // a
        QTest::keyClick(editor.get(), Qt::Key_Delete);  // b
        QTest::keyClick(editor.get(), Qt::Key_Delete);  // the line break, one character
        QTest::keyClick(editor.get(), Qt::Key_Home);
        QTest::keyClick(editor.get(), Qt::Key_Delete);  // 中
        QVERIFY2(reader.faults.isEmpty(), qPrintable(reader.faults.join(u';')));
        QCOMPARE(reader.text, QStringLiteral("文cd"));
        QCOMPARE(reader.selections.size(), 4);  // nothing selected since: nothing more told

        int start = -1;
        int end = -1;
        for (const int offset : {0, 2, 3}) {
            QCOMPARE(text->attributes(offset, &start, &end), QStringLiteral("language:zh-CN;"));
            QCOMPARE(start, 0);
            QCOMPARE(end, 3);
        }
    }

    void screenReadersAskForEveryBoundary()
    {
        // 中文测试。Second one. 第三\r\nnext line
        Show(QByteArray("\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA1\xA3Second one. \xB5\xDA\xC8\xFD\r\nnext line"));
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(editor.get())->textInterface();
        const int count = text->characterCount();
        QCOMPARE(count, 29);
        struct Ask {
            int offset;
            QAccessible::TextBoundaryType type;
            QString expected;
            int start;
        };
        const Ask asks[] = {
            {0, QAccessible::CharBoundary, QStringLiteral("中"), 0},
            {1, QAccessible::CharBoundary, QStringLiteral("文"), 1},
            {0, QAccessible::WordBoundary, QStringLiteral("中文测试。"), 0},  // a run of double-byte characters
            {6, QAccessible::WordBoundary, QStringLiteral("Second"), 5},
            {0, QAccessible::SentenceBoundary, QStringLiteral("中文测试。"), 0},
            {7, QAccessible::SentenceBoundary, QStringLiteral("Second one. "), 5},
            {18, QAccessible::SentenceBoundary, QStringLiteral("第三\n"), 17},  // with the break it ends
            {3, QAccessible::ParagraphBoundary, QStringLiteral("中文测试。Second one. 第三\n"), 0},
            {22, QAccessible::ParagraphBoundary, QStringLiteral("next line"), 20},
            {22, QAccessible::LineBoundary, QStringLiteral("next line"), 20},
            {29, QAccessible::WordBoundary, QStringLiteral("line"), 25},  // at the end: the last word
            {5, QAccessible::NoBoundary, text->text(0, count), 0},
        };
        for (const Ask& ask : asks) {
            int start = -1;
            int end = -1;
            const QString got = text->textAtOffset(ask.offset, ask.type, &start, &end);
            QCOMPARE(got, ask.expected);
            QCOMPARE(start, ask.start);
            QCOMPARE(end, ask.start + ask.expected.size());
        }
        // Every offset and kind answers, and what it names holds the offset.
        for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                QAccessible::ParagraphBoundary, QAccessible::LineBoundary}) {
            for (int offset = 0; offset < count; ++offset) {
                int start = -1;
                int end = -1;
                const QString at = text->textAtOffset(offset, type, &start, &end);
                QVERIFY(start <= offset && offset < end);
                QCOMPARE(at, text->text(start, end));
                const QString before = text->textBeforeOffset(offset, type, &start, &end);
                QVERIFY(end <= offset || before.isEmpty());
                const QString after = text->textAfterOffset(offset, type, &start, &end);
                QVERIFY(start > offset || after.isEmpty());
            }
        }
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAfterOffset(0, QAccessible::SentenceBoundary, &start, &end), QStringLiteral("Second one. "));
        QCOMPARE(text->textBeforeOffset(6, QAccessible::WordBoundary, &start, &end), QStringLiteral("中文测试。"));
    }

    void theCaretStaysAtACharacterStartAfterAnEdit()
    {
        // A lone lead byte and the byte that comes to follow it may pair
        // (B0 61 is a character): the caret next to them goes to the start
        // of the character they make, never inside it.
        struct Case {
            const char* name;
            QByteArray text;
            int caret;
            Qt::Key key;
            QByteArray result;
        };
        const Case cases[] = {
            {"Backspace brings B0 and a together",
             QByteArray("\xB0"
                        "1a"),
             2, Qt::Key_Backspace,
             QByteArray("\xB0"
                        "a")},
            {"Delete brings B0 and a together",
             QByteArray("\xB0"
                        "1a"),
             1, Qt::Key_Delete,
             QByteArray("\xB0"
                        "a")},
            {"Backspace brings 81 and a together after a letter",
             QByteArray("x\x81"
                        "1a"),
             3, Qt::Key_Backspace,
             QByteArray("x\x81"
                        "a")},
        };
        for (const Case& c : cases) {
            Show(c.text);
            editor->SetSelection(static_cast<std::size_t>(c.caret), static_cast<std::size_t>(c.caret));
            QTest::keyClick(editor.get(), c.key);
            QCOMPARE(Text(), c.result);
            QVERIFY2(editor->Model().CharStartAtOrBefore(editor->Caret()) == editor->Caret(), c.name);
            QVERIFY2(editor->Model().CharStartAtOrBefore(editor->Anchor()) == editor->Anchor(), c.name);
        }
    }

    void screenReadersOffsetsOutOfRangeAreClampedOrEmpty()
    {
        // Offsets a reader may send: before the start, past the end, reversed.
        // Each is answered (clamped, or empty) as Qt's own editors answer it;
        // none is refused, and the text stays as it was.
        const QByteArray bytes("\xD6\xD0\xCE\xC4 ab\r\ncd");  // 中文 ab, cd: 8 characters
        Show(bytes);
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(editor.get())->textInterface();
        const int count = text->characterCount();
        QCOMPARE(count, 8);
        struct Range {
            int start;
            int end;
            QString expected;
        };
        const Range ranges[] = {
            {-1, 5, QString()},  // -1 is the end: reversed
            {-7, 2, QStringLiteral("中文")},  // before the start: from the start
            {5, 2, QString()},
            {6, 1000000, QStringLiteral("cd")},
            {1000000, 1000001, QString()},
            {0, -1, QStringLiteral("中文 ab\ncd")},
            {-7, -7, QString()},
        };
        for (const Range& r : ranges)
            QCOMPARE(text->text(r.start, r.end), r.expected);
        for (const int offset : {-7, -1, count, count + 1, 1000000, INT_MAX}) {
            for (const auto type :
                 {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                  QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
                using Ask = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
                for (const Ask ask :
                     {&QAccessibleTextInterface::textAtOffset, &QAccessibleTextInterface::textBeforeOffset,
                      &QAccessibleTextInterface::textAfterOffset}) {
                    int start = -2;
                    int end = -2;
                    const QString got = (text->*ask)(offset, type, &start, &end);
                    QVERIFY(0 <= start && start <= end && end <= count);
                    QCOMPARE(got, text->text(start, end));
                }
            }
            if (offset == -7)
                QCOMPARE(text->characterRect(offset), text->characterRect(0));
            else
                (void)text->characterRect(offset);  // the end's box, or none
            text->setCursorPosition(offset);
            QVERIFY(0 <= text->cursorPosition() && text->cursorPosition() <= count);
            text->setSelection(0, offset, 3);
            text->addSelection(3, offset);
            int start = -2;
            int end = -2;
            text->selection(0, &start, &end);
            QVERIFY(0 <= start && start <= end && end <= count);
            text->selection(offset, &start, &end);
            text->removeSelection(offset);
            text->scrollToSubstring(offset, offset);
        }
        QCOMPARE(text->offsetAtPoint(QPoint(-100000, -100000)), -1);
        QCOMPARE(Text(), bytes);
    }

    void characterBoxesComeFromTheRowsInView()
    {
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += "\xD6\xD0"
                     "a\r\n";
        Show(lines);
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(editor.get())->textInterface();
        const QRect view(editor->viewport()->mapToGlobal(QPoint(0, 0)), editor->viewport()->size());
        const QRect first = text->characterRect(0);  // 中
        const QRect second = text->characterRect(1);  // a
        QVERIFY(view.contains(first));
        QVERIFY(view.contains(second));
        QVERIFY(first.width() > second.width());  // a Chinese character is wider than a letter
        QCOMPARE(second.left(), first.right() + 1);
        QCOMPARE(text->offsetAtPoint(first.center()), 0);
        QCOMPARE(text->offsetAtPoint(second.center()), 1);
        QCOMPARE(text->characterRect(3).top(), first.bottom() + 1);  // the next line
        QCOMPARE(text->characterRect(3 * 150), QRect());  // far below the view: no box
        QCOMPARE(text->offsetAtPoint(view.bottomRight() + QPoint(5, 5)), -1);
        QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(view.contains(text->characterRect(3 * 199)));  // in view now
    }

    void caretBoxWithTheLayoutCacheFull()
    {
        // More rows in view than pieces are kept laid out: asking for the
        // caret's box lays out every piece above it (ASan would see a piece
        // used after the cache dropped it).
        editor->resize(481, 4000);
        QByteArray lines;
        for (int i = 0; i < 400; ++i)
            lines += "x\n";
        Show(lines);
        editor->SetSelection(2 * 150, 2 * 150);
        QTest::keyClicks(editor.get(), QStringLiteral("y"));  // the text changed: nothing is laid out
        const QRect caret = editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QCOMPARE(caret.top(), editor->viewport()->y() + 150 * editor->fontMetrics().lineSpacing());
        QVERIFY(caret.left() > 2);
    }

    void inputMethodReplacesAroundTheCaretAndSelects_data()
    {
        QTest::addColumn<int>("replaceFrom");  // units from the caret
        QTest::addColumn<int>("replaceLength");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("selectFrom");  // units from the line's start; -1: no selection asked
        QTest::addColumn<int>("selectLength");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        // The line "ab中文\r\n" with the caret after 中 (byte 4, unit 3).
        // clang-format off
        QTest::newRow("the character before") << -1 << 1 << "X" << -1 << 0 << QByteArray("abX\xCE\xC4\r\n") << 3 << 3;
        QTest::newRow("the one after, erased") << 0 << 1 << "" << -1 << 0 << QByteArray("ab\xD6\xD0\r\n") << 4 << 4;
        QTest::newRow("two before, by a Chinese one") << -2 << 2 << "\u56FD" << -1 << 0 << QByteArray("a\xB9\xFA\xCE\xC4\r\n") << 3 << 3;
        QTest::newRow("from before the line's start") << -9 << 8 << "" << -1 << 0 << QByteArray("\xD6\xD0\xCE\xC4\r\n") << 0 << 0;
        QTest::newRow("a selection asked for") << 0 << 0 << "" << 1 << 2 << QByteArray("ab\xD6\xD0\xCE\xC4\r\n") << 1 << 4;
        QTest::newRow("committed, then selected") << 0 << 0 << "x" << 0 << 1 << QByteArray("ab\xD6\xD0x\xCE\xC4\r\n") << 0 << 1;
        // clang-format on
    }

    void inputMethodReplacesAroundTheCaretAndSelects()
    {
        QFETCH(int, replaceFrom);
        QFETCH(int, replaceLength);
        QFETCH(QString, commit);
        QFETCH(int, selectFrom);
        QFETCH(int, selectLength);
        Show(QByteArray("first\r\nab\xD6\xD0\xCE\xC4\r\n"));
        const std::size_t line = 7;
        editor->SetSelection(line + 4, line + 4);
        QList<QInputMethodEvent::Attribute> attributes;
        if (selectFrom >= 0)
            attributes.append({QInputMethodEvent::Selection, selectFrom, selectLength, {}});
        QInputMethodEvent event(QString(), attributes);
        event.setCommitString(commit, replaceFrom, replaceLength);
        QApplication::sendEvent(editor.get(), &event);
        QFETCH(QByteArray, text);
        QCOMPARE(Text(), "first\r\n" + text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QCOMPARE(editor->Anchor(), line + anchor);
        QCOMPARE(editor->Caret(), line + caret);
        QCOMPARE(editor->inputMethodQuery(Qt::ImCursorPosition).toInt(),
                 static_cast<int>(NarrowToEditor(text.left(caret).toStdString()).size()));
    }

    void inputMethodTextIsDrawnAsAsked()
    {
        Show(QByteArray());
        // Without formats: underlined, unlike the same text typed.
        QInputMethodEvent plain(QStringLiteral("zhong"), {});
        QApplication::sendEvent(editor.get(), &plain);
        const QImage composing = editor->viewport()->grab().toImage();
        QInputMethodEvent done;
        done.setCommitString(QStringLiteral("zhong"));
        QApplication::sendEvent(editor.get(), &done);
        const QImage typed = editor->viewport()->grab().toImage();
        // The underline: a row of the first line dark across the whole
        // word; no row of the typed word is (a letter's stroke is short).
        const int word = editor->fontMetrics().horizontalAdvance(QStringLiteral("zhong"));
        auto longest_dark_run = [&](const QImage& image) {
            int longest = 0;
            for (int y = 0; y < editor->fontMetrics().lineSpacing() + 2; ++y) {
                int run = 0;
                for (int x = 0; x < image.width(); ++x) {
                    run = image.pixelColor(x, y).lightness() < 128 ? run + 1 : 0;
                    longest = std::max(longest, run);
                }
            }
            return longest;
        };
        QVERIFY2(longest_dark_run(composing) >= word * 9 / 10,
                 qPrintable(QString::number(longest_dark_run(composing)) + " of " + QString::number(word)));
        QVERIFY2(longest_dark_run(typed) < word / 2, qPrintable(QString::number(longest_dark_run(typed))));
        // The part being converted highlighted as the input method asks.
        QTextCharFormat active;
        active.setBackground(QColor(255, 0, 0));
        QTextCharFormat rest;
        rest.setFontUnderline(true);
        QInputMethodEvent segments(QStringLiteral("zhong guo"), {{QInputMethodEvent::TextFormat, 0, 5, active},
                                                                 {QInputMethodEvent::TextFormat, 5, 4, rest},
                                                                 {QInputMethodEvent::Cursor, 5, 1, {}}});
        QApplication::sendEvent(editor.get(), &segments);
        const QImage highlighted = editor->viewport()->grab().toImage();
        int red = 0;
        for (int y = 0; y < editor->fontMetrics().lineSpacing(); ++y)
            for (int x = 0; x < highlighted.width(); ++x)
                red += highlighted.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
        QVERIFY2(red > 20, qPrintable(QString::number(red)));
        QCOMPARE(Text(), QByteArray("zhong"));  // nothing entered yet
    }

    void hexMarksAreFilledBoxes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("boxes");
        QTest::newRow("a byte that is no character") << QByteArray("\xFF") << 1;
        QTest::newRow("two side by side") << QByteArray("\xFF\x81") << 2;
        QTest::newRow("control bytes") << QByteArray("\x01\x02\x7F") << 3;
    }

    void hexMarksAreFilledBoxes()
    {
        // A byte that is no character or a control byte shows as small light
        // digits on a box filled with the text colour, not as letters; each
        // byte has a box of its own, so that FF then 81 does not read "FF81".
        QFETCH(QByteArray, bytes);
        QFETCH(int, boxes);
        Show(bytes);
        editor->clearFocus();  // no caret in the picture
        const QImage image = editor->viewport()->grab().toImage();
        // Dark: nearer the text colour than the ground (the box's smoothed
        // edges included, so that two boxes touching read as one).
        const int middle = (editor->palette().color(QPalette::Text).lightness() +
                            editor->palette().color(QPalette::Base).lightness()) /
                           2;
        QList<int> widths;  // of each run of columns with the box's colour
        bool in_box = false;
        for (int x = 0; x < 40 * bytes.size(); ++x) {
            int filled = 0;
            for (int y = 0; y < editor->fontMetrics().lineSpacing(); ++y)
                filled += image.pixelColor(x, y).lightness() < middle ? 1 : 0;
            if (filled >= 3 && !in_box)
                widths << 0;
            in_box = filled >= 3;
            if (in_box)
                ++widths.last();
        }
        QCOMPARE(widths.size(), boxes);
        for (const int width : widths)
            QVERIFY2(width > 8, qPrintable(QString::number(width)));
    }

    void everyPairIsDrawnReadAndWalkedAsTheCoreCountsIt()
    {
        // The character bounds, stated here as a rule: CR LF, a lead byte
        // (81..FE) with a trail byte (40..7E, 80..FE), whether the code page
        // assigns the pair or not, else one byte. Every two bytes (no zero),
        // each followed by 测 and a blank, then lone lead bytes before ASCII,
        // a line break and the end: the editor draws each character as the
        // core shows it alone (an unassigned pair as one box of its four
        // digits: A2 E3, the euro sign of GB18030, never takes 测's first
        // byte), a screen reader gets one character for each, and the caret
        // and the selection step over them.
        std::string text;
        for (unsigned first = 1; first < 256; ++first) {
            for (unsigned second = 1; second < 256; ++second)
                text += {static_cast<char>(first), static_cast<char>(second), '\xB2', '\xE2', ' '};
            text += '\n';
        }
        text += "\x81 \x81"
                "0\x81?\x81\x7F\x81\r\n\x81\n\x81";
        const auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
        const auto trail = [](unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; };
        struct Char {
            std::size_t begin;
            std::size_t length;
        };
        std::vector<Char> chars;
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            const auto next = static_cast<unsigned char>(i + 1 < text.size() ? text[i + 1] : 0);
            const std::size_t length = (b == '\r' && next == '\n') || (lead(b) && trail(next)) ? 2 : 1;
            chars.push_back({i, length});
            i += length;
        }
        const auto is_break = [&](const Char& c) { return text[c.begin] == '\r' || text[c.begin] == '\n'; };
        // A character alone as the core shows it: its unit, or a mark of
        // its bytes' digits (no character, or a control byte).
        struct Shown {
            QString drawn;
            bool mark;
            QChar read;
        };
        const auto shown = [&](const Char& c) -> Shown {
            const std::string_view bytes(text.data() + c.begin, c.length);
            const std::u16string alone = NarrowToEditor(bytes);
            const auto b = static_cast<unsigned char>(bytes[0]);
            const bool control = c.length == 1 && ((b < 0x20 && b != '\t') || b == 0x7F);
            if (alone.size() == 1 && !IsEditorEscape(alone[0]))
                return {control ? QString() : QString(QChar(alone[0])), control, QChar(alone[0])};
            return {QString(), true, QChar(QChar::ReplacementCharacter)};
        };
        Show(Bytes(text));

        // Drawn, piece by piece (a line each), with the map from bytes.
        std::size_t k = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            const EditorLayout::PieceRef piece = editor->DrawnPiece(pos);
            QString expected;
            std::vector<std::pair<int, int>> marks;
            for (; k < chars.size() && chars[k].begin < piece->end; ++k) {
                const Char& c = chars[k];
                QCOMPARE(piece->Unit(c.begin - piece->begin), static_cast<int>(expected.size()));
                Shown s = shown(c);
                if (s.mark) {
                    s.drawn = QString::fromLatin1(Bytes(text.substr(c.begin, c.length)).toHex().toUpper());
                    marks.emplace_back(static_cast<int>(expected.size()), static_cast<int>(s.drawn.size()));
                }
                expected += s.drawn;
            }
            QCOMPARE(piece->layout->text(), expected);
            QVERIFY(piece->marks == marks);
            if (k < chars.size() && is_break(chars[k]))
                ++k;
            pos = k < chars.size() ? chars[k].begin : text.size();
        }
        QCOMPARE(k, chars.size());

        // Read: one character for each, a break as "\n", no character as U+FFFD.
        QString read;
        for (const Char& c : chars)
            read += is_break(c) ? QChar(u'\n') : shown(c).read;
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(editor.get())->textInterface();
        QCOMPARE(reader->characterCount(), static_cast<int>(chars.size()));
        QCOMPARE(reader->text(0, reader->characterCount()), read);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            QCOMPARE(editor->CharPosition(static_cast<int>(i)), chars[i].begin);
            QCOMPARE(editor->CharIndex(chars[i].begin), static_cast<int>(i));
        }

        // Walked by keys over the pairs A2 D0 to A2 FF (A2 E3 among them).
        std::size_t at = 0;
        while (chars[at].begin < 0xA1 * (255 * 5 + 1) + (0xD0 - 1) * 5)
            ++at;
        editor->SetSelection(chars[at].begin, chars[at].begin);
        for (; !is_break(chars[at]); ++at) {
            QTest::keyClick(editor.get(), Qt::Key_Right, Qt::ShiftModifier);
            QCOMPARE(editor->Anchor(), chars[at].begin);
            QCOMPARE(editor->Caret(), chars[at].begin + chars[at].length);
            QTest::keyClick(editor.get(), Qt::Key_Right);
            QCOMPARE(editor->Caret(), chars[at].begin + chars[at].length);
        }
    }

    void readersAreToldAtMostAMillionCharactersAtOnce()
    {
        // One line of 1.5 million characters: the text asked for (the whole
        // selection after Ctrl+A, the value), and the paragraph or whole text
        // around an offset, are told as a million of them at most, their
        // offsets saying which (sentences end within a few KB of any offset).
        const int most = static_cast<int>(kMostToldChars);
        Show(QByteArray(most + most / 2, 'x') + "\xA1\xA3 end");  // 。
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editor.get());
        QAccessibleTextInterface* reader = accessible->textInterface();
        const int count = reader->characterCount();
        QCOMPARE(count, most + most / 2 + 5);
        QTest::keyClick(editor.get(), Qt::Key_A, Qt::ControlModifier);
        int start = -1;
        int end = -1;
        reader->selection(0, &start, &end);
        QCOMPARE((QPair<int, int>(start, end)), (QPair<int, int>(0, count)));
        QCOMPARE(reader->text(start, end), QString(most, u'x'));
        QCOMPARE(accessible->text(QAccessible::Value).size(), most);
        for (const auto& [offset, type] :
             {std::pair{10, QAccessible::ParagraphBoundary}, std::pair{most + 100, QAccessible::NoBoundary},
              std::pair{count - 2, QAccessible::ParagraphBoundary}}) {
            const QString told = reader->textAtOffset(offset, type, &start, &end);
            QCOMPARE(told.size(), most);
            QCOMPARE(end - start, most);
            QVERIFY2(start <= offset && offset < end, qPrintable(QStringLiteral("%1..%2").arg(start).arg(end)));
            QCOMPARE(told, reader->text(start, end));
        }
        // Short items are told whole.
        QCOMPARE(reader->textAtOffset(count - 2, QAccessible::WordBoundary, &start, &end), QStringLiteral("end"));
    }

    void paragraphsUpTo64KBWrapAsOne()
    {
        // A 60 KB paragraph of Chinese and English wraps exactly as Qt
        // wraps it whole.
        QByteArray paragraph;
        while (paragraph.size() < 60000)
            paragraph += "\xD6\xD0\xCE\xC4\xBE\xE4\xD7\xD3\xA3\xAC some words here. ";
        Show(paragraph);
        QTextLayout whole(ReaderTextOf(paragraph), editor->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(editor->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
        whole.setTextOption(option);
        whole.beginLayout();
        QList<int> expected;
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(editor->viewport()->width() - 4);
            expected << line.textStart();
        }
        whole.endLayout();
        QList<int> rows;
        for (std::size_t pos = 0; pos < static_cast<std::size_t>(paragraph.size()); pos = editor->RowEnd(pos))
            rows << editor->CharIndex(editor->RowStart(pos));
        QCOMPARE(rows, expected);

        // Longer: a new row may begin where a piece ends, but never inside a word.
        QByteArray longer;
        while (longer.size() < 300000)
            longer += "wordy words without any end ";
        Show(longer);
        for (std::size_t pos = 0; pos < static_cast<std::size_t>(longer.size()); pos = editor->RowEnd(pos)) {
            const std::size_t start = editor->RowStart(pos);
            QVERIFY2(start == 0 || longer[static_cast<qsizetype>(start) - 1] == ' ',
                     qPrintable(QString::number(start)));
        }
    }

    void piecesKeptFromTheChangesEqualAFreshCount()
    {
        // The pieces themselves are tested on their own; here: the editor
        // keeps them through typing, undo and redo and whole new texts.
        const std::string long_line = std::string(150000, 'w') + " end\r\n";
        editor->SetText("a\r\n" + long_line + "b");
        DocumentEditor fresh;
        const std::function<void()> steps[] = {
            [&] { editor->SetSelection(3, 3), editor->InsertText(QStringLiteral("\n"), true); },
            [&] { editor->SetSelection(70000, 70000), editor->InsertText(QStringLiteral("\r\n"), false); },
            [&] { editor->Undo(); },
            [&] { editor->Redo(); },
            [&] { editor->SetText(long_line + long_line); },
            [&] { editor->SelectAll(), editor->InsertText(QStringLiteral("x"), false); },
            [&] { editor->Undo(); },
        };
        for (const auto& step : steps) {
            step();
            fresh.SetText(std::string(editor->Text()));
            QCOMPARE(editor->PieceCount(), fresh.PieceCount());
        }
    }

    void piecesKeptAcrossChangesLookAsIfNew()
    {
        // Laid-out pieces the changes did not touch are kept (moved with
        // their bytes); the view must look as a fresh editor's with the same
        // text and top, after every change.
        std::string text;
        for (int k = 0; k < 30; ++k)
            text += k % 7 == 3 ? std::string(3000, 'w') + " \xFF\x81\r\n"
                               : "\xD6\xD0 line " + std::to_string(10 + k) + "\r\n";
        editor->SetText(text);
        editor->clearFocus();  // no caret in either picture
        DocumentEditor fresh;
        fresh.setFocusPolicy(Qt::NoFocus);
        fresh.resize(editor->size());
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        // Lines of the same length, so that a piece that moved has the same
        // bounds as another one had before.
        const std::function<void()> changes[] = {
            [&] { editor->SetSelection(3, 5), editor->InsertText(QStringLiteral("LI"), false); },
            [&] { editor->SetSelection(12, 12), editor->InsertText(QStringLiteral("\u4E2D line 99\n"), false); },
            [&] { editor->SetSelection(40, 40), editor->InsertText(QStringLiteral("ab"), true); },
            [&] { editor->SetSelection(41, 41), editor->InsertText(QStringLiteral("c\n"), true); },
            [&] { editor->SetSelection(3, 3), editor->InsertText(QStringLiteral("\u4E2D"), false); },
            [&] { editor->SetSelection(1000, 1010), editor->DeleteSelection(); },
            [&] { editor->Undo(); },
            [&] { editor->SetSelection(200, 200), editor->InsertText(QString(5000, u'x'), false); },
            [&] { editor->SetSelection(0, 30), editor->DeleteSelection(); },
        };
        int step = 0;
        for (const auto& change : changes) {
            for (const int value : {0, editor->verticalScrollBar()->maximum() / 3}) {
                editor->verticalScrollBar()->setValue(value);
                (void)editor->viewport()->grab();  // the pieces in view laid out before the change
            }
            change();
            for (const int value : {0, editor->verticalScrollBar()->maximum() / 3}) {
                editor->verticalScrollBar()->setValue(value);
                fresh.SetText(std::string(editor->Text()));
                QTRY_COMPARE(fresh.viewport()->size(), editor->viewport()->size());  // its scroll bar shown
                fresh.verticalScrollBar()->setValue(value);
                QCOMPARE(fresh.verticalScrollBar()->maximum(), editor->verticalScrollBar()->maximum());
                QVERIFY2(editor->viewport()->grab().toImage() == fresh.viewport()->grab().toImage(),
                         qPrintable(QStringLiteral("change %1, bar at %2").arg(step).arg(value)));
            }
            ++step;
        }
    }

    void screenReadersReadTheText()
    {
        Show(QByteArray("\xD6\xD0 ab\r\ncd"));
        editor->SetSelection(3, 4);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editor.get());
        QVERIFY(accessible);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("中 ab\ncd"));
        QCOMPARE(text->cursorPosition(), 3);  // in characters: 中, blank, a
        QCOMPARE(text->selectionCount(), 1);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(start, 2);
        QCOMPARE(end, 3);
    }
};

QTEST_MAIN(DocumentEditorTest)
#include "test_document_editor.moc"
