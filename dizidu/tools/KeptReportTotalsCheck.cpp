/*
 * Compares two sets of kept execution figures, the items' totals and the newest reports per cell,
 * with a rebuild, and offers to rebuild both when either differs. Run collects the two lists of
 * differences; each becomes its own section through the shared template, with the texts and
 * decimals given here, and one question covers them together. The rebuilds are called only after
 * the user answers yes.
 */
#include "KeptReportTotalsCheck.h"

#include "KeptFiguresCheck.h"

#include "core/lib/Splash.h"

namespace {

// The progress window while one step of the check runs: each statement
// reads or writes every kept row of the database and takes seconds on a
// large contract, so the user sees which step holds the program; closed
// however the steps end, before any message.
struct TProgressShown
{
    // Runs on every way out of the scope, an exception included, so a failed comparison does not
    // leave the progress window up.
    ~TProgressShown() { CloseSplash(); }
    void Step(int percent, const char *english, const char *hebrew)
    {
        ShowSplashStep(LangText(QString::fromUtf8(english), QString::fromUtf8(hebrew)), percent);
    }
};

KeptFiguresCheck::TTexts texts()
{
    return {LangText("Kept execution totals that differ from a rebuild: ", "סיכומי ביצוע שמורים השונים מחישוב מחדש: "),
            LangText("Project / contract / item (/ space): bill / executed amount / previous amount, kept and computed",
                     "פרויקט / תת פרויקט / סעיף (/ חלל): חשבון / סכום ביצוע / סכום קודם, שמור ומחושב"),
            LangText("The kept execution totals agree with a rebuild.", "סיכומי הביצוע השמורים תואמים לחישוב מחדש."),
            LangText("Rebuild the kept execution totals?", "לחשב מחדש את סיכומי הביצוע השמורים?")};
}

// Only the heading and the columns line are filled: Report uses no more, and Run takes the
// agreement text and the question from texts().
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

// The bill is printed without decimals and both amounts with four: 3, 1250.5 and Null come out as
// "3 / 1250.5000 / -".
QString TKeptReportTotalsCheck::Report(const std::vector<TKeptReportTotalDifference> &differences, int maxLines)
{
    return KeptFiguresCheck::Report(differences, texts(), {0, 4, 4}, maxLines);
}

// Differs from the overload above in its texts and in the last figure, a percent with two
// decimals: 12.5 prints as 12.50.
QString TKeptReportTotalsCheck::Report(const std::vector<TKeptLatestReportDifference> &differences, int maxLines)
{
    return KeptFiguresCheck::Report(differences, latestTexts(), {0, 4, 2}, maxLines);
}

void TKeptReportTotalsCheck::Run(TDatabase *database)
{
    std::vector<TKeptReportTotalDifference> totals;
    std::vector<TKeptLatestReportDifference> latest;
    {
        TProgressShown progress;
        progress.Step(0, "Comparing the kept execution totals with a rebuild",
                      "משווה את סיכומי הביצוע השמורים לחישוב מחדש");
        totals = KeptReportTotalDifferences(database);
        progress.Step(70, "Comparing the kept newest reports with a rebuild",
                      "משווה את הדיווחים האחרונים השמורים לחישוב מחדש");
        latest = KeptLatestReportDifferences(database);
    }
    // Either section may be absent; each has its own heading, count and limit of lines, so the
    // limit holds per section.
    QStringList report;
    if (!totals.empty())
        report << Report(totals);
    if (!latest.empty())
        report << Report(latest);
    // The newest reports first, as every writer keeps them before the
    // items' figures.
    KeptFiguresCheck::Run(totals.empty() && latest.empty(), texts(), report.join(QStringLiteral("\n\n")), [database] {
        TProgressShown progress;
        progress.Step(0, "Rebuilding the kept newest reports", "מחשב מחדש את הדיווחים האחרונים השמורים");
        RebuildKeptLatestReports(database);
        progress.Step(50, "Rebuilding the kept execution totals", "מחשב מחדש את סיכומי הביצוע השמורים");
        RebuildKeptReportTotals(database);
    });
}
