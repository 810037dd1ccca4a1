#pragma once

#include <QString>

// The bills subsystem's rules that the contract's own writes run inside their
// transaction; each raises to roll the write back. The bills facet answers it
// (TDM::ContractBillRules).
class TContractBillRules
{
public:
    virtual ~TContractBillRules() = default;
    // The payment terms of bill num (the bill calculation's last step).
    virtual void WriteBillPaymentTerms(int num) = 0;
    // The coverage check and the payment row of the current advance.
    virtual void WriteAdvancePaymentTerm() = 0;
    // The program's approval engine signing a contract's round: a save that
    // raises the status runs it after the row is written.
    virtual void SignContractRound(const QString &pr, const QString &tpr) = 0;
};
