#pragma once

#include "ui/grid/GeneralTableForm.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class TNukTable;
class TQuery;
class TDM;

// The contractors table ("רשימת קבלנים") over the data module's
// contractors (its opener sets the caption and DS), with a search over
// name, code, accounting code and company number, and below it the
// contracts of the current contractor: those whose contractor he is, and
// those with a framework bill of his, in the projects the user sees.
// "סגור ועבור לחוזה המסומן" closes the window and takes the working window
// to the marked contract.
class TKablanimForm : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TKablanimForm(TDM &dm, QWidget *parent = nullptr);
    ~TKablanimForm() override;

    QPushButton *SpeedButton7; // close and go to the marked contract
    QPushButton *FilterBtn;    // toggle
    QLabel *Label1;            // "חיפוש"
    QLineEdit *FilterText;
    QSplitter *Splitter;
    TNukGrid *Grid2;
    TDataSource *DS2;
    TQuery *Tb_Tpr; // the contractor's contracts, read-only

    // Reopens the contractors (searched while FilterBtn is down) and the
    // contracts list.
    void Refilter();
    // "a.Pr IN (…)": the projects the user sees, finished ones only when the
    // working window shows them; bind its parameters with the module's.
    QString ProjectFilter() const;
    // Closes and moves the working window to the marked contract; the
    // window's boxes are refreshed by this hook (none: nothing more).
    void SpeedButton7Click();
    std::function<void(const QString &pr, const QString &tpr)> GoToContract;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDM &m_dm;
};
