// TDM: the guard every execution-report row passes before it is edited, and
// small bill queries: the bills list refresh, the budget execution after a
// production, two sums of a bill's index summary and the orderer's details.
#include "DM.h"
#include "BillBudgetChecks.h"

#include "BillRowRewritten.h"

#include "ContractsUi.h"
#include "OverDivError.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// A column the dataset does not have counts the same as a null one: both give false, so a row
// without the column is treated as having nothing set.
bool isSet(const TDataSet &row, const char *name)
{
    const TField *f = row.FindField(QLatin1String(name));
    return f && !f->IsNull();
}

// A missing column, a null and a stored false all answer false, so a test of the form !flagOn
// refuses unless the flag is explicitly true.
bool flagOn(const TDataSet &row, const char *name)
{
    const TField *f = row.FindField(QLatin1String(name));
    return f && !f->IsNull() && f->AsBoolean();
}

} // namespace

// The bill is checked first, then the row, and the final-bill warning comes after both.
// Tb_DivBeforeEdit passes the item row itself, while Tb_DivDetBeforeEdit passes the item row that
// its space lines belong to.
void TDM::CheckReportEditable(TDataSet &row)
{
    const int num = int(row.FieldByName(QStringLiteral("Num")).AsInteger());
    checkReportBillEditable(num);
    // The setting arrives as onlyApproved: when it is true, items without approval are refused;
    // when it is false, approval is not looked at.
    checkReportRowEditable(row, GetPrValue(DB, QStringLiteral("AllowDivIfMeushar"), currentPr()).toBool());
    WarnFinalBillIssued(num);
}

void TDM::checkReportBillEditable(int num)
{
    if (BillWasHufak(num))
        refuse(QStringLiteral("This Bill Was Calculated. Can Not Edit."), QStringLiteral("חשבון הופק לא ניתן לעדכן."));
}

void TDM::checkReportRowEditable(TDataSet &row, bool onlyApproved)
{
    // One set column is enough, whatever its value: a Div_First of 0 still marks the item as
    // automatic. AutoDiv picks its items by the same not-null test and replaces their reports, so
    // the two tests must stay alike.
    if (isSet(row, "Div_First") || isSet(row, "Div_Last") || isSet(row, "Div_Other"))
        refuse(QStringLiteral("Please Notice. This Item Has Automatic Completion Report."),
               QStringLiteral("שים לב, לסעיף מוגדר דיווח התקדמות אוטומטי."));
    if (!flagOn(row, "DoSikum"))
        refuse(QStringLiteral("This Item Is Not For Summing. Completion Report Is Forbidden."),
               QStringLiteral("סעיף לא לסיכום. לא ניתן לדווח."));
    // The flag on the row is tried first, and IsItemApproved is asked only when that flag is not
    // set.
    if (onlyApproved && !flagOn(row, "IsMeushar") && !IsItemApproved(row))
        refuse(QStringLiteral("This Item Is Not Approved. Completion Report Is Forbidden."),
               QStringLiteral("סעיף לא מאושר. לא ניתן לדווח."));
}

// The common guard runs for both kinds of contract. For a space contract the handler then always
// ends in NukAbort, because its item row holds sums over the spaces.
void TDM::Tb_DivBeforeEdit(TDataSet &dataSet)
{
    CheckReportEditable(dataSet);
    if (IsSpaceContract(0)) {
        // A space contract is reported per space: the user goes to the lines.
        m_ui.ShowMessage(LangText("A contract by spaces: report its quantities by space, in the lines below.",
                                  "תת פרויקט חללי. ניתן לדווח רק לפי חללים."));
        m_ui.FocusReportLines();
        // This edit passes through Tb_DivDetBeforeEdit, which runs the guard on the item row
        // again.
        if (Tb_DivDet->Active() && !Tb_DivDet->IsEmpty())
            Tb_DivDet->Edit();
        throw NukAbort();
    }
}

void TDM::RefreshBillsKeepRow()
{
    // The bill number is taken before the close, since the current row is gone afterwards.
    const bool had = Tb_HH->Active() && !Tb_HH->IsEmpty();
    const QVariant num = had ? Tb_HH->FieldByName(QStringLiteral("Num")).Value() : QVariant();
    Tb_HH->DisableControls();
    try {
        Tb_HH->Close();
        Tb_HH->Open();
        if (had)
            Tb_HH->Locate(QStringLiteral("Num"), num);
    } catch (...) {
        // DisableControls must be matched on the failing path too, or the bound controls would
        // stay switched off after the error.
        Tb_HH->EnableControls();
        throw;
    }
    Tb_HH->EnableControls();
}

// Used after an UPDATE that went past the bills dataset. It re-reads the shown row only when that
// row is the rewritten bill, and otherwise leaves the dataset alone.
void BillRowRewritten(TDM &dm, const QString &pr, const QString &tpr, int num)
{
    TNukTable *const Tb_HH = dm.Tb_HH;
    if (!Tb_HH || !Tb_HH->Active() || Tb_HH->IsEmpty() || Tb_HH->State() == TDataSetState::dsInsert)
        return;
    const TField *n = Tb_HH->FindField(QStringLiteral("Num"));
    // Bill numbers repeat between contracts, so Pr and Tpr are compared as well as Num.
    if (!n || n->AsInteger() != num || Tb_HH->FieldByName(QStringLiteral("Pr")).AsString() != pr
        || Tb_HH->FieldByName(QStringLiteral("Tpr")).AsString() != tpr)
        return;
    Tb_HH->RereadCurrentRow();
}

void TDM::setBillOverKisui(int num, int value)
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET OverKisui=:Val") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Val")).SetAsInteger(value);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(currentPr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(currentTpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
    BillRowRewritten(*this, currentPr(), currentTpr(), num);
}

void TDM::UpdateDiziduExecutionForBill()
{
    const TField *pr = Tb_Pr->Active() && !Tb_Pr->IsEmpty() ? Tb_Pr->FindField(QStringLiteral("Pr")) : nullptr;
    const int num = Tb_HH->Active() && !Tb_HH->IsEmpty() ? int(Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger()) : 0;
    try {
        BillBudgetCheckService().UpdateDiziduExecution(pr ? pr->AsString() : currentPr(), currentTpr());
        // Reached only when the budget update did not throw, so success clears the mark. Errors
        // other than TOverDivError leave the mark as it was and go on to the caller.
        setBillOverKisui(num, 0);
    } catch (const TOverDivError &over) {
        // Over the budget: the bill is marked and stays produced.
        setBillOverKisui(num, 1);
        m_ui.ShowMessage(over.message());
    }
}

namespace {

// The column name is joined into the text because SQL cannot bind an identifier; the callers here
// pass fixed names. A SUM without GROUP BY returns one row even when the bill has no summary rows.
double billSum(TDatabase *db, const QString &column, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT SUM(") + column
                  + QStringLiteral(") as Result FROM ctHH_Mdd_Rikuz WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->Eof() ? 0.0 : q->FieldByName(QStringLiteral("Result")).AsFloat();
}

// Num is part of the key, so the text is the one stored for that number and not necessarily the
// one at Num=0. No matching row gives an empty string.
QString contractText(TDatabase *db, const QString &column, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->Eof() ? QString() : q->FieldByName(column).AsString();
}

} // namespace

double TDM::GetBillEikavonSum(int num) const
{
    return billSum(DB, QStringLiteral("Eikavon"), currentPr(), currentTpr(), num);
}

double TDM::GetBillMikSum(int num) const
{
    return billSum(DB, QStringLiteral("Mik"), currentPr(), currentTpr(), num);
}

void TDM::GetMazminName(int num, QString &text) const
{
    text = contractText(DB, QStringLiteral("Mazmin_Name"), currentPr(), currentTpr(), num);
}

void TDM::GetMazminAddr(int num, QString &text) const
{
    text = contractText(DB, QStringLiteral("Mazmin_Addr"), currentPr(), currentTpr(), num);
}

void TDM::GetMazminCity(int num, QString &text) const
{
    text = contractText(DB, QStringLiteral("Mazmin_City"), currentPr(), currentTpr(), num);
}

void TDM::GetMazminContact(int num, QString &text) const
{
    text = contractText(DB, QStringLiteral("Mazmin_Contact"), currentPr(), currentTpr(), num);
}
