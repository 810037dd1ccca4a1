// The item view of the bill of quantities (by item with the space filter,
// by item and space), the cache of its build, the amount of an edited row
// as the server computes it, and the BoQ total with its summary check and
// the expense order.
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/dizidu/contracts/BoqTestUi.h"
#include "tests/support/TestDatabase.h"

#include <QScopeGuard>
#include <QTest>
#include <memory>

// Checks what the items views and the totals show for two contracts: T1, with quantities on its
// items, and T3, with quantities by space. The contracts, their items and their space rows are
// inserted once and shared, so a test that changes prices, discounts or settings puts them back at
// its end. A test selects a contract with useContract(), which closes the old view, optionally
// picks a space with selectSpace(), and then opens a view through the data module. The rows are
// turned into one string for comparison. Several tests read the same figures by different paths
// and require them to agree, and others watch the SQL statements sent.
class tst_DMItemView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BoqTestUi m_ui;
    // Works on m_ui itself, so a search text or summary total set in a test acts on the next call.
    std::unique_ptr<TDM> m_dm;
    // Counts the openings of Tb_KK through its BeforeOpen event, which tells a rebuilt view from a
    // reused one.
    int m_opens = 0;

    TField &kk(const char *name) { return m_dm->Tb_KK->FieldByName(QLatin1String(name)); }
    // Reopening Tb_Tpr picks up discounts and roundings changed by SQL. Closing Tb_KK and Tb_SpWA
    // drops the earlier view and the space filter, so nothing of the previous test is reused. The
    // items stay closed, because the caller chooses which view to open.
    void useContract(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->Tb_KK->Close();
        m_dm->Tb_SpWA->Close();
    }
    // Opens the list of spaces for contract T3, whatever contract is current. The current row of
    // this list is the filter that OpenKK(true) applies; an empty sp leaves the list where it
    // opens, which filters nothing.
    void selectSpace(const QString &sp)
    {
        m_dm->Tb_SpWA->Close();
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T3"));
        m_dm->Tb_SpWA->Open();
        if (!sp.isEmpty())
            QVERIFY(m_dm->Tb_SpWA->Locate(QStringLiteral("Sp"), sp));
    }
    // "Sa=Kam" of every row, Kam '-' when Null.
    QString rows(const char *first = "Sa")
    {
        QStringList r;
        for (m_dm->Tb_KK->First(); !m_dm->Tb_KK->Eof(); m_dm->Tb_KK->Next())
            r << kk(first).AsString() + (QLatin1String(first) == QLatin1String("Sa") ? QString() : QLatin1Char('/') + kk("Sa").AsString())
                     + QLatin1Char('=') + (kk("Kam").IsNull() ? QStringLiteral("-") : kk("Kam").AsString());
        return r.join(QLatin1Char(','));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached for the process and must be read anew from this database.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        HebrewInterface = false;
        m_dm->Tb_KK->BeforeOpen = [this](TDataSet &) { ++m_opens; };
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // T1 has a discount of 10 % and no rounding, T3 has neither. Several expected figures
        // below rest on this.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,SaLen,WithSa,Hoz_Han,Hoz_HanEigul,Hoz_AlutEigul) VALUES "
            "('P1','T1',0,'Items',2,1,0,3,1,10,NULL,NULL),('P1','T3',0,'Spaces',2,1,1,3,1,NULL,NULL,NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('P1','A','Flat A',1),('P1','B','Flat B',2)"));
        // The items of T3 have no quantity of their own. In T1, item 002 has DoSikum 0 and so adds
        // nothing to a total.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum,DoHan) VALUES "
                                  "('P1','T3',0,'001','Walls','m',10,NULL,1,1,1),('P1','T3',0,'002','Floors','m',10,NULL,1,1,1),"
                                  "('P1','T3',0,'003','Roof','m',10,NULL,1,1,1),"
                                  "('P1','T1',0,'001','Doors','u',100,3,1,1,1),('P1','T1',0,'002','Paint','u',100,3,1,0,1)"));
        // Item 001 has 5 + 7 = 12 over two spaces, 002 has 3 in space B, and 003 has no space row,
        // which tests a Null quantity.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T3',0,'001','A',5),('P1','T3',0,'001','B',7),('P1','T3',0,'002','B',3)"));
        m_dm->Tb_Pr->Open();
    }
    void init() { m_ui.reset(); }
    void cleanupTestCase()
    {
        // The module goes before the database because its data sets still use it.
        m_dm.reset();
        m_db.reset();
    }

    void spaceFilter_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("expected");
        // Without a filter an item lacking space rows is still listed, with a Null quantity. With
        // a filter, an item that has no row in that space drops out.
        QTest::newRow("no filter: every item") << "" << "001=12,002=3,003=-";
        QTest::newRow("space A") << "A" << "001=5";
        QTest::newRow("space B") << "B" << "001=7,002=3";
    }
    void spaceFilter()
    {
        QFETCH(QString, space);
        QFETCH(QString, expected);
        useContract(QStringLiteral("T3"));
        selectSpace(space);
        m_dm->OpenKK(true);
        QCOMPARE(rows(), expected);
        // The quantity shown is a sum over spaces, so it cannot be edited on the item's row.
        QVERIFY(kk("Kam").ReadOnly);
        // The quantities by space of the current item follow the filter.
        m_dm->Tb_KK->First();
        // The move to the first row matters, since rows() ended on the last one. Item 001 has rows
        // in both spaces, so the count is 2 unfiltered and 1 for either space.
        QCOMPARE(m_dm->Tb_SpKK->RecordCount(), space.isEmpty() ? 2 : 1);
        m_dm->Tb_SpWA->Close();
    }

    void buildOnceForOneSelection()
    {
        useContract(QStringLiteral("T1"));
        // Reset after the contract is selected, so that only the openings made below are counted.
        m_opens = 0;
        m_dm->OpenKK(true);
        m_dm->OpenKK(true);
        // The second call finds the view open for the same selection and keeps it. Code that
        // changes the data underneath must therefore close Tb_KK to see the change.
        QCOMPARE(m_opens, 1);
        m_dm->Tb_KK->Close();
        m_dm->OpenKK(true);
        QCOMPARE(m_opens, 2);
        QCOMPARE(rows(), QStringLiteral("001=3,002=3"));
        // 10 % off; an item not for summing counts 0.
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("001")));
        // The price after discount is 100 x 0.90 = 90, and 3 x 90 = 270.
        QCOMPARE(kk("Shk").AsFloat(), 270.0);
        QCOMPARE(kk("PrcAfterHan").AsFloat(), 90.0);
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("002")));
        QCOMPARE(kk("Shk").AsFloat(), 0.0);
    }

    // The search words narrow the view; their quotes never reach the SQL.
    void searchText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The search ignores case, as "doo" finds Doors. In "p+nt" the plus joins two parts that
        // must both occur, as they do in Paint.
        QTest::newRow("a word") << "doo" << "001=3";
        QTest::newRow("all words") << "p+nt" << "002=3";
        // Doors contains "or", so an empty result shows that the quote is not merely dropped from
        // the word.
        QTest::newRow("a quote") << "o'r" << "";
    }
    void searchText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        useContract(QStringLiteral("T1"));
        m_ui.searchText = text;
        m_dm->OpenKK(true);
        QCOMPARE(rows(), expected);
        m_ui.searchText.reset();
        // Tb_KK is not closed here: a changed search text alone must cause a new build.
        m_dm->OpenKK(true);
        QCOMPARE(rows(), QStringLiteral("001=3,002=3"));
    }

    // A contract's items by space are read without parallel workers, and
    // the session keeps its own setting for every other statement: after
    // the read, and after a read the server refused inside a transaction.
    void itemsBySpaceReadSerially()
    {
        DbConnection &c = RequireConnection(m_dm->DB);
        // A value of 3 differs from both the 0 used for the read and the server's default of 2, so
        // the checks can tell a restored setting from a reset one.
        c.exec(QStringLiteral("SET max_parallel_workers_per_gather=3"));
        const auto setting = [&c] {
            QSqlQuery q = c.exec(QStringLiteral("SHOW max_parallel_workers_per_gather"));
            return q.next() ? q.value(0).toString() : QString();
        };
        // The statements as they went: the workers' setting and the items.
        QStringList sent;
        // The order of the tests matters, because the switching-off statement also contains the
        // setting's name. The SHOW sent by setting() would be logged as "back", so setting() is
        // called only after sent has been compared, or once the observer is gone.
        DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &) {
            if (sql.contains(QLatin1String("'max_parallel_workers_per_gather','0'")))
                sent << QStringLiteral("off");
            else if (sql.contains(QLatin1String("max_parallel_workers_per_gather")))
                sent << QStringLiteral("back");
            else if (sql.contains(QLatin1String("ctKK a")))
                sent << QStringLiteral("items");
        };
        // The observer is static and captures locals by reference. The destructor removes it on
        // any way out, including the early return of a failed QCOMPARE.
        struct Unobserve {
            ~Unobserve() { DbConnection::StatementObserver = nullptr; }
        } unobserve;
        const QString serial = QStringLiteral("off,items,back");
        useContract(QStringLiteral("T3"));
        m_dm->OpenKK(true);
        // Compared as a whole, so a second read or a missing restore would show.
        QCOMPARE(sent.join(QLatin1Char(',')), serial);
        QCOMPARE(rows(), QStringLiteral("001=12,002=3,003=-"));
        QCOMPARE(setting(), QStringLiteral("3"));

        sent.clear();
        useContract(QStringLiteral("T3"));
        c.beginTransaction();
        // The table is renamed inside the transaction to make the server refuse the read; the
        // rollback gives it its name back.
        c.exec(QStringLiteral("ALTER TABLE nuk.ctKam RENAME TO ctKam_away"));
        QVERIFY_THROWS_EXCEPTION(std::exception, m_dm->OpenKK(true));
        c.rollback();
        // The observer stays on through the rollback, so the restoring statement is caught whether
        // it is sent before or during it.
        DbConnection::StatementObserver = nullptr;
        QVERIFY(sent.join(QLatin1Char(',')).startsWith(QStringLiteral("off,items")));
        QCOMPARE(sent.last(), QStringLiteral("back"));
        QCOMPARE(setting(), QStringLiteral("3"));
        c.exec(QStringLiteral("RESET max_parallel_workers_per_gather"));
        useContract(QStringLiteral("T3"));
        // The refused read must leave no half-built view or broken session behind: the same
        // contract opens normally again.
        m_dm->OpenKK(true);
        QCOMPARE(rows(), QStringLiteral("001=12,002=3,003=-"));
    }

    // The items view by space and the matrix read a contract's items with
    // its space rows under the join plan of one contract; the session's own
    // settings are back after each read.
    void spaceReadsUnderTheirPlan_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::newRow("items view") << false;
        QTest::newRow("matrix") << true;
    }
    void spaceReadsUnderTheirPlan()
    {
        QFETCH(bool, matrix);
        DbConnection &c = RequireConnection(m_dm->DB);
        const QStringList names{"max_parallel_workers_per_gather", "join_collapse_limit", "enable_mergejoin",
                                "enable_nestloop"};
        // Both values differ from the server's defaults, so a setting that fell back to its
        // default would not pass as restored.
        c.exec(QStringLiteral("SET max_parallel_workers_per_gather=3"));
        c.exec(QStringLiteral("SET join_collapse_limit=5"));
        const auto settings = [&] {
            QStringList r;
            for (const QString &n : names) {
                QSqlQuery q = c.exec(QStringLiteral("SHOW ") + n);
                r << (q.next() ? q.value(0).toString() : QString());
            }
            return r.join(QLatin1Char(','));
        };
        const QString own = settings();
        // Checks the starting point first, since the later comparison with own proves little if
        // the SET statements had no effect.
        QCOMPARE(own, QStringLiteral("3,5,on,on"));
        QStringList sent;
        // With join_collapse_limit at 1 the planner keeps the joins in the order written. The two
        // "read" patterns match the items view's grouped read of ctKam and the matrix's read of
        // ctKKTot. As settings() itself names join_collapse_limit, it runs only before the
        // observer is set and after it is removed.
        DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &) {
            if (sql.contains(QLatin1String("set_config('join_collapse_limit','1'")))
                sent << QStringLiteral("plan");
            else if (sql.contains(QLatin1String("join_collapse_limit")))
                sent << QStringLiteral("back");
            else if ((sql.contains(QLatin1String("ctKam b")) && sql.contains(QLatin1String("GROUP BY")))
                     || sql.contains(QLatin1String("ctKKTot k")))
                sent << QStringLiteral("read");
        };
        struct Unobserve {
            ~Unobserve() { DbConnection::StatementObserver = nullptr; }
        } unobserve;
        useContract(QStringLiteral("T3"));
        if (matrix) {
            m_dm->OpenKamInSp(false);
            QStringList r;
            for (m_dm->Tb_KamInSp->First(); !m_dm->Tb_KamInSp->Eof(); m_dm->Tb_KamInSp->Next())
                r << m_dm->Tb_KamInSp->FieldByName(QStringLiteral("Sa")).AsString() + QLatin1Char('=')
                         + m_dm->Tb_KamInSp->FieldByName(QStringLiteral("Kam")).AsString();
            // Item 003 ends in nothing here but in "-" in the items view: AsString() of a Null is
            // empty, and rows() puts the dash in itself.
            QCOMPARE(r.join(QLatin1Char(',')), QStringLiteral("001=12,002=3,003="));
            m_dm->Tb_KamInSp->Close();
        } else {
            m_dm->OpenKK(true);
            QCOMPARE(rows(), QStringLiteral("001=12,002=3,003=-"));
        }
        DbConnection::StatementObserver = nullptr;
        QCOMPARE(sent.join(QLatin1Char(',')), QStringLiteral("plan,read,back"));
        QCOMPARE(settings(), own);
        // The connection is shared by the later tests, so both settings go back to their defaults.
        c.exec(QStringLiteral("RESET max_parallel_workers_per_gather"));
        c.exec(QStringLiteral("RESET join_collapse_limit"));
    }

    // The discounts of an item's building and chapter reach its amount alike
    // in the items view, the rows by space and the matrix: the price after
    // both, times each space's quantity.
    void levelDiscountsInEveryView()
    {
        // The code lengths 1, 1 and 2 split 1201 into building 1, chapter 2 and item 01. Item 1301
        // lies in the same building but in chapter 3, which has no discount row.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,MivneLen,PrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithSa) VALUES ('P1','T4',0,'Levels',2,1,1,1,1,2,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) VALUES ('P1','T4',0,'1',10)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','T4',0,'1','2',5)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) VALUES "
                                  "('P1','T4',0,'1201','Tiles','m',10,1,1,1),('P1','T4',0,'1301','Pipes','m',10,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T4',0,'1201','A',5),('P1','T4',0,'1201','B',7),('P1','T4',0,'1301','B',3)"));
        // Adds the amounts up per item, so views with one row per item and views with one row per
        // item and space give the same text. The map sorts the items, making the order of the rows
        // irrelevant.
        const auto amounts = [](TDataSet *ds) {
            QMap<QString, double> sums;
            for (ds->First(); !ds->Eof(); ds->Next())
                sums[ds->FieldByName(QStringLiteral("Sa")).AsString()] += ds->FieldByName(QStringLiteral("Shk")).AsFloat();
            QStringList r;
            for (auto it = sums.cbegin(); it != sums.cend(); ++it)
                r << it.key() + QLatin1Char('=') + QString::number(it.value(), 'f', 6);
            return r.join(QLatin1Char(','));
        };
        // The discounts apply one after the other: 10 x 0.90 x 0.95 = 8.55, times 5 + 7 is 102.60.
        // Adding them to 15 % would give 102.00. Item 1301 has only the building's discount: 9 x 3
        // = 27.
        const QString expected = QStringLiteral("1201=102.600000,1301=27.000000");
        useContract(QStringLiteral("T4"));
        m_dm->OpenKKBySpace(false);
        QCOMPARE(amounts(m_dm->Tb_KK), expected);
        useContract(QStringLiteral("T4"));
        m_dm->OpenKK(true);
        QCOMPARE(amounts(m_dm->Tb_KK), expected);
        m_dm->OpenKamInSp(false);
        QCOMPARE(amounts(m_dm->Tb_KamInSp), expected);
        m_dm->Tb_KamInSp->Close();
        m_dm->Tb_KK->Close();
        // Goes from the rows that name the contract up to the contract itself, leaving the shared
        // data as initTestCase() made it.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='T4'"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='T4'"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctPrk WHERE Tpr='T4'"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctMivnim WHERE Tpr='T4'"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Tpr='T4'"));
    }

    void itemsBySpace()
    {
        useContract(QStringLiteral("T3"));
        m_dm->OpenKKBySpace(false);
        // There is one row per item and space, ordered by space and then by item. Item 003 has no
        // space row and is absent, unlike in the items view.
        QCOMPARE(rows("Sp"), QStringLiteral("A/001=5,B/001=7,B/002=3"));
        // The cursor is still on the last row, B/002, after the loop in rows().
        QCOMPARE(kk("Teur").AsString(), QStringLiteral("Floors"));
        m_dm->Tb_KK->Close();
    }

    void rowAmountAsTheServer_data()
    {
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("rounding"); // Hoz_HanEigul and Hoz_AlutEigul
        QTest::addColumn<double>("shk");
        QTest::addColumn<double>("net");
        QTest::newRow("10 %") << 10.0 << "NULL" << 270.0 << 90.0;
        // The price is rounded before it is multiplied: 85.5 becomes 86, and 3 x 86 = 258.
        // Rounding only the amount would start from 256.5 and could not reach 258.
        QTest::newRow("14.5 %, rounded to whole") << 14.5 << "0" << 258.0 << 86.0;
    }
    void rowAmountAsTheServer()
    {
        QFETCH(double, discount);
        QFETCH(QString, rounding);
        QFETCH(double, shk);
        QFETCH(double, net);
        // The rounding takes both %2 places, so the price and the amount are rounded to the same
        // number of decimals.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=%1,Hoz_HanEigul=%2,Hoz_AlutEigul=%2 WHERE Tpr='T1'")
                       .arg(discount)
                       .arg(rounding));
        useContract(QStringLiteral("T1"));
        m_dm->OpenKK(false);
        // The amounts below are read while the new row is still unposted, so they come from the
        // client's own calculation.
        m_dm->Tb_KK->Append();
        kk("Sa").SetAsString(QStringLiteral("009"));
        kk("Teur").SetAsString(QStringLiteral("new"));
        kk("Ym").SetAsString(QStringLiteral("u"));
        kk("Sug").SetAsInteger(1);
        kk("DoSikum").SetAsBoolean(true);
        kk("DoHan").SetAsBoolean(true);
        kk("Prc").SetAsFloat(100);
        kk("Kam").SetAsFloat(3);
        QCOMPARE(kk("Shk").AsFloat(), shk);
        QCOMPARE(kk("PrcAfterHan").AsFloat(), net);
        // The discount shown comes from the percentages and not from the rounded price: 14.5
        // remains 14.5, although 86 out of 100 would suggest 14.
        QCOMPARE(kk("AhuzHan").AsFloat(), (1 - (100 - discount) / 100) * 100);
        QVERIFY(kk("Shk").ReadOnly);
        kk("DoSikum").SetAsBoolean(false);
        // Changing the summing flag recalculates the amount at once, without a post.
        QCOMPARE(kk("Shk").AsFloat(), 0.0);
        kk("DoSikum").SetAsBoolean(true);
        m_dm->Tb_KK->Post();
        // The rebuilt view shows what the client showed.
        m_dm->Tb_KK->Close();
        m_dm->OpenKK(false);
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("009")));
        QCOMPARE(kk("Shk").AsFloat(), shk);
        // The later totals of T1 expect 270, which needs this row gone and the 10 % discount back.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Sa='009'"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=10,Hoz_HanEigul=NULL,Hoz_AlutEigul=NULL WHERE Tpr='T1'"));
    }

    void totalAndSummaryCheck_data()
    {
        QTest::addColumn<double>("summaryTotal");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("rebuilt");
        // The items total is 270. A summary that differs by exactly 5 is accepted; one that
        // differs by more, in either direction, is built again.
        QTest::newRow("exactly 5 apart") << 275.0 << false << 0;
        QTest::newRow("5.01 apart") << 275.01 << false << 1;
        QTest::newRow("below by 5.01") << 264.99 << false << 1;
        // An item without an amount, or in a new chapter, changes no total.
        QTest::newRow("equal, items written since the build") << 270.0 << true << 1;
    }
    void totalAndSummaryCheck()
    {
        QFETCH(double, summaryTotal);
        QFETCH(bool, written);
        QFETCH(int, rebuilt);
        useContract(QStringLiteral("T1"));
        m_dm->Analyses->BuildSikumKK(true);
        // Tells the module that items were written since the summary was built. The rebuild must
        // then follow even though both totals are 270.
        if (written)
            m_dm->ItemsWritten();
        // An empty key forces the totals to be read, where a matching one would let ShowKKTotal()
        // use those it already has.
        m_dm->KKTotalsKey.clear();
        m_ui.summaryMode = 0;
        m_ui.summaryTotal = summaryTotal;
        m_dm->ShowKKTotal();
        // The second call must neither show the total again nor rebuild the summary, hence one
        // entry in totals and at most one rebuild below.
        m_dm->ShowKKTotal();
        QCOMPARE(m_ui.totals, QStringList{QStringLiteral("270")});
        QCOMPARE(m_dm->KKTotal, 270.0);
        QCOMPARE(m_dm->KKRegularTotal, 270.0);
        QCOMPARE(m_ui.summaryExpanded, rebuilt);
        m_ui.summaryMode = -1;
    }

    // Customers 1000 and 1070 show the framework totals of the resource
    // budget with each items total: without the budget part that is refused,
    // naming it; other customers show the total alone.
    void resourceBudgetTotals_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("other customer") << 1200 << QString();
        QTest::newRow("customer 1070") << 1070
                                       << QStringLiteral("This order cannot run: the program was started without the "
                                                         "budget part's resource budget.");
    }
    void resourceBudgetTotals()
    {
        QFETCH(int, customer);
        QFETCH(QString, shown);
        // The program's database serves every case of this test: its
        // customer comes back afterwards.
        const QString kept = m_db->value(QStringLiteral("SELECT COALESCE(CAST(Kbl AS text),'NULL') FROM Setup")).toString();
        // The guard also runs when a check fails and the test returns early. The cache is reset
        // with the row, or later tests would go on with this test's customer.
        const auto restore = qScopeGuard([&] {
            m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(kept));
            ResetCustomerNumberCache();
        });
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        useContract(QStringLiteral("T1"));
        m_dm->KKTotalsKey.clear();
        QString refusal;
        // Without an exception refusal stays empty, which is what the other customer's row
        // expects.
        try {
            m_dm->ShowKKTotal();
        } catch (const NukError &e) {
            refusal = TranslateErrorText(e.message());
        }
        QCOMPARE(refusal, shown);
        // The total is set before the refusal, so it is right for both customers.
        QCOMPARE(m_dm->KKTotal, 270.0);
    }

    // A space contract's totals come with its items when these were just
    // read with the same filter: the same figures as the totals' own
    // reading; a change to the items' rows sends the totals back to the
    // database.
    void spaceTotalsWithItems_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<double>("total");
        // The price is 10 without a discount: (5 + 7 + 3) x 10 = 150, of which space A holds 50
        // and space B 100.
        QTest::newRow("all spaces") << "" << 150.0;
        QTest::newRow("space A") << "A" << 50.0;
        QTest::newRow("space B") << "B" << 100.0;
    }
    void spaceTotalsWithItems()
    {
        QFETCH(QString, space);
        QFETCH(double, total);
        useContract(QStringLiteral("T3"));
        selectSpace(space);
        // Cleared so that totals remembered from an earlier case cannot answer here.
        m_dm->KKTotalsKey.clear();
        m_dm->OpenKK(true);
        m_dm->ShowKKTotal();
        QCOMPARE(m_dm->KKTotal, total);
        QCOMPARE(m_dm->KKRegularTotal, total);
        // The totals' own reading agrees.
        m_dm->KKTotalsKey.clear();
        m_dm->ShowKKTotal();
        QCOMPARE(m_dm->KKTotal, total);

        // Read again with the items, then the prices change and a row is
        // touched: the totals are the database's, not the rows read before.
        m_dm->Tb_KK->Close();
        m_dm->OpenKK(true);
        // Changed by SQL behind the open view, whose rows still carry the old price of 10.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=20 WHERE Tpr='T3'"));
        m_dm->Tb_KK->First();
        // Edit and Cancel change no value, yet they are enough to stop the totals from relying on
        // the rows read before. The result must be doubled, 300 for all spaces; the old rows would
        // still give 150.
        m_dm->Tb_KK->Edit();
        m_dm->Tb_KK->Cancel();
        m_dm->KKTotalsKey.clear();
        m_dm->ShowKKTotal();
        QCOMPARE(m_dm->KKTotal, 2 * total);
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=10 WHERE Tpr='T3'"));
        m_dm->Tb_KK->Close();
        m_dm->Tb_SpWA->Close();
    }

    // An item's amount by space is the sum of its space rows' amounts, each
    // its quantity times the price after the discounts, rounded as the
    // contract says: as the rows by space show them, to the last bit.
    void spaceAmountsAsTheRowsBySpace_data()
    {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("priceRounding"); // Hoz_HanEigul
        QTest::addColumn<QString>("amountRounding"); // Hoz_AlutEigul
        QTest::addColumn<QString>("space");
        QTest::newRow("no discount") << "NULL" << "NULL" << "NULL" << "";
        // For item 001, 12.345 less 14.5 % is 10.554975, rounded to 11. The spaces give 5 x 11 and
        // 7 x 11, together 132.
        QTest::newRow("14.5 %, price and amount whole") << "14.5" << "0" << "0" << "";
        QTest::newRow("7 %, amount to one decimal") << "7" << "NULL" << "1" << "";
        QTest::newRow("7 %, price to two decimals, space B") << "7" << "2" << "NULL" << "B";
    }
    void spaceAmountsAsTheRowsBySpace()
    {
        QFETCH(QString, discount);
        QFETCH(QString, priceRounding);
        QFETCH(QString, amountRounding);
        QFETCH(QString, space);
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=%1,Hoz_HanEigul=%2,Hoz_AlutEigul=%3 WHERE Tpr='T3'")
                       .arg(discount, priceRounding, amountRounding));
        // Prices with uneven decimals make the rounding and the order of the steps visible; with a
        // price of 10 several cases would agree by chance.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=CASE Sa WHEN '001' THEN 12.345 ELSE 7.77 END WHERE Tpr='T3'"));
        useContract(QStringLiteral("T3"));
        selectSpace(space);
        const auto amounts = [this] {
            QMap<QString, double> sums;
            // Item 003 has a row in the items view but none by space. Skipping its Null amount
            // keeps it from adding an entry to one side of the comparison.
            for (m_dm->Tb_KK->First(); !m_dm->Tb_KK->Eof(); m_dm->Tb_KK->Next())
                if (!kk("Shk").IsNull())
                    sums[kk("Sa").AsString()] += kk("Shk").AsFloat();
            QStringList r;
            // Seventeen significant digits tell any two doubles apart, so the texts match only if
            // the sums are identical.
            for (auto it = sums.cbegin(); it != sums.cend(); ++it)
                r << it.key() + QLatin1Char('=') + QString::number(it.value(), 'g', 17);
            return r.join(QLatin1Char(','));
        };
        m_dm->OpenKKBySpace(true);
        const QString bySpace = amounts();
        m_dm->OpenKK(true);
        QCOMPARE(amounts(), bySpace);
        // Two empty results would also be equal, so this makes sure that rows were compared.
        QVERIFY(bySpace.startsWith(QLatin1String("001=")));
        m_dm->Tb_KK->Close();
        m_dm->Tb_SpWA->Close();
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=10 WHERE Tpr='T3'"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=NULL,Hoz_HanEigul=NULL,Hoz_AlutEigul=NULL WHERE Tpr='T3'"));
    }

    void expenseOrderOnlyWhenChanged()
    {
        // Links T1 to the expense order inserted below through the same four values. The order's
        // amount starts at 1, which cannot be mistaken for the contract's 270.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET ExpensePr=5,ExpenseGrp='G',ExpenseSaif='S',ExpenseOrderNum='O' WHERE Tpr='T1'"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Amount) "
                                  "VALUES (5,'G','S','O',1)"));
        useContract(QStringLiteral("T1"));
        // In PostgreSQL xmin names the transaction that wrote the row's current version. It
        // changes even when an update stores the same amount, so it reveals a needless write.
        const auto version = [this] {
            return m_db->value(QStringLiteral("SELECT CAST(xmin AS text) FROM zoredavov.ExpenseZudevu")).toString();
        };
        // On a read-only database the total is shown but the order must stay untouched.
        m_dm->DB->ReadOnly = true;
        m_dm->ShowKKTotal();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Amount FROM zoredavov.ExpenseZudevu")).toDouble(), 1.0);
        m_dm->DB->ReadOnly = false;
        // KKTotalsKey is not cleared between the calls: a repeated call for the same contract must
        // still bring the order up to date.
        m_dm->ShowKKTotal();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Amount FROM zoredavov.ExpenseZudevu")).toDouble(), 270.0);
        const QString written = version();
        m_dm->ShowKKTotal();
        QCOMPARE(version(), written);
        // Unlinks the contract, so later totals of T1 do not touch the order.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET ExpensePr=NULL WHERE Tpr='T1'"));
    }

    // Each item's building, chapter and sub-chapter parts are cut by the
    // layout of the contract shown, also right after another contract's
    // items were shown.
    void codePartsByTheContractsLayout_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QString>("expected");
        // With lengths 1, 2, 2 and 3, 10203004 splits into 1, 02, 03 and item 004.
        QTest::newRow("all levels") << "T5" << "10203004:1/02/03";
        // T6 has a sub-chapter length of 2 but WithTatPrk 0, so the length is ignored and 102004
        // splits into 1, 02 and item 004.
        QTest::newRow("no sub-chapter") << "T6" << "102004:1/02/";
        QTest::newRow("items only") << "T1" << "001://,002://";
        // Repeats the first case after a contract without levels, whose layout must not linger.
        QTest::newRow("all levels again") << "T5" << "10203004:1/02/03";
    }
    void codePartsByTheContractsLayout()
    {
        QFETCH(QString, tpr);
        QFETCH(QString, expected);
        // The two contracts are inserted with the first row and serve the rows after it, so that
        // row has to stay first.
        if (QTest::currentDataTag() == QLatin1String("all levels")) {
            m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                      "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                                      "('P1','T5',0,'Levels',2,1,0,1,2,2,3,1,1,1,1),"
                                      "('P1','T6',0,'No sub',2,1,0,1,2,2,3,1,1,0,1)"));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum,DoHan) VALUES "
                                      "('P1','T5',0,'10203004','Pipe','m',1,1,1,1,1),"
                                      "('P1','T6',0,'102004','Pipe','m',1,1,1,1,1)"));
        }
        useContract(tpr);
        m_dm->OpenKK(true);
        QStringList r;
        for (m_dm->Tb_KK->First(); !m_dm->Tb_KK->Eof(); m_dm->Tb_KK->Next())
            r << kk("Sa").AsString() + QLatin1Char(':') + kk("CalMivne").AsString() + QLatin1Char('/')
                     + kk("CalPrk").AsString() + QLatin1Char('/') + kk("CalTatPrk").AsString();
        QCOMPARE(r.join(QLatin1Char(',')), expected);
    }
};

// The tests need no windows, so a plain core application is enough.
QTEST_GUILESS_MAIN(tst_DMItemView)
#include "tst_DMItemView.moc"
