#pragma once

#include "platform/report/QuickRep.h"

class TQRBand;
class TQRLabel;

namespace Zudevu {

class TZudevuQuery;

// The site-orders report over the list (Tb_Zudevu, opened by the caller):
// a line per site order with its status, supplier order and received
// quantity, grouped by project (unless one project is printed), with the
// quantities and the cost summed per project and overall when totals are
// asked for; "totals only" leaves the lines out.
class TZudevuRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TZudevuRep(TZudevuQuery &list, QObject *owner = nullptr);

    bool ShowTotals = false;
    bool SummaryOnly = false;
    // "עם עדכון מחיר": the supplier's price under the line's price.
    bool ShowSpkPrc = false;
    // One group per project (all projects printed).
    bool GroupByProject = true;

    TQRLabel *Kot = nullptr;
    TQRBand *DetailBand1 = nullptr, *QRGroup1 = nullptr, *QRBand1 = nullptr, *SummaryBand1 = nullptr;

    // The bands as the options ask; called before printing.
    void ApplyOptions();

private:
    TZudevuQuery &m_list;
};

} // namespace Zudevu
