/*
 * Copies the quantities of one source item to a list of target items within the current contract,
 * for the chosen spaces, optionally adding to the existing quantities or multiplying by a factor.
 * The two picker buttons store item codes in FromSa and ToSaList, while the read-only edits only
 * show the choice. FormShow empties these at the start, Run passes them with the options to
 * TInContractTools, and AfterDone follows up on the result.
 */
#include "Copy_KamSa.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaForm.h"
#include "dizidu/tools/InContractTools.h"
#include "dizidu/tools/SelectSpFrame.h"

#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TCopy_KamSa::TCopy_KamSa(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("Copy_KamSa"),
                        LangText("Copy Quantities Between Items", "העתקת כמויות בין סעיפים בתת פרויקט"), parent)
{
    GroupBox1 = AddGroup(LangText("Source", "מקור"), "GroupBox1");
    // Like the other two group casts below, this one is unchecked and relies on AddGroup creating
    // a grid layout.
    auto *g1 = static_cast<QGridLayout *>(GroupBox1->layout());
    g1->addWidget(new QLabel(LangText("Item", "סעיף"), GroupBox1), 0, 0);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    g1->addWidget(Edit1, 0, 1);
    NukListBtn1 = new QPushButton(QStringLiteral("..."), GroupBox1);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setFixedWidth(30);
    g1->addWidget(NukListBtn1, 0, 2);
    SpFrame = new TSelectSpFrame(dm, GroupBox1);
    g1->addWidget(SpFrame, 1, 0, 1, 3);
    GroupBox2 = AddGroup(LangText("Destination", "יעד"), "GroupBox2");
    auto *g2 = static_cast<QGridLayout *>(GroupBox2->layout());
    g2->addWidget(new QLabel(LangText("Select Items", "בחירת סעיפים"), GroupBox2), 0, 0);
    Edit2 = new QLineEdit(GroupBox2);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    g2->addWidget(Edit2, 0, 1);
    NukListBtn5 = new QPushButton(QStringLiteral("..."), GroupBox2);
    NukListBtn5->setObjectName(QStringLiteral("NukListBtn5"));
    NukListBtn5->setFixedWidth(30);
    g2->addWidget(NukListBtn5, 0, 2);
    GroupBox3 = AddGroup(LangText("Options", "אפשרויות"), "GroupBox3");
    auto *g3 = static_cast<QGridLayout *>(GroupBox3->layout());
    CheckBox1 = new QCheckBox(LangText("Add Source Qty To Destination Qty", "הוסף כמויות מסעיף המקור לכמויות בסעיף היעד"),
                              GroupBox3);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g3->addWidget(CheckBox1, 0, 0, 1, 4);
    CheckBox2 = new QCheckBox(LangText("Multiply Qty By-", "הכפל כמות ב-"), GroupBox3);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    g3->addWidget(CheckBox2, 1, 0);
    Edit3 = new QLineEdit(GroupBox3);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(70);
    g3->addWidget(Edit3, 1, 1);
    Edit4 = AddEdit(GroupBox3, 1, 2, LangText("Precision", "עיגול"), "Edit4");
    connect(NukListBtn1, &QPushButton::clicked, this, Guarded([this] { NukListBtn1Click(); }));
    connect(NukListBtn5, &QPushButton::clicked, this, Guarded([this] { NukListBtn5Click(); }));
    if (!HebrewInterface)
        SpFrame->SetEnglishCaptions();
}

// Both the stored codes and their edits are cleared, so that the display and the data Run uses
// stay in step. The factor starts at 1; the two check boxes are not touched here.
void TCopy_KamSa::FormShow()
{
    SpFrame->Prepare();
    FromSa.clear();
    ToSaList.clear();
    Edit1->clear();
    Edit2->clear();
    Edit2->setToolTip(QString());
    Edit3->setText(QStringLiteral("1"));
    Edit4->clear();
}

void TCopy_KamSa::NukListBtn1Click()
{
    TSelectSaForm picker(m_dm, this);
    picker.DescField = QStringLiteral("Teur");
    // Cancelling or returning no item keeps the earlier source. The empty check also protects
    // first(), which needs a non-empty list.
    if (!picker.Execute(QStringLiteral("Sa"), false) || picker.Result.isEmpty())
        return;
    FromSa = picker.Result.first();
    // The edit shows the description text, while the copy uses the code in FromSa.
    Edit1->setText(picker.DescResult);
}

void TCopy_KamSa::NukListBtn5Click()
{
    TSelectSaForm picker(m_dm, this);
    if (!picker.Execute(QStringLiteral("Sa"), true))
        return;
    // Unlike the source, an accepted empty choice is taken over and clears the targets; only
    // cancelling keeps the earlier list.
    ToSaList = picker.Result;
    Edit2->setText(ToSaList.isEmpty() ? QString() : picker.ResultList);
    // The tooltip repeats the list, which can be longer than the edit is wide.
    Edit2->setToolTip(Edit2->text());
}

void TCopy_KamSa::Run()
{
    // The space choice has to be checked only for a contract divided into spaces. GetSpInList() is
    // passed on in both cases.
    if (m_dm.IsSpaceContract(0))
        SpFrame->CheckChoice();
    TInContractTools tools(m_dm);
    // The factor text is passed even when CheckBox2 is unticked; the flag before it tells whether
    // multiplying was asked for.
    tools.CopyQuantitiesBetweenItems(FromSa, ToSaList, SpFrame->GetSpInList(), CheckBox1->isChecked(),
                                     CheckBox2->isChecked(), Edit3->text(), Edit4->text());
}

void TCopy_KamSa::AfterDone()
{
    m_dm.AskShowOver100List();
}
