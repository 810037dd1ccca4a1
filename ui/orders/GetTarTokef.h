#pragma once

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;

namespace OrdersProgram {

// "עדכון חוזה": the date from which the price of an item added to the
// project's contract holds (today at creation) and whether the item is
// listed for site ordering. The caller reads both after OK.
class TGetTarTokef : public QDialog
{
    Q_OBJECT
public:
    explicit TGetTarTokef(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr; // "תאריך תוקף למחירים"
    QCheckBox *CheckBox1 = nullptr;       // "הצג בפריטי קבלן"
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

} // namespace OrdersProgram
