#pragma once

#include "BillReportPage.h"

#include <memory>

class THHctrl;
class TQuery;
class TQRLabel;

// The new clauses page of the printed bill: the clauses added to the
// contract's bill of quantities between the previous bill's production
// stamp (included) and this bill's (excluded), with kind, code,
// description, unit, price after discounts, quantity and amount. No page
// when none was added.
class THHRep_NewSa : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_NewSa(TDM &dm, QObject *owner = nullptr);
    ~THHRep_NewSa() override;

    void Attach(THHctrl &ctrl);
    TQuery &Query() const { return *m_query; }

    TQRLabel *HeadingLabel = nullptr;
    TQRLabel *RepeatedHeadingLabel = nullptr;

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    void buildHeadings(TQRBand &band);
    std::unique_ptr<TQuery> m_query;
};
