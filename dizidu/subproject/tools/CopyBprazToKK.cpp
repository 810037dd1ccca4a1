/*
 * Builds a dialog that copies an analysed price into the bill price of chosen items. The
 * constructor lays out the item choice, three price kinds and the multiply and rounding options,
 * and FormShow resets the two text fields. Run translates the controls into arguments and leaves
 * the copying to TInContractTools.
 */
#include "CopyBprazToKK.h"

#include "dizidu/tools/InContractTools.h"

#include "core/lib/MultiLanguage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TCopyBprazToKK::TCopyBprazToKK(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("CopyBprazToKK"),
                        LangText("Copy Estimation Prices To Quantities List", "העתקת מחירי תחשיב לכ\"כ"), parent)
{
    AddItemsFrame();
    RadioGroup1 = new QGroupBox(LangText("Price To Copy", "מחיר להעתקה"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *radios = new QVBoxLayout(RadioGroup1);
    auto *group = new QButtonGroup(RadioGroup1);
    const char *texts[] = {"תחשיב", "לאחר העמסות", "מאולץ"};
    // The position in this array is the kind that Run passes on, so the order of the texts must
    // not change on its own: checking the second button gives kind 1.
    for (int i = 0; i < 3; ++i) {
        RadioItems[i] = new QRadioButton(QString::fromUtf8(texts[i]), RadioGroup1);
        RadioItems[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        group->addButton(RadioItems[i]);
        radios->addWidget(RadioItems[i]);
    }
    Body->addWidget(RadioGroup1);
    GroupBox1 = AddGroup(LangText("Options", "אפשרויות"), "GroupBox1");
    auto *g = static_cast<QGridLayout *>(GroupBox1->layout());
    CheckBox2 = new QCheckBox(LangText("Multiply Price By-", "הכפל מחיר ב-"), GroupBox1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    g->addWidget(CheckBox2, 0, 0);
    Edit3 = new QLineEdit(GroupBox1);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(70);
    g->addWidget(Edit3, 0, 1);
    Edit4 = AddEdit(GroupBox1, 0, 2, LangText("Precision", "עיגול"), "Edit4");
}

void TCopyBprazToKK::FormShow()
{
    TInContractDialog::FormShow();
    // A factor of 1 leaves prices as they are. The price kind and the check box are not reset
    // here, so a dialog shown again keeps them.
    Edit3->setText(QStringLiteral("1"));
    Edit4->clear();
}

void TCopyBprazToKK::Run()
{
    // Stays empty when no button is checked, which the tool can tell apart from kind 0.
    std::optional<int> kind;
    for (int i = 0; i < 3; ++i)
        if (RadioItems[i]->isChecked())
            kind = i;
    TInContractTools(m_dm).CopyAnalysisPricesToItems(kind, ItemChoice(), CheckBox2->isChecked(), Edit3->text(),
                                                     Edit4->text());
}
