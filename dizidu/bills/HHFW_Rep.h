#pragma once

#include "platform/report/QuickRep.h"

#include <memory>

class TDM;
class TQuery;
class TQRLabel;

// The payment order of one framework bill: the current row of the data
// module's Tb_HHFW. A header with the order number, contract, project,
// supplier and work month; the bill's remarks; its lines; a summary with the
// total, VAT and the total with VAT (each rounded to 2 decimals, halves
// away from zero), the payment date, the amount to pay in the payment
// currency and the cumulative framework figures up to this bill, so a
// reprint of an older bill shows what it showed then; an approvals block.
// Nothing prints without the bill. The data module must outlive it.
class THHFW_Rep : public TQuickRep
{
    Q_OBJECT
public:
    explicit THHFW_Rep(TDM &dm, QObject *owner = nullptr);
    ~THHFW_Rep() override;

    // The lines printed (the bill's, by line number).
    TQuery &Lines() const { return *m_lines; }
    // The supplier as printed after "ספק- ": the supplier's code in the bill
    // system, " - " and the name, with its company number; a name typed
    // without a code alone.
    QString SupplierText() const;
    // Titles for the approvals page of a framework bill.
    void FillTitles(TQRLabel *printDate, TQRLabel *producedOn, TQRLabel *title, TQRLabel *threeLines) const;
    // The order's title: the number, or the not-for-payment title when the
    // setting asks for approved bills and this one is not.
    QString OrderTitle() const;
    // The summary's three amounts for a sum of lines and a VAT percent.
    static void Amounts(double sum, double vatPercent, double &a1, double &a2, double &a3);

private:
    void applyLanguage();
    void beforePrint(bool &print);
    void summaryBeforePrint();
    TQRLabel &label(const QString &name) const;
    int num() const;
    TDM &m_dm;
    std::unique_ptr<TQuery> m_lines;
    bool m_languageApplied = false;
};
