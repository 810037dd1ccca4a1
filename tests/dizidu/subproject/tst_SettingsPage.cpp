// The settings page as a user meets it: the code levels by the project's
// shared item list, the framework box swapping its groups, the kind's
// resource boxes and income groups, the back-to-back percent, the project
// manager's advanced panel, the default contractor's keys and list, the
// resource pick list; screenshots in Hebrew and English.
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/RecordToolbarBinding.h"
#include "dizidu/subproject/BoqPage.h"
#include "ui/controls/HlpKablanim.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SettingsPage.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "dizidu/tools/HlpMash.h"
#include "dizidu/tools/SelectKbl.h"
#include "tests/support/QuietMain.h"
#include "tests/support/AllRights.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBRadioGroup.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <functional>

namespace {

QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/settings");
    QDir().mkpath(dir);
    return dir;
}

class ManagerMain : public QuietMain
{
public:
    bool projectManager = false;
    bool IsProjectManager() override { return projectManager; }
};

// Runs check on the first visible window of the kind while an opener
// waits in its own loop, then lets the opener go on.
template <typename T>
void whenShown(std::function<T *()> find, std::function<void(T *)> check)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find, check] {
        T *w = find();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        check(w);
    });
    timer->start(10);
}

// Clicks a check box or radio item where its mark is, as a user does.
void clickMark(QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton *>(button) != nullptr;
    const QRect mark = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, mark.center());
}

} // namespace

class tst_SettingsPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ManagerMain *m_main = nullptr;
    AllRights m_rights;
    OfflineIndexService m_index;

    // Project 12 with one item list for its two contracts: 0001 general,
    // 0002 income with back-to-back at 50%; project 15 with one contract
    // 0001 of expenses. Contractors 7 and 8.
    void open(bool projectManager = false, int customer = 0)
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,UniformItems) VALUES "
                                  "('12','מגורים',1,0,1),('15','משרדים',1,0,1)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,B2B_Ahuz,Status,MivneLen,PrkLen,"
            "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
            "('12','0001',0,'שלד','קבלן א',3,0,0,0,NULL,1,2,2,2,3,1,1,0,1),"
            "('12','0002',0,'הכנסות','יזם',1,0,0,1,50,1,2,2,2,3,1,1,1,1),"
            "('15','0001',0,'גמר','קבלן ט',2,0,0,0,NULL,1,2,2,2,3,1,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'אבני דרך'),(8,'בונים')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,SpkHH,Hp,Sug_IsKbl) VALUES (7,'H7','5101',1),"
                                  "(8,'H8','5102',1)"));
        if (customer)
            m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        m_main = new ManagerMain;
        m_main->projectManager = projectManager;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->resize(1200, 800);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
    }
    void pick(const QString &pr, const QString &tpr)
    {
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), pr));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
    }
    TSettingsPage &page() { return *m_main->SettingsPage; }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
    }
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
    }
    void cleanup()
    {
        delete m_main;
        m_main = nullptr;
        delete DM;
        DestroySecurityForm();
        m_db.reset();
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ResetCustomerNumberCache();
    }

    // One item list shared by two contracts locks the code levels; a
    // project's only contract keeps them open.
    void codeLevelsBySharedList_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("two contracts") << QStringLiteral("12") << false;
        QTest::newRow("one contract") << QStringLiteral("15") << true;
    }
    void codeLevelsBySharedList()
    {
        QFETCH(QString, project);
        QFETCH(bool, enabled);
        open();
        pick(project, QStringLiteral("0001"));
        QCOMPARE(page().DBCheckBox1->isEnabled(), enabled);
        QCOMPARE(page().DBCheckBox3->isEnabled(), enabled);
        QCOMPARE(page().DBEdit1->isEnabled(), enabled);
        // The rest of the code format stays open.
        QVERIFY(page().DBEdit5->isEnabled());
    }

    // A level's length edit follows its box, also as the user clicks it.
    void lengthEditsFollowLevels()
    {
        open();
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        QVERIFY(page().DBEdit3->isEnabled());
        clickMark(page().DBCheckBox3);
        QVERIFY(DM->Tb_Tpr->IsEditing());
        QVERIFY(!DM->Tb_Tpr->FieldByName(QStringLiteral("WithTatPrk")).AsBoolean());
        QVERIFY(!page().DBEdit3->isEnabled());
        QVERIFY(page().DBEdit4->isEnabled());
        DM->Tb_Tpr->Cancel();
        QVERIFY(page().DBEdit3->isEnabled());
    }

    // A contract stored without a building length and without buildings
    // takes its item level as the user types it: left with Tab and saved,
    // then typed again and cancelled, with no refusal; the building box
    // itself still refuses an empty length.
    void itemLevelWithoutBuildingLength()
    {
        open();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET MivneLen=0,WithMivne=0,WithSa=0,SaLen=0,Hoz_TTS_Ahuz=100 WHERE Pr='15'"));
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        m_main->PageControl1->SetActivePageSilently(m_main->TabPratim);
        QStringList messages;
        m_main->CollectedMessages = &messages;
        QVERIFY(!page().DBEdit1->isEnabled());
        clickMark(page().DBCheckBox4);
        TNukListBox *digits = page().DBEdit4;
        QVERIFY(digits->isEnabled());
        const auto typeDigits = [digits](const QString &text) {
            digits->setFocus();
            QTRY_VERIFY(digits->hasFocus());
            digits->selectAll();
            QTest::keyClicks(digits, text);
            QTest::keyClick(digits, Qt::Key_Tab);
        };
        typeDigits(QStringLiteral("4"));
        QCOMPARE(messages, QStringList());
        QVERIFY(!digits->hasFocus());
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("SaLen")).AsInteger(), 4);
        DM->Tb_Tpr->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT SaLen::text||WithSa::text FROM nuk.Tpr WHERE Pr='15'")).toString(),
                 QStringLiteral("41"));
        typeDigits(QStringLiteral("3"));
        QCOMPARE(messages, QStringList());
        QVERIFY(DM->Tb_Tpr->IsEditing());
        DM->Tb_Tpr->Cancel();
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("SaLen")).AsInteger(), 4);
        QCOMPARE(digits->text(), QStringLiteral("4"));
        // The building length itself still refuses nothing.
        DM->Tb_Tpr->Edit();
        QVERIFY_THROWS_EXCEPTION(NukAbort, DM->Tb_Tpr->FieldByName(QStringLiteral("MivneLen")).SetAsInteger(0));
        QCOMPARE(messages.size(), 2);
        m_main->CollectedMessages = nullptr;
        DM->Tb_Tpr->Cancel();
    }

    // The framework box swaps the framework and currency groups with the
    // code format and the spaces box, and back.
    void frameworkSwapsGroups()
    {
        open();
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        QVERIFY(!page().DBEdit48->isEnabled());
        QVERIFY(!page().NukListBox11->isEnabled());
        QVERIFY(page().DBEdit5->isEnabled());
        QVERIFY(page().DBCheckBox5->isEnabled());
        for (bool framework : {true, false}) {
            clickMark(page().DBCheckBox9);
            QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Misgeret")).AsBoolean(), framework);
            QCOMPARE(page().DBEdit48->isEnabled(), framework);
            QCOMPARE(page().DBEdit59->isEnabled(), framework);
            QCOMPARE(page().NukListBox11->isEnabled(), framework);
            QCOMPARE(page().NukListBox12->isEnabled(), framework);
            QCOMPARE(page().DBEdit5->isEnabled(), !framework);
            QCOMPARE(page().DBCheckBox21->isEnabled(), !framework);
            QCOMPARE(page().DBCheckBox1->isEnabled(), !framework);
            QCOMPARE(page().DBCheckBox5->isEnabled(), !framework);
            // The spaces division follows the framework box.
            QCOMPARE(page().NukListBtn30->isEnabled(), framework);
        }
    }

    // Income shows the classification and back-to-back; expenses enable
    // the resource boxes; general neither.
    void kindShowsItsControls_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("incomeGroups");
        QTest::addColumn<bool>("resource");
        QTest::newRow("income") << 0 << true << false;
        QTest::newRow("expenses") << 1 << false << true;
        QTest::newRow("general") << 2 << false << false;
    }
    void kindShowsItsControls()
    {
        QFETCH(int, item);
        QFETCH(bool, incomeGroups);
        QFETCH(bool, resource);
        open();
        pick(QStringLiteral("12"), QStringLiteral("0001"));
        QRadioButton *button = page().DBRadioGroup1->Item(item);
        clickMark(button);
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Sug")).AsInteger(), item + 1);
        QCOMPARE(page().DBRadioGroup3->isVisible(), incomeGroups);
        QCOMPARE(page().GroupBox23->isVisible(), incomeGroups);
        QCOMPARE(page().NukListBox3->isEnabled(), resource);
        QCOMPARE(page().NukListBtn8->isEnabled(), resource);
        // The item page's resource box, its button and factor follow.
        QCOMPARE(m_main->BoqPage->NukListBox7->isEnabled(), resource);
        QCOMPARE(m_main->BoqPage->NukListBtn7->isEnabled(), resource);
        QCOMPARE(m_main->BoqPage->DBEditMashFac->isEnabled(), resource);
        // The click bound the record toolbar to the contract.
        QCOMPARE(DM->Toolbar->ToolbarSource, DM->Ds_Tpr);
        // Another contract's own kind decides again.
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        QVERIFY(page().NukListBox3->isEnabled());
        QVERIFY(!page().GroupBox23->isVisible());
    }

    // Checking back-to-back while editing makes the share 100; a contract
    // whose stored box is on keeps its share; unchecking keeps it too.
    void backToBackShare()
    {
        open();
        pick(QStringLiteral("12"), QStringLiteral("0002"));
        QVERIFY(page().DBCheckBox23->isChecked());
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("B2B_Ahuz")).AsFloat(), 50.0);
        clickMark(page().DBCheckBox23);
        QVERIFY(!DM->Tb_Tpr->FieldByName(QStringLiteral("B2B")).AsBoolean());
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("B2B_Ahuz")).AsFloat(), 50.0);
        clickMark(page().DBCheckBox23);
        QVERIFY(DM->Tb_Tpr->FieldByName(QStringLiteral("B2B")).AsBoolean());
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("B2B_Ahuz")).AsFloat(), 100.0);
        DM->Tb_Tpr->Cancel();
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("B2B_Ahuz")).AsFloat(), 50.0);
    }

    void projectManagerLosesAdvanced()
    {
        open(true);
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        QVERIFY(!page().DBRadioGroup1->isEnabled() || !page().DBRadioGroup1->Item(0)->isEnabled());
        QVERIFY(!page().NukListBox3->isEnabled());
        QVERIFY(!page().DBCheckBox5->isEnabled());
        QVERIFY(!page().DBCheckBox6->isEnabled());
        // The approval panel is not part of it.
        QVERIFY(page().NukListBox15->isEnabled());
    }

    // Delete clears the default contractor; Alt+Down (Alt pressed first)
    // opens the contractor list right under the edit, and its choice is the
    // contract's contractor code.
    void defaultContractorKeys()
    {
        open();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Misgeret=1 WHERE Pr='15'"));
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        TNukListBox *edit = page().DBEdit59;
        QVERIFY(edit->isEnabled());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Delete);
        QVERIFY(DM->Tb_Tpr->IsEditing());
        QVERIFY(DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblName")).AsString().isEmpty());
        QVERIFY(edit->text().isEmpty());
        DM->Tb_Tpr->Cancel();
        QRect listRect;
        int found = -1, all = -1;
        bool stayed = false;
        const QPoint editBottomLeft = edit->mapToGlobal(QPoint(0, edit->height()));
        whenShown<ThlpKablanim>([] { return ThlpKablanim::Instance(); }, [&](ThlpKablanim *list) {
            listRect = list->frameGeometry();
            // The search text finds the second contractor; Esc shows all
            // and keeps the list open.
            list->FilterText->setText(QStringLiteral("בונים"));
            QTest::keyClick(list->FilterText, Qt::Key_Return);
            found = DM->Tb_Kablanim->RecordCount();
            QTest::keyClick(list->FilterText, Qt::Key_Escape);
            stayed = list->isVisible();
            all = DM->Tb_Kablanim->RecordCount();
            DM->Tb_Kablanim->Locate(QStringLiteral("Spk"), 8);
            list->Finish(1);
        });
        edit->setFocus();
        QTest::keyPress(edit, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(edit, Qt::Key_Alt);
        QVERIFY(!listRect.isNull());
        QVERIFY2(qAbs(listRect.top() - editBottomLeft.y()) <= 2,
                 qPrintable(QStringLiteral("list top %1, edit bottom %2").arg(listRect.top()).arg(editBottomLeft.y())));
        QCOMPARE(found, 1);
        QVERIFY(stayed);
        QCOMPARE(all, 2);
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode")).AsInteger(), 8);
        QVERIFY(DM->Tb_Tpr->IsEditing());
        DM->Tb_Tpr->Cancel();
    }

    // Customer 1270 picks the contractor by company number instead.
    void companyNumberFor1270()
    {
        open(false, 1270);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DfltHevra=3"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Ar_Index_Sapak (Spk,Hev,Name,HP) VALUES (41,3,'חברה','511'),"
                                  "(42,4,'אחרת','512')"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Misgeret=1 WHERE Pr='15'"));
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        QVERIFY(page().NukListBtn29->isEnabled());
        QStringList steps;
        whenShown<TSelectKbl>([] { return TSelectKbl::Instance(); }, [&steps](TSelectKbl *dialog) {
            steps << QStringLiteral("shown");
            dialog->Edit1->setText(QStringLiteral("511"));
            // The confirmation is answered by the message box hook below.
            QTimer::singleShot(0, dialog, [dialog] { dialog->BitBtn4Click(); });
        });
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&steps] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                box && !qobject_cast<TSelectKbl *>(box)) {
                steps << QStringLiteral("asked");
                box->done(1);
            }
        });
        answer.start(10);
        QTest::mouseClick(page().NukListBtn29, Qt::LeftButton);
        answer.stop();
        QCOMPARE(steps.join(QLatin1Char(' ')), QStringLiteral("shown asked"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode")).AsInteger(), 41);
    }

    // The resource box opens the resource list at its button: all
    // resources, and the choice written, remembered and shown in the box.
    void resourceBoxPicks()
    {
        open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('R1','בטון'),('R2','ברזל')"));
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        int shown = 0;
        whenShown<THlpMash>([] { return THlpMash::Instance(); }, [&shown](THlpMash *list) {
            shown = int(DM->Tb_Mash->RecordCount());
            QCOMPARE(list->RadioIndex(), 1);
            QVERIFY(!list->FilterBtn->isChecked());
            QVERIFY(DM->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("R2")));
            list->Finish(1);
        });
        TNukListBox *box = page().NukListBox3;
        box->setFocus();
        QTest::keyPress(box, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(box, Qt::Key_Alt);
        QCOMPARE(shown, 2);
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("R2"));
        QCOMPARE(THlpMash::Instance()->ChosenMash, QStringLiteral("R2"));
        QCOMPARE(box->text(), QStringLiteral("ברזל"));
    }

    // The contract's save asks for a resource through the window: the
    // resource box's own list opens and its choice is the contract's.
    void contractResourceOnRequest()
    {
        open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('R1','בטון')"));
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        whenShown<THlpMash>([] { return THlpMash::Instance(); }, [&](THlpMash *list) {
            DM->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("R1"));
            list->Finish(1);
        });
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_main->PickContractResource());
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("R1"));
    }

    // In the resource list's search box Enter filters, Esc with the search
    // down shows the list unfiltered and keeps it open, a second Esc
    // closes it without a choice.
    void resourceSearchKeys()
    {
        open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('R1','בטון'),('R2','ברזל')"));
        pick(QStringLiteral("15"), QStringLiteral("0001"));
        int filtered = -1, unfiltered = -1;
        bool openAfterFirstEsc = false;
        whenShown<THlpMash>([] { return THlpMash::Instance(); }, [&](THlpMash *list) {
            list->FilterText->setFocus();
            list->FilterText->setText(QStringLiteral("ברזל"));
            QTest::keyClick(list->FilterText, Qt::Key_Return);
            filtered = DM->Tb_Mash->RecordCount();
            QTest::keyClick(list->FilterText, Qt::Key_Escape);
            unfiltered = DM->Tb_Mash->RecordCount();
            openAfterFirstEsc = list->isVisible() && !list->FilterBtn->isChecked();
            QTest::keyClick(list->FilterText, Qt::Key_Escape);
        });
        bool aborted = false;
        try {
            m_main->PickResource(DM->Tb_Tpr, 100, 100, page().NukListBox3);
        } catch (const NukAbort &) {
            aborted = true;
        }
        QVERIFY(aborted);
        QCOMPARE(filtered, 1);
        QCOMPARE(unfiltered, 2);
        QVERIFY(openAfterFirstEsc);
        QCOMPARE(THlpMash::Instance()->LastResult, 2);
        QVERIFY(DM->Tb_Tpr->FieldByName(QStringLiteral("Mash")).IsNull());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void screenshots()
    {
        QFETCH(bool, english);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        open();
        pick(QStringLiteral("12"), QStringLiteral("0002"));
        m_main->PageControl1->SetActivePageSilently(m_main->TabPratim);
        QCOMPARE(page().DBRadioGroup1->Item(1)->text(), english ? QStringLiteral("Outcome") : QStringLiteral("הוצאות"));
        QVERIFY(page().DBRadioGroup3->isVisible());
        QApplication::processEvents();
        QVERIFY(m_main->grab().save(outDir() + QStringLiteral("/settings-") + (english ? "en" : "he")
                                    + QStringLiteral(".png")));
    }
};

QTEST_MAIN(tst_SettingsPage)
#include "tst_SettingsPage.moc"
