#pragma once

#include "DialogReport.h"

namespace Dunra {

// "רכוז משאבים" (report 3 of the reports dialog): from the control
// transfer's expense table Rm, quantity, average price and amount per
// project, resource and month, with the supplier on each row. Lines with no
// resource (Null or empty) come first in their project under "פריטים ללא
// שיוך למשאב!"; a month whose quantity sums to 0 has no average price.
class TRikuzMashRep : public TDialogReport
{
    Q_OBJECT
public:
    TRikuzMashRep(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);

    TQRBand *PrGroup, *MashGroup, *MonGroup;
    // The resource as its caption: code, description and unit, or the
    // no-resource caption.
    static QString MashCaption(const QString &mash, const QString &teur, const QString &ym);
    // The aggregate of Rm with the names (the FROM part of both summaries).
    static QStringList FromRm();

protected:
    void Build() override;
};

} // namespace Dunra
