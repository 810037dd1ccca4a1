/*
 * Keeps the charges that pass parts of an invoice's cost on to other vendors, one row per charged
 * vendor in HmExportHiuvim. The invoice is the current row of Tb_Hm2, and its budget codes and
 * total come from ExportHmData through LoadCharges, which refuses an invoice that is not fully
 * coded. Adding, updating and listing vendors load these values on first use and then reuse them,
 * while Charges and DeleteCharge need only the invoice key. After Tb_Hm2 moves to another invoice,
 * LoadCharges must run again before the cached values are used.
 */
#include "ExportHiuvim.h"

#include "ExportHm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/ExportBudgetSource.h"
#include "business/ExportLib.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

namespace Dunra {

using namespace RowValues;

namespace {

// Shows the message itself, because the exception thrown carries no text. It does not return, so
// code after a call can count on the check having passed.
[[noreturn]] void refuse(TDM &dm, const QString &message)
{
    dm.Ui().ShowMessage(message);
    throw NukAbort();
}

// Binds the three-part invoice key from the current row. The statement must contain :Pr, :Spk and
// :Hm; its other parameters are left to the caller.
void bindInvoice(TSpeedQuery &q, TDataSet &hm)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q.ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
}

} // namespace

TExportHiuvim::TExportHiuvim(TDM &dm, TExportHm &coding) : m_dm(dm), m_coding(coding) {}

// Adds the percentage on top of the amount: 200 with 15 percent gives 115 * 200 / 100 = 230. A
// null percent leaves the amount unchanged, and a null amount gives 0.
double TExportHiuvim::TotalHiuv(const QVariant &amount, const QVariant &percent)
{
    const double a = amount.isNull() ? 0 : amount.toDouble();
    const double p = percent.isNull() ? 0 : percent.toDouble();
    return (p + 100) * a / 100;
}

// The charge's share of the invoice in percent, surcharge included: 230 out of 1000 gives 23. A
// zero invoice total has no meaningful share, so the result is null instead of a division by zero.
QVariant TExportHiuvim::Ahuz(double totalHiuv, double invoiceTotal)
{
    if (invoiceTotal == 0)
        return QVariant();
    return totalHiuv / invoiceTotal * 100;
}

void TExportHiuvim::LoadCharges()
{
    // Cleared first, so that a refusal below leaves the object unloaded and the next call tries
    // again instead of using the former invoice's values.
    m_loaded = false;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT * FROM ExportHmData WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    q->Open();
    // The form itself, not only its button, refuses an uncoded invoice: a
    // charge would otherwise carry empty codes and a total of 0.
    if (q->Eof() || !m_coding.Coding().IsOK())
        refuse(m_dm, QStringLiteral("חשבונית זו לא קודדה לתקציב. יש להשלים את נתוני הבקרה לפני חיוב קבלנים."));
    // Codes are trimmed here and wherever they are compared or written, so padding blanks do not
    // make equal codes differ.
    m_level1 = q->FieldByName(QStringLiteral("Level1Code")).AsString().trimmed();
    m_level2 = q->FieldByName(QStringLiteral("Level2Code")).AsString().trimmed();
    m_vendorType = q->FieldByName(QStringLiteral("VendorTypeCode")).AsString().trimmed();
    m_vendor = q->FieldByName(QStringLiteral("VendorCode")).AsString().trimmed();
    m_total = q->FieldByName(QStringLiteral("TotalMugash")).AsFloat();
    // Set last, once all the cached fields belong to this invoice.
    m_loaded = true;
}

// Checks that the vendor may be charged and has no charge on this invoice yet, then inserts the
// row. Either refusal throws before anything is written.
void TExportHiuvim::AddCharge(const QString &toVendorCode, double amount, double percent, const QString &description)
{
    if (!m_loaded)
        LoadCharges();
    TDataSet &hm = *m_dm.Tb_Hm2;
    TExportBudgetSource &source = m_coding.BudgetSource();
    // Customer 1310 may charge vendors of every type; for the others the list is limited to the
    // invoice's own vendor type. Vendors() must use the same condition, or it would offer codes
    // that are refused here.
    const bool all = GetCustomerNumber(m_dm.DB) == 1310;
    QString toName;
    bool listed = false;
    for (const auto &v : source.Vendors(all ? QString() : m_vendorType, all))
        if (v.Code.trimmed() == toVendorCode.trimmed()) {
            listed = true;
            // The name is kept for the insert below, which stores it beside the code.
            toName = v.Name;
            break;
        }
    if (!listed)
        refuse(m_dm, QStringLiteral("ספק לחיוב אינו ברשימת הספקים: ") + toVendorCode);
    // One charge per vendor and invoice: UpdateCharge and DeleteCharge find their row by the
    // vendor code alone within the invoice.
    auto exists = NewSpeedQuery(m_dm.DB);
    exists->SQL << QStringLiteral("SELECT 1 AS v FROM HmExportHiuvim WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND ToVendorCode=:To");
    bindInvoice(*exists, hm);
    exists->ParamByName(QStringLiteral("To")).SetAsString(toVendorCode.trimmed());
    exists->Open();
    if (!exists->Eof())
        refuse(m_dm, QStringLiteral("קיים כבר חיוב לספק זה בחשבונית: ") + toVendorCode);

    const double totalHiuv = TotalHiuv(amount, percent);
    const QVariant ahuz = Ahuz(totalHiuv, m_total);
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral(
        "INSERT INTO HmExportHiuvim (Pr,Spk,Hm,ToVendorCode,FromVendorCode,Level1Code,Level2Code,VendorTypeCode,"
        "Description,Total,HiuvShikly,TosefetAhuzim,TotalHiuv,Ahuz,FromVendorDescription,ToVendorDescription,"
        "Level1Description,Level2Description,DbName) VALUES (:Pr,:Spk,:Hm,:To,:From,:L1,:L2,:Type,:Description,"
        ":Total,:Amount,:Percent,:TotalHiuv,:Ahuz,:FromName,:ToName,:L1Name,:L2Name,:DbName)");
    bindInvoice(*q, hm);
    q->ParamByName(QStringLiteral("To")).SetAsString(toVendorCode.trimmed());
    q->ParamByName(QStringLiteral("From")).SetAsString(m_vendor);
    q->ParamByName(QStringLiteral("L1")).SetAsString(m_level1);
    q->ParamByName(QStringLiteral("L2")).SetAsString(m_level2);
    q->ParamByName(QStringLiteral("Type")).SetAsString(m_vendorType);
    q->ParamByName(QStringLiteral("Description")).SetAsString(description);
    q->ParamByName(QStringLiteral("Total")).SetAsFloat(m_total);
    q->ParamByName(QStringLiteral("Amount")).SetAsFloat(amount);
    q->ParamByName(QStringLiteral("Percent")).SetAsFloat(percent);
    q->ParamByName(QStringLiteral("TotalHiuv")).SetAsFloat(totalHiuv);
    // An undefined share is stored as NULL, so it can be told from a real share of 0 percent.
    if (ahuz.isNull())
        q->ParamByName(QStringLiteral("Ahuz")).Clear();
    else
        q->ParamByName(QStringLiteral("Ahuz")).SetAsFloat(ahuz.toDouble());
    // Names and level descriptions are stored as text in the row, so Charges() can show the
    // vendor's name without asking the budget source.
    q->ParamByName(QStringLiteral("FromName")).SetAsString(source.VendorName(m_vendorType, m_vendor));
    q->ParamByName(QStringLiteral("ToName")).SetAsString(toName);
    q->ParamByName(QStringLiteral("L1Name")).SetAsString(source.LevelDescription(1, {}, m_level1));
    // The level 1 code is passed along as well, to place the level 2 code under its parent.
    q->ParamByName(QStringLiteral("L2Name")).SetAsString(source.LevelDescription(2, {m_level1}, m_level2));
    q->ParamByName(QStringLiteral("DbName")).SetAsString(GetExportDbName(true, m_dm.DB, S(hm, "Pr")));
    q->ExecSQL();
}

// Reads by invoice key without LoadCharges, so existing charges can be listed even when the coding
// is incomplete. Gives an empty list when there are none.
QList<TExportHiuvim::TCharge> TExportHiuvim::Charges()
{
    QList<TCharge> list;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT ToVendorCode,ToVendorDescription,HiuvShikly,TosefetAhuzim,TotalHiuv,Description "
                             "FROM HmExportHiuvim WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm ORDER BY ToVendorCode");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    q->Open();
    // Next() tells whether another row was reached, so its result drives the loop after the first
    // Eof() check.
    for (bool row = !q->Eof(); row; row = q->Next())
        list << TCharge{q->FieldByName(QStringLiteral("ToVendorCode")).AsString().trimmed(),
                        q->FieldByName(QStringLiteral("ToVendorDescription")).AsString(),
                        q->FieldByName(QStringLiteral("HiuvShikly")).AsFloat(),
                        q->FieldByName(QStringLiteral("TosefetAhuzim")).AsFloat(),
                        q->FieldByName(QStringLiteral("TotalHiuv")).AsFloat(),
                        q->FieldByName(QStringLiteral("Description")).AsString()};
    return list;
}

// The vendors that AddCharge would accept, as pairs of trimmed code and name. It may load the
// invoice first, so it can end in the same refusal as LoadCharges.
QList<QPair<QString, QString>> TExportHiuvim::Vendors()
{
    if (!m_loaded)
        LoadCharges();
    const bool all = GetCustomerNumber(m_dm.DB) == 1310;
    QList<QPair<QString, QString>> list;
    for (const auto &v : m_coding.BudgetSource().Vendors(all ? QString() : m_vendorType, all))
        list << qMakePair(v.Code.trimmed(), v.Name);
    return list;
}

// Recomputes the total and the share from the new amount and percent, as AddCharge does. The
// vendor, budget codes and names stored at insertion are not touched. A vendor without a charge
// matches no row, and the call then changes nothing and shows no message.
void TExportHiuvim::UpdateCharge(const QString &toVendorCode, double amount, double percent, const QString &description)
{
    if (!m_loaded)
        LoadCharges();
    const double totalHiuv = TotalHiuv(amount, percent);
    const QVariant ahuz = Ahuz(totalHiuv, m_total);
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE HmExportHiuvim SET HiuvShikly=:Amount,TosefetAhuzim=:Percent,TotalHiuv=:TotalHiuv,"
                             "Ahuz=:Ahuz,Description=:Description WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND ToVendorCode=:To");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    q->ParamByName(QStringLiteral("To")).SetAsString(toVendorCode.trimmed());
    q->ParamByName(QStringLiteral("Amount")).SetAsFloat(amount);
    q->ParamByName(QStringLiteral("Percent")).SetAsFloat(percent);
    q->ParamByName(QStringLiteral("TotalHiuv")).SetAsFloat(totalHiuv);
    // As in AddCharge, a zero invoice total stores NULL, which also replaces an earlier share.
    if (ahuz.isNull())
        q->ParamByName(QStringLiteral("Ahuz")).Clear();
    else
        q->ParamByName(QStringLiteral("Ahuz")).SetAsFloat(ahuz.toDouble());
    q->ParamByName(QStringLiteral("Description")).SetAsString(description);
    q->ExecSQL();
}

// Needs no loaded coding, so a charge can be removed even from an invoice that LoadCharges would
// refuse. Deleting a vendor that has no charge does nothing.
void TExportHiuvim::DeleteCharge(const QString &toVendorCode)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM HmExportHiuvim WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND ToVendorCode=:To");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    q->ParamByName(QStringLiteral("To")).SetAsString(toVendorCode.trimmed());
    q->ExecSQL();
}

} // namespace Dunra
