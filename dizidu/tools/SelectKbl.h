#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "בחירת קבלן": sets the current contract's contractor (Hoz_KblCode of the
// data module's Tb_Tpr, left unposted) from a company number looked up in
// the central contractor index under the installation's default company.
// A missing number, an unknown contractor or a No to the confirmation keep
// the dialog open; Cancel changes nothing. Hebrew only.
class TSelectKbl : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectKbl(QWidget *parent = nullptr);

    // The program's dialog, made on first use.
    static TSelectKbl *Instance();

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn4 = nullptr; // אישור
    QPushButton *BitBtn3 = nullptr; // ביטול

    void BitBtn4Click();

protected:
    void showEvent(QShowEvent *event) override;
};
