#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLineEdit;
class QPushButton;
class TField;

// The date picker ("תאריך"): a calendar with OK and Cancel that the programs
// open beside a date box's button. One instance serves the process; callers
// go through PickDate and PickDateForText.
class TDateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDateForm(QWidget *parent = nullptr);

    QCalendarWidget *Calendar = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

    // Preset to the field's date (today when it is Null), placed at the
    // button and shown modally. On OK the field's dataset is put into edit
    // when it is neither editing nor inserting, and the field takes the
    // chosen date without time; Cancel changes nothing. True on OK.
    bool PickDate(TField &field, QWidget *button);
    // Preset to the edit's text read as a date (an unreadable text keeps the
    // preset); on OK the edit shows the chosen date as date-time text.
    bool PickDateForText(QLineEdit *edit, QWidget *button);

    // The form's top-left for a button whose screen rectangle is given: its
    // left edge at the button's left minus the form's width (0 when that is
    // negative), its top at the button's top, moved up so that it does not
    // pass the desktop's bottom.
    static QPoint PlacedAt(const QRect &button, QSize form, const QRect &desktop);
    // The calendar, captions and direction in the interface language (each
    // showing applies it again).
    void ApplyLanguage();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool runAt(QWidget *button, const QDate &preset);
};

// The process's date form, made on first use.
TDateForm *GetDateForm();
