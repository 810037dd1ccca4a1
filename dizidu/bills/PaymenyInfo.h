#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TDBMemo;
class TDM;
class TNukListBox;

// "פרטי חשבון": the header data of the current partial bill that may change
// after its production — invoice number and date, VAT percent, the three
// payment dates, allocation number, the approval-round type, the two letter
// dates and the internal and printed remarks — on the row of the data
// module's bills (Tb_HH) that the caller put in edit. OK is modal result 1
// (the caller posts) once the allocation number passed its check; Cancel
// and closing leave the row to the caller, unchecked.
class TPaymenyInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TPaymenyInfo(TDM &dm, QWidget *parent = nullptr);

    TNukListBox *DBEdit1 = nullptr; // invoice number
    TNukListBox *DBEdit2 = nullptr; // invoice date
    TNukListBox *DBEdit3 = nullptr; // VAT percent
    TNukListBox *DBEdit4 = nullptr, *DBEdit5 = nullptr, *DBEdit6 = nullptr; // payment dates
    TNukListBox *DBEdit7 = nullptr; // allocation number
    TNukListBox *DBEdit8 = nullptr, *DBEdit9 = nullptr; // letters
    TNukListBox *NukListBox1 = nullptr; // approval-round type
    TDBMemo *DBMemo1 = nullptr; // printed remarks
    TDBMemo *DBMemo2 = nullptr; // internal remarks
    QGroupBox *GroupBox1 = nullptr; // remarks
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QWidget *Panel1 = nullptr, *Panel2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // The English interface: the Remarks captions, OK/Cancel, left to right.
    void ApplyEnglish();

protected:
    // The second and third payment dates only when the bill has them; the
    // payment dates and VAT fixed once the bill went to accounting; the
    // approval-round type only with approval stations, fixed once the
    // bill's first station signed.
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // OK: the allocation number checked (with an invoice number); a refusal
    // keeps the dialog open on the record in edit.
    void accept() override;
    TDM &m_dm;
};

// The program's dialog on Tb_HH's row in edit; true on OK.
bool ShowBillDetailsForm(TDM &dm);
