/*
 * Builds a printed page at run time that sets each resource's budgeted quantity and cost against
 * what was used, up to one saved control month. CreateDiziduControlReport picks the month, runs
 * one joined query, feeds it through a data source to a grid on a panel of its own and lets
 * GridReport turn that grid into the report it returns. All of these live in one file-wide page
 * object, so the returned pointer holds only until the next page is built or
 * FreeDiziduControlReport is called. The month is kept apart from the page and can still be read
 * after the page is gone.
 */
#include "TkzForHozaot.h"

#include "NukQuickRep.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/QuickRep.h"
#include "ui/grid/NukGrid.h"

#include <QWidget>
#include <memory>

namespace {

// What the page owns while it exists.
struct TControlPage
{
    // The panel has no parent widget, so this pointer alone frees it, and the grid with it; that
    // is why the grid below is a plain pointer.
    std::unique_ptr<QWidget> panel;
    TNukGrid *grid = nullptr; // the panel's child
    std::unique_ptr<TQuery> query;
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<TNukQuickRep> report;
    QDateTime month;
};

// Freed by FreeDiziduControlReport or by the next page; never by the
// program's exit, when the application that owns the widgets is gone.
TControlPage *s_page = nullptr;
// Set only once a page has been built: a call that finds no saved month returns earlier and leaves
// the previous month standing.
QDateTime s_month;

// The resources travel as one bound text split into an array inside the
// statement: a separator no resource code holds.
const QChar kSeparator(0x1F);

// MAX or MIN without GROUP BY gives exactly one row, so the field is read without an end-of-data
// test; when no month matches, its value is NULL, which is what the caller checks. The statement
// passed in must use the parameters Pr and Mon and name its result Mon.
QVariant controlMonth(TDatabase *database, const QString &pr, const QDateTime &month, const char *sql)
{
    auto q = NewQueryOnConnection(&RequireConnection(database));
    q->SQL.Assign({QLatin1String(sql)});
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Mon")).SetValue(month);
    q->Open();
    return q->FieldByName(QStringLiteral("Mon")).Value();
}

} // namespace

TQuickRep *CreateDiziduControlReport(TDatabase *database, const QString &pr, const QStringList &resources, bool withPercent,
                                     const QDateTime &month)
{
    // The old page goes first, even when no new one follows, so a pointer to it is dead after this
    // call whatever is returned.
    FreeDiziduControlReport(nullptr);
    // With months 1, 3 and 5 saved, asking for month 4 finds 3 here; asking for a month before 1
    // finds nothing here and takes 1 from the second statement.
    QVariant mon = controlMonth(database, pr, month, "SELECT MAX(Mon) as Mon FROM ControlRep_SavedInfo WHERE Pr=:Pr AND Mon<=:Mon");
    if (!mon.isValid() || mon.isNull())
        mon = controlMonth(database, pr, month, "SELECT MIN(Mon) as Mon FROM ControlRep_SavedInfo WHERE Pr=:Pr AND Mon>:Mon");
    if (!mon.isValid() || mon.isNull())
        return nullptr;
    // Held by a unique_ptr until the end, so an exception while the query opens or the grid is
    // built frees the half-made page and s_page stays null.
    auto page = std::make_unique<TControlPage>();
    page->month = mon.toDateTime();
    page->query = NewQueryOnConnection(&RequireConnection(database));
    // The deviation is budget less use: 200 budgeted with 150 used gives 50, and overspending
    // comes out negative.
    QStringList sql{QStringLiteral("SELECT x.Mash as Mash,b.Teur as TeurMash,c.Teur as TeurYm"),
                    QStringLiteral("                     ,a.Tkz_AdKo_Kam,a.Nizul_AdKo_Kam,(a.Tkz_AdKo_Kam-a.Nizul_AdKo_Kam) as "
                                   "Stia_AdKo_Kam")};
    // A zero or missing budget gives NULL instead of a division by zero.
    if (withPercent)
        sql << QStringLiteral("                     ,CASE WHEN COALESCE(a.Tkz_AdKo_Kam,0)=0 THEN Null ELSE "
                              "(a.Tkz_AdKo_Kam-a.Nizul_AdKo_Kam)/a.Tkz_AdKo_Kam*100 END as AhuzStia_AdKo_Kam");
    sql << QStringLiteral("                     ,a.Tkz_Adko_Alut as Tkz_Adko_Alut,a.Nizul_Adko_Alut as Nizul_Adko_Alut,"
                          "(a.Tkz_AdKo_Alut-a.Nizul_AdKo_Alut) as Stia_AdKo_Alut");
    if (withPercent)
        sql << QStringLiteral("                     ,CASE WHEN COALESCE(a.Tkz_AdKo_Alut,0)=0 THEN Null ELSE "
                              "(a.Tkz_AdKo_Alut-a.Nizul_AdKo_Alut)/a.Tkz_AdKo_Alut*100 END as AhuzStia_AdKo_Alut");
    // The resource list leads and the rest is joined to it, so a resource without saved figures
    // still gets its line. DISTINCT keeps a resource listed twice from printing twice, and the
    // sums are grouped by resource before the join for the same reason.
    sql << QStringLiteral("FROM")
        << QStringLiteral("(SELECT DISTINCT unnest(string_to_array(CAST(:Mashs AS text),CAST(:Sep AS text))) as Mash) x")
        << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("   (SELECT Mash,SUM(Tkz_AdKo_Kam) as Tkz_AdKo_Kam,SUM(Nizul_AdKo_Kam) as Nizul_AdKo_Kam,"
                          "SUM(Tkz_Adko_Alut) as Tkz_Adko_Alut,SUM(Nizul_Adko_Alut) as Nizul_Adko_Alut ")
        << QStringLiteral("    FROM ControlRep_SavedInfo WHERE Pr=:Pr AND Mon=:Mon ") << QStringLiteral("    GROUP BY Mash")
        << QStringLiteral("     ) a") << QStringLiteral("ON (x.Mash=a.Mash)") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  MashMasad b") << QStringLiteral("ON (x.Mash=b.Mash)") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("   YmMasad c") << QStringLiteral("ON (b.Ym=c.Ym)") << QStringLiteral("ORDER BY 1");
    page->query->SQL.Assign(sql);
    page->query->ParamByName(QStringLiteral("Mashs")).SetAsString(resources.join(kSeparator));
    page->query->ParamByName(QStringLiteral("Sep")).SetAsString(QString(kSeparator));
    page->query->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    page->query->ParamByName(QStringLiteral("Mon")).SetValue(page->month);
    page->query->Open();
    // Fields 0 to 2 are the code and the two texts; the figures start at 3, however many the
    // percent option adds.
    for (int i = 3; i < page->query->FieldCount(); ++i)
        page->query->Fields(i).DisplayFormat = QStringLiteral("#,###");
    page->source = std::make_unique<TDataSource>(nullptr, page->query.get());
    page->panel = std::make_unique<QWidget>();
    page->grid = new TNukGrid(page->panel.get());
    page->grid->setObjectName(QStringLiteral("ControlGrid"));
    page->grid->SetDataSource(page->source.get());
    page->grid->ClearColumns();
    page->grid->AddColumn(QStringLiteral("Mash"), LangText("Code", "קוד"), 70);
    page->grid->AddColumn(QStringLiteral("TeurMash"), LangText("Description", "תאור"), 200);
    page->grid->AddColumn(QStringLiteral("TeurYm"), LangText("Unit", "י\"מ"), 60);
    for (const char *kind : {"Kam", "Alut"}) {
        const QString k = QLatin1String(kind);
        const bool kam = k == QLatin1String("Kam");
        // The SELECT spells the cost fields Adko and the quantity fields AdKo, so these names are
        // written out, while the deviation names can be put together from the kind.
        page->grid->AddColumn(kam ? QStringLiteral("Tkz_AdKo_Kam") : QStringLiteral("Tkz_Adko_Alut"), LangText("Dizidu", "הקצבה"), 75);
        page->grid->AddColumn(kam ? QStringLiteral("Nizul_AdKo_Kam") : QStringLiteral("Nizul_Adko_Alut"), LangText("Actual", "ניצול"), 75);
        page->grid->AddColumn(QStringLiteral("Stia_AdKo_") + k, LangText("Deviation", "סטיה"), 75);
        if (withPercent)
            page->grid->AddColumn(QStringLiteral("AhuzStia_AdKo_") + k, LangText("Deviation %", "% סטיה"), 60);
    }
    const QString at = MonthYearShortStr(page->month);
    // The last argument marks where each heading's columns begin and end: three resource columns,
    // then two groups of three, or of four with the percent, so 3+4=7 and 7+4=11 against 6 and 9.
    // Adding a column above means moving these numbers.
    page->grid->BuildSummaryPanels(
        page->panel.get(),
        LangText("Resource", "משאב") + QLatin1Char(';')
            + LangText(QStringLiteral("Accumulated Quantities Until "), QStringLiteral("כמויות מצטברות עד ")) + at
            + QLatin1Char(';') + LangText(QStringLiteral("Accumulated Costs Until "), QStringLiteral("עלויות מצטברות עד ")) + at,
        withPercent ? QStringLiteral("0;3;7;11") : QStringLiteral("0;3;6;9"));
    page->report = GridReport(page->grid, QStringLiteral("תקציב משאבים"), QString(), QString(), QString(), true);
    page->report->setObjectName(QStringLiteral("DiziduControlReport"));
    // It closes a printout on the sheet the page before left open: its
    // heading prints as its title there, not only on a sheet of its own.
    if (TQRBand *header = page->report->BandOf(TQRBandType::rbPageHeader))
        header->SetBandType(TQRBandType::rbTitle);
    s_month = page->month;
    s_page = page.release();
    return s_page->report.get();
}

void FreeDiziduControlReport(TQuickRep *report)
{
    // A null report frees whatever page there is; a report other than the current page's is
    // ignored, so a late call for an old page cannot take away its successor.
    if (!s_page || (report && report != s_page->report.get()))
        return;
    // The report before the grid it was built from, the grid with its panel.
    s_page->report.reset();
    s_page->panel.reset();
    s_page->source.reset();
    s_page->query.reset();
    delete s_page;
    s_page = nullptr;
}

QDateTime DiziduControlReportMonth()
{
    return s_month;
}
