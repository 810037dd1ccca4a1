#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace Dunra {

class TDM;
class TExportHm;

// The coding window of an invoice for the outside budget system ("נתוני
// בקרה"): the five levels, each list under the codes chosen above it, the
// vendor of the level-1 code's vendor type (every vendor at customer 1310),
// the description, whether the invoice is blocked for approval (with its
// reason) and whether it is a tax invoice. Codes the project's defaults
// filled stay locked. OK writes the coding and the invoice's export row,
// the tax-invoice mark when it changed, the block, and at customer 1310 the
// moved-to-accounting mark.
class TExportHmForm : public QDialog
{
    Q_OBJECT
public:
    TExportHmForm(TDM &dm, TExportHm &coding, QWidget *parent = nullptr);

    // Reads the invoice's coding (defaults proposed) and its marks.
    void FormShow();
    // OK: false (after the message) when a required box is empty.
    bool Save();

    QComboBox *NukListBox[5];
    QComboBox *NukListBox6; // vendor
    QPlainTextEdit *DBMemo1;
    QCheckBox *CheckBox1; // blocked for approval
    QPlainTextEdit *Memo1;
    QCheckBox *CheckBox2; // tax invoice
    QPushButton *BitBtn2, *BitBtn3;

private:
    void fillLevel(int level);
    void fillVendors();
    QString code(QComboBox *box) const;
    void select(QComboBox *box, const QString &code);

    TDM &m_dm;
    TExportHm &m_coding;
    bool m_origHeshEiska = false;
    bool m_filling = false;
};

} // namespace Dunra
