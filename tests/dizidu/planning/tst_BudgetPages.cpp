// The contract tab's two budget pages with the budget module in the window,
// on a 1366×768 screen, as the user works them: the framework shares of the
// contract per resource (a share the clause cannot give is refused with the
// remainder), and the items with their links, filtered by "הצג", linked
// through "צור קישור".
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/ConectionTo_tkz.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/ContractPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"
#include "tests/support/ScriptedPlanningDialogs.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Answers message and error boxes while a test is blocked in them. A modal box runs its own event
// loop, in which this timer still fires: every 10 ms it looks at the active modal window, keeps
// the text of a TMsg or TErrorMsg and closes it with 1. Other dialogs are left alone. A test
// creates it first and checks the collected texts at the end, so an unexpected box shows up as a
// failure and does not hang the run.
class ModalDriver : public QObject
{
public:
    ModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!w || !w->isVisible())
                return;
            if (auto *msg = qobject_cast<TMsg *>(w)) {
                // The text is taken before done closes the box.
                messages << msg->Text();
                msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(w)) {
                errors << err->Memo1->toPlainText();
                err->done(1);
            }
        });
        m_timer.start(10);
    }
    QStringList messages, errors;

private:
    QTimer m_timer;
};

// Grants each right asked for but is not a super user and has no setup flags on, so the pages open
// through the ordinary rights check.
class AllRights : public TRightsContext
{
public:
    bool HasRight(const QString &) override { return true; }
    bool IsSuperUser() override { return false; }
    int Customer() override { return 0; }
    bool SetupFlag(const QString &) override { return false; }
};

// Clicks the tab with the mouse where a call to setCurrentWidget would do, so that the page is
// changed the way a user changes it. The page must be one of the tabs, or there is no rectangle to
// click.
void clickTab(QTabWidget *pages, QWidget *page)
{
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

// The dataset a grid shows, reached through its data source. Both must be connected already, as
// neither pointer is checked.
TDataSet &shown(TNukGrid *grid)
{
    return *grid->DataSource()->DataSet();
}

} // namespace

// Works the real main window over a fresh database for each test. Two contracts, 0003 and 0004,
// draw on one budget clause worth 100; the tests open 0003's pages, click and type there, and
// check both the grids and the stored rows.
class tst_BudgetPages : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    // The window gets the addresses of m_rights and m_index, so they are members that outlive it.
    AllRights m_rights;
    OfflineIndexService m_index;
    // Belongs to m_main and is valid only as long as the window is.
    TContractPage *m_page = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        InstallMessageBoxes();
        InstallErrorMsg();
        InstallPlanningFacet();
    }
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        m_db = std::make_unique<TestDatabase>();
        // The budget pages are customers 1000 and 1070's.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Mash,IsSp) VALUES "
                                  "('12','0003',0,'שלד',2,1,'M1',0),('12','0004',0,'גמר',2,1,'M1',0)"));
        // Clause 1 of the project: budget of M1 100 (one unit, 1 × 100).
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSa (Pr,Num,Prk,TatPrk,Sa,Teur) VALUES ('12',1,'01','02','003','בטון')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp) VALUES ('12','S1')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzPrk (Pr,Prk) VALUES ('12','01')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzKK (Pr,Pakal,Num,Sp,Kam) VALUES ('12',0,1,'S1',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) VALUES ('12',0,1,'M1',1,100)"));
        // The items come to 60 + 50 + 5 = 115. Item 0003 has tkz_LoLekishur set and so is not
        // counted among the items waiting for a link.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) VALUES "
                                  "('12','0003',0,'0001','יציקה',1,60,1,0),('12','0003',0,'0002','טפסות',1,50,1,0),"
                                  "('12','0003',0,'0003','ברזל',1,5,1,1)"));
        // Contract 0004 already holds 60 % of the clause and 0003 holds 0 %, which leaves 40 % for
        // the tests to give out. The clause is named by its three parts in tkzSa joined with dots,
        // 01.02.003.
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzMisgeret (Pr,Tpr,Num,Pakal,Mash,Sa,KamSa,Kam,Prc,Ahuz) VALUES "
                                  "('12','0004',1,0,'M1','01.02.003',1,1,100,60),"
                                  "('12','0003',1,0,'M1','01.02.003',1,1,100,0)"));
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        // The loop switch, the rights and the index service are set before FormCreate, and the
        // data module is created before it as well, because the form is set up on top of them.
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->setGeometry(0, 0, 1366, 768);
        m_main->show();
        // Clicks and the visibility checks need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_page = m_main->ContractPage;
        QVERIFY(m_page);
        clickTab(m_main->PageControl1, m_main->TabHoz);
    }
    void cleanup()
    {
        // The window goes before the module whose datasets its grids show, and the module before
        // its database. The pointers are cleared so that nothing keeps the address of a deleted
        // object.
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        m_db.reset();
        ResetCustomerNumberCache();
    }

    void frameworkShares()
    {
        ModalDriver driver;
        QVERIFY(m_page->Tab_tkz->isEnabled());
        clickTab(m_page->PageControl2, m_page->Tab_tkz);
        QCOMPARE(m_page->PageControl2->currentWidget(), m_page->Tab_tkz);
        TDataSet &shares = shown(m_page->NukGrid16);
        // One resource, with one share of this contract under it.
        QCOMPARE(shown(m_page->NukGrid17).RecordCount(), 1);
        QCOMPARE(shares.RecordCount(), 1);
        QVERIFY(m_page->NukGrid16->isVisible());
        QVERIFY(m_page->NukGrid16->geometry().width() > 600);

        shares.Edit();
        // One more than the 40 that remain beside 0004's 60. The message must name the remainder,
        // and the stored share must still be 0.
        shares.FieldByName(QStringLiteral("Ahuz")).SetAsFloat(41);
        // As the grid posts a row the user leaves: under the window's guard.
        GuardedCall([&] { m_page->NukGrid16->CheckAndPost(&shares); });
        QCOMPARE(driver.messages.value(0), QStringLiteral("סה\"כ נותר לכיסוי מסעיף זה - 40.0"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Ahuz FROM nuk.tkzMisgeret WHERE Tpr='0003'")).toDouble(), 0.0);
        // A refused save can leave the row in edit with the 41 in it, so it is given up before the
        // next try.
        if (shares.IsEditing())
            shares.Cancel();

        shares.Edit();
        // Exactly the remainder: 60 + 40 = 100 is still allowed, so the limit itself is included.
        shares.FieldByName(QStringLiteral("Ahuz")).SetAsFloat(40);
        // As the grid posts a row the user leaves: under the window's guard.
        GuardedCall([&] { m_page->NukGrid16->CheckAndPost(&shares); });
        QCOMPARE(m_db->value(QStringLiteral("SELECT Ahuz FROM nuk.tkzMisgeret WHERE Tpr='0003'")).toDouble(), 40.0);
        // The framework total of the contract: 1 × 1 × 100 × 40 %.
        auto *total = m_main->findChild<QLineEdit *>(QStringLiteral("Edit6"));
        QVERIFY(total);
        QVERIFY2(total->text().startsWith(QStringLiteral("40")), qPrintable(total->text()));
        QVERIFY(total->isVisible());
        // Only error boxes are checked here, as the refusal above has left its message in the
        // other list.
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
    }

    void linkItemsFromThePage()
    {
        ModalDriver driver;
        clickTab(m_page->PageControl2, m_page->Tab_tkz2);
        QCOMPARE(m_page->PageControl2->currentWidget(), m_page->Tab_tkz2);
        TDataSet &items = shown(m_page->NukGrid18);
        QCOMPARE(items.RecordCount(), 3);
        // "לא מקושרים": the two items for linking.
        QTest::mouseClick(m_page->RadioGroup5Items[1], Qt::LeftButton);
        // Of the three items, none is linked yet and 0003 is not for linking, which leaves 0001
        // and 0002.
        QCOMPARE(items.RecordCount(), 2);

        QStringList linkedItems;
        ScriptedPlanningDialogs dialogs(*DM_tkz);
        // Stands in for the link dialog and returns what it would: 1 for OK, 2 for cancel. If the
        // clause list of the resource does not hold exactly one clause it cancels, nothing is
        // linked and the counts below fail.
        dialogs.linkDialog = [&](TDM_tkz &facet, const TDataSet &row, const QList<QString> &selected) {
            // The clause list of the row's resource, as the dialog shows it.
            linkedItems = selected;
            if (facet.Tb_tkzSa->RecordCount() != 1)
                return 2;
            facet.LinkItemsToClause(row.FieldByName(QStringLiteral("Pr")).AsString(),
                                    row.FieldByName(QStringLiteral("Tpr")).AsString(), selected, 0, 1);
            return 1;
        };
        // Nothing is marked in the grid; the button must then hand over the row the grid stands
        // on.
        QVERIFY(items.Locate(QStringLiteral("Sa"), QStringLiteral("0002")));
        QTest::mouseClick(m_page->SpeedButton19, Qt::LeftButton);
        QCOMPARE(linkedItems, QStringList{QStringLiteral("0002")});
        // The page refreshes itself after OK: only 0001 is still unlinked, and the third choice
        // shows the one item now linked.
        QCOMPARE(items.RecordCount(), 1);
        QTest::mouseClick(m_page->RadioGroup5Items[2], Qt::LeftButton);
        QCOMPARE(items.RecordCount(), 1);
        QCOMPARE(items.FieldByName(QStringLiteral("SaDisp")).AsString(), QStringLiteral("01.02.003"));
        // The item costs 1 × 50 against the clause's 100, so 50 %.
        QCOMPARE(items.FieldByName(QStringLiteral("Ahuz")).AsFloat(), 50.0);
        QVERIFY2(driver.messages.isEmpty() && driver.errors.isEmpty(),
                 qPrintable((driver.messages + driver.errors).join(QLatin1Char('\n'))));
    }

    // OK in the link dialog with no budget clause to link to says so and
    // keeps the dialog; nothing is linked.
    void linkWithoutClauseSays()
    {
        clickTab(m_page->PageControl2, m_page->Tab_tkz2);
        TDataSet &items = shown(m_page->NukGrid18);
        QVERIFY(items.Locate(QStringLiteral("Sa"), QStringLiteral("0002")));
        // With the clause dataset closed the dialog has no clause to offer.
        DM_tkz->Tb_tkzSa->Close();
        bool openAfterOk = false;
        QStringList messages;
        // ShowConectionToTkz blocks until its dialog closes, so the clicks are queued beforehand
        // and run inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TConectionTo_tkz *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The message box answered as the user would.
            QTimer::singleShot(50, [&] {
                if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                    messages << msg->Text();
                    msg->done(1);
                }
            });
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
            // Taken between OK and cancel: the dialog must still be open after the message. Cancel
            // then closes it, which gives the result 2 below.
            openAfterOk = dialog->isVisible();
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
        });
        QCOMPARE(ShowConectionToTkz(*DM_tkz, items, {}), 2);
        QVERIFY(openAfterOk);
        QCOMPARE(messages, QStringList{QStringLiteral("יש לבחור סעיף תקציב לקישור: אין סעיף תקציב של משאב זה.")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.tkzLinkToContracts WHERE Sa='0002'")).toInt(), 0);
    }

    // The project's budget per resource is rebuilt when the project opens
    // (built once before, it would keep the old prices); the framework box
    // and the colour of the items total follow each contract's items total.
    void projectOpenAndItemsTotal()
    {
        // Read through the module's own connection, where the budget per resource is built.
        const auto budget = [] {
            return SelectFloat(DM->DB, QStringLiteral("SELECT SUM(Alut) AS Result FROM TmpTkz WHERE Pr='12'"));
        };
        // Moves the datasets and then calls the list boxes' change handlers itself, as choosing a
        // project and then a contract in the window would. The project goes first, since the
        // contracts listed depend on it.
        const auto contract = [this](const char *tpr) {
            QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
            m_main->NukListBoxNoDb1Change();
            QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QLatin1String(tpr)));
            m_main->NukListBoxNoDb2Change();
        };
        contract("0003");
        QCOMPARE(budget(), 100.0);
        // The same project is opened again after the price went from 100 to 200. With one unit the
        // budget must become 200; a table kept from the first opening would still give 100.
        m_db->exec(QStringLiteral("UPDATE nuk.tkzBpraz SET Prc=200"));
        contract("0003");
        QCOMPARE(budget(), 200.0);

        auto *framework = m_main->findChild<QLineEdit *>(QStringLiteral("Edit6"));
        auto *items = m_main->BoqPage->Edit2;
        QVERIFY(framework && items);
        // The items view totals its items: 0003's 115 against a framework
        // share of 0 turns the total red.
        clickTab(m_main->PageControl1, m_main->TabKK_Ragil);
        QVERIFY(DM->Tb_KK->Active());
        QVERIFY2(items->styleSheet().contains(QStringLiteral("red")), qPrintable(items->styleSheet()));
        // 0004: 60 % of 100 and no items: the total box is white again.
        contract("0004");
        // The share's own row in tkzMisgeret still has the price 100, so the raise to 200 above
        // does not move it: 1 × 1 × 100 × 60 % = 60. The items total of 0 does not exceed that.
        QVERIFY2(framework->text().startsWith(QStringLiteral("60")), qPrintable(framework->text()));
        QVERIFY2(!items->styleSheet().contains(QStringLiteral("red")), qPrintable(items->styleSheet()));
    }

    // The item details panel's "תקציב": the clause the item is linked to,
    // and its "..." button linking the item shown.
    void itemDetailsLinkedClause()
    {
        ModalDriver driver;
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0003")));
        m_main->NukListBoxNoDb2Change();
        clickTab(m_main->PageControl1, m_main->TabKK_Ragil);
        QVERIFY(DM->Tb_KK->Active());
        TBoqPage *boq = m_main->BoqPage;
        QTest::mouseClick(boq->SpeedButton7, Qt::LeftButton);
        clickTab(boq->PageControl3, boq->Tab_Sa_tkz);
        // The panel follows the current item, so the test moves to the unlinked 0002 before it
        // looks at the empty clause box.
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0002")));
        QVERIFY(boq->EditTeurSaTkz->isVisible());
        QCOMPARE(boq->EditTeurSaTkz->text(), QString());
        QVERIFY(boq->NukListBtn19->isEnabled());

        QStringList linked;
        ScriptedPlanningDialogs dialogs(*DM_tkz);
        dialogs.linkDialog = [&](TDM_tkz &facet, const TDataSet &row, const QList<QString> &selected) {
            linked << row.FieldByName(QStringLiteral("Sa")).AsString();
            facet.LinkItemsToClause(row.FieldByName(QStringLiteral("Pr")).AsString(),
                                    row.FieldByName(QStringLiteral("Tpr")).AsString(),
                                    selected.isEmpty() ? QList<QString>{row.FieldByName(QStringLiteral("Sa")).AsString()}
                                                       : selected,
                                    0, 1);
            return 1;
        };
        QTest::mouseClick(boq->NukListBtn19, Qt::LeftButton);
        QCOMPARE(linked, QStringList{QStringLiteral("0002")});
        // 1 is the Num of the clause in tkzSa, handed over by the scripted dialog and read back
        // from the stored link.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Num FROM nuk.tkzLinkToContracts WHERE Tpr='0003' AND Sa='0002'")).toInt(),
                 1);
        // The box must show the clause's description at once, without the user leaving the item
        // and coming back.
        QCOMPARE(boq->EditTeurSaTkz->text(), QStringLiteral("בטון"));
        // Another item, not linked: nothing; back: the clause again.
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0001")));
        QCOMPARE(boq->EditTeurSaTkz->text(), QString());
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0002")));
        QCOMPARE(boq->EditTeurSaTkz->text(), QStringLiteral("בטון"));
        QVERIFY2(driver.messages.isEmpty() && driver.errors.isEmpty(),
                 qPrintable((driver.messages + driver.errors).join(QLatin1Char('\n'))));
    }
};

// These tests show real widgets, so they need a full QApplication.
QTEST_MAIN(tst_BudgetPages)
#include "tst_BudgetPages.moc"
