#include "KeptTotalsCheck.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

namespace {

QString keptValueText(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 4);
}

QString keptFiguresText(const QVariant (&v)[3], bool missing)
{
    if (missing)
        return LangText("none", "אין");
    return keptValueText(v[0]) + QStringLiteral(" / ") + keptValueText(v[1]) + QStringLiteral(" / ")
           + keptValueText(v[2]);
}

} // namespace

QString TKeptTotalsCheck::Report(const std::vector<TKeptItemTotalDifference> &differences, int maxLines)
{
    QStringList lines{LangText("Kept item totals that differ from a rebuild: ", "סיכומי סעיפים שמורים השונים מחישוב מחדש: ")
                          + QString::number(differences.size()),
                      LangText("Project / contract / item: quantity / measured quantity / amount, kept and computed",
                               "פרויקט / תת פרויקט / סעיף: כמות / כמות מדודה / סכום, שמור ומחושב")};
    const int shown = std::min<int>(maxLines, int(differences.size()));
    for (int i = 0; i < shown; ++i) {
        const TKeptItemTotalDifference &d = differences[size_t(i)];
        lines << d.pr + QStringLiteral(" / ") + d.tpr + QStringLiteral(" / ") + d.sa + QStringLiteral(": ")
                     + LangText("kept ", "שמור ") + keptFiguresText(d.kept, d.keptMissing)
                     + LangText(", computed ", ", מחושב ") + keptFiguresText(d.computed, d.computedMissing);
    }
    if (int(differences.size()) > shown)
        lines << LangText("... and more: ", "... ועוד: ") + QString::number(int(differences.size()) - shown);
    return lines.join(QLatin1Char('\n'));
}

void TKeptTotalsCheck::Run(TDatabase *database)
{
    const std::vector<TKeptItemTotalDifference> differences = KeptItemTotalDifferences(database);
    if (differences.empty()) {
        ShowMsg(LangText("The kept item totals agree with a rebuild.", "סיכומי הסעיפים השמורים תואמים לחישוב מחדש."));
        return;
    }
    ShowLongMsg(Report(differences));
    if (AskYesNoDefNo(LangText("Rebuild the kept item totals?", "לחשב מחדש את סיכומי הסעיפים השמורים?")) != 1)
        return;
    RebuildKeptItemTotals(database);
    ShowMsg(LangText("Done.", "בוצע."));
}
