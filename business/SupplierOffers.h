#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

class TDatabase;
class TQuery;

// The rows of the supplier-item search: offers of the maker's catalogue
// (through its service, or read from the dbnuk schema in direct mode), the
// customer's own price lists, or the items of past site orders when working
// offline, staged in a session table; the customer's links, favourites and
// contracts laid over them; company and project contracts joined in. Every
// value the user gives reaches the SQL text as a literal of the literal
// helpers (the maker's service takes SQL text, so binding is not an option
// there), never spliced.

// What the window's controls chose.
struct TSupplierOfferOptions
{
    enum { AllItems = 0, ContractItems = 1, OrderedItems = 2 };
    enum { AllSuppliers = 0, PreferredSuppliers = 1, OneSupplier = 2 };
    int Items = AllItems;
    int Suppliers = AllSuppliers;
    int Spk = 0;             // the one supplier
    QString NukItem;         // the chosen catalogue item; '' for all
    QString SearchText;      // the active search text; '' when off
    bool WebPeriod = false;  // catalogue offers updated in the last WebMonths
    int WebMonths = 0;
    bool LocalPeriod = false; // price lists and contracts updated in the last LocalMonths
    int LocalMonths = 0;
    QString SortField = QStringLiteral("PrcAfterHan");
    bool SortDesc = false;
    QString Project;
    bool ShowZeroPrices = false;
    bool Offline = false;
    QDate PriceDate;         // contract prices laid over the offers; invalid: today
    bool DirectCatalogue = false;
    bool operator==(const TSupplierOfferOptions &) const = default;
};

// The texts a refresh compares with the last ones.
struct TSupplierOfferTexts
{
    QString Web;     // the catalogue's select, in the maker server's dialect
    QString Direct;  // the same over the dbnuk schema, in ours
    QString Local;   // the customer's price lists
    QString Main;    // the result: staged rows merged with the contracts
    QString Orders;  // past site orders (offline)
    QString PriceDate;
    bool operator==(const TSupplierOfferTexts &) const = default;
};

// Hands the catalogue's select to the maker's service, which loads the
// record range into the session table of the database; returns the service's answer, whose
// part before the first '/' is the number of offers. Raises on failure.
using TOfferFetch =
    std::function<QString(TDatabase *database, const QString &table, const QString &sql, int fromRec, int toRec)>;
// The program installs its service at start; none: the catalogue counts as
// unreachable.
void InstallOfferFetch(TOfferFetch fetch);
TOfferFetch InstalledOfferFetch();

class TSupplierOffers
{
public:
    explicit TSupplierOffers(TDatabase *database);

    static constexpr const char *StagingTable = "SpkItemsTableFromNukServer";
    static constexpr int PageSize = 100;
    static constexpr int DirectLimit = 10000;

    TDatabase *Database() const { return m_db; }
    TOfferFetch Fetch; // empty: the installed one

    // The texts of the options (reads the small lists they need).
    TSupplierOfferTexts BuildTexts(const TSupplierOfferOptions &options);
    // Stages and opens the result when the options or their texts changed
    // or it is closed; true when it ran. Options equal to the last ones and
    // an open result run no statement at all.
    bool Refresh(const TSupplierOfferOptions &options, TQuery &result);
    // Forgets the last texts (a new database).
    void Forget();
    // Fills the session table (Refresh calls it before the result opens).
    void Stage(const TSupplierOfferOptions &options, const TSupplierOfferTexts &texts);
    // The next page of catalogue offers appended, the result reopened on
    // its row; raises, leaving table and result as they were.
    void DownloadMore(TQuery &result);

    // After a staging.
    int OfferCount = 0;
    bool MoreOffers = false;      // the download-more button
    QString CatalogueError;       // the message when the catalogue failed
    QString CatalogueErrorDetail; // the error's own text
    qint64 StageMilliseconds = 0;
    int FromRec = 1, ToRec = PageSize;

private:
    TDatabase *m_db;
    TSupplierOfferOptions m_lastOptions;
    TSupplierOfferTexts m_lastTexts;
    bool m_haveLast = false;
};

// --- the row actions of the window

// The row's catalogue item and remark, factor 1: a link row added for a
// catalogue supplier's item that has none, then the six tables that carry
// the item's link, all in one transaction.
void SaveSupplierItemLink(TDatabase *database, int spk, const QString &item, const QString &teur,
                          const QString &teurYm, const QString &itemNuk, const QString &remark);
// Links a site (catalogue) item to the supplier item with factor 1/factor,
// in one transaction. Refuses (NukError, bilingual) a site item that is not
// a catalogue item and a factor that is not a number above 0.
void LinkSiteItemToSupplierItem(TDatabase *database, const QString &siteItem, int spk, const QString &item,
                                const QString &teur, const QString &teurYm, const QString &factorText);
// An alias (Kinuyim) of the catalogue item with the description, numbered
// one above the item's highest; refuses a pair that exists ("מוגדר כבר
// כינוי"). Two users at once: the key decides and the loser numbers again.
void AddItemAlias(TDatabase *database, const QString &itemNuk, const QString &teur);
void RemoveItemAlias(TDatabase *database, const QString &itemNuk, const QString &teur);
// Favourites (Moadafim); refuse an existing one ("פריט מועדף") and a
// missing one ("פריט לא מועדף").
void AddFavouriteItem(TDatabase *database, int spk, const QString &item, const QString &teur,
                      const QString &teurYm, const QString &itemNuk, const QVariant &fac, const QString &remark);
void RemoveFavouriteItem(TDatabase *database, int spk, const QString &item);

// The last price paid for the supplier item: from the invoice lines of the
// latest invoice date when that is later than the latest order date, else
// from the order of that date.
struct TLastSupplierPrice
{
    bool Found = false;
    bool FromInvoice = false;
    QString Pr;
    QString Number; // invoice or supplier order number
    double Prc = 0;
    QDateTime Tar;
};
TLastSupplierPrice GetLastSupplierPrice(TDatabase *database, int spk, const QString &item);

// Whether an item's data-sheet file is a document the desktop may open (text,
// office, drawing and picture types): a program, script or desktop entry
// stored as an item's data sheet is never run.
bool IsDataSheetDocument(const QString &path);

// The distinct prices the item was invoiced or ordered at, newest first
// (columns PrcHm, Prc, Tar); with a project only that project's.
QString PriceHistorySql(bool projectOnly);
