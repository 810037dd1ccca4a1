#pragma once

#include "BillReportPage.h"

// The blank approvals form of a final bill of an income contract: checked
// by, approved by and the control department manager's approval.
class THHRep_Eishurim2 : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Eishurim2(TDM &dm, QObject *owner = nullptr);

protected:
    void SetEnglishCaptions() override;
};
