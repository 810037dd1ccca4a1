/*
 * Keeps the rules of supplier bills as handlers on the two datasets and as operations the forms
 * call. Attach installs the handlers, and from then on a change of project, supplier or month
 * fills the number and payment date, and each post passes through checkBill. The operations post
 * or cancel a pending edit first, change Hm and Bills by direct SQL, and then reopen the datasets,
 * which do not see such changes by themselves. DeleteIfEmpty is the exception and leaves any
 * reopening to its caller. View and Defaults are optional links, tested for null before use.
 */
#include "BillRules.h"

#include "BillFormView.h"
#include "DM.h"
#include "DocumentClock.h"
#include "NewBillDefaults.h"
#include "DunraUi.h"

#include "business/MainProgramLookups.h"
#include "business/ProjectLookups.h"
#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace Dunra {

namespace {

TField &F(TDataSet &ds, const char *name)
{
    return ds.FieldByName(QLatin1String(name));
}

QDate fifteenth(const QDate &d)
{
    return QDate(d.year(), d.month(), 15);
}

} // namespace

TBillRules::TBillRules(TDM &dm)
    : m_dm(dm)
{
}

// Must run before the tables are opened: the field handlers are set in AfterOpen, so a table
// already open would go without them until its next opening.
void TBillRules::Attach()
{
    TNukTable &bills = *m_dm.Tb_Bills;
    bills.OnNewRecord = [this](TDataSet &ds) { newRecord(ds); };
    bills.BeforePost = [this](TDataSet &ds) { checkBill(ds); };
    bills.AfterOpen = [this](TDataSet &ds) {
        F(ds, "Pr").OnChange = [this](TField &) { keyChange(); };
        F(ds, "Spk").OnChange = [this](TField &) { keyChange(); };
        F(ds, "Mon").OnChange = [this](TField &f) { monChange(f); };
        // The work month reads "mm/yy" however the bills were opened again.
        F(ds, "Mon").OnGetText = [](TField &f, QString &text, bool) { text = MonthYearShortStr(f.Value()); };
        F(ds, "Mon").OnSetText = [](TField &f, const QString &text) { SetFieldFromMonthText(f, text); };
        // Refuses the supplier as soon as it is entered; an empty value passes here and is caught
        // by checkBill at the post.
        F(ds, "Spk").OnValidate = [this](TField &f) {
            // A frozen supplier gets no new bill.
            if (!f.IsNull() && IsSupplierFrozen(m_dm.DB, int(f.AsInteger()))) {
                m_dm.Ui().ShowMessage(QStringLiteral("ספק מוקפא. לא ניתן להזין חשבון."));
                throw NukAbort();
            }
        };
    };
    // View is read at each call, so the bill form may come and go after Attach. It is told after
    // each opening, post or delete of the invoices, the moments when the answer can change.
    auto keys = [this](TDataSet &) {
        if (View)
            View->KeyControlsChanged(HasInvoices());
    };
    m_dm.Tb_BillsDet->AfterOpen = [keys](TDataSet &ds) {
        if (TField *mon = ds.FindField(QStringLiteral("WorkMom")))
            mon->OnGetText = [](TField &f, QString &text, bool) { text = MonthYearShortStr(f.Value()); };
        if (TField *total = ds.FindField(QStringLiteral("TotMugashShown")))
            total->DisplayFormat = QStringLiteral("#,##0.00");
        keys(ds);
    };
    m_dm.Tb_BillsDet->AfterPost = keys;
    m_dm.Tb_BillsDet->AfterDelete = keys;
}

QString TBillRules::ListCondition(const QString &project, int spk, const QDate &fromMonth, const QDate &toMonth) const
{
    // Either branch below adds a project condition, so the result is never empty.
    QStringList parts;
    if (!project.isEmpty())
        parts << QStringLiteral("Pr=") + SqlQuoted(project);
    else {
        QString projects = QStringLiteral("Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.ActiveProjectsWhere() +
                           QStringLiteral(" AND IsMihraz=0)");
        if (!m_dm.Ui().SeesAllProjects())
            projects += QStringLiteral(" AND Pr IN (SELECT Pr FROM dbkbl.UsersPr WHERE UserName=") +
                        SqlQuoted(m_dm.Ui().UserName()) + QLatin1Char(')');
        parts << projects;
    }
    if (spk != 0)
        parts << QStringLiteral("Spk=") + QString::number(spk);
    // One end that is invalid or MaxDate drops both month limits, not just its own.
    const QDate all = MaxDate();
    // The upper limit is the month after the last one, exclusive. For 1 March to 1 May 2024 the
    // test is after 1 March and before 1 June, which takes the bills of 15 March, 15 April and 15
    // May.
    if (fromMonth.isValid() && toMonth.isValid() && fromMonth != all && toMonth != all)
        parts << QStringLiteral("Mon>") + SqlDateTime(QDateTime(fromMonth, QTime(0, 0))) + QStringLiteral(" AND Mon<") +
                     SqlDateTime(QDateTime(toMonth.addMonths(1), QTime(0, 0)));
    return parts.join(QStringLiteral(" AND "));
}

QDate TBillRules::DefaultMonth(const QDate &tar) const
{
    const QDate base = tar.isValid() ? tar : Today();
    // The month is stepped before the day is set, so short months do no harm: 31 March 2024 goes
    // to 29 February and then to 15 February; 10 January 2024 gives 15 December 2023.
    return fifteenth(base.addMonths(-1));
}

// The dates are set before the key because a complete key sets off keyChange, which works out the
// payment date from Mon. While Spk is still empty, setting Mon leaves the payment date alone.
void TBillRules::newRecord(TDataSet &ds)
{
    const QDate today = Today();
    F(ds, "Tar").SetAsDateTime(QDateTime(today, QTime(0, 0)));
    F(ds, "Mon").SetAsDateTime(QDateTime(DefaultMonth(today), QTime(0, 0)));
    if (!Defaults)
        return;
    if (const QString pr = Defaults->DefaultProject(); !pr.isEmpty())
        F(ds, "Pr").SetAsString(pr);
    if (const int spk = Defaults->DefaultSupplier(); spk != 0)
        F(ds, "Spk").SetAsInteger(spk);
}

QDate TBillRules::Today() const { return m_dm.Clock().Today(); }

int TBillRules::NextBillNumber()
{
    // Numbers run separately for each pair of project and supplier, so both must be filled in the
    // current row; keyChange makes sure of that.
    return int(NextFieldNumber(*m_dm.Tb_Bills, QStringLiteral("Num"), QStringLiteral("Pr,Spk")));
}

void TBillRules::keyChange()
{
    TNukTable &bills = *m_dm.Tb_Bills;
    // Only a new bill is numbered. An existing bill keeps its number, since its invoices point to
    // it through Hm.Bill.
    if (bills.State() != TDataSetState::dsInsert)
        return;
    if (F(bills, "Pr").IsNull() || F(bills, "Spk").IsNull())
        return;
    F(bills, "Num").SetAsInteger(NextBillNumber());
    // The payment date depends on the supplier as well as the month, so a new supplier needs it
    // worked out again.
    monChange(F(bills, "Mon"));
}

void TBillRules::monChange(TField &mon)
{
    TDataSet &bills = *mon.DataSet();
    // Without a month there is no payment date and the old one is cleared; with only the supplier
    // missing it is left as it stands.
    if (mon.IsNull() || F(bills, "Spk").IsNull()) {
        if (mon.IsNull())
            F(bills, "MoedTash").Clear();
        return;
    }
    const QDateTime due = GetSpkPaymentDueDate(m_dm.DB, int(F(bills, "Spk").AsInteger()), mon.AsDateTime());
    if (due.isValid())
        F(bills, "MoedTash").SetAsDateTime(due);
    else
        F(bills, "MoedTash").Clear();
}

// Runs before each post; throwing NukAbort stops the post and leaves the row unsaved. The refusals
// come first, and the month is put right only for a bill that passed them.
void TBillRules::checkBill(TDataSet &ds)
{
    // The refusal goes through the program's own messages, as its other
    // refusals do. A missing supplier is named here, not left to the
    // server's "required fields" refusal.
    if (F(ds, "Spk").IsNull()) {
        m_dm.Ui().ShowMessage(LangText("The field \"Supplier\" must be filled.", "חלה חובת הזנה על שדה \"ספק\""));
        throw NukAbort();
    }
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Active FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(F(ds, "Pr").AsString());
    q->Open();
    // A project with no row in Pr is refused just like an inactive one.
    if (q->Eof() || q->FieldByName(QStringLiteral("Active")).AsInteger() == 0) {
        m_dm.Ui().ShowMessage(LangText("inactive project", "פרויקט לא פעיל"));
        throw NukAbort();
    }
    // Asked again at the post because the supplier may have been frozen after it was entered, or
    // the bill may be an old one whose supplier was not touched.
    if (!F(ds, "Spk").IsNull() && IsSupplierFrozen(m_dm.DB, int(F(ds, "Spk").AsInteger()))) {
        m_dm.Ui().ShowMessage(QStringLiteral("ספק מוקפא. לא ניתן להזין חשבון."));
        throw NukAbort();
    }
    // A bill's work month is always the 15th.
    if (F(ds, "Mon").IsNull())
        F(ds, "Mon").SetAsDateTime(QDateTime(DefaultMonth(F(ds, "Tar").AsDateTime().date()), QTime(0, 0)));
    else {
        // 3 May becomes 15 May. A month already on the 15th is not written again, so its change
        // handler does not run for nothing.
        const QDate m = F(ds, "Mon").AsDateTime().date();
        if (m.day() != 15)
            F(ds, "Mon").SetAsDateTime(QDateTime(fifteenth(m), QTime(0, 0)));
    }
}

// A closed invoice table counts as having none.
bool TBillRules::HasInvoices() const
{
    TNukTable &det = *m_dm.Tb_BillsDet;
    return det.Active() && !det.IsEmpty();
}

// The post goes through checkBill, so a refused bill throws here and the caller stops before it
// touches any invoice.
void TBillRules::postIfEditing()
{
    if (m_dm.Tb_Bills->IsEditing())
        m_dm.Tb_Bills->Post();
}

bool TBillRules::DeleteBill()
{
    TNukTable &bills = *m_dm.Tb_Bills;
    if (!bills.Active() || bills.IsEmpty())
        return false;
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם ברצונך למחוק את חשבון הספק?"), false))
        return false;
    // A bill not yet posted has no row on the server, so dropping the insert is the whole
    // deletion.
    if (bills.State() == TDataSetState::dsInsert) {
        bills.Cancel();
        return true;
    }
    // Unsaved changes are dropped first, so that the key read below is the stored one and not one
    // just typed.
    if (bills.IsEditing())
        bills.Cancel();
    const QString pr = F(bills, "Pr").AsString();
    const int spk = int(F(bills, "Spk").AsInteger());
    const int num = int(F(bills, "Num").AsInteger());
    {
        // The invoices are freed and the bill goes in one step: never a bill
        // gone with invoices still pointing at its number.
        DbTransaction tx(RequireConnection(m_dm.DB));
        auto q = NewSpeedQuery(m_dm.DB);
        // Both statements share the key parameters, with :Bill serving as Hm.Bill in the first and
        // as Bills.Num in the second.
        q->SQL << QStringLiteral("UPDATE Hm SET Bill=NULL WHERE Pr=:Pr AND Spk=:Spk AND Bill=:Bill;")
               << QStringLiteral("DELETE FROM Bills WHERE Pr=:Pr AND Spk=:Spk AND Num=:Bill");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Bill")).SetAsInteger(num);
        q->ExecSQL();
        tx.commit();
    }
    bills.Close();
    bills.Open();
    m_dm.Tb_BillsDet->Close();
    m_dm.Tb_BillsDet->Open();
    return true;
}

// Posts first so that the invoices get the number of a stored bill. The result can be smaller than
// the list: of three picks, one with an exceptional line and one billed meanwhile by another user,
// 1 is returned.
int TBillRules::PullInvoices(const QList<TPick> &picks)
{
    TNukTable &bills = *m_dm.Tb_Bills;
    postIfEditing();
    const QString pr = F(bills, "Pr").AsString();
    const int spk = int(F(bills, "Spk").AsInteger());
    const int num = int(F(bills, "Num").AsInteger());
    int added = 0;
    for (const TPick &pick : picks) {
        // An invoice with an exceptional line is not for payment.
        if (pick.FailedCount != 0)
            continue;
        auto q = NewSpeedQuery(m_dm.DB);
        // Only an invoice of no bill is taken: another user may have billed
        // it since the list was read.
        q->SQL << QStringLiteral("UPDATE Hm SET Bill=:Bill WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND Bill IS NULL");
        q->ParamByName(QStringLiteral("Bill")).SetAsInteger(num);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Hm")).SetAsString(pick.Hm);
        q->ExecSQL();
        added += q->RowsAffected;
    }
    if (m_dm.Tb_BillsDet->Active())
        m_dm.Tb_BillsDet->ReopenKeepPosition();
    else
        m_dm.Tb_BillsDet->Open();
    return added;
}

void TBillRules::RemoveInvoice(const QString &hm)
{
    TNukTable &bills = *m_dm.Tb_Bills;
    postIfEditing();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE Hm SET Bill=NULL WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(F(bills, "Pr").AsString());
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(F(bills, "Spk").AsInteger());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm);
    q->ExecSQL();
    TNukTable &det = *m_dm.Tb_BillsDet;
    // The list goes on to the next invoice.
    det.Next();
    // The list still holds the rows read before the update, so the next invoice must be noted
    // before Close. With A, B and C and the list on B, it reopens on C; after the last one there
    // is nothing to look for.
    const QString next = det.Eof() ? QString() : F(det, "Hm").AsString();
    det.Close();
    det.Open();
    if (!next.isEmpty())
        det.Locate(QStringLiteral("Hm"), next);
}

bool TBillRules::DeleteIfEmpty(const QString &pr, int spk, int num)
{
    // An incomplete key belongs to no stored bill, so the server is not asked.
    if (pr.isEmpty() || spk == 0 || num == 0)
        return false;
    auto q = NewSpeedQuery(m_dm.DB);
    // The test for invoices and the delete are one statement, so no separate count can go stale
    // between them.
    q->SQL << QStringLiteral("DELETE FROM Bills b WHERE b.Pr=:Pr AND b.Spk=:Spk AND b.Num=:Num")
           << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM Hm h WHERE h.Pr=b.Pr AND h.Spk=b.Spk AND h.Bill=b.Num)");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
    // False covers both a bill that still has invoices and one that is already gone.
    return q->RowsAffected > 0;
}

} // namespace Dunra
