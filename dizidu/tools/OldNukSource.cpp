/*
 * Reads the older system in two steps: evaluating a server function makes it file its rows under a
 * number, and that number then fetches them as '_'-separated text. The ODBC source runs both steps
 * as SQL, while the memory source imitates the numbering over rows it was given. The free
 * functions serve both ends: they build the call text from a checked key, then split, convert and
 * decode the fields that come back.
 */
#include "OldNukSource.h"

#include "core/lib/CodePages.h"
#include "core/lib/MultiLanguage.h"
#include "business/OldSystemConnection.h"
#include "core/lib/NukLib.h"
#include "platform/base/NukError.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// A failing statement: the driver's text goes to the details.
[[noreturn]] void raise(const QSqlQuery &q, const QString &sql)
{
    throw NukError(LangText("Reading the older system failed.", "הקריאה ממערכת נוק הישנה נכשלה.") + QLatin1Char('\n')
                   + q.lastError().text() + QLatin1Char('\n') + sql);
}

} // namespace

QString TOdbcOldNukSource::Evaluate(const QString &call)
{
    return EvalSqlExpr(m_db, call);
}

QStringList TOdbcOldNukSource::Rows(const QString &j, bool byNum)
{
    const QString sql = QStringLiteral("SELECT Str FROM ") + OldSystemSchema + QStringLiteral(".TMPROWSxxJxNUM WHERE J=?")
                        + (byNum ? QStringLiteral(" ORDER BY Num") : QString());
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        raise(q, sql);
    q.addBindValue(j);
    if (!q.exec())
        raise(q, sql);
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

QList<QPair<QString, QString>> TOdbcOldNukSource::Contracts(const QString &pr)
{
    // The project is no column here: the server function derives it from each contract key, and
    // the WHERE compares the result.
    const QString sql = QStringLiteral("SELECT Tpr,Teur FROM TPRxxTPR WHERE $$TPR2PR^CACHE1(Tpr)=? ORDER BY Tpr");
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        raise(q, sql);
    q.addBindValue(pr);
    if (!q.exec())
        raise(q, sql);
    QList<QPair<QString, QString>> out;
    while (q.next())
        out.append({q.value(0).toString(), OldNukText(q.value(1).toString())});
    return out;
}

QString TMemoryOldNukSource::Evaluate(const QString &call)
{
    // Recorded before the failure test, so a call that fails is in Calls too.
    Calls << call;
    const QString function = OldNukFunctionName(call);
    if (!FailingFunction.isEmpty() && function == FailingFunction)
        throw NukError(QStringLiteral("<ERROR> ") + call);
    // This function answers with its row directly and files nothing; without rows set the answer
    // is an empty string.
    if (function == QLatin1String("GETHOZ"))
        return m_rows.value(function).value(0);
    // Filed entries are never removed, so numbers do not repeat: after two filed calls the third
    // gets "3", even for a function called before.
    const QString j = QString::number(m_filed.size() + 1);
    m_filed.insert(j, function);
    return j;
}

QStringList TMemoryOldNukSource::Rows(const QString &j, bool)
{
    // The order flag is ignored, rows come as they were set, and an unknown number gives an empty
    // list.
    return m_rows.value(m_filed.value(j));
}

QList<QPair<QString, QString>> TMemoryOldNukSource::Contracts(const QString &pr)
{
    return ContractsOfProject.value(pr);
}

void CheckOldNukKey(const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^[0-9/]+$"));
    // Everything after the first '/' counts as the code: "12/3/4" passes with "3/4", "12/" is
    // refused.
    if (!form.match(key).hasMatch() || !key.contains(QLatin1Char('/')) || key.section(QLatin1Char('/'), 1).isEmpty())
        throw NukError(LangText("The contract key of the older system \"%1\" may hold digits and '/' only.",
                                "מפתח תת הפרויקט במערכת הישנה \"%1\" יכול להכיל ספרות ו-'/' בלבד.")
                           .arg(key));
}

QString OldNukContractCall(const QString &function, const QString &routine, const QString &key)
{
    CheckOldNukKey(key);
    // The key is placed inside a quoted literal of the call, which is why the check above has to
    // come first.
    return QStringLiteral("$$") + function + QLatin1Char('^') + routine + QStringLiteral("(\"%")
           + OldSystemCallCode(key) + QStringLiteral("\")");
}

QString OldNukFunctionName(const QString &call)
{
    const int start = call.indexOf(QStringLiteral("$$"));
    const int end = call.indexOf(QLatin1Char('^'), start + 2);
    // In "$$GETSP^CACHE25" the marks are at 0 and 7, so 5 characters are taken from position 2. A
    // missing mark gives an empty name.
    return start < 0 || end < 0 ? QString() : call.mid(start + 2, end - start - 2);
}

QStringList SplitOldNukRow(const QString &function, const QString &row, int fields)
{
    // Empty parts are kept, so "A__B" counts as three fields.
    const QStringList parts = row.split(QLatin1Char('_'));
    if (parts.size() != fields)
        throw NukError(LangText("The older system's row of %1 has %2 fields instead of %3: %4",
                                "שורת %1 של המערכת הישנה מכילה %2 שדות במקום %3: %4")
                           .arg(function)
                           .arg(parts.size())
                           .arg(fields)
                           .arg(row));
    return parts;
}

double OldNukNumber(const QString &function, const QString &row, const QStringList &fields, int i, bool emptyAllowed)
{
    // A position beyond the list reads as empty text and follows the same rule as an empty field.
    const QString text = fields.value(i - 1).trimmed();
    if (text.isEmpty() && emptyAllowed)
        return 0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw NukError(LangText("Field %1 of the older system's row of %2 is not a number: %3",
                                "שדה %1 בשורת %2 של המערכת הישנה אינו מספר: %3")
                           .arg(i)
                           .arg(function)
                           .arg(row));
    return value;
}

QString OldNukText(const QString &field)
{
    // The inner call must run first: it brings 7-bit letters to the DOS code that the outer one
    // expects.
    return OemHebToAnsi(Heb7BitToOem(field.toLatin1()));
}

QString OldNukItemCode(const QString &code)
{
    return QStringLiteral("00") + code;
}
