#pragma once

#include "RikuzHHRep.h"

#include <memory>

class THHctrl;
class TQuery;

// The bills summary as a page of the printed bill: the contract's bills up
// to the printed one, read from their stored totals, and a first line
// (number 0, "מקדמה") with the contract's advances in the payment and
// advance-return columns. It starts a sheet of its own.
class THHRep_RikuzHeshbonot : public TRikuzHHRep
{
    Q_OBJECT
public:
    explicit THHRep_RikuzHeshbonot(TDM &dm, QObject *owner = nullptr);
    ~THHRep_RikuzHeshbonot() override;

    void Attach(THHctrl &ctrl);
    TQuery &Query() const { return *m_query; }

protected:
    void PreparePage() override;

private:
    std::unique_ptr<TQuery> m_query;
};
