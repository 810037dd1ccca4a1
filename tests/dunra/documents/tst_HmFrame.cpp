// The invoices list of the main window offscreen on a real database: the
// number search, the signature choices with approval stations, the
// exceptions choice, the cost columns, the column choices a user keeps, and
// opening the invoice of the current row.
#include "dunra/documents/DM.h"
#include "dunra/documents/HmFrame.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/Main.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <memory>

using Dunra::THmFrame;

class tst_HmFrame : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::TMain> m_main;

    THmFrame &frame() { return *m_main->HmFrame; }
    void makeWindow()
    {
        m_dm->Invoices->SetupApprovalStations();
        m_main = std::make_unique<Dunra::TMain>(*m_dm);
        m_main->resize(1366, 740);
        m_main->FormShow();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QVERIFY(frame().isVisible());
    }
    QStringList listed()
    {
        QStringList invoices;
        TNukTable &list = *m_dm->Tb_Hm2;
        if (!list.Active())
            return invoices;
        for (list.First(); !list.Eof(); list.Next())
            invoices << list.FieldByName(QStringLiteral("Hm")).AsString();
        invoices.sort();
        return invoices;
    }
    void search(const QString &text)
    {
        frame().FilterText->clear();
        QTest::keyClicks(frame().FilterText, text);
        QTest::keyClick(frame().FilterText, Qt::Key_Return);
    }
    // A click on the box's mark, where a user clicks (the mark is at the
    // right in a right-to-left window).
    static void click(QAbstractButton *b)
    {
        const int x = b->isRightToLeft() ? b->width() - 8 : 8;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(x, b->height() / 2));
    }
    void clickChoice(QGroupBox *group, int item) { click(group->findChildren<QRadioButton *>().at(item)); }
    void invoice(const QString &hm, const QString &extra = {}, const QString &values = {})
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash%1) VALUES "
                                  "('P1',7,'%2','2026-01-05','2026-01-15','2026-02-28'%3)")
                       .arg(extra.isEmpty() ? QString() : QLatin1Char(',') + extra, hm,
                            values.isEmpty() ? QString() : QLatin1Char(',') + values));
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        HebrewInterface = true;
        QSettings(QStringLiteral("Nuk Systems"), QStringLiteral("Sorvek")).clear();
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=0"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
    }
    void cleanup()
    {
        m_main.reset();
        m_dm.reset();
        m_db.reset();
    }

    // An empty search box is told and the search button comes up again;
    // Escape ends a search and the filters list again.
    void emptySearch()
    {
        invoice(QStringLiteral("H1"));
        makeWindow();
        QCOMPARE(listed(), QStringList{"H1"});
        QCOMPARE(frame().Label7->text(), QStringLiteral("סה\"כ 1 חשבוניות"));
        search(QString());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("לא הוזנה חשבונית לחיפוש"));
        QVERIFY(!frame().FilterBtn->isChecked());
        search(QStringLiteral("H"));
        QVERIFY(frame().FilterBtn->isChecked());
        QCOMPARE(listed(), QStringList{"H1"});
        QTest::keyClick(frame().FilterText, Qt::Key_Escape);
        QVERIFY(!frame().FilterBtn->isChecked());
        QCOMPARE(listed(), QStringList{"H1"});
    }

    // Numbers that begin or end with the text; the text's own % and _ are
    // characters, not wildcards.
    void searchText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("12") << "12" << QStringList{"1234", "5612"};
        QTest::newRow("underscore") << "1_" << QStringList{"1_9"};
        QTest::newRow("percent") << "%" << QStringList{"%88"};
        QTest::newRow("quote") << "9'" << QStringList{};
    }
    void searchText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        for (const char *hm : {"1234", "5612", "5123", "1_9", "%88"})
            invoice(QLatin1String(hm));
        makeWindow();
        search(text);
        QCOMPARE(listed(), found);
        QVERIFY(m_ui.messages.isEmpty());
    }

    // A user on a slow line searching all projects and suppliers: more than
    // 100 numbers holding the text are refused with their count; 100 are
    // listed.
    void searchCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100") << 100 << false;
        QTest::newRow("101") << 101 << true;
    }
    void searchCount()
    {
        QFETCH(int, count);
        QFETCH(bool, refused);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash) SELECT 'P1',7,'7'||g||'7',"
                                  "'2026-01-05','2026-01-15','2026-02-28' FROM generate_series(1,%1) g")
                       .arg(count));
        makeWindow();
        m_ui.slowNet = true;
        m_main->FromMonth = MaxDate();
        m_main->ToMonth = MaxDate();
        m_ui.messages.clear();
        search(QStringLiteral("7"));
        if (refused) {
            QCOMPARE(m_ui.messages.value(0), QStringLiteral("יש 101 מספרי חשבוניות הכוללות את הספרות: \"7\"\n"
                                                            "נא הוסף ספרות נוספות לחיפוש"));
            QCOMPARE(listed().size(), 0);
        } else {
            QVERIFY(m_ui.messages.isEmpty());
            QCOMPARE(listed().size(), count);
        }
    }

    // "To handle" with three stations: the user's station not signed and
    // the one before it signed, not rejected, not moved to accounting; the
    // box limits it to the first three responsible users of the round.
    void toHandle_data()
    {
        QTest::addColumn<bool>("firstThree");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("first three") << true << QStringList{"B"};
        QTest::newRow("all ten") << false << QStringList{"B", "C"};
    }
    void toHandle()
    {
        QFETCH(bool, firstThree);
        QFETCH(QStringList, found);
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'Site'),(2,'Office'),(3,'Manager');"
            "INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName,UserName4) VALUES ('P1',1,1,'other',NULL),"
            "('P1',2,1,'dana',NULL),('P1',3,1,'boss','dana')"));
        const QString cols = QStringLiteral("SugSevev,htm1,htm2,htm3,tk_Nidha,WasMovedToHH");
        invoice(QStringLiteral("A"), cols, QStringLiteral("1,0,0,0,0,0"));
        invoice(QStringLiteral("B"), cols, QStringLiteral("1,1,0,0,0,0"));
        invoice(QStringLiteral("C"), cols, QStringLiteral("1,1,1,0,0,0"));
        invoice(QStringLiteral("D"), cols, QStringLiteral("1,1,0,0,0,1"));
        invoice(QStringLiteral("E"), cols, QStringLiteral("1,1,0,0,1,0"));
        invoice(QStringLiteral("F"), cols, QStringLiteral("2,1,0,0,0,0"));
        makeWindow();
        // A user responsible for a station starts on "to handle", with the
        // sign, refuse and hold buttons and the station columns.
        QCOMPARE(frame().Role(), int(THmFrame::RoleToHandle));
        QVERIFY(frame().SpeedButton1->isVisible() && frame().SpeedButton3->isVisible());
        QVERIFY(frame().NukGrid2->ColumnByField(QStringLiteral("htm3")));
        QCOMPARE(frame().NukGrid2->ColumnByField(QStringLiteral("htm2"))->TitleCaption, QStringLiteral("Office"));
        if (!firstThree)
            click(frame().CheckBox9);
        QCOMPARE(frame().CheckBox9->isChecked(), firstThree);
        QCOMPARE(listed(), found);
        // "Mine": every invoice of a round the user is responsible in but
        // the rejected one.
        clickChoice(frame().RadioGroup2, THmFrame::RoleMine);
        QCOMPARE(listed(), (QStringList{"A", "B", "C", "D"}));
        // "To transfer": the last station signed, not moved.
        clickChoice(frame().RadioGroup2, THmFrame::RoleToTransfer);
        QCOMPARE(listed(), QStringList{});
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET htm3=1 WHERE Hm IN ('C','D')"));
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        clickChoice(frame().RadioGroup2, THmFrame::RoleToTransfer);
        QCOMPARE(listed(), QStringList{"C"});
        // Days waiting: empty once the last station signed.
        QVERIFY(m_dm->Tb_Hm2->FieldByName(QStringLiteral("HatimaDays")).IsNull());
        clickChoice(frame().RadioGroup2, THmFrame::RoleRejected);
        QCOMPARE(listed(), QStringList{"E"});
    }

    // Without stations: no days waiting, and "to transfer" is every
    // invoice not moved to accounting.
    void noStations()
    {
        invoice(QStringLiteral("A"), QStringLiteral("WasMovedToHH"), QStringLiteral("0"));
        invoice(QStringLiteral("B"), QStringLiteral("WasMovedToHH"), QStringLiteral("1"));
        makeWindow();
        QVERIFY(!frame().SpeedButton1->isVisible());
        QVERIFY(!frame().NukGrid2->ColumnByField(QStringLiteral("HatimaDays")));
        clickChoice(frame().RadioGroup3, THmFrame::AllAccounting);
        QCOMPARE(listed(), (QStringList{"A", "B"}));
        for (TNukTable &list = *m_dm->Tb_Hm2; !list.Eof(); list.Next())
            QVERIFY(list.FieldByName(QStringLiteral("HatimaDays")).IsNull());
        clickChoice(frame().RadioGroup2, THmFrame::RoleToTransfer);
        QCOMPARE(listed(), QStringList{"A"});
    }

    // The exceptions choice lists an invoice with two such lines once, with
    // or without the cost columns, and the totals are of every line.
    void exceptions_data()
    {
        QTest::addColumn<bool>("cost");
        QTest::newRow("no cost") << false;
        QTest::newRow("cost") << true;
    }
    void exceptions()
    {
        QFETCH(bool, cost);
        invoice(QStringLiteral("TWO"));
        invoice(QStringLiteral("NONE"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Failed) VALUES "
            "('P1',7,'TWO',1,2,2,10,10,2),('P1',7,'TWO',2,3,3,10,10,3),('P1',7,'TWO',3,1,1,5,5,0),"
            "('P1',7,'NONE',1,1,1,1,1,1)"));
        makeWindow();
        if (cost)
            click(frame().CheckBox1);
        click(frame().E2);
        QVERIFY(frame().RadioButton2->isChecked());
        QCOMPARE(listed(), QStringList{"TWO"});
        TField &total = m_dm->Tb_Hm2->FieldByName(QStringLiteral("TotMugash"));
        if (cost)
            QCOMPARE(total.AsFloat(), 55.0);
        else
            QVERIFY(total.IsNull());
        // The cost columns show only with their box.
        const int at = frame().NukGrid2->ColumnByField(QStringLiteral("TotMeushar"))->Index();
        QCOMPARE(frame().NukGrid2->Columns(at).Visible, cost);
        click(frame().RadioButton1);
        QCOMPARE(listed(), (QStringList{"NONE", "TWO"}));
    }

    // The column boxes are kept for the user and come back at the next
    // start; a user with nothing kept starts with the boxes unchecked.
    void columnChoices()
    {
        invoice(QStringLiteral("H1"));
        makeWindow();
        QVERIFY(!frame().CheckBox2->isChecked());
        auto visible = [this](const char *field) {
            const TnukColumn *c = frame().NukGrid2->ColumnByField(QLatin1String(field));
            return c && c->Visible;
        };
        QVERIFY(!visible("Rem"));
        click(frame().CheckBox2);
        QVERIFY(visible("Rem"));
        m_main.reset();
        makeWindow();
        QVERIFY(frame().CheckBox2->isChecked());
        QVERIFY(!frame().CheckBox8->isChecked());
        QVERIFY(visible("Rem"));
        QVERIFY(!visible("Tash_Check"));
        // The filters sit above the list, the details below it, all on the
        // screen.
        QVERIFY(frame().GroupBox1->geometry().bottom() < frame().NukGrid2->geometry().top());
        QVERIFY(frame().NukGrid2->geometry().bottom() < frame().PageControl3->geometry().top());
        const QPoint corner = frame().PageControl3->mapTo(m_main.get(), QPoint(0, frame().PageControl3->height()));
        QVERIFY(corner.y() <= 740);
        const QWidget *search = frame().FilterBtn;
        QVERIFY(search->mapTo(m_main.get(), QPoint(search->width(), 0)).x() <= 1366);
    }

    // Double-click opens the form on the invoice itself; a change written
    // there is in the list when it comes back, on the same invoice.
    void openInvoice()
    {
        invoice(QStringLiteral("A"));
        invoice(QStringLiteral("B"), QStringLiteral("Rem"), QStringLiteral("'old'"));
        makeWindow();
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("B")));
        QString shown;
        m_main->ShowInvoiceForm = [this, &shown] {
            TNukTable &hm = *m_dm->Tb_Hm2;
            shown = hm.FieldByName(QStringLiteral("Hm")).AsString();
            hm.Edit();
            hm.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("new"));
            hm.Post();
            return true;
        };
        m_main->UpdateDocument();
        QCOMPARE(shown, QStringLiteral("B"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.Hm WHERE Hm='B'")).toString(), QStringLiteral("new"));
        QCOMPARE(listed(), (QStringList{"A", "B"}));
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("B"));
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("Rem")).AsString(), QStringLiteral("new"));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("בוצע"));
        // An invoice that does not exist: an empty list.
        frame().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("NOPE"));
        QVERIFY(m_dm->Tb_Hm2->IsEmpty());
        QVERIFY(m_dm->Tb_HmDet2->IsEmpty());
    }
};

QTEST_MAIN(tst_HmFrame)
#include "tst_HmFrame.moc"
