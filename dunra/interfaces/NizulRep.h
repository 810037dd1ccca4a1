#pragma once

#include "DialogReport.h"

namespace Dunra {

// "דו\"ח ניצול" (report 5 of the reports dialog): the control transfer's
// utilisation lines (Rm2) per project, resource and work month, without
// totals. With a chosen supplier item it lists that item's lines of that
// item's supplier.
class TNizulRep : public TDialogReport
{
    Q_OBJECT
public:
    TNizulRep(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);

    TQRBand *PrGroup, *MashGroup, *MonGroup;

protected:
    void Build() override;
};

} // namespace Dunra
