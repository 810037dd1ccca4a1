// The bill-of-quantities page of the sub-project window as a user meets it:
// where its views sit by contract kind, the matrix's page bar of spaces,
// the filters and their routing to the forms that borrow them, the search
// keys, the grids' keys, the levels summary and the print menu.
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/FilterBorrowers.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "dizidu/tools/HlpMash.h"
#include "dizidu/tools/PrSaListForm.h"
#include "tests/support/QuietResourceBudget.h"
#include "tests/support/QuietMain.h"
#include "tests/support/AllRights.h"
#include "tests/support/Screen1366.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/IndexServiceHttp.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/QueryFactory.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/MissingPartRefusal.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/HlpTpr.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/grid/CanvasPanel.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QImage>
#include <QHeaderView>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// Gives the folder for the screenshots, under NUK_TEST_OUT when that is set and under the
// temporary directory otherwise. mkpath also succeeds when the folder is already there, so each
// caller can simply ask for it.
QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu-boq");
    QDir().mkpath(dir);
    return dir;
}

// The window with rights by name (the approved-contract rule asks one).
class BoqMain : public QuietMain
{
public:
    // HasRight looks in this set at every call and ignores the database, so a test can grant or
    // take away a right while the window is already open.
    QSet<QString> rights;
    QStringList messages;
    bool HasRight(TDatabase *, const QString &column) override { return rights.contains(column); }
    void ShowMessage(const QString &text) override { messages << text; }
    // The BoQ report's print: what it was asked, the items it read.
    std::function<void(int mode, bool withoutPrices)> printed;
    // Stands in for the real report. It runs in the middle of the page's print handler, while the
    // rows are still arranged for printing, which lets printModes look at them at that moment.
    // Without a callback the print does nothing.
    void PrintBoqReport(int mode, bool withoutPrices) override
    {
        if (printed)
            printed(mode, withoutPrices);
    }
};

class FakeIndexService : public TIndexServiceClient
{
public:
    // Behaves like an unreachable service, so the window has to open and work without an answer
    // from it.
    QByteArray GetText(const QString &) override { throw std::runtime_error("offline"); }
};

// Every right, the customer of the settings row.

// Reads and closes the program's message boxes.
class MessageCatcher : public QObject
{
public:
    // A message box runs its own event loop inside the call under test, so the test cannot close
    // it from its next statement. The timer keeps firing in that inner loop, reads the box and
    // closes it, and the call under test then returns. A catcher must therefore exist before the
    // action that may show a box.
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The two known boxes are tried before the general dialog branch, so that their text
            // is recorded before they close. Closing with result 1 is also the answer given to a
            // question, and deleteAsksOnce depends on that counting as a yes.
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                messages << msg->Text();
                msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(QApplication::activeModalWidget())) {
                errors << err->Memo1->toPlainText();
                err->done(1);
            } else if (rejectOthers) {
                if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    other->reject();
            }
        });
        m_timer.start(10);
    }
    // Ordinary messages and error boxes are kept apart: a test can expect a certain message and
    // still demand that no error appeared.
    QStringList messages, errors;
    // Off by default, so a dialog that is neither of the two boxes stays open unless the test asks
    // for it to be rejected.
    bool rejectOthers = false;

private:
    QTimer m_timer;
};

// Project 12: an ordinary contract whose items span two buildings and
// three chapters with no structure rows yet, an approved one, and a space
// contract over 150 spaces.
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
    // The level lengths 2, 2, 2 and 3 cut an item code into its parts: 010201001 is building 01,
    // chapter 02, sub-chapter 01, item 001. Contract 0002 differs from 0001 by its status 2, and
    // 0007 by IsSp, which makes it a contract by spaces.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
        "('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0002',0,'מאושר','קבלן ב',3,0,0,0,100,2,2,2,2,3,1,1,1,1),"
        "('12','0007',0,'ריצוף לפי חללים','קבלן ז',3,0,1,0,100,1,2,2,2,3,1,1,1,1)"));
    // The amounts of contract 0001 are 10*100, 2*1000, 50*20 and 30*40, together 5200;
    // rebuildButton relies on this sum. The codes give the chapters 01/01, 01/02 and 02/01, which
    // the chapter and summary tests count. The item of 0002 repeats a code of 0001 on purpose: the
    // project's code list must show it once.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) VALUES "
                           "('12','0001',0,'010101001','בטון','m3',10,100,1,1),"
                           "('12','0001',0,'010101002','ברזל','ton',2,1000,1,1),"
                           "('12','0001',0,'010201001','טיח','m2',50,20,1,1),"
                           "('12','0001',0,'020101001','ריצוף','m2',30,40,1,1),"
                           "('12','0002',0,'010101001','בטון','m3',1,100,1,1)"));
    // The codes are padded to S001 to S150, so that sorting them as text gives the numeric order.
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT '12','S'||lpad(CAST(s AS text),3,'0'),"
                           "'חלל '||s,1 FROM generate_series(1,150) s"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum) SELECT '12','0007',0,"
                           "'0101010'||lpad(CAST(i AS text),2,'0'),'פריט '||i,'m2',10+i,1,1 FROM generate_series(1,5) i"));
    // Each tenth space gets its own number as the quantity. An item thus has 15 rows,
    // 10+20+...+150, which add up to 1200, and the five items have 75 rows between them.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,"
                           "'S'||lpad(CAST(s AS text),3,'0'),s FROM nuk.ctKK k, generate_series(1,150) s "
                           "WHERE k.Tpr='0007' AND s%10=0"));
    // The item's own quantity must agree with its rows by space, so it is summed from them (1200
    // for each item) instead of being written a second time.
    db.exec(QStringLiteral("UPDATE nuk.ctKK k SET Kam=(SELECT SUM(Kam) FROM nuk.ctKam c WHERE c.Pr=k.Pr AND "
                           "c.Tpr=k.Tpr AND c.Num=0 AND c.Sa=k.Sa) WHERE k.Tpr='0007'"));
    // The standard chapters the structure builder names chapters by.
    for (const char *prk : {"01", "02"}) {
        // The table may already hold these chapters in a new database, so a row is added just
        // where its code is absent. One arg call fills all three places marked %1.
        db.exec(QStringLiteral("INSERT INTO nuk.tkzPakalPrk (Prk,Teur) SELECT '%1','פרק %1' WHERE NOT EXISTS "
                               "(SELECT 1 FROM nuk.tkzPakalPrk WHERE Prk='%1')")
                    .arg(QLatin1String(prk)));
    }
}

// Clicks the tab itself instead of setting the current page, so that the page control reacts as it
// does to a user. Pending events are handled first: after tabs were shown, hidden or moved, the
// rectangle of the tab is right only once the bar has been laid out again.
void clickTab(QTabWidget *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

// The user's Shift held while an arrow is pressed, as a keyboard sends it.
// Answers the first pick list shown while an opener waits in its own loop:
// check sees the list as the user does, then chooses or cancels it.
void answerList(std::function<void(THlp *)> check)
{
    // Must be called before the action that opens the list, because that action may not return
    // until the list closes. The timer lives on the heap, since it has to outlast this function.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *list = qobject_cast<THlp *>(w);
            // A pick list can exist without being shown, as the shared instances do, so being a
            // THlp is not enough; the one on screen is the one to answer.
            if (!list || !list->isVisible())
                continue;
            // Stopped before check runs, because check may send keys and handle events, and
            // another tick would then answer the same list again. deleteLater keeps the timer, and
            // with it this running lambda, alive until the tick has ended.
            timer->stop();
            timer->deleteLater();
            check(list);
            return;
        }
    });
    timer->start(10);
}

// Alt+Down as a keyboard sends it: Alt pressed first.
void altDown(QWidget *w)
{
    QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(w, Qt::Key_Down, Qt::AltModifier);
    QTest::keyRelease(w, Qt::Key_Alt);
}

// An expense contract with one item, a framework expense contract, a
// code used only by the expense contract, and two resources.
void expenseFixture(TestDatabase &db)
{
    // Both are expense contracts (Sug 2), and they differ in Misgeret: the lists of contracts to
    // charge must offer 0009 and leave out 0010.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
        "('12','0009',0,'חשמל','קבלן ט',2,0,0,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0010',0,'מסגרת','קבלן י',2,1,0,0,100,1,2,2,2,3,1,1,1,1)"));
    // No other contract uses code 030101001. It shows that the item list covers the whole project,
    // and it is where that list is expected to stand in gridEditButtons.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) VALUES "
                           "('12','0009',0,'030101001','כבלים','m',100,5,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('R1','בטון'),('R2','ברזל')"));
}

// Shift is pressed on its own before the arrow, and its release carries no modifier, so that a key
// sent afterwards is a plain one again.
void shiftArrow(QWidget *w, Qt::Key key)
{
    QTest::keyPress(w, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(w, key, Qt::ShiftModifier);
    QTest::keyRelease(w, Qt::Key_Shift, Qt::NoModifier);
}

// Lists the open summary rows as building/chapter/sub-chapter. A higher level leaves its lower
// codes empty: "01//" is a building and "01/01/" a chapter. With no open row string_agg gives
// null, which reads as an empty text. The table is temporary, so it must be read over the
// connection that made it, the data module's.
QString openRows(TDatabase *db)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT string_agg(Mivne||'/'||Prk||'/'||TatPrk, ' ' ORDER BY Mivne,Prk,TatPrk) AS R "
                             "FROM TmpSikumKK WHERE Meforat=1");
    q->Open();
    return q->FieldByName(QStringLiteral("R")).AsString();
}

bool summaryTableExists(TDatabase *db)
{
    // to_regclass gives null for an unknown table where a plain query would fail, so the question
    // can be asked before the summary was ever built. The name is in lower case because PostgreSQL
    // folds unquoted names that way.
    return !SelectString(db, QStringLiteral("SELECT CAST(to_regclass('pg_temp.tmpsikumkk') AS text) AS Result")).isEmpty();
}

} // namespace

// Each test builds a new database, data module and window with open(), selects a contract, goes to
// a view by clicking tabs, and then acts on the page's own controls. The helpers depend on that
// order: contract() needs the tables open() prepared, and the view helpers need the window on
// screen. The data module is the global DM, so just one window can be under test at a time, and
// cleanup() takes everything down again.
class tst_BoqPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BoqMain *m_main = nullptr;
    QuietResourceBudget m_resourceBudget;
    FakeIndexService m_index;
    AllRights m_rights;
    TBoqPage *page() const { return m_main->BoqPage; }

    // With expenses, the user also sees the expense contracts of
    // expenseFixture.
    void open(int customer = 0, bool expenses = false)
    {
        // The order matters. The database and its rows come first, then the customer number, then
        // the window object that the data module is built on, and FormCreate last, when DM and the
        // rights it may ask for are in place.
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        if (expenses)
            expenseFixture(*m_db);
        // Zero leaves the settings row with its own customer number.
        if (customer)
            m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        // Cleared after the settings row may have changed; otherwise a number kept from an earlier
        // test could decide what this window shows.
        ResetCustomerNumberCache();
        m_main = new BoqMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        // The contract list shows only the kinds of contracts the user may see.
        m_main->rights = {QStringLiteral("Contracts_EditHoz"), QStringLiteral("Tpr_Klali")};
        if (expenses)
            m_main->rights << QStringLiteral("Tpr_Hozaot");
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        // Customers 1000 and 1070 keep a resource budget, the planning
        // facet's: here only counted.
        DM->ProjectResourceBudget = &m_resourceBudget;
        m_main->FormCreate();
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
    }
    // Moving the table's row does not by itself tell the window that the user chose something, so
    // the change handler of each list box is called after its Locate. The project goes first,
    // since the contract is looked up within it.
    void contract(const QString &tpr)
    {
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
    }
    // The regular view of an ordinary contract, clicked by the user.
    void regularView(const QString &tpr = QStringLiteral("0001"))
    {
        // Suits an ordinary contract, where the regular view is a page of the outer page control.
        // For a contract by spaces it lies one level deeper, and the tests that want it there
        // click both tabs themselves.
        contract(tpr);
        clickTab(m_main->PageControl1, m_main->TabKK_Ragil);
        QVERIFY(m_main->IsKKRagilActive());
        QVERIFY(DM->Tb_KK->Active());
    }
    void matrixView()
    {
        // Two clicks, the outer page before the inner one: the inner tab bar is on screen only
        // once its page is shown.
        contract(QStringLiteral("0007"));
        clickTab(m_main->PageControl1, m_main->TabKK);
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(m_main->TabKK));
        clickTab(m_main->PageControlKK, m_main->TabKK_Sp);
        QCOMPARE(m_main->PageControlKK->ActivePage(), m_main->TabKK_Sp);
        QVERIFY(m_main->IsKKSpActive());
        QVERIFY(DM->Tb_KamInSp->Active());
    }
    int spaceColumns() const
    {
        // The matrix has one field for each space on the current page, named with the prefix Sp_,
        // so counting these fields tells which part of the spaces is loaded.
        int n = 0;
        for (int i = 0; i < DM->Tb_KamInSp->FieldCount(); ++i)
            n += DM->Tb_KamInSp->Fields(i).FieldName().startsWith(QLatin1String("Sp_"), Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        // The message and error boxes are installed here once for all tests; they are the windows
        // MessageCatcher looks for.
        InstallMessageBoxes();
        InstallErrorMsg();
        // The grids' pick lists, as the program installs them.
        THlp::InstallGridHook();
    }
    void init()
    {
        // Language and layout direction belong to the whole program, and some tests change them.
        // They are set before each test, so a test does not depend on the one that ran before it.
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
    }
    void cleanup()
    {
        // The window goes first because it shows the data module's tables, then the data module,
        // then the database under both. Qt Test calls this after a failed test too, so a failure
        // in English does not pass its language on.
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        m_db.reset();
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ResetCustomerNumberCache();
    }

    // Where the views sit and which print items a contract offers.
    void layoutByContractKind_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("space");
        QTest::newRow("ordinary") << QStringLiteral("0001") << false;
        QTest::newRow("by spaces") << QStringLiteral("0007") << true;
    }
    void layoutByContractKind()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, space);
        open();
        contract(tpr);
        TPageControl *pages = m_main->PageControl1;
        const int kk = pages->indexOf(m_main->TabKK);
        // The outer page that holds the inner views is offered for a contract by spaces alone; an
        // ordinary contract has no use for a second level of tabs.
        QCOMPARE(pages->isTabVisible(kk), space);
        if (space) {
            // The same page changes both its place and its title: first among the inner views for
            // a contract by spaces, second on the outer control for an ordinary one.
            QCOMPARE(m_main->PageControlKK->indexOf(m_main->TabKK_Ragil), 0);
            QCOMPARE(m_main->PageControlKK->tabText(0), QStringLiteral("מבט רגיל"));
        } else {
            QCOMPARE(pages->indexOf(m_main->TabKK_Ragil), 1);
            QCOMPARE(pages->tabText(1), QStringLiteral("כתב כמויות"));
            QVERIFY(pages->isTabVisible(1));
        }
        // The space filters belong to space contracts.
        clickTab(pages, space ? static_cast<QWidget *>(m_main->TabKK) : m_main->TabKK_Ragil);
        if (space)
            clickTab(m_main->PageControlKK, m_main->TabKK_Ragil);
        QVERIFY(m_main->IsKKRagilActive());
        // isVisible is true only when the parents are shown as well, so the regular view had to be
        // opened first; on a hidden page the panel would count as invisible for either kind of
        // contract.
        QCOMPARE(page()->Panel7->isVisible(), space);

        // The menu sets its items when it is about to show. Sending the signal by hand runs that
        // step without opening a menu that waits for the user.
        Q_EMIT page()->Print_KK->aboutToShow();
        QVERIFY(page()->N102->isEnabled());
        QCOMPARE(page()->N103->isEnabled(), space);
        QCOMPARE(page()->N104->isEnabled(), space);
        QCOMPARE(page()->N102->text(), space ? QStringLiteral("הדפסה עפ\"י סעיפים") : QStringLiteral("הדפסה"));
    }

    // The item's budget-clause link is the budget facet's, which the
    // program always installs: without it the button says so by name.
    void budgetLinkWithoutBudgetPartRefused()
    {
        open(1000);
        regularView();
        QVERIFY(page()->NukListBtn19->isEnabled());
        // The handler is called directly, so that the helper can run it once in each interface
        // language and compare both texts. The button was checked to be enabled just before, so a
        // user can indeed reach this refusal.
        QCOMPARE(RefusalShownInBothLanguages([this] { page()->NukListBtn19Click(); }),
                 MissingPartRefusal(QStringLiteral("דפי חלק התקציב"), QStringLiteral("the budget part's pages")));
    }

    // Each print item sets the report's mode; the items come back whole
    // and shown afterwards.
    void printModes_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("withoutPrices");
        QTest::addColumn<int>("mode");
        // An ordinary contract prints in mode 0, whatever the prices setting. For a contract by
        // spaces the three menu items give the modes 1, 2 and 3.
        QTest::newRow("plain") << QStringLiteral("0001") << QStringLiteral("N102") << false << 0;
        QTest::newRow("plain, no prices") << QStringLiteral("0001") << QStringLiteral("N102") << true << 0;
        QTest::newRow("by items") << QStringLiteral("0007") << QStringLiteral("N102") << false << 1;
        QTest::newRow("by spaces") << QStringLiteral("0007") << QStringLiteral("N103") << false << 2;
        QTest::newRow("consolidated") << QStringLiteral("0007") << QStringLiteral("N104") << true << 3;
    }
    void printModes()
    {
        QFETCH(QString, tpr);
        QFETCH(QString, item);
        QFETCH(bool, withoutPrices);
        QFETCH(int, mode);
        open();
        if (tpr == QLatin1String("0007")) {
            contract(tpr);
            clickTab(m_main->PageControl1, m_main->TabKK);
            clickTab(m_main->PageControlKK, m_main->TabKK_Ragil);
            QVERIFY(m_main->IsKKRagilActive());
        } else {
            regularView(tpr);
        }
        // The number of rows before printing is what the table must come back to afterwards.
        const int items = DM->Tb_KK->RecordCount();
        QVERIFY(items > 0);
        // Values that no print would report, so the comparisons fail if the print was never
        // reached. The flag below starts as the opposite of the expected one for the same reason.
        int printedMode = -1, printedRows = -1;
        bool printedWithoutPrices = !withoutPrices;
        m_main->printed = [&](int m, bool noPrices) {
            printedMode = m;
            printedWithoutPrices = noPrices;
            // Counted during the print, because the rows are put back before the menu action
            // returns. By spaces, the 5 items of contract 0007 have 75 quantity rows behind them.
            printedRows = DM->Tb_KK->RecordCount();
        };
        page()->N174->setChecked(withoutPrices);
        Q_EMIT page()->Print_KK->aboutToShow();
        QAction *action = page()->Print_KK->findChild<QAction *>(item);
        // Triggering a disabled action does nothing, so this is checked first; a failure then
        // points at the menu and not at the print.
        QVERIFY(action && action->isEnabled());
        action->trigger();
        QCOMPARE(printedMode, mode);
        QCOMPARE(page()->ReportMode, mode);
        QCOMPARE(printedWithoutPrices, withoutPrices);
        // By spaces the report reads one row per item and space.
        if (mode == 2)
            QVERIFY(printedRows > items);
        // The print may have reloaded the table with other rows and frozen its controls; both must
        // be undone, or the grid would go on showing the report's rows or stop following the
        // table.
        QCOMPARE(DM->Tb_KK->RecordCount(), items);
        QVERIFY(!DM->Tb_KK->ControlsDisabled());
    }

    // Another contract kind moves the regular view back and forth; the
    // active BoQ page follows it.
    void switchingKindsKeepsOneRegularView()
    {
        // There is one regular view, which is moved between two page controls. An index of -1 on
        // the control it left proves that it was moved and not shown twice, and the active page
        // shows that the user stays on the bill of quantities in both directions.
        open();
        regularView();
        contract(QStringLiteral("0007"));
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(m_main->TabKK));
        QCOMPARE(m_main->PageControl1->indexOf(m_main->TabKK_Ragil), -1);
        contract(QStringLiteral("0001"));
        QCOMPARE(m_main->PageControl1->ActivePage(), m_main->TabKK_Ragil);
        QCOMPARE(m_main->PageControlKK->indexOf(m_main->TabKK_Ragil), -1);
    }

    // 150 spaces: two pages, the bar centred; a page move keeps the item.
    void matrixPages()
    {
        open();
        matrixView();
        QSlider *bar = page()->TrackBar2;
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->minimum(), 0);
        // Pages count from 0, so two pages give the range 0 to 1.
        QCOMPARE(bar->maximum(), 1);
        // Taken in window coordinates, because the bar sits inside nested panels and its own x
        // says nothing about the window's centre. The 40 pixels leave room for borders and
        // neighbouring controls.
        const int barCentre = bar->mapTo(m_main, bar->rect().center()).x();
        QVERIFY2(qAbs(barCentre - m_main->width() / 2) < 40,
                 qPrintable(QStringLiteral("bar at %1 of %2").arg(barCentre).arg(m_main->width())));
        QCOMPARE(spaceColumns(), 100);
        // A row other than the first, so that a reload which falls back to the top would be
        // noticed.
        QVERIFY(DM->Tb_KamInSp->Locate(QStringLiteral("Sa"), QStringLiteral("010101003")));
        // Changing the value makes the bar send its signal, as dragging it does, and the page
        // loads the other spaces. The first page holds 100 of them; the second starts at space 100
        // again, so that one is on both pages.
        bar->setValue(1);
        QCOMPARE(DM->KamInSpPage, 1);
        QCOMPARE(spaceColumns(), 51); // spaces 100 to 150
        QCOMPARE(DM->Tb_KamInSp->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("010101003"));
        QCOMPARE(bar->value(), 1);
        QGuiApplication::processEvents();
        m_main->grab().save(outDir() + QStringLiteral("/boq-matrix-he.png"));
    }

    // The whole-matrix export goes back to the paged view, also when it fails.
    void exportReturnsToPagedView_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("written") << false;
        QTest::newRow("fails") << true;
    }
    void exportReturnsToPagedView()
    {
        QFETCH(bool, fails);
        open();
        matrixView();
        int exportedColumns = 0;
        // The export function is shared by all pages. The replacement counts the space columns at
        // the moment of writing, which is the one time when the whole matrix is loaded.
        TBoqPage::ExportGrid = [&](TNukGrid *) -> QString {
            exportedColumns = spaceColumns();
            if (fails)
                throw NukError(QStringLiteral("disk full"));
            return QStringLiteral("book.xlsx");
        };
        if (fails)
            QVERIFY_THROWS_EXCEPTION(NukError, page()->SpeedButton34Click());
        else
            QCOMPARE(page()->SpeedButton34Click(), QStringLiteral("book.xlsx"));
        // The replacement above refers to local variables of this test, so it must not stay
        // installed once they are gone.
        TBoqPage::ExportGrid = [](TNukGrid *) { return QString(); };
        // All 150 spaces were loaded for the file, and the 100 below are the first page again. The
        // error case takes the same road: the paged view has to be restored although the exception
        // leaves the handler.
        QCOMPARE(exportedColumns, 150);
        QVERIFY(DM->Tb_KamInSp->Active());
        QCOMPARE(spaceColumns(), 100);
    }

    // Opening the chapter list of a contract without chapters builds them.
    void chapterListBuildsStructure()
    {
        open();
        regularView();
        // Counts in the database itself, so the answer does not depend on what the chapter table
        // has loaded.
        const auto chapters = [] {
            return SelectInteger(DM->DB, QStringLiteral("SELECT COUNT(*) AS Result FROM ctPrk WHERE Pr='12' AND Tpr='0001'"));
        };
        QCOMPARE(chapters(), 0);
        page()->NukListBoxNoDb4BeforeHelpListOpen();
        QCOMPARE(chapters(), 3); // 01/01, 01/02, 02/01
        QVERIFY(DM->Tb_Prk->Active());
        // With chapters there, nothing more is made.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctPrk WHERE Mivne='02'"));
        // One of the three chapters is gone, so two are left. If the list filled in missing
        // chapters each time it opened, the count would be back at 3.
        page()->NukListBoxNoDb4BeforeHelpListOpen();
        QCOMPARE(chapters(), 2);
    }

    // The items grid shows quantities, prices and amounts in the decimals
    // the settings page gives the contract, also after they are changed
    // there.
    void gridInTheContractsDecimals_data()
    {
        QTest::addColumn<int>("kamDigits");
        QTest::addColumn<int>("prcDigits");
        QTest::addColumn<int>("alutDigits");
        QTest::addColumn<QStringList>("shown");
        // -1 means that the settings are left alone. The item is 10 units at 100, which gives
        // 1,000; a new contract shows two decimals for the quantity, two for the price and none
        // for the amount.
        QTest::newRow("as made") << -1 << -1 << -1 << QStringList{"10.00", "100.00", "1,000"};
        QTest::newRow("changed") << 0 << 3 << 2 << QStringList{"10", "100.000", "1,000.00"};
    }
    void gridInTheContractsDecimals()
    {
        QFETCH(int, kamDigits);
        QFETCH(int, prcDigits);
        QFETCH(int, alutDigits);
        QFETCH(QStringList, shown);
        open();
        regularView();
        if (kamDigits >= 0) {
            // The user's road: leave the items, change the decimals on the settings page, save,
            // and come back. Returning to the tab is what must bring the new decimals into the
            // grid.
            clickTab(m_main->PageControl1, m_main->TabPratim);
            DM->Tb_Tpr->Edit();
            DM->Tb_Tpr->FieldByName(QStringLiteral("Rnd_Kam")).SetAsInteger(kamDigits);
            DM->Tb_Tpr->FieldByName(QStringLiteral("Rnd_Prc")).SetAsInteger(prcDigits);
            DM->Tb_Tpr->FieldByName(QStringLiteral("Rnd_Alut")).SetAsInteger(alutDigits);
            DM->Tb_Tpr->Post();
            clickTab(m_main->PageControl1, m_main->TabKK_Ragil);
        }
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        TNukGrid *grid = page()->NukGrid1;
        QStringList texts;
        for (const char *name : {"Kam", "Prc", "Shk"}) {
            TnukColumn *column = grid->ColumnByField(QLatin1String(name));
            QVERIFY2(column, name);
            // RecNo counts from 1 and the model's rows from 0. The text is taken from the model,
            // so it is the formatted one the user sees and not the field's value.
            texts << grid->model()->data(grid->model()->index(DM->Tb_KK->RecNo() - 1, column->Index())).toString();
        }
        QCOMPARE(texts, shown);
    }

    // The total box shows a total of many digits whole, its minus sign and
    // leading digits included.
    void totalBoxShowsTheWholeNumber()
    {
        open();
        // The four quantities add up to 92, and 92 times -9,999,999,999,999 is
        // -919,999,999,999,908: fifteen digits and a minus sign, enough to fill a box made for
        // ordinary totals.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=-9999999999999 WHERE Tpr='0001'"));
        regularView();
        QLineEdit *box = page()->Edit2;
        QCOMPARE(box->text(), QStringLiteral("-919,999,999,999,908"));
        QApplication::processEvents();
        QVERIFY(box->isVisible());
        // The text, the line edit's own margins and its frame.
        QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) + 4 + 4 <= box->width(),
                 qPrintable(QString::number(box->width())));
    }

    // An approved contract (without the right to edit it) offers no kind 1.
    void itemKindsOfApprovedContract_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("kindOne");
        QTest::newRow("draft") << QStringLiteral("0001") << false << true;
        QTest::newRow("approved") << QStringLiteral("0002") << false << false;
        QTest::newRow("approved, may edit") << QStringLiteral("0002") << true << true;
    }
    void itemKindsOfApprovedContract()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, right);
        QFETCH(bool, kindOne);
        open();
        regularView(tpr);
        // Taken away after the window has opened, so the list must ask for the right when it is
        // about to open and not remember an earlier answer.
        if (!right)
            m_main->rights.remove(QStringLiteral("Contracts_EditHoz"));
        page()->NukGrid1BeforeHelpList();
        TDataSet *kinds = DM->Tb_SelectSugSa;
        // In an empty list kind 1 would be missing as well, and the approved case would pass for
        // the wrong reason.
        QVERIFY(kinds->RecordCount() > 0);
        QCOMPARE(kinds->Locate(QStringLiteral("Sug"), 1), kindOne);
    }

    // The charge-to column: only with "הצג בטבלה" down, never for 1000/1070.
    void chargeColumn_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("shown");
        QTest::newRow("up") << 0 << false << false;
        QTest::newRow("down") << 0 << true << true;
        QTest::newRow("1000 down") << 1000 << true << false;
        QTest::newRow("1070 down") << 1070 << true << false;
    }
    void chargeColumn()
    {
        QFETCH(int, customer);
        QFETCH(bool, down);
        QFETCH(bool, shown);
        open(customer);
        regularView();
        // A click toggles the button, so it is pressed only when it does not already stand as the
        // row wants.
        if (page()->SpeedButton10->isChecked() != down)
            QTest::mouseClick(page()->SpeedButton10, Qt::LeftButton);
        TNukGrid *grid = page()->NukGrid1;
        QCOMPARE(grid->ColumnByField(QStringLiteral("TeurTprLeHiyuv"))->Visible, shown);
        // This column follows the button for each customer. For 1000 and 1070 it shows that the
        // press took effect, so the charge column is hidden because of the customer and not
        // because the button failed.
        QCOMPARE(grid->ColumnByField(QStringLiteral("DoSikum"))->Visible, down);
        QVERIFY(grid->ColumnByField(QStringLiteral("Kam"))->Visible);
    }

    // Shift+Down/Up go between the items and the per-space grids; a plain
    // arrow stays in its grid.
    void shiftArrowsBetweenGrids()
    {
        open();
        // The per-space grid is a space contract's: its regular view.
        contract(QStringLiteral("0007"));
        clickTab(m_main->PageControl1, m_main->TabKK);
        clickTab(m_main->PageControlKK, m_main->TabKK_Ragil);
        QVERIFY(m_main->IsKKRagilActive());
        TNukGrid *items = page()->NukGrid1, *spaces = page()->NukGrid2;
        // Keyboard focus needs an active window, and it may arrive a little later, so the checks
        // that follow wait for it.
        QApplication::setActiveWindow(m_main);
        items->setFocus();
        QTRY_VERIFY(items->hasFocus());
        shiftArrow(items, Qt::Key_Down);
        QTRY_VERIFY(spaces->hasFocus());
        // A plain Up in the lower grid moves within that grid, even from its first row; only with
        // Shift does it lead back to the items.
        QTest::keyClick(spaces, Qt::Key_Up);
        QVERIFY(spaces->hasFocus());
        shiftArrow(spaces, Qt::Key_Up);
        QTRY_VERIFY(items->hasFocus());
        // Ctrl with Shift is not Shift alone.
        const QString before = DM->Tb_KK->FieldByName(QStringLiteral("Sa")).AsString();
        // A plain Down is the counterpart in the upper grid: the focus stays there and the table
        // moves to another item.
        QTest::keyClick(items, Qt::Key_Down);
        QVERIFY(items->hasFocus());
        QVERIFY(DM->Tb_KK->FieldByName(QStringLiteral("Sa")).AsString() != before);
    }

    // Enter presses the search, Escape releases it; the key goes no further
    // and the caret ends after the text.
    void searchKeys()
    {
        open();
        regularView();
        QLineEdit *text = page()->FilterText;
        QApplication::setActiveWindow(m_main);
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("beton"));
        // Put near the start, so that finding the caret at 5, behind the last letter of "beton",
        // shows that the search placed it there.
        text->setCursorPosition(1);
        int opens = 0;
        // The connection ends with this object. Without it the lambda could still be called after
        // the counter it refers to is gone, for instance while the window closes.
        QObject scope; // the count lives as long as the test function
        connect(DM->Tb_KK, &TDataSet::dataSetChanged, &scope, [&] { ++opens; });
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(page()->FilterBtn->isChecked());
        QVERIFY(opens > 0);
        QCOMPARE(text->text(), QStringLiteral("beton"));
        QCOMPARE(text->cursorPosition(), 5);
        QVERIFY(!text->hasSelectedText());
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!page()->FilterBtn->isChecked());
        QCOMPARE(text->text(), QStringLiteral("beton"));
        // Other keys type as usual.
        QTest::keyClick(text, Qt::Key_A);
        // The letter lands at the end and replaces nothing, because the caret stood behind the
        // text and nothing was selected.
        QCOMPARE(text->text(), QStringLiteral("betona"));
    }

    // A filter change goes to the form that borrows the panel.
    void routing_data()
    {
        QTest::addColumn<int>("kind"); // -1 none
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<bool>("refreshed");
        const int selectSa = int(TFilterBorrower::Kind::SelectSa), perutKam = int(TFilterBorrower::Kind::PerutKam),
                  spForm = int(TFilterBorrower::Kind::SpForm);
        // The columns name who is asked, which handler runs, the borrower's functions expected in
        // their order, and whether the page reloads its own items. A borrower that takes over the
        // change keeps the page from reloading.
        QTest::newRow("none, building") << -1 << "building" << "" << true;
        QTest::newRow("item picker, building") << selectSa << "building" << "build" << false;
        QTest::newRow("item picker, search") << selectSa << "search" << "build" << false;
        QTest::newRow("quantity detail, chapter") << perutKam << "chapter" << "open" << false;
        // The order counts: the quantity detail reads from a temporary table, which has to be
        // filled again for the new spaces before its query opens. A change of chapter needs no
        // refill.
        QTest::newRow("quantity detail, space kind") << perutKam << "spaceKind" << "fill open" << false;
        QTest::newRow("quantity detail, space") << perutKam << "space" << "fill open" << false;
        // The spaces window takes a change of space kind without a call to any of these functions,
        // and the page stays still too. A change of building is not its concern, so there the page
        // reloads as usual.
        QTest::newRow("spaces window, space kind") << spForm << "spaceKind" << "" << false;
        QTest::newRow("spaces window, building") << spForm << "building" << "" << true;
    }
    void routing()
    {
        QFETCH(int, kind);
        QFETCH(QString, handler);
        QFETCH(QString, calls);
        QFETCH(bool, refreshed);
        open();
        regularView();
        QStringList called;
        // Any widget will do as a borrower: it is known by its registration, and the page turns to
        // it because it is the active window.
        QWidget borrower;
        borrower.setObjectName(QStringLiteral("Borrower"));
        if (kind >= 0) {
            TFilterBorrower b;
            b.kind = TFilterBorrower::Kind(kind);
            b.BuildSql = [&] { called << QStringLiteral("build"); };
            b.OpenQuery = [&] { called << QStringLiteral("open"); };
            b.FillTempPerutKam = [&] { called << QStringLiteral("fill"); };
            RegisterFilterBorrower(&borrower, b);
            borrower.show();
            QApplication::setActiveWindow(&borrower);
            // Activation may take a moment. If the handler ran before it, the change would go to
            // the page itself.
            QTRY_COMPARE(QApplication::activeWindow(), &borrower);
        }
        // Counting starts after the set-up, so reloads caused by opening the view do not count.
        int opens = 0;
        QObject scope; // the count lives as long as the test function
        connect(DM->Tb_KK, &TDataSet::dataSetChanged, &scope, [&] { ++opens; });
        if (handler == QLatin1String("building"))
            page()->NukListBoxNoDb3Change();
        else if (handler == QLatin1String("chapter"))
            page()->NukListBoxNoDb4Change();
        else if (handler == QLatin1String("spaceKind"))
            page()->NukListBoxNoDb7Change();
        else if (handler == QLatin1String("space"))
            page()->NukListBoxNoDb10Change();
        else
            page()->FilterBtnClick();
        QCOMPARE(called.join(QLatin1Char(' ')), calls);
        QCOMPARE(opens > 0, refreshed);
    }

    // The summary rows each mode opens, with bound codes.
    void summaryModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("open");
        // In this mode the row is opened by itself; the building and the chapter above it remain
        // closed.
        QTest::newRow("0 toggles the row") << 0 << "01/01/01";
        QTest::newRow("1 closes all") << 1 << "";
        QTest::newRow("2 opens all") << 2 << "01// 01/01/ 01/01/01 01/02/ 01/02/01 02// 02/01/ 02/01/01";
        QTest::newRow("3 path to the chapter") << 3 << "01// 01/01/";
        QTest::newRow("4 row and parents") << 4 << "01// 01/01/ 01/01/01";
    }
    void summaryModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, open);
        // The local value named open hides the method, hence the explicit this.
        this->open();
        regularView();
        QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        QVERIFY(page()->SummaryShowing());
        QVERIFY(summaryTableExists(DM->DB));
        // Closing everything first gives each mode the same start, so the result shows what that
        // mode did and nothing left from building the summary.
        m_main->ExpandSummaryRows(1, QString(), QString(), QString());
        QCOMPARE(openRows(DM->DB), QString());
        m_main->ExpandSummaryRows(mode, QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("01"));
        QCOMPARE(openRows(DM->DB), open);
        // The summary reopened on the row it was asked for, when listed.
        if (mode == 2 || mode == 4) {
            QCOMPARE(DM->Tb_SikumKK->FieldByName(QStringLiteral("TatPrk")).AsString(), QStringLiteral("01"));
            QCOMPARE(DM->Tb_SikumKK->FieldByName(QStringLiteral("Prk")).AsString(), QStringLiteral("01"));
        }
        // A code with a quote in it matches no row, so nothing may change. Were the code pasted
        // into the statement, the quote would end the text early and the statement would fail.
        m_main->ExpandSummaryRows(0, QStringLiteral("0'1"), QStringLiteral("01"), QStringLiteral("01"));
        QCOMPARE(openRows(DM->DB), open);
    }

    // "+" closes every row and "-" opens them all.
    void plusAndMinus()
    {
        open();
        regularView();
        QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        QTest::mouseClick(page()->SpeedButton52, Qt::LeftButton);
        // Two buildings, three chapters and three sub-chapters make 8 rows when all are open. With
        // every row closed, just the two buildings remain.
        QCOMPARE(DM->Tb_SikumKK->RecordCount(), 8);
        QTest::mouseClick(page()->SpeedButton51, Qt::LeftButton);
        QCOMPARE(openRows(DM->DB), QString());
        QCOMPARE(DM->Tb_SikumKK->RecordCount(), 2);
    }

    // The summary's current row reads: its text stands out from the row's
    // fill (not black on navy).
    void summaryCurrentRowReadable()
    {
        open();
        regularView();
        QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        TNukGrid *grid = page()->NukGrid32;
        QVERIFY(grid->isVisible());
        QVERIFY(DM->Tb_SikumKK->RecordCount() > 0);
        QApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        const TnukColumn *code = grid->ColumnByField(QStringLiteral("Num"));
        QVERIFY(code);
        // An empty cell has no text to stand out, so there must be something to read before the
        // picture is judged.
        QVERIFY(!DM->Tb_SikumKK->FieldByName(QStringLiteral("Num")).DisplayText().isEmpty());
        // Two pixels are taken off each side to keep the grid lines and the focus frame out of the
        // measurement, and the rest is cut to what the picture holds.
        const QRect cell = grid->visualRect(grid->model()->index(grid->currentIndex().row(), code->Index()))
                               .adjusted(2, 2, -2, -2)
                               .intersected(shot.rect());
        QVERIFY(!cell.isEmpty());
        // The corner lies outside the text, so its colour is the row's fill. The largest
        // difference in lightness to any pixel of the cell is then that of the text. Black on navy
        // (0, 0, 128) gives 64 against 0, well under the limit of 100.
        const QColor fill = shot.pixelColor(cell.left(), cell.top());
        int contrast = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                contrast = qMax(contrast, qAbs(shot.pixelColor(x, y).lightness() - fill.lightness()));
        QVERIFY2(contrast > 100, qPrintable(QStringLiteral("fill %1, contrast %2").arg(fill.name()).arg(contrast)));
    }

    // "®" rebuilds only a showing summary.
    void rebuildButton()
    {
        open();
        regularView();
        QVERIFY(!page()->SummaryShowing());
        QVERIFY(!page()->SpeedButton55->isVisible());
        // With the summary hidden the call must do nothing, and the missing temporary table proves
        // it: building a summary nobody sees would cost time on each change.
        page()->RebuildSummary(true);
        QVERIFY(!summaryTableExists(DM->DB));
        QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        // Changes the prices behind the open tables, so the summary can learn of it only by being
        // built anew.
        ExecSql(DM->DB, QStringLiteral("UPDATE ctKK SET Prc=Prc*2 WHERE Tpr='0001'"));
        QTest::mouseClick(page()->SpeedButton55, Qt::LeftButton);
        // Restricted to one level: chapters and sub-chapters repeat the same amounts, and adding
        // them in would count each item several times. Twice 5200 gives 10400.
        const double total = SelectFloat(DM->DB, QStringLiteral("SELECT SUM(Tot) AS Result FROM TmpSikumKK WHERE Sug=1"));
        QCOMPARE(total, 2 * (1000.0 + 2000 + 1000 + 1200));
        // Hidden again: the grid takes the width back.
        const int shownWidth = page()->PanelSikumimAll->width();
        QTest::mouseClick(page()->SpeedButton50, Qt::LeftButton);
        QVERIFY(!page()->SummaryShowing());
        QVERIFY(page()->PanelSikumimAll->width() < shownWidth);
        QVERIFY(m_main->SummaryPanelMode() < 0);
    }

    // The summary lists an item saved on the toolbar at once, however the
    // user came to it: shown before the contract's first item, shown after
    // it was added, an item without a price yet, or an item in a new
    // chapter while the summary filters another one.
    void summaryFollowsNewItems_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("chapters");
        QTest::newRow("shown, first item") << "shown" << 250.0 << "01";
        QTest::newRow("shown, first item without a price") << "shown" << 0.0 << "01";
        QTest::newRow("shown, hidden, item, shown again") << "hidden" << 250.0 << "01";
        QTest::newRow("filter on a chapter, item in a new one") << "filter" << 250.0 << "01 02 03";
    }
    void summaryFollowsNewItems()
    {
        QFETCH(QString, road);
        QFETCH(double, price);
        QFETCH(QString, chapters);
        open();
        MessageCatcher catcher;
        // This contract has no building level and four digits for the item, so its codes have ten
        // digits: 0001010010 is building 00, chapter 01, sub-chapter 01, item 0010. It starts
        // without items, which the "first item" rows need.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
            "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
            "('12','0011',0,'חדש','קבלן יא',3,0,0,0,100,1,2,2,2,4,0,1,1,1)"));
        DM->Tb_Tpr->Close(); // the contract list reads the new contract
        regularView(QStringLiteral("0011"));
        TNukGrid *grid = page()->NukGrid1;
        // Adds an item as a user does with the toolbar: stand in the grid, press insert, fill in
        // the fields, press save. The focus comes first because the toolbar works on the table of
        // the focused grid.
        const auto addItem = [&](const QString &code, double prc) {
            QApplication::setActiveWindow(m_main);
            grid->setFocus();
            QTRY_VERIFY(grid->hasFocus());
            QTRY_VERIFY(m_main->SpeedButton1->isEnabled());
            QTest::mouseClick(m_main->SpeedButton1, Qt::LeftButton);
            QVERIFY(DM->Tb_KK->State() == TDataSetState::dsInsert);
            DM->Tb_KK->FieldByName(QStringLiteral("Sa")).SetAsString(code);
            DM->Tb_KK->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("בטון"));
            DM->Tb_KK->FieldByName(QStringLiteral("Ym")).SetAsString(QStringLiteral("m3"));
            DM->Tb_KK->FieldByName(QStringLiteral("Kam")).SetAsFloat(100);
            DM->Tb_KK->FieldByName(QStringLiteral("Prc")).SetAsFloat(prc);
            QTest::mouseClick(m_main->SpeedButton5, Qt::LeftButton);
            // If the save was refused the row is still being edited, and the texts of the boxes
            // that were closed say why.
            QVERIFY2(!DM->Tb_KK->IsEditing(), qPrintable((catcher.messages + catcher.errors).join(QLatin1Char('|'))));
        };
        // Two chapters have to exist before the summary opens, so that it can stand on one of them
        // and filter out the other.
        if (road == QLatin1String("filter")) {
            addItem(QStringLiteral("0001010010"), 100);
            addItem(QStringLiteral("0002010010"), 100);
        }
        QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        QVERIFY(page()->SummaryShowing());
        if (road == QLatin1String("hidden"))
            QTest::mouseClick(page()->SpeedButton50, Qt::LeftButton);
        if (road == QLatin1String("filter")) {
            // The user stands on chapter 01: the items show that chapter.
            QVERIFY(DM->Tb_SikumKK->Locate(QStringLiteral("Prk"), QStringLiteral("01")));
            QCOMPARE(DM->Tb_KK->RecordCount(), 1);
        }
        // Chapter 03 lies outside the filter on chapter 01, so the item just saved does not belong
        // to the rows the grid shows, and the summary still has to list its chapter.
        addItem(road == QLatin1String("filter") ? QStringLiteral("0003010010") : QStringLiteral("0001010010"), price);
        if (road == QLatin1String("hidden"))
            QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        QStringList listed;
        // The rows are read by their number, without moving the summary's current row, since
        // moving it would change the filter on the items. Sug 2 marks the chapter rows. Repeated
        // chapters are kept, so a chapter listed twice fails the comparison.
        for (int row = 0; row < DM->Tb_SikumKK->RecordCount(); ++row)
            if (DM->Tb_SikumKK->RowValue(row, DM->Tb_SikumKK->FieldByName(QStringLiteral("Sug")).Index()).toInt() == 2)
                listed << DM->Tb_SikumKK->RowValue(row, DM->Tb_SikumKK->FieldByName(QStringLiteral("Prk")).Index()).toString();
        listed.sort();
        QCOMPARE(listed.join(QLatin1Char(' ')), chapters);
        QVERIFY2(catcher.messages.isEmpty() && catcher.errors.isEmpty(),
                 qPrintable((catcher.messages + catcher.errors).join(QLatin1Char('|'))));
    }

    // The matrix's group titles stand over their columns when the levels
    // summary opens beside the grid and narrows it, and when it closes.
    void matrixGroupsFollowTheSummary()
    {
        open();
        MessageCatcher catcher;
        matrixView();
        TNukGrid *grid = page()->NukGrid4;
        const auto check = [&](const char *when) {
            QApplication::processEvents();
            // The starts are column numbers separated by semicolons. With the column count added
            // at the end, each group runs from its own start up to the next one: starts 0 and 5 of
            // 9 columns give the groups 0 to 4 and 5 to 8.
            QStringList starts = grid->ColumnGroupStarts().split(QLatin1Char(';'));
            QVERIFY(starts.size() > 1);
            starts << QString::number(grid->ColumnCount());
            QHeaderView *h = grid->horizontalHeader();
            QWidget *win = grid->window();
            // Titles and header have different parents, so all positions are brought into window
            // coordinates before they are compared.
            const QRect view(h->viewport()->mapTo(win, QPoint(0, 0)), h->viewport()->size());
            int checked = 0;
            for (int n = 1; n < starts.size(); ++n) {
                auto *cell = m_main->findChild<TCanvasPanel *>(grid->objectName() + QStringLiteral("_Panel_%1").arg(n));
                QVERIFY(cell);
                // The group's span grows from its visible columns. If every column is hidden, left
                // stays huge and right tiny, and the group is skipped below.
                int left = INT_MAX, right = INT_MIN;
                for (int c = starts[n - 1].toInt(); c < starts[n].toInt(); ++c) {
                    if (h->isSectionHidden(c))
                        continue;
                    const int x = h->viewport()->mapTo(win, QPoint(h->sectionViewportPosition(c), 0)).x();
                    left = qMin(left, x);
                    right = qMax(right, x + h->sectionSize(c));
                }
                // What shows of the group and of its title.
                left = qMax(left, view.left());
                // QRect's right edge is the last pixel inside, while the span ends one past its
                // last pixel, hence the 1 added here and again in the comparison.
                right = qMin(right, view.right() + 1);
                // Groups scrolled out of view have nothing to compare.
                if (right <= left)
                    continue;
                // The title is cut to the visible width of the header but not in height, since it
                // stands above the header and would otherwise be cut away altogether.
                const QRect shown = QRect(cell->mapTo(win, QPoint(0, 0)), cell->size())
                                        .intersected(QRect(view.left(), -100000, view.width(), 200000));
                const QString where = QStringLiteral("%1: group %2 at %3..%4, its columns %5..%6")
                                          .arg(QLatin1String(when)).arg(n).arg(shown.left()).arg(shown.right())
                                          .arg(left).arg(right);
                QVERIFY2(cell->isVisible(), qPrintable(where));
                // A few pixels of difference are allowed for frames and grid lines.
                QVERIFY2(qAbs(shown.left() - left) <= 2 && qAbs(shown.right() + 1 - right) <= 3, qPrintable(where));
                ++checked;
            }
            // Without this the check could pass by skipping every group.
            QVERIFY(checked > 1);
        };
        check("summary closed");
        QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        QVERIFY(page()->SummaryShowing());
        check("summary open");
        QTest::mouseClick(page()->SpeedButton50, Qt::LeftButton);
        check("summary closed again");
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // Typing into a locked column of a shared item says why.
    void sharedItemMessage_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("english");
        QTest::newRow("own item") << false << false;
        QTest::newRow("shared") << true << false;
        QTest::newRow("shared, English") << true << true;
    }
    void sharedItemMessage()
    {
        QFETCH(bool, shared);
        QFETCH(bool, english);
        open();
        if (shared)
            m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=1"));
        regularView();
        // Switched after the window was built, so the message must choose its language when it is
        // shown.
        HebrewInterface = !english;
        TNukGrid *grid = page()->NukGrid1;
        TnukColumn *teur = grid->ColumnByField(QStringLiteral("Teur"));
        // Locked by hand in all three cases. The "own item" row thus shows that a locked column
        // alone gives no message; the project's shared items are needed as well.
        teur->ReadOnly = true;
        grid->SetSelectedIndex(teur->Index());
        MessageCatcher catcher;
        page()->NukGrid1InPlaceMemoKeyDown(*grid, Qt::Key_A, QString());
        // F2 types nothing, so the two keys together must give a single message.
        page()->NukGrid1InPlaceMemoKeyDown(*grid, Qt::Key_F2, QString());
        const QStringList expected =
            shared ? QStringList{english ? QStringLiteral("This item is shared with another sub-project and cannot be changed.")
                                         : QStringLiteral("סעיף קיים בתת פרויקט אחר. לא ניתן לשנות.")}
                   : QStringList{};
        QCOMPARE(catcher.messages, expected);
    }

    // The grid's edit buttons, pressed as a user does (F2, then Alt+Down on
    // the cell): the item code from the project's item list at the nearest
    // code, the charged contract from the project's expense contracts, the
    // resource from the resource list; each choice written into the item
    // (in edit, not posted) and the resource remembered.
    void gridEditButtons_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("target");
        // The field clicked and the field written can differ: the charged contract and the
        // resource show a name in the grid, while the choice goes into the code behind it.
        QTest::newRow("item code") << QStringLiteral("Sa") << QStringLiteral("010101004") << QStringLiteral("Sa");
        QTest::newRow("charged contract") << QStringLiteral("TeurTprLeHiyuv") << QStringLiteral("0009")
                                          << QStringLiteral("TprLeHiyuv");
        QTest::newRow("resource") << QStringLiteral("LookMash") << QStringLiteral("R2") << QStringLiteral("Mash");
    }
    void gridEditButtons()
    {
        QFETCH(QString, field);
        QFETCH(QString, pick);
        QFETCH(QString, target);
        open(0, true);
        regularView();
        // The charged contract's column is shown only while this button is down.
        QTest::mouseClick(page()->SpeedButton10, Qt::LeftButton);
        TNukGrid *grid = page()->NukGrid1;
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("010101002")));
        int column = -1;
        // Columns are found by their field, because the position depends on which columns are set
        // up and in what order.
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->GetGridColumnFieldName(i) == field)
                column = i;
        QVERIFY(column >= 0);
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        grid->SetSelectedIndex(column);
        QTest::keyClick(grid, Qt::Key_F2);
        // F2 has put the row into edit before the list opens, so the choice has a record to be
        // written into.
        QVERIFY(DM->Tb_KK->IsEditing());

        QString shownAt, columns;
        int rows = -1;
        MessageCatcher catcher;

        // Set up before the keys are sent, as the list may hold the program until it is answered.
        // What the list shows is noted before the pick moves its row, and Finish(1) takes the row
        // it then stands on.
        answerList([&](THlp *list) {
            TDataSet *ds = list->ListDataSet();
            rows = ds->RecordCount();
            shownAt = ds->FieldByName(field == QLatin1String("Sa") ? QStringLiteral("Sa")
                                      : field == QLatin1String("LookMash") ? QStringLiteral("Mash")
                                                                           : QStringLiteral("Tpr"))
                          .AsString();
            QStringList shown;
            for (int i = 0; i < list->grd->ColumnCount(); ++i)
                if (list->grd->Columns(i).Visible)
                    shown << list->grd->GetGridColumnFieldName(i);
            columns = shown.join(QLatin1Char(';'));
            QVERIFY(ds->Locate(field == QLatin1String("Sa") ? QStringLiteral("Sa")
                               : field == QLatin1String("LookMash") ? QStringLiteral("Mash")
                                                                    : QStringLiteral("Tpr"),
                               pick));
            list->Finish(1);
        });
        altDown(grid);
        QCOMPARE(catcher.messages.join(QLatin1Char('|')), QString());
        QTRY_VERIFY(rows >= 0);
        QApplication::processEvents();
        QVERIFY(DM->Tb_KK->IsEditing());
        QCOMPARE(DM->Tb_KK->FieldByName(target).AsString(), pick);
        // Eight codes: four from contract 0001, three more from 0007 (its first two repeat codes
        // of 0001), one from 0009, and nothing new from 0002.
        if (field == QLatin1String("Sa")) {
            // Every code of the project once, standing on the smallest code
            // not below the next free one (020101002), not on the row's.
            QCOMPARE(rows, 8);
            QCOMPARE(shownAt, QStringLiteral("030101001"));
            QCOMPARE(columns, QStringLiteral("IsHahnasot;Sa;Teur;LookYm"));
        } else if (field == QLatin1String("TeurTprLeHiyuv")) {
            // Neither the other kinds nor the framework contract.
            QCOMPARE(rows, 1);
            QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("TeurTprLeHiyuv")).AsString(), QStringLiteral("חשמל"));
        } else {
            QCOMPARE(rows, 2);
            QCOMPARE(THlpMash::Instance()->ChosenMash, pick);
            // Choosing a resource gives the item a conversion factor of 1, so that it can be used
            // at once.
            QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("MashFac")).AsFloat(), 1.0);
        }
        // The choice was left in edit, and cancelling keeps it out of the database.
        DM->Tb_KK->Cancel();
    }

    // The item's resource box on "בקרה" and its button open the resource
    // list for the item shown; the charged-contract box on "חיוב" lists
    // the project's expense contracts that are not framework contracts.
    // The resource boxes serve only an expense contract.
    void itemDetailBoxes()
    {
        open(0, true);
        regularView(QStringLiteral("0001"));
        QTest::mouseClick(page()->SpeedButton7, Qt::LeftButton);
        clickTab(page()->PageControl3, page()->Tab_Sa_Bakara);
        QVERIFY(page()->NukListBox7->isVisible());
        // Contract 0001 is not an expense contract (its Sug is 3), so the boxes are seen but
        // cannot be used. Changing to 0009, with Sug 2, must enable the same controls without the
        // page being opened again.
        QVERIFY(!page()->NukListBox7->isEnabled());
        QVERIFY(!page()->NukListBtn7->isEnabled());
        QVERIFY(!page()->DBEditMashFac->isEnabled());

        regularView(QStringLiteral("0009"));
        QVERIFY(page()->NukListBox7->isEnabled());
        QVERIFY(page()->NukListBtn7->isEnabled());
        QVERIFY(page()->DBEditMashFac->isEnabled());
        // The box, its button and the factor side by side.
        const auto x = [this](QWidget *w) { return w->mapTo(m_main, QPoint(0, 0)).x(); };
        QVERIFY(x(page()->NukListBtn7) < x(page()->NukListBox7)); // right to left
        QCOMPARE(page()->NukListBtn7->mapTo(m_main, QPoint(0, 0)).y(),
                 page()->NukListBox7->mapTo(m_main, QPoint(0, 0)).y());

        int resources = 0;
        answerList([&](THlp *list) {
            resources = DM->Tb_Mash->RecordCount();
            QVERIFY(DM->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("R1")));
            list->Finish(1);
        });
        QApplication::setActiveWindow(m_main);
        page()->NukListBox7->setFocus();
        altDown(page()->NukListBox7);
        QTRY_COMPARE(resources, 2);
        // The code goes into the item, ChosenMash remembers it, and the box shows the resource's
        // name instead of its code.
        QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("R1"));
        QCOMPARE(THlpMash::Instance()->ChosenMash, QStringLiteral("R1"));
        QCOMPARE(page()->NukListBox7->text(), QStringLiteral("בטון"));

        // Its button: the list stands on the item's resource.
        QString standsOn;
        // This depends on the step before: the item now has R1, so the list must open on that row.
        // Picking R2 then shows that the button writes its choice too.
        answerList([&](THlp *list) {
            standsOn = CurrentText(DM->Tb_Mash, "Mash");
            QVERIFY(DM->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("R2")));
            list->Finish(1);
        });
        QTest::mouseClick(page()->NukListBtn7, Qt::LeftButton);
        QTRY_COMPARE(standsOn, QStringLiteral("R1"));
        QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("R2"));

        clickTab(page()->PageControl3, page()->TabHiyuvKbl);
        TNukListBox *charge = page()->NukListBox16;
        QVERIFY(charge->isVisible());
        // The box borrows the shared contract list, so the rows it offers are read from that
        // list's own table.
        QCOMPARE(charge->HelpForm.data(), static_cast<THlp *>(THlpTpr::Instance()));
        QStringList offered;
        answerList([&](THlp *list) {
            TDataSet *ds = THlpTpr::Instance()->Tb_Tpr;
            for (ds->First(); !ds->Eof(); ds->Next())
                offered << CurrentText(ds, "Tpr");
            QVERIFY(ds->Locate(QStringLiteral("Tpr"), QStringLiteral("0009")));
            list->Finish(1);
        });
        charge->setFocus();
        altDown(charge);
        QTRY_COMPARE(offered, QStringList{QStringLiteral("0009")});
        QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("TprLeHiyuv")).AsString(), QStringLiteral("0009"));
        QCOMPARE(charge->text(), QStringLiteral("חשמל"));
        QGuiApplication::processEvents();
        m_main->grab().save(outDir() + QStringLiteral("/boq-charge-box-he.png"));
        DM->Tb_KK->Cancel();
    }

    // What a user sees: the regular view with its details and summary, in
    // both languages.
    void screenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("he") << false;
        QTest::newRow("en") << true;
    }
    void screenshots()
    {
        QFETCH(bool, english);
        // Language and direction are set before open(), so that the window is built in them from
        // the start.
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        open();
        // The contract's buildings and chapters exist (as after its chapter
        // list was first opened): the summary's level then filters items.
        contract(QStringLiteral("0001"));
        // Without these rows the summary has no building to filter the items by, and the count of
        // 3 below, the items of building 01, would not come out.
        DM->Resources->CreatePakalForContract();
        regularView();
        QTest::mouseClick(page()->SpeedButton7, Qt::LeftButton);
        QTest::mouseClick(page()->SpeedButton49, Qt::LeftButton);
        QTest::mouseClick(page()->SpeedButton52, Qt::LeftButton);
        QVERIFY(page()->Panel13->isVisible());
        QVERIFY(page()->NukGrid32->isVisible());
        // The summary's first level (building 01) filters the items.
        QCOMPARE(DM->Tb_KK->RecordCount(), 3);
        // Filters on top, the details under them, the summary at the side.
        const auto y = [this](QWidget *w) { return w->mapTo(m_main, QPoint(0, 0)).y(); };
        QVERIFY(y(page()->Panel3) < y(page()->Panel13));
        QVERIFY(y(page()->Panel13) < y(page()->NukGrid1));
        const int gridX = page()->NukGrid1->mapTo(m_main, QPoint(0, 0)).x();
        const int summaryX = page()->NukGrid32->mapTo(m_main, QPoint(0, 0)).x();
        // The layout is mirrored with the language: the summary stands to the right of the items
        // in English and to the left in Hebrew.
        QVERIFY(english ? summaryX > gridX : summaryX < gridX);
        QGuiApplication::processEvents();
        m_main->grab().save(outDir() + (english ? QStringLiteral("/boq-regular-en.png") : QStringLiteral("/boq-regular-he.png")));
        // The Hebrew picture of the matrix is saved by matrixPages.
        if (english) {
            matrixView();
            QGuiApplication::processEvents();
            m_main->grab().save(outDir() + QStringLiteral("/boq-matrix-en.png"));
        }
    }
    // The record toolbar acts on the grid that has the focus, whatever the
    // page showed before: Update edits the grid's row, Cancel ends it, and
    // the contract is never put into edit.
    void toolbarFollowsTheGrid_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::newRow("items") << false;
        QTest::newRow("matrix") << true;
    }
    void toolbarFollowsTheGrid()
    {
        QFETCH(bool, matrix);
        open();
        MessageCatcher catcher;
        matrix ? matrixView() : regularView();
        TNukGrid *grid = matrix ? page()->NukGrid4 : page()->NukGrid1;
        // Taken from the grid itself, so the same checks serve the items table and the matrix
        // table.
        TDataSet *rows = grid->DataSource()->DataSet();
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        for (QPushButton *b : {m_main->SpeedButton1, m_main->SpeedButton3, m_main->SpeedButton4})
            QTRY_VERIFY2(b->isVisible() && b->isEnabled(), qPrintable(b->objectName()));
        // The contract is a table the toolbar can edit too, so the checks look at both: the grid's
        // row must go into edit and the contract must not.
        QTest::mouseClick(m_main->SpeedButton3, Qt::LeftButton);
        QVERIFY(rows->State() == TDataSetState::dsEdit);
        QVERIFY(!DM->Tb_Tpr->IsEditing());
        // During an edit the toolbar shows save and cancel in place of insert, so a second record
        // cannot be started before the first is settled.
        QVERIFY(m_main->SpeedButton5->isVisible() && m_main->SpeedButton2->isVisible());
        QVERIFY(!m_main->SpeedButton1->isVisible());
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QVERIFY(!rows->IsEditing());
        QTest::mouseClick(m_main->SpeedButton1, Qt::LeftButton);
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        QVERIFY(!DM->Tb_Tpr->IsEditing());
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QVERIFY(!rows->IsEditing());
        QVERIFY2(catcher.messages.isEmpty() && catcher.errors.isEmpty(),
                 qPrintable((catcher.messages + catcher.errors).join(QLatin1Char('|'))));
    }

    // Deleting an item asks one question, which names the item, whether the
    // toolbar's Delete or Ctrl+Delete in the grid asks it.
    void deleteAsksOnce_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("sa");
        QTest::addColumn<QString>("named");
        QTest::newRow("items, toolbar") << false << false << "010101002" << "01.01.01.002 \"ברזל\"";
        QTest::newRow("items, Ctrl+Delete") << false << true << "010101002" << "01.01.01.002 \"ברזל\"";
        // The question shows the code with dots between its levels, as the user knows it:
        // 010101003 with the lengths 2, 2, 2 and 3 becomes 01.01.01.003.
        QTest::newRow("matrix, Ctrl+Delete") << true << true << "010101003" << "01.01.01.003 \"פריט 3\"";
    }
    void deleteAsksOnce()
    {
        QFETCH(bool, matrix);
        QFETCH(bool, byKey);
        QFETCH(QString, sa);
        QFETCH(QString, named);
        open();
        matrix ? matrixView() : regularView();
        TNukGrid *grid = matrix ? page()->NukGrid4 : page()->NukGrid1;
        TDataSet *rows = grid->DataSource()->DataSet();
        QVERIFY(rows->Locate(QStringLiteral("Sa"), sa));
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        // It closes the question with 1, a yes, so the deletion goes through. It has to exist
        // before the key or the click, since the question waits for its answer.
        MessageCatcher catcher;
        if (byKey) {
            QTest::keyPress(grid, Qt::Key_Control, Qt::ControlModifier);
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
            QTest::keyRelease(grid, Qt::Key_Control);
        } else {
            QTRY_VERIFY(m_main->SpeedButton4->isEnabled());
            QTest::mouseClick(m_main->SpeedButton4, Qt::LeftButton);
        }
        // The whole list is compared, so a second question from the grid or the table would fail
        // the test just as a wrong text would.
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("האם ברצונך למחוק את הסעיף ") + named + QStringLiteral(" ?")});
        QVERIFY(catcher.errors.isEmpty());
        const QString tpr = matrix ? QStringLiteral("0007") : QStringLiteral("0001");
        // Asked of the database, because a row gone from the grid need not have been deleted
        // there.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Pr='12' AND Tpr='%1' AND Num=0 AND Sa='%2'")
                                 .arg(tpr, sa))
                     .toInt(),
                 0);
    }

    // Insert in either view stands on the new item's code, so the code the
    // user types goes into it (not into the item kind before it).
    void newItemStartsAtItsCode_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::newRow("regular view") << false;
        QTest::newRow("matrix view") << true;
    }
    void newItemStartsAtItsCode()
    {
        QFETCH(bool, matrix);
        open();
        matrix ? matrixView() : regularView();
        TNukGrid *grid = matrix ? page()->NukGrid4 : page()->NukGrid1;
        TDataSet *rows = grid->DataSource()->DataSet();
        // The grid is put on its first column, so that the column reached after Insert is due to
        // the insertion.
        grid->SetSelectedIndex(0);
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Insert);
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        QCOMPARE(grid->GetGridColumnFieldName(grid->SelectedIndex()).toLower(), QStringLiteral("sa"));
        // Each key to where the focus is (the cell editor opens on the first).
        for (const QChar c : QStringLiteral("010101077"))
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, c.toLatin1());
        // The cell editor has taken the focus by now, so Enter goes to it and brings the typed
        // code into the field.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Return);
        QCOMPARE(rows->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("010101077"));
        // The new row has just a code, so it is dropped instead of saved.
        rows->Cancel();
    }

    // A matrix item takes its unit from the unit list (Alt+Down, the code,
    // Enter); posting without one names the unit's column, stands on it, and
    // the row can still be completed and saved.
    // The code column shows the whole code of a 2.2.2.3 layout with every
    // level on, also with the widest digits and after a narrower column of
    // the user's own; a wider one of the user's stays.
    void codeColumnShowsTheWholeCode_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<int>("savedWidth");
        QTest::newRow("regular") << false << 0;
        QTest::newRow("regular, user's narrow layout") << false << 40;
        QTest::newRow("regular, user's wide layout") << false << 300;
        QTest::newRow("matrix") << true << 0;
    }
    void codeColumnShowsTheWholeCode()
    {
        QFETCH(bool, matrix);
        QFETCH(int, savedWidth);
        open();
        const QString layoutKey = page()->NukGrid1->LayoutKey();
        QVERIFY(!layoutKey.isEmpty());
        // Saved widths are settings that outlive the test program. The guard removes them even
        // when a check leaves the function early, so that they do not reach the next row or the
        // next run.
        const auto forgetLayout = qScopeGuard(
            [&] { NukSettings::remove(QStringLiteral("GridsColumnsWidth"), layoutKey); });
        if (savedWidth) {
            TnukColumn *code = page()->NukGrid1->ColumnByField(QStringLiteral("Sa"));
            QVERIFY(code);
            // The width is put back after saving, so that a width of 40 or 300 can come only from
            // the stored layout when the view loads it.
            const int design = code->Width;
            code->Width = savedWidth;
            page()->NukGrid1->SaveColumnWidths();
            code->Width = design;
        }
        if (matrix)
            matrixView();
        else
            regularView();
        TNukGrid *grid = matrix ? page()->NukGrid4 : page()->NukGrid1;
        int column = -1;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Columns(i).FieldName.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0)
                column = i;
        QVERIFY(column >= 0);
        const QString shown = grid->model()->index(0, column).data().toString();
        // The first item's code is shown with its dots, which is the text that needs the room.
        QCOMPARE(shown, QStringLiteral("01.01.01.001"));
        const QFontMetrics metrics(grid->font());
        // 2 pixels of the cell's padding on each side.
        const int need = qMax(metrics.horizontalAdvance(QStringLiteral("88.88.88.888")),
                              metrics.horizontalAdvance(QStringLiteral("00.00.00.000"))) + 4;
        // A stored width of 40 is too narrow for the code and must be widened to at least this
        // need.
        QVERIFY2(grid->columnWidth(column) >= need,
                 qPrintable(QStringLiteral("%1 < %2").arg(grid->columnWidth(column)).arg(need)));
        // The user's 300 is more than the code needs and must be kept as it is. With nothing
        // stored, savedWidth is 0 and this does not apply.
        if (savedWidth > need)
            QCOMPARE(grid->columnWidth(column), savedWidth);
    }

    void matrixItemUnit()
    {
        open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('q1','קוב בדיקה')"));
        matrixView();
        // The unit was added after the window had opened, so the unit table is read again to offer
        // it.
        DM->Tb_Ym->Close();
        DM->Tb_Ym->Open();
        TNukGrid *grid = page()->NukGrid4;
        TDataSet *rows = DM->Tb_KamInSp;
        MessageCatcher catcher;
        // A dialog other than the two message boxes would stop the test, so those are rejected as
        // well.
        catcher.rejectOthers = true;
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Insert);
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        rows->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("010101009"));
        rows->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("אריחים"));
        // Leaving the new row with Down tries to save it. The missing unit is refused with a
        // message and no error box, and the row stays in insert with the typed code and text.
        QTest::keyClick(grid, Qt::Key_Down);
        QTRY_VERIFY(catcher.messages.contains(QStringLiteral("חלה חובת הזנה על שדה \"י\"מ\"")));
        QVERIFY(catcher.errors.isEmpty());
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        QCOMPARE(grid->GetGridColumnFieldName(grid->SelectedIndex()).toLower(), QStringLiteral("lookym"));
        // The list is used from the keyboard here: typing finds the unit by its code, and Enter
        // takes it.
        answerList([](THlp *list) {
            QTest::keyClicks(list->grd, QStringLiteral("q1"));
            QTest::keyClick(list->grd, Qt::Key_Return);
        });
        altDown(grid);
        QCOMPARE(rows->FieldByName(QStringLiteral("Ym")).AsString(), QStringLiteral("q1"));
        // The unit's name must follow the code at once, before the row is saved, since the name is
        // what the grid shows.
        QCOMPARE(rows->FieldByName(QStringLiteral("LookYm")).AsString(), QStringLiteral("קוב בדיקה"));
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        // The same key that was refused before now saves the row, so the refusal left nothing
        // behind that blocks it.
        QTest::keyClick(grid, Qt::Key_Down);
        QVERIFY(!rows->IsEditing());
        QVERIFY(catcher.errors.isEmpty());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Ym FROM nuk.ctKK WHERE Pr='12' AND Tpr='0007' AND Num=0 AND Sa='010101009'"))
                     .toString(),
                 QStringLiteral("q1"));
    }
};

// Supplies main() with a QApplication and runs the private slots in turn. The generated moc code
// is included after it because the test class is declared in this source and has no header of its
// own.
QTEST_MAIN(tst_BoqPage)
#include "tst_BoqPage.moc"
