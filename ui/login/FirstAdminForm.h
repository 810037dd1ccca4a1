#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asked on the first start of an installation whose users table is empty:
// the name and password of the administrator that the login then creates
// with every right. OK is accepted only with a name and two equal, non-empty
// passwords.
class TFirstAdminForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFirstAdminForm(QWidget *parent = nullptr);

    QLabel *Label0;     // explanation
    QLineEdit *Edit1;   // user name
    QLineEdit *Edit2;   // password
    QLineEdit *Edit3;   // password again
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel

private:
    void okClicked();
};
