#pragma once

#include "platform/report/QuickRep.h"

#include <QString>
#include <functional>

class TQRLabel;
class TQuery;

namespace Dunra {

class TDM;

// The invoice restated per bookkeeping resource: each line's resource
// mapped to its bookkeeping resource (MashMasad.MashHH; a resource without
// one stays under its own code), per bookkeeping resource the quantity, the
// submitted cost, the reduction and the approved cost, then per column the
// sum, its VAT and the sum with VAT, the payment lines and the fixed remark.
// A line with no factor adds nothing to the quantity; its cost counts.
//
// It prints the data module's current invoice (Tb_Hm2); its query binds the
// invoice's key. Database errors propagate and abort the printout.
class THmHHRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit THmHHRep(TDM &dm, QObject *owner = nullptr);

    TQuery *Query = nullptr; // owned (child)
    // For customers 1000 and 1070: the expenses system's code of a project
    // that is not a contractor project, '' otherwise (the expense panel
    // installs it; none: the project code prints).
    std::function<QString(const QString &pr)> ExpenseProjectCode;

    // The running sums of the run.
    double Alut = 0, Kizuz = 0, AlutMugash = 0, AlutTashlum = 0;

    // "*** פרויקט סגור-נא לקזז מההפרשה לשלם ***" for a closed project.
    QString ClosedProjectNotice() const;
    // The rows the page prints, by their printed cells (tests).
    TQRBand *PageHeaderBand1 = nullptr, *DetailBand1 = nullptr, *ChildBand1 = nullptr, *SummaryBand1 = nullptr;

protected:
    // The variant of customers 1000 and 1070 adds the payable column (the
    // layout is made in the constructor, so the variant says it there).
    THmHHRep(TDM &dm, bool payableColumn, QObject *owner);
    bool HasPayableColumn() const { return m_payable; }
    TDM &m_dm;

private:
    void build();
    void beforePrint();
    void pageHeaderBeforePrint();
    void detailBeforePrint(TQRBand &band);
    void summaryBeforePrint(TQRBand &band);
    TQRLabel &label(TQRBand &band, const QString &name, double left, double top, double width);
    bool m_payable = false;
};

} // namespace Dunra
