// The quantity detail of a sub-project: control quantities beside the
// contract, executed and budget ones, ordered by the budget's difference;
// the edit of a control quantity by right, refused over a reported
// quantity, written with the item's approval check in one transaction (a
// failure shows the stored value again), marking the quantities stale.
#include "dizidu/tools/PerutKam.h"

#include "ToolsTestModule.h"

#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

class tst_PerutKam : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;

    std::unique_ptr<TPerutKam> open(const QString &tpr, const QString &sp = QString())
    {
        m->stand(QStringLiteral("P1"), tpr);
        m->dm->Tb_SpWA->Close();
        m->dm->Tb_SpWA->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        m->dm->Tb_SpWA->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        m->dm->Tb_SpWA->Open();
        if (!sp.isEmpty())
            m->dm->Tb_SpWA->Locate(QStringLiteral("Sp"), sp);
        else
            m->dm->Tb_SpWA->Close(); // "<כולם>"
        auto w = std::make_unique<TPerutKam>(*m->dm);
        w->NukMonth1->SetAsDateTime(QDate(2025, 6, 1));
        w->FillTempPerutKam();
        w->OpenQuery();
        return w;
    }
    static QString rows(TPerutKam &w, const char *field)
    {
        return column(*w.Query, field);
    }
    static QString total(TPerutKam &w, const char *field)
    {
        QLineEdit *box = w.TotalsPanel->Box(QLatin1String(field));
        return box ? box->text() : QStringLiteral("?");
    }
    bool columnShown(TPerutKam &w, const char *field)
    {
        for (int i = 0; i < w.NukGrid1->ColumnCount(); ++i)
            if (w.NukGrid1->Columns(i).FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return w.Query->FieldByName(QLatin1String(field)).Visible;
        return false;
    }
    QString stored(const QString &tpr, const QString &sa)
    {
        return m->db->value(QStringLiteral("SELECT concat_ws('|',COALESCE(KamM::text,'null'),KamM_IsSofi) FROM nuk.ctKK "
                                           "WHERE Pr='P1' AND Tpr='%1' AND Sa='%2' AND Num=0").arg(tpr, sa))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m = std::make_unique<ToolsTestModule>();
        m->db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m->db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,DivOver100Int,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
            "WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,'Plain',2,1,0,2,0,0,0,3,0,0,0,1),"
            "('P1','T2',0,'Spaces',2,1,1,2,0,0,0,3,0,0,0,1)"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','Flat 1'),('P1','S2','Flat 2')"));
        // 001: control 12 over contract 10 (difference 200); 002: no
        // control quantity; 003: no price; 004: control 30 over 20 (100).
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,KamM,Prc,DoSikum) VALUES "
                                   "('P1','T1',0,'001','a','M',1,10,12,100,1),('P1','T1',0,'002','b','M',1,5,NULL,10,1),"
                                   "('P1','T1',0,'003','c','M',1,1,NULL,NULL,1),('P1','T1',0,'004','d','M',1,20,30,10,1),"
                                   "('P1','T2',0,'001','e','M',1,0,NULL,10,1)"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES "
                                   "('P1','T2',0,'001','S1',4,6),('P1','T2',0,'001','S2',3,NULL)"));
        m->ui.rights << QStringLiteral("UpdateKamM");
    }
    void cleanup() { m.reset(); }

    void quantitiesAndOrder()
    {
        auto w = open(QStringLiteral("T1"));
        // Largest difference first, the one without a price last.
        QCOMPARE(rows(*w, "Sa"), QStringLiteral("001,004,002,003"));
        QCOMPARE(rows(*w, "KamM"), QStringLiteral("12,30,-,-"));
        QCOMPARE(rows(*w, "A_M"), QStringLiteral("1200,300,50,-"));
        QCOMPARE(rows(*w, "Hefresh"), QStringLiteral("200,100,0,-"));
        QVERIFY(columnShown(*w, "KamM_IsSofi"));
        // The control quantity is typed in the grid.
        QVERIFY(!w->NukGrid1->ReadOnly);
        QCOMPARE(total(*w, "A_Hoz"), QStringLiteral("1,250"));
        QCOMPARE(total(*w, "Hefresh"), QStringLiteral("300"));
        // Only items whose budget differs from the contract, totals alike.
        w->CheckBox1->setChecked(true);
        QCOMPARE(rows(*w, "Sa"), QStringLiteral("001,004"));
        QCOMPARE(total(*w, "A_Hoz"), QStringLiteral("1,200"));
    }

    // The executed quantity counts the bills of the chosen month (dated
    // the 15th) and those before it, not the next month's.
    void executedUpToTheMonth()
    {
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak,Sofi) VALUES "
                                   "('P1','T1',1,'2025-05-15',1,0),('P1','T1',2,'2025-06-15',1,0),('P1','T1',3,'2025-07-15',1,0)"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                   "('P1','T1',1,'001',2,100),('P1','T1',2,'001',5,100),('P1','T1',3,'001',9,100)"));
        auto w = open(QStringLiteral("T1"));
        QCOMPARE(w->Query->FieldByName(QStringLiteral("KamBtz")).AsFloat(), 5.0);
    }

    // "<כולם>" in a contract by spaces: summed over the spaces (control 6
    // and, where a space has none, its contract 3), no final column, no edit.
    void allSpaces()
    {
        auto w = open(QStringLiteral("T2"));
        QCOMPARE(rows(*w, "KamHoz"), QStringLiteral("7"));
        QCOMPARE(rows(*w, "KamM"), QStringLiteral("9"));
        QVERIFY(!columnShown(*w, "KamM_IsSofi"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, w->Query->Edit());
        QCOMPARE(m->ui.messages, QStringList{QStringLiteral("לא ניתן לעדכן כמות לבקרה בתת פרויקט חללי ללא בחירת חלל.")});
        // One space: its own quantities, editable, written to that space.
        auto one = open(QStringLiteral("T2"), QStringLiteral("S2"));
        QCOMPARE(rows(*one, "KamM"), QStringLiteral("-"));
        QVERIFY(columnShown(*one, "KamM_IsSofi"));
        one->Query->Edit();
        one->Query->FieldByName(QStringLiteral("KamM")).SetAsFloat(5);
        one->Query->Post();
        QCOMPARE(m->db->value(QStringLiteral("SELECT string_agg(Sp||':'||COALESCE(KamM::text,'null'),',' ORDER BY Sp) "
                                             "FROM nuk.ctKam")).toString(),
                 QStringLiteral("S1:6,S2:5"));
    }

    // The control quantity typed in the grid as a user types it: clicked,
    // typed, then the next row; every digit reaches the cell.
    void typedInTheGrid()
    {
        auto w = open(QStringLiteral("T1"));
        w->resize(1366, 768);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->FillTempPerutKam();
        w->OpenQuery();
        int kamM = -1;
        for (int i = 0; i < w->NukGrid1->ColumnCount(); ++i)
            if (w->NukGrid1->Columns(i).FieldName.compare(QLatin1String("KamM"), Qt::CaseInsensitive) == 0)
                kamM = i;
        QVERIFY(kamM >= 0);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const QRect cell = w->NukGrid1->visualRect(w->NukGrid1->model()->index(2, kamM));
        QTest::mouseClick(w->NukGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(w->Query->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("002"));
        // Each key to the widget that has the focus, as the keyboard sends it.
        for (const QChar c : QStringLiteral("16"))
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTRY_COMPARE(stored(QStringLiteral("T1"), QStringLiteral("002")), QStringLiteral("16|0"));
        // The row's amount follows without reopening the window: 16 × 10.
        QTRY_VERIFY(!w->RefillMark);
        QVERIFY(w->Query->Locate(QStringLiteral("Sa"), QStringLiteral("002")));
        QCOMPARE(w->Query->FieldByName(QStringLiteral("A_M")).AsFloat(), 160.0);
    }

    // Edits: without the right none; the cleared quantity stored as null;
    // a reported 12 over a control 10 refused; a failing approval check
    // writes nothing and shows the stored value; a post marks the item
    // quantities stale and the next open refills.
    void editing()
    {
        m->ui.rights.clear();
        auto w = open(QStringLiteral("T1"));
        QVERIFY(w->Query->Locate(QStringLiteral("Sa"), QStringLiteral("001")));
        QVERIFY_THROWS_EXCEPTION(NukAbort, w->Query->Edit());
        QCOMPARE(m->ui.messages.value(0), QStringLiteral("אין לך הרשאה לעדכן כמות לבקרה ממסך זה."));
        m->ui.rights << QStringLiteral("UpdateKamM");
        m->ui.messages.clear();

        w->Query->Edit();
        w->Query->FieldByName(QStringLiteral("KamM")).Clear();
        m->dm->BprazStale = false;
        w->Query->Post();
        QCOMPARE(stored(QStringLiteral("T1"), QStringLiteral("001")), QStringLiteral("null|0"));
        QVERIFY(m->dm->BprazStale);
        QVERIFY(w->RefillMark);
        w->OpenQuery();
        QVERIFY(!w->RefillMark);
        QVERIFY(w->Query->Locate(QStringLiteral("Sa"), QStringLiteral("001")));
        QVERIFY(w->Query->FieldByName(QStringLiteral("KamM")).IsNull());
        QCOMPARE(w->Query->FieldByName(QStringLiteral("A_M")).AsFloat(), 1000.0);

        m->db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T1',1,'004',12)"));
        QVERIFY(w->Query->Locate(QStringLiteral("Sa"), QStringLiteral("004")));
        w->Query->Edit();
        w->Query->FieldByName(QStringLiteral("KamM")).SetAsFloat(10);
        QVERIFY_THROWS_EXCEPTION(NukAbort, w->Query->Post());
        QVERIFY(m->ui.messages.value(0).startsWith(QStringLiteral("כמות דיווח גדולה מכמות")));
        w->Query->Cancel();
        QCOMPARE(stored(QStringLiteral("T1"), QStringLiteral("004")), QStringLiteral("30|0"));

        // Too many digits for the item's approval check.
        w->Query->Edit();
        w->Query->FieldByName(QStringLiteral("KamM")).SetAsFloat(1e17);
        QVERIFY_THROWS_EXCEPTION(NukError, w->Query->Post());
        QCOMPARE(stored(QStringLiteral("T1"), QStringLiteral("004")), QStringLiteral("30|0"));
        QCOMPARE(w->Query->FieldByName(QStringLiteral("KamM")).AsFloat(), 30.0);
    }
};

QTEST_MAIN(tst_PerutKam)
#include "tst_PerutKam.moc"
