// The window as laid out: its controls, its place on screens, what screen readers see of it, the Tab cycle, the availability rule, shortcuts and keys, the guide link, the program's command line.
// The window, driven for real on the offscreen platform.
#include "window_test.h"

// Each private slot is a Qt Test function run on the window the fixture sets up; a slot with a
// matching _data slot runs once per row, reading that row's columns by name with QFETCH.
class LayoutTest : public WindowTest {
    Q_OBJECT

private slots:
    // Checks one control per data row: its parent's object name and exact geometry first, then,
    // picked by qobject_cast, the settings its kind implies, so a widget of none of the kinds
    // below is checked for place alone.
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        // findChild searches the whole tree by object name; a null result fails the QVERIFY here
        // before the parent is dereferenced on the next line.
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        // The caption column is only compared for buttons (their text) and group boxes (their
        // title); for other kinds it is ignored.
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), caption);
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(box->title(), caption);
        if (auto* document = qobject_cast<DocumentEditor*>(widget)) {
            QCOMPARE(document->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(document->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            QCOMPARE(document->frameShadow(), QFrame::Sunken);
            // The document must start empty, which is also what leaves the document commands
            // disabled in availability.
            QVERIFY(document->IsEmpty());
        }
        if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
            QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            // Tab moves the focus instead of typing a tab, which is what lets tabCycle pass from
            // RichEdit2 to RichEdit3 and on to Button4.
            QVERIFY(editor->tabChangesFocus());
            QVERIFY(editor->toPlainText().isEmpty());
        }
    }

    void window()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Wexlor"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Wexlor"));
        // Equal minimum and maximum sizes make the window fixed at this size; the flags below keep
        // only the close button and system menu.
        QCOMPARE(form->size(), QSize(703, 372));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // Timer1 must be running at its 90 ms interval from the start, not only after some action.
        QCOMPARE(form->findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 90);
        QVERIFY(form->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!qApp->styleSheet().isEmpty());
        QVERIFY(!qApp->windowIcon().isNull());
        // Each of the four common icon sizes must render with an alpha channel.
        for (int size : {16, 24, 32, 48})
            QCOMPARE(qApp->windowIcon().pixmap(size).toImage().hasAlphaChannel(), true);
        // Qt's own dialog strings come out translated: the QPlatformTheme context's Cancel
        // resolves to the Chinese caption, so Qt's standard buttons are in Chinese.
        QCOMPARE(QApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

    // CentredPosition halves the leftover room, truncating toward zero, and then goes 10 px up:
    // (1024-709)/2 = 157.5 gives 157 and (768-397)/2 = 185.5 gives 185, less 10 is 175; on a 640
    // wide screen (640-709)/2 = -34.5 gives -34, not -35.
    void placement_data()
    {
        // clang-format off
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(709, 397) << QPoint(157, 175);
        QTest::newRow("640 wide truncates toward zero") << QSize(640, 480) << QSize(709, 397) << QPoint(-34, 31);
        // (410-397)/2 = 6.5 gives 6, and 10 px up leaves -4: centring alone can put the window
        // above the screen.
        QTest::newRow("barely taller than the window") << QSize(800, 410) << QSize(709, 397) << QPoint(45, -4);
        // clang-format on
    }

    void placement()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, position);
        // CentredPosition depends on the two sizes alone, so it is tested without showing
        // anything.
        QCOMPARE(CentredPosition(screen, window), position);
    }

    // PlacedPosition centres on the whole screen, as above, and then keeps the frame from going
    // left of or above the available area: at 2x, 512x384 centres to (-98, -16) and lands at (0,
    // 0), or at (0, 14) under a 14 px top panel, while a 640 wide screen keeps y 31 and only x
    // goes to 0.
    void placementOnSmallScreens_data()
    {
        // clang-format off
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");  // of a frame of 709x397
        QTest::newRow("fits: centred, 10 px up") << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 740) << QPoint(157, 175);
        // A screen not at the origin shifts the result by its own offset: 1024 + 157 = 1181.
        QTest::newRow("second screen") << QRect(1024, 0, 1024, 768) << QRect(1024, 0, 1024, 768) << QPoint(1181, 175);
        QTest::newRow("1024x768 at 2x") << QRect(0, 0, 512, 384) << QRect(0, 0, 512, 384) << QPoint(0, 0);
        QTest::newRow("at 2x, panel on top") << QRect(0, 0, 512, 384) << QRect(0, 14, 512, 370) << QPoint(0, 14);
        QTest::newRow("640 wide") << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480) << QPoint(0, 31);
        QTest::newRow("barely taller") << QRect(0, 0, 800, 410) << QRect(0, 0, 800, 410) << QPoint(45, 0);
        // clang-format on
    }

    void placementOnSmallScreens()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        // The frame size is passed explicitly, so these rows hold whatever the form's own size is.
        QCOMPARE(PlacedPosition(screen, available, QSize(709, 397)), position);
    }

    // Runs under a window manager only (tests/desktop/run.sh with openbox):
    // the outer frame sits where the placement says, once the frame is there.
    void placementUnderAWindowManager()
    {
        // Runs only on the xcb platform with WEXLOR_WM set; everywhere else it is skipped rather
        // than failed.
        if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("WEXLOR_WM"))
            QSKIP("needs a window manager: runs under Xvfb and openbox in the desktop tests");
        // A busy machine's window manager may take its time to frame the window.
        QTRY_VERIFY_WITH_TIMEOUT(form->frameGeometry().size() != form->size(), 30000);
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The expectation is computed from the real frame and screen, so the test holds for
        // whatever decoration and panels the window manager has.
        const QPoint expected =
            PlacedPosition(screen->geometry(), screen->availableGeometry(), form->frameGeometry().size());
        // The move may land after the frame appears, so the position is polled too, with the same
        // long timeout.
        QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry().topLeft(), expected, 30000);
    }

    // Screen readers must find a window named like the title, an editable text named 文档 for the
    // document, and a name on the source-string editor.
    void screenReadersSeeAWindowAndANamedDocument()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Wexlor"));
        QAccessibleInterface* document = QAccessible::queryAccessibleInterface(Doc());
        QCOMPARE(document->role(), QAccessible::EditableText);
        QCOMPARE(document->text(QAccessible::Name), QStringLiteral("文档"));
        QCOMPARE(QAccessible::queryAccessibleInterface(Editor("RichEdit2"))->text(QAccessible::Name),
                 QStringLiteral("源字符串"));
    }

    void tabCycle()
    {
        // Qt's focus chain skips disabled widgets, so without content the disabled document
        // buttons would drop out of the cycle.
        TypeDocument("x");  // enables every button
        QApplication::setActiveWindow(form.get());
        Doc()->setFocus();
        // The list ends on the document itself, so the eleventh Tab must wrap back to where the
        // cycle began.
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
        for (QWidget* expected : cycle) {
            // Each Tab goes to whichever widget holds the focus at that moment, so one wrong step
            // fails at that step's comparison.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }

    // The six document commands follow whether the document has any content; Button1 and Button8
    // stay enabled in every state, and text in RichEdit2 or RichEdit3 alone makes no difference.
    void availability()
    {
        const QList<QPushButton*> documentCommands = {Button("Button2"), Button("Button3"), Button("Button4"),
                                                      Button("Button5"), Button("Button6"), Button("Button7")};
        // QTRY_COMPARE retries instead of reading the state once, so a change that shows up a
        // little after the keystroke still passes.
        auto expectAvailable = [&](bool available) {
            for (QPushButton* button : documentCommands)
                QTRY_COMPARE(button->isEnabled(), available);  // within a tick
            QVERIFY(Button("Button1")->isEnabled());
            QVERIFY(Button("Button8")->isEnabled());
        };
        expectAvailable(false);
        QTest::keyClicks(Doc(), QStringLiteral("a"));
        expectAvailable(true);
        QTest::keyClick(Doc(), Qt::Key_Backspace);
        expectAvailable(false);
        // Return in the document types CR LF, and those two bytes alone are content enough to
        // enable the commands.
        QTest::keyClick(Doc(), Qt::Key_Return);
        QCOMPARE(DocumentBytes(), QByteArray("\r\n"));
        expectAvailable(true);
        // Select all and Delete empties the document through the editor, as a user would, before
        // the two side editors are filled.
        Doc()->SelectAll();
        QTest::keyClick(Doc(), Qt::Key_Delete);
        QTest::keyClicks(Editor("RichEdit2"), QStringLiteral("source only"));
        QTest::keyClicks(Editor("RichEdit3"), QStringLiteral("new only"));
        expectAvailable(false);
    }

    // On a focused button Enter, Return and Space press it once; Escape presses nothing.
    void keysOnAFocusedButton_data()
    {
        // clang-format off
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
        // clang-format on
    }

    // Button8 opens a link, so openedUrls counts its presses; the same key sent to RichEdit3 must
    // not raise the count.
    void keysOnAFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QApplication::setActiveWindow(form.get());
        Button("Button8")->setFocus();
        // The focus may arrive only once activation has been processed, so the check retries.
        QTRY_VERIFY(Button("Button8")->hasFocus());
        openedUrls.clear();
        QTest::keyClick(Button("Button8"), Qt::Key(key));
        QCOMPARE(openedUrls.size(), presses);
        // Enter is no default button's: in an editor it still breaks the line.
        QTest::keyClick(Editor("RichEdit3"), Qt::Key(key));
        QCOMPARE(openedUrls.size(), presses);
    }

    // Ctrl+O and Ctrl+S open the open and save dialogs, told apart by the object name the record
    // callback keeps; Ctrl+S on an empty document opens nothing, and Ctrl+W and Ctrl+Q hide the
    // window once the document is unchanged.
    void shortcuts()
    {
        QApplication::setActiveWindow(form.get());
        Doc()->setFocus();
        QVERIFY(Button("Button1")->toolTip().contains(QStringLiteral("Ctrl+O")));
        QVERIFY(Button("Button3")->toolTip().contains(QStringLiteral("Ctrl+S")));
        QString opened;
        auto record = [&](QFileDialog* dialog) { opened = dialog->objectName(); };
        auto press = [&](Qt::Key key) {
            QApplication::setActiveWindow(form.get());  // as the window manager does once a dialog closes
            QTest::keyClick(Doc(), key, Qt::ControlModifier);
        };
        AnswerFileDialog([&] { press(Qt::Key_O); }, QString(), record);
        QCOMPARE(opened, QStringLiteral("OpenDialog1"));
        opened.clear();
        press(Qt::Key_S);  // empty document: nothing
        QVERIFY(opened.isEmpty());
        QTest::keyClicks(Doc(), QStringLiteral("x"));
        QCOMPARE(DocumentBytes(), QByteArray("x"));
        AnswerFileDialog([&] { press(Qt::Key_S); }, QString(), record);
        QCOMPARE(opened, QStringLiteral("SaveDialog1"));
        // Typing x and deleting it leaves the bytes as they were, so Ctrl+W closes at once with no
        // question in the way.
        QTest::keyClick(Doc(), Qt::Key_Backspace);  // unchanged again: closing asks nothing
        press(Qt::Key_W);
        QTRY_VERIFY(!form->isVisible());
        // Ctrl+W hid the window, so it is shown again for Ctrl+Q to have a visible window to
        // close.
        form->show();
        press(Qt::Key_Q);
        QTRY_VERIFY(!form->isVisible());
    }

    // The guide link's host and tag come from build macros; the path must be exactly "/" and the
    // query exactly t= followed by the tag.
    void guideLink()
    {
        openedUrls.clear();
        QTest::mouseClick(Button("Button8"), Qt::LeftButton);
        QCOMPARE(openedUrls.size(), 1);
        QCOMPARE(openedUrls.first().host(), QStringLiteral(WEXLOR_GUIDE_HOST));
        QCOMPARE(openedUrls.first().path(), QStringLiteral("/"));
        QCOMPARE(openedUrls.first().query(), QStringLiteral("t=" WEXLOR_GUIDE_TAG));
    }

#ifdef Q_OS_WIN
    // The program's icon and version record, read back with the system's calls.
    void iconAndVersionRecord()
    {
        // The Windows wide-character calls need the binary's path with native separators, as a
        // null-terminated wide string.
        const std::wstring program = QDir::toNativeSeparators(QStringLiteral(WEXLOR_BINARY)).toStdWString();
        // With index -1 and no output arrays, ExtractIconExW returns the number of icons in the
        // file; exactly one is expected.
        QCOMPARE(ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0), 1u);
        DWORD ignored = 0;
        // A size of zero would mean the program carries no version resource at all.
        const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
        QVERIFY(size > 0);
        std::vector<char> record(size);
        QVERIFY(GetFileVersionInfoW(program.c_str(), 0, size, record.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root path "\\" yields the fixed VS_FIXEDFILEINFO block, whose file type must mark an
        // application.
        QVERIFY(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));
        wchar_t* version = nullptr;
        // Both strings are read from this exact string-table block; a table under another block
        // name fails these VerQueryValueW calls.
        QVERIFY(VerQueryValueW(record.data(), L"\\StringFileInfo\\080403A8\\FileVersion",
                               reinterpret_cast<void**>(&version), &length));
        QVERIFY(QString::fromWCharArray(version).startsWith(QStringLiteral("1.")));
        wchar_t* description = nullptr;
        QVERIFY(VerQueryValueW(record.data(), L"\\StringFileInfo\\080403A8\\FileDescription",
                               reinterpret_cast<void**>(&description), &length));
        QCOMPARE(QString::fromWCharArray(description), QStringLiteral("字符串替换、大小写转换"));
    }
#endif

    void startupWarningsArePrintedOnceTheWindowRuns()
    {
        // Qt warns about an unknown style while the application object starts;
        // held back then, the warning is printed once the start succeeded.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef Q_OS_WIN
        // A Windows program without a console sends Qt's messages to the
        // debugger; a developer asks for them on stderr, as here.
        environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
#endif
        process.setProcessEnvironment(environment);
        // An unknown style passed with -style makes Qt warn while the application object starts,
        // before any window exists.
        process.start(QStringLiteral(WEXLOR_BINARY), {QStringLiteral("-style"), QStringLiteral("nosuchstyle")});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        // readAllStandardError drains what has arrived so far, so each read is appended and the
        // search runs over everything read to this point.
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("nosuchstyle"), 20000);
        // The held-back warning must not come from a failed start: the window-creation failure
        // message may not appear with it.
        QVERIFY(!err.contains("cannot create the window"));
        // The window otherwise keeps running, so the process is killed once the output has been
        // checked.
        process.kill();
        process.waitForFinished();
    }

    void commandLine()
    {
        // Both options must exit with code 0 with no display available, printing the usage line or
        // a version starting 1.; option is a plain char pointer, so it is compared as a
        // std::string.
        for (const char* option : {"--help", "--version"}) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(QStringLiteral("DISPLAY"));  // no window is needed for these
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(WEXLOR_BINARY), {QString::fromLatin1(option)});
            QVERIFY(process.waitForFinished(20000));
            QCOMPARE(process.exitCode(), 0);
            const QByteArray out = process.readAllStandardOutput();
            QVERIFY2(out.startsWith(option == std::string("--help") ? "Usage: wexlor [FILE]" : "wexlor 1."),
                     out.constData());
        }
        // A file that cannot be read is shown as a failure, the window
        // staying: tests/desktop/screen_reader.py watches that box.

        // The conversion needs no window: a folder with a Chinese name
        // (on Windows the name reaches it as the system has it), a line a
        // file and the summary.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("文件夹"));
        QVERIFY(QDir().mkpath(folder));
        // Four GBK bytes and CR LF; after conversion they must be six UTF-8 bytes with CR LF kept.
        WriteFile(folder + QStringLiteral("/中文.txt"), "\xD6\xD0\xCE\xC4\r\n");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        // With --convert and a folder the program converts the files in the folder in place and
        // prints a line a file and a summary, without any window.
        process.start(QStringLiteral(WEXLOR_BINARY), {QStringLiteral("--convert=utf-8"), folder});
        QVERIFY(process.waitForFinished(20000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("中文.txt: GBK, CR LF: converted to UTF-8\n")), qPrintable(out));
        // The summary must end the output and count the one file as converted, none already UTF-8,
        // skipped or failed.
        QVERIFY2(out.endsWith(QStringLiteral("1 file: 1 converted, 0 already UTF-8, 0 skipped, 0 failed.\n")),
                 qPrintable(out));
        QCOMPARE(ReadFile(folder + QStringLiteral("/中文.txt")), QByteArray("\xE4\xB8\xAD\xE6\x96\x87\r\n"));
    }

    // With xcb forced and both display variables removed the window cannot be created: the program
    // must end normally with exit code 1.
    void exitCodeWithoutDisplay()
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(WEXLOR_BINARY), {});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QByteArray err = process.readAllStandardError().trimmed();
        // After trimming, no newline may remain, so stderr holds exactly one line, which must
        // start with the failure message.
        QCOMPARE(err.count('\n'), 0);
        QVERIFY2(err.startsWith("wexlor: cannot create the window"), err.constData());
    }
};

WEXLOR_WINDOW_TEST_MAIN(LayoutTest)

#include "test_window_layout.moc"
