/*
 * Finds suppliers' offers for a catalogue item or a search text and lays the customer's own data
 * over them. Refresh turns the options into SQL texts through BuildTexts, Stage fills a temporary
 * table from the catalogue or past orders and from the local price lists, and the main select
 * joins that table with the contracts. The last options and texts are kept: they let Refresh leave
 * an unchanged result open, and DownloadMore builds the next page from them. A failed catalogue
 * call is recorded in the object and the search goes on. The free functions at the end save and
 * read single rows without the staging table.
 */
#include "SupplierOffers.h"

#include "BoundSelect.h"
#include "CustomerNumber.h"
#include "ItemPrices.h"
#include "SearchConditions.h"
#include "SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QSet>

namespace {

// One fetch function shared by the whole process. Being a local static, it is built on first use,
// so installing it does not depend on the initialization order of other files. It stays empty
// until InstallOfferFetch is called.
TOfferFetch &installedFetch()
{
    static TOfferFetch fetch;
    return fetch;
}

// Web text is written in the maker server's dialect and goes out through the fetch function.
// Direct reads the same catalogue tables in the dbnuk schema of the connected database, and Local
// reads the tables without a schema prefix, so both use the customer database's dialect.
enum class Source { Web, Direct, Local };

// The column list of the inserts into the staging table. Values are matched by position, so the
// price-list selects and the past-orders select must return these thirteen columns in this order.
// The list is also split at the commas to check sort fields, so it must not contain spaces.
const char *const kColumns =
    "Spk,Item,Teur,SpkName,TeurYm,PrcAfterHan,Rem,RemHoz,Fac,PrcNukAfterHan,ItemNuk,TarUpdated,UserUpdated";

// The columns a sort may name: those of the result.
const QStringList &resultColumns()
{
    // These spellings must match the aliases in mainSelect, because the chosen name is written
    // into its ORDER BY.
    static const QStringList columns{
        QStringLiteral("Spk"),        QStringLiteral("Item"),        QStringLiteral("Teur"),
        QStringLiteral("SpkName"),    QStringLiteral("TeurYm"),      QStringLiteral("PrcAfterHan"),
        QStringLiteral("Rem"),        QStringLiteral("Fac"),         QStringLiteral("PrcNukAfterHan"),
        QStringLiteral("ItemNuk"),    QStringLiteral("IsHoz"),       QStringLiteral("IsHozPr"),
        QStringLiteral("IsMoadaf"),   QStringLiteral("FileName"),    QStringLiteral("TarUpdated"),
        QStringLiteral("UserUpdated"), QStringLiteral("PaturOrder"), QStringLiteral("PaturTm"),
        QStringLiteral("RemHoz"),     QStringLiteral("Huzman"),      QStringLiteral("makor")};
    return columns;
}

// The sort field as the result names it ('' for an unknown one).
QString knownColumn(const QString &field)
{
    // Returns the list's own spelling and not the caller's text, so a sort field never enters the
    // SQL as given: "prcafterhan" gives "PrcAfterHan". The case-sensitive look-up in
    // priceListSelect relies on this spelling too.
    for (const QString &c : resultColumns())
        if (c.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return QString();
}

QString direction(const TSupplierOfferOptions &o)
{
    return o.SortDesc ? QStringLiteral(" DESC") : QString();
}

// Codes 3 and 7 give "(3,7)". The list must not be empty: "()" is not valid after IN, so the
// caller returns earlier when it has no codes.
QString numberList(const QList<int> &codes)
{
    QStringList parts;
    for (int c : codes)
        parts << QString::number(c);
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Reads one column of a query as texts, in the query's order. The query must name that column
// Result.
QStringList readColumn(TDatabase *db, const QString &sql)
{
    auto q = CreateSpeedQuery(db);
    q->SQL << sql;
    q->Open();
    QStringList values;
    while (!q->Eof()) {
        values << q->FieldByName(QStringLiteral("Result")).AsString();
        if (!q->Next())
            break;
    }
    return values;
}

// The caller chooses what an empty list becomes. "()" is only a marker that has to be tested
// before use, since it is not valid SQL after IN, while "('')" can be put into a condition as it
// is.
QString quotedList(const QStringList &values, const QString &empty)
{
    if (values.isEmpty())
        return empty;
    QStringList quoted;
    for (const QString &v : values)
        quoted << SqlQuoted(v);
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

// A catalogue supplier's items linked to the catalogue item, as
// 'supplier/item' texts; "()" when none.
QString linkedItemsList(TDatabase *db, const QString &itemNuk)
{
    // Supplier and item are joined into one text, such as '12/AB3', so that a single IN list can
    // test both columns. The selects that use the list must build exactly the same form.
    return quotedList(readColumn(db, QStringLiteral("SELECT CAST(Spk AS varchar)||'/'||ItemSpk as Result FROM "
                                                    "ItemSpkToItemNuk WHERE ItemNuk=%1 AND Spk>0 AND "
                                                    "LEFT(ItemSpk,1)<>'-'")
                                         .arg(SqlQuoted(itemNuk))),
                      QStringLiteral("()"));
}

// The text starts with a space and AND, so it can be appended to a running WHERE; callers that
// collect lines trim it. The column is passed in because the same choice is applied to tables with
// and without an alias.
QString supplierCondition(TDatabase *db, const TSupplierOfferOptions &o, const QString &column)
{
    // With no preferred suppliers the list is "(Null)", and IN (Null) is true for no row: the
    // search then finds nothing instead of falling back to all suppliers.
    if (o.Suppliers == TSupplierOfferOptions::PreferredSuppliers)
        return QStringLiteral(" AND ") + column + QStringLiteral(" IN ") + GetPreferredSpkList(db);
    if (o.Suppliers == TSupplierOfferOptions::OneSupplier)
        return QStringLiteral(" AND ") + column + QStringLiteral("=") + QString::number(o.Spk);
    return QString();
}

// The items of the latest 100 site orders sent to a supplier.
QString orderedItemsList(TDatabase *db, const TSupplierOfferOptions &o, const QString &linked)
{
    // Must run after the linked list is known, because a catalogue item is matched by its own
    // number or by a linked supplier item. The limit of 100 counts order rows, so an item ordered
    // several times takes several places and the list can hold fewer different items.
    QString sql = QStringLiteral("SELECT ItemSpk as Result FROM Zudevu WHERE SpkOrder Is Not Null")
                  + supplierCondition(db, o, QStringLiteral("Spk"));
    if (!o.NukItem.isEmpty()) {
        sql += QStringLiteral(" AND (ItemNuk=") + SqlQuoted(o.NukItem);
        // "()" stands for no links and would be a syntax error after IN, so the second half of the
        // OR is added only for a real list.
        if (linked != QLatin1String("()"))
            sql += QStringLiteral(" OR CAST(Spk AS varchar)||'/'||ItemSpk IN ") + linked;
        sql += QLatin1Char(')');
    }
    sql += QStringLiteral(" ORDER BY Ord DESC LIMIT 100");
    return quotedList(readColumn(db, sql), QStringLiteral("('')"));
}

// " AND (a.Spk NOT IN (…)) " for the suppliers whose catalogue offers the
// customer hides; '' when none.
QString hiddenWebSuppliers(TDatabase *db)
{
    const QStringList codes =
        readColumn(db, QStringLiteral("SELECT Spk as Result FROM SpkToSpkHH WHERE Spk>0 AND HideWebItems=1 ORDER BY Spk"));
    // Leaves before numberList gets an empty list; the price-list selects then add no condition at
    // all.
    if (codes.isEmpty())
        return QString();
    QList<int> numbers;
    for (const QString &c : codes)
        numbers << c.toInt();
    return QStringLiteral(" AND (a.Spk NOT IN ") + numberList(numbers) + QStringLiteral(")) ");
}

// The maker server's full-text condition: each word its own quoted
// CONTAINS term (a word of letters as a prefix), so no word of the user
// becomes SQL text.
QString makerContains(const QString &columns, const QString &text)
{
    // Wanted words must all occur and excluded words must not, as the terms are joined with AND.
    QStringList included, excluded;
    SplitPlusMinusWords(text, QLatin1Char('+'), QLatin1Char('-'), included, excluded);
    auto term = [&](QString word, bool exclude) -> QString {
        // The word is placed between double quotes, so a quote inside it would end the phrase
        // early.
        word.remove(QLatin1Char('"'));
        bool letters = !word.isEmpty();
        // A word made only of letters is searched as a prefix; one with a digit or a sign must
        // match as it stands. The word pipe gives "pipe*", the word 3/4 gives "3/4".
        for (QChar ch : word)
            letters = letters && ch.isLetter();
        const QString phrase = QLatin1Char('"') + word + (letters ? QStringLiteral("*\"") : QStringLiteral("\""));
        return (exclude ? QStringLiteral("NOT ") : QString()) + QStringLiteral("CONTAINS(") + columns
               + QStringLiteral(",") + SqlQuoted(phrase) + QLatin1Char(')');
    };
    QStringList terms;
    // A word that consists only of quotes would leave an empty phrase, so it is dropped here and
    // in the loop for excluded words.
    for (const QString &w : std::as_const(included))
        if (!QString(w).remove(QLatin1Char('"')).isEmpty())
            terms << term(w, false);
    for (const QString &w : std::as_const(excluded))
        if (!QString(w).remove(QLatin1Char('"')).isEmpty())
            terms << term(w, true);
    // With no usable word the text is empty, and the caller must then leave out its AND.
    return terms.isEmpty() ? QString() : QStringLiteral(" (") + terms.join(QStringLiteral(" AND ")) + QStringLiteral(") ");
}

// Lists read once by BuildTexts and shared by the three price-list selects, so that each text is
// built from the same data.
struct TListTerms
{
    // Filled only for a search among ordered items; empty otherwise.
    QString Ordered;  // ordered-items list
    // "()" when no catalogue item was given or it has no links; test for that before using it in a
    // condition.
    QString Linked;   // linked-items list
    QString Hidden;   // hidden web suppliers
};

// A price-list select: the maker's catalogue (in its dialect, or over the
// dbnuk schema) or the customer's own lists.
QString priceListSelect(TDatabase *db, Source source, const TSupplierOfferOptions &o, int customer,
                        const TListTerms &lists)
{
    // Only the Web text needs the maker's dialect. Direct reads the same catalogue, but the
    // customer's database runs it, so it takes the other branch wherever the dialects differ.
    const bool maker = source == Source::Web;
    const QString isNull = maker ? QStringLiteral("IsNull") : QStringLiteral("COALESCE");
    const QString prc = SqlPriceListPrice(maker);
    const QString schema = source == Source::Direct ? QStringLiteral("dbnuk.") : QString();
    const QString k = QString::number(customer);
    QStringList s;
    // Keeps the order of kColumns. RemHoz has no value in a price list and is a typed null that
    // holds its place. The last price is price times factor, with a missing factor counted as 1: a
    // price of 10 and a factor of 12 give 120, without a factor 10.
    QString head = QStringLiteral("SELECT a.Spk as Spk,a.Item as Item,a.Teur as Teur,b.Name as SpkName,c.Teur as TeurYm,")
                   + prc + QStringLiteral(" as PrcAfterHan,a.Rem as Rem,CAST(Null as varchar(250)) as RemHoz,")
                   + isNull + QStringLiteral("(a.Fac,1) as Fac,") + prc + QStringLiteral("*") + isNull
                   + QStringLiteral("(a.Fac,1) as PrcNukAfterHan,a.ItemNuk as ItemNuk,");
    // The customer's own lists carry a time and a user on each item row. The catalogue has its
    // date on the supplier's row, so all items of one supplier show the same date and no user.
    if (source == Source::Local)
        head += QStringLiteral("CAST(a.TimeUpdated AS date) as TarUpdated,a.UserUpdated as UserUpdated");
    else if (maker)
        head += QStringLiteral("CONVERT(date, b.TarUpdated) as TarUpdated,CAST(Null as varchar(50)) as UserUpdated");
    else
        head += QStringLiteral("CAST(b.TarUpdated AS date) as TarUpdated,CAST(Null as varchar(50)) as UserUpdated");
    s << head;
    // An item whose supplier has no Spk row is dropped by the inner join, while a missing unit or
    // price-list row leaves the item in. The customer number belongs to the join condition of
    // PrcList: in the WHERE it would remove items without such a row.
    s << QStringLiteral("FROM %1ItemsSpk a INNER JOIN %1Spk b ON (a.Spk=b.Spk) LEFT OUTER JOIN %1YmSpk c ON "
                        "(a.Spk=c.Spk AND a.Ym=c.Ym) LEFT OUTER JOIN %1PrcList g ON (a.Spk=g.Spk AND a.Item=g.Item "
                        "AND g.Kbl=%2)")
             .arg(schema, k);
    // Either way a WHERE is opened, so every later condition can start with AND. The price
    // expression is written out again because a WHERE cannot use the select's aliases.
    s << (o.ShowZeroPrices ? QStringLiteral("WHERE 1=1")
                           : QStringLiteral("WHERE ") + prc + QStringLiteral(" Is Not Null AND ") + prc
                                 + QStringLiteral("<>0"));
    // The customer's blocks count only in a search over all suppliers. With one supplier or the
    // preferred ones chosen, a blocked supplier is still read.
    if (o.Suppliers == TSupplierOfferOptions::AllSuppliers)
        s << QStringLiteral("AND a.Spk Not In (SELECT Spk FROM KblBlocked WHERE Blocked=1 AND Kbl=%1)").arg(k);
    s << QStringLiteral("AND b.Spk Is Not Null");
    // Always true, so it filters nothing, but it makes the texts of a contracts-only search differ
    // from those of an unrestricted one. Refresh compares texts, and with equal ones it would keep
    // the result staged for the other choice.
    if (o.Items == TSupplierOfferOptions::ContractItems)
        s << QStringLiteral("AND 2=2");
    else if (o.Items == TSupplierOfferOptions::OrderedItems)
        s << QStringLiteral("AND a.Item IN ") + lists.Ordered;
    const QString spk = supplierCondition(db, o, QStringLiteral("a.Spk"));
    if (!spk.isEmpty())
        s << spk.trimmed();
    if (!o.NukItem.isEmpty()) {
        // The two dialects join texts differently, but both must give the 'supplier/item' form
        // that linkedItemsList builds, or no link would match.
        const QString pair = maker ? QStringLiteral("Cast(a.Spk as varchar)+'/'+a.Item")
                                   : QStringLiteral("CAST(a.Spk AS varchar)||'/'||a.Item");
        if (lists.Linked != QLatin1String("()"))
            s << QStringLiteral("AND (a.ItemNuk=") + SqlQuoted(o.NukItem) + QStringLiteral(" OR ") + pair
                     + QStringLiteral(" IN ") + lists.Linked + QLatin1Char(')');
        else
            s << QStringLiteral("AND a.ItemNuk=") + SqlQuoted(o.NukItem);
    }
    // Hiding concerns the catalogue only; the customer's own price lists of such a supplier still
    // appear.
    if (source != Source::Local && !lists.Hidden.isEmpty())
        s << lists.Hidden.trimmed();
    if (!o.SearchText.isEmpty()) {
        if (source == Source::Local) {
            s << QStringLiteral("AND (") + BuildSearchCondition(QStringLiteral("a.Teur"), o.SearchText)
                     + QStringLiteral(" OR ") + BuildSearchCondition(QStringLiteral("a.Item"), o.SearchText)
                     + QLatin1Char(')');
        } else {
            // The condition can come back empty although the search text is not, for example when
            // it holds only quotes, so it is tested before AND is written.
            const QString words = maker ? makerContains(QStringLiteral("(a.Item,a.Teur)"), o.SearchText)
                                        : BuildContainsCondition(QStringLiteral("(a.Item,a.Teur)"), o.SearchText);
            if (!words.isEmpty())
                s << QStringLiteral("AND ") + words;
        }
    }
    // The period is judged by the supplier's list date, not by the item. With WebMonths at 0 a
    // supplier only needs to have a date; with 6 the date must be later than six months before
    // now.
    if (source != Source::Local && o.WebPeriod) {
        s << QStringLiteral("AND b.TarUpdated Is Not Null");
        if (o.WebMonths > 0)
            s << (maker ? QStringLiteral("AND b.TarUpdated>DATEADD(month,%1,GETDATE())").arg(-o.WebMonths)
                        : QStringLiteral("AND b.TarUpdated>")
                              + SqlDateAddMonths(QStringLiteral("LOCALTIMESTAMP"), QString::number(-o.WebMonths)));
    }
    // The same rule as for the catalogue, but on the item row's own update time.
    if (source == Source::Local && o.LocalPeriod) {
        s << QStringLiteral("AND a.TimeUpdated Is Not Null");
        if (o.LocalMonths > 0)
            s << QStringLiteral("AND a.TimeUpdated>")
                     + SqlDateAddMonths(QStringLiteral("LOCALTIMESTAMP"), QString::number(-o.LocalMonths));
    }
    // The catalogue texts are later cut by TOP or LIMIT, so their order decides which offers
    // arrive at all. The local lists are inserted whole and need no order; mainSelect sorts what
    // the user sees.
    if (source != Source::Local) {
        if (!o.NukItem.isEmpty() || !o.SearchText.isEmpty()) {
            QString field = knownColumn(o.SortField);
            // Columns such as IsHoz, Huzman or makor exist only in the main select. Sorting the
            // catalogue by one of them would fail, so such a field, like an unknown one, falls
            // back to the item code.
            static const QStringList inWeb =
                QString::fromLatin1(kColumns).split(QLatin1Char(','));
            if (!inWeb.contains(field))
                field = QStringLiteral("a.Item");
            s << QStringLiteral("ORDER BY ") + field + direction(o);
        } else {
            s << QStringLiteral("ORDER BY a.Spk,a.Item") + direction(o);
        }
    }
    return s.join(QLatin1Char('\n'));
}

// A contract's current price: the price row latest by date up to the
// reference date, raised by the index's latest value over the base value
// (no index: factor 1; a base of 0 gives no price, not a division error).
QString contractPrice(const QString &alias, const QString &priceTable, bool project, const QString &upTo)
{
    // The result is an SQL expression for use inside a statement that has the contract row under
    // the given alias. An index value of 110 over a base of 100 with a price row of 50 gives
    // 110/100*50 = 55. upTo carries both the comparison sign and the date. Without a matching
    // price row the expression is null.
    return QStringLiteral("(CASE WHEN %1.Mdd IS NULL THEN 1 ELSE (SELECT v.Val FROM MddVal v WHERE v.Mdd=%1.Mdd "
                          "ORDER BY v.Tar DESC LIMIT 1)/NULLIF(%1.MddVal,0) END)*(SELECT y.Prc FROM %2 y WHERE "
                          "y.Spk=%1.Spk AND y.Item=%1.Item%3 AND y.Tar%4 ORDER BY y.Tar DESC LIMIT 1)")
        .arg(alias, priceTable, project ? QStringLiteral(" AND y.Pr=%1.Pr").arg(alias) : QString(), upTo);
}

// One side of the contracts (company or project) with its current price.
QString contractPart(bool project, const TSupplierOfferOptions &o, const QStringList &conditions)
{
    // Company and project contracts have the same shape in different tables; only the project side
    // also has to match Pr, both for the contract and for its price rows. The inner lateral join
    // drops a contract that has no price row dated up to now.
    const QString table = project ? QStringLiteral("HozPr") : QStringLiteral("HozComp");
    const QString prices = project ? QStringLiteral("HozPrPrc") : QStringLiteral("HozCompPrc");
    QString sql = QStringLiteral("SELECT a.Spk,a.Item,a.Teur,a.TeurYm,a.Rem,a.RemHoz,a.Fac,a.ItemNuk,"
                                 "(CASE WHEN a.Mdd IS NULL THEN 1 ELSE (SELECT v.Val FROM MddVal v WHERE v.Mdd=a.Mdd "
                                 "ORDER BY v.Tar DESC LIMIT 1)/NULLIF(a.MddVal,0) END)*x.Prc as Prc,"
                                 "x.TimeUpdated,x.UserUpdated FROM %1 a INNER JOIN LATERAL (SELECT y.Prc,y.TimeUpdated,"
                                 "y.UserUpdated FROM %2 y WHERE y.Spk=a.Spk AND y.Item=a.Item%3 AND "
                                 "y.Tar<=LOCALTIMESTAMP ORDER BY y.Tar DESC LIMIT 1) x ON (1=1) WHERE 1=1")
                      .arg(table, prices, project ? QStringLiteral(" AND y.Pr=a.Pr") : QString());
    if (project)
        sql += QStringLiteral(" AND a.Pr=") + SqlQuoted(o.Project);
    // The conditions must begin with AND and use the alias a, as BuildTexts writes them.
    for (const QString &c : conditions)
        sql += QLatin1Char(' ') + c;
    // The period looks at the time of the chosen price row, not at the contract itself.
    if (o.LocalPeriod && o.LocalMonths > 0)
        sql += QStringLiteral(" AND x.TimeUpdated>")
               + SqlDateAddMonths(QStringLiteral("LOCALTIMESTAMP"), QString::number(-o.LocalMonths));
    return sql;
}

// The full join keeps an item that has only a company or only a project contract, and merges the
// two into one row when both exist. Descriptive columns come from the company contract first, the
// contract remark from the project first. IsHozPr is 1 when the project side has a price, and
// mainSelect derives the row's source from it.
QString contractsSelect(const TSupplierOfferOptions &o, const QStringList &conditions)
{
    return QStringLiteral("SELECT COALESCE(c.Spk,p.Spk) as Spk,COALESCE(c.Item,p.Item) as Item,"
                          "COALESCE(c.Teur,p.Teur) as Teur,s.Name as SpkName,COALESCE(c.TeurYm,p.TeurYm) as TeurYm,"
                          "COALESCE(c.Rem,p.Rem) as Rem,COALESCE(p.RemHoz,c.RemHoz) as RemHoz,"
                          "COALESCE(c.Fac,p.Fac,1) as Fac,COALESCE(c.ItemNuk,p.ItemNuk) as ItemNuk,"
                          "COALESCE(p.Prc,c.Prc) as PrcAfterHan,"
                          "COALESCE(c.Prc*COALESCE(c.Fac,1),p.Prc*COALESCE(p.Fac,1)) as PrcNukAfterHan,"
                          "COALESCE(c.TimeUpdated,p.TimeUpdated) as TarUpdated,"
                          "COALESCE(c.UserUpdated,p.UserUpdated) as UserUpdated,"
                          "(CASE WHEN p.Prc IS NOT NULL THEN 1 ELSE 0 END) as IsHozPr\n"
                          "FROM (")
           + contractPart(false, o, conditions) + QStringLiteral(") c\nFULL JOIN (") + contractPart(true, o, conditions)
           + QStringLiteral(") p ON (c.Spk=p.Spk AND c.Item=p.Item)\n"
                            "INNER JOIN Spk s ON (s.Spk=COALESCE(c.Spk,p.Spk))");
}

// Contract values come first in the COALESCE pairs, so a contract overrides the staged offer of
// the same supplier and item. An empty contract remark is turned into null first, which lets the
// offer's remark through. IsHoz holds the contract's item code, or null where there is no
// contract.
QString mainSelect(const TSupplierOfferOptions &o, const QStringList &contractConditions)
{
    QStringList s;
    s << QStringLiteral(
        "SELECT COALESCE(b.Spk,a.Spk) as Spk,COALESCE(b.Item,a.Item) as Item,COALESCE(b.Teur,a.Teur) as Teur,"
        "COALESCE(b.SpkName,a.SpkName) as SpkName,COALESCE(b.TeurYm,a.TeurYm) as TeurYm,"
        "COALESCE(b.PrcAfterHan,a.PrcAfterHan) as PrcAfterHan,COALESCE(NULLIF(b.Rem,''),a.Rem) as Rem,"
        "COALESCE(b.Fac,a.Fac,1) as Fac,COALESCE(b.PrcNukAfterHan,a.PrcNukAfterHan) as PrcNukAfterHan,"
        "COALESCE(b.ItemNuk,a.ItemNuk) as ItemNuk,b.Item as IsHoz,COALESCE(b.IsHozPr,0) as IsHozPr,"
        "(CASE WHEN EXISTS (SELECT 1 FROM Moadafim m WHERE m.Spk=a.Spk AND m.Item=a.Item) THEN 1 ELSE 0 END) "
        "as IsMoadaf,f1.FileName as FileName,CAST(COALESCE(b.TarUpdated,a.TarUpdated) AS date) as TarUpdated,"
        "COALESCE(b.UserUpdated,a.UserUpdated) as UserUpdated,z1.PaturOrder as PaturOrder,z1.PaturTm as PaturTm,"
        "COALESCE(b.RemHoz,a.RemHoz) as RemHoz,"
        // Ordered before: one semi-join of the whole result, not a
        // look-up per row.
        "(CASE WHEN EXISTS (SELECT 1 FROM Zudevu z WHERE z.Spk=COALESCE(b.Spk,a.Spk) AND "
        "z.ItemSpk=COALESCE(b.Item,a.Item)) THEN 1 ELSE 0 END) as Huzman,"
        // The row's source: 0 price list, 1 company contract, 2 project
        // contract.
        "(CASE WHEN COALESCE(b.IsHozPr,0)=1 THEN 2 WHEN b.Item IS NOT NULL THEN 1 ELSE 0 END) as makor");
    // A full join, so that contracts without a staged offer still appear. A contracts-only search
    // depends on it, because Stage then leaves the table empty.
    s << QStringLiteral("FROM SpkItemsTableFromNukServer a FULL JOIN (");
    s << contractsSelect(o, contractConditions);
    s << QStringLiteral(") b ON (a.Spk=b.Spk AND a.Item=b.Item)");
    s << QStringLiteral("LEFT OUTER JOIN SpkToSpkHH c2 ON (c2.Spk=COALESCE(b.Spk,a.Spk))");
    s << QStringLiteral("LEFT OUTER JOIN ItemsSpkFile f1 ON (f1.Spk=COALESCE(b.Spk,a.Spk) AND "
                        "f1.Item=COALESCE(b.Item,a.Item))");
    s << QStringLiteral("LEFT OUTER JOIN ItemsNukFile z1 ON (z1.Item=COALESCE(b.ItemNuk,a.ItemNuk))");
    // The side tables are outer joined, and the null tests keep rows that have no entry there.
    // Without them every supplier missing from SpkToSpkHH and every item without a file row would
    // disappear.
    s << QStringLiteral("WHERE (c2.Sug_IsSpk Is Null OR c2.Sug_IsSpk=1) AND (c2.Mukpe Is Null OR c2.Mukpe=0) AND "
                        "(f1.Mevutal Is Null OR f1.Mevutal=0)");
    // Checked again on the final item number: the staged rows were chosen by the price list's
    // number or a link, and the customer's data laid over them may have replaced it.
    if (!o.NukItem.isEmpty())
        s << QStringLiteral("AND COALESCE(b.ItemNuk,a.ItemNuk)=") + SqlQuoted(o.NukItem);
    QString field = knownColumn(o.SortField);
    if (field.isEmpty())
        field = QStringLiteral("PrcAfterHan");
    // Supplier and item follow the chosen field, so rows with equal values keep a steady order
    // from one opening to the next.
    s << QStringLiteral("ORDER BY ") + field + direction(o) + QStringLiteral(",Spk,Item");
    return s.join(QLatin1Char('\n'));
}

// An invalid date counts as today. The literal is meant for a "<" comparison: for 5 March it is 6
// March 00:00, so a price dated 5 March at 23:59 is still included.
QString priceDateLiteral(const QDate &date)
{
    // "Not after the price date": before the next day's midnight.
    return SqlDateTime(QDateTime((date.isValid() ? date : QDate::currentDate()).addDays(1), QTime(0, 0)));
}

} // namespace

// Replaces the function for the whole process; a TSupplierOffers object with its own Fetch set
// does not use it.
void InstallOfferFetch(TOfferFetch fetch)
{
    installedFetch() = std::move(fetch);
}

TOfferFetch InstalledOfferFetch()
{
    return installedFetch();
}

TSupplierOffers::TSupplierOffers(TDatabase *database) : m_db(database) {}

// Afterwards the next Refresh rebuilds everything, even with the same options, and DownloadMore
// does nothing until then. Needed when the data behind an unchanged search has changed.
void TSupplierOffers::Forget()
{
    m_haveLast = false;
    m_lastTexts = {};
}

// Reads the lists from the database and then only composes texts; nothing is staged here. The
// linked list has to come first, because the ordered list uses it.
TSupplierOfferTexts TSupplierOffers::BuildTexts(const TSupplierOfferOptions &o)
{
    const int customer = GetCustomerNumber(m_db);
    TListTerms lists;
    if (!o.NukItem.isEmpty())
        lists.Linked = linkedItemsList(m_db, o.NukItem);
    else
        lists.Linked = QStringLiteral("()");
    if (o.Items == TSupplierOfferOptions::OrderedItems)
        lists.Ordered = orderedItemsList(m_db, o, lists.Linked);
    lists.Hidden = hiddenWebSuppliers(m_db);

    TSupplierOfferTexts t;
    t.Web = priceListSelect(m_db, Source::Web, o, customer, lists);
    t.Direct = priceListSelect(m_db, Source::Direct, o, customer, lists);
    t.Local = priceListSelect(m_db, Source::Local, o, customer, lists);

    // Contracts and past orders get the same choices in separate lists, because the orders table
    // names its item and description columns differently.
    QStringList contract, orders;
    if (o.Items == TSupplierOfferOptions::ContractItems) {
        contract << QStringLiteral("AND 2=2");
        orders << QStringLiteral("AND 2=2");
    } else if (o.Items == TSupplierOfferOptions::OrderedItems) {
        contract << QStringLiteral("AND a.Item IN ") + lists.Ordered;
        orders << QStringLiteral("AND a.ItemSpk IN ") + lists.Ordered;
    }
    // Both tables are read under the alias a, so one supplier condition fits both.
    const QString spk = supplierCondition(m_db, o, QStringLiteral("a.Spk")).trimmed();
    if (!spk.isEmpty()) {
        contract << spk;
        orders << spk;
    }
    if (!o.NukItem.isEmpty()) {
        contract << QStringLiteral("AND a.ItemNuk=") + SqlQuoted(o.NukItem);
        orders << QStringLiteral("AND a.ItemNuk=") + SqlQuoted(o.NukItem);
    }
    if (!o.SearchText.isEmpty()) {
        contract << QStringLiteral("AND (") + BuildSearchCondition(QStringLiteral("a.Teur"), o.SearchText)
                        + QStringLiteral(" OR ") + BuildSearchCondition(QStringLiteral("a.Item"), o.SearchText)
                        + QLatin1Char(')');
        orders << QStringLiteral("AND (") + BuildSearchCondition(QStringLiteral("a.ItemSpkTeur"), o.SearchText)
                      + QStringLiteral(" OR ") + BuildSearchCondition(QStringLiteral("a.ItemSpk"), o.SearchText)
                      + QLatin1Char(')');
    }
    t.Main = mainSelect(o, contract);
    // The latest order of each supplier item sent to a supplier.
    t.Orders = QStringLiteral(
                   "SELECT DISTINCT ON (a.Spk,a.ItemSpk) a.Spk,a.ItemSpk,a.ItemSpkTeur,s.Name,a.ItemSpkYm,a.Prc,'',"
                   "CAST(Null as varchar(250)),"
                   "COALESCE(a.FacSpkToNuk,CASE WHEN a.Fac=0 THEN 0 ELSE n.Fac/a.Fac END),"
                   "a.Prc*COALESCE(a.FacSpkToNuk,CASE WHEN a.Fac=0 THEN 0 ELSE n.Fac/a.Fac END),a.ItemNuk,"
                   "CAST(Null as timestamp),CAST(Null as varchar(50))\n"
                   "FROM Zudevu a LEFT OUTER JOIN Spk s ON (s.Spk=a.Spk) LEFT OUTER JOIN ItemsNukToMash n ON "
                   "(n.Item=a.ItemNuk)\nWHERE a.Spk>0 AND a.ItemSpk Is Not Null")
               + (orders.isEmpty() ? QString() : QLatin1Char(' ') + orders.join(QLatin1Char(' ')))
               + QStringLiteral("\nORDER BY a.Spk,a.ItemSpk,a.Ord DESC");
    // The contracts laid over the offers take their price at this date: a
    // call with another date must not show the last one's prices.
    t.PriceDate = priceDateLiteral(o.PriceDate);
    return t;
}

// Returns true when the result was filled again, false when the open one was kept.
bool TSupplierOffers::Refresh(const TSupplierOfferOptions &options, TQuery &result)
{
    // The result must also still be open. It may have been closed elsewhere, or by an earlier
    // Refresh that failed after its Close, and then it has to be built again.
    if (m_haveLast && result.Active() && options == m_lastOptions)
        return false;
    const TSupplierOfferTexts texts = BuildTexts(options);
    // Different options can lead to the same SQL, for example two unknown sort fields. The new
    // options are remembered, so the next call with them stops at the cheaper test above without
    // reading the lists.
    if (m_haveLast && result.Active() && texts == m_lastTexts) {
        m_lastOptions = options;
        return false;
    }
    // The open result reads the staging table, so it is closed before Stage sets that table up
    // anew.
    result.Close();
    Stage(options, texts);
    result.SQL.SetText(texts.Main);
    result.Open();
    // Remembered only after Open succeeded; if an earlier step raises, the closed result makes the
    // next call start over.
    m_lastOptions = options;
    m_lastTexts = texts;
    m_haveLast = true;
    return true;
}

// Fills the staging table in a fixed order: catalogue or past orders, the local lists, then the
// customer's data over all of them. StagingTable has to hold the name SpkItemsTableFromNukServer,
// because the inserts, the updates and the main select spell it out.
void TSupplierOffers::Stage(const TSupplierOfferOptions &o, const TSupplierOfferTexts &t)
{
    QElapsedTimer timer;
    timer.start();
    // Counts and errors belong to one run, so those of the previous search are cleared before
    // anything can return early.
    OfferCount = 0;
    MoreOffers = false;
    CatalogueError.clear();
    CatalogueErrorDetail.clear();
    // The remark is as wide as the contracts' and links' remarks laid over it.
    CreateTempTable(m_db, QString::fromLatin1(StagingTable),
                    QStringLiteral("Spk integer, Item varchar(15), Teur varchar(60), SpkName varchar(50), "
                                   "TeurYm varchar(10), PrcAfterHan double precision, Rem varchar(250), "
                                   "RemHoz varchar(250), Fac double precision, PrcNukAfterHan double precision, "
                                   "ItemNuk varchar(15), TarUpdated timestamp(3), UserUpdated varchar(50)"),
                    QString());
    // The table stays empty but must exist, because the main select joins it; the rows then come
    // from the contracts alone.
    if (o.Items == TSupplierOfferOptions::ContractItems) {
        StageMilliseconds = timer.elapsed();
        return;
    }
    const QString insert = QStringLiteral("INSERT INTO SpkItemsTableFromNukServer (") + QLatin1String(kColumns)
                           + QStringLiteral(")\n");
    // Offline, the latest past order of each supplier item takes the catalogue's place. Its factor
    // is FacSpkToNuk or else n.Fac/a.Fac, so 12 and 4 give 3, with 0 where a.Fac is 0 to avoid a
    // division by zero. A search for one supplier with a negative code asks neither source and
    // uses only the local lists below.
    if (o.Offline) {
        ExecSql(m_db, insert + t.Orders);
    } else if (!(o.Suppliers == TSupplierOfferOptions::OneSupplier && o.Spk < 0)) {
        FromRec = 1;
        ToRec = PageSize;
        try {
            if (o.DirectCatalogue) {
                // The insert is limited, but the count that follows runs over the whole select, so
                // OfferCount can be greater than the number of staged rows.
                ExecSql(m_db, insert + t.Direct + QStringLiteral("\nLIMIT ") + QString::number(DirectLimit));
                OfferCount = int(SelectInteger(m_db, QStringLiteral("SELECT COUNT(*) as Result FROM (") + t.Direct
                                                         + QStringLiteral(") x")));
            } else {
                const TOfferFetch fetch = Fetch ? Fetch : InstalledOfferFetch();
                // Raised inside the try block, so a service that is not set up ends as
                // CatalogueError like a failed connection and does not reach the caller.
                if (!fetch)
                    throw NukError(LangText("The catalogue service is not set up", "שירות הקטלוג אינו מוגדר"));
                // The text is put on one line and its leading SELECT exchanged for one with TOP,
                // so priceListSelect must keep starting with exactly that word. With a PageSize of
                // 100 it becomes "SELECT TOP 100 a.Spk as Spk,…".
                QString sql = t.Web;
                sql.replace(QLatin1Char('\n'), QLatin1Char(' '));
                sql = QStringLiteral("SELECT TOP %1").arg(PageSize) + sql.mid(int(strlen("SELECT")));
                const QString answer = fetch(m_db, QString::fromLatin1(StagingTable), sql, FromRec, ToRec);
                // The number before the first slash is the count: "120/500" gives 120. An answer
                // that does not start with a number gives 0.
                OfferCount = answer.section(QLatin1Char('/'), 0, 0).trimmed().toInt();
            }
            // Reaching the end of the requested range means there may be more. With ToRec at 100,
            // a count of 100 sets the flag and 37 does not.
            MoreOffers = OfferCount >= ToRec;
        } catch (const std::exception &e) {
            // The search goes on with the customer's own sources.
            OfferCount = 0;
            MoreOffers = false;
            CatalogueErrorDetail = QString::fromUtf8(e.what());
            CatalogueError =
                LangText("There is no connection to the Nuk server.\nTo work offline, choose it in the main "
                         "window's File menu - Offline work.",
                         "לא קיים חיבור לשרת נוק.\nשים לב, אם ברצונוך לעבוד באופן לא מקוון ניתן להגדיר זאת במסך "
                         "הראשי בתפריט קובץ - עבודה לא מקווננת")
                + QLatin1Char('\n') + CatalogueErrorDetail;
        }
    }
    // Runs in every case that gets this far, also offline and after a catalogue error.
    ExecSql(m_db, insert + t.Local);
    // The customer's links, favourites and contracts, each over the last; a
    // contract without a remark keeps the offer's.
    const QString upTo = QStringLiteral("<") + t.PriceDate;
    // The order of the four updates decides: the project contract comes last and replaces the
    // price that the company contract has just set. A link recalculates the last price, so a price
    // of 8 with a factor of 2.5 gives 20. A contract without a price row before the date sets the
    // price to null. The values go in through one arg call, which does not scan inserted text
    // again, so a percent sign in the project code stays as it is.
    ExecSql(m_db,
            QStringLiteral(
                "UPDATE SpkItemsTableFromNukServer t SET ItemNuk=l.ItemNuk,Fac=l.Fac,Rem=l.Rem,"
                "PrcNukAfterHan=t.PrcAfterHan*COALESCE(l.Fac,1) FROM ItemSpkToItemNuk l WHERE l.Spk=t.Spk AND "
                "l.ItemSpk=t.Item;\n"
                "UPDATE SpkItemsTableFromNukServer t SET ItemNuk=m.ItemNuk,Fac=m.Fac,Rem=m.Rem FROM Moadafim m "
                "WHERE m.Spk=t.Spk AND m.Item=t.Item;\n"
                "UPDATE SpkItemsTableFromNukServer t SET ItemNuk=h.ItemNuk,Fac=h.Fac,Rem=COALESCE(NULLIF(h.Rem,''),t.Rem),"
                "PrcAfterHan=%1,"
                "PrcNukAfterHan=%1*COALESCE(h.Fac,1) FROM HozComp h WHERE h.Spk=t.Spk AND h.Item=t.Item;\n"
                "UPDATE SpkItemsTableFromNukServer t SET ItemNuk=h.ItemNuk,Fac=h.Fac,Rem=COALESCE(NULLIF(h.Rem,''),t.Rem),"
                "PrcAfterHan=%2,"
                "PrcNukAfterHan=%2*COALESCE(h.Fac,1) FROM HozPr h WHERE h.Spk=t.Spk AND h.Item=t.Item AND h.Pr=%3")
                .arg(contractPrice(QStringLiteral("h"), QStringLiteral("HozCompPrc"), false, upTo),
                     contractPrice(QStringLiteral("h"), QStringLiteral("HozPrPrc"), true, upTo), SqlQuoted(o.Project)));
    // PostgreSQL's autovacuum does not reach temporary tables, so statistics for the join on
    // supplier and item have to be gathered here, after the last change to the rows.
    AnalyzeTempTable(m_db, QString::fromLatin1(StagingTable), QStringLiteral("Spk,Item"));
    StageMilliseconds = timer.elapsed();
}

// Adds the next page to the staging table and opens the result again at the same place. Errors of
// the fetch go to the caller here, unlike in Stage.
void TSupplierOffers::DownloadMore(TQuery &result)
{
    const TOfferFetch fetch = Fetch ? Fetch : InstalledOfferFetch();
    // The page is cut from the Web text of the last successful Refresh; without one there is
    // nothing to continue.
    if (!fetch || !m_haveLast)
        return;
    // With ToRec at 100 and a PageSize of 100 the range is 101 to 200. TOP counts from the first
    // row, so the query must ask for 200, and the fetch function gets both limits to pick out the
    // new page.
    const int from = ToRec + 1;
    const int to = ToRec + PageSize;
    QString sql = m_lastTexts.Web;
    sql.replace(QLatin1Char('\n'), QLatin1Char(' '));
    sql = QStringLiteral("SELECT TOP %1").arg(to) + sql.mid(int(strlen("SELECT")));
    const QString answer = fetch(m_db, QString::fromLatin1(StagingTable), sql, from, to);
    // The range moves on only after the fetch has returned, so a failed call can be repeated for
    // the same page.
    FromRec = from;
    ToRec = to;
    OfferCount = answer.section(QLatin1Char('/'), 0, 0).trimmed().toInt();
    MoreOffers = OfferCount >= ToRec;
    AnalyzeTempTable(m_db, QString::fromLatin1(StagingTable), QStringLiteral("Spk,Item"));
    result.ReopenKeepPosition();
}

// --- row actions

void SaveSupplierItemLink(TDatabase *database, int spk, const QString &item, const QString &teur,
                          const QString &teurYm, const QString &itemNuk, const QString &remark)
{
    // The new link row and its update belong together: an exception in the second step leaves
    // before the commit.
    DbTransaction transaction(RequireConnection(database));
    // A link row is created only for a positive supplier and an item that does not start with '-',
    // the same limits under which linkedItemsList reads links. An existing row is not inserted
    // twice; the call after the insert brings it up to date in either case.
    if (spk > 0 && !item.startsWith(QLatin1Char('-'))
        && !SelectFindsRow(database, QStringLiteral("SELECT Spk FROM ItemSpkToItemNuk WHERE Spk=:Spk AND ItemSpk=:Item"),
                           {{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), item}}))
        ExecBound(database,
                  QStringLiteral("INSERT INTO ItemSpkToItemNuk (Spk,ItemSpk,ItemNuk,Teur,TeurYm,Fac) "
                                 "VALUES (:Spk,:Item,:ItemNuk,:Teur,:TeurYm,1)"),
                  {{QStringLiteral("Spk"), spk},
                   {QStringLiteral("Item"), item},
                   {QStringLiteral("ItemNuk"), itemNuk.isEmpty() ? QVariant() : QVariant(itemNuk)},
                   {QStringLiteral("Teur"), teur},
                   {QStringLiteral("TeurYm"), teurYm}});
    UpdateItemNukLink(database, QString::number(spk), item, itemNuk, remark, 1, false);
    transaction.commit();
}

void LinkSiteItemToSupplierItem(TDatabase *database, const QString &siteItem, int spk, const QString &item,
                                const QString &teur, const QString &teurYm, const QString &factorText)
{
    // The item must exist in ItemsNuk; this is checked before the transaction starts, so a refusal
    // changes nothing.
    if (!SelectFindsRow(database, QStringLiteral("SELECT Item,Teur FROM ItemsNuk WHERE Item=:Item"),
                        {{QStringLiteral("Item"), siteItem}}))
        throw NukError(LangText("Only a Nuk item can be linked. This site item is not a Nuk item.",
                                "ניתן לשייך רק לפריט נוק. פריט אתר זה אינו פריט נוק."));
    bool ok = false;
    // The conversion does not follow the user's locale: "2.5" is accepted, "2,5" is refused.
    // Writing the test below as not greater than 0 also refuses a value that is not a number, for
    // which every comparison is false.
    const double factor = factorText.trimmed().toDouble(&ok);
    // The link keeps the inverse: a factor of 0 has none.
    if (!ok || !(factor > 0))
        throw NukError(LangText("The price factor must be a number above 0", "מקדם המחיר חייב להיות מספר גדול מ-0"));
    DbTransaction transaction(RequireConnection(database));
    // A typed factor of 4 is stored as 0.25.
    SaveItemSpkToItemNuk(database, spk, item, siteItem, teur, teurYm, 1.0 / factor, false);
    transaction.commit();
}

void AddItemAlias(TDatabase *database, const QString &itemNuk, const QString &teur)
{
    const TBinds binds{{QStringLiteral("Item"), itemNuk}, {QStringLiteral("Teur"), teur}};
    // The same description may be given to an item only once; this is tested apart from the alias
    // number, which is the part that can collide below.
    if (SelectFindsRow(database, QStringLiteral("SELECT Kinuy FROM Kinuyim WHERE Item=:Item AND Teur=:Teur"), binds))
        throw NukError(LangText("An alias is already defined", "מוגדר כבר כינוי"));
    // The new number is one above the item's highest numeric alias: with 3, 7 and X1 it is 8, and
    // with none it is 1. The pattern lets through only 1 to 18 digits, so the cast to bigint can
    // neither fail on letters nor overflow.
    const QString insert = QStringLiteral(
        "INSERT INTO Kinuyim (Kinuy,Item,Teur) SELECT CAST(COALESCE(MAX(CAST(Kinuy AS bigint)),0)+1 AS varchar), "
        ":Item,:Teur FROM Kinuyim WHERE Item=:Item AND Kinuy ~ '^[0-9]{1,18}$'");
    DbConnection &connection = RequireConnection(database);
    for (int attempt = 0;; ++attempt) {
        // Another user who numbered the same alias first wins the key; this
        // one numbers again once.
        DbTransaction transaction(connection);
        // In PostgreSQL a failed statement blocks the rest of its transaction. Going back to this
        // savepoint makes it usable again, so the retry can end it properly.
        ExecSql(database, QStringLiteral("SAVEPOINT alias_number"));
        try {
            ExecBound(database, insert, binds);
        } catch (const NukError &e) {
            ExecSql(database, QStringLiteral("ROLLBACK TO SAVEPOINT alias_number"));
            // 23505 is PostgreSQL's code for a unique violation. Any other error, or a second
            // collision, goes to the caller.
            if (e.sqlState() != QLatin1String("23505") || attempt > 0)
                throw;
            // The insert has been undone, so this only ends the transaction before the loop opens
            // the next one.
            transaction.commit();
            continue;
        }
        transaction.commit();
        return;
    }
}

void RemoveItemAlias(TDatabase *database, const QString &itemNuk, const QString &teur)
{
    // Deleting an alias that does not exist is no error, unlike removing a favourite.
    ExecBound(database, QStringLiteral("DELETE FROM Kinuyim WHERE Item=:Item AND Teur=:Teur"),
              {{QStringLiteral("Item"), itemNuk}, {QStringLiteral("Teur"), teur}});
}

void AddFavouriteItem(TDatabase *database, int spk, const QString &item, const QString &teur,
                      const QString &teurYm, const QString &itemNuk, const QVariant &fac, const QString &remark)
{
    const TBinds key{{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), item}};
    // A second favourite for the same supplier and item is refused, so the stored row with its
    // remark and factor is never overwritten here.
    if (SelectFindsRow(database, QStringLiteral("SELECT Spk FROM Moadafim WHERE Spk=:Spk AND Item=:Item"), key))
        throw NukError(LangText("The item is a favourite", "פריט מועדף"));
    // An empty catalogue item or remark is stored as null, not as an empty text. Stage later
    // copies the item, factor and remark of this row over the matching offer.
    ExecBound(database,
              QStringLiteral("INSERT INTO Moadafim (Spk,Item,Teur,TeurYm,ItemNuk,Fac,Rem,InKblList) "
                             "VALUES (:Spk,:Item,:Teur,:TeurYm,:ItemNuk,:Fac,:Rem,0)"),
              {{QStringLiteral("Spk"), spk},
               {QStringLiteral("Item"), item},
               {QStringLiteral("Teur"), teur},
               {QStringLiteral("TeurYm"), teurYm},
               {QStringLiteral("ItemNuk"), itemNuk.isEmpty() ? QVariant() : QVariant(itemNuk)},
               {QStringLiteral("Fac"), fac.isNull() ? QVariant() : fac},
               {QStringLiteral("Rem"), remark.isEmpty() ? QVariant() : QVariant(remark)}});
}

void RemoveFavouriteItem(TDatabase *database, int spk, const QString &item)
{
    // ExecBound gives the number of deleted rows, so one statement both removes the favourite and
    // tells whether there was one.
    if (ExecBound(database, QStringLiteral("DELETE FROM Moadafim WHERE Spk=:Spk AND Item=:Item"),
                  {{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), item}})
        == 0)
        throw NukError(LangText("The item is not a favourite", "פריט לא מועדף"));
}

// Works in two steps: the latest invoice date and the latest order date are found first, then the
// row at the newer of the two is read. An invoice line whose header is missing has no date and
// cannot win.
TLastSupplierPrice GetLastSupplierPrice(TDatabase *database, int spk, const QString &item)
{
    const TBinds key{{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), item}};
    // Takes the place of a missing date, so the comparison also works when only one side has a
    // date.
    const QDateTime none(QDate(1900, 1, 1), QTime(0, 0));
    QDateTime invoice = SelectBound(database,
                                    QStringLiteral("SELECT Max(b.Tar) as Tar FROM HmDet a LEFT OUTER JOIN Hm b ON "
                                                   "(a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm) WHERE a.Item=:Item AND "
                                                   "a.Spk=:Spk"),
                                    QStringLiteral("Tar"), key)
                            .toDateTime();
    QDateTime order = SelectBound(database,
                                  QStringLiteral("SELECT Max(TarOrder) as Tar FROM Zudevu WHERE ItemSpk=:Item AND Spk=:Spk"),
                                  QStringLiteral("Tar"), key)
                          .toDateTime();
    if (!invoice.isValid())
        invoice = none;
    if (!order.isValid())
        order = none;
    auto q = CreateSpeedQuery(database);
    TLastSupplierPrice last;
    // On equal dates the order wins. When neither side has a date the order select is used too; it
    // finds no row, and the function returns without setting Found.
    last.FromInvoice = invoice > order;
    // The date is bound like the supplier and the item.
    if (last.FromInvoice)
        q->SQL << QStringLiteral("SELECT a.Pr,a.Spk,a.Hm,COALESCE(a.ForcedPrc,CASE WHEN COALESCE(a.Prc,0)<"
                                 "COALESCE(a.PrcMugash,0) THEN COALESCE(a.Prc,0) ELSE COALESCE(a.PrcMugash,0) END) as "
                                 "Prc,b.Tar FROM HmDet a LEFT OUTER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND "
                                 "a.Hm=b.Hm) WHERE a.Item=:Item AND a.Spk=:Spk AND b.Tar=:Tar ORDER BY a.Pr,a.Hm,a.Ln");
    else
        q->SQL << QStringLiteral("SELECT Pr,Spk,CAST(SpkOrder as varchar(10)) as Hm,Prc,TarOrder as Tar FROM Zudevu "
                                 "WHERE ItemSpk=:Item AND Spk=:Spk AND TarOrder=:Tar ORDER BY Ord DESC");
    // Both selects use the same three parameters and the same column names, so binding and reading
    // are written once. An invoice line's price is its ForcedPrc, else the lower of Prc and
    // PrcMugash: 12 and 10 give 10.
    q->ParamByName(QStringLiteral("Item")).SetAsString(item);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(last.FromInvoice ? invoice : order);
    q->Open();
    // Only the first row is read. Several orders of that date give the one with the highest Ord;
    // several invoice lines give the first by project, invoice and line.
    if (q->Eof())
        return last;
    last.Found = true;
    last.Pr = q->FieldByName(QStringLiteral("Pr")).AsString();
    last.Number = q->FieldByName(QStringLiteral("Hm")).AsString();
    last.Prc = q->FieldByName(QStringLiteral("Prc")).AsFloat();
    last.Tar = q->FieldByName(QStringLiteral("Tar")).AsDateTime();
    return last;
}

// Decides by the file name's extension alone; the file is not opened.
bool IsDataSheetDocument(const QString &path)
{
    static const QSet<QString> documents{
        QStringLiteral("pdf"),  QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("csv"),  QStringLiteral("txt"),  QStringLiteral("rtf"),
        QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("ppt"),  QStringLiteral("pptx"),
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("bmp"),  QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("dwg"),
        QStringLiteral("dxf"),  QStringLiteral("dwf")};
    // Both kinds of slash are cut, so "C:\sheets\Pump.PDF" and "sheets/Pump.PDF" give "Pump.PDF".
    const QString name = path.trimmed().section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension counts, in either case: "Pump.PDF" is accepted, "pump.pdf.exe" is
    // not. The dot must not be the first character, so a file named just ".pdf" is refused, as is
    // a name without a dot.
    return dot > 0 && documents.contains(name.mid(dot + 1).toLower());
}

// The caller must bind Item and Spk, and Pr as well when projectOnly is set; otherwise the text
// has no Pr parameter.
QString PriceHistorySql(bool projectOnly)
{
    // The same price rule as in GetLastSupplierPrice; a change in one needs the other changed too,
    // or the history and the last price would disagree.
    const QString line = QStringLiteral("COALESCE(a.ForcedPrc,CASE WHEN COALESCE(a.Prc,0)<COALESCE(a.PrcMugash,0) THEN "
                                        "COALESCE(a.Prc,0) ELSE COALESCE(a.PrcMugash,0) END)");
    // Gives one row per price with the first date it was used, newest first. A price found in both
    // invoices and orders is one row with the invoice date: 10 ordered on 1 March and invoiced on
    // 5 March shows 5 March. A price that occurs only in orders has a null PrcHm.
    return QStringLiteral("SELECT a.Prc as PrcHm,COALESCE(a.Prc,b.Prc) as Prc,COALESCE(a.Tar,b.Tar) as Tar FROM\n"
                          "(SELECT %1 as Prc,MIN(b.Tar) as Tar FROM HmDet a LEFT OUTER JOIN Hm b ON (a.Pr=b.Pr AND "
                          "a.Spk=b.Spk AND a.Hm=b.Hm) WHERE a.Item=:Item AND a.Spk=:Spk%2 GROUP BY %1) a\n"
                          "FULL JOIN\n"
                          "(SELECT Prc,MIN(TarOrder) as Tar FROM Zudevu WHERE ItemSpk=:Item AND Spk=:Spk%3 GROUP BY "
                          "Prc) b ON (a.Prc=b.Prc)\n"
                          "ORDER BY Tar DESC")
        .arg(line, projectOnly ? QStringLiteral(" AND a.Pr=:Pr") : QString(),
             projectOnly ? QStringLiteral(" AND Pr=:Pr") : QString());
}
