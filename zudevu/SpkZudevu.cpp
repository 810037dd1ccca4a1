/*
 * Builds and runs the supplier-orders window: a filter bar, an editable grid of orders and a
 * read-only grid of the current order's lines. The controls are the only store of the filter;
 * Filter() snapshots them, and the list query and the all-orders printout both build their
 * condition from that snapshot. Opening or scrolling the order table leads to UpdateButtons, which
 * sets what may be pressed and reloads the lines through ShowOrderLines. Clicks go through
 * guarded, check the current order and hand the change to m_orders, then refresh what that change
 * touched. The public role and flag members have to be set before the window is shown, because
 * PrepareShow and the open handlers read them.
 */
#include "SpkZudevu.h"

#include "DM.h"
#include "ZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "core/lib/ControlHelpers.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/TmForOrderForm.h"
#include "ui/reports/OrderRep.h"
#include "ui/controls/DateEdit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Zudevu {

namespace {

// Shown only after choiceChanged has already moved the project list to a single project, so it
// explains a change the user can see.
const char kRefused[] = "לא ניתן לבחור את כל הפרויקטים ואת כל הספקים.\nניתן לבחור פרויקט ואת כל הספקים או לבחור ספק "
                        "ואת כל הפרויקטים.";

} // namespace

// ---------------------------------------------------------------- print choice

TSpkZudevuPreRep::TSpkZudevuPreRep(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SpkZudevuPreRep"));
    setWindowTitle(QStringLiteral("הדפסת הזמנות ספק"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("הדפס"), this);
    auto *bl = new QVBoxLayout(box);
    Chosen = new QRadioButton(QStringLiteral("בחירה"), box);
    All = new QRadioButton(QStringLiteral("כולם"), box);
    // Preselects the current order, so pressing Enter on the default button prints one order, not
    // the whole filter.
    Chosen->setChecked(true);
    bl->addWidget(Chosen);
    bl->addWidget(All);
    layout->addWidget(box);
    auto *buttons = new QHBoxLayout;
    OkBtn = new QPushButton(QStringLiteral("אישור"), this);
    CancelBtn = new QPushButton(QStringLiteral("ביטול"), this);
    OkBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// ---------------------------------------------------------------- browser

TSpkZudevu::TSpkZudevu(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_orders(dm)
{
    setObjectName(QStringLiteral("SpkZudevu"));
    setWindowTitle(QStringLiteral("הזמנות ספק"));
    setLayoutDirection(Qt::RightToLeft);

    Tb_SpkZudevu = new TNukTable(this);
    Tb_SpkZudevu->setObjectName(QStringLiteral("Tb_SpkZudevu"));
    Tb_SpkZudevu->DatabaseName = dm.DB->DatabaseName;
    Tb_SpkZudevu->SessionName = dm.DB->SessionName;
    Tb_SpkZudevu->ConstSQL = true;
    Tb_SpkZudevu->SetTableName(QStringLiteral("SpkZudevu"));
    // These two columns come from the joins in ReloadZudevu and do not belong to the table itself,
    // so they stay out of the written statement.
    Tb_SpkZudevu->UnUpdatebleFields = QStringLiteral("LookPr;LookSpk");
    // The same three fields as TSpkOrderKey: an order is identified by project, supplier and
    // number together, never by the number alone.
    Tb_SpkZudevu->UpdateKeyFields = QStringLiteral("Pr;Spk;Num");
    // Buyers change one supplier order at once: never over another's change.
    Tb_SpkZudevu->UpdateWhereReadValues = true;
    Tb_SpkZudevu->SetManualUpdateObj(false);
    Tb_SpkZudevu->SaveUpdates = false; // each post is written at once
    Ds_SpkZudevu = new TDataSource(this, Tb_SpkZudevu);

    // release() gives up the smart pointer's ownership and setParent hands it to the window, so
    // exactly one owner deletes the query.
    auto *lines = NewDbQuery(dm.DB).release();
    lines->setParent(this);
    Tb_Zudevu = lines;
    Tb_Zudevu->setObjectName(QStringLiteral("Tb_ZudevuLines"));
    Tb_Zudevu->MakeReadOnly();
    Ds_Zudevu = new TDataSource(this, Tb_Zudevu);

    // NukAbort is the quiet refusal: guarded and closeEvent both catch it without showing an
    // error.
    Tb_SpkZudevu->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    // The abort itself is silent, so the reason is shown first. Any non-zero flag blocks the edit
    // of the whole row, not just of some fields.
    Tb_SpkZudevu->BeforeEdit = [this](TDataSet &ds) {
        if (ds.FieldByName(QStringLiteral("Nishlah_Laportal")).AsInteger() != 0) {
            m_dm.Ui().ShowMessage(QStringLiteral("נשלח לפורטל. לא ניתן לעדכן."));
            throw NukAbort();
        }
    };
    Tb_SpkZudevu->BeforeDelete = [](TDataSet &) { throw NukAbort(); }; // the delete button's own way only
    // Runs at each open, not once in the constructor, because DateEditable is set by the caller
    // after construction and must be read late.
    Tb_SpkZudevu->AfterOpen = [this](TDataSet &ds) {
        for (const char *f : {"Pr", "Spk", "Num", "HufakBy", "Mevutal", "Nishlah_Laportal", "Nizpa_By_Spk", "LookPr",
                              "LookSpk", "WasPrinted", "Dira", "Hafaka"})
            if (TField *field = ds.FindField(QLatin1String(f)))
                field->ReadOnly = true;
        // The flags read as the users say them.
        for (const char *f : {"Mevutal", "Nishlah_Laportal", "Nizpa_By_Spk"})
            if (TField *flag = ds.FindField(QLatin1String(f)))
                flag->OnGetText = [](TField &field, QString &text, bool) {
                    // Only the displayed text changes; zero shows as an empty cell. Code such as
                    // CurrentCancelled still reads the number through AsInteger.
                    text = field.AsInteger() != 0 ? QStringLiteral("כן") : QString();
                };
        if (TField *tar = ds.FindField(QStringLiteral("Tar"))) {
            tar->ReadOnly = !DateEditable;
            tar->DisplayFormat = QStringLiteral("hh:nn dd/mm/yy");
        }
    };
    // This is the link between the two grids: moving to another order refreshes the buttons, and
    // UpdateButtons in turn reloads that order's lines.
    Tb_SpkZudevu->AfterScroll = [this](TDataSet &) { UpdateButtons(); };

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *dateBox = new QGroupBox(QStringLiteral("תאריך"), this);
    auto *dl = new QHBoxLayout(dateBox);
    dl->setContentsMargins(4, 0, 4, 0);
    RadioGroup1 = new QButtonGroup(this);
    int id = 0;
    // The button ids run 0 to 3 in caption order, and Filter() casts the id straight to
    // TDateChoice. Reordering or inserting a caption therefore changes which date rule is applied
    // unless the enum changes with it.
    for (const char *caption : {"היום", "אתמול", "כולם", "בחירה"}) {
        auto *b = new QRadioButton(QString::fromUtf8(caption), dateBox);
        b->setObjectName(QStringLiteral("DateChoice%1").arg(id));
        RadioGroup1->addButton(b, id++);
        dl->addWidget(b);
    }
    RadioGroup1->button(0)->setChecked(true);
    // Starts two days back, since today and yesterday have buttons of their own. It stays disabled
    // until the last choice is clicked.
    DateTimePicker1 = new TDateEdit(QDate::currentDate().addDays(-2), dateBox);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setEnabled(false);
    dl->addWidget(DateTimePicker1);
    bar->addWidget(dateBox);
    auto combo = [this, bar](QComboBox *&box, const char *name, const char *label) {
        bar->addWidget(new QLabel(QString::fromUtf8(label), this));
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(170);
        bar->addWidget(box);
    };
    combo(NukListBoxNoDb1, "NukListBoxNoDb1", "פרויקט");
    combo(NukListBoxNoDb2, "NukListBoxNoDb2", "ספק");
    combo(NukListBoxNoDb3, "NukListBoxNoDb3", "הופק ע\"י");
    bar->addStretch();
    layout->addLayout(bar);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](QPushButton *&b, const char *name, const char *caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        // Clicking a button leaves the keyboard focus where it was, for example in the order grid.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(44);
        buttons->addWidget(b);
    };
    button(SpeedButton7, "SpeedButton7", "הדפס");
    button(SpeedButton1, "SpeedButton1", "מחק\nהזמנה");
    button(SpeedButton3, "SpeedButton3", "ביטול\nהזמנה");
    button(SpeedButton2, "SpeedButton2", "כמות\nשהתקבלה");
    buttons->addStretch();
    button(SpeedButton6, "SpeedButton6", "סגור");
    layout->addLayout(buttons);

    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(Ds_SpkZudevu);
    NukGrid1->AddColumn(QStringLiteral("Num"), QStringLiteral("מספר הזמנה"), 80);
    NukGrid1->AddColumn(QStringLiteral("Tar"), QStringLiteral("תאריך"), 110);
    NukGrid1->AddColumn(QStringLiteral("LookPr"), QStringLiteral("פרויקט"), 150);
    NukGrid1->AddColumn(QStringLiteral("LookSpk"), QStringLiteral("ספק"), 170);
    NukGrid1->AddColumn(QStringLiteral("HufakBy"), QStringLiteral("הופק ע\"י"), 90);
    NukGrid1->AddColumn(QStringLiteral("Rem"), QStringLiteral("הערה"), 250);
    NukGrid1->AddColumn(QStringLiteral("KtovetHaspaka"), QStringLiteral("כתובת לאספקה"), 220);
    NukGrid1->AddColumn(QStringLiteral("Mevutal"), QStringLiteral("מבוטל"), 50);
    NukGrid1->AddColumn(QStringLiteral("Nishlah_Laportal"), QStringLiteral("נשלח לפורטל"), 70);
    NukGrid1->AddColumn(QStringLiteral("Nizpa_By_Spk"), QStringLiteral("נצפה ע\"י ספק"), 70);
    NukGrid1->ApplyColumns();
    layout->addWidget(NukGrid1, 3);

    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    // Multiple selection is what lets ChosenLineOrds return several lines for copying or removal.
    NukGrid2->Options = dgTitles | dgRowSelect | dgMultiSelect;
    NukGrid2->ReadOnly = true;
    NukGrid2->DontRestoreOrgStateOnExit = true;
    NukGrid2->SetDataSource(Ds_Zudevu);
    const std::pair<const char *, const char *> lineColumns[] = {
        {"Ord", "דרישה"},        {"ItemSpk", "פריט ספק"}, {"ItemSpkTeur", "תאור"}, {"ItemSpkYm", "יחידה"},
        {"Kam", "כמות"},         {"Prc", "מחיר"},         {"Rem", "הערה"}};
    for (const auto &[field, title] : lineColumns)
        NukGrid2->AddColumn(QLatin1String(field), QString::fromUtf8(title),
                            QLatin1String(field) == QLatin1String("ItemSpkTeur") ? 300 : 100);
    NukGrid2->ApplyColumns();
    layout->addWidget(NukGrid2, 2);

    PopupMenu1 = new QMenu(this);
    N1 = PopupMenu1->addAction(QStringLiteral("הדפס הזמנה באנגלית"));
    N4 = PopupMenu1->addAction(QStringLiteral("הדפס ממוין לפי מספר דרישה"));
    NukGrid1->FormPopupMenu = PopupMenu1;
    PopupMenu2 = new QMenu(this);
    N3 = PopupMenu2->addAction(QStringLiteral("העתק להזמנה חדשה"));
    N2 = PopupMenu2->addAction(QStringLiteral("מחק פריט מהזמנה"));
    NukGrid2->FormPopupMenu = PopupMenu2;
    // Removing lines follows the same permission as deleting the order, so the menu item copies
    // the delete button's state each time the menu opens.
    connect(PopupMenu2, &QMenu::aboutToShow, this,
            [this] { N2->setEnabled(SpeedButton1->isVisible() && SpeedButton1->isEnabled()); });

    connect(SpeedButton6, &QPushButton::clicked, this, &QDialog::close);
    connect(SpeedButton7, &QPushButton::clicked, this, [this] { guarded([this] { PrintZudevu(false); }); });
    NukGrid1->OnDblClick = [this](TNukGrid &) { guarded([this] { PrintZudevu(false); }); };
    connect(N4, &QAction::triggered, this, [this] { guarded([this] { PrintZudevu(true); }); });
    connect(N1, &QAction::triggered, this, [this] { guarded([this] { PrintEnglishClick(); }); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { guarded([this] { DeleteOrderClick(); }); });
    connect(N2, &QAction::triggered, this, [this] { guarded([this] { RemoveLinesClick(); }); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { guarded([this] { CancelRestoreClick(); }); });
    connect(N3, &QAction::triggered, this, [this] { guarded([this] { CopyClick(); }); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { guarded([this] { ReceivedClick(); }); });

    // Clearing and refilling the lists also fires currentIndexChanged. Without the m_loading test,
    // fillLists and moveOffAllProjects would start reloads on half-filled lists or re-enter
    // choiceChanged.
    auto listChanged = [this] {
        if (!m_loading)
            guarded([this] { choiceChanged(true); });
    };
    connect(NukListBoxNoDb1, &QComboBox::currentIndexChanged, this, listChanged);
    connect(NukListBoxNoDb2, &QComboBox::currentIndexChanged, this, listChanged);
    connect(NukListBoxNoDb3, &QComboBox::currentIndexChanged, this, listChanged);
    // idClicked reports user clicks only, so the setChecked call above does not trigger a load
    // before the window is prepared.
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int choice) {
        guarded([this, choice] {
            const bool chosen = choice == TSpkZudevuOrders::ChosenDate;
            DateTimePicker1->setEnabled(chosen);
            choiceChanged(false);
        });
    });
    // The picker's date counts only under the chosen-date button; under the other choices a change
    // of it needs no reload. A date alone cannot widen the project and supplier choice, so
    // ReloadZudevu is called directly.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] {
        if (RadioGroup1->checkedId() == TSpkZudevuOrders::ChosenDate)
            guarded([this] { ReloadZudevu(); });
    });

    // The default hooks are assigned here, so a replacement has to be set after construction.
    // Closing the dialog without accepting counts as cancelled.
    AskPrintChoice = [this] {
        TSpkZudevuPreRep dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return -1;
        return dialog.All->isChecked() ? 1 : 0;
    };
    PreviewReport = [](TOrderRep &rep) { rep.PreviewOrders(); };
    ShowReceived = [this](int ord, const QString &pr) {
        OrdersProgram::TTmForOrderForm form(m_dm.DB->DatabaseName, this);
        form.LineOrd = ord;
        form.LinePr = pr;
        form.exec();
    };

    FillAvailableScreen(this);
    setWindowState(Qt::WindowMaximized);
}

TSpkZudevu::~TSpkZudevu() = default;

// Wraps the handlers because an exception must not escape from a slot into Qt's event loop.
// NukAbort is caught first and dropped, as whoever threw it has already said what was needed;
// other standard exceptions are shown to the user.
void TSpkZudevu::guarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
}

// Runs before the base handler, so the lists and grids are filled by the time the dialog handles
// its show. It can run more than once in the window's life, which is why fillLists carries the
// earlier choices over.
void TSpkZudevu::showEvent(QShowEvent *event)
{
    guarded([this] { PrepareShow(); });
    QDialog::showEvent(event);
}

// A row still being edited is posted before the window goes. If the post is refused or fails, the
// event is ignored and the window stays open with the edit, so the user's typing is not lost
// without notice.
void TSpkZudevu::closeEvent(QCloseEvent *event)
{
    if (Tb_SpkZudevu->IsEditing()) {
        try {
            Tb_SpkZudevu->Post();
        } catch (const NukAbort &) {
            event->ignore();
            return;
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
            event->ignore();
            return;
        }
    }
    Tb_Zudevu->Close();
    QDialog::closeEvent(event);
}

// Rebuilds the three lists from the database and puts the former choices back by their data, not
// by position, since rows may have been added or removed meanwhile.
void TSpkZudevu::fillLists()
{
    m_loading = true;
    // The choices are read before clear(), which would otherwise discard them. On the first show
    // the lists are empty, so these are empty values and each list ends on its first entry.
    const QString pr = NukListBoxNoDb1->currentData().toString();
    const QVariant spk = NukListBoxNoDb2->currentData();
    const QString user = NukListBoxNoDb3->currentData().toString();
    NukListBoxNoDb1->clear();
    NukListBoxNoDb1->addItem(QStringLiteral("<כולם>"), QString());
    auto p = CreateSpeedQuery(m_dm.DB);
    p->SQL << QStringLiteral("SELECT Pr,Teur FROM Pr WHERE ") + m_dm.ProjectCondition() + QStringLiteral(" ORDER BY Pr");
    p->Open();
    for (; !p->Eof(); p->Next())
        NukListBoxNoDb1->addItem(p->FieldByName(QStringLiteral("Teur")).AsString(),
                                 p->FieldByName(QStringLiteral("Pr")).AsString());
    NukListBoxNoDb2->clear();
    // "All suppliers" is an invalid QVariant, because supplier keys are integers; the project and
    // user lists use an empty string. Filter() and MakeReport rely on this difference, testing
    // isNull for one and isEmpty for the others.
    NukListBoxNoDb2->addItem(QStringLiteral("<כולם>"), QVariant());
    auto s = CreateSpeedQuery(m_dm.DB);
    // The inner IS NOT NULL matters: a single NULL in a NOT IN list makes the test unknown for
    // each supplier not in that list, and the query would return no suppliers.
    s->SQL << QStringLiteral("SELECT Spk,Name FROM Spk WHERE Spk NOT IN (SELECT Spk FROM SpkToSpkHH WHERE Sug_IsSpk=0 "
                             "AND Spk IS NOT NULL) ORDER BY Name");
    s->Open();
    for (; !s->Eof(); s->Next())
        NukListBoxNoDb2->addItem(s->FieldByName(QStringLiteral("Name")).AsString(),
                                 int(s->FieldByName(QStringLiteral("Spk")).AsInteger()));
    NukListBoxNoDb3->clear();
    NukListBoxNoDb3->addItem(QStringLiteral("<כולם>"), QString());
    auto u = CreateSpeedQuery(m_dm.DB);
    u->SQL << QStringLiteral("SELECT UserName,FullName FROM Users ORDER BY UserName");
    u->Open();
    for (; !u->Eof(); u->Next()) {
        const QString name = u->FieldByName(QStringLiteral("UserName")).AsString();
        const QString full = u->FieldByName(QStringLiteral("FullName")).AsString();
        // The full name is for display only; the item's data is the user name, which is what the
        // filter compares. Users without a full name show their user name.
        NukListBoxNoDb3->addItem(full.isEmpty() ? name : full, name);
    }
    // findData returns -1 for a value no longer listed, and qMax turns that into 0, the "all"
    // entry. A project that was at index 5 and is now at 7 is found at 7; one that was removed
    // falls back to 0.
    NukListBoxNoDb1->setCurrentIndex(qMax(0, NukListBoxNoDb1->findData(pr)));
    NukListBoxNoDb2->setCurrentIndex(spk.isNull() ? 0 : qMax(0, NukListBoxNoDb2->findData(spk)));
    NukListBoxNoDb3->setCurrentIndex(qMax(0, NukListBoxNoDb3->findData(user)));
    m_loading = false;
}

// Applies the caller's settings, then loads. The lists must be filled before Filter() is
// consulted, and the unbounded choice must be resolved before ReloadZudevu runs the query.
void TSpkZudevu::PrepareShow()
{
    if (TQuery *spk = m_dm.Tb_Spk)
        spk->SetReadOnlySet(!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateSpk")) || m_dm.IsCustomer1000Or1070());
    if (TnukColumn *prc = NukGrid2->ColumnByField(QStringLiteral("Prc"))) {
        // Users with role 1 do not see prices in the lines grid; ApplyColumns is needed for the
        // changed visibility to take effect.
        prc->Visible = Role != 1;
        NukGrid2->ApplyColumns();
    }
    SpeedButton1->setVisible(!DeleteHidden);
    fillLists();
    // All three lists start on "all" at the first show, so the project is narrowed here if the
    // filter counts as unbounded, without the refusal message, because the user has not chosen
    // anything yet.
    if (TSpkZudevuOrders::IsUnboundedChoice(Filter()))
        moveOffAllProjects();
    ReloadZudevu();
    WidenGridColumnsToFit(*NukGrid1);
    WidenGridColumnsToFit(*NukGrid2);
}

TSpkZudevuOrders::TFilter TSpkZudevu::Filter() const
{
    TSpkZudevuOrders::TFilter f;
    // checkedId() is -1 when no button is checked; qMax makes that 0, the first date choice.
    f.Date = TSpkZudevuOrders::TDateChoice(qMax(0, RadioGroup1->checkedId()));
    f.Chosen = DateTimePicker1->date();
    f.Pr = NukListBoxNoDb1->currentData().toString();
    f.Spk = NukListBoxNoDb2->currentData();
    f.HufakBy = NukListBoxNoDb3->currentData().toString();
    f.SlowNet = SlowNet;
    return f;
}

// Selects entry 1, the first real project in Pr order, since entry 0 is "all". When the user has
// no permitted project the list holds only entry 0, the choice cannot move, and the user is told
// and false returned.
bool TSpkZudevu::moveOffAllProjects()
{
    m_loading = true;
    if (NukListBoxNoDb1->count() > 1)
        NukListBoxNoDb1->setCurrentIndex(1);
    m_loading = false;
    if (NukListBoxNoDb1->currentData().toString().isEmpty()) {
        m_dm.Ui().ShowMessage(QStringLiteral("משתמש מוגבל. נא פנה למנהל מערכת."));
        return false;
    }
    return true;
}

// List changes pass true and explain the correction; date clicks pass false and correct it
// silently. ReloadZudevu reads Filter() again, so it sees the project chosen here.
void TSpkZudevu::choiceChanged(bool withMessage)
{
    if (TSpkZudevuOrders::IsUnboundedChoice(Filter())) {
        moveOffAllProjects();
        if (withMessage)
            m_dm.Ui().ShowMessage(QString::fromUtf8(kRefused));
    }
    ReloadZudevu();
}

// Reopens the order list for the present filter. The condition and the bound values must come from
// the same snapshot, or the parameters named in the text and those given values could differ.
void TSpkZudevu::ReloadZudevu()
{
    Tb_Zudevu->Close();
    Tb_SpkZudevu->Close();
    const TSpkZudevuOrders::TFilter f = Filter();
    // The outer joins keep an order in the list even when its project or supplier row is gone; its
    // name column is then empty.
    Tb_SpkZudevu->SetSQL({QStringLiteral("SELECT a.*,b.Teur as LookPr,c.Name as LookSpk FROM SpkZudevu a LEFT OUTER "
                                         "JOIN Pr b ON (a.Pr=b.Pr) LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)"),
                          QStringLiteral("WHERE ") + m_orders.Condition(f), QStringLiteral("ORDER BY a.Tar,a.Num")});
    TSpkZudevuOrders::Bind(*Tb_SpkZudevu, f);
    Tb_SpkZudevu->Open();
    // Also covers an empty result, where the buttons must be disabled and the previous order's
    // lines must not remain.
    UpdateButtons();
}

// Copies the key out of the row, so it stays usable after the table is closed and reopened. When
// false is returned, key is left untouched.
bool TSpkZudevu::CurrentOrder(TSpkOrderKey &key) const
{
    if (!Tb_SpkZudevu->Active() || Tb_SpkZudevu->IsEmpty())
        return false;
    key.Pr = Tb_SpkZudevu->FieldByName(QStringLiteral("Pr")).AsString();
    key.Spk = int(Tb_SpkZudevu->FieldByName(QStringLiteral("Spk")).AsInteger());
    key.Num = int(Tb_SpkZudevu->FieldByName(QStringLiteral("Num")).AsInteger());
    return true;
}

bool TSpkZudevu::CurrentCancelled() const
{
    return Tb_SpkZudevu->Active() && !Tb_SpkZudevu->IsEmpty()
           && Tb_SpkZudevu->FieldByName(QStringLiteral("Mevutal")).AsInteger() != 0;
}

void TSpkZudevu::UpdateButtons()
{
    TSpkOrderKey key;
    const bool has = CurrentOrder(key);
    const bool cancelled = CurrentCancelled();
    SpeedButton3->setText(cancelled ? QStringLiteral("שיחזור\nהזמנה") : QStringLiteral("ביטול\nהזמנה"));
    // The test of has comes first, so HufakBy is read only when there is a row.
    const bool may = has && TSpkZudevuOrders::MayManage(Role, Tb_SpkZudevu->FieldByName(QStringLiteral("HufakBy")).AsString(),
                                                         m_dm.Ui().UserName());
    SpeedButton1->setEnabled(may);
    // For customers 1000 and 1070 a cancelled order cannot be restored. There, a manageable
    // cancelled order has the delete button enabled and this one disabled; a live order has both
    // enabled.
    SpeedButton3->setEnabled(may && !(cancelled && m_dm.IsCustomer1000Or1070()));
    SpeedButton7->setEnabled(has);
    ShowOrderLines();
}

// Reloads only the lower grid, for the key of the current order. With no order it leaves the query
// closed, so the grid shows nothing. RemoveLinesClick uses it alone, as removing lines leaves the
// order list in place.
void TSpkZudevu::ShowOrderLines()
{
    Tb_Zudevu->Close();
    TSpkOrderKey key;
    if (!CurrentOrder(key)) {
        SpeedButton2->setEnabled(false);
        return;
    }
    Tb_Zudevu->SetSQL({TSpkZudevuOrders::LinesSql()});
    Tb_Zudevu->ParamByName(QStringLiteral("Num")).SetAsInteger(key.Num);
    Tb_Zudevu->ParamByName(QStringLiteral("Spk")).SetAsInteger(key.Spk);
    Tb_Zudevu->ParamByName(QStringLiteral("Pr")).SetAsString(key.Pr);
    Tb_Zudevu->Open();
    SpeedButton2->setEnabled(!Tb_Zudevu->IsEmpty());
}

QList<int> TSpkZudevu::ChosenLineOrds() const
{
    QList<int> ords;
    TDataSet &ds = *Tb_Zudevu;
    if (!ds.Active() || ds.IsEmpty())
        return ords;
    const QList<TBookmark> selected = NukGrid2->SelectedRows();
    // With fewer than two rows selected the current line is used, even if the one selected row is
    // another. With rows 4 and 9 selected, both are returned and the current line counts only if
    // it is among them.
    if (selected.size() < 2) {
        ords << int(ds.FieldByName(QStringLiteral("Ord")).AsInteger());
        return ords;
    }
    // Reading the selected rows moves the dataset's cursor, so the position is remembered and
    // restored afterwards. Bookmarks that are no longer valid are skipped.
    const TBookmark here = ds.GetBookmark();
    for (const TBookmark b : selected) {
        if (!ds.BookmarkValid(b))
            continue;
        ds.GotoBookmark(b);
        ords << int(ds.FieldByName(QStringLiteral("Ord")).AsInteger());
    }
    if (ds.BookmarkValid(here))
        ds.GotoBookmark(here);
    return ords;
}

// Reloading loses the place in the list, so the order is looked up again by its full key. The
// values must follow the order of the field names.
void TSpkZudevu::reopenAt(const TSpkOrderKey &key)
{
    ReloadZudevu();
    Tb_SpkZudevu->Locate(QStringLiteral("Pr;Spk;Num"), QVariantList{key.Pr, key.Spk, key.Num});
    UpdateButtons();
}

void TSpkZudevu::DeleteOrderClick()
{
    TSpkOrderKey key;
    // The method can also be called directly, so the button's state is checked again here as the
    // permission to delete.
    if (!CurrentOrder(key) || !SpeedButton1->isVisible() || !SpeedButton1->isEnabled())
        return;
    if (m_orders.DeleteOrder(key))
        ReloadZudevu();
}

void TSpkZudevu::RemoveLinesClick()
{
    TSpkOrderKey key;
    // Deliberately tests the delete button: taking lines out of an order needs the same right as
    // deleting it.
    if (!CurrentOrder(key) || !SpeedButton1->isVisible() || !SpeedButton1->isEnabled())
        return;
    if (m_orders.RemoveLines(key, ChosenLineOrds()))
        ShowOrderLines();
}

void TSpkZudevu::CancelRestoreClick()
{
    TSpkOrderKey key;
    if (!CurrentOrder(key) || !SpeedButton3->isEnabled())
        return;
    // One button does both jobs, depending on the current row's flag. On success the list is
    // reloaded at the same order, so the flag and the button's caption change together.
    const bool done = CurrentCancelled() ? m_orders.RestoreOrder(key) : m_orders.CancelOrder(key);
    if (done)
        reopenAt(key);
}

void TSpkZudevu::CopyClick()
{
    TSpkOrderKey key;
    if (!CurrentOrder(key))
        return;
    // Copying needs only a current order, not the right to manage it, and this window is not
    // reloaded afterwards.
    m_orders.CopyLines(key, ChosenLineOrds());
}

void TSpkZudevu::ReceivedClick()
{
    if (!Tb_Zudevu->Active() || Tb_Zudevu->IsEmpty())
        return;
    ShowReceived(int(Tb_Zudevu->FieldByName(QStringLiteral("Ord")).AsInteger()),
                 Tb_Zudevu->FieldByName(QStringLiteral("Pr")).AsString());
}

// Builds the report in one of two ways: for the whole filter or for the current order's key. It
// returns null only when one order is wanted and there is none, so callers test the result before
// previewing.
std::unique_ptr<TOrderRep> TSpkZudevu::MakeReport(bool all, bool byOrd, bool english) const
{
    auto rep = std::make_unique<TOrderRep>(m_dm.DB);
    const TSpkZudevuOrders::TFilter f = Filter();
    TSpkOrderKey key;
    if (all) {
        // Keeps only lines that belong to a supplier order and to a project the user may see, even
        // with "all projects" chosen. With supplier 12 as the only list choice, the text gains
        // just "a.Spk=:Spk", followed by the date test if there is one.
        QStringList parts{QStringLiteral("a.SpkOrder IS NOT NULL AND a.Pr IN (SELECT Pr FROM Pr WHERE ")
                          + m_dm.ProjectCondition() + QLatin1Char(')')};
        if (!f.Spk.isNull())
            parts << QStringLiteral("a.Spk=:Spk");
        if (!f.HufakBy.isEmpty())
            parts << QStringLiteral("a.HufakBy=:HufakBy");
        if (!f.Pr.isEmpty())
            parts << QStringLiteral("a.Pr=:Pr");
        // The date is tested on the report's b alias, while the other conditions apply to the
        // lines under a.
        const QString date = TSpkZudevuOrders::DateCondition(f, QStringLiteral("b."));
        if (!date.isEmpty())
            parts << date;
        rep->SetCondition(parts.join(QStringLiteral(" AND ")));
        TSpkZudevuOrders::Bind(*rep->Query, f);
    } else {
        if (!CurrentOrder(key))
            return nullptr;
        rep->SetCondition(QStringLiteral("a.SpkOrder=:Num AND a.Pr=:Pr AND a.Spk=:Spk"));
        if (CurrentCancelled()) {
            // A cancelled order prints its saved lines.
            QStringList lines = rep->Query->SQL.Lines();
            for (QString &l : lines) {
                const int at = l.indexOf(QLatin1String("Zudevu a"), 0, Qt::CaseInsensitive);
                if (at >= 0) {
                    // The 8 is the length of "Zudevu a", so "FROM Zudevu a" becomes "FROM
                    // ZudevuDeleted a". The alias survives, and the conditions and sorting on a.
                    // keep working. Only the first match is replaced.
                    l.replace(at, 8, QStringLiteral("ZudevuDeleted a"));
                    break;
                }
            }
            rep->Query->SetSQL(lines);
        }
        rep->Query->ParamByName(QStringLiteral("Num")).SetAsInteger(key.Num);
        rep->Query->ParamByName(QStringLiteral("Pr")).SetAsString(key.Pr);
        rep->Query->ParamByName(QStringLiteral("Spk")).SetAsInteger(key.Spk);
    }
    if (byOrd) {
        QStringList lines = rep->Query->SQL.Lines();
        // Overwrites the last line of the report's statement, so that text must keep its ORDER BY
        // alone on its final line.
        lines.last() = QStringLiteral("ORDER BY a.Pr,a.Spk,a.SpkOrder,a.Ord");
        rep->Query->SetSQL(lines);
    }
    rep->PrintEnglish = english;
    m_dm.SetUpOrderRep(*rep);
    return rep;
}

void TSpkZudevu::PrintZudevu(bool byOrd)
{
    const int choice = AskPrintChoice();
    if (choice < 0)
        return;
    // Disabled so that a second press cannot start another printout while this one is being built
    // or previewed.
    SpeedButton7->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restoring in a destructor covers every way out: a null report, a finished preview, or an
    // exception on its way to guarded. Without it, an error would leave the wait cursor on.
    struct Restore
    {
        QPushButton *b;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            b->setEnabled(true);
        }
    } restore{SpeedButton7};
    auto rep = MakeReport(choice == 1, byOrd, false);
    if (rep)
        PreviewReport(*rep);
}

void TSpkZudevu::PrintEnglishClick()
{
    // The English printout is for the current order only, in the report's usual sorting, so no
    // print choice is asked.
    auto rep = MakeReport(false, false, true);
    if (rep)
        PreviewReport(*rep);
}

} // namespace Zudevu
