#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

// The work-month picker: a month and a two-digit year typed into two small
// edits or stepped with buttons, with two special values for open ranges:
// no start (year 1900, both edits show "-") and no end (year 9999, "+").
// Its date is always the 15th of the chosen month. A new picker shows
// today's month. OnChange fires once for each change the user makes (a
// typed month or year, a step, today, no start, no end). A one-digit month
// is taken with Enter or when the box loses the focus; Enter stays in the
// picker.
class TNukMonth : public QWidget
{
    Q_OBJECT
public:
    explicit TNukMonth(QWidget *parent = nullptr);

    static constexpr int NoStartYear = 1900;
    static constexpr int NoEndYear = 9999;

    int Mon() const { return m_mon; }
    // 0 or above 12 becomes 1; the month edit shows two digits.
    void SetMon(int month);
    int Year() const { return m_year; }
    void SetYear(int year);
    // Day 15 of the month; throws NukError when the month is impossible.
    QDate asDateTime() const;
    // 1900: no start; 9999: no end; else month and year of the date.
    void SetAsDateTime(const QDate &date);

    void SetToday();
    void SetNoStart();
    void SetNoEnd();
    void PrevClick();
    void NextClick();
    void DisableInput();
    void EnableInput();
    // "mm/yy" as the edits show it.
    QString GetMonthText() const;
    // The value, as an ISO date, under the settings group "NukMonth" and the
    // key program/form/control; loading ignores a value that is no date.
    void SaveToRegistry() const;
    void LoadFromRegistry();
    QString RegistryKey() const;

    std::function<void(TNukMonth &)> OnChange;

    QLineEdit *MonthEdit() const { return m_monthEdit; }
    QLineEdit *YearEdit() const { return m_yearEdit; }
    QToolButton *NextButton() const { return m_next; }
    QToolButton *PrevButton() const { return m_prev; }
    QToolButton *TodayButton() const { return m_today; }
    QToolButton *NoEndButton() const { return m_noEnd; }
    QToolButton *NoStartButton() const { return m_noStart; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void monthEditChanged();
    void yearEditChanged();
    void showSpecial(const QString &mark);
    void setEditText(QLineEdit *edit, const QString &text);
    void fireChange();

    int m_mon = 1;
    int m_year = 2000;
    QLineEdit *m_monthEdit;
    QLineEdit *m_yearEdit;
    QLabel *m_separator;
    QToolButton *m_next;
    QToolButton *m_prev;
    QToolButton *m_today;
    QToolButton *m_noEnd;
    QToolButton *m_noStart;
    bool m_suspended = false;     // both edits' change handling
    bool m_yearAttached = true;   // the year edit's change handling
    QString m_lastMonthText;
};
