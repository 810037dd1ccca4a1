#include "HkpTpr.h"

#include "business/SearchConditions.h"
#include "core/data/NukTable.h"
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
        if (FilterBtn->isChecked() && !FilterText->text().isEmpty())
            reopen(BaseFilter + QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("Teur"), FilterText->text())
                   + QStringLiteral(" OR ") + BuildSearchCondition(QStringLiteral("Hoz_KblName"), FilterText->text())
                   + QLatin1Char(')'));
        else
            reopen(BaseFilter);
    };
}

void THkpTpr::reopen(const QString &where)
{
    DM->Tb_Tpr->Close();
    DM->Tb_Tpr->SetWhereFilter(where);
    DM->Tb_Tpr->Open();
}

void THkpTpr::showEvent(QShowEvent *event)
{
    {
        const QSignalBlocker block(FilterBtn);
        FilterText->clear();
        FilterBtn->setChecked(false);
    }
    BaseFilter = DM->Tb_Tpr->WhereFilter();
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
    if (SelectResult == 1 && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty())
        ReturnToContract = DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString();
    if (DM->Tb_Tpr->WhereFilter() != BaseFilter)
        reopen(BaseFilter);
    if (!ReturnToContract.isEmpty())
        DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), ReturnToContract);
}
