#pragma once

#include "ui/controls/SelectForm.h"

// "פרקי מערכת": the standard chapters (tkzPakalPrk) by code, with Cancel
// beside the picker's OK and Close; its dataset is closed again once
// it closes.
class TSelectPrkPakalim : public TSelectForm
{
    Q_OBJECT
public:
    explicit TSelectPrkPakalim(TDatabase *database, QWidget *parent = nullptr);

    QPushButton *CancelBtn = nullptr; // "ביטול", beside the picker's "אישור"

protected:
    void done(int result) override;
};
