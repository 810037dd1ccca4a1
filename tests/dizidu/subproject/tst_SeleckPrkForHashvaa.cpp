// The comparison's chapter picker: each chapter code once over all
// buildings (with the largest description), a building's own chapters when
// one is current, and the last choice picked again on the next showing.
#include "dizidu/subproject/SeleckPrkForHashvaa.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

// Fills a test database with one contract, then drives a modal picker through its own controls and
// compares the rows it offered with the choice it returned. The picker takes its scope from the
// shared data module, so the state of Tb_Mivnim before each showing decides which chapters appear.
// One picker object serves all three showings in a fixed order, because the later checks rely on
// the choice made in the first.
class tst_SeleckPrkForHashvaa : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Shows the picker; inside, reads its rows and acts; then OK.
    QString run(TSeleckPrkForHashvaa &picker, const std::function<void()> &act = {})
    {
        QString rows;
        // Queued before Execute, which holds this function until OK is clicked; the timer fires
        // inside that wait, so the captured locals are still alive.
        QTimer::singleShot(0, &picker, [&] {
            for (picker.Tb->First(); !picker.Tb->Eof(); picker.Tb->Next())
                rows += picker.Tb->FieldByName(QStringLiteral("Prk")).AsString() + QLatin1Char(':')
                        + picker.Tb->FieldByName(QStringLiteral("Teur")).AsString() + QLatin1Char(' ');
            // The walk leaves the table past its last row, so it goes back to the first before the
            // caller's action and OK.
            picker.Tb->First();
            if (act)
                act();
            QTest::mouseClick(picker.OkBtn, Qt::LeftButton);
        });
        picker.Execute(QStringLiteral("Prk"), true);
        return rows.trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur) VALUES ('P1','T1',0,1,0,2,2,2,3,1,1,0,1,'main')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','T1',0,'A1','east'),"
                                  "('P1','T1',0,'A2','west')"));
        // Code 01 stands in both buildings with different texts, and "walls west" sorts after
        // "walls", so it is the one expected. Code 03 exists only under Num 1 and must not be
        // listed.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','T1',0,'A1','01','walls'),"
                                  "('P1','T1',0,'A2','01','walls west'),('P1','T1',0,'A1','02','roof'),"
                                  "('P1','T1',1,'A1','03','frozen')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void chaptersAndLastChoice()
    {
        TSeleckPrkForHashvaa picker(*m_dm);
        picker.resize(400, 300);
        QCOMPARE(picker.windowTitle(), QStringLiteral("פרקים להשוואה"));
        // No building chosen: one row per code.
        m_dm->Tb_Mivnim->Close();
        const QString rows = run(picker, [&] {
            TNukGrid *g = picker.NukGrid1;
            // Model row 1 is the second line, chapter 02. The click goes to the viewport because
            // visualRect gives viewport coordinates.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(g->model()->index(1, 0)).center());
        });
        QCOMPARE(rows, QStringLiteral("01:walls west 02:roof"));
        QCOMPARE(picker.Result, QStringList{QStringLiteral("02")});
        // Shown again and closed at once: the same choice.
        run(picker);
        QCOMPARE(picker.Result, QStringList{QStringLiteral("02")});
        QCOMPARE(picker.ResultList, QStringLiteral("('02')"));

        // The current building's chapters only; "02" is not among them.
        m_dm->Projects->OpenMivnim(true);
        // A2 holds only 01, so the remembered 02 finds no row. OK then returns an empty result,
        // not the row the table stands on.
        QVERIFY(m_dm->Tb_Mivnim->Locate(QStringLiteral("Mivne"), QStringLiteral("A2")));
        QCOMPARE(run(picker), QStringLiteral("01:walls west"));
        QVERIFY(picker.Result.isEmpty());
    }
};

QTEST_MAIN(tst_SeleckPrkForHashvaa)
#include "tst_SeleckPrkForHashvaa.moc"
