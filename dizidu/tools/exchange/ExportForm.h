#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TDM;

// "הפקת קובץ בפורמט משהב"ש": the current contract's bill of quantities
// written as an exchange file (TBoqExport), with the contract's quantities
// or those executed up to a bill. The folder last written to is offered
// again (the setting "Export/SknFolder").
class TExportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TExportForm(TDM &dm, QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;
    QToolButton *SpeedButton1;
    QRadioButton *BoqQuantities;  // "כתב כמויות"
    QRadioButton *BillQuantities; // "חשבון מספר"
    QSpinBox *Edit2;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QPushButton *BitBtn1, *BitBtn2;

    void RadioGroup1Click();
    void SpeedButton1Click();
    void BitBtn1Click();

    // The save dialog; tests replace it.
    static std::function<QString(QWidget *parent, const QString &file)> ChooseFile;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};
