// The views that go with an invoice, on a real database: the totals as the
// form shows them, receipts split into principal and VAT, the files of the
// invoice and its supplier, the stations with their signers and the log
// with a portal rejection; they follow the invoice as the list moves.
#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/InvoiceViews.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

class tst_InvoiceViews : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    void exec(const QString &sql) { m_db->exec(sql); }
    void seed(const QString &number, const QString &cols = {}, const QString &vals = {})
    {
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,AhuzMam%1) VALUES ('P1',7,'%2',"
                            "'2026-02-03','2026-02-15','2026-04-01',17%3)")
                 .arg(cols, number, vals));
    }
    void open(const QString &number) { m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, number); }
    // A column of a view, its rows joined by ';'.
    static QString column(TNukTable &t, const char *field)
    {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName(QLatin1String(field)).DisplayText();
        return out.join(QLatin1Char(';'));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The six boxes: the approved sum and both VAT amounts to the agora,
    // halves away from zero, the VAT taken of the rounded sum.
    void totals_data()
    {
        QTest::addColumn<double>("billed");
        QTest::addColumn<double>("submitted");
        QTest::addColumn<double>("vat");
        QTest::addColumn<QList<double>>("expected"); // approved, VAT, with VAT, sub. VAT, sub. with VAT
        QTest::newRow("1,234.567 at 17") << 1234.567 << 1234.567 << 17.0
                                         << QList<double>{1234.57, 209.88, 1444.45, 209.88, 1444.45};
        QTest::newRow("halves up") << 0.125 << 2.5 << 10.0 << QList<double>{0.13, 0.01, 0.14, 0.25, 2.75};
        QTest::newRow("credit halves away") << -0.125 << -2.5 << 10.0
                                            << QList<double>{-0.13, -0.01, -0.14, -0.25, -2.75};
        QTest::newRow("no VAT") << 100.0 << 117.0 << 0.0 << QList<double>{100, 0, 100, 0, 117};
    }
    void totals()
    {
        QFETCH(double, billed);
        QFETCH(double, submitted);
        QFETCH(double, vat);
        QFETCH(QList<double>, expected);
        const auto t = Dunra::TInvoiceTotals::From(billed, submitted, vat);
        QCOMPARE(t.Submitted, submitted);
        const QList<double> got{t.Approved, t.VatApproved, t.ApprovedWithVat, t.VatSubmitted, t.SubmittedWithVat};
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - expected[i]) < 1e-9, qPrintable(QStringLiteral("box %1: %2").arg(i).arg(got[i], 0, 'f', 6)));
    }

    // The totals of a stored invoice: billed = the smaller quantity and
    // price (or the forced ones), submitted = quantity × price as typed.
    void totalsOfInvoice()
    {
        seed(QStringLiteral("H1"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,ForcedKam) VALUES "
                            "('P1',7,'H1',1,1,1,1000,1234.567,NULL),('P1',7,'H1',2,5,3,10,10,2)"));
        open(QStringLiteral("H1"));
        const auto t = m_dm->InvoiceViews->InvoiceTotals();
        QCOMPARE(t.Approved, 1020.0);          // 1×1000 + 2×10
        QVERIFY(qAbs(t.Submitted - 1264.567) < 1e-9); // 1234.567 + 30
        QCOMPARE(t.VatApproved, 173.4);
        QCOMPARE(t.SubmittedWithVat, 1479.55); // 1264.57 + 214.98
    }

    // A receipt of principal and VAT counts by the invoice's VAT; saving a
    // receipt writes the sum, the last kind and number into the header.
    void receipts_data()
    {
        QTest::addColumn<QString>("rows"); // TashNum,Sug,Total;...
        QTest::addColumn<double>("principal");
        QTest::addColumn<double>("vat");
        QTest::newRow("kind 3 of 1,170") << QStringLiteral("C1,3,1170") << 1000.0 << 170.0;
        QTest::newRow("principal and VAT apart") << QStringLiteral("C1,1,500;C2,2,85") << 500.0 << 85.0;
        QTest::newRow("all three") << QStringLiteral("C1,1,100;C2,2,17;C3,3,117") << 200.0 << 34.0;
        QTest::newRow("none") << QString() << 0.0 << 0.0;
    }
    void receipts()
    {
        QFETCH(QString, rows);
        QFETCH(double, principal);
        QFETCH(double, vat);
        seed(QStringLiteral("H1"));
        for (const QString &row : rows.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList v = row.split(QLatin1Char(','));
            exec(QStringLiteral("INSERT INTO nuk.Hm_Hitkabel (Pr,Spk,Hm,TashNum,Sug,Total,TarKabala,TarPiraon) VALUES "
                                "('P1',7,'H1','%1',%2,%3,'2026-03-01','2026-03-01')")
                     .arg(v[0], v[1], v[2]));
        }
        open(QStringLiteral("H1"));
        const auto r = m_dm->InvoiceViews->UpdateReceiptTotals(true);
        QVERIFY(qAbs(r.Principal - principal) < 1e-9);
        QVERIFY(qAbs(r.Vat - vat) < 1e-9);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(Tash_Tot,0) FROM nuk.Hm")).toDouble(), principal);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(Tash_Check,'') FROM nuk.Hm")).toString(),
                 rows.isEmpty() ? QString() : rows.section(QLatin1Char(';'), -1).section(QLatin1Char(','), 0, 0));
    }

    // A receipt typed in the payments grid: the due date follows the
    // receipt date, and its save updates the header at once.
    void receiptEntered()
    {
        seed(QStringLiteral("H1"));
        open(QStringLiteral("H1"));
        TNukTable &r = *m_dm->Tb_Hm_Hitkabel;
        r.Close();
        r.Open();
        r.Insert();
        r.FieldByName(QStringLiteral("TashNum")).SetAsString(QStringLiteral("77"));
        r.FieldByName(QStringLiteral("Sug")).SetAsInteger(3);
        r.FieldByName(QStringLiteral("TarKabala")).SetAsDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
        QCOMPARE(r.FieldByName(QStringLiteral("TarPiraon")).AsDateTime().date(), QDate(2026, 3, 5));
        r.FieldByName(QStringLiteral("Total")).SetAsFloat(2340);
        r.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Tash_Tot FROM nuk.Hm")).toDouble(), 2000.0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Tash_Sug FROM nuk.Hm")).toInt(), 3);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Tash_Check FROM nuk.Hm")).toString(), QStringLiteral("77"));
    }

    // An invoice without files still lists its supplier's files; the
    // invoice's own, linked, note and additional files come with their kind
    // texts, in kind order.
    void files()
    {
        exec(QStringLiteral("INSERT INTO nuk.SpkFiles (Spk,Num,Teur,FileName) VALUES (7,1,'Insurance','/f/ins.pdf')"));
        seed(QStringLiteral("H0"));
        open(QStringLiteral("H0"));
        QCOMPARE(column(*m_dm->Tb_Files, "Sug"), QStringLiteral("Insurance"));
        QCOMPARE(column(*m_dm->Tb_Files, "FileName2"), QStringLiteral("/f/ins.pdf"));

        seed(QStringLiteral("H1"), QStringLiteral(",FileName2,FileName"), QStringLiteral(",'h1.pdf','/arch/h1.tif'"));
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,FileName2,TM_Makor_Portal) VALUES "
                            "('P1',7,'T1','2026-02-01','t1.pdf','portal-t1.pdf'),('P1',7,'T2','2026-02-01',NULL,NULL)"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H1',1,'T1',1),"
                            "('P1',7,'H1',2,'T1',2),('P1',7,'H1',3,'T2',1)"));
        exec(QStringLiteral("INSERT INTO nuk.Hm_Files (Pr,Spk,Hm,Mis,Teur,FileName) VALUES ('P1',7,'H1',1,'extra','x.pdf')"));
        open(QStringLiteral("H1"));
        QCOMPARE(column(*m_dm->Tb_Files, "Sug"),
                 QStringLiteral("חשבונית;תעודת משלוח;מקושר;נוספים;Insurance"));
        QCOMPARE(column(*m_dm->Tb_Files, "FileName2"),
                 QStringLiteral("h1.pdf;portal-t1.pdf;/arch/h1.tif;x.pdf;/f/ins.pdf"));
        // Moving to another invoice rebuilds the views.
        open(QStringLiteral("H0"));
        QCOMPARE(column(*m_dm->Tb_Files, "FileName2"), QStringLiteral("/f/ins.pdf"));
        QCOMPARE(m_dm->InvoiceViews->DeliveryNoteFileName(QStringLiteral("P1"), 7, QStringLiteral("T1")),
                 QStringLiteral("portal-t1.pdf"));
    }

    // Each station with its signer (the full name, else the stored name of a
    // user who is gone) and its responsible signers; the log with the
    // portal's rejection of the invoice, newest first.
    void stationsAndLog()
    {
        exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'מהנדס'),(2,'מנהל'),(3,'חשב')"));
        exec(QStringLiteral("INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName,UserName2) VALUES "
                            "('P1',1,1,'dana','ghost'),('P1',2,1,'dana',NULL)"));
        // Empty places are skipped; the further names follow in their order.
        exec(QStringLiteral("INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName,UserName3,UserName10) VALUES "
                            "('P1',3,1,'olduser','dana','zed')"));
        seed(QStringLiteral("H1"),
             QStringLiteral(",SugSevev,htm1,User_htm1,Tar_htm1,htm2,User_htm2,tk_Nidha,tk_NidhaTar,tk_NidhaBy,b2b_rem"),
             QStringLiteral(",1,1,'dana','2026-02-10',1,'olduser',1,'2026-02-20','dana','מחיר שגוי'"));
        exec(QStringLiteral("INSERT INTO nuk.htmLog (Pr,Spk,Hm,Tar,IsReject,Rem,UserName) VALUES "
                            "('P1',7,'H1','2026-02-10',0,'signed','dana'),('P1',7,'H1','2026-02-11',1,'no','olduser')"));
        open(QStringLiteral("H1"));
        TNukTable &st = *m_dm->Tb_HotmimList;
        QCOMPARE(column(st, "Teur"), QStringLiteral("מהנדס;מנהל;חשב"));
        QCOMPARE(column(st, "UserName"), QStringLiteral("Dana Levi;olduser;"));
        QCOMPARE(column(st, "Ahrai"), QStringLiteral("Dana Levi/ghost;Dana Levi;olduser/Dana Levi/zed"));
        TNukTable &log = *m_dm->Tb_Log;
        QCOMPARE(column(log, "Rem"), QStringLiteral("סיבת הדחיה: מחיר שגוי;no;signed"));
        QCOMPARE(column(log, "UserName"), QStringLiteral("Dana Levi;olduser;Dana Levi"));
    }

    // The lines summed by resource: billed, submitted, the deduction, and
    // what is paid through the invoice (not a line on a framework deal).
    void byResource()
    {
        seed(QStringLiteral("H1"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Mash,Fac,Kam,KamMugash,Prc,PrcMugash,MisEiska) VALUES "
                            "('P1',7,'H1',1,'M1',2,10,10,5,6,NULL),('P1',7,'H1',2,'M1',1,4,5,10,10,'D-1')"));
        open(QStringLiteral("H1"));
        TNukTable &t = *m_dm->Tb_HmMash;
        QCOMPARE(column(t, "Mash"), QStringLiteral("M1"));
        t.First();
        QCOMPARE(t.FieldByName(QStringLiteral("Kam")).AsFloat(), 24.0);      // 2×10 + 1×4
        QCOMPARE(t.FieldByName(QStringLiteral("Alut")).AsFloat(), 90.0);     // 10×5 + 4×10
        QCOMPARE(t.FieldByName(QStringLiteral("AlutMugash")).AsFloat(), 110.0);
        QCOMPARE(t.FieldByName(QStringLiteral("Kizuz")).AsFloat(), 20.0);
        QCOMPARE(t.FieldByName(QStringLiteral("AlutTashlum")).AsFloat(), 50.0);
        // Shown with thousands separators, as every amount of the window.
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Mash,Fac,Kam,KamMugash,Prc,PrcMugash) VALUES "
                            "('P1',7,'H1',3,'M2',1,1315.5,1315.5,10,10)"));
        open(QStringLiteral("H1"));
        QVERIFY(t.Locate(QStringLiteral("Mash"), QStringLiteral("M2")));
        QCOMPARE(t.FieldByName(QStringLiteral("Kam")).DisplayText(), QStringLiteral("1,315.5"));
        QCOMPARE(t.FieldByName(QStringLiteral("Alut")).DisplayText(), QStringLiteral("13,155.00"));
        QCOMPARE(t.FieldByName(QStringLiteral("AlutMugash")).DisplayText(), QStringLiteral("13,155.00"));
    }
};

QTEST_GUILESS_MAIN(tst_InvoiceViews)
#include "tst_InvoiceViews.moc"
