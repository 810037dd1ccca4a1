#pragma once

#include <QObject>

class TDM;

// The planning facet of the contracts data module: the project's budget
// (clauses, estimate lines, their updates and changes, groups and transfers),
// the resource budget of contracts and the budget checks of bills, cash flow
// and the payments follow-up. It works on the module's connection and
// datasets; windows are reached only through the module's TContractsUi.
//
// Made by the module's construction once InstallPlanningFacet ran, as the
// module's child; DM_tkz points at it while it lives. A refusal shows its
// message and aborts silently (NukAbort); database errors propagate.
class TDM_tkz : public QObject
{
    Q_OBJECT
public:
    explicit TDM_tkz(TDM &dm);
    ~TDM_tkz() override;

    TDM &Module() const { return m_dm; }

private:
    TDM &m_dm;
};

// The facet of the program's data module; nullptr while none exists.
extern TDM_tkz *DM_tkz;

// Makes every data module built from now on carry its planning facet.
void InstallPlanningFacet();
