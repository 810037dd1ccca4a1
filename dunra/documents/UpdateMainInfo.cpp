/*
 * Edits a document's key in memory: values go from the public fields into the boxes on show and
 * back into the fields when the dialog finishes, with no document written here. The project and
 * supplier are taken back from the current rows of the two tables passed in, so the cursors of
 * those tables are part of the dialog's state and move for their other users too. Set the fields,
 * ShowDate included, before each show.
 */
#include "UpdateMainInfo.h"

#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

namespace {

// Used both to show the date and to read it back, so the two cannot drift apart.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

} // namespace

TUpdateMainInfo::TUpdateMainInfo(TNukTable *projects, TNukTable *suppliers, QWidget *parent)
    : QDialog(parent), m_projects(projects), m_suppliers(suppliers)
{
    setObjectName(QStringLiteral("UpdateMainInfo"));
    setWindowTitle(QStringLiteral("עדכון נתוני בסיס"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    PrBox = new TNukListBoxNoDb(this);
    PrBox->setObjectName(QStringLiteral("PrBox"));
    PrBox->LookupCod = QStringLiteral("Pr");
    PrBox->LookupTeur = QStringLiteral("Teur");
    PrBox->DisplayFields = QStringLiteral("Pr;Teur");
    PrBox->DisplayFieldsWidth = QStringLiteral("60;200");
    PrBox->SetLookupField(QStringLiteral("Teur"));
    PrBox->SetLookupDataset(projects);
    SpkBox = new TNukListBoxNoDb(this);
    SpkBox->setObjectName(QStringLiteral("SpkBox"));
    SpkBox->LookupCod = QStringLiteral("Spk");
    SpkBox->LookupTeur = QStringLiteral("Name");
    SpkBox->DisplayFields = QStringLiteral("Spk;Name;HP");
    SpkBox->DisplayFieldsWidth = QStringLiteral("60;200;90");
    SpkBox->SetLookupField(QStringLiteral("Name"));
    SpkBox->SetLookupDataset(suppliers);
    NumEdit = new QLineEdit(this);
    NumEdit->setObjectName(QStringLiteral("NumEdit"));
    form->addRow(QStringLiteral("פרויקט"), PrBox);
    form->addRow(QStringLiteral("ספק"), SpkBox);
    form->addRow(QStringLiteral("מספר"), NumEdit);
    layout->addLayout(form);
    // The label and the edit share one frame, so a single setVisible hides or shows the whole date
    // row.
    DatePanel = new QFrame(this);
    auto *dateRow = new QHBoxLayout(DatePanel);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addWidget(new QLabel(QStringLiteral("תאריך"), DatePanel));
    DateEdit = new QLineEdit(DatePanel);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    dateRow->addWidget(DateEdit, 1);
    layout->addWidget(DatePanel);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TUpdateMainInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_projects->Active())
        m_projects->Open();
    if (!m_suppliers->Active())
        m_suppliers->Open();
    // The tables have to be open and placed on the given codes before RefreshText, because the
    // boxes take their text from them.
    m_projects->Locate(QStringLiteral("Pr"), Pr);
    m_suppliers->Locate(QStringLiteral("Spk"), Spk);
    PrBox->RefreshText();
    SpkBox->RefreshText();
    NumEdit->setText(Num);
    DatePanel->setVisible(ShowDate);
    DateEdit->setText(ShowDate && Date.isValid() ? Date.toString(kDateFormat) : QString());
    NumEdit->setFocus();
}

// QDialog's accept and reject both end here, so one override serves the two buttons and the Escape
// key.
void TUpdateMainInfo::done(int result)
{
    // Whatever the result: the caller reads the boxes only after OK.
    if (m_projects->Active() && !m_projects->IsEmpty())
        Pr = m_projects->FieldByName(QStringLiteral("Pr")).AsString();
    // A closed or empty table leaves the code the caller had set.
    if (m_suppliers->Active() && !m_suppliers->IsEmpty())
        Spk = m_suppliers->FieldByName(QStringLiteral("Spk")).AsInteger();
    Num = NumEdit->text().trimmed();
    if (ShowDate) {
        // A date that cannot be read stays as it was.
        const QDate typed = QDate::fromString(DateEdit->text().trimmed(), kDateFormat);
        // The time of day is reset: "05/03/2024" becomes 5 March 2024 at 00:00, even if Date held
        // an hour before.
        if (typed.isValid())
            Date = QDateTime(typed, QTime(0, 0));
    }
    // Cleared only after its last use above; a reused dialog hides the date unless the caller asks
    // for it again.
    ShowDate = false;
    QDialog::done(result);
}

} // namespace Dunra
