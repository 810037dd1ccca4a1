#pragma once

#include "ui/grid/GeneralTableForm.h"

#include <functional>

class QToolButton;
class TDM;
class TNukPrintSetup;
class TNukTable;
class TQuickRep;

// The batch print of preparation forms: the project's contracts without a
// final bill, each with its ticks "הדפס" (print its form) and "מטריצה"
// (the matrix form instead of the regular one), kept in the contract rows;
// "הדפס" prints the form of every ticked contract, in contract order, on
// the printer chosen once for the run, without preview.
class TPrintHahanaForAll : public TGeneralTableForm
{
    Q_OBJECT
public:
    // refreshWindowLists: the sub-project window's filter lists (and bill
    // boxes) brought to the contract made current.
    TPrintHahanaForAll(TDM &dm, std::function<void()> refreshWindowLists, QWidget *parent = nullptr);
    ~TPrintHahanaForAll() override;

    TNukTable *Tb_Tpr;
    QToolButton *SpeedButton9; // print
    // Prints every ticked contract's form; nothing when the set-up is
    // cancelled.
    void SpeedButton9Click();
    void DSStateChange();

    // The print set-up dialog (tests answer it); false: cancelled.
    static std::function<bool(TNukPrintSetup &setup)> AskPrintSetup;
    // Prints a prepared form (tests read its pages instead).
    static std::function<void(TQuickRep &report)> PrintReport;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void printContract(const QString &tpr, bool matrix, TNukPrintSetup &setup);
    TDM &m_dm;
    std::function<void()> m_refreshWindowLists;
};

// Shows the batch print window modally over parent.
void ShowPreparationFormsBatch(TDM &dm, std::function<void()> refreshWindowLists, QWidget *parent);
