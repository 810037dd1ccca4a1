/*
 * Builds and runs the dialog that narrows the execution report by supplier, resource and work
 * month. The constructor loads the check boxes and the month from a struct that lives as long as
 * the program, each show runs FormShow() and then Refresh(), and closing writes the choices back.
 * The supplier and resource are read from the current rows of the data module's tables, so code
 * that moves those rows also changes what the dialog answers.
 */
#include "MaavarPreRep.h"

#include "dunra/documents/DM.h"

#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukMonth.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

namespace {

// The choices kept between uses during the run.
struct TKept
{
    bool known = false;
    bool allMash = true, allMon = true;
    QDate mon, lastMon;
    QString mash;
};
// A function-local static: it is created on first use, and successive dialogs share it.
TKept &kept()
{
    static TKept k;
    return k;
}

TNukListBoxNoDb *listBox(QWidget *parent, const char *name, TDataSet *lookup, const char *cod, const char *teur,
                         const char *display, const char *widths)
{
    auto *b = new TNukListBoxNoDb(parent);
    b->setObjectName(QLatin1String(name));
    b->SetLookupDataset(lookup);
    // Shows the chosen row's name; the code stands in the pick list.
    b->SetLookupField(QLatin1String(teur));
    b->LookupCod = QLatin1String(cod);
    b->LookupTeur = QLatin1String(teur);
    b->DisplayFields = QLatin1String(display);
    b->DisplayFieldsWidth = QLatin1String(widths);
    b->ShowDisplayText = true;
    b->setMinimumWidth(220);
    return b;
}

// The box is the connection's context object, so Qt drops the connection when the box is destroyed
// and the captured pointer is not used after that.
QPushButton *listButton(QWidget *parent, const char *name, TNukListBoxNoDb *box)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedWidth(28);
    QObject::connect(b, &QPushButton::clicked, box, [box] {
        box->setFocus();
        box->DoNeedHelp();
    });
    return b;
}

// Sets colour and enabled state together, so a box that takes no input is also grey.
void paint(QWidget *w, bool on)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, on ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    w->setPalette(p);
    w->setEnabled(on);
}

} // namespace

TMaavarPreRep::TMaavarPreRep(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MaavarPreRep"));
    setWindowTitle(QStringLiteral("הגדרות הדפסה"));
    setLayoutDirection(Qt::RightToLeft);
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Spk = listBox(this, "Spk", m_dm.Tb_Spk, "Spk", "Name", "Spk;Name", "50;200");
    SpkBtn = listButton(this, "SpkBtn", Spk);
    auto *spkRow = new QHBoxLayout;
    spkRow->addWidget(Spk, 1);
    spkRow->addWidget(SpkBtn);
    form->addRow(QStringLiteral("ספק"), spkRow);
    AllMash = new QCheckBox(QStringLiteral("כולם"), this);
    AllMash->setObjectName(QStringLiteral("AllMash"));
    Mash = listBox(this, "Mash", m_dm.Tb_Mash, "Mash", "Teur", "Mash;Teur;TeurYm", "50;200;50");
    MashBtn = listButton(this, "MashBtn", Mash);
    auto *mashRow = new QHBoxLayout;
    mashRow->addWidget(AllMash);
    mashRow->addWidget(Mash, 1);
    mashRow->addWidget(MashBtn);
    form->addRow(QStringLiteral("משאב"), mashRow);
    AllMon = new QCheckBox(QStringLiteral("הכל"), this);
    AllMon->setObjectName(QStringLiteral("AllMon"));
    Mon = new TNukMonth(this);
    Mon->setObjectName(QStringLiteral("Mon"));
    auto *monRow = new QHBoxLayout;
    monRow->addWidget(AllMon);
    monRow->addWidget(Mon);
    monRow->addStretch(1);
    form->addRow(QStringLiteral("חודש עבודה"), monRow);
    root->addLayout(form);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    root->addLayout(buttons);

    TKept &k = kept();
    // Only the first dialog of the run starts from today's date; later ones take the month that
    // remember() stored.
    if (!k.known) {
        k.known = true;
        k.mon = QDate::currentDate();
    }
    AllMash->setChecked(k.allMash);
    AllMon->setChecked(k.allMon);
    Mon->SetAsDateTime(k.mon);
    // Gives Refresh() a month to put back even when the dialog opens with the month switched off.
    m_lastMon = k.mon;

    // clicked fires on user action and not on setChecked(), so restoring the boxes above does not
    // run Refresh(); FormShow() applies the restored state instead.
    connect(AllMash, &QAbstractButton::clicked, this, [this] { Refresh(); });
    connect(AllMon, &QAbstractButton::clicked, this, [this] { Refresh(); });
    connect(BitBtn1, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QAbstractButton::clicked, this, &QDialog::reject);
    // finished follows both accept and reject, so the choices are kept after a cancel too.
    connect(this, &QDialog::finished, this, [this] { remember(); });
}

TMaavarPreRep::~TMaavarPreRep() = default;

void TMaavarPreRep::showEvent(QShowEvent *event)
{
    // Runs on each show and before the base handler, so the controls match the check boxes when
    // the dialog appears.
    FormShow();
    QDialog::showEvent(event);
}

void TMaavarPreRep::FormShow()
{
    if (!m_dm.Tb_Spk->Active())
        m_dm.Tb_Spk->Open();
    // Comes before Locate, because a filter applied afterwards could move the current row that
    // MashCode() reads.
    m_dm.FilterMash(QString());
    // The resource chosen last time stays chosen.
    const QString mash = kept().mash;
    if (!mash.isEmpty())
        m_dm.Tb_Mash->Locate(QStringLiteral("Mash"), mash);
    Refresh();
}

// Can be called repeatedly: the month is saved only while its input is enabled, and put back only
// on the change from disabled to enabled.
void TMaavarPreRep::Refresh()
{
    Spk->RefreshText();
    if (AllMash->isChecked()) {
        // The emptied text is what makes MashCode() answer with an empty code, even though the
        // table still stands on a row.
        Mash->ClearSilently();
        paint(Mash, false);
        MashBtn->setEnabled(false);
    } else {
        paint(Mash, true);
        MashBtn->setEnabled(true);
        TNukTable &t = *m_dm.Tb_Mash;
        // The name is filled in again only if the table still stands on the remembered resource.
        // Otherwise the box stays empty, and an empty box counts as nothing picked.
        if (Mash->text().isEmpty() && !kept().mash.isEmpty() && t.Active() && !t.IsEmpty() &&
            t.FieldByName(QStringLiteral("Mash")).AsString().trimmed() == kept().mash)
            Mash->RefreshText();
    }
    if (AllMon->isChecked()) {
        // The month is saved before the input is disabled. With March shown, checking the box
        // stores March and unchecking it brings March back.
        if (Mon->MonthEdit()->isEnabled() && Mon->asDateTime().isValid())
            m_lastMon = Mon->asDateTime();
        Mon->DisableInput();
    } else {
        // Read before EnableInput(), which would hide the change; without it, each refresh would
        // overwrite a month the user has just entered.
        const bool wasOff = !Mon->MonthEdit()->isEnabled();
        Mon->EnableInput();
        if (wasOff && m_lastMon.isValid())
            Mon->SetAsDateTime(m_lastMon);
    }
}

void TMaavarPreRep::remember()
{
    TKept &k = kept();
    k.allMash = AllMash->isChecked();
    k.allMon = AllMon->isChecked();
    k.mash = MashCode();
    const bool shown = Mon->MonthEdit()->isEnabled() && Mon->asDateTime().isValid();
    // With the month switched off, the last one shown is stored, so the next dialog can still
    // offer it.
    k.mon = shown ? Mon->asDateTime() : m_lastMon;
    k.lastMon = k.mon;
}

// A closed or empty table and a null number all give 0, which SettingsConditions() turns into no
// supplier condition.
int TMaavarPreRep::SupplierNumber() const
{
    TNukTable &t = *m_dm.Tb_Spk;
    if (!t.Active() || t.IsEmpty() || t.FieldByName(QStringLiteral("Spk")).IsNull())
        return 0;
    return int(t.FieldByName(QStringLiteral("Spk")).AsInteger());
}

QString TMaavarPreRep::MashCode() const
{
    // Only a resource the box shows is chosen.
    if (Mash->text().trimmed().isEmpty())
        return {};
    TNukTable &t = *m_dm.Tb_Mash;
    if (!t.Active() || t.IsEmpty())
        return {};
    return t.FieldByName(QStringLiteral("Mash")).AsString().trimmed();
}

// Drops the day: 17 March gives 1 March.
QDate TMaavarPreRep::MonthStart() const
{
    const QDate m = Mon->asDateTime();
    return QDate(m.year(), m.month(), 1);
}

// Exclusive upper bound: for any day in December it is 1 January of the next year.
QDate TMaavarPreRep::MonthEnd() const
{
    return MonthStart().addMonths(1);
}

} // namespace Dunra
