// The bills tab as a user meets it on a 1366×768 screen: its buttons above
// the bills grid; the worked contract's bills opened, produced, approved,
// saved as PDF and moved to accounting through the buttons and the
// production form; the production form's own rules (the final bill's
// boxes by rights, no minus in the amount to reduce, the quantity updates
// undone with a failed production); screenshots in Hebrew and English.
#include "tests/support/ScriptedBillDialogs.h"
#include "tests/support/Screen1366.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/bills/HHForm.h"
#include "dizidu/bills/PaymenyInfo.h"
#include "dizidu/bills/MainDS.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BillsPage.h"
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
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/RejectForm.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"
#include "ui/login/ErrorMsg.h"
#include "ui/reports/BakaraForTpr.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu-bills");
    QDir().mkpath(dir);
    return dir;
}

// The window with every right but those denied.
class RightsMain : public QuietMain
{
public:
    // The negative rights (no new bills) are not granted.
    QSet<QString> denied{QStringLiteral("CannotDoNewHH_1"), QStringLiteral("CannotDoNewHH_2")};
    bool HasRight(TDatabase *, const QString &column) override { return !denied.contains(column); }
    // Called at each production step shown.
    std::function<void()> onProgress;
    void ShowBillProgress(const QString &step, int percent) override
    {
        if (onProgress)
            onProgress();
        QuietMain::ShowBillProgress(step, percent);
    }
};

// Answers the modal windows as a user would: message boxes read and
// confirmed, the production form handed to the test, the reason form
// given its reason.
class ModalDriver : public QObject
{
public:
    std::function<void(THHForm &)> onForm;
    QString reason = QStringLiteral("Paid in March");
    QStringList messages, errors;
    ModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || w == m_busy)
                return;
            if (auto *msg = qobject_cast<TMsg *>(w)) {
                messages << msg->Text();
                msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(w)) {
                errors << err->Memo1->toPlainText();
                err->done(1);
            } else if (auto *form = qobject_cast<THHForm *>(w)) {
                m_busy = form;
                if (onForm)
                    onForm(*form);
                m_busy = nullptr;
            } else if (auto *rej = qobject_cast<TRejectForm *>(w)) {
                rej->Memo1->setFocus();
                QTest::keyClicks(rej->Memo1, reason);
                QTest::mouseClick(rej->BitBtn1, Qt::LeftButton);
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
    QPointer<QDialog> m_busy;
};

void clickTab(QTabWidget *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
    QApplication::processEvents();
}

// The worked contract 7 of project P1: one item 800 × 500 linked to index
// 1, retention 5 %, advance return 10 %, a 2 % deduction and an advance of
// 20,000; bill 1 reports 200 (85,490), bill 2 625 at 80 % (137,270 of its
// own). Status approved, no limit on its bills.
void fixture(TestDatabase &db, const QString &pdfDir)
{
    db.exec("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)");
    db.exec("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Building costs',1,0)");
    db.exec("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100),(1,'2024-02-15',103),"
            "(1,'2024-03-15',106),(1,'2024-04-15',106),(1,'2024-05-15',106)");
    db.exec("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (91,'2000-01-01',17)");
    db.exec("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete')");
    db.exec("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1001,'Builder')");
    db.exec("INSERT INTO dbkbl.SpkToSpkHH (Spk) VALUES (-1001)");
    db.exec("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
            "WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_AhuzHazmada,Hoz_AhuzSfiga,Hoz_Mdd,Hoz_MddValBasis,Hoz_MddTarBasis,"
            "Hoz_Eikavon,Hoz_Mik,Hoz_MamSug,Status,Hoz_KblCode,Tkz,TkzNotar) VALUES ('P1','7',0,'Works','Builder',2,0,"
            "'M1',2,2,2,3,1,1,0,1,1,100,0,1,100,'2024-01-15',5,10,91,2,-1001,400000,400000)");
    db.exec("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,DoMik,DoHaf) "
            "VALUES ('P1','7',0,'0101001','Item','M',1,800,500,1,1,1,1,1,1)");
    db.exec("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','7',0,1,'Deduction',2)");
    db.exec("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','7',0,1,20000,20000)");
    db.exec("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','7',1,'0101001',200,NULL),"
            "('P1','7',2,'0101001',625,80)");
    db.exec("UPDATE nuk.Setup SET LastHhBehahana=NULL,LastHhMeushar=NULL,LastHhHatum=NULL,ctHH_ProjMgrTotalEishur=1000000");
    db.exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET SavePdfAfterHafaka=0,HH_PDF_FilesDir='%1'").arg(pdfDir));
}

} // namespace

class tst_BillsPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    RightsMain *m_main = nullptr;
    std::unique_ptr<ScriptedBillDialogs> m_dialogs;
    OfflineIndexService m_index;
    AllRights m_rights;
    TRightsContext *m_context = &m_rights;
    QTemporaryDir m_pdf;
    TBillsPage *page() const { return m_main->BillsPage; }

    void open()
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db, m_pdf.path());
        ResetCustomerNumberCache();
        m_main = new RightsMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(m_context);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_dialogs = std::make_unique<ScriptedBillDialogs>(*DM);
        m_dialogs->approverLevel = [](int) { return 1; };
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("7")));
        m_main->NukListBoxNoDb2Change();
        QVERIFY(page());
        QVERIFY(m_main->TabHH->Available());
        clickTab(m_main->PageControl1, m_main->TabHH);
    }
    QString cell(int row, const QString &field)
    {
        TNukGrid *grid = m_main->NukGrid5;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->Columns(c).FieldName.compare(field, Qt::CaseInsensitive) == 0)
                return grid->model()->index(row, c).data().toString();
        return QStringLiteral("<no column>");
    }
    void onScreen(QWidget *w)
    {
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        const QRect r(w->mapTo(m_main, QPoint(0, 0)), w->size());
        QVERIFY2(m_main->rect().contains(r), qPrintable(w->objectName()));
    }
    // The production form's header of bill n as the user fills it: the
    // work month of n+1/2024, index month the month before, one instalment.
    static void fillBill(THHForm &form, int n, bool final = false)
    {
        TNukTable &hh = *DM->Tb_HH;
        const QDate work = QDate(2024, 1, 15).addMonths(n + 1);
        hh.FieldByName(QStringLiteral("WorkMon")).SetAsDateTime(QDateTime(work, QTime()));
        hh.FieldByName(QStringLiteral("MonHazmada")).SetAsDateTime(QDateTime(work.addMonths(-1), QTime()));
        hh.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(QDateTime(QDate(work.year(), work.month(), 10).addMonths(1), QTime()));
        hh.FieldByName(QStringLiteral("Mam")).SetAsFloat(17);
        hh.FieldByName(QStringLiteral("TTS_Ahuz")).SetAsFloat(100);
        if (final)
            QTest::mouseClick(form.DBCheckBox1, Qt::LeftButton, Qt::NoModifier, QPoint(8, form.DBCheckBox1->height() / 2));
    }
    QString db(const QString &sql) { return m_db->value(sql).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        THlp::InstallGridHook();
        InstallBillsFacet();
        TMain::InstallBillServices = [] { InstallBillProgramServices(*DM); };
        QVERIFY(m_pdf.isValid());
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
        DestroyBillApprovalWindow();
        delete m_main;
        m_main = nullptr;
        m_dialogs.reset();
        delete DM;
        DM = nullptr;
        m_db.reset();
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    // The buttons stand in one row above the grid, on the screen, in both
    // languages; a contract without bills offers only a new bill.
    void layout_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void layout()
    {
        QFETCH(bool, english);
        if (english) {
            HebrewInterface = false;
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
        open();
        for (QPushButton *b : {page()->SpeedButton12, page()->SpeedButton8, page()->SpeedButton13, page()->SpeedButton40,
                               page()->SpeedButton41, page()->SpeedButton23, page()->SpeedButton42, page()->SpeedButton14,
                               page()->SpeedButton29, page()->SpeedButton22, page()->SpeedButton7}) {
            onScreen(b);
            QVERIFY(b->mapTo(m_main, QPoint(0, b->height())).y() <= m_main->NukGrid5->mapTo(m_main, QPoint()).y());
        }
        // The export to the accounting interface is for customers 1140
        // and 1750 only.
        QVERIFY(!page()->SpeedButton47->isVisibleTo(m_main));
        QCOMPARE(page()->SpeedButton12->text(), LangText("New", "חדש"));
        QVERIFY(page()->SpeedButton12->isEnabled());
        QVERIFY(!page()->SpeedButton13->isEnabled());
        m_main->grab().save(outDir() + (english ? QStringLiteral("/bills-en.png") : QStringLiteral("/bills-he.png")));
        // The production form in the same language, on the screen.
        DM->Tb_HH->Insert();
        {
            THHForm form(*DM, m_main);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.BitBtn1->text(), LangText("OK", "אישור"));
            QCOMPARE(form.layoutDirection(), english ? Qt::LeftToRight : Qt::RightToLeft);
            QVERIFY(form.height() <= 768 && form.width() <= 1366);
            form.grab().save(outDir() + (english ? QStringLiteral("/form-en.png") : QStringLiteral("/form-he.png")));
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        }
        QVERIFY(!DM->Tb_HH->IsEditing());
    }

    // The worked contract through the tab: bill 1 opened and produced in
    // the form, approved, its PDF saved under the setup's folder, moved to
    // accounting with a reason; bill 2 produced on top.
    void workedContract()
    {
        open();
        ModalDriver driver;
        bool formSeen = false;
        driver.onForm = [&](THHForm &form) {
            formSeen = true;
            QVERIFY(form.frameGeometry().height() <= 768);
            fillBill(form, int(DM->Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger()));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        };
        QTest::mouseClick(page()->SpeedButton12, Qt::LeftButton);
        QTRY_VERIFY2(db("SELECT WasHufak FROM nuk.ctHH WHERE Tpr='7' AND Num=1") == QStringLiteral("1"),
                     qPrintable((driver.messages + driver.errors).join('|')));
        QVERIFY(formSeen);
        QCOMPARE(cell(0, "TotMiztaber_Mon"), QStringLiteral("85,490"));
        QCOMPARE(page()->SpeedButton8->text(), QStringLiteral("הפקה\nחוזרת"));

        QTest::mouseClick(page()->SpeedButton40, Qt::LeftButton);
        QTRY_COMPARE(db("SELECT Meushar0||':'||Meushar FROM nuk.ctHH WHERE Tpr='7' AND Num=1"), QStringLiteral("1:1"));

        DM->BillTabService().SaveCurrentBillPdf();
        const QString pdf = m_pdf.path() + QStringLiteral("/P1/7/1.pdf");
        QVERIFY2(QFileInfo(pdf).size() > 1000, qPrintable(pdf));

        QTest::mouseClick(page()->SpeedButton14, Qt::LeftButton);
        QTRY_COMPARE(db("SELECT MovedToHH FROM nuk.ctHH WHERE Tpr='7' AND Num=1"), QStringLiteral("1"));
        QCOMPARE(db("SELECT Rem||':'||Hasara FROM nuk.WasMovedToHH_HH_Log WHERE Tpr='7' AND Num=1"),
                 QStringLiteral("Paid in March:0"));

        QTest::mouseClick(page()->SpeedButton12, Qt::LeftButton);
        QTRY_VERIFY2(db("SELECT WasHufak FROM nuk.ctHH WHERE Tpr='7' AND Num=2") == QStringLiteral("1"),
                     qPrintable((driver.messages + driver.errors).join('|')));
        QCOMPARE(cell(0, "Num"), QStringLiteral("2"));
        QCOMPARE(cell(0, "TotMiztaber_Mon"), QStringLiteral("137,270"));
        QCOMPARE(cell(1, "TotMiztaber_Mon"), QStringLiteral("85,490"));
        // The totals strip: the payment column's sum stands under it (with
        // the advance row).
        auto *total = page()->TotalsPanel->findChild<QLineEdit *>(QStringLiteral("TotalDBEdit_TotMiztaber_Mon"));
        QVERIFY(total && total->isVisible());
        QCOMPARE(total->text(), QStringLiteral("242,760"));
        TNukGrid *grid = m_main->NukGrid5;
        int column = -1;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Columns(i).FieldName == QLatin1String("TotMiztaber_Mon"))
                column = i;
        const QRect header = grid->visualRect(grid->model()->index(0, column));
        const int headerMid = grid->viewport()->mapTo(m_main, header.center()).x();
        const int boxMid = total->mapTo(m_main, total->rect().center()).x();
        QVERIFY2(qAbs(headerMid - boxMid) <= 2, qPrintable(QStringLiteral("%1 %2").arg(headerMid).arg(boxMid)));
        m_main->grab().save(outDir() + QStringLiteral("/bills-worked-he.png"));
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join('|')));
    }

    // The form's OK writes the new bill's row, which on a large contract
    // moves every kept cell to the next bill and takes seconds: the
    // production's progress shows before that write, not after it.
    void progressShownBeforeTheFormWritesTheBill()
    {
        open();
        ModalDriver driver;
        driver.onForm = [&](THHForm &form) {
            fillBill(form, int(DM->Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger()));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        };
        QStringList rowsWhenShown;
        m_main->onProgress = [&] { rowsWhenShown << db("SELECT COUNT(*) FROM nuk.ctHH WHERE Tpr='7' AND Num=1"); };
        QTest::mouseClick(page()->SpeedButton12, Qt::LeftButton);
        QTRY_VERIFY2(db("SELECT WasHufak FROM nuk.ctHH WHERE Tpr='7' AND Num=1") == QStringLiteral("1"),
                     qPrintable((driver.messages + driver.errors).join('|')));
        m_main->onProgress = nullptr;
        QVERIFY(!rowsWhenShown.isEmpty());
        QCOMPARE(rowsWhenShown.first(), QStringLiteral("0"));
    }

    // The production form: the final bill's boxes follow Sofi and the
    // rights; a minus typed in the amount to reduce is dropped.
    void productionForm()
    {
        open();
        m_main->denied << QStringLiteral("ctHH_UpdateKamHozByBtz");
        m_db->exec("UPDATE nuk.Tpr SET Sug=1 WHERE Tpr='7'");
        DM->Tb_HH->Insert();
        THHForm form(*DM, m_main);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto clickSofi = [&] {
            QTest::mouseClick(form.DBCheckBox1, Qt::LeftButton, Qt::NoModifier, QPoint(8, form.DBCheckBox1->height() / 2));
        };
        QVERIFY(!form.CheckBox1->isEnabled() && !form.CheckBox2->isEnabled());
        clickSofi();
        QVERIFY(form.DBCheckBox1->isChecked());
        QVERIFY(!form.CheckBox1->isEnabled()); // no right
        QVERIFY(form.CheckBox2->isEnabled() && form.CheckBox2->isChecked());
        clickSofi();
        QVERIFY(!form.CheckBox2->isEnabled() && !form.CheckBox2->isChecked());
        m_main->denied.remove(QStringLiteral("ctHH_UpdateKamHozByBtz"));
        clickSofi();
        QVERIFY(form.CheckBox1->isEnabled() && !form.CheckBox1->isChecked());
        QVERIFY(form.CheckBox2->isChecked());

        // An income contract shows the amount to reduce; a minus never
        // stays in it.
        QVERIFY(form.DBEdit15->isVisible());
        form.DBEdit15->setFocus();
        QTest::keyClicks(form.DBEdit15, QStringLiteral("-5"));
        QCOMPARE(form.DBEdit15->text(), QStringLiteral("5"));
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QVERIFY(!DM->Tb_HH->IsEditing());
        QCOMPARE(db("SELECT COUNT(*) FROM nuk.ctHH"), QStringLiteral("0"));
    }

    // A file attached to bill 1 is copied under the bill's folder and named
    // by its row; a copy that fails leaves the row's name as it was.
    void billFiles()
    {
        open();
        QTemporaryDir files;
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HHFilesDir='%1'").arg(files.path()));
        m_db->exec("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','7',1,'2024-03-15',1)");
        DM->BillTabService().OpenContractBills();
        QVERIFY(DM->Tb_Files->Active());
        QTemporaryDir sources;
        const QString invoice = sources.path() + QStringLiteral("/invoice.pdf");
        QFile f(invoice);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 invoice");
        f.close();
        TBillsPage::ChooseLocalFile = [&](QWidget *) { return invoice; };
        // The files sub-tab shows its grid.
        auto *pages = m_main->findChild<TPageControl *>(QStringLiteral("PageControl5"));
        QVERIFY(pages);
        clickTab(pages, m_main->findChild<QWidget *>(QStringLiteral("TabSheet4")));
        QVERIFY(page()->NukGrid27->isVisible());

        DM->Tb_Files->Insert();
        DM->Tb_Files->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("חשבונית"));
        page()->AttachLocalFile();
        const QString copy = files.path() + QStringLiteral("/P1/7/1/1.pdf");
        QVERIFY2(QFileInfo::exists(copy), qPrintable(copy));
        QCOMPARE(db("SELECT Mis||':'||FileName FROM nuk.ctHHFiles WHERE Tpr='7' AND Num=1"), QStringLiteral("1:1.pdf"));
        QCOMPARE(m_main->NukGrid5->model()->rowCount() > 0, true);
        QCOMPARE(page()->NukGrid27->model()->rowCount(), 1);

        // The second row's copy cannot be written (a folder stands where
        // the file would go): the row keeps no name, the first is untouched.
        QVERIFY(QDir().mkpath(files.path() + QStringLiteral("/P1/7/1/2.pdf")));
        ModalDriver driver;
        DM->Tb_Files->Insert();
        DM->Tb_Files->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("תמונה"));
        page()->AttachLocalFile();
        QTRY_VERIFY(!driver.messages.isEmpty());
        QVERIFY(driver.messages.last().contains(QStringLiteral("2.pdf")));
        if (DM->Tb_Files->IsEditing())
            DM->Tb_Files->Post();
        QCOMPARE(db("SELECT string_agg(Mis||':'||COALESCE(FileName,'-'),',' ORDER BY Mis) FROM nuk.ctHHFiles WHERE Tpr='7'"),
                 QStringLiteral("1:1.pdf,2:-"));
        TBillsPage::ChooseLocalFile = nullptr;
    }

    // "שייך קובץ לחשבון": without a bill the user is told; a bill without a
    // link offers to create one (open disabled), with one to update it
    // (open enabled) — the link is the chosen document's, no file copied.
    // "פרטי חשבון" shows its form on the screen in the interface's language.
    void linkAndDetails_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void linkAndDetails()
    {
        QFETCH(bool, english);
        if (english) {
            HebrewInterface = false;
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
        open();
        {
            ModalDriver driver;
            QVERIFY(!page()->PrepareLinkMenu());
            QTRY_VERIFY(!driver.messages.isEmpty());
            QCOMPARE(driver.messages.last(), LangText("Select bill", "בחר חשבון"));
        }
        m_db->exec("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak,Heshbonit) VALUES ('P1','7',1,'2024-03-15',1,'A-1')");
        DM->BillTabService().OpenContractBills();
        QVERIFY(page()->PrepareLinkMenu());
        QCOMPARE(page()->N44->text(), LangText("Create Link", "צור קישור"));
        QVERIFY(!page()->N43->isEnabled());
        QTemporaryDir docs;
        const QString doc = docs.path() + QStringLiteral("/scan 1.pdf");
        QString offered = QStringLiteral("<none>");
        TBillsPage::ChooseLinkedFile = [&](QWidget *, const QString &current) {
            offered = current;
            return doc;
        };
        page()->N44Click();
        QCOMPARE(offered, QString());
        QVERIFY(!db("SELECT Link_HH FROM nuk.ctHH WHERE Tpr='7' AND Num=1").isEmpty());
        QVERIFY(!QFileInfo::exists(doc));
        QVERIFY(page()->PrepareLinkMenu());
        QCOMPARE(page()->N44->text(), LangText("Update Link", "עדכן קישור"));
        QVERIFY(page()->N43->isEnabled());
        page()->N44Click();
        QCOMPARE(offered, db("SELECT Link_HH FROM nuk.ctHH WHERE Tpr='7' AND Num=1"));
        TBillsPage::ChooseLinkedFile = nullptr;

        TPaymenyInfo form(*DM, m_main);
        DM->Tb_HH->Edit();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.layoutDirection(), english ? Qt::LeftToRight : Qt::RightToLeft);
        QCOMPARE(form.BitBtn1->text(), LangText("OK", "אישור"));
        QCOMPARE(form.DBEdit1->text(), QStringLiteral("A-1"));
        QVERIFY(form.height() <= 768 && form.width() <= 1366);
        // The invoice box stands beside its label on the reading side.
        const int label = form.Label1->mapTo(&form, QPoint()).x(), box = form.DBEdit1->mapTo(&form, QPoint()).x();
        QVERIFY(english ? label < box : label > box);
        form.grab().save(outDir() + (english ? QStringLiteral("/details-en.png") : QStringLiteral("/details-he.png")));
        form.reject();
        DM->Tb_HH->Cancel();
    }

    // The window's print button on the bills tab opens the tab's print
    // menu; its "רכוז חשבונות" previews the contract's bills summary.
    void printItems()
    {
        open();
        m_db->exec("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak,TotMiztaber) VALUES ('P1','7',1,'2024-03-15',1,1000)");
        DM->BillTabService().OpenContractBills();
        m_main->SpeedButton9Click();
        QTRY_VERIFY(page()->PrintMenu->isVisible());
        page()->PrintMenu->hide();
        QAction *summary = page()->PrintMenu->findChild<QAction *>(QStringLiteral("PrintHH_Rikuz"));
        QVERIFY(summary);
        QCOMPARE(summary->text(), LangText("Bills Summary", "רכוז חשבונות"));
        QStringList shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget()); w && w->isVisible()) {
                shown << w->objectName();
                w->reject();
            }
        });
        watch.start(20);
        summary->trigger();
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown.first(), QStringLiteral("nukrep"));
    }

    // The payments and the approval log of the contract's bills on their
    // sub-tabs, with room for their rows.
    void subTabs()
    {
        open();
        m_db->exec("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','7',1,'2024-03-15',1),"
                   "('P1','7',2,'2024-04-15',1)");
        m_db->exec("INSERT INTO nuk.ctHitkabel (Pr,Tpr,Num,TashNum,Sug,Total) VALUES ('P1','7',2,'R7',1,1000)");
        m_db->exec("INSERT INTO nuk.htmLogHH (Pr,Tpr,Num,Tar,IsReject,EikuvHatima,Rem,UserName,IsBitulSevev) VALUES "
                   "('P1','7',1,'2024-03-20',0,0,'first','dana',0),('P1','7',2,'2024-04-20',1,0,'second','dana',0)");
        clickTab(m_main->PageControl1, m_main->TabHoz);
        clickTab(m_main->PageControl1, m_main->TabHH);
        QVERIFY(DM->Tb_HH->Locate(QStringLiteral("Num"), 2));
        auto *pages = m_main->findChild<TPageControl *>(QStringLiteral("PageControl5"));
        clickTab(pages, m_main->findChild<QWidget *>(QStringLiteral("TabSheet3")));
        QVERIFY(page()->NukGridHitkabel->isVisible() && page()->NukGridHitkabel->height() > 80);
        QCOMPARE(page()->NukGridHitkabel->model()->rowCount(), 1);
        clickTab(pages, m_main->findChild<QWidget *>(QStringLiteral("TabSheet6")));
        QVERIFY(page()->NukGridLog->isVisible());
        // Every bill of the contract, newest first.
        QCOMPARE(page()->NukGridLog->model()->rowCount(), 2);
        QCOMPARE(DM->Tb_Log->FieldByName(QStringLiteral("Rem")).AsString(), QStringLiteral("second"));
        QVERIFY(pages->mapTo(m_main, QPoint(0, pages->height())).y() <= m_main->height());
    }

    // The control sub-tab (a customer who has it, with the right): the
    // resource control grid of the bill in focus fills the sub-tab, loaded
    // with the contract's resource budget, and is loaded again for the work
    // month of the bill the user moves to.
    void controlSubTab()
    {
        struct ControlCustomer : AllRights
        {
            int Customer() override { return 100; }
        } rights;
        m_context = &rights;
        open();
        m_context = &m_rights;
        m_db->exec("INSERT INTO nuk.Tpr_Mash (Pr,Tpr,Mash,Tkz) VALUES ('P1','7','M1',1000)");
        m_db->exec("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','7',1,'2024-03-15',1),"
                   "('P1','7',2,'2024-04-15',1)");
        clickTab(m_main->PageControl1, m_main->TabHoz);
        clickTab(m_main->PageControl1, m_main->TabHH);
        QVERIFY(DM->Tb_HH->Locate(QStringLiteral("Num"), 2));
        auto *pages = m_main->findChild<TPageControl *>(QStringLiteral("PageControl5"));
        QWidget *tab = m_main->findChild<QWidget *>(QStringLiteral("TabSheet5"));
        QVERIFY(pages && tab);
        QVERIFY(pages->isTabVisible(pages->indexOf(tab)));
        clickTab(pages, tab);
        auto *grid = tab->findChild<TBakaraForTpr *>();
        QVERIFY(grid);
        onScreen(grid);
        QCOMPARE(grid->geometry(), tab->rect());
        QVERIFY(grid->NukGrid1->height() > 60);
        TNukTable &q = *grid->Query;
        QVERIFY(q.Locate(QStringLiteral("Mash"), QStringLiteral("M1")));
        QCOMPARE(q.FieldByName(QStringLiteral("TotHoz")).DisplayText(), QStringLiteral("1,000"));
        m_main->grab().save(outDir() + QStringLiteral("/bills-control-he.png"));

        QDateTime month;
        auto builder = grid->QuantityTableBuilder;
        grid->QuantityTableBuilder = [&](TDatabase *db, const QString &pr, const QDateTime &mon) {
            month = mon;
            builder(db, pr, mon);
        };
        QVERIFY(DM->Tb_HH->Locate(QStringLiteral("Num"), 1));
        QApplication::processEvents();
        QCOMPARE(month.date(), QDate(2024, 3, 15));
        QCOMPARE(tab->findChildren<TBakaraForTpr *>().size(), 1);
        // The approval log's sub-tab loads nothing into the grid.
        month = QDateTime();
        clickTab(pages, m_main->findChild<QWidget *>(QStringLiteral("TabSheet6")));
        QVERIFY(DM->Tb_HH->Locate(QStringLiteral("Num"), 2));
        QVERIFY(!month.isValid());
    }

    // A final bill whose production fails after the quantity updates the
    // form asked for: the contract's quantities stay as they were.
    void finalBillQuantitiesUndone()
    {
        open();
        ModalDriver driver;
        driver.onForm = [&](THHForm &form) {
            fillBill(form, 1, true);
            form.CheckBox1->setChecked(true);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        };
        m_db->exec("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$BEGIN RAISE EXCEPTION 'totals refused'; END$$;"
                   "CREATE TRIGGER refuse BEFORE INSERT ON nuk.Tpr_Mash_Sp FOR EACH ROW EXECUTE FUNCTION nuk.refuse()");
        QTest::mouseClick(page()->SpeedButton12, Qt::LeftButton);
        QTRY_VERIFY(!driver.errors.isEmpty() || !driver.messages.isEmpty());
        QTRY_COMPARE(db("SELECT COUNT(*) FROM nuk.ctHH WHERE Tpr='7'"), QStringLiteral("0"));
        QCOMPARE(db("SELECT Kam FROM nuk.ctKK WHERE Tpr='7' AND Num=0"), QStringLiteral("800"));
        // Without the failure the same form sets them from the report.
        m_db->exec("DROP TRIGGER refuse ON nuk.Tpr_Mash_Sp");
        driver.errors.clear();
        QTest::mouseClick(page()->SpeedButton12, Qt::LeftButton);
        QTRY_COMPARE(db("SELECT WasHufak FROM nuk.ctHH WHERE Tpr='7' AND Num=1"), QStringLiteral("1"));
        QCOMPARE(db("SELECT Kam FROM nuk.ctKK WHERE Tpr='7' AND Num=0"), QStringLiteral("200"));
    }
};

QTEST_MAIN(tst_BillsPage)
#include "tst_BillsPage.moc"
