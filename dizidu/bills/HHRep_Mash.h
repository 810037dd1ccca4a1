#pragma once

#include "BillReportPage.h"

#include <QVariant>
#include <memory>
#include <vector>

class THHctrl;
class TQuery;

// The resources page of the printed bill: per accounting resource of the
// bill, its accounting code and description, the cumulative amount before
// VAT (on the contract's own resource with the advances), this bill's
// amount, its VAT and the amount with VAT. Each resource's bill figures go
// to the bill's resource export rows, once per printout (the advances stay
// out of them). Income contracts and contracts linked to the expense
// system have no such page.
class THHRep_Mash : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Mash(TDM &dm, QObject *owner = nullptr);
    ~THHRep_Mash() override;

    void Attach(THHctrl &ctrl);
    TQuery &Query() const { return *m_query; }
    void WriteExportValues();

    // The advances row's accounting resource ("" when no row takes them).
    QString AdvancesMashHH() const { return m_advancesRow; }

    TQRBand *DetailBand = nullptr;

    // The framework bill's instance ("HHRep_MashFW"): the bill is the
    // current framework bill, whose regular bill is the one at its position
    // among the contract's framework bills; it writes no export values.
    bool FrameworkBill = false;

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    void buildHeadings(TQRBand &band);
    struct TExportRow
    {
        QString mash, teur;
        double tot = 0, mam = 0;
    };
    std::unique_ptr<TQuery> m_query;
    QString m_pr, m_tpr;
    int m_num = 0;
    double m_vat = 0;
    double m_advances = 0;
    QString m_advancesRow;
    std::vector<TExportRow> m_export;
};
