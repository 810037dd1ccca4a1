/*
 * Reads the contractors in Kbl order, lets the shared help form show them, and returns the Name in
 * the record the query stands on afterwards.
 */
#include "ContractorPickList.h"

#include "Hlp.h"

#include "core/data/GetQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"

std::optional<QString> ChooseContractorFromList(TDatabase *database)
{
    auto list = NewDbQuery(database);
    // Quoted names keep the columns' captions as the list shows them.
    list->SQL.SetText(QStringLiteral("SELECT Kbl AS \"Kbl\",Name AS \"Name\",Hp AS \"Hp\" FROM CompanyDB.Kbl ORDER BY Kbl"));
    list->Open();
    THlp *form = THlp::GetFreeHelpForm();
    form->ShowHelpList(nullptr, *list, QString(), QStringLiteral("Kbl"), QStringLiteral("Kbl;Name;Hp"),
                       QStringLiteral("50;200;100"), -1, -1, true);
    // A result other than 1 counts as no choice, whatever row the query stands on.
    if (form->LastResult != 1)
        return std::nullopt;
    return list->FieldByName(QStringLiteral("Name")).AsString();
}
