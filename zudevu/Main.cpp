// The site-orders window's frame: its menus, filter bar and buttons built,
// the guard every step runs in, the buttons' state, where the cursor goes,
// and the keys of the filter bar and the details boxes. The concerns of the
// window each have their source: MainGrid (the grid), MainDetails (the
// details panel), MainShow (set up and shown), MainList (filter and
// refresh), MainLine (the line's steps), MainOrders (supplier orders),
// MainReports (printouts), MainFiles (files, contacts and mails).
#include "Main.h"
#include "SyncForm.h"
#include "ZudevuPreRep.h"
#include "ZudevuRep.h"

#include "DM.h"
#include "LineEntry.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"

#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/AboutForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Zudevu {

// Puts the window together over the data module's Tb_Zudevu and routes what the user does to the
// line steps and the list refresh. The handlers that work on the line or the list run inside
// guarded(), which deals with failures and afterwards moves the cursor and sets the buttons. The
// edit state is not stored here: it is read from the dataset each time, and the dataset's signals
// call updateButtons too. A step asks for a cursor move by leaving a name in the line entry's
// FocusTarget, which applyFocus takes once. Shortcut keys and the project list's refill go through
// eventFilter, before the widget sees the event.
TMain::TMain(TDM &dm, QTimer *refreshTimer, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_entry(std::make_unique<TLineEntry>(dm))
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("הזמנות אתר"));
    setLayoutDirection(Qt::RightToLeft);
    IsActive = [this] { return isActiveWindow(); };
    ExecPreRep = [](TZudevuPreRep &dialog) { return dialog.exec() == QDialog::Accepted; };
    PreviewZudevuRep = [](TZudevuRep &rep) { rep.PreviewModal(); };
    buildMenus();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    // These builders append to one vertical layout, so their order is the order on screen. The
    // handler of DetailsBtn reads DetailsPanel only when the button is toggled, so nothing may
    // toggle it before the panel exists.
    buildFilterBar(layout);
    buildButtons(layout);
    buildGrid(layout);
    buildDetails(layout);
    buildLowerPanels(layout);
    setCentralWidget(central);
    setAcceptDrops(true);

    // A timer that was passed in keeps its owner and its interval; the window's own is its child
    // and ticks every 30000 ms once started. Nothing in this constructor body starts it.
    RefreshTimer = refreshTimer ? refreshTimer : new QTimer(this);
    if (!refreshTimer)
        RefreshTimer->setInterval(30000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { guarded([this] { RefreshTick(); }); });
    // The buttons depend on the edit state, the current line and whether there are lines at all,
    // and each can change without a click in this window, so all three signals are followed.
    connect(m_dm.Ds_Zudevu, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    connect(m_dm.Ds_Zudevu, &TDataSource::dataChanged, this, [this] { updateButtons(); });
    connect(m_dm.Ds_Zudevu, &TDataSource::dataSetChanged, this, [this] { updateButtons(); });
    updateButtons();
}

// Defined here because the unique_ptr member needs the complete TLineEntry to delete it, and the
// header only declares that class.
TMain::~TMain() = default;

TField &TMain::lineField(const char *name) const
{
    return m_dm.Tb_Zudevu->FieldByName(QLatin1String(name));
}

// A line being inserted counts as edited; in any other state, browsing included, the answer is
// false.
bool TMain::lineEditing() const
{
    const TDataSetState s = m_dm.Tb_Zudevu->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

// Keeps exceptions from leaving a Qt slot, which the event loop does not support. NukAbort ends
// the step quietly, since it stands for a refusal or cancel already told; its handler must stay
// ahead of the general one. Other standard exceptions are shown.
void TMain::guarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
    // Reached after a failed step as well, so a cursor target set before the failure is still used
    // and the buttons match the state the step left behind.
    applyFocus();
    updateButtons();
}

void TMain::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("קובץ"));
    OfflineAction = file->addAction(QStringLiteral("עבודה לא מקוונת"));
    OfflineAction->setCheckable(true);
    // triggered comes from the user's choice and not from setChecked, so code may set the check
    // mark without calling SetOffline again.
    connect(OfflineAction, &QAction::triggered, this, [this](bool on) { SetOffline(on); });
    file->addSeparator();
    ExitAction = file->addAction(QStringLiteral("יציאה"));
    connect(ExitAction, &QAction::triggered, this, &QWidget::close);
    QMenu *tools = menuBar()->addMenu(QStringLiteral("כלים"));
    SyncAction = tools->addAction(QStringLiteral("סינכרון נתונים"));
    connect(SyncAction, &QAction::triggered, this, [this] {
        guarded([this] {
            TSyncForm form(m_dm, this);
            form.exec();
        });
    });
    tools->setToolTipsVisible(true);
    QMenu *view = menuBar()->addMenu(QStringLiteral("תצוגה"));
    QMenu *projects = view->addMenu(QStringLiteral("רשימת פרויקטים"));
    ShowInactiveAction = projects->addAction(QStringLiteral("הצג לא פעילים"));
    ShowInactiveAction->setCheckable(true);
    // The whole show step runs again, not just a refill of the project box.
    connect(ShowInactiveAction, &QAction::triggered, this, [this] { guarded([this] { ShowWindow(); }); });
    QMenu *help = menuBar()->addMenu(QStringLiteral("עזרה"));
    help->addSeparator();
    AboutAction = help->addAction(QStringLiteral("אודות"));
    connect(AboutAction, &QAction::triggered, this, [this] {
        OrdersProgram::TAboutForm about(this);
        about.exec();
    });
}

void TMain::buildFilterBar(QVBoxLayout *layout)
{
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("פרויקט"), this));
    PrBox = new QComboBox(this);
    PrBox->setObjectName(QStringLiteral("PrBox"));
    PrBox->setMinimumWidth(180);
    bar->addWidget(PrBox);

    auto *statusBox = new QGroupBox(QStringLiteral("סטטוס"), this);
    auto *sl = new QHBoxLayout(statusBox);
    sl->setContentsMargins(4, 0, 4, 0);
    StatusGroup = new QButtonGroup(this);
    const char *statuses[] = {"כולם", "חדש", "מאושר", "הוזמן", "התקבל"};
    // The button ids are the positions in the list above, 0 for all up to 4 for received.
    // statusClicked gets this id, and LastStatusIndex starts at 1, the "new" status. Reordering
    // the captions changes the meaning of the ids.
    for (int i = 0; i < 5; ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(statuses[i]), statusBox);
        StatusGroup->addButton(r, i);
        StatusButtons << r;
        sl->addWidget(r);
    }
    // The status and its two groups on a second row: one row would not fit
    // a 1366-pixel screen.
    auto *bar2 = new QHBoxLayout;
    bar2->addWidget(statusBox);

    // Creates one group of choices and stores box and group through the references to the member
    // pointers. The ids follow the order of the items, so 0 is "all", the choice checked at the
    // start. idClicked answers only user clicks, so setting that default refreshes nothing.
    auto group = [this](QGroupBox *&box, QButtonGroup *&g, const char *title, std::initializer_list<const char *> items) {
        box = new QGroupBox(QString::fromUtf8(title), this);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(4, 0, 4, 0);
        g = new QButtonGroup(this);
        int i = 0;
        for (const char *t : items) {
            auto *r = new QRadioButton(QString::fromUtf8(t), box);
            g->addButton(r, i++);
            l->addWidget(r);
        }
        g->button(0)->setChecked(true);
        connect(g, &QButtonGroup::idClicked, this, [this](int) { guarded([this] { filterChanged(); }); });
        return box;
    };
    bar2->addWidget(group(LinkedBox, LinkedGroup, "מקושר לספק", {"הכל", "כן", "לא"}));
    bar2->addWidget(group(ReceivedBox, ReceivedGroup, "כמות שהתקבלה", {"הכל", "מלאה", "חלקית"}));
    bar2->addStretch();

    bar->addWidget(new QLabel(QStringLiteral("חודש"), this));
    MonthBox = new QComboBox(this);
    MonthBox->setObjectName(QStringLiteral("MonthBox"));
    MonthBox->setMinimumWidth(150);
    bar->addWidget(MonthBox);
    MineBox = new QCheckBox(QStringLiteral("שלי"), this);
    bar->addWidget(MineBox);

    auto *orderBox = new QGroupBox(QStringLiteral("הזמנות ספק"), this);
    auto *ol = new QHBoxLayout(orderBox);
    ol->setContentsMargins(4, 0, 4, 0);
    OrderChoiceGroup = new QButtonGroup(this);
    OrderAll = new QRadioButton(QStringLiteral("כולם"), orderBox);
    OrderChosen = new QRadioButton(QStringLiteral("בחירה"), orderBox);
    OrderFromDate = new QRadioButton(QStringLiteral("מתאריך"), orderBox);
    OrderDateEdit = new QLineEdit(orderBox);
    OrderDateEdit->setObjectName(QStringLiteral("OrderDateEdit"));
    OrderDateEdit->setFixedWidth(80);
    // Starting with today means the date choice has a valid date before the user types one. The
    // checks below parse the same format, so the three places must change together.
    OrderDateEdit->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    OrderChoiceGroup->addButton(OrderAll, 0);
    OrderChoiceGroup->addButton(OrderChosen, 1);
    OrderChoiceGroup->addButton(OrderFromDate, 2);
    OrderAll->setChecked(true);
    ol->addWidget(OrderAll);
    ol->addWidget(OrderChosen);
    ChooseOrderBtn = new QToolButton(orderBox);
    ChooseOrderBtn->setObjectName(QStringLiteral("ChooseOrderBtn"));
    ChooseOrderBtn->setText(QStringLiteral("..."));
    ol->addWidget(ChooseOrderBtn);
    connect(ChooseOrderBtn, &QToolButton::clicked, this, [this] { guarded([this] { ChooseSpkOrderClick(); }); });
    ol->addWidget(OrderFromDate);
    ol->addWidget(OrderDateEdit);
    bar->addWidget(orderBox);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addLayout(bar2);

    // currentIndexChanged also fires when code fills the box or sets its index. Busy lets such
    // code work without a refresh for every step; the month box follows the same rule.
    connect(PrBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!Busy)
            guarded([this] { filterChanged(); });
    });
    connect(MonthBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!Busy)
            guarded([this] { filterChanged(); });
    });
    // clicked is sent for the user's click but not for setChecked, so no Busy test is needed here.
    connect(MineBox, &QCheckBox::clicked, this, [this] { guarded([this] { filterChanged(); }); });
    connect(StatusGroup, &QButtonGroup::idClicked, this, [this](int id) { guarded([this, id] { statusClicked(id); }); });
    connect(OrderChoiceGroup, &QButtonGroup::idClicked, this, [this](int id) {
        guarded([this, id] {
            // Choosing an order needs the browser, so that step takes over and the plain refresh
            // below is skipped.
            if (id == 1) {
                ChooseSpkOrderClick();
                return;
            }
            // Text such as 31/02/2024 has the right shape but is no date; the choice then returns
            // to "all" instead of refreshing with it.
            if (id == 2 && !QDate::fromString(OrderDateEdit->text(), QStringLiteral("dd/MM/yyyy")).isValid()) {
                OrderAll->setChecked(true);
                return;
            }
            RefreshZudevu();
        });
    });
    OrderDateEdit->installEventFilter(this);
    PrBox->installEventFilter(this);
    // Sent on Enter and when the box loses focus. A bad date is told and the cursor brought back;
    // a good one refreshes the list only while the date choice is the checked one.
    connect(OrderDateEdit, &QLineEdit::editingFinished, this, [this] {
        guarded([this] {
            if (!QDate::fromString(OrderDateEdit->text(), QStringLiteral("dd/MM/yyyy")).isValid()) {
                m_dm.Ui().ShowMessage(QStringLiteral("תאריך לא חוקי"));
                OrderDateEdit->setFocus();
                return;
            }
            if (OrderFromDate->isChecked())
                RefreshZudevu();
        });
    });
}

void TMain::buildButtons(QVBoxLayout *layout)
{
    auto *bar = new QHBoxLayout;
    // Fills the member through the reference and returns the button, so it can be created and
    // connected in one expression. The calls' order is the order in the bar.
    auto button = [this, bar](QPushButton *&b, const char *name, const char *caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        // A click leaves the cursor in the grid or details box where it was. That box therefore
        // sends no editingFinished from the click, so a step must not count on it.
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    connect(button(NewBtn, "NewBtn", "חדש"), &QPushButton::clicked, this, [this] { guarded([this] { NewLine(); }); });
    connect(button(EditBtn, "EditBtn", "עדכן"), &QPushButton::clicked, this, [this] { guarded([this] { EditLine(); }); });
    connect(button(DeleteBtn, "DeleteBtn", "מחק"), &QPushButton::clicked, this, [this] { guarded([this] { DeleteLine(); }); });
    connect(button(SaveBtn, "SaveBtn", "שמור"), &QPushButton::clicked, this, [this] { guarded([this] { PostLine(); }); });
    connect(button(CancelBtn, "CancelBtn", "בטל"), &QPushButton::clicked, this, [this] { guarded([this] { CancelLine(); }); });
    button(DetailsBtn, "DetailsBtn", "פרטים>>")->setCheckable(true);
    // toggled, unlike clicked, also answers setChecked, which is how FocusField opens the panel
    // from code.
    connect(DetailsBtn, &QPushButton::toggled, this, [this](bool on) { DetailsPanel->setVisible(on); });
    connect(button(SpkOrdersBtn, "SpkOrdersBtn", "הזמנות ספק"), &QPushButton::clicked, this,
            [this] { guarded([this] { SpkOrdersClick(); }); });
    connect(button(SearchSpkItemBtn, "SearchSpkItemBtn", "חיפוש פריט ספק"), &QPushButton::clicked, this,
            [this] { guarded([this] { SupplierItemSearchClick(); }); });
    connect(button(ProduceBtn, "ProduceBtn", "הפקת הזמנות"), &QPushButton::clicked, this,
            [this] { guarded([this] { ProduceOrdersClick(); }); });
    connect(button(CopyBtn, "CopyBtn", "העתק"), &QPushButton::clicked, this, [this] { guarded([this] { CopyLineClick(); }); });
    connect(button(PrintBtn, "PrintBtn", "הדפס"), &QPushButton::clicked, this,
            [this] { guarded([this] { PrintReportClick(); }); });
    connect(button(MailBtn, "MailBtn", "דואר"), &QPushButton::clicked, this,
            [this] { guarded([this] { RequesterMailClick(); }); });
    MailBtn->setToolTip(QStringLiteral("דואר לדורש"));
    bar->addStretch();
    connect(button(ExitBtn, "ExitBtn", "יציאה"), &QPushButton::clicked, this, &QWidget::close);
    layout->addLayout(bar);
}

void TMain::updateButtons()
{
    // Calls can come before buildButtons has run. The other buttons used here are made in that
    // same method, so one test covers them; LastPrcEdit has its own test below.
    if (!SaveBtn)
        return;
    const bool edit = lineEditing();
    SaveBtn->setVisible(edit);
    CancelBtn->setVisible(edit);
    // Edit, delete and copy need an existing line and no edit in progress; save and cancel are
    // visible only during an edit.
    const bool any = m_dm.Tb_Zudevu->Active() && !m_dm.Tb_Zudevu->IsEmpty();
    EditBtn->setEnabled(any && !edit);
    DeleteBtn->setEnabled(any && !edit);
    CopyBtn->setEnabled(any && !edit);
    // A price above the last one paid shows on the last-price box in red.
    if (LastPrcEdit) {
        // A last price of 0 counts as none. With a last price of 50, a price of 55 turns the box
        // red while 50 or 40 leaves it grey; with 0, a price of 12 stays grey. On an empty list
        // last is 0, so Prc is not read.
        const double last = any ? lineField("LastPrc").AsFloat() : 0;
        const bool above = last != 0 && lineField("Prc").AsFloat() > last;
        QPalette p = LastPrcEdit->palette();
        p.setColor(QPalette::Base, above ? QColor(Qt::red) : QColor(192, 192, 192));
        LastPrcEdit->setPalette(p);
    }
}

void TMain::FocusField(const QString &field)
{
    if (field.isEmpty())
        return;
    if (field == QLatin1String("details")) {
        // The panel must be visible before its box can take the cursor; checking the button shows
        // it.
        if (!DetailsBtn->isChecked())
            DetailsBtn->setChecked(true);
        KamEdit->setFocus();
        return;
    }
    QString name = field;
    // The project is asked for as Pr, but the grid column looked up for it is LookPr.
    if (name == QLatin1String("Pr"))
        name = QStringLiteral("LookPr");
    // When the column is missing or hidden, the cursor stays where it is.
    if (TnukColumn *c = NukGrid1->ColumnByField(name); c && c->Visible) {
        NukGrid1->setFocus();
        NukGrid1->SetSelectedIndex(c->Index());
    }
}

void TMain::applyFocus()
{
    if (!m_entry->FocusTarget.isEmpty()) {
        // Copied and cleared first: moving the focus can set off handlers that run guarded() and
        // come back here, and they must not find the same target again.
        const QString target = m_entry->FocusTarget;
        m_entry->FocusTarget.clear();
        FocusField(target);
    }
}

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched == OrderDateEdit) {
        // Entering the date box selects the date choice. setChecked sends no idClicked, so the
        // list waits until the date is finished.
        OrderFromDate->setChecked(true);
    } else if (watched == PrBox && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        // Projects opened in the main program since this one started are
        // listed when the list opens; the chosen one stays chosen.
        const auto *key = static_cast<QKeyEvent *>(event);
        // The event is a key event unless it is a mouse press, so the press is tested first and
        // key is read only after that. The event still goes on to the box, which opens with the
        // refilled list.
        if (event->type() == QEvent::MouseButtonPress || key->key() == Qt::Key_F4
            || ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && (key->modifiers() & Qt::AltModifier))) {
            // Refilling changes the box's index, and without the block that would run
            // filterChanged.
            const QSignalBlocker block(PrBox);
            guarded([this] { fillProjects(); });
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // Only edit boxes placed directly in the details panel get these keys; moving one into a
        // nested container would turn them off.
        if (edit && edit->parentWidget() == DetailsPanel) {
            const bool supplierBox = edit == SpkNameEdit || edit == ItemSpkEdit || edit == ItemSpkTeurEdit
                                     || edit == ItemSpkYmEdit;
            TDataSet &line = *m_dm.Tb_Zudevu;
            if (key->key() == Qt::Key_Insert) {
                // The key does not move the focus, so the signal is sent by hand to let its
                // listeners take the typed text before the line is posted.
                edit->editingFinished();
                guarded([&line] {
                    if (line.State() == TDataSetState::dsEdit || line.State() == TDataSetState::dsInsert)
                        line.Post();
                });
                return true;
            }
            // Alt+Down opens the supplier pick in the four supplier boxes only; in the other boxes
            // it passes on unchanged.
            if (supplierBox && key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
                guarded([this] { SupplierPickClick(); });
                return true;
            }
            if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && !(key->modifiers() & Qt::AltModifier)) {
                // Sent before moving, so the typed text is handled while the line it belongs to is
                // still current.
                edit->editingFinished();
                guarded([&line, key] { key->key() == Qt::Key_Down ? line.Next() : line.Prior(); });
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain::closeEvent(QCloseEvent *event)
{
    // Closing does not by itself destroy the window, so a running timer could go on refreshing the
    // list behind it. A timer that was passed in is stopped too.
    RefreshTimer->stop();
    QMainWindow::closeEvent(event);
}

} // namespace Zudevu
