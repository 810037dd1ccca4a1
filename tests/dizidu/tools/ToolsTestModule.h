#pragma once

#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <memory>

// A data module on a fresh database for the pick-list tests, the global DM
// pointing at it while it lives.
struct ToolsTestModule
{
    std::unique_ptr<TestDatabase> db = std::make_unique<TestDatabase>();
    ScriptedContractsUi ui;
    std::unique_ptr<TDM> dm;

    ToolsTestModule()
    {
        dm = std::make_unique<TDM>(ui);
        DM = dm.get();
        ResetCustomerNumberCache();
        dm->DataModuleCreate();
    }
    ~ToolsTestModule()
    {
        dm.reset();
        DM = nullptr;
    }
    // Opens the projects and contracts and stands on the contract.
    void stand(const QString &pr, const QString &tpr)
    {
        dm->Tb_Pr->SetWhereFilter(QString());
        dm->Tb_Pr->Open();
        dm->Tb_Pr->Locate(QStringLiteral("Pr"), pr);
        dm->Tb_Tpr->Open();
        dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
    }
};

// The values of a field over the dataset's rows, ',' joined.
inline QString column(TDataSet &ds, const char *field)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        const TField &f = ds.FieldByName(QLatin1String(field));
        out << (f.IsNull() ? QStringLiteral("-") : f.AsString());
        ds.Next();
    }
    return out.join(QLatin1Char(','));
}
