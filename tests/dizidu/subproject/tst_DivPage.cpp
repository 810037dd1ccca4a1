// The execution-report page as a user works it on a 1366×768 screen: the
// bill number box, the display modes, red over 100 %, the keys between and
// out of the grids, the matrix's fills by Ctrl+click and their colours, the
// page bar of spaces, and where each contract kind shows its views.
#include "tests/support/ScriptedBillDialogs.h"
#include "tests/support/Screen1366.h"
#include "tests/support/AllRights.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/DivPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/CanvasPanel.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"
#include "platform/office/XlsxBook.h"
#include "platform/office/XlsxReader.h"
#include "platform/office/OfficeFiles.h"
#include "ui/reports/ExportedFiles.h"
#include "core/data/Query.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QAction>
#include <QTest>
#include <QTimer>

namespace {

// Reads and closes the program's message boxes and error windows.
class MessageCatcher : public QObject
{
public:
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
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

QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu-div");
    QDir().mkpath(dir);
    return dir;
}

// Project 12. 0001: three items of 10, bill 1 produced; bill 2 reports item
// 1 at 10.05 (100.5 %) and item 2 at 10 (100 %). 0007 (by spaces, no bill
// yet): item 1 in S1 and S2, item 2 (not summed) in all three, item 3 in S1
// and S3. 0008 (by spaces): one item in 101 spaces.
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) SELECT '12',t.Tpr,v,t.Teur,'קבלן',3,0,t.IsSp,0,100,1,"
        "2,2,2,3,1,1,1,1 FROM (VALUES ('0001','שלד',0),('0007','ריצוף',1),('0008','חיפוי',1)) t(Tpr,Teur,IsSp), "
        "generate_series(0,1) v WHERE v=0 OR t.Tpr='0001'"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) VALUES "
                           "('12','0001',1,1,0,TIMESTAMP '2026-01-15 00:00:00')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) SELECT '12','0001',v,"
                           "'01010100'||i,'בטון '||i,'3',10,100,1,1 FROM generate_series(1,3) i, generate_series(0,1) v"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam) VALUES ('12','0001','010101001',1,4),"
                           "('12','0001','010101001',2,10.05),('12','0001','010101002',2,10)"));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT '12','S'||s,'דירה '||s,1 "
                           "FROM generate_series(1,3) s"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum) SELECT '12','0007',0,"
                           "'01010100'||i,'ריצוף '||i,'2',10,1,CASE WHEN i=2 THEN 0 ELSE 1 END "
                           "FROM generate_series(1,3) i"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                           "('12','0007',0,'010101001','S1',4),('12','0007',0,'010101001','S2',6),"
                           "('12','0007',0,'010101002','S1',5),('12','0007',0,'010101002','S2',5),"
                           "('12','0007',0,'010101002','S3',5),"
                           "('12','0007',0,'010101003','S1',2),('12','0007',0,'010101003','S3',8)"));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT '12','R'||lpad(s::text,3,'0'),'חדר '||s,1 "
                           "FROM generate_series(1,101) s"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum) VALUES "
                           "('12','0008',0,'010101001','חיפוי','2',10,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT '12','0008',0,'010101001',"
                           "'R'||lpad(s::text,3,'0'),1 FROM generate_series(1,101) s"));
    db.exec(QStringLiteral("UPDATE nuk.ctKK k SET Kam=(SELECT SUM(Kam) FROM nuk.ctKam c WHERE c.Pr=k.Pr AND "
                           "c.Tpr=k.Tpr AND c.Num=0 AND c.Sa=k.Sa) WHERE k.Tpr IN ('0007','0008')"));
}

void clickTab(QTabWidget *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

// Types into a box as a keyboard does: the text selected, then each key.
void typeOver(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    for (QChar c : text)
        QTest::keyClick(box, c.toLatin1());
}

bool SpeedButtonEnabled(QWidget *button)
{
    return button && button->isVisible() && button->isEnabled();
}

QString currentSa(TDataSet *ds)
{
    return ds->FieldByName(QStringLiteral("Sa")).AsString();
}

} // namespace

class tst_DivPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    AllRights m_rights;
    TDivPage *page() const { return m_main->DivPage; }

    void open(const QString &tpr)
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        start(tpr);
    }
    // The window on the database as it stands, as when the program starts.
    void start(const QString &tpr)
    {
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
        contract(tpr);
    }
    void contract(const QString &tpr)
    {
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
    }
    void regularView()
    {
        if (m_main->PageControl1->indexOf(m_main->TabDiv_Ragil) >= 0) {
            clickTab(m_main->PageControl1, m_main->TabDiv_Ragil);
        } else {
            clickTab(m_main->PageControl1, m_main->TabDiv);
            clickTab(m_main->PageControlDiv, m_main->TabDiv_Ragil);
        }
        QVERIFY(m_main->IsDivRagilActive());
        QVERIFY(DM->Tb_Div->Active());
    }
    void matrixView()
    {
        clickTab(m_main->PageControl1, m_main->TabDiv);
        if (m_main->PageControlDiv->ActivePage() != m_main->TabDiv_Sp)
            clickTab(m_main->PageControlDiv, m_main->TabDiv_Sp);
        QVERIFY(m_main->IsDivSpActive());
        QVERIFY(DM->Tb_DivSp->Active());
    }
    QRect cellRect(TNukGrid *grid, int row, const QString &field)
    {
        const TnukColumn *c = grid->ColumnByField(field);
        return c ? grid->visualRect(grid->model()->index(row, c->Index())) : QRect();
    }
    QColor cellFill(TNukGrid *grid, int row, const QString &field)
    {
        QApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect r = cellRect(grid, row, field);
        return shot.pixelColor(r.left() + 3, r.top() + 3);
    }
    bool hasRedText(TNukGrid *grid, int row, const QString &field)
    {
        QApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect r = cellRect(grid, row, field).intersected(shot.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                if (p.red() > 180 && p.green() < 90 && p.blue() < 90)
                    return true;
            }
        return false;
    }
    int rowOf(TDataSet *ds, const QString &sa)
    {
        for (int r = 0; r < ds->RecordCount(); ++r) {
            bool found = false;
            ds->WithRow(r, [&] { found = currentSa(ds) == sa; });
            if (found)
                return r;
        }
        return -1;
    }
    // Contract 0007 with 200 more items (203: pages of 100, 100 and 3), in
    // the matrix view on its first page.
    void matrixOfThreePages()
    {
        open(QStringLiteral("0007"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,Kam) SELECT '12','0007',0,"
                                  "'020101'||lpad(i::text,3,'0'),'חיפוי '||i,'2',10,1,1,2 FROM generate_series(1,200) i"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT '12','0007',0,"
                                  "'020101'||lpad(i::text,3,'0'),'S1',2 FROM generate_series(1,200) i"));
        matrixView();
        QCOMPARE(page()->TrackBar3->maximum(), 2);
        QCOMPARE(DM->DivSpItemPage, 0);
    }
    QString spaceReport(const QString &sa, const QString &sp)
    {
        return m_db
            ->value(QStringLiteral("SELECT Kam FROM nuk.ctDivSp WHERE Tpr='0007' AND Sa='%1' AND Sp='%2' AND Num=1")
                        .arg(sa, sp))
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        THlp::InstallGridHook();
        // The program's display of the execution reports in the contract's
        // digits.
        InstallBillsFacet();
    }
    void init()
    {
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
        ResetCustomerNumberCache();
    }

    // An ordinary contract reports on its own main page in the fifth place;
    // a space contract on the page's two views, the regular one first.
    void viewsWhereTheContractKindPutsThem()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        TPageControl *pages = m_main->PageControl1;
        QCOMPARE(pages->indexOf(m_main->TabDiv_Ragil), 4);
        QVERIFY(pages->isTabVisible(4));
        QCOMPARE(pages->tabText(4), QStringLiteral("דיווח ביצוע"));
        QVERIFY(!pages->isTabVisible(pages->indexOf(m_main->TabDiv)));
        regularView();
        // Not a placeholder: the bill's items are listed.
        QCOMPARE(DM->Tb_Div->RecordCount(), 3);
        QVERIFY(page()->NukGrid6->isVisible());
        QVERIFY(!page()->NukGrid9->isVisible());

        // To the space contract while on the reports: its two views, the
        // page still showing its items.
        contract(QStringLiteral("0007"));
        QCOMPARE(pages->indexOf(m_main->TabDiv_Ragil), -1);
        QCOMPARE(m_main->PageControlDiv->indexOf(m_main->TabDiv_Ragil), 0);
        QVERIFY(pages->isTabVisible(pages->indexOf(m_main->TabDiv)));
        QCOMPARE(pages->ActivePage(), static_cast<QWidget *>(m_main->TabDiv));
        matrixView();
        QCOMPARE(DM->Tb_DivSp->RecordCount(), 3);
        QVERIFY(page()->NukGrid3->isVisible());
        // The bar, the grid and the totals within the screen.
        const QRect screen = m_main->screen()->availableGeometry();
        for (QWidget *w : {static_cast<QWidget *>(page()->Panel14), static_cast<QWidget *>(page()->NukGrid3),
                           static_cast<QWidget *>(page()->Panel46)}) {
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            QVERIFY2(screen.contains(r), qPrintable(w->objectName()));
        }
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // The bill box takes digits only; 0 is refused with the message and the
    // report stays on its bill; a number reopens the report at that bill.
    void billNumberBox()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        regularView();
        QLineEdit *box = page()->Edit1;
        QCOMPARE(box->text(), QStringLiteral("2"));
        QCOMPARE(m_main->SelectedBill, 2);
        box->setFocus();
        box->end(false);
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Backspace, Qt::Key_Minus, Qt::Key_Period})
            QTest::keyClick(box, key);
        QCOMPARE(box->text(), QStringLiteral("2"));
        QVERIFY(catcher.messages.isEmpty());

        typeOver(box, QStringLiteral("0"));
        QTRY_COMPARE(catcher.messages.size(), 1);
        QCOMPARE(catcher.messages.first(), QStringLiteral("מספר חשבון חייב להיות מספר שלם גדול מאפס."));
        QCOMPARE(m_main->SelectedBill, 2);
        QCOMPARE(DM->LastDivBill, 2);
        QCOMPARE(DM->Tb_Div->RecordCount(), 3);

        typeOver(box, QStringLiteral("1"));
        QCOMPARE(m_main->SelectedBill, 1);
        QCOMPARE(DM->LastDivBill, 1);
        QVERIFY(DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QCOMPARE(DM->Tb_Div->FieldByName(QStringLiteral("MiztaberNohehi")).AsFloat(), 4.0);
        // The up arrow goes to the next bill.
        QTest::mouseClick(page()->UpDown1Up, Qt::LeftButton);
        QCOMPARE(box->text(), QStringLiteral("2"));
        QCOMPARE(DM->LastDivBill, 2);
    }

    // The print button of the regular view previews the regular
    // preparation form of the bill in the report's box; the project menu's
    // batch item opens the batch window over this window.
    void preparationFormsFromTheWindow()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        regularView();
        QStringList previewed;
        TMain *batchOver = nullptr;
        TMain::PreviewRegularPreparationForm = [&previewed](const QString &bill) { previewed << bill; };
        TMain::PrintPreparationFormsForAll = [&batchOver](TMain &main) { batchOver = &main; };
        typeOver(page()->Edit1, QStringLiteral("1"));
        m_main->SpeedButton9Click();
        QCOMPARE(previewed, QStringList{QStringLiteral("1")});
        QVERIFY(catcher.messages.isEmpty());
        QAction *batch = m_main->MenuItem(QStringLiteral("N23"));
        QVERIFY(batch && batch->isEnabled());
        batch->trigger();
        QCOMPARE(batchOver, m_main);
        TMain::PreviewRegularPreparationForm = nullptr;
        TMain::PrintPreparationFormsForAll = nullptr;
    }

    // The menu's "טופס הכנה → רגיל" from another page opens the regular
    // view as a click on its tab does: its items are read, and the form of
    // the bill in its box is previewed (a contract by spaces showed the
    // view empty and printed nothing until the data were refreshed).
    void preparationFormFromTheMenuOpensTheView()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        clickTab(m_main->PageControl1, m_main->TabKK);
        QStringList previewed;
        TMain::PreviewRegularPreparationForm = [&previewed](const QString &bill) { previewed << bill; };
        QAction *regular = m_main->MenuItem(QStringLiteral("N58"));
        QVERIFY(regular && regular->isEnabled());
        regular->trigger();
        QApplication::processEvents();
        TMain::PreviewRegularPreparationForm = nullptr;
        QVERIFY(m_main->IsDivRagilActive());
        QCOMPARE(page()->NukGrid6->model()->rowCount(), 3);
        QCOMPARE(page()->NukGrid6->PaintedText(0, page()->NukGrid6->ColumnByField(QStringLiteral("Sa"))->Index()),
                 QStringLiteral("01.01.01.001"));
        QCOMPARE(previewed.size(), 1);
        QVERIFY(catcher.messages.isEmpty());
    }

    // A 7-digit price, negative or not, and the execution amounts it makes
    // show whole in the item grid: a cut amount reads as another one.
    void amountsShowWhole()
    {
        MessageCatcher catcher;
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=CASE WHEN Sa='010101001' THEN -1250000 ELSE 1250000 END "
                                  "WHERE Tpr='0001'"));
        start(QStringLiteral("0001"));
        regularView();
        QApplication::processEvents();
        TNukGrid *grid = page()->NukGrid6;
        QFont bold = grid->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        QStringList cut;
        int checked = 0;
        for (const char *field : {"Sa", "Prc", "Kam", "MiztaberNohehi", "AlutBtz"}) {
            const TnukColumn *c = grid->ColumnByField(QLatin1String(field));
            QVERIFY(c);
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                const QString text = grid->PaintedText(row, c->Index());
                if (text.isEmpty())
                    continue;
                ++checked;
                const int width = grid->visualRect(grid->model()->index(row, c->Index())).width();
                if (metrics.horizontalAdvance(text) + 5 > width)
                    cut << QStringLiteral("%1 row %2: \"%3\" needs %4, cell %5")
                               .arg(QLatin1String(field)).arg(row).arg(text)
                               .arg(metrics.horizontalAdvance(text) + 5).arg(width);
            }
        }
        QVERIFY(checked >= 9);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // Entering the grid on a bill that has no report of its own yet leaves
    // the items as read: nothing in edit, no error, the current report empty.
    void enteringTheGridChangesNothing()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        regularView();
        typeOver(page()->Edit1, QStringLiteral("3"));
        QCOMPARE(DM->LastDivBill, 3);
        QVERIFY(DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QVERIFY(!DM->Tb_Div->FieldByName(QStringLiteral("MiztaberKodem")).IsNull());
        page()->Edit1->setFocus();
        page()->NukGrid6->setFocus();
        QTRY_VERIFY(page()->NukGrid6->hasFocus());
        QVERIFY(!DM->Tb_Div->IsEditing());
        QVERIFY(DM->Tb_Div->FieldByName(QStringLiteral("MiztaberNohehi")).IsNull());
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
        // The toolbar acts on the report grid: edit only.
        QVERIFY(SpeedButtonEnabled(m_main->SpeedButton3));
        QVERIFY(!SpeedButtonEnabled(m_main->SpeedButton1));
        QVERIFY(!SpeedButtonEnabled(m_main->SpeedButton4));
    }

    // A user's switch to the reports starts at the next bill; the window's
    // own refresh of the page keeps the bill the user chose.
    void userSwitchResetsTheBill()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        regularView();
        typeOver(page()->Edit1, QStringLiteral("5"));
        QCOMPARE(m_main->SelectedBill, 5);
        m_main->PageControl1Change(nullptr);
        QCOMPARE(page()->Edit1->text(), QStringLiteral("5"));
        QCOMPARE(m_main->SelectedBill, 5);
        QCOMPARE(DM->LastDivBill, 5);
        clickTab(m_main->PageControl1, m_main->TabHoz);
        regularView();
        QCOMPARE(page()->Edit1->text(), QStringLiteral("2"));
        QCOMPARE(page()->Edit3->text(), QStringLiteral("2"));
        QCOMPARE(DM->LastDivBill, 2);
    }

    // The display modes switch the report columns: field, title, the
    // partial column's visibility and the current report's caption.
    void displayModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("kodem");
        QTest::addColumn<QString>("nohehi");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("partialShown");
        QTest::addColumn<QString>("caption");
        QTest::newRow("cumulative") << 0 << "MiztaberKodem" << "MiztaberNohehi" << "מצטבר" << true << "דווח נוכחי";
        QTest::newRow("monthly") << 1 << "MiztaberKodem" << "ThisMon" << "בחש' זה" << false << "";
        QTest::newRow("cumulative percent") << 2 << "AhuzKodem" << "AhuzNohehi" << "% ביצוע" << true << "דווח נוכחי";
    }
    void displayModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, kodem);
        QFETCH(QString, nohehi);
        QFETCH(QString, title);
        QFETCH(bool, partialShown);
        QFETCH(QString, caption);
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        regularView();
        // From another mode, as a user comes to this one.
        QTest::mouseClick(page()->RadioGroup1Items[(mode + 1) % 3], Qt::LeftButton);
        QTest::mouseClick(page()->RadioGroup1Items[mode], Qt::LeftButton);
        for (auto [grid, first] : {std::pair{page()->NukGrid6, 6}, std::pair{page()->NukGrid9, 5}}) {
            QCOMPARE(grid->Columns(first).FieldName, kodem);
            QCOMPARE(grid->Columns(first + 2).FieldName, nohehi);
            QCOMPARE(grid->Columns(first + 2).Caption(), title);
            QCOMPARE(grid->Columns(first + 3).FieldName, QStringLiteral("BtzHelkiNohehi"));
            QCOMPARE(grid->Columns(first + 3).Visible, partialShown);
            auto *panel = m_main->findChild<TCanvasPanel *>(grid->objectName() + QStringLiteral("_Panel_4"));
            QVERIFY(panel);
            QCOMPARE(panel->Caption(), caption);
        }
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // An item completed past 100 % shows its cumulative quantity in red;
    // exactly 100 % does not.
    void overHundredInRed()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        regularView();
        TNukGrid *grid = page()->NukGrid6;
        QVERIFY(DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("010101003")));
        QVERIFY(hasRedText(grid, rowOf(DM->Tb_Div, QStringLiteral("010101001")), QStringLiteral("MiztaberNohehi")));
        QVERIFY(!hasRedText(grid, rowOf(DM->Tb_Div, QStringLiteral("010101002")), QStringLiteral("MiztaberNohehi")));
        // The other columns of the row stay black.
        QVERIFY(!hasRedText(grid, rowOf(DM->Tb_Div, QStringLiteral("010101001")), QStringLiteral("Kam")));
    }

    // The display modes the user chose stay through a contract switch.
    void displayModesKeptThroughAContractSwitch()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        matrixView();
        QTest::mouseClick(page()->RadioGroup8Items[1], Qt::LeftButton);
        regularView();
        QTest::mouseClick(page()->RadioGroup1Items[1], Qt::LeftButton);
        contract(QStringLiteral("0008"));
        matrixView();
        QVERIFY(page()->RadioGroup8Items[1]->isChecked());
        regularView();
        QVERIFY(page()->RadioGroup1Items[1]->isChecked());
        contract(QStringLiteral("0001"));
        contract(QStringLiteral("0007"));
        matrixView();
        QVERIFY(page()->RadioGroup8Items[1]->isChecked());
    }

    // A space line's price reads as its item's: in the contract's price
    // format, with thousands separated.
    void spaceLinePriceFormatted()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=1200 WHERE Tpr='0007'"));
        contract(QStringLiteral("0007"));
        regularView();
        QVERIFY(DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QApplication::processEvents();
        const auto text = [](TNukGrid *grid, int row) {
            const TnukColumn *c = grid->ColumnByField(QStringLiteral("Prc"));
            return c ? grid->model()->index(row, c->Index()).data(Qt::DisplayRole).toString() : QString();
        };
        const QString item = text(page()->NukGrid6, rowOf(DM->Tb_Div, QStringLiteral("010101001")));
        QVERIFY2(item.contains(QStringLiteral("1,200")), qPrintable(item));
        QVERIFY(DM->Tb_DivDet->RecordCount() >= 2);
        QCOMPARE(text(page()->NukGrid9, 0), item);
        QCOMPARE(text(page()->NukGrid9, 1), item);
    }

    // BoQ → reports → BoQ stays on the same item.
    void switchKeepsTheItem()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        clickTab(m_main->PageControl1, m_main->TabKK_Ragil);
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("010101002")));
        regularView();
        QCOMPARE(currentSa(DM->Tb_Div), QStringLiteral("010101002"));
        // The item side panels follow the report's current item.
        QCOMPARE(m_main->BoqPage->LastItemDataset(), static_cast<TDataSet *>(DM->Tb_Div));
        QVERIFY(DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("010101003")));
        clickTab(m_main->PageControl1, m_main->TabKK_Ragil);
        QCOMPARE(currentSa(DM->Tb_KK), QStringLiteral("010101003"));
    }

    // A code of a four-digit item part (01.01.01.0010) reads whole in the
    // matrix: its column is wider than the shown code.
    void matrixCodesWhole()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        for (const char *table : {"ctKK", "ctKam"})
            m_db->exec(QStringLiteral("UPDATE nuk.%1 SET Sa=left(Sa,6)||'0'||right(Sa,3) WHERE Tpr='0007'")
                           .arg(QLatin1String(table)));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET SaLen=4 WHERE Tpr='0007'"));
        DM->Tb_Tpr->Close();
        DM->Tb_Tpr->Open();
        contract(QStringLiteral("0007"));
        matrixView();
        TNukGrid *grid = page()->NukGrid3;
        const TnukColumn *code = grid->ColumnByField(QStringLiteral("Sa"));
        QVERIFY(code);
        const QFontMetrics metrics(grid->font());
        QCOMPARE(grid->model()->rowCount(), 3);
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString text = grid->model()->index(r, code->Index()).data().toString();
            QVERIFY2(text.startsWith(QLatin1String("01.01.01.00")), qPrintable(text));
            QVERIFY2(grid->horizontalHeader()->sectionSize(code->Index()) >= metrics.horizontalAdvance(text) + 8,
                     qPrintable(text));
        }
    }

    // The items' code column shows a whole code of a long layout
    // (001.01.01.0001) after a contract of a short one, also with the
    // widest digits.
    void itemCodesWhole()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        regularView();
        for (const char *table : {"ctKK", "ctKam"})
            m_db->exec(QStringLiteral("UPDATE nuk.%1 SET Sa='0'||left(Sa,6)||'0'||right(Sa,3) WHERE Tpr='0008'")
                           .arg(QLatin1String(table)));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET MivneLen=3,SaLen=4 WHERE Tpr='0008'"));
        DM->Tb_Tpr->Close();
        DM->Tb_Tpr->Open();
        contract(QStringLiteral("0008"));
        regularView();
        TNukGrid *grid = page()->NukGrid6;
        const TnukColumn *code = grid->ColumnByField(QStringLiteral("Sa"));
        QVERIFY(code);
        QCOMPARE(grid->model()->index(0, code->Index()).data().toString(), QStringLiteral("001.01.01.0001"));
        const QFontMetrics metrics(grid->font());
        // 2 pixels of the cell's padding on each side.
        const int need = qMax(metrics.horizontalAdvance(QStringLiteral("888.88.88.8888")),
                              metrics.horizontalAdvance(QStringLiteral("000.00.00.0000"))) + 4;
        const int width = grid->horizontalHeader()->sectionSize(code->Index());
        QVERIFY2(width >= need, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(need)));
    }

    // Shift+Down from the items goes to the item's spaces, Shift+Up back;
    // Tab out of the last column goes to the next item's report.
    void keysBetweenAndOutOfTheGrids()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        regularView();
        TNukGrid *items = page()->NukGrid6;
        TNukGrid *lines = page()->NukGrid9;
        QVERIFY(lines->isVisible());
        items->setFocus();
        QTRY_VERIFY(items->hasFocus());
        QTest::keyPress(items, Qt::Key_Shift);
        QTest::keyClick(items, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyRelease(items, Qt::Key_Shift);
        QTRY_VERIFY(lines->hasFocus());
        QCOMPARE(currentSa(DM->Tb_Div), QStringLiteral("010101001"));
        QTest::keyPress(lines, Qt::Key_Shift);
        QTest::keyClick(lines, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyRelease(lines, Qt::Key_Shift);
        QTRY_VERIFY(items->hasFocus());

        items->SetSelectedIndex(items->ColumnCount() - 1);
        QTest::keyClick(items, Qt::Key_Tab);
        QCOMPARE(currentSa(DM->Tb_Div), QStringLiteral("010101002"));
        QCOMPARE(items->SelectedIndex(), 7);
        QVERIFY(items->hasFocus());
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // A value typed into a cell and left with Tab is kept and written, as
    // in the items grid: no F2 or double-click first. In the report grid
    // (the current report) and in the matrix (a space's cell).
    void typedCellKeptOnTab_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("byQuantity");
        QTest::addColumn<QString>("sa");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("written");
        QTest::newRow("report grid") << "0001" << false << "MiztaberNohehi" << false << "010101003" << "7"
                                     << "SELECT Kam FROM nuk.ctDiv WHERE Tpr='0001' AND Sa='010101003' AND Num=2" << "7";
        // The space's cell is its percent: half of its 2.
        QTest::newRow("matrix") << "0007" << true << "Sp_1" << false << "010101003" << "50"
                                << "SELECT Kam FROM nuk.ctDivSp WHERE Tpr='0007' AND Sa='010101003' AND Sp='S1' AND Num=1"
                                << "1";
        // A quantity of 1 of a space of 6 goes through its percent
        // (16.666…) and is written as 1, not 0.9999999999999998.
        QTest::newRow("matrix by quantity") << "0007" << true << "Sp_2" << true << "010101001" << "1"
                                << "SELECT Kam FROM nuk.ctDivSp WHERE Tpr='0007' AND Sa='010101001' AND Sp='S2' AND Num=1"
                                << "1";
    }
    void typedCellKeptOnTab()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, matrix);
        QFETCH(QString, column);
        QFETCH(bool, byQuantity);
        QFETCH(QString, sa);
        QFETCH(QString, typed);
        QFETCH(QString, sql);
        QFETCH(QString, written);
        MessageCatcher catcher;
        open(tpr);
        if (matrix)
            matrixView();
        else
            regularView();
        if (byQuantity)
            QTest::mouseClick(page()->RadioGroup8Items[1], Qt::LeftButton);
        TNukGrid *grid = matrix ? page()->NukGrid3 : page()->NukGrid6;
        TDataSet *ds = grid->DataSet();
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QVERIFY(ds->Locate(QStringLiteral("Sa"), sa));
        grid->SetSelectedIndex(grid->ColumnByField(column)->Index());
        QVERIFY(!ds->IsEditing());
        // Each key where the focus is: the cell's editor once it opens.
        const auto focused = [grid] {
            QWidget *w = QApplication::focusWidget();
            return w && grid->isAncestorOf(w) ? w : static_cast<QWidget *>(grid);
        };
        for (const QChar c : typed)
            QTest::keyClick(focused(), c.toLatin1());
        QTest::keyClick(focused(), Qt::Key_Tab);
        // The row is written when it is left.
        QTest::keyClick(focused(), Qt::Key_Down);
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
        QVERIFY(!ds->IsEditing());
        QCOMPARE(m_db->value(sql).toString(), written);
    }

    // On a contract by spaces the item's own quantity is not typed: the key
    // tells the user to report by space and takes them to the lines; nothing
    // is written and nothing is lost silently.
    void spaceContractItemQuantityRefused()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        regularView();
        TNukGrid *items = page()->NukGrid6;
        items->setFocus();
        QTRY_VERIFY(items->hasFocus());
        QVERIFY(DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        items->SetSelectedIndex(items->ColumnByField(QStringLiteral("MiztaberNohehi"))->Index());
        QTest::keyClick(items, Qt::Key_5);
        QTRY_COMPARE(catcher.messages, QStringList{QStringLiteral("תת פרויקט חללי. ניתן לדווח רק לפי חללים.")});
        QVERIFY(!DM->Tb_Div->IsEditing());
        // The window's focus is on the lines (the window's own, once the
        // message is closed).
        QTRY_VERIFY(m_main->focusWidget() == page()->NukGrid9 || page()->NukGrid9->isAncestorOf(m_main->focusWidget()));
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctDiv WHERE Tpr='0007'")).toInt(), 0);
        QVERIFY(catcher.errors.isEmpty());
    }

    // Ctrl+click writes the percent box into one cell; Ctrl+Shift+click into
    // the column wherever the space applies, the refused row counted and
    // named to the user; the cells then show their state by colour.
    void ctrlClickFills()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        matrixView();
        TNukGrid *grid = page()->NukGrid3;
        page()->Edit4->setText(QStringLiteral("50"));
        TDataSet *rows = DM->Tb_DivSp;
        const auto click = [&](int row, const QString &field, Qt::KeyboardModifiers m) {
            const QRect r = cellRect(grid, row, field);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, m, r.center());
        };
        click(rowOf(rows, QStringLiteral("010101003")), QStringLiteral("Sp_3"), Qt::ControlModifier);
        QCOMPARE(spaceReport(QStringLiteral("010101003"), QStringLiteral("S3")), QStringLiteral("4"));
        QCOMPARE(spaceReport(QStringLiteral("010101001"), QStringLiteral("S3")), QString());
        // The bill's totals follow: 4 × 10 this month and in all.
        QCOMPARE(page()->Edit11->text(), QStringLiteral("40"));
        QCOMPARE(page()->Edit12->text(), QStringLiteral("40"));
        QVERIFY(catcher.messages.isEmpty());

        click(rowOf(rows, QStringLiteral("010101003")), QStringLiteral("Sp_2"), Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!catcher.messages.isEmpty());
        QTest::qWait(100);
        // One notice at the end: the count and the reason.
        QCOMPARE(catcher.messages.size(), 1);
        QCOMPARE(catcher.messages.first(), QStringLiteral("1 שורות לא עודכנו.\nסעיף לא לסיכום. לא ניתן לדווח."));
        QCOMPARE(spaceReport(QStringLiteral("010101001"), QStringLiteral("S2")), QStringLiteral("3"));
        QCOMPARE(spaceReport(QStringLiteral("010101002"), QStringLiteral("S2")), QString());
        QCOMPARE(spaceReport(QStringLiteral("010101003"), QStringLiteral("S2")), QString());
        QCOMPARE(currentSa(rows), QStringLiteral("010101001"));

        // Colours of item 1 (not the current row): its own report green, a
        // space it is in white, one it is not in grey.
        QVERIFY(rows->Locate(QStringLiteral("Sa"), QStringLiteral("010101003")));
        const int item1 = rowOf(rows, QStringLiteral("010101001"));
        QCOMPARE(cellFill(grid, item1, QStringLiteral("Sp_2")), QColor(0xD9, 0xFF, 0xD9));
        QCOMPARE(cellFill(grid, item1, QStringLiteral("Sp_1")), QColor(Qt::white));
        QCOMPARE(cellFill(grid, item1, QStringLiteral("Sp_3")), QColor(0xEA, 0xEA, 0xEA));
        // No typing where the item is not in the space.
        grid->setFocus();
        QVERIFY(rows->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Sp_3"))->Index());
        QTest::keyClick(grid, Qt::Key_7);
        QVERIFY(!rows->IsEditing());
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // Ctrl+Shift+Delete clears a space column on every row; on a read-only
    // column it does nothing.
    void ctrlShiftDeleteClears_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("left");
        QTest::newRow("space column") << "Sp_2" << "";
        QTest::newRow("read-only column") << "Teur" << "3";
    }
    void ctrlShiftDeleteClears()
    {
        QFETCH(QString, column);
        QFETCH(QString, left);
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Sa,Sp,Num,Kam) VALUES "
                                  "('12','0007','010101001','S2',1,3)"));
        matrixView();
        TNukGrid *grid = page()->NukGrid3;
        grid->setFocus();
        QVERIFY(DM->Tb_DivSp->Locate(QStringLiteral("Sa"), QStringLiteral("010101003")));
        grid->SetSelectedIndex(grid->ColumnByField(column)->Index());
        QTest::keyPress(grid, Qt::Key_Control);
        QTest::keyPress(grid, Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(grid, Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyRelease(grid, Qt::Key_Control);
        QCOMPARE(spaceReport(QStringLiteral("010101001"), QStringLiteral("S2")), left);
        // Nothing deleted: the items are all there.
        QCOMPARE(DM->Tb_DivSp->RecordCount(), 3);
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // A contract of more items than a page: the page bar of items shows
    // the page's items and the count of all, moves by the keyboard, and a
    // Ctrl+Shift+click fill still reaches every item of every page, the
    // view back on the page of the clicked item after it.
    void pagesOfItems()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,Kam) SELECT '12','0007',0,"
                                  "'020101'||lpad(i::text,3,'0'),'חיפוי '||i,'2',10,1,1,2 FROM generate_series(1,200) i"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT '12','0007',0,"
                                  "'020101'||lpad(i::text,3,'0'),'S1',2 FROM generate_series(1,200) i"));
        matrixView();
        QSlider *bar = page()->TrackBar3;
        TDataSet *rows = DM->Tb_DivSp;
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 2);
        QCOMPARE(page()->Label120->text(), QStringLiteral("סעיפים \u20661–100\u2069 מתוך 203"));
        QCOMPARE(rows->RecordCount(), 100);
        QCOMPARE(currentSa(rows), QStringLiteral("010101001"));
        bar->setFocus();
        QTest::keyClick(bar, m_main->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(DM->DivSpItemPage, 1);
        QCOMPARE(rows->RecordCount(), 100);
        rows->First();
        QCOMPARE(currentSa(rows), QStringLiteral("020101098"));
        QCOMPARE(page()->Label120->text(), QStringLiteral("סעיפים \u2066101–200\u2069 מתוך 203"));
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(DM->DivSpItemPage, 2);
        QCOMPARE(rows->RecordCount(), 3);
        QCOMPARE(page()->Label120->text(), QStringLiteral("סעיפים \u2066201–203\u2069 מתוך 203"));

        page()->Edit4->setText(QStringLiteral("50"));
        const QRect r = cellRect(page()->NukGrid3, rowOf(rows, QStringLiteral("020101199")), QStringLiteral("Sp_1"));
        QTest::mouseClick(page()->NukGrid3->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                          r.center());
        QTRY_COMPARE(catcher.messages.size(), 1);
        QCOMPARE(catcher.messages.first(), QStringLiteral("1 שורות לא עודכנו.\nסעיף לא לסיכום. לא ניתן לדווח."));
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctDivSp WHERE Tpr='0007' AND Sp='S1' AND Num=1"))
                     .toInt(),
                 202);
        QCOMPARE(DM->DivSpItemPage, 2);
        QCOMPARE(bar->value(), 2);
        QCOMPARE(rows->RecordCount(), 3);
        QCOMPARE(rows->FieldByName(QStringLiteral("Sp_1")).AsFloat(), 50.0);
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // The grid menu's export writes every item of the matrix, whatever page
    // is shown, and the view stays on its page.
    void exportWritesEveryPage()
    {
        MessageCatcher catcher;
        QStringList opened;
        QTemporaryDir place;
        SetDocumentOpener([&opened](const QString &path) { opened << path; });
        SetExportPathChooser([&place](const QString &proposed) { return place.filePath(QFileInfo(proposed).fileName()); });
        matrixOfThreePages();
        QSlider *bar = page()->TrackBar3;
        bar->setFocus();
        QTest::keyClick(bar, m_main->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(DM->DivSpItemPage, 1);
        TNukGrid *grid = page()->NukGrid3;
        const QRect r = cellRect(grid, 0, QStringLiteral("Sa"));
        QContextMenuEvent click(QContextMenuEvent::Mouse, r.center(), grid->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(grid->viewport(), &click);
        QMenu *menu = grid->ContextMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("ייצוא לאקסל"))
                item = a;
        QVERIFY(item);
        menu->hide();
        item->trigger();
        QCOMPARE(opened.size(), 1);
        const TXlsxReader book(opened.first());
        QStringList codes;
        // The code column as the grid shows it (its levels apart).
        for (int row = 1; row <= book.MaxRow(); ++row)
            for (int col = 1; col <= 40; ++col)
                if (QString v = book.Value(row, col).remove(QLatin1Char('.')).remove(QLatin1Char('-'));
                    v.size() == 9 && (v.startsWith(QLatin1String("0101010")) || v.startsWith(QLatin1String("020101"))))
                    codes << v;
        QCOMPARE(codes.size(), 203);
        QCOMPARE(codes.first(), QStringLiteral("010101001"));
        QCOMPARE(codes.last(), QStringLiteral("020101200"));
        QCOMPARE(DM->DivSpItemPage, 1);
        QCOMPARE(bar->value(), 1);
        QCOMPARE(DM->Tb_DivSp->RecordCount(), 100);
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
        SetDocumentOpener(nullptr);
        SetExportPathChooser(nullptr);
    }

    // The grid menu's copies of its rows take every item of the matrix,
    // whatever page is shown, and the view stays on its page.
    void copiesTakeEveryPage_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::newRow("copy grid data") << QString() << QStringLiteral("העתק נתוני טבלה");
        QTest::newRow("copy all records") << QStringLiteral("עריכה") << QStringLiteral("העתק תצוגת טבלה");
    }
    void copiesTakeEveryPage()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        MessageCatcher catcher;
        matrixOfThreePages();
        QSlider *bar = page()->TrackBar3;
        bar->setFocus();
        QTest::keyClick(bar, m_main->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(DM->DivSpItemPage, 1);
        TNukGrid *grid = page()->NukGrid3;
        const QRect r = cellRect(grid, 0, QStringLiteral("Sa"));
        QContextMenuEvent click(QContextMenuEvent::Mouse, r.center(), grid->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(grid->viewport(), &click);
        QMenu *shown = grid->ContextMenu();
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        QAction *action = nullptr;
        for (QAction *a : shown->actions()) {
            if (!menu.isEmpty() && a->text() == menu && a->menu()) {
                for (QAction *sub : a->menu()->actions())
                    if (sub->text() == item)
                        action = sub;
            } else if (menu.isEmpty() && a->text() == item) {
                action = a;
            }
        }
        QVERIFY(action);
        shown->hide();
        QApplication::clipboard()->clear();
        action->trigger();
        const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList codes;
        for (const QString &line : lines)
            for (QString cell : line.split(QLatin1Char('\t'))) {
                cell.remove(QLatin1Char('.')).remove(QLatin1Char('-'));
                if (cell.size() == 9 && (cell.startsWith(QLatin1String("0101010")) || cell.startsWith(QLatin1String("020101"))))
                    codes << cell;
            }
        QCOMPARE(codes.size(), 203);
        QCOMPARE(codes.first(), QStringLiteral("010101001"));
        QCOMPARE(codes.last(), QStringLiteral("020101200"));
        QCOMPARE(DM->DivSpItemPage, 1);
        QCOMPARE(bar->value(), 1);
        QCOMPARE(DM->Tb_DivSp->RecordCount(), 100);
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // A title click sorts every item of the matrix, not the page shown: the
    // codes going down start with the last item of the last page.
    void titleSortRunsOverEveryPage()
    {
        MessageCatcher catcher;
        matrixOfThreePages();
        TNukGrid *grid = page()->NukGrid3;
        TDataSet *rows = DM->Tb_DivSp;
        QHeaderView *titles = grid->horizontalHeader();
        const int x = titles->sectionViewportPosition(grid->ColumnByField(QStringLiteral("Sa"))->Index())
                      + titles->sectionSize(grid->ColumnByField(QStringLiteral("Sa"))->Index()) / 2;
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        QVERIFY(DM->Tb_DivSp->Descending);
        rows->First();
        QCOMPARE(currentSa(rows), QStringLiteral("020101200"));
        QCOMPARE(rows->RecordCount(), 203);
        rows->Last();
        QCOMPARE(currentSa(rows), QStringLiteral("010101001"));
        QVERIFY(page()->TrackBar3->isHidden());
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // A title click on the second page of spaces sorts on that page: the
    // columns stay the spaces shown, the page bar of spaces where it was.
    void titleSortKeepsThePageOfSpaces()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0008"));
        matrixView();
        QSlider *spaces = page()->TrackBar1;
        spaces->setFocus();
        QTest::keyClick(spaces, m_main->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(spaces->value(), 1);
        TNukGrid *grid = page()->NukGrid3;
        QHeaderView *titles = grid->horizontalHeader();
        const auto spaceTitles = [&] {
            QStringList shown;
            for (const QString &field : {QStringLiteral("Sp_1"), QStringLiteral("Sp_2"), QStringLiteral("Sp_3")})
                if (const TnukColumn *c = grid->ColumnByField(field); c && !titles->isSectionHidden(c->Index()))
                    shown << grid->model()->headerData(c->Index(), Qt::Horizontal).toString();
            return shown;
        };
        const QStringList secondPage = spaceTitles();
        QCOMPARE(secondPage.size(), 2);
        const int code = grid->ColumnByField(QStringLiteral("Sa"))->Index();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(code) + titles->sectionSize(code) / 2, 5));
        QVERIFY(DM->Tb_DivSp->Descending);
        QCOMPARE(spaces->value(), 1);
        QVERIFY(spaces->isVisible());
        QCOMPARE(DM->DivSpPage, 1);
        QCOMPARE(spaceTitles(), secondPage);
        QCOMPARE(DM->Tb_DivSp->RecordCount(), 1);
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // The grid's own search finds an item on another page, by its code or
    // its description: the view moves to that page and lands on the item's
    // row, in the column typed in.
    void searchFindsOnAnotherPage_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("code") << "Sa" << "020101150";
        QTest::newRow("description") << "Teur" << "חיפוי 150";
    }
    void searchFindsOnAnotherPage()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        MessageCatcher catcher;
        matrixOfThreePages();
        TNukGrid *grid = page()->NukGrid3;
        grid->setFocus();
        grid->SetSelectedIndex(grid->ColumnByField(field)->Index());
        // Each letter as a Hebrew keyboard sends it.
        for (QChar c : typed) {
            QTest::sendKeyEvent(QTest::Press, grid, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, grid, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
        }
        QCOMPARE(DM->DivSpItemPage, 1);
        QCOMPARE(page()->TrackBar3->value(), 1);
        QCOMPARE(currentSa(DM->Tb_DivSp), QStringLiteral("020101150"));
        QCOMPARE(grid->currentIndex().row(), rowOf(DM->Tb_DivSp, QStringLiteral("020101150")));
        QCOMPARE(grid->SelectedColumn()->FieldName.toLower(), field.toLower());
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // The summary panel's locate finds the first item of a level on another
    // page: the view moves to that page and lands on the item's row.
    void summaryLocatesOnAnotherPage()
    {
        MessageCatcher catcher;
        matrixOfThreePages();
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,Kam) SELECT '12','0007',0,"
                                  "'030101'||lpad(i::text,3,'0'),'טיח '||i,'2',10,1,1,2 FROM generate_series(1,5) i"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT '12','0007',0,"
                                  "'030101'||lpad(i::text,3,'0'),'S1',2 FROM generate_series(1,5) i"));
        DM->Tb_DivSp->Close();
        DM->RefreshDivSp();
        QCOMPARE(DM->DivSpItemPage, 0);
        m_main->BoqPage->PanelSikumim_Opt1->setChecked(true);
        m_main->BoqPage->SetSummaryPanel(false);
        m_main->RebuildSummary(true);
        QVERIFY(m_main->SummaryLocates());
        QVERIFY(DM->Tb_SikumKK->Locate(QStringLiteral("Mivne"), QStringLiteral("03")));
        QCOMPARE(DM->DivSpItemPage, 2);
        QCOMPARE(page()->TrackBar3->value(), 2);
        QCOMPARE(currentSa(DM->Tb_DivSp), QStringLiteral("030101001"));
        QCOMPARE(page()->NukGrid3->currentIndex().row(), rowOf(DM->Tb_DivSp, QStringLiteral("030101001")));
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // Back from the regular view to the matrix, the view lands on the item
    // the regular view stood on, also on another page than the one left.
    void viewSwitchLandsOnTheItemsPage()
    {
        MessageCatcher catcher;
        matrixOfThreePages();
        regularView();
        QVERIFY(DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("020101150")));
        matrixView();
        QCOMPARE(DM->DivSpItemPage, 1);
        QCOMPARE(page()->TrackBar3->value(), 1);
        QCOMPARE(currentSa(DM->Tb_DivSp), QStringLiteral("020101150"));
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // The page bar of spaces rebuilds the matrix for another page only.
private:
    // What the execution page shows of contract 0007: the matrix's bill,
    // this bill and cumulative in the totals panel, then item 1's row and
    // the executed amounts of its space rows in the regular view.
    QStringList executionShown()
    {
        matrixView();
        QStringList shown{page()->Edit3->text(), page()->Edit11->text(), page()->Edit12->text()};
        regularView();
        if (!DM->Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")))
            return shown << QStringLiteral("<item 1 missing>");
        for (const char *f : {"MiztaberNohehi", "ThisMon", "AlutBtz", "AlutBtzThisMon"})
            shown << QLatin1String(f) + QLatin1Char('=') + DM->Tb_Div->FieldByName(QLatin1String(f)).AsString();
        if (!DM->Tb_DivDet->Locate(QStringLiteral("Sp"), QStringLiteral("S1")))
            return shown << QStringLiteral("<space S1 missing>");
        return shown << QStringLiteral("S1 AlutBtzThisMon=") + DM->Tb_DivDet->FieldByName(QStringLiteral("AlutBtzThisMon")).AsString();
    }
    void restart()
    {
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        start(QStringLiteral("0007"));
    }
    void onBillsTab(int num)
    {
        clickTab(m_main->PageControl1, m_main->TabHH);
        QVERIFY(DM->Tb_HH->Active());
        QVERIFY(DM->Tb_HH->Locate(QStringLiteral("Num"), num));
    }

private Q_SLOTS:
    // Producing the bill (and removing it again) changes what the next
    // bill's figures sum: the page shows them as a freshly started program
    // does, and so does the refresh button after another user's report.
    void figuresFollowTheBillProduction()
    {
        MessageCatcher catcher;
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        // Bill 1 of the space contract, not yet produced, with its reports:
        // item 1 at S1 4 of 4, item 3 at S3 8 of 8 (price 10).
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=10 WHERE Tpr='0007'"));
        // A contract in execution: bills are produced for it.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=4 WHERE Tpr='0007'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,Mam,TTS_Ahuz,MoedTash) "
                                  "VALUES ('12','0007',1,'2026-02-15','2026-01-15',0,0,17,100,'2026-03-10')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Sa,Sp,Num,Kam) VALUES "
                                  "('12','0007','010101001','S1',1,4),('12','0007','010101003','S3',1,8)"));
        start(QStringLiteral("0007"));
        const QStringList before = executionShown();
        // Bill 2 is reported on; nothing of the contract is frozen yet, so
        // the whole execution is this bill's.
        QCOMPARE(before.mid(0, 3), (QStringList{QStringLiteral("2"), QStringLiteral("120"), QStringLiteral("120")}));
        QCOMPARE(before.mid(3), (QStringList{QStringLiteral("MiztaberNohehi=4"), QStringLiteral("ThisMon="),
                                             QStringLiteral("AlutBtz=40"), QStringLiteral("AlutBtzThisMon=40"),
                                             QStringLiteral("S1 AlutBtzThisMon=40")}));

        ScriptedBillDialogs dialogs(*DM);
        dialogs.productionForm = [] { return true; };
        onBillsTab(1);
        try {
            DM->BillTabService().ReproduceCurrentBill();
        } catch (...) {
            QFAIL(qPrintable((catcher.messages + catcher.errors).join(QLatin1Char('\n'))));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='0007' AND Num=1")).toInt(), 3);
        const QStringList produced = executionShown();
        QCOMPARE(produced.mid(5), (QStringList{QStringLiteral("AlutBtz=40"), QStringLiteral("AlutBtzThisMon=0"),
                                               QStringLiteral("S1 AlutBtzThisMon=0")}));
        QCOMPARE(produced.at(2), QStringLiteral("120"));
        QVERIFY2(produced.at(1) != before.at(1), qPrintable(produced.join(QLatin1Char(' '))));
        restart();
        QCOMPARE(produced, executionShown());

        // Another user reports item 1 at S2 for bill 2; the refresh button
        // shows it.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Sa,Sp,Num,Kam) VALUES ('12','0007','010101001','S2',2,6)"));
        m_main->SpeedButton53->click();
        const QStringList refreshed = executionShown();
        QCOMPARE(refreshed.mid(1, 2), (QStringList{QStringLiteral("60"), QStringLiteral("180")}));
        restart();
        QCOMPARE(refreshed, executionShown());

        // The produced bill removed: the contract is back to bill 1 unfrozen.
        onBillsTab(1);
        try {
            DM->Bills->DeleteBill(1);
        } catch (...) {
            QFAIL(qPrintable((catcher.messages + catcher.errors).join(QLatin1Char('\n'))));
        }
        const QStringList removed = executionShown();
        restart();
        QCOMPARE(removed, executionShown());
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    void samePageRebuildsNothing()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0008"));
        matrixView();
        QSlider *bar = page()->TrackBar1;
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 1);
        int opens = 0;
        auto before = DM->Tb_DivSp->AfterOpen;
        DM->Tb_DivSp->AfterOpen = [&opens, before](TDataSet &ds) {
            ++opens;
            if (before)
                before(ds);
        };
        bar->setFocus();
        QTest::keyClick(bar, m_main->isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(bar->value(), 1);
        QCOMPARE(opens, 1);
        QCOMPARE(DM->DivSpPage, 1);
        // Page 2 starts at space 100 (the last of page 1).
        QVERIFY(DM->Tb_DivSp->FindField(QStringLiteral("Sp_2")));
        QVERIFY(!DM->Tb_DivSp->FindField(QStringLiteral("Sp_3")));
        page()->TrackBar1Change();
        QCOMPARE(opens, 1);
        DM->Tb_DivSp->AfterOpen = before;
    }

    // The sub-project menu's import reads the chosen workbook into the next
    // bill and shows it; without the right to enter reports it refuses, and
    // a cell that is no number refuses it with the cell named in the message
    // itself (not only under the error's details).
    void importFromTheMenu_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("cellText");
        QTest::newRow("allowed") << false << QString();
        QTest::newRow("reports read-only") << true << QString();
        QTest::newRow("text in a cell") << false << QStringLiteral("a_b");
    }
    void importFromTheMenu()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, cellText);
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        if (readOnly)
            DM->Tb_Div->MakeReadOnly();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("progress.xlsx"));
        {
            TXlsxBook book(path);
            book.WriteString(1, 5, QStringLiteral("תאור"));
            book.WriteString(1, 6, QStringLiteral("S3"));
            book.WriteString(2, 2, QStringLiteral("01.01.01.003"));
            if (cellText.isEmpty())
                book.WriteNumber(2, 6, 25);
            else
                book.WriteString(2, 6, cellText);
            book.Close();
        }
        const QString totalBefore = page()->Edit12->text();
        const auto choose = TMain::ChooseProgressWorkbook;
        TMain::ChooseProgressWorkbook = [path](QWidget *) { return path; };
        QAction *item = m_main->MenuItem(QStringLiteral("ImportDivFile"));
        QVERIFY(item && item->isEnabled());
        item->trigger();
        TMain::ChooseProgressWorkbook = choose;
        QTRY_VERIFY(!catcher.messages.isEmpty());
        QTest::qWait(50);
        if (readOnly) {
            QCOMPARE(catcher.messages, QStringList{QStringLiteral("אין לך הרשאה לעדכן דיווח ביצוע.")});
            QCOMPARE(spaceReport(QStringLiteral("010101003"), QStringLiteral("S3")), QString());
            return;
        }
        QVERIFY(catcher.messages.first().contains(QStringLiteral("לחשבון 1"))); // the question
        if (!cellText.isEmpty()) {
            // The refusal follows it as a plain message.
            QTRY_COMPARE(catcher.messages.mid(1),
                         QStringList{QStringLiteral("גליון \"Sheet1\", שורה 2, עמודה F: \"a-b\" אינו מספר. לא נקלט דבר.")});
            QVERIFY(catcher.errors.isEmpty());
            QCOMPARE(spaceReport(QStringLiteral("010101003"), QStringLiteral("S3")), QString());
            return;
        }
        QCOMPARE(catcher.messages.size(), 1);
        QCOMPARE(spaceReport(QStringLiteral("010101003"), QStringLiteral("S3")), QStringLiteral("2"));
        // The page shows it: 25 % in the item's S3 cell.
        QVERIFY(m_main->IsDivSpActive());
        QVERIFY(DM->Tb_DivSp->Locate(QStringLiteral("Sa"), QStringLiteral("010101003")));
        QCOMPARE(DM->Tb_DivSp->FieldByName(QStringLiteral("Sp_3")).AsFloat(), 25.0);
        // The bill's totals count the imported report too.
        QVERIFY(!page()->Edit12->text().isEmpty());
        QVERIFY2(page()->Edit12->text() != totalBefore, qPrintable(totalBefore));
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // The ministry export acts on the bills tab's bill: enabled there only,
    // and without a current bill it asks for one and writes nothing.
    void ministryExportOnTheBillsTab()
    {
        MessageCatcher catcher;
        open(QStringLiteral("0001"));
        regularView();
        QAction *item = m_main->MenuItem(QStringLiteral("N194"));
        QVERIFY(item);
        Q_EMIT m_main->N9->aboutToShow();
        QVERIFY(!item->isEnabled());
        clickTab(m_main->PageControl1, m_main->TabHH);
        Q_EMIT m_main->N9->aboutToShow();
        QVERIFY(item->isEnabled());
        bool asked = false;
        const auto choose = TMain::ChooseExportWorkbook;
        TMain::ChooseExportWorkbook = [&asked](QWidget *) {
            asked = true;
            return QString();
        };
        if (DM->Tb_HH->Active())
            DM->Tb_HH->Close();
        item->trigger();
        TMain::ChooseExportWorkbook = choose;
        QTRY_COMPARE(catcher.messages, QStringList{QStringLiteral("בחר חשבון")});
        QVERIFY(!asked);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("he") << false;
        QTest::newRow("en") << true;
    }
    void screenshots()
    {
        QFETCH(bool, english);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        MessageCatcher catcher;
        open(QStringLiteral("0007"));
        regularView();
        QApplication::processEvents();
        m_main->grab().save(outDir() + (english ? QStringLiteral("/div-regular-en.png") : QStringLiteral("/div-regular-he.png")));
        matrixView();
        QApplication::processEvents();
        m_main->grab().save(outDir() + (english ? QStringLiteral("/div-matrix-en.png") : QStringLiteral("/div-matrix-he.png")));
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_DivPage)
#include "tst_DivPage.moc"
