// Spaces and quantities per space: the item totals written with each space
// row, the guards of the space rows, the pick lists with their "all" rows,
// the space filter and look-ups, and the cash-flow space guard.
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Stands in for the user's side of the data module. It answers rights questions from a flag and
// keeps each shown message in order, so a test can read the first refusal as messages.value(0) and
// take an empty list as proof that nothing was refused.
class SpacesUi : public QuietContractsUi
{
public:
    QStringList messages;
    bool restricted = false;
    bool HasRight(TDatabase *, const QString &column) override
    {
        // IsMenahelProj is the one right that follows the flag. It marks the user as a project
        // manager, so here having the right narrows what the user may do. Every other column
        // answers true, so no other right can cause a refusal in these tests.
        return column == QLatin1String("IsMenahelProj") ? restricted : true;
    }
    void ShowMessage(const QString &text) override { messages << text; }
};

} // namespace

// Qt Test calls init and cleanup around each data row, not just around each test function, so
// every row starts from the same seed data. openItem and value sit outside the slots section,
// which keeps Qt Test from running them as tests.
class tst_DMSpaces : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the data module goes before the interface object
    // it was built with and before the database. Keep m_db and m_ui declared ahead of m_dm.
    std::unique_ptr<TestDatabase> m_db;
    SpacesUi m_ui;
    std::unique_ptr<TDM> m_dm;

    QVariant value(const QString &sql) { return m_db->value(sql); }

    // The space rows of item 0101, on contract T1 of P1.
    void openItem(const QString &tpr = QStringLiteral("T1"))
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        // With the item view closed, the space rows are found by the filter below alone, so the
        // totals are tested without an item row to lean on.
        m_dm->Tb_KK->Close();
        TNukTable *t = m_dm->Tb_SpKK;
        t->Close();
        t->SetWhereFilter(QStringLiteral("Pr='P1' AND Tpr=") + QLatin1Char('\'') + tpr
                          + QStringLiteral("' AND Sa='0101' AND Num=0"));
        // Sorting by Sp puts S1 first, so an Edit or Delete straight after opening acts on S1. The
        // expected totals depend on this.
        t->SetIndexFieldNames(QStringLiteral("Sp"));
        t->Open();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_ui.messages.clear();
        m_ui.restricted = false;
        // The database has to exist before the data module is created, and cleanup takes them down
        // in the opposite order.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The cached customer number would otherwise carry over from the previous test's database
        // into this one.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,ForceSpInTpr) VALUES ('P1','Tower',1),('P2','Flat',0)"));
        // T1 has Sug 2 and T2 has Sug 1, which the rights test uses as its expense and income
        // contracts.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                  "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                                  "('P1','T1',0,2,1,1,2,2,0,0,1,1,0,0),('P1','T2',0,1,1,1,2,2,0,0,1,1,0,0)"));
        // P2 reuses the code S1 with another text, so a list or look-up that forgot the project
        // would show up as an extra row or as 'Other'.
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug,Degem) VALUES ('P1','S1','Flat 1',1,1),"
                                  "('P1','S2','Flat 2',1,2),('P1','S3','Shop',2,1),('P2','S1','Other',1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSpSug (Sug,Teur) VALUES (1,'Flat'),(2,'Shop')"));
        // Version 2 of T1 has its own space list holding S1 only, under a different text. S2 is
        // left out on purpose for the look-up by version.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctSp (Pr,Tpr,Num,Sp,Teur) VALUES ('P1','T1',2,'S1','Flat 1 then')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,KamM) VALUES "
                                  "('P1','T1',0,'0101',1,12,12),('P1','T2',0,'0101',1,0,0)"));
        // S1 has no KamM while S2 has one that differs from its Kam, so the sums of the two
        // columns come out different and cannot be mixed up unnoticed.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES "
                                  "('P1','T1',0,'0101','S1',5,NULL),('P1','T1',0,'0101','S2',7,9)"));
        m_dm->Projects->OpenProjects();
        // P1 must be the current project before the contracts are opened; later tests, such as the
        // space filter with its Pr='P1', build on this row.
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Open();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        // One test switches the language to English. The flag is global, so it is put back here
        // even when that test stops early.
        HebrewInterface = true;
    }

    // Every write of a space row leaves the item's Kam and KamM the sums of
    // its spaces (a missing KamM counting its Kam), 0 when none is left.
    void itemTotalsFollowTheSpaceRows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("kam");
        QTest::addColumn<double>("kamM");
        // S1 goes from 5 to 3, so Kam is 3 + 7 = 10. S1 has no KamM and counts as 3, so KamM is 3
        // + 9 = 12.
        QTest::newRow("edit, null KamM counts Kam") << QStringLiteral("edit") << 10.0 << 12.0;
        // S3 is added with Kam 4 and no KamM: Kam is 5 + 7 + 4 = 16 and KamM is 5 + 9 + 4 = 18.
        QTest::newRow("insert") << QStringLiteral("insert") << 16.0 << 18.0;
        // The first row, S1, goes and S2 stays with its 7 and 9.
        QTest::newRow("delete one") << QStringLiteral("delete") << 7.0 << 9.0;
        QTest::newRow("delete the last: 0, not null") << QStringLiteral("delete all") << 0.0 << 0.0;
    }
    void itemTotalsFollowTheSpaceRows()
    {
        QFETCH(QString, action);
        QFETCH(double, kam);
        QFETCH(double, kamM);
        openItem();
        TNukTable *t = m_dm->Tb_SpKK;
        if (action == QLatin1String("edit")) {
            t->Edit();
            t->FieldByName(QStringLiteral("Kam")).SetAsFloat(3);
            t->Post();
        } else if (action == QLatin1String("insert")) {
            t->Append();
            // The keys are set by hand because the item view is closed here.
            t->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
            t->FieldByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
            t->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0101"));
            t->FieldByName(QStringLiteral("Sp")).SetAsString(QStringLiteral("S3"));
            t->FieldByName(QStringLiteral("Kam")).SetAsFloat(4);
            t->Post();
        } else {
            t->Delete();
            if (action == QLatin1String("delete all"))
                t->Delete();
        }
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Tpr='T1' AND Sa='0101'")).toDouble(), kam);
        const QVariant m = value(QStringLiteral("SELECT KamM FROM nuk.ctKK WHERE Tpr='T1' AND Sa='0101'"));
        // A null value also converts to 0.0, so without this check the "delete all" row would pass
        // with a null KamM.
        QVERIFY(!m.isNull());
        QCOMPARE(m.toDouble(), kamM);
    }

    // The item's row in the view shows the quantity and amount of all its
    // spaces as soon as a space row is written, and the space list offers a
    // space as soon as it has a quantity.
    void itemRowAndSpaceListFollowTheSpaceRows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("kam");
        QTest::addColumn<QString>("spaces");
        QTest::newRow("edit") << QStringLiteral("edit") << 10.0 << QStringLiteral("<all>,S1,S2");
        QTest::newRow("new space") << QStringLiteral("insert") << 16.0 << QStringLiteral("<all>,S1,S2,S3");
        QTest::newRow("delete") << QStringLiteral("delete") << 7.0 << QStringLiteral("<all>,S2");
    }
    void itemRowAndSpaceListFollowTheSpaceRows()
    {
        QFETCH(QString, action);
        QFETCH(double, kam);
        QFETCH(QString, spaces);
        // A price of 10 makes the expected amount simply ten times the quantity, for example 100
        // after the edit.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=10,DoSikum=1 WHERE Tpr='T1'"));
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        // The space list is opened before the write and is not reopened by the test, so a changed
        // list can only come from the write itself.
        m_dm->Tb_SpWA->Close();
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Pr")).SetValue(QStringLiteral("P1"));
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Tpr")).SetValue(QStringLiteral("T1"));
        m_dm->Tb_SpWA->Open();
        m_dm->OpenKK(true);
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0101")));
        TNukTable *t = m_dm->Tb_SpKK;
        // Nothing here opens the space rows or filters them. The count of 2 shows that they follow
        // the item located above.
        QCOMPARE(t->RecordCount(), 2);
        if (action == QLatin1String("edit")) {
            t->Edit();
            t->FieldByName(QStringLiteral("Kam")).SetAsFloat(3);
            t->Post();
        } else if (action == QLatin1String("insert")) {
            t->Append();
            // Only the space and the quantity are set, unlike the insert with the item view
            // closed. The expected total of 16 on item 0101 needs the other keys to be filled in
            // from the current item.
            t->FieldByName(QStringLiteral("Sp")).SetAsString(QStringLiteral("S3"));
            t->FieldByName(QStringLiteral("Kam")).SetAsFloat(4);
            t->Post();
        } else {
            t->First();
            t->Delete();
        }
        QCOMPARE(m_dm->Tb_KK->FieldByName(QStringLiteral("Kam")).AsFloat(), kam);
        QCOMPARE(m_dm->Tb_KK->FieldByName(QStringLiteral("Shk")).AsFloat(), kam * 10);
        QStringList listed;
        // Rows are read by number rather than by stepping through the query, and a null Sp stands
        // for the "all" row.
        for (int row = 0; row < m_dm->Tb_SpWA->RecordCount(); ++row) {
            const QVariant sp = m_dm->Tb_SpWA->RowValue(row, m_dm->Tb_SpWA->FieldByName(QStringLiteral("Sp")).Index());
            listed << (sp.isNull() ? QStringLiteral("<all>") : sp.toString());
        }
        QCOMPARE(listed.join(QLatin1Char(',')), spaces);
    }

    // The space row and the item total are one write: when the total cannot
    // be stored, the space row is not stored either.
    void spaceRowAndItemTotalAreOneWrite()
    {
        // The trigger makes any update of an item row fail, while writes to the space rows
        // themselves still go through. That puts the failure after or beside the space write,
        // where only a shared transaction can undo it.
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.refuse_kk() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'item locked'; END$$; "
            "CREATE TRIGGER refuse_kk BEFORE UPDATE ON nuk.ctKK FOR EACH ROW EXECUTE FUNCTION nuk.refuse_kk()"));
        openItem();
        TNukTable *t = m_dm->Tb_SpKK;
        t->Edit();
        t->FieldByName(QStringLiteral("Kam")).SetAsFloat(3);
        QVERIFY_THROWS_EXCEPTION(std::exception, t->Post());
        // Both values must be the seeded ones: 5 and not 3 for the space, 12 and not 10 for the
        // item.
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Tpr='T1' AND Sp='S1'")).toDouble(), 5.0);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Tpr='T1' AND Sa='0101'")).toDouble(), 12.0);
    }

    void reportedSpaceIsNotDeleted()
    {
        // S1 is reported in versions 2 and 3. The message is expected to name 3, the higher one,
        // so the order of the two rows matters to the look-up.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T1',2,'0101','S1',1),('P1','T1',3,'0101','S1',2)"));
        openItem();
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_SpKK->Delete());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("קיים דיווח התקדמות לא ניתן למחוק. חשבון מספר- 3"));
        // The refusal has to come before the delete reaches the database, so both space rows of T1
        // are still there.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Tpr='T1'")).toInt(), 2);
    }

    // A project manager changes quantities of expense contracts only.
    void restrictedUserOnlyOnExpenseContracts_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("expenses") << QStringLiteral("T1") << true;
        QTest::newRow("income") << QStringLiteral("T2") << false;
    }
    void restrictedUserOnlyOnExpenseContracts()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, allowed);
        m_ui.restricted = true;
        openItem(tpr);
        if (allowed) {
            // Starting the edit is enough to run the guard. Cancel then leaves the row unchanged.
            m_dm->Tb_SpKK->Edit();
            m_dm->Tb_SpKK->Cancel();
            QVERIFY(m_ui.messages.isEmpty());
        } else {
            // T2 has no space rows to edit, so the guard is reached through Insert, and it must
            // refuse there, before any values are entered.
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_SpKK->Insert());
            QCOMPARE(m_ui.messages.value(0), QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
        }
    }

    // The contract's list holds the spaces with its quantities, "all" first;
    // the project's list for the cash flow: all, then multiple (""), then
    // general ("*"), then the spaces.
    void pickListsWithTheirAllRows()
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        TQuery *wa = m_dm->Tb_SpWA;
        wa->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        wa->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
        wa->Open();
        QStringList seen;
        // Null has to be told apart by IsNull, since the "all" row is known by its null Sp. S3 is
        // missing from the result because T1 has no quantity for it.
        for (wa->First(); !wa->Eof(); wa->Next())
            seen << (wa->FieldByName(QStringLiteral("Sp")).IsNull() ? QStringLiteral("<null>")
                                                                    : wa->FieldByName(QStringLiteral("Sp")).AsString());
        QCOMPARE(seen, (QStringList{"<null>", "S1", "S2"}));

        // The texts of the fixed rows depend on the language, so it is switched before the query
        // is opened.
        HebrewInterface = false;
        TQuery *wa2 = m_dm->Tb_SpWA2;
        wa2->Open();
        seen.clear();
        for (wa2->First(); !wa2->Eof(); wa2->Next())
            seen << (wa2->FieldByName(QStringLiteral("Sp")).IsNull() ? QStringLiteral("<null>")
                                                                     : wa2->FieldByName(QStringLiteral("Sp")).AsString())
                        + QLatin1Char('=') + wa2->FieldByName(QStringLiteral("Teur")).AsString();
        // The second entry starts with "=" because its Sp is an empty string, which is a different
        // row from the null one before it. S1 appears once, with P1's text.
        QCOMPARE(seen, (QStringList{"<null>=<All>", "=<Multi Select...>", "*=<General>", "S1=Flat 1", "S2=Flat 2",
                                    "S3=Shop"}));
    }

    void cashFlowNeedsASpace_data()
    {
        QTest::addColumn<QString>("sp");
        QTest::addColumn<bool>("allowed");
        // "<null>" is only a marker in the test data. The body turns it into a search for the row
        // with the null Sp.
        QTest::newRow("all spaces") << QStringLiteral("<null>") << false;
        QTest::newRow("general") << QStringLiteral("*") << true;
        QTest::newRow("multiple") << QString() << true;
        QTest::newRow("a space") << QStringLiteral("S2") << true;
    }
    void cashFlowNeedsASpace()
    {
        QFETCH(QString, sp);
        QFETCH(bool, allowed);
        m_dm->Tb_SpWA2->Open();
        // The "all" row has no code to search by, so it is found by its text, in the language set
        // by init. The other rows are found by Sp.
        QVERIFY(sp == QLatin1String("<null>")
                    ? m_dm->Tb_SpWA2->Locate(QStringLiteral("Teur"), LangText("<All>", "<כולם>"))
                    : m_dm->Tb_SpWA2->Locate(QStringLiteral("Sp"), sp));
        if (allowed) {
            // The guard is called directly, without opening a cash-flow table. Between the data
            // rows only the current row of Tb_SpWA2 changes, so that row decides the outcome.
            m_dm->Spaces->Tb_bdgTazBeforeEdit(*m_dm->Tb_SpWA2);
            QVERIFY(m_ui.messages.isEmpty());
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Spaces->Tb_bdgTazBeforeEdit(*m_dm->Tb_SpWA2));
            QCOMPARE(m_ui.messages.value(0), QStringLiteral("חובה לבחור חלל לפני עדכון תזרים"));
        }
    }

    // The filter follows the selections and reopens only when it changed.
    void spaceFilter()
    {
        int opens = 0;
        // The counter is attached before the first filtering, so that the first opening is counted
        // too.
        m_dm->Tb_Sp->BeforeOpen = [&](TDataSet &) { ++opens; };
        m_dm->Tb_SugSpWA->Open();
        QVERIFY(m_dm->Tb_SugSpWA->Locate(QStringLiteral("Sug"), 1));
        m_dm->Spaces->FilterSpaces(true);
        QCOMPARE(m_dm->Tb_Sp->WhereFilter(), QStringLiteral("Pr='P1' AND Sug=1"));
        QCOMPARE(m_dm->Tb_Sp->RecordCount(), 2);
        m_dm->Spaces->FilterSpaces(true);
        // The second call has the same selections and therefore the same filter, so the count
        // stays at 1. The next call drops the type condition and raises it to 2.
        QCOMPARE(opens, 1);
        m_dm->Spaces->FilterSpaces(false);
        // Without the type all three spaces of P1 remain, and the S1 of P2 is still kept out.
        QCOMPARE(m_dm->Tb_Sp->RecordCount(), 3);
        QCOMPARE(opens, 2);
    }

    void spaceDescriptionByVersion_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<QString>("sp");
        QTest::addColumn<QString>("teur");
        QTest::newRow("live list") << 0 << QStringLiteral("S1") << QStringLiteral("Flat 1");
        QTest::newRow("frozen list") << 2 << QStringLiteral("S1") << QStringLiteral("Flat 1 then");
        // S2 exists in the live list as 'Flat 2', but version 2 does not have it. The answer is
        // empty; there is no falling back to the live text.
        QTest::newRow("missing in the frozen list") << 2 << QStringLiteral("S2") << QString();
    }
    void spaceDescriptionByVersion()
    {
        QFETCH(int, num);
        QFETCH(QString, sp);
        QFETCH(QString, teur);
        // GetSpaceTeur is given only a version and a space, so project and contract have to come
        // from the current rows.
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        QCOMPARE(m_dm->Spaces->GetSpaceTeur(num, sp), teur);
    }

    void projectForcesSpaces()
    {
        QVERIFY(m_dm->Spaces->ProjectForcesSpaces(QStringLiteral("P1")));
        QVERIFY(!m_dm->Spaces->ProjectForcesSpaces(QStringLiteral("P2")));
        // A project that does not exist counts as not forcing spaces and raises no error.
        QVERIFY(!m_dm->Spaces->ProjectForcesSpaces(QStringLiteral("none")));
    }

    // A framework contract's totals per space show in its amount format.
    void frameworkTotalsInTheAmountFormat_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("shown");
        QTest::newRow("2 decimals") << 2 << QStringLiteral("1,234.50");
        // 1234.5 is shown as 1,235, so a half is rounded up, away from zero. Only the shown text
        // is rounded; the stored total keeps its decimals.
        QTest::newRow("none") << 0 << QStringLiteral("1,235");
    }
    void frameworkTotalsInTheAmountFormat()
    {
        QFETCH(int, digits);
        QFETCH(QString, shown);
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Rnd_Alut=%1 WHERE Tpr='T1'").arg(digits));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TprFW_Sp (Pr,Tpr,Sp,Tkz) VALUES ('P1','T1','S1',1234.5)"));
        // The digits were changed directly in the database while the contracts were open, so they
        // are reopened to read the new value. The totals are opened after the contract is located
        // again, because their format depends on it.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Tb_TprFW_Sp->Close();
        m_dm->Tb_TprFW_Sp->Open();
        QCOMPARE(m_dm->Tb_TprFW_Sp->RecordCount(), 1);
        QCOMPARE(m_dm->Tb_TprFW_Sp->FieldByName(QStringLiteral("Tkz")).DisplayText(), shown);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DMSpaces)
#include "tst_DMSpaces.moc"
