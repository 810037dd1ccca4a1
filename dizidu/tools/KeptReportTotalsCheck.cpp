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

} // namespace

QString TKeptReportTotalsCheck::Report(const std::vector<TKeptReportTotalDifference> &differences, int maxLines)
{
    return KeptFiguresCheck::Report(differences, texts(), {0, 4, 4}, maxLines);
}

void TKeptReportTotalsCheck::Run(TDatabase *database)
{
    const std::vector<TKeptReportTotalDifference> differences = KeptReportTotalDifferences(database);
    KeptFiguresCheck::Run(differences, texts(), differences.empty() ? QString() : Report(differences),
                          [database] { RebuildKeptReportTotals(database); });
}
