/*
 * Builds a dialog that replaces one resource by another in chosen items. Both pick boxes are given
 * the same table, Tb_Mash, so the table's current row can serve only one of them at a time. The
 * change handlers therefore copy the row's Mash into FromMash or ToMash as soon as a pick is made,
 * and Run hands these two strings to the tool. The two factory functions also serve other dialogs
 * that need a resource box.
 */
#include "ChangeMash.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/InContractTools.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

// The box gets a pointer to dm.Tb_Mash itself, so boxes made here share that table's current row.
// Callers read the chosen Mash from the row, not from the box.
TNukListBoxNoDb *NewMashBox(TDM &dm, QWidget *parent, const char *name)
{
    auto *box = new TNukListBoxNoDb(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumWidth(220);
    box->LookupCod = QStringLiteral("Mash");
    box->LookupTeur = QStringLiteral("Teur");
    box->DisplayFields = QStringLiteral("Mash;Teur");
    box->DisplayFieldsWidth = QStringLiteral("70;250");
    box->ReadOnlyHelpList = true;
    box->SetLookupField(QStringLiteral("Teur"));
    box->SetLookupDataset(dm.Tb_Mash);
    return box;
}

QPushButton *NewMashButton(TNukListBoxNoDb *box, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(box->objectName() + QStringLiteral("Btn"));
    button->setFixedWidth(30);
    // The box is the connection's context object, so the button stops calling the lambda once the
    // box is destroyed.
    QObject::connect(button, &QPushButton::clicked, box, [box] {
        box->setFocus();
        GuardedCall([box] { box->DoNeedHelp(); }, box->objectName());
    });
    return button;
}

TChangeMash::TChangeMash(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("ChangeMash"),
                        LangText("Change resource in estimation", "החלפת משאב בניתוח עלויות"), parent)
{
    AddItemsFrame();
    GroupBox1 = AddGroup(QString(), "GroupBox1");
    auto *g = static_cast<QGridLayout *>(GroupBox1->layout());
    g->addWidget(new QLabel(LangText("From Resource", "ממשאב"), GroupBox1), 0, 0);
    NukListBoxNoDb1 = NewMashBox(dm, GroupBox1, "NukListBoxNoDb1");
    g->addWidget(NukListBoxNoDb1, 0, 1);
    g->addWidget(NewMashButton(NukListBoxNoDb1, GroupBox1), 0, 2);
    g->addWidget(new QLabel(LangText("To Resource", "למשאב"), GroupBox1), 1, 0);
    NukListBoxNoDb2 = NewMashBox(dm, GroupBox1, "NukListBoxNoDb2");
    g->addWidget(NukListBoxNoDb2, 1, 1);
    g->addWidget(NewMashButton(NukListBoxNoDb2, GroupBox1), 1, 2);
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) { GuardedCall([this] { NukListBoxNoDb1Change(); }, objectName()); };
    NukListBoxNoDb2->OnChange = [this](TNukListBoxNoDb &) { GuardedCall([this] { NukListBoxNoDb2Change(); }, objectName()); };
}

void TChangeMash::FormShow()
{
    TInContractDialog::FormShow();
    if (!m_dm.Tb_Mash->Active())
        m_dm.Resources->OpenMashTable();
    // Both codes start on the same current row. Until a box reports a change, FromMash equals
    // ToMash. The table has to be open before this read.
    FromMash = ToMash = CurrentText(m_dm.Tb_Mash, "Mash");
    NukListBoxNoDb1->RefreshText();
    NukListBoxNoDb2->RefreshText();
}

void TChangeMash::NukListBoxNoDb1Change()
{
    FromMash = CurrentText(m_dm.Tb_Mash, "Mash");
}

void TChangeMash::NukListBoxNoDb2Change()
{
    ToMash = CurrentText(m_dm.Tb_Mash, "Mash");
}

void TChangeMash::Run()
{
    TInContractTools(m_dm).ChangeResource(FromMash, ToMash, ItemChoice());
}
