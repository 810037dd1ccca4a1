#pragma once

#include "BillDialogs.h"

class TBills;
class TDM;

// The program's answers to the bills facet's questions: its forms, the
// logged-in user's session and its HTTP client. Made with the facet.
class TBillProgramDialogs : public TBillDialogs
{
public:
    TBillProgramDialogs(TDM &dm, TBills &bills) : m_dm(dm), m_bills(bills) {}
    bool ShowProductionForm() override;
    bool ShowBillDetailsForm() override;
    bool AskMovedToHHReason(bool isKizuz, bool cancelling, QString &reason) override;
    bool AskBillTitles(std::array<QString, 4> &titles) override;
    bool AskPrintSetup() override;
    void PrintToPrinter() override;
    void ShowColumnChooser(TSelectHhCol &chooser) override;
    void CheckContractorValidity(const QString &pr, const QString &tpr) override;
    void QueueMail(const QString &to, const QString &subject, const QString &body) override;
    int ApproverLevel(int kind) override;

private:
    TDM &m_dm;
    TBills &m_bills;
};
