// The lines of a supplier invoice on a real database: matching a line to a
// delivery-note line and its order, the approved values by the one billed
// rule, the discount pair of prices, the prepayment line, the deal overrun
// at commit, the exception bits of a save, and two users billing the same
// remainder.
#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceLineLockHold.h"
#include "dunra/documents/InvoiceLineRules.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

// Runs the second user's step the first time a line's save reaches the
// hold point, never again.
class OnceHold : public Dunra::TInvoiceLineLockHold
{
public:
    explicit OnceHold(std::function<void()> step) : m_step(std::move(step)) {}
    bool held = false;
    void BeforeLineLock() override
    {
        if (held)
            return;
        held = true;
        m_step();
    }

private:
    std::function<void()> m_step;
};

class tst_InvoiceLines : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    TNukTable &hm() { return *m_dm->Tb_Hm2; }
    TNukTable &lines() { return *m_dm->Tb_HmDet2; }
    TField &f(const char *name) { return lines().FieldByName(QLatin1String(name)); }
    double d(const char *name) { return f(name).AsFloat(); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    void exec(const QString &sql) { m_db->exec(sql); }

    void openInvoice(const QString &number)
    {
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, number);
        lines().Close();
        lines().Open();
    }
    // A new line as the user types it: the delivery-note line first, then
    // what the supplier submitted.
    void typeLine(const QString &tm, int tmLn, double kamMugash, double prcMugash)
    {
        lines().Insert();
        f("Teur").SetAsString(QStringLiteral("x"));
        if (!tm.isEmpty()) {
            f("Tm").SetAsString(tm);
            f("TmLn").SetAsInteger(tmLn);
        }
        f("KamMugash").SetAsFloat(kamMugash);
        f("PrcMugash").SetAsFloat(prcMugash);
    }
    void seedInvoice(const QString &number, const QString &cols = {}, const QString &vals = {})
    {
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev%1) VALUES ('P1',7,'%2',"
                            "'2026-03-01','2026-03-15','2026-04-01',1%3)")
                 .arg(cols, number, vals));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        // The per-user switches are off: every check runs.
        m_ui.refused = QStringList{"Dunra1", "Dunra2", "Dunra3", "Dunra4", "Dunra5", "Dunra6", "Dunra4_Stop",
                                   "PtorLefiItemNukOnly"};
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
        exec(QStringLiteral("UPDATE nuk.Setup SET EsikaotForceFromEiska=0"));
        // Delivery note T1: line 1 delivered 10 of order 100 (10 at 100).
        exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc) VALUES (100,'P1',7,10,100)"));
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2026-03-01')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Prc,Item,ItemNuk,Teur) VALUES "
                            "('P1',7,'T1',1,100,10,100,'S1','I1','Cement bag')"));
        exec(QStringLiteral("INSERT INTO nuk.ItemsNukFile (Item,AhuzStPrc,AhuzStKam) VALUES ('I1',0.05,0.1)"));
        seedInvoice(QStringLiteral("H0"));
        seedInvoice(QStringLiteral("H1"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Delivered 10 with another invoice's line billing 4: the open quantity
    // is 6 and a submitted 8 is approved as 6; a forced 0 is approved as 0
    // and clearing its text returns to the computed value.
    void openQuantity()
    {
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,PrcMugash) VALUES "
                            "('P1',7,'H0',1,'T1',1,10,4,100)"));
        openInvoice(QStringLiteral("H1"));
        typeLine(QStringLiteral("T1"), 1, 8, 100);
        // The note line's data came with the link.
        QCOMPARE(f("Teur").AsString(), QStringLiteral("Cement bag"));
        QCOMPARE(f("ItemNuk").AsString(), QStringLiteral("I1"));
        QCOMPARE(d("Prc"), 100.0);
        lines().Post();
        QCOMPARE(d("Kam"), 6.0);
        QCOMPARE(d("KamMeushar"), 6.0);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.HmDet WHERE Hm='H1'")).toDouble(), 6.0);
        lines().Edit();
        f("ForcedKam").SetText(QStringLiteral("0"));
        lines().Post();
        QCOMPARE(d("KamMeushar"), 0.0);
        QCOMPARE(f("ForcedKam").DisplayText(), QStringLiteral("0.000"));
        lines().Edit();
        f("ForcedKam").SetText(QString());
        lines().Post();
        QVERIFY(f("ForcedKam").IsNull());
        QCOMPARE(d("KamMeushar"), 6.0);
        QCOMPARE(f("ForcedKam").DisplayText(), QStringLiteral("6.000"));
        // The line itself does not count against its own open quantity.
        lines().Edit();
        f("KamMugash").SetAsFloat(5);
        lines().Post();
        QCOMPARE(d("Kam"), 6.0);
        QCOMPARE(d("KamMeushar"), 5.0);
    }

    // The approved price is the smaller of list and submitted unless
    // forced; the offset is what is submitted above what is approved.
    void approvedPrice_data()
    {
        QTest::addColumn<double>("submitted");
        QTest::addColumn<double>("forced");
        QTest::addColumn<double>("approved");
        QTest::addColumn<double>("kizuz");
        QTest::newRow("above list") << 120.0 << -1.0 << 100.0 << 120.0;
        QTest::newRow("below list") << 90.0 << -1.0 << 90.0 << 0.0;
        QTest::newRow("forced above") << 120.0 << 110.0 << 110.0 << 60.0;
    }
    void approvedPrice()
    {
        QFETCH(double, submitted);
        QFETCH(double, forced);
        QFETCH(double, approved);
        QFETCH(double, kizuz);
        openInvoice(QStringLiteral("H1"));
        typeLine(QStringLiteral("T1"), 1, 6, submitted);
        if (forced >= 0)
            f("ForcedPrc").SetAsFloat(forced);
        lines().Post();
        QCOMPARE(d("PrcMeushar"), approved);
        QCOMPARE(d("Kizuz"), kizuz);
        QCOMPARE(d("ShkMeushar"), 6 * approved);
    }

    // With a discount of 10 the price before the discount and the submitted
    // price follow each other both ways.
    void discountPrices()
    {
        exec(QStringLiteral("UPDATE nuk.Hm SET Han=10 WHERE Hm='H1'"));
        openInvoice(QStringLiteral("H1"));
        typeLine({}, 0, 1, 50);
        f("PrcMugashBeforeHan").SetAsFloat(100);
        QCOMPARE(d("PrcMugash"), 90.0);
        f("PrcMugash").SetAsFloat(90);
        QCOMPARE(d("PrcMugashBeforeHan"), 100.0);
        lines().Post();
        lines().Close();
        lines().Open();
        // Read back, the server computes it from the header's discount.
        QCOMPARE(d("PrcMugashBeforeHan"), 100.0);
        // A new discount on the header is read into the lines at its save.
        hm().Edit();
        hm().FieldByName(QStringLiteral("Han")).SetAsFloat(20);
        hm().Post();
        QCOMPARE(d("PrcMugashBeforeHan"), 112.5);
    }

    // A supplier billed by order quantity: order open 5, delivered 8,
    // submitted 7 → the quantity is forced to the order's 5.
    void orderQuantityCap()
    {
        exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET HithashevBeKamOrder=1"));
        exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc) VALUES (200,'P1',7,13,100)"));
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T2','2026-03-01'),('P1',7,'T3','2026-03-01')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Teur) VALUES ('P1',7,'T2',1,200,8,'a'),"
                            "('P1',7,'T3',1,200,8,'b')"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,PrcMugash) VALUES "
                            "('P1',7,'H0',1,'T3',1,8,8,100)"));
        openInvoice(QStringLiteral("H1"));
        typeLine(QStringLiteral("T2"), 1, 7, 100);
        lines().Post();
        QCOMPARE(d("Kam"), 8.0);
        QCOMPARE(d("KamHuzman"), 5.0);
        QCOMPARE(d("ForcedKam"), 5.0);
        QCOMPARE(d("KamMeushar"), 5.0);
    }

    // Prepayment: line 1 holds 1,000; a line of 300 leaves the invoice at
    // 1,000 with line 1 at 700; deleting it gives line 1 its 1,000 back.
    void prepayment()
    {
        exec(QStringLiteral("UPDATE nuk.Hm SET TashlumMerosh=1 WHERE Hm='H1'"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,KamMugash,PrcMugash,ForcedKam,ForcedPrc) VALUES "
                            "('P1',7,'H1',1,'advance',1,1000,1,1000)"));
        openInvoice(QStringLiteral("H1"));
        lines().Last();
        typeLine({}, 0, 3, 100);
        f("ForcedKam").SetAsFloat(3);
        f("ForcedPrc").SetAsFloat(100);
        lines().Post();
        const QString billed = QStringLiteral("SELECT SUM(ForcedKam*ForcedPrc) FROM nuk.HmDet WHERE Hm='H1'");
        const QString line1 = QStringLiteral("SELECT ForcedKam*ForcedPrc FROM nuk.HmDet WHERE Hm='H1' AND Ln=1");
        QCOMPARE(std::round(value(billed).toDouble()), 1000.0);
        QCOMPARE(std::round(value(line1).toDouble()), 700.0);
        QCOMPARE(std::round(value(QStringLiteral("SELECT SUM(KamMugash*PrcMugash) FROM nuk.HmDet WHERE Hm='H1'"))
                                .toDouble()),
                 1000.0);
        // The lines were read again: line 1 shows its new share.
        QCOMPARE(lines().FieldByName(QStringLiteral("Ln")).AsInteger(), 2);
        QVERIFY(lines().Locate(QStringLiteral("Ln"), 1));
        QCOMPARE(std::round(d("ShkMeushar")), 700.0);
        // Line 1 as the server rewrote it: its own edit saves.
        QVERIFY(lines().Locate(QStringLiteral("Ln"), 1));
        lines().Edit();
        f("Teur").SetAsString(QStringLiteral("advance, March"));
        lines().Post();
        QVERIFY(lines().Locate(QStringLiteral("Ln"), 2));
        lines().Delete();
        QCOMPARE(std::round(value(line1).toDouble()), 1000.0);
        // Read again after the delete too.
        QVERIFY(lines().Locate(QStringLiteral("Ln"), 1));
        QCOMPARE(std::round(d("ShkMeushar")), 1000.0);
        lines().Edit();
        f("Teur").SetAsString(QStringLiteral("advance"));
        lines().Post();
        QCOMPARE(value(QStringLiteral("SELECT Teur FROM nuk.HmDet WHERE Hm='H1' AND Ln=1")).toString(),
                 QStringLiteral("advance"));
    }

    // Another user changes the same invoice line at once (a line billing a
    // delivery-note line, a line of its own): the other's write holds the
    // row until this save waits behind it; this save is refused, the line
    // stays in edit and the row keeps the other's change.
    void anotherUsersChange_data()
    {
        QTest::addColumn<QString>("tm");
        QTest::newRow("note line") << "T1";
        QTest::newRow("free line") << "";
    }
    void anotherUsersChange()
    {
        QFETCH(QString, tm);
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,PrcMugash,Prc,Teur) VALUES "
                            "('P1',7,'H1',1,%1,10,10,100,100,'x')")
                 .arg(tm.isEmpty() ? QStringLiteral("NULL,NULL") : QStringLiteral("'T1',1")));
        openInvoice(QStringLiteral("H1"));
        QVERIFY(lines().Locate(QStringLiteral("Ln"), 1));
        lines().Edit();
        f("KamMugash").SetAsFloat(8);
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE HmDet SET ForcedPrc=90 WHERE Hm='H1' AND Ln=1")});
        const QString error = ErrorShownBy([&] { lines().Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        QCOMPARE(lines().State(), TDataSetState::dsEdit);
        QCOMPARE(value(QStringLiteral("SELECT CAST(KamMugash AS text) || '/' || CAST(ForcedPrc AS text) FROM nuk.HmDet "
                                      "WHERE Hm='H1'"))
                     .toString(),
                 QStringLiteral("10/90"));
        lines().Cancel();
    }

    // One user's consecutive saves of a line: the write computes the open
    // quantities and the bits inside it, and the record takes what was
    // stored, so the next edit matches the row.
    void ownEditsFollow()
    {
        openInvoice(QStringLiteral("H1"));
        typeLine(QStringLiteral("T1"), 1, 6, 100);
        lines().Post();
        lines().Edit();
        f("KamMugash").SetAsFloat(5);
        lines().Post();
        lines().Edit();
        f("PrcMugash").SetAsFloat(90);
        lines().Post();
        QCOMPARE(value(QStringLiteral("SELECT CAST(Kam AS text) || '/' || CAST(KamMugash AS text) || '/' || "
                                      "CAST(PrcMugash AS text) FROM nuk.HmDet WHERE Hm='H1'"))
                     .toString(),
                 QStringLiteral("10/5/90"));
    }

    // A line on a framework deal: a new line above what is left is told and,
    // with the deal closing on use, refused; a change that overruns the deal
    // is rolled back at commit with the overrun.
    void dealOverrun()
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET EsikaotForceClose=1"));
        exec(QStringLiteral("INSERT INTO nuk.HozMisgeret (Spk,Num,Tar,Closed,Total) VALUES (7,41,'2026-01-01',0,1000)"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,KamMugash,PrcMugash,ForcedKam,ForcedPrc,MisEiska) "
                            "VALUES ('P1',7,'H1',1,'a',9,100,9,100,'41')"));
        openInvoice(QStringLiteral("H1"));
        typeLine({}, 0, 3, 100);
        f("ForcedKam").SetAsFloat(3);
        f("ForcedPrc").SetAsFloat(100);
        f("MisEiska").SetAsString(QStringLiteral("41"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, lines().Post());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("סה\"כ נותר ב  עסקה- 100.0"));
        lines().Cancel();
        QVERIFY(lines().Locate(QStringLiteral("Ln"), 1));
        lines().Edit();
        f("ForcedKam").SetAsFloat(12);
        QString error;
        try {
            lines().Post();
        } catch (const NukError &e) {
            error = e.message();
        }
        QCOMPARE(error, QStringLiteral("NukExc_סה\"כ חריגה מחוזה מסגרת- 200"));
        QCOMPARE(lines().State(), TDataSetState::dsEdit);
        QCOMPARE(value(QStringLiteral("SELECT ForcedKam FROM nuk.HmDet WHERE Hm='H1'")).toDouble(), 9.0);
    }

    // Two users bill the last 6 of a delivery-note line at once: the other
    // user's line commits while this one's save is on its way to the note
    // line's lock. This save reads again; when the approved quantity it
    // would write is not the one the user was shown, nothing is saved and
    // the user is told what is left; posted again, the user sees the
    // approved quantity and it is saved.
    void sameRemainderTwice_data()
    {
        QTest::addColumn<double>("theirs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("approved");
        QTest::newRow("all of it") << 6.0
                                   << "שורת תעודת המשלוח חויבה בינתיים בחשבונית אחרת. הכמות שנותרה בשורה: 0. השורה לא "
                                      "נשמרה.\nשים לב, כמות מאושרת הינה - אפס."
                                   << 0.0;
        QTest::newRow("part of it") << 4.0
                                    << "שורת תעודת המשלוח חויבה בינתיים בחשבונית אחרת. הכמות שנותרה בשורה: 2. השורה לא "
                                       "נשמרה."
                                    << 2.0;
    }
    void sameRemainderTwice()
    {
        QFETCH(double, theirs);
        QFETCH(QString, message);
        QFETCH(double, approved);
        exec(QStringLiteral("UPDATE nuk.TmDet SET Kam=6"));
        seedInvoice(QStringLiteral("H2"));
        openInvoice(QStringLiteral("H1"));
        typeLine(QStringLiteral("T1"), 1, 6, 100);
        QCOMPARE(d("KamMeushar"), 6.0);
        // The other user's save of the same remainder commits first.
        OnceHold hold([&] {
            exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,PrcMugash) VALUES "
                                "('P1',7,'H2',1,'T1',1,6,%1,100)")
                     .arg(theirs));
        });
        m_dm->InvoiceLines->LockHold = &hold;
        m_ui.messages.clear();
        QString refusal;
        try {
            lines().Post();
        } catch (const NukError &e) {
            refusal = TranslateErrorText(e.message(), e.sqlState());
        }
        QVERIFY(hold.held);
        // Told after the rollback, not while the note line is locked.
        QCOMPARE(refusal, message);
        QVERIFY(m_ui.messages.isEmpty());
        QCOMPARE(lines().State(), TDataSetState::dsInsert);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM nuk.HmDet WHERE Hm='H1'")).toInt(), 0);
        m_ui.messages.clear();
        lines().Post();
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.HmDet WHERE Hm='H1'")).toDouble(), approved);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.HmDet WHERE Hm='H2'")).toDouble(), 6.0);
        QCOMPARE(m_ui.messages.contains(QStringLiteral("שים לב, כמות מאושרת הינה - אפס.")), approved == 0);
    }

    // A delivery-note line deleted while an invoice line bills it: the
    // invoice line is not saved and the user is told.
    void noteLineGoneMeanwhile()
    {
        openInvoice(QStringLiteral("H1"));
        typeLine(QStringLiteral("T1"), 1, 6, 100);
        OnceHold hold([&] { exec(QStringLiteral("DELETE FROM nuk.TmDet WHERE Tm='T1' AND Ln=1")); });
        m_dm->InvoiceLines->LockHold = &hold;
        QString refusal;
        try {
            lines().Post();
        } catch (const NukError &e) {
            refusal = TranslateErrorText(e.message(), e.sqlState());
        }
        QCOMPARE(refusal, QStringLiteral("תעודת משלוח לא קיימת!"));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM nuk.HmDet WHERE Hm='H1'")).toInt(), 0);
    }

    // Lines of an approved invoice are read only without the user's flag;
    // submitted data needs its right.
    void lineLocks()
    {
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,KamMugash,PrcMugash) VALUES ('P1',7,'H1',1,'a',1,1)"));
        exec(QStringLiteral("UPDATE nuk.Hm SET TarEishur='2026-03-05' WHERE Hm='H1'"));
        openInvoice(QStringLiteral("H1"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, lines().Edit());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("חשבונית מאושרת. לקריאה בלבד."));
        QVERIFY_THROWS_EXCEPTION(NukAbort, lines().Insert());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("חשבונית מאושרת. ניתן לעדכן הערות בלבד."));
        exec(QStringLiteral("UPDATE dbkbl.Users SET UpdateHmAfterEishur=1"));
        lines().Edit();
        QVERIFY(f("KamMugash").ReadOnly);
        QVERIFY(!f("Mash").ReadOnly);
        QVERIFY(!f("Rem").ReadOnly);
        lines().Cancel();
        QVERIFY(!f("KamMugash").ReadOnly);
        exec(QStringLiteral("UPDATE nuk.Hm SET TarEishur=NULL WHERE Hm='H1'"));
        openInvoice(QStringLiteral("H1"));
        m_ui.refused << QStringLiteral("UpdataHagashaInfo");
        lines().Edit();
        QVERIFY_THROWS_EXCEPTION(NukAbort, f("KamMugash").SetAsFloat(3));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("אינך יכול לעדכן את נתוני ההגשה. פנה למנהל המערכת"));
    }

    // The exception bits of a save, open (Failed, by the user's switches)
    // and all (FailedAll), with the texts and the status.
    void exceptionBits_data()
    {
        QTest::addColumn<QString>("tm");
        QTest::addColumn<QString>("item");
        QTest::addColumn<double>("kamMugash");
        QTest::addColumn<double>("prcMugash");
        QTest::addColumn<double>("forcedKam");
        QTest::addColumn<double>("forcedPrc");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<bool>("mugashDflt");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("failedAll");
        QTest::addColumn<double>("kizuz");
        QTest::addColumn<QString>("status");
        const QStringList none;
        QTest::newRow("12 @ 104 on 10 @ 100") << "T1" << "" << 12.0 << 104.0 << -1.0 << -1.0 << "" << none << false << 0
                                              << 0 << 248.0 << "ללא חריגים";
        QTest::newRow("submitted as default") << "T1" << "" << 12.0 << 104.0 << -1.0 << -1.0 << "" << none << true << 48
                                              << 48 << 0.0 << "חריגים לא אושרו";
        QTest::newRow("no note, not exempt") << "" << "I2" << 1.0 << 10.0 << 1.0 << -1.0 << "" << none << false << 3 << 3
                                             << 0.0 << "חריגים לא אושרו";
        QTest::newRow("exempt, outside contract and deal")
            << "" << "I3" << 1.0 << 10.0 << 1.0 << -1.0
            << "INSERT INTO nuk.ItemsNukFile (Item,PaturOrder,PaturTm) VALUES ('I3',1,1)" << none << false << 4 << 4
            << 0.0 << "חריגים לא אושרו";
        QTest::newRow("approved 0") << "" << "I2" << 1.0 << 10.0 << -1.0 << -1.0 << "UPDATE nuk.Setup SET ForceMash=1"
                                    << none << false << 64 << 0 << 10.0 << "ללא חריגים";
        QTest::newRow("price 105 at 5%") << "T1" << "" << 10.0 << 105.0 << -1.0 << 105.0 << "" << none << false << 0 << 0
                                         << 0.0 << "ללא חריגים";
        QTest::newRow("price 105.01 at 5%") << "T1" << "" << 10.0 << 105.01 << -1.0 << 105.01 << "" << none << false << 8
                                            << 8 << 0.0 << "חריגים לא אושרו";
        QTest::newRow("Dunra2, no note")
            << "" << "I4" << 1.0 << 10.0 << 1.0 << -1.0
            << "INSERT INTO nuk.ItemsNukFile (Item,PaturOrder) VALUES ('I4',1);"
               "INSERT INTO nuk.HozComp (Spk,Item) VALUES (7,'I4')"
            << QStringList{"Dunra2"} << false << 0 << 2 << 0.0 << "חריגים אושרו";
        // Bit 4 reads bit 1 of its own set.
        QTest::newRow("Dunra1, no note") << "" << "I2" << 1.0 << 10.0 << 1.0 << -1.0 << "" << QStringList{"Dunra1"}
                                         << false << 6 << 3 << 0.0 << "חריגים אושרו חלקית";
        QTest::newRow("system-made note line") << "T1" << "" << 10.0 << 100.0 << -1.0 << -1.0
                                               << "UPDATE nuk.TmDet SET BySys=1" << none << false << 2 << 0 << 0.0
                                               << "ללא חריגים";
    }
    void exceptionBits()
    {
        QFETCH(QString, tm);
        QFETCH(QString, item);
        QFETCH(double, kamMugash);
        QFETCH(double, prcMugash);
        QFETCH(double, forcedKam);
        QFETCH(double, forcedPrc);
        QFETCH(QString, setup);
        QFETCH(QStringList, granted);
        QFETCH(bool, mugashDflt);
        QFETCH(int, failed);
        QFETCH(int, failedAll);
        QFETCH(double, kizuz);
        QFETCH(QString, status);
        for (const QString &sql : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            exec(sql);
        for (const QString &r : granted)
            m_ui.refused.removeAll(r);
        m_dm->SetMugashValAsDflt = mugashDflt;
        openInvoice(QStringLiteral("H1"));
        typeLine(tm, 1, kamMugash, prcMugash);
        if (!item.isEmpty()) {
            // An item of no supplier list: its list price is typed.
            f("Item").SetAsString(item);
            f("ItemNuk").SetAsString(item);
            f("Teur").SetAsString(QStringLiteral("x"));
            f("Prc").SetAsFloat(prcMugash);
        }
        if (forcedKam >= 0)
            f("ForcedKam").SetAsFloat(forcedKam);
        if (forcedPrc >= 0)
            f("ForcedPrc").SetAsFloat(forcedPrc);
        lines().Post();
        QCOMPARE(int(f("Failed").AsInteger()), failed);
        QCOMPARE(f("FailedAll").IsNull() ? 0 : int(f("FailedAll").AsInteger()), failedAll);
        QCOMPARE(value(QStringLiteral("SELECT Failed FROM nuk.HmDet WHERE Hm='H1'")).toInt(), failed);
        QCOMPARE(std::round(d("Kizuz") * 100) / 100, kizuz);
        QCOMPARE(f("FailedStatus").AsString(), status);
        QCOMPARE(f("Failed").DisplayText(), Dunra::TInvoiceLineRules::FailedText(failed));
        // A zero approved amount leaves the name alone.
        if (failed != 0 && failed != 64)
            QCOMPARE(value(QStringLiteral("SELECT FailedUpdatedBy FROM nuk.HmDet WHERE Hm='H1'")).toString(),
                     QStringLiteral("dana"));
        // Changing only the resource keeps the quantities and FailedAll.
        const double kam = d("Kam");
        lines().Edit();
        f("Mash").SetAsString(QStringLiteral("M1"));
        lines().Post();
        QCOMPARE(d("Kam"), kam);
        QCOMPARE(f("FailedAll").IsNull() ? 0 : int(f("FailedAll").AsInteger()), failedAll);
        QCOMPARE(int(f("Failed").AsInteger()), failed & ~64);
    }

    // The list price of a contract item: the order's price when the order
    // ignores the contract, else the contract price at the order's date,
    // else at the note's date, else at the invoice's date.
    void listPrice_data()
    {
        QTest::addColumn<bool>("onNote");
        QTest::addColumn<bool>("withOrder");
        QTest::addColumn<int>("ignoreHoz");
        QTest::addColumn<double>("prc");
        QTest::newRow("order ignores the contract") << true << true << 1 << 100.0;
        QTest::newRow("order's date") << true << true << 0 << 70.0;
        QTest::newRow("note's date") << true << false << 0 << 80.0;
        QTest::newRow("invoice's date") << false << false << 0 << 90.0;
    }
    void listPrice()
    {
        QFETCH(bool, onNote);
        QFETCH(bool, withOrder);
        QFETCH(int, ignoreHoz);
        QFETCH(double, prc);
        exec(QStringLiteral("INSERT INTO nuk.HozComp (Spk,Item,Teur) VALUES (7,'S1','Cement bag')"));
        exec(QStringLiteral("INSERT INTO nuk.HozCompPrc (Spk,Item,Tar,Prc) VALUES (7,'S1','2026-01-01',70),"
                            "(7,'S1','2026-02-01',80),(7,'S1','2026-02-20',90)"));
        exec(QStringLiteral("UPDATE nuk.Zudevu SET TarOrder='2026-01-15',IgnoreHoz=%1").arg(ignoreHoz));
        exec(QStringLiteral("UPDATE nuk.Tm SET Tar='2026-02-10'"));
        if (!withOrder)
            exec(QStringLiteral("UPDATE nuk.TmDet SET Ord=NULL"));
        openInvoice(QStringLiteral("H1"));
        if (onNote) {
            typeLine(QStringLiteral("T1"), 1, 1, 200);
        } else {
            typeLine({}, 0, 1, 200);
            f("Item").SetAsString(QStringLiteral("S1"));
        }
        QCOMPARE(d("Prc"), prc);
    }

    // With deals forced from the header, a line takes the header's deal only
    // when the deal lists its item; "*" is no deal.
    void headerDeal_data()
    {
        QTest::addColumn<QString>("headerDeal");
        QTest::addColumn<QString>("dealItem");
        QTest::addColumn<QString>("lineDeal");
        QTest::newRow("no deal") << "*" << "S1" << "";
        QTest::newRow("deal without the item") << "41" << "S9" << "";
        QTest::newRow("deal with the item") << "41" << "S1" << "41";
    }
    void headerDeal()
    {
        QFETCH(QString, headerDeal);
        QFETCH(QString, dealItem);
        QFETCH(QString, lineDeal);
        exec(QStringLiteral("UPDATE nuk.Setup SET EsikaotForceFromEiska=1"));
        exec(QStringLiteral("INSERT INTO nuk.HozMisgeret (Spk,Num,Tar,Closed,Total) VALUES (7,41,'2026-01-01',0,100000)"));
        exec(QStringLiteral("INSERT INTO nuk.HozMisgeretDet (Spk,Num,Item,Prc) VALUES (7,41,'%1',95)").arg(dealItem));
        exec(QStringLiteral("UPDATE nuk.Hm SET MisEiska='%1' WHERE Hm='H1'").arg(headerDeal));
        openInvoice(QStringLiteral("H1"));
        typeLine(QStringLiteral("T1"), 1, 1, 100);
        QCOMPARE(f("MisEiska").IsNull() ? QString() : f("MisEiska").AsString(), lineDeal);
        // A deal that lists the item gives its price.
        if (!lineDeal.isEmpty())
            QCOMPARE(d("Prc"), 95.0);
    }

    // The first saved line completes a header saved without round type,
    // VAT and payment date; the note-line box reads "*# T1/1" for a line
    // from an order and is typed as "note/line"; a shekel resource has no
    // quantity factor.
    void lineCompletesHeader()
    {
        exec(QStringLiteral("UPDATE nuk.Hm SET SugSevev=NULL,AhuzMam=NULL,MoedTash=NULL WHERE Hm='H1'"));
        exec(QStringLiteral("DELETE FROM nuk.htmSugSevev"));
        exec(QStringLiteral("INSERT INTO nuk.htmSugSevev (Sug,Teur,Dflt) VALUES (1,'Short',0),(2,'Regular',1)"));
        exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET AhuzMam=17"));
        exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('NIS','ש\"ח')"));
        exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M9','Fees','NIS')"));
        openInvoice(QStringLiteral("H1"));
        lines().Insert();
        f("Teur").SetAsString(QStringLiteral("x"));
        f("TmDisp").SetText(QStringLiteral("T1/1"));
        QCOMPARE(f("Tm").AsString(), QStringLiteral("T1"));
        QCOMPARE(f("TmLn").AsInteger(), 1);
        QCOMPARE(f("TmDisp").DisplayText(), QStringLiteral("*# T1/1"));
        f("KamMugash").SetAsFloat(1);
        f("PrcMugash").SetAsFloat(100);
        f("Mash").SetAsString(QStringLiteral("M9"));
        QCOMPARE(d("Fac"), 0.0);
        lines().Post();
        QCOMPARE(value(QStringLiteral("SELECT SugSevev||'|'||AhuzMam||'|'||(MoedTash IS NOT NULL) FROM nuk.Hm WHERE Hm='H1'"))
                     .toString(),
                 QStringLiteral("2|17|true"));
        // The lines stay on the saved line.
        QCOMPARE(lines().FieldByName(QStringLiteral("Ln")).AsInteger(), 1);
    }

    // The texts of the bits in bit order, joined without spaces; whole
    // units for the offset bit round halves to even.
    void bitTexts_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("384") << 384 << "קיים חשבון,קיזוז";
        QTest::newRow("48") << 48 << "הגדלת כמות הזמנה,הגדלת כמות ת.מ";
        QTest::newRow("3") << 3 << "אין הזמנה,אין ת.מ";
        QTest::newRow("0") << 0 << "";
    }
    void bitTexts()
    {
        QFETCH(int, bits);
        QFETCH(QString, text);
        QCOMPARE(Dunra::TInvoiceLineRules::FailedText(bits), text);
        QCOMPARE(Dunra::TInvoiceLineRules::RoundHalfEven(2.5), 2.0);
        QCOMPARE(Dunra::TInvoiceLineRules::RoundHalfEven(3.5), 4.0);
        QCOMPARE(Dunra::TInvoiceLineRules::RoundHalfEven(-2.5), -2.0);
    }
};

QTEST_GUILESS_MAIN(tst_InvoiceLines)
#include "tst_InvoiceLines.moc"
