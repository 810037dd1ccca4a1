// The contract tools from the sub-project menu of the real window: the item
// code changed from the BoQ grid through its prompt (the code shown with
// dots), the reports of the report tab's bill deleted after the question,
// control quantities for all items through the item dialog, the tender
// workbook of the view, and the entries whose dialogs have not landed shown
// disabled with their reason.
#include "dizidu/subproject/BoqExchangeEntries.h"
#include "tests/support/AllRights.h"
#include "tests/support/QuietMain.h"
#include "tests/support/TestDatabase.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/GeneralSelectSaForm.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "dizidu/tools/ChangeSaCode.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the user at modal boxes. A modal dialog runs its own event loop, so the code that
// opened it stays blocked while this timer keeps ticking, notes the text of the box and closes it
// with result 1. Create it before the action that may open a box and keep it alive until that
// action returns; without it the box would wait for an answer and the test would hang.
class MessageCatcher : public QObject
{
public:
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // At most one dialog is answered per tick. A box that opens after another has closed
            // is met on a later tick, so the list keeps the order in which the boxes appeared.
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                messages << msg->Text();
                msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(QApplication::activeModalWidget())) {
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

} // namespace

// One window, one data module and one database serve all the slots, which Qt Test runs in the
// order of their declaration. Later slots count on what earlier ones left: itemCodeFromTheGrid
// turns item 0102003 into 0102009, and controlQuantitiesForAll and tenderOfTheView expect the new
// code. Moving a slot, or adding one that changes these rows, shifts the expected values further
// down.
class tst_MainContractTools : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    // The window is given the addresses of these two, so they have to outlive it; cleanupTestCase
    // deletes the window while they still exist.
    OfflineIndexService m_index;
    AllRights m_rights;

    QString value(const QString &sql) { return m_db->value(sql).toString(); }
    void trigger(const char *name)
    {
        QAction *a = m_main->MenuItem(QLatin1String(name));
        QVERIFY(a);
        QVERIFY2(a->isEnabled(), name);
        a->trigger();
        QApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','Tower',1,0)"));
        // The lengths 2, 2, 0 and 3 cut the stored code 0102003 into 01, 02 and 003, shown as
        // 01.02.003. The part of length 0 is switched off and leaves no dot.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa) VALUES ('12','0001',0,'Works',2,0,1,2,2,0,3,1,1,0,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,KamM,Prc,DoSikum) VALUES "
                                  "('12','0001',0,'0102003','wall',1,10,7,5,1),('12','0001',0,'0102004','roof',1,10,7,5,1)"));
        // Bill 1 gets a row with WasHufak set and bill 2 gets none. reportsOfTheBillDeleted lives
        // on that difference: the reports of bill 2 may go, those of bill 1 are refused.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak,Sofi) VALUES "
                                  "('12','0001',1,'2026-01-15',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                  "('12','0001',1,'0102003',4,100),('12','0001',2,'0102004',3,100)"));
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        // The data module is built on the window, and FormCreate runs once the module, the rights
        // and the index service are all in place; keep this order.
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->resize(1366, 768);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        // Project first, then contract, each followed by the change handler of its box, as if the
        // user had picked the row there.
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        m_main->NukListBoxNoDb2Change();
    }
    void cleanupTestCase()
    {
        // The window goes while DM still points to a live module; DM is then cleared so that no
        // dangling pointer stays behind.
        delete m_main;
        delete DM;
        DM = nullptr;
    }

    // The bill-of-quantities import and export windows are there: their
    // entries are on, with no "not available" tip.
    void exchangeEntriesAvailable()
    {
        for (const char *name : {"N45", "N46", "ImportBprazNuk", "ExportSknFile"}) {
            QAction *a = m_main->MenuItem(QLatin1String(name));
            QVERIFY2(a && a->isEnabled() && !a->toolTip().contains(QStringLiteral("זמין")), name);
        }
    }

    // The entries open the dialogs they are given on the chosen contract;
    // after an import the totals are read again.
    void exchangeEntriesOpenTheirDialogs()
    {
        using Mode = TBoqExchangeEntries::ImportMode;
        QList<Mode> imported;
        int exported = 0;
        // The two callbacks take the place of the real dialogs and only record the call, so the
        // test sees which one ran and with which mode.
        const TBoqExchangeEntries entries([&](TDM &, Mode mode) { imported << mode; }, [&](TDM &) { ++exported; });
        // Cleared first, so that finding both set afterwards proves the import did it.
        DM->TotalsStale = false;
        DM->BprazStale = false;
        entries.Import(*DM, Mode::Ministry);
        entries.Import(*DM, Mode::NukCostAnalysis);
        QCOMPARE(imported, (QList<Mode>{Mode::Ministry, Mode::NukCostAnalysis}));
        QVERIFY(DM->TotalsStale && DM->BprazStale);
        QCOMPARE(exported, 0);
        entries.Export(*DM);
        QCOMPARE(exported, 1);
    }

    // Every copy and special function of the sub-project menu: the ones the
    // window carries out are on ("עדכון כמויות בקרה" as the quantity detail
    // it is).
    void toolsItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        // An empty tip means the item must be enabled; a text would mean it must be disabled and
        // show that text as its reason.
        QTest::addColumn<QString>("tip");
        for (const char *name : {"N16", "N20"})
            QTest::newRow(name) << name << "N15" << QString();
        QTest::newRow("CopyDivItem") << "CopyDivItem" << "N81" << QString();
        for (const char *name : {"N37", "N66", "N178"})
            QTest::newRow(name) << name << "N39" << QString();
        for (const char *name : {"N24", "N34"})
            QTest::newRow(name) << name << "N15" << QString();
        for (const char *name : {"N65", "N101"})
            QTest::newRow(name) << name << "N48" << QString();
        for (const char *name : {"N167", "UpdateKamMItem", "N125", "N138", "N49", "N61", "N62", "N63", "N83", "N148", "N149",
                                 "AddItemWizardItem"})
            QTest::newRow(name) << name << "N48" << QString();
    }
    void toolsItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, tip);
        QAction *a = m_main->MenuItem(name);
        QVERIFY(a);
        auto *menu = m_main->MainMenu1->findChild<QMenu *>(parent);
        QVERIFY(menu && menu->actions().contains(a));
        // Between spaces is a space contract's: off on this one.
        if (name == QLatin1String("N20")) {
            QVERIFY(!a->isEnabled());
            return;
        }
        QCOMPARE(a->isEnabled(), tip.isEmpty());
        // An item that works has no reason of its own (Qt shows its caption).
        QCOMPARE(a->toolTip(), tip.isEmpty() ? a->text() : tip);
    }

    void itemCodeFromTheGrid()
    {
        QTabBar *bar = m_main->PageControl1->tabBar();
        // A real click on the tab, found through the page's index, so that the page is changed the
        // way a user changes it.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(m_main->PageControl1->indexOf(m_main->TabKK_Ragil)).center());
        TNukGrid *grid = m_main->BoqPage->NukGrid1;
        QTRY_VERIFY(grid->isVisible());
        grid->setFocus();
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0102003")));
        QString shown;
        // The dialog blocks inside trigger, so the typing is queued now and runs once the dialog's
        // own event loop turns. With the dialog as context, the queued call is dropped if the
        // dialog is gone before.
        TMain::ChangeSaCodeShown = [&](TChangeSaCode &dialog) {
            QTimer::singleShot(0, &dialog, [&dialog, &shown] {
                shown = dialog.Edit1->text();
                QTest::keyClicks(dialog.Edit2, QStringLiteral("01.02.009"));
                QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            });
        };
        MessageCatcher catcher;
        trigger("N49");
        // The hook is static and refers to local variables of this slot, so it must not outlive
        // it.
        TMain::ChangeSaCodeShown = nullptr;
        QCOMPARE(shown, QStringLiteral("01.02.003"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Sa,',' ORDER BY Sa) FROM nuk.ctKK WHERE Tpr='0001'")),
                 QStringLiteral("0102004,0102009"));
        // The report of bill 1 has to follow its item: its row held 0102003 and must now hold
        // 0102009, or it would belong to no item.
        QCOMPARE(value(QStringLiteral("SELECT Sa FROM nuk.ctDiv WHERE Num=1")), QStringLiteral("0102009"));
        QVERIFY(catcher.errors.isEmpty());
    }

    void reportsOfTheBillDeleted()
    {
        MessageCatcher catcher; // answers Yes, then OK
        m_main->SelectedBill = 2;
        trigger("N63");
        QTRY_COMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv WHERE Num=2")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv WHERE Num=1")), QStringLiteral("1"));
        // Two boxes for one deletion: the question, then the notice that it is done.
        QCOMPARE(catcher.messages.size(), 2);
        QCOMPARE(catcher.messages.last(), QStringLiteral("בוצע."));
        // Bill 1 is the one marked as issued, so the last message is the refusal and its single
        // report row stays.
        m_main->SelectedBill = 1;
        trigger("N63");
        QCOMPARE(catcher.messages.last(), QStringLiteral("חשבון הופק לא ניתן למחוק כמויות מדווחות."));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv WHERE Num=1")), QStringLiteral("1"));
    }

    void controlQuantitiesForAll()
    {
        MessageCatcher catcher;
        TMain::SelectItemsShown = [](TGeneralSelectSaForm &form) {
            QTimer::singleShot(0, &form, [&form] {
                QRadioButton *all = form.SaFrame->All;
                // The click lands 8 pixels from the right edge, where a right-to-left radio button
                // has its circle. Qt takes clicks on the circle and text only, so the middle of a
                // wide button could miss.
                QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(all->width() - 8, all->height() / 2));
                QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            });
        };
        trigger("N61");
        TMain::SelectItemsShown = nullptr;
        // Both items began with KamM 7. Item 0102009 now has 4, the quantity reported in bill 1;
        // item 0102004 has 0, because its only report was in bill 2 and reportsOfTheBillDeleted
        // removed it.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Sa||'='||KamM,',' ORDER BY Sa) FROM nuk.ctKK WHERE Tpr='0001'")),
                 QStringLiteral("0102004=0,0102009=4"));
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("בוצע")});
    }

    void tenderOfTheView()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tender"));
        // The path is captured by value, so this hook may stay set after the slot ends. The opener
        // below refers to a local list and is therefore reset.
        TMain::ChooseExportWorkbook = [path](QWidget *) { return path; };
        QStringList opened;
        SetDocumentOpener([&](const QString &file) { opened << file; });
        trigger("TenderAllItems");
        SetDocumentOpener(nullptr);
        // The chosen path has no extension; the export adds .xlsx itself and opens the finished
        // file once.
        QCOMPARE(opened, QStringList{path + QStringLiteral(".xlsx")});
        TXlsxReader r(opened.first());
        QCOMPARE(r.Value(6, 1), QStringLiteral("01.02.004"));
        QCOMPARE(r.Value(7, 1), QStringLiteral("01.02.009"));
        QVERIFY(!DM->Tb_KK->ControlsDisabled());
    }

    // A copy dialog that leaves the module on another contract: the window
    // comes back to its own, its box showing it.
    void contractKeptAroundACopy()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Status) VALUES ('12','0002',0,'Other',2,0,1)"));
        m_main->GoToContract(QStringLiteral("12"), QStringLiteral("0001"));
        // The callback behaves like such a dialog: it reopens the contract table and leaves it on
        // 0002. The window must then return to 0001, whose description is Works, not Other.
        m_main->KeepContractAround([] {
            DM->Tb_Tpr->Close();
            DM->Tb_Tpr->Open();
            QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0002")));
        });
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0001"));
        QCOMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("Works"));
    }

    // The toolbar's tools button: the copies and special functions under
    // the button, numbered, each as on or off as its menu item and showing
    // its reason; the wizard's entry opens the wizard.
    void toolsPopup()
    {
        auto *button = m_main->findChild<QPushButton *>(QStringLiteral("SpeedButton43"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu *tools = m_main->ToolsMenu;
        QTRY_VERIFY(tools->isVisible());
        QVERIFY(tools->toolTipsVisible());
        // The top of the menu may be one pixel off the lower edge of the button, both in screen
        // coordinates.
        QVERIFY(qAbs(tools->geometry().top() - button->mapToGlobal(QPoint(0, button->height())).y()) <= 1);
        int numbered = 0;
        for (QAction *copy : tools->actions()) {
            if (copy->isSeparator())
                continue;
            ++numbered;
            QVERIFY(copy->text().startsWith(QString::number(numbered) + QStringLiteral(". ")));
            // The entry's name is the menu item's name behind a prefix: Tools_N49 leads to N49.
            QAction *item = m_main->MenuItem(copy->objectName().mid(QStringLiteral("Tools_").size()));
            QVERIFY2(item, qPrintable(copy->objectName()));
            QCOMPARE(copy->isEnabled(), item->isEnabled());
            QCOMPARE(copy->toolTip(), item->toolTip());
        }
        QAction *wizard = tools->findChild<QAction *>(QStringLiteral("Tools_AddItemWizardItem"));
        QVERIFY(wizard && wizard->isEnabled());
        QStringList shown;
        QTimer closer;
        // The wizard is modal and blocks trigger below, so this timer notes its title and closes
        // it from inside the wizard's event loop.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                shown << w->windowTitle();
                w->close();
            }
        });
        closer.start(20);
        tools->hide();
        wizard->trigger();
        closer.stop();
        // If no window came up the list is empty and value(0) gives an empty string, so the
        // comparison fails cleanly instead of reading past the end.
        QCOMPARE(shown.value(0), QStringLiteral("אשף הוספת סעיף"));
    }
};

QTEST_MAIN(tst_MainContractTools)
#include "tst_MainContractTools.moc"
