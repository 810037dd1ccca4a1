// TBillProgramDialogs: the program's forms and services behind the bills
// facet's questions.
#include "BillProgramDialogs.h"

#include "Bills.h"
#include "HHForm.h"
#include "HH_Kotarot.h"
#include "HHctrl.h"
#include "PaymenyInfo.h"
#include "SelectHhCol.h"

#include "dizidu/contracts/DM.h"

#include "business/ContractorWarnings.h"
#include "business/MainProgramLookups.h"
#include "business/UserSession.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "ui/controls/RejectForm.h"
#include "ui/reports/NukPrintSetup.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

bool TBillProgramDialogs::ShowProductionForm()
{
    return ShowBillProductionForm(m_dm);
}

bool TBillProgramDialogs::ShowBillDetailsForm()
{
    return ::ShowBillDetailsForm(m_dm);
}

// True only when the form closes with 1. `reason` is filled in either way, so a caller must look
// at the result before using the text.
bool TBillProgramDialogs::AskMovedToHHReason(bool isKizuz, bool cancelling, QString &reason)
{
    TRejectForm *form = RejectForm();
    const QString what = isKizuz ? LangText(QStringLiteral("payment confirmation"), QStringLiteral("הועבר לתשלום"))
                                 : LangText(QStringLiteral("accounting confirmation"), QStringLiteral("הועבר להנהח\"ש"));
    form->setWindowTitle(cancelling ? LangText(QStringLiteral("Cancel "), QStringLiteral("ביטול ")) + what
                                    : LangText(QStringLiteral("Set "), QStringLiteral("עדכון ")) + what);
    form->Label1->setText(LangText(QStringLiteral("Rem"), QStringLiteral("הזן סיבה %1 %2:")
                                                              .arg(cancelling ? QStringLiteral("לביטול") : QStringLiteral("לעדכון"), what)));
    // The demand for a reason is switched on just for this run of the form and off again straight
    // after it, so that a later user of the form does not inherit it. An early return between the
    // two lines would leave it on.
    form->ReasonRequired = true;
    const bool ok = form->exec() == 1;
    form->ReasonRequired = false;
    reason = form->Memo1->toPlainText();
    return ok;
}

bool TBillProgramDialogs::AskBillTitles(std::array<QString, 4> &titles)
{
    THH_Kotarot form(QApplication::activeWindow());
    form.SetTitles(titles);
    // On any other answer the caller's titles stay as they were passed in.
    if (form.exec() != 1)
        return false;
    titles = form.Titles();
    return true;
}

bool TBillProgramDialogs::AskPrintSetup()
{
    TNukPrintSetup setup(QApplication::activeWindow());
    setup.Execute(nullptr);
    // Only a result of 2 counts as a refusal; every other outcome of the setup lets the caller go
    // on.
    return setup.SetupResult != 2;
}

void TBillProgramDialogs::PrintToPrinter()
{
    m_bills.PrintService().PrintBill(true, QString(), m_dm.Tb_HH);
}

void TBillProgramDialogs::ShowColumnChooser(TSelectHhCol &chooser)
{
    chooser.exec();
}

void TBillProgramDialogs::CheckContractorValidity(const QString &pr, const QString &tpr)
{
    TNukHttp http;
    CheckContractorExpiryWarnings(&http, m_dm.DB, pr, tpr, true, false);
}

void TBillProgramDialogs::QueueMail(const QString &to, const QString &subject, const QString &body)
{
    // The client lives for this one call, so nothing is carried over from one mail to the next.
    TNukHttp http;
    QueueServerPlainEmail(http, to, subject, body);
}

int TBillProgramDialogs::ApproverLevel(int kind)
{
    // With no user session the level is 0, so callers need no check of their own.
    return UserSession ? UserSession->GetHHApproverLevel(m_dm.DB, kind) : 0;
}
