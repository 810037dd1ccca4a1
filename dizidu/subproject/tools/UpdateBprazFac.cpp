/*
 * Passes a typed loading percentage and the item choice to TInContractTools, then reopens the
 * analysis table so that it reads the changed rows.
 */
#include "UpdateBprazFac.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/tools/InContractTools.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"

#include <QGroupBox>
#include <QLineEdit>

TUpdateBprazFac::TUpdateBprazFac(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("UpdateBprazFac"), LangText("Update loadings", "עדכון העמסות"), parent)
{
    AddItemsFrame();
    GroupBox1 = AddGroup(QString(), "GroupBox1");
    Edit1 = AddEdit(GroupBox1, 0, 0, LangText("Loading %", "אחוז העמסה"), "Edit1");
}

void TUpdateBprazFac::FormShow()
{
    TInContractDialog::FormShow();
    Edit1->clear();
}

void TUpdateBprazFac::Run()
{
    TInContractTools(m_dm).UpdateLoadings(Edit1->text(), ItemChoice());
    // The analysis back on the item it stood on.
    TNukTable *bpraz = m_dm.Tb_Bpraz;
    // Sa is read before Close, as the current row is gone afterwards, and Locate uses it once the
    // table is open again. A closed table is left closed.
    if (bpraz && bpraz->Active()) {
        const QVariant sa = bpraz->FieldByName(QStringLiteral("Sa")).Value();
        bpraz->Close();
        bpraz->Open();
        bpraz->Locate(QStringLiteral("Sa"), sa);
    }
}
