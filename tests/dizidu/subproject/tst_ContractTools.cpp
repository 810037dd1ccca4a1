// The contract tools without dialogs: quantities from the reports, a bill's
// reports deleted, an item code changed in every table and version, the
// contract moved and recoded (links and folders follow), a wizard's item.
#include "dizidu/bills/Bills.h"
#include "dizidu/subproject/ContractTools.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Runs the contract tools against one test database. A test writes its contract by SQL, makes it
// the data module's current record through stand(), calls the tool and reads the tables back as
// text. The database, the scripted UI and the data module live for the whole run and the slots run
// in declaration order, so rows, messages and rights left by one test are still there for the
// next. A test that depends on an empty table or list has to clear it first, through regular() or
// by itself.
class tst_ContractTools : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dm, so that even without cleanupTestCase the data module is destroyed
    // before the UI and the database.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Makes contract tpr of project pr the current record, which is where the tools take their
    // contract from. The tables are closed and opened because the rows were written past them by
    // SQL; without that, Locate could miss a new row or the tool could see old field values. A
    // failed QVERIFY leaves just this helper, and the calling test runs on.
    void stand(const QString &pr, const QString &tpr)
    {
        m_dm->Tb_Pr->Close();
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), pr));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // SQL NULL comes back as an empty string here, so a test that has to tell NULL from empty asks
    // m_db directly.
    QString value(const QString &sql) { return m_db->value(sql).toString(); }
    // A regular contract R: item A reported 100 at 80 % in bill 1, item B
    // never reported, both with control quantity 7 and quantity 9.
    void regular()
    {
        // Empties these tables for every project, not just P, so contracts left by earlier tests
        // go too. Other tables, such as nuk.Zudevu or nuk.ctBpraz, are not touched, and a test
        // that fills them must allow for what stays.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK; DELETE FROM nuk.ctDiv; DELETE FROM nuk.ctHH; DELETE FROM nuk.Tpr;"
                                  "DELETE FROM nuk.ctKam; DELETE FROM nuk.ctDivSp"));
        // The level lengths are 2, 2 and 3 with no sub-level, so 0101001 reads as 01, 01 and 001.
        // IsSp is 0, which makes it a contract without spaces; tests that need spaces switch it on
        // and call stand() again.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur) VALUES ('P','R',0,2,0,2,2,0,3,1,1,0,1,'regular')"));
        // Quantity 9 and control quantity 7 differ from each other and from the possible results
        // 0, 80 and 100, so an untouched value can be recognised in the result.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,KamM,Prc,Teur,DoSikum) VALUES "
                                  "('P','R',0,'0101001',1,9,7,1,'A',1),('P','R',0,'0101002',1,9,7,1,'B',1)"));
        // WasHufak=1 makes bill 1 a produced bill, which deleteReports() relies on for its
        // refusal.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak,Sofi) VALUES "
                                  "('P','R',1,'2026-01-15',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P','R',1,'0101001',100,80)"));
        stand(QStringLiteral("P"), QStringLiteral("R"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The contract's recalculations reach the bills' rules: the bills
        // facet, as the program installs it.
        InstallBillsFacet();
        // The tests compare message texts in English, so the interface language is fixed before
        // anything can produce a message.
        HebrewInterface = false;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The projects stay for the whole run, as regular() does not delete from nuk.Pr. They are
        // added after the data module was created, and stand() picks them up by reopening the
        // table. P has UniformItems on, Q and Q2 have it off.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,UniformItems) VALUES ('P','P',1),('Q','Q',0),('Q2','Q2',0)"));
    }
    void cleanupTestCase()
    {
        // The data module goes first, while the database it works on still exists.
        m_dm.reset();
        m_db.reset();
    }

    // 100 at 80 %: 80 with the approved percent, 100 without; the item
    // without completion 0, or unchanged when skipped; the chosen items only;
    // the final mark.
    void controlQuantities_data()
    {
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("final");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("expected"); // KamM/KamM_IsSofi of A, then B
        // A becomes 100 * 80 / 100 = 80. B has no report, so its 7 is overwritten with 0. The
        // empty list stands for all items of the contract.
        QTest::newRow("approved") << true << false << false << QStringList() << "80/0 0/0";
        QTest::newRow("not approved") << false << false << false << QStringList() << "100/0 0/0";
        // B keeps its 7 because an item without a report is passed over instead of being set to 0.
        QTest::newRow("skip without completion") << true << true << false << QStringList() << "80/0 7/0";
        QTest::newRow("final") << true << false << true << QStringList() << "80/1 0/1";
        // B keeps its 7 here for another reason than in the skip row: it is not in the list, so it
        // is not looked at, although skip is off.
        QTest::newRow("chosen item") << true << false << false << QStringList{QStringLiteral("0101001")} << "80/0 7/0";
        // A quote inside a code must remain part of the code. The list then names no existing item
        // and both keep 7; if the quote ended the SQL text, the OR would hold for every row and A
        // would turn to 80 and B to 0.
        QTest::newRow("quoted code chosen") << true << false << false << QStringList{QStringLiteral("x') OR ('1'='1")}
                                            << "7/0 7/0";
    }
    void controlQuantities()
    {
        QFETCH(bool, approved);
        QFETCH(bool, skip);
        QFETCH(bool, final);
        QFETCH(QStringList, items);
        QFETCH(QString, expected);
        // The contract is rebuilt for every data row, because the previous row has already
        // overwritten the control quantities.
        regular();
        // The argument order is approved, final, skip, while the data columns run approved, skip,
        // final. All three are bool, so a swap would compile without a warning.
        TContractTools(*m_dm).UpdateControlQtyFromReports(items, approved, final, skip);
        // Sorted by Sa, so A always comes first: "80/0 7/0" means A has 80, B has 7 and neither is
        // marked final.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(KamM||'/'||KamM_IsSofi,' ' ORDER BY Sa) FROM nuk.ctKK "
                                      "WHERE Tpr='R' AND Num=0")),
                 expected);
        QVERIFY(m_dm->TotalsStale);
    }

    // Per space: each space's executed quantity; the contract quantity of
    // the item follows the sum of its spaces.
    void perSpace()
    {
        regular();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=1 WHERE Tpr='R'"));
        // regular() does not clear the spaces, so the insert has to tolerate rows that are already
        // there.
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P','S1','one'),('P','S2','two') "
                                  "ON CONFLICT DO NOTHING"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES "
                                  "('P','R',0,'0101001','S1',5,5),('P','R',0,'0101001','S2',5,5)"));
        // Space S1 alone is reported, with 4. S2 must therefore drop from 5 to 0, and the item's
        // quantity becomes 4 + 0 = 4. The 100 that regular() reported for the same item in
        // nuk.ctDiv must not count in a contract by spaces.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','R',1,'0101001','S1',4)"));
        // Repeated after the UPDATE, so that the current record carries IsSp=1.
        stand(QStringLiteral("P"), QStringLiteral("R"));
        TContractTools(*m_dm).UpdateContractQtyFromReports({}, false);
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Sp||'='||Kam,' ' ORDER BY Sp) FROM nuk.ctKam WHERE Tpr='R'")),
                 QStringLiteral("S1=4 S2=0"));
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Tpr='R' AND Num=0 AND Sa='0101001'")),
                 QStringLiteral("4"));
    }

    // A produced bill is refused; an open bill's regular and space reports
    // go on Yes and stay on No.
    void deleteReports()
    {
        regular();
        // Bill 2 has no row in nuk.ctHH, so nothing marks it as produced and it counts as open.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P','R',2,'0101001',3)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','R',2,'0101001','S1',3)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','R',0,'0101001','S1',5)"));
        // Gives regular reports and space reports of one bill as text: "1+0" is one regular row
        // and no space row. Both places of %1 are filled by a single arg() call.
        const QString count = QStringLiteral("SELECT (SELECT COUNT(*) FROM nuk.ctDiv WHERE Num=%1)||'+'||(SELECT COUNT(*) "
                                             "FROM nuk.ctDivSp WHERE Num=%1)");
        // Messages pile up in the shared UI object, so they are cleared for the exact comparison
        // below.
        m_ui.messages.clear();
        QVERIFY_THROWS_EXCEPTION(NukAbort, TContractTools(*m_dm).DeleteReportedQuantities(1));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("This Bill Was Calculated. Can Not Delete.")});
        QCOMPARE(value(count.arg(1)), QStringLiteral("1+0"));
        m_ui.questions.clear();
        m_ui.answers = {false};
        // A No is an ordinary outcome: the call returns false and does not throw, unlike the
        // refusal of a produced bill, which aborts.
        QVERIFY(!TContractTools(*m_dm).DeleteReportedQuantities(2));
        QCOMPARE(m_ui.questions.size(), 1);
        QCOMPARE(value(count.arg(2)), QStringLiteral("1+1"));
        m_ui.answers = {true};
        QVERIFY(TContractTools(*m_dm).DeleteReportedQuantities(2));
        QCOMPARE(value(count.arg(2)), QStringLiteral("0+0"));
        // The produced bill's report must survive the deletion in bill 2, as both belong to the
        // same item.
        QCOMPARE(value(count.arg(1)), QStringLiteral("1+0"));
        // The kept report totals must agree with the report rows once the rows of bill 2 are gone;
        // a deletion that bypassed them would show up here as a difference.
        QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
    }

    // 01.02.0003 → 01.02.0004 with no building level (building length 2):
    // stored 0001020003 in all eight tables and every version; refusals
    // and a duplicate description change nothing.
    void itemCode()
    {
        // Both contracts lie in project P. C accepts digits only, D does not, and both have a
        // building length of 2 with the level itself switched off.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,DigitsOnlyInSa,Teur) VALUES ('P','C',0,2,0,2,2,2,4,0,1,1,1,1,'codes'),"
            "('P','D',0,2,0,2,2,2,4,0,1,1,1,0,'other')"));
        // The absent building level is still stored, as two zeros: 00 + 01 + 02 + 0003 gives
        // 0001020003, while the user sees 01.02.0003.
        const QString sa = QStringLiteral("0001020003");
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) VALUES ('P','C',0,'%1',1,1,1,'wall'),"
                                  "('P','C',1,'%1',1,1,1,'wall'),('P','D',0,'0001020005',1,1,1,'roof'),"
                                  "('P','D',0,'%1',1,1,1,'wall')")
                       .arg(sa));
        // The item's space rows in the live version, two bills' versions
        // (one the contract no longer lists) and the scratch rows; another
        // item's and another contract's rows of the code stay.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','C',0,'%1','S1',1),"
                                  "('P','C',1,'%1','S1',1),('P','C',1,'%1','S2',1),('P','C',3,'%1','S1',1),"
                                  "('P','C',-1,'%1','S1',1),('P','C',1,'0001020009','S1',1),('P','D',0,'%1','S1',1)")
                       .arg(sa));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P','C',1,'%1',1)").arg(sa));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','C',1,'%1','S1',1)").arg(sa));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash) VALUES ('P','C','%1','M1')").arg(sa));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBprazLog (Pr,Tpr,Sa,SaParam) VALUES ('P','C','%1','x')").arg(sa));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P','C',1,'%1',5)").arg(sa));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaListDet (Pr,Tpr,List,Sa) VALUES ('P','C',1,'%1')").arg(sa));
        stand(QStringLiteral("P"), QStringLiteral("C"));
        // Eight counts joined by commas, in the order nuk.ctKK, ctKam, ctDiv, ctDivSp, ctBpraz,
        // ctBprazLog, ctHashvaaPrc, ctHashvaaSaListDet. One arg() call fills every %1.
        const QString counts = QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='C' AND Sa='%1')||','||(SELECT COUNT(*) FROM nuk.ctKam WHERE "
            "Tpr='C' AND Sa='%1')||','||(SELECT COUNT(*) FROM nuk.ctDiv WHERE Tpr='C' AND Sa='%1')||','||(SELECT COUNT(*) "
            "FROM nuk.ctDivSp WHERE Tpr='C' AND Sa='%1')||','||(SELECT COUNT(*) FROM nuk.ctBpraz WHERE Tpr='C' AND "
            "Sa='%1')||','||(SELECT COUNT(*) FROM nuk.ctBprazLog WHERE Tpr='C' AND Sa='%1')||','||(SELECT COUNT(*) FROM "
            "nuk.ctHashvaaPrc WHERE Tpr='C' AND Sa='%1')||','||(SELECT COUNT(*) FROM nuk.ctHashvaaSaListDet WHERE "
            "Tpr='C' AND Sa='%1')");
        // The 2 are the item in versions 0 and 1. The 5 are its space rows: one each in versions
        // 0, 3 and -1, and two in version 1.
        const QString all = QStringLiteral("2,5,1,1,1,1,1,1"), none = QStringLiteral("0,0,0,0,0,0,0,0");
        TContractTools tools(*m_dm);
        QCOMPARE(tools.StoredItemCode(QStringLiteral("01.02.0003")), sa);
        // Refusals: wrong length, digits only; a duplicate description.
        m_ui.messages.clear();
        // 01.02.004 has 7 digits where 2 + 2 + 4 = 8 are needed; the hidden building level is not
        // counted. The next code has the right length but a letter in it.
        QVERIFY_THROWS_EXCEPTION(NukAbort, tools.ChangeItemCode(QStringLiteral("01.02.0003"), QStringLiteral("01.02.004")));
        QVERIFY_THROWS_EXCEPTION(NukAbort, tools.ChangeItemCode(QStringLiteral("01.02.0003"), QStringLiteral("01.02.000A")));
        QCOMPARE(m_ui.messages.size(), 2);
        QCOMPARE(m_ui.messages.first(), QStringLiteral("Item Code Format - 8 Digits"));
        // C has no item 0005 itself. The clash is with contract D of the same project, where
        // 0001020005 is described as roof while the item being changed is wall.
        try {
            tools.ChangeItemCode(QStringLiteral("01.02.0003"), QStringLiteral("01.02.0005"));
            QFAIL("changed");
        } catch (const NukAbort &) {
            QFAIL("refused");
        } catch (const NukError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("duplicate")), e.what());
        }
        // After three failed attempts every table must still hold the old code, so a failure
        // halfway may not leave part of the change behind.
        QCOMPARE(value(counts.arg(sa)), all);
        tools.ChangeItemCode(QStringLiteral("01.02.0003"), QStringLiteral("01.02.0004"));
        QCOMPARE(value(counts.arg(sa)), none);
        QCOMPARE(value(counts.arg(QStringLiteral("0001020004"))), all);
        // The other contract's item of the old code stays.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='D' AND Sa='%1'").arg(sa)), QStringLiteral("1"));
        // Each entry is contract, version, code and space run together: C-10001020004S1 is
        // contract C, version -1, code 0001020004, space S1. Version 3 has changed as well, though
        // it has no nuk.ctKK row. Code 0001020009 and contract D are as before.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Tpr||Num||Sa||Sp,' ' ORDER BY Tpr,Num,Sa,Sp) FROM nuk.ctKam WHERE Tpr IN ('C','D')")),
                 QStringLiteral("C-10001020004S1 C00001020004S1 C10001020004S1 C10001020004S2 C10001020009S1 "
                                "C30001020004S1 D00001020003S1"));
    }

    // A code the contract holds in another letter case is refused, naming
    // it, and nothing moves; the item's own code may change its case.
    void itemCodeInOtherCase()
    {
        // DigitsOnlyInSa is 0, so codes with letters pass the format check and reach the
        // comparison with existing codes.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,DigitsOnlyInSa,Teur) VALUES ('P','L',0,2,0,2,2,2,4,0,1,1,1,0,'letters')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) VALUES "
                                  "('P','L',0,'00010200AB',1,1,1,'door'),('P','L',0,'0001020003',1,1,1,'wall')"));
        stand(QStringLiteral("P"), QStringLiteral("L"));
        TContractTools tools(*m_dm);
        QString error;
        try {
            tools.ChangeItemCode(QStringLiteral("01.02.0003"), QStringLiteral("01.02.00ab"));
        } catch (const NukError &e) {
            error = e.message();
        }
        // The message shows the code as the contract holds it, AB, in its display form, and not
        // the ab that was typed.
        QCOMPARE(error, QStringLiteral("NukExc_Item already exist: 01.02.00AB (the same code in other letter case)."));
        const QString codes = QStringLiteral("SELECT string_agg(Sa||':'||Teur, ',' ORDER BY Teur) FROM nuk.ctKK WHERE Tpr='L'");
        QCOMPARE(value(codes), QStringLiteral("00010200AB:door,0001020003:wall"));
        // The code found in another letter case is the item's own, so it is no clash and the new
        // spelling is stored.
        tools.ChangeItemCode(QStringLiteral("01.02.00AB"), QStringLiteral("01.02.00ab"));
        QCOMPARE(value(codes), QStringLiteral("00010200ab:door,0001020003:wall"));
    }

    // Onto a project that holds the code: nothing changes. Elsewhere every
    // table's rows move.
    void moveContract()
    {
        regular();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur) VALUES ('Q','R',0,2,'taken')"));
        // Any std::exception will do, since what matters is the state afterwards. The current
        // record must also still be P/R, because the second move starts from it without another
        // stand().
        QVERIFY_THROWS_EXCEPTION(std::exception, TContractTools(*m_dm).MoveContract(QStringLiteral("Q")));
        // DISTINCT would give "P,Q" if some of the rows had moved, so a plain "P" proves that none
        // did.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(DISTINCT Pr,',') FROM nuk.ctKK WHERE Tpr='R'")), QStringLiteral("P"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv WHERE Pr='P' AND Tpr='R'")), QStringLiteral("1"));
        TContractTools(*m_dm).MoveContract(QStringLiteral("Q2"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(DISTINCT Pr,',') FROM nuk.ctKK WHERE Tpr='R'")), QStringLiteral("Q2"));
        QCOMPARE(value(QStringLiteral("SELECT Pr FROM nuk.ctDiv WHERE Tpr='R'")), QStringLiteral("Q2"));
        // Project Q holds a contract R too, so the description is needed to pick the one that was
        // moved.
        QCOMPARE(value(QStringLiteral("SELECT Pr FROM nuk.Tpr WHERE Tpr='R' AND Teur='regular'")), QStringLiteral("Q2"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Pr='Q'"));
    }

    // The new code reaches the charge links and the contract's folders;
    // a folder of the new code already there is reported, never merged.
    void contractCode()
    {
        regular();
        QTemporaryDir root;
        const QString hoz = root.filePath(QStringLiteral("hoz")), hh = root.filePath(QStringLiteral("hh"));
        // The first root holds just the old folder, so its rename can succeed. The second holds R
        // and R2 side by side, which is the conflict case.
        QVERIFY(QDir().mkpath(hoz + QStringLiteral("/P/R")));
        QVERIFY(QDir().mkpath(hh + QStringLiteral("/P/R")));
        QVERIFY(QDir().mkpath(hh + QStringLiteral("/P/R2")));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET HozFilesDir='%1',HHFilesDir='%2'").arg(hoz, hh));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET FilesDirSaveLink=0"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur) VALUES ('P','D2',0,2,'d')"));
        // The link is in an item of another contract, D2, so the new code has to reach beyond the
        // rows of the contract that is recoded.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Teur,TprLeHiyuv) VALUES ('P','D2',0,'0101009',1,'c','R')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,TprLeHiyuv) VALUES (1,'P','R')"));
        // Document lines without their documents: only the link matters.
        m_db->exec(QStringLiteral("SET session_replication_role = replica; "
                                  "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,TprLeHiyuv) VALUES ('P',1,'t',1,'R'); "
                                  "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,TprLeHiyuv) VALUES ('P',1,'h',1,'R'); "
                                  "SET session_replication_role = DEFAULT"));
        QStringList renamed;
        // RenameFolder is a static hook shared by all instances. This one records the target and
        // still renames on disk. It holds references to the local variables renamed and root, so
        // it must be replaced before they go out of scope.
        TContractTools::RenameFolder = [&](const QString &from, const QString &to) {
            renamed << QDir(root.path()).relativeFilePath(to);
            return QDir().rename(from, to);
        };
        const QStringList failed = TContractTools(*m_dm).ChangeContractCode(QStringLiteral("R2"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Pr='P' AND Tpr='R'")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv WHERE Pr='P' AND Tpr='R2'")), QStringLiteral("1"));
        // Four links of two characters each. A link that became NULL would make the whole text
        // NULL and fail the comparison. The subqueries without WHERE need exactly one row in their
        // tables.
        QCOMPARE(value(QStringLiteral("SELECT (SELECT TprLeHiyuv FROM nuk.Zudevu)||(SELECT TprLeHiyuv FROM nuk.TmDet)||"
                                      "(SELECT TprLeHiyuv FROM nuk.HmDet)||(SELECT TprLeHiyuv FROM nuk.ctKK WHERE Tpr='D2')")),
                 QStringLiteral("R2R2R2R2"));
        // One entry means that the hook was not called for the second root: the existing target is
        // noticed before a rename is tried.
        QCOMPARE(renamed, QStringList{QStringLiteral("hoz/P/R2")});
        QVERIFY(QFileInfo(hoz + QStringLiteral("/P/R2")).isDir());
        // The returned list names the old folder that stayed where it was, with the platform's
        // separators, ready to be shown to the user.
        QCOMPARE(failed, QStringList{QDir::toNativeSeparators(hh + QStringLiteral("/P/R"))});
        QVERIFY(QFileInfo(hh + QStringLiteral("/P/R")).isDir());
        TContractTools::RenameFolder = [](const QString &from, const QString &to) { return QDir().rename(from, to); };
        // regular() does not empty these three tables, so the rows are removed here.
        m_db->exec(QStringLiteral("DELETE FROM nuk.Zudevu; DELETE FROM nuk.TmDet; DELETE FROM nuk.HmDet"));
    }

    // The wizard's item: no quantity in a contract by spaces; a resource
    // measured in money keeps factor 0; a project manager only into an
    // expense contract.
    void wizardItem()
    {
        regular();
        TContractTools::TNewItem item;
        item.Sa = QStringLiteral("0101005");
        item.Teur = QStringLiteral("new");
        item.Ym = QStringLiteral("M");
        item.Prc = 12.5;
        item.Kam = 3;
        // The resource is left unset and has to be stored as NULL. The query shows it as "-",
        // because joining a NULL would turn the whole text into NULL.
        TContractTools(*m_dm).AddItem(item);
        QCOMPARE(value(QStringLiteral("SELECT Teur||'/'||Prc||'/'||Kam||'/'||DoSikum||'/'||COALESCE(Mash,'-') FROM nuk.ctKK "
                                      "WHERE Tpr='R' AND Sa='0101005'")),
                 QStringLiteral("new/12.5/3/1/-"));
        // One update prepares two cases: IsSp=1 makes the quantity drop out, and Sug=1 gives the
        // contract kind that a project manager may not add to.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=1,Sug=1 WHERE Tpr='R'"));
        stand(QStringLiteral("P"), QStringLiteral("R"));
        item.Sa = QStringLiteral("0101006");
        TContractTools(*m_dm).AddItem(item);
        // item.Kam is still 3, so the NULL comes from the contract being by spaces. It is asked of
        // m_db directly, as value() would turn NULL into an empty string.
        QVERIFY(m_db->value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Tpr='R' AND Sa='0101006'")).isNull());
        m_ui.rights.insert(QStringLiteral("IsMenahelProj"));
        item.Sa = QStringLiteral("0101007");
        QVERIFY_THROWS_EXCEPTION(NukAbort, TContractTools(*m_dm).AddItem(item));
        // The rights sit in the UI object shared by all tests and would otherwise restrict the
        // following ones.
        m_ui.rights.clear();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='R' AND Sa='0101007'")), QStringLiteral("0"));
    }

    // The resource recalculation the menu runs: a changed live resource
    // reaches the bill's resource rows with its amounts kept; a bill whose
    // rows cannot be written again (the new resource has no row in the
    // earlier bill) is left as it was, its version's resources too.
    void recalcByResource()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete'),('M2','Steel'),"
                                  "('M9','Glass') ON CONFLICT DO NOTHING"));
        // The contract's own resource is M1 and its item has none, so the item's expense falls to
        // M1 until the item gets its own.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
            "WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_AhuzHazmada,Hoz_AhuzSfiga) VALUES "
            "('P','W',0,'Works','Builder',2,0,'M1',2,2,2,3,1,1,0,1,0,100,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,"
                                  "DoMik,DoHaf) VALUES ('P','W',0,'0101001','item','M',1,800,500,1,1,1,1,1,1)"));
        // Bill 1 gets work month 2024-03-15, index month 2024-02-15 and quantity 200; bill 2 gets
        // 2024-04-15, 2024-03-15 and 400.
        for (int n = 1; n <= 2; ++n) {
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi) VALUES "
                                      "('P','W',%1,'2024-0%2-15','2024-0%3-15',0,0)")
                           .arg(n)
                           .arg(n + 2)
                           .arg(n + 1));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P','W',%1,'0101001',%2)")
                           .arg(n)
                           .arg(n * 200));
        }
        stand(QStringLiteral("P"), QStringLiteral("W"));
        // Calculated in order, as bill 2 builds on the rows of bill 1. The test itself inserts
        // just version 0; the rows of versions 1 and 2 checked below come from the calls made
        // here.
        m_dm->CalculateBill(1, false);
        m_dm->CalculateBill(2, false);
        // Rounded to two places so that the totals can be compared as text. The cast is needed
        // because PostgreSQL rounds to a number of places for numeric values only.
        const QString totals = QStringLiteral("SELECT string_agg(Num||'='||round(CAST(TotMiztaber AS numeric),2),',' "
                                              "ORDER BY Num) FROM nuk.ctHH WHERE Tpr='W'");
        const QString before = value(totals);
        const QString mash = QStringLiteral("SELECT string_agg(Mash||'='||round(CAST(Tot AS numeric),2),',' ORDER BY "
                                            "Mash) FROM nuk.ctHH_Mash WHERE Tpr='W' AND Num=%1");
        const QString bill1 = value(mash.arg(1));
        QVERIFY(bill1.startsWith(QLatin1String("M1=")));
        // The item's resource changes in the live contract.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Mash='M2',MashFac=1 WHERE Tpr='W' AND Num=0"));
        m_dm->RecalcExpensesByResources(1);
        QVERIFY2(value(mash.arg(1)).contains(QLatin1String("M2=")), qPrintable(value(mash.arg(1))));
        QCOMPARE(value(QStringLiteral("SELECT Mash FROM nuk.ctKK WHERE Tpr='W' AND Num=1")), QStringLiteral("M2"));
        // The recalculation moves expense from one resource to another; the cumulative totals of
        // both bills must stay as they were.
        QCOMPARE(value(totals), before);
        // The contract's resource changes; bill 2 alone cannot be written.
        const QString bill2 = value(mash.arg(2));
        const QString item2 = value(QStringLiteral("SELECT COALESCE(Mash,'-') FROM nuk.ctKK WHERE Tpr='W' AND Num=2"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Mash='M9' WHERE Tpr='W' AND Num=0"));
        // With the item's own resource removed, the contract's new resource M9 applies to it. Bill
        // 1 has no M9 row, as it was last written with M2.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Mash=NULL,MashFac=NULL WHERE Tpr='W' AND Num=0"));
        // The exception is kept as a flag, so that the state left behind is compared first and a
        // missing exception is reported at the end.
        bool failed = false;
        try {
            m_dm->RecalcExpensesByResources(2);
        } catch (const std::exception &) {
            failed = true;
        }
        if (failed) {
            QCOMPARE(value(mash.arg(2)), bill2);
            // The bill's version of the contract must still say M1 although the live one says M9:
            // the copied resource has to be undone together with the resource rows.
            QCOMPARE(value(QStringLiteral("SELECT Mash FROM nuk.Tpr WHERE Tpr='W' AND Num=2")), QStringLiteral("M1"));
            QCOMPARE(value(QStringLiteral("SELECT COALESCE(Mash,'-') FROM nuk.ctKK WHERE Tpr='W' AND Num=2")), item2);
        }
        QCOMPARE(value(totals), before);
        QVERIFY2(failed, "the bill was written with a resource the earlier bill lacks");
    }
};

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ContractTools)
#include "tst_ContractTools.moc"
