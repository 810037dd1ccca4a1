// The printed supplier invoice on a real database: the approval sheet's
// sums and VAT in agorot, its title marks through the approval stations and
// the printed mark, which outputs count as printing, the line texts, and the
// page by bookkeeping resources, and the closing signatures page.
#include "dunra/interfaces/HmHHRep.h"
#include "dunra/interfaces/HmHHRepEiskaot.h"
#include "dunra/interfaces/HmRep.h"
#include "dunra/interfaces/InvoicePrintout.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/HmForm.h"
#include "ui/controls/SpeedButton.h"
#include "dunra/interfaces/MainWindowProgramServices.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/office/OfficeFiles.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/reports/HHRep_Hatimot.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/ReportSending.h"

#include <QDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

class tst_InvoicePrintout : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    QTemporaryDir m_dir;

    void exec(const QString &sql) { m_db->exec(sql); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    void invoice(const QString &hm, double vat, const QString &extraCols = {}, const QString &extraVals = {})
    {
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,AhuzMam%1) VALUES "
                            "('P1',7,'%2','2026-03-01','2026-03-15','2026-04-01',1,%3%4)")
                 .arg(extraCols, hm, QString::number(vat), extraVals));
    }
    void line(const QString &hm, int ln, double kamMugash, double prcMugash, double kam, double prc,
              const QString &mash = QStringLiteral("NULL"), const QString &fac = QStringLiteral("1"),
              const QString &more = {}, const QString &moreVals = {})
    {
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,Item,KamMugash,PrcMugash,Kam,Prc,Mash,Fac%1) "
                            "VALUES ('P1',7,'%2',%3,'x','I1',%4,%5,%6,%7,%8,%9%10)")
                 .arg(more, hm, QString::number(ln), QString::number(kamMugash, 'g', 17),
                      QString::number(prcMugash, 'g', 17), QString::number(kam, 'g', 17), QString::number(prc, 'g', 17),
                      mash, fac)
                 .arg(moreVals));
    }
    // The texts of every page, laid out for the invoice.
    QStringList printed(Dunra::TInvoicePrintout &p, const QString &hm)
    {
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, hm);
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        p.Prepare();
        QStringList texts;
        for (const TReportPage &page : p.Composite().QRPrinter()->Document().pages)
            texts << page.Texts();
        return texts;
    }
    const TReportPrimitive *find(Dunra::TInvoicePrintout &p, const QString &name)
    {
        for (const TReportPage &page : p.Composite().QRPrinter()->Document().pages)
            if (const TReportPrimitive *prim = page.FindByName(name))
                return prim;
        return nullptr;
    }
    QString text(Dunra::TInvoicePrintout &p, const QString &name)
    {
        const TReportPrimitive *prim = find(p, name);
        return prim ? prim->text : QString();
    }
    // The text of the last printed item of that name (the closing page's).
    QString lastText(Dunra::TInvoicePrintout &p, const QString &name)
    {
        const auto &pages = p.Composite().QRPrinter()->Document().pages;
        for (size_t i = pages.size(); i-- > 0;)
            if (const TReportPrimitive *prim = pages[i].FindByName(name))
                return prim->text;
        return {};
    }
    int wasPrinted(const QString &hm)
    {
        return value(QStringLiteral("SELECT WasPrinted FROM nuk.Hm WHERE Hm='%1'").arg(hm)).toInt();
    }
    QString pdf() { return m_dir.filePath(QStringLiteral("h.pdf")); }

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
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
        exec(QStringLiteral("UPDATE nuk.Setup SET IncludeHmHHRep=0,AddTkzMashToHm=0,LongHmRep=0"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // R2 halves away from zero on the decimal value, negatives too; the VAT
    // is taken from the rounded sum.
    void totals_data()
    {
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("rounded");
        QTest::addColumn<double>("vatAmount");
        QTest::addColumn<double>("withVat");
        QTest::newRow("V 17 of 1,000.004") << 1000.004 << 17.0 << 1000.0 << 170.0 << 1170.0;
        QTest::newRow("half agora up") << 1.005 << 0.0 << 1.01 << 0.0 << 1.01;
        QTest::newRow("negative half") << -2.005 << 0.0 << -2.01 << 0.0 << -2.01;
        QTest::newRow("VAT half of a rounded sum") << 0.5 << 17.0 << 0.5 << 0.09 << 0.59;
    }
    void totals()
    {
        QFETCH(double, sum);
        QFETCH(double, vat);
        QFETCH(double, rounded);
        QFETCH(double, vatAmount);
        QFETCH(double, withVat);
        const Dunra::THmRepTotals t = Dunra::THmRep::Totals(sum, vat);
        QCOMPARE(t.Sum, rounded);
        QCOMPARE(t.Vat, vatAmount);
        QCOMPARE(t.WithVat, withVat);
        QCOMPARE(Dunra::THmRep::SupplierCharge(10.005, 5.004), 5.01);
    }

    // The printed summary: V 17 shows the VAT rows, V 0 leaves them out; the
    // supplier charge is submitted less approved.
    void summaryOnThePage()
    {
        invoice(QStringLiteral("H1"), 17);
        line(QStringLiteral("H1"), 1, 1, 1000.004, 1, 900);
        invoice(QStringLiteral("H0"), 0);
        line(QStringLiteral("H0"), 1, 1, 100, 1, 100);
        Dunra::TInvoicePrintout p(*m_dm);
        const QStringList texts = printed(p, QStringLiteral("H1"));
        for (const char *t : {"1,000.00", "170.00", "1,170.00", "900.00", "153.00", "1,053.00", "100.00", "מע\"מ 17%"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QCOMPARE(text(p, QStringLiteral("Hiyuv")), QStringLiteral("100.00"));
        QVERIFY(find(p, QStringLiteral("VatMugash")));

        printed(p, QStringLiteral("H0"));
        for (const char *name : {"VatLabel", "VatMugash", "TotLabel", "TotMeushar"})
            QVERIFY2(!find(p, QLatin1String(name)), name);
        QCOMPARE(text(p, QStringLiteral("SumMugash")), QStringLiteral("100.00"));
    }

    // The title through the approval and printed marks: an unsigned last
    // station says " - לא מאושר" and output leaves it unprinted; signed, the
    // first output is the original, later ones copies. A preview alone
    // marks nothing; an exceptional line says not for payment.
    void titleAndPrintedMark()
    {
        exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'Manager')"));
        invoice(QStringLiteral("H1"), 17);
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10);
        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H1"));
        QCOMPARE(text(p, QStringLiteral("Kot")), QStringLiteral("אישור תשלום לחשבונית - לא מאושר"));
        QVERIFY(p.PrintInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"), Dunra::TInvoiceOutput::Pdf, pdf()));
        QVERIFY(QFileInfo(pdf()).size() > 0);
        QCOMPARE(wasPrinted(QStringLiteral("H1")), 0);

        exec(QStringLiteral("UPDATE nuk.Hm SET htm1=1 WHERE Hm='H1'"));
        printed(p, QStringLiteral("H1"));
        QCOMPARE(text(p, QStringLiteral("Kot")), QStringLiteral("אישור תשלום לחשבונית - מקור"));
        // The preview opens maximized and closes without printing: still the
        // original.
        bool maximized = false;
        QTimer::singleShot(0, [&maximized] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                    maximized = d->windowState().testFlag(Qt::WindowMaximized);
                    d->reject();
                }
        });
        QVERIFY(!p.PrintInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"), Dunra::TInvoiceOutput::Preview));
        QVERIFY(maximized);
        QCOMPARE(wasPrinted(QStringLiteral("H1")), 0);
        // The PDF kept at approval is no print: the first print on paper is
        // still the original; after it, the copy.
        QVERIFY(p.PrintInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"), Dunra::TInvoiceOutput::Pdf, pdf()));
        QCOMPARE(wasPrinted(QStringLiteral("H1")), 0);
        printed(p, QStringLiteral("H1"));
        QCOMPARE(text(p, QStringLiteral("Kot")), QStringLiteral("אישור תשלום לחשבונית - מקור"));
        exec(QStringLiteral("UPDATE nuk.Hm SET WasPrinted=1 WHERE Hm='H1'"));
        printed(p, QStringLiteral("H1"));
        QCOMPARE(text(p, QStringLiteral("Kot")), QStringLiteral("אישור תשלום לחשבונית - העתק"));

        // From the preview: a PDF saved marks nothing, a print or a mail does;
        // the PDF is named after the invoice.
        for (const TReportOutput output : {TReportOutput::Saved, TReportOutput::Printed, TReportOutput::Mailed}) {
            exec(QStringLiteral("UPDATE nuk.Hm SET WasPrinted=0 WHERE Hm='H1'"));
            QString title;
            QTimer::singleShot(0, [&title, output] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<Tnukrep *>(w); d && d->isVisible()) {
                        title = d->Printer()->Title;
                        d->OnOutputProduced(*d, output, 0, 0);
                        static_cast<QDialog *>(d)->reject();
                    }
            });
            p.PrintInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"), Dunra::TInvoiceOutput::Preview);
            QCOMPARE(wasPrinted(QStringLiteral("H1")), output == TReportOutput::Saved ? 0 : 1);
            QVERIFY2(title.endsWith(QStringLiteral("H1")), qPrintable(title));
        }

        // A PDF that cannot be written is no output.
        exec(QStringLiteral("UPDATE nuk.Hm SET WasPrinted=0 WHERE Hm='H1'"));
        QVERIFY(!p.PrintInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"), Dunra::TInvoiceOutput::Pdf,
                                m_dir.filePath(QStringLiteral("missing/h.pdf"))));
        QCOMPARE(wasPrinted(QStringLiteral("H1")), 0);

        exec(QStringLiteral("UPDATE nuk.HmDet SET Failed=1 WHERE Hm='H1'"));
        printed(p, QStringLiteral("H1"));
        QCOMPARE(text(p, QStringLiteral("Kot")), QStringLiteral("לא לתשלום! קיימים פריטים לא מאושרים."));
    }

    // Every page of a long sheet carries the same header, and the header's
    // look-ups are made once per run: a sheet of many pages runs as many
    // statements as a sheet of one page.
    void headerOnEveryPage()
    {
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('u1','User One')"));
        for (const auto &[hm, lines] : {std::pair{"ONE", 1}, std::pair{"MANY", 120}}) {
            invoice(QLatin1String(hm), 17, QStringLiteral(",UserMazin"), QStringLiteral(",'u1'"));
            for (int ln = 1; ln <= lines; ++ln)
                line(QLatin1String(hm), ln, 1, 10, 1, 10);
        }
        Dunra::TInvoicePrintout p(*m_dm);
        auto statementsOf = [&](const QString &hm) {
            printed(p, hm); // the first run fills what is kept
            int count = 0;
            DbConnection::StatementObserver = [&count](const QString &, const QVariantList &) { ++count; };
            const auto unset = qScopeGuard([] { DbConnection::StatementObserver = nullptr; });
            p.Prepare();
            return count;
        };
        const int one = statementsOf(QStringLiteral("ONE"));
        QCOMPARE(statementsOf(QStringLiteral("MANY")), one);

        const auto &pages = p.Composite().QRPrinter()->Document().pages;
        int sheets = 0;
        QStringList first;
        for (const TReportPage &page : pages) {
            QStringList header;
            for (const char *name : {"Kot", "Kot2", "Kot3", "Kot4", "Kishur", "UserMazin"})
                if (const TReportPrimitive *prim = page.FindByName(QLatin1String(name)))
                    header << prim->text;
            if (header.isEmpty())
                continue;
            ++sheets;
            if (first.isEmpty())
                first = header;
            QCOMPARE(header, first);
        }
        QCOMPARE(first.size(), 6);
        QCOMPARE(first.at(0), QStringLiteral("אישור תשלום לחשבונית - מקור"));
        QVERIFY2(first.at(1).startsWith(QStringLiteral("ספק: 7 - ")), qPrintable(first.at(1)));
        QVERIFY2(first.at(4).startsWith(QStringLiteral("קישור: ")), qPrintable(first.at(4)));
        QCOMPARE(first.at(5), QStringLiteral("הוקלד ע\"י: User One"));
        QVERIFY2(sheets > 2, qPrintable(QString::number(sheets)));
    }

    // A 12-character item prints 10 + 2; the deal line is left out for "*".
    void lineAndDealTexts()
    {
        QCOMPARE(Dunra::THmRep::ItemCodeText(QStringLiteral("ABCDEFGHIJKL")), QStringLiteral("ABCDEFGHIJ\nKL"));
        QCOMPARE(Dunra::THmRep::ItemCodeText(QStringLiteral("ABCDEFGHIJ")), QStringLiteral("ABCDEFGHIJ"));
        invoice(QStringLiteral("H1"), 17, QStringLiteral(",MisEiska"), QStringLiteral(",'*'"));
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10, QStringLiteral("NULL"), QStringLiteral("1"), QStringLiteral(",Rem"),
             QStringLiteral(",'late'"));
        exec(QStringLiteral("UPDATE nuk.HmDet SET Item='ABCDEFGHIJKL' WHERE Hm='H1'"));
        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H1"));
        QCOMPARE(text(p, QStringLiteral("Item")), QStringLiteral("ABCDEFGHIJ\nKL"));
        QCOMPARE(text(p, QStringLiteral("Teur")), QStringLiteral("x\n* הערות: late"));
        QVERIFY(text(p, QStringLiteral("Eiska")).isEmpty());
        exec(QStringLiteral("UPDATE nuk.Hm SET MisEiska='D1'"));
        printed(p, QStringLiteral("H1"));
        QVERIFY(text(p, QStringLiteral("Eiska")).startsWith(QStringLiteral("שייך לעסקה מס' D1 מתאריך")));
    }

    // The terms line, on the sheet and on the bookkeeping page: a supplier
    // without terms gets none (not "שוטף +0"); terms of 0 days still print.
    void paymentTerms_data()
    {
        QTest::addColumn<QString>("tts");
        QTest::addColumn<bool>("bookkeepingPage");
        QTest::addColumn<QString>("expected");
        for (const bool page : {false, true}) {
            const char *where = page ? " (bookkeeping page)" : " (sheet)";
            QTest::addRow("no terms%s", where) << "NULL" << page << "";
            QTest::addRow("0 days%s", where) << "0" << page << "תנאי תשלום: שוטף +0";
            QTest::addRow("30 days%s", where) << "30" << page << "תנאי תשלום: שוטף +30";
        }
    }
    void paymentTerms()
    {
        QFETCH(QString, tts);
        QFETCH(bool, bookkeepingPage);
        QFETCH(QString, expected);
        exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET TTS=%1 WHERE Spk=7").arg(tts));
        exec(QStringLiteral("UPDATE nuk.Setup SET IncludeHmHHRep=%1").arg(bookkeepingPage ? 1 : 0));
        invoice(QStringLiteral("H1"), 17);
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10);
        Dunra::TInvoicePrintout p(*m_dm);
        const QStringList texts = printed(p, QStringLiteral("H1"));
        QCOMPARE(text(p, QStringLiteral("Tnaim")), expected);
        for (const QString &t : texts)
            QVERIFY2(expected.isEmpty() ? !t.contains(QStringLiteral("שוטף")) : true, qPrintable(t));
    }

    // The preview's PDF, kept as the user keeps it: proposed under the
    // invoice's number, written, and no print (the next print is the
    // original).
    void keptPdfNamedAfterTheInvoice()
    {
        exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'Manager')"));
        invoice(QStringLiteral("H-2026/77"), 17, QStringLiteral(",htm1"), QStringLiteral(",1"));
        line(QStringLiteral("H-2026/77"), 1, 1, 10, 1, 10);
        QString proposed;
        SetExportPathChooser([this, &proposed](const QString &path) {
            proposed = path;
            return m_dir.filePath(QStringLiteral("kept.pdf"));
        });
        SetDocumentOpener([](const QString &) {});
        const auto restore = qScopeGuard([] {
            SetExportPathChooser({});
            SetDocumentOpener({});
        });
        QTimer::singleShot(0, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<Tnukrep *>(w); d && d->isVisible()) {
                    ReportPdfCommand(*d);
                    static_cast<QDialog *>(d)->reject();
                }
        });
        Dunra::TInvoicePrintout p(*m_dm);
        QVERIFY(!p.PrintInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-2026/77"), Dunra::TInvoiceOutput::Preview));
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("אישור תשלום לחשבונית H-2026 77.pdf"));
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("kept.pdf"))).size() > 0);
        QCOMPARE(wasPrinted(QStringLiteral("H-2026/77")), 0);
        printed(p, QStringLiteral("H-2026/77"));
        QCOMPARE(text(p, QStringLiteral("Kot")), QStringLiteral("אישור תשלום לחשבונית - מקור"));
    }

    // A print without a printer prints nothing and marks nothing: it says
    // why in the program's language and offers the PDF instead, as the
    // preview does; kept, the file is named after the invoice and holds its
    // pages, and the next print is still the original.
    void noPrinterOffersThePdf_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("proposed");
        const QString he = QStringLiteral("לא מותקנת מדפסת במחשב זה.\nלשמור את הדו\"ח כקובץ PDF במקום?");
        const QString en = QStringLiteral("No printer is installed on this computer.\nSave the report as a PDF file instead?");
        const QString name = QStringLiteral("אישור תשלום לחשבונית H1.pdf");
        QTest::newRow("Hebrew, PDF") << true << true << he << name;
        QTest::newRow("Hebrew, no") << true << false << he << QString();
        QTest::newRow("English, PDF") << false << true << en << name;
        QTest::newRow("English, no") << false << false << en << QString();
    }
    void noPrinterOffersThePdf()
    {
        QFETCH(bool, hebrew);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QString, proposed);
        HebrewInterface = hebrew;
        TQRPrinter::SetPrinterLister([] { return QStringList(); });
        QString asked;
        const QString kept = m_dir.filePath(QStringLiteral("direct.pdf"));
        SetExportPathChooser([&](const QString &path) {
            asked = path;
            return kept;
        });
        QStringList opened;
        SetDocumentOpener([&](const QString &path) { opened << path; });
        const auto restore = qScopeGuard([] {
            TQRPrinter::SetPrinterLister({});
            SetExportPathChooser({});
            SetDocumentOpener({});
            HebrewInterface = true;
        });
        exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'Manager')"));
        invoice(QStringLiteral("H1"), 17, QStringLiteral(",htm1"), QStringLiteral(",1"));
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10);
        m_ui.answers = {yes};
        Dunra::TInvoicePrintout p(*m_dm);
        bool stopped = false, printedOut = false;
        try {
            printedOut = p.PrintInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"), Dunra::TInvoiceOutput::Print);
        } catch (const NukAbort &) {
            stopped = true;
        }
        QCOMPARE(m_ui.questions, QStringList{question});
        QVERIFY(m_ui.messages.isEmpty());
        QCOMPARE(stopped, !yes);
        QVERIFY(!printedOut);
        QCOMPARE(wasPrinted(QStringLiteral("H1")), 0);
        QCOMPARE(QFileInfo(asked).fileName(), proposed);
        QCOMPARE(opened, yes ? QStringList{kept} : QStringList());
        QCOMPARE(QFileInfo::exists(kept), yes);
        if (yes) {
            // The invoice's own pages, as the preview would keep them.
            QFile file(kept);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.read(5) == "%PDF-");
            QVERIFY(p.Composite().QRPrinter()->PageCount() > 0);
            QCOMPARE(text(p, QStringLiteral("Kot")), QStringLiteral("אישור תשלום לחשבונית - מקור"));
            file.close();
            QFile::remove(kept);
        }
    }

    // The supplier's own due date for the work month prints beside the
    // payment date, on its line, when the two differ; else nothing does.
    void supplierDueDateBesidePaymentDate_data()
    {
        QTest::addColumn<QString>("moedTash");
        QTest::addColumn<QString>("own");
        QTest::newRow("differs") << QStringLiteral("2026-04-01") << QStringLiteral("01/05/2026");
        QTest::newRow("same") << QStringLiteral("2026-05-01") << QString();
    }
    void supplierDueDateBesidePaymentDate()
    {
        QFETCH(QString, moedTash);
        QFETCH(QString, own);
        exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET TTS=30 WHERE Spk=7"));
        invoice(QStringLiteral("H1"), 17);
        exec(QStringLiteral("UPDATE nuk.Hm SET MoedTash='%1'").arg(moedTash));
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10);
        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H1"));
        const TReportPrimitive *moed = find(p, QStringLiteral("MoedTash"));
        const TReportPrimitive *spk = find(p, QStringLiteral("SpkMoedTash"));
        QVERIFY(moed);
        QCOMPARE(moed->text, QStringLiteral("מועד תשלום: ") + QDate::fromString(moedTash, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy")));
        QVERIFY(TQuickRep::MeasureTextWidth(moed->font, moed->text) <= moed->rect.width());
        if (own.isEmpty()) {
            QVERIFY(!spk || spk->text.isEmpty());
            return;
        }
        QVERIFY(spk);
        QCOMPARE(spk->text, own);
        QCOMPARE(spk->rect.top(), moed->rect.top());
        QVERIFY(!spk->rect.intersects(moed->rect));
    }

    // The note reference of a line prints whole: each word of the cell fits
    // its column.
    void noteReferenceWhole()
    {
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'TM-7781','2026-02-01'),"
                            "('P1',7,'TM-2026-0457','2026-02-02')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Prc,Ord) VALUES ('P1',7,'TM-7781',1,1,10,1),"
                            "('P1',7,'TM-2026-0457',12,1,10,NULL)"));
        invoice(QStringLiteral("H1"), 17);
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10, QStringLiteral("NULL"), QStringLiteral("1"), QStringLiteral(",Tm,TmLn"),
             QStringLiteral(",'TM-7781',1"));
        line(QStringLiteral("H1"), 2, 1, 10, 1, 10, QStringLiteral("NULL"), QStringLiteral("1"), QStringLiteral(",Tm,TmLn"),
             QStringLiteral(",'TM-2026-0457',12"));
        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H1"));
        QStringList cells;
        for (const TReportPage &page : p.Composite().QRPrinter()->Document().pages)
            for (const TReportPrimitive &prim : page.primitives)
                if (prim.name == QLatin1String("TmDisp") && !prim.text.isEmpty()) {
                    cells << prim.text;
                    for (const QString &word : QString(prim.text).replace(QLatin1Char('\n'), QLatin1Char(' '))
                                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        QVERIFY2(TQuickRep::MeasureTextWidth(prim.font, word) <= prim.rect.width(), qPrintable(word));
                }
        QCOMPARE(cells, (QStringList{QStringLiteral("*# TM-7781/1"), QStringLiteral("# TM-2026-0457\n/12")}));
        QCOMPARE(Dunra::THmRep::NoteReferenceText(QStringLiteral("# ABCDEFGHIJKLMNOPQRSTUVWXYZ")),
                 QStringLiteral("# ABCDEFGHIJKL\nMNOPQRSTUVWX\nYZ"));
    }

    // The page by bookkeeping resources: two resources of one bookkeeping
    // resource make one row, a resource without one stays under its own
    // code, a line without a factor adds no quantity but its cost; at
    // customers 1000/1070 deal lines stay out of "לתשלום"; a closed project
    // gets the notice.
    void bookkeepingPage()
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET IncludeHmHHRep=1"));
        exec(QStringLiteral("INSERT INTO nuk.MashHH (Cod,Teur) VALUES ('H100','Concrete')"));
        exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,MashHH) VALUES ('M1','c1','H100'),('M2','c2','H100'),"
                            "('M3','steel',NULL)"));
        invoice(QStringLiteral("H1"), 0);
        line(QStringLiteral("H1"), 1, 2, 10, 2, 10, QStringLiteral("'M1'"));
        line(QStringLiteral("H1"), 2, 3, 10, 3, 10, QStringLiteral("'M2'"), QStringLiteral("NULL"));
        line(QStringLiteral("H1"), 3, 1, 50, 1, 40, QStringLiteral("'M3'"), QStringLiteral("1"),
             QStringLiteral(",MisEiska"), QStringLiteral(",'D9'"));
        Dunra::TInvoicePrintout p(*m_dm);
        auto &page = static_cast<Dunra::THmHHRep &>(p.BookkeepingPage());
        printed(p, QStringLiteral("H1"));
        // Rows: H100 (2 × 10 + 3 × 10 = 50, quantity 2 only) and M3.
        QCOMPARE(page.Query->RecordCount(), 2);
        page.Query->First();
        QCOMPARE(page.Query->FieldByName(QStringLiteral("MashHH")).AsString(), QStringLiteral("H100"));
        QCOMPARE(page.Query->FieldByName(QStringLiteral("Kam")).AsFloat(), 2.0);
        QCOMPARE(page.Query->FieldByName(QStringLiteral("Alut")).AsFloat(), 50.0);
        page.Query->Next();
        QCOMPARE(page.Query->FieldByName(QStringLiteral("MashHH")).AsString(), QStringLiteral("M3"));
        QCOMPARE(page.Alut, 90.0);
        QCOMPARE(page.Kizuz, 10.0);
        QVERIFY(text(p, QStringLiteral("Closed")).isEmpty());
        QCOMPARE(text(p, QStringLiteral("PageTitle")), QStringLiteral("פרוט חשבונית לפי משאבי הנהח\"ש"));
        QVERIFY(!find(p, QStringLiteral("SumAlutTashlum")));

        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        exec(QStringLiteral("UPDATE nuk.Pr SET Active=0"));
        ResetCustomerNumberCache();
        auto &deals = static_cast<Dunra::THmHHRep &>(p.BookkeepingPage());
        QVERIFY(qobject_cast<Dunra::THmHHRepEiskaot *>(&deals));
        printed(p, QStringLiteral("H1"));
        QCOMPARE(deals.AlutTashlum, 50.0);
        QCOMPARE(text(p, QStringLiteral("SumAlutTashlum")), QStringLiteral("50.00"));
        QCOMPARE(text(p, QStringLiteral("Closed")), QStringLiteral("*** פרויקט סגור-נא לקזז מההפרשה לשלם ***"));

        // With an exceptional line the page is left out unless asked for.
        exec(QStringLiteral("UPDATE nuk.HmDet SET Failed=1 WHERE Ln=1"));
        printed(p, QStringLiteral("H1"));
        QVERIFY(!find(p, QStringLiteral("PageTitle")));
        exec(QStringLiteral("UPDATE nuk.Setup SET IncludeHmHHRepIfNotForTashlum=1"));
        printed(p, QStringLiteral("H1"));
        QVERIFY(find(p, QStringLiteral("PageTitle")));
    }

    // Every page of the printout, the sheet narrow and wide and with the
    // bookkeeping page, on 7-digit prices, 9-digit and negative amounts, the
    // longest item codes and long names: each amount, date and code prints
    // whole on one line inside its cell and reads back whole from the PDF,
    // and the printed sums are the sums of the printed lines.
    void everyPagePrintsValuesWhole_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("sheet") << QStringLiteral("LongHmRep=0");
        QTest::newRow("wide sheet") << QStringLiteral("LongHmRep=1");
        QTest::newRow("with bookkeeping page") << QStringLiteral("LongHmRep=1,IncludeHmHHRep=1");
    }
    void everyPagePrintsValuesWhole()
    {
        QFETCH(QString, setup);
        exec(QStringLiteral("UPDATE nuk.Setup SET ") + setup);
        exec(QStringLiteral("INSERT INTO nuk.MashHH (Cod,Teur) VALUES ('4100200','Concrete works of the eastern wing')"));
        exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,MashHH) VALUES "
                            "('120001','Ready-mix concrete B-30 pumped, additives','4100200')"));
        const QString longName = QStringLiteral("Ready-mix concrete B-30 pumped to upper floors, additives");
        invoice(QStringLiteral("H-2026-000123"), 17);
        line(QStringLiteral("H-2026-000123"), 1, 250, 1250000.5, 250, 1250000.5, QStringLiteral("'120001'"));
        line(QStringLiteral("H-2026-000123"), 2, -3, 3000000, -3, 2999999.99, QStringLiteral("'120001'"));
        line(QStringLiteral("H-2026-000123"), 3, 1, -123456789.12, 1, -123456789.12);
        exec(QStringLiteral("UPDATE nuk.HmDet SET Item='01.01.01.0020',Teur='%1',TeurYm='m3' WHERE Ln<>2").arg(longName));
        exec(QStringLiteral("UPDATE nuk.HmDet SET Item='01.01.01.0007' WHERE Ln=2"));
        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H-2026-000123"));
        const TReportDocument &doc = p.Composite().QRPrinter()->Document();
        const QStringList cut = KeptPrintouts::ValuesWiderThanCells(doc);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        const QStringList missing = KeptPrintouts::ValuesMissingFromPdf(doc);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
        // The codes read back whole, not broken over two lines.
        const QString pdfText = PdfTextOf(doc);
        if (!pdfText.isEmpty())
            for (const char *code : {"01.01.01.0020", "01.01.01.0007", "312,500,125.00"})
                QVERIFY2(pdfText.contains(QLatin1String(code)), code);
        // The sums are the sums of the lines as printed.
        auto amount = [](QString t) {
            t = t.trimmed().remove(QLatin1Char(','));
            const bool trailing = t.endsWith(QLatin1Char('-'));
            bool ok = false;
            const double v = (trailing ? t.chopped(1) : t).toDouble(&ok);
            return ok ? (trailing ? -v : v) : qQNaN();
        };
        for (const auto &[lineName, sumName] : {std::pair{"ShkMugash", "SumMugash"}, std::pair{"ShkMeushar", "SumMeushar"}}) {
            double lines = 0;
            int count = 0;
            for (const TReportPage &page : doc.pages)
                for (const TReportPrimitive &prim : page.primitives)
                    if (prim.name == QLatin1String(lineName)) {
                        lines += amount(prim.text);
                        ++count;
                    }
            QCOMPARE(count, 3);
            QCOMPARE(amount(text(p, QLatin1String(sumName))), lines);
        }
    }

    // A line's long description wraps inside its row, every word of it on
    // the page: descriptions of every length up to the column's 60
    // characters, on the sheet and on the wide sheet.
    void longDescriptionWhole_data()
    {
        QTest::addColumn<int>("wide");
        QTest::newRow("sheet") << 0;
        QTest::newRow("wide sheet") << 1;
    }
    void longDescriptionWhole()
    {
        QFETCH(int, wide);
        exec(QStringLiteral("UPDATE nuk.Setup SET LongHmRep=%1").arg(wide));
        const QString sentence = QStringLiteral("Ready-mix concrete B-30 pumped to upper floors, additives");
        invoice(QStringLiteral("H1"), 17);
        QList<qsizetype> lengths;
        for (qsizetype n = 25; n < sentence.size(); n += 2)
            lengths << n;
        lengths << sentence.size();
        for (int ln = 1; ln <= lengths.size(); ++ln) {
            line(QStringLiteral("H1"), ln, 1, 10, 1, 10);
            exec(QStringLiteral("UPDATE nuk.HmDet SET Teur='%1' WHERE Ln=%2").arg(sentence.left(lengths[ln - 1])).arg(ln));
        }
        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H1"));
        const TReportDocument &doc = p.Composite().QRPrinter()->Document();
        const QStringList tall = KeptPrintouts::TextsTallerThanCells(doc, QStringLiteral("Teur"));
        QVERIFY2(tall.isEmpty(), qPrintable(tall.join(QLatin1Char('\n'))));
        const QString pdf = PdfTextOf(doc);
        if (pdf.isEmpty())
            QSKIP("pdftotext is missing");
        // The last word, printed only by the whole description.
        QVERIFY2(pdf.contains(QStringLiteral("additives")), qPrintable(pdf));
    }

    // The invoice window's print button, as a user presses it, previews the
    // invoice with every page: its amounts, dates and codes read back whole
    // from the PDF and its sums are the sums of the printed lines. Only
    // reading the preview does not mark the invoice printed.
    void formPrintButtonPrintsWhole()
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET LongHmRep=1,IncludeHmHHRep=1"));
        invoice(QStringLiteral("H-2026-000123"), 17);
        line(QStringLiteral("H-2026-000123"), 1, 250, 1250000.5, 250, 1250000.5);
        line(QStringLiteral("H-2026-000123"), 2, -3, 3000000, -3, 2999999.99);
        exec(QStringLiteral("UPDATE nuk.HmDet SET Item='01.01.01.0020',Teur='Ready-mix concrete B-30 pumped to upper "
                            "floors, additives'"));
        ScriptedSupplierItemSearch search;
        ScriptedInvoiceFormServices formServices;
        Dunra::TMainWindowProgramServices program(search);
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H-2026-000123"));
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        Dunra::THmForm form(*m_dm, program, formServices, search);
        form.resize(1366, 740);
        m_dm->Invoices->View = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.SpeedButton9->isVisible() && form.SpeedButton9->isEnabled());
        PrintEntryWalk walk;
        walk.Run(QStringLiteral("print"), [&] { QTest::mouseClick(form.SpeedButton9, Qt::LeftButton); }, form.SpeedButton9);
        m_dm->Invoices->View = nullptr;
        QCOMPARE(walk.Printouts(), size_t(1));
        // Every print entry of the window was walked.
        const QStringList unwalked = walk.Unwalked(&form, {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        QCOMPARE(wasPrinted(QStringLiteral("H-2026-000123")), 0);
        // The pages the button printed: the invoice's lines and its sums.
        const TReportDocument &doc = walk.Kept().front().pages;
        QStringList texts;
        for (const TReportPage &page : doc.pages)
            texts << page.Texts();
        for (const char *value : {"312,500,125.00", "-9,000,000.00", "01.01.01.0020"})
            QVERIFY2(texts.contains(QLatin1String(value)) || texts.contains(QLatin1String(value).mid(1) + QLatin1Char('-')),
                     value);
        QVERIFY2(texts.contains(QStringLiteral("303,500,125.00")), qPrintable(texts.join(QLatin1Char('|'))));
    }

    // A station's signature prints the time it was given, from the log (the
    // row keeps the day only); an automatic one the time of the signature
    // that passed it; a day without a log entry prints the day alone,
    // never a made-up 00:00.
    void signatureTimes()
    {
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('u1','User One'),('u3','User Three')"));
        for (int n = 1; n <= 3; ++n) {
            exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (%1,'T%1')").arg(n));
            exec(QStringLiteral("INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName,DontPrint) VALUES ('P1',%1,1,'u1',0),('P1',%1,2,'u1',0)")
                     .arg(n));
        }
        invoice(QStringLiteral("H1"), 0);
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10);
        exec(QStringLiteral("UPDATE nuk.Hm SET htm1=1,User_htm1='u1',Tar_htm1='2026-04-02',htm2=2,Tar_htm2='2026-04-02',"
                            "htm3=1,User_htm3='u3',Tar_htm3='2026-04-03' WHERE Hm='H1'"));
        // The approval at 14:37; a later refusal that day and another
        // invoice's approval are not it.
        exec(QStringLiteral("INSERT INTO nuk.htmLog (Pr,Spk,Hm,Tar,IsReject,UserName,IsBitulSevev,EikuvHatima) VALUES "
                            "('P1',7,'H1','2026-04-02 14:37:12',0,'u1',0,0),('P1',7,'H1','2026-04-02 16:05:00',1,'u1',0,0),"
                            "('P1',7,'H2','2026-04-02 17:00:00',0,'u1',0,0)"));
        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H1"));
        QCOMPARE(lastText(p, QStringLiteral("Tar")), QStringLiteral("02/04/2026 14:37\n02/04/2026 14:37\n03/04/2026"));
    }

    // The closing page. With approval stations: one row per signed station
    // that is printed (not DontPrint for the invoice's project and round
    // type; an automatic signature left out at customers 1000 and 1070),
    // then the moves to accounting and to payment. Without stations: the
    // blank signatures form, or the approvers list when asked for.
    void signaturesPage_data()
    {
        QTest::addColumn<int>("stations");
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("tahanot");
        QTest::addColumn<QString>("names");
        const QString withStations = QStringLiteral("THmRep,THHRep_Hatimot");
        QTest::newRow("two of three signed")
            << 3 << 0 << QString() << QStringLiteral("htm1=1,User_htm1='u1',htm3=1,User_htm3='u3'") << withStations
            << QStringLiteral("בדיקה\nאישור") << QStringLiteral("User One\nUser Three");
        QTest::newRow("DontPrint station left out")
            << 3 << 0 << QStringLiteral("DontPrint")
            << QStringLiteral("htm1=1,User_htm1='u1',htm2=1,User_htm2='u9',htm3=1,User_htm3='u3'") << withStations
            << QStringLiteral("בדיקה\nאישור") << QStringLiteral("User One\nUser Three");
        QTest::newRow("automatic signature shown")
            << 3 << 0 << QString() << QStringLiteral("htm1=1,User_htm1='u1',htm2=2") << withStations
            << QStringLiteral("בדיקה\nמערכת") << QStringLiteral("User One\nאוטומטי");
        QTest::newRow("1000: automatic left out")
            << 3 << 1000 << QString() << QStringLiteral("htm1=1,User_htm1='u1',htm2=2") << withStations
            << QStringLiteral("בדיקה") << QStringLiteral("User One");
        QTest::newRow("1070: automatic left out")
            << 3 << 1070 << QString() << QStringLiteral("htm1=2,htm2=1,User_htm2='u9'") << withStations
            << QStringLiteral("מערכת") << QStringLiteral("Clerk Nine");
        QTest::newRow("moved to accounting and to payment")
            << 3 << 0 << QString()
            << QStringLiteral("htm1=1,User_htm1='u1',UserMaavirToHH='u9',TarMaavirToHH='2026-04-05 08:00',"
                              "UserMaavirToHHKizuz='u3',TarMaavirToHHKizuz='2026-04-06 09:30'")
            << withStations << QStringLiteral("בדיקה\nהועבר להנהח\"ש\nהועבר לתשלום")
            << QStringLiteral("User One\nClerk Nine\nUser Three");
        QTest::newRow("no stations: blank form") << 0 << 0 << QString() << QStringLiteral("htm1=1,User_htm1='u1'")
                                                 << QStringLiteral("THmRep,THatimotRep2") << QString() << QString();
        QTest::newRow("no stations: approvers list")
            << 0 << 0 << QStringLiteral("TakeMeashrimList") << QStringLiteral("htm1=1,User_htm1='u1'")
            << QStringLiteral("THmRep,TMeashrimRep") << QString() << QString();
    }
    void signaturesPage()
    {
        QFETCH(int, stations);
        QFETCH(int, customer);
        QFETCH(QString, settings);
        QFETCH(QString, row);
        QFETCH(QString, pages);
        QFETCH(QString, tahanot);
        QFETCH(QString, names);
        if (customer) {
            exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
            ResetCustomerNumberCache();
        }
        if (settings == QLatin1String("TakeMeashrimList"))
            exec(QStringLiteral("UPDATE nuk.Setup SET TakeMeashrimList=1"));
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('u1','User One'),('u3','User Three'),"
                            "('u9','Clerk Nine')"));
        const char *descriptions[] = {"בדיקה", "מערכת", "אישור"};
        for (int n = 1; n <= stations; ++n) {
            exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (%1,'%2')")
                     .arg(n)
                     .arg(QString::fromUtf8(descriptions[n - 1])));
            // Station 2 of round type 1 in P1 is the one not printed; the
            // same station of another round type is printed.
            exec(QStringLiteral("INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName,DontPrint) VALUES "
                                "('P1',%1,1,'u1',%2),('P1',%1,2,'u1',0)")
                     .arg(n)
                     .arg(n == 2 && settings == QLatin1String("DontPrint") ? 1 : 0));
        }
        invoice(QStringLiteral("H1"), 0);
        line(QStringLiteral("H1"), 1, 1, 10, 1, 10);
        exec(QStringLiteral("UPDATE nuk.Hm SET Tar_htm1='2026-04-02 09:00',Tar_htm2='2026-04-03 10:00',") + row);

        Dunra::TInvoicePrintout p(*m_dm);
        printed(p, QStringLiteral("H1"));
        QStringList composed;
        for (TQuickRep *r : p.ComposeReports())
            composed << QString::fromLatin1(r->metaObject()->className()).section(QStringLiteral("::"), -1);
        QCOMPARE(composed.join(QLatin1Char(',')), pages);
        QCOMPARE(lastText(p, QStringLiteral("Tahanot")), tahanot);
        QCOMPARE(lastText(p, QStringLiteral("Name")), names);
        if (stations) {
            // The two moves are not stations: not counted in the room asked
            // for, and signed as passed on rather than digitally.
            const int moves = int(row.contains(QStringLiteral("UserMaavirToHH="))) + int(row.contains(QStringLiteral("Kizuz=")));
            const int signedRows = int(names.count(QLatin1Char('\n'))) + 1 - moves;
            QCOMPARE(p.SignaturesPage().PrintedStations, signedRows);
            QCOMPARE(lastText(p, QStringLiteral("Hatima")).count(QStringLiteral("חתום דיגיטלית")), signedRows);
            const QString firstDate = tahanot.startsWith(QStringLiteral("מערכת")) ? QStringLiteral("03/04/2026 10:00")
                                                                                  : QStringLiteral("02/04/2026 09:00");
            QCOMPARE(lastText(p, QStringLiteral("Tar")).section(QLatin1Char('\n'), 0, 0), firstDate);
            // The columns lie on the sheet they print on.
            for (const TReportPage &page : p.Composite().QRPrinter()->Document().pages)
                for (const char *name : {"Tahanot", "Tar", "Name", "Hatima", "HeadTahanot", "HeadHatima"})
                    if (const TReportPrimitive *prim = page.FindByName(QLatin1String(name)))
                        QVERIFY2(prim->rect.left() >= 0 && prim->rect.right() <= page.size.width(), name);
        }
    }
};

QTEST_MAIN(tst_InvoicePrintout)
#include "tst_InvoicePrintout.moc"
