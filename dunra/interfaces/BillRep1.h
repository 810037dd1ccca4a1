#pragma once

#include "platform/report/QuickRep.h"

class TQuery;
class TQRLabel;

namespace Dunra {

class TDM;

// "ריכוז תשלום לספק": the invoices of the current bill (Tb_Bills), each
// broken down by bookkeeping resource with submitted cost, reduction,
// approved cost, VAT (at the invoice's own rate) and total, a total per
// invoice and for the bill, the payment date and the payment terms.
class TBillRep1 : public TQuickRep
{
    Q_OBJECT
public:
    explicit TBillRep1(TDM &dm, QObject *owner = nullptr);

    TQuery *Query = nullptr; // owned (child)

private:
    TDM &m_dm;
};

} // namespace Dunra
