// The system and project menus inside the window: which items work, which
// wait (disabled, saying so) and which are gone; the refusal of the default
// item attributes without its right; the project backup's folder and its
// questions; the copy refused onto an existing code; the window after a
// project is deleted; the menus in English.
#include "dizidu/bills/ApprovalLists.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/MainDS.h"
#include "dizidu/bills/PrintHahanaForAll.h"
#include "dizidu/bills/RikuzHiyuvim.h"
#include "dizidu/bills/HH_Kotarot.h"
#include "dizidu/bills/HHctrl.h"
#include "dizidu/bills/SelectHhCol.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/PaymentsFollowUp.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/ContractBackup.h"
#include "dizidu/subproject/FrameworkBillsPage.h"
#include "dizidu/tools/RikuzHozim.h"
#include "dizidu/tools/SpForm.h"
#include "dizidu/tools/SelectSpToDisp.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "dizidu/tools/PerutKam.h"
#include "dizidu/tools/RikuzHarigim.h"
#include "tests/support/AllRights.h"
#include "tests/support/GridWalk.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/login/ErrorMsg.h"

#include "dizidu/subproject/ComparisonPage.h"
#include "dizidu/subproject/CostAnalysisPage.h"
#include "dizidu/subproject/EstimateSummaryOptions.h"
#include "ui/reports/NukPrintSetup.h"
#include "ui/reports/ReportSending.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QTimer>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QScopeGuard>
#include <QTabBar>
#include <QTimer>

namespace {

class NoDefaultItemRight : public AllRights
{
public:
    bool HasRight(const QString &right) override { return right != QLatin1String("UpdateDfltSa"); }
};

// The budget part's payments follow-up, as the program has one (its window
// is the planning tests'): the windows it was asked over.
class QuietFollowUp : public TPaymentsFollowUp
{
public:
    QList<QWidget *> askedOver;
    void ShowPaymentsFollowUp(QWidget *parent) override { askedOver << parent; }
};

} // namespace

class tst_MainSystemMenus : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    AllRights m_rights;
    QTemporaryDir m_dir;
    // Set before open(): the window's module has the payments follow-up.
    bool m_withFollowUp = false;
    QuietFollowUp m_followUp;

    void open(TRightsContext *rights = nullptr)
    {
        try {
            openWindow(rights);
        } catch (const NukError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }
    void openWindow(TRightsContext *rights)
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','מגדל',1,0),"
                                  "('20','בית',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa) VALUES ('12','0001',0,2,'שלד',2,2,2,3,1,1,1,1),"
                                  "('20','0001',0,2,'ריצוף',2,2,2,3,1,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug,DoSikum) VALUES "
                                  "('12','0001',0,'010101001','בטון',1,1,1,1),('20','0001',0,'010101001','אריח',1,1,1,1)"));
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(rights ? rights : &m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        if (m_withFollowUp)
            DM->PaymentsFollowUp = &m_followUp;
        m_main->FormCreate();
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        goTo(QStringLiteral("12"));
    }
    void goTo(const QString &pr)
    {
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), pr));
        m_main->NukListBoxNoDb1Change();
    }
    QAction *item(const char *name) const { return m_main->MenuItem(QLatin1String(name)); }
    // Shows each visible page of the window, and each visible inner page of
    // the pages that have them, and calls at() there with its name.
    void forEachPage(const std::function<void(const QString &)> &at)
    {
        using TInner = std::pair<QWidget *, QTabWidget *>;
        const std::vector<TInner> inner{
            TInner(m_main->TabKK, m_main->PageControlKK), TInner(m_main->TabDiv, m_main->PageControlDiv),
            TInner(m_main->TabHashvaa, m_main->ComparisonPage->PageControl4),
            TInner(m_main->TabBpraz, m_main->CostAnalysisPage->PageTahshiv)};
        for (int i = 0; i < m_main->PageControl1->count(); ++i) {
            if (!m_main->PageControl1->isTabVisible(i))
                continue;
            QWidget *page = m_main->PageControl1->widget(i);
            m_main->PageControl1->SetActivePage(page);
            QTabWidget *views = nullptr;
            for (const auto &[owner, control] : inner)
                if (owner == page)
                    views = control;
            if (!views) {
                at(page->objectName());
                continue;
            }
            for (int v = 0; v < views->count(); ++v) {
                if (!views->isTabVisible(v))
                    continue;
                views->setCurrentIndex(v);
                at(page->objectName() + QLatin1Char('/') + views->widget(v)->objectName());
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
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
        DM = nullptr;
        m_db.reset();
        TContractBackup::SetFolderChooser({});
        TMain::AskProjectCode = {};
        TMain::AskProjectBillsSummary = {};
        TMain::ShowBillApproval = {};
        TMain::ShowChargesSummary = {};
        m_withFollowUp = false;
        m_followUp.askedOver.clear();
    }

    // Every grid of the window a user can type into, each tab brought
    // forward: a value typed after Tab replaces the cell, and the row saved,
    // a new row dropped, the row changed again is saved as a change (see
    // GridWalk).
    void everyGridTakesTypedValues()
    {
        open();
        // An item as the window saves one: with its unit.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Ym='M'"));
        m_main->GoToContract(QStringLiteral("12"), QStringLiteral("0001"));
        const auto sql = [this](const QString &s) { return m_db->value(s); };
        GridWalkReport r;
        QSet<const TNukGrid *> seen;
        // Each page of the window's tabs opens its data when shown.
        for (QTabWidget *tabs : m_main->findChildren<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                {
                    ModalDriver driver;
                    tabs->setCurrentIndex(i);
                    QApplication::processEvents();
                }
                // "New" pressed and an empty text cell walked here too.
                r << GridWalk::Walk(m_main, sql, &seen, true);
            }
        }
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QVERIFY(!r.walked.isEmpty());
    }

    // Every grid a user can type into in the windows this window opens,
    // found by pressing each menu item and each button of each tab:
    // walked as the window's own grids are (see GridWalk).
    void everyOpenedGridTakesTypedValues()
    {
        open();
        // Items and contracts as the window saves them: with a unit, the
        // payment terms whole.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Ym='M'; UPDATE nuk.Tpr SET Hoz_TTS_Ahuz=100"));
        m_main->GoToContract(QStringLiteral("12"), QStringLiteral("0001"));
        const auto sql = [this](const QString &s) { return m_db->value(s); };
        // Left unpressed: leaving and the language switch; deleting or
        // moving what the other windows stand on; backups, restores,
        // imports and exports (files of the machine).
        static const QSet<QString> named{
            QStringLiteral("SpeedButton6"), QStringLiteral("N154"), QStringLiteral("N33"),  QStringLiteral("N27"),  QStringLiteral("N100"),
            QStringLiteral("N63"),  QStringLiteral("N65"),  QStringLiteral("N148"), QStringLiteral("N149"),
            QStringLiteral("N159"), QStringLiteral("N160"), QStringLiteral("N115"), QStringLiteral("N116"),
            QStringLiteral("N117"), QStringLiteral("N118"), QStringLiteral("N75"),  QStringLiteral("N76"),
            QStringLiteral("N107"), QStringLiteral("N111"), QStringLiteral("N45"),  QStringLiteral("N46"),
            QStringLiteral("ImportBprazNuk"), QStringLiteral("ImportDivTemplate"), QStringLiteral("ImportDivSpTemplate"),
            QStringLiteral("ImportDivFile"), QStringLiteral("N194"), QStringLiteral("ExportSknFile"),
            QStringLiteral("TenderAllItems"), QStringLiteral("TenderCurrentView"), QStringLiteral("N197"),
            QStringLiteral("N198"), QStringLiteral("N180"), QStringLiteral("N113"), QStringLiteral("SpeedButton4")};
        // The tools menu repeats items under "Tools_" + their name.
        QSet<QString> skip = named;
        for (const QString &n : named)
            skip.insert(QStringLiteral("Tools_") + n);
        GridWalkReport r;
        QStringList opened;
        QSet<QString> pressed;
        forEachPage([&](const QString &) {
            // One level deep: the windows the entries open are walked, what
            // they offer (their OK, which would carry out a copy or a
            // change) is not pressed.
            r << GridWalk::WalkEntries(m_main, sql, skip, &opened, 1, &pressed);
        });
        qInfo("opened: %s", qPrintable(opened.join(QStringLiteral(", "))));
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QVERIFY(!r.walked.isEmpty());
    }

    // Every menu item, button and tab of the window: none says it is not
    // available, but for the entries other work still builds (named here,
    // to be removed as they land).
    void noPlaceholderTexts()
    {
        // The windows the program installs before it shows this one.
        TMain::ShowBillApproval = [] {};
        TMain::ShowChargesSummary = [](bool) {};
        m_withFollowUp = true;
        open();
        // What only the program's other modules provide (the framework
        // bills' contractors summary of the bills): remove a name when its
        // entry works here.
        static const QSet<QString> stillToBuild{QStringLiteral("SpeedButton38")};
        static const QRegularExpression placeholder(
            QStringLiteral("זמי(?:ן|נה|נים) עדיין|לא זמין בגרסה זו|not available yet|not available in this version"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        QSet<QString> waiting;
        const auto check = [&](const QString &name, const QStringList &texts) {
            // The tools menu repeats items under "Tools_" + their name.
            const QString own = name.startsWith(QLatin1String("Tools_")) ? name.mid(6) : name;
            for (const QString &t : texts)
                if (placeholder.match(t).hasMatch()) {
                    if (stillToBuild.contains(own))
                        waiting.insert(own);
                    else
                        found << name + QStringLiteral(": ") + t;
                    break;
                }
        };
        for (QAction *a : m_main->findChildren<QAction *>())
            if (a->isVisible())
                check(a->objectName(), {a->text(), a->toolTip(), a->statusTip(), a->whatsThis()});
        for (QAbstractButton *b : m_main->findChildren<QAbstractButton *>())
            check(b->objectName(), {b->text(), b->toolTip(), b->statusTip(), b->whatsThis()});
        for (QTabWidget *t : m_main->findChildren<QTabWidget *>())
            for (int i = 0; i < t->count(); ++i)
                check(t->objectName() + QLatin1Char('/') + QString::number(i), {t->tabText(i), t->tabToolTip(i)});
        // Every tab's print pressed as a user would, on every page and inner
        // page: the messages it shows (and the error window's) say nothing
        // of the kind; a page without a print offers no button.
        ModalDriver driver;
        QStringList offered;
        const auto closeMenus = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
                    menu->close();
        };
        const auto press = [&](const QString &where) {
            QApplication::processEvents();
            if (!m_main->SpeedButton9->isVisible())
                return;
            offered << where;
            const qsizetype before = driver.messages.size() + driver.errors.size();
            QTest::mouseClick(m_main->SpeedButton9, Qt::LeftButton);
            QTest::qWait(20);
            closeMenus();
            for (const QString &t : driver.messages.mid(before) + driver.errors)
                if (placeholder.match(t).hasMatch())
                    found << where + QStringLiteral(" print: ") + t;
        };
        forEachPage(press);
        QVERIFY2(!offered.contains(QStringLiteral("TabPratim")), qPrintable(offered.join(QLatin1Char(' '))));
        for (const char *page : {"TabHashvaa/TabHashvaaKblList", "TabHashvaa/TabHashvaaPrc",
                                 "TabHashvaa/TabHashvaaComparison", "TabBpraz/TabTkzMash", "TabBpraz/TabNituah"})
            QVERIFY2(offered.contains(QLatin1String(page)), qPrintable(offered.join(QLatin1Char(' '))));
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
        // An entry that works is taken off the list, so that the list stays
        // what is really left.
        for (const QString &name : stillToBuild)
            if (!waiting.contains(name))
                found << name + QStringLiteral(": listed, but says nothing of the kind");
        for (const QString &f : found)
            qWarning("%s", qPrintable(f));
        QVERIFY2(found.isEmpty(), "entries above say they are not available, or are listed but work");
    }

    // The payments follow-up opens over this window: the window is modal,
    // and would block a follow-up window of its own.
    void paymentsFollowUpOverTheWindow()
    {
        m_withFollowUp = true;
        open();
        QAction *followUp = item("N79");
        QVERIFY(followUp->isEnabled());
        followUp->trigger();
        QCOMPARE(m_followUp.askedOver, QList<QWidget *>{m_main});
    }

    // What works, what waits for its window (disabled, saying so), what is
    // gone.
    void itemStates()
    {
        open();
        for (const char *name : {"N29", "N26", "N5", "N10", "N30", "N142", "N87", "N107", "N111", "N173", "N187", "KeptTotalsCheckItem", "KeptReportTotalsCheckItem", "N159",
                                 "N160", "N130", "N25", "N14", "N80", "N12", "N115", "N116", "N117", "N118", "N92",
                                 "N100", "N128", "N19", "N27", "N33", "N154", "N31", "N23", "N4", "N131", "N163",
                                 "N94", "N137", "N165", "N150", "N151", "N145"}) {
            QVERIFY2(item(name)->isEnabled(), name);
            QVERIFY2(item(name)->isVisible(), name);
        }
        for (const char *name : {"N79", "N157"}) {
            QVERIFY2(!item(name)->isEnabled(), name);
            QCOMPARE(item(name)->toolTip(), QStringLiteral("חלון זה אינו זמין עדיין"));
        }
        for (const char *name : {"N93", "N164"})
            QVERIFY2(!item(name)->isVisible(), name);
    }

    // The analysis grids open from their menu items, captioned as their
    // windows, each over its grid; closing comes back to the window.
    void analysisWindows_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::newRow("reconciliation") << "N163" << "דו\"ח התאמות";
        QTest::newRow("indexation") << "N94" << "ריכוז היתיקרויות";
        QTest::newRow("tenant changes") << "N165" << "ריכוז חשבונות שינויי דיירים לפי פרקים";
        QTest::newRow("prices by keywords") << "N131" << "רכוז מחירי ק\"מ לפי מילות מפתח";
        QTest::newRow("payments due") << "N137" << "רכוז תשלומים לחודש לפי תנאי תשלום";
        QTest::newRow("building differences") << "N133" << "רכוז הבדלים בין מבנים";
    }
    void analysisWindows()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        open();
        QString shown;
        bool grid = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                shown = w->windowTitle();
                grid = w->findChild<TNukGrid *>(QStringLiteral("NukGrid1")) != nullptr;
                w->reject();
            }
        });
        poll.start();
        QAction *a = m_main->MenuItem(item);
        QVERIFY(a && a->isEnabled());
        a->trigger();
        poll.stop();
        QCOMPARE(shown, caption);
        QVERIFY(grid);
        // The cost-analysis tab's update menu opens the prices by keywords.
        QVERIFY(m_main->CostAnalysisPage->N135->isEnabled());
    }

    // "רכוז חשבונות" of the project menu: its dialog, captioned as the
    // item, then the project's summary in the preview; Cancel shows
    // nothing.
    void projectBillsSummary()
    {
        open();
        QStringList shown;
        bool answer = false;
        TMain::AskProjectBillsSummary = [&](TRikuzHozimFilter &filter) {
            filter.kind = 0;
            return answer;
        };
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget()); w && w->isVisible()) {
                shown << w->objectName();
                w->reject();
            }
        });
        watch.start(20);
        item("N31")->trigger();
        QTest::qWait(100);
        QVERIFY(shown.isEmpty());
        answer = true;
        item("N31")->trigger();
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown.first(), QStringLiteral("nukrep"));
        TMain::AskProjectBillsSummary = {};
        watch.stop();

        // The real dialog, captioned as the menu item; its Cancel prints
        // nothing.
        shown.clear();
        QString caption;
        QTimer::singleShot(50, this, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                caption = d->windowTitle();
                shown << d->objectName();
                d->reject();
            }
        });
        item("N31")->trigger();
        QTest::qWait(300);
        QCOMPARE(caption, QStringLiteral("רכוז חשבונות"));
        QCOMPARE(shown, QStringList{QStringLiteral("RikuzHozimPreRep")});
    }

    void defaultItemAttributesNeedTheRight()
    {
        NoDefaultItemRight rights;
        open(&rights);
        ModalDriver driver;
        item("N142")->trigger();
        QTRY_COMPARE(driver.messages, QStringList{QStringLiteral("הגישה אסורה. פנה למנהל המערכת לקבלת אישור כניסה.")});
        HebrewInterface = false;
        driver.messages.clear();
        item("N142")->trigger();
        QTRY_COMPARE(driver.messages,
                     QStringList{QStringLiteral("Access Forbidden. Please Contact Your System Administrator.")});
    }

    // With the right the defaults window shows; the new items' summary
    // opens beside the window and is brought back (the same one) when
    // asked again.
    void newItemsWindows()
    {
        open();
        QString shown;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QWidget *w = QApplication::activeModalWidget(); w && shown.isEmpty()) {
                shown = w->windowTitle();
                w->close();
            }
        });
        poll.start();
        item("N142")->trigger();
        poll.stop();
        QCOMPARE(shown, QStringLiteral("מאפייני ברירת מחדל לסעיף"));
        item("N145")->trigger();
        auto *summary = m_main->findChild<TRikuzHarigim *>();
        QVERIFY(summary);
        QTRY_VERIFY(summary->isVisible());
        QCOMPARE(summary->windowTitle(), QStringLiteral("רכוז סעיפים חדשים"));
        QVERIFY(!summary->isModal());
        item("N145")->trigger();
        QCOMPARE(m_main->findChildren<TRikuzHarigim *>().size(), 1);
        summary->close();
        // From the sub-project menu: of the current contract; from the
        // system menu again: of every project.
        item("N167")->trigger();
        QTRY_VERIFY(summary->isVisible());
        QCOMPARE(summary->NukListBoxNoDb1->CodeText, QStringLiteral("12"));
        QCOMPARE(summary->NukListBoxNoDb2->CodeText, QStringLiteral("0001"));
        summary->close();
        item("N145")->trigger();
        QTRY_VERIFY(summary->isVisible());
        QVERIFY(summary->NukListBoxNoDb1->CodeIsNull);
        QVERIFY(summary->NukListBoxNoDb2->CodeIsNull);
        QCOMPARE(m_main->findChildren<TRikuzHarigim *>().size(), 1);
        summary->close();
    }

    // While the new items' summary is shown the window's close is refused,
    // saying which window to close first, and the summary comes to the
    // front; once it is closed the window closes.
    void closeWhileNewItemsShown()
    {
        open();
        item("N145")->trigger();
        auto *summary = m_main->findChild<TRikuzHarigim *>();
        QVERIFY(summary);
        QTRY_VERIFY(summary->isVisible());
        {
            ModalDriver driver;
            QVERIFY(!m_main->close());
            QCOMPARE(driver.messages,
                     QStringList{QStringLiteral("יש לסגור את החלון \"רכוז סעיפים חדשים\" לפני סגירת חלון זה.")});
            QVERIFY(m_main->isVisible());
            QVERIFY(summary->isVisible());
            QVERIFY(DM->Tb_Pr->Active());
            HebrewInterface = false;
            driver.messages.clear();
            QVERIFY(!m_main->close());
            QCOMPARE(driver.messages.size(), 1);
            QVERIFY2(driver.messages.first().startsWith(QStringLiteral("Close the window \"")),
                     qPrintable(driver.messages.first()));
            HebrewInterface = true;
        }
        summary->close();
        ModalDriver driver;
        QVERIFY(m_main->close());
        QVERIFY(driver.messages.isEmpty());
        QVERIFY(!DM->Tb_Pr->Active());
    }

    // The quantity detail lends the window's space list; a space chosen
    // there is not left chosen here: "<כולם>" (or the space chosen before)
    // comes back when the detail closes.
    void spaceBackAfterQuantityDetail_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("all spaces") << QString();
        QTest::newRow("one space") << QStringLiteral("S2");
    }
    void spaceBackAfterQuantityDetail()
    {
        QFETCH(QString, before);
        open();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=1 WHERE Pr='12'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('12','S1','דירה 1'),('12','S2','דירה 2')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('12','0001',0,'010101001','S1',1),('12','0001',0,'010101001','S2',2)"));
        // The contract is read again as one by spaces.
        goTo(QStringLiteral("20"));
        goTo(QStringLiteral("12"));
        QVERIFY(DM->IsSpaceContract());
        auto *list = m_main->findChild<TNukListBoxNoDb *>(QStringLiteral("NukListBoxNoDb10"));
        QVERIFY(list);
        auto *spaces = DM->Tb_SpWA;
        if (!spaces->Active()) {
            spaces->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("12"));
            spaces->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("0001"));
            spaces->Open();
        }
        QCOMPARE(spaces->RecordCount(), 3);
        const auto choose = [&](const QString &sp) {
            if (sp.isEmpty()) {
                for (spaces->First(); !spaces->Eof(); spaces->Next())
                    if (spaces->FieldByName(QStringLiteral("Sp")).IsNull())
                        break;
            } else {
                QVERIFY(spaces->Locate(QStringLiteral("Sp"), sp));
            }
            list->RefreshText();
            if (list->OnChange)
                list->OnChange(*list);
        };
        choose(before);
        const QString text = list->text();
        QString inDetail;
        bool listInDetail = false;
        QStringList others;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            if (!qobject_cast<TPerutKam *>(dialog)) {
                others << dialog->windowTitle();
                dialog->reject();
                return;
            }
            if (!inDetail.isEmpty())
                return;
            // In a contract by spaces the lent panel keeps its space list,
            // in the detail and shown there.
            listInDetail = dialog->isAncestorOf(list) && list->isVisible();
            // The user picks space S1 in the lent list, then closes.
            choose(QStringLiteral("S1"));
            inDetail = DM->Tb_SpWA->FieldByName(QStringLiteral("Sp")).AsString();
            dialog->close();
        });
        poll.start();
        item("N98")->trigger();
        poll.stop();
        QVERIFY2(others.isEmpty(), qPrintable(others.join(QLatin1Char(','))));
        QCOMPARE(inDetail, QStringLiteral("S1"));
        QVERIFY(listInDetail);
        // After the detail the panel and its list are the window's again.
        QVERIFY(!m_main->findChild<TPerutKam *>() || !m_main->findChild<TPerutKam *>()->isAncestorOf(list));
        QCOMPARE(spaces->FieldByName(QStringLiteral("Sp")).AsString(), before);
        QCOMPARE(spaces->FieldByName(QStringLiteral("Sp")).IsNull(), before.isEmpty());
        QCOMPARE(list->text(), text);
        // The spaces the window shows follow the list, not the detail.
        QCOMPARE(DM->Tb_Sp->WhereFilter().contains(QStringLiteral("'S1'")), false);
    }

    // "12/3" backs up into 12#3 (under BackupDir: 12#3/<today>); a second
    // backup into the same folder asks first; a project without contracts
    // is restored without a question.
    void projectBackup()
    {
        open();
        // New codes are refused a "/", but older databases hold such codes.
        m_db->exec(QStringLiteral("ALTER TABLE nuk.Pr DROP CONSTRAINT ck_invalidchar_pr"));
        m_db->exec(QStringLiteral("ALTER TABLE nuk.Tpr DROP CONSTRAINT ck_invalidchar_tpr"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12/3','מגדל ב',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur) SELECT '12/3',Tpr,Num,Sug,Teur FROM nuk.Tpr "
                                  "WHERE Pr='12'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug,DoSikum) SELECT '12/3',Tpr,Num,Sa,"
                                  "Teur,Kam,Prc,Sug,DoSikum FROM nuk.ctKK WHERE Pr='12'"));
        DM->Projects->OpenProjects();
        goTo(QStringLiteral("12/3"));
        const QString root = m_dir.filePath(QStringLiteral("backups"));
        QDir().mkpath(root);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET BackupDir='%1'").arg(root));
        QStringList captions, presets;
        TContractBackup::SetFolderChooser([&](const QString &caption, const QString &preset) {
            captions << caption;
            presets << preset;
            return preset;
        });
        const QString folder = root + QStringLiteral("/12#3/") + QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd"));
        {
            ModalDriver driver;
            item("N115")->trigger();
            QTRY_COMPARE(driver.messages, QStringList{QStringLiteral("בוצע")});
        }
        QCOMPARE(presets, QStringList{folder});
        QCOMPARE(captions, QStringList{QStringLiteral("גיבוי פרויקט - בחר ספריה")});
        QVERIFY(QFile::exists(folder + QStringLiteral("/ctkk.TXT")) || QFile::exists(folder + QStringLiteral("/ctKK.TXT")));
        {
            // The overwrite question comes first.
            ModalDriver driver;
            item("N115")->trigger();
            QTRY_VERIFY(!driver.messages.isEmpty());
            QCOMPARE(driver.messages.first(), QStringLiteral("קיים גיבוי פרויקט במחיצה שנבחרה. האם לדרוס גיבוי קיים?"));
        }
        // Without contracts: no question, straight to the folder, restored.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Pr='12/3'"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Pr='12/3'"));
        TContractBackup::SetFolderChooser([&](const QString &, const QString &) { return folder; });
        {
            ModalDriver driver;
            item("N117")->trigger();
            QTRY_COMPARE(driver.messages, QStringList{QStringLiteral("בוצע")});
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.ctKK WHERE Pr='12/3'")).toString(), QStringLiteral("בטון"));
    }

    void copyOntoAnExistingCode()
    {
        open();
        TMain::AskProjectCode = [](const QString &) { return QStringLiteral("20"); };
        ModalDriver driver;
        item("N128")->trigger();
        QTRY_COMPARE(driver.messages, QStringList{QStringLiteral("הפרויקט 20 קיים. לא ניתן להעתיק")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.ctKK WHERE Pr='20'")).toString(), QStringLiteral("אריח"));
        // A new code: copied, the window stays on its project.
        driver.messages.clear();
        TMain::AskProjectCode = [](const QString &) { return QStringLiteral("30"); };
        item("N128")->trigger();
        QTRY_COMPARE(driver.messages, QStringList{QStringLiteral("בוצע.")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.ctKK WHERE Pr='30'")).toString(), QStringLiteral("בטון"));
        QCOMPARE(CurrentText(DM->Tb_Pr, "Pr"), QStringLiteral("12"));
    }

    // Yes to both questions: the project's rows are gone and the window
    // stands on the start project, not on the deleted one.
    void deleteMovesToTheStartProject()
    {
        open();
        ModalDriver driver;
        item("N100")->trigger();
        QTRY_COMPARE(driver.messages.size(), 2);
        QVERIFY(driver.messages.at(1).contains(QStringLiteral("מגדל")));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Pr='12'")).toInt(), 0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Pr WHERE Pr='12'")).toInt(), 0);
        QCOMPARE(CurrentText(DM->Tb_Pr, "Pr"), QStringLiteral("20"));
        QCOMPARE(m_main->NukListBoxNoDb1->text(), QStringLiteral("בית"));
    }

    // The spaces window shows the window's space-kind and model filters in
    // its own panel while it is open; they are back in the filter panel
    // afterwards.
    void spacesWindowBorrowsTheFilters()
    {
        open();
        QWidget *home = m_main->BoqPage->Panel7;
        QWidget *kind = home->findChild<QWidget *>(QStringLiteral("NukListBoxNoDb7"));
        QWidget *model = home->findChild<QWidget *>(QStringLiteral("NukListBoxNoDb12"));
        QVERIFY(kind && model);
        QWidget *kindParent = nullptr, *modelParent = nullptr, *panel = nullptr;
        bool kindShown = false;
        QTimer::singleShot(100, m_main, [&] {
            auto *form = m_main->findChild<TSpForm *>();
            QVERIFY(form);
            panel = form->Panel2;
            kindParent = kind->parentWidget();
            modelParent = model->parentWidget();
            kindShown = kind->isVisible() && form->Panel2->rect().contains(kind->geometry().center());
            form->close();
        });
        item("N14")->trigger();
        QVERIFY(panel);
        QCOMPARE(kindParent, panel);
        QCOMPARE(modelParent, panel);
        QVERIFY(kindShown);
        QCOMPARE(kind->parentWidget(), home);
        QCOMPARE(model->parentWidget(), home);
    }

    // The matrix view's space dialog: its "טבלת חללים בפרויקט" opens the
    // project's space table with the filters lent the same way; back in the
    // dialog its lists are reopened, and the filters are home again.
    void spaceTableFromTheSpaceDialog()
    {
        open();
        QWidget *home = m_main->BoqPage->Panel7;
        QWidget *kind = home->findChild<QWidget *>(QStringLiteral("NukListBoxNoDb7"));
        QVERIFY(kind);
        QWidget *kindParent = nullptr, *panel = nullptr;
        bool enabled = false, backInDialog = false;
        QTimer::singleShot(100, m_main, [&] {
            auto *dialog = qobject_cast<TSelectSpToDisp *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            enabled = dialog->SpeedButton3->isEnabled();
            QTimer::singleShot(100, m_main, [&] {
                auto *form = qobject_cast<TSpForm *>(QApplication::activeModalWidget());
                QVERIFY(form);
                panel = form->Panel2;
                kindParent = kind->parentWidget();
                form->close();
            });
            QTest::mouseClick(dialog->SpeedButton3, Qt::LeftButton);
            backInDialog = QApplication::activeModalWidget() == dialog;
            dialog->reject();
        });
        m_main->BoqPage->SpeedButton33Click();
        QVERIFY(enabled);
        QVERIFY(panel);
        QCOMPARE(kindParent, panel);
        QVERIFY(backInDialog);
        QCOMPARE(kind->parentWidget(), home);
    }

    // Approving in the approval window (its own window): back in this
    // window the contract's data are reloaded (its bills, their approvals)
    // as "רענן נתונים" does, without the user pressing it.
    void reloadedAfterTheApprovalWindow()
    {
        // The window the program installs before it shows this one.
        QWidget approvals;
        TMain::ShowBillApproval = [&] {
            // As the program's approval window does over the modal
            // sub-project window.
            if (QApplication::activeModalWidget())
                approvals.setWindowModality(Qt::ApplicationModal);
            approvals.show();
            QVERIFY(QTest::qWaitForWindowExposed(&approvals));
            approvals.activateWindow();
        };
        const auto restore = qScopeGuard([] { TMain::ShowBillApproval = {}; });
        open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak,Sofi,Meushar) VALUES "
                                  "('12','0001',1,'2026-01-15',1,0,0)"));
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        m_main->NukListBoxNoDb2Change();
        item("N147")->trigger();
        QTRY_VERIFY(QGuiApplication::focusWindow() == approvals.windowHandle());
        // Written there: the bill approved (and, seen here through the
        // contract's row, the contract touched).
        m_db->exec(QStringLiteral("UPDATE nuk.ctHH SET Meushar=1 WHERE Pr='12' AND Tpr='0001' AND Num=1;"
                                  "UPDATE nuk.Tpr SET Teur='שלד מאושר' WHERE Pr='12' AND Tpr='0001' AND Num=0"));
        QCOMPARE(CurrentText(DM->Tb_Tpr, "Teur"), QStringLiteral("שלד"));
        approvals.close();
        m_main->activateWindow();
        QTRY_COMPARE(CurrentText(DM->Tb_Tpr, "Teur"), QStringLiteral("שלד מאושר"));
        QCOMPARE(CurrentText(DM->Tb_Tpr, "Tpr"), QStringLiteral("0001"));
    }

    void englishMenus()
    {
        HebrewInterface = false;
        QApplication::setLayoutDirection(Qt::LeftToRight);
        open();
        const struct
        {
            const char *name, *english;
        } expected[] = {{"N1", "System"},           {"N13", "Tables"},   {"N29", "Contractors & Suppliers"},
                        {"N106", "Adv functions"},  {"N173", "Repair Project Structure"},
                        {"N187", "Repair Bill 0"},  {"KeptTotalsCheckItem", "Check Kept Item Totals"},
                        {"KeptReportTotalsCheckItem", "Check Kept Execution Totals"},
                        {"N33", "החלף שפת ממשק לעברית"},
                        {"N2", "Project"},          {"N92", "Recalculate Resource Distribution"},
                        {"N100", "Delete Project"}, {"N128", "Copy Project"},
                        {"N115", "All (Including Purchasing)"}};
        for (const auto &e : expected)
            QCOMPARE(item(e.name)->text().replace(QStringLiteral("&&"), QStringLiteral("&")), QString::fromUtf8(e.english));
    }

    // Every printout of the window, found from its print entries (each
    // page's print and the entries of the menu it pops up, the reports
    // menu), on a contract with the longest codes, a negative 7-digit price
    // and 9-digit amounts: each amount, date and code prints whole, on one
    // line inside its cell and read back from the PDF.
    void everyPrintoutPrintsValuesWhole()
    {
        TMain::ShowBillApproval = [] {};
        m_withFollowUp = true;
        // The bills' printouts, as the program has them (last test: the
        // module stays installed): the charges summary and the batch of
        // preparation forms included.
        InstallBillsFacet();
        TMain::InstallBillServices = [] { InstallBillProgramServices(*DM); };
        TMain::PreviewRegularPreparationForm = [](const QString &bill) {
            if (DM && DM->Bills)
                DM->Bills->PrintRegularPreparationForm(bill);
        };
        TMain::ShowChargesSummary = [](bool contractMode) { ShowChargesSummary(*DM, contractMode); };
        TMain::PrintPreparationFormsForAll = [](TMain &main) {
            ShowPreparationFormsBatch(*DM, [&main] { main.RefreshFilterLists(); }, &main);
        };
        const auto hooks = qScopeGuard([] {
            TMain::InstallBillServices = {};
            TMain::PreviewRegularPreparationForm = {};
            TMain::ShowChargesSummary = [](bool) {};
            TMain::PrintPreparationFormsForAll = {};
        });
        open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa,Hoz_KblName,Status) VALUES "
                                  "('12','0002',0,3,'מערכות',2,2,2,4,1,1,1,1,'קבלן',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) SELECT '12','0002',v,"
                                  "s.Sa,s.Teur,'M',s.Kam,s.Prc,1,1 FROM (VALUES ('0101010020','תבניות',10,-1250000),"
                                  "('0101019990','שלד',100,3000000)) s(Sa,Teur,Kam,Prc), generate_series(0,1) v"));
        // The items' cost analysis: resources of long names, a negative
        // 7-digit and a 9-digit cost.
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES "
                                  "('100001','בטון מובא ב-30 עם תוספת איטום ושאיבה לקומות עליונ'),"
                                  "('100002','החזר הובלה ופינוי פסולת מהאתר לאתר מורשה בכל הארץ')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES "
                                  "('12','0002','0101019990','100001',2,1500000),"
                                  "('12','0002','0101010020','100002',1,-250000),"
                                  "('12','0002','0101010020','100001',0.5,1234567)"));
        // The first bill produced by the program from its report, the
        // second one's report typed (not produced yet).
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon,MonHazmada,Mam,TTS_Ahuz,MoedTash) "
                                  "VALUES ('12','0002',1,0,0,TIMESTAMP '2026-01-15 00:00:00',DATE '2025-12-15',17,100,"
                                  "DATE '2026-02-10')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('12','0002','0101010020',1,4),"
                                  "('12','0002','0101019990',1,60),('12','0002','0101010020',2,10),"
                                  "('12','0002','0101019990',2,100)"));
        m_main->GoToContract(QStringLiteral("12"), QStringLiteral("0002"));
        try {
            DM->Bills->ProduceBill(1);
        } catch (const NukError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasHufak FROM nuk.ctHH WHERE Pr='12' AND Tpr='0002' AND Num=1")).toInt(), 1);
        // A supplier's delivery note charged to the contractor: a 9-digit
        // and a negative 7-digit line under long names (the charges summary).
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'ספק בטונים ויציקות לעבודות שלד ופיתוח בע\"מ')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('12',7,'TM-900001','2026-01-15')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,Kam,Prc,TprLeHiyuv) VALUES "
                                  "('12',7,'TM-900001',1,'100001','בטון ב-30 מובא לאתר כולל שאיבה לקומות עליונות',1,"
                                  "123456789,'0002'),('12',7,'TM-900001',2,'100002','זיכוי פינוי פסולת',2,-1250000,'0002')"));
        // The contract's advances: a 9-digit one (the advances summaries).
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES "
                                  "('12','0002',0,1,123456789,123456789),('12','0002',0,2,2500000,2500000)"));
        // An expense contract's two bills by resource (the bookkeeping
        // reports by resources): a 9-digit amount and a negative 7-digit
        // one, each bill's increase over the one before it.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,Adish,Hoz_KblCode,Status) SELECT '12','0003',v,2,"
                                  "'הוצאות אתר',0,7,1 FROM generate_series(0,2) v"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Tar,WorkMon,MoedTash) VALUES "
                                  "('12','0003',1,1,DATE '2026-01-20',DATE '2026-01-15',DATE '2026-03-10'),"
                                  "('12','0003',2,1,DATE '2026-02-20',DATE '2026-02-15',DATE '2026-04-10')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,TotTashVal) VALUES "
                                  "('12','0003',1,'100001',123456789.5),('12','0003',1,'100002',-1250000),"
                                  "('12','0003',2,'100001',246913578),('12','0003',2,'100002',-2500000)"));
        // Two suppliers' invoices of this work month (the reconciliation
        // report, which runs from January to this month): a 9-digit amount
        // and a negative 7-digit one under long names, paid on two dates.
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (9,'חברת הברזל והפלדה לבניין ולתשתיות בע\"מ')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,WorkMom,MoedTash,WasMovedToHH) SELECT '12',s,h,"
                                  "date_trunc('month',LOCALTIMESTAMP)+INTERVAL '14 days',"
                                  "date_trunc('month',LOCALTIMESTAMP)+INTERVAL '14 days'+d,0 FROM (VALUES "
                                  "(7,'HM-9000001',INTERVAL '1 month'),(9,'HM-9000002',INTERVAL '2 months')) v(s,h,d)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Mash,Kam,KamMugash,Prc,PrcMugash) VALUES "
                                  "('12',7,'HM-9000001',1,'100001',1,1,123456789,123456789),"
                                  "('12',7,'HM-9000001',2,'100002',1,1,-1250000,-1250000),"
                                  "('12',9,'HM-9000002',1,'100001',1,1,987654321,987654321)"));
        // The contract is marked for the batch of preparation forms.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET PrintTofesHahana=1 WHERE Pr='12' AND Tpr='0002'"));
        m_main->GoToContract(QStringLiteral("12"), QStringLiteral("0002"));
        PrintEntryWalk walk;
        // The bill printed straight to the printer: its totals are read from
        // the bills' printer.
        QVERIFY(DM->Bills->Printer);
        walk.printerOwners << DM->Bills->Printer;
        ModalDriver driver;
        // The prints that ask first are answered as a user answers them:
        // the estimate summary's options and the print set-up of a bill
        // printed straight to the printer, with OK; every optional column
        // of the printed bill chosen, and its page titles given their dates,
        // for the bill printed after them. The analysis windows'
        // own prints are pressed.
        QStringList answered, analysisPrints;
        const QString printDate = QStringLiteral("31/12/2026"), producedDate = QStringLiteral("30/11/2026");
        // Set while the program's own preview shows a report: its entries
        // are walked.
        bool previewWalk = false;
        QStringList previewNothing, previewTitles;
        driver.Answer = [&](QDialog *d) {
            // Answered, and still open while the answer runs.
            if (d->property("answered").toBool())
                return true;
            if (auto *preview = qobject_cast<Tnukrep *>(d); preview && previewWalk) {
                if (!preview->Printer() || preview->Printer()->Status() != TQRPrinterStatus::mpFinished)
                    return true;
                d->setProperty("answered", true);
                QTimer::singleShot(0, preview, [&, preview] {
                    previewTitles << preview->Printer()->Title;
                    previewNothing << walk.RunPreviewEntries(*preview, QStringLiteral("preview"));
                });
                return true;
            }
            QAbstractButton *ok = nullptr;
            // An analysis window (the quantities' details, the expenses by
            // supplier, the price increases, the payments by date): its own
            // prints are pressed.
            if (qobject_cast<TPerutKam *>(d)
                || (!qobject_cast<Tnukrep *>(d) && !qobject_cast<TNukPrintSetup *>(d) && !qobject_cast<TSelectHhCol *>(d)
                    && !qobject_cast<THH_Kotarot *>(d) && !qobject_cast<TEstimateSummaryOptions *>(d)
                    && !PrintEntryWalk::PrintEntriesOf(d).isEmpty())) {
                d->setProperty("answered", true);
                QTimer::singleShot(0, d, [&, d] {
                    const QStringList found = PrintEntryWalk::PrintEntriesOf(d);
                    for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
                        if (b->isVisible() && b->isEnabled() && found.contains(PrintEntryWalk::EntryName(b))) {
                            analysisPrints << d->windowTitle();
                            walk.Run(d->windowTitle() + QLatin1Char('/') + b->objectName(),
                                     [b] { QTest::mouseClick(b, Qt::LeftButton); }, b);
                        }
                    d->setProperty("answered", false);
                    d->reject();
                });
                return true;
            }
            if (auto *setup = qobject_cast<TNukPrintSetup *>(d))
                ok = setup->OkButton;
            else if (qobject_cast<TEstimateSummaryOptions *>(d)) {
                if (auto *box = d->findChild<QDialogButtonBox *>())
                    ok = box->button(QDialogButtonBox::Ok);
            } else if (auto *columns = qobject_cast<TSelectHhCol *>(d)) {
                answered << d->windowTitle();
                d->setProperty("answered", true);
                QTimer::singleShot(0, columns, [&, columns] {
                    columns->setProperty("answered", false);
                    for (QCheckBox *box : columns->CheckBox)
                        if (box && !box->isChecked())
                            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
                    columns->accept();
                });
                return true;
            } else if (auto *titles = qobject_cast<THH_Kotarot *>(d)) {
                titles->Edit1->selectAll();
                titles->Edit2->selectAll();
                QTest::keyClicks(titles->Edit1, printDate);
                QTest::keyClicks(titles->Edit2, producedDate);
                ok = titles->BitBtn1;
            } else if (!d->property("choiceAnswered").toBool() && !qobject_cast<QFileDialog *>(d)) {
                // A report's window of choices (months, contracts, options):
                // its own OK with what it proposes, once (a window that
                // refuses its choices is closed and named).
                ok = PrintEntryWalk::ChoiceOk(d);
                if (ok)
                    d->setProperty("choiceAnswered", true);
            }
            if (!ok)
                return false;
            answered << d->windowTitle();
            d->setProperty("answered", true);
            QTimer::singleShot(0, ok, [&, ok, d] {
                d->setProperty("answered", false);
                QPointer<QDialog> window(d);
                QTest::mouseClick(ok, Qt::LeftButton);
                // A window of choices kept for the next time (the months')
                // is answered again when it opens again.
                if (window && !window->isVisible())
                    window->setProperty("choiceAnswered", false);
            });
            return true;
        };
        // A modal table window a report entry opens (the batch of
        // preparation forms): its own prints are pressed, then it is closed.
        QTimer tableWindows;
        QObject::connect(&tableWindows, &QTimer::timeout, &tableWindows, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || qobject_cast<QDialog *>(w) || !w->isVisible() || w->property("answered").toBool())
                return;
            const QStringList found = PrintEntryWalk::PrintEntriesOf(w);
            if (found.isEmpty())
                return;
            w->setProperty("answered", true);
            QTimer::singleShot(0, w, [&, w, found] {
                for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                    if (b->isVisible() && b->isEnabled() && found.contains(PrintEntryWalk::EntryName(b))) {
                        analysisPrints << w->windowTitle();
                        walk.Run(w->windowTitle() + QLatin1Char('/') + b->objectName(),
                                 [b] { QTest::mouseClick(b, Qt::LeftButton); }, b);
                    }
                w->close();
            });
        });
        tableWindows.start(10);
        // The window's print button on every page, and every other print
        // button found on a page (once).
        QSet<QAbstractButton *> pagePrints;
        const auto pressPrint = [&](const QString &where) {
            QApplication::processEvents();
            if (m_main->SpeedButton9->isVisible())
                walk.Run(where, [&] { QTest::mouseClick(m_main->SpeedButton9, Qt::LeftButton); }, m_main->SpeedButton9);
            const QStringList found = PrintEntryWalk::PrintEntriesOf(m_main);
            for (QAbstractButton *b : m_main->findChildren<QAbstractButton *>())
                if (b != m_main->SpeedButton9 && b->isVisible() && b->isEnabled() && !pagePrints.contains(b)
                    && found.contains(PrintEntryWalk::EntryName(b))) {
                    pagePrints << b;
                    // A button carrying its menu opens it as a popup (the
                    // walk runs its items); a click would wait in the menu.
                    auto *push = qobject_cast<QPushButton *>(b);
                    QMenu *menu = push ? push->menu() : nullptr;
                    walk.Run(where + QLatin1Char('/') + b->objectName(), [b, menu] {
                        if (menu)
                            menu->popup(b->mapToGlobal(QPoint(0, b->height())));
                        else
                            QTest::mouseClick(b, Qt::LeftButton);
                    }, b);
                }
        };
        forEachPage(pressPrint);
        // The reports menus (the contract's, the project's and the
        // system's), from the contract's page.
        m_main->PageControl1->SetActivePage(m_main->PageControl1->widget(0));
        for (const char *name : {"N56", "N22", "N86"})
            if (auto *reports = m_main->MainMenu1->findChild<QMenu *>(QLatin1String(name)))
                walk.RunMenu(reports);
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        qInfo("answered: %s; closed: %s; messages: %s", qPrintable(answered.join(QStringLiteral(", "))),
              qPrintable(driver.rejected.join(QStringLiteral(", "))), qPrintable(driver.messages.join(QStringLiteral(", "))));
        QVERIFY2(walk.Printouts() >= 5, qPrintable(walk.entries.join(QStringLiteral(", "))));
        // After every printout the BoQ and execution views still show the
        // contract's items, without the data being refreshed.
        for (QWidget *page : {m_main->TabKK_Ragil, m_main->TabDiv_Ragil}) {
            m_main->PageControl1->SetActivePage(page);
            QApplication::processEvents();
        }
        QVERIFY(DM->Tb_KK->Active());
        QCOMPARE(DM->Tb_KK->RecordCount(), 2);
        QVERIFY(DM->Tb_Div->Active());
        QCOMPARE(DM->Tb_Div->RecordCount(), 2);
        QVERIFY2(answered.contains(QStringLiteral("בחירת עמודות להדפסה")) && answered.contains(QStringLiteral("עדכון כותרת לחשבון")),
                 qPrintable(answered.join(QStringLiteral(", "))));
        QVERIFY2(analysisPrints.contains(QStringLiteral("פרוט כמויות לתת פרויקט")), qPrintable(analysisPrints.join(QStringLiteral(", "))));
        // The bill printed after the answers prints the titles given and
        // every optional column.
        const auto printed = [&](const KeptPrintout &out, const QString &text) {
            for (const TReportPage &p : out.pages.pages)
                for (const TReportPrimitive &prim : p.primitives)
                    if (prim.kind == TReportPrimitive::Text && prim.text.contains(text))
                        return true;
            return false;
        };
        const auto direct = std::find_if(walk.Kept().begin(), walk.Kept().end(), [&](const KeptPrintout &out) {
            return printed(out, printDate);
        });
        QVERIFY2(direct != walk.Kept().end(), "the bill printed after the titles were given");
        QVERIFY(printed(*direct, producedDate));
        QVERIFY(printed(*direct, QStringLiteral("אחוז ביצוע")));
        // The printouts whose totals are compared with their rows: the
        // bill printed straight to paper, the bills summary, the cost
        // analysis (short and long), the resource budget, and the project's
        // bills summary, the charges summary and the advances summaries
        // printed after their windows of choices were answered.
        const auto compared = [](const KeptPrintout &out) {
            int checked = 0;
            KeptPrintouts::TotalsNotEqualToRows(out, &checked);
            return checked;
        };
        QVERIFY(compared(*direct) > 0);
        QStringList counts;
        for (const KeptPrintout &out : walk.Kept())
            counts << QStringLiteral("%1: %2").arg(out.title).arg(compared(out));
        qInfo("totals compared: %s", qPrintable(counts.join(QStringLiteral(", "))));
        for (const QString &title : {QStringLiteral("רכוז חשבונות 12-0002"), QStringLiteral("ניתוח עלויות 12-0002"),
                                     QStringLiteral("ניתוח עלויות מורחב 12-0002"), QStringLiteral("תקציב משאבים"),
                                     QStringLiteral("רכוז חשבונות לפרויקט - מגדל"), QStringLiteral("רכוז חיובים"),
                                     QStringLiteral("ריכוז מקדמות לפרויקט מגדל"), QStringLiteral("ריכוז מקדמות")}) {
            const auto out = std::find_if(walk.Kept().begin(), walk.Kept().end(),
                                          [&](const KeptPrintout &o) { return o.title == title; });
            QVERIFY2(out != walk.Kept().end(), qPrintable(title));
            QVERIFY2(compared(*out) > 0, qPrintable(title));
        }
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        // Every print entry of the window was walked.
        const QHash<QString, QString> mainSkips{
            {QStringLiteral("N103"), QStringLiteral("by spaces: offered for a contract by spaces only")},
            {QStringLiteral("N104"), QStringLiteral("items summary: offered for a contract by spaces only")},
            {QStringLiteral("N59"), QStringLiteral("matrix: prints for a contract by spaces only")},
            {QStringLiteral("PrintHH_Cols"), QStringLiteral("chooses the bill's printed columns (the bill printed after is read)")},
            {QStringLiteral("PrintHH_Titles"), QStringLiteral("gives the bill's page titles (the bill printed after is read)")},
            {QStringLiteral("N179"), QStringLiteral("estimate summary: an Excel workbook, not a printout")},
            {QStringLiteral("N197"), QStringLiteral("estimate summary: an Excel workbook, not a printout")},
            {QStringLiteral("N198"), QStringLiteral("estimate summary: an Excel workbook, not a printout")},
            {QStringLiteral("N180"), QStringLiteral("cost analysis: an Excel workbook, not a printout")},
            {QStringLiteral("N94"), QStringLiteral("price increases: a window on screen without a print")},
            {QStringLiteral("N137"), QStringLiteral("payments by date: a window on screen without a print")},
            {QStringLiteral("N165"), QStringLiteral("tenant changes: a window on screen without a print")},
            {QStringLiteral("N131"), QStringLiteral("item prices: a window on screen without a print")},
            {QStringLiteral("N133"), QStringLiteral("structure differences: a window on screen without a print")}};
        const QStringList unwalked = walk.Unwalked(m_main, mainSkips);
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        // The bookkeeping reports by resources, of every project and of this
        // one: each compares its totals with its rows.
        // The reconciliation report compares its totals too.
        for (const QString &entry : {QStringLiteral("N150"), QStringLiteral("N151"), QStringLiteral("N163")})
            QVERIFY2(walk.comparedBy.value(entry) > 0, qPrintable(entry));
        const auto found = [&](const QWidget *window, const QHash<QString, QString> &skips) {
            const QStringList entries = PrintEntryWalk::PrintEntriesOf(window);
            return QStringLiteral("%1: %2 print entries, %3 printed, %4 skipped")
                .arg(window->objectName())
                .arg(entries.size())
                .arg(std::count_if(entries.begin(), entries.end(), [&](const QString &e) { return walk.walkedNames.contains(e); }))
                .arg(skips.size());
        };
        qInfo("%s", qPrintable(found(m_main, mainSkips)));

        // The bill-approval window, on this contract's bill: its print
        // button's menu, each entry as the user chooses it.
        TMainDS *approvals = ShowBillApprovalWindowFor(*DM, QStringLiteral("12"), QStringLiteral("0002"));
        QVERIFY(QTest::qWaitForWindowExposed(approvals));
        QVERIFY(approvals->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                                QVariantList{QStringLiteral("12"), QStringLiteral("0002"), 1}));
        const qsizetype beforeApprovals = walk.entries.size();
        const QSet<QString> nothingBefore = walk.printedNothing;
        const qsizetype errorsBefore = driver.errors.size();
        const QStringList approvalEntries = PrintEntryWalk::PrintEntriesOf(approvals);
        for (QAbstractButton *b : approvals->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->isEnabled() && approvalEntries.contains(PrintEntryWalk::EntryName(b)))
                walk.Run(QStringLiteral("approvals/") + b->objectName(), [b] { QTest::mouseClick(b, Qt::LeftButton); }, b);
        qInfo("%s; entries: %s", qPrintable(found(approvals, {})), qPrintable(walk.entries.mid(beforeApprovals).join(QStringLiteral(", "))));
        const QStringList approvalsUnwalked = walk.Unwalked(approvals, {});
        approvals->close();
        DestroyBillApprovalWindow();
        // Every entry its print button's menu offers prints (the space
        // modes on a contract not by spaces print its regular bill), none
        // fails.
        const QStringList approvalsNothing = QStringList((walk.printedNothing - nothingBefore).values());
        QVERIFY2(approvalsNothing.isEmpty(), qPrintable(approvalsNothing.join(QStringLiteral(", "))));
        QVERIFY2(driver.errors.size() == errorsBefore, qPrintable(driver.errors.mid(errorsBefore).join(QLatin1Char('\n'))));

        // A framework contract's contractors summary, from its framework
        // bills page: two contractors of long names, a 9-digit and a
        // negative 7-digit framework bill.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,Status,Misgeret,TotalMisgeret,Hoz_KblCode,Hoz_KblName) "
                                  "VALUES ('12','0004',0,2,'ניקיון',1,1,500000000,7,'ספק בטונים')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHHFW (Pr,Tpr,Num,Kbl,KblName,WorkMon,Tar,MoedTash,AhuzMam,HoraatTash,EikuvHatima) "
                                  "VALUES ('12','0004',1,7,'ספק בטונים ויציקות לעבודות שלד ופיתוח בע\"מ','2026-01-15','2026-02-01','2026-03-10',17,0,0),"
                                  "('12','0004',2,8,'קבלן ניקיון ואחזקת מבנים ושטחים ציבוריים בע\"מ','2026-01-15','2026-02-01','2026-03-10',17,0,0),"
                                  "('12','0004',3,7,'ספק בטונים ויציקות לעבודות שלד ופיתוח בע\"מ','2026-02-15','2026-03-01','2026-04-10',17,0,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHHFWDet (Pr,Tpr,Num,Ln,Teur,Kam,Prc) VALUES "
                                  "('12','0004',1,1,'עבודות',1,123456789),('12','0004',2,1,'זיכוי',1,-1250000),"
                                  "('12','0004',3,1,'עבודות',2,2500000.5)"));
        m_main->GoToContract(QStringLiteral("12"), QStringLiteral("0004"));
        QVERIFY(m_main->FrameworkBillsPage);
        QPushButton *contractorsSummary = m_main->FrameworkBillsPage->SpeedButton38;
        for (int i = 0; i < m_main->PageControl1->count(); ++i)
            if (m_main->PageControl1->widget(i)->isAncestorOf(contractorsSummary))
                m_main->PageControl1->SetActivePage(m_main->PageControl1->widget(i));
        QApplication::processEvents();
        QVERIFY(contractorsSummary->isVisible() && contractorsSummary->isEnabled());
        const qsizetype beforeFramework = walk.entries.size();
        QTest::mouseClick(contractorsSummary, Qt::LeftButton);
        qInfo("contractors summary: %s", qPrintable(walk.entries.mid(beforeFramework).join(QStringLiteral(", "))));
        const auto summary = std::find_if(walk.Kept().begin(), walk.Kept().end(),
                                          [&](const KeptPrintout &o) { return o.title == QStringLiteral("רכוז לקבלנים"); });
        QVERIFY2(summary != walk.Kept().end(), qPrintable(walk.entries.mid(beforeFramework).join(QStringLiteral(", "))));
        QVERIFY2(compared(*summary) > 0, "the contractors summary compares its totals with its rows");
        QVERIFY2(analysisPrints.contains(QStringLiteral("רכוז לקבלנים")), qPrintable(analysisPrints.join(QStringLiteral(", "))));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));

        // The program's own preview, over the bookkeeping report of this
        // project: its print, its page print and its PDF, each read.
        InstallReportSending();
        RegisterPreviewInterface(std::make_unique<TQRNukPreviewInterface>());
        const qsizetype beforePreview = walk.entries.size();
        previewWalk = true;
        item("N151")->trigger();
        previewWalk = false;
        qInfo("preview of %s: %s", qPrintable(previewTitles.join(QStringLiteral(", "))),
              qPrintable(walk.entries.mid(beforePreview).join(QStringLiteral(", "))));
        QCOMPARE(previewTitles.size(), 1);
        QVERIFY2(previewNothing.isEmpty(), qPrintable(previewNothing.join(QStringLiteral(", "))));
        QVERIFY2(walk.entries.size() - beforePreview >= 3, qPrintable(walk.entries.mid(beforePreview).join(QStringLiteral(", "))));
        QVERIFY2(walk.comparedBy.value(QStringLiteral("BitBtn9")) > 0, "the preview's print compares its totals");
        QVERIFY2(driver.errors.size() == errorsBefore, qPrintable(driver.errors.mid(errorsBefore).join(QLatin1Char('\n'))));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        QVERIFY2(approvalsUnwalked.isEmpty(), qPrintable(approvalsUnwalked.join(QStringLiteral(", "))));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        // Every printout is named after its report and document: its print
        // job and the files kept from its preview (the batch of preparation
        // forms, the bills summary and the listings printed without a title
        // on the page included).
        QStringList untitled;
        for (size_t i = 0; i < walk.Kept().size(); ++i)
            if (walk.Kept()[i].title.trimmed().isEmpty()) {
                const auto &pages = walk.Kept()[i].pages.pages;
                untitled << QStringLiteral("#%1 %2").arg(i).arg(pages.empty() ? QString() : pages.front().Texts().mid(0, 4).join(QLatin1Char('|')));
            }
        QVERIFY2(untitled.isEmpty(), qPrintable(untitled.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(tst_MainSystemMenus)
#include "tst_MainSystemMenus.moc"
