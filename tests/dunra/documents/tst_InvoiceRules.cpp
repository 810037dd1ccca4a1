// The rules of a supplier invoice's header on a real database: duplicate and
// similar numbers, the discount and date checks, the VAT chain, what stays
// open on an approved or moved invoice, the second-invoice guard at commit,
// and a deletion that takes everything of the invoice or nothing.
#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceApprovalSteps.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

QDateTime at(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

} // namespace

class tst_InvoiceRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedClock m_clock;
    std::unique_ptr<Dunra::TDM> m_dm;

    TNukTable &hm() { return *m_dm->Tb_Hm2; }
    Dunra::TInvoiceRules &rules() { return *m_dm->Invoices; }
    TField &f(const char *name) { return hm().FieldByName(QLatin1String(name)); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    void exec(const QString &sql) { m_db->exec(sql); }

    // A new invoice typed as a user types it: project, supplier, number,
    // then the date.
    void typeNew(const QString &pr, int spk, const QString &number, const QDate &tar)
    {
        rules().OpenSingleInvoice(QStringLiteral("none"), 0, {});
        hm().Insert();
        f("Pr").SetAsString(pr);
        f("Spk").SetAsInteger(spk);
        f("Hm").SetAsString(number);
        if (tar.isValid())
            f("Tar").SetAsDateTime(at(tar));
    }
    void seed(const QString &pr, int spk, const QString &number, const QString &extraCols = {},
              const QString &extraVals = {})
    {
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash%1) VALUES ('%2',%3,'%4','2026-02-03',"
                            "'2026-02-15','2026-04-01'%5)")
                 .arg(extraCols, pr)
                 .arg(spk)
                 .arg(number, extraVals));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_clock = ScriptedClock();
        m_dm = std::make_unique<Dunra::TDM>(m_ui, m_clock);
        m_dm->DataModuleCreate();
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
        m_clock.day = QDate(2026, 3, 10);
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // An existing project/supplier/number: OK leaves the new row and shows
    // the existing invoice although the list's filter hid it; Cancel clears
    // only the number.
    // The number typed in other letter case is the same number.
    void duplicateNumber_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("typed");
        QTest::newRow("OK") << true << QStringLiteral("H-1");
        QTest::newRow("Cancel") << false << QStringLiteral("H-1");
        QTest::newRow("OK, other case") << true << QStringLiteral("h-1");
        QTest::newRow("Cancel, other case") << false << QStringLiteral("h-1");
    }
    void duplicateNumber()
    {
        QFETCH(bool, ok);
        QFETCH(QString, typed);
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-1"), QStringLiteral(",Rem"), QStringLiteral(",'old one'"));
        m_ui.answers = {ok};
        typeNew(QStringLiteral("P1"), 7, typed, {});
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("חשבונית קיימת. האם ברצונך להציג את החשבונית הקיימת?")});
        if (ok) {
            QCOMPARE(hm().State(), TDataSetState::dsBrowse);
            QCOMPARE(f("Rem").AsString(), QStringLiteral("old one"));
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm")).toInt(), 1);
        } else {
            QCOMPARE(hm().State(), TDataSetState::dsInsert);
            QVERIFY(f("Hm").IsNull());
            QCOMPARE(f("Pr").AsString(), QStringLiteral("P1"));
        }
    }

    // A number that the supplier already has in another project is told;
    // numbers that contain the new one or are contained in it are listed.
    void similarNumbers()
    {
        seed(QStringLiteral("P2"), 7, QStringLiteral("A-123"), QStringLiteral(",TotMugashWithMam"), QStringLiteral(",1170"));
        seed(QStringLiteral("P2"), 7, QStringLiteral("B-9"));
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("12"), {});
        QCOMPARE(m_ui.memos.size(), 1);
        QCOMPARE(m_ui.memos[0].caption, QStringLiteral("שים לב, קיימת חשבונית עם מספר דומה"));
        QCOMPARE(m_ui.memos[0].lines,
                 QStringList{QStringLiteral("בפרויקט Mall חשבונית A-123 מיום 03/02/2026 על סך 1,170")});
        QVERIFY(m_ui.messages.isEmpty());
        hm().Cancel();
        m_ui.memos.clear();
        // The same number in another project: a notice, and the number is
        // also its own similar one.
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("A-123"), {});
        QCOMPARE(m_ui.messages,
                 QStringList{QStringLiteral("שים לב, קיימת חשבונית עם מספר זהה בפרויקט Mall מיום 03/02/2026")});
        QCOMPARE(m_ui.memos.size(), 1);
    }

    void discount_data()
    {
        QTest::addColumn<double>("han");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100") << 100.0 << true;
        QTest::newRow("99.99") << 99.99 << false;
        QTest::newRow("0") << 0.0 << false;
    }
    void discount()
    {
        QFETCH(double, han);
        QFETCH(bool, refused);
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("H-2"), QDate(2026, 3, 1));
        bool aborted = false;
        try {
            f("Han").SetAsFloat(han);
        } catch (const NukAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, refused);
        QCOMPARE(m_ui.messages.contains(QStringLiteral("לא ניתן להזין 100% הנחה")), refused);
        if (!refused) {
            hm().Post();
            QCOMPARE(value(QStringLiteral("SELECT Han FROM nuk.Hm WHERE Hm='H-2'")).toDouble(), han);
        }
    }

    // The date moves the work month (the 15th), the linkage date and, by
    // the supplier, the payment date; an old date is told, the value stays.
    void dates_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QDate>("tar");
        QTest::addColumn<bool>("notice");
        QTest::newRow("limit 0, yesterday") << 0 << QDate(2026, 3, 9) << true;
        QTest::newRow("limit 0, today") << 0 << QDate(2026, 3, 10) << false;
        QTest::newRow("limit 2, three months") << 2 << QDate(2025, 12, 9) << true;
        QTest::newRow("limit 2, one month") << 2 << QDate(2026, 2, 9) << false;
    }
    void dates()
    {
        QFETCH(int, limit);
        QFETCH(QDate, tar);
        QFETCH(bool, notice);
        exec(QStringLiteral("UPDATE nuk.Setup SET HmTarLimit=%1").arg(limit));
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("H-3"), tar);
        const QString text = QStringLiteral("שים לב, תאריך החשבונית קטן ב-%1 חודשים מהיום.").arg(limit);
        QCOMPARE(m_ui.messages.contains(text), notice);
        QCOMPARE(f("Tar").AsDateTime().date(), tar);
        QCOMPARE(f("WorkMom").AsDateTime().date(), QDate(tar.year(), tar.month(), 15));
        QCOMPARE(f("TarHazmada").AsDateTime().date(), tar);
        QVERIFY(!f("MoedTash").IsNull());
        hm().Post();
        QCOMPARE(value(QStringLiteral("SELECT UserMazin FROM nuk.Hm")).toString(), QStringLiteral("dana"));
    }

    // The supplier's own rate, else the rate of kind 1 in force at the work
    // month, else the settings' rate, else 17; a rate the VAT table does not
    // give is told.
    void vatChain_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<bool>("rateRow");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<double>("vat");
        QTest::addColumn<bool>("warned");
        QTest::newRow("supplier") << "16" << true << "15" << 16.0 << false;
        QTest::newRow("rate in force") << "NULL" << true << "15" << 18.0 << false;
        QTest::newRow("settings") << "NULL" << false << "15" << 15.0 << true;
        QTest::newRow("none") << "NULL" << false << "NULL" << 17.0 << true;
    }
    void vatChain()
    {
        QFETCH(QString, supplier);
        QFETCH(bool, rateRow);
        QFETCH(QString, setup);
        QFETCH(double, vat);
        QFETCH(bool, warned);
        exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET AhuzMam=%1").arg(supplier));
        exec(QStringLiteral("UPDATE nuk.Setup SET Mam=%1").arg(setup));
        exec(QStringLiteral("DELETE FROM nuk.Mam"));
        if (rateRow)
            // A later rate is not yet in force at the work month.
            exec(QStringLiteral("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (1,'2025-01-01',18),(1,'2026-06-01',19),"
                                "(2,'2025-01-01',5)"));
        m_ui.messages.clear();
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("H-4"), QDate(2026, 3, 1));
        QCOMPARE(f("AhuzMam").AsFloat(), vat);
        const QString warning = QStringLiteral("לא מוגדר שיעור מע\"מ לחודש 03/2026 בטבלת המע\"מ; נלקח %1%.")
                                    .arg(vat);
        QVERIFY2((m_ui.messages.filter(warning).size() > 0) == warned, qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        // Without a work month there is no rate.
        f("WorkMom").Clear();
        QVERIFY(f("AhuzMam").IsNull());
        QVERIFY(f("MoedTash").IsNull());
    }

    // Who may change an invoice: tied to a bill, moved to accounting with
    // and without the user's flag.
    void editLocks_data()
    {
        QTest::addColumn<QString>("cols");
        QTest::addColumn<QString>("vals");
        QTest::addColumn<int>("userFlag");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("editing");
        QTest::newRow("bill") << ",Bill" << ",5" << 1 << "לא ניתן לבצע את הפעולה. החשבונית מקושרת לחשבון מספר 5" << false;
        QTest::newRow("moved") << ",WasMovedToHH" << ",1" << 0 << "החשבונית לקריאה בלבד. הועברה להנהח\"ש." << false;
        QTest::newRow("moved, may") << ",WasMovedToHH" << ",1" << 1 << "שים לב, החשבונית הועברה להנהח\"ש." << true;
        QTest::newRow("open") << "" << "" << 0 << "" << true;
    }
    void editLocks()
    {
        QFETCH(QString, cols);
        QFETCH(QString, vals);
        QFETCH(int, userFlag);
        QFETCH(QString, message);
        QFETCH(bool, editing);
        exec(QStringLiteral("UPDATE dbkbl.Users SET UpdateHmMovedToHH=%1").arg(userFlag));
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-6"), cols, vals);
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-6"));
        try {
            hm().Edit();
        } catch (const NukAbort &) {
        }
        QCOMPARE(hm().State() == TDataSetState::dsEdit, editing);
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
    }

    // Approved: a notice, exactly six fields writable, no deletion; after
    // the cancel every field is writable again.
    void approvedInvoice()
    {
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-7"), QStringLiteral(",TarEishur"), QStringLiteral(",'2026-03-05'"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,KamMugash,PrcMugash) VALUES ('P1',7,'H-7',1,'x',1,1)"));
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-7"));
        hm().Edit();
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral(
                                    "חשבונית מאושרת. ניתן לעדכן הערות, מועד תשלום, חשבון עסקה, ותשלום מראש בלבד.")});
        QStringList writable;
        for (int i = 0; i < hm().FieldCount(); ++i)
            if (!hm().Fields(i).ReadOnly)
                writable << hm().Fields(i).FieldName();
        writable.sort();
        QCOMPARE(writable, (QStringList{"EikuvHatima", "HeshEiska", "MoedTash", "Rem", "TashlumMerosh", "WorkMom"}));
        hm().Cancel();
        QVERIFY(!f("Tar").ReadOnly);
        m_ui.messages.clear();
        try {
            hm().Delete();
        } catch (const NukAbort &) {
        }
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("חשבונית מאושרת. ניתן לעדכן הערות בלבד.")});
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDet")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm")).toInt(), 1);
    }

    // With the setting on, a second invoice of the supplier's number in
    // another project is rolled back naming that project and its date; off,
    // it is only a notice.
    void secondInvoiceGuard_data()
    {
        QTest::addColumn<bool>("guard");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void secondInvoiceGuard()
    {
        QFETCH(bool, guard);
        exec(QStringLiteral("UPDATE nuk.Setup SET DontAllow2HmForSpk=%1").arg(guard ? 1 : 0));
        seed(QStringLiteral("P2"), 7, QStringLiteral("H-5"));
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("H-5"), QDate(2026, 3, 1));
        QString error;
        try {
            hm().Post();
        } catch (const NukError &e) {
            error = e.message();
        }
        if (guard) {
            QCOMPARE(error, QStringLiteral("NukExc_לא ניתן לעדכן- קיימת חשבונית עם מספר זהה בפרויקט Mall מיום 03/02/2026"));
            QCOMPARE(hm().State(), TDataSetState::dsInsert);
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE Pr='P1'")).toInt(), 0);
        } else {
            QVERIFY(error.isEmpty());
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE Pr='P1'")).toInt(), 1);
        }
    }

    // Another user saves the supplier's number in another project at the
    // same moment: the other's transaction holds the number while this save
    // reaches its check. This save waits, then is refused naming the other
    // project, and nothing of it is kept; only the other's invoice stays.
    void secondInvoiceGuardAtOnce()
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET DontAllow2HmForSpk=1"));
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("H-5"), QDate(2026, 3, 1));
        OtherUserTransaction other(*m_db, {QStringLiteral("INSERT INTO Hm (Pr,Spk,Hm,Tar) VALUES ('P2',7,'H-5','2026-02-03')"),
                                           Dunra::InvoiceNumberLockSql(7, QStringLiteral("H-5"))});
        QString error;
        try {
            hm().Post();
        } catch (const NukError &e) {
            error = e.message();
        }
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QCOMPARE(error, QStringLiteral("NukExc_לא ניתן לעדכן- קיימת חשבונית עם מספר זהה בפרויקט Mall מיום 03/02/2026"));
        QCOMPARE(hm().State(), TDataSetState::dsInsert);
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Pr, ',') FROM nuk.Hm WHERE Hm='H-5'")).toString(),
                 QStringLiteral("P2"));
    }

    // A stored invoice's number changed to one the supplier has in the
    // project in other letter case is refused, naming it; the setting of
    // one number per supplier plays no part.
    void numberInOtherCaseRefusedAtSave()
    {
        seed(QStringLiteral("P1"), 7, QStringLiteral("INV-5501"));
        seed(QStringLiteral("P1"), 7, QStringLiteral("X-1"));
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("X-1"));
        hm().Edit();
        f("Hm").SetAsString(QStringLiteral("inv-5501"));
        QString error;
        try {
            hm().Post();
        } catch (const NukError &e) {
            error = e.message();
        }
        QCOMPARE(error, QStringLiteral("NukExc_לא ניתן לעדכן- קיימת לספק בפרויקט זה חשבונית INV-5501 (אותו מספר "
                                       "באותיות גדולות או קטנות אחרות)."));
        QCOMPARE(hm().State(), TDataSetState::dsEdit);
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Hm, ',' ORDER BY Hm) FROM nuk.Hm")).toString(),
                 QStringLiteral("INV-5501,X-1"));
    }

    // Two users save the supplier's number in one project at once, spelled
    // differently: the second waits for the first, then is refused; only
    // the first invoice stays.
    void numberInOtherCaseAtOnce()
    {
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("inv-5501"), QDate(2026, 3, 1));
        OtherUserTransaction other(*m_db, {QStringLiteral("INSERT INTO Hm (Pr,Spk,Hm,Tar) VALUES ('P1',7,'INV-5501',"
                                                          "'2026-02-03')"),
                                           Dunra::InvoiceNumberLockSql(7, QStringLiteral("INV-5501"))});
        QString error;
        try {
            hm().Post();
        } catch (const NukError &e) {
            error = e.message();
        }
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY2(error.contains(QStringLiteral("INV-5501")), qPrintable(error));
        QCOMPARE(hm().State(), TDataSetState::dsInsert);
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Hm, ',') FROM nuk.Hm")).toString(), QStringLiteral("INV-5501"));
    }

    // Two invoices of the supplier's number stored from before the setting:
    // a later write that keeps the key (a remark, an approval round's mark)
    // is saved and told as saved.
    void secondInvoiceGuardOnLaterWrites()
    {
        seed(QStringLiteral("P2"), 7, QStringLiteral("H-5"));
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-5"));
        exec(QStringLiteral("UPDATE nuk.Setup SET DontAllow2HmForSpk=1"));
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-5"));
        hm().Edit();
        f("Rem").SetAsString(QStringLiteral("checked"));
        hm().Post();
        QCOMPARE(value(QStringLiteral("SELECT Rem FROM nuk.Hm WHERE Pr='P1' AND Hm='H-5'")).toString(),
                 QStringLiteral("checked"));
    }

    // A deletion asks, then asks its reason; without one nothing goes. With
    // one, the lines, files, receipts, logs and the unexported export row go
    // with the header, and the reason is logged.
    void deleteInvoice_data()
    {
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<int>("exported");
        QTest::newRow("reason cancelled") << QStringList() << 0;
        QTest::newRow("reason given") << QStringList{QStringLiteral("typed twice")} << 0;
        QTest::newRow("reason given, row sent") << QStringList{QStringLiteral("typed twice")} << 1;
    }
    void deleteInvoice()
    {
        QFETCH(QStringList, reasons);
        QFETCH(int, exported);
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-8"));
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-9"));
        for (const QString &h : {QStringLiteral("H-8"), QStringLiteral("H-9")}) {
            exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,KamMugash,PrcMugash) VALUES ('P1',7,'%1',1,1,1)").arg(h));
            exec(QStringLiteral("INSERT INTO nuk.Hm_Files (Pr,Spk,Hm,Mis) VALUES ('P1',7,'%1',1)").arg(h));
            exec(QStringLiteral("INSERT INTO nuk.Hm_Hitkabel (Pr,Spk,Hm,TashNum) VALUES ('P1',7,'%1','R1')").arg(h));
            exec(QStringLiteral("INSERT INTO nuk.HmLog (Pr,Spk,Hm,Num) VALUES ('P1',7,'%1',1)").arg(h));
            exec(QStringLiteral("INSERT INTO nuk.htmLog (Pr,Spk,Hm,Tar,UserName) VALUES ('P1',7,'%1','2026-03-01','dana')").arg(h));
        }
        const QString exportCols = QStringLiteral("(Pr,Spk,Hm,Level1Code,Level2Code,Level3Code,Level4Code,Level5Code,"
                                                  "VendorTypeCode,VendorCode,IsExported)");
        exec(QStringLiteral("INSERT INTO nuk.ExportHmData %1 VALUES ('P1',7,'H-8','1','1','1','1','1','1','1',%2)")
                 .arg(exportCols)
                 .arg(exported));
        m_ui.remarks = reasons;
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-8"));
        try {
            hm().Delete();
        } catch (const NukAbort &) {
        }
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם ברצונך למחוק את החשבונית וכל פריטיה?")});
        const bool gone = !reasons.isEmpty();
        for (const char *table : {"Hm", "HmDet", "Hm_Files", "Hm_Hitkabel", "HmLog", "htmLog"}) {
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.%1 WHERE Hm='H-8'").arg(QLatin1String(table))).toInt(),
                     gone ? 0 : 1);
            // The other invoice keeps all of its own.
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.%1 WHERE Hm='H-9'").arg(QLatin1String(table))).toInt(), 1);
        }
        // An export row already sent stays as the record of what was sent.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ExportHmData")).toInt(), gone && !exported ? 0 : 1);
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(MAX(UserName||':'||Rem),'') FROM nuk.HmDeleted")).toString(),
                 gone ? QStringLiteral("dana:typed twice") : QString());
    }

    // A deletion needs the right to delete invoices and to change submitted
    // data; nothing is asked without them.
    void deleteRights_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("message");
        QTest::newRow("DeleteHM") << "DeleteHM" << "אין לך הרשאה למחוק חשבוניות. פנה למנהל המערכת.";
        QTest::newRow("UpdataHagashaInfo") << "UpdataHagashaInfo"
                                           << "אינך יכול לעדכן או למחוק את נתוני ההגשה. פנה למנהל המערכת";
    }
    void deleteRights()
    {
        QFETCH(QString, missing);
        QFETCH(QString, message);
        m_ui.refused << missing;
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-8"));
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-8"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, hm().Delete());
        QCOMPARE(m_ui.messages, QStringList{message});
        QVERIFY(m_ui.questions.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm")).toInt(), 1);
    }

    // What the header's fields show: the work month as m/yy (and typed so),
    // the invoice date for an empty linkage date, "<ללא>" for no deal, the
    // payment kind and the entering user's full name.
    void displayTexts()
    {
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-11"), QStringLiteral(",MisEiska,SpkSugTash,UserMazin"),
             QStringLiteral(",'*',1,'dana'"));
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-11"));
        QCOMPARE(f("WorkMom").DisplayText(), QStringLiteral("2/26"));
        QCOMPARE(f("TarHazmada").DisplayText(), QStringLiteral("03/02/2026"));
        QCOMPARE(f("MisEiska").DisplayText(), QStringLiteral("<ללא>"));
        QCOMPARE(f("SpkSugTash").DisplayText(), QStringLiteral("העברה"));
        QCOMPARE(f("UserMazin").DisplayText(), QStringLiteral("Dana Levi"));
        hm().Edit();
        f("WorkMom").SetText(QStringLiteral("4/26"));
        QCOMPARE(f("WorkMom").AsDateTime().date(), QDate(2026, 4, 15));
    }

    // "*" (no deal) on a header whose lines carry a deal is refused.
    void noDealWithLineDeals()
    {
        exec(QStringLiteral("INSERT INTO nuk.HozMisgeret (Spk,Num,Tar,Closed,Total) VALUES (7,41,'2026-01-01',0,1000)"));
        seed(QStringLiteral("P1"), 7, QStringLiteral("H-12"), QStringLiteral(",MisEiska"), QStringLiteral(",'41'"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,KamMugash,PrcMugash,MisEiska) VALUES "
                            "('P1',7,'H-12',1,'a',1,1,'41')"));
        rules().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-12"));
        hm().Edit();
        QVERIFY(f("Hm").ReadOnly);
        f("MisEiska").SetAsString(QStringLiteral("*"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, hm().Post());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("משויכות עסקאות לפריטים.")});
        QCOMPARE(value(QStringLiteral("SELECT MisEiska FROM nuk.Hm")).toString(), QStringLiteral("41"));
    }

    // Before the save: no future date, an open project, a deal number where
    // the supplier has an open framework deal.
    void beforePost_data()
    {
        QTest::addColumn<QDate>("tar");
        QTest::addColumn<QString>("deal");
        QTest::addColumn<QString>("message");
        QTest::newRow("future") << QDate(2026, 3, 11) << "" << "לא ניתן להזין תאריך חשבונית עתידי.";
        QTest::newRow("deal missing") << QDate(2026, 3, 1) << "" << "חובה להזין מספר עסקה.";
        QTest::newRow("deal unknown") << QDate(2026, 3, 1) << "D-2" << "מספר עסקה לא קיים.";
        QTest::newRow("deal open") << QDate(2026, 3, 1) << "41" << "";
        QTest::newRow("no deal") << QDate(2026, 3, 1) << "*" << "";
    }
    void beforePost()
    {
        QFETCH(QDate, tar);
        QFETCH(QString, deal);
        QFETCH(QString, message);
        exec(QStringLiteral("INSERT INTO nuk.HozMisgeret (Spk,Num,Tar,Closed,Total) VALUES (7,41,'2026-01-01',0,1000)"));
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("H-10"), tar);
        if (!deal.isEmpty())
            f("MisEiska").SetAsString(deal);
        m_ui.messages.clear();
        bool aborted = false;
        try {
            hm().Post();
        } catch (const NukAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, !message.isEmpty());
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm")).toInt(), message.isEmpty() ? 1 : 0);
    }
    // Saving an invoice whose round has not begun signs the leading
    // stations whose signer is marked to be skipped (code 2), up to the
    // first that needs a signature; a round of skipped stations only is
    // approved at once. Without stations nothing is written.
    void stationsSkippedOnSave_data()
    {
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("approved");
        QTest::newRow("no stations") << "" << "0,0,0" << false;
        QTest::newRow("none skipped") << "0,0,0" << "0,0,0" << false;
        QTest::newRow("first skipped") << "1,0,1" << "2,0,0" << true;
        QTest::newRow("first two skipped") << "1,1,0" << "2,2,0" << true;
        QTest::newRow("all skipped") << "1,1,1" << "2,2,2" << true;
    }
    void stationsSkippedOnSave()
    {
        QFETCH(QString, skipped);
        QFETCH(QString, codes);
        QFETCH(bool, approved);
        if (!skipped.isEmpty()) {
            const QStringList flags = skipped.split(QLatin1Char(','));
            exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'Site'),(2,'Office'),(3,'Manager')"));
            for (int n = 1; n <= 3; ++n)
                exec(QStringLiteral("INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName,Daleg) VALUES ('P1',%1,1,'boss',%2)")
                         .arg(n)
                         .arg(flags[n - 1]));
        }
        rules().SetupApprovalStations();
        // Notes the invoice whose last station signed.
        struct : Dunra::TInvoiceApprovalSteps
        {
            QString hm;
            void InvoiceFullyApproved(TQuery &row) override { hm = row.FieldByName(QStringLiteral("Hm")).AsString(); }
        } steps;
        rules().ApprovalSteps = &steps;
        typeNew(QStringLiteral("P1"), 7, QStringLiteral("H-20"), QDate(2026, 3, 1));
        f("SugSevev").SetAsInteger(1);
        f("MisEiska").SetAsString(QStringLiteral("*"));
        hm().Post();
        QCOMPARE(value(QStringLiteral("SELECT concat_ws(',',COALESCE(htm1,0),COALESCE(htm2,0),COALESCE(htm3,0)) "
                                      "FROM nuk.Hm WHERE Hm='H-20'"))
                     .toString(),
                 codes);
        QCOMPARE(!value(QStringLiteral("SELECT TarEishur FROM nuk.Hm WHERE Hm='H-20'")).isNull(), approved);
        QCOMPARE(steps.hm, codes == QLatin1String("2,2,2") ? QStringLiteral("H-20") : QString());
        // A second save of a begun round leaves its signatures alone.
        hm().Edit();
        f("Rem").SetAsString(QStringLiteral("again"));
        hm().Post();
        QCOMPARE(value(QStringLiteral("SELECT concat_ws(',',COALESCE(htm1,0),COALESCE(htm2,0),COALESCE(htm3,0)) "
                                      "FROM nuk.Hm WHERE Hm='H-20'"))
                     .toString(),
                 codes);
    }
};

QTEST_GUILESS_MAIN(tst_InvoiceRules)
#include "tst_InvoiceRules.moc"
