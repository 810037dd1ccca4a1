#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class QGroupBox;
class QPushButton;
class QRadioButton;
class TNukMonth;

// The work-month range of a report ("חודש עבודה"): all months, or from a
// month to a month (the 15th of each). Made on first use and kept for the
// run with its last choices.
class TGetFromMonToMon : public QDialog
{
    Q_OBJECT
public:
    explicit TGetFromMonToMon(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
    TNukMonth *NukMonth1 = nullptr, *NukMonth0 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // What the last showing chose.
    bool Cancelled = true;
    bool AllMonths = true;
    QDate FromMonthDate, ToMonthDate;

    // Reads the choices into the results (OK).
    void Confirm();
};

// Shows the dialog (made on first use) modally and keeps its results.
TGetFromMonToMon &ExecuteGetFromMonToMon(QWidget *parent = nullptr);
// A test or the program replaces the modal showing (true: confirmed).
extern std::function<bool(TGetFromMonToMon &)> GetFromMonToMonRunner;
