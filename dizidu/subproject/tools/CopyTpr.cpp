/*
 * Collects the choices for copying items from the data module's current contract to a target
 * contract and runs the copy. The source boxes work directly on the module's project and contract
 * tables, so changing them changes the current contract, after which the space, item and bidder
 * choices are reloaded. Actions in the space or target frame update the target space control and
 * the default roundings. On OK the choices are checked, Options() turns the controls into one
 * struct, and TContractCopy does the work before the datasets are refreshed and the dialog closes.
 */
#include "CopyTpr.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/tools/ContractCopy.h"
#include "dizidu/tools/SelectSpFrame.h"
#include "dizidu/tools/SelectToTprFrame.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Makes the project, contract and bidder boxes alike. Here code is the key column, text the column
// used as lookup field, and fields a semicolon-separated list of columns to display. The dataset
// is only referred to, so it must live as long as the box is in use.
TNukListBoxNoDb *lookupBox(QWidget *parent, const char *name, TDataSet *list, const QString &code, const QString &text,
                           const QString &fields)
{
    auto *box = new TNukListBoxNoDb(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumWidth(160);
    box->LookupCod = code;
    box->LookupTeur = text;
    box->DisplayFields = fields;
    box->ReadOnlyHelpList = true;
    box->SetLookupField(text);
    box->SetLookupDataset(list);
    return box;
}

// Brings the box up to date with its dataset without running its OnChange. The handler is moved
// aside and put back afterwards; the explicit nullptr is needed because a moved-from std::function
// is not guaranteed to be empty.
void refreshSilently(TNukListBoxNoDb *box)
{
    auto handler = std::move(box->OnChange);
    box->OnChange = nullptr;
    box->RefreshText();
    box->OnChange = std::move(handler);
}

QCheckBox *checkBox(QWidget *parent, const char *name, const char *text, bool checked)
{
    auto *box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QLineEdit *smallEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setFixedWidth(60);
    // Numbers and codes read left to right even though the dialog itself is laid out right to
    // left.
    edit->setLayoutDirection(Qt::LeftToRight);
    return edit;
}

// A factor and a rounding edit after their check box, with their labels.
void factorRow(QGridLayout *grid, int row, QCheckBox *box, QLineEdit *factor, QLineEdit *rounding, QWidget *parent)
{
    grid->addWidget(box, row, 0);
    grid->addWidget(new QLabel(QStringLiteral("מקדם"), parent), row, 1);
    grid->addWidget(factor, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("עיגול"), parent), row, 3);
    grid->addWidget(rounding, row, 4);
}

} // namespace

// The group must already have a box layout, as the row is added to it through an unchecked cast.
// The handlers capture this, so the struct must not be moved or destroyed while the boxes can
// still fire; as a member of the dialog it stays in place.
void TCopySourceBoxes::Build(TDM &dm, QGroupBox *group, const std::function<void()> &changed)
{
    auto *row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("פרויקט"), group);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("תת פרויקט"), group);
    Label2->setObjectName(QStringLiteral("Label2"));
    NukListBoxNoDb1 = lookupBox(group, "NukListBoxNoDb1", dm.Tb_Pr, QStringLiteral("Pr"), QStringLiteral("Teur"),
                                QStringLiteral("Pr;Teur"));
    NukListBoxNoDb2 = lookupBox(group, "NukListBoxNoDb2", dm.Tb_Tpr, QStringLiteral("Tpr"), QStringLiteral("Teur"),
                                QStringLiteral("Tpr;Teur;Hoz_KblName;Sug"));
    NukListBtn1 = new TNukListBtn(group);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->SetNukboxNoDb(NukListBoxNoDb1);
    NukListBtn2 = new TNukListBtn(group);
    NukListBtn2->setObjectName(QStringLiteral("NukListBtn2"));
    NukListBtn2->SetNukboxNoDb(NukListBoxNoDb2);
    for (TNukListBtn *b : {NukListBtn1, NukListBtn2})
        b->setFixedWidth(25);
    row->addWidget(Label1);
    row->addWidget(NukListBoxNoDb1, 1);
    row->addWidget(NukListBtn1);
    row->addWidget(Label2);
    row->addWidget(NukListBoxNoDb2, 1);
    row->addWidget(NukListBtn2);
    static_cast<QBoxLayout *>(group->layout())->addLayout(row);
    // Another project: its first contract, then the contract's own change.
    NukListBoxNoDb1->OnChange = [this, changed](TNukListBoxNoDb &) {
        // The contract box is refreshed silently because its own handler would call changed as
        // well. This way one project change runs changed once, and only after the contract box is
        // up to date.
        refreshSilently(NukListBoxNoDb2);
        if (changed)
            GuardedCall(changed, NukListBoxNoDb1->objectName());
    };
    NukListBoxNoDb2->OnChange = [this, changed](TNukListBoxNoDb &) {
        if (changed)
            GuardedCall(changed, NukListBoxNoDb2->objectName());
    };
}

// Silent on both boxes, so showing the dialog does not count as a change of source contract. The
// project box goes first, as the contract depends on it.
void TCopySourceBoxes::Refresh()
{
    refreshSilently(NukListBoxNoDb1);
    refreshSilently(NukListBoxNoDb2);
}

TCopyTpr::TCopyTpr(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyTpr"));
    setWindowTitle(QStringLiteral("העתקת סעיפים כמויות ומחירים לתת פרויקט"));
    setLayoutDirection(Qt::RightToLeft);
    auto *grid = new QGridLayout(this);

    GroupBox1 = new QGroupBox(QStringLiteral("מקור"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *source = new QVBoxLayout(GroupBox1);
    // Must follow the creation of the layout above, since Build looks it up through the group. The
    // callback only runs on a later change, so it may use frames that are created further down.
    Source.Build(dm, GroupBox1, [this] { SourceContractChange(); });
    SaFrame = new TSelectSaFrame(dm, GroupBox1);
    source->addWidget(SaFrame);
    SpFrame = new TSelectSpFrame(dm, GroupBox1);
    SpFrame->OnUserAction = [this] { SelectSpUserAction(); };
    source->addWidget(SpFrame);
    RadioGroup2 = new QGroupBox(QStringLiteral("מחירי"), GroupBox1);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    auto *prices = new QGridLayout(RadioGroup2);
    PricesFromBoq = new QRadioButton(QStringLiteral("כתב כמויות"), RadioGroup2);
    PricesFromBoq->setObjectName(QStringLiteral("RadioGroup2_0"));
    PricesFromBidder = new QRadioButton(QStringLiteral("קבלן מהשוואה"), RadioGroup2);
    PricesFromBidder->setObjectName(QStringLiteral("RadioGroup2_1"));
    auto *priceGroup = new QButtonGroup(this);
    // The ids only tell the buttons apart; the code elsewhere asks PricesFromBidder directly
    // whether it is checked.
    priceGroup->addButton(PricesFromBoq, 0);
    priceGroup->addButton(PricesFromBidder, 1);
    Tb_pcKblList = new TNukTable(this);
    Tb_pcKblList->setObjectName(QStringLiteral("Tb_pcKblList"));
    Tb_pcKblList->DatabaseName = dm.DB->DatabaseName;
    Tb_pcKblList->SetTableName(QStringLiteral("ctHashvaaKblList"));
    Tb_pcKblList->SetIndexFieldNames(QStringLiteral("Kbl"));
    // The table stays closed here. OpenContractorList fills both parameters from the current
    // contract before each opening.
    Tb_pcKblList->SetWhereFilter(QStringLiteral("Pr=:Pr AND Tpr=:Tpr"));
    Tb_pcKblList->SetReadOnlySet(true);
    NukListBoxNoDb3 = lookupBox(RadioGroup2, "NukListBoxNoDb3", Tb_pcKblList, QStringLiteral("Kbl"), QStringLiteral("Name"),
                                QStringLiteral("Kbl;Name"));
    NukListBtn3 = new TNukListBtn(RadioGroup2);
    NukListBtn3->setObjectName(QStringLiteral("NukListBtn3"));
    NukListBtn3->SetNukboxNoDb(NukListBoxNoDb3);
    NukListBtn3->setFixedWidth(25);
    prices->addWidget(PricesFromBoq, 0, 0);
    prices->addWidget(PricesFromBidder, 1, 0);
    prices->addWidget(NukListBoxNoDb3, 1, 1);
    prices->addWidget(NukListBtn3, 1, 2);
    prices->setColumnStretch(1, 1);
    source->addWidget(RadioGroup2);
    source->addStretch(1);
    // idClicked is emitted for user clicks but not for setChecked(), which is why FormShow calls
    // RadioGroup2Click itself.
    connect(priceGroup, &QButtonGroup::idClicked, this, [this] { RadioGroup2Click(); });
    // The source group spans rows 0 to 3 of the left column, beside the four groups stacked on the
    // right; the buttons take row 4 across both columns.
    grid->addWidget(GroupBox1, 0, 0, 4, 1);

    GroupBox2 = new QGroupBox(QStringLiteral("יעד"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *target = new QVBoxLayout(GroupBox2);
    ToFrame = new TSelectToTprFrame(dm, GroupBox2);
    ToFrame->OnUserAction = [this] { SelectSpUserAction(); };
    target->addWidget(ToFrame);
    grid->addWidget(GroupBox2, 0, 1);

    GroupBox3 = new QGroupBox(QStringLiteral("אפשרויות"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *options = new QVBoxLayout(GroupBox3);
    // By default the copy adds new items but neither overwrites nor deletes anything in the
    // target; those choices have to be ticked.
    CheckBox9 = checkBox(GroupBox3, "CheckBox9", "דרוס סעיפים קיימים", false);
    CheckBox8 = checkBox(GroupBox3, "CheckBox8", "הוסף סעיפים חדשים", true);
    CheckBox10 = checkBox(GroupBox3, "CheckBox10", "מחק סעיפים ביעד שאינם קיימים במקור", false);
    CheckBox12 = checkBox(GroupBox3, "CheckBox12", "דרוס מבנים/פרקים/תתי פרקים", false);
    for (QCheckBox *c : {CheckBox9, CheckBox8, CheckBox10, CheckBox12})
        options->addWidget(c);
    grid->addWidget(GroupBox3, 1, 1);

    GroupBox4 = new QGroupBox(QStringLiteral("עדכון קוד הסעיף"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto *force = new QGridLayout(GroupBox4);
    CheckBox2 = checkBox(GroupBox4, "CheckBox2", "אלץ פרק", false);
    CheckBox3 = checkBox(GroupBox4, "CheckBox3", "אלץ תת פרק", false);
    CheckBox4 = checkBox(GroupBox4, "CheckBox4", "אלץ מבנה", false);
    Edit5 = smallEdit(GroupBox4, "Edit5");
    Edit6 = smallEdit(GroupBox4, "Edit6");
    Edit7 = smallEdit(GroupBox4, "Edit7");
    int row = 0;
    // The rows are chapter, sub-chapter and building, in that order. FormShow repeats the same
    // pairs and Options() reads them, so a change to the pairing has to be made in all three
    // places.
    for (auto [box, edit] : {std::pair{CheckBox2, Edit5}, std::pair{CheckBox3, Edit6}, std::pair{CheckBox4, Edit7}}) {
        force->addWidget(box, row, 0);
        force->addWidget(edit, row, 1);
        ++row;
        // Unticking also clears the code, so an old value does not reappear when the box is ticked
        // again. The captures copy the pointers, because the structured bindings end with each
        // pass of the loop.
        connect(box, &QCheckBox::toggled, this, [box = box, edit = edit] {
            SetControlEnabled(edit, box->isChecked());
            if (!box->isChecked())
                edit->clear();
        });
    }
    force->setColumnStretch(2, 1);
    grid->addWidget(GroupBox4, 2, 1);

    GroupBox5 = new QGroupBox(QStringLiteral("מה להעתיק"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto *what = new QGridLayout(GroupBox5);
    CheckBox11 = checkBox(GroupBox5, "CheckBox11", "סעיפים", true);
    CheckBox1 = checkBox(GroupBox5, "CheckBox1", "כמויות", true);
    CheckBox6 = checkBox(GroupBox5, "CheckBox6", "מחירים", true);
    CheckBox5 = checkBox(GroupBox5, "CheckBox5", "ניתוח עלויות", false);
    CheckBox7 = checkBox(GroupBox5, "CheckBox7", "השוואת הצעות", false);
    CheckBox13 = checkBox(GroupBox5, "CheckBox13", "מבנים/פרקים/תתי פרקים", true);
    Edit1 = smallEdit(GroupBox5, "Edit1");
    Edit3 = smallEdit(GroupBox5, "Edit3");
    Edit2 = smallEdit(GroupBox5, "Edit2");
    Edit4 = smallEdit(GroupBox5, "Edit4");
    what->addWidget(CheckBox11, 0, 0);
    factorRow(what, 1, CheckBox1, Edit1, Edit3, GroupBox5);
    factorRow(what, 2, CheckBox6, Edit2, Edit4, GroupBox5);
    what->addWidget(CheckBox5, 3, 0);
    what->addWidget(CheckBox7, 4, 0);
    what->addWidget(CheckBox13, 5, 0);
    what->setColumnStretch(5, 1);
    grid->addWidget(GroupBox5, 3, 1);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Each frame translates its own controls; SetEnglishCaptions covers only those of the dialog.
    if (!HebrewInterface) {
        SaFrame->SetEnglishCaptions();
        SpFrame->SetEnglishCaptions();
        ToFrame->SetEnglishCaptions();
        SetEnglishCaptions();
    }
}

void TCopyTpr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Skips show events sent by the window system, such as a restore after minimizing, which would
    // otherwise reset the frames and factors in the middle of the user's work.
    if (!event->spontaneous())
        GuardedCall([this] { FormShow(); }, objectName());
}

// Brings the dialog in line with the current contract at each showing. The order matters: the
// source boxes and frames are prepared first, because SelectSpUserAction reads the space choice
// and the target contract to set the space control and the roundings.
void TCopyTpr::FormShow()
{
    Source.Refresh();
    SpFrame->Prepare();
    SaFrame->Reset();
    ToFrame->Prepare();
    SelectSpUserAction();
    // Both factors go back to 1, meaning unchanged values, although the check boxes keep their
    // state.
    Edit1->setText(QStringLiteral("1"));
    Edit2->setText(QStringLiteral("1"));
    // The toggled signal fires only on a change, so the enabled state has to be set here for boxes
    // that were never touched.
    for (auto [box, edit] : {std::pair{CheckBox2, Edit5}, std::pair{CheckBox3, Edit6}, std::pair{CheckBox4, Edit7}}) {
        SetControlEnabled(edit, box->isChecked());
        if (!box->isChecked())
            edit->clear();
    }
    // Cost analyses can be copied only by users with this right. The box is unticked as well as
    // disabled, because Options() reads isChecked() and does not look at the enabled state.
    CheckBox5->setEnabled(m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateBpraz")));
    if (!CheckBox5->isEnabled())
        CheckBox5->setChecked(false);
    // Prices start from the bill of quantities at each showing. Since setChecked() does not
    // trigger the click handler, the next call disables the bidder box.
    PricesFromBoq->setChecked(true);
    RadioGroup2Click();
    OpenContractorList();
}

// Runs after a change through the source boxes. The window's callback comes first, then the dialog
// drops the space and item choices made for the previous contract and reloads the bidders. The
// target is left as chosen, but its space control and roundings are worked out again.
void TCopyTpr::SourceContractChange()
{
    if (SourceChanged)
        SourceChanged();
    SpFrame->Prepare();
    SaFrame->Reset();
    SelectSpUserAction();
    OpenContractorList();
}

// A target space can be chosen only if the target contract is divided into spaces and the source
// gives a single set of quantities: either it has no spaces, or one space was picked. With a
// source by spaces and several spaces selected the control is off; with a source without spaces
// and a target by spaces it is on.
void TCopyTpr::UpdateTargetSpace()
{
    const bool sourceBySpaces = m_dm.IsSpaceContract(0);
    const bool single = SpFrame->ItemIndex() == 2 && SpFrame->SingleSpaceChosen;
    ToFrame->SetSpaceEnabled((single || !sourceBySpaces) && ToFrame->TargetIsSp());
}

// Called for actions in both the space frame and the target frame. It writes the target contract's
// own quantity and price roundings into the edits, replacing what was typed there, so a rounding
// that differs has to be entered after these choices.
void TCopyTpr::SelectSpUserAction()
{
    UpdateTargetSpace();
    const QString pr = ToFrame->TargetPr(), tpr = ToFrame->TargetTpr();
    // Without a target there are no roundings to look up, and the edits keep their text.
    if (tpr.isEmpty())
        return;
    Edit3->setText(QString::number(m_dm.GetRndKamOf(pr, tpr, 0)));
    Edit4->setText(QString::number(m_dm.GetRndPrcOf(pr, tpr, 0)));
}

// The table is closed before its parameters change, so that opening it runs the filter with the
// new project and contract. The box is then refreshed silently to show the bidder of the reopened
// list.
void TCopyTpr::OpenContractorList()
{
    Tb_pcKblList->Close();
    Tb_pcKblList->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    Tb_pcKblList->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    Tb_pcKblList->Open();
    refreshSilently(NukListBoxNoDb3);
}

// The bidder box and its list button are usable only while prices are taken from a bidder.
void TCopyTpr::RadioGroup2Click()
{
    const bool bidder = PricesFromBidder->isChecked();
    SetControlEnabled(NukListBoxNoDb3, bidder);
    NukListBtn3->setEnabled(bidder);
}

// Only reads the controls and checks nothing itself; BitBtn1Click checks the items and spaces
// before calling it. Fields not set here keep the defaults of TCopyItemsOptions.
TCopyItemsOptions TCopyTpr::Options() const
{
    TCopyItemsOptions o;
    o.fromPr = CurrentText(m_dm.Tb_Pr, "Pr");
    o.fromTpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    o.toPr = ToFrame->TargetPr();
    o.toTpr = ToFrame->TargetTpr();
    o.toSp = ToFrame->TargetSp();
    o.allItems = SaFrame->AllSelected();
    o.items = SaFrame->ChosenList;
    // While the space frame is disabled its selection does not apply, so the spaces stay at their
    // default.
    if (SpFrame->isEnabled())
        o.spaces = SpFrame->GetSpInList();
    // With prices from the bill, bidder is left at its default. With prices from a bidder, a
    // current row with Kbl "4" gives 4, and an empty list gives -1, so a missing bidder is not
    // mistaken for the bill.
    if (PricesFromBidder->isChecked() && !CurrentText(Tb_pcKblList, "Kbl").isEmpty())
        o.bidder = CurrentText(Tb_pcKblList, "Kbl").toInt();
    else if (PricesFromBidder->isChecked())
        o.bidder = -1; // none chosen: refused by the copy
    o.quantities = CheckBox1->isChecked();
    o.prices = CheckBox6->isChecked();
    o.analyses = CheckBox5->isChecked();
    o.bids = CheckBox7->isChecked();
    o.structure = CheckBox13->isChecked();
    // Factors and roundings are passed as typed text, without being parsed here.
    o.qtyFactor = Edit1->text();
    o.qtyRounding = Edit3->text();
    o.prcFactor = Edit2->text();
    o.prcRounding = Edit4->text();
    o.overwrite = CheckBox9->isChecked();
    o.add = CheckBox8->isChecked();
    o.deleteMissing = CheckBox10->isChecked();
    o.overwriteStructure = CheckBox12->isChecked();
    o.writeItems = CheckBox11->isChecked();
    // A forced code is passed only when its box is ticked; otherwise the field keeps its default.
    // Ticking a box with an empty edit passes an empty text.
    if (CheckBox4->isChecked())
        o.forceMivne = Edit7->text();
    if (CheckBox2->isChecked())
        o.forcePrk = Edit5->text();
    if (CheckBox3->isChecked())
        o.forceTatPrk = Edit6->text();
    return o;
}

void TCopyTpr::BitBtn1Click()
{
    if (SaFrame->NothingChosen()) {
        m_dm.Ui().ShowMessage(LangText("No Items Were Selected.", "סעיפים לא נבחרו."));
        // The exception leaves the handler before anything is copied, and the dialog stays open
        // for another choice.
        throw NukAbort();
    }
    // The space choice is checked only when the frame is enabled, the same condition under which
    // Options() uses it.
    if (SpFrame->isEnabled())
        SpFrame->CheckChoice();
    // If the copy throws, nothing below runs: no message, no refresh, and the dialog stays open.
    TContractCopy(m_dm).CopyItems(Options());
    m_dm.Ui().ShowMessage(LangText("Done.", "בוצע."));
    m_dm.AskShowOver100List();
    // The datasets are refreshed before AfterCopy, so the window's callback already works on the
    // reloaded data.
    m_dm.Projects->RefreshContractDatasets();
    if (AfterCopy)
        AfterCopy();
    accept();
}

void TCopyTpr::SetEnglishCaptions()
{
    setWindowTitle(QStringLiteral("Copy Items, Quantities And Prices To Contract"));
    setLayoutDirection(Qt::LeftToRight);
    GroupBox1->setTitle(QStringLiteral("Source"));
    GroupBox2->setTitle(QStringLiteral("Destination"));
    GroupBox3->setTitle(QStringLiteral("Options"));
    CheckBox1->setText(QStringLiteral("Quantities"));
    CheckBox6->setText(QStringLiteral("Prices"));
    CheckBox5->setText(QStringLiteral("Estimation"));
    CheckBox7->setText(QStringLiteral("Proposals Comparison"));
    // The group's labels have no members, so they are told apart by their Hebrew text: the factor
    // label becomes "Factor" and every other one "Precision". This has to start from the Hebrew
    // captions, and a label of another kind added to GroupBox5 would need its own case.
    for (QLabel *label : GroupBox5->findChildren<QLabel *>())
        label->setText(label->text() == QStringLiteral("מקדם") ? QStringLiteral("Factor") : QStringLiteral("Precision"));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
    GroupBox4->setTitle(QStringLiteral("Change Items Code. Force- "));
    CheckBox2->setText(QStringLiteral("Chapter"));
    CheckBox3->setText(QStringLiteral("SubChapter"));
    CheckBox4->setText(QStringLiteral("Building"));
}
