// The site-orders window's filters over six lines that cover every status:
// which lines each choice shows, the supplier-order choice overriding the
// rest, and the values reaching the statement bound.
#include "zudevu/DM.h"
#include "zudevu/SiteOrderFilter.h"
#include "zudevu/ZudevuQuery.h"

#include "business/CustomerNumber.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QTest>
#include <algorithm>
#include <memory>

using Zudevu::TSiteOrderFilter;

namespace {

// 1 new (not approved) this month by dana; 2 approved priced last month by
// dana; 3 approved unpriced five months ago by rina; 4 ordered this month by
// rina; 5 received in full last month by dana; 6 (P2) received in part this
// month by dana.
const char *const kLines =
    "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Mall',1,0);"
    "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton');"
    "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar) VALUES ('P1',10,1,LOCALTIMESTAMP - interval '40 days'),"
    "('P2',10,2,date_trunc('day',LOCALTIMESTAMP));"
    "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,Kam,Prc,Meushar,MeusharZiud,OrderedBy,TarOrderAtar) VALUES "
    "(1,'P1',NULL,NULL,1,NULL,0,1,'dana',date_trunc('month',LOCALTIMESTAMP)+interval '1 day'),"
    "(2,'P1',10,NULL,1,5,1,1,'dana',date_trunc('month',LOCALTIMESTAMP)-interval '1 month'+interval '1 day'),"
    "(3,'P1',10,NULL,1,NULL,1,1,'rina',date_trunc('month',LOCALTIMESTAMP)-interval '5 month'+interval '1 day'),"
    "(4,'P1',10,1,5,5,1,1,'rina',date_trunc('month',LOCALTIMESTAMP)+interval '1 day'),"
    "(5,'P1',10,1,5,5,1,1,'dana',date_trunc('month',LOCALTIMESTAMP)-interval '1 month'+interval '1 day'),"
    "(6,'P2',10,2,10,5,1,1,'dana',date_trunc('month',LOCALTIMESTAMP)+interval '1 day');"
    "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',10,'T1',1,5,5),('P2',10,'T2',1,6,4)";

// A row names its period symbolically because the real dates depend on the day of the run;
// filters() turns the name into a date.
enum TMonth { AllMonths, LastThree, ThisMonth };

} // namespace

// All tests share one database and one data module, filled once in initTestCase. That works
// because the tests only read: each run puts a new filter on the same query and leaves the six
// lines as they were.
class tst_SiteOrderFilter : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Declared before m_dm, which is constructed with it, so that it is also destroyed after the
    // module.
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

    // Runs the filter through the data module's own query, the one whose condition and receipts
    // the tests inspect afterwards. The numbers are sorted, so expectations don't depend on the
    // order in which the query returns rows.
    QList<int> shown(const TSiteOrderFilter &filter)
    {
        Zudevu::TZudevuQuery &q = *m_dm->Tb_Zudevu;
        filter.Apply(*m_dm, q);
        q.Open();
        QList<int> ords;
        for (q.First(); !q.Eof(); q.Next())
            ords << int(q.FieldByName(QStringLiteral("Ord")).AsInteger());
        std::sort(ords.begin(), ords.end());
        return ords;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui.user = QStringLiteral("dana");
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QString::fromUtf8(kLines));
    }
    // The module goes first, while the database it works on still exists.
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void filters_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<int>("status");
        // 0 leaves the status whole, 1 takes linked or fully received lines, 2 the opposite. It
        // has meaning only with status 2 or 4.
        QTest::addColumn<int>("group"); // linked or received, by status
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QList<int>>("ords");
        using L = QList<int>;
        QTest::newRow("all") << "" << 0 << 0 << int(AllMonths) << false << L{1, 2, 3, 4, 5, 6};
        QTest::newRow("new") << "" << 1 << 0 << int(AllMonths) << false << L{1};
        QTest::newRow("approved") << "" << 2 << 0 << int(AllMonths) << false << L{2, 3};
        QTest::newRow("approved, linked") << "" << 2 << 1 << int(AllMonths) << false << L{2};
        QTest::newRow("approved, not linked") << "" << 2 << 2 << int(AllMonths) << false << L{3};
        QTest::newRow("ordered") << "" << 3 << 0 << int(AllMonths) << false << L{4};
        QTest::newRow("received") << "" << 4 << 0 << int(AllMonths) << false << L{5, 6};
        QTest::newRow("received in full") << "" << 4 << 1 << int(AllMonths) << false << L{5};
        QTest::newRow("received in part") << "" << 4 << 2 << int(AllMonths) << false << L{6};
        QTest::newRow("last three months") << "" << 0 << 0 << int(LastThree) << false << L{1, 2, 4, 5, 6};
        QTest::newRow("this month") << "" << 0 << 0 << int(ThisMonth) << false << L{1, 4, 6};
        QTest::newRow("mine") << "" << 0 << 0 << int(AllMonths) << true << L{1, 2, 5, 6};
        QTest::newRow("approved, mine") << "" << 2 << 0 << int(AllMonths) << true << L{2};
        // The filters intersect: received gives 5 and 6, the last three months 1, 2, 4, 5 and 6,
        // dana's own 1, 2, 5 and 6, which leaves 5 and 6.
        QTest::newRow("received, three months, mine") << "" << 4 << 0 << int(LastThree) << true << L{5, 6};
        QTest::newRow("one project") << "P2" << 0 << 0 << int(AllMonths) << false << L{6};
        // The apostrophe would break the statement if it were pasted into the text. An empty
        // result without an error shows it was compared as a plain value.
        QTest::newRow("a quote in the project") << "P'1" << 0 << 0 << int(AllMonths) << false << L{};
    }
    void filters()
    {
        QFETCH(QString, project);
        QFETCH(int, status);
        QFETCH(int, group);
        QFETCH(int, month);
        QFETCH(bool, mine);
        QFETCH(QList<int>, ords);
        TSiteOrderFilter f;
        f.Project = project;
        f.Status = status;
        // The group goes only to the field its status uses; for the other statuses both fields
        // stay 0, which means no narrowing.
        f.Linked = status == TSiteOrderFilter::Approved ? group : 0;
        f.ReceivedKam = status == TSiteOrderFilter::Received ? group : 0;
        const QDate today = QDate::currentDate();
        // The first two periods come from the filter's own helpers; this month is passed as
        // midnight on its first day, the form of a month picked by date.
        f.Month = month == AllMonths    ? TSiteOrderFilter::AllMonths()
                  : month == LastThree ? TSiteOrderFilter::LastThreeMonths()
                                       : QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0));
        f.Mine = mine;
        f.UserName = QStringLiteral("dana");
        QCOMPARE(shown(f), ords);
        // New and approved lines read no delivery-note line.
        QCOMPARE(m_dm->Tb_Zudevu->Receipts() == Zudevu::TZudevuQuery::TReceipts::Empty, status == 1 || status == 2);
        // Values are bound, never written into the text.
        if (!project.isEmpty())
            QVERIFY(!m_dm->Tb_Zudevu->Condition().contains(project));
        // Checked on every row, including those where Mine is off and the name plays no part.
        QVERIFY(!m_dm->Tb_Zudevu->Condition().contains(QStringLiteral("dana")));
    }

    // A chosen supplier order shows exactly its lines, whatever the other
    // filters say; so does the order date.
    void supplierOrderChoice()
    {
        // Status, Mine and UserName are set so that they would exclude the expected lines: 4 and 5
        // are not new, and neither was ordered by "nobody".
        TSiteOrderFilter f;
        f.Status = TSiteOrderFilter::New;
        f.Mine = true;
        f.UserName = QStringLiteral("nobody");
        f.OrderChoice = TSiteOrderFilter::ChosenOrder;
        f.OrderPr = QStringLiteral("P1");
        f.OrderSpk = 10;
        f.OrderNum = 1;
        QCOMPARE(shown(f), (QList<int>{4, 5}));
        f.OrderChoice = TSiteOrderFilter::FromDate;
        f.OrderDate = QDate::currentDate();
        QCOMPARE(shown(f), (QList<int>{6}));
    }
};

QTEST_MAIN(tst_SiteOrderFilter)
#include "tst_SiteOrderFilter.moc"
