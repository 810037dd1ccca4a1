/*
 * Collects a source space, target spaces, items and options, then hands them to TInContractTools
 * to copy quantities between spaces. The base class drives it: FormShow prepares the fields at
 * each opening, and OK leads to Run and then AfterDone. The source lives in two places that must
 * change together, FromSp with the code used for copying and Edit1 with the text the user sees.
 * The target spaces stay in SpFrame and the items in the base class's frame until Run reads them.
 */
#include "Copy_KamSp.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/InContractTools.h"
#include "dizidu/tools/SelectSpFrame.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/SelectForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// AddGroup and AddItemsFrame append to the dialog body in call order, so the items frame stands
// between the destination and the options because of where it is called here.
TCopy_KamSp::TCopy_KamSp(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("Copy_KamSp"),
                        LangText("Copy Quantities Between Spaces", "העתקת כמויות בין חללים בתת פרויקט"), parent)
{
    GroupBox1 = AddGroup(LangText("Source", "מקור"), "GroupBox1");
    auto *g1 = static_cast<QGridLayout *>(GroupBox1->layout());
    g1->addWidget(new QLabel(LangText("Space", "חלל"), GroupBox1), 0, 0);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Read-only, because typing here would not change FromSp, which is what Run passes on; the
    // button is the way to set both.
    Edit1->setReadOnly(true);
    g1->addWidget(Edit1, 0, 1);
    NukListBtn1 = new QPushButton(QStringLiteral("..."), GroupBox1);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setFixedWidth(30);
    g1->addWidget(NukListBtn1, 0, 2);
    GroupBox2 = AddGroup(LangText("Destination", "יעד"), "GroupBox2");
    SpFrame = new TSelectSpFrame(dm, GroupBox2);
    GroupBox2->layout()->addWidget(SpFrame);
    AddItemsFrame();
    GroupBox3 = AddGroup(LangText("Options", "אפשרויות"), "GroupBox3");
    auto *g3 = static_cast<QGridLayout *>(GroupBox3->layout());
    CheckBox2 = new QCheckBox(LangText("Multiply Qty By-", "הכפל כמות ב-"), GroupBox3);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    g3->addWidget(CheckBox2, 0, 0);
    Edit3 = new QLineEdit(GroupBox3);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(70);
    g3->addWidget(Edit3, 0, 1);
    Edit2 = AddEdit(GroupBox3, 0, 2, LangText("Precision", "עיגול"), "Edit2");
    // Its caption stays Hebrew in both interfaces.
    CheckBox1 = new QCheckBox(QStringLiteral("מחק כמויות ביעד לפני העתקה"), GroupBox3);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Spans four columns: the multiplier pair fills columns 0 and 1, and AddEdit put the precision
    // label in 2 and its box in 3.
    g3->addWidget(CheckBox1, 1, 0, 1, 4);
    connect(NukListBtn1, &QPushButton::clicked, this, Guarded([this] { NukListBtn1Click(); }));
    if (!HebrewInterface)
        SpFrame->SetEnglishCaptions();
}

void TCopy_KamSp::FormShow()
{
    TInContractDialog::FormShow();
    SpFrame->Prepare();
    // FromSp is cleared along with Edit1; otherwise a dialog shown again would look as if it had
    // no source and still copy from the earlier space.
    FromSp.clear();
    Edit1->clear();
    // A multiplier of 1 leaves quantities unchanged if the user ticks the multiply box without
    // typing a factor.
    Edit3->setText(QStringLiteral("1"));
    Edit2->clear();
    CheckBox1->setChecked(false);
}

void TCopy_KamSp::NukListBtn1Click()
{
    TSelectForm picker(m_dm.DB, this);
    picker.setWindowTitle(LangText("Select Space", "בחירת חלל"));
    picker.Tb->SQL.Assign({QStringLiteral("SELECT Sp,Teur FROM tkzSp WHERE Pr=:Pr ORDER BY Sp")});
    picker.Tb->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    picker.DescField = QStringLiteral("Teur");
    // Cancelling, or closing with no row picked, leaves the earlier source in place.
    if (!picker.Execute(QStringLiteral("Sp"), false) || picker.Result.isEmpty())
        return;
    FromSp = picker.Result.first();
    // The description is only for display; where the picker returns none, the code itself is shown
    // so that the box does not look empty.
    Edit1->setText(picker.DescResult.isEmpty() ? FromSp : picker.DescResult);
}

void TCopy_KamSp::Run()
{
    // Comes before the tool call so that a refusal thrown here stops the run before anything is
    // copied. The factor and precision go on as typed text, so this dialog does not parse them.
    SpFrame->CheckChoice();
    TInContractTools(m_dm).CopyQuantitiesBetweenSpaces(FromSp, SpFrame->GetSpInList(), ItemChoice(), CheckBox1->isChecked(),
                                                       CheckBox2->isChecked(), Edit3->text(), Edit2->text());
}

void TCopy_KamSp::AfterDone()
{
    m_dm.AskShowOver100List();
}
