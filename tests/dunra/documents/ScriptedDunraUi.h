#pragma once

#include "dunra/documents/DunraUi.h"

#include <QStringList>

// The delivery-notes program's windows for tests: logged in at once, the
// user, rights, list states and answers as set, every message recorded.
class ScriptedDunraUi : public Dunra::TDunraUi
{
public:
    bool yes = true;
    bool allProjects = true;
    bool activeOnly = true;
    QString user = QStringLiteral("dana");
    QString projectSearch, supplierSearch;
    QStringList messages, questions;
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &) override { return true; }
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNoDefNo(const QString &text) override
    {
        questions << text;
        return yes;
    }
    void ShowError(const std::exception &) override {}
    QString UserName() override { return user; }
    bool SeesAllProjects() override { return allProjects; }
    bool ActiveProjectsOnly() override { return activeOnly; }
    QString ProjectSearchText() override { return projectSearch; }
    QString SupplierSearchText() override { return supplierSearch; }
};
