#pragma once

#include "platform/report/QuickRep.h"

#include <QPointer>
#include <functional>
#include <memory>

class TNukGrid;

// The listing report of any grid, built in code from its printed columns:
// title and subtitle, page number and date, grouped column titles, a framed
// line per record, totals (summary and optional caller footers), a logo.
// It does not own the grid, its dataset or the caller's hooks; the caller
// frees the report.
class TNukQuickRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TNukQuickRep(QObject *owner = nullptr) : TQuickRep(owner) {}

    std::function<void(TQRBand &band, bool &print)> DetailBeforePrint;
    std::function<void(TQRBand &band, bool printed)> DetailAfterPrint;
    TQRBand *FooterBand0 = nullptr;
    TQRBand *FooterBand1 = nullptr;
    TQRBand *FooterBand2 = nullptr;
    std::function<void(TQRBand &, bool)> SavedFooterAfterPrint[3];
    double GroupTitleTop = -20;
    double ColumnTitleTop = 0;
    QPointer<TNukGrid> Grid;
};

// Builds the listing report of the grid. totals: ';' list of column indexes
// to total, optionally ending in ";#" and a suffix written inside every SUM
// ("3;4;#*1.17"); hidden: ';' list of column indexes left out (whole
// entries). Footer bands (group footers the caller made, may be null) are
// taken over by the report and total per group. The grid and its dataset
// must be open.
std::unique_ptr<TNukQuickRep> BuildGridReport(TNukGrid *grid, const QString &title, const QString &subtitle,
                                              const QString &totals, const QString &hidden, bool withGroupTitles,
                                              std::unique_ptr<TQRBand> footerBand1,
                                              std::unique_ptr<TQRBand> footerBand2,
                                              std::unique_ptr<TQRBand> footerBand0, bool withLogo,
                                              bool forceLandscape, bool forcePortrait);
// BuildGridReport with the orientation chosen by the widths.
std::unique_ptr<TNukQuickRep> GridReport(TNukGrid *grid, const QString &title, const QString &subtitle,
                                         const QString &totals, const QString &hidden, bool withGroupTitles,
                                         std::unique_ptr<TQRBand> footerBand1 = {},
                                         std::unique_ptr<TQRBand> footerBand2 = {},
                                         std::unique_ptr<TQRBand> footerBand0 = {}, bool withLogo = false);
// Shows the grid's listing in the preview (modal, the grid's cursor the
// hourglass meanwhile), then frees the report.
void PreviewGridReport(TNukGrid *grid, const QString &title, const QString &subtitle, const QString &totals,
                       const QString &hidden, bool withGroupTitles, bool withLogo);
