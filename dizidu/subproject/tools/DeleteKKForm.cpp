/*
 * Passes the chosen items and the zero-quantity option to TInContractTools for deletion, leaving
 * the opening, OK and refresh sequence to the base dialog.
 */
#include "DeleteKKForm.h"

#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/tools/InContractTools.h"

#include "core/lib/MultiLanguage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>

TDeleteKKForm::TDeleteKKForm(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("DeleteKKForm"), LangText("Delete Items", "מחיקת כתב כמויות"), parent)
{
    GroupBox1 = AddGroup(QString(), "GroupBox1");
    // Must precede the addWidget below: this call creates SaFrame and, given a parent, leaves
    // placing it to the caller.
    AddItemsFrame(GroupBox1);
    auto *g = static_cast<QGridLayout *>(GroupBox1->layout());
    g->addWidget(SaFrame, 0, 0);
    CheckBox1 = new QCheckBox(LangText("Items with zero quantity only", "רק סעיפים עם כמות אפס"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g->addWidget(CheckBox1, 1, 0);
}

void TDeleteKKForm::Run()
{
    TInContractTools(m_dm).DeleteItems(ItemChoice(), CheckBox1->isChecked());
}
