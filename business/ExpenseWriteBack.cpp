/*
 * Copies a bill's approval flag or invoice number into its expense row. Both public functions
 * supply one SET fragment and its value to writeBack, which reads the contract's link and uses it,
 * with the bill number, as the key of the UPDATE.
 */
#include "ExpenseWriteBack.h"

#include "BoundSelect.h"
#include "core/lib/QueryFactory.h"

namespace {

// The set text goes into the statement as it stands and must call its parameter :Value, the name
// under which value is bound.
void writeBack(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &set,
               const QVariant &value)
{
    auto link = NewSpeedQuery(database);
    link->SQL << QStringLiteral("SELECT ExpensePr,ExpenseGrp,ExpenseSaif,ExpenseOrderNum FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    link->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    link->ParamByName(QStringLiteral("Tpr")).SetValue(tpr);
    link->Open();
    // ExpensePr alone decides whether a link exists; the other three link columns are not tested.
    if (link->Eof() || link->FieldByName(QStringLiteral("ExpensePr")).IsNull())
        return;
    const auto text = [&](const char *column) { return link->FieldByName(QLatin1String(column)).AsString(); };
    // The expense row keeps its bill number as text.
    ExecBound(database,
              QStringLiteral("UPDATE zoredavov.ExpenseActual SET ") + set
                  + QStringLiteral("\nWHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif"
                                   " AND OrderNum=:ExpenseOrderNum AND BillNum=:Num"),
              {{QStringLiteral("Value"), value},
               {QStringLiteral("ExpensePr"), text("ExpensePr")},
               {QStringLiteral("ExpenseGrp"), text("ExpenseGrp")},
               {QStringLiteral("ExpenseSaif"), text("ExpenseSaif")},
               {QStringLiteral("ExpenseOrderNum"), text("ExpenseOrderNum")},
               {QStringLiteral("Num"), QString::number(num)}});
}

} // namespace

void SetExpenseActualIsMeushar(TDatabase *database, const QString &pr, const QString &tpr, bool approved, int num)
{
    // The flag is bound as the number 1 or 0, not as a boolean.
    writeBack(database, pr, tpr, num, QStringLiteral("IsMeushar=:Value"), approved ? 1 : 0);
}

void SetExpenseActualHeshbonit(TDatabase *database, const QString &pr, const QString &tpr, const QString &invoice,
                               int num)
{
    writeBack(database, pr, tpr, num, QStringLiteral("Heshbonit=:Value"), invoice);
}
