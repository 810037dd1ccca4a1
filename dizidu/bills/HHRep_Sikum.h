#pragma once

#include "BillReportPage.h"
#include "SummaryLines.h"

#include <memory>

class THHctrl;
class TQRLabel;
class TQRShape;
class TReportDataSource;

// The summary page of the printed bill: the amount lines (TSummaryLines) in
// four framed columns — cumulative, this bill, contract, balance — with the
// remarks and the budget-item line under them. While it prepares it also
// gathers the bill's accounting export values (written once per printout by
// the controller's export writers) and checks the stored bill totals
// against the calculation: a discrepancy stops the printout for every user
// but the built-in superuser, who gets it as a warning and in the titles.
// Once the printout went to a printer the bill is marked printed, unless
// approval stations exist and the bill is not yet fully signed.
class THHRep_Sikum : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Sikum(TDM &dm, QObject *owner = nullptr);
    ~THHRep_Sikum() override;

    // Registers the page with the controller: its name, the page titles,
    // its export writer, and the printed mark after a real print.
    void Attach(THHctrl &ctrl);

    // The contract and balance columns (customer 1270 hides both; an
    // expense contract hides either by its setting).
    bool ShowContractColumn();
    bool ShowBalanceColumn();

    const TSummaryLines &Summary() const { return m_lines; }
    // The export values of the last preparation (header, lines).
    const std::vector<std::pair<QString, QVariant>> &ExportValues() const { return m_export; }
    // Writes the export values of the last preparation (then forgets them).
    void WriteExportValues();
    // The after-print rule: marks the bill printed (WasPrinted) when no
    // stations are defined or the bill is fully signed.
    void MarkPrinted();

    TQRBand *DetailBand1 = nullptr;
    TQRLabel *Remarks = nullptr;
    TQRLabel *DiziduItem = nullptr;

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    void buildColumns();
    void exportHeader(int num);
    void fillRemarks(int num);
    void applyColumns();
    QString cellText(int column) const;
    THHctrl *m_ctrl = nullptr;
    TSummaryLines m_lines;
    std::unique_ptr<TReportDataSource> m_source;
    std::vector<std::pair<QString, QVariant>> m_export;
    QString m_pr, m_tpr;
    int m_num = 0;
    int m_row = 0;
    bool m_previousBillReached = false;
    bool m_sofiRem = false;
    QString m_sofiRemText;
    QString m_warned;
    std::vector<TQRLabel *> m_heads;
    std::vector<TQRLabel *> m_cells;
};
