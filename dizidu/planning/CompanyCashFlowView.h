#pragma once

#include <QWidget>

class QTableView;
class TDiziduMain;
class TDataSetModel;
class TMonthColours;

// The company cash flow: one row per active project over the twelve months
// of the year in the budget window's year box, its totals row and the
// year's total beside the box. The months are read-only here. Its work
// month and project filters are the window's company row.
class TCompanyCashFlowView : public QWidget
{
    Q_OBJECT
public:
    explicit TCompanyCashFlowView(TDiziduMain &main, QWidget *parent = nullptr);

    // Builds the budget and flow tables at the company work month, then
    // Reopen.
    void Rebuild();
    // Reopens the flow for the year and filters.
    void Reopen();

    QTableView *NukGrid9, *NukGrid11;

private:
    void layColumns();
    TDiziduMain &m_main;
    TDataSetModel *m_model, *m_totalsModel;
    TMonthColours *m_totalsColours;
};
