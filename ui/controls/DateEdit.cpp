/*
 * Builds a date box with a calendar in the interface language and lets both code and keys open
 * that calendar. The key handler goes through ShowCalendar, which feeds a left-button press and
 * release on the box's arrow to the box's own mouse handlers.
 */
#include "DateEdit.h"

#include "core/lib/MultiLanguage.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

TDateEdit::TDateEdit(QWidget *parent)
    : TDateEdit(QDate::currentDate(), parent)
{
}

TDateEdit::TDateEdit(const QDate &date, QWidget *parent)
    : QDateEdit(date, parent)
{
    // Before the format: the section order is taken from the direction in
    // force when the format is set.
    setLayoutDirection(Qt::LeftToRight);
    setDisplayFormat(DayFirstFormat());
    setCalendarPopup(true);
    auto *calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("Calendar"));
    const QLocale locale = HebrewInterface ? QLocale(QLocale::Hebrew, QLocale::Israel) : QLocale();
    calendar->setLocale(locale);
    calendar->setFirstDayOfWeek(HebrewInterface ? Qt::Sunday : locale.firstDayOfWeek());
    calendar->setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    // Qt wants calendarPopup switched on before a calendar widget is set, so this has to come
    // after setCalendarPopup.
    setCalendarWidget(calendar);
}

void TDateEdit::ShowCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    // The box opens its calendar only from a press on its arrow.
    QStyleOptionComboBox option;
    // Qt draws a date box with a pop-up as an editable combo box, so the arrow is looked up as
    // that control's part.
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // Without a valid arrow rectangle the press lands 3 pixels in from the right edge, at half
    // height: (117, 12) in a box of 120 by 24.
    const QPointF at = arrow.isValid() ? QPointF(arrow.center()) : QPointF(width() - 3, height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&release);
}

void TDateEdit::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))
        || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        ShowCalendar();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}
