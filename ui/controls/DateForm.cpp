/*
 * Shows one modal calendar beside a button and hands the chosen day to a field or a line edit.
 * PickDate and PickDateForText work out the preset and pass it to runAt, which renews the
 * language, selects the day, places the form and runs it. Only after OK do they read the
 * calendar's selected date and write it.
 */
#include "DateForm.h"

#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TDateForm::TDateForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DateForm"));
    setWindowTitle(LangText("Date", "תאריך"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setSelectedDate(QDate::currentDate());
    layout->addWidget(Calendar);
    auto *buttons = new QHBoxLayout;
    OkButton = new QPushButton(LangText("OK", "אישור"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(LangText("Cancel", "ביטול"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // A double click on a day chooses it.
    connect(Calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    ApplyLanguage();
}

void TDateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With the focus on OK, Enter straight after opening accepts the preset day.
    OkButton->setFocus();
}

QPoint TDateForm::PlacedAt(const QRect &button, QSize form, const QRect &desktop)
{
    // For a button at left 500, top 700, a form of 300 by 250 and a desktop bottom of 767, left is
    // 200; 700 + 250 passes the bottom, so top becomes 767 - 250 = 517. A form taller than the
    // desktop starts at the desktop's top.
    const int left = std::max(0, button.left() - form.width());
    int top = button.top();
    if (top + form.height() > desktop.bottom())
        top = std::max(desktop.top(), desktop.bottom() - form.height());
    return {left, top};
}

void TDateForm::ApplyLanguage()
{
    // In the Hebrew interface the calendar is Hebrew, whatever the
    // system's own locale: Hebrew month and day names, weeks from Sunday.
    const QLocale locale = HebrewInterface ? QLocale(QLocale::Hebrew, QLocale::Israel) : QLocale();
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    Calendar->setLocale(locale);
    Calendar->setFirstDayOfWeek(HebrewInterface ? Qt::Sunday : locale.firstDayOfWeek());
    setWindowTitle(LangText("Date", "תאריך"));
    OkButton->setText(LangText("OK", "אישור"));
    CancelButton->setText(LangText("Cancel", "ביטול"));
}

bool TDateForm::runAt(QWidget *button, const QDate &preset)
{
    ApplyLanguage();
    // The form is reused, so the day must be set for each run, or the previous choice would still
    // be selected. An invalid preset gives way to today.
    Calendar->setSelectedDate(preset.isValid() ? preset : QDate::currentDate());
    adjustSize();
    if (button) {
        const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QScreen *screen = button->screen() ? button->screen() : QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // Placement takes the larger of the hint and the current size, so the form is not placed
        // by a size smaller than the one it has.
        move(PlacedAt(rect, sizeHint().expandedTo(size()), desktop));
    }
    return exec() == QDialog::Accepted;
}

bool TDateForm::PickDate(TField &field, QWidget *button)
{
    const QDate preset = field.IsNull() ? QDate::currentDate() : field.AsDateTime().date();
    if (!runAt(button, preset))
        return false;
    TDataSet *ds = field.DataSet();
    // The record goes into edit only once a day has been chosen, and before the field is written.
    // A field without a dataset is written directly.
    if (ds && ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert)
        ds->Edit();
    field.SetAsDateTime(WallClock(Calendar->selectedDate()));
    return true;
}

bool TDateForm::PickDateForText(QLineEdit *edit, QWidget *button)
{
    QDate preset = QDate::currentDate();
    // Only the day of the typed text is used. On OK the whole text is replaced, so a time typed
    // with it is not kept.
    const QDateTime typed = ParseWallClock(edit->text());
    if (typed.isValid())
        preset = typed.date();
    if (!runAt(button, preset))
        return false;
    // A date-time at midnight reads as its date alone.
    edit->setText(QLocale::c().toString(Calendar->selectedDate(), QStringLiteral("dd/MM/yyyy")));
    return true;
}

TDateForm *GetDateForm()
{
    // The pointer turns null if the form is destroyed, and the next call then makes a new one
    // instead of returning a dead pointer.
    static QPointer<TDateForm> form;
    if (!form)
        form = new TDateForm;
    return form;
}
