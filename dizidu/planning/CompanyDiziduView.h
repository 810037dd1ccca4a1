#pragma once

#include <QWidget>

class QTableView;
class TCompanyFilterBar;
class TDM;
class TDataSetModel;

// The company budget: one row per active project the user may see, with
// its totals row under it; a project whose updated budget is below its
// contracts and uncovered amounts shows FFD9C6.
class TCompanyDiziduView : public QWidget
{
    Q_OBJECT
public:
    explicit TCompanyDiziduView(TDM &dm, QWidget *parent = nullptr);

    // Builds the budget table at the company work month and opens both.
    void Rebuild();
    // Reopens both with the filters.
    void Reopen();

    TCompanyFilterBar *Filters;
    QTableView *NukGrid7, *NukGrid8;

private:
    void layColumns();
    TDM &m_dm;
    TDataSetModel *m_model, *m_totalsModel;
};
