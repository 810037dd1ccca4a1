/*
 * Lets the user pick a target contract and which structure levels to copy into it: buildings,
 * chapters, sub-chapters. The source has no control of its own; it is read from the data module's
 * current project and contract rows when the OK button is clicked. Each showing prepares the
 * target frame first, and the click then gathers everything into one options struct for
 * TContractCopy, which does the copying.
 */
#include "CopyMivnimAndPrk.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/ContractCopy.h"
#include "dizidu/tools/SelectToTprFrame.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TCopyMivnimAndPrk::TCopyMivnimAndPrk(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyMivnimAndPrk"));
    setWindowTitle(QStringLiteral("העתקת מבנים ופרקים"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    GroupBox2 = new QGroupBox(QStringLiteral("יעד"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *target = new QVBoxLayout(GroupBox2);
    ToFrame = new TSelectToTprFrame(dm, GroupBox2);
    ToFrame->HideSpace();
    target->addWidget(ToFrame);
    layout->addWidget(GroupBox2);
    GroupBox3 = new QGroupBox(QStringLiteral("אפשרויות"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *options = new QVBoxLayout(GroupBox3);
    const char *texts[] = {"מבנים", "פרקים", "תתי פרק"};
    QCheckBox **boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3};
    // The array holds the addresses of the member pointers, so the loop fills CheckBox1 to
    // CheckBox3 themselves; i = 0 makes "CheckBox1". The order of texts and boxes must match,
    // because BitBtn1Click reads each box for a fixed level.
    for (int i = 0; i < 3; ++i) {
        *boxes[i] = new QCheckBox(QString::fromUtf8(texts[i]), GroupBox3);
        (*boxes[i])->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        (*boxes[i])->setChecked(true);
        options->addWidget(*boxes[i]);
    }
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
    // The captions above are built in Hebrew and overwritten here, so this has to come after all
    // the controls exist.
    if (!HebrewInterface) {
        ToFrame->SetEnglishCaptions();
        SetEnglishCaptions();
    }
}

void TCopyMivnimAndPrk::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Preparing the frame only on the program's own show keeps the target the user has
    // already chosen.
    if (!event->spontaneous())
        GuardedCall([this] { ToFrame->Prepare(); }, objectName());
}

void TCopyMivnimAndPrk::BitBtn1Click()
{
    TCopyStructureOptions o;
    o.fromPr = CurrentText(m_dm.Tb_Pr, "Pr");
    o.fromTpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    o.toPr = ToFrame->TargetPr();
    o.toTpr = ToFrame->TargetTpr();
    o.buildings = CheckBox1->isChecked();
    o.chapters = CheckBox2->isChecked();
    o.subChapters = CheckBox3->isChecked();
    // An exception from the copy skips the message and accept(), so the dialog stays open with its
    // choices.
    TContractCopy(m_dm).CopyStructure(o);
    m_dm.Ui().ShowMessage(LangText("Done.", "בוצע."));
    accept();
}

void TCopyMivnimAndPrk::SetEnglishCaptions()
{
    setWindowTitle(QStringLiteral("Copy Buildings And Chapters"));
    setLayoutDirection(Qt::LeftToRight);
    GroupBox2->setTitle(QStringLiteral("Destination"));
    GroupBox3->setTitle(QStringLiteral("Options"));
    CheckBox1->setText(QStringLiteral("Buildings"));
    CheckBox2->setText(QStringLiteral("Chapters"));
    CheckBox3->setText(QStringLiteral("Sub Chapters"));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
}
