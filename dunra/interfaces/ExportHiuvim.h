#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace Dunra {

class TDM;
class TExportHm;

// The contractor charges of the data module's current invoice (Tb_Hm2) in
// HmExportHiuvim, without their window: each charge names the outside
// vendor charged, the amount and a percentage added; it keeps the
// invoice's codes and total as they were when it was made. Only a coded
// invoice (its ExportHmData row written) takes charges. Refusals show their
// message through the program's ui and abort silently (NukAbort).
class TExportHiuvim
{
public:
    TExportHiuvim(TDM &dm, TExportHm &coding);

    // amount × (100 + percent) / 100, nulls as 0.
    static double TotalHiuv(const QVariant &amount, const QVariant &percent);
    // total / invoice total × 100; Null when the invoice total is 0.
    static QVariant Ahuz(double totalHiuv, double invoiceTotal);

    // Reads the invoice's export row; refused ("חשבונית זו לא קודדה …")
    // when the invoice has none.
    void LoadCharges();
    // Adds a charge to a vendor of the invoice's vendor list (every vendor
    // at customer 1310); a vendor charged already, or not in the list, is
    // refused.
    void AddCharge(const QString &toVendorCode, double amount, double percent, const QString &description);

    // One stored charge as the window lists it.
    struct TCharge
    {
        QString ToVendorCode;
        QString ToVendorName;
        double Amount = 0;
        double Percent = 0;
        double TotalHiuv = 0;
        QString Description;
    };
    // The invoice's charges by vendor.
    QList<TCharge> Charges();
    // The vendors a charge may go to: (code, name) of the invoice's vendor
    // type, every vendor at customer 1310.
    QList<QPair<QString, QString>> Vendors();
    // A stored charge's amount, percentage and remark changed (its total
    // and share computed again); the copied codes stay as they were.
    void UpdateCharge(const QString &toVendorCode, double amount, double percent, const QString &description);
    void DeleteCharge(const QString &toVendorCode);

private:
    TDM &m_dm;
    TExportHm &m_coding;
    QString m_level1, m_level2, m_vendorType, m_vendor;
    double m_total = 0;
    bool m_loaded = false;
};

} // namespace Dunra
