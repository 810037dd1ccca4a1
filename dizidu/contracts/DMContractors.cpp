// TDM: the contractors list, the outside firms of the company database and
// the contractor of a contract.
#include "Contractors.h"
#include "DM.h"

#include "ContractsUi.h"
#include "RoundTypes.h"

#include "business/BoundSelect.h"
#include "business/SupplierData.h"
#include "business/SupplierRecords.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QPointer>

namespace {

// The contractor whose delete passed its checks; the satellite rows of that
// code go in the transaction of the record's delete.
const char *const kConfirmedDelete = "nukConfirmedKblDelete";

// Handlers run in the order they were chained: the closure holds a copy of the earlier handler and
// calls it first. If that one throws, such as a refusal by NukAbort, the later handler does not
// run. Chaining the same handler twice makes it run twice.
template <typename Event, typename Handler>
void chain(Event &event, Handler handler)
{
    Event previous = event;
    event = [previous, handler](auto &...args) {
        if (previous)
            previous(args...);
        handler(args...);
    };
}

int spkOf(const TDataSet &dataSet)
{
    return int(dataSet.FieldByName(QStringLiteral("Spk")).AsInteger());
}

} // namespace

// The data module is the QObject parent, so it owns this object. The hooks are set at once, so the
// datasets of dm must exist before this is constructed.
TContractors::TContractors(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("Contractors"));
    hookContractors();
}

void TContractors::hookContractors()
{
    // The supplier rules every supplier dataset shares, then this list's own.
    chain(m_dm.Tb_Kablanim->BeforeInsert, [this](TDataSet &) { AskDefinePurchasingSupplier(m_dm.DB); });
    // A new contractor is offered the next free local code.
    chain(m_dm.Tb_Kablanim->OnNewRecord, [this](TDataSet &ds) { AssignNewLocalSpkCode(m_dm.DB, ds); });
    chain(m_dm.Tb_Kablanim->BeforeEdit, [this](TDataSet &ds) { CheckSpkEditAllowed(m_dm.DB, ds); });
    m_dm.Tb_Kablanim->FieldByName(QStringLiteral("Name")).Required = true;
    // The cast relies on this handler hanging on Tb_Kablanim, which is a TQuery. Hung on another
    // kind of dataset it would be undefined behaviour.
    chain(m_dm.Tb_Kablanim->BeforePost, [this](TDataSet &ds) { CheckSpkBeforePost(m_dm.DB, static_cast<TQuery &>(ds)); });
    chain(m_dm.Tb_Kablanim->AfterEdit, [this](TDataSet &ds) { Tb_KablanimAfterEdit(ds); });
    chain(m_dm.Tb_Kablanim->AfterInsert, [this](TDataSet &ds) { Tb_KablanimAfterInsert(ds); });
    chain(m_dm.Tb_Kablanim->BeforeDelete, [this](TDataSet &ds) { Tb_KablanimBeforeDelete(ds); });
    // The contractor's accounting row is written with the contractor's own:
    // without it the contractor would leave this list (it joins on it).
    QPointer<TNukDatabase> db(m_dm.DB);
    // An upsert keyed on Spk, which needs a unique index on that column. A contractor that already
    // has an accounting row keeps it, with HP and SpkHH overwritten and Sug_IsKbl set to 1. The
    // QPointer makes the handler do nothing once the database object is gone.
    chain(m_dm.Tb_Kablanim->AfterApplyUpdate, [db](TQuery &q) {
        if (!db)
            return;
        ExecBound(db,
                  QStringLiteral("INSERT INTO SpkToSpkHH (Spk,Sug_IsKbl,HP,SpkHH) VALUES (:Spk,1,:HP,:SpkHH) "
                                 "ON CONFLICT (Spk) DO UPDATE SET Sug_IsKbl=1,HP=EXCLUDED.HP,SpkHH=EXCLUDED.SpkHH"),
                  {{QStringLiteral("Spk"), spkOf(q)},
                   {QStringLiteral("HP"), q.FieldByName(QStringLiteral("Hp")).Value()},
                   {QStringLiteral("SpkHH"), q.FieldByName(QStringLiteral("SpkHH")).Value()}});
    });
    // The satellite rows go only when the confirmed code is that of the row being deleted. With
    // -12 confirmed and the delete applied to -15, they stay.
    chain(m_dm.Tb_Kablanim->BeforeApplyDelete, [db](TQuery &q) {
        const QVariant code = q.property(kConfirmedDelete);
        // Cleared ahead of the tests, so one confirmation serves one delete whichever way the
        // handler leaves.
        q.setProperty(kConfirmedDelete, QVariant());
        if (!db || !code.isValid() || code.toInt() != spkOf(q))
            return;
        ExecBoundEach(db,
                      {QStringLiteral("DELETE FROM SpkToSpkhh WHERE Spk=:Spk"),
                       QStringLiteral("DELETE FROM SpkMoadaf WHERE Spk=:Spk"),
                       QStringLiteral("DELETE FROM YmSpk WHERE Spk=:Spk")},
                      {{QStringLiteral("Spk"), code.toInt()}});
    });

    chain(m_dm.Tb_Kbl->BeforeEdit, [this](TDataSet &ds) { Tb_KblBeforeEdit(ds); });
    chain(m_dm.Tb_Kbl->BeforeInsert, [this](TDataSet &ds) { Tb_KblBeforeInsert(ds); });
    chain(m_dm.Tb_Kbl->BeforeDelete, [this](TDataSet &ds) { Tb_KblBeforeDelete(ds); });

    // These two handlers form a pair: a new code fills the name, and an emptied name clears the
    // code. A dataset without the field goes without the hook.
    if (TField *f = m_dm.Tb_Tpr->FindField(QStringLiteral("Hoz_KblCode")))
        chain(f->OnChange, [this](TField &s) { Tb_TprHoz_KblCodeChange(s); });
    if (TField *f = m_dm.Tb_Tpr->FindField(QStringLiteral("Hoz_KblName")))
        chain(f->OnChange, [this](TField &s) { Tb_TprHoz_KblNameChange(s); });
}

// The counterpart of Tb_KablanimAfterInsert: both act on the same dataset, so what an edit locks a
// later insert has to unlock.
void TContractors::Tb_KablanimAfterEdit(TDataSet &dataSet)
{
    LockSpkField(m_dm.DB, dataSet);
}

void TContractors::Tb_KablanimAfterInsert(TDataSet &dataSet)
{
    UnlockSpkField(m_dm.DB, dataSet);
}

// Runs from the cheapest test to the dearest: the user's answer, the sign of the code, then the
// counts. The first obstacle shows its text and throws, so at most one reason is given.
void TContractors::Tb_KablanimBeforeDelete(TDataSet &dataSet)
{
    // Drops what an earlier attempt may have left, so that a delete refused below cannot pass as
    // confirmed.
    dataSet.setProperty(kConfirmedDelete, QVariant());
    const auto refuse = [this](const QString &text) {
        m_dm.m_ui.ShowMessage(text);
        throw NukAbort();
    };
    if (!m_dm.m_ui.AskOkCancelDefCancel(QStringLiteral("האם ברצונך למחוק את הקבלן?")))
        throw NukAbort();
    const int code = spkOf(dataSet);
    // A catalogue supplier comes back with the next synchronisation: refused
    // before anything is counted.
    if (code > 0)
        refuse(QStringLiteral("ספק אינטרנט לא ניתן למחוק"));
    const TBinds spk{{QStringLiteral("Spk"), code}};
    // The statement must name its count Result and take the code as :Spk, since both are fixed
    // here.
    const auto used = [&](const char *sql) {
        return SelectBound(m_dm.DB, QLatin1String(sql), QStringLiteral("Result"), spk).toLongLong() > 0;
    };
    // Frozen versions of a contract keep the contractor's code as it was;
    // only the live contracts tie the contractor.
    if (used("SELECT Count(*) as Result FROM Tpr WHERE Num=0 AND Hoz_KblCode=:Spk"))
        refuse(QStringLiteral("מקושר לחוזה"));
    if (used("SELECT Count(*) as Result FROM Zudevu WHERE Spk=:Spk"))
        refuse(QStringLiteral("קיימות הזמנות לא ניתן למחוק"));
    if (used("SELECT Count(*) as Result FROM ItemsSpk WHERE Spk=:Spk"))
        refuse(QStringLiteral("קיים מחירון לא ניתן למחוק"));
    if (used("SELECT Count(*) as Result FROM Tm WHERE Spk=:Spk"))
        refuse(QStringLiteral("קיימות תעודות משלוח לא ניתן למחוק"));
    if (used("SELECT Count(*) as Result FROM Hm WHERE Spk=:Spk"))
        refuse(QStringLiteral("קיימות חשבוניות לא ניתן למחוק"));
    // Set last, when no test has thrown. The BeforeApplyDelete handler reads it to decide on the
    // satellite rows.
    dataSet.setProperty(kConfirmedDelete, code);
}

// The firm is edited in a form of its own, which gets the dataset. The abort then keeps the
// dataset itself out of edit state; insert and delete follow the same pattern.
void TContractors::Tb_KblBeforeEdit(TDataSet &dataSet)
{
    m_dm.m_ui.EditOutsideFirm(m_dm.DB, dataSet.FieldByName(QStringLiteral("Kbl")).AsString(), &dataSet);
    throw NukAbort();
}

void TContractors::Tb_KblBeforeInsert(TDataSet &dataSet)
{
    m_dm.m_ui.NewOutsideFirm(m_dm.DB, &dataSet);
    throw NukAbort();
}

void TContractors::Tb_KblBeforeDelete(TDataSet &dataSet)
{
    m_dm.m_ui.DeleteOutsideFirm(m_dm.DB, dataSet.FieldByName(QStringLiteral("Kbl")).AsString(), &dataSet);
    throw NukAbort();
}

void TContractors::Tb_TprHoz_KblCodeChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &name = ds.FieldByName(QStringLiteral("Hoz_KblName"));
    if (sender.IsNull()) {
        // The name's own handler finds the code already null and does nothing, so the pair cannot
        // loop.
        name.Clear();
        return;
    }
    const int code = int(sender.AsInteger());
    name.SetAsString(GetSpkName(m_dm.DB, code));
    TField &round = ds.FieldByName(QStringLiteral("SugSevev"));
    // An empty round type takes the contractor's default without a question. One already set is
    // replaced only after the user agrees.
    if (round.IsNull()) {
        SetDefaultSugSevev(m_dm.DB, round, QString(), code);
        return;
    }
    if (!IsSugSevevBySupplier(m_dm.DB))
        return;
    const QVariant supplierType = DefaultSugSevev(m_dm.DB, QString(), code);
    if (!supplierType.isValid() || supplierType.toLongLong() == round.AsInteger())
        return;
    if (m_dm.m_ui.AskOkCancel(QStringLiteral("סוג הסבב המוגדר כעת אינו תואם לסוג הסבב שנקבע לספק/קבלן. "
                                        "האם להחליף לסוג הסבב שנקבע לספק/קבלן?")))
        round.SetValue(supplierType);
}

void TContractors::Tb_TprHoz_KblNameChange(TField &sender)
{
    TField &code = sender.DataSet()->FieldByName(QStringLiteral("Hoz_KblCode"));
    // Clearing goes from name to code, but a typed name leaves the code alone. The test on the
    // code stops the two handlers from calling each other.
    if (sender.IsNull() && !code.IsNull())
        code.Clear();
}

// Reads the stored live row (Num=0), not the dataset on screen, so a contractor just chosen counts
// only once the contract is posted.
void TContractors::WarnContractorOtherContracts(const QString &pr, const QString &tpr)
{
    const TBinds keys{{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}};
    const QVariant code = SelectBound(m_dm.DB, QStringLiteral("SELECT Hoz_KblCode FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
                                      QStringLiteral("Hoz_KblCode"), keys);
    if (!code.isValid())
        return;
    TBinds binds = keys;
    binds.emplace_back(QStringLiteral("Kbl"), code);
    // The contract itself is left out by Tpr<>:Tpr. A contractor holding 01, 02 and 03 in the
    // project gives 2 when asked from 01, hence the plural text; 0 shows nothing.
    const qint64 others =
        SelectBound(m_dm.DB, QStringLiteral("SELECT COUNT(*) as Cnt FROM Tpr WHERE Pr=:Pr AND Tpr<>:Tpr AND Hoz_KblCode=:Kbl AND Num=0"),
                    QStringLiteral("Cnt"), binds)
            .toLongLong();
    if (others == 1)
        m_dm.m_ui.ShowMessage(QStringLiteral("שים לב, לקבלן זה יש חוזה נוסף בפרויקט"));
    else if (others > 1)
        m_dm.m_ui.ShowMessage(QStringLiteral("שים לב, לקבלן זה יש ") + QString::number(others)
                         + QStringLiteral(" חוזים נוספים בפרויקט"));
}
