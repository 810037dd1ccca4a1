/*
 * Shows the saved mail settings in a dialog and writes them back on OK. The constructor loads them
 * into the boxes, and Store() builds a new settings object from the boxes and saves it. The
 * password takes its own way: it is never put into its box, and it is written only when something
 * was typed there.
 */
#include "MailSettingsForm.h"

#include "core/lib/MultiLanguage.h"
#include "platform/office/MailSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

TMailSettingsForm::TMailSettingsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MailSettingsForm"));
    setWindowTitle(LangText("Mail Settings", "הגדרות דואר"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    HostEdit = new QLineEdit(this);
    PortEdit = new QSpinBox(this);
    // The valid TCP ports; the box itself refuses others, so Store() needs no check.
    PortEdit->setRange(1, 65535);
    SecurityBox = new QComboBox(this);
    // Each entry carries its enum value as data. Loading and storing go by that value, so the
    // entries may be reordered or renamed freely.
    SecurityBox->addItem(QStringLiteral("STARTTLS"), int(TMailSecurity::StartTls));
    SecurityBox->addItem(QStringLiteral("TLS (SMTPS)"), int(TMailSecurity::Tls));
    SecurityBox->addItem(LangText("None (no login)", "ללא (בלי כניסה)"), int(TMailSecurity::None));
    UserEdit = new QLineEdit(this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    FromEdit = new QLineEdit(this);
    FromNameEdit = new QLineEdit(this);
    // Host, user, password and address read left to right in a Hebrew form too; the sender name
    // follows the form's direction.
    for (QLineEdit *e : {HostEdit, UserEdit, PasswordEdit, FromEdit})
        e->setLayoutDirection(Qt::LeftToRight);

    const TMailSettings s = TMailSettings::Load();
    HostEdit->setText(s.Host);
    PortEdit->setValue(s.Port);
    SecurityBox->setCurrentIndex(SecurityBox->findData(int(s.Security)));
    UserEdit->setText(s.User);
    FromEdit->setText(s.FromAddress);
    FromNameEdit->setText(s.FromName);
    // A placeholder is not part of text(), so Store() still sees an empty box and leaves the kept
    // password alone.
    if (!TMailSettings::Password().isEmpty())
        PasswordEdit->setPlaceholderText(LangText("(kept)", "(שמורה)"));

    auto *form = new QFormLayout(this);
    form->addRow(LangText("Mail server", "שרת דואר"), HostEdit);
    form->addRow(LangText("Port", "פורט"), PortEdit);
    form->addRow(LangText("Security", "אבטחה"), SecurityBox);
    form->addRow(LangText("User", "משתמש"), UserEdit);
    form->addRow(LangText("Password", "סיסמה"), PasswordEdit);
    form->addRow(LangText("Sender address", "כתובת השולח"), FromEdit);
    form->addRow(LangText("Sender name", "שם השולח"), FromNameEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons in the program's language, not Qt's own.
    buttons->button(QDialogButtonBox::Ok)->setText(LangText("OK", "אישור"));
    buttons->button(QDialogButtonBox::Cancel)->setText(LangText("Cancel", "ביטול"));
    form->addRow(buttons);
    // Stores before closing, so an exception from Store() leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Store();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TMailSettingsForm::Store()
{
    // Starts from a fresh object, not from the loaded settings: a field added to TMailSettings
    // must be given a box or copied here, or saving resets it to its default.
    TMailSettings s;
    s.Host = HostEdit->text();
    s.Port = PortEdit->value();
    s.Security = TMailSecurity(SecurityBox->currentData().toInt());
    s.User = UserEdit->text();
    s.FromAddress = FromEdit->text();
    s.FromName = FromNameEdit->text();
    s.Save();
    if (!PasswordEdit->text().isEmpty())
        TMailSettings::SetPassword(PasswordEdit->text());
}
