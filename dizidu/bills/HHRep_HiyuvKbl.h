#pragma once

#include "BillReportPage.h"

#include <memory>

class THHctrl;
class TQuery;
class TQRLabel;

// The supplier charges page of the printed bill: the invoice and
// delivery-note lines charged to the contractor with this bill, by date,
// number and item, and their total. The contractor charges page prints the
// clauses of other contracts charged to it in the same design. No page
// when the bill has no such charge.
class THHRep_HiyuvKbl : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_HiyuvKbl(TDM &dm, QObject *owner = nullptr);
    ~THHRep_HiyuvKbl() override;

    void Attach(THHctrl &ctrl);
    TQuery &Query() const { return *m_query; }

    // A column of the design, in reading order: its field and headings.
    struct TColumn
    {
        const char *field;
        const char *hebrew;
        const char *english;
        double width;
    };

    TQRLabel *TitleLabel = nullptr;
    TQRBand *DetailBand = nullptr;

protected:
    // The design over another table, order, columns and group headings.
    THHRep_HiyuvKbl(TDM &dm, const QString &name, const QString &title, const QString &table, const QString &order,
                    const TColumn (&columns)[10], const char *const (&groups)[3][2], QObject *owner);
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    void buildHeadings(TQRBand &band);
    std::unique_ptr<TQuery> m_query;
    QString m_table, m_order;
    TColumn m_columns[10];
    const char *m_groups[3][2];
    double m_total = 0;
};
