// TDM_tkz, budget clauses: numbering of new rows, the line arithmetic, the
// clause totals after every line change, the delete guard, the groups and
// the event hooks of the budget datasets.
#include "DM_tkz.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/Field.h"

#include <cmath>

namespace {

// Controls disabled for the scope.
class TControlsOff
{
public:
    // A null dataset is accepted and both calls are then skipped, so callers can pass a pointer
    // without testing it first.
    explicit TControlsOff(TDataSet *ds) : m_ds(ds)
    {
        if (m_ds)
            m_ds->DisableControls();
    }
    ~TControlsOff()
    {
        if (m_ds)
            m_ds->EnableControls();
    }
    // Copying is barred because a copy's destructor would enable the controls a second time for a
    // single disable.
    TControlsOff(const TControlsOff &) = delete;
    TControlsOff &operator=(const TControlsOff &) = delete;

private:
    TDataSet *m_ds;
};

// Fac is held as a percentage: 50 gives 0.5. A dataset without the field, or a null in it, counts
// as 1.0, while a stored 0 stays 0 and makes the total 0.
double factorOf(TDataSet &ds)
{
    const TField *fac = ds.FindField(QStringLiteral("Fac"));
    return !fac || fac->IsNull() ? 1.0 : fac->AsFloat() / 100.0;
}

// Tot from Kam, Prc and Fac; cleared when either is missing.
void priceTimesQuantity(TDataSet &ds)
{
    TField &kam = ds.FieldByName(QStringLiteral("Kam"));
    TField &prc = ds.FieldByName(QStringLiteral("Prc"));
    TField &tot = ds.FieldByName(QStringLiteral("Tot"));
    // Tot's own handler is muted while it is written here. Otherwise LineTotChange would run and
    // work the price back out of the total just computed. With Kam 3, Prc 10 and Fac 50 the total
    // becomes 15.
    TChangeHandlersOff off{&tot};
    if (!kam.IsNull() && !prc.IsNull())
        tot.SetAsFloat(prc.AsFloat() * kam.AsFloat() * factorOf(ds));
    else
        tot.Clear();
}

} // namespace

QString TDM_tkz::currentProject() const { return CurrentText(m_dm.Tb_Pr, "Pr"); }

// Proposes the shown code of a new clause in steps of 50, which leaves room to put clauses between
// existing ones later.
QString TDM_tkz::ProposedSaDisp(qint64 next)
{
    if (next <= 1)
        return QStringLiteral("1000");
    // Integer division drops the remainder, so the result is the first multiple of 50 above next:
    // 1001 gives 1051 / 50 = 21, hence 1050, and 1050 itself gives 1100.
    return QString::number((next + 50) / 50 * 50);
}

// The same scheme for group codes, in steps of 5 from 100: 101 gives 106 / 5 = 21, hence 105, and
// 105 gives 110.
QString TDM_tkz::ProposedGrp(qint64 next)
{
    if (next <= 1)
        return QStringLiteral("100");
    return QString::number((next + 5) / 5 * 5);
}

// ---------------------------------------------------------------- line arithmetic

void TDM_tkz::LineKamChange(TField &sender) { priceTimesQuantity(*sender.DataSet()); }

// A new price, like a new quantity or factor, rewrites the total. Only a typed total goes the
// other way, in LineTotChange.
void TDM_tkz::LinePrcChange(TField &sender) { priceTimesQuantity(*sender.DataSet()); }

// The inverse of priceTimesQuantity: quantity and factor stay as they are and the price gives way.
// Tot 15 with Kam 3 and Fac 50 gives 15 / 3 / 0.5 = 10.
void TDM_tkz::LineTotChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &kam = ds.FieldByName(QStringLiteral("Kam"));
    TField &prc = ds.FieldByName(QStringLiteral("Prc"));
    TField &tot = ds.FieldByName(QStringLiteral("Tot"));
    const double f = factorOf(ds);
    // Prc is muted so that writing it does not run LinePrcChange, which would multiply back and
    // could replace the typed total with a rounded one.
    TChangeHandlersOff off{&prc};
    // A factor of 0 has no price for a cost, as a quantity of 0 has none.
    if (!kam.IsNull() && kam.AsFloat() != 0 && f != 0 && !tot.IsNull())
        prc.SetAsFloat(tot.AsFloat() / kam.AsFloat() / f);
    else
        prc.Clear();
}

// Decides whether Kam is a fraction shown as a percentage. The text handlers for reading and
// writing both ask here, so the two directions scale alike.
bool TDM_tkz::IsPercentUnit(TDataSet &line) const
{
    const TField *ym = line.FindField(QStringLiteral("Ym"));
    // A unit of the row's own settles the matter, whatever it is. Only a missing, null or blank
    // one goes on to the estimate line below.
    if (ym && !ym->IsNull() && !ym->AsString().trimmed().isEmpty())
        return ym->AsString().trimmed() == QLatin1String("%");
    // An update carries no unit of its own: its estimate line's counts.
    if (&line == m_dm.Tb_bdgUpdatedTahshiv)
        return CurrentText(m_dm.Tb_bdgTahshiv, "Ym").trimmed() == QLatin1String("%");
    return false;
}

// Percent lines store a fraction and show it times 100: 0.25 appears as 25, without a percent
// sign. The last argument is ignored, so the text is the same whichever way the field asks for it.
void TDM_tkz::Tb_bdgTahshivKamGetText(TField &sender, QString &text, bool)
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    const double v = sender.AsFloat() * (IsPercentUnit(*sender.DataSet()) ? 100.0 : 1.0);
    // Fifteen significant digits hide the binary remainder of the multiplication: 0.07 * 100 is
    // slightly more than 7 as a double but prints as 7.
    text = QString::number(v, 'g', 15);
}

// Reverses Tb_bdgTahshivKamGetText: on a percent line the typed 25 is stored as 0.25. Any change
// of the scale must be made in both.
void TDM_tkz::Tb_bdgTahshivKamSetText(TField &sender, const QString &text)
{
    // Blank input means no quantity, stored as null and not as 0. The arithmetic tells them apart:
    // a null quantity clears the total, a 0 makes it 0.
    if (text.trimmed().isEmpty()) {
        sender.Clear();
        return;
    }
    if (IsPercentUnit(*sender.DataSet())) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            throw NukError(LangText("Invalid number", "מספר לא תקין"));
        sender.SetAsFloat(v / 100.0);
    } else {
        // Outside percent lines no scaling is needed and the text is left to the field's own
        // conversion.
        sender.SetAsString(text);
    }
}

// In the detailed list a contract row (Sug 2) carries its clause's code so that it sorts beneath
// it. The code is blanked on such rows to avoid repeating it, but the field's value stays.
void TDM_tkz::Tb_bdgSaSaDispGetText(TField &sender, QString &text, bool)
{
    const TField *sug = sender.DataSet()->FindField(QStringLiteral("Sug"));
    text = sug && sug->AsInteger() == 2 ? QString() : sender.AsString();
}

// The query of the totals row returns the plain text 1 as Teur. It becomes the caption here, in
// the user's language, so the SQL needs no translated text.
void TDM_tkz::Tb_bdgShkTeurGetText(TField &sender, QString &text, bool)
{
    text = sender.AsString() == QLatin1String("1") ? LangText("Total", "סה\"כ") : sender.AsString();
}

// ---------------------------------------------------------------- new rows

void TDM_tkz::clauseNewRecord(TDataSet &dataSet)
{
    // The cast is unchecked, so this handler may be attached only to datasets that really are
    // TQuery objects. The same holds for the other handlers that cast this way.
    auto &ds = static_cast<TQuery &>(dataSet);
    // The project goes in before the numbers, because both numbering calls below are made within
    // Pr.
    ds.FieldByName(QStringLiteral("Pr")).SetAsString(currentProject());
    ds.FieldByName(QStringLiteral("Sa")).SetAsInteger(NextFieldNumber(ds, QStringLiteral("Sa"), QStringLiteral("Pr")));
    // A shown code that cannot be proposed stays empty for the user to type.
    try {
        const QString next = NextFieldNumberText(ds, QStringLiteral("SaDisp"), QStringLiteral("Pr"));
        // An empty answer is taken as 1 and leads to 1000. Text that is no number converts to 0,
        // which ProposedSaDisp treats the same way.
        ds.FieldByName(QStringLiteral("SaDisp")).SetAsString(ProposedSaDisp(next.isEmpty() ? 1 : next.toLongLong()));
    } catch (const NukError &) {
    }
}

void TDM_tkz::groupNewRecord(TDataSet &dataSet)
{
    auto &ds = static_cast<TQuery &>(dataSet);
    ds.FieldByName(QStringLiteral("Pr")).SetAsString(currentProject());
    // Unlike the clause code, a failure here is not caught: the NukError passes to whoever started
    // the insert.
    const QString next = NextFieldNumberText(ds, QStringLiteral("Grp"), QStringLiteral("Pr"));
    ds.FieldByName(QStringLiteral("Grp")).SetAsString(ProposedGrp(next.isEmpty() ? 1 : next.toLongLong()));
}

// Called before a line is inserted, so that a clause still being typed is saved before lines are
// attached to it. It does nothing when the clause is not in edit.
void TDM_tkz::postClauseIfEditing()
{
    if (m_dm.Tb_bdgSa->IsEditing())
        m_dm.Tb_bdgSa->Post();
}

// ---------------------------------------------------------------- totals of a clause

void TDM_tkz::lineChanged(TDataSet &) { RecalcBdgSaTotals(); }

// The sums are read from the database, so a line counts only once it is posted. The updates sum
// holds differences: an estimate of 100 whose latest update is 130 adds 30, and a line without
// updates drops out of the inner join and adds nothing.
TDM_tkz::TClauseSums TDM_tkz::clauseSums(const QString &pr, qint64 num) const
{
    TClauseSums sums;
    const QString where = QStringLiteral(" WHERE Pr=") + SqlQuoted(pr) + QStringLiteral(" AND Sa=") + QString::number(num);
    // Each estimate line counts at its latest update only: the latest date,
    // and of two updates on one day the later entered (higher aKey).
    sums.updates = SelectFloat(
        m_dm.DB, QStringLiteral("SELECT SUM(c.Tot-COALESCE(a.Tot,0)) AS Result FROM bdgTahshiv a INNER JOIN LATERAL "
                                "(SELECT Tot FROM bdgUpdatedTahshiv u WHERE u.Pr=a.Pr AND u.Sa=a.Sa AND u.Num=a.Num "
                                "ORDER BY u.Tar DESC,u.aKey DESC LIMIT 1) c ON (true) WHERE a.Pr=")
                     + SqlQuoted(pr) + QStringLiteral(" AND a.Sa=") + QString::number(num));
    sums.changes = SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM(Tot) AS Result FROM bdgShinuyim") + where);
    sums.basis = SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM(Tot) AS Result FROM bdgTahshiv") + where);
    return sums;
}

void TDM_tkz::RecalcBdgSaTotals()
{
    // Marked before the early return, so a changed line is recorded even when no clause row is
    // there to show new totals.
    MarkDiziduChanged();
    TNukTable &sa = *m_dm.Tb_bdgSa;
    if (!sa.Active() || sa.IsEmpty())
        return;
    const TClauseSums sums = clauseSums(sa.FieldByName(QStringLiteral("Pr")).AsString(),
                                        sa.FieldByName(QStringLiteral("Sa")).AsInteger());
    // Local copies for the three figures stored below, all taken from one reading of the sums.
    const double changes = sums.changes, updates = sums.updates, basis = sums.basis;

    // Only the shown row takes the totals, straight into its cache: nothing
    // is written, no clause event runs (no edit, no post), and the lines
    // keep their place.
    TControlsOff c1(&sa), c2(m_dm.Tb_bdgShinuyim), c3(m_dm.Tb_bdgTahshiv);
    // Finds the column by name and writes to the current row's cached value, bypassing the field's
    // setter.
    auto store = [&sa](const char *name, double value) {
        sa.StoreCurrentValue(sa.FieldByName(QLatin1String(name)).Index(), QVariant(value));
    };
    // The shown changes include the effect of the updates. With a basis of 1000, changes of 50 and
    // updates of 30, Shinuyim is 80 and Meudkan 1080.
    store("Shinuyim", changes + updates);
    store("Basis", basis);
    store("Meudkan", basis + changes + updates);
}

// ---------------------------------------------------------------- guards

void TDM_tkz::Tb_bdgSaBeforeDelete(TDataSet &dataSet)
{
    const QString where = QStringLiteral("WHERE Pr=") + SqlQuoted(dataSet.FieldByName(QStringLiteral("Pr")).AsString())
                          + QStringLiteral(" AND Sa=")
                          + SqlQuoted(dataSet.FieldByName(QStringLiteral("Sa")).AsInteger());
    // One condition serves both tables, as each holds Pr and Sa. Lines in either are enough to
    // refuse the delete.
    for (const char *table : {"bdgTahshiv", "bdgShinuyim"}) {
        if (SelectInteger(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS Result FROM ") + QLatin1String(table)
                                       + QLatin1Char(' ') + where)
            > 0) {
            m_dm.Ui().ShowMessage(LangText("Item Contains Estimation. Can Not Delete.", "קיים תחשיב לא ניתן למחוק."));
            // The message has already been shown. The abort leaves BeforeDelete by exception,
            // which keeps the delete from going on.
            throw NukAbort();
        }
    }
    // A contract charged to the clause would point at a clause that no
    // longer exists: the user is told which, to move it first.
    const QString contract = SelectString(
        m_dm.DB, QStringLiteral("SELECT Tpr||' '||COALESCE(Teur,'') AS Result FROM Tpr WHERE Num=0 AND Pr=")
                     + SqlQuoted(dataSet.FieldByName(QStringLiteral("Pr")).AsString()) + QStringLiteral(" AND SaTkz=")
                     + QString::number(dataSet.FieldByName(QStringLiteral("Sa")).AsInteger())
                     + QStringLiteral(" ORDER BY Tpr LIMIT 1"));
    // A contract that is found gives at least its number and a space, since COALESCE keeps a null
    // description from turning the whole text null. Empty therefore means that no contract is
    // linked.
    if (!contract.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("The item is linked to contract %1. Can not delete.",
                                       "לסעיף מקושר חוזה %1. לא ניתן למחוק.")
                                  .arg(contract.trimmed()));
        throw NukAbort();
    }
}

// ---------------------------------------------------------------- pickers

void TDM_tkz::OpenDiziduProjectLists()
{
    const QString pr = currentProject();
    TNukTable &grp = *m_dm.Tb_bdgGrpWA;
    // Each list is closed, given the project and opened again, so that it fetches the rows of the
    // project now current.
    grp.Close();
    grp.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    grp.Open();
    TNukTable &spWA = *m_dm.Tb_SpWA2;
    spWA.Close();
    spWA.SetIndexFieldNames(QStringLiteral("Sp"));
    // This query's text need not contain the project parameter, so the parameter is bound only
    // where the text names it.
    if (spWA.SQL.Text().contains(QLatin1String(":Pr")))
        spWA.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    spWA.Open();
    TNukTable &sp = *m_dm.Tb_Sp;
    sp.Close();
    // The filter brings the :Pr parameter into the query and so has to be set before the parameter
    // is given its value.
    sp.SetWhereFilter(QStringLiteral("Pr=:Pr"));
    sp.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    sp.Open();
}

// ---------------------------------------------------------------- hooks

void TDM_tkz::hookBudget()
{
    TDM &dm = m_dm;
    TNukTable &sa = *dm.Tb_bdgSa;
    sa.OnNewRecord = [this](TDataSet &ds) { clauseNewRecord(ds); };
    // A clause inserted or edited anywhere but its card opens the card.
    auto card = [this](TDataSet &) {
        // The test keeps edits made from within the card from opening it again.
        if (!m_dm.Ui().BudgetClauseCardShowing())
            m_dm.Ui().ShowBudgetClauseCard();
    };
    sa.AfterInsert = card;
    sa.AfterEdit = card;
    // The contracts' clause list follows a clause saved or deleted here.
    auto clausesChanged = [this](TDataSet &) {
        MarkDiziduChanged();
        m_dm.Tb_SaTkzForPr->Close();
        m_dm.Tb_SaTkzForPr->Open();
    };
    sa.AfterPost = clausesChanged;
    sa.AfterDelete = clausesChanged;
    sa.BeforeDelete = [this](TDataSet &ds) { Tb_bdgSaBeforeDelete(ds); };
    if (TField *f = sa.FindField(QStringLiteral("SaDisp")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_bdgSaSaDispGetText(s, t, d); };

    dm.Tb_bdgGrp->OnNewRecord = [this](TDataSet &ds) { groupNewRecord(ds); };
    auto reopenPicker = [this](TDataSet &) {
        // Only a picker already open is refreshed. A closed one stays closed and reads the saved
        // groups when it is next opened.
        if (m_dm.Tb_bdgGrpWA->Active()) {
            m_dm.Tb_bdgGrpWA->Close();
            m_dm.Tb_bdgGrpWA->Open();
        }
    };
    dm.Tb_bdgGrp->AfterPost = reopenPicker;
    dm.Tb_bdgGrp->AfterDelete = reopenPicker;
    dm.Tb_bdgGrpWA->BeforeOpen = [](TDataSet &ds) {
        auto &q = static_cast<TQuery &>(ds);
        // Set at each opening, so every reopen supplies the two captions whoever asks for it, in
        // the language then in use.
        q.ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
        q.ParamByName(QStringLiteral("LoMeshuyah")).SetAsString(LangText("<Without>", "<ללא שיוך>"));
    };
    dm.Tb_SaTkzForPr->OnNewRecord = [](TDataSet &ds) {
        auto &q = static_cast<TQuery &>(ds);
        q.FieldByName(QStringLiteral("Sa")).SetAsInteger(NextFieldNumber(q, QStringLiteral("Sa"), QStringLiteral("Pr")));
    };
    // Group names typed in the group totals grid.
    dm.Tb_bdgTkzGrp->OnNewRecord = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Pr")).SetAsString(currentProject());
    };
    auto reopenGroups = [this](TDataSet &) {
        // A name saved or a row deleted in the totals grid shows in the groups dataset at once, if
        // that dataset is open.
        if (m_dm.Tb_bdgGrp->Active()) {
            m_dm.Tb_bdgGrp->Close();
            m_dm.Tb_bdgGrp->Open();
        }
    };
    dm.Tb_bdgTkzGrp->AfterPost = reopenGroups;
    dm.Tb_bdgTkzGrp->AfterDelete = reopenGroups;
    if (TField *f = dm.Tb_bdgShk->FindField(QStringLiteral("Teur")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_bdgShkTeurGetText(s, t, d); };

    // The lines: new numbers, the master posted first, the totals after
    // every change.
    TNukTable &tahshiv = *dm.Tb_bdgTahshiv;
    TNukTable &updated = *dm.Tb_bdgUpdatedTahshiv;
    TNukTable &shinuyim = *dm.Tb_bdgShinuyim;
    tahshiv.OnNewRecord = [](TDataSet &ds) {
        auto &q = static_cast<TQuery &>(ds);
        q.FieldByName(QStringLiteral("Num")).SetAsInteger(NextFieldNumber(q, QStringLiteral("Num"), QStringLiteral("Pr,Sa")));
    };
    updated.OnNewRecord = [this](TDataSet &ds) {
        auto &q = static_cast<TQuery &>(ds);
        // aKey is numbered within one estimate line. clauseSums relies on it rising with each
        // entry, to choose between updates of the same date.
        q.FieldByName(QStringLiteral("aKey"))
            .SetAsInteger(NextFieldNumber(q, QStringLiteral("aKey"), QStringLiteral("Pr,Sa,Num")));
        // The time is set to midnight so that updates of one day have equal dates and aKey
        // decides. A time of day would take over that ordering.
        q.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    };
    shinuyim.OnNewRecord = [](TDataSet &ds) {
        auto &q = static_cast<TQuery &>(ds);
        q.FieldByName(QStringLiteral("Shinuy"))
            .SetAsInteger(NextFieldNumber(q, QStringLiteral("Shinuy"), QStringLiteral("Pr,Sa")));
        q.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    };
    tahshiv.BeforeInsert = [this](TDataSet &) { postClauseIfEditing(); };
    shinuyim.BeforeInsert = [this](TDataSet &) { postClauseIfEditing(); };
    // The master of an update is its estimate line and not the clause, so that line is the one
    // posted first.
    updated.BeforeInsert = [this](TDataSet &) {
        if (m_dm.Tb_bdgTahshiv->IsEditing())
            m_dm.Tb_bdgTahshiv->Post();
    };
    // The three line tables share these handlers: a post or delete in any of them leads to
    // RecalcBdgSaTotals. The transfer table is left out, as it is no line of the clause on show.
    for (TNukTable *line : {&tahshiv, &updated, &shinuyim}) {
        line->AfterPost = [this](TDataSet &ds) { lineChanged(ds); };
        line->AfterDelete = [this](TDataSet &ds) { lineChanged(ds); };
        if (TField *kam = line->FindField(QStringLiteral("Kam"))) {
            kam->OnGetText = [this](TField &s, QString &t, bool d) { Tb_bdgTahshivKamGetText(s, t, d); };
            kam->OnSetText = [this](TField &s, const QString &t) { Tb_bdgTahshivKamSetText(s, t); };
        }
    }
    // A transfer row is changed or deleted only as a pair, by the transfer
    // form.
    shinuyim.BeforeEdit = [this](TDataSet &ds) {
        // Ordinary changes go on to be edited in place. For a transfer row the abort below cancels
        // the direct edit once EditTransfer returns.
        if (!ds.FieldByName(QStringLiteral("Haavara")).AsBoolean())
            return;
        EditTransfer();
        throw NukAbort();
    };
    shinuyim.BeforeDelete = [this](TDataSet &ds) {
        if (!ds.FieldByName(QStringLiteral("Haavara")).AsBoolean())
            return;
        DeleteTransfer();
        // The abort stops the dataset's own delete of the single row, after DeleteTransfer has
        // dealt with the request.
        throw NukAbort();
    };
    // The transfer row: into the current clause, dated today; its
    // description on one line.
    TNukTable &haavara = *dm.Tb_Haavara;
    haavara.OnNewRecord = [this](TDataSet &ds) {
        TNukTable &clauses = *m_dm.Tb_bdgSa;
        // With no clause list open, or an empty one, the target clause is left unset.
        if (clauses.Active() && !clauses.IsEmpty())
            ds.FieldByName(QStringLiteral("ToSa")).SetValue(clauses.FieldByName(QStringLiteral("Sa")).Value());
        ds.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    };
    if (TField *teur = haavara.FindField(QStringLiteral("Teur")))
        teur->OnSetText = [](TField &f, const QString &text) {
            QString t = text;
            t.replace(QLatin1Char('\r'), QLatin1Char(' '));
            // Empty text is stored as null, not as an empty string.
            if (t.isEmpty())
                f.Clear();
            else
                f.SetAsString(t);
        };
    // The arithmetic covers the transfer table too. Fac shares the quantity's handler because both
    // feed the same product, and FindField passes over tables that lack a column.
    for (TNukTable *line : {&tahshiv, &updated, &shinuyim, dm.Tb_Haavara}) {
        for (const char *name : {"Kam", "Fac"})
            if (TField *f = line->FindField(QLatin1String(name)))
                f->OnChange = [this](TField &s) { LineKamChange(s); };
        if (TField *f = line->FindField(QStringLiteral("Prc")))
            f->OnChange = [this](TField &s) { LinePrcChange(s); };
        if (TField *f = line->FindField(QStringLiteral("Tot")))
            f->OnChange = [this](TField &s) { LineTotChange(s); };
    }
}
