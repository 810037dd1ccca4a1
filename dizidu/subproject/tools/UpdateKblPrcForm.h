#pragma once

#include "InContractDialog.h"

class QRadioButton;
class QTableWidget;

// "עדכון מחירי קבלן משנה": the items of the project's subcontractor
// contracts with their prices; the rows the user selects, added up or
// averaged, become the updated quantity of the current analysis line.
class TUpdateKblPrcForm : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TUpdateKblPrcForm(TDM &dm, QWidget *parent = nullptr);

    QString Sa, Mash; // the analysis line, set by the caller
    QGroupBox *RadioGroup1 = nullptr, *RadioGroup2 = nullptr;
    QRadioButton *Matching = nullptr, *NotMatching = nullptr, *Average = nullptr, *Sum = nullptr;
    QTableWidget *Grid = nullptr;

    // Fills the grid by the shown-items choice.
    void FillGrid();

protected:
    void FormShow() override;
    void Run() override;
    bool RefreshesContract() const override { return false; }
};
