// TDM: the editable price-index and VAT tables, and the rules that keep the
// contract's base value in step with its index and base month, with the
// month or date display that depends on whether the index is monthly.
#include "ContractTerms.h"
#include "Resources.h"
#include "DM.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

namespace {

// Connects the index, VAT, contract and bill datasets to handlers that fill defaults, refuse bad
// factors, refresh lists and turn dates into month text and back. hookIndexTables makes the
// connections and reaches most fields by name at once, so those fields must exist by then; the
// bills dataset is hooked through its open event instead. In a contract, a change of index or of
// base date ends in the same recalculation of the base value. Whether the contract's index is
// monthly is looked up anew at each display and entry, so no stored flag can go stale.
TField *currentField(const TDataSet *ds, const char *name)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

} // namespace

void TContractTerms::hookIndexTables()
{
    m_dm.Tb_Mdd->OnNewRecord = [this](TDataSet &ds) { Tb_MddNewRecord(ds); };
    m_dm.Tb_Mdd->AfterInsert = [this](TDataSet &ds) { Tb_MddAfterInsert(ds); };
    m_dm.Tb_Mdd->AfterEdit = [this](TDataSet &ds) { Tb_MddAfterEdit(ds); };
    // Cancel shares the scroll handler because captions may have been set from an unsaved monthly
    // flag, and must go back to what the restored row says.
    m_dm.Tb_Mdd->AfterScroll = m_dm.Tb_Mdd->AfterCancel = [this](TDataSet &ds) { Tb_MddAfterScroll(ds); };
    m_dm.Tb_Mdd->AfterPost = [this](TDataSet &ds) { Tb_MddAfterPost(ds); };
    m_dm.Tb_Mdd->FieldByName(QStringLiteral("IsSal")).OnChange = [this](TField &f) { Tb_MddIsSalChange(f); };
    m_dm.Tb_MddSalDet->OnNewRecord = [this](TDataSet &ds) { Tb_MddSalDetNewRecord(ds); };
    m_dm.hookResourceEvents();
    m_dm.Tb_MddVal->OnNewRecord = [this](TDataSet &ds) { Tb_MddValNewRecord(ds); };
    m_dm.Tb_MddAverage->OnNewRecord = [this](TDataSet &ds) { Tb_MddAverageNewRecord(ds); };
    m_dm.Tb_MddAverage->BeforePost = [this](TDataSet &ds) { Tb_MddAverageBeforePost(ds); };
    m_dm.Tb_MddSalDet->FieldByName(QStringLiteral("Mdd")).OnChange = [this](TField &f) { Tb_MddSalDetMddChange(f); };
    m_dm.Tb_SugMam->BeforeOpen = [this](TDataSet &ds) { Tb_SugMamBeforeOpen(ds); };
    m_dm.Tb_Mam->OnNewRecord = [this](TDataSet &ds) { Tb_MamNewRecord(ds); };
    m_dm.Tb_Mam->AfterPost = m_dm.Tb_Mam->AfterDelete = [this](TDataSet &ds) { Tb_MamAfterPost(ds); };

    TField &base = m_dm.Tb_Tpr->FieldByName(QStringLiteral("Hoz_MddTarBasis"));
    base.OnGetText = [this](TField &s, QString &t, bool d) { Tb_TprHoz_MddTarBasisGetText(s, t, d); };
    base.OnSetText = [this](TField &s, const QString &t) { Tb_TprHoz_MddTarBasisSetText(s, t); };
    base.OnChange = [this](TField &f) { Tb_TprHoz_MddTarBasisChange(f); };
    m_dm.Tb_Tpr->FieldByName(QStringLiteral("Hoz_Mdd")).OnChange = [this](TField &f) { Tb_TprHoz_MddChange(f); };
    m_dm.Tb_Tpr->FieldByName(QStringLiteral("LookMash")).OnGetText = [this](TField &s, QString &t, bool d) {
        m_dm.Resources->Tb_TprLookMashGetText(s, t, d);
    };
    m_dm.Tb_Tpr->FieldByName(QStringLiteral("LastHHMon")).OnGetText = [this](TField &s, QString &t, bool d) {
        Tb_HHWorkMonGetText(s, t, d);
    };
    TField &filesMonth = m_dm.Tb_HHFiles->FieldByName(QStringLiteral("WorkMon"));
    filesMonth.OnGetText = [this](TField &s, QString &t, bool d) { Tb_HHWorkMonGetText(s, t, d); };
    filesMonth.OnSetText = [this](TField &s, const QString &t) { Tb_HHWorkMonSetText(s, t); };
    // The bills dataset makes its fields at each open: the handlers follow
    // them there, after whatever the bills screen does on open.
    m_dm.Tb_HH->AfterOpen = [this, previous = m_dm.Tb_HH->AfterOpen](TDataSet &ds) {
        // The earlier handler was captured before being replaced, so it still runs; a plain
        // assignment would have dropped it.
        if (previous)
            previous(ds);
        // FindField gives null for a missing column, so a bills query without WorkMon or Tar still
        // opens and merely goes without the handler.
        if (TField *f = ds.FindField(QStringLiteral("WorkMon"))) {
            f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_HHWorkMonGetText(s, t, d); };
            f->OnSetText = [this](TField &s, const QString &t) { Tb_HHWorkMonSetText(s, t); };
        }
        if (TField *f = ds.FindField(QStringLiteral("Tar")))
            f->OnSetText = [this](TField &s, const QString &t) { Tb_HHTarSetText(s, t); };
    };
}

// ---------------------------------------------------------------- index tables

void TContractTerms::Tb_MddNewRecord(TDataSet &dataSet)
{
    TField &monthly = dataSet.FieldByName(QStringLiteral("IsHodshi"));
    // A lock from an earlier edit may still be on the field, and it has to go before the default
    // is written.
    monthly.ReadOnly = false;
    monthly.SetAsBoolean(true);
}

void TContractTerms::Tb_MddValNewRecord(TDataSet &dataSet)
{
    // The cast relies on the handler being attached to a TQuery; hookIndexTables gives it to
    // Tb_MddVal. The parameter that selects the shown values also supplies the index of the new
    // one, so the row belongs to the list it was added in.
    auto &q = static_cast<TQuery &>(dataSet);
    dataSet.FieldByName(QStringLiteral("Mdd")).SetValue(q.ParamByName(QStringLiteral("Mdd")).Value());
}

void TContractTerms::Tb_MddAverageNewRecord(TDataSet &dataSet)
{
    // The index whose values are shown.
    dataSet.FieldByName(QStringLiteral("Mdd")).SetValue(m_dm.Tb_MddVal->ParamByName(QStringLiteral("Mdd")).Value());
}

void TContractTerms::Tb_MddAverageBeforePost(TDataSet &dataSet)
{
    const TField &fac = dataSet.FieldByName(QStringLiteral("Fac"));
    // Only null and exactly 0 are turned away; negative factors and small ones such as 0.001 pass.
    // It runs before the post, so a refused row is not written.
    if (fac.IsNull() || fac.AsFloat() == 0)
        m_dm.refuse(QStringLiteral("Factor Must Be A Number Different Than 0"), QStringLiteral("מקדם חייב להיות שונה מאפס."));
}

void TContractTerms::Tb_MddSalDetMddChange(TField &sender)
{
    // LookMdd is filled by hand from the member's code, and emptied with it, so the description
    // never stays behind from a previous choice.
    TField &look = sender.DataSet()->FieldByName(QStringLiteral("LookMdd"));
    if (sender.IsNull())
        look.Clear();
    else
        look.SetAsString(IndexDescription(m_dm.DB, int(sender.AsInteger())));
}

// ---------------------------------------------------------------- VAT tables

void TContractTerms::Tb_SugMamBeforeOpen(TDataSet &)
{
    // Each kind shows today's percent.
    m_dm.Tb_SugMam->ParamByName(QStringLiteral("Tar")).SetAsDateTime(WallClock(QDate::currentDate()));
}

void TContractTerms::Tb_MamNewRecord(TDataSet &dataSet)
{
    // With the kinds list closed or empty there is no kind to copy, and Sug is left for the user
    // to fill.
    if (const TField *sug = currentField(m_dm.Tb_SugMam, "Sug"))
        dataSet.FieldByName(QStringLiteral("Sug")).SetValue(sug->Value());
}

void TContractTerms::Tb_MamAfterPost(TDataSet &dataSet)
{
    // Both keys are read before anything closes: the dataset passed in is Tb_Mam itself, and its
    // current row is gone after Close.
    const QVariant sug = dataSet.FieldByName(QStringLiteral("Sug")).Value();
    const QVariant tar = dataSet.FieldByName(QStringLiteral("Tar")).Value();
    m_dm.Tb_SugMam->DisableControls();
    m_dm.Tb_Mam->DisableControls();
    // Controls come back whatever the reopening meets.
    struct Enable {
        TDataSet *a, *b;
        // Runs on leaving the method, by exception as well. If opening Tb_SugMam throws, for
        // example, both datasets are still disabled at that point and both are enabled here.
        ~Enable()
        {
            if (a->ControlsDisabled())
                a->EnableControls();
            if (b->ControlsDisabled())
                b->EnableControls();
        }
    } enable{m_dm.Tb_SugMam, m_dm.Tb_Mam};
    m_dm.Tb_Mam->Close();
    m_dm.Tb_SugMam->Close();
    // The kinds are reopened because the percent they show may have changed with the rate just
    // written; Tb_SugMamBeforeOpen sets today's date on the way.
    m_dm.Tb_SugMam->Open();
    m_dm.Tb_SugMam->Locate(QStringLiteral("Sug"), sug);
    m_dm.Tb_SugMam->EnableControls();
    // The rates are opened for the kind saved above, so both lists stand on the same kind again.
    m_dm.Tb_Mam->ParamByName(QStringLiteral("Sug")).SetValue(sug);
    m_dm.Tb_Mam->Open();
    // Without a date there is no row to return to, and the cursor stays where Open put it.
    if (tar.isValid() && !tar.isNull())
        m_dm.Tb_Mam->Locate(QStringLiteral("Tar"), tar);
    m_dm.Tb_Mam->EnableControls();
}

// ---------------------------------------------------------------- contract index fields

namespace {

// True when the current contract's index is monthly.
bool contractIndexMonthly(TDatabase *db, const TDataSet *tpr)
{
    const TField *mdd = currentField(tpr, "Hoz_Mdd");
    // No current contract, or one without an index, counts as not monthly, and the index lookup is
    // then skipped.
    return mdd && !mdd->IsNull() && IsMonthlyIndex(db, int(mdd->AsInteger()));
}

} // namespace

void TContractTerms::Tb_TprHoz_MddTarBasisGetText(TField &sender, QString &text, bool displayText)
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    // A month is written the same way for showing and for editing; only a full date distinguishes
    // the two formats.
    if (contractIndexMonthly(m_dm.DB, m_dm.Tb_Tpr))
        text = MonthYearShortStr(sender.Value());
    else
        text = sender.FormatValue(sender.Value(), displayText ? sender.DisplayFormat : sender.EditFormat);
}

void TContractTerms::Tb_TprHoz_MddTarBasisSetText(TField &sender, const QString &text)
{
    // The test is the same as in the get-text handler, so text shown as a month is also read back
    // as a month. Changing one without the other would make the displayed value impossible to type
    // in again.
    if (contractIndexMonthly(m_dm.DB, m_dm.Tb_Tpr))
        SetFieldFromMonthText(sender, text);
    else
        SetFieldFromDateDigits(sender, text);
}

void TContractTerms::ApplyIndexKindCaptions(bool monthlyIndex)
{
    const QString linkage =
        monthlyIndex ? LangText("Linkage Month", "חודש הצמדה") : LangText("Linkage Date", "תאריך הצמדה");
    // The bills dataset makes its fields at each open: its label is kept for
    // the field of that name.
    m_dm.Tb_HH->SetResultColumnLabel(QStringLiteral("MonHazmada"), linkage);
    // The label set above serves later opens; a field that exists already needs its own label
    // changed.
    if (TField *f = m_dm.Tb_HH->FindField(QStringLiteral("MonHazmada")))
        f->DisplayLabel = linkage;
    m_dm.Tb_Mikdamot->FieldByName(QStringLiteral("TarBasis")).DisplayLabel = linkage;
    TContractsUi::TIndexKindCaptions captions;
    captions.contractBase = monthlyIndex ? LangText("Base Month", "חודש בסיס") : LangText("Base Date", "תאריך בסיס");
    captions.billsColumn = monthlyIndex ? LangText("Month", "חודש") : LangText("Date", "תאריך");
    captions.advanceReportBase =
        monthlyIndex ? LangText("Base Month", "חודש בסיס:") : LangText("Base Date", "תאריך בסיס:");
    captions.billProductionLinkage = linkage;
    m_dm.m_ui.ApplyIndexKindCaptions(captions);
}

void TContractTerms::Tb_TprHoz_MddChange(TField &)
{
    // Captions follow the index whether or not the contract is being edited, while the base value
    // below is a write and needs the row in edit mode.
    ApplyIndexKindCaptions(contractIndexMonthly(m_dm.DB, m_dm.Tb_Tpr));
    // The base date itself has not changed, so its own OnChange does not fire; the handler is
    // called directly, with that field as the sender.
    if (m_dm.Tb_Tpr->IsEditing())
        Tb_TprHoz_MddTarBasisChange(m_dm.Tb_Tpr->FieldByName(QStringLiteral("Hoz_MddTarBasis")));
}

void TContractTerms::Tb_TprHoz_MddTarBasisChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const TField &mdd = ds.FieldByName(QStringLiteral("Hoz_Mdd"));
    TField &value = ds.FieldByName(QStringLiteral("Hoz_MddValBasis"));
    // A base value means nothing without both an index and a base date, so it is cleared rather
    // than left from the previous pair.
    if (mdd.IsNull() || sender.IsNull()) {
        value.Clear();
        return;
    }
    const int index = int(mdd.AsInteger());
    // A basket is measured from its base month: 100 there by definition.
    if (IsBasketIndex(m_dm.DB, index))
        value.SetAsFloat(100);
    else
        value.SetAsFloat(IndexLinkedAmount(m_dm.DB, index, true, sender.AsDateTime(), 0, QDateTime(), sender.AsDateTime()));
}

// ---------------------------------------------------------------- bill months

void TContractTerms::Tb_HHWorkMonGetText(TField &sender, QString &text, bool)
{
    // A null month shows as empty text, not as a month made from an empty date.
    text = sender.IsNull() ? QString() : MonthYearShortStr(sender.Value());
}

void TContractTerms::Tb_HHWorkMonSetText(TField &sender, const QString &text)
{
    SetFieldFromMonthText(sender, text);
}

void TContractTerms::Tb_HHTarSetText(TField &sender, const QString &text)
{
    // A bill's date is taken as a full date, unlike its work month, whatever the kind of the
    // contract's index.
    SetFieldFromDateDigits(sender, text);
}
