// The copy dialog of an item's analysis as a user meets it: the analysed
// items of the projects he may see, the filters narrowing them and hiding
// the columns they fix, the search that applies only while its button is
// down, the lines of the item under the cursor and the filters offered
// again at the next showing.
#include "ToolsTestModule.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/tools/CopyBpraz.h"
#include "core/lib/MultiLanguage.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

bool columnShown(TNukGrid *grid, const char *field)
{
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Columns(i).FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return grid->Columns(i).Visible;
    return false;
}

} // namespace

class tst_CopyBpraz : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { HebrewInterface = true; }

    void findTheSource()
    {
        ToolsTestModule m;
        // P1: a wall analysed, steel not; P2: an item whose lines are all 0;
        // P3 belongs to another user.
        m.db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','מגדל',1,0),('P2','קניון',1,0),('P3','זר',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','T1',0,'שלד',2,0,2,2,2,3,0,1,0,1),('P2','T2',0,'גמר',2,0,2,2,2,3,0,1,0,1),"
            "('P3','T3',0,'x',2,0,2,2,2,3,0,1,0,1);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug) VALUES "
            "('P1','T1',0,'01001','קיר בטון',10,100,1),('P1','T1',0,'01002','ברזל',1,1,1),"
            "('P2','T2',0,'02001','ריצוף',5,50,1),('P3','T3',0,'01001','קיר זר',1,1,1);"
            "INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','בטון'),('M2','אריח');"
            "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','T1','01001','M1',2,30),"
            "('P1','T1','01001','M2',1,5),('P2','T2','02001','M2',0,40),('P3','T3','01001','M1',1,1);"
            "INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('dana','P1'),('dana','P2')"));
        m.ui.allProjects = false;
        m.ui.user = QStringLiteral("dana");
        m.stand(QStringLiteral("P1"), QStringLiteral("T1"));
        TCopyBpraz dialog(*m.dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        TNukTable *q = dialog.Query;
        // Everything the user may see, with where each item comes from.
        QCOMPARE(column(*q, "Sa"), QStringLiteral("01001,02001"));
        QCOMPARE(column(*q, "Prc"), QStringLiteral("65,0"));
        QVERIFY(columnShown(dialog.NukGrid1, "TeurPr"));
        QVERIFY(columnShown(dialog.NukGrid1, "TeurTpr"));
        QVERIFY(!columnShown(dialog.NukGrid1, "Alut"));
        QVERIFY(!dialog.CheckBox2->isVisible());
        // The lines of the item under the cursor.
        q->First();
        QCOMPARE(column(*dialog.Tb_BprazDet, "Mash"), QStringLiteral("M1,M2"));
        QVERIFY(q->Locate(QStringLiteral("Sa"), QStringLiteral("02001")));
        QCOMPARE(column(*dialog.Tb_BprazDet, "Mash"), QStringLiteral("M2"));

        // A project chosen: its items only, its column hidden.
        QVERIFY(dialog.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P2")));
        dialog.NukListBoxNoDb1->OnChange(*dialog.NukListBoxNoDb1);
        QCOMPARE(column(*q, "Sa"), QStringLiteral("02001"));
        QVERIFY(!columnShown(dialog.NukGrid1, "TeurPr"));
        QVERIFY(columnShown(dialog.NukGrid1, "TeurTpr"));
        QCOMPARE(column(*dialog.Tb_Tpr, "Tpr"), QStringLiteral("-,T2"));

        // Back to all projects; a search text counts only with its button.
        dialog.Tb_Pr->First();
        dialog.NukListBoxNoDb1->OnChange(*dialog.NukListBoxNoDb1);
        dialog.FilterText->setText(QStringLiteral("קיר"));
        QCOMPARE(column(*q, "Sa"), QStringLiteral("01001,02001"));
        QTest::keyClick(dialog.FilterText, Qt::Key_Return);
        QVERIFY(dialog.FilterBtn->isChecked());
        QCOMPARE(column(*q, "Sa"), QStringLiteral("01001"));
        QTest::keyClick(dialog.FilterText, Qt::Key_Escape);
        QVERIFY(!dialog.FilterBtn->isChecked());
        QVERIFY(dialog.isVisible());
        QCOMPARE(column(*q, "Sa"), QStringLiteral("01001,02001"));

        // Quantity and cost, and the updated analysis with its copy box.
        QTest::mouseClick(dialog.CheckBox3, Qt::LeftButton);
        QVERIFY(columnShown(dialog.NukGrid1, "Alut"));
        QVERIFY(q->Locate(QStringLiteral("Sa"), QStringLiteral("01001")));
        QCOMPARE(q->FieldByName(QStringLiteral("Alut")).AsFloat(), 650.0);
        QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
        QVERIFY(dialog.CheckBox2->isVisible());
        QVERIFY(columnShown(dialog.NukGrid1, "UpdatedAlut"));

        // Closed on project P2: offered again at the next showing.
        QVERIFY(dialog.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P2")));
        dialog.NukListBoxNoDb1->OnChange(*dialog.NukListBoxNoDb1);
        dialog.reject();
        QCOMPARE(dialog.LastPr, QStringLiteral("P2"));
        dialog.show();
        QCOMPARE(CurrentText(dialog.Tb_Pr, "Pr"), QStringLiteral("P2"));
        QCOMPARE(column(*q, "Sa"), QStringLiteral("02001"));
        QCOMPARE(dialog.NukListBoxNoDb1->text(), QStringLiteral("קניון"));
        dialog.reject();
    }
    // 501 analysed items: the first 500 in the list's order; a search word
    // with a quote is a word, not SQL.
    void atMost500()
    {
        ToolsTestModule m;
        m.db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','T1',0,'x',2,0,2,2,2,3,0,1,0,1);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug) SELECT 'P1','T1',0,'01'||lpad(CAST(g AS text),3,'0'),"
            "'Wall '||g,1,1,1 FROM generate_series(1,501) g;"
            "UPDATE nuk.ctKK SET Teur='Wall''s end' WHERE Sa='01501';"
            "INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','x');"
            "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) SELECT Pr,Tpr,Sa,'M1',1,1 FROM nuk.ctKK"));
        m.stand(QStringLiteral("P1"), QStringLiteral("T1"));
        TCopyBpraz dialog(*m.dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Query->RecordCount(), 500);
        dialog.Query->Last();
        QCOMPARE(CurrentText(dialog.Query, "Sa"), QStringLiteral("01500"));
        dialog.FilterText->setText(QStringLiteral("wall's"));
        QTest::keyClick(dialog.FilterText, Qt::Key_Return);
        QCOMPARE(column(*dialog.Query, "Sa"), QStringLiteral("01501"));
    }
};

QTEST_MAIN(tst_CopyBpraz)
#include "tst_CopyBpraz.moc"
