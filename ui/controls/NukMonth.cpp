/*
 * Lets the user pick a month and year, or an open start or end, through two small edits and five
 * buttons. m_mon and m_year hold the value; the year edit shows two digits, so the century lives
 * in m_year alone. Typed text reaches the value through monthEditChanged and yearEditChanged,
 * while setEditText writes to an edit without waking them. The setters and steps choose between
 * these two routes so that a step across a year end is reported once. fireChange passes changes on
 * to OnChange and holds them back while the month is 0.
 */
#include "NukMonth.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

enum class Glyph { Up, Down, Bar, UpBar, DownBar };

// Draws in black on a transparent pixmap of the given size. The arrows are left as open paths that
// are closed and filled at the end: at 16 by 12, Up has its tip at (8, 2) and its base from (13,
// 9) to (3, 9).
QPixmap glyph(Glyph kind, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const qreal w = size.width(), h = size.height();
    const qreal mid = w / 2;
    QPainterPath path;
    switch (kind) {
    case Glyph::Up:
        path.moveTo(mid, 2);
        path.lineTo(w - 3, h - 3);
        path.lineTo(3, h - 3);
        break;
    case Glyph::Down:
        path.moveTo(3, 3);
        path.lineTo(w - 3, 3);
        path.lineTo(mid, h - 2);
        break;
    case Glyph::Bar:
        // The bar has no path to close, so it returns early.
        p.drawRect(QRectF(3, h / 2 - 1.5, w - 6, 3));
        return pm;
    case Glyph::UpBar:
        p.drawRect(QRectF(3, 1, w - 6, 2));
        path.moveTo(mid, 4);
        path.lineTo(w - 3, h - 2);
        path.lineTo(3, h - 2);
        break;
    case Glyph::DownBar:
        path.moveTo(3, 2);
        path.lineTo(w - 3, 2);
        path.lineTo(mid, h - 4);
        p.drawRect(QRectF(3, h - 3, w - 6, 2));
        break;
    }
    path.closeSubpath();
    p.drawPath(path);
    return pm;
}

// Keeps the last two digits: 2005 gives "05" and 1998 gives "98".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0')); }

// Text that is no number counts as 0, which covers an empty edit and the "-" and "+" marks.
int readNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

TNukMonth::TNukMonth(QWidget *parent)
    : QWidget(parent)
{
    // The parts stand in the same places in either reading direction.
    setLayoutDirection(Qt::LeftToRight);
    setFixedSize(113, 24);
    auto button = [this](int x, int y, int w, int h, Glyph g, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setGeometry(x, y, w, h);
        b->setAutoRaise(true);
        b->setIcon(glyph(g, QSize(w, h)));
        b->setIconSize(QSize(w - 2, h - 2));
        b->setToolTip(hint);
        // A click must not take the focus from the edits: PrevClick and NextClick step the year
        // only if the year edit still has it.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_next = button(0, 0, 16, 12, Glyph::Up, QStringLiteral("1+"));
    m_prev = button(0, 12, 16, 12, Glyph::Down, QStringLiteral("1-"));
    m_today = button(16, 0, 16, 24, Glyph::Bar, QStringLiteral("החודש"));
    m_noEnd = button(34, 0, 16, 12, Glyph::UpBar, QStringLiteral("אחרון"));
    m_noStart = button(34, 12, 16, 12, Glyph::DownBar, QStringLiteral("ראשון"));
    const QFont editFont(QStringLiteral("Tahoma"), 10);
    auto edit = [this, &editFont](int x, const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setFont(editFont);
        e->setGeometry(x, 0, 21, 24);
        e->setMaxLength(2);
        e->setAlignment(Qt::AlignCenter);
        e->setTextMargins(0, 0, 0, 0);
        e->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; }"));
        e->installEventFilter(this);
        return e;
    };
    m_monthEdit = edit(50, "MonthEdit");
    m_yearEdit = edit(83, "YearEdit");
    m_separator = new QLabel(this);
    m_separator->setGeometry(71, -2, 12, 28);
    QPixmap stroke(12, 28);
    stroke.fill(Qt::transparent);
    {
        // The inner block ends the painter before the label takes the pixmap.
        QPainter p(&stroke);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(9, 6), QPointF(3, 22));
    }
    m_separator->setPixmap(stroke);

    connect(m_monthEdit, &QLineEdit::textChanged, this, [this] { monthEditChanged(); });
    connect(m_yearEdit, &QLineEdit::textChanged, this, [this] { yearEditChanged(); });
    connect(m_next, &QToolButton::clicked, this, [this] { NextClick(); });
    connect(m_prev, &QToolButton::clicked, this, [this] { PrevClick(); });
    connect(m_today, &QToolButton::clicked, this, [this] { SetToday(); });
    connect(m_noEnd, &QToolButton::clicked, this, [this] { SetNoEnd(); });
    connect(m_noStart, &QToolButton::clicked, this, [this] { SetNoStart(); });

    const QDate today = QDate::currentDate();
    m_mon = today.month();
    m_year = today.year();
    // Besides showing the month, this fills m_lastMonthText, the text monthEditChanged falls back
    // on.
    setEditText(m_monthEdit, twoDigits(m_mon));
    setEditText(m_yearEdit, twoDigits(m_year));
}

// The old flag is put back rather than cleared, so a call made while handling is already suspended
// leaves it suspended.
void TNukMonth::setEditText(QLineEdit *edit, const QString &text)
{
    const bool was = m_suspended;
    m_suspended = true;
    edit->setText(text);
    m_suspended = was;
    if (edit == m_monthEdit)
        m_lastMonthText = text;
}

// Typing "00" sets m_mon to 0, and OnChange hears nothing until there is a month again.
void TNukMonth::fireChange()
{
    if (OnChange && m_mon > 0)
        OnChange(*this);
}

// OnChange runs only if the edit's text differs, since QLineEdit sends textChanged just then:
// setting 5 while "05" shows is silent.
void TNukMonth::SetMon(int month)
{
    m_mon = (month > 12 || month == 0) ? 1 : month;
    // The edit's change handling takes the month and tells OnChange.
    m_monthEdit->setText(twoDigits(m_mon));
}

// The text goes in through setEditText because reading it back would lose the century: 1940 shows
// as "40", which yearEditChanged would take as 2040. OnChange is therefore told from here, for a
// different year and only while m_yearAttached is set.
void TNukMonth::SetYear(int year)
{
    const int old = m_year;
    m_year = year;
    setEditText(m_yearEdit, twoDigits(year));
    if (m_yearAttached && year != old)
        fireChange();
}

QDate TNukMonth::asDateTime() const
{
    // The 15th exists in every month, so only the month or the year itself can make the date
    // invalid, such as month 0 after "00" was typed.
    const QDate date(m_year, m_mon, 15);
    if (!date.isValid())
        throw NukError(QStringLiteral("'%1/%2' is not a valid date").arg(m_mon).arg(m_year));
    return date;
}

// For the two special years the month of the date is not taken over; m_mon keeps its value.
void TNukMonth::SetAsDateTime(const QDate &date)
{
    if (date.year() == NoStartYear) {
        SetNoStart();
    } else if (date.year() == NoEndYear) {
        SetNoEnd();
    } else {
        SetMon(date.month());
        SetYear(date.year());
    }
}

void TNukMonth::showSpecial(const QString &mark)
{
    setEditText(m_monthEdit, mark);
    setEditText(m_yearEdit, mark);
}

void TNukMonth::SetToday()
{
    const QDate today = QDate::currentDate();
    m_mon = today.month();
    m_year = today.year();
    setEditText(m_monthEdit, twoDigits(m_mon));
    setEditText(m_yearEdit, twoDigits(m_year));
    fireChange();
}

void TNukMonth::SetNoStart()
{
    // m_mon stays as it was, so asDateTime still works: with month 5 it gives 1900-05-15.
    m_year = NoStartYear;
    showSpecial(QStringLiteral("-"));
    fireChange();
}

void TNukMonth::SetNoEnd()
{
    m_year = NoEndYear;
    showSpecial(QStringLiteral("+"));
    fireChange();
}

void TNukMonth::PrevClick()
{
    // An open range has no month to step from, so a step leads to today's month.
    if (m_year == NoStartYear || m_year == NoEndYear) {
        SetToday();
        return;
    }
    if (m_yearEdit->hasFocus()) {
        SetYear(m_year - 1);
        return;
    }
    m_monthEdit->setFocus();
    int month = m_mon - 1;
    if (month < 1) {
        month = 12;
        // The year changes silently first, then SetMon reports once with both parts in place:
        // 01/2024 becomes 12/2023 in a single OnChange.
        m_yearAttached = false;
        SetYear(m_year - 1);
        m_yearAttached = true;
    }
    SetMon(month);
}

void TNukMonth::NextClick()
{
    if (m_year == NoStartYear || m_year == NoEndYear) {
        SetToday();
        return;
    }
    if (m_yearEdit->hasFocus()) {
        SetYear(m_year + 1);
        return;
    }
    m_monthEdit->setFocus();
    int month = m_mon + 1;
    if (month > 12) {
        month = 1;
        // Silent for the same reason as in PrevClick: 12/2023 becomes 01/2024 with one OnChange.
        m_yearAttached = false;
        SetYear(m_year + 1);
        m_yearAttached = true;
    }
    SetMon(month);
}

void TNukMonth::monthEditChanged()
{
    if (m_suspended)
        return;
    const QString text = m_monthEdit->text();
    // While the user is in the box, "1" may be the start of "12", so a single digit waits;
    // eventFilter completes it on Enter or when the focus leaves. Text set without the focus is
    // taken at once.
    if (m_monthEdit->hasFocus() && text.size() < 2)
        return;
    int n = readNumber(text);
    // With "05" shown before, typing "13" brings back "05" and month 5.
    if (n > 12) {
        setEditText(m_monthEdit, m_lastMonthText);
        n = readNumber(m_lastMonthText);
    }
    m_lastMonthText = m_monthEdit->text();
    m_mon = n;
    fireChange();
}

void TNukMonth::yearEditChanged()
{
    if (m_suspended)
        return;
    const QString text = m_yearEdit->text();
    if (m_yearEdit->hasFocus() && text.size() < 2)
        return;
    const int n = readNumber(text);
    // Two digits span 1951 to 2050: "50" is 2050 and "51" is 1951.
    if (n <= 50) {
        m_year = 2000 + n;
    } else if (n <= 99) {
        m_year = 1900 + n;
    } else {
        m_year = QDate::currentDate().year();
        setEditText(m_yearEdit, twoDigits(m_year));
    }
    fireChange();
}

bool TNukMonth::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || (edit != m_monthEdit && edit != m_yearEdit))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter takes what was typed into the box and stays there: in a
        // dialog it never presses the default button with a half-typed month.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Plain setText lets the change handlers run and take the padded text: "3" becomes
            // "03" and month 3.
            if (edit->text().size() == 1)
                edit->setText(QLatin1Char('0') + edit->text());
            return true;
        }
        const QString text = key->text();
        // Printable characters other than digits are swallowed; codes below 32, such as Backspace,
        // go on to the edit.
        if (!text.isEmpty() && text.at(0).unicode() >= 32 && !text.at(0).isDigit())
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // A one-digit month left by Tab or a click is the month it shows.
        if (edit == m_monthEdit && edit->text().size() == 1 && edit->text().at(0).isDigit()) {
            const QString padded = QLatin1Char('0') + edit->text();
            // The text is set silently and the number compared afterwards, so leaving the box with
            // an unchanged month fires nothing.
            setEditText(m_monthEdit, padded);
            const int n = readNumber(padded);
            if (n != m_mon) {
                m_mon = n;
                fireChange();
            }
        }
        // Reached after "0" or "00". The user is brought back to the box and told, then SetMon
        // turns the 0 into 1 and "01" shows.
        if (edit == m_monthEdit && m_mon == 0 && m_year != NoStartYear && m_year != NoEndYear) {
            m_monthEdit->setFocus();
            ShowMsg(QStringLiteral("חודש שגוי"));
            SetMon(0);
        } else if (edit == m_yearEdit && m_year != NoStartYear && m_year != NoEndYear) {
            // A half-typed year gives way to the stored one: with 2024 stored, a lone "1" goes
            // back to "24".
            setEditText(m_yearEdit, twoDigits(m_year));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TNukMonth::DisableInput()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_monthEdit, m_yearEdit, m_next, m_prev, m_today, m_noEnd, m_noStart})
        w->setEnabled(false);
    // Only the display is blanked; m_mon and m_year keep the value, and EnableInput rebuilds the
    // text from them.
    setEditText(m_monthEdit, QString());
    setEditText(m_yearEdit, QString());
    for (QLineEdit *e : {m_monthEdit, m_yearEdit}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        e->setPalette(p);
    }
}

void TNukMonth::EnableInput()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_monthEdit, m_yearEdit, m_next, m_prev, m_today, m_noEnd, m_noStart})
        w->setEnabled(true);
    for (QLineEdit *e : {m_monthEdit, m_yearEdit}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, Qt::white);
        e->setPalette(p);
    }
    if (m_year == NoStartYear) {
        showSpecial(QStringLiteral("-"));
    } else if (m_year == NoEndYear) {
        showSpecial(QStringLiteral("+"));
    } else {
        setEditText(m_monthEdit, twoDigits(m_mon));
        setEditText(m_yearEdit, twoDigits(m_year));
    }
}

QString TNukMonth::GetMonthText() const { return m_monthEdit->text() + QLatin1Char('/') + m_yearEdit->text(); }

QString TNukMonth::RegistryKey() const
{
    // A picker that is its own window has no form, so that part of the key is empty. Pickers with
    // the same form and object names share one stored value.
    const QString form = window() != this ? window()->objectName() : QString();
    return QCoreApplication::applicationName() + QLatin1Char('/') + form + QLatin1Char('/') + objectName();
}

void TNukMonth::SaveToRegistry() const
{
    // asDateTime runs before setValue, so with month 0 it throws and the stored value stays as it
    // was.
    NukSettings::setValue(QStringLiteral("NukMonth"), RegistryKey() + QStringLiteral("/Tar"),
                          asDateTime().toString(Qt::ISODate));
}

// A saved open range comes back as one: 1900-05-15 has the no-start year, so SetAsDateTime calls
// SetNoStart.
void TNukMonth::LoadFromRegistry()
{
    const QString text = NukSettings::value(QStringLiteral("NukMonth"), RegistryKey() + QStringLiteral("/Tar")).toString();
    if (text.isEmpty())
        return;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        SetAsDateTime(date);
}
