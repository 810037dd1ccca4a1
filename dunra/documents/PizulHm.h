#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Dunra {

class TDM;

// "פיצול חשבונית": copies an invoice (its header and every line) into
// another project under the same supplier and number, with the line
// quantities multiplied by a factor. The copy starts without approval,
// signatures and transfer marks, its remark saying where it came from and
// that it is not for payment; the source stays as it is.
class TPizulHm : public QDialog
{
    Q_OBJECT
public:
    TPizulHm(TDM &dm, QWidget *parent = nullptr);

    // The factor as typed: a number (either decimal mark), greater than 0;
    // false for anything else.
    static bool ParseFactor(const QString &text, double &factor);
    // One transaction: both rows or nothing (an existing invoice of that key
    // in the target project fails it). The factor must have passed
    // ParseFactor. sourceProjectName goes into the copy's remark.
    static void CopyInvoice(TDM &dm, const QString &pr, int spk, const QString &hm, const QString &toPr,
                            double factor, const QString &sourceProjectName);
    // The dialog for the current invoice of Tb_Hm2; true when copied (and,
    // with the box checked, Tb_Hm2 then stands on the copy).
    bool Execute();

    QComboBox *NukListBoxNoDb1; // target project
    QLineEdit *Edit1;           // factor
    QCheckBox *CheckBox1;       // go to the new invoice
    QPushButton *BitBtn2, *BitBtn3;

private:
    TDM &m_dm;
};

} // namespace Dunra
