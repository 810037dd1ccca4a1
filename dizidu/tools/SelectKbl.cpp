/*
 * Assigns a contractor to the current contract by a typed company number. One shared dialog is
 * created on demand and emptied at each showing. Confirming looks the number up in the contractor
 * index, asks the user, writes the code found into the contract row and accepts. The row is left
 * in edit mode, so posting or cancelling the change is up to the code that opened the dialog.
 */
#include "SelectKbl.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// QPointer turns null when the dialog is deleted, so Instance() then builds a new one and does not
// return a dangling pointer.
QPointer<TSelectKbl> g_instance;
}

TSelectKbl::TSelectKbl(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectKbl"));
    setWindowTitle(QStringLiteral("בחירת קבלן"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("הקלד את מספר הח.פ של הקבלן:"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto *buttons = new QHBoxLayout;
    BitBtn4 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setDefault(true);
    BitBtn3 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn3);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TSelectKbl *TSelectKbl::Instance()
{
    if (!g_instance)
        g_instance = new TSelectKbl;
    return g_instance;
}

void TSelectKbl::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The instance is reused, so the number typed last time would otherwise still be there.
    Edit1->clear();
    Edit1->setFocus();
}

// Every check comes before the row is touched. Answering no throws, so neither the edit nor
// accept() is reached and the dialog stays open.
void TSelectKbl::BitBtn4Click()
{
    const QString hp = Edit1->text().trimmed();
    AbortWithMsg(hp.isEmpty(), QStringLiteral("לא הוזן מספר ח.פ"));
    auto q = NewSpeedQuery(DM->DB);
    // Several contractors may share a number; the order and the limit pick the one with the lowest
    // Spk.
    q->SQL << QStringLiteral("SELECT Spk,CAST(Name as varchar(100)) as Name,HP FROM dbkbl.Ar_Index_Sapak")
           << QStringLiteral("WHERE HP=:HP AND Hev=:Hev")
           << QStringLiteral("ORDER BY Spk LIMIT 1");
    q->ParamByName(QStringLiteral("HP")).SetAsString(hp);
    // Restricts the lookup to the default company in Setup, so a contractor found only under
    // another company is reported as missing.
    q->ParamByName(QStringLiteral("Hev")).SetAsInteger(
        int(SelectInteger(DM->DB, QStringLiteral("SELECT DfltHevra as Result FROM Setup"))));
    q->Open();
    AbortWithMsg(q->Eof(), QStringLiteral("קבלן לא קיים"));
    const QString name = q->FieldByName(QStringLiteral("Name")).AsString();
    if (AskYesNo(QStringLiteral("האם ברצונך לשייך את: ") + QLatin1Char('\n') + name + QLatin1Char('\n')
                 + QStringLiteral("לחוזה זה?"))
        != 1)
        throw NukAbort();
    // A row already being edited keeps its pending changes; Edit() is called only when it is not.
    if (!DM->Tb_Tpr->IsEditing())
        DM->Tb_Tpr->Edit();
    DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode")).SetValue(q->FieldByName(QStringLiteral("Spk")).Value());
    accept();
}
