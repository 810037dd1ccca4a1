#pragma once

#include "DM_tkz.h"

#include <QWidget>

class QFrame;
class TDiziduMain;
class TNukGrid;

// The company budget: one row per active project the user may see, under a
// band of group captions, with its totals row under it; a project whose
// updated budget is below its contracts and uncovered amounts shows
// FFD9C6. Its work month and project filters are the budget window's
// company row.
class TCompanyDiziduView : public QWidget
{
    Q_OBJECT
public:
    explicit TCompanyDiziduView(TDiziduMain &main, QWidget *parent = nullptr);

    // Builds the budget table at the company work month and opens both.
    void Rebuild();
    // Reopens both with the filters.
    void Reopen();

    QFrame *PanelBandEirgun;
    TNukGrid *NukGrid7, *NukGrid8;

private:
    TDiziduMain &m_main;
};

// The company row's project filters as the company views bind them.
TDM_tkz::TCompanyFilter CompanyFilterOf(const TDiziduMain &main);
// Pairs a company view's totals grid with its main grid: column widths,
// sideways scroll and selected column follow the main grid; the totals'
// selected cell is navy with white text while the main grid has the focus.
void PairCompanyGrids(TNukGrid *main, TNukGrid *totals);
