#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TDatabase;

// A supplier item's data as a document line needs it: description, unit,
// main item with its quantity factor, price and expense item.
struct TItemSpkData {
    QString Item;
    QString Teur;
    QString TeurYm;
    double Prc = 0;
    QString ItemNuk;
    double Fac = 0;
    QString Mash;
    double MashFac = 0;
    // The maker's server was asked for the catalogue's data and did not
    // answer (or had not answered a little earlier): the catalogue's part is
    // empty, the local data stand.
    bool CatalogueUnanswered = false;
};

// The price of a price-list row a (ItemsSpk) under the customer's terms g
// (PrcList joined on supplier, item and customer): the agreed price when
// constant, else the item's price less the discount, each switching to its
// next value at its date. In our SQL, or the maker server's (makerServer).
QString SqlPriceListPrice(bool makerServer);

// A main item's expense item and quantity factor.
struct TMashData {
    QString Mash;
    double Fac = 0;
};

// Runs a one-column query on the maker's central server and returns the
// first row's value (the server services give it); raises on failure.
using TRemoteSqlQuery = std::function<QString(const QString &sql)>;
// The query the programs install at start for the maker's server; where
// none is installed (tests, tools) catalogue items answer empty.
void InstallMakerServerQuery(TRemoteSqlQuery query);
TRemoteSqlQuery MakerServerQuery();

// Fills data for a supplier item: local items (code beginning with '-') from
// the customer's price list, catalogue items through the maker's server (the
// text sent is in that server's own SQL dialect); then the customer's own
// link, preferred items, company contract and project contract override, in
// that order; then the expense item. An empty remoteQuery means the
// installed MakerServerQuery. The price is the price after the
// customer's discount, switching to the next price and discount at their
// date. An empty code leaves the price-list part empty.
// A maker's server that does not answer leaves the catalogue's part empty
// (CatalogueUnanswered) and is not asked again for a few minutes, so that an
// import of many items does not wait its time-out for each.
void GetItemSpkData(TDatabase *database, const TRemoteSqlQuery &remoteQuery, const QString &item, int spk,
                    int customerNumber, const QString &project, const QDateTime &date, TItemSpkData &data);
// A supplier item as a document line of a project and date asks for it.
struct TItemSpkKey {
    QString Item;
    QString Project;
    QDateTime Date;
};
// GetItemSpkData for many lines of one supplier at once, the same data for
// each key, in the keys' order: the distinct keys are staged in a session
// table and read by one statement; the maker's server is asked once per
// distinct catalogue item.
QList<TItemSpkData> GetItemSpkDataOfKeys(TDatabase *database, const TRemoteSqlQuery &remoteQuery, int spk,
                                         int customerNumber, const QList<TItemSpkKey> &keys);
// What the user is told, once in a session, when the maker's server did not
// answer an item's look-up (in the interface language); '' after the first
// time.
QString TakeMakerServerNotice();
// Forgets an unanswered server and the notice given (tests).
void ResetMakerServerState();
// The main item's expense item (its factor divided by the main-item factor),
// else that of the item's latest invoice line, else of its latest delivery
// note line; the factor is 1 unless a row gives one.
void GetItemMashData(TDatabase *database, const QString &itemNuk, const QString &itemSpk, double itemNukFac, int spk,
                     TMashData &data);
// The item's contract price at the price date (raised by its index up to the
// index date): the project contract's when it has one, else the company
// contract's, else 0.
double GetContractItemPrice(TDatabase *database, int spk, const QString &item, const QString &project,
                            const QDateTime &priceDate, const QDateTime &indexDate);
double GetFrameContractItemPrice(TDatabase *database, int spk, const QString &item, const QString &frameNumber);
// Sets main item, remark and factor of the supplier item in the customer's
// link, preferred items, both contracts, the price list and frame contracts.
// Empty texts are written as Null; facIsNull writes a Null factor.
void UpdateItemNukLink(TDatabase *database, const QString &spk, const QString &item, const QString &itemNuk,
                       const QString &remark, double fac, bool facIsNull);
// Sets main item and factor in the link, preferred items, contracts and
// price list; returns how many rows were changed in all of them.
int UpdateItemNukAndFac(TDatabase *database, int spk, const QString &item, const QString &itemNuk, double fac,
                        bool facIsNull);
// UpdateItemNukAndFac; when it changed nothing and the supplier is from the
// catalogue (spk > 0), the customer's own link is added or updated.
void SaveItemSpkToItemNuk(TDatabase *database, int spk, const QString &item, const QString &itemNuk,
                          const QString &teur, const QString &teurYm, double fac, bool facIsNull);
// One below the lowest local main-item code, as '-' and nine digits
// ("-000000001" when there is none); '' when a code cannot be read.
QString NextNumericItemCode(TDatabase *database);
QString GetMashTeur(TDatabase *database, const QString &mash);
QString GetMashUnitTeur(TDatabase *database, const QString &mash);
// The expense item's bill-system group, else the code itself.
QString GetMashHH(TDatabase *database, const QString &mash);
// A new local code in the supplier's price list: the largest code's digits
// plus 1, padded with '0' to 8 and '-' first ("-00000001" for none); when
// that code is taken, "-9" + the code from its third character.
QString NewLocalSpkItemCode(TDatabase *database, int spk);
// Maps the catalogue item to the expense item with the factor when both are
// set and the item has no mapping yet.
void UpdateItemsNukToMash(TDatabase *database, const QString &itemNuk, const QString &mash, double fac);
