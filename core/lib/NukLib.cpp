/*
 * Talks to the older system and converts what the two systems exchange. EvalSqlExpr runs a
 * function call on the old database's own connection after EmptyArgumentsToNull has rewritten it,
 * while the index lookups go through pairedIndex on the TDatabase passed in. The month functions
 * build on one another: NormalizeMonthText yields the fixed form "mm.yy", which MonthTextToYymm
 * cuts by position and MonthTextToDate hands to ParseMonthText.
 */
#include "NukLib.h"

#include "DateHelpers.h"
#include "QueryFactory.h"
#include "TextHelpers.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/NukError.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

QString OldSystemSchema = QStringLiteral("NUK");

namespace {

// The value of key in [section] of an ini file (names without regard to
// case); '' when the file, the section or the key is missing.
QString iniValue(const QString &file, const QString &section, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inSection = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first '=' divides key and value, so a value may hold more of them; eq > 0 passes
        // over lines without a '=' or without a key. The first match in the section wins.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

// sql must name its parameter Mdd and its column Result. No row and a Null both give index back,
// so a caller cannot tell a missing pair from a number paired with itself.
int pairedIndex(TDatabase *database, const QString &sql, int index)
{
    auto q = NewSpeedQuery(database);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Mdd")).SetAsInteger(index);
    q->Open();
    if (q->Eof() || q->FieldByName(QStringLiteral("Result")).IsNull())
        return index;
    return int(q->FieldByName(QStringLiteral("Result")).AsInteger());
}

} // namespace

QString EmptyArgumentsToNull(const QString &expression)
{
    QString e = expression;
    // Only arguments written without blanks around the quotes match. f("","","") becomes
    // f(NULL,"","") in the second step, f(NULL,NULL,"") in the loop and f(NULL,NULL,NULL) in the
    // last step.
    e.replace(QStringLiteral("(\"\")"), QStringLiteral("(NULL)"));
    e.replace(QStringLiteral("(\"\","), QStringLiteral("(NULL,"));
    // Neighbouring empty arguments share a comma: replace until none is left.
    while (e.contains(QStringLiteral(",\"\",")))
        e.replace(QStringLiteral(",\"\","), QStringLiteral(",NULL,"));
    e.replace(QStringLiteral(",\"\")"), QStringLiteral(",NULL)"));
    return e;
}

QString EvalSqlExpr(const QSqlDatabase &database, const QString &expression)
{
    const QString sql = QStringLiteral("SELECT ") + EmptyArgumentsToNull(expression) + QStringLiteral(" as Result FROM ")
                        + OldSystemSchema + QStringLiteral(".Dumy");
    // Run as plain text: no placeholder parsing, so a ':' inside an
    // argument stays what it is.
    QSqlQuery q(database);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw NukError(q.lastError().text() + QStringLiteral("\n") + sql);
    if (!q.next())
        return {};
    const int column = q.record().indexOf(QStringLiteral("Result"));
    return q.value(column < 0 ? 0 : column).toString();
}

QString OdbcDriverOfDsn(const QString &dsn)
{
    // Where unixODBC looks: ODBCINI names the user's file when set.
    const QString user = qEnvironmentVariable("ODBCINI", QDir::homePath() + QStringLiteral("/.odbc.ini"));
    QString driver = iniValue(user, dsn, QStringLiteral("Driver"));
    // A user file that is missing, lacks the section or has an empty Driver gives '' and leads on
    // to the system file. ODBCSYSINI names a folder, while ODBCINI names a file.
    if (driver.isEmpty()) {
        const QString folder = qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc"));
        driver = iniValue(folder + QStringLiteral("/odbc.ini"), dsn, QStringLiteral("Driver"));
    }
    return driver.isEmpty() ? QStringLiteral("InterSystems Cache ODBC") : driver;
}

int KblMddToNukMdd(int oldIndex, TDatabase *database)
{
    return pairedIndex(database, QStringLiteral("SELECT DbNukMdd AS Result FROM companydb.Mdd WHERE DbKblMdd=:Mdd"),
                       oldIndex);
}

int NukMddToKblMdd(int index, TDatabase *database)
{
    return pairedIndex(database, QStringLiteral("SELECT DbKblMdd AS Result FROM companydb.Mdd WHERE DbNukMdd=:Mdd"),
                       index);
}

QString NormalizeMonthText(const QString &text)
{
    const QString separator = text.contains(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral(".");
    QString month = GetToken(text, separator, 1);
    QString year = GetToken(text, separator, 2);
    // For "3/2007" the month "3" is padded to "03" and the year "2007" is cut to "07", giving
    // "03.07"; a one-digit year is padded as well.
    if (month.size() == 1)
        month.prepend(QLatin1Char('0'));
    if (year.size() == 1)
        year.prepend(QLatin1Char('0'));
    if (year.size() == 4)
        year = year.right(2);
    return month + QLatin1Char('.') + year;
}

QString MonthTextToYymm(const QString &text)
{
    const QString n = NormalizeMonthText(text);
    // The positions count on the five normalised characters: in "11.24", mid(3, 2) is "24" and
    // left(2) is "11", giving "2411".
    return n.mid(3, 2) + n.left(2);
}

QString YymmToMonthText(const QString &yymm)
{
    return yymm.mid(2, 2) + QLatin1Char('.') + yymm.left(2);
}

QDate YymmToMonthDate(const QString &yymm)
{
    return ParseMonthText(YymmToMonthText(yymm));
}

QDate MonthTextToDate(const QString &text)
{
    return ParseMonthText(NormalizeMonthText(text));
}

QString DateToMonthText(const QDate &date)
{
    return NormalizeMonthText(MonthYearShortStr(date));
}

QString YesNoHeb(bool flag)
{
    return flag ? QStringLiteral("כן") : QStringLiteral("לא");
}
