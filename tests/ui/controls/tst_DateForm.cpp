// The date picker: preset to the field's date (today when Null), the
// dataset put into edit only when OK is pressed, the date stored without
// its time, Cancel changing nothing; the text form; the placement beside
// the button and inside the desktop.
#include "ui/controls/DateForm.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"
#include "core/lib/MultiLanguage.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QTimer>

namespace {

// Chooses the day (or cancels) once the picker shows; reports the preset.
void answerPicker(const QDate &choose, bool ok, QDate *preset)
{
    // The picker holds its caller until it is answered, so this must be called before PickDate()
    // or PickDateForText(). The lambda copies its arguments, the preset pointer included; the date
    // it points to must live until the picker closes.
    QTimer::singleShot(50, [=] {
        TDateForm *form = GetDateForm();
        QTRY_VERIFY(form->isVisible());
        *preset = form->Calendar->selectedDate();
        // The preset has to be read before this line replaces it. The day is chosen before Cancel
        // too, so a cancelled pick shows that a changed selection is dropped.
        form->Calendar->setSelectedDate(choose);
        QTest::mouseClick(ok ? form->OkButton : form->CancelButton, Qt::LeftButton);
    });
}

} // namespace

// answerPicker() and the test each ask GetDateForm() for the picker and rely on getting the same
// form.
class tst_DateForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void picksIntoAField_data()
    {
        QTest::addColumn<bool>("startsNull");
        QTest::addColumn<bool>("ok");
        QTest::newRow("a date, OK") << false << true;
        QTest::newRow("a date, Cancel") << false << false;
        QTest::newRow("Null, OK: preset to today") << true << true;
    }
    void picksIntoAField()
    {
        QFETCH(bool, startsNull);
        QFETCH(bool, ok);
        // A dataset with one field and no database behind it; the record is posted first, so that
        // the state starts at dsBrowse and a change to dsEdit can only come from the picker.
        TDataSet ds;
        ds.AddField(QStringLiteral("LuzStart"), TFieldType::ftDateTime);
        ds.Open();
        ds.Append();
        // Without this the appended record is posted with the field unset, which is the Null case.
        if (!startsNull)
            ds.FieldByName(QStringLiteral("LuzStart")).SetAsDateTime(WallClock(QDate(2024, 3, 29), QTime(2, 30)));
        ds.Post();
        QCOMPARE(ds.State(), TDataSetState::dsBrowse);
        QPushButton button(QStringLiteral("..."));
        button.show();
        QDate preset;
        answerPicker(QDate(2025, 1, 15), ok, &preset);
        QCOMPARE(GetDateForm()->PickDate(ds.FieldByName(QStringLiteral("LuzStart")), &button), ok);
        // The calendar knows only days: 29 March 2024 02:30 is preset as 29 March 2024.
        QCOMPARE(preset, startsNull ? QDate::currentDate() : QDate(2024, 3, 29));
        // Edit state only with OK.
        QCOMPARE(ds.State(), ok ? TDataSetState::dsEdit : TDataSetState::dsBrowse);
        // OK gives 15 January 2025 without a time; Cancel must leave the old value whole, its
        // 02:30 included. An invalid QDateTime stands for Null.
        const QDateTime expected = ok ? WallClock(QDate(2025, 1, 15))
                                      : (startsNull ? QDateTime() : WallClock(QDate(2024, 3, 29), QTime(2, 30)));
        if (expected.isValid())
            QCOMPARE(ds.FieldByName(QStringLiteral("LuzStart")).AsDateTime(), expected);
        else
            QVERIFY(ds.FieldByName(QStringLiteral("LuzStart")).IsNull());
    }

    void picksIntoAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("preset");
        // Day first, and a month of one digit is accepted: 29 could not be a month.
        QTest::newRow("a readable date") << QStringLiteral("29/3/2024") << QDate(2024, 3, 29);
        QTest::newRow("an unreadable text keeps today") << QStringLiteral("soon") << QDate::currentDate();
    }
    void picksIntoAText()
    {
        QFETCH(QString, text);
        QFETCH(QDate, preset);
        QLineEdit edit(text);
        QPushButton button;
        QDate seen;
        answerPicker(QDate(2025, 2, 1), true, &seen);
        QVERIFY(GetDateForm()->PickDateForText(&edit, &button));
        QCOMPARE(seen, preset);
        // Written back day first with two digits each: 1 February 2025 becomes 01/02/2025,
        // whatever form the old text had.
        QCOMPARE(edit.text(), QStringLiteral("01/02/2025"));
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("button");
        QTest::addColumn<QPoint>("at");
        // The form is 300 wide and 250 high on a desktop of 1000 by 800. Its right edge meets the
        // button's left: 500 - 300 = 200.
        QTest::newRow("left of the button, at its top") << QRect(500, 100, 20, 20) << QPoint(200, 100);
        // 100 - 300 = -200 would be off the desktop, so x becomes 0.
        QTest::newRow("never off the left edge") << QRect(100, 100, 20, 20) << QPoint(0, 100);
        // From y = 700 the form would reach 950. It moves up to 799 - 250 = 549, since
        // QRect::bottom() of a rectangle 800 high from 0 is 799.
        QTest::newRow("moved up above the bottom") << QRect(500, 700, 20, 20) << QPoint(200, 549);
    }
    void placement()
    {
        QFETCH(QRect, button);
        QFETCH(QPoint, at);
        QCOMPARE(TDateForm::PlacedAt(button, QSize(300, 250), QRect(0, 0, 1000, 800)), at);
    }
    // In the Hebrew interface the calendar is Hebrew whatever the system's
    // locale: Sunday heads the week, days and months by their Hebrew names.
    void hebrewCalendar()
    {
        HebrewInterface = true;
        QString firstDay, month;
        // Capturing by reference works because PickDateForText() below returns only after this
        // lambda has clicked Cancel, while the locals still exist.
        QTimer::singleShot(50, [&] {
            TDateForm *form = GetDateForm();
            QTRY_VERIFY(form->isVisible());
            // Both names are those Qt gives the parts inside QCalendarWidget. If one were not
            // found, the two strings would stay empty and the checks at the end would fail.
            auto *days = form->Calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
            auto *monthButton = form->Calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
            if (days && monthButton) {
                // The title row: the first day's name after the week-number corner.
                for (int c = 0; c < days->model()->columnCount() && firstDay.isEmpty(); ++c)
                    firstDay = days->model()->data(days->model()->index(0, c)).toString();
                month = monthButton->text();
            }
            // Clicked whether or not the parts were found, as the picker would otherwise stay open
            // and hold the test.
            QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        });
        // Presets January, the month compared below.
        QLineEdit edit(QStringLiteral("15/01/2025"));
        QPushButton button;
        GetDateForm()->PickDateForText(&edit, &button);
        const QLocale hebrew(QLocale::Hebrew, QLocale::Israel);
        // QLocale counts days from Monday = 1, so 7 is Sunday. The calendar may use a short or a
        // narrow name, in either grammatical form; each of the four is accepted.
        QVERIFY2(firstDay == hebrew.dayName(7, QLocale::ShortFormat)
                     || firstDay == hebrew.standaloneDayName(7, QLocale::ShortFormat)
                     || firstDay == hebrew.dayName(7, QLocale::NarrowFormat)
                     || firstDay == hebrew.standaloneDayName(7, QLocale::NarrowFormat),
                 qPrintable(firstDay));
        QCOMPARE(month, hebrew.standaloneMonthName(1));
        QCOMPARE(GetDateForm()->layoutDirection(), Qt::RightToLeft);
    }
};

QTEST_MAIN(tst_DateForm)
#include "tst_DateForm.moc"
