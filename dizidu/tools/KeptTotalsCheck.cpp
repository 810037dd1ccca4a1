/*
 * Compares the kept item totals with a rebuild and hands the differences, their report and the
 * rebuild itself to the shared check, which calls the rebuild only on a yes.
 */
#include "KeptTotalsCheck.h"

#include "KeptFiguresCheck.h"

namespace {

KeptFiguresCheck::TTexts texts()
{
    return {LangText("Kept item totals that differ from a rebuild: ", "סיכומי סעיפים שמורים השונים מחישוב מחדש: "),
            LangText("Project / contract / item: quantity / measured quantity / amount, kept and computed",
                     "פרויקט / תת פרויקט / סעיף: כמות / כמות מדודה / סכום, שמור ומחושב"),
            LangText("The kept item totals agree with a rebuild.", "סיכומי הסעיפים השמורים תואמים לחישוב מחדש."),
            LangText("Rebuild the kept item totals?", "לחשב מחדש את סיכומי הסעיפים השמורים?")};
}

} // namespace

// All three figures take four decimals, so a quantity of 2.5 prints as 2.5000.
QString TKeptTotalsCheck::Report(const std::vector<TKeptItemTotalDifference> &differences, int maxLines)
{
    return KeptFiguresCheck::Report(differences, texts(), {4, 4, 4}, maxLines);
}

void TKeptTotalsCheck::Run(TDatabase *database)
{
    // The list is taken once, so the report and the decision whether anything differs rest on the
    // same comparison.
    const std::vector<TKeptItemTotalDifference> differences = KeptItemTotalDifferences(database);
    KeptFiguresCheck::Run(differences, texts(), differences.empty() ? QString() : Report(differences),
                          [database] { RebuildKeptItemTotals(database); });
}
