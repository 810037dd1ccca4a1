#pragma once

#include "BillReportPage.h"

#include <memory>

class THHctrl;
class TQuery;
class TQRLabel;

// The invoices page of the printed bill: every invoice the bill's
// contractor, as a supplier, submitted in the project, newest work month
// first, with the amount demanded, the offset, the approved amount, its VAT
// and total, and their totals. No page for a contract without contractor
// or a contractor without invoices in the project.
class THHRep_RikuzHm : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_RikuzHm(TDM &dm, QObject *owner = nullptr);
    ~THHRep_RikuzHm() override;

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
    double m_sums[7] = {};
};
