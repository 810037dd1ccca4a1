// TDM_tkz: the contract rules bound to the data module's datasets: kind
// texts, status rights, the price lock of reported items (the module's own
// rule, hooked here on the items) and the small contract and bill services.
#include "DM_tkz.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"

#include "business/BoundSelect.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "ui/login/SecurityForm.h"

#include <functional>

namespace {

// Installs a handler on a field of the dataset: at once when its fields are
// declared, else on every open (the fields come from the result then).
void onField(TQuery *dataSet, const char *name, const std::function<void(TField &)> &install)
{
    if (!dataSet)
        return;
    if (dataSet->HasDeclaredFields()) {
        if (TField *f = dataSet->FindField(QLatin1String(name)))
            install(*f);
        return;
    }
    TDataSet::Event before = dataSet->AfterOpen;
    dataSet->AfterOpen = [before, name, install](TDataSet &ds) {
        if (TField *f = ds.FindField(QLatin1String(name)))
            install(*f);
        if (before)
            before(ds);
    };
}

// A field validation that runs the field's earlier one first.
void addValidation(TField &field, std::function<void(TField &)> mine)
{
    field.OnValidate = [previous = field.OnValidate, mine = std::move(mine)](TField &sender) {
        if (previous)
            previous(sender);
        mine(sender);
    };
}

[[noreturn]] void refuse(TContractsUi &ui, const QString &text)
{
    ui.ShowMessage(text);
    throw NukAbort();
}

TBinds contractKeys(const TDM &dm)
{
    return {{QStringLiteral("Pr"), CurrentText(dm.Tb_Tpr, "Pr")}, {QStringLiteral("Tpr"), CurrentText(dm.Tb_Tpr, "Tpr")}};
}

QString kindText(int kind)
{
    switch (kind) {
    case 1:
        return LangText("Income", "הכנסות");
    case 2:
        return LangText("Outcome", "הוצאות");
    case 3:
        return LangText("General", "כללי");
    default:
        return {};
    }
}

} // namespace

void TDM_tkz::hookRules()
{
    TDM &dm = m_dm;
    onField(dm.Tb_Tpr, "Sug", [](TField &f) {
        f.OnGetText = &TDM_tkz::Tb_TprSugGetText;
        f.OnSetText = &TDM_tkz::Tb_TprSugSetText;
    });
    onField(dm.Tb_Tpr, "Status", [this](TField &f) { addValidation(f, [this](TField &s) { Tb_TprStatusValidate(s); }); });
    // The price lock is the contract's own rule; the space matrix makes its
    // fields anew and asks the module for it too.
    onField(dm.Tb_KK, "Prc", [&dm](TField &f) { addValidation(f, [&dm](TField &s) { dm.Tb_KKPrcValidate(s); }); });
    for (TQuery *q : {static_cast<TQuery *>(dm.Tb_Tpr), static_cast<TQuery *>(dm.Tb_HH)})
        onField(q, "KamMeusharot", [this](TField &f) {
            f.OnGetText = [this](TField &s, QString &t, bool d) { Tb_HHKamMeusharotGetText(s, t, d); };
            f.OnSetText = &TDM_tkz::Tb_HHKamMeusharotSetText;
        });
    // The bill files show bill numbers as the bills do (0 is the advance).
    onField(dm.Tb_HHFiles, "Num", [this](TField &f) {
        f.OnGetText = [this](TField &s, QString &t, bool d) {
            m_bills.Tb_HHNumGetText(s, t, d);
        };
    });
}

// ---------------------------------------------------------------- kind texts

void TDM_tkz::Tb_TprSugGetText(TField &sender, QString &text, bool)
{
    text = sender.IsNull() ? QString() : kindText(int(sender.AsInteger()));
}

void TDM_tkz::Tb_TprSugSetText(TField &sender, const QString &text)
{
    for (int kind = 1; kind <= 3; ++kind) {
        if (text == kindText(kind)) {
            sender.SetAsInteger(kind);
            return;
        }
    }
}

// ---------------------------------------------------------------- status rights

void TDM_tkz::Tb_TprStatusValidate(TField &sender)
{
    TContractsUi &ui = m_dm.Ui();
    const auto may = [&](const char *right) { return ui.HasRight(m_dm.DB, QLatin1String(right)); };
    const int status = sender.IsNull() ? 0 : int(sender.AsInteger());
    const int before = m_dm.Contracts->StatusBeforeEdit;
    if (status == 2 && !may("UpdateStatus_Meushar"))
        refuse(ui, QStringLiteral("אין לך הרשאה לעדכן חוזה לסטטוס מאושר"));
    if (status == 3 && !may("Contracts_UpdateStatus"))
        refuse(ui, QStringLiteral("אין לך הרשאה לעדכן חוזה לסטטוס חתום"));
    // The exceptions hold only while the contract has no bill.
    const auto withoutBill = [this] { return m_dm.LastBillNum() <= 0; };
    const bool lowersWithoutBill = IsCustomer1140Or1750(m_dm.DB);
    if (before == 2 && status != 2 && !may("UpdateStatus_Down_Meushar") && !(lowersWithoutBill && withoutBill()))
        refuse(ui, QStringLiteral("אין לך הרשאה לבטל סטטוס מאושר"));
    if (before == 3 && status != 3 && !may("Contracts_UpdateStatus_Down")
        && !((lowersWithoutBill || m_dm.IsCustomer1270()) && withoutBill()))
        refuse(ui, QStringLiteral("אין לך הרשאה לבטל סטטוס חתום"));
}

// ---------------------------------------------------------------- small services

bool TDM_tkz::ContractHasKKRows() const
{
    return SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Tpr FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr LIMIT 1"),
                          contractKeys(m_dm));
}

bool TDM_tkz::ProjectHasContracts() const
{
    return SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Tpr FROM Tpr WHERE Pr=:Pr LIMIT 1"),
                          {{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Pr, "Pr")}});
}

int TDM_tkz::ContractStatusOf(const QString &pr, const QString &tpr) const
{
    return SelectBound(m_dm.DB, QStringLiteral("SELECT Status FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                       QStringLiteral("Status"),
                       {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), 0}})
        .toInt();
}

bool TDM_tkz::NeedsPelgarHitkashrut() const
{
    const TDataSet *tpr = m_dm.Tb_Tpr;
    const auto field = [tpr](const char *name) -> const TField * {
        return tpr->Active() && (!tpr->IsEmpty() || tpr->IsEditing()) ? tpr->FindField(QLatin1String(name)) : nullptr;
    };
    const TField *adish = field("Adish"), *sug = field("Sug"), *engagement = field("Pelgar_Hitkashrut");
    return m_dm.IsCustomer1000Or1070() && sug && !(adish && adish->AsBoolean()) && sug->AsInteger() == 2
           && (!engagement || engagement->IsNull());
}

QString TDM_tkz::ActiveProjectsFilter() const
{
    return m_dm.Ui().ShowFinishedProjects() ? QStringLiteral("1=1") : QStringLiteral("Active=1");
}

bool TDM_tkz::CheckDigitsOnlyInSa(const QString &sa) const
{
    const TDataSet *tpr = m_dm.Tb_Tpr;
    const TField *digits = tpr->Active() && (!tpr->IsEmpty() || tpr->IsEditing())
                               ? tpr->FindField(QStringLiteral("DigitsOnlyInSa"))
                               : nullptr;
    return !(digits && digits->AsBoolean()) || IsAllDigits(sa);
}

void TDM_tkz::SetBillMoveToHH(TDataSet &dataSet, bool flag)
{
    // Both tables in one transaction: a bill marked as transferred whose
    // transfer rows are not (or the reverse) would be paid twice or never.
    ExecBoundEach(m_dm.DB,
                  {QStringLiteral("UPDATE ctHH SET MoveToHH=:MoveToHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                   QStringLiteral("UPDATE ctHH_Tash SET MoveToHH=:MoveToHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")},
                  {{QStringLiteral("MoveToHH"), flag ? 1 : 0},
                   {QStringLiteral("Pr"), dataSet.FieldByName(QStringLiteral("Pr")).AsString()},
                   {QStringLiteral("Tpr"), dataSet.FieldByName(QStringLiteral("Tpr")).AsString()},
                   {QStringLiteral("Num"), int(dataSet.FieldByName(QStringLiteral("Num")).AsInteger())}});
}

// ---------------------------------------------------------------- bill texts

void TDM_tkz::Tb_HHKamMeusharotGetText(TField &sender, QString &text, bool) const
{
    const TField *pr = sender.DataSet()->FindField(QStringLiteral("Pr"));
    if (!pr || pr->IsNull()) {
        text.clear();
        return;
    }
    text = sender.AsBoolean() ? LangText("approved", "מאושר") : LangText("unapproved", "מוגש");
}

void TDM_tkz::Tb_HHKamMeusharotSetText(TField &sender, const QString &text)
{
    sender.SetAsBoolean(text == LangText("approved", "מאושר"));
}
