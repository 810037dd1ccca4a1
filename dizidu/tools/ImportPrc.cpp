/*
 * Builds a small right-to-left dialog whose answers stay in its widgets and in the data module.
 * The constructor lays out the controls and ties the contractor box to the bidders' table, but
 * reads no data; showEvent opens that table if needed and refreshes the box. The file button goes
 * through ChooseFile and puts the chosen path in Edit1. The OK and cancel buttons just end the
 * dialog with accept or reject.
 */
#include "ImportPrc.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Returns an empty string when the user cancels. The patterns list both letter cases because file
// name matching can be case sensitive.
std::function<QString(QWidget *)> TImportPrc::ChooseFile = [](QWidget *parent) {
    return QFileDialog::getOpenFileName(parent, LangText("Open", "פתיחה"), QString(),
                                        QStringLiteral("Excel or Skn (*.xls *.xlsx *.skn *.XLS *.XLSX *.SKN)"));
};

TImportPrc::TImportPrc(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportPrc"));
    setWindowTitle(QStringLiteral("קליטת מחירי קבלן"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    Label79 = new QLabel(QStringLiteral("לקבלן"), this);
    NukListBoxNoDb8 = new TNukListBoxNoDb(this);
    NukListBoxNoDb8->setObjectName(QStringLiteral("NukListBoxNoDb8"));
    NukListBoxNoDb8->setMinimumWidth(220);
    NukListBoxNoDb8->LookupCod = QStringLiteral("Kbl");
    NukListBoxNoDb8->LookupTeur = QStringLiteral("Name");
    NukListBoxNoDb8->DisplayFields = QStringLiteral("Kbl;Name");
    NukListBoxNoDb8->DisplayFieldsWidth = QStringLiteral("50;200");
    NukListBoxNoDb8->SetLookupField(QStringLiteral("Name"));
    // Without a data module the box stays unbound, so the dialog can still be constructed on its
    // own.
    if (DM)
        NukListBoxNoDb8->SetLookupDataset(DM->Tb_pcKblList);
    NukListBtn22 = new TNukListBtn(this);
    NukListBtn22->setObjectName(QStringLiteral("NukListBtn22"));
    NukListBtn22->SetNukboxNoDb(NukListBoxNoDb8);
    NukListBtn22->setFixedWidth(25);
    Label1 = new QLabel(QStringLiteral("שם קובץ"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Read-only with click focus: the path can be selected and copied with the mouse, while Tab
    // passes over the field.
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::ClickFocus);
    Edit1->setMinimumWidth(320);
    Edit1->clear();
    NukListBtn1 = new TNukListBtn(this);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setFixedWidth(25);
    grid->addWidget(Label79, 0, 0);
    grid->addWidget(NukListBoxNoDb8, 0, 1);
    grid->addWidget(NukListBtn22, 0, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(NukListBtn1, 1, 2);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    BitBtn4 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setDefault(true);
    BitBtn3 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(NukListBtn1, &QAbstractButton::clicked, this, Guarded([this] { NukListBtn1Click(); }));
}

void TImportPrc::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A table that is already open is left alone, so its current row, which is the choice,
    // survives. RefreshText comes after the opening because the box takes its text from that
    // table.
    if (DM && !DM->Tb_pcKblList->Active())
        DM->Tb_pcKblList->Open();
    NukListBoxNoDb8->RefreshText();
}

void TImportPrc::NukListBtn1Click()
{
    // An empty std::function would throw when called, so it is treated like a cancelled dialog.
    // Cancelling keeps the path chosen earlier.
    const QString file = ChooseFile ? ChooseFile(this) : QString();
    if (!file.isEmpty())
        Edit1->setText(file);
}
