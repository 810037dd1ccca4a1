/*
 * Runs a pick list directly on the data module's shared contract dataset, so filtering the list
 * filters the contracts the rest of the program sees. Showing it records the filter and the
 * current contract, each find reopens the dataset with a condition added to that recorded filter,
 * and hiding it restores the filter before locating the contract to stand on.
 */
#include "HkpTpr.h"

#include "business/SearchConditions.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

THkpTpr::THkpTpr(QWidget *parent)
    : THlpWithFind(parent)
{
    setObjectName(QStringLiteral("HkpTpr"));
    FindLabel->hide();
    // Escape in the find box refreshes the list; it does not close it.
    EscapeClosesList = false;
    OnFilter = [this] {
        if (FilterBtn->isChecked() && !FilterText->text().isEmpty()) {
            // The contract list joins other tables: its own columns are
            // named by its alias.
            const QString alias = DM->Contracts->ContractsHaveDeductions() ? QStringLiteral("a.") : QString();
            reopen(BaseFilter + QStringLiteral(" AND (")
                   + BuildSearchCondition(alias + QStringLiteral("Teur"), FilterText->text()) + QStringLiteral(" OR ")
                   + BuildSearchCondition(alias + QStringLiteral("Hoz_KblName"), FilterText->text())
                   + QLatin1Char(')'));
        } else {
            reopen(BaseFilter);
        }
    };
}

QString THkpTpr::currentFilter() const
{
    return DM->Contracts->ContractsHaveDeductions() ? DM->Contracts->ContractsFilter : DM->Tb_Tpr->WhereFilter();
}

void THkpTpr::reopen(const QString &where)
{
    if (DM->Contracts->ContractsHaveDeductions()) {
        DM->Contracts->OpenContracts(where);
        return;
    }
    DM->Tb_Tpr->Close();
    DM->Tb_Tpr->SetWhereFilter(where);
    DM->Tb_Tpr->Open();
}

void THkpTpr::showEvent(QShowEvent *event)
{
    {
        // Blocked so that resetting the button sends no toggle signal while BaseFilter still holds
        // the filter of the previous opening.
        const QSignalBlocker block(FilterBtn);
        FilterText->clear();
        FilterBtn->setChecked(false);
    }
    BaseFilter = currentFilter();
    ReturnToContract = DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()
                           ? DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString()
                           : QString();
    THlpWithFind::showEvent(event);
}

void THkpTpr::hideEvent(QHideEvent *event)
{
    THlpWithFind::hideEvent(event);
    if (!DM)
        return;
    // On a pick the current row replaces the remembered contract. It must be read before the
    // reopen below, which loses the row.
    if (SelectResult == 1 && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty())
        ReturnToContract = DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString();
    // A list that was never narrowed is left open as it is, which saves a reload.
    if (currentFilter() != BaseFilter)
        reopen(BaseFilter);
    if (!ReturnToContract.isEmpty())
        DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), ReturnToContract);
}
