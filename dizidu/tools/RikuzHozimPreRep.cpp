/*
 * Collects the contract kind, the production date and work month limits and the idle flag for the
 * bills summary, and hands them over as a TRikuzHozimFilter. The constructor builds the widgets
 * but leaves the four date lists empty; showEvent fills them through fillLists, so Filter gives
 * usable limits once the dialog has been shown. The kind and the check box travel through two
 * file-level variables, read by the constructor and written back by the destructor.
 */
#include "RikuzHozimPreRep.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Kept between openings within a run.
int g_kind = 2;
bool g_showIdle = false;

QComboBox *dateList(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    // The lists are still empty when the constructor fixes the dialog's size, so the room for a
    // date has to be reserved here.
    box->setMinimumWidth(110);
    return box;
}

// Takes the item's stored value, not its text, so a production date keeps its time of day. An
// empty list has no current item and gives a null date-time.
QDateTime chosen(const QComboBox *box)
{
    return box->currentData().toDateTime();
}

} // namespace

TRikuzHozimPreRep::TRikuzHozimPreRep(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("RikuzHozimPreRep"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);

    RadioGroup1 = new QGroupBox(LangText("Contracts", "תתי פרויקט"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *kinds = new QHBoxLayout(RadioGroup1);
    // The order is part of the contract with TRikuzHozimFilter: a button's index in RadioItems is
    // the kind itself, so Outcome must stay at 2.
    for (const auto &[english, hebrew] : {std::pair{"All", "הכל"}, std::pair{"Income", "הכנסות"},
                                          std::pair{"Outcome", "הוצאות"}, std::pair{"General", "כללי"}}) {
        auto *item = new QRadioButton(LangText(english, hebrew), RadioGroup1);
        kinds->addWidget(item);
        RadioItems << item;
    }
    // An index outside the list falls back to the third button, Outcome.
    RadioItems.value(g_kind, RadioItems[2])->setChecked(true);
    layout->addWidget(RadioGroup1);

    // Builds one from/to group. The two combo pointers come in by reference because the lambda
    // sets the dialog's members through them.
    const auto range = [this](const char *english, const char *hebrew, const char *name, QComboBox *&from,
                              const char *fromName, QComboBox *&to, const char *toName) {
        auto *box = new QGroupBox(LangText(english, hebrew), this);
        box->setObjectName(QLatin1String(name));
        auto *row = new QHBoxLayout(box);
        row->addWidget(new QLabel(LangText("From", "מ-"), box));
        from = dateList(box, fromName);
        row->addWidget(from, 1);
        row->addWidget(new QLabel(LangText("To", "עד-"), box));
        to = dateList(box, toName);
        row->addWidget(to, 1);
        return box;
    };
    GroupBox1 = range("Production Date", "תאריך הפקה", "GroupBox1", NukListBoxNoDb4, "NukListBoxNoDb4", NukListBoxNoDb5,
                      "NukListBoxNoDb5");
    GroupBox2 = range("Work Month", "חודש עבודה", "GroupBox2", NukListBoxNoDb1, "NukListBoxNoDb1", NukListBoxNoDb2,
                      "NukListBoxNoDb2");
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);

    CheckBox1 = new QCheckBox(LangText("Display Frozen Contracts", "הצג גם אדישים"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(g_showIdle);
    layout->addWidget(CheckBox1);

    auto *buttons = new QHBoxLayout;
    BitBtn4 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setDefault(true);
    BitBtn3 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

TRikuzHozimPreRep::~TRikuzHozimPreRep()
{
    // The child widgets are still alive here, since QWidget's destructor deletes them after this
    // body. The choices are kept whether the dialog was accepted or cancelled.
    for (int i = 0; i < RadioItems.size(); ++i)
        if (RadioItems[i]->isChecked())
            g_kind = i;
    g_showIdle = CheckBox1->isChecked();
}

void TRikuzHozimPreRep::showEvent(QShowEvent *event)
{
    // Filling comes before the base handler, and it puts every date choice back to the full range
    // each time the dialog is shown.
    fillLists();
    QDialog::showEvent(event);
}

void TRikuzHozimPreRep::fillLists()
{
    // The project's production dates and work months between "<First>"
    // and "<Last>"; the from-lists on the first, the to-lists on the last.
    const QString pr = CurrentText(m_dm.Tb_Pr, "Pr");
    const auto fill = [&](QComboBox *from, QComboBox *to, const char *column, bool month) {
        auto q = NewSpeedQuery(m_dm.DB);
        // A column name cannot be a bound parameter, so it goes into the text; the two calls below
        // pass fixed names. The project is bound.
        q->SQL << QStringLiteral("SELECT DISTINCT %1 AS Value FROM ctHH WHERE Pr=:Pr AND %1 IS NOT NULL ORDER BY 1")
                      .arg(QLatin1String(column));
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->Open();
        QList<QDateTime> values;
        for (; !q->Eof(); q->Next())
            values << q->FieldByName(QStringLiteral("Value")).AsDateTime();
        for (QComboBox *box : {from, to}) {
            box->clear();
            // The end items carry the extreme dates as data, which the filter reads as no limit on
            // that side.
            box->addItem(LangText("<First>", "<ראשון>"), QDateTime(MinDate(), QTime()));
            for (const QDateTime &d : values)
                box->addItem(month ? MonthYearShortStr(d) : d.date().toString(QStringLiteral("dd/MM/yyyy")), d);
            box->addItem(LangText("<Last>", "<אחרון>"), QDateTime(MaxSmallDate(), QTime()));
        }
        from->setCurrentIndex(0);
        to->setCurrentIndex(to->count() - 1);
    };
    fill(NukListBoxNoDb4, NukListBoxNoDb5, "Tar", false);
    fill(NukListBoxNoDb1, NukListBoxNoDb2, "WorkMon", true);
}

TRikuzHozimFilter TRikuzHozimPreRep::Filter() const
{
    TRikuzHozimFilter f;
    // The index of the checked button is the kind, for example 1 for Income.
    for (int i = 0; i < RadioItems.size(); ++i)
        if (RadioItems[i]->isChecked())
            f.kind = i;
    f.fromTar = chosen(NukListBoxNoDb4);
    f.toTar = chosen(NukListBoxNoDb5);
    f.fromMonth = chosen(NukListBoxNoDb1).date();
    f.toMonth = chosen(NukListBoxNoDb2).date();
    f.showIdle = CheckBox1->isChecked();
    return f;
}
