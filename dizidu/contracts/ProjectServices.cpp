// The data module's services on projects, contracts, structure and spaces
// that keep the working window's datasets in step with the chosen project
// and contract.
#include "DM.h"
#include "ProjectResourceBudget.h"

#include "ContractsUi.h"

#include "business/SupplierRecords.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// The two coded columns of a contract shown as words of the interface
// language: 1 and 2 only; other values show nothing.
struct TCodedWords
{
    const char *english1, *hebrew1, *english2, *hebrew2;
};
constexpr TCodedWords kSivug{"Initiator", "יזם", "Modifications", "שינויים"};
constexpr TCodedWords kHithashbenot{"Flat rate", "פאושלי", "Quantitative", "כמותי"};

void codedGetText(const TCodedWords &w, TField &field, QString &text)
{
    if (field.IsNull()) {
        text.clear();
        return;
    }
    switch (field.AsInteger()) {
    case 1: text = LangText(w.english1, w.hebrew1); break;
    case 2: text = LangText(w.english2, w.hebrew2); break;
    default: text.clear();
    }
}

// Only the word of the interface language is understood; any other text
// leaves the value as it was.
void codedSetText(const TCodedWords &w, TField &field, const QString &text)
{
    if (text == LangText(w.english1, w.hebrew1))
        field.SetAsInteger(1);
    else if (text == LangText(w.english2, w.hebrew2))
        field.SetAsInteger(2);
}

} // namespace

void TDM::hookProjectServices()
{
    Tb_Pr->OnNewRecord = [this](TDataSet &ds) { Tb_PrNewRecord(ds); };
    Tb_Pr->AfterScroll = [this](TDataSet &ds) { Tb_PrAfterScroll(ds); };
    Tb_Tpr->AfterOpen = [this](TDataSet &ds) { Tb_TprAfterOpen(ds); };
    Tb_Pr->BeforeEdit = [this](TDataSet &ds) { Tb_PrBeforeEdit(ds); };
    Tb_Pr->BeforeInsert = [this](TDataSet &ds) { Tb_PrBeforeInsert(ds); };
    Tb_Pr->BeforeDelete = [this](TDataSet &ds) { Tb_PrBeforeDelete(ds); };
    for (TNukTable *t : {Tb_HavarotAll, Tb_MehozotAll, Tb_PrGrpsAll})
        t->BeforeOpen = [this](TDataSet &ds) { Tb_HavarotAllBeforeOpen(ds); };
    hookContracts();
    for (TNukTable *t : {Tb_Prk})
        t->BeforeInsert = t->BeforeEdit = [this](TDataSet &ds) { Tb_PrkBeforeInsert(ds); };
    Tb_TatPrk->BeforeInsert = Tb_TatPrk->BeforeEdit = [this](TDataSet &ds) { Tb_TatPrkBeforeInsert(ds); };
    Tb_SpWA->OnNewRecord = Tb_SpWA2->OnNewRecord = [this](TDataSet &ds) { Tb_SpWANewRecord(ds); };
    Tb_Kablanim->OnNewRecord = [this](TDataSet &ds) { Tb_KablanimNewRecord(ds); };
}

void TDM::OpenProjectSpaceTables()
{
    const QVariant pr = Tb_Pr->Active() ? Tb_Pr->FieldByName(QStringLiteral("Pr")).Value() : QVariant();
    Tb_DegemSp->Close();
    Tb_DegemSp->SetWhereFilter(QStringLiteral("Pr=:Pr"));
    Tb_DegemSp->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    Tb_DegemSp->Open();
    Tb_DegemSpWA->Close();
    Tb_DegemSpWA->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    Tb_DegemSpWA->Open();
    Tb_Sp->Close();
    Tb_Sp->SetWhereFilter(QStringLiteral("Pr=:Pr"));
    Tb_Sp->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    Tb_Sp->Open();
    if (ProjectResourceBudget && IsCustomer1000Or1070())
        ProjectResourceBudget->BuildTmpTkzForCurrentProject();
}

void TDM::AfterContractChange()
{
    m_ui.ApplyContractLayout();
    RefreshContractDatasets();
    BprazStale = true;
    m_ui.ContractPageChange();
    m_ui.FillOldBillsMenu();
}

bool TDM::IsMerubaSpSelected() const
{
    if (!Tb_SpWA2->Active() || Tb_SpWA2->IsEmpty())
        return false;
    const TField &sp = Tb_SpWA2->FieldByName(QStringLiteral("Sp"));
    return !sp.IsNull() && sp.AsString().isEmpty();
}

void TDM::Tb_PrNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Active")).SetAsBoolean(true);
}

void TDM::Tb_PrAfterScroll(TDataSet &)
{
    // Another project: the item a page switch returns to belonged to the
    // last one.
    ReturnToSa.clear();
}

void TDM::Tb_TprAfterOpen(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("Sivug"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_TprSivugGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { Tb_TprSivugSetText(s, t); };
    }
    if (TField *f = dataSet.FindField(QStringLiteral("Hithashbenot"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_TprHithashbenotGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { Tb_TprHithashbenotSetText(s, t); };
    }
    hookContractFields(dataSet);
    // The contract totals read as amounts wherever the list is shown (the
    // budget window's contracts view among them).
    const QString amount = AmountFormat();
    for (const char *name : {"TotalMisgeret", "Tkz", "TkzNotar", "CalBtz", "TkzRegilimOnly"})
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->DisplayFormat = amount;
}

void TDM::Tb_TprSivugGetText(TField &sender, QString &text, bool) { codedGetText(kSivug, sender, text); }
void TDM::Tb_TprSivugSetText(TField &sender, const QString &text) { codedSetText(kSivug, sender, text); }
void TDM::Tb_TprHithashbenotGetText(TField &sender, QString &text, bool)
{
    codedGetText(kHithashbenot, sender, text);
}
void TDM::Tb_TprHithashbenotSetText(TField &sender, const QString &text)
{
    codedSetText(kHithashbenot, sender, text);
}

void TDM::Tb_PrkBeforeInsert(TDataSet &)
{
    AbortWithMsg(!Tb_Mivnim->Active() || Tb_Mivnim->FieldByName(QStringLiteral("Mivne")).IsNull(),
                 LangText("Please Select Building Before Updating The Chapters Table.",
                          "חובה לבחור מבנה לפני עדכון טבלת הפרקים."));
}

void TDM::Tb_TatPrkBeforeInsert(TDataSet &)
{
    AbortWithMsg(!Tb_Prk->Active() || Tb_Prk->FieldByName(QStringLiteral("Mivne")).IsNull()
                     || Tb_Prk->FieldByName(QStringLiteral("Prk")).IsNull(),
                 LangText("Please Select Chapter Before Updating The Sub Chapters Table.",
                          "חובה לבחור פרק לפני עדכון טבלת תתי הפרקים."));
}

void TDM::Tb_SpWANewRecord(TDataSet &dataSet)
{
    auto &q = static_cast<TQuery &>(dataSet);
    dataSet.FieldByName(QStringLiteral("Pr")).SetValue(q.ParamByName(QStringLiteral("Pr")).Value());
}

void TDM::Tb_KablanimNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Spk")).SetAsInteger(NextLocalSpkCode(DB));
}
