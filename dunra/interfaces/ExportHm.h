#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <memory>

class TExportBudgetSource;

namespace Dunra {

class TDM;

// The coding of an invoice for the outside budget system (HmExportData).
struct TExportCoding
{
    QString Level[5];
    QString VendorTypeCode;
    QString VendorCode;
    QString Description;
    // The codes a default filled, whose boxes stay locked.
    bool Locked[5] = {};
    bool VendorLocked = false;
    // Complete: five levels, the vendor and a description.
    bool IsOK() const;
};

// What the invoice form shows of the coding: "מעודכן" on lime when it is
// complete, else "חסר" on red, and whether contractor charges may open.
struct TExportStatus
{
    bool Ok = false;
    QString Text;
    QColor Color;
    bool ChargesEnabled = false;
};

// The export coding of the data module's current invoice (Tb_Hm2), without
// its window: the coding row, the defaults proposed from the project, the
// invoice's export row in ExportHmData (written once the coding is
// complete, refreshed after every save of the invoice or its lines), the
// blocked-for-approval check and the status the invoice form shows. The
// outside level and vendor tables are read only through the budget source.
// Refusals show their message through the program's ui and abort silently
// (NukAbort).
class TExportHm
{
public:
    explicit TExportHm(TDM &dm);
    ~TExportHm();

    // The outside tables (owned); by default the schemas of the configured
    // map.
    void SetBudgetSource(std::unique_ptr<TExportBudgetSource> source);
    TExportBudgetSource &BudgetSource();

    // The invoice's coding ('' codes when it has none).
    TExportCoding Coding() const;
    // The coding with the project's defaults filled where empty: level 1
    // and 2 from the project, the first clause of that project, the
    // contractor's vendor; each filled code locked.
    TExportCoding ProposeCoding() const;
    // Writes the coding (codes trimmed) and the invoice's export row.
    void SaveCoding(const TExportCoding &coding);
    // The vendors the vendor list offers for a level-1 code: its vendor type
    // from ExportLevel1ToVendor (none: no vendors); customer 1310 all.
    int VendorCount(const QString &level1Code);

    // Writes or refreshes the invoice's ExportHmData row when its coding is
    // complete; true when a row was written. IsExported and TimeInserted of
    // an existing row are kept; TimeUpdated is stamped.
    bool SaveExportData();
    // Aborts with the reason when the invoice is blocked for approval.
    void CheckNotBlocked();
    TExportStatus Status() const;
    // Tells the form's status field (installed by the invoice form).
    void ShowStatus();
    std::function<void(const TExportStatus &)> StatusView;

private:
    TDM &m_dm;
    std::unique_ptr<TExportBudgetSource> m_source;
};

} // namespace Dunra
