/*
 * Builds the export dialog in code and, on OK, turns its choices into a TBoqExport that writes the
 * file. The constructor and showEvent set up the controls, the user edits them, and BitBtn1Click
 * copies them into a fresh export object, so no half-filled export outlives a click. What lasts
 * from one dialog to the next is the folder setting, read in the constructor and stored only after
 * a write that did not throw.
 */
#include "ExportForm.h"

#include "BoqExport.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/forms/ExceptionGuard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Read in the constructor and written in BitBtn1Click; both must use the same key or the folder is
// not offered again.
const QString kFolderKey = QStringLiteral("Export/SknFolder");
}

// An empty result means the user cancelled, and SpeedButton1Click then keeps the path already in
// the field.
std::function<QString(QWidget *, const QString &)> TExportForm::ChooseFile = [](QWidget *parent, const QString &file) {
    return QFileDialog::getSaveFileName(parent, LangText("Save", "שמירה"), file,
                                        LangText("SKN files (*.skn *.SKN)", "קבצי SKN (*.skn *.SKN)"));
};

TExportForm::TExportForm(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(LangText("Export SKN Format File", "הפקת קובץ בפורמט משהב\"ש"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    Label1 = new QLabel(LangText("File Name", "שם קובץ"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(360);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    fileRow->addWidget(Label1);
    fileRow->addWidget(Edit1, 1);
    fileRow->addWidget(SpeedButton1);
    layout->addLayout(fileRow);

    auto *group = new QGroupBox(LangText("Quantities", "כמויות"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *grid = new QGridLayout(group);
    BoqQuantities = new QRadioButton(LangText("Bill of quantities", "כתב כמויות"), group);
    BoqQuantities->setObjectName(QStringLiteral("BoqQuantities"));
    BillQuantities = new QRadioButton(LangText("Bill number", "חשבון מספר"), group);
    BillQuantities->setObjectName(QStringLiteral("BillQuantities"));
    BoqQuantities->setChecked(true);
    Edit2 = new QSpinBox(group);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setRange(1, 9999);
    Edit2->setValue(1);
    grid->addWidget(BoqQuantities, 0, 0);
    grid->addWidget(BillQuantities, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    layout->addWidget(group);

    CheckBox1 = new QCheckBox(LangText("Regular items only", "רק סעיפים רגילים"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(LangText("Spaces as buildings", "הפוך חללים למבנים"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3 = new QCheckBox(LangText("With unit prices", "כולל מחירי יחידה"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox4 = new QCheckBox(LangText("DOS Hebrew", "עברית DOS"), this);
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4})
        layout->addWidget(b);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Radio buttons under one parent exclude each other, so a change either way toggles
    // BoqQuantities and this one connection covers both. It is made after the setChecked above, so
    // the first enabling is left to showEvent.
    connect(BoqQuantities, &QRadioButton::toggled, this, [this] { RadioGroup1Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Without a stored folder the home directory is used. A stored "/data/out" gives
    // "/data/out/KK.SKN" in the field.
    const QString folder = QSettings().value(kFolderKey, QDir::homePath()).toString();
    Edit1->setText(QDir(folder).filePath(QStringLiteral("KK.SKN")));
}

// Disabling keeps the tick and the number, so they are still there when the user switches back.
void TExportForm::RadioGroup1Click()
{
    CheckBox1->setEnabled(BoqQuantities->isChecked());
    Edit2->setEnabled(BillQuantities->isChecked());
}

// Runs at each showing, so CheckBox2 and CheckBox3 start unticked even when the same dialog is
// shown again; the other choices stay as they were. CheckBox2 is cleared before the guarded query,
// so an old tick cannot survive if the query throws.
void TExportForm::showEvent(QShowEvent *event)
{
    RadioGroup1Click();
    CheckBox2->setChecked(false);
    GuardedCall([this] { CheckBox2->setEnabled(m_dm.IsSpaceContract() && !m_dm.GetWithMivne()); }, objectName());
    CheckBox3->setChecked(false);
    QDialog::showEvent(event);
}

void TExportForm::SpeedButton1Click()
{
    const QString file = ChooseFile ? ChooseFile(this, Edit1->text()) : QString();
    if (!file.isEmpty())
        Edit1->setText(file);
}

// The order matters: an exception from Write skips the folder setting, the message and accept(),
// so the dialog stays open with the user's choices.
void TExportForm::BitBtn1Click()
{
    const QString path = Edit1->text().trimmed();
    TBoqExport e(m_dm);
    e.ByBill = BillQuantities->isChecked();
    e.BillNum = Edit2->value();
    e.RegularOnly = CheckBox1->isChecked();
    // A tick counts only while the box is enabled, that is for a space contract without building
    // parts.
    e.SpacesAsBuildings = CheckBox2->isEnabled() && CheckBox2->isChecked();
    e.WithPrices = CheckBox3->isChecked();
    e.DosHebrew = CheckBox4->isChecked();
    e.Write(path);
    // Only the directory is kept: "/data/out/KK.SKN" stores "/data/out".
    QSettings().setValue(kFolderKey, QFileInfo(path).absolutePath());
    m_dm.Ui().ShowMessage(LangText("Done!", "בוצע!"));
    accept();
}
