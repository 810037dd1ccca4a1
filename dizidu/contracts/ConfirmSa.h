#pragma once

#include "ContractsUi.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The cost-update request dialog ("אישור עדכון עלות"): the item's remarks
// (Memo1), remarks for the approver (Memo2), "included in the budget"
// (CheckBox1) and "submitted to the client" (CheckBox2); one button "סגור"
// closes it with OK. Made once and kept for the program's life.
class TConfirmSa : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmSa(QWidget *parent = nullptr);

    QLabel *Header;
    QLabel *Label1;
    QPlainTextEdit *Memo1;
    QLabel *Label2;
    QPlainTextEdit *Memo2;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QPushButton *CloseButton;

    // Shows the request with the item's remarks, the rest cleared, modally;
    // the answers come back in the request (also when closed otherwise).
    void Ask(TContractsUi::TCostUpdateRequest &request);

protected:
    void showEvent(QShowEvent *event) override;
};
