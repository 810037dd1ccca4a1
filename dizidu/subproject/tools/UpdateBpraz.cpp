/*
 * Collects the choices for recomputing an item's analysis lines: which set of values to read,
 * which to write, and a factor and precision each for quantity and price. The constructor builds
 * the controls once, FormShow puts the defaults back, and Run hands the state of the boxes to
 * TInContractTools, which does the work. The caller has to set Sa before Run, since nothing here
 * fills it.
 */
#include "UpdateBpraz.h"

#include "dizidu/tools/InContractTools.h"

#include "core/lib/MultiLanguage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Each pair needs a group box of its own: Qt makes radio buttons exclusive among siblings, so
// under one shared parent checking ToUpdated would clear FromBasic.
QGroupBox *basisGroup(QWidget *parent, const QString &title, const char *name, QRadioButton *&basic, QRadioButton *&updated)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    auto *row = new QHBoxLayout(group);
    basic = new QRadioButton(LangText("Basic", "בסיס"), group);
    updated = new QRadioButton(LangText("Updated", "מעודכן"), group);
    row->addWidget(basic);
    row->addWidget(updated);
    return group;
}

} // namespace

TUpdateBpraz::TUpdateBpraz(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("UpdateBpraz"),
                        LangText("Update Resource Quantities And Prices", "עדכון כמויות ומחירי משאב"), parent)
{
    GroupBox1 = basisGroup(this, LangText("Source", "מקור"), "GroupBox1", FromBasic, FromUpdated);
    GroupBox2 = basisGroup(this, LangText("Destination", "יעד"), "GroupBox2", ToBasic, ToUpdated);
    Body->addWidget(GroupBox1);
    Body->addWidget(GroupBox2);
    GroupBox3 = AddGroup(LangText("Options", "אפשרויות"), "GroupBox3");
    auto *g = static_cast<QGridLayout *>(GroupBox3->layout());
    CheckBox1 = new QCheckBox(LangText("Multiply Qty By-", "הכפל כמות ב-"), GroupBox3);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g->addWidget(CheckBox1, 0, 0);
    Edit1 = new QLineEdit(GroupBox3);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(70);
    g->addWidget(Edit1, 0, 1);
    Edit2 = AddEdit(GroupBox3, 0, 2, LangText("Precision", "עיגול"), "Edit2");
    CheckBox2 = new QCheckBox(LangText("Multiply Price By-", "הכפל מחיר ב-"), GroupBox3);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    g->addWidget(CheckBox2, 1, 0);
    Edit3 = new QLineEdit(GroupBox3);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(70);
    g->addWidget(Edit3, 1, 1);
    Edit4 = AddEdit(GroupBox3, 1, 2, LangText("Precision", "עיגול"), "Edit4");
}

void TUpdateBpraz::FormShow()
{
    // The defaults go from basic to updated with both factors at 1, which leaves a product equal
    // to its source.
    FromBasic->setChecked(true);
    ToUpdated->setChecked(true);
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    Edit1->setText(QStringLiteral("1"));
    Edit3->setText(QStringLiteral("1"));
    Edit2->clear();
    Edit4->clear();
}

void TUpdateBpraz::Run()
{
    // One button of each pair is enough, as the other is its opposite. Factors and precisions go
    // over as typed text; nothing is parsed or checked here.
    TInContractTools(m_dm).UpdateAnalysisLines(Sa, FromUpdated->isChecked(), ToUpdated->isChecked(), CheckBox1->isChecked(),
                                               Edit1->text(), Edit2->text(), CheckBox2->isChecked(), Edit3->text(),
                                               Edit4->text());
}
