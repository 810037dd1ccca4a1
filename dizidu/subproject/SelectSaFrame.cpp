/*
 * Lets the user take all items or a picked list, and keeps the picked codes in ChosenList for the
 * owner to read. The radio buttons decide which applies: RadioGroup1Click enables the list button
 * under Choose, and that button runs a TSelectSaForm whose result replaces the list.
 */
#include "SelectSaFrame.h"

#include "SelectSaForm.h"

#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBtn.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TSelectSaFrame::TSelectSaFrame(TDM &dm, QWidget *parent) : QGroupBox(QStringLiteral("סעיפים"), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SelectSaFrame"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QButtonGroup(this);
    auto *row = new QHBoxLayout;
    Choose = new QRadioButton(QStringLiteral("בחירה"), this);
    Choose->setObjectName(QStringLiteral("RadioGroup1_0"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setFocusPolicy(Qt::NoFocus);
    Edit2->setLayoutDirection(Qt::LeftToRight);
    NukListBtn5 = new TNukListBtn(this);
    NukListBtn5->setObjectName(QStringLiteral("NukListBtn5"));
    NukListBtn5->setFixedWidth(25);
    row->addWidget(Choose);
    row->addWidget(Edit2, 1);
    row->addWidget(NukListBtn5);
    layout->addLayout(row);
    All = new QRadioButton(QStringLiteral("כולם"), this);
    All->setObjectName(QStringLiteral("RadioGroup1_1"));
    layout->addWidget(All);
    group->addButton(Choose, 0);
    group->addButton(All, 1);
    // idClicked comes from user clicks, not from setChecked, so code that checks a button itself
    // must also call RadioGroup1Click. Neither button starts checked, so the call below leaves the
    // field and list button disabled.
    connect(group, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
    connect(NukListBtn5, &QAbstractButton::clicked, this, Guarded([this] { NukListBtn5Click(); }));
    RadioGroup1Click();
}

// Empties the picked list but leaves the radio buttons as they are.
void TSelectSaFrame::Reset()
{
    ChosenList.clear();
    Edit2->clear();
    Edit2->setToolTip(QString());
    RadioGroup1Click();
}

void TSelectSaFrame::RadioGroup1Click()
{
    const bool choosing = Choose->isChecked();
    Edit2->setEnabled(choosing);
    NukListBtn5->setEnabled(choosing);
}

void TSelectSaFrame::NukListBtn5Click()
{
    TSelectSaForm picker(m_dm, window());
    // Cancelling returns before ChosenList is touched, so the earlier choice stays.
    if (!picker.Execute(QStringLiteral("Sa"), true))
        return;
    ChosenList = picker.Result;
    Edit2->setText(picker.ResultList);
    Edit2->setToolTip(picker.ResultList);
}

bool TSelectSaFrame::AllSelected() const
{
    return All->isChecked();
}

// True with neither button checked, or with Choose and an empty list. Under All it is false, even
// though ChosenList may still hold an earlier pick.
bool TSelectSaFrame::NothingChosen() const
{
    return !All->isChecked() && (!Choose->isChecked() || ChosenList.isEmpty());
}

void TSelectSaFrame::SetEnglishCaptions()
{
    setLayoutDirection(Qt::LeftToRight);
    setTitle(QStringLiteral("Items"));
    Choose->setText(QStringLiteral("Select..."));
    All->setText(QStringLiteral("All"));
}
