/*
 * Runs the modal dialog that collects filters and options for nine reports, then builds and
 * previews the chosen one. Showing the dialog opens the lookup tables and adjusts the controls to
 * the selected report; confirming checks access, creates the report through a replaceable hook and
 * hands it to another hook for preview. The report holds a reference to the dialog and calls back
 * its condition methods to turn the choices into SQL with named parameters. Project, supplier,
 * company and project type are not stored here: they are the current rows of tables shared through
 * the data module, so moving those rows elsewhere changes the filter.
 */
#include "PreRep.h"

#include "ui/orders/SupplierItemSearch.h"

#include "ReportConditions.h"
#include "NizulRep.h"
#include "RikuzHHRep.h"
#include "RikuzHHTarRep.h"
#include "RikuzHmRep.h"
#include "RikuzMashRep.h"
#include "RikuzMashRep2.h"
#include "RikuzPritimRep.h"
#include "TmRep.h"
#include "TfukotForm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/Main.h"
#include "dunra/documents/RowValues.h"
#include "dunra/documents/SelectMash.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/report/QuickRep.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukMonth.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Dunra {

using namespace RowValues;

namespace {

// The one dialog instance. It is a child of the first caller's parent, and QPointer falls back to
// null when Qt deletes it with that parent, so the next ShowPreRep creates a new one instead of
// using a dangling pointer.
QPointer<TPreRep> g_preRep;

const QColor kSilver(0xC0, 0xC0, 0xC0);

// Works on a copy of the widget's palette and replaces just the Base role, the background of text
// entry fields, so the other colours stay as they were.
void paint(QWidget *w, const QColor &base)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, base);
    w->setPalette(p);
}

// Keeps state and colour together: white when the field can be used, silver when it cannot.
// Calling setEnabled directly on such a field would leave the old background behind.
void setEnabledColoured(QWidget *w, bool on)
{
    w->setEnabled(on);
    paint(w, on ? QColor(Qt::white) : kSilver);
}

// Makes a pick list over a lookup table. The display argument is a semicolon-separated field list,
// so "Spk;Name" lists code and name while the closed box shows the name. The filter methods read a
// project or supplier from the current row of the lookup table, not from the box.
TNukListBoxNoDb *listBox(QWidget *parent, const char *name, TDataSet *lookup, const char *cod, const char *teur,
                         const char *display)
{
    auto *b = new TNukListBoxNoDb(parent);
    b->setObjectName(QLatin1String(name));
    if (lookup)
        b->SetLookupDataset(lookup);
    // Shows the chosen row's name; the code stands in the pick list.
    b->SetLookupField(QLatin1String(teur));
    b->LookupCod = QLatin1String(cod);
    b->LookupTeur = QLatin1String(teur);
    b->DisplayFields = QLatin1String(display);
    b->ShowDisplayText = true;
    b->setMinimumWidth(150);
    return b;
}

QDateEdit *datePicker(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

} // namespace

// Has to be filled before the dialog is constructed: the constructor tests it once and otherwise
// leaves ShowControlTransfer unset, so the transfer button does nothing. The installed lambda
// calls this static itself, so a later replacement by another function does take effect.
std::function<bool(TDM &, QWidget *)> TPreRep::InstallControlTransfer;

// Null until the first ShowPreRep and again after the dialog has been deleted.
TPreRep *PreRep()
{
    return g_preRep.data();
}

// Creates the dialog on the first call and reuses it afterwards, which is how ticks and dates
// carry over from one opening to the next. While it exists, the dm, search and parent of later
// calls are not looked at. The refresh hook is set when the parent is the main window; the
// captured pointer stays valid because the dialog is that window's child and dies with it.
void ShowPreRep(TDM &dm, OrdersProgram::TSupplierItemSearch &search, QWidget *parent)
{
    if (!g_preRep) {
        g_preRep = new TPreRep(dm, search, parent);
        // A control transfer run from the dialog refreshes the main
        // window's lists at once.
        if (auto *main = qobject_cast<TMain *>(parent))
            g_preRep->RefreshLists = [main] { main->RefreshLists(); };
    }
    g_preRep->exec();
}

// The id of a button is its position in items, so checkedId gives the index of the chosen text and
// the order of the texts is part of the contract with the code that reads it. A checked value
// outside the list leaves the group without a choice, and its checkedId is then -1.
QGroupBox *TPreRep::radioGroup(const QString &name, const QString &title, const QStringList &items, int checked,
                               QButtonGroup *&group)
{
    auto *box = new QGroupBox(title, this);
    box->setObjectName(name);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(0);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], box);
        r->setObjectName(name + QStringLiteral("_") + QString::number(i));
        group->addButton(r, i);
        lay->addWidget(r);
        if (i == checked)
            r->setChecked(true);
    }
    return box;
}

// Builds the three columns of widgets, sets the starting dates, connects the signals and finally
// fills the hooks. The hooks get working defaults here, so code that wants to replace one has to
// do so after construction.
TPreRep::TPreRep(TDM &dm, OrdersProgram::TSupplierItemSearch &search, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_search(search)
{
    setObjectName(QStringLiteral("PreRep"));
    setWindowTitle(LangText("Reports", "דוחות"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto *root = new QHBoxLayout(this);
    // The position of a title is the report number that ReportIndex returns, MakeReport switches
    // on and RadioGroup1Click lists in its number sets. Moving or inserting a title means changing
    // those places too. The titles with an asterisk, 3 to 5, are the ones Label6 speaks of.
    RadioGroup1 = radioGroup(QStringLiteral("RadioGroup1"), QStringLiteral("דו\"ח"),
                             {QStringLiteral("רכוז פריטים"), QStringLiteral("רכוז תעודות משלוח"),
                              QStringLiteral("רכוז חשבוניות"), QStringLiteral("רכוז משאבים*"),
                              QStringLiteral("רכוז הוצאות לספק*"), QStringLiteral("ניצול*"),
                              QStringLiteral("כמויות ללא כיסוי בת\"מ"), QStringLiteral("הנהח\"ש לפי משאבים"),
                              QStringLiteral("הנהח\"ש לפי תאריך")},
                             0, RadioGroup1Items);
    auto *left = new QVBoxLayout;
    left->addWidget(RadioGroup1);
    Label6 = new QLabel(QStringLiteral("* דו\"ח זה מבוסס על   הנתונים  הנגזרים      ממעבר בקרה. "), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);
    Label6->setMaximumWidth(RadioGroup1->sizeHint().width());
    left->addWidget(Label6);
    SpeedButton7 = new QPushButton(QStringLiteral("מעבר בקרה"), this);
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton7->setToolTip(QStringLiteral(
        "מעבר בקרה יוצר טבלת ריכוז הוצאות מספקים (חשבוניות+תעודות משלוח) לפי משאבים"));
    left->addWidget(SpeedButton7);
    BitBtn3 = new QPushButton(QStringLiteral("תפוקות"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    left->addWidget(BitBtn3);
    left->addStretch(1);
    root->addLayout(left);

    // --- filters
    auto *filters = new QGridLayout;
    // Shared by addRow, which moves it on by itself, and by the wide groups below, which span both
    // columns and have to use row++ themselves. Forgetting that would lay two rows over each
    // other.
    int row = 0;
    auto addRow = [&](QWidget *label, std::initializer_list<QWidget *> widgets) {
        filters->addWidget(label, row, 0);
        auto *h = new QHBoxLayout;
        for (QWidget *w : widgets)
            h->addWidget(w);
        h->addStretch(1);
        filters->addLayout(h, row, 1);
        ++row;
    };
    auto label = [this](const QString &text, const char *name = nullptr) {
        auto *l = new QLabel(text, this);
        if (name)
            l->setObjectName(QLatin1String(name));
        return l;
    };

    Pr = listBox(this, "Pr", dm.Tb_Pr, "Pr", "Teur", "Pr;Teur");
    addRow(label(QStringLiteral("פרויקט")), {Pr});
    Spk = listBox(this, "Spk", dm.Tb_Spk, "Spk", "Name", "Spk;Name");
    addRow(label(QStringLiteral("ספק")), {Spk});

    ItemSpkLabel = label(QStringLiteral("פריט ספק"), "ItemSpkLabel");
    AllItemSpk = new QCheckBox(QStringLiteral("כולם"), this);
    AllItemSpk->setObjectName(QStringLiteral("AllItemSpk"));
    AllItemSpk->setChecked(true);
    ItemSpk = new QLineEdit(this);
    ItemSpk->setObjectName(QStringLiteral("ItemSpk"));
    ItemSpk->setReadOnly(true);
    ItemSpk->setMinimumWidth(200);
    ItemSpkBtn = new QPushButton(QStringLiteral("..."), this);
    ItemSpkBtn->setObjectName(QStringLiteral("ItemSpkBtn"));
    ItemSpkBtn->setFixedWidth(28);
    addRow(ItemSpkLabel, {AllItemSpk, ItemSpk, ItemSpkBtn});

    AllMash = new QCheckBox(QStringLiteral("כולם"), this);
    AllMash->setObjectName(QStringLiteral("AllMash"));
    AllMash->setChecked(true);
    Mash = new QLineEdit(this);
    Mash->setObjectName(QStringLiteral("Mash"));
    Mash->setReadOnly(true);
    Mash->setMinimumWidth(200);
    MashBtn = new QPushButton(QStringLiteral("..."), this);
    MashBtn->setObjectName(QStringLiteral("MashBtn"));
    MashBtn->setFixedWidth(28);
    addRow(label(QStringLiteral("משאב")), {AllMash, Mash, MashBtn});

    AllMon = new QCheckBox(QStringLiteral("הכל"), this);
    AllMon->setObjectName(QStringLiteral("AllMon"));
    AllMon->setChecked(true);
    Mon = new TNukMonth(this);
    Mon->setObjectName(QStringLiteral("Mon"));
    Mon2 = new TNukMonth(this);
    Mon2->setObjectName(QStringLiteral("Mon2"));
    addRow(label(QStringLiteral("חודש עבודה")), {AllMon, label(QStringLiteral("מ- ")), Mon, label(QStringLiteral("עד")), Mon2});

    ItemSpkTextFilter = new QLineEdit(this);
    ItemSpkTextFilter->setObjectName(QStringLiteral("ItemSpkTextFilter"));
    ItemSpkTextFilter->setMinimumWidth(200);
    addRow(label(QStringLiteral("תאור מכיל")), {ItemSpkTextFilter});

    // The pointers come in by reference so that one helper can fill three members of the dialog.
    // The widgets are children of the group box, so disabling the box disables them too;
    // RadioGroup1Click relies on this for reports without the date filter.
    auto dateGroup = [this](const QString &title, const char *name, QCheckBox *&all, const char *allName,
                            QDateEdit *&from, const char *fromName, QDateEdit *&to, const char *toName) {
        auto *g = new QGroupBox(title, this);
        g->setObjectName(QLatin1String(name));
        auto *h = new QHBoxLayout(g);
        h->setContentsMargins(4, 2, 4, 2);
        all = new QCheckBox(QStringLiteral("הכל"), g);
        all->setObjectName(QLatin1String(allName));
        all->setChecked(true);
        from = datePicker(g, fromName);
        to = datePicker(g, toName);
        h->addWidget(all);
        h->addWidget(new QLabel(QStringLiteral("מ-"), g));
        h->addWidget(from);
        h->addWidget(new QLabel(QStringLiteral("עד"), g));
        h->addWidget(to);
        h->addStretch(1);
        return g;
    };
    MoedTashGroup = dateGroup(QStringLiteral("מועד תשלום"), "MoedTashGroup", AllMoedTash, "AllMoedTash", MoedTash,
                              "MoedTash", MoedTash2, "MoedTash2");
    filters->addWidget(MoedTashGroup, row++, 0, 1, 2);
    MoedHakladaGroup = dateGroup(QStringLiteral("תאריך הקלדה"), "MoedHakladaGroup", AllMoedHaklada, "AllMoedHaklada",
                                 MoedHaklada, "MoedHaklada", MoedHaklada2, "MoedHaklada2");
    filters->addWidget(MoedHakladaGroup, row++, 0, 1, 2);

    CheckBox3 = new QCheckBox(QStringLiteral("הכל"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->setChecked(true);
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    NukMonth2 = new TNukMonth(this);
    NukMonth2->setObjectName(QStringLiteral("NukMonth2"));
    addRow(label(QStringLiteral("חודש חשבונית")),
           {CheckBox3, label(QStringLiteral("מ- ")), NukMonth1, label(QStringLiteral("עד")), NukMonth2});

    HevraLabel = label(QStringLiteral("חברה"), "HevraLabel");
    NukListBoxNoDb3 = listBox(this, "NukListBoxNoDb3", dm.Tb_Havarot, "Hevra", "Name", "Hevra;Name");
    addRow(HevraLabel, {NukListBoxNoDb3});

    SugPrPanel = new QWidget(this);
    SugPrPanel->setObjectName(QStringLiteral("SugPrPanel"));
    auto *sugLay = new QHBoxLayout(SugPrPanel);
    sugLay->setContentsMargins(0, 0, 0, 0);
    auto *sugLabel = new QLabel(QStringLiteral("סוג פרויקט"), SugPrPanel);
    NukListBoxNoDb1 = listBox(SugPrPanel, "NukListBoxNoDb1", dm.Tb_SugPr, "Sug", "Teur", "Sug;Teur");
    sugLay->addWidget(sugLabel);
    sugLay->addWidget(NukListBoxNoDb1);
    sugLay->addStretch(1);
    filters->addWidget(SugPrPanel, row++, 0, 1, 2);

    // Uses the same database and session names as the data module's connection. It has no SQL yet;
    // the text is set when the user opens the deal list.
    Tb_Misgeret = new TQuery(this);
    Tb_Misgeret->setObjectName(QStringLiteral("Tb_Misgeret"));
    Tb_Misgeret->DatabaseName = dm.DB->DatabaseName;
    Tb_Misgeret->SessionName = dm.DB->SessionName;
    MisgeretLabel = label(QStringLiteral("מספר עסקה"), "MisgeretLabel");
    NukListBoxNoDb2 = listBox(this, "NukListBoxNoDb2", Tb_Misgeret, "Num", "Num", "Spk;Num");
    // Runs just before the list drops down, so the deals follow a supplier chosen since the last
    // time.
    NukListBoxNoDb2->BeforeHelpListOpen = [this](TNukListBoxNoDb &) {
        // The deals of the chosen supplier; every deal for "all".
        Tb_Misgeret->Close();
        if (SupplierChosen()) {
            Tb_Misgeret->SQL.Assign({QStringLiteral("SELECT Spk,CAST(Num AS varchar(20)) AS Num,Total,Closed,Tar,Hevra "
                                                    "FROM HozMisgeret WHERE Spk=:Spk ORDER BY Num")});
            // The :Spk parameter exists just in this branch's text, so it is set after Assign and
            // not for the list of all suppliers.
            Tb_Misgeret->ParamByName(QStringLiteral("Spk")).SetAsInteger(SupplierNumber());
        } else {
            Tb_Misgeret->SQL.Assign({QStringLiteral("SELECT Spk,CAST(Num AS varchar(20)) AS Num,Total,Closed,Tar,Hevra "
                                                    "FROM HozMisgeret ORDER BY Spk,Num")});
        }
        Tb_Misgeret->Open();
    };
    addRow(MisgeretLabel, {NukListBoxNoDb2});
    // After the last addRow this is the number of an empty row, which takes up the spare height
    // and keeps the filters together at the top.
    filters->setRowStretch(row, 1);

    // --- options
    auto *options = new QVBoxLayout;
    RadioGroup2 = radioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("הקבצה"),
                             {QStringLiteral("פרויקט"), QStringLiteral("חודש"), QStringLiteral("פרויקט,חודש"),
                              QStringLiteral("חודש,פרויקט")},
                             2, RadioGroup2Items);
    RadioGroup3 = radioGroup(QStringLiteral("RadioGroup3"), QStringLiteral("עפ\"י"),
                             {QStringLiteral("חשבוניות"), QStringLiteral("תעודות משלוח")}, 0, RadioGroup3Items);
    RadioGroup4 = radioGroup(QStringLiteral("RadioGroup4"), QStringLiteral("קישור לחשבונית"),
                             {QStringLiteral("כולם"), QStringLiteral("מלא"), QStringLiteral("חלקי"), QStringLiteral("ללא")},
                             0, RadioGroup4Items);
    RadioGroup5 = radioGroup(QStringLiteral("RadioGroup5"), QString(),
                             {QStringLiteral("עם אישור"), QStringLiteral("ללא אישור"), QStringLiteral("אישור חלקי"),
                              QStringLiteral("הכל")},
                             3, RadioGroup5Items);
    auto check = [this](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    PerutHm = check("PerutHm", QStringLiteral("פרוט לחשבוניות"));
    CheckBox1 = check("CheckBox1", QStringLiteral("דף חדש לפרויקט"));
    CheckBox2 = check("CheckBox2", QStringLiteral("הצג נתוני הגשה"));
    CheckBox4 = check("CheckBox4", QStringLiteral("כמות הזמנה שונה"));
    for (QWidget *w : std::initializer_list<QWidget *>{RadioGroup2, RadioGroup3, RadioGroup4, PerutHm, RadioGroup5,
                                                       CheckBox1, CheckBox2, CheckBox4})
        options->addWidget(w);
    options->addStretch(1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    options->addLayout(buttons);

    root->addLayout(filters, 1);
    root->addLayout(options);

    // --- FormCreate
    const QDate today = QDate::currentDate();
    // The four month fields start at the current month. This comes before LastMon is read, so the
    // saved month is valid from the start.
    for (TNukMonth *m : {Mon, Mon2, NukMonth1, NukMonth2})
        m->SetAsDateTime(today);
    LastMon = Mon->asDateTime();
    for (QDateEdit *d : {MoedTash, MoedHaklada})
        d->setDate(today);
    // The ranges start three months wide: opened first on 30 November 2023, they end on 29
    // February 2024.
    for (QDateEdit *d : {MoedTash2, MoedHaklada2})
        d->setDate(today.addMonths(3)); // Qt clips the day to the month's length
    NukListBoxNoDb2->clear();
    // The right is asked once, at construction. Since the dialog is reused, a change of rights
    // shows after a new dialog has been made.
    BitBtn3->setVisible(dm.Ui().HasRight(dm.DB, QStringLiteral("HafakatTfukotRep")));

    // --- events
    for (QCheckBox *c : {AllItemSpk, AllMash, AllMon, AllMoedTash, AllMoedHaklada, CheckBox3})
        connect(c, &QCheckBox::clicked, this, [this] { SyncFilterControls(); });
    // These handlers hang on clicks, as do the check boxes above, and not on changes of state.
    // Code that sets a button or a tick has to call RadioGroup1Click or SyncFilterControls itself,
    // and in return can change ticks without setting off the handlers again.
    connect(RadioGroup1Items, &QButtonGroup::idClicked, this, [this](int) { RadioGroup1Click(); });
    connect(MashBtn, &QPushButton::clicked, this, [this] { MashBtnClick(); });
    connect(ItemSpkBtn, &QPushButton::clicked, this, [this] { ItemSpkBtnClick(); });
    connect(SpeedButton7, &QPushButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // Writes the three results just when the picker was confirmed; on a cancel it returns false
    // with the caller's variables untouched. The third argument passes on the project code, which
    // is empty when no project is chosen.
    PickMash = [this](const QString &project, QStringList &codes, bool &single, QString &desc) {
        TSelectMash picker(m_dm.DB, this);
        picker.DescField = QStringLiteral("Teur");
        if (!picker.Execute(QStringLiteral("Mash"), true, project))
            return false;
        codes = picker.Result;
        single = picker.SingleSelected;
        desc = picker.DescResult;
        return true;
    };
    ShowTfukot = [this](QWidget *parent) {
        TTfukotForm form(m_dm, parent);
        form.exec();
    };
    // Blocks until the preview is closed, so BitBtn1Click can destroy the report as soon as this
    // returns.
    ShowReport = [](TQuickRep &report) { report.PreviewModal(); };
    if (InstallControlTransfer)
        ShowControlTransfer = [this](QWidget *parent) { return InstallControlTransfer(m_dm, parent); };
    // Maps the report number to its class. The report keeps a reference to the dialog for its
    // choices, so the dialog has to outlive it. A number without a case, such as the -1 of a group
    // with no button checked, gives null, and BitBtn1Click then shows nothing.
    MakeReport = [](TPreRep &dialog, int index) -> std::unique_ptr<TQuickRep> {
        switch (index) {
        case RikuzPritim:
            return std::make_unique<TRikuzPritimRep>(dialog.m_dm, dialog);
        case TmAll:
        // Two report numbers share one class and differ in Mode, which is set before the report is
        // handed out and so is in place when it is shown.
        case TmUncovered: {
            auto rep = std::make_unique<TTmRep>(dialog.m_dm, dialog);
            rep->Mode = index == TmAll ? TTmRep::TMode::AllLines : TTmRep::TMode::Uncovered;
            return rep;
        }
        case RikuzHm:
            return std::make_unique<TRikuzHmRep>(dialog.m_dm, dialog);
        case RikuzMash:
            return std::make_unique<TRikuzMashRep>(dialog.m_dm, dialog);
        case RikuzMash2:
            return std::make_unique<TRikuzMashRep2>(dialog.m_dm, dialog);
        case Nizul:
            return std::make_unique<TNizulRep>(dialog.m_dm, dialog);
        case HHByMash:
            return std::make_unique<TRikuzHHRep>(dialog.m_dm, dialog);
        case HHByDate:
            return std::make_unique<TRikuzHHTarRep>(dialog.m_dm, dialog);
        default:
            return nullptr;
        }
    };
}

TPreRep::~TPreRep() = default;

// Gives -1 when no button of the group is checked, which callers treat as none of their cases.
int TPreRep::Chosen(QButtonGroup *group)
{
    return group->checkedId();
}

QString TPreRep::ChosenText(QButtonGroup *group)
{
    QAbstractButton *b = group->checkedButton();
    return b ? b->text() : QString();
}

int TPreRep::ReportIndex() const
{
    return RadioGroup1Items->checkedId();
}

// setChecked does not raise idClicked, so the controls are adjusted by a direct call. A number
// with no button leaves the present choice standing, and the controls are adjusted to that.
void TPreRep::SetReportIndex(int index)
{
    if (QAbstractButton *b = RadioGroup1Items->button(index))
        b->setChecked(true);
    RadioGroup1Click();
}

// Prepares the tables and controls ahead of the base class handling. As the one instance is shown
// again and again, this is the place for work needed at each opening, not the constructor.
void TPreRep::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Opens the lookup tables before the controls are synchronised, because the boxes take their text
// from them. Tables that are already open are left alone, so their current rows, which are the
// user's choices, do not move.
void TPreRep::FormShow()
{
    if (!m_dm.Tb_Spk->Active())
        m_dm.Tb_Spk->Open();
    m_dm.FilterMash(QString());
    for (TNukTable *t : {m_dm.Tb_Pr, m_dm.Tb_SugPr, m_dm.Tb_Havarot})
        if (!t->Active())
            t->Open();
    SyncFilterControls();
    RadioGroup1Click();
    // The deal number starts empty at each showing instead of carrying over.
    NukListBoxNoDb2->clear();
}

// Fills the read-only text of the resource filter; the condition itself uses MashCodes. A single
// choice shows its description, codes A1 and B2 show as ('A1','B2'), and an empty list shows as
// ('').
void TPreRep::refreshMashText()
{
    // The plus signs bind tighter than the conditional, so both brackets belong to the list branch
    // and a single description appears without them.
    Mash->setText(MashSingle ? MashDesc : QStringLiteral("(") + [this] {
        QStringList quoted;
        for (const QString &c : MashCodes)
            quoted << QLatin1Char('\'') + c + QLatin1Char('\'');
        return quoted.isEmpty() ? QStringLiteral("''") : quoted.join(QLatin1Char(','));
    }() + QStringLiteral(")"));
}

// Brings the fields into line with their "all" ticks and can be called repeatedly. It looks at the
// ticks but not at which report is selected, apart from the date pickers, so RadioGroup1Click has
// to correct the item field after calling it.
void TPreRep::SyncFilterControls()
{
    for (TNukListBoxNoDb *b : {Pr, Spk, NukListBoxNoDb3, NukListBoxNoDb1})
        b->RefreshText();
    if (AllItemSpk->isChecked()) {
        ItemSpk->clear();
        setEnabledColoured(ItemSpk, false);
        ItemSpkBtn->setEnabled(false);
    } else {
        setEnabledColoured(ItemSpk, true);
        ItemSpkBtn->setEnabled(true);
    }
    // Ticking "all" empties the text but leaves MashCodes as it is, so unticking builds the
    // earlier choice again through refreshMashText.
    if (AllMash->isChecked()) {
        Mash->clear();
        setEnabledColoured(Mash, false);
        MashBtn->setEnabled(false);
    } else {
        refreshMashText();
        setEnabledColoured(Mash, true);
        MashBtn->setEnabled(true);
    }
    if (AllMon->isChecked()) {
        // The month is saved just while the field is still enabled, that is on the change to
        // "all". A further call with the tick still set would otherwise overwrite LastMon with
        // whatever the disabled field holds.
        if (Mon->MonthEdit()->isEnabled())
            LastMon = Mon->asDateTime();
        Mon->DisableInput();
        Mon2->DisableInput();
    } else {
        // Has to be read before EnableInput, after which it would be false. The saved month is put
        // back just on the change from disabled to enabled; without the test, a later
        // synchronisation would undo a month the user has since entered.
        const bool wasDisabled = !Mon->MonthEdit()->isEnabled();
        Mon->EnableInput();
        Mon2->EnableInput();
        if (wasDisabled && LastMon.isValid())
            Mon->SetAsDateTime(LastMon);
    }
    // A picker is open for input when its "all" box is unticked and that box is itself enabled.
    // The second test carries the report's say, which is why RadioGroup1Click sets the boxes first
    // and synchronises afterwards.
    for (QDateEdit *d : {MoedTash, MoedTash2})
        setEnabledColoured(d, !AllMoedTash->isChecked() && AllMoedTash->isEnabled());
    for (QDateEdit *d : {MoedHaklada, MoedHaklada2})
        setEnabledColoured(d, !AllMoedHaklada->isChecked() && AllMoedHaklada->isEnabled());
    if (CheckBox3->isChecked()) {
        NukMonth1->DisableInput();
        NukMonth2->DisableInput();
    } else {
        NukMonth1->EnableInput();
        NukMonth2->EnableInput();
    }
}

// Decides which filters and options the selected report offers. Filters that do not apply are also
// set back to "all" where their condition methods look at the tick alone. The order matters:
// enabled states and ticks first, SyncFilterControls next, and the item field last.
void TPreRep::RadioGroup1Click()
{
    const int i = ReportIndex();
    auto in = [i](std::initializer_list<int> set) { return std::find(set.begin(), set.end(), i) != set.end(); };

    CheckBox4->setEnabled(i == RikuzHm);
    RadioGroup2->setEnabled(i == RikuzPritim);
    RadioGroup3->setEnabled(i == RikuzPritim);
    // Unticks the invoice detail when another report is selected, so a disabled option does not
    // stay set unseen.
    if (i != TmAll)
        PerutHm->setChecked(false);
    PerutHm->setEnabled(i == TmAll);
    RadioGroup4->setEnabled(i == TmAll);
    // The numbers here and below are positions in RadioGroup1. The text filter is closed for 3, 4,
    // 7 and 8.
    SetControlEnabled(ItemSpkTextFilter, in({0, 1, 2, 5, 6}));

    const bool bookkeeping = in({HHByMash, HHByDate});
    // AddPaymentDateCondition and AddInvoiceMonthCondition test the ticks, not whether the
    // controls are enabled. Setting both back to "all" keeps a range entered for a bookkeeping
    // report from limiting the next report.
    if (!bookkeeping) {
        AllMoedTash->setChecked(true);
        CheckBox3->setChecked(true);
    }
    MoedTashGroup->setEnabled(bookkeeping);
    AllMoedTash->setEnabled(bookkeeping);
    CheckBox3->setEnabled(bookkeeping);
    HevraLabel->setEnabled(bookkeeping);
    SetControlEnabled(NukListBoxNoDb3, bookkeeping);

    // The same rule for the typing date: reports 3 to 6 do not offer it, so its tick returns to
    // "all" and AddInputDateCondition adds nothing.
    const bool input = in({0, 1, 2, 7, 8});
    if (!input)
        AllMoedHaklada->setChecked(true);
    MoedHakladaGroup->setEnabled(input);
    AllMoedHaklada->setEnabled(input);

    const bool item = !in({3, 4, 7, 8});
    AllItemSpk->setEnabled(item);
    ItemSpkLabel->setEnabled(item);
    if (!item) {
        setEnabledColoured(ItemSpk, false);
        ItemSpkBtn->setEnabled(false);
    }
    CheckBox1->setEnabled(i == HHByMash);
    const bool approval = in({RikuzHm, HHByDate});
    RadioGroup5->setEnabled(approval);
    SetControlEnabled(NukListBoxNoDb2, approval);
    MisgeretLabel->setEnabled(approval);
    CheckBox2->setEnabled(approval);
    // Works on the panel's children, so label and box change together for the two reports that
    // offer the project type.
    SetChildrenEnabled(SugPrPanel, in({RikuzMash, HHByMash}));

    // This enables the item field whenever AllItemSpk is unticked, whichever report is selected,
    // so the step below has to come after it.
    SyncFilterControls();
    if (!item) {
        // The item filter stays as it was kept, but cannot be changed here.
        setEnabledColoured(ItemSpk, false);
        ItemSpkBtn->setEnabled(false);
    }
}

// Picks into local variables first, so cancelling keeps the earlier resources and their text. The
// search is narrowed by the chosen project, if there is one.
void TPreRep::MashBtnClick()
{
    QStringList codes;
    bool single = false;
    QString desc;
    if (!PickMash || !PickMash(ProjectCode(), codes, single, desc))
        return;
    MashCodes = codes;
    // Counts as single just with exactly one code. If the picker reported a single choice but
    // returned two codes, the text would show the list and MashDesc would not be used.
    MashSingle = single && codes.size() == 1;
    MashDesc = desc;
    refreshMashText();
}

// The program's supplier-item search, for the chosen supplier only when
// there is one, items without a price too, past site orders in a local
// system.
bool TPreRep::findItemSpk(int spk, QString &item, int &itemSpk, QString &teur)
{
    OrdersProgram::TSupplierItemQuery query;
    query.Spk = spk;
    // A supplier number of 0 stands for no supplier: the search is then open to the others, while
    // any other number locks it to that supplier.
    query.LockSupplier = spk != 0;
    query.WithoutPrice = true;
    query.Offline = m_dm.LocalSys;
    // The search object comes from outside and is held by reference, so it is bound to this
    // dialog's database before each run.
    m_search.BindDatabase(m_dm.DB);
    OrdersProgram::TSupplierItemRow row;
    // A confirmed row without an item code or with supplier 0 counts as no choice. The output
    // arguments are written after this test, so on false they are unchanged.
    if (!m_search.Execute(query, row) || row.Item.isEmpty() || row.Spk == 0)
        return false;
    item = row.Item;
    itemSpk = row.Spk;
    teur = row.Teur;
    return true;
}

// Clears the old item before searching, so a cancelled search leaves no item chosen, unlike
// MashBtnClick. Text, code and supplier are set together because reports may test code and
// supplier as a pair.
void TPreRep::ItemSpkBtnClick()
{
    ItemSpk->clear();
    ItemCode.clear();
    ItemSupplier = NoItemSupplier;
    ItemSpk->setFocus();
    QString item, teur;
    int itemSpk = 0;
    if (findItemSpk(SupplierChosen() ? SupplierNumber() : 0, item, itemSpk, teur) && !item.isEmpty()) {
        ItemSpk->setText(teur);
        ItemCode = item;
        ItemSupplier = itemSpk;
    }
}

// The conditions run from left to right: the lists are refreshed just when a transfer hook exists,
// it returned true and a refresh hook is set.
void TPreRep::SpeedButton7Click()
{
    if (ShowControlTransfer && ShowControlTransfer(this) && RefreshLists)
        RefreshLists();
}

void TPreRep::BitBtn3Click()
{
    if (ShowTfukot)
        ShowTfukot(this);
}

// Level 3 closes one kind of document. For delivery notes it leaves just the invoice report, for
// invoices just the delivery note report. With both at 3 each exception is caught by the other
// test, so no report remains.
bool TPreRep::AccessRefused(int report, int levelTm, int levelHm)
{
    return (levelTm == 3 && report != RikuzHm) || (levelHm == 3 && report != TmAll);
}

// Returns false just when access is refused. A missing hook or an unknown report number still
// gives true, with nothing shown.
bool TPreRep::BitBtn1Click()
{
    const int i = ReportIndex();
    if (AccessRefused(i, m_dm.Ui().AccessLevel(QStringLiteral("DunraSugTm")), m_dm.Ui().AccessLevel(QStringLiteral("DunraSugHm")))) {
        m_dm.Ui().ShowMessage(QStringLiteral("הגישה אסורה. פנה למנהל המערכת לקבלת אישור כניסה."));
        return false;
    }
    // The preview runs its own event loop, so the buttons are switched off to keep a second click
    // from starting another report inside the first.
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    // The destructor switches the buttons on again on whatever way the method is left, an
    // exception included. The report is declared after this guard and so is destroyed before the
    // buttons come back.
    struct Again {
        TPreRep *d;
        ~Again()
        {
            d->BitBtn1->setEnabled(true);
            d->BitBtn2->setEnabled(true);
        }
    } again{this};
    std::unique_ptr<TQuickRep> report = MakeReport ? MakeReport(*this, i) : nullptr;
    if (report && ShowReport)
        ShowReport(*report);
    return true;
}

// --- the choices ------------------------------------------------------------------------------

bool TPreRep::ProjectChosen() const
{
    return !ProjectCode().isEmpty();
}

// The chosen project is the current row of Tb_Pr. A closed or empty table and a row with a blank
// code all give an empty string, which the callers read as all projects.
QString TPreRep::ProjectCode() const
{
    TNukTable &t = *m_dm.Tb_Pr;
    return t.Active() && !t.IsEmpty() ? S(t, "Pr").trimmed() : QString();
}

// A current row whose supplier number is null stands for all suppliers, as does a closed or empty
// table.
bool TPreRep::SupplierChosen() const
{
    TNukTable &t = *m_dm.Tb_Spk;
    return t.Active() && !t.IsEmpty() && !t.FieldByName(QStringLiteral("Spk")).IsNull();
}

// Returns 0 for no supplier, the same value findItemSpk takes as an open search.
int TPreRep::SupplierNumber() const
{
    return SupplierChosen() ? I(*m_dm.Tb_Spk, "Spk") : 0;
}

// An invalid QVariant means no company was chosen, which keeps that case apart from a company
// numbered 0. ProjectType works the same way.
QVariant TPreRep::Company() const
{
    TNukTable &t = *m_dm.Tb_Havarot;
    if (!t.Active() || t.IsEmpty() || t.FieldByName(QStringLiteral("Hevra")).IsNull())
        return {};
    return I(t, "Hevra");
}

QVariant TPreRep::ProjectType() const
{
    TNukTable &t = *m_dm.Tb_SugPr;
    if (!t.Active() || t.IsEmpty() || t.FieldByName(QStringLiteral("Sug")).IsNull())
        return {};
    return I(t, "Sug");
}

// Without invoice rules the count is 0, and AddApprovalCondition then leaves out its station test.
int TPreRep::StationCount() const
{
    return m_dm.Invoices ? m_dm.Invoices->ApprovalStations : 0;
}

// --- conditions -------------------------------------------------------------------------------

void TPreRep::AddProjectCondition(TReportConditions &c, const QString &column, bool companyToo) const
{
    // Adds exactly one condition in each case. A chosen project wins over the company, so the
    // company is not tested as well.
    if (ProjectChosen()) {
        c.Add(column + QStringLiteral("=:Pr"), QStringLiteral("Pr"), ProjectCode());
        return;
    }
    // The company counts just when the report asks for it through companyToo. It then brings in
    // its projects without the active test; the last branch limits the report to active projects
    // with IsMihraz=0.
    const QVariant company = companyToo ? Company() : QVariant();
    if (company.isValid())
        c.Add(column + QStringLiteral(" IN (SELECT Pr FROM Pr WHERE Hevra=:Hevra)"), QStringLiteral("Hevra"),
              company.toInt());
    else
        c.Add(column + QStringLiteral(" IN (SELECT Pr FROM Pr WHERE ") + m_dm.ActiveProjectsWhere() +
              QStringLiteral(" AND IsMihraz=0)"));
}

// Adds nothing when no supplier is chosen, so the report then covers them all.
void TPreRep::AddSupplierCondition(TReportConditions &c, const QString &column) const
{
    if (SupplierChosen())
        c.Add(column + QStringLiteral("=:Spk"), QStringLiteral("Spk"), SupplierNumber());
}

// Tests the item code alone. A report that must keep equal codes of different suppliers apart adds
// ItemSupplier itself, as TNizulRep does.
void TPreRep::AddItemCondition(TReportConditions &c, const QString &column) const
{
    if (!AllItemSpk->isChecked())
        c.Add(column + QStringLiteral("=:Item"), QStringLiteral("Item"), ItemCode);
}

// Takes the codes themselves, not the text shown in the Mash field, which may be a description.
void TPreRep::AddMashCondition(TReportConditions &c, const QString &column) const
{
    if (!AllMash->isChecked())
        c.AddList(column, QStringLiteral("MashList"), MashCodes);
}

// Both ends are inclusive and compared with the month fields' own dates at midnight, so the
// expression has to reduce a moment to one fixed day of its month, as the one in TNizulRep does.
// For a plain date column AddWholeMonthCondition is the right one.
void TPreRep::AddMonthCondition(TReportConditions &c, const QString &expression) const
{
    if (AllMon->isChecked())
        return;
    c.Add(expression + QStringLiteral(">=:Mon1"), QStringLiteral("Mon1"), QDateTime(Mon->asDateTime(), QTime()));
    c.Add(expression + QStringLiteral("<=:Mon2"), QStringLiteral("Mon2"), QDateTime(Mon2->asDateTime(), QTime()));
}

// Accepts raw moments by using a half-open range: March to May 2024 becomes from 1 March 00:00 up
// to, but not including, 1 June 00:00. It shares its parameter names with AddMonthCondition, so
// one report should use one of the two.
void TPreRep::AddWholeMonthCondition(TReportConditions &c, const QString &expression) const
{
    if (AllMon->isChecked())
        return;
    c.Add(expression + QStringLiteral(">=:Mon1"), QStringLiteral("Mon1"),
          QDateTime(FirstDayOfMonth(Mon->asDateTime()), QTime()));
    c.Add(expression + QStringLiteral("<:Mon2"), QStringLiteral("Mon2"),
          QDateTime(FirstDayOfMonth(Mon2->asDateTime()).addMonths(1), QTime()));
}

void TPreRep::AddInputDateCondition(TReportConditions &c, const QString &expression) const
{
    // For 1 to 3 May the limits are 1 May 00:00 and, exclusive, 4 May 00:00.
    if (AllMoedHaklada->isChecked())
        return;
    // Whole days: a note typed at noon on the last day is in.
    c.Add(expression + QStringLiteral(">= :TarInsert1"), QStringLiteral("TarInsert1"), MoedHaklada->date().startOfDay());
    c.Add(expression + QStringLiteral("< :TarInsert2"), QStringLiteral("TarInsert2"),
          MoedHaklada2->date().addDays(1).startOfDay());
}

// Text made up of blanks counts as no filter. Otherwise the trimmed text is searched in the
// description and the item code columns together.
void TPreRep::AddTextCondition(TReportConditions &c, const QString &teurColumn, const QString &itemColumn) const
{
    const QString text = ItemSpkTextFilter->text().trimmed();
    if (!text.isEmpty())
        c.AddSearch({teurColumn, itemColumn}, text, QStringLiteral("Txt"));
}

// Takes the last day whole by stopping before the next one: a range of 10 to 10 June covers that
// one day, whatever time the column holds.
void TPreRep::AddPaymentDateCondition(TReportConditions &c, const QString &expression) const
{
    if (AllMoedTash->isChecked())
        return;
    c.Add(expression + QStringLiteral(">=:MoedTash1"), QStringLiteral("MoedTash1"), MoedTash->date().startOfDay());
    c.Add(expression + QStringLiteral("<:MoedTash2"), QStringLiteral("MoedTash2"), MoedTash2->date().addDays(1).startOfDay());
}

void TPreRep::AddInvoiceMonthCondition(TReportConditions &c, const QString &expression) const
{
    // With December 2024 as the last month, the upper limit is 1 January 2025.
    if (CheckBox3->isChecked())
        return;
    // The last month ends before the first day of the next one: an invoice
    // dated during the last day of the month is in it.
    c.Add(expression + QStringLiteral(">=:FirstDayInFromMon"), QStringLiteral("FirstDayInFromMon"),
          QDateTime(FirstDayOfMonth(NukMonth1->asDateTime()), QTime()));
    c.Add(expression + QStringLiteral("<:FirstDayAfterToMon"), QStringLiteral("FirstDayAfterToMon"),
          QDateTime(FirstDayOfMonth(NukMonth2->asDateTime()).addMonths(1), QTime()));
}

// Picks the column of the last approval station by number: alias h with 3 stations gives h.Htm3.
// The count is clamped to 0 to 9, so the name ends in one digit.
void TPreRep::AddApprovalCondition(TReportConditions &c, const QString &alias) const
{
    const int stations = qBound(0, StationCount(), 9);
    const QString htm = alias + QStringLiteral(".Htm") + QString::number(stations);
    // Choice 0 wants an approval date and a filled last station, 1 no approval date, and 2 a date
    // with the last station still 0. Choice 3, or no choice, adds no condition. With 0 stations
    // the station test is left out.
    switch (Chosen(RadioGroup5Items)) {
    case 0:
        c.Add(alias + QStringLiteral(".TarEishur IS NOT NULL"));
        if (stations > 0)
            c.Add(htm + QStringLiteral(">0"));
        break;
    case 1:
        c.Add(alias + QStringLiteral(".TarEishur IS NULL"));
        break;
    case 2:
        c.Add(alias + QStringLiteral(".TarEishur IS NOT NULL"));
        if (stations > 0)
            c.Add(htm + QStringLiteral("=0"));
        break;
    default:
        break;
    }
}

// Builds the line of label:value pairs, joined by commas, that tells a reader which filters apply.
// Item and resource come from the texts on screen, so a resource list appears with its brackets
// and quotes.
QString TPreRep::FilterDescription() const
{
    QStringList parts;
    auto add = [&parts](const QString &label, const QString &value) { parts << label + QStringLiteral(":") + value; };
    if (ProjectChosen())
        add(QStringLiteral("פרויקט"), S(*m_dm.Tb_Pr, "Teur"));
    if (SupplierChosen())
        add(QStringLiteral("ספק"), S(*m_dm.Tb_Spk, "Name"));
    if (!AllItemSpk->isChecked())
        add(QStringLiteral("פריט ספק"), ItemSpk->text());
    if (!AllMash->isChecked())
        add(QStringLiteral("משאב"), Mash->text());
    if (!AllMon->isChecked()) {
        add(QStringLiteral("מחודש"), MonthYearShortStr(Mon->asDateTime()));
        add(QStringLiteral("עד חודש"), MonthYearShortStr(Mon2->asDateTime()));
    }
    if (!ItemSpkTextFilter->text().isEmpty())
        add(QStringLiteral("פריט ספק מכיל"), ItemSpkTextFilter->text());
    // For the three radio groups the enabled state set by RadioGroup1Click tells whether the
    // selected report uses the option; a disabled group still has a checked button, which would
    // mislead here.
    if (RadioGroup3->isEnabled())
        add(QStringLiteral("עפ\"י"), ChosenText(RadioGroup3Items));
    if (RadioGroup2->isEnabled())
        add(QStringLiteral("הקבצה"), ChosenText(RadioGroup2Items));
    if (RadioGroup4->isEnabled())
        add(QStringLiteral("קישור לחשבונית"), ChosenText(RadioGroup4Items));
    return parts.join(QStringLiteral(", "));
}

} // namespace Dunra
