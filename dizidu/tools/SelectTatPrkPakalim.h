#pragma once

#include "ui/controls/SelectForm.h"

// "תתי פרק מערכת": the standard sub-chapters (tkzPakalTatPrk) under the
// caller's where-filter of Tb, by code, with OK and Cancel besides the
// picker's own Close; its dataset is closed again once it closes.
class TSelectTatPrkPakalim : public TSelectForm
{
    Q_OBJECT
public:
    explicit TSelectTatPrkPakalim(TDatabase *database, QWidget *parent = nullptr);

    QPushButton *OkBtn = nullptr;     // "אישור"
    QPushButton *CancelBtn = nullptr; // "ביטול"

protected:
    void done(int result) override;
};
