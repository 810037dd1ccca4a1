// TUpdateTazrim: what to spread over which months; the spreading itself is
// the data module's.
#include "UpdateTazrim.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "ui/controls/NukMonth.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Adds a titled box of radio buttons whose ids are the positions in items, with the first one
// checked. ReadChoice decides by these ids, so reordering the items changes what a choice means.
// The list must not be empty: button(0) would be null.
QButtonGroup *radios(QWidget *owner, QVBoxLayout *layout, const QString &title, const QStringList &items)
{
    auto *box = new QGroupBox(title, owner);
    auto *inner = new QVBoxLayout(box);
    auto *group = new QButtonGroup(owner);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), box);
        group->addButton(b, i);
        inner->addWidget(b);
    }
    group->button(0)->setChecked(true);
    layout->addWidget(box);
    return group;
}

} // namespace

TUpdateTazrim::TUpdateTazrim(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateTazrim"));
    setWindowTitle(LangText("Update Flow", "עדכון תזרים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Start = new TNukMonth(this);
    Start->setObjectName(QStringLiteral("Start"));
    Start->SetToday();
    form->addRow(LangText("Start month", "חודש התחלה"), Start);
    MisTkufot = new QSpinBox(this);
    MisTkufot->setObjectName(QStringLiteral("MisTkufot"));
    // The lower bound keeps periods - 1 in ReadChoice from going negative.
    MisTkufot->setRange(1, 999);
    MisTkufot->setValue(12);
    form->addRow(LangText("No. of periods", "מספר תקופות"), MisTkufot);
    Mirvah = new QSpinBox(this);
    Mirvah->setObjectName(QStringLiteral("Mirvah"));
    // Zero can be entered here; ReadChoice refuses it with a message when OK is pressed.
    Mirvah->setRange(0, 120);
    Mirvah->setValue(1);
    form->addRow(LangText("Intervals", "מרווח חודשים"), Mirvah);
    layout->addLayout(form);
    RadioGroup1 = radios(this, layout, LangText("Update", "עדכן"),
                         {LangText("Selected Item", "סעיף נוכחי"), LangText("All", "כולם")});
    RadioGroup2 = radios(this, layout, LangText("Sum To Distribute", "סכום לפריסה"),
                         {LangText("Flow Deviation ", "סטית תזרים"), LangText("Dizidu", "תקציב"),
                          LangText("Typed", "הזנה")});
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Matches the first item, which radios() has already checked; the toggle handler is connected
    // only afterwards and has not run yet.
    Edit1->setEnabled(false);
    layout->addWidget(Edit1);
    // The signal comes both for the button switched off and for the one switched on, so the
    // handler ignores its arguments and asks the group which id is checked.
    connect(RadioGroup2, &QButtonGroup::idToggled, this, [this](int, bool) {
        Edit1->setEnabled(RadioGroup2->checkedId() == 2);
    });
    CheckBox1 = new QCheckBox(LangText("Delete current flow", "מחק תזרים קיים"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    layout->addWidget(CheckBox1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(LangText("O.K.", "אישור"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OK"));
    buttons->addButton(LangText("Cancel", "ביטול"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    // Leads to the override below, so OK closes the dialog only after ReadChoice succeeds.
    connect(buttons, &QDialogButtonBox::accepted, this, &TUpdateTazrim::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TUpdateTazrim::reject);
    layout->addWidget(buttons);
}

// The other controls keep their last values when the dialog is shown again. Deleting the existing
// flow has to be chosen anew each time.
void TUpdateTazrim::showEvent(QShowEvent *event)
{
    CheckBox1->setChecked(false);
    QDialog::showEvent(event);
}

// Fills the choice field by field, so after false it may be partly changed. The caller of Execute
// does not see that, because accept reads into m_choice first.
bool TUpdateTazrim::ReadChoice(TDM_tkz::TTazrimSpread &choice)
{
    choice.start = Start->asDateTime();
    choice.periods = MisTkufot->value();
    choice.interval = Mirvah->value();
    // Refused while the dialog is open, its choices kept.
    if (choice.interval <= 0) {
        ShowMsg(LangText("Number of months to be a positive number", "מרווח חודשים חייב להיות גדול מאפס"));
        Mirvah->setFocus();
        return false;
    }
    choice.allRows = RadioGroup1->checkedId() == 1;
    choice.deleteExisting = CheckBox1->isChecked();
    switch (RadioGroup2->checkedId()) {
    case 1:
        choice.amount = TDM_tkz::TTazrimSpread::Amount::Tkz;
        break;
    case 2: {
        choice.amount = TDM_tkz::TTazrimSpread::Amount::Typed;
        bool ok = false;
        QString text = Edit1->text().trimmed();
        text.remove(QLatin1Char(','));
        choice.typed = text.toDouble(&ok);
        if (!ok) {
            ShowMsg(QStringLiteral("חובה להזין מספר"));
            return false;
        }
        break;
    }
    default:
        choice.amount = TDM_tkz::TTazrimSpread::Amount::Stia;
    }
    choice.projectEnd = ProjectEnd;
    // With no valid end month there is nothing to compare, and the spread is accepted as it is.
    if (ProjectEnd.isValid()) {
        // The first period falls in the start month, hence periods - 1 steps: from March 2024, 12
        // periods at interval 1 end in February 2025, and at interval 3 in December 2026. Both
        // dates are set to the first of the month, so the day does not matter and a spread ending
        // in the project's end month raises no question.
        const QDate last = QDate(choice.start.year(), choice.start.month(), 1)
                               .addMonths((choice.periods - 1) * choice.interval);
        const QDate end(ProjectEnd.year(), ProjectEnd.month(), 1);
        if (last > end) {
            const auto monthText = [](const QDate &d) {
                // The year is cut to two digits and padded: February 2005 becomes 2/05.
                return QStringLiteral("%1/%2").arg(d.month()).arg(d.year() % 100, 2, 10, QLatin1Char('0'));
            };
            if (AskOkCancel(LangText("The spread's last month, %1, is past the project's end month %2. Spread anyway?",
                                     "החודש האחרון של הפריסה, %1, אחרי חודש הסיום של הפרויקט %2. לפרוס בכל זאת?")
                                .arg(monthText(last), monthText(end)))
                != 1) {
                MisTkufot->setFocus();
                return false;
            }
        }
    }
    return true;
}

void TUpdateTazrim::accept()
{
    if (ReadChoice(m_choice))
        QDialog::accept();
}

// The project's end is the one value taken from the caller's choice. The rest is overwritten only
// on OK, from what accept stored in m_choice; after Cancel the caller's choice is unchanged.
bool TUpdateTazrim::Execute(TDM_tkz::TTazrimSpread &choice)
{
    ProjectEnd = choice.projectEnd;
    if (exec() != QDialog::Accepted)
        return false;
    choice = m_choice;
    return true;
}
