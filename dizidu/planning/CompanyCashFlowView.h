#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;
class QTableView;
class TCompanyFilterBar;
class TDM;
class TDataSetModel;

// The company cash flow: one row per active project over the twelve months
// of the year in the year box, its totals row and the year's total. The
// months are read-only here.
class TCompanyCashFlowView : public QWidget
{
    Q_OBJECT
public:
    explicit TCompanyCashFlowView(TDM &dm, QWidget *parent = nullptr);

    // Builds the budget and flow tables at the company work month, then
    // Reopen.
    void Rebuild();
    // Reopens the flow for the year and filters.
    void Reopen();

    TCompanyFilterBar *Filters;
    QSpinBox *Year;
    QLineEdit *YearTotal;
    QTableView *NukGrid9, *NukGrid11;

private:
    void layColumns();
    TDM &m_dm;
    TDataSetModel *m_model, *m_totalsModel;
};
