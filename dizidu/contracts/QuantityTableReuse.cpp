#include "QuantityTableReuse.h"
#include "ContractChanges.h"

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

// This transaction's writes into a table, by the server's own count.
QString writesInto(const QString &relation)
{
    const QString r = QStringLiteral("CAST(") + relation + QStringLiteral(" AS regclass)");
    return QStringLiteral("(pg_stat_get_xact_tuples_inserted(%1)+pg_stat_get_xact_tuples_updated(%1)+"
                          "pg_stat_get_xact_tuples_deleted(%1))")
        .arg(r);
}

// What the quantities of version num (0: the live one) are built from,
// with the transaction; empty when the transaction has written nothing yet
// (it cannot be told apart from the next one). One row of the contract's
// count of other users' committed changes, this transaction's own writes
// of the version and the reports (ContractChanges.h), and the contract rows
// and bills (a few rows) as they are.
QString inputsMark(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    // The contract rows by the columns the quantities read (the totals
    // written into them after a build are not among them).
    const QString contracts =
        QStringLiteral("(SELECT md5(string_agg(concat_ws(',',Tpr,Num,IsSp,Mash,Adish,Sug,Sivug,Hoz_Han,"
                       "Hoz_HanEigul,MivneLen,WithPrk,PrkLen,WithTatPrk,TatPrkLen),'|' ORDER BY Tpr,Num)) FROM Tpr "
                       "WHERE Pr=:Pr AND (Num=0 OR (Tpr=:Tpr AND Num=")
        + QString::number(num) + QStringLiteral(")))");
    const QString bills = QStringLiteral("(SELECT string_agg(Num::text,',' ORDER BY Num) FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr)");
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT CAST(txid_current_if_assigned() AS text) AS Txid,") + ContractOwnWritesSql(num)
                  + QStringLiteral(" AS Own,COALESCE((SELECT Changes FROM ctChanges WHERE Pr=:Pr AND Tpr=:Tpr),0) AS Changes,")
                  + contracts + QStringLiteral(" AS Contracts,") + bills + QStringLiteral(" AS Bills");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    const QString own = q->FieldByName(QStringLiteral("Own")).AsString();
    if (q->FieldByName(QStringLiteral("Txid")).AsString().isEmpty())
        return QString();
    return QStringList{q->FieldByName(QStringLiteral("Txid")).AsString(), own,
                       q->FieldByName(QStringLiteral("Changes")).AsString(),
                       q->FieldByName(QStringLiteral("Contracts")).AsString(),
                       q->FieldByName(QStringLiteral("Bills")).AsString()}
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

// What each table is being built from, as it stood right before its build
// (by the version it is built from).
std::map<TKey, std::pair<int, QString>> &buildingMarks()
{
    static std::map<TKey, std::pair<int, QString>> marks;
    return marks;
}

// The mark Building took of table for version num in this transaction, or
// what stands now when it took none.
QString inputsBeforeBuild(TDatabase *database, const QString &table, const QString &pr, const QString &tpr, int num)
{
    const auto it = buildingMarks().find({database, table.toLower(), pr, tpr});
    QString before;
    if (it != buildingMarks().end()) {
        if (it->second.first == num && !it->second.second.isEmpty()
            && it->second.second.startsWith(currentTransaction(database) + QLatin1Char('/')))
            before = it->second.second;
        buildingMarks().erase(it);
    }
    if (!before.isEmpty())
        return before;
    return num == 0 ? inputsMark(database, pr, tpr, 0) : bothMarks(database, pr, tpr, num);
}

} // namespace

void TQuantityTableReuse::Building(TDatabase *database, const QString &table, const QString &pr, const QString &tpr,
                                   int num)
{
    buildingMarks()[{database, table.toLower(), pr, tpr}] = {
        num, num == 0 ? inputsMark(database, pr, tpr, 0) : bothMarks(database, pr, tpr, num)};
}

void TQuantityTableReuse::Built(TDatabase *database, const QString &table, const QString &pr, const QString &tpr)
{
    builtMarks()[{database, table.toLower(), pr, tpr}] =
        builtMark(database, table, inputsBeforeBuild(database, table, pr, tpr, 0));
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
    const QString both = inputsBeforeBuild(database, table, pr, tpr, num);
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
