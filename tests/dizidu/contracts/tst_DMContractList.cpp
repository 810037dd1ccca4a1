// The contract list of the data module: the columns OpenContracts adds, the
// calculated fields, the deduction rows written with a contract's save (and
// nothing half-written when that save fails), the follow-up steps, the
// print data of customer 1270 and the back-to-back list.
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Records the questions asked and counts the calls to reload the chosen contract or refresh the
// box, so a test can tell whether a follow-up step ran and how often. Questions are answered with
// yes unless a test changes the answer.
class RecordingUi : public QuietContractsUi
{
public:
    QStringList questions;
    int reloads = 0;
    int boxRefreshes = 0;
    // While this is true the module must not ask the window to reload; see followUpSteps.
    bool pickListShowing = false;
    bool answer = true;
    bool AskYesNo(const QString &text) override
    {
        questions << text;
        return answer;
    }
    bool ContractPickListShowing() override { return pickListShowing; }
    void ReloadChosenContract() override { ++reloads; }
    void RefreshContractBoxText() override { ++boxRefreshes; }
};

} // namespace

// Each test gets its own database with contracts T1 to T3 in project P1, plus a version 3 of T1.
// Most tests open the list, go to a contract, edit and post it, and then read the database
// directly to see what the save really wrote.
class tst_DMContractList : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    RecordingUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TNukTable &contracts() { return *m_dm->Tb_Tpr; }
    TField &field(const char *name) { return contracts().FieldByName(QLatin1String(name)); }
    // The project comes first, since the list shows the contracts of the current project. Num=0
    // keeps the other versions out, so T1 appears once. OpenContracts also adds the columns that
    // hold the two percents and the calculated values.
    void openList()
    {
        m_dm->Projects->OpenProjects();
        m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
        m_dm->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    }
    void locate(const char *tpr)
    {
        // Stops the whole program: a QVERIFY would only leave this helper, and the test would go
        // on to edit the wrong contract.
        if (!contracts().Locate(QStringLiteral("Tpr"), QLatin1String(tpr)))
            qFatal("contract %s not listed", tpr);
    }
    // The deduction rows of version 0: "Haf:Teur:Ahuz" in Haf order.
    QStringList deductions()
    {
        // Read from the database and not from the list's own columns, so it shows what a save has
        // stored.
        QStringList rows;
        QSqlQuery q = m_db->exec(QStringLiteral(
            "SELECT Haf,Teur,Ahuz FROM nuk.ctHafhatot WHERE Pr='P1' AND Tpr='T1' AND Num=0 ORDER BY Haf"));
        while (q.next())
            rows << QStringLiteral("%1:%2:%3").arg(q.value(0).toInt()).arg(q.value(1).toString()).arg(q.value(2).toDouble());
        return rows;
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // Rows -100 (insurance) and -50 (site service) are the ones the list's two percents stand
        // for. Row 1 is the user's own and repeats the insurance text on purpose, so code that
        // matched by text instead of by Haf would be caught.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project one',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Adish,Tkz,TkzNotar,Hoz_TTS_Ahuz) VALUES "
            "('P1','T1',0,'first',2,0,1000,250,100),('P1','T2',0,'second',2,0,NULL,NULL,100),"
            "('P1','T3',0,'third',1,0,0,0,100),('P1','T1',3,'first at 3',2,0,0,0,100);"
            "INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES "
            "('P1','T1',0,-100,'ביטוח',1.5),('P1','T1',0,-50,'שרותי אתר',0.7),('P1','T1',0,1,'ביטוח',4);"));
        // Assigned in place, because the module keeps using this same object. It also clears
        // whatever was recorded while the module was being created.
        m_ui = RecordingUi();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // SofiStr marks a contract that has a final bill and tells how many numbers the last bill lies
    // beyond the first final one: last 5 and final 3 give "+2", last 5 and final 5 give a bare
    // "+". Without a final bill it is Null.
    void finalBillMark_data()
    {
        QTest::addColumn<QString>("bills"); // "num:sofi,…"
        // An empty QVariant stands for Null in both expected columns.
        QTest::addColumn<QVariant>("lastHH");
        QTest::addColumn<QVariant>("sofiStr");
        QTest::newRow("final 3, last 5") << QStringLiteral("1:0,2:0,3:1,4:0,5:0") << QVariant(5) << QVariant("+2");
        QTest::newRow("final 5, last 5") << QStringLiteral("4:0,5:1") << QVariant(5) << QVariant("+");
        QTest::newRow("two finals, the first counts") << QStringLiteral("2:1,3:1,4:0") << QVariant(4) << QVariant("+2");
        QTest::newRow("no final bill") << QStringLiteral("1:0,2:0") << QVariant(2) << QVariant();
        QTest::newRow("no bill") << QString() << QVariant() << QVariant();
    }
    void finalBillMark()
    {
        QFETCH(QString, bills);
        QFETCH(QVariant, lastHH);
        QFETCH(QVariant, sofiStr);
        // An entry "3:1" becomes bill 3 with Sofi 1, dated three months after January 2024. Empty
        // parts are skipped, so the case without bills inserts nothing.
        for (const QString &b : bills.split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi,WorkMon) VALUES ('P1','T1',%1,%2,"
                                      "TIMESTAMP '2024-01-15 00:00:00' + %1 * INTERVAL '1 month')")
                           .arg(b.section(QLatin1Char(':'), 0, 0), b.section(QLatin1Char(':'), 1, 1)));
        openList();
        // Still three rows however many bills there are: neither the bills nor the deduction rows
        // may multiply a contract.
        QCOMPARE(contracts().RecordCount(), 3);
        locate("T1");
        // Null is turned into an empty QVariant to match the data, and the number is cast to int
        // so that both variants have the same type.
        QCOMPARE(field("LastHH").IsNull() ? QVariant() : QVariant(int(field("LastHH").AsInteger())), lastHH);
        QCOMPARE(field("SofiStr").IsNull() ? QVariant() : QVariant(field("SofiStr").AsString()), sofiStr);
        // From row -100; the user's row with the same text holds 4 and must not be taken.
        QCOMPARE(field("AhuzBit").AsFloat(), 1.5);
        QCOMPARE(field("AhuzSherut").AsFloat(), 0.7);
    }

    // Checks the VAT percent and the executed amount of each contract, and that the percent
    // follows a saved change of contractor without the list being opened again.
    void calculatedFields()
    {
        // The rates of this case alone, not the seeded ones.
        m_db->exec(QStringLiteral(
            "DELETE FROM nuk.Mam;"
            "INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (1,TIMESTAMP '2020-01-01 00:00:00',17),"
            "(1,TIMESTAMP '2099-01-01 00:00:00',30);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1005,'own VAT'),(-1006,'no own VAT');"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk,AhuzMam) VALUES (-1005,0),(-1006,NULL);"
            "UPDATE nuk.Tpr SET Hoz_MamSug=1,Hoz_MamFac=NULL,Hoz_KblCode=-1005 WHERE Tpr='T1';"
            "UPDATE nuk.Tpr SET Hoz_MamSug=1,Hoz_MamFac=0.5,Hoz_KblCode=-1006 WHERE Tpr='T2';"
            "UPDATE nuk.Tpr SET Hoz_MamSug=1 WHERE Tpr='T3';"));
        openList();
        // T1: the contractor's 0 counts as a given value; executed is 1000 - 250 = 750. T2: its
        // contractor has Null, so the rate of 17 applies times the factor 0.5, giving 8.5, and
        // empty amounts count as 0. T3: no factor leaves 17 whole. The 30 dated 2099 is not yet in
        // force.
        const struct { const char *tpr; double vat; double executed; } rows[] = {
            {"T1", 0, 750}, // the contractor's own 0 %, not the rate
            {"T2", 8.5, 0},
            {"T3", 17, 0},
        };
        for (const auto &r : rows) {
            locate(r.tpr);
            QCOMPARE(field("CalAhuzMam").AsFloat(), r.vat);
            QCOMPARE(field("CalBtz").AsFloat(), r.executed);
        }
        // A saved change of contractor shows the new contractor's percent.
        locate("T3");
        // The field showed 17 up to here; saving contractor -1005 turns it to his 0.
        contracts().Edit();
        field("Hoz_KblCode").SetAsInteger(-1005);
        contracts().Post();
        QCOMPARE(field("CalAhuzMam").AsFloat(), 0.0);
    }

    // An empty percent and a percent of 0 both mean that the deduction has no row. Any other value
    // leaves exactly one row with the new percent, never a second beside the old one.
    void deductionsFollowThePercents_data()
    {
        QTest::addColumn<QVariant>("ahuzBit");
        QTest::addColumn<QVariant>("ahuzSherut");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("insurance 0 removes its row")
            << QVariant(0.0) << QVariant(0.7)
            << QStringList{"-50:שרותי אתר:0.7", "1:ביטוח:4"};
        QTest::newRow("insurance 2.5 replaces its row")
            << QVariant(2.5) << QVariant(0.7)
            << QStringList{"-100:ביטוח:2.5", "-50:שרותי אתר:0.7", "1:ביטוח:4"};
        QTest::newRow("both emptied") << QVariant() << QVariant() << QStringList{"1:ביטוח:4"};
    }
    void deductionsFollowThePercents()
    {
        QFETCH(QVariant, ahuzBit);
        QFETCH(QVariant, ahuzSherut);
        QFETCH(QStringList, rows);
        // The list must be opened this way, as the percents are compared and saved through the
        // columns it adds.
        openList();
        locate("T1");
        contracts().Edit();
        // An empty QVariant clears the field to Null, which is how the last case empties both.
        field("AhuzBit").SetValue(ahuzBit);
        field("AhuzSherut").SetValue(ahuzSherut);
        contracts().Post();
        QCOMPARE(deductions(), rows);
        // The user's own deduction with the insurance text is the user's.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Ahuz FROM nuk.ctHafhatot WHERE Haf=1")).toDouble(), 4.0);
    }

    // The description is written in the interface language at the time of the save. The seeded
    // rows are deleted first, so the texts found at the end can only come from this save; init
    // sets Hebrew again for the next test.
    void englishDescriptions()
    {
        HebrewInterface = false;
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctHafhatot"));
        openList();
        locate("T1");
        contracts().Edit();
        field("AhuzBit").SetAsFloat(1);
        field("AhuzSherut").SetAsFloat(2);
        contracts().Post();
        QCOMPARE(deductions(), (QStringList{"-100:Insurance:1", "-50:Site Service:2"}));
    }

    // The contract row and its deduction rows must be saved as one unit. Here the second part
    // fails after the first has been written, and both must be undone while the edit stays open.
    void failureAfterTheRowLeavesNothingWritten()
    {
        // The deduction table refuses the new percent: the contract row's
        // change must not stay either.
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctHafhatot ADD CONSTRAINT small_pct CHECK (Ahuz < 50)"));
        const QStringList before = deductions();
        openList();
        locate("T1");
        contracts().Edit();
        field("Teur").SetAsString(QStringLiteral("renamed"));
        // 60 breaks the limit of 50; the seeded percents 1.5, 0.7 and 4 do not, so the constraint
        // can be added.
        field("AhuzBit").SetAsFloat(60);
        QVERIFY_THROWS_EXCEPTION(std::exception, contracts().Post());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.Tpr WHERE Tpr='T1' AND Num=0")).toString(),
                 QStringLiteral("first"));
        QCOMPARE(deductions(), before);
        // The user's edit is still there to correct and save again.
        QCOMPARE(contracts().State(), TDataSetState::dsEdit);
        QCOMPARE(field("Teur").AsString(), QStringLiteral("renamed"));
        // A permitted value lets the same edit go through, which shows that the failed save left
        // nothing behind to block the next one.
        field("AhuzBit").SetAsFloat(3);
        contracts().Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.Tpr WHERE Tpr='T1' AND Num=0")).toString(),
                 QStringLiteral("renamed"));
        // Haf -100 sorts first, so this is the insurance row with its new percent.
        QCOMPARE(deductions().first(), QStringLiteral("-100:ביטוח:3"));
    }

    void plainListLeavesDeductions()
    {
        // Opened without the list's columns the percents were never read.
        m_dm->Projects->OpenProjects();
        // Opened directly instead of through OpenContracts, so the percent columns are not there.
        // A save must not take their absence for emptied percents, which would delete rows -100
        // and -50 as in the "both emptied" case.
        contracts().Open();
        locate("T1");
        contracts().Edit();
        field("Teur").SetAsString(QStringLiteral("renamed"));
        contracts().Post();
        QCOMPARE(deductions().size(), 3);
    }

    // Follows a save with a new contractor: the window reloads, one question is asked and the
    // other versions are brought into line. A second save without such a change must not repeat
    // the question.
    void followUpSteps()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1005,'Builders');"
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi) VALUES ('P1','T1',1,0);"));
        openList();
        locate("T1");
        // The module compares the saved code with this value to see whether the contractor
        // changed; 0 differs from -1005, so it counts as a change.
        m_dm->Contracts->KblCodeBeforeEdit = 0;
        m_dm->TotalsStale = false;
        // Cleared first, so that finding it true later proves that the save set it.
        m_dm->ContractsChanged = false;
        contracts().Edit();
        field("Hoz_KblCode").SetAsInteger(-1005);
        contracts().Post();
        QCOMPARE(m_ui.reloads, 1);
        QVERIFY(m_dm->ContractsChanged);
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("לעדכן קוד קבלן בחשבונות קיימים?")});
        // Every version takes the contractor.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='T1' AND Hoz_KblCode=-1005 "
                                            "AND Hoz_KblName='Builders'"))
                     .toInt(),
                 2);
        // The pick list showing: the window is not asked to reload.
        m_ui.pickListShowing = true;
        contracts().Edit();
        field("Teur").SetAsString(QStringLiteral("again"));
        // Now equal to the saved code, so the contractor counts as unchanged and no second
        // question may appear.
        m_dm->Contracts->KblCodeBeforeEdit = -1005;
        contracts().Post();
        // Still the one reload of the first save.
        QCOMPARE(m_ui.reloads, 1);
        QCOMPARE(m_ui.questions.size(), 1);
    }

    // The mark is cleared as soon as the kind is set to 2, while the row is still being edited.
    // Nothing is posted, and Cancel drops the edit.
    void kindOtherThanIncomeClearsBackToBack()
    {
        openList();
        locate("T3");
        contracts().Edit();
        field("B2B").SetAsBoolean(true);
        field("Sug").SetAsInteger(2);
        QVERIFY(!field("B2B").AsBoolean());
        contracts().Cancel();
    }

    void printDataOfCustomer1270()
    {
        // LuzStart is empty while Hoz_TarHatima is filled, to see that the latter does not stand
        // in for a missing start. The update comes before the list is opened, so the list reads
        // these values.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1270;"
                                  "UPDATE nuk.Tpr SET Hoz_KblName='Builders',LuzStart=NULL,"
                                  "LuzFinish=TIMESTAMP '2025-06-30 00:00:00',Hoz_TarHatima=TIMESTAMP '2024-02-01 00:00:00' "
                                  "WHERE Tpr='T1'"));
        // The number read when the module was created is still cached; without this the module
        // would not see 1270.
        ResetCustomerNumberCache();
        openList();
        locate("T1");
        // Writes the data of the current contract, so T1 must be located first.
        m_dm->WriteContractPrintData();
        QSqlQuery q = m_db->exec(QStringLiteral(
            "SELECT Mis,Name,Sug,ProjName,StartDate IS NULL,FinishDate FROM nuk.HozPrintInfo WHERE Pr='P1' AND Tpr='T1'"));
        QVERIFY(q.next());
        // Project and contract code joined by a slash.
        QCOMPARE(q.value(0).toString(), QStringLiteral("P1/T1"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Builders"));
        // The Sug column receives the contract's description here, not its kind number.
        QCOMPARE(q.value(2).toString(), QStringLiteral("first"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("Project one"));
        // An empty start stays Null in the print data.
        QVERIFY(q.value(4).toBool());
        QCOMPARE(q.value(5).toDateTime().date(), QDate(2025, 6, 30));
        // Written again, still one row.
        m_dm->WriteContractPrintData();
        // The second call replaces the contract's row instead of adding one.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.HozPrintInfo")).toInt(), 1);
    }

    // For T3 the list offers the contracts of kind 2 whether or not they are linked yet. T2 brings
    // its stored 12 percent and T1 comes with an empty one. T4 is left out by its Adish of 1, and
    // T3 itself does not appear.
    void backToBackList()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Adish,Hoz_TTS_Ahuz) VALUES ('P1','T4',0,'indifferent',2,1,100);"
            "INSERT INTO nuk.ctB2B (Pr,Tpr,TprKbl,AhuzTosefet,Teur) VALUES ('P1','T3','T2',12,'load');"));
        openList();
        locate("T3");
        // The list belongs to the current contract, hence the Locate before it.
        m_dm->Contracts->OpenBackToBackList();
        TNukTable &b2b = *m_dm->Tb_B2B;
        QStringList seen;
        for (b2b.First(); !b2b.Eof(); b2b.Next())
            seen << b2b.FieldByName(QStringLiteral("TprKbl")).AsString() + QLatin1Char(':')
                        + b2b.FieldByName(QStringLiteral("AhuzTosefet")).AsString();
        seen.sort();
        // Nothing after the colon means that no percent is stored for T1.
        QCOMPARE(seen, (QStringList{"T1:", "T2:12"}));
        QCOMPARE(b2b.FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("T3"));
    }

    // A filter of blanks counts as empty and is refused with an error, so the list is never opened
    // for want of a condition.
    void emptyFilterRefused()
    {
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->Contracts->OpenContracts(QStringLiteral(" ")));
    }
};

// No GUI application is needed, as RecordingUi takes the window's place.
QTEST_GUILESS_MAIN(tst_DMContractList)
#include "tst_DMContractList.moc"
