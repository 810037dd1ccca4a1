/*
 * Keeps an invoice's link to an expense order and its record in zoredavov.ExpenseActual in step.
 * The invoice is the current row of Tb_Hm2, but posting and deleting read the link from the stored
 * Hm row, so the header must be saved first. PostExpenseActual replaces the record and checks the
 * order's total in one transaction; SavePanelLink and ClearExpenseLink change the link in the
 * database and then copy it into the open row. Refusals leave by exception, NukAbort after a
 * message already shown and NukError with its text.
 */
#include "ExpenseLink.h"

#include "DM.h"
#include "DunraUi.h"
#include "InvoiceRules.h"
#include "RowValues.h"

#include "business/ApprovalEngine.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

namespace Dunra {

using namespace RowValues;

namespace {

// The prefix goes before each column, empty for a plain DELETE or "a." for an aliased table. The
// parameter names are the ones bindOrder fills, so the two must change together.
QString orderCondition(const QString &prefix)
{
    return QStringLiteral("%1Pr=:ExpensePr AND %1ExpenseGrp=:ExpenseGrp AND %1ExpenseSaif=:ExpenseSaif AND "
                          "%1OrderNum=:ExpenseOrderNum")
        .arg(prefix);
}

// The first part of the key is bound as an integer, the other three as text.
void bindOrder(TSpeedQuery &q, int pr, const QString &grp, const QString &saif, const QString &order)
{
    q.ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(pr);
    q.ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(grp);
    q.ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(saif);
    q.ParamByName(QStringLiteral("ExpenseOrderNum")).SetAsString(order);
}

QString lang(const char *english, const char *hebrew)
{
    return HebrewInterface ? QString::fromUtf8(hebrew) : QString::fromUtf8(english);
}

} // namespace

TExpenseLink::TExpenseLink(TDM &dm)
    : m_dm(dm)
{
}

// Keeps the digits and drops the rest, so "12-3" gives "123", while an empty text or one without
// digits gives "0". Callers can therefore convert the result or bind it as a key without testing
// for empty.
QString TExpenseLink::Digits(const QString &text)
{
    QString d;
    for (QChar c : text)
        if (c.isDigit())
            d += c;
    return d.isEmpty() ? QStringLiteral("0") : d;
}

// Each field set in newLink replaces the stored one, even when it is set to an empty text; an
// unset field keeps the stored value. With a stored link 12/3/5/7 and only orderNum set to 9, the
// invoice moves to 12/3/5/9. An invoice with no stored row is left alone without a message.
void TExpenseLink::PostExpenseActual(bool checkDuplicates, bool onlyIfNotMoved, bool requireLink, const TLink &newLink)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const QString pr = S(hm, "Pr"), hmNum = S(hm, "Hm");
    const int spk = I(hm, "Spk");
    // 1. the stored row and its link
    auto row = NewSpeedQuery(m_dm.DB);
    row->SQL << QStringLiteral("SELECT * FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    row->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    row->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    row->ParamByName(QStringLiteral("Hm")).SetAsString(hmNum);
    row->Open();
    if (row->Eof())
        return;
    // Null and blank columns both come out as an empty text, so the tests below need only isEmpty.
    const auto col = [&](const char *name) {
        TNukVariant &v = row->FieldByName(QLatin1String(name));
        return v.IsNull() ? QString() : v.AsString().trimmed();
    };
    const QString curPr = col("ExpensePr"), curGrp = col("ExpenseGrp"), curSaif = col("ExpenseSaif"),
                  curOrder = col("ExpenseorderNum");
    // 2. an expense project of this project asks for the link
    if (requireLink && curPr.isEmpty()) {
        // The link is demanded only when some expense project names this project in PrDbKbl. This
        // branch looks at the stored link alone and ends the method either way, by abort or by
        // return, before newLink is considered.
        const int n = Scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM zoredavov.Projects WHERE PrDbKbl=:Pr"),
                             [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Pr")).SetAsString(pr); })
                          .toInt();
        if (n > 0) {
            m_dm.Ui().ShowMessage(QStringLiteral("יש לקשר לתקציב יזמי"));
            throw NukAbort();
        }
        return;
    }
    // 3. the effective link
    if (curPr.isEmpty() && !newLink.pr)
        return;
    // From here the stored link (cur) says which old record to remove, and the effective link
    // (eff) says where the new one belongs. They are equal when newLink is empty.
    QString effPr = newLink.pr ? *newLink.pr : curPr;
    const QString effGrp = newLink.grp ? *newLink.grp : curGrp;
    const QString effSaif = newLink.saif ? *newLink.saif : curSaif;
    const QString effOrder = newLink.orderNum ? *newLink.orderNum : curOrder;
    if (effPr.isEmpty())
        effPr = QStringLiteral("0");
    // The old key is bound even if the invoice was never linked; "0" stands in for the missing
    // parts.
    const QString curPrKey = curPr.isEmpty() ? QStringLiteral("0") : curPr;
    const QString curOrderKey = curOrder.isEmpty() ? QStringLiteral("0") : curOrder;
    // 4. a moved invoice keeps its record
    if (onlyIfNotMoved && row->FieldByName(QStringLiteral("WasMovedToHH")).AsInteger() != 0)
        return;
    // 5. the same invoice booked elsewhere
    if (checkDuplicates) {
        const QString kbl = Scalar(m_dm.DB, QStringLiteral("SELECT Kbl AS v FROM companydb.Kbl WHERE Spk=:Spk LIMIT 1"),
                                   [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk); })
                                .toString();
        // AhuzMam is a percentage, so the amount is compared without VAT: 118 at 18 gives 118 /
        // 1.18 = 100.
        const double vat = row->FieldByName(QStringLiteral("AhuzMam")).AsFloat();
        const double amount = row->FieldByName(QStringLiteral("TotMugashWithMam")).AsFloat() / ((vat + 100) / 100);
        // Runs before the transaction opens, so an abort for a duplicate has changed nothing.
        CheckExpenseInvoiceDuplicates(kbl, Digits(curPrKey).toInt(), row->FieldByName(QStringLiteral("Tar")).AsDateTime(),
                                      amount, hmNum, Digits(curOrderKey), curSaif, curGrp);
    }
    // 6.-8. one transaction: the link, the old record out, the new one in,
    // the order's overrun check
    const int stations = m_dm.Invoices->ApprovalStations;
    // Without approval stations there is no last station: never approved.
    const QString approved = stations > 0 && stations <= 9
                                 ? QStringLiteral("CASE WHEN COALESCE(a.htm%1,0)<>0 THEN 1 ELSE 0 END").arg(stations)
                                 : QStringLiteral("0");
    // A missing rate counts as 0, which makes the divisor below 1 and leaves the total as it is.
    const QString vat = QStringLiteral("COALESCE(a.AhuzMam,0)");
    // The supplier's code in the bookkeeping system, as the accounting
    // exports give it (by the project's company, else the supplier's own,
    // else its number); the tax date is the invoice date.
    const QString supplierAccountingCode = QStringLiteral(
        "COALESCE(NULLIF((SELECT h.SpkHH FROM SpkHavarotInfo h INNER JOIN Pr p ON (h.Hevra=p.Hevra) WHERE h.Spk=a.Spk "
        "AND p.Pr=a.Pr LIMIT 1),''),NULLIF((SELECT s.SpkHH FROM SpkToSpkHH s WHERE s.Spk=a.Spk),''),"
        "CAST(a.Spk AS varchar(50)))");
    // The SQL counterpart of the amount computed above for the duplicate check. It also gives
    // ActualPercent: 100 on an order of 400 is stored as 25, and an order with no amount gets 0
    // rather than a division by zero.
    const QString amount = QStringLiteral("a.TotMugashWithMam/((100+%1)/100)").arg(vat);
    // The overrun check below sums the rows just written, so it has to run inside this
    // transaction, and its throws must come before tx.commit() or an overrun would be kept.
    DbTransaction tx(RequireConnection(m_dm.DB));
    {
        auto q = NewSpeedQuery(m_dm.DB);
        // The three statements depend on their order. The UPDATE writes the new link, which the
        // INSERT then reads back from Hm. The DELETE must precede the INSERT: when the link has
        // not changed, both address the same key and the new record would be removed again. Three
        // sets of parameters keep the roles apart: Exp... for the values stored, Expense... for
        // the old key and NewExpense... for the new one.
        q->SQL << QStringLiteral("UPDATE Hm SET ExpensePr=:ExpPr,ExpenseGrp=:ExpGrp,ExpenseSaif=:ExpSaif,"
                                 "ExpenseorderNum=:ExpOrderNum WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm;")
               << QStringLiteral("DELETE FROM zoredavov.ExpenseActual WHERE ") + orderCondition({}) +
                      QStringLiteral(" AND BillNum=:Hm;")
               << QStringLiteral("INSERT INTO zoredavov.ExpenseActual (Pr,ExpenseGrp,ExpenseSaif,OrderNum,kbl,BillNum,"
                                 "ActualDate,Remarks,RemKeren,RemMam,RemYoman,RemYomanHH,Rem,InsertedTar,PaymentDate,AhuzMam,"
                                 "MoveToHH,WasMovedToHH,MovedToHHTar,Amount,IsHesh,SpkHH,InsertedBy,TaxDate,SugSevev,"
                                 "ActualPercent,WithMam,Locked,IsMeushar,Paid,kerenpayed,mampayed,nirsham)")
               << QStringLiteral("SELECT a.ExpensePr,a.ExpenseGrp,a.ExpenseSaif,a.ExpenseorderNum,b.Kbl,a.Hm,a.Tar,a.Rem,"
                                 "a.Rem,a.Rem,a.Rem,a.Rem,a.Rem,a.TarInsert,a.MoedTash,%1,a.MoveToHH,a.WasMovedToHH,"
                                 "a.MovedToHHTar,%2,a.HeshEiska,%3,c.Oved,a.Tar,a.SugSevev,")
                      .arg(vat, amount, supplierAccountingCode)
               << QStringLiteral("CASE WHEN COALESCE(d.Amount,0)=0 THEN 0 ELSE %1/d.Amount*100 END,CASE WHEN %2<>0 THEN 1 "
                                 "ELSE 0 END,1,%3,a.WasMovedToHHKizuz,a.WasMovedToHH,a.WasMovedToHH,a.WasMovedToHH")
                      .arg(amount, vat, approved)
               << QStringLiteral("FROM Hm a LEFT OUTER JOIN companydb.Kbl b ON (a.Spk=b.Spk)")
               << QStringLiteral("LEFT OUTER JOIN companydb.Ovdim c ON (a.UserMazin=c.UserName)")
               << QStringLiteral("LEFT OUTER JOIN zoredavov.ExpenseZudevu d ON (d.Pr=a.ExpensePr AND d.ExpenseGrp="
                                 "a.ExpenseGrp AND d.ExpenseSaif=a.ExpenseSaif AND d.OrderNum=a.ExpenseorderNum)")
               // The invoice's own key as well: another supplier's invoice of
               // the same number on the same order is not this one.
               << QStringLiteral("WHERE a.ExpensePr=:NewExpensePr AND a.ExpenseGrp=:NewExpenseGrp AND a.ExpenseSaif="
                                 ":NewExpenseSaif AND a.ExpenseorderNum=:NewExpenseOrderNum AND a.Hm=:Hm AND a.Pr=:Pr "
                                 "AND a.Spk=:Spk");
        q->ParamByName(QStringLiteral("ExpPr")).SetAsInteger(Digits(effPr).toInt());
        // An empty part is stored as NULL, and the INSERT's equality tests do not match NULL. With
        // an incomplete link the old record goes out and none comes in.
        q->ParamByName(QStringLiteral("ExpGrp")).SetValue(effGrp.isEmpty() ? QVariant() : QVariant(effGrp));
        q->ParamByName(QStringLiteral("ExpSaif")).SetValue(effSaif.isEmpty() ? QVariant() : QVariant(effSaif));
        q->ParamByName(QStringLiteral("ExpOrderNum")).SetValue(effOrder.isEmpty() ? QVariant() : QVariant(effOrder));
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Hm")).SetAsString(hmNum);
        // The old link, for the DELETE only.
        bindOrder(*q, Digits(curPrKey).toInt(), curGrp, curSaif, curOrderKey);
        q->ParamByName(QStringLiteral("NewExpensePr")).SetAsInteger(Digits(effPr).toInt());
        q->ParamByName(QStringLiteral("NewExpenseGrp")).SetAsString(effGrp);
        q->ParamByName(QStringLiteral("NewExpenseSaif")).SetAsString(effSaif);
        q->ParamByName(QStringLiteral("NewExpenseOrderNum")).SetAsString(effOrder);
        q->ExecSQL();
    }
    // Totals one table for the effective order; an order without rows gives 0, not null.
    const auto sum = [&](const char *table) {
        return Scalar(m_dm.DB,
                      QStringLiteral("SELECT COALESCE(SUM(Amount),0) AS v FROM zoredavov.%1 a WHERE ").arg(QLatin1String(table)) +
                          orderCondition(QStringLiteral("a.")),
                      [&](TSpeedQuery &q) { bindOrder(q, Digits(effPr).toInt(), effGrp, effSaif, effOrder); })
            .toDouble();
    };
    // Already includes the invoice inserted above.
    const double actual = sum("ExpenseActual");
    const double contract = sum("ExpenseZudevu");
    // A tolerance of one currency unit.
    if (contract > 0) {
        // With a contract of 1000, actuals of 1001 still pass and 1001.5 is refused.
        if (actual > contract + 1)
            throw NukError(QStringLiteral("Nuk_Over contract_סך התנועות גדול מחוזה"));
    } else {
        // A contract of zero or less takes no positive total beyond the tolerance, so an order
        // without any contract row ends here too.
        if (actual > 1)
            throw NukError(QStringLiteral("Nuk_Negative Contract. Total possitive payments must be higher than total "
                                          "negative payments._חוזה שלילי. סך התשלומים החיוביים אינו יכול להיות גדול "
                                          "מסך התשלומים השליליים."));
        // Both sums are negative or near zero here, so the overrun is measured downwards: for a
        // contract of -500, actuals of -501 pass and -502 is refused.
        if (contract - actual > 1)
            throw NukError(
                QStringLiteral("Nuk_Total payments exceeds contract value._סך התשלומים חורגים מהיקף החוזה."));
    }
    tx.commit();
}

// One finding stops the posting: the same contractor and number under another order of the same
// project. The three later searches only show a message and let the caller go on. They run over
// all projects, and a message appears only if something was found.
void TExpenseLink::CheckExpenseInvoiceDuplicates(const QString &kbl, int pr, const QDateTime &actualDate, double amount,
                                                 const QString &billNum, const QString &orderNum, const QString &saif,
                                                 const QString &grp)
{
    // ActualDate is not bound here, because the two searches that use it need different values;
    // each passes its own through the last argument of warn.
    const auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Kbl")).SetAsString(kbl);
        q.ParamByName(QStringLiteral("Pr")).SetAsInteger(pr);
        q.ParamByName(QStringLiteral("BillNum")).SetAsString(billNum);
        q.ParamByName(QStringLiteral("OrderNum")).SetAsString(orderNum);
        q.ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(saif);
        q.ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(grp);
        q.ParamByName(QStringLiteral("Amount")).SetAsFloat(amount);
    };
    // Leaves out the invoice's own record by its full key. Without this, saving an invoice already
    // booked would report it as its own duplicate.
    const QString notThis = QStringLiteral("(NOT (a.Pr=:Pr AND a.ExpenseGrp=:ExpenseGrp AND a.ExpenseSaif=:ExpenseSaif AND "
                                           "a.OrderNum=:OrderNum AND a.BillNum=:BillNum))");
    // 1. the same number of the contractor under another order of the project
    const int same =
        Scalar(m_dm.DB,
               QStringLiteral("SELECT COUNT(*) AS v FROM zoredavov.ExpenseActual a WHERE a.Pr=:Pr AND a.BillNum=:BillNum AND "
                              "(NOT (a.ExpenseGrp=:ExpenseGrp AND a.ExpenseSaif=:ExpenseSaif AND a.OrderNum=:OrderNum)) "
                              "AND a.Kbl=:Kbl"),
               bind)
            .toInt();
    if (same > 0) {
        m_dm.Ui().ShowMessage(lang("This Invoice exist in this project", "החשבונית קיימת לספק בפרויקט זה."));
        throw NukAbort();
    }
    // Builds one line for each record found, such as "12-North(345) [3/5]": project, name, then
    // the group and item codes in brackets. The round brackets hold the date when the search was
    // by number, since the number is then known, and the number when the search was by amount.
    const auto warn = [&](const QString &condition, const QString &heading, bool withDate,
                          const std::function<void(TSpeedQuery &)> &more) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT a.ExpenseGrp,a.ExpenseSaif,a.ActualDate,b.Name,a.Kbl,a.Pr,a.BillNum FROM "
                                 "zoredavov.ExpenseActual a LEFT OUTER JOIN zoredavov.Projects b ON (a.Pr=b.PrId)")
               << QStringLiteral("WHERE a.Kbl=:Kbl AND ") + condition + QStringLiteral(" AND ") + notThis
               << QStringLiteral("ORDER BY a.Pr,a.ExpenseGrp,a.ExpenseSaif,a.OrderNum");
        bind(*q);
        if (more)
            more(*q);
        q->Open();
        QString text;
        while (!q->Eof()) {
            text += QLatin1Char('\n') + q->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('-') +
                    q->FieldByName(QStringLiteral("Name")).AsString() + QLatin1Char('(') +
                    (withDate ? q->FieldByName(QStringLiteral("ActualDate")).AsDateTime().date().toString(
                                    QStringLiteral("dd/MM/yyyy"))
                              : q->FieldByName(QStringLiteral("BillNum")).AsString()) +
                    QStringLiteral(") [") + q->FieldByName(QStringLiteral("ExpenseGrp")).AsString() + QLatin1Char('/') +
                    q->FieldByName(QStringLiteral("ExpenseSaif")).AsString() + QLatin1Char(']');
            q->Next();
        }
        if (!text.isEmpty())
            m_dm.Ui().ShowMessage(heading + text);
    };
    // 2. the same number elsewhere
    warn(QStringLiteral("a.BillNum=:BillNum"),
         lang("This Invoice exist in the following projects:", "שים לב, החשבונית קיימת בפרויקטים הבאים:"), true, {});
    // 3. the same amount on the same day; 4. in the same month
    const QString sameAmount = QStringLiteral("round(CAST(a.Amount AS numeric),0)=round(CAST(:Amount AS numeric),0)");
    const QString heading =
        lang("This Invoice exist in the following projects:", "שים לב, קיימת חשבונית עם תאריך וסכום זהים בפרויקטים הבאים:");
    // Amounts are compared in whole units: 99.6 and 100.4 both round to 100 and match, while 100.4
    // and 100.6 do not.
    warn(sameAmount + QStringLiteral(" AND a.ActualDate=:ActualDate"), heading, false,
         [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("ActualDate")).SetAsDateTime(actualDate); });
    // Both dates are reduced to one common date of their month, so 3 May and 28 May compare equal.
    warn(sameAmount + QStringLiteral(" AND ") + SqlMidMonth(QStringLiteral("a.ActualDate")) + QStringLiteral("=:ActualDate"),
         heading, false, [&](TSpeedQuery &q) {
             q.ParamByName(QStringLiteral("ActualDate")).SetAsDateTime(QDateTime(MidMonth(actualDate.date()), QTime(0, 0)));
         });
}

// Takes the key from the stored Hm row, not from the open dataset, so it has to run while that row
// still holds the link. An invoice without a stored row is passed over.
void TExpenseLink::DeleteExpenseActual()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto row = NewSpeedQuery(m_dm.DB);
    row->SQL << QStringLiteral("SELECT ExpensePr,ExpenseGrp,ExpenseSaif,ExpenseorderNum FROM Hm WHERE Pr=:Pr AND Spk=:Spk "
                               "AND Hm=:Hm");
    row->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    row->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    row->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    row->Open();
    if (row->Eof())
        return;
    // One missing part means there is no full key to delete by, so nothing is deleted.
    for (const char *c : {"ExpensePr", "ExpenseGrp", "ExpenseSaif", "ExpenseorderNum"})
        if (row->FieldByName(QLatin1String(c)).IsNull() || row->FieldByName(QLatin1String(c)).AsString().isEmpty())
            return;
    DbTransaction tx(RequireConnection(m_dm.DB));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM zoredavov.ExpenseActual WHERE ") + orderCondition({}) +
                  QStringLiteral(" AND BillNum=:Hm");
    bindOrder(*q, int(row->FieldByName(QStringLiteral("ExpensePr")).AsInteger()),
              row->FieldByName(QStringLiteral("ExpenseGrp")).AsString(),
              row->FieldByName(QStringLiteral("ExpenseSaif")).AsString(),
              row->FieldByName(QStringLiteral("ExpenseorderNum")).AsString());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
    tx.commit();
}

// Sets all four fields, so nothing of the former link is carried over.
void TExpenseLink::SavePanelLink(int pr, const QString &grp, const QString &saif, const QString &orderNum)
{
    TLink link;
    link.pr = QString::number(pr);
    link.grp = grp;
    link.saif = saif;
    link.orderNum = orderNum;
    // With the flags off, duplicates are not searched and an invoice already moved is relinked as
    // well. The overrun check still applies; if it throws, the open row below keeps its former
    // link.
    PostExpenseActual(false, false, false, link);
    storeLinkInRow(pr, grp, saif, orderNum);
}

void TExpenseLink::ClearExpenseLink()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    DbTransaction tx(RequireConnection(m_dm.DB));
    // Must come before the UPDATE, because it finds the record through the link columns that the
    // UPDATE empties.
    DeleteExpenseActual();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE Hm SET ExpensePr=NULL,ExpenseGrp=NULL,ExpenseSaif=NULL,ExpenseorderNum=NULL "
                             "WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->ExecSQL();
    tx.commit();
    // After the commit, so the open row is emptied only once the database has accepted the change.
    // The empty variants stand for NULL.
    storeLinkInRow({}, {}, {}, {});
}

// Puts the link already written to Hm by SQL into the current row of Tb_Hm2. It does nothing while
// the dataset is closed, empty or being edited, so it does not interfere with an edit in progress.
// Columns the dataset does not have are skipped.
void TExpenseLink::storeLinkInRow(const QVariant &pr, const QVariant &grp, const QVariant &saif,
                                  const QVariant &orderNum)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty() || hm.IsEditing())
        return;
    const std::pair<const char *, const QVariant *> values[] = {
        {"ExpensePr", &pr}, {"ExpenseGrp", &grp}, {"ExpenseSaif", &saif}, {"ExpenseorderNum", &orderNum}};
    for (const auto &[name, value] : values)
        if (TField *f = hm.FindField(QLatin1String(name)))
            hm.StoreCurrentValue(f->Index(), *value);
}

// Looks for SugSevev from the narrowest setting to the widest: the item in the project, then its
// group in the project, then the approval engine's default. The link comes from the current row of
// Tb_Hm2, not from the stored one.
int TExpenseLink::ExpenseRoundType()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsInteger(I(hm, "ExpensePr"));
        q.ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(S(hm, "ExpenseGrp"));
        q.ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(S(hm, "ExpenseSaif"));
    };
    QVariant sug = Scalar(m_dm.DB,
                          QStringLiteral("SELECT SugSevev AS v FROM zoredavov.ExpenseSaifInPr WHERE Pr=:Pr AND "
                                         "ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif"),
                          bind);
    // A missing row, a null and an empty text all pass the search on to the next level. A stored 0
    // is a value and is returned.
    if (!sug.isValid() || sug.toString().isEmpty())
        sug = Scalar(m_dm.DB,
                     QStringLiteral("SELECT SugSevev AS v FROM zoredavov.ExpenseGrpInPr WHERE Pr=:Pr AND ExpenseGrp=:ExpenseGrp"),
                     bind);
    if (sug.isValid() && !sug.toString().isEmpty())
        return sug.toInt();
    const int spk = I(hm, "Spk");
    // The default depends on the current invoice line; with the lines closed, an empty Mash is
    // passed. The supplier number is passed only when the engine decides by supplier, otherwise 0.
    const QString mash = m_dm.Tb_HmDet2->Active() ? S(*m_dm.Tb_HmDet2, "Mash") : QString();
    return m_dm.Approval->DefaultSugSevev(mash, m_dm.Approval->IsSugSevevBySupplier() ? spk : 0);
}

} // namespace Dunra
