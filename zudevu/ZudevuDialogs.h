#pragma once

#include "ZudevuUi.h"

namespace Zudevu {

// The orders program's windows as the program shows them: the login form
// (the global SecurityForm, made when missing) and the user it holds, the
// system's message boxes, the error window and the silent mail. The
// site-orders window is a later addition (RunMainWindow returns 0).
class TZudevuDialogs : public TZudevuUi
{
public:
    bool Login(TDatabase *database) override;
    bool HasRight(TDatabase *database, const QString &column) override;
    void WriteConnectionInfo(TDatabase *database) override;
    void ShowMessage(const QString &text) override;
    bool AskYesNoDefNo(const QString &text) override;
    void ShowError(const std::exception &error) override;
    QString UserName() override;
    QString EmployeeCode() override;
    bool IsSuperUser() override;
    bool SeesAllProjects() override;
    QString ProjectListSubquery() override;
    void SendSilentMail(const QString &to, const QString &subject, const QString &body) override;
    int ZudevuSug() override;
    bool AskOkCancel(const QString &text, bool cancelFocused) override;
};

} // namespace Zudevu
