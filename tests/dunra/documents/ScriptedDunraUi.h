#pragma once

#include "dunra/documents/DunraUi.h"
#include "platform/base/NukError.h"

#include <QHash>
#include <QStringList>

// The delivery-notes program's windows for tests: logged in at once, the
// user, rights, list states and answers as set, every message recorded.
class ScriptedDunraUi : public Dunra::TDunraUi
{
public:
    bool yes = true;
    // Answers of the next questions in turn (then yes).
    QList<bool> answers;
    // Rights refused to the user (every other one is granted).
    QStringList refused;
    bool allProjects = true;
    bool activeOnly = true;
    QString user = QStringLiteral("dana");
    QString projectSearch, supplierSearch;
    QStringList messages, questions;
    bool Login(TDatabase *) override { return true; }
    // Rights whose column the users table lacks (the check throws, as the
    // login form's does).
    QStringList missingRights;
    bool HasRight(TDatabase *, const QString &right) override
    {
        if (missingRights.contains(right))
            throw NukError(QStringLiteral("Users: Field '%1' not found").arg(right));
        return !refused.contains(right);
    }
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNoDefNo(const QString &text) override
    {
        questions << text;
        return answers.isEmpty() ? yes : answers.takeFirst();
    }
    bool AskOkCancel(const QString &text, bool) override
    {
        questions << text;
        return answers.isEmpty() ? yes : answers.takeFirst();
    }
    // The errors shown, by their text.
    QStringList errors;
    void ShowError(const std::exception &e) override { errors << QString::fromUtf8(e.what()); }
    // The remarks typed in turn (a missing one cancels); each prompt and
    // whether it required a remark are recorded.
    QStringList remarks;
    QStringList remarkPrompts;
    QList<bool> remarkRequired;
    bool AskRemark(const QString &, const QString &prompt, int, bool required, QString &remark) override
    {
        remarkPrompts << prompt;
        remarkRequired << required;
        if (remarks.isEmpty())
            return false;
        remark = remarks.takeFirst();
        return !(required && remark.trimmed().isEmpty());
    }
    QString UserName() override { return user; }
    // Access levels by name (1 when not set).
    QHash<QString, int> levels;
    int AccessLevel(const QString &name) override { return levels.value(name, 1); }
    bool slowNet = false;
    bool SlowNet() override { return slowNet; }
    bool SeesAllProjects() override { return allProjects; }
    bool ActiveProjectsOnly() override { return activeOnly; }
    QString ProjectSearchText() override { return projectSearch; }
    QString SupplierSearchText() override { return supplierSearch; }
    // Memo dialogs shown (caption, then its lines).
    struct Memo
    {
        QString caption;
        QStringList lines;
    };
    QList<Memo> memos;
    void ShowMemo(const QString &caption, const QStringList &lines) override { memos.append({caption, lines}); }
    bool superUser = false;
    bool IsSuperUser() override { return superUser; }
};
