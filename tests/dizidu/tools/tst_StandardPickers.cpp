// The standard chapter and sub-chapter pickers and the contract picker as
// their callers run them, and the chapter list's copy of picked standard
// chapters and sub-chapters into the contract: codes fitted to the
// contract's lengths, those already there skipped, Cancel copying nothing.
#include "ToolsTestModule.h"

#include "core/lib/MultiLanguage.h"
#include "dizidu/tools/HlpPrakim.h"
#include "dizidu/tools/SelectPrkPakalim.h"
#include "dizidu/tools/SelectTatPrkPakalim.h"
#include "dizidu/tools/SelectTpr.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Projects.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Once the picker shows: the codes it lists (key column), then the rows of
// the wanted codes marked and the button pressed.
template <typename Picker>
void whenShown(QStringList &listed, const char *key, const QStringList &wanted,
               std::function<QPushButton *(Picker &)> button)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=, &listed] {
        auto *picker = qobject_cast<Picker *>(QApplication::activeModalWidget());
        if (!picker || !picker->Tb->Active())
            return;
        timer->stop();
        timer->deleteLater();
        for (picker->Tb->First(); !picker->Tb->Eof(); picker->Tb->Next()) {
            const QString code = picker->Tb->FieldByName(QLatin1String(key)).AsString();
            listed << code;
            if (wanted.contains(code))
                picker->NukGrid1->SelectCurrentRow();
        }
        QTest::mouseClick(button(*picker), Qt::LeftButton);
    });
    timer->start(10);
}

} // namespace

class tst_StandardPickers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;

    QString rows(const QString &sql) { return m->db->value(sql).toString(); }

private Q_SLOTS:
    // P1/T1: chapter length 2, sub-chapter length 3, building 01 holding
    // chapter 02; P1/T2: chapter length 3.
    void init()
    {
        HebrewInterface = true;
        m = std::make_unique<ToolsTestModule>();
        m->db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower'),('P2','Other');"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa) VALUES ('P1','T1',0,'Frame',1,1,0,2,2,3,3,1,1,1,1),"
            "('P1','T2',0,'Long',2,1,0,2,3,2,3,1,1,1,1),('P1','T2',1,'Long at 1',2,1,0,2,3,2,3,1,1,1,1),"
            "('P2','T9',0,'Elsewhere',1,1,0,2,2,2,3,1,1,1,1);"
            "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','T1',0,'01','B1'),('P1','T2',0,'01','B1');"
            "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','T1',0,'01','02','Mine'),"
            "('P1','T2',0,'01','010','Ten')"));
        m->stand(QStringLiteral("P1"), QStringLiteral("T1"));
        m->dm->Projects->OpenMivnim(false);
        QVERIFY(m->dm->Tb_Mivnim->Locate(QStringLiteral("Mivne"), QStringLiteral("01")));
        m->dm->Projects->OpenPrakim(false);
    }
    void cleanup() { m.reset(); }

    // Three picked, one of them present: the other two added with their
    // standard names; Cancel adds nothing.
    void copyStandardChapters()
    {
        QStringList listed;
        whenShown<TSelectPrkPakalim>(listed, "Prk", {"01", "02", "99"},
                                     [](TSelectPrkPakalim &p) { return p.CancelBtn; });
        THlpPrakim::Instance()->CopyStandardChapters();
        QCOMPARE(listed.size(), 31);
        QCOMPARE(listed.first(), QStringLiteral("00"));
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Prk,',' ORDER BY Prk) FROM nuk.ctPrk WHERE Tpr='T1'")),
                 QStringLiteral("02"));
        listed.clear();
        whenShown<TSelectPrkPakalim>(listed, "Prk", {"01", "02", "99"}, [](TSelectPrkPakalim &p) { return p.OkBtn; });
        THlpPrakim::Instance()->CopyStandardChapters();
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Prk||':'||Teur,',' ORDER BY Prk) FROM nuk.ctPrk WHERE Tpr='T1'")),
                 QStringLiteral("01:עבודות עפר,02:Mine,99:חריגים"));
        QVERIFY(m->dm->Tb_Prk->Locate(QStringLiteral("Prk"), QStringLiteral("99")));
    }

    // The sub-chapters of the current chapter, fitted to the length 3;
    // a chapter code no standard chapter starts with lists nothing.
    void copyStandardSubChapters()
    {
        QVERIFY(m->dm->Tb_Prk->Locate(QStringLiteral("Prk"), QStringLiteral("02")));
        m->dm->Projects->OpenTatPrakim(false);
        QStringList listed;
        whenShown<TSelectTatPrkPakalim>(listed, "TatPrk", {"01", "02"}, [](TSelectTatPrkPakalim &p) { return p.OkBtn; });
        THlpPrakim::Instance()->CopyStandardSubChapters();
        QVERIFY(listed.contains(QStringLiteral("30")));
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(TatPrk||':'||Teur,',' ORDER BY TatPrk) FROM nuk.ctTatPrk "
                                     "WHERE Tpr='T1' AND Prk='02'")),
                 QStringLiteral("010:כללי,020:יסודות "));

        m->stand(QStringLiteral("P1"), QStringLiteral("T2"));
        m->dm->Projects->OpenMivnim(false);
        QVERIFY(m->dm->Tb_Mivnim->Locate(QStringLiteral("Mivne"), QStringLiteral("01")));
        m->dm->Projects->OpenPrakim(false);
        QVERIFY(m->dm->Tb_Prk->Locate(QStringLiteral("Prk"), QStringLiteral("010")));
        listed.clear();
        whenShown<TSelectTatPrkPakalim>(listed, "TatPrk", {}, [](TSelectTatPrkPakalim &p) { return p.OkBtn; });
        THlpPrakim::Instance()->CopyStandardSubChapters();
        QVERIFY(listed.isEmpty());
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM nuk.ctTatPrk WHERE Tpr='T2'")), QStringLiteral("0"));
    }

    // The caller's filter with :Pr, the project given; the result readable
    // after the picker closed.
    void contractPicker()
    {
        TSelectTpr picker(m->dm->DB);
        picker.Tb->SetWhereFilter(QStringLiteral("Num=0 AND Pr=:Pr"));
        picker.ProjectCode = QStringLiteral("P1");
        QStringList listed;
        whenShown<TSelectTpr>(listed, "Tpr", {"T2"}, [](TSelectTpr &p) { return p.OkBtn; });
        picker.Execute(QStringLiteral("Tpr"), true);
        QCOMPARE(listed, (QStringList{"T1", "T2"}));
        QCOMPARE(picker.ResultList, QStringLiteral("('T2')"));
        QCOMPARE(picker.DescResult, QStringLiteral("Long"));
        picker.ProjectCode = QStringLiteral("P2");
        listed.clear();
        whenShown<TSelectTpr>(listed, "Tpr", {}, [](TSelectTpr &p) { return p.OkBtn; });
        picker.Execute(QStringLiteral("Tpr"), true);
        QCOMPARE(listed, QStringList{QStringLiteral("T9")});
        QCOMPARE(picker.ResultList, QStringLiteral("('')"));
    }
};

QTEST_MAIN(tst_StandardPickers)
#include "tst_StandardPickers.moc"
