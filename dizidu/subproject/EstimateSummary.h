#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class TDM;

// The estimate summary of the current contract as a workbook: the cost of
// every sub-chapter (contract quantity × resource quantity × resource price
// of the cost analysis), grouped by chapter and by the chapter's discipline
// (chapters without one first, as one group), with the chapter and
// discipline totals beside them, the same per each of the contract's two
// areas and as a percentage of the whole. Only the items given take part
// when a list is given (the cost-analysis tab's shown items). Percentages of
// a total of 0 are left empty. Throws NukError when the file cannot be
// written.
class TEstimateSummary
{
public:
    // areaFText heads the per-SqF columns (7–9), areaMText the per-SqM
    // columns (10–12).
    static void Write(TDM &dm, const std::optional<QStringList> &items, const QString &areaFText,
                      const QString &areaMText, const QString &path);
    // The two texts of the options dialog as last kept (defaults when never).
    static QString AreaFText();
    static QString AreaMText();
    static void KeepAreaTexts(const QString &areaF, const QString &areaM);
};
