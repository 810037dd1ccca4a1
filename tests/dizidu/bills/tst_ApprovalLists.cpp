// The lists of the bill-approval window on a real database: which bills
// "waiting for me", "mine" and "to transfer" show to a user, the payment-date
// and work-month ranges, contracts without a bill, the days since the last
// signature, and the row the list returns to after a rebuild.
#include "dizidu/bills/ApprovalLists.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/SecurityForm.h"

#include <QTest>
#include <memory>

// init() fills a new database with one project, two contracts and five stations, but no bills. A
// test adds bills with bill(), sets fields of the lists' Filter and calls rows(), which rebuilds
// the list and returns it as short texts such as "T1/2". The filter belongs to the lists object,
// so its settings stay in force through a test until they are changed, and start afresh with the
// next one.
class tst_ApprovalLists : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    ScriptedApprovalUi m_approvalUi;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TApprovalEngine> m_engine;
    std::unique_ptr<TApprovalLists> m_lists;

    // Bill num of contract c with its station codes ("1,1,0,0,0").
    void bill(const QString &tpr, int num, const QString &codes, const QString &extra = {})
    {
        const QStringList c = codes.split(QLatin1Char(','));
        QStringList cols, vals;
        for (int n = 1; n <= c.size(); ++n) {
            cols << QStringLiteral("htm%1").arg(n);
            vals << c[n - 1];
        }
        // The two-argument arg() fills %1 and %2 in one pass; the number and the codes then take
        // %3 and %4. Stations beyond the given codes keep the table's default.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Tar,SugSevev,%1) VALUES "
                                  "('P1','%2',%3,'2026-01-15',LOCALTIMESTAMP(0),1,%4)")
                       .arg(cols.join(QLatin1Char(',')), tpr)
                       .arg(num)
                       .arg(vals.join(QLatin1Char(','))));
        // A complete statement, run as it stands after the insert. Without a WHERE it changes the
        // bills added earlier as well, so tests with several bills have to name the one they mean.
        if (!extra.isEmpty())
            m_db->exec(extra);
    }
    // Rebuilds the list, so a changed filter takes effect here, and returns its rows in list
    // order. A contract listed without a bill has no number and ends in "-", as in "T2/-".
    QStringList rows()
    {
        m_lists->RefreshLists();
        QStringList out;
        // Which dataset this is depends on the mode, so the same helper serves the bills and the
        // contracts.
        TNukTable &q = *m_lists->CurrentDataset();
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Tpr")).AsString() + QLatin1Char('/')
                    + (q.FieldByName(QStringLiteral("Num")).IsNull() ? QStringLiteral("-")
                                                                      : q.FieldByName(QStringLiteral("Num")).AsString());
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BillsTestUi();
        m_approvalUi = ScriptedApprovalUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // Drops the number cached from the previous test's database before the data module starts
        // on this one.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The scripted Ui's default user is kept here; the rows of signatureFilters rely on that
        // name being dana.
        SecurityForm->UserName = m_ui.user;
        // Five stations, so station 5 is the last one, the one that toTransfer looks at.
        m_db->exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'מהנדס'),(2,'מנהל פרויקט'),(3,'חשב'),"
                                  "(4,'סמנכ\"ל'),(5,'מנכ\"ל')"));
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','פרויקט א',1,0)"));
        // Both contracts are of Sug 2, which lets contractsWithoutBill use 1 as a value that
        // matches nothing.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_KblName) VALUES "
                                  "('P1','T1',0,'שלד',2,1,'קבלן א'),('P1','T2',0,'גמר',2,1,'קבלן ב')"));
        m_engine = std::make_unique<TApprovalEngine>(m_dm->DB, m_approvalUi);
        m_lists = std::make_unique<TApprovalLists>(*m_dm, *m_engine);
        m_lists->AddStationColumns();
    }
    void cleanup()
    {
        // Reverse of the building order: the lists use the engine and the data module, and the
        // data module is connected to the database.
        m_lists.reset();
        m_engine.reset();
        m_dm.reset();
        m_db.reset();
    }

    // The engine gets its count from the station rows that init() inserted; nothing sets it by
    // hand here.
    void stationCountFromTheStations() { QCOMPARE(m_engine->BillStationCount(), 5); }

    // Who sees bill 1 of T1 under "waiting for me" and "mine". responsible:
    // the round's rows of project P1, type 1 ("station:column=user,…").
    void signatureFilters_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("responsible");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("ignore4to10");
        QTest::addColumn<int>("listed");

        // Copied into ints because the filter column is declared as int, and QTest checks the type
        // of each value put into a row.
        const int waiting = TApprovalFilter::Waiting, mine = TApprovalFilter::Mine;
        QTest::newRow("station 1 at once") << "0,0,0,0,0" << "1:UserName=dana" << "" << waiting << true << 1;
        QTest::newRow("station 3 after 2 signed") << "1,1,0,0,0" << "3:UserName=dana" << "" << waiting << true << 1;
        // Code 2 is an automatic signature and opens the way to the next station just as 1 does.
        QTest::newRow("station 3 after an automatic 2") << "1,2,0,0,0" << "3:UserName=dana" << "" << waiting << true << 1;
        // Signing goes in order: with station 2 still at 0, station 3's signer is not yet being
        // waited for.
        QTest::newRow("station 3 before 2 signed") << "1,0,0,0,0" << "3:UserName=dana" << "" << waiting << true << 0;
        QTest::newRow("station 3 signed already") << "1,1,1,0,0" << "3:UserName=dana" << "" << waiting << true << 0;
        // A hold lifts that order. Station 4's signer sees the bill although stations 2 and 3 have
        // not signed.
        QTest::newRow("held: waits for every signer of its round")
            << "1,0,0,0,0" << "4:UserName=dana" << "UPDATE ctHH SET Eikuv=1" << waiting << true << 1;
        // A final bill (Sofi=1) has a hold column of its own, EikuvFinal, with the same effect.
        QTest::newRow("final bill held by its final hold")
            << "1,0,0,0,0" << "4:UserName=dana" << "UPDATE ctHH SET Sofi=1,EikuvFinal=1" << waiting << true << 1;
        QTest::newRow("held, but not the user's round")
            << "1,0,0,0,0" << "4:UserName=avi" << "UPDATE ctHH SET Eikuv=1" << waiting << true << 0;
        // The user matches two station rows of the same bill, which must not list the bill twice.
        QTest::newRow("held, the user on two stations: one row")
            << "1,0,0,0,0" << "2:UserName=dana;4:UserName2=dana" << "UPDATE ctHH SET Eikuv=1" << waiting << true << 1;
        // The flag takes the later responsible columns out of "waiting for me": UserName4 counts
        // only when the flag is off, while UserName3 counts even when it is on.
        QTest::newRow("responsible 4 ignored when asked") << "0,0,0,0,0" << "1:UserName4=dana" << "" << waiting << true << 0;
        QTest::newRow("responsible 4 counted otherwise") << "0,0,0,0,0" << "1:UserName4=dana" << "" << waiting << false << 1;
        QTest::newRow("responsible 3 always counted") << "0,0,0,0,0" << "1:UserName3=dana" << "" << waiting << true << 1;
        // "Mine" finds the user in UserName10 although the flag is on. It also lists the bill when
        // each station has signed, since it does not ask whose turn it is.
        QTest::newRow("mine: responsible 10 counted") << "1,1,1,1,1" << "5:UserName10=dana" << "" << mine << true << 1;
        QTest::newRow("mine: two stations, one row")
            << "1,0,0,0,0" << "1:UserName=dana;3:UserName=dana" << "" << mine << true << 1;
        QTest::newRow("mine: the name in capitals") << "1,0,0,0,0" << "2:UserName=DANA" << "" << mine << true << 1;
        // The signers are named for round type 1, so a bill switched to type 2 no longer belongs
        // to them.
        QTest::newRow("mine: another round type") << "1,0,0,0,0" << "2:UserName=dana" << "UPDATE ctHH SET SugSevev=2"
                                                  << mine << true << 0;
        // A transferred bill leaves "mine", even for a user who is one of its signers.
        QTest::newRow("mine: moved to accounting") << "1,1,1,1,1" << "2:UserName=dana" << "UPDATE ctHH SET MovedToHH=1"
                                                   << mine << true << 0;
        QTest::newRow("all: anyone's") << "1,0,0,0,0" << "2:UserName=avi" << "" << int(TApprovalFilter::All) << true << 1;
    }
    void signatureFilters()
    {
        QFETCH(QString, codes);
        QFETCH(QString, responsible);
        QFETCH(QString, extra);
        QFETCH(int, filter);
        QFETCH(bool, ignore4to10);
        QFETCH(int, listed);
        bill(QStringLiteral("T1"), 1, codes, extra);
        // "2:UserName=dana;4:UserName2=dana" becomes two inserts: station 2 with dana in the first
        // name column, then station 4 with someone in the first column and dana in UserName2.
        for (const QString &row : responsible.split(QLatin1Char(';'))) {
            const QString station = row.section(QLatin1Char(':'), 0, 0);
            const QString column = row.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0);
            const QString user = row.section(QLatin1Char('='), 1);
            // The first name is required; another user holds it when the
            // row names the user in a later column.
            m_db->exec(column.compare(QLatin1String("UserName"), Qt::CaseInsensitive) == 0
                           ? QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',%1,1,'%2')")
                                 .arg(station, user)
                           : QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName,%1) VALUES "
                                            "('P1',%2,1,'someone','%3')")
                                 .arg(column, station, user));
        }
        m_lists->Filter.signatures = filter;
        m_lists->Filter.ignoreResponsible4to10 = ignore4to10;
        // There is just one bill, so the size is 0 or 1. A 2 would mean that the filter repeats
        // the bill for a second matching station.
        QCOMPARE(rows().size(), listed);
    }

    void toTransfer_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("listed");
        // Only the code of station 5 decides, and both 1 and 2 count as signed there.
        QTest::newRow("signed by the last station") << "1,1,1,1,1" << 0 << 1;
        QTest::newRow("last station automatic") << "1,1,1,1,2" << 0 << 1;
        QTest::newRow("moved already") << "1,1,1,1,1" << 1 << 0;
        QTest::newRow("last station not signed") << "1,1,1,1,0" << 0 << 0;
    }
    void toTransfer()
    {
        QFETCH(QString, codes);
        QFETCH(int, moved);
        QFETCH(int, listed);
        // MovedToHH is written in each row, also as 0, so the filter is tested against a stored
        // value and not a NULL.
        bill(QStringLiteral("T1"), 1, codes, QStringLiteral("UPDATE ctHH SET MovedToHH=%1").arg(moved));
        m_lists->Filter.signatures = TApprovalFilter::ToTransfer;
        QCOMPARE(rows().size(), listed);
    }

    void toTransferHasNoContractsItem()
    {
        // The choice is made while the bills are shown. Contracts have no such item, so SetMode
        // must put the filter back to All or the contracts list would stay on a choice it does not
        // offer.
        m_lists->Filter.signatures = TApprovalFilter::ToTransfer;
        m_lists->SetMode(TApprovalLists::Contracts);
        QCOMPARE(m_lists->Filter.signatures, int(TApprovalFilter::All));
        // SetMode also switches the engine to contracts, so the list and the engine agree on what
        // is being signed.
        QCOMPARE(m_engine->CurrentObjectKind(), int(TApprovalEngine::kContract));
        // Both contracts are listed under their own number 0, although no bill exists.
        QCOMPARE(rows(), QStringList({QStringLiteral("T1/0"), QStringLiteral("T2/0")}));
    }

    // Filter January 2026: a payment date strictly inside the month's range,
    // on any of the three dates.
    void paymentDates_data()
    {
        QTest::addColumn<QString>("dates");
        QTest::addColumn<int>("listed");
        QTest::newRow("first date inside") << "'2026-01-15',NULL,NULL" << 1;
        // One date inside is enough: the first falls in March, but the second is in January and
        // brings the bill in.
        QTest::newRow("second date inside") << "'2026-03-01','2026-01-10',NULL" << 1;
        QTest::newRow("third date inside") << "'2025-11-01',NULL,'2026-01-31'" << 1;
        // The range takes in the whole last day, time included: 31 January at 23:00 is listed,
        // while 1 February at midnight is not.
        QTest::newRow("last day of the month") << "'2026-01-31 23:00',NULL,NULL" << 1;
        QTest::newRow("first of the next month") << "'2026-02-01',NULL,NULL" << 0;
        QTest::newRow("last day of the month before") << "'2025-12-31',NULL,NULL" << 0;
        QTest::newRow("none inside") << "'2025-10-01','2026-02-02','2025-12-01'" << 0;
        QTest::newRow("no dates") << "NULL,NULL,NULL" << 0;
    }
    void paymentDates()
    {
        QFETCH(QString, dates);
        QFETCH(int, listed);
        // The three dates are assigned in one go, so each data row has to supply exactly three
        // values, NULL included.
        bill(QStringLiteral("T1"), 1, QStringLiteral("0"),
             QStringLiteral("UPDATE ctHH SET (MoedTash,MoedTash2,MoedTash3)=(%1)").arg(dates));
        // The range is used only once "all dates" is off.
        m_lists->Filter.allPaymentDates = false;
        // The two ends name months, not days: 1 January on both sides stands for the whole of
        // January, up to its last day.
        m_lists->Filter.paymentFrom = QDate(2026, 1, 1);
        m_lists->Filter.paymentTo = QDate(2026, 1, 1);
        QCOMPARE(rows().size(), listed);
    }

    void contractsWithoutBill()
    {
        bill(QStringLiteral("T1"), 1, QStringLiteral("0"));
        // Bill 2 moves to March while bill 1 stays in January, which gives the work-month range
        // below something to separate.
        bill(QStringLiteral("T1"), 2, QStringLiteral("0"), QStringLiteral("UPDATE ctHH SET WorkMon='2026-03-15' WHERE Num=2"));
        QCOMPARE(rows(), QStringList({QStringLiteral("T1/1"), QStringLiteral("T1/2")}));
        // Adds contracts that have no bill: T2 comes in as an empty row, while T1 is listed by its
        // bills only.
        m_lists->Filter.allContracts = true;
        QCOMPARE(rows(), QStringList({QStringLiteral("T1/1"), QStringLiteral("T1/2"), QStringLiteral("T2/-")}));
        // One month: the other month's bill leaves; a contract without a
        // bill in the range stays as an empty row.
        m_lists->Filter.allWorkMonths = false;
        // The same month at both ends selects that month alone.
        m_lists->Filter.workMonthFrom = QDate(2026, 3, 15);
        m_lists->Filter.workMonthTo = QDate(2026, 3, 15);
        QCOMPARE(rows(), QStringList({QStringLiteral("T1/2"), QStringLiteral("T2/-")}));
        m_lists->Filter.allContracts = false;
        QCOMPARE(rows(), QStringList({QStringLiteral("T1/2")}));
        // Filters of the top panel.
        m_lists->Filter.allWorkMonths = true;
        // T2 has no bills, and with allContracts off it gets no empty row, so the list is empty.
        m_lists->Filter.tpr = QStringLiteral("T2");
        QCOMPARE(rows(), QStringList());
        // Each filter is undone before the next is tried; otherwise an empty result could still
        // come from the one before.
        m_lists->Filter.tpr.clear();
        m_lists->Filter.sug = 1;
        QCOMPARE(rows(), QStringList());
        // Back to the type both contracts have, so the empty list that follows is due to hideAdish
        // alone.
        m_lists->Filter.sug = 2;
        // T1 is the only contract with bills, so marking it is enough to empty the list.
        m_db->exec(QStringLiteral("UPDATE Tpr SET Adish=1 WHERE Tpr='T1'"));
        m_lists->Filter.hideAdish = true;
        QCOMPARE(rows(), QStringList());
    }

    // A filter text is a value, never SQL.
    void filterTextsAreValues()
    {
        bill(QStringLiteral("T1"), 1, QStringLiteral("0"));
        // Joined into the SQL text, this would close the quote and make the condition true for
        // each row. Compared as a value it is merely the name of a project that does not exist, so
        // nothing is listed.
        m_lists->Filter.pr = QStringLiteral("P1' OR '1'='1");
        QCOMPARE(rows(), QStringList());
        m_lists->Filter.pr = QStringLiteral("P1");
        QCOMPARE(rows(), QStringList({QStringLiteral("T1/1")}));
    }

    void hatimaDays_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<int>("days");
        // Dates are set relative to CURRENT_DATE, so the expected number of days does not depend
        // on when the test runs. Without a signature or a refusal the count starts at the bill's
        // own date.
        QTest::newRow("from the bill's date") << "Tar=CURRENT_DATE-7" << 7;
        // The latest signature counts: the bill is 10 days old and was signed 6 and 3 days ago,
        // which gives 3.
        QTest::newRow("from the last signature")
            << "Tar=CURRENT_DATE-10,Tar_htm1=CURRENT_DATE-6,Tar_htm2=CURRENT_DATE-3" << 3;
        // The refusal of yesterday is later than the signature of 6 days ago, so the count
        // restarts from it and gives 1.
        QTest::newRow("from a later refusal")
            << "Tar=CURRENT_DATE-10,Tar_htm1=CURRENT_DATE-6,LastSeruv=CURRENT_DATE-1" << 1;
        // Here the refusal, 8 days ago, comes before the signature, so the signature's 6 days
        // stand.
        QTest::newRow("an earlier refusal does not count")
            << "Tar=CURRENT_DATE-10,Tar_htm1=CURRENT_DATE-6,LastSeruv=CURRENT_DATE-8" << 6;
    }
    void hatimaDays()
    {
        QFETCH(QString, set);
        QFETCH(int, days);
        bill(QStringLiteral("T1"), 1, QStringLiteral("0"), QStringLiteral("UPDATE ctHH SET ") + set);
        // Called only to rebuild the list. The walk ends on the last row, here the single bill,
        // and the field is read from there.
        rows();
        QCOMPARE(m_lists->Query->FieldByName(QStringLiteral("HatimaDays")).AsInteger(), days);
    }

    void columnsAsTheUserSeesThem()
    {
        bill(QStringLiteral("T1"), 1, QStringLiteral("1,2,0,0,0"),
             QStringLiteral("UPDATE ctHH SET MoedTash='2026-02-10',MoedTash2='2026-03-10',Nuk_HozBasis=200000,"
                            "Nuk_BtzBasis=50000"));
        rows();
        TNukTable &q = *m_lists->Query;
        // With a second payment date stored as well, the first one is displayed with a star after
        // it.
        QCOMPARE(q.FieldByName(QStringLiteral("MoedTash")).DisplayText(), QStringLiteral("10/02/2026*"));
        // The work month is stored as a full date, 2026-01-15, and displayed as month and year
        // only.
        QCOMPARE(q.FieldByName(QStringLiteral("WorkMon")).DisplayText(), QStringLiteral("1/26"));
        // The share of Nuk_BtzBasis in Nuk_HozBasis: 50,000 of 200,000 is 25.0 percent.
        QCOMPARE(q.FieldByName(QStringLiteral("AhuzBtz")).DisplayText(), QStringLiteral("25.0"));
        QCOMPARE(q.FieldByName(QStringLiteral("Tkz")).DisplayText(), QStringLiteral("200,000"));
        // Station codes are displayed as words: 1 as yes, 2 as automatic.
        QCOMPARE(q.FieldByName(QStringLiteral("htm1")).DisplayText(), QStringLiteral("כן"));
        QCOMPARE(q.FieldByName(QStringLiteral("htm2")).DisplayText(), QStringLiteral("אוט'"));
        QCOMPARE(q.FieldByName(QStringLiteral("Hoz_KblName")).AsString(), QStringLiteral("קבלן א"));
    }

    void rebuildReturnsToTheRow()
    {
        bill(QStringLiteral("T1"), 1, QStringLiteral("0"));
        bill(QStringLiteral("T1"), 2, QStringLiteral("0"));
        bill(QStringLiteral("T2"), 1, QStringLiteral("0"));
        rows();
        // The middle one of three rows, so that coming back to it cannot be confused with opening
        // on the first row or staying on the last.
        QVERIFY(m_lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                       QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 2}));
        m_lists->RefreshLists();
        QCOMPARE(m_lists->CurrentTpr(), QStringLiteral("T1"));
        QCOMPARE(m_lists->CurrentNum(), 2);
        // Filtered away: the list opens on its first row.
        m_lists->Filter.tpr = QStringLiteral("T2");
        m_lists->RefreshLists();
        QCOMPARE(m_lists->CurrentTpr(), QStringLiteral("T2"));
        QCOMPARE(m_lists->CurrentNum(), 1);
    }
};

QTEST_MAIN(tst_ApprovalLists)
#include "tst_ApprovalLists.moc"
