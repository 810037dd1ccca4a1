#pragma once

#include "HHRep_Prakim.h"

// The spaces page of the printed bill: the chapters page's columns per
// space of the bill (contract amount, earlier bills, this bill, cumulative,
// percent executed with two decimals, balance) and a project total. The
// printout has it only for bills whose contract is handled by spaces.
class THHRep_RikuzSp : public THHRep_Prakim
{
    Q_OBJECT
public:
    explicit THHRep_RikuzSp(TDM &dm, QObject *owner = nullptr);

protected:
    void PreparePage() override;
};
