// Long work beside the window: the window answers meanwhile, 取消 and Esc stop it with nothing changed, failures are shown once it ends, closing asks and stops it.
// The window, driven for real on the offscreen platform.
#include <stdexcept>
#include <thread>

#include "window_test.h"

class LongWorkTest : public WindowTest {
    Q_OBJECT

    // A text of CR LF lines just large enough to run beside the window;
    // tests hold its work (HeldWork) for as long as they need it running.
    static QByteArray BigText(qsizetype size = LongWork::kBesideFrom + (1 << 20))
    {
        const QByteArray line("\xB5\xDA\xD2\xBB\xD0\xD0\xD6\xD0\xCE\xC4 abc\r\n");
        return line.repeated(size / line.size());
    }

    // `timer` clicks 取消 as soon as the panel shows while `held` holds the
    // work, then lets it go on to hear the stop.
    void PressCancelOnceThePanelShows(QTimer& timer, HeldWork& held)
    {
        auto* work = form->findChild<LongWork*>();
        work->SetPanelDelay(0);
        auto* cancel = work->Panel()->findChild<QPushButton*>(QStringLiteral("LongWorkCancel"));
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this, work, cancel, &held] {
            if (work->Panel()->isVisible() && held.Held()) {
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  cancel->mapTo(form.get(), cancel->rect().center()));
                held.Release();
            }
        });
        timer.start();
    }

private slots:
    // Long work (a listing, held at its first report) runs beside the
    // window: the window paints and answers a screen reader meanwhile, a
    // click on a command is dropped, and 取消 (or Esc) stops it with the
    // document, its undo and its save point as they were.
    void longWorkRunsBesideTheWindowAndStops_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("取消") << false;
        QTest::newRow("Esc") << true;
    }

    void longWorkRunsBesideTheWindowAndStops()
    {
        QFETCH(bool, escape);
        const QByteArray line("\xB5\xDA\xD2\xBB\xD0\xD0\xD6\xD0\xCE\xC4 abc ABC\n");
        const QByteArray before = line.repeated((LongWork::kBesideFrom + (1 << 20)) / line.size());
        TypeDocument(before);
        Doc()->MarkSaved();
        Invoke("UpdateAvailability");
        auto* work = form->findChild<LongWork*>();
        QVERIFY(work);
        work->SetPanelDelay(0);
        HeldWork held(work);

        bool shown = false, painted = false, answered = false, unavailable = false, second_refused = false;
        EventCounter paints(Doc()->viewport(), QEvent::Paint);
        QTimer during;
        during.setInterval(5);
        connect(&during, &QTimer::timeout, this, [&] {
            if (!work->Panel()->isVisible() || !held.Held())
                return;
            if (!shown) {  // the first tick with the panel: ask for a paint, a reader's question, a click
                shown = true;
                paints.count = 0;
                Doc()->viewport()->update();
                QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(Doc());
                answered = reader->textInterface()->characterCount() > 0 &&
                           reader->textInterface()->text(0, 3) == QStringLiteral("第一行");
                // 转成大写 clicked meanwhile, as the system gives a click: dropped.
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  Button("Button2")->geometry().center());
                // A screen reader's Press bypasses the input: the commands
                // are not there meanwhile, and a second work is refused.
                QAccessibleInterface* lower = QAccessible::queryAccessibleInterface(Button("Button6"));
                unavailable = lower->state().disabled && !Button("Button1")->isEnabled() &&
                              !form->findChild<QWidget*>(QStringLiteral("DocumentBars"))->isEnabled();
                lower->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                try {
                    work->Run(QStringLiteral("second"), LongWork::kBesideFrom, [](const Progress&) {});
                } catch (const std::logic_error&) {
                    second_refused = true;
                }
                return;
            }
            if (paints.count > 0 && !painted) {  // painted meanwhile: now stop it
                painted = true;
                auto* cancel = work->Panel()->findChild<QPushButton*>(QStringLiteral("LongWorkCancel"));
                QCOMPARE(cancel->text(), QStringLiteral("取消"));
                QCOMPARE(QApplication::focusWidget(), cancel);  // a reader is taken to it
                if (escape)
                    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
                else
                    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                      cancel->mapTo(form.get(), cancel->rect().center()));
                held.Release();
            }
        });
        during.start();
        Button("Button4")->click();  // 转成ASCII
        during.stop();
        QVERIFY(shown);
        QVERIFY(answered);
        QVERIFY(painted);
        QVERIFY(unavailable);
        QVERIFY(second_refused);
        QVERIFY(!work->Panel()->isVisible());
        QVERIFY(DocumentBytes() == before);  // neither 转成大写 nor 转成小写 ran
        QVERIFY(Button("Button6")->isEnabled());  // there again
        QVERIFY(!Doc()->Modified());
        QCOMPARE(QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(QStringLiteral("ResultNotice")))
                     ->text(QAccessible::Name),
                 QStringLiteral("已停止转成ASCII，什么也没有改变。"));
        Doc()->Undo();  // the step before it: the text typed, no step of the stopped command
        QVERIFY(Doc()->IsEmpty());
    }

    // Real work of some size, not held: it runs beside the window and its
    // result is the core's, one step of undo.
    void realWorkBesideTheWindowGivesTheCoresResult()
    {
        const QByteArray before = BigText(24 << 20);
        TypeDocument(before);
        Doc()->MarkSaved();
        auto* work = form->findChild<LongWork*>();
        bool ran_beside = false;
        work->SetReportHook([&](std::uint64_t, std::uint64_t) { ran_beside = true; });
        const auto no_hook = qScopeGuard([work] { work->SetReportHook(nullptr); });
        Button("Button2")->click();  // 转成大写
        QVERIFY(ran_beside);
        QVERIFY(DocumentBytes() == Bytes(ToUpperCase(std::string_view(before.constData(), before.size()))));
        QVERIFY(Doc()->Modified());
        Doc()->Undo();
        QVERIFY(DocumentBytes() == before);
    }

    // A stop in the last phase of a work (the result's lines found, the
    // import's checksum) is heard as in the first: nothing changes and the
    // notice says it stopped.
    void aStopInTheLastPhaseIsHeard_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<double>("from");  // the part of the progress where the last phase begins
        QTest::newRow("转成大写") << QStringLiteral("Button2") << 0.5;
        QTest::newRow("替换") << QStringLiteral("Button5") << 2.0 / 3;
        QTest::newRow("导入") << QStringLiteral("import") << 2.0 / 3;
    }

    void aStopInTheLastPhaseIsHeard()
    {
        QFETCH(QString, work);
        QFETCH(double, from);
        auto* long_work = form->findChild<LongWork*>();
        long_work->SetPanelDelay(0);
        auto* cancel = long_work->Panel()->findChild<QPushButton*>(QStringLiteral("LongWorkCancel"));
        HeldWork held(long_work, from);  // at the first report of the last phase
        bool clicked = false;
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (!clicked && long_work->Panel()->isVisible() && held.Held()) {
                clicked = true;
                QVERIFY(long_work->DoneFraction() > from);
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  cancel->mapTo(form.get(), cancel->rect().center()));
                held.Release();
            }
        });
        const QByteArray before("\xB5\xDA\xD2\xBB abc");
        TypeDocument(before);
        Doc()->MarkSaved();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.txt"));
        WriteFile(file, BigText());
        if (work != QStringLiteral("import")) {
            TypeDocument(BigText());
            Doc()->MarkSaved();
            WriteEditor(Editor("RichEdit2"), N("abc"));
            WriteEditor(Editor("RichEdit3"), N("xyz"));
        }
        const QByteArray document = DocumentBytes();
        timer.start();
        if (work == QStringLiteral("import"))
            form->OpenFile(NativePath(file));
        else
            Button(qPrintable(work))->click();
        timer.stop();
        QVERIFY(clicked);
        QVERIFY(DocumentBytes() == document);
        QVERIFY(!Doc()->Modified());
        QVERIFY(QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(QStringLiteral("ResultNotice")))
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("已停止")));
    }

    // A stopped import keeps the document that was there.
    void stoppedImportKeepsTheDocument()
    {
        HeldWork held(form->findChild<LongWork*>());
        QTimer cancel;
        PressCancelOnceThePanelShows(cancel, held);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.txt"));
        WriteFile(file, BigText());
        TypeDocument("what was there");
        form->OpenFile(NativePath(file));
        QCOMPARE(DocumentBytes(), QByteArray("what was there"));
    }

    // A stopped save leaves the old file as it was, nothing beside it, and
    // the document still unsaved.
    void stoppedSaveLeavesTheOldFile()
    {
        HeldWork held(form->findChild<LongWork*>());
        QTimer cancel;
        PressCancelOnceThePanelShows(cancel, held);
        QTemporaryDir dir;
        TypeDocument(BigText());
        const QString saved = dir.filePath(QStringLiteral("saved.txt"));
        WriteFile(saved, "the old text");
        AnswerFileDialog([&] { Button("Button3")->click(); }, saved,
                         [](QFileDialog* dialog) { dialog->setOption(QFileDialog::DontConfirmOverwrite); });
        QCOMPARE(ReadFile(saved), QByteArray("the old text"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // saved.txt alone
        QVERIFY(Doc()->Modified());
    }

    // A failure met beside the window is shown once the work has ended, as
    // any command's: the old file and the unsaved document stay.
    void failuresOfLongWorkAreShownOnceItEnds()
    {
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.txt"));
        WriteFile(saved, "the old text");
        TypeDocument(QByteArray(5 << 20, 'x'));  // more than runs at once
        save_seam::fail = [](save_seam::Step step) { return step == save_seam::Step::kWrite ? ENOSPC : 0; };
        const auto no_failure = qScopeGuard([] { save_seam::fail = nullptr; });
        SeenBox seen;
        AnswerFileDialog(
            [&] {
                WhenModalOpens<QMessageBox>([&](QWidget* box) {
                    auto* message = static_cast<QMessageBox*>(box);
                    seen = {true, message->icon(), message->windowTitle(), message->text(), {}, nullptr};
                    message->button(QMessageBox::Ok)->click();
                });
                Button("Button3")->click();
            },
            saved, [](QFileDialog* dialog) { dialog->setOption(QFileDialog::DontConfirmOverwrite); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY2(seen.text.startsWith(QStringLiteral("Cannot write file")), qPrintable(seen.text));
        QCOMPARE(ReadFile(saved), QByteArray("the old text"));
        QVERIFY(Doc()->Modified());
        QVERIFY(!form->findChild<LongWork*>()->Running());
    }

    // Short work runs at once, on the window's thread: no panel. Closing while long work
    // runs asks, stops it and then closes as always.
    void shortWorkShowsNoPanelAndClosingStopsLongWork()
    {
        auto* work = form->findChild<LongWork*>();
        work->SetPanelDelay(0);
        // Work on less than kBesideFrom bytes runs on the window's thread;
        // from there on, on another.
        for (const std::uint64_t size : {LongWork::kBesideFrom - 1, LongWork::kBesideFrom}) {
            std::thread::id ran_on;
            QVERIFY(
                work->Run(QStringLiteral("test"), size, [&](const Progress&) { ran_on = std::this_thread::get_id(); }));
            QCOMPARE(ran_on == std::this_thread::get_id(), size < LongWork::kBesideFrom);
        }
        EventCounter shows(work->Panel(), QEvent::Show);
        TypeDocument(QByteArray(1 << 20, 'a'));
        Button("Button2")->click();
        QCOMPARE(DocumentBytes(), QByteArray(1 << 20, 'A'));
        QCOMPARE(shows.count, 0);

        const QByteArray large(LongWork::kBesideFrom + (1 << 20), 'a');
        TypeDocument(large);
        Doc()->MarkSaved();
        HeldWork held(work);
        QString asked;
        QTimer during;
        during.setInterval(5);
        connect(&during, &QTimer::timeout, this, [&] {
            if (!work->Panel()->isVisible() || !held.Held() || !asked.isEmpty())
                return;
            asked = QStringLiteral("?");
            WhenModalOpens<QMessageBox>([&](QWidget* modal) {
                auto* box = static_cast<QMessageBox*>(modal);
                asked = box->text();
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == QStringLiteral("停止并关闭"))
                        button->click();
            });
            form->close();
            held.Release();
        });
        during.start();
        Button("Button4")->click();
        during.stop();
        QCOMPARE(asked, QStringLiteral("正在工作。要停止它并关闭窗口吗？"));
        QCOMPARE(shows.count, 1);
        QTRY_VERIFY(!form->isVisible());  // unchanged: closed without a question
        QVERIFY(DocumentBytes() == large);
    }
};

WEXLOR_WINDOW_TEST_MAIN(LongWorkTest)

#include "test_window_long_work.moc"
