// The two pages of a supplier bill's printout on a real database: the
// bill's invoices grouped one by one with their totals, VAT at each
// invoice's own rate, the supplier's bills with the current one in bold,
// and an empty bill.
#include "dunra/interfaces/BillRep1.h"
#include "dunra/interfaces/BillRep2.h"

#include "dunra/documents/BillForm.h"
#include "dunra/documents/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/report/QRPrinter.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/TestDatabase.h"

#include <QScopeGuard>
#include <QTest>
#include <memory>

class tst_BillRep : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    void exec(const QString &sql) { m_db->exec(sql); }
    void standOn(int num)
    {
        m_dm->Tb_Bills->Close();
        m_dm->Tb_Bills->Open();
        QVERIFY(m_dm->Tb_Bills->Locate(QStringLiteral("Pr;Spk;Num"), QVariantList{QStringLiteral("P1"), 7, num}));
    }
    static QStringList texts(TQuickRep &rep)
    {
        try {
            rep.Prepare();
        } catch (const std::exception &e) {
            qWarning() << e.what();
            throw;
        }
        QStringList out;
        for (const TReportPage &page : rep.QRPrinter()->Document().pages)
            out << page.Texts();
        return out;
    }
    // The texts of the primitives of that item name, in print order.
    static QList<const TReportPrimitive *> items(TQuickRep &rep, const QString &name)
    {
        QList<const TReportPrimitive *> out;
        for (const TReportPage &page : rep.QRPrinter()->Document().pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.name == name)
                    out << &p;
        return out;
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
        exec(QStringLiteral("INSERT INTO nuk.Bills (Pr,Spk,Num,Tar,Mon,MoedTash) VALUES "
                            "('P1',7,1,'2026-01-01','2025-12-15','2026-02-10'),('P1',7,2,'2026-02-01','2026-01-15',NULL),"
                            "('P1',7,3,'2026-03-01','2026-02-15',NULL)"));
        // Bill 2: H1 at 17% with two resources, H2 at 18%. Bill 1: H0.
        exec(QStringLiteral(
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,AhuzMam,Bill,HeshEiska) VALUES ('P1',7,'H1','2026-01-05',17,2,0),"
            "('P1',7,'H2','2026-01-06',18,2,1),('P1',7,'H0','2025-12-06',17,1,0);"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Mash,Kam,Prc,KamMugash,PrcMugash,Fac) VALUES "
            "('P1',7,'H1',1,'M1',10,100,10,110,1),('P1',7,'H1',2,'M2',1,500,1,500,1),('P1',7,'H1',3,'M1',5,100,5,100,1),"
            "('P1',7,'H2',1,'M1',2,1000,2,1000,1),('P1',7,'H0',1,'M1',1,100,1,100,1)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // One group per invoice, each with its resources and totals; the VAT
    // of each invoice at its own rate; the bill's totals under them.
    void invoicesOfTheBill()
    {
        standOn(2);
        Dunra::TBillRep1 rep(*m_dm);
        const QStringList all = texts(rep);
        QVERIFY(all.contains(QStringLiteral("ריכוז תשלום לספק")));
        QVERIFY(all.contains(QStringLiteral("ספק: 7 - Cement")));
        QVERIFY(all.contains(QStringLiteral("חשבון מס' 2 חודש עבודה: 1/26")));
        QStringList groups;
        for (const TReportPrimitive *p : items(rep, QStringLiteral("HmLabel")))
            groups << p->text;
        QCOMPARE(groups, (QStringList{QStringLiteral("חשבונית מס' H1 מתאריך 05/01/2026"),
                                      QStringLiteral("חשבון עסקה מס' H2 מתאריך 06/01/2026")}));
        // H1: M1 1500 approved of 1600 submitted, M2 500; VAT 17%.
        QStringList approved, vat;
        for (const TReportPrimitive *p : items(rep, QStringLiteral("Cell6")))
            approved << p->text;
        for (const TReportPrimitive *p : items(rep, QStringLiteral("Cell7")))
            vat << p->text;
        QCOMPARE(approved, (QStringList{"1,500", "500", "2,000"}));
        QCOMPARE(vat, (QStringList{"255", "85", "360"}));
        QStringList perInvoice;
        for (const TReportPrimitive *p : items(rep, QStringLiteral("HmCalMam")))
            perInvoice << p->text;
        QCOMPARE(perInvoice, (QStringList{"340", "360"}));
        QCOMPARE(items(rep, QStringLiteral("BillAlut")).value(0)->text, QStringLiteral("4,000"));
        QCOMPARE(items(rep, QStringLiteral("BillCalKizuz")).value(0)->text, QStringLiteral("100"));
        QCOMPARE(items(rep, QStringLiteral("BillCalShk")).value(0)->text, QStringLiteral("4,700"));
    }

    // The terms line: a supplier without terms gets none (not "שוטף +0");
    // terms of 0 days still print.
    void paymentTerms_data()
    {
        QTest::addColumn<QString>("tts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no terms row") << QString() << QString();
        QTest::newRow("terms empty") << "NULL" << QString();
        QTest::newRow("0 days") << "0" << QStringLiteral("תנאי תשלום: שוטף +0");
        QTest::newRow("45 days") << "45" << QStringLiteral("תנאי תשלום: שוטף +45");
    }
    void paymentTerms()
    {
        QFETCH(QString, tts);
        QFETCH(QString, expected);
        exec(QStringLiteral("DELETE FROM dbkbl.SpkToSpkHH WHERE Spk=7"));
        if (!tts.isEmpty())
            exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal,TTS) VALUES (7,1,0,0,%1)").arg(tts));
        standOn(2);
        Dunra::TBillRep1 rep(*m_dm);
        const QStringList all = texts(rep);
        QCOMPARE(items(rep, QStringLiteral("Terms")).value(0)->text, expected);
        for (const QString &t : all)
            QVERIFY2(!expected.isEmpty() || !t.contains(QStringLiteral("שוטף")), qPrintable(t));
    }

    // A bill without invoices prints its header and empty totals; the
    // second page still lists the supplier's other bills.
    void emptyBill()
    {
        standOn(3);
        Dunra::TBillRep1 rep(*m_dm);
        const QStringList all = texts(rep);
        QVERIFY(all.contains(QStringLiteral("חשבון מס' 3 חודש עבודה: 2/26")));
        QVERIFY(items(rep, QStringLiteral("HmLabel")).isEmpty());
        QCOMPARE(items(rep, QStringLiteral("BillAlut")).value(0)->text, QString());
        Dunra::TBillRep2 rep2(*m_dm);
        texts(rep2);
        QStringList nums;
        for (const TReportPrimitive *p : items(rep2, QStringLiteral("Cell1")))
            nums << p->text;
        QCOMPARE(nums, (QStringList{"2", "1"}));
    }

    // The supplier's bills newest first, the current one bold; VAT summed
    // per line at each invoice's rate.
    void billsOfTheSupplier()
    {
        standOn(1);
        Dunra::TBillRep2 rep(*m_dm);
        texts(rep);
        const auto nums = items(rep, QStringLiteral("Cell1"));
        QCOMPARE(nums.size(), 2);
        QCOMPARE(nums[0]->text, QStringLiteral("2"));
        QVERIFY(!nums[0]->font.bold());
        QCOMPARE(nums[1]->text, QStringLiteral("1"));
        QVERIFY(nums[1]->font.bold());
        QCOMPARE(items(rep, QStringLiteral("Cell6")).value(0)->text, QStringLiteral("700"));
        QCOMPARE(items(rep, QStringLiteral("SumCalMam")).value(0)->text, QStringLiteral("717"));
        QCOMPARE(items(rep, QStringLiteral("Cell2")).value(1)->text, QStringLiteral("12/25"));
    }

    // The bill window's print, found from the window's print entries and
    // pressed as a user does, on invoices of 9-digit and negative amounts
    // under long resource names: both pages print every amount, date and
    // code whole, on one line inside its cell and read back from the PDF,
    // and every total is the sum of its rows.
    void billWindowPrintsValuesWhole()
    {
        exec(QStringLiteral(
            "UPDATE dbkbl.Spk SET Name='Beton Ready-mix Supplies of the Northern District' WHERE Spk=7;"
            "INSERT INTO nuk.MashHH (Cod,Teur) VALUES ('4100200','Concrete works of the eastern wing, upper floors');"
            "INSERT INTO nuk.MashMasad (Mash,Teur,MashHH) VALUES ('M1','Ready-mix concrete B-30 pumped','4100200');"
            "UPDATE nuk.HmDet SET Kam=250,KamMugash=250,Prc=1250000.5,PrcMugash=1250000.5 WHERE Hm='H1' AND Ln=1;"
            "UPDATE nuk.HmDet SET Kam=-3,KamMugash=-3,Prc=3000000,PrcMugash=3000000 WHERE Hm='H1' AND Ln=2;"
            "UPDATE nuk.HmDet SET Kam=1,KamMugash=1,Prc=-123456789.12,PrcMugash=-123456789.12 WHERE Hm='H2'"));
        standOn(2);
        // The program's own print of the bill window.
        Dunra::TBillForm::PrintBill = [](Dunra::TDM &dm, QWidget *) { Dunra::PreviewBill(dm); };
        const auto back = qScopeGuard([] { Dunra::TBillForm::PrintBill = {}; });
        Dunra::TBillForm form(*m_dm);
        form.resize(1366, 740);
        form.FormShow();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PrintEntryWalk walk;
        walk.RunEveryEntryOf(&form);
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        const QStringList unwalked = walk.Unwalked(&form, {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        QCOMPARE(int(walk.Printouts()), 1);
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        QVERIFY2(walk.otherTotals.isEmpty(), qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        QVERIFY2(walk.totalsChecked > 0, qPrintable(walk.entries.join(QStringLiteral(", "))));
        // Each page alone, where its cells are told apart from the other's:
        // every total is the sum of its rows (the invoices' and the bill's
        // sums on the first, the supplier's over its bills on the second).
        const std::pair<TQuickRep *, int> pages[] = {{new Dunra::TBillRep1(*m_dm), 12}, {new Dunra::TBillRep2(*m_dm), 4}};
        for (const auto &[rep, compared] : pages) {
            const std::unique_ptr<TQuickRep> owned(rep);
            rep->Prepare();
            int checked = 0;
            const QStringList faults = KeptPrintouts::TotalsNotEqualToRows(
                {rep->ReportTitle, rep->QRPrinter()->Document(), KeptPrintouts::TotalsOf(rep)}, &checked);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
            QCOMPARE(checked, compared);
        }
        // The resource's long name wraps inside its row.
        const QStringList tall = KeptPrintouts::TextsTallerThanCells(walk.Kept().front().pages, QStringLiteral("Cell2"));
        QVERIFY2(tall.isEmpty(), qPrintable(tall.join(QLatin1Char('\n'))));
        // The largest sums read back whole.
        const QString text = PdfTextOf(walk.Kept().front().pages);
        if (!text.isEmpty())
            for (const char *value : {"312,500,625", "123,456,789"})
                QVERIFY2(text.contains(QLatin1String(value)), value);
    }
};

QTEST_MAIN(tst_BillRep)
#include "tst_BillRep.moc"
