#pragma once

#include "ui/controls/SelectForm.h"

// "תתי פרויקט": the contracts (Tpr) under the caller's where-filter of Tb,
// which may use :Pr; :Pr takes ProjectCode before the list opens.
class TSelectTpr : public TSelectForm
{
    Q_OBJECT
public:
    explicit TSelectTpr(TDatabase *database, QWidget *parent = nullptr);

    QString ProjectCode;

protected:
    void FormShow() override;
};
