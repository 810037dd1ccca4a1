// The data module's services on projects, contracts, structure and spaces
// that keep the working window's datasets in step with the chosen project
// and contract.
#include "Projects.h"
#include "DM.h"
#include "Contracts.h"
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
    // Each pair holds one code's word in both languages, in the order the initialisers below list
    // them: the first pair belongs to code 1, the second to code 2.
    const char *english1, *hebrew1, *english2, *hebrew2;
};
constexpr TCodedWords kSivug{"Initiator", "יזם", "Modifications", "שינויים"};
constexpr TCodedWords kHithashbenot{"Flat rate", "פאושלי", "Quantitative", "כמותי"};

// With the English interface, a Sivug of 2 reads "Modifications", and a 3 reads as blank.
void codedGetText(const TCodedWords &w, TField &field, QString &text)
{
    // Null is taken before the switch, so it shows blank without being read as an integer.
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
    // The comparison is exact, so a different case or a stray space matches neither word. Clearing
    // the text matches neither as well, so a value cannot be set back to null this way.
    if (text == LangText(w.english1, w.hebrew1))
        field.SetAsInteger(1);
    else if (text == LangText(w.english2, w.hebrew2))
        field.SetAsInteger(2);
}

} // namespace

// Hooking only stores the handlers. They look up Projects and Contracts when an event fires, so
// both must exist before any of these tables is opened or edited.
void TDM::hookProjectServices()
{
    Tb_Pr->OnNewRecord = [this](TDataSet &ds) { Projects->Tb_PrNewRecord(ds); };
    Tb_Pr->AfterScroll = [this](TDataSet &ds) { Projects->Tb_PrAfterScroll(ds); };
    Tb_Tpr->AfterOpen = [this](TDataSet &ds) { Projects->Tb_TprAfterOpen(ds); };
    Tb_Pr->BeforeEdit = [this](TDataSet &ds) { Projects->Tb_PrBeforeEdit(ds); };
    Tb_Pr->BeforeInsert = [this](TDataSet &ds) { Projects->Tb_PrBeforeInsert(ds); };
    Tb_Pr->BeforeDelete = [this](TDataSet &ds) { Projects->Tb_PrBeforeDelete(ds); };
    for (TNukTable *t : {Tb_HavarotAll, Tb_MehozotAll, Tb_PrGrpsAll})
        t->BeforeOpen = [this](TDataSet &ds) { Projects->Tb_HavarotAllBeforeOpen(ds); };
    // Must be set before Tb_Tpr first opens, since its AfterOpen handler calls hookContractFields
    // on it.
    Contracts = new TContracts(*this);
    for (TNukTable *t : {Tb_Prk})
        t->BeforeInsert = t->BeforeEdit = [this](TDataSet &ds) { Projects->Tb_PrkBeforeInsert(ds); };
    Tb_TatPrk->BeforeInsert = Tb_TatPrk->BeforeEdit = [this](TDataSet &ds) { Projects->Tb_TatPrkBeforeInsert(ds); };
    Tb_SpWA->OnNewRecord = Tb_SpWA2->OnNewRecord = [this](TDataSet &ds) { Projects->Tb_SpWANewRecord(ds); };
    Tb_Kablanim->OnNewRecord = [this](TDataSet &ds) { Projects->Tb_KablanimNewRecord(ds); };
}

void TProjects::OpenProjectSpaceTables()
{
    // With the project list closed the value is an invalid QVariant. The three datasets are still
    // reopened with it, so they don't stay on the rows of an earlier project.
    const QVariant pr = m_dm.Tb_Pr->Active() ? m_dm.Tb_Pr->FieldByName(QStringLiteral("Pr")).Value() : QVariant();
    m_dm.Tb_DegemSp->Close();
    // The filter goes in before the value is given, because it is the filter text that names the
    // :Pr parameter.
    m_dm.Tb_DegemSp->SetWhereFilter(QStringLiteral("Pr=:Pr"));
    m_dm.Tb_DegemSp->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    m_dm.Tb_DegemSp->Open();
    m_dm.Tb_DegemSpWA->Close();
    // No filter is set here: this dataset's own SQL has to carry :Pr already.
    m_dm.Tb_DegemSpWA->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    m_dm.Tb_DegemSpWA->Open();
    m_dm.Tb_Sp->Close();
    m_dm.Tb_Sp->SetWhereFilter(QStringLiteral("Pr=:Pr"));
    m_dm.Tb_Sp->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    m_dm.Tb_Sp->Open();
    if (m_dm.IsCustomer1000Or1070())
        m_dm.ProjectResourceBudgetService().BuildTmpTkzForCurrentProject();
}

// The order matters: the detail datasets are closed before the page change reopens what the active
// page needs. The other way round, the page would lose the data it had just opened.
void TProjects::AfterContractChange()
{
    m_dm.m_ui.ApplyContractLayout();
    RefreshContractDatasets();
    // Set ahead of the page change, so that whatever the page runs already finds the mark.
    m_dm.BprazStale = true;
    m_dm.m_ui.ContractPageChange();
    m_dm.m_ui.FillOldBillsMenu();
}

bool TProjects::IsMerubaSpSelected() const
{
    if (!m_dm.Tb_SpWA2->Active() || m_dm.Tb_SpWA2->IsEmpty())
        return false;
    // Null and empty text differ here: a null Sp gives false, "" gives true, and a named space
    // such as "A" gives false.
    const TField &sp = m_dm.Tb_SpWA2->FieldByName(QStringLiteral("Sp"));
    return !sp.IsNull() && sp.AsString().isEmpty();
}

void TProjects::Tb_PrNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Active")).SetAsBoolean(true);
}

void TProjects::Tb_PrAfterScroll(TDataSet &)
{
    // Another project: the item a page switch returns to belonged to the
    // last one.
    m_dm.ReturnToSa.clear();
}

// Runs at every open and looks columns up with FindField, so a contract list that lacks one of
// them is simply left without its handlers or format.
void TProjects::Tb_TprAfterOpen(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("Sivug"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_TprSivugGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { Tb_TprSivugSetText(s, t); };
    }
    if (TField *f = dataSet.FindField(QStringLiteral("Hithashbenot"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_TprHithashbenotGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { Tb_TprHithashbenotSetText(s, t); };
    }
    m_dm.Contracts->hookContractFields(dataSet);
    // The contract totals read as amounts wherever the list is shown (the
    // budget window's contracts view among them).
    const QString amount = m_dm.AmountFormat();
    for (const char *name : {"TotalMisgeret", "Tkz", "TkzNotar", "CalBtz", "TkzRegilimOnly"})
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->DisplayFormat = amount;
}

// The display flag is ignored: the word shown is also the word edited, which is the one
// codedSetText accepts back.
void TProjects::Tb_TprSivugGetText(TField &sender, QString &text, bool) { codedGetText(kSivug, sender, text); }
void TProjects::Tb_TprSivugSetText(TField &sender, const QString &text) { codedSetText(kSivug, sender, text); }
void TProjects::Tb_TprHithashbenotGetText(TField &sender, QString &text, bool)
{
    codedGetText(kHithashbenot, sender, text);
}
void TProjects::Tb_TprHithashbenotSetText(TField &sender, const QString &text)
{
    codedSetText(kHithashbenot, sender, text);
}

void TProjects::Tb_PrkBeforeInsert(TDataSet &)
{
    // The first argument is the condition for refusing. The test for a closed dataset comes first,
    // so the field is looked up only in an open one.
    AbortWithMsg(!m_dm.Tb_Mivnim->Active() || m_dm.Tb_Mivnim->FieldByName(QStringLiteral("Mivne")).IsNull(),
                 LangText("Please Select Building Before Updating The Chapters Table.",
                          "חובה לבחור מבנה לפני עדכון טבלת הפרקים."));
}

void TProjects::Tb_TatPrkBeforeInsert(TDataSet &)
{
    // Both levels are tested: a row with Mivne filled but Prk null is still refused.
    AbortWithMsg(!m_dm.Tb_Prk->Active() || m_dm.Tb_Prk->FieldByName(QStringLiteral("Mivne")).IsNull()
                     || m_dm.Tb_Prk->FieldByName(QStringLiteral("Prk")).IsNull(),
                 LangText("Please Select Chapter Before Updating The Sub Chapters Table.",
                          "חובה לבחור פרק לפני עדכון טבלת תתי הפרקים."));
}

void TProjects::Tb_SpWANewRecord(TDataSet &dataSet)
{
    // The cast is unchecked, so this handler may be hooked only to TQuery datasets. Taking the
    // project from the query's own parameter, not from the current row of Tb_Pr, keeps the new row
    // in the project its list was opened for.
    auto &q = static_cast<TQuery &>(dataSet);
    dataSet.FieldByName(QStringLiteral("Pr")).SetValue(q.ParamByName(QStringLiteral("Pr")).Value());
}

void TProjects::Tb_KablanimNewRecord(TDataSet &dataSet)
{
    // The code is fetched when the new record begins, not when it is saved.
    dataSet.FieldByName(QStringLiteral("Spk")).SetAsInteger(NextLocalSpkCode(m_dm.DB));
}
