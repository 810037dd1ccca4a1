#pragma once

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <vector>

// What the checks of figures the database keeps share: a difference names
// its project, contract and item (and space, where it has one) and holds
// three figures as kept and as
// computed (pr, tpr, sa, kept[3], computed[3], keptMissing,
// computedMissing); the check reports them and offers to rebuild.
namespace KeptFiguresCheck {

// The texts of one check, in the interface language.
struct TTexts
{
    QString differ;  // heading, before the count of differences
    QString columns; // what the three figures are
    QString agree;   // said when nothing differs
    QString rebuild; // the question before a rebuild
};

// A figure with the given decimals, "-" for Null.
inline QString ValueText(const QVariant &v, int decimals)
{
    return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', decimals);
}

// One line per difference, at most maxLines of them and a line of how many
// more; decimals[i] formats the i-th figure.
template <class Difference>
QString Report(const std::vector<Difference> &differences, const TTexts &texts, const int (&decimals)[3], int maxLines)
{
    const auto figures = [&](const QVariant (&v)[3], bool missing) -> QString {
        if (missing)
            return LangText("none", "אין");
        return ValueText(v[0], decimals[0]) + QStringLiteral(" / ") + ValueText(v[1], decimals[1])
               + QStringLiteral(" / ") + ValueText(v[2], decimals[2]);
    };
    QStringList lines{texts.differ + QString::number(differences.size()), texts.columns};
    const int shown = std::min<int>(maxLines, int(differences.size()));
    for (int i = 0; i < shown; ++i) {
        const Difference &d = differences[size_t(i)];
        QString row = d.pr + QStringLiteral(" / ") + d.tpr + QStringLiteral(" / ") + d.sa;
        // A figure kept per space row names its space too.
        if constexpr (requires { d.sp; })
            if (!d.sp.isEmpty())
                row += QStringLiteral(" / ") + d.sp;
        lines << row + QStringLiteral(": ")
                     + LangText("kept ", "שמור ") + figures(d.kept, d.keptMissing) + LangText(", computed ", ", מחושב ")
                     + figures(d.computed, d.computedMissing);
    }
    if (int(differences.size()) > shown)
        lines << LangText("... and more: ", "... ועוד: ") + QString::number(int(differences.size()) - shown);
    return lines.join(QLatin1Char('\n'));
}

// Says so when nothing differs (agree); else shows the report and, on yes,
// rebuilds and says it is done.
inline void Run(bool agree, const TTexts &texts, const QString &report, const std::function<void()> &rebuild)
{
    if (agree) {
        ShowMsg(texts.agree);
        return;
    }
    ShowLongMsg(report);
    if (AskYesNoDefNo(texts.rebuild) != 1)
        return;
    rebuild();
    ShowMsg(LangText("Done.", "בוצע."));
}

template <class Difference>
void Run(const std::vector<Difference> &differences, const TTexts &texts, const QString &report,
         const std::function<void()> &rebuild)
{
    Run(differences.empty(), texts, report, rebuild);
}

} // namespace KeptFiguresCheck
