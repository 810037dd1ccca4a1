#pragma once

#include "BillReportPage.h"

class THHctrl;
class TQRLabel;

// The income cover of customer 1270's printed bill: a letter to the client
// with the bill's payment summary (cumulative to pay, paid so far, this
// bill, VAT and the total with VAT) and the producer's name and title.
class THHRep_DafMovil : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_DafMovil(TDM &dm, QObject *owner = nullptr);
    void Attach(THHctrl &ctrl);

    TQRLabel *Lihvod = nullptr;
    TQRLabel *Liydey = nullptr;
    TQRLabel *Koteret = nullptr;
    TQRLabel *Perut1 = nullptr;
    TQRLabel *Perut2 = nullptr;
    TQRLabel *HufakBy = nullptr;

protected:
    void PreparePage() override;

private:
    QString m_pr;
};
