// Page switches of the sub-project window as a user clicks them: the
// resources read afresh on each switch and the current resource and item
// kept; the BoQ views open their items once; the back-to-back page takes
// the loading and bill text of the expense contracts; the bills pages of a
// window whose program lacks the bills part say so.
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"
#include "tests/support/AllRights.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBox.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QRegularExpression>
#include <QTest>

namespace {

class FakeIndexService : public TIndexServiceClient
{
public:
    QByteArray GetText(const QString &) override { throw std::runtime_error("offline"); }
};

// Counts the BoQ totals the data module computes and shows.
class CountingMain : public QuietMain
{
public:
    int totals = 0;
    void ShowBoqTotal(const QString &text) override
    {
        ++totals;
        QuietMain::ShowBoqTotal(text);
    }
};

// Project 12: an ordinary contract with four items, a space contract with
// two items over ten spaces, a framework contract, an income contract with
// back to back; two resources.
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
        "('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0005',0,'מסגרת חשמל','קבלן ה',3,1,0,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0007',0,'ריצוף לפי חללים','קבלן ז',3,0,1,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0009',0,'הכנסות','יזם',1,0,0,1,100,1,2,2,2,3,1,1,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) VALUES "
                           "('12','0001',0,'010101001','בטון','m3',10,100,1,1),"
                           "('12','0001',0,'010101002','ברזל','ton',2,1000,1,1),"
                           "('12','0001',0,'010201001','טיח','m2',50,20,1,1),"
                           "('12','0001',0,'020101001','ריצוף','m2',30,40,1,1),"
                           "('12','0007',0,'010101001','אריחים','m2',0,50,1,1),"
                           "('12','0007',0,'010101002','פנלים','m',0,20,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT '12','S'||lpad(CAST(s AS text),3,'0'),"
                           "'חלל '||s,1 FROM generate_series(1,10) s"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,"
                           "'S'||lpad(CAST(s AS text),3,'0'),s FROM nuk.ctKK k, generate_series(1,10) s "
                           "WHERE k.Tpr='0007'"));
    db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('R1','בטון'),('R2','ברזל')"));
}

void clickTab(TPageControl *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

QString currentText(TDataSet *ds, const char *field)
{
    return ds->FieldByName(QLatin1String(field)).AsString();
}

} // namespace

class tst_MainPageSwitch : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    CountingMain *m_main = nullptr;
    FakeIndexService m_index;
    AllRights m_rights;

    void open(const QString &tpr)
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        ResetCustomerNumberCache();
        m_main = new CountingMain;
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
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
    }
    QWidget *boqTab() const
    {
        return m_main->PageControl1->indexOf(m_main->TabKK_Ragil) >= 0 ? m_main->TabKK_Ragil
                                                                         : static_cast<QWidget *>(m_main->TabKK);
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
        ResetCustomerNumberCache();
    }

    // A resource another user adds shows after the next switch, and neither
    // the current resource nor the item the user stood on moves.
    void switchReadsResourcesAfreshAndKeepsPlace_data()
    {
        QTest::addColumn<QString>("away");
        QTest::newRow("to the contract page") << QStringLiteral("TabHoz");
        // An ordinary contract's reports stand on the main pages themselves.
        QTest::newRow("to the execution reports") << QStringLiteral("TabDiv_Ragil");
    }
    void switchReadsResourcesAfreshAndKeepsPlace()
    {
        QFETCH(QString, away);
        open(QStringLiteral("0001"));
        auto *awayPage = m_main->PageControl1->findChild<QWidget *>(away);
        clickTab(m_main->PageControl1, boqTab());
        QVERIFY(m_main->IsKKRagilActive());
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("010201001")));
        QVERIFY(DM->Tb_Mash->Active());
        QVERIFY(DM->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("R2")));
        QCOMPARE(DM->Tb_Mash->RecordCount(), 2);

        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('R3','טיח')"));
        clickTab(m_main->PageControl1, awayPage);
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(awayPage));
        QCOMPARE(DM->Tb_Mash->RecordCount(), 3);
        QCOMPARE(currentText(DM->Tb_Mash, "Mash"), QStringLiteral("R2"));

        clickTab(m_main->PageControl1, boqTab());
        QVERIFY(m_main->IsKKRagilActive());
        QCOMPARE(currentText(DM->Tb_KK, "Sa"), QStringLiteral("010201001"));
        QCOMPARE(currentText(DM->Tb_Mash, "Mash"), QStringLiteral("R2"));
        QVERIFY(DM->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("R3")));
    }

    // Each BoQ view opens its items and computes its total once per switch.
    void boqViewOpensItsItemsOnce_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("matrix");
        QTest::newRow("regular view") << QStringLiteral("0001") << false;
        QTest::newRow("matrix view") << QStringLiteral("0007") << true;
    }
    void boqViewOpensItsItemsOnce()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, matrix);
        open(tpr);
        TDataSet *items = matrix ? static_cast<TDataSet *>(DM->Tb_KamInSp) : static_cast<TDataSet *>(DM->Tb_KK);
        int opens = 0;
        auto before = items->AfterOpen;
        items->AfterOpen = [&opens, before](TDataSet &ds) {
            ++opens;
            if (before)
                before(ds);
        };
        m_main->totals = 0;
        if (matrix) {
            clickTab(m_main->PageControl1, m_main->TabKK);
            QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(m_main->TabKK));
            // The page may come up on its matrix view already; if not, the
            // switch counted is the one to the matrix.
            if (!m_main->IsKKSpActive()) {
                opens = 0;
                m_main->totals = 0;
                clickTab(m_main->PageControlKK, m_main->TabKK_Sp);
            }
            QVERIFY(m_main->IsKKSpActive());
        } else {
            clickTab(m_main->PageControl1, boqTab());
            QVERIFY(m_main->IsKKRagilActive());
        }
        QCOMPARE(opens, 1);
        QCOMPARE(m_main->totals, 1);
        QVERIFY(items->Active() && !items->IsEmpty());
        // The frame's filter and totals panel stands on the view.
        QWidget *view = matrix ? m_main->TabKK_Sp : m_main->TabKK_Ragil;
        QVERIFY(view->isAncestorOf(m_main->Panel3));
        QVERIFY(m_main->Panel3->isVisible() && m_main->Panel55->isVisible());
        QVERIFY(!m_main->Edit2->text().isEmpty());
        items->AfterOpen = before;
    }

    // A control's name finds that control: the window looks its controls up
    // by name (rights, captions, borrowed panels), so no two pages may give
    // the same one.
    void namedControlsAreOneEach()
    {
        open(QStringLiteral("0001"));
        const QRegularExpression designName(QStringLiteral("^[A-Za-z]+[0-9]+[A-Za-z]?$"));
        QHash<QString, int> seen;
        for (QWidget *w : m_main->findChildren<QWidget *>()) {
            // A submenu and its menu item share their name by design.
            if (qobject_cast<QMenu *>(w) || w->objectName().startsWith(QLatin1String("Item")))
                continue;
            if (designName.match(w->objectName()).hasMatch())
                ++seen[w->objectName()];
        }
        QStringList twice;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (it.value() > 1)
                twice << it.key();
        }
        twice.sort();
        QCOMPARE(twice, QStringList());
        // The settings page's approval-round box is the one its name finds;
        // the contract page's own shows the same field.
        auto *settingsRound = m_main->findChild<TNukListBox *>(QStringLiteral("NukListBox15"));
        QVERIFY(settingsRound && m_main->TabPratim->isAncestorOf(settingsRound));
        QCOMPARE(settingsRound->DataField(), QStringLiteral("LookSevev"));
        auto *contractRound = m_main->findChild<TNukListBox *>(QStringLiteral("NukListBoxSugSevev"));
        QVERIFY(contractRound && m_main->TabHoz->isAncestorOf(contractRound));
        QCOMPARE(contractRound->DataField(), QStringLiteral("LookSevev"));
    }

    // The back-to-back page of an income contract: usable at once, its
    // grid lists every expense contract of the project with its contractor
    // and takes the loading percent and the bill text the contract's bills
    // read; both cleared, the link is gone and the contract still listed.
    void backToBackGrid()
    {
        open(QStringLiteral("0009"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Adish,Status) VALUES "
                                  "('12','0011',0,'אינסטלציה','קבלן יא',2,0,1),('12','0012',0,'תוספת','קבלן יב',2,1,1)"));
        TSubprojectPage *sheet = m_main->Tab_B2B;
        const int index = m_main->PageControl1->indexOf(sheet);
        QVERIFY(m_main->PageControl1->isTabVisible(index));
        QVERIFY(sheet->Available());
        QCOMPARE(m_main->PageControl1->tabToolTip(index), QString());
        clickTab(m_main->PageControl1, sheet);
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(sheet));
        QVERIFY(sheet->Content->isEnabled());
        auto *g = m_main->findChild<TNukGrid *>(QStringLiteral("NukGrid31"));
        QVERIFY(g && g->isVisible() && sheet->isAncestorOf(g));
        QCOMPARE(DM->Tb_B2B->RecordCount(), 1);
        QCOMPARE(currentText(DM->Tb_B2B, "TprKbl"), QStringLiteral("0011"));
        QCOMPARE(currentText(DM->Tb_B2B, "Hoz_KblName"), QStringLiteral("קבלן יא"));

        const auto typeInto = [g](const char *field, const QString &text) {
            g->setFocus();
            g->SetSelectedIndex(g->ColumnByField(QLatin1String(field))->Index());
            QTest::keyClick(g, Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            if (text.isEmpty())
                QTest::keyClick(editor, Qt::Key_Delete);
            else
                QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
        };
        const QString stored = QStringLiteral("SELECT COALESCE(string_agg(concat_ws('/',TprKbl,AhuzTosefet,Teur),';'),'') "
                                              "FROM nuk.ctB2B WHERE Pr='12' AND Tpr='0009'");
        // The contract's own columns are not the user's to change.
        g->SetSelectedIndex(g->ColumnByField(QStringLiteral("Hoz_KblName"))->Index());
        QVERIFY(g->ColumnByField(QStringLiteral("Hoz_KblName"))->ReadOnly);
        typeInto("AhuzTosefet", QStringLiteral("12.5"));
        typeInto("Teur", QStringLiteral("Plumbing works"));
        DM->Tb_B2B->CheckBrowseMode();
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("0011/12.5/Plumbing works"));
        typeInto("AhuzTosefet", QString());
        typeInto("Teur", QString());
        DM->Tb_B2B->CheckBrowseMode();
        QCOMPARE(m_db->value(stored).toString(), QString());
        QCOMPARE(DM->Tb_B2B->RecordCount(), 1);
    }

    // Without the bills part (this test installs none), a bills page the
    // user clicks shows the refusal naming the missing part, in the
    // interface's language, over its controls, which stay disabled.
    void billsPagesSayThePartIsMissing_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bills, Hebrew") << QStringLiteral("TabHH") << QStringLiteral("NukGrid5") << QStringLiteral("0001")
                                       << true << QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא חלק החשבונות.");
        QTest::newRow("bills, English")
            << QStringLiteral("TabHH") << QStringLiteral("NukGrid5") << QStringLiteral("0001") << false
            << QStringLiteral("This order cannot run: the program was started without the bills part.");
        QTest::newRow("framework bills, Hebrew")
            << QStringLiteral("TabHeshMisgeret") << QStringLiteral("NukGrid20") << QStringLiteral("0005") << true
            << QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא חלק חשבונות המסגרת.");
        QTest::newRow("framework bills, English")
            << QStringLiteral("TabHeshMisgeret") << QStringLiteral("NukGrid20") << QStringLiteral("0005") << false
            << QStringLiteral("This order cannot run: the program was started without the framework bills part.");
    }
    void billsPagesSayThePartIsMissing()
    {
        QFETCH(QString, page);
        QFETCH(QString, grid);
        QFETCH(QString, tpr);
        QFETCH(bool, hebrew);
        QFETCH(QString, shown);
        HebrewInterface = hebrew;
        open(tpr);
        auto *sheet = m_main->findChild<TSubprojectPage *>(page);
        QVERIFY(sheet);
        QVERIFY(m_main->PageControl1->isTabVisible(m_main->PageControl1->indexOf(sheet)));
        clickTab(m_main->PageControl1, sheet);
        QApplication::processEvents();
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(sheet));
        QVERIFY(!sheet->Available());
        auto *note = sheet->findChild<QLabel *>(page + QStringLiteral("_Note"));
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), shown);
        QCOMPARE(sheet->Content->toolTip(), shown);
        auto *bills = sheet->findChild<TNukGrid *>(grid);
        QVERIFY(bills);
        QVERIFY(!bills->isEnabled());
    }
};

QTEST_MAIN(tst_MainPageSwitch)
#include "tst_MainPageSwitch.moc"
