#pragma once

#include "BillReportPage.h"

#include <QVariant>
#include <utility>
#include <vector>

class THHctrl;
class TQRLabel;

// The payment-date page of the printed bill: up to three instalments, each
// with its name, share, payment terms, due date and amount with VAT. It
// continues the sheet of the page before it and writes the same figures
// into the bill's accounting export row (once per printout, through the
// controller's export writers).
class THHRep_MoedTash : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_MoedTash(TDM &dm, QObject *owner = nullptr);

    void Attach(THHctrl &ctrl);

    // The instalment's name (or "תשלום k") and its share.
    QString InstalmentTitle(int k);
    QString AmountText(double amount);
    // The instalment lines of the current bill and the export values.
    QStringList Lines() const { return m_lines; }
    const std::vector<std::pair<QString, QVariant>> &ExportValues() const { return m_export; }
    void WriteExportValues();

    TQRLabel *QRLabel1 = nullptr;
    TQRLabel *QRLabel2 = nullptr;

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    QString m_pr, m_tpr;
    int m_num = 0;
    QStringList m_lines;
    std::vector<std::pair<QString, QVariant>> m_export;
};
