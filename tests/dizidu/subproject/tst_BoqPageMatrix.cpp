// The matrix view of a space contract as a user reads and edits it on a
// 1366×768 screen: each group caption stands over its own columns (the
// item's, the price, the totals, every space), also with the detail columns
// shown; a row that cannot be saved is left with one Esc; the item's control
// quantity looks read-only only where it is (a space contract).
#include "tests/support/Screen1366.h"
#include "tests/support/AllRights.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BoqPage.h"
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
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/CanvasPanel.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukInplaceEdit.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QScrollBar>
#include <QTimer>

namespace {

class MatrixMain : public QuietMain
{
public:
    bool HasRight(TDatabase *, const QString &column) override
    {
        return column == QLatin1String("Contracts_EditHoz") || column == QLatin1String("Tpr_Klali");
    }
};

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

// Project 12: a space contract of three items over four spaces, and an
// ordinary contract of one item.
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
        "('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0007',0,'ריצוף לפי חללים','קבלן ז',3,0,1,0,100,1,2,2,2,3,1,1,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) VALUES "
                           "('12','0001',0,'010101001','בטון','3',10,100,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT '12','S'||s,'דירה '||s,1 "
                           "FROM generate_series(1,4) s"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum) SELECT '12','0007',0,"
                           "'01010100'||i,'ריצוף '||i,'2',10*i,1,1 FROM generate_series(1,3) i"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,'S'||s,s "
                           "FROM nuk.ctKK k, generate_series(1,4) s WHERE k.Tpr='0007'"));
    db.exec(QStringLiteral("UPDATE nuk.ctKK k SET Kam=(SELECT SUM(Kam) FROM nuk.ctKam c WHERE c.Pr=k.Pr AND "
                           "c.Tpr=k.Tpr AND c.Num=0 AND c.Sa=k.Sa) WHERE k.Tpr='0007'"));
}

void clickTab(QTabWidget *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

} // namespace

class tst_BoqPageMatrix : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    MatrixMain *m_main = nullptr;
    OfflineIndexService m_index;
    AllRights m_rights;
    TBoqPage *page() const { return m_main->BoqPage; }
    // Keys go where the focus is: the grid or its cell editor.
    QWidget *focusIn(TNukGrid *grid) const
    {
        QApplication::setActiveWindow(m_main);
        QWidget *w = QApplication::focusWidget();
        return w && (w == grid || grid->isAncestorOf(w)) ? w : grid;
    }

    void open()
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        ResetCustomerNumberCache();
        m_main = new MatrixMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
    }
    void contract(const QString &tpr)
    {
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
    }
    void matrixView()
    {
        contract(QStringLiteral("0007"));
        clickTab(m_main->PageControl1, m_main->TabKK);
        clickTab(m_main->PageControlKK, m_main->TabKK_Sp);
        QVERIFY(m_main->IsKKSpActive());
        QVERIFY(DM->Tb_KamInSp->Active());
    }
    // 250 more items, 253 in all: three pages of items.
    void manyItems()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,Kam) SELECT '12','0007',0,"
                                  "'020000'||lpad(CAST(i AS text),3,'0'),'טיח '||i,'2',5,1,1,1 FROM generate_series(0,249) i"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT '12','0007',0,"
                                  "'020000'||lpad(CAST(i AS text),3,'0'),'S1',1 FROM generate_series(0,249) i"));
    }
    // Where the grid shows a column, in the header panel's coordinates.
    std::pair<int, int> columnSpan(const QString &field)
    {
        TNukGrid *grid = page()->NukGrid4;
        QHeaderView *h = grid->horizontalHeader();
        const int c = grid->ColumnByField(field) ? grid->ColumnByField(field)->Index() : -1;
        if (c < 0 || h->isSectionHidden(c))
            return {INT_MIN, INT_MIN};
        const QPoint at = page()->Panel52->mapFrom(m_main, h->viewport()->mapTo(m_main, QPoint(h->sectionViewportPosition(c), 0)));
        return {at.x(), at.x() + h->sectionSize(c)};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        THlp::InstallGridHook();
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

    // Every group caption over the matrix stands over exactly the columns it
    // names, right to left and left to right, with the detail columns
    // hidden and shown.
    void groupCaptionsOverTheirColumns_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("details");
        QTest::newRow("Hebrew") << false << false;
        QTest::newRow("Hebrew, detail columns shown") << false << true;
        QTest::newRow("English") << true << false;
        QTest::newRow("English, detail columns shown") << true << true;
    }
    void groupCaptionsOverTheirColumns()
    {
        QFETCH(bool, english);
        QFETCH(bool, details);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        MessageCatcher catcher;
        open();
        matrixView();
        if (details)
            QTest::mouseClick(page()->SpeedButton10, Qt::LeftButton);
        QCOMPARE(page()->SpeedButton10->isChecked(), details);
        QApplication::processEvents();
        // The captions as the user reads them, each with the columns under it.
        struct Group
        {
            QString caption;
            QStringList fields;
        };
        const QList<Group> groups{
            {LangText("Item", "סעיף"), {"LookSug", "Sa", "Teur", "LookYm"}},
            {LangText("Unit", "מחיר"), {"Prc"}},
            {LangText("Total", "סה\"כ"), {"Kam", "Shk"}},
            {"S1", {"Sp_1"}}, {"S2", {"Sp_2"}}, {"S3", {"Sp_3"}}, {"S4", {"Sp_4"}},
        };
        QList<TCanvasPanel *> cells;
        for (TCanvasPanel *cell : page()->Panel52->findChildren<TCanvasPanel *>())
            if (cell->isVisible())
                cells << cell;
        for (const Group &g : groups) {
            TCanvasPanel *shown = nullptr;
            for (TCanvasPanel *cell : cells)
                if (cell->Caption() == g.caption)
                    shown = cell;
            QVERIFY2(shown, qPrintable(g.caption));
            int left = INT_MAX, right = INT_MIN;
            for (const QString &f : g.fields) {
                const auto [from, to] = columnSpan(f);
                QVERIFY2(from != INT_MIN, qPrintable(f));
                left = qMin(left, from);
                right = qMax(right, to);
            }
            const QRect r = shown->geometry();
            QVERIFY2(qAbs(r.left() - left) <= 1 && qAbs(r.right() - right) <= 2,
                     qPrintable(QStringLiteral("%1: %2..%3 over columns %4..%5")
                                    .arg(g.caption).arg(r.left()).arg(r.right()).arg(left).arg(right)));
        }
        // No caption over the detail columns.
        int named = 0;
        for (TCanvasPanel *cell : cells)
            named += cell->Caption().isEmpty() ? 0 : 1;
        QCOMPARE(named, int(groups.size()));
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // A row that cannot be saved keeps the user in it, each way of leaving
    // it tries again and names what is missing; one Esc leaves it, with
    // nothing written.
    void escapeLeavesARefusedRow_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("refusal");
        const QString unit = QStringLiteral("חלה חובת הזנה על שדה \"י\"מ\"");
        QTest::newRow("no unit, Down") << false << QString() << unit;
        QTest::newRow("no unit, a click on another row") << true << QString() << unit;
        // The refusal names the cell by its title under its band.
        QTest::newRow("letters as the price, Down") << false << QStringLiteral("abc")
                                                    << QStringLiteral("מחיר יחידה: יש להזין מספר בלבד");
    }
    void escapeLeavesARefusedRow()
    {
        QFETCH(bool, byClick);
        QFETCH(QString, price);
        QFETCH(QString, refusal);
        open();
        matrixView();
        TNukGrid *grid = page()->NukGrid4;
        TDataSet *rows = DM->Tb_KamInSp;
        const int before = rows->RecordCount();
        MessageCatcher catcher;
        const auto focused = [&] { return focusIn(grid); };
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Insert);
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        rows->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("010101009"));
        rows->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("אריחים"));
        if (!price.isEmpty()) {
            rows->FieldByName(QStringLiteral("Ym")).SetAsString(QStringLiteral("2"));
            grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Prc"))->Index());
            QTest::keyClicks(focused(), price);
        }
        const auto leave = [&] {
            if (byClick) {
                const int row = grid->currentIndex().row() == 0 ? 1 : 0;
                const QRect other = grid->visualRect(grid->model()->index(row, grid->ColumnByField(QStringLiteral("Teur"))->Index()));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
            } else {
                QTest::keyClick(focused(), Qt::Key_Down);
            }
        };
        // The refusal is a plain message, not the error window.
        leave();
        QTRY_COMPARE(catcher.messages, QStringList{refusal});
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        leave();
        QTRY_COMPARE(catcher.messages.size(), 2);
        QCOMPARE(catcher.messages.last(), refusal);
        QVERIFY(catcher.errors.isEmpty());
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        // One Esc, sent where the focus is.
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!rows->IsEditing());
        QCOMPARE(rows->RecordCount(), before);
        QVERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Sa='010101009'")).toInt(), 0);
        QCOMPARE(catcher.messages.size(), 2);
        QVERIFY(catcher.errors.isEmpty());
    }

    // A space's cell of an item in percent ("%") takes the percent typed;
    // a text that is no number, or one past the bound, is refused naming
    // the cell under its band, in the program's language, and nothing is
    // written.
    void percentCellRefusalNamesTheCell_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("letters") << false << QStringLiteral("abc") << QStringLiteral("S2 דירה 2: יש להזין מספר בלבד");
        QTest::newRow("letters, English") << true << QStringLiteral("abc") << QStringLiteral("S2 דירה 2: enter a number only");
        QTest::newRow("past the bound") << false << QStringLiteral("1e20")
                                        << QStringLiteral("S2 דירה 2: 1e20 גדול מדי: מספר מכיל עד 15 ספרות לפני הנקודה");
        QTest::newRow("with the percent sign") << false << QStringLiteral("30%") << QStringLiteral("S2 דירה 2: יש להזין מספר בלבד");
        QTest::newRow("a percent: taken") << false << QStringLiteral("30") << QString();
    }
    void percentCellRefusalNamesTheCell()
    {
        QFETCH(bool, english);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        open();
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Ym='%', Prc=1000 WHERE Tpr='0007' AND Sa='010101001'"));
        matrixView();
        TNukGrid *grid = page()->NukGrid4;
        TDataSet *rows = DM->Tb_KamInSp;
        QVERIFY(rows->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        MessageCatcher catcher;
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Sp_2"))->Index());
        // Key by key where the focus is: the first opens the cell's editor.
        for (const QChar c : typed)
            QTest::keyClick(focusIn(grid), c.toLatin1());
        QTest::keyClick(focusIn(grid), Qt::Key_Down);
        const QString stored = QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Tpr='0007' AND Sa='010101001' AND Sp='S2'");
        if (refusal.isEmpty()) {
            QTRY_VERIFY(!rows->IsEditing());
            QCOMPARE(m_db->value(stored).toDouble(), 0.3);
        } else {
            QTRY_COMPARE(catcher.messages, QStringList{refusal});
            QVERIFY(rows->IsEditing());
            QTest::keyClick(focusIn(grid), Qt::Key_Escape);
            QTest::keyClick(focusIn(grid), Qt::Key_Escape);
            QCOMPARE(m_db->value(stored).toDouble(), 2.0);
        }
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }

    // The unit cell shows and takes the unit's name, as the item list's unit
    // does: "m2" typed, key by key, is the unit named m2 (the first key no
    // longer goes to the codes, which are digits); a typed code still finds
    // its unit, shown by name. What is saved is the unit's code.
    void unitTakesItsName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name m2") << "m2" << "77" << "m2";
        QTest::newRow("name m3") << "m3" << "78" << "m3";
        QTest::newRow("code") << "2" << "2" << "מ\"ר";
    }
    void unitTakesItsName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        open();
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('2','מ\"ר'),('75','m'),('77','m2'),"
                                  "('78','m3') ON CONFLICT (Ym) DO UPDATE SET Teur=EXCLUDED.Teur"));
        DM->Tb_Ym->Close();
        DM->Tb_Ym->Open();
        matrixView();
        TNukGrid *grid = page()->NukGrid4;
        TDataSet *rows = DM->Tb_KamInSp;
        MessageCatcher catcher;
        const auto focused = [&] { return focusIn(grid); };
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Insert);
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        rows->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("010101009"));
        rows->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("אריחים"));
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("LookYm"))->Index());
        QTest::keyClicks(focused(), typed);
        QVERIFY(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
        QCOMPARE(grid->InplaceEditor()->text(), shown);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(rows->FieldByName(QStringLiteral("Ym")).AsString(), code);
        QCOMPARE(rows->FieldByName(QStringLiteral("LookYm")).AsString(), shown);
        rows->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Ym FROM nuk.ctKK WHERE Sa='010101009'")).toString(), code);
        QVERIFY(rows->Locate(QStringLiteral("Sa"), QStringLiteral("010101009")));
        QCOMPARE(rows->FieldByName(QStringLiteral("LookYm")).AsString(), shown);
        QVERIFY2(catcher.messages.isEmpty() && catcher.errors.isEmpty(),
                 qPrintable((catcher.messages + catcher.errors).join(QLatin1Char('|'))));
    }

    // Letters typed in a space's cell, then a press on the page bar beside
    // its handle: the move is refused once, and the bar, whose button the
    // refusal took, does not keep stepping and refusing again while the
    // message is up or after it. The page and the typed row stay for the
    // user to mend or leave.
    void pageBarRefusesOnce()
    {
        open();
        manyItems();
        matrixView();
        TNukGrid *grid = page()->NukGrid4;
        TDataSet *rows = DM->Tb_KamInSp;
        QSlider *bar = page()->TrackBar4;
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 0);
        MessageCatcher catcher;
        QApplication::setActiveWindow(m_main);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Sp_2"))->Index());
        // The message's window gave the focus back (offscreen windows are
        // activated by hand).
        const auto inGrid = [&] {
            QApplication::setActiveWindow(m_main);
            QWidget *w = QApplication::focusWidget();
            return w && (w == grid || grid->isAncestorOf(w));
        };
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        QVERIFY(inGrid());
        const QPoint groove(bar->isRightToLeft() ? 3 : bar->width() - 3, bar->height() / 2);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, groove);
        QTRY_VERIFY(!catcher.messages.isEmpty());
        // Longer than the bar's wait before it repeats a held press.
        QTest::qWait(1500);
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("S2 דירה 2: יש להזין מספר בלבד")});
        QCOMPARE(bar->value(), 0);
        QCOMPARE(DM->KamInSpItemPage, 0);
        QVERIFY(rows->IsEditing());
        QVERIFY(inGrid());
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, groove);
        QTest::qWait(100);
        QCOMPARE(catcher.messages.size(), 1);
        QCOMPARE(bar->value(), 0);
        QVERIFY(catcher.errors.isEmpty());
        // Esc takes back the letters, a second Esc leaves the row; the same
        // click then moves on a page, and the keys stay with the matrix.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(inGrid());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!rows->IsEditing());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, groove);
        QTRY_COMPARE(DM->KamInSpItemPage, 1);
        QCOMPARE(bar->value(), 1);
        QVERIFY(inGrid());
        QCOMPARE(catcher.messages.size(), 1);
    }

    // The item's control quantity: on a space contract it is the sum of the
    // spaces' and looks it, silver and read-only; on an ordinary contract it
    // is an edit like the others, also after a space contract was shown.
    void controlQuantityEditByContractKind()
    {
        MessageCatcher catcher;
        open();
        const QColor usual = QLineEdit().palette().color(QPalette::Base);
        const QColor silver(0xC0, 0xC0, 0xC0);
        for (const QString &tpr : {QStringLiteral("0001"), QStringLiteral("0007"), QStringLiteral("0001")}) {
            const bool space = tpr == QLatin1String("0007");
            contract(tpr);
            clickTab(m_main->PageControl1, space ? static_cast<QWidget *>(m_main->TabKK) : m_main->TabKK_Ragil);
            if (space)
                clickTab(m_main->PageControlKK, m_main->TabKK_Ragil);
            QVERIFY(m_main->IsKKRagilActive());
            if (!page()->SpeedButton7->isChecked())
                QTest::mouseClick(page()->SpeedButton7, Qt::LeftButton);
            clickTab(page()->PageControl3, page()->Tab_Sa_Bakara);
            QLineEdit *kamM = page()->DBEditKamM;
            QVERIFY(kamM);
            QTRY_VERIFY(kamM->isVisible());
            QCOMPARE(kamM->palette().color(QPalette::Base), space ? silver : usual);
            QCOMPARE(kamM->isReadOnly(), space);
            const QImage seen = kamM->grab().toImage();
            QCOMPARE(seen.pixelColor(4, 4), space ? silver : usual);
        }
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }
    // 253 items: the view shows 100 of them with the count of all, the page
    // bar moves between pages, a search finds an item on another page, and
    // what the grid does to every row and the workbook take every item,
    // back on the page after; a title sort runs over every item.
    void pagesOfItems()
    {
        MessageCatcher catcher;
        open();
        manyItems();
        matrixView();
        TDataSet *rows = DM->Tb_KamInSp;
        QSlider *bar = page()->TrackBar4;
        QLabel *count = page()->Label121;
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 2);
        QCOMPARE(count->text(), QStringLiteral("סעיפים \u20661–100\u2069 מתוך 253"));
        QCOMPARE(rows->RecordCount(), 100);
        bar->setValue(2);
        QCOMPARE(DM->KamInSpItemPage, 2);
        QCOMPARE(rows->RecordCount(), 53);
        QCOMPARE(count->text(), QStringLiteral("סעיפים \u2066201–253\u2069 מתוך 253"));
        // The grid's search of a code on the first page.
        TNukGrid *grid = page()->NukGrid4;
        QVariant code(QStringLiteral("020000010"));
        grid->BeforeLocateSrch(QStringLiteral("Sa"), code);
        QCOMPARE(bar->value(), 0);
        QVERIFY(rows->Locate(QStringLiteral("Sa"), QStringLiteral("020000010")));
        // A cell typed on the page lands on its item.
        rows->Edit();
        rows->FieldByName(QStringLiteral("Sp_2")).SetAsFloat(3);
        rows->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Sa='020000010' AND Sp='S2'")).toDouble(), 3.0);
        // Every row, then back on the page and the item.
        int all = 0;
        grid->RunOverAllRows([&] { all = rows->RecordCount(); });
        QCOMPARE(all, 253);
        QCOMPARE(rows->RecordCount(), 100);
        QCOMPARE(rows->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("020000010"));
        int exported = 0;
        TBoqPage::ExportGrid = [&](TNukGrid *) -> QString {
            exported = rows->RecordCount();
            return QStringLiteral("book.xlsx");
        };
        QCOMPARE(page()->SpeedButton34Click(), QStringLiteral("book.xlsx"));
        TBoqPage::ExportGrid = [](TNukGrid *) { return QString(); };
        QCOMPARE(exported, 253);
        QCOMPARE(rows->RecordCount(), 100);
        QCOMPARE(bar->value(), 0);
        // A title click orders every item, not the page's: down by code the
        // first row is the contract's last item and no page bar shows; a
        // second click is the codes' order again, in pages.
        QHeaderView *titles = grid->horizontalHeader();
        const auto clickCode = [&] {
            const int section = grid->ColumnByField(QStringLiteral("Sa"))->Index();
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                              QPoint(titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2, 5));
        };
        const auto sa = [&] { return rows->FieldByName(QStringLiteral("Sa")).AsString(); };
        clickCode();
        QCOMPARE(rows->RecordCount(), 253);
        rows->First();
        QCOMPARE(sa(), QStringLiteral("020000249"));
        rows->Last();
        QCOMPARE(sa(), QStringLiteral("010101001"));
        QVERIFY(bar->isHidden());
        clickCode();
        QCOMPARE(rows->RecordCount(), 100);
        rows->First();
        QCOMPARE(sa(), QStringLiteral("010101001"));
        QVERIFY(bar->isVisible());
        QCOMPARE(count->text(), QStringLiteral("סעיפים \u20661–100\u2069 מתוך 253"));
        // Back from the regular view, the page of the item it stood on.
        clickTab(m_main->PageControlKK, m_main->TabKK_Ragil);
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("020000240")));
        clickTab(m_main->PageControlKK, m_main->TabKK_Sp);
        QVERIFY(m_main->IsKKSpActive());
        QCOMPARE(bar->value(), 2);
        QCOMPARE(rows->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("020000240"));
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }
    // A move to another page of items leaves the grid where the user was
    // reading it: the code and description stay on screen beside the space
    // being typed, scrolled or not.
    void pageMoveKeepsTheView_data()
    {
        QTest::addColumn<int>("scrolled");
        QTest::newRow("at the codes") << 0;
        QTest::newRow("scrolled a little") << 40;
    }
    void pageMoveKeepsTheView()
    {
        QFETCH(int, scrolled);
        MessageCatcher catcher;
        open();
        manyItems();
        // Twenty spaces: wider than the screen.
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT '12','S'||s,'דירה '||s,1 "
                                  "FROM generate_series(5,20) s"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT '12','0007',0,"
                                  "'020000'||lpad(CAST(i AS text),3,'0'),'S'||s,1 FROM generate_series(0,249) i, "
                                  "generate_series(5,20) s"));
        matrixView();
        TNukGrid *grid = page()->NukGrid4;
        QSlider *bar = page()->TrackBar4;
        QScrollBar *h = grid->horizontalScrollBar();
        QVERIFY(h->maximum() > scrolled);
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Sp_2"))->Index());
        h->setValue(scrolled);
        QApplication::processEvents();
        const auto code = columnSpan(QStringLiteral("Sa")), space = columnSpan(QStringLiteral("Sp_2"));
        QVERIFY(code.first >= 0 && code.second <= page()->Panel52->width());
        const QPoint groove(bar->isRightToLeft() ? 3 : bar->width() - 3, bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, groove);
        QTRY_COMPARE(DM->KamInSpItemPage, 1);
        QApplication::processEvents();
        QCOMPARE(h->value(), scrolled);
        QCOMPARE(columnSpan(QStringLiteral("Sa")), code);
        QCOMPARE(columnSpan(QStringLiteral("Sp_2")), space);
        QCOMPARE(grid->SelectedIndex(), grid->ColumnByField(QStringLiteral("Sp_2"))->Index());
        QVERIFY2(catcher.errors.isEmpty(), qPrintable(catcher.errors.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_BoqPageMatrix)
#include "tst_BoqPageMatrix.moc"
