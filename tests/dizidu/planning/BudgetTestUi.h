#pragma once

#include "tests/support/ScriptedContractsUi.h"

#include <functional>

// The budget window, its clause card and the transfer form as a test
// scripts them: the search and detail choices, the card's showings counted,
// and the transfer form played by a function (none: Cancel).
class BudgetTestUi : public ScriptedContractsUi
{
public:
    bool searchDown = false;
    QString searchText;
    bool contractDetail = false;
    QString selectedSpaces;
    bool cardShowing = false;
    int cardShown = 0;
    std::function<bool(bool newTransfer)> transferForm;
    QList<bool> transferFormKinds;

    bool BudgetSearchDown() override { return searchDown; }
    QString BudgetSearchText() override { return searchText; }
    bool BudgetContractDetail() override { return contractDetail; }
    QString BudgetSelectedSpaces() override { return selectedSpaces; }
    bool BudgetClauseCardShowing() override { return cardShowing; }
    void ShowBudgetClauseCard() override { ++cardShown; }
    bool ShowTransferForm(bool newTransfer) override
    {
        transferFormKinds << newTransfer;
        return transferForm ? transferForm(newTransfer) : false;
    }
};
