// TDM: the advances, deductions and guarantees of the current contract, with
// the status rules that guard them and the advance's row in the
// developer-expense database.
#include "ContractTerms.h"
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"

#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/NukUpdateSql.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"
#include "ui/firms/KblMgrForm.h"

namespace {

// The SQLSTATE that PostgreSQL reports when a row breaks a unique or primary key.
// TDeductionUpdateSql compares against it, so a failure of another sort is passed on at once
// instead of being retried.
const QString kUniqueViolation = QStringLiteral("23505");

// Gives nullptr for a missing, closed or empty dataset, so callers test the pointer first and
// IsNull second. Reading a current value through this instead of FieldByName keeps the handlers
// usable when no contract row is loaded.
TField *field(const TDataSet *ds, const char *name)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

// The date comes from the clock of the machine running the program, not from the database server.
QDateTime today()
{
    return WallClock(QDate::currentDate());
}

// The deduction's number is 1 + the largest one when the row is new: two
// users adding a deduction to one contract at the same moment read the same
// largest number, and the second insert meets the key. It then takes the
// next number and writes again (under a savepoint inside a transaction, so
// the failed insert leaves the transaction usable).
class TDeductionUpdateSql : public TNukUpdateSql
{
public:
    TDeductionUpdateSql(TQuery *table, TDM &dm) : TNukUpdateSql(table), m_dm(dm) {}

    // Updates and deletes go straight through, since they keep the number they already have. An
    // insert runs in a loop that ends by success, by an error that is not a taken number, or at
    // the twentieth failure.
    void Apply(TUpdateKind kind) override
    {
        if (kind != TUpdateKind::ukInsert) {
            TNukUpdateSql::Apply(kind);
            return;
        }
        DbConnection *c = NukTable->ResolveConnection();
        for (int attempt = 1;; ++attempt) {
            // Asked again on each attempt, because SAVEPOINT is accepted only inside a
            // transaction. Outside one, a failed insert leaves nothing to roll back, so the retry
            // needs no guard.
            const bool guarded = c && c->inTransaction();
            if (guarded)
                c->exec(QStringLiteral("SAVEPOINT deduction_number"));
            try {
                TNukUpdateSql::Apply(kind);
                if (guarded)
                    c->exec(QStringLiteral("RELEASE SAVEPOINT deduction_number"));
                return;
            } catch (const NukError &e) {
                // This comes before the rethrow and before the new number is read: after an error
                // PostgreSQL rejects further statements of the transaction until it is rolled back
                // to the savepoint, and NextDeductionNumber runs a query.
                if (guarded)
                    c->exec(QStringLiteral("ROLLBACK TO SAVEPOINT deduction_number"));
                TField &haf = NukTable->FieldByName(QStringLiteral("Haf"));
                // Only a user number taken meanwhile is retried; the
                // insurance and site-services rows have fixed numbers.
                if (e.sqlState() != kUniqueViolation || haf.AsInteger() <= 0 || attempt >= 20)
                    throw;
                // With 4 as the largest stored number, two users both get 5. The second insert
                // fails, finds 5 stored by now, and is written as 6.
                haf.SetAsInteger(m_dm.Terms->NextDeductionNumber());
            }
        }
    }

private:
    TDM &m_dm;
};

} // namespace

// Parented to dm, so Qt deletes this object together with the data module. The hooks are set right
// here, so the tables of dm and the fields looked up by name must exist before this object is
// built.
TContractTerms::TContractTerms(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("ContractTerms"));
    hookContractTermsFacet();
}

// The handlers capture this, so the object has to live as long as the tables can raise events. A
// handler assigned to one of these events later replaces the one set here, and its rule is then no
// longer enforced.
void TContractTerms::hookContractTermsFacet()
{
    // Advances.
    m_dm.Tb_Mikdamot->OnNewRecord = [this](TDataSet &ds) { Tb_MikdamotNewRecord(ds); };
    m_dm.Tb_Mikdamot->BeforeInsert = [this](TDataSet &ds) { Tb_MikdamotBeforeInsert(ds); };
    m_dm.Tb_Mikdamot->BeforeEdit = [this](TDataSet &ds) { Tb_MikdamotBeforeEdit(ds); };
    m_dm.Tb_Mikdamot->BeforeDelete = [this](TDataSet &ds) { Tb_MikdamotBeforeDelete(ds); };
    m_dm.Tb_Mikdamot->BeforePost = [this](TDataSet &ds) { Tb_MikdamotBeforePost(ds); };
    m_dm.Tb_Mikdamot->AfterOpen = [this](TDataSet &ds) { Tb_MikdamotAfterOpen(ds); };
    // The expense row and the payment rows are written in the advance's own
    // transaction: a failure of either leaves no advance without its rows.
    m_dm.Tb_Mikdamot->AfterApplyUpdate = [this](TQuery &q) { Tb_MikdamotAfterPost(q); };
    m_dm.Tb_Mikdamot->AfterApplyDelete = [this](TQuery &q) { Tb_MikdamotAfterDelete(q); };
    // The first three handlers form a chain: TarBasis fills MddVal, the change of MddVal
    // recomputes TotBasis, and a change of Tot recomputes TotBasis directly. TotBasis therefore
    // follows whichever of the three was changed.
    m_dm.Tb_Mikdamot->FieldByName(QStringLiteral("TarBasis")).OnChange = [this](TField &f) { Tb_MikdamotTarBasisChange(f); };
    m_dm.Tb_Mikdamot->FieldByName(QStringLiteral("MddVal")).OnChange = [this](TField &f) { Tb_MikdamotMddValChange(f); };
    m_dm.Tb_Mikdamot->FieldByName(QStringLiteral("Tot")).OnChange = [this](TField &f) { Tb_MikdamotTotChange(f); };
    m_dm.Tb_Mikdamot->FieldByName(QStringLiteral("MoedTash")).OnChange = [this](TField &f) { Tb_MikdamotMoedTashChange(f); };
    {
        TField &tarBasis = m_dm.Tb_Mikdamot->FieldByName(QStringLiteral("TarBasis"));
        tarBasis.OnGetText = [this](TField &s, QString &t, bool d) { Tb_TprHoz_MddTarBasisGetText(s, t, d); };
        tarBasis.OnSetText = [this](TField &s, const QString &t) { Tb_TprHoz_MddTarBasisSetText(s, t); };
    }

    // Deductions.
    m_dm.Tb_Hafhatot->OnNewRecord = [this](TDataSet &ds) { Tb_HafhatotNewRecord(ds); };
    m_dm.Tb_Hafhatot->BeforeInsert = [this](TDataSet &ds) { Tb_HafhatotBeforeInsert(ds); };
    // One handler serves both events, so the rows with fixed numbers can be neither edited nor
    // deleted from this table.
    m_dm.Tb_Hafhatot->BeforeEdit = m_dm.Tb_Hafhatot->BeforeDelete = [this](TDataSet &ds) { Tb_HafhatotBeforeEdit(ds); };
    // The table receives a bare pointer, so the shared pointer member is what keeps the update
    // object alive while the table may still write.
    HafhatotUpdateObject = std::make_shared<TDeductionUpdateSql>(m_dm.Tb_Hafhatot, m_dm);
    m_dm.Tb_Hafhatot->UpdateObject = HafhatotUpdateObject.get();

    // Guarantees.
    m_dm.Tb_Arvut->OnNewRecord = [this](TDataSet &ds) { Tb_ArvutNewRecord(ds); };
    m_dm.Tb_Arvut->BeforeInsert = [this](TDataSet &ds) { Tb_ArvutBeforeInsert(ds); };
    m_dm.Tb_Arvut->FieldByName(QStringLiteral("FileName")).OnGetText = [this](TField &s, QString &t, bool d) {
        Tb_ArvutFileNameGetText(s, t, d);
    };

    hookIndexTables();
    hookContractFiles();
}

// ---------------------------------------------------------------- advances

void TContractTerms::OpenMikdamot()
{
    // The table is closed while its order and master link are changed, then opened again. It then
    // shows the advances of the current contract row, in the order of Mik.
    m_dm.Tb_Mikdamot->Close();
    m_dm.Tb_Mikdamot->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Mik"));
    m_dm.Tb_Mikdamot->SetMasterSource(m_dm.Ds_Tpr);
    m_dm.Tb_Mikdamot->SetMasterFields(QStringLiteral("Pr;Tpr"));
    m_dm.Tb_Mikdamot->Open();
}

// Linked to the contract row in the same way as OpenMikdamot. Ordering by Haf puts the fixed
// negative numbers ahead of the user's own deductions.
void TContractTerms::OpenHafhatot()
{
    m_dm.Tb_Hafhatot->Close();
    m_dm.Tb_Hafhatot->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Haf"));
    m_dm.Tb_Hafhatot->SetMasterSource(m_dm.Ds_Tpr);
    m_dm.Tb_Hafhatot->SetMasterFields(QStringLiteral("Pr;Tpr"));
    m_dm.Tb_Hafhatot->Open();
}

// Mik is numbered within one Pr and Tpr. Num 0 is the live contract; the frozen versions that
// belong to bills start at 1.
void TContractTerms::Tb_MikdamotNewRecord(TDataSet &dataSet)
{
    // The cast is unchecked, so this handler may be hooked only to a dataset that really is a
    // TQuery.
    auto &q = static_cast<TQuery &>(dataSet);
    dataSet.FieldByName(QStringLiteral("Mik")).SetAsInteger(NextFieldNumber(q, QStringLiteral("Mik"), QStringLiteral("Pr,Tpr")));
    const TField *kbl = field(m_dm.Tb_Tpr, "Hoz_KblCode");
    // Without a supplier on the contract the flag is false and no lookup is made.
    dataSet.FieldByName(QStringLiteral("MaslulPortal"))
        .SetAsBoolean(kbl && !kbl->IsNull() && IsPortalSupplier(m_dm.DB, int(kbl->AsInteger())));
    dataSet.FieldByName(QStringLiteral("Num")).SetAsInteger(0);
}

namespace {

// The contract row is written before its advances change: the advances
// hang under its stored key.
void postContractRow(TNukTable *tpr)
{
    if (tpr->IsEditing())
        tpr->Post();
}

} // namespace

// An open edit of the contract is posted first, so the checks below look at the stored row.
// NukAbort stops the insert after the message has been shown.
void TContractTerms::Tb_MikdamotBeforeInsert(TDataSet &)
{
    if (m_dm.Tb_Tpr->IsEditing()) {
        postContractRow(m_dm.Tb_Tpr);
        m_dm.m_ui.FocusAdvancesGrid();
    }
    // Only a Null percentage is refused. A recovery of 0 percent counts as defined and passes.
    const TField *hozMik = field(m_dm.Tb_Tpr, "Hoz_Mik");
    if (!hozMik || hozMik->IsNull()) {
        m_dm.m_ui.ShowMessage(QStringLiteral("נא הגדר אחוז החזר מיקדמה."));
        throw NukAbort();
    }
    m_dm.CheckContractEditable();
}

// The states of the advance itself are tested before the state of the contract, so the user gets
// the more specific reason. Either approval flag, Meushar or Meushar0, is enough to lock the row.
void TContractTerms::Tb_MikdamotBeforeEdit(TDataSet &dataSet)
{
    if (m_dm.Tb_Tpr->IsEditing()) {
        postContractRow(m_dm.Tb_Tpr);
        m_dm.m_ui.FocusAdvancesGrid();
    }
    if (dataSet.FieldByName(QStringLiteral("MovedToHH")).AsBoolean())
        m_dm.refuse(QStringLiteral("Moved to accounting."), QStringLiteral("הועבר להנהח\"ש."));
    if (dataSet.FieldByName(QStringLiteral("Meushar")).AsBoolean()
        || dataSet.FieldByName(QStringLiteral("Meushar0")).AsBoolean())
        m_dm.refuse(QStringLiteral("Approved advance."), QStringLiteral("מקדמה מאושרת."));
    m_dm.CheckContractEditable();
}

// Deleting follows the same refusals as editing. The number is kept only once they have passed,
// because Tb_MikdamotAfterDelete needs it to find the expense row.
void TContractTerms::Tb_MikdamotBeforeDelete(TDataSet &dataSet)
{
    Tb_MikdamotBeforeEdit(dataSet);
    DeletedAdvanceNum = int(dataSet.FieldByName(QStringLiteral("Mik")).AsInteger());
}

// Fills the VAT rate only when it is Null, so a rate set by hand or by the payment date stays.
// When the payment date was cleared, which clears Mam too, today's rate is stored.
void TContractTerms::Tb_MikdamotBeforePost(TDataSet &dataSet)
{
    TField &mam = dataSet.FieldByName(QStringLiteral("Mam"));
    if (mam.IsNull())
        mam.SetAsFloat(m_dm.GetContractVatPct(CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"), 0, today()));
}

// Runs after each write of the row, which is harmless for the expense database because the export
// deletes the advance's old row before it inserts the new one.
void TContractTerms::Tb_MikdamotAfterPost(TDataSet &dataSet)
{
    m_dm.WriteAdvancePaymentTerm();
    ExportAdvanceToExpenses(int(dataSet.FieldByName(QStringLiteral("Mik")).AsInteger()));
}

void TContractTerms::Tb_MikdamotAfterDelete(TDataSet &)
{
    DeleteAdvancePaymentTerms();
    // The row is still the current one while its delete is written: only
    // its expense row goes.
    m_advanceDeleting = true;
    // The destructor clears the flag even when the export throws. Left at true, it would make
    // later saves of advances delete their expense row without writing a new one.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_advanceDeleting};
    ExportAdvanceToExpenses(DeletedAdvanceNum);
}

void TContractTerms::Tb_MikdamotAfterOpen(TDataSet &dataSet)
{
    const QString format = m_dm.AmountFormat();
    dataSet.FieldByName(QStringLiteral("Tot")).DisplayFormat = format;
    dataSet.FieldByName(QStringLiteral("TotBasis")).DisplayFormat = format;
    dataSet.FieldByName(QStringLiteral("TashlumRate")).DisplayFormat = QStringLiteral("#,##0.0000");
}

// MddVal is worked out only when the contract has an index and the advance has a base month.
// Setting it triggers Tb_MikdamotMddValChange, which brings TotBasis up to date.
void TContractTerms::Tb_MikdamotTarBasisChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const TField *mdd = field(m_dm.Tb_Tpr, "Hoz_Mdd");
    if (mdd && !mdd->IsNull() && !sender.IsNull()) {
        // A simple index: its value at the advance's month on the base of
        // the contract's base month; a basket: the contract's base value
        // carried from the base month to the advance's month.
        const QDateTime base = m_dm.GetIndexBaseDate(0);
        ds.FieldByName(QStringLiteral("MddVal"))
            .SetAsFloat(IndexLinkedAmount(m_dm.DB, int(mdd->AsInteger()), true, base, m_dm.GetIndexBaseValue(0), base,
                                          sender.AsDateTime()));
    } else {
        // With MddVal empty, Tb_MikdamotTotChange reads 0 for it and takes Tot as it is for
        // TotBasis.
        ds.FieldByName(QStringLiteral("MddVal")).Clear();
    }
}

// Hands over the Tot field, not the sender, because Tb_MikdamotTotChange takes its sender's value
// as the amount.
void TContractTerms::Tb_MikdamotMddValChange(TField &sender)
{
    Tb_MikdamotTotChange(sender.DataSet()->FieldByName(QStringLiteral("Tot")));
}

void TContractTerms::Tb_MikdamotTotChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &totBasis = ds.FieldByName(QStringLiteral("TotBasis"));
    if (sender.IsNull()) {
        totBasis.Clear();
        return;
    }
    const double mddVal = ds.FieldByName(QStringLiteral("MddVal")).AsFloat();
    // Carries the amount back to the prices of the base month. With a base value of 100, an MddVal
    // of 110 and a Tot of 11000, TotBasis becomes 10000. The test for 0 also prevents a division
    // by zero.
    if (m_dm.IsIndexLinked(0) && mddVal != 0)
        totBasis.SetAsFloat(m_dm.GetIndexBaseValue(0) / mddVal * sender.AsFloat());
    else
        totBasis.SetAsFloat(sender.AsFloat());
}

// Each change of the payment date replaces Mam by the contract's rate on that date, including a
// rate typed earlier.
void TContractTerms::Tb_MikdamotMoedTashChange(TField &sender)
{
    TField &mam = sender.DataSet()->FieldByName(QStringLiteral("Mam"));
    if (sender.IsNull())
        mam.Clear();
    else
        mam.SetAsFloat(m_dm.GetContractVatPct(CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"), 0, sender.AsDateTime()));
}

// Replaces the advance's row in zoredavov.ExpenseActual, or only removes it during a delete. A
// contract with no ExpensePr has no order there, and nothing is touched.
void TContractTerms::ExportAdvanceToExpenses(int mik)
{
    const TField *expensePr = field(m_dm.Tb_Tpr, "ExpensePr");
    if (!expensePr || expensePr->IsNull())
        return;
    // The delete and the insert share these four values, so both address the same order.
    const auto bindOrder = [this](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(m_dm.Tb_Tpr->FieldByName(QStringLiteral("ExpensePr")).AsInteger());
        for (const char *name : {"ExpenseGrp", "ExpenseSaif", "ExpenseOrderNum"})
            q.ParamByName(QLatin1String(name)).SetAsString(CurrentText(m_dm.Tb_Tpr, name));
    };
    // Advance 3 is stored as bill "-3". The minus keeps advances apart from the numbers of
    // ordinary bills, and the payment rows use the same convention.
    const QString billNum = QString::number(-mik);
    {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("DELETE FROM zoredavov.ExpenseActual")
               << QStringLiteral("WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif "
                                 "AND OrderNum=:ExpenseOrderNum AND BillNum=:BillNum");
        bindOrder(*q);
        q->ParamByName(QStringLiteral("BillNum")).SetAsString(billNum);
        q->ExecSQL();
    }
    // The delete above has run by now. The insert copies from the current row, so it goes ahead
    // only if that row is the advance asked for and is not being deleted.
    const TField *current = field(m_dm.Tb_Mikdamot, "Mik");
    if (m_advanceDeleting || !current || current->AsInteger() != mik)
        return;
    const TDataSet &adv = *m_dm.Tb_Mikdamot;
    const double tot = adv.FieldByName(QStringLiteral("Tot")).AsFloat();
    const double total = m_dm.ContractItemsTotal(0, true, true, true, 0, true, true);
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO zoredavov.ExpenseActual (Pr,ExpenseGrp,ExpenseSaif,OrderNum,BillNum,Amount,"
                             "ActualPercent,ActualDate,PaymentDate,Remarks,Paid,IsHesh,Kbl,AhuzMam,WithMam,IsMeushar)")
           << QStringLiteral("VALUES (:ExpensePr,:ExpenseGrp,:ExpenseSaif,:ExpenseOrderNum,:Num,:Amount,:ActualPercent,"
                             ":ActualDate,:PaymentDate,:Remarks,:Paid,:IsHesh,:Kbl,:AhuzMam,:WithMam,:IsMeushar)");
    bindOrder(*q);
    q->ParamByName(QStringLiteral("Num")).SetAsString(billNum);
    q->ParamByName(QStringLiteral("Amount")).SetAsFloat(tot);
    // An advance of 5000 on a contract of 200000 gives 2.5 percent. With a contract total of 0
    // there is no meaningful share, so the column stays Null.
    if (total == 0)
        q->ParamByName(QStringLiteral("ActualPercent")).Clear();
    else
        q->ParamByName(QStringLiteral("ActualPercent")).SetAsFloat(tot / total * 100);
    for (const char *name : {"ActualDate", "PaymentDate"}) {
        const TField &moed = adv.FieldByName(QStringLiteral("MoedTash"));
        if (moed.IsNull())
            q->ParamByName(QLatin1String(name)).Clear();
        else
            q->ParamByName(QLatin1String(name)).SetAsDateTime(moed.AsDateTime());
    }
    const TField &rem = adv.FieldByName(QStringLiteral("Rem"));
    if (rem.IsNull())
        q->ParamByName(QStringLiteral("Remarks")).Clear();
    else
        q->ParamByName(QStringLiteral("Remarks")).SetAsString(rem.AsString());
    q->ParamByName(QStringLiteral("Paid")).SetAsInteger(0);
    q->ParamByName(QStringLiteral("IsHesh")).SetAsInteger(1);
    const TField *kbl = field(m_dm.Tb_Tpr, "Hoz_KblCode");
    if (kbl && !kbl->IsNull())
        q->ParamByName(QStringLiteral("Kbl")).SetAsString(TKblMgrForm::GetKblBySpk(m_dm.DB, int(kbl->AsInteger())));
    else
        q->ParamByName(QStringLiteral("Kbl")).Clear();
    q->ParamByName(QStringLiteral("AhuzMam"))
        .SetAsFloat(m_dm.GetContractVatPct(CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"), 0, today()));
    const TField *mamSug = field(m_dm.Tb_Tpr, "Hoz_MamSug");
    // Only VAT kind 3 gives 0; a Null or a different kind gives 1.
    q->ParamByName(QStringLiteral("WithMam")).SetAsInteger(mamSug && !mamSug->IsNull() && mamSug->AsInteger() == 3 ? 0 : 1);
    q->ParamByName(QStringLiteral("IsMeushar")).SetAsInteger(adv.FieldByName(QStringLiteral("Meushar")).AsBoolean() ? 1 : 0);
    q->ExecSQL();
}

void TContractTerms::DeleteAdvancePaymentTerms()
{
    // Uses the number of the current row, so it has to run while the deleted advance is still
    // current.
    const TField *mik = field(m_dm.Tb_Mikdamot, "Mik");
    if (!mik)
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    // Both statements go in one command and share the parameters. Num carries the negated advance
    // number, so advance 2 removes the rows stored under -2 and leaves those of real bills alone.
    q->SQL << QStringLiteral("DELETE FROM ctHH_TashDet WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
           << QStringLiteral("DELETE FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(-mik->AsInteger());
    q->ExecSQL();
}

// ---------------------------------------------------------------- deductions

int TContractTerms::NextDeductionNumber() const
{
    auto q = NewSpeedQuery(m_dm.DB);
    // The condition Haf>0 leaves out the fixed rows, and Num=0 keeps to the live contract. Stored
    // numbers -100, -50, 1 and 2 give 3. With no user rows MAX is Null, which reads as 0, so
    // numbering starts at 1.
    q->SQL << QStringLiteral("SELECT MAX(Haf) AS Mx FROM ctHafhatot WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Haf>0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->Open();
    return int(q->FieldByName(QStringLiteral("Mx")).AsInteger()) + 1;
}

// The number is provisional: it is read when the row is started and may be taken before the row is
// saved. TDeductionUpdateSql then replaces it.
void TContractTerms::Tb_HafhatotNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Haf")).SetAsInteger(NextDeductionNumber());
    dataSet.FieldByName(QStringLiteral("Num")).SetAsInteger(0);
}

void TContractTerms::Tb_HafhatotBeforeInsert(TDataSet &)
{
    m_dm.CheckContractEditable();
}

// The rows -100 (insurance) and -50 (site services) are maintained on the general contract tab and
// refused here. Other numbers depend only on whether the contract may be edited.
void TContractTerms::Tb_HafhatotBeforeEdit(TDataSet &dataSet)
{
    switch (dataSet.FieldByName(QStringLiteral("Haf")).AsInteger()) {
    case -100:
        m_dm.refuse(QStringLiteral("Please update Insurance in the General Contract tab."),
               QStringLiteral("עדכון הפחתת ביטוח מבוצע בתיקיה כללי בחוזה."));
        break;
    case -50:
        m_dm.refuse(QStringLiteral("Please update Site Services in the General Contract tab."),
               QStringLiteral("עדכון הפחתת שירותי אתר מבוצע בתיקיה כללי בחוזה."));
        break;
    default:
        m_dm.CheckContractEditable();
    }
}

// ---------------------------------------------------------------- guarantees

void TContractTerms::Tb_ArvutNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Arvut"))
        .SetAsInteger(NextFieldNumber(static_cast<TQuery &>(dataSet), QStringLiteral("Arvut"), QStringLiteral("Pr,Tpr")));
}

void TContractTerms::Tb_ArvutBeforeInsert(TDataSet &)
{
    // When the contract row gives no project, the project row supplies it, so the check below
    // still has a project to look up.
    QString pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    if (pr.isEmpty())
        pr = CurrentText(m_dm.Tb_Pr, "Pr");
    // The text is trimmed first, so an address made only of blanks counts as missing and stops the
    // insert.
    if (m_dm.GetPrColumn(pr, QStringLiteral("Arvut_MgrEmail")).trimmed().isEmpty()) {
        m_dm.m_ui.ShowMessage(QStringLiteral("חובה להגדיר דוא\"ל אחראי התקשרויות בהגדרת הפרויקט"));
        throw NukAbort();
    }
}

// The grid shows "+" where a file is attached and nothing where there is none. Only the displayed
// text changes; the field keeps the file name.
void TContractTerms::Tb_ArvutFileNameGetText(TField &sender, QString &text, bool)
{
    text = sender.AsString().isEmpty() ? QString() : QStringLiteral("+");
}
