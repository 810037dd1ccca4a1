#include "BackupAndRestore.h"

#include "CodePages.h"
#include "MessageBoxes.h"
#include "MultiLanguage.h"
#include "QueryFactory.h"
#include "SqlLiterals.h"
#include "Splash.h"
#include "core/data/ConnectionSetup.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <functional>

namespace {

constexpr int kPasses = 5;
// Pieces of file text written or sent at a time.
constexpr qsizetype kChunk = 1 << 20;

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
    // Figures the database keeps itself from the items' rows: written back
    // beside them, they would collide with what its triggers just kept.
    if (name == QLatin1String("ctkktot") || name == QLatin1String("ctdivsplast"))
        return false;
    // The database's count of each contract's committed changes and the
    // notes of the transactions still open: the sessions' bookkeeping, not
    // the project's rows (a restore's own writes count as changes).
    if (name == QLatin1String("ctchanges") || name == QLatin1String("ctchangespending"))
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

// The tables of a scope from one read of the catalogue: the user's tables of
// the current schema, by lower-case name.
QStringList scopeTables(DbConnection &c, int scope)
{
    QSqlQuery q = c.exec(QStringLiteral(
        "SELECT c.relname, bool_or(a.attname='pr'), bool_or(a.attname='tpr') FROM pg_class c "
        "JOIN pg_attribute a ON a.attrelid=c.oid AND a.attnum>0 AND NOT a.attisdropped "
        "WHERE c.relnamespace=(SELECT oid FROM pg_namespace WHERE nspname=current_schema()) AND c.relkind IN ('r','p') "
        "AND has_table_privilege(c.oid,'SELECT,INSERT,UPDATE,DELETE,TRUNCATE,REFERENCES,TRIGGER') "
        "GROUP BY c.relname ORDER BY c.relname"));
    QStringList names;
    while (q.next())
        if (taken(q.value(0).toString(), q.value(1).toBool(), q.value(2).toBool(), scope))
            names << q.value(0).toString();
    return names;
}

// How a column's values are written in a table file.
enum class TKind { Text, Flag, DateTime, Date };

struct TColumn
{
    QString name;
    TKind kind = TKind::Text;
    bool generated = false; // computed by the server: never written to
};

// Every table's columns of the current schema, in table order, in one read.
QHash<QString, QList<TColumn>> schemaColumns(DbConnection &c)
{
    QSqlQuery q = c.exec(QStringLiteral(
        "SELECT c.relname, a.attname, CAST(a.atttypid AS integer), a.attgenerated<>'' FROM pg_attribute a "
        "JOIN pg_class c ON c.oid=a.attrelid WHERE c.relnamespace=(SELECT oid FROM pg_namespace WHERE "
        "nspname=current_schema()) AND c.relkind IN ('r','p') AND a.attnum>0 AND NOT a.attisdropped "
        "ORDER BY c.relname, a.attnum"));
    QHash<QString, QList<TColumn>> tables;
    while (q.next()) {
        TColumn col;
        col.name = q.value(1).toString();
        switch (q.value(2).toInt()) {
        case 21: col.kind = TKind::Flag; break;       // smallint: the flags
        case 1114: col.kind = TKind::DateTime; break; // timestamp
        case 1082: col.kind = TKind::Date; break;
        default: break;
        }
        col.generated = q.value(3).toBool();
        tables[q.value(0).toString()] << col;
    }
    return tables;
}

QString rowCondition(int scope)
{
    return scope == 1 ? QStringLiteral(" WHERE Pr=? AND Tpr=?") : QStringLiteral(" WHERE Pr=?");
}

QVariantList rowValues(int scope, const QString &project, const QString &subProject)
{
    return scope == 1 ? QVariantList{project, subProject} : QVariantList{project};
}

// The same condition with the codes as literals, for COPY (which binds no
// values).
QString literalCondition(int scope, const QString &project, const QString &subProject)
{
    return scope == 1 ? QStringLiteral(" WHERE Pr=%1 AND Tpr=%2").arg(SqlQuoted(project), SqlQuoted(subProject))
                      : QStringLiteral(" WHERE Pr=%1").arg(SqlQuoted(project));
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

QStringList readInfLines(const QString &folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("PrBackup.inf")));
    if (!f.open(QIODevice::ReadOnly))
        throw NukError(QStringLiteral("Cannot open file \"%1\". %2").arg(f.fileName(), f.errorString()));
    return FromCp1255(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
}

// --- Table files and the COPY text format ------------------------------------------------------
//
// Table files keep the format older backups have (the code page 1255, one
// SQL literal per value); the server's side is COPY's text format in UTF-8.
// Both are converted here a byte at a time, with no value object per field.

struct TCodePage
{
    std::array<char32_t, 256> toUnicode{};
    std::array<unsigned char, 0x10000> fromUnicode{}; // 0: not in the page
};

const TCodePage &cp1255()
{
    static const TCodePage page = [] {
        TCodePage p;
        for (int b = 0; b < 256; ++b) {
            const QString u = b < 0x80 ? QString(QChar(b)) : FromCp1255(QByteArray(1, char(b)));
            p.toUnicode[size_t(b)] = u.size() == 1 ? u.at(0).unicode() : 0xFFFD;
            if (b >= 0x80 && u.size() == 1 && u.at(0).unicode() != 0xFFFD)
                p.fromUnicode[u.at(0).unicode()] = static_cast<unsigned char>(b);
        }
        return p;
    }();
    return page;
}

void appendUtf8(QByteArray &out, char32_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// One character of a text value into a quoted file literal (whose opening
// quote is written): the code page's byte, or '+CHAR(n)+' for the quote
// characters, line breaks and what the code page lacks (UTF-16 units, as the
// file's readers have always taken them).
void appendFileChar(QByteArray &out, char32_t u)
{
    auto charCode = [&out](uint code) {
        out += "'+CHAR(";
        out += QByteArray::number(code);
        out += ")+'";
    };
    if (u == '\'' || u == '"' || u == '`' || u == '\n' || u == '\r') {
        charCode(uint(u));
    } else if (u < 0x80) {
        out += char(u);
    } else if (u < 0x10000 && cp1255().fromUnicode[u]) {
        out += char(cp1255().fromUnicode[u]);
    } else if (u < 0x10000) {
        charCode(uint(u));
    } else {
        charCode(0xD800 + ((uint(u) - 0x10000) >> 10));
        charCode(0xDC00 + ((uint(u) - 0x10000) & 0x3FF));
    }
}

// Decodes one UTF-8 character at p (end is past the field); advances p.
char32_t nextUtf8(const char *&p, const char *end)
{
    const auto b = static_cast<unsigned char>(*p++);
    if (b < 0x80)
        return b;
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t u = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : b & 0x1F;
    if (!more)
        return 0xFFFD;
    for (; more > 0 && p < end; --more)
        u = (u << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
    return u;
}

bool isDigits(const char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// "yyyy-MM-dd hh:mm:ss" with an optional fraction of a second, as COPY
// writes a timestamp.
bool isWallClockText(const char *p, int n)
{
    if (n < 19 || !isDigits(p, 4) || p[4] != '-' || !isDigits(p + 5, 2) || p[7] != '-' || !isDigits(p + 8, 2)
        || p[10] != ' ' || !isDigits(p + 11, 2) || p[13] != ':' || !isDigits(p + 14, 2) || p[16] != ':'
        || !isDigits(p + 17, 2))
        return false;
    return n == 19 || (n > 20 && p[19] == '.' && isDigits(p + 20, n - 20));
}

int number(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// The text's shape, and a date and time that exist.
bool isValidWallClock(const char *p, int n)
{
    return isWallClockText(p, n) && QDate(number(p, 4), number(p + 5, 2), number(p + 8, 2)).isValid()
           && number(p + 11, 2) < 24 && number(p + 14, 2) < 60 && number(p + 17, 2) < 60;
}

// One row of COPY's text format (with its line end) as a line of a table
// file, appended to out.
void appendFileLine(QByteArray &out, const char *row, int size, const QList<TKind> &kinds)
{
    const char *p = row;
    const char *end = row + size;
    if (end > p && end[-1] == '\n')
        --end;
    for (int field = 0;; ++field) {
        const char *stop = static_cast<const char *>(memchr(p, '\t', size_t(end - p)));
        if (!stop)
            stop = end;
        const int n = int(stop - p);
        const TKind kind = field < kinds.size() ? kinds.at(field) : TKind::Text;
        if (field)
            out += ',';
        if (n == 2 && p[0] == '\\' && p[1] == 'N') {
            out += "NULL";
        } else if (kind == TKind::Flag && n == 1 && (p[0] == '0' || p[0] == '1')) {
            out += p[0];
        } else if (kind == TKind::DateTime && isWallClockText(p, n)) {
            out += "CONVERT(DATETIME,'";
            // A whole second is written as before; a fraction is kept, not lost.
            out.append(p, n);
            out += "',20)";
        } else if (kind == TKind::Date && n == 10 && isDigits(p, 4) && p[4] == '-') {
            out += "CONVERT(DATETIME,'";
            out.append(p, n);
            out += " 00:00:00',20)";
        } else {
            out += '\'';
            for (const char *q = p; q < stop;) {
                if (*q == '\\' && q + 1 < stop) {
                    const char e = q[1];
                    q += 2;
                    switch (e) {
                    case 'b': appendFileChar(out, 8); break;
                    case 'f': appendFileChar(out, 12); break;
                    case 'n': appendFileChar(out, 10); break;
                    case 'r': appendFileChar(out, 13); break;
                    case 't': appendFileChar(out, 9); break;
                    case 'v': appendFileChar(out, 11); break;
                    default: appendFileChar(out, char32_t(static_cast<unsigned char>(e))); break;
                    }
                } else if (static_cast<unsigned char>(*q) < 0x80) {
                    appendFileChar(out, char32_t(*q++));
                } else {
                    appendFileChar(out, nextUtf8(q, stop));
                }
            }
            out += '\'';
        }
        if (stop == end)
            break;
        p = stop + 1;
    }
    out += "\r\n";
}

// Writes a COPY … TO STDOUT's rows as a table file with the given header.
void copyToFile(DbConnection &c, const QString &file, const QString &copySql, const QStringList &header,
                const QList<TKind> &kinds)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw NukError(QStringLiteral("Cannot create file \"%1\". %2").arg(file, f.errorString()));
    QByteArray out;
    out.reserve(kChunk + 4096);
    out += ToCp1255(header.join(QLatin1Char(','))) + "\r\n";
    auto flush = [&] {
        if (f.write(out) != out.size())
            throw NukError(QStringLiteral("Cannot write file \"%1\". %2").arg(file, f.errorString()));
        out.clear();
    };
    PgCopy::Out(c, copySql, [&](const char *row, int size) {
        appendFileLine(out, row, size, kinds);
        if (out.size() >= kChunk)
            flush();
    });
    flush();
    if (!f.flush())
        throw NukError(QStringLiteral("Cannot write file \"%1\". %2").arg(file, f.errorString()));
}

// A table file converted for COPY … FROM STDIN: the file's columns that the
// table has (and may be written to), and its rows in COPY's text format.
struct TCopyData
{
    QStringList columns;
    QByteArray rows;
};

[[noreturn]] void invalidLine(const char *lineStart, const char *at, const char *lineEnd)
{
    const QByteArray line(lineStart, qMin<qsizetype>(lineEnd - lineStart, 200));
    throw NukError(QStringLiteral("Invalid backup line at column %1: %2")
                       .arg(at - lineStart + 1)
                       .arg(FromCp1255(line)));
}

bool startsWithNoCase(const char *p, const char *end, const char *word)
{
    for (; *word; ++p, ++word) {
        if (p >= end)
            return false;
        char a = *p;
        if (a >= 'a' && a <= 'z')
            a = char(a - 32);
        if (a != *word)
            return false;
    }
    return true;
}

// Appends one character to a COPY text field, escaped.
void appendCopyChar(QByteArray &out, char32_t u)
{
    switch (u) {
    case '\\': out += "\\\\"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    default: appendUtf8(out, u); break;
    }
}

// Parses one value of a file line at p (cp1255 bytes) and appends it to out
// in COPY's form (when out is given); p ends after the value.
void convertValue(const char *&p, const char *end, const char *lineStart, QByteArray *out)
{
    static constexpr char kConvert[] = "CONVERT(DATETIME,'";
    constexpr int kConvertLength = int(sizeof(kConvert)) - 1;
    if (startsWithNoCase(p, end, "NULL")) {
        if (out)
            *out += "\\N";
        p += 4;
    } else if (startsWithNoCase(p, end, kConvert)) {
        const char *text = p + kConvertLength;
        const QByteArrayView rest(text, end - text);
        const qsizetype close = rest.indexOf(QByteArrayView("',20)"));
        if (close < 0)
            invalidLine(lineStart, p, end);
        if (!isValidWallClock(text, int(close)))
            invalidLine(lineStart, p, end);
        if (out)
            out->append(text, close);
        p = text + close + 5;
    } else if (p < end && *p == '\'') {
        // 'text' pieces joined by +CHAR(n)+; a doubled apostrophe inside a
        // piece stands for one.
        ++p;
        char16_t highSurrogate = 0;
        for (;;) {
            const char *close = static_cast<const char *>(memchr(p, '\'', size_t(end - p)));
            if (!close)
                invalidLine(lineStart, p, end);
            if (out) {
                for (const char *q = p; q < close; ++q)
                    appendCopyChar(*out, cp1255().toUnicode[static_cast<unsigned char>(*q)]);
            }
            if (p < close)
                highSurrogate = 0;
            p = close + 1;
            if (p < end && *p == '\'') {
                if (out)
                    *out += '\'';
                highSurrogate = 0;
                ++p;
                continue;
            }
            if (end - p < 6 || memcmp(p, "+CHAR(", 6) != 0)
                break;
            const char *digits = p + 6;
            const char *paren = static_cast<const char *>(memchr(digits, ')', size_t(end - digits)));
            bool ok = false;
            const uint code = paren ? QByteArray(digits, paren - digits).toUInt(&ok) : 0;
            if (!ok || code > 0xFFFF || end - paren < 3 || paren[1] != '+' || paren[2] != '\'')
                invalidLine(lineStart, p, end);
            if (out) {
                if (code >= 0xD800 && code < 0xDC00) {
                    highSurrogate = char16_t(code); // written with its low half
                } else if (code >= 0xDC00 && code < 0xE000 && highSurrogate) {
                    appendUtf8(*out, 0x10000 + ((char32_t(highSurrogate) - 0xD800) << 10) + (code - 0xDC00));
                    highSurrogate = 0;
                } else {
                    appendCopyChar(*out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : char32_t(code));
                }
            }
            p = paren + 3;
        }
        if (out && highSurrogate)
            appendUtf8(*out, 0xFFFD);
    } else {
        // A bare number or flag.
        const char *start = p;
        while (p < end && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.' || *p == 'E' || *p == 'e' || *p == '+'))
            ++p;
        if (p == start)
            invalidLine(lineStart, p, end);
        if (out)
            out->append(start, p - start);
    }
}

// Reads a table file and converts it for the table's columns. Throws on a
// line that is no list of literals, or whose values do not match the header.
TCopyData readForCopy(const QString &file, const QString &table, const QList<TColumn> &tableColumns)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw NukError(QStringLiteral("Cannot open file \"%1\". %2").arg(file, f.errorString()));
    const QByteArray bytes = f.readAll();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    auto lineEnd = [end](const char *from) {
        const char *nl = static_cast<const char *>(memchr(from, '\n', size_t(end - from)));
        return nl ? nl : end;
    };
    const char *headerEnd = lineEnd(p);
    QByteArray headerLine(p, headerEnd - p);
    if (headerLine.endsWith('\r'))
        headerLine.chop(1);
    const QStringList header = FromCp1255(headerLine).split(QLatin1Char(','));
    if (header.isEmpty() || header.first().isEmpty())
        throw NukError(QStringLiteral("The file \"%1\" has no header").arg(file));
    TCopyData data;
    std::vector<bool> keep;
    for (const QString &name : header) {
        const QString column = name.trimmed().toLower();
        bool writable = false;
        for (const TColumn &c : tableColumns)
            if (c.name == column) {
                writable = !c.generated && !data.columns.contains(column);
                break;
            }
        keep.push_back(writable);
        if (writable)
            data.columns << column;
    }
    data.rows.reserve(bytes.size() + bytes.size() / 4);
    for (p = headerEnd < end ? headerEnd + 1 : end; p < end;) {
        const char *lineStop = lineEnd(p);
        const char *next = lineStop < end ? lineStop + 1 : end;
        const char *stop = lineStop > p && lineStop[-1] == '\r' ? lineStop - 1 : lineStop;
        if (stop == p) {
            p = next;
            continue;
        }
        const char *lineStart = p;
        size_t field = 0;
        bool first = true;
        for (;; ++field) {
            const bool kept = field < keep.size() && keep[field];
            if (kept && !first)
                data.rows += '\t';
            convertValue(p, stop, lineStart, kept ? &data.rows : nullptr);
            first = first && !kept;
            if (p == stop)
                break;
            if (*p != ',')
                invalidLine(lineStart, p, stop);
            ++p;
        }
        if (field + 1 != keep.size())
            throw NukError(QStringLiteral("A row of table %1 does not match its header").arg(table));
        data.rows += '\n';
        p = next;
    }
    return data;
}

// Sends converted rows by COPY … FROM STDIN, a piece at a time.
void copyFromData(DbConnection &c, const QString &table, const TCopyData &data)
{
    if (data.columns.isEmpty() || data.rows.isEmpty())
        return;
    qsizetype at = 0;
    PgCopy::In(c, QStringLiteral("COPY ") + table + QStringLiteral(" (") + data.columns.join(QLatin1Char(','))
                 + QStringLiteral(") FROM STDIN"),
             [&](QByteArray &piece) {
                 const qsizetype n = qMin(kChunk, data.rows.size() - at);
                 piece = QByteArray::fromRawData(data.rows.constData() + at, n);
                 at += n;
                 return at < data.rows.size();
             });
}

QList<TKind> kindsOf(const QList<TColumn> &columns)
{
    QList<TKind> kinds;
    for (const TColumn &c : columns)
        kinds << c.kind;
    return kinds;
}

QStringList namesOf(const QList<TColumn> &columns)
{
    QStringList names;
    for (const TColumn &c : columns)
        names << c.name;
    return names;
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
    const QStringList names = scopeTables(c, scope);
    if (!names.isEmpty())
        c.execPrepared(QStringLiteral("INSERT INTO tmptablesnamestable (TableName,IsOK) "
                                      "SELECT unnest(string_to_array(?,',')),0"),
                       {names.join(QLatin1Char(','))});
}

QStringList ProjectTables(TDatabase *database, int scope)
{
    return scopeTables(connectionOf(database), scope);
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
        // A fraction of a second is kept when there is one.
        const QDateTime dt = value.toDateTime();
        const QTime time = dt.time();
        return QStringLiteral("CONVERT(DATETIME,'") + dt.date().toString(QStringLiteral("yyyy-MM-dd"))
               + QLatin1Char(' ') + time.toString(time.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"))
               + QStringLiteral("',20)");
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
            const QByteArray latin = text.toLatin1();
            if (!isValidWallClock(latin.constData(), int(latin.size())))
                fail();
            const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
            QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("hh:mm:ss"));
            if (text.size() > 20)
                time = time.addMSecs(qRound(QStringLiteral("0.%1").arg(text.mid(20)).toDouble() * 1000));
            // Wall-clock values: kept in UTC so no zone shifts or refuses them.
            const QDateTime dt(date, time, Qt::UTC);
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
    DbConnection &c = connectionOf(database);
    // The select's columns and types, without its rows; then its rows by
    // COPY, with the values as literals (COPY binds none).
    QSqlQuery probe = c.execPrepared(QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") nuk_q LIMIT 0"), values);
    const QSqlRecord record = probe.record();
    probe.finish();
    QStringList header;
    QList<TKind> kinds;
    for (int i = 0; i < record.count(); ++i) {
        header << record.fieldName(i);
        switch (record.field(i).metaType().id()) {
        case QMetaType::Short: kinds << TKind::Flag; break;
        case QMetaType::QDateTime: kinds << TKind::DateTime; break;
        case QMetaType::QDate: kinds << TKind::Date; break;
        default: kinds << TKind::Text; break;
        }
    }
    QString literalSql;
    qsizetype next = 0;
    QChar quote;
    for (const QChar ch : sql) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('?') && next < values.size()) {
            literalSql += values.at(next++).isNull() ? QStringLiteral("NULL") : SqlQuoted(values.at(next - 1));
            continue;
        }
        literalSql += ch;
    }
    copyToFile(c, file, QStringLiteral("COPY (") + literalSql + QStringLiteral(") TO STDOUT"), header, kinds);
}

void LoadTableFromBackupFile(TDatabase *database, const QString &file, const QString &table, bool deleteFirst)
{
    DbConnection &c = connectionOf(database);
    const QString name = PgTableName(table);
    const QHash<QString, QList<TColumn>> columns = name.isEmpty() ? QHash<QString, QList<TColumn>>() : schemaColumns(c);
    if (!columns.contains(name))
        throw NukError(QStringLiteral("Unknown table %1").arg(table));
    const TCopyData data = readForCopy(file, name, columns.value(name));
    if (deleteFirst)
        c.exec(QStringLiteral("DELETE FROM ") + name);
    copyFromData(c, name, data);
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
    DbConnection &c = connectionOf(database);
    const QHash<QString, QList<TColumn>> columns = schemaColumns(c);
    for (const QString &table : scopeTables(c, scope)) {
        ShowSplashMessage(QStringLiteral("גיבוי טבלה ") + table + QStringLiteral("..."));
        QString error;
        try {
            // The rows streamed from the server to the file.
            const QList<TColumn> &cols = columns[table];
            copyToFile(c, QDir(folder).filePath(table + QStringLiteral(".TXT")),
                       QStringLiteral("COPY (SELECT * FROM ") + table + literalCondition(scope, project, subProject)
                           + QStringLiteral(") TO STDOUT"),
                       namesOf(cols), kindsOf(cols));
        } catch (const NukError &e) {
            error = e.message();
        }
        if (!error.isEmpty())
            failWith(QStringLiteral("גיבוי נכשל! (טבלה "), {table, error});
    }
    // The splash goes before the message, not after it.
    CloseSplash();
    ShowMsg(QStringLiteral("בוצע"));
}

static QPair<QString, QString> deleteRows(DbConnection &c, QStringList tables, int scope, const QString &project,
                                          const QString &subProject)
{
    tables.removeIf([](const QString &t) { return t == QLatin1String("pr") || t == QLatin1String("tpr"); });
    // The deletes nearly always succeed at the first try: all of them go in
    // one round trip under one savepoint, and only when one fails, table by
    // table in passes.
    bool done = false;
    if (!tables.isEmpty()) {
        ShowSplashMessage(QStringLiteral("מוחק טבלה ") + tables.first() + QStringLiteral("..."));
        QStringList statements;
        for (const QString &table : tables)
            statements << QStringLiteral("DELETE FROM ") + table + literalCondition(scope, project, subProject);
        c.exec(QStringLiteral("SAVEPOINT nuk_tables"));
        try {
            c.exec(statements.join(QStringLiteral(";\n")));
            done = true;
        } catch (const NukError &) {
            c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT nuk_tables"));
        }
        c.exec(QStringLiteral("RELEASE SAVEPOINT nuk_tables"));
    }
    const auto failure = done ? QPair<QString, QString>()
                              : runPasses(c, tables, QStringLiteral("מוחק טבלה "), [&](const QString &table) {
                                    c.execPrepared(QStringLiteral("DELETE FROM ") + table + rowCondition(scope),
                                                   rowValues(scope, project, subProject));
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
        failure = deleteRows(c, scopeTables(c, scope), scope, project, subProject);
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
    // Every file is read, checked and converted for its table before
    // anything is deleted; the table list and columns are read once.
    QHash<QString, TCopyData> files;
    QStringList loaded;
    const QStringList tables = scopeTables(c, scope);
    const QHash<QString, QList<TColumn>> columns = schemaColumns(c);
    static const QStringList skipped{QStringLiteral("mashchanges"), QStringLiteral("tkzmainquery"),
                                     QStringLiteral("exporthmdata")};
    for (const QString &table : tables) {
        const QString path = QDir(folder).filePath(table + QStringLiteral(".TXT"));
        if (skipped.contains(table) || !QFile::exists(path))
            continue;
        TCopyData data = readForCopy(path, table, columns.value(table));
        // A file without rows (or without a column the table has) loads
        // nothing: it needs no pass.
        if (data.rows.isEmpty() || data.columns.isEmpty())
            continue;
        files.insert(table, std::move(data));
        loaded << table;
    }
    // The project and its contract versions go in before their rows: an
    // item written before its version gets its level codes cut only when
    // the version arrives, a second write of every item.
    std::stable_partition(loaded.begin(), loaded.end(),
                          [](const QString &t) { return t == QLatin1String("pr") || t == QLatin1String("tpr"); });
    QPair<QString, QString> failure;
    QString message;
    {
        DbTransaction transaction(c);
        // The rows come back as they were saved: who entered an item and
        // when stays as backed up, not the restoring user at this moment.
        c.exec(QStringLiteral("SELECT set_config('nuk.do_trigger','0',true)"));
        failure = deleteRows(c, tables, scope, project, subProject);
        message = QStringLiteral("מחיקת טבלה נכשלה! (טבלה ");
        if (failure.first.isEmpty()) {
            message = QStringLiteral("שיחזור טבלה נכשל! (טבלה ");
            failure = runPasses(c, loaded, QStringLiteral("שיחזור טבלה "),
                                [&](const QString &table) { copyFromData(c, table, files[table]); });
        }
        if (failure.first.isEmpty())
            transaction.commit();
    }
    if (!failure.first.isEmpty())
        failWith(message, failure);
    // The splash goes before the message, not after it.
    CloseSplash();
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

// Copies the project's rows of every table from the source schema, in the
// caller's transaction; returns the table that failed in the last pass.
static QPair<QString, QString> copyFromSchema(DbConnection &c, const QStringList &tables, int scope,
                                              const QString &project, const QString &source,
                                              const QString &subProject)
{
    return runPasses(c, tables, QStringLiteral("משחזר טבלה "), [&](const QString &table) {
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
    const QStringList tables = scopeTables(c, scope);
    QPair<QString, QString> failure;
    {
        DbTransaction transaction(c);
        failure = copyFromSchema(c, tables, scope, project, source, subProject);
        if (failure.first.isEmpty())
            transaction.commit();
    }
    if (!failure.first.isEmpty())
        failWith(QStringLiteral("שיחזור טבלה נכשל! (טבלה "), failure);
}

void ReplaceProjectFromDb(TDatabase *database, const QString &project, const QString &sourceSchema)
{
    const QString source = sourceSchema.trimmed().toLower();
    if (!RestoreSourceSchemas(database).contains(source))
        AbortWithMsg(true, LangText("Unknown database: ", "בסיס נתונים לא מוכר: ") + sourceSchema);
    DbConnection &c = connectionOf(database);
    // The schema name is one of the catalogue's (checked above).
    const bool held = c.execPrepared(QStringLiteral("SELECT 1 FROM ") + source + QStringLiteral(".pr WHERE Pr=?"),
                                     {project})
                          .next();
    AbortWithMsg(!held, LangText("Project ", "פרויקט ") + project
                            + LangText(" does not exist in database ", " אינו קיים בבסיס הנתונים ") + source);
    SplashGuard splash;
    const QStringList tables = scopeTables(c, 0);
    QPair<QString, QString> failure;
    QString message;
    {
        // The delete and the copy stand or fall together: a copy that fails
        // leaves the project as it was.
        DbTransaction transaction(c);
        message = QStringLiteral("מחיקת טבלה נכשלה! (טבלה ");
        failure = deleteRows(c, tables, 0, project, QString());
        if (failure.first.isEmpty()) {
            message = QStringLiteral("שיחזור טבלה נכשל! (טבלה ");
            failure = copyFromSchema(c, tables, 0, project, source, QString());
        }
        if (failure.first.isEmpty())
            transaction.commit();
    }
    if (!failure.first.isEmpty())
        failWith(message, failure);
}

void RepairProjectCode(TDatabase *database, const QString &project)
{
    SplashGuard splash;
    DbConnection &c = connectionOf(database);
    const QStringList tables = scopeTables(c, 0);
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

QStringList CopyProject(TDatabase *database, const QString &sourceProject, const QString &targetProject)
{
    QStringList skipped;
    SplashGuard splash;
    DbConnection &c = connectionOf(database);
    const QStringList tables = scopeTables(c, 0);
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
            // A table that cannot be copied is skipped, as before; the
            // caller names it.
            c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT nuk_table"));
            skipped << table;
        }
    }
    transaction.commit();
    return skipped;
}
