// The contract tab as a user meets it: the tab opens on the contract's
// advances and files; the status box's rule for a user without the right
// to edit approved contracts; the contractor's box (Delete clears, Alt+Down
// opens the list under it, the list's search bound, never spliced into the
// statement); the escalation group; the budget pages waiting for their
// module; screenshots of the general and advances pages in both languages.
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/ContractPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "ui/controls/HlpKablanim.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/MissingPartRefusal.h"
#include "tests/support/QuietResourceBudget.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBRadioGroup.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"
#include "core/lib/IndexServiceHttp.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Screenshots go to the contract-page folder under NUK_TEST_OUT, or under the system's temp folder
// when that variable is not set. The folder is made here because QPixmap's save does not create
// missing directories.
QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/contract-page");
    QDir().mkpath(dir);
    return dir;
}

// Message boxes read and closed; the error window read and closed.
class ModalDriver : public QObject
{
public:
    // A modal box runs its own event loop inside the call that raised it, so the test's line stays
    // blocked until the box closes. The timer keeps ticking in that inner loop, every 10 ms, and
    // closes the box from there. A driver therefore has to exist before the step that may raise a
    // box, which is why the tests create it before open().
    ModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // A dialog that is not showing yet is left for a later tick.
            if (!w || !w->isVisible())
                return;
            if (auto *msg = qobject_cast<TMsg *>(w)) {
                // The text is read before the box is closed. Modal dialogs of other kinds match
                // neither cast and stay open, so a test that opens one must close it itself.
                messages << msg->Text();
                msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(w)) {
                errors << err->Memo1->toPlainText();
                err->done(1);
            }
        });
        m_timer.start(10);
    }
    // Kept in the order the boxes came. The two kinds are held apart, and tests that accept either
    // join the lists.
    QStringList messages, errors;

private:
    QTimer m_timer;
};

// The window with the rights a test gives.
class RightsMain : public QuietMain
{
public:
    // Names of the columns to refuse. Empty grants everything, and since HasRight looks here on
    // each call, a test can take a right away after the window is open.
    QSet<QString> denied;
    bool HasRight(TDatabase *, const QString &column) override { return !denied.contains(column); }
};

class AllRights : public TRightsContext
{
public:
    bool HasRight(const QString &) override { return true; }
    bool IsSuperUser() override { return false; }
    int Customer() override { return 0; }
    bool SetupFlag(const QString &) override { return false; }
};

// Selects the box's text as Ctrl+A does, then types as a keyboard sends
// Hebrew letters (as text).
void typeText(QWidget *box, const QString &text)
{
    // With the whole text selected, the first letter typed replaces what the box held, so the
    // result does not depend on the stored value.
    QTest::keyPress(box, Qt::Key_Control);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(box, Qt::Key_Control);
    for (const QChar c : text) {
        // QTest's key functions take a Qt key or a char, and a Hebrew letter fits neither, so the
        // letter travels as the event's text with key code 0. sendEvent delivers at once: the box
        // has handled each letter before the next one is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &release);
    }
}

// Clicks the middle of the page's tab, so the change takes the path of a user's click and the
// window can still refuse it; termsWaitForSave counts on that. The page must be one of the pages
// in this tab widget, since its index is looked up there.
void clickTab(QTabWidget *pages, QWidget *page)
{
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

} // namespace

// Each test fills a fresh database and brings up the whole window over it, through open() or, with
// rows of its own, through showWindow(). The data module is the global DM, which the tests read as
// well, so two windows cannot be up at once and cleanup() has to take everything down before the
// next test.
class tst_ContractPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Created by showWindow() and deleted by cleanup(), because the window must go at a set point,
    // ahead of DM and the database.
    RightsMain *m_main = nullptr;
    // The window and DM are given bare pointers to these objects. As members of the test class
    // they outlive each window and data module made here.
    QuietResourceBudget m_resourceBudget;
    AllRights m_rights;
    OfflineIndexService m_index;
    // Borrowed from the window, which is what cleanup() deletes; valid from showWindow() until
    // then.
    TContractPage *m_page = nullptr;

    // Project 12; contract 0003 (status as given) with contractor -1001,
    // escalation on, two advances and a file; contractors -1001 and -1002.
    void open(int status, bool contractors = true, int customer = 0)
    {
        // The rows have to be in place before showWindow() at the end, as the window and its data
        // module are built over the database as it stands.
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
        // Leaving the suppliers out does not empty the contractor's box: the contract row below
        // carries the contractor's code and name itself.
        if (contractors) {
            m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1001,'קבלן ג'),(-1002,'חשמל בע\"מ')"));
            // K1 ties contractor -1001 to the engagement that engagementDescription adds, whose
            // Kbl is K1 too.
            m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsKbl,Hp,SpkHH) VALUES "
                                      "(-1001,1,'511111111','K1'),(-1002,1,'522222222','K2')"));
        }
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblCode,Hoz_KblName,Sug,Status,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,"
            "Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,Hoz_MddValBasis,Hoz_Mik,DivOver100Int,OfenTash) VALUES "
            "('12','0003',0,'אינסטלציה',-1001,'קבלן ג',3,%1,0,0,0,100,1,901,'2024-01-15',100,10,1,4)")
                       .arg(status));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (901,'תשומות בניה',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,Meushar0,Meushar,MovedToHH) VALUES "
                                  "('12','0003',0,1,50000,1,1,0),('12','0003',0,2,25000,1,0,0)"));
        // The existing statuses are removed so that the list holds just these three. Their Hebrew
        // names start with three different letters, so one typed letter is enough to pick a
        // status: ב gives 1, מ gives 2 and ח gives 3.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctStatusHoz; INSERT INTO nuk.ctStatusHoz (Status,LengCode,Teur) VALUES "
                                  "(1,1,'בהכנה'),(2,1,'מאושר'),(3,1,'חתום'),(1,2,'Draft'),(2,2,'Approved'),(3,2,'Signed')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHozFiles (Pr,Tpr,FileNum,Teur,Path) VALUES ('12','0003',1,'חוזה','1.pdf')"));
        showWindow();
    }
    // The window over the database as it stands, on the contract's terms.
    void showWindow()
    {
        // The customer number is cached, and each test may store another one in Setup.Kbl. Without
        // the reset a window could start with the number of the test before it.
        ResetCustomerNumberCache();
        m_main = new RightsMain;
        m_main->RunsMessageLoop = false;
        // The rights and the index service are handed over before the data module is created and
        // before FormCreate, so both are there for whatever start-up asks of them.
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        // Customers 1000 and 1070 keep a resource budget, the planning
        // facet's: here only counted.
        DM->ProjectResourceBudget = &m_resourceBudget;
        m_main->FormCreate();
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        // ContractPage is taken after FormCreate, and the tab is then reached by a real click, so
        // each test starts with the contract tab in front and its first inner page showing.
        m_page = m_main->ContractPage;
        QVERIFY(m_page);
        clickTab(m_main->PageControl1, m_main->TabHoz);
        QCOMPARE(m_main->PageControl1->ActivePage(), m_main->TabHoz);
    }
    // Reads the table and not the data set, so a status that has been edited but not posted does
    // not show here. Comparing the two tells a saved change from a pending one.
    int storedStatus()
    {
        return m_db->value(QStringLiteral("SELECT Status FROM nuk.Tpr WHERE Pr='12' AND Tpr='0003' AND Num=0")).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once for the whole run, ahead of the first test, so that messages and errors come
        // up as the TMsg and TErrorMsg windows ModalDriver looks for.
        InstallMessageBoxes();
        InstallErrorMsg();
    }
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void cleanup()
    {
        // The window goes first because its boxes and grids show DM's tables, then DM, then the
        // database those tables read. The pointers are set to null so that a second cleanup would
        // do no harm.
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        m_db.reset();
        ResetCustomerNumberCache();
        // A failed check leaves a test function at once, so a test that switched to English could
        // not be relied on to switch back. QtTest runs cleanup() after a failure too.
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    void opensOnTheContract_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void opensOnTheContract()
    {
        QFETCH(bool, english);
        // Language and direction are globals read while the window is built, so they are set
        // before open().
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        ModalDriver driver;
        open(1);
        // The tab is built: no "not yet" note, the inner pages as tabs.
        QVERIFY(m_main->TabHoz->Content->isEnabled());
        QCOMPARE(m_page->PageControl2->count(), 9);
        QCOMPARE(m_page->PageControl2->tabText(0), english ? QStringLiteral("General") : QStringLiteral("כללי"));
        // The contractor's name is data, not interface text, and stays Hebrew in the English run
        // as well.
        QCOMPARE(m_page->DBEdit12->text(), QStringLiteral("קבלן ג"));
        // The escalation group follows its box; so do the advances' index
        // columns.
        QVERIFY(m_page->DBCheckBox13->isChecked());
        QVERIFY(m_page->DBEdit15->isEnabled());
        QCOMPARE(m_page->DBRadioGroup2->ItemIndex(), 1);
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("he");
        m_main->grab().save(outDir() + QStringLiteral("/contract-general-") + lang + QStringLiteral(".png"));

        clickTab(m_page->PageControl2, m_page->TabSheet1);
        QCOMPARE(m_page->PageControl2->currentWidget(), m_page->TabSheet1);
        QCOMPARE(DM->Tb_Mikdamot->RecordCount(), 2);
        QVERIFY(m_page->NukGrid7->hasFocus());
        QVERIFY(m_page->SpeedButton15->isEnabled());
        QCOMPARE(RefusalShownInBothLanguages([] { DM->BillPrintService(); }),
                 MissingPartRefusal(QStringLiteral("ההדפסות של חלק החשבונות"), QStringLiteral("the bills part's prints")));
        // The refusal helper goes through both languages, so the run's own language is set again
        // before the next screenshot or click. The same is done after the budget refusals below.
        HebrewInterface = !english;
        m_main->grab().save(outDir() + QStringLiteral("/contract-advances-") + lang + QStringLiteral(".png"));
        // "חדש" starts the new advance at its first cell that can be typed
        // into, wherever the grid stood.
        m_page->NukGrid7->SetSelectedIndex(m_page->NukGrid7->ColumnByField(QStringLiteral("Meushar"))->Index());
        QTest::mouseClick(m_main->SpeedButton1, Qt::LeftButton);
        QCOMPARE(DM->Tb_Mikdamot->State(), TDataSetState::dsInsert);
        // The grid stood on Meushar, so finding Mik selected shows that the button moved the cell
        // and did not just keep the column.
        QCOMPARE(m_page->NukGrid7->SelectedColumn()->FieldName, QStringLiteral("Mik"));
        // The new advance is dropped here, so that no half-made row is pending while the test goes
        // on to the other pages.
        DM->Tb_Mikdamot->Cancel();

        // Without the budget part (the program always installs it) its
        // pages' orders refuse, naming it: opening either page, linking.
        const QStringList refusal =
            MissingPartRefusal(QStringLiteral("דפי חלק התקציב"), QStringLiteral("the budget part's pages"));
        for (QWidget *budgetPage : {m_page->Tab_tkz, m_page->Tab_tkz2}) {
            QVERIFY(budgetPage->isEnabled());
            QCOMPARE(RefusalShownInBothLanguages([&] {
                         // With the signals blocked, setCurrentWidget only switches the page and
                         // the handler runs from the direct call below. Qt reports a change only
                         // when the current page really changes, so a repeat on the same page
                         // would otherwise not reach the handler.
                         const QSignalBlocker quiet(m_page->PageControl2);
                         m_page->PageControl2->setCurrentWidget(budgetPage);
                         m_page->PageControl2Change();
                     }),
                     refusal);
        }
        QCOMPARE(RefusalShownInBothLanguages([this] { m_page->SpeedButton19Click(); }), refusal);
        HebrewInterface = !english;
        clickTab(m_page->PageControl2, m_page->Tab_HozFiles);
        QCOMPARE(DM->Tb_HozFiles->RecordCount(), 1);
        QVERIFY2(driver.messages.isEmpty() && driver.errors.isEmpty(),
                 qPrintable((driver.messages + driver.errors).join(QLatin1Char('\n'))));
    }

    // Without any supplier the contractor's button is hidden, except for
    // customer 1270, whose chooser works without the list.
    void contractorButtonWithoutSuppliers_data()
    {
        QTest::addColumn<bool>("contractors");
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("shown");
        // The last two rows differ only in the customer, so the button's return in the third is
        // due to 1270 alone.
        QTest::newRow("suppliers") << true << 0 << true;
        QTest::newRow("no supplier") << false << 0 << false;
        QTest::newRow("no supplier, customer 1270") << false << 1270 << true;
    }
    void contractorButtonWithoutSuppliers()
    {
        QFETCH(bool, contractors);
        QFETCH(int, customer);
        QFETCH(bool, shown);
        ModalDriver driver;
        open(1, contractors, customer);
        // isVisible is true only while every parent shows too, so this check needs the contract
        // tab that open() has brought to the front.
        QCOMPARE(m_page->NukListBtn11->isVisible(), shown);
    }

    // The engagement's description shows for customers 1000 and 1070 only,
    // from the company database, and is empty without an engagement.
    void engagementDescription_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("shown");
        // Each empty result has one cause. Customer 1070 may see a description but its contract
        // has no engagement; the other customer's contract has one, but that customer is not shown
        // it.
        QTest::newRow("1000 with an engagement") << 1000 << true << QStringLiteral("שלד בניין א");
        QTest::newRow("1070 without one") << 1070 << false << QString();
        QTest::newRow("another customer") << 0 << true << QString();
    }
    void engagementDescription()
    {
        QFETCH(int, customer);
        QFETCH(bool, linked);
        QFETCH(QString, shown);
        open(1, true, customer);
        // The engagement belongs to project 12 and to K1, the key open() gave contractor -1001.
        // The contract points at it by number, through Pelgar_Hitkashrut.
        m_db->exec(QStringLiteral("INSERT INTO companydb.KblHitkashrut (Hitkashrut,Pr,Kbl,Teur) VALUES (7,'12','K1','שלד בניין א')"));
        if (linked)
            m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Pelgar_Hitkashrut=7 WHERE Pr='12' AND Tpr='0003'"));
        // These rows were written after the window had opened. The test therefore calls the
        // button's handler, leaves the tab and comes back before it reads the box.
        m_main->SpeedButton53Click();
        clickTab(m_main->PageControl1, m_main->TabPratim);
        clickTab(m_main->PageControl1, m_main->TabHoz);
        QCOMPARE(m_page->EditHitkashrutTeur->text(), shown);
        QVERIFY(m_page->EditHitkashrutTeur->isReadOnly());
    }

    void escalationGroup()
    {
        ModalDriver driver;
        open(1);
        TnukColumn *tarBasis = m_page->NukGrid7->ColumnByField(QStringLiteral("TarBasis"));
        QVERIFY(tarBasis);
        QVERIFY(tarBasis->Visible);
        // The contract starts with Hoz_Hit at 1. One click must put the record into edit, disable
        // the group and hide the index columns at once, without waiting for a save.
        m_page->DBCheckBox13->click();
        QVERIFY(!m_page->DBCheckBox13->isChecked());
        QVERIFY(DM->Tb_Tpr->IsEditing());
        QVERIFY(!DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_Hit")).AsBoolean());
        QVERIFY(!m_page->DBEdit15->isEnabled());
        // The column is looked up again instead of using the earlier pointer, so the check does
        // not depend on the same column object surviving the change.
        QVERIFY(!m_page->NukGrid7->ColumnByField(QStringLiteral("TarBasis"))->Visible);
        QVERIFY(!m_page->NukGrid7->ColumnByField(QStringLiteral("MddVal"))->Visible);
        // Cancelling restores Hoz_Hit in the record, and the box and its group must follow the
        // record back without a click.
        DM->Tb_Tpr->Cancel();
        QVERIFY(m_page->DBCheckBox13->isChecked());
        QVERIFY(m_page->DBEdit15->isEnabled());
    }

    // A user without the right to edit approved contracts: a status raised
    // from 2 is saved as the box is left; a status put back to draft stays
    // in edit for the user to decide.
    void statusBoxExit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("editing");
        // Both cases start from stored status 2. Typing ח picks 3, which is in the table once the
        // box is left, with the edit closed. Typing ב picks 1, which shows in the record while the
        // table still holds 2 and the edit stays open.
        QTest::newRow("2 to 3 is posted at once") << QStringLiteral("ח") << 3 << 3 << false;
        QTest::newRow("2 to 1 stays in edit") << QStringLiteral("ב") << 1 << 2 << true;
    }
    void statusBoxExit()
    {
        QFETCH(QString, typed);
        QFETCH(int, shown);
        QFETCH(int, stored);
        QFETCH(bool, editing);
        ModalDriver driver;
        open(2);
        // The right is taken away after the window has opened, so the rule is tested where it
        // applies, on leaving the box.
        m_main->denied = {QStringLiteral("Contracts_EditHoz")};
        // Focus events reach a widget only in an active window. The status rule runs when the box
        // loses the focus, so without activation the test would not trigger it.
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        m_page->NukListBox4->setFocus();
        QVERIFY(m_main->ContractStatusBoxFocused());
        typeText(m_page->NukListBox4, typed);
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Status")).AsInteger(), shown);
        // Leaving the box.
        m_page->DBEdit12->setFocus();
        QVERIFY2(driver.errors.isEmpty() && driver.messages.isEmpty(),
                 qPrintable((driver.messages + driver.errors).join(QLatin1Char('\n'))));
        QCOMPARE(storedStatus(), stored);
        QCOMPARE(DM->Tb_Tpr->IsEditing(), editing);
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
        if (editing)
            DM->Tb_Tpr->Cancel();
    }

    void deleteClearsTheContractor()
    {
        ModalDriver driver;
        open(1);
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        m_page->DBEdit12->setFocus();
        QTest::keyClick(m_page->DBEdit12, Qt::Key_Delete);
        QVERIFY(DM->Tb_Tpr->IsEditing());
        // The name becomes Null, not an empty string. The same key must not bring up the
        // contractors' list either.
        QVERIFY(DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblName")).IsNull());
        QVERIFY(m_page->DBEdit12->text().isEmpty());
        QVERIFY(!ThlpKablanim::Instance()->isVisible());
        DM->Tb_Tpr->Cancel();
        QCOMPARE(m_page->DBEdit12->text(), QStringLiteral("קבלן ג"));
    }

    // Alt (pressed first) and Down open the contractors under the box; the
    // search words are bound, so a quote in them is only text.
    void altDownOpensTheList()
    {
        ModalDriver driver;
        open(1);
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        ThlpKablanim *list = ThlpKablanim::Instance();
        QRect shownAt;
        int rows = -1, found = -1, quoted = -1;
        // The list is modal: the Alt+Down below does not return until it closes, so its steps are
        // queued first and run while it is open. They only store results, because a failing
        // QCOMPARE in here would leave the lambda before Finish and the list would stay open. The
        // -1 values show up if the steps did not run.
        QTimer::singleShot(200, list, [&] {
            // Taken while the list is still up, in screen coordinates. It is compared further down
            // with the lower edge of the box, also mapped to the screen, allowing 4 pixels.
            shownAt = list->frameGeometry();
            rows = DM->Tb_Kablanim->RecordCount();
            list->FilterText->setText(QStringLiteral("חשמל"));
            list->FilterBtn->setChecked(true);
            list->FilterBtnClick();
            found = DM->Tb_Kablanim->RecordCount();
            // Spliced into the statement, the quote would end the search text and OR 1=1 could
            // match both contractors. As a bound value it is a name nobody has, so no row is
            // found.
            list->FilterText->setText(QStringLiteral("x' OR 1=1 --"));
            list->FilterBtnClick();
            quoted = DM->Tb_Kablanim->RecordCount();
            // Searching for this word again leaves one row, -1002, as the current one, so that is
            // the contractor Finish(1) takes.
            list->FilterText->setText(QStringLiteral("חשמל"));
            list->FilterBtnClick();
            list->Finish(1);
        });
        m_page->DBEdit12->setFocus();
        QTest::keyPress(m_page->DBEdit12, Qt::Key_Alt);
        QTest::keyClick(m_page->DBEdit12, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(m_page->DBEdit12, Qt::Key_Alt);
        QCOMPARE(rows, 2);
        QCOMPARE(found, 1);
        QCOMPARE(quoted, 0);
        // Under the name box.
        const QPoint boxBottom = m_page->DBEdit12->mapToGlobal(QPoint(0, m_page->DBEdit12->height()));
        QVERIFY2(qAbs(shownAt.top() - boxBottom.y()) <= 4,
                 qPrintable(QStringLiteral("%1 vs %2").arg(shownAt.top()).arg(boxBottom.y())));
        // The chosen contractor goes into the row, which is left in edit.
        QVERIFY(DM->Tb_Tpr->IsEditing());
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode")).AsInteger(), -1002);
        QCOMPARE(m_page->DBEdit12->text(), QStringLiteral("חשמל בע\"מ"));
        DM->Tb_Tpr->Cancel();
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
    }
    // The contract's VAT type shows by its name as the window opens (after
    // a restart), before anyone opened its pick list.
    void vatTypeShownOnOpen()
    {
        ModalDriver driver;
        // open() gives its contract no VAT type, so this test builds its own rows: type 77 with a
        // name, and a contract that refers to it. Seeing the name and not 77 proves the lookup was
        // made.
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mam_Sug (Sug,Teur) VALUES (77,'מע\"מ אזור אילת')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Misgeret,IsSp,B2B,Hoz_MamSug) VALUES "
                                  "('12','0003',0,'אינסטלציה',3,1,0,0,0,77)"));
        showWindow();
        auto *box = m_main->findChild<TNukListBox *>(QStringLiteral("NukListBox6"));
        QVERIFY(box);
        // Retried for a while, since the name may be filled in after the window is first shown.
        QTRY_COMPARE(box->text(), QStringLiteral("מע\"מ אזור אילת"));
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
    }

    // Text a field cannot take stays in its box with the error window's
    // translated text, and the box keeps the focus; nothing reaches the
    // record. Leaving by Tab and saving with the box still focused alike.
    void badInputStaysInItsBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("bySave");
        QTest::addColumn<QString>("shown");
        // Each named by its field's label.
        const QString format = QStringLiteral("תאריך חתימה: פורמט שגוי"),
                      number = QStringLiteral("אחוז עכבון: יש להזין מספר בלבד");
        // The first four entries cannot be read as a date or a number at all, and the message
        // speaks of the format. The last two, -5 and 120, are proper numbers, so they get past
        // that step and meet the 0 to 100 rule, which has its own text.
        QTest::newRow("a day February lacks, Tab") << "DBEditHoz_TarHatima" << "Hoz_TarHatima" << "31/02/2025" << false << format;
        QTest::newRow("letters as retention, Tab") << "DBEdit20" << "Hoz_Eikavon" << "abc" << false << number;
        QTest::newRow("a decimal comma as retention, Tab") << "DBEdit20" << "Hoz_Eikavon" << "1,5" << false << number;
        QTest::newRow("letters as retention, Save") << "DBEdit20" << "Hoz_Eikavon" << "abc" << true << number;
        // A percent term outside 0–100, named.
        QTest::newRow("a negative retention, Tab") << "DBEdit20" << "Hoz_Eikavon" << "-5" << false
                                                   << "אחוז עכבון חייב להיות בין 0 ל-100.";
        QTest::newRow("an insurance over 100, Save") << "DBEdit21" << "AhuzBit" << "120" << true
                                                     << "% ביטוח חייב להיות בין 0 ל-100.";
    }
    void badInputStaysInItsBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, bySave);
        QFETCH(QString, shown);
        ModalDriver driver;
        open(1);
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        auto *edit = m_main->findChild<TNukListBox *>(box);
        QVERIFY(edit);
        // Kept to show that the refused text did not reach the field, although typing has already
        // put the record into edit.
        const QVariant before = DM->Tb_Tpr->FieldByName(field).Value();
        edit->setFocus();
        typeText(edit, typed);
        QVERIFY(DM->Tb_Tpr->IsEditing());
        if (bySave) {
            QVERIFY(m_main->SpeedButton5->isVisible());
            QTest::mouseClick(m_main->SpeedButton5, Qt::LeftButton);
        } else {
            QTest::keyClick(edit, Qt::Key_Tab);
        }
        QTRY_VERIFY(!(driver.errors + driver.messages).isEmpty());
        // Said once.
        QApplication::processEvents();
        QCOMPARE(driver.errors + driver.messages, QStringList{shown});
        // The box keeps the focus: the window's, once it is active again.
        QTRY_COMPARE(m_main->focusWidget(), static_cast<QWidget *>(edit));
        // focusWidget is remembered by the window even while it is inactive, but hasFocus needs
        // the window to be active, which it may not be after the error window has closed. Hence
        // the activation between the two checks.
        QApplication::setActiveWindow(m_main);
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), typed);
        QVERIFY(DM->Tb_Tpr->IsEditing());
        QCOMPARE(DM->Tb_Tpr->FieldByName(field).Value(), before);
        // Cancel gives the box the record's value back.
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QVERIFY(!DM->Tb_Tpr->IsEditing());
        QCOMPARE(edit->text(), DM->Tb_Tpr->FieldByName(field).DisplayText());
    }

    // The contract's terms are written by Save only, all in one, and Save
    // and Cancel stay on the toolbar while anything is pending, wherever
    // the focus went; Cancel writes nothing.
    void termsWaitForSave_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Save") << true;
        QTest::newRow("Cancel") << false;
    }
    void termsWaitForSave()
    {
        QFETCH(bool, save);
        ModalDriver driver;
        open(1);
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        // The cast to text lets numbers, dates and remarks be compared in one way, with Null
        // coming out as an empty string. The signing date then begins with year-month-day, so its
        // first ten characters are enough.
        const auto stored = [this](const char *column) {
            return m_db->value(QStringLiteral("SELECT CAST(%1 AS text) FROM nuk.Tpr WHERE Pr='12' AND Tpr='0003' AND Num=0")
                                   .arg(QLatin1String(column)))
                .toString();
        };
        // Pending means that Save (SpeedButton5) and Cancel (SpeedButton2) are both shown and
        // enabled while SpeedButton3 is hidden.
        const auto pending = [this] {
            return m_main->SpeedButton5->isVisible() && m_main->SpeedButton5->isEnabled()
                   && m_main->SpeedButton2->isVisible() && m_main->SpeedButton2->isEnabled()
                   && !m_main->SpeedButton3->isVisible();
        };
        const QString retentionBefore = stored("Hoz_Eikavon"), signedBefore = stored("Hoz_TarHatima"),
                      remarkBefore = stored("Hoz_Rem");
        auto *retention = m_main->findChild<TNukListBox *>(QStringLiteral("DBEdit20"));
        auto *signing = m_main->findChild<TNukListBox *>(QStringLiteral("DBEditHoz_TarHatima"));
        auto *remark = m_main->findChild<QWidget *>(QStringLiteral("DBMemo4"));
        QVERIFY(retention && signing && remark);
        retention->setFocus();
        typeText(retention, QStringLiteral("7.5"));
        // Tab leaves the box with a valid value. That must move the focus on without posting the
        // record, so Save and Cancel have to remain.
        QTest::keyClick(retention, Qt::Key_Tab);
        QVERIFY(pending());
        signing->setFocus();
        typeText(signing, QStringLiteral("01/03/2025"));
        // Alt+Down on the contractor's box and a choice from the list.
        QTimer::singleShot(200, ThlpKablanim::Instance(), [] {
            ThlpKablanim *list = ThlpKablanim::Instance();
            DM->Tb_Kablanim->Locate(QStringLiteral("Spk"), -1002);
            list->Finish(1);
        });
        m_page->DBEdit12->setFocus();
        QTest::keyPress(m_page->DBEdit12, Qt::Key_Alt);
        QTest::keyClick(m_page->DBEdit12, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(m_page->DBEdit12, Qt::Key_Alt);
        remark->setFocus();
        QTest::keyClicks(remark, QStringLiteral("note"));
        // The focus leaves the page's controls for the project box.
        m_main->NukListBoxNoDb1->setFocus();
        QTRY_VERIFY(m_main->NukListBoxNoDb1->hasFocus());
        QVERIFY(pending());
        // Nothing is in the database yet, and the inner pages wait.
        QCOMPARE(stored("Hoz_Eikavon"), retentionBefore);
        QCOMPARE(stored("Hoz_TarHatima"), signedBefore);
        QCOMPARE(stored("Hoz_KblCode"), QStringLiteral("-1001"));
        QCOMPARE(stored("Hoz_Rem"), remarkBefore);
        // The click on the advances tab has to be turned down while the terms are pending. The
        // message asks to confirm or cancel the updates, and the general page stays in front.
        clickTab(m_page->PageControl2, m_page->TabSheet1);
        QTRY_COMPARE(driver.messages, QStringList{QStringLiteral("אשר או בטל עדכונים")});
        QCOMPARE(m_page->PageControl2->currentWidget(), m_page->TabHoz_Klali);
        QTest::mouseClick(save ? m_main->SpeedButton5 : m_main->SpeedButton2, Qt::LeftButton);
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
        QVERIFY(!DM->Tb_Tpr->IsEditing());
        QVERIFY(!pending());
        QCOMPARE(stored("Hoz_Eikavon"), save ? QStringLiteral("7.5") : retentionBefore);
        QCOMPARE(stored("Hoz_TarHatima").left(10), save ? QStringLiteral("2025-03-01") : signedBefore.left(10));
        QCOMPARE(stored("Hoz_KblCode"), save ? QStringLiteral("-1002") : QStringLiteral("-1001"));
        QCOMPARE(stored("Hoz_Rem"), save ? QStringLiteral("note") : remarkBefore);
        // open() gives the contract no retention, so the box is empty again after Cancel and still
        // holds the typed value after Save.
        QCOMPARE(retention->text().isEmpty(), !save);
    }

    // A contractor made in the contractor list is offered the next free
    // local code, and a code that is not local is refused with one message.
    void newContractorCode()
    {
        ModalDriver driver;
        open(1);
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        qint64 proposed = 0;
        int refusals = -1;
        bool stillInserting = false;
        QTimer::singleShot(200, ThlpKablanim::Instance(), [&] {
            ThlpKablanim *list = ThlpKablanim::Instance();
            TNukGrid *grid = list->grd;
            grid->setFocus();
            // Insert starts a new row in the list. Its code is read before the test overwrites it
            // with 5, which has no minus sign and so is not a local code.
            QTest::keyClick(grid, Qt::Key_Insert);
            TDataSet *rows = list->ListDataSet();
            proposed = rows->FieldByName(QStringLiteral("Spk")).AsInteger();
            rows->FieldByName(QStringLiteral("Spk")).SetAsInteger(5);
            rows->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("קבלן חדש"));
            // Searches from the right for the last column that can be typed into. Return pressed
            // there finishes the row, which is what makes the list check the code.
            for (int i = grid->ColumnCount() - 1; i >= 0; --i) {
                const TnukColumn &c = grid->Columns(i);
                if (c.Visible && !c.ReadOnly && c.Field() && !c.Field()->ReadOnly) {
                    grid->SetSelectedIndex(i);
                    break;
                }
            }
            // Counted around the key press alone. The refusal is modal and the driver closes it
            // inside keyClick, so the message is already in the list when the call returns.
            const int before = int(driver.messages.size());
            QTest::keyClick(grid, Qt::Key_Return);
            refusals = int(driver.messages.size()) - before;
            stillInserting = rows->State() == TDataSetState::dsInsert;
            // The refused row is still being inserted, so it is cancelled before the list is
            // closed with 2, where the tests that choose a contractor pass 1.
            rows->Cancel();
            list->Finish(2);
        });
        m_page->DBEdit12->setFocus();
        QTest::keyPress(m_page->DBEdit12, Qt::Key_Alt);
        QTest::keyClick(m_page->DBEdit12, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(m_page->DBEdit12, Qt::Key_Alt);
        // Contractors -1001 and -1002 are taken, so the next local code, counting downwards, is
        // -1003.
        QCOMPARE(proposed, qint64(-1003));
        QCOMPARE(refusals, 1);
        QVERIFY(stillInserting);
        QCOMPARE(driver.messages.last(), QStringLiteral("מספר ספק מקומי חייב להתחיל בסימן מינוס."));
        DM->Tb_Tpr->Cancel();
    }
};

// The test needs a QApplication for its windows, which QTEST_MAIN creates when the widgets module
// is in use. The class is declared in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(tst_ContractPage)
#include "tst_ContractPage.moc"
