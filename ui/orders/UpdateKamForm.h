#pragma once

#include <QDialog>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace OrdersProgram {

// "עדכון כמות ספק": a supplier quantity that is not a whole number is
// rounded down, rounded up or left as it is. A quantity below 1 cannot be
// rounded down (to 0): the window then stays open with a message.
class TUpdateKamForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateKamForm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QRadioButton *RadioDown = nullptr;  // 0 "עגל כמות מטה"
    QRadioButton *RadioUp = nullptr;    // 1 "עגל כמות מעלה"
    QRadioButton *RadioKeep = nullptr;  // 2 "השאר כמות לא מעוגלת"
    QPushButton *BitBtn1 = nullptr;     // "אישור"

    // Set by the caller before showing.
    double Quantity = 0;
    // The choice (0, 1 or 2) and the quantity it gives.
    int Choice() const;
    void SetChoice(int choice);
    double ChosenQuantity() const;
    static double Rounded(double quantity, int choice);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QButtonGroup *m_group = nullptr;
};

} // namespace OrdersProgram
