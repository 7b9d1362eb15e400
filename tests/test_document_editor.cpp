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
#include <QTest>
#include <QTimer>

#include "document_editor.h"
#include "editor_access.h"
#include "form1.h"
#include "skin.h"

using namespace wexlor;

Q_DECLARE_METATYPE(std::string)

namespace {

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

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

private slots:
    void initTestCase()
    {
        LoadChineseTranslations(*qApp);
        ApplySkin(*qApp);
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

    void cleanup() { editor.reset(); }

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
        QCOMPARE(Text(), QByteArray("ab\xD6\xD0??"));
        QCOMPARE(editor->inputMethodQuery(Qt::ImCursorPosition).toInt(), 5);  // in UTF-16 units of the line
        QCOMPARE(editor->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab中??"));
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
        TForm1 form;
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
            for (int x = 0; x < 40; ++x)
                if (image.pixelColor(x, editor->fontMetrics().lineSpacing() / 2) == highlight)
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
        Show(QByteArray("text"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), editor->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(editor->viewport(), &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = editor->findChild<QMenu*>()) != nullptr);
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        QCOMPARE(texts.size(), 7);
        QVERIFY2(texts.first().contains(QStringLiteral("撤消")), qPrintable(texts.join(u'|')));  // Qt's own texts
        QVERIFY2(texts.last().contains(QStringLiteral("全选")), qPrintable(texts.join(u'|')));
        menu->close();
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
