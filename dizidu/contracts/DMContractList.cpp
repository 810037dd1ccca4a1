// TDM: the contract list (Tb_Tpr as OpenContracts opens it), its calculated
// fields and field handlers, the follow-up steps of a contract's save, the
// deduction rows it carries, the print data of customer 1270 and the
// back-to-back list.
#include "Analyses.h"
#include "Projects.h"
#include "Contracts.h"
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"

#include "business/BoundSelect.h"
#include "business/SupplierData.h"
#include "business/UserSession.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/firms/KblMgrForm.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>

namespace {

// The columns the list adds to those of Tpr: never written, never prefixed
// in the sort clause.
const QString kListColumns = QStringLiteral("AhuzBit;AhuzSherut;LastHH;LastHHMon;SofiStr");
// Marks the SQL that OpenContracts wrote, so that the deduction columns are
// known to be read.
const QString kListMark = QStringLiteral(", b.Ahuz AS AhuzBit, c.Ahuz AS AhuzSherut");

// Adds a handler behind the one an event already has, so that several parts can listen to the same
// event. The earlier handler runs first, and if it throws, the new one is not reached. Hooking the
// same handler twice makes it run twice.
template <typename Event, typename Handler>
void chain(Event &event, Handler handler)
{
    // The old handler is copied before the event is overwritten. Were the event itself captured by
    // reference, the new function would end up calling itself.
    Event previous = event;
    event = [previous, handler](auto &...args) {
        if (previous)
            previous(args...);
        handler(args...);
    };
}

// The separator keeps the two codes apart: without it, project 1 with contract 23 and project 12
// with contract 3 would share the key 123.
QString vatKey(const QString &pr, const QString &tpr)
{
    return pr + QChar(0x1f) + tpr;
}

// An invalid QVariant is the one sign for "no value", whether the dataset is null, closed or
// empty, the column is missing or the field is null. Converted, it reads as empty text or false,
// which the callers below rely on.
QVariant fieldValue(const TDataSet *ds, const char *name)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const TField *f = ds->FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->Value() : QVariant();
}

// Today's VAT percent as the contract terms give it at version 0: the
// contractor's own percent, else the rate of the contract's VAT kind in force
// today times its factor (1 when empty).
const char *const kVatPct =
    "CASE WHEN s.AhuzMam IS NOT NULL THEN s.AhuzMam"
    " ELSE COALESCE((SELECT m.Ahuz FROM Mam m WHERE m.Sug=%1 AND m.Tar<=:Tar ORDER BY m.Tar DESC LIMIT 1),0)"
    "*COALESCE(%2,1) END";

// Midnight, so a VAT rate dated today at 00:00 already counts under Tar<=:Tar, while one dated
// tomorrow does not.
QDateTime today()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

// A database null arrives as a valid QVariant of a type that is null. It is made invalid here
// because sameTerm tests only isValid, and the calculated fields also give an invalid value for an
// empty term.
QVariant valueOrNull(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v : QVariant();
}

// The VAT percents of the project's contracts (or of one of them), the rate
// of each VAT kind found once for all of them.
void readVatToday(TDatabase *database, QHash<QString, TContracts::TVatToday> &into, const QString &pr, const QString &tpr)
{
    // DISTINCT ON with Tar DESC keeps the newest rate of each kind that has begun. A rate of 18
    // with factor 0.5 gives 9; a kind without a rate gives 0, and an empty factor counts as 1. The
    // contractor's own AhuzMam wins when it is not null, even at 0. This is the rule of kVatPct
    // written as a join, so the two have to change together, or a row would show another percent
    // once it is edited.
    QString sql = QStringLiteral(
        "SELECT a.Tpr,a.Hoz_KblCode,a.Hoz_MamSug,a.Hoz_MamFac,CASE WHEN s.AhuzMam IS NOT NULL THEN s.AhuzMam "
        "ELSE COALESCE(m.Ahuz,0)*COALESCE(a.Hoz_MamFac,1) END AS Pct FROM Tpr a "
        "LEFT OUTER JOIN SpkToSpkHH s ON (s.Spk=a.Hoz_KblCode) "
        "LEFT OUTER JOIN (SELECT DISTINCT ON (Sug) Sug,Ahuz FROM Mam WHERE Tar<=CAST(? AS timestamp) "
        "ORDER BY Sug,Tar DESC) m ON (m.Sug=a.Hoz_MamSug) WHERE a.Pr=? AND a.Num=0");
    // The values are matched by position: the date belongs to the first mark, inside the join,
    // then the project, then the contract if one is given.
    QVariantList values{today().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), pr};
    if (!tpr.isEmpty()) {
        sql += QStringLiteral(" AND a.Tpr=?");
        values << tpr;
    }
    // A list of hundreds of contracts: read by column number.
    QSqlQuery q = RequireConnection(database).execPrepared(sql, values);
    // QSqlQuery::size() gives -1 when the driver cannot tell the number of rows; qMax turns that
    // into no extra room.
    into.reserve(into.size() + qMax(q.size(), 0));
    // Adding a contract code to this prefix gives the same text as vatKey(pr, tpr), which the
    // calculated fields look up.
    const QString prefix = vatKey(pr, QString());
    while (q.next()) {
        TContracts::TVatToday v;
        v.kbl = valueOrNull(q.value(1));
        v.sug = valueOrNull(q.value(2));
        v.fac = valueOrNull(q.value(3));
        v.pct = q.value(4).toDouble();
        into.insert(prefix + q.value(0).toString(), v);
    }
}

// The percent for terms not yet stored (a row being edited).
double vatTodayOf(TDatabase *database, const TContracts::TVatToday &terms)
{
    // The one-row subquery x is there so that a row comes back even when the contractor has no
    // entry in SpkToSpkHH or the contract has no contractor. AhuzMam is then null and the percent
    // falls to the rate of the VAT kind.
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT ") + QString::fromLatin1(kVatPct).arg(QStringLiteral(":Sug"), QStringLiteral(":Fac"))
                  + QStringLiteral(" AS Pct FROM (SELECT 1 AS One) x LEFT OUTER JOIN SpkToSpkHH s ON (s.Spk=:Kbl)");
    q->ParamByName(QStringLiteral("Kbl")).SetValue(terms.kbl);
    q->ParamByName(QStringLiteral("Sug")).SetValue(terms.sug);
    q->ParamByName(QStringLiteral("Fac")).SetValue(terms.fac);
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(today());
    q->Open();
    return q->FieldByName(QStringLiteral("Pct")).AsFloat();
}

// An absent term equals only another absent term, so empty and 0 are different. Present terms are
// compared as numbers, because the query and the dataset may hold the same value in different
// types.
bool sameTerm(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.toDouble() == b.toDouble();
}

QString fieldText(const TDataSet *ds, const char *name)
{
    return fieldValue(ds, name).toString();
}

// The percent of the deduction field as the user left it: empty counts as 0.
double percentOf(const TDataSet &ds, const char *name)
{
    const TField *f = ds.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

} // namespace

// Connects the list once to the events of Tb_Tpr. The handlers are chained, so those already set
// on the table keep running before these.
void TContracts::hookContractList()
{
    // The map is emptied at each opening, so percents worked out under an earlier day's rates or
    // for another project do not stay in it.
    chain(m_dm.Tb_Tpr->BeforeOpen, [this](TDataSet &) {
        // Today's VAT percent of every contract of the listed project in one
        // statement, before the rows are read and calculated, so that
        // showing the list costs no query per row.
        ContractVatToday.clear();
        // The VAT type's name is looked up in its list, which must be open
        // when the contract shows, not only once its pick list was opened.
        if (!m_dm.Tb_SugMam->Active())
            m_dm.Tb_SugMam->Open();
        // The project comes from the master row when the list is linked to one, else from the
        // query's own Pr parameter, which must then be set before the opening. With no project
        // nothing is read ahead, and each row calculated later finds its percent by a query of its
        // own.
        const TDataSet *master = m_dm.Tb_Tpr->MasterSource() ? m_dm.Tb_Tpr->MasterSource()->DataSet() : nullptr;
        const QString pr = master ? fieldText(master, "Pr") : m_dm.Tb_Tpr->ParamByName(QStringLiteral("Pr")).AsString();
        if (!pr.isEmpty())
            readVatToday(m_dm.DB, ContractVatToday, pr, QString());
    });
    const auto declared = [this](const char *name) { return &m_dm.Tb_Tpr->FieldByName(QLatin1String(name)); };
    // The fields are listed by position, so this order must stay that of the members of
    // TContractCalcFields: CalAhuzMam is used as vat and CalBtz as executed. FieldByName and not
    // FindField is used, because Tb_TprCalcFields reads these fields with no null test apart from
    // the one on pr.
    m_calcFields = {declared("Pr"),  declared("Tpr"),      declared("CalAhuzMam"),
                    declared("CalBtz"), declared("Tkz"), declared("TkzNotar"),
                    declared("Hoz_KblCode"), declared("Hoz_MamSug"), declared("Hoz_MamFac")};
    chain(m_dm.Tb_Tpr->OnCalcFields, [this](TDataSet &ds) { Tb_TprCalcFields(ds); });
    chain(m_dm.Tb_Tpr->AfterInsert, [this](TDataSet &ds) { Tb_TprAfterInsert(ds); });
    // Starting an edit and cancelling it need the same refresh as an insert, because what the
    // handler sets depends on whether the dataset is being edited.
    chain(m_dm.Tb_Tpr->AfterEdit, [this](TDataSet &ds) { Tb_TprAfterInsert(ds); });
    chain(m_dm.Tb_Tpr->AfterCancel, [this](TDataSet &ds) { Tb_TprAfterInsert(ds); });
    chain(m_dm.Tb_Tpr->AfterPost, [this](TDataSet &ds) { Tb_TprAfterPost(ds); });
    chain(m_dm.Tb_Tpr->AfterDelete, [this](TDataSet &ds) { Tb_TprAfterDelete(ds); });
    chain(m_dm.Tb_Tpr->BeforeScroll, [this](TDataSet &ds) { Tb_TprBeforeScroll(ds); });
    chain(m_dm.Tb_Tpr->BeforeClose, [this](TDataSet &ds) { Tb_TprBeforeClose(ds); });
    // The writes that follow from the contract row go in the row's own
    // transaction: a failure leaves neither the row nor them written.
    chain(m_dm.Tb_Tpr->AfterApplyUpdate, [this](TQuery &q) { contractListFollowUps(q); });

    // FindField gives null for a column the table does not have; its handler is then simply not
    // hooked.
    const auto field = [this](const char *name) { return m_dm.Tb_Tpr->FindField(QLatin1String(name)); };
    if (TField *f = field("Sug"))
        chain(f->OnChange, [this](TField &s) { Tb_TprSugChange(s); });
    if (TField *f = field("TprLeTkorot")) {
        // Assigned and not chained: the handler supplies the whole display text, so there is
        // nothing for an earlier one to add.
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_TprTprLeTkorotGetText(s, t, d); };
        chain(f->OnChange, [this](TField &s) { Tb_TprTprLeTkorotChange(s); });
    }
    if (TField *f = field("Pelgar_Hitkashrut"))
        chain(f->OnValidate, [this](TField &s) { Tb_TprPelgar_HitkashrutValidate(s); });
}

// Both steps read the current row of Tb_Tpr, not the query passed in, and each returns early when
// the row gives it nothing to write.
void TContracts::contractListFollowUps(TQuery &)
{
    WriteContractDeductions();
    UpdateExpenseOrderHeader();
}

// ---------------------------------------------------------------- the list

void TContracts::OpenContracts(const QString &filter)
{
    // The filter is SQL text that follows a bare AND in the statement below, so an empty one would
    // leave the statement incomplete. Its column names have to use the aliases of that statement,
    // with a for the contract itself.
    if (filter.trimmed().isEmpty())
        throw NukError(QStringLiteral("OpenContracts: the contract filter must not be empty"));
    ContractsFilter = filter;
    // The project's clauses name the main clause of a contract linked from
    // one (LookMash outside developer-system mode); they follow the project.
    if (!YazamSysMode && !m_dm.Tb_SaTkzForPr->Active())
        m_dm.Tb_SaTkzForPr->Open();
    m_dm.Tb_Tpr->Close();
    m_dm.Tb_Tpr->ConstSQL = true;
    // The table keeps columns of the same names for its plain opening; here
    // the joined values take their place.
    // Read once: the table's columns change only with the schema upgrade at
    // the start.
    if (m_contractListColumns.isEmpty()) {
        // The names come with the prefix a., which mid(2) cuts off before the comparison:
        // a.AhuzBit becomes AhuzBit and is left out, a.Teur stays. Otherwise the result would hold
        // two columns of one name.
        QStringList columns;
        const QStringList listColumns = kListColumns.split(QLatin1Char(';'));
        for (const QString &c : TableFieldList(m_dm.DB, QStringLiteral("Tpr"), QStringLiteral("a.")).split(QLatin1Char(','))) {
            if (!listColumns.contains(c.mid(2), Qt::CaseInsensitive))
                columns << c;
        }
        m_contractListColumns = columns.join(QLatin1Char(','));
    }
    // The outer joins keep contracts that have no deductions or no bills. For SofiStr, h1.Last is
    // the highest bill number and h1.SofiNum the lowest final one, or 99999 if there is none. With
    // bills up to 7 and the first final bill 5 the text is +2; if bill 7 itself is the first final
    // one it is +; without a final bill it is null. kListMark has to stay in this text word for
    // word, because ContractsHaveDeductions searches for it.
    const QStringList lines{
        QStringLiteral("SELECT ") + m_contractListColumns + kListMark
            + QStringLiteral(",h2.Num AS LastHH,h2.WorkMon AS LastHHMon"),
        QStringLiteral("         ,CAST(CASE WHEN COALESCE(h1.SofiNum,99999)=99999 THEN NULL WHEN h1.SofiNum=h1.Last "
                       "THEN '+' WHEN h1.SofiNum<h1.Last THEN '+'||CAST(h1.Last-h1.SofiNum AS varchar(9)) ELSE NULL "
                       "END AS varchar(10)) AS SofiStr"),
        QStringLiteral("FROM"),
        QStringLiteral("  Tpr a"),
        QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  ctHafhatot b"),
        QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND b.Haf=-100)"),
        QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  ctHafhatot c"),
        QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=c.Num AND c.Haf=-50)"),
        QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  (SELECT Pr,Tpr,MAX(Num) AS Last,CAST(MIN(CASE WHEN Sofi=1 THEN Num ELSE 99999 END) AS int) "
                       "AS SofiNum FROM ctHH GROUP BY Pr,Tpr) h1"),
        QStringLiteral("ON (a.Pr=h1.Pr AND a.Tpr=h1.Tpr)"),
        QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  ctHH h2"),
        QStringLiteral("ON (a.Pr=h2.Pr AND a.Tpr=h2.Tpr AND h1.Last=h2.Num)"),
        QStringLiteral("WHERE a.Pr=:Pr AND ") + m_dm.SqlContractKindsOfUser(QStringLiteral("a")),
        QStringLiteral("AND ") + filter,
        QString(),
    };
    m_dm.Tb_Tpr->SetSQL(lines);
    m_dm.Tb_Tpr->SetWhereFilter(filter);
    // The empty last line is the place of the sort clause, counted from 0. Lines may be added
    // above it, but it has to stay the last one.
    m_dm.Tb_Tpr->OrederByLineNum = int(lines.size()) - 1;
    m_dm.Tb_Tpr->SetTableNameForOrderBy(QStringLiteral("a"));
    m_dm.Tb_Tpr->SetExcFieldsForOrderBy(kListColumns);
    // The names are added to those already set, and only if absent, so repeated openings do not
    // lengthen the list. SkipEmptyParts keeps an empty property from counting as a column without
    // a name.
    QStringList fixed = m_dm.Tb_Tpr->UnUpdatebleFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &name : kListColumns.split(QLatin1Char(';'))) {
        if (!fixed.contains(name, Qt::CaseInsensitive))
            fixed << name;
    }
    m_dm.Tb_Tpr->UnUpdatebleFields = fixed.join(QLatin1Char(';'));
    m_dm.Tb_Tpr->SetIndexFieldNames(QStringLiteral("Pr;Tpr"));
    // Opening runs the BeforeOpen handler first, which loads today's VAT percents, and only then
    // are the rows read and calculated from them.
    m_dm.Tb_Tpr->Open();
}

// Looking for the columns themselves would not do: the plain opening has columns of the same names
// that do not hold the joined percents. Only the marked statement proves that the percents were
// read from ctHafhatot.
bool TContracts::ContractsHaveDeductions() const
{
    return m_dm.Tb_Tpr->ConstSQL && m_dm.Tb_Tpr->SQL.Text().contains(kListMark);
}

void TContracts::CloseContractDatasets()
{
    m_dm.Projects->RefreshContractDatasets();
    // The datasets are of different classes; the casts bring them to their common base so that one
    // loop can close them.
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_Mikdamot), static_cast<TQuery *>(m_dm.Tb_Hafhatot),
                      static_cast<TQuery *>(m_dm.Tb_HozFiles), static_cast<TQuery *>(m_dm.Tb_HH),
                      static_cast<TQuery *>(m_dm.Tb_pcKblList), static_cast<TQuery *>(m_dm.Tb_MehirHaser),
                      static_cast<TQuery *>(m_dm.Tb_SikumKK)})
        q->Close();
}

void TContracts::Tb_TprCalcFields(TDataSet &dataSet)
{
    // Run for every row as the list is read: the fields are the list's own,
    // found once.
    const TContractCalcFields &f = m_calcFields;
    // The stored fields belong to Tb_Tpr alone, so a call for another dataset, or one made before
    // the hooks filled them, does nothing.
    if (&dataSet != m_dm.Tb_Tpr || !f.pr)
        return;
    const auto term = [](const TField *field) { return field->IsNull() ? QVariant() : field->Value(); };
    TVatToday terms;
    terms.kbl = term(f.kbl);
    terms.sug = term(f.sug);
    terms.fac = term(f.fac);
    const QString key = vatKey(f.pr->AsString(), f.tpr->AsString());
    // A stored percent is used only while the terms it was worked out from are still those of the
    // row. If the user changes the contractor, the first recalculation asks the database and
    // replaces the entry; the following ones find the new terms in it and need no query.
    auto it = ContractVatToday.find(key);
    if (it == ContractVatToday.end() || !sameTerm(it->kbl, terms.kbl) || !sameTerm(it->sug, terms.sug)
        || !sameTerm(it->fac, terms.fac)) {
        // A new row, or terms changed since the list was read: this row
        // alone is read.
        terms.pct = vatTodayOf(m_dm.DB, terms);
        it = ContractVatToday.insert(key, terms);
    }
    f.vat->SetAsFloat(it->pct);
    // With Tkz 1000 and TkzNotar 250 the row shows 750.
    f.executed->SetAsFloat(f.tkz->AsFloat() - f.notar->AsFloat());
}

// ---------------------------------------------------------------- follow-up steps

void TContracts::Tb_TprAfterInsert(TDataSet &dataSet)
{
    // The extra columns show only while the row is not being edited, so the same call hides them
    // when an edit starts and brings them back after a post or cancel.
    if (m_dm.m_ui.ContractPickListShowing())
        m_dm.m_ui.ShowContractPickListExtraColumns(!dataSet.IsEditing());
    // Whether a contract is a framework one can be changed only until it has items, or framework
    // bill rows if it already is one.
    m_dm.m_ui.SetFrameworkColumnEditable(ContractHasNoItems());
}

// Runs after the row and its follow-up writes are stored. The order of the steps counts: the
// totals are marked stale before the resource question, whose handler reads that mark, and the
// questions to the user come after the lists and the chosen contract were refreshed.
void TContracts::Tb_TprAfterPost(TDataSet &dataSet)
{
    // (1) The deduction rows were written with the row; their list shows them.
    if (m_dm.Tb_Hafhatot->Active()) {
        m_dm.Tb_Hafhatot->Close();
        m_dm.Tb_Hafhatot->Open();
    }
    // (2)
    Tb_TprAfterInsert(dataSet);
    // (3)
    if (dataSet.FieldByName(QStringLiteral("Misgeret")).AsBoolean())
        m_dm.RebuildFrameworkBills();
    // (4)
    if (!m_dm.m_ui.ContractPickListShowing())
        m_dm.m_ui.ReloadChosenContract();
    // (5) The expense order's header was written with the row.
    // (6)
    m_dm.TotalsStale = true;
    // The totals are not recomputed at once. TotalsStale is acted on when the cursor leaves the
    // row or the list closes, or earlier, at the end of AskRecalcAfterMashChange.
    m_dm.ContractsChanged = true;
    // (7)
    m_dm.AskRecalcAfterMashChange(dataSet.FieldByName(QStringLiteral("Mash")).AsString());
    // (8)
    const TField &kbl = dataSet.FieldByName(QStringLiteral("Hoz_KblCode"));
    // No contractor is passed on as 0; AskUpdateBillsContractor turns 0 back into null when it
    // writes.
    AskUpdateBillsContractor(kbl.IsNull() ? 0 : int(kbl.AsInteger()));
    // (9) The conversion compares the saved flag with the one the edit began
    // with, so the remembered flag moves on only after it ran (or was
    // cancelled): a second save of the same value converts nothing.
    const bool isSp = dataSet.FieldByName(QStringLiteral("IsSp")).AsBoolean();
    if (isSp != IsSpBeforeEdit) {
        const auto remember = qScopeGuard([this, isSp] { IsSpBeforeEdit = isSp; });
        m_dm.ConvertSpaceQuantities();
    }
}

void TContracts::Tb_TprAfterDelete(TDataSet &)
{
    if (!m_dm.m_ui.ContractPickListShowing())
        m_dm.m_ui.RefreshContractBoxText();
    m_dm.ContractsChanged = true;
}

// Recomputes the totals while the saved contract is still the current row; after the move the
// current row would be another contract.
void TContracts::Tb_TprBeforeScroll(TDataSet &)
{
    if (m_dm.TotalsStale)
        m_dm.UpdateTotHozMeudkan();
}

// The last chance for stale totals when the list closes without a move to another row.
void TContracts::Tb_TprBeforeClose(TDataSet &)
{
    if (m_dm.TotalsStale)
        m_dm.UpdateTotHozMeudkan();
}

// ---------------------------------------------------------------- deductions

void TContracts::WriteContractDeductions()
{
    // Without the list's columns the percents were never read: writing would
    // remove the contract's insurance and site-services rows.
    if (!ContractsHaveDeductions() || m_dm.Tb_Tpr->FieldByName(QStringLiteral("Num")).AsInteger() != 0)
        return;
    // The number is bound as 0 to match the test above: the deductions of a numbered version are
    // not touched from here.
    const TBinds keys{{QStringLiteral("Pr"), m_dm.Tb_Tpr->FieldByName(QStringLiteral("Pr")).AsString()},
                      {QStringLiteral("Tpr"), m_dm.Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString()},
                      {QStringLiteral("Num"), 0}};
    // Ties a percent column of the list to the fixed Haf number of its row in ctHafhatot and to
    // the description the row is written with. The numbers must match those in the joins of
    // OpenContracts, or a saved percent would not be read back.
    struct Deduction
    {
        const char *field;
        int haf;
        QString teur;
    };
    const Deduction deductions[] = {
        {"AhuzBit", -100, LangText("Insurance", "ביטוח")},
        {"AhuzSherut", -50, LangText("Site Service", "שרותי אתר")},
    };
    QStringList statements;
    TBinds binds = keys;
    for (const Deduction &d : deductions) {
        // The suffix makes the parameter names differ, because all statements share one list of
        // values: -100 gives :Haf100 and -50 gives :Haf50. The sign is dropped since a parameter
        // name cannot contain a minus.
        const QString suffix = QString::number(-d.haf);
        // Only the row of its own number: a user's deduction that happens to
        // carry the same description is the user's.
        statements << QStringLiteral("DELETE FROM ctHafhatot WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND Haf=:Haf")
                          + suffix;
        binds.emplace_back(QStringLiteral("Haf") + suffix, d.haf);
        // The old row is deleted in either case and a new one is written only for a percent other
        // than 0. With AhuzBit 1.5 and AhuzSherut empty, row -100 is written again with 1.5, and
        // row -50 is removed.
        const double percent = percentOf(*m_dm.Tb_Tpr, d.field);
        if (percent != 0) {
            statements << QStringLiteral("INSERT INTO ctHafhatot (Pr,Tpr,Haf,Num,Teur,Ahuz) VALUES "
                                         "(:Pr,:Tpr,:Haf%1,:Num,:Teur%1,:Ahuz%1)")
                              .arg(suffix);
            binds.emplace_back(QStringLiteral("Teur") + suffix, d.teur);
            binds.emplace_back(QStringLiteral("Ahuz") + suffix, percent);
        }
    }
    ExecBoundEach(m_dm.DB, statements, binds);
}

// Copies the date, firm, description and payment terms of the contract to the expense order it is
// linked to. A contract without an ExpensePr has no such order and is left alone.
void TContracts::UpdateExpenseOrderHeader()
{
    const TField &expensePr = m_dm.Tb_Tpr->FieldByName(QStringLiteral("ExpensePr"));
    if (expensePr.IsNull())
        return;
    const auto value = [this](const char *name) {
        const TField &f = m_dm.Tb_Tpr->FieldByName(QLatin1String(name));
        return f.IsNull() ? QVariant() : f.Value();
    };
    const TField &kbl = m_dm.Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode"));
    // The order holds the firm by another code than the contract, so it is translated first. If
    // there is no contractor or no firm is found for it, the order's firm is set to null.
    const QString firm = kbl.IsNull() ? QString() : TKblMgrForm::GetKblBySpk(m_dm.DB, int(kbl.AsInteger()));
    // The first four values may be null and then clear their columns. A null among the group,
    // clause or order number matches no row, since SQL equality with null is not true, so an
    // incomplete link updates nothing.
    ExecBound(m_dm.DB,
              QStringLiteral("UPDATE zoredavov.ExpenseZudevu SET OrderDate=:OrderDate,Kbl=:Kbl,Teur=:Teur,"
                             "PaymentCondition=:PaymentCondition WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp AND "
                             "ExpenseSaif=:ExpenseSaif AND OrderNum=:ExpenseOrderNum"),
              {{QStringLiteral("OrderDate"), value("Hoz_TarHatima")},
               {QStringLiteral("Kbl"), firm.isEmpty() ? QVariant() : QVariant(firm)},
               {QStringLiteral("Teur"), value("Teur")},
               {QStringLiteral("PaymentCondition"), value("Hoz_TTS")},
               {QStringLiteral("ExpensePr"), expensePr.AsInteger()},
               {QStringLiteral("ExpenseGrp"), value("ExpenseGrp")},
               {QStringLiteral("ExpenseSaif"), value("ExpenseSaif")},
               {QStringLiteral("ExpenseOrderNum"), value("ExpenseOrderNum")}});
}

// Offers to carry a changed contractor over to the bills. The question is asked only if the code
// differs from the one the edit began with and the contract has at least one bill.
void TContracts::AskUpdateBillsContractor(int kblCode)
{
    if (kblCode == KblCodeBeforeEdit)
        return;
    const QString pr = fieldText(m_dm.Tb_Tpr, "Pr");
    const QString tpr = fieldText(m_dm.Tb_Tpr, "Tpr");
    const TBinds keys{{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}};
    if (!SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Num FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr LIMIT 1"), keys))
        return;
    if (!m_dm.m_ui.AskYesNo(LangText("Update contractor code in all bills?", "לעדכן קוד קבלן בחשבונות קיימים?")))
        return;
    TBinds binds = keys;
    binds.emplace_back(QStringLiteral("Hoz_KblCode"), kblCode == 0 ? QVariant() : QVariant(kblCode));
    binds.emplace_back(QStringLiteral("Hoz_KblName"), fieldValue(m_dm.Tb_Tpr, "Hoz_KblName"));
    // There is no condition on Num, so the live row and the numbered versions of the contract all
    // take the new code and name.
    ExecBound(m_dm.DB, QStringLiteral("UPDATE Tpr SET Hoz_KblCode=:Hoz_KblCode,Hoz_KblName=:Hoz_KblName WHERE Pr=:Pr AND Tpr=:Tpr"),
              binds);
}

// ---------------------------------------------------------------- small services

void TContracts::ContractTeurOf(const QString &pr, const QString &tpr, QString &text, int num) const
{
    text = SelectBound(m_dm.DB, QStringLiteral("SELECT Teur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                       QStringLiteral("Teur"),
                       {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}})
               .toString();
}

bool TDM::ContractHasItems() const
{
    // There is no condition on Num, so items kept only under a numbered version count as well.
    return SelectFindsRow(DB, QStringLiteral("SELECT Pr FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr LIMIT 1"),
                          {{QStringLiteral("Pr"), fieldText(Tb_Tpr, "Pr")},
                           {QStringLiteral("Tpr"), fieldText(Tb_Tpr, "Tpr")}});
}

// For a framework contract the rows of ctHHFW decide, for others the items in ctKK. The flag is
// read from the current row, so a change to it during an edit already switches the table that is
// asked.
bool TContracts::ContractHasNoItems() const
{
    if (fieldValue(m_dm.Tb_Tpr, "Misgeret").toBool())
        return !SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Pr FROM ctHHFW WHERE Pr=:Pr AND Tpr=:Tpr LIMIT 1"),
                               {{QStringLiteral("Pr"), fieldText(m_dm.Tb_Tpr, "Pr")},
                                {QStringLiteral("Tpr"), fieldText(m_dm.Tb_Tpr, "Tpr")}});
    return !m_dm.ContractHasItems();
}

// ---------------------------------------------------------------- field handlers

void TContracts::Tb_TprSugChange(TField &sender)
{
    // B2B is kept only for contracts of Sug 1; a change to another value clears it in the same
    // row, before it is saved.
    if (sender.AsInteger() != 1) {
        if (TField *b2b = sender.DataSet()->FindField(QStringLiteral("B2B")))
            b2b->SetAsBoolean(false);
    }
}

void TContracts::Tb_TprTprLeTkorotGetText(TField &sender, QString &text, bool)
{
    // An empty link shows as empty text and costs no query.
    if (sender.IsNull() || sender.AsString().isEmpty()) {
        text.clear();
        return;
    }
    // The field holds the code of another contract in the same project; what is shown is that
    // contract's description at version 0. The stored value does not change.
    ContractTeurOf(sender.DataSet()->FieldByName(QStringLiteral("Pr")).AsString(), sender.AsString(), text, 0);
}

void TContracts::Tb_TprTprLeTkorotChange(TField &)
{
    // The key is overwritten before the refresh, so that the refresh does not meet the key left
    // from the previous link.
    m_dm.BprazTotalsKey = QStringLiteral("-1");
    m_dm.Analyses->RefreshBprazTotals();
}

// ---------------------------------------------------------------- window panels and lists

void TContracts::EnableCodeFormatPanel()
{
    // Any one of three things disables the panel: a project item list shared by more than one
    // contract, a framework flag in the row, or the framework box being checked. The box is tested
    // besides the row because the two can differ while the user is still choosing.
    const bool oneList = m_dm.UsesProjectItemList() && m_dm.ContractCountInProject() > 1;
    m_dm.m_ui.SetCodeFormatPanelEnabled(!oneList && !fieldValue(m_dm.Tb_Tpr, "Misgeret").toBool() && !m_dm.m_ui.FrameworkBoxChecked());
}

void TContracts::OpenBackToBackList()
{
    m_dm.Tb_B2B->Close();
    m_dm.Tb_B2B->ConstSQL = true;
    // Lists the project's contracts with Sug 2, Adish 0 and version 0, each with the values linked
    // to the current contract if it has any. The conditions on b stand in the join and not in
    // WHERE; moved there, they would drop the contracts that are not linked yet. Pr and Tpr are
    // the current contract's in each row, and the listed contract is TprKbl.
    const QStringList lines{
        QStringLiteral("SELECT CAST(:Pr AS varchar(10)) AS Pr,CAST(:Tpr AS varchar(10)) AS Tpr, a.Tpr AS TprKbl,"
                       "a.Teur AS TeurTprKbl,a.Hoz_KblName AS Hoz_KblName,b.AhuzTosefet,b.Teur AS Teur,b.Mikum AS Mikum FROM"),
        QStringLiteral("  Tpr a"),
        QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  ctB2B b"),
        QStringLiteral("ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.TprKbl=a.Tpr)"),
        QStringLiteral("WHERE a.Pr=:Pr AND a.Sug=2 AND a.Adish=0 AND a.Num=0"),
        QString(),
    };
    m_dm.Tb_B2B->SetSQL(lines);
    m_dm.Tb_B2B->OrederByLineNum = int(lines.size()) - 1;
    m_dm.Tb_B2B->SetTableNameForOrderBy(QStringLiteral("-1"));
    m_dm.Tb_B2B->SetManualUpdateObj(true);
    // The parameters are named in the text set above, so they are filled after SetSQL and before
    // the opening.
    m_dm.Tb_B2B->ParamByName(QStringLiteral("Pr")).SetAsString(fieldText(m_dm.Tb_Tpr, "Pr"));
    m_dm.Tb_B2B->ParamByName(QStringLiteral("Tpr")).SetAsString(fieldText(m_dm.Tb_Tpr, "Tpr"));
    m_dm.Tb_B2B->Open();
}

// ---------------------------------------------------------------- print data (customer 1270)

void TDM::WriteContractPrintData()
{
    // Replaces the contract's rows in two print tables: one header row in HozPrintInfo and one row
    // per item in HozPrintKK. Other contracts' rows there stay as they are.
    const QString pr = fieldText(Tb_Tpr, "Pr");
    const QString tpr = fieldText(Tb_Tpr, "Tpr");
    const TField &kbl = Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode"));
    const QString hp = kbl.IsNull() ? QString() : GetSpkCompanyNumber(DB, int(kbl.AsInteger()));
    // An empty date field is stored as no date.
    const auto date = [this](const char *name) {
        const QVariant v = fieldValue(Tb_Tpr, name);
        return v.toDateTime().isValid() ? v : QVariant();
    };
    const QVariant projectName =
        SelectBound(DB, QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr"), QStringLiteral("Teur"), {{QStringLiteral("Pr"), pr}});
    // One list of values serves all the statements below. Mis joins the two codes, so project 12
    // and contract 3 give 12/3.
    const TBinds binds{
        {QStringLiteral("Pr"), pr},
        {QStringLiteral("Tpr"), tpr},
        {QStringLiteral("Mis"), QString(pr + QLatin1Char('/') + tpr)},
        {QStringLiteral("Tar"), date("Hoz_TarHatima")},
        {QStringLiteral("Name"), fieldValue(Tb_Tpr, "Hoz_KblName")},
        {QStringLiteral("Sug"), fieldValue(Tb_Tpr, "Teur")},
        {QStringLiteral("ProjName"), projectName},
        {QStringLiteral("ProjMis"), pr},
        {QStringLiteral("Teur"), fieldValue(Tb_Tpr, "Teur")},
        {QStringLiteral("StartDate"), date("LuzStart")},
        {QStringLiteral("FinishDate"), date("LuzFinish")},
        {QStringLiteral("HP"), hp.isEmpty() ? QVariant() : QVariant(hp)},
    };
    // PostgreSQL also makes table changes part of a transaction, so the tables, the header and the
    // items appear together at the commit.
    DbTransaction transaction(RequireConnection(DB));
    // The statements run in this order for a reason: HP is not among the columns of the CREATE, so
    // the ALTER adds it to a new table as well as to an existing one, and it must be there before
    // the INSERT names it.
    ExecBoundEach(DB,
                  {QStringLiteral("CREATE TABLE IF NOT EXISTS HozPrintKK (Pr varchar(10) NOT NULL,Tpr varchar(10) NOT NULL,"
                                  "Mis varchar(20) NOT NULL,Teur varchar(3500) NULL,Ym varchar(20) NULL,Kam double precision "
                                  "NULL,Prc double precision NULL,PRIMARY KEY (Pr,Tpr,Mis))"),
                   QStringLiteral("CREATE TABLE IF NOT EXISTS HozPrintInfo (Pr varchar(10) NOT NULL,Tpr varchar(10) NOT NULL,"
                                  "Mis varchar(25),Tar timestamp(0) NULL,Name varchar(50) NULL,Sug varchar(50) NULL,"
                                  "ProjName varchar(50) NULL,ProjMis varchar(10) NULL,Teur varchar(50) NULL,StartDate "
                                  "timestamp(0) NULL,FinishDate timestamp(0) NULL,PRIMARY KEY (Pr,Tpr))"),
                   QStringLiteral("ALTER TABLE HozPrintInfo ADD COLUMN IF NOT EXISTS HP varchar(20) NULL"),
                   QStringLiteral("DELETE FROM HozPrintInfo WHERE Pr=:Pr AND Tpr=:Tpr"),
                   QStringLiteral("INSERT INTO HozPrintInfo (Pr,Tpr,Mis,Tar,Name,Sug,ProjName,ProjMis,Teur,StartDate,"
                                  "FinishDate,HP) VALUES (:Pr,:Tpr,:Mis,:Tar,:Name,:Sug,:ProjName,:ProjMis,:Teur,"
                                  ":StartDate,:FinishDate,:HP)")},
                  binds);
    // Fills TmpHozPrint, from which the item rows below take their quantity and price, so it has
    // to run before that INSERT.
    FillItemQuantitiesTempOf(QStringLiteral("TmpHozPrint"), QStringLiteral("TmpHozPrintSp"), QString(), false, false,
                             true, true, QDateTime(), false, true);
    const QString dot = QStringLiteral("||'.'||");
    // The building level decides both the printed code and which items are printed. Without it,
    // items of two buildings could get the same Mis and collide on the primary key (Pr,Tpr,Mis),
    // which is why only one building's items are then taken.
    const bool withMivne = GetWithMivne();
    // Joins the parts of the item code with dots: parts 01, 02 and 030 give 01.02.030, and a
    // building part 1 in front gives 1.01.02.030.
    QString code = SqlPrkPart(QStringLiteral("a.Sa")) + dot + SqlTatPrkPart(QStringLiteral("a.Sa")) + dot
                   + SqlSaPart(QStringLiteral("a.Sa"));
    if (withMivne)
        code = SqlMivnePart(QStringLiteral("a.Sa")) + dot + code;
    // The inner join takes the description from the live items (Num 0) and drops rows that have
    // none; the outer join keeps items whose unit is not in YmMasad.
    QString sql = QStringLiteral("INSERT INTO HozPrintKK (Pr,Tpr,Mis,Teur,Ym,Kam,Prc) SELECT a.Pr,a.Tpr,") + code
                  + QStringLiteral(" AS Mis,k.Teur,b.Teur,a.KamHoz,a.PrcAfterHan FROM TmpHozPrint a INNER JOIN ctKK k "
                                   "ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa AND k.Num=0) LEFT OUTER JOIN YmMasad b "
                                   "ON (k.Ym=b.Ym)");
    // Without a building level only the items of the all-zero building.
    if (!withMivne)
        sql += QStringLiteral(" WHERE ") + SqlMivnePart(QStringLiteral("a.Sa")) + QLatin1Char('=')
               + SqlQuoted(QString(GetMivneLen(), QLatin1Char('0')));
    // The contract's earlier item rows go first; left in place, they would clash with the new ones
    // on the primary key. For a building part of length 2, the filter above compares with '00'.
    ExecBoundEach(DB, {QStringLiteral("DELETE FROM HozPrintKK WHERE Pr=:Pr AND Tpr=:Tpr"), sql},
                  {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
    transaction.commit();
}

// Does nothing unless the resource value differs from the one the edit began with and the contract
// has a bill.
void TDM::AskRecalcAfterMashChange(const QString &mash)
{
    if (mash == MashBeforeEdit)
        return;
    const int last = LastBillNum();
    if (last <= 0)
        return;
    if (m_ui.AskYesNo(LangText(ResourceWord(QStringLiteral("Recalculate resource expenses for bills that were not "
                                                           "registered in accounting?")),
                               ResourceWord(QStringLiteral("האם לבצע חישוב חוזר להוצאות עפ\"י משאבים לחשבונות שלא "
                                                           "עברו להנהח\"ש?"))))) {
        // A bill moved to accounting keeps the resources it was registered
        // with; so does a number that has no bill.
        QSqlQuery open = RequireConnection(DB).execPrepared(
            QStringLiteral("SELECT Num FROM ctHH WHERE Pr=? AND Tpr=? AND Num BETWEEN 1 AND ? AND "
                           "COALESCE(MovedToHH,0)=0 ORDER BY Num"),
            {currentPr(), currentTpr(), last});
        // The numbers are collected before the first recalculation, so that the result is read to
        // its end before other statements run on the connection. The bills are then recalculated
        // in rising order.
        QList<int> bills;
        while (open.next())
            bills << open.value(0).toInt();
        for (int n : bills)
            RecalcExpensesByResources(n);
    }
    // This runs whether the user agreed or not. After a save the totals are already marked stale,
    // so they are brought up to date here and need not wait for the cursor to move.
    if (TotalsStale || Tb_Tpr->FieldByName(QStringLiteral("Misgeret")).AsBoolean())
        UpdateTotHozMeudkan();
}

// The contract's own rules on its bills and items: whatever parts the
// program was started with, a final bill is told of and a reported price is
// locked.
void TDM::WarnFinalBillIssued(int num)
{
    // Tells the user and does not stop anything. The message appears only if the contract has a
    // final bill and bill num has no report rows yet; once there are rows, it is not repeated.
    TBinds binds{{QStringLiteral("Pr"), CurrentText(Tb_Tpr, "Pr")}, {QStringLiteral("Tpr"), CurrentText(Tb_Tpr, "Tpr")}};
    if (!SelectFindsRow(DB, QStringLiteral("SELECT Pr FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Sofi=1 LIMIT 1"), binds))
        return;
    // The number is added only now because the first query has no such parameter.
    binds.emplace_back(QStringLiteral("Num"), num);
    const QString reports = IsSpaceContract() ? QStringLiteral("ctDivSp") : QStringLiteral("ctDiv");
    if (SelectFindsRow(DB,
                       QStringLiteral("SELECT Pr FROM ") + reports
                           + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num LIMIT 1"),
                       binds))
        return;
    m_ui.ShowMessage(LangText("Please Notice, Final bill was issued.", "שים לב לחוזה זה יצא כבר חשבון סופי."));
}

// Refuses a new price for an item that was already reported in a bill, unless the user is a super
// user or holds the right for this kind of contract.
void TDM::Tb_KKPrcValidate(TField &sender)
{
    // The right depends on the contract's stored kind: kind 1 has its own, and all other kinds
    // share the second.
    const QString right = ContractKind(0) == 1 ? QStringLiteral("ctHH_UpdatePrcWithBtz")
                                               : QStringLiteral("ctHH_UpdatePrcWithBtz1");
    if (CurrentUserIsSuperUser() || m_ui.HasRight(DB, right))
        return;
    const TField *sa = sender.DataSet()->FindField(QStringLiteral("Sa"));
    // Without an item code there is nothing to look up, so the price is let through.
    if (!sa)
        return;
    const TBinds binds{{QStringLiteral("Pr"), CurrentText(Tb_Tpr, "Pr")}, {QStringLiteral("Tpr"), CurrentText(Tb_Tpr, "Tpr")},
                       {QStringLiteral("Sa"), sa->AsString()}};
    // The join with ctHH means that a report row counts only if the bill with its number exists.
    // Rows of any bill count, not just those of the latest.
    if (!SelectFindsRow(DB,
                        QStringLiteral("SELECT a.Pr FROM ")
                            + (IsSpaceContract() ? QStringLiteral("ctDivSp a") : QStringLiteral("ctDiv a"))
                            + QStringLiteral(" INNER JOIN ctHH b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) "
                                             "WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Sa=:Sa LIMIT 1"),
                        binds))
        return;
    m_ui.ShowMessage(LangText("Please Contact Your System Administrator For Permission (Updating Price With "
                              "Progress Report).",
                              "לא ניתן לשנות מחיר בסעיף שדווח בעבר. יש לפתוח סעיף חדש עם המחיר החדש"));
    // The user has had the message; the exception is what keeps the new price from being accepted.
    throw NukAbort();
}
