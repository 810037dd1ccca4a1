/*
 * Loads catalogue text files into database tables and holds the HTTP client of the
 * synchronisation. A load takes the table's column list from the server, parses and checks the
 * whole file against it, and only then deletes old rows and sends the new ones by COPY.
 * LoadTableFromTextFile and ReplaceSupplierRows open no transaction of their own;
 * SyncCatalogTables runs them in one on a cloned connection. The client has an owner, g_syncHttp,
 * and a plain pointer to it, SyncHttp, which the create and free functions change together.
 */
#include "SyncLib.h"

#include "BackupAndRestore.h"
#include "CodePages.h"
#include "QueryFactory.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/dms/NukHttp.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>
#include <memory>

TNukHttp *SyncHttp = nullptr;

namespace {
// Owns the object that SyncHttp points to.
std::unique_ptr<TNukHttp> g_syncHttp;
}

void CreateSyncHttp()
{
    // An existing client is destroyed by this assignment, so a copy of the old SyncHttp must not
    // be used afterwards.
    g_syncHttp = std::make_unique<TNukHttp>();
    SyncHttp = g_syncHttp.get();
}

void ResetSyncHttp()
{
    FreeSyncHttp();
    CreateSyncHttp();
}

void FreeSyncHttp()
{
    // Cleared before the client is destroyed, so SyncHttp never points to a dead object.
    SyncHttp = nullptr;
    g_syncHttp.reset();
}

void BeforeSyncRequest() {}

namespace {

// The columns of a table as the search path finds it (a central table
// through dbkbl too), in table order.
QStringList tableColumns(DbConnection &c, const QString &table)
{
    // to_regclass gives NULL for an unknown name instead of an error, so a missing table shows as
    // an empty list. Positive attnum leaves out the system columns, and dropped columns still have
    // a row in pg_attribute.
    QSqlQuery q = c.execPrepared(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid=to_regclass(?) "
                                                "AND attnum>0 AND NOT attisdropped ORDER BY attnum"),
                                 {table.toLower()});
    QStringList columns;
    while (q.next())
        columns << q.value(0).toString();
    if (columns.isEmpty())
        throw NukError(QStringLiteral("Table %1 does not exist").arg(table));
    return columns;
}

// The file's rows checked against the table's columns.
QList<QVariantList> readRows(const QString &file, const QStringList &columns)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw NukError(QStringLiteral("Cannot open file \"%1\". %2").arg(file, f.errorString()));
    const QStringList lines = FromCp1255(f.readAll()).split(QLatin1Char('\n'));
    QList<QVariantList> rows;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // The split is at line feeds, so a Windows line still carries its carriage return. It must
        // go before SyncValuesText, which would turn it into '+CHAR(13)+' at the end of the line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Covers the empty piece after the final line feed. Skipped lines still count in i, so the
        // line numbers in errors match the file.
        if (line.trimmed().isEmpty())
            continue;
        QVariantList values;
        try {
            values = ParseBackupLine(SyncValuesText(line));
        } catch (const NukError &e) {
            throw NukError(QStringLiteral("%1, line %2: %3").arg(file).arg(i + 1).arg(e.message()));
        }
        // Values are matched to columns by position alone, so a missing or extra one would shift
        // the rest into wrong columns.
        if (values.size() != columns.size())
            throw NukError(QStringLiteral("%1, line %2: %3 values where the table has %4 columns")
                               .arg(file)
                               .arg(i + 1)
                               .arg(values.size())
                               .arg(columns.size()));
        rows << values;
    }
    return rows;
}

// One value in COPY's text format: data for the column, never SQL.
void appendCopyValue(QByteArray &out, const QVariant &v)
{
    if (v.isNull()) {
        // COPY's own mark for NULL, written directly and not as a text value.
        out += "\\N";
        return;
    }
    QString text;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        // Wall-clock text, never through a zone.
        text = v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
               + v.toDateTime().time().toString(QStringLiteral("hh:mm:ss"));
        break;
    case QMetaType::Double:
        // The shortest digits that read back as the same double, with '.' as the decimal point in
        // any locale.
        text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    default:
        text = v.toString();
    }
    PgCopy::AppendText(out, text);
}

// The checked rows sent by COPY … FROM STDIN on the session (inside its
// transaction): the reload of a whole catalogue in the time of a copy.
void copyTableRows(DbConnection &c, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty() || columns.isEmpty())
        return;
    // Lives outside the callback, so each call goes on where the last one stopped.
    qsizetype at = 0;
    PgCopy::In(c, QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                      + QStringLiteral(") FROM STDIN"),
               [&](QByteArray &piece) {
                   // At most 2000 rows a call, and the result tells whether rows remain: 5000 rows
                   // go as 2000, 2000 and 1000. This avoids building one text of the whole table.
                   for (int n = 0; n < 2000 && at < rows.size(); ++n, ++at) {
                       const QVariantList &row = rows.at(at);
                       for (qsizetype i = 0; i < row.size(); ++i) {
                           if (i)
                               piece += '\t';
                           appendCopyValue(piece, row.at(i));
                       }
                       piece += '\n';
                   }
                   return at < rows.size();
               });
}

// Deletes the file when the scope ends, by return or by exception.
struct TFileRemover
{
    QString path;
    ~TFileRemover() { QFile::remove(path); }
};

} // namespace

QString SyncValuesText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // The inserted text closes the quoted value, adds the character by code and opens the
        // quote again: 'a"b' becomes 'a'+CHAR(34)+'b'. It therefore makes sense only for
        // characters inside a quoted value.
        if (u == '"' || u == '`' || u == '\n' || u == '\r')
            out += QStringLiteral("'+CHAR(%1)+'").arg(u);
        else
            out += c;
    }
    return out;
}

void LoadTableFromTextFile(TDatabase *database, const QString &table, const QString &file,
                           const QString &firstStatement)
{
    DbConnection &c = RequireConnection(database);
    const QStringList columns = tableColumns(c, table);
    // The whole file is read and checked before the first statement runs, so a bad line fails
    // while the old rows are still there. An error in the copy comes after the deletion, and only
    // the caller's transaction can undo that.
    const QList<QVariantList> rows = readRows(file, columns);
    if (!firstStatement.isEmpty())
        c.exec(firstStatement);
    copyTableRows(c, table, columns, rows);
}

void ReplaceSupplierRows(TDatabase *database, const QString &table, const QString &file)
{
    // Declared first, so the file goes even when the connection or the table check fails.
    const TFileRemover remover{file};
    DbConnection &c = RequireConnection(database);
    const QStringList columns = tableColumns(c, table);
    // first() needs a column to exist; tableColumns has already thrown for an empty list.
    if (columns.first().compare(QLatin1String("spk"), Qt::CaseInsensitive) != 0)
        throw NukError(QStringLiteral("Table %1 has no supplier number first").arg(table));
    // A later line of the same supplier replaces an earlier one, as one
    // delete and insert per line would.
    QList<QVariantList> rows;
    // The trimmed supplier number and its index in rows. Replacing in place keeps the indexes
    // valid: lines for 7, 9 and 7 leave the second 7 at index 0 and 9 at index 1.
    QHash<QString, qsizetype> at;
    for (const QVariantList &row : readRows(file, columns)) {
        const QString key = row.first().toString().trimmed();
        if (at.contains(key)) {
            rows[at.value(key)] = row;
        } else {
            at.insert(key, rows.size());
            rows << row;
        }
    }
    // Batches of 1000 bound the number of parameters in a statement: 2500 suppliers take three
    // deletes. All deletes precede the copy.
    for (qsizetype from = 0; from < rows.size(); from += 1000) {
        QVariantList keys;
        for (qsizetype i = from; i < qMin(rows.size(), from + 1000); ++i)
            keys << rows.at(i).first();
        c.execPrepared(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE Spk IN (")
                           + QStringList(keys.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'),
                       keys);
    }
    copyTableRows(c, table, columns, rows);
}

void SyncCatalogTables(TDatabase *database, const QStringList &files, bool skipSuppliers)
{
    // Guards the fixed indexes 0 to 7 below, where each position stands for one table.
    if (files.size() < 8)
        throw NukError(QStringLiteral("Eight catalogue files are needed"));
    // The work runs on its own connection, apart from any transaction of the caller's.
    std::unique_ptr<TNukDatabase> sync(CloneDatabase(database, QStringLiteral("DBKblSync")));
    // Leaves the unique_ptr as the one owner.
    if (sync->parent())
        sync->setParent(nullptr);
    BeginDbTransaction(sync.get());
    try {
        // The conditions of the deletes spare rows with negative numbers or, for items, codes
        // starting with "-"; the files replace the others.
        LoadTableFromTextFile(sync.get(), QStringLiteral("YmNuk"), files.at(0),
                              QStringLiteral("DELETE FROM YmNuk WHERE Ym>=0"));
        LoadTableFromTextFile(sync.get(), QStringLiteral("ItemsNuk"), files.at(1),
                              QStringLiteral("DELETE FROM ItemsNuk WHERE Item NOT LIKE '-%'"));
        // ReplaceSupplierRows deletes its file at once, even if a later table fails and the rows
        // are rolled back; a new attempt needs that file again.
        if (!skipSuppliers)
            ReplaceSupplierRows(sync.get(), QStringLiteral("Spk"), files.at(2));
        LoadTableFromTextFile(sync.get(), QStringLiteral("Perek"), files.at(3),
                              QStringLiteral("DELETE FROM Perek WHERE Perek>=0"));
        LoadTableFromTextFile(sync.get(), QStringLiteral("Nose"), files.at(4),
                              QStringLiteral("DELETE FROM Nose WHERE Nose>=0"));
        LoadTableFromTextFile(sync.get(), QStringLiteral("Kvuza"), files.at(5),
                              QStringLiteral("DELETE FROM Kvuza WHERE Kvuza>=0"));
        // A link stays if even one of its three numbers is negative.
        LoadTableFromTextFile(sync.get(), QStringLiteral("PerekNoseKvuza"), files.at(6),
                              QStringLiteral("DELETE FROM PerekNoseKvuza WHERE Perek>=0 AND Nose>=0 AND Kvuza>=0"));
        LoadTableFromTextFile(sync.get(), QStringLiteral("KvuzaItems"), files.at(7),
                              QStringLiteral("DELETE FROM KvuzaItems WHERE Kvuza>=0 AND (Item NOT LIKE '-%')"));
        // Inside the try, so a failed commit takes the rollback path too.
        CommitDbTransaction(sync.get());
    } catch (...) {
        RollbackDbTransaction(sync.get());
        throw;
    }
}
