// The date box of the programs under both interface directions: what it
// shows (day first), and its calendar: opened by Alt+Down as a
// keyboard sends it, dropped under the box inside the screen, on the box's
// date, in the interface's language, and the chosen day taken.
#include "ui/controls/DateEdit.h"

#include "core/lib/MultiLanguage.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

class tst_DateEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    void dayFirst_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("Hebrew, right to left") << true;
        QTest::newRow("English, left to right") << false;
    }
    void dayFirst()
    {
        QFETCH(bool, hebrew);
        HebrewInterface = hebrew;
        QApplication::setLayoutDirection(hebrew ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget window;
        window.setGeometry(100, 100, 420, 200);
        auto *layout = new QVBoxLayout(&window);
        auto *box = new TDateEdit(QDate(2026, 12, 15), &window);
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(box->text(), QStringLiteral("15/12/2026"));

        box->setDate(QDate(2026, 4, 3));
        QCOMPARE(box->text(), QStringLiteral("03/04/2026"));
        box->setFocus();

        // Alt+Down drops the calendar under the box, on its date.
        QTest::keyPress(box, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(box, Qt::Key_Alt);
        QCalendarWidget *calendar = box->calendarWidget();
        QWidget *popup = calendar->window();
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(box->date(), QDate(2026, 4, 3)); // not stepped back a day
        QCOMPARE(calendar->selectedDate(), QDate(2026, 4, 3));
        const QRect boxRect(box->mapToGlobal(QPoint(0, 0)), box->size());
        const QRect at = popup->frameGeometry();
        QVERIFY2(qAbs(at.top() - boxRect.bottom()) <= 3, qPrintable(QStringLiteral("%1 / %2").arg(at.top()).arg(boxRect.bottom())));
        QVERIFY(at.left() < boxRect.right() && at.right() > boxRect.left());
        QVERIFY(box->screen()->geometry().contains(at));
        QCOMPARE(calendar->layoutDirection(), hebrew ? Qt::RightToLeft : Qt::LeftToRight);
        if (hebrew) {
            QCOMPARE(calendar->locale().language(), QLocale::Hebrew);
            QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
        }

        // A day chosen in the calendar is the box's date.
        calendar->setSelectedDate(QDate(2026, 4, 20));
        QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(box->date(), QDate(2026, 4, 20));
        QCOMPARE(box->text(), QStringLiteral("20/04/2026"));
    }
};

QTEST_MAIN(tst_DateEdit)
#include "tst_DateEdit.moc"
