// The delivery-note printout and the payment-order form, by what they
// print: the note's title, supplier, remarks and lines; the invoice's cells
// with the pre-VAT total and the VAT rate.
#include "dunra/interfaces/RepShag.h"
#include "dunra/interfaces/TmReport.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/documents/TmForm.h"
#include "ui/controls/SpeedButton.h"

#include <QScopeGuard>
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/report/QRPrinter.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Each test stores its own rows in a fresh database, moves the data module to the wanted note or
// invoice, builds the printout and compares the primitives laid out on its pages by name. init()
// supplies the database, data module, project P1 and supplier 7 that the tests build on, and
// cleanup() takes the data module and database down again. The tables are read when opened, so a
// test inserts first, then reopens them, then prepares the report. Two tests are driven by rows
// from their _data slots, while notePrintsValuesWhole() prints through the program's own entry
// points and examines what they produced.
class tst_NotePrintouts : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Declared before m_dm, which is built on it, so that it is also destroyed later than m_dm.
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    // Gives the text of the first primitive called name, in page order. A missing primitive gives
    // "<absent>" and not an empty string, so a test can tell a line printed empty from one not
    // printed.
    static QString printed(TQuickRep &rep, const QString &name)
    {
        for (const TReportPage &page : rep.QRPrinter()->Document().pages)
            if (const TReportPrimitive *p = page.FindByName(name))
                return p->text;
        return QStringLiteral("<absent>");
    }
    // Collects every match over all pages, in print order, so a comparison with the result checks
    // the number and order of the printed rows as well as their text.
    static QStringList column(TQuickRep &rep, const QString &name)
    {
        QStringList out;
        for (const TReportPage &page : rep.QRPrinter()->Document().pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.name == name)
                    out << p.text;
        return out;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a note or invoice
    // inserted by one row cannot collide with the same key in the next.
    void init()
    {
        // The expected titles and captions are Hebrew, so the language is set before anything is
        // built.
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        // Comes after the new database and before the data module, so that no number kept from an
        // earlier database is used.
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // The names Tower and Cement are what the printouts must show in place of the codes P1 and
        // 7.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
    }
    // The data module works on the database, so it goes first.
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The note's header and one row per line; no remarks print an empty
    // remarks line under its caption.
    void note_data()
    {
        QTest::addColumn<QString>("rem");
        // The value goes into the SQL as it stands, so text carries its own quotes and NULL has
        // none.
        QTest::newRow("with remarks") << QStringLiteral("'gate 3'");
        QTest::newRow("no remarks") << QStringLiteral("NULL");
    }
    void note()
    {
        QFETCH(QString, rem);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,Rem) VALUES ('P1',7,'T9','2026-02-03',%1);"
                                  "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam) VALUES "
                                  "('P1',7,'T9',1,'C30','Concrete','m3',12),('P1',7,'T9',2,'R8','Rebar','t',1.5)")
                       .arg(rem));
        // The note form's note: the list's current one.
        m_dm->Tb_Tm->Close();
        // The note was inserted after the data module was created, so the list is reopened before
        // Locate can find it. The note and line tables follow only once the list stands on T9.
        m_dm->Tb_Tm->Open();
        QVERIFY(m_dm->Tb_Tm->Locate(QStringLiteral("Tm"), QStringLiteral("T9")));
        m_dm->Tb_Tm2->Close();
        m_dm->Tb_Tm2->Open();
        m_dm->Tb_TmDet2->Close();
        m_dm->Tb_TmDet2->Open();
        Dunra::TTmReport rep(*m_dm);
        rep.Prepare();
        // Day and month differ (2026-02-03 prints as 03/02/2026), so swapping them would fail
        // here.
        QCOMPARE(printed(rep, QStringLiteral("Title")), QStringLiteral("תעודת משלוח מס' T9 מתאריך 03/02/2026"));
        QCOMPARE(printed(rep, QStringLiteral("Supplier")), QStringLiteral("ספק - Cement"));
        QCOMPARE(printed(rep, QStringLiteral("RemCaption")), QStringLiteral("הערות:"));
        // For NULL the expected text is empty; a remarks line left out altogether would give
        // "<absent>" and fail.
        QCOMPARE(printed(rep, QStringLiteral("Remarks")), rem == QLatin1String("NULL") ? QString() : QStringLiteral("gate 3"));
        QCOMPARE(column(rep, QStringLiteral("Item")), (QStringList{"C30", "R8"}));
        QCOMPARE(column(rep, QStringLiteral("TeurYm")), (QStringList{"m3", "t"}));
        // Quantities print with three decimals: 12 becomes 12.000 and 1.5 becomes 1.500.
        QCOMPARE(column(rep, QStringLiteral("Kam")), (QStringList{"12.000", "1.500"}));
    }

    // The note form's print, on the longest item codes, long names and
    // 7-digit and negative quantities: each quantity, date and code prints
    // whole on one line inside its cell and reads back whole from the PDF.
    void notePrintsValuesWhole()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,Rem) VALUES ('P1',7,'TM-2026-0001234','2026-12-31','gate 3');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam) VALUES "
            "('P1',7,'TM-2026-0001234',1,'01.01.01.0020','Ready-mix concrete B-30 pumped to upper floors, "
            "additives','m3',1234567.5),"
            "('P1',7,'TM-2026-0001234',2,'01.01.01.0007','Rebar returned to the supplier','t',-250)"));
        m_dm->Tb_Tm->Close();
        m_dm->Tb_Tm->Open();
        QVERIFY(m_dm->Tb_Tm->Locate(QStringLiteral("Tm"), QStringLiteral("TM-2026-0001234")));
        m_dm->Tb_Tm2->Close();
        m_dm->Tb_Tm2->Open();
        m_dm->Tb_TmDet2->Close();
        m_dm->Tb_TmDet2->Open();
        PrintEntryWalk walk;
        walk.Run(QStringLiteral("note"), [this] { Dunra::PreviewNote(*m_dm); });
        // Checked before the values, since finding no broken value means little unless a printout
        // was made.
        QCOMPARE(walk.Printouts(), size_t(1));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));

        // The same note from the note window's print button, as the program
        // installs the printout.
        Dunra::TTmForm::PrintNote = [](Dunra::TDM &dm) { Dunra::PreviewNote(dm); };
        // PrintNote is static and would outlast this test; the guard clears it also when a failed
        // check returns early.
        const auto restore = qScopeGuard([] { Dunra::TTmForm::PrintNote = nullptr; });
        m_dm->Notes->OpenNote(QStringLiteral("P1"), 7, QStringLiteral("TM-2026-0001234"));
        m_dm->Tb_TmDet2->Close();
        m_dm->Tb_TmDet2->Open();
        ScriptedSupplierItemSearch search;
        Dunra::TTmForm form(*m_dm, search);
        form.resize(1366, 700);
        m_dm->Notes->View = &form;
        form.show();
        // The click below needs a window on screen and an enabled button, as a disabled one would
        // ignore it.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.SpeedButton11->isVisible() && form.SpeedButton11->isEnabled());
        PrintEntryWalk button;
        button.Run(QStringLiteral("note window"), [&] { QTest::mouseClick(form.SpeedButton11, Qt::LeftButton); },
                   form.SpeedButton11);
        // The form is local, while m_dm lives until cleanup(), so the pointer to it is dropped
        // here.
        m_dm->Notes->View = nullptr;
        QCOMPARE(button.Printouts(), size_t(1));
        // Every print entry of the window was walked.
        const QStringList unwalked = button.Unwalked(&form, {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        // Its PDF is proposed under the note's number.
        QCOMPARE(button.Kept().front().title, QStringLiteral("תעודת משלוח TM-2026-0001234"));
        QVERIFY2(button.cut.isEmpty(), qPrintable(button.cut.join(QLatin1Char('\n'))));
        QVERIFY2(button.missing.isEmpty(), qPrintable(button.missing.join(QLatin1Char('\n'))));
        // The list is searched for whole strings, so a value split over two primitives would not
        // be found.
        QStringList texts;
        for (const TReportPage &page : button.Kept().front().pages.pages)
            texts << page.Texts();
        // Quantities with their thousands, as the note's lines show them.
        for (const char *value : {"01.01.01.0020", "01.01.01.0007", "1,234,567.500", "-250.000"})
            QVERIFY2(texts.contains(QLatin1String(value)), qPrintable(texts.join(QLatin1Char('|'))));
    }

    // The payment order's cells: the pre-VAT total at the invoice's rate
    // (at 0 the whole total), an amount under 1 as no digits, the VAT
    // caption with the rate.
    void paymentOrder_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("vat");
        QTest::addColumn<QString>("beforeVat");
        QTest::addColumn<QString>("vatLabel");
        // 11700 / 1.17 = 10,000, and at 0% 2500 / 1 stays 2,500. In the last row 0.5 / 1.17 is
        // about 0.43, which leaves just the space and the currency sign.
        QTest::newRow("17%") << 11700.0 << 17.0 << QStringLiteral("10,000 ₪") << QStringLiteral("מע\"מ 17%");
        QTest::newRow("0%") << 2500.0 << 0.0 << QStringLiteral("2,500 ₪") << QStringLiteral("מע\"מ 0%");
        QTest::newRow("under 1") << 0.5 << 17.0 << QStringLiteral(" ₪") << QStringLiteral("מע\"מ 17%");
    }
    void paymentOrder()
    {
        QFETCH(double, total);
        QFETCH(double, vat);
        // Chained arg() calls fill the lowest marker first, so the rate comes before the total.
        // Doubles are written with six significant digits, which a new row's total must fit.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,TarInsert,WorkMom,AhuzMam,TotMugashWithMam) VALUES "
                                  "('P1',7,'H5','2026-03-01','2026-03-04','2026-02-15',%1,%2)")
                       .arg(vat)
                       .arg(total));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H5"));
        Dunra::TRepShag rep(*m_dm);
        rep.Prepare();
        QTEST(printed(rep, QStringLiteral("BeforeVat")), "beforeVat");
        QTEST(printed(rep, QStringLiteral("VatLabel")), "vatLabel");
        // The invoice's own date is 1 March and its insertion date 4 March, so this shows which of
        // them is printed.
        QCOMPARE(printed(rep, QStringLiteral("TarInsert")), QStringLiteral("04/03/2026"));
        QCOMPARE(printed(rep, QStringLiteral("PrName")), QStringLiteral("Tower"));
        QCOMPARE(printed(rep, QStringLiteral("SpkName")), QStringLiteral("Cement"));
        // The work month prints without a leading zero and with a two-digit year: 2026-02-15 gives
        // 2/26.
        QCOMPARE(printed(rep, QStringLiteral("WorkMom")), QStringLiteral("2/26"));
        QCOMPARE(printed(rep, QStringLiteral("Hm")), QStringLiteral("H5"));
        QCOMPARE(rep.QRPrinter()->Document().pages.size(), size_t(1));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it.
QTEST_MAIN(tst_NotePrintouts)
#include "tst_NotePrintouts.moc"
