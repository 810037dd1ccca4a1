#include "DunraDialogs.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Splash.h"
#include "ui/login/SecurityForm.h"

namespace Dunra {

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
    if (!SecurityForm)
        CreateSecurityForm();
    return SecurityForm->Login(database);
}

bool TDunraDialogs::HasRight(TDatabase *database, const QString &column)
{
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
    return (cancelFocused ? ::AskOkCancelDefCancel(text) : ::AskOkCancel(text)) == 1;
}

bool TDunraDialogs::AskYesNoDefNo(const QString &text)
{
    return ::AskYesNoDefNo(text) == 1;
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
    return !SecurityForm || !SecurityForm->LoggedIn || SecurityForm->SuperUserMode || SecurityForm->AllPr;
}

int TDunraDialogs::AccessLevel(const QString &name)
{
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

} // namespace Dunra
