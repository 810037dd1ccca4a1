/*
 * Puts one date through the month handler and the date handler and compares the texts displayed.
 * The two limit dates appear as words in the interface language, a null date as empty text.
 */
#include "core/data/DateFieldText.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSet.h"

#include <QTest>

class tst_DateFieldText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shows_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("date");
        QTest::newRow("null") << QDateTime() << true << "" << "";
        QTest::newRow("first, English") << QDateTime(MinDate(), QTime(0, 0)) << false << "<First>" << "<First>";
        QTest::newRow("first, Hebrew") << QDateTime(MinDate(), QTime(0, 0)) << true << "<ראשון>" << "<ראשון>";
        QTest::newRow("last, English") << QDateTime(MaxSmallDate(), QTime(0, 0)) << false << "<Last>" << "<Last>";
        QTest::newRow("last, Hebrew") << QDateTime(MaxSmallDate(), QTime(0, 0)) << true << "<אחרון>" << "<אחרון>";
        // The month handler gives 3/24, without a leading zero and with a two-digit year, while
        // the date handler gives the full 15/03/2024.
        QTest::newRow("work month") << QDateTime(QDate(2024, 3, 15), QTime(0, 0)) << true << "3/24" << "15/03/2024";
    }
    void shows()
    {
        QFETCH(QDateTime, value);
        QFETCH(bool, hebrew);
        QFETCH(QString, month);
        QFETCH(QString, date);
        // A global switch that the handlers read, so it is set for each row before any text is
        // asked for.
        HebrewInterface = hebrew;
        TDataSet ds;
        TField &m = ds.AddField("Month", TFieldType::ftDateTime);
        TField &d = ds.AddField("Tar", TFieldType::ftDateTime);
        d.DisplayFormat = "dd/mm/yyyy";
        m.OnGetText = MonthFieldGetText;
        d.OnGetText = DateFieldGetText;
        // Fields and handlers are in place before the data set opens; Append then supplies the
        // record that takes the values.
        ds.Open();
        ds.Append();
        m.SetAsDateTime(value);
        d.SetAsDateTime(value);
        QCOMPARE(m.DisplayText(), month);
        QCOMPARE(d.DisplayText(), date);
    }
};

QTEST_GUILESS_MAIN(tst_DateFieldText)
#include "tst_DateFieldText.moc"
