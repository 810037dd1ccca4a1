// The payments follow-up rules of the planning facet against the real
// database: what each bill submitted, was invoiced and received, the status
// and the other filters, invoices split by the VAT rate of their date, the
// received total of a bill, the difference e-mail, document paths and the
// transfer of invoices into a second database holding the accounting
// interface tables.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/bills/Bills.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/ScriptedPlanningDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QSettings>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using TFilter = TDM_tkz::TMaakavFilter;
// Seeds contracts, bills, invoices and receipts through small insert helpers, then compares what
// the planning facet computes from them. bills() assembles and opens the follow-up query from a
// filter, and keys() reduces its rows to short texts for the filter and status tests. The transfer
// tests also need transferSetUp, which creates a second database and names it in redirected
// settings, and transferFixture, which marks documents to move. cleanup removes that second
// database when one was made. The filter is registered as a metatype so that it can be a test data
// column.
Q_DECLARE_METATYPE(TFilter)

namespace {

// Months are held as their 15th, the day the fixture bills use for WorkMon, so a range whose two
// ends are equal still matches the bills of that month.
QDate month(int y, int m)
{
    return QDate(y, m, 15);
}

// The range covers every work month the tests insert and the other members keep their defaults, so
// a test can narrow one condition and know that it alone removed a bill.
TFilter wideFilter()
{
    TFilter f;
    f.mon1 = month(2000, 1);
    f.mon2 = month(2030, 12);
    return f;
}

} // namespace

// Each test row gets its own main database and module from init; only the settings directory is
// shared by the whole run.
class tst_DM_tkzPayments : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    // Holds the system-scope settings for the whole run, so a value written by one transfer test
    // is still there in the next.
    std::unique_ptr<QTemporaryDir> m_system;
    // Empty unless transferSetUp ran; cleanup uses that to decide whether there is a second
    // database to drop.
    QString m_sapName;

    TDM_tkz &facet() { return *DM_tkz; }

    // The follow-up's bills as the window opens them, ordered by contract and bill.
    std::unique_ptr<TQuery> bills(const TFilter &f)
    {
        auto q = std::make_unique<TQuery>();
        q->CachedConnection = &RequireConnection(m_dm->DB);
        // The field declarations belong to the query before it is opened, together with its
        // connection, text and parameters.
        TDM_tkz::DeclareMaakavFields(*q);
        QStringList sql = TDM_tkz::MaakavBillsSql(f);
        // The last line of the generated SQL is its ORDER BY. It is replaced so that the rows come
        // in a fixed order the tests can compare.
        sql.last() = QStringLiteral("ORDER BY Pr,Tpr,Num");
        q->SQL.Assign(sql);
        // Zero-based index of the ORDER BY line, hence size minus one. It has to follow any change
        // in the number of SQL lines.
        q->OrederByLineNum = int(sql.size()) - 1;
        // The filter's values go in as parameters, so this comes after the text that names them
        // and before Open.
        TDM_tkz::SetMaakavParams(*q, f);
        q->Open();
        return q;
    }
    // Each bill becomes "Pr/Tpr/Num", such as "P1/A/2". Because bills() fixes the order, whole
    // lists can be compared, and an empty list means that no bill passed the filter.
    QStringList keys(const TFilter &f)
    {
        QStringList out;
        auto q = bills(f);
        for (q->First(); !q->Eof(); q->Next())
            out << q->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('/')
                       + q->FieldByName(QStringLiteral("Tpr")).AsString() + QLatin1Char('/')
                       + q->FieldByName(QStringLiteral("Num")).AsString();
        return out;
    }
    // Inserts version 0 of a contract. With sug 1 and sivug 1 it appears under the default filter;
    // noMaakav 1 keeps it out of the follow-up altogether. The texts are pasted into the SQL, so
    // they must not contain quotes.
    void contract(const QString &pr, const QString &tpr, int sug, int sivug, int noMaakav = 0)
    {
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Sivug,Adish,NoMaakavPay) VALUES "
                                  "('%1','%2',0,'c %2',%3,%4,0,%5)")
                       .arg(pr, tpr)
                       .arg(sug)
                       .arg(sivug)
                       .arg(noMaakav));
    }
    // cumulative is the contract's running total up to this bill, not the bill's own amount.
    // moedTash is raw SQL: a date must bring its own quotes, and the default is the word NULL. The
    // bill's VAT rate is fixed at 17.
    void bill(const QString &pr, const QString &tpr, int num, const QString &workMon, double cumulative,
              const QString &moedTash = QStringLiteral("NULL"))
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,Mam,MoedTash) VALUES "
                                  "('%1','%2',%3,'%4',%5,17,%6)")
                       .arg(pr, tpr)
                       .arg(num)
                       .arg(workMon)
                       .arg(cumulative, 0, 'f', 2)
                       .arg(moedTash));
    }
    // Belongs to project P1. sug tells what total holds: 1 principal, 2 VAT, 3 both together.
    // atidi 1 marks a future receipt, and due is raw SQL like the bill's moedTash.
    void receipt(const QString &tpr, int num, const QString &tash, int sug, double total, int atidi = 0,
                 const QString &due = QStringLiteral("NULL"))
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHitkabel (Pr,Tpr,Num,TashNum,Total,Sug,Atidi,TarPiraon) VALUES "
                                  "('P1','%1',%2,'%3',%4,%5,%6,%7)")
                       .arg(tpr)
                       .arg(num)
                       .arg(tash)
                       .arg(total, 0, 'f', 2)
                       .arg(sug)
                       .arg(atidi)
                       .arg(due));
    }
    // total includes VAT, so 11700 at 17 % stands for a principal of 10000 and VAT of 1700. The
    // date tar decides the rate when InvoiceSums splits it.
    void invoice(const QString &tpr, int num, const QString &hm, const QString &tar, double total)
    {
        m_db->exec(QStringLiteral("INSERT INTO ctMeusharNew (Pr,Tpr,Num,Hm,Tar,Total) VALUES ('P1','%1',%2,'%3','%4',%5)")
                       .arg(tpr)
                       .arg(num)
                       .arg(hm, tar)
                       .arg(total, 0, 'f', 2));
    }
    // Returns the named connection to the accounting database, made on first use by cloning the
    // administrator's connection and changing the database name before opening. m_sapName must be
    // set and the database must exist by then. Passing false only looks the connection up, without
    // opening it.
    QSqlDatabase sap()
    {
        QSqlDatabase s = QSqlDatabase::database(QStringLiteral("i76_sap"), false);
        if (!s.isValid()) {
            s = QSqlDatabase::cloneDatabase(m_db->admin(), QStringLiteral("i76_sap"));
            s.setDatabaseName(m_sapName);
        }
        if (!s.isOpen())
            s.open();
        return s;
    }
    // Gives the first column of the first row, or an invalid QVariant when there is none; a failed
    // statement also prints its error.
    QVariant sapValue(const QString &sql)
    {
        QSqlQuery q(sap());
        if (!q.exec(sql))
            qWarning() << q.lastError().text() << sql;
        return q.next() ? q.value(0) : QVariant();
    }
    // A project "7" of company 1 whose accounting database is sapdb, its
    // contract "12", bill 3 of March 2024 at 17 % and two marked documents.
    void transferFixture(const QString &sapDb = QStringLiteral("'sapdb'"))
    {
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('7','Tower',1,0)"));
        // The last used entry number is 41, so the two marked documents are expected to become
        // entries 42 and 43.
        m_db->exec(QStringLiteral("INSERT INTO companydb.Comp (Comp,Teur,SAP_DB,SAP_LastEntry) VALUES (1,'Co',%1,41)")
                       .arg(sapDb));
        m_db->exec(QStringLiteral("INSERT INTO companydb.Pr (Pr,Teur,Comp,Yazami) VALUES "
                                  "('7','A very long project description',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Mam) VALUES ('7','12',3,'2024-03-15',17)"));
        // Sixty characters, longer than the 50 the journal memo holds, so the transfer has to cut
        // it there while the line description keeps it whole.
        const QString rem = QString(60, QLatin1Char('r'));
        // Documents 1 and 2 are marked to move and not yet moved; document 3 is unmarked and must
        // stay as it is. The customer name of the first contains quotes, which have to reach the
        // accounting tables unchanged.
        m_db->exec(QStringLiteral("INSERT INTO ctMeusharNew (Pr,Tpr,Num,Hm,CustomerName,Tar,TarMas,TarEreh,Rem,Total,"
                                  "MoveToHH,MovedToHH,CodKartis,HP) VALUES "
                                  "('7','12',3,'1','Dev ''Ltd''','2024-03-20','2024-03-21','2024-04-20','%1',11700,1,0,"
                                  "'C1','51-1'),"
                                  "('7','12',3,'2','Dev','2024-03-25',NULL,NULL,'short',5850,1,0,'C1','51-1'),"
                                  "('7','12',3,'3','Dev','2024-03-25',NULL,NULL,'not marked',100,0,0,'C1','51-1')")
                       .arg(rem));
    }
    // Shows each document as number, moved flag and entry, with 0 for no entry: "1:1:42" is moved
    // as entry 42, "3:0:0" is untouched.
    QStringList movedEntries()
    {
        QStringList out;
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Hm,MovedToHH,COALESCE(EntryID,0) FROM ctMeusharNew ORDER BY Hm"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() + QLatin1Char(':')
                       + q.value(2).toString();
        return out;
    }

    // The accounting database with its two interface tables, named by the
    // administrator's configuration.
    void transferSetUp()
    {
        // Must be set before the first sap() call, which connects to the database of this name.
        m_sapName = m_db->name() + QStringLiteral("_sap");
        // Removes a database left by an interrupted run; FORCE ends the sessions still connected
        // to it, which would otherwise block the drop.
        m_db->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_sapName));
        m_db->exec(QStringLiteral("CREATE DATABASE %1").arg(m_sapName));
        QSqlQuery q(sap());
        // The schema comes first because the tables are created inside it. Its name is the SAP_DB
        // value that transferFixture gives the company.
        for (const char *sql :
             {"CREATE SCHEMA sapdb",
              "CREATE TABLE sapdb.M4U_NS_Documents (EntryID integer PRIMARY KEY,ObjectType integer,Action varchar(1),"
              "IsDraft smallint,CardCode varchar(20),CardName varchar(100),DocDate timestamp,DocDueDate timestamp,"
              "TaxDate timestamp,Series varchar(4),PrjCode varchar(20),docSum double precision,JrnlMemo varchar(50),"
              "LinesType varchar(1),AutoPrint smallint,AutoSend smallint,TransferStatus integer,U_Projects varchar(20),"
              "U_ProjName varchar(20),U_PartInv integer,U_PMonth varchar(6),U_PMnthN varchar(5),u_Pclass varchar(10),"
              "TradeLicenceNumber varchar(20))",
              "CREATE TABLE sapdb.M4U_NS_DocumentLines (EntryID integer,LineID integer,ItemDesc varchar(300),"
              "Price double precision,PriceAfVat double precision,AcctCode varchar(50),CloseLine integer)"})
            QVERIFY2(q.exec(QLatin1String(sql)), qPrintable(q.lastError().text()));
        // System scope points into the temporary directory chosen in initTestCase, so the
        // machine's real settings are not touched.
        QSettings admin(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Nuk Systems"),
                        QStringLiteral("Accounting"));
        admin.setValue(QStringLiteral("Database"), m_sapName);
    }

private Q_SLOTS:
    // The facets are installed before any module is built, and the settings path is changed before
    // any QSettings object is made, since setPath does not affect existing ones.
    void initTestCase()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
        m_system = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_system->path());
    }
    // Builds a new database and module for each test row, then adds what most tests share: two
    // projects and the VAT rates.
    void init()
    {
        HebrewInterface = true;
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // P1 is active and of kind 1, P2 inactive and of kind 5, so the activity filter and the
        // kind filter can each tell them apart.
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz,Sug) VALUES ('P1','Tower',1,0,1),"
                                  "('P2','Mall',0,0,5)"));
        // The default rates are replaced so that exactly two apply: 17 % up to the end of 2024 and
        // 18 % from 1 January 2025. The invoice splitting test relies on that boundary.
        m_db->exec(QStringLiteral("DELETE FROM Mam"));
        m_db->exec(QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (1,'2000-01-01',17),(1,'2025-01-01',18)"));
    }
    // The order matters: the module lets go of the main database, the accounting connection is
    // closed and removed, its database is dropped through m_db, and m_db goes last.
    void cleanup()
    {
        m_dm.reset();
        if (!m_sapName.isEmpty()) {
            // close() works on a temporary handle that is gone before removeDatabase is called; a
            // handle still held would leave the removed connection in use.
            QSqlDatabase::database(QStringLiteral("i76_sap"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("i76_sap"));
            m_db->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_sapName));
            // Keeps the next test, which may not call transferSetUp, from dropping a database
            // again.
            m_sapName.clear();
        }
        m_db.reset();
    }

    // Each bill submits its cumulative total less the previous bill's; a
    // principal-with-VAT receipt is split by the bill's rate; the difference
    // is measured against receipts when their principal is not 0, else
    // against invoices; the expected total is less the expected reduction.
    void submittedReceivedAndDifferences()
    {
        // Bill 1 has an invoice and no receipt, bill 2 a receipt and no invoice, so the two rows
        // take the two branches of the difference rule.
        contract(QStringLiteral("P1"), QStringLiteral("T1"), 1, 1);
        bill(QStringLiteral("P1"), QStringLiteral("T1"), 1, QStringLiteral("2024-03-15"), 85490);
        bill(QStringLiteral("P1"), QStringLiteral("T1"), 2, QStringLiteral("2024-04-15"), 222760);
        m_db->exec(QStringLiteral("UPDATE ctHH SET AmountToReduce=270 WHERE Num=2"));
        invoice(QStringLiteral("T1"), 1, QStringLiteral("1"), QStringLiteral("2024-03-20"), 11700);
        receipt(QStringLiteral("T1"), 2, QStringLiteral("c1"), 3, 11700);
        auto q = bills(wideFilter());
        QCOMPARE(q->RecordCount(), 2);
        struct Row
        {
            double mugash, meushar, hitkabel, hitkabelVat, hefresh, hefreshVat, expected;
        };
        // Bill 2 submits 222760 - 85490 = 137270. Its receipt of 11700 splits into 10000 and 1700,
        // which leaves 127270 of principal, and the reduction of 270 gives 137000 expected. Bill 1
        // is measured against its invoice: 85490 - 10000 = 75490.
        const Row want[2] = {{85490, 10000, 0, 0, 75490, 85490 * 0.17 - 1700, 85490},
                             {137270, 0, 10000, 1700, 127270, 137270 * 0.17 - 1700, 137000}};
        q->First();
        for (const Row &w : want) {
            const auto v = [&](const char *name) { return q->FieldByName(QLatin1String(name)).AsFloat(); };
            QCOMPARE(v("Mugash"), w.mugash);
            // Amounts split by dividing by 1.17 are not exact in binary, so they are compared
            // within a small tolerance.
            QVERIFY(qAbs(v("Meushar") - w.meushar) < 1e-6);
            QVERIFY(qAbs(v("Hitkabel") - w.hitkabel) < 1e-6);
            QVERIFY(qAbs(v("HitkabelVAT") - w.hitkabelVat) < 1e-6);
            QVERIFY2(qAbs(v("Hefresh") - w.hefresh) < 1e-6, qPrintable(QString::number(v("Hefresh"))));
            QVERIFY2(qAbs(v("HefreshVAT") - w.hefreshVat) < 1e-6, qPrintable(QString::number(v("HefreshVAT"))));
            QCOMPARE(v("TotExpected"), w.expected);
            q->Next();
        }
        // The totals row sums the same rows and measures against receipts.
        const QList<QPair<QString, double>> totals = TDM_tkz::MaakavTotals(*q);
        QStringList got;
        for (const auto &[field, sum] : totals)
            got << field + QLatin1Char('=') + QString::number(sum, 'f', 2);
        // The total difference is not the sum of the rows' differences. Those give 75490 + 127270
        // = 202760, while the totals row takes 222760 submitted less 10000 received, 212760.
        // TotExpected is 85490 + 137000 = 222490.
        QCOMPARE(got, (QStringList{"Mugash=222760.00", "AmountToReduce=270.00", "Meushar=10000.00",
                                   "MeusharVAT=1700.00", "Meushar2=11700.00", "Hitkabel=10000.00",
                                   "HitkabelVAT=1700.00", "TotExpected=222490.00", "Hefresh=212760.00"}));
    }

    // "Open" and "difference >": a bill of 10,000 at 17 %. Without receipts
    // the invoices' principal and VAT count (a SUM of ELSE 0 never let them);
    // future receipts count in the status though the grid leaves them out.
    void status_data()
    {
        QTest::addColumn<double>("invoiced");          // 0: none
        QTest::addColumn<QList<QList<double>>>("paid"); // kind, amount, future
        QTest::addColumn<double>("threshold");          // < 0: "open"
        QTest::addColumn<bool>("shown");
        using L = QList<QList<double>>;
        QTest::newRow("invoiced in full, nothing received") << 11700.0 << L{} << -1.0 << false;
        QTest::newRow("nothing invoiced or received") << 0.0 << L{} << -1.0 << true;
        // 11699 / 1.17 is about 9999.15, just under the submitted 10000, so the bill still counts
        // as open.
        QTest::newRow("invoiced one short") << 11699.0 << L{} << -1.0 << true;
        QTest::newRow("received principal and VAT") << 0.0 << L{{1, 10000, 0}, {2, 1700, 0}} << -1.0 << false;
        QTest::newRow("principal one unit short") << 0.0 << L{{1, 9999, 0}, {2, 1700, 0}} << -1.0 << true;
        // The invoice covers the bill in full, but a received principal other than 0 makes the
        // receipts decide, and their VAT of 1699 is one short of 1700.
        QTest::newRow("VAT one unit short") << 11700.0 << L{{1, 10000, 0}, {2, 1699, 0}} << -1.0 << true;
        // The future receipt of 11700 covers 10000 and 1700, so the bill is closed for the status
        // filter.
        QTest::newRow("a future receipt counts") << 0.0 << L{{3, 11700, 1}} << -1.0 << false;
        // 10000 - 9400 leaves 600, above the threshold of 500; the next row leaves 400 and is
        // dropped.
        QTest::newRow("difference 600 above 500") << 0.0 << L{{1, 9400, 0}, {2, 1700, 0}} << 500.0 << true;
        QTest::newRow("difference 400 below 500") << 0.0 << L{{1, 9600, 0}, {2, 1700, 0}} << 500.0 << false;
    }
    void status()
    {
        QFETCH(double, invoiced);
        QFETCH(QList<QList<double>>, paid);
        QFETCH(double, threshold);
        QFETCH(bool, shown);
        contract(QStringLiteral("P1"), QStringLiteral("T1"), 1, 1);
        bill(QStringLiteral("P1"), QStringLiteral("T1"), 1, QStringLiteral("2024-03-15"), 10000);
        if (invoiced > 0)
            invoice(QStringLiteral("T1"), 1, QStringLiteral("1"), QStringLiteral("2024-03-20"), invoiced);
        // Numbers the receipts "1", "2" and so on, giving each its own TashNum within the bill.
        int n = 0;
        for (const QList<double> &p : paid)
            receipt(QStringLiteral("T1"), 1, QString::number(++n), int(p[0]), p[1], int(p[2]));
        TFilter f = wideFilter();
        // A negative threshold in the data selects the "open" status; any other value becomes the
        // limit of the "difference" status.
        f.status = threshold < 0 ? TFilter::Status::Open : TFilter::Status::Difference;
        f.difference = threshold < 0 ? 0 : threshold;
        QCOMPARE(keys(f), shown ? QStringList{QStringLiteral("P1/T1/1")} : QStringList{});
        // The grid itself never counts a future receipt.
        if (!paid.isEmpty() && paid.first()[2] != 0) {
            // Asks again without the status condition, because the status filter has just hidden
            // this bill.
            auto q = bills(wideFilter());
            QVERIFY(q->FieldByName(QStringLiteral("Hitkabel")).IsNull());
            QVERIFY(q->FieldByName(QStringLiteral("HitkabelVAT")).IsNull());
        }
    }

    // Which bills the other filters keep; a contract not followed never shows.
    void filters_data()
    {
        QTest::addColumn<TFilter>("filter");
        QTest::addColumn<QStringList>("bills");
        // One filter object is changed from row to row. It goes back to wideFilter before a new
        // kind of condition; otherwise the earlier condition would still apply.
        TFilter f = wideFilter();
        QTest::newRow("developer income") << f << QStringList{"P1/A/1", "P1/A/2", "P2/E/1"};
        f.contractClass = 1;
        QTest::newRow("income from changes") << f << QStringList{"P1/B/1"};
        f.contractClass = 2;
        QTest::newRow("expenses") << f << QStringList{"P1/C/1"};
        f = wideFilter();
        f.activeOnly = true;
        QTest::newRow("active projects") << f << QStringList{"P1/A/1", "P1/A/2"};
        f = wideFilter();
        f.pr = QStringLiteral("P2");
        QTest::newRow("one project") << f << QStringList{"P2/E/1"};
        f.pr = QStringLiteral("P1");
        f.tpr = QStringLiteral("A");
        QTest::newRow("one contract") << f << QStringList{"P1/A/1", "P1/A/2"};
        f = wideFilter();
        // Both ends are the same month and the range is inclusive, so the April bill A/2 remains
        // and the March bills drop out.
        f.mon1 = f.mon2 = month(2024, 4);
        QTest::newRow("work months") << f << QStringList{"P1/A/2"};
        f = wideFilter();
        // Bill A/2 has its payment date on 20 June while the filter holds 15 June, so the month is
        // compared and not the day. A/1 falls in May.
        f.due = TFilter::Due::Month;
        f.dueMonth = month(2024, 6);
        QTest::newRow("payment month") << f << QStringList{"P1/A/2"};
        f = wideFilter();
        // 1 July is not the payment date of any bill; A/2 is found through the due date of its
        // receipt.
        f.due = TFilter::Due::Chosen;
        f.dueDate = QDateTime(QDate(2024, 7, 1), QTime(0, 0));
        QTest::newRow("chosen due date") << f << QStringList{"P1/A/2"};
        f = wideFilter();
        f.projectKinds = QList<int>{5};
        QTest::newRow("project kinds") << f << QStringList{"P2/E/1"};
        f.projectKinds = QList<int>{1, 5};
        QTest::newRow("two project kinds") << f << QStringList{"P1/A/1", "P1/A/2", "P2/E/1"};
    }
    // Contract A is developer income with two bills, B has sivug 2, C has sug 2, D is marked as
    // not followed, and E lies in the inactive project P2. D appears in none of the expected
    // lists.
    void filters()
    {
        QFETCH(TFilter, filter);
        QFETCH(QStringList, bills);
        contract(QStringLiteral("P1"), QStringLiteral("A"), 1, 1);
        contract(QStringLiteral("P1"), QStringLiteral("B"), 1, 2);
        contract(QStringLiteral("P1"), QStringLiteral("C"), 2, 1);
        contract(QStringLiteral("P1"), QStringLiteral("D"), 1, 1, 1);
        contract(QStringLiteral("P2"), QStringLiteral("E"), 1, 1);
        // The inner quotes belong to the value, because bill() puts this argument into the SQL as
        // it stands.
        bill(QStringLiteral("P1"), QStringLiteral("A"), 1, QStringLiteral("2024-03-15"), 100, QStringLiteral("'2024-05-10'"));
        bill(QStringLiteral("P1"), QStringLiteral("A"), 2, QStringLiteral("2024-04-15"), 200, QStringLiteral("'2024-06-20'"));
        for (const char *tpr : {"B", "C", "D"})
            bill(QStringLiteral("P1"), QLatin1String(tpr), 1, QStringLiteral("2024-03-15"), 100);
        bill(QStringLiteral("P2"), QStringLiteral("E"), 1, QStringLiteral("2024-03-15"), 100);
        receipt(QStringLiteral("A"), 2, QStringLiteral("c"), 1, 50, 0, QStringLiteral("'2024-07-01'"));
        QCOMPARE(keys(filter), bills);
    }

    // Invoices dated either side of a VAT change are split by their own
    // rates when saved; the grid's query splits both by the bill's 17 %.
    void invoicesSplitByTheirDate()
    {
        contract(QStringLiteral("P1"), QStringLiteral("T1"), 1, 1);
        bill(QStringLiteral("P1"), QStringLiteral("T1"), 1, QStringLiteral("2024-12-15"), 20000);
        invoice(QStringLiteral("T1"), 1, QStringLiteral("1"), QStringLiteral("2024-12-31"), 11700);
        invoice(QStringLiteral("T1"), 1, QStringLiteral("2"), QStringLiteral("2025-01-01"), 11800);
        // Each invoice is split by the rate of its own date: 11700 / 1.17 and 11800 / 1.18 both
        // give 10000, with VAT of 1700 and 1800. Together that is 20000, 3500 and 23500.
        const TDM_tkz::TInvoiceSums sums = facet().InvoiceSums(QStringLiteral("P1"), QStringLiteral("T1"), 1);
        QVERIFY2(qAbs(sums.principal - 20000) < 1e-6, qPrintable(QString::number(sums.principal, 'f', 6)));
        QVERIFY(qAbs(sums.vat - 3500) < 1e-6);
        QCOMPARE(sums.total, 23500.0);
        auto q = bills(wideFilter());
        // Taking off the first invoice's 10000 leaves the second one's share. At the bill's 17 %
        // it is 11800 / 1.17 = 10085.47, and the VAT below is the remaining 1714.53.
        QCOMPARE(QString::number(q->FieldByName(QStringLiteral("Meushar")).AsFloat() - 10000, 'f', 2),
                 QStringLiteral("10085.47"));
        QCOMPARE(QString::number(q->FieldByName(QStringLiteral("MeusharVAT")).AsFloat() - 1700, 'f', 2),
                 QStringLiteral("1714.53"));
    }

    // The received principal: principal whole, principal with VAT without
    // the bill's 17 %, VAT not at all; nothing left reads 0.
    void receivedTotal()
    {
        contract(QStringLiteral("P1"), QStringLiteral("T1"), 1, 1);
        bill(QStringLiteral("P1"), QStringLiteral("T1"), 1, QStringLiteral("2024-03-15"), 5000);
        receipt(QStringLiteral("T1"), 1, QStringLiteral("a"), 1, 1000);
        receipt(QStringLiteral("T1"), 1, QStringLiteral("b"), 2, 170);
        receipt(QStringLiteral("T1"), 1, QStringLiteral("c"), 3, 1170);
        // 1000 of principal counts whole, the 170 of VAT not at all, and 1170 / 1.17 adds another
        // 1000. The VAT sum further down is 170 + 170 = 340.
        QVERIFY(qAbs(facet().HitkabelTotal(QStringLiteral("P1"), QStringLiteral("T1"), 1) - 2000) < 1e-6);
        const TDM_tkz::TReceiptSums sums = facet().ReceiptSums(QStringLiteral("P1"), QStringLiteral("T1"), 1);
        QVERIFY(qAbs(sums.principal - 2000) < 1e-6);
        QVERIFY(qAbs(sums.vat - 340) < 1e-6);
        m_db->exec(QStringLiteral("DELETE FROM ctHitkabel"));
        // With no receipts left the result must be a plain 0.
        QCOMPARE(facet().HitkabelTotal(QStringLiteral("P1"), QStringLiteral("T1"), 1), 0.0);
    }

    // The module's small services: the payment kinds' texts, the company
    // code of a supplier, and a new contract file's number.
    void moduleServices()
    {
        m_dm->Tb_Sugim->Close();
        m_dm->Tb_Sugim->Open();
        // Kinds 1, 2 and 3 read principal, VAT and principal with VAT, the same codes the receipts
        // carry in Sug.
        QCOMPARE(m_dm->Tb_Sugim->Lookup(QStringLiteral("Sug"), 1, QStringLiteral("Teur")).toString(), QStringLiteral("קרן"));
        QCOMPARE(m_dm->Tb_Sugim->Lookup(QStringLiteral("Sug"), 2, QStringLiteral("Teur")).toString(),
                 QStringLiteral("מע\"מ"));
        QCOMPARE(m_dm->Tb_Sugim->Lookup(QStringLiteral("Sug"), 3, QStringLiteral("Teur")).toString(),
                 QStringLiteral("קרן+מע\"מ"));

        m_db->exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl,Name,Spk) VALUES ('K7','Firm',-5)"));
        QCOMPARE(facet().CompanyKblOfSpk(-5), QStringLiteral("K7"));
        // A supplier without a company record gives an empty code, not an error.
        QCOMPARE(facet().CompanyKblOfSpk(-6), QString());

        contract(QStringLiteral("P1"), QStringLiteral("T1"), 1, 1);
        // T1 has files 1 and 4, so the next number is 5: one above the highest, not the count plus
        // one, which would be 3. File 9 belongs to T2 and must not be considered.
        m_db->exec(QStringLiteral("INSERT INTO ctHozfiles (Pr,Tpr,FileNum,Teur) VALUES ('P1','T1',1,'a'),('P1','T1',4,'b'),"
                                  "('P1','T2',9,'other')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Terms->OpenHozFiles();
        m_dm->Tb_HozFiles->Append();
        QCOMPARE(m_dm->Tb_HozFiles->FieldByName(QStringLiteral("FileNum")).AsInteger(), 5);
        // The number is given on Append, so the row can be discarded without saving it.
        m_dm->Tb_HozFiles->Cancel();
    }

    // A receipt saved in the bills tab: its due date follows the receipt
    // date, and the bill row shows the new received total and what is
    // still open, from the same rule as the follow-up window.
    void billsTabReceiptShowsTheTotal()
    {
        contract(QStringLiteral("P1"), QStringLiteral("T1"), 1, 1);
        bill(QStringLiteral("P1"), QStringLiteral("T1"), 1, QStringLiteral("2024-03-15"), 10000);
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        // The bills opened next are those of the current contract, so the right row has to be
        // chosen first.
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 1));
        TNukTable &rec = *m_dm->Tb_Hitkabel;
        QVERIFY(rec.Active());
        rec.Append();
        rec.FieldByName(QStringLiteral("TashNum")).SetAsString(QStringLiteral("c1"));
        // Kind 3 means the amount includes VAT, so the 1170 entered below counts as 1000 received.
        rec.FieldByName(QStringLiteral("Sug")).SetAsInteger(3);
        rec.FieldByName(QStringLiteral("Total")).SetAsFloat(1170);
        rec.FieldByName(QStringLiteral("TarKabala")).SetAsDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
        // Checked before Post: typing the receipt date sets the due date at once.
        QCOMPARE(rec.FieldByName(QStringLiteral("TarPiraon")).AsDateTime().date(), QDate(2024, 6, 1));
        rec.Post();
        // Read from the open bill row without reopening it, so saving the receipt has to refresh
        // that row. The bill of 10000 less 1000 leaves 9000 open.
        QVERIFY(qAbs(m_dm->Tb_HH->FieldByName(QStringLiteral("HitkabelTotal")).AsFloat() - 1000) < 1e-6);
        QVERIFY(qAbs(m_dm->Tb_HH->FieldByName(QStringLiteral("Hefresh")).AsFloat() - 9000) < 1e-6);
        // Deleting the receipt has to refresh the bill row just as saving it did.
        rec.Delete();
        QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("HitkabelTotal")).AsFloat(), 0.0);
    }

    // Deleting a level of the building structure asks first, No focused:
    // No keeps the level, Yes goes on to the level's own checks and delete.
    void structureDeleteAsksFirst_data()
    {
        // The Yes row uses the sub-chapter, the lowest of the three levels, which has nothing
        // beneath it here; the building and the chapter each still hold a child.
        QTest::addColumn<int>("level"); // 0 building, 1 chapter, 2 sub-chapter
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("left"); // rows of the level's table afterwards
        QTest::newRow("building, no") << 0 << false << "האם ברצונך למחוק את המבנה?" << 1;
        QTest::newRow("chapter, no") << 1 << false << "האם ברצונך למחוק את הפרק?" << 1;
        QTest::newRow("sub-chapter, no") << 2 << false << "האם ברצונך למחוק את תת הפרק?" << 1;
        QTest::newRow("sub-chapter, yes") << 2 << true << "האם ברצונך למחוק את תת הפרק?" << 0;
    }
    void structureDeleteAsksFirst()
    {
        QFETCH(int, level);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(int, left);
        // The right to edit contracts is granted so that the question is what decides the outcome.
        m_ui.rights = {QStringLiteral("Contracts_EditHoz")};
        m_db->exec(QStringLiteral(
            "INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa,DigitsOnlyInSa,DfltSa) VALUES ('P1','T1',0,'Frame',2,1,0,2,2,2,3,1,1,1,1,1,10)"));
        // One row at each level, every one under the row above it: building 01, chapter 03,
        // sub-chapter 01. The codes have two characters, as the contract's length settings say.
        m_db->exec(QStringLiteral("INSERT INTO ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','T1',0,'01','B1')"));
        m_db->exec(QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','T1',0,'01','03','C')"));
        m_db->exec(QStringLiteral("INSERT INTO ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES "
                                  "('P1','T1',0,'01','03','01','S')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Projects->OpenMivnim2();
        // Both arrays are indexed by the level column, so dataset and table must stay in the same
        // order.
        TQuery *levels[3] = {m_dm->Tb_Mivnim2, m_dm->Tb_Prk2, m_dm->Tb_TatPrk2};
        const char *tables[3] = {"ctMivnim", "ctPrk", "ctTatPrk"};
        QCOMPARE(levels[level]->RecordCount(), 1);
        // One scripted answer. No ends the delete with NukAbort, which the caller sees as an
        // exception; Yes lets it run to the end.
        m_ui.answers = {yes};
        if (yes)
            levels[level]->Delete();
        else
            QVERIFY_THROWS_EXCEPTION(NukAbort, levels[level]->Delete());
        // Comparing the whole list also proves that the question was asked exactly once.
        QCOMPARE(m_ui.questions, QStringList{question});
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tables[level]))).toInt(), left);
    }

    // The e-mail's amount in "#,###" (nothing for 0), each line introduced by
    // a carriage return; the subject names descriptions as plain text.
    void differenceMail_data()
    {
        // 1234.6 is rounded to 1,235. Zero prints nothing, which leaves two spaces before the
        // currency sign, and a negative amount keeps its minus.
        QTest::addColumn<double>("difference");
        QTest::addColumn<QString>("line");
        QTest::newRow("rounded with thousands") << 1234.6 << QStringLiteral("\rישנו הפרש של 1,235 ₪  בין");
        QTest::newRow("zero is empty") << 0.0 << QStringLiteral("\rישנו הפרש של  ₪  בין");
        QTest::newRow("negative") << -500.0 << QStringLiteral("\rישנו הפרש של -500 ₪  בין");
    }
    void differenceMail()
    {
        QFETCH(double, difference);
        QFETCH(QString, line);
        const QString body = TDM_tkz::DifferenceMailBody(difference);
        QVERIFY2(body.contains(line), qPrintable(body));
        QVERIFY(body.startsWith(QStringLiteral("\r<html>\r<head>\r")));
        QVERIFY(body.contains(QStringLiteral("charset=utf-8")));
        QVERIFY(body.endsWith(QStringLiteral("\rתודה,\r</body>\r</html>")));
        // The "<b>" must come through unescaped because a subject line is not HTML. The month is
        // written without a leading zero, 3/24 for March 2024.
        QCOMPARE(TDM_tkz::DifferenceMailSubject(QStringLiteral("<b>"), QStringLiteral("Tower"),
                                                QDateTime(QDate(2024, 3, 15), QTime(0, 0))),
                 QStringLiteral("הפרשים בין חשבון מוגש לתשלום בפועל בחוזה <b>, פרויקט-Tower חודש ביצוע 3/24"));
    }

    // Bill files under the bill's folder, contract files under the
    // contract's; a code's "/" is replaced; with links kept, as stored.
    void documentPaths_data()
    {
        // Kind 1 builds folder, project, contract, bill number and file name; kind 2 leaves out
        // the bill number. A "/" in a project code becomes "@", since it would otherwise add a
        // folder level.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("pr");
        QTest::addColumn<bool>("links");
        QTest::addColumn<QString>("path");
        QTest::newRow("bill file") << 1 << "P1" << false << "/files/hh/P1/7/3/a.pdf";
        QTest::newRow("contract file") << 2 << "P1" << false << "/files/hoz/P1/7/a.pdf";
        QTest::newRow("slash in the project code") << 1 << "P/1" << false << "/files/hh/P@1/7/3/a.pdf";
        QTest::newRow("links kept as stored") << 1 << "P1" << true << "a.pdf";
    }
    void documentPaths()
    {
        QFETCH(int, kind);
        QFETCH(QString, pr);
        QFETCH(bool, links);
        QFETCH(QString, path);
        // Both settings tables get the same folders, so the result does not depend on which one is
        // read.
        for (const char *table : {"Setup", "Setup_Ext1"})
            m_db->exec(QStringLiteral("UPDATE %1 SET HHFilesDir='/files/hh',HozFilesDir='/files/hoz'").arg(QLatin1String(table)));
        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET FilesDirSaveLink=%1").arg(links ? 1 : 0));
        QCOMPARE(facet().BillDocumentPath(kind, QStringLiteral("a.pdf"), pr, QStringLiteral("7"), 3), path);
    }

    // Two marked documents become two consecutive entries of the company,
    // each one line, and are marked moved; the unmarked one stays.
    void transferWritesEntries()
    {
        transferSetUp();
        transferFixture();
        // The return value counts the documents moved, here the two marked ones.
        QCOMPARE(facet().TransferInvoicesToAccounting(), 2);
        QCOMPARE(movedEntries(), (QStringList{"1:1:42", "2:1:43", "3:0:0"}));
        // The company's counter has to end at the last entry used, so that the next transfer goes
        // on with 44.
        QCOMPARE(m_db->value(QStringLiteral("SELECT SAP_LastEntry FROM companydb.Comp WHERE Comp=1")).toInt(), 43);
        QSqlQuery d(sap());
        QVERIFY(d.exec(QStringLiteral(
            "SELECT EntryID,ObjectType,Action,CardCode,CardName,to_char(DocDate,'YYYY-MM-DD'),to_char(TaxDate,'YYYY-MM-DD'),"
            "Series,PrjCode,docSum,length(JrnlMemo),U_Projects,U_ProjName,U_PartInv,U_PMonth,U_PMnthN,u_Pclass,"
            "TradeLicenceNumber,TransferStatus FROM sapdb.M4U_NS_Documents ORDER BY EntryID")));
        QVERIFY(d.next());
        // Values follow the column order of the SELECT. The document date comes from TarMas and
        // the tax date from Tar. Project 7 is padded to 007, the memo is cut to 50 characters and
        // the project name to 20, which leaves its trailing space.
        const QStringList first{"42", "13", "A", "C1", "Dev 'Ltd'", "2024-03-21", "2024-03-20", "2024", "007", "11700",
                                "50", "007", "A very long project ", "3", "202403", "03/24", "420", "51-1", "-1"};
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(d.value(i).toString(), first[i]);
        QVERIFY(d.next());
        QCOMPARE(d.value(0).toInt(), 43);
        QVERIFY(!d.next());
        QSqlQuery l(sap());
        QVERIFY(l.exec(QStringLiteral("SELECT EntryID,LineID,length(ItemDesc),Price,PriceAfVat,AcctCode,CloseLine FROM "
                                      "sapdb.M4U_NS_DocumentLines ORDER BY EntryID")));
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toInt(), 42);
        QCOMPARE(l.value(1).toInt(), 1);
        // The line keeps the full sixty characters that the memo in the document header had to
        // cut.
        QCOMPARE(l.value(2).toInt(), 60);
        // The price is without VAT, 11700 / 1.17 = 10000 at the bill's rate, while the next column
        // carries the full 11700.
        QVERIFY(qAbs(l.value(3).toDouble() - 10000) < 1e-6);
        QCOMPARE(l.value(4).toDouble(), 11700.0);
        QCOMPARE(l.value(5).toString(), QStringLiteral("40007-42-100012-1"));
        QCOMPARE(l.value(6).toInt(), 0);
    }

    // The account joins "40" with the project padded to three digits, "42" or for a developer
    // project "41", then "1" with the contract padded to five digits, and a closing "1". So 7 and
    // 12 give 40007-42-100012-1, and longer codes are not cut.
    void accountingAccount_data()
    {
        QTest::addColumn<QString>("pr");
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("yazami");
        QTest::addColumn<QString>("account");
        QTest::newRow("padded, not developer") << "7" << "12" << false << "40007-42-100012-1";
        QTest::newRow("developer project") << "7" << "12" << true << "40007-41-100012-1";
        QTest::newRow("long codes stay whole") << "1234" << "123456" << false << "401234-42-1123456-1";
    }
    void accountingAccount()
    {
        QFETCH(QString, pr);
        QFETCH(QString, tpr);
        QFETCH(bool, yazami);
        QFETCH(QString, account);
        QCOMPARE(TDM_tkz::AccountingAccount(pr, tpr, yazami), account);
    }

    // Nothing marked: nothing is written, no accounting connection is made,
    // and the caller is told 0 documents (not a success).
    void transferNothingMarked()
    {
        // transferSetUp is not called, so this test has no accounting database and a transfer that
        // tried to connect could not return normally.
        transferFixture();
        m_db->exec(QStringLiteral("UPDATE ctMeusharNew SET MoveToHH=0"));
        QCOMPARE(facet().TransferInvoicesToAccounting(), 0);
        // The counter must not move when nothing is transferred.
        QCOMPARE(m_db->value(QStringLiteral("SELECT SAP_LastEntry FROM companydb.Comp")).toInt(), 41);
    }

    // Any refusal before the commits leaves nothing on either side, the
    // entry counter included.
    void transferRefused_data()
    {
        // The message column holds a part of the expected error. In the last row it is the table
        // name as PostgreSQL reports it, in lower case, and the comparison ignores case.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("company without accounting database") << "no database" << "לא מוגדר בסיס נתונים לעדכון";
        QTest::newRow("document changed meanwhile") << "changed" << "קיים משתמש נוסף אשר עדכן רשומה זהה";
        QTest::newRow("accounting refuses the insert") << "refused" << "m4u_ns_documentlines";
    }
    void transferRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        transferSetUp();
        transferFixture(fault == QLatin1String("no database") ? QStringLiteral("NULL") : QStringLiteral("'sapdb'"));
        if (fault == QLatin1String("changed")) {
            // Another user's move of the second document lands between our
            // read and our write: our update finds no row to change.
            m_db->exec(QStringLiteral(
                "CREATE FUNCTION i76_skip() RETURNS trigger AS $$ BEGIN IF NEW.Hm='2' THEN RETURN NULL; END IF; "
                "RETURN NEW; END $$ LANGUAGE plpgsql"));
            // A BEFORE UPDATE trigger that returns NULL makes PostgreSQL skip the row without an
            // error, so the update of document 2 reports no changed rows while document 1 goes
            // through.
            m_db->exec(QStringLiteral("CREATE TRIGGER i76_skip BEFORE UPDATE ON ctMeusharNew FOR EACH ROW EXECUTE "
                                      "FUNCTION i76_skip()"));
        }
        if (fault == QLatin1String("refused")) {
            QSqlQuery q(sap());
            // Prices are without VAT, and the first document's 10000 already breaks the limit. The
            // constraint can be added because the table is still empty.
            QVERIFY(q.exec(QStringLiteral("ALTER TABLE sapdb.M4U_NS_DocumentLines ADD CHECK (Price < 5000)")));
        }
        try {
            facet().TransferInvoicesToAccounting();
            QFAIL("the transfer went through");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(message, Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // Document 1 must be back to unmoved even where only the second one failed, so both belong
        // to one transaction.
        QCOMPARE(movedEntries(), (QStringList{"1:0:0", "2:0:0", "3:0:0"}));
        QCOMPARE(m_db->value(QStringLiteral("SELECT SAP_LastEntry FROM companydb.Comp")).toInt(), 41);
        if (fault != QLatin1String("no database"))
            QCOMPARE(sapValue(QStringLiteral("SELECT COUNT(*) FROM sapdb.M4U_NS_Documents")).toInt(), 0);
    }

    // The accounting side commits first; when ours fails after it, the
    // message names the entries the accounting side now holds.
    void transferFailsAtOurCommit()
    {
        transferSetUp();
        transferFixture();
        ScriptedPlanningDialogs dialogs(facet());
        // The hook runs after the accounting side has committed and before ours does; throwing
        // here stands for a connection lost at that moment.
        dialogs.betweenTransferCommits = [] { throw NukError(QStringLiteral("connection lost")); };
        try {
            facet().TransferInvoicesToAccounting();
            QFAIL("the transfer went through");
        } catch (const NukError &e) {
            // The text must name each entry with its accounting database, and also carry the
            // original error, so that the user can find what was already written.
            QVERIFY2(e.message().contains(QStringLiteral("42/sapdb, 43/sapdb")), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("connection lost")));
        }
        dialogs.betweenTransferCommits = nullptr;
        // The two sides now differ: accounting holds both documents, while ours was rolled back
        // and still shows them as not moved.
        QCOMPARE(sapValue(QStringLiteral("SELECT COUNT(*) FROM sapdb.M4U_NS_Documents")).toInt(), 2);
        QCOMPARE(movedEntries(), (QStringList{"1:0:0", "2:0:0", "3:0:0"}));
    }

    // The accounting login comes from the administrator's configuration
    // only: without it the transfer refuses before writing anything.
    void transferNeedsTheAccountingSetting()
    {
        transferFixture();
        QSettings admin(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Nuk Systems"),
                        QStringLiteral("Accounting"));
        // An earlier transfer test may have left the name in the shared settings directory, so it
        // is removed, and sync writes the change out before the transfer reads the setting.
        admin.remove(QStringLiteral("Database"));
        admin.sync();
        try {
            facet().TransferInvoicesToAccounting();
            QFAIL("the transfer went through");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("בסיס הנתונים של הנהלת החשבונות אינו מוגדר")), qPrintable(e.message()));
        }
        QCOMPARE(movedEntries(), (QStringList{"1:0:0", "2:0:0", "3:0:0"}));
    }
};

// Creates a GUI-capable application object before the tests run. The .moc include below supplies
// the meta-object code of the class defined in this .cpp.
QTEST_MAIN(tst_DM_tkzPayments)
#include "tst_DM_tkzPayments.moc"
