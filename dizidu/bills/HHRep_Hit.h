#pragma once

#include "BillReportPage.h"

#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class THHctrl;
class TQuery;
class TQRLabel;

// The escalation page of the printed bill: per price index and bill, the
// cumulative and this bill's amounts bearing escalation, the linkage
// month, the index value, the escalation percent, this bill's and the
// cumulative escalation. The figures of the last row (the highest index
// code, its latest bill) go to the bill's accounting export row, once per
// printout. Printed only for a contract linked to an index at the bill.
class THHRep_Hit : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Hit(TDM &dm, QObject *owner = nullptr);
    ~THHRep_Hit() override;

    void Attach(THHctrl &ctrl);
    TQuery &Query() const { return *m_query; }
    const std::vector<std::pair<QString, QVariant>> &ExportValues() const { return m_export; }
    void WriteExportValues();
    // The index group's heading for that index at the bill.
    QString IndexHeading(int mdd);

    TQRBand *MddGroup = nullptr;
    TQRBand *DetailBand = nullptr;
    TQRLabel *TitleLabel = nullptr;

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    void buildHeadings(TQRBand &band);
    std::unique_ptr<TQuery> m_query;
    QString m_pr, m_tpr;
    int m_num = 0;
    std::vector<std::pair<QString, QVariant>> m_export;
};
