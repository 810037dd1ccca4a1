#pragma once

#include "InContractDialog.h"

// "עדכון העמסות": the loading percentage of chosen items of the current
// contract (an empty box means 0).
class TUpdateBprazFac : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TUpdateBprazFac(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;

protected:
    void FormShow() override;
    void Run() override;
    bool RefreshesContract() const override { return false; }
};
