#pragma once

#include "platform/report/QuickRep.h"

class TQuery;
class TQRLabel;

namespace Dunra {

class TDM;

// The bookkeeping page of customer 1010, a payment approval of its own on a
// new page: the company, the invoice, supplier, work month and payment
// date, per bookkeeping resource the project, the accounting code, the
// description, the unit and the approved amount, then the amount with its
// VAT, the invoice remark and the approver or a signature line.
class THmHHRep2 : public TQuickRep
{
    Q_OBJECT
public:
    explicit THmHHRep2(TDM &dm, QObject *owner = nullptr);

    TQuery *Query = nullptr; // owned (child)
    double Alut = 0;
    // Counted by this page's own headers, from 1 in each run.
    int OwnPage = 0;

private:
    void build();
    TDM &m_dm;
};

} // namespace Dunra
