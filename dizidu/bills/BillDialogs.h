#pragma once

#include <QString>
#include <array>

class TSelectHhCol;

// The forms, the session and the outside services the bills facet's actions
// ask. The facet answers them itself with the program's own
// (TBillProgramDialogs); a test puts its own answers in their place
// (TBills::Dialogs).
class TBillDialogs
{
public:
    virtual ~TBillDialogs() = default;
    // The production form on Tb_HH's pending row; true on OK. What it asks
    // for a final bill goes to TBills::PendingFinalBillSteps.
    virtual bool ShowProductionForm() = 0;
    // The details form on Tb_HH's row in edit; true on OK.
    virtual bool ShowBillDetailsForm() = 0;
    // The reason of a move to accounting or back (isKizuz: "payment" texts;
    // cancelling: the bill is moved); false when the user did not confirm.
    virtual bool AskMovedToHHReason(bool isKizuz, bool cancelling, QString &reason) = 0;
    // The four titles of the bill's printout, edited; false when cancelled.
    virtual bool AskBillTitles(std::array<QString, 4> &titles) = 0;
    // The print set-up before a direct print; false when cancelled.
    virtual bool AskPrintSetup() = 0;
    // The current bill of Tb_HH to the printer.
    virtual void PrintToPrinter() = 0;
    // The chooser of the detail page's printed columns.
    virtual void ShowColumnChooser(TSelectHhCol &chooser) = 0;
    // The contractor's validity warnings of a contract (never aborting).
    virtual void CheckContractorValidity(const QString &pr, const QString &tpr) = 0;
    // The server mail queue of a notice (to, subject, body).
    virtual void QueueMail(const QString &to, const QString &subject, const QString &body) = 0;
    // The user's approver level for a contract kind (1 project manager, 2
    // general manager; 0 none).
    virtual int ApproverLevel(int kind) = 0;
};
