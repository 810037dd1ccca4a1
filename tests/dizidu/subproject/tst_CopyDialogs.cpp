// The copy dialogs from the sub-project menu as a user drives them on a
// 1366×768 screen: source and target chosen, copied, the window back on its
// own contract; a refusal keeps the dialog open.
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
#include "dizidu/subproject/tools/CopyKam.h"
#include "dizidu/subproject/tools/CopyMivnimAndPrk.h"
#include "dizidu/subproject/tools/CopyTpr.h"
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
#include <QTest>
#include <QTimer>

// Drives three copy dialogs through the real main window and checks the database after each one.
// One database, window and data module serve the whole run, so the order of the slots matters:
// items() fills contract 0002 from 0001, then values() and structure() work on the rows it left
// there. Each test registers its dialog actions with whenShown, triggers the menu action, and
// compares what it recorded once the action has returned. This object is built during static
// initialisation, before QTEST_MAIN creates the application.
static TScreen1366 screen1366;

using namespace ToolDialogs;

class tst_CopyDialogs : public QObject
{
    Q_OBJECT
private:
    // Released with the test object, so the database is still there when cleanupTestCase() deletes
    // the window and the data module.
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    // Handed to the window by address, as are the rights below; being members, both outlive it.
    OfflineIndexService m_index;
    AllRights m_rights;

    // Reads a single value as text. The checks fold several rows into it with string_agg, so one
    // comparison covers them all.
    QString value(const QString &sql) { return m_db->value(sql).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected messages below are Hebrew, so the language is set before anything is built.
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        // Item codes are building, chapter and item digits together: 2+2+3 gives 0102003 in
        // contracts 0001 and 0002. Contract 0003 has SaLen 2, room for six digits, which is what
        // items() needs for its refusal.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','Tower',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa) VALUES ('12','0001',0,'Works',2,0,1,2,2,0,3,1,1,0,1),"
            "('12','0002',0,'Copy',2,0,1,2,2,0,3,1,1,0,1),('12','0003',0,'Short',2,0,1,2,2,0,2,1,1,0,1);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum) VALUES "
            "('12','0001',0,'0102003','wall',1,10,5,1),('12','0001',0,'0102004','roof',1,4,8,1);"
            "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('12','0001',0,'01','North');"
            "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('12','0001',0,'01','02','Frame')"));
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        // The data module takes the window by reference and is set up before FormCreate() runs.
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->resize(1366, 768);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        // Locate moves the dataset, and the list's change handler is then called by hand. The
        // project comes first, the contract within it second.
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        m_main->NukListBoxNoDb2Change();
    }
    void cleanupTestCase()
    {
        delete m_main;
        delete DM;
        DM = nullptr;
    }

    // Items: a shorter target is refused with the dialog left open; the
    // right target gets the items and their structure; the window stays on
    // its contract.
    void items()
    {
        MessageCatcher catcher;
        bool fits = false, stillOpen = false;
        QString source, target;
        // Results go into locals because a failed QCOMPARE inside the lambda would leave the
        // lambda alone, with the dialog still open.
        whenShown<TCopyTpr>([&](TCopyTpr &d) {
            fits = fitsTheScreen(d);
            source = d.Source.NukListBoxNoDb2->text();
            target = d.ToFrame->TargetTpr();
            // Clicks 8 pixels in from the right edge at half height, instead of the centre that
            // mouseClick uses by default.
            QTest::mouseClick(d.SaFrame->All, Qt::LeftButton, {}, QPoint(d.SaFrame->All->width() - 8, d.SaFrame->All->height() / 2));
            chooseTarget(*d.ToFrame, QStringLiteral("0003"));
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
            // Read between the two attempts: the second click on the same button is the one
            // expected to succeed.
            stillOpen = d.isVisible();
            chooseTarget(*d.ToFrame, QStringLiteral("0002"));
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        m_main->MenuItem(QStringLiteral("N24"))->trigger();
        QCOMPARE(source, QStringLiteral("Works"));
        QCOMPARE(target, QStringLiteral("0001"));
        QVERIFY(fits);
        QVERIFY(stillOpen);
        // The order counts: the refusal for 0003 first, then the success for 0002.
        QCOMPARE(catcher.messages, (QStringList{QStringLiteral("מספר הספרות של קוד הסעיף ביעד קטן מבמקור. לא ניתן להעתיק."),
                                                QStringLiteral("בוצע.")}));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Sa||':'||Kam||':'||Prc,';' ORDER BY Sa) FROM nuk.ctKK WHERE Tpr='0002'")),
                 QStringLiteral("0102003:10:5;0102004:4:8"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Mivne||Prk||':'||Teur,';') FROM nuk.ctPrk WHERE Tpr='0002'")),
                 QStringLiteral("0102:Frame"));
        // Copying into 0002 must not move the window's own current contract.
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0001"));
        QCOMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("Works"));
    }

    // Values onto the existing items, prices × 2.
    void values()
    {
        MessageCatcher catcher;
        bool fits = false;
        QString factor;
        whenShown<TCopyKam>([&](TCopyKam &d) {
            fits = fitsTheScreen(d);
            factor = d.Edit1->text();
            QTest::mouseClick(d.SaFrame->All, Qt::LeftButton, {}, QPoint(d.SaFrame->All->width() - 8, d.SaFrame->All->height() / 2));
            chooseTarget(*d.ToFrame, QStringLiteral("0002"));
            d.CheckBox1->setChecked(false);
            d.CheckBox2->setChecked(false);
            // Edit2 is the price factor: 5×2=10 and 8×2=16. Edit1 keeps its 1, and the quantities
            // stay 10 and 4.
            d.Edit2->setText(QStringLiteral("2"));
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        m_main->MenuItem(QStringLiteral("N125"))->trigger();
        QCOMPARE(factor, QStringLiteral("1"));
        QVERIFY(fits);
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("בוצע.")});
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Sa||':'||Kam||':'||Prc,';' ORDER BY Sa) FROM nuk.ctKK WHERE Tpr='0002'")),
                 QStringLiteral("0102003:10:10;0102004:4:16"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0001"));
    }

    // Buildings and chapters: the target's building takes the source's
    // description.
    void structure()
    {
        // Renamed first, so that "North" in the final check can only come from this copy and not
        // from what items() left behind.
        m_db->exec(QStringLiteral("UPDATE nuk.ctMivnim SET Teur='South' WHERE Tpr='0002'"));
        MessageCatcher catcher;
        bool fits = false, hidden = false;
        whenShown<TCopyMivnimAndPrk>([&](TCopyMivnimAndPrk &d) {
            fits = fitsTheScreen(d);
            // isHidden() tells that this control itself was hidden; isVisible() would also be
            // false because of a hidden parent.
            hidden = d.ToFrame->NukListBoxNoDb3->isHidden();
            chooseTarget(*d.ToFrame, QStringLiteral("0002"));
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        m_main->MenuItem(QStringLiteral("N34"))->trigger();
        QVERIFY(hidden);
        QVERIFY(fits);
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("בוצע.")});
        // A single pair also shows that the building was updated in place and not added a second
        // time.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Mivne||':'||Teur,';') FROM nuk.ctMivnim WHERE Tpr='0002'")),
                 QStringLiteral("01:North"));
    }
};

QTEST_MAIN(tst_CopyDialogs)
#include "tst_CopyDialogs.moc"
