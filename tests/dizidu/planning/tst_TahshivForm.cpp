// The estimation page as a user meets it on a 1366×768 screen: group rows
// bold on light green with their clauses under them, the totals under the
// total column, inserting a clause where the user stands, moving rows with
// the buttons, the search box's keys, and the refusals (numbering off, a
// clause of several lines, no right).
#include "tests/support/Screen1366.h"

#include "dizidu/planning/TahshivForm.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <memory>

class tst_TahshivForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TTahshivForm> m_form;

    TTahshivForm &form() { return *m_form; }
    void open(bool autoNumbering = true)
    {
        m_db->exec(QStringLiteral("UPDATE Pr SET AutoSaDispCode=%1 WHERE Pr='P1'").arg(autoNumbering ? 1 : 0));
        m_form = std::make_unique<TTahshivForm>(*m_dm);
        m_form->Pr = QStringLiteral("P1");
        m_form->resize(1366, 650);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->FormShow();
        QCoreApplication::processEvents();
    }
    // The descriptions down the grid, as the user reads them.
    QStringList rows()
    {
        QStringList out;
        auto *model = form().NukGrid1->model();
        const int teur = form().NukGrid1->ColumnByField(QStringLiteral("Teur"))->Index();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, teur).data().toString();
        return out;
    }
    QString current() { return form().Tb->FieldByName(QStringLiteral("Teur")).AsString(); }
    void standOn(const QString &teur) { QVERIFY(form().Tb->Locate(QStringLiteral("Teur"), teur)); }
    QString codes()
    {
        return m_db->value(QStringLiteral("SELECT string_agg(Teur||'='||COALESCE(SaDisp,'-')||':'||COALESCE(Grp,'-'),' ' ORDER BY Teur) "
                                          "FROM bdgSa WHERE Pr='P1'")).toString();
    }
    void click(QToolButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

private Q_SLOTS:
    void initTestCase()
    {
        InstallPlanningFacet();
        SetExceptionHook([this](const QString &, const std::exception &e) { m_ui.errors << QString::fromUtf8(e.what()); });
    }
    void init()
    {
        HebrewInterface = true;
        m_ui = ScriptedContractsUi();
        m_ui.rights = {QStringLiteral("UpdateDiziduTkz")};
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("DELETE FROM Mam; INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (1,'2000-01-01',17)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','1010','Frame'),('P1','1020','Finish')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur,Grp) VALUES ('P1',1,'10010','Walls','1010'),"
                                  "('P1',2,'10020','Roof','1010'),('P1',3,'10030','Paint','1020'),('P1',4,'10040','Tiles','1020')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Fac,Tot) VALUES "
                                  "('P1',1,1,'blocks',10,250,80,2000),('P1',2,1,'a',1,1000,NULL,1000),('P1',2,2,'b',1,500,NULL,500)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgDirot (Pr,Dira,Prc) VALUES ('P1',1,11700)"));
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    void pageAsShown()
    {
        open();
        QCOMPARE(rows(), (QStringList{QStringLiteral("Frame"), QStringLiteral("Walls"), QStringLiteral("Roof"),
                                      QStringLiteral("Finish"), QStringLiteral("Paint"), QStringLiteral("Tiles")}));
        // The clause of two lines shows its total only.
        standOn(QStringLiteral("Roof"));
        QVERIFY(form().Tb->FieldByName(QStringLiteral("Kam")).IsNull());
        QCOMPARE(form().Tb->FieldByName(QStringLiteral("Alut")).AsFloat(), 1500.0);
        // A group header on light green while the user stands elsewhere.
        TNukGrid &grid = *form().NukGrid1;
        const int teur = grid.ColumnByField(QStringLiteral("Teur"))->Index();
        const QRect header = grid.visualRect(grid.model()->index(3, teur));
        const QImage shot = grid.viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(header.right() - 3, header.center().y()), QColor(0xD5, 0xFF, 0xD5));
        // Totals under the total column: expenses, income before VAT, profit.
        QCOMPARE(form().TotOutcome->text(), QStringLiteral("3,500"));
        QCOMPARE(form().TotIncome->text(), QStringLiteral("10,000"));
        QCOMPARE(form().TotProfit->text(), QStringLiteral("6,500"));
        const int alut = grid.ColumnByField(QStringLiteral("Alut"))->Index();
        // Every title in the interface's language, the total column's too.
        QCOMPARE(grid.model()->headerData(alut, Qt::Horizontal).toString(), QStringLiteral("סה\"כ"));
        const int columnLeft = grid.viewport()->mapToGlobal(QPoint(grid.horizontalHeader()->sectionViewportPosition(alut), 0)).x();
        QCOMPARE(form().TotOutcome->mapToGlobal(QPoint()).x(), columnLeft);
        QCOMPARE(form().TotOutcome->width(), grid.horizontalHeader()->sectionSize(alut));
        QVERIFY(form().TotProfit->isVisible());
        QVERIFY(form().TotOutcome->geometry().bottom() < form().TotProfit->geometry().top());
        // Each caption before its box in reading order, inside the page.
        QVERIFY(form().LabelProfit->x() > form().TotProfit->geometry().right());
        QVERIFY(form().LabelProfit->geometry().right() <= form().TotalsPanel->width());
    }

    void insertAndMove()
    {
        open();
        // A clause inserted while standing on "Paint" lands above it in its
        // group; everything is numbered again.
        standOn(QStringLiteral("Paint"));
        click(form().NukNavigator1->Button(TNukNavigator::nbInsert));
        QVERIFY(form().Tb->IsEditing());
        form().Tb->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Plaster"));
        form().Tb->FieldByName(QStringLiteral("Kam")).SetAsFloat(10);
        form().Tb->FieldByName(QStringLiteral("Prc")).SetAsFloat(250);
        form().Tb->FieldByName(QStringLiteral("Fac")).SetAsFloat(80);
        QCOMPARE(form().Tb->FieldByName(QStringLiteral("Alut")).AsFloat(), 2000.0);
        click(form().NukNavigator1->Button(TNukNavigator::nbPost));
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(rows(), (QStringList{QStringLiteral("Frame"), QStringLiteral("Walls"), QStringLiteral("Roof"),
                                      QStringLiteral("Finish"), QStringLiteral("Plaster"), QStringLiteral("Paint"),
                                      QStringLiteral("Tiles")}));
        QCOMPARE(current(), QStringLiteral("Plaster"));
        QCOMPARE(codes(), QStringLiteral("Paint=10040:1020 Plaster=10030:1020 Roof=10020:1010 Tiles=10050:1020 Walls=10010:1010"));
        QCOMPARE(form().TotOutcome->text(), QStringLiteral("5,500"));
        // Up past its header: the last clause of the group before.
        click(form().SpeedButton2);
        QCOMPARE(rows(), (QStringList{QStringLiteral("Frame"), QStringLiteral("Walls"), QStringLiteral("Roof"),
                                      QStringLiteral("Plaster"), QStringLiteral("Finish"), QStringLiteral("Paint"),
                                      QStringLiteral("Tiles")}));
        QCOMPARE(current(), QStringLiteral("Plaster"));
        // Down onto the next header: the first clause of that group.
        click(form().SpeedButton1);
        QCOMPARE(rows()[4], QStringLiteral("Plaster"));
        // Down again: past one neighbour.
        click(form().SpeedButton1);
        QCOMPARE(rows().mid(3), (QStringList{QStringLiteral("Finish"), QStringLiteral("Paint"), QStringLiteral("Plaster"),
                                             QStringLiteral("Tiles")}));
        // A group moved up takes its clauses along.
        standOn(QStringLiteral("Finish"));
        click(form().SpeedButton2);
        QCOMPARE(rows(), (QStringList{QStringLiteral("Finish"), QStringLiteral("Paint"), QStringLiteral("Plaster"),
                                      QStringLiteral("Tiles"), QStringLiteral("Frame"), QStringLiteral("Walls"),
                                      QStringLiteral("Roof")}));
        QCOMPARE(current(), QStringLiteral("Finish"));
        QCOMPARE(m_ui.errors, QStringList());
    }

    void searchKeys()
    {
        // Codes a renumbering has not seen yet.
        m_db->exec(QStringLiteral("UPDATE bdgSa SET SaDisp=CASE Sa WHEN 1 THEN '7' WHEN 2 THEN '9' WHEN 3 THEN '3' ELSE '5' END"));
        open();
        QTest::keyClicks(form().Edit1, QStringLiteral("l"));
        QTest::keyClick(form().Edit1, Qt::Key_Return);
        QVERIFY(form().SearchBtn->isChecked());
        QCOMPARE(rows(), (QStringList{QStringLiteral("Walls"), QStringLiteral("Tiles")}));
        QCOMPARE(form().TotOutcome->text(), QString());
        // Moving with the search on renumbers the whole project: the hidden
        // rows take codes that follow the order shown without the search.
        standOn(QStringLiteral("Walls"));
        click(form().SpeedButton1);
        QCOMPARE(codes(), QStringLiteral("Paint=10030:1020 Roof=10020:1010 Tiles=10040:1020 Walls=10025:1010"));
        QTest::keyClick(form().Edit1, Qt::Key_Escape);
        QVERIFY(!form().SearchBtn->isChecked());
        QCOMPARE(rows(), (QStringList{QStringLiteral("Frame"), QStringLiteral("Roof"), QStringLiteral("Walls"),
                                      QStringLiteral("Finish"), QStringLiteral("Paint"), QStringLiteral("Tiles")}));
        QCOMPARE(form().TotOutcome->text(), QStringLiteral("3,500"));
    }

    void refusals()
    {
        open(false);
        QVERIFY(!form().CheckBox1->isChecked());
        standOn(QStringLiteral("Walls"));
        click(form().SpeedButton1);
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("נדרש לאפשר מספור סעיפים אוטומטי")});
        QCOMPARE(rows()[1], QStringLiteral("Walls"));
        // Ticking the box stores the choice for the project.
        QTest::mouseClick(form().CheckBox1, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT AutoSaDispCode FROM Pr WHERE Pr='P1'")).toInt(), 1);
        standOn(QStringLiteral("Roof"));
        click(form().NukNavigator1->Button(TNukNavigator::nbEdit));
        QVERIFY(!form().Tb->IsEditing());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("קיים תחשיב מפורט. נא לעדכן ממסך סעיפי תקציב"));
        // Without the right nothing changes.
        m_ui.rights.clear();
        form().FormShow();
        QVERIFY(!form().SpeedButton1->isEnabled() && !form().SpeedButton2->isEnabled());
        QVERIFY(!form().NukNavigator1->isEnabled());
        QVERIFY(form().Tb->ReadOnlySet());
    }

    void englishCaptions()
    {
        HebrewInterface = false;
        open();
        QCOMPARE(form().layoutDirection(), Qt::LeftToRight);
        QCOMPARE(form().CheckBox1->text(), QStringLiteral("Enable automatic items numbering"));
        QCOMPARE(form().NukGrid1->ColumnByField(QStringLiteral("Fac"))->TitleCaption, QStringLiteral("Factor[%]"));
        const int alut = form().NukGrid1->ColumnByField(QStringLiteral("Alut"))->Index();
        QCOMPARE(form().NukGrid1->model()->headerData(alut, Qt::Horizontal).toString(), QStringLiteral("Total"));
        // Each caption before its box in reading order, inside the page.
        QVERIFY(form().LabelOutcome->geometry().right() < form().TotOutcome->x());
        QVERIFY(form().LabelOutcome->x() >= 0);
    }
};

QTEST_MAIN(tst_TahshivForm)
#include "tst_TahshivForm.moc"
