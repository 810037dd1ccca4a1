// The sub-project window as a user meets it: started through the login,
// maximised on the linked contract; the project and contract boxes driven
// by the keyboard, right to left in Hebrew and left to right in English;
// the rights table; the layout per contract; page switches with the record
// toolbar; the bills grid's approval columns; the old bills list.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/RecordToolbarBinding.h"
#include "dizidu/contracts/DiziduStart.h"
#include "dizidu/subproject/HkpTpr.h"
#include "dizidu/subproject/Main.h"
#include "tests/support/QuietResourceBudget.h"
#include "tests/support/QuietMain.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"

#include "business/CustomerNumber.h"
#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Screen1366.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Folder for the screenshots: dizidu under NUK_TEST_OUT, or under the system's temporary folder
// when that variable is not set. mkpath also makes missing parents and does not mind a folder that
// already exists.
QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu");
    QDir().mkpath(dir);
    return dir;
}

// Fails every request but counts it first, so a test can tell that the service was asked even
// though no answer came. The start through the login has to succeed in spite of the exception.
class FakeIndexService : public TIndexServiceClient
{
public:
    int calls = 0;
    QByteArray GetText(const QString &) override
    {
        ++calls;
        throw std::runtime_error("offline");
    }
};

// Takes the links the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this by its name, "open", so it must remain a slot with that name
    // that takes one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

// Starts with no rights, no setup flags, customer 0 and an ordinary user. asked counts the
// HasRight calls alone; the other three questions leave it unchanged. The window is given a
// pointer to this object, so a test may fill the sets after the window is made and then have the
// rights applied again.
class FakeRights : public TRightsContext
{
public:
    QSet<QString> rights;
    QSet<QString> setup;
    bool superUser = false;
    int customer = 0;
    int asked = 0;
    bool HasRight(const QString &column) override
    {
        ++asked;
        return rights.contains(column);
    }
    bool IsSuperUser() override { return superUser; }
    int Customer() override { return customer; }
    bool SetupFlag(const QString &column) override { return setup.contains(column); }
};


// Two projects; contracts of project 12: ordinary, one with a building
// level, framework, space, expenses, income with back-to-back; one of
// project 15.
void fixture(TestDatabase &db)
{
    // AllPr is 1, and the password is the one startsThroughLogin hands to its ModalDriver.
    db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName, Pass, FullName, AllPr) VALUES ('dana','secret','Dana',1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0),"
                           "('15','משרדים',1,0)"));
    // The keyboard tests find contracts by the first letters of Teur, so these texts must stay
    // distinguishable: "ע" leads to 0001, "אי" to 0003, "מ" to 0005 and "רי" to 0007. 0008 and
    // 0009 both begin with "ה", so 0008 needs the two letters "הו". Project 12 has six contracts
    // here, a number contractListFindBox counts. Code 0001 exists in both projects.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz) VALUES "
        "('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100),"
        "('12','0003',0,'אינסטלציה','קבלן ג',3,0,0,0,100),"
        "('12','0005',0,'מסגרת חשמל','קבלן ה',3,1,0,0,100),"
        "('12','0007',0,'ריצוף לפי חללים','קבלן ז',3,0,1,0,100),"
        "('12','0008',0,'הוצאות','קבלן ח',2,0,0,0,100),"
        "('12','0009',0,'הכנסות','יזם',1,0,0,1,100),"
        "('15','0001',0,'גמר','קבלן ט',3,0,0,0,100)"));
    // 0003 is the contract with a building level, and its one building is 01, which
    // contractSwitchesOnTheContractPage looks for by that code.
    db.exec(QStringLiteral("UPDATE nuk.Tpr SET WithMivne=1, MivneLen=2 WHERE Pr='12' AND Tpr='0003'"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('12','0003',0,'01','בניין א')"));
}

// A page that stands in another tab control has index -1 here, and Qt answers false for that, so
// such a page counts as not shown.
bool tabShown(TPageControl *pages, QWidget *page)
{
    return pages->isTabVisible(pages->indexOf(page));
}

// Gives the object names of the shown main pages in the order of Pages(), joined by single spaces,
// for comparison with one string. The two regular views are not met in that loop as main pages, so
// they are put in by hand after TabPratim and TabHoz. The indexOf test leaves them out when they
// stand inside another page, as for a space contract, which reads "TabPratim TabKK TabHoz TabDiv
// ...".
QString shownTabs(TMain &w)
{
    QStringList names;
    for (TSubprojectPage *p : w.Pages()) {
        if (tabShown(w.PageControl1, p))
            names << p->objectName();
        // A contract not handled by spaces shows the regular BoQ view as a
        // main page of its own, after the settings.
        if (p == w.TabPratim && w.PageControl1->indexOf(w.TabKK_Ragil) >= 0 && tabShown(w.PageControl1, w.TabKK_Ragil))
            names << w.TabKK_Ragil->objectName();
        // Its execution reports likewise, after the contract page.
        if (p == w.TabHoz && w.PageControl1->indexOf(w.TabDiv_Ragil) >= 0 && tabShown(w.PageControl1, w.TabDiv_Ragil))
            names << w.TabDiv_Ragil->objectName();
    }
    return names.join(QLatin1Char(' '));
}

// Types one character a user's keyboard sends (Hebrew letters come as text).
void typeChars(QWidget *box, const QString &text)
{
    box->setFocus();
    // Selecting the whole text first makes the typing replace it. Otherwise the letters would be
    // added to the current record's text and would match nothing.
    QTest::keyPress(box, Qt::Key_Control);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(box, Qt::Key_Control);
    for (const QChar c : text) {
        // The key code is 0 and the letter travels as the event's text. sendEvent delivers at
        // once, so the box has handled one letter before the next is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &release);
    }
}

// The BoQ page of an ordinary contract: its regular view stands on the main
// pages itself.
QWidget *boqTab(TMain &w)
{
    return w.PageControl1->indexOf(w.TabKK_Ragil) >= 0 ? static_cast<QWidget *>(w.TabKK_Ragil) : w.TabKK;
}

// Clicks the middle of the tab as a mouse would, rather than setting the current page, so that the
// window's own checks run and may refuse the switch. The page must stand in the given control,
// since an index of -1 has no tab to click.
void clickTab(TPageControl *pages, QWidget *page)
{
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

// What asks the window for more than the screen: the shown widgets whose
// minimum is wider or taller than the screen's available area.
QString tooLarge(QWidget *window, QSize available)
{
    // Only words the message of a failed check. Hidden widgets and separate windows are passed
    // over because they do not enlarge this window. The 40 pixels allow for the frames and margins
    // around a widget: on 1366×768 a minimum width above 1326 or a minimum height above 728 is
    // listed.
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        // The hint and the set minimum can differ, and the hint can be -1. Taking the larger one
        // in each direction gives what the layout will really demand.
        const QSize min = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (min.width() > available.width() - 40 || min.height() > available.height() - 40)
            out << QStringLiteral("%1(%2) %3x%4").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                       .arg(min.width()).arg(min.height());
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// Most tests call openQuiet, which builds a database, a window and a data module without a login,
// then move to a contract with locateContract or by typing, and look at the public controls and at
// DM. startsThroughLogin and billGridStations set up their own, the one for the real login, the
// other because its settings must be stored before the form is made. DM, the interface language,
// the parameter overrides and the cached customer number are global, so init and cleanup put them
// back around each test.
class tst_Main : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    QuietResourceBudget m_resourceBudget;
    // The window receives the addresses of these two, so they must outlive it. init() assigns a
    // fresh value into m_rights and so keeps the address.
    FakeRights m_rights;
    FakeIndexService m_index;

    // A data module whose windows are the sub-project window, made and
    // shown (first show included) with the fake rights.
    void openQuiet(bool show = true, QuietMain *window = nullptr)
    {
        // The database and its rows come first because the data module reads them as it is
        // created. The customer number is cached across tests and may still be that of the
        // previous database, hence the reset before anything asks for it.
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        ResetCustomerNumberCache();
        // A window passed in becomes this object's own: cleanup deletes it like the default one.
        // It must be allocated with new.
        m_main = window ? window : new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        // Customers 1000 and 1070 keep a resource budget, the planning
        // facet's: here only counted.
        DM->ProjectResourceBudget = &m_resourceBudget;
        m_main->FormCreate();
        // Without the show the form exists, but the steps of its first show have not run. Tests
        // that call ApplyRights, SetupBillGrids or ListOldBills themselves use it that way.
        if (show)
            m_main->showMaximized();
    }
    // The project's change handler runs before the contract is sought, so that the contract list
    // is already that project's. Both projects have a contract 0001, so the code alone does not
    // tell which one is meant. The handlers are called directly, which makes the window follow
    // without typing or focus.
    void locateContract(const QString &pr, const QString &tpr)
    {
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), pr));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
    }

private Q_SLOTS:
    // These installations hold for the whole process, so they are done once here and not repeated
    // in init().
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        // The window's data module carries its bills facet, as the program's.
        InstallBillsFacet();
    }
    // Qt runs this before each data row too, not just before each test function, so a row that
    // switches to English or adds rights leaves nothing behind for the next one.
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
        m_rights = FakeRights();
    }
    // The window goes before the data module it works on, and the database goes last because
    // queries of both still refer to it. A test that deletes a window of its own leaves m_main
    // null, which delete accepts.
    void cleanup()
    {
        delete m_main;
        m_main = nullptr;
        delete DM;
        DestroySecurityForm();
        m_db.reset();
        ClearParamOverrides();
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ResetCustomerNumberCache();
    }

    // A link has the form nuk1:|project|contract. Without one the start lands on the first
    // contract and on the settings page. With one it opens the contract's TabHH page; a framework
    // contract does not show that page, so there the start goes to TabHeshMisgeret.
    void startsThroughLogin_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("page");
        QTest::newRow("no link") << QString() << QStringLiteral("0001") << QStringLiteral("TabPratim");
        QTest::newRow("link to a contract") << QStringLiteral("nuk1:|12|0003") << QStringLiteral("0003")
                                            << QStringLiteral("TabHH");
        QTest::newRow("link to a framework contract") << QStringLiteral("nuk1:|12|0005") << QStringLiteral("0005")
                                                      << QStringLiteral("TabHeshMisgeret");
    }
    void startsThroughLogin()
    {
        QFETCH(QString, link);
        QFETCH(QString, contract);
        QFETCH(QString, page);
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        // With the automatic update on and no date of a last one, the start has a reason to ask
        // the index service, which the check on index.calls below relies on.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET AutoMdd=1, AutoMdd_LastUpdate=NULL"));
        // The request also needs an index with a Cbs_Code. The update marks the lowest Mdd; on an
        // empty table MIN gives null and nothing is changed, in which case the count below is 0
        // and a row is inserted.
        m_db->exec(QStringLiteral("UPDATE nuk.Mdd SET Cbs_Code='120010' WHERE Mdd=(SELECT MIN(Mdd) FROM nuk.Mdd)"));
        if (m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Mdd WHERE Cbs_Code IS NOT NULL")).toInt() == 0)
            m_db->exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,Cbs_Code) VALUES (901,'בניה','120010')"));
        ResetCustomerNumberCache();
        // The overrides are filled before the window is made and the start runs, as they would be
        // from the command line. init and cleanup clear them again.
        if (!link.isEmpty())
            TSecurityForm::FillParamOverrides({link}, false);
        FakeIndexService index;
        ScriptedSupplierItemSearch supplierSearch;
        // The real login for this start.
        auto *window = new TMain(supplierSearch);
        window->RunsMessageLoop = false;
        window->SetIndexServiceClient(&index);
        window->SetRightsContext(&m_rights);
        int code = -1;
        {
            // The driver answers the login with the fixture user's password. It must exist before
            // RunDiziduStart, which does not return while a modal window is waiting.
            ModalDriver driver({QStringLiteral("secret")});
            code = RunDiziduStart(*window);
            QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
        }
        QCOMPARE(code, 0);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QVERIFY(window->Initialised);
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), contract);
        QCOMPARE(window->NukListBoxNoDb2->text(), DM->Tb_Tpr->FieldByName(QStringLiteral("Teur")).AsString());
        QCOMPARE(window->Edit14->text(), DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblName")).AsString());
        QCOMPARE(window->PageControl1->ActivePage()->objectName(), page);
        // The link is used up by the first show. If it were kept, a later show could take the user
        // back to the linked contract.
        QVERIFY(window->LinkProject.isEmpty() && window->LinkContract.isEmpty());
        QVERIFY(index.calls > 0);
        // Both counters are noted after the first show. Hiding and showing again must leave them
        // unchanged, which proves that neither the index update nor the rights are run a second
        // time.
        const int calls = index.calls;
        const int asked = m_rights.asked;
        QVERIFY(asked > 0);
        // A later show only reloads the contract.
        window->hide();
        window->show();
        QCOMPARE(index.calls, calls);
        QCOMPARE(m_rights.asked, asked);
        // Closing the window closes the projects: the program ends.
        QVERIFY(window->close());
        QVERIFY(!DM->Tb_Pr->Active());
        delete window;
    }

    void picksByKeyboard_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void picksByKeyboard()
    {
        QFETCH(bool, english);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        ModalDriver driver;
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_main->activateWindow();
        // typeChars sets the focus, and a widget truly gets it only in the active window, so the
        // test waits for activation before typing.
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        QVERIFY2(driver.messages.isEmpty() && driver.errors.isEmpty(),
                 qPrintable((driver.messages + driver.errors).join(QLatin1Char('\n'))));

        // "מ" finds "משרדים", project 15, and the contract box must follow to that project's only
        // contract. "ב" then goes back to project 12, so the next letters are sought among its six
        // contracts and "אי" finds 0003.
        typeChars(m_main->NukListBoxNoDb1, QStringLiteral("מ"));
        QCOMPARE(DM->Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("15"));
        QCOMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("גמר"));
        typeChars(m_main->NukListBoxNoDb1, QStringLiteral("ב"));
        QCOMPARE(DM->Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("12"));
        typeChars(m_main->NukListBoxNoDb2, QStringLiteral("אי"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0003"));
        QCOMPARE(m_main->Edit14->text(), QStringLiteral("קבלן ג"));

        // The project box stands at the reading start: right in Hebrew.
        const int project = m_main->NukListBoxNoDb1->mapTo(m_main, QPoint(0, 0)).x();
        const int contract = m_main->NukListBoxNoDb2->mapTo(m_main, QPoint(0, 0)).x();
        // One comparison serves both rows: right to left the project box has the larger x and the
        // comparison is true; left to right it has the smaller x and it must be false.
        QCOMPARE(project > contract, !english);
        QVERIFY(m_main->Panel1->mapTo(m_main, QPoint()).y() < m_main->PageControl1->mapTo(m_main, QPoint()).y());
        // The English frame: its caption, the pages' captions, Save and
        // Cancel with their glyphs only, the language item in Hebrew.
        QCOMPARE(m_main->windowTitle(), english ? QStringLiteral("Contracts") : QStringLiteral("תת פרויקט"));
        QCOMPARE(m_main->PageControl1->tabText(0), english ? QStringLiteral("Properties") : QStringLiteral("הגדרות"));
        QCOMPARE(m_main->SpeedButton5->text().isEmpty(), english);
        QCOMPARE(m_main->SpeedButton2->text().isEmpty(), english);
        for (QPushButton *b : {m_main->SpeedButton5, m_main->SpeedButton2})
            QVERIFY2(!b->icon().pixmap(16, 16).isNull(), qPrintable(b->objectName()));
        QCOMPARE(m_main->MenuItem(QStringLiteral("N33"))->text(),
                 english ? QStringLiteral("החלף שפת ממשק לעברית") : QStringLiteral("Change Interface To English"));
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("he");
        m_main->grab().save(outDir() + QStringLiteral("/subproject-ordinary-") + lang + QStringLiteral(".png"));
        typeChars(m_main->NukListBoxNoDb2, QStringLiteral("מ"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0005"));
        QCOMPARE(shownTabs(*m_main), QStringLiteral("TabPratim TabHeshMisgeret"));
        m_main->grab().save(outDir() + QStringLiteral("/subproject-framework-") + lang + QStringLiteral(".png"));
        QVERIFY2(driver.messages.isEmpty() && driver.errors.isEmpty(),
                 qPrintable((driver.messages + driver.errors).join(QLatin1Char('\n'))));
    }

    // On a 1366×768 screen, Hebrew and English: the window opens inside the
    // available area, nothing in it asks for more, the top bar's boxes stand
    // side by side inside it, and the window keeps its place and size while
    // the user goes through the pages, a space contract's views, the
    // contract's pick list, a ticked box and a refresh.
    void fitsTheScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void fitsTheScreen()
    {
        QFETCH(bool, english);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        ModalDriver driver;
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        const QRect screen = m_main->screen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(1366, 768));
        // Taken once after the first show and compared exactly after each later step, frame
        // included. A window that moved or grew by one pixel therefore fails, even if it still
        // fits the screen.
        const QRect opened = m_main->frameGeometry();
        const auto fits = [&](const char *after) {
            // Pending layout work is done first, because a changed page alters the minimum size
            // only when its layout has been activated.
            QApplication::processEvents();
            const QSize min = m_main->minimumSizeHint();
            QVERIFY2(min.width() <= screen.width() && min.height() <= screen.height(),
                     qPrintable(QStringLiteral("%1: minimum %2x%3; %4").arg(QLatin1String(after)).arg(min.width())
                                    .arg(min.height()).arg(tooLarge(m_main, screen.size()))));
            QVERIFY2(screen.contains(m_main->frameGeometry()), after);
            QVERIFY2(m_main->frameGeometry() == opened, after);
            // The page itself fits across: no scrolling sideways.
            QVERIFY2(!m_main->PageArea->horizontalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("%1: page needs %2").arg(QLatin1String(after))
                                    .arg(m_main->PageControl1->minimumSizeHint().width())));
        };
        fits("first show");
        QWidget *boxes[] = {m_main->Label1, m_main->NukListBoxNoDb1, m_main->NukListBtn1, m_main->Label2,
                            m_main->NukListBoxNoDb2, m_main->NukListBtn2, m_main->Label56, m_main->Edit14,
                            m_main->Panel15};
        // The boxes have different parents, so their rectangles are brought into the window's
        // coordinates before they are compared. a == b is let through because a rectangle meets
        // itself. Nine boxes give each pair twice, which does no harm.
        for (QWidget *a : boxes) {
            const QRect ra(a->mapTo(m_main, QPoint()), a->size());
            QVERIFY2(m_main->rect().contains(ra), qPrintable(a->objectName()));
            for (QWidget *b : boxes) {
                const QRect rb(b->mapTo(m_main, QPoint()), b->size());
                QVERIFY2(a == b || !ra.intersects(rb), qPrintable(a->objectName() + QLatin1Char('/') + b->objectName()));
            }
        }
        // The page shown at the start, TabPratim, comes last, so that the click on it is a real
        // switch too. The casts give the list one element type.
        for (QWidget *page : {static_cast<QWidget *>(m_main->TabKK_Ragil), static_cast<QWidget *>(m_main->TabHoz),
                              static_cast<QWidget *>(m_main->TabDiv_Ragil), static_cast<QWidget *>(m_main->TabHH),
                              static_cast<QWidget *>(m_main->TabBpraz), static_cast<QWidget *>(m_main->TabHashvaa),
                              static_cast<QWidget *>(m_main->TabPratim)}) {
            clickTab(m_main->PageControl1, page);
            fits(qPrintable(page->objectName()));
        }
        // A space contract's views.
        typeChars(m_main->NukListBoxNoDb2, QStringLiteral("רי"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0007"));
        // For a space contract the regular view stands inside PageControlKK and not among the main
        // pages, so it takes two clicks: the main page first, then the view.
        clickTab(m_main->PageControl1, m_main->TabKK);
        clickTab(m_main->PageControlKK, m_main->TabKK_Ragil);
        fits("space contract, regular view");
        clickTab(m_main->PageControlKK, m_main->TabKK_Sp);
        fits("space contract, matrix view");
        // The contract's pick list, opened from the keyboard and left.
        bool listShown = false;
        // The key that opens the list does not return until the list closes, so the look at it and
        // its closing are scheduled beforehand. A list that is missing or reaches beyond the
        // screen leaves listShown false.
        QTimer::singleShot(100, m_main, [&] {
            auto *list = qobject_cast<THkpTpr *>(m_main->NukListBoxNoDb2->HelpForm.data());
            listShown = list && list->isVisible();
            if (list) {
                const QRect r = list->frameGeometry();
                listShown = listShown && screen.contains(r);
                list->Finish(2);
            }
        });
        m_main->NukListBoxNoDb2->setFocus();
        QTest::keyPress(m_main->NukListBoxNoDb2, Qt::Key_Alt);
        QTest::keyClick(m_main->NukListBoxNoDb2, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(m_main->NukListBoxNoDb2, Qt::Key_Alt);
        QVERIFY(listShown);
        fits("pick list");
        // A box ticked on the bills page, and a refresh.
        clickTab(m_main->PageControl1, m_main->TabHH);
        auto *box = m_main->findChild<QCheckBox *>(QStringLiteral("CheckBox4"));
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
        fits("box ticked");
        QTest::mouseClick(m_main->SpeedButton53, Qt::LeftButton);
        fits("refresh");
        m_main->grab().save(outDir() + QStringLiteral("/subproject-1366-") + (english ? QStringLiteral("en") : QStringLiteral("he"))
                            + QStringLiteral(".png"));
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
    }

    // Searches in the open contract list for "ריצוף", which one contract of project 12 carries,
    // lifts the search with Escape and finally leaves with Finish(2), which cancels. The row
    // counts are taken inside the list's own loop and compared afterwards: 1 with the search, then
    // 6, all contracts of the project. After the cancel the filter, the count and the current
    // contract must be those from before.
    void contractListFindBox()
    {
        ModalDriver driver;
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        // The window's list is the data module's, with its percents; the
        // find box qualifies its columns in the joined query.
        QVERIFY(DM->Contracts->ContractsHaveDeductions());
        // Kept before the list opens, since the find box changes the filter of this same query.
        const QString base = DM->Contracts->ContractsFilter;
        auto *list = qobject_cast<THkpTpr *>(m_main->NukListBoxNoDb2->HelpForm.data());
        QVERIFY(list);
        int rowsFound = -1, rowsAfterEscape = -1;
        bool stayedOpen = false;
        QTimer::singleShot(100, list, [&] {
            // The letters go straight to the find box as text, for the same reason as in
            // typeChars; Return then runs the search.
            list->FilterText->setFocus();
            for (const QChar c : QStringLiteral("ריצוף")) {
                QKeyEvent letter(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(list->FilterText, &letter);
            }
            QTest::keyClick(list->FilterText, Qt::Key_Return);
            rowsFound = DM->Tb_Tpr->RecordCount();
            // Escape releases the search and shows every contract again.
            QTest::keyClick(list->FilterText, Qt::Key_Escape);
            rowsAfterEscape = DM->Tb_Tpr->RecordCount();
            stayedOpen = list->isVisible();
            QTest::keyClick(list->FilterText, Qt::Key_Return);
            list->Finish(2);
        });
        m_main->NukListBoxNoDb2->setFocus();
        QTest::keyPress(m_main->NukListBoxNoDb2, Qt::Key_Alt);
        QTest::keyClick(m_main->NukListBoxNoDb2, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(rowsFound, 1);
        QCOMPARE(rowsAfterEscape, 6);
        QVERIFY(stayedOpen);
        // Cancelled: the whole list again, on the contract of before.
        QCOMPARE(DM->Contracts->ContractsFilter, base);
        QVERIFY(DM->Contracts->ContractsHaveDeductions());
        QCOMPARE(DM->Tb_Tpr->RecordCount(), 6);
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0001"));
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
    }

    // An empty list means that nothing of that kind is checked in the row. The last row has three
    // of the rights of the second, but as customer 1000 and without the superuser; there Tb_Mdd,
    // Tb_Kablanim and Tb_Pr must come out read-only although the rights are held.
    void rightsTable_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("superUser");
        QTest::addColumn<QStringList>("readOnlySets");
        QTest::addColumn<QStringList>("writableSets");
        QTest::addColumn<QStringList>("enabledItems");
        QTest::addColumn<QStringList>("disabledItems");
        QTest::newRow("no rights") << QStringList() << 0 << false
                                   << QStringList{"Tb_Ym", "Tb_Mdd", "Tb_Div", "Tb_Hitkabel", "Tb_Sp", "Tb_Kablanim"}
                                   << QStringList() << QStringList() << QStringList{"N100", "N79", "N119"};
        QTest::newRow("all rights") << QStringList{"UpdateYm", "UpdateMadadim", "ctHH_DivBtz", "Contracts_MaakavTash",
                                                   "UpdateSp", "UpdateSpk", "UpdateTablePr"}
                                    << 0 << true << QStringList()
                                    << QStringList{"Tb_Ym", "Tb_Mdd", "Tb_Div", "Tb_Hitkabel", "Tb_Sp", "Tb_Kablanim",
                                                   "Tb_Pr"}
                                    << QStringList{"N100", "N79"} << QStringList();
        QTest::newRow("customer 1000 with the index right")
            << QStringList{"UpdateMadadim", "UpdateSpk", "UpdateTablePr"} << 1000 << false
            << QStringList{"Tb_Mdd", "Tb_MddVal", "Tb_Kablanim", "Tb_Pr"} << QStringList() << QStringList()
            << QStringList{"N100"};
    }
    void rightsTable()
    {
        QFETCH(QStringList, rights);
        QFETCH(int, customer);
        QFETCH(bool, superUser);
        QFETCH(QStringList, readOnlySets);
        QFETCH(QStringList, writableSets);
        QFETCH(QStringList, enabledItems);
        QFETCH(QStringList, disabledItems);
        // Opened without a show, so that the rights of the row are applied by the one direct call
        // below and not by the first show, which would still find the sets empty.
        openQuiet(false);
        for (const QString &r : rights)
            m_rights.rights.insert(r);
        m_rights.customer = customer;
        m_rights.superUser = superUser;
        // Items whose forms will exist later: here enabled, so the rule shows.
        for (const QString &name : enabledItems + disabledItems)
            m_main->MenuItem(name)->setEnabled(true);
        m_main->ApplyRights(m_rights);
        for (const QString &name : enabledItems)
            QVERIFY2(m_main->MenuItem(name)->isEnabled(), qPrintable(name));
        for (const QString &name : disabledItems)
            QVERIFY2(!m_main->MenuItem(name)->isEnabled(), qPrintable(name));
        // An item only the built-in superuser may use says so when greyed.
        QCOMPARE(m_main->MenuItem(QStringLiteral("N100"))->toolTip().startsWith(QStringLiteral("רק משתמש העל המובנה")),
                 !superUser);
        for (const QString &name : readOnlySets)
            QVERIFY2(DM->Dataset(name)->ReadOnlySet(), qPrintable(name));
        if (!readOnlySets.isEmpty()) {
            // The dataset itself refuses the write, whatever control asks.
            ModalDriver driver;
            TQuery *q = DM->Dataset(readOnlySets.first());
            q->Open();
            // Both calls must be refused before the dataset changes its state. The check for
            // dsBrowse shows that no half-begun row is left that a later Post or Cancel would have
            // to deal with.
            QVERIFY_THROWS_EXCEPTION(NukAbort, q->Insert());
            QVERIFY_THROWS_EXCEPTION(NukAbort, q->Edit());
            QCOMPARE(q->State(), TDataSetState::dsBrowse);
        }
        for (const QString &name : writableSets)
            QVERIFY2(!DM->Dataset(name)->ReadOnlySet(), qPrintable(name));
    }

    // The tab needs both the right and customer 200; the second and the third row each take one of
    // the two away.
    void controlTabFollowsRightAndCustomer_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("right, customer 200") << true << 200 << true;
        QTest::newRow("right, other customer") << true << 300 << false;
        QTest::newRow("customer 200 without the right") << false << 200 << false;
    }
    void controlTabFollowsRightAndCustomer()
    {
        QFETCH(bool, right);
        QFETCH(int, customer);
        QFETCH(bool, shown);
        openQuiet(false);
        if (right)
            m_rights.rights.insert(QStringLiteral("Control_Enabled"));
        m_rights.customer = customer;
        m_main->ApplyRights(m_rights);
        auto *pages = m_main->findChild<TPageControl *>(QStringLiteral("PageControl5"));
        QCOMPARE(tabShown(pages, m_main->findChild<QWidget *>(QStringLiteral("TabSheet5"))), shown);
    }

    void layoutPerContract_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("tabs");
        // The controls shown for the contract: the per-space grid and the
        // space filters, the building filter, the budget's sub-pages (and
        // not the item's contractor charge).
        QTest::addColumn<bool>("spaceControls");
        QTest::addColumn<bool>("buildingFilter");
        QTest::addColumn<bool>("budgetPages");
        // The pages of a contract that is neither framework nor space. The rows below vary it: a
        // space contract has TabKK and TabDiv in place of the two regular views, back-to-back
        // income adds Tab_B2B at the end, and customer 1000 loses TabBpraz and shows the budget's
        // sub-pages instead.
        const QString ordinary = QStringLiteral("TabPratim TabKK_Ragil TabHoz TabDiv_Ragil TabHH TabBpraz TabHashvaa");
        QTest::newRow("ordinary") << QStringLiteral("0001") << 0 << ordinary << false << false << false;
        QTest::newRow("with a building level") << QStringLiteral("0003") << 0 << ordinary << false << true << false;
        QTest::newRow("framework") << QStringLiteral("0005") << 0 << QStringLiteral("TabPratim TabHeshMisgeret")
                                   << false << false << false;
        QTest::newRow("space") << QStringLiteral("0007") << 0
                               << QStringLiteral("TabPratim TabKK TabHoz TabDiv TabHH TabBpraz TabHashvaa") << true
                               << false << false;
        QTest::newRow("expenses") << QStringLiteral("0008") << 0 << ordinary << false << false << false;
        QTest::newRow("income, back to back") << QStringLiteral("0009") << 0 << ordinary + QStringLiteral(" Tab_B2B")
                                              << false << false << false;
        QTest::newRow("customer 1000") << QStringLiteral("0001") << 1000
                                       << QStringLiteral("TabPratim TabKK_Ragil TabHoz TabDiv_Ragil TabHH TabHashvaa")
                                       << false << false << true;
    }
    void layoutPerContract()
    {
        QFETCH(QString, tpr);
        QFETCH(int, customer);
        QFETCH(QString, tabs);
        QFETCH(bool, spaceControls);
        QFETCH(bool, buildingFilter);
        QFETCH(bool, budgetPages);
        openQuiet();
        // The customer is changed after the window has opened, so the cached number must be
        // dropped. The contract switches below then lay out the pages by the new one.
        if (customer) {
            m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
            ResetCustomerNumberCache();
        }
        // Painting is off while the layout changes, on again afterwards.
        QList<bool> painting;
        // The step runs inside each layout change and notes whether the window may repaint at that
        // moment. The list thus has one entry per run, and none of them may be true.
        m_main->ContractLayoutSteps.push_back([&] { painting << m_main->updatesEnabled(); });
        // The framework contract, which hides most pages, comes first. The layout of the tested
        // contract must then bring its own pages back, and cannot pass just because they were
        // still shown from the opening.
        locateContract(QStringLiteral("12"), QStringLiteral("0005"));
        locateContract(QStringLiteral("12"), tpr);
        QCOMPARE(shownTabs(*m_main), tabs);
        // For a tab page the tab is asked, because a page that is not the current one is hidden
        // even when its tab is shown. The tab widget is the grandparent, as Qt keeps the pages in
        // an inner stack. For other controls isHidden is used and not isVisible, since the page
        // they stand on may not be open. A name that is not found counts as not shown.
        const auto shown = [this](const char *name) {
            QWidget *w = m_main->findChild<QWidget *>(QLatin1String(name));
            if (!w)
                return false;
            if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget()->parentWidget()))
                return tabs->isTabVisible(tabs->indexOf(w));
            return !w->isHidden();
        };
        for (const char *name : {"NukGrid2", "Panel7"})
            QVERIFY2(shown(name) == spaceControls, name);
        for (const char *name : {"NukListBoxNoDb3", "Label9"})
            QVERIFY2(shown(name) == buildingFilter, name);
        for (const char *name : {"Tab_tkz", "Tab_tkz2", "Tab_Sa_tkz", "GroupBox15"})
            QVERIFY2(shown(name) == budgetPages, name);
        QCOMPARE(shown("TabHiyuvKbl"), !budgetPages);
        // The bills' approved quantities are shown for an income contract.
        bool approvedQuantities = false;
        // If the grid had no such column the flag would stay false, so the row for 0009 also
        // proves that the column exists.
        for (int i = 0; i < m_main->NukGrid5->ColumnCount(); ++i) {
            if (m_main->NukGrid5->Columns(i).FieldName == QLatin1String("KamMeusharot"))
                approvedQuantities = m_main->NukGrid5->Columns(i).Visible;
        }
        QCOMPARE(approvedQuantities, tpr == QLatin1String("0009"));
        QVERIFY(!painting.isEmpty() && !painting.contains(true));
        QVERIFY(m_main->updatesEnabled());
        QCOMPARE(m_main->MenuItem(QStringLiteral("N8"))->isVisible(), customer == 1000);
        QCOMPARE(m_main->MenuItem(QStringLiteral("N37"))->isVisible(), customer != 1000);

        // The same contract picked again reloads nothing.
        const int changes = painting.size();
        m_main->NukListBoxNoDb2->BeforeHelpListOpen(*m_main->NukListBoxNoDb2);
        m_main->NukListBoxNoDb2->AfterHelpListClosed(*m_main->NukListBoxNoDb2);
        QCOMPARE(painting.size(), changes);
    }

    // The change handler is called directly, so the exception reaches the test instead of an event
    // handler. The window must turn painting on again on its way out, or it would stay frozen for
    // the user after one failed layout.
    void paintingComesBackAfterAFailure()
    {
        openQuiet();
        m_main->ContractLayoutSteps.push_back([] { throw NukError(QStringLiteral("layout failed")); });
        QVERIFY_THROWS_EXCEPTION(NukError, m_main->NukListBoxNoDb2Change());
        QVERIFY(m_main->updatesEnabled());
    }

    // The contract page open while the user goes between contracts with and
    // without a building level; then a switch that fails: the user reads
    // why, and the window stays whole on the contract it showed.
    void contractSwitchesOnTheContractPage()
    {
        ModalDriver driver;
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        const auto current = [] { return DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(); };
        // 0001 gets a building code length of two but is given no building level; the steps below
        // expect building "00" there and "01" in 0003. The row is changed behind the window's
        // back, so a refresh is needed before the window knows of it.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET MivneLen=2 WHERE Pr='12' AND Tpr='0001'"));
        QTest::mouseClick(m_main->SpeedButton53, Qt::LeftButton);
        typeChars(m_main->NukListBoxNoDb2, QStringLiteral("אי"));
        QCOMPARE(current(), QStringLiteral("0003"));
        clickTab(m_main->PageControl1, m_main->TabHoz);
        QCOMPARE(m_main->PageControl1->ActivePage(), m_main->TabHoz);
        // The walk begins on 0003, so each step is a real change, and it covers both directions:
        // from a contract with a building level to one without, and back. The contract page must
        // stay open throughout.
        const struct { const char *typed, *contract, *buildings; } steps[] = {
            {"ע", "0001", "00"}, {"אי", "0003", "01"}, {"ע", "0001", "00"}};
        for (const auto &step : steps) {
            typeChars(m_main->NukListBoxNoDb2, QString::fromUtf8(step.typed));
            QCOMPARE(current(), QLatin1String(step.contract));
            QVERIFY(m_main->PageControl1->isVisible());
            QCOMPARE(m_main->PageControl1->ActivePage(), m_main->TabHoz);
            QCOMPARE(DM->Tb_Mivnim2->FieldByName(QStringLiteral("Mivne")).AsString(), QLatin1String(step.buildings));
        }
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));

        typeChars(m_main->NukListBoxNoDb2, QStringLiteral("אי"));
        // The step stays installed for the rest of the test but throws for 0008 alone, so going
        // back to 0003 can lay out that contract undisturbed. The text carries both languages
        // after "nuk_", English first; in the Hebrew interface the message must show just the
        // second part.
        m_main->ContractLayoutSteps.push_back([] {
            if (DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString() == QLatin1String("0008"))
                throw NukError(QStringLiteral("nuk_The contract cannot be shown_לא ניתן להציג את החוזה"));
        });
        typeChars(m_main->NukListBoxNoDb2, QStringLiteral("הו"));
        // The refusal is a plain message, not the error window.
        QTRY_VERIFY(driver.messages.contains(QStringLiteral("לא ניתן להציג את החוזה")));
        QVERIFY(driver.errors.isEmpty());
        QVERIFY(m_main->PageControl1->isVisible());
        QVERIFY(m_main->updatesEnabled());
        // Record, box text, contractor, page and tabs are all checked, because a switch given up
        // halfway could leave some of them on 0008.
        QCOMPARE(current(), QStringLiteral("0003"));
        QCOMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("אינסטלציה"));
        QCOMPARE(m_main->Edit14->text(), QStringLiteral("קבלן ג"));
        QCOMPARE(m_main->PageControl1->ActivePage(), m_main->TabHoz);
        QCOMPARE(shownTabs(*m_main), QStringLiteral("TabPratim TabKK_Ragil TabHoz TabDiv_Ragil TabHH TabBpraz TabHashvaa"));
        // Refresh on that contract works as before.
        QTest::mouseClick(m_main->SpeedButton53, Qt::LeftButton);
        QCOMPARE(current(), QStringLiteral("0003"));
        QVERIFY(driver.errors.isEmpty());
    }

    // Follows an edit of the contract through the toolbar: while the contract is in dsEdit a click
    // on another page is answered with a message and the page stays; once the edit has ended, the
    // same click goes through. The last part walks the pages to see the approval kind, Panel15 and
    // the grid dataset follow them.
    void pageSwitchWaitsForTheContract()
    {
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        // The hidden focus holder binds the toolbar to the contract.
        m_main->DumyFocus->setFocus();
        QTRY_VERIFY(DM->Toolbar->ToolbarSource == DM->Ds_Tpr);
        // The contract can be changed or deleted from here but not added, so the first of the
        // three buttons is off. SpeedButton5 appears only while something is being edited.
        QVERIFY(!m_main->SpeedButton1->isEnabled());
        QVERIFY(m_main->SpeedButton3->isEnabled() && m_main->SpeedButton4->isEnabled());
        QVERIFY(!m_main->SpeedButton5->isVisible());
        QTest::mouseClick(m_main->SpeedButton3, Qt::LeftButton);
        QCOMPARE(DM->Tb_Tpr->State(), TDataSetState::dsEdit);
        QVERIFY(m_main->SpeedButton5->isVisible());
        {
            // The driver lives just around the refused click, so its list holds the message of
            // that click and nothing else.
            ModalDriver driver;
            clickTab(m_main->PageControl1, m_main->TabHoz);
            QCOMPARE(driver.messages, QStringList{QStringLiteral("אשר או בטל עדכונים")});
        }
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(m_main->TabPratim));
        // This ends the edit and brings back dsBrowse, the state in which the page may change.
        QTest::mouseClick(m_main->SpeedButton5, Qt::LeftButton);
        QCOMPARE(DM->Tb_Tpr->State(), TDataSetState::dsBrowse);
        clickTab(m_main->PageControl1, m_main->TabHoz);
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(m_main->TabHoz));
        QCOMPARE(m_main->ApprovalObjectKind, 2);
        clickTab(m_main->PageControl1, m_main->TabHH);
        QCOMPARE(m_main->ApprovalObjectKind, 1);
        QVERIFY(!m_main->Panel15->isVisible());
        clickTab(m_main->PageControl1, m_main->TabKK_Ragil);
        QVERIFY(m_main->Panel15->isVisible());
        // With no grid given, the open page decides, and on the regular BoQ view that is Tb_KK.
        QCOMPARE(m_main->CurrentGridDataset(nullptr), static_cast<TDataSet *>(DM->Tb_KK));
    }

    void helpKeysAndClosing()
    {
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        // F1 opens the help file the settings name.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Contracts_HelpFile='/opt/nuk/help.pdf'"));
        UrlCatcher opener;
        // The handler is set for the "file" scheme of the whole process and points to a local
        // object, so it is taken away right after the key, before opener can go out of scope.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        QTest::keyClick(m_main->NukListBoxNoDb1, Qt::Key_F1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opener.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/opt/nuk/help.pdf"))});

        // A window that must close first keeps this one open.
        QWidget approvals;
        approvals.setWindowTitle(QStringLiteral("אישור חשבונות"));
        approvals.show();
        // Closing is refused only while a registered window is visible: hiding it below is enough
        // to let the main window close, though it is still registered.
        TMain::AddBlockingWindow(&approvals);
        {
            ModalDriver driver;
            QVERIFY(!m_main->close());
            QCOMPARE(driver.messages,
                     QStringList{QStringLiteral("יש לסגור את החלון \"אישור חשבונות\" לפני סגירת חלון זה.")});
        }
        QVERIFY(m_main->isVisible());
        approvals.hide();
        QVERIFY(m_main->close());
        QVERIFY(!DM->Tb_Pr->Active());
    }

    // The sought code is made of fixed widths: two places for the building, one each for the next
    // two levels. Without a building level the two places are filled with zeros, so "1.2" gives 00
    // + 1 + 2 = "0012". With one, "01.1.2" gives 01 + 1 + 2 = "0112", and "01" alone stays a
    // prefix of two places. The compared form keeps the typed text, dots included.
    void searchedCodes_data()
    {
        QTest::addColumn<int>("withMivne");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<QString>("compared");
        QTest::newRow("no building level") << 0 << QStringLiteral("1.2") << QStringLiteral("0012")
                                           << QStringLiteral("1.2");
        QTest::newRow("with a building level") << 1 << QStringLiteral("01.1.2") << QStringLiteral("0112")
                                               << QStringLiteral("01.1.2");
        QTest::newRow("a building only") << 1 << QStringLiteral("01") << QStringLiteral("01") << QStringLiteral("01");
    }
    void searchedCodes()
    {
        QFETCH(int, withMivne);
        QFETCH(QString, typed);
        QFETCH(QString, sought);
        QFETCH(QString, compared);
        openQuiet(false);
        // There is no WHERE, so the widths hold for whichever contract is current. The datasets
        // are opened after this, so that they read the new values.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET WithMivne=%1, MivneLen=2, WithPrk=1, PrkLen=1, WithTatPrk=1, "
                                  "TatPrkLen=1, WithSa=1, SaLen=3")
                       .arg(withMivne));
        DM->Projects->OpenProjects();
        DM->Tb_Tpr->Open();
        QCOMPARE(m_main->NormaliseSearchedCode(typed), sought);
        QCOMPARE(m_main->NormaliseComparedCode(typed), compared);
    }

    // lastBoundary is the column index at which the last group of the bills grid starts. It is 34
    // without stations and 34 + 3 = 37 with three. The customer decides the approval titles only
    // when there are no stations: 1240 has its own title in the second row but the ordinary one in
    // the last.
    void billGridStations_data()
    {
        QTest::addColumn<int>("stations");
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("lastBoundary");
        QTest::addColumn<QString>("approvalTitles");
        QTest::newRow("no stations") << 0 << 0 << QStringLiteral("34") << QStringLiteral("מ\"פ מנכ\"ל");
        QTest::newRow("no stations, customer 1240") << 0 << 1240 << QStringLiteral("34")
                                                    << QStringLiteral("מ\"פ סמנכ\"ל");
        QTest::newRow("no stations, customer 1070") << 0 << 1070 << QStringLiteral("34")
                                                    << QStringLiteral("אישור 1 אישור 2");
        QTest::newRow("three stations") << 3 << 1240 << QStringLiteral("37") << QStringLiteral("מ\"פ מנכ\"ל");
    }
    void billGridStations()
    {
        QFETCH(int, stations);
        QFETCH(int, customer);
        QFETCH(QString, lastBoundary);
        QFETCH(QString, approvalTitles);
        // openQuiet is not used because the stations and the customer must be in the database
        // before the data module and the form are created. The delete removes stations the new
        // database may already hold, so that the count is exactly the row's.
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("DELETE FROM nuk.htmTahanotHH"));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET ctForceEishurHH=1, Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        for (int n = 1; n <= stations; ++n)
            m_db->exec(QStringLiteral("INSERT INTO nuk.htmTahanotHH (Tahana,Teur) VALUES (%1,'תחנה %1')").arg(n));
        fixture(*m_db);
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        // Customers 1000 and 1070 keep a resource budget, the planning
        // facet's: here only counted.
        DM->ProjectResourceBudget = &m_resourceBudget;
        m_main->FormCreate();
        // The window is not shown in this test, so the grids are set up by a direct call.
        m_main->SetupBillGrids();
        TNukGrid *grid = m_main->NukGrid5;
        QCOMPARE(grid->ColumnGroupStarts().section(QLatin1Char(';'), -1), lastBoundary);
        QCOMPARE(m_main->BillApprovalStationCount, stations);
        QCOMPARE(m_main->ApprovalRoundsInUse, stations > 0);
        QStringList stationTitles, approvals;
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            const TnukColumn &c = grid->Columns(i);
            if (c.FieldName == QLatin1String("Meushar0") || c.FieldName == QLatin1String("Meushar"))
                approvals << c.TitleCaption;
            if (c.FieldName.startsWith(QLatin1String("htm")) || c.FieldName == QLatin1String("EikuvHatima"))
                stationTitles << c.FieldName + QLatin1Char('=') + c.TitleCaption;
            // With stations the single approval column is hidden but still there, so its title is
            // collected and compared in that case too.
            if (c.FieldName == QLatin1String("Meushar"))
                QCOMPARE(c.Visible, stations == 0);
        }
        // The order counts as well. For three stations the list is EikuvHatima, htm1, htm2, htm3;
        // without stations it must be empty.
        QStringList expected;
        if (stations)
            expected << QStringLiteral("EikuvHatima=עכוב");
        for (int n = 1; n <= stations; ++n)
            expected << QStringLiteral("htm%1=תחנה %1").arg(n);
        QCOMPARE(stationTitles, expected);
        QCOMPARE(approvals.join(QLatin1Char(' ')), approvalTitles);

        // Every title and every group title reads whole over its columns.
        QHeaderView *header = grid->horizontalHeader();
        const QFontMetrics metrics(header->font());
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString title = grid->Columns(i).Caption();
            QVERIFY2(header->sectionSize(i) >= metrics.horizontalAdvance(title), qPrintable(title));
            // Beside its filter mark, as the header paints it.
            if (auto *nukHeader = qobject_cast<TNukGridHeader *>(header))
                QCOMPARE(nukHeader->ShownTitle(i), title);
        }
        const QStringList groups = grid->ColumnGroupCaptions().split(QLatin1Char(';'));
        QStringList starts = grid->ColumnGroupStarts().split(QLatin1Char(';'));
        // The starts are column indexes, and a group ends where the next one begins. The column
        // count is added as the end of the last group: with starts "...;37" that group runs from
        // column 37 up to the last one.
        starts << QString::number(grid->ColumnCount());
        for (int n = 0; n < groups.size() && n + 1 < starts.size(); ++n) {
            int width = 0;
            for (int i = starts[n].toInt(); i < qMin(starts[n + 1].toInt(), grid->ColumnCount()); ++i)
                width += header->isSectionHidden(i) ? 0 : header->sectionSize(i);
            // A group whose columns are all hidden has width 0 and paints no title, so it is left
            // out.
            if (width > 0)
                QVERIFY2(width >= metrics.horizontalAdvance(groups[n].trimmed()), qPrintable(groups[n]));
        }
    }

    void toolsMenuAndSettings()
    {
        // The settings are put in place before the window is made, because it reads them then. A
        // missing HHGridView5 must give a ticked box and a stored false an unticked one, so the
        // default and a kept choice are both covered.
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("HHGridView5"));
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("HashvaaInBlack"));
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("HHGridView6"), false);
        openQuiet(false);
        QVERIFY(m_main->findChild<QCheckBox *>(QStringLiteral("CheckBox5"))->isChecked());
        QVERIFY(!m_main->findChild<QCheckBox *>(QStringLiteral("CheckBox6"))->isChecked());
        // The fallback passed here is false and the value was removed above, so a true can only
        // have been written while the window was being made.
        QCOMPARE(NukSettings::value(QStringLiteral("DMS"), QStringLiteral("HashvaaInBlack"), false).toBool(), true);
        // The settings outlast the test, so the value stored above is removed again.
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("HHGridView6"));

        m_main->BuildToolsMenu();
        QStringList captions;
        // Keeps the first word of each text, the number, and "-" for a separator. The separator
        // takes index 4, so "5." is at index 5 of the actions.
        for (QAction *a : m_main->ToolsMenu->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text().section(QLatin1Char(' '), 0, 0));
        QCOMPARE(captions, (QStringList{"1.", "2.", "3.", "4.", "-", "5.", "6.", "7.", "8.", "9.", "10.", "11.",
                                        "12.", "13.", "14.", "15.", "16.", "17.", "18."}));
        QCOMPARE(m_main->ToolsMenu->actions().at(5)->text(), QStringLiteral("5. העתקת כמויות ומחירים"));
    }

    void otherContractsWarning_data()
    {
        QTest::addColumn<QString>("sameContractor");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("no other contract") << QString() << QStringList();
        QTest::newRow("one other") << QStringLiteral("'0001'")
                                   << QStringList{QStringLiteral("שים לב, לקבלן זה יש חוזה נוסף בפרויקט")};
        QTest::newRow("two others") << QStringLiteral("'0001','0007'")
                                    << QStringList{QStringLiteral("שים לב, לקבלן זה יש 2 חוזים נוספים בפרויקט")};
    }
    void otherContractsWarning()
    {
        QFETCH(QString, sameContractor);
        QFETCH(QStringList, messages);
        openQuiet();
        // Each contract of the project first gets a contractor of its own: 0001 becomes -1001,
        // 0003 becomes -1003. Giving -1003 to the contracts of the row then makes exactly those
        // share the contractor of 0003, the contract picked below. The number in the message
        // leaves out 0003 itself, so two others give 2.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_KblCode=-1000-CAST(Tpr AS integer) WHERE Pr='12'"));
        if (!sameContractor.isEmpty())
            m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_KblCode=-1003 WHERE Pr='12' AND Tpr IN (%1)")
                           .arg(sameContractor));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        ModalDriver driver;
        // Picked in the list: the contract changes, then the note.
        m_main->NukListBoxNoDb2->BeforeHelpListOpen(*m_main->NukListBoxNoDb2);
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0003")));
        m_main->NukListBoxNoDb2->AfterHelpListClosed(*m_main->NukListBoxNoDb2);
        QCOMPARE(m_main->Edit14->text(), QStringLiteral("קבלן ג"));
        QCOMPARE(driver.messages, messages);
    }

    void enterMovesToTheNextField()
    {
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        // Two editors of a page, one after the other in tab order.
        auto *first = new QLineEdit(m_main->TabPratim->Content);
        auto *second = new QLineEdit(m_main->TabPratim->Content);
        m_main->TabPratim->ContentLayout->addWidget(first);
        m_main->TabPratim->ContentLayout->addWidget(second);
        // A disabled parent would keep both editors from taking the focus.
        m_main->TabPratim->Content->setEnabled(true);
        first->show();
        second->show();
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second));
        // Other keys stay with the editor.
        QTest::keyClick(second, Qt::Key_A);
        QCOMPARE(second->text(), QStringLiteral("a"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second));
    }

    // A framework contract is recomputed even when nothing is marked stale; an ordinary one only
    // when it is.
    void staleTotalsAtRefreshAndClose_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("recomputed");
        QTest::newRow("fresh ordinary contract") << QStringLiteral("0001") << false << false;
        QTest::newRow("stale ordinary contract") << QStringLiteral("0001") << true << true;
        QTest::newRow("framework contract") << QStringLiteral("0005") << false << true;
    }
    void staleTotalsAtRefreshAndClose()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, stale);
        QFETCH(bool, recomputed);
        openQuiet();
        locateContract(QStringLiteral("12"), tpr);
        // A recompute marks the contracts as changed for the budget window.
        DM->ContractsChanged = false;
        DM->TotalsStale = stale;
        QTest::mouseClick(m_main->SpeedButton53, Qt::LeftButton);
        QCOMPARE(DM->ContractsChanged, recomputed);
        QVERIFY(!DM->TotalsStale);
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), tpr);
        QVERIFY(DM->Contracts->ContractsHaveDeductions());
        // Refreshing has used up both flags, so they are set again before the close, which must
        // make the same decision by itself.
        DM->ContractsChanged = false;
        DM->TotalsStale = stale;
        QVERIFY(m_main->close());
        QCOMPARE(DM->ContractsChanged, recomputed);
    }

    // The item needs both the right and one item list for the project; the second and the third
    // row each lack one of them.
    void itemListMenu_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("oneList");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("right, one list for the project") << true << true << true;
        QTest::newRow("right, a list per contract") << true << false << false;
        QTest::newRow("one list, no right") << false << true << false;
    }
    void itemListMenu()
    {
        QFETCH(bool, right);
        QFETCH(bool, oneList);
        QFETCH(bool, enabled);
        openQuiet(false);
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=%1").arg(oneList ? 1 : 0));
        if (right)
            m_rights.rights.insert(QStringLiteral("Contracts_UpdateSa"));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        QAction *n119 = m_main->MenuItem(QStringLiteral("N119"));
        // Enabled by hand first, so that a disabled item afterwards is the work of
        // ApplyItemListRight and not the state it happened to have.
        n119->setEnabled(true);
        m_main->ApplyItemListRight(m_rights);
        QCOMPARE(n119->isEnabled(), enabled);
    }

    void toolbarByControlKind_data()
    {
        QTest::addColumn<int>("kind");
        // The letters must keep the order N, U, D, because the test builds its string in that
        // order. An item flag allows Update alone, and the controls of a page offer no New.
        QTest::addColumn<QString>("enabled"); // New, Update, Delete
        QTest::newRow("grid") << int(TToolbarBinding::Grid) << QStringLiteral("NUD");
        QTest::newRow("item editor") << int(TToolbarBinding::ItemEditor) << QStringLiteral("NUD");
        QTest::newRow("item flag") << int(TToolbarBinding::ItemFlag) << QStringLiteral("U");
        QTest::newRow("page edit") << int(TToolbarBinding::PageEdit) << QStringLiteral("UD");
        QTest::newRow("page check box") << int(TToolbarBinding::PageCheckBox) << QStringLiteral("UD");
        QTest::newRow("page radio group") << int(TToolbarBinding::PageRadioGroup) << QStringLiteral("UD");
    }
    void toolbarByControlKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, enabled);
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        auto *control = new QLineEdit(m_main->TabPratim->Content);
        // This editor has no binding; moving the focus to it is how the test leaves the bound one.
        auto *other = new QLineEdit(m_main->TabPratim->Content);
        m_main->TabPratim->ContentLayout->addWidget(control);
        m_main->TabPratim->ContentLayout->addWidget(other);
        m_main->TabPratim->Content->setEnabled(true);
        control->show();
        other->show();
        // The kind travels through the test data as an int and is turned back into the enum here.
        // The toolbar is bound when the control gets the focus, not by this call, hence the wait
        // that follows.
        m_main->BindToolbarOnFocus(control, DM->Ds_Tpr, TToolbarBinding(kind));
        control->setFocus();
        QTRY_COMPARE(DM->Toolbar->ToolbarSource, DM->Ds_Tpr);
        QString shown;
        if (m_main->SpeedButton1->isEnabled())
            shown += QLatin1Char('N');
        if (m_main->SpeedButton3->isEnabled())
            shown += QLatin1Char('U');
        if (m_main->SpeedButton4->isEnabled())
            shown += QLatin1Char('D');
        QCOMPARE(shown, enabled);
        // Leaving it unbinds the toolbar: New, Update and Delete disabled.
        other->setFocus();
        QTRY_VERIFY(!DM->Toolbar->ToolbarSource);
        QVERIFY(!m_main->SpeedButton1->isEnabled() && !m_main->SpeedButton3->isEnabled());
        QVERIFY(!m_main->SpeedButton5->isVisible());
    }

    // Delete on an empty list tells the user so in an ordinary message, in
    // the program's language, never in the error window.
    void deleteOnAnEmptyList_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("message");
        QTest::newRow("Hebrew") << true << QStringLiteral("לא קיימים נתונים למחיקה");
        QTest::newRow("English") << false << QStringLiteral("There is no data to delete");
    }
    void deleteOnAnEmptyList()
    {
        QFETCH(bool, hebrew);
        QFETCH(QString, message);
        // Set before the window is made, so that the window and its messages are in the row's
        // language from the start.
        HebrewInterface = hebrew;
        openQuiet();
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        TDataSet &advances = *DM->Ds_Mikdamot->DataSet();
        if (!advances.Active())
            advances.Open();
        // The fixture puts in no advances, so the list is empty for this contract. Checked first,
        // because with a row present the click would lead to a real delete.
        QVERIFY(advances.IsEmpty());
        // Bound directly, without a control and its focus, and with all three buttons allowed.
        // Delete therefore stays enabled on the empty list, and it is the click that has to bring
        // the message.
        DM->Toolbar->BindToolbar(DM->Ds_Mikdamot, true, true, true);
        QVERIFY(m_main->SpeedButton4->isVisible() && m_main->SpeedButton4->isEnabled());
        ModalDriver driver;
        QTest::mouseClick(m_main->SpeedButton4, Qt::LeftButton);
        QTRY_COMPARE(driver.messages, QStringList{message});
        QCOMPARE(driver.errors, QStringList());
    }

    void signedContractRefusesRadioGroups()
    {
        // A user who may not edit signed contracts.
        class NoContractEditMain : public QuietMain
        {
        public:
            // Refuses this one right and grants all others, so the refusal below can be traced to
            // it. This is the window's own question to the database, apart from the FakeRights
            // object.
            bool HasRight(TDatabase *, const QString &right) override
            {
                return right != QLatin1String("Contracts_EditHoz");
            }
        };
        openQuiet(true, new NoContractEditMain);
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=3 WHERE Pr='12' AND Tpr='0001'"));
        // The status was changed in the database behind the open list, so the contracts are opened
        // again to read it. The check on Status below makes sure that the test really stands on
        // the changed row.
        DM->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Status")).AsInteger(), 3);
        auto *group = new QLineEdit(m_main->TabPratim->Content);
        m_main->TabPratim->ContentLayout->addWidget(group);
        m_main->TabPratim->Content->setEnabled(true);
        group->show();
        // The kind given here decides, not the widget's class, so a line edit is treated as a
        // radio group. The driver must exist before the focus is set, since taking the focus is
        // what brings up the message.
        m_main->BindToolbarOnFocus(group, DM->Ds_Tpr, TToolbarBinding::PageRadioGroup);
        ModalDriver driver;
        group->setFocus();
        QTRY_VERIFY(!driver.messages.isEmpty());
        QVERIFY(!DM->Toolbar->ToolbarSource);
    }

    // Plays a window that borrows the totals panel: LendTotalsPanel, then a new parent, a hidden
    // total and a moved list, then RestoreTotalsPanel. The panel, the hidden label and the chosen
    // item kind must all come back. The first round keeps the chosen kind, 77; the second deletes
    // its kind, 78, while the panel is away, so there is nothing left to go back to.
    void lentPanelComesBack()
    {
        openQuiet();
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctSugSa (Sug,LengCode,Teur) VALUES (77,1,'סוג בדיקה'),(78,1,'סוג שני')"));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        clickTab(m_main->PageControl1, boqTab(*m_main));
        QCOMPARE(m_main->Panel3->parentWidget(), m_main->TabKK_Ragil);
        QVERIFY(m_main->Panel3->isVisible());
        QVERIFY(m_main->Label43B->isVisible());
        // The item-kind list and the search of the BoQ page, as it makes them.
        auto *kinds = m_main->Panel3->findChild<TNukListBoxNoDb *>(QStringLiteral("NukListBoxNoDb6"));
        if (!kinds) {
            kinds = new TNukListBoxNoDb(m_main->Panel3);
            kinds->setObjectName(QStringLiteral("NukListBoxNoDb6"));
        }
        kinds->LookupCod = QStringLiteral("Sug");
        kinds->SetLookupField(QStringLiteral("Teur"));
        kinds->SetLookupDataset(DM->Tb_SugSaWA);
        int changes = 0;
        kinds->OnChange = [&changes](TNukListBoxNoDb &) { ++changes; };
        auto *search = m_main->Panel70->findChild<QLineEdit *>(QStringLiteral("FilterText"));
        if (!search) {
            search = new QLineEdit(m_main->Panel70);
            search->setObjectName(QStringLiteral("FilterText"));
        }
        auto *find = m_main->Panel70->findChild<QAbstractButton *>(QStringLiteral("FilterBtn"));
        if (!find) {
            find = new QToolButton(m_main->Panel70);
            find->setObjectName(QStringLiteral("FilterBtn"));
        }
        find->setCheckable(true);
        find->setChecked(false);
        search->setText(QStringLiteral("בטון"));
        // The text by itself is not a search: while the button is not pressed the answer is
        // nullopt, even with text in the box.
        QCOMPARE(m_main->ItemSearchText(), std::nullopt);
        find->setChecked(true);
        QCOMPARE(m_main->ItemSearchText(), std::optional<QString>(QStringLiteral("בטון")));

        for (const int kind : {77, 78}) {
            // Opened anew in each round, because the previous one has moved the dataset. If the
            // kind is missing, the failure names the kinds found and the query.
            DM->Tb_SugSaWA->Close();
            DM->Tb_SugSaWA->Open();
            if (!DM->Tb_SugSaWA->Locate(QStringLiteral("Sug"), kind)) {
                QStringList rows;
                for (DM->Tb_SugSaWA->First(); !DM->Tb_SugSaWA->Eof(); DM->Tb_SugSaWA->Next())
                    rows << DM->Tb_SugSaWA->FieldByName(QStringLiteral("Sug")).AsString();
                QFAIL(qPrintable(rows.join(QLatin1Char(',')) + QLatin1Char(' ') + DM->Tb_SugSaWA->SQL.Text()));
            }
            kinds->RefreshText();
            const QString text = kinds->text();
            m_main->LendTotalsPanel();
            // The borrower takes the panel, hides a total, moves the list.
            QWidget borrower;
            // From here on borrower is the parent, and a QWidget deletes its children.
            // RestoreTotalsPanel must take the panel back before the end of this round, when
            // borrower is destroyed.
            m_main->Panel3->setParent(&borrower);
            m_main->Label43B->hide();
            DM->Tb_SugSaWA->First();
            kinds->RefreshText();
            if (kind == 78) {
                // The chosen kind is gone when the panel comes back.
                m_db->exec(QStringLiteral("DELETE FROM nuk.ctSugSa WHERE Sug=78"));
                DM->Tb_SugSaWA->Close();
                DM->Tb_SugSaWA->Open();
            }
            // Putting the lists back runs none of their change events.
            changes = 0;
            m_main->RestoreTotalsPanel();
            QCOMPARE(m_main->Panel3->parentWidget(), m_main->TabKK_Ragil);
            QVERIFY(!m_main->Label43B->isHidden());
            // With 77 both the text and the record return to the earlier choice. With 78 gone, the
            // text must at least agree with the record the dataset now stands on, whichever that
            // is.
            if (kind == 77) {
                QCOMPARE(kinds->text(), text);
                QCOMPARE(DM->Tb_SugSaWA->FieldByName(QStringLiteral("Sug")).AsInteger(), 77);
            } else {
                QCOMPARE(kinds->text(), DM->Tb_SugSaWA->FieldByName(QStringLiteral("Teur")).AsString());
            }
            QCOMPARE(changes, 0);
            // The events are silent during the restore, but the handler itself must still be in
            // place afterwards, or the list would no longer react to the user.
            QVERIFY(kinds->OnChange);
        }
    }

    void activeGridRefreshAndPickListColumns()
    {
        ModalDriver driver;
        openQuiet();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        locateContract(QStringLiteral("12"), QStringLiteral("0001"));
        clickTab(m_main->PageControl1, boqTab(*m_main));
        QVERIFY(m_main->IsKKRagilActive());
        // Closed first, so that an active dataset afterwards proves that the refresh opened it.
        DM->Tb_KK->Close();
        m_main->RefreshActiveGridDataset();
        QVERIFY(DM->Tb_KK->Active());
        QVERIFY(!DM->GridRefreshBusy);
        // The busy mark goes also when the rebuild fails.
        auto beforeOpen = std::move(DM->Tb_KK->BeforeOpen);
        DM->Tb_KK->BeforeOpen = [](TDataSet &) { throw NukError(QStringLiteral("rebuild failed")); };
        DM->Tb_KK->Close();
        QVERIFY_THROWS_EXCEPTION(NukError, m_main->RefreshActiveGridDataset());
        QVERIFY(!DM->GridRefreshBusy);
        DM->Tb_KK->BeforeOpen = std::move(beforeOpen);

        // The contract list shows its third column and on only when asked.
        auto *list = qobject_cast<THkpTpr *>(m_main->NukListBoxNoDb2->HelpForm.data());
        QVERIFY(list);
        bool hidden = false, shownAgain = false;
        QTimer::singleShot(100, list, [&] {
            m_main->ShowContractPickListExtraColumns(false);
            // Index 2 is the third column. The column count is tested first so that the index is
            // valid, and the columns are switched while the list is open, which is when the user
            // sees them.
            hidden = list->grd->ColumnCount() > 2 && !list->grd->Columns(2).Visible;
            m_main->ShowContractPickListExtraColumns(true);
            shownAgain = list->grd->Columns(2).Visible;
            list->Finish(2);
        });
        m_main->NukListBoxNoDb2->setFocus();
        QTest::keyPress(m_main->NukListBoxNoDb2, Qt::Key_Alt);
        QTest::keyClick(m_main->NukListBoxNoDb2, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(hidden);
        QVERIFY(shownAgain);
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
    }

    // With a code in TprNuk the bills are those in that folder, sorted by name and without its
    // subfolders: b2.txt is made first but listed second, and sub/deep.txt is left out. With no
    // code the folder is made of the contract's own codes, 12/0001. A code with ".." in it, behind
    // a slash or a backslash, lists nothing, and 345/outside.txt must not appear in any row.
    void oldBills_data()
    {
        QTest::addColumn<QString>("tprNuk");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("code of the older system") << QStringLiteral("12/345") << QStringList{"b1.txt", "b2.txt"};
        QTest::newRow("own codes") << QString() << QStringList{"own.txt"};
        QTest::newRow("parent folder") << QStringLiteral("../345") << QStringList();
        QTest::newRow("backslash") << QStringLiteral("12\\..\\x/345") << QStringList();
    }
    void oldBills()
    {
        QFETCH(QString, tprNuk);
        QFETCH(QStringList, listed);
        QTemporaryDir bills;
        QDir root(bills.path());
        root.mkpath(QStringLiteral("12/345/sub"));
        root.mkpath(QStringLiteral("12/0001"));
        root.mkpath(QStringLiteral("345"));
        for (const char *f : {"12/345/b2.txt", "12/345/b1.txt", "12/345/sub/deep.txt", "12/0001/own.txt",
                                 "345/outside.txt"}) {
            QFile file(root.filePath(QLatin1String(f)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bill\n");
        }
        openQuiet(false);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET NukDosBillsDir='%1'").arg(bills.path()));
        // An empty code is stored as NULL and not as an empty text, which is the case in which the
        // own codes are used.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET TprNuk=%1 WHERE Pr='12' AND Tpr='0001'")
                       .arg(tprNuk.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + tprNuk + QLatin1Char('\'')));
        DM->Projects->OpenProjects();
        DM->Tb_Tpr->Open();
        m_main->ListOldBills();
        auto *n42 = m_main->MainMenu1->findChild<QMenu *>(QStringLiteral("N42"));
        QStringList names;
        for (QAction *a : n42->actions())
            names << a->text();
        QCOMPARE(names, listed);
        if (!listed.isEmpty()) {
            // The action's text is the bare file name, while its statusTip is what CopyOldBill
            // needs to find the file. The result is held in copy while the file is examined.
            const auto copy = TMain::CopyOldBill(n42->actions().first()->statusTip());
            QVERIFY(copy);
            // The mask keeps the read bits of the group and of others, and both must be off: a
            // copied bill may be read by its owner alone.
            QCOMPARE(QFileInfo(copy->fileName()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                     QFileDevice::Permissions());
        }
    }
};

QTEST_MAIN(tst_Main)
#include "tst_Main.moc"
