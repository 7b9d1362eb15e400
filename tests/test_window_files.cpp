// Import and save through the dialogs, drops and the command line; file names; the questions when closing.
// The window, driven for real on the offscreen platform.
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>
#include <fstream>

#include "batch/batch_convert_dialog.h"
#include "change_clock.h"
#include "window_test.h"

// Each private slot is one test that drives the real window `form` and its dialogs; a modal dialog
// or message box is answered by a watcher armed just before the action that opens it, and a
// watcher that may go unused is kept in a QPointer and deleted afterwards.
class FilesTest : public WindowTest {
    Q_OBJECT

    // Saves through the dialog as `file`, answering a question, if one
    // comes, with its button `answer`; what it asked (empty: nothing).
    QString SaveAnswering(const QString& file, const QString& answer)
    {
        // Stays empty when no box comes, which is how callers tell a save that asked nothing from
        // one that asked.
        QString asked;
        // Held in a QPointer so that the delete at the end sees null if the watcher object has
        // already been destroyed.
        QPointer<QTimer> question;
        AnswerFileDialog(
            [&] {
                // Armed before the save button is clicked, so it is waiting when the window's own
                // question box opens after the file dialog is accepted.
                question = WhenModalOpens<QMessageBox>([&](QWidget* modal) {
                    auto* box = static_cast<QMessageBox*>(modal);
                    asked = box->text();
                    // Clicks the button whose text is exactly `answer`; with an empty or unmatched
                    // answer nothing is clicked.
                    for (QAbstractButton* button : box->buttons())
                        if (button->text() == answer)
                            button->click();
                });
                // Button3 opens the save dialog, as the mode and title checks in importAndSave
                // show.
                Button("Button3")->click();
            },
            file, [](QFileDialog* dialog) { dialog->setOption(QFileDialog::DontConfirmOverwrite); });
        // Deleting the unused watcher keeps it from answering a later box with `asked` and
        // `answer`, which go out of scope when this returns.
        delete question.data();  // none came
        return asked;
    }

    // Drags `urls` from a file manager onto the middle of the document.
    void DropOnDocument(const QList<QUrl>& urls)
    {
        // The events below only take a pointer to this data, and it outlives both sendEvent calls.
        QMimeData mime;
        mime.setUrls(urls);
        // For a scroll area the viewport is what receives drag and drop events, so both events go
        // there.
        auto* landing = Doc()->viewport();
        // The enter event goes first and the drop second, the order a real drag delivers them in,
        // at the same point in the middle of the viewport.
        QDragEnterEvent enter(landing->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(landing, &enter);
        QDropEvent drop(landing->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(landing, &drop);
    }

private slots:
    // Imports bytes through the import dialog and saves them through the save dialog, then checks
    // that they come back unchanged and that each dialog offers its last name and file type again.
    void importAndSave()
    {
        QTemporaryDir dir;
        // A non-ASCII file name, so the path has to survive the dialog and the file calls.
        const QString in = dir.filePath(QStringLiteral("中文.txt"));
        // CR LF, a lone LF and a lone CR together; the byte comparisons at 72 and 91 show that
        // neither the import nor the save changes any line break.
        const QByteArray original("\xD6\xD0\xCE\xC4\r\nline\nlone CR\r\xFF end");
        WriteFile(in, original);

        AnswerFileDialog([&] { Button("Button1")->click(); }, in,
                         [](QFileDialog* dialog) {
                             // The import dialog is identified by its object name, and it must be
                             // an open dialog, not a save dialog.
                             QCOMPARE(dialog->objectName(), QStringLiteral("OpenDialog1"));
                             QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
                             // fileTypeCombo is the type combo of Qt's widget-based file dialog;
                             // the labels are compared as they stand, in order.
                             auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                             QVERIFY(types);
                             QStringList labels;
                             for (int i = 0; i < types->count(); ++i)
                                 labels << types->itemText(i);
                             QCOMPARE(labels, QStringList({"Text (*.txt)", "JS/CSS (*.js;*.css)",
                                                           "HTML (*.html;*.htm;*.shtml;*.xml;)", "All Files(*.*)"}));
                             // Index 3 is "All Files(*.*)"; the check at 97 shows the dialog
                             // offers this type again next time.
                             dialog->selectNameFilter(dialog->nameFilters().value(3));
                         });
        // The document holds the file's bytes exactly, with no line-break or encoding change.
        QCOMPARE(DocumentBytes(), original);
        QTRY_VERIFY(Button("Button3")->isEnabled());  // once the availability timer has seen the text

        // The name is given without a suffix, so the default suffix checked at 80 is added:
        // "saved" is written as "saved.txt", and that file is read at 91.
        const QString out = dir.filePath(QStringLiteral("saved"));
        AnswerFileDialog([&] { Button("Button3")->click(); }, out,
                         [](QFileDialog* dialog) {
                             // The save dialog carries the window's own title, not a stock one.
                             QCOMPARE(dialog->windowTitle(), QStringLiteral("已经完成合并。。保存起来吧！！！"));
                             QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
                             QCOMPARE(dialog->defaultSuffix(), QStringLiteral("txt"));
                             auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                             QVERIFY(types);
                             QCOMPARE(types->count(), 2);
                             QCOMPARE(types->itemText(0), QStringLiteral("Text (*.txt)"));
                             QCOMPARE(types->itemText(1), QStringLiteral("All Files(*.*)"));
                             // Unlike the saves through SaveAnswering, this dialog keeps Qt's
                             // overwrite question on.
                             QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
                             // The save dialog is either empty or holds some other name, never the
                             // imported file's name.
                             QVERIFY(dialog->selectedFiles().value(0).isEmpty() ||
                                     !dialog->selectedFiles().value(0).endsWith(
                                         QStringLiteral("中文.txt")));  // an import does not fill it
                         });
        QCOMPARE(ReadFile(out + QStringLiteral(".txt")), original);

        // Both dialogs offer the last name and file type again.
        AnswerFileDialog([&] { Button("Button1")->click(); }, QString(),
                         [&](QFileDialog* dialog) {
                             // The import dialog starts at the file last imported.
                             QCOMPARE(dialog->selectedFiles().value(0), in);
                             QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("All Files(*.*)"));
                         });
        // The save dialog starts at the file last saved, with the suffix the dialog added.
        AnswerFileDialog(
            [&] { Button("Button3")->click(); }, QString(),
            [&](QFileDialog* dialog) { QCOMPARE(dialog->selectedFiles().value(0), out + QStringLiteral(".txt")); });
    }

    void wideFileNames_data()
    {
        // One column: the file name, with characters from outside the Basic Multilingual Plane in
        // the emoji row.
        QTest::addColumn<QString>("name");
        QTest::newRow("Chinese") << QStringLiteral("中文名.txt");
        QTest::newRow("Korean") << QStringLiteral("한국어.txt");
        QTest::newRow("emoji") << QStringLiteral("表情😀.txt");
    }

    // Through both dialogs and the system's own file calls (wide ones on Windows).
    void wideFileNames()
    {
        // Each row runs in a fresh temporary folder that is removed when the test ends.
        QFETCH(QString, name);
        QTemporaryDir dir;
        // left(2) counts UTF-16 units: "中文名.txt" gives "文件夹 中文", and "表情😀.txt" gives "文件夹 表情", so
        // the emoji's surrogate pair, being third, is never split.
        const QString folder = dir.filePath(QStringLiteral("文件夹 %1").arg(name.left(2)));
        QVERIFY(QDir().mkpath(folder));
        // Both the folder and the file have wide names, and the folder name has a space.
        const QString in = folder + u'/' + name;
        WriteFile(in, "\xD6\xD0\xCE\xC4 text");
        // No hook: the dialog only gets the full path typed in.
        AnswerFileDialog([&] { Button("Button1")->click(); }, in);
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0\xCE\xC4 text"));
        // Runs the window's availability update at once, where importAndSave waits with
        // QTRY_VERIFY for its timer to enable the save button.
        Invoke("UpdateAvailability");
        // The saved name keeps the wide characters and adds a space, and the file is read back
        // under that exact name.
        const QString out = folder + QStringLiteral("/saved ") + name;
        AnswerFileDialog([&] { Button("Button3")->click(); }, out);
        QCOMPARE(ReadFile(out), QByteArray("\xD6\xD0\xCE\xC4 text"));
        // A failure names the file as it is called.
        const SeenBox seen =
            RecordBox([&] { form->OpenFile(NativePath(folder + QStringLiteral("/missing ") + name)); });
        // Only containment is checked, so the wording around the name in the message may change;
        // the wide name must come through unmangled.
        QVERIFY2(seen.text.contains(QStringLiteral("missing ") + name), qPrintable(seen.text));
    }

    // A failed import must show an error and leave the text already typed in the document
    // untouched.
    void importFailureKeepsTheDocument()
    {
        TypeDocument("keep me");
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.txt"));
        SeenBox seen;
        // The outer watcher takes the file dialog; the inner watcher is armed before the name is
        // accepted, so it is waiting for the error box that opens after the dialog closes.
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            WhenModalOpens<QMessageBox>([&](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                QVERIFY(message);
                // Fields in SeenBox order: shown, icon, title, text, buttons, parent.
                seen = {true,
                        message->icon(),
                        message->windowTitle(),
                        message->text(),
                        message->standardButtons(),
                        message->parentWidget()};
                // Closing the box with Ok lets the import return, so the click at 155 comes back.
                message->button(QMessageBox::Ok)->click();
            });
            TypeNameAndAccept(dialog, missing);
        });
        // Returns only after both modals have been answered by the watchers above.
        Button("Button1")->click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        // The message quotes the full path and names the reason after it.
        QCOMPARE(seen.text, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
        QCOMPARE(DocumentBytes(), QByteArray("keep me"));
    }

    // After the file name is typed through the completer, no popup or mouse grab may be left
    // behind, so the first mouse click after the import reaches its button.
    void firstClickAfterTypingAPathInTheImportDialog()
    {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("abc.txt")), "abc");
        WriteFile(dir.filePath(QStringLiteral("abd.txt")), "abd");
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // Points the dialog at the folder that holds the two files, so the completer offers
            // names from there.
            dialog->setDirectory(dir.path());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setFocus();
            // Typed as a user types it: once the folder is read, the completer
            // offers both names in its list, which takes the keys from then on.
            auto* folder = dialog->findChild<QFileSystemModel*>();
            QVERIFY(folder);
            // Waits until the model has read both files; before that the completer has nothing to
            // list and no popup would open.
            QTRY_COMPARE(folder->rowCount(folder->index(dir.path())), 2);
            // "ab" is the start of both abc.txt and abd.txt, so the completer opens its list
            // instead of completing at once.
            QTest::keyClicks(name, QStringLiteral("ab"));
            QTRY_VERIFY(QApplication::activePopupWidget());
            // From here the popup holds the keyboard, so the rest of the name is typed into it.
            QTest::keyClicks(QApplication::activePopupWidget(), QStringLiteral("c.txt"));
            // If the popup has closed, for example because only abc.txt matches by now, the Return
            // goes to the name field instead.
            QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : name,
                            Qt::Key_Return);
            // The first Return may only take the completion; a second one accepts the dialog if it
            // is still open.
            if (dialog->isVisible())
                QTest::keyClick(name, Qt::Key_Return);
        });
        Button("Button1")->click();
        QCOMPARE(DocumentBytes(), QByteArray("abc"));
        // Neither a popup nor a mouse grab may be left over from the completer.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        Invoke("UpdateAvailability");
        // A real mouse click instead of click(), so a leftover grab would catch it and the check
        // below would fail.
        QTest::mouseClick(Button("Button2"), Qt::LeftButton);
        // The document goes from "abc" to "ABC" only if this first click reached Button2.
        QCOMPARE(DocumentBytes(), QByteArray("ABC"));
    }

    void dropOfFiles_data()
    {
        // What to drop: "file", "two files", "folder" or "web".
        QTest::addColumn<QString>("what");
        // The editor whose viewport gets the drop.
        QTest::addColumn<QString>("target");
        // The document bytes expected afterwards; "keep" means the drop left the document alone.
        QTest::addColumn<QByteArray>("document");
        // The expected end of the error box's text; empty means no box.
        QTest::addColumn<QString>("failure");
        // clang-format off
        QTest::newRow("a file") << "file" << "RichEdit1" << QByteArray("\xD6\xD0 dropped") << QString();
        // Two files go to the batch conversion's dialog instead of the document.
        QTest::newRow("two files: 批量转换") << "two files" << "RichEdit1" << QByteArray("keep") << QString();
        QTest::newRow("a folder: 批量转换") << "folder" << "RichEdit1" << QByteArray("keep") << QString();
        // A web address is refused with an error and the document stays as it is.
        QTest::newRow("not a local file") << "web" << "RichEdit1" << QByteArray("keep") << "Not a local file.";
        // A file dropped on RichEdit2 or RichEdit3 is imported into the document and leaves that
        // editor empty.
        QTest::newRow("a file on the source string") << "file" << "RichEdit2" << QByteArray("\xD6\xD0 dropped") << QString();
        QTest::newRow("a file on the new string") << "file" << "RichEdit3" << QByteArray("\xD6\xD0 dropped") << QString();
        // clang-format on
    }

    void dropOfFiles()
    {
        QFETCH(QString, what);
        QFETCH(QString, target);
        QFETCH(QByteArray, document);
        QFETCH(QString, failure);
        // The named editor must exist; its viewport is what takes the drag events.
        auto* landing = form->findChild<QAbstractScrollArea*>(target)->viewport();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("dropped.txt"));
        WriteFile(file, "\xEF\xBB\xBF\xE4\xB8\xAD dropped");  // UTF-8 with its mark, decoded as an import does
        // For the folder row the folder holds exactly dropped.txt and second.txt, which is why the
        // batch list must show two entries.
        WriteFile(dir.filePath(QStringLiteral("second.txt")), "second");
        // The document starts as "keep", so the rows that leave it alone can be checked against
        // that.
        WriteEditor(Doc(), N("keep"));
        QList<QUrl> urls;
        if (what == "file" || what == "two files")
            urls << QUrl::fromLocalFile(file);
        if (what == "two files")
            urls << QUrl::fromLocalFile(dir.filePath(QStringLiteral("second.txt")));
        if (what == "folder")
            urls << QUrl::fromLocalFile(dir.path());
        if (what == "web")
            urls << QUrl(QStringLiteral("https://example.org/a.txt"));
        QMimeData mime;
        mime.setUrls(urls);  // file managers offer the names as text too
        // The text carries the first address as a string; since the document afterwards is either
        // the file's contents or "keep", the address text is never pasted.
        mime.setText(urls.first().toString());
        // A folder or several files: the batch conversion's dialog lists
        // them; closed, nothing changed.
        const bool batch = what == "folder" || what == "two files";
        QStringList listed;
        // Collects the first column of each row in FileList, then closes the dialog with Escape so
        // that nothing is converted.
        QPointer<QTimer> batch_watch = WhenModalOpens<wexlor::BatchConvertDialog>([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("FileList"));
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                listed << list->topLevelItem(i)->text(0);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Records the error box if one opens during the drop; only the web row expects one.
        const SeenBox seen = RecordBox([&] {
            const QPoint middle = landing->rect().center();
            QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(landing, &enter);
            QDropEvent drop(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(landing, &drop);
        });
        if (batch) {
            // Waits instead of checking at once, so a batch dialog that opens after the drop event
            // returns is still seen.
            QTRY_VERIFY(!listed.isEmpty());
            QCOMPARE(listed.size(), 2);
            // One of the two entries must be second.txt; the other is dropped.txt.
            QVERIFY2(listed.join(u' ').contains(QStringLiteral("second.txt")), qPrintable(listed.join(u' ')));
        }
        // For the rows that open no batch dialog the watcher is still armed and has to go.
        delete batch_watch.data();
        QCOMPARE(DocumentBytes(), document);
        // A file dropped on one of the small editors goes to the document, so that editor holds no
        // text.
        if (target != QLatin1String("RichEdit1"))  // the small editor took no text
            QCOMPARE(Editor(target.toLatin1().constData())->toPlainText(), QString());
        QCOMPARE(seen.shown, !failure.isEmpty());
        if (seen.shown) {
            QCOMPARE(seen.icon, QMessageBox::Critical);
            // Only the end of the text is fixed; what precedes the reason is not checked.
            QVERIFY2(seen.text.endsWith(failure), qPrintable(seen.text));
        } else if (!batch) {
            // The import dialog offers the dropped file next time.
            AnswerFileDialog([&] { Button("Button1")->click(); }, QString(),
                             [&](QFileDialog* dialog) { QCOMPARE(dialog->selectedFiles().value(0), file); });
        }
    }

#ifndef Q_OS_WIN
    // A file whose name is GBK bytes (unpacked from an archive made on
    // Chinese Windows), dropped: opened by its bytes, its name shown as GBK.
    void aFileNamedInGbkIsDroppedAndShown()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("下载"));  // a UTF-8 folder
        QVERIFY(QDir().mkpath(folder));
        // The path is built from raw bytes, so the name is not valid UTF-8 and is used as the
        // bytes themselves.
        const std::filesystem::path file = NativePath(folder) / "\xC4\xE3\xBA\xC3.txt";  // 你好.txt
        std::ofstream(file, std::ios::binary) << "\xD6\xD0 gbk";
        // The folder's UTF-8 bytes are percent-encoded with '/' kept, and the file name's raw
        // bytes are appended already percent-encoded, so the URL carries the non-UTF-8 name
        // unchanged.
        const QUrl url = QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(folder, "/") + "/%C4%E3%BA%C3.txt");
        DropOnDocument({url});
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0 gbk"));
        auto* notice = form->findChild<QWidget*>(QStringLiteral("ResultNotice"));
        // The notice shows the readable name and the encoding it was read in.
        QCOMPARE(QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name),
                 QStringLiteral("已导入 你好.txt（GBK）。"));
        // QtFileName turns the raw byte name into the readable one shown in the notice.
        QCOMPARE(wexlor::QtFileName(file.filename()), QStringLiteral("你好.txt"));
        // Applied to the whole path, the UTF-8 folder part stays as it was and only the file name
        // is converted.
        QCOMPARE(wexlor::QtFileName(file), folder + QStringLiteral("/你好.txt"));  // its folder as it was
    }

    // Qt's dialogs leave such a file out of their lists: the dialog lists it
    // below its own (as GBK, by the type chosen), takes it chosen there or
    // its name typed, and asks before saving over it; no UTF-8 twin is made.
    void aFileNamedInGbkIsListedAndTakenByTheDialogs()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("下载"));
        QVERIFY(QDir().mkpath(folder));
        const std::filesystem::path file = NativePath(folder) / "\xC4\xE3\xBA\xC3.txt";  // 你好.txt
        std::ofstream(file, std::ios::binary) << "\xD6\xD0 listed";
        // A second byte-named file that must not be listed, since it is not a text file.
        std::ofstream(NativePath(folder) / "\xCA\xC0\xBD\xE7.dat", std::ios::binary) << "not text";  // 世界.dat
        // A file with an ordinary name, which Qt's own list shows and so does not belong in the
        // extra list.
        WriteFile(folder + QStringLiteral("/plain.txt"), "plain");

        AnswerFileDialog([&] { Button("Button1")->click(); }, QString(),
                         [&](QFileDialog* dialog) {
                             dialog->setDirectory(folder);
                             // The extra list the window adds to the file dialog for names Qt
                             // leaves out.
                             auto* list = dialog->findChild<QListWidget*>(QStringLiteral("FilesNamedOtherwise"));
                             QVERIFY(list);
                             // The list is filled after the folder is read, so the test waits for
                             // it.
                             QTRY_COMPARE(list->count(), 1);  // 世界.dat is no text file
                             QVERIFY(list->isVisible());
                             QCOMPARE(list->item(0)->text(), QStringLiteral("你好.txt"));
                             // Choosing the row fills the dialog's name field with the readable
                             // name.
                             list->setCurrentRow(0);
                             QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                                      QStringLiteral("你好.txt"));
                             // Accepting with that name must open the byte-named file, as the
                             // bytes checked at 319 show.
                             static_cast<QDialog*>(dialog)->accept();
                         });
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0 listed"));

        // New contents, so the second import must read the file again through the name typed in.
        std::ofstream(file, std::ios::binary) << "\xD6\xD0 typed";
        AnswerFileDialog([&] { Button("Button1")->click(); }, folder + QStringLiteral("/你好.txt"));
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0 typed"));

        // Saved over by its name typed: asked first (否 keeps the dialog open).
        TypeDocument("\xD6\xD0 saved");
        // Enables the save button without waiting for the timer.
        Invoke("UpdateAvailability");
        QStringList asked;
        // Answers every box with 是 and collects its text, so the check at 338 also shows that only
        // one question came.
        QPointer<QTimer> question = WhenModalOpens<QMessageBox>([&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            asked << box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("是"))
                    button->click();
        });
        AnswerFileDialog([&] { Button("Button3")->click(); }, folder + QStringLiteral("/你好.txt"));
        // Removes the watcher if it is still armed.
        delete question.data();
        QCOMPARE(asked, QStringList{QStringLiteral("你好.txt 已存在。\n要替换它吗？")});
        // Read through the byte-built path, the only name under which the file exists.
        std::ifstream in(file, std::ios::binary);
        QCOMPARE(QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {})),
                 QByteArray("\xD6\xD0 saved"));
        // The save went to the byte-named file; no file under the UTF-8 name was made beside it.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/你好.txt")));
    }
#endif

    // A dropped folder converted in 批量转换, driven by keys or by what a
    // screen reader's client does (accessible actions, names): the look
    // lists each file and what would be done, the target chosen, 转换
    // converts beside the window, and the summary is said.
    void batchConversionOfADroppedFolder_data()
    {
        // false drives the dialog by keys, true by accessible actions only.
        QTest::addColumn<bool>("by_reader");
        QTest::newRow("by keys") << false;
        QTest::newRow("by a screen reader's client") << true;
    }

    void batchConversionOfADroppedFolder()
    {
        QFETCH(bool, by_reader);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("资料"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/子")));
        WriteFile(folder + QStringLiteral("/gbk.txt"), "\xD6\xD0\r\n");
        WriteFile(folder + QStringLiteral("/utf8.txt"), "\xE4\xB8\xAD\n");
        WriteFile(folder + QStringLiteral("/子/korean.txt"), "\xED\x95\x9C");
        WriteFile(folder + QStringLiteral("/子/zero.dat"), QByteArray("a\0b", 3));
        WriteEditor(Doc(), N("keep"));

        // One way to press a button for both modes, so each step below runs the same in both rows.
        const auto press = [by_reader](QAbstractButton* button) {
            // The accessible press action, as a screen reader's client would call it, with no key
            // or mouse event.
            if (by_reader)
                QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
                    QAccessibleActionInterface::pressAction());
            else if (qobject_cast<QRadioButton*>(button))
                QTest::keyClick(button, Qt::Key_Space);
            else
                QTest::keyClick(button, Qt::Key_Return);
        };
        QStringList looked;
        QStringList rows;
        QString summary;
        QString heard;
        bool closed = false;
        // Drives the whole batch dialog from inside its modal loop; `closed` tells the test body
        // that it ran to the end.
        QPointer<QTimer> watch = WhenModalOpens<wexlor::BatchConvertDialog>([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("FileList"));
            auto* convert = dialog->findChild<QPushButton*>(QStringLiteral("ConvertButton"));
            auto* to_utf8 = dialog->findChild<QRadioButton*>(QStringLiteral("ToUtf8"));
            auto* to_gbk = dialog->findChild<QRadioButton*>(QStringLiteral("ToGbk"));
            // Each row becomes "name|what was found|what would be done", the form that `looked` is
            // compared in.
            const auto texts = [list] {
                QStringList all;
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem* item = list->topLevelItem(i);
                    all << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
                }
                return all;
            };
            QTRY_VERIFY(convert->isEnabled());  // the look for GBK is done
            // Switching to UTF-8 and back to GBK shows that the third column follows the chosen
            // target; each time the test waits for the list to show it.
            press(to_utf8);
            QTRY_VERIFY(convert->isEnabled() && texts().join(u' ').contains(QStringLiteral("将转成 UTF-8")));
            press(to_gbk);
            QTRY_VERIFY(convert->isEnabled() && texts().join(u' ').contains(QStringLiteral("将转成 GBK")));
            looked = texts();
            // The Return goes to the button with focus, as it does when a keyboard user reaches
            // it.
            if (!by_reader)
                convert->setFocus();
            press(convert);
            auto* summary_label = dialog->findChild<QLabel*>(QStringLiteral("Summary"));
            // The summary is filled once the conversion is done, so waiting for it means the files
            // have been written.
            QTRY_VERIFY(!summary_label->text().isEmpty());
            rows = texts();
            summary = QAccessible::queryAccessibleInterface(summary_label)->text(QAccessible::Name);
            // After the conversion the focus sits on a button whose accessible name is 关闭 and
            // whose description is the summary, as the check at 429 requires.
            auto* focused = QApplication::focusWidget();
            heard = QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) + u'|' +
                    QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Description);
            // Pressing the focused button closes the dialog and ends its modal loop.
            press(qobject_cast<QAbstractButton*>(focused));
            closed = true;
        });
        DropOnDocument({QUrl::fromLocalFile(folder)});
        QTRY_VERIFY(closed);
        delete watch.data();
        // zero.dat holds "a\0b", so its zero is at index 1, said as the 2nd byte; it gets no
        // encoding column because it is not text.
        QCOMPARE(
            looked,
            QStringList({
                QStringLiteral("资料/gbk.txt|GBK，CR LF|已是 GBK，不改写"),
                QStringLiteral("资料/utf8.txt|UTF-8，LF|将转成 GBK"),
                QStringLiteral("资料/子/korean.txt|UTF-8|跳过：有 1 个 GBK 无法表示的字符，第一个在第 1 行第 1 列"),
                QStringLiteral("资料/子/zero.dat||跳过：不是文本（第 2 字节是零字节）"),
            }));
        // After 转换 only the second row changes, from what would be done to what was done.
        QCOMPARE(rows.value(1), QStringLiteral("资料/utf8.txt|UTF-8，LF|已转成 GBK"));
        // 1 converted, 1 already GBK and 2 skipped make the 4 files listed, with none failed.
        const QString expected = QStringLiteral("已转换 1 个文件，1 个原来就是 GBK，2 个跳过，0 个失败。");
        QCOMPARE(summary, expected);
        QCOMPARE(heard, QStringLiteral("关闭|") + expected);
        QCOMPARE(ReadFile(folder + QStringLiteral("/utf8.txt")), QByteArray("\xD6\xD0\n"));
        // The file that was already GBK keeps its bytes, CR LF included.
        QCOMPARE(ReadFile(folder + QStringLiteral("/gbk.txt")), QByteArray("\xD6\xD0\r\n"));
        // A skipped file is not rewritten.
        QCOMPARE(ReadFile(folder + QStringLiteral("/子/korean.txt")), QByteArray("\xED\x95\x9C"));
        QCOMPARE(DocumentBytes(), QByteArray("keep"));  // the document is not touched
    }

    // Rows: whether the document was changed, the button to press, whether the window closes, and
    // whether kept.txt gets written.
    void closingAsks_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("written");
        // clang-format off
        QTest::newRow("unchanged: closes at once") << false << QString() << true << false;
        QTest::newRow("changed: 不保存") << true << "不保存" << true << false;
        QTest::newRow("changed: 取消") << true << "取消" << false << false;
        QTest::newRow("changed: 保存") << true << "保存" << true << true;
        // "保存 cancel" presses 保存 and then cancels the save dialog, so the window stays open and
        // nothing is written.
        QTest::newRow("changed: 保存, save dialog cancelled") << true << "保存 cancel" << false << false;
        // clang-format on
    }

    void closingAsks()
    {
        QFETCH(bool, modified);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("kept.txt"));
        // Typed and typed back counts as unchanged.
        QTest::keyClicks(Doc(), QStringLiteral("x"));
        QTest::keyClick(Doc(), Qt::Key_Backspace);
        // Only the changed rows end up with "work" in the document.
        if (modified)
            QTest::keyClicks(Doc(), QStringLiteral("work"));
        QString question;
        QPointer<QTimer> save_dialog;
        // Takes the close question, checks its three buttons and its parent, and presses the row's
        // answer.
        QPointer<QTimer> watcher = WhenModalOpens<QMessageBox>([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Title and text are joined with '|', so the check at 488 can test the title.
            question = box->windowTitle() + u'|' + box->text();
            QStringList names;
            for (QAbstractButton* button : box->buttons())
                names << button->text();
            // Exactly three buttons, with the three answers among them.
            QCOMPARE(names.size(), 3);
            QVERIFY(names.contains(QStringLiteral("保存")) && names.contains(QStringLiteral("不保存")) &&
                    names.contains(QStringLiteral("取消")));
            // The question is parented to the window.
            QCOMPARE(box->parentWidget(), form.get());
            if (answer.startsWith(QStringLiteral("保存")))  // the save dialog opens once the box has gone
                save_dialog = AnswerNextFileDialog(answer == QStringLiteral("保存") ? out : QString());
            for (QAbstractButton* button : box->buttons())
                if (button->text() == answer.section(u' ', 0, 0))
                    button->click();
        });
        // close() returns whether the window actually closed; the question and any save dialog run
        // inside this call.
        const bool result = form->close();
        delete watcher.data();
        // The save dialog watcher exists only for the 保存 rows and may not have been used.
        delete save_dialog.data();
        QCOMPARE(result, closed);
        // A question comes only when the document was changed.
        QCOMPARE(question.isEmpty(), !modified);
        if (modified)
            QVERIFY(question.startsWith(QStringLiteral("Wexlor|")));
        // kept.txt exists only in the row that saved.
        QCOMPARE(QFile::exists(out), written);
        if (written)
            QCOMPARE(ReadFile(out), QByteArray("work"));
        // A cancelled close leaves the typed text in the document.
        if (!closed)
            QCOMPARE(DocumentBytes(), QByteArray("work"));
    }

    // The import's notice names the encoding it read and the line breaks it
    // found.
    void importNoticeNamesTheEncodingAndTheLineBreaks_data()
    {
        // Rows: the file's bytes and the notice expected once it is imported as a.txt.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("notice");
        // clang-format off
        QTest::newRow("GBK, CR LF")       << QByteArray("\xD6\xD0\r\n\xCE\xC4\r\n")  << QStringLiteral("已导入 a.txt（GBK，CR LF）。");
        QTest::newRow("UTF-8, LF")        << QByteArray("\xE4\xB8\xAD\nb\n")        << QStringLiteral("已导入 a.txt（UTF-8，LF）。");
        // A BOM with CR LF and LF mixed is reported as mixed line breaks.
        QTest::newRow("UTF-8 BOM, mixed") << QByteArray("\xEF\xBB\xBF" "a\r\nb\n")  << QStringLiteral("已导入 a.txt（UTF-8 BOM，混合换行）。");
        // Six bytes: the two-byte mark followed by two little-endian UTF-16 units, the second
        // being CR.
        QTest::newRow("UTF-16, CR")       << QByteArray("\xFF\xFE" "a\0\r\0", 6)   << QStringLiteral("已导入 a.txt（UTF-16LE，CR）。");
        // With no break at all the notice names only the encoding, and a plain ASCII file is
        // reported as GBK.
        QTest::newRow("ASCII, no break")  << QByteArray("abc")                   << QStringLiteral("已导入 a.txt（GBK）。");
        // clang-format on
    }

    void importNoticeNamesTheEncodingAndTheLineBreaks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        WriteFile(path, file);
        // Opens the file directly, with no dialog.
        form->OpenFile(NativePath(path));
        auto* shown = form->findChild<QWidget*>(QStringLiteral("ResultNotice"));
        // The notice must be visible, and its accessible name is what a screen reader reads.
        QVERIFY(shown->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name), notice);
    }

    // A file cut at a zero byte: the first save over it asks before it
    // writes the cut text (取消 keeps the file); once saved over, or to
    // another file, it asks no more.
    void theFirstSaveOverAFileCutAtAZeroByteAsks()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.txt"));
        // Eight bytes, because the length includes the literal's closing NUL: the first zero is at
        // index 2 and the whole keeps every byte.
        const QByteArray whole("ab\0cdef", 8);
        WriteFile(path, whole);
        // The zero is the file's 3rd byte, counted as people count.
        const SeenBox told = RecordBox([&] { form->OpenFile(NativePath(path)); });
        // Index 2 counted from one is the 3rd byte.
        QVERIFY2(told.text.contains(QStringLiteral("在第 3 字节处有一个零字节")), qPrintable(told.text));
        TypeDocument("abX");
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        // A short alias so the steps below read as save, answer, result.
        auto save = [this](const QString& file, const QString& answer) { return SaveAnswering(file, answer); };
        QString asked = save(path, QStringLiteral("取消"));
        // From the zero at index 2 to the end of the 8 bytes there are 6 bytes, the count the
        // question must name.
        QVERIFY2(asked.contains(QStringLiteral("第 3 字节")) && asked.contains(QStringLiteral(" 6 个字节")),
                 qPrintable(asked));
        // 取消 leaves all 8 bytes of the file in place.
        QCOMPARE(ReadFile(path), whole);
        // A cancelled save leaves the document marked as changed.
        QVERIFY(Doc()->Modified());
        QVERIFY(save(other, QStringLiteral("保存")).isEmpty());  // another file: no question
        QCOMPARE(ReadFile(other), QByteArray("abX"));
        // Saving to another file did not clear the question for the cut file, so it is asked again
        // here and answered 保存.
        QVERIFY(!save(path, QStringLiteral("保存")).isEmpty());  // asked again, and saved
        QCOMPARE(ReadFile(path), QByteArray("abX"));
        TypeDocument("abY");
        // Once the cut file holds the document's text, a further save over it asks nothing.
        QVERIFY(save(path, QStringLiteral("保存")).isEmpty());  // it holds the cut text now
        QCOMPARE(ReadFile(path), QByteArray("abY"));
    }

    // Saving over a file that was not GBK asks in which encoding: 保存为
    // UTF-8 writes it back as UTF-8 (its mark kept, the '?' of the import
    // staying '?'), 保存为 UTF-16LE/BE a UTF-16 file as it was (byte order
    // and mark), 保存为 GBK as GBK, 取消 nothing; once chosen, the next
    // save over it asks no more. A new file or another name: GBK, no
    // question. The notice names the encoding written.
    void savingOverAFileThatWasNotGbkAsks_data()
    {
        // Rows: the file, the encoding button to press, the bytes expected after "Ab" is appended,
        // and the encoding the notice names.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("written");  // after "Ab" is typed at the end
        QTest::addColumn<QString>("encoding");
        const QByteArray utf8("\xE4\xB8\xAD\xED\x95\x9C\n");  // 中한
        const QByteArray marked = "\xEF\xBB\xBF" + utf8;
        // Eight bytes: a two-byte little-endian mark, three two-byte units, the last being the
        // line feed.
        const QByteArray utf16("\xFF\xFE\x2D\x4E\x5C\xD5\n\0", 8);
        // The same text big-endian, with the mark and every unit in the other byte order.
        const QByteArray utf16be("\xFE\xFF\x4E\x2D\xD5\x5C\0\n", 8);
        // clang-format off
        QTest::newRow("UTF-8, as UTF-8")  << utf8   << QStringLiteral("保存为 UTF-8") << QByteArray("\xE4\xB8\xAD?\nAb")          << QStringLiteral("UTF-8");
        QTest::newRow("BOM, as UTF-8")    << marked << QStringLiteral("保存为 UTF-8") << QByteArray("\xEF\xBB\xBF\xE4\xB8\xAD?\nAb") << QStringLiteral("UTF-8 BOM");
        QTest::newRow("UTF-16, as UTF-8") << utf16  << QStringLiteral("保存为 UTF-8") << QByteArray("\xE4\xB8\xAD?\nAb")          << QStringLiteral("UTF-8");
        QTest::newRow("UTF-8, as GBK")    << utf8   << QStringLiteral("保存为 GBK")   << QByteArray("\xD6\xD0?\nAb")             << QStringLiteral("GBK");
        // Twelve bytes: the two-byte mark and five little-endian units, one of them the '?' and
        // two the typed "Ab".
        QTest::newRow("UTF-16, kept")     << utf16  << QStringLiteral("保存为 UTF-16LE") << QByteArray("\xFF\xFE\x2D\x4E?\0\n\0A\0b\0", 12) << QStringLiteral("UTF-16LE");
        QTest::newRow("UTF-16BE, kept")   << utf16be << QStringLiteral("保存为 UTF-16BE") << QByteArray("\xFE\xFF\x4E\x2D\0?\0\n\0A\0b", 12) << QStringLiteral("UTF-16BE");
        QTest::newRow("UTF-16BE, as UTF-8") << utf16be << QStringLiteral("保存为 UTF-8") << QByteArray("\xE4\xB8\xAD?\nAb")        << QStringLiteral("UTF-8");
        // clang-format on
    }

    void savingOverAFileThatWasNotGbkAsks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, answer);
        QFETCH(QByteArray, written);
        QFETCH(QString, encoding);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        WriteFile(path, file);
        // The box that reports the '?' is recorded and dropped so that it does not stop the test.
        RecordBox([&] { form->OpenFile(NativePath(path)); });  // the '?' it wrote are told
        // Appends "Ab" to what the import left in the document.
        TypeDocument(DocumentBytes() + "Ab");
        // The first save asks, and 取消 leaves the file as it was.
        QVERIFY(!SaveAnswering(path, QStringLiteral("取消")).isEmpty());
        QCOMPARE(ReadFile(path), file);
        const QString asked = SaveAnswering(path, answer);
        // The question speaks of the encoding.
        QVERIFY2(asked.contains(QStringLiteral("编码")), qPrintable(asked));
        QCOMPARE(ReadFile(path), written);
        auto* notice = form->findChild<QWidget*>(QStringLiteral("ResultNotice"));
        QCOMPARE(QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name),
                 QStringLiteral("已保存 a.txt（%1）。").arg(encoding));
        TypeDocument(DocumentBytes() + "c");
        // The encoding chosen once is kept for this file, so the next save asks nothing and
        // appends the new character in it.
        QVERIFY(SaveAnswering(path, answer).isEmpty());  // chosen once: asked no more
        // One typed character takes two bytes in UTF-16: "c\0" little-endian, "\0c" big-endian,
        // and a single "c" otherwise.
        const QByteArray c = encoding == QStringLiteral("UTF-16LE")   ? QByteArray("c\0", 2)
                             : encoding == QStringLiteral("UTF-16BE") ? QByteArray("\0c", 2)
                                                                      : QByteArray("c");
        QCOMPARE(ReadFile(path), written + c);
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        // Another file gets GBK, so its bytes equal the document's bytes with no question asked.
        QVERIFY(SaveAnswering(other, answer).isEmpty());  // another file: GBK, no question
        QCOMPARE(ReadFile(other), QByteArray(DocumentBytes()));
    }

    // A byte that is no GBK character has no UTF-8 form: saving as UTF-8
    // refuses with a clear message and writes nothing.
    void aByteWithoutAUtf8FormIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        // An existing UTF-8 file, so saving over it asks for an encoding.
        WriteFile(path, "\xE4\xB8\xAD");
        form->OpenFile(NativePath(path));
        // Three bytes; the last one, at offset 2 counted from zero, is the one the refusal must
        // name.
        TypeDocument("\xD6\xD0\xFF");
        SeenBox failure;
        QString asked;
        AnswerFileDialog(
            [&] {
                // The first box is the encoding question; its handler presses 保存为 UTF-8 and then
                // arms a watcher for the refusal that follows.
                WhenModalOpens<QMessageBox>([&](QWidget* modal) {
                    auto* box = static_cast<QMessageBox*>(modal);
                    asked = box->text();
                    for (QAbstractButton* button : box->buttons())
                        if (button->text() == QStringLiteral("保存为 UTF-8"))
                            button->click();
                    WhenModalOpens<QMessageBox>([&](QWidget* next) {
                        auto* shown = static_cast<QMessageBox*>(next);
                        // Only the icon, title and text are kept; the buttons and parent are left
                        // empty.
                        failure = {true, shown->icon(), shown->windowTitle(), shown->text(), {}, nullptr};
                        shown->button(QMessageBox::Ok)->click();
                    });
                });
                Button("Button3")->click();
            },
            path, [](QFileDialog* dialog) { dialog->setOption(QFileDialog::DontConfirmOverwrite); });
        QVERIFY(!asked.isEmpty());
        QVERIFY(failure.shown);
        // Offset 2 counts from zero, where the question-count and zero-byte messages count from
        // one.
        QVERIFY2(failure.text.contains(QStringLiteral("offset 2")) && failure.text.contains(QStringLiteral("UTF-8")),
                 qPrintable(failure.text));
        // The refused save leaves the old bytes in the file.
        QCOMPARE(ReadFile(path), QByteArray("\xE4\xB8\xAD"));
        // Nothing was saved, so the document stays changed.
        QVERIFY(Doc()->Modified());
    }

    // Another program changed the file the document came from, or a file
    // it was saved to, since it was read or written: saving over it asks
    // (覆盖 / 取消) whatever the change kept (size, time), and 取消 keeps the
    // other program's bytes. What Wexlor wrote itself is no change; a file
    // that is gone is written without a question.
    void savingOverAFileChangedSinceAsks()
    {
        namespace fs = std::filesystem;
        using Change = std::function<void(const fs::path&)>;
        // Replaces the contents with as many 'x' bytes as before and puts the old time back, so
        // neither size nor time shows the change.
        const auto other_bytes_same_time = [](const fs::path& file) {
            const fs::file_time_type time = fs::last_write_time(file);
            WriteFile(wexlor::QtFileName(file), QByteArray(static_cast<qsizetype>(fs::file_size(file)), 'x'));
            fs::last_write_time(file, time);
        };
        const auto copied_keeping_time = [](const fs::path& file) {  // cp -p: the bytes into it, then the time
            const fs::path source = file.parent_path() / "source.txt";
            // The source gets the target's size and time first, then its bytes are copied in and
            // the time is carried over as cp -p does.
            WriteFile(wexlor::QtFileName(source), QByteArray(static_cast<qsizetype>(fs::file_size(file)), 'y'));
            fs::last_write_time(source, fs::last_write_time(file));
            WriteFile(wexlor::QtFileName(file), ReadFile(wexlor::QtFileName(source)));
            fs::last_write_time(file, fs::last_write_time(source));
        };
        const auto renamed_over = [](const fs::path& file) {  // the same bytes, another file
            const fs::path other = file.parent_path() / "other.txt";
            // The copy is a separate file holding the same bytes.
            fs::copy_file(file, other);
#ifdef Q_OS_WIN
            fs::remove(file);  // the C library's rename on Windows does not replace
#endif
            // The path now names the copy, a different file with the bytes the window wrote.
            fs::rename(other, file);
        };
        const auto time_set_back = [](const fs::path& file) {  // touch -d
            // Moves only the modification time an hour back, leaving the bytes alone.
            fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
        };
        // A deleted file is written without a question.
        const auto deleted = [](const fs::path& file) { fs::remove(file); };
        // Each row: a name for messages, the change made, and whether the save must ask.
        const struct {
            const char* name;
            Change change;
            bool asked;
        } rows[] = {
            {"unchanged", [](const fs::path&) {}, false},
            {"other bytes, the same size and time", other_bytes_same_time, true},
            {"copied over, keeping size and time", copied_keeping_time, true},
            {"another file renamed over it", renamed_over, true},
            {"only its time set back", time_set_back, true},
            {"deleted", deleted, false},
        };
        // Each change is tried once on a file the document was imported from and once on a file it
        // was saved to.
        for (const bool saved_to : {false, true}) {
            for (const auto& row : rows) {
                // Shown in failure messages, for example "deleted, saved to".
                const QString context = QStringLiteral("%1, %2").arg(
                    QLatin1String(row.name), saved_to ? QStringLiteral("saved to") : QStringLiteral("imported"));
                // A fresh folder for each row, so no row sees another's files.
                QTemporaryDir dir;
                const QString path = dir.filePath(QStringLiteral("文件.txt"));
                if (saved_to) {
                    const QString first = dir.filePath(QStringLiteral("first.txt"));
                    WriteFile(first, "first");
                    form->OpenFile(NativePath(first));
                    TypeDocument("mine");
                    // An empty answer presses no button, so any question here would make the check
                    // fail.
                    QVERIFY2(SaveAnswering(path, QString()).isEmpty(), qPrintable(context));
                } else {
                    WriteFile(path, "mine");
                    form->OpenFile(NativePath(path));
                }
                wexlor::testing::WaitForTheClockPast(NativePath(path));  // a change gets a change time of its own
                row.change(NativePath(path));
                // The other program's bytes, empty for the deleted row, kept to show that 取消
                // leaves them.
                const QByteArray theirs = QFile::exists(path) ? ReadFile(path) : QByteArray();
                TypeDocument("mine, edited");
                const QString asked = SaveAnswering(path, QStringLiteral("取消"));
                // The question mentions 其他程序修改 exactly in the rows that must ask.
                QVERIFY2(asked.contains(QStringLiteral("其他程序修改")) == row.asked,
                         qPrintable(context + QStringLiteral(": ") + asked));
                if (row.asked) {
                    // 取消 left the other program's bytes.
                    QCOMPARE(ReadFile(path), theirs);
                    // Asked again, this time answered 覆盖, which writes the edit.
                    QVERIFY2(!SaveAnswering(path, QStringLiteral("覆盖")).isEmpty(), qPrintable(context));
                }
                // Every row ends with the edited text, written after a question or, for the
                // unchanged and deleted rows, without one.
                QCOMPARE(ReadFile(path), QByteArray("mine, edited"));
                // Waits again, so the window's own write and the next save get different times.
                wexlor::testing::WaitForTheClockPast(NativePath(path));
                TypeDocument("mine, edited again");
                QVERIFY2(SaveAnswering(path, QString()).isEmpty(), qPrintable(context));  // its own write is no change
                QCOMPARE(ReadFile(path), QByteArray("mine, edited again"));
            }
        }
    }

    // Only characters replaced by '?' during the import are counted; a '?' already in the file is
    // not.
    void questionMarksAfterAnImportAreCounted()
    {
        QTemporaryDir dir;
        const QString lossy = dir.filePath(QStringLiteral("lossy.txt"));
        WriteFile(lossy, "\xEF\xBB\xBF\xED\x95\x9C\xEA\xB5\xAD \xE4\xB8\xAD?");  // 한국 中?
        const QString exact = dir.filePath(QStringLiteral("exact.txt"));
        WriteFile(exact, "\xE4\xB8\xAD?");
        const SeenBox seen = RecordBox([&] { form->OpenFile(NativePath(lossy)); });
        // The import with replacements shows a box.
        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Wexlor"));
        // The two characters the import could not keep make the count " 2 ".
        QVERIFY2(seen.text.contains(QStringLiteral(" 2 ")), qPrintable(seen.text));
        // Those two became two '?', and the file's own '?' stays a single '?'.
        QCOMPARE(DocumentBytes(), QByteArray("?? \xD6\xD0?"));
        const SeenBox none = RecordBox([&] { form->OpenFile(NativePath(exact)); });
        // The exact file has a '?' of its own but nothing replaced, so no box comes.
        QVERIFY(!none.shown);
        QCOMPARE(DocumentBytes(), QByteArray("\xD6\xD0?"));
    }

#ifndef Q_OS_WIN  // the save on Windows never writes in place, so it leaves no copy
    void aCopyLeftByAnInterruptedSaveIsShownAtTheImport()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("文档.txt"));
        WriteFile(file, "torn");
        // A copy named with a leading dot and a suffix, beside the file it belongs to.
        WriteFile(dir.filePath(QStringLiteral(".文档.txt.wexlor-copy")), "the whole old text");
        const SeenBox seen = RecordBox([&] { form->OpenFile(NativePath(file)); });
        QVERIFY(seen.shown);
        // The message names the copy so that it can be found.
        QVERIFY2(seen.text.contains(QStringLiteral(".文档.txt.wexlor-copy")), qPrintable(seen.text));
        // The file is still imported as it stands, with no bytes taken from the copy.
        QCOMPARE(DocumentBytes(), QByteArray("torn"));
    }
#endif
};

WEXLOR_WINDOW_TEST_MAIN(FilesTest)

#include "test_window_files.moc"
