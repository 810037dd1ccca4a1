#pragma once

#include "business/UserSession.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog: it proves the user and fills the program run's session
// (TUserSession, which it is, so that its members and rights answer as
// before).
//
// Passwords in Users.Pass are salted hashes (PasswordHash); a row still
// holding a clear password is accepted once and rewritten. The saved login's
// password and the security code live in the keyring (SecretStore), never in
// settings; automatic logins take the user from the program parameters and
// the password from the keyring or the dialog, never from the command line.
//
// The built-in superuser (name and salted password hash) and the skip
// machine come from the protected settings (NukSettings::systemValue): the
// shipped defaults and the administrator's system-wide configuration, never
// a user's own settings.
class TSecurityForm : public QDialog, public TUserSession
{
    Q_OBJECT
public:
    explicit TSecurityForm(QWidget *parent = nullptr);
    ~TSecurityForm() override;

    QLabel *Label1;
    QLineEdit *Edit1; // user name
    QLabel *Label2;
    QLineEdit *Edit2; // password
    QCheckBox *CheckBox1; // save password
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel
    QFrame *Bevel1;

    // --- Operations -------------------------------------------------------------
    // The whole login; true when a user is logged in. A second call returns
    // the first call's result without any work (also a cancelled dialog's).
    bool Login(TDatabase *database);
    void SaveLogin();
    void LoadSavedLogin();
    bool AutoLogin();

    // Keeps the password of this login for one restart of the program (in
    // the keyring), so the new instance logs in without the dialog.
    void KeepLoginForRestart() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool showDialog();
    // Validates Edit1/Edit2 as the OK button does; false after a message.
    bool checkEntries(bool trustedUser);
    void okClicked();
    bool firstStart();
    void applyEnglishCaptions();
    bool builtInSuperUser(const QString &name, const QString &password) const;
    QString setupValue(const QString &column);

    bool m_result = false;
    bool m_keepEntries = false;
};

// The program's one login object; CreateSecurityForm makes it (a new one
// each call), DestroySecurityForm ends it.
extern TSecurityForm *SecurityForm;
void CreateSecurityForm();
void DestroySecurityForm();

