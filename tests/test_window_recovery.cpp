// The recovery journal of unsaved work, and the work left by a program that died offered at start.
// The window, driven for real on the offscreen platform.
#include "window_test.h"

class RecoveryTest : public WindowTest {
    Q_OBJECT

private slots:
    // The journal follows the work: none while nothing is unsaved, one from
    // the first key typed (a command in it as the command, never its
    // result), none once the work is saved.
    void unsavedWorkIsJournaledUntilSaved()
    {
        QVERIFY(JournalFiles().isEmpty());
        Doc()->setFocus();
        QTest::keyClicks(Doc(), QStringLiteral("ab"));
        QCOMPARE(JournalFiles().size(), 1);
        const QString journal = JournalFiles().first();
        QVERIFY(JournalInUse(NativePath(journal)));
        Invoke("UpdateAvailability");
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        QCOMPARE(DocumentBytes(), QByteArray("AB"));
        const JournalContent content = DecodeJournal(ReadJournalBytes(NativePath(journal)));
        QVERIFY(!content.steps.empty());
        QCOMPARE(int(content.steps.back().kind), int(JournalStep::Kind::Command));
        QCOMPARE(int(content.steps.back().command), int(TextCommand::UpperCase));

        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("saved.txt"));
        AnswerFileDialog([this] { QTest::mouseClick(Button("Button3"), Qt::LeftButton); }, file);
        QCOMPARE(ReadFile(file), QByteArray("AB"));
        QVERIFY(!QFile::exists(journal));
        QVERIFY(JournalFiles().isEmpty());
        QTest::keyClick(Doc(), Qt::Key_C);  // unsaved again: a journal over the saved file
        QCOMPARE(JournalFiles().size(), 1);
        QCOMPARE(
            DecodeJournal(ReadJournalBytes(NativePath(JournalFiles().first()))).base.file,
            std::string(reinterpret_cast<const char*>(std::filesystem::absolute(NativePath(file)).u8string().c_str())));
    }

    // A journal that cannot be written is told of once, by the second's
    // tick, in a box; the typing stands.
    void aJournalThatCannotBeWrittenIsTold()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("file"));
        WriteFile(file, "x");
        qputenv("XDG_STATE_HOME", file.toLocal8Bit());
        qputenv("LOCALAPPDATA", file.toLocal8Bit());
        form = std::make_unique<MainWindow>();  // its state folder cannot be made
        QTest::keyClicks(Doc(), QStringLiteral("ab"));
        QCOMPARE(DocumentBytes(), QByteArray("ab"));
        const SeenBox seen =
            RecordBox([this] { QVERIFY(QMetaObject::invokeMethod(form->findChild<JournalKeeper*>(), "Tick")); });
        QVERIFY(seen.shown);
        QVERIFY2(seen.text.startsWith(QStringLiteral("无法写入恢复文件")), qPrintable(seen.text));
        QVERIFY(!RecordBox([this] {
                     QVERIFY(QMetaObject::invokeMethod(form->findChild<JournalKeeper*>(), "Tick"));
                 }).shown);
    }

    // At start the work a program that died left is offered first, then a
    // file named on the command line is imported (not over restored work).
    void leftWorkIsOfferedAtStart_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("journalStays");
        QTest::addColumn<int>("boxes");
        QTest::newRow("restore") << QStringLiteral("恢复") << QByteArray("\xd6\xd0\xce\xc4 WORK") << true << 2;
        QTest::newRow("discard") << QStringLiteral("放弃") << QByteArray("named") << false << 1;
        QTest::newRow("later") << QStringLiteral("以后再说") << QByteArray("named") << true << 1;
    }

    void leftWorkIsOfferedAtStart()
    {
        QFETCH(QString, choice);
        QFETCH(QByteArray, document);
        QFETCH(bool, journalStays);
        QFETCH(int, boxes);
        std::filesystem::path left;
        {
            Document work;
            RecoveryJournal journal(work, StateFolder());
            work.Replace(0, 0, "\xd6\xd0\xce\xc4 work", true);
            journal.ExpectCommand(TextCommand::UpperCase, {}, {});
            work.SetText(ToUpperCase(work.View()).TakeBytes());
            journal.ExpectNothing();
            left = journal.Path();
        }  // its program died
        QTemporaryDir folder;
        const QString named = folder.filePath(QStringLiteral("named.txt"));
        WriteFile(named, "named");
        // And older ones: one with nothing whole in it (not a journal):
        // said, and removed; one of a later version's format: said, and
        // left as it is; and a link among them, which is no journal of the
        // user's and hides none of the others.
        const QDir state(QtFileName(StateFolder()));
        const QString garbage = state.filePath(QStringLiteral("garbage.wxjournal"));
        const QString later_version = state.filePath(QStringLiteral("later.wxjournal"));
        WriteFile(garbage, "not a journal");
        WriteFile(later_version, "WEXLORJ9 a later version's journal");
        for (const auto& [name, days] : {std::pair{garbage, -1}, std::pair{later_version, -2}}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(days), QFileDevice::FileModificationTime));
        }
#ifndef _WIN32
        std::error_code error;
        std::filesystem::remove(StateFolder() / "link.wxjournal", error);  // an earlier row's
        std::filesystem::create_symlink(left, StateFolder() / "link.wxjournal", error);
        QVERIFY(!error);
#endif

        QStringList texts;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (texts.size() == 1 ? button->text() == choice : true) {
                    button->click();
                    return;
                }
            }
        });
        answer.start();
        form->Start(NativePath(named));
        answer.stop();
        QCOMPARE(texts.size(), boxes + (choice == QStringLiteral("恢复") ? 0 : 2));  // the older ones come after
        QVERIFY2(texts[0].contains(QStringLiteral("上次未保存的修改可以恢复")), qPrintable(texts[0]));
        QVERIFY(texts[0].contains(QStringLiteral("最后修改：")));
        QCOMPARE(QFile::exists(garbage), choice == QStringLiteral("恢复"));
        QVERIFY(QFile::exists(later_version));
        if (choice != QStringLiteral("恢复")) {
            QVERIFY(texts[1].contains(QStringLiteral("garbage.wxjournal")));
            QVERIFY2(texts[2].contains(QStringLiteral("另一版本")) &&
                         texts[2].contains(QStringLiteral("later.wxjournal")),
                     qPrintable(texts[2]));
        }
        QCOMPARE(DocumentBytes(), document);
        QCOMPARE(QFile::exists(QtFileName(left)), journalStays);
        if (choice == QStringLiteral("恢复")) {
            QVERIFY(texts[1].contains(QStringLiteral("named.txt")));
            QVERIFY(JournalInUse(left));  // taken over: the restored work goes on in it
            QTest::keyClick(Doc(), Qt::Key_End);
            QTest::keyClick(Doc(), Qt::Key_X);
            Document rebuilt;
            const JournalContent content = DecodeJournal(ReadJournalBytes(left));
            rebuilt.SetText(content.base.text);
            ReplayJournal(content.steps, rebuilt);
            QCOMPARE(QByteArray(rebuilt.View().data(), qsizetype(rebuilt.View().size())), document + "x");
            // Closed without saving after the question: the journal goes.
            WhenModalOpens<QMessageBox>([](QWidget* modal) {
                for (QAbstractButton* button : qobject_cast<QMessageBox*>(modal)->buttons())
                    if (button->text() == QStringLiteral("不保存"))
                        button->click();
            });
            QVERIFY(form->close());
            QVERIFY(!QFile::exists(QtFileName(left)));
        }
    }
};

WEXLOR_WINDOW_TEST_MAIN(RecoveryTest)

#include "test_window_recovery.moc"
