// The pages of the printed bill after its detail: the chapters and spaces
// summaries over a small contract of two buildings whose second bill
// leaves one sub-chapter unexecuted, one item out of the contract total and
// one chapter without a contract amount; and the detail page's logo and
// space rows.
#include "dizidu/bills/BillPrintPages.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/HHRep_Perut.h"
#include "dizidu/bills/HHRep_Prakim.h"
#include "dizidu/bills/HHRep_RikuzHeshbonot.h"
#include "dizidu/bills/HHRep_RikuzSp.h"
#include "dizidu/bills/HHctrl.h"
#include "dizidu/bills/TofesHahanaRep.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportLogo.h"
#include "platform/db/Field.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportDocument.h"
#include "platform/db/DataSet.h"
#include "tests/support/TestDatabase.h"
#include "ui/reports/TkzForHozaot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Runs the pdftotext tool on a printed PDF and returns what it writes to standard output, given by
// the "-" argument. Form feeds stay in the text, and callers count them to get the number of
// pages. If the tool can't be started the result is empty, so a search for a caption in it fails
// rather than passing unnoticed.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // The wait is bounded at 120,000 ms so that a hanging tool can't block the test run for ever;
    // the forms run to hundreds of clauses, hence the generous limit.
    p.waitForFinished(120000);
    // The direction marks U+200E, U+200F and U+202A to U+202E are invisible but count as
    // characters. Left in, one of them in the middle of a caption or a space code would make the
    // contains and count checks on the text miss it.
    return QString::fromUtf8(p.readAllStandardOutput())
        .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
}

// One row of a page's dataset as "code|Shk|Alut|AlutThisMon|Kodem|Yitra|AhuzBtz"
// (empty for null; amounts as numbers).
QString row(TQuery &q, const QString &code)
{
    // The code comes from the caller, because chapter rows are keyed by three columns and space
    // rows by one; the six amounts have the same field names in both queries.
    QStringList cells{code};
    for (const char *f : {"Shk", "Alut", "AlutThisMon", "Kodem", "Yitra", "AhuzBtz"}) {
        // Null and zero must stay apart here: a sub-chapter without execution reads
        // "1000|||0|1000|0", where the two empty cells are nulls and the zeros are real values.
        // Ten significant digits hide floating point noise yet show an unrounded percent, so 70 of
        // 150 becomes 46.66666667.
        TField &fd = q.FieldByName(QLatin1String(f));
        cells << (fd.IsNull() ? QString() : QString::number(fd.AsFloat(), 'g', 10));
    }
    return cells.join(QLatin1Char('|'));
}

// The charge rows the tests write after a bill's calculation disagree with
// its totals: as the superuser the printout goes on with a warning.
class PagesUi : public BillsTestUi
{
public:
    // Off by default and put back by init(), which assigns a new PagesUi before each test.
    // chargesPages turns it on just before it writes charge rows that the bill's totals don't
    // contain.
    bool superUser = false;
    bool IsSuperUser() override { return superUser; }
};

} // namespace

// Test fixture around one database, one data module and one bill controller, all rebuilt by init()
// for each test. A test writes its contract and bills by SQL, selects the contract, calculates the
// bills in number order, locates one and prints it. It then checks the primitives of the report
// document by item name, the rows of a page's query, the export tables, or the text of the PDF.
class tst_BillPages : public QObject
{
    Q_OBJECT
private:
    // The declaration order matters: the data module is built on m_ui and the controller on the
    // data module, so members declared later depend on earlier ones and are destroyed before them.
    // cleanup() releases them in the same order by hand.
    std::unique_ptr<TestDatabase> m_db;
    PagesUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<THHctrl> m_ctrl;
    // Plain pointers to two pages looked up in m_ctrl. init() fetches them again for each test,
    // because the controller they came from is replaced; they must not be used after cleanup().
    THHRep_Prakim *m_prakim = nullptr;
    THHRep_RikuzSp *m_rikuzSp = nullptr;
    // One temporary directory serves the whole class, so a file name used by two tests, such as
    // spaces.pdf, is written again by the later one. The logo image and the PDFs go with the
    // directory at the end of the run.
    QTemporaryDir m_dir;

    void exec(const QString &sql) { m_db->exec(sql); }
    // Contract C of project P1, codes building(1).chapter(2).sub-chapter(2).item(2),
    // unlinked, two decimals.
    void contract(const QString &extra = QString())
    {
        // Num 0 marks the rows of the contract itself; bills use 1 and up. With lengths 1, 2, 2
        // and 2 the item code 1010101 splits into building 1, chapter 01, sub-chapter 01 and item
        // 01. The contractor code 77 is what the invoices test matches its supplier against.
        exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Hoz_KblCode,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                            "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Hit,Rnd_Alut) VALUES ('P1','C',0,'Works C',"
                            "'Builder',77,2,0,'M1',1,2,2,2,1,1,1,1,0,2)"));
        // The extra text is a bare list of assignments, such as "IsSp=1", run as an update after
        // the insert. It can therefore replace a column the insert has already set, which is how
        // tests change code lengths or drop the building level.
        if (!extra.isEmpty())
            exec(QStringLiteral("UPDATE Tpr SET ") + extra + QStringLiteral(" WHERE Tpr='C'"));
        exec(QStringLiteral("INSERT INTO ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','C',0,'1','North'),('P1','C',0,'2','South')"));
        exec(QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','C',0,'1','01','Earthworks'),"
                            "('P1','C',0,'1','02','Concrete'),('P1','C',0,'2','01','Earthworks S')"));
        // Titles exist for the sub-chapters the worked items use: 1/01/01, 1/01/02, 1/02/01 and
        // 2/01/01. Items with other codes, as in the collation test, have no title row.
        exec(QStringLiteral("INSERT INTO ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES ('P1','C',0,'1','01','01','Digging'),"
                            "('P1','C',0,'1','01','02','Filling'),('P1','C',0,'1','02','01','Walls'),"
                            "('P1','C',0,'2','01','01','Digging S')"));
    }
    void item(const QString &sa, double kam, double prc, int doSikum = 1)
    {
        // The first placeholder occurs twice, and one arg() call fills both, so the code also
        // becomes part of the description. DoHit is 0, so these items bear no escalation; doSikum
        // 0 keeps an item out of the contract total while its execution still counts.
        exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,DoMik,DoHaf) "
                            "VALUES ('P1','C',0,'%1','Item %1','M',1,%2,%3,%4,1,0,1,1,1)")
                 .arg(sa)
                 .arg(kam)
                 .arg(prc)
                 .arg(doSikum));
    }
    void bill(int n)
    {
        // The work month, the index month and the bill date are one and the same day here: bill 1
        // gets 2024-02-15 and bill 2 gets 2024-03-15. workedBills() writes its own bills, because
        // there the index month must lie one month before the work month.
        exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,Mam,Tar) VALUES "
                            "('P1','C',%1,'%2','%2',1,0,17,'%2')")
                 .arg(n)
                 .arg(QDate(2024, 1, 15).addMonths(n).toString(Qt::ISODate)));
    }
    void report(int n, const QString &sa, double kam)
    {
        // The quantity is cumulative up to that bill, not the bill's own share. With A at a price
        // of 10, reports of 50 and then 80 give bill 2 an amount of 300 and a cumulative 800.
        exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','C',%1,'%2',%3)").arg(n).arg(sa).arg(kam));
    }
    void select()
    {
        // The rows were written by SQL behind the datasets' backs, so both tables are reopened to
        // see them. The projects table goes first, then the contracts table, which is left
        // standing on contract C for the calculation that follows.
        m_dm->Tb_Pr->Close();
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("C")));
    }
    // The worked chapters contract: bill 1 reports 50 of A; bill 2 80 of A,
    // all of B (out of the contract total), 5 of D (contract quantity 0)
    // and all of E in the second building; C never.
    void chaptersContract(const QString &extra = QString())
    {
        // The comments beside the items give contract amounts, quantity times price. Chapter 1/01
        // therefore has 2,000 in the contract, from A and C, and building 2 has 100, from E.
        contract(extra);
        item(QStringLiteral("1010101"), 100, 10);   // A 1,000
        item(QStringLiteral("1010102"), 10, 100, 0); // B 1,000, not in the contract total
        item(QStringLiteral("1010201"), 20, 50);    // C 1,000
        item(QStringLiteral("1020101"), 0, 10);     // D 0
        item(QStringLiteral("2010101"), 10, 10);    // E 100
        // CalculateBill is given a bill number but no contract, so the contract must already be
        // the current row. This is why the items are written first, the contract is selected next
        // and the bills come last.
        select();
        bill(1);
        report(1, QStringLiteral("1010101"), 50);
        // Bill 1 is calculated before bill 2 exists. The earlier amounts of bill 2, 500 for A, are
        // the cumulative amounts of bill 1, so the order of the two calculations can't be swapped.
        m_dm->CalculateBill(1, false);
        bill(2);
        report(2, QStringLiteral("1010101"), 80);
        report(2, QStringLiteral("1010102"), 10);
        report(2, QStringLiteral("1020101"), 5);
        report(2, QStringLiteral("2010101"), 10);
        m_dm->CalculateBill(2, false);
    }
    // Moves the controller to a bill of contract C; CurrentNum() and the printing then work on
    // that bill. Tests of contract W call LocateBill directly.
    void locate(int num) { m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("C"), num); }
    // The page's rows as the page opens them for the located bill.
    QStringList openedChapterRows()
    {
        // Takes the steps of the chapters page without printing it: calculate for print, fill the
        // page's table, then open the query over it. The order is fixed, as each step reads what
        // the one before has written. Comparing these rows shows nulls and unrounded percents that
        // the printed text would hide.
        m_dm->CalculateBillForPrint(CurrentNum(), false);
        m_prakim->FillRows();
        m_prakim->OpenRows();
        return rows(m_prakim->Query(), true);
    }
    // Reads the number from the data module's bills table, so it is valid after locate() has put
    // that table on a bill.
    int CurrentNum() const { return m_dm->Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger(); }
    static QStringList rows(TQuery &q, bool chapters)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) {
            const QString code = chapters ? q.FieldByName(QStringLiteral("Mivne")).AsString() + QLatin1Char('/')
                                                + q.FieldByName(QStringLiteral("Prk")).AsString() + QLatin1Char('/')
                                                + q.FieldByName(QStringLiteral("TatPrk")).AsString()
                                          : q.FieldByName(QStringLiteral("Sp")).AsString();
            out << row(q, code);
        }
        return out;
    }
    // The texts of items of that name in the last printout, in order.
    QStringList printed(const QString &item) const
    {
        // Reads the document of m_ctrl's last printout, in page order and then in drawing order.
        // Empty texts are kept, so a blank percent still holds its place in the list. Different
        // pages use the same item names, AhuzBtz for one, and callers pick their part of the list
        // with first(), last() or mid().
        QStringList out;
        for (const TReportPage &page : m_ctrl->HHRep->QRPrinter()->Document().pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.kind == TReportPrimitive::Text && p.name == item)
                    out << p.text;
        return out;
    }
    QString pdf(const QString &name) const { return m_dir.filePath(name); }
    void settings(const QString &set) { exec(QStringLiteral("UPDATE Setup SET ") + set); }
    // The worked contract W of the summary's tests: one item 800 x 500
    // linked to index 1 (base 100; 103, 106, 106 at the bills), retention
    // 5 %, recovery 10 %, a 2 % deduction; bills reporting 200, 625 (at
    // 80 %) and 800.
    void workedBills(bool linked = true)
    {
        // The index values belong to months, and each bill looks up the month before its work
        // month: February 103 for bill 1, March 106 for bill 2 and April 106 for bill 3. Against
        // the base of 100 this gives 3 %, 6 % and 6 %.
        exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Building costs',1,0)"));
        exec(QStringLiteral("INSERT INTO MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100),(1,'2024-02-15',103),"
                            "(1,'2024-03-15',106),(1,'2024-04-15',106),(1,'2024-05-15',106)"));
        // The codes here are 2, 2 and 3 digits without a sub-chapter level, so 0101001 is building
        // 01, chapter 01, item 001. The first placeholder is the contract's linkage flag: with 0
        // the same amounts are billed without escalation.
        exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Hoz_KblCode,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                            "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_Mdd,Hoz_MddValBasis,Hoz_MddTarBasis,"
                            "Hoz_AhuzHazmada,Hoz_AhuzSfiga,Hoz_Eikavon,Hoz_Mik,Rnd_Alut) VALUES ('P1','W',0,'Works W',"
                            "'Builder',77,2,0,'M1',2,2,2,3,1,1,0,1,%1,1,100,'2024-01-15',100,0,5,10,2)")
                 .arg(linked ? 1 : 0));
        exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,DoMik,DoHaf) "
                            "VALUES ('P1','W',0,'0101001','Item','M',1,800,500,1,1,1,1,1,1)"));
        exec(QStringLiteral("INSERT INTO ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','W',0,1,'Deduction',2)"));
        // The advance of 20,000 caps the recovery. At 10 % bill 2 would have recovered 25,000 of
        // its cumulative 250,000, so from that bill on the recovery stands at 20,000.
        exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','W',0,1,20000,20000)"));
        m_dm->Tb_Pr->Close();
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
        // Cumulative quantities. At a price of 500 the amounts are 100,000 for bill 1, 250,000 for
        // bill 2 (625 at 80 % counts as 500) and 400,000 for bill 3.
        const double reported[3] = {200, 625, 800};
        for (int n = 1; n <= 3; ++n) {
            // Bill n has its work month n + 1 months after January 2024 and its index month one
            // month earlier, so bill 1 has 3/24 and 2/24. The last bill alone gets Sofi 1, and its
            // expected amounts no longer have the 5 % retention taken off.
            exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,Mam,Tar) VALUES "
                                "('P1','W',%1,'%2','%3',1,%4,17,'%2')")
                     .arg(n)
                     .arg(QDate(2024, 1, 15).addMonths(n + 1).toString(Qt::ISODate),
                          QDate(2024, 1, 15).addMonths(n).toString(Qt::ISODate))
                     .arg(n == 3 ? 1 : 0));
            exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','W',%1,'0101001',%2,%3)")
                     .arg(n)
                     .arg(reported[n - 1])
                     .arg(n == 2 ? QStringLiteral("80") : QStringLiteral("NULL")));
            // Each bill is calculated before the next one is written, because its movement is the
            // difference from the bill before it.
            m_dm->CalculateBill(n, false);
        }
    }
    QVariant exported(const QString &column, int num = 3)
    {
        // Reads one column of the contract W row in the main export table, for bill 3 unless told
        // otherwise. A missing row gives an empty variant that converts to 0, so the tests expect
        // values other than 0.
        return m_db->value(QStringLiteral("SELECT %1 FROM ExportHH_Main WHERE Pr='P1' AND Tpr='W' AND Num=%2").arg(column).arg(num));
    }

private Q_SLOTS:
    // The bills facet is installed once for the class, before the first init() builds a data
    // module.
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        // Some tests turn the interface to English and leave it so; setting it here, ahead of the
        // controller whose pages take their captions from it, keeps the next test in Hebrew.
        HebrewInterface = true;
        // A new object drops the superuser flag and the rights a former test left behind. The
        // rights are added before the data module is built on it.
        m_ui = PagesUi();
        m_ui.rights << QStringLiteral("Tpr_Hozaot") << QStringLiteral("Tpr_HahnasotYazam");
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // These two caches outlive a single test, while the database doesn't. They are emptied
        // before the data module starts, so that a customer number or logo margin taken from the
        // former database isn't used with the new one.
        ResetCustomerNumberCache();
        ResetLogoTopMarginCache();
        m_dm->DataModuleCreate();
        // Switches the optional pages and the logos off, so a test gets just the pages it asks for
        // through settings(). Without this the positions that tests expect in printed() would
        // depend on the defaults of the Setup row.
        settings(QStringLiteral("Kbl=NULL,SikumOnFirstPage=0,DispDafSikumMash=0,ZimzumDapim=0,AddRikuzHHToHH=0,"
                                "HH_PrintRikuzNewSa=0,AddTkzMashToBill=0,MarkIsMakor=0,ctHH_Logo_Perut=0,ctHH_Logo_Prakim=0"));
        exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        m_ctrl = std::make_unique<THHctrl>(*m_dm);
        // The pages must be attached before they can be looked up by name. The casts give null for
        // a missing page or one of another class, and the check below then stops the test before
        // its body runs.
        AttachBillPrintPages(*m_ctrl);
        m_prakim = qobject_cast<THHRep_Prakim *>(m_ctrl->Page(QStringLiteral("HHRep_Prakim")));
        m_rikuzSp = qobject_cast<THHRep_RikuzSp *>(m_ctrl->Page(QStringLiteral("HHRep_RikuzSp")));
        QVERIFY(m_prakim && m_rikuzSp);
    }
    void cleanup()
    {
        // Takes things down in the reverse order of use: the control report first, then the
        // controller, the data module it works on, and last the database.
        FreeDiziduControlReport(nullptr);
        m_ctrl.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per data
    // row, with init() and cleanup() around each run. The two bills of chapterRows therefore each
    // get their own database.
    void chapterRows_data();
    void chapterRows();
    void chapterOrderUnderBothCollations();
    void chaptersPrinted();
    void chaptersWithoutBuildingLevel();
    void chaptersOfSpaceContract();
    void spacesPage();
    void detailLogoOnEverySheet();
    void detailCodesAndAmountsWhole();
    void escalationPage();
    void indexSummaryPage();
    void unlinkedContractPrintsNoIndexPage();
    void twoIndexesExportTheHigherCode();
    void resourcesPage();
    void resourcesWithoutContractResourceRow();
    void resourcesSkippedForIncome();
    void billsSummary();
    void billsSummaryWithoutEscalation();
    void invoicesPage();
    void newClausesBetweenStamps();
    void chargesPages();
    void budgetControlPage();
    void allPagesInOrder();
    void preparationFormSheetsAcross_data();
    void preparationFormSheetsAcross();
    void preparationFormLongDescription();
    void preparationFormBlankGrid();
    void preparationFormPdf();
    void detailSpaceRowIndented();
};

void tst_BillPages::chapterRows_data()
{
    // code|contract|cumulative|this bill|earlier|balance|percent
    QTest::addColumn<int>("num");
    QTest::addColumn<QStringList>("expected");
    // Chapter 1/01 has 1,000 of A and 1,000 of C in the contract, while B stays out. Bill 1
    // executed 50 of A, or 500, which leaves 1,500 and makes 25 %. Chapter 1/02, with contract 0
    // and nothing executed yet, has no row at all.
    QTest::newRow("bill 1: unexecuted sub-chapters read 0 executed, balance = contract")
        << 1
        << QStringList{QStringLiteral("1/01/*|2000|500|500|0|1500|25"), QStringLiteral("1/01/01|1000|500|500|0|500|50"),
                       QStringLiteral("1/01/02|1000|||0|1000|0"), QStringLiteral("2/01/*|100|||0|100|0"),
                       QStringLiteral("2/01/01|100|||0|100|0")};
    // In 1/01/01 the cumulative 1,800 is 800 of A and 1,000 of B, over a contract amount of 1,000
    // from A alone, hence the balance of -800 and 180 %. Chapter 1/02 now appears with its 50
    // executed, and its percent is null because there is nothing to divide by.
    QTest::newRow("bill 2: an item out of the total counts executed only; contract 0 -> no percent")
        << 2
        << QStringList{QStringLiteral("1/01/*|2000|1800|1300|500|200|90"), QStringLiteral("1/01/01|1000|1800|1300|500|-800|180"),
                       QStringLiteral("1/01/02|1000|||0|1000|0"), QStringLiteral("1/02/*|0|50|50|0|-50|"),
                       QStringLiteral("1/02/01|0|50|50|0|-50|"), QStringLiteral("2/01/*|100|100|100|0|0|100"),
                       QStringLiteral("2/01/01|100|100|100|0|0|100")};
}

void tst_BillPages::chapterRows()
{
    QFETCH(int, num);
    QFETCH(QStringList, expected);
    // The contract and both bills are calculated whichever bill is asked for, so the row for bill
    // 1 also shows that a later bill doesn't leak into an earlier one.
    chaptersContract();
    locate(num);
    QCOMPARE(openedChapterRows(), expected);
}

void tst_BillPages::chapterOrderUnderBothCollations()
{
    // Sub-chapter codes that a language collation orders apart from the
    // byte order; the chapter row still leads its sub-chapters, and both
    // collations give one order.
    contract(QStringLiteral("WithMivne=0,MivneLen=0"));
    // Without a building level the codes split as chapter 01, a sub-chapter of two characters and
    // an item of two: 01a-01 has sub-chapter "a-" and 01_101 has "_1". Hyphen, underscore and
    // mixed case are where byte order and language order part ways.
    for (const char *sa : {"01a-01", "01-101", "01A101", "01b101", "01_101"})
        item(QString::fromLatin1(sa).remove(QLatin1Char(' ')), 1, 10);
    select();
    bill(1);
    for (const char *sa : {"01a-01", "01-101", "01A101", "01b101", "01_101"})
        report(1, QLatin1String(sa), 1);
    m_dm->CalculateBill(1, false);
    locate(1);
    m_dm->CalculateBillForPrint(1, false);
    QStringList orders;
    // The name of a Hebrew collation depends on how the database server was set up, so the known
    // names are looked for. The order and limit make the choice the same on each run of one
    // server.
    const QString icu = m_db->value(QStringLiteral("SELECT collname FROM pg_collation WHERE collname IN "
                                                   "('he-IL-x-icu','he_IL.utf8','he_IL') ORDER BY 1 LIMIT 1"))
                            .toString();
    QStringList collations{QStringLiteral("C")};
    if (!icu.isEmpty())
        collations << icu;
    else
        qWarning("no Hebrew collation on this server: the order is checked under \"C\" only");
    // The rows are filled again for each collation, then the three code columns are changed, and
    // after that the query is opened. The change has to fall between the two steps: the table must
    // hold its rows, and the query must sort by the new collation. The collation name is quoted
    // since it can contain hyphens and capitals.
    for (const QString &collation : collations) {
        m_prakim->FillRows();
        for (const char *column : {"Mivne", "Prk", "TatPrk"})
            ExecSql(m_dm->DB, QStringLiteral("ALTER TABLE TmpRikuzPrakim ALTER COLUMN %1 TYPE varchar(10) COLLATE \"%2\"")
                                  .arg(QLatin1String(column), collation));
        m_prakim->OpenRows();
        QStringList codes;
        TQuery &q = m_prakim->Query();
        for (q.First(); !q.Eof(); q.Next())
            codes << q.FieldByName(QStringLiteral("Prk")).AsString() + QLatin1Char('.')
                         + q.FieldByName(QStringLiteral("TatPrk")).AsString();
        // In byte order the star comes before hyphen, letters and underscore. Language collations
        // can place hyphen and underscore before the star, which would put sub-chapters "-1" and
        // "_1" ahead of their own chapter row. Six rows are expected: the chapter and its five
        // sub-chapters.
        QCOMPARE(codes.first(), QStringLiteral("01.*"));
        QCOMPARE(codes.size(), 6);
        orders << codes.join(QLatin1Char(','));
    }
    // With two collations this compares the whole order under both. With "C" alone the list has
    // one entry, and the checks inside the loop are what counts.
    QCOMPARE(orders.last(), orders.first());
}

void tst_BillPages::chaptersPrinted()
{
    // The printed page: full codes on sub-chapter rows, building totals
    // and the project total that count each amount once.
    chaptersContract();
    locate(2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("chapters.pdf")));
    QVERIFY(m_ctrl->PageNames().contains(QStringLiteral("HHRep_Prakim")));
    // Seven rows in print order: chapter 01 with two sub-chapters and chapter 02 with one in
    // building 1, then chapter 01 with one in building 2. A chapter row shows its own code, a
    // sub-chapter row the chapter and sub-chapter joined by a dot.
    QCOMPARE(printed(QStringLiteral("Prk")), (QStringList{QStringLiteral("01"), QStringLiteral("01.01"), QStringLiteral("01.02"),
                                                          QStringLiteral("02"), QStringLiteral("02.01"), QStringLiteral("01"),
                                                          QStringLiteral("01.01")}));
    QCOMPARE(printed(QStringLiteral("QRBand1Caption")),
             (QStringList{QStringLiteral("סה\"כ למבנה 1-North"), QStringLiteral("סה\"כ למבנה 2-South")}));
    // Building totals take the chapter rows without their sub-chapters, or each amount would count
    // twice: 2,000 and 0 give 2,000 for building 1, and 1,800 and 50 give 1,850 executed.
    QCOMPARE(printed(QStringLiteral("QRBand1Shk")), (QStringList{QStringLiteral("2,000.00"), QStringLiteral("100.00")}));
    QCOMPARE(printed(QStringLiteral("QRBand1Alut")), (QStringList{QStringLiteral("1,850.00"), QStringLiteral("100.00")}));
    QCOMPARE(printed(QStringLiteral("SummaryBand1Shk")), QStringList{QStringLiteral("2,100.00")});
    QCOMPARE(printed(QStringLiteral("SummaryBand1Kodem")), QStringList{QStringLiteral("500.00")});
    QCOMPARE(printed(QStringLiteral("SummaryBand1AlutThisMon")), QStringList{QStringLiteral("1,450.00")});
    QCOMPARE(printed(QStringLiteral("SummaryBand1Alut")), QStringList{QStringLiteral("1,950.00")});
    // The project's percent is worked out from the totals, not summed from the rows: 1,950 of
    // 2,100 is 92.86, printed as a whole number.
    QCOMPARE(printed(QStringLiteral("SummaryBand1AhuzBtz")), QStringList{QStringLiteral("93")});
    QCOMPARE(printed(QStringLiteral("SummaryBand1Yitra")), QStringList{QStringLiteral("150.00")});
    // No percent over a contract of 0; the unexecuted sub-chapter's
    // earlier bills read 0.
    const QStringList percents = printed(QStringLiteral("AhuzBtz"));
    // Positions 3 and 4 are the rows 02 and 02.01, whose contract amount is 0. Their cells are
    // printed but empty.
    QCOMPARE(percents.mid(3, 2), (QStringList{QString(), QString()}));
    QVERIFY(printed(QStringLiteral("TitleLabel")).contains(QStringLiteral("ריכוז פרקים")));
    // English: the captions the reader of an English bill sees.
    HebrewInterface = false;
    // The language is switched before this second controller is built, because its pages pick
    // their captions as they are set up. printed() reads m_ctrl's document, so the English
    // printout is checked through the text of its PDF instead.
    THHctrl english(*m_dm);
    AttachBillPrintPages(english);
    english.LocateBill(QStringLiteral("P1"), QStringLiteral("C"), 2);
    english.PrintBill(false, pdf(QStringLiteral("chapters-en.pdf")));
    const QString en = pdfText(pdf(QStringLiteral("chapters-en.pdf")));
    for (const char *caption : {"Chapters Summary", "Total For Project", "Total For Building 1-North", "Aggregate", "This Mon"})
        QVERIFY2(en.contains(QLatin1String(caption)), caption);
}

void tst_BillPages::chaptersWithoutBuildingLevel()
{
    // Just the level flag is cleared; the building length stays 1 and the item keeps its
    // seven-digit code. The page must then leave out both the building heading and the building
    // total, and still print the project total.
    contract(QStringLiteral("WithMivne=0"));
    item(QStringLiteral("1010101"), 100, 10);
    select();
    bill(1);
    report(1, QStringLiteral("1010101"), 10);
    m_dm->CalculateBill(1, false);
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("nobuilding.pdf")));
    QVERIFY(printed(QStringLiteral("MivneCaption")).isEmpty());
    QVERIFY(printed(QStringLiteral("QRBand1Caption")).isEmpty());
    QCOMPARE(printed(QStringLiteral("SummaryBand1Shk")), QStringList{QStringLiteral("1,000.00")});
    QCOMPARE(printed(QStringLiteral("SummaryBand1AhuzBtz")), QStringList{QStringLiteral("10")});
}

void tst_BillPages::chaptersOfSpaceContract()
{
    // By spaces the contract amount is the spaces' quantities (12 + 3),
    // not the item's own 100.
    contract(QStringLiteral("IsSp=1"));
    // The item's own quantity of 100 is a decoy: if the page used it, the contract amount would be
    // 1,000 rather than the 150 that the spaces give.
    item(QStringLiteral("1010101"), 100, 10);
    exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A'),('P1','B','Flat B')"));
    exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',0,'1010101','A',12),"
                        "('P1','C',0,'1010101','B',3),('P1','C',0,'1010101','Z',0)"));
    select();
    bill(1);
    // On a contract by spaces the execution is reported per space in ctDivSp. Space Z has a
    // contract quantity of 0 and no row among the project's spaces, yet its 1 unit counts: 6 and 1
    // at a price of 10 make the 70 executed.
    exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',1,'1010101','A',6),"
                        "('P1','C',1,'1010101','Z',1)"));
    m_dm->CalculateBill(1, false);
    locate(1);
    QCOMPARE(openedChapterRows().first(), QStringLiteral("1/01/*|150|70|70|0|80|46.66666667"));
    // The spaces page: a space's contract amount, a space without
    // contract amount prints no percent, a space missing from the
    // contract's spaces prints without description.
    m_ctrl->PrintBill(false, pdf(QStringLiteral("spaces.pdf")));
    QVERIFY(m_ctrl->PageNames().contains(QStringLiteral("HHRep_RikuzSp")));
    // The query is still open after the printout, so its rows can be compared directly. B, with a
    // contract amount and no execution, has a null cumulative amount but 0 for this bill; Z, with
    // a contract amount of 0, has a null percent and a balance of -10.
    QCOMPARE(rows(m_rikuzSp->Query(), false),
             (QStringList{QStringLiteral("A|120|60|60|0|60|50"), QStringLiteral("B|30||0|0|30|0"),
                          QStringLiteral("Z|0|10|10|0|-10|")}));
}

void tst_BillPages::spacesPage()
{
    contract(QStringLiteral("IsSp=1"));
    item(QStringLiteral("1010101"), 100, 10);
    exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A')"));
    // Space A has 3 units in the contract and 1 executed; Q has none in the contract and 1
    // executed. At a price of 10 that is 10 of 30 for A, and 20 of 30, or 66.67 %, for the
    // project.
    exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',0,'1010101','A',3),"
                        "('P1','C',0,'1010101','Q',0)"));
    select();
    bill(1);
    exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',1,'1010101','A',1),"
                        "('P1','C',1,'1010101','Q',1)"));
    m_dm->CalculateBill(1, false);
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("spaces.pdf")));
    // Two decimals in the percent; a space missing from the contract's
    // spaces prints with an empty description; no percent over 0.
    // (The chapters page prints the same items before it.)
    QCOMPARE(printed(QStringLiteral("AhuzBtz")).mid(2), (QStringList{QStringLiteral("33.33"), QString()}));
    QCOMPARE(printed(QStringLiteral("TeurPrk")).mid(2), (QStringList{QStringLiteral("Flat A"), QString()}));
    QCOMPARE(printed(QStringLiteral("SummaryBand1AhuzBtz")).last(), QStringLiteral("66.67"));
    QCOMPARE(printed(QStringLiteral("SummaryBand1Shk")).last(), QStringLiteral("30.00"));
    QCOMPARE(printed(QStringLiteral("SummaryBand1Alut")).last(), QStringLiteral("20.00"));
    // A project without contract amount prints no project percent.
    exec(QStringLiteral("UPDATE ctKam SET Kam=0"));
    // After the quantities change, the bill is calculated and located again before printing, since
    // the printout works from the calculated amounts. With a project total of 0 the percent must
    // be blank, not a division result.
    m_dm->CalculateBill(1, false);
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("spaces0.pdf")));
    QCOMPARE(printed(QStringLiteral("SummaryBand1AhuzBtz")).last(), QString());
}

void tst_BillPages::detailLogoOnEverySheet()
{
    // The detail page's logo flag: the logo on every sheet the page
    // starts, none with the flag off.
    const QString logo = m_dir.filePath(QStringLiteral("logo.png"));
    // A small generated picture is enough: the test looks for an image primitive by name and
    // doesn't compare its contents. The file has to exist on disk because the setting holds its
    // path.
    QImage image(40, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(logo));
    settings(QStringLiteral("PageLogo='") + logo + QStringLiteral("'"));
    contract();
    for (int i = 1; i <= 60; ++i)
        item(QStringLiteral("10101") + QString::number(i).rightJustified(2, QLatin1Char('0')), 10, 10);
    select();
    bill(1);
    // Reports 1 unit of each of the 60 contract items in one statement, so that the detail page
    // has enough rows to run on to a second sheet.
    exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT Pr,Tpr,1,Sa,1 FROM ctKK WHERE Num=0"));
    m_dm->CalculateBill(1, false);
    for (bool on : {true, false}) {
        // The flag is changed and the same bill printed again within one test, which shows that
        // the page reads the setting at each printout and doesn't keep the first answer.
        settings(QStringLiteral("ctHH_Logo_Perut=") + QString::number(on ? 1 : 0));
        locate(1);
        m_ctrl->PrintBill(false, pdf(QStringLiteral("logo.pdf")));
        const auto &pages = m_ctrl->HHRep->QRPrinter()->Document().pages;
        int detailSheets = 0, withLogo = 0;
        for (const TReportPage &page : pages) {
            bool detail = false, hasLogo = false;
            // A sheet counts as a detail sheet when it has an item named Sa. A logo is counted on
            // such sheets alone, so one printed by a different page on a sheet of its own doesn't
            // affect the result.
            for (const TReportPrimitive &p : page.primitives) {
                detail = detail || p.name == QLatin1String("Sa");
                hasLogo = hasLogo || (p.kind == TReportPrimitive::Image && p.name == QLatin1String("Logo"));
            }
            detailSheets += detail;
            withLogo += detail && hasLogo;
        }
        // With a single detail sheet the comparison below would pass even if the logo were drawn
        // on the first sheet and no other, so at least two are required.
        QVERIFY(detailSheets >= 2);
        QCOMPARE(withLogo, on ? detailSheets : 0);
    }
}

void tst_BillPages::detailCodesAndAmountsWhole()
{
    // Codes of four levels (01.01.01.0010) and amounts in the millions, on
    // a contract by spaces: every code and amount of the detail page prints
    // whole in its cell (a smaller font where it must, never wrapped at its
    // dots or commas), and the space rows' amounts have their separators.
    contract(QStringLiteral("MivneLen=2,PrkLen=2,TatPrkLen=2,SaLen=4,IsSp=1,Hoz_Han=12.5"));
    item(QStringLiteral("0101010010"), 98765.43, 12345.67);
    item(QStringLiteral("0101010020"), 1000, 4321.5);
    exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A'),('P1','B','Flat B')"));
    exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',0,'0101010010','A',50000),"
                        "('P1','C',0,'0101010010','B',48765.43),('P1','C',0,'0101010020','A',1000)"));
    select();
    bill(1);
    exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',1,'0101010010','A',40000),"
                        "('P1','C',1,'0101010010','B',30000),('P1','C',1,'0101010020','A',800)"));
    m_dm->CalculateBill(1, false);
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("whole.pdf")));
    QStringList codes;
    int amounts = 0;
    for (const TReportPage &page : m_ctrl->HHRep->QRPrinter()->Document().pages) {
        // The detail page: under its code heading (another page may end
        // above it on the same sheet).
        double top = -1, bottom = 1e9;
        // Vertical positions grow downwards, so the smallest top among the headings is where the
        // detail page starts on this sheet. If the sheet has no such heading, top stays -1 and the
        // filter below skips its primitives.
        for (const TReportPrimitive &p : page.primitives)
            if (p.name == QLatin1String("Head_Sa") && (top < 0 || p.rect.top() < top))
                top = p.rect.top();
        // ... and above the next page's title, when one follows it.
        for (const TReportPrimitive &p : page.primitives)
            if (top >= 0 && p.name == QLatin1String("TitleLabel") && p.rect.top() > top)
                bottom = qMin(bottom, p.rect.top());
        for (const TReportPrimitive &p : page.primitives) {
            // Keeps texts from the heading down to the next page's title. Both limits are needed
            // because pages share sheets and item names: without them, cells of the chapters page
            // such as Alut would be measured as if they belonged to the detail page.
            if (top < 0 || p.rect.top() < top || p.rect.top() >= bottom || p.kind != TReportPrimitive::Text
                || p.text.isEmpty())
                continue;
            static const QStringList cells{"Sa", "Kam", "AlutHoz", "Miztaber", "ThisMon", "Prc", "Alut", "Ahuz",
                                           "BtzHelki", "MiztaberKodem", "BtzHelkiKodem", "TatPrkFooterSum",
                                           "PrkFooterSum", "MivneFooterSum"};
            if (!cells.contains(p.name))
                continue;
            // The Sa cell holds the code of an item on item rows and the code of a space on space
            // rows, which is why the list is later searched for both "01.01.01.0010" and "A".
            if (p.name == QLatin1String("Sa"))
                codes << p.text;
            else
                ++amounts;
            QVERIFY2(!p.wordWrap, qPrintable(p.name + QLatin1Char(' ') + p.text));
            // Width is measured for each line with the font the cell was printed in, so a font
            // made smaller to fit is taken into account. The padding depends on the alignment, and
            // the 0.01 allows for rounding in the sum.
            for (const QString &line : p.text.split(QLatin1Char('\n'))) {
                const double needed = TQuickRep::MeasureTextWidth(p.font, line) + TextCellPadding(p.alignment);
                QVERIFY2(needed <= p.rect.width() + 0.01,
                         qPrintable(QStringLiteral("%1 '%2' needs %3 of %4").arg(p.name, line).arg(needed).arg(p.rect.width())));
            }
            // Amounts of a thousand or more carry their separators.
            bool number = false;
            // The text is copied before its commas are taken out, since the primitive is constant.
            // Texts that aren't plain numbers, such as a percent with its sign, fail the
            // conversion and are left out of the separator check.
            const double value = QString(p.text).remove(QLatin1Char(',')).toDouble(&number);
            if (number && std::fabs(value) >= 1000 && p.name != QLatin1String("Sa"))
                QVERIFY2(p.text.contains(QLatin1Char(',')), qPrintable(p.name + QLatin1Char(' ') + p.text));
        }
    }
    QVERIFY2(codes.contains(QStringLiteral("01.01.01.0010")) && codes.contains(QStringLiteral("01.01.01.0020")),
             qPrintable(codes.join(QLatin1Char(' '))));
    QVERIFY(codes.contains(QStringLiteral("A")) && codes.contains(QStringLiteral("B")));
    // Guards the loop above: if renamed cells or a wrong filter let nothing through, its checks
    // would pass without having looked at a single amount.
    QVERIFY(amounts > 10);
}

void tst_BillPages::detailSpaceRowIndented()
{
    // On a space row the space's description ends where the unit column
    // ends and its code stands just before it (towards the row's start),
    // not in the item code's column.
    contract(QStringLiteral("IsSp=1"));
    item(QStringLiteral("1010101"), 100, 10);
    exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A')"));
    exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',0,'1010101','A',3)"));
    select();
    bill(1);
    exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','C',1,'1010101','A',1)"));
    m_dm->CalculateBill(1, false);
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("sprow.pdf")));
    // Everything needed is on the first sheet. The pointers taken below refer to primitives inside
    // the printer's document, so they hold until the next printout replaces it.
    const TReportPage &page = m_ctrl->HHRep->QRPrinter()->Document().pages.front();
    const TReportPrimitive *itemCode = nullptr, *spCode = nullptr, *spTeur = nullptr, *unit = nullptr;
    for (const TReportPrimitive &p : page.primitives) {
        if (p.kind != TReportPrimitive::Text)
            continue;
        if (p.name == QLatin1String("Sa") && p.text == QLatin1String("1.01.01.01"))
            itemCode = &p;
        else if (p.name == QLatin1String("Sa") && p.text == QLatin1String("A"))
            spCode = &p;
        else if (p.name == QLatin1String("Teur") && p.text == QLatin1String("Flat A"))
            spTeur = &p;
        else if (p.name == QLatin1String("Head_LookYm") && !unit)
            unit = &p;
    }
    QVERIFY(itemCode && spCode && spTeur && unit);
    // Hebrew reads from the right: the unit's left edge is where the
    // space's description ends; the code touches the description's right.
    QCOMPARE(qRound(spTeur->rect.left()), qRound(unit->rect.left()));
    QCOMPARE(qRound(spCode->rect.left()), qRound(spTeur->rect.right()));
    // The item code's column lies furthest to the right, at the start of a Hebrew row, so a space
    // code that ends before it is indented.
    QVERIFY(spCode->rect.right() < itemCode->rect.left());
}

void tst_BillPages::escalationPage()
{
    workedBills();
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("hit.pdf")));
    QCOMPARE(printed(QStringLiteral("Num")), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(printed(QStringLiteral("AhuzHit")),
             (QStringList{QStringLiteral("3.0000"), QStringLiteral("6.0000"), QStringLiteral("6.0000")}));
    // Bill 1 has 100,000 less 17 % in retention, recovery and deduction: 83,000 at 3 % is 2,490.
    // Bill 2 reaches 212,500 cumulative, as 250,000 less 7 % and less the full advance of 20,000;
    // its movement of 129,500 at 6 % is 7,770. Bill 3 has no retention: 392,000 less 20,000 is
    // 372,000, a movement of 159,500, and 6 % of that is 9,570.
    QCOMPARE(printed(QStringLiteral("ThisMonHit")),
             (QStringList{QStringLiteral("2,490.00"), QStringLiteral("7,770.00"), QStringLiteral("9,570.00")}));
    QCOMPARE(printed(QStringLiteral("HitMiztaber")),
             (QStringList{QStringLiteral("2,490.00"), QStringLiteral("10,260.00"), QStringLiteral("19,830.00")}));
    QCOMPARE(printed(QStringLiteral("WorkMon")), (QStringList{QStringLiteral("3/24"), QStringLiteral("4/24"), QStringLiteral("5/24")}));
    QCOMPARE(printed(QStringLiteral("MonHazmada")).first(), QStringLiteral("2/24"));
    // The index summary page comes earlier in the printout and uses the same item name without the
    // base month, so the escalation page's caption is the last in the list.
    QCOMPARE(printed(QStringLiteral("MddCaption")).last(), QStringLiteral("מדד: 1 - Building costs לחודש בסיס 1/24 ערך 100"));
    // The export row: the last row's figures, once.
    QCOMPARE(exported(QStringLiteral("MddCode")).toInt(), 1);
    QCOMPARE(exported(QStringLiteral("MddName")).toString(), QStringLiteral("Building costs"));
    QCOMPARE(exported(QStringLiteral("MddBasisValue")).toDouble(), 100.0);
    QCOMPARE(exported(QStringLiteral("MddMonValue")).toDouble(), 106.0);
    QCOMPARE(exported(QStringLiteral("AhuzHit")).toDouble(), 6.0);
    // The exported figures are bill 3's own movement, 9,570 on 159,500, and not the cumulative
    // 19,830. The index month is April, one month before the bill's work month. Rounding hides
    // differences in the last binary digits.
    QCOMPARE(qRound(exported(QStringLiteral("HitValue")).toDouble()), 9570);
    QCOMPARE(qRound(exported(QStringLiteral("TotalForHit")).toDouble()), 159500);
    QCOMPARE(exported(QStringLiteral("MddMon")).toDate(), QDate(2024, 4, 15));
    // Both index pages are printed, yet the export table must end with one row for the bill.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ExportHH_Main")).toInt(), 1);
}

void tst_BillPages::indexSummaryPage()
{
    // A second item not bearing escalation forms the "without" group.
    workedBills();
    // The bills have been calculated by now, so the new item is written for Num 0 to 3, the
    // contract and the three bills alike. DoHit 0 keeps it out of escalation, and reporting 10 at
    // a price of 100 in bill 3 gives the 1,000 expected below.
    exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,DoMik,DoHaf) "
                        "SELECT 'P1','W',n,'0101002','Plain','M',1,10,100,1,1,0,1,1,1 FROM generate_series(0,3) n"));
    exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','W',3,'0101002',10)"));
    m_dm->CalculateBill(3, false);
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("rikuz.pdf")));
    const QStringList groups = printed(QStringLiteral("MddCaption"));
    // Two captions come from the groups of the index summary and at least one more from the
    // escalation page. Checking the size first gives a readable message if a page is missing.
    QVERIFY2(groups.size() >= 3, qPrintable(groups.join(QLatin1Char('|'))));
    // The index summary's groups come first: "*" sorts before "1".
    QCOMPARE(groups.mid(0, 2), (QStringList{QStringLiteral("ללא התיקרות"), QStringLiteral("מדד: 1 - Building costs")}));
    QCOMPARE(printed(QStringLiteral("HeadEikavon")).first(), QStringLiteral("הפחתת 5% עכבון"));
    QCOMPARE(printed(QStringLiteral("HeadMik")).first(), QStringLiteral("הפחתת 10% בגין מקדמה"));
    QCOMPARE(printed(QStringLiteral("HeadHaf")).first(), QStringLiteral("הפחתת 2% הפחתות נוספות"));
    QCOMPARE(printed(QStringLiteral("BtzBasis")).first(), QStringLiteral("1,000.00"));
    QCOMPARE(printed(QStringLiteral("SumBtzBasis")).first(), QStringLiteral("1,000.00"));
    // The second group is the linked item: 800 units at 500 make 400,000, before retention,
    // recovery and deduction are taken off.
    QCOMPARE(printed(QStringLiteral("SumBtzBasis")).at(1), QStringLiteral("400,000.00"));
    // English headings with the percents.
    HebrewInterface = false;
    THHctrl english(*m_dm);
    AttachBillPrintPages(english);
    english.LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 3);
    english.PrintBill(false, pdf(QStringLiteral("rikuz-en.pdf")));
    const QString en = pdfText(pdf(QStringLiteral("rikuz-en.pdf")));
    for (const char *caption : {"Reducing 5% Delay", "Reducing 10% Advanced", "Reducing 2% Other Reductions", "Without Price Increase",
                                "Price Increase Calculation", "Linkage Month"})
        QVERIFY2(en.contains(QLatin1String(caption)), caption);
}

void tst_BillPages::unlinkedContractPrintsNoIndexPage()
{
    workedBills(false);
    // A row with values no page would produce is written before the printout. If an index page ran
    // for this unlinked contract, it would overwrite 9 and 123; finding them unchanged shows that
    // the export was not touched.
    exec(QStringLiteral("INSERT INTO ExportHH_Main (Pr,Tpr,Num,MddCode,HitValue) VALUES ('P1','W',3,9,123)"));
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("unlinked.pdf")));
    const QStringList titles = printed(QStringLiteral("TitleLabel"));
    QVERIFY2(!titles.contains(QStringLiteral("ריכוז")) && !titles.contains(QStringLiteral("חישוב התיקרויות")),
             qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY(printed(QStringLiteral("MddCaption")).isEmpty());
    QCOMPARE(exported(QStringLiteral("MddCode")).toInt(), 9);
    QCOMPARE(exported(QStringLiteral("HitValue")).toDouble(), 123.0);
}

void tst_BillPages::twoIndexesExportTheHigherCode()
{
    workedBills();
    exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (2,'Steel',1,0)"));
    // The rows of the second index are written straight into the calculated table, with cumulative
    // amounts of 1,000 in bill 2 and 3,000 in bill 3. Bill 3's movement for that index is
    // therefore 2,000, which is what the export must show.
    exec(QStringLiteral("INSERT INTO ctHH_Hit (Pr,Tpr,Num,Mdd,MddVal,MiztaberForHit) VALUES ('P1','W',2,2,110,1000),"
                        "('P1','W',3,2,120,3000)"));
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("two.pdf")));
    // Three rows for index 1 and two for index 2. The export takes the figures of the last row
    // printed, which is bill 3 of the higher index code.
    QCOMPARE(printed(QStringLiteral("Num")).size(), 5);
    QCOMPARE(exported(QStringLiteral("MddCode")).toInt(), 2);
    QCOMPARE(exported(QStringLiteral("MddName")).toString(), QStringLiteral("Steel"));
    QCOMPARE(exported(QStringLiteral("MddMonValue")).toDouble(), 120.0);
    QCOMPARE(qRound(exported(QStringLiteral("TotalForHit")).toDouble()), 2000);
}

void tst_BillPages::resourcesPage()
{
    // The worked contract's resource M1 (with the 20,000 advances) and a
    // resource M9 billed only in bill 1.
    settings(QStringLiteral("DispDafSikumMash=1"));
    workedBills();
    // M9 has an amount in bill 1 and none in bill 2, the bill printed. It must still get a row,
    // for its cumulative 1,000, with the columns of this bill left blank.
    exec(QStringLiteral("INSERT INTO ctHH_MashHH (Pr,Tpr,Num,MashHH,Teur,Tot) VALUES ('P1','W',1,'M9','Steel works',1000)"));
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("mash.pdf")));
    QVERIFY(m_ctrl->PageNames().contains(QStringLiteral("HHRep_Mash")));
    // The expected amounts of M1 are read from the calculated table, so this test checks what the
    // page makes of them and not the calculation itself. The check for a nonzero amount keeps the
    // comparisons below from passing on blanks and zeros.
    const double m1Cum = m_db->value(QStringLiteral("SELECT SUM(Tot) FROM ctHH_MashHH WHERE Tpr='W' AND Num<=2 AND MashHH='M1'")).toDouble();
    const double m1Bill = m_db->value(QStringLiteral("SELECT Tot FROM ctHH_MashHH WHERE Tpr='W' AND Num=2 AND MashHH='M1'")).toDouble();
    QVERIFY(m1Bill != 0);
    auto money = [](double v) { return QLocale(QLocale::English).toString(v, 'f', 2); };
    QCOMPARE(printed(QStringLiteral("ResTeur")), (QStringList{QStringLiteral("Concrete"), QStringLiteral("Steel works")}));
    // Only the contract's own resource carries the advances.
    QCOMPARE(printed(QStringLiteral("ResTotMiztaber")), (QStringList{money(m1Cum + 20000), QStringLiteral("1,000.00")}));
    QCOMPARE(printed(QStringLiteral("ResTot")), (QStringList{money(m1Bill), QString()}));
    QCOMPARE(printed(QStringLiteral("ResMam")), (QStringList{money(m1Bill * 0.17), QString()}));
    QCOMPARE(printed(QStringLiteral("ResTotWithMam")), (QStringList{money(m1Bill * 1.17), QString()}));
    // The export rows: this bill's figures, without the advances; the
    // resource billed only earlier with 0.
    auto exportRow = [this](const char *mash, const char *column) {
        return m_db->value(QStringLiteral("SELECT %1 FROM ExportHH_Mash WHERE Pr='P1' AND Tpr='W' AND Num=2 AND Mash='%2'")
                               .arg(QLatin1String(column), QLatin1String(mash)));
    };
    QCOMPARE(exportRow("M1", "TotalMash").toDouble(), m1Bill);
    // Compares VAT in hundredths: 17 % of the amount, times 100, is the amount times 17.
    QCOMPARE(qRound(exportRow("M1", "TotalMashMam").toDouble() * 100), qRound(m1Bill * 17));
    QCOMPARE(exportRow("M1", "MashTeur").toString(), QStringLiteral("Concrete"));
    QCOMPARE(exportRow("M9", "TotalMash").toDouble(), 0.0);
    // A null converts to 0 as well, so the check above can't tell a written zero from an empty
    // column; this one can.
    QVERIFY(!exportRow("M9", "TotalMash").isNull());
}

void tst_BillPages::resourcesWithoutContractResourceRow()
{
    settings(QStringLiteral("DispDafSikumMash=1"));
    workedBills();
    // The contract's resource has no row on the page: no row takes the
    // advances.
    exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M7','Other')"));
    // The contract's resource is changed after the bills were calculated, so the calculated rows
    // keep M1 while the contract names M7. The one row printed must then show its plain cumulative
    // amount, without 20,000 added.
    exec(QStringLiteral("UPDATE Tpr SET Mash='M7' WHERE Tpr='W'"));
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("mash7.pdf")));
    const double m1Cum = m_db->value(QStringLiteral("SELECT SUM(Tot) FROM ctHH_MashHH WHERE Tpr='W' AND Num<=2")).toDouble();
    QCOMPARE(printed(QStringLiteral("ResTotMiztaber")), QStringList{QLocale(QLocale::English).toString(m1Cum, 'f', 2)});
}

void tst_BillPages::resourcesSkippedForIncome()
{
    settings(QStringLiteral("DispDafSikumMash=1"));
    workedBills();
    // The page's setting stays on and the calculated amounts stay in place; the contract's Sug
    // alone decides that neither the page nor its export rows are made.
    exec(QStringLiteral("UPDATE Tpr SET Sug=1 WHERE Tpr='W'"));
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("income.pdf")));
    QVERIFY(printed(QStringLiteral("ResTotMiztaber")).isEmpty());
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ExportHH_Mash")).toInt(), 0);
}

void tst_BillPages::billsSummary()
{
    settings(QStringLiteral("AddRikuzHHToHH=1"));
    workedBills();
    auto *page = qobject_cast<THHRep_RikuzHeshbonot *>(m_ctrl->Page(QStringLiteral("HHRep_RikuzHeshbonot")));
    QVERIFY(page);
    // Bill 3 exists and is calculated, but bill 2 is the one printed, so the list must stop there.
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("bills.pdf")));
    QVERIFY(m_ctrl->PageNames().contains(QStringLiteral("HHRep_RikuzHeshbonot")));
    // The advances line first, then bills 1 and 2 only.
    TQuery &q = page->Query();
    QStringList nums;
    // Values are kept by bill number and then by field name. Number 0 is the line of the advances,
    // which has no bill of its own.
    QMap<int, QMap<QString, double>> v;
    for (q.First(); !q.Eof(); q.Next()) {
        const int n = q.FieldByName(QStringLiteral("Num")).AsInteger();
        nums << QString::number(n);
        for (const char *f : {"TotMiztaber_Mon", "Mik_Mon", "NotHarig", "NotHarig_Mon", "TotMiztaber", "Hit_Mon", "Nuk_Hit"})
            v[n][QLatin1String(f)] = q.FieldByName(QLatin1String(f)).AsFloat();
    }
    QCOMPARE(nums, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(v[0][QStringLiteral("TotMiztaber_Mon")], 20000.0);
    QCOMPARE(v[0][QStringLiteral("Mik_Mon")], 20000.0);
    // Bill 1's movement is its totals; bill 2's payment movement 137,270.
    QCOMPARE(v[1][QStringLiteral("TotMiztaber_Mon")], v[1][QStringLiteral("TotMiztaber")]);
    QCOMPARE(v[1][QStringLiteral("NotHarig_Mon")], v[1][QStringLiteral("NotHarig")]);
    QCOMPARE(v[1][QStringLiteral("Hit_Mon")], v[1][QStringLiteral("Nuk_Hit")]);
    // The movement of 137,270 is bill 2's 129,500 after deductions plus its escalation of 7,770.
    // It is compared in hundredths, as a whole number.
    QCOMPARE(qRound(v[2][QStringLiteral("TotMiztaber_Mon")] * 100), 13727000);
    // What the reader sees: "מקדמה" on the first line, the advances in both totals.
    QCOMPARE(printed(QStringLiteral("HhNum")).first(), QStringLiteral("מקדמה"));
    auto money = [](double x) { return QLocale(QLocale::English).toString(x, 'f', 2); };
    // The totals run over the movement column, the advances line included. Adding up a cumulative
    // column would count earlier bills again, and the total under NotHarig is expected to be
    // blank.
    QCOMPARE(printed(QStringLiteral("SumTotMiztaber_Mon")),
             QStringList{money(20000 + v[1][QStringLiteral("TotMiztaber_Mon")] + v[2][QStringLiteral("TotMiztaber_Mon")])});
    QCOMPARE(printed(QStringLiteral("SumMik_Mon")),
             QStringList{money(20000 + v[1][QStringLiteral("Mik_Mon")] + v[2][QStringLiteral("Mik_Mon")])});
    QVERIFY(printed(QStringLiteral("SumNotHarig")).value(0).isEmpty());
    // The first entry belongs to the advances line and is skipped; the other two are the index
    // percents of bills 1 and 2.
    QCOMPARE(printed(QStringLiteral("HhAhuzHit_Mon")).mid(1), (QStringList{QStringLiteral("3.00"), QStringLiteral("6.00")}));
}

void tst_BillPages::billsSummaryWithoutEscalation()
{
    // No amount bearing escalation: no percent.
    settings(QStringLiteral("AddRikuzHHToHH=1"));
    workedBills(false);
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("bills0.pdf")));
    // Two blanks are expected, for the advances line and for bill 1. With nothing bearing
    // escalation there is no base to take a percent of.
    QCOMPARE(printed(QStringLiteral("HhAhuzHit_Mon")), (QStringList{QString(), QString()}));
    QCOMPARE(printed(QStringLiteral("HhNum")), (QStringList{QStringLiteral("מקדמה"), QStringLiteral("1")}));
}

void tst_BillPages::invoicesPage()
{
    // Contractor 77's invoices in the project, whatever the contract: a
    // forced quantity and price larger than the submitted ones, a line
    // without quantity, an invoice without VAT; another supplier's not.
    settings(QStringLiteral("AddRikuzHHToHH=1"));
    contract();
    item(QStringLiteral("1010101"), 100, 10);
    select();
    bill(1);
    report(1, QStringLiteral("1010101"), 1);
    m_dm->CalculateBill(1, false);
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("noinv.pdf")));
    // Printed once before an invoice exists, to show that the page and its heading are left out
    // when there is nothing to list.
    QVERIFY(printed(QStringLiteral("InvHm")).isEmpty());
    QVERIFY(!printed(QStringLiteral("HeadingLabel")).contains(QStringLiteral("רכוז חשבוניות")));
    exec(QStringLiteral("INSERT INTO Hm (Pr,Spk,Hm,Tar,WorkMom,AhuzMam) VALUES ('P1',77,'H1','2024-03-01','2024-03-15',17),"
                        "('P1',77,'H2','2024-05-01','2024-05-15',NULL),('P1',78,'X1','2024-05-01','2024-05-15',17)"));
    exec(QStringLiteral("INSERT INTO HmDet (Pr,Spk,Hm,Ln,Teur,Kam,KamMugash,Prc,PrcMugash,ForcedKam,ForcedPrc) VALUES "
                        "('P1',77,'H1',1,'smaller of each',10,8,5,6,NULL,NULL),"
                        "('P1',77,'H1',2,'forced',10,8,5,6,12,7),"
                        "('P1',77,'H1',3,'no quantity',NULL,3,5,5,NULL,NULL),"
                        "('P1',77,'H2',1,'plain',2,2,10,10,NULL,NULL),"
                        "('P1',78,'X1',1,'other supplier',1,1,1000,1000,NULL,NULL)"));
    m_ctrl->PrintBill(false, pdf(QStringLiteral("inv.pdf")));
    QCOMPARE(printed(QStringLiteral("InvHm")), (QStringList{QStringLiteral("H2"), QStringLiteral("H1")}));
    QCOMPARE(printed(QStringLiteral("InvMon")), (QStringList{QStringLiteral("5/24"), QStringLiteral("3/24")}));
    // Invoices come latest first. Submitted amounts of H1 are 8 x 6, 8 x 6 and 3 x 5, together
    // 111; forced values don't enter here.
    QCOMPARE(printed(QStringLiteral("InvAlutMugash")), (QStringList{QStringLiteral("20.00"), QStringLiteral("111.00")}));
    // Approved amounts take the smaller quantity and the smaller price, 8 x 5 = 40, unless forced
    // values are given, 12 x 7 = 84. A line without quantity adds nothing, so H1 has 124. The
    // deduction is submitted less approved and may go below zero: 111 less 124 is -13.
    QCOMPARE(printed(QStringLiteral("InvAlutMeushar")), (QStringList{QStringLiteral("20.00"), QStringLiteral("124.00")}));
    QCOMPARE(printed(QStringLiteral("InvKizuz")), (QStringList{QStringLiteral("0.00"), QStringLiteral("-13.00")}));
    // VAT is taken on the approved amount: 17 % of 124 is 21.08, which brings H1 to 145.08. H2 has
    // no VAT rate and counts as 0, so the total is 20.00 + 145.08 = 165.08.
    QCOMPARE(printed(QStringLiteral("InvMam")), (QStringList{QStringLiteral("0.00"), QStringLiteral("21.08")}));
    QCOMPARE(printed(QStringLiteral("InvTot")), (QStringList{QStringLiteral("20.00"), QStringLiteral("145.08")}));
    QCOMPARE(printed(QStringLiteral("InvSumTot")), QStringList{QStringLiteral("165.08")});
    QCOMPARE(printed(QStringLiteral("InvSumAlutMugash")), QStringList{QStringLiteral("131.00")});
    QVERIFY(printed(QStringLiteral("HeadingLabel")).contains(QStringLiteral("רכוז חשבוניות")));
}

void tst_BillPages::newClausesBetweenStamps()
{
    settings(QStringLiteral("HH_PrintRikuzNewSa=1"));
    contract();
    item(QStringLiteral("1010101"), 1, 10);    // before bill 1's stamp
    item(QStringLiteral("1010102"), 2, 10);    // at bill 1's stamp
    item(QStringLiteral("1010103"), 3, 10);    // between, out of the total
    item(QStringLiteral("1010104"), 4, 10);    // at bill 2's stamp
    exec(QStringLiteral("UPDATE ctKK SET DoSikum=0 WHERE Sa='1010103'"));
    select();
    bill(1);
    report(1, QStringLiteral("1010101"), 1);
    m_dm->CalculateBill(1, false);
    bill(2);
    m_dm->CalculateBill(2, false);
    // The clauses are placed exactly on the two stamps and on either side of the first, with
    // fractions of a second, so that a comparison rounded to whole seconds would show. The stamps
    // are written after both calculations.
    exec(QStringLiteral("UPDATE ctHH SET TimeHafaka=TIMESTAMP '2024-03-01 10:00:00.250' WHERE Num=1;"
                        "UPDATE ctHH SET TimeHafaka=TIMESTAMP '2024-04-01 10:00:00.500' WHERE Num=2;"
                        "UPDATE ctKK SET TimeInserted=CASE Sa WHEN '1010101' THEN TIMESTAMP '2024-02-01 00:00:00'"
                        " WHEN '1010102' THEN TIMESTAMP '2024-03-01 10:00:00.250'"
                        " WHEN '1010103' THEN TIMESTAMP '2024-03-15 00:00:00'"
                        " ELSE TIMESTAMP '2024-04-01 10:00:00.500' END"));
    locate(2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("newsa.pdf")));
    // Bill 2 covers the time from bill 1's stamp, included, up to its own stamp, excluded. So
    // 1010102 is listed, having come in at bill 1's stamp, and 1010104 is not.
    QCOMPARE(printed(QStringLiteral("NewSa")), (QStringList{QStringLiteral("1.01.01.02"), QStringLiteral("1.01.01.03")}));
    // Contract amounts: 2 x 10 = 20.00 for the first, and 0.00 for the clause taken out of the
    // contract total, which is listed all the same.
    QCOMPARE(printed(QStringLiteral("NewShk")), (QStringList{QStringLiteral("20.00"), QStringLiteral("0.00")}));
    QCOMPARE(printed(QStringLiteral("NewPrcAfterHan")).first(), QStringLiteral("10.00"));
    QVERIFY(printed(QStringLiteral("HeadingLabel")).contains(QStringLiteral("רכוז סעיפים חדשים")));
    // The first bill lists what came before its stamp.
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("newsa1.pdf")));
    // The first bill has no lower limit. Its upper one is excluded too, so 1010102, at the very
    // stamp, is left for bill 2 and no clause is listed twice.
    QCOMPARE(printed(QStringLiteral("NewSa")), QStringList{QStringLiteral("1.01.01.01")});
    // A bill without a stamp has no such page.
    exec(QStringLiteral("UPDATE ctHH SET TimeHafaka=NULL WHERE Num=2"));
    locate(2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("newsa0.pdf")));
    QVERIFY(printed(QStringLiteral("NewSa")).isEmpty());
    QVERIFY(!printed(QStringLiteral("HeadingLabel")).contains(QStringLiteral("רכוז סעיפים חדשים")));
}

void tst_BillPages::chargesPages()
{
    contract();
    item(QStringLiteral("1010101"), 100, 10);
    select();
    bill(1);
    report(1, QStringLiteral("1010101"), 1);
    m_dm->CalculateBill(1, false);
    locate(1);
    // No charges: neither page.
    try {
        // An exception thrown by the printout is turned into a test failure that carries its
        // message, which says more than an uncaught exception would.
        m_ctrl->PrintBill(false, pdf(QStringLiteral("nocharges.pdf")));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QVERIFY(printed(QStringLiteral("ChgTeur")).isEmpty());
    QVERIFY(!printed(QStringLiteral("TitleLabel")).contains(QStringLiteral("חיובי ספקים")));
    m_ui.superUser = true;
    // Lines of one date by number then item; other contracts' clauses by
    // work month, source bill and clause.
    exec(QStringLiteral("INSERT INTO ctHH_HiyuvKbl (IsTm,Pr,Tpr,Num,Spk,Hm,Ln,Tar,SpkName,Item,Teur,TeurYm,Kam,Prc,Tot) VALUES "
                        "(0,'P1','C',1,7,'B2',1,'2024-02-01','Supplier','I1','late number',NULL,1,10,10),"
                        "(0,'P1','C',1,7,'A1',2,'2024-02-01','Supplier','I9','same number, later item',NULL,1,20,20),"
                        "(0,'P1','C',1,7,'A1',1,'2024-02-01','Supplier','I2','same number, first item',NULL,1,30,30),"
                        "(0,'P1','C',1,7,'Z9',1,'2024-01-20','Supplier','I5','earlier date',NULL,2,2.5,5),"
                        "(0,'P1','C',2,7,'Q1',1,'2024-01-01','Supplier','I1','other bill',NULL,1,1,1)"));
    // By work month the clause of February comes first. The two of March follow by source bill, 1
    // before 2, although their clause codes, 0101009 and 0101002, would sort the other way round.
    exec(QStringLiteral("INSERT INTO ctHH_HiyuvKbl_2 (Pr,Tpr,Num,SourceTpr,SourceNum,Sa,Teur,TeurYm,Kam,Prc,Tot,KblName,WorkMon) "
                        "VALUES ('P1','C',1,'O',2,'0101002','b',NULL,1,5,5,'Other','2024-03-15'),"
                        "('P1','C',1,'O',1,'0101009','a',NULL,1,7,7,'Other','2024-03-15'),"
                        "('P1','C',1,'O',3,'0101001','c',NULL,1,9,9,'Other','2024-02-15')"));
    try {
        m_ctrl->PrintBill(false, pdf(QStringLiteral("charges.pdf")));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(printed(QStringLiteral("ChgTeur")),
             (QStringList{QStringLiteral("earlier date"), QStringLiteral("same number, first item"),
                          QStringLiteral("same number, later item"), QStringLiteral("late number"), QStringLiteral("c"),
                          QStringLiteral("a"), QStringLiteral("b")}));
    // One total for each page: 5 + 30 + 20 + 10 = 65 for the suppliers and 9 + 7 + 5 = 21 for the
    // contractors. The first would be 66 if the row of bill 2 were let in.
    QCOMPARE(printed(QStringLiteral("ChgSumTot")), (QStringList{QStringLiteral("65.00"), QStringLiteral("21.00")}));
    QCOMPARE(printed(QStringLiteral("ChgWorkMon")),
             (QStringList{QStringLiteral("2/24"), QStringLiteral("3/24"), QStringLiteral("3/24")}));
    QCOMPARE(printed(QStringLiteral("ChgTar")).first(), QStringLiteral("20/01/2024"));
    const QStringList titles = printed(QStringLiteral("TitleLabel"));
    QVERIFY(titles.indexOf(QStringLiteral("חיובי ספקים")) < titles.indexOf(QStringLiteral("חיובי קבלנים")));
}

void tst_BillPages::budgetControlPage()
{
    // The bill's resources M1 (budgeted) and M'2 (absent from the saved
    // data, its quote bound as a value); saved months after the bill's
    // work month (3/24) only, so the nearest later one (6/24) shows.
    settings(QStringLiteral("AddTkzMashToBill=1"));
    contract();
    item(QStringLiteral("1010101"), 100, 10);
    select();
    bill(1);
    report(1, QStringLiteral("1010101"), 1);
    m_dm->CalculateBill(1, false);
    locate(1);
    // Printed first without saved control data, in which case the page must not be among the
    // printed ones even though its setting is on.
    m_ctrl->PrintBill(false, pdf(QStringLiteral("nocontrol.pdf")));
    QVERIFY(!m_ctrl->PageNames().contains(QStringLiteral("DiziduControlReport")));
    exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M''2','Quoted')"));
    exec(QStringLiteral("INSERT INTO ctHH_Mash (Pr,Tpr,Num,Mash) VALUES ('P1','C',1,'M''2') ON CONFLICT DO NOTHING"));
    // June has two rows for M1, to be summed, and September one with a budget of 0. M9 is saved
    // but doesn't belong to the bill, so it must not appear.
    exec(QStringLiteral("INSERT INTO ControlRep_SavedInfo (Pr,Mon,Mash,Sp,Tkz_AdKo_Kam,Nizul_AdKo_Kam,Tkz_Adko_Alut,Nizul_Adko_Alut) "
                        "VALUES ('P1','2024-06-15','M1','*',100,80,1000,900),('P1','2024-06-15','M1','A',100,20,1000,0),"
                        "('P1','2024-09-15','M1','*',0,5,0,50),('P1','2024-06-15','M9','*',1,1,1,1)"));
    m_ctrl->PrintBill(false, pdf(QStringLiteral("control.pdf")));
    QVERIFY(m_ctrl->PageNames().contains(QStringLiteral("DiziduControlReport")));
    // Both resources of the bill are listed, with the quoted code first. M'2 has no saved data, so
    // its quantity and percent cells are blank while its description still prints.
    QCOMPARE(printed(QStringLiteral("Detail_Mash")), (QStringList{QStringLiteral("M'2"), QStringLiteral("M1")}));
    // M1's two rows of the month summed: 200 budgeted, 100 used, 50 %.
    QCOMPARE(printed(QStringLiteral("Detail_Tkz_AdKo_Kam")), (QStringList{QString(), QStringLiteral("200")}));
    QCOMPARE(printed(QStringLiteral("Detail_AhuzStia_AdKo_Kam")), (QStringList{QString(), QStringLiteral("50")}));
    QCOMPARE(printed(QStringLiteral("Detail_TeurMash")).first(), QStringLiteral("Quoted"));
    QString text;
    // The caption with the month is found by part of its text, whichever item holds it, and its
    // end gives the month the page chose.
    for (const TReportPage &page : m_ctrl->HHRep->QRPrinter()->Document().pages)
        for (const TReportPrimitive &p : page.primitives)
            if (p.text.contains(QStringLiteral("כמויות מצטברות עד")))
                text = p.text;
    QVERIFY2(text.endsWith(QStringLiteral("6/24")), qPrintable(text));
    // A month with budget 0: no deviation percent.
    exec(QStringLiteral("UPDATE ctHH SET WorkMon='2024-10-15' WHERE Tpr='C' AND Num=1"));
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("control0.pdf")));
    QCOMPARE(printed(QStringLiteral("Detail_AhuzStia_AdKo_Kam")), (QStringList{QString(), QString()}));
    QCOMPARE(printed(QStringLiteral("Detail_Nizul_AdKo_Kam")).last(), QStringLiteral("5"));
}

void tst_BillPages::allPagesInOrder()
{
    // The worked contract with every optional page on: the reader finds
    // each page's title once, in the printout's order.
    settings(QStringLiteral("SikumOnFirstPage=0,DispDafSikumMash=1,DispDafSikumMashAfterHatimot=1,AddRikuzHHToHH=1,"
                            "HH_PrintRikuzNewSa=1,AddTkzMashToBill=1"));
    workedBills();
    // The stamps fall one day after the bill dates, on 16 March, 16 April and 16 May. The clause
    // time of 20 April lies between the last two, which gives bill 3 a page of new clauses.
    exec(QStringLiteral("UPDATE ctHH SET TimeHafaka=Tar+INTERVAL '1 day'; UPDATE ctKK SET TimeInserted=TIMESTAMP '2024-04-20'"));
    exec(QStringLiteral("INSERT INTO Hm (Pr,Spk,Hm,Tar,WorkMom,AhuzMam) VALUES ('P1',77,'H1','2024-03-01','2024-03-15',17)"));
    exec(QStringLiteral("INSERT INTO HmDet (Pr,Spk,Hm,Ln,Teur,Kam,KamMugash,Prc,PrcMugash) VALUES ('P1',77,'H1',1,'x',1,1,5,5)"));
    exec(QStringLiteral("INSERT INTO ControlRep_SavedInfo (Pr,Mon,Mash,Sp,Tkz_AdKo_Kam,Nizul_AdKo_Kam,Tkz_Adko_Alut,Nizul_Adko_Alut) "
                        "VALUES ('P1','2024-04-15','M1','*',100,80,1000,900)"));
    m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), 3);
    const QString file = pdf(QStringLiteral("all.pdf"));
    m_ctrl->PrintBill(false, file);
    // Leaves a copy of the printout outside the temporary directory, which is deleted at the end
    // of the run. The old copy is removed first, because QFile::copy doesn't overwrite an existing
    // file.
    const QString out = qEnvironmentVariable("NUK_TEST_OUT") + QStringLiteral("/bills");
    QDir().mkpath(out);
    QFile::remove(out + QStringLiteral("/bill-all-pages.pdf"));
    QFile::copy(file, out + QStringLiteral("/bill-all-pages.pdf"));
    const QStringList names = m_ctrl->PageNames();
    const QStringList expectedNames{QStringLiteral("HHRep_Perut"), QStringLiteral("HHRep_Prakim"), QStringLiteral("HHRep_Rikuz"),
                                    QStringLiteral("HHRep_Hit"), QStringLiteral("HHRep_Sikum"), QStringLiteral("HHRep_Eishurim"),
                                    QStringLiteral("HHRep_RikuzHeshbonot"), QStringLiteral("HHRep_RikuzHm"),
                                    QStringLiteral("HHRep_NewSa"), QStringLiteral("HHRep_Mash"),
                                    QStringLiteral("DiziduControlReport")};
    qsizetype last = -1;
    // The positions must rise strictly. A missing page fails as well, since its index of -1 is not
    // greater than the starting value.
    for (const QString &n : expectedNames) {
        QVERIFY2(names.indexOf(n) > last, qPrintable(n + QStringLiteral(" out of order in ") + names.join(QLatin1Char(','))));
        last = names.indexOf(n);
    }
    // The titles as the reader meets them, sheet after sheet.
    QStringList texts;
    for (const TReportPage &page : m_ctrl->HHRep->QRPrinter()->Document().pages)
        for (const TReportPrimitive &p : page.primitives)
            if (p.kind == TReportPrimitive::Text)
                texts << p.text;
    // Each search starts just after the title found before, so the titles must follow one another
    // in this order. Whole texts are compared, which is why the short title of the index summary
    // isn't found inside the longer title of the chapters page.
    qsizetype at = 0;
    for (const QString &title : {QStringLiteral("ריכוז פרקים"), QStringLiteral("ריכוז"), QStringLiteral("חישוב התיקרויות"),
                                 QStringLiteral("רכוז חשבונות"), QStringLiteral("רכוז חשבוניות"),
                                 QStringLiteral("רכוז סעיפים חדשים"), QStringLiteral("מצטבר  לפני מע\"מ"),
                                 QStringLiteral("תקציב משאבים")}) {
        const qsizetype found = texts.indexOf(title, at);
        QVERIFY2(found >= 0, qPrintable(title));
        at = found + 1;
    }
    // pdftotext ends each page with a form feed, so their count is the number of pages in the file
    // and must agree with the report's own count.
    QCOMPARE(m_ctrl->HHRep->PageCount(), int(pdfText(file).count(QLatin1Char('\f'))));
}

namespace {

// The execution matrix of a contract: rows clauses, spaces SPC01.. as
// columns; clause r is not in space n when (r + n) % 7 == 0; space 1 has
// a percent of 50.
std::unique_ptr<TDataSet> pivot(int rows, int spaces, const QString &longAt = QString(), int longRow = -1)
{
    // The caller owns the dataset, while the report is handed a plain pointer to it. The tests
    // declare the dataset before the report, so it is destroyed after it.
    auto ds = std::make_unique<TDataSet>();
    ds->SetName(QStringLiteral("Tb_DivSp"));
    ds->AddField(QStringLiteral("Sa"), TFieldType::ftString, 15);
    ds->AddField(QStringLiteral("Teur"), TFieldType::ftString, 3500);
    ds->AddField(QStringLiteral("LookYm"), TFieldType::ftString, 10);
    ds->AddField(QStringLiteral("AlutBtz"), TFieldType::ftFloat);
    // Four fields for each space: kt_ has the code for the heading, xy_ tells with 1 or 0 whether
    // the clause is in the space, xz_ has the quantity and Sp_ the percent. The fields must all be
    // defined before the dataset is opened.
    for (int n = 1; n <= spaces; ++n) {
        ds->AddField(QStringLiteral("kt_%1").arg(n), TFieldType::ftString, 10);
        ds->AddField(QStringLiteral("xy_%1").arg(n), TFieldType::ftFloat);
        ds->AddField(QStringLiteral("xz_%1").arg(n), TFieldType::ftFloat);
        ds->AddField(QStringLiteral("Sp_%1").arg(n), TFieldType::ftFloat);
    }
    ds->Open();
    for (int r = 0; r < rows; ++r) {
        ds->Append();
        // The last two digits repeat after 100 rows, so in the form of 500 clauses the codes
        // aren't unique; the descriptions are numbered without repeating.
        ds->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("10101%1").arg(r % 100, 2, 10, QLatin1Char('0')));
        ds->FieldByName(QStringLiteral("Teur")).SetAsString(r == longRow ? longAt : QStringLiteral("Clause %1").arg(r));
        ds->FieldByName(QStringLiteral("AlutBtz")).SetAsFloat(r * 10);
        for (int n = 1; n <= spaces; ++n) {
            ds->FieldByName(QStringLiteral("kt_%1").arg(n)).SetAsString(QStringLiteral("SPC%1").arg(n, 2, 10, QLatin1Char('0')));
            // In row 0 the cell of space 7 is the first one out, as 0 + 7 divides by 7. The
            // quantity is r + n, so clause 0 has 1 in space 1 and 6 in space 6, values the sheet
            // test looks for.
            ds->FieldByName(QStringLiteral("xy_%1").arg(n)).SetAsFloat((r + n) % 7 == 0 ? 0 : 1);
            ds->FieldByName(QStringLiteral("xz_%1").arg(n)).SetAsFloat(r + n);
            if (n == 1)
                ds->FieldByName(QStringLiteral("Sp_%1").arg(n)).SetAsFloat(50);
        }
        ds->Post();
    }
    // The rows are settled as stored data and the cursor goes back to the first one, so the report
    // doesn't start from the last row appended.
    ds->AcceptChanges();
    ds->First();
    return ds;
}

} // namespace

void tst_BillPages::preparationFormSheetsAcross_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("firstHeadings");
    // A sheet has room for 11 spaces. With 23 the second sheet begins at space 12 and the third at
    // space 23, which stands there alone.
    QTest::newRow("11 spaces: one sheet across") << 11 << QStringList{QStringLiteral("SPC01")};
    QTest::newRow("23 spaces: three sheets per rows")
        << 23 << QStringList{QStringLiteral("SPC01"), QStringLiteral("SPC12"), QStringLiteral("SPC23")};
}

void tst_BillPages::preparationFormSheetsAcross()
{
    QFETCH(int, columns);
    QFETCH(QStringList, firstHeadings);
    contract();
    select();
    auto ds = pivot(60, columns);
    TTofesHahanaRep rep(*m_dm, ds.get());
    // The number of spaces is set before Prepare(), which lays out the sheets from it.
    rep.SpaceColumns = columns;
    rep.BillNumber = QStringLiteral("4");
    rep.Prepare();
    const auto &pages = rep.QRPrinter()->Document().pages;
    const int across = int(firstHeadings.size());
    // Sixty clauses need at least two groups of sheets, so the checks below also see a group that
    // isn't the first. The sheet count must be a multiple of the sheets across, as no group may be
    // left incomplete.
    QVERIFY(pages.size() >= size_t(2 * across));
    QCOMPARE(int(pages.size()) % across, 0);
    for (size_t p = 0; p < pages.size(); ++p) {
        // Each sheet's first heading is its group's first space; the
        // same clauses print on every sheet of a group.
        const TReportPrimitive *k1 = pages[p].FindByName(QStringLiteral("K_1"));
        QVERIFY(k1);
        QVERIFY2(k1->text.startsWith(firstHeadings[int(p) % across]), qPrintable(k1->text));
        // Sheets run across first and then down. With three across, sheet 5 is the third of its
        // group, and 5 less 5 % 3 leads back to sheet 3, the first of that group, whose clause
        // codes must be the same.
        if (int(p) % across) {
            QStringList here, first;
            for (const TReportPrimitive &x : pages[p].primitives)
                if (x.name == QLatin1String("Sa") && x.kind == TReportPrimitive::Text)
                    here << x.text;
            for (const TReportPrimitive &x : pages[p - size_t(int(p) % across)].primitives)
                if (x.name == QLatin1String("Sa") && x.kind == TReportPrimitive::Text)
                    first << x.text;
            QCOMPARE(here, first);
        }
    }
    // Past the last space: an empty heading; a grey cell where the clause
    // is not in the space; a quantity with an empty second line.
    if (columns == 23)
        QCOMPARE(pages[2].FindByName(QStringLiteral("K_2"))->text, QString());
    const TReportPrimitive *f1 = nullptr, *f6 = nullptr;
    for (const TReportPrimitive &x : pages[0].primitives) {
        if (x.kind != TReportPrimitive::Text)
            continue;
        if (x.name == QLatin1String("F_1") && !f1)
            f1 = &x; // clause 0, space 1: 1, 50 %
        if (x.name == QLatin1String("F_6") && !f6)
            f6 = &x;
    }
    QVERIFY(f1 && f6);
    // Space 1 has a percent, so its cell has the quantity and below it the percent. Space 6 has
    // none, and its second line is a single blank, which keeps the cell at two lines.
    QCOMPARE(f1->text, QStringLiteral("1.00\n50.00%"));
    QCOMPARE(f6->text, QStringLiteral("6.00\n "));
    bool grey = false;
    for (const TReportPrimitive &x : pages[0].primitives)
        grey = grey || (x.name == QLatin1String("F_7") && x.fill == QColor(201, 201, 201));
    QVERIFY(grey); // clause 0 is not in space 7
}

void tst_BillPages::preparationFormLongDescription()
{
    // A description of many lines near a sheet's end moves its row to the
    // next sheet whole.
    contract();
    select();
    const QString longText = QStringLiteral("word ").repeated(100);
    // Row 18 of 40 gets a description of 500 characters, placed so that the rows before it leave
    // too little room on the first sheet.
    auto ds = pivot(40, 5, longText, 18);
    TTofesHahanaRep rep(*m_dm, ds.get());
    rep.SpaceColumns = 5;
    const auto plan = rep.Plan();
    auto at = std::find_if(plan.begin(), plan.end(), [](const TTofesHahanaRep::TPlannedRow &r) { return r.row == 18; });
    // The plan is checked before the form is laid out: the row must be found and be marked as
    // starting a sheet. The drawn result is then compared with that promise.
    QVERIFY(at != plan.end() && at->newSheet);
    rep.Prepare();
    // The row stands whole on the sheet it starts, first under the headings.
    bool seen = false;
    for (const TReportPage &page : rep.QRPrinter()->Document().pages) {
        bool first = true;
        for (const TReportPrimitive &x : page.primitives) {
            if (x.kind != TReportPrimitive::Text || x.name != QLatin1String("Teur"))
                continue;
            // Spaces at the ends are ignored in the comparison, as the long text ends with one. An
            // exact match of the whole text also shows that the description wasn't split over two
            // sheets.
            if (x.text.trimmed() == longText.trimmed()) {
                seen = true;
                QVERIFY(first);
                // The margin is given in millimetres and the positions in report units, so it is
                // converted before being taken off the sheet's height.
                QVERIFY(x.rect.bottom() <= page.size.height() - ReportUnitsFromMm(rep.BottomMargin));
            }
            first = false;
        }
    }
    QVERIFY(seen);
}

void tst_BillPages::preparationFormPdf()
{
    // 30 spaces, 500 clauses: the sheets the plan computes, every space's
    // code once on the heading of each sheet of its group.
    contract();
    select();
    auto ds = pivot(500, 30);
    TTofesHahanaRep rep(*m_dm, ds.get());
    rep.SpaceColumns = 30;
    const auto plan = rep.Plan();
    // The first sheet has no mark in the plan, so one is added to the number of marked rows.
    // Thirty spaces at 11 to a sheet need three sheets across, and the total must divide by three.
    const int sheets = int(std::count_if(plan.begin(), plan.end(), [](const auto &r) { return r.newSheet; })) + 1;
    QCOMPARE(sheets % 3, 0);
    rep.Prepare();
    const QString file = pdf(QStringLiteral("form.pdf"));
    QVERIFY(ReportToPdf(rep.QRPrinter(), file));
    const QString out = qEnvironmentVariable("NUK_TEST_OUT") + QStringLiteral("/bills");
    QDir().mkpath(out);
    QFile::remove(out + QStringLiteral("/preparation-form.pdf"));
    QFile::copy(file, out + QStringLiteral("/preparation-form.pdf"));
    const QString text = pdfText(file);
    // Compares three views of one number: the sheets planned, those in the PDF, and how often each
    // space's code appears. A code is printed on one sheet of each group, which makes a third of
    // the sheets.
    QCOMPARE(int(text.count(QLatin1Char('\f'))), sheets);
    for (int n = 1; n <= 30; ++n)
        QCOMPARE(int(text.count(QStringLiteral("SPC%1").arg(n, 2, 10, QLatin1Char('0')))), sheets / 3);
}

// Supplies the main function that runs the slots declared in the class. The generated file
// included below it is needed because the Q_OBJECT class is defined in this source file and not in
// a header. A test body may still follow, as its slot is declared above.
QTEST_MAIN(tst_BillPages)
#include "tst_BillPages.moc"

void tst_BillPages::preparationFormBlankGrid()
{
    // Five spaces: the new-clauses grid has a cell under each of the five
    // headings and none past them.
    contract();
    select();
    auto ds = pivot(3, 5);
    TTofesHahanaRep rep(*m_dm, ds.get());
    rep.SpaceColumns = 5;
    rep.Prepare();
    const auto &pages = rep.QRPrinter()->Document().pages;
    QVERIFY(!pages.empty());
    // Three clauses leave room for the grid of new clauses below them, and it is looked for on the
    // last sheet. With five spaces there is one sheet across, so its columns can be compared with
    // the headings of the first sheet.
    const auto &last = pages.back();
    // The sixth round checks the limit: no cell may exist there. For the first five the cell must
    // start at the same left edge as its heading, compared exactly, since both come from the same
    // column layout.
    for (int i = 1; i <= 6; ++i) {
        const TReportPrimitive *cell = last.FindByName(QStringLiteral("BlankSp0_%1").arg(i));
        QVERIFY2((cell != nullptr) == (i <= 5), qPrintable(QString::number(i)));
        if (cell) {
            const TReportPrimitive *heading = pages.front().FindByName(QStringLiteral("K_%1").arg(i));
            QVERIFY(heading);
            QCOMPARE(cell->rect.left(), heading->rect.left());
        }
    }
}
