#pragma once

#include "HHRep_HiyuvKbl.h"

// The contractor charges page of the printed bill: the clauses executed
// under other contracts and charged to this contractor with the bill, by
// work month, source bill and clause, and their total.
class THHRep_HiyuvKbl_2 : public THHRep_HiyuvKbl
{
    Q_OBJECT
public:
    explicit THHRep_HiyuvKbl_2(TDM &dm, QObject *owner = nullptr);
};
