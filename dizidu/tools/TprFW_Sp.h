#pragma once

#include "ui/grid/GeneralTableForm.h"

class TDM;

// The spaces distribution of the current framework contract ("חלוקה
// לחללים"): the contract's rows of TprFW_Sp, a space and its total each.
// The data module's rules rebuild the framework bills after each change.
class TTprFW_Sp : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TTprFW_Sp(TDM &dm, QWidget *parent = nullptr);
    ~TTprFW_Sp() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TDM &m_dm;
};
