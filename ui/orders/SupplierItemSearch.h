#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class TDatabase;

namespace OrdersProgram {

// What a site-order line asks the supplier-item search with.
struct TSupplierItemQuery
{
    QString ItemNuk;
    int Spk = 0;
    QString KamText;
    QString Rem;
    QString Ym;
    QString ItemKbl;
    QString Pr;
    QString Teur;
    QString ItemSpk;
    // Items of past site orders only (" (לא מקוון) " in its caption).
    bool Offline = false;
    // Contract items only (ZudevuSugHozOnly).
    bool ContractOnly = false;
    // Only items of Spk (its supplier box fixed and read-only).
    bool LockSupplier = false;
    // Items without a price are listed too.
    bool WithoutPrice = false;
    // The date of the contract prices laid over the offers (invalid: today).
    QDate PriceDate;
};

// The row the user chose and the last price paid for it.
struct TSupplierItemRow
{
    QString Item;
    QString Teur;
    QString TeurYm;
    int Spk = 0;
    double PrcAfterHan = 0;
    QDateTime TarUpdated; // invalid when none
    QString ItemNuk;
    double Fac = 0;       // 0: none
    double PrcNukAfterHan = 0;
    QString Rem;
    double LastPrc = 0;
};

// The supplier-item search that all three programs call; each program's
// windows are given one at construction.
class TSupplierItemSearch
{
public:
    virtual ~TSupplierItemSearch() = default;
    virtual void BindDatabase(TDatabase *database) = 0;
    // Shows the search modally; true when the user chose a row (filled).
    virtual bool Execute(const TSupplierItemQuery &query, TSupplierItemRow &chosen) = 0;
};

} // namespace OrdersProgram
