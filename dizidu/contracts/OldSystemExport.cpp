/*
 * Sends contracts to the older system over a second database connection, one contract after
 * another and one kind of data after another. Each kind becomes tab-separated text rows that pass
 * through the same cycle: collected in memory, written to a staging table under the job number,
 * then taken up by an evaluator call. The job number has to come first, because staging rows are
 * tagged and deleted by it, and a contract's two init calls precede its rows. Pending rows, row
 * counter and call log are members shared by all phases, so phases run strictly one after another.
 */
#include "OldSystemExport.h"

#include "core/lib/CodePages.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/NukLib.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>
#include <climits>

#include <sql.h>
#include <sqlext.h>

namespace {

const QChar kTab = QLatin1Char('\t');
const QString kStaging = QStringLiteral("TMPROWSxxJxNUM");

// Unsupported means nothing reached the server, so the caller may write the same rows another way.
// After Failed part of the batch may have been written, so the caller has to roll back and must
// not send the rows again.
enum class TArrayInsert { Done, Unsupported, Failed };

// Joins the message texts of the statement's diagnostic records with spaces, leaving out the state
// and native code. It has to run before the next ODBC call on the same handle, since that call
// discards the records.
QString odbcDiagnostics(SQLHSTMT stmt)
{
    QStringList out;
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, i, state, &native, message, 1023, &length) == SQL_SUCCESS;
         ++i)
        out << QString::fromUtf16(reinterpret_cast<const char16_t *>(message), qMin<int>(length, 1023));
    return out.join(QLatin1Char(' '));
}

// The staged rows of a batch as one statement with arrays of parameters
// (column-wise), on the ODBC connection under Qt's: one round trip for the
// batch. Unsupported, with nothing sent, when the connection is not ODBC or
// its driver does not take arrays of this size.
TArrayInsert insertByArrays(const QSqlDatabase &db, const QString &statement,
                            const std::vector<std::pair<int, QString>> &rows, qint64 job, QString &error)
{
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's ODBC driver gives its connection handle (an SQLHANDLE, named so
    // or as the void pointer it is).
    if (db.driverName() != QLatin1String("QODBC") || !handle.isValid()
        || (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
        return TArrayInsert::Unsupported;
    // The variant holds the handle itself, so constData() points at a handle and has to be
    // dereferenced once. The connection stays Qt's and is not freed here; only the statement
    // allocated on it is.
    SQLHANDLE connection = *static_cast<const SQLHANDLE *>(handle.constData());
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!connection || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &stmt)))
        return TArrayInsert::Unsupported;
    // Frees the statement on every return below. The diagnostics live on that statement, so the
    // error text is fetched before returning.
    struct TFree
    {
        SQLHSTMT stmt;
        ~TFree() { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
    } freeStmt{stmt};

    const SQLULEN count = rows.size();
    // Preset to "unused", so that a row the driver never reports on counts as not written in the
    // final check.
    std::vector<SQLUSMALLINT> status(count, SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    // Plain SQL_SUCCESS is demanded here: SQL_SUCCESS_WITH_INFO can mean the driver put another
    // value in place of the requested one, for example a parameter set size of 1.
    if (SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_PARAM_BIND_BY_COLUMN)), 0)
            != SQL_SUCCESS
        || SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0) != SQL_SUCCESS
        || SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0) != SQL_SUCCESS
        || SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0) != SQL_SUCCESS)
        return TArrayInsert::Unsupported;
    // The size is read back because a driver might accept the attribute and still keep its own
    // value; sending would then cover only part of the batch.
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr)) || size != count)
        return TArrayInsert::Unsupported;

    std::vector<SQLINTEGER> nums(count);
    // Each bound column needs one element per row, so the single job number is repeated count
    // times.
    std::vector<SQLBIGINT> jobs(count, SQLBIGINT(job));
    // The longest row in UTF-16 units, at least 1 so that a batch of empty texts still declares a
    // column size above zero.
    qsizetype width = 1;
    for (const auto &row : rows)
        width = std::max(width, row.second.size());
    // All texts share one flat buffer with slots of equal size, one unit longer than the longest
    // text for a terminating zero. With a longest text of 40 the stride is 41, and the row at
    // index 2 starts at unit 82.
    const size_t stride = size_t(width) + 1;
    std::vector<SQLWCHAR> texts(count * stride, 0);
    std::vector<SQLLEN> lengths(count);
    for (size_t i = 0; i < count; ++i) {
        nums[i] = rows[i].first;
        const QString &text = rows[i].second;
        std::copy(text.utf16(), text.utf16() + text.size(), texts.begin() + qsizetype(i * stride));
        // ODBC takes lengths in bytes, not characters: a text of 40 units gives 80.
        lengths[i] = SQLLEN(text.size() * qsizetype(sizeof(SQLWCHAR)));
    }
    // The driver keeps these addresses and reads the arrays only at execution, so the vectors must
    // neither be resized nor go out of scope before SQLExecDirectW returns.
    if (!SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, nums.data(), 0,
                                        nullptr))
        || !SQL_SUCCEEDED(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, jobs.data(), 0,
                                           nullptr))
        || !SQL_SUCCEEDED(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, SQLULEN(width), 0,
                                           texts.data(), SQLLEN(stride * sizeof(SQLWCHAR)), lengths.data())))
        return TArrayInsert::Unsupported;

    // SQLExecDirectW takes a non-const, zero-terminated buffer, hence a copy one unit longer than
    // the statement.
    std::vector<SQLWCHAR> sql(size_t(statement.size()) + 1, 0);
    std::copy(statement.utf16(), statement.utf16() + statement.size(), sql.begin());
    const SQLRETURN r = SQLExecDirectW(stmt, sql.data(), SQL_NTS);
    if (!SQL_SUCCEEDED(r)) {
        error = odbcDiagnostics(stmt);
        return TArrayInsert::Failed;
    }
    // With arrays a call can succeed although single rows failed, so the return code is not
    // enough: the number of processed rows and then each row's status are checked as well.
    if (processed != count) {
        error = QStringLiteral("%1 of %2 staged rows written").arg(processed).arg(count);
        return TArrayInsert::Failed;
    }
    for (SQLUSMALLINT s : status) {
        if (s == SQL_PARAM_ERROR || s == SQL_PARAM_UNUSED) {
            error = odbcDiagnostics(stmt);
            if (error.isEmpty())
                error = QStringLiteral("A staged row was not written");
            return TArrayInsert::Failed;
        }
    }
    return TArrayInsert::Done;
}

QString quotedArg(const QString &argument)
{
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

// A null column gives 0, so missing amounts go out as zero.
double number(const QSqlQuery &q, int column)
{
    return q.value(column).toDouble();
}

// An empty text stands for a null or invalid date; callers pass it on as an empty field.
QString monthText(const QVariant &value)
{
    const QDateTime d = value.toDateTime();
    return value.isNull() || !d.isValid() ? QString() : DateToMonthText(d.date());
}

} // namespace

QString OldSystemKey(const QString &pr, const QString &tpr, const QString &tprNuk)
{
    // A TprNuk of blanks only counts as not set, while a set one is returned untrimmed. Without
    // it, pr "12" and tpr "3" give "12/3".
    return tprNuk.trimmed().isEmpty() ? pr + QLatin1Char('/') + tpr : tprNuk;
}

QString OldSystemItemCode(const QString &sa)
{
    if (sa.size() < 3)
        return sa;
    return sa.mid(2) + sa.left(2);
}

// --- the run

TOldSystemExport::TOldSystemExport(DbConnection &project, QSqlDatabase peer, TOldSystemEvaluator evaluator,
                                   std::function<void(const QString &)> progress)
    : m_project(project), m_peer(std::move(peer)), m_evaluator(std::move(evaluator)), m_progress(std::move(progress))
{
}

// Has to be called before run: both texts are spliced into the item query as SQL, and an empty
// price would leave " as Prc" without an expression.
void TOldSystemExport::setItemSql(const QString &itemPrice, const QStringList &levelJoins)
{
    m_itemPrice = itemPrice;
    m_levelJoins = levelJoins;
}

QString TOldSystemExport::call(const QString &text)
{
    // Logged before the evaluator runs, so that the error thrown on failure ends with the very
    // call that failed. The log starts anew with each contract and therefore holds only the calls
    // made for that one.
    m_log += QLatin1Char(',') + text;
    QElapsedTimer t;
    t.start();
    try {
        QString result = m_evaluator(m_peer, text);
        m_peerNs += t.nsecsElapsed();
        return result;
    } catch (const std::exception &e) {
        m_peerNs += t.nsecsElapsed();
        throw TOldSystemCallError(m_log, QString::fromUtf8(e.what()));
    }
}

// Drops the rows still waiting in memory and deletes the written ones of this job only; rows of
// other jobs stay in the table. Needs m_job to be set.
void TOldSystemExport::clearStagingRows()
{
    m_pending.clear();
    QElapsedTimer t;
    t.start();
    QSqlQuery q(m_peer);
    q.prepare(QStringLiteral("DELETE FROM ") + kStaging + QStringLiteral(" WHERE J=?"));
    q.addBindValue(m_job);
    const bool ok = q.exec();
    m_peerNs += t.nsecsElapsed();
    if (!ok)
        throw NukError(q.lastError().text() + QLatin1Char('\r') + q.lastQuery());
}

void TOldSystemExport::stage(const QString &row, const QString &progressText)
{
    // The row takes the counter's value before it is raised, so numbers start at 0 and run on
    // across the batches of a phase: the second batch of 500 has 500 to 999.
    m_pending.emplace_back(m_counter, row);
    ++m_counter;
    if (m_progress && !progressText.isEmpty() && m_counter % 20 == 0)
        m_progress(progressText + QString::number(m_counter));
}

// Writes the waiting rows as one unit, by arrays where possible and otherwise one by one. They
// leave memory only after the commit, so a failure keeps them until the next clearing.
void TOldSystemExport::applyStagingRows()
{
    if (m_pending.empty())
        return;
    QElapsedTimer t;
    t.start();
    // When no transaction could be started the rows are still written, and both commit and
    // rollback are left out.
    const bool transaction = m_peer.transaction();
    try {
        const QString insert = QStringLiteral("INSERT INTO ") + kStaging + QStringLiteral(" (Num,J,Str) VALUES (?,?,?)");
        QString error;
        switch (insertByArrays(m_peer, insert, m_pending, m_job, error)) {
        case TArrayInsert::Done:
            break;
        case TArrayInsert::Failed:
            throw NukError(error + QLatin1Char('\r') + insert);
        case TArrayInsert::Unsupported: {
            // A row at a time where the driver takes no arrays.
            QSqlQuery q(m_peer);
            if (!q.prepare(insert))
                throw NukError(q.lastError().text());
            for (const auto &[num, str] : m_pending) {
                q.bindValue(0, num);
                q.bindValue(1, m_job);
                q.bindValue(2, str);
                if (!q.exec())
                    throw NukError(q.lastError().text() + QLatin1Char('\r') + q.lastQuery());
            }
            break;
        }
        }
        // A failed commit throws inside the try block, so it too passes through the rollback
        // below.
        if (transaction && !m_peer.commit())
            throw NukError(m_peer.lastError().text());
    } catch (...) {
        if (transaction)
            m_peer.rollback();
        m_peerNs += t.nsecsElapsed();
        throw;
    }
    m_pending.clear();
    m_peerNs += t.nsecsElapsed();
}

// Drives one kind of data through the staging cycle. The phase's call is made at least once, even
// without rows, and once more after a last full batch: with batches of 500, 1200 rows give three
// calls, the last for 200 rows, and 1000 rows also give three, the last with nothing staged.
void TOldSystemExport::runPhase(const std::function<bool(QString &)> &next, int batchSize, const QString &phaseCall,
                                const QString &progressText)
{
    // The phase before leaves its last batch in the table, since clearing happens only between
    // batches. Without this its rows would be consumed again by this phase's call.
    clearStagingRows();
    m_counter = 0;
    QString row;
    while (next(row)) {
        stage(row, progressText);
        // stage() has already raised the counter, so here it equals the number of rows staged so
        // far in the phase.
        if (m_counter % batchSize == 0) {
            applyStagingRows();
            call(phaseCall);
            clearStagingRows();
        }
    }
    applyStagingRows();
    call(phaseCall);
}

QSqlQuery TOldSystemExport::read(const QString &sql, const QVariantList &values)
{
    return m_project.execPrepared(sql, values);
}

void TOldSystemExport::run(const QString &pr, const std::vector<TOldSystemContract> &contracts, bool costAnalysis)
{
    QElapsedTimer total;
    total.start();
    m_peerNs = 0;
    // Until the job number is known there is nothing to delete, and m_job may still hold the
    // number of an earlier run; the flag keeps the cleanup below from using it.
    m_haveJob = false;
    m_log.clear();
    try {
        const QString job = call(QStringLiteral("$$DOLLARJ^CACHE1()")).trimmed();
        bool ok = false;
        m_job = job.toLongLong(&ok);
        if (!ok)
            throw TOldSystemCallError(m_log, QStringLiteral("No job number: ") + job);
        m_haveJob = true;
        for (const TOldSystemContract &c : contracts) {
            m_log.clear();
            exportContract(pr, c, costAnalysis);
        }
    } catch (...) {
        // The job's rows go also when the run stops half-way; a failure
        // here must not hide the one that stopped it.
        if (m_haveJob) {
            try {
                clearStagingRows();
            } catch (...) {
            }
        }
        // Taken after the cleanup, so that its time counts for the peer. The project's share is
        // simply the rest of the run, including the building of rows in memory.
        m_projectNs = total.nsecsElapsed() - m_peerNs;
        throw;
    }
    // Unlike the cleanup after a failure, an error here reaches the caller.
    clearStagingRows();
    m_projectNs = total.nsecsElapsed() - m_peerNs;
}

// Exports one contract: init calls, advances, items, progress reports, bills, resource expenses
// and, on request, cost analysis. Every row starts with the contract's key.
void TOldSystemExport::exportContract(const QString &pr, const TOldSystemContract &c, bool costAnalysis)
{
    const QString key = c.key;
    const double f = c.factor;
    if (m_progress)
        m_progress(LangText("Updating Contract...", "מאתחל חוזה..."));
    QStringList args;
    for (const QString &a : c.initArgs)
        args << quotedArg(a);
    call(QStringLiteral("$$INITHOZ2^CACHE15(") + args.join(QLatin1Char(',')) + QLatin1Char(')'));
    call(QStringLiteral("$$INITBHH^CACHE15(") + quotedArg(key) + QLatin1Char(')'));

    // Advances: one batch.
    {
        size_t i = 0;
        runPhase(
            [&](QString &row) {
                // The INT_MAX batch size below is never reached by the counter, so all advances go
                // out with a single call.
                if (i >= c.advances.size())
                    return false;
                const auto &a = c.advances[i++];
                row = QStringList{key, QString::number(a.mik), OldSystemNumber(a.tot), a.month}.join(kTab);
                return true;
            },
            INT_MAX, QStringLiteral("$$SETMIK^CACHE15()"), QString());
    }

    // Items, one row per item and space.
    {
        // Both forms of the query give the same 14 columns in the same order, because the row
        // builder reads them by position (5 is Sp, 9 is Prc, 13 is DoHit). A column added in one
        // form has to be added in the other. Without spaces the quantities come from the item
        // itself and Sp is a constant 0.
        QStringList sql;
        sql << QStringLiteral("SELECT a.Pr,a.Tpr,a.Sa,a.Teur,a.Ym,") +
                   (c.spaces ? QStringLiteral("b.Sp,b.Kam,b.KamM,b.KamM_IsSofi,")
                             : QStringLiteral("0 as Sp,a.Kam,a.KamM,a.KamM_IsSofi,")) +
                   m_itemPrice + QStringLiteral(" as Prc,a.Mash,a.MashFac,a.Sug,a.DoHit FROM")
            << QStringLiteral("  ctKK a");
        if (c.spaces)
            sql << QStringLiteral("INNER JOIN") << QStringLiteral("  ctKam b")
                << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=b.Num)");
        sql << m_levelJoins << QStringLiteral("WHERE a.Pr=? AND a.Num=0 AND a.Tpr=?")
            << (c.spaces ? QStringLiteral("ORDER BY a.Sa,b.Sp") : QStringLiteral("ORDER BY a.Sa"));
        QSqlQuery q = read(sql.join(QLatin1Char('\n')), {pr, c.tpr});
        runPhase(
            [&](QString &row) {
                if (!q.next())
                    return false;
                // Sug 1 gives "0" whatever DoHit says; for other values a nonzero DoHit gives "1"
                // and zero gives "2".
                const int sug = q.value(12).toInt();
                const QString kind = sug == 1 ? QStringLiteral("0")
                                              : (q.value(13).toInt() != 0 ? QStringLiteral("1") : QStringLiteral("2"));
                // Cut to 150 characters before conversion. When texts are not to be moved the
                // field stays in the row, empty, so that the fields after it keep their places.
                const QString teur = c.moveTeur ? OldSystemText(q.value(3).toString().left(150), true) : QString();
                // Only the price is multiplied by the factor: with 0.5, a price of 100 goes out as
                // 50 while both quantities stay as read. The last field is the reverse of
                // KamM_IsSofi, "0" when it is set.
                row = QStringList{key,
                                  QLatin1Char('%') + q.value(5).toString(),
                                  QLatin1Char('%') + OldSystemItemCode(q.value(2).toString()),
                                  OldSystemNumber(number(q, 6)),
                                  OldSystemNumber(number(q, 7)),
                                  OldSystemNumber(number(q, 9) * f),
                                  q.value(10).toString(),
                                  OldSystemNumber(number(q, 11)),
                                  kind,
                                  teur,
                                  q.value(4).toString(),
                                  q.value(8).toInt() != 0 ? QStringLiteral("0") : QStringLiteral("1")}
                          .join(kTab);
                return true;
            },
            500, QStringLiteral("$$SETHOZ2^CACHE15()"), LangText("Contract Item ", "סעיף חוזה "));
        // Made once per contract, after the last batch of items has been consumed.
        call(QStringLiteral("$$SETHOZ3^CACHE15(") + quotedArg(key) + QLatin1Char(')'));
    }

    // Progress reports of every version, each joined to the items frozen
    // with it.
    {
        // Again two forms with equal column positions. Without spaces Sp is the constant -999,
        // which reaches the row as "%-999".
        QStringList sql;
        if (c.spaces)
            sql << QStringLiteral("SELECT d.Pr,d.Tpr,d.Num,d.Sa,d.Sp,d.Kam,d.BtzHelki") << QStringLiteral("FROM")
                << QStringLiteral("   ctKK a") << QStringLiteral("INNER JOIN") << QStringLiteral("   ctKam k")
                << QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)")
                << QStringLiteral("INNER JOIN") << QStringLiteral("   ctDivSp d")
                << QStringLiteral("ON (a.Pr=d.Pr AND a.Tpr=d.Tpr AND a.Num=d.Num AND a.Sa=d.Sa AND k.Sp=d.Sp)");
        else
            sql << QStringLiteral("SELECT d.Pr,d.Tpr,d.Num,d.Sa,-999 as Sp,d.Kam,d.BtzHelki") << QStringLiteral("FROM")
                << QStringLiteral("   ctKK a") << QStringLiteral("INNER JOIN") << QStringLiteral("   ctDiv d")
                << QStringLiteral("ON (a.Pr=d.Pr AND a.Tpr=d.Tpr AND a.Num=d.Num AND a.Sa=d.Sa)");
        // There is no condition on Num, so all versions are read. The 5 sorts by the fifth column,
        // Sp, which is a table column in one form and a constant in the other.
        sql << QStringLiteral("WHERE a.Pr=? AND a.Tpr=?") << QStringLiteral("ORDER BY d.Num,d.Sa,5");
        QSqlQuery q = read(sql.join(QLatin1Char('\n')), {pr, c.tpr});
        runPhase(
            [&](QString &row) {
                if (!q.next())
                    return false;
                row = QStringList{key,
                                  QLatin1Char('%') + q.value(4).toString(),
                                  QLatin1Char('%') + OldSystemItemCode(q.value(3).toString()),
                                  OldSystemNumber(number(q, 5)),
                                  QString::number(q.value(2).toInt()),
                                  OldSystemNumber(number(q, 6))}
                          .join(kTab);
                return true;
            },
            500, QStringLiteral("$$SETBHH3^CACHE15()"), LangText("Completion Report ", "דיווח התקדמות "));
    }

    // Produced bills, by number.
    struct TBill
    {
        int num;
        // Kept as read beside the month text already in the row, because the expense step below
        // needs the date itself.
        QVariant workMon;
        // The first six fields; the two index sums are appended when the row is staged.
        QString row;
    };
    // Read into memory because the bills are needed twice: as rows of their own phase and as the
    // list of bills whose changes are computed afterwards.
    std::vector<TBill> bills;
    {
        QSqlQuery q = read(QStringLiteral("SELECT Num,TotMiztaber,Nuk_BtzBasis,Nuk_Hit,WorkMon FROM ctHH\n"
                                          "WHERE Pr=? AND Tpr=? AND WasHufak=1\nORDER BY Num"),
                           {pr, c.tpr});
        while (q.next())
            bills.push_back({q.value(0).toInt(), q.value(4), QStringList{key, QString::number(q.value(0).toInt()),
                                                                       OldSystemNumber(number(q, 1) * f),
                                                                       OldSystemNumber(number(q, 2) * f),
                                                                       OldSystemNumber(number(q, 3) * f),
                                                                       monthText(q.value(4))}
                                                                .join(kTab)});
        // The index summary's sums of every bill in one read.
        QHash<int, std::pair<double, double>> sums;
        {
            QSqlQuery s = read(QStringLiteral("SELECT Num,SUM(Mik),SUM(Eikavon) FROM ctHH_Mdd_Rikuz "
                                              "WHERE Pr=? AND Tpr=? GROUP BY Num"),
                               {pr, c.tpr});
            while (s.next())
                sums.insert(s.value(0).toInt(), {number(s, 1), number(s, 2)});
        }
        size_t i = 0;
        runPhase(
            [&](QString &row) {
                if (i >= bills.size())
                    return false;
                const TBill &b = bills[i++];
                // A bill without any summary rows gets 0 for both sums.
                const auto sum = sums.value(b.num, {0.0, 0.0});
                row = b.row + kTab + OldSystemNumber(sum.first) + kTab + OldSystemNumber(sum.second);
                return true;
            },
            500, QStringLiteral("$$SETHH^CACHE15()"), LangText("Bills ", "חשבונות "));
    }

    // Resource expenses: each bill's change from the bill before, by
    // resource and month.
    {
        // A temporary table lives as long as the connection, so the one of the previous contract
        // would still be there. The pg_temp prefix limits the drop to this session's own table.
        m_project.exec(QStringLiteral("DROP TABLE IF EXISTS pg_temp.TmpMashMon"));
        m_project.exec(QStringLiteral("CREATE TEMP TABLE TmpMashMon (Mash varchar(6),Num integer,Mon timestamp(0),"
                                      "Tash double precision,Btz double precision,KamBtz double precision)"));
        // The full join keeps resources found in only one of the two bills, the absent side
        // counting as 0. With Tot 120 and Hit 10 now against 100 and 5 before, Btz is 20 + 5 = 25;
        // a resource present only in the bill before gives a negative change. The bill before is
        // the one numbered one lower, whether or not it is in the list of produced bills.
        const QString insert = QStringList{
            QStringLiteral("INSERT INTO TmpMashMon (Mash,Num,Mon,Tash,Btz,KamBtz)"),
            QStringLiteral("SELECT COALESCE(a.Mash,b.Mash) as Mash,CAST(? AS integer),CAST(? AS timestamp),"
                           "COALESCE(a.TotTashVal,0)-COALESCE(b.TotTashVal,0) as Tash,"
                           "COALESCE(a.Tot,0)-COALESCE(b.Tot,0)+COALESCE(a.Hit,0)-COALESCE(b.Hit,0) as Btz,"
                           "COALESCE(a.KamBtz,0)-COALESCE(b.KamBtz,0) as KamBtz FROM"),
            QStringLiteral("    (SELECT Mash,TotTashVal,Tot,Hit,KamBtz FROM ctHH_Mash WHERE Pr=? AND Tpr=? "
                           "AND Num=CAST(? AS integer)) a"),
            QStringLiteral("FULL JOIN"),
            QStringLiteral("    (SELECT Mash,TotTashVal,Tot,Hit,KamBtz FROM ctHH_Mash WHERE Pr=? AND Tpr=? "
                           "AND Num=CAST(? AS integer)-1) b"),
            QStringLiteral("ON (a.Mash=b.Mash)")}.join(QLatin1Char('\n'));
        for (const TBill &b : bills) {
            // A missing month is bound as a null that still has a date-time type.
            const QVariant mon = b.workMon.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : b.workMon;
            // The values follow the placeholders: number and month for the new rows, then project,
            // contract and number once for each side of the join.
            read(insert, {b.num, mon, pr, c.tpr, b.num, pr, c.tpr, b.num});
        }
        // Bills of the same month fall together here: changes of 25 and 15 for one resource become
        // a single row of 40. Rows without a month form a group of their own.
        QSqlQuery q = read(QStringLiteral("SELECT Mash,Mon,SUM(Tash) as Tash,SUM(Btz) as Btz,SUM(KamBtz) as KamBtz "
                                          "FROM TmpMashMon\nGROUP BY Mash,Mon\nORDER BY Mash,Mon"),
                           {});
        runPhase(
            [&](QString &row) {
                if (!q.next())
                    return false;
                const QString month = monthText(q.value(1));
                // A row without a month sends an empty field rather than passing an empty text to
                // the conversion.
                row = QStringList{key,
                                  QLatin1Char('%') + q.value(0).toString(),
                                  month.isEmpty() ? QString() : MonthTextToYymm(month),
                                  OldSystemNumber(number(q, 2)),
                                  OldSystemNumber(number(q, 3)),
                                  OldSystemNumber(number(q, 4))}
                          .join(kTab);
                return true;
            },
            500, QStringLiteral("$$SETMASH^CACHE16()"), LangText("Resource Expenses ", "הוצאות משאבים "));
    }

    if (!costAnalysis)
        return;
    // Cost analysis of the live items; its key is the contract code itself.
    clearStagingRows();
    if (m_progress)
        m_progress(QStringLiteral("מעדכן ניתוח עלויות..."));
    call(QStringLiteral("$$INITBP^CACHE15(") + quotedArg(QLatin1Char('%') + OldSystemCallCode(c.tpr)) + QLatin1Char(')'));
    QSqlQuery q = read(QStringLiteral("SELECT z.* FROM\n   ctKK a\nINNER JOIN\n  ctBpraz z\n"
                                      "ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)\n"
                                      "WHERE a.Num=0 AND a.Pr=? AND a.Tpr=?\nORDER BY z.Sa,z.Mash"),
                       {pr, c.tpr});
    // The query selects z.*, so positions depend on the table's layout and are looked up by name,
    // once before the loop.
    const QSqlRecord r = q.record();
    const int sa = r.indexOf(QStringLiteral("sa")), mash = r.indexOf(QStringLiteral("mash")),
              kam = r.indexOf(QStringLiteral("kam")), prc = r.indexOf(QStringLiteral("prc"));
    runPhase(
        [&](QString &row) {
            if (!q.next())
                return false;
            row = QStringList{key, QLatin1Char('%') + OldSystemItemCode(q.value(sa).toString()), q.value(mash).toString(),
                              OldSystemNumber(number(q, kam)), OldSystemNumber(number(q, prc))}
                      .join(kTab);
            return true;
        },
        50, QStringLiteral("$$SETBP2^CACHE15()"), QStringLiteral("סעיף חוזה "));
}
