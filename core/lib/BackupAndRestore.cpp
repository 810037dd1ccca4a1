#include "BackupAndRestore.h"

#include "CodePages.h"
#include "MessageBoxes.h"
#include "QueryFactory.h"
#include "SqlLiterals.h"
#include "Splash.h"
#include "core/data/ConnectionSetup.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QRegularExpression>
#include <functional>

namespace {

constexpr int kPasses = 5;

DbConnection &connectionOf(TDatabase *database)
{
    DbConnection *c = DatabaseConnection(database);
    if (!c)
        throw NukError(QStringLiteral("No connection"));
    return *c;
}

// The lower-case columns of a table of the current schema, in table order.
QStringList columnsOf(DbConnection &c, const QString &table, const QString &schema = QString())
{
    QSqlQuery q = c.execPrepared(
        QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema=COALESCE(NULLIF(?,''),"
                       "current_schema()) AND table_name=? ORDER BY ordinal_position"),
        {schema, table.toLower()});
    QStringList columns;
    while (q.next())
        columns << q.value(0).toString();
    return columns;
}

bool taken(const QString &name, bool hasPr, bool hasTpr, int scope)
{
    if (name == QLatin1String("htmloghh"))
        return true;
    if (name == QLatin1String("rm") || name == QLatin1String("rm2") || name == QLatin1String("tmphahnasot"))
        return false;
    switch (scope) {
    case 0: return hasPr;
    case 1:
        return hasPr && hasTpr
               && (name.startsWith(QLatin1String("ct")) || name.startsWith(QLatin1String("htm"))
                   || name.startsWith(QLatin1String("tpr")));
    default:
        return (hasPr && name.startsWith(QLatin1String("ct"))) || name == QLatin1String("tpr")
               || name == QLatin1String("tkzsp");
    }
}

QString rowCondition(int scope)
{
    return scope == 1 ? QStringLiteral(" WHERE Pr=? AND Tpr=?") : QStringLiteral(" WHERE Pr=?");
}

QVariantList rowValues(int scope, const QString &project, const QString &subProject)
{
    return scope == 1 ? QVariantList{project, subProject} : QVariantList{project};
}

// Runs work per table in passes, each attempt under a savepoint so that a
// failed table leaves the transaction usable. Returns the table that failed
// in the last pass with its error, or an empty name.
QPair<QString, QString> runPasses(DbConnection &c, const QStringList &tables, const QString &splashText,
                                  const std::function<void(const QString &)> &work)
{
    QStringList todo = tables;
    for (int pass = 1; pass <= kPasses && !todo.isEmpty(); ++pass) {
        QStringList failed;
        for (const QString &table : todo) {
            ShowSplashMessage(splashText + table + QStringLiteral("..."));
            c.exec(QStringLiteral("SAVEPOINT nuk_table"));
            try {
                work(table);
                c.exec(QStringLiteral("RELEASE SAVEPOINT nuk_table"));
            } catch (const NukError &e) {
                c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT nuk_table"));
                if (pass == kPasses)
                    return {table, e.message()};
                failed << table;
            }
        }
        todo = failed;
    }
    return {};
}

// Splash closed whatever way the operation ends.
struct SplashGuard
{
    ~SplashGuard() { CloseSplash(); }
};

void failWith(const QString &message, const QPair<QString, QString> &failure)
{
    AbortWithMsg(true, message + failure.first + QStringLiteral(")\n") + failure.second);
}

// The file's columns that the table has, and the rows cut to them.
TBackupTable fitToTable(DbConnection &c, const QString &table, const TBackupTable &file)
{
    const QStringList have = columnsOf(c, table);
    QList<int> keep;
    TBackupTable fitted;
    for (int i = 0; i < file.columns.size(); ++i)
        if (have.contains(file.columns.at(i).trimmed().toLower())) {
            keep << i;
            fitted.columns << file.columns.at(i).trimmed().toLower();
        }
    for (const QVariantList &row : file.rows) {
        if (row.size() != file.columns.size())
            throw NukError(QStringLiteral("A row of table %1 does not match its header").arg(table));
        QVariantList cut;
        for (int i : keep)
            cut << row.at(i);
        fitted.rows << cut;
    }
    return fitted;
}

QStringList readInfLines(const QString &folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("PrBackup.inf")));
    if (!f.open(QIODevice::ReadOnly))
        throw NukError(QStringLiteral("Cannot open file \"%1\". %2").arg(f.fileName(), f.errorString()));
    return FromCp1255(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
}

} // namespace

void ListProjectTables(TDatabase *database, int scope)
{
    CreateTempTable(database, QStringLiteral("#TmpTablesNamesTable"),
                    QStringLiteral("TableName varchar(50),IsOK smallint not null"), QStringLiteral("TableName"));
    CreateTempTable(database, QStringLiteral("#TmpTablesNamesTable_1"), QStringLiteral("Name varchar(50)"),
                    QStringLiteral("Name"));
    ExecSql(database, QStringLiteral("INSERT INTO tmptablesnamestable_1 SELECT table_name FROM information_schema.tables "
                                     "WHERE table_schema=current_schema() AND table_type='BASE TABLE'"));
    DbConnection &c = connectionOf(database);
    QSqlQuery q = c.exec(QStringLiteral(
        "SELECT n.Name,EXISTS(SELECT 1 FROM information_schema.columns WHERE table_schema=current_schema() "
        "AND table_name=n.Name AND column_name='pr'),EXISTS(SELECT 1 FROM information_schema.columns WHERE "
        "table_schema=current_schema() AND table_name=n.Name AND column_name='tpr') FROM tmptablesnamestable_1 n "
        "ORDER BY n.Name"));
    QStringList names;
    while (q.next())
        if (taken(q.value(0).toString(), q.value(1).toBool(), q.value(2).toBool(), scope))
            names << q.value(0).toString();
    for (const QString &name : names)
        c.execPrepared(QStringLiteral("INSERT INTO tmptablesnamestable (TableName,IsOK) VALUES (?,0)"), {name});
}

QStringList ProjectTables(TDatabase *database, int scope)
{
    ListProjectTables(database, scope);
    QSqlQuery q = connectionOf(database).exec(
        QStringLiteral("SELECT TableName FROM tmptablesnamestable WHERE IsOK=0 ORDER BY TableName"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString FieldToSqlLiteral(const QVariant &value, bool isFlag)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (isFlag)
        return value.toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    if (value.metaType().id() == QMetaType::QDateTime || value.metaType().id() == QMetaType::QDate)
    {
        // Wall-clock value: its own date and time, never through a zone.
        const QDateTime dt = value.toDateTime();
        return QStringLiteral("CONVERT(DATETIME,'") + dt.date().toString(QStringLiteral("yyyy-MM-dd"))
               + QLatin1Char(' ') + dt.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("',20)");
    }
    const QString text = value.metaType().id() == QMetaType::Double ? FloatToSqlText(value.toDouble())
                                                                   : value.toString();
    QString out = QStringLiteral("'");
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\'' || u == '"' || u == '`' || u == '\n' || u == '\r')
            out += QStringLiteral("'+CHAR(%1)+'").arg(u);
        else
            out += ch;
    }
    return out + QLatin1Char('\'');
}

void InsertTableRows(DbConnection &c, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty() || columns.isEmpty())
        return;
    const int perStatement = qMax(1, qMin(1000, 30000 / int(columns.size())));
    const QString placeholders = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
                                 + QLatin1Char(')');
    for (qsizetype at = 0; at < rows.size(); at += perStatement) {
        const qsizetype n = qMin<qsizetype>(perStatement, rows.size() - at);
        QVariantList values;
        values.reserve(n * columns.size());
        for (qsizetype i = at; i < at + n; ++i)
            for (const QVariant &v : rows.at(i))
                // Date-times go as wall-clock text, never through a zone.
                values << (v.metaType().id() == QMetaType::QDateTime
                               ? QVariant(v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                                          + v.toDateTime().time().toString(QStringLiteral("hh:mm:ss")))
                               : v);
        c.execPrepared(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                           + QStringLiteral(") VALUES ") + QStringList(n, placeholders).join(QLatin1Char(',')),
                       values);
    }
}

QVariantList ParseBackupLine(const QString &line)
{
    QVariantList values;
    int i = 0;
    const int n = int(line.size());
    auto fail = [&] { throw NukError(QStringLiteral("Invalid backup line at column %1: %2").arg(i + 1).arg(line.left(200))); };
    static const QString convert = QStringLiteral("CONVERT(DATETIME,'");
    while (true) {
        if (line.mid(i, 4).compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
            values << QVariant();
            i += 4;
        } else if (line.mid(i, convert.size()).compare(convert, Qt::CaseInsensitive) == 0) {
            const int start = i + int(convert.size());
            const int end = int(line.indexOf(QStringLiteral("',20)"), start));
            if (end < 0)
                fail();
            const QString text = line.mid(start, end - start);
            const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
            const QTime time = QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"));
            // Wall-clock values: kept in UTC so no zone shifts or refuses them.
            const QDateTime dt(date, time, Qt::UTC);
            if (text.size() != 19 || !date.isValid() || !time.isValid())
                fail();
            if (!dt.isValid())
                fail();
            values << dt;
            i = end + 5;
        } else if (i < n && line.at(i) == QLatin1Char('\'')) {
            // 'text' pieces joined by +CHAR(n)+.
            QString text;
            ++i;
            while (true) {
                const int close = int(line.indexOf(QLatin1Char('\''), i));
                if (close < 0)
                    fail();
                text += line.mid(i, close - i);
                i = close + 1;
                // A doubled apostrophe inside the text stands for one.
                if (i < n && line.at(i) == QLatin1Char('\'')) {
                    text += QLatin1Char('\'');
                    ++i;
                    continue;
                }
                if (line.mid(i, 6) != QLatin1String("+CHAR("))
                    break;
                const int paren = int(line.indexOf(QLatin1Char(')'), i + 6));
                bool ok = false;
                const int code = paren < 0 ? 0 : line.mid(i + 6, paren - i - 6).toInt(&ok);
                if (!ok || line.mid(paren + 1, 2) != QLatin1String("+'"))
                    fail();
                text += QChar(code);
                i = paren + 3;
            }
            values << text;
        } else {
            // A bare number or flag.
            int end = i;
            while (end < n && (line.at(end).isDigit() || line.at(end) == QLatin1Char('-') || line.at(end) == QLatin1Char('.')
                               || line.at(end) == QLatin1Char('E') || line.at(end) == QLatin1Char('e')
                               || line.at(end) == QLatin1Char('+')))
                ++end;
            if (end == i)
                fail();
            values << line.mid(i, end - i);
            i = end;
        }
        if (i == n)
            return values;
        if (line.at(i) != QLatin1Char(','))
            fail();
        ++i;
    }
}

TBackupTable ReadBackupFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw NukError(QStringLiteral("Cannot open file \"%1\". %2").arg(file, f.errorString()));
    const QStringList lines = FromCp1255(f.readAll()).split(QLatin1Char('\n'));
    TBackupTable table;
    bool header = true;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (header) {
            table.columns = line.split(QLatin1Char(','));
            header = false;
        } else if (!line.isEmpty()) {
            table.rows << ParseBackupLine(line);
        }
    }
    if (table.columns.isEmpty() || table.columns.first().isEmpty())
        throw NukError(QStringLiteral("The file \"%1\" has no header").arg(file));
    return table;
}

void DumpQueryToFile(TDatabase *database, const QString &file, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = connectionOf(database).execPrepared(sql, values);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw NukError(QStringLiteral("Cannot create file \"%1\". %2").arg(file, f.errorString()));
    const QSqlRecord record = q.record();
    QStringList header;
    QList<bool> flags;
    for (int i = 0; i < record.count(); ++i) {
        header << record.fieldName(i);
        // Flags are smallint 0/1 columns.
        flags << (record.field(i).metaType().id() == QMetaType::Short);
    }
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = q.value(i);
            cells << FieldToSqlLiteral(v, flags.at(i) && !v.isNull() && (v.toInt() == 0 || v.toInt() == 1));
        }
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    if (f.write(ToCp1255(text)) < 0 || !f.flush())
        throw NukError(QStringLiteral("Cannot write file \"%1\". %2").arg(file, f.errorString()));
}

void LoadTableFromBackupFile(TDatabase *database, const QString &file, const QString &table, bool deleteFirst)
{
    DbConnection &c = connectionOf(database);
    const QString name = PgTableName(table);
    if (name.isEmpty() || columnsOf(c, name).isEmpty())
        throw NukError(QStringLiteral("Unknown table %1").arg(table));
    const TBackupTable fitted = fitToTable(c, name, ReadBackupFile(file));
    if (deleteFirst)
        c.exec(QStringLiteral("DELETE FROM ") + name);
    InsertTableRows(c, name, fitted.columns, fitted.rows);
}

void BackupProject(TDatabase *database, int scope, const QString &project, const QString &folder,
                   const QString &subProject)
{
    SplashGuard splash;
    QDir().mkpath(folder);
    {
        QFile inf(QDir(folder).filePath(QStringLiteral("PrBackup.inf")));
        if (!inf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw NukError(QStringLiteral("Cannot create file \"%1\". %2").arg(inf.fileName(), inf.errorString()));
        QStringList lines{project};
        if (scope == 1)
            lines << subProject;
        lines << QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        inf.write(ToCp1255(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    for (const QString &table : ProjectTables(database, scope)) {
        ShowSplashMessage(QStringLiteral("גיבוי טבלה ") + table + QStringLiteral("..."));
        QString error;
        try {
            DumpQueryToFile(database, QDir(folder).filePath(table + QStringLiteral(".TXT")),
                            QStringLiteral("SELECT * FROM ") + table + rowCondition(scope),
                            rowValues(scope, project, subProject));
        } catch (const NukError &e) {
            error = e.message();
        }
        if (!error.isEmpty())
            failWith(QStringLiteral("גיבוי נכשל! (טבלה "), {table, error});
    }
    ShowMsg(QStringLiteral("בוצע"));
}

static QPair<QString, QString> deleteRows(DbConnection &c, TDatabase *database, int scope, const QString &project,
                                          const QString &subProject)
{
    QStringList tables = ProjectTables(database, scope);
    tables.removeIf([](const QString &t) { return t == QLatin1String("pr") || t == QLatin1String("tpr"); });
    const auto failure = runPasses(c, tables, QStringLiteral("מוחק טבלה "), [&](const QString &table) {
        c.execPrepared(QStringLiteral("DELETE FROM ") + table + rowCondition(scope), rowValues(scope, project, subProject));
    });
    if (!failure.first.isEmpty())
        return failure;
    c.execPrepared(QStringLiteral("DELETE FROM Tpr") + rowCondition(scope), rowValues(scope, project, subProject));
    if (scope != 1)
        c.execPrepared(QStringLiteral("DELETE FROM Pr WHERE Pr=?"), {project});
    return {};
}

void DeleteProjectData(TDatabase *database, int scope, const QString &project, const QString &subProject)
{
    SplashGuard splash;
    DbConnection &c = connectionOf(database);
    QPair<QString, QString> failure;
    {
        DbTransaction transaction(c);
        failure = deleteRows(c, database, scope, project, subProject);
        if (failure.first.isEmpty())
            transaction.commit();
    }
    if (!failure.first.isEmpty())
        failWith(QStringLiteral("מחיקת טבלה נכשלה! (טבלה "), failure);
}

void RestoreProjectFromBackup(TDatabase *database, int scope, const QString &project, const QString &folder,
                              const QString &subProject)
{
    SplashGuard splash;
    const QStringList inf = readInfLines(folder);
    const QString backedUp = inf.value(0).trimmed();
    AbortWithMsg(backedUp != project,
                 QStringLiteral("לא ניתן לשחזר את פרויקט ") + backedUp + QStringLiteral(" על פרויקט ") + project);
    if (scope == 1) {
        const QString sub = inf.value(1).trimmed();
        AbortWithMsg(sub != subProject,
                     QStringLiteral("לא ניתן לשחזר את תת פרויקט ") + sub + QStringLiteral(" על תת פרויקט ") + subProject);
    }
    DbConnection &c = connectionOf(database);
    // Every file is read and checked against its table before anything is
    // deleted.
    QHash<QString, TBackupTable> files;
    const QStringList tables = ProjectTables(database, scope);
    static const QStringList skipped{QStringLiteral("mashchanges"), QStringLiteral("tkzmainquery"),
                                     QStringLiteral("exporthmdata")};
    for (const QString &table : tables) {
        const QString path = QDir(folder).filePath(table + QStringLiteral(".TXT"));
        if (skipped.contains(table) || !QFile::exists(path))
            continue;
        files.insert(table, fitToTable(c, table, ReadBackupFile(path)));
    }
    QPair<QString, QString> failure;
    QString message;
    {
        DbTransaction transaction(c);
        failure = deleteRows(c, database, scope, project, subProject);
        message = QStringLiteral("מחיקת טבלה נכשלה! (טבלה ");
        if (failure.first.isEmpty()) {
            message = QStringLiteral("שיחזור טבלה נכשל! (טבלה ");
            failure = runPasses(c, files.keys(), QStringLiteral("שיחזור טבלה "), [&](const QString &table) {
                const TBackupTable &t = files[table];
                InsertTableRows(c, table, t.columns, t.rows);
            });
        }
        if (failure.first.isEmpty())
            transaction.commit();
    }
    if (!failure.first.isEmpty())
        failWith(message, failure);
    ShowMsg(QStringLiteral("בוצע"));
}

QStringList RestoreSourceSchemas(TDatabase *database)
{
    QSqlQuery q = connectionOf(database).exec(QStringLiteral(
        "SELECT table_schema FROM information_schema.tables WHERE table_name='pr' AND table_schema<>current_schema() "
        "AND table_schema NOT IN ('dbkbl','companydb','zoredavov') ORDER BY 1"));
    QStringList schemas;
    while (q.next())
        schemas << q.value(0).toString();
    return schemas;
}

void RestoreProjectFromDb(TDatabase *database, int scope, const QString &project, const QString &sourceSchema,
                          const QString &subProject)
{
    SplashGuard splash;
    const QString source = sourceSchema.trimmed().toLower();
    if (!RestoreSourceSchemas(database).contains(source))
        throw NukError(QStringLiteral("Unknown source database %1").arg(sourceSchema));
    if (scope == 2)
        return; // nothing is copied for the contracts scope
    DbConnection &c = connectionOf(database);
    const QStringList tables = ProjectTables(database, scope);
    QPair<QString, QString> failure;
    {
        DbTransaction transaction(c);
        failure = runPasses(c, tables, QStringLiteral("משחזר טבלה "), [&](const QString &table) {
            // The columns both tables have, so that a differing order or an
            // added column does not shift values.
            const QStringList theirs = columnsOf(c, table, source);
            QStringList common;
            for (const QString &col : columnsOf(c, table))
                if (theirs.contains(col))
                    common << col;
            if (common.isEmpty())
                return;
            const QString list = common.join(QLatin1Char(','));
            c.execPrepared(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + list + QStringLiteral(") SELECT ")
                               + list + QStringLiteral(" FROM ") + source + QLatin1Char('.') + table + rowCondition(scope),
                           rowValues(scope, project, subProject));
        });
        if (failure.first.isEmpty())
            transaction.commit();
    }
    if (!failure.first.isEmpty())
        failWith(QStringLiteral("שיחזור טבלה נכשל! (טבלה "), failure);
}

void RepairProjectCode(TDatabase *database, const QString &project)
{
    SplashGuard splash;
    DbConnection &c = connectionOf(database);
    const QStringList tables = ProjectTables(database, 0);
    QPair<QString, QString> failure;
    {
        DbTransaction transaction(c);
        // The old server compared codes blind to letter case and trailing
        // blanks: every such spelling becomes the given code.
        failure = runPasses(c, tables, QStringLiteral("מתקן טבלה "), [&](const QString &table) {
            c.execPrepared(QStringLiteral("UPDATE ") + table
                               + QStringLiteral(" SET Pr=? WHERE upper(rtrim(Pr))=upper(rtrim(?)) AND Pr<>?"),
                           {project, project, project});
        });
        if (failure.first.isEmpty())
            transaction.commit();
    }
    if (!failure.first.isEmpty())
        failWith(QStringLiteral("תיקון טבלה נכשלה! (טבלה "), failure);
}

void CopyProject(TDatabase *database, const QString &sourceProject, const QString &targetProject)
{
    SplashGuard splash;
    DbConnection &c = connectionOf(database);
    const QStringList tables = ProjectTables(database, 0);
    DbTransaction transaction(c);
    for (const QString &table : tables) {
        ShowSplashMessage(QStringLiteral("מעתיק טבלה ") + table + QStringLiteral("..."));
        const QStringList columns = columnsOf(c, table);
        QStringList select;
        for (const QString &col : columns)
            select << (col == QLatin1String("pr") ? QStringLiteral("CAST(? AS varchar)") : col);
        c.exec(QStringLiteral("SAVEPOINT nuk_table"));
        try {
            c.execPrepared(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                               + QStringLiteral(") SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                               + table + QStringLiteral(" WHERE Pr=?"),
                           {targetProject, sourceProject});
            c.exec(QStringLiteral("RELEASE SAVEPOINT nuk_table"));
        } catch (const NukError &) {
            // A table that cannot be copied is skipped, as before.
            c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT nuk_table"));
        }
    }
    transaction.commit();
}
