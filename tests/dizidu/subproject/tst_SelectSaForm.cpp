// The item picker: the current contract's live items under the window's
// chapter filter, codes shown as the contract writes them.
#include "dizidu/subproject/SelectSaForm.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

// Checks which items a modal picker offers for the chapter selected in the shared data module, and
// what it hands back when all are taken. The setup makes T1 the current contract; the test then
// moves Tb_Prk to a chapter before the picker is built and shown. A queued callback reads the rows
// and presses the buttons while Execute waits.
class tst_SelectSaForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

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
            "WithSa,Teur) VALUES ('P1','T1',0,1,0,2,2,2,3,0,1,0,1,'main')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','T1',0,'00','01','walls'),"
                                  "('P1','T1',0,'00','02','roof')"));
        // With lengths 2, 2 and 3 and no sub-chapter level, 0002001 reads as building 00, chapter
        // 02, item 001. Item 0001001 tests the chapter filter; 0002003 is in chapter 02 but under
        // Num 1, so it must stay out.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) VALUES "
                                  "('P1','T1',0,'0001001',1,1,1,'wall'),('P1','T1',0,'0002001',1,1,1,'tile'),"
                                  "('P1','T1',0,'0002002',1,1,1,'gutter'),('P1','T1',1,'0002003',1,1,1,'frozen')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void itemsOfTheChosenChapter()
    {
        m_dm->Projects->OpenMivnim(true);
        m_dm->Projects->OpenPrakim(true);
        QVERIFY(m_dm->Tb_Prk->Locate(QStringLiteral("Prk"), QStringLiteral("02")));
        TSelectSaForm picker(*m_dm);
        picker.resize(400, 300);
        QStringList shown;
        QTimer::singleShot(0, &picker, [&] {
            for (picker.Tb->First(); !picker.Tb->Eof(); picker.Tb->Next())
                shown << picker.Tb->FieldByName(QStringLiteral("Sa")).DisplayText();
            // Everything is selected before OK, so the result must equal the full list of rows
            // shown.
            QTest::mouseClick(picker.SelectAllBtn, Qt::LeftButton);
            QTest::mouseClick(picker.OkBtn, Qt::LeftButton);
        });
        picker.Execute(QStringLiteral("Sa"), true);
        // The expected text comes from FormatItemCode, so the test does not depend on how the
        // contract's format looks.
        QCOMPARE(shown, (QStringList{m_dm->FormatItemCode(QStringLiteral("0002001")),
                                     m_dm->FormatItemCode(QStringLiteral("0002002"))}));
        // Result carries the stored codes, not the formatted text seen in the grid.
        QCOMPARE(picker.Result, (QStringList{QStringLiteral("0002001"), QStringLiteral("0002002")}));
    }
};

QTEST_MAIN(tst_SelectSaForm)
#include "tst_SelectSaForm.moc"
