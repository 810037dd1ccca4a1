#pragma once

#include "ui/controls/HlpWithFind.h"

// The contract pick list over the data module's contracts: the find box
// filters on the description or the contractor's name. While it is open it
// keeps the list's base filter and the contract current at the opening;
// when it closes the base filter comes back and the list stands on the
// chosen contract (OK) or on the one current before (Cancel).
class THkpTpr : public THlpWithFind
{
    Q_OBJECT
public:
    explicit THkpTpr(QWidget *parent = nullptr);

    QString BaseFilter;
    QString ReturnToContract;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The list's filter: the condition of the contract list when the data
    // module opened it with its percents, else the table's own filter.
    QString currentFilter() const;
    void reopen(const QString &where);
};
