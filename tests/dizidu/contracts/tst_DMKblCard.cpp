// The data module's way to the contractor card: the company list's edit,
// insert and delete become card actions and are abandoned, and the card is
// made at start-up for the installations that use it.
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Contractors.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Records the card requests: "edit:5123", "new:", "delete:5123", "create".
class CardUi : public QuietContractsUi
{
public:
    QStringList calls;
    TDataSet *lastList = nullptr;
    void KblCard(TKblCardAction action, TDatabase *, const QString &code, TDataSet *list) override
    {
        const char *name = action == TKblCardAction::Edit ? "edit" : action == TKblCardAction::New ? "new" : "delete";
        calls << QString::fromLatin1(name) + QLatin1Char(':') + code;
        lastList = list;
    }
    void CreateKblCard() override { calls << QStringLiteral("create"); }
};

} // namespace

class tst_DMKblCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listOperationsOpenTheCard()
    {
        TestDatabase db;
        CardUi ui;
        TDM dm(ui);
        ResetCustomerNumberCache();
        dm.DataModuleCreate();
        // A stand-in of the company list, on firm 5123.
        TDataSet list;
        list.AddField(QStringLiteral("Kbl"), TFieldType::ftString, 8);
        list.Open();
        list.Append();
        list.FieldByName(QStringLiteral("Kbl")).SetAsString(QStringLiteral("5123 "));
        list.Post();

        using A = TContractsUi::TKblCardAction;
        for (A action : {A::Edit, A::New, A::Delete})
            QVERIFY_THROWS_EXCEPTION(NukAbort, dm.Contractors->OpenKblCard(int(action), list));
        QCOMPARE(ui.calls, (QStringList{QStringLiteral("edit:5123"), QStringLiteral("new:"), QStringLiteral("delete:5123")}));
        QCOMPARE(ui.lastList, &list);
        // The list itself was not changed.
        QCOMPARE(list.RecordCount(), 1);
        QCOMPARE(list.State(), TDataSetState::dsBrowse);

        // An empty list has no firm to edit or delete; a new one still opens.
        list.Delete();
        ui.calls.clear();
        QVERIFY_THROWS_EXCEPTION(NukAbort, dm.Contractors->OpenKblCard(int(A::Edit), list));
        QVERIFY_THROWS_EXCEPTION(NukAbort, dm.Contractors->OpenKblCard(int(A::New), list));
        QCOMPARE(ui.calls, QStringList{QStringLiteral("new:")});
    }

    void cardMadeAtStartFor_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("made");
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("1070") << 1070 << true;
        QTest::newRow("1270") << 1270 << false;
        QTest::newRow("unreadable") << -1 << false;
    }
    void cardMadeAtStartFor()
    {
        QFETCH(int, customer);
        QFETCH(bool, made);
        TestDatabase db;
        CardUi ui;
        TDM dm(ui);
        ResetCustomerNumberCache();
        dm.DataModuleCreate();
        db.exec(customer < 0 ? QStringLiteral("UPDATE Setup SET Kbl=NULL")
                             : QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        dm.Contractors->CreateKblMgrFormsAtStart();
        QCOMPARE(ui.calls, made ? QStringList{QStringLiteral("create")} : QStringList());
        ResetCustomerNumberCache();
    }
};

QTEST_MAIN(tst_DMKblCard)
#include "tst_DMKblCard.moc"
