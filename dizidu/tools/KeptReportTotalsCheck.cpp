#include "KeptReportTotalsCheck.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

namespace {

QString keptValueText(const QVariant &v, int decimals)
{
    return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', decimals);
}

QString keptFiguresText(const QVariant (&v)[3], bool missing)
{
    if (missing)
        return LangText("none", "אין");
    return keptValueText(v[0], 0) + QStringLiteral(" / ") + keptValueText(v[1], 4) + QStringLiteral(" / ")
           + keptValueText(v[2], 4);
}

} // namespace

QString TKeptReportTotalsCheck::Report(const std::vector<TKeptReportTotalDifference> &differences, int maxLines)
{
    QStringList lines{LangText("Kept execution totals that differ from a rebuild: ",
                               "סיכומי ביצוע שמורים השונים מחישוב מחדש: ")
                          + QString::number(differences.size()),
                      LangText("Project / contract / item: bill / executed amount / previous amount, kept and computed",
                               "פרויקט / תת פרויקט / סעיף: חשבון / סכום ביצוע / סכום קודם, שמור ומחושב")};
    const int shown = std::min<int>(maxLines, int(differences.size()));
    for (int i = 0; i < shown; ++i) {
        const TKeptReportTotalDifference &d = differences[size_t(i)];
        lines << d.pr + QStringLiteral(" / ") + d.tpr + QStringLiteral(" / ") + d.sa + QStringLiteral(": ")
                     + LangText("kept ", "שמור ") + keptFiguresText(d.kept, d.keptMissing)
                     + LangText(", computed ", ", מחושב ") + keptFiguresText(d.computed, d.computedMissing);
    }
    if (int(differences.size()) > shown)
        lines << LangText("... and more: ", "... ועוד: ") + QString::number(int(differences.size()) - shown);
    return lines.join(QLatin1Char('\n'));
}

void TKeptReportTotalsCheck::Run(TDatabase *database)
{
    const std::vector<TKeptReportTotalDifference> differences = KeptReportTotalDifferences(database);
    if (differences.empty()) {
        ShowMsg(LangText("The kept execution totals agree with a rebuild.", "סיכומי הביצוע השמורים תואמים לחישוב מחדש."));
        return;
    }
    ShowLongMsg(Report(differences));
    if (AskYesNoDefNo(LangText("Rebuild the kept execution totals?", "לחשב מחדש את סיכומי הביצוע השמורים?")) != 1)
        return;
    RebuildKeptReportTotals(database);
    ShowMsg(LangText("Done.", "בוצע."));
}
