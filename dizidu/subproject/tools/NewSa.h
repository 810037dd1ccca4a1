#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TDM;

// A step of the add-item wizard "אשף הוספת סעיף": its title, and Next,
// Cancel and Back. Next checks the step's own input (a refusal shows its
// message and keeps the step) and ends the step with Accepted; Cancel ends
// it with Rejected, Back with Back. The wizard's run goes from step to step
// by these results, so a step shown again keeps what the user entered.
class TNewSa : public QDialog
{
    Q_OBJECT
public:
    enum { Back = 3 };
    TNewSa(TDM &dm, const QString &title, QWidget *parent = nullptr);

    QLabel *TitlePanel = nullptr;
    QPushButton *SpeedButton1 = nullptr; // "הבא >"
    QPushButton *SpeedButton2 = nullptr; // "ביטול"
    QPushButton *SpeedButton3 = nullptr; // "< הקודם"

    // The step's checks; a refusal aborts (NukAbort) and the step stays.
    virtual void NextClick() = 0;

protected:
    TDM &m_dm;
    // The area under the title where a step puts its controls.
    static constexpr int Top = 48;
};
