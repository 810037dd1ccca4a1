/*
 * Builds a stand-alone dialog that copies quantities, control quantities and prices from the
 * current contract to a target contract. The source boxes and the item frame describe what to
 * copy, ToFrame describes where to, and three option rows pair a check box with a factor and a
 * rounding. Showing the dialog resets the frames and numbers. On confirmation Options turns the
 * controls into one TCopyValuesOptions, TContractCopy does the work, and the datasets are
 * refreshed before the dialog closes.
 */
#include "CopyKam.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/tools/ContractCopy.h"
#include "dizidu/tools/SelectToTprFrame.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/forms/ExceptionGuard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TCopyKam::TCopyKam(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyKam"));
    setWindowTitle(QStringLiteral("העתקת כמויות ומחירים"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("מקור"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *source = new QVBoxLayout(GroupBox1);
    // The callback reads SaFrame when it runs, so it can be handed over before that frame exists
    // but must not be called until the frame is created below. The owner's SourceChanged comes
    // first, then the item choice is reset, since it was made for the previous source.
    Source.Build(dm, GroupBox1, [this] {
        if (SourceChanged)
            SourceChanged();
        SaFrame->Reset();
    });
    SaFrame = new TSelectSaFrame(dm, GroupBox1);
    source->addWidget(SaFrame);
    layout->addWidget(GroupBox1);
    GroupBox2 = new QGroupBox(QStringLiteral("יעד"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *target = new QVBoxLayout(GroupBox2);
    ToFrame = new TSelectToTprFrame(dm, GroupBox2);
    ToFrame->HideSpace();
    target->addWidget(ToFrame);
    layout->addWidget(GroupBox2);
    GroupBox3 = new QGroupBox(QStringLiteral("אפשרויות"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *options = new QGridLayout(GroupBox3);
    // The rows hold the addresses of the member pointers, so the loop creates the widgets and
    // stores them in the dialog's own fields. A new row needs its members, its names and its place
    // in Options.
    const struct
    {
        QCheckBox **box;
        const char *name, *text;
        QLineEdit **factor, **rounding;
        const char *factorName, *roundingName;
    } rows[] = {{&CheckBox1, "CheckBox1", "כמויות", &Edit1, &Edit3, "Edit1", "Edit3"},
                {&CheckBox2, "CheckBox2", "כמויות לבקרה", &Edit5, &Edit6, "Edit5", "Edit6"},
                {&CheckBox6, "CheckBox6", "מחירים", &Edit2, &Edit4, "Edit2", "Edit4"}};
    int row = 0;
    for (const auto &r : rows) {
        *r.box = new QCheckBox(QString::fromUtf8(r.text), GroupBox3);
        (*r.box)->setObjectName(QLatin1String(r.name));
        (*r.box)->setChecked(true);
        *r.factor = new QLineEdit(GroupBox3);
        (*r.factor)->setObjectName(QLatin1String(r.factorName));
        *r.rounding = new QLineEdit(GroupBox3);
        (*r.rounding)->setObjectName(QLatin1String(r.roundingName));
        for (QLineEdit *e : {*r.factor, *r.rounding}) {
            e->setFixedWidth(60);
            // Numbers are typed left to right even while the dialog itself runs right to left.
            e->setLayoutDirection(Qt::LeftToRight);
        }
        options->addWidget(*r.box, row, 0);
        auto *factorLabel = new QLabel(QStringLiteral("מקדם"), GroupBox3);
        // The labels have no members; SetEnglishCaptions finds them again by this name. Row 0 is
        // quantities, 1 control quantities and 2 prices, so moving a row also changes which
        // captions are translated.
        factorLabel->setObjectName(QStringLiteral("FactorLabel%1").arg(row));
        options->addWidget(factorLabel, row, 1);
        options->addWidget(*r.factor, row, 2);
        auto *roundingLabel = new QLabel(QStringLiteral("עיגול"), GroupBox3);
        roundingLabel->setObjectName(QStringLiteral("RoundingLabel%1").arg(row));
        options->addWidget(roundingLabel, row, 3);
        options->addWidget(*r.rounding, row, 4);
        ++row;
    }
    options->setColumnStretch(5, 1);
    layout->addWidget(GroupBox3);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Has to stay at the end of the constructor: the captions are set on widgets and labels that
    // must already exist, and the results of findChild are used without a null test.
    if (!HebrewInterface) {
        SaFrame->SetEnglishCaptions();
        ToFrame->SetEnglishCaptions();
        SetEnglishCaptions();
    }
}

void TCopyKam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimized window
    // is restored. Skipping it keeps the user's entries from being reset.
    if (!event->spontaneous())
        GuardedCall([this] { FormShow(); }, objectName());
}

void TCopyKam::FormShow()
{
    Source.Refresh();
    SaFrame->Reset();
    ToFrame->Prepare();
    // These are the three factors, where 1 changes nothing; the other three edits are the
    // roundings and start empty. The check boxes are not touched, so they keep their last state
    // when the dialog is shown again.
    for (QLineEdit *e : {Edit1, Edit2, Edit5})
        e->setText(QStringLiteral("1"));
    for (QLineEdit *e : {Edit3, Edit4, Edit6})
        e->clear();
}

// The source contract is taken from the current rows of Tb_Pr and Tb_Tpr, so those tables must
// still stand on the chosen contract when this is called. Factors and roundings are passed as
// text, also for a row whose check box is off.
TCopyValuesOptions TCopyKam::Options() const
{
    TCopyValuesOptions o;
    o.fromPr = CurrentText(m_dm.Tb_Pr, "Pr");
    o.fromTpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    o.toPr = ToFrame->TargetPr();
    o.toTpr = ToFrame->TargetTpr();
    o.allItems = SaFrame->AllSelected();
    o.items = SaFrame->ChosenList;
    o.quantities = CheckBox1->isChecked();
    o.controlQuantities = CheckBox2->isChecked();
    o.prices = CheckBox6->isChecked();
    o.qtyFactor = Edit1->text();
    o.qtyRounding = Edit3->text();
    o.kamMFactor = Edit5->text();
    o.kamMRounding = Edit6->text();
    o.prcFactor = Edit2->text();
    o.prcRounding = Edit4->text();
    return o;
}

// The order matters: the copy comes first, and an exception from it skips the message, the refresh
// and the closing, so the dialog stays open with its entries. AfterCopy is called after the
// refresh, so the owner sees the renewed datasets.
void TCopyKam::BitBtn1Click()
{
    if (SaFrame->NothingChosen()) {
        m_dm.Ui().ShowMessage(LangText("No Items Were Selected.", "סעיפים לא נבחרו."));
        // The abort ends the click before accept, so the user can still choose items.
        throw NukAbort();
    }
    TContractCopy(m_dm).CopyValues(Options());
    m_dm.Ui().ShowMessage(LangText("Done.", "בוצע."));
    m_dm.AskShowOver100List();
    m_dm.Projects->RefreshContractDatasets();
    if (AfterCopy)
        AfterCopy();
    accept();
}

void TCopyKam::SetEnglishCaptions()
{
    setWindowTitle(QStringLiteral("Copy Items, Quantities And Prices To Contract"));
    setLayoutDirection(Qt::LeftToRight);
    GroupBox1->setTitle(QStringLiteral("Source"));
    GroupBox2->setTitle(QStringLiteral("Destination"));
    GroupBox3->setTitle(QStringLiteral("Options"));
    CheckBox1->setText(QStringLiteral("Quantities"));
    CheckBox6->setText(QStringLiteral("Prices"));
    // The control-quantity row keeps its Hebrew captions.
    for (int row : {0, 2}) {
        GroupBox3->findChild<QLabel *>(QStringLiteral("FactorLabel%1").arg(row))->setText(QStringLiteral("Factor"));
        GroupBox3->findChild<QLabel *>(QStringLiteral("RoundingLabel%1").arg(row))->setText(QStringLiteral("Precision"));
    }
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
}
