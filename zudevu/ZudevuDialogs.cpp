#include "ZudevuDialogs.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "ui/login/SecurityForm.h"
#include "ui/office/OutlookMail.h"

namespace Zudevu {

bool TZudevuDialogs::Login(TDatabase *database)
{
    if (!SecurityForm)
        CreateSecurityForm();
    return SecurityForm->Login(database);
}

bool TZudevuDialogs::HasRight(TDatabase *database, const QString &column)
{
    return SecurityForm && SecurityForm->LoggedIn && SecurityForm->HasRight(database, column);
}

void TZudevuDialogs::WriteConnectionInfo(TDatabase *database)
{
    if (SecurityForm)
        SecurityForm->WriteConnectionInfo(database);
}

void TZudevuDialogs::ShowMessage(const QString &text)
{
    ShowMsg(text);
}

bool TZudevuDialogs::AskYesNoDefNo(const QString &text)
{
    return ::AskYesNoDefNo(text) == 1;
}

void TZudevuDialogs::ShowError(const std::exception &error)
{
    AppException(QStringLiteral("DM"), error);
}

QString TZudevuDialogs::UserName()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->UserName : QString();
}

QString TZudevuDialogs::EmployeeCode()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->GetEmployeeNumber() : QString();
}

bool TZudevuDialogs::IsSuperUser()
{
    return SecurityForm && SecurityForm->IsSuperUser();
}

bool TZudevuDialogs::SeesAllProjects()
{
    return !SecurityForm || !SecurityForm->LoggedIn || SecurityForm->SuperUserMode || SecurityForm->AllPr;
}

QString TZudevuDialogs::ProjectListSubquery()
{
    return SecurityForm ? SecurityForm->ProjectFilter : QStringLiteral("('')");
}

void TZudevuDialogs::SendSilentMail(const QString &to, const QString &subject, const QString &body)
{
    OutlookSendMailPlain(subject, body, QString(), false, QString(), to);
}

int TZudevuDialogs::ZudevuSug()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->ZudevuSug : 0;
}

bool TZudevuDialogs::AskOkCancel(const QString &text, bool cancelFocused)
{
    return (cancelFocused ? ::AskOkCancelDefCancel(text) : ::AskOkCancel(text)) == 1;
}

} // namespace Zudevu
