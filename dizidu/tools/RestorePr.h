#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "שיחזור פרויקט מבסיס נתונים אחר": a project number and the database to
// restore it from. OK closes only when both are filled ("לא הוזנו כל
// הנתונים" otherwise, the dialog stays open); the caller does the work.
class TRestorePr : public QDialog
{
    Q_OBJECT
public:
    explicit TRestorePr(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr; // project
    QLabel *Label2 = nullptr;
    QLineEdit *Edit2 = nullptr; // database
    QPushButton *BitBtn1 = nullptr; // אישור
    QPushButton *BitBtn2 = nullptr; // ביטול

    void BitBtn1Click();
};
