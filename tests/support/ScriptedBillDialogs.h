/*
 * Takes over the Dialogs pointer of a data module's bills facet for as long as the object lives,
 * and puts the earlier pointer back at its end. Each override looks at its std::function member on
 * every call: a set one answers, an empty one passes the call to the TBillProgramDialogs base of
 * this same object, not to the dialogs it replaced. Answers can therefore be set, changed or
 * cleared between calls.
 */
#pragma once

#include "dizidu/bills/BillProgramDialogs.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

#include <QPointer>
#include <functional>

// The bills facet's questions as a test answers them. While it lives it
// stands in the facet's place of the program's dialogs; each answer the
// test sets replaces the program's, the rest stay the program's own.
class ScriptedBillDialogs : public TBillProgramDialogs
{
public:
    // dm.Bills must exist already, as it is dereferenced here. m_before is read before the body
    // replaces the pointer. Nested instances must end in reverse order, as locals do, so that each
    // puts back one that is still alive.
    explicit ScriptedBillDialogs(TDM &dm) : TBillProgramDialogs(dm, *dm.Bills), m_bills(dm.Bills), m_before(dm.Bills->Dialogs)
    {
        m_bills->Dialogs = this;
    }
    ~ScriptedBillDialogs() override
    {
        // Null when the facet was destroyed first; then there is no pointer to put back.
        if (m_bills)
            m_bills->Dialogs = m_before;
    }
    // A copy would put the earlier dialogs back a second time, at its own end.
    ScriptedBillDialogs(const ScriptedBillDialogs &) = delete;
    ScriptedBillDialogs &operator=(const ScriptedBillDialogs &) = delete;

    std::function<bool()> productionForm;
    std::function<bool()> detailsForm;
    // The callback writes its text into reason and returns the answer; billTitles fills its array
    // the same way.
    std::function<bool(bool isKizuz, bool cancelling, QString &reason)> movedToHHReason;
    std::function<bool(std::array<QString, 4> &titles)> billTitles;
    std::function<bool()> printSetup;
    std::function<void()> printToPrinter;
    std::function<void(TSelectHhCol &chooser)> columnChooser;
    std::function<void(const QString &pr, const QString &tpr)> contractorCheck;
    std::function<void(const QString &to, const QString &subject, const QString &body)> mail;
    std::function<int(int kind)> approverLevel;

    bool ShowProductionForm() override
    {
        return productionForm ? productionForm() : TBillProgramDialogs::ShowProductionForm();
    }
    bool ShowBillDetailsForm() override
    {
        return detailsForm ? detailsForm() : TBillProgramDialogs::ShowBillDetailsForm();
    }
    bool AskMovedToHHReason(bool isKizuz, bool cancelling, QString &reason) override
    {
        return movedToHHReason ? movedToHHReason(isKizuz, cancelling, reason)
                               : TBillProgramDialogs::AskMovedToHHReason(isKizuz, cancelling, reason);
    }
    bool AskBillTitles(std::array<QString, 4> &titles) override
    {
        return billTitles ? billTitles(titles) : TBillProgramDialogs::AskBillTitles(titles);
    }
    bool AskPrintSetup() override { return printSetup ? printSetup() : TBillProgramDialogs::AskPrintSetup(); }
    void PrintToPrinter() override { printToPrinter ? printToPrinter() : TBillProgramDialogs::PrintToPrinter(); }
    void ShowColumnChooser(TSelectHhCol &chooser) override
    {
        columnChooser ? columnChooser(chooser) : TBillProgramDialogs::ShowColumnChooser(chooser);
    }
    void CheckContractorValidity(const QString &pr, const QString &tpr) override
    {
        contractorCheck ? contractorCheck(pr, tpr) : TBillProgramDialogs::CheckContractorValidity(pr, tpr);
    }
    void QueueMail(const QString &to, const QString &subject, const QString &body) override
    {
        mail ? mail(to, subject, body) : TBillProgramDialogs::QueueMail(to, subject, body);
    }
    int ApproverLevel(int kind) override
    {
        return approverLevel ? approverLevel(kind) : TBillProgramDialogs::ApproverLevel(kind);
    }

private:
    QPointer<TBills> m_bills;
    // Not owned; it has to outlive this object, since the facet uses it again afterwards.
    TBillDialogs *m_before;
};
