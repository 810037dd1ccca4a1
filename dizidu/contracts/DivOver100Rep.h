#pragma once

#include "platform/report/QuickRep.h"

#include <memory>

class TDM;
class TQuery;

// The list of clauses (per space in a contract handled by spaces) whose
// contract quantity was below the quantity reported, as the last lifting of
// the session (TDM::BuildOver100List) left them in TmpOver100: item code and
// description, space code and description, contract and reported quantity.
// A clause missing from the live contract is not listed. Portrait A4, no
// totals, printed also when empty. The data module must outlive the report.
class TDivOver100Rep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TDivOver100Rep(TDM &dm, QObject *owner = nullptr);
    ~TDivOver100Rep() override;
    // The report's rows, read for the current contract before each print.
    TQuery &Query() const { return *m_query; }

private:
    void beforePrint();
    void setCaptions();
    TDM &m_dm;
    std::unique_ptr<TQuery> m_query;
    bool m_captionsSet = false;
};
