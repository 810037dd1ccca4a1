#pragma once

#include "tests/support/ScriptedContractsUi.h"

// The windows of the bills facet as its tests see them: the totals strip
// and the bills tab's state as last handed over, the file choices asked for.
class BillsTestUi : public ScriptedContractsUi
{
public:
    QList<QPair<QString, QString>> totals;
    TBillsTabState state;
    bool income = false;
    int fileChoices = 0;
    QString displayName = QStringLiteral("Dana Levi");

    void ShowBillTotals(const QList<QPair<QString, QString>> &t) override { totals = t; }
    void ApplyBillsTabState(const TBillsTabState &s) override { state = s; }
    void SetBillsGridIncome(bool i) override { income = i; }
    void ChooseNewBillFile() override { ++fileChoices; }
    QString UserDisplayName() override { return displayName; }
    bool AskOkCancelDefCancel(const QString &text) override { return AskOkCancel(text); }
    QString total(const QString &column) const
    {
        for (const auto &[name, text] : totals)
            if (name == column)
                return text;
        return QStringLiteral("<none>");
    }
};
