// TDM_tkz, the company views: the budget of every active project the user
// may see (one row per project, with its totals row) and their cash flow
// over the twelve months of a year. The company, district and top-project
// filters reach the server as bound values.
#include "DM_tkz.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/ExecutionTables.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/Field.h"

namespace {

// BuildCompanyDiziduTable fills this table. The budget rows, their totals row and the cash flow
// queries all read it under this one name, so a rename here reaches them together.
const char *const kCompanyTable = "TmpTkzTableEirgun";
const char *const kCompanyFlowTable = "EirgunTmpTazrimLefiMonTable";

bool isSet(const QVariant &v) { return v.isValid() && !v.isNull(); }

// Every clause build needs a project: none visible gives an impossible one,
// so the tables exist and stay empty.
QStringList orNone(QStringList projects)
{
    if (projects.isEmpty())
        projects << QString();
    return projects;
}

// The budget sums of the company table over active projects, after the
// statement's own first columns: the per-project rows and their totals row
// differ only in those and in the grouping.
void addCompanySums(TNukTable &ds)
{
    // Columns start with a comma because the caller has already added the first SELECT line.
    // Called before that line, the statement would not parse.
    ds.SQL.Add(QStringLiteral(",SUM(a.Hoz) AS Hoz,SUM(a.HozNotar) AS HozNotar,SUM(a.HozMekori) AS HozMekori,"
                              "SUM(a.LeloKisuy) AS LeloKisuy"));
    ds.SQL.Add(QStringLiteral(",SUM(a.BtzBasis) AS BtzBasis,SUM(a.BtzHit) AS BtzHit,SUM(a.BtzTash) AS BtzTash"));
    // Basis paid as a percentage of contracts plus uncovered amounts. With BtzBasis 50, Hoz 150
    // and LeloKisuy 50 the result is 50/200*100 = 25. A zero divisor yields NULL, which stays NULL
    // after the *100, so the column is empty instead of the query failing on a division by zero.
    ds.SQL.Add(QStringLiteral(",CASE WHEN SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0))=0 THEN NULL ELSE "
                              "SUM(a.BtzBasis)/SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0)) END*100 AS AhuzBtz"));
    ds.SQL.Add(QStringLiteral(",SUM(a.Allocation) AS Allocation"));
    // Each column is coalesced before the arithmetic, since a single NULL would make the whole
    // expression NULL and SUM would then skip that row. With Hoz 80, LeloKisuy NULL and Meudkan
    // 100 the row still contributes -20.
    ds.SQL.Add(QStringLiteral("        ,SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0)-COALESCE(a.Meudkan,0)) AS StiatHoz"));
    ds.SQL.Add(QStringLiteral("        ,SUM(COALESCE(a.BtzBasis,0)+COALESCE(a.BtzHit,0)-COALESCE(a.Allocation,0)) AS "
                              "StiatBtz"));
    ds.SQL.Add(QStringLiteral("FROM ") + QLatin1String(kCompanyTable) + QStringLiteral(" a"));
    ds.SQL.Add(QStringLiteral("INNER JOIN"));
    ds.SQL.Add(QStringLiteral("  Pr b"));
    ds.SQL.Add(QStringLiteral("ON (a.Pr=b.Pr)"));
    // The WHERE comes last so that addCompanyFilter can append conditions beginning with AND
    // straight after this call.
    ds.SQL.Add(QStringLiteral("WHERE b.Active=1"));
}

} // namespace

// Gives the codes of the active projects that ProjectFilter lets through, in code order. The
// filter text goes into the SQL first and its parameters are bound afterwards, so the two calls on
// Projects belong together. An empty list is a normal result here; callers that build tables pass
// it through orNone.
QStringList TDM_tkz::CompanyProjects() const
{
    auto q = CreateSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Pr FROM Pr WHERE Active=1 AND ") + m_dm.Projects->ProjectFilter()
                  + QStringLiteral(" ORDER BY Pr");
    m_dm.Projects->BindProjectFilter(q->Parameters);
    q->Open();
    QStringList projects;
    // Next is called after the current row has been taken, so the first row is not lost. The Eof
    // test in front keeps the do-while from reading a field when the query returned nothing.
    if (!q->Eof()) {
        do
            projects << q->FieldByName(QStringLiteral("Pr")).AsString();
        while (q->Next());
    }
    return projects;
}

// Adds one AND condition for each filter that is set and binds its value at once. The statement
// must already have a WHERE, and alias must name a joined Pr table, because the filter columns are
// taken from there. With only mahoz set to 3 and alias b, the added line is "AND CAST(b.Mahoz AS
// varchar(20))=:FMahoz" with the text "3" bound to it.
void TDM_tkz::addCompanyFilter(TQuery &query, const QString &alias, const TCompanyFilter &filter, const QString &lead)
{
    // The column names are constants of this table, which is why they may be joined into the SQL
    // text while the values may not. The values are held by reference and are read only during
    // this call.
    const struct
    {
        const char *column;
        const QVariant &value;
    } filters[] = {{"Hevra", filter.hevra}, {"Mahoz", filter.mahoz}, {"Grp", filter.grp}};
    for (const auto &f : filters) {
        if (!isSet(f.value))
            continue;
        const QString name = QLatin1String(f.column);
        // Compared as text: whatever the picker holds is only ever a value.
        query.SQL.Add(lead + QStringLiteral("AND CAST(") + alias + QLatin1Char('.') + name
                      + QStringLiteral(" AS varchar(20))=:F") + name);
        query.ParamByName(QStringLiteral("F") + name).SetAsString(f.value.toString());
    }
}

// Must run before OpenCompanyDizidu, OpenCompanyDiziduTotals and OpenCompanyCashFlow, since all
// three select from the table it builds. The company filters are not applied here: they are
// conditions of those later queries, so changing a filter needs a reopen and not a rebuild.
void TDM_tkz::BuildCompanyDiziduTable(const QDateTime &workMonth)
{
    TExecutionScope scope;
    scope.onePr = false;
    scope.projects = orNone(CompanyProjects());
    m_bills.BuildDiziduTable(scope, QLatin1String(kCompanyTable), workMonth);
}

// Opens one row per project. Pr is the grouping key, and MAX(b.Teur) just picks the single
// description that the project has, as the column would otherwise have to be grouped too.
void TDM_tkz::OpenCompanyDizidu(const TCompanyFilter &filter)
{
    TNukTable &ds = *m_dm.Tb_bdgEirgun;
    ds.Close();
    ds.SQL.BeginUpdate();
    ds.SQL.Clear();
    ds.SQL.Add(QStringLiteral("SELECT a.Pr AS Pr,MAX(b.Teur) AS Teur,SUM(a.Basis) AS Basis,SUM(a.Shinuyim) AS "
                              "Shinuyim,SUM(a.Meudkan) AS Meudkan"));
    addCompanySums(ds);
    ds.SQL.EndUpdate();
    // Added after the WHERE from addCompanySums and before the GROUP BY; in any other place the
    // conditions would break the statement.
    addCompanyFilter(ds, QStringLiteral("b"), filter, QString());
    ds.SQL.Add(QStringLiteral("GROUP BY a.Pr"));
    ds.SQL.Add(QString());
    // Zero-based index of the empty last line, taken from the count because the filters vary the
    // length. Without filters there are 14 lines and the index is 13; with one filter it is 14.
    // Nothing may be inserted above that line afterwards.
    ds.OrederByLineNum = ds.SQL.Count() - 1;
    ds.SetIndexFieldNames(QStringLiteral("Pr"));
    ds.Open();
}

// Uses the same sums, table and filters as OpenCompanyDizidu but has no GROUP BY, so the result is
// one row covering the projects shown there. Both must be opened with the same filter, or the
// total will not match the rows above it.
void TDM_tkz::OpenCompanyDiziduTotals(const TCompanyFilter &filter)
{
    TNukTable &ds = *m_dm.Tb_bdgEirgunTot;
    ds.Close();
    ds.SQL.BeginUpdate();
    ds.SQL.Clear();
    // The typed NULLs stand in for the project columns, so this row has the same column names and
    // order as the project rows.
    ds.SQL.Add(QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(NULL AS varchar(50)) AS Teur,SUM(a.Basis) "
                              "AS Basis,SUM(a.Shinuyim) AS Shinuyim,SUM(a.Meudkan) AS Meudkan"));
    addCompanySums(ds);
    ds.SQL.EndUpdate();
    addCompanyFilter(ds, QStringLiteral("b"), filter, QString());
    ds.SQL.Add(QString());
    ds.OrederByLineNum = ds.SQL.Count() - 1;
    ds.SetIndexFieldNames(QString());
    ds.Open();
}

// Same project scope as BuildCompanyDiziduTable, written to the flow table that
// OpenCompanyCashFlow joins. Building both for the same workMonth keeps budget and months
// comparable.
void TDM_tkz::BuildCompanyCashFlowTable(const QDateTime &workMonth)
{
    BuildTazrimByMonthTable(false, orNone(CompanyProjects()), QString(), false, QLatin1String(kCompanyFlowTable), true,
                            workMonth);
}

// Opens the project rows and the totals row for one year and returns the sum of that year's
// months. Both company tables must be built first: budget and paid amounts come from one, monthly
// amounts from the other.
double TDM_tkz::OpenCompanyCashFlow(int year, const TCompanyFilter &filter)
{
    TNukTable &taz = *m_dm.Tb_TazEirgun;
    TNukTable &tot = *m_dm.Tb_TazTotEirgun;
    // Keeps both datasets' controls disabled until the function is left. The destructor enables
    // them again on an exception too, for instance when a query fails to open.
    struct TOff
    {
        TDataSet *a, *b;
        TOff(TDataSet *x, TDataSet *y) : a(x), b(y)
        {
            a->DisableControls();
            b->DisableControls();
        }
        ~TOff()
        {
            a->EnableControls();
            b->EnableControls();
        }
    } off(&taz, &tot);
    taz.Close();
    tot.Close();
    // The dates serve both as the range for the month columns and as the inclusive bounds of the
    // year's total below.
    const QDate first(year, 1, 15), last(year, 12, 15);
    const QString flow = QLatin1String(kCompanyFlowTable);

    taz.SQL.BeginUpdate();
    taz.SQL.Clear();
    // The budget side has one row per project, but the join to the flow repeats it for each flow
    // row. MAX takes the repeated value once where SUM would multiply it; only ThisMon is really
    // summed. A Tkz of 1200 and twelve months of 90 give Stia 1200-1080 = 120.
    taz.SQL.Add(QStringLiteral("SELECT a.Pr AS Pr,MAX(c.Teur) AS Teur,MAX(a.Tkz) AS Tkz,MAX(a.Adko) AS Adko,"
                               "MAX(a.Notar) AS Notar,MAX(COALESCE(a.Tkz,0))-COALESCE(SUM(b.ThisMon),0) AS Stia"));
    addMonthColumns(taz, first, last);
    taz.SQL.Add(QStringLiteral("FROM"));
    taz.SQL.Add(QStringLiteral("   (SELECT Pr,SUM(Meudkan) AS Tkz,SUM(COALESCE(BtzBasis,0)+COALESCE(BtzHit,0)) AS "
                               "AdKo,SUM(COALESCE(Meudkan,0)-COALESCE(BtzBasis,0)-COALESCE(BtzHit,0)) AS Notar FROM"));
    taz.SQL.Add(QStringLiteral("    ") + QLatin1String(kCompanyTable));
    taz.SQL.Add(QStringLiteral("    WHERE 1=1"));
    taz.SQL.Add(QStringLiteral("    GROUP BY Pr) a"));
    taz.SQL.Add(QStringLiteral("INNER JOIN"));
    taz.SQL.Add(QStringLiteral("  Pr c"));
    taz.SQL.Add(QStringLiteral("ON (a.Pr=c.Pr)"));
    // An outer join keeps a project that has a budget but no flow rows. Its deviation is then the
    // full budget, since the missing sum counts as 0.
    taz.SQL.Add(QStringLiteral("LEFT OUTER JOIN"));
    taz.SQL.Add(QStringLiteral("  ") + flow + QStringLiteral(" b"));
    taz.SQL.Add(QStringLiteral("ON (a.Pr=b.Pr)"));
    taz.SQL.Add(QStringLiteral("WHERE 1=1"));
    taz.SQL.EndUpdate();
    addCompanyFilter(taz, QStringLiteral("c"), filter, QString());
    taz.SQL.Add(QStringLiteral("GROUP BY a.Pr"));
    taz.SQL.Add(QString());
    taz.OrederByLineNum = taz.SQL.Count() - 1;
    taz.SetIndexFieldNames(QStringLiteral("Pr"));

    // The company's budget and paid so far, under the same filters.
    auto sums = CreateSpeedQuery(m_dm.DB);
    sums->SQL << QStringLiteral("SELECT SUM(Meudkan) AS Tkz,SUM(COALESCE(BtzBasis,0)+COALESCE(BtzHit,0)) AS AdKo FROM ")
                     + QLatin1String(kCompanyTable) + QStringLiteral(" a")
              << QStringLiteral("INNER JOIN Pr c ON (a.Pr=c.Pr)") << QStringLiteral("WHERE 1=1");
    {
        // addCompanyFilter writes to a TQuery, so a temporary one collects the condition lines and
        // values, which are then copied across. The SQL lines go over before the values because
        // ParamByName needs the names in the statement.
        TQuery holder;
        addCompanyFilter(holder, QStringLiteral("c"), filter, QStringLiteral("  "));
        sums->SQL << holder.SQL.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (int i = 0; i < holder.ParamCount(); ++i)
            sums->ParamByName(holder.Params().Items(i).Name()).SetValue(holder.Params().Items(i).Value());
    }
    sums->Open();
    // A NULL budget is kept as an invalid QVariant, apart from a budget of 0, so that the totals
    // row can show it empty.
    const QVariant tkz = sums->FieldByName(QStringLiteral("Tkz")).IsNull()
                             ? QVariant()
                             : QVariant(sums->FieldByName(QStringLiteral("Tkz")).AsFloat());
    const double adko = sums->FieldByName(QStringLiteral("AdKo")).AsFloat();

    tot.SQL.BeginUpdate();
    tot.SQL.Clear();
    // Budget and paid amounts come in as parameters rather than through a join with the flow,
    // where they would be repeated for every month. The casts give the parameters a type, which a
    // bare parameter in a select list does not have.
    tot.SQL.Add(QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(:Teur AS varchar(50)) AS Teur,"
                               "CAST(:Tkz AS double precision) AS Tkz,CAST(:Adko AS double precision) AS AdKo,"
                               "CAST(:Notar AS double precision) AS Notar,"
                               "(CAST(:Tkz AS double precision)-SUM(b.ThisMon)) AS Stia"));
    addMonthColumns(tot, first, last);
    tot.SQL.Add(QStringLiteral("FROM"));
    tot.SQL.Add(QStringLiteral("  ") + flow + QStringLiteral(" b"));
    tot.SQL.Add(QStringLiteral("INNER JOIN"));
    tot.SQL.Add(QStringLiteral("  Pr c"));
    tot.SQL.Add(QStringLiteral("ON (b.Pr=c.Pr)"));
    tot.SQL.Add(QStringLiteral("WHERE 1=1"));
    tot.SQL.EndUpdate();
    addCompanyFilter(tot, QStringLiteral("c"), filter, QString());
    tot.SQL.Add(QString());
    tot.OrederByLineNum = tot.SQL.Count() - 1;
    tot.ParamByName(QStringLiteral("Teur")).SetAsString(LangText("Total", "סה\"כ"));
    // Notar is the budget less what was paid: 1000 and 300 give 700. Without a budget Tkz stays
    // NULL and Notar becomes -300, as if the budget were 0.
    if (tkz.isValid()) {
        tot.ParamByName(QStringLiteral("Tkz")).SetAsFloat(tkz.toDouble());
        tot.ParamByName(QStringLiteral("Notar")).SetAsFloat(tkz.toDouble() - adko);
    } else {
        tot.ParamByName(QStringLiteral("Tkz")).Clear();
        tot.ParamByName(QStringLiteral("Notar")).SetAsFloat(-adko);
    }
    tot.ParamByName(QStringLiteral("Adko")).SetAsFloat(adko);
    taz.Open();
    tot.Open();

    // The year's total.
    auto year_ = CreateSpeedQuery(m_dm.DB);
    // Months outside the bounds add 0 through the CASE. The same Pr join and filters as above keep
    // the returned figure on the same projects as the totals row.
    year_->SQL << QStringLiteral("SELECT SUM(CASE WHEN a.Mon<=:Last AND a.Mon>=:First THEN a.ThisMon ELSE 0 END) AS tot "
                                 "FROM ")
                      + flow + QStringLiteral(" a")
               << QStringLiteral("INNER JOIN Pr c ON (a.Pr=c.Pr)") << QStringLiteral("WHERE 1=1");
    {
        TQuery holder;
        addCompanyFilter(holder, QStringLiteral("c"), filter, QStringLiteral("  "));
        year_->SQL << holder.SQL.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (int i = 0; i < holder.ParamCount(); ++i)
            year_->ParamByName(holder.Params().Items(i).Name()).SetValue(holder.Params().Items(i).Value());
    }
    year_->ParamByName(QStringLiteral("First")).SetAsDateTime(QDateTime(first, QTime(0, 0)));
    year_->ParamByName(QStringLiteral("Last")).SetAsDateTime(QDateTime(last, QTime(0, 0)));
    year_->Open();
    return year_->FieldByName(QStringLiteral("tot")).AsFloat();
}

void TDM_tkz::Tb_TazEirgunAfterOpen(TDataSet &dataSet)
{
    // No write-back exists for the company's months: they stay read-only
    // rather than take edits that would be lost.
    setUpMonthFields(dataSet, QDateTime(), false);
    struct L
    {
        const char *name;
        int width;
        const char *en;
        const char *he;
    };
    const L labels[] = {{"Pr", 10, "Project", "פרויקט"}, {"Teur", 20, "Description", "תאור"},
                        {"Tkz", 14, "Dizidu", "תקציב"},  {"AdKo", 14, "Paid", "שולם עד כה"},
                        {"Notar", 14, "Left", "נותר"},   {"Stia", 14, "Deviation", "סטיה"}};
    for (const L &l : labels)
        if (TField *f = dataSet.FindField(QLatin1String(l.name))) {
            f->DisplayLabel = LangText(l.en, l.he);
            f->DisplayWidth = l.width;
        }
}

void TDM_tkz::Tb_TazTotEirgunAfterOpen(TDataSet &dataSet) { setUpMonthFields(dataSet, QDateTime(), false); }
