#pragma once

#include "DialogReport.h"

namespace Dunra {

// "רכוז  חשבוניות" (report 2 of the reports dialog): invoice lines at their
// billed quantity and price per project, supplier, month and invoice
// remark. It can add the submitted values where they differ from the
// billed ones (and their sums in the footers where those differ), limit the
// lines to those whose site order's quantity differs from the billed one,
// and filter by approval and framework deal.
class TRikuzHmRep : public TDialogReport
{
    Q_OBJECT
public:
    TRikuzHmRep(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);

    TQRBand *PrGroup, *SpkGroup, *MonGroup, *RemGroup;
    // The running sums (billed, submitted) of month, supplier, project and
    // the whole report; each pair starts again after its footer printed.
    struct TPair {
        double alut = 0, mugash = 0;
    };
    TPair MonSums, SpkSums, PrSums, AllSums;
    static QStringList Sql(const QString &where);

protected:
    void Build() override;

private:
    void addSecondValue(TQRBand &footer, TPair &pair, const QString &separator);
    bool m_showMugash = false;
    bool m_orderDiffers = false;
};

} // namespace Dunra
