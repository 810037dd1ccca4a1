/*
 * Shows the supplier bills over the invoices of the current bill and opens either in its form. The
 * two grids, the bill form and the rules work on the same data-module tables, Tb_Bills and
 * Tb_BillsDet, so a new filter or position in one place shows in the others. RefreshList builds
 * the filter from the main window's choices and reopens both tables, the bills first. OpenBill
 * runs the form on the row the table stands on, so callers position the table before it.
 * ShowBillOf borrows the table for one bill and then gives it back to the list through
 * RefreshList.
 */
#include "BillFrame.h"

#include "BillForm.h"
#include "BillRules.h"
#include "DM.h"
#include "DunraUi.h"
#include "InvoiceRules.h"
#include "Main.h"

#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace Dunra {

TBillFrame::TBillFrame(TDM &dm, TMain &main, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("BillFrame"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Vertical, this);
    NukGrid2 = new TNukGrid(split);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Bills")));
    NukGrid2->ReadOnly = true;
    NukGrid2->Options |= dgRowSelect;
    NukGrid2->AddColumn(QStringLiteral("Pr"), LangText("Project", "פרויקט"), 80);
    NukGrid2->AddColumn(QStringLiteral("Spk"), LangText("Supplier", "ספק"), 70);
    NukGrid2->AddColumn(QStringLiteral("Num"), LangText("Bill", "חשבון"), 60);
    NukGrid2->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 90);
    NukGrid2->AddColumn(QStringLiteral("Mon"), LangText("Month", "חודש"), 60);
    NukGrid2->AddColumn(QStringLiteral("MoedTash"), LangText("Payment date", "מועד תשלום"), 90);
    NukGrid2->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 300);
    NukGrid2->ApplyColumns();
    NukGrid1 = new TNukGrid(split);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_BillsDet")));
    NukGrid1->ReadOnly = true;
    NukGrid1->Options |= dgRowSelect;
    NukGrid1->AddColumn(QStringLiteral("Hm"), LangText("Invoice", "חשבונית"), 110);
    NukGrid1->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 90);
    NukGrid1->AddColumn(QStringLiteral("WorkMom"), LangText("Month", "חודש"), 60);
    NukGrid1->AddColumn(QStringLiteral("Tpr"), LangText("Contract", "חוזה"), 80);
    NukGrid1->AddColumn(QStringLiteral("TotMugashShown"), LangText("Submitted total", "סה\"כ מוגש"), 110);
    NukGrid1->ApplyColumns();
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    root->addWidget(split);

    BillForm = new TBillForm(m_dm, this);
    BillForm->setWindowFlag(Qt::Window);
    // The main window's hook is looked up at each call, so one installed after this constructor is
    // still used; without a hook the answer is false.
    BillForm->ShowInvoiceForm = [this] { return m_main.ShowInvoiceForm ? m_main.ShowInvoiceForm() : false; };
    RunBillForm = [](TBillForm &form) { return form.exec(); };
    // TBillRules::newRecord asks this object for the project and supplier of a new bill. The
    // pointer is not owned, so the destructor has to take it back.
    m_dm.Bills->Defaults = this;

    // Keeps exceptions from passing out of the grid's event handlers. NukAbort is swallowed
    // because the refusal has already shown its own message; other standard exceptions are shown
    // to the user.
    auto guard = [this](auto f) {
        try {
            f();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    };
    NukGrid2->OnDblClick = [this, guard](TNukGrid &) {
        guard([this] {
            if (OpenBill(false))
                m_dm.Ui().ShowMessage(LangText("Done", "בוצע"));
        });
    };
    NukGrid1->OnDblClick = [this, guard](TNukGrid &) { guard([this] { OpenInvoice(); }); };
}

TBillFrame::~TBillFrame()
{
    // Cleared only while it still points here, so that defaults set by another object since then
    // are kept.
    if (m_dm.Bills && m_dm.Bills->Defaults == this)
        m_dm.Bills->Defaults = nullptr;
}

QString TBillFrame::DefaultProject() const { return m_main.CurrentProject(); }

// 0 stands for no particular supplier: newRecord then leaves Spk empty, and ListCondition adds no
// supplier test.
int TBillFrame::DefaultSupplier() const { return m_main.AllSuppliers() ? 0 : m_main.CurrentSupplier(); }

void TBillFrame::RefreshList()
{
    TNukTable &bills = *m_dm.Tb_Bills;
    // A blocked window gets a condition no row meets, so the table still opens with its fields but
    // lists nothing.
    const QString where = m_main.Blocked
                              ? QStringLiteral("1=2")
                              : m_dm.Bills->ListCondition(m_main.CurrentProject(),
                                                          m_main.AllSuppliers() ? 0 : m_main.CurrentSupplier(),
                                                          m_main.FromMonth, m_main.ToMonth);
    // The list stands again on the bill it stood on.
    QVariantList stood;
    // The key is read before Close, and only in browse state, since a row being inserted or edited
    // may hold a key that is not stored.
    if (bills.Active() && !bills.IsEmpty() && bills.State() == TDataSetState::dsBrowse)
        stood = {bills.FieldByName(QStringLiteral("Pr")).Value(), bills.FieldByName(QStringLiteral("Spk")).Value(),
                 bills.FieldByName(QStringLiteral("Num")).Value()};
    bills.Close();
    if (bills.WhereFilter() != where)
        bills.SetWhereFilter(where);
    bills.Open();
    // A bill outside the new choices is simply not found; the result is not needed.
    if (!stood.isEmpty())
        bills.Locate(QStringLiteral("Pr;Spk;Num"), stood);
    for (const char *f : {"Mon"})
        bills.FieldByName(QLatin1String(f)).OnGetText = [](TField &field, QString &text, bool) {
            text = MonthYearShortStr(field.Value());
        };
    // The invoices are reopened last, when the bills already stand on their final row.
    m_dm.Tb_BillsDet->Close();
    m_dm.Tb_BillsDet->Open();
}

bool TBillFrame::OpenBill(bool insert)
{
    TNukTable &bills = *m_dm.Tb_Bills;
    if (!bills.Active())
        bills.Open();
    if (!m_dm.Tb_BillsDet->Active())
        m_dm.Tb_BillsDet->Open();
    // Insert works on an empty list too and fires the new-record rules; without it there must be a
    // row to show.
    if (insert)
        bills.Insert();
    else if (bills.IsEmpty())
        return false;
    BillForm->FormShow();
    // The bill form covers the main window, maximised when it is.
    if (QWidget *main = window(); main && main != BillForm) {
        BillForm->setGeometry(main->geometry());
        if (main->isMaximized())
            BillForm->setWindowState(BillForm->windowState() | Qt::WindowMaximized);
    }
    const bool yes = RunBillForm(*BillForm) == QDialog::Accepted;
    return yes;
}

bool TBillFrame::ShowBillOf(const QString &pr, int spk, int num)
{
    // A visible bill form is working on Tb_Bills, and the new filter below would take its row
    // away.
    if (m_dm.Ui().AccessLevel(QStringLiteral("DunraSugBill")) >= 3 || BillForm->isVisible())
        return false;
    TNukTable &bills = *m_dm.Tb_Bills;
    bills.Close();
    // The list's own filter may leave this bill out, for example by its month, so the exact key
    // replaces it for the time being.
    bills.SetWhereFilter(QStringLiteral("Spk=%1 AND Pr=%2 AND Num=%3").arg(spk).arg(SqlQuoted(pr)).arg(num));
    bills.Open();
    m_dm.Tb_BillsDet->Close();
    m_dm.Tb_BillsDet->Open();
    const bool found = bills.Locate(QStringLiteral("Spk;Pr;Num"), QVariantList{spk, pr, num});
    if (found)
        OpenBill(false);
    // Runs whether or not the bill was found, because the one-bill filter must not stay on the
    // list.
    RefreshList();
    return found;
}

void TBillFrame::OpenInvoice()
{
    TNukTable &det = *m_dm.Tb_BillsDet;
    if (!det.Active() || det.IsEmpty())
        return;
    if (m_dm.Ui().AccessLevel(QStringLiteral("DunraSugHm")) == 3)
        return;
    // The invoice is chosen by its full key of project, supplier and number before its form is
    // shown.
    m_dm.Invoices->OpenSingleInvoice(det.FieldByName(QStringLiteral("Pr")).AsString(),
                                     int(det.FieldByName(QStringLiteral("Spk")).AsInteger()),
                                     det.FieldByName(QStringLiteral("Hm")).AsString());
    m_dm.Tb_HmDet2->Close();
    m_dm.Tb_HmDet2->Open();
    if (m_main.ShowInvoiceForm)
        m_main.ShowInvoiceForm();
}

} // namespace Dunra
