// TDM_tkz, transfers between budget clauses: a positive change row in the
// target clause and its negated twin in the source clause, pointing at each
// other, created, changed and deleted as a pair in one transaction.
#include "DM_tkz.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <functional>

namespace {

const char *const kValueColumns[] = {"Tar", "Teur", "Sp", "Ym", "Kam", "Prc", "Fac", "Tot"};

// Runs the work in one transaction: both rows or neither.
void runPair(TDatabase *db, const std::function<void()> &work)
{
    BeginDbTransaction(db);
    try {
        work();
        CommitDbTransaction(db);
    } catch (...) {
        RollbackDbTransaction(db);
        throw;
    }
}

} // namespace

void TDM_tkz::OpenClauseList()
{
    TNukTable &list = *m_dm.Tb_bdgSaList;
    list.Close();
    // Every clause of the project as it stands now (codes and names change
    // on the card and the base-budget page after the budget window's last
    // refresh), with the totals of the budget window's clause table.
    list.SetSQL({QStringLiteral("SELECT bdgSa.Pr,bdgSa.Sa,bdgSa.SaDisp,bdgSa.Teur,bdgSa.Rem,t.Shinuyim,t.Basis,t.Meudkan,"
                                "bdgSa.Grp,t.Hoz,t.HozNotar,t.BtzBasis,t.BtzHit,t.BtzTash,t.AhuzBtz,t.HozMekori,t.Allocation "
                                "FROM bdgSa LEFT JOIN TmpTkzTable t ON (t.Pr=bdgSa.Pr AND t.Sa=bdgSa.Sa) WHERE bdgSa.Pr=:Pr"),
                 QString(), QString()});
    list.ParamByName(QStringLiteral("Pr")).SetAsString(currentProject());
    list.OrederByLineNum = 2;
    list.SetTableName(QStringLiteral("bdgSa"));
    list.SetIndexFieldNames(QStringLiteral("Sa"));
    list.Open();
}

void TDM_tkz::NewTransfer()
{
    OpenClauseList();
    TNukTable &h = *m_dm.Tb_Haavara;
    h.Close();
    for (int i = 0; i < h.ParamCount(); ++i)
        h.Params().Items(i).Clear();
    h.Open();
    h.Insert();
    m_transferSourceShinuy = -1;
    m_transferChecked = false;
    if (!m_dm.Ui().ShowTransferForm(true)) {
        h.Cancel();
        return;
    }
    writeTransfer(true);
}

void TDM_tkz::EditTransfer()
{
    OpenClauseList();
    TNukTable &h = *m_dm.Tb_Haavara;
    TNukTable &row = *m_dm.Tb_bdgShinuyim;
    h.Close();
    const bool target = !row.FieldByName(QStringLiteral("FromShinuy")).IsNull()
                        && !row.FieldByName(QStringLiteral("FromSa")).IsNull();
    const QVariant sa = row.FieldByName(QStringLiteral("Sa")).Value();
    h.ParamByName(QStringLiteral("ToSa")).SetValue(target ? sa : row.FieldByName(QStringLiteral("ToSa")).Value());
    h.ParamByName(QStringLiteral("FromSa")).SetValue(target ? row.FieldByName(QStringLiteral("FromSa")).Value() : sa);
    for (const char *name : kValueColumns) {
        const TField &f = row.FieldByName(QLatin1String(name));
        TNukParam &p = h.ParamByName(QLatin1String(name));
        // The form always shows the transfer as entered: positive.
        if (!target && !f.IsNull() && (qstrcmp(name, "Kam") == 0 || qstrcmp(name, "Tot") == 0))
            p.SetAsFloat(-f.AsFloat());
        else
            AssignParamFromField(p, f);
    }
    h.Open();
    h.Edit();
    m_transferSourceShinuy = row.FieldByName(target ? QStringLiteral("FromShinuy") : QStringLiteral("Shinuy")).AsInteger();
    m_transferChecked = false;
    if (!m_dm.Ui().ShowTransferForm(false)) {
        h.Cancel();
        // Cancelled after the refusal of a transfer another user deleted:
        // the lists no longer show it.
        const qint64 source = target ? row.FieldByName(QStringLiteral("FromSa")).AsInteger() : sa.toLongLong();
        if (transferRowsLeft(source, false) < 2)
            afterTransfer(sa.toLongLong(), row.FieldByName(target ? QStringLiteral("FromSa") : QStringLiteral("ToSa")).AsInteger());
        return;
    }
    writeTransfer(false);
}

void TDM_tkz::DeleteTransfer()
{
    if (!m_dm.Ui().AskOkCancel(
            LangText("Do You want To Delete This Transference?", "האם ברצונך למחוק את העברה?")))
        throw NukAbort();
    TNukTable &row = *m_dm.Tb_bdgShinuyim;
    const bool target = !row.FieldByName(QStringLiteral("FromShinuy")).IsNull()
                        && !row.FieldByName(QStringLiteral("FromSa")).IsNull();
    const QString side = target ? QStringLiteral("From") : QStringLiteral("To");
    const qint64 sa = row.FieldByName(QStringLiteral("Sa")).AsInteger();
    const qint64 other = row.FieldByName(side + QStringLiteral("Sa")).AsInteger();
    auto batch = CreateSpeedQuery(m_dm.DB);
    batch->SQL << QStringLiteral("DELETE FROM bdgShinuyim WHERE Pr=:Pr AND Sa=:OtherSa AND Shinuy=:OtherShinuy;")
               << QStringLiteral("DELETE FROM bdgShinuyim WHERE Pr=:Pr AND Sa=:Sa AND Shinuy=:Shinuy;");
    batch->ParamByName(QStringLiteral("Pr")).SetAsString(row.FieldByName(QStringLiteral("Pr")).AsString());
    batch->ParamByName(QStringLiteral("Sa")).SetAsInteger(sa);
    batch->ParamByName(QStringLiteral("Shinuy")).SetAsInteger(row.FieldByName(QStringLiteral("Shinuy")).AsInteger());
    batch->ParamByName(QStringLiteral("OtherSa")).SetAsInteger(other);
    batch->ParamByName(QStringLiteral("OtherShinuy"))
        .SetAsInteger(row.FieldByName(side + QStringLiteral("Shinuy")).AsInteger());
    runPair(m_dm.DB, [&] { batch->ExecSQL(); });
    afterTransfer(sa, other);
}

bool TDM_tkz::CheckTransfer()
{
    TNukTable &h = *m_dm.Tb_Haavara;
    const TField &fromSa = h.FieldByName(QStringLiteral("FromSa"));
    const TField &toSa = h.FieldByName(QStringLiteral("ToSa"));
    // A transfer needs two different clauses: a missing one would leave a
    // row of no clause, one clause on both sides two rows of one number.
    if (fromSa.IsNull() || toSa.IsNull()) {
        m_dm.Ui().ShowMessage(LangText("Choose both items of the transference.", "יש לבחור סעיף מקור וסעיף יעד."));
        return false;
    }
    if (fromSa.AsInteger() == toSa.AsInteger()) {
        m_dm.Ui().ShowMessage(
            LangText("The source and target items must differ.", "לא ניתן להעביר מסעיף לאותו סעיף."));
        return false;
    }
    if (m_transferSourceShinuy >= 0 && transferRowsLeft(fromSa.AsInteger(), false) < 2) {
        m_dm.Ui().ShowMessage(transferDeletedText());
        return false;
    }
    // More than what is left in the clause that loses budget may be moved,
    // but not unawares: the updated budget it keeps (every date counted, the
    // transfer's own earlier amount left out when it is edited) is named. A
    // positive transfer takes from the source clause, a negative one from
    // the target clause.
    const TField &tot = h.FieldByName(QStringLiteral("Tot"));
    if (!tot.IsNull() && tot.AsFloat() != 0) {
        const QString pr = currentProject();
        const bool fromSource = tot.AsFloat() > 0;
        const qint64 losing = fromSource ? fromSa.AsInteger() : toSa.AsInteger();
        const TClauseSums sums = clauseSums(pr, losing);
        double own = 0;
        if (m_transferSourceShinuy >= 0) {
            const QString source = QString::number(fromSa.AsInteger());
            const QString shinuy = QString::number(m_transferSourceShinuy);
            own = SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM(Tot) AS Result FROM bdgShinuyim WHERE Pr=") + SqlQuoted(pr)
                                           + QStringLiteral(" AND Sa=") + QString::number(losing)
                                           + (fromSource ? QString(QStringLiteral(" AND Shinuy=") + shinuy)
                                                         : QString(QStringLiteral(" AND FromSa=") + source
                                                                   + QStringLiteral(" AND FromShinuy=") + shinuy)));
        }
        const double left = sums.basis + sums.changes + sums.updates - own;
        const double after = left - qAbs(tot.AsFloat());
        if (after < 0) {
            const QString clause = SelectString(m_dm.DB, QStringLiteral("SELECT concat_ws(' ',SaDisp,Teur) AS Result FROM "
                                                                        "bdgSa WHERE Pr=")
                                                             + SqlQuoted(pr) + QStringLiteral(" AND Sa=")
                                                             + QString::number(losing));
            if (!m_dm.Ui().AskOkCancel(
                    LangText("The transference is larger than what is left in item %1: after it the item's updated "
                             "budget will be %2. Transfer anyway?",
                             "ההעברה גדולה ממה שנותר בסעיף %1: לאחריה יעמוד התקציב המעודכן של הסעיף על %2. "
                             "לבצע את ההעברה?")
                        .arg(clause, FormatFloatPattern(QStringLiteral("#,##0"), after))))
                return false;
        }
    }
    m_transferChecked = true;
    return true;
}

int TDM_tkz::transferRowsLeft(qint64 source, bool lock) const
{
    // The source row, and the target row that points at it.
    const QString shinuy = QString::number(m_transferSourceShinuy);
    const QString sa = QString::number(source);
    return static_cast<int>(SelectInteger(
        m_dm.DB, QStringLiteral("SELECT COUNT(*) AS Result FROM (SELECT 1 FROM bdgShinuyim WHERE Pr=") + SqlQuoted(currentProject())
                     + QStringLiteral(" AND ((Sa=") + sa + QStringLiteral(" AND Shinuy=") + shinuy
                     + QStringLiteral(") OR (FromSa=") + sa + QStringLiteral(" AND FromShinuy=") + shinuy + QStringLiteral("))")
                     + (lock ? QStringLiteral(" FOR UPDATE") : QString()) + QStringLiteral(") t")));
}

QString TDM_tkz::transferDeletedText()
{
    return LangText("The transference was deleted by another user: it cannot be saved. Cancel, and enter it again if "
                    "it is still needed.",
                    "ההעברה נמחקה על ידי משתמש אחר ולא ניתן לשמור אותה. יש לבטל ולהזין אותה מחדש אם היא עדיין "
                    "נדרשת.");
}

void TDM_tkz::writeTransfer(bool isNew)
{
    TNukTable &h = *m_dm.Tb_Haavara;
    if (h.IsEditing())
        h.Post();
    // The form runs the checks while it is open; a caller without the form
    // meets them here.
    if (!m_transferChecked && !CheckTransfer())
        throw NukAbort();
    m_transferChecked = false;
    const TField &fromSa = h.FieldByName(QStringLiteral("FromSa"));
    const TField &toSa = h.FieldByName(QStringLiteral("ToSa"));
    const QString pr = currentProject();
    auto batch = CreateSpeedQuery(m_dm.DB);
    batch->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    for (const char *name : kValueColumns)
        AssignParamFromField(batch->ParamByName(QLatin1String(name)), h.FieldByName(QLatin1String(name)));
    // The source row's quantity and cost, negated here: an empty one stays
    // empty (a total typed without a quantity is a whole transfer).
    for (const char *name : {"Kam", "Tot"}) {
        const TField &f = h.FieldByName(QLatin1String(name));
        TNukParam &p = batch->ParamByName(QStringLiteral("Neg") + QLatin1String(name));
        if (f.IsNull()) {
            p.SetAsFloat(0);
            p.Clear();
        } else {
            p.SetAsFloat(-f.AsFloat());
        }
    }
    batch->ParamByName(QStringLiteral("FromSa")).SetAsInteger(fromSa.AsInteger());
    batch->ParamByName(QStringLiteral("ToSa")).SetAsInteger(toSa.AsInteger());
    qint64 source = fromSa.AsInteger(), target = toSa.AsInteger();

    if (isNew) {
        // The numbers are taken under a lock of both clauses' rows, inside
        // the transaction that writes them: two transfers at once into one
        // clause wait for each other instead of sharing a number.
        batch->SQL << QStringLiteral("INSERT INTO bdgShinuyim (FromSa,FromShinuy,Pr,Sa,Shinuy,Tar,Teur,Sp,Ym,Kam,Prc,Fac,Tot)")
                   << QStringLiteral("VALUES (:FromSa,:FromSaShinuy,:Pr,:ToSa,:ToSaShinuy,:Tar,:Teur,:Sp,:Ym,:Kam,:Prc,:Fac,:Tot);")
                   << QStringLiteral("INSERT INTO bdgShinuyim (ToSa,ToShinuy,Pr,Sa,Shinuy,Tar,Teur,Sp,Ym,Kam,Prc,Fac,Tot)")
                   << QStringLiteral("VALUES (:ToSa,:ToSaShinuy,:Pr,:FromSa,:FromSaShinuy,:Tar,:Teur,:Sp,:Ym,:NegKam,:Prc,"
                                     ":Fac,:NegTot);");
        runPair(m_dm.DB, [&] {
            auto lock = CreateSpeedQuery(m_dm.DB);
            lock->SQL << QStringLiteral("SELECT Sa FROM bdgSa WHERE Pr=:Pr AND Sa IN (:FromSa,:ToSa) ORDER BY Sa FOR UPDATE");
            lock->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
            lock->ParamByName(QStringLiteral("FromSa")).SetAsInteger(source);
            lock->ParamByName(QStringLiteral("ToSa")).SetAsInteger(target);
            lock->ExecSQL();
            auto next = [&](qint64 sa) {
                return SelectInteger(m_dm.DB, QStringLiteral("SELECT COALESCE(MAX(Shinuy),0)+1 AS Result FROM bdgShinuyim "
                                                             "WHERE Pr=")
                                                  + SqlQuoted(pr) + QStringLiteral(" AND Sa=") + QString::number(sa));
            };
            batch->ParamByName(QStringLiteral("FromSaShinuy")).SetAsInteger(next(source));
            batch->ParamByName(QStringLiteral("ToSaShinuy")).SetAsInteger(next(target));
            batch->ExecSQL();
        });
        h.Close();
        afterTransfer(target, source);
        return;
    } else {
        TNukTable &row = *m_dm.Tb_bdgShinuyim;
        const bool targetRow = !row.FieldByName(QStringLiteral("FromShinuy")).IsNull()
                               && !row.FieldByName(QStringLiteral("FromSa")).IsNull();
        const QString plain = QStringLiteral("UPDATE bdgShinuyim SET Tar=:Tar,Teur=:Teur,Sp=:Sp,Ym=:Ym,Kam=:Kam,"
                                             "Prc=:Prc,Fac=:Fac,Tot=:Tot ");
        const QString negated = QStringLiteral("UPDATE bdgShinuyim SET Tar=:Tar,Teur=:Teur,Sp=:Sp,Ym=:Ym,Kam=:NegKam,"
                                               "Prc=:Prc,Fac=:Fac,Tot=:NegTot ");
        batch->ParamByName(QStringLiteral("Sa")).SetAsInteger(row.FieldByName(QStringLiteral("Sa")).AsInteger());
        batch->ParamByName(QStringLiteral("Shinuy")).SetAsInteger(row.FieldByName(QStringLiteral("Shinuy")).AsInteger());
        const QString side = targetRow ? QStringLiteral("From") : QStringLiteral("To");
        batch->ParamByName(QStringLiteral("OtherShinuy"))
            .SetAsInteger(row.FieldByName(side + QStringLiteral("Shinuy")).AsInteger());
        batch->ParamByName(QStringLiteral("OtherSa")).SetAsInteger(row.FieldByName(side + QStringLiteral("Sa")).AsInteger());
        batch->SQL << (targetRow ? plain : negated) + QStringLiteral("WHERE Pr=:Pr AND Sa=:Sa AND Shinuy=:Shinuy;")
                   << (targetRow ? negated : plain)
                          + QStringLiteral("WHERE Pr=:Pr AND Sa=:OtherSa AND Shinuy=:OtherShinuy;");
    }
    bool deleted = false;
    runPair(m_dm.DB, [&] {
        // Deleted since the form's check: nothing to update, and no word of
        // it would leave the user thinking the change was saved.
        deleted = transferRowsLeft(source, true) < 2;
        if (!deleted)
            batch->ExecSQL();
    });
    h.Close();
    afterTransfer(target, source);
    if (deleted)
        throw NukError(transferDeletedText());
}

void TDM_tkz::afterTransfer(qint64 sa, qint64 other)
{
    // The written rows bypass the change list: both clauses are recalculated
    // here and the budget window is told to refresh.
    MarkDiziduChanged();
    TNukTable &clauses = *m_dm.Tb_bdgSa;
    TNukTable &changes = *m_dm.Tb_bdgShinuyim;
    changes.Close();
    changes.Open();
    if (!clauses.Active() || clauses.IsEmpty())
        return;
    const QVariant current = clauses.FieldByName(QStringLiteral("Sa")).Value();
    for (qint64 n : {other, sa}) {
        if (QVariant(n) != current && clauses.Locate(QStringLiteral("Sa"), n))
            RecalcBdgSaTotals();
    }
    if (clauses.Locate(QStringLiteral("Sa"), current))
        RecalcBdgSaTotals();
}
