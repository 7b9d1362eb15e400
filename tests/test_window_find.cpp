// Find (Ctrl+F, F3, Shift+F3) and go to line (Ctrl+G): the bars over the
// document, driven by keys as a user drives them.
// The window, driven for real on the offscreen platform.
#include <QLabel>
#include <QSpinBox>

#include "editor/qt_text.h"
#include "window_test.h"

class FindTest : public WindowTest {
    Q_OBJECT

    QLineEdit* Field() const { return form->findChild<QLineEdit*>(QStringLiteral("FindText")); }
    QString Notice() const
    {
        return QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(QStringLiteral("ResultNotice")))
            ->text(QAccessible::Name);
    }
    QPair<std::size_t, std::size_t> Selected() const { return {Doc()->Anchor(), Doc()->Caret()}; }
    QRect InWindow(const QWidget* widget) const { return {widget->mapTo(form.get(), QPoint(0, 0)), widget->size()}; }

private slots:
    // Ctrl+F opens the bar with the selection in it; Enter and F3 go from
    // match to match as 替换 sees them (never inside a character), wrapping
    // round with a word; Shift+F3 goes back; the count is shown; Esc closes
    // the bar and gives the focus back to the document.
    void findGoesFromMatchToMatch()
    {
        // 啊 is B0 A1; "\xA1\xB0" across two of them is no character of the text.
        TypeDocument("ab \xB0\xA1\xB0\xA1 ab\r\nxab");
        Doc()->setFocus();
        Doc()->SetSelection(0, 2);  // "ab"
        QTest::keyClick(Doc(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(Field()->isVisible());
        QCOMPARE(QApplication::focusWidget(), Field());
        QCOMPARE(Field()->text(), QStringLiteral("ab"));
        QTest::keyClick(Field(), Qt::Key_Return);
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{8, 10}));
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("FindCount"))->text(), QStringLiteral("共 3 处"));
        // The bar sits below the text, whose room ends above it; the notice
        // stands over the text, leaving the bar's buttons free.
        QVERIFY(!InWindow(form->findChild<QWidget*>(QStringLiteral("ResultNotice")))
                     .intersects(InWindow(form->findChild<QWidget*>(QStringLiteral("FindBar")))));
        QVERIFY(
            !InWindow(Doc()->viewport()).intersects(InWindow(form->findChild<QWidget*>(QStringLiteral("FindBar")))));
        {
            // The match shows while the focus stays in the bar.
            const QImage image = Doc()->viewport()->grab().toImage();
            const QColor highlight = Doc()->palette().color(QPalette::Inactive, QPalette::Highlight);
            bool shown = false;
            for (int x = 0; x < image.width() && !shown; ++x)
                shown = image.pixelColor(x, 1) == highlight;
            QVERIFY(shown);
            // The other matches in view are marked.
            bool marked = false;
            for (int y = 0; y < image.height() && !marked; ++y)
                for (int x = 0; x < image.width() && !marked; ++x)
                    marked = image.pixelColor(x, y) == DocumentEditor::kMatchColour;
            QVERIFY(marked);
        }
        QTest::keyClick(Field(), Qt::Key_F3);
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{13, 15}));
        QCOMPARE(Notice(), QStringLiteral("共 3 处，在第 2 行。"));
        QTest::keyClick(Field(), Qt::Key_F3);  // round to the first
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{0, 2}));
        QCOMPARE(Notice(), QStringLiteral("已到文末，从开头继续查找。共 3 处，在第 1 行。"));
        QTest::keyClick(Field(), Qt::Key_F3, Qt::ShiftModifier);  // back round to the last
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{13, 15}));
        QCOMPARE(Notice(), QStringLiteral("已到开头，从文末继续查找。共 3 处，在第 2 行。"));

        Field()->setText(QStringLiteral("\uFF01"));  // not in the text
        QTest::keyClick(Field(), Qt::Key_Return);
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{13, 15}));
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("FindCount"))->text(), QStringLiteral("没有找到"));
        QVERIFY(Notice().startsWith(QStringLiteral("没有找到")));
        // Half of one character and half of the next: no match.
        Field()->setText(wexlor::FromUnits(NarrowToEditor("\xA1\xB0")));
        QTest::keyClick(Field(), Qt::Key_Return);
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("FindCount"))->text(), QStringLiteral("没有找到"));

        QTest::keyClick(Field(), Qt::Key_Escape);
        QVERIFY(!Field()->isVisible());
        {
            const QImage image = Doc()->viewport()->grab().toImage();  // the marks go with the bar
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    QVERIFY(image.pixelColor(x, y) != DocumentEditor::kMatchColour);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Doc()));
        // F3 with the bar closed: the last search again.
        Field()->setText(QStringLiteral("ab"));
        Doc()->SetSelection(0, 0);
        QTest::keyClick(Doc(), Qt::Key_F3);
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{0, 2}));

        // A character GBK lacks is never looked for as '?' (the text has one).
        TypeDocument("a?b");
        QTest::keyClick(Doc(), Qt::Key_F, Qt::ControlModifier);
        Field()->setText(QStringLiteral("\U0001F600"));
        const QPair<std::size_t, std::size_t> before = Selected();
        QTest::keyClick(Field(), Qt::Key_Return);
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("FindCount"))->text(), QStringLiteral("没有找到"));
        QVERIFY2(Notice().contains(QStringLiteral("GBK 无法表示")), qPrintable(Notice()));
        QCOMPARE(Selected(), before);
    }

    // On a large text the search runs beside the window, and finds the same.
    void findOnALargeTextRunsBesideTheWindow()
    {
        QByteArray text = QByteArray("\xB5\xDA\xD2\xBB\xD0\xD0 abc\r\n").repeated((8 << 20) / 12);
        text += "needle";
        TypeDocument(text);
        QTest::keyClick(Doc(), Qt::Key_F, Qt::ControlModifier);
        Field()->setText(QStringLiteral("needle"));
        QTest::keyClick(Field(), Qt::Key_Return);
        const std::size_t at = static_cast<std::size_t>(text.size()) - 6;
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{at, at + 6}));
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("FindCount"))->text(), QStringLiteral("共 1 处"));
    }

    // Ctrl+G shows the caret's line; Enter puts the caret at the start of
    // the line typed (past the last line: the last, and the notice says
    // so); Esc closes the bar.
    void goToLine()
    {
        TypeDocument("one\r\ntwo\nthree\rfour");
        Doc()->setFocus();
        Doc()->SetSelection(6, 6);  // in "two"
        QTest::keyClick(Doc(), Qt::Key_G, Qt::ControlModifier);
        auto* line = form->findChild<QSpinBox*>(QStringLiteral("GoToLineNumber"));
        QVERIFY(line->isVisible());
        QCOMPARE(line->value(), 2);
        QCOMPARE(line->suffix(), QStringLiteral(" / 4"));
        line->clear();
        QTest::keyClicks(line, QStringLiteral("4"));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{15, 15}));
        QVERIFY(!line->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Doc()));
        QCOMPARE(Notice(), QStringLiteral("第 4 行"));
        Doc()->SetSelection(0, 0);
        QTest::keyClick(Doc(), Qt::Key_G, Qt::ControlModifier);
        QTest::keyClicks(line, QStringLiteral("99"));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{15, 15}));
        QCOMPARE(Notice(), QStringLiteral("只有 4 行，已转到最后一行。"));
        QTest::keyClick(Doc(), Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Escape);
        QVERIFY(!line->isVisible());
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{15, 15}));
    }

    // The bars show one at a time, in a strip below the text: a match on
    // the text's last row before the bar showed is scrolled into the room
    // left; Ctrl+G over the find bar takes its place (and its marks go);
    // Esc closes the bar shown, and the text takes its room back.
    void oneBarAtATimeBelowTheText()
    {
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += "line\r\n";
        TypeDocument(text);
        Doc()->setFocus();
        Doc()->SetSelection(0, 0);
        const int room = Doc()->viewport()->height();
        const int rows = room / Doc()->CharBox(0)->height();
        // "needle" at the start of the last row in view.
        const qsizetype at = 6 * (rows - 1);
        text.replace(at, 4, "nedl");
        TypeDocument(text);
        Doc()->SetSelection(0, 0);
        QVERIFY(Doc()->CharBox(static_cast<std::size_t>(at))->bottom() < room);
        QTest::keyClick(Doc(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(Doc()->viewport()->height() < room);
        Field()->setText(QStringLiteral("nedl"));
        QTest::keyClick(Field(), Qt::Key_Return);
        QCOMPARE(Selected(), (QPair<std::size_t, std::size_t>{std::size_t(at), std::size_t(at) + 4}));
        const std::optional<QRect> match = Doc()->CharBox(static_cast<std::size_t>(at));
        QVERIFY(match && match->top() >= 0 && match->bottom() < Doc()->viewport()->height());
        auto* bar = form->findChild<QWidget*>(QStringLiteral("FindBar"));
        QVERIFY(!InWindow(Doc()->viewport()).intersects(InWindow(bar)));

        QTest::keyClick(Field(), Qt::Key_G, Qt::ControlModifier);
        auto* line = form->findChild<QSpinBox*>(QStringLiteral("GoToLineNumber"));
        QVERIFY(line->isVisible());
        QVERIFY(!bar->isVisible());
        const QImage image = Doc()->viewport()->grab().toImage();  // the find bar's marks went with it
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY(image.pixelColor(x, y) != DocumentEditor::kMatchColour);
        QTest::keyClick(line, Qt::Key_Escape);
        QVERIFY(!line->isVisible());
        QVERIFY(!form->findChild<QWidget*>(QStringLiteral("DocumentBars"))->isVisible());
        QCOMPARE(Doc()->viewport()->height(), room);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Doc()));
    }

    // Zoom: Ctrl++ and Ctrl+- in steps of 10 % of the stored size, Ctrl+wheel
    // too, Ctrl+0 back to it; the rows grow with it; each step is told.
    void zoomKeepsTheStoredSizeAsItsHundred()
    {
        TypeDocument("\xD6\xD0\xCE\xC4 text");
        Doc()->setFocus();
        const qreal stored = Doc()->font().pointSizeF();
        const QRect row = *Doc()->CharBox(0);
        QTest::keyClick(Doc(), Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(Doc(), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(Doc()->ZoomPercent(), 120);
        QCOMPARE(Doc()->font().pointSizeF(), stored * 1.2);
        QVERIFY(Doc()->CharBox(0)->height() > row.height());
        QCOMPARE(Notice(), QStringLiteral("缩放 120%"));
        QWheelEvent wheel(QPointF(10, 10), Doc()->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Doc()->viewport(), &wheel);
        QCOMPARE(Doc()->ZoomPercent(), 110);
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(Doc(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(Doc()->ZoomPercent(), DocumentEditor::kLeastZoom);
        QTest::keyClick(Doc(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(Doc()->ZoomPercent(), 100);
        QCOMPARE(Doc()->font().pointSizeF(), stored);
        QCOMPARE(Doc()->CharBox(0)->height(), row.height());
    }
};

WEXLOR_WINDOW_TEST_MAIN(FindTest)

#include "test_window_find.moc"
