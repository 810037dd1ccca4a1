#pragma once

#include "BillReportPage.h"

// The blank approvals form of a bill (and of a framework bill) for
// handwritten signatures: checked by, approved by and a second approval,
// each with date, name, role and signature.
class THHRep_Eishurim : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Eishurim(TDM &dm, QObject *owner = nullptr);

protected:
    void SetEnglishCaptions() override;
};
