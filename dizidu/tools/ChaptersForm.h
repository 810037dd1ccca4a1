#pragma once

#include "platform/db/DataSource.h"
#include "ui/controls/GeneralMasterDetailForm.h"

class TDM;
class QEventLoop;

// The contract's structure ("מבנים, פרקים ותתי פרק"): its buildings
// (NukGrid12), the chapters of the current building (Grid) and the
// sub-chapters of the current chapter (Grid2), version 0, edited through the
// data module's datasets and rules. The buttons act on the grid that has
// the focus.
class TChaptersForm : public TGeneralMasterDetailForm
{
    Q_OBJECT
public:
    explicit TChaptersForm(TDM &dm, QWidget *parent = nullptr);
    ~TChaptersForm() override;

    TNukGrid *NukGrid12;
    TDataSource *DS3;
    // Shows the window modally; returns when it closes.
    void ShowModal();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TDM &m_dm;
    QEventLoop *m_loop = nullptr;
};
