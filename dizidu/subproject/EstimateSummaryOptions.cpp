/*
 * Shows the two column titles that TEstimateSummary last kept and hands them back to it on OK. The
 * edits are filled once, in the constructor, so a dialog object shown again after Cancel still
 * holds the cancelled typing.
 */
#include "EstimateSummaryOptions.h"

#include "EstimateSummary.h"
#include "core/lib/MultiLanguage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TEstimateSummaryOptions::TEstimateSummaryOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EstimateSummaryOptions"));
    setWindowTitle(LangText("Estimation Summary", "רכוז תחשיב"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *form = new QFormLayout(this);
    EditAreaF = new QLineEdit(TEstimateSummary::AreaFText(), this);
    EditAreaF->setObjectName(QStringLiteral("EditAreaF"));
    EditAreaF->setMaxLength(50);
    EditAreaM = new QLineEdit(TEstimateSummary::AreaMText(), this);
    EditAreaM->setObjectName(QStringLiteral("EditAreaM"));
    EditAreaM->setMaxLength(50);
    form->addRow(LangText("Title of the first area's columns:", "כותרת עמודות השטח הראשון:"), EditAreaF);
    form->addRow(LangText("Title of the second area's columns:", "כותרת עמודות השטח השני:"), EditAreaM);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(LangText("OK", "אישור"));
    buttons->button(QDialogButtonBox::Cancel)->setText(LangText("Cancel", "ביטול"));
    // Connected through the virtual function, so OK runs the override below and not just the base.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Taken after the last row is added, because the size hint depends on the rows.
    resize(460, sizeHint().height());
}

void TEstimateSummaryOptions::accept()
{
    // Kept before the dialog closes, so the new texts are in place when exec() returns. Cancel
    // takes reject() and leaves them as they were.
    TEstimateSummary::KeepAreaTexts(EditAreaF->text(), EditAreaM->text());
    QDialog::accept();
}
