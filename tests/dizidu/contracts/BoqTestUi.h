#pragma once

#include "tests/support/QuietContractsUi.h"

#include <QList>
#include <QSet>
#include <QStringList>

// The windows of the bill-of-quantities tests: the rights the test gives,
// the user's name, every message and question recorded, answers taken in
// order (then yes), and the cost-update dialog answered from a script.
class BoqTestUi : public QuietContractsUi
{
public:
    QSet<QString> rights; // lower-case column names
    QString user = QStringLiteral("u1");
    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    int costRequests = 0;
    TCostUpdateRequest costAnswer;
    QStringList totals;
    int summaryMode = -1;
    double summaryTotal = 0;
    int summaryExpanded = 0;
    std::optional<QString> searchText;

    void reset()
    {
        messages.clear();
        questions.clear();
        answers.clear();
        costRequests = 0;
        totals.clear();
        summaryExpanded = 0;
    }
    bool HasRight(TDatabase *, const QString &column) override { return rights.contains(column.toLower()); }
    QString CurrentUserName() override { return user; }
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNo(const QString &text) override
    {
        questions << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    bool AskOkOrCancel(const QString &text, bool) override { return AskYesNo(text); }
    void ConfirmCostUpdate(TCostUpdateRequest &request) override
    {
        ++costRequests;
        const QString remarks = request.itemRemarks;
        request = costAnswer;
        if (request.itemRemarks.isEmpty())
            request.itemRemarks = remarks;
    }
    void ShowBoqTotal(const QString &text) override { totals << text; }
    std::optional<QString> ItemSearchText() override { return searchText; }
    int SummaryPanelMode() override { return summaryMode; }
    double SummaryCurrentRowTotal() override { return summaryTotal; }
    void ExpandCurrentSummaryRow() override { ++summaryExpanded; }
};
