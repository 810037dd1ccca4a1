#pragma once

class TField;

// The planning facet's rules on a contract's items and bills that the
// contract's data run (TDM::ContractItemRules).
class TContractItemRules
{
public:
    virtual ~TContractItemRules() = default;
    // The notice that bill num of the current contract follows a final bill.
    virtual void WarnFinalBillIssued(int num) const = 0;
    // The price lock of an item reported in a bill (raises to refuse).
    virtual void Tb_KKPrcValidate(TField &sender) = 0;
};
