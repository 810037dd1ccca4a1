#include "KeptReportTotalsCheck.h"

#include "KeptFiguresCheck.h"

namespace {

KeptFiguresCheck::TTexts texts()
{
    return {LangText("Kept execution totals that differ from a rebuild: ", "סיכומי ביצוע שמורים השונים מחישוב מחדש: "),
            LangText("Project / contract / item (/ space): bill / executed amount / previous amount, kept and computed",
                     "פרויקט / תת פרויקט / סעיף (/ חלל): חשבון / סכום ביצוע / סכום קודם, שמור ומחושב"),
            LangText("The kept execution totals agree with a rebuild.", "סיכומי הביצוע השמורים תואמים לחישוב מחדש."),
            LangText("Rebuild the kept execution totals?", "לחשב מחדש את סיכומי הביצוע השמורים?")};
}

KeptFiguresCheck::TTexts latestTexts()
{
    return {LangText("Kept newest reports that differ from a rebuild: ", "דיווחים אחרונים שמורים השונים מחישוב מחדש: "),
            LangText("Project / contract / item / space: bill / quantity / partial percent of the newest report that "
                     "differs, kept and computed",
                     "פרויקט / תת פרויקט / סעיף / חלל: חשבון / כמות / אחוז חלקי של הדיווח האחרון השונה, שמור ומחושב"),
            {},
            {}};
}

} // namespace

QString TKeptReportTotalsCheck::Report(const std::vector<TKeptReportTotalDifference> &differences, int maxLines)
{
    return KeptFiguresCheck::Report(differences, texts(), {0, 4, 4}, maxLines);
}

QString TKeptReportTotalsCheck::Report(const std::vector<TKeptLatestReportDifference> &differences, int maxLines)
{
    return KeptFiguresCheck::Report(differences, latestTexts(), {0, 4, 2}, maxLines);
}

void TKeptReportTotalsCheck::Run(TDatabase *database)
{
    const std::vector<TKeptReportTotalDifference> totals = KeptReportTotalDifferences(database);
    const std::vector<TKeptLatestReportDifference> latest = KeptLatestReportDifferences(database);
    QStringList report;
    if (!totals.empty())
        report << Report(totals);
    if (!latest.empty())
        report << Report(latest);
    // The newest reports first, as every writer keeps them before the
    // items' figures.
    KeptFiguresCheck::Run(totals.empty() && latest.empty(), texts(), report.join(QStringLiteral("\n\n")), [database] {
        RebuildKeptLatestReports(database);
        RebuildKeptReportTotals(database);
    });
}
