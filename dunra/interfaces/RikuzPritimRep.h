#pragma once

#include "DialogReport.h"

namespace Dunra {

// "רכוז פריטים" (report 0 of the reports dialog): per supplier item the
// billed quantity and amount, from invoice lines (billed values) or from
// delivery-note lines (their own quantity and price), grouped by supplier
// and then by project, month, project and month, or month and project. The
// price column is amount over quantity; a zero quantity prints the amount.
class TRikuzPritimRep : public TDialogReport
{
    Q_OBJECT
public:
    TRikuzPritimRep(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);

    TQRBand *SpkGroup, *PrGroup, *MonGroup, *PrInMonGroup;
    // The statement of a run for a grouping (0–3) and a source (0 invoices,
    // 1 delivery notes), with the condition lines.
    static QStringList Sql(int grouping, int source, const QStringList &andLines);

protected:
    void Build() override;
};

} // namespace Dunra
