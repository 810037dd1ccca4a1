// TDM: the project's spaces, their kinds and models, the pick lists with
// their "all" rows, the quantities of an item per space (Tb_SpKK) and the
// item totals they make, the space filter and the space look-ups.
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

const TField *currentField(const TDataSet *ds, const char *name)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

// The selected code of a pick list; invalid for the "all" row (a Null code)
// or a closed list.
QVariant selectedCode(const TDataSet *ds, const char *name)
{
    const TField *f = currentField(ds, name);
    return f && !f->IsNull() ? f->Value() : QVariant();
}

void reopenIfOpen(TQuery *q)
{
    if (q->Active()) {
        q->Close();
        q->Open();
    }
}

} // namespace

void TDM::hookSpaces()
{
    Tb_Sp->OnNewRecord = [this](TDataSet &ds) { Tb_SpNewRecord(ds); };
    Tb_Sp->AfterPost = Tb_Sp->AfterDelete = [this](TDataSet &ds) { Tb_SpAfterPost(ds); };
    Tb_SugSp->AfterPost = Tb_SugSp->AfterDelete = [this](TDataSet &ds) { Tb_SugSpAfterPost(ds); };
    Tb_DegemSp->OnNewRecord = [this](TDataSet &ds) { Tb_DegemSpNewRecord(ds); };
    Tb_DegemSp->AfterPost = [this](TDataSet &ds) { Tb_DegemSpAfterPost(ds); };
    Tb_DegemSpWA->AfterOpen = [this](TDataSet &ds) {
        if (TField *f = ds.FindField(QStringLiteral("Teur")))
            f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_DegemSpWATeurGetText(s, t, d); };
    };
    Tb_SpWA2->BeforeOpen = [this](TDataSet &ds) { Tb_SpWA2BeforeOpen(ds); };

    Tb_SpKK->OnNewRecord = [this](TDataSet &ds) { Tb_SpKKNewRecord(ds); };
    Tb_SpKK->BeforeInsert = [this](TDataSet &ds) { Tb_SpKKBeforeInsert(ds); };
    Tb_SpKK->BeforeEdit = [this](TDataSet &ds) { Tb_SpKKBeforeEdit(ds); };
    Tb_SpKK->AfterEdit = [this](TDataSet &ds) { Tb_SpKKAfterEdit(ds); };
    Tb_SpKK->BeforeDelete = [this](TDataSet &ds) { Tb_SpKKBeforeDelete(ds); };
    Tb_SpKK->AfterPost = Tb_SpKK->AfterDelete = [this](TDataSet &ds) { Tb_SpKKAfterPost(ds); };
    // The item's totals and its sign check are written inside the space
    // row's own transaction, so ctKK.Kam never disagrees with its spaces.
    const auto itemWrites = [this](TQuery &q) {
        CheckItemSignAndApproval(q);
        WriteItemSpaceTotals(q.FieldByName(QStringLiteral("Pr")).AsString(),
                             q.FieldByName(QStringLiteral("Tpr")).AsString(),
                             q.FieldByName(QStringLiteral("Sa")).AsString());
    };
    Tb_SpKK->AfterApplyUpdate = itemWrites;
    Tb_SpKK->AfterApplyDelete = itemWrites;

    Tb_TprFW_Sp->AfterOpen = [this](TDataSet &ds) { Tb_TprFW_SpAfterOpen(ds); };
    Tb_TprFW_Sp->AfterPost = Tb_TprFW_Sp->AfterDelete = [this](TDataSet &ds) { Tb_TprFW_SpAfterPost(ds); };

    Tb_KamInSp->UpdateObject = nullptr; // the matrix writes its rows itself
    Tb_KamInSp->OnUpdateRecord = [](TQuery &) {};
    Tb_KamInSp->AfterOpen = [this](TDataSet &ds) { Tb_KamInSpAfterOpen(ds); };
    Tb_KamInSp->BeforeInsert = [this](TDataSet &ds) { Tb_KamInSpBeforeInsert(ds); };
    Tb_KamInSp->BeforeEdit = [this](TDataSet &ds) { Tb_KamInSpBeforeEdit(ds); };
    Tb_KamInSp->AfterEdit = [this](TDataSet &ds) { Tb_KamInSpAfterEdit(ds); };
    Tb_KamInSp->BeforePost = [this](TDataSet &ds) { Tb_KamInSpBeforePost(ds); };
    Tb_KamInSp->AfterPost = [this](TDataSet &ds) { Tb_KamInSpAfterPost(ds); };
    Tb_KamInSp->BeforeDelete = [this](TDataSet &ds) { Tb_KamInSpBeforeDelete(ds); };
    Tb_KamInSp->AfterDelete = [this](TDataSet &ds) { Tb_KamInSpAfterDelete(ds); };
    // The module's datasets are closed while it is destroyed, after its own
    // members: the handler then has nothing left to reset.
    Tb_KamInSp->BeforeClose = [self = QPointer<TDM>(this)](TDataSet &ds) {
        if (self)
            self->Tb_KamInSpBeforeClose(ds);
    };
    Tb_KamInSp->OnNewRecord = [this](TDataSet &ds) { Tb_KKNewRecord(ds); };
}

// ---------------------------------------------------------------- services

void TDM::FilterSpaces(bool withSelection)
{
    QString filter = QStringLiteral("Pr=") + SqlQuoted(CurrentText(Tb_Pr, "Pr"));
    if (withSelection) {
        const QVariant sug = selectedCode(Tb_SugSpWA, "Sug");
        if (sug.isValid())
            filter += QStringLiteral(" AND Sug=") + QString::number(sug.toLongLong());
        const QVariant degem = selectedCode(Tb_DegemSpWA, "Degem");
        if (degem.isValid())
            filter += QStringLiteral(" AND Degem=") + QString::number(degem.toLongLong());
        const QVariant sp = selectedCode(Tb_SpWA, "Sp");
        if (sp.isValid())
            filter += QStringLiteral(" AND Sp=") + SqlQuoted(sp.toString());
    }
    if (filter == Tb_Sp->WhereFilter())
        return;
    Tb_Sp->Close();
    Tb_Sp->SetWhereFilter(filter);
    Tb_Sp->Open();
}

QString TDM::GetSpaceTeur(int num, const QString &sp) const
{
    const QString pr = CurrentText(Tb_Tpr, "Pr");
    if (num == 0)
        return ::GetSpaceTeur(DB, pr, sp);
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Teur FROM ctSp WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND Sp=:Sp");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    q->Open();
    return q->FieldByName(QStringLiteral("Teur")).AsString();
}

bool TDM::ProjectForcesSpaces(const QString &pr) const
{
    return SelectInteger(DB, QStringLiteral("SELECT ForceSpInTpr AS Result FROM Pr WHERE Pr=") + SqlQuoted(pr)) == 1;
}

void TDM::Tb_bdgTazBeforeEdit(TDataSet &)
{
    // The general ("*") and multiple ("") rows have a code; only the row of
    // all spaces has none.
    if (!Tb_SpWA2->Active() || Tb_SpWA2->IsEmpty() || Tb_SpWA2->FieldByName(QStringLiteral("Sp")).IsNull())
        refuse(QStringLiteral("Please Select Space Before Updating Cash Flow."),
               QStringLiteral("חובה לבחור חלל לפני עדכון תזרים"));
}

// ---------------------------------------------------------------- lists

void TDM::Tb_SpNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Pr, "Pr"));
}

void TDM::Tb_DegemSpNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Pr, "Pr"));
}

void TDM::Tb_SpAfterPost(TDataSet &)
{
    reopenIfOpen(Tb_SpWA);
    reopenIfOpen(Tb_SpWA2);
}

void TDM::Tb_SugSpAfterPost(TDataSet &)
{
    Tb_SugSpWA->Close();
    Tb_SugSpWA->Open();
}

void TDM::Tb_DegemSpAfterPost(TDataSet &)
{
    Tb_DegemSpWA->Close();
    Tb_DegemSpWA->Open();
}

void TDM::Tb_DegemSpWATeurGetText(TField &sender, QString &text, bool)
{
    const TField *degem = sender.DataSet()->FindField(QStringLiteral("Degem"));
    text = degem && degem->IsNull() ? LangText("<All>", "<כולם>") : sender.AsString();
}

void TDM::Tb_SpWA2BeforeOpen(TDataSet &dataSet)
{
    auto &q = static_cast<TQuery &>(dataSet);
    q.ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    q.ParamByName(QStringLiteral("Kohavit")).SetAsString(QStringLiteral("*"));
    q.ParamByName(QStringLiteral("Klali")).SetAsString(LangText("<General>", "<כללי>"));
    q.ParamByName(QStringLiteral("Meruba")).SetAsString(LangText("<Multi Select...>", "<בחירה מרובה...>"));
    q.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Pr, "Pr"));
}

void TDM::Tb_TprFW_SpAfterOpen(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("Tkz")))
        f->DisplayFormat = AmountFormat();
}

void TDM::Tb_TprFW_SpAfterPost(TDataSet &)
{
    RebuildFrameworkBills();
}

// ---------------------------------------------------------------- quantities per space

void TDM::restrictedUserCheck()
{
    if (!m_ui.HasRight(DB, QStringLiteral("IsMenahelProj")))
        return;
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Sug FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    q->Open();
    if (q->FieldByName(QStringLiteral("Sug")).AsInteger() != 2) {
        m_ui.ShowMessage(QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
        throw NukAbort();
    }
}

void TDM::Tb_SpKKNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    dataSet.FieldByName(QStringLiteral("Sa")).SetAsString(CurrentText(Tb_KK, "Sa"));
    dataSet.FieldByName(QStringLiteral("Num")).SetAsInteger(0);
}

void TDM::Tb_SpKKBeforeInsert(TDataSet &)
{
    restrictedUserCheck();
    if (Tb_KK->IsEditing())
        Tb_KK->Post();
    const TField *sug = currentField(Tb_KK, "Sug");
    if (sug && sug->AsInteger() == 1)
        CheckContractEditable();
}

void TDM::Tb_SpKKBeforeEdit(TDataSet &)
{
    restrictedUserCheck();
    if (Tb_KK->Active() && !Tb_KK->IsEmpty() && IsRegularItem(*Tb_KK))
        CheckContractEditable();
}

void TDM::Tb_SpKKAfterEdit(TDataSet &dataSet)
{
    LockSettledItemFields(dataSet);
}

void TDM::Tb_SpKKBeforeDelete(TDataSet &dataSet)
{
    restrictedUserCheck();
    const TField *sug = currentField(Tb_KK, "Sug");
    if (sug && sug->AsInteger() == 1)
        CheckContractEditable();
    const auto value = [&](const char *name) { return SqlQuoted(dataSet.FieldByName(QLatin1String(name)).AsString()); };
    const qint64 bill = SelectInteger(DB, QStringLiteral("SELECT MAX(Num) AS Result FROM ctDivSp WHERE Pr=") + value("Pr")
                                              + QStringLiteral(" AND Tpr=") + value("Tpr") + QStringLiteral(" AND Sa=")
                                              + value("Sa") + QStringLiteral(" AND Sp=") + value("Sp"));
    if (bill > 0) {
        m_ui.ShowMessage(LangText("Contract Contains Completion Report. Can Not Delete. Bill Number-",
                                  "קיים דיווח התקדמות לא ניתן למחוק. חשבון מספר- ")
                         + QString::number(bill));
        throw NukAbort();
    }
}

void TDM::WriteItemSpaceTotals(const QString &pr, const QString &tpr, const QString &sa)
{
    DB->Connection->execParams(
        QStringLiteral("UPDATE ctKK SET Kam=COALESCE(x.Kam,0),KamM=COALESCE(x.KamM,0) FROM "
                       "(SELECT SUM(Kam) AS Kam,SUM(COALESCE(KamM,Kam)) AS KamM FROM ctKam "
                       "WHERE Pr=? AND Tpr=? AND Sa=? AND Num=0) x "
                       "WHERE ctKK.Pr=? AND ctKK.Tpr=? AND ctKK.Sa=? AND ctKK.Num=0"),
        {pr, tpr, sa, pr, tpr, sa});
}

void TDM::Tb_SpKKAfterPost(TDataSet &dataSet)
{
    // Only a write that took the item's approval away asks for a cost
    // update; a draft contract's items never lose it.
    if (CostRequestPending) {
        CostRequestPending = false;
        SendCostUpdateRequest(dataSet);
    }
    // A space that just got its first quantity of the contract joins the
    // space filter's list.
    if (Tb_SpWA->Active()) {
        const QVariant sp = selectedCode(Tb_SpWA, "Sp");
        Tb_SpWA->Close();
        Tb_SpWA->Open();
        Tb_SpWA->Locate(QStringLiteral("Sp"), sp);
    }
    if (!Tb_KK->Active() || Tb_KK->IsEmpty())
        return;
    // The totals are in the database already (written with the space row);
    // the item's row only shows them, so it is not written a second time.
    Tb_KK->DisableControls();
    dataSet.DisableControls();
    struct Enable {
        TDataSet &a, &b;
        ~Enable()
        {
            a.EnableControls();
            b.EnableControls();
        }
    } enable{*Tb_KK, dataSet};
    const QString sp = dataSet.Active() && !dataSet.IsEmpty() ? dataSet.FieldByName(QStringLiteral("Sp")).AsString()
                                                              : QString();
    // The item's quantities over all its spaces, and its amount summed over
    // them as the item view sums it: the amount follows the quantity.
    QStringList sql{QStringLiteral("SELECT SUM(b.Kam) as Kam,SUM(COALESCE(b.KamM,b.Kam)) as KamM,SUM(")
                        + SqlAmount(QStringLiteral("b.Kam"), QStringLiteral("a.Prc"))
                        + QStringLiteral("*CAST(a.DoSikum AS integer)) as Shk FROM"),
                    QStringLiteral("  ctKK a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctKam b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)")};
    AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Sa=:Sa AND a.Num=0");
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_KK, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_KK, "Tpr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsString(CurrentText(Tb_KK, "Sa"));
    q->Open();
    if (!q->Eof() && !Tb_KK->IsEditing()) {
        for (const char *name : {"Kam", "KamM", "Shk"}) {
            if (const TField *f = Tb_KK->FindField(QLatin1String(name)))
                Tb_KK->StoreCurrentValue(f->Index(), q->FieldByName(QLatin1String(name)).AsFloat());
        }
    }
    ItemsWritten();
    ShowKKTotal();
    if (!sp.isEmpty() && dataSet.Active())
        dataSet.Locate(QStringLiteral("Sp"), sp);
}
