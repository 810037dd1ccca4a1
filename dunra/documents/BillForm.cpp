/*
 * Edits a supplier bill and the invoices gathered under it. The controls are bound to the data
 * module's tables, so the form keeps no copy of the bill, and m_dm.Bills does the work on bills
 * and their invoices. The form registers itself there as the view and is told through
 * KeyControlsChanged when the key fields must be locked. Bills it has stood on are remembered in
 * m_seen, so that closing can delete those left empty. FormShow has to run before each use: it
 * opens the tables and starts that list afresh.
 */
#include "BillForm.h"
#include "GuardedAction.h"

#include "BillRules.h"
#include "CopyHm.h"
#include "DM.h"
#include "DunraUi.h"
#include "InvoiceRules.h"

#include "core/data/NukTable.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace Dunra {

// One hook shared by all bill forms and set from outside. While it is empty, Print saves a pending
// edit and does nothing more.
std::function<void(TDM &, QWidget *)> TBillForm::PrintBill;

namespace {

TSpeedButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TSpeedButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Plain edits and pick lists are the same control here. Only PrBox and SpkBox get lookup settings
// afterwards; the others just edit their bound field.
TNukListBox *box(QWidget *parent, const char *name, TDataSource *source, const char *field)
{
    auto *b = new TNukListBox(parent);
    b->setObjectName(QLatin1String(name));
    b->SetDataSource(source);
    b->SetDataField(QLatin1String(field));
    return b;
}

} // namespace

TBillForm::TBillForm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("BillForm"));
    setWindowTitle(LangText("Supplier bill", "חשבון ספק"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    TDataSource *ds = m_dm.DataSource(QStringLiteral("Ds_Bills"));
    TDataSource *det = m_dm.DataSource(QStringLiteral("Ds_BillsDet"));
    auto *root = new QVBoxLayout(this);

    // --- header
    auto *form = new QFormLayout;
    PrBox = box(this, "DBNukListBox1", ds, "Pr");
    PrBox->LookupDataset = m_dm.Tb_Pr2;
    PrBox->KeyFields = QStringLiteral("Pr");
    PrBox->LookupKeyFields = QStringLiteral("Pr");
    PrBox->LookupResultField = QStringLiteral("Pr");
    PrBox->DisplayFields = QStringLiteral("Pr;Teur");
    PrBox->ReadOnlyHelpList = true;
    SpkBox = box(this, "DBNukListBox2", ds, "Spk");
    SpkBox->LookupDataset = m_dm.Tb_Spk2;
    SpkBox->KeyFields = QStringLiteral("Spk");
    SpkBox->LookupKeyFields = QStringLiteral("Spk");
    SpkBox->LookupResultField = QStringLiteral("Spk");
    SpkBox->DisplayFields = QStringLiteral("Spk;Name;HP");
    SpkBox->DisplayFieldsWidth = QStringLiteral("75;200;100");
    SpkBox->ReadOnlyHelpList = true;
    NumEdit = box(this, "DBEdit1", ds, "Num");
    TarEdit = box(this, "DBEdit2", ds, "Tar");
    DateButton = button(this, "NukListBtn3", QStringLiteral("..."));
    DateButton->setToolTip(LangText("Choose the date", "בחירת תאריך"));
    auto *tarRow = new QHBoxLayout;
    tarRow->addWidget(TarEdit, 1);
    tarRow->addWidget(DateButton);
    MonEdit = box(this, "DBEdit3", ds, "Mon");
    MonthUp = button(this, "MonthUp", QStringLiteral("▲"));
    MonthUp->setToolTip(LangText("Next month", "חודש הבא"));
    MonthDown = button(this, "MonthDown", QStringLiteral("▼"));
    MonthDown->setToolTip(LangText("Previous month", "חודש קודם"));
    auto *monRow = new QHBoxLayout;
    monRow->addWidget(MonEdit, 1);
    monRow->addWidget(MonthUp);
    monRow->addWidget(MonthDown);
    RemEdit = box(this, "DBEdit4", ds, "Rem");
    form->addRow(LangText("Project", "פרויקט"), PrBox);
    form->addRow(LangText("Supplier", "ספק"), SpkBox);
    form->addRow(LangText("Bill number", "מספר חשבון"), NumEdit);
    form->addRow(LangText("Date", "תאריך"), tarRow);
    form->addRow(LangText("Work month", "חודש עבודה"), monRow);
    form->addRow(LangText("Remarks", "הערות"), RemEdit);
    auto *header = new QHBoxLayout;
    header->addLayout(form, 1);
    auto *buttons = new QVBoxLayout;
    SpeedButton1 = button(this, "SpeedButton1", LangText("New", "חדש"));
    SpeedButton2 = button(this, "SpeedButton2", LangText("Delete", "מחק"));
    SpeedButton3 = button(this, "SpeedButton3", LangText("Save", "שמור"));
    SpeedButton4 = button(this, "SpeedButton4", LangText("Cancel", "בטל"));
    SpeedButton5 = button(this, "SpeedButton5", LangText("Print", "הדפס"));
    SpeedButton6 = button(this, "SpeedButton6", LangText("Close", "סגור"));
    for (TSpeedButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6})
        buttons->addWidget(b);
    buttons->addStretch(1);
    header->addLayout(buttons);
    root->addLayout(header);

    // --- invoices
    InvoicesPanel = new QGroupBox(LangText("Invoices", "חשבוניות"), this);
    InvoicesPanel->setObjectName(QStringLiteral("InvoicesPanel"));
    auto *panel = new QVBoxLayout(InvoicesPanel);
    auto *invButtons = new QHBoxLayout;
    SpeedButton7 = button(InvoicesPanel, "SpeedButton7", LangText("New", "חדש"));
    SpeedButton8 = button(InvoicesPanel, "SpeedButton8", LangText("Delete", "מחק"));
    SpeedButton9 = button(InvoicesPanel, "SpeedButton9", LangText("Show invoices", "הצג חשבוניות"));
    invButtons->addWidget(SpeedButton7);
    invButtons->addWidget(SpeedButton8);
    invButtons->addWidget(SpeedButton9);
    invButtons->addStretch(1);
    panel->addLayout(invButtons);
    NukGrid1 = new TNukGrid(InvoicesPanel);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(det);
    // The grid is for viewing only. Invoices join and leave the bill through PullInvoices and
    // RemoveInvoice.
    NukGrid1->ReadOnly = true;
    NukGrid1->Options |= dgRowSelect;
    NukGrid1->AddColumn(QStringLiteral("Hm"), LangText("Invoice", "חשבונית"), 110);
    NukGrid1->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 90);
    NukGrid1->AddColumn(QStringLiteral("WorkMom"), LangText("Month", "חודש"), 60);
    NukGrid1->AddColumn(QStringLiteral("Tpr"), LangText("Contract", "חוזה"), 80);
    NukGrid1->AddColumn(QStringLiteral("TotMugashShown"), LangText("Submitted total", "סה\"כ מוגש"), 110);
    NukGrid1->ApplyColumns();
    panel->addWidget(NukGrid1, 1);
    root->addWidget(InvoicesPanel, 1);

    // One pick dialog serves every PullInvoices call; as a child of the form it is deleted with
    // it.
    CopyHm = new TCopyHm(m_dm, this);

    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { NewBill(); }); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { DeleteBill(); }); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { Save(); }); });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { CancelEdit(); }); });
    connect(SpeedButton5, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { Print(); }); });
    // Not wrapped in guarded: closing ends in reject, which catches errors itself and keeps the
    // window open.
    connect(SpeedButton6, &QAbstractButton::clicked, this, &QWidget::close);
    connect(DateButton, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { PickDate(); }); });
    connect(MonthUp, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { StepMonth(1); }); });
    connect(MonthDown, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { StepMonth(-1); }); });
    connect(SpeedButton7, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { PullInvoices(); }); });
    connect(SpeedButton8, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { RemoveInvoice(); }); });
    connect(SpeedButton9, &QAbstractButton::clicked, this, [this] { guarded(m_dm, [this] { ShowInvoice(); }); });
    NukGrid1->OnDblClick = [this](TNukGrid &) { guarded(m_dm, [this] { ShowInvoice(); }); };
    // Save and Cancel follow the dataset's state, so they also come alive when typing in a bound
    // control starts the edit.
    connect(ds, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    // The project and supplier pick lists are left out, so Enter and Alt+Down reach them
    // unchanged.
    for (QWidget *w : {static_cast<QWidget *>(NumEdit), static_cast<QWidget *>(TarEdit), static_cast<QWidget *>(MonEdit),
                       static_cast<QWidget *>(RemEdit)})
        w->installEventFilter(this);
    // Working defaults, so both hooks can be called without a check. RunPick shows the pick dialog
    // modally, and ShowInvoiceForm shows nothing until it is replaced.
    ShowInvoiceForm = [] { return false; };
    RunPick = [](TCopyHm &pick) { return pick.exec() == QDialog::Accepted; };
    m_dm.Bills->View = this;
    resize(900, 600);
}

// A later bill form takes over View in its constructor. Destroying the earlier one must then leave
// that registration alone, hence the comparison with this.
TBillForm::~TBillForm()
{
    if (m_dm.Bills && m_dm.Bills->View == this)
        m_dm.Bills->View = nullptr;
}

void TBillForm::KeyControlsChanged(bool hasInvoices) { SetKeyLocked(hasInvoices); }

void TBillForm::FormShow()
{
    m_seen.clear();
    m_closing = false;
    for (TNukTable *t : {m_dm.Tb_Pr2, m_dm.Tb_Spk2, m_dm.Tb_Bills, m_dm.Tb_BillsDet})
        if (!t->Active())
            t->Open();
    // The bill the form opens on counts as seen, so closing checks it for emptiness even if
    // nothing was touched.
    remember();
    SetKeyLocked(m_dm.Bills->HasInvoices());
    updateButtons();
}

// Records the key of the current bill for the check in CloseRules. A row still being inserted is
// skipped because it is not stored yet, so callers that post must call this after the Post. A key
// already in the list is not added twice.
void TBillForm::remember()
{
    TNukTable &bills = *m_dm.Tb_Bills;
    if (!bills.Active() || bills.IsEmpty() || bills.State() == TDataSetState::dsInsert)
        return;
    const TKey key{bills.FieldByName(QStringLiteral("Pr")).AsString(),
                   int(bills.FieldByName(QStringLiteral("Spk")).AsInteger()),
                   int(bills.FieldByName(QStringLiteral("Num")).AsInteger())};
    if (!m_seen.contains(key))
        m_seen << key;
}

void TBillForm::updateButtons()
{
    const bool editing = m_dm.Tb_Bills->IsEditing();
    SpeedButton3->setEnabled(editing);
    SpeedButton4->setEnabled(editing);
}

// Locked means that the bill has invoices. Project, supplier and number are then frozen, and the
// same flag enables the two buttons that need an invoice row. Pulling more invoices stays possible
// either way.
void TBillForm::SetKeyLocked(bool locked)
{
    for (QWidget *w : {static_cast<QWidget *>(PrBox), static_cast<QWidget *>(SpkBox), static_cast<QWidget *>(NumEdit)})
        w->setEnabled(!locked);
    SpeedButton8->setEnabled(locked);
    SpeedButton9->setEnabled(locked);
}

void TBillForm::NewBill()
{
    // A pending edit is posted and remembered first. If the Post throws, Insert is not reached and
    // the user stays on the unfinished bill.
    if (m_dm.Tb_Bills->IsEditing())
        Save();
    m_dm.Tb_Bills->Insert();
    // A new bill has no invoices yet, and its key still has to be typed.
    SetKeyLocked(false);
    PrBox->setFocus();
}

void TBillForm::DeleteBill()
{
    // done() does not pass through reject, so CloseRules does not run and nothing more is posted
    // after the deletion.
    if (m_dm.Bills->DeleteBill())
        done(QDialog::Accepted);
}

// Also called when nothing is being edited; then it only remembers the current bill. The Post
// comes first because remember skips a row in insert state.
void TBillForm::Save()
{
    if (m_dm.Tb_Bills->IsEditing())
        m_dm.Tb_Bills->Post();
    remember();
    updateButtons();
}

// A cancelled insert was never remembered, so closing has nothing to delete for it.
void TBillForm::CancelEdit()
{
    if (m_dm.Tb_Bills->IsEditing())
        m_dm.Tb_Bills->Cancel();
    updateButtons();
}

// Moves the work month by delta and leaves the change in the open edit until Save. The month is
// kept as its 15th day.
void TBillForm::StepMonth(int delta)
{
    TNukTable &bills = *m_dm.Tb_Bills;
    if (!bills.Active())
        return;
    if (!bills.IsEditing())
        bills.Edit();
    TField &mon = bills.FieldByName(QStringLiteral("Mon"));
    // With no month yet the first click only fills one in and ignores delta: the default month for
    // the bill's date, or the current month if the bill has no date.
    if (mon.IsNull()) {
        const TField &tar = bills.FieldByName(QStringLiteral("Tar"));
        const QDate m = tar.IsNull() ? QDate(QDate::currentDate().year(), QDate::currentDate().month(), 15)
                                     : m_dm.Bills->DefaultMonth(tar.AsDateTime().date());
        mon.SetAsDateTime(QDateTime(m, QTime(0, 0)));
        return;
    }
    // addMonths crosses years and shortens the day where needed, then the day is set to 15:
    // 31.01.2024 plus one month is 29.02.2024, stored as 15.02.2024; 15.12.2024 becomes
    // 15.01.2025.
    const QDate d = mon.AsDateTime().date().addMonths(delta);
    mon.SetAsDateTime(QDateTime(QDate(d.year(), d.month(), 15), QTime(0, 0)));
}

void TBillForm::PickDate()
{
    if (GetDateForm()->PickDate(m_dm.Tb_Bills->FieldByName(QStringLiteral("Tar")), DateButton))
        TarEdit->setFocus();
}

// Returns what the pull reports as added, or 0 when there is no bill or the choice is cancelled.
int TBillForm::PullInvoices()
{
    TNukTable &bills = *m_dm.Tb_Bills;
    // The bill must be stored before invoices are attached to it. A failing Post throws, and the
    // pick dialog does not open.
    if (bills.IsEditing())
        bills.Post();
    if (!bills.Active() || bills.IsEmpty())
        return 0;
    remember();
    // Set before FormShow, so that the dialog starts from this bill's project and supplier.
    CopyHm->Pr = bills.FieldByName(QStringLiteral("Pr")).AsString();
    CopyHm->Spk = int(bills.FieldByName(QStringLiteral("Spk")).AsInteger());
    CopyHm->FormShow();
    int added = 0;
    // The list is closed whatever the choice.
    struct Closer {
        TNukTable *list;
        // Runs when the function is left, so only after Picked() has been read and the pull is
        // done, and also when the pull throws.
        ~Closer() { list->Close(); }
    } closer{CopyHm->Hm};
    if (RunPick(*CopyHm))
        added = m_dm.Bills->PullInvoices(CopyHm->Picked());
    return added;
}

// Neither this method nor PullInvoices sets the key lock itself; the change arrives through
// KeyControlsChanged.
void TBillForm::RemoveInvoice()
{
    TNukTable &det = *m_dm.Tb_BillsDet;
    if (!det.Active() || det.IsEmpty())
        return;
    m_dm.Bills->RemoveInvoice(det.FieldByName(QStringLiteral("Hm")).AsString());
}

void TBillForm::ShowInvoice()
{
    TNukTable &det = *m_dm.Tb_BillsDet;
    if (!det.Active() || det.IsEmpty())
        return;
    // Level 3 ends here without a message, before any invoice is opened.
    if (m_dm.Ui().AccessLevel(QStringLiteral("DunraSugHm")) == 3)
        return;
    m_dm.Invoices->OpenSingleInvoice(det.FieldByName(QStringLiteral("Pr")).AsString(),
                                     int(det.FieldByName(QStringLiteral("Spk")).AsInteger()),
                                     det.FieldByName(QStringLiteral("Hm")).AsString());
    // Reopened after the invoice is chosen and before its form shows, so that the detail rows are
    // read afresh.
    m_dm.Tb_HmDet2->Close();
    m_dm.Tb_HmDet2->Open();
    ShowInvoiceForm();
}

void TBillForm::Print()
{
    // The edit is stored before the hook runs, and a failing Post stops the printing.
    if (m_dm.Tb_Bills->IsEditing())
        Save();
    if (PrintBill)
        PrintBill(m_dm, this);
}

// Settles the current row, then deletes the remembered bills that stayed empty. An exception from
// here reaches reject, which keeps the window open.
void TBillForm::CloseRules()
{
    TNukTable &bills = *m_dm.Tb_Bills;
    // An insert with none of the three key fields filled is dropped quietly. One filled field is
    // enough to make it a bill that must be posted, with whatever error that brings.
    if (bills.State() == TDataSetState::dsInsert && bills.FieldByName(QStringLiteral("Pr")).IsNull() &&
        bills.FieldByName(QStringLiteral("Spk")).IsNull() && bills.FieldByName(QStringLiteral("Num")).IsNull())
        bills.Cancel();
    else
        Save();
    // After a Cancel the table may stand on another bill, which then joins the check as well.
    remember();
    // Only the bills of this window: another user's bill being filled at
    // the same time is not this window's to delete.
    bool gone = false;
    // The call stands before "|| gone" so that it runs for each key. The other way round, the
    // first deletion would make the rest of the calls be skipped: of three empty bills only one
    // would go.
    for (const TKey &k : std::as_const(m_seen))
        gone = m_dm.Bills->DeleteIfEmpty(k.Pr, k.Spk, k.Num) || gone;
    m_seen.clear();
    // Read again so that the deleted bills disappear from the open table; with nothing deleted the
    // cursor is left where it is.
    if (gone && bills.Active()) {
        bills.Close();
        bills.Open();
    }
}

// NukAbort has its own handler, which shows no message; other errors are shown. Both return before
// QDialog::reject, so the window stays open with the bill as it was typed.
void TBillForm::reject()
{
    // Escape, the window's close box and "סגור" all end here.
    try {
        CloseRules();
    } catch (const NukAbort &) {
        return;
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
        return;
    }
    QDialog::reject();
}

// Alt+Down in the date field opens the calendar, and plain Enter moves to the next control.
// Returning true ends the key there, so it reaches neither the edit nor the dialog's own handling
// of Enter.
bool TBillForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (watched == TarEdit && k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier)) {
            guarded(m_dm, [this] { PickDate(); });
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Dunra
