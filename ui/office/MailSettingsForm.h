#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

// The current user's mail server: host, port, security, login and sender;
// the password goes to the keyring (a blank box keeps the one kept).
class TMailSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMailSettingsForm(QWidget *parent = nullptr);

    QLineEdit *HostEdit;
    QSpinBox *PortEdit;
    QComboBox *SecurityBox;
    QLineEdit *UserEdit;
    QLineEdit *PasswordEdit;
    QLineEdit *FromEdit;
    QLineEdit *FromNameEdit;

    // Stores what the boxes hold.
    void Store();
};
