#pragma once

#include "platform/report/QuickRep.h"

class TQuery;
class TQRLabel;

namespace Dunra {

class TDM;

// The approvers list closing an invoice printout when invoices have no
// approval stations and TakeMeashrimList is set: who approved the current
// invoice (Tb_Hm2) and who moved it to bookkeeping, then one row per
// approver of HmMeashrim with name and role, the date and signature left
// for hand signing. Blank approver line for an unapproved invoice.
class TMeashrimRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TMeashrimRep(TDM &dm, QObject *owner = nullptr);

    TQuery *Query = nullptr; // owned (child)
    TQRLabel *Approver = nullptr;
    // The approver line of the current invoice.
    QString ApproverText() const;

private:
    TDM &m_dm;
};

} // namespace Dunra
