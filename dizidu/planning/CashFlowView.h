#pragma once

#include <QDate>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QTableView;
class TDM;
class TDataSetModel;
class TDiziduMain;
class TNukGrid;
class TNukQuickRep;
class TMonthColours;

// The project cash flow of the budget window: one row per clause with its
// budget, paid, left and deviation columns fixed at the reading side, and
// one column per month beside them that scrolls; the totals row under it
// keeps the same columns, widths and scroll. Months up to the work month are
// tinted (EAFFEA) and only later months take typing; a typed row is written
// back when it is left, hidden or posted by the window's navigator (which
// can also cancel it). "הצג" chooses actual or forecast; the spread button
// and a double click spread.
class TCashFlowView : public QWidget
{
    Q_OBJECT
public:
    explicit TCashFlowView(TDM &dm, QWidget *parent = nullptr);
    ~TCashFlowView() override;

    // Rebuilds the flow and lays the grids out on the work month.
    void Refresh();
    // Spreads (the data module refuses without a space).
    void Spread();

    QTableView *FixedGrid;    // the clause columns
    QTableView *MonthGrid;    // the months
    QTableView *FixedTotals;  // the totals row's clause columns
    QTableView *MonthTotals;  // the totals row's months
    QButtonGroup *RadioGroup2; // "הצג": 0 actual, 1 forecast
    QPushButton *SpreadButton;
    // The window's own "הצג" buttons take the place of the view's.
    void UseWindowChoice(QAbstractButton *actual, QAbstractButton *forecast);
    // The flow as the window's grid listing (the reports button of this
    // view): the shown columns, titled with the window's report titles,
    // every amount whole and a totals row.
    std::unique_ptr<TNukQuickRep> ListingReport(TDiziduMain &main);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void layColumns();
    void postIfEditing();
    TDM &m_dm;
    TDataSetModel *m_model, *m_totalsModel;
    TMonthColours *m_colours, *m_totalsColours;
    bool m_syncing = false;
    TNukGrid *m_listing = nullptr; // never shown: the listing's columns
};

// Hooks the cash-flow, company budget and company cash-flow views and the
// spreading dialog onto the budget main window's buttons; the program calls
// it at start-up, after the window's own installation.
void InstallCashFlowViews();
