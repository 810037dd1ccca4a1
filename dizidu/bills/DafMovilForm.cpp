/*
 * Builds a dialog whose checkboxes and memo are bound through Ds_HH to fields of the current bill
 * row, so what the user ticks goes into that row and not into the form. Each showing runs
 * FormShow, which puts the row in edit mode and sets up the attachment boxes from its Num and Sofi
 * fields. The close button only accepts the dialog; no code here posts the row.
 */
#include "DafMovilForm.h"

#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDafMovilForm::TDafMovilForm(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("DafMovilForm"));
    setWindowTitle(QStringLiteral("הגדרות לדף מוביל"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *remarks = new QGroupBox(QStringLiteral("הערות"), this);
    auto *remLayout = new QVBoxLayout(remarks);
    const char *const remCaptions[] = {"לא לשחרר ללא אישור מנהל", "נא להחתים על העדר תביעות",
                                       "נא לשחרר צ'ק ב- 5 לחודש עם מועד פרעון ל- 15 "};
    // Captions and fields pair by position: Rem[0] shows the first caption and binds
    // DafMovil_Rem1, so reordering captions changes what a stored tick means.
    for (int i = 0; i < 3; ++i) {
        Rem[size_t(i)] = new TDBCheckBox(QString::fromUtf8(remCaptions[i]), remarks);
        Rem[size_t(i)]->setObjectName(QStringLiteral("DafMovil_Rem%1").arg(i + 1));
        Rem[size_t(i)]->SetDataSource(dm.Ds_HH);
        Rem[size_t(i)]->SetDataField(QStringLiteral("DafMovil_Rem%1").arg(i + 1));
        remLayout->addWidget(Rem[size_t(i)]);
    }
    Memo = new TDBMemo(remarks);
    Memo->setObjectName(QStringLiteral("DafMovil_Rem"));
    Memo->SetDataSource(dm.Ds_HH);
    Memo->SetDataField(QStringLiteral("DafMovil_Rem"));
    // Tab moves on to the next control instead of being typed into the text.
    Memo->setTabChangesFocus(true);
    remLayout->addWidget(Memo);
    layout->addWidget(remarks);
    auto *attached = new QGroupBox(QStringLiteral("רצוף בזאת:"), this);
    auto *attLayout = new QVBoxLayout(attached);
    const char *const attCaptions[] = {"חשבון סופי מוגש של קבלן משנה", "חשבון סופי מוגש לפיקוח", "חשבון סופי מאושר",
                                       "חוזה חתום מול קבלן משנה"};
    for (int i = 0; i < 4; ++i) {
        Mezuraf[size_t(i)] = new TDBCheckBox(QString::fromUtf8(attCaptions[i]), attached);
        Mezuraf[size_t(i)]->setObjectName(QStringLiteral("DafMovil_Mezuraf%1").arg(i + 1));
        Mezuraf[size_t(i)]->SetDataSource(dm.Ds_HH);
        Mezuraf[size_t(i)]->SetDataField(QStringLiteral("DafMovil_Mezuraf%1").arg(i + 1));
        attLayout->addWidget(Mezuraf[size_t(i)]);
    }
    layout->addWidget(attached);
    auto *buttons = new QHBoxLayout;
    SpeedButton1 = new QPushButton(QStringLiteral("סגור"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // Inside a QDialog a push button is auto-default, so Enter pressed in another control could
    // close the form.
    SpeedButton1->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);
    resize(440, 460);
}

void TDafMovilForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDafMovilForm::FormShow()
{
    TDataSet *hh = m_dm.Tb_HH;
    // Without an open table the boxes keep their present state.
    if (!hh || !hh->Active())
        return;
    // A row already being edited or inserted is left in that state.
    if (hh->State() == TDataSetState::dsBrowse && !hh->IsEmpty())
        hh->Edit();
    for (int i = 0; i < 4; ++i) {
        hh->FieldByName(QStringLiteral("DafMovil_Mezuraf%1").arg(i + 1)).SetAsBoolean(false);
        Mezuraf[size_t(i)]->setEnabled(false);
    }
    const int num = hh->FieldByName(QStringLiteral("Num")).AsInteger();
    const bool final = hh->FieldByName(QStringLiteral("Sofi")).AsBoolean();
    // Bill 1 is tested first, so a first bill that is also final gets only the box at index 3.
    // Bill 4 with Sofi set gets indexes 0 to 2.
    if (num == 1)
        Mezuraf[3]->setEnabled(true);
    else if (final)
        for (int i = 0; i < 3; ++i)
            Mezuraf[size_t(i)]->setEnabled(true);
}
