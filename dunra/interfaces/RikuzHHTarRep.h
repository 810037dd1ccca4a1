#pragma once

#include "DialogReport.h"

namespace Dunra {

// "דו\"ח הנהח\"ש לפי תאריך" (report 8 of the reports dialog): one row per
// invoice and project by invoice date, with the submitted and the approved
// totals and the reduction between them (Kizuz = submitted − approved).
class TRikuzHHTarRep : public TDialogReport
{
    Q_OBJECT
public:
    TRikuzHHTarRep(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);

protected:
    void Build() override;
};

} // namespace Dunra
