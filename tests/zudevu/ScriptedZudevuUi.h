#pragma once

#include "zudevu/ZudevuUi.h"

#include <QStringList>

// The orders program's windows for tests: logged in at once, rights and
// answers as set, every message and mail recorded.
class ScriptedZudevuUi : public Zudevu::TZudevuUi
{
public:
    bool yes = true;
    QString employee;
    QStringList messages;
    QStringList mails;
    QList<int> fetched;
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &) override { return false; }
    void WriteConnectionInfo(TDatabase *) override {}
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNoDefNo(const QString &) override { return yes; }
    void ShowError(const std::exception &) override {}
    QString EmployeeCode() override { return employee; }
    void SendSilentMail(const QString &to, const QString &subject, const QString &body) override
    {
        mails << to + QLatin1Char('|') + subject + QLatin1Char('|') + body;
    }
    void FetchSupplier(TDatabase *, int spk) override { fetched << spk; }
};
