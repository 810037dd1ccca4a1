/*
 * Answers the contracts module's requests for windows by passing each to a global form or message
 * function and turning the result into a plain value. The login state lives in the global
 * SecurityForm, which Login creates; the other methods that read it test it for null and return a
 * fallback. Outside-firm calls first go through firmCard, so the contractor card exists before it
 * is used. Splash, progress and bill steps share the same global splash functions.
 */
#include "ContractsDialogs.h"

#include "ConfirmSa.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Splash.h"
#include "core/data/Query.h"
#include "ui/controls/ErrRep.h"
#include "ui/firms/KblMgrForm.h"
#include "ui/login/SecurityForm.h"

#include <QDesktopServices>

bool TContractsDialogs::Login(TDatabase *database)
{
    // Only this method creates the form, so a right asked for before the first login finds none
    // and is refused.
    if (!SecurityForm)
        CreateSecurityForm();
    return SecurityForm->Login(database);
}

bool TContractsDialogs::HasRight(TDatabase *database, const QString &column)
{
    return SecurityForm && SecurityForm->HasRight(database, column);
}

bool TContractsDialogs::ReadOnlySystem()
{
    return SecurityForm && SecurityForm->Contracts_ReadOnlySystem;
}

void TContractsDialogs::WriteConnectionInfo(TDatabase *database)
{
    if (SecurityForm)
        SecurityForm->WriteConnectionInfo(database);
}

void TContractsDialogs::ShowSplash(const QString &title)
{
    ::ShowSplash(title);
}

void TContractsDialogs::StepSplash(int step)
{
    // Without a splash window the step is dropped, so callers need not check that one is showing.
    if (Tsplash *s = SplashWindow())
        s->StepProgress(step);
}

void TContractsDialogs::CloseSplash()
{
    ::CloseSplash();
}

void TContractsDialogs::ShowProgress(const QString &text)
{
    ShowSplashMessage(text);
}

void TContractsDialogs::ShowMessage(const QString &text)
{
    ShowMsg(text);
}

bool TContractsDialogs::AskYesNo(const QString &text)
{
    // The :: picks the global function; the bare name would find this method and recurse without
    // end. Only an answer of 1 counts as Yes.
    return ::AskYesNo(text) == 1;
}

void TContractsDialogs::ShowError(const std::exception &error)
{
    AppException(QStringLiteral("DM"), error);
}

QString TContractsDialogs::LoginUserName()
{
    // Needs a completed login, whereas CurrentUserName returns the form's name whether or not
    // LoggedIn is set.
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->UserName : QString();
}

bool TContractsDialogs::SeesAllProjects()
{
    // Having no login widens the view here: a missing form or LoggedIn false gives true. A
    // logged-in user needs SuperUserMode or AllPr.
    return !SecurityForm || !SecurityForm->LoggedIn || SecurityForm->SuperUserMode || SecurityForm->AllPr;
}

bool TContractsDialogs::IsProjectManager()
{
    return SecurityForm && SecurityForm->LoggedIn && SecurityForm->IsMenahelProj;
}

bool TContractsDialogs::AskYesNoDefNo(const QString &text)
{
    return ::AskYesNoDefNo(text) == 1;
}

bool TContractsDialogs::AskOkCancel(const QString &text)
{
    return ::AskOkCancel(text) == 1;
}

bool TContractsDialogs::AskOkCancelDefCancel(const QString &text)
{
    return ::AskOkCancelDefCancel(text) == 1;
}

namespace {

TKblMgrForm *firmCard()
{
    CreateKblMgrForms(SecurityForm ? SecurityForm->UserName : QString());
    return KblMgrForm();
}

} // namespace

void TContractsDialogs::EditOutsideFirm(TDatabase *database, const QString &code, TDataSet *list)
{
    // The cast yields nullptr when the list is null or not a TQuery, so the card then gets no
    // list.
    firmCard()->EditKbl(database, code, nullptr, qobject_cast<TQuery *>(list));
}

void TContractsDialogs::NewOutsideFirm(TDatabase *database, TDataSet *list)
{
    firmCard()->NewKbl(database, qobject_cast<TQuery *>(list), nullptr);
}

void TContractsDialogs::DeleteOutsideFirm(TDatabase *database, const QString &code, TDataSet *list)
{
    // Called only to make sure the card exists; DeleteKbl is static and needs no instance.
    firmCard();
    TKblMgrForm::DeleteKbl(database, code, nullptr, qobject_cast<TQuery *>(list));
}

QString TContractsDialogs::CurrentUserName()
{
    return SecurityForm ? SecurityForm->UserName : QString();
}

QString TContractsDialogs::UserDisplayName()
{
    return SecurityForm ? SecurityForm->GetDisplayUserName() : QString();
}

QString TContractsDialogs::UserFullName(TDatabase *database, const QString &user)
{
    // Without a form the login name itself is returned, so a caller still has something to show.
    return SecurityForm ? SecurityForm->GetUserFullName(database, user) : user;
}

QString TContractsDialogs::UserTitle(TDatabase *database, const QString &user)
{
    return SecurityForm ? SecurityForm->GetUserTafkid(database, user) : QString();
}

bool TContractsDialogs::AskOkOrCancel(const QString &text, bool cancelFocused)
{
    return (cancelFocused ? ::AskOkCancelDefCancel(text) : ::AskOkCancel(text)) == 1;
}

void TContractsDialogs::ConfirmCostUpdate(TCostUpdateRequest &request)
{
    // Made at the first request, kept until the program ends.
    static TConfirmSa *dialog = new TConfirmSa;
    // The request is passed by reference, so the dialog's answers reach the caller in the same
    // record.
    dialog->Ask(request);
}

void TContractsDialogs::OpenDocument(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void TContractsDialogs::ShowExportProgress(const QString &text)
{
    ::ShowSplashMessage(text);
}

void TContractsDialogs::ShowErrorList(const QString &title, const QStringList &lines)
{
    TErrRep *form = ErrRep();
    // Emptied first so that only this call's lines appear.
    form->Clear();
    for (const QString &line : lines)
        form->AddLine(line);
    form->setWindowTitle(title);
    form->exec();
}

void TContractsDialogs::ShowBillProgress(const QString &step, int percent)
{
    ::ShowSplashStep(step, percent);
}

void TContractsDialogs::CloseBillProgress()
{
    ::CloseSplash();
}

bool TContractsDialogs::IsSuperUser()
{
    return CurrentUserIsSuperUser();
}

