#include "QuantityTableReuse.h"

#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"

#include <map>
#include <tuple>

namespace {

using TKey = std::tuple<TDatabase *, QString, QString, QString>;

// Marks of what each table was built from, and of the versions frozen.
std::map<TKey, QString> &builtMarks()
{
    static std::map<TKey, QString> marks;
    return marks;
}
std::map<std::tuple<TDatabase *, QString, QString, int>, QString> &frozenMarks()
{
    static std::map<std::tuple<TDatabase *, QString, QString, int>, QString> marks;
    return marks;
}

// Rows of a version of a table by where they lie and who wrote them: a row
// written (in this transaction or committed by another) is a new row
// version, never one seen before, whatever its content.
QString placesOf(const QString &table, const QString &num)
{
    return QStringLiteral("(SELECT count(*)||','||COALESCE(sum(hashtext(ctid::text||xmin::text)),0) FROM %1 "
                          "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=%2)")
        .arg(table, num);
}

// The same of every bill's rows.
QString reportsOf(const QString &table)
{
    return QStringLiteral("(SELECT count(*)||','||COALESCE(sum(hashtext(ctid::text||xmin::text)),0) FROM %1 "
                          "WHERE Pr=:Pr AND Tpr=:Tpr)")
        .arg(table);
}

// This transaction's writes into a table, by the server's own count.
QString writesInto(const QString &relation)
{
    const QString r = QStringLiteral("CAST(") + relation + QStringLiteral(" AS regclass)");
    return QStringLiteral("(pg_stat_get_xact_tuples_inserted(%1)+pg_stat_get_xact_tuples_updated(%1)+"
                          "pg_stat_get_xact_tuples_deleted(%1))")
        .arg(r);
}

// The tables whose rows inputsMark reads one by one: a contract's versions
// and every bill's reports, hundreds of thousands of rows on a large one.
const char *const kScannedTables[] = {"ctKK", "ctKam", "ctMivnim", "ctPrk", "ctTatPrk", "ctDiv", "ctDivSp"};

// What has to stay the same for every row the scans read to stay as it
// was: the same transaction, no other transaction ended since (the
// statement's snapshot: a commit anywhere moves its xmax or takes a running
// transaction off its list), and no row of those tables written by this
// one (the server's own count, which only grows; a table emptied or
// rewritten gets a new file). Null where writes go uncounted.
QString quietState()
{
    QString sql = QStringLiteral("CASE WHEN current_setting('track_counts')='on' THEN concat_ws('/',"
                                 "txid_current_if_assigned(),CAST(pg_current_snapshot() AS text)");
    for (const char *table : kScannedTables) {
        const QString r = QStringLiteral("'") + QLatin1String(table) + QStringLiteral("'");
        sql += QStringLiteral(",pg_relation_filenode(%1)||':'||").arg(r) + writesInto(r);
    }
    return sql + QStringLiteral(") END");
}

// The scanned parts of a mark, with the quiet state they were read in: a
// later mark in the same quiet state would read the very same rows.
struct TScanned
{
    QString state, text;
};

std::map<std::tuple<TDatabase *, QString, QString, int>, TScanned> &scannedParts()
{
    static std::map<std::tuple<TDatabase *, QString, QString, int>, TScanned> parts;
    return parts;
}

// The part of every bill's reports in scannedParts (a version's own rows
// go by their number).
constexpr int kReportsPart = -1;

// What the quantities of version num (0: the live one) are built from,
// with the transaction; empty when the transaction has written nothing yet
// (it cannot be told apart from the next one). The contract's rows and
// bills are read each time (a few rows); the rows of the version and of
// the reports are read again only when something may have changed them
// since they were last read in this transaction.
QString inputsMark(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    const QString n = QString::number(num);
    // The contract rows by the columns the quantities read (the totals
    // written into them after a build are not among them).
    const QString contracts =
        QStringLiteral("(SELECT md5(string_agg(concat_ws(',',Tpr,Num,IsSp,Mash,Adish,Sug,Sivug,Hoz_Han,"
                       "Hoz_HanEigul,MivneLen,WithPrk,PrkLen,WithTatPrk,TatPrkLen),'|' ORDER BY Tpr,Num)) FROM Tpr "
                       "WHERE Pr=:Pr AND (Num=0 OR (Tpr=:Tpr AND Num=")
        + n + QStringLiteral(")))");
    const QString bills = QStringLiteral("(SELECT string_agg(Num::text,',' ORDER BY Num) FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr)");
    const QString places = QStringLiteral("concat_ws(',',") + placesOf(QStringLiteral("ctKK"), n) + QLatin1Char(',')
                           + placesOf(QStringLiteral("ctKam"), n) + QLatin1Char(',') + placesOf(QStringLiteral("ctMivnim"), n)
                           + QLatin1Char(',') + placesOf(QStringLiteral("ctPrk"), n) + QLatin1Char(',')
                           + placesOf(QStringLiteral("ctTatPrk"), n) + QLatin1Char(')');
    const QString reports = QStringLiteral("concat_ws(',',") + reportsOf(QStringLiteral("ctDiv")) + QLatin1Char(',')
                            + reportsOf(QStringLiteral("ctDivSp")) + QLatin1Char(')');
    TScanned &ownRows = scannedParts()[{database, pr, tpr, num}];
    TScanned &reportRows = scannedParts()[{database, pr, tpr, kReportsPart}];
    const auto read = [&](bool scanOwn, bool scanReports) {
        const QString assigned = QStringLiteral("CASE WHEN txid_current_if_assigned() IS NOT NULL THEN ");
        auto q = NewSpeedQuery(database);
        q->SQL << QStringLiteral("SELECT CAST(txid_current_if_assigned() AS text) AS Txid,") + quietState()
                      + QStringLiteral(" AS State,") + contracts + QStringLiteral(" AS Contracts,") + bills
                      + QStringLiteral(" AS Bills");
        if (scanOwn)
            q->SQL << QStringLiteral(",") + assigned + places + QStringLiteral(" END AS Places");
        if (scanReports)
            q->SQL << QStringLiteral(",") + assigned + reports + QStringLiteral(" END AS Reports");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->Open();
        return q;
    };
    // Parts never read in this session are read at once.
    const bool scanOwn = ownRows.state.isEmpty(), scanReports = reportRows.state.isEmpty();
    auto q = read(scanOwn, scanReports);
    if (q->FieldByName(QStringLiteral("Txid")).AsString().isEmpty())
        return QString();
    QString state = q->FieldByName(QStringLiteral("State")).AsString();
    const auto keep = [&](TScanned &part, bool scanned, const QString &column) {
        if (scanned)
            part = {state, q->FieldByName(column).AsString()};
    };
    keep(ownRows, scanOwn, QStringLiteral("Places"));
    keep(reportRows, scanReports, QStringLiteral("Reports"));
    // A part read in another state is read again (with what else the mark
    // holds, in the same statement).
    const bool againOwn = !scanOwn && (state.isEmpty() || ownRows.state != state);
    const bool againReports = !scanReports && (state.isEmpty() || reportRows.state != state);
    if (againOwn || againReports) {
        q = read(againOwn, againReports);
        state = q->FieldByName(QStringLiteral("State")).AsString();
        keep(ownRows, againOwn, QStringLiteral("Places"));
        keep(reportRows, againReports, QStringLiteral("Reports"));
    }
    return QStringList{q->FieldByName(QStringLiteral("Txid")).AsString(), ownRows.text,
                       q->FieldByName(QStringLiteral("Contracts")).AsString(),
                       q->FieldByName(QStringLiteral("Bills")).AsString(), reportRows.text}
        .join(QLatin1Char('/'));
}

// The session table itself: dropped and made again, or written into, in
// this transaction or another.
QString tableMark(TDatabase *database, const QString &table)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT concat_ws('/',txid_current_if_assigned(),r::oid,")
           << writesInto(QStringLiteral("r")) + QStringLiteral(") AS Result")
           << QStringLiteral("FROM (SELECT to_regclass('pg_temp.' || lower(:Table)) AS r) t WHERE r IS NOT NULL");
    q->ParamByName(QStringLiteral("Table")).SetAsString(table);
    q->Open();
    return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Result")).AsString();
}

// The mark of a table built from the live version: empty when either part
// cannot be had.
QString builtMark(TDatabase *database, const QString &table, const QString &live)
{
    const QString own = tableMark(database, table);
    return own.isEmpty() || live.isEmpty() ? QString() : own + QLatin1Char('#') + live;
}

// Reports of a bill after num: in the live table, not in the version's.
bool laterBillReported(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM ctDivSp d INNER JOIN ctHH b ON (b.Pr=d.Pr AND "
                             "b.Tpr=d.Tpr AND b.Num=d.Num) WHERE d.Pr=:Pr AND d.Tpr=:Tpr AND d.Num>:Num) OR EXISTS "
                             "(SELECT 1 FROM ctDiv d INNER JOIN ctHH b ON (b.Pr=d.Pr AND b.Tpr=d.Tpr AND b.Num=d.Num) "
                             "WHERE d.Pr=:Pr AND d.Tpr=:Tpr AND d.Num>:Num) THEN 1 ELSE 0 END AS Result");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->Eof() || q->FieldByName(QStringLiteral("Result")).AsInteger() != 0;
}

std::map<TKey, std::pair<int, QString>> &versionMarks()
{
    static std::map<TKey, std::pair<int, QString>> marks;
    return marks;
}

QString currentTransaction(TDatabase *database)
{
    return SelectString(database, QStringLiteral("SELECT CAST(txid_current_if_assigned() AS text) AS Result"));
}

QString bothMarks(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    const QString version = inputsMark(database, pr, tpr, num), live = inputsMark(database, pr, tpr, 0);
    return version.isEmpty() || live.isEmpty() ? QString() : version + QLatin1Char('|') + live;
}

} // namespace

void TQuantityTableReuse::Built(TDatabase *database, const QString &table, const QString &pr, const QString &tpr)
{
    builtMarks()[{database, table.toLower(), pr, tpr}] =
        builtMark(database, table, inputsMark(database, pr, tpr, 0));
}

namespace {

bool stillCurrent(TDatabase *database, const QString &table, const QString &pr, const QString &tpr,
                  const QString &live)
{
    const auto it = builtMarks().find({database, table.toLower(), pr, tpr});
    if (it == builtMarks().end() || it->second.isEmpty())
        return false;
    if ((live.isNull() ? builtMark(database, table, inputsMark(database, pr, tpr, 0))
                       : builtMark(database, table, live))
        == it->second)
        return true;
    builtMarks().erase(it);
    return false;
}

} // namespace

bool TQuantityTableReuse::StillCurrent(TDatabase *database, const QString &table, const QString &pr,
                                       const QString &tpr)
{
    // A table of an earlier transaction is told by the transaction alone.
    const auto it = builtMarks().find({database, table.toLower(), pr, tpr});
    if (it == builtMarks().end()
        || !it->second.startsWith(currentTransaction(database) + QLatin1Char('/')))
        return false;
    return stillCurrent(database, table, pr, tpr, QString());
}

void TQuantityTableReuse::VersionFrozen(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    frozenMarks()[{database, pr, tpr, num}] = bothMarks(database, pr, tpr, num);
}

QString TQuantityTableReuse::TableOfVersion(TDatabase *database, const QString &table, const QString &pr,
                                            const QString &tpr, int num)
{
    const auto frozen = frozenMarks().find({database, pr, tpr, num});
    const auto built = builtMarks().find({database, table.toLower(), pr, tpr});
    if (frozen == frozenMarks().end() || built == builtMarks().end())
        return QString();
    const QString transaction = currentTransaction(database) + QLatin1Char('/');
    if (!frozen->second.startsWith(transaction) || !built->second.startsWith(transaction))
        return QString();
    // The live rows unchanged since the table was built and since the
    // version was frozen from them (in this transaction, whichever came
    // first), and the version unchanged since: the version is the live
    // rows the table was built from.
    const QString live = inputsMark(database, pr, tpr, 0);
    if (!stillCurrent(database, table, pr, tpr, live)
        || frozen->second != inputsMark(database, pr, tpr, num) + QLatin1Char('|') + live)
        return QString();
    return laterBillReported(database, pr, tpr, num) ? QString() : table;
}

void TQuantityTableReuse::BuiltOfVersion(TDatabase *database, const QString &table, const QString &pr,
                                         const QString &tpr, int num)
{
    const QString both = bothMarks(database, pr, tpr, num);
    versionMarks()[{database, table.toLower(), pr, tpr}] = {num, both.isEmpty() ? QString()
                                                                                : builtMark(database, table, both)};
}

QString TQuantityTableReuse::LiveTableFromVersion(TDatabase *database, const QString &table, const QString &pr,
                                                  const QString &tpr)
{
    const auto it = versionMarks().find({database, table.toLower(), pr, tpr});
    if (it == versionMarks().end() || it->second.second.isEmpty()
        || !it->second.second.startsWith(currentTransaction(database) + QLatin1Char('/')))
        return QString();
    const int num = it->second.first;
    const auto frozen = frozenMarks().find({database, pr, tpr, num});
    if (frozen == frozenMarks().end() || frozen->second.isEmpty())
        return QString();
    // The version and the live rows unchanged since the table was built
    // and since the version was frozen from the live rows.
    const QString both = bothMarks(database, pr, tpr, num);
    if (both.isEmpty() || both != frozen->second || builtMark(database, table, both) != it->second.second)
        return QString();
    return laterBillReported(database, pr, tpr, num) ? QString() : table;
}

QString TQuantityTableReuse::TableState(TDatabase *database, const QString &table)
{
    // Without a transaction number the mark leaves it out: two parts, not
    // three.
    const QString own = tableMark(database, table);
    return own.count(QLatin1Char('/')) == 2 ? own : QString();
}
