#pragma once

#include "ui/controls/SelectForm.h"

// "פרקי מערכת": the standard chapters (tkzPakalPrk) by code, with OK and
// Cancel besides the picker's own Close; its dataset is closed again once
// it closes.
class TSelectPrkPakalim : public TSelectForm
{
    Q_OBJECT
public:
    explicit TSelectPrkPakalim(TDatabase *database, QWidget *parent = nullptr);

    QPushButton *OkBtn = nullptr;     // "אישור"
    QPushButton *CancelBtn = nullptr; // "ביטול"

protected:
    void done(int result) override;
};
