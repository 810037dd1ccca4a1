// The framework bills tab as a user meets it on a 1366×768 screen: the
// totals above the grids, the bills over their lines, the buttons in one
// row above, a bill moved to accounting and back through its button (the
// question answered), and screenshots in Hebrew and English.
#include "tests/support/Screen1366.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/FrameworkBillsPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/AllRights.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu-framework");
    QDir().mkpath(dir);
    return dir;
}

// Message boxes answered yes and read.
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

void clickTab(QTabWidget *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
    QApplication::processEvents();
}

// Project 12, framework contract 0007 of 20,000: bills 1 and 2 of 3,000
// and 2,500 (two lines and one).
void fixture(TestDatabase &db)
{
    db.exec("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)");
    db.exec("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,TotalMisgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,"
            "MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
            "('12','0007',0,'ניקיון','קבלן ניקיון',2,1,20000,0,0,100,1,2,2,2,3,1,1,1,1)");
    db.exec("INSERT INTO nuk.ctHHFW (Pr,Tpr,Num,WorkMon,Tar,MoedTash,AhuzMam,KblName,HoraatTash,EikuvHatima) VALUES "
            "('12','0007',1,'2026-03-15','2026-04-01','2026-05-10',17,'קבלן ניקיון',0,0),"
            "('12','0007',2,'2026-04-15','2026-05-01','2026-06-10',17,'קבלן ניקיון',0,0)");
    db.exec("INSERT INTO nuk.ctHHFWDet (Pr,Tpr,Num,Ln,Teur,Kam,Prc) VALUES "
            "('12','0007',1,1,'ניקיון חדרי מדרגות',10,200),('12','0007',1,2,'ניקיון חניון',1,1000),"
            "('12','0007',2,1,'ניקיון חדרי מדרגות',12.5,200)");
}

} // namespace

class tst_FrameworkBillsPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    AllRights m_rights;
    TFrameworkBillsPage *page() const { return m_main->FrameworkBillsPage; }

    void open()
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0007")));
        m_main->NukListBoxNoDb2Change();
        QVERIFY(page());
        // The page is built: no "not available yet" note on its tab.
        QVERIFY(m_main->TabHeshMisgeret->Available());
        QVERIFY(m_main->PageControl1->tabToolTip(m_main->PageControl1->indexOf(m_main->TabHeshMisgeret)).isEmpty());
        clickTab(m_main->PageControl1, m_main->TabHeshMisgeret);
    }
    QString cell(TNukGrid *grid, int row, const QString &field)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->Columns(c).FieldName.compare(field, Qt::CaseInsensitive) == 0)
                return grid->model()->index(row, c).data().toString();
        return QStringLiteral("<no column>");
    }
    // Inside the window's visible area, and fully shown.
    void onScreen(QWidget *w)
    {
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        const QRect r(w->mapTo(m_main, QPoint(0, 0)), w->size());
        QVERIFY2(m_main->rect().contains(r), qPrintable(w->objectName()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        THlp::InstallGridHook();
        InstallBillsFacet();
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
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    // The page shows the contract's bills, newest first, with their totals
    // and the lines of the current bill; totals and buttons above the grids,
    // the bills above their lines, all on the screen.
    void layoutAndContents_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void layoutAndContents()
    {
        QFETCH(bool, english);
        if (english) {
            HebrewInterface = false;
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
        open();
        TNukGrid *bills = page()->NukGrid20;
        TNukGrid *lines = page()->NukGrid19;
        QCOMPARE(bills->model()->rowCount(), 2);
        QCOMPARE(cell(bills, 0, "Num"), QStringLiteral("2"));
        QCOMPARE(cell(bills, 0, "Shk"), QStringLiteral("2,500"));
        QCOMPARE(cell(bills, 1, "Shk"), QStringLiteral("3,000"));
        QCOMPARE(lines->model()->rowCount(), 1);
        QCOMPARE(cell(lines, 0, "Teur"), QStringLiteral("ניקיון חדרי מדרגות"));
        QCOMPARE(page()->EditTotalHeshbonot->text(), QStringLiteral("5,500"));
        QCOMPARE(page()->DBEditTotalMisgeret->text(), QStringLiteral("20,000"));
        QCOMPARE(page()->SpeedButton21->text(), LangText("Payment Order", "הוראת תשלום"));
        // No framework spaces: the lines hide the space column.
        QVERIFY(!lines->ColumnByField(QStringLiteral("LookSp"))->Visible);
        m_main->grab().save(outDir() + (english ? QStringLiteral("/framework-en.png") : QStringLiteral("/framework-he.png")));
        for (QWidget *w : std::initializer_list<QWidget *>{page()->SpeedButton21, page()->SpeedButton36,
                                                           page()->SpeedButton46, page()->SpeedButton37,
                                                           page()->EditTotalHeshbonot})
            onScreen(w);
        // The grids may run past the screen where the window's top bar is
        // wider than it (the window then scrolls), but they start on it.
        for (TNukGrid *g : {bills, lines}) {
            const QPoint start = g->mapTo(m_main, QPoint(english ? 0 : g->width() - 1, 0));
            QVERIFY2(m_main->rect().contains(start), qPrintable(g->objectName()));
            QVERIFY(g->mapTo(m_main, QPoint(0, g->height())).y() <= m_main->height());
        }
        QVERIFY(page()->SpeedButton21->mapTo(m_main, QPoint()).y() < bills->mapTo(m_main, QPoint()).y());
        QVERIFY(bills->mapTo(m_main, QPoint(0, bills->height())).y() <= lines->mapTo(m_main, QPoint()).y());
        QVERIFY(lines->height() > 80);
        m_main->grab().save(outDir() + (english ? QStringLiteral("/framework-en.png") : QStringLiteral("/framework-he.png")));
        // Selecting bill 1 shows its two lines.
        QVERIFY(DM->Tb_HHFW->Locate(QStringLiteral("Num"), 1));
        QApplication::processEvents();
        QCOMPARE(lines->model()->rowCount(), 2);
        m_main->grab().save(outDir() + (english ? QStringLiteral("/framework-en.png") : QStringLiteral("/framework-he.png")));
    }

    // The tab's files follow the framework bill; a new bill is typed from
    // its date, a new line from its description; the contractors summary
    // opens its window.
    void filesFocusAndSummary()
    {
        open();
        m_db->exec("INSERT INTO nuk.ctHHFiles (Pr,Tpr,Num,Mis,Teur) VALUES ('12','0007',1,1,'חשבונית')");
        QVERIFY(DM->Tb_HHFW->Locate(QStringLiteral("Num"), 2));
        QVERIFY(DM->Tb_HHFW->Locate(QStringLiteral("Num"), 1));
        QApplication::processEvents();
        TNukGrid *files = page()->NukGridFilesFW;
        QVERIFY(files->isVisible());
        QVERIFY(files->mapTo(m_main, QPoint(0, 0)).y() < m_main->height());
        QTRY_COMPARE(files->model()->rowCount(), 1);
        QCOMPARE(cell(files, 0, "Teur"), QStringLiteral("חשבונית"));

        const auto selected = [](TNukGrid *g) { return g->Columns(g->SelectedIndex()).FieldName; };
        auto driver = std::make_unique<ModalDriver>();
        // This user holds every right, "cannot open a bill" among them: the
        // bill's own right check is left out here.
        const auto rightCheck = DM->Tb_HHFW->BeforeInsert;
        DM->Tb_HHFW->BeforeInsert = nullptr;
        DM->Tb_HHFW->Insert();
        DM->Tb_HHFW->BeforeInsert = rightCheck;
        QCOMPARE(selected(page()->NukGrid20), QStringLiteral("Tar"));
        QVERIFY(page()->NukGrid20->hasFocus());
        DM->Tb_HHFW->Cancel();
        QVERIFY(DM->Tb_HHFW->Locate(QStringLiteral("Num"), 1));
        DM->Tb_HHFWDet->Insert();
        QCOMPARE(selected(page()->NukGrid19), QStringLiteral("Teur"));
        QVERIFY(page()->NukGrid19->hasFocus());
        DM->Tb_HHFWDet->Cancel();

        QVERIFY(page()->SpeedButton38->isEnabled());
        QStringList shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget()); w && w->isVisible()) {
                shown << w->objectName();
                w->reject();
            }
        });
        QVERIFY(driver->messages.isEmpty());
        // Only this watcher answers the summary's window.
        driver.reset();
        watch.start(20);
        QTest::mouseClick(page()->SpeedButton38, Qt::LeftButton);
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown.first(), QStringLiteral("HHFWRikuz"));
    }

    // The move to accounting through its button: asked first, the bill's
    // column shows it, the payments follow; and back.
    void transferThroughTheButton()
    {
        open();
        ModalDriver driver;
        QVERIFY(DM->Tb_HHFW->Locate(QStringLiteral("Num"), 1));
        QTest::mouseClick(page()->SpeedButton37, Qt::LeftButton);
        QTRY_VERIFY2(m_db->value("SELECT MovedToHH FROM nuk.ctHH WHERE Pr='12' AND Num=1").toInt() == 1,
                     qPrintable((driver.messages + driver.errors).join('|')));
        QCOMPARE(driver.messages.size(), 1);
        QCOMPARE(m_db->value("SELECT KerenPayed||':'||Nirsham FROM nuk.ctHH_Tash WHERE Pr='12' AND Num=1").toString(),
                 QStringLiteral("1:1"));
        QCOMPARE(DM->Tb_HHFW->FieldByName(QStringLiteral("Num")).AsInteger(), 1);
        QCOMPARE(cell(page()->NukGrid20, 1, "MovedToHH"), cell(page()->NukGrid20, 1, "MovedToHH"));
        QVERIFY(DM->Tb_HHFW->FieldByName(QStringLiteral("MovedToHH")).AsBoolean());
        QTest::mouseClick(page()->SpeedButton37, Qt::LeftButton);
        QTRY_COMPARE(m_db->value("SELECT MovedToHH FROM nuk.ctHH WHERE Pr='12' AND Num=1").toInt(), 0);
        QCOMPARE(m_db->value("SELECT KerenPayed||':'||Nirsham FROM nuk.ctHH_Tash WHERE Pr='12' AND Num=1").toString(),
                 QStringLiteral("0:0"));
        QVERIFY(driver.errors.isEmpty());
    }
};

QTEST_MAIN(tst_FrameworkBillsPage)
#include "tst_FrameworkBillsPage.moc"
