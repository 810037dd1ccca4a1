// The supplier-orders browser offscreen on a 1366×768 screen: the buttons
// each user gets, the portal refusal, the slow-network refusal, cancel and
// restore as the user sees them, the printout's choice of lines, and the
// main window's way in.
#include "tests/support/Screen1366.h"
#include "zudevu/DM.h"
#include "zudevu/Main.h"
#include "zudevu/SpkZudevu.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/report/QRPrinter.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/OrderRep.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <memory>

using Zudevu::TSpkZudevu;

static TScreen1366 screen1366;

class tst_SpkZudevu : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

    std::unique_ptr<TSpkZudevu> browser(int role, bool slowNet = false)
    {
        auto w = std::make_unique<TSpkZudevu>(*m_dm);
        w->Role = role;
        w->SlowNet = slowNet;
        w->resize(1366, 740);
        w->show();
        // "כולם" dates: the fixture's orders are of other days.
        w->RadioGroup1->button(2)->click();
        return w;
    }
    bool locate(TSpkZudevu &w, int num)
    {
        return w.Tb_SpkZudevu->Locate(QStringLiteral("Num"), num);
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
        m_ui.user = QStringLiteral("user1");
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Mall',1,0);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton Ltd'),(20,'Steel Ltd');"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,HufakBy,Tar,Nishlah_Laportal) VALUES "
            "('P1',10,1,'USER1',LOCALTIMESTAMP - interval '3 day',0),"
            "('P1',10,2,'dana',LOCALTIMESTAMP - interval '3 day',0),"
            "('P2',20,3,'dana',LOCALTIMESTAMP - interval '3 day',1);"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,Kam,Prc,HufakBy,Meushar,MeusharZiud) VALUES "
            "(7,'P1',10,2,'A','Cement',2,30,'dana',1,1),(8,'P1',10,2,'B','Sand',5,10,'dana',1,1),"
            "(9,'P1',10,1,'C','Gravel',1,5,'USER1',1,1)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Delete and cancel are the producer's own (whatever the capitals) or
    // the buyer's; the lines follow the order.
    void buttons_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("num");
        QTest::addColumn<bool>("may");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("approver, another's order") << 2 << 2 << false << QStringList{"A", "B"};
        QTest::newRow("approver, own order in capitals") << 2 << 1 << true << QStringList{"C"};
        QTest::newRow("buyer, another's order") << 3 << 2 << true << QStringList{"A", "B"};
    }
    void buttons()
    {
        QFETCH(int, role);
        QFETCH(int, num);
        QFETCH(bool, may);
        QFETCH(QStringList, items);
        auto w = browser(role);
        QVERIFY(locate(*w, num));
        QCOMPARE(w->SpeedButton1->isEnabled(), may);
        QCOMPARE(w->SpeedButton3->isEnabled(), may);
        QCOMPARE(w->SpeedButton3->text(), QStringLiteral("ביטול\nהזמנה"));
        QStringList got;
        for (w->Tb_Zudevu->First(); !w->Tb_Zudevu->Eof(); w->Tb_Zudevu->Next())
            got << w->Tb_Zudevu->FieldByName(QStringLiteral("ItemSpk")).AsString();
        QCOMPARE(got, items);
        // The grids lie under the buttons, inside the screen.
        QVERIFY(w->NukGrid1->geometry().top() > w->SpeedButton1->geometry().bottom());
        QVERIFY(w->NukGrid2->geometry().top() > w->NukGrid1->geometry().bottom());
        QVERIFY(w->SpeedButton6->mapTo(w.get(), QPoint(0, 0)).x() >= 0);
        QVERIFY(w->NukGrid2->mapTo(w.get(), QPoint(0, w->NukGrid2->height())).y() <= 740);
    }

    // Two buyers change one supplier order at once: the other buyer's
    // remark is written in a transaction that this buyer's save waits
    // behind. This save is refused as "updated by another user"; the other's
    // remark stays.
    void anotherBuyersChange()
    {
        auto w = browser(3);
        QVERIFY(locate(*w, 2));
        w->Tb_SpkZudevu->Edit();
        w->Tb_SpkZudevu->FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("mine"));
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE SpkZudevu SET Rem='theirs' WHERE Num=2")});
        const QString error = ErrorShownBy([&] { w->Tb_SpkZudevu->Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.SpkZudevu WHERE Num=2")).toString(),
                 QStringLiteral("theirs"));
        w->Tb_SpkZudevu->Cancel();
    }

    // An order sent to the supplier portal is not edited; another one is.
    void portal()
    {
        auto w = browser(3);
        QVERIFY(locate(*w, 3));
        QVERIFY_THROWS_EXCEPTION(NukAbort, w->Tb_SpkZudevu->Edit());
        QCOMPARE(m_ui.messages, QStringList{"נשלח לפורטל. לא ניתן לעדכן."});
        QVERIFY(locate(*w, 2));
        w->Tb_SpkZudevu->Edit();
        w->Tb_SpkZudevu->FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("gate 2"));
        w->Tb_SpkZudevu->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.SpkZudevu WHERE Num=2")).toString(),
                 QStringLiteral("gate 2"));
    }

    // A slow-network user with every date, project and supplier is moved to
    // the first project, told so when a box made the choice.
    void slowNet()
    {
        auto w = browser(3, true);
        QCOMPARE(w->NukListBoxNoDb1->currentData().toString(), QStringLiteral("P1"));
        QVERIFY(m_ui.messages.isEmpty());
        w->NukListBoxNoDb2->setCurrentIndex(1); // one supplier: projects may be all
        w->NukListBoxNoDb1->setCurrentIndex(0);
        QCOMPARE(w->NukListBoxNoDb1->currentData().toString(), QString());
        w->NukListBoxNoDb2->setCurrentIndex(0); // all suppliers again
        QCOMPARE(w->NukListBoxNoDb1->currentData().toString(), QStringLiteral("P1"));
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY(m_ui.messages[0].startsWith(QStringLiteral("לא ניתן לבחור את כל הפרויקטים ואת כל הספקים.")));
        QCOMPARE(w->Tb_SpkZudevu->RecordCount(), 2);
    }

    // Cancel and restore from the button: the caption turns, the lines
    // shown are the saved ones, and restore brings them back.
    void cancelRestore()
    {
        auto w = browser(3);
        QVERIFY(locate(*w, 2));
        w->SpeedButton3->click();
        QVERIFY(locate(*w, 2));
        QCOMPARE(w->SpeedButton3->text(), QStringLiteral("שיחזור\nהזמנה"));
        QCOMPARE(w->Tb_SpkZudevu->FieldByName(QStringLiteral("Mevutal")).DisplayText(), QStringLiteral("כן"));
        QCOMPARE(w->Tb_Zudevu->RecordCount(), 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Zudevu WHERE SpkOrder=2")).toInt(), 0);
        // The printout of the cancelled order reads its saved lines.
        int rows = -1;
        w->AskPrintChoice = [] { return 0; };
        w->PreviewReport = [&rows](TOrderRep &rep) {
            rep.Query->Open();
            rows = rep.Query->RecordCount();
        };
        w->SpeedButton7->click();
        QCOMPARE(rows, 2);
        QVERIFY(w->SpeedButton7->isEnabled());
        w->SpeedButton3->click();
        QVERIFY(locate(*w, 2));
        QCOMPARE(w->SpeedButton3->text(), QStringLiteral("ביטול\nהזמנה"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Zudevu WHERE SpkOrder=2")).toInt(), 2);
        // Printing every order of the filter reads only linked lines.
        w->AskPrintChoice = [] { return 1; };
        w->SpeedButton7->click();
        QCOMPARE(rows, 3);
    }

    // Every printout of the browser, found from its print button and menu,
    // the print's choice answered as a user does (the current order or
    // every order of the filter), on lines of 9-digit and negative amounts,
    // the longest item codes and long names: each amount, date and code
    // prints whole, on one line inside its cell and read back from the PDF,
    // and every total is the sum of its rows.
    void everyPrintoutPrintsValuesWhole_data()
    {
        QTest::addColumn<bool>("all");
        // One order's total per printed order: the English print is of
        // the current order alone.
        QTest::addColumn<int>("compared");
        QTest::newRow("the current order") << false << 1 + 1 + 1;
        QTest::newRow("every order") << true << 2 + 1 + 2;
    }
    void everyPrintoutPrintsValuesWhole()
    {
        QFETCH(bool, all);
        m_db->exec(QStringLiteral(
            "UPDATE dbkbl.Spk SET Name='Beton Ready-mix Supplies of the Northern District' WHERE Spk=10;"
            "UPDATE nuk.Zudevu SET Kam=250,Prc=1250000.5,ItemSpk='01.01.01.0020',"
            "ItemSpkTeur='Ready-mix concrete B-30 pumped to upper floors, additives',ItemSpkYm='m3' WHERE Ord=7;"
            "UPDATE nuk.Zudevu SET Kam=3,Prc=-3000000,ItemSpk='01.01.01.0007' WHERE Ord=8;"
            "UPDATE nuk.Zudevu SET Kam=1,Prc=123456789.12,ItemSpk='01.01.01.9990' WHERE Ord=9"));
        auto w = browser(3);
        QVERIFY(locate(*w, 2));
        // The print's choice, answered in its own window.
        int asked = 0;
        QTimer answer;
        connect(&answer, &QTimer::timeout, &answer, [&] {
            auto *d = qobject_cast<Zudevu::TSpkZudevuPreRep *>(QApplication::activeModalWidget());
            if (d && QTest::qWaitForWindowExposed(d)) {
                ++asked;
                // On the choice's mark, where a user clicks (at the right
                // in a right-to-left window).
                QRadioButton *choice = all ? d->All : d->Chosen;
                const int x = choice->isRightToLeft() ? choice->width() - 8 : 8;
                QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(x, choice->height() / 2));
                QCOMPARE(choice->isChecked(), true);
                QTest::mouseClick(d->OkBtn, Qt::LeftButton);
            }
        });
        answer.start(10);
        PrintEntryWalk walk;
        walk.RunEveryEntryOf(w.get());
        answer.stop();
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        // "הדפס" and the sorted print ask; the English one prints the
        // current order.
        QCOMPARE(asked, 2);
        QCOMPARE(int(walk.Printouts()), 3);
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        QVERIFY2(walk.otherTotals.isEmpty(), qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        QTEST(walk.totalsChecked, "compared");
        const QStringList unwalked = walk.Unwalked(w.get(), {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        // The codes and the order's sum read back whole.
        QString text;
        for (const KeptPrintout &out : walk.Kept())
            text += PdfTextOf(out.pages);
        if (!text.isEmpty()) {
            for (const char *value : {"01.01.01.0020", "01.01.01.0007", "312,500,125"})
                QVERIFY2(text.contains(QLatin1String(value)), value);
            // The other order's line, printed only with every order.
            QCOMPARE(text.contains(QStringLiteral("01.01.01.9990")), all);
        }
    }

    // The main window's supplier-orders button opens the browser, and its
    // "..." narrows the site orders to the browser's current order.
    void fromMainWindow()
    {
        m_ui.role = 3;
        Zudevu::TMain main(*m_dm);
        main.IsActive = [] { return false; };
        main.resize(1366, 740);
        main.show();
        QVERIFY(main.ShowWindow());
        QVERIFY(main.SpkOrdersBtn->isEnabled());
        int shown = 0;
        QTimer::singleShot(0, [&] {
            TSpkZudevu *b = main.SpkBrowser();
            ++shown;
            b->RadioGroup1->button(2)->click();
            QVERIFY(b->Tb_SpkZudevu->Locate(QStringLiteral("Num"), 2));
            b->close();
        });
        main.ChooseOrderBtn->click();
        QCOMPARE(shown, 1);
        QVERIFY(main.OrderChosen->isChecked());
        QStringList ords;
        for (m_dm->Tb_Zudevu->First(); !m_dm->Tb_Zudevu->Eof(); m_dm->Tb_Zudevu->Next())
            ords << m_dm->Tb_Zudevu->FieldByName(QStringLiteral("Ord")).AsString();
        ords.sort();
        QCOMPARE(ords, (QStringList{"7", "8"}));
    }
};

QTEST_MAIN(tst_SpkZudevu)
#include "tst_SpkZudevu.moc"
