// The document commands and their results, the failure display, and input that queues up behind a command.
// The window, driven for real on the offscreen platform.
#include <system_error>

#include "window_test.h"

// Drives the real main window on the offscreen platform to check its commands end to end. Each
// test types or writes text into the editors and triggers a command by button, handler name or
// posted event. It then inspects the document's bytes and any message box that RecordBox captured.
// Failures are checked both as text from FailureText and as the critical box shown by RunGuarded
// or when an exception escapes an event. Other tests check that input queued during a command is
// dropped, and that results are announced through a notice widget for screen readers.
class CommandsTest : public WindowTest {
    Q_OBJECT

private slots:
    // In these rows a full stop is added after a letter, a digit, a slash or a final 。, but not
    // after '.', '!', ')' or a trailing blank, and an empty message stays empty.
    void failureText_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("letter") << QByteArray("Stream read error") << QByteArray("Stream read error.");
        QTest::newRow("full stop") << QByteArray("Done.") << QByteArray("Done.");
        QTest::newRow("exclamation") << QByteArray("Oops!") << QByteArray("Oops!");
        QTest::newRow("parenthesis") << QByteArray("(x)") << QByteArray("(x)");
        QTest::newRow("blank") << QByteArray("a ") << QByteArray("a ");
        QTest::newRow("digit") << QByteArray("code 5") << QByteArray("code 5.");
        QTest::newRow("slash") << QByteArray("a/") << QByteArray("a/.");
        QTest::newRow("Chinese full stop") << QByteArray("完成。") << QByteArray("完成。.");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // clang-format on
    }

    // FailureText works on std::string bytes, so each row is compared byte for byte, and the added
    // full stop is a single byte after the 。 in the Chinese row.
    void failureText()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(FailureText(message.toStdString())), shown);
    }

    void failureDisplay()
    {
        // The document's bytes are checked after the failure, to show that a throwing command
        // leaves them as they were.
        WriteEditor(Doc(), N("keep"));
        // RunGuarded catches what the command throws and shows it in a critical box, titled with
        // the window title passed in and having only an Ok button.
        const SeenBox seen = RecordBox(
            [&] { RunGuarded(form.get(), form->windowTitle(), [] { throw FileError("Stream read error"); }); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.caption, QStringLiteral("Wexlor"));
        QCOMPARE(seen.text, QStringLiteral("Stream read error."));
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(DocumentBytes(), QByteArray("keep"));
        // A std::bad_alloc carries no text of its own, so it is shown as a fixed out-of-memory
        // message.
        const SeenBox memory =
            RecordBox([&] { RunGuarded(form.get(), form->windowTitle(), [] { throw std::bad_alloc(); }); });
        QCOMPARE(memory.text, QStringLiteral("Out of memory."));
        // A command's failures that no text of its own words are said in
        // Chinese with the command; a file's keep their words, naming it.
        // clang-format off
        const std::pair<std::function<void()>, QString> named[] = {
            {[] { throw std::bad_alloc(); }, QStringLiteral("内存不足，无法完成“转成ASCII”。")},
            {[] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); },
             QStringLiteral("无法完成“转成ASCII”：%1。").arg(QString::fromLocal8Bit(std::generic_category().message(EAGAIN).c_str()))},
            {[] { throw FileError("Cannot open file \"a.txt\". Permission denied"); },
             QStringLiteral("Cannot open file \"a.txt\". Permission denied.")},
        };
        // clang-format on
        for (const auto& row : named) {
            // With a command name passed, bad_alloc and system_error get Chinese wording that
            // names the command; the latter also gets the generic category's message for EAGAIN.
            // FileError keeps its own text, with only the full stop added.
            const SeenBox told =
                RecordBox([&] { RunGuarded(form.get(), form->windowTitle(), row.first, QStringLiteral("转成ASCII")); });
            QCOMPARE(told.text, row.second);
        }
        // A button names its command: 转成ASCII running out of memory beside
        // the window (at its first report) is told so, the text kept.
        const QByteArray large(LongWork::kBesideFrom, 'x');
        // A document of exactly LongWork::kBesideFrom bytes is large enough for 转成ASCII to run as
        // LongWork beside the window, so its report hook is reached.
        TypeDocument(large);
        Invoke("UpdateAvailability");
        auto* work = form->findChild<LongWork*>();
        // The hook throws at the first progress report, so the failure arises inside the long work
        // and not in the click itself.
        work->SetReportHook([](std::uint64_t, std::uint64_t) { throw std::bad_alloc(); });
        // The guard clears the hook even when a comparison below returns early, so the throwing
        // hook cannot reach later work.
        const auto no_hook = qScopeGuard([work] { work->SetReportHook(nullptr); });
        const SeenBox button = RecordBox([&] { Button("Button4")->click(); });
        QCOMPARE(button.text, QStringLiteral("内存不足，无法完成“转成ASCII”。"));
        // The document still equals the typed bytes, which shows that the failed listing wrote
        // nothing back.
        QVERIFY(DocumentBytes() == large);
    }

    void failuresEscapingEventsAreShownAndTheProgramGoesOn()
    {
        // What escapes an event's handler or a timer is shown as the window
        // shows failures; then the program takes input as before.
        struct Failing : QObject {
            // Throws only for QEvent::User, so the object's other events pass to QObject as usual.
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
        // One case throws from a posted event's handler and the other from a zero-delay timer's
        // slot. Both run only when processEvents is called inside RecordBox.
        const Case cases[] = {
            {"an event's handler", [&] { QCoreApplication::postEvent(&failing, new QEvent(QEvent::User)); },
             QStringLiteral("Broken on purpose.")},
            {"a timer", [] { QTimer::singleShot(0, [] { throw std::bad_alloc(); }); },
             QStringLiteral("Out of memory.")},
        };
        // Each case starts from a freshly typed "ab", so the appended 'c' is checked against known
        // text.
        for (const Case& c : cases) {
            TypeDocument("ab");
            const SeenBox seen = RecordBox([&] {
                c.fail();
                QCoreApplication::processEvents();
            });
            QVERIFY2(seen.shown, c.name);
            QCOMPARE(seen.icon, QMessageBox::Critical);
            QCOMPARE(seen.caption, QStringLiteral("Wexlor"));
            QCOMPARE(seen.text, c.shown);
            // Ctrl+End moves the caret to the end, so typing 'c' gives "abc" only if input still
            // reaches the editor after the box.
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
        // Counts the Enter presses sent to whatever modal widget is active; exactly one means the
        // box took the first Enter and closed.
        int presses = 0;
        QTimer press;
        press.setInterval(5);
        // Polls every 5 ms, so a box that ignores its keys is closed after 50 tries, about a
        // quarter second, and the test does not block.
        connect(&press, &QTimer::timeout, [&presses] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (++presses > 50)
                return (void)modal->close();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        press.start();
        // Queued with zero delay, so the failure box opens only once the event loop runs, which
        // happens while the command drops its queued input.
        QTimer::singleShot(0, form.get(), [this] { ShowFailure(form.get(), form->windowTitle(), "A timer failed"); });
        Button("Button2")->click();  // 转成大写; the timer fires while its queued input is dropped
        press.stop();
        // One press shows that the box received Enter, and "ABC" shows that the upper-case command
        // still finished.
        QCOMPARE(presses, 1);
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }

    // Case changes touch only ASCII letters outside two-byte pairs: the 0x66 after 0xD5 is not
    // raised and the 0x41 after 0x81 is not lowered. The listing writes each byte as an unsigned
    // decimal followed by a space, so 0xD6 0xD0 becomes "214 208 ".
    void caseAndListingCommands_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("upper") << QByteArray("Ab\r\n\xD5\x66") << "Button2" << QByteArray("AB\r\n\xD5\x66");
        QTest::newRow("lower keeps 丄") << QByteArray("AB\x81\x41") << "Button6" << QByteArray("ab\x81\x41");
        QTest::newRow("listing") << QByteArray("a\r\n\xD6\xD0") << "Button4" << QByteArray("97 13 10 214 208 ");
        // clang-format on
    }

    void caseAndListingCommands()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, button);
        QFETCH(QByteArray, result);
        TypeDocument(document);
        // QTest::mouseClick sends real press and release events instead of calling click(), so the
        // button's mouse handling is exercised.
        QTest::mouseClick(form->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(DocumentBytes(), result);
    }

    void commandsOnAnEmptyDocumentDoNothing()
    {
        // RichEdit2 holds the source string. With both it and the document empty, even ReplaceAll
        // and CountOccurrences show no box, so the empty document is handled before the
        // empty-source warning of the next test.
        WriteEditor(Editor("RichEdit2"), N(""));
        for (const char* handler : {"ConvertToUpperCase", "SaveDocument", "ConvertToCodeListing", "ReplaceAll",
                                    "ConvertToLowerCase", "CountOccurrences"}) {
            const SeenBox seen = RecordBox([&] { Invoke(handler); });
            QVERIFY(!seen.shown);
            QVERIFY(Doc()->IsEmpty());
        }
    }

    void emptySourceStringIsWarnedAbout()
    {
        TypeDocument("abc");
        // Button5 replaces and Button7 counts; both warn about the empty source string and leave
        // the document unchanged.
        for (const char* button : {"Button5", "Button7"}) {
            const SeenBox seen = RecordBox([&] { Button(button)->click(); });
            QVERIFY(seen.shown);
            QCOMPARE(seen.icon, QMessageBox::Warning);
            QCOMPARE(seen.caption, QStringLiteral("字符替换"));
            QCOMPARE(seen.text, QStringLiteral("请输入源字符串！！！"));
            QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(seen.parent, form.get());
            QCOMPARE(DocumentBytes(), QByteArray("abc"));
        }
    }

    void replaceAndCount()
    {
        // The document holds the byte 0x41 twice, but one of them is the second byte of a pair
        // starting with 0x81. Only the standalone one is counted and replaced, so the count is 1
        // and the result keeps the pair.
        TypeDocument("\x81\x41\x41 %d");
        WriteEditor(Editor("RichEdit2"), N("A"));
        WriteEditor(Editor("RichEdit3"), N("B"));
        const SeenBox count = RecordBox([&] { Button("Button7")->click(); });
        QCOMPARE(count.caption, QStringLiteral("字符统计"));
        QCOMPARE(count.text, QStringLiteral("共找到 1 个 \"A\""));
        // The count is shown in a warning box, while a successful replace shows none.
        QCOMPARE(count.icon, QMessageBox::Warning);
        const SeenBox replace = RecordBox([&] { Button("Button5")->click(); });
        QVERIFY(!replace.shown);
        QCOMPARE(DocumentBytes(), QByteArray("\x81\x41"
                                             "B %d"));

        // A source holding %d, CR LF, a quote and %s is matched literally and not read as a
        // format; the count text shows the CR LF as a single newline.
        WriteEditor(Editor("RichEdit2"), N("%d\r\n\"%s"));
        TypeDocument("x%d\r\n\"%sy");
        const SeenBox literal = RecordBox([&] { Button("Button7")->click(); });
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
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            QAccessibleInterface* shown = event->accessibleInterface();
            if (event->type() == QAccessible::ObjectShow && shown && shown->role() == QAccessible::Notification)
                told << shown->text(QAccessible::Name);
        });
        // Restores the previous handler however the test ends.
        const auto restore = qScopeGuard([previous] { QAccessible::installUpdateHandler(previous); });
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("中文.txt"));
        WriteFile(in, "ab");
        TypeDocument("ab");
        WriteEditor(Editor("RichEdit2"), N("A"));
        WriteEditor(Editor("RichEdit3"), N("x"));
        auto* notice = form->findChild<QWidget*>(QStringLiteral("ResultNotice"));
        QVERIFY(notice && !notice->isVisible());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(notice);
        QCOMPARE(accessible->role(), QAccessible::Notification);

        // Each step's notice depends on the step before it. After upper, lower and upper the
        // document is "AB", so replacing A with x changes 1 place, and the second replace finds
        // nothing.
        const std::pair<std::function<void()>, QString> steps[] = {
            {[&] { Button("Button2")->click(); }, "已转成大写。"},
            {[&] { Button("Button6")->click(); }, "已转成小写。"},
            {[&] { Button("Button2")->click(); }, "已转成大写。"},  // the same again is told again
            {[&] { Button("Button5")->click(); }, "已替换 1 处。"},
            {[&] { Button("Button5")->click(); }, "没有找到源字符串，未替换。"},
            {[&] { Button("Button4")->click(); }, "已转成ASCII码。"},
            {[&] { form->OpenFile(NativePath(in)); }, "已导入 中文.txt（GBK）。"},
            {[&] { AnswerFileDialog([&] { Button("Button3")->click(); }, dir.filePath(QStringLiteral("out"))); },
             "已保存 out.txt（GBK）。"},
        };
        QStringList expected;
        // Each notice must be visible and carry its text right after its step; the same texts, in
        // order, are what the bridge should have heard.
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
        // Taking no focus and letting mouse events through, the notice sits over the document
        // without taking clicks or keys.
        QCOMPARE(notice->focusPolicy(), Qt::NoFocus);
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Waits up to 20 seconds for the notice to hide itself.
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 20000);
        // The skip comes after the checks that hold on every platform, so only the heard events
        // are left to the desktop tests.
        if (!bridge)
            QSKIP("the offscreen platform has no screen-reader bridge: the events are heard in the desktop tests");
        QCOMPARE(told, expected);
    }

    void windowsReadersAreAnnouncedAnElementOfTheirOwn()
    {
#ifdef _WIN32
        if (QGuiApplication::platformName() != QLatin1String("windows"))
            QSKIP("a native window is needed: runs on Qt's windows platform");
        // UI Automation asks the element a result is raised from for its
        // name (the message), kind and host (the window), from any thread.
        const QString message = QStringLiteral("已替换 3 处。");
        // The element comes back holding a reference that is owned here and released by the guard;
        // a final count of 0 shows that nothing else kept it.
        IRawElementProviderSimple* element = AnnouncementElement(reinterpret_cast<void*>(form->winId()), message);
        QVERIFY(element);
        const auto release = qScopeGuard([element] { QCOMPARE(element->Release(), ULONG(0)); });
        IUnknown* unknown = nullptr;
        QCOMPARE(element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        // Release returning 1 shows that QueryInterface added exactly one reference on top of the
        // creator's.
        QCOMPARE(unknown->Release(), ULONG(1));
        // IDispatch is not offered, so QueryInterface must refuse it.
        QCOMPARE(element->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
        ProviderOptions options{};
        QCOMPARE(element->get_ProviderOptions(&options), S_OK);
        QCOMPARE(options, ProviderOptions_ServerSideProvider);
        VARIANT value;
        QCOMPARE(element->GetPropertyValue(30005, &value), S_OK);  // the name
        QCOMPARE(value.vt, VARTYPE(VT_BSTR));
        QCOMPARE(QString::fromWCharArray(value.bstrVal, int(SysStringLen(value.bstrVal))), message);
        // VariantClear frees the BSTR before value is reused.
        VariantClear(&value);
        QCOMPARE(element->GetPropertyValue(30135, &value), S_OK);  // a polite live region
        QCOMPARE(value.vt, VARTYPE(VT_I4));
        QCOMPARE(value.lVal, 1L);
        QCOMPARE(element->GetPropertyValue(30000, &value), S_OK);  // what it leaves to UI Automation
        QCOMPARE(value.vt, VARTYPE(VT_EMPTY));
        IRawElementProviderSimple* host = nullptr;
        QCOMPARE(element->get_HostRawElementProvider(&host), S_OK);
        QVERIFY(host);
        // get_HostRawElementProvider hands back a reference by COM convention, so it is released
        // here.
        host->Release();
        // Raised or not (a system without the event, nobody listening), a
        // result never fails the command.
        AnnounceToWindowsReaders(form.get(), message);
#else
        QSKIP("Windows only: elsewhere readers hear the notice appear");
#endif
    }

    void clicksWhileBusyDoNotRunAgain()
    {
        WriteEditor(Doc(), N("abc"));
        Invoke("UpdateAvailability");
        // A click on 转成ASCII that queued up while 转成大写 worked.
        const QPoint centre = Button("Button4")->rect().center();
        // Press and release are posted, not sent, so they wait in the queue until the next command
        // drops queued input.
        QCoreApplication::postEvent(Button("Button4"), new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                                       Button("Button4")->mapToGlobal(centre),
                                                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(Button("Button4"), new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                                       Button("Button4")->mapToGlobal(centre),
                                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        // Had the queued Button4 click survived, the listing would have turned "ABC" into "65 66
        // 67 "; the comparison below shows that it was dropped.
        Button("Button2")->click();
        // Runs anything still queued after the command, giving a surviving click its chance to
        // act.
        QCoreApplication::processEvents();
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }
};

WEXLOR_WINDOW_TEST_MAIN(CommandsTest)

#include "test_window_commands.moc"
