/*
 * Asks for a password twice and hands it to TOldSystemLink once both entries agree. The
 * constructor builds the fields and wires the buttons; okClicked runs the checks in order and
 * closes the dialog as accepted only after the store call returned true. Accepting and rejecting
 * both pass through done, which empties the fields, so the password must be used before accept is
 * called.
 */
#include "OldSystemPasswordForm.h"

#include "dizidu/contracts/OldSystemLink.h"
#include "dizidu/contracts/DM.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *secretEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    // No input method may learn or suggest what is typed here.
    e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                           | Qt::ImhNoAutoUppercase);
    // Hides the right-click menu only; pasting from the keyboard still works.
    e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}

} // namespace

TOldSystemPasswordForm::TOldSystemPasswordForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OldSystemPasswordForm"));
    setWindowTitle(LangText("Old Nuk System Password", "סיסמת מערכת נוק ישנה"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);

    Label0 = new QLabel(LangText("The password of the login to the old Nuk system. It is kept in the system's "
                                 "keyring and replaces the one kept there.",
                                 "סיסמת הכניסה למערכת נוק הישנה. הסיסמה נשמרת במאגר הסיסמאות של המערכת "
                                 "ומחליפה את הסיסמה השמורה בו."),
                        this);
    Label0->setWordWrap(true);
    Edit1 = secretEdit(this, "Edit1");
    Edit2 = secretEdit(this, "Edit2");
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *form = new QFormLayout;
    form->addRow(LangText("Password", "סיסמה"), Edit1);
    form->addRow(LangText("Password again", "אימות סיסמה"), Edit2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Label0);
    top->addLayout(form);
    top->addLayout(buttons);
    setMinimumWidth(360);

    // OK goes to okClicked and not straight to accept, so a failed check leaves the dialog open.
    connect(BitBtn1, &QPushButton::clicked, this, &TOldSystemPasswordForm::okClicked);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TOldSystemPasswordForm::~TOldSystemPasswordForm()
{
    // Covers a form destroyed without passing through done. The fields are child widgets, which Qt
    // deletes only after this body, so the pointers are still valid here.
    Edit1->clear();
    Edit2->clear();
}

void TOldSystemPasswordForm::done(int result)
{
    // The entries leave no copy in the closed form.
    Edit1->clear();
    Edit2->clear();
    QDialog::done(result);
}

void TOldSystemPasswordForm::okClicked()
{
    // The text is not trimmed, so a single space counts as a password.
    if (Edit1->text().isEmpty()) {
        ShowMsg(LangText("Enter a password.", "יש להזין סיסמה."));
        Edit1->setFocus();
        return;
    }
    // Exact comparison, so "Abc" and "abc" differ. Only the repeat is emptied; the first entry
    // stays for another try.
    if (Edit1->text() != Edit2->text()) {
        ShowMsg(LangText("The passwords differ.", "הסיסמאות אינן זהות."));
        Edit2->clear();
        Edit2->setFocus();
        return;
    }
    // On false both entries stay filled, so OK can be pressed again.
    if (!TOldSystemLink::SetOldSystemPassword(Edit1->text())) {
        ShowMsg(LangText("The password could not be kept in the system's keyring.",
                         "לא ניתן לשמור את הסיסמה במאגר הסיסמאות של המערכת."));
        return;
    }
    accept();
}
