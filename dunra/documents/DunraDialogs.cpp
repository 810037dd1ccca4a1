/*
 * Puts real windows behind the questions the data module and the start-up ask. The login form
 * lives in the global SecurityForm, which Login makes when missing; the answers about the user
 * read it and fall back to fixed values while nobody is logged in. RunMainWindow needs DM set,
 * since it builds the main window and the note and invoice forms over it, ties them together
 * through callbacks, carries out the command line's launch request and then runs the event loop.
 * Messages, remarks and memos are passed on to shared boxes or to dialogs made for one call.
 */
#include "DunraDialogs.h"
#include "HmForTm.h"

#include "ui/controls/GetUserRem.h"

#include "DM.h"
#include "CheckOsek.h"
#include "ExpenseAppLink.h"
#include "LaunchRequest.h"
#include "Main.h"
#include "MemoForm.h"
#include "TmForm.h"
#include "HmForm.h"
#include "HmFrame.h"

#include "core/data/ErrorTranslation.h"
#include "core/data/NukTable.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "platform/base/NukError.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Splash.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

namespace Dunra {

// The leading :: reaches the global function; without it the call would find this method and
// recurse without end.
void TDunraDialogs::ShowSplash(const QString &caption)
{
    ::ShowSplash(caption);
}

void TDunraDialogs::CloseSplash()
{
    ::CloseSplash();
}

bool TDunraDialogs::Login(TDatabase *database)
{
    // Made once and kept, so a later login uses the same form.
    if (!SecurityForm)
        CreateSecurityForm();
    return SecurityForm->Login(database);
}

bool TDunraDialogs::HasRight(TDatabase *database, const QString &column)
{
    // The order matters: the pointer is tested first, and the right is looked up only for a
    // logged-in user, so without a login the answer is false.
    return SecurityForm && SecurityForm->LoggedIn && SecurityForm->HasRight(database, column);
}

void TDunraDialogs::WriteConnectionInfo(TDatabase *database)
{
    if (SecurityForm)
        SecurityForm->WriteConnectionInfo(database);
}

void TDunraDialogs::ShowMessage(const QString &text)
{
    ShowMsg(text);
}

bool TDunraDialogs::AskOkCancel(const QString &text, bool cancelFocused)
{
    // Both boxes answer 1 for OK; cancelFocused only chooses which button starts focused.
    return (cancelFocused ? ::AskOkCancelDefCancel(text) : ::AskOkCancel(text)) == 1;
}

bool TDunraDialogs::AskYesNoDefNo(const QString &text)
{
    return ::AskYesNoDefNo(text) == 1;
}

bool TDunraDialogs::AskRemark(const QString &caption, const QString &prompt, int maxLength, bool required,
                              QString &remark)
{
    TGetUserRem dialog(QApplication::activeWindow());
    TUserRemRequest request;
    request.Caption = caption;
    request.Prompt = prompt;
    request.Required = required;
    request.MaxLength = maxLength;
    const TUserRemAnswer answer = dialog.Execute(request);
    // On cancel the caller's remark keeps its old text; otherwise it gets the answer without outer
    // spaces, so "  late " becomes "late".
    if (answer.Result != 1)
        return false;
    remark = answer.Text.trimmed();
    return true;
}

void TDunraDialogs::ShowError(const std::exception &error)
{
    AppException(QStringLiteral("DM"), error);
}

QString TDunraDialogs::UserName()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->UserName : QString();
}

bool TDunraDialogs::SeesAllProjects()
{
    // Without a login nothing narrows the lists, so this is true; after one it takes the superuser
    // or AllPr.
    return !SecurityForm || !SecurityForm->LoggedIn || SecurityForm->SuperUserMode || SecurityForm->AllPr;
}

int TDunraDialogs::AccessLevel(const QString &name)
{
    // Level 1 is full access: it is the answer without a login and, at the end, for a name that is
    // none of the three views.
    if (!SecurityForm || !SecurityForm->LoggedIn)
        return 1;
    if (name == QLatin1String("DunraSugTm"))
        return SecurityForm->DunraSugTm;
    if (name == QLatin1String("DunraSugHm"))
        return SecurityForm->DunraSugHm;
    if (name == QLatin1String("DunraSugBill"))
        return SecurityForm->DunraSugBill;
    return 1;
}

bool TDunraDialogs::IsSuperUser()
{
    return SecurityForm && SecurityForm->LoggedIn && SecurityForm->SuperUserMode;
}

bool TDunraDialogs::SlowNet()
{
    return SecurityForm && SecurityForm->LoggedIn && SecurityForm->SlowNet;
}

int TDunraDialogs::RunMainWindow()
{
    // The link handler follows the program wherever it was started from.
    TMain::RegisterNuk2Protocol(QCoreApplication::applicationFilePath());
    // Declared before the forms that are given it, so it is destroyed after them. The callbacks
    // below hold references to these locals, which stay alive until the event loop returns.
    TMain main(*DM, m_mainServices, m_formServices);
    TTmForm form(*DM, m_search, &main);
    main.ShowNoteForm = [&form](bool) { return form.Execute(); };
    THmForm invoiceForm(*DM, m_mainServices, m_formServices, m_search, &main);
    main.ShowInvoiceForm = [&invoiceForm] { return invoiceForm.Execute(); };
    // The invoices of a note open in the same invoice form, never twice.
    THmForTm::ShowInvoiceForm = main.ShowInvoiceForm;
    THmForTm::InvoiceFormShowing = [&invoiceForm] { return invoiceForm.isVisible(); };
    // The two THmForTm hooks are static and outlive this call, while their lambdas refer to the
    // local invoiceForm. Being declared after the form, this guard clears them before the form is
    // destroyed, also when an exception leaves the method.
    struct Unhook {
        ~Unhook()
        {
            THmForTm::ShowInvoiceForm = nullptr;
            THmForTm::InvoiceFormShowing = nullptr;
        }
    } unhook;
    // Notes made or corrected from the invoice's pull dialog.
    invoiceForm.ShowNoteForm = [&form] { return form.Execute(); };
    // The invoices list's approval actions run the form's own checks.
    main.HmFrame->CheckLines = [&invoiceForm] { return invoiceForm.CheckLineMandatoryFields(); };
    main.HmFrame->CheckTotals = [&invoiceForm](bool formShowing) {
        // The form counts as showing when the caller says so or when it is visible.
        return invoiceForm.CheckEnteredTotals(formShowing || invoiceForm.isVisible());
    };
    // The form's approval, transfer and station boxes run the list's actions.
    invoiceForm.Frame = main.HmFrame;
    main.FormShow();
    // The whole work area, also where no window manager maximises.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    main.FirstActivation = true;
    const TLaunchRequest request = TLaunchRequest::FromArguments(QCoreApplication::arguments());
    // Declared outside the branches so that it lasts through the event loop; it goes before the
    // forms its lambdas refer to. It stays null for a plain start and for mode Link.
    std::unique_ptr<TExpenseAppLink> link;
    if (request.Mode == TLaunchRequest::TMode::NewDeliveryNote) {
        // A new note of the project and supplier the expenses application
        // named; unknown codes leave the window as it is.
        const bool found = DM->Tb_Pr->Locate(QStringLiteral("Pr"), request.Pr) &&
                           DM->Tb_Spk->Locate(QStringLiteral("Spk"), request.Spk.toInt());
        main.NukListBoxNoDb1->RefreshText();
        main.NukListBoxNoDb2->RefreshText();
        if (found) {
            link = std::make_unique<TExpenseAppLink>();
            // A form may refuse to close, so the answer is whether it is still visible, not that
            // close() was called.
            link->CloseDocument = [&form] {
                form.close();
                return !form.isVisible();
            };
            link->EndProgram = [] { QCoreApplication::quit(); };
            link->TakeOver();
            // NukAbort is a silent stop, so the program goes on to its event loop with the main
            // window open; other exceptions leave the method.
            try {
                main.NewDocument();
            } catch (const NukAbort &) {
            }
        }
    } else if (request.Mode == TLaunchRequest::TMode::NewInvoice || request.Mode == TLaunchRequest::TMode::OpenInvoice ||
               request.Mode == TLaunchRequest::TMode::Link) {
        // The expenses application waits on the invoice form as on the note
        // form.
        if (request.Mode != TLaunchRequest::TMode::Link) {
            link = std::make_unique<TExpenseAppLink>();
            link->CloseDocument = [&invoiceForm] {
                invoiceForm.close();
                return !invoiceForm.isVisible();
            };
            link->EndProgram = [] { QCoreApplication::quit(); };
            link->TakeOver();
        }
        try {
            main.RunInvoiceLaunch(request);
        } catch (const NukAbort &) {
        }
    }
    return QCoreApplication::exec();
}

void TDunraDialogs::ShowMemo(const QString &caption, const QStringList &lines)
{
    TMemoForm form(QApplication::activeWindow());
    form.setWindowTitle(caption);
    form.setLayoutDirection(Qt::RightToLeft);
    // Hebrew lines read from the right edge.
    QTextOption option = form.Memo1->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight);
    form.Memo1->document()->setDefaultTextOption(option);
    form.Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    form.exec();
}

bool TDunraDialogs::DealerCheckFails(TDatabase *database, int spk)
{
    // Made anew for each check, so nothing typed for one supplier is left for the next.
    TCheckOsek check(QApplication::activeWindow());
    return check.Verify(database, spk);
}

} // namespace Dunra
