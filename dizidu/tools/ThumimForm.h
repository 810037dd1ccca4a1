#pragma once

#include "ui/grid/GeneralTableForm.h"

class TDM;
class TNukTable;

// The contract's disciplines ("תחומים"): the disciplines (number and
// description, ctThumim) in the upper grid, and below them the discipline
// of each chapter (ctThumPrk), which the estimate summary groups by. The
// buttons act on the grid that has the focus.
class TThumimForm : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TThumimForm(TDM &dm, QWidget *parent = nullptr);
    ~TThumimForm() override;

    TNukTable *Tb_Thumim;
    TNukTable *Tb_ThumPrk;
    TNukGrid *Grid2;
    TDataSource *DS2;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    TDataSource *ButtonSource() const override { return m_active; }

private:
    void open();
    void refreshPickLists();
    TDM &m_dm;
    TDataSource *m_active;
};
