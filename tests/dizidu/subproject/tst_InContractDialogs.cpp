// The tools inside a contract as a user opens them on a 1366×768 screen:
// every dialog fits; a refusal keeps the dialog open and writes nothing; a
// report above the target's control quantity is refused naming the item and
// the dialog closes on the contract as it was.
#include "tests/support/Screen1366.h"

#include "tests/support/AllRights.h"
#include "tests/support/QuietMain.h"
#include "tests/support/TestDatabase.h"
#include "tests/dizidu/subproject/ToolDialogs.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/subproject/tools/ChangeMash.h"
#include "dizidu/subproject/tools/CopyBprazToKK.h"
#include "dizidu/subproject/tools/CopyDiv.h"
#include "dizidu/subproject/tools/CopyKKToBpraz.h"
#include "dizidu/subproject/tools/Copy_KamSa.h"
#include "dizidu/subproject/tools/Copy_KamSp.h"
#include "dizidu/subproject/tools/DeleteKKForm.h"
#include "dizidu/tools/SelectToTprFrame.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

// One main window, data module and temporary database, built in initTestCase and shared by the
// tests, are driven through the menu items. Triggering an item blocks while its dialog is open, so
// a test first registers a whenShown callback that acts on the dialog and fills locals, and
// compares them once trigger() has returned. The tests leave contract 0001 current and the tables
// as they were, which the following test counts on. The screen object is a static so that it is
// constructed before main, and so before the application QTEST_MAIN makes.
static TScreen1366 screen1366;

using namespace ToolDialogs;

namespace {

// True only when the item exists, is enabled, and the callback received a Dialog that fits. The
// callback must be registered before trigger(), which blocks in the dialog. shown starts false, so
// an item that opens nothing fails here as well.
template <typename Dialog>
bool opensAndFits(TMain &main, const char *menuItem)
{
    bool fits = false, shown = false;
    whenShown<Dialog>([&](Dialog &d) {
        shown = true;
        fits = fitsTheScreen(d);
    });
    QAction *a = main.MenuItem(QLatin1String(menuItem));
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return shown && fits;
}

} // namespace

class tst_InContractDialogs : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    AllRights m_rights;

    QString value(const QString &sql) { return m_db->value(sql).toString(); }

private Q_SLOTS:
    // The rights and the index service are set before the data module and the form are created,
    // since creation may already use them. Locate is followed by a direct call of the list box's
    // change handler, and the project's handler runs before the contract is sought.
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        // Item 0102003 is in both contracts: in 0001 with Kam 9, in 0002 with Kam 10 and KamM 8,
        // so carrying 9 over to 0002 goes one above 8. The ctHH row numbered 1 on 0002 goes with
        // the minimum of 2 that reportAboveControl expects.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','Tower',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa,DivOver100Int) VALUES ('12','0001',0,'Works',2,0,1,2,2,0,3,1,1,0,1,0),"
            "('12','0002',0,'Plaster',2,0,1,2,2,0,3,1,1,0,1,2);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,KamM,Prc,DoSikum) VALUES "
            "('12','0001',0,'0102003','wall',1,9,Null,5,1),('12','0001',0,'0102004','roof',1,4,Null,8,1),"
            "('12','0002',0,'0102003','wall',1,10,8,5,1);"
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('12','0002',1);"
            "INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete');"
            "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('12','0001','0102003','M1',2,50)"));
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->resize(1366, 768);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        m_main->NukListBoxNoDb2Change();
    }
    void cleanupTestCase()
    {
        // The window goes first, while the data module it works on still exists.
        delete m_main;
        delete DM;
        DM = nullptr;
    }

    void everyDialogOpensAndFits()
    {
        QVERIFY(opensAndFits<TCopy_KamSa>(*m_main, "N16"));
        QVERIFY(opensAndFits<TCopyDiv>(*m_main, "CopyDivItem"));
        QVERIFY(opensAndFits<TDeleteKKForm>(*m_main, "N65"));
        QVERIFY(opensAndFits<TChangeMash>(*m_main, "N101"));
        QVERIFY(opensAndFits<TCopyKKToBpraz>(*m_main, "N66"));
        QVERIFY(opensAndFits<TCopyKKToBpraz>(*m_main, "N178"));
        QVERIFY(opensAndFits<TCopyBprazToKK>(*m_main, "N37"));
        // Between spaces is a space contract's.
        QVERIFY(!m_main->MenuItem(QStringLiteral("N20"))->isEnabled());
    }

    // A refusal keeps the dialog open and writes nothing.
    void refusalKeepsOpen()
    {
        MessageCatcher catcher;
        bool stillOpen = false;
        // No resource is picked, so the replaced and the replacing one are equal and OK is
        // refused.
        whenShown<TChangeMash>([&](TChangeMash &d) {
            QTest::mouseClick(d.SaFrame->All, Qt::LeftButton, {}, QPoint(d.SaFrame->All->width() - 8, d.SaFrame->All->height() / 2));
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
            stillOpen = d.isVisible();
        });
        // Whole rows are turned into text, so a change in any column shows, as does an added or a
        // missing row.
        const QString before = value(QStringLiteral("SELECT string_agg(CAST(t AS text),';') FROM nuk.ctBpraz t"));
        m_main->MenuItem(QStringLiteral("N101"))->trigger();
        QVERIFY(stillOpen);
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("המשאב המוחלף והמשאב המחליף הם אותו משאב.")});
        QCOMPARE(value(QStringLiteral("SELECT string_agg(CAST(t AS text),';') FROM nuk.ctBpraz t")), before);
    }

    // The contract quantity 9 above the target's control quantity 8: the
    // item is named, nothing is written, the dialog closes.
    void reportAboveControl()
    {
        MessageCatcher catcher;
        int minimum = 0;
        bool closed = false;
        whenShown<TCopyDiv>([&](TCopyDiv &d) {
            QTest::mouseClick(d.SaFrame->All, Qt::LeftButton, {}, QPoint(d.SaFrame->All->width() - 8, d.SaFrame->All->height() / 2));
            d.RadioItems[1]->setChecked(true);
            chooseTarget(*d.ToFrame, QStringLiteral("0002"));
            // Read after the target is chosen, because the minimum depends on the target
            // contract's own rows.
            minimum = d.Edit3->minimum();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
            closed = !d.isVisible();
        });
        m_main->MenuItem(QStringLiteral("CopyDivItem"))->trigger();
        QCOMPARE(minimum, 2);
        QVERIFY(closed);
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("כמות דיווח גדולה מכמות בקרה בסעיף 01.02.003")});
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv")), QStringLiteral("0"));
        // The dialog had 0002 as its target; the window must still stand on 0001 afterwards.
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0001"));
    }
};

QTEST_MAIN(tst_InContractDialogs)
#include "tst_InContractDialogs.moc"
