#pragma once

#include "ui/controls/SelectForm.h"

// "תתי פרק מערכת": the standard sub-chapters (tkzPakalTatPrk) under the
// caller's where-filter of Tb, by code, with Cancel beside the picker's OK
// and Close; its dataset is closed again once it closes.
class TSelectTatPrkPakalim : public TSelectForm
{
    Q_OBJECT
public:
    explicit TSelectTatPrkPakalim(TDatabase *database, QWidget *parent = nullptr);

    QPushButton *CancelBtn = nullptr; // "ביטול", beside the picker's "אישור"

protected:
    void done(int result) override;
};
