// The amount to pay on the printed bill: the summary's amount lines over a
// worked contract of three bills (advances, recovery, retention, a
// deduction, escalation, VAT), an unlinked contract, the consistency
// checks and their tolerance, and the summary page as the reader sees it
// in the PDF, with the export row and the printed mark it leaves behind.
#include "dizidu/bills/BillPrintPages.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/DafMovilForm.h"
#include "dizidu/bills/HHRep_DafMovil.h"
#include "dizidu/bills/HHRep_DafMovil2.h"
#include "dizidu/bills/HHRep_MoedTash.h"
#include "dizidu/bills/HHRep_Perut.h"
#include "dizidu/bills/SelectHhCol.h"
#include "dizidu/bills/HHRep_Sikum.h"
#include "dizidu/bills/HHctrl.h"
#include "dizidu/bills/SummaryLines.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/DBCheckBox.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

double r2(double v)
{
    return std::round(v * 100) / 100;
}

// Two switches that a test may flip between printouts. init hands this object to the data module,
// which sees later changes to the flags, so one test can print the same bill first as a plain user
// and then as a superuser or on a read-only system.
class SummaryUi : public BillsTestUi
{
public:
    bool superUser = false;
    bool readOnly = false;
    bool IsSuperUser() override { return superUser; }
    bool ReadOnlySystem() override { return readOnly; }
};

// Answers the approval questions with yes and drops the messages, so that no dialog waits for a
// click during a test run.
class QuietApprovalUi : public TApprovalUi
{
public:
    void ShowMessage(const QString &) override {}
    bool AskOkCancel(const QString &) override { return true; }
    bool AskRemark(const TRemarkRequest &, TRemarkAnswer &) override { return true; }
};

// Runs pdftotext with "-" as its output file, so the page text comes back on standard output. The
// direction marks U+200E, U+200F and U+202A to U+202E are taken out, because one standing inside a
// searched phrase would make contains() miss it. If the tool cannot be started the result is
// empty, and the callers' searches fail.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
}

} // namespace

// Each test row gets its own database, data module, approval engine and print controller. A test
// writes contract and bill rows by SQL, calculates the bills in order, and then looks at the
// result in one of two ways: lines() gives the computed summary directly, while locate() followed
// by print() goes through the controller and leaves a report document, an export row and, for a
// real print, the printed mark.
class tst_BillSummary : public QObject
{
    Q_OBJECT
private:
    // The data module, the engine and the controller work on this database, so it is created first
    // in init and released last in cleanup.
    std::unique_ptr<TestDatabase> m_db;
    SummaryUi m_ui;
    QuietApprovalUi m_approvalUi;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TApprovalEngine> m_engine;
    std::unique_ptr<THHctrl> m_ctrl;
    // Page pointers borrowed from the controller and looked up again in each init. They must not
    // be used once cleanup has dropped the controller.
    THHRep_Sikum *m_sikum = nullptr;
    THHRep_MoedTash *m_moedTash = nullptr;
    THHRep_DafMovil *m_dafMovil = nullptr;
    THHRep_DafMovil2 *m_dafMovil2 = nullptr;
    // Customer 1270, the contract of that kind.
    void customer1270(int kind)
    {
        // Neither update has a WHERE, so the kind also changes in the contract rows stored per
        // bill, not just in the current contract (Num 0).
        exec(QStringLiteral("UPDATE Setup SET Kbl=1270"));
        exec(QStringLiteral("UPDATE Tpr SET Sug=%1").arg(kind));
        // The customer number is cached. Without the reset the code could go on with the number it
        // read before the update.
        ResetCustomerNumberCache();
    }
    QTemporaryDir m_dir;

    void exec(const QString &sql) { m_db->exec(sql); }
    // Contract W of project P1 (expense, VAT 17 %, two decimals): one item
    // 800 x 500 (linked to index 1 based 100 when linked), retention 5 %,
    // recovery 10 %, a 2 % deduction, advances 20,000.
    void contract(bool linked)
    {
        // Num 0 is the current contract. The lengths 2, 2 and 3 split item 0101001 into 01, 01 and
        // 001; the sub-chapter length does not count because WithTatPrk is 0. The linked argument
        // changes just Hoz_Hit: index, base value and base date are filled in either way, so an
        // unlinked contract differs from a linked one in that flag alone.
        exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Hoz_KblCode,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                            "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_Mdd,Hoz_MddValBasis,Hoz_MddTarBasis,"
                            "Hoz_AhuzHazmada,Hoz_AhuzSfiga,Hoz_Eikavon,Hoz_Mik,Rnd_Alut) VALUES ('P1','W',0,'Works W',"
                            "'Builder',77,2,0,'M1',2,2,2,3,1,1,0,1,%1,1,100,'2024-01-15',100,0,5,10,2)")
                 .arg(linked ? 1 : 0));
        item(QStringLiteral("0101001"), 1, 800, 500);
        exec(QStringLiteral("INSERT INTO ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','W',0,1,'Deduction',2)"));
        // Recovery at 10 % of the work stops when the 20,000 are paid back: bill 1 recovers 10,000
        // of its 100,000, and bill 2 recovers the other 10,000 although 10 % of its 150,000 would
        // be 15,000.
        exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','W',0,1,20000,20000)"));
    }
    void item(const QString &sa, int sug, double kam, double prc)
    {
        // The six Do flags are all 1, so the item takes part in the summary, escalation,
        // retention, recovery and deductions. With a flag off, the expected amounts of the tests
        // would no longer hold.
        exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,DoMik,DoHaf) "
                            "VALUES ('P1','W',0,'%1','Item %1','M',%2,%3,%4,1,1,1,1,1,1)")
                 .arg(sa)
                 .arg(sug)
                 .arg(kam)
                 .arg(prc));
    }
    // Bill n in month n+1 of 2024 with its report of item 0101001.
    void bill(int n, double reported, const QString &btzHelki = QStringLiteral("NULL"), bool final = false)
    {
        // The second arg call fills %2 and %3 together, and %2 stands twice, so the work month and
        // the bill date are the same day. For bill 1 that is 2024-03-15, while the index month
        // MonHazmada is 2024-02-15 with index 103, which gives its 3 % escalation. Bills 2 and 3
        // fall on index 106.
        exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,Mam,Tar) VALUES "
                            "('P1','W',%1,'%2','%3',1,%4,17,'%2')")
                 .arg(n)
                 .arg(QDate(2024, 1, 15).addMonths(n + 1).toString(Qt::ISODate),
                      QDate(2024, 1, 15).addMonths(n).toString(Qt::ISODate))
                 .arg(final ? 1 : 0));
        // btzHelki goes into the SQL as it stands, so NULL and 80 are both written without quotes.
        // The reported quantity is cumulative, and 80 means 80 % of it: bill 2 reports 625, which
        // counts as 500 units or 250,000 at the price of 500.
        exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','W',%1,'0101001',%2,%3)")
                 .arg(n)
                 .arg(reported)
                 .arg(btzHelki));
    }
    void select()
    {
        // The rows were inserted by SQL behind the datasets, so both tables are closed and opened
        // again to read them. The project table comes first, then the contracts, and the cursor
        // must stand on W before CalculateBill is called.
        m_dm->Tb_Pr->Close();
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
    }
    // The worked contract's three bills, calculated in turn.
    void workedBills()
    {
        // The bills must be entered and calculated in this order, since each one subtracts what
        // the bill before it came to. Their cumulative work at base prices is 100,000, 250,000 and
        // 400,000. Bill 3 is the final one and reports the full 800 units.
        contract(true);
        select();
        bill(1, 200);
        m_dm->CalculateBill(1, false);
        bill(2, 625, QStringLiteral("80"));
        m_dm->CalculateBill(2, false);
        bill(3, 800, QStringLiteral("NULL"), true);
        m_dm->CalculateBill(3, false);
    }
    TSummaryLines lines(int n)
    {
        // The print calculation has to run first, because Compute builds its lines from what that
        // leaves in the data module.
        m_dm->CalculateBillForPrint(n, false);
        TSummaryLines s(*m_dm);
        s.Compute(n);
        return s;
    }
    QString pdf(const QString &name) const { return m_dir.filePath(name); }
    // Kept under the test output for a look.
    void keep(const QString &name, const QString &as) const
    {
        const QString out = qEnvironmentVariable("NUK_TEST_OUT") + QStringLiteral("/bills");
        QDir().mkpath(out);
        // QFile::copy does not overwrite, so an older copy is removed first. The original lies in
        // a temporary directory that is deleted together with the test object.
        QFile::remove(out + QLatin1Char('/') + as);
        QFile::copy(pdf(name), out + QLatin1Char('/') + as);
    }
    // The texts items of that name printed in the last printout.
    QStringList printed(const QString &item) const
    {
        // Gives one entry per text item of that name, in page order, with the text before any
        // layout by the PDF reader. An empty cell that was printed still counts as an entry, so an
        // empty list means that the item did not appear at all. The document is that of the last
        // printout and is replaced by the next one.
        QStringList out;
        for (const TReportPage &page : m_ctrl->HHRep->QRPrinter()->Document().pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.kind == TReportPrimitive::Text && p.name == item)
                    out << p.text;
        return out;
    }
    void locate(int num)
    {
        try {
            m_ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("W"), num);
        } catch (const std::exception &e) {
            // The test framework would report little more than an uncaught exception, so the bill
            // number and the messages shown so far are logged before it goes on.
            qWarning() << "locate" << num << e.what() << m_ui.messages;
            throw;
        }
    }
    // The summary printout of the located bill into a file (or the printer).
    QString print(const QString &file, bool toPrinter = false)
    {
        // Turns the outcome into a text: empty for success, the message of a NukError, or "abort"
        // with the user messages for a silent stop. Callers compare with an empty QString, so a
        // failing printout shows its reason in the test log.
        try {
            m_ctrl->PrintBillEx(toPrinter, file.isEmpty() ? QString() : pdf(file), nullptr, true);
        } catch (const NukError &e) {
            return e.message();
        } catch (const NukAbort &) {
            return QStringLiteral("abort ") + m_ui.messages.join(QLatin1Char('|'));
        }
        return {};
    }

private Q_SLOTS:
    // Runs once for the whole program, whereas init and cleanup run around each test function and
    // each of its data rows.
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        // A global that expenseCover switches off for a while. It is set here so that no test
        // depends on the one before it.
        HebrewInterface = true;
        // A new object clears the messages and both switches of the previous test. The rights have
        // to be in place before the data module is created with it.
        m_ui = SummaryUi();
        m_ui.rights << QStringLiteral("Tpr_Hozaot") << QStringLiteral("Tpr_HahnasotYazam");
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // Fixes the settings that change the printed pages, so the expected values do not depend
        // on what the test database starts with. With Kbl NULL no customer's special forms apply;
        // tests that need them set 1000 or 1270 themselves.
        exec(QStringLiteral("UPDATE Setup SET Kbl=NULL,SikumOnFirstPage=1,DispDafSikumMash=0,ZimzumDapim=0,AddRikuzHHToHH=0,"
                            "HH_PrintRikuzNewSa=0,AddTkzMashToBill=0,MarkIsMakor=0"));
        exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Building costs',1,0)"));
        // Against the contract's base of 100 these values mean 3 % for February and 6 % from March
        // on. The months after that stay at 106, so bills 2 and 3 escalate at the same rate.
        exec(QStringLiteral("INSERT INTO MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100),(1,'2024-02-15',103),"
                            "(1,'2024-03-15',106),(1,'2024-04-15',106),(1,'2024-05-15',106)"));
        exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        m_engine = std::make_unique<TApprovalEngine>(m_dm->DB, m_approvalUi);
        m_engine->SetCurrentObjectKind(TApprovalEngine::kBill);
        m_ctrl = std::make_unique<THHctrl>(*m_dm);
        // The controller gets a plain pointer, so the engine must outlive it.
        m_ctrl->Engine = m_engine.get();
        // The pages must be attached before they can be looked up by name. The QVERIFY below stops
        // the test if a name or a type does not match, before a null page is used.
        AttachBillPrintPages(*m_ctrl);
        m_sikum = qobject_cast<THHRep_Sikum *>(m_ctrl->Page(QStringLiteral("HHRep_Sikum")));
        m_moedTash = qobject_cast<THHRep_MoedTash *>(m_ctrl->Page(QStringLiteral("HHRep_MoedTash")));
        m_dafMovil = qobject_cast<THHRep_DafMovil *>(m_ctrl->Page(QStringLiteral("HHRep_DafMovil")));
        m_dafMovil2 = qobject_cast<THHRep_DafMovil2 *>(m_ctrl->Page(QStringLiteral("HHRep_DafMovil2")));
        QVERIFY(m_sikum && m_moedTash && m_dafMovil && m_dafMovil2);
    }
    void cleanup()
    {
        // The reverse of the order in init: the controller refers to the engine and the data
        // module, and these work on the database.
        m_ctrl.reset();
        m_engine.reset();
        m_dm.reset();
        m_db.reset();
    }

    void workedContract_data();
    void workedContract();
    void unlinkedContract();
    void tolerance_data();
    void tolerance();
    void signRule_data();
    void signRule();
    void summaryPagePdf();
    void discrepancyStopsUsersWarnsSuperuser();
    void printedMarkOnlyWhenFullySigned();
    void paymentDates_data();
    void paymentDates();
    void columnVisibility_data();
    void columnVisibility();
    void finalBillRemark();
    void incomeCover();
    void expenseCover();
    void coverDialog_data();
    void coverDialog();
    void detailColumnsChooser();
};

void tst_BillSummary::workedContract_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<double>("aggCum");
    QTest::addColumn<double>("prevAgg");
    QTest::addColumn<double>("thisBill");
    QTest::addColumn<double>("vat");
    QTest::addColumn<double>("toPay");
    QTest::addColumn<double>("retentionThisBill");
    // At base prices: 100,000 work + 20,000 advance - 10,000 recovery - 5,000 retention - 2,000
    // deduction = 103,000. The 3,000 escalation is cut by the same 17 % (10 + 5 + 2) to 2,490. The
    // 20,000 advance already counts as paid, so this bill is 103,000 + 2,490 - 20,000 = 85,490,
    // and 17 % VAT on it is 14,533.30.
    QTest::newRow("bill 1") << 1 << 103000.0 << 20000.0 << 85490.0 << 14533.30 << 100023.30 << 5000.0;
    // Advance and recovery now cancel out: 250,000 - 12,500 - 5,000 = 232,500. Escalation is 3,000
    // + 9,000, less 900 on the recovery (10,000 at 3 % and 10,000 at 6 %), 600 on the retention
    // and 240 on the deduction, which leaves 10,260. From 242,760 the earlier 105,490 (20,000 +
    // 85,490) is subtracted, giving 137,270.
    QTest::newRow("bill 2") << 2 << 232500.0 << 105490.0 << 137270.0 << 23335.90 << 160605.90 << 7500.0;
    // No retention is held any more: 400,000 - 8,000 = 392,000. The retention was kept as 5,000 at
    // 3 % and 7,500 at 6 % but is released as 12,500 at 6 %, so its escalation adds 750 - 600 =
    // 150. Total escalation is 21,000 - 900 - 420 + 150 = 19,830, and 411,830 - 242,760 = 169,070.
    QTest::newRow("bill 3, final: retention released") << 3 << 392000.0 << 242760.0 << 169070.0 << 28741.90 << 197811.90
                                                        << -12500.0;
}

void tst_BillSummary::workedContract()
{
    QFETCH(int, num);
    QFETCH(double, aggCum);
    QFETCH(double, prevAgg);
    QFETCH(double, thisBill);
    QFETCH(double, vat);
    QFETCH(double, toPay);
    QFETCH(double, retentionThisBill);
    workedBills();
    const TSummaryLines s = lines(num);
    // An empty message means that the consistency checks found no difference. It is tested first,
    // as wrong amounts below would then be a matter of the calculation and not of mismatched
    // stored data.
    QVERIFY2(s.CheckMessage.isEmpty(), qPrintable(s.CheckMessage));
    // Lines are found by their full printed text, which includes the rates taken from the contract
    // and the bill (5 % and 17 %). Line gives null when no line has that text, so a changed
    // wording fails at the QVERIFY below.
    const TSummaryLine *agg = s.Line(QStringLiteral("מצטבר מחושב במחירי בסיס"));
    const TSummaryLine *prev = s.Line(QStringLiteral("מצטבר בחשבון קודם"));
    const TSummaryLine *retention = s.Line(QStringLiteral("עכבון 5%"));
    const TSummaryLine *vatLine = s.Line(QStringLiteral("מע\"מ 17%"));
    const TSummaryLine *pay = s.Line(QStringLiteral("סה\"כ לתשלום"));
    QVERIFY(agg && prev && retention && vatLine && pay);
    // Val holds the cumulative amount, Val2 this bill's amount and Val3 the contract amount. The
    // line to pay has no contract amount and carries -1 there.
    QCOMPARE(r2(agg->Val), aggCum);
    QCOMPARE(r2(prev->Val), prevAgg);
    QCOMPARE(r2(s.ThisBill), thisBill);
    QCOMPARE(r2(vatLine->Val2), vat);
    QCOMPARE(r2(pay->Val2), toPay);
    QCOMPARE(pay->Val3, -1.0);
    QCOMPARE(r2(retention->Val2), retentionThisBill);
    // The export row gets this bill's figures.
    QCOMPARE(r2(s.ExportValue(QStringLiteral("TotalForHH")).toDouble()), thisBill);
    QCOMPARE(r2(s.ExportValue(QStringLiteral("MamValue")).toDouble()), vat);
    QCOMPARE(r2(s.ExportValue(QStringLiteral("TotalTash")).toDouble()), toPay);
    QCOMPARE(s.ExportValue(QStringLiteral("AhuzMam")).toDouble(), 17.0);
    QCOMPARE(r2(s.ExportValue(QStringLiteral("Eikavon")).toDouble()), retentionThisBill);
    // Linked block first, the linked item's line with its contract amount.
    QCOMPARE(s.Lines.front().Teur, QStringLiteral("ערך סעיפים נושאי התייקרות במחירי בסיס"));
    // 800 units at 500, the whole contract and not the part reported so far.
    QCOMPARE(s.Lines.front().Val3, 400000.0);
    // The deduction line: its description and 2 % of the reducible amount.
    const TSummaryLine *deduction = s.Line(QStringLiteral("Deduction - 2%"));
    QVERIFY(deduction);
    QCOMPARE(deduction->AddSign, QStringLiteral("-"));
    // 2 % of the contract's 400,000, so it is the same for the three bills.
    QCOMPARE(deduction->Val3, 8000.0);
    QCOMPARE(s.Lines.back().Teur, QStringLiteral("סה\"כ לתשלום"));
}

void tst_BillSummary::unlinkedContract()
{
    contract(false);
    // An addition (kind 3) item in the contract only; offsets (kind 5) nowhere.
    item(QStringLiteral("0101002"), 3, 10, 100);
    // The description has 49 characters, so with the rate added the line text passes 50.
    exec(QStringLiteral("UPDATE ctHafhatot SET Ahuz=5,Teur='A deduction for general site works and management'"));
    select();
    bill(1, 2);
    m_dm->CalculateBill(1, false);
    const TSummaryLines s = lines(1);
    QVERIFY2(s.CheckMessage.isEmpty(), qPrintable(s.CheckMessage));
    // Lines with Sug -1 belong to no kind of item and are left out, so the list shows which item
    // kinds got a line and in which order.
    QStringList kinds;
    for (const TSummaryLine &l : s.Lines)
        if (l.Sug != -1)
            kinds << QString::number(l.Sug);
    // No linked block: kinds 1 and 2 always, 3 for its contract amount.
    QCOMPARE(kinds, QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The heading is another one than in the linked case, without the words about items that carry
    // escalation. The amount is 2 units at 500 = 1,000.
    QCOMPARE(s.Lines.front().Teur, QStringLiteral("ערך סעיפים במחירי בסיס"));
    QCOMPARE(s.Lines.front().Val, 1000.0);
    // 10 units at 100 from the item added above. No bill reports it, so its line appears for the
    // contract amount alone.
    QCOMPARE(s.Lines[2].Val3, 1000.0);
    // 5 % on a reducible cumulative of 1,000; the description cut at 50.
    const TSummaryLine *deduction = nullptr;
    // Searched by its beginning, because the cut falls on the joined text: 49 characters of
    // description and " - 5%" make 54, and at 50 the rate is lost.
    for (const TSummaryLine &l : s.Lines)
        if (l.Teur.startsWith(QLatin1String("A deduction")))
            deduction = &l;
    QVERIFY(deduction);
    QCOMPARE(deduction->Teur.size(), 50);
    QCOMPARE(deduction->Val, 50.0);
    QCOMPARE(s.ExportValue(QStringLiteral("Hafhatot")).toDouble(), 50.0);
    // No escalation: no increase lines.
    QVERIFY(!s.Line(QStringLiteral("התיקרות")));
    QVERIFY(!s.Line(QStringLiteral("סה\"כ כולל התיקרות")));
}

void tst_BillSummary::tolerance_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("passes");
    // The limit itself still passes, in both directions. The rows at 2 and 2.01 hold the
    // comparison to exactly that edge.
    QTest::newRow("2 away passes") << 2.0 << true;
    QTest::newRow("2 below passes") << -2.0 << true;
    QTest::newRow("2.01 away fails") << 2.01 << false;
}

void tst_BillSummary::tolerance()
{
    QFETCH(double, offset);
    QFETCH(bool, passes);
    contract(false);
    select();
    bill(1, 200);
    m_dm->CalculateBill(1, false);
    // Done after CalculateBill, so that the stored total (200 x 500 = 100,000) departs from the
    // one the summary works out again. Before it, the calculation would write over the offset.
    exec(QStringLiteral("UPDATE ctHH SET Nuk_BtzBasis=Nuk_BtzBasis+(%1) WHERE Num=1").arg(offset));
    const TSummaryLines s = lines(1);
    QCOMPARE(s.CheckMessage.isEmpty(), passes);
    if (!passes)
        QVERIFY(s.CheckMessage.startsWith(QStringLiteral("קיימת אי התאמה בנתוני החשבון.")));
}

void tst_BillSummary::signRule_data()
{
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::newRow("no sign") << "" << "-12,500.00" << "-12,500.00";
    // A deduction line has the sign "-", so a negative amount on it is money given back. The two
    // minus signs become a plus, as for the 12,500 of retention released on the final bill.
    QTest::newRow("minus before a negative prints plus") << "-" << "-12,500.00" << "+ 12,500.00";
    QTest::newRow("minus before a positive") << "-" << "5,000.00" << "- 5,000.00";
    QTest::newRow("plus before a negative keeps it") << "+" << "-3.00" << "+ -3.00";
    // The sign and its space are printed even when the cell has no amount.
    QTest::newRow("an empty cell of a signed line") << "+" << "" << "+ ";
}

void tst_BillSummary::signRule()
{
    QFETCH(QString, sign);
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QCOMPARE(TSummaryLines::SignedText(sign, text), printed);
}

void tst_BillSummary::summaryPagePdf()
{
    workedBills();
    // Opened after the bills are calculated, so the dataset holds the finished rows when locate()
    // moves to one of them.
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    locate(2);
    QCOMPARE(print(QStringLiteral("bill2.pdf")), QString());
    const QString text = pdfText(pdf(QStringLiteral("bill2.pdf")));
    keep(QStringLiteral("bill2.pdf"), QStringLiteral("summary-bill2.pdf"));
    for (const char *amount : {"137,270.00", "23,335.90", "160,605.90", "105,490.00", "232,500.00"})
        QVERIFY2(text.contains(QLatin1String(amount)), amount);
    QVERIFY(text.contains(QStringLiteral("יתרה לתשלום")));
    QVERIFY(text.contains(QStringLiteral("חוזה מעודכן")));
    // Retention of bill 2 with its sign (the cell's own text; the sheet
    // reads it right to left).
    QVERIFY(printed(QStringLiteral("SikumCell3")).contains(QStringLiteral("- 7,500.00")));
    // The export row holds the last printout's figures, written once.
    QCOMPARE(r2(m_db->value(QStringLiteral("SELECT TotalForHH FROM ExportHH_Main WHERE Pr='P1' AND Tpr='W' AND Num=2"))
                    .toDouble()),
             137270.0);
    QCOMPARE(m_db->value(QStringLiteral("SELECT TprName FROM ExportHH_Main WHERE Num=2")).toString(), QStringLiteral("Works W"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT Meushar FROM ExportHH_Main WHERE Num=2")).toInt(), 0);
    // Has to be checked before bill 3 is printed below, since one export row is expected here for
    // one printed bill.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ExportHH_Main")).toInt(), 1);
    // A PDF is no print: the bill is not marked printed.
    QCOMPARE(m_db->value(QStringLiteral("SELECT WasPrinted FROM ctHH WHERE Num=2")).toInt(), 0);

    // Final bill: the released retention prints with a plus.
    locate(3);
    QCOMPARE(print(QStringLiteral("bill3.pdf")), QString());
    const QString final = pdfText(pdf(QStringLiteral("bill3.pdf")));
    QVERIFY(printed(QStringLiteral("SikumCell3")).contains(QStringLiteral("+ 12,500.00")));
    QVERIFY(final.contains(QStringLiteral("197,811.90")));
}

void tst_BillSummary::discrepancyStopsUsersWarnsSuperuser()
{
    workedBills();
    // An offset of 10 is well above the tolerance of 2, so the check is sure to report it.
    exec(QStringLiteral("UPDATE ctHH SET Nuk_BtzBasis=Nuk_BtzBasis+10 WHERE Num=1"));
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    locate(1);
    const QString error = print(QStringLiteral("user.pdf"));
    QVERIFY2(error.contains(QStringLiteral("קיימת אי התאמה בנתוני החשבון")), qPrintable(error));
    // The check must stop the printout before a file is written, not just report afterwards.
    QVERIFY(!QFile::exists(pdf(QStringLiteral("user.pdf"))));
    // The superuser gets the printout with the warning in its titles.
    m_ui.superUser = true;
    m_ui.messages.clear();
    QCOMPARE(print(QStringLiteral("super.pdf")), QString());
    QCOMPARE(m_ui.messages.size(), 1);
    QVERIFY(m_ui.messages.first().startsWith(QStringLiteral("שים לב !!! ")));
    QVERIFY(pdfText(pdf(QStringLiteral("super.pdf"))).contains(QStringLiteral("שים לב")));
    // Once per printout, also for a user who writes no export values.
    m_ui.readOnly = true;
    // The messages are not cleared in between, so a count of 2 means one more warning for this
    // printout. A second pass over the summary lines must not show it again.
    QCOMPARE(print(QStringLiteral("super2.pdf")), QString());
    QCOMPARE(m_ui.messages.size(), 2);
}

void tst_BillSummary::printedMarkOnlyWhenFullySigned()
{
    workedBills();
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    // Print to a sink instead of a printer.
    TQRPrinter::SetPrinterLister([] { return QStringList{QStringLiteral("Office")}; });
    TQRPrinter::SetPrintSink([](const TReportDocument &, const TPrintJob &) {});
    // Two stations, only the first signed: not printed.
    exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'בדיקה'),(2,'אישור')"));
    // Bill 2 has the signature of station 1 and lacks that of station 2.
    exec(QStringLiteral("UPDATE ctHH SET Htm1=1 WHERE Num=2"));
    locate(2);
    QCOMPARE(print(QString(), true), QString());
    QCOMPARE(m_db->value(QStringLiteral("SELECT WasPrinted FROM ctHH WHERE Num=2")).toInt(), 0);
    // Without stations a printed bill is marked.
    exec(QStringLiteral("DELETE FROM htmTahanotHH"));
    locate(1);
    QCOMPARE(print(QString(), true), QString());
    QCOMPARE(m_db->value(QStringLiteral("SELECT WasPrinted FROM ctHH WHERE Num=1")).toInt(), 1);
    TQRPrinter::SetPrintSink({});
    TQRPrinter::SetPrinterLister({});
}

void tst_BillSummary::paymentDates_data()
{
    QTest::addColumn<QString>("terms");   // the bill's instalment columns
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QVariant>("tash2");  // the export's second amount
    // The instalments are shares of the 160,605.90 to pay, VAT included: 40 % is 64,242.36 and 60
    // % is 96,363.54. The first line takes its name from the contract, the second gets the default
    // name with its number.
    QTest::newRow("40/60, the first named") << "TTS=30,TTS_Ahuz=40,MoedTash='2024-05-01',TTS2=60,TTS2_Ahuz=60,"
                                               "MoedTash2='2024-06-01'"
                                            << QStringList{QStringLiteral("מקדמה - 40% (שוטף+30) בתאריך 01/05/2024- 64,242.36"),
                                                           QStringLiteral("תשלום 2 - 60% (שוטף+60) בתאריך 01/06/2024- 96,363.54")}
                                            << QVariant(96363.54);
    // Shares of 0 produce no line, and in the export the columns of those instalments stay null
    // instead of 0.
    QTest::newRow("100/0/0: one line, nulls after it")
        << "TTS=30,TTS_Ahuz=100,MoedTash='2024-05-01',TTS2=NULL,TTS2_Ahuz=0,TTS3_Ahuz=0"
        << QStringList{QStringLiteral("מקדמה - 100% (שוטף+30) בתאריך 01/05/2024- 160,605.90")} << QVariant();
}

void tst_BillSummary::paymentDates()
{
    QFETCH(QString, terms);
    QFETCH(QStringList, lines);
    QFETCH(QVariant, tash2);
    workedBills();
    exec(QStringLiteral("UPDATE ctHH SET %1 WHERE Num=2").arg(terms));
    // The name is read from the contract row stored for bill 2. contract() writes only Num 0, so
    // this row is there because workedBills() has calculated the bill.
    exec(QStringLiteral("UPDATE Tpr SET Hoz_TTS_Teur='מקדמה' WHERE Num=2"));
    exec(QStringLiteral("INSERT INTO Matbeot (Matbea,Teur) VALUES (91,'ש\"ח')"));
    // Gives the currency text at the end of each line; the expected suffix below depends on it.
    exec(QStringLiteral("UPDATE Tpr SET Hoz_Matbea_Tashlum=91"));
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    locate(2);
    QCOMPARE(print(QStringLiteral("dates.pdf")), QString());
    QVERIFY(m_ctrl->PageNames().contains(QStringLiteral("HHRep_MoedTash")));
    QCOMPARE(m_moedTash->Lines().size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(m_moedTash->Lines()[i], lines[i] + QStringLiteral(" ש\"ח כולל מע\"מ"));
    const QString text = pdfText(pdf(QStringLiteral("dates.pdf")));
    keep(QStringLiteral("dates.pdf"), QStringLiteral("payment-dates-") + QString::number(lines.size()) + QStringLiteral(".pdf"));
    QVERIFY(text.contains(QStringLiteral("מועד תשלום:")));
    for (const QString &line : lines)
        QVERIFY2(text.contains(line.section(QStringLiteral("- "), -1)), qPrintable(line));
    const QVariant stored = m_db->value(QStringLiteral("SELECT Tash2TaSh FROM ExportHH_Main WHERE Num=2"));
    QCOMPARE(stored.isNull(), tash2.isNull());
    if (!tash2.isNull())
        QCOMPARE(r2(stored.toDouble()), tash2.toDouble());
    else
        QVERIFY(m_db->value(QStringLiteral("SELECT Tash2Ahuz FROM ExportHH_Main WHERE Num=2")).isNull());
    QVERIFY(m_db->value(QStringLiteral("SELECT Tash3Tar FROM ExportHH_Main WHERE Num=2")).isNull());
    QCOMPARE(m_db->value(QStringLiteral("SELECT Tash1Ahuz FROM ExportHH_Main WHERE Num=2")).toDouble(),
             lines.size() == 1 ? 100.0 : 40.0);
}

void tst_BillSummary::columnVisibility_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("hide"); // Setup_Ext1 assignments
    QTest::addColumn<bool>("contract");
    QTest::addColumn<bool>("balance");
    QTest::addColumn<bool>("base");
    QTest::newRow("expense hides its contract column") << "NULL" << 2 << "HHSikum_HideTotHoz=1" << false << true << false;
    QTest::newRow("income keeps it under the same setting") << "NULL" << 1 << "HHSikum_HideTotHoz=1" << true << true << false;
    // The two hide settings work apart from each other: with the balance hidden, the contract
    // column stays.
    QTest::newRow("expense hides its balance column") << "NULL" << 2 << "HHSikum_HideTotYitra=1" << true << false << false;
    QTest::newRow("customer 1000: the base contract column") << "1000" << 2 << "HHSikum_HideTotHoz=0" << true << true << true;
}

void tst_BillSummary::columnVisibility()
{
    QFETCH(QString, customer);
    QFETCH(int, kind);
    QFETCH(QString, hide);
    QFETCH(bool, contract);
    QFETCH(bool, balance);
    QFETCH(bool, base);
    workedBills();
    // The UPDATE that follows needs a row, so one is added if the table is empty.
    exec(QStringLiteral("INSERT INTO Setup_Ext1 (Num) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM Setup_Ext1)"));
    exec(QStringLiteral("UPDATE Setup_Ext1 SET ") + hide);
    exec(QStringLiteral("UPDATE Setup SET Kbl=") + customer);
    // Changes the kind in the versions stored per bill too, as printing bill 2 uses its own
    // contract row.
    exec(QStringLiteral("UPDATE Tpr SET Sug=%1").arg(kind));
    // The base contract as saved (version -1).
    for (const char *table : {"Tpr", "ctKK"}) {
        // A temporary table copies the rows without naming their columns. Num becomes -1 before
        // they go back, so they do not collide with the rows of Num 0, and the table is dropped
        // because the second round of the loop creates it again.
        exec(QStringLiteral("CREATE TEMP TABLE base AS SELECT * FROM %1 WHERE Num=0").arg(QLatin1String(table)));
        exec(QStringLiteral("UPDATE base SET Num=-1"));
        exec(QStringLiteral("INSERT INTO %1 SELECT * FROM base").arg(QLatin1String(table)));
        exec(QStringLiteral("DROP TABLE base"));
    }
    ResetCustomerNumberCache();
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    locate(2);
    QCOMPARE(print(QStringLiteral("columns.pdf")), QString());
    QCOMPARE(!printed(QStringLiteral("SikumHead4")).isEmpty(), contract);
    QCOMPARE(!printed(QStringLiteral("SikumCell4")).isEmpty(), contract);
    QCOMPARE(!printed(QStringLiteral("SikumHead5")).isEmpty(), balance);
    QCOMPARE(!printed(QStringLiteral("SikumCell5")).isEmpty(), balance);
    QCOMPARE(!printed(QStringLiteral("SikumHead6")).isEmpty(), base);
    if (base) {
        // The base contract's amount once, on the first row.
        QStringList amounts = printed(QStringLiteral("SikumCell6"));
        amounts.removeAll(QString());
        QCOMPARE(amounts, QStringList{QStringLiteral("400,000.00")});
    }
}

void tst_BillSummary::finalBillRemark()
{
    workedBills();
    exec(QStringLiteral("INSERT INTO Setup_Ext1 (Num) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM Setup_Ext1)"));
    exec(QStringLiteral("UPDATE Setup_Ext1 SET SofiRem='לשחרר רק אחרי תעודת גמר'"));
    exec(QStringLiteral("UPDATE Setup SET ctHH_Logo_Sikum=0"));
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    // The final expense bill: 30 mm at the top and the remark drawn there.
    locate(3);
    QCOMPARE(print(QStringLiteral("final.pdf")), QString());
    QCOMPARE(m_sikum->TopMargin, 30.0);
    QCOMPARE(printed(QStringLiteral("SofiRem")), QStringList{QStringLiteral("לשחרר רק אחרי תעודת גמר")});
    // A partial bill: neither.
    locate(2);
    QCOMPARE(print(QStringLiteral("partial.pdf")), QString());
    // The same page object serves both printouts, so this also shows that the 30 mm of the final
    // bill do not stay behind.
    QCOMPARE(m_sikum->TopMargin, 10.0);
    QVERIFY(printed(QStringLiteral("SofiRem")).isEmpty());
    // An income contract's final bill: neither.
    exec(QStringLiteral("UPDATE Tpr SET Sug=1"));
    locate(3);
    QCOMPARE(print(QStringLiteral("income.pdf")), QString());
    // The bill is still final; the contract's kind alone takes the remark away.
    QVERIFY(printed(QStringLiteral("SofiRem")).isEmpty());
}

void tst_BillSummary::incomeCover()
{
    workedBills();
    customer1270(1);
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    locate(2);
    QCOMPARE(print(QStringLiteral("income.pdf")), QString());
    QCOMPARE(m_ctrl->PageNames().first(), QStringLiteral("HHRep_DafMovil"));
    const QStringList amounts = m_dafMovil->Perut2->Caption.split(QStringLiteral("\n\n"));
    // Cumulative, previous, this bill, VAT and total. The first two are 20,000 below the summary's
    // 242,760 and 105,490, because the cover leaves out the advance on both sides; the difference
    // of 137,270 is the same.
    QCOMPARE(amounts, QStringList({QStringLiteral("222,760.00 ₪"), QStringLiteral("85,490.00 ₪"), QStringLiteral("137,270.00 ₪"),
                                   QStringLiteral("23,335.90 ₪"), QStringLiteral("160,605.90 ₪")}));
    QVERIFY(m_dafMovil->Perut1->Caption.contains(QStringLiteral("תוספת 17% מע\"מ")));
    QVERIFY(pdfText(pdf(QStringLiteral("income.pdf"))).contains(QStringLiteral("160,605.90")));
    keep(QStringLiteral("income.pdf"), QStringLiteral("cover-income.pdf"));
    // Customer 1270's summary has no contract or balance column.
    QVERIFY(!printed(QStringLiteral("SikumCell2")).isEmpty());
    QVERIFY(printed(QStringLiteral("SikumCell4")).isEmpty());
    QVERIFY(printed(QStringLiteral("SikumCell5")).isEmpty());
}

void tst_BillSummary::expenseCover()
{
    workedBills();
    customer1270(2);
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    locate(2);
    QCOMPARE(print(QStringLiteral("expense.pdf")), QString());
    QCOMPARE(m_ctrl->PageNames().first(), QStringLiteral("HHRep_DafMovil2"));
    // Here the amount to pay is without VAT. The completion is 250,000 of the contract's 400,000,
    // or 62.50 %.
    QVERIFY2(m_dafMovil2->Koteret->Caption.contains(QStringLiteral("סה\"כ לתשלום: 137,270.00")),
             qPrintable(m_dafMovil2->Koteret->Caption));
    QVERIFY(m_dafMovil2->Koteret->Caption.contains(QStringLiteral("% מצטבר מסך חוזה: 62.50")));
    // Nothing ticked: no remark, no attachments band.
    QCOMPARE(m_dafMovil2->Remarks->Caption, QString());
    QVERIFY(printed(QStringLiteral("QRLabelRazuf")).isEmpty());
    // Ticked: the captions, in order, and the attachments band.
    exec(QStringLiteral("UPDATE ctHH SET DafMovil_Rem2=1,DafMovil_Rem='Call first',DafMovil_Mezuraf4=1 WHERE Num=2"));
    QCOMPARE(print(QStringLiteral("expense2.pdf")), QString());
    QCOMPARE(m_dafMovil2->Remarks->Caption, QStringLiteral("נא להחתים על העדר תביעות\nCall first"));
    QCOMPARE(m_dafMovil2->Razuf->Caption, QStringLiteral("חוזה חתום מול קבלן משנה"));
    QCOMPARE(printed(QStringLiteral("QRLabelRazuf")).size(), 1);
    keep(QStringLiteral("expense2.pdf"), QStringLiteral("cover-expense.pdf"));
    // The English captions.
    HebrewInterface = false;
    const QString english = print(QStringLiteral("expense-en.pdf"));
    HebrewInterface = true;
    QCOMPARE(english, QString());
    QVERIFY(m_dafMovil2->Koteret->Caption.contains(QStringLiteral("Total Payment: 137,270.00")));
    QVERIFY(m_dafMovil2->Koteret->Caption.contains(QStringLiteral("Completion %: 62.50")));
    // A contract whose total is 0 prints no completion line.
    exec(QStringLiteral("UPDATE ctKK SET Prc=0 WHERE Num=2"));
    m_ui.superUser = true; // the stored totals no longer match the prices
    QCOMPARE(print(QStringLiteral("expense3.pdf")), QString());
    QVERIFY(!m_dafMovil2->Koteret->Caption.contains(QStringLiteral("% מצטבר מסך חוזה")));
}

void tst_BillSummary::coverDialog_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<QString>("enabled"); // the attachment boxes offered, 1-4
    // The expected text lists the numbers of the enabled boxes, so "123" stands for boxes 1 to 3
    // and an empty text for none.
    QTest::newRow("bill 1: the signed contract") << 1 << "4";
    QTest::newRow("bill 2: none") << 2 << "";
    QTest::newRow("final bill: the three final documents") << 3 << "123";
}

void tst_BillSummary::coverDialog()
{
    QFETCH(int, num);
    QFETCH(QString, enabled);
    workedBills();
    // Ticks two attachments on the three bills in advance, so that finding them unticked shows
    // that the dialog has cleared them.
    exec(QStringLiteral("UPDATE ctHH SET DafMovil_Mezuraf1=1,DafMovil_Mezuraf4=1"));
    m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
    locate(num);
    TDafMovilForm form(*m_dm);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QString offered;
    for (int i = 0; i < 4; ++i) {
        // Opening the dialog clears the attachments chosen before.
        QVERIFY(!form.Mezuraf[size_t(i)]->isChecked());
        if (form.Mezuraf[size_t(i)]->isEnabled())
            offered += QString::number(i + 1);
    }
    QCOMPARE(offered, enabled);
    for (TDBCheckBox *box : form.Rem)
        QVERIFY(box->isEnabled());
    // A tick goes to the bill row; closing keeps it for the production's post.
    if (!enabled.isEmpty()) {
        // The first digit picks the box to tick: "4" gives index 3 and "123" gives index 0. The
        // value is then read from the open bill dataset, since nothing has been posted to the
        // database yet.
        TDBCheckBox *box = form.Mezuraf[size_t(enabled.left(1).toInt() - 1)];
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(m_dm->Tb_HH->FieldByName(box->DataField()).AsBoolean());
    }
    if (num == 3)
        form.grab().save(qEnvironmentVariable("NUK_TEST_OUT") + QStringLiteral("/bills/cover-settings.png"));
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // On a 1366x768 screen the dialog fits with its close button.
    QVERIFY(form.width() <= 1366 && form.height() <= 768);
}

void tst_BillSummary::detailColumnsChooser()
{
    std::array<bool, 6> columns{};
    {
        // The chooser works directly on the caller's array. Its constructor fills in the default
        // columns, and a tick changes the array at once, without a closing step.
        TSelectHhCol chooser(m_dm->DB, columns);
        QCOMPARE(columns, (std::array<bool, 6>{false, false, true, false, true, true}));
        chooser.CheckBox[0]->setChecked(true);
        QVERIFY(columns[0]);
    }
    exec(QStringLiteral("UPDATE Setup SET Kbl=1270"));
    ResetCustomerNumberCache();
    TSelectHhCol chooser(m_dm->DB, columns);
    // Customer 1270 starts with the last column alone. The tick left in columns[0] is gone, so a
    // new chooser writes over the earlier choice instead of adding to it.
    QCOMPARE(columns, (std::array<bool, 6>{false, false, false, false, false, true}));
    QVERIFY(chooser.CheckBox[5]->isChecked());
}

QTEST_MAIN(tst_BillSummary)
#include "tst_BillSummary.moc"
