// The older system's contract list over the memory source: which contracts
// the project has and which were restored, the import buttons for the
// built-in superuser only (and checked again in the call), and a contract
// imported from the list.
#include "dizidu/tools/TprListInNuk.h"
#include "dizidu/tools/OldNukSource.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QToolButton>

namespace {

class ListUi : public ScriptedContractsUi
{
public:
    // HasRight-style grants stay full here; this flag alone separates the superuser from others,
    // and notSuperUser clears it before it builds the form.
    bool superUser = true;
    ListUi() { rights = {QStringLiteral("Tpr_Hozaot"), QStringLiteral("Tpr_HahnasotYazam"), QStringLiteral("Tpr_Klali")}; }
    bool IsSuperUser() override { return superUser; }
};

} // namespace

class tst_TprListInNuk : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Declared before m_dm, which keeps working with this very object: a change made to m_ui after
    // init still reaches the form. Members are destroyed in reverse order, so the module goes
    // first.
    ListUi m_ui;
    std::unique_ptr<TDM> m_dm;
    // Borrowed from the source that the factory hands over, so it may be read only once a form has
    // been built and while that source still lives.
    TMemoryOldNukSource *m_src = nullptr;

    // Gives one "Tpr|IsKayam|WasNukRestored" entry per row, joined by semicolons. The walk leaves
    // the table at its end, so anything about the current row has to be checked before calling
    // this.
    QString listed(TTprListInNuk &form)
    {
        QStringList out;
        TQuery *t = form.Table;
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("Tpr")).AsString() + QLatin1Char('|')
                       + t->FieldByName(QStringLiteral("IsKayam")).AsString() + QLatin1Char('|')
                       + t->FieldByName(QStringLiteral("WasNukRestored")).AsString();
        return out.join(QLatin1Char(';'));
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        // Assigned in place, which also restores superUser after notSuperUser.
        m_ui = ListUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The global is set before DataModuleCreate runs, and cleanup clears it again once the
        // module is gone.
        DM = m_dm.get();
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        // Contracts 6 and 7 match 12/6 and 12/7 of the source by the part after the slash; only 7
        // is marked restored, and 5 is left out so that it can be imported.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,OldNuk_Restored) VALUES ('P1','6',0,'Six',2,0),"
                                  "('P1','7',0,'Seven',2,1)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
        TTprListInNuk::SourceFactory = [this](TDM &) {
            auto src = std::make_unique<TMemoryOldNukSource>();
            src->ContractsOfProject[QStringLiteral("P1")] = {{QStringLiteral("12/5"), QStringLiteral("FIVE")},
                                                             {QStringLiteral("12/6"), QStringLiteral("SIX")},
                                                             {QStringLiteral("12/7"), QStringLiteral("SEVEN")}};
            src->SetRows(QStringLiteral("GETHOZ"),
                         {QStringLiteral("OLD FIVE_2_2_3_0_BUILDER_0_0__1/24___2_M1_0_30__")});
            // The pointer is taken before the move, which leaves src empty.
            m_src = src.get();
            return std::unique_ptr<TOldNukSource>(std::move(src));
        };
    }
    void cleanup()
    {
        // The factory captures this test object, so it is dropped first; the module then goes
        // before the database it was created over.
        TTprListInNuk::SourceFactory = {};
        m_dm.reset();
        DM = nullptr;
        m_db.reset();
    }

    void list()
    {
        TTprListInNuk form(*m_dm);
        form.show();
        QCOMPARE(listed(form), QStringLiteral("12/5|0|0;12/6|1|0;12/7|1|1"));
        QVERIFY(form.SpeedButton7->isEnabled());
        QVERIFY(form.SpeedButton8->isEnabled());
        QVERIFY(!form.PanelRight->isVisible());
    }

    // A user other than the superuser: the buttons disabled, the call refused.
    void notSuperUser()
    {
        m_ui.superUser = false;
        TTprListInNuk form(*m_dm);
        form.show();
        QVERIFY(!form.SpeedButton7->isEnabled());
        QVERIFY(!form.SpeedButton8->isEnabled());
        ModalDriver driver;
        // Called directly, because a mouse click on a disabled button would never reach the
        // handler's own check.
        QVERIFY_THROWS_EXCEPTION(NukError, form.SpeedButton8Click());
        // The refusal comes before the source is asked for anything that it records in Calls.
        QCOMPARE(m_src->Calls.size(), 0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM Tpr WHERE Tpr='5'")).toInt(), 0);
    }

    // The current row imported: it shows as existing and restored, the
    // window told to follow.
    void importFromList()
    {
        TTprListInNuk form(*m_dm);
        int followed = 0;
        form.AfterImport = [&] { ++followed; };
        form.show();
        QVERIFY(form.Table->Locate(QStringLiteral("Tpr"), QStringLiteral("12/5")));
        ModalDriver driver;
        QTest::mouseClick(form.SpeedButton8, Qt::LeftButton);
        QTRY_COMPARE(driver.messages, QStringList{QStringLiteral("בוצע.")});
        QCOMPARE(followed, 1);
        // Checked before listed() moves the cursor: the import has to leave the user on the same
        // row.
        QCOMPARE(form.Table->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("12/5"));
        // Compared with list(), only 12/5 changes, from 0|0 to 1|1; 12/6 exists but stays
        // unrestored.
        QCOMPARE(listed(form), QStringLiteral("12/5|1|1;12/6|1|0;12/7|1|1"));
    }
};

QTEST_MAIN(tst_TprListInNuk)
#include "tst_TprListInNuk.moc"
