// The recovery journal of unsaved work, and the work left by a program that died offered at start.
// The window, driven for real on the offscreen platform.
#include "window_test.h"

class RecoveryTest : public WindowTest {
    Q_OBJECT

    // A journal left over `file` (its text as imported) with "new" typed at
    // its start; its path.
    static std::filesystem::path LeaveWorkOver(const QString& file)
    {
        Document work;
        RecoveryJournal journal(work, StateFolder());
        work.SetText(LoadTextFile(NativePath(file)).TakeBytes());
        work.MarkSaved();
        journal.SetFileBase(NativePath(file));
        work.Replace(0, 0, "new", true);
        return journal.Path();
    }  // its program died

    // Answers the recovery question with `choice` (its text) and, once the
    // long work's panel shows, clicks its 取消 when `cancel`; the question's
    // text.
    QString AnswerRecovery(const QString& choice, bool cancel)
    {
        auto* work = form->findChild<LongWork*>();
        work->SetPanelDelay(0);
        auto* cancel_button = work->Panel()->findChild<QPushButton*>(QStringLiteral("LongWorkCancel"));
        std::optional<HeldWork> held;
        if (cancel)
            held.emplace(work);  // until 取消 is clicked
        QString asked;
        QTimer answer;
        answer.setInterval(1);
        connect(&answer, &QTimer::timeout, [&] {
            if (cancel && work->Panel()->isVisible() && held->Held()) {
                QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  cancel_button->mapTo(form.get(), cancel_button->rect().center()));
                held->Release();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !asked.isEmpty())
                return;
            asked = box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == choice)
                    button->click();
        });
        answer.start();
        form->Start({});
        return asked;
    }

private slots:
    // The question comes at once, from the journal alone; 恢复 rebuilds the
    // work beside the window (a file over 4 MB read and checked), and 取消
    // there keeps the journal for the next start, as 以后再说 does.
    void restoringRunsBesideTheWindowAndStops()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("large.txt"));
        WriteFile(file, QByteArray("\xB5\xDA\xD2\xBB\xD0\xD0 abc\n").repeated((5 << 20) / 12));
        const std::filesystem::path left = LeaveWorkOver(file);
        const QString asked = AnswerRecovery(QStringLiteral("恢复"), true);
        QVERIFY2(asked.contains(QStringLiteral("large.txt")), qPrintable(asked));
        QVERIFY(DocumentBytes().isEmpty());
        QVERIFY(QFile::exists(QtFileName(left)));
        QVERIFY(!JournalInUse(left));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(QStringLiteral("ResultNotice")))
                     ->text(QAccessible::Name),
                 QStringLiteral("已停止恢复，什么也没有改变。"));

        form = std::make_unique<MainWindow>();  // the next start
        form->show();
        AnswerRecovery(QStringLiteral("恢复"), false);
        QVERIFY(DocumentBytes() == "new" + ReadFile(file));
        QVERIFY(Doc()->Modified());
        QVERIFY(JournalInUse(left));  // written on
        Doc()->Undo();
        QVERIFY(DocumentBytes() == ReadFile(file));
        QVERIFY(!Doc()->Modified());
    }

    // A large file changed since, which the journal keeps no copy of: the
    // question says so, and the work can be made again on the file as it
    // is now, which the notice asks to check.
    void workOnAChangedLargeFileIsMadeOnItAsItIsNow()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("changed.txt"));
        const QByteArray line("\xB5\xDA\xD2\xBB\xD0\xD0 abc\n");
        WriteFile(file, line.repeated((5 << 20) / line.size()));
        const std::filesystem::path left = LeaveWorkOver(file);
        WriteFile(file, "changed " + line.repeated((5 << 20) / line.size()));
        const QString asked = AnswerRecovery(QStringLiteral("在现在的文件上恢复"), false);
        QVERIFY2(asked.contains(QStringLiteral("无法按原样恢复")), qPrintable(asked));
        QVERIFY(DocumentBytes() == "new" + ReadFile(file));
        QVERIFY(QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(QStringLiteral("ResultNotice")))
                    ->text(QAccessible::Name)
                    .contains(QStringLiteral("请检查结果")));
        QVERIFY(!QFile::exists(QtFileName(left)));
        QCOMPARE(JournalFiles().size(), 1);  // its own, over the file as it is now
    }

    // Unsaved work an import replaces stays recoverable: its journal is
    // kept, held while the window runs, and goes when it closes as it should.
    void workAnImportReplacedIsKeptUntilTheWindowCloses()
    {
        Doc()->setFocus();
        QTest::keyClicks(Doc(), QStringLiteral("old work"));
        QCOMPARE(JournalFiles().size(), 1);
        const QString replaced = JournalFiles().first();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("imported.txt"));
        WriteFile(file, "imported");
        form->OpenFile(NativePath(file));
        QCOMPARE(DocumentBytes(), QByteArray("imported"));
        QCOMPARE(JournalFiles(), QStringList{replaced});
        QVERIFY(JournalInUse(NativePath(replaced)));
        Doc()->Undo();  // the work is in the undo history, as in the journal
        QCOMPARE(DocumentBytes(), QByteArray("old work"));
        Doc()->Redo();
        QVERIFY(form->close());
        QVERIFY(JournalFiles().isEmpty());
    }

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
    // tick, in the notice that screen readers hear, never in a box that
    // would take the keys being typed; the typing stands. A mark shows
    // while the work is not kept, and goes once it is saved.
    void aJournalThatCannotBeWrittenIsTold()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("file"));
        WriteFile(file, "x");
        qputenv("XDG_STATE_HOME", file.toLocal8Bit());
        qputenv("LOCALAPPDATA", file.toLocal8Bit());
        form = std::make_unique<MainWindow>();  // its state folder cannot be made
        form->show();
        QTest::keyClicks(Doc(), QStringLiteral("ab"));
        QCOMPARE(DocumentBytes(), QByteArray("ab"));
        auto* notice = form->findChild<QWidget*>(QStringLiteral("ResultNotice"));
        const auto tick = [this] { QVERIFY(QMetaObject::invokeMethod(form->findChild<JournalKeeper*>(), "Tick")); };
        QVERIFY(!RecordBox(tick).shown);
        const QString told = QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name);
        QVERIFY2(told.startsWith(QStringLiteral("无法写入恢复文件")), qPrintable(told));
        QTest::keyClicks(Doc(), QStringLiteral("cd"));
        QCOMPARE(DocumentBytes(), QByteArray("abcd"));
        notice->setAccessibleName(QString());
        QVERIFY(!RecordBox(tick).shown);
        QVERIFY(QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name).isEmpty());  // told once
        auto* mark = form->findChild<QWidget*>(QStringLiteral("WorkNotKept"));
        QVERIFY(mark->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(mark)->text(QAccessible::Name),
                 QStringLiteral("未保存的修改没有恢复记录，请保存"));
        QVERIFY(QRect(Doc()->viewport()->mapTo(form.get(), QPoint(0, 0)), Doc()->viewport()->size())
                    .contains(mark->geometry()));
        const QString saved = folder.filePath(QStringLiteral("saved.txt"));
        AnswerFileDialog([this] { QTest::mouseClick(Button("Button3"), Qt::LeftButton); }, saved);
        QCOMPARE(ReadFile(saved), QByteArray("abcd"));
        QVERIFY(!mark->isVisible());
    }

    // Steps of a left journal that cannot be made again are said (how many,
    // from which on) and asked about: 以后再说 changes nothing, the other
    // answer takes the work before them; the journal stays whole either way.
    void stepsThatCannotBeMadeAreSaidAndKept_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("以后再说") << QStringLiteral("以后再说") << QByteArray();
        QTest::newRow("恢复能重做的部分") << QStringLiteral("恢复能重做的部分") << QByteArray("abcd");
    }

    void stepsThatCannotBeMadeAreSaidAndKept()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, document);
        std::filesystem::path left;
        {
            JournalBase base;
            base.text = "abc";
            JournalWriter writer(StateFolder() / "left.wxjournal", base);
            JournalStep typed;
            typed.pos = 3;
            typed.bytes = "d";
            writer.Append(typed);
            typed.pos = 9;  // past the text: cannot be made
            writer.Append(typed);
            writer.Append(typed);
            writer.Sync();
            left = writer.Path();
        }  // its program died
        const QByteArray written = ReadFile(QtFileName(left));
        QString asked;
        QTimer partial;
        partial.setInterval(5);
        connect(&partial, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QStringLiteral("PartialRecoveryBox") || !asked.isEmpty())
                return;
            asked = box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer)
                    button->click();
        });
        partial.start();
        AnswerRecovery(QStringLiteral("恢复"), false);
        partial.stop();
        QVERIFY2(asked.startsWith(QStringLiteral("恢复文件中有 2 步修改（从第 2 步起）无法重做。")), qPrintable(asked));
        QCOMPARE(DocumentBytes(), document);
        QCOMPARE(ReadFile(QtFileName(left)), written);  // every step kept
        QVERIFY(!JournalInUse(left));  // offered again at the next start
        std::filesystem::remove(left);  // not for the next row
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
            work.SetText(ToUpperCase(work.View()).TakeBytes(), TextOrigin::OfCommand(TextCommand::UpperCase));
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
