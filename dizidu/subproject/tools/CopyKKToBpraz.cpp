/*
 * Builds one dialog for two tools that move values between contract items and a single resource.
 * ToContractor selects the mode: it decides the captions, the visible controls and which tool Run
 * calls. ToFrame names the other contract in both modes, as the destination when ToContractor is
 * set and as the price source otherwise. A change in that frame reloads the list of bidders, since
 * these belong to the chosen contract. Run reads the resource from the current row of Tb_Mash and
 * passes the option texts on as typed.
 */
#include "CopyKKToBpraz.h"

#include "ChangeMash.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/tools/InContractTools.h"
#include "dizidu/tools/SelectToTprFrame.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

TCopyKKToBpraz::TCopyKKToBpraz(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("CopyKKToBpraz"), QString(), parent)
{
    GroupBox1 = AddGroup(QString(), "GroupBox1");
    auto *g1 = static_cast<QGridLayout *>(GroupBox1->layout());
    AddItemsFrame(GroupBox1);
    g1->addWidget(SaFrame, 0, 0, 1, 3);
    g1->addWidget(new QLabel(LangText("Resource", "משאב"), GroupBox1), 1, 0);
    NukListBoxNoDb1 = NewMashBox(dm, GroupBox1, "NukListBoxNoDb1");
    g1->addWidget(NukListBoxNoDb1, 1, 1);
    g1->addWidget(NewMashButton(NukListBoxNoDb1, GroupBox1), 1, 2);
    GroupBox2 = AddGroup(QString(), "GroupBox2");
    auto *g2 = static_cast<QGridLayout *>(GroupBox2->layout());
    ToFrame = new TSelectToTprFrame(dm, GroupBox2);
    // Both tools take only a project and a contract from this frame, so its space choice has no
    // use here.
    ToFrame->HideSpace();
    ToFrame->OnUserAction = [this] { SelectUserAction(); };
    g2->addWidget(ToFrame, 0, 0, 1, 2);
    RadioGroup2 = new QGroupBox(LangText("Prices source", "מחירי"), GroupBox2);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    auto *r2 = new QHBoxLayout(RadioGroup2);
    FromKK = new QRadioButton(LangText("Quantities List", "כתב כמוית"), RadioGroup2);
    FromBidder = new QRadioButton(LangText("Contractor From Comparison", "קבלן מהשוואה"), RadioGroup2);
    FromKK->setChecked(true);
    r2->addWidget(FromKK);
    r2->addWidget(FromBidder);
    g2->addWidget(RadioGroup2, 1, 0);
    NukListBoxNoDb2 = new QComboBox(GroupBox2);
    NukListBoxNoDb2->setObjectName(QStringLiteral("NukListBoxNoDb2"));
    g2->addWidget(NukListBoxNoDb2, 1, 1);
    // Listening to one of the two buttons is enough: they exclude each other, so choosing either
    // one toggles FromBidder.
    connect(FromBidder, &QRadioButton::toggled, this, [this] { RadioGroup2Click(); });
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *r1 = new QHBoxLayout(RadioGroup1);
    auto *basis = new QButtonGroup(RadioGroup1);
    Basic = new QRadioButton(LangText("Basic", "בסיס"), RadioGroup1);
    Updated = new QRadioButton(LangText("Updated", "מעודכן"), RadioGroup1);
    for (QRadioButton *b : {Basic, Updated}) {
        basis->addButton(b);
        r1->addWidget(b);
    }
    Body->addWidget(RadioGroup1);
    GroupBox3 = AddGroup(LangText("Options", "אפשרויות"), "GroupBox3");
    auto *g3 = static_cast<QGridLayout *>(GroupBox3->layout());
    CheckBox2 = new QCheckBox(GroupBox3);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    g3->addWidget(CheckBox2, 0, 0);
    Edit3 = new QLineEdit(GroupBox3);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(70);
    g3->addWidget(Edit3, 0, 1);
    Edit4 = AddEdit(GroupBox3, 0, 2, LangText("Precision", "עיגול"), "Edit4");
    // The precision is set only at construction, while the factor returns to 1 in FormShow. A
    // dialog shown again therefore keeps the precision the user typed.
    Edit4->setText(QStringLiteral("2"));
    CopySa = new QCheckBox(LangText("Copy Items", "העתק סעיפים"), GroupBox3);
    CopySa->setObjectName(QStringLiteral("CopySa"));
    g3->addWidget(CopySa, 1, 0, 1, 2);
    CheckBox1 = new QCheckBox(LangText("Link The Resource At Item Level", "שיוך המשאב ברמת הסעיף"), GroupBox3);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g3->addWidget(CheckBox1, 1, 2, 1, 2);
    if (!HebrewInterface)
        ToFrame->SetEnglishCaptions();
}

// ToContractor is first read here, not in the constructor, so the caller has to set it between
// creating the dialog and showing it. The captions are written in both branches, so the same
// dialog can also be shown again in the other mode.
void TCopyKKToBpraz::FormShow()
{
    if (ToContractor) {
        setWindowTitle(LangText("Copy of calculation prices to contractor", "העתקת מחירי תחשיב לקבלן"));
        GroupBox2->setTitle(LangText("Copy To", "יעד המחירים"));
        RadioGroup1->setTitle(LangText("Copy Price", "העתק מחיר"));
        CheckBox2->setText(LangText("Multiply Price By-", "הכפל מחיר"));
    } else {
        setWindowTitle(LangText("Copy contractor prices to estimation quantities", "העתקת מחירים בכ\"כ לכמות משאב בתחשיב"));
        GroupBox2->setTitle(LangText("Prices source", "מקור המחירים"));
        RadioGroup1->setTitle(LangText("Update", "עידכון תחשיב"));
        CheckBox2->setText(LangText("Multiply Qty By-", "הכפל כמות"));
    }
    // A bidder can only be a source of prices, so the source choice is hidden when copying to a
    // contractor. Creating items and linking the resource concern the target's items, so those
    // options appear only in that mode.
    RadioGroup2->setVisible(!ToContractor);
    NukListBoxNoDb2->setVisible(!ToContractor);
    CopySa->setVisible(ToContractor);
    CheckBox1->setVisible(ToContractor);
    ToFrame->Prepare();
    TInContractDialog::FormShow();
    // The box and Run both work on the table's current row, so the table has to be open before the
    // box text is refreshed.
    if (!m_dm.Tb_Mash->Active())
        m_dm.Resources->OpenMashTable();
    NukListBoxNoDb1->RefreshText();
    Edit3->setText(QStringLiteral("1"));
    // No basis chosen until the user chooses.
    for (QRadioButton *b : {Basic, Updated}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    // Brings the bidder list's enabled state in line with the buttons, as no toggle may have
    // happened since the dialog was built. The call after it loads the bidders of the contract the
    // frame starts on.
    RadioGroup2Click();
    SelectUserAction();
}

void TCopyKKToBpraz::RadioGroup2Click()
{
    NukListBoxNoDb2->setEnabled(FromBidder->isChecked());
}

// Reloads the bidders for the frame's project and contract. The old entries are cleared first, so
// a bidder of the previous contract cannot stay selectable. A contract without bidders leaves the
// list empty, which Run handles.
void TCopyKKToBpraz::SelectUserAction()
{
    NukListBoxNoDb2->clear();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Kbl,Name FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr ORDER BY Kbl");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(ToFrame->TargetPr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(ToFrame->TargetTpr());
    q->Open();
    for (; !q->Eof(); q->Next()) {
        const int kbl = int(q->FieldByName(QStringLiteral("Kbl")).AsInteger());
        // The number goes in twice, as visible text and as item data. Bidder 3 named Dan shows as
        // "3 - Dan", and Run reads the 3 from the data without parsing the text.
        NukListBoxNoDb2->addItem(QString::number(kbl) + QStringLiteral(" - ") + q->FieldByName(QStringLiteral("Name")).AsString(),
                                 kbl);
    }
}

void TCopyKKToBpraz::Run()
{
    // Three states reach the tool: false for Basic, true for Updated, and empty when neither is
    // checked, so a missing choice is not mistaken for Basic.
    std::optional<bool> updated;
    if (Basic->isChecked() || Updated->isChecked())
        updated = Updated->isChecked();
    const QString mash = CurrentText(m_dm.Tb_Mash, "Mash");
    TInContractTools tools(m_dm);
    // The bidder part below does not apply in this mode, because the frame's contract receives
    // prices here instead of supplying them.
    if (ToContractor) {
        tools.CopyAnalysisToContractor(ToFrame->TargetPr(), ToFrame->TargetTpr(), mash, ItemChoice(), updated,
                                       CheckBox2->isChecked(), Edit3->text(), Edit4->text(), CopySa->isChecked(),
                                       CheckBox1->isChecked());
        return;
    }
    // Empty means that the prices come from the contract's own items. With FromBidder checked it
    // always holds a number, so an empty bidder list cannot silently fall back to the items'
    // prices.
    std::optional<int> bidder;
    if (FromBidder->isChecked()) {
        const QVariant v = NukListBoxNoDb2->currentData();
        bidder = v.isValid() ? v.toInt() : -1; // none chosen: refused as no bidder
    }
    tools.CopyPricesToQuantities(ToFrame->TargetPr(), ToFrame->TargetTpr(), bidder, mash, ItemChoice(), updated,
                                 CheckBox2->isChecked(), Edit3->text(), Edit4->text());
}
