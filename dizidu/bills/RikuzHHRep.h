#pragma once

#include "BillReportPage.h"

class TDataSet;
class TQRLabel;

// The bills summary of a contract: one line per bill with its movement
// (work and linkage month, index value, execution without exceptions,
// exceptions with and without escalation, the amount bearing escalation,
// its percent and value, advance return, retention, other reductions, the
// payment, the final mark and remarks) and their totals. Over the bills
// dataset it is the sub-project window's list with a page header of its
// own (StandAlone); the printed bill's page derives from it.
class TRikuzHHRep : public TBillReportPage
{
    Q_OBJECT
public:
    TRikuzHHRep(TDM &dm, TDataSet *bills, QObject *owner = nullptr);

    // The sub-project window's header (print date, the list's title, the
    // contractor, project and contract) instead of the bill's titles.
    bool StandAlone = false;

    TQRBand *DetailBand = nullptr;
    TQRLabel *HeadingLabel = nullptr;
    // The remarks field the list prints.
    QString RemField = QStringLiteral("Rem");

protected:
    TRikuzHHRep(TDM &dm, const QString &name, TDataSet *bills, QObject *owner);
    void SetEnglishCaptions() override;
    void PreparePage() override;
    void SetBills(TDataSet *bills);
    void formatFields();
    TDataSet *m_bills = nullptr;

private:
    void build();
    void buildHeadings(TQRBand &band);
    void fillStandAloneTitles();
    double m_sums[16] = {};
};
