// Producing a bill on a small worked contract: its instalments, an
// advance's payment row, the advance-coverage check, the payment holds, the
// production run (rollback of a failed run, a refused new bill removed with
// its reports kept, negative bills, the actual-payment pass, two producers
// at once), deleting a bill, and the items of a back-to-back contract.
//
// The worked contract W: one item 800 x 500 linked to index 1 (100 at
// January 2024, 103, then 106), retention 5 %, advance return 10 %, a 2 %
// deduction and an advance of 20,000. Bill 1 reports 200 (cumulative
// 85,490), bill 2 reports 625 at 80 % (cumulative 222,760): bill 2's own
// amount is 137,270.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/MddLib.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"
#include "tests/support/ScriptedBillDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace {

double r2(double v)
{
    return std::round(v * 100) / 100;
}

const QString kCoverageRefusal = QStringLiteral("Nuk_שים לב, לאחר הפקת חשבון זה לא ישאר מספיק כסף לקיזוז המקדמה. יש "
                                                "להגדיל את אחוז ההחזר או לחכות לחשבון סופי");

// Answers the missing-value question, noting whether a transaction was
// open when it was asked.
class IndexPrompt : public TIndexValuePrompt
{
public:
    TDatabase *db = nullptr;
    QStringList asked;
    bool askedInTransaction = false;
    TIndexValueAnswer ask(const QString &text) override
    {
        asked << text;
        askedInTransaction = askedInTransaction || RequireConnection(db).inTransaction();
        return {true, QStringLiteral("106"), false};
    }
};

// The bills facet's windows, with the error list as last shown.
class ProductionUi : public BillsTestUi
{
public:
    QString listTitle;
    QStringList listLines;
    bool listShownInTransaction = false;
    TDatabase *db = nullptr;
    // The progress window's steps ("percent text"), "closed" when closed.
    QStringList progress;
    // Run once when the run this window shows reaches holdAt percent:
    // another user's write met inside this run's transaction.
    int holdAt = -1;
    std::function<void()> atHold;
    // Called at each step shown.
    std::function<void()> onProgress;
    void ShowBillProgress(const QString &step, int percent) override
    {
        if (onProgress)
            onProgress();
        progress << QString::number(percent) + QLatin1Char(' ') + step;
        if (atHold && holdAt >= 0 && percent >= holdAt)
            std::exchange(atHold, nullptr)();
    }
    void CloseBillProgress() override { progress << QStringLiteral("closed"); }
    void ShowErrorList(const QString &title, const QStringList &lines) override
    {
        listTitle = title;
        listLines = lines;
        listShownInTransaction = db && RequireConnection(db).inTransaction();
    }
};

} // namespace

class tst_BillProduction : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ProductionUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TBills &bills() { return *m_dm->Bills; }

    void worked(const QString &tpr, const QString &terms = {})
    {
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                                  "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_AhuzHazmada,Hoz_AhuzSfiga,Hoz_Mdd,"
                                  "Hoz_MddValBasis,Hoz_MddTarBasis,Hoz_Eikavon,Hoz_Mik,Hoz_MamSug,Status,Hoz_KblCode) "
                                  "VALUES ('P1','%1',0,'Works %1','Builder',2,0,'M1',2,2,2,3,1,1,0,1,1,100,0,1,100,"
                                  "'2024-01-15',5,10,91,1,-1001)")
                       .arg(tpr));
        if (!terms.isEmpty())
            m_db->exec(QStringLiteral("UPDATE Tpr SET %1 WHERE Pr='P1' AND Tpr='%2'").arg(terms, tpr));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,DoMik,"
                                  "DoHaf) VALUES ('P1','%1',0,'0101001','Item','M',1,800,500,1,1,1,1,1,1)")
                       .arg(tpr));
        // The balance the contract's last save computed: nothing executed.
        m_db->exec(QStringLiteral("UPDATE Tpr SET Tkz=400000,TkzNotar=400000 WHERE Pr='P1' AND Tpr='%1'").arg(tpr));
        m_db->exec(QStringLiteral("INSERT INTO ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','%1',0,1,'Deduction',2)")
                       .arg(tpr));
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','%1',0,1,20000,20000)")
                       .arg(tpr));
    }
    // Bill n of W in the month n+1 of 2024 (index month the month before),
    // VAT 17 %, one instalment due on the 10th of the month after, with its
    // report when given.
    QString m_billTpr = QStringLiteral("W");
    void bill(int n, double reported = -1, const QString &btzHelki = QStringLiteral("NULL"), const QString &extra = {})
    {
        const QDate work = QDate(2024, 1, 15).addMonths(n + 1);
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,Mam,TTS_Ahuz,MoedTash) "
                                  "VALUES ('P1','%5',%1,'%2','%3',0,0,17,100,'%4')")
                       .arg(n)
                       .arg(work.toString(Qt::ISODate), work.addMonths(-1).toString(Qt::ISODate),
                            QDate(work.year(), work.month(), 10).addMonths(1).toString(Qt::ISODate), m_billTpr));
        if (!extra.isEmpty())
            m_db->exec(QStringLiteral("UPDATE ctHH SET %1 WHERE Pr='P1' AND Tpr='%3' AND Num=%2").arg(extra).arg(n).arg(m_billTpr));
        if (reported >= 0)
            m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','%4',%1,'0101001',%2,%3)")
                           .arg(n)
                           .arg(reported)
                           .arg(btzHelki, m_billTpr));
    }
    void select(TDM &dm, const QString &tpr)
    {
        if (!dm.Tb_Pr->Active())
            dm.Tb_Pr->Open();
        dm.Tb_Tpr->Close();
        dm.Tb_Tpr->Open();
        QVERIFY(dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    double value(const QString &sql) { return m_db->value(sql).toDouble(); }
    QString error(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const NukError &e) {
            return e.message();
        }
        return {};
    }
    void produce(int n) { produce(*m_dm, n); }
    void produce(TDM &dm, int n)
    {
        const QString failure = error([&] { dm.Bills->ProduceBill(n); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    // Every row of version n of W in every bill table, and its reports.
    QString versionRows(int n)
    {
        QString all;
        for (const char *table : {"ctHH", "Tpr", "ctHafhatot", "ctKK", "ctMikdamot", "ctSp", "ctHH_Tash", "ctHH_TashDet",
                                  "ctHH_Mash", "ctHH_MashHH", "ctHH_Mdd_Rikuz", "ctHH_Hit", "ctDiv"})
            all += QLatin1String(table) + QLatin1Char(':')
                   + m_db->value(QStringLiteral("SELECT string_agg(CAST(t AS text),'|' ORDER BY CAST(t AS text)) FROM %1 t "
                                                "WHERE Pr='P1' AND Tpr='W' AND Num=%2")
                                     .arg(QLatin1String(table))
                                     .arg(n))
                         .toString()
                   + QLatin1Char('\n');
        return all;
    }
    int count(const QString &table, int n)
    {
        return m_db->value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Pr='P1' AND Tpr='W' AND Num=%2").arg(table).arg(n))
            .toInt();
    }

    // Every row of version n of contract tpr in every bill table, its
    // reports and the contract's row, without what names the contract or
    // the run (its token and start time): two contracts with the same
    // terms and reports compare equal.
    QString billRows(const QString &tpr, int n)
    {
        QString all;
        for (const char *table : {"ctHH", "Tpr", "ctHafhatot", "ctKK", "ctMikdamot", "ctSp", "ctHH_Tash", "ctHH_TashDet",
                                  "ctHH_Mash", "ctHH_MashHH", "ctHH_Mdd_Rikuz", "ctHH_Hit", "ctDiv"})
            all += QLatin1String(table) + QLatin1Char(':')
                   + m_db->value(QStringLiteral("SELECT string_agg(x,'|' ORDER BY x) FROM (SELECT CAST(to_jsonb(t)-'tpr'-"
                                                "'teur'-'hafakatoken'-'starthafakatime' AS text) AS x FROM %1 t WHERE "
                                                "Pr='P1' AND Tpr='%2' AND Num=%3) r")
                                     .arg(QLatin1String(table), tpr)
                                     .arg(n))
                         .toString()
                   + QLatin1Char('\n');
        return all;
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_billTpr = QStringLiteral("W");
        m_ui = ProductionUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_ui.db = m_dm->DB;
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Building costs',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100),(1,'2024-02-15',103),"
                                  "(1,'2024-03-15',106),(1,'2024-04-15',106),(1,'2024-05-15',106)"));
        m_db->exec(QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (91,'2000-01-01',17)"));
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1001,'Builder')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk) VALUES (-1001)"));
        worked(QStringLiteral("W"));
        select(*m_dm, QStringLiteral("W"));
    }
    void cleanup()
    {
        SetIndexValuePrompt(nullptr);
        m_dm.reset();
        m_db.reset();
    }

    // Instalments of bill 2 from its shares: each row its share of the
    // bill's own amount with VAT, detailed per accounting code.
    void instalments_data()
    {
        QTest::addColumn<QString>("shares");
        QTest::addColumn<QList<double>>("tot");
        QTest::addColumn<QList<double>>("mam");
        QTest::addColumn<QList<double>>("totWithMam");
        QTest::newRow("40/60") << QStringLiteral("TTS_Ahuz=40,TTS2_Ahuz=60,TTS3_Ahuz=0,MoedTash2='2024-07-10'")
                               << QList<double>{54908, 82362} << QList<double>{9334.36, 14001.54}
                               << QList<double>{64242.36, 96363.54};
        QTest::newRow("100/0/0") << QStringLiteral("TTS_Ahuz=100,TTS2_Ahuz=0,TTS3_Ahuz=0") << QList<double>{137270}
                                 << QList<double>{23335.9} << QList<double>{160605.9};
    }
    void instalments()
    {
        QFETCH(QString, shares);
        QFETCH(QList<double>, tot);
        QFETCH(QList<double>, mam);
        QFETCH(QList<double>, totWithMam);
        bill(1, 200);
        m_dm->CalculateBill(1, false);
        bill(2, 625, QStringLiteral("80"), shares);
        m_dm->CalculateBill(2, false);
        QCOMPARE(count(QStringLiteral("ctHH_Tash"), 2), int(tot.size()));
        for (int k = 1; k <= tot.size(); ++k) {
            const QString row = QStringLiteral(" FROM ctHH_Tash WHERE Tpr='W' AND Num=2 AND Tash=%1").arg(k);
            QCOMPARE(r2(value(QStringLiteral("SELECT Tot") + row)), tot[k - 1]);
            QCOMPARE(r2(value(QStringLiteral("SELECT Mam") + row)), mam[k - 1]);
            QCOMPARE(r2(value(QStringLiteral("SELECT TotWithMam") + row)), totWithMam[k - 1]);
            // The detail per accounting code sums to the instalment.
            QCOMPARE(r2(value(QStringLiteral("SELECT SUM(Tot) FROM ctHH_TashDet WHERE Tpr='W' AND Num=2 AND Tash=%1").arg(k))),
                     tot[k - 1]);
        }
        QCOMPARE(r2(value(QStringLiteral("SELECT SUM(TotWithMam) FROM ctHH_Tash WHERE Tpr='W' AND Num=2"))), 160605.9);
        // Due 10 May 2024: VAT due 15 June, series 2024, the journal text.
        QSqlQuery first = m_db->exec(QStringLiteral("SELECT MoedTashMam,Series,RemYoman,RemKeren,HeshNum,SugHaavara FROM "
                                                    "ctHH_Tash WHERE Tpr='W' AND Num=2 AND Tash=1"));
        QVERIFY(first.next());
        QCOMPARE(first.value(0).toDate(), QDate(2024, 6, 15));
        QCOMPARE(first.value(1).toInt(), 2024);
        QCOMPARE(first.value(2).toString(), QStringLiteral("Tower 4/24 ח\"ח 2"));
        QVERIFY(first.value(3).toString().startsWith(QStringLiteral("Tower 4/24 ח\"ח 2 ")));
        QCOMPARE(first.value(4).toString(), QStringLiteral("2"));
        QCOMPARE(first.value(5).toInt(), 1);

        // Only the first instalment takes the bill's invoice number.
        m_db->exec(QStringLiteral("UPDATE ctHH SET Heshbonit='INV-9' WHERE Tpr='W' AND Num=2"));
        bills().CopyInvoiceToFirstPaymentTerm(QStringLiteral("P1"), QStringLiteral("W"), 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Tash||'='||COALESCE(Heshbonit,'-'),',' ORDER BY Tash) FROM "
                                            "ctHH_Tash WHERE Tpr='W' AND Num=2"))
                     .toString(),
                 tot.size() == 2 ? QStringLiteral("1=INV-9,2=-") : QStringLiteral("1=INV-9"));
    }

    // A bill below the previous one pays back: its instalments are negative.
    void negativeInstalments()
    {
        bill(1, 200);
        m_dm->CalculateBill(1, false);
        bill(2, 100, QStringLiteral("NULL"), QStringLiteral("TTS_Ahuz=40,TTS2_Ahuz=60,MoedTash2='2024-07-10'"));
        m_dm->CalculateBill(2, false);
        const double amount = bills().BillAmountThisMonth(2);
        QVERIFY(amount < 0);
        QCOMPARE(r2(value(QStringLiteral("SELECT Tot FROM ctHH_Tash WHERE Tpr='W' AND Num=2 AND Tash=1"))), r2(amount * 0.4));
        QCOMPARE(r2(value(QStringLiteral("SELECT Tot FROM ctHH_Tash WHERE Tpr='W' AND Num=2 AND Tash=2"))), r2(amount * 0.6));
    }

    // An advance's payment row is written and removed with the advance, in
    // the advance's own write.
    void advancePaymentRow()
    {
        m_db->exec(QStringLiteral("UPDATE Tpr SET TkzNotar=400000 WHERE Tpr='W'"));
        m_db->exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET SugTash=3 WHERE Spk=-1001"));
        select(*m_dm, QStringLiteral("W"));
        m_dm->Terms->OpenMikdamot();
        TNukTable &adv = *m_dm->Tb_Mikdamot;
        adv.Append();
        QCOMPARE(adv.FieldByName(QStringLiteral("Mik")).AsInteger(), 2);
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(10000);
        adv.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(WallClock(QDate(2024, 3, 20)));
        adv.FieldByName(QStringLiteral("Heshbonit")).SetAsString(QStringLiteral("H7"));
        adv.Post();
        QSqlQuery row = m_db->exec(QStringLiteral("SELECT Tash,Tot,Mam,TotWithMam,WorkMon,MoedTashMam,HeshNum,Heshbonit,"
                                                  "RemYoman,SugHaavara FROM ctHH_Tash WHERE Tpr='W' AND Num=-2"));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(row.value(1).toDouble(), 10000.0);
        QCOMPARE(r2(row.value(2).toDouble()), 1700.0);
        QCOMPARE(r2(row.value(3).toDouble()), 11700.0);
        QCOMPARE(row.value(4).toDate(), QDate(2024, 3, 15));
        QCOMPARE(row.value(5).toDate(), QDate(2024, 4, 15));
        QCOMPARE(row.value(6).toString(), QStringLiteral("2"));
        QCOMPARE(row.value(7).toString(), QStringLiteral("H7"));
        QCOMPARE(row.value(8).toString(), QStringLiteral("Tower תשלום מקדמה 2"));
        // The live contract's contractor's transfer kind.
        QCOMPARE(row.value(9).toInt(), 3);
        QVERIFY(!row.next());
        QCOMPARE(m_db->value(QStringLiteral("SELECT MashHH||'='||TotWithMam FROM ctHH_TashDet WHERE Tpr='W' AND Num=-2"))
                     .toString(),
                 QStringLiteral("M1=11700"));

        adv.Delete();
        QCOMPARE(count(QStringLiteral("ctHH_Tash"), -2), 0);
        QCOMPARE(count(QStringLiteral("ctHH_TashDet"), -2), 0);
    }

    // Advances 20,000, recovered 10,000 by the last bill, retention 5,000,
    // deductions 2 %: a balance of 5,000 covers 98 % x 10,000 = 9,800.
    void advanceCoverage_data()
    {
        QTest::addColumn<bool>("withAdvances");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("short by 200") << true << 5000.0
                                      << QStringLiteral("NukExc_סה\"כ יתרת מקדמה גדול מ- 100% יתרת חוזה 9,800");
        QTest::newRow("enough") << true << 300000.0 << QString();
        QTest::newRow("no advances") << false << 0.0 << QString();
    }
    void advanceCoverage()
    {
        QFETCH(bool, withAdvances);
        QFETCH(double, balance);
        QFETCH(QString, refusal);
        if (!withAdvances)
            m_db->exec(QStringLiteral("DELETE FROM ctMikdamot"));
        m_db->exec(QStringLiteral("UPDATE Tpr SET TkzNotar=%1 WHERE Tpr='W'").arg(balance));
        bill(1);
        m_db->exec(QStringLiteral("INSERT INTO ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,Mik,Eikavon) VALUES "
                                  "('P1','W',1,'1',1,10000,5000)"));
        QCOMPARE(error([&] { bills().CheckAdvanceCoverage(100); }), refusal);

        // The advance's write checks at the setup's percent and rolls back
        // with a refusal.
        m_db->exec(QStringLiteral("UPDATE Setup SET AllowedAhuzMik=NULL"));
        m_dm->Terms->OpenMikdamot();
        TNukTable &adv = *m_dm->Tb_Mikdamot;
        adv.Append();
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(1);
        adv.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(WallClock(QDate(2024, 3, 20)));
        const QString failure = error([&] { adv.Post(); });
        if (refusal.isEmpty()) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ctHH_Tash WHERE Tpr='W' AND Num<0")), 1.0);
        } else {
            QVERIFY(failure.startsWith(QStringLiteral("NukExc_")));
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ctMikdamot WHERE Tpr='W'")), 1.0);
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ctHH_Tash WHERE Tpr='W' AND Num<0")), 0.0);
        }
    }

    // The contractor's holds: from bill EikuvFromHH on, or on every bill
    // for a final hold, which the list shows only on final bills.
    void holds_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("num");
        QTest::addColumn<bool>("final");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("held");
        const QString fromFour = QStringLiteral("Eikuv=1,EikuvFinal=0,EikuvFromHH=4");
        const QString finalHold = QStringLiteral("Eikuv=0,EikuvFinal=1,EikuvFromHH=NULL");
        QTest::newRow("from 4: bill 3 free") << fromFour << 3 << false << QStringLiteral("0/0") << false;
        QTest::newRow("from 4: bill 4 held") << fromFour << 4 << false << QStringLiteral("1/0") << true;
        QTest::newRow("final hold: ordinary bill") << finalHold << 2 << false << QStringLiteral("0/1") << false;
        QTest::newRow("final hold: final bill") << finalHold << 2 << true << QStringLiteral("0/1") << true;
        QTest::newRow("no hold") << QStringLiteral("Eikuv=0,EikuvFinal=0") << 5 << true << QStringLiteral("0/0") << false;
    }
    void holds()
    {
        QFETCH(QString, source);
        QFETCH(int, num);
        QFETCH(bool, final);
        QFETCH(QString, flags);
        QFETCH(bool, held);
        m_db->exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET %1 WHERE Spk=-1001").arg(source));
        bill(num, -1, QStringLiteral("NULL"), final ? QStringLiteral("Sofi=1") : QString());
        bills().CopyPaymentHolds(num);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Eikuv||'/'||EikuvFinal FROM ctHH WHERE Tpr='W' AND Num=%1").arg(num))
                     .toString(),
                 flags);
        QCOMPARE(m_db->value(QStringLiteral("SELECT CASE WHEN %1=1 THEN 1 ELSE 0 END FROM ctHH a WHERE Tpr='W' AND Num=%2")
                                 .arg(TBills::EikuvSqlExpr(QStringLiteral("a")))
                                 .arg(num))
                     .toInt(),
                 held ? 1 : 0);
    }

    // Customers 1000 and 1070 hold by the contract's engagement, whose flags
    // then follow its open guarantees; the bill keeps the flags as they
    // stood before.
    void engagementHolds()
    {
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=1070"));
        ResetCustomerNumberCache();
        QVERIFY(m_dm->IsCustomer1000Or1070());
        m_db->exec(QStringLiteral("UPDATE Tpr SET Pelgar_Hitkashrut=5 WHERE Tpr='W'"));
        select(*m_dm, QStringLiteral("W"));
        m_db->exec(QStringLiteral("INSERT INTO companydb.KblHitkashrut (Hitkashrut,Eikuv,EikuvFinal,EikuvFromHH) VALUES "
                                  "(5,1,0,1);"
                                  "INSERT INTO companydb.Arvuyot (Hitkashrut,Arvut,Type,Number) VALUES (5,1,20,NULL),"
                                  "(5,2,10,'G-77')"));
        bill(1);
        bills().CopyPaymentHolds(1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Eikuv||'/'||EikuvFinal FROM ctHH WHERE Tpr='W' AND Num=1")).toString(),
                 QStringLiteral("1/0"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Eikuv||'/'||EikuvFinal FROM companydb.KblHitkashrut")).toString(),
                 QStringLiteral("0/1"));
    }

    // A failure after the calculation of an approved, produced bill leaves
    // every row of its version as it was; the run's repair then produces it.
    void failedReproductionKeepsProducedBill()
    {
        bill(1, 200);
        produce(1);
        bill(2, 625, QStringLiteral("80"));
        produce(2);
        m_db->exec(QStringLiteral("UPDATE ctHH SET Meushar=1,Meushar0=1,User_htm1='dana' WHERE Tpr='W' AND Num=2"));
        QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=2")), 1.0);
        QCOMPARE(r2(value(QStringLiteral("SELECT TotMiztaber FROM ctHH WHERE Tpr='W' AND Num=2"))), 222760.0);
        const QString before = versionRows(2);
        // The report changes, then the contract totals fail after the
        // calculation.
        m_db->exec(QStringLiteral("UPDATE ctDiv SET Kam=700 WHERE Tpr='W' AND Num=2"));
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN RAISE EXCEPTION 'totals refused'; END$$;"
                                  "CREATE TRIGGER refuse BEFORE INSERT ON nuk.Tpr_Mash_Sp FOR EACH ROW EXECUTE FUNCTION "
                                  "nuk.refuse()"));
        QVERIFY(error([&] { bills().ProduceBill(2); }).contains(QStringLiteral("totals refused")));
        m_db->exec(QStringLiteral("UPDATE ctDiv SET Kam=625 WHERE Tpr='W' AND Num=2"));
        QCOMPARE(versionRows(2), before);
        QVERIFY(!RequireConnection(m_dm->DB).inTransaction());
    }

    // The user watches the run's steps in order, the bar never going back,
    // and the window closes when the run ends, before a refusal is told; a
    // refused run leaves nothing of the new bill.
    void progressFollowsTheRun_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("produced") << false;
        QTest::newRow("refused") << true;
    }
    void progressFollowsTheRun()
    {
        QFETCH(bool, refused);
        if (refused)
            m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES "
                                      "('P1','W',0,2,500000,500000)"));
        bill(1, 200);
        QCOMPARE(error([&] { bills().ProduceBill(1); }), refused ? kCoverageRefusal : QString());
        const QStringList steps = m_ui.progress;
        QVERIFY(steps.size() > 5);
        QCOMPARE(steps.first(), QStringLiteral("0 מכין את החשבון"));
        QCOMPARE(steps.last(), QStringLiteral("closed"));
        QCOMPARE(steps.count(QStringLiteral("closed")), 1);
        int last = 0;
        for (const QString &step : steps.mid(0, steps.size() - 1)) {
            const int percent = step.section(QLatin1Char(' '), 0, 0).toInt();
            QVERIFY2(percent >= last, qPrintable(steps.join(QLatin1Char('\n'))));
            last = percent;
        }
        for (const char *text : {"25 מקפיא את גרסת החוזה", "40 אוסף את סעיפי החשבון", "50 מחשב את סכומי החשבון",
                                 "75 מעדכן את סכומי החוזה", "90 בודק ושומר את החשבון"})
            QVERIFY2(steps.contains(QString::fromUtf8(text)), text);
        QCOMPARE(count(QStringLiteral("ctHH"), 1), refused ? 0 : 1);
        for (const char *table : {"Tpr", "ctKK", "ctHH_Mash", "ctHH_Mdd_Rikuz"})
            QVERIFY2(count(QLatin1String(table), 1) == (refused ? 0 : 1), table);
        // A calculation of its own shows nothing.
        m_ui.progress.clear();
        if (!refused) {
            m_dm->CalculateBill(1, false);
            QVERIFY(m_ui.progress.isEmpty());
        }
    }

    // A new bill from the bills tab: the progress shows before the bill's
    // row is written (on a large contract that write moves every kept cell
    // to the next bill and takes seconds), and the window closes once the
    // run has ended, the bill produced.
    void progressShownBeforeTheNewBillIsWritten()
    {
        // A signed contract: bills are produced for it.
        m_db->exec(QStringLiteral("UPDATE Tpr SET Status=3 WHERE Tpr='W'"));
        m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','W',1,'0101001',200)"));
        bills().OpenContractBills();
        ScriptedBillDialogs dialogs(*m_dm);
        dialogs.productionForm = [&] {
            TNukTable &hh = *m_dm->Tb_HH;
            hh.FieldByName(QStringLiteral("Num")).SetAsInteger(1);
            hh.FieldByName(QStringLiteral("WorkMon")).SetAsDateTime(QDateTime(QDate(2024, 3, 15), QTime()));
            hh.FieldByName(QStringLiteral("MonHazmada")).SetAsDateTime(QDateTime(QDate(2024, 2, 15), QTime()));
            hh.FieldByName(QStringLiteral("Mam")).SetAsFloat(17);
            hh.FieldByName(QStringLiteral("TTS_Ahuz")).SetAsFloat(100);
            hh.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(QDateTime(QDate(2024, 4, 10), QTime()));
            return true;
        };
        QStringList rowsWhenShown;
        m_ui.onProgress = [&] {
            rowsWhenShown << m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH WHERE Tpr='W' AND Num=1")).toString();
        };
        const QString failure = error([&] { bills().OpenNewBill(); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure + QLatin1Char('\n') + m_ui.messages.join(QLatin1Char('\n'))));
        m_ui.onProgress = nullptr;
        QVERIFY(!rowsWhenShown.isEmpty());
        QCOMPARE(rowsWhenShown.first(), QStringLiteral("0"));
        QCOMPARE(m_ui.progress.first(), QStringLiteral("0 מכין את החשבון"));
        QCOMPARE(m_ui.progress.last(), QStringLiteral("closed"));
        QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=1")), 1.0);
    }

    // A new bill refused by the coverage check is removed with its version
    // rows; its reports stay.
    void refusedNewBillIsRemoved()
    {
        bill(1, 200);
        produce(1);
        // An advance far above what is left to pay.
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','W',0,2,500000,500000)"));
        bill(2, 625, QStringLiteral("80"));
        QCOMPARE(error([&] { bills().ProduceBill(2); }), kCoverageRefusal);
        for (const char *table : {"ctHH", "Tpr", "ctKK", "ctHH_Tash", "ctHH_Mash", "ctHH_Mdd_Rikuz", "ctMikdamot"})
            QVERIFY2(count(QLatin1String(table), 2) == 0, table);
        QCOMPARE(count(QStringLiteral("ctDiv"), 2), 1);
        // Bill 1 is untouched.
        QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=1")), 1.0);

        // A final bill skips the check (it settles every advance, so it
        // pays back: the contract allows that).
        m_db->exec(QStringLiteral("UPDATE Tpr SET NegativeBill=1 WHERE Tpr='W'"));
        bill(2, -1, QStringLiteral("NULL"), QStringLiteral("Sofi=1"));
        produce(2);
        QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=2")), 1.0);
    }

    // The advance left after a bill is set against the balance left after
    // it: 120,000 of advances, 10 % recovered of a bill that executes
    // 350,000 of 400,000, leaves about 85,000 to recover against a balance
    // of 50,000 (and its retention); the balance before the bill would have
    // covered it.
    void coverageAfterThisBill()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','W',0,2,100000,100000)"));
        QCOMPARE(value(QStringLiteral("SELECT TkzNotar FROM Tpr WHERE Tpr='W' AND Num=0")), 400000.0);
        bill(1, 700);
        QCOMPARE(error([&] { bills().ProduceBill(1); }), kCoverageRefusal);
        QCOMPARE(count(QStringLiteral("ctHH"), 1), 0);
        QCOMPARE(value(QStringLiteral("SELECT TkzNotar FROM Tpr WHERE Tpr='W' AND Num=0")), 400000.0);
        // A smaller step leaves enough.
        m_db->exec(QStringLiteral("UPDATE ctDiv SET Kam=300 WHERE Tpr='W' AND Num=1"));
        bill(1, -1);
        produce(1);
        QCOMPARE(value(QStringLiteral("SELECT TkzNotar FROM Tpr WHERE Tpr='W' AND Num=0")), 250000.0);
    }

    // The contract's run mark cannot be written and the refused new bill
    // cannot be removed either: the run fails at once, and the user reads
    // the run mark's failure in words, not the removal's statement; the
    // unproduced bill stays in the list.
    void runMarkAndRemovalFail()
    {
        bill(1, 200);
        produce(1);
        bill(2, 625);
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.refuse_write() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "RAISE EXCEPTION 'refused by %', TG_TABLE_NAME; END $$;"
            "CREATE TRIGGER no_marks BEFORE INSERT ON nuk.FncRunning FOR EACH ROW EXECUTE FUNCTION nuk.refuse_write();"
            "CREATE TRIGGER no_removal BEFORE DELETE ON nuk.ctHH FOR EACH ROW EXECUTE FUNCTION nuk.refuse_write()"));
        QElapsedTimer took;
        took.start();
        const QString failure = error([&] { bills().ProduceBill(2); });
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(TranslateErrorText(failure),
                 QStringLiteral("לא ניתן להתחיל את עדכון סכומי החוזה בחוזה W בפרויקט P1: לא ניתן לרשום את סימון ההרצה."));
        QVERIFY2(failure.contains(QLatin1String("refused by fncrunning")), qPrintable(failure));
        QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=2")), 0.0);
        QVERIFY(!RequireConnection(m_dm->DB).inTransaction());
    }

    // A bill below the previous one: refused (and removed) unless the
    // contract allows negative bills; then a warning once committed.
    void negativeBill_data()
    {
        QTest::addColumn<int>("allowed");
        QTest::newRow("not allowed") << 0;
        QTest::newRow("allowed") << 1;
    }
    void negativeBill()
    {
        QFETCH(int, allowed);
        m_db->exec(QStringLiteral("UPDATE Tpr SET NegativeBill=%1 WHERE Tpr='W'").arg(allowed));
        select(*m_dm, QStringLiteral("W"));
        bill(1, 200);
        produce(1);
        bill(2, 100);
        m_ui.messages.clear();
        const QString failure = error([&] { bills().ProduceBill(2); });
        if (allowed) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=2")), 1.0);
            QCOMPARE(m_ui.messages, QStringList{QStringLiteral("חשבון במינוס, יש לאפס אותו ולקזז את ההפרש מהפרויקט!")});
        } else {
            QVERIFY(failure.contains(QStringLiteral("סך החשבון יצא שלילי")));
            QCOMPARE(count(QStringLiteral("ctHH"), 2), 0);
            QCOMPARE(count(QStringLiteral("Tpr"), 2), 0);
            QVERIFY(m_ui.messages.isEmpty());
        }
    }

    // A bill with an actual payment is calculated a second time with it.
    void actualPaymentPass()
    {
        bill(1, 200);
        produce(1);
        bill(2, 625, QStringLiteral("80"), QStringLiteral("TashBafoal=130000"));
        produce(2);
        QCOMPARE(r2(value(QStringLiteral("SELECT TotMiztaber FROM ctHH WHERE Tpr='W' AND Num=2"))), 215490.0);
        QCOMPARE(r2(value(QStringLiteral("SELECT TashBafoal_CAL FROM ctHH WHERE Tpr='W' AND Num=2"))), -6858.49);
    }

    // A missing index value is asked before the run's transaction opens;
    // a value not kept serves the whole run.
    void missingIndexValueAskedFirst()
    {
        bill(1, 200);
        produce(1);
        m_db->exec(QStringLiteral("DELETE FROM MddVal WHERE Tar='2024-03-15'"));
        IndexPrompt prompt;
        prompt.db = m_dm->DB;
        SetIndexValuePrompt(&prompt);
        bill(2, 625, QStringLiteral("80"), QStringLiteral("TashBafoal=130000"));
        produce(2);
        QCOMPARE(prompt.asked.size(), 1);
        QVERIFY(!prompt.askedInTransaction);
        QCOMPARE(r2(value(QStringLiteral("SELECT TotMiztaber FROM ctHH WHERE Tpr='W' AND Num=2"))), 215490.0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MddVal WHERE Tar='2024-03-15'")), 0.0);
    }

    // Back-to-back project: the income contract must be billed for the
    // month first, and no item reported more in expenses than in income; the
    // item list shows once the refused run has rolled back.
    void incomeBilledFirst()
    {
        m_db->exec(QStringLiteral("UPDATE Pr SET BackToBack=1;"
                                  "INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Adish) VALUES ('P1','I',0,'Client',1,0);"
                                  "INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc) VALUES "
                                  "('P1','I',0,'0101001','Item','M',1,800,600)"));
        bill(1, 200);
        QCOMPARE(error([&] { bills().ProduceBill(1); }),
                 QStringLiteral("Nuk_Bill for 3/24 was not issued in contract I- Client_לא הופק חשבון לחודש 3/24 בתת "
                                "פרויקט I- Client"));
        QCOMPARE(count(QStringLiteral("ctHH"), 1), 0);
        QCOMPARE(count(QStringLiteral("ctDiv"), 1), 1);

        // Billed in income, but 150 against the expenses' 200.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','I',1,'2024-03-15',1);"
                                  "INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','I',1,'0101001',150)"));
        bill(1);
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().ProduceBill(1));
        QCOMPARE(m_ui.listTitle, QStringLiteral("דיווח הוצאות גדול מדיווח הכנסות"));
        QCOMPARE(m_ui.listLines,
                 (QStringList{QStringLiteral("סעיף\tתאור\tכמות בהכנסות\tכמות בהוצאות"),
                              m_dm->FormatItemCode(QStringLiteral("0101001")) + QStringLiteral("\tItem\t150.00\t200.00")}));
        QVERIFY(!m_ui.listShownInTransaction);
        QCOMPARE(count(QStringLiteral("ctHH"), 1), 0);

        // Income reported as much: produced.
        m_db->exec(QStringLiteral("UPDATE ctDiv SET Kam=200 WHERE Tpr='I'"));
        bill(1);
        produce(1);
    }

    // Two producers of one bill: while one holds the bill's production lock
    // the other is told and leaves the bill alone; one version results.
    void twoProducers()
    {
        bill(1, 200);
        produce(1);
        bill(2, 625, QStringLiteral("80"));
        BillsTestUi otherUi;
        TDM other(otherUi);
        other.DataModuleCreate();
        select(other, QStringLiteral("W"));
        {
            DbTransaction running(RequireConnection(other.DB));
            QVERIFY(other.Bills->TryLockBillProduction(QStringLiteral("P1"), QStringLiteral("W"), 2));
            QCOMPARE(error([&] { bills().ProduceBill(2); }),
                     QStringLiteral("Nuk_The bill is being produced by another user._החשבון מופק כעת על ידי משתמש אחר."));
            QCOMPARE(count(QStringLiteral("ctHH"), 2), 1);
            QCOMPARE(count(QStringLiteral("Tpr"), 2), 0);
            // Another bill of the contract is not held up.
            QVERIFY(!RequireConnection(m_dm->DB).inTransaction());
        }
        produce(2);
        QCOMPARE(count(QStringLiteral("Tpr"), 2), 1);
        QCOMPARE(count(QStringLiteral("ctKK"), 2), 1);
        QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=2")), 1.0);

        // Payment-order numbers taken by the two sessions differ.
        bills().AssignPaymentOrderNumber(1, false);
        other.Bills->AssignPaymentOrderNumber(2, false);
        QVERIFY(value(QStringLiteral("SELECT MisHoratTash FROM ctHH WHERE Tpr='W' AND Num=1"))
                != value(QStringLiteral("SELECT MisHoratTash FROM ctHH WHERE Tpr='W' AND Num=2")));
    }

    // A production sorts with more memory than the session's own setting;
    // the session has its setting back once the run is over, produced or
    // failed half way (a write refused inside the run), so later work of
    // the session is not planned with it.
    void productionLeavesSessionSettings_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("produced") << false;
        QTest::newRow("failed inside the run") << true;
    }
    void productionLeavesSessionSettings()
    {
        QFETCH(bool, fails);
        bill(1, 200);
        if (fails)
            m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                      "$$BEGIN RAISE EXCEPTION 'kept'; END$$;"
                                      "CREATE TRIGGER refuse BEFORE INSERT ON nuk.ctHH_Mash FOR EACH STATEMENT EXECUTE "
                                      "FUNCTION nuk.refuse()"));
        DbConnection &c = RequireConnection(m_dm->DB);
        c.exec(QStringLiteral("SET work_mem='5MB'"));
        const QString failure = error([&] { bills().ProduceBill(1); });
        QCOMPARE(failure.contains(QStringLiteral("kept")), fails);
        QSqlQuery q = c.exec(QStringLiteral("SELECT current_setting('work_mem')"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("5MB"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ctHH WHERE Tpr='W' AND Num=1 AND WasHufak=1")), fails ? 0.0 : 1.0);
        if (fails)
            m_db->exec(QStringLiteral("DROP TRIGGER refuse ON nuk.ctHH_Mash;DROP FUNCTION nuk.refuse()"));
    }

    // Two productions of one contract, each on its own connection, the
    // second met inside the first one's transaction at a step of its run:
    // bill 2 produced again while bill 3 is produced, either way round. The
    // second is refused while the first runs, whatever step it has reached;
    // once the first is done, what it refused is produced, and every row of
    // both bills equals that of the same bills produced one after the other
    // (contract V, same terms and reports).
    void twoBillsOfOneContract_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("holdAt");
        for (int at : {5, 25, 50, 75, 90}) {
            QTest::addRow("bill 2 again inside bill 3, at %d %%", at) << 3 << 2 << at;
            QTest::addRow("bill 3 inside bill 2 again, at %d %%", at) << 2 << 3 << at;
        }
    }
    void twoBillsOfOneContract()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, holdAt);
        const auto prepare = [&](const QString &tpr) {
            m_billTpr = tpr;
            select(*m_dm, tpr);
            bill(1, 200);
            produce(1);
            bill(2, 625, QStringLiteral("80"), QStringLiteral("TTS_Ahuz=40,TTS2_Ahuz=60,MoedTash2='2024-06-10'"));
            produce(2);
            bill(3, 700, QStringLiteral("NULL"), QStringLiteral("TTS_Ahuz=40,TTS2_Ahuz=60,MoedTash2='2024-07-10'"));
            m_billTpr = QStringLiteral("W");
        };
        ProductionUi otherUi;
        TDM other(otherUi);
        other.DataModuleCreate();
        TDM &firstDm = first == 3 ? *m_dm : other;
        TDM &secondDm = first == 3 ? other : *m_dm;
        ProductionUi &firstUi = first == 3 ? m_ui : otherUi;
        // Both sessions as one that has just produced a bill: the contract's
        // totals to be computed anew.
        const auto afterAProduction = [&] {
            for (TDM *dm : {m_dm.get(), &other})
                dm->TotalsStale = dm->BprazStale = true;
        };
        // One after the other, each by the same session as below (what a
        // session last computed feeds its next run): bill 2 again before
        // bill 3 when it came first; a bill 2 again refused is not produced
        // again afterwards (bill 3 is then the last bill).
        worked(QStringLiteral("V"));
        prepare(QStringLiteral("V"));
        select(other, QStringLiteral("V"));
        afterAProduction();
        produce(firstDm, first);
        if (second == 3)
            produce(secondDm, 3);
        const QString serial2 = billRows(QStringLiteral("V"), 2), serial3 = billRows(QStringLiteral("V"), 3);

        prepare(QStringLiteral("W"));
        select(other, QStringLiteral("W"));
        // A write of the other run that waits for this one's rows fails
        // soon rather than waits on this thread for ever.
        for (TDM *dm : {m_dm.get(), &other})
            RequireConnection(dm->DB).exec(QStringLiteral("SET lock_timeout='5s'"));
        afterAProduction();
        QString secondFailure = QStringLiteral("<not met>");
        firstUi.holdAt = holdAt;
        firstUi.atHold = [&] { secondFailure = error([&] { secondDm.Bills->ProduceBill(second); }); };
        const QString firstFailure = error([&] { firstDm.Bills->ProduceBill(first); });
        QVERIFY2(firstFailure.isEmpty(), qPrintable(firstFailure));
        QCOMPARE(secondFailure, QStringLiteral("Nuk_Another bill of this contract is being produced by another user. Try "
                                               "again when it is done._חשבון אחר של חוזה זה מופק כעת על ידי משתמש אחר. "
                                               "נסה שוב לאחר שיסתיים."));
        // The refused bill 3 stays, not produced, for its user to produce.
        QCOMPARE(value(QStringLiteral("SELECT WasHufak FROM ctHH WHERE Tpr='W' AND Num=3")), first == 3 ? 1.0 : 0.0);
        QVERIFY(!RequireConnection(secondDm.DB).inTransaction());
        if (second == 3)
            produce(secondDm, 3);
        QCOMPARE(billRows(QStringLiteral("W"), 2), serial2);
        QCOMPARE(billRows(QStringLiteral("W"), 3), serial3);
    }

    // Deleting the last bill removes its version and keeps its reports; a
    // bill moved to accounting stays.
    void deleteBill()
    {
        bill(1, 200);
        produce(1);
        bill(2, 625, QStringLiteral("80"));
        produce(2);
        const QString first = versionRows(1);
        // A delete failing half way deletes nothing.
        const QString second = versionRows(2);
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN RAISE EXCEPTION 'kept'; END$$;"
                                  "CREATE TRIGGER refuse BEFORE DELETE ON nuk.ctHH_MashHH FOR EACH ROW EXECUTE FUNCTION "
                                  "nuk.refuse()"));
        QVERIFY(error([&] { bills().DeleteBill(2); }).contains(QStringLiteral("kept")));
        QCOMPARE(versionRows(2), second);
        m_db->exec(QStringLiteral("DROP TRIGGER refuse ON nuk.ctHH_MashHH"));
        bills().DeleteBill(2);
        for (const char *table : {"ctHH", "Tpr", "ctKK", "ctHafhatot", "ctMikdamot", "ctHH_Tash", "ctHH_TashDet", "ctHH_Mash",
                                  "ctHH_MashHH", "ctHH_Mdd_Rikuz"})
            QVERIFY2(count(QLatin1String(table), 2) == 0, table);
        QCOMPARE(count(QStringLiteral("ctDiv"), 2), 1);
        QCOMPARE(versionRows(1), first);

        m_db->exec(QStringLiteral("UPDATE ctHH SET MovedToHH=1 WHERE Tpr='W' AND Num=1"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().DeleteBill(1));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("הועבר לתשלום. לא ניתן למחוק."));
        QCOMPARE(count(QStringLiteral("Tpr"), 1), 1);
    }

    // A back-to-back contract bills the project's expense contracts: an item
    // for each, a report only for those billed by the work month.
    void backToBackItems()
    {
        m_db->exec(QStringLiteral("DELETE FROM YmMasad WHERE Teur='ש\"ח';INSERT INTO YmMasad (Ym,Teur) VALUES ('9','ש\"ח')"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Tkz,Adish) VALUES "
                                  "('P1','S1',0,'Frames','Alpha',2,1000,0),('P1','S2',0,'Glass','Beta',2,2000,0),"
                                  "('P1','S3',0,'Ignored','Gamma',2,3000,1)"));
        m_db->exec(QStringLiteral("INSERT INTO ctB2B (Pr,Tpr,TprKbl,Teur,AhuzTosefet) VALUES ('P1','W','S1','Frame works',10)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber) VALUES ('P1','S1',1,'2024-03-15',400),"
                                  "('P1','S1',2,'2024-05-15',900),('P1','S2',1,'2024-06-15',50)"));
        m_db->exec(QStringLiteral("UPDATE Tpr SET B2B=1,B2B_Ahuz=90,Sug=1 WHERE Tpr='W'"));
        select(*m_dm, QStringLiteral("W"));
        bill(3);
        for (int pass = 0; pass < 2; ++pass) {
            const QString failure = error([&] { bills().BuildB2BBillItems(3, WallClock(QDate(2024, 4, 15))); });
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa||'='||Teur||'='||Kam||'='||Ym,',' ORDER BY Sa) FROM ctKK WHERE "
                                            "Tpr='W' AND Num=0 AND Sug=6"))
                     .toString(),
                 QStringLiteral("00000S1=Frame works=1100=9,00000S2=Glass Beta=2000=9"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa||'='||Kam||'='||BtzHelki,',') FROM ctDiv WHERE Tpr='W' AND "
                                            "Num=3"))
                     .toString(),
                 QStringLiteral("00000S1=440=90"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(TprKbl||'='||NumKbl,',') FROM ctB2BHH WHERE Tpr='W' AND Num=3"))
                     .toString(),
                 QStringLiteral("S1=1"));
    }
};

QTEST_MAIN(tst_BillProduction)
#include "tst_BillProduction.moc"
