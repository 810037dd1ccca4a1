#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "ui/controls/GeneralMasterDetailForm.h"

class QSplitter;
class QToolButton;
class TDM;

// The window of price indexes and baskets ("מדדים וסלים"): the indexes on
// top; below them the current index's values (newest first), the members
// of the current basket with their weights, and, shown by the toggle
// "ניהול ממוצעים", its base-change factors (newest first). The datasets are
// the data module's; the window attaches them to its master source when
// shown and closes and detaches them when closed.
class TMddForm : public TGeneralMasterDetailForm
{
    Q_OBJECT
public:
    explicit TMddForm(TDM &dm, QWidget *parent = nullptr);
    ~TMddForm() override;

    QSplitter *DetailSplitter; // values | members | factors
    TNukGrid *GridSal;         // basket members, on DS3
    TNukGrid *Grid3;           // base-change factors, on DS4
    TDataSource *DS3;
    TDataSource *DS4;
    QToolButton *AverageButton;

    // Shows or hides the factors grid as the toggle stands.
    void ApplyAverageToggle();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void attach();
    void detach();
    // Only indexes that are no basket and of the current index's kind may
    // become members.
    void reopenMemberList();

    TDM &m_dm;
    bool m_attached = false;
    // The data module's own new-record rules of the values, members and
    // factors, given back when the window lets go of them.
    TDataSet::Event m_moduleNewRecord[3];
};
