#pragma once

#include <QDateEdit>

// A date box with its calendar pop-up that reads day/month/year ("15/12/2026")
// in both interface directions. A date box fixes the order of its sections
// when its format is set and reverses it under right to left; digits and
// slashes are laid out left to right anyway, so a reversed box showed the
// year first. The box is therefore laid out left to right before its format
// is set. Its calendar follows the interface language: Hebrew month and day
// names, right to left and weeks from Sunday in the Hebrew interface.
class TDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *parent = nullptr);
    explicit TDateEdit(const QDate &date, QWidget *parent = nullptr);

    // The day-first format of the programs.
    static QString DayFirstFormat() { return QStringLiteral("dd/MM/yyyy"); }
    // Drops the calendar under the box (as a click on its arrow does).
    void ShowCalendar();

protected:
    // Alt+Down and F4 open the calendar, as the programs' other pickers do
    // (the box alone would step the date back a day).
    void keyPressEvent(QKeyEvent *event) override;
};
