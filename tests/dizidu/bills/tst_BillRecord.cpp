// The bill record: a new bill's number, months, VAT and terms; the checks
// before a bill is stored; the bills list with its this-month columns and
// totals; the production mark across two sessions; the edit guard of
// transferred bills.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Turns a calendar date into the WallClock value that SetAsDateTime takes, so that the tests can
// type a work month as a plain QDate.
QDateTime day(const QDate &d)
{
    return WallClock(d);
}

} // namespace

// Every test runs on its own database and data module, which init builds and cleanup drops. Rows
// are mostly planted by direct SQL, then driven through the bills dataset, and the outcome is read
// from the dataset, from the database and from what the test UI recorded.
class tst_BillRecord : public QObject
{
    Q_OBJECT
private:
    // Declared before the data module, since members are destroyed in reverse order: the module
    // must go before the database it works on.
    std::unique_ptr<TestDatabase> m_db;
    // The data module is built on this object and the tests read its messages, totals and button
    // state afterwards. It is a plain member that init assigns anew, so its address stays the same
    // for the whole run.
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TNukTable &hh() { return *m_dm->Tb_HH; }
    TField &field(const char *name) { return hh().FieldByName(QLatin1String(name)); }
    TBills &bills() { return *m_dm->Bills; }

    // Opens the projects, then the contracts, and places the contracts on the wanted row before
    // the bills are opened from Ds_Tpr. A test must plant its bills before this call if they are
    // to count for the list or for the next number.
    void openContract(TDM &dm, const QString &tpr)
    {
        dm.Tb_Pr->Open();
        dm.Tb_Tpr->Open();
        QVERIFY(dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        dm.Bills->OpenBillsDataset(dm.Ds_Tpr);
    }
    // Bills 1..count of the contract, produced, a month apart from
    // January 2024 (the last one's month given when valid).
    void insertBills(const QString &tpr, int count, int finalBill = 0, const QDate &lastMonth = {})
    {
        // Plain SQL goes past the checks made when a bill is posted, so any sequence can be
        // planted. With count 0 nothing is inserted, which gives a contract without bills.
        for (int n = 1; n <= count; ++n) {
            // Only the last bill takes the given month. With count 4 and 31/01/2024 the bills are
            // dated 15/01, 15/02, 15/03 and 31/01/2024, so the new bill's month can be traced to
            // the highest number and not to the latest date.
            const QDate month = n == count && lastMonth.isValid() ? lastMonth : QDate(2024, 1, 15).addMonths(n - 1);
            m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak,Sofi) VALUES ('P1','%1',%2,'%3',1,%4)")
                           .arg(tpr)
                           .arg(n)
                           .arg(month.toString(Qt::ISODate))
                           .arg(n == finalBill ? 1 : 0));
        }
    }

private Q_SLOTS:
    // Runs once, before the first data module is made; init then checks that each new module
    // really has its Bills part.
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        // The expected messages and captions are in Hebrew, so the language is set before the
        // module is created.
        HebrewInterface = true;
        m_ui = BillsTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached outside the database and would outlive it. Without this
        // reset, the 1830 set by one editGuard row could still be in force in the next test.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        QVERIFY(m_dm->Bills);
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project one',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'monthly',1,0),(2,'daily',0,0)"));
        // Two rates of the same kind, 91, which all three contracts name in Hoz_MamSug: 17 from
        // 2020 and 18 from 2025. The tests on either side of 01/01/2025 depend on this pair.
        m_db->exec(QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (91,'2020-01-01',17),(91,'2025-01-01',18)"));
        // T1 linked to a monthly index, T2 to a daily one, T3 not linked.
        // Terms: 30 days, 60 for the first bill, 90 for the final one.
        m_db->exec(QStringLiteral(
            "INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,Hoz_MamSug,Rnd_Alut,"
            "Hoz_TTS,Hoz_TTS_Ahuz,Hoz_TTS_First,Hoz_TTS_Last,DfltRemForHH) VALUES "
            "('P1','T1',0,'monthly',2,1,1,1,'2023-12-15',91,0,30,100,60,90,'as agreed'),"
            "('P1','T2',0,'daily',2,1,1,2,'2023-12-15',91,0,30,100,NULL,NULL,NULL),"
            "('P1','T3',0,'plain',2,1,0,NULL,NULL,91,0,30,100,NULL,NULL,NULL)"));
    }
    // The bill's payments list its amounts formatted.
    void paymentAmountsFormatted()
    {
        insertBills(QStringLiteral("T1"), 1);
        m_db->exec(QStringLiteral("INSERT INTO ctHitkabel (Pr,Tpr,Num,TashNum,Sug,Total) VALUES ('P1','T1',1,'1002',1,19730)"));
        openContract(*m_dm, QStringLiteral("T1"));
        QVERIFY(m_dm->Tb_Hitkabel->Active());
        // The stored total is the bare 19730. The thousands separator and the two decimals belong
        // to the field's display text, so this fails if the payments open without their display
        // format.
        QCOMPARE(m_dm->Tb_Hitkabel->FieldByName(QStringLiteral("Total")).DisplayText(), QStringLiteral("19,730.00"));
    }
    void cleanup()
    {
        // The module is dropped first, while the database it was opened on still exists.
        m_dm.reset();
        m_db.reset();
    }

    // Number: the last produced bill plus one; month: the previous bill's
    // plus a calendar month, the day clamped; index month and VAT follow.
    void newBill_data()
    {
        QTest::addColumn<int>("produced");
        QTest::addColumn<bool>("unproducedAfter");
        QTest::addColumn<QDate>("lastMonth");
        QTest::addColumn<int>("num");
        QTest::addColumn<QDate>("workMon");
        QTest::addColumn<QDate>("monHazmada");
        QTest::addColumn<double>("mam");
        QTest::addColumn<int>("tts");
        // Invalid dates stand for a null work month. In that case newBill skips the index month
        // and VAT comparisons, so the 0.0 here is never checked. The term is 60, the contract's
        // Hoz_TTS_First, and not the usual 30.
        QTest::newRow("none produced: 1, first-bill term") << 0 << false << QDate() << 1 << QDate() << QDate() << 0.0 << 60;
        // A month after 31/01/2024 is clamped to 29/02/2024. The index month is then counted back
        // from that clamped day, giving 29/01/2024 and not 31/01.
        QTest::newRow("4 produced, 31/01/2024") << 4 << false << QDate(2024, 1, 31) << 5 << QDate(2024, 2, 29)
                                               << QDate(2024, 1, 29) << 17.0 << 30;
        // The same step outside a leap year: 31/01/2025 gives 28/02/2025, and the index month is
        // 28/01/2025. The work month lies after the change of rate, so VAT is 18.
        QTest::newRow("4 produced, 31/01/2025") << 4 << false << QDate(2025, 1, 31) << 5 << QDate(2025, 2, 28)
                                               << QDate(2025, 1, 28) << 18.0 << 30;
        // Bills 1 and 2 are produced and bill 3, dated 2030, is not. The new bill is still number
        // 3, and its month comes from bill 2: 15/06/2024 plus a month is 15/07/2024.
        QTest::newRow("an unproduced last bill is not counted")
            << 2 << true << QDate(2024, 6, 15) << 3 << QDate(2024, 7, 15) << QDate(2024, 6, 15) << 17.0 << 30;
    }
    void newBill()
    {
        QFETCH(int, produced);
        QFETCH(bool, unproducedAfter);
        QFETCH(QDate, lastMonth);
        QFETCH(int, num);
        QFETCH(QDate, workMon);
        QFETCH(QDate, monHazmada);
        QFETCH(double, mam);
        QFETCH(int, tts);
        insertBills(QStringLiteral("T1"), produced, 0, lastMonth);
        // This row takes the very number the new bill is expected to get. That does no harm here,
        // because the new bill is cancelled and never posted.
        if (unproducedAfter)
            m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','T1',%1,'2030-01-15',0)")
                           .arg(produced + 1));
        openContract(*m_dm, QStringLiteral("T1"));
        // Append alone must fill in the defaults; the test sets no field before comparing them.
        hh().Append();
        QCOMPARE(field("Num").AsInteger(), num);
        QCOMPARE(field("WorkMon").IsNull(), !workMon.isValid());
        if (workMon.isValid()) {
            QCOMPARE(field("WorkMon").AsDateTime().date(), workMon);
            QCOMPARE(field("MonHazmada").AsDateTime().date(), monHazmada);
            QCOMPARE(field("Mam").AsFloat(), mam);
        }
        QCOMPARE(field("TTS").AsInteger(), tts);
        QCOMPARE(field("TTS_Ahuz").AsFloat(), 100.0);
        QCOMPARE(field("UserName").AsString(), QStringLiteral("Dana Levi"));
        QCOMPARE(field("RemForPrint").AsString(), QStringLiteral("as agreed"));
        QCOMPARE(field("Tar").AsDateTime().date(), QDate::currentDate());
        QVERIFY(!field("WasHufak").AsBoolean());
        hh().Cancel();
    }

    // Monthly index: the month before; daily: the day before; the VAT in
    // force in the work month; an unlinked contract gets no index month.
    void months_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QDate>("workMon");
        QTest::addColumn<QDate>("monHazmada");
        QTest::addColumn<double>("mam");
        QTest::newRow("monthly index") << "T1" << QDate(2024, 3, 15) << QDate(2024, 2, 15) << 17.0;
        QTest::newRow("daily index") << "T2" << QDate(2024, 3, 15) << QDate(2024, 3, 14) << 17.0;
        // The rate follows the work month and not the index month: the index month 15/12/2024
        // still falls under 17, yet 18 is expected.
        QTest::newRow("VAT 18 % from January 2025") << "T1" << QDate(2025, 1, 15) << QDate(2024, 12, 15) << 18.0;
        QTest::newRow("VAT 17 % in December 2024") << "T1" << QDate(2024, 12, 15) << QDate(2024, 11, 15) << 17.0;
        // Without an index link the index month stays null, while VAT is still looked up.
        QTest::newRow("not linked") << "T3" << QDate(2024, 3, 15) << QDate() << 17.0;
    }
    void months()
    {
        QFETCH(QString, tpr);
        QFETCH(QDate, workMon);
        QFETCH(QDate, monHazmada);
        QFETCH(double, mam);
        openContract(*m_dm, tpr);
        hh().Append();
        // Setting the work month is enough to recompute the index month and the VAT. Both are
        // compared before any Post, so the work belongs to the field change and not to the save.
        field("WorkMon").SetAsDateTime(day(workMon));
        QCOMPARE(field("MonHazmada").IsNull(), !monHazmada.isValid());
        if (monHazmada.isValid())
            QCOMPARE(field("MonHazmada").AsDateTime().date(), monHazmada);
        QCOMPARE(field("Mam").AsFloat(), mam);
        hh().Cancel();
    }

    // Each refusal shows its message and leaves the bill in insert, unstored.
    void refusals_data()
    {
        QTest::addColumn<int>("afterFinal"); // Setup.HHAfterSofi; -1 null
        QTest::addColumn<int>("finalBill");  // 0: none
        QTest::addColumn<int>("num");        // bills 1..num-1 exist
        QTest::addColumn<bool>("sofi");
        QTest::addColumn<QList<double>>("shares");
        QTest::addColumn<bool>("earlierMonth");
        QTest::addColumn<bool>("noIndexMonth");
        QTest::addColumn<QString>("refusal"); // "": stored; "!": a required-field error
        const QList<double> whole{100, 0, 0};
        const QString completion = QStringLiteral("ניתן להפיק חשבון השלמה אחד לחשבון סופי");
        const QString afterFinalText = QStringLiteral("לא ניתן להפיק חשבון לאחר חשבון סופי");
        const QString twoFinals = QStringLiteral("לא ניתן להפיק 2 חשבונות סופיים לחוזה");
        // With the setting at 2, one bill may follow the final one: after final bill 5, number 6
        // is stored and number 7 is refused. At 1 nothing may follow, while 0 and null set no
        // limit.
        QTest::newRow("one completion bill: 6 after final 5") << 2 << 5 << 6 << false << whole << false << false << "";
        QTest::newRow("one completion bill: 7 after final 5") << 2 << 5 << 7 << false << whole << false << false << completion;
        QTest::newRow("none after final: 6 after final 5") << 1 << 5 << 6 << false << whole << false << false << afterFinalText;
        QTest::newRow("unlimited (null): 9 after final 5") << -1 << 5 << 9 << false << whole << false << false << "";
        QTest::newRow("unlimited (0): 7 after final 5") << 0 << 5 << 7 << false << whole << false << false << "";
        // Bill 6 would be accepted as a completion bill, as the first row shows. It is refused
        // only because it is marked final itself, and the message is the one about two finals.
        QTest::newRow("second final, one completion allowed") << 2 << 5 << 6 << true << whole << false << false << twoFinals;
        QTest::newRow("second final, unlimited") << -1 << 5 << 8 << true << whole << false << false << twoFinals;
        // The shares must come to 100. These are fractions that doubles cannot hold exactly and
        // they must pass, while the next row's 99.999999 must not, so any tolerance in the check
        // has to be below 0.000001.
        QTest::newRow("shares 33.33+33.33+33.34") << -1 << 0 << 2 << false << QList<double>{33.33, 33.33, 33.34}
                                                  << false << false << "";
        QTest::newRow("shares 50+49.999999") << -1 << 0 << 2 << false << QList<double>{50, 49.999999, 0} << false << false
                                             << "סה\"כ אחוז תשלומים שונה מ- 100";
        // For bill 3 the previous bill is dated 15/02/2024, and the test sets the work month to
        // 15/01/2024, a month before it.
        QTest::newRow("work month before the previous bill's")
            << -1 << 0 << 3 << false << whole << true << false << "חודש עבודה אינו יכול להיות קטן מחשבון קודם";
        QTest::newRow("index-linked without index month") << -1 << 0 << 2 << false << whole << false << true << "!";
    }
    void refusals()
    {
        QFETCH(int, afterFinal);
        QFETCH(int, finalBill);
        QFETCH(int, num);
        QFETCH(bool, sofi);
        QFETCH(QList<double>, shares);
        QFETCH(bool, earlierMonth);
        QFETCH(bool, noIndexMonth);
        QFETCH(QString, refusal);
        m_db->exec(afterFinal < 0 ? QStringLiteral("UPDATE Setup SET HHAfterSofi=NULL")
                                  : QStringLiteral("UPDATE Setup SET HHAfterSofi=%1").arg(afterFinal));
        // All the bills before num are produced, so Append must offer num itself. The comparison
        // after Append confirms it, since the later queries look the bill up by that number.
        insertBills(QStringLiteral("T1"), num - 1, finalBill);
        openContract(*m_dm, QStringLiteral("T1"));
        hh().Append();
        QCOMPARE(field("Num").AsInteger(), num);
        // Repeats the month arithmetic of insertBills for bill num-1. For num 6 that is January
        // plus 4 months, 15/05/2024, so the ordinary work month becomes 15/06/2024.
        const QDate previous = QDate(2024, 1, 15).addMonths(num - 2);
        field("WorkMon").SetAsDateTime(day(earlierMonth ? previous.addMonths(-1) : previous.addMonths(1)));
        if (sofi)
            field("Sofi").SetAsBoolean(true);
        // Must come after the work month is set, because setting it fills the index month and
        // would undo the clearing.
        if (noIndexMonth)
            field("MonHazmada").Clear();
        // Every row gets a term for the second instalment and none for the third. The due date
        // checks after a successful Post rest on this difference.
        field("TTS2").SetAsInteger(45);
        field("TTS_Ahuz").SetAsFloat(shares[0]);
        field("TTS2_Ahuz").SetAsFloat(shares[1]);
        field("TTS3_Ahuz").SetAsFloat(shares[2]);
        // Drops whatever was shown while the row was being filled, so that the comparison sees
        // only what Post shows.
        m_ui.messages.clear();
        // Counts in the database and not in the dataset, which in a refused case still holds the
        // unsaved row.
        const auto stored = [&] {
            return m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH WHERE Tpr='T1' AND Num=%1").arg(num)).toInt();
        };
        if (refusal.isEmpty()) {
            hh().Post();
            QCOMPARE(stored(), 1);
            QVERIFY(m_ui.messages.isEmpty());
            // Due dates: from the work month for the instalments with terms.
            QVERIFY(!m_db->value(QStringLiteral("SELECT MoedTash2 FROM ctHH WHERE Tpr='T1' AND Num=%1").arg(num)).isNull());
            // The third due date stays null even in the row where the third share is 33.34: it is
            // the term that brings a due date, not the share.
            QVERIFY(m_db->value(QStringLiteral("SELECT MoedTash3 FROM ctHH WHERE Tpr='T1' AND Num=%1").arg(num)).isNull());
            return;
        }
        // A missing required field surfaces as a NukError, and only its type is checked. The other
        // refusals show their message first and then abort, so there the exact text is compared as
        // well.
        if (refusal == QLatin1String("!")) {
            QVERIFY_THROWS_EXCEPTION(NukError, hh().Post());
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, hh().Post());
            QCOMPARE(m_ui.messages, QStringList{refusal});
        }
        // The row stays in insert with its values, so a user can correct it and post again.
        QCOMPARE(hh().State(), TDataSetState::dsInsert);
        QCOMPARE(stored(), 0);
        hh().Cancel();
    }

    // Two users add bill 3 of a contract at once: the other user's new bill
    // is being written when this user's bill reaches the database. Exactly
    // one bill 3 is stored; this user is told who added it and the new row
    // stays unsaved.
    void nextBillTwice()
    {
        insertBills(QStringLiteral("T3"), 2);
        openContract(*m_dm, QStringLiteral("T3"));
        hh().Append();
        QCOMPARE(field("Num").AsInteger(), 3);
        field("WorkMon").SetAsDateTime(day(QDate(2024, 3, 15)));
        // The other user takes the contract's new-bill lock first and then inserts, in the order a
        // new bill needs. The lock statement comes from TBills itself, so both sides contend for
        // the same thing.
        OtherUserTransaction other(*m_db, {TBills::NewBillLockSql(QStringLiteral("P1"), QStringLiteral("T3")),
                                           QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak,UserName) "
                                                          "VALUES ('P1','T3',3,'2024-03-15',0,'Eli Cohen')")});
        const QString refusal = ErrorShownBy([&] { hh().Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        // Makes sure the two saves really overlapped. Had they merely followed one another, the
        // test would not have covered the race.
        QVERIFY(other.Waited());
        QCOMPARE(refusal, QStringLiteral("חשבון 3 של החוזה נוסף בינתיים על ידי משתמש אחר (Eli Cohen). "
                                         "החשבון החדש לא נשמר; טען מחדש את חשבונות החוזה."));
        QCOMPARE(hh().State(), TDataSetState::dsInsert);
        // Joining the names checks two things at once: a second bill 3 would give two names with a
        // comma, and a lost one would give null.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(UserName, ',') FROM ctHH WHERE Tpr='T3' AND Num=3"))
                     .toString(),
                 QStringLiteral("Eli Cohen"));
        hh().Cancel();
    }

    // Two users change the same bill at once: the other user's change is
    // being written when this user's save reaches the row. This user is
    // told, the row keeps the other change and the bill stays in edit; read
    // again, the save keeps both changes.
    void twoUsersOnBill()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak,TTS_Ahuz) VALUES "
                                  "('P1','T3',1,'2024-01-15',1,100)"));
        openContract(*m_dm, QStringLiteral("T3"));
        QVERIFY(hh().Locate(QStringLiteral("Num"), 1));
        hh().Edit();
        field("Rem").SetAsString(QStringLiteral("mine"));
        // The other user writes RemForPrint while this user writes Rem. The save is refused all
        // the same, so the conflict is judged for the row and not column by column.
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE nuk.ctHH SET RemForPrint='theirs' WHERE Pr='P1' AND "
                                                          "Tpr='T3' AND Num=1")});
        const QString error = ErrorShownBy([&] { hh().Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        // concat_ws skips nulls, so "theirs" alone proves that this user's remark was not stored,
        // and "mine/theirs" that both were.
        const QString stored = QStringLiteral("SELECT concat_ws('/',Rem,RemForPrint) FROM nuk.ctHH WHERE Tpr='T3' AND Num=1");
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("theirs"));
        QVERIFY(hh().IsEditing());
        // Cancel drops the refused values. The next Edit must already show the other user's text,
        // or the second save would be refused again or overwrite it.
        hh().Cancel();
        hh().Edit();
        QCOMPARE(field("RemForPrint").AsString(), QStringLiteral("theirs"));
        field("Rem").SetAsString(QStringLiteral("mine"));
        hh().Post();
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("mine/theirs"));
    }

    // The program's own statements rewrite the bill between and during one
    // user's saves (the production marks, the printed mark, the payment
    // order number, an approval signature): every save goes through and
    // keeps what they wrote.
    void ownSavesFollow()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak,TTS_Ahuz) VALUES "
                                  "('P1','T3',1,'2024-01-15',0,100)"));
        openContract(*m_dm, QStringLiteral("T3"));
        QVERIFY(hh().Locate(QStringLiteral("Num"), 1));
        const auto save = [this](const char *rem) {
            hh().Edit();
            field("Rem").SetAsString(QLatin1String(rem));
            hh().Post();
        };
        // Runs on the data module's own connection, as the program's windows do. Such a change
        // must not be taken for another user's, unlike the one in twoUsersOnBill.
        const auto own = [this](const char *set) {
            ExecSql(m_dm->DB, QStringLiteral("UPDATE ctHH SET %1 WHERE Pr='P1' AND Tpr='T3' AND Num=1").arg(QLatin1String(set)));
        };
        // Produced while the bill is browsed, then again while it is in
        // edit (producing the current bill again starts from its edit).
        bills().StartBillProduction(1);
        bills().SetBillProduced(1);
        save("after production");
        // The production marks are written between Edit and Post. The Post must neither be refused
        // nor put back the older values it held when the edit began.
        hh().Edit();
        field("Rem").SetAsString(QStringLiteral("during production"));
        bills().StartBillProduction(1);
        bills().SetBillProduced(1);
        hh().Post();
        // The printout's mark and an approval signature, as their windows
        // write them on this program's connection.
        own("WasPrinted=1");
        save("after print");
        own("htm1=1,Meushar0=1");
        save("after approval");
        // A payment order number taken while the bill is in edit.
        hh().Edit();
        field("Rem").SetAsString(QStringLiteral("with order"));
        // The number is written to the row while the edit is open, and the following Post has to
        // keep it.
        bills().AssignPaymentOrderNumber(1, false);
        hh().Post();
        const QString stored = QStringLiteral("SELECT concat_ws('/',Rem,WasHufak,WasPrinted,htm1,Meushar0,(MisHoratTash IS NOT NULL)::int) "
                                              "FROM nuk.ctHH WHERE Tpr='T3' AND Num=1");
        // Read in order: the last remark, then the produced, printed, htm1 and Meushar0 marks,
        // then 1 because an order number is present. The number's value is left out, as only its
        // survival matters.
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("with order/1/1/1/1/1"));
        // The open dataset must hold the new values too, without being closed and opened again.
        QVERIFY(field("WasHufak").AsBoolean());
        QVERIFY(field("WasPrinted").AsBoolean());
        QVERIFY(!field("MisHoratTash").IsNull());
    }

    // Advances of 20,000 and three bills: the advance row first in time,
    // each bill's amount and advance recovery of the month (a bill's
    // recovery negated), the totals strip, the signature delay.
    void billsList()
    {
        // The dates are counted back from today, so the expected delays in days stay the same
        // whenever the test runs.
        const QDate today = QDate::currentDate();
        // The two rows with Num 0 make up the advance of 12,000 + 8,000 = 20,000. The row with Num
        // 2 must not be added to it, or the advance row would show 32,000.
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES "
                                  "('P1','T3',0,1,12000,12000),('P1','T3',0,2,8000,8000),('P1','T3',2,1,12000,12000)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak,TotMiztaber,Tar,Tar_htm1,Tar_htm2,LastSeruv,"
                                  "OldNuk_Restored,TTS_Ahuz) VALUES "
                                  "('P1','T3',1,'2024-01-15',1,85490,'%1',NULL,NULL,NULL,0,100),"
                                  "('P1','T3',2,'2024-02-15',1,222760,'%2','%3','%4','%5',0,100),"
                                  "('P1','T3',3,'2024-03-15',1,391830,'%2',NULL,NULL,NULL,1,100)")
                       .arg(today.addDays(-20).toString(Qt::ISODate), today.addDays(-30).toString(Qt::ISODate),
                            today.addDays(-12).toString(Qt::ISODate), today.addDays(-10).toString(Qt::ISODate),
                            today.addDays(-3).toString(Qt::ISODate)));
        // These sums are cumulative. Bill 1 has recovered 6,000 + 4,000 = 10,000 so far and bill 2
        // has 20,000, so bill 2's own recovery is 10,000. Bill 3 is still at 20,000 and recovers
        // nothing.
        m_db->exec(QStringLiteral("INSERT INTO ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis,Mik) VALUES "
                                  "('P1','T3',1,0,1,95490,6000),('P1','T3',1,1,1,0,4000),"
                                  "('P1','T3',2,0,1,242760,20000),('P1','T3',3,0,1,411830,20000)"));
        // A contract row carrying the bill's number supplies that bill's TeurTpr. Only bill 3 has
        // one, so the other rows expect an empty text.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status) VALUES ('P1','T3',3,'frozen with 3',2,1)"));
        openContract(*m_dm, QStringLiteral("T3"));
        struct Row
        {
            int num;
            double total, advance;
            QVariant signDelay;
            QString frozenTeur;
        };
        // Amounts are differences of the cumulative totals: 391,830 - 222,760 = 169,070 for bill 3
        // and 222,760 - 85,490 = 137,270 for bill 2. The delay runs from the latest of the bill's
        // dates: bill 2 counts 3 days from LastSeruv, while bill 3 has only Tar, 30 days back.
        const Row rows[] = {{3, 169070, 0, 30, QStringLiteral("frozen with 3")},
                            {2, 137270, -10000, 3, QString()},
                            {1, 85490, -10000, 20, QString()},
                            {0, 20000, 20000, QVariant(), QString()}};
        // Three bills and the advance row, listed with the highest number first and the advance
        // last.
        QCOMPARE(hh().RecordCount(), 4);
        hh().First();
        for (const Row &r : rows) {
            QCOMPARE(field("Num").AsInteger(), r.num);
            QCOMPARE(field("TotMiztaber_Mon").AsFloat(), r.total);
            QCOMPARE(field("Mik_Mon").AsFloat(), r.advance);
            QCOMPARE(field("HatimaDays").IsNull(), r.signDelay.isNull());
            if (!r.signDelay.isNull())
                QCOMPARE(field("HatimaDays").AsInteger(), r.signDelay.toInt());
            QCOMPARE(field("TeurTpr").AsString(), r.frozenTeur);
            hh().Next();
        }
        hh().Last();
        // The advance row holds number 0, but its display text is the word for an advance.
        QCOMPARE(field("Num").DisplayText(), QStringLiteral("מקדמה"));
        // 169,070 + 137,270 + 85,490 + 20,000 = 411,830. The advances come to 20,000 - 10,000 -
        // 10,000 = 0, and a zero total is shown as empty text.
        QCOMPARE(m_ui.total(QStringLiteral("TotMiztaber_Mon")), QStringLiteral("411,830"));
        QCOMPARE(m_ui.total(QStringLiteral("Mik_Mon")), QString());
        // Read afresh (the list closed), the strip shows the same sums.
        hh().Close();
        // Without this the texts left by the open list would satisfy the comparisons even if
        // nothing were shown again.
        m_ui.totals.clear();
        bills().ShowBillTotals(QStringLiteral("P1"), QStringLiteral("T3"));
        QCOMPARE(m_ui.total(QStringLiteral("TotMiztaber_Mon")), QStringLiteral("411,830"));
        QCOMPARE(m_ui.total(QStringLiteral("Mik_Mon")), QString());
        openContract(*m_dm, QStringLiteral("T3"));
        // A remark written through the list clears the restored mark.
        hh().First();
        hh().Edit();
        field("Rem").SetAsString(QStringLiteral("checked"));
        hh().Post();
        // Bill 3 was planted with OldNuk_Restored 1, so the trailing 0 shows that the save itself
        // reset it.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem||OldNuk_Restored FROM ctHH WHERE Tpr='T3' AND Num=3")).toString(),
                 QStringLiteral("checked0"));
    }

    // With no bills at all, the list still shows one row for the advances.
    void advancesWithoutBills()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES "
                                  "('P1','T2',0,1,5000,4500),('P1','T2',0,2,3000,2500)"));
        openContract(*m_dm, QStringLiteral("T2"));
        QCOMPARE(hh().RecordCount(), 1);
        QCOMPARE(field("Num").AsInteger(), 0);
        // The amount is taken from TotBasis, 4,500 + 2,500 = 7,000, and not from Tot, which would
        // give 8,000.
        QCOMPARE(field("TotMiztaber_Mon").AsFloat(), 7000.0);
        QCOMPARE(field("Mik_Mon").AsFloat(), 7000.0);
        // No stored bill stands behind this row, so the list has to fill in the project itself.
        QCOMPARE(field("Pr").AsString(), QStringLiteral("P1"));
    }

    // Two sessions produce the same bill in the same minute: only the later
    // run's mark completes; the earlier run fails and leaves it unproduced.
    void productionMarkTwoSessions()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','T3',1,'2024-01-15',0)"));
        BillsTestUi otherUi;
        // A second data module on the same database plays the other session. It has its own UI,
        // declared before it so that it outlives the module.
        TDM other(otherUi);
        other.DataModuleCreate();
        openContract(*m_dm, QStringLiteral("T3"));
        openContract(other, QStringLiteral("T3"));
        const auto produced = [&] {
            return m_db->value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='T3' AND Num=1")).toInt();
        };
        bills().StartBillProduction(1);
        other.Bills->StartBillProduction(1);
        // Both runs carry the same start, so the start time alone cannot tell them apart; the mark
        // has to rely on something more to reject the earlier run.
        QCOMPARE(bills().ProductionStart(), other.Bills->ProductionStart());
        // Written as a try block because the message is compared too, not only the exception type.
        // QFAIL leaves the test at once if the earlier run gets through.
        try {
            bills().SetBillProduced(1);
            QFAIL("the earlier run completed over the later one");
        } catch (const NukError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("הפקת החשבון נכשלה"));
        }
        QCOMPARE(produced(), 0);
        other.Bills->SetBillProduced(1);
        QCOMPARE(produced(), 1);
        // Completed once: a second completion of the same run fails too.
        QVERIFY_THROWS_EXCEPTION(NukError, other.Bills->SetBillProduced(1));
    }

    // Editing a transferred bill: the right allows it, except at customer 1830.
    void editGuard_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("customer1830");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("refused");
        // An edit is refused when the bill is transferred and either the right is missing or the
        // customer is 1830. A bill that was not transferred can be edited in both remaining rows.
        QTest::newRow("transferred, no right") << false << false << true << true;
        QTest::newRow("transferred, right") << true << false << true << false;
        QTest::newRow("transferred, right, 1830") << true << true << true << true;
        QTest::newRow("transferred, no right, 1830") << false << true << true << true;
        QTest::newRow("not transferred, no right") << false << false << false << false;
        QTest::newRow("not transferred, right, 1830") << true << true << false << false;
    }
    void editGuard()
    {
        QFETCH(bool, right);
        QFETCH(bool, customer1830);
        QFETCH(bool, moved);
        QFETCH(bool, refused);
        if (right)
            m_ui.rights << QStringLiteral("DoReHafakaToLoMeushar");
        if (customer1830) {
            m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=1830"));
            // The module was already created in init, so an earlier customer number may be cached.
            // Without the reset the new Setup value might not be seen.
            ResetCustomerNumberCache();
        }
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak,MovedToHH) VALUES ('P1','T3',1,'2024-01-15',1,%1)")
                       .arg(moved ? 1 : 0));
        openContract(*m_dm, QStringLiteral("T3"));
        m_ui.messages.clear();
        if (refused) {
            // The refusal comes from Edit itself, before any field can change, and the dataset
            // stays in browse.
            QVERIFY_THROWS_EXCEPTION(NukAbort, hh().Edit());
            QCOMPARE(m_ui.messages, QStringList{QStringLiteral("הועבר לתשלום. לא ניתן לעדכן.")});
            QCOMPARE(hh().State(), TDataSetState::dsBrowse);
        } else {
            hh().Edit();
            QCOMPARE(hh().State(), TDataSetState::dsEdit);
            hh().Cancel();
        }
    }

    // The produce and delete buttons act on the last bill only; an approved
    // produced bill is produced again only with the right.
    void tabState_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("produce");
        QTest::addColumn<bool>("remove");
        // Producing needs the last bill, and if it is approved, also the right. Deleting needs the
        // last bill unapproved; the right does not help there, as the last row shows.
        QTest::newRow("last bill") << 2 << false << false << true << true;
        QTest::newRow("earlier bill") << 1 << false << false << false << false;
        QTest::newRow("last, approved") << 2 << true << false << false << false;
        QTest::newRow("last, approved, right") << 2 << true << true << true << false;
    }
    void tabState()
    {
        QFETCH(int, row);
        QFETCH(bool, approved);
        QFETCH(bool, right);
        QFETCH(bool, produce);
        QFETCH(bool, remove);
        if (right)
            m_ui.rights << QStringLiteral("DoReHafakaToLoMeushar");
        insertBills(QStringLiteral("T3"), 2);
        m_db->exec(QStringLiteral("UPDATE ctHH SET Meushar=%1 WHERE Tpr='T3' AND Num=2").arg(approved ? 1 : 0));
        openContract(*m_dm, QStringLiteral("T3"));
        // Moving to the row is what brings the button state up to date; the test makes no separate
        // refresh call before reading it.
        QVERIFY(hh().Locate(QStringLiteral("Num"), row));
        QCOMPARE(m_ui.state.produceEnabled, produce);
        QCOMPARE(m_ui.state.deleteEnabled, remove);
        // Printing does not depend on the row, the approval or the right, so it is expected in
        // every case.
        QVERIFY(m_ui.state.printItemsEnabled);
        // insertBills marks its bills as produced, so the button offers to produce again in each
        // case. The carriage return splits the caption into two lines.
        QCOMPARE(m_ui.state.produceCaption, QStringLiteral("הפקה\rחוזרת"));
    }
};

// Runs without a graphical application object, so no display is needed; the test UI takes the
// place of windows. The moc include below is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(tst_BillRecord)
#include "tst_BillRecord.moc"
