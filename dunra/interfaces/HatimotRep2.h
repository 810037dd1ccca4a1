#pragma once

#include "platform/report/QuickRep.h"

namespace Dunra {

// The blank approvals grid closing an invoice printout when invoices have
// no approval stations: "אישורים:" with the rows "בדיקה:" and "אישור:" under
// "תאריך", "שם", "חתימה", signed by hand.
class THatimotRep2 : public TQuickRep
{
    Q_OBJECT
public:
    explicit THatimotRep2(QObject *owner = nullptr);
};

} // namespace Dunra
