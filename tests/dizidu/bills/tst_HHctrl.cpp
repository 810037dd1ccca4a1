// The printed bill as its reader sees it: which pages, in which order, the
// title and its warnings, the detail rows of each print mode, the approval
// lines, page numbers through the whole printout, and failures that are
// reported and leave nothing behind.
#include "dizidu/bills/Bills.h"
#include "ui/reports/HHRep_Hatimot.h"
#include "dizidu/bills/HHRep_Eishurim.h"
#include "dizidu/bills/HHRep_Perut.h"
#include "dizidu/bills/HHctrl.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QRPreview.h"
#include "platform/report/ReportItems.h"
#include "ui/reports/NukPrev.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Lets one test switch the read-only answer while the objects built on m_ui are alive. init()
// assigns a fresh PrintTestUi before each test, so the flag, the granted rights and the collected
// messages do not carry over.
class PrintTestUi : public BillsTestUi
{
public:
    bool readOnly = false;
    bool ReadOnlySystem() override { return readOnly; }
};

// Answers yes to each question and shows nothing, so the approval engine cannot stop a test run on
// a dialog. AskRemark accepts without touching the answer, which leaves the remark as the caller
// initialised it.
class QuietApprovalUi : public TApprovalUi
{
public:
    void ShowMessage(const QString &) override {}
    bool AskOkCancel(const QString &) override { return true; }
    bool AskRemark(const TRemarkRequest &, TRemarkAnswer &) override { return true; }
};

// A page of the printout that a later part of the program builds: a title
// band with its name.
class StandIn : public TBillReportPage
{
public:
    // The height goes to both the title band and the summary band, so a page takes at least twice
    // that amount: 40 by default, 600 for the tall page of pageSavingDryRuns.
    StandIn(TDM &dm, const QString &name, QObject *owner, double height = 20) : TBillReportPage(dm, name, owner)
    {
        TitleBand1->Height = height;
        // The item's name is the same on each of these pages while the caption is the page's own
        // name, so printed("StandIn") gives one entry for each such page in the printout.
        auto &l = TitleBand1->Add<TQRLabel>(QStringLiteral("StandIn"));
        l.Caption = name;
        l.Width = 300;
        // The summary band gives the page an end as well as a start. pageSavingDryRuns compares
        // the sheet of the title with the sheet of the summary to see whether the page was split.
        TQRBand &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand"));
        summary.Height = height;
        SetSummaryBand(&summary);
    }
};

// Names that standIns() registers. HHRep_Perut, HHRep_Eishurim, HHRep_Hatimot and
// HoraatTashlumEishurim are absent because the tests exercise the controller's own pages for
// those. A test that skips standIns() prints without the pages listed here.
const QStringList kLaterPages{QStringLiteral("HHRep_DafMovil"),        QStringLiteral("HHRep_DafMovil2"),
                              QStringLiteral("HHRep_Prakim"),          QStringLiteral("HHRep_RikuzSp"),
                              QStringLiteral("HHRep_HiyuvKbl"),        QStringLiteral("HHRep_HiyuvKbl_2"),
                              QStringLiteral("HHRep_Rikuz"),           QStringLiteral("HHRep_Hit"),
                              QStringLiteral("HHRep_Sikum"),           QStringLiteral("HHRep_Mash"),
                              QStringLiteral("HHRep_MoedTash"),        QStringLiteral("HHRep_RikuzHeshbonot"),
                              QStringLiteral("HHRep_RikuzHm"),         QStringLiteral("HHRep_NewSa")};

// Reads a PDF back through the external pdftotext tool, with "-" sending the text to standard
// output. The tool ends each page with a form feed, which manyPagesPdf uses to split the text into
// sheets. If the tool cannot be started the result is empty and the caller's comparison fails.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // Waits up to 120 seconds, because the output is read in one go afterwards and a printout of
    // over a hundred pages takes the tool some time.
    p.waitForFinished(120000);
    // Without the direction marks pdftotext wraps Hebrew runs in.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
}

} // namespace

// Each test, and each row of a data-driven test, gets its own database, data module, approval
// engine and controller from init(). The usual path is to change rows with SQL, call locate() for
// a bill, print it to a PDF in m_dir, and then read the outcome from PageNames(), printed() or the
// printer's document.
class tst_HHctrl : public QObject
{
    Q_OBJECT
private:
    // Declared in order of dependence: the data module works on the database, the engine on the
    // data module's connection, the controller on both. Members are destroyed in reverse order, so
    // this order matches what cleanup() does by hand.
    std::unique_ptr<TestDatabase> m_db;
    PrintTestUi m_ui;
    QuietApprovalUi m_approvalUi;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TApprovalEngine> m_engine;
    std::unique_ptr<THHctrl> m_ctrl;
    // One folder for the whole run, not one per test, so files of earlier tests are still there.
    // Tests that check that no file was written therefore need a file name no other test uses.
    QTemporaryDir m_dir;

    void exec(const QString &sql) { m_db->exec(sql); }
    // Setup columns, and the one this printout reads from Setup_Ext1.
    void settings(const QString &assignments)
    {
        // Splits on commas and sorts each assignment by its first characters, so a value may not
        // contain a comma and no space may follow one. "SikumOnFirstPage=0,SavePdfAfterHafaka=1"
        // updates Setup with the first part and Setup_Ext1 with the second.
        QStringList setup, ext;
        for (const QString &a : assignments.split(QLatin1Char(',')))
            (a.startsWith(QLatin1String("SavePdfAfterHafaka")) ? ext : setup) << a;
        // An empty list is skipped because an UPDATE with nothing after SET is not valid SQL.
        if (!setup.isEmpty())
            exec(QStringLiteral("UPDATE Setup SET ") + setup.join(QLatin1Char(',')));
        if (!ext.isEmpty()) {
            // An UPDATE of a table without rows succeeds and changes nothing, so a row is inserted
            // first if there is none.
            exec(QStringLiteral("INSERT INTO Setup_Ext1 (Num) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM Setup_Ext1)"));
            exec(QStringLiteral("UPDATE Setup_Ext1 SET ") + ext.join(QLatin1Char(',')));
        }
    }

    // Contract T1 of project P1 (expense, building/chapter/item codes),
    // versions 0..3; items 0101001 (reported at bills 1 and 3, linked),
    // 0101002 (never reported), 0102003 (reported at bill 3, not linked,
    // charged to another contract, 10 % discount); bills 1..3.
    void worked()
    {
        exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','מגדל',1)"));
        // The same contract, items and discount are written for each version from 0 to 3, so
        // whichever version a bill refers to, the prices and expected sums are the same.
        for (int v = 0; v <= 3; ++v) {
            // The lengths 2, 2 and 3 cut an item code into building, chapter and item: 0102003
            // prints as 01.02.003. The sub-chapter has a length too, but WithTatPrk is 0, so it
            // takes no digits from the code.
            exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Hoz_KblCode,Sug,IsSp,Mash,MivneLen,PrkLen,"
                                "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',%1,'שלד','בונה',"
                                "77,2,0,'M1',2,2,2,3,1,1,0,1)")
                     .arg(v));
            // All three items have DoSikum and DoHan set; the third has DoHit 0, which detailCells
            // expects to see as a "*" after its kind. Contract quantities are 10, 10 and 4, and
            // the first is exceeded on purpose by bill 3.
            exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,Mash,TprLeHiyuv) "
                                "VALUES ('P1','T1',%1,'0101001','קירות','M',1,10,100,1,1,1,'M1',NULL),"
                                "('P1','T1',%1,'0101002','רצפות','M',1,10,50,1,1,1,'M1',NULL),"
                                "('P1','T1',%1,'0102003','דלתות','M',1,4,200,1,1,0,'M1','T9')")
                     .arg(v));
            // Chapter 02 at a 10 % discount.
            exec(QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','T1',%1,'01','02',10)").arg(v));
        }
        billRows();
        // Quantities are cumulative up to the bill, not additions: item 0101001 goes from 4 at
        // bill 1 to 12 at bill 3, so bill 3 shows 8 for its own month. Bill 2 has no rows, and
        // item 0101002 has none at any bill.
        exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T1',1,'0101001',4),"
                            "('P1','T1',3,'0101001',12),('P1','T1',3,'0102003',2)"));
    }
    void billRows()
    {
        // Kept apart from worked() because failuresAreReported deletes the bills and then needs
        // them back. The work months January to March 2026 are what the titles print as 1/26, 2/26
        // and 3/26.
        exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon,Tar) VALUES "
                            "('P1','T1',1,1,0,TIMESTAMP '2026-01-15 00:00:00',TIMESTAMP '2026-02-01 10:00:00'),"
                            "('P1','T1',2,1,0,TIMESTAMP '2026-02-15 00:00:00',TIMESTAMP '2026-03-01 10:00:00'),"
                            "('P1','T1',3,1,0,TIMESTAMP '2026-03-15 00:00:00',TIMESTAMP '2026-04-01 10:00:00')"));
    }
    // Selects a bill of contract T1 for printing. The abort itself carries no explanation here,
    // since the message went to m_ui, so the messages are logged first. The exception is rethrown
    // because failuresAreReported expects it.
    void locate(int num)
    {
        try {
            m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("T1"), num);
        } catch (const NukAbort &) {
            qWarning() << "locate" << num << m_ui.messages;
            throw;
        }
    }
    // Must follow the creation of m_ctrl. A test may register another page under one of these
    // names afterwards, as pageSavingDryRuns does, and that later page is the one printed.
    void standIns()
    {
        for (const QString &name : kLaterPages)
            m_ctrl->RegisterPage(name, new StandIn(*m_dm, name, m_ctrl.get()));
    }
    // With false as PrintBill's first argument, passing this path writes the PDF there without
    // using a printer.
    QString pdf(const QString &name) const { return m_dir.filePath(name); }
    // The texts that items of that name printed, page after page.
    QStringList printed(const QString &item) const
    {
        // Reads the document of the latest printout. The kind is checked because a cell can also
        // leave a filled rectangle under the same name, as LookSug does. A cell of several lines
        // is one entry with newlines in it, and the list is empty if nothing of that name was
        // printed.
        QStringList out;
        for (const TReportPage &page : m_ctrl->HHRep->QRPrinter()->Document().pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.kind == TReportPrimitive::Text && p.name == item)
                    out << p.text;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        // The installation's own configuration names its finance manager.
        QDir(m_dir.path()).mkpath(QStringLiteral("xdg/Nuk Systems"));
        // The file lies in the XDG folder that the environment variable set below points to, and
        // paymentOrderApprovals expects the name from it in the finance row.
        QFile conf(m_dir.filePath(QStringLiteral("xdg/Nuk Systems/Contracts.conf")));
        // Opening for writing creates the file but not its folder, hence the mkpath before it.
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nFinanceManagerName=Finance Head\n");
        conf.close();
        // Set once, before init() builds the first data module, so that no configuration is looked
        // up in the machine's own folders first.
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("xdg")).toUtf8());
    }
    // Builds the world of one test. Global state and the user interface are reset first, then come
    // database, data module, engine and controller, each needing the one before it, and last the
    // settings and the bills.
    void init()
    {
        // A global that titles, englishMirrored and previewScreenshots leave at false. Without
        // this line the next test would print in English and its Hebrew texts would not match.
        HebrewInterface = true;
        m_ui = PrintTestUi();
        m_ui.rights << QStringLiteral("Tpr_Hozaot") << QStringLiteral("Tpr_HahnasotYazam");
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached outside the database, so the value of a test that set Kbl
        // to 1270 or 1000 would otherwise be used with this test's new database.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_engine = std::make_unique<TApprovalEngine>(m_dm->DB, m_approvalUi);
        m_engine->SetCurrentObjectKind(TApprovalEngine::kBill);
        m_ctrl = std::make_unique<THHctrl>(*m_dm);
        m_ctrl->Engine = m_engine.get();
        // A known starting point: the print options are off and no customer is set, so a test that
        // turns on one option sees the effect of that option alone.
        settings(QStringLiteral("SikumOnFirstPage=0,DispDafSikumMash=0,DispDafSikumMashAfterHatimot=0,ZimzumDapim=0,"
                                "AvoidPizul=0,AddRikuzHHToHH=0,HH_PrintRikuzNewSa=0,AddTkzMashToBill=0,MarkIsMakor=0,"
                                "ctForceEishurHH=0,SavePdfAfterHafaka=0,Kbl=NULL"));
        worked();
    }
    void cleanup()
    {
        // Reverse order of creation, so nothing is destroyed while something built on it still
        // exists.
        m_ctrl.reset();
        m_engine.reset();
        m_dm.reset();
        m_db.reset();
        // A global too. If a test stops in the middle of a printout with the mode on, the next
        // test must not inherit it.
        OldSystemIndexMode = false;
    }

    void composition_data();
    void composition();
    void removedStationsPrintTheHandwrittenForm();
    void savedFileNamedAfterTheBill();
    void frozenContractorPrintsNothing();
    void titles_data();
    void titles();
    void warningsLastAppliedFirst();
    void detailModes_data();
    void detailModes();
    void noBuildingLevelNoBuildingGroups();
    void detailsLineNamesProjectGroup();
    void detailCells();
    void approvalLines_data();
    void approvalLines();
    void paymentOrderApprovals();
    void englishMirrored();
    void previewScreenshots();
    void failuresAreReported();
    void oldSystemModeClearedOnEveryExit();
    void exportValuesOncePerPrintout();
    void pageSavingDryRuns();
    void manyPagesPdf();
};

void tst_HHctrl::composition_data()
{
    QTest::addColumn<QString>("setup");   // Setup assignments
    QTest::addColumn<int>("customer");    // Setup.Kbl, 0 for none
    QTest::addColumn<bool>("summaryOnly");
    QTest::addColumn<int>("stations");
    QTest::addColumn<bool>("linked");     // the contract is linked to the expense system
    QTest::addColumn<bool>("autoPdf");    // the printout is an automatic PDF save
    QTest::addColumn<QString>("pages");
    // These six pages move as one block: they stand before the summary, after the approvals, or
    // are left out together.
    const QString main = QStringLiteral("HHRep_Perut,HHRep_Prakim,HHRep_HiyuvKbl,HHRep_HiyuvKbl_2,HHRep_Rikuz,HHRep_Hit");
    QTest::newRow("plain: main pages, summary, handwritten approvals")
        << "SikumOnFirstPage=0" << 0 << false << 0 << false << false << main + ",HHRep_Sikum,HHRep_Eishurim";
    QTest::newRow("summary first: main pages after the approvals")
        << "SikumOnFirstPage=1" << 0 << false << 0 << false << false << "HHRep_Sikum,HHRep_Eishurim," + main;
    // This row and the next show that the summary-only request has an effect just when the summary
    // comes first. With SikumOnFirstPage=0 the same request still prints the six main pages.
    QTest::newRow("summary only, summary first: no main page")
        << "SikumOnFirstPage=1" << 0 << true << 0 << false << false << "HHRep_Sikum,HHRep_Eishurim";
    QTest::newRow("summary only, summary last: main pages still before it")
        << "SikumOnFirstPage=0" << 0 << true << 0 << false << false << main + ",HHRep_Sikum,HHRep_Eishurim";
    QTest::newRow("stations: signatures page")
        << "SikumOnFirstPage=0" << 0 << false << 3 << false << false << main + ",HHRep_Sikum,HHRep_Hatimot";
    // The signatures page is dropped when stations exist, the setting is 1 and the printout is an
    // automatic save. The next row keeps the first and third conditions but has the setting at 0,
    // and the page is back.
    QTest::newRow("stations, automatic PDF save: no approvals page")
        << "SikumOnFirstPage=0,SavePdfAfterHafaka=1" << 0 << false << 3 << false << true << main + ",HHRep_Sikum";
    QTest::newRow("stations, PDF without the automatic save: signatures page")
        << "SikumOnFirstPage=0" << 0 << false << 3 << false << true << main + ",HHRep_Sikum,HHRep_Hatimot";
    // Fixes the order of the optional pages: resources between summary and approvals, then the two
    // bill summaries, then the new clauses at the very end.
    QTest::newRow("resources before approvals, extras and new clauses")
        << "SikumOnFirstPage=0,DispDafSikumMash=1,AddRikuzHHToHH=1,HH_PrintRikuzNewSa=1" << 0 << false << 0 << false
        << false
        << main + ",HHRep_Sikum,HHRep_Mash,HHRep_Eishurim,HHRep_RikuzHeshbonot,HHRep_RikuzHm,HHRep_NewSa";
    // With the summary first, "after approvals" places the resources behind the main block as
    // well, so they end the printout.
    QTest::newRow("resources after approvals")
        << "SikumOnFirstPage=1,DispDafSikumMash=1,DispDafSikumMashAfterHatimot=1" << 0 << false << 0 << false << false
        << "HHRep_Sikum,HHRep_Eishurim," + main + ",HHRep_Mash";
    // The customer overrides the settings: SikumOnFirstPage=1 does not move the summary forward,
    // three stations bring no signatures page, and AddRikuzHHToHH=1 adds no bills summary.
    QTest::newRow("1270: cover, main pages first, no approvals, no bills summary")
        << "SikumOnFirstPage=1,AddRikuzHHToHH=1" << 1270 << false << 3 << false << false
        << "HHRep_DafMovil2," + main + ",HHRep_Sikum";
    // The payment order approvals need customer 1000, a linked contract and no stations. The two
    // rows after this one each change one of the last two conditions, and the page gives way to
    // signatures or to the handwritten form.
    QTest::newRow("1000, linked: payment order approvals")
        << "SikumOnFirstPage=0" << 1000 << false << 0 << true << false << main + ",HHRep_Sikum,HoraatTashlumEishurim";
    QTest::newRow("1000, linked, stations: signatures page")
        << "SikumOnFirstPage=0" << 1000 << false << 3 << true << false << main + ",HHRep_Sikum,HHRep_Hatimot";
    QTest::newRow("1000, not linked: handwritten approvals")
        << "SikumOnFirstPage=0" << 1000 << false << 0 << false << false << main + ",HHRep_Sikum,HHRep_Eishurim";
}

void tst_HHctrl::composition()
{
    QFETCH(QString, setup);
    QFETCH(int, customer);
    QFETCH(bool, summaryOnly);
    QFETCH(int, stations);
    QFETCH(bool, linked);
    QFETCH(bool, autoPdf);
    QFETCH(QString, pages);
    settings(setup);
    if (customer)
        settings(QStringLiteral("Kbl=%1,DfltHevra=1").arg(customer));
    // The number may already have been read while init() built the objects, so the cache has to be
    // dropped after Kbl is changed and before printing.
    ResetCustomerNumberCache();
    if (linked)
        exec(QStringLiteral("UPDATE Tpr SET ExpensePr=5,ExpenseGrp=1,ExpenseSaif=1"));
    // Both %1 in the text are replaced by the same n, so station 2 gets the number 2 in its key
    // and in its title.
    for (int n = 1; n <= stations; ++n)
        exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (%1,'תחנה %1')").arg(n));
    standIns();
    locate(3);
    // With no automatic save the file name is empty and the first argument false, so neither a
    // printer nor a file is involved. The page list is filled all the same, and that is what the
    // row checks.
    m_ctrl->PrintBillEx(false, autoPdf ? pdf(QStringLiteral("c.pdf")) : QString(), nullptr, summaryOnly);
    QCOMPARE(m_ctrl->PageNames().join(QLatin1Char(',')), pages);
}

void tst_HHctrl::removedStationsPrintTheHandwrittenForm()
{
    // Stations read by a window and removed since: the bill is not in an
    // approval round any more, so its last page is the handwritten form with
    // its rows, not an empty signatures table.
    exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'בדיקה'),(2,'אישור')"));
    // Makes the engine remember two stations before they are deleted. The printout must count them
    // again rather than rely on this number.
    m_engine->ReadStationCount();
    exec(QStringLiteral("DELETE FROM htmTahanotHH"));
    standIns();
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("r.pdf")));
    QCOMPARE(m_ctrl->PageNames().last(), QStringLiteral("HHRep_Eishurim"));
    for (const char *role : {"Role1", "Role2", "Role3"})
        QVERIFY(m_ctrl->HHRep_Eishurim->TitleBand1->FindItem(QLatin1String(role)));
    // And stations added since: the signatures page.
    exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'בדיקה')"));
    // The same controller prints again without another locate(), which shows that the choice of
    // the last page is made at each print.
    m_ctrl->PrintBill(false, pdf(QStringLiteral("r.pdf")));
    QCOMPARE(m_ctrl->PageNames().last(), QStringLiteral("HHRep_Hatimot"));
}

void tst_HHctrl::savedFileNamedAfterTheBill()
{
    // The preview's PDF save and the mail attachment propose the printout's
    // title as the file name (a printout of several pages has no master).
    standIns();
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("n.pdf")));
    QVERIFY(!m_ctrl->HHRep->QRPrinter()->Master);
    // The title is made of the contract code and the bill number, T1 and 3, so each bill proposes
    // its own file name.
    QCOMPARE(m_ctrl->HHRep->QRPrinter()->Title, QStringLiteral("חשבון T1-3"));
}

void tst_HHctrl::frozenContractorPrintsNothing()
{
    // 77 is the contractor code that worked() gives the contract, so this row freezes the
    // contractor of the bill about to be printed.
    exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Mukpe) VALUES (77,1)"));
    standIns();
    locate(1);
    const QString file = pdf(QStringLiteral("frozen.pdf"));
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_ctrl->PrintBill(false, file));
    QCOMPARE(m_ui.messages, QStringList{QStringLiteral("קבלן מוקפא.")});
    QVERIFY(!QFile::exists(file));
    // The check comes before any page is prepared: besides leaving no file, the count of
    // preparations stays at zero.
    QCOMPARE(m_ctrl->Preparations(), 0);
}

void tst_HHctrl::titles_data()
{
    // Holds one bill number or nothing, since titles() appends it straight to "Num=". An empty
    // string leaves all bills partial.
    QTest::addColumn<QString>("sofi");  // bills that are final
    QTest::addColumn<int>("num");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::newRow("first bill, no final") << "" << 1 << false << "חשבון חלקי מס' 1 לחודש ביצוע 1/26";
    QTest::newRow("final bill") << "2" << 2 << false << "חשבון **סופי** מס' 2 לחודש ביצוע 2/26";
    // The number after the plus is the distance from the first final bill: 3 - 2 = 1 here, which
    // also adds the word for completion. In the next row 3 - 1 = 2 and that word is gone.
    QTest::newRow("right after the first final") << "2" << 3 << false << "חשבון סופי + 1 (השלמה) מס' 3 לחודש ביצוע 3/26";
    QTest::newRow("two after the first final") << "1" << 3 << false << "חשבון סופי + 2 מס' 3 לחודש ביצוע 3/26";
    // A final bill counts for the bills after it. Bill 2 stays partial although bill 3 is already
    // final.
    QTest::newRow("before the first final") << "3" << 2 << false << "חשבון חלקי מס' 2 לחודש ביצוע 2/26";
    QTest::newRow("English partial") << "" << 2 << true << "Partial Bill Number 2 For Month 2/26";
}

void tst_HHctrl::titles()
{
    QFETCH(QString, sofi);
    QFETCH(int, num);
    QFETCH(bool, english);
    QFETCH(QString, title);
    if (!sofi.isEmpty())
        exec(QStringLiteral("UPDATE ctHH SET Sofi=1 WHERE Num=") + sofi);
    // Set before the bill is located so that whatever is read or built from here on follows the
    // language of the row.
    HebrewInterface = !english;
    locate(num);
    QCOMPARE(m_ctrl->HHRep_Perut->BillTitle(), title);
}

void tst_HHctrl::warningsLastAppliedFirst()
{
    // The bill is located once. The changes to Setup and ctHH below are picked up by BillTitle()
    // without another locate().
    locate(1);
    // Origin, then copy once the bill was printed.
    settings(QStringLiteral("MarkIsMakor=1"));
    QVERIFY(m_ctrl->HHRep_Perut->BillTitle().endsWith(QStringLiteral(" - מקור")));
    exec(QStringLiteral("UPDATE ctHH SET WasPrinted=1 WHERE Num=1"));
    QVERIFY(m_ctrl->HHRep_Perut->BillTitle().endsWith(QStringLiteral(" - העתק")));
    // Not approved (expense contract, approval forced), then held: the
    // hold, applied last, stands first.
    settings(QStringLiteral("ctForceEishurHH=1,MarkIsMakor=0"));
    // Each warning is put in front of the title as it stands. The three asterisks that close the
    // hold therefore meet the three that open the approval warning, which gives the run of six in
    // the expected text.
    exec(QStringLiteral("UPDATE ctHH SET Eikuv=1 WHERE Num=1"));
    QCOMPARE(m_ctrl->HHRep_Perut->BillTitle(),
             QStringLiteral("*** קבלן מעוכב תשלום - לא לתשלום ****** חשבון לא מאושר - לא לתשלום ***חשבון חלקי מס' 1 לחודש "
                            "ביצוע 1/26"));
    // An automatic PDF save leaves out the approval warning.
    exec(QStringLiteral("UPDATE ctHH SET Eikuv=0 WHERE Num=1"));
    exec(QStringLiteral("UPDATE ctHH SET Meushar=1 WHERE Num=1"));
    // Both flags are now cleared, with Eikuv at 0 and Meushar at 1, so the bare title is left even
    // though ctForceEishurHH is still 1.
    QCOMPARE(m_ctrl->HHRep_Perut->BillTitle(), QStringLiteral("חשבון חלקי מס' 1 לחודש ביצוע 1/26"));
}

void tst_HHctrl::detailModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("codes"); // item codes on the detail page
    QTest::newRow("regular: reported items only") << "regular" << "01.01.001,01.02.003";
    // Item 0101002 has no quantity at any bill, so it is the row that tells the two modes apart.
    // It appears in its place by code, between the two reported items.
    QTest::newRow("with unreported items") << "unreported" << "01.01.001,01.01.002,01.02.003";
}

void tst_HHctrl::detailModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, codes);
    if (mode == QLatin1String("unreported"))
        m_ctrl->SetModeWithUnreportedItems();
    else
        m_ctrl->SetModeRegular();
    // The mode is chosen before the bill is located, so the rows read for it already follow the
    // mode.
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("d.pdf")));
    QCOMPARE(printed(QStringLiteral("Sa")).join(QLatin1Char(',')), codes);
}

void tst_HHctrl::noBuildingLevelNoBuildingGroups()
{
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("b.pdf")));
    // The caption ends after the dash because the test data gives buildings and chapters no names.
    QCOMPARE(printed(QStringLiteral("MivneGroupCaption")), QStringList{QStringLiteral("מבנה 01 - ")});
    QCOMPARE(printed(QStringLiteral("PrkGroupCaption")), (QStringList{QStringLiteral("פרק 01 - "), QStringLiteral("פרק 02 - ")}));
    exec(QStringLiteral("UPDATE Tpr SET WithMivne=0,MivneLen=0"));
    // Located again because the contract's levels have changed, and the bill has to be set up with
    // the new ones.
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("b.pdf")));
    QCOMPARE(printed(QStringLiteral("MivneGroupCaption")), QStringList());
    QCOMPARE(printed(QStringLiteral("MivneFooterCaption")), QStringList());
}

void tst_HHctrl::detailsLineNamesProjectGroup()
{
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("g.pdf")));
    // value(0) gives an empty string if the item was not printed, so the check fails instead of
    // reading past the list. The newlines on both sides make sure that nothing else stands on the
    // project's line.
    QVERIFY(printed(QStringLiteral("aKoteret2")).value(0).contains(QStringLiteral("\nפרויקט: P1-מגדל\n")));
    exec(QStringLiteral("INSERT INTO PrGrps (Grp,Teur) VALUES (5,'צפון')"));
    exec(QStringLiteral("UPDATE Pr SET Grp=5 WHERE Pr='P1'"));
    // No new locate() here: the project's group is read when the bill is printed.
    m_ctrl->PrintBill(false, pdf(QStringLiteral("g.pdf")));
    QVERIFY(printed(QStringLiteral("aKoteret2")).value(0).contains(QStringLiteral("\nפרויקט: P1-מגדל (פרויקט על: 5-צפון)\n")));
}

void tst_HHctrl::detailCells()
{
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("cells.pdf")));
    // 0101001: 12 of 10 (red), 1,200; 0102003 not linked: "*", its price
    // with the discount, 2 × 200 less 10 % = 360.
    QCOMPARE(printed(QStringLiteral("LookSug")).size(), 2);
    QVERIFY(printed(QStringLiteral("LookSug"))[1].endsWith(QLatin1Char('*')));
    QVERIFY(!printed(QStringLiteral("LookSug"))[0].endsWith(QLatin1Char('*')));
    // 12 × 100 = 1,200 although the contract holds 10: the excess is paid for and just marked in
    // red.
    QCOMPARE(printed(QStringLiteral("Alut")), (QStringList{QStringLiteral("1,200"), QStringLiteral("360")}));
    QCOMPARE(printed(QStringLiteral("Prc"))[1], QStringLiteral("200.00\n(10%)"));
    // What this bill adds to the earlier ones: 12 - 4 = 8 for the first item, and 2 - 0 = 2 for
    // the second, which bill 3 reports for the first time.
    QCOMPARE(printed(QStringLiteral("ThisMon")), (QStringList{QStringLiteral("8.00"), QStringLiteral("2.00")}));
    // Each chapter has one reported item, so its total equals that item's cost. The building adds
    // them up: 1,200 + 360 = 1,560.
    QCOMPARE(printed(QStringLiteral("PrkFooterSum")), (QStringList{QStringLiteral("1,200"), QStringLiteral("360")}));
    QCOMPARE(printed(QStringLiteral("MivneFooterSum")), QStringList{QStringLiteral("1,560")});
    const auto &pages = m_ctrl->HHRep->QRPrinter()->Document().pages;
    // Colours are not part of the texts, so the primitives are searched: a red text in the
    // cumulative quantity and a light grey background behind the kind. One of each anywhere in the
    // printout is enough.
    bool red = false, silver = false;
    for (const TReportPage &page : pages)
        for (const TReportPrimitive &p : page.primitives) {
            red |= p.name == QLatin1String("Miztaber") && p.kind == TReportPrimitive::Text && p.color == QColor(Qt::red);
            silver |= p.name == QLatin1String("LookSug") && p.kind == TReportPrimitive::Rect && p.fill == QColor(Qt::lightGray);
        }
    QVERIFY(red);
    QVERIFY(silver);
    // Customer 1270 sees the discounted price itself.
    settings(QStringLiteral("Kbl=1270,DfltHevra=1"));
    ResetCustomerNumberCache();
    m_ctrl->PrintBill(false, pdf(QStringLiteral("cells.pdf")));
    // The discount is worked into the price, 200 less 10 % = 180.00, and the line with the
    // percentage is gone.
    QCOMPARE(printed(QStringLiteral("Prc"))[1], QStringLiteral("180.00"));
}

void tst_HHctrl::approvalLines_data()
{
    QTest::addColumn<int>("customer");
    QTest::addColumn<QString>("names");
    // The names are one cell with a line per station, so the expected value is a single text with
    // newlines. Station 2 was passed automatically and has no user in the bill's row.
    QTest::newRow("automatic station printed") << 0 << "User One\nאוטומטי\nUser Three";
    QTest::newRow("1000: automatic station left out") << 1000 << "User One\nUser Three";
}

void tst_HHctrl::approvalLines()
{
    QFETCH(int, customer);
    QFETCH(QString, names);
    if (customer)
        settings(QStringLiteral("Kbl=%1").arg(customer));
    ResetCustomerNumberCache();
    exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'בדיקה'),(2,'מערכת'),(3,'אישור'),(4,'סגירה')"));
    exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('u1','User One'),('u3','User Three'),"
                        "('u4','User Four')"));
    // Station 4 carries DontPrint, so its signature must not appear in either row of the test
    // although it is present in the bill.
    exec(QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName,DontPrint) VALUES ('P1',1,1,'u1',0),"
                        "('P1',2,1,'u1',0),('P1',3,1,'u3',0),('P1',4,1,'u4',1)"));
    // Station 4 signed but not printed.
    exec(QStringLiteral("UPDATE ctHH SET SugSevev=1,htm1=1,User_htm1='u1',Tar_htm1=TIMESTAMP '2026-04-02 09:00:00',"
                        "htm2=2,Tar_htm2=TIMESTAMP '2026-04-02 09:05:00',htm3=1,User_htm3='u3',"
                        "Tar_htm3=TIMESTAMP '2026-04-03 11:00:00',htm4=1,User_htm4='u4' WHERE Num=3"));
    // Matches the columns htm1 to htm4 filled above, so the engine looks at all four stations of
    // this bill.
    m_engine->SetBillStationCount(4);
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("a.pdf")));
    QCOMPARE(printed(QStringLiteral("Name")), QStringList{names});
    // Three lines without a customer number and two for customer 1000. The digital signature texts
    // and the page's own count must agree with the names, otherwise the columns of the table would
    // drift apart.
    const int lines = names.count(QLatin1Char('\n')) + 1;
    QCOMPARE(printed(QStringLiteral("Hatima"))[0].count(QStringLiteral("חתום דיגיטלית")), lines);
    QCOMPARE(m_ctrl->HHRep_Hatimot->PrintedStations, lines);
    // Each station at the time it was signed, never a made-up midnight.
    const QString times = printed(QStringLiteral("Tar"))[0];
    QVERIFY2(times.startsWith(QStringLiteral("02/04/2026 09:00")) && times.endsWith(QStringLiteral("03/04/2026 11:00"))
                 && !times.contains(QStringLiteral("00:00")),
             qPrintable(times));
    // Moved to accounting: one more line, the stations not counted in the
    // height asked for.
    // The approval window's row carries the move (the bill list does not).
    auto row = NewQueryOnConnection(&RequireConnection(m_dm->DB));
    // The bill's own columns plus the two that tell who moved it and when. The user is u4, whose
    // name comes out as the last line although his station is not printed.
    row->SQL.Assign({QStringLiteral("SELECT a.*,CAST('u4' AS varchar(50)) AS UserMaavirToHH,"
                                    "TIMESTAMP '2026-04-05 08:00:00' AS TarMaavirToHH FROM ctHH a WHERE Num=3")});
    row->Open();
    locate(3);
    // The open row is handed to PrintBill as the source of the bill's data. It has to stay open
    // and alive until the printout is finished.
    m_ctrl->PrintBill(false, pdf(QStringLiteral("a.pdf")), row.get());
    QCOMPARE(printed(QStringLiteral("Name")), QStringList{names + QStringLiteral("\nUser Four")});
    QVERIFY(printed(QStringLiteral("Tahanot"))[0].endsWith(QStringLiteral("\nהועבר להנהח\"ש")));
}

void tst_HHctrl::paymentOrderApprovals()
{
    // Customer 1000, contract linked to expense item 5/G1/S1 whose item has
    // no professional manager: finance and project manager rows only.
    settings(QStringLiteral("Kbl=1000"));
    ResetCustomerNumberCache();
    exec(QStringLiteral("UPDATE Tpr SET ExpensePr=5,ExpenseGrp='G1',ExpenseSaif='S1'"));
    // MenahelMikzoeiLelo 1 says the item goes without a professional manager, which is why Role3
    // is expected to be missing in the first printout.
    exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifInPr (Pr,ExpenseGrp,ExpenseSaif,MenahelMikzoeiLelo) "
                        "VALUES (5,'G1','S1',1)"));
    // The project names employee 9 as its manager, and the name printed in the box is looked up in
    // the employees table by that number.
    exec(QStringLiteral("INSERT INTO zoredavov.Projects (PrId,Name,MenahelProyekt) VALUES (5,'p','9')"));
    exec(QStringLiteral("INSERT INTO companydb.Ovdim (Oved,Name) VALUES ('9','Project Boss')"));
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("p.pdf")));
    QCOMPARE(m_ctrl->PageNames().last(), QStringLiteral("HoraatTashlumEishurim"));
    QCOMPARE(printed(QStringLiteral("Role1")), QStringList{QStringLiteral("מנהל כספים")});
    QCOMPARE(printed(QStringLiteral("Box1_1")), QStringList{QStringLiteral("Finance Head")});
    QCOMPARE(printed(QStringLiteral("Box2_1")), QStringList{QStringLiteral("Project Boss")});
    QCOMPARE(printed(QStringLiteral("Role3")), QStringList());
    // With a professional manager of the item's group: the third row.
    exec(QStringLiteral("UPDATE zoredavov.ExpenseSaifInPr SET MenahelMikzoeiLelo=0"));
    // The manager is entered for the item's group, not the item itself, and is again employee 9,
    // so boxes 2 and 3 show the same name. Both tables have to change for the row to appear: the
    // item's flag and the group's employee.
    exec(QStringLiteral("INSERT INTO zoredavov.ExpenseGrpInPr (Pr,ExpenseGrp,MenahelMikzoeiOved) VALUES (5,'G1','9')"));
    m_ctrl->PrintBill(false, pdf(QStringLiteral("p.pdf")));
    QCOMPARE(printed(QStringLiteral("Role3")), QStringList{QStringLiteral("מנהל מקצועי")});
    QCOMPARE(printed(QStringLiteral("Box3_1")), QStringList{QStringLiteral("Project Boss")});
}

void tst_HHctrl::englishMirrored()
{
    // Hebrew reads from the right: the item code stands right of the cost;
    // English mirrors the page.
    QList<double> codeMinusCost;
    // A controller of its own for each language, created after the flag is set, so whatever its
    // pages fix when they are built follows that language.
    for (bool english : {false, true}) {
        HebrewInterface = !english;
        THHctrl ctrl(*m_dm);
        ctrl.LocateBill(QStringLiteral("P1"), QStringLiteral("T1"), 3);
        ctrl.PrintBill(false, pdf(QStringLiteral("m.pdf")));
        const TReportPage &page = ctrl.HHRep->QRPrinter()->Document().pages.front();
        const TReportPrimitive *code = page.FindByName(QStringLiteral("Sa"));
        const TReportPrimitive *cost = page.FindByName(QStringLiteral("Alut"));
        // FindByName returns a pointer that may be null, so both are checked before their
        // rectangles are used.
        QVERIFY(code && cost);
        codeMinusCost << code->rect.left() - cost->rect.left();
        QCOMPARE(page.FindByName(QStringLiteral("Head_Sa"))->text, english ? QStringLiteral("Code") : QStringLiteral("קוד"));
        QVERIFY(page.FindByName(QStringLiteral("aPageNumber"))->text
                == (english ? QStringLiteral("Page Num: 1") : QStringLiteral("דף מס': 1")));
        QVERIFY(page.FindByName(QStringLiteral("aKoteret1"))->text.startsWith(english ? QStringLiteral("Partial Bill Number 3")
                                                                                       : QStringLiteral("חשבון חלקי מס' 3")));
    }
    // Index 0 is the Hebrew run and index 1 the English one. The sign of the difference is enough:
    // it turns over when the page is mirrored, whatever the column widths are.
    QVERIFY(codeMinusCost[0] > 0);
    QVERIFY(codeMinusCost[1] < 0);
}

void tst_HHctrl::previewScreenshots()
{
    // The preview on the detail page (first) and on the approvals page
    // (last), in both languages, kept under the build tree.
    const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/bills");
    QDir().mkpath(out);
    exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'בדיקה'),(2,'אישור')"));
    exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('u1','User One')"));
    exec(QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'u1'),('P1',2,1,'u1')"));
    exec(QStringLiteral("UPDATE ctHH SET SugSevev=1,htm1=1,User_htm1='u1',Tar_htm1=TIMESTAMP '2026-04-02 09:00:00',"
                        "htm2=2,Tar_htm2=TIMESTAMP '2026-04-02 09:05:00' WHERE Num=3"));
    m_engine->SetBillStationCount(2);
    for (bool english : {false, true}) {
        HebrewInterface = !english;
        THHctrl ctrl(*m_dm);
        ctrl.Engine = m_engine.get();
        ctrl.LocateBill(QStringLiteral("P1"), QStringLiteral("T1"), 3);
        ctrl.PrintBill(false, pdf(QStringLiteral("v.pdf")));
        // The preview shows the printer of ctrl and keeps using it, so ctrl is declared first and
        // destroyed last.
        Tnukrep preview(ctrl.HHRep->QRPrinter());
        preview.resize(1300, 740);
        preview.show();
        // A window that is not on screen yet may not have drawn its page, so the page picture and
        // the grab below wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        const int last = ctrl.HHRep->PageCount();
        for (const auto &[name, page] : {std::pair{QStringLiteral("detail"), 1}, std::pair{QStringLiteral("approvals"), last}}) {
            if (page == 1)
                preview.FirstPage();
            else
                preview.LastPage();
            // The number field must follow the move: 1 after FirstPage() and the printout's page
            // count after LastPage().
            QCOMPARE(preview.Edit1->text(), QString::number(page));
            QVERIFY(preview.QRPreview1->PageWidget()->pixmap().width() > 200);
            QVERIFY(preview.grab().save(out + QStringLiteral("/bill-%1-%2.png").arg(name, english ? QStringLiteral("en")
                                                                                               : QStringLiteral("he"))));
        }
        preview.hide();
    }
}

void tst_HHctrl::failuresAreReported()
{
    // No bill: nothing at all.
    m_ctrl->RegisterPage(QStringLiteral("HHRep_Sikum"), new StandIn(*m_dm, QStringLiteral("HHRep_Sikum"), m_ctrl.get()));
    // Takes away the bills but not the contract. The three lists are then opened by hand, because
    // locate() would already abort, and what is tested is PrintBill with an empty bill list.
    exec(QStringLiteral("DELETE FROM ctHH"));
    m_dm->Projects->OpenProjects(QStringLiteral("Pr='P1'"));
    m_dm->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_ctrl->PrintBill(false, pdf(QStringLiteral("none.pdf"))));
    QVERIFY(!QFile::exists(pdf(QStringLiteral("none.pdf"))));
    QVERIFY_THROWS_EXCEPTION(NukAbort, locate(1));
    QCOMPARE(m_ui.messages.last(), QStringLiteral("חשבון לא נמצא"));
    // Puts the three bills back for the remaining cases; their quantities in ctDiv were not
    // deleted.
    billRows();
    locate(1);
    // A PDF that cannot be written: an error, no file.
    const QString blocked = m_dir.filePath(QStringLiteral("missing-folder/bill.pdf"));
    QVERIFY_THROWS_EXCEPTION(NukError, m_ctrl->PrintBill(false, blocked));
    QVERIFY(!QFile::exists(blocked));
    // No printer: an error, not a silent success.
    TQRPrinter::SetPrinterLister([] { return QStringList(); });
    TQRPrinter::SetPrintSink({});
    QVERIFY_THROWS_EXCEPTION(NukError, m_ctrl->PrintBill(true, QString()));
    // A printer: every page of the printout goes to it.
    int printedPages = 0;
    // The sink receives the finished document instead of a printer, so the number of pages sent
    // can be compared with the printout's own count.
    TQRPrinter::SetPrintSink([&](const TReportDocument &d, const TPrintJob &) { printedPages = d.PageCount(); });
    m_ctrl->PrintBill(true, QString());
    QCOMPARE(printedPages, m_ctrl->HHRep->PageCount());
    QVERIFY(printedPages > 0);
    // The sink refers to the local printedPages, and both hooks are shared by all printers, so
    // they have to be removed before the test returns.
    TQRPrinter::SetPrintSink({});
    TQRPrinter::SetPrinterLister({});
}

void tst_HHctrl::oldSystemModeClearedOnEveryExit()
{
    // Marks bill 2 as restored, which is what turns the mode on; bill 1, used at the end, stays
    // unmarked.
    exec(QStringLiteral("UPDATE ctHH SET OldNuk_Restored=1 WHERE Num=2"));
    bool during = false;
    auto *probe = new StandIn(*m_dm, QStringLiteral("HHRep_Sikum"), m_ctrl.get());
    // The hook runs in the middle of the printout and notes the global at that moment, since after
    // PrintBill returns it is off again.
    probe->BeforePrintHook = [&] { during = OldSystemIndexMode; };
    m_ctrl->RegisterPage(QStringLiteral("HHRep_Sikum"), probe);
    locate(2);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("o.pdf")));
    QVERIFY(during);
    QVERIFY(!OldSystemIndexMode);
    probe->BeforePrintHook = [&] {
        during = OldSystemIndexMode;
        throw NukError(QStringLiteral("page failed"));
    };
    // Set back to false so that the check below proves the mode was on in the failing run too and
    // is not left over from the first one.
    during = false;
    QVERIFY_THROWS_EXCEPTION(NukError, m_ctrl->PrintBill(false, pdf(QStringLiteral("o.pdf"))));
    QVERIFY(during);
    QVERIFY(!OldSystemIndexMode);
    // A bill not restored never turns it on.
    probe->BeforePrintHook = [&] { during = OldSystemIndexMode; };
    locate(1);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("o.pdf")));
    QVERIFY(!during);
}

void tst_HHctrl::exportValuesOncePerPrintout()
{
    settings(QStringLiteral("ZimzumDapim=1,AvoidPizul=1"));
    standIns();
    int writes = 0;
    // A writer stands for the code that stores the bill's export values. It counts its calls, so a
    // dry run that also wrote them would show up as a number above 1.
    m_ctrl->ExportWriters.push_back([&] { ++writes; });
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("e.pdf")));
    // Dry runs for the chapter and the two charge pages, then the output.
    QCOMPARE(m_ctrl->Preparations(), 4);
    QCOMPARE(writes, 1);
    m_ui.readOnly = true;
    m_ctrl->PrintBill(false, pdf(QStringLiteral("e.pdf")));
    // Still 1 from the first printout: in a read-only system the second one calls no writer.
    QCOMPARE(writes, 1);
}

void tst_HHctrl::pageSavingDryRuns()
{
    // Page saving: a page that fits where the detail ended shares its
    // sheet; with AvoidPizul a page that would be split between sheets
    // starts on a sheet of its own.
    settings(QStringLiteral("ZimzumDapim=1,AvoidPizul=1"));
    standIns();
    // Tall enough not to fit on what the detail page leaves of its sheet, while the other pages
    // keep the height of 20 and do fit.
    auto *tall = new StandIn(*m_dm, QStringLiteral("HHRep_HiyuvKbl"), m_ctrl.get(), 300);
    m_ctrl->RegisterPage(QStringLiteral("HHRep_HiyuvKbl"), tall);
    auto *prakim = qobject_cast<TBillReportPage *>(m_ctrl->Page(QStringLiteral("HHRep_Prakim")));
    locate(3);
    m_ctrl->PrintBill(false, pdf(QStringLiteral("s.pdf")));
    QCOMPARE(prakim->TitleBreak, TBillReportPage::TTitleBreak::Continue);
    QCOMPARE(tall->TitleBreak, TBillReportPage::TTitleBreak::NewSheet);
    // Start and end are on the same page of the printout, so moving the page to a new sheet did
    // keep it whole.
    QCOMPARE(tall->TitlePageCount, tall->SummaryPageCount);
    // The five registered pages of the main block plus the summary. The dry runs left no pages of
    // their own in the final document, or there would be more.
    QCOMPARE(printed(QStringLiteral("StandIn")).size(), 6);
    // Without AvoidPizul no dry run: each page starts anew only when it no
    // longer fits.
    settings(QStringLiteral("AvoidPizul=0"));
    m_ctrl->PrintBill(false, pdf(QStringLiteral("s.pdf")));
    QCOMPARE(prakim->TitleBreak, TBillReportPage::TTitleBreak::NewSheetIfNoRoom);
    // The count starts over with each printout: 1 for the output alone, not added to the
    // preparations of the first print.
    QCOMPARE(m_ctrl->Preparations(), 1);
}

void tst_HHctrl::manyPagesPdf()
{
    // 5,000 linked items of one chapter over 4 spaces, three bills (3 of
    // each space reported by bill 3, at 10): the third printed.
    exec(QStringLiteral("DELETE FROM ctKK; DELETE FROM ctDiv"));
    exec(QStringLiteral("UPDATE Tpr SET IsSp=1,SaLen=4"));
    // Writes 4 versions × 5,000 items. The number is padded to four digits, giving codes from
    // 01010000 to 01014999, in line with the SaLen of 4 set above.
    exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,Mash) "
                        "SELECT 'P1','T1',v,'0101'||lpad(i::text,4,'0'),'פריט '||i,'M',1,40,10,1,1,1,'M1' "
                        "FROM generate_series(0,3) v, generate_series(0,4999) i"));
    // Each item's quantity of 40 is divided as 10 for each of the four spaces, so the spaces add
    // up to the contract quantity.
    exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,s,10 FROM ctKK, "
                        "unnest(ARRAY['A','B','C','D']) s"));
    // Num=0 takes the spaces of one version, since all four would insert each row four times. The
    // quantity equals the bill number, so bill 3 stands at a cumulative 3 for each space.
    exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,b,Sa,Sp,b FROM ctKam, "
                        "generate_series(1,3) b WHERE Num=0"));
    // The spaces are summed into their item, which gives one row per item: 5,000 codes are
    // expected below, not 20,000.
    m_ctrl->SetModeSpacesWithoutDetail();
    settings(QStringLiteral("SikumOnFirstPage=1"));
    standIns();
    locate(3);
    const QString file = pdf(QStringLiteral("many.pdf"));
    m_ctrl->PrintBill(false, file);
    const int pages = m_ctrl->HHRep->PageCount();
    QVERIFY(pages > 100);
    const QString text = pdfText(file);
    const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Compared before the loop, which takes sheets[k - 1] up to the page count. The loop strips
    // spaces, colons and apostrophes and accepts the number on either side of the Hebrew words, as
    // text order in the PDF varies. The digit guards keep sheet 1 from matching a sheet numbered
    // 11.
    QCOMPARE(sheets.size(), pages);
    // Every sheet carries its number, in sequence through the whole
    // printout (the summary and approvals pages first, then the detail).
    for (int k = 1; k <= pages; ++k)
        QVERIFY2(QString(sheets[k - 1])
                     .remove(QRegularExpression(QStringLiteral("[\\s:']")))
                     .contains(QRegularExpression(QStringLiteral("(?<!\\d)%1דףמס|דףמס%1(?!\\d)").arg(k))),
                 qPrintable(QStringLiteral("sheet %1: %2").arg(k).arg(sheets[k - 1].left(400))));
    QVERIFY(text.contains(QStringLiteral("3/26")));
    const QStringList codes = printed(QStringLiteral("Sa"));
    // No item is lost or repeated where the detail passes from one sheet to the next.
    QCOMPARE(codes.size(), 5000);
    QVERIFY(text.contains(codes.first()));
    QVERIFY(text.contains(codes.last()));
    // The chapter's total is the detail's whole: 5,000 × 4 × 3 × 10.
    QCOMPARE(printed(QStringLiteral("PrkFooterSum")), QStringList{QStringLiteral("600,000")});
    QVERIFY(text.contains(QStringLiteral("600,000")));
    // The file has the pages the preview shows: the preview is bound to the
    // printer the file was written from (counted above, sheet by sheet).
}

// Creates the application object that the preview window needs and runs the test slots. The moc
// file is included after it because the class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_MAIN(tst_HHctrl)
#include "tst_HHctrl.moc"
