/*
 * Enforces the rules of the supplier invoice header in Tb_Hm2, from the first key typed to the
 * deletion of the row. Attach wires the handlers: field handlers fill dependent values and warn
 * about duplicates, the edit handlers decide which fields are writable, and the post and delete
 * handlers refuse or ask. A refusal shows its message and throws NukAbort, so control never
 * returns to the calling handler. State passes between handlers through members: DealAtEdit from
 * edit to post, the m_del fields from the delete question to the delete itself, and
 * FullyApprovedPending from the approval engine to the follow-up steps. The duplicate-number
 * checks at the end belong inside the transaction that writes the row, because they rely on a lock
 * held until it ends.
 */
#include "InvoiceRules.h"

#include "DM.h"
#include "DocumentClock.h"
#include "DunraUi.h"
#include "ExpenseHandOver.h"
#include "ExpenseLink.h"
#include "InvoiceApprovalSteps.h"
#include "RowValues.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "business/ProjectLookups.h"
#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QLocale>

namespace Dunra {

using namespace RowValues;

namespace {

// An invalid or null date gives an empty text, so messages built from it simply lack the date.
QString dateText(const QDateTime &d)
{
    return d.date().toString(QStringLiteral("dd/MM/yyyy"));
}

// Binds the three-part invoice key. The statement has to name :Pr, :Spk and :Hm; any further
// parameter is bound by the caller.
void bindKey(TSpeedQuery &q, const QString &pr, int spk, const QString &hm)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q.ParamByName(QStringLiteral("Hm")).SetAsString(hm);
}

} // namespace

TInvoiceRules::TInvoiceRules(TDM &dm)
    : m_dm(dm)
{
}

// The earlier value is remembered, so guards can nest: when an inner guard ends, the rules stay
// off until the outer one ends too.
TInvoiceRules::TRulesOff::TRulesOff(TInvoiceRules &r)
    : rules(r), was(r.RulesOff)
{
    r.RulesOff = true;
}

// Runs during exception unwinding as well, so a step aborted by NukAbort does not leave the edit
// and post rules switched off.
TInvoiceRules::TRulesOff::~TRulesOff()
{
    rules.RulesOff = was;
}

// Always throws after the message. Callers depend on this and write no return after a refusal.
void TInvoiceRules::refuse(const QString &text) const
{
    m_dm.Ui().ShowMessage(text);
    throw NukAbort();
}

bool TInvoiceRules::right(const char *name) const
{
    return m_dm.Ui().HasRight(m_dm.DB, QLatin1String(name));
}

// A user without a row, or with a null column, reads as 0 and so as false.
bool TInvoiceRules::userFlag(const char *column) const
{
    // The column name is one of ours; the user name is bound.
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT %1 AS v FROM Users WHERE UserName=:U").arg(QLatin1String(column)),
                  [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("U")).SetAsString(m_dm.Ui().UserName()); })
               .toInt() != 0;
}

// The handler registered here only raises a flag. The follow-up steps run later, when
// RunFullyApprovedSteps is called with the invoice row.
void TInvoiceRules::SetupApprovalStations()
{
    // The engine works on invoices (kind 0) of this module's database, with
    // their own stations.
    TApprovalEngine &engine = *m_dm.Approval;
    engine.SetCurrentObjectKind(TApprovalEngine::kInvoice);
    ApprovalStations = engine.ReadStationCount();
    engine.SetInvoiceApprovedHandler([this](TQuery &) { FullyApprovedPending = true; });
}

void TInvoiceRules::RunFullyApprovedSteps(TQuery &row)
{
    if (!FullyApprovedPending)
        return;
    // Lowered before the steps run, so neither a nested call nor a failure inside them makes the
    // same approval run twice. It is lowered even when no ApprovalSteps object is set.
    FullyApprovedPending = false;
    if (ApprovalSteps)
        ApprovalSteps->InvoiceFullyApproved(row);
}

// The date checks and TarInsert go by the module's clock, while the deletion log takes the
// database's own time.
QDate TInvoiceRules::Today() const { return m_dm.Clock().Today(); }

// Dataset events are set once here. Field handlers are set in AfterOpen, because they need the
// fields of an open dataset.
void TInvoiceRules::Attach()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    hm.AfterOpen = [this](TDataSet &ds) {
        // The fields keep their rules over close and open (declared fields).
        for (const char *key : {"Pr", "Hm"})
            F(ds, key).OnChange = [this](TField &f) { Tb_Hm2HmChange(f); };
        F(ds, "Spk").OnValidate = [this](TField &f) { Tb_Hm2SpkValidate(f); };
        F(ds, "Spk").OnChange = [this](TField &f) { Tb_Hm2SpkChange(f); };
        F(ds, "Tar").OnChange = [this](TField &f) { Tb_Hm2TarChange(f); };
        F(ds, "Tar").OnValidate = [this](TField &f) { Tb_Hm2TarValidate(f); };
        F(ds, "WorkMom").OnChange = [this](TField &f) { Tb_Hm2WorkMomChange(f); };
        F(ds, "Han").OnValidate = [this](TField &f) { Tb_Hm2HanValidate(f); };
        F(ds, "HeshEiska").OnChange = [this](TField &f) { Tb_Hm2HeshEiskaChange(f); };
        F(ds, "AhuzMam").OnChange = [this](TField &) {
            if (View)
                View->ShowTotals();
        };
        // A stored * stands for "no deal". Only the displayed text changes; the checks before a
        // post still compare with the *.
        F(ds, "MisEiska").OnGetText = [](TField &f, QString &text, bool) {
            text = f.AsString() == QLatin1String("*") ? QStringLiteral("<ללא>") : f.AsString();
        };
        // Only 1 and 2 have a text; null and other codes are displayed empty.
        F(ds, "SpkSugTash").OnGetText = [](TField &f, QString &text, bool) {
            text = f.IsNull() ? QString()
                   : f.AsInteger() == 1 ? QStringLiteral("העברה")
                   : f.AsInteger() == 2 ? QStringLiteral("צ'ק")
                                        : QString();
        };
        // The work month reads and is typed as m/yy.
        F(ds, "WorkMom").OnGetText = [](TField &f, QString &text, bool) { text = MonthYearShortStr(f.Value()); };
        F(ds, "WorkMom").OnSetText = [](TField &f, const QString &text) { SetFieldFromMonthText(f, text); };
        // An empty linkage date means the invoice date.
        F(ds, "TarHazmada").OnGetText = [](TField &f, QString &text, bool) {
            TField &shown = f.IsNull() ? f.DataSet()->FieldByName(QStringLiteral("Tar")) : f;
            text = shown.IsNull() ? QString() : shown.AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
        };
        // The row keeps the user name, and the full name is only its display text.
        for (const char *user : {"UserMazin", "tk_NidhaBy"})
            F(ds, user).OnGetText = [this](TField &f, QString &text, bool) {
                text = f.IsNull() ? QString() : UserFullNameOrName(m_dm.DB, f.AsString());
            };
        const std::pair<const char *, const char *> labels[] = {
            {"Pr", "פרויקט"}, {"Spk", "ספק"}, {"Hm", "מספר חשבונית"}, {"Tar", "תאריך"},
            {"WorkMom", "חודש עבודה"}, {"MoedTash", "מועד תשלום"}};
        // A label that is already set wins over these defaults.
        for (const auto &[name, label] : labels)
            if (F(ds, name).DisplayLabel.isEmpty())
                F(ds, name).DisplayLabel = QString::fromUtf8(label);
        if (View)
            UpdateInvoiceKeyControls();
    };
    hm.OnNewRecord = [this](TDataSet &ds) { Tb_Hm2NewRecord(ds); };
    // A new invoice has no earlier deal, so any deal entered in it counts as changed and is
    // checked before the post.
    hm.AfterInsert = [this](TDataSet &) { DealAtEdit.clear(); };
    // RulesOff silences the edit and post handlers only. The delete handlers, the check in
    // AfterApplyUpdate and the field handlers do not look at it.
    hm.BeforeEdit = [this](TDataSet &ds) {
        if (!RulesOff)
            Tb_Hm2BeforeEdit(ds);
    };
    hm.AfterEdit = [this](TDataSet &ds) {
        if (!RulesOff)
            Tb_Hm2AfterEdit(ds);
    };
    hm.BeforePost = [this](TDataSet &ds) {
        if (!RulesOff)
            Tb_Hm2BeforePost(ds);
    };
    hm.AfterPost = [this](TDataSet &ds) {
        if (!RulesOff)
            Tb_Hm2AfterPost(ds);
    };
    hm.AfterApplyUpdate = [this](TQuery &ds) { Tb_Hm2BeforeCommit(ds); };
    hm.BeforeDelete = [this](TDataSet &ds) { Tb_Hm2BeforeDelete(ds); };
    hm.BeforeApplyDelete = [this](TQuery &ds) { Tb_Hm2ApplyDelete(ds); };
    // A cancelled new invoice leaves the form nothing to show, so it closes. The exception is the
    // cancel made by Tb_Hm2HmChange, marked by m_inHmChange, after which the form goes on with the
    // existing invoice.
    hm.BeforeCancel = [this](TDataSet &ds) {
        if (ds.State() == TDataSetState::dsInsert && View && !m_inHmChange)
            View->CloseForInvoiceGone();
    };
    // Totals and key controls depend on the current row, so a cancel and a move to another row
    // refresh them alike.
    for (TDataSet::Event *e : {&hm.AfterCancel, &hm.AfterScroll})
        *e = [this](TDataSet &) {
            if (View) {
                View->ShowTotals();
                UpdateInvoiceKeyControls();
            }
        };
    hm.AfterDelete = [this](TDataSet &) {
        if (View)
            View->CloseForInvoiceGone();
    };
}

// ---------------------------------------------------------------- routines

bool TInvoiceRules::IsMovedToPayment() const
{
    // The transfer mark sits in a different column for the customers tested here, so the other
    // rules ask this method and not a column.
    TDataSet &ds = *m_dm.Tb_Hm2;
    return IsCustomer1140Or1750(m_dm.DB) ? B(ds, "WasMovedToHHKizuz") : B(ds, "WasMovedToHH");
}

// Open needs all three conditions: no linked bill, no transfer and no approval date.
// CheckInvoiceEditable looks at the same states but makes exceptions by user, so the two can
// differ: a super user may edit an invoice that is not open.
bool TInvoiceRules::IsInvoiceOpen() const
{
    TDataSet &ds = *m_dm.Tb_Hm2;
    return IsNull(ds, "Bill") && !IsMovedToPayment() && IsNull(ds, "TarEishur");
}

// The first matching state decides, in the order bill, transfer, approval. A delete passes true
// for alsoApproved; an edit passes false, because an approved invoice may still be edited in the
// few fields that Tb_Hm2AfterEdit leaves writable.
void TInvoiceRules::CheckInvoiceEditable(bool alsoApproved)
{
    if (m_dm.Ui().IsSuperUser())
        return;
    TDataSet &ds = *m_dm.Tb_Hm2;
    if (!IsNull(ds, "Bill"))
        refuse(QStringLiteral("לא ניתן לבצע את הפעולה. החשבונית מקושרת לחשבון מספר ") + QString::number(I(ds, "Bill")));
    if (IsMovedToPayment()) {
        // With this flag the transfer is only a warning, and control goes on to the approval test
        // below.
        if (userFlag("UpdateHmMovedToHH"))
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, החשבונית הועברה להנהח\"ש."));
        else
            refuse(QStringLiteral("החשבונית לקריאה בלבד. הועברה להנהח\"ש."));
    }
    if (alsoApproved && !IsNull(ds, "TarEishur"))
        refuse(QStringLiteral("חשבונית מאושרת. ניתן לעדכן הערות בלבד."));
}

// An empty pr means the current row of Tb_Hm2, read without a query; otherwise the stored row of
// the given key is asked, and a key that is not stored gives false.
bool TInvoiceRules::IsPortalInvoice(const QString &pr, int spk, const QString &hm) const
{
    if (pr.isEmpty())
        return S(*m_dm.Tb_Hm2, "UserMazin") == QLatin1String("portal");
    return Scalar(m_dm.DB, QStringLiteral("SELECT UserMazin AS v FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm"),
                  [&](TSpeedQuery &q) { bindKey(q, pr, spk, hm); })
               .toString() == QLatin1String("portal");
}

// Has no form for the current row: an empty key would be looked up as it stands and find nothing.
// IsLockedPortalInvoice therefore fills in the key first.
bool TInvoiceRules::IsPortalOnlyInvoice(const QString &pr, int spk, const QString &hm) const
{
    return Scalar(m_dm.DB, QStringLiteral("SELECT portal_only_hm AS v FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm"),
                  [&](TSpeedQuery &q) { bindKey(q, pr, spk, hm); })
               .toInt() != 0;
}

// Locked means entered by the portal and not marked portal_only_hm. With an empty pr the key comes
// from the current row. The second look-up runs only when the first test says portal.
bool TInvoiceRules::IsLockedPortalInvoice(const QString &pr, int spk, const QString &hm) const
{
    TDataSet &ds = *m_dm.Tb_Hm2;
    const QString p = pr.isEmpty() ? S(ds, "Pr") : pr;
    const int s = pr.isEmpty() ? I(ds, "Spk") : spk;
    const QString h = pr.isEmpty() ? S(ds, "Hm") : hm;
    return IsPortalInvoice(pr, spk, hm) && !IsPortalOnlyInvoice(p, s, h);
}

void TInvoiceRules::CheckPortalInvoiceEditable() const
{
    if (IsLockedPortalInvoice())
        refuse(QStringLiteral("חן פורטל לא ניתן לערוך , יש לדחות+ הערה לספק"));
}

// Recomputes the rate from supplier and work month, and replaces whatever rate the field held. It
// runs when either of them changes; while one is missing the rate is cleared.
void TInvoiceRules::SetDefaultVat()
{
    TDataSet &ds = *m_dm.Tb_Hm2;
    TField &vat = F(ds, "AhuzMam");
    // On an approved invoice the work month stays writable but the VAT field does not, so changing
    // the month there keeps the approved rate.
    if (vat.ReadOnly)
        return;
    if (IsNull(ds, "Spk") || IsNull(ds, "WorkMom")) {
        vat.Clear();
        return;
    }
    const QDateTime month = F(ds, "WorkMom").AsDateTime();
    bool fallback = false;
    const double rate = GetSpkMamRate(m_dm.DB, I(ds, "Spk"), 1, month, &fallback);
    vat.SetAsFloat(rate);
    // A rate the VAT table does not hold for the month is a guess: the user
    // checks it before the invoice is paid by it.
    if (fallback)
        m_dm.Ui().ShowMessage(
            LangText("No VAT rate is defined for %1 in the VAT table; %2% was taken. Check the invoice's VAT and "
                     "define the rates in the VAT table (Dizidu).",
                     "לא מוגדר שיעור מע\"מ לחודש %1 בטבלת המע\"מ; נלקח %2%. יש לבדוק את המע\"מ של החשבונית "
                     "ולהגדיר את שיעורי המע\"מ בטבלת המע\"מ (Dizidu).")
                .arg(month.date().toString(QStringLiteral("MM/yyyy")), QString::number(rate)));
}

// An existence test: LIMIT 1 stops at the first row, and a valid result means that there was one.
bool TInvoiceRules::SupplierHasContract(int spk, const QString &pr) const
{
    return Scalar(m_dm.DB, QStringLiteral("SELECT Tpr AS v FROM Tpr WHERE Pr=:Pr AND Hoz_KblCode=:Spk AND Num=0 LIMIT 1"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
                  })
        .isValid();
}

// Looks for the supplier's contract in the project, then for a final account (Sofi=1) of that
// contract, and words the notice accordingly. The text is empty without a contract, and
// Tb_Hm2AfterPost then shows nothing.
QString TInvoiceRules::SupplierContractNotice(int spk, const QString &pr) const
{
    const QVariant tpr =
        Scalar(m_dm.DB, QStringLiteral("SELECT Tpr AS v FROM Tpr WHERE Pr=:Pr AND Hoz_KblCode=:Spk AND Num=0 LIMIT 1"),
               [&](TSpeedQuery &q) {
                   q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                   q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
               });
    if (!tpr.isValid())
        return {};
    const bool final =
        Scalar(m_dm.DB, QStringLiteral("SELECT Num AS v FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Sofi=1 ORDER BY Num LIMIT 1"),
               [&](TSpeedQuery &q) {
                   q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                   q.ParamByName(QStringLiteral("Tpr")).SetAsString(tpr.toString());
               })
            .isValid();
    return final ? QStringLiteral("*** קיים חשבון סופי לספק במערכת חשבונות ***")
                 : QStringLiteral("*** קיים חוזה לספק במערכת חשבונות ***");
}

// Looks for another invoice of the supplier in the project with HeshEiska=1; Hm<>:Hm leaves out
// the invoice being saved. The work month is compared by equality, not as a range, so two invoices
// meet only when their WorkMom holds the same day. Tb_Hm2TarChange stores the 15th.
bool TInvoiceRules::DealInvoiceExists(const QString &pr, int spk, const QDateTime &workMom, const QString &hm) const
{
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT Hm AS v FROM Hm WHERE HeshEiska=1 AND Pr=:Pr AND Spk=:Spk AND Hm<> :Hm AND "
                                 "WorkMom=:Mon LIMIT 1"),
                  [&](TSpeedQuery &q) {
                      bindKey(q, pr, spk, hm);
                      q.ParamByName(QStringLiteral("Mon")).SetAsDateTime(workMom);
                  })
        .isValid();
}

// A deal counts when it is not closed, is dated before the invoice, and is either general or
// limited to this project or its company. The comparison is strict: a deal dated on the invoice's
// own day does not count. Tar must be filled, which Tb_Hm2BeforePost tests before calling.
bool TInvoiceRules::SupplierHasFrameDeal(TDataSet &ds) const
{
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT Spk AS v FROM HozMisgeret WHERE Tar< :Tar AND Spk=:Spk AND Closed=0 AND "
                                 "(Hevra IS NULL OR Hevra IN (SELECT Hevra FROM Pr WHERE Pr=:Pr)) AND (Pr IS NULL OR Pr=:Pr) "
                                 "LIMIT 1"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Tar")).SetAsDateTime(F(ds, "Tar").AsDateTime());
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(ds, "Spk"));
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(S(ds, "Pr"));
                  })
        .isValid();
}

// The deal number is compared as text because the invoice keeps it as text and may hold something
// that is not a number. Converting the typed value instead could make the statement fail. The date
// of the deal plays no part here.
bool TInvoiceRules::IsOpenFrameDeal(TDataSet &ds, const QString &num) const
{
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT Num AS v FROM HozMisgeret WHERE Spk=:Spk AND Closed=0 AND CAST(Num AS varchar(20))=:Num AND "
                                 "(Hevra IS NULL OR Hevra IN (SELECT Hevra FROM Pr WHERE Pr=:Pr)) AND (Pr IS NULL OR Pr=:Pr) "
                                 "LIMIT 1"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(ds, "Spk"));
                      q.ParamByName(QStringLiteral("Num")).SetAsString(num);
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(S(ds, "Pr"));
                  })
        .isValid();
}

// A line marked * has declared "no deal" and does not count as having one.
bool TInvoiceRules::LinesHaveDeals() const
{
    TDataSet &ds = *m_dm.Tb_Hm2;
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT Hm AS v FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND MisEiska IS NOT NULL "
                                 "AND MisEiska<>'*' LIMIT 1"),
                  [&](TSpeedQuery &q) { bindKey(q, S(ds, "Pr"), I(ds, "Spk"), S(ds, "Hm")); })
        .isValid();
}

// The key may change only while nothing is stored under it: no FileName2, no lines and no attached
// files. A closed dataset answers true.
bool TInvoiceRules::KeysOpen() const
{
    TDataSet &ds = *m_dm.Tb_Hm2;
    if (!ds.Active() || !IsNull(ds, "FileName2"))
        return ds.Active() ? false : true;
    const QString pr = S(ds, "Pr"), hm = S(ds, "Hm");
    const int spk = I(ds, "Spk");
    // The table name is put into the statement as text, so it has to be a literal from this code;
    // the key itself is bound.
    const auto has = [&](const char *table) {
        return Scalar(m_dm.DB,
                      QStringLiteral("SELECT 1 AS v FROM %1 WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm LIMIT 1")
                          .arg(QLatin1String(table)),
                      [&](TSpeedQuery &q) { bindKey(q, pr, spk, hm); })
            .isValid();
    };
    return !has("HmDet") && !has("Hm_Files");
}

void TInvoiceRules::UpdateInvoiceKeyControls()
{
    if (!View)
        return;
    // The portal test runs only when the keys are closed, which saves its look-up for an invoice
    // whose keys are still open.
    const bool open = KeysOpen();
    View->SetKeyControls(open, !open && !IsLockedPortalInvoice());
}

// Writes straight to the table, and ds only supplies the key. No edit or post rule runs, and the
// open row keeps its old MoveToHH until it is read again.
void TInvoiceRules::SetMoveToHH(TDataSet &ds, bool value)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE Hm SET MoveToHH=:MoveToHH WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("MoveToHH")).SetAsInteger(value ? 1 : 0);
    bindKey(*q, S(ds, "Pr"), I(ds, "Spk"), S(ds, "Hm"));
    q->ExecSQL();
}

// Returns false, with nothing written, when the reason dialog is cancelled. A delete through
// Tb_Hm2 does not come here: it asks in Tb_Hm2BeforeDelete and writes its log in
// Tb_Hm2ApplyDelete.
bool TInvoiceRules::LogInvoiceDeletion(TDataSet &ds)
{
    QString reason;
    if (!m_dm.Ui().AskRemark(QStringLiteral("מחיקת חשבונית"), QStringLiteral("הזן את סיבת המחיקה"), 0, false, reason))
        return false;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO HmDeleted (Pr,Spk,Hm,Tar,UserName,Rem) "
                             "VALUES (:Pr,:Spk,:Hm,LOCALTIMESTAMP,:UserName,:Rem)");
    bindKey(*q, S(ds, "Pr"), I(ds, "Spk"), S(ds, "Hm"));
    q->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
    q->ParamByName(QStringLiteral("Rem")).SetAsString(reason.left(300));
    q->ExecSQL();
    return true;
}

// Similar means that one number contains the other, in either direction and in any project of the
// supplier: for 123 both 5123 and 12 are listed. The comparison respects letter case, and an equal
// number is listed too.
QStringList TInvoiceRules::SimilarInvoiceLines(int spk, const QString &hm) const
{
    QStringList lines;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT a.Tar,b.Teur AS TeurPr,a.Hm,a.TotMugashWithMam FROM Hm a LEFT OUTER JOIN Pr b ON (a.Pr=b.Pr) "
                             "WHERE a.Spk=:Spk AND (strpos(a.Hm, :Hm)>0 OR strpos(:Hm, a.Hm)>0) ORDER BY a.Tar,a.Hm");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm);
    q->Open();
    // The fixed locale groups digits with commas whatever the machine's settings: 12345.6 is shown
    // as 12,346.
    const QLocale c(QLocale::English);
    while (!q->Eof()) {
        const double total = q->FieldByName(QStringLiteral("TotMugashWithMam")).AsFloat();
        // "#,###": no digits at all for zero.
        const QString amount = qRound64(total) == 0 ? QString() : c.toString(qRound64(total));
        lines << QStringLiteral("בפרויקט ") + q->FieldByName(QStringLiteral("TeurPr")).AsString() +
                     QStringLiteral(" חשבונית ") + q->FieldByName(QStringLiteral("Hm")).AsString() +
                     QStringLiteral(" מיום ") + dateText(q->FieldByName(QStringLiteral("Tar")).AsDateTime()) +
                     QStringLiteral(" על סך ") + amount;
        q->Next();
    }
    return lines;
}

// Narrows Tb_Hm2 to one invoice. The table is closed first so that the new settings take effect at
// the open, and the filter is set before the binding because it is what names the parameters.
void TInvoiceRules::OpenSingleInvoice(const QString &pr, int spk, const QString &hm)
{
    TNukTable &t = *m_dm.Tb_Hm2;
    t.Close();
    if (t.ConstSQL) {
        // The invoices list left it reading its session table: back to the
        // invoices table itself.
        t.ConstSQL = false;
        t.OrederByLineNum = 2;
        t.SetTableNameForOrderBy(QString());
        t.UnUpdatebleFields.clear();
        t.SetTableName(QStringLiteral("Hm"));
        t.SetIndexFieldNames(t.IndexFieldNames());
    }
    t.SetWhereFilter(QStringLiteral("Hm.Pr=:Pr AND Hm.Spk=:Spk AND Hm.Hm=:Hm"));
    t.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    t.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    t.ParamByName(QStringLiteral("Hm")).SetAsString(hm);
    t.Open();
}

// Sets the flag both ways: listed fields become writable even if they were read-only before, and
// all others are locked. A caller that wants the earlier flags back has to save them first, as
// Tb_Hm2AfterEdit does.
void TInvoiceRules::setReadOnlyExcept(TDataSet &ds, const QStringList &open) const
{
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField &f = ds.Fields(i);
        f.ReadOnly = !open.contains(f.FieldName(), Qt::CaseInsensitive);
    }
}

// ---------------------------------------------------------------- events

void TInvoiceRules::Tb_Hm2NewRecord(TDataSet &ds)
{
    // An earlier edit of an invoice with lines or files may have left the key fields read-only,
    // and a new invoice needs them open.
    for (const char *key : {"Pr", "Spk", "Hm"})
        F(ds, key).ReadOnly = false;
    // The defaults are filled in quietly. With the handlers on, the supplier alone would bring up
    // the contractor message and recompute the VAT before the user has entered anything.
    TChangeHandlersOff off({&F(ds, "Pr"), &F(ds, "Spk"), &F(ds, "Hm")});
    TNukTable &pr = *m_dm.Tb_Pr, &spk = *m_dm.Tb_Spk;
    if (pr.Active() && !pr.IsEmpty() && !IsNull(pr, "Pr"))
        F(ds, "Pr").SetAsString(S(pr, "Pr"));
    if (spk.Active() && !spk.IsEmpty() && !IsNull(spk, "Spk"))
        F(ds, "Spk").SetAsInteger(I(spk, "Spk"));
    F(ds, "TarInsert").SetAsDateTime(QDateTime(Today(), QTime(0, 0)));
    F(ds, "UserMazin").SetAsString(m_dm.Ui().UserName());
}

// Serves a change of any key field; Tb_Hm2SpkChange passes its field on to it. While inserting, it
// looks for the same invoice in the project, then for equal and similar numbers of the supplier in
// any project. The values that depend on the work month are refreshed last, and in any state the
// searches are skipped for.
void TInvoiceRules::Tb_Hm2HmChange(TField &field)
{
    // Changes that arrive while the new row is being cancelled below are ignored.
    if (m_inHmChange)
        return;
    TDataSet &ds = *field.DataSet();
    const bool inserting = ds.State() == TDataSetState::dsInsert;
    const QString pr = S(ds, "Pr"), hm = S(ds, "Hm");
    const int spk = I(ds, "Spk");
    // The ordering puts the exact spelling first: with inv-5501 and INV-5501 both stored, typing
    // INV-5501 finds INV-5501.
    if (inserting && !IsNull(ds, "Pr") && !IsNull(ds, "Spk") && !IsNull(ds, "Hm")) {
        // A bookkeeper reads inv-5501 and INV-5501 as one number: the stored
        // invoice of either spelling is the existing one.
        const QVariant stored =
            Scalar(m_dm.DB,
                   QStringLiteral("SELECT Hm AS v FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND lower(Hm)=lower(:Hm) "
                                  "ORDER BY Hm=:Hm DESC LIMIT 1"),
                   [&](TSpeedQuery &q) { bindKey(q, pr, spk, hm); });
        if (stored.isValid() && !stored.isNull()) {
            const QString existing = stored.toString();
            if (m_dm.Ui().AskOkCancel(QStringLiteral("חשבונית קיימת. האם ברצונך להציג את החשבונית הקיימת?"), false)) {
                {
                    // The form stays: it will show the existing invoice.
                    m_inHmChange = true;
                    // Resets the flag even when Cancel throws; left set, it would make this
                    // handler ignore every later key change.
                    struct Back {
                        bool &b;
                        ~Back() { b = false; }
                    } back{m_inHmChange};
                    // The key was copied into locals above, because the cancel drops the row it
                    // was read from and the search below still needs it.
                    ds.Cancel();
                }
                TNukTable &t = *m_dm.Tb_Hm2;
                // An invoice the list's filters hide is opened alone.
                if (!t.Locate(QStringLiteral("Pr;Spk;Hm"), QVariantList{pr, spk, existing}))
                    OpenSingleInvoice(pr, spk, existing);
            } else {
                // Clearing the number with its handler on would enter this method again.
                TChangeHandlersOff off({&F(ds, "Hm")});
                F(ds, "Hm").Clear();
                if (View)
                    View->FocusNumber();
            }
            return;
        }
    }
    // Here an equal number only warns. The refusal comes at the write, from
    // CheckInvoiceNumberUniqueForSupplier, when the setting allows a number once per supplier.
    if (inserting && !IsNull(ds, "Spk") && !IsNull(ds, "Hm")) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT a.Tar,b.Teur AS TeurPr FROM Hm a LEFT OUTER JOIN Pr b ON (a.Pr=b.Pr) "
                                 "WHERE a.Spk=:Spk AND lower(a.Hm)=lower(:Hm) LIMIT 1");
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Hm")).SetAsString(hm);
        q->Open();
        if (!q->Eof() && !q->FieldByName(QStringLiteral("TeurPr")).AsString().isEmpty())
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, קיימת חשבונית עם מספר זהה בפרויקט ") +
                                  q->FieldByName(QStringLiteral("TeurPr")).AsString() + QStringLiteral(" מיום ") +
                                  dateText(q->FieldByName(QStringLiteral("Tar")).AsDateTime()));
        const QStringList similar = SimilarInvoiceLines(spk, hm);
        if (!similar.isEmpty())
            m_dm.Ui().ShowMemo(QStringLiteral("שים לב, קיימת חשבונית עם מספר דומה"), similar);
    }
    // The VAT rate and the due date depend on the supplier as well as on the month, so a key
    // change recomputes them. The handler returns at once when the row is not being edited.
    Tb_Hm2WorkMomChange(F(ds, "WorkMom"));
}

// Tests run from the flat refusal of a frozen supplier, through a question for a portal supplier,
// to the dealer check. Each failure throws, so the ones after it do not run.
void TInvoiceRules::Tb_Hm2SpkValidate(TField &field)
{
    if (field.IsNull())
        return;
    const int spk = int(field.AsInteger());
    if (IsSupplierFrozen(m_dm.DB, spk))
        refuse(QStringLiteral("ספק מוקפא. לא ניתן להזין חשבונית."));
    if (IsPortalSupplier(m_dm.DB, spk) &&
        !m_dm.Ui().AskOkCancel(
            QStringLiteral("הספק הינו ספק פורטל, אין צורך להזין תעודה זו. האם תרצה להזין למרות זאת?"), false))
        throw NukAbort();
    TDataSet &ds = *field.DataSet();
    // A supplier equal to AcceptedSupplier skips the dealer check, so entering the same one again
    // does not repeat it. The frozen and portal tests above are repeated.
    if (ds.IsEditing() && spk != AcceptedSupplier && GetSetupValue(m_dm.DB, QStringLiteral("CheckOsek")).toBool() &&
        m_dm.Ui().DealerCheckFails(m_dm.DB, spk))
        refuse(QStringLiteral("עוסק מורשה שגוי. ניתן לחפש ברשימת הבחירה של הספק על פי עוסק מורשה. אם לא מצאת את הספק, יש "
                              "לפנות למחלקת הרכש."));
    // Reached only when no test threw, so a refused supplier is checked again at the next attempt.
    AcceptedSupplier = spk;
}

void TInvoiceRules::Tb_Hm2SpkChange(TField &field)
{
    TDataSet &ds = *field.DataSet();
    if (!field.IsNull() && IsSupplierContractor(m_dm.DB, int(field.AsInteger())))
        m_dm.Ui().ShowMessage(QStringLiteral("ספק זה מוגדר גם כקבלן"));
    Tb_Hm2HmChange(field);
    // Tb_Hm2HmChange may have cancelled the new row and moved to the existing invoice. The state
    // is therefore tested again, or the defaults below would be written to a row that is not being
    // edited.
    if (ds.State() != TDataSetState::dsInsert && ds.State() != TDataSetState::dsEdit)
        return;
    SetDefaultVat();
    if (field.IsNull())
        return;
    const int spk = int(field.AsInteger());
    TField &sug = F(ds, "SugSevev");
    // An empty kind of round takes the supplier's default without asking. One already set is
    // replaced only when kinds go by supplier, the default differs and the user agrees.
    if (sug.IsNull()) {
        m_dm.Approval->SetDefaultSugSevev(sug, QString(), spk);
    } else if (m_dm.Approval->IsSugSevevBySupplier()) {
        const int dflt = m_dm.Approval->DefaultSugSevev(QString(), spk);
        if (dflt != sug.AsInteger() &&
            m_dm.Ui().AskOkCancel(QStringLiteral("סוג הסבב המוגדר כעת אינו תואם לסוג הסבב שנקבע לספק/קבלן. האם להחליף "
                                                 "לסוג הסבב שנקבע לספק/קבלן?"),
                                  false))
            sug.SetAsInteger(dflt);
    }
}

// Fills only what is still empty: 03/07/2024 gives the work month 15/07/2024. Setting the work
// month starts its own handler, which goes on to the VAT rate and the due date.
void TInvoiceRules::Tb_Hm2TarChange(TField &field)
{
    if (field.IsNull())
        return;
    TDataSet &ds = *field.DataSet();
    const QDate d = field.AsDateTime().date();
    if (IsNull(ds, "WorkMom"))
        F(ds, "WorkMom").SetAsDateTime(QDateTime(QDate(d.year(), d.month(), 15), QTime(0, 0)));
    if (IsNull(ds, "TarHazmada"))
        F(ds, "TarHazmada").SetAsDateTime(field.AsDateTime());
}

// Warns but does not refuse. With a limit of 3 months and today 10/06, the date 09/03 gives the
// message and 10/03 does not.
void TInvoiceRules::Tb_Hm2TarValidate(TField &field)
{
    if (field.IsNull())
        return;
    const int months = GetSetupValue(m_dm.DB, QStringLiteral("HmTarLimit")).toInt();
    if (field.AsDateTime().date() < Today().addMonths(-months))
        m_dm.Ui().ShowMessage(QStringLiteral("שים לב, תאריך החשבונית קטן ב-") + QString::number(months) +
                              QStringLiteral(" חודשים מהיום."));
}

// Refreshes what follows from the work month: the VAT rate, the payment due date and an invoice
// date still missing. Tb_Hm2HmChange also calls it directly, with the month unchanged, because the
// due date depends on the supplier too.
void TInvoiceRules::Tb_Hm2WorkMomChange(TField &field)
{
    TDataSet &ds = *field.DataSet();
    if (ds.State() != TDataSetState::dsInsert && ds.State() != TDataSetState::dsEdit)
        return;
    SetDefaultVat();
    TField &moed = F(ds, "MoedTash");
    // Without a month there is nothing to count the due date from, so it is cleared unless it is
    // locked.
    if (field.IsNull()) {
        if (!moed.ReadOnly)
            moed.Clear();
        return;
    }
    if (!moed.ReadOnly && !IsNull(ds, "Spk"))
        moed.SetAsDateTime(GetSpkPaymentDueDate(m_dm.DB, I(ds, "Spk"), field.AsDateTime()));
    if (IsNull(ds, "Tar") && !F(ds, "Tar").ReadOnly) {
        const QDate m = field.AsDateTime().date();
        // The missing date becomes the last day of the month: 02/2024 gives 29/02/2024. With its
        // handler on, Tb_Hm2TarChange would also copy that derived date into TarHazmada; left
        // empty, TarHazmada simply shows the invoice date.
        TChangeHandlersOff off({&F(ds, "Tar")});
        F(ds, "Tar").SetAsDateTime(QDateTime(QDate(m.year(), m.month(), m.daysInMonth()), QTime(0, 0)));
    }
}

void TInvoiceRules::Tb_Hm2HanValidate(TField &field)
{
    if (!field.IsNull() && field.AsFloat() == 100.0)
        refuse(QStringLiteral("לא ניתן להזין 100% הנחה"));
}

// Marking HeshEiska takes back the request to move the invoice; unmarking does not restore it. On
// an approved invoice MoveToHH is read-only and keeps its value.
void TInvoiceRules::Tb_Hm2HeshEiskaChange(TField &field)
{
    TDataSet &ds = *field.DataSet();
    if (!field.IsNull() && field.AsInteger() != 0 && !F(ds, "MoveToHH").ReadOnly)
        F(ds, "MoveToHH").SetAsInteger(0);
    if (View)
        View->RefreshTransferBoxes();
}

// Approval alone does not block the edit, hence false: Tb_Hm2AfterEdit then limits the writable
// fields. A refusal here comes before the row enters the edit state.
void TInvoiceRules::Tb_Hm2BeforeEdit(TDataSet &)
{
    CheckInvoiceEditable(false);
}

void TInvoiceRules::Tb_Hm2AfterEdit(TDataSet &ds)
{
    // Lines and files are stored under the invoice's key, so once there are any, the three key
    // fields are locked for this edit.
    const bool keys = KeysOpen();
    for (const char *key : {"Pr", "Spk", "Hm"})
        F(ds, key).ReadOnly = !keys;
    // The reference for the deal rules in Tb_Hm2BeforePost: a deal left as it was is not looked up
    // again, even if it has been closed since.
    DealAtEdit = S(ds, "MisEiska");
    const bool approved = !IsNull(ds, "TarEishur");
    const bool lockedPortal = IsLockedPortalInvoice();
    // The flags are saved before either branch below overwrites them. The cast holds because this
    // handler is attached to Tb_Hm2, which is a TQuery.
    if (approved || lockedPortal)
        static_cast<TQuery &>(ds).SaveFieldsReadOnly();
    if (approved) {
        m_dm.Ui().ShowMessage(
            QStringLiteral("חשבונית מאושרת. ניתן לעדכן הערות, מועד תשלום, חשבון עסקה, ותשלום מראש בלבד."));
        // Overrides the key flags set above: Pr, Spk and Hm are not in the list, so they are
        // locked whatever KeysOpen said.
        setReadOnlyExcept(ds, {QStringLiteral("Rem"), QStringLiteral("MoedTash"), QStringLiteral("HeshEiska"),
                               QStringLiteral("TashlumMerosh"), QStringLiteral("WorkMom"), QStringLiteral("EikuvHatima")});
    }
    // For an invoice that is also approved this changes nothing, since both fields are locked
    // already.
    if (lockedPortal) {
        F(ds, "Tar").ReadOnly = true;
        F(ds, "Han").ReadOnly = true;
    }
}

void TInvoiceRules::Tb_Hm2BeforePost(TDataSet &ds)
{
    // With the expense hand-over in use for these customers, the save stores the expense link and
    // the remaining checks of this handler do not run.
    if (m_dm.ExpenseHandOver && IsCustomer1000Or1070(m_dm.DB)) {
        m_dm.ExpenseHandOver->StoreExpenseLink();
        return;
    }
    // Today's own date passes; the refusal starts with tomorrow.
    if (!IsNull(ds, "Tar") && F(ds, "Tar").AsDateTime().date() > Today())
        refuse(QStringLiteral("לא ניתן להזין תאריך חשבונית עתידי."));
    const QString pr = S(ds, "Pr");
    CheckProjectActive(m_dm.DB, pr);
    if (!pr.isEmpty() && GetPrValue(m_dm.DB, QStringLiteral("NaulLeHithashbenut"), pr).toBool())
        refuse(QStringLiteral("הפרויקט נעול להתחשבנות."));
    const QString deal = S(ds, "MisEiska");
    // Checked when the deal is empty or changed, and only for a supplier with a frame deal.
    // Changing 17 to 18 requires 18 to be an open deal, changing it to * passes this block,
    // clearing it is refused, and leaving 17 as it was skips the block.
    if ((deal != DealAtEdit || deal.isEmpty()) && !IsNull(ds, "Tar") && SupplierHasFrameDeal(ds)) {
        if (deal.isEmpty())
            refuse(QStringLiteral("חובה להזין מספר עסקה."));
        if (deal != QLatin1String("*") && !IsOpenFrameDeal(ds, deal))
            refuse(QStringLiteral("מספר עסקה לא קיים."));
    }
    // The header cannot declare "no deal" while lines still name deals of their own.
    if (deal != DealAtEdit && deal == QLatin1String("*") && LinesHaveDeals())
        refuse(QStringLiteral("משויכות עסקאות לפריטים."));
    // The question comes last, so the user is not asked about an invoice that a rule above would
    // refuse anyway.
    if (!IsNull(ds, "WorkMom") && DealInvoiceExists(pr, I(ds, "Spk"), F(ds, "WorkMom").AsDateTime(), S(ds, "Hm")) &&
        !m_dm.Ui().AskYesNoDefNo(
            QStringLiteral("קיימת חשבונית עסקה לספק בחודש העבודה הרשום. האם ברצונך להמשיך?")))
        throw NukAbort();
}

void TInvoiceRules::Tb_Hm2AfterPost(TDataSet &ds)
{
    // The lines carry the discount as a parameter: they are read again.
    if (D(ds, "Han") != 0 && m_dm.Tb_HmDet2->Active())
        m_dm.Tb_HmDet2->ReopenKeepPosition();
    if (View)
        View->ShowPriceBeforeDiscount(D(ds, "Han") != 0);
    if (IsCustomer1000Or1070(m_dm.DB))
        m_dm.Expenses->PostExpenseActual(true, true, false);
    // A round not begun yet starts past the stations nobody needs to sign.
    if (ApprovalStations > 0 && ds.FieldByName(QStringLiteral("htm1")).AsInteger() == 0) {
        // Approving the skipped stations may complete the round and raise FullyApprovedPending
        // through the handler set in SetupApprovalStations; the call after it picks the flag up at
        // once.
        m_dm.Approval->ApproveStation(*m_dm.Tb_Hm2, TApprovalEngine::kInvoice, 0, 1);
        // A round of skipped stations only is approved by this save.
        RunFullyApprovedSteps(*m_dm.Tb_Hm2);
    }
    // Only informs: the row is already posted, and the notice comes again at each save while the
    // contract exists.
    const QString notice = SupplierContractNotice(I(ds, "Spk"), S(ds, "Pr"));
    if (!notice.isEmpty())
        m_dm.Ui().ShowMessage(notice);
    UpdateInvoiceKeyControls();
}

// Settles every right, question and reason before anything is deleted, so that Tb_Hm2ApplyDelete
// can work inside the transaction without waiting for the user. Unlike an edit, a delete is also
// refused for an approved invoice, except to a super user.
void TInvoiceRules::Tb_Hm2BeforeDelete(TDataSet &ds)
{
    CheckInvoiceEditable(true);
    if (!right("DeleteHM"))
        refuse(QStringLiteral("אין לך הרשאה למחוק חשבוניות. פנה למנהל המערכת."));
    if (!right("UpdataHagashaInfo"))
        refuse(QStringLiteral("אינך יכול לעדכן או למחוק את נתוני ההגשה. פנה למנהל המערכת"));
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם ברצונך למחוק את החשבונית וכל פריטיה?"), true))
        throw NukAbort();
    // Tb_Hm2ApplyDelete takes the key from these copies and not from the row it is given.
    m_delPr = S(ds, "Pr");
    m_delSpk = I(ds, "Spk");
    m_delHm = S(ds, "Hm");
    // Emptied first, so the reason of an earlier deletion cannot end up in this one's log.
    m_delReason.clear();
    if (!m_dm.Ui().AskRemark(QStringLiteral("מחיקת חשבונית"), QStringLiteral("הזן את סיבת המחיקה"), 0, false, m_delReason))
        throw NukAbort();
}

void TInvoiceRules::Tb_Hm2ApplyDelete(TQuery &)
{
    // Everything of the invoice goes with its deletion log in the header's
    // own transaction: a later invoice of the same key starts clean, and a
    // failure leaves all of it.
    auto log = NewSpeedQuery(m_dm.DB);
    log->SQL << QStringLiteral("INSERT INTO HmDeleted (Pr,Spk,Hm,Tar,UserName,Rem) "
                               "VALUES (:Pr,:Spk,:Hm,LOCALTIMESTAMP,:UserName,:Rem)");
    bindKey(*log, m_delPr, m_delSpk, m_delHm);
    log->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
    // Only the first 300 characters of the reason are kept.
    log->ParamByName(QStringLiteral("Rem")).SetAsString(m_delReason.left(300));
    log->ExecSQL();
    auto q = NewSpeedQuery(m_dm.DB);
    // The deletes are collected into one call and share the three key parameters. A new table that
    // stores rows under the invoice's key belongs in this list; otherwise its rows would outlive
    // the invoice and show up under a later one with the same key.
    for (const char *table : {"HmDet", "HmExportData", "HmLog", "Hm_Files", "Hm_Hitkabel", "htmLog"})
        q->SQL << QStringLiteral("DELETE FROM %1 WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm;").arg(QLatin1String(table));
    // An export row already sent stays as the record of what was sent.
    q->SQL << QStringLiteral("DELETE FROM ExportHmData WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND IsExported=0;");
    bindKey(*q, m_delPr, m_delSpk, m_delHm);
    q->ExecSQL();
    if (IsCustomer1000Or1070(m_dm.DB))
        m_dm.Expenses->DeleteExpenseActual();
}

// Hooked to AfterApplyUpdate, so the row is already written but not committed. The checks below
// therefore have to leave out the invoice's own row, and a throw from them comes in time to stop
// the commit.
void TInvoiceRules::Tb_Hm2BeforeCommit(TQuery &ds)
{
    // Checked when the invoice gets its key (new, or moved): a later write
    // of a stored invoice (the approval round's and the expense link's,
    // right after a new invoice is committed, or a remark) checked again
    // would report an invoice that stays stored as failed.
    bool keyChanges = false;
    // One changed part is enough: moving an invoice to another project changes only Pr, yet its
    // number has to be checked there.
    for (const char *key : {"Pr", "Spk", "Hm"}) {
        const TField &f = F(ds, key);
        keyChanges = keyChanges || FieldCompareText(f, f.OldValue()) != FieldCompareText(f, f.Value());
    }
    if (!keyChanges)
        return;
    // Both checks ask for the same lock. The second request comes from the transaction that
    // already holds it and is granted at once.
    CheckInvoiceNumberUniqueInProject(m_dm.DB, S(ds, "Pr"), S(ds, "Hm"), I(ds, "Spk"));
    if (IsOneInvoiceNumberPerSupplier(m_dm.DB))
        CheckInvoiceNumberUniqueForSupplier(m_dm.DB, S(ds, "Pr"), S(ds, "Hm"), I(ds, "Spk"));
}

bool IsOneInvoiceNumberPerSupplier(TDatabase *database)
{
    return GetSetupValue(database, QStringLiteral("DontAllow2HmForSpk")).toBool();
}

// Builds a statement that takes a PostgreSQL advisory lock held until the transaction ends. The
// locked text joins schema, supplier and lower-case number, so supplier 12 with INV-5 ends in
// 12|inv-5. The bar keeps supplier 1 with 23 apart from supplier 12 with 3. The project is not
// part of it, so saves of the same number in different projects also wait for each other.
QString InvoiceNumberLockSql(int spk, const QString &hm)
{
    // One lock for every spelling of the number.
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || '|hm|' || ")
           + SqlQuoted(QString(QString::number(spk) + QLatin1Char('|'))) + QStringLiteral(" || lower(")
           + SqlQuoted(hm) + QStringLiteral("), 0))");
}

// Call it inside the transaction that writes the invoice: outside one, the lock would end with its
// own statement and protect nothing. The exact spelling is left out of the search because it is
// the row just written, so only another letter case, such as inv-5501 beside INV-5501, is
// reported.
void CheckInvoiceNumberUniqueInProject(TDatabase *database, const QString &pr, const QString &hm, int spk)
{
    auto lock = NewSpeedQuery(database);
    lock->SQL << InvoiceNumberLockSql(spk, hm);
    lock->ExecSQL();
    const QVariant other =
        Scalar(database,
               QStringLiteral("SELECT Hm AS v FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND lower(Hm)=lower(:Hm) AND Hm<>:Hm "
                              "LIMIT 1"),
               [&](TSpeedQuery &q) { bindKey(q, pr, spk, hm); });
    if (other.isValid() && !other.isNull())
        throw NukError(QStringLiteral("NukExc_")
                       + LangText(QStringLiteral("Cannot save: the supplier already has invoice ") + other.toString()
                                      + QStringLiteral(" in this project (the same number in other letter case)."),
                                  QStringLiteral("לא ניתן לעדכן- קיימת לספק בפרויקט זה חשבונית ") + other.toString()
                                      + QStringLiteral(" (אותו מספר באותיות גדולות או קטנות אחרות).")));
}

void CheckInvoiceNumberUniqueForSupplier(TDatabase *database, const QString &pr, const QString &hm, int spk)
{
    // Unlocked, two projects saving the supplier's number at once would
    // each miss the other's uncommitted row and both be kept.
    auto lock = NewSpeedQuery(database);
    lock->SQL << InvoiceNumberLockSql(spk, hm);
    lock->ExecSQL();
    auto q = NewSpeedQuery(database);
    // Only other projects are searched; spellings within the invoice's own project are left to
    // CheckInvoiceNumberUniqueInProject. Of several matches, the one with the earliest date is
    // named in the message.
    q->SQL << QStringLiteral("SELECT a.Pr,a.Tar,b.Teur AS TeurPr FROM Hm a LEFT OUTER JOIN Pr b ON (a.Pr=b.Pr) "
                             "WHERE a.Spk=:Spk AND lower(a.Hm)=lower(:Hm) AND a.Pr<>:Pr ORDER BY a.Tar LIMIT 1");
    bindKey(*q, pr, spk, hm);
    q->Open();
    if (!q->Eof())
        throw NukError(QStringLiteral("NukExc_לא ניתן לעדכן- קיימת חשבונית עם מספר זהה בפרויקט ") +
                       q->FieldByName(QStringLiteral("TeurPr")).AsString() + QStringLiteral(" מיום ") +
                       dateText(q->FieldByName(QStringLiteral("Tar")).AsDateTime()));
}

} // namespace Dunra
