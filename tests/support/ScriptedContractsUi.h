#pragma once

#include "dizidu/contracts/ContractsUi.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

// The windows of the contracts data module as a test scripts them: rights by
// name, the login user and the "all projects" right, answers to questions in
// order (yes once they run out), and every message, question, document and
// error recorded.
class ScriptedContractsUi : public TContractsUi
{
public:
    QSet<QString> rights;
    QString user = QStringLiteral("dana");
    bool allProjects = true;
    bool finished = false;
    QList<bool> answers;
    QStringList messages, questions, errors;
    QList<QUrl> documents;
    QString clause;
    int resourcePicks = 0, lengthUndos = 0;

    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &column) override { return rights.contains(column); }
    bool ReadOnlySystem() override { return false; }
    void WriteConnectionInfo(TDatabase *) override {}
    // The progress window of long steps as shown and closed: its text,
    // then "closed".
    QStringList progress;
    void ShowSplash(const QString &) override {}
    void StepSplash(int) override {}
    void CloseSplash() override { progress << QStringLiteral("closed"); }
    void ShowProgress(const QString &text) override { progress << text; }
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNo(const QString &text) override { return answer(text); }
    bool AskYesNoDefNo(const QString &text) override { return answer(text); }
    bool AskOkCancel(const QString &text) override { return answer(text); }
    void ShowError(const std::exception &error) override { errors << QString::fromUtf8(error.what()); }
    bool ShowFinishedProjects() override { return finished; }
    QString LoginUserName() override { return user; }
    bool SeesAllProjects() override { return allProjects; }
    bool IsProjectManager() override { return rights.contains(QStringLiteral("IsMenahelProj")); }
    void OpenDocument(const QUrl &url) override { documents << url; }
    QString ShownBudgetClauseCode() override { return clause; }
    void PickContractResource() override { ++resourcePicks; }
    void UndoBuildingLengthEdit() override { ++lengthUndos; }

private:
    bool answer(const QString &text)
    {
        questions << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
};
