// The site-orders report from the main window's print button, offscreen:
// the title and grouping by the project choice, the totals and totals-only
// options as printed, and the window's own list back afterwards.
#include "tests/support/Screen1366.h"
#include "zudevu/DM.h"
#include "zudevu/Main.h"
#include "zudevu/ZudevuPreRep.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRep.h"
#include "zudevu/ZudevuRules.h"

#include "business/CustomerNumber.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportItems.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/controls/PickListWait.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <memory>

static TScreen1366 screen1366;

class tst_ZudevuRep : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

    // Prints through the window with the dialog's choices set by fn; the
    // texts of every page.
    QStringList print(const std::function<void(Zudevu::TZudevuPreRep &)> &fn, QString *title = nullptr)
    {
        Zudevu::TMain main(*m_dm);
        main.IsActive = [] { return false; };
        main.resize(1366, 740);
        main.show();
        if (!main.ShowWindow())
            return {};
        const QString before = m_dm->Tb_Zudevu->Condition();
        main.ExecPreRep = [&](Zudevu::TZudevuPreRep &d) {
            d.PrepareShow();
            fn(d);
            return true;
        };
        QStringList texts;
        main.PreviewZudevuRep = [&](Zudevu::TZudevuRep &rep) {
            rep.Prepare();
            if (title)
                *title = rep.Kot->Caption;
            for (const TReportPage &p : rep.QRPrinter()->Document().pages)
                texts << p.Texts();
        };
        main.PrintBtn->click();
        // The window's own list is back.
        if (m_dm->Tb_Zudevu->Condition() != before)
            texts << QStringLiteral("<list not restored>");
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        TQRPrinter::SetPrinterLister([] { return QStringList(); });
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_ui.user = QStringLiteral("dana");
        m_ui.role = 3;
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Mall',1,0);"
            "INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi');"
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,KamAtar,Kam,Prc,Meushar,MeusharZiud,NidrashBy,"
            "TarOrderAtar) VALUES "
            "(1,'P1','K1','Cement bags',2,2,10,1,1,'dana',TIMESTAMP '2026-05-01 09:00'),"
            "(2,'P1','K2','Sand heap',3,3,20,1,1,'dana',TIMESTAMP '2026-05-02 09:00'),"
            "(3,'P2','K3','Gravel load',4,4,5,1,1,'dana',TIMESTAMP '2026-05-03 09:00')"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // With a project: its title and no project group; with all: the
    // company title and a group per project.
    void titles()
    {
        QString title;
        QStringList texts = print([](Zudevu::TZudevuPreRep &d) { d.NukListBoxNoDb1->setCurrentIndex(1); }, &title);
        QCOMPARE(title, QStringLiteral("דוח הזמנות לאתר Tower"));
        QVERIFY(texts.contains(QStringLiteral("Cement bags")));
        QVERIFY(!texts.contains(QStringLiteral("Gravel load")));
        QVERIFY(!texts.contains(QStringLiteral("<list not restored>")));
        // A cleared supplier-item box is "all" again and narrows nothing.
        texts = print(
            [](Zudevu::TZudevuPreRep &d) {
                d.SpkItemCode = QStringLiteral("S1");
                d.Edit1->setText(QStringLiteral("S1 Sand"));
                d.Edit1->clear();
            },
            &title);
        QVERIFY(texts.contains(QStringLiteral("Cement bags")));
        QCOMPARE(title, QStringLiteral("רכוז הזמנות"));
        QVERIFY(texts.contains(QStringLiteral("Gravel load")));
        QVERIFY(texts.contains(QStringLiteral("Mall")));
    }

    // The supplier-item pick list of the report's choices, as a user drives
    // it: its columns titled in the program's language, Enter on the marked
    // row chooses it and the box shows its code and name.
    void supplierItemPicker_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("titles");
        QTest::newRow("Hebrew") << true << "פריט ספק|תאור|יחידה";
        QTest::newRow("English") << false << "Supplier item|Description|Unit";
    }
    void supplierItemPicker()
    {
        QFETCH(bool, hebrew);
        HebrewInterface = hebrew;
        const auto back = qScopeGuard([] { HebrewInterface = true; });
        m_db->exec(QStringLiteral("UPDATE nuk.Zudevu SET Spk=10,ItemSpk='-AB1',ItemSpkTeur='Sand',ItemSpkYm='m3' "
                                  "WHERE Ord=2"));
        Zudevu::TMain main(*m_dm);
        Zudevu::TZudevuPreRep d(*m_dm);
        d.PrepareShow();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QStringList titles;
        whenOpen([&](THlp *h) {
            for (int i = 0; i < h->grd->ColumnCount(); ++i)
                titles << h->grd->Columns(i).Caption();
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        d.NukListBtn3->click();
        QTRY_VERIFY(!openList());
        QTEST(titles.join(QLatin1Char('|')), "titles");
        QCOMPARE(d.SpkItemCode, QStringLiteral("-AB1"));
        QCOMPARE(d.Edit1->text(), QStringLiteral("-AB1 Sand m3"));
    }

    // "סכם" × "סיכום בלבד": the lines, the project and grand totals as
    // printed (quantities 2+3 and 4; cost 20+60 and 20).
    void choices()
    {
        Zudevu::TMain main(*m_dm);
        Zudevu::TZudevuPreRep d(*m_dm);
        d.PrepareShow();
        QCOMPARE(d.Edit1->text(), QStringLiteral("<כולם>"));
        QCOMPARE(d.Edit2->text(), QStringLiteral("<כולם>"));
        d.SpkItemCode = QStringLiteral("S1");
        d.Edit1->setText(QStringLiteral("S1 Sand"));
        QCOMPARE(d.Choices().SpkItemCode, QStringLiteral("S1"));
        d.Edit1->clear();
        QCOMPARE(d.Edit1->text(), QStringLiteral("<כולם>"));
        QVERIFY(d.Choices().SpkItemCode.isEmpty());
        // The dates run from the first to the last site request.
        QCOMPARE(d.DateTimePicker1->date(), QDate(2026, 5, 1));
        QCOMPARE(d.DateTimePicker2->date(), QDate(2026, 5, 3));
        // Read day first under right to left, as a Hebrew user writes them.
        QCOMPARE(d.DateTimePicker1->text(), QStringLiteral("01/05/2026"));
        QCOMPARE(d.DateTimePicker2->text(), QStringLiteral("03/05/2026"));
    }

    void totals_data()
    {
        QTest::addColumn<bool>("sum");
        QTest::addColumn<bool>("only");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<bool>("footers");
        QTest::newRow("lines only") << false << false << true << false;
        QTest::newRow("lines and totals") << true << false << true << true;
        QTest::newRow("totals only") << true << true << false << true;
        QTest::newRow("headers only") << false << true << false << false;
    }
    void totals()
    {
        QFETCH(bool, sum);
        QFETCH(bool, only);
        QFETCH(bool, lines);
        QFETCH(bool, footers);
        const QStringList texts = print([&](Zudevu::TZudevuPreRep &d) {
            d.CheckBox1->setChecked(sum);
            d.CheckBox3->setChecked(only);
        });
        QCOMPARE(texts.contains(QStringLiteral("Sand heap")), lines);
        QCOMPARE(texts.contains(QStringLiteral("סה\"כ לפרויקט")), footers);
        QCOMPARE(texts.contains(QStringLiteral("סה\"כ כללי")), footers);
        QCOMPARE(texts.contains(QStringLiteral("80")), footers);  // P1's cost
        QCOMPARE(texts.contains(QStringLiteral("100")), footers); // overall cost
        QCOMPARE(texts.contains(QStringLiteral("9")), footers);   // overall quantity
        QVERIFY(texts.contains(QStringLiteral("רכוז הזמנות")));
    }

    // Sums run into millions while their columns are sized for a line: the
    // printed sum keeps every digit inside its box.
    void largeSumsKeepTheirDigits()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Zudevu SET Prc=562400 WHERE Ord=3"));
        Zudevu::TMain main(*m_dm);
        main.IsActive = [] { return false; };
        main.resize(1366, 740);
        main.show();
        QVERIFY(main.ShowWindow());
        main.ExecPreRep = [&](Zudevu::TZudevuPreRep &d) {
            d.PrepareShow();
            d.CheckBox1->setChecked(true);
            return true;
        };
        QStringList sums;
        main.PreviewZudevuRep = [&](Zudevu::TZudevuRep &rep) {
            rep.Prepare();
            for (const TReportPage &p : rep.QRPrinter()->Document().pages)
                for (const TReportPrimitive &t : p.primitives)
                    if (t.kind == TReportPrimitive::Text
                        && (t.text == QStringLiteral("2,249,600") || t.text == QStringLiteral("2,249,680"))) {
                        sums << t.text;
                        QVERIFY2(TQuickRep::MeasureTextWidth(t.font, t.text) <= t.rect.width(), qPrintable(t.text));
                    }
        };
        main.PrintBtn->click();
        sums.sort();
        QCOMPARE(sums, QStringList({QStringLiteral("2,249,600"), QStringLiteral("2,249,680")}));
    }

    // Every printout of the window, found from its print buttons and the
    // grid's menu (the item's summaries in the project and over the
    // company), with the report's choices of lines and totals, on orders of
    // 9-digit and negative amounts of one catalogue item: each amount, date
    // and code prints whole, on one line inside its cell and read back from
    // the PDF, and every total is the sum of its rows.
    void everyPrintoutPrintsValuesWhole_data()
    {
        QTest::addColumn<bool>("sum");
        QTest::addColumn<bool>("only");
        // The supplier order's total; the report's three sums per project
        // and overall with their rows, or overall with the projects' totals;
        // the item's summary in the project (three overall sums) and over
        // the company (three per project and overall), both with lines.
        QTest::addColumn<int>("compared");
        QTest::newRow("lines") << false << false << 1 + 3 + 9;
        QTest::newRow("lines and totals") << true << false << 1 + 9 + 3 + 9;
        QTest::newRow("totals only") << true << true << 1 + 3 + 3 + 9;
    }
    void everyPrintoutPrintsValuesWhole()
    {
        QFETCH(bool, sum);
        QFETCH(bool, only);
        m_db->exec(QStringLiteral("UPDATE nuk.Zudevu SET Kam=250,KamAtar=250,Prc=1250000.5 WHERE Ord=1;"
                                  "UPDATE nuk.Zudevu SET Prc=-3000000 WHERE Ord=2"));
        // The first two lines are a supplier's order, printed by the order
        // button of the line they stand on; the longest item codes.
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton Ready-mix Supplies of the North');"
                                  "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar) VALUES ('P1',10,5,'2026-05-04');"
                                  "UPDATE nuk.Zudevu SET Spk=10,SpkOrder=5,ItemSpk='01.01.01.00'||(19+Ord),"
                                  "ItemSpkTeur=ItemKblTeur||' of the longest description',ItemSpkYm='m3' WHERE Ord<3;"
                                  "UPDATE nuk.Zudevu SET TarOrderAtar=date_trunc('day',now()),ItemNuk='01.01.01.0020'"));
        Zudevu::TMain main(*m_dm);
        main.IsActive = [] { return false; };
        main.resize(1366, 740);
        main.show();
        QVERIFY(main.ShowWindow());
        main.ExecPreRep = [&](Zudevu::TZudevuPreRep &d) {
            d.PrepareShow();
            d.CheckBox1->setChecked(sum);
            d.CheckBox3->setChecked(only);
            return true;
        };
        // The ordered lines, as the user shows them, standing on the first.
        QTest::mouseClick(main.StatusGroup->button(Zudevu::TSiteOrderFilter::Ordered), Qt::LeftButton);
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 1));
        PrintEntryWalk walk;
        walk.RunEveryEntryOf(&main);
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        // The site-orders report and the supplier's order.
        QVERIFY2(walk.Printouts() >= 2, qPrintable(walk.entries.join(QStringLiteral(", "))));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        // Every printed total is compared: the supplier order's with its
        // lines, the report's (with or without its lines) with its rows or
        // its projects' totals.
        QVERIFY2(walk.otherTotals.isEmpty(), qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        QTEST(walk.totalsChecked, "compared");
        // Every print entry of the window was walked.
        const QStringList unwalked = walk.Unwalked(&main, {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(tst_ZudevuRep)
#include "tst_ZudevuRep.moc"
