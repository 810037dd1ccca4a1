// TDM: the project's spaces, their kinds and models, the pick lists with
// their "all" rows, the quantities of an item per space (Tb_SpKK) and the
// item totals they make, the space filter and the space look-ups.
#include "Spaces.h"
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"

#include "business/MainProgramLookups.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QPointer>

namespace {

// Null stands for four cases alike: no dataset, a closed one, one without rows, or one without
// that column. Callers therefore test a single pointer before they read.
const TField *currentField(const TDataSet *ds, const char *name)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

// The selected code of a pick list; invalid for the "all" row (a Null code)
// or a closed list.
QVariant selectedCode(const TDataSet *ds, const char *name)
{
    const TField *f = currentField(ds, name);
    // An invalid QVariant differs from an empty text or a zero: FilterSpaces tests isValid, so a
    // real code of 0 still narrows the list.
    return f && !f->IsNull() ? f->Value() : QVariant();
}

// A closed list stays closed here. An open one is read anew, and for Tb_SpWA2 this also runs its
// BeforeOpen handler, which sets its parameters again.
void reopenIfOpen(TQuery *q)
{
    if (q->Active()) {
        q->Close();
        q->Open();
    }
}

} // namespace

// The module is the QObject parent and so deletes this object. The handlers set in hookSpaces
// capture this, so they rely on the object living as long as the datasets can raise events.
TSpaces::TSpaces(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("Spaces"));
    hookSpaces();
}

// Wires the datasets' events to the methods below. Each handler is assigned, not added to a list,
// so a second assignment to the same event elsewhere would replace the one made here.
void TSpaces::hookSpaces()
{
    m_dm.Tb_Sp->OnNewRecord = [this](TDataSet &ds) { Tb_SpNewRecord(ds); };
    // Posting and deleting share one handler, because either one leaves the pick lists that show
    // spaces out of date.
    m_dm.Tb_Sp->AfterPost = m_dm.Tb_Sp->AfterDelete = [this](TDataSet &ds) { Tb_SpAfterPost(ds); };
    m_dm.Tb_SugSp->AfterPost = m_dm.Tb_SugSp->AfterDelete = [this](TDataSet &ds) { Tb_SugSpAfterPost(ds); };
    m_dm.Tb_DegemSp->OnNewRecord = [this](TDataSet &ds) { Tb_DegemSpNewRecord(ds); };
    m_dm.Tb_DegemSp->AfterPost = [this](TDataSet &ds) { Tb_DegemSpAfterPost(ds); };
    // The display handler belongs to the field, not to the dataset, so it is attached after each
    // open to the field found then.
    m_dm.Tb_DegemSpWA->AfterOpen = [this](TDataSet &ds) {
        if (TField *f = ds.FindField(QStringLiteral("Teur")))
            f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_DegemSpWATeurGetText(s, t, d); };
    };
    m_dm.Tb_SpWA2->BeforeOpen = [this](TDataSet &ds) { Tb_SpWA2BeforeOpen(ds); };

    m_dm.Tb_SpKK->OnNewRecord = [this](TDataSet &ds) { Tb_SpKKNewRecord(ds); };
    m_dm.Tb_SpKK->BeforeInsert = [this](TDataSet &ds) { Tb_SpKKBeforeInsert(ds); };
    m_dm.Tb_SpKK->BeforeEdit = [this](TDataSet &ds) { Tb_SpKKBeforeEdit(ds); };
    m_dm.Tb_SpKK->AfterEdit = [this](TDataSet &ds) { Tb_SpKKAfterEdit(ds); };
    m_dm.Tb_SpKK->BeforeDelete = [this](TDataSet &ds) { Tb_SpKKBeforeDelete(ds); };
    m_dm.Tb_SpKK->AfterPost = m_dm.Tb_SpKK->AfterDelete = [this](TDataSet &ds) { Tb_SpKKAfterPost(ds); };
    // The item's totals and its sign check are written inside the space
    // row's own transaction, so ctKK.Kam never disagrees with its spaces.
    const auto itemWrites = [this](TQuery &q) {
        // The sign check runs first: if it throws, the totals below are not written. The keys for
        // the totals come from the row being written, not from the item that happens to be current
        // on screen.
        m_dm.CheckItemSignAndApproval(q);
        WriteItemSpaceTotals(q.FieldByName(QStringLiteral("Pr")).AsString(),
                             q.FieldByName(QStringLiteral("Tpr")).AsString(),
                             q.FieldByName(QStringLiteral("Sa")).AsString());
    };
    m_dm.Tb_SpKK->AfterApplyUpdate = itemWrites;
    m_dm.Tb_SpKK->AfterApplyDelete = itemWrites;

    m_dm.Tb_TprFW_Sp->AfterOpen = [this](TDataSet &ds) { Tb_TprFW_SpAfterOpen(ds); };
    m_dm.Tb_TprFW_Sp->AfterPost = m_dm.Tb_TprFW_Sp->AfterDelete = [this](TDataSet &ds) { Tb_TprFW_SpAfterPost(ds); };

    m_dm.Tb_KamInSp->UpdateObject = nullptr; // the matrix writes its rows itself
    m_dm.Tb_KamInSp->OnUpdateRecord = [](TQuery &) {};
    m_dm.Tb_KamInSp->BeforeOpen = [this](TDataSet &ds) { m_dm.Tb_KamInSpBeforeOpen(ds); };
    m_dm.Tb_KamInSp->AfterOpen = [this](TDataSet &ds) { m_dm.Tb_KamInSpAfterOpen(ds); };
    m_dm.Tb_KamInSp->BeforeInsert = [this](TDataSet &ds) { m_dm.Tb_KamInSpBeforeInsert(ds); };
    m_dm.Tb_KamInSp->BeforeEdit = [this](TDataSet &ds) { m_dm.Tb_KamInSpBeforeEdit(ds); };
    m_dm.Tb_KamInSp->AfterEdit = [this](TDataSet &ds) { m_dm.Tb_KamInSpAfterEdit(ds); };
    m_dm.Tb_KamInSp->BeforePost = [this](TDataSet &ds) { m_dm.Tb_KamInSpBeforePost(ds); };
    m_dm.Tb_KamInSp->AfterPost = [this](TDataSet &ds) { m_dm.Tb_KamInSpAfterPost(ds); };
    m_dm.Tb_KamInSp->BeforeDelete = [this](TDataSet &ds) { m_dm.Tb_KamInSpBeforeDelete(ds); };
    m_dm.Tb_KamInSp->AfterDelete = [this](TDataSet &ds) { m_dm.Tb_KamInSpAfterDelete(ds); };
    // The module's datasets are closed while it is destroyed, after its own
    // members: the handler then has nothing left to reset.
    m_dm.Tb_KamInSp->BeforeClose = [self = QPointer<TDM>(&m_dm)](TDataSet &ds) {
        if (self)
            self->Tb_KamInSpBeforeClose(ds);
    };
    m_dm.Tb_KamInSp->OnNewRecord = [this](TDataSet &ds) { m_dm.Tb_KKNewRecord(ds); };
}

// ---------------------------------------------------------------- services

void TSpaces::FilterSpaces(bool withSelection)
{
    // The project condition is the fixed part, and each real choice adds one more. Project 12 with
    // type 3 chosen and the "all" row in the other two lists gives Pr='12' AND Sug=3.
    QString filter = QStringLiteral("Pr=") + SqlQuoted(CurrentText(m_dm.Tb_Pr, "Pr"));
    if (withSelection) {
        const QVariant sug = selectedCode(m_dm.Tb_SugSpWA, "Sug");
        if (sug.isValid())
            filter += QStringLiteral(" AND Sug=") + QString::number(sug.toLongLong());
        const QVariant degem = selectedCode(m_dm.Tb_DegemSpWA, "Degem");
        if (degem.isValid())
            filter += QStringLiteral(" AND Degem=") + QString::number(degem.toLongLong());
        // Sp is a text code and has to be quoted, while Sug and Degem are numbers and go in as
        // plain digits.
        const QVariant sp = selectedCode(m_dm.Tb_SpWA, "Sp");
        if (sp.isValid())
            filter += QStringLiteral(" AND Sp=") + SqlQuoted(sp.toString());
    }
    // When the choices give the same condition as before, the table is left alone and keeps its
    // current row.
    if (filter == m_dm.Tb_Sp->WhereFilter())
        return;
    m_dm.Tb_Sp->Close();
    m_dm.Tb_Sp->SetWhereFilter(filter);
    m_dm.Tb_Sp->Open();
}

// Num 0 is the live version, whose name comes from the project's space and needs no contract. For
// another Num the name is read from ctSp, which holds names by contract and version, so an old
// version shows the name stored with it.
QString TSpaces::GetSpaceTeur(int num, const QString &sp) const
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    // The leading colons are needed: without them the name would resolve to this member instead of
    // the free function from the look-ups.
    if (num == 0)
        return ::GetSpaceTeur(m_dm.DB, pr, sp);
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Teur FROM ctSp WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND Sp=:Sp");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    q->Open();
    return q->FieldByName(QStringLiteral("Teur")).AsString();
}

bool TSpaces::ProjectForcesSpaces(const QString &pr) const
{
    // The column is renamed to Result in the query text, as in the other SelectInteger call here.
    // Any value other than 1 counts as not forced.
    return SelectInteger(m_dm.DB, QStringLiteral("SELECT ForceSpInTpr AS Result FROM Pr WHERE Pr=") + SqlQuoted(pr)) == 1;
}

void TSpaces::Tb_bdgTazBeforeEdit(TDataSet &)
{
    // The general ("*") and multiple ("") rows have a code; only the row of
    // all spaces has none.
    if (!m_dm.Tb_SpWA2->Active() || m_dm.Tb_SpWA2->IsEmpty() || m_dm.Tb_SpWA2->FieldByName(QStringLiteral("Sp")).IsNull())
        m_dm.refuse(QStringLiteral("Please Select Space Before Updating Cash Flow."),
               QStringLiteral("חובה לבחור חלל לפני עדכון תזרים"));
}

// ---------------------------------------------------------------- lists

void TSpaces::Tb_SpNewRecord(TDataSet &dataSet)
{
    // FilterSpaces limits the table to the current project, so a new space needs that project's
    // code to stay in the list.
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
}

void TSpaces::Tb_DegemSpNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
}

void TSpaces::Tb_SpAfterPost(TDataSet &)
{
    reopenIfOpen(m_dm.Tb_SpWA);
    reopenIfOpen(m_dm.Tb_SpWA2);
}

void TSpaces::Tb_SugSpAfterPost(TDataSet &)
{
    // Unlike the space lists in Tb_SpAfterPost, this list is opened even if it was closed before.
    m_dm.Tb_SugSpWA->Close();
    m_dm.Tb_SugSpWA->Open();
}

void TSpaces::Tb_DegemSpAfterPost(TDataSet &)
{
    m_dm.Tb_DegemSpWA->Close();
    m_dm.Tb_DegemSpWA->Open();
}

void TSpaces::Tb_DegemSpWATeurGetText(TField &sender, QString &text, bool)
{
    const TField *degem = sender.DataSet()->FindField(QStringLiteral("Degem"));
    // The Null code decides, not the text: a model with an empty name shows as empty and is not
    // mistaken for the "all" row. If there is no Degem column, the stored text is shown.
    text = degem && degem->IsNull() ? LangText("<All>", "<כולם>") : sender.AsString();
}

void TSpaces::Tb_SpWA2BeforeOpen(TDataSet &dataSet)
{
    // The cast holds because hookSpaces sets this handler on Tb_SpWA2 alone, which is a TQuery.
    auto &q = static_cast<TQuery &>(dataSet);
    // The captions are query parameters set before each open, so they follow the interface
    // language in force at that moment. The general row gets the code "*", which
    // Tb_bdgTazBeforeEdit accepts as a chosen space.
    q.ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    q.ParamByName(QStringLiteral("Kohavit")).SetAsString(QStringLiteral("*"));
    q.ParamByName(QStringLiteral("Klali")).SetAsString(LangText("<General>", "<כללי>"));
    q.ParamByName(QStringLiteral("Meruba")).SetAsString(LangText("<Multi Select...>", "<בחירה מרובה...>"));
    q.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
}

void TSpaces::Tb_TprFW_SpAfterOpen(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("Tkz")))
        f->DisplayFormat = m_dm.AmountFormat();
}

void TSpaces::Tb_TprFW_SpAfterPost(TDataSet &)
{
    m_dm.RebuildFrameworkBills();
}

// ---------------------------------------------------------------- quantities per space

void TSpaces::restrictedUserCheck()
{
    // Holding this right narrows what a user may do: users without it leave at once, and users
    // with it may change quantities only in contracts whose Sug is 2.
    if (!m_dm.m_ui.HasRight(m_dm.DB, QStringLiteral("IsMenahelProj")))
        return;
    // The kind is read from the live contract row in the database, not from the dataset on screen,
    // which may hold an edit that is not posted yet.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Sug FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->Open();
    if (q->FieldByName(QStringLiteral("Sug")).AsInteger() != 2) {
        m_dm.m_ui.ShowMessage(QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
        // The exception leaves the Before handler that called this check, so the insert, edit or
        // delete does not go on. The user has already seen the reason.
        throw NukAbort();
    }
}

void TSpaces::Tb_SpKKNewRecord(TDataSet &dataSet)
{
    // The contract keys come from the current contract and the item code from the current item.
    // Num 0 has to be set, since the item totals sum live rows only.
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    dataSet.FieldByName(QStringLiteral("Sa")).SetAsString(CurrentText(m_dm.Tb_KK, "Sa"));
    dataSet.FieldByName(QStringLiteral("Num")).SetAsInteger(0);
}

void TSpaces::Tb_SpKKBeforeInsert(TDataSet &)
{
    restrictedUserCheck();
    // An item still being edited is posted before its space row begins. WriteItemSpaceTotals is an
    // UPDATE, so it would find no ctKK row for a new item that had not been saved. The right is
    // checked before this, so a refused user causes no post.
    if (m_dm.Tb_KK->IsEditing())
        m_dm.Tb_KK->Post();
    const TField *sug = currentField(m_dm.Tb_KK, "Sug");
    // The contract has to be editable only for items whose Sug is 1; other items, or no current
    // item, skip the check.
    if (sug && sug->AsInteger() == 1)
        m_dm.CheckContractEditable();
}

void TSpaces::Tb_SpKKBeforeEdit(TDataSet &)
{
    restrictedUserCheck();
    if (m_dm.Tb_KK->Active() && !m_dm.Tb_KK->IsEmpty() && m_dm.IsRegularItem(*m_dm.Tb_KK))
        m_dm.CheckContractEditable();
}

void TSpaces::Tb_SpKKAfterEdit(TDataSet &dataSet)
{
    m_dm.LockSettledItemFields(dataSet);
}

void TSpaces::Tb_SpKKBeforeDelete(TDataSet &dataSet)
{
    restrictedUserCheck();
    const TField *sug = currentField(m_dm.Tb_KK, "Sug");
    if (sug && sug->AsInteger() == 1)
        m_dm.CheckContractEditable();
    const auto value = [&](const char *name) { return SqlQuoted(dataSet.FieldByName(QLatin1String(name)).AsString()); };
    // The highest bill that reports this item in this space blocks the delete. If bills 2 and 5
    // both report it, the message names 5. The bill is looked up by the keys of the row being
    // deleted, not by the current item.
    const qint64 bill = SelectInteger(m_dm.DB, QStringLiteral("SELECT MAX(Num) AS Result FROM ctDivSp WHERE Pr=") + value("Pr")
                                              + QStringLiteral(" AND Tpr=") + value("Tpr") + QStringLiteral(" AND Sa=")
                                              + value("Sa") + QStringLiteral(" AND Sp=") + value("Sp"));
    if (bill > 0) {
        m_dm.m_ui.ShowMessage(LangText("Contract Contains Completion Report. Can Not Delete. Bill Number-",
                                  "קיים דיווח התקדמות לא ניתן למחוק. חשבון מספר- ")
                         + QString::number(bill));
        throw NukAbort();
    }
}

void TSpaces::WriteItemSpaceTotals(const QString &pr, const QString &tpr, const QString &sa)
{
    // The inner SELECT has no GROUP BY, so it returns one row even when the item has no spaces
    // left; COALESCE then turns the Null sums into 0 after the last delete. KamM falls back to Kam
    // row by row: rows of 10 with no KamM and 5 with KamM 7 give Kam 15 and KamM 17. The marks are
    // positional, so the three keys are passed twice in the same order.
    m_dm.DB->Connection->execParams(
        QStringLiteral("UPDATE ctKK SET Kam=COALESCE(x.Kam,0),KamM=COALESCE(x.KamM,0) FROM "
                       "(SELECT SUM(Kam) AS Kam,SUM(COALESCE(KamM,Kam)) AS KamM FROM ctKam "
                       "WHERE Pr=? AND Tpr=? AND Sa=? AND Num=0) x "
                       "WHERE ctKK.Pr=? AND ctKK.Tpr=? AND ctKK.Sa=? AND ctKK.Num=0"),
        {pr, tpr, sa, pr, tpr, sa});
}

void TSpaces::Tb_SpKKAfterPost(TDataSet &dataSet)
{
    // Only a write that took the item's approval away asks for a cost
    // update; a draft contract's items never lose it.
    if (m_dm.CostRequestPending) {
        // The flag is cleared before the request goes out, so a failure or a nested post inside
        // the call does not ask a second time.
        m_dm.CostRequestPending = false;
        m_dm.SendCostUpdateRequest(dataSet);
    }
    // A space that just got its first quantity of the contract joins the
    // space filter's list.
    if (m_dm.Tb_SpWA->Active()) {
        // The choice is remembered because closing the list loses its current row; Locate then
        // returns to it.
        const QVariant sp = selectedCode(m_dm.Tb_SpWA, "Sp");
        m_dm.Tb_SpWA->Close();
        m_dm.Tb_SpWA->Open();
        m_dm.Tb_SpWA->Locate(QStringLiteral("Sp"), sp);
    }
    if (!m_dm.Tb_KK->Active() || m_dm.Tb_KK->IsEmpty())
        return;
    // The totals are in the database already (written with the space row);
    // the item's row only shows them, so it is not written a second time.
    m_dm.Tb_KK->DisableControls();
    dataSet.DisableControls();
    // A local guard turns the controls on again on every way out of the method, also when the
    // query below throws, so neither grid stays frozen.
    struct Enable {
        TDataSet &a, &b;
        ~Enable()
        {
            a.EnableControls();
            b.EnableControls();
        }
    } enable{*m_dm.Tb_KK, dataSet};
    // The current space is kept as a code, since the steps below may move the dataset. It is empty
    // if the dataset is closed or the last space was deleted, and then nothing is looked up at the
    // end.
    const QString sp = dataSet.Active() && !dataSet.IsEmpty() ? dataSet.FieldByName(QStringLiteral("Sp")).AsString()
                                                              : QString();
    // The item's quantities over all its spaces, and its amount summed over
    // them as the item view sums it: the amount follows the quantity.
    QStringList sql{QStringLiteral("SELECT SUM(b.Kam) as Kam,SUM(COALESCE(b.KamM,b.Kam)) as KamM,SUM(")
                        + m_dm.SqlAmount(QStringLiteral("b.Kam"), QStringLiteral("a.Prc"))
                        + QStringLiteral("*CAST(a.DoSikum AS integer)) as Shk FROM"),
                    QStringLiteral("  ctKK a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctKam b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)")};
    // The level joins have to be added before the WHERE line, because they extend the FROM part of
    // the text.
    m_dm.AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Sa=:Sa AND a.Num=0");
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_KK, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_KK, "Tpr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsString(CurrentText(m_dm.Tb_KK, "Sa"));
    q->Open();
    // An item in the middle of an edit is left as it is, so the user's unsaved values are not
    // overwritten by the sums.
    if (!q->Eof() && !m_dm.Tb_KK->IsEditing()) {
        for (const char *name : {"Kam", "KamM", "Shk"}) {
            // A column that the current items view does not have is skipped, so the same loop
            // serves views with fewer columns.
            if (const TField *f = m_dm.Tb_KK->FindField(QLatin1String(name)))
                m_dm.Tb_KK->StoreCurrentValue(f->Index(), q->FieldByName(QLatin1String(name)).AsFloat());
        }
    }
    m_dm.ItemsWritten();
    m_dm.ShowKKTotal();
    if (!sp.isEmpty() && dataSet.Active())
        dataSet.Locate(QStringLiteral("Sp"), sp);
}
