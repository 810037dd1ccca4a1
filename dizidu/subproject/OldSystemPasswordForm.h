#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The older cost-control system's login password, entered once by an
// administrator and kept in the keyring. The entries are never echoed, and
// OK takes two equal, non-empty entries; nothing of them is shown, logged
// or kept in the form once it closes.
class TOldSystemPasswordForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOldSystemPasswordForm(QWidget *parent = nullptr);
    ~TOldSystemPasswordForm() override;

    QLabel *Label0;       // explanation
    QLineEdit *Edit1;     // password
    QLineEdit *Edit2;     // password again
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel

    void done(int result) override;

private:
    void okClicked();
};
