#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "העתקת פרויקט": asks for a project code; the caller copies the project
// (or, retitled "עדכון מבנה פרויקט", fixes its structure) after OK. The box
// is emptied at every showing. Hebrew only.
class TCopyPr : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyPr(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // אישור
    QPushButton *BitBtn2 = nullptr; // ביטול

    // Shows it modally under the title, then gives it back its own title.
    int ExecTitled(const QString &title);

protected:
    void showEvent(QShowEvent *event) override;
};
