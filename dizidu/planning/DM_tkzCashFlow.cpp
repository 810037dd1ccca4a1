// TDM_tkz, the project's cash flow: the month table (actual up to the work
// month, planned after it), the clause-by-month dataset with its totals row,
// the write-back of typed months and the spreading of an amount over months.
// Projects, spaces, months and amounts always reach the server as bound
// values (arrays for lists), never as display text.
#include "DM_tkz.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/ExecutionTables.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Day 0 of the serials inside the month column names. DaySerial and DateOfSerial both count from
// it, so changing it breaks the match between column names and months. Example: 15 January 2024 is
// serial 45306.
const QDate kSerialZero(1899, 12, 30);
// OpenCashFlow fills this table, and Tb_bdgTazAfterPost later reads and updates it to work out
// what an edit changed, so both must use the same name.
const char *const kMonthTable = "bdgTmpTazrimLefiMonTable";

// A session table name is an identifier of ours, never user text.
void checkTableName(const QString &table)
{
    // The name is joined into the SQL text because an identifier cannot be a bound value. An empty
    // name, a leading digit, a space or a semicolon fails the pattern and throws before any SQL is
    // built.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(table).hasMatch())
        throw NukError(QStringLiteral("Invalid table name: ") + table);
}

// The codes of a space text: one code, or the codes of a list "('A','B')".
QStringList spaceCodes(const QString &space)
{
    // A text without parentheses is one code and is returned as it stands, so an empty text gives
    // a list holding one empty code, not an empty list.
    if (!IsParenthesized(space))
        return {space};
    QStringList codes;
    // A doubled quote inside a code does not end it: 'O''B' is captured as O''B and then turned
    // back into O'B. Commas between the quotes are part of the code too.
    static const QRegularExpression quoted(QStringLiteral("'((?:[^']|'')*)'"));
    auto it = quoted.globalMatch(QuotedSpaceList(space));
    while (it.hasNext())
        codes << it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    return codes;
}

// Builds a PostgreSQL array literal to bind as text and cast in the query: 1.5 and -2 become
// {1.5,-2}. An empty list gives {}, an empty array, from which unnest yields no rows.
QString floatArray(const QList<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts << FloatToSqlText(v);
    return QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The same kind of literal for months, each quoted and set to midnight, as in {"2024-01-15
// 00:00:00"}. The order must match that of the floatArray bound beside it, since unnest pairs the
// two by position.
QString timestampArray(const QList<QDate> &months)
{
    QStringList texts;
    for (const QDate &m : months)
        texts << QLatin1Char('"') + m.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00\"");
    return QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Begin stands outside the try, so a failed begin triggers no rollback. An exception from the work
// or from the commit rolls back and is then passed on to the caller.
void runInTransaction(TDatabase *db, const std::function<void()> &work)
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

// Scope guard that pairs one DisableControls with one EnableControls, also when an exception
// leaves the scope. Copying is forbidden because a copy would enable twice. The dataset must not
// be null and must outlive the guard.
class TControlsOff
{
public:
    explicit TControlsOff(TDataSet *ds) : m_ds(ds) { m_ds->DisableControls(); }
    ~TControlsOff() { m_ds->EnableControls(); }
    TControlsOff(const TControlsOff &) = delete;
    TControlsOff &operator=(const TControlsOff &) = delete;

private:
    TDataSet *m_ds;
};

} // namespace

// ---------------------------------------------------------------- months

QDateTime TDM_tkz::DiziduWorkMonth() const
{
    // Without a valid work month from the dialogs, today's month stands in. Both results go
    // through MidMonth at midnight, so they compare directly with the month dates of the plan.
    const QDateTime m = Dialogs->WorkMonth();
    if (m.isValid())
        return QDateTime(MidMonth(m.date()), QTime(0, 0));
    return QDateTime(MidMonth(QDate::currentDate()), QTime(0, 0));
}

qint64 TDM_tkz::DaySerial(const QDate &date) { return kSerialZero.daysTo(date); }

QDate TDM_tkz::DateOfSerial(qint64 serial) { return kSerialZero.addDays(serial); }

// The name serves as the SQL column alias and as the key to find the field again, and MonthOfField
// reverses it. Example: 15 January 2024 gives Mon_45306.
QString TDM_tkz::MonthFieldName(const QDate &month)
{
    return QStringLiteral("Mon_") + QString::number(DaySerial(month));
}

QDate TDM_tkz::MonthOfField(const TField &field)
{
    const QString name = field.FieldName();
    // Case is ignored because PostgreSQL folds an unquoted alias to lower case, so Mon_45306 comes
    // back as mon_45306. An invalid date is the answer for "not a month column", and callers test
    // for it.
    if (!name.startsWith(QLatin1String("Mon_"), Qt::CaseInsensitive))
        return {};
    bool ok = false;
    const qint64 serial = name.mid(4).toLongLong(&ok);
    return ok ? DateOfSerial(serial) : QDate();
}

void TDM_tkz::Tb_PrStartMonGetText(TField &sender, QString &text, bool)
{
    text = sender.IsNull() ? QString() : MonthYearShortStr(sender.Value());
}

void TDM_tkz::Tb_PrStartMonSetText(TField &sender, const QString &text) { SetFieldFromMonthText(sender, text); }

// ---------------------------------------------------------------- the month table

void TDM_tkz::BuildTazrimByMonthTable(bool onePr, const QStringList &projects, const QString &space,
                                      bool filterBySpace, const QString &table, bool withActual,
                                      const QDateTime &currMonth)
{
    // Checked before anything else, since the name goes unbound into the statements below.
    checkTableName(table);
    if (projects.isEmpty())
        throw NukError(QStringLiteral("No project given"));
    // With onePr set only the first project counts and the rest of the list is ignored. The
    // actuals and the plan both use this reduced list.
    const QStringList prs = onePr ? QStringList{projects.first()} : projects;
    const QStringList sps = filterBySpace ? spaceCodes(space) : QStringList();

    // The actuals must be built first, because the insert below reads bdgTmpBtzLefiMon. They get
    // the same projects, space and month limit as the plan part.
    if (withActual) {
        TExecutionScope scope;
        scope.onePr = onePr;
        scope.projects = prs;
        scope.space = space;
        scope.filterBySpace = filterBySpace;
        m_bills.BuildMonthlyActualsTable(scope, QStringLiteral("bdgTmpBtzLefiMon"), false, currMonth);
    }
    // The three key columns are not null, which is why the joined select below drops rows without
    // a clause or a month.
    CreateTempTable(m_dm.DB, table,
                    QStringLiteral("Pr varchar(10) not null,Sa varchar(10) not null,Mon timestamp(0) not null,"
                                   "ThisMon float"),
                    QStringLiteral("Pr,Sa,Mon"));
    const QString prCondition = QStringLiteral("Pr = ANY (CAST(:Prs AS text[]))");
    const QString spCondition = filterBySpace ? QStringLiteral(" AND Sp = ANY (CAST(:Sps AS text[]))") : QString();
    auto q = CreateSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (Pr,Sa,Mon,ThisMon)");
    // Actuals stop at CurrMon and the plan starts after it, so the two sides share no month and
    // the FULL JOIN works as a union. With June as work month, an actual of 100 in May and a plan
    // of 50 in July give two rows, while a plan for May is left out. Clauses are compared as text
    // because the month table stores Sa as varchar.
    if (withActual) {
        q->SQL << QStringLiteral("SELECT COALESCE(a.Pr,b.Pr) AS Pr,COALESCE(a.Sa,CAST(b.Sa AS varchar(10))) AS Sa,"
                                 "COALESCE(a.Mon,b.Mon) AS Mon,SUM(COALESCE(a.ThisMon,0)+COALESCE(b.ThisMon,0)) AS "
                                 "ThisMon FROM")
               << QStringLiteral("(SELECT Pr,Sa,Mon,SUM(ThisMon) AS ThisMon FROM bdgTmpBtzLefiMon WHERE Mon<=:CurrMon "
                                 "GROUP BY Pr,Sa,Mon) a")
               << QStringLiteral("FULL JOIN")
               << QStringLiteral("(SELECT Pr,Sa,Mon,SUM(ThisMon) AS ThisMon FROM bdgTazrim WHERE ") + prCondition
                      + QStringLiteral(" AND Mon>:CurrMon") + spCondition + QStringLiteral(" GROUP BY Pr,Sa,Mon) b")
               << QStringLiteral("ON (a.Pr=b.Pr AND a.Sa=CAST(b.Sa AS varchar(10)) AND a.Mon=b.Mon)")
               << QStringLiteral("WHERE COALESCE(a.Sa,CAST(b.Sa AS varchar(10))) IS NOT NULL AND "
                                 "COALESCE(a.Mon,b.Mon) IS NOT NULL")
               << QStringLiteral("GROUP BY COALESCE(a.Pr,b.Pr),COALESCE(a.Sa,CAST(b.Sa AS varchar(10))),"
                                 "COALESCE(a.Mon,b.Mon)");
        q->ParamByName(QStringLiteral("CurrMon")).SetAsDateTime(currMonth);
    } else {
        // Without actuals the plan is taken for all its months, and currMonth plays no part.
        q->SQL << QStringLiteral("SELECT Pr,CAST(Sa AS varchar(10)),Mon,SUM(ThisMon) AS ThisMon FROM bdgTazrim WHERE ")
                      + prCondition + spCondition + QStringLiteral(" GROUP BY Pr,Sa,Mon");
    }
    q->ParamByName(QStringLiteral("Prs")).SetAsString(SqlTextArray(prs));
    // The Sps parameter exists in the SQL only when the space condition was added, so it is bound
    // under the same test.
    if (filterBySpace)
        q->ParamByName(QStringLiteral("Sps")).SetAsString(SqlTextArray(sps));
    q->ExecSQL();
    AnalyzeTempTable(m_dm.DB, table);
}

// ---------------------------------------------------------------- the cash-flow datasets

void TDM_tkz::addMonthColumns(TQuery &query, const QDate &first, const QDate &last)
{
    // Adds one summed column per month from first to last; January to March gives three. Each
    // piece starts with a comma, so the select list before it must not end with one. An invalid
    // bound, or a first month after the last, adds nothing.
    if (!first.isValid() || !last.isValid())
        return;
    QString line;
    // The CASE compares for equality, so a stored month gets into its column only if it has the
    // same mid-month date at midnight.
    for (QDate m = MidMonth(first); m <= last; m = m.addMonths(1))
        line += QStringLiteral(",SUM(CASE WHEN b.Mon=") + SqlDateTime(QDateTime(m, QTime(0, 0)))
                + QStringLiteral(" THEN b.ThisMon ELSE 0 END) AS ") + MonthFieldName(m);
    if (!line.isEmpty())
        query.SQL.Add(line);
}

void TDM_tkz::OpenCashFlow()
{
    TNukTable &taz = *m_dm.Tb_bdgTaz;
    TNukTable &sikum = *m_dm.Tb_bdgSikumTaz;
    taz.Close();
    sikum.Close();
    const QString pr = currentProject();
    const QDateTime work = DiziduWorkMonth();
    // Kept for the AfterOpen handlers and the write-back. They must split past from future at the
    // month this SQL was built with, even if the work month changes while the flow is open.
    m_cashFlowWorkMonth = work;

    // No space chosen: the whole project; the combined-spaces row: its
    // chosen spaces; else the one space.
    TNukTable &picker = *m_dm.Tb_SpWA2;
    bool filterBySpace = false;
    QString space;
    if (picker.Active() && !picker.IsEmpty() && !picker.FieldByName(QStringLiteral("Sp")).IsNull()) {
        filterBySpace = true;
        space = m_dm.Projects->IsMerubaSpSelected() ? m_dm.Ui().BudgetSelectedSpaces()
                                          : picker.FieldByName(QStringLiteral("Sp")).AsString();
        if (m_dm.Projects->IsMerubaSpSelected() && space.isEmpty())
            space = QStringLiteral("('')");
    }
    BuildTazrimByMonthTable(true, {pr}, space, filterBySpace, QLatin1String(kMonthTable), CashFlowShowsActual, work);

    // The month range: the flow's months, widened by the project's start
    // and end months.
    auto range = CreateSpeedQuery(m_dm.DB);
    // The subquery supplies the project code as a row of its own, and the left joins hang on it.
    // The project's start and end months therefore arrive even when the month table is empty.
    range->SQL << QStringLiteral("SELECT MAX(a.Mon) AS Mx,MIN(a.Mon) AS Mn,MAX(p.StartMon) AS StartMon,"
                                 "MAX(p.EndMon) AS EndMon FROM (SELECT CAST(:Pr AS varchar(10)) AS Pr) x")
               << QStringLiteral("LEFT JOIN ") + QLatin1String(kMonthTable) + QStringLiteral(" a ON (true)")
               << QStringLiteral("LEFT JOIN Pr p ON (p.Pr=x.Pr)");
    range->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    range->Open();
    QDate mx = range->FieldByName(QStringLiteral("Mx")).AsDateTime().date();
    QDate mn = range->FieldByName(QStringLiteral("Mn")).AsDateTime().date();
    const QDate startMon = range->FieldByName(QStringLiteral("StartMon")).AsDateTime().date();
    const QDate endMon = range->FieldByName(QStringLiteral("EndMon")).AsDateTime().date();
    // The range is only ever widened here. A flow from March to August in a project running
    // January to June gives columns for January to August.
    if (endMon.isValid() && (!mx.isValid() || endMon > mx))
        mx = endMon;
    if (startMon.isValid() && (!mn.isValid() || mn > startMon))
        mn = startMon;
    // With a start month as the sole known date, the range becomes that one month.
    if (!mx.isValid())
        mx = mn;

    // Shared by the clause query and the totals query so that both join the same rows. The left
    // joins keep clauses that have no months, and the closing WHERE 1=1 gives the filters added
    // afterwards a condition to extend.
    auto fromLines = [](TQuery &q) {
        q.SQL.Add(QStringLiteral("FROM"));
        q.SQL.Add(QStringLiteral("TmpTkzTable a"));
        q.SQL.Add(QStringLiteral("LEFT OUTER JOIN"));
        q.SQL.Add(QLatin1String(kMonthTable) + QStringLiteral(" b"));
        q.SQL.Add(QStringLiteral("ON (a.Pr=b.Pr AND CAST(a.Sa AS varchar(10))=b.Sa)"));
        q.SQL.Add(QStringLiteral("LEFT OUTER JOIN"));
        q.SQL.Add(QStringLiteral("bdgSa c"));
        q.SQL.Add(QStringLiteral("ON (a.Pr=c.Pr AND a.Sa=c.Sa)"));
        q.SQL.Add(QStringLiteral("WHERE 1=1"));
    };

    taz.SQL.BeginUpdate();
    taz.SQL.Clear();
    // AdKo is paid so far, Notar is budget less paid, and Stia is budget less all months of the
    // flow. With Meudkan 1000, BtzBasis 300, BtzHit 100 and months summing to 900, they are 400,
    // 600 and 100.
    taz.SQL.Add(QStringLiteral("SELECT a.Pr AS Pr,a.Sa AS Sa,a.SaDisp AS SaDisp,a.Teur AS Teur,a.Meudkan AS Tkz,"
                               "(COALESCE(a.BtzBasis,0)+COALESCE(a.BtzHit,0)) AS AdKo,"
                               "(COALESCE(a.Meudkan,0)-COALESCE(a.BtzBasis,0)-COALESCE(a.BtzHit,0)) AS Notar,"
                               "COALESCE(a.Meudkan,0)-COALESCE(SUM(b.ThisMon),0) AS Stia"));
    addMonthColumns(taz, mn, mx);
    fromLines(taz);
    taz.SQL.EndUpdate();
    // The filters extend the WHERE clause, so they must come after the joins and before GROUP BY.
    AddBdgGrpFilter(taz);
    AddBdgSaTextFilter(taz);
    taz.SQL.Add(QStringLiteral("GROUP BY a.Pr,a.Sa,a.SaDisp,a.Teur,a.Meudkan,a.BtzBasis,a.BtzHit"));
    // This blank last line is reserved for the ordering and its index is recorded next. Lines
    // inserted above it later would make that index point to the wrong place.
    taz.SQL.Add(QString());
    taz.OrederByLineNum = taz.SQL.Count() - 1;
    taz.SetIndexFieldNames(QStringLiteral("Pr;SaDisp"));
    bindFilterParams(taz);

    // The totals of the clause table under the same filters.
    auto totals = NewNukTable(m_dm.DB);
    std::unique_ptr<TNukTable> ownTotals(totals);
    totals->SQL.BeginUpdate();
    // Summed without the month join on purpose: joined to three months, a clause with a budget of
    // 1000 would be counted as 3000.
    totals->SQL.Add(QStringLiteral("SELECT SUM(a.Meudkan) AS Tkz,SUM(COALESCE(a.BtzBasis,0)+COALESCE(a.BtzHit,0)) AS "
                                   "AdKo FROM TmpTkzTable a"));
    totals->SQL.Add(QStringLiteral("WHERE 1=1"));
    totals->SQL.EndUpdate();
    AddBdgGrpFilter(*totals);
    AddBdgSaTextFilter(*totals);
    bindFilterParams(*totals);
    totals->Open();
    // Held as a variant so that a null total, from no clauses or none with a budget, can be told
    // from a total of zero.
    const QVariant tkz = totals->FieldByName(QStringLiteral("Tkz")).Value();
    const double adko = totals->FieldByName(QStringLiteral("AdKo")).AsFloat();
    totals->Close();
    ownTotals.reset();

    sikum.SQL.BeginUpdate();
    sikum.SQL.Clear();
    // With no GROUP BY the aggregate yields exactly one row even when no clause passes the
    // filters. The budget and paid figures come in as parameters from the query above, and just
    // the months are summed here.
    sikum.SQL.Add(QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS SaDisp,CAST(:Teur AS varchar(150)) AS Teur,"
                                 "CAST(:Tkz AS double precision) AS Tkz,CAST(:Adko AS double precision) AS AdKo,"
                                 "CAST(:Notar AS double precision) AS Notar,"
                                 "(CAST(:Tkz AS double precision)-COALESCE(SUM(b.ThisMon),0)) AS Stia"));
    addMonthColumns(sikum, mn, mx);
    fromLines(sikum);
    sikum.SQL.EndUpdate();
    AddBdgGrpFilter(sikum);
    AddBdgSaTextFilter(sikum);
    sikum.SQL.Add(QString());
    sikum.OrederByLineNum = sikum.SQL.Count() - 1;
    bindFilterParams(sikum);
    sikum.ParamByName(QStringLiteral("Teur")).SetAsString(LangText("Total", "סה\"כ"));
    // A total of 1000 with 400 paid leaves 600. A null total stays null, which leaves Stia null as
    // well, while Notar becomes -400.
    if (tkz.isValid() && !tkz.isNull()) {
        sikum.ParamByName(QStringLiteral("Tkz")).SetAsFloat(tkz.toDouble());
        sikum.ParamByName(QStringLiteral("Notar")).SetAsFloat(tkz.toDouble() - adko);
    } else {
        sikum.ParamByName(QStringLiteral("Tkz")).Clear();
        sikum.ParamByName(QStringLiteral("Notar")).SetAsFloat(-adko);
    }
    sikum.ParamByName(QStringLiteral("Adko")).SetAsFloat(adko);
    sikum.Open();
    taz.Open();
}

// Reopens both datasets with their controls and the window's drawing held off. Drawing is switched
// back on by hand on both paths, and the guards enable the controls when the method ends, also
// after a failure.
void TDM_tkz::RefreshCashFlow()
{
    TControlsOff a(m_dm.Tb_bdgTaz), b(m_dm.Tb_bdgSikumTaz);
    Dialogs->SetCashFlowDrawing(false);
    try {
        OpenCashFlow();
    } catch (...) {
        Dialogs->SetCashFlowDrawing(true);
        throw;
    }
    Dialogs->SetCashFlowDrawing(true);
}

// Every field is locked first, then months strictly after the work month are opened if asked. With
// June as work month, June stays locked and July can be typed. Tb_bdgTazAfterPost saves by the
// same boundary, so the two must change together.
void TDM_tkz::setUpMonthFields(TDataSet &ds, const QDateTime &workMonth, bool writableAfterWorkMonth)
{
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField &f = ds.Fields(i);
        f.ReadOnly = true;
        f.Alignment = Qt::AlignCenter;
        if (f.IsNumeric())
            f.DisplayFormat = QStringLiteral("#,###");
        const QDate month = MonthOfField(f);
        if (!month.isValid())
            continue;
        f.DisplayLabel = MonthYearShortStr(QDateTime(month, QTime(0, 0)));
        f.DisplayWidth = 10;
        if (writableAfterWorkMonth && month > workMonth.date())
            f.ReadOnly = false;
    }
}

namespace {

void labelClauseFields(TDataSet &ds, bool project)
{
    struct L
    {
        const char *name;
        int width;
        const char *en;
        const char *he;
    };
    const L labels[] = {{"SaDisp", 10, "Item", "סעיף"},      {"Pr", 10, "Project", "פרויקט"},
                        {"Teur", 20, "Description", "תאור"}, {"Tkz", 14, "Dizidu", "תקציב"},
                        {"AdKo", 14, "Paid", "שולם עד כה"},  {"Notar", 14, "Left", "נותר"},
                        {"Stia", 14, "Deviation", "סטיה"}};
    for (const L &l : labels) {
        // The Pr column gets no label when project is false, as both callers here ask. Columns the
        // dataset lacks are passed over.
        if (!project && QLatin1String(l.name) == QLatin1String("Pr"))
            continue;
        if (TField *f = ds.FindField(QLatin1String(l.name))) {
            f->DisplayLabel = LangText(l.en, l.he);
            f->DisplayWidth = l.width;
        }
    }
}

} // namespace

void TDM_tkz::Tb_bdgTazAfterOpen(TDataSet &dataSet)
{
    // Amounts as the budget window shows them (in thousands when asked);
    // typed amounts are stored as typed.
    m_dm.Ui().HookAmountGetText(dataSet);
    setUpMonthFields(dataSet, m_cashFlowWorkMonth.isValid() ? m_cashFlowWorkMonth : DiziduWorkMonth(), true);
    labelClauseFields(dataSet, false);
    // Hidden but still needed in the dataset: the write-back reads Pr and Sa as the key of the
    // edited row.
    for (const char *name : {"Pr", "Sa"})
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->Visible = false;
}

void TDM_tkz::Tb_bdgSikumTazAfterOpen(TDataSet &dataSet)
{
    TControlsOff off(&dataSet);
    // The totals row shows thousands with the rows.
    m_dm.Ui().HookAmountGetText(dataSet);
    // No month is writable in the totals row; its figures change through Tb_bdgTazAfterPost or a
    // reopening.
    setUpMonthFields(dataSet, m_cashFlowWorkMonth, false);
    labelClauseFields(dataSet, false);
}

// ---------------------------------------------------------------- write-back

void TDM_tkz::Tb_bdgTazAfterPost(TDataSet &dataSet)
{
    // Saves a posted row by replacing its plan after the work month, then adjusts the row and the
    // totals in memory, so the flow need not be reopened after each edit.
    const QDateTime work = m_cashFlowWorkMonth.isValid() ? m_cashFlowWorkMonth : DiziduWorkMonth();
    const QString pr = dataSet.FieldByName(QStringLiteral("Pr")).AsString();
    const qint64 sa = dataSet.FieldByName(QStringLiteral("Sa")).AsInteger();
    const QString sp = CurrentText(m_dm.Tb_SpWA2, "Sp");
    QList<QDate> months;
    QList<double> values;
    double planned = 0;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &f = dataSet.Fields(i);
        const QDate month = MonthOfField(f);
        if (!month.isValid())
            continue;
        // The sum takes in all months, also those up to the work month, because Stia is budget
        // less the whole flow. With May 100, June 50 as work month and July 200, planned is 350
        // but only July is written back.
        if (!f.IsNull())
            planned += f.AsFloat();
        // The months up to the work month are not the user's to replace:
        // they keep their plan (which the allocation sums) untouched.
        if (month <= work.date() || f.IsNull())
            continue;
        months << month;
        values << f.AsFloat();
    }
    // The row's planned months as the month table held them: the totals
    // row follows by the difference.
    QHash<QDate, double> before;
    {
        // Must run before the batch below, which overwrites these rows with the new amounts.
        auto old = CreateSpeedQuery(m_dm.DB);
        old->SQL << QStringLiteral("SELECT Mon,ThisMon FROM ") + QLatin1String(kMonthTable)
                        + QStringLiteral(" WHERE Pr=:Pr AND Sa=CAST(:Sa AS varchar(10)) AND Mon>:WorkMon");
        old->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        old->ParamByName(QStringLiteral("Sa")).SetAsInteger(sa);
        old->ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(work);
        old->Open();
        for (; !old->Eof(); old->Next())
            before[old->FieldByName(QStringLiteral("Mon")).AsDateTime().date()] +=
                old->FieldByName(QStringLiteral("ThisMon")).AsFloat();
    }
    // Replaces the future months both in the plan and in the month table. Keeping the month table
    // in step lets the next edit of this row compare with the right old amounts. The plan is
    // replaced for the current space alone, while the month table has no space column. With all
    // future months cleared, the inserts add nothing.
    auto batch = CreateSpeedQuery(m_dm.DB);
    batch->SQL << QStringLiteral("DELETE FROM bdgTazrim WHERE Pr=:Pr AND Sa=:Sa AND Sp=:Sp AND Mon>:WorkMon;")
               << QStringLiteral("INSERT INTO bdgTazrim (Pr,Sa,Sp,Mon,ThisMon) SELECT :Pr,:Sa,:Sp,u.m,u.v FROM "
                                 "unnest(CAST(:Mons AS timestamp(0)[]),CAST(:Vals AS double precision[])) AS u(m,v);")
               << QStringLiteral("DELETE FROM ") + QLatin1String(kMonthTable)
                      + QStringLiteral(" WHERE Pr=:Pr AND Sa=CAST(:Sa AS varchar(10)) AND Mon>:WorkMon;")
               << QStringLiteral("INSERT INTO ") + QLatin1String(kMonthTable)
                      + QStringLiteral(" (Pr,Sa,Mon,ThisMon) SELECT :Pr,CAST(:Sa AS varchar(10)),u.m,u.v FROM "
                                       "unnest(CAST(:Mons AS timestamp(0)[]),CAST(:Vals AS double precision[])) "
                                       "AS u(m,v);");
    batch->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    batch->ParamByName(QStringLiteral("Sa")).SetAsInteger(sa);
    batch->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    batch->ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(work);
    batch->ParamByName(QStringLiteral("Mons")).SetAsString(timestampArray(months));
    batch->ParamByName(QStringLiteral("Vals")).SetAsString(floatArray(values));
    runInTransaction(m_dm.DB, [&] { batch->ExecSQL(); });
    // The row's deviation follows its months at once.
    if (TField *stia = dataSet.FindField(QStringLiteral("Stia"))) {
        // A missing budget counts as zero, as in the query: 1000 with 900 planned gives 100, and
        // no budget gives -900.
        const TField &tkz = dataSet.FieldByName(QStringLiteral("Tkz"));
        dataSet.StoreCurrentValue(stia->Index(), QVariant((tkz.IsNull() ? 0.0 : tkz.AsFloat()) - planned));
    }
    // So do the totals row's months and deviation.
    TNukTable &sikum = *m_dm.Tb_bdgSikumTaz;
    if (&dataSet == m_dm.Tb_bdgTaz && sikum.Active() && !sikum.IsEmpty()) {
        // New amount less old, by month. July going from 200 to 250 gives +50, and clearing it
        // gives -200, since a month missing from the new list keeps only its subtraction.
        QHash<QDate, double> delta;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            delta[it.key()] -= it.value();
        for (int i = 0; i < months.size(); ++i)
            delta[months[i]] += values[i];
        double total = 0;
        for (auto it = delta.cbegin(); it != delta.cend(); ++it) {
            if (it.value() == 0)
                continue;
            // Counted before looking for a column, because the deviation covers every changed
            // month, shown or not.
            total += it.value();
            if (TField *f = sikum.FindField(MonthFieldName(it.key())))
                sikum.StoreCurrentValue(f->Index(), QVariant((f->IsNull() ? 0.0 : f->AsFloat()) + it.value()));
        }
        TField *stia = sikum.FindField(QStringLiteral("Stia"));
        // More planned means less deviation, so +50 in the months takes 50 off. A null Stia means
        // there is no budget total and stays null.
        if (stia && !stia->IsNull() && total != 0)
            sikum.StoreCurrentValue(stia->Index(), QVariant(stia->AsFloat() - total));
    }
    MarkDiziduChanged();
}

// ---------------------------------------------------------------- spreading

bool TDM_tkz::SpreadCashFlow()
{
    // Spreading writes into the chosen space as editing does: none chosen,
    // the editing rule refuses.
    m_dm.Spaces->Tb_bdgTazBeforeEdit(*m_dm.Tb_bdgTaz);
    TTazrimSpread choice;
    choice.start = MidMonth(QDate::currentDate());
    // The project's end month is handed to the dialog only if it is a valid date; otherwise
    // projectEnd keeps its initial value.
    const QVariant end = GetPrValue(m_dm.DB, QStringLiteral("EndMon"), currentProject());
    if (end.toDateTime().isValid())
        choice.projectEnd = MidMonth(end.toDateTime().date());
    if (!Dialogs->AskSpread(choice))
        return false;
    return SpreadCashFlowWith(choice);
}

bool TDM_tkz::SpreadCashFlowWith(const TTazrimSpread &choice)
{
    // Asked here as well, because this method can be called directly with a ready choice, without
    // passing through SpreadCashFlow.
    m_dm.Spaces->Tb_bdgTazBeforeEdit(*m_dm.Tb_bdgTaz);
    // An interval of zero would put all periods of a clause on one month, and PostgreSQL refuses
    // an ON CONFLICT update that meets the same row twice in one statement.
    if (choice.interval <= 0) {
        m_dm.Ui().ShowMessage(LangText("Number of months to be a positive number", "מרווח חודשים חייב להיות גדול מאפס"));
        throw NukAbort();
    }
    TNukTable &taz = *m_dm.Tb_bdgTaz;
    // Nothing to spread is not an error, just false. The test on periods also keeps the division
    // by N below from dividing by zero.
    if (choice.periods <= 0 || !taz.Active() || taz.IsEmpty())
        return false;
    const QString pr = currentProject();
    const QString sp = CurrentText(m_dm.Tb_SpWA2, "Sp");
    const QVariant remembered = taz.FieldByName(QStringLiteral("Sa")).Value();

    // The rows and their amounts, as the flow shows them.
    QStringList sas;
    QList<double> amounts;
    // Adds one entry to each list on every call, so clause and amount stay at the same position
    // for unnest. A typed amount goes to each row in full: 1200 over three rows means 1200 for
    // each.
    auto take = [&] {
        sas << QString::number(taz.FieldByName(QStringLiteral("Sa")).AsInteger());
        switch (choice.amount) {
        case TTazrimSpread::Amount::Stia:
            amounts << taz.FieldByName(QStringLiteral("Stia")).AsFloat();
            break;
        case TTazrimSpread::Amount::Tkz:
            amounts << taz.FieldByName(QStringLiteral("Tkz")).AsFloat();
            break;
        case TTazrimSpread::Amount::Typed:
            amounts << choice.typed;
            break;
        }
    };
    {
        TControlsOff a(&taz), b(m_dm.Tb_bdgSikumTaz);
        // Reading all rows moves the cursor, so the controls are off and the row the user stood on
        // is found again afterwards.
        if (choice.allRows) {
            for (taz.First(); !taz.Eof(); taz.Next())
                take();
            taz.Locate(QStringLiteral("Sa"), remembered);
        } else {
            take();
        }
    }

    auto batch = CreateSpeedQuery(m_dm.DB);
    // The deletion goes by project and clause alone, whatever the space or month of the planned
    // amounts.
    if (choice.deleteExisting)
        batch->SQL << QStringLiteral("DELETE FROM bdgTazrim WHERE Pr=:Pr AND Sa = ANY (CAST(:Sas AS integer[]));");
    // An amount of 1200 over 4 periods with an interval of 3, starting in January, puts 300 in
    // January, April, July and October. Where the plan already holds an amount for that clause,
    // space and month, the share is added: 50 becomes 350.
    batch->SQL << QStringLiteral("INSERT INTO bdgTazrim (Pr,Sa,Sp,Mon,ThisMon)")
               << QStringLiteral("SELECT :Pr,r.sa,:Sp,CAST(:Start AS timestamp(0))+make_interval(months => g.i*:Step),"
                                 "r.amount/:N")
               << QStringLiteral("FROM unnest(CAST(:Sas AS integer[]),CAST(:Amounts AS double precision[])) AS "
                                 "r(sa,amount)")
               << QStringLiteral("CROSS JOIN generate_series(0,:N-1) AS g(i)")
               << QStringLiteral("ON CONFLICT (Pr,Sa,Sp,Mon) DO UPDATE SET ThisMon=COALESCE(bdgTazrim.ThisMon,0)+"
                                 "EXCLUDED.ThisMon;");
    batch->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    batch->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    // Brought to mid-month so that the new rows meet the existing ones on the same month key and
    // fall into the month columns.
    batch->ParamByName(QStringLiteral("Start")).SetAsDateTime(QDateTime(MidMonth(choice.start), QTime(0, 0)));
    batch->ParamByName(QStringLiteral("Step")).SetAsInteger(choice.interval);
    batch->ParamByName(QStringLiteral("N")).SetAsInteger(choice.periods);
    batch->ParamByName(QStringLiteral("Sas")).SetAsString(QLatin1Char('{') + sas.join(QLatin1Char(',')) + QLatin1Char('}'));
    batch->ParamByName(QStringLiteral("Amounts")).SetAsString(floatArray(amounts));
    // Deletion and insertion share one transaction, so a failed insert also brings back the
    // deleted plan.
    runInTransaction(m_dm.DB, [&] { batch->ExecSQL(); });
    MarkDiziduChanged();

    // The spreading wrote to bdgTazrim only, so the month table and both datasets are rebuilt from
    // it. Reopening loses the cursor, hence the second search for the remembered clause.
    RefreshCashFlow();
    if (remembered.isValid())
        m_dm.Tb_bdgTaz->Locate(QStringLiteral("Sa"), remembered);
    return true;
}

// ---------------------------------------------------------------- hooks

void TDM_tkz::RefreshBdgSa() { RefreshBdgSa(DiziduWorkMonth()); }

// Ties the datasets to the methods above. It has to run before the first OpenCashFlow, since month
// labels, locking and write-back all come from these handlers. They capture this object, which
// must therefore live as long as they can fire.
void TDM_tkz::hookCashFlow()
{
    TDM &dm = m_dm;
    TNukTable &taz = *dm.Tb_bdgTaz;
    taz.AfterOpen = [this](TDataSet &ds) { Tb_bdgTazAfterOpen(ds); };
    taz.AfterPost = [this](TDataSet &ds) { Tb_bdgTazAfterPost(ds); };
    taz.BeforeEdit = [this](TDataSet &ds) { m_dm.Spaces->Tb_bdgTazBeforeEdit(ds); };
    // Rows are the clauses: never added or removed here.
    taz.BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    // Throwing from the Before handler stops the operation before a row is touched.
    taz.BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    dm.Tb_bdgSikumTaz->AfterOpen = [this](TDataSet &ds) { Tb_bdgSikumTazAfterOpen(ds); };
    dm.Tb_TazEirgun->AfterOpen = [this](TDataSet &ds) { Tb_TazEirgunAfterOpen(ds); };
    dm.Tb_TazTotEirgun->AfterOpen = [this](TDataSet &ds) { Tb_TazTotEirgunAfterOpen(ds); };
    // A field that Tb_Pr does not have at this moment is skipped silently, so its fields must
    // exist before the hooks are set for months to show and be typed as month texts.
    for (const char *name : {"StartMon", "EndMon"})
        if (TField *f = dm.Tb_Pr->FindField(QLatin1String(name))) {
            f->OnGetText = [](TField &s, QString &t, bool d) { Tb_PrStartMonGetText(s, t, d); };
            f->OnSetText = [](TField &s, const QString &t) { Tb_PrStartMonSetText(s, t); };
        }
}
