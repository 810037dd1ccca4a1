// The resources dataset for the resource pick list: the project's analysed
// resources or all of them, the search text, the project bound as a
// parameter whatever its code holds, and the list back on its resource.
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

class FakeList : public TMashHelpListView
{
public:
    bool all = false, down = false;
    QString text;
    int focused = 0;
    bool ShowsAll() const override { return all; }
    bool SearchDown() const override { return down; }
    QString SearchText() const override { return text; }
    void FocusGrid() override { ++focused; }
};

QString codes(TDataSet &ds)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        out << ds.FieldByName(QStringLiteral("Mash")).AsString();
        ds.Next();
    }
    return out.join(QLatin1Char(','));
}

} // namespace

class tst_DMResourceList : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    FakeList m_list;

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        DM = m_dm.get();
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_dm->Resources->MashHelpList = &m_list;
        m_list = FakeList();
        // Project codes a user may type: one with an apostrophe and one
        // that reads as SQL.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('O''K','Tower'),('x'' OR ''1','Other')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','בטון'),('M2','ברזל'),"
                                  "('M3','בטון מובא'),('M4','חשמל')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash) VALUES ('O''K','T1','01','M1'),"
                                  "('x'' OR ''1','T1','01','M4')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzBpraz (Pr,Pakal,Num,Mash) VALUES ('O''K',1,0,'M3')"));
        m_dm->Tb_Pr->SetWhereFilter(QString());
        m_dm->Tb_Pr->Open();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void filters_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        QTest::newRow("analysed resources") << QStringLiteral("O'K") << false << QString() << QStringLiteral("M1,M3");
        QTest::newRow("all resources") << QStringLiteral("O'K") << true << QString()
                                       << QStringLiteral("M1,M2,M3,M4");
        QTest::newRow("analysed, searched") << QStringLiteral("O'K") << false << QStringLiteral("מובא")
                                            << QStringLiteral("M3");
        QTest::newRow("all, searched") << QStringLiteral("O'K") << true << QStringLiteral("בטון")
                                       << QStringLiteral("M1,M3");
        QTest::newRow("a code that reads as SQL") << QStringLiteral("x' OR '1") << false << QString()
                                                  << QStringLiteral("M4");
    }
    void filters()
    {
        QFETCH(QString, project);
        QFETCH(bool, all);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), project));
        m_list.all = all;
        m_list.down = !search.isEmpty();
        m_list.text = search;
        m_dm->Resources->FilterMashHelpList();
        QCOMPARE(codes(*m_dm->Tb_Mash), expected);
        // The project reaches the server as a parameter, never as text.
        QVERIFY(!m_dm->Tb_Mash->SQL.Text().contains(project));
    }

    // The list returns to the resource that was current; the choice's
    // handler also puts the focus on the list's grid.
    void keepsResourceAndFocuses()
    {
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("O'K")));
        m_list.all = true;
        m_dm->Resources->FilterMashHelpList();
        QVERIFY(m_dm->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("M3")));
        m_list.all = false;
        m_dm->Resources->HlpMashRadioClick();
        QCOMPARE(m_dm->Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("M3"));
        QCOMPARE(m_list.focused, 1);
        m_dm->Resources->HlpMashFindClick();
        QCOMPARE(m_list.focused, 1);
        // Unfiltered again, with the description and unit shown together.
        m_dm->Resources->OpenMashTable();
        QCOMPARE(codes(*m_dm->Tb_Mash), QStringLiteral("M1,M2,M3,M4"));
        QVERIFY(m_dm->Tb_Mash->Locate(QStringLiteral("Mash"), QStringLiteral("M1")));
        QVERIFY(m_dm->Tb_Mash->FieldByName(QStringLiteral("TeurAndYm")).AsString().startsWith(QStringLiteral("בטון (")));
    }
};

QTEST_GUILESS_MAIN(tst_DMResourceList)
#include "tst_DMResourceList.moc"
