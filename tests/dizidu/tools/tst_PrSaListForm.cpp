// The project's item library as the item code cell opens it: one row per
// code of the project, income codes marked, zero buildings only without an
// item level, and the nearest code to a proposal.
#include "dizidu/tools/PrSaListForm.h"

#include "ToolsTestModule.h"

#include "platform/base/NukError.h"
#include "core/data/Query.h"

#include <QTest>
#include <QToolButton>

// Checks the item list of a project against a small seeded database: which codes it loads, which
// it flags, where a search lands and what an edit writes back. Qt Test runs init() before and
// cleanup() after every test function and every data row, so each starts from a new module with
// the same seed. A test first puts the module on a project and contract with stand(), then creates
// the form, which takes no arguments, and fills it by LoadItems() or by showing it. Results are
// read from the form's datasets, and for edits also straight from the tables.
class tst_PrSaListForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;

private Q_SLOTS:
    void init()
    {
        m = std::make_unique<ToolsTestModule>();
        // P3 gets a contract but no items, which gives the search test its empty list.
        m->db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower'),('P2','Other'),('P3','Empty')"));
        // The lengths 2, 2, 0 and 3 make seven-digit codes: 0101020 is building 01, then 01, then
        // item 020. T2 alone has Sug 1, and T3 alone has WithSa 0.
        m->db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa) VALUES ('P1','T1',0,'A',2,1,2,2,0,3,1,1,0,1),('P1','T2',0,'B',1,1,2,2,0,3,1,1,0,1),"
            "('P1','T3',0,'C',2,1,2,2,0,3,1,1,0,0),('P2','T1',0,'D',2,1,2,2,0,3,1,1,0,1),"
            "('P3','T1',0,'E',2,1,2,2,0,3,1,1,0,1)"));
        // 0001010 stands in both T1 and T2, so it must come out as one row. 0001099 exists only as
        // version 1 and 0001005 only in P2, so neither may appear in a list for P1.
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym) VALUES "
                                   "('P1','T1',0,'0001010','a','M'),('P1','T2',0,'0001010','b','M'),"
                                   "('P1','T1',0,'0101020','c','M'),('P1','T1',0,'0001030','d','M'),"
                                   "('P1','T1',1,'0001099','frozen','M'),('P2','T1',0,'0001005','other','M')"));
    }
    void cleanup() { m.reset(); }
    void editsEveryContractOfTheProject();
    void approvedContractKeepsItsItems_data();
    void approvedContractKeepsItsItems();

    void loadsProjectCodes_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("income");
        // Only 0001010 is flagged, being the one code that T2, the contract with Sug 1, holds.
        QTest::newRow("item level") << QStringLiteral("T1") << QStringLiteral("0001010,0001030,0101020")
                                    << QStringLiteral("1,0,0");
        // T3 has no items of its own, yet codes are listed, since they come from the whole
        // project. 0101020 drops out because its building is 01, not 00.
        QTest::newRow("no item level: zero buildings") << QStringLiteral("T3") << QStringLiteral("0001010,0001030")
                                                       << QStringLiteral("1,0");
    }
    void loadsProjectCodes()
    {
        QFETCH(QString, contract);
        QFETCH(QString, codes);
        QFETCH(QString, income);
        m->stand(QStringLiteral("P1"), contract);
        TPrSaListForm list;
        list.LoadItems();
        QCOMPARE(column(*list.Tb_Sa, "Sa"), codes);
        // Flags are gathered in row order, so they pair by position with the codes compared above.
        QStringList flags;
        for (list.Tb_Sa->First(); !list.Tb_Sa->Eof(); list.Tb_Sa->Next())
            flags << QString::number(list.Tb_Sa->FieldByName(QStringLiteral("IsHahnasot")).AsBoolean() ? 1 : 0);
        QCOMPARE(flags.join(QLatin1Char(',')), income);
    }

    void locatesNearest_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << QStringLiteral("P1") << QStringLiteral("0001030") << QStringLiteral("0001030");
        // Nearest means the next code upwards: 0001010 is only 1 away from 0001011, but the row
        // expected is 0001030, 19 above it.
        QTest::newRow("next above") << QStringLiteral("P1") << QStringLiteral("0001011") << QStringLiteral("0001030");
        // With nothing above the proposal, the last row is taken.
        QTest::newRow("above the highest") << QStringLiteral("P1") << QStringLiteral("9999999")
                                           << QStringLiteral("0101020");
        QTest::newRow("no items: stays") << QStringLiteral("P3") << QStringLiteral("0001011") << QString();
    }
    void locatesNearest()
    {
        QFETCH(QString, project);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        m->stand(project, QStringLiteral("T1"));
        TPrSaListForm list;
        list.LoadItems();
        list.Tb_Sa->First();
        list.LocateNearest(code);
        // On an empty list there is no row to read Sa from, so the empty result stands for "did
        // not fail and found nothing".
        QCOMPARE(list.Tb_Sa->IsEmpty() ? QString() : list.Tb_Sa->FieldByName(QStringLiteral("Sa")).AsString(),
                 expected);
    }
};

// The library as a window: a new description or unit reaches that code
// in every contract of the project (version 0 only), never another
// project's; rows are neither added nor deleted; the contracts using the
// code are listed under it.
void tst_PrSaListForm::editsEveryContractOfTheProject()
{
    m->stand(QStringLiteral("P1"), QStringLiteral("T1"));
    m->db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym) VALUES ('P1','T1',1,'0001010','old v1','M'),"
                               "('P2','T1',0,'0001010','other project','M')"));
    TPrSaListForm form;
    form.resize(1366, 768);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // LoadItems() is not called here: showing the window has to load the list.
    QVERIFY(form.Tb_Sa->Locate(QStringLiteral("Sa"), QStringLiteral("0001010")));
    // Retried, because the contract list may follow the located row only once events are
    // processed.
    QTRY_COMPARE(column(*form.Tb_Tpr, "Tpr"), QStringLiteral("T1,T2"));
    QVERIFY(!form.SpeedButton1->isVisible() && !form.SpeedButton4->isVisible());
    form.Tb_Sa->Edit();
    form.Tb_Sa->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("בטון ב-30"));
    form.Tb_Sa->Post();
    // Each entry is project, contract, version and description run together, so P1T11 is version 1
    // of T1 in P1.
    QCOMPARE(m->db->value(QStringLiteral("SELECT string_agg(Pr||Tpr||Num||':'||Teur,',' ORDER BY Pr,Tpr,Num) FROM nuk.ctKK "
                                         "WHERE Sa='0001010'"))
                 .toString(),
             QStringLiteral("P1T10:בטון ב-30,P1T11:old v1,P1T20:בטון ב-30,P2T10:other project"));
    // An empty unit is refused before anything is written.
    form.Tb_Sa->Edit();
    form.Tb_Sa->FieldByName(QStringLiteral("Ym")).SetAsString(QString());
    QVERIFY_THROWS_EXCEPTION(NukError, form.Tb_Sa->Post());
    form.Tb_Sa->Cancel();
    // Four rows hold this code: T1 and T2 at version 0, T1 at version 1, and the one in P2. All
    // must still have their unit.
    QCOMPARE(m->db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Sa='0001010' AND Ym='M'")).toInt(), 4);
    // Neither added nor deleted.
    const int rows = form.Tb_Sa->RecordCount();
    QVERIFY_THROWS_EXCEPTION(NukAbort, form.Tb_Sa->Insert());
    QVERIFY_THROWS_EXCEPTION(NukAbort, form.Tb_Sa->Delete());
    QCOMPARE(form.Tb_Sa->RecordCount(), rows);
}

// A code used by an approved or signed contract changes only for a user who
// may edit such contracts; a refusal names the contract, writes nothing and
// the row shows the stored description again.
void tst_PrSaListForm::approvedContractKeepsItsItems_data()
{
    QTest::addColumn<bool>("mayEditSigned");
    QTest::newRow("without the right: refused") << false;
    QTest::newRow("with the right: written") << true;
}

void tst_PrSaListForm::approvedContractKeepsItsItems()
{
    QFETCH(bool, mayEditSigned);
    // The form stands on T1, which keeps Status 1, so a refusal can only come from T2, another
    // contract sharing the code.
    m->db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=2 WHERE Pr='P1' AND Tpr='T2'"));
    if (mayEditSigned)
        m->ui.rights << QStringLiteral("Contracts_EditHoz");
    m->stand(QStringLiteral("P1"), QStringLiteral("T1"));
    TPrSaListForm form;
    form.LoadItems();
    QVERIFY(form.Tb_Sa->Locate(QStringLiteral("Sa"), QStringLiteral("0001010")));
    const QString before = form.Tb_Sa->FieldByName(QStringLiteral("Teur")).AsString();
    form.Tb_Sa->Edit();
    form.Tb_Sa->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("new"));
    // Reads the table and not the form's dataset, so a pending edit cannot pass for a written one.
    const auto stored = [&] {
        return m->db->value(QStringLiteral("SELECT string_agg(Tpr||':'||Teur,',' ORDER BY Tpr) FROM nuk.ctKK "
                                           "WHERE Pr='P1' AND Sa='0001010' AND Num=0")).toString();
    };
    if (mayEditSigned) {
        form.Tb_Sa->Post();
        QCOMPARE(stored(), QStringLiteral("T1:new,T2:new"));
        return;
    }
    QVERIFY_THROWS_EXCEPTION(NukAbort, form.Tb_Sa->Post());
    QCOMPARE(m->ui.messages.size(), 1);
    // "T2 B" is the contract's code and its description from the seed.
    QVERIFY2(m->ui.messages.first().contains(QStringLiteral("T2 B")), qPrintable(m->ui.messages.first()));
    // T1 must be unchanged too: one refusing contract blocks the write for all of them.
    QCOMPARE(stored(), QStringLiteral("T1:a,T2:b"));
    form.Tb_Sa->Cancel();
    QCOMPARE(form.Tb_Sa->FieldByName(QStringLiteral("Teur")).AsString(), before);
}

// The class is declared in a .cpp file with Q_OBJECT, so its generated moc code has to be included
// at the end, after the full declaration.
QTEST_MAIN(tst_PrSaListForm)
#include "tst_PrSaListForm.moc"
