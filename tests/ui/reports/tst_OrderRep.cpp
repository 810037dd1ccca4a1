// The printed supplier order on a fixture of two orders: titles (original,
// copy only after real output, cancelled), the price columns of a site
// requester, the split item code, the last line kept with the order's end,
// the mail recipients per customer, and one mail per order with its own
// pages.
#include "ui/reports/NukPrev.h"
#include "ui/reports/OrderRep.h"
#include "ui/reports/ReportSending.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/office/MailService.h"
#include "platform/office/MailSettings.h"
#include "platform/report/QRPrinter.h"
#include "tests/support/FakeSmtpServer.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/TestDatabase.h"
#include "ui/office/MailCompose.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QDir>
#include <QTest>
#include <memory>

namespace {

// Project P1 with one order for each of two suppliers. Order 1 costs 10 * 40 = 400.00 and order 2
// costs 3 * 25 = 75.00, the totals expected below. The second item code has 14 characters to make
// it split. No accounting row is added for the suppliers; tests that need payment terms insert
// their own.
const char *const kFixture =
    "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,SendOrderEmail) VALUES ('P1','Tower',1,0,'site@p1.example');"
    "INSERT INTO dbkbl.Spk (Spk,Name,Email) VALUES (10,'Beton','beton@spk.example'),(20,'Iron','iron@spk.example');"
    "INSERT INTO dbkbl.Users (UserName,FullName,Email) VALUES ('dana','Dana Levi','dana@nuk.example');"
    "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar,Rem) VALUES ('P1',10,1,'2026-03-01','call first'),('P1',20,2,'2026-03-02',NULL);"
    "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Prc,OrderedBy,Meushar,MeusharZiud) VALUES "
    "(1,'P1',10,1,'A1','Concrete B30','m3',10,40,'dana',1,1),"
    "(2,'P1',20,2,'12345678901234','Rebar 12','t',3,25,'dana',1,1)";

// Looks for the text inside each printed text, so a caption and its amount can be found within a
// longer line. Texts().contains, by contrast, needs a whole text to be equal.
bool pageHas(const TReportPage &page, const QString &text)
{
    for (const QString &t : page.Texts())
        if (t.contains(text))
            return true;
    return false;
}

// The page's picture of that item (FindByName finds texts only).
const TReportPrimitive *imageOf(const TReportPage &page, const QString &name)
{
    for (const TReportPrimitive &p : page.primitives)
        if (p.kind == TReportPrimitive::Image && p.name == name)
            return &p;
    return nullptr;
}

// Counts page objects in the raw PDF bytes. The search text is 11 characters long, so the
// character after it tells a page from the "/Type /Pages" tree node, which is not counted.
// Stepping on by one after each match keeps the loop from finding the same place again.
int pdfPages(const QByteArray &pdf)
{
    int n = 0;
    for (qsizetype at = 0; (at = pdf.indexOf("/Type /Page", at)) >= 0; ++at)
        if (pdf.mid(at + 11, 1) != "s")
            ++n;
    return n;
}

} // namespace

// Each test works on its own database: init creates it and loads the fixture, report() makes a
// TOrderRep on it, Prepare reads the rows and builds the pages, and cleanup drops the database
// again. Printing and mailing go through a Tnukrep attached to the report's printer. It has to
// exist before Prepare, because that is when its ReportParts, one per order, are filled in.
class tst_OrderRep : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;

    // Returns a report that is set up but not prepared, so callers can still change its options.
    // The parameter is filled only when the condition names it. The default condition selects both
    // orders; adding a.Spk=10 leaves only the first.
    std::unique_ptr<TOrderRep> report(const QString &condition = QStringLiteral("a.Pr=:Pr"))
    {
        auto rep = std::make_unique<TOrderRep>(m_db->descriptor());
        rep->SetCondition(condition);
        if (condition.contains(QStringLiteral(":Pr")))
            rep->Query->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        rep->UserName = QStringLiteral("dana");
        return rep;
    }
    // page counts from 0, unlike the printer's FirstPage and LastPage, which count from 1. A page
    // without a title gives an empty string, so a comparison fails instead of crashing.
    QString title(TOrderRep &rep, int page)
    {
        const TReportPrimitive *kot = rep.QRPrinter()->Document().pages[size_t(page)].FindByName(QStringLiteral("Kot"));
        return kot ? kot->text : QString();
    }
    // Asks the database rather than the report, so it shows what was really stored; a null value
    // reads as 0.
    int wasPrinted(int num)
    {
        return m_db->value(QStringLiteral("SELECT WasPrinted FROM nuk.SpkZudevu WHERE Num=%1").arg(num)).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // An empty printer list makes the results independent of the machine the tests run on.
        TQRPrinter::SetPrinterLister([] { return QStringList(); });
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        // The customer number is cached outside the database. Without the reset, a number set by
        // an earlier test would still apply to the new database.
        ResetCustomerNumberCache();
        m_db->exec(QString::fromUtf8(kFixture));
    }
    void cleanup()
    {
        // The replacements installed by a test may refer to its local variables, such as the job
        // list in titles, and must not outlive it.
        SetMailTransport({});
        TQRPrinter::SetPrintSink({});
        m_db.reset();
    }

    // " - מקור" until a printer job was accepted; a refused job, a preview
    // and a refused mail change nothing; only the printed order is marked.
    void titles()
    {
        auto rep = report();
        Tnukrep preview(rep->QRPrinter());
        rep->Prepare();
        QCOMPARE(rep->QRPrinter()->PageCount(), 2);
        // Neither order has been printed yet, so both the stored mark and the title are in their
        // first state. Each order fills one page, which lets page 0 stand for order 1 and page 1
        // for order 2.
        QVERIFY(title(*rep, 0).endsWith(QStringLiteral(" - מקור")));
        QVERIFY(title(*rep, 0).contains(QStringLiteral("פרויקט Tower - הזמנה מס' P1/1")));
        QCOMPARE(preview.ReportParts.size(), 2);

        // A refused job and a refused mail.
        TQRPrinter::SetPrintSink([](const TReportDocument &, const TPrintJob &) {
            throw NukError(QStringLiteral("printer refused"));
        });
        QVERIFY_THROWS_EXCEPTION(NukError, preview.PrintAll());
        SetMailTransport([](const TMailMessage &) { throw NukError(QStringLiteral("smtp refused")); });
        QVERIFY_THROWS_EXCEPTION(NukError, SendReportParts(preview, false));
        // The sum is 0 only if neither order was marked by the refused job or the refused mail.
        QCOMPARE(wasPrinted(1) + wasPrinted(2), 0);

        // The second page alone goes to the printer: only order 2 is a copy.
        QList<TPrintJob> jobs;
        TQRPrinter::SetPrintSink([&](const TReportDocument &, const TPrintJob &job) { jobs << job; });
        // The range counts pages from 1, so this is the page of order 2 alone.
        rep->QRPrinter()->FirstPage = rep->QRPrinter()->LastPage = 2;
        preview.PrintAll();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(wasPrinted(1), 0);
        QCOMPARE(wasPrinted(2), 1);
        // The range is taken off again so that it no longer limits the report to page 2.
        rep->QRPrinter()->FirstPage = rep->QRPrinter()->LastPage = 0;
        // The titles are composed while the report is prepared, so the new mark shows only after
        // another Prepare.
        rep->Prepare();
        QVERIFY(title(*rep, 0).endsWith(QStringLiteral(" - מקור")));
        QVERIFY(title(*rep, 1).endsWith(QStringLiteral(" - העתק")));

        // A cancelled order: red, the cancellation text on top.
        m_db->exec(QStringLiteral("UPDATE nuk.SpkZudevu SET Mevutal=1 WHERE Num=1"));
        rep->Prepare();
        // Fetched anew after Prepare, since primitives found earlier belonged to the previous
        // pages.
        const TReportPrimitive *kot = rep->QRPrinter()->Document().pages[0].FindByName(QStringLiteral("Kot"));
        QVERIFY(kot);
        QCOMPARE(kot->color, QColor(Qt::red));
        QVERIFY(kot->text.startsWith(QStringLiteral("*** הזמנה מבוטלת ***\n\n")));
        QVERIFY(kot->text.contains(QStringLiteral(" - ביטול הזמנה מס ' P1/1")));
    }

    // A site requester without the right prints no prices or costs, the
    // total still; a 14-character code prints as 8 + 6.
    void pricesAndCodes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("prices");
        // Prices are held back in one case only: kind 1 without the right. Kind 3 prints them even
        // though the right is refused.
        QTest::newRow("requester without the right") << 1 << false << false;
        QTest::newRow("requester with the right") << 1 << true << true;
        QTest::newRow("buyer") << 3 << false << true;
    }
    void pricesAndCodes()
    {
        QFETCH(int, kind);
        QFETCH(bool, right);
        QFETCH(bool, prices);
        auto rep = report();
        rep->OrdersKind = kind;
        // Only the one right under test is ever granted; a question about another right is
        // answered with no.
        rep->HasRight = [right](const QString &r) { return right && r == QLatin1String("PrintOrderWithPrc"); };
        rep->Prepare();
        const TReportPage &p1 = rep->QRPrinter()->Document().pages[0];
        // The test is whether the item was printed at all: without prices the cells and the column
        // caption are both absent, not just blank.
        QCOMPARE(p1.FindByName(QStringLiteral("Prc")) != nullptr, prices);
        QCOMPARE(p1.FindByName(QStringLiteral("Shk")) != nullptr, prices);
        QCOMPARE(p1.FindByName(QStringLiteral("CapPrc")) != nullptr, prices);
        // This needs a text that is exactly "400.00", so the cost cell counts but the total line,
        // which holds the amount behind its caption, does not.
        QCOMPARE(p1.Texts().contains(QStringLiteral("400.00")), prices);
        QVERIFY(pageHas(p1, QStringLiteral("סה\"כ הזמנה: 400.00")));
        const TReportPage &p2 = rep->QRPrinter()->Document().pages[1];
        // The code is cut after 8 characters and goes on in a second line of the same cell.
        QCOMPARE(p2.FindByName(QStringLiteral("ItemSpk"))->text, QStringLiteral("12345678\n901234"));
        QVERIFY(pageHas(p2, QStringLiteral("סה\"כ הזמנה: 75.00")));
    }

    // The orders' print, on 7-digit prices, 9-digit and negative costs, the
    // longest item codes and long names: each amount, date and code prints
    // whole on one line inside its cell and reads back whole from the PDF,
    // and each order's printed total is the sum of its printed costs.
    void everyOrderPrintsValuesWhole()
    {
        // Order 1 gets two lines: 250 * 1,250,000.50 = 312,500,125.00 and -3 * 3,000,000 =
        // -9,000,000.00, together 303,500,125.00. Order 2 is a single line of -123,456,789.12. The
        // codes have 13 characters, one fewer than the code that is split in the fixture.
        m_db->exec(QStringLiteral(
            "UPDATE nuk.Zudevu SET ItemSpk='01.01.01.0020',Kam=250,Prc=1250000.5,"
            "ItemSpkTeur='Ready-mix concrete B-30 pumped to upper floors, additives' WHERE Ord=1;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Prc,OrderedBy,Meushar,"
            "MeusharZiud) VALUES (3,'P1',10,1,'01.01.01.0007','Concrete returned to the supplier','m3',-3,3000000,"
            "'dana',1,1);"
            "UPDATE nuk.Zudevu SET ItemSpk='01.01.02.0011',Kam=1,Prc=-123456789.12 WHERE Ord=2"));
        auto rep = report();
        rep->OrdersKind = 3;
        PrintEntryWalk walk;
        // The walk runs the same preview call that a user's print would make and collects what it
        // prints; exactly one printout is expected for both orders.
        walk.Run(QStringLiteral("orders"), [&rep] { rep->PreviewOrders(); });
        QCOMPARE(walk.Printouts(), size_t(1));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        // The codes print on one line, so the walk above read them back.
        QStringList codes;
        for (const TReportPage &page : rep->QRPrinter()->Document().pages)
            for (const TReportPrimitive &prim : page.primitives)
                if (prim.name == QLatin1String("ItemSpk"))
                    codes << prim.text;
        // Sorted because only the set of codes matters here, not the order in which they were
        // printed.
        codes.sort();
        QCOMPARE(codes, (QStringList{"01.01.01.0007", "01.01.01.0020", "01.01.02.0011"}));
        // Per order (a page each), the total under the lines is their sum.
        auto amount = [](QString t) {
            t = t.trimmed().remove(QLatin1Char(','));
            const bool trailing = t.endsWith(QLatin1Char('-'));
            return (trailing ? -1 : 1) * (trailing ? t.chopped(1) : t).toDouble();
        };
        // One total per page, in page order: the counter below picks the entry that belongs to the
        // page.
        const QStringList totals{QStringLiteral("303,500,125.00"), QStringLiteral("-123,456,789.12")};
        int order = 0;
        for (const TReportPage &page : rep->QRPrinter()->Document().pages) {
            double lines = 0;
            for (const TReportPrimitive &prim : page.primitives)
                if (prim.name == QLatin1String("Shk"))
                    lines += amount(prim.text);
            QVERIFY2(pageHas(page, QStringLiteral("סה\"כ הזמנה: ") + totals[order]), qPrintable(page.Texts().join(QLatin1Char('|'))));
            // The costs are added as doubles; QCOMPARE allows for the tiny rounding differences
            // between them and the parsed total.
            QCOMPARE(lines, amount(totals[order]));
            ++order;
        }
        // Makes sure both pages were really visited, since a loop over no pages would pass without
        // checking anything.
        QCOMPARE(order, 2);
    }

    // The English version: its captions and title, read left to right
    // (the item code column on the left); the Hebrew one on the right.
    void englishVersion()
    {
        auto rep = report(QStringLiteral("a.Pr=:Pr AND a.Spk=10"));
        rep->Prepare();
        const TReportPage &he = rep->QRPrinter()->Document().pages[0];
        const double heCode = he.FindByName(QStringLiteral("ItemSpk"))->rect.left();
        const double heTeur = he.FindByName(QStringLiteral("ItemSpkTeur"))->rect.left();
        // In Hebrew the table starts at the right, so the code column lies to the right of the
        // description.
        QVERIFY(heCode > heTeur);
        rep->PrintEnglish = true;
        // The same report object changes language, so Prepare has to lay the columns out again
        // from the Hebrew arrangement. The two Hebrew positions were copied as numbers beforehand
        // and do not depend on the old pages.
        rep->Prepare();
        const TReportPage &en = rep->QRPrinter()->Document().pages[0];
        QVERIFY(en.FindByName(QStringLiteral("ItemSpk"))->rect.left() < en.FindByName(QStringLiteral("ItemSpkTeur"))->rect.left());
        QCOMPARE(en.FindByName(QStringLiteral("CapItemSpk"))->text, QStringLiteral("Item"));
        QCOMPARE(en.FindByName(QStringLiteral("Kot"))->text, QStringLiteral("Project Tower Order # P1/1 - Original"));
        QVERIFY(!en.FindByName(QStringLiteral("Kot"))->rightToLeft);
        // Printing again keeps the columns' widths.
        const double width = en.FindByName(QStringLiteral("ItemSpk"))->rect.width();
        rep->Prepare();
        // A second run must start from the original widths; an adjustment applied on top of the
        // earlier one would show up here as a different width.
        QCOMPARE(rep->QRPrinter()->Document().pages[0].FindByName(QStringLiteral("ItemSpk"))->rect.width(), width);
    }

    // The printed remark by the setup's switches; the urgent mark; the
    // site's or the delivery address; the supplier's own faxes at 1140.
    void lineTexts_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remark only") << "" << "Rem='to gate 2'" << "" << 500 << "RemLine" << "to gate 2";
        QTest::newRow("resource first") << "DisplayMashInOrder=1" << "Rem='to gate 2',Mash='M1'" << "" << 500 << "RemLine"
                                        << "M1-Cement\nto gate 2";
        QTest::newRow("space") << "DisplaySpInOrder=1" << "Sp='S1'" << "" << 500 << "RemLine" << "בחלל: Level 3";
        // The counterpart of the row before: the data is the same but the switch is off, so
        // nothing may be printed.
        QTest::newRow("space switched off") << "" << "Sp='S1'" << "" << 500 << "RemLine" << "";
        QTest::newRow("requester at 1070") << "" << "NidrashBy='dana'" << "" << 1070 << "RemLine" << "נדרש ע\"י: Dana Levi";
        // The urgent mark goes under the required date, and stands alone when there is no date.
        QTest::newRow("urgent") << "" << "Dahuf=1,TarNidrash='2026-03-05'" << "" << 500 << "Ord" << "05/03/26\nדחוף";
        QTest::newRow("urgent without date") << "" << "Dahuf=1" << "" << 500 << "Ord" << "דחוף";
        QTest::newRow("delivery address") << "" << "" << "KtovetHaspaka='Dock 4, Ashdod'" << 500 << "SiteDetails"
                                          << "פרטי אתר\nDock 4, Ashdod";
        // The supplier has Fax1 03-1, Fax2 03-2 and contact fax 03-9. Customer 1140 gets the
        // supplier's own two numbers; for 500 the contact fax takes the place of the first.
        QTest::newRow("supplier faxes at 1140") << "" << "" << "" << 1140 << "SpkDetails" << "פקס: 03-1, 03-2";
        QTest::newRow("contact fax elsewhere") << "" << "" << "" << 500 << "SpkDetails" << "פקס: 03-9, 03-2";
    }
    void lineTexts()
    {
        QFETCH(QString, setup);
        QFETCH(QString, line);
        QFETCH(QString, order);
        QFETCH(int, customer);
        QFETCH(QString, item);
        QFETCH(QString, expected);
        expected.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        // Done before the report is made, so the customer number is already in place when it is
        // first read.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        if (!setup.isEmpty())
            m_db->exec(QStringLiteral("UPDATE nuk.Setup SET ") + setup);
        // Added for every row, whether it needs them or not: the names behind M1 and S1 that the
        // remark prints, and three different fax numbers, so the printed ones show which fields
        // were used.
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Cement');"
                                  "INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','Level 3');"
                                  "UPDATE dbkbl.Spk SET Fax1='03-1',Fax2='03-2',ContactFax='03-9' WHERE Spk=10"));
        if (!line.isEmpty())
            m_db->exec(QStringLiteral("UPDATE nuk.Zudevu SET ") + line + QStringLiteral(" WHERE Ord=1"));
        if (!order.isEmpty())
            m_db->exec(QStringLiteral("UPDATE nuk.SpkZudevu SET ") + order + QStringLiteral(" WHERE Num=1"));
        auto rep = report(QStringLiteral("a.Pr=:Pr AND a.Spk=10"));
        rep->Prepare();
        const TReportPrimitive *p = rep->QRPrinter()->Document().pages[0].FindByName(item);
        // An item that was not printed counts as empty text, which is what the row with the space
        // switched off expects.
        const QString text = p ? p->text : QString();
        // The supplier's details are a block of several lines, so the expected text has to be one
        // whole line of it; the other items must match completely.
        if (item == QLatin1String("SpkDetails"))
            QVERIFY2(text.split(QLatin1Char('\n')).contains(expected), qPrintable(text));
        else
            QCOMPARE(text, expected);
    }

    // The company logo stretched to the page's width over every order.
    void logo()
    {
        QTemporaryDir dir;
        // The picture is 200 by 50, so a logo stretched without distortion keeps the ratio of 4 to
        // 1 whatever the page's width; rounding takes up small differences in layout.
        QImage image(200, 50, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(image.save(path));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET PageLogo='%1'").arg(path));
        auto rep = report();
        rep->Prepare();
        // The logo has to be on the page of each order, not just on the first.
        for (const TReportPage &page : rep->QRPrinter()->Document().pages) {
            const TReportPrimitive *logo = imageOf(page, QStringLiteral("QRImage1"));
            QVERIFY(logo);
            QCOMPARE(qRound(logo->rect.width() / logo->rect.height()), 4);
        }
        // A missing picture prints no logo and no error.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET PageLogo='/no/such/logo.png'"));
        rep->Prepare();
        QVERIFY(!imageOf(rep->QRPrinter()->Document().pages[0], QStringLiteral("QRImage1")));
    }

    // Whatever the number of lines, the order's total never stands on a
    // page without a line of the order above it.
    void lastLineKeptWithItsFooter()
    {
        // Each round adds one more line to the order, so the end of the order moves down the page
        // step by step. The fixture's own line stays, which makes 39 to 53 printed lines.
        for (int lines = 38; lines <= 52; ++lines) {
            // The added lines are numbered from 101, so deleting from 100 up clears the previous
            // round and leaves the fixture's lines alone.
            m_db->exec(QStringLiteral("DELETE FROM nuk.Zudevu WHERE Ord>=100;"
                                      "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,Kam,Prc) "
                                      "SELECT 100+g,'P1',10,1,'B'||g,'line '||g,1,1 FROM generate_series(1,%1) g")
                           .arg(lines));
            auto rep = report(QStringLiteral("a.Pr=:Pr AND a.SpkOrder=1"));
            rep->Prepare();
            const auto &pages = rep->QRPrinter()->Document().pages;
            for (const TReportPage &page : pages) {
                // Pages without the total are of no interest; the rule concerns only the page on
                // which the order ends.
                if (!page.FindByName(QStringLiteral("TotalCaption")))
                    continue;
                // On failure the message is the number of added lines, which is enough to repeat
                // the layout that broke.
                QVERIFY2(page.FindByName(QStringLiteral("ItemSpkTeur")), qPrintable(QString::number(lines)));
                QVERIFY(page.FindByName(QStringLiteral("QRLabel30")));
            }
        }
    }

    // The orderer, the project's list and the supplier; no supplier when a
    // portal supplier; the supplier alone at 1110; no terms line at 1430.
    void recipients_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<bool>("terms");
        const QString dana = QStringLiteral("dana@nuk.example"), site = QStringLiteral("site@p1.example"),
                      beton = QStringLiteral("beton@spk.example");
        // The lists are compared in sequence, so the orderer comes first, then the project's
        // address, then the supplier.
        QTest::newRow("ordinary") << 500 << false << QStringList{dana, site, beton} << true;
        QTest::newRow("portal supplier") << 500 << true << QStringList{dana, site} << true;
        QTest::newRow("1110") << 1110 << false << QStringList{beton} << true;
        QTest::newRow("1430") << 1430 << false << QStringList{dana, site, beton} << false;
    }
    void recipients()
    {
        QFETCH(int, customer);
        QFETCH(bool, portal);
        QFETCH(QStringList, to);
        QFETCH(bool, terms);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        // The supplier's address is the same as in the fixture, so only the portal flag decides
        // whether it is used. The 30 days give the order a terms line to print; its absence at
        // 1430 is therefore due to the customer number.
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,IsPortal,Email,TTS) VALUES (10,%1,'beton@spk.example',30)")
                       .arg(portal ? 1 : 0));
        auto rep = report(QStringLiteral("a.Pr=:Pr AND a.Spk=10"));
        rep->Prepare();
        // The condition leaves a single order, so there is one part to look at.
        QCOMPARE(rep->Parts().size(), 1);
        QCOMPARE(rep->Parts()[0].Recipients, to);
        QCOMPARE(pageHas(rep->QRPrinter()->Document().pages[0], QStringLiteral("תנאי תשלום")), terms);
    }

    // The terms line in both versions: a supplier without terms (no row,
    // or no days) gets no line at all; terms of 0 days still print.
    void paymentTerms_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("expected");
        // Each of the four cases runs in both languages, eight rows in all, with the language in
        // the row's name.
        for (const bool english : {false, true}) {
            const char *version = english ? " (English)" : "";
            QTest::addRow("no accounting row%s", version) << "" << english << "";
            // "NULL" goes into the SQL text as it stands, so this row has an accounting record
            // with no days, while the empty string above means no record at all.
            QTest::addRow("no days%s", version) << "NULL" << english << "";
            // Zero is a real value, payment at the end of the current month's terms plus 0 days,
            // and must not be treated like a missing one.
            QTest::addRow("0 days%s", version) << "0" << english
                                              << (english ? "Terms Of Payment: Current+0" : "תנאי תשלום: שוטף+0");
            QTest::addRow("45 days%s", version) << "45" << english
                                               << (english ? "Terms Of Payment: Current+45" : "תנאי תשלום: שוטף+45");
        }
    }
    void paymentTerms()
    {
        QFETCH(QString, row);
        QFETCH(bool, english);
        QFETCH(QString, expected);
        if (!row.isEmpty())
            m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,TTS) VALUES (10,%1)").arg(row));
        auto rep = report(QStringLiteral("a.Pr=:Pr AND a.Spk=10"));
        rep->PrintEnglish = english;
        rep->Prepare();
        const TReportPage &page = rep->QRPrinter()->Document().pages[0];
        const TReportPrimitive *terms = page.FindByName(QStringLiteral("Terms"));
        QCOMPARE(terms ? terms->text : QString(), expected);
        // Checks the whole page, not only the Terms item: where no terms are expected, the fixed
        // part of the line may not appear in either language.
        QCOMPARE(pageHas(page, QStringLiteral("שוטף")) || pageHas(page, QStringLiteral("Current+")), !expected.isEmpty());
    }

    // Two orders: two mails, each its own subject, recipients and only its
    // page; each accepted mail marks its order.
    void oneMailPerOrder()
    {
        // The server has to exist before the settings are written, because its port goes into
        // them. With no transport replaced in this test, the mails take the real way over SMTP to
        // this local server.
        FakeSmtpServer server;
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.port();
        s.Security = TMailSecurity::None;
        s.FromAddress = QStringLiteral("buyer@nuk.example");
        s.Save();
        auto rep = report();
        Tnukrep preview(rep->QRPrinter());
        rep->Prepare();
        QCOMPARE(preview.ReportParts.size(), 2);
        QCOMPARE(preview.ReportParts[0].FirstPage, 1);
        QCOMPARE(preview.ReportParts[0].LastPage, 1);
        QCOMPARE(preview.ReportParts[1].FirstPage, 2);
        QCOMPARE(preview.ReportParts[1].LastPage, 2);
        // The return value is the number of mails sent, one for each part.
        QCOMPARE(SendReportParts(preview, false), 2);
        const QList<FakeSmtpServer::Mail> mails = server.mails();
        QCOMPARE(mails.size(), 2);
        const QString spkMail[] = {QStringLiteral("beton@spk.example"), QStringLiteral("iron@spk.example")};
        const QString subject[] = {QStringLiteral("P1/1 - מקור-Beton"), QStringLiteral("P1/2 - מקור-Iron")};
        for (int i = 0; i < 2; ++i) {
            QStringList to = mails[i].recipients;
            // The server records addresses with their angle brackets; they are removed to compare
            // plain addresses.
            for (QString &r : to)
                r.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
            QVERIFY2(to.contains(spkMail[i]), qPrintable(to.join(QLatin1Char(','))));
            // With two orders, 1 - i is the other one: its supplier must not receive this mail.
            QVERIFY(!to.contains(spkMail[1 - i]));
            QVERIFY(to.contains(QStringLiteral("dana@nuk.example")));
            const ParsedMail m = ParsedMail::parse(mails[i].data);
            // Only the end of the subject is fixed here: the order, its original mark and the
            // supplier's name.
            QVERIFY2(ParsedMail::decodeHeader(m.headers.value(QStringLiteral("subject"))).endsWith(subject[i]),
                     qPrintable(ParsedMail::decodeHeader(m.headers.value(QStringLiteral("subject")))));
            int pdfs = 0;
            for (const ParsedMail::Part &part : m.parts) {
                // A PDF is recognised by its first bytes, whatever name or type the part carries;
                // the mail's text and other parts are passed over.
                if (!part.content.startsWith("%PDF"))
                    continue;
                ++pdfs;
                // One page shows that the mail carries its own order only, since the whole report
                // has two.
                QCOMPARE(pdfPages(part.content), 1);
            }
            QCOMPARE(pdfs, 1);
        }
        QCOMPARE(wasPrinted(1), 1);
        QCOMPARE(wasPrinted(2), 1);
    }

    // An order whose supplier, project and requester have no address: its
    // mail is shown without a recipient, its PDF attached; the address the
    // user types is where it goes, and the order is marked only once sent.
    // Closed unsent, nothing goes and nothing is marked.
    void noRecipientComposed_data()
    {
        QTest::addColumn<bool>("send");
        QTest::newRow("address typed, sent") << true;
        QTest::newRow("closed unsent") << false;
    }
    void noRecipientComposed()
    {
        QFETCH(bool, send);
        FakeSmtpServer server;
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.port();
        s.Security = TMailSecurity::None;
        s.FromAddress = QStringLiteral("buyer@nuk.example");
        s.Save();
        // Every address the mail could be sent to is removed, and order 2 with its line is deleted
        // so that a single mail remains.
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET SendOrderEmail=NULL; UPDATE dbkbl.Spk SET Email=NULL; "
                                  "UPDATE dbkbl.Users SET Email=NULL; DELETE FROM nuk.Zudevu WHERE Ord=2; "
                                  "DELETE FROM nuk.SpkZudevu WHERE Num=2"));
        auto rep = report();
        Tnukrep preview(rep->QRPrinter());
        rep->Prepare();
        QCOMPARE(preview.ReportParts.size(), 1);
        QVERIFY(preview.ReportParts[0].Recipients.isEmpty());
        QString shownTo, shownSubject;
        QStringList attached;
        bool handled = false;
        // SendReportParts blocks while the compose window is open, so a timer looks for the window
        // from within its event loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *compose = qobject_cast<TMailCompose *>(QApplication::activeModalWidget());
            if (!compose || handled)
                return;
            // Set before anything is typed or clicked: the timer goes on firing while those events
            // are processed and while the window closes, and would otherwise act a second time.
            handled = true;
            // Copied now, before the typing below changes the field and the window is gone.
            shownTo = compose->ToEdit->text();
            shownSubject = compose->SubjectEdit->text();
            attached = compose->Attachments();
            if (!send) {
                QTest::mouseClick(compose->CancelButton, Qt::LeftButton);
                return;
            }
            QTest::keyClicks(compose->ToEdit, QStringLiteral("typed@spk.example"));
            QTest::mouseClick(compose->SendButton, Qt::LeftButton);
        });
        poll.start(10);
        QStringList sentTo;
        // A mail closed without sending is not counted, so the result is 0 then, and no exception
        // is expected.
        QCOMPARE(SendReportParts(preview, false, nullptr, &sentTo), send ? 1 : 0);
        poll.stop();
        // Without this, a window that never appeared would leave shownTo empty and let the next
        // check pass for the wrong reason.
        QVERIFY(handled);
        QCOMPARE(shownTo, QString());
        QVERIFY2(shownSubject.endsWith(QStringLiteral("P1/1 - מקור-Beton")), qPrintable(shownSubject));
        QCOMPARE(attached.size(), 1);
        QVERIFY2(attached[0].endsWith(QStringLiteral(".pdf")), qPrintable(attached[0]));
        QCOMPARE(wasPrinted(1), send ? 1 : 0);
        const QList<FakeSmtpServer::Mail> mails = server.mails();
        QCOMPARE(mails.size(), send ? 1 : 0);
        if (!send) {
            // Nothing may be reported as sent when the window was just closed.
            QCOMPARE(sentTo, QStringList());
            return;
        }
        QCOMPARE(mails[0].recipients, QStringList{QStringLiteral("<typed@spk.example>")});
        // Each entry joins the subject as it was shown and the address actually used, here the
        // typed one.
        QCOMPARE(sentTo, QStringList{shownSubject + QStringLiteral(": typed@spk.example")});
        int pdfs = 0;
        for (const ParsedMail::Part &part : ParsedMail::parse(mails[0].data).parts)
            pdfs += part.content.startsWith("%PDF") ? 1 : 0;
        QCOMPARE(pdfs, 1);
    }

    // An order's mail carries the files of its own lines that are not
    // internal; the other order's mail carries none of them.
    void mailAttachments()
    {
        FakeSmtpServer server;
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.port();
        s.Security = TMailSecurity::None;
        s.FromAddress = QStringLiteral("buyer@nuk.example");
        s.Save();
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("1"));
        // The contents are short distinct words, so each file can be recognised in a mail by its
        // bytes alone.
        for (const auto &[name, content] : {std::pair{"1/1.pdf", "PLAN-OF-SITE"}, std::pair{"1/2.txt", "INTERNAL-NOTE"}}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        m_db->exec(QStringLiteral("INSERT INTO nuk.OrderFiles (Ord,Num,FileName,Teur,Pnimi) VALUES "
                                  "(1,1,'1.pdf','plan',0),(1,2,'2.txt','note',1)"));
        auto rep = report();
        const QString base = dir.path();
        // base is captured by value, and the folder is returned with a closing slash so that a
        // file name can be put straight behind it.
        rep->OrderFilesFolder = [base](int ord) -> QString { return base + QLatin1Char('/') + QString::number(ord) + QLatin1Char('/'); };
        Tnukrep preview(rep->QRPrinter());
        // An exception from preparing or sending is turned into a test failure that carries its
        // text.
        try {
            rep->Prepare();
            // The second argument is true here, unlike in the other tests, since this one wants
            // the lines' files sent along.
            QCOMPARE(SendReportParts(preview, true), 2);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        const QList<FakeSmtpServer::Mail> mails = server.mails();
        QCOMPARE(mails.size(), 2);
        QList<QByteArray> first, second;
        for (const ParsedMail::Part &part : ParsedMail::parse(mails[0].data).parts)
            first << part.content;
        for (const ParsedMail::Part &part : ParsedMail::parse(mails[1].data).parts)
            second << part.content;
        // A part must equal the whole file, so this also shows that the content arrived unchanged.
        QVERIFY(first.contains(QByteArray("PLAN-OF-SITE")));
        QVERIFY(!first.contains(QByteArray("INTERNAL-NOTE")));
        // The second mail belongs to the order without files, so the plan would be there only if
        // files were gathered for the whole report.
        QVERIFY(!second.contains(QByteArray("PLAN-OF-SITE")));
    }
};

QTEST_MAIN(tst_OrderRep)
#include "tst_OrderRep.moc"
