/*
 * Checks two table builders, one for execution by resource and one for budget against execution,
 * on a small database whose totals can be worked out by hand. Each test fills a fresh
 * TestDatabase, describes projects and space in a TExecutionScope, runs the builder with 28
 * February 2026 as its cut-off, and reads the result table back as text. Amounts dated after the
 * cut-off are mostly 999, so one counted by mistake stands out in the totals.
 */
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/ExecutionTables.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// Contract T1 of P1: resources 10 (spaces A, B) and 20 (space A), index 7
// from 100 at the base to 110 at its latest value, produced bills 1
// (January) and 2 (March), bill 3 (February) not produced. Budget clauses
// 10, 20 and 30 of P1 (30 without any figure).
static void fillFixture(TestDatabase &db)
{
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Adish,Mash,ForMik,Hoz_Hit,Hoz_HitShlilit,Hoz_Mdd,Hoz_MddTarBasis,"
        "Hoz_MddValBasis,SugSevev) VALUES ('P1','T1',0,0,'20',1000,1,0,7,'2025-01-15',100,2),"
        "('P2','T1',0,0,'20',1000,0,0,NULL,NULL,NULL,1)"));
    // The latest value over the base gives the escalation rate: 110 / 100 - 1 = 10%. P2 has no
    // index at all, so its remaining escalation is expected to be 0.
    db.exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (7,'2025-01-15',100),(7,'2026-01-15',110)"));
    // Tkz adds up to the contract amounts: 600 + 100 for resource 10 and 400 for resource 20.
    // ForMik weighs the advances, so 50 splits into 50 * 600 / 1000 = 30 and 50 * 400 / 1000 = 20.
    // TotLeHitNoteret is what is left to index: 400 at 10% gives 40, and 100 gives 10.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr_Mash_Sp (Pr,Tpr,Mash,Sp,Tkz,RegilimOnly,HitAdKo,TotHaf,ForMik,TotLeHitNoteret) VALUES "
        "('P1','T1','10','A',600,500,20,5,600,400),('P1','T1','10','B',100,NULL,NULL,NULL,0,0),"
        "('P1','T1','20','A',400,NULL,NULL,NULL,400,100),('P2','T1','10','A',1,NULL,NULL,NULL,NULL,NULL)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES "
                           "('P1','T1',1,'2026-01-15',1),('P1','T1',2,'2026-03-15',1),('P1','T1',3,'2026-02-15',0)"));
    // Only bill 1 may count. The 999 and 888 of bills 2 and 3 would show up in Basis if the date
    // or the WasHufak condition were dropped.
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Mash,Sp,Tot,Hit,TotTashVal,Eikavon,Haf) VALUES "
                           "('P1','T1',1,'10','A',100,3,90,4,1),('P1','T1',2,'10','A',999,0,0,0,0),"
                           "('P1','T1',3,'10','A',888,0,0,0,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot) VALUES ('P1','T1',0,1,50)"));
    // This charge names no resource; the expected rows show it on resource 20, the Mash of the T1
    // row in Tpr.
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH_HiyuvKbl_2 (Pr,Tpr,Num,SourceTpr,SourceNum,Sa,Tot) VALUES "
                           "('P1','T1',1,'T9',1,'x',7)"));
    db.exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,SaDisp,Teur,MashHH,Grp,SugSevev) VALUES "
                           "('P1',10,'10','Frame','10','G',1),('P1',20,'20','Finish','20','G',1),"
                           "('P1',30,'30','Empty',NULL,NULL,NULL),('P2',10,'10','Other',NULL,NULL,NULL)"));
    db.exec(QStringLiteral("INSERT INTO nuk.bdgTahshiv (Pr,Sa,Num,Tot,LeloKisuy,Sp) VALUES "
                           "('P1',10,1,1000,0,'A'),('P1',10,2,200,1,'B')"));
    db.exec(QStringLiteral("INSERT INTO nuk.bdgShinuyim (Pr,Sa,Shinuy,Tar,Tot,LeloKisuy,Sp) VALUES "
                           "('P1',10,1,'2026-02-10',50,0,'A'),('P1',10,2,'2026-03-01',999,0,'A')"));
    db.exec(QStringLiteral("INSERT INTO nuk.bdgUpdatedTahshiv (Pr,Sa,Num,aKey,Tar,Tot) VALUES "
                           "('P1',10,2,1,'2026-01-01',250),('P1',10,2,2,'2026-02-20',260),"
                           "('P1',10,2,3,'2026-03-05',999)"));
    // The months up to the cut-off are summed: 300 + 100 = 400 is the expected Allocation.
    db.exec(QStringLiteral("INSERT INTO nuk.bdgTazrim (Pr,Sa,Sp,Mon,ThisMon) VALUES "
                           "('P1',10,'A','2026-01-15',300),('P1',10,'A','2026-02-15',100),"
                           "('P1',10,'A','2026-03-15',999)"));
}

// Runs a query and turns each record into one line of cells joined by spaces, in the order of the
// given columns. NULL becomes "-", so a missing figure stays distinct from 0. Callers that expect
// several rows need an ORDER BY, since the lists are compared in sequence.
static QStringList rowsOf(TDatabase *d, const QString &sql, const QStringList &columns)
{
    auto q = NewSpeedQuery(d);
    q->SQL << sql;
    q->Open();
    QStringList rows;
    while (!q->Eof()) {
        QStringList cells;
        for (const QString &c : columns) {
            TNukVariant &v = q->FieldByName(c);
            cells << (v.IsNull() ? QStringLiteral("-") : v.AsString());
        }
        rows << cells.join(QLatin1Char(' '));
        q->Next();
    }
    return rows;
}

class tst_ExecutionTables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resourceExecution_data();
    void resourceExecution();
    void budgetVersusExecution();
};

void tst_ExecutionTables::resourceExecution_data()
{
    QTest::addColumn<bool>("onePr");
    QTest::addColumn<QString>("space");
    QTest::addColumn<QStringList>("rows");
    // Executed at bill 1 (bill 2 is after February, bill 3 not produced);
    // advances 50 spread 600:400; escalation 10% of what is left to index.
    QTest::newRow("one project")
        << true << QString()
        << QStringList{"P1 10 100 3 90 30 700 500 40 20 5 4 1 2 -", "P1 20 - - - 20 400 - 10 - - - - 2 7"};
    // Charges carry no space: left empty under a space filter.
    QTest::newRow("space A")
        << true << QStringLiteral("A")
        << QStringList{"P1 10 100 3 90 30 600 500 40 20 5 4 1 2 -", "P1 20 - - - 20 400 - 10 - - - - 2 -"};
    // Resource 20 has nothing in space B and so gets no row. Resource 10 keeps only its 100 there,
    // and its weight of 0 gives it an advance of 0, not NULL.
    QTest::newRow("space list")
        << true << QStringLiteral("('B')") << QStringList{"P1 10 - - - 0 100 - 0 - - - - 2 -"};
    // P2 has no advances recorded, so that cell is NULL, while its escalation is a computed 0.
    QTest::newRow("projects list")
        << false << QString()
        << QStringList{"P1 10 100 3 90 30 700 500 40 20 5 4 1 2 -", "P1 20 - - - 20 400 - 10 - - - - 2 7",
                       "P2 10 - - - - 1 - 0 - - - - 1 -"};
}

void tst_ExecutionTables::resourceExecution()
{
    QFETCH(bool, onePr);
    QFETCH(QString, space);
    QFETCH(QStringList, rows);
    TestDatabase db;
    fillFixture(db);
    TExecutionScope s;
    s.onePr = onePr;
    s.projects = onePr ? QStringList{QStringLiteral("P1")} : QStringList{QStringLiteral("P1"), QStringLiteral("P2")};
    s.space = space;
    // An empty space text means no filter, so the flag follows from the text and the two cannot
    // disagree.
    s.filterBySpace = !space.isEmpty();
    BuildResourceExecutionTable(db.descriptor(), s, true, QStringLiteral("BtzMash"),
                                QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    QCOMPARE(rowsOf(db.descriptor(), QStringLiteral("SELECT * FROM btzmash ORDER BY Pr,Tpr,Sa"),
                    {"Pr", "Sa", "Basis", "Hit", "TashHHVal", "Mikdamot", "Hoz", "HozMekori", "HitNoteret", "HitAdKo",
                     "TotHaf", "EikavonAdko", "HafhatotAdKo", "SugSevev", "HiyuvKbl"}),
             rows);
}

// Builds the budget table twice in the same database, first for all spaces and then for space B,
// so the second run also shows that the rows of the first are replaced.
void tst_ExecutionTables::budgetVersusExecution()
{
    TestDatabase db;
    fillFixture(db);
    TExecutionScope s;
    s.projects = {QStringLiteral("P1")};
    TDatabase *d = db.descriptor();
    BuildDiziduExecutionTable(d, s, QStringLiteral("BdgBtz"), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    // Clause 10: budget 1000+200 (200 uncovered), change 50 by February,
    // line 2 updated to 260 by then (+60, uncovered); contract 700 with
    // escalation 20+40, cuts 5; paid 90 plus advances 30.
    QCOMPARE(rowsOf(d, QStringLiteral("SELECT * FROM bdgbtz ORDER BY Sa"),
                    {"Sa", "Basis", "Shinuyim", "Meudkan", "Hoz", "LeloKisuy", "HozWithHityakruyot", "BtzTash",
                     "HozNotar", "BtzBasis", "TotHit", "Allocation", "Grp"}),
             (QStringList{"10 1200 110 1310 700 260 1015 120 895 100 60 400 G",
                          "20 - 0 0 400 0 403 20 383 - 10 - G", "30 - 0 0 - 0 0 0 0 - 0 - -"}));
    // The percentage is the executed basis of 100 over contract plus uncovered budget, 700 + 260 =
    // 960, or about 10.42.
    QCOMPARE(SelectFloat(d, QStringLiteral("SELECT AhuzBtz AS Result FROM bdgbtz WHERE Sa=10")), 100.0 / 960 * 100);
    // COUNT skips NULL, so this proves that clauses 20 and 30, which have no executed basis, get
    // no percentage instead of 0.
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(AhuzBtz) AS Result FROM bdgbtz")), 1);
    // The working table has to outlive the build on this connection.
    QVERIFY(TableExists(d, QStringLiteral("#bdgTmpBtzTable")));

    // The space filter narrows budget, changes and allocation alike.
    s.space = QStringLiteral("('B')");
    s.filterBySpace = true;
    BuildDiziduExecutionTable(d, s, QStringLiteral("BdgBtz"), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    QCOMPARE(rowsOf(d, QStringLiteral("SELECT * FROM bdgbtz WHERE Sa=10"), {"Basis", "Shinuyim", "Allocation", "Hoz"}),
             QStringList{"200 60 - 100"});
    s.space = QStringLiteral("('B') OR 1=1 --)");
    // A space list with further text after its closing parenthesis is expected to end in NukError.
    QVERIFY_THROWS_EXCEPTION(NukError, BuildDiziduExecutionTable(d, s, QStringLiteral("BdgBtz"), QDateTime()));
}

// The database tests need no windows, so a QCoreApplication is enough. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ExecutionTables)
#include "tst_ExecutionTables.moc"
