/*
 * Works a month picker through its two edits and its buttons, checking the date, the text shown
 * and the number of change notices. Each test starts on a new form, where a second edit takes the
 * focus away from the picker. OnChange adds to a shared counter, which tests set to zero after
 * preparing a value, so that only the action under test is counted. The date read back falls on
 * day 15, whatever day was set. The last test saves pictures of the picker in both languages.
 */
#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "ui/controls/NukMonth.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// The month picker as a user drives it: typing into its two edits, stepping
// with its buttons, the special no-start and no-end values, and the value
// kept in the settings.
class tst_NukMonth : public QObject
{
    Q_OBJECT
private:
    // Owns the picker and the other edit; both pointers are replaced by each build() and are
    // invalid after cleanup().
    std::unique_ptr<QWidget> m_form;
    TNukMonth *m_month = nullptr;
    QLineEdit *m_other = nullptr;
    int m_changes = 0;

    void build()
    {
        // A second call within one test replaces the form, and the old picker is destroyed with
        // it. The object names stay the same.
        m_form = std::make_unique<QWidget>();
        m_form->setObjectName(QStringLiteral("BillsForm"));
        auto *layout = new QHBoxLayout(m_form.get());
        m_month = new TNukMonth(m_form.get());
        m_month->setObjectName(QStringLiteral("FromMonth"));
        m_other = new QLineEdit(m_form.get());
        layout->addWidget(m_month);
        layout->addWidget(m_other);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // Zeroed and hooked up only now, so creating and showing the picker does not count.
        m_changes = 0;
        m_month->OnChange = [this](TNukMonth &) { ++m_changes; };
    }

private Q_SLOTS:
    void init() { build(); }
    void cleanup() { m_form.reset(); }

    void startsOnTodaysMonth()
    {
        const QDate today = QDate::currentDate();
        // Holds on any day of the month, because the picker reports the 15th.
        QCOMPARE(m_month->asDateTime(), QDate(today.year(), today.month(), 15));
        QCOMPARE(m_month->size(), QSize(113, 24));
        QCOMPARE(m_month->YearEdit()->geometry(), QRect(83, 0, 21, 24));
    }

    void typingTheYear_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("changes");
        // The second digit completes the year without Enter or a change of focus, and gives one
        // notice.
        QTest::newRow("07") << "07" << false << 2007 << 1;
        QTest::newRow("7 and Enter") << "7" << true << 2007 << 1;
        // The century turns between these two cases: 51 is read as 1951 and 50 as 2050.
        QTest::newRow("51") << "51" << false << 1951 << 1;
        QTest::newRow("50") << "50" << false << 2050 << 1;
        // A single digit without Enter is dropped when the focus leaves, so 2024 comes back and no
        // notice is given.
        QTest::newRow("one digit left without Enter") << "3" << false << 2024 << 0;
        // The letters are skipped and the digits join to 12, which gives 2012.
        QTest::newRow("letters refused") << "a1b2" << false << 2012 << 1;
    }
    void typingTheYear()
    {
        QFETCH(QString, keys);
        QFETCH(bool, enter);
        QFETCH(int, year);
        QFETCH(int, changes);
        m_month->SetAsDateTime(QDate(2024, 5, 1));
        m_changes = 0;
        m_month->YearEdit()->setFocus();
        m_month->YearEdit()->selectAll();
        // Empties the edit first, so that the keys alone make up the year.
        QTest::keyClick(m_month->YearEdit(), Qt::Key_Delete);
        QTest::keyClicks(m_month->YearEdit(), keys);
        if (enter)
            QTest::keyClick(m_month->YearEdit(), Qt::Key_Return);
        // Leaving the edit decides what becomes of a half-typed year; the events are processed
        // before the result is read.
        m_other->setFocus();
        QApplication::processEvents();
        QCOMPARE(m_month->Year(), year);
        QCOMPARE(m_changes, changes);
        // The edit shows two digits, padded with a zero: 2007 % 100 is 7, shown as "07".
        QCOMPARE(m_month->YearEdit()->text(), QString::number(year % 100).rightJustified(2, QLatin1Char('0')));
        QCOMPARE(m_month->asDateTime(), QDate(year, 5, 15));
    }

    void aMonthAbove12IsUndone()
    {
        m_month->SetAsDateTime(QDate(2024, 5, 1));
        m_month->MonthEdit()->setFocus();
        m_month->MonthEdit()->selectAll();
        QTest::keyClick(m_month->MonthEdit(), Qt::Key_Delete);
        // Zeroed after the Delete, so the count covers only the two entries that follow, 13 and
        // 11.
        m_changes = 0;
        QTest::keyClicks(m_month->MonthEdit(), QStringLiteral("13"));
        // The month from before the Delete returns, not an empty edit and not a cut-off value such
        // as 12.
        QCOMPARE(m_month->MonthEdit()->text(), QStringLiteral("05"));
        QCOMPARE(m_month->Mon(), 5);
        m_month->MonthEdit()->selectAll();
        QTest::keyClicks(m_month->MonthEdit(), QStringLiteral("11"));
        QCOMPARE(m_month->Mon(), 11);
        QCOMPARE(m_changes, 2);
    }

    void stepping_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("onYear");
        QTest::addColumn<QDate>("to");
        QTest::newRow("back over the year") << QDate(2024, 1, 15) << false << false << QDate(2023, 12, 15);
        QTest::newRow("forward over the year") << QDate(2023, 12, 15) << true << false << QDate(2024, 1, 15);
        QTest::newRow("forward a month") << QDate(2024, 3, 15) << true << false << QDate(2024, 4, 15);
        // Focus decides the size of the step: with the year edit focused, March 2024 goes back to
        // March 2023 and not to February.
        QTest::newRow("year edit focused: a year") << QDate(2024, 3, 15) << false << true << QDate(2023, 3, 15);
    }
    void stepping()
    {
        QFETCH(QDate, from);
        QFETCH(bool, forward);
        QFETCH(bool, onYear);
        QFETCH(QDate, to);
        m_month->SetAsDateTime(from);
        if (onYear)
            m_month->YearEdit()->setFocus();
        else
            m_other->setFocus();
        // Lets the change of focus take effect before the counter is zeroed, so that only the step
        // is counted.
        QApplication::processEvents();
        m_changes = 0;
        // The buttons take no focus: the year edit keeps it.
        QTest::mouseClick(forward ? m_month->NextButton() : m_month->PrevButton(), Qt::LeftButton);
        QCOMPARE(m_month->asDateTime(), to);
        QCOMPARE(m_changes, 1);
        // For example, 15 December 2023 reads "12/23".
        QCOMPARE(m_month->GetMonthText(), to.toString(QStringLiteral("MM/yy")));
    }

    void specialValues()
    {
        // No end is kept as year 9999 and shown as "+/+", still on day 15.
        QTest::mouseClick(m_month->NoEndButton(), Qt::LeftButton);
        QCOMPARE(m_changes, 1);
        QCOMPARE(m_month->GetMonthText(), QStringLiteral("+/+"));
        QCOMPARE(m_month->asDateTime().year(), 9999);
        QCOMPARE(m_month->asDateTime().day(), 15);
        // Either step returns to today.
        QTest::mouseClick(m_month->PrevButton(), Qt::LeftButton);
        const QDate today = QDate::currentDate();
        QCOMPARE(m_month->asDateTime(), QDate(today.year(), today.month(), 15));
        // A date in 1900 shows as no start; the year remains readable through Year().
        m_month->SetAsDateTime(QDate(1900, 3, 1));
        QCOMPARE(m_month->GetMonthText(), QStringLiteral("-/-"));
        QCOMPARE(m_month->Year(), 1900);
        // Disabling only blanks the text; the value stays, so "-/-" is back after EnableInput().
        m_month->DisableInput();
        QCOMPARE(m_month->GetMonthText(), QStringLiteral("/"));
        QVERIFY(!m_month->NextButton()->isEnabled());
        m_month->EnableInput();
        QCOMPARE(m_month->GetMonthText(), QStringLiteral("-/-"));
    }

    void keptInTheSettings()
    {
        m_month->SetAsDateTime(QDate(2023, 8, 2));
        m_month->SaveToRegistry();
        // The date is kept as ISO text, already moved from the 2nd to the 15th.
        QCOMPARE(NukSettings::value(QStringLiteral("NukMonth"), m_month->RegistryKey() + QStringLiteral("/Tar")).toString(),
                 QStringLiteral("2023-08-15"));
        // A new picker starts on today's month, so August 2023 can only come from the settings.
        build();
        m_month->LoadFromRegistry();
        QCOMPARE(m_month->asDateTime(), QDate(2023, 8, 15));
        // A value that is no date is ignored.
        NukSettings::setValue(QStringLiteral("NukMonth"), m_month->RegistryKey() + QStringLiteral("/Tar"),
                              QStringLiteral("45123.0"));
        // "45123.0" is no ISO date, so loading has to leave the new picker's own value as it was.
        build();
        const QDate before = m_month->asDateTime();
        m_month->LoadFromRegistry();
        QCOMPARE(m_month->asDateTime(), before);
    }

    void screenshots()
    {
        // The pictures go to the folder named in NUK_TEST_OUT, or to the temporary folder when it
        // is not set.
        const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath());
        QDir().mkpath(out);
        for (bool hebrew : {true, false}) {
            // Switched before the pickers are made, so they are created in the language being
            // drawn.
            HebrewInterface = hebrew;
            QWidget form;
            form.setLayoutDirection(hebrew ? Qt::RightToLeft : Qt::LeftToRight);
            auto *layout = new QHBoxLayout(&form);
            auto *label = new QLabel(hebrew ? QStringLiteral("חודש עבודה:") : QStringLiteral("Work month:"), &form);
            auto *picker = new TNukMonth(&form);
            picker->SetAsDateTime(QDate(2024, 3, 1));
            auto *open = new TNukMonth(&form);
            open->SetNoEnd();
            auto *to = new QLabel(hebrew ? QStringLiteral("עד:") : QStringLiteral("To:"), &form);
            layout->addWidget(label);
            layout->addWidget(picker);
            layout->addWidget(to);
            layout->addWidget(open);
            form.show();
            // Being exposed is enough here, since grabbing a picture needs no focus.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const QImage image = form.grab().toImage();
            const QString file = out + (hebrew ? QStringLiteral("/nukmonth_he.png") : QStringLiteral("/nukmonth_en.png"));
            // Enlarged three times for viewing. Only the saving is checked, not the picture
            // itself.
            QVERIFY(image.scaled(image.size() * 3).save(file));
        }
        // The language is a global setting, so it is put back after the English pass.
        HebrewInterface = true;
    }
};

QTEST_MAIN(tst_NukMonth)
#include "tst_NukMonth.moc"
