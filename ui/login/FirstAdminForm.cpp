/*
 * Collects a name and a password typed twice, and lets the dialog close as accepted only once the
 * entries pass three checks in turn. The OK button runs the checks; the first that fails shows a
 * message, puts the focus in the field to correct and leaves the dialog open. Nothing is stored or
 * hashed here: the caller reads the public edit fields after exec returns.
 */
#include "FirstAdminForm.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFirstAdminForm::TFirstAdminForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FirstAdminForm"));
    setWindowTitle(LangText("Nuk Systems", "נוק מערכות"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);

    Label0 = new QLabel(LangText("No users are defined yet. Enter the name and password of the system administrator.",
                                 "לא הוגדרו משתמשים. הזן שם משתמש וסיסמה של מנהל המערכת."),
                        this);
    Label0->setWordWrap(true);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setEchoMode(QLineEdit::Password);
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *form = new QFormLayout;
    form->addRow(LangText("User Name", "שם משתמש"), Edit1);
    form->addRow(LangText("Password", "סיסמה"), Edit2);
    form->addRow(LangText("Password again", "אימות סיסמה"), Edit3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Label0);
    top->addLayout(form);
    top->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &TFirstAdminForm::okClicked);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFirstAdminForm::okClicked()
{
    // Spaces alone count as no name. The test trims a copy and leaves the field as typed, so
    // whoever reads the name must trim it again, as the login does.
    if (Edit1->text().trimmed().isEmpty()) {
        ShowMsg(LangText("Enter a user name.", "יש להזין שם משתמש."));
        Edit1->setFocus();
        return;
    }
    // Not trimmed: spaces are part of a password, so a single space passes.
    if (Edit2->text().isEmpty()) {
        ShowMsg(LangText("Enter a password.", "יש להזין סיסמה."));
        Edit2->setFocus();
        return;
    }
    if (Edit2->text() != Edit3->text()) {
        ShowMsg(LangText("The passwords differ.", "הסיסמאות אינן זהות."));
        // With the text selected, the next typing replaces the whole masked entry.
        Edit3->selectAll();
        Edit3->setFocus();
        return;
    }
    accept();
}
