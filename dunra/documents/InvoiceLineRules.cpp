/*
 * Decides what an invoice line may bill: its approved quantity and price, its exception bits, and
 * whether a save, edit or delete is allowed. Attach hangs the handlers on the lines' table. Field
 * changes then fill prices and open quantities, the post step refuses or computes the bits, the
 * write step locks the note line and checks again, and the later steps balance a prepayment,
 * update a system note and complete the header. WriteOrderLines applies the same rules to many
 * lines in one INSERT. Cached settings live until the lines are next opened, and captured totals
 * for one save or delete.
 */
#include "InvoiceLineRules.h"

#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceLineLockHold.h"
#include "InvoiceRules.h"
#include "NoteRules.h"
#include "RowValues.h"
#include "StatusEiskaot.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "business/ProjectLookups.h"
#include "business/SupplierData.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/NumberRange.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/data/ConnectionSetup.h"
#include "platform/db/DbConnection.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/Field.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace Dunra {

using namespace RowValues;

namespace {

// Keeps "no value" apart from 0: a missing column or a null gives nothing, while a stored 0 is
// returned. The approved values depend on this, since a forced 0 is a decision and an empty forced
// value is not.
std::optional<double> opt(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    if (!f || f->IsNull())
        return std::nullopt;
    return f->AsFloat();
}

// Called after the SQL is in place, because the parameters are found by name. The key comes from
// the dataset passed in, so the same binding serves the current line and the row being written.
void bindLineKey(TSpeedQuery &q, TDataSet &line)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(S(line, "Pr"));
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(line, "Spk"));
    q.ParamByName(QStringLiteral("Tm")).SetAsString(S(line, "Tm"));
    q.ParamByName(QStringLiteral("TmLn")).SetAsInteger(I(line, "TmLn"));
}

// Each bit's text, in bit order.
const char *const kBitTexts[] = {"אין הזמנה",        "אין ת.מ",           "לא מהזמנה או חוזה",
                                 "הגדלת מחיר",       "הגדלת כמות הזמנה", "הגדלת כמות ת.מ",
                                 "שיוך משאב",        "קיים חשבון",        "קיזוז"};

// With "#,##0.0" the amount 1234.56 becomes "1,234.6". With another format it is rounded to a
// whole number, "1,235", and an amount that rounds to 0 gives an empty text.
QString amountText(double v, const char *format)
{
    // "#,##0.0" / "#,###" of the amounts told in messages.
    const QLocale c(QLocale::English);
    if (QLatin1String(format) == QLatin1String("#,##0.0"))
        return c.toString(v, 'f', 1);
    const qint64 whole = qint64(std::llround(v));
    return whole == 0 ? QString() : c.toString(whole);
}

// The delivery note line's quantity and what other invoice lines already
// billed of it; tmLn and hmLn name the note line and the invoice line (a
// parameter for one line, a column for the set road). The invoice line
// itself is left out, so editing a line does not count it twice.
QString openDeliverySql(const QString &tmLn, const QString &hmLn)
{
    // Each other line counts with its forced quantity, else the smaller of Kam and KamMugash. With
    // a note line of 100, one line forced to 20 and one with Kam 50 and KamMugash 30, KamTm is 100
    // and KamHm is 50. The outer join keeps a note line nobody has billed, and MAX lifts its
    // quantity out of the rows the join repeats. The order-quantity cap has no term here because a
    // save stores it as ForcedKam.
    return QStringLiteral("SELECT MAX(a.Kam) AS KamTm,SUM(COALESCE(b.ForcedKam,CASE WHEN b.Kam>b.KamMugash THEN "
                          "b.KamMugash ELSE b.Kam END)) AS KamHm FROM TmDet a LEFT OUTER JOIN HmDet b ON (a.Pr=b.Pr "
                          "AND a.Spk=b.Spk AND a.Tm=b.Tm AND a.Ln=b.TmLn AND (b.Hm<>:Hm OR b.Ln<>")
           + hmLn + QStringLiteral(")) WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Tm=:Tm AND a.Ln=") + tmLn;
}

// The same for the order line the note line came from.
QString openOrderSql(const QString &tmLn, const QString &hmLn)
{
    // Starts from the order and joins every note line of it, so bills on other notes of the same
    // order are counted too. For an order of 100 delivered as 60 and 40, with the 60 billed on
    // another invoice, KamOrder is 100 and KamHm is 60, although the current note line itself is
    // unbilled.
    return QStringLiteral("SELECT MAX(c.Kam) AS KamOrder,SUM(COALESCE(b.ForcedKam,CASE WHEN b.Kam>b.KamMugash THEN "
                          "b.KamMugash ELSE b.Kam END)) AS KamHm FROM Zudevu c LEFT OUTER JOIN TmDet a ON (a.Ord=c.Ord) "
                          "LEFT OUTER JOIN HmDet b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm AND a.Ln=b.TmLn AND "
                          "(b.Hm<>:Hm OR b.Ln<>")
           + hmLn + QStringLiteral(")) WHERE c.Ord=(SELECT Ord FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=")
           + tmLn + QLatin1Char(')');
}

} // namespace

TRemoteSqlQuery TInvoiceLineRules::remoteQuery() const
{
    // Empty: the program's installed query for the maker's server.
    return m_dm.Notes->RemoteQuery();
}

TInvoiceLineRules::TInvoiceLineRules(TDM &dm)
    : m_dm(dm)
{
}

// Does not return: it shows the text and throws NukAbort, which is why the callers have no return
// after it and why the operation under way is dropped. Within the write step ThrowShownRefusal is
// used instead, because a message box there would hold the locks.
void TInvoiceLineRules::refuse(const QString &text) const
{
    m_dm.Ui().ShowMessage(text);
    throw NukAbort();
}

bool TInvoiceLineRules::right(const char *name) const
{
    return m_dm.Ui().HasRight(m_dm.DB, QLatin1String(name));
}

// The column name is pasted into the SQL, so it must be a fixed name from the code. A user without
// a row reads as off.
bool TInvoiceLineRules::userFlag(const char *column) const
{
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT %1 AS v FROM Users WHERE UserName=:U").arg(QLatin1String(column)),
                  [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("U")).SetAsString(m_dm.Ui().UserName()); })
               .toInt() != 0;
}

// Tb_HmDet2BeforeOpen empties the cache, so a changed setting takes effect when the lines are next
// opened. A false answer is kept like a true one and is not asked again.
bool TInvoiceLineRules::setting(const char *name)
{
    // Read once per opened invoice: a save asks several of them.
    const QString key = QLatin1String(name);
    const auto it = m_settings.constFind(key);
    if (it != m_settings.constEnd())
        return *it;
    const bool v = GetSetupValue(m_dm.DB, key).toBool();
    m_settings.insert(key, v);
    return v;
}

bool TInvoiceLineRules::prepayment() const
{
    return m_dm.Tb_Hm2->Active() && B(*m_dm.Tb_Hm2, "TashlumMerosh");
}

// The table's events are set once. The fields' handlers are set in AfterOpen, at each opening,
// when the fields can be looked up. The steps of a save follow the order BeforePost,
// BeforeApplyUpdate, AfterApplyUpdate, AfterPost.
void TInvoiceLineRules::Attach()
{
    TNukTable &det = *m_dm.Tb_HmDet2;
    det.BeforeOpen = [this](TDataSet &ds) { Tb_HmDet2BeforeOpen(ds); };
    det.AfterOpen = [this](TDataSet &ds) {
        // Both halves of the note key share one handler. It loads the note line when both are
        // filled, so it does not matter which of them is entered first.
        F(ds, "Tm").OnChange = [this](TField &f) { Tb_HmDet2TmChange(f); };
        F(ds, "TmLn").OnChange = [this](TField &f) { Tb_HmDet2TmChange(f); };
        F(ds, "KamMugash").OnChange = [this](TField &f) { Tb_HmDet2KamMugashChange(f); };
        F(ds, "PrcMugash").OnChange = [this](TField &f) { Tb_HmDet2PrcMugashChange(f); };
        F(ds, "PrcMugashBeforeHan").OnChange = [this](TField &f) { Tb_HmDet2PrcMugashBeforeHanChange(f); };
        F(ds, "KamMugash").OnValidate = [this](TField &f) { Tb_HmDet2KamMugashValidate(f); };
        F(ds, "PrcMugash").OnValidate = [this](TField &f) { Tb_HmDet2KamMugashValidate(f); };
        F(ds, "Item").OnChange = [this](TField &f) { Tb_HmDet2ItemChange(f); };
        F(ds, "MisEiska").OnChange = [this](TField &f) { Tb_HmDet2MisEiskaChange(f); };
        F(ds, "Kam").OnChange = [this](TField &f) { Tb_HmDet2KamChange(f); };
        F(ds, "Prc").OnChange = [this](TField &f) { Tb_HmDet2PrcChange(f); };
        F(ds, "Mash").OnChange = [this](TField &f) { Tb_HmDet2MashChange(f); };
        // The charged contract and the space name themselves as on the
        // delivery-note lines.
        F(ds, "TprLeHiyuv").OnChange = [this](TField &f) { m_dm.Notes->Tb_TmDet2TprLeHiyuvChange(f); };
        F(ds, "Sp").OnChange = [this](TField &f) { m_dm.Notes->Tb_TmDet2SpChange(f); };
        F(ds, "TeurTprLeHiyuv").OnGetText = [](TField &f, QString &text, bool) {
            text = f.AsString();
            TField &kbl = f.DataSet()->FieldByName(QStringLiteral("KblNameTprLeHiyuv"));
            if (!kbl.IsNull() && !kbl.AsString().isEmpty())
                text += QStringLiteral("- ") + kbl.AsString();
        };
        F(ds, "FailedUpdatedBy").OnGetText = [this](TField &f, QString &text, bool) {
            text = f.IsNull() ? QString() : GetUserFullName(m_dm.DB, f.AsString());
        };
        for (const char *bits : {"Failed", "FailedAll"})
            F(ds, bits).OnGetText = [](TField &f, QString &text, bool) {
                text = f.IsNull() ? QString() : FailedText(int(f.AsInteger()));
            };
        // An empty forced value shows the calculated one; clearing the text
        // returns to it.
        const std::pair<const char *, const char *> forced[] = {{"ForcedKam", "KamMeushar"},
                                                                {"ForcedPrc", "PrcMeushar"}};
        for (const auto &[name, calc] : forced) {
            const QString c = QLatin1String(calc);
            F(ds, name).OnGetText = [c](TField &f, QString &text, bool) {
                // With ForcedKam empty and KamMeushar 12.5 the cell shows "12.500". Only the
                // display borrows the calculated value; the field itself stays null.
                const double v = f.IsNull() ? f.DataSet()->FieldByName(c).AsFloat() : f.AsFloat();
                text = QLocale(QLocale::English).toString(v, 'f', 3);
            };
            // Typing "1,250.5" stores 1250.5: the thousands separators are taken out before the
            // text is read as a number. Blank text stores null rather than 0, because 0 would
            // force a zero.
            F(ds, name).OnSetText = [](TField &f, const QString &text) {
                if (text.trimmed().isEmpty())
                    f.Clear();
                else
                    f.SetAsFloat(QLocale(QLocale::English).toDouble(QString(text).remove(QLatin1Char(','))));
            };
        }
        F(ds, "TmDisp").OnGetText = [this](TField &f, QString &text, bool) {
            TDataSet &line = *f.DataSet();
            if (IsNull(line, "Tm")) {
                text.clear();
                return;
            }
            text = S(line, "Tm") + QLatin1Char('/') + (IsNull(line, "TmLn") ? QString() : QString::number(I(line, "TmLn")));
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("SELECT b.Tm,b.Ord FROM Tm a INNER JOIN TmDet b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND "
                                     "a.Tm=b.Tm) WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Tm=:Tm AND b.Ln=:TmLn");
            bindLineKey(*q, line);
            q->Open();
            if (!q->Eof())
                text = (q->FieldByName(QStringLiteral("Ord")).IsNull() ? QStringLiteral("# ") : QStringLiteral("*# ")) +
                       text;
        };
        F(ds, "TmDisp").OnSetText = [](TField &f, const QString &text) {
            TDataSet &line = *f.DataSet();
            const QString tm = text.section(QLatin1Char('/'), 0, 0).trimmed();
            const QString ln = text.section(QLatin1Char('/'), 1, 1).trimmed();
            if (ln.isEmpty())
                F(line, "TmLn").Clear();
            else
                F(line, "TmLn").SetAsInteger(ln.toInt());
            if (tm.isEmpty())
                F(line, "Tm").Clear();
            else
                F(line, "Tm").SetAsString(tm);
        };
        // A "*" in the header's deal counts as no deal, here as in the other deal checks, so the
        // deal column is shown only for a real deal number.
        const bool deal = m_dm.Tb_Hm2->Active() && !IsNull(*m_dm.Tb_Hm2, "MisEiska") &&
                          S(*m_dm.Tb_Hm2, "MisEiska") != QLatin1String("*");
        // View is null when no window is attached, and the rules must work without one.
        if (m_dm.Invoices->View) {
            m_dm.Invoices->UpdateInvoiceKeyControls();
            m_dm.Invoices->View->ShowDealColumn(deal);
        }
        if (m_dm.Tb_Hm2->Active())
            m_dm.Notes->LoadProjectSpaceSettings(S(*m_dm.Tb_Hm2, "Pr"));
    };
    det.OnCalcFields = [this](TDataSet &ds) { Tb_HmDet2CalcFields(ds); };
    det.BeforeInsert = [this](TDataSet &ds) { Tb_HmDet2BeforeInsert(ds); };
    det.OnNewRecord = [this](TDataSet &ds) { Tb_HmDet2NewRecord(ds); };
    det.BeforeEdit = [this](TDataSet &ds) { Tb_HmDet2BeforeEdit(ds); };
    det.AfterEdit = [this](TDataSet &ds) { Tb_HmDet2AfterEdit(ds); };
    det.BeforePost = [this](TDataSet &ds) { Tb_HmDet2BeforePost(ds); };
    det.AfterPost = [this](TDataSet &ds) { Tb_HmDet2AfterPost(ds); };
    det.AfterCancel = [this](TDataSet &ds) { makeAllWritable(ds); };
    det.BeforeDelete = [this](TDataSet &ds) { Tb_HmDet2BeforeDelete(ds); };
    det.AfterDelete = [this](TDataSet &ds) {
        if (prepayment() && m_prepCaptured) {
            // Line 1 took the deleted line's share on the server: the lines
            // are read again, so that its next edit matches the row.
            m_prepCaptured = false;
            // The line number is kept because closing the table loses the position. It belongs to
            // the row the cursor reached after the delete, not to the deleted one.
            const QVariant at = ds.FieldByName(QStringLiteral("Ln")).Value();
            auto &q = static_cast<TQuery &>(ds);
            q.Close();
            q.Open();
            if (at.isValid() && !at.isNull())
                q.Locate(QStringLiteral("Ln"), at);
        }
        if (m_dm.Invoices->View) {
            m_dm.Invoices->View->ShowTotals();
            m_dm.Invoices->UpdateInvoiceKeyControls();
        }
    };
    // These hooks run around the row's own write and inside its transaction, so an exception
    // thrown in one of them takes the write back as well.
    det.BeforeApplyUpdate = [this](TQuery &ds) { Tb_HmDet2BeforeWrite(ds); };
    det.AfterApplyUpdate = [this](TQuery &ds) { Tb_HmDet2BeforeCommit(ds); };
    det.AfterApplyDelete = [this](TQuery &ds) { Tb_HmDet2BeforeCommitOnDelete(ds); };
}

// ---------------------------------------------------------------- approved values

double TInvoiceLineRules::ApprovedPrice(std::optional<double> forcedPrc, double prc, double prcMugash)
{
    // A forced price wins over both others, even when it is 0 or higher than they are. Otherwise
    // the lower one counts: Prc 10 with PrcMugash 12 gives 10, and with PrcMugash 9 gives 9.
    if (forcedPrc)
        return *forcedPrc;
    return prcMugash > prc ? prc : prcMugash;
}

// With Kam 80, KamMugash 100 and KamHuzman 60 the result is 80, or 60 when the supplier is billed
// by order quantity. A forced 90 gives 90 in both cases, since the cap is not applied to a forced
// value.
double TInvoiceLineRules::ApprovedQuantity(std::optional<double> forcedKam, double kam, double kamMugash,
                                           double kamHuzman, bool byOrderQuantity)
{
    if (forcedKam)
        return *forcedKam;
    double q = kam >= kamMugash ? kamMugash : kam;
    if (byOrderQuantity && kamHuzman < q)
        q = kamHuzman;
    return q;
}

// Remembered for each supplier, because the approved quantity is calculated for every line shown.
// A supplier without a row counts as not billed this way. The memory is emptied at each opening of
// the lines.
bool TInvoiceLineRules::BilledByOrderQuantity(int spk)
{
    const auto it = m_byOrder.constFind(spk);
    if (it != m_byOrder.constEnd())
        return *it;
    const bool v = Scalar(m_dm.DB, QStringLiteral("SELECT HithashevBeKamOrder AS v FROM SpkToSpkHH WHERE Spk=:Spk"),
                          [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk); })
                       .toInt() != 0;
    m_byOrder.insert(spk, v);
    return v;
}

// The forced value is tested first, so the supplier's switch is looked up only for a line that
// needs it.
double TInvoiceLineRules::ApprovedQuantityOf(TDataSet &line)
{
    const std::optional<double> forced = opt(line, "ForcedKam");
    if (forced)
        return *forced;
    return ApprovedQuantity(std::nullopt, D(line, "Kam"), D(line, "KamMugash"), D(line, "KamHuzman"),
                            BilledByOrderQuantity(I(line, "Spk")));
}

double TInvoiceLineRules::ApprovedPriceOf(TDataSet &line) const
{
    return ApprovedPrice(opt(line, "ForcedPrc"), D(line, "Prc"), D(line, "PrcMugash"));
}

// ---------------------------------------------------------------- quantities

double TInvoiceLineRules::OpenDeliveryQuantity(TDataSet &line) const
{
    if (IsNull(line, "Tm"))
        return 0;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << openDeliverySql(QStringLiteral(":TmLn"), QStringLiteral(":HmLn"));
    bindLineKey(*q, line);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(line, "Hm"));
    q->ParamByName(QStringLiteral("HmLn")).SetAsInteger(I(line, "Ln"));
    q->Open();
    if (q->Eof())
        return 0;
    return q->FieldByName(QStringLiteral("KamTm")).AsFloat() - q->FieldByName(QStringLiteral("KamHm")).AsFloat();
}

// The order is reached only through the note line, so a line without a note has no order quantity
// and gives 0. The remainder covers the whole order line, not just the part delivered on this
// note.
double TInvoiceLineRules::OpenOrderQuantity(TDataSet &line) const
{
    if (IsNull(line, "Tm"))
        return 0;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << openOrderSql(QStringLiteral(":TmLn"), QStringLiteral(":HmLn"));
    bindLineKey(*q, line);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(line, "Hm"));
    q->ParamByName(QStringLiteral("HmLn")).SetAsInteger(I(line, "Ln"));
    q->Open();
    if (q->Eof())
        return 0;
    return q->FieldByName(QStringLiteral("KamOrder")).AsFloat() - q->FieldByName(QStringLiteral("KamHm")).AsFloat();
}

// Reads the saved rows, not the lines' table on screen. Before a write it therefore gives the old
// totals and after it the new ones, and the prepayment balancing relies on that difference.
void TInvoiceLineRules::GetInvoiceSums(double &billed, double &submitted, bool withLine1) const
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT SUM(COALESCE(ForcedKam,CASE WHEN COALESCE(Kam,0)<COALESCE(KamMugash,0) THEN "
                             "COALESCE(Kam,0) ELSE COALESCE(KamMugash,0) END)*COALESCE(ForcedPrc,CASE WHEN "
                             "COALESCE(Prc,0)<COALESCE(PrcMugash,0) THEN COALESCE(Prc,0) ELSE COALESCE(PrcMugash,0) END)) "
                             "AS Billed,SUM(KamMugash*PrcMugash) AS Submitted")
           << QStringLiteral("FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm") << (withLine1 ? QString() : QStringLiteral("AND Ln<>1"));
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->Open();
    billed = q->Eof() ? 0 : q->FieldByName(QStringLiteral("Billed")).AsFloat();
    submitted = q->Eof() ? 0 : q->FieldByName(QStringLiteral("Submitted")).AsFloat();
}

// Works on the current line and follows it from note line to order. The result is 0 when either
// link is missing or the order has no supplier order number.
int TInvoiceLineRules::LineSupplierOrderNumber() const
{
    TDataSet &line = *m_dm.Tb_HmDet2;
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT b.SpkOrder AS v FROM TmDet a INNER JOIN Zudevu b ON (a.Ord=b.Ord) "
                                 "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Tm=:Tm AND a.Ln=:TmLn"),
                  [&](TSpeedQuery &q) { bindLineKey(q, line); })
        .toInt();
}

// ---------------------------------------------------------------- exceptions

QString TInvoiceLineRules::FailedText(int bits)
{
    // The value 40 is 8 + 32, so it gives the fourth and the sixth text with a comma between them.
    // The loop's limit must match the length of kBitTexts, and a new bit needs its text at the
    // same position there.
    QStringList texts;
    for (int i = 0; i < 9; ++i)
        if (bits & (1 << i))
            texts << QString::fromUtf8(kBitTexts[i]);
    return texts.join(QLatin1Char(','));
}

QString TInvoiceLineRules::FailedStatusText(int failed, int failedAll)
{
    // FailedAll holds what was found and Failed what is still open. With FailedAll 40, a Failed of
    // 40 reads as not approved, 8 as partly approved and 0 as approved. An empty FailedAll reads
    // as no exceptions, whatever Failed holds.
    if (failedAll == 0)
        return QStringLiteral("ללא חריגים");
    if (failed == failedAll)
        return QStringLiteral("חריגים לא אושרו");
    return failed != 0 ? QStringLiteral("חריגים אושרו חלקית") : QStringLiteral("חריגים אושרו");
}

// 2.5 gives 2 and 3.5 gives 4.
double TInvoiceLineRules::RoundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode: halves to even
}

// Compares the old and the present text of each stored field outside the list, so retyping the
// same value is no change, and a post without any change also gives true. Calculated fields are
// passed over, as they follow from the stored ones. BeforePost uses the answer to leave out the
// quantity and price checks.
bool TInvoiceLineRules::OnlyChargeFieldsChanged(TDataSet &line) const
{
    static const QStringList charge = {QStringLiteral("Mash"),       QStringLiteral("Fac"),
                                       QStringLiteral("TprLeHiyuv"), QStringLiteral("TeurTprLeHiyuv"),
                                       QStringLiteral("TeurSp"),     QStringLiteral("LookMash"),
                                       QStringLiteral("LookMashYm")};
    for (int i = 0; i < line.FieldCount(); ++i) {
        TField &f = line.Fields(i);
        if (!f.IsDataField() || charge.contains(f.FieldName(), Qt::CaseInsensitive))
            continue;
        const QVariant old = f.OldValue();
        if (FieldCompareText(f, old) != FieldCompareText(f, f.Value()))
            return false;
    }
    return true;
}

// The order row itself must exist: a note line that merely holds an order number does not count.
// The condition on the note line makes the outer join act as an inner one.
bool TInvoiceLineRules::IsLineFromOrder(TDataSet &line) const
{
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT COUNT(*) AS v FROM Zudevu c LEFT OUTER JOIN TmDet a ON (a.Ord=c.Ord) "
                                 "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Tm=:Tm AND a.Ln=:TmLn"),
                  [&](TSpeedQuery &q) { bindLineKey(q, line); })
               .toInt() > 0;
}

// With userLinesOnly, note lines whose BySys is set are left out. A line billing a note the system
// wrote then exists for the note check, but not for the user's bit 2.
bool TInvoiceLineRules::DeliveryLineExists(TDataSet &line, bool userLinesOnly) const
{
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT COUNT(*) AS v FROM TmDet a WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Tm=:Tm AND "
                                 "a.Ln=:TmLn") +
                      (userLinesOnly ? QStringLiteral(" AND a.BySys=0") : QString()),
                  [&](TSpeedQuery &q) { bindLineKey(q, line); })
               .toInt() > 0;
}

// A user with the right PtorLefiItemNukOnly is held to the item's own flag. For others the
// supplier's switch is enough as well: supplier on and item off gives exempt without the right and
// not exempt with it.
bool TInvoiceLineRules::IsExemptFromDeliveryNote(int spk, const QString &itemNuk) const
{
    const bool patur = Scalar(m_dm.DB, QStringLiteral("SELECT PaturTm AS v FROM ItemsNukFile WHERE Item=:Item"),
                              [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Item")).SetAsString(itemNuk); })
                           .toInt() != 0;
    if (right("PtorLefiItemNukOnly"))
        return patur;
    const bool allow = Scalar(m_dm.DB, QStringLiteral("SELECT AllowHmWithoutTm AS v FROM SpkToSpkHH WHERE Spk=:Spk"),
                              [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk); })
                           .toInt() != 0;
    return allow || patur;
}

// A stored 0.05 gives 1.05, so with a price of 100 an approved price above 105 is an exception. A
// missing item or an empty value gives 1, which means no tolerance.
double TInvoiceLineRules::PriceToleranceFactor(const QString &itemNuk) const
{
    const QVariant v = Scalar(m_dm.DB, QStringLiteral("SELECT AhuzStPrc AS v FROM ItemsNukFile WHERE Item=:Item"),
                              [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Item")).SetAsString(itemNuk); });
    if (!v.isValid() || v.toString().isEmpty())
        return 1;
    return 1 + v.toDouble();
}

// Gathers the answers that need the database, so that allBits is plain arithmetic and can run
// twice on one set of facts: once for the user's open bits and once for everything found.
TInvoiceLineRules::TLineFacts TInvoiceLineRules::lineFacts(TDataSet &line, bool bit1Off) const
{
    TLineFacts f;
    const int spk = I(line, "Spk");
    const QString itemNuk = S(line, "ItemNuk");
    f.hasTm = !IsNull(line, "Tm");
    f.fromOrder = f.hasTm && IsLineFromOrder(line);
    f.exemptOrder = m_dm.Notes->ItemMayGoWithoutOrder(spk, itemNuk);
    f.exemptTm = IsExemptFromDeliveryNote(spk, itemNuk);
    // An exempt line is not looked up and leaves both flags false. This is harmless, because
    // allBits tests the exemption before it reads them.
    if (f.hasTm && !f.exemptTm) {
        f.lineExists = DeliveryLineExists(line, false);
        f.userLineExists = f.lineExists && DeliveryLineExists(line, true);
    }
    // Bit 4 looks further only for a line that bit 1 leaves alone and that
    // has no order.
    if ((f.exemptOrder || bit1Off) && !f.fromOrder) {
        // The deal is asked only when the contract does not hold the item, since one of the two is
        // enough to keep bit 4 off.
        f.inContract = m_dm.Notes->IsItemInSupplierContract(line);
        f.inDeal = !f.inContract && IsFrameDealItem(line, true, {});
    }
    f.priceTol = PriceToleranceFactor(itemNuk);
    f.qtyTol = m_dm.Notes->ItemQuantityTolerance(itemNuk);
    return f;
}

// Sets bits 1 to 32 from the approved quantity and price. Bits 64, 128 and 256 do not depend on
// these facts and are added by the callers.
int TInvoiceLineRules::allBits(TDataSet &line, const TLineFacts &f, double kamM, double prcM, bool bit1Off) const
{
    int bits = 0;
    // No order: the item needs one, and the line has no note or its note line came from none.
    if (!bit1Off && !f.exemptOrder && (!f.hasTm || !f.fromOrder))
        bits |= 1;
    if (!f.exemptTm && !f.lineExists)
        bits |= 2;
    // Bits 1 and 4 never stand together: a line already marked for its missing order is not marked
    // again for being outside contract and deal.
    if (!(bits & 1) && !f.inContract && !f.inDeal && !f.fromOrder)
        bits |= 4;
    // The approved price is at most Prc unless a price was forced, so this bit normally comes from
    // a forced price. With Prc 100 and a factor of 1.05, a forced 104 passes and 106 sets the bit.
    if (prcM > D(line, "Prc") * f.priceTol)
        bits |= 8;
    // Bit 16 measures against what is left of the order and bit 32 against what is left of the
    // note line. With 10 left on the order, 20 on the note and both factors 1, an approved 12 sets
    // only bit 16.
    if (f.fromOrder && kamM > D(line, "KamHuzman") * f.qtyTol)
        bits |= 16;
    if (f.hasTm && kamM > D(line, "Kam") * f.qtyTol)
        bits |= 32;
    return bits;
}

void TInvoiceLineRules::ComputeFailedAll(TDataSet &line)
{
    computeFailedAll(line, nullptr);
}

// Clears the open bits, but keeps 64 while the line has no Mash and the setting demands one, since
// approval cannot supply it. The user's name is written only when Failed really changes. FailedAll
// is worked out again, so the status can read as approved rather than as no exceptions. Only
// fields are set here; nothing is posted.
void TInvoiceLineRules::ApproveExceptions(TDataSet &line)
{
    const int before = I(line, "Failed");
    const int after = IsNull(line, "Mash") && GetSetupValue(m_dm.DB, QStringLiteral("ForceMash")).toBool() ? 64 : 0;
    F(line, "Failed").SetAsInteger(after);
    if (after != before)
        F(line, "FailedUpdatedBy").SetAsString(m_dm.Ui().UserName());
    ComputeFailedAll(line);
}

// FailedAll ignores the user's switches. The caller passes the facts it already has to avoid
// repeating the queries; with null they are looked up here.
void TInvoiceLineRules::computeFailedAll(TDataSet &line, const TLineFacts *known)
{
    TField &all = F(line, "FailedAll");
    const double kamM = ApprovedQuantityOf(line), prcM = ApprovedPriceOf(line);
    const double shkM = kamM * prcM;
    // A line with nothing approved bills nothing, so nothing is found for it.
    if (shkM <= 0) {
        all.Clear();
        return;
    }
    const TLineFacts f = known ? *known : lineFacts(line);
    int bits = allBits(line, f, kamM, prcM);
    if (IsCustomer1000Or1070(m_dm.DB)) {
        if (m_dm.Invoices->SupplierHasContract(I(line, "Spk"), S(line, "Pr")))
            bits |= 128;
        // Both amounts are rounded to whole units first, so a difference in small change is no
        // deduction: 99.6 approved against 100.2 submitted are both 100 and leave the bit off.
        if (RoundHalfEven(shkM) < RoundHalfEven(D(line, "KamMugash") * D(line, "PrcMugash")))
            bits |= 256;
    }
    // None is stored here as null, unlike Failed, where it is 0.
    if (bits == 0)
        all.Clear();
    else
        all.SetAsInteger(bits);
}

// The order of the steps matters: the open quantities are stored first, the approved values are
// worked out from them, and the bits from those. Called with notices off in the write step, where
// message boxes would keep the note line locked while they wait for an answer.
void TInvoiceLineRules::computeQuantitiesAndBits(TDataSet &ds, bool notices)
{
    // 7. the open quantities, the order-quantity cap
    F(ds, "Kam").SetAsFloat(OpenDeliveryQuantity(ds));
    F(ds, "KamHuzman").SetAsFloat(OpenOrderQuantity(ds));
    const int spk = I(ds, "Spk");
    // The cap becomes a forced quantity, so the SQL sums see it without knowing the supplier's
    // switch. With Kam 100, KamMugash 80 and KamHuzman 60, ForcedKam becomes 60. A quantity forced
    // by the user is left as it is.
    if (BilledByOrderQuantity(spk) && IsNull(ds, "ForcedKam") && D(ds, "Kam") > D(ds, "KamHuzman") &&
        D(ds, "KamMugash") > D(ds, "KamHuzman"))
        F(ds, "ForcedKam").SetAsFloat(D(ds, "KamHuzman"));

    // 8. the open bits: those found, less what the user's switches turn off
    // (bit 2 counts only note lines that users entered)
    const int before = I(ds, "Failed");
    const bool c1000 = IsCustomer1000Or1070(m_dm.DB);
    const double kamM = ApprovedQuantityOf(ds), prcM = ApprovedPriceOf(ds);
    const double shkM = kamM * prcM;
    // The explanations of the single bits are shown only for the customers tested above, and only
    // when notices are wanted. The bits themselves are set for all customers.
    const auto tell = [&](const char *text) {
        if (notices && c1000)
            m_dm.Ui().ShowMessage(QString::fromUtf8(text));
    };
    int bits = 0;
    std::optional<TLineFacts> facts;
    if (shkM > 0) {
        // Bit 4 reads bit 1 of its own set: off by the user's switch, it is
        // not set there.
        const bool bit1Off = right("Dunra1");
        facts = lineFacts(ds, bit1Off);
        // The copy differs only in the note line: for the user's bits it must have been entered by
        // a user, while FailedAll below is content with a line of either kind.
        TLineFacts user = *facts;
        user.lineExists = facts->userLineExists;
        const int found = allBits(ds, user, kamM, prcM, bit1Off);
        // The switch at position i belongs to bit 1 << i, so the list must keep the bit order. If
        // 40 was found and the user holds Dunra4, the 8 is dropped and 32 stays open.
        const char *const switches[] = {"Dunra1", "Dunra2", "Dunra3", "Dunra4", "Dunra5", "Dunra6"};
        for (int i = 0; i < 6; ++i)
            if ((found & (1 << i)) && !right(switches[i]))
                bits |= 1 << i;
        // Tested after the switches: a user who holds Dunra4 has no bit 8 left, so Dunra4_Stop
        // does not refuse that user.
        if (bits & 8) {
            if (right("Dunra4_Stop"))
                refuse(QStringLiteral("אין לך הרשאה לעדכן מחיר מאושר הגדול ממחיר נקוב."));
            tell("מחיר היחידה אינו תואם את מחיר ההזמנה / החוזה, יש לפנות לספק ולבקש לעדכן את המחיר בחשבונית.");
        }
        if (bits & 16)
            tell("כמות בחשבונית גדולה מהכמות בהזמנה יש לפנות לספק לתיקון החשבונית.");
        if (bits & 32)
            tell("כמות בחשבונית גדולה מהכמות בת.מ. יש לוודא כי הכמות שהוזנה בת.מ נכונה ולפנות לספק לתיקון החשבונית.");
    }
    // This bit does not depend on an amount: a line that bills nothing still needs its Mash when
    // the setting demands one.
    if (IsNull(ds, "Mash") && setting("ForceMash")) {
        tell("יש לבדוק עם האחראי על התקציב מהו המשאב המתאים ולעדכן.");
        bits |= 64;
    }
    if (shkM > 0 && notices && c1000 &&
        RoundHalfEven(shkM) < RoundHalfEven(D(ds, "KamMugash") * D(ds, "PrcMugash")))
        m_dm.Ui().ShowMessage(QStringLiteral("שים לב, סכום החשבונית גדול מהסכום המאושר (קיזוז)"));
    // The column holds 0 for "none".
    F(ds, "Failed").SetAsInteger(bits);
    // Names the user whose save changed the open bits. A save that leaves them as they were keeps
    // the earlier name.
    if (shkM > 0 && bits != before)
        F(ds, "FailedUpdatedBy").SetAsString(m_dm.Ui().UserName());

    // 9. everything found, without switches
    computeFailedAll(ds, facts ? &*facts : nullptr);
    if (notices) {
        if (kamM == 0)
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, כמות מאושרת הינה - אפס."));
        if (prcM == 0)
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, מחיר מאושר הינו - אפס."));
    }
}

// ---------------------------------------------------------------- items, deals, prices

bool TInvoiceLineRules::IsFrameDealItem(TDataSet &line, bool useLineDeal, const QString &num) const
{
    // The deal comes either from the line or from the caller's number. It must exist for the
    // supplier, be free of a project or belong to this one, be free of a Hevra or match the
    // project's, and list the item.
    const QString deal = useLineDeal ? S(line, "MisEiska") : num;
    if (deal.isEmpty() || deal == QLatin1String("*"))
        return false;
    const bool exists =
        Scalar(m_dm.DB,
               QStringLiteral("SELECT Num AS v FROM HozMisgeret WHERE Spk=:Spk AND CAST(Num AS varchar(20))=:Num AND (Hevra IS NULL OR Hevra IN "
                              "(SELECT Hevra FROM Pr WHERE Pr=:Pr)) AND (Pr IS NULL OR Pr=:Pr) LIMIT 1"),
               [&](TSpeedQuery &q) {
                   q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(line, "Spk"));
                   q.ParamByName(QStringLiteral("Num")).SetAsString(deal);
                   q.ParamByName(QStringLiteral("Pr")).SetAsString(S(line, "Pr"));
               })
            .isValid();
    if (!exists)
        return false;
    return Scalar(m_dm.DB,
                  QStringLiteral("SELECT Item AS v FROM HozMisgeretDet WHERE Spk=:Spk AND Item=:Item AND CAST(Num AS varchar(20))=:Num LIMIT 1"),
                  [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(line, "Spk"));
                      q.ParamByName(QStringLiteral("Item")).SetAsString(S(line, "Item"));
                      q.ParamByName(QStringLiteral("Num")).SetAsString(deal);
                  })
        .isValid();
}

// The deal is written first and tested afterwards, because IsFrameDealItem reads it from the line;
// if the item is not in the deal it is taken off again. Handlers stay off for both steps, since
// each would price the line, and the callers do that once right after this call.
void TInvoiceLineRules::CopyHeaderDealToLine()
{
    TDataSet &line = *m_dm.Tb_HmDet2;
    const QString deal = S(*m_dm.Tb_Hm2, "MisEiska");
    if (deal.isEmpty() || !setting("EsikaotForceFromEiska"))
        return;
    TChangeHandlersOff off({&F(line, "MisEiska")});
    F(line, "MisEiska").SetAsString(deal);
    if (!IsFrameDealItem(line, true, {}))
        F(line, "MisEiska").Clear();
}

// Puts the agreed price on the current line. An item in neither the supplier's contract nor the
// line's deal keeps the price it has. Call it after the deal is settled, because the line's deal
// takes part in the choice.
void TInvoiceLineRules::SetLineListPrice()
{
    TDataSet &line = *m_dm.Tb_HmDet2;
    TDataSet &hm = *m_dm.Tb_Hm2;
    const bool inDeal = IsFrameDealItem(line, true, {});
    if (!m_dm.Notes->IsItemInSupplierContract(line) && !inDeal)
        return;
    // The contract price is looked up by the earliest document known: the invoice's date is the
    // starting point, the note's date replaces it, and the order's date replaces both.
    QDateTime priceDate = F(hm, "Tar").AsDateTime();
    bool orderPriceTaken = false;
    double orderPrice = 0;
    if (!IsNull(line, "Tm")) {
        const QVariant tar = Scalar(m_dm.DB, QStringLiteral("SELECT Tar AS v FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm"),
                                    [&](TSpeedQuery &q) { bindLineKey(q, line); });
        if (tar.isValid() && tar.toDateTime().isValid())
            priceDate = tar.toDateTime();
        const QVariant ord =
            Scalar(m_dm.DB, QStringLiteral("SELECT Ord AS v FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:TmLn"),
                   [&](TSpeedQuery &q) { bindLineKey(q, line); });
        if (ord.isValid() && !ord.toString().isEmpty()) {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("SELECT TarOrder,Prc,IgnoreHoz FROM Zudevu WHERE Ord=:Ord");
            q->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord.toInt());
            q->Open();
            if (!q->Eof()) {
                if (!q->FieldByName(QStringLiteral("TarOrder")).IsNull())
                    priceDate = q->FieldByName(QStringLiteral("TarOrder")).AsDateTime();
                // The order's own price is used when the order says to ignore contracts, and
                // always for these customers. An order without that flag gives only its date.
                if (q->FieldByName(QStringLiteral("IgnoreHoz")).AsInteger() != 0 || IsCustomer1000Or1070(m_dm.DB)) {
                    orderPriceTaken = true;
                    orderPrice = q->FieldByName(QStringLiteral("Prc")).AsFloat();
                }
            }
        }
    }
    // The index date follows the header alone, falling back to the invoice's date; the note and
    // the order do not move it.
    const QDateTime indexDate = IsNull(hm, "TarHazmada") ? F(hm, "Tar").AsDateTime() : F(hm, "TarHazmada").AsDateTime();
    double prc = 0;
    if (orderPriceTaken)
        prc = orderPrice;
    else if (inDeal)
        prc = GetFrameContractItemPrice(m_dm.DB, I(line, "Spk"), S(line, "Item"), S(hm, "MisEiska"));
    else
        prc = GetContractItemPrice(m_dm.DB, I(line, "Spk"), S(line, "Item"), S(line, "Pr"), priceDate, indexDate);
    {
        // With the handler on, the price change would fill only an empty PrcMugash. It is kept off
        // here and the submitted price is set below, replacing one that is already there.
        TChangeHandlersOff off({&F(line, "Prc")});
        F(line, "Prc").SetAsFloat(prc);
    }
    if (setting("HmHagashaFromTm"))
        F(line, "PrcMugash").SetAsFloat(prc);
}

// ---------------------------------------------------------------- steps of a save

void TInvoiceLineRules::BalancePrepaymentLine(TQuery &)
{
    if (!m_prepCaptured)
        return;
    double billed = 0, submitted = 0;
    GetInvoiceSums(billed, submitted, false);
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE HmDet SET ForcedKam= :TotMeushar / COALESCE(ForcedPrc,CASE WHEN COALESCE(Prc,0)<"
                             "COALESCE(PrcMugash,0) THEN COALESCE(Prc,0) ELSE COALESCE(PrcMugash,0) END)")
           << QStringLiteral("                ,KamMugash= :TotMugash / PrcMugash")
           << QStringLiteral("WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND Ln=1");
    q->ParamByName(QStringLiteral("TotMeushar")).SetAsFloat(m_prepBilled - billed);
    q->ParamByName(QStringLiteral("TotMugash")).SetAsFloat(m_prepSubmitted - submitted);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
}

// A delivery note written by the system mirrors the invoice, so its quantity follows the approved
// one after each save. WritingSystemNote holds this back while it is set. Notes entered by users
// are not touched.
void TInvoiceLineRules::SyncSystemDeliveryNote()
{
    TDataSet &line = *m_dm.Tb_HmDet2;
    if (IsNull(line, "Tm") || WritingSystemNote)
        return;
    const QString by = Scalar(m_dm.DB, QStringLiteral("SELECT UserMazin AS v FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm"),
                              [&](TSpeedQuery &q) { bindLineKey(q, line); })
                           .toString();
    if (by != QLatin1String("System"))
        return;
    // The note line the invoice line bills (its TmLn): the invoice's line
    // numbers part from the note's once a note has lines of its own or a
    // second pull appends to it, and another line must not take this
    // quantity.
    const int noteLn = IsNull(line, "TmLn") ? I(line, "Ln") : I(line, "TmLn");
    const auto bind = [&](TSpeedQuery &q) {
        bindLineKey(q, line);
        q.ParamByName(QStringLiteral("Ln")).SetAsInteger(noteLn);
    };
    // A missing note line gives an invalid value and ends the step. An existing line with an empty
    // quantity is a difference and is written, and an equal quantity saves the UPDATE.
    const QVariant kam =
        Scalar(m_dm.DB, QStringLiteral("SELECT Kam AS v FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:Ln"), bind);
    const double approved = ApprovedQuantityOf(line);
    if (!kam.isValid() || (!kam.toString().isEmpty() && kam.toDouble() == approved))
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE TmDet SET Kam=:Kam WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:Ln");
    bind(*q);
    q->ParamByName(QStringLiteral("Kam")).SetAsFloat(approved);
    q->ExecSQL();
}

// The header is completed when it has no SugSevev yet. For customers 1000 and 1070 it is also
// completed when the invoice has exactly one line, which means that the line just saved was the
// first.
void TInvoiceLineRules::CompleteInvoiceHeader()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    bool needed = IsNull(hm, "SugSevev");
    if (!needed && IsCustomer1000Or1070(m_dm.DB))
        needed = Scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm"),
                        [&](TSpeedQuery &q) {
                            q.ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
                            q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
                            q.ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
                        })
                     .toInt() == 1;
    completeInvoiceHeader(needed);
}

void TInvoiceLineRules::completeInvoiceHeader(bool needed)
{
    if (!needed)
        return;
    TNukTable &hm = *m_dm.Tb_Hm2;
    TNukTable &line = *m_dm.Tb_HmDet2;
    // Both are read before the header is touched. The number is used at the end to stand on the
    // same line again, and Mash must be that of the line that caused the completion.
    const int ln = I(line, "Ln");
    const QString mash = S(line, "Mash");
    {
        // The inner block ends TRulesOff right after the header's post, before the line is looked
        // for again.
        TInvoiceRules::TRulesOff off(*m_dm.Invoices);
        hm.Edit();
        const int spk = I(hm, "Spk");
        TField &sug = F(hm, "SugSevev");
        // For these customers an invoice tied to an expense takes the expense round's type.
        // Otherwise the type follows the line's Mash, together with the supplier where the setup
        // chooses by supplier; 0 stands for no supplier.
        if (IsCustomer1000Or1070(m_dm.DB) && !IsNull(hm, "ExpensePr"))
            sug.SetAsInteger(m_dm.Expenses->ExpenseRoundType());
        else
            sug.SetAsInteger(m_dm.Approval->DefaultSugSevev(mash, m_dm.Approval->IsSugSevevBySupplier() ? spk : 0));
        // The VAT rate and the payment date are filled only when empty, so values already entered
        // survive. The payment date is worked out from WorkMom and stays empty without it.
        if (IsNull(hm, "AhuzMam"))
            m_dm.Invoices->SetDefaultVat();
        if (IsNull(hm, "MoedTash") && !IsNull(hm, "WorkMom"))
            F(hm, "MoedTash").SetAsDateTime(GetSpkPaymentDueDate(m_dm.DB, spk, F(hm, "WorkMom").AsDateTime()));
        hm.Post();
    }
    line.Locate(QStringLiteral("Ln"), ln);
}

// ---------------------------------------------------------------- the order road's lines

bool TInvoiceLineRules::CanWriteOrderLinesAtOnce() const
{
    // A prepayment invoice balances its first line after every line, a deal
    // checks its remainder per line, and submitted values taken as approved
    // follow the order each value was typed in: those stay line by line.
    return OrderLinesAtOnce && !prepayment() && IsNull(*m_dm.Tb_Hm2, "MisEiska") && !m_dm.SetMugashValAsDflt;
}

namespace {

QString inList(const QStringList &values)
{
    QStringList quoted;
    for (const QString &v : values)
        quoted << SqlQuoted(v);
    // An empty list would give "IN ()", which is not valid SQL. "IN (NULL)" is valid and matches
    // no row.
    return quoted.isEmpty() ? QStringLiteral("NULL") : quoted.join(QLatin1Char(','));
}

// No value, as a row's store keeps it: a null text is none either.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull());
}

} // namespace

// Writes the picked order lines in one INSERT, bypassing the table's events, so the rules of
// Attach's handlers are repeated here and the two must be changed together. It does not ask
// CanWriteOrderLinesAtOnce itself; the caller must. The row locks below last only as long as a
// transaction, and none is opened here, so the caller brings one. Steps: look-ups for all lines,
// locks and open quantities, values and refusals, INSERT, header.
void TInvoiceLineRules::WriteOrderLines(const QList<TOrderLine> &lines)
{
    if (lines.isEmpty())
        return;
    TNukTable &hm = *m_dm.Tb_Hm2;
    TNukTable &det = *m_dm.Tb_HmDet2;
    const QString pr = S(hm, "Pr"), number = S(hm, "Hm");
    const int spk = I(hm, "Spk");
    const bool fromNote = setting("HmHagashaFromTm");
    const bool forceMash = setting("ForceMash");
    const bool c1000 = IsCustomer1000Or1070(m_dm.DB);
    // Rights are asked only where a line's rules ask them (a right whose
    // column is missing stops only a road that needs it).
    QHash<QString, bool> rights;
    const auto may = [&](const char *name) {
        const QString key = QLatin1String(name);
        const auto it = rights.constFind(key);
        if (it != rights.constEnd())
            return *it;
        const bool v = right(name);
        rights.insert(key, v);
        return v;
    };
    // Typing a submitted value needs the right to change them: the first
    // line is refused.
    if (fromNote && !may("UpdataHagashaInfo"))
        refuse(QStringLiteral("אינך יכול לעדכן את נתוני ההגשה. פנה למנהל המערכת"));

    // --- the look-ups, once for all lines
    QStringList nukItems, contractItems;
    for (const TOrderLine &l : lines) {
        const QString nuk = l.itemNuk.isValid() && !l.itemNuk.isNull() ? l.itemNuk.toString() : QString();
        if (!nukItems.contains(nuk))
            nukItems << nuk;
        // Items whose lines take the order's price in any case are not looked up in the contracts:
        // lines that ignore contracts, and all lines for customers 1000 and 1070.
        if (!l.ignoreContract && !c1000 && !l.item.isEmpty() && !contractItems.contains(l.item))
            contractItems << l.item;
    }
    struct TItemFacts
    {
        bool paturTm = false;
        double priceTol = 1, qtyTol = 1;
    };
    QHash<QString, TItemFacts> itemFacts;
    {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Item,PaturTm,AhuzStPrc,AhuzStKam FROM ItemsNukFile WHERE Item IN (") +
                      inList(nukItems) + QLatin1Char(')');
        q->Open();
        for (bool row = !q->Eof(); row; row = q->Next()) {
            const QString item = q->FieldByName(QStringLiteral("Item")).AsString();
            if (itemFacts.contains(item))
                continue; // the first row, as a single look-up reads it
            TItemFacts f;
            f.paturTm = q->FieldByName(QStringLiteral("PaturTm")).AsInteger() != 0;
            // The same factors that single saves use: 0.05 becomes 1.05, and an empty value keeps
            // the starting 1. An item without a row keeps these starting values too.
            TNukVariant &prc = q->FieldByName(QStringLiteral("AhuzStPrc"));
            if (!prc.IsNull() && !prc.AsString().isEmpty())
                f.priceTol = 1 + prc.AsFloat();
            TNukVariant &kam = q->FieldByName(QStringLiteral("AhuzStKam"));
            if (!kam.IsNull() && kam.Value().isValid())
                f.qtyTol = kam.AsFloat() + 1;
            itemFacts.insert(item, f);
        }
    }
    // (Whether the supplier or item may go without an order decides
    // nothing here: every line has its order.)
    const bool allowHmWithoutTm =
        Scalar(m_dm.DB, QStringLiteral("SELECT AllowHmWithoutTm AS v FROM SpkToSpkHH WHERE Spk=:Spk"),
               [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk); })
            .toInt() != 0;
    const bool byOrder = BilledByOrderQuantity(spk);
    // The road's price: the contract's where the item is in the supplier's
    // contract (at the invoice's date and index date), else the order's.
    QHash<QString, double> contractPrices;
    if (!contractItems.isEmpty()) {
        auto q = NewSpeedQuery(m_dm.DB);
        // UNION drops duplicates, so an item found both in the project's contract and in the
        // general one is listed, and priced, once.
        q->SQL << QStringLiteral("SELECT Item FROM HozPr WHERE Pr=:Pr AND Spk=:Spk AND Item IN (") + inList(contractItems) +
                      QLatin1Char(')')
               << QStringLiteral("UNION SELECT Item FROM HozComp WHERE Spk=:Spk AND Item IN (") + inList(contractItems) +
                      QLatin1Char(')');
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->Open();
        QStringList inContract;
        for (bool row = !q->Eof(); row; row = q->Next())
            inContract << q->FieldByName(QStringLiteral("Item")).AsString();
        const QDateTime tar = F(hm, "Tar").AsDateTime();
        const QDateTime indexDate = IsNull(hm, "TarHazmada") ? tar : F(hm, "TarHazmada").AsDateTime();
        for (const QString &item : std::as_const(inContract))
            contractPrices.insert(item, GetContractItemPrice(m_dm.DB, spk, item, pr, tar, indexDate));
    }

    // --- the orders' lines locked, then the open quantities of every line
    // (what a second user billing the same remainder waits for)
    const qint64 firstLn = ReserveNumberRange(hm, QStringLiteral("HmDet"), QStringLiteral("Ln"),
                                              QStringLiteral("Pr,Spk,Hm"), int(lines.size()));
    QStringList pairs, noteLines;
    for (int i = 0; i < lines.size(); ++i) {
        pairs << QStringLiteral("(%1,%2)").arg(lines[i].noteLn).arg(firstLn + i);
        noteLines << QString::number(lines[i].noteLn);
    }
    struct TOpen
    {
        double delivery = 0, order = 0;
    };
    QHash<int, TOpen> open;
    {
        // The locks are taken in a statement of their own before the quantities are read, so the
        // read sees what another user committed while this one waited. Locking in the order of Ord
        // keeps two users with overlapping orders from each waiting for the other.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT c.Ord FROM Zudevu c WHERE c.Ord IN (SELECT Ord FROM TmDet WHERE Pr=:Pr AND "
                                 "Spk=:Spk AND Tm=:Tm AND Ln IN (") +
                      noteLines.join(QLatin1Char(',')) + QStringLiteral(")) ORDER BY c.Ord FOR UPDATE;")
               << QStringLiteral("SELECT n.TmLn,d.KamTm,d.KamHm,o.KamOrder,o.KamHm AS KamHmOrder FROM (VALUES ") +
                      pairs.join(QLatin1Char(',')) + QStringLiteral(") n(TmLn,HmLn)")
               << QStringLiteral("CROSS JOIN LATERAL (") +
                      openDeliverySql(QStringLiteral("n.TmLn"), QStringLiteral("n.HmLn")) + QStringLiteral(") d")
               << QStringLiteral("CROSS JOIN LATERAL (") +
                      openOrderSql(QStringLiteral("n.TmLn"), QStringLiteral("n.HmLn")) + QStringLiteral(") o");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        // The system's note carries the invoice's own number, so one value serves as both Tm and
        // Hm.
        q->ParamByName(QStringLiteral("Tm")).SetAsString(number);
        q->ParamByName(QStringLiteral("Hm")).SetAsString(number);
        q->Open();
        for (bool row = !q->Eof(); row; row = q->Next()) {
            TOpen o;
            o.delivery = q->FieldByName(QStringLiteral("KamTm")).AsFloat() - q->FieldByName(QStringLiteral("KamHm")).AsFloat();
            o.order = q->FieldByName(QStringLiteral("KamOrder")).AsFloat() -
                      q->FieldByName(QStringLiteral("KamHmOrder")).AsFloat();
            // Keyed by note line, which assumes that a note line is picked once.
            open.insert(int(q->FieldByName(QStringLiteral("TmLn")).AsInteger()), o);
        }
    }

    // --- each line's values and bits, in the order picked; the first
    // refusal stops the road before anything of it is written here
    static const char *const columns[] = {"Pr",        "Spk",       "Hm",   "Ln",         "Tm",
                                          "TmLn",      "Item",      "Teur", "TeurYm",     "Kam",
                                          "KamMugash", "ForcedKam", "Prc",  "PrcMugash",  "Mash",
                                          "Fac",       "Failed",    "FailedAll", "FailedUpdatedBy", "ItemNuk",
                                          "TprLeHiyuv", "Sp",       "KamHuzman"};
    // The positions used below (7 Teur, 9 Kam, 14 Mash, 21 Sp) and the order of raw follow this
    // list. A column put in the middle moves them all, so add new ones at the end of both lists.
    constexpr int columnCount = int(sizeof(columns) / sizeof(columns[0]));
    std::vector<TField *> fields;
    for (const char *c : columns)
        fields.push_back(&F(det, c));
    // Values pass through the field's own conversion, so they reach the INSERT in the form the
    // table would have stored.
    const auto value = [&](int column, const QVariant &v) { return fields[size_t(column)]->Convert(v); };
    // As the rules read a field: a blank text is no value.
    const auto blank = [&](int column, const QVariant &v) {
        return isNullValue(v) ||
               (fields[size_t(column)]->DataType() == TFieldType::ftString && v.toString().trimmed().isEmpty());
    };
    // What a new row starts with besides: flags off, default expressions.
    QList<QPair<TField *, QVariant>> starts;
    for (int i = 0; i < det.FieldCount(); ++i) {
        TField &f = det.Fields(i);
        if (!f.IsDataField() || std::find(fields.begin(), fields.end(), &f) != fields.end())
            continue;
        QVariant v;
        // A default expression is applied after the flag's 0 and so replaces it. Fields left
        // without a value are not named in the INSERT at all.
        if (f.DataType() == TFieldType::ftBoolean && !f.ReadOnly)
            v = qint64(0);
        if (!f.DefaultExpression.isEmpty())
            v = f.Convert(f.DefaultExpression);
        if (!isNullValue(v))
            starts.append({&f, f.DataType() == TFieldType::ftBoolean ? QVariant(qint64(v.toBool() ? 1 : 0)) : v});
    }
    QStringList rows;
    QVariantList values;
    const QString user = m_dm.Ui().UserName();
    const char *const switches[] = {"Dunra1", "Dunra2", "Dunra3", "Dunra4", "Dunra5", "Dunra6"};
    std::optional<bool> supplierContract; // read when a line first asks
    for (int i = 0; i < lines.size(); ++i) {
        const TOrderLine &l = lines[i];
        const QString nuk = l.itemNuk.isValid() && !l.itemNuk.isNull() ? l.itemNuk.toString() : QString();
        const TItemFacts facts = itemFacts.value(nuk);
        const TOpen o = open.value(l.noteLn);
        const QVariant mash = value(14, l.mash), sp = value(21, l.sp), teur = value(7, l.teur);
        const double price = contractPrices.contains(l.item) ? contractPrices.value(l.item) : l.orderPrc;
        const double kam = o.delivery, kamHuzman = o.order;
        // Submitted values typed from the note: the open quantity (the
        // delivered one when the order has none) and the price.
        QVariant kamMugash, prcMugash;
        // The note line's own quantity is preferred, even when it differs from the open one.
        // Without the setting both submitted values stay empty and the approved amount is 0.
        if (fromNote) {
            const QVariant notar = value(9, l.kam);
            kamMugash = isNullValue(notar) ? QVariant(kam) : notar;
            prcMugash = price;
        }
        // the refusals of a save
        if (blank(14, mash) && forceMash && setting("ForceMashStopInsert"))
            refuse(QStringLiteral("חובה להזין משאב!"));
        if (blank(7, teur) && !IsCustomer1110(m_dm.DB))
            refuse(QStringLiteral("חובה להזין תאור פריט"));
        if (blank(21, sp) && m_dm.Notes->ForceSpaces)
            refuse(QStringLiteral("חובה להזין חלל!"));
        const double kamMugashValue = isNullValue(kamMugash) ? 0 : kamMugash.toDouble();
        const double prcMugashValue = isNullValue(prcMugash) ? 0 : prcMugash.toDouble();
        QVariant forcedKam;
        // The same cap as in computeQuantitiesAndBits: with kam 100, 80 submitted and 60 left on
        // the order, 60 is forced.
        if (byOrder && kam > kamHuzman && kamMugashValue > kamHuzman)
            forcedKam = kamHuzman;
        const double kamM = ApprovedQuantity(isNullValue(forcedKam) ? std::nullopt : std::optional<double>(kamHuzman),
                                             kam, kamMugashValue, kamHuzman, byOrder);
        const double prcM = ApprovedPrice(std::nullopt, price, prcMugashValue);
        const double shkM = kamM * prcM;
        // Every line here bills its own order line through a system note
        // line: no bit 1 or 4, and bit 2 only for what the user's note lines
        // lack (the system's line is not one).
        int bits = 0, all = 0;
        if (shkM > 0) {
            // Bit 1's switch is asked as a save asks it, though no line
            // here can have the bit.
            (void)may("Dunra1");
            const bool exemptTm = (may("PtorLefiItemNukOnly") ? facts.paturTm : (allowHmWithoutTm || facts.paturTm));
            int found = 0;
            // Set without a look-up: only a note line entered by a user would keep the bit off,
            // and these note lines are the system's.
            if (!exemptTm)
                found |= 2;
            if (prcM > price * facts.priceTol)
                found |= 8;
            if (kamM > kamHuzman * facts.qtyTol)
                found |= 16;
            if (kamM > kam * facts.qtyTol)
                found |= 32;
            // As in a single save, the user's switches take away bits only from the open set;
            // found keeps them for FailedAll.
            for (int b = 0; b < 6; ++b)
                if ((found & (1 << b)) && !may(switches[b]))
                    bits |= 1 << b;
            if ((bits & 8) && may("Dunra4_Stop"))
                refuse(QStringLiteral("אין לך הרשאה לעדכן מחיר מאושר הגדול ממחיר נקוב."));
            // Bit 2 is dropped here because the system's note line does exist, which is enough for
            // FailedAll. A found 18 thus stays 18 as the open bits of a user without switches, but
            // becomes 16 in FailedAll.
            all = found & ~2;
            if (c1000) {
                // Asked once at most, since the supplier and the project are the same for all the
                // lines.
                if (!supplierContract)
                    supplierContract = m_dm.Invoices->SupplierHasContract(spk, pr);
                if (*supplierContract)
                    all |= 128;
                if (RoundHalfEven(shkM) < RoundHalfEven(kamMugashValue * prcMugashValue))
                    all |= 256;
            }
        }
        // Outside the test of the amount, as in a single save: a missing Mash is marked even when
        // nothing is approved.
        if (blank(14, mash) && forceMash)
            bits |= 64;
        const QVariant raw[columnCount] = {pr,
                                           spk,
                                           number,
                                           firstLn + i,
                                           number,
                                           l.noteLn,
                                           l.item,
                                           l.teur,
                                           l.teurYm,
                                           kam,
                                           kamMugash,
                                           forcedKam,
                                           price,
                                           prcMugash,
                                           l.mash,
                                           l.fac,
                                           bits,
                                           all != 0 ? QVariant(all) : QVariant(),
                                           shkM > 0 && bits != 0 ? QVariant(user) : QVariant(),
                                           l.itemNuk,
                                           l.tprLeHiyuv,
                                           l.sp,
                                           kamHuzman};
        // A Null value is left to the column's default, as a saved row
        // leaves its empty fields out.
        QStringList marks;
        // Marks and values must grow in step: DEFAULT adds no value, and each question mark adds
        // exactly one, in column order. The starting values follow the listed columns here and
        // again in the list of names.
        for (int c = 0; c < columnCount; ++c) {
            const QVariant v = value(c, raw[c]);
            if (isNullValue(v)) {
                marks << QStringLiteral("DEFAULT");
            } else {
                marks << QStringLiteral("?");
                values << v;
            }
        }
        for (const auto &start : std::as_const(starts)) {
            marks << QStringLiteral("?");
            values << start.second;
        }
        rows << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    QStringList names;
    for (const char *c : columns)
        names << QLatin1String(c);
    for (const auto &start : std::as_const(starts))
        names << start.first->FieldName();
    // The header's completion reads whether the invoice had lines before.
    const bool headerNeeded =
        IsNull(hm, "SugSevev") ||
        (c1000 && Scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm"),
                         [&](TSpeedQuery &q) {
                             q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                             q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
                             q.ParamByName(QStringLiteral("Hm")).SetAsString(number);
                         })
                          .toInt() == 0);
    // One statement writes all rows, so either all lines are saved or none. With 3 lines, 23
    // listed columns and 2 starting values there are 75 marks, and as many values less the
    // DEFAULTs.
    RequireConnection(m_dm.DB).execParams(QStringLiteral("INSERT INTO HmDet (") + names.join(QLatin1Char(',')) +
                                               QStringLiteral(") VALUES ") + rows.join(QLatin1Char(',')),
                                           values);
    if (headerNeeded) {
        // As after the first line saved: the header takes its resource.
        det.Close();
        // The reopened table shows the new rows, and completeInvoiceHeader takes its Mash from the
        // current line, so the first new line must be the current one. When the header needs
        // nothing, the table is not reopened here.
        det.Open();
        det.Locate(QStringLiteral("Ln"), firstLn);
        completeInvoiceHeader(true);
    }
    if (m_dm.Invoices->View)
        m_dm.Invoices->UpdateInvoiceKeyControls();
}

// ---------------------------------------------------------------- events

void TInvoiceLineRules::Tb_HmDet2BeforeOpen(TDataSet &ds)
{
    // The parameters are bound even when there is no current invoice, so the lines' table can be
    // opened in that state too.
    auto &q = static_cast<TQuery &>(ds);
    TNukTable &hm = *m_dm.Tb_Hm2;
    const bool row = hm.Active() && !hm.IsEmpty();
    q.ParamByName(QStringLiteral("Pr")).SetAsString(row ? S(hm, "Pr") : QString());
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(row ? I(hm, "Spk") : 0);
    q.ParamByName(QStringLiteral("Hm")).SetAsString(row ? S(hm, "Hm") : QString());
    q.ParamByName(QStringLiteral("Han")).SetAsFloat(row ? D(hm, "Han") : 0.0);
    // The supplier's billing switch and the settings are read again for each
    // invoice opened.
    m_byOrder.clear();
    m_settings.clear();
}

// Runs for each line shown and reads only the line, apart from the remembered supplier switch.
// With 10 at 6 submitted and 8 at 5 approved, ShkMugash is 60, ShkMeushar 40 and Kizuz 20. Values
// forced above the submitted ones make Kizuz negative.
void TInvoiceLineRules::Tb_HmDet2CalcFields(TDataSet &ds)
{
    const double kamMugash = D(ds, "KamMugash"), prcMugash = D(ds, "PrcMugash");
    const double prcM = ApprovedPriceOf(ds), kamM = ApprovedQuantityOf(ds);
    F(ds, "ShkMugash").SetAsFloat(kamMugash * prcMugash);
    F(ds, "PrcMeushar").SetAsFloat(prcM);
    F(ds, "KamMeushar").SetAsFloat(kamM);
    F(ds, "ShkMeushar").SetAsFloat(kamM * prcM);
    F(ds, "Kizuz").SetAsFloat(kamMugash * prcMugash - kamM * prcM);
    F(ds, "FailedStatus").SetAsString(FailedStatusText(I(ds, "Failed"), I(ds, "FailedAll")));
}

void TInvoiceLineRules::Tb_HmDet2BeforeInsert(TDataSet &ds)
{
    // A header still being edited is posted first, so that the line is checked against, and
    // attached to, saved header values.
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (hm.IsEditing())
        hm.Post();
    m_dm.Invoices->CheckPortalInvoiceEditable();
    if (!prepayment())
        m_dm.Invoices->CheckInvoiceEditable(true);
    // Asked only before the first line: a supplier with a frame deal needs the deal in the header
    // before any line is entered.
    const bool noLine = !ds.Active() || ds.IsEmpty() || IsNull(ds, "Ln");
    if (noLine && IsNull(hm, "MisEiska") && m_dm.Invoices->SupplierHasFrameDeal(hm))
        refuse(QStringLiteral("חובה להזין מספר עסקה."));
}

void TInvoiceLineRules::Tb_HmDet2NewRecord(TDataSet &ds)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    F(ds, "Pr").SetAsString(S(hm, "Pr"));
    F(ds, "Spk").SetAsInteger(I(hm, "Spk"));
    F(ds, "Hm").SetAsString(S(hm, "Hm"));
    // Numbers run within one invoice, which is why the key columns are passed along. Fac starts at
    // 1 and Failed at 0 rather than null.
    F(ds, "Ln").SetAsInteger(NextFieldNumber(static_cast<TQuery &>(ds), QStringLiteral("Ln"), QStringLiteral("Pr,Spk,Hm")));
    F(ds, "Fac").SetAsFloat(1);
    F(ds, "Failed").SetAsInteger(0);
    if (!IsNull(hm, "MisEiska")) {
        // The handler would try to price the line, which has no item yet.
        TChangeHandlersOff off({&F(ds, "MisEiska")});
        F(ds, "MisEiska").SetAsString(S(hm, "MisEiska"));
    }
}

// The refusals run from the general to the particular: portal, editable invoice, linked Bill, then
// approval. An approved invoice opens only for a super user or one with UpdateHmAfterEishur;
// AfterEdit then narrows the fields for the latter.
void TInvoiceLineRules::Tb_HmDet2BeforeEdit(TDataSet &ds)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (hm.IsEditing())
        hm.Post();
    m_dm.Invoices->CheckPortalInvoiceEditable();
    // Lines after the first on a prepayment invoice pass only the portal check.
    if (prepayment() && I(ds, "Ln") != 1)
        return;
    m_dm.Invoices->CheckInvoiceEditable(false);
    if (!IsNull(hm, "Bill"))
        refuse(QStringLiteral("לא ניתן לבצע את הפעולה. החשבונית מקושרת לחשבון מספר ") + QString::number(I(hm, "Bill")));
    if (!IsNull(hm, "TarEishur") && !userFlag("UpdateHmAfterEishur") && !m_dm.Ui().IsSuperUser())
        refuse(QStringLiteral("חשבונית מאושרת. לקריאה בלבד."));
}

void TInvoiceLineRules::Tb_HmDet2AfterEdit(TDataSet &ds)
{
    if (prepayment() && I(ds, "Ln") != 1)
        return;
    // Sets ReadOnly both ways on every field. It lasts beyond this edit unless taken back, which
    // makeAllWritable does after a post or a cancel.
    const auto openOnly = [&](const QStringList &open) {
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField &f = ds.Fields(i);
            f.ReadOnly = !open.contains(f.FieldName(), Qt::CaseInsensitive);
        }
    };
    if (m_dm.Invoices->IsMovedToPayment()) {
        if (userFlag("UpdateHmMovedToHH")) {
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, החשבונית הועברה להנהח\"ש."));
        } else {
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, החשבונית הועברה להנהח\"ש. ניתן לעדכן רק מקדם כמות."));
            // The Failed fields must stay open although the user only changes Fac: such a change
            // takes the light path in BeforePost, which writes them.
            openOnly({QStringLiteral("Fac"), QStringLiteral("Failed"), QStringLiteral("FailedAll"),
                      QStringLiteral("FailedUpdatedBy")});
        }
    }
    if (!IsNull(*m_dm.Tb_Hm2, "TarEishur") && userFlag("UpdateHmAfterEishur")) {
        m_dm.Ui().ShowMessage(QStringLiteral(
            "חשבונית מאושרת. ניתן לעדכן משאב, הערות, מקדם כמות, חלל, עסקה, נבדק ותת פרויקט לחיוב בלבד."));
        // The list also holds fields the rules write themselves: changing Sp or Rem takes the full
        // path, which sets Kam and KamHuzman anew along with the Failed fields. Taking one of
        // these out would make that save fail on a read-only field.
        openOnly({QStringLiteral("Fac"), QStringLiteral("Mash"), QStringLiteral("LookMash"), QStringLiteral("Failed"),
                  QStringLiteral("FailedAll"), QStringLiteral("FailedUpdatedBy"), QStringLiteral("Nivdak"),
                  QStringLiteral("TprLeHiyuv"), QStringLiteral("TeurTprLeHiyuv"), QStringLiteral("KblNameTprLeHiyuv"),
                  QStringLiteral("TeurSp"), QStringLiteral("MisEiska"), QStringLiteral("Sp"), QStringLiteral("Rem"),
                  QStringLiteral("Kam"), QStringLiteral("KamHuzman")});
    }
}

// Undoes the restrictions of AfterEdit, for the stored fields only. It runs after a post and after
// a cancel, so the next line starts with its fields open.
void TInvoiceLineRules::makeAllWritable(TDataSet &ds) const
{
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (ds.Fields(i).IsDataField())
            ds.Fields(i).ReadOnly = false;
}

void TInvoiceLineRules::Tb_HmDet2BeforePost(TDataSet &ds)
{
    // Cleared first, so totals left from an earlier save that failed are not used for this one.
    m_prepCaptured = false;
    if (prepayment()) {
        GetInvoiceSums(m_prepBilled, m_prepSubmitted, true);
        m_prepCaptured = true;
    }
    const bool isNew = ds.State() == TDataSetState::dsInsert;
    // 2. the light path: only the charge fields changed
    if (!isNew && OnlyChargeFieldsChanged(ds)) {
        // Quantities and prices did not move, so the open bits stay except 64, which follows Mash.
        // A Failed of 72 becomes 8 once Mash is filled in.
        const int before = I(ds, "Failed");
        int failed = before & ~64;
        if (IsNull(ds, "Mash") && setting("ForceMash"))
            failed |= 64;
        F(ds, "Failed").SetAsInteger(failed);
        if (failed != before)
            F(ds, "FailedUpdatedBy").SetAsString(m_dm.Ui().UserName());
        return;
    }
    // 3. the full path: refusals first
    if (IsNull(ds, "Mash") && setting("ForceMash") &&
        setting("ForceMashStopInsert"))
        refuse(QStringLiteral("חובה להזין משאב!"));
    if (IsNull(ds, "Teur") && !IsCustomer1110(m_dm.DB))
        refuse(QStringLiteral("חובה להזין תאור פריט"));
    if (IsNull(ds, "Sp") && m_dm.Notes->ForceSpaces)
        refuse(QStringLiteral("חובה להזין חלל!"));
    if (!IsNull(ds, "Tm") && !DeliveryLineExists(ds, false))
        refuse(QStringLiteral("תעודת משלוח לא קיימת!"));
    const QString deal = S(ds, "MisEiska");
    const bool hasDeal = !deal.isEmpty() && deal != QLatin1String("*");
    if (hasDeal && setting("EsikaotForceFromEiska") &&
        !IsFrameDealItem(ds, true, {}))
        refuse(QStringLiteral("לא מוגדר בחוזה מסגרת. לא ניתן לשייך לחוזה מסגרת."));
    // Only a new line is measured here. With 500 left in the deal and a line of 600 the user is
    // told of the 500, and the save goes on unless EsikaotForceClose is set.
    if (isNew && hasDeal) {
        const double left = TStatusEiskaot(m_dm.DB).DealRemaining(I(ds, "Spk"), deal);
        const double amount = ApprovedQuantityOf(ds) * ApprovedPriceOf(ds);
        if (amount > left) {
            m_dm.Ui().ShowMessage((HebrewInterface ? QStringLiteral("סה\"כ נותר ב  עסקה- ")
                                                   : QStringLiteral("Left in contract framework- ")) +
                                  amountText(left, "#,##0.0"));
            if (setting("EsikaotForceClose"))
                throw NukAbort();
        }
    }
    computeQuantitiesAndBits(ds, !QuietNotices);
    // Remembers the quantities this check was based on. The write step compares them with a fresh
    // reading made under the lock.
    m_lockedKam = D(ds, "Kam");
    m_lockedKamHuzman = D(ds, "KamHuzman");
}

// Runs inside the transaction. A line without a note has no remainder that another user could
// take, so it is written without locks.
void TInvoiceLineRules::Tb_HmDet2BeforeWrite(TQuery &ds)
{
    if (IsNull(ds, "Tm"))
        return;
    if (LockHold)
        LockHold->BeforeLineLock();
    // The delivery-note line and its order are locked for this transaction
    // and the open quantities read again: a second user billing the same
    // remainder waits here and then sees what this one billed; a note line
    // deleted meanwhile is not billed.
    auto lock = NewSpeedQuery(m_dm.DB);
    lock->SQL << QStringLiteral("SELECT a.Ln FROM TmDet a WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Tm=:Tm AND a.Ln=:TmLn FOR UPDATE");
    bindLineKey(*lock, ds);
    lock->Open();
    // Refusals here are shown after the rollback, never while this
    // transaction holds the note line.
    if (lock->Eof())
        ThrowShownRefusal(QStringLiteral("תעודת משלוח לא קיימת!"));
    auto order = NewSpeedQuery(m_dm.DB);
    order->SQL << QStringLiteral("SELECT c.Ord FROM Zudevu c WHERE c.Ord=(SELECT Ord FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND "
                                 "Tm=:Tm AND Ln=:TmLn) FOR UPDATE");
    bindLineKey(*order, ds);
    // Only the lock is wanted, so no rows are read. A note line without an order matches nothing
    // and locks nothing more.
    order->ExecSQL();
    // Exact comparison is meant: the same queries over unchanged rows give the same numbers.
    if (OpenDeliveryQuantity(ds) == m_lockedKam && OpenOrderQuantity(ds) == m_lockedKamHuzman)
        return;
    // Another invoice billed of the line since the user's values were
    // checked: an approved quantity the user was not shown is not saved.
    const double shown = ApprovedQuantityOf(ds);
    computeQuantitiesAndBits(ds, false);
    const double approved = ApprovedQuantityOf(ds);
    // The remainder may shrink without touching the approved quantity. With 10 approved, Kam
    // falling from 50 to 30 leaves 10, so the save goes on with the new Kam; falling to 6 makes it
    // 6 and the save is refused.
    if (std::abs(approved - shown) < 0.000001)
        return;
    const QString left = QLocale(QLocale::English).toString(D(ds, "Kam"), 'f', QLocale::FloatingPointShortest);
    QString text = LangText(QStringLiteral("The delivery-note line was billed on another invoice meanwhile. Quantity "
                                           "left on the line: %1. The line was not saved.")
                                .arg(left),
                            QStringLiteral("שורת תעודת המשלוח חויבה בינתיים בחשבונית אחרת. הכמות שנותרה בשורה: %1. "
                                           "השורה לא נשמרה.")
                                .arg(left));
    if (approved == 0)
        text += QLatin1Char('\n') + LangText("Note: the approved quantity is zero.", "שים לב, כמות מאושרת הינה - אפס.");
    ThrowShownRefusal(text);
}

void TInvoiceLineRules::Tb_HmDet2BeforeCommit(TQuery &ds)
{
    // The row is written but not yet committed. If the deal is now overdrawn, the exception takes
    // the write back. A remainder of -250 is told as an excess of 250.
    const QString deal = S(ds, "MisEiska");
    if (!deal.isEmpty() && deal != QLatin1String("*") &&
        setting("EsikaotForceClose")) {
        const double left = TStatusEiskaot(m_dm.DB).DealRemaining(I(ds, "Spk"), deal);
        if (left < 0)
            throw NukError(QStringLiteral("NukExc_") +
                           (HebrewInterface ? QStringLiteral("סה\"כ חריגה מחוזה מסגרת- ")
                                            : QStringLiteral("Exception contract framework- ")) +
                           amountText(-left, "#,###"));
    }
    if (prepayment() && I(ds, "Ln") != 1)
        BalancePrepaymentLine(ds);
}

void TInvoiceLineRules::Tb_HmDet2BeforeCommitOnDelete(TQuery &ds)
{
    if (prepayment())
        BalancePrepaymentLine(ds);
}

void TInvoiceLineRules::Tb_HmDet2AfterPost(TDataSet &ds)
{
    // The order matters below: the system note is updated from the line just saved, a prepayment's
    // lines are then read again, and the header comes last because it takes Mash from the line
    // that is current by then.
    makeAllWritable(ds);
    if (m_dm.Invoices->View) {
        m_dm.Invoices->View->ShowTotals();
        m_dm.Invoices->UpdateInvoiceKeyControls();
    }
    SyncSystemDeliveryNote();
    if (prepayment() && m_prepCaptured && I(ds, "Ln") != 1) {
        // Line 1 changed on the server: the lines are read again.
        const int ln = I(ds, "Ln");
        auto &q = static_cast<TQuery &>(ds);
        q.Close();
        q.Open();
        q.Locate(QStringLiteral("Ln"), ln);
    }
    m_prepCaptured = false;
    CompleteInvoiceHeader();
}

// The totals must be taken while the row still exists. Clearing the flag first drops totals that
// an earlier refused delete left behind.
void TInvoiceLineRules::Tb_HmDet2BeforeDelete(TDataSet &ds)
{
    m_dm.Invoices->CheckPortalInvoiceEditable();
    m_prepCaptured = false;
    if (prepayment()) {
        GetInvoiceSums(m_prepBilled, m_prepSubmitted, true);
        m_prepCaptured = true;
    }
    m_dm.Invoices->CheckInvoiceEditable(true);
    if (!right("UpdataHagashaInfo"))
        refuse(QStringLiteral("אינך יכול לעדכן או למחוק את נתוני ההגשה. פנה למנהל המערכת"));
    (void)ds;
}

// Fills the line from the note line once both halves of its key are present. The open quantities
// at the end are set in every case, so clearing the note brings them to 0.
void TInvoiceLineRules::Tb_HmDet2TmChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    // Changes outside an insert or edit are not the user's entry and fill nothing.
    if (line.State() != TDataSetState::dsInsert && line.State() != TDataSetState::dsEdit)
        return;
    if (!IsNull(line, "Tm") && !IsNull(line, "TmLn")) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT * FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:TmLn");
        TDataSet &hm = *m_dm.Tb_Hm2;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
        q->ParamByName(QStringLiteral("Tm")).SetAsString(S(line, "Tm"));
        q->ParamByName(QStringLiteral("TmLn")).SetAsInteger(I(line, "TmLn"));
        q->Open();
        if (!q->Eof()) {
            const auto put = [&](const char *name) {
                TField &f = F(line, name);
                const QVariant v = q->FieldByName(QLatin1String(name)).Value();
                if (!v.isValid() || v.isNull())
                    f.Clear();
                else
                    f.SetValue(v);
            };
            {
                // The item's handler would load the item's own text, price and Mash, while here
                // the note line's values are wanted.
                TChangeHandlersOff off({&F(line, "Item")});
                put("Item");
            }
            // The deal comes before the price, because SetLineListPrice decides by the line's
            // deal.
            CopyHeaderDealToLine();
            {
                TChangeHandlersOff off({&F(line, "Prc"), &F(line, "Mash")});
                put("Teur");
                put("TeurYm");
                // The note line's price is only the starting point; SetLineListPrice below
                // replaces it when the item is in a contract or a deal.
                put("Prc");
            }
            SetLineListPrice();
            {
                // With its handler on, a Mash measured in shekels would set Fac to 0. The note
                // line's own Fac is copied instead.
                TChangeHandlersOff off({&F(line, "Mash")});
                put("Mash");
                put("Fac");
                put("ItemNuk");
            }
        }
    }
    {
        // The handler is off, so the remainder is not taken over as the submitted quantity at this
        // point.
        TChangeHandlersOff off({&F(line, "Kam")});
        F(line, "Kam").SetAsFloat(OpenDeliveryQuantity(line));
    }
    F(line, "KamHuzman").SetAsFloat(OpenOrderQuantity(line));
}

void TInvoiceLineRules::Tb_HmDet2KamMugashChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    // Only the first value typed is taken over: a KamMugash of 10 forces 10, and changing it to 12
    // later leaves the forced 10, because ForcedKam is no longer empty.
    if (m_dm.SetMugashValAsDflt && IsNull(line, "ForcedKam") && !field.IsNull())
        F(line, "ForcedKam").SetAsFloat(field.AsFloat());
}

void TInvoiceLineRules::Tb_HmDet2PrcMugashChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    const double han = D(*m_dm.Tb_Hm2, "Han");
    {
        // PrcMugash and PrcMugashBeforeHan set each other, so each switches off the other's
        // handler to end the circle. With Han 10, a PrcMugash of 90 gives 90 / 90 * 100 = 100.
        TChangeHandlersOff off({&F(line, "PrcMugashBeforeHan")});
        if (field.IsNull())
            F(line, "PrcMugashBeforeHan").Clear();
        else
            F(line, "PrcMugashBeforeHan").SetAsFloat(field.AsFloat() / (100 - han) * 100);
    }
    if (m_dm.SetMugashValAsDflt && IsNull(line, "ForcedPrc") && !field.IsNull())
        F(line, "ForcedPrc").SetAsFloat(field.AsFloat());
}

void TInvoiceLineRules::Tb_HmDet2PrcMugashBeforeHanChange(TField &field)
{
    // The way back: with Han 10, a price of 100 before Han gives 90 * 100 / 100 = 90.
    TDataSet &line = *field.DataSet();
    const double han = D(*m_dm.Tb_Hm2, "Han");
    TChangeHandlersOff off({&F(line, "PrcMugash")});
    if (field.IsNull())
        F(line, "PrcMugash").Clear();
    else
        F(line, "PrcMugash").SetAsFloat((100 - han) * field.AsFloat() / 100);
}

// Hung on both KamMugash and PrcMugash. It looks at the user's right and not at the value, so
// clearing a field needs the right too.
void TInvoiceLineRules::Tb_HmDet2KamMugashValidate(TField &)
{
    if (!right("UpdataHagashaInfo"))
        refuse(QStringLiteral("אינך יכול לעדכן את נתוני ההגשה. פנה למנהל המערכת"));
}

void TInvoiceLineRules::Tb_HmDet2ItemChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    // In this mode the typed code is the ItemNuk itself, so texts and Mash come from that item. In
    // the other mode the code is the supplier's and GetItemSpkData gives the texts, the price and
    // the ItemNuk.
    if (m_dm.DispNukItemsListForHelpInHm) {
        if (field.IsNull()) {
            F(line, "Teur").Clear();
            F(line, "TeurYm").Clear();
            return;
        }
        F(line, "ItemNuk").SetAsString(field.AsString());
        TNukTable &items = *m_dm.Tb_ItemsNuk;
        // The item table is used only when it already stands on the chosen item; otherwise it
        // describes another one.
        if (items.Active() && S(items, "Item") == field.AsString()) {
            F(line, "Teur").SetValue(items.FieldByName(QStringLiteral("Teur")).Value());
            if (TField *ym = FF(items, "TeurYm"))
                F(line, "TeurYm").SetValue(ym->Value());
            if (!IsNull(items, "Mash"))
                F(line, "Mash").SetAsString(S(items, "Mash"));
        }
        // A Mash found here replaces the one just taken from the item table. It is set before Fac,
        // because its change handler may put 0 into Fac and the Fac found must have the last word.
        TMashData mash;
        GetItemMashData(m_dm.DB, field.AsString(), field.AsString(), 1, I(line, "Spk"), mash);
        if (!mash.Mash.isEmpty()) {
            F(line, "Mash").SetAsString(mash.Mash);
            F(line, "Fac").SetAsFloat(mash.Fac);
        }
    } else if (!field.IsNull()) {
        TItemSpkData data;
        GetItemSpkData(m_dm.DB, remoteQuery(), field.AsString(), I(line, "Spk"), GetCustomerNumber(m_dm.DB),
                       S(line, "Pr"), F(*m_dm.Tb_Hm2, "Tar").AsDateTime(), data);
        F(line, "Teur").SetAsString(data.Teur);
        F(line, "TeurYm").SetAsString(data.TeurYm);
        {
            TChangeHandlersOff off({&F(line, "Prc")});
            F(line, "Prc").SetAsFloat(data.Prc);
        }
        F(line, "ItemNuk").SetAsString(data.ItemNuk);
        // The same order as in the note's load: the item's price first, then the deal, then the
        // contract or deal price, which replaces the first where there is one.
        CopyHeaderDealToLine();
        SetLineListPrice();
        if (!data.Mash.isEmpty()) {
            F(line, "Mash").SetAsString(data.Mash);
            // MashFac is preferred, and 0 there means none, so Fac steps in: MashFac 0 with Fac 2
            // gives 2.
            F(line, "Fac").SetAsFloat(data.MashFac != 0 ? data.MashFac : data.Fac);
        }
    }
}

void TInvoiceLineRules::Tb_HmDet2MisEiskaChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    // On an approved invoice the deal may be changed but the price is read-only, so the line keeps
    // its price.
    if (F(line, "Prc").ReadOnly)
        return;
    TItemSpkData data;
    if (!IsNull(line, "Item"))
        GetItemSpkData(m_dm.DB, remoteQuery(), S(line, "Item"), I(line, "Spk"), GetCustomerNumber(m_dm.DB),
                       S(line, "Pr"), F(*m_dm.Tb_Hm2, "Tar").AsDateTime(), data);
    {
        // The item's ordinary price is put back before the list price is looked for, so a line
        // taken out of a deal does not keep that deal's price.
        TChangeHandlersOff off({&F(line, "Prc")});
        F(line, "Prc").SetAsFloat(data.Prc);
    }
    SetLineListPrice();
}

void TInvoiceLineRules::Tb_HmDet2KamChange(TField &field)
{
    // Fills only an empty submitted quantity, so a number the user typed survives later changes of
    // Kam. PrcChange does the same for the price.
    TDataSet &line = *field.DataSet();
    if (!field.IsNull() && IsNull(line, "KamMugash") && setting("HmHagashaFromTm"))
        F(line, "KamMugash").SetAsFloat(field.AsFloat());
}

void TInvoiceLineRules::Tb_HmDet2PrcChange(TField &field)
{
    TDataSet &line = *field.DataSet();
    if (!field.IsNull() && IsNull(line, "PrcMugash") && setting("HmHagashaFromTm"))
        F(line, "PrcMugash").SetAsFloat(field.AsFloat());
}

void TInvoiceLineRules::Tb_HmDet2MashChange(TField &field)
{
    if (field.IsNull())
        return;
    // When Mash is counted in shekels the quantity factor becomes 0, except for customer 1490.
    // Code that has a Fac of its own must therefore set it after Mash.
    const QString unit = GetMashUnitTeur(m_dm.DB, field.AsString()).trimmed();
    if ((unit == QStringLiteral("ש\"ח") || unit == QStringLiteral("₪")) && !IsCustomer1490(m_dm.DB))
        F(*field.DataSet(), "Fac").SetAsFloat(0);
}

} // namespace Dunra
