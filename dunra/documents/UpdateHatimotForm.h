#pragma once

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace Dunra {

// The bulk signature of invoices ("עדכון חתימה גורף"): the action to carry
// out and, optionally, the last invoice date it covers. The invoices list
// carries the action out when the result is not Cancel.
class TUpdateHatimotForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateHatimotForm(QWidget *parent = nullptr);

    QButtonGroup *RadioGroup1 = nullptr; // "פעולה"
    QLineEdit *DateEdit = nullptr;       // "עד תאריך חשבונית", may stay empty
    QPushButton *BitBtn1 = nullptr;      // OK
    QPushButton *BitBtn2 = nullptr;      // Cancel

    // 0 sign, 1 cancel the bulk signature of invoices that started no
    // round, 2 sign every invoice and mark it moved to accounting.
    int ActionIndex() const;
    QString DateText() const;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace Dunra
