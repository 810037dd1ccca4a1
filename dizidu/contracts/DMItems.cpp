// TDM: the rules of the items of the bill of quantities (Tb_KK and the
// quantities per space Tb_SpKK), and the hooks of the contract on item and
// bill datasets.
#include "DM.h"
#include "Projects.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "ItemCodes.h"
#include "ItemsLoadLayout.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "business/MainProgramLookups.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

namespace {

// Text that is empty or not a number reads as 0, so a contract with no status, for example,
// matches none of the status tests below that look for 1 or for 2 and above.
int intOf(const TDataSet *ds, const char *name)
{
    return CurrentText(ds, name).toInt();
}

// A dataset that is null or lacks the field is passed over, so the hook list below can name fields
// that a given dataset does not declare. The install function runs before this returns.
void onDeclaredField(TQuery *dataSet, const char *name, const std::function<void(TField &)> &install)
{
    if (dataSet)
        if (TField *f = dataSet->FindField(QLatin1String(name)))
            install(*f);
}

// ReadOnly belongs to the field and not to the row, so a lock set for one row is still there on
// the next. Callers that lock by row therefore make the fields writable first and then lock again
// where the new row needs it.
void setWritable(TDataSet &ds, std::initializer_list<const char *> names, bool writable)
{
    for (const char *n : names)
        if (TField *f = ds.FindField(QLatin1String(n)))
            f->ReadOnly = !writable;
}

// The unit of an item row: its own, or its master item's for a space row.
QString unitOf(TField &field)
{
    // A Ym that is not a data field, such as one filled while calculating, is passed over and the
    // unit is read from the master row. This lets the quantity hooks below serve both Tb_KK and
    // Tb_SpKK.
    TDataSet *ds = field.DataSet();
    if (TField *ym = ds->FindField(QStringLiteral("Ym")); ym && ym->IsDataField())
        return ym->AsString();
    if (TDataSource *m = ds->MasterSource(); m && m->DataSet())
        return CurrentText(m->DataSet(), "Ym");
    return QString();
}

// Items in this unit store their quantity as a fraction of 1 and show it times 100: 0.25 is
// stored, 25 is shown and typed.
const QString kPercent = QStringLiteral("%");

} // namespace

void TDM::hookBillOfQuantities()
{
    // Handlers of whole datasets are set directly, so these datasets must exist before this method
    // runs. Handlers of single fields go through onDeclaredField, which tolerates a missing one.
    Tb_KK->OnNewRecord = [this](TDataSet &ds) { Tb_KKNewRecord(ds); };
    Tb_KK->BeforeInsert = [this](TDataSet &ds) { Tb_KKBeforeInsert(ds); };
    Tb_KK->AfterInsert = [this](TDataSet &ds) { Tb_KKAfterInsert(ds); };
    Tb_KK->BeforeEdit = [this](TDataSet &ds) { Tb_KKBeforeEdit(ds); };
    Tb_KK->AfterEdit = [this](TDataSet &ds) { Tb_KKAfterEdit(ds); };
    Tb_KK->BeforePost = [this](TDataSet &ds) { Tb_KKBeforePost(ds); };
    Tb_KK->AfterPost = [this](TDataSet &ds) { Tb_KKAfterPost(ds); };
    Tb_KK->BeforeDelete = [this](TDataSet &ds) { Tb_KKBeforeDelete(ds); };
    // This is the second half of a delete. Tb_KKBeforeDelete asks the questions and records the
    // answer, and this hook carries it out next to the row's own DELETE.
    Tb_KK->BeforeApplyDelete = [this](TQuery &q) { Tb_KKApplyDelete(q); };
    Tb_KK->AfterDelete = [this](TDataSet &ds) { Tb_KKAfterDelete(ds); };
    Tb_KK->OnCalcFields = [this](TDataSet &ds) { Tb_KKCalcFields(ds); };
    // Inside the write's transaction: a code the contract holds in another
    // letter case, or a refused sign, rolls the write back.
    Tb_KK->AfterApplyUpdate = [this](TQuery &q) {
        // A write that leaves the code as it was skips the lookup and its lock. Since the row is
        // already written here, renaming "a10" to "A10" does not find its own old spelling and
        // passes.
        const TField &sa = q.FieldByName(QStringLiteral("Sa"));
        if (FieldCompareText(sa, sa.OldValue()) != FieldCompareText(sa, sa.Value()))
            CheckItemCodeUnique(q.FieldByName(QStringLiteral("Pr")).AsString(),
                                q.FieldByName(QStringLiteral("Tpr")).AsString(), sa.AsString());
        CheckItemSignAndApproval(q);
    };
    // The space rows' writes run the same check together with the item's
    // totals (the spaces' hooks), in the space row's own transaction.
    Tb_SpKK->OnCalcFields = [this](TDataSet &ds) { Tb_SpKKCalcFields(ds); };

    onDeclaredField(Tb_KK, "Sa", [this](TField &f) { f.OnChange = [this](TField &s) { Tb_KKSaChange(s); }; });
    onDeclaredField(Tb_KK, "Ym", [this](TField &f) { f.OnChange = [this](TField &s) { Tb_KKYmChange(s); }; });
    // Validation can refuse a new type before the change handler overwrites the row's flags with
    // that type's defaults.
    onDeclaredField(Tb_KK, "Sug", [this](TField &f) {
        f.OnChange = [this](TField &s) { Tb_KKSugChange(s); };
        f.OnValidate = [this](TField &s) { Tb_KKSugValidate(s); };
    });
    // The two quantity hooks belong together: one multiplies percentage quantities by 100 for
    // display and the other divides what is typed. A dataset given just one of them would change
    // the value by a factor of 100.
    for (TQuery *q : {static_cast<TQuery *>(Tb_KK), static_cast<TQuery *>(Tb_SpKK)})
        onDeclaredField(q, "Kam", [this](TField &f) {
            f.OnGetText = [this](TField &s, QString &t, bool d) { Tb_KKKamGetText(s, t, d); };
            f.OnSetText = [this](TField &s, const QString &t) { Tb_KKKamSetText(s, t); };
        });
    for (TQuery *q : {static_cast<TQuery *>(Tb_KK), static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_Bpraz),
                      static_cast<TQuery *>(Tb_pcPrc)})
        onDeclaredField(q, "AhuzHan", [this](TField &f) {
            f.OnGetText = [this](TField &s, QString &t, bool d) { Tb_KKAhuzHanGetText(s, t, d); };
        });
    onDeclaredField(Tb_KK, "TeurTprLeHiyuv",
                    [this](TField &f) { f.OnChange = [this](TField &s) { Tb_KKTeurTprLeHiyuvChange(s); }; });
    // A picked resource sets the item's quantity factor; a picked charged
    // contract shows its description.
    onDeclaredField(Tb_KK, "Mash", [this](TField &f) { f.OnChange = [this](TField &s) { Tb_KKMashChange(s); }; });
    onDeclaredField(Tb_KK, "TprLeHiyuv",
                    [this](TField &f) { f.OnChange = [this](TField &s) { Tb_KKTprLeHiyuvChange(s); }; });

    // The row's amount follows its quantity, price and flags.
    const auto amount = [this](TField &f) { f.OnChange = [this](TField &s) { Tb_KKKamChange(s); }; };
    for (TQuery *q : {static_cast<TQuery *>(Tb_KK), static_cast<TQuery *>(Tb_pcPrc), static_cast<TQuery *>(Tb_KamInSp)})
        for (const char *n : {"Kam", "Prc", "DoSikum", "DoHan"})
            onDeclaredField(q, n, amount);
    for (TQuery *q : {static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_Bpraz)})
        for (const char *n : {"Kam", "Prc"})
            onDeclaredField(q, n, amount);
    onDeclaredField(Tb_DivDet, "Prc", amount);

    Tb_HH->BeforeInsert = [this](TDataSet &ds) { Tb_HHBeforeInsert(ds); };
    Tb_Hitkabel->BeforeDelete = [this](TDataSet &ds) { Tb_HitkabelBeforeDelete(ds); };
    Tb_bdgSa->AfterOpen = [this](TDataSet &ds) { Tb_bdgSaAfterOpen(ds); };
    Tb_bdgSa->OnCalcFields = [this](TDataSet &ds) { Tb_bdgSaCalcFields(ds); };
    Tb_bdgShk->AfterOpen = [this](TDataSet &ds) { Tb_bdgShkAfterOpen(ds); };
    Tb_bdgTkzGrp->AfterOpen = [this](TDataSet &ds) { Tb_bdgTkzGrpAfterOpen(ds); };
}

// ---------------------------------------------------------------- guards and lookups

void TDM::CheckProjectManagerRight()
{
    // Only users holding IsMenahelProj are limited, and for them only contracts of kind 2 pass.
    // The message is shown before the abort, and the exception stops whichever insert, edit or
    // delete called this.
    if (UserRight(QStringLiteral("IsMenahelProj")) && ContractKind(0) != 2) {
        m_ui.ShowMessage(QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
        throw NukAbort();
    }
}

bool TDM::UsesProjectItemList() const
{
    // Either switch is enough: the one in the general setup, or the one on the project of the
    // contract now shown.
    return GetSetupValue(DB, QStringLiteral("ForceSaListForPr")).toBool()
           || GetPrValue(DB, QStringLiteral("UniformItems"), CurrentText(Tb_Tpr, "Pr")).toBool();
}

int TDM::ContractCountInProject() const
{
    // The shown contract is counted too once it is stored, so a result of 2 means at least one
    // other contract shares the project.
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT COUNT(*) as Cnt FROM Tpr WHERE Pr=:Pr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    q->Open();
    return int(q->FieldByName(QStringLiteral("Cnt")).AsInteger());
}

namespace {

// The SQL must name :Pr and :Sa. :Tpr is bound only if the text contains it, so a search over the
// whole project can use the same helper.
bool itemFound(TDatabase *db, const QString &sql, const QString &pr, const QString &tpr, const QString &sa)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
    if (sql.contains(QLatin1String(":Tpr")))
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    return !q->Eof();
}

} // namespace

bool TDM::IsItemInOtherContract(const QString &sa) const
{
    // Tpr<>:Tpr leaves out the shown contract, so an item that exists only here is not reported
    // and its description stays editable.
    return itemFound(DB, QStringLiteral("SELECT Sa FROM ctKK WHERE Pr=:Pr AND Sa=:Sa AND Num=0 AND Tpr<>:Tpr LIMIT 1"),
                     CurrentText(Tb_Tpr, "Pr"), CurrentText(Tb_Tpr, "Tpr"), sa);
}

bool TDM::IsItemInContract(const QString &sa) const
{
    return itemFound(DB, QStringLiteral("SELECT Sa FROM ctKK WHERE Pr=:Pr AND Sa=:Sa AND Num=0 AND Tpr=:Tpr"),
                     CurrentText(Tb_Tpr, "Pr"), CurrentText(Tb_Tpr, "Tpr"), sa);
}

bool TDM::IsItemInCostAnalysis(const QString &sa) const
{
    return itemFound(DB, QStringLiteral("SELECT Sa FROM ctBpraz WHERE Pr=:Pr AND Sa=:Sa AND Tpr=:Tpr LIMIT 1"),
                     CurrentText(Tb_Tpr, "Pr"), CurrentText(Tb_Tpr, "Tpr"), sa);
}

void TDM::GetProjectItemTeurYm(const QString &sa, QString &ym, QString &teur) const
{
    // Both results are emptied first, so a code found nowhere gives empty texts and not what the
    // caller passed in. The shown contract's own row is tried first, and only then the first
    // contract in Tpr order that has the code.
    ym.clear();
    teur.clear();
    for (const QString &sql :
         {QStringLiteral("SELECT Sa,Teur,Ym FROM ctKK WHERE Pr=:Pr AND Sa=:Sa AND Num=0 AND Tpr=:Tpr"),
          QStringLiteral("SELECT Sa,Teur,Ym FROM ctKK WHERE Pr=:Pr AND Sa=:Sa AND Num=0 ORDER BY Tpr LIMIT 1")}) {
        auto q = NewSpeedQuery(DB);
        q->SQL << sql;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
        q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
        if (sql.contains(QLatin1String(":Tpr")))
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
        q->Open();
        if (!q->Eof()) {
            ym = q->FieldByName(QStringLiteral("Ym")).AsString();
            teur = q->FieldByName(QStringLiteral("Teur")).AsString();
            return;
        }
    }
}

void TDM::LockProjectItemFields(TDataSet &dataSet)
{
    // Unlocking comes first because the previous row may have left the fields locked. They are
    // locked again only if another contract of the project uses the code, since changing the text
    // here would make the two contracts disagree.
    setWritable(dataSet, {"Teur", "Ym", "LookYm"}, true);
    if (UsesProjectItemList() && IsItemInOtherContract(dataSet.FieldByName(QStringLiteral("Sa")).AsString()))
        setWritable(dataSet, {"Teur", "Ym", "LookYm"}, false);
}

void TDM::CheckDuplicateItems(const QString &pr)
{
    // Only where items are one list for the project (the setup's rule, or
    // the project's, this one's or the window's); the rule and the items
    // are read in one trip, and without the rule no item is read.
    auto q = NewSpeedQuery(DB);
    // A duplicate here is one code with two different descriptions. "A10" described as "Paint" in
    // two contracts counts 1 and passes, while "Paint" in one and "Painting" in the other counts 2
    // and is refused. Rows whose description is null add nothing to COUNT(DISTINCT). The same
    // project is bound as both :Pr and :Pr1.
    q->SQL << QStringLiteral("SELECT Sa,COUNT(DISTINCT Teur) as Cnt FROM ctKK WHERE Pr=:Pr AND Num=0 AND "
                             "(EXISTS (SELECT 1 FROM Setup WHERE ForceSaListForPr<>0) OR EXISTS (SELECT 1 FROM Pr p "
                             "WHERE p.Pr IN (:Pr1,:Shown) AND p.UniformItems<>0)) GROUP BY Sa "
                             "HAVING COUNT(DISTINCT Teur)>1 ORDER BY Sa COLLATE \"C\" LIMIT 1");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Pr1")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Shown")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    q->Open();
    if (q->Eof())
        return;
    throw NukError(QStringLiteral("NukExc_")
                   + LangText(QStringLiteral("Action will create duplicate items for project (Item: "),
                              QStringLiteral("הפעולה תיצור כפילות סעיפים בפרויקט (סעיף: "))
                   + FormatItemCode(q->FieldByName(QStringLiteral("Sa")).AsString()) + QLatin1Char(')'));
}

// Returns the stored spelling that clashes, or an empty string. With "A10" stored, asking for
// "a10" gives "A10", while asking for "A10" gives nothing, because the exact spelling is excluded.
// That exclusion lets a row already written be checked without finding itself.
QString TDM::ItemCodeInOtherCase(const QString &pr, const QString &tpr, const QString &sa) const
{
    if (sa.isEmpty())
        return QString();
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND lower(Sa)=lower(:Sa) AND Sa<>:Own "
                             "ORDER BY Sa COLLATE \"C\" LIMIT 1");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
    q->ParamByName(QStringLiteral("Own")).SetAsString(sa);
    q->Open();
    return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Sa")).AsString();
}

// The lock key is built from schema, project, contract and lower-cased code, so "A10" and "a10" of
// one contract wait for each other, while other contracts get keys of their own. The server does
// the lowering, as in ItemCodeInOtherCase, so both fold letters alike. Two keys with the same hash
// would only cause an extra wait.
QString TDM::ItemCodeLockSql(const QString &pr, const QString &tpr, const QString &sa)
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || '|sa|' || ")
           + SqlQuoted(QString(pr + QLatin1Char('|') + tpr + QLatin1Char('|'))) + QStringLiteral(" || lower(") + SqlQuoted(sa)
           + QStringLiteral("), 0))");
}

// Must run inside the transaction that writes the item. The advisory lock is held until that
// transaction ends; taken in a separate one, it would be gone before the row is committed. The
// lock has to come before the lookup, so that a second writer looks only after the first has
// finished.
void TDM::CheckItemCodeUnique(const QString &pr, const QString &tpr, const QString &sa) const
{
    // Unlocked, two users saving "a10" and "A10" at once would each miss
    // the other's uncommitted row and both be kept.
    ExecSql(DB, ItemCodeLockSql(pr, tpr, sa));
    const QString other = ItemCodeInOtherCase(pr, tpr, sa);
    if (other.isEmpty())
        return;
    throw NukError(QStringLiteral("NukExc_") + ItemCodeTakenText(other));
}

QString TDM::ItemCodeTakenText(const QString &other) const
{
    // In the Hebrew text the code is wrapped in the Unicode marks U+2066 and U+2069, a
    // left-to-right isolate, so that its digits, letters and separators are not reordered by the
    // surrounding right-to-left sentence.
    const QString code = FormatItemCode(other);
    return LangText(QStringLiteral("Item already exist: ") + code + QStringLiteral(" (the same code in other letter case)."),
                    QStringLiteral("קיים סעיף עם קוד זהה: ") + QChar(0x2066) + code + QChar(0x2069)
                        + QStringLiteral(" (אותו קוד באותיות גדולות או קטנות אחרות)."));
}

// This is more than a test: for customers 1000 and 1070 it also runs the project manager check,
// which can show a message and abort. For them an item of type 1 counts as regular only while the
// contract's Hithashbenot is 1, so with another value the callers skip their rules for regular
// items.
bool TDM::IsRegularItem(TDataSet &dataSet)
{
    const int sug = int(dataSet.FieldByName(QStringLiteral("Sug")).AsInteger());
    if (IsCustomer1000Or1070()) {
        CheckProjectManagerRight();
        return sug == 1 && intOf(Tb_Tpr, "Hithashbenot") == 1;
    }
    return sug == 1;
}


// ---------------------------------------------------------------- edit cycle

void TDM::Tb_KKNewRecord(TDataSet &ds)
{
    ds.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    ds.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    // Num 0 marks the contract's own current row. The item lookups in this file filter on it, so a
    // new row with another number would not be found by them.
    TField &num = ds.FieldByName(QStringLiteral("Num"));
    num.ReadOnly = false;
    num.SetAsInteger(0);
    // In a uniform project of several contracts the user picks the code.
    if (!(UsesProjectItemList() && ContractCountInProject() >= 2)) {
        // NextItemCode may leave the code empty, and then Sa is left unset for the user to fill.
        QString code;
        NextItemCode(code);
        if (!code.isEmpty())
            ds.FieldByName(QStringLiteral("Sa")).SetAsString(code);
    }
    // Items added once the contract left its first status are exceptional.
    ds.FieldByName(QStringLiteral("Sug")).SetAsInteger(intOf(Tb_Tpr, "Status") == 1 ? 1 : 2);
}

void TDM::Tb_KKBeforeInsert(TDataSet &ds)
{
    CheckProjectManagerRight();
    RedirectInsertToNewSaWizard();
    MashBeforeEdit = CurrentText(&ds, "Mash");
    // An earlier edit may have locked these fields for its own row. Without this the user could
    // not fill in the code, description or unit of the new one.
    setWritable(ds, {"Sa", "Teur", "Ym", "LookYm"}, true);
}

void TDM::Tb_KKAfterInsert(TDataSet &)
{
    m_ui.SelectItemsGridFirstColumn();
}

void TDM::Tb_KKBeforeEdit(TDataSet &ds)
{
    // The checks that can abort come before the field locks, so a refused edit does not alter the
    // fields' state. The locks are worked out again for each edited row.
    CheckProjectManagerRight();
    // Taken now, while the row still holds its stored resource. After the post the old value can
    // no longer be read from the dataset.
    MashBeforeEdit = CurrentText(&ds, "Mash");
    if (IsRegularItem(ds))
        CheckContractEditable();
    LockReportedItemCode(ds);
    LockProjectItemFields(ds);
}

void TDM::Tb_KKAfterEdit(TDataSet &ds)
{
    // This lock waits until the row is in edit, after Tb_KKBeforeEdit has set its own locks. It
    // only adds locks, so it does not undo those.
    LockSettledItemFields(ds);
}

void TDM::Tb_KKBeforePost(TDataSet &ds)
{
    // An empty type is refused first, because the rules that follow all branch on it.
    TField &sug = ds.FieldByName(QStringLiteral("Sug"));
    if (sug.IsNull())
        refuse(QStringLiteral("Please select item type."), QStringLiteral("חובה להגדיר סוג סעיף."));
    // Applies to new rows as well as edited ones. It also catches a row whose type was changed to
    // regular after editing began, which the check in Tb_KKBeforeEdit could not foresee.
    if (IsRegularItem(ds) && !IsContractOpen())
        refuse(QStringLiteral("You Can Not Define A Regular Item For Contract That Is Approved Or Signed."),
               QStringLiteral("לא ניתן להגדיר סעיף רגיל לחוזה בסטטוס מאושר או חתום."));
    // A dataset without Shk counts as amount 0, and neither sign rule touches 0. With a value,
    // type 2 and -500 becomes type 5, while type 5 and 300 is refused. The conversion runs before
    // the refusal, so the refusal sees the final type.
    const TField *shkField = ds.FindField(QStringLiteral("Shk"));
    const double shk = shkField ? shkField->AsFloat() : 0.0;
    // A negative exceptional item is an offset item.
    if (sug.AsInteger() == 2 && shk < 0)
        sug.SetAsInteger(5);
    if (sug.AsInteger() == 5 && shk > 0)
        refuse(QStringLiteral("Offset item must be negative."), QStringLiteral("סעיף קיזוז חייב להיות שלילי."));
    // Quantities by space are checked per space.
    if (IsSpaceContract())
        return;
    // KamM is passed together with its null flag, so that an unset KamM can be told apart from one
    // that is really 0.
    const TField &kamM = ds.FieldByName(QStringLiteral("KamM"));
    if (IsBelowReportedQuantity(ds.FieldByName(QStringLiteral("Sa")).AsString(), QString(), 0, true, std::nullopt,
                                kamM.IsNull(), kamM.AsFloat(), ds.FieldByName(QStringLiteral("Kam")).AsFloat())) {
        const QString basis = DivOver100BasisText();
        refuse(QStringLiteral("Reported Qty Is Bigger Than ") + basis + QStringLiteral(" Qty"),
               QStringLiteral("כמות דיווח גדולה מכמות ") + basis);
    }
}

namespace {

// Null entries are skipped, so callers can list datasets that may not have been created.
void closeAll(std::initializer_list<TQuery *> datasets)
{
    for (TQuery *q : datasets)
        if (q)
            q->Close();
}

} // namespace

void TDM::Tb_KKAfterPost(TDataSet &ds)
{
    // The flag is cleared before the request is sent, so a failure in sending, or another post
    // started by it, does not send the request again.
    if (CostRequestPending) {
        CostRequestPending = false;
        SendCostUpdateRequest(ds);
    }
    // These datasets hold rows that belong to items. Closing them makes the next open read the
    // data as it now stands, and the totals are shown only after that.
    closeAll({Tb_KamInSp, Tb_Div, Tb_DivSp, Tb_pcPrc, Tb_pcHashvaa});
    ItemsWritten();
    ShowKKTotal();
    CreatePakalForItem(ds.FieldByName(QStringLiteral("Sa")).AsString());
    TotalsStale = true;
    BprazStale = true;
    AskRecalcAfterMashChange(ds.FieldByName(QStringLiteral("Mash")).AsString());
}

void TDM::Tb_KKBeforeDelete(TDataSet &ds)
{
    // Dropped before any check, so a delete that is refused or cancelled leaves no earlier
    // confirmation for Tb_KKApplyDelete to act on. Nothing is deleted in this method: it checks,
    // asks, and as its last step records the confirmed delete.
    m_itemDelete.reset();
    CheckProjectManagerRight();
    if (IsCustomer1270() && !m_ui.AskYesNo(LangText(QStringLiteral("Delete Item?"), QStringLiteral("האם ברצונך למחוק את הסעיף?"))))
        throw NukAbort();
    // Tests the type directly and not through IsRegularItem, so deleting an item of type 1 needs
    // an editable contract whatever the contract's Hithashbenot is.
    if (ds.FieldByName(QStringLiteral("Sug")).AsInteger() == 1)
        CheckContractEditable();

    const QString sa = ds.FieldByName(QStringLiteral("Sa")).AsString();
    const QString qSa = SqlQuoted(sa);
    // The same contract condition is prepared three times: without an alias for single tables, and
    // with "a" and "d" for the joined queries, where a bare Pr or Tpr would be ambiguous. The
    // pieces appended to it start with AND, so it must come first.
    const QString key = ContractWhereText(ds, QString());
    const QString keyA = ContractWhereText(ds, QStringLiteral("a"));
    const QString keyD = ContractWhereText(ds, QStringLiteral("d"));
    // A cost analysis or a budget link refuses the delete outright. These come before the
    // questions, so the user is not asked to confirm something that cannot be done.
    AbortIfAny(DB, QStringLiteral("SELECT COUNT(*) as Result FROM ctBpraz ") + key + QStringLiteral(" AND Sa=") + qSa,
               LangText(QStringLiteral("Contains Estimation. Can Not Delete."), QStringLiteral("קיים ניתוח עלויות לא ניתן למחוק.")));
    AbortIfAny(DB, QStringLiteral("SELECT COUNT(*) as Result FROM tkzLinkToContracts ") + key + QStringLiteral(" AND Sa=") + qSa,
               LangText(QStringLiteral("Linked to budget. Can Not Delete."), QStringLiteral("קיים קישור לתקציב לא ניתן למחוק.")));

    QString format;
    QuantityFormat(format);
    // Cancel aborts the whole delete, while OK only goes on to the next check. It is used for
    // reports whose quantity comes out as zero; other quantities are refused without a question.
    const auto zeroQuestion = [&](qint64 num) {
        if (!m_ui.AskOkOrCancel(LangText(QStringLiteral("There is a Zero Completion Report in bill number ")
                                           + QString::number(num) + QStringLiteral(". Delete This Item?"),
                                       QStringLiteral("קיים דיווח עם כמות אפס בחשבון ") + QString::number(num)
                                           + QStringLiteral(". האם למחוק את הסעיף?")),
                              false))
            throw NukAbort();
    };

    // The last report of each space, of bills that exist.
    QStringList spaces{QStringLiteral("SELECT d.Num,d.Sp,d.Kam*COALESCE(d.BtzHelki,100.0)/100.0 as Div FROM"),
                       QStringLiteral("   ctDivSp d"), QStringLiteral("INNER JOIN"),
                       QStringLiteral("   (SELECT a.Sp,MAX(a.Num) as LastNum FROM ctDivSp a INNER JOIN ctHH b ON "
                                      "(a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
                       keyA, QStringLiteral("   AND a.Sa=") + qSa + QStringLiteral(" GROUP BY a.Sp) x"),
                       QStringLiteral("ON (d.Sp=x.Sp AND d.Num=x.LastNum)"), keyD + QStringLiteral(" AND d.Sa=") + qSa};
    {
        // The quantity is Kam times the percentage in BtzHelki, where null means 100: Kam 8 at 25
        // gives 2 and is refused. Only the last report of each space counts, so 5 in bill 3
        // followed by 0 in bill 4 is a zero report.
        auto q = NewSpeedQuery(DB);
        q->SQL = spaces;
        q->SQL << QStringLiteral("AND COALESCE(d.Kam,0)*COALESCE(d.BtzHelki,100.0)/100.0<>0 ORDER BY d.Num,d.Sp");
        q->Open();
        if (!q->Eof()) {
            const QString quantity = FormatFloatPattern(format, q->FieldByName(QStringLiteral("Div")).AsFloat());
            const QString num = q->FieldByName(QStringLiteral("Num")).AsString();
            const QString sp = q->FieldByName(QStringLiteral("Sp")).AsString();
            refuse(QStringLiteral("There is a ") + quantity + QStringLiteral(" Completion Report in bill number ") + num
                       + QStringLiteral(" in space ") + sp + QLatin1Char('.'),
                   QStringLiteral("קיים דיווח עם כמות ") + quantity + QStringLiteral(" בחשבון ") + num
                       + QStringLiteral(" בחלל ") + sp + QStringLiteral(". לא ניתן למחוק"));
        }
        // Reached only when no space has a nonzero last report, so the rows left are zero or
        // empty. One question is asked, for the first of them in bill order, and not one per
        // space.
        auto z = NewSpeedQuery(DB);
        z->SQL = spaces;
        z->SQL << QStringLiteral("ORDER BY d.Num,d.Sp");
        z->Open();
        if (!z->Eof())
            zeroQuestion(z->FieldByName(QStringLiteral("Num")).AsInteger());
    }
    {
        // The same rule for reports kept for the item as a whole. Without GROUP BY the inner MAX
        // gives one row even when there are no reports, but its null LastNum joins to nothing, so
        // the result is empty and no question is asked.
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT d.Num,d.Kam*COALESCE(d.BtzHelki,100.0)/100.0 as Div FROM")
               << QStringLiteral("   ctDiv d") << QStringLiteral("INNER JOIN")
               << QStringLiteral("   (SELECT MAX(a.Num) as LastNum FROM ctDiv a INNER JOIN ctHH b ON "
                                 "(a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)")
               << keyA << QStringLiteral("   AND a.Sa=") + qSa + QStringLiteral(") x")
               << QStringLiteral("ON (d.Num=x.LastNum)") << keyD + QStringLiteral(" AND d.Sa=") + qSa;
        q->Open();
        if (!q->Eof()) {
            const double div = q->FieldByName(QStringLiteral("Div")).AsFloat();
            const QString num = q->FieldByName(QStringLiteral("Num")).AsString();
            if (div != 0) {
                const QString quantity = FormatFloatPattern(format, div);
                refuse(QStringLiteral("There is a ") + quantity + QStringLiteral(" Completion Report in bill number ")
                           + num + QLatin1Char('.'),
                       QStringLiteral("קיים דיווח עם כמות ") + quantity + QStringLiteral(" בחשבון ") + num
                           + QStringLiteral(". לא ניתן למחוק"));
            }
            zeroQuestion(num.toLongLong());
        }
    }

    // Kept in a local variable until the last question is answered. A Cancel on the way leaves
    // m_itemDelete empty.
    TItemDelete pending{ds.FieldByName(QStringLiteral("Pr")).AsString(), ds.FieldByName(QStringLiteral("Tpr")).AsString(),
                        sa, false};
    {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT COUNT(*) as Result FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pending.pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(pending.tpr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
        q->Open();
        if (q->FieldByName(QStringLiteral("Result")).AsInteger() > 0) {
            // The prices go with the item, in its transaction: a Cancel
            // below keeps them.
            if (!m_ui.AskOkOrCancel(LangText(QStringLiteral("Contains Prices For Proposals Comparison. Delete This Item?"),
                                           QStringLiteral("קיימים מחירים בהשואת הצעות . האם למחוק את הסעיף?")),
                                  false))
                throw NukAbort();
            pending.withPrices = true;
        }
    }
    // The one question of a delete names the item: the grid and the
    // toolbar ask nothing of their own.
    const QString teur = ds.FindField(QStringLiteral("Teur")) ? ds.FieldByName(QStringLiteral("Teur")).AsString().trimmed()
                                                              : QString();
    // The code is followed by the description in quotes, as in A10 "Paint", or stands alone when
    // the description is blank or the dataset has no such field.
    const QString named = FormatItemCode(sa) + (teur.isEmpty() ? QString() : QStringLiteral(" \"") + teur + QLatin1Char('"'));
    if (!m_ui.AskOkOrCancel(LangText(QStringLiteral("Do You want To Delete Item ") + named + QLatin1Char('?'),
                                   QStringLiteral("האם ברצונך למחוק את הסעיף ") + named + QStringLiteral(" ?")),
                          true))
        throw NukAbort();
    // From here on the delete is confirmed. Tb_KKApplyDelete picks this record up when the row's
    // DELETE is applied.
    m_itemDelete = pending;
}

void TDM::Tb_KKApplyDelete(TQuery &q)
{
    // Runs inside the transaction of the item's own DELETE.
    if (!m_itemDelete || m_itemDelete->sa != q.FieldByName(QStringLiteral("Sa")).AsString())
        return;
    // Copied and then cleared, so one confirmation serves one delete only. The test above it also
    // leaves the tables alone when the row being deleted has another code than the confirmed one.
    const TItemDelete d = *m_itemDelete;
    m_itemDelete.reset();
    QStringList sql;
    if (d.withPrices)
        sql << QStringLiteral("DELETE FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa;");
    // The reports of produced bills stay with their frozen item versions;
    // those of bills not produced yet go with the item.
    sql << QStringLiteral("DELETE FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0;")
        << QStringLiteral("DELETE FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND NOT EXISTS (SELECT 1 FROM ctHH h "
                          "WHERE h.Pr=ctDiv.Pr AND h.Tpr=ctDiv.Tpr AND h.Num=ctDiv.Num);")
        << QStringLiteral("DELETE FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND NOT EXISTS (SELECT 1 FROM ctHH h "
                          "WHERE h.Pr=ctDivSp.Pr AND h.Tpr=ctDivSp.Tpr AND h.Num=ctDivSp.Num);");
    // The statements go out as one batch sharing the same three parameters. With bill 4 in ctHH
    // and no bill 5, the item's ctDiv and ctDivSp rows of bill 4 stay and those of bill 5 are
    // deleted. If the batch fails, the item's own delete is rolled back with it.
    auto c = NewSpeedQuery(DB);
    c->SQL = sql;
    c->ParamByName(QStringLiteral("Pr")).SetAsString(d.pr);
    c->ParamByName(QStringLiteral("Tpr")).SetAsString(d.tpr);
    c->ParamByName(QStringLiteral("Sa")).SetAsString(d.sa);
    c->ExecSQL();
}

void TDM::Tb_KKAfterDelete(TDataSet &)
{
    // The detail datasets may still show rows of the deleted item, so they are closed before the
    // totals are shown again.
    closeAll({Tb_KamInSp, Tb_Div, Tb_DivSp, Tb_pcPrc, Tb_pcHashvaa});
    ItemsWritten();
    ShowKKTotal();
}

void TDM::Tb_KKCalcFields(TDataSet &ds)
{
    // Runs for every row of a load: the contract's code layout is read from
    // its row once for the three parts.
    TItemsLoadLayout *loading = &ds == Tb_KK ? TItemsLoadLayout::Current() : nullptr;
    // Outside a load of Tb_KK there is no shared layout, so it is read through CodeLayout and the
    // fields are found by name. Both ways must give the same three parts.
    const TItemCodeLayout layout = loading ? loading->Layout() : CodeLayout();
    const auto field = [&](int slot, const QString &name) -> TField & {
        return loading ? loading->Field(ds, slot, name) : ds.FieldByName(name);
    };
    const QString sa = field(0, QStringLiteral("Sa")).AsString();
    field(1, QStringLiteral("CalMivne")).SetAsString(::CodeMivnePart(layout, sa));
    field(2, QStringLiteral("CalPrk")).SetAsString(::CodePrkPart(layout, sa));
    field(3, QStringLiteral("CalTatPrk")).SetAsString(::CodeTatPrkPart(layout, sa));
}

// ---------------------------------------------------------------- field rules

void TDM::Tb_KKSugChange(TField &sender)
{
    // The defaults replace the flags the row has, including ones the user set by hand before
    // changing the type.
    ApplyItemDefaults(*sender.DataSet());
}

void TDM::Tb_KKSugValidate(TField &)
{
    // The refusal needs all of these together: one of the two customers, Hithashbenot 2, a status
    // of 2 or more, and a user without Contracts_EditHoz. LockSettledItemFields uses the same
    // contract conditions to lock the fields of regular items.
    if (IsCustomer1000Or1070() && intOf(Tb_Tpr, "Hithashbenot") == 2 && intOf(Tb_Tpr, "Status") >= 2
        && !UserRight(QStringLiteral("Contracts_EditHoz"))) {
        m_ui.ShowMessage(QStringLiteral("אין לך הרשאה לשנות את סוג הסעיף"));
        throw NukAbort();
    }
}

void TDM::Tb_KKSaChange(TField &sender)
{
    if (!UsesProjectItemList())
        return;
    TDataSet &ds = *sender.DataSet();
    // Description and unit may still be locked because of the previous code, so they are unlocked
    // before being filled and then locked again according to the new code. A code the project does
    // not know empties both, and they stay writable.
    setWritable(ds, {"Teur", "Ym", "LookYm"}, true);
    QString ym, teur;
    GetProjectItemTeurYm(sender.AsString(), ym, teur);
    ds.FieldByName(QStringLiteral("Ym")).SetAsString(ym);
    ds.FieldByName(QStringLiteral("Teur")).SetAsString(teur);
    LockProjectItemFields(ds);
}

void TDM::Tb_KKYmChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &prc = ds.FieldByName(QStringLiteral("Prc"));
    // Acts only when the unit becomes % and no price is set, so a price the user has entered is
    // kept. Zero counts as not set.
    if (sender.AsString() != kPercent || !(prc.IsNull() || prc.AsFloat() == 0))
        return;
    const QString pr = ds.FieldByName(QStringLiteral("Pr")).AsString(), tpr = ds.FieldByName(QStringLiteral("Tpr")).AsString();
    auto last = NewSpeedQuery(DB);
    // The base comes from the stored percentage item with the highest code. If the contract has
    // none, price and quantity are left as they are.
    last->SQL << QStringLiteral("SELECT Prc FROM ctKK WHERE Ym='%' AND Pr=:Pr AND Tpr=:Tpr AND Num=0 "
                                "ORDER BY Sa COLLATE \"C\" DESC LIMIT 1");
    last->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    last->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    last->Open();
    if (last->Eof())
        return;
    // A percentage item's price is the base amount, its quantity the part of
    // it: the new one takes the base and what is left of it.
    const double base = last->FieldByName(QStringLiteral("Prc")).AsFloat();
    prc.SetAsFloat(base);
    auto sum = NewSpeedQuery(DB);
    sum->SQL << QStringLiteral("SELECT SUM(KAM) as Kam FROM ctKK WHERE Ym='%' AND Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Prc=:Prc");
    sum->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    sum->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    sum->ParamByName(QStringLiteral("Prc")).SetAsFloat(base);
    sum->Open();
    // Only items with the same base are summed. With stored parts 0.3 and 0.45 on a base of 1000,
    // the new item gets price 1000 and quantity 0.25, shown as 25. With no rest left it gets 0,
    // and if the parts already exceed 1 the result is negative.
    ds.FieldByName(QStringLiteral("Kam")).SetAsFloat(1 - sum->FieldByName(QStringLiteral("Kam")).AsFloat());
}

void TDM::Tb_KKKamGetText(TField &sender, QString &text, bool)
{
    // Null shows as empty text, so an unset quantity can be told from 0. The flag that separates
    // display from editing is ignored, so the user edits the same text that is shown.
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    QString format;
    QuantityFormat(format);
    const double value = unitOf(sender) == kPercent ? sender.AsFloat() * 100 : sender.AsFloat();
    text = FormatFloatPattern(format, value);
}

void TDM::Tb_KKKamSetText(TField &sender, const QString &text)
{
    // Blank input stores null and not 0. Other text is first converted by the field's own rules
    // and then divided by 100 for a percentage item, so typing 25 stores 0.25. This has to remain
    // the exact inverse of Tb_KKKamGetText.
    if (text.trimmed().isEmpty()) {
        sender.Clear();
        return;
    }
    const QVariant typed = sender.Convert(text);
    if (unitOf(sender) == kPercent)
        sender.SetAsFloat(typed.toDouble() / 100);
    else
        sender.SetValue(typed);
}

void TDM::Tb_KKAhuzHanGetText(TField &sender, QString &text, bool)
{
    // Up to four decimals without trailing zeros, so 12.5 shows as 12.5 and not as 12.5000.
    text = sender.IsNull() ? QString() : FormatFloatPattern(QStringLiteral("0.####"), sender.AsFloat());
}

void TDM::Tb_KKTeurTprLeHiyuvChange(TField &sender)
{
    TField *charged = sender.DataSet()->FindField(QStringLiteral("TprLeHiyuv"));
    if (!charged)
        return;
    // Clearing the contract would run its change handler, which clears the description and so
    // leads back here. The handler is taken off meanwhile, and the destructor of Restore puts it
    // back on every way out, an exception included.
    const auto handler = charged->OnChange;
    charged->OnChange = nullptr;
    struct Restore {
        TField *f;
        std::function<void(TField &)> h;
        ~Restore() { f->OnChange = h; }
    } restore{charged, handler};
    // Only emptying the description removes the charged contract. Any other text leaves the chosen
    // contract in place.
    if (sender.AsString().isEmpty())
        charged->Clear();
}

// The contract an item is charged to: its description, and a notice when
// that contract already has a final bill.
void TDM::Tb_KKTprLeHiyuvChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField *teur = ds.FindField(QStringLiteral("TeurTprLeHiyuv"));
    if (!teur)
        return;
    const QString tpr = sender.AsString();
    // With no contract chosen, the description is emptied too, so the row does not show the text
    // of the previous choice.
    if (sender.IsNull() || tpr.isEmpty()) {
        teur->Clear();
        return;
    }
    const QString pr = ds.FieldByName(QStringLiteral("Pr")).AsString();
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Teur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    teur->SetAsString(q->FieldByName(QStringLiteral("Teur")).AsString());
    auto finalBill = NewSpeedQuery(DB);
    finalBill->SQL << QStringLiteral("SELECT Pr FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Sofi=1 LIMIT 1");
    finalBill->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    finalBill->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    finalBill->Open();
    // This is a notice only: the chosen contract and its description stay on the row.
    if (!finalBill->Eof())
        m_ui.ShowMessage(QStringLiteral("שים לב, יצא לקבלן חשבון סופי."));
}

void TDM::Tb_SpKKCalcFields(TDataSet &ds)
{
    // The unit is taken from the current row of Tb_KK, so it is right only while the space rows
    // shown belong to that item.
    ds.FieldByName(QStringLiteral("Ym")).SetAsString(CurrentText(Tb_KK, "Ym"));
}

// ---------------------------------------------------------------- hooks of the contract

void TDM::RestoreItemPosition(TDataSet &ds)
{
    if (ReturnToSa.isEmpty())
        return;
    ds.Locate(QStringLiteral("Sa"), ReturnToSa);
    // A step back and forth again scrolls onto the row, so that the grid and
    // the scroll handlers follow; the first row stays where it is.
    ds.Prior();
    // On the first row Prior moves nothing and only sets Bof. Calling Next there would leave the
    // user on the second row.
    if (!ds.Bof())
        ds.Next();
}

void TDM::ApplyItemDefaults(TDataSet &ds)
{
    // Two different Sug values go in: the type of the item and the type of the contract. The same
    // item type can therefore get other flags in another kind of contract.
    const TSaDefaults d = GetSaDefaults(int(ds.FieldByName(QStringLiteral("Sug")).AsInteger()), intOf(Tb_Tpr, "Sug"));
    const std::pair<const char *, bool> flags[] = {{"DoSikum", d.DoSikum}, {"DoHit", d.DoHit},
                                                   {"DoHan", d.DoHan},     {"DoEikavon", d.DoEikavon},
                                                   {"DoHaf", d.DoHaf},     {"DoMik", d.DoMik},
                                                   {"IsMeushar", d.IsMeushar}};
    // Flags the dataset does not have are skipped, so the method also works on datasets with only
    // some of them.
    for (const auto &[name, on] : flags)
        if (TField *f = ds.FindField(QLatin1String(name)))
            f->SetAsBoolean(on);
}

void TDM::LockSettledItemFields(TDataSet &ds)
{
    if (!IsCustomer1000Or1070())
        return;
    // A space row has no type of its own, so the type of its master item decides. If neither
    // dataset has one, nothing is locked.
    const TField *sug = ds.FindField(QStringLiteral("Sug"));
    if (!sug && ds.MasterSource() && ds.MasterSource()->DataSet())
        sug = ds.MasterSource()->DataSet()->FindField(QStringLiteral("Sug"));
    if (!sug || sug->AsInteger() != 1 || intOf(Tb_Tpr, "Hithashbenot") != 2 || intOf(Tb_Tpr, "Status") <= 1
        || UserRight(QStringLiteral("Contracts_EditHoz")))
        return;
    // Must come before the loop, which overwrites the ReadOnly flags that are being saved.
    if (auto *q = qobject_cast<TQuery *>(&ds))
        q->SaveFieldsReadOnly();
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField &f = ds.Fields(i);
        // Quantities remain editable: Kam in any letter case, and fields whose name contains "Sp_"
        // in exactly that case. The loop only turns ReadOnly on, so a quantity locked earlier
        // stays locked.
        const bool quantity = f.FieldName().toLower() == QLatin1String("kam") || f.FieldName().contains(QLatin1String("Sp_"));
        if (!quantity)
            f.ReadOnly = true;
    }
}

void TDM::Tb_HHBeforeInsert(TDataSet &)
{
    const QString pr = CurrentText(Tb_Tpr, "Pr");
    // A new bill is refused if the project is locked for settlement or, after that, if the
    // contractor is frozen. With no contract shown the project test is skipped, and an empty
    // contractor code is looked up as 0.
    if (!pr.isEmpty() && GetPrValue(DB, QStringLiteral("NaulLeHithashbenut"), pr).toBool()) {
        m_ui.ShowMessage(QStringLiteral("הפרויקט נעול להתחשבנות."));
        throw NukAbort();
    }
    if (IsSupplierFrozen(DB, CurrentText(Tb_Tpr, "Hoz_KblCode").toInt())) {
        m_ui.ShowMessage(QStringLiteral("קבלן מוקפא."));
        throw NukAbort();
    }
}

void TDM::Tb_HitkabelBeforeDelete(TDataSet &)
{
    // Throwing from the hook before the delete is what keeps the payment: answering No ends the
    // operation with the row untouched.
    if (!m_ui.AskYesNo(LangText(QStringLiteral("Delete payment?"), QStringLiteral("האם ברצונך למחוק את התשלום?"))))
        throw NukAbort();
}
