#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class TDataSet;
class TDM_tkz;
class TNukGrid;
class QPushButton;

// "קשור סעיפים לסעיף תקציב": the budget clauses of the item's resource with
// their budget, linked cost and coverage, and under them the items already
// linked to the highlighted clause. OK links the prepared item, or every
// item chosen in the list it was opened from, to the highlighted clause.
class TConectionTo_tkz : public QDialog
{
    Q_OBJECT
public:
    TConectionTo_tkz(TDM_tkz &facet, QWidget *parent = nullptr);

    // Prepared for the row's item (Pr, Tpr, Sa) or the items of its
    // contract; shows the dialog and returns its result (1 when linked).
    int Run(const TDataSet &row, const QList<QString> &items);

    TNukGrid *NukGrid1 = nullptr, *NukGrid2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

private:
    void BitBtn1Click();

    TDM_tkz &m_facet;
    QString m_pr, m_tpr;
    QList<QString> m_items;
};

// The dialog made on first use and kept for the rest of the run.
int ShowConectionToTkz(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items);
