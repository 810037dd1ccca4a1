// Entering execution reports: the rules between the typed values of a row,
// the partial percent's limits, what a post stores (and what a failed one
// leaves), the roll-up of a space line into its item and the tab's totals.
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Supplies the bill number the module asks for and keeps the messages and totals it would have
// shown, so tests can compare them as plain strings.
class ReportEntryUi : public QuietContractsUi
{
public:
    // openAt sets this before it opens the report rows.
    int bill = 2;
    QStringList messages;
    // Turned on by totalsOncePerKey alone; init turns it off again for the next case.
    bool totalsShowing = false;
    QStringList totals; // "this month|cumulative" per computation
    int ReportBillNumber() override { return bill; }
    void ShowMessage(const QString &text) override { messages << text; }
    bool ReportTotalsShowing() override { return totalsShowing; }
    void ShowReportTotals(const QString &thisMonth, const QString &cumulative) override
    {
        totals << thisMonth + QLatin1Char('|') + cumulative;
    }
};

// Null is written as "-" so that the expected strings can tell an empty field from a 0, a
// difference the entry rules depend on.
QString shown(const TField &f)
{
    return f.IsNull() ? QStringLiteral("-") : QString::number(f.AsFloat());
}

} // namespace

class tst_DMExecutionReports : public QObject
{
    Q_OBJECT
private:
    // The module is declared last and so destroyed first, before the interface it was given and
    // the database.
    std::unique_ptr<TestDatabase> m_db;
    ReportEntryUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Reopening makes the module read the contract row again, including a limit setting that was
    // changed by SQL just before.
    void select(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // Selects the contract, sets the bill and only then opens the rows, because the module gets
    // the bill number from the interface. Closing Tb_Div first forces a fresh read, so calling
    // this after a post compares what was really stored.
    void openAt(const QString &tpr, int b)
    {
        select(tpr);
        m_ui.bill = b;
        m_dm->Tb_Div->Close();
        m_dm->OpenDiv();
        QVERIFY(m_dm->Tb_Div->Active());
    }
    // Gives the field of the current row itself, not a copy, so setting a value through it runs
    // the entry rules just as typing does.
    TField &div(const char *name) { return m_dm->Tb_Div->FieldByName(QLatin1String(name)); }
    // "Kam/BtzHelki" of the bill's own report of an item ("" when none).
    QString stored(const QString &tpr, const QString &sa, int num, const QString &sp = {})
    {
        // A given space switches the query from ctDiv to ctDivSp. The percent goes through
        // COALESCE because joining a null with || would make the whole text null, and a report
        // without a percent would look like no report.
        const QString sql = sp.isEmpty()
                                ? QStringLiteral("SELECT Kam||'/'||COALESCE(CAST(BtzHelki AS text),'-') FROM nuk.ctDiv "
                                                 "WHERE Pr='P1' AND Tpr='%1' AND Sa='%2' AND Num=%3")
                                      .arg(tpr, sa)
                                      .arg(num)
                                : QStringLiteral("SELECT Kam||'/'||COALESCE(CAST(BtzHelki AS text),'-') FROM "
                                                 "nuk.ctDivSp WHERE Pr='P1' AND Tpr='%1' AND Sa='%2' AND Num=%3 AND Sp='%4'")
                                      .arg(tpr, sa)
                                      .arg(num)
                                      .arg(sp);
        return m_db->value(sql).toString();
    }
    // Returns false when the item is missing or the row did not enter edit mode. Callers wrap it
    // in QVERIFY, so the failure ends the test itself and not just this helper.
    bool editItem(const QString &sa)
    {
        if (!m_dm->Tb_Div->Locate(QStringLiteral("Sa"), sa))
            return false;
        m_dm->Tb_Div->Edit();
        return m_dm->Tb_Div->State() == TDataSetState::dsEdit;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // R: items; bill 1 produced at prices 8, bill 2 open at 10 (its
        // version as the live contract).
        for (int v : {0, 1, 2}) {
            // R is reported by item and S by space. Version 0 is the live contract, 1 and 2 are
            // the versions of the two bills.
            m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                      "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','R',%1,'Works',1,0,2,2,2,3,1,1,"
                                      "0,1),('P1','S',%1,'Spaces',1,1,2,2,2,3,1,1,0,1)")
                           .arg(v));
            // 0101003 has quantity 0 in each version, for the case where no percent of the
            // contract can be formed. The price of 8 in version 1 alone lets a test see which
            // version a price was taken from.
            for (const char *sa : {"0101001", "0101002", "0101003"})
                m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) "
                                          "VALUES ('P1','R',%1,'%2','Item','M',1,%3,%4,1,1,1)")
                               .arg(v)
                               .arg(QLatin1String(sa))
                               .arg(QLatin1String(sa) == QLatin1String("0101003") ? 0 : 40)
                               .arg(v == 1 ? 8 : 10));
            // The item's 12 is the sum of its spaces, 5 for A and 7 for B.
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) "
                                      "VALUES ('P1','S',%1,'0101001','Item','M',1,12,10,1,1,1)")
                           .arg(v));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',%1,'0101001','A',5),"
                                      "('P1','S',%1,'0101001','B',7)")
                           .arg(v));
        }
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall'),('P1','B','Roof')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) VALUES "
                                  "('P1','R',1,1,0,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','R',2,0,0,TIMESTAMP '2026-02-15 00:00:00'),"
                                  "('P1','S',1,1,0,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','S',2,0,0,TIMESTAMP '2026-02-15 00:00:00')"));
        // Opened after the inserts, so that the project is among the rows read.
        m_dm->Tb_Pr->Open();
    }
    // Every case starts from the same reports: 0101001 had 10 with bill 1;
    // 0101002 had 10 with bill 1 and 12 of its own with bill 2. In S, space
    // A had 2 and B 3 with bill 1.
    void init()
    {
        // The limit goes back to 0 as well, because reportLimit sets it to 1 and a failed case
        // would leave it there.
        for (const char *sql :
             {"DELETE FROM nuk.ctDiv", "DELETE FROM nuk.ctDivSp", "UPDATE nuk.Tpr SET DivOver100Int=0",
              "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','R',1,'0101001',10),('P1','R',1,'0101002',10),"
              "('P1','R',2,'0101002',12)",
              "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',1,'0101001','A',2),"
              "('P1','S',1,'0101001','B',3)"})
            m_db->exec(QString::fromUtf8(sql));
        m_ui.messages.clear();
        m_ui.totals.clear();
        m_ui.totalsShowing = false;
        // Rows of the previous case, perhaps still in edit, must not be carried over; openAt reads
        // them anew.
        m_dm->Tb_Div->Close();
    }
    // Whatever the case wrote, the report tab's kept figures are what a
    // rebuild gives.
    void cleanup() { QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty()); }
    void cleanupTestCase()
    {
        // The module goes first, while its database still exists.
        m_dm.reset();
        m_db.reset();
    }

    void entryRules_data();
    void entryRules();
    void partialPercentLimit_data();
    void partialPercentLimit();
    void storing_data();
    void storing();
    void previousPartAtPreviousPrice();
    void failedWriteStaysInEdit();
    void reportSavedElsewhereKept();
    void reportLimit();
    void spaceLineRollsUp();
    void totalsOncePerKey();
    void spaceReportTable();
};

void tst_DMExecutionReports::entryRules_data()
{
    QTest::addColumn<QString>("sa");
    QTest::addColumn<QString>("field");
    // An empty text means Clear and not 0: a cleared quantity is no report at all, while 0 is a
    // reported value.
    QTest::addColumn<QString>("typed"); // "" clears
    // MiztaberNohehi, ThisMon, AhuzNohehi, BtzHelkiNohehi, AlutBtz
    QTest::addColumn<QString>("expected");
    // The edit starts from the previous cumulative 10 (25 % of 40).
    QTest::newRow("this month adds to the previous") << "0101001" << "ThisMon" << "5" << "15 5 25 - 150";
    // 50 % of 40 is 20; less the previous 10 this month gets 10, and 20 at price 10 is 200.
    QTest::newRow("percent of the contract quantity") << "0101001" << "AhuzNohehi" << "50" << "20 10 50 - 200";
    // 30 less 10 is 20 this month, 30 of 40 is 75 %, and 30 at 10 is 300.
    QTest::newRow("cumulative") << "0101001" << "MiztaberNohehi" << "30" << "30 20 75 - 300";
    // The cumulative stays 10 but only half of it counts: 5 less the previous 10 is -5 this month,
    // and 5 at 10 is 50.
    QTest::newRow("partial percent of the cumulative") << "0101001" << "BtzHelkiNohehi" << "50" << "10 -5 25 50 50";
    // Starts from bill 2's own 12. Once that is cleared the amount falls back to bill 1's
    // quantity, 10 at price 10, which gives 100 and not 0.
    QTest::newRow("clearing the cumulative clears the rest") << "0101002" << "MiztaberNohehi" << ""
                                                             << "- - - - 100";
    QTest::newRow("clearing this month clears the cumulative") << "0101002" << "ThisMon" << "" << "- - - - 100";
    QTest::newRow("clearing the percent clears the cumulative") << "0101002" << "AhuzNohehi" << "" << "- - - - 100";
    // Kam 0: no percent can be kept; the rules leave it alone.
    QTest::newRow("zero quantity keeps the percent empty") << "0101003" << "MiztaberNohehi" << "4" << "4 4 - - 40";
}

void tst_DMExecutionReports::entryRules()
{
    QFETCH(QString, sa);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    openAt(QStringLiteral("R"), 2);
    QVERIFY(editItem(sa));
    // The column name picks which field is typed into; the rules then have to fill in the others.
    TField &f = div(field.toLatin1().constData());
    if (typed.isEmpty())
        f.Clear();
    else
        f.SetAsFloat(typed.toDouble());
    QStringList got;
    // The order must match that of the expected text.
    for (const char *n : {"MiztaberNohehi", "ThisMon", "AhuzNohehi", "BtzHelkiNohehi", "AlutBtz"})
        got << shown(div(n));
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
    // The edit is dropped, so this test stores nothing.
    m_dm->Tb_Div->Cancel();
}

void tst_DMExecutionReports::partialPercentLimit_data()
{
    QTest::addColumn<double>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("100.4 rounds to 100") << 100.4 << true;
    // Halves round to the even neighbour, so 100.5 becomes 100 and passes while 100.6 becomes 101.
    // Rounding serves the check only: the field keeps the typed 100.5.
    QTest::newRow("100.5 rounds to the even 100") << 100.5 << true;
    QTest::newRow("100.6") << 100.6 << false;
    QTest::newRow("101") << 101.0 << false;
    QTest::newRow("0 would divide this month by zero") << 0.0 << false;
}

void tst_DMExecutionReports::partialPercentLimit()
{
    QFETCH(double, typed);
    QFETCH(bool, accepted);
    openAt(QStringLiteral("R"), 2);
    QVERIFY(editItem(QStringLiteral("0101001")));
    // An accepted 40 goes in first, so that a refusal has a known value to fall back to.
    div("BtzHelkiNohehi").SetAsFloat(40);
    // Only messages about the value under test should be counted.
    m_ui.messages.clear();
    try {
        div("BtzHelkiNohehi").SetAsFloat(typed);
        // Reached only when the value was taken, so a missing refusal fails here.
        QVERIFY(accepted);
        QCOMPARE(div("BtzHelkiNohehi").AsFloat(), typed);
    } catch (const NukAbort &) {
        QVERIFY(!accepted);
        // The refusal is explained to the user exactly once.
        QCOMPARE(m_ui.messages.size(), 1);
        // The field is back at the last accepted value, not empty and not at the refused one.
        QCOMPARE(div("BtzHelkiNohehi").AsFloat(), 40.0);
        // This month still follows the kept percent: 40 % of 10, less 10.
        QCOMPARE(div("ThisMon").AsFloat(), -6.0);
    }
    m_dm->Tb_Div->Cancel();
}

void tst_DMExecutionReports::storing_data()
{
    QTest::addColumn<QString>("sa");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // Written as quantity/percent; an empty text means the bill has no row of its own.
    QTest::addColumn<QString>("ownRow");      // the bill's ctDiv row after the post
    QTest::addColumn<QString>("reopenedNow"); // MiztaberNohehi after reopening
    QTest::newRow("new cumulative") << "0101001" << "MiztaberNohehi" << "15" << "15/-" << "15";
    // Only the percent is typed, yet the bill gets a full row: the inherited cumulative 10 is
    // stored together with the 50.
    QTest::newRow("with a partial percent") << "0101001" << "BtzHelkiNohehi" << "50" << "10/50" << "10";
    // Equal to the previous report: this month 0, and the bill has its row.
    QTest::newRow("same as before") << "0101001" << "ThisMon" << "0" << "10/-" << "10";
    // The bill's row with 12 is deleted, not set to 0. After reopening the current cumulative is
    // empty, while the previous one still shows bill 1's 10.
    QTest::newRow("cleared: the earlier report is in force") << "0101002" << "MiztaberNohehi" << "" << "" << "-";
}

void tst_DMExecutionReports::storing()
{
    QFETCH(QString, sa);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, ownRow);
    QFETCH(QString, reopenedNow);
    openAt(QStringLiteral("R"), 2);
    QVERIFY(editItem(sa));
    TField &f = div(field.toLatin1().constData());
    if (typed.isEmpty())
        f.Clear();
    else
        f.SetAsFloat(typed.toDouble());
    m_dm->Tb_Div->Post();
    // Post has to leave nothing behind: the row is back in browse state and no change waits to be
    // written later.
    QCOMPARE(m_dm->Tb_Div->State(), TDataSetState::dsBrowse);
    QVERIFY(!m_dm->Tb_Div->UpdatesPending());
    QCOMPARE(stored(QStringLiteral("R"), sa, 2), ownRow);
    // Posting to bill 2 must not touch the report of bill 1.
    QCOMPARE(stored(QStringLiteral("R"), sa, 1), QStringLiteral("10/-"));
    // From here on the values come from the database and no longer from the edited row.
    openAt(QStringLiteral("R"), 2);
    QVERIFY(m_dm->Tb_Div->Locate(QStringLiteral("Sa"), sa));
    QCOMPARE(shown(div("MiztaberNohehi")), reopenedNow);
    // Both items had 10 with bill 1, so this holds for each data row.
    QCOMPARE(div("MiztaberKodem").AsFloat(), 10.0);
}

void tst_DMExecutionReports::previousPartAtPreviousPrice()
{
    // Bill 2's cumulative 16 at today's 10, less bill 1's 10 at its own 8.
    openAt(QStringLiteral("R"), 2);
    QVERIFY(editItem(QStringLiteral("0101001")));
    // The previous price comes from version 1 of the contract, not from the live one at 10.
    QCOMPARE(div("PrevPrcWithHan").AsFloat(), 8.0);
    div("MiztaberNohehi").SetAsFloat(16);
    QCOMPARE(div("AlutBtz").AsFloat(), 160.0);
    // 16 at 10 is 160, less 10 at 8, which is 80. With one price for both parts it would be 60.
    QCOMPARE(div("AlutBtzThisMon").AsFloat(), 80.0);
    m_dm->Tb_Div->Post();
    // The amount was first worked out by the rules during typing; reading the stored report again
    // has to give the same figure.
    openAt(QStringLiteral("R"), 2);
    QVERIFY(m_dm->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("0101001")));
    QCOMPARE(div("AlutBtzThisMon").AsFloat(), 80.0);
}

void tst_DMExecutionReports::failedWriteStaysInEdit()
{
    // The server refuses the new row: the old report must stay, and the
    // user's typing with it, so a second post can write it.
    m_db->exec(QStringLiteral("CREATE OR REPLACE FUNCTION nuk.t_refuse_777() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN IF NEW.Kam=777 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$"));
    // The trigger fires on INSERT alone, so removing the old row would still succeed before it.
    // The check for 12/- further down shows that such a removal does not survive the failed post.
    m_db->exec(QStringLiteral("CREATE TRIGGER t_refuse_777 BEFORE INSERT ON nuk.ctDiv FOR EACH ROW EXECUTE FUNCTION "
                              "nuk.t_refuse_777()"));
    openAt(QStringLiteral("R"), 2);
    QVERIFY(editItem(QStringLiteral("0101002")));
    div("MiztaberNohehi").SetAsFloat(777);
    bool failed = false;
    try {
        m_dm->Tb_Div->Post();
    } catch (const NukAbort &) {
        // This handler stands before the one for NukError so that a NukAbort is told apart from a
        // reported database failure.
        QFAIL("a failed write is no silent refusal");
    } catch (const NukError &) {
        failed = true;
    }
    // Dropped before any check, because a failing QVERIFY leaves the function at once and the
    // trigger would stay for later cases. The second post also needs it gone.
    m_db->exec(QStringLiteral("DROP TRIGGER t_refuse_777 ON nuk.ctDiv"));
    QVERIFY(failed);
    // The row stays in edit with the typed 777, so the user can try again without typing it anew.
    QCOMPARE(m_dm->Tb_Div->State(), TDataSetState::dsEdit);
    QCOMPARE(div("MiztaberNohehi").AsFloat(), 777.0);
    QCOMPARE(stored(QStringLiteral("R"), QStringLiteral("0101002"), 2), QStringLiteral("12/-"));
    // Nothing is entered again: this post writes what the failed one left in the row.
    m_dm->Tb_Div->Post();
    QCOMPARE(stored(QStringLiteral("R"), QStringLiteral("0101002"), 2), QStringLiteral("777/-"));
}

void tst_DMExecutionReports::reportSavedElsewhereKept()
{
    // The rows show bill 2 without a report of 0101001; the other view (or
    // another user) saves one meanwhile. A quantity typed and taken back
    // again on the stale row leaves that report alone; a report the user
    // saw and cleared still goes.
    openAt(QStringLiteral("R"), 2);
    // Inserted after the rows were opened, so the row on screen does not know about the 14.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','R',2,'0101001',14)"));
    QVERIFY(editItem(QStringLiteral("0101001")));
    // Clearing this month also clears the cumulative, so the row is posted as empty, just as it
    // was when read.
    div("ThisMon").SetAsFloat(3);
    div("ThisMon").Clear();
    QVERIFY(div("MiztaberNohehi").IsNull());
    m_dm->Tb_Div->Post();
    // An empty row that was also empty when read must not delete anything.
    QCOMPARE(stored(QStringLiteral("R"), QStringLiteral("0101001"), 2), QStringLiteral("14/-"));
    // Bill 2's own 12 was there when the rows were opened, so clearing it is a real deletion.
    QVERIFY(editItem(QStringLiteral("0101002")));
    div("MiztaberNohehi").Clear();
    m_dm->Tb_Div->Post();
    QCOMPARE(stored(QStringLiteral("R"), QStringLiteral("0101002"), 2), QString());
}

void tst_DMExecutionReports::reportLimit()
{
    // Set before openAt, which rereads the contract and so hands the limit to the module.
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DivOver100Int=1 WHERE Tpr='R'"));
    openAt(QStringLiteral("R"), 2);
    QVERIFY(editItem(QStringLiteral("0101001")));
    // One more than the contract's 40. The typing itself is accepted; the limit is checked when
    // the row is posted.
    div("MiztaberNohehi").SetAsFloat(41);
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Div->Post());
    QCOMPARE(m_ui.messages,
             QStringList{LangText(QStringLiteral("Reported Qty Is Bigger Than Contract Qty"),
                                  QStringLiteral("כמות דיווח גדולה מכמות חוזה"))});
    // The refused row stays open for correction, and nothing of it has reached the table.
    QCOMPARE(m_dm->Tb_Div->State(), TDataSetState::dsEdit);
    QCOMPARE(stored(QStringLiteral("R"), QStringLiteral("0101001"), 2), QString());
    // Exactly the contract quantity is allowed.
    div("MiztaberNohehi").SetAsFloat(40);
    m_dm->Tb_Div->Post();
    QCOMPARE(stored(QStringLiteral("R"), QStringLiteral("0101001"), 2), QStringLiteral("40/-"));
}

void tst_DMExecutionReports::spaceLineRollsUp()
{
    openAt(QStringLiteral("S"), 2);
    // Tb_DivDet holds the space lines of the item that is current in Tb_Div.
    QVERIFY(m_dm->Tb_DivDet->Locate(QStringLiteral("Sp"), QStringLiteral("A")));
    m_dm->Tb_DivDet->Edit();
    m_dm->Tb_DivDet->FieldByName(QStringLiteral("MiztaberNohehi")).SetAsFloat(4);
    m_dm->Tb_DivDet->Post();
    QVERIFY(!m_dm->Tb_DivDet->UpdatesPending());
    QCOMPARE(stored(QStringLiteral("S"), QStringLiteral("0101001"), 2, QStringLiteral("A")), QStringLiteral("4/-"));
    // The report is stored for the space only. The item's figures are summed up for display and
    // get no row in ctDiv.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv WHERE Tpr='S'")).toInt(), 0);
    // A at 4 of its own, B at 3 inherited: cumulative 7 fully counted; this
    // month only A's 2 (B has no row of this bill).
    QCOMPARE(shown(div("MiztaberNohehi")), QStringLiteral("7"));
    // The percent stays empty as long as all space quantities count in full.
    QCOMPARE(shown(div("BtzHelkiNohehi")), QStringLiteral("-"));
    QCOMPARE(shown(div("ThisMon")), QStringLiteral("2"));
    // 7 at price 10.
    QCOMPARE(shown(div("AlutBtz")), QStringLiteral("70"));

    // Half of B's new 6 counts: 4 + 3 of 10 is 70 %.
    QVERIFY(m_dm->Tb_DivDet->Locate(QStringLiteral("Sp"), QStringLiteral("B")));
    m_dm->Tb_DivDet->Edit();
    m_dm->Tb_DivDet->FieldByName(QStringLiteral("MiztaberNohehi")).SetAsFloat(6);
    // Half of 6 is 3, the same as B had with bill 1, so B adds nothing to this month.
    m_dm->Tb_DivDet->FieldByName(QStringLiteral("BtzHelkiNohehi")).SetAsFloat(50);
    m_dm->Tb_DivDet->Post();
    // The item's cumulative takes the full quantities, 4 and 6; the partial percent only affects
    // the share that counts.
    QCOMPARE(shown(div("MiztaberNohehi")), QStringLiteral("10"));
    QCOMPARE(shown(div("BtzHelkiNohehi")), QStringLiteral("70"));
    // A gives 4 less 2, B gives 3 less 3.
    QCOMPARE(shown(div("ThisMon")), QStringLiteral("2"));
    // The view read again agrees with the roll-up.
    openAt(QStringLiteral("S"), 2);
    QCOMPARE(shown(div("MiztaberNohehi")), QStringLiteral("10"));
    QCOMPARE(shown(div("BtzHelkiNohehi")), QStringLiteral("70"));
}

void tst_DMExecutionReports::totalsOncePerKey()
{
    m_ui.totalsShowing = true;
    openAt(QStringLiteral("R"), 2);
    // With the key emptied the first call has to compute. The second has the same filter and bill,
    // so it must show nothing more.
    m_dm->ExecutionTotalsKey.clear();
    // This month is 100 less 80 plus 120 less 80, which is 60; the cumulative is 100 plus 120,
    // which is 220.
    m_dm->ShowDivTotals(m_dm->DivFilter, 2);
    m_dm->ShowDivTotals(m_dm->DivFilter, 2);
    // 0101001: 10 at 10, previously at 8; 0101002: 12 at 10, previously 10 at 8.
    QCOMPARE(m_ui.totals, QStringList{QStringLiteral("%1|%2").arg(QStringLiteral("60"), QStringLiteral("220"))});
    // Another bill is another total.
    m_dm->ShowDivTotals(m_dm->DivFilter, 3);
    QCOMPARE(m_ui.totals.size(), 2);
    // A post computes again.
    m_ui.totals.clear();
    QVERIFY(editItem(QStringLiteral("0101001")));
    // 20 at 10 less 80 gives 120, and with the other item's 40 this month is 160. The cumulative
    // is 200 plus 120.
    div("MiztaberNohehi").SetAsFloat(20);
    m_dm->Tb_Div->Post();
    QCOMPARE(m_ui.totals, QStringList{QStringLiteral("%1|%2").arg(QStringLiteral("160"), QStringLiteral("320"))});
}

void tst_DMExecutionReports::spaceReportTable()
{
    // Space A now has reports with both bills, B with bill 1 only, and C of another item with bill
    // 2 only, so each way of pairing the two bills occurs once.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                              "('P1','S',2,'0101001','A',4,50),('P1','S',2,'0101002','C',1,NULL)"));
    select(QStringLiteral("S"));
    // In the result the b2 columns hold the report before the bill and the b3 columns the report
    // of the bill itself.
    m_dm->BuildDivSpReportTable(QStringLiteral("TmpDivSpCheck"), 2);
    // Read over the connection that built the table. A "-" marks a side without a report, and the
    // ordering keeps the joined text the same on each run.
    auto q = NewSpeedQuery(m_dm->DB);
    q->SQL << QStringLiteral("SELECT string_agg(Sa||Sp||':'||COALESCE(b2Sp,'-')||COALESCE(CAST(b2Kam AS text),'-')||"
                             "'/'||COALESCE(b3Sp,'-')||COALESCE(CAST(b3Kam AS text),'-')||'@'||"
                             "COALESCE(CAST(b3BtzHelki AS text),'-'),' ' ORDER BY Sa,Sp) AS Result FROM TmpDivSpCheck");
    q->Open();
    // A went from 2 to 4 at 50 %. B keeps its line with the bill's side empty, and C keeps its
    // line with the earlier side empty.
    QCOMPARE(q->FieldByName(QStringLiteral("Result")).AsString(),
             QStringLiteral("0101001A:A2/A4@50 0101001B:B3/--@- 0101002C:--/C1@-"));
}

QTEST_GUILESS_MAIN(tst_DMExecutionReports)
#include "tst_DMExecutionReports.moc"
