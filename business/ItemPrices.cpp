/*
 * Finds a supplier item's description, main item, factor, price and expense item, and maintains
 * the links between supplier items and main items. An item starting with "-" is read from the
 * local price list, any other from the maker's server; local links, preferred items and contracts
 * then override that in a fixed order. GetItemSpkData does this for one item and
 * GetItemSpkDataOfKeys for many through a staged table, so a change of the rules in one has to be
 * made in the other. Server look-ups share one process-wide state, which pauses them after a
 * failure.
 */
#include "ItemPrices.h"

#include "BoundSelect.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "core/data/ConnectionSetup.h"
#include "platform/db/PgCopy.h"
#include "platform/base/NukError.h"

#include <QDebug>
#include <QHash>
#include <QElapsedTimer>

namespace {

// The price expressions run on two servers, which differ here in the name of the current time and
// of the Null replacement.
enum class Dialect { Local, MakerServer };

// The value while the switch date is Null or still to come, the next value
// from then on.
QString currentValue(Dialect dialect, const QString &value, const QString &next, const QString &from)
{
    const QString now = dialect == Dialect::Local ? QStringLiteral("LOCALTIMESTAMP") : QStringLiteral("GETDATE()");
    // The strings are filled in by a single arg call, so a percent sign inside one of them is not
    // taken for a place marker. At the switch date itself the next value already applies.
    return QStringLiteral("(CASE WHEN %3 IS NULL OR %3>%4 THEN %1 ELSE %2 END)").arg(value, next, from, now);
}

// Needs the aliases a and g of priceListFrom. With Const=1 the customer's own price stands as it
// is; otherwise the item's price is reduced by the percentage: 200 with 15 gives 200*(100-15)/100
// = 170. Without a customer row Const is Null, so the second branch runs with 0 percent. The
// item's price and the percentage each switch on their own date.
QString priceAfterDiscount(Dialect dialect)
{
    const QString isNull = dialect == Dialect::Local ? QStringLiteral("COALESCE") : QStringLiteral("IsNull");
    return QStringLiteral("(CASE WHEN g.Const=1 THEN ") + currentValue(dialect, "g.Prc", "g.NextPrc", "g.FromDate")
           + QStringLiteral(" ELSE ") + currentValue(dialect, "a.Prc", "a.NextPrc", "a.FromDate") + QStringLiteral("*(100-")
           + isNull + QLatin1Char('(') + currentValue(dialect, "g.Han", "g.NextHan", "g.FromDate")
           + QStringLiteral(",0))/100 END)");
}

// itemTerm: the item as the statement names it (a quoted code, or a
// column of a staged table).
QString priceListFrom(const QString &itemTerm, int spk, int customerNumber)
{
    // The text ends inside the WHERE clause, so a caller may append a further AND condition. The
    // item goes in last, because a "%1" within its text would otherwise be replaced by a later
    // arg.
    return QStringLiteral(" FROM ItemsSpk a LEFT OUTER JOIN YmSpk b ON (a.Spk=b.Spk AND a.Ym=b.Ym)"
                          " LEFT OUTER JOIN PrcList g ON (a.Spk=g.Spk AND a.Item=g.Item AND g.Kbl=%1)"
                          " WHERE a.Spk=%2 AND a.Item=%3")
        .arg(customerNumber)
        .arg(spk)
        .arg(itemTerm);
}

// The remote query takes nothing but a statement text, so the item is written into it as a literal
// instead of being bound.
QString quoted(const QString &item)
{
    return QLatin1Char('\'') + SqlEscape(item) + QLatin1Char('\'');
}

// Empty or unreadable text gives 0, which is how missing parts of the server's answer become
// zeros.
double toNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// How a contract's statement names the item, supplier, price date and
// project: parameters for one item, a staged table's columns for many.
struct TKeyTerms {
    // The defaults suit a single look-up with bound parameters. The batch replaces all but Spk, as
    // its keys share one supplier.
    QString Item = QStringLiteral(":Item");
    QString Spk = QStringLiteral(":Spk");
    QString Tar = QStringLiteral(":Tar");
    QString Pr = QStringLiteral(":Pr");
};

// A contract's price of the item: its latest price up to the price date,
// raised by its index's latest value (up to the index date when given) over
// the base value.
QString contractPriceSql(const QString &table, const QString &priceTable, bool project, bool indexDate,
                         const TKeyTerms &terms = {})
{
    // A price of 50 with a base value of 100 and a latest index value of 110 gives 110/100*50 =
    // 55; without an index the multiplier is 1. When no price is dated up to the price date, the
    // row is still found but its Prc is Null. The parameter IndexTar exists only with indexDate,
    // and a project condition only with project, so callers must bind to match.
    return QStringLiteral("SELECT Item,ItemNuk,Fac,(CASE WHEN Mdd Is Null THEN 1 ELSE (SELECT Val FROM MddVal WHERE "
                          "Mdd=%1.Mdd%3 ORDER BY Tar DESC LIMIT 1)/MddVal END)*(SELECT Prc FROM %2 x WHERE "
                          "x.Spk=%1.Spk AND x.Item=%1.Item%4 AND x.Tar<=%6 ORDER BY x.Tar DESC LIMIT 1) as Prc "
                          "FROM %1 WHERE Item=%7 AND Spk=%8%5")
        .arg(table, priceTable, indexDate ? QStringLiteral(" AND Tar<=:IndexTar") : QString(),
             project ? QStringLiteral(" AND x.Pr=") + table + QStringLiteral(".Pr") : QString(),
             project ? QStringLiteral(" AND Pr=") + terms.Pr : QString(), terms.Tar, terms.Item, terms.Spk);
}

// Each look-up of a server that does not answer waits its whole time-out;
// after one such look-up the others of the next minutes go without it.
constexpr qint64 kQuietAfterNoAnswerMs = 5 * 60 * 1000;

// Kept across look-ups, so that one failed call spares the following ones the wait and the user is
// told once.
struct MakerServerState {
    QElapsedTimer sinceNoAnswer; // invalid: answered, or never asked
    // Set by TakeMakerServerNotice and cleared by ResetMakerServerState; a later successful answer
    // does not clear it.
    bool told = false;
};

// One instance for the whole process, whichever remote query or database a look-up uses.
MakerServerState &makerServerState()
{
    static MakerServerState state;
    return state;
}

// A catalogue item's price-list data from the maker's server (which speaks
// its own dialect; the item is a quoted literal there too).
void catalogueData(const TRemoteSqlQuery &remoteQuery, const QString &item, int spk, int customerNumber,
                   TItemSpkData &data)
{
    // The five values come back as one tab-separated text. Each is guarded against Null, since a
    // single Null would make the whole joined text Null and lose the other four.
    const QString sql =
        QStringLiteral(" SELECT (IsNull(a.Teur,'')+CHAR(9)+IsNull(b.Teur,'')+CHAR(9)+IsNull(a.ItemNuk,'')+CHAR(9)"
                       "+IsNull(Cast(a.Fac as varchar(20)),'')+CHAR(9)+IsNull(Cast(")
        + priceAfterDiscount(Dialect::MakerServer) + QStringLiteral(" as varchar(20)),'')) as Result")
        + priceListFrom(quoted(item), spk, customerNumber);
    // A maker's server that does not answer (none on this network, or
    // down) leaves the catalogue's data empty: the typed code stays and
    // the local data below still apply, instead of the line losing it.
    QString answer;
    MakerServerState &server = makerServerState();
    // Asks when there was no failure or the last one is over five minutes old. Within that time
    // the item is marked as unanswered at once, without a call.
    if (server.sinceNoAnswer.isValid() && !server.sinceNoAnswer.hasExpired(kQuietAfterNoAnswerMs)) {
        data.CatalogueUnanswered = true;
    } else {
        try {
            // The query passed in goes first, then the installed one. If neither exists, the
            // stand-by returns an empty text without raising, so this does not count as an
            // unanswered server.
            answer = remoteQuery ? remoteQuery(sql) : MakerServerQuery()(sql);
            server.sinceNoAnswer.invalidate();
        } catch (const NukError &e) {
            qWarning().noquote() << "The maker's server did not answer the item look-up:" << e.message();
            data.CatalogueUnanswered = true;
            // Started after the failed call returns, so the time spent waiting is not taken off
            // the five minutes.
            server.sinceNoAnswer.start();
        }
    }
    // Tokens are numbered from 1 in the order of the select above. After a failure the answer is
    // empty, which leaves the texts empty and the numbers 0.
    data.Teur = GetToken(answer, QStringLiteral("\t"), 1);
    data.TeurYm = GetToken(answer, QStringLiteral("\t"), 2);
    data.ItemNuk = GetToken(answer, QStringLiteral("\t"), 3);
    data.Fac = toNumber(GetToken(answer, QStringLiteral("\t"), 4));
    data.Prc = toNumber(GetToken(answer, QStringLiteral("\t"), 5));
}

// An invalid QVariant stands for Null. In a condition such as Item=:Item a Null matches no row, so
// an update for an empty item changes nothing.
QVariant nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Held in a function-local static, so it is built on first use and does not depend on the start-up
// order of other files.
TRemoteSqlQuery &installedMakerServerQuery()
{
    static TRemoteSqlQuery query;
    return query;
}


} // namespace

// Replaces the query used when a look-up is given none; an empty one brings back the silent
// stand-by of MakerServerQuery.
void InstallMakerServerQuery(TRemoteSqlQuery query)
{
    installedMakerServerQuery() = std::move(query);
}

// The result can be called without a check, since an empty answer takes the place of a missing
// query.
TRemoteSqlQuery MakerServerQuery()
{
    if (installedMakerServerQuery())
        return installedMakerServerQuery();
    return [](const QString &) { return QString(); };
}

// Fills data in steps, from the weakest source to the strongest, and looks up the expense item
// last. An empty item skips the price list and the server but still goes through the later steps.
void GetItemSpkData(TDatabase *database, const TRemoteSqlQuery &remoteQuery, const QString &item, int spk,
                    int customerNumber, const QString &project, const QDateTime &date, TItemSpkData &data)
{
    // The leading "-" marks an item of the local price list; the server is not asked for it.
    if (item.startsWith(QLatin1Char('-'))) {
        auto q = NewSpeedQuery(database);
        q->SQL << QStringLiteral("SELECT a.Teur,b.Teur as TeurYm,a.ItemNuk,a.Fac,") + priceAfterDiscount(Dialect::Local)
                      + QStringLiteral(" as PrcAfterHan") + priceListFrom(quoted(item), spk, customerNumber);
        q->Open();
        data.Teur = q->FieldByName(QStringLiteral("Teur")).AsString();
        data.TeurYm = q->FieldByName(QStringLiteral("TeurYm")).AsString();
        data.ItemNuk = q->FieldByName(QStringLiteral("ItemNuk")).AsString();
        data.Fac = q->FieldByName(QStringLiteral("Fac")).AsFloat();
        data.Prc = q->FieldByName(QStringLiteral("PrcAfterHan")).AsFloat();
    } else if (!item.isEmpty()) {
        catalogueData(remoteQuery, item, spk, customerNumber, data);
    }

    const TBinds keys{{QStringLiteral("Item"), item}, {QStringLiteral("Spk"), spk}};
    // Without a row, what earlier steps found stays. With one, main item and factor are replaced
    // together, even by empty values, so the factor belongs to the main item it came with.
    const auto overrideFrom = [&](const QString &sql, const TBinds &binds, bool withPrice) {
        auto q = NewSpeedQuery(database);
        q->SQL << sql;
        for (const auto &[name, value] : binds)
            q->ParamByName(name).SetValue(value);
        q->Open();
        if (q->Eof())
            return;
        data.ItemNuk = q->FieldByName(QStringLiteral("ItemNuk")).AsString();
        data.Fac = q->FieldByName(QStringLiteral("Fac")).AsFloat();
        if (withPrice)
            data.Prc = q->FieldByName(QStringLiteral("Prc")).AsFloat();
    };
    // The order decides: link, preferred item, general contract, project contract, each overriding
    // the one before. The first two have no price, so a list price of 100 stays until a contract
    // sets, say, 90 and the project's contract 85.
    overrideFrom(QStringLiteral("SELECT ItemSpk,ItemNuk,Fac FROM ItemSpkToItemNuk WHERE ItemSpk=:Item AND Spk=:Spk"),
                 keys, false);
    overrideFrom(QStringLiteral("SELECT Item,ItemNuk,Fac FROM Moadafim WHERE Item=:Item AND Spk=:Spk"), keys, false);
    TBinds dated = keys;
    dated.emplace_back(QStringLiteral("Tar"), date);
    overrideFrom(contractPriceSql(QStringLiteral("HozComp"), QStringLiteral("HozCompPrc"), false, false), dated, true);
    // Added only now, because the statement for the general contract has no project parameter.
    dated.emplace_back(QStringLiteral("Pr"), project);
    overrideFrom(contractPriceSql(QStringLiteral("HozPr"), QStringLiteral("HozPrPrc"), true, false), dated, true);

    TMashData mash;
    // Must follow the overrides, as it searches by the final main item and divides by its factor.
    GetItemMashData(database, data.ItemNuk, item, data.Fac, spk, mash);
    data.Mash = mash.Mash;
    data.MashFac = mash.Fac;
}

// Gives the same data as GetItemSpkData for many keys in one local query, with one result per key
// in the order given. Repeated keys are worked out once, and the maker's server is asked at most
// once per distinct item.
QList<TItemSpkData> GetItemSpkDataOfKeys(TDatabase *database, const TRemoteSqlQuery &remoteQuery, int spk,
                                         int customerNumber, const QList<TItemSpkKey> &keys)
{
    // The distinct keys, and the catalogue's data of each distinct catalogue
    // item (it depends on neither project nor date).
    QHash<QString, int> keyIndex;
    // For each given key its position among the distinct ones; used at the end to spread the
    // results out again.
    QList<int> keyOf;
    QList<TItemSpkKey> distinct;
    QHash<QString, TItemSpkData> catalogue;
    for (const TItemSpkKey &key : keys) {
        // The zero characters keep the parts apart: item "A" with project "BC" must not meet item
        // "AB" with project "C". An invalid date leaves its part empty.
        const QString text = key.Item + QChar(0) + key.Project + QChar(0)
                             + (key.Date.isValid() ? QString::number(key.Date.toMSecsSinceEpoch()) : QString());
        auto found = keyIndex.constFind(text);
        if (found == keyIndex.constEnd()) {
            found = keyIndex.insert(text, int(distinct.size()));
            distinct << key;
            // Local and empty items are not sent to the server, as in the single look-up. The
            // indexing creates the entry that is filled, so the next key with this item finds it
            // even after a failed call.
            if (!key.Item.startsWith(QLatin1Char('-')) && !key.Item.isEmpty() && !catalogue.contains(key.Item))
                catalogueData(remoteQuery, key.Item, spk, customerNumber, catalogue[key.Item]);
        }
        keyOf << found.value();
    }
    // Indexed by the number written to column K, which ties each result row to its key.
    QList<TItemSpkData> data(distinct.size());
    if (!distinct.isEmpty()) {
        QByteArray copy;
        for (int k = 0; k < distinct.size(); ++k) {
            const TItemSpkKey &key = distinct.at(k);
            copy += QByteArray::number(k) + '\t';
            PgCopy::AppendText(copy, key.Item);
            copy += '\t';
            PgCopy::AppendText(copy, key.Project);
            copy += '\t';
            // \N is the Null of the COPY text format. With a Null date no contract price compares
            // as due, so a contract found for the key has a Null price.
            if (key.Date.isValid())
                copy += key.Date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
            else
                copy += "\\N";
            copy += key.Item.startsWith(QLatin1Char('-')) ? "\tt\t" : "\tf\t";
            // The server's main item is staged because the query below needs it to find the
            // expense item. Local items are not in the hash and get an empty text.
            PgCopy::AppendText(copy, catalogue.value(key.Item).ItemNuk);
            copy += '\n';
        }
        CreateTempTable(database, QStringLiteral("ItemSpkKeys"),
                        QStringLiteral("K integer,KItem text,KPr text,KTar timestamp(3),KLocal boolean,KItemNuk text"),
                        QStringLiteral("K"));
        // The whole text is handed over in one piece; returning false ends the supply.
        PgCopy::In(RequireConnection(database),
                   QStringLiteral("COPY ItemSpkKeys (K,KItem,KPr,KTar,KLocal,KItemNuk) FROM STDIN"),
                   [&copy](QByteArray &piece) {
                       piece = copy;
                       return false;
                   });
        // PostgreSQL's autovacuum does not reach temporary tables, so without this the planner
        // would have no statistics for the joins.
        AnalyzeTempTable(database, QStringLiteral("ItemSpkKeys"));
        // Each table as the single look-up reads it: the price list for
        // local items, the link, preferred items and both contracts by the
        // item (contract prices at the key's date), the expense item by the
        // main item those leave, else by the item's latest invoice or note
        // line.
        TKeyTerms terms;
        terms.Item = QStringLiteral("k.KItem");
        terms.Tar = QStringLiteral("k.KTar");
        terms.Pr = QStringLiteral("k.KPr");
        // DISTINCT ON keeps the first row per item in the given order, so the sort by header date,
        // newest first, picks the latest line. Lines without a dated header come last and win only
        // when there is nothing else. The list of staged items keeps the search from covering
        // every line of the supplier.
        const auto latestLines = [](const QString &lines, const QString &headers, const QString &key) -> QString {
            return QStringLiteral("(SELECT DISTINCT ON (a.Item) a.Item,a.Mash,a.Fac FROM ") + lines
                   + QStringLiteral(" a LEFT OUTER JOIN ") + headers
                   + QStringLiteral(" b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.") + key + QStringLiteral("=b.") + key
                   + QStringLiteral(") WHERE a.Spk=:Spk AND a.Mash Is Not Null AND a.Item IN (SELECT KItem FROM "
                                    "ItemSpkKeys) ORDER BY a.Item,b.Tar Desc NULLS LAST)");
        };
        auto q = NewSpeedQuery(database);
        // The Found columns tell a missing row from one whose values are Null, as the outer joins
        // make both look alike. The CASE that picks the main item for the expense-item join tests
        // the strongest source first, the mirror image of the overrides in the loop below; both
        // must name the same winner, or the expense item would belong to another main item than
        // the one returned.
        q->SQL << QStringLiteral("SELECT k.K,l.Teur as LTeur,l.TeurYm as LTeurYm,l.ItemNuk as LItemNuk,l.Fac as LFac,"
                                 "l.PrcAfterHan as LPrc,li.ItemSpk Is Not Null as LiFound,li.ItemNuk as LiItemNuk,"
                                 "li.Fac as LiFac,mo.Item Is Not Null as MoFound,mo.ItemNuk as MoItemNuk,mo.Fac as MoFac,"
                                 "hc.Item Is Not Null as HcFound,hc.ItemNuk as HcItemNuk,hc.Fac as HcFac,hc.Prc as HcPrc,"
                                 "hp.Item Is Not Null as HpFound,hp.ItemNuk as HpItemNuk,hp.Fac as HpFac,hp.Prc as HpPrc,"
                                 "n.Mash as NMash,n.Fac as NFac,h.Item Is Not Null as HFound,h.Mash as HMash,"
                                 "h.Fac as HFac,t.Item Is Not Null as TFound,t.Mash as TMash,t.Fac as TFac "
                                 "FROM ItemSpkKeys k")
               << QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT a.Teur,b.Teur as TeurYm,a.ItemNuk,a.Fac,")
                      + priceAfterDiscount(Dialect::Local) + QStringLiteral(" as PrcAfterHan")
                      + priceListFrom(QStringLiteral("k.KItem"), spk, customerNumber)
                      + QStringLiteral(" AND k.KLocal) l ON true")
               << QStringLiteral("LEFT OUTER JOIN ItemSpkToItemNuk li ON (li.ItemSpk=k.KItem AND li.Spk=:Spk)")
               << QStringLiteral("LEFT OUTER JOIN Moadafim mo ON (mo.Item=k.KItem AND mo.Spk=:Spk)")
               << QStringLiteral("LEFT OUTER JOIN LATERAL (")
                      + contractPriceSql(QStringLiteral("HozComp"), QStringLiteral("HozCompPrc"), false, false, terms)
                      + QStringLiteral(") hc ON true")
               << QStringLiteral("LEFT OUTER JOIN LATERAL (")
                      + contractPriceSql(QStringLiteral("HozPr"), QStringLiteral("HozPrPrc"), true, false, terms)
                      + QStringLiteral(") hp ON true")
               << QStringLiteral("LEFT OUTER JOIN ItemsNukToMash n ON (n.Item=COALESCE(CASE WHEN hp.Item Is Not Null "
                                 "THEN hp.ItemNuk WHEN hc.Item Is Not Null THEN hc.ItemNuk WHEN mo.Item Is Not Null THEN "
                                 "mo.ItemNuk WHEN li.ItemSpk Is Not Null THEN li.ItemNuk WHEN k.KLocal THEN l.ItemNuk "
                                 "ELSE k.KItemNuk END,''))")
               << QStringLiteral("LEFT OUTER JOIN ") + latestLines(QStringLiteral("HmDet"), QStringLiteral("Hm"),
                                                                  QStringLiteral("Hm"))
                      + QStringLiteral(" h ON (h.Item=k.KItem)")
               << QStringLiteral("LEFT OUTER JOIN ") + latestLines(QStringLiteral("TmDet"), QStringLiteral("Tm"),
                                                                  QStringLiteral("Tm"))
                      + QStringLiteral(" t ON (t.Item=k.KItem)");
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->Open();
        const auto text = [&q](const QByteArray &name) { return q->FieldByName(QString::fromLatin1(name)).AsString(); };
        const auto number = [&q](const QByteArray &name) { return q->FieldByName(QString::fromLatin1(name)).AsFloat(); };
        const auto isNull = [&q](const QByteArray &name) { return q->FieldByName(QString::fromLatin1(name)).IsNull(); };
        const auto found = [&q](const QByteArray &name) { return q->FieldByName(QString::fromLatin1(name)).AsBoolean(); };
        for (; !q->Eof(); q->Next()) {
            // The query has no ORDER BY, so K and not the row's place says which key it answers.
            const int k = int(q->FieldByName(QStringLiteral("K")).AsInteger());
            const QString &item = distinct.at(k).Item;
            TItemSpkData &d = data[k];
            if (item.startsWith(QLatin1Char('-'))) {
                d.Teur = text("LTeur");
                d.TeurYm = text("LTeurYm");
                d.ItemNuk = text("LItemNuk");
                d.Fac = number("LFac");
                d.Prc = number("LPrc");
            } else if (!item.isEmpty()) {
                // Copies the whole entry, including the mark that the server did not answer.
                d = catalogue.value(item);
            }
            // In the single look-up's order, each found row overriding.
            if (found("LiFound")) {
                d.ItemNuk = text("LiItemNuk");
                d.Fac = number("LiFac");
            }
            if (found("MoFound")) {
                d.ItemNuk = text("MoItemNuk");
                d.Fac = number("MoFac");
            }
            if (found("HcFound")) {
                d.ItemNuk = text("HcItemNuk");
                d.Fac = number("HcFac");
                d.Prc = number("HcPrc");
            }
            if (found("HpFound")) {
                d.ItemNuk = text("HpItemNuk");
                d.Fac = number("HpFac");
                d.Prc = number("HpPrc");
            }
            d.MashFac = 1;
            if (!isNull("NMash")) {
                d.Mash = text("NMash");
                // With 12 for the expense item's link and 4 for the main item the result is 12/4 =
                // 3. A factor of 0 or a Null leaves 1 and avoids the division.
                if (!isNull("NFac") && d.Fac != 0)
                    d.MashFac = number("NFac") / d.Fac;
            } else {
                // Only reached when the main item has no expense item. Invoice lines go before
                // note lines, and the first one found ends the search.
                for (const char *line : {"H", "T"}) {
                    const QByteArray prefix(line);
                    if (!found(prefix + "Found"))
                        continue;
                    d.Mash = text(prefix + "Mash");
                    // A line's factor already applies to the supplier's item, so it is taken as it
                    // is and not divided.
                    if (!isNull(prefix + "Fac"))
                        d.MashFac = number(prefix + "Fac");
                    break;
                }
            }
        }
        // Frees the name, so that the next batch on this connection can create the table again.
        DropTempTable(database, QStringLiteral("ItemSpkKeys"));
    }
    QList<TItemSpkData> result;
    result.reserve(keys.size());
    // Goes over the keys as given, so duplicates receive a copy each and the result is as long as
    // the input.
    for (const int k : keyOf)
        result << data.at(k);
    return result;
}

// Returns the text on the first call and an empty one after that, until ResetMakerServerState. It
// does not check whether a look-up really failed; the mark CatalogueUnanswered in the item's data
// tells the caller that.
QString TakeMakerServerNotice()
{
    MakerServerState &server = makerServerState();
    if (server.told)
        return {};
    server.told = true;
    return LangText("The maker's document server did not answer the item look-up: the catalogue's description and "
                    "price were not filled in. The item codes and your own data were kept; fill in what is missing.",
                    "שרת המסמכים של היצרן לא ענה לחיפוש הפריט: התיאור והמחיר מהקטלוג לא מולאו. קודי הפריטים "
                    "והנתונים המקומיים נשמרו; יש להשלים את החסר.");
}

// Clears the pause as well as the told mark, so the next look-up asks the server again and a new
// failure can be reported.
void ResetMakerServerState()
{
    makerServerState() = MakerServerState{};
}

// Searches three places and stops at the first hit: the main item's link, the supplier item's
// latest invoice line, then its latest note line. If all fail, the expense item is empty and the
// factor 1.
void GetItemMashData(TDatabase *database, const QString &itemNuk, const QString &itemSpk, double itemNukFac, int spk,
                     TMashData &data)
{
    data.Fac = 1;
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Mash,Fac FROM ItemsNukToMash WHERE Item=:Item");
    q->ParamByName(QStringLiteral("Item")).SetAsString(itemNuk);
    q->Open();
    // A link row whose expense item is Null counts as no link, and the search goes on with the
    // lines.
    if (!q->FieldByName(QStringLiteral("Mash")).IsNull() && !q->Eof()) {
        data.Mash = q->FieldByName(QStringLiteral("Mash")).AsString();
        // Converts from the supplier's item through the main item: 12 in the link over 4 for the
        // main item gives 3. Without either value the factor stays 1.
        if (!q->FieldByName(QStringLiteral("Fac")).IsNull() && itemNukFac != 0)
            data.Fac = q->FieldByName(QStringLiteral("Fac")).AsFloat() / itemNukFac;
        return;
    }
    // Uses the query object of the first search again, so both its text and its parameters are
    // replaced. Lines without an expense item are passed over, even if they are newer.
    const auto latestLine = [&](const QString &lines, const QString &headers, const QString &key) {
        q->SQL = QStringList{QStringLiteral("SELECT a.Mash,a.Fac FROM ") + lines + QStringLiteral(" a LEFT OUTER JOIN ")
                             + headers + QStringLiteral(" b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.") + key
                             + QStringLiteral("=b.") + key
                             + QStringLiteral(") WHERE a.Item=:ItemSpk AND a.Spk=:Spk AND a.Mash Is Not Null "
                                              "ORDER BY b.Tar Desc NULLS LAST LIMIT 1")};
        // The first statement's parameter Item does not occur in this one, which names ItemSpk and
        // Spk.
        q->Parameters.Clear();
        q->ParamByName(QStringLiteral("ItemSpk")).SetAsString(itemSpk);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->Open();
        if (q->Eof())
            return false;
        data.Mash = q->FieldByName(QStringLiteral("Mash")).AsString();
        if (!q->FieldByName(QStringLiteral("Fac")).IsNull())
            data.Fac = q->FieldByName(QStringLiteral("Fac")).AsFloat();
        return true;
    };
    if (latestLine(QStringLiteral("HmDet"), QStringLiteral("Hm"), QStringLiteral("Hm")))
        return;
    // Clears a value the caller's structure may still hold from before, so a failed search does
    // not look like a hit.
    if (!latestLine(QStringLiteral("TmDet"), QStringLiteral("Tm"), QStringLiteral("Tm")))
        data.Mash.clear();
}

// The project's contract goes before the general one. Unlike the item look-ups above, the index is
// taken at a date of its own instead of its latest value. Without any contract the price is 0.
double GetContractItemPrice(TDatabase *database, int spk, const QString &item, const QString &project,
                            const QDateTime &priceDate, const QDateTime &indexDate)
{
    TBinds binds{{QStringLiteral("Item"), item},
                 {QStringLiteral("Spk"), spk},
                 {QStringLiteral("Tar"), priceDate},
                 {QStringLiteral("IndexTar"), indexDate}};
    double price = SelectBound(database, contractPriceSql(QStringLiteral("HozComp"), QStringLiteral("HozCompPrc"), false, true),
                               QStringLiteral("Prc"), binds)
                       .toDouble();
    // Bound after the first statement has run, since that one has no project parameter.
    binds.emplace_back(QStringLiteral("Pr"), project);
    const QString projectSql = contractPriceSql(QStringLiteral("HozPr"), QStringLiteral("HozPrPrc"), true, true);
    // Tests for the row and not for the price: a project contract without a price due by the date
    // gives 0 and does not fall back to the general contract's price.
    if (SelectFindsRow(database, projectSql, binds))
        price = SelectBound(database, projectSql, QStringLiteral("Prc"), binds).toDouble();
    return price;
}

double GetFrameContractItemPrice(TDatabase *database, int spk, const QString &item, const QString &frameNumber)
{
    // The price is read as stored, with no date or index applied; no matching row gives 0.
    return SelectBound(database, QStringLiteral("SELECT Prc FROM HozMisgeretDet WHERE Spk=:Spk AND Num=:Num AND Item=:Item"),
                       QStringLiteral("Prc"),
                       {{QStringLiteral("Spk"), spk}, {QStringLiteral("Num"), frameNumber}, {QStringLiteral("Item"), item}})
        .toDouble();
}

// For statements built elsewhere: they must use alias a for ItemsSpk and g for PrcList, as
// priceListFrom does.
QString SqlPriceListPrice(bool makerServer)
{
    return priceAfterDiscount(makerServer ? Dialect::MakerServer : Dialect::Local);
}

// Writes main item, remark and factor to every table that holds this supplier item, so the tables
// keep agreeing. It changes existing rows only and adds none.
void UpdateItemNukLink(TDatabase *database, const QString &spk, const QString &item, const QString &itemNuk,
                       const QString &remark, double fac, bool facIsNull)
{
    // Stands apart from the loop because this table calls its item column ItemSpk, not Item.
    QStringList lines{QStringLiteral(
        "UPDATE ItemSpkToItemNuk SET ItemNuk=:ItemNuk,Rem=:Rem,Fac=:Fac WHERE ItemSpk=:Item AND Spk=:Spk")};
    for (const char *table : {"Moadafim", "HozPr", "HozComp", "ItemsSpk", "HozMisgeretDet"})
        lines << QStringLiteral("UPDATE %1 SET ItemNuk=:ItemNuk,Rem=:Rem,Fac=:Fac WHERE Item=:Item AND Spk=:Spk")
                     .arg(QLatin1String(table));
    // The supplier code arrives as text; the tables hold it as a number.
    bool ok = false;
    // " 17 " becomes 17. A text that is no whole number is bound as Null, which matches no row, so
    // nothing is updated.
    const int code = spk.trimmed().toInt(&ok);
    ExecBoundEach(database, lines,
              {{QStringLiteral("Spk"), ok ? QVariant(code) : QVariant()},
               {QStringLiteral("Item"), nullIfEmpty(item)},
               {QStringLiteral("ItemNuk"), nullIfEmpty(itemNuk)},
               {QStringLiteral("Rem"), nullIfEmpty(remark)},
               {QStringLiteral("Fac"), facIsNull ? QVariant() : QVariant(fac)}});
}

// Returns the sum of changed rows: one link and two project contracts give 3, and 0 means that
// none of these tables holds the item. Remarks and the frame contracts are left alone, unlike in
// UpdateItemNukLink. A supplier of 0 is bound as Null and matches nothing.
int UpdateItemNukAndFac(TDatabase *database, int spk, const QString &item, const QString &itemNuk, double fac,
                        bool facIsNull)
{
    const TBinds binds{{QStringLiteral("Spk"), spk == 0 ? QVariant() : QVariant(spk)},
                       {QStringLiteral("Item"), nullIfEmpty(item)},
                       {QStringLiteral("ItemNuk"), nullIfEmpty(itemNuk)},
                       {QStringLiteral("Fac"), facIsNull ? QVariant() : QVariant(fac)}};
    // Counted statement by statement: the caller asks whether any of the
    // tables holds the item.
    int rows = ExecBound(database,
                         QStringLiteral("UPDATE ItemSpkToItemNuk SET ItemNuk=:ItemNuk,Fac=:Fac WHERE ItemSpk=:Item AND "
                                        "Spk=:Spk"),
                         binds);
    for (const char *table : {"Moadafim", "HozPr", "HozComp", "ItemsSpk"})
        rows += ExecBound(database,
                          QStringLiteral("UPDATE %1 SET ItemNuk=:ItemNuk,Fac=:Fac WHERE Item=:Item AND Spk=:Spk")
                              .arg(QLatin1String(table)),
                          binds);
    return rows;
}

void SaveItemSpkToItemNuk(TDatabase *database, int spk, const QString &item, const QString &itemNuk,
                          const QString &teur, const QString &teurYm, double fac, bool facIsNull)
{
    // The update runs in any case. A link row is written only if no table held the item and the
    // supplier is a real one, above 0.
    if (UpdateItemNukAndFac(database, spk, item, itemNuk, fac, facIsNull) != 0 || spk <= 0)
        return;
    const TBinds binds{{QStringLiteral("Spk"), spk},          {QStringLiteral("ItemSpk"), item},
                       {QStringLiteral("ItemNuk"), itemNuk},  {QStringLiteral("Teur"), teur},
                       {QStringLiteral("TeurYm"), teurYm},    {QStringLiteral("Fac"), fac}};
    // Looks before writing, so a link that is already there is updated and not entered twice.
    if (!SelectFindsRow(database, QStringLiteral("SELECT Spk FROM ItemSpkToItemNuk WHERE Spk=:Spk AND ItemSpk=:ItemSpk"),
                        binds))
        ExecBound(database,
                  QStringLiteral("INSERT INTO ItemSpkToItemNuk (Spk,ItemSpk,ItemNuk,Teur,TeurYm,Fac) "
                                 "VALUES (:Spk,:ItemSpk,:ItemNuk,:Teur,:TeurYm,:Fac)"),
                  binds);
    else
        ExecBound(database,
                  QStringLiteral("UPDATE ItemSpkToItemNuk SET ItemNuk=:ItemNuk,Teur=:Teur,TeurYm=:TeurYm,Fac=:Fac "
                                 "WHERE Spk=:Spk AND ItemSpk=:ItemSpk"),
                  binds);
}

// New codes count downwards: the lowest existing code is made one lower and written with nine
// digits. With -41 as the lowest the result is "-000000042"; without any negative code it is
// "-000000001".
QString NextNumericItemCode(TDatabase *database)
{
    // The pattern keeps codes that are no numbers away from the cast, which would fail on them. At
    // most 18 digits also means that the value, and one more, fit into 64 bits.
    QString value = SelectString(database, QStringLiteral("SELECT CAST(MIN(CAST(Item AS numeric)) AS text) as Result "
                                                          "FROM ItemsNuk WHERE Item ~ '^ *[-+]?[0-9]{1,18} *$'"));
    // From here on the number is handled without its sign. A lowest code of 0 or above means that
    // no negative code exists, and counting starts at 1.
    if (value.startsWith(QLatin1Char('-')))
        value = StripLeadingZeros(value.mid(1));
    else
        value.clear();
    qint64 next = 1;
    if (!value.isEmpty()) {
        bool ok = false;
        next = value.toLongLong(&ok) + 1;
        if (!ok)
            return QString();
    }
    return QLatin1Char('-') + PadStr(QString::number(next), QLatin1Char('0'), 9, true);
}

// An unknown expense item gives an empty text.
QString GetMashTeur(TDatabase *database, const QString &mash)
{
    return SelectBound(database, QStringLiteral("SELECT Teur FROM MashMasad WHERE Mash=:Mash"), QStringLiteral("Teur"),
                       {{QStringLiteral("Mash"), mash}})
        .toString();
}

// The unit is reached through the expense item's row; an unknown item, or one without a matching
// unit, gives an empty text.
QString GetMashUnitTeur(TDatabase *database, const QString &mash)
{
    return SelectBound(database,
                       QStringLiteral("SELECT b.Teur FROM MashMasad a LEFT OUTER JOIN YmMasad b ON (a.Ym=b.Ym) "
                                      "WHERE a.Mash=:Mash"),
                       QStringLiteral("Teur"), {{QStringLiteral("Mash"), mash}})
        .toString();
}

// Falls back to the code itself in three cases: it is empty, its row is missing, or its group is
// Null.
QString GetMashHH(TDatabase *database, const QString &mash)
{
    if (mash.isEmpty())
        return mash;
    const QVariant group =
        SelectBound(database, QStringLiteral("SELECT COALESCE(MashHH,Mash) as MashHH FROM MashMasad WHERE Mash=:Mash"),
                    QStringLiteral("MashHH"), {{QStringLiteral("Mash"), mash}});
    return group.isValid() ? group.toString() : mash;
}

// Makes the next local code from the supplier's highest one: "-00000041" gives the digits
// 00000041, then 42, then "-00000042". A supplier without items starts at "-00000001".
QString NewLocalSpkItemCode(TDatabase *database, int spk)
{
    auto q = CreateSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT MAX(Item) as Result FROM ItemsSpk WHERE Spk=:Spk");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->Open();
    QString digits;
    for (const QChar c : q->FieldByName(QStringLiteral("Result")).AsString())
        if (c.isDigit())
            digits += c;
    const qlonglong next = digits.isEmpty() ? 1 : digits.toLongLong() + 1;
    // Eight digits are the minimum; a longer number is not cut.
    QString code = QLatin1Char('-') + QString::number(next).rightJustified(8, QLatin1Char('0'));
    auto e = CreateSpeedQuery(database);
    e->SQL << QStringLiteral("SELECT Item FROM ItemsSpk WHERE Spk=:Spk AND Item=:Item");
    e->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    e->ParamByName(QStringLiteral("Item")).SetAsString(code);
    e->Open();
    // If the code is taken, its first digit becomes 9 and the length stays the same: "-00000042"
    // turns into "-90000042".
    if (!e->Eof())
        code = QStringLiteral("-9") + code.mid(2);
    return code;
}

// Links a main item to an expense item only if it has none yet; an existing link with its factor
// stays untouched. Without both codes nothing is done.
void UpdateItemsNukToMash(TDatabase *database, const QString &itemNuk, const QString &mash, double fac)
{
    if (itemNuk.isEmpty() || mash.isEmpty())
        return;
    // Only prepared here and run last. NOT EXISTS passes over rows whose expense item is Null, so
    // run before the delete it would put a second row beside such a row.
    auto q = CreateSpeedQuery(database);
    q->SQL << QStringLiteral("INSERT INTO ItemsNukToMash (Item,Mash,Fac) SELECT :ItemNuk,:Mash,:Fac "
                             "WHERE NOT EXISTS (SELECT 1 FROM ItemsNukToMash WHERE Item=:ItemNuk AND Mash IS NOT NULL)");
    q->ParamByName(QStringLiteral("ItemNuk")).SetAsString(itemNuk);
    q->ParamByName(QStringLiteral("Mash")).SetAsString(mash);
    q->ParamByName(QStringLiteral("Fac")).SetAsFloat(fac);
    // A row without an expense item is replaced.
    auto d = CreateSpeedQuery(database);
    d->SQL << QStringLiteral("DELETE FROM ItemsNukToMash WHERE Item=:ItemNuk AND Mash IS NULL");
    d->ParamByName(QStringLiteral("ItemNuk")).SetAsString(itemNuk);
    d->ExecSQL();
    q->ExecSQL();
}
