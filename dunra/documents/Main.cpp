/*
 * Runs the main window for delivery notes, invoices and supplier bills: one stacked view at a
 * time, filtered by project, supplier and month. The chosen project and supplier are not kept in
 * fields. They are the current rows of Tb_Pr and Tb_Spk, so code that moves those cursors also
 * moves the filter. A click goes through SwitchView, which fills the month boxes and calls
 * RefreshView. Document actions open the record, run a form callback, then reload the lists and
 * find the row again. FormShow applies the user's rights and opens the lists, so it has to run
 * before the views are used.
 */
#include "Main.h"

#include "DM.h"
#include "DunraUi.h"
#include "InvoiceRules.h"
#include "NoteRules.h"
#include "TmFrame.h"
#include "BillFrame.h"
#include "BillRules.h"
#include "HmFrame.h"
#include "LaunchRequest.h"
#include "MainWindowServices.h"
#include "RowValues.h"
#include "core/data/SpeedQuery.h"
#include "EishurHm.h"
#include "GuardedAction.h"

#include "business/CustomerNumber.h"
#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SyncLib.h"
#include "platform/base/NukError.h"
#include "platform/base/UrlProtocol.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/SpeedButton.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Dunra {

namespace {

// The parent owns the button and deletes it. The object name is set apart from the caption because
// the caption changes with the interface language.
TSpeedButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TSpeedButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel *label(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

} // namespace

// The order matters here: the frames are built before the signals that reach them are connected,
// and the data module and services are held by reference, so both must outlive the window. Nothing
// is loaded yet; FormShow does that.
TMain::TMain(TDM &dm, TMainWindowServices &services, TInvoiceFormServices &formServices, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_services(services), m_formServices(formServices)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(LangText("Delivery notes - invoices", "תעודות משלוח - חשבוניות"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *root = new QVBoxLayout(this);

    // --- views and document buttons
    auto *top = new QHBoxLayout;
    HeaderLabel = label(this, LangText("Nuk Systems", "נוק מערכות"));
    SpeedButton1 = button(this, "SpeedButton1", LangText("Delivery\nnotes", "תעודות\nמשלוח"));
    SpeedButton2 = button(this, "SpeedButton2", LangText("Invoices", "חשבוניות"));
    SpeedButton8 = button(this, "SpeedButton8", LangText("Supplier\nbill", "חשבון\nספק"));
    // An exclusive group keeps one view button down at a time. Checking a button from code
    // therefore releases the other two, but it does not emit clicked, so SwitchView has to be
    // called as well.
    auto *views = new QButtonGroup(this);
    views->setExclusive(true);
    for (TSpeedButton *b : {SpeedButton1, SpeedButton2, SpeedButton8}) {
        b->setCheckable(true);
        views->addButton(b);
        top->addWidget(b);
    }
    SpeedButton1->setChecked(true);
    top->addSpacing(20);
    SpeedButton5 = button(this, "SpeedButton5", LangText("New", "חדש"));
    SpeedButton4 = button(this, "SpeedButton4", LangText("Update", "עדכן"));
    SpeedButton10 = button(this, "SpeedButton10", LangText("Delete", "מחק"));
    SpeedButton11 = button(this, "SpeedButton11", LangText("Details >>", "פרוט >>"));
    SpeedButton11->setCheckable(true);
    // Checked before the toggled signal is connected further down, because TmFrame does not exist
    // yet at this point. SwitchView hands the state to the frame later.
    SpeedButton11->setChecked(true);
    for (TSpeedButton *b : {SpeedButton5, SpeedButton4, SpeedButton10, SpeedButton11})
        top->addWidget(b);
    top->addStretch(1);
    top->addWidget(HeaderLabel);
    root->addLayout(top);

    // --- filters
    auto *filters = new QHBoxLayout;
    filters->addWidget(label(this, LangText("Project", "פרויקט")));
    NukListBoxNoDb1 = new TNukListBoxNoDb(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    // The boxes show the chosen project's and supplier's names (the codes
    // stand in their pick lists) and complete typed names.
    NukListBoxNoDb1->SetLookupDataset(m_dm.Tb_Pr);
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb1->LookupCod = QStringLiteral("Pr");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->DisplayFields = QStringLiteral("Pr;Teur");
    NukListBoxNoDb1->ShowDisplayText = true;
    NukListBoxNoDb1->setMinimumWidth(170);
    filters->addWidget(NukListBoxNoDb1);
    CheckBox1 = new QCheckBox(LangText("Active projects only", "פרויקטים פעילים בלבד"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    filters->addWidget(CheckBox1);
    filters->addWidget(label(this, LangText("Supplier", "ספק")));
    NukListBoxNoDb2 = new TNukListBoxNoDb(this);
    NukListBoxNoDb2->setObjectName(QStringLiteral("NukListBoxNoDb2"));
    NukListBoxNoDb2->SetLookupDataset(m_dm.Tb_Spk);
    NukListBoxNoDb2->SetLookupField(QStringLiteral("Name"));
    NukListBoxNoDb2->LookupCod = QStringLiteral("Spk");
    NukListBoxNoDb2->LookupTeur = QStringLiteral("Name");
    NukListBoxNoDb2->DisplayFields = QStringLiteral("Spk;Name;HP;SpkHH");
    NukListBoxNoDb2->ShowDisplayText = true;
    NukListBoxNoDb2->setMinimumWidth(170);
    filters->addWidget(NukListBoxNoDb2);
    // Projects and suppliers added since the lists were read (by other users
    // or programs) are listed when a box's list opens; the box keeps its
    // choice. The supplier list's reading reads the names list too.
    for (TNukListBoxNoDb *box : {NukListBoxNoDb1, NukListBoxNoDb2})
        box->BeforeHelpListOpen = [](TNukListBoxNoDb &b) {
            auto *list = qobject_cast<TQuery *>(b.LookupDataset());
            // Reopening is limited to an open list in browse state, so a row being edited or
            // inserted in the list is not thrown away by the reload.
            if (list && list->Active() && list->State() == TDataSetState::dsBrowse)
                list->ReopenKeepPosition();
        };
    filters->addWidget(label(this, LangText("From month", "מחודש")));
    MonthFrom = new QComboBox(this);
    MonthFrom->setObjectName(QStringLiteral("NukListBoxNoDb3"));
    filters->addWidget(MonthFrom);
    filters->addWidget(label(this, LangText("To month", "עד חודש")));
    MonthTo = new QComboBox(this);
    MonthTo->setObjectName(QStringLiteral("NukListBoxNoDb4"));
    filters->addWidget(MonthTo);
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *pay = new QHBoxLayout(Panel3);
    pay->setContentsMargins(0, 0, 0, 0);
    pay->addWidget(label(Panel3, LangText("Payment from", "מועד תשלום מ")));
    PayFrom = new QComboBox(Panel3);
    PayFrom->setObjectName(QStringLiteral("NukListBoxNoDb5"));
    pay->addWidget(PayFrom);
    pay->addWidget(label(Panel3, LangText("to", "עד")));
    PayTo = new QComboBox(Panel3);
    PayTo->setObjectName(QStringLiteral("NukListBoxNoDb6"));
    pay->addWidget(PayTo);
    filters->addWidget(Panel3);
    filters->addStretch(1);
    root->addLayout(filters);

    // --- the views
    Frames = new QStackedWidget(this);
    TmFrame = new TTmFrame(m_dm, *this, Frames);
    HmFrame = new THmFrame(m_dm, *this, Frames);
    Frames->addWidget(TmFrame);
    Frames->addWidget(HmFrame);
    root->addWidget(Frames, 1);

    // --- bottom
    auto *bottom = new QHBoxLayout;
    SpeedButton9 = button(this, "SpeedButton9", LangText("Approve\ninvoices", "אישור\nחשבוניות"));
    SpeedButton7 = button(this, "SpeedButton7", LangText("Control\ntransfer", "מעבר\nבקרה"));
    SpeedButton6 = button(this, "SpeedButton6", LangText("Reports", "דוחות"));
    SpeedButton3 = button(this, "SpeedButton3", LangText("Exit", "יציאה"));
    for (TSpeedButton *b : {SpeedButton9, SpeedButton7, SpeedButton6})
        bottom->addWidget(b);
    // The exceptional-lines approval waits for the user's rights (FormShow).
    SpeedButton9->setEnabled(false);
    connect(SpeedButton6, &QAbstractButton::clicked, this, [this] { SpeedButton6Click(); });
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton3);
    root->addLayout(bottom);

    // --- events
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SwitchView(TView::Notes); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { SwitchView(TView::Invoices); });
    connect(SpeedButton5, &QAbstractButton::clicked, this, [this] { NewDocument(); });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { UpdateDocument(); });
    connect(SpeedButton10, &QAbstractButton::clicked, this, [this] { DeleteDocument(); });
    connect(SpeedButton11, &QAbstractButton::toggled, this, [this](bool on) { TmFrame->ShowDetails(on); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, &QWidget::close);
    // While m_monthsDetached is set, a change reported by the box is ignored. Code that refreshes
    // the box texts sets the flag and then reloads once itself, instead of once for each box.
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) {
        if (!m_monthsDetached)
            RefreshView();
    };
    NukListBoxNoDb2->OnChange = [this](TNukListBoxNoDb &) {
        if (!m_monthsDetached)
            RefreshView();
    };
    // The activated signal comes from the user's choice only, not from setCurrentIndex or from
    // filling the box, so the handlers below are not re-entered when code moves an index.
    connect(MonthFrom, &QComboBox::activated, this, [this] { monthFromChanged(); });
    connect(MonthTo, &QComboBox::activated, this, [this] { monthToChanged(); });
    // A from-date moves the to-date to it; either one refreshes.
    connect(PayFrom, &QComboBox::activated, this, [this](int index) {
        PayFromDate = PayFrom->itemData(index).toDate();
        // Moving this index does not emit activated, so PayToDate is set by hand on the next line.
        // Using the same index relies on both boxes listing the same dates in the same order.
        PayTo->setCurrentIndex(index);
        PayToDate = PayFromDate;
        RefreshView();
    });
    connect(PayTo, &QComboBox::activated, this, [this](int index) {
        PayToDate = PayTo->itemData(index).toDate();
        RefreshView();
    });
    // FormShow opens only lists that are not active, so the project list is closed first;
    // otherwise the old rows would stay.
    connect(CheckBox1, &QAbstractButton::clicked, this, [this] {
        m_dm.Tb_Pr->Close();
        m_dm.Tb_Pr2->Close();
        FormShow();
    });
    ShowNoteForm = [](bool) { return false; };
    ShowInvoiceForm = [] { return false; };

    // --- supplier bills
    Bills = new TBillFrame(m_dm, *this, Frames);
    BillFrame = Bills;
    Frames->addWidget(Bills);
    connect(SpeedButton8, &QAbstractButton::clicked, this, [this] { SwitchView(TView::Bills); });
    // --- control transfer (its window belongs to the interfaces)
    connect(SpeedButton7, &QAbstractButton::clicked, this, [this] {
        try {
            // The supplier is noted before the window opens, because that window works on the same
            // data module and may leave Tb_Spk on another row. Zero stands for all suppliers and
            // is not looked up afterwards.
            const int spk = CurrentSupplier();
            const bool ran = m_services.ShowControlTransfer(m_dm, this);
            if (spk != 0 && m_dm.Tb_Spk->Active())
                m_dm.Tb_Spk->Locate(QStringLiteral("Spk"), spk);
            NukListBoxNoDb2->RefreshText();
            // The supplier text is refreshed in either case, but the lists are reloaded only when
            // the transfer reports that it ran.
            if (ran)
                RefreshLists();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            // Errors are shown here because an exception must not leave a Qt slot. A NukAbort is
            // caught ahead of this and ends the action without a message.
            m_dm.Ui().ShowError(e);
        }
    });
    ApplyGridStyleToForm(this);
    // The program's client of the maker's server: its server choice runs
    // here, at the start, and a workstation without a server that answers
    // is told so once, before any work (the look-ups then work offline).
    CreateSyncHttp();
}

TMain::~TMain()
{
    // The data module can outlive this window, so the pointer set by RunInvoiceLaunch is cleared.
    // It is left alone if another object has taken it over since.
    if (m_dm.ExpenseHandOver == this)
        m_dm.ExpenseHandOver = nullptr;
}

// ---------------------------------------------------------------- rules

int TMain::MonthsBetween(const QDate &from, const QDate &to)
{
    // Days are ignored and the result is negative when the range runs backwards. November 2023 to
    // February 2024 gives 12 + 2 - 11 = 3.
    return (to.year() - from.year()) * 12 + to.month() - from.month();
}

// Decides whether a listing is too wide for a slow connection. Only the unfiltered case can be
// refused: one chosen project or one chosen supplier is enough to pass, and bills and the "to
// handle" invoices are exempt.
bool TMain::ListingNeedsNarrowing(bool slowNet, TView view, bool invoicesMine, bool allProjects, bool allSuppliers,
                                  const QDate &from, const QDate &to)
{
    if (!slowNet || view == TView::Bills || (view == TView::Invoices && invoicesMine))
        return false;
    if (!allProjects || !allSuppliers)
        return false;
    // A missing start month, or MaxDate used as "no month", leaves the range open, so it counts as
    // too wide.
    if (!from.isValid() || from == MaxDate())
        return true;
    // The difference is compared, not the number of months listed: January to April gives 3 and
    // passes, January to May gives 4 and needs narrowing.
    return MonthsBetween(from, to) > 3;
}

// Both ends are set to the first day of a month, and the current month counts as one of the
// period. With a period of 3 on 15 March the range is 1 January to 1 March; with 1 both ends are 1
// March. Zero or less gives MaxDate for both.
void TMain::DefaultMonthRange(int period, const QDate &today, QDate &from, QDate &to)
{
    if (period > 0) {
        const QDate first(today.year(), today.month(), 1);
        to = first;
        from = first.addMonths(1 - period);
    } else {
        from = to = MaxDate();
    }
}

// Drops the characters that are not accepted instead of refusing the text, and keeps the order of
// the rest. Without digitsOnly the text comes back unchanged; with it, the result may be empty.
QString TMain::InvoiceNumberAccepted(const QString &text, bool digitsOnly, bool customer1140Or1750)
{
    if (!digitsOnly)
        return text;
    QString out;
    for (QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool extra = c == QLatin1Char('*') || c == QLatin1Char('+') || (c >= QLatin1Char('-') && c <= QLatin1Char('9'));
        if (digit || (customer1140Or1750 && extra))
            out += c;
    }
    return out;
}

bool TMain::RegisterNuk2Protocol(const QString &programPath)
{
    return UrlProtocol::Register(QStringLiteral("nuk2"), QStringLiteral("URL:Nuk2 Protocol"), programPath);
}

// ---------------------------------------------------------------- state

QString TMain::CurrentProject() const
{
    TNukTable &pr = *m_dm.Tb_Pr;
    // An empty result means all projects; that is how RefreshView reads it. A closed or empty list
    // gives the same answer as a row with an empty code.
    if (!pr.Active() || pr.IsEmpty())
        return {};
    return pr.FieldByName(QStringLiteral("Pr")).AsString();
}

// The list can hold a row without a code, and standing on it means no supplier filter. A closed or
// empty list counts as "all" too, so callers need no check of their own.
bool TMain::AllSuppliers() const
{
    TNukTable &spk = *m_dm.Tb_Spk;
    return !spk.Active() || spk.IsEmpty() || spk.FieldByName(QStringLiteral("Spk")).IsNull();
}

int TMain::CurrentSupplier() const
{
    // Zero is returned for "all". Code that must tell "all" from a real code asks AllSuppliers as
    // well, as the reports and approval handlers do.
    return AllSuppliers() ? 0 : int(m_dm.Tb_Spk->FieldByName(QStringLiteral("Spk")).AsInteger());
}

// A higher level means fewer rights here: above 1 a document type is read only, and from 3 the
// notes and bills frames are hidden.
int TMain::level(const char *name) const
{
    return m_dm.Ui().AccessLevel(QLatin1String(name));
}

// ---------------------------------------------------------------- show

void TMain::applyRights()
{
    // Read-only views above level 1; the buttons that would edit them go.
    const int notes = level("DunraSugTm");
    // Runs on every FormShow, so it must bear repetition. The tables are only ever tightened here:
    // MakeReadOnly is called where a right is missing, and nothing in this method makes a table
    // writable again.
    if (notes > 1) {
        m_dm.Tb_Tm2->MakeReadOnly();
        m_dm.Tb_TmDet2->MakeReadOnly();
    }
    TmFrame->SpeedButton1->setVisible(notes <= 1);
    TmFrame->SpeedButton3->setVisible(notes <= 1);
    if (IsCustomer1000Or1070(m_dm.DB))
        TmFrame->AddWaitingInAppStatus();
    const bool mayEdit = notes <= 1;
    SpeedButton5->setEnabled(mayEdit);
    SpeedButton4->setEnabled(mayEdit);
    SpeedButton10->setEnabled(mayEdit);
    if (level("DunraSugHm") > 1) {
        m_dm.Tb_Hm2->MakeReadOnly();
        m_dm.Tb_HmDet2->MakeReadOnly();
    }
    if (level("DunraSugBill") > 1) {
        m_dm.Tb_Bills->MakeReadOnly();
        m_dm.Tb_BillsDet->MakeReadOnly();
    }
    // The lists the user may not maintain are read only (at customers 1000
    // and 1070 projects and suppliers come from their own systems).
    auto right = [this](const char *name) { return m_dm.Ui().HasRight(m_dm.DB, QLatin1String(name)); };
    const bool outsideLists = IsCustomer1000Or1070(m_dm.DB);
    if (!right("UpdateTableMash"))
        m_dm.Tb_Mash->MakeReadOnly();
    if (!right("UpdateSp"))
        m_dm.Tb_Sp->MakeReadOnly();
    if (!right("UpdateSpk") || outsideLists) {
        m_dm.Tb_Spk->MakeReadOnly();
        m_dm.Tb_Spk2->MakeReadOnly();
    }
    NukListBoxNoDb2->ReadOnlyHelpList = !right("UpdateSpk") || outsideLists;
    if (!right("UpdateTablePr") || outsideLists) {
        m_dm.Tb_Pr->MakeReadOnly();
        m_dm.Tb_Pr2->MakeReadOnly();
    }
    NukListBoxNoDb1->ReadOnlyHelpList = !right("UpdateTablePr") || outsideLists;
    // The invoices view: stored column choices, station columns and
    // buttons, and "to handle" first for a user responsible for a station.
    if (!m_invoicesPrepared) {
        // Set before the work, so the column choices, the starting role and the embedded panel are
        // prepared once. A later FormShow then keeps the role the user has picked since.
        m_invoicesPrepared = true;
        HmFrame->LoadColumnChoices();
        HmFrame->AddStationColumns();
        if (m_dm.Invoices->ApprovalStations > 0 && HmFrame->UserIsResponsible())
            HmFrame->SetRole(THmFrame::RoleToHandle);
        HmFrame->EmbedExpensePanel();
    }
    // The transfer marks and the round's cancellation by their rights (a
    // right the users table lacks is not granted).
    const auto granted = [this, &right](const char *name) {
        if (m_dm.Ui().IsSuperUser())
            return true;
        // A failing rights check counts as a refusal, so a users table without that column costs
        // the user one button instead of stopping the window from showing.
        try {
            return right(name);
        } catch (const std::exception &) {
            return false;
        }
    };
    HmFrame->SpeedButton2->setEnabled(granted("UpdateFieldMovedToHH"));
    HmFrame->SpeedButton4->setEnabled(granted("UpdateFieldMovedToHHKizuz"));
    HmFrame->SpeedButton13->setVisible(granted("CancelAllHatimot_Hm"));
    HmFrame->SpeedButton5->setVisible(m_dm.Ui().IsSuperUser());
    HmFrame->N9->setVisible(m_dm.Ui().IsSuperUser());
    // The exceptional-lines approval: with its right, and at customers 1000
    // and 1070 without it too (the window then only saves edits).
    {
        bool approve = false;
        try {
            approve = right("DunraEishurHm");
        } catch (const std::exception &) {
        }
        SpeedButton9->setVisible(approve || outsideLists);
        SpeedButton9->setEnabled(true);
        // The button is connected once, although this method runs again on each FormShow. A second
        // connection would run the click handler twice.
        if (!m_eishurHmWired) {
            m_eishurHmWired = true;
            connect(SpeedButton9, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { SpeedButton9Click(); }); });
        }
    }
}

// The setup and the rights come first, so the read-only marks are in place before the project and
// supplier lists are opened and the view is loaded. Lists already open are left as they are, which
// keeps the user's choice.
void TMain::FormShow()
{
    m_dm.Tb_Setup->Close();
    m_dm.Tb_Setup->Open();
    applyRights();
    m_dm.FilterMash(QString());
    m_monthsDetached = true;
    {
        // The destructor clears the flag even if opening a list throws; otherwise the filter boxes
        // would stop reacting for the rest of the session.
        struct Attach {
            bool &flag;
            ~Attach() { flag = false; }
        } attach{m_monthsDetached};
        if (!m_dm.Tb_Pr->Active())
            m_dm.Tb_Pr->Open();
        if (!m_dm.Tb_Spk->Active())
            m_dm.Tb_Spk->Open();
        NukListBoxNoDb1->RefreshText();
        NukListBoxNoDb2->RefreshText();
    }
    FillPaymentDateBoxes();
    SwitchView(m_view);
}

void TMain::FillPaymentDateBoxes()
{
    // The boxes are filled once, so a later FormShow keeps the chosen payment dates. If the lists
    // came up empty, the count is still zero and the next call tries again.
    if (PayFrom->count() > 0)
        return;
    m_dm.FillPaymentDates();
    for (TNukTable *dates : {m_dm.Tb_MoedTash, m_dm.Tb_MoedTash2}) {
        QComboBox *box = dates == m_dm.Tb_MoedTash ? PayFrom : PayTo;
        for (dates->First(); !dates->Eof(); dates->Next()) {
            const QDate d = dates->FieldByName(QStringLiteral("Tar")).AsDateTime().date();
            box->addItem(TDM::PaymentDateText(d), d);
        }
        // The loop leaves the table at its end, so it is put back on the first row, to match the
        // box's first entry.
        dates->First();
        box->setCurrentIndex(0);
    }
    // Both dates start at MaxDate and change only when the user picks an entry.
    PayFromDate = PayToDate = MaxDate();
}

// Both boxes receive the same months in the same order, which lets monthFromChanged copy an index
// from one to the other. The date travels as item data, so the displayed text is never parsed.
void TMain::fillMonthBoxes()
{
    MonthFrom->clear();
    MonthTo->clear();
    TNukTable &mon = *m_dm.Tb_Mon;
    for (mon.First(); !mon.Eof(); mon.Next()) {
        const QDate m = mon.FieldByName(QStringLiteral("Mon")).AsDateTime().date();
        MonthFrom->addItem(TDM::MonthText(m), m);
        MonthTo->addItem(TDM::MonthText(m), m);
    }
}

// The central path for showing a view: pick the frame, collect its work months, refill the month
// boxes, settle the range, then load the list. It can be called again for the view already shown,
// and RefreshLists uses it that way. It does not check the view's button, so callers from code do
// that themselves.
void TMain::SwitchView(TView view)
{
    m_view = view;
    Panel3->setVisible(view == TView::Invoices);
    if (view == TView::Notes) {
        // A user whose level hides the notes sees no notes frame at all.
        const bool hidden = level("DunraSugTm") >= 3;
        TmFrame->setVisible(!hidden);
        Frames->setCurrentWidget(TmFrame);
        // The flags differ by view: (false, true) for notes, (true, false) for invoices and
        // (false, false) for bills. The call stands before fillMonthBoxes, which reads Tb_Mon.
        m_dm.FillWorkMonths(false, true);
    } else {
        Frames->setCurrentWidget(view == TView::Invoices ? HmFrame : BillFrame);
        // Stations an administrator defined since the program started count:
        // their columns and the sign buttons come with them.
        if (view == TView::Invoices && m_invoicesPrepared) {
            m_dm.Invoices->SetupApprovalStations();
            HmFrame->AddStationColumns();
        }
        // A user whose level hides the bills sees no bills frame at all.
        if (view == TView::Bills)
            BillFrame->setVisible(level("DunraSugBill") < 3);
        m_dm.FillWorkMonths(view == TView::Invoices, false);
    }
    m_monthsDetached = true;
    {
        // Leaving the block clears the flag, also on an exception, and it is clear again before
        // RefreshView runs below. It does not restore an earlier value.
        struct Attach {
            bool &flag;
            ~Attach() { flag = false; }
        } attach{m_monthsDetached};
        fillMonthBoxes();
        // The default range is worked out only while no month has been chosen, so switching views
        // keeps the user's range.
        if (!FromMonth.isValid()) {
            const int period = m_dm.DefaultPeriodMonths();
            DefaultMonthRange(period, QDate::currentDate(), FromMonth, ToMonth);
        }
        // The boxes show the latest listed month not after the chosen one.
        auto place = [](QComboBox *box, const QDate &month) {
            // The first entry not after the month wins, so the list has to run from newest to
            // oldest. With March, February and January listed, February lands on index 1 and
            // MaxDate on index 0. If every entry is later, the last one is taken; in an empty box
            // the index is -1 and the month is returned unchanged.
            int at = box->count() - 1;
            for (int i = 0; i < box->count(); ++i)
                if (box->itemData(i).toDate() <= month) {
                    at = i;
                    break;
                }
            box->setCurrentIndex(at);
            return at >= 0 ? box->itemData(at).toDate() : month;
        };
        // The fields take the month actually shown, so the query and the boxes agree even when the
        // new view does not list the month chosen before.
        ToMonth = place(MonthTo, ToMonth);
        FromMonth = place(MonthFrom, FromMonth);
    }
    RefreshView();
    TmFrame->ShowDetails(SpeedButton11->isChecked());
}

void TMain::monthFromChanged()
{
    if (m_monthsDetached)
        return;
    FromMonth = MonthFrom->currentData().toDate();
    // Choosing a start month narrows the range to that one month, so a range is picked start
    // first. With January to March shown, choosing February gives February to February; the end
    // can then be moved.
    ToMonth = FromMonth;
    MonthTo->setCurrentIndex(MonthFrom->currentIndex());
    RefreshView();
}

void TMain::monthToChanged()
{
    if (m_monthsDetached)
        return;
    ToMonth = MonthTo->currentData().toDate();
    RefreshView();
}

void TMain::RefreshView()
{
    // Cleared at the start of each refresh, so an earlier refusal does not outlast the filter that
    // caused it.
    Blocked = false;
    const bool slowNet = m_dm.Ui().SlowNet();
    const bool invoicesMine = HmFrame->Role() == THmFrame::RoleToHandle;
    if (ListingNeedsNarrowing(slowNet, m_view, invoicesMine, CurrentProject().isEmpty(), AllSuppliers(), FromMonth,
                              ToMonth)) {
        m_dm.Ui().ShowMessage(m_view == TView::Invoices
                                  ? QStringLiteral("בסינון שלא \"לטיפולי\" ניתן להציג עד 3 חודשי עבודה לכל הספקים ולכל הפרויקטים.")
                                  : QStringLiteral("ניתן להציג עד 3 חודשי עבודה לכל הספקים ולכל הפרויקטים."));
        // The frame's RefreshList is still called after a refusal. The flag is set before that
        // call, so the frame finds the current answer.
        Blocked = true;
    }
    if (m_view == TView::Notes)
        TmFrame->RefreshList();
    if (m_view == TView::Bills)
        Bills->RefreshList();
    else if (m_view == TView::Invoices)
        HmFrame->RefreshList();
}

void TMain::invoiceKey(QString &pr, int &spk, QString &hm) const
{
    // The outputs are written only when the list stands on a row in browse state. Callers pass
    // empty values and read an empty hm as "no invoice".
    TNukTable &list = *m_dm.Tb_Hm2;
    if (list.Active() && !list.IsEmpty() && list.State() == TDataSetState::dsBrowse) {
        pr = list.FieldByName(QStringLiteral("Pr")).AsString();
        spk = int(list.FieldByName(QStringLiteral("Spk")).AsInteger());
        hm = list.FieldByName(QStringLiteral("Hm")).AsString();
    }
}

// Reloads the view and returns to the same document. The key is copied first because SwitchView
// reloads the list and the cursor's place is lost. Invoices are found again through Tb_Hm2; the
// other views use the notes list Tb_Tm.
void TMain::RefreshLists()
{
    if (m_view == TView::Invoices) {
        QString pr, hm;
        int spk = 0;
        invoiceKey(pr, spk, hm);
        SwitchView(m_view);
        if (!hm.isEmpty() && m_dm.Tb_Hm2->Active())
            m_dm.Tb_Hm2->Locate(QStringLiteral("Pr;Spk;Hm"), QVariantList{pr, spk, hm});
        return;
    }
    TNukTable &list = *m_dm.Tb_Tm;
    QString pr, tm;
    int spk = 0;
    if (list.Active() && !list.IsEmpty()) {
        pr = list.FieldByName(QStringLiteral("Pr")).AsString();
        spk = int(list.FieldByName(QStringLiteral("Spk")).AsInteger());
        tm = list.FieldByName(QStringLiteral("Tm")).AsString();
    }
    SwitchView(m_view);
    if (!tm.isEmpty())
        list.Locate(QStringLiteral("Pr;Spk;Tm"), QVariantList{pr, spk, tm});
}

// ---------------------------------------------------------------- documents

void TMain::done(bool changed)
{
    if (changed)
        m_dm.Ui().ShowMessage(LangText("Done", "בוצע"));
    RefreshLists();
}

// Used after an invoice form. By then Tb_Hm2 holds the single opened invoice instead of the list,
// so the caller takes the key beforehand and the row is looked up once the list is back.
void TMain::doneAt(bool changed, const QString &pr, int spk, const QString &hm)
{
    if (changed)
        m_dm.Ui().ShowMessage(LangText("Done", "בוצע"));
    SwitchView(m_view);
    if (m_dm.Tb_Hm2->Active())
        m_dm.Tb_Hm2->Locate(QStringLiteral("Pr;Spk;Hm"), QVariantList{pr, spk, hm});
}

void TMain::NewDocument()
{
    if (m_view == TView::Bills) {
        billAction(0);
        return;
    }
    if (m_view == TView::Invoices) {
        if (level("DunraSugHm") > 1)
            return;
        // The invoice form stands on a new row; no list is loaded for it.
        m_dm.Invoices->OpenSingleInvoice(QString(), 0, QString());
        // The detail table is reopened after its invoice table, so its lines are read for what was
        // just opened. The new row is inserted last, once both are ready.
        m_dm.Tb_HmDet2->Close();
        m_dm.Tb_HmDet2->Open();
        m_dm.Tb_Hm2->Insert();
        done(ShowInvoiceForm());
        return;
    }
    if (m_view != TView::Notes)
        return;
    // A level that only hid the button is checked again here.
    if (level("DunraSugTm") > 1)
        return;
    m_dm.Tb_Tm2->Close();
    m_dm.Tb_Tm2->Open();
    m_dm.Tb_TmDet2->Close();
    m_dm.Tb_TmDet2->Open();
    m_dm.Tb_Tm2->Insert();
    // The lists are reloaded whether or not the form saved, since the tables were reopened and a
    // row was begun for it.
    done(ShowNoteForm(true));
}

// Loads the invoice under the cursor as a single record and returns whether a form can be shown.
// After a true result the list's rows are gone from Tb_Hm2, so the caller has to reload the list.
bool TMain::openCurrentInvoice(bool edit)
{
    QString pr, hm;
    int spk = 0;
    invoiceKey(pr, spk, hm);
    if (hm.isEmpty())
        return false;
    // The form works on the invoice itself, not on the list's staged row.
    m_dm.Invoices->OpenSingleInvoice(pr, spk, hm);
    m_dm.Tb_HmDet2->Close();
    m_dm.Tb_HmDet2->Open();
    // The invoice may have been deleted since the list was read. The list is then reloaded, so the
    // stale row disappears, and no form opens.
    if (m_dm.Tb_Hm2->IsEmpty()) {
        RefreshLists();
        return false;
    }
    if (edit) {
        try {
            // Only NukAbort is absorbed; another error leaves the method and the form is not
            // shown.
            m_dm.Tb_Hm2->Edit();
        } catch (const NukAbort &) {
            // A locked invoice opens to be read; its refusal was told.
        }
    }
    return true;
}

void TMain::UpdateDocument()
{
    if (m_view == TView::Bills) {
        billAction(1);
        return;
    }
    if (m_view == TView::Invoices) {
        if (level("DunraSugHm") > 1)
            return;
        QString pr, hm;
        int spk = 0;
        // The key is read before openCurrentInvoice replaces the list's rows, because doneAt needs
        // it to find the invoice again.
        invoiceKey(pr, spk, hm);
        if (openCurrentInvoice(true))
            doneAt(ShowInvoiceForm(), pr, spk, hm);
        return;
    }
    if (m_view != TView::Notes || level("DunraSugTm") > 1)
        return;
    m_dm.Tb_Tm2->Close();
    m_dm.Tb_Tm2->Open();
    // Tb_Tm2 has just been read anew, so a note that is no longer there shows up as an empty table
    // and nothing is opened.
    if (m_dm.Tb_Tm2->IsEmpty())
        return;
    m_dm.Tb_TmDet2->Close();
    m_dm.Tb_TmDet2->Open();
    try {
        m_dm.Tb_Tm2->Edit();
    } catch (const NukAbort &) {
        // A billed or portal note opens to be read; its refusal was told.
    }
    done(ShowNoteForm(true));
}

void TMain::DeleteDocument()
{
    if (m_view == TView::Bills) {
        billAction(2);
        return;
    }
    if (m_view == TView::Invoices) {
        if (level("DunraSugHm") > 1)
            return;
        // The invoice's own delete rules ask for the reason and refuse.
        if (openCurrentInvoice(false))
            m_dm.Tb_Hm2->Delete();
        // Runs whether or not the delete went through to a deletion, because openCurrentInvoice
        // has replaced the list with a single invoice.
        RefreshLists();
        return;
    }
    if (m_view != TView::Notes || level("DunraSugTm") > 1)
        return;
    m_dm.Tb_Tm2->Close();
    m_dm.Tb_Tm2->Open();
    if (m_dm.Tb_Tm2->IsEmpty()) {
        RefreshLists();
        return;
    }
    // The note's own delete rules ask and refuse.
    m_dm.Tb_Tm2->Delete();
    // Reached only when Delete returns normally; if it throws, the "done" message is not shown.
    done(true);
}

void TMain::OpenCurrentDocument()
{
    // Opens the document without starting an edit: invoices are opened with edit off and the note
    // form gets false. There is no level test for notes and invoices here, unlike in
    // UpdateDocument.
    if (m_view == TView::Bills) {
        billAction(1);
        return;
    }
    if (m_view == TView::Invoices) {
        QString pr, hm;
        int spk = 0;
        invoiceKey(pr, spk, hm);
        if (openCurrentInvoice(false))
            doneAt(ShowInvoiceForm(), pr, spk, hm);
        return;
    }
    if (m_view != TView::Notes)
        return;
    m_dm.Tb_Tm2->Close();
    m_dm.Tb_Tm2->Open();
    if (m_dm.Tb_Tm2->IsEmpty())
        return;
    m_dm.Tb_TmDet2->Close();
    m_dm.Tb_TmDet2->Open();
    done(ShowNoteForm(false));
}

// A bill: new (0), open (1) or delete (2); a level that only made the
// bills read only refuses the changes here too.
void TMain::billAction(int what)
{
    // At level 2 only opening (1) passes, while new (0) and delete (2) are refused. From level 3
    // all three are refused.
    if (level("DunraSugBill") >= 3 || (what != 1 && level("DunraSugBill") > 1))
        return;
    if (what == 2) {
        if (m_dm.Bills->DeleteBill())
            done(true);
        return;
    }
    // Opening needs a current bill, so a closed or empty list ends here. A new bill does not
    // depend on the list.
    if (what == 1 && (!m_dm.Tb_Bills->Active() || m_dm.Tb_Bills->IsEmpty()))
        return;
    done(Bills->OpenBill(what == 0));
}

// ---------------------------------------------------------------- launch modes

bool TMain::FindExpenseInvoiceKey(int expensePr, const QString &grp, const QString &saif, const QString &orderNum,
                                  const QString &hm, QString &pr, int &spk, QString &foundHm) const
{
    // The outputs are cleared first, so after a false result the caller holds an empty key and
    // supplier 0, not values left from an earlier call.
    pr.clear();
    spk = 0;
    foundHm.clear();
    // All four parts of the expense link and the invoice number must match. With LIMIT 1, one row
    // is taken even if several match.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Pr,Spk,Hm FROM Hm WHERE ExpensePr=:Pr AND ExpenseGrp=:ExpenseGrp AND "
                             "ExpenseSaif=:ExpenseSaif AND ExpenseOrderNum=:OrderNum AND Hm=:Hm LIMIT 1");
    q->ParamByName(QStringLiteral("Pr")).SetAsInteger(expensePr);
    q->ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(grp);
    q->ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(saif);
    q->ParamByName(QStringLiteral("OrderNum")).SetAsString(orderNum);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm);
    q->Open();
    if (q->Eof())
        return false;
    pr = q->FieldByName(QStringLiteral("Pr")).AsString();
    spk = int(q->FieldByName(QStringLiteral("Spk")).AsInteger());
    foundHm = q->FieldByName(QStringLiteral("Hm")).AsString();
    return true;
}

bool TMain::RunInvoiceLaunch(const TLaunchRequest &request)
{
    using TMode = TLaunchRequest::TMode;
    // The result is true when the invoice form was shown. Link mode only prepares the filtered
    // list and returns false, as do a failed look-up and the modes not handled here.
    switch (request.Mode) {
    case TMode::NewInvoice: {
        if (!m_dm.Tb_Pr->Locate(QStringLiteral("Pr"), request.Pr) ||
            (request.Spk != QLatin1String("0") && !m_dm.Tb_Spk->Locate(QStringLiteral("Spk"), request.Spk.toInt()))) {
            // The project may have been found before the supplier failed, so the texts are
            // refreshed on this path too, to show where the lists really stand. A supplier of "0"
            // means none was given and is not looked up.
            NukListBoxNoDb1->RefreshText();
            NukListBoxNoDb2->RefreshText();
            return false;
        }
        NukListBoxNoDb1->RefreshText();
        NukListBoxNoDb2->RefreshText();
        // The link is kept and this window registered before the form runs, so StoreExpenseLink
        // can tell the handed-over invoice from others.
        m_handedOverLink = {request.ExpensePr, request.ExpenseGrp, request.ExpenseSaif, request.ExpenseOrderNum};
        m_dm.ExpenseHandOver = this;
        SpeedButton2->setChecked(true);
        SwitchView(TView::Invoices);
        HmFrame->OpenSingleInvoice(request.Pr, 0, QString());
        TNukTable &hm = *m_dm.Tb_Hm2;
        hm.Insert();
        // The row gets the same four values as m_handedOverLink. StoreExpenseLink compares the two
        // and does nothing if one of them differs.
        hm.FieldByName(QStringLiteral("ExpensePr")).SetAsString(request.ExpensePr);
        hm.FieldByName(QStringLiteral("ExpenseGrp")).SetAsString(request.ExpenseGrp);
        hm.FieldByName(QStringLiteral("ExpenseSaif")).SetAsString(request.ExpenseSaif);
        hm.FieldByName(QStringLiteral("ExpenseorderNum")).SetAsString(request.ExpenseOrderNum);
        ShowInvoiceForm();
        return true;
    }
    case TMode::OpenInvoice: {
        QString pr, hm;
        int spk = 0;
        FindExpenseInvoiceKey(request.ExpensePr.toInt(), request.ExpenseGrp, request.ExpenseSaif,
                              request.ExpenseOrderNum, request.InvoiceNumber, pr, spk, hm);
        SpeedButton2->setChecked(true);
        // The view is set directly instead of through SwitchView, so the full invoice list is not
        // loaded just to open one invoice.
        m_view = TView::Invoices;
        Frames->setCurrentWidget(HmFrame);
        HmFrame->OpenSingleInvoice(pr, spk, hm);
        ShowInvoiceForm();
        return true;
    }
    case TMode::Link: {
        SpeedButton2->setChecked(true);
        m_view = TView::Invoices;
        Frames->setCurrentWidget(HmFrame);
        // SwitchView normally shows the payment date panel for invoices; this path bypasses it, so
        // the panel is shown here.
        Panel3->setVisible(true);
        HmFrame->FilterText->setText(request.Hm);
        {
            // Checking the button would emit its signals. They are held back until the block ends,
            // and the explicit RefreshList below then loads the list with the filter text already
            // set.
            const QSignalBlocker block(HmFrame->FilterBtn);
            HmFrame->FilterBtn->setChecked(true);
        }
        HmFrame->RefreshList();
        // Only project and supplier are looked up, because the requested number already stands in
        // the filter text.
        if (m_dm.Tb_Hm2->Active())
            m_dm.Tb_Hm2->Locate(QStringLiteral("Pr;Spk"), QVariantList{request.Pr, request.Spk.toInt()});
        return false;
    }
    default:
        return false;
    }
}

void TMain::StoreExpenseLink()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    const QStringList link{hm.FieldByName(QStringLiteral("ExpensePr")).AsString(),
                           hm.FieldByName(QStringLiteral("ExpenseGrp")).AsString(),
                           hm.FieldByName(QStringLiteral("ExpenseSaif")).AsString(),
                           hm.FieldByName(QStringLiteral("ExpenseorderNum")).AsString()};
    // Lists of different length are never equal, so with nothing handed over, when the kept list
    // is empty, the four values read here cannot match and no row is touched.
    if (link != m_handedOverLink)
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE Hm SET ExpensePr=:ExpPr,ExpenseGrp=:ExpGrp,ExpenseSaif=:ExpSaif,"
                             "ExpenseorderNum=:ExpOrderNum WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    // The expense project is text in the request but a number in the table. Text that is not a
    // number is stored as 0.
    q->ParamByName(QStringLiteral("ExpPr")).SetAsInteger(link.at(0).toInt());
    q->ParamByName(QStringLiteral("ExpGrp")).SetAsString(link.at(1));
    q->ParamByName(QStringLiteral("ExpSaif")).SetAsString(link.at(2));
    q->ParamByName(QStringLiteral("ExpOrderNum")).SetAsString(link.at(3));
    q->ParamByName(QStringLiteral("Pr")).SetAsString(hm.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm.FieldByName(QStringLiteral("Hm")).AsString());
    // The row is found by its project, supplier and number, so the invoice must already be saved
    // under that key; otherwise the update changes no row.
    q->ExecSQL();
}

// ---------------------------------------------------------------- window

void TMain::mousePressEvent(QMouseEvent *event)
{
    // A click on the bare window (where a hidden view leaves room) is only
    // a click: it never ends the program.
    QWidget::mousePressEvent(event);
}

QString TMain::WriteSlowQueryLog(const QString &folder)
{
    TAppNuk *app = AppObject();
    // With no slow query recorded nothing is written, and a log from an earlier run stays as it
    // was. The empty result means no file was written in this call.
    if (!app || app->SlowestSql.isEmpty())
        return {};
    QDir().mkpath(folder);
    // Named after the program, in the user's data folder (the program's own
    // folder is not the user's to write).
    const QString path = folder + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("_SlowQuery.txt");
    // A folder that could not be created shows up here as a failed open and gives an empty path.
    // Truncate replaces the previous log, so the file holds one query: a line with the seconds,
    // then the SQL lines.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return {};
    QTextStream out(&file);
    out << app->SlowestSeconds << " sec\n" << app->SlowestSql.join(QLatin1Char('\n')) << '\n';
    return path;
}

void TMain::closeEvent(QCloseEvent *event)
{
    // Releases the client that the constructor created with CreateSyncHttp. The log is written
    // after it, and its result is ignored, so a failed write does not hold up closing.
    FreeSyncHttp();
    WriteSlowQueryLog(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QWidget::closeEvent(event);
}

// --- reports dialog ---------------------------------------------------------------------------

void TMain::SpeedButton6Click()
{
    const bool allBefore = AllSuppliers();
    const int before = CurrentSupplier();
    m_services.ShowReports(m_dm, this);
    // The supplier row is put back in case the reports window moved it, since that row is the
    // filter. If "all" was chosen before, nothing is looked up and the row stays where the window
    // left it.
    if (!allBefore && m_dm.Tb_Spk->Active())
        m_dm.Tb_Spk->Locate(QStringLiteral("Spk"), before, {});
    // The earlier value is saved and restored instead of simply cleared, so a caller that had
    // already detached the boxes stays detached. RefreshLists then does the single reload.
    const bool detached = m_monthsDetached;
    m_monthsDetached = true;
    NukListBoxNoDb2->RefreshText();
    m_monthsDetached = detached;
    RefreshLists();
}

// The exceptional-lines approval window, made once; the supplier chosen
// before comes back afterwards (unless it was "all") and the lists refresh.
void TMain::SpeedButton9Click()
{
    // The window is kept between clicks, so it takes this window's geometry only on the first one.
    if (!m_eishurHm) {
        m_eishurHm = new TEishurHm(m_dm, HmFrame, this);
        m_eishurHm->setGeometry(geometry());
    }
    // Assigned on each click, not just at creation, so the kept window uses the invoice form
    // callback now in force.
    m_eishurHm->ShowInvoiceForm = ShowInvoiceForm;
    const bool allBefore = AllSuppliers();
    const int before = CurrentSupplier();
    m_eishurHm->exec();
    if (!allBefore && m_dm.Tb_Spk->Active())
        m_dm.Tb_Spk->Locate(QStringLiteral("Spk"), before, {});
    // Both texts are refreshed with the change handlers silenced, so the lists reload once, in the
    // RefreshLists call below.
    const bool detached = m_monthsDetached;
    m_monthsDetached = true;
    NukListBoxNoDb1->RefreshText();
    NukListBoxNoDb2->RefreshText();
    m_monthsDetached = detached;
    RefreshLists();
}

} // namespace Dunra
