/*
 * Builds a dialog that copies report quantities into a new bill of a target contract. The source
 * side offers a quantity kind, a bill number, items and spaces; the destination side offers a
 * contract, a space and a bill number. A user action in either the space or the target frame runs
 * SelectUserAction, which recomputes the lowest allowed target bill and whether a target space can
 * be chosen. Run gathers the controls into one TCopyReportOptions, and a refusal for exceeding 100
 * percent is reported and closes the dialog.
 */
#include "CopyDiv.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/tools/InContractTools.h"
#include "dizidu/tools/SelectSpFrame.h"
#include "dizidu/tools/SelectToTprFrame.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/forms/ExceptionGuard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TCopyDiv::TCopyDiv(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("CopyDiv"), LangText("Copy Progress Report", "העתקת דיווח"), parent)
{
    GroupBox1 = AddGroup(LangText("Source", "מקור"), "GroupBox1");
    auto *g1 = static_cast<QGridLayout *>(GroupBox1->layout());
    RadioGroup1 = new QGroupBox(QStringLiteral("כמויות"), GroupBox1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *radios = new QVBoxLayout(RadioGroup1);
    // Run casts a button's index to TCopyReportOptions::Source, so these texts must stay in the
    // order of that enum's values.
    const char *texts[] = {"מחשבון", "מחוזה", "מדיווח עד כה", "מבקרה"};
    for (int i = 0; i < 4; ++i) {
        RadioItems[i] = new QRadioButton(QString::fromUtf8(texts[i]), RadioGroup1);
        RadioItems[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        radios->addWidget(RadioItems[i]);
    }
    RadioItems[0]->setChecked(true);
    g1->addWidget(RadioGroup1, 0, 0, 2, 1);
    Label1 = new QLabel(LangText("Bill No'", " מספר חשבון"), GroupBox1);
    g1->addWidget(Label1, 0, 1);
    Edit1 = new QSpinBox(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(1, 99999);
    Label1->setBuddy(Edit1);
    g1->addWidget(Edit1, 0, 2);
    AddItemsFrame(GroupBox1);
    g1->addWidget(SaFrame, 2, 0, 1, 3);
    SpFrame = new TSelectSpFrame(dm, GroupBox1);
    g1->addWidget(SpFrame, 3, 0, 1, 3);
    SpFrame->OnUserAction = [this] { SelectUserAction(); };
    GroupBox2 = AddGroup(LangText("Destination", "יעד"), "GroupBox2");
    auto *g2 = static_cast<QGridLayout *>(GroupBox2->layout());
    ToFrame = new TSelectToTprFrame(dm, GroupBox2);
    ToFrame->OnUserAction = [this] { SelectUserAction(); };
    g2->addWidget(ToFrame, 0, 0, 1, 2);
    Label45 = new QLabel(LangText("Bill No'", " מספר חשבון"), GroupBox2);
    g2->addWidget(Label45, 1, 0);
    Edit3 = new QSpinBox(GroupBox2);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setRange(1, 99999);
    Label45->setBuddy(Edit3);
    g2->addWidget(Edit3, 1, 1);
    GroupBox3 = AddGroup(LangText("Options", "אפשרויות"), "GroupBox3");
    auto *g3 = static_cast<QGridLayout *>(GroupBox3->layout());
    CheckBox1 = new QCheckBox(QStringLiteral("אלץ % מאושר"), GroupBox3);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g3->addWidget(CheckBox1, 0, 0);
    Edit2 = new QLineEdit(GroupBox3);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFixedWidth(70);
    g3->addWidget(Edit2, 0, 1);
    g3->setColumnStretch(2, 1);
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    // A change of choice toggles two buttons, the one going off and the one going on. Reacting
    // only to the latter runs the handler once, when the new choice is already in place.
    for (QRadioButton *r : RadioItems)
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RadioGroup1Click();
        });
    if (!HebrewInterface) {
        SpFrame->SetEnglishCaptions();
        ToFrame->SetEnglishCaptions();
    }
}

void TCopyDiv::FormShow()
{
    SpFrame->Prepare();
    TInContractDialog::FormShow();
    ToFrame->Prepare();
    SelectUserAction();
    // Proposes the contract's last bill as the source. With no bill yet, a result such as 0
    // becomes 1, the lowest number the box accepts.
    const int last = m_dm.LastBillNum();
    Edit1->setValue(last < 1 ? 1 : last);
    Edit2->clear();
    CheckBox1->setChecked(false);
    // Called directly because toggled is emitted only on a real change, and the enabled states
    // must be right even if the buttons were already in this state.
    RadioGroup1Click();
    CheckBox1Click();
}

// The source bill number matters only for the first kind, quantities taken from a bill.
void TCopyDiv::RadioGroup1Click()
{
    const bool bill = RadioItems[0]->isChecked();
    Label1->setEnabled(bill);
    Edit1->setEnabled(bill);
}

void TCopyDiv::CheckBox1Click()
{
    Edit2->setEnabled(CheckBox1->isChecked());
}

// Must run after the target changes, because the bill number depends on it. If the target's last
// bill is 4, the minimum and the value both become 5. The value is set on changes in the space
// frame too, so a higher number typed earlier is replaced.
void TCopyDiv::SelectUserAction()
{
    const int minimum = TInContractTools(m_dm).TargetLastBillNum(ToFrame->TargetPr(), ToFrame->TargetTpr()) + 1;
    Edit3->setMinimum(minimum);
    Edit3->setValue(minimum);
    // When the current contract is handled by spaces and the choice is not a single space, no one
    // target space can be picked. Otherwise it depends on whether the target is itself handled by
    // spaces.
    if (!SpFrame->SingleSpaceChosen && m_dm.IsSpaceContract(0))
        ToFrame->SetSpaceEnabled(false);
    else
        ToFrame->SetSpaceEnabled(ToFrame->TargetIsSp());
}

void TCopyDiv::Run()
{
    TCopyReportOptions o;
    for (int i = 0; i < 4; ++i)
        if (RadioItems[i]->isChecked())
            o.source = TCopyReportOptions::Source(i);
    // Filled for all four kinds, also when the box is disabled; o.source tells which kind applies.
    o.fromNum = Edit1->value();
    o.items = ItemChoice();
    // Without spaces in the current contract, o.spaces keeps its default and the frame's choice is
    // not checked.
    if (m_dm.IsSpaceContract(0)) {
        SpFrame->CheckChoice();
        o.spaces = SpFrame->GetSpInList();
    }
    o.toPr = ToFrame->TargetPr();
    o.toTpr = ToFrame->TargetTpr();
    o.toSp = ToFrame->TargetSp();
    o.toNum = Edit3->value();
    // Text left in Edit2 after the box was unchecked is ignored, and forcedPercent keeps its
    // default.
    if (CheckBox1->isChecked())
        o.forcedPercent = Edit2->text();
    try {
        TInContractTools(m_dm).CopyReport(o);
    } catch (const TDivOver100Error &e) {
        // Refused and rolled back: said, and the dialog closes on the
        // contract as it was.
        m_dm.Ui().ShowMessage(e.Message());
        // The throw below leaves Run at once, so the refresh, the callback and the closing have to
        // be done before it. Other exceptions pass through without closing the dialog here.
        m_dm.Projects->RefreshContractDatasets();
        if (AfterRun)
            AfterRun();
        accept();
        throw NukAbort();
    }
}
