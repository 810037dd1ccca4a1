#pragma once

#include "DialogReport.h"

namespace Dunra {

// "רכוז הוצאות לספק" (report 4 of the reports dialog): the control
// transfer's expense table Rm per supplier, project and month, with the
// resource on each row (no resource: "פריטים ללא שיוך למשאב!").
class TRikuzMashRep2 : public TDialogReport
{
    Q_OBJECT
public:
    TRikuzMashRep2(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);

    TQRBand *SpkGroup, *PrGroup, *MonGroup;

protected:
    void Build() override;
};

} // namespace Dunra
