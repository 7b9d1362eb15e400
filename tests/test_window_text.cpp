// The editors as narrow text: what is typed, pasted and committed reads back byte for byte, zero bytes never enter, undo wherever the focus is.
// The window, driven for real on the offscreen platform.
#include <QLabel>

#include "window_test.h"

class TextTest : public WindowTest {
    Q_OBJECT

    // What the result notice says now.
    QString NoticeText() const { return form->findChild<QLabel*>(QStringLiteral("ResultNotice"))->text(); }

private slots:
    void typedTextReadsAsNarrow()
    {
        // Text outside ASCII arrives as the input method or a paste gives it.
        Commit(Doc(), QStringLiteral("中a"));
        QTest::keyClick(Doc(), Qt::Key_Return);
        Commit(Doc(), QStringLiteral("€한"));
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0"
                                             "a\r\n\x80?"));
        QTest::keyClick(Editor("RichEdit2"), Qt::Key_Return);  // Enter breaks the line in the small editors too
        QCOMPARE(Bytes(ReadEditor(Editor("RichEdit2"))), QByteArray("\r\n"));
    }

    void editorRoundTrip_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("lone CR") << QByteArray("one\rtwo");
        QTest::newRow("lone LF") << QByteArray("one\ntwo\n");
        QTest::newRow("mixed breaks") << QByteArray("\n\r\r\n\r");
        QTest::newRow("0xFF") << QByteArray("\xFF");
        QTest::newRow("lone lead byte at the end") << QByteArray("\xD6\xD0\xB0");
        QTest::newRow("lead byte before a blank") << QByteArray("\x81 x");
        QTest::newRow("TAB") << QByteArray("a\tb");
        QTest::newRow("control bytes") << QByteArray("\x01\x02\x1B\x1F\x7F");
        QTest::newRow("Chinese") << QByteArray("\xD6\xD0\xCE\xC4\x81\x41\x80");
        // clang-format on
    }

    void editorRoundTrip()
    {
        QFETCH(QByteArray, text);
        WriteEditor(Doc(), N(text.toStdString()));
        QCOMPARE(DocumentBytes(), text);
        // Written again, the same text is recognised and nothing is sent.
        int changes = 0;
        connect(Doc(), &DocumentEditor::textChanged, this, [&changes] { ++changes; });
        WriteEditor(Doc(), N(text.toStdString()));
        QCOMPARE(changes, 0);
        WriteEditor(Doc(), N(text.toStdString() + "x"));
        QCOMPARE(changes, 1);
    }

    void writingTheSameTextSendsNothing()
    {
        WriteEditor(Doc(), N("hello world"));
        Doc()->SetSelection(2, 7);
        int changes = 0;
        connect(Doc(), &DocumentEditor::textChanged, this, [&changes] { ++changes; });
        WriteEditor(Doc(), N("hello world"));
        QCOMPARE(changes, 0);
        QCOMPARE(Doc()->Anchor(), 2u);
        QCOMPARE(Doc()->Caret(), 7u);
        WriteEditor(Doc(), N("other"));
        QCOMPARE(changes, 1);
    }

    void zeroByteTruncates()
    {
        WriteEditor(Doc(), N(std::string_view("ab\0cd", 5)));
        QCOMPARE(DocumentBytes(), QByteArray("ab"));
    }

    void undoOfAnImportThatHeldAZeroByte_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("imported");
        QTest::newRow("empty document") << QByteArray() << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("one letter") << QByteArray() << QByteArray("a\0", 2) << QByteArray("a");
        QTest::newRow("over a text") << QByteArray("abc") << QByteArray("AB\0CD", 5) << QByteArray("AB");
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
        // The import says where the zero byte cut it (its place counted from 1),
        // and how much was left out.
        const SeenBox seen = RecordBox([&] { form->OpenFile(NativePath(path)); });
        QVERIFY(seen.shown);
        QVERIFY2(seen.text.contains(QStringLiteral("第 %1 字节").arg(imported.size() + 1)) &&
                     seen.text.contains(QStringLiteral(" %1 个字节").arg(file.size() - imported.size())),
                 qPrintable(seen.text));
        QCOMPARE(DocumentBytes(), imported);
        QApplication::setActiveWindow(form.get());
        Doc()->setFocus();
        QTest::keyClick(Doc(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), before);
        QCOMPARE(NoticeText(), QStringLiteral("已撤销：导入。"));
        QTest::keyClick(Doc(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), imported);
        QCOMPARE(NoticeText(), QStringLiteral("已重做：导入。"));
    }

    // Undo and redo work wherever the focus is but in the small editors,
    // and say what they undid or redid.
    void undoWhereverTheFocusIs()
    {
        TypeDocument("abc");
        QApplication::setActiveWindow(form.get());
        // Right after a click on 转成大写 the focus is on its button.
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        QTRY_VERIFY(Button("Button2")->hasFocus());
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        QTest::keyClick(Button("Button2"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), QByteArray("abc"));
        QCOMPARE(NoticeText(), QStringLiteral("已撤销：转成大写。"));
        QTest::keyClick(Button("Button2"), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        QCOMPARE(NoticeText(), QStringLiteral("已重做：转成大写。"));
        QTest::keyClick(Button("Button2"), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(Button("Button2"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        // The small editors keep their own undo.
        QPlainTextEdit* source = Editor("RichEdit2");
        source->setFocus();
        QTRY_VERIFY(source->hasFocus());
        QTest::keyClicks(source, QStringLiteral("xy"));
        QTest::keyClick(source, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(source->toPlainText(), QString());
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
        QTest::keyClick(source, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }

    void zeroCharacterNeverEntersAnEditor_data()
    {
        // clang-format off
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("way");
        for (const char* editor : {"RichEdit1", "RichEdit2", "RichEdit3"})
            for (const char* way : {"paste", "drop", "input method"})
                QTest::addRow("%s %s", editor, way) << editor << way;
        // clang-format on
    }

    void zeroCharacterNeverEntersAnEditor()
    {
        QFETCH(QString, editor);
        QFETCH(QString, way);
        auto* target = form->findChild<QAbstractScrollArea*>(editor);
        QVERIFY(target);
        auto* plain = qobject_cast<QPlainTextEdit*>(target);
        auto read = [&] { return plain ? Bytes(ReadEditor(plain)) : DocumentBytes(); };
        if (plain) {
            WriteEditor(plain, N("ab"));
            plain->moveCursor(QTextCursor::End);
        } else {
            WriteEditor(Doc(), N("ab"));
            Doc()->SetSelection(2, 2);
        }
        target->setFocus();
        const QString text = QStringLiteral("xy") + QChar(u'\0') + QStringLiteral("z");
        if (way == "paste") {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        } else if (way == "drop") {
            auto* mime = new QMimeData;
            mime->setText(text);
            const QPoint end = plain ? plain->cursorRect().center() : QPoint(target->viewport()->width() - 4, 4);
            QDragEnterEvent enter(end, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &enter);  // the drop goes where the drag entered
            QDropEvent drop(end, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &drop);
            delete mime;
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(target, &commit);
        }
        QCOMPARE(read(), QByteArray("abxy"));
        if (plain)
            QVERIFY(!plain->toPlainText().contains(QChar(u'\0')));
    }

    // Enter types the document's own line break, in all three editors, and a
    // pasted text's breaks become it too: a lone LF in a document of lone
    // LF lines, CR LF otherwise.
    void lineBreaksFollowTheDocument_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("typed");  // x, Enter, y
        QTest::addColumn<QByteArray>("pasted");  // "1\r\n2\n3"
        for (const char* editor : {"RichEdit1", "RichEdit2", "RichEdit3"}) {
            const QString name = QString::fromLatin1(editor);
            QTest::addRow("%s, LF lines", editor)
                << name << QByteArray("a\nb\r\n") << QByteArray("x\ny") << QByteArray("1\n2\n3");
            QTest::addRow("%s, CR LF lines", editor)
                << name << QByteArray("a\r\nb\n") << QByteArray("x\r\ny") << QByteArray("1\r\n2\r\n3");
            QTest::addRow("%s, no break", editor)
                << name << QByteArray("ab") << QByteArray("x\r\ny") << QByteArray("1\r\n2\r\n3");
        }
    }

    void lineBreaksFollowTheDocument()
    {
        QFETCH(QString, editor);
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, pasted);
        WriteEditor(Doc(), N(document.toStdString()));
        auto* target = form->findChild<QAbstractScrollArea*>(editor);
        auto* plain = qobject_cast<QPlainTextEdit*>(target);
        // What the editor holds past the document's own text.
        auto added = [&] { return plain ? Bytes(ReadEditor(plain)) : DocumentBytes().mid(document.size()); };
        auto clear = [&] {
            if (plain)
                plain->clear();
            else
                Doc()->SetSelection(static_cast<std::size_t>(document.size()), Doc()->Text().size());
        };
        QApplication::setActiveWindow(form.get());
        target->setFocus();
        if (!plain)
            Doc()->SetSelection(static_cast<std::size_t>(document.size()), static_cast<std::size_t>(document.size()));
        QTest::keyClick(target, Qt::Key_X);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Y);
        QCOMPARE(added(), typed);
        clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("1\r\n2\n3"));
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(added(), pasted);
        QCOMPARE(DocumentBytes().left(document.size()), document);
    }

    // Text entering the document from outside with characters GBK lacks
    // says how many '?' were written for them.
    void questionMarksWrittenAreTold_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"paste", "drop", "commit"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    void questionMarksWrittenAreTold()
    {
        QFETCH(QString, way);
        auto* notice = form->findChild<QWidget*>(QStringLiteral("ResultNotice"));
        const QString text = QStringLiteral("\U0001F600\uD55C\uAD6Dabc?");  // 😀한국abc?
        Doc()->setFocus();
        if (way == "paste") {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(Doc(), Qt::Key_V, Qt::ControlModifier);
        } else if (way == "drop") {
            auto* mime = new QMimeData;
            mime->setText(text);
            const QPoint at(4, 4);
            QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Doc()->viewport(), &enter);
            QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Doc()->viewport(), &drop);
            delete mime;
        } else {
            Commit(Doc(), text);
        }
        QCOMPARE(DocumentBytes(), QByteArray("???abc?"));  // one for each character, the emoji too
        QVERIFY(notice->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name),
                 QStringLiteral("已写入 3 个“?”，代替 GBK 无法表示的字符。"));
        // Text the code page has says nothing.
        notice->hide();
        Commit(Doc(), QStringLiteral("\u4E2D"));
        QVERIFY(!notice->isVisible());
    }

    void zeroCharacterPasteThenCommandKeepsTheDocument()
    {
        // The fault this guards against: a pasted zero silently cut the next command's result.
        WriteEditor(Doc(), N("ab"));
        Doc()->SetSelection(2, 2);
        QGuiApplication::clipboard()->setText(QStringLiteral("cd") + QChar(u'\0') + QStringLiteral("ef"));
        QTest::keyClick(Doc(), Qt::Key_V, Qt::ControlModifier);
        Invoke("UpdateAvailability");
        Button("Button2")->click();
        QCOMPARE(DocumentBytes(), QByteArray("ABCD"));
    }
};

WEXLOR_WINDOW_TEST_MAIN(TextTest)

#include "test_window_text.moc"
