#pragma once

#include "BillReportPage.h"

class THHctrl;
class TQRLabel;

// The expense cover of customer 1270's printed bill: a routing sheet with
// the contract and payment data, the remarks and the documents attached
// that were ticked when the bill was produced, and the approval signatures.
class THHRep_DafMovil2 : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_DafMovil2(TDM &dm, QObject *owner = nullptr);
    void Attach(THHctrl &ctrl);

    TQRLabel *Koteret = nullptr;
    TQRLabel *Remarks = nullptr;
    TQRLabel *Razuf = nullptr;
    // The attachments band prints only when something was attached.
    TQRBand *ChildBand2 = nullptr;

protected:
    void PreparePage() override;

private:
    QString m_pr;
    double m_signaturesBottom = 0;
};
