#pragma once

#include "BillReportPage.h"

#include "ApprovalFormBuilder.h"

#include <QVariant>

// The approvals form of a bill whose contract is linked to the expense
// system (customers 1000 and 1070): the finance manager (an installation
// setting), the project manager and the expense item's professional manager
// (left out when the item has none), each with date, name and signature.
class THoraatTashlumEishurim : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THoraatTashlumEishurim(TDM &dm, QObject *owner = nullptr);

    // The contract's expense link, given by the printout.
    QString ExpensePr;
    QVariant ExpenseGrp;
    QVariant ExpenseSaif;

    TApprovalForm Form;
    // The name printed beside the finance manager's role: the system-wide
    // setting Contracts/FinanceManagerName (English: FinanceManagerNameEnglish).
    static QString FinanceManagerName();

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;
};
