#pragma once

#include "BillReportPage.h"

#include <memory>

class THHctrl;
class TQuery;
class TQRLabel;

// The index summary page of the printed bill: the bill's executed amounts
// at base prices per price index and item kind, with the amounts bearing
// retention, advance return and other reductions, those reductions, and
// the cumulative amount bearing escalation; a total per index. It presents
// the bill calculation's session table and prints only for a contract
// linked to an index at the bill.
class THHRep_Rikuz : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Rikuz(TDM &dm, QObject *owner = nullptr);
    ~THHRep_Rikuz() override;

    void Attach(THHctrl &ctrl);
    TQuery &Query() const { return *m_query; }

    TQRBand *MddGroup = nullptr;
    TQRBand *MddFooter = nullptr;
    TQRBand *DetailBand = nullptr;
    TQRLabel *TitleLabel = nullptr;
    // The three reduction headings with the contract's percents.
    TQRLabel *HeadEikavon = nullptr, *HeadMik = nullptr, *HeadHaf = nullptr;

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    void buildHeadings(TQRBand &band);
    std::unique_ptr<TQuery> m_query;
    double m_sums[8] = {};
};
