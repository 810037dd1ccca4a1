/*
 * Gives the contract tools their common frame and the fixed sequence behind OK. A derived
 * constructor fills the body through AddGroup, AddEdit and AddItemsFrame; each opening then calls
 * FormShow, and OK calls the derived Run. Control passes between the steps by exceptions: if Run
 * throws, the message, the refresh and the closing are all skipped.
 */
#include "InContractDialog.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/tools/InContractTools.h"

#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TInContractDialog::TInContractDialog(TDM &dm, const QString &objectName, const QString &caption, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *outer = new QVBoxLayout(this);
    Body = new QVBoxLayout;
    outer->addLayout(Body);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    outer->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// With a parent given, the frame is left out of Body and the caller must add it to a layout.
void TInContractDialog::AddItemsFrame(QWidget *into)
{
    SaFrame = new TSelectSaFrame(m_dm, into ? into : this);
    if (!into)
        Body->addWidget(SaFrame);
    if (!HebrewInterface)
        SaFrame->SetEnglishCaptions();
}

// The grid layout installed here is a contract: AddEdit and the derived dialogs cast the group's
// layout to QGridLayout without checking.
QGroupBox *TInContractDialog::AddGroup(const QString &title, const char *name)
{
    auto *group = new QGroupBox(title, this);
    group->setObjectName(QLatin1String(name));
    new QGridLayout(group);
    Body->addWidget(group);
    return group;
}

// Takes two grid columns, so column 2 puts the label in 2 and the box in 3; callers must leave
// both free.
QLineEdit *TInContractDialog::AddEdit(QGroupBox *group, int row, int column, const QString &label, const char *name,
                                      QLabel **labelOut)
{
    auto *grid = static_cast<QGridLayout *>(group->layout());
    auto *l = new QLabel(label, group);
    auto *edit = new QLineEdit(group);
    edit->setObjectName(QLatin1String(name));
    edit->setFixedWidth(70);
    // Keeps typed numbers left to right even when the dialog itself runs right to left.
    edit->setLayoutDirection(Qt::LeftToRight);
    l->setBuddy(edit);
    grid->addWidget(l, row, column);
    grid->addWidget(edit, row, column + 1);
    if (labelOut)
        *labelOut = l;
    return edit;
}

void TInContractDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; resetting then would wipe the user's input. The guard keeps exceptions from escaping
    // into Qt's event handling.
    if (!event->spontaneous())
        GuardedCall([this] { FormShow(); }, objectName());
}

void TInContractDialog::FormShow()
{
    if (SaFrame)
        SaFrame->Reset();
}

// The order matters: AfterDone still sees the datasets as they were before the refresh, and
// AfterRun sees them after it. AfterRun is skipped when RefreshesContract is false.
void TInContractDialog::BitBtn1Click()
{
    Run();
    m_dm.Ui().ShowMessage(LangText("Done.", "בוצע."));
    AfterDone();
    if (RefreshesContract()) {
        m_dm.Projects->RefreshContractDatasets();
        if (AfterRun)
            AfterRun();
    }
    accept();
}

TItemChoice TInContractDialog::ItemChoice() const
{
    TItemChoice c;
    if (SaFrame && !SaFrame->NothingChosen()) {
        c.all = SaFrame->AllSelected();
        // The list is filled only for a partial choice; with all items selected the flag alone
        // carries the meaning.
        if (!c.all)
            c.items = SaFrame->ChosenList;
    }
    return c;
}
