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

} // namespace Dunra
