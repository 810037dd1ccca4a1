/*
 * Holds the rules behind the firm card: format checks for its fields, translations between codes,
 * and the numbering of new firms and workers. Most of it works on its arguments alone, while the
 * numbering and the row readers query the database and VehicleSchema reads a setting. Results
 * signal trouble by value, such as false, 0 or an empty string, so callers must test them.
 */
#include "KblRules.h"

#include "business/BoundSelect.h"
#include "platform/base/Settings.h"

#include <QRegularExpression>
#include <QVariant>

bool IsValidFax(const QString &fax)
{
    if (fax.isEmpty())
        return true;
    // Hyphens may stand between digits but not at either end: 12-34 passes, -1234 does not. An
    // empty fax was accepted above.
    if (fax.front() == QLatin1Char('-') || fax.back() == QLatin1Char('-'))
        return false;
    for (const QChar c : fax)
        if (c != QLatin1Char('-') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

bool IsValidEmail(const QString &email)
{
    const int at = email.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    const QString user = email.left(at);
    const QString domain = email.mid(at + 1);
    if (user.isEmpty() || domain.contains(QLatin1Char('@')))
        return false;
    const int dot = domain.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return dot > 0 && dot < domain.size() - 1;
}

bool IsValidMobile(const QString &mobile)
{
    for (const QChar c : mobile)
        if (c != QLatin1Char('-') && c != QLatin1Char(' ') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

bool IsValidPaymentTerms(const QVariant &tts)
{
    const qint64 days = tts.isNull() ? 0 : tts.toLongLong();
    // Adding 30 before the second remainder keeps negative terms in 0 to 29, so -28 gives 2. Terms
    // of 62 give 2 and 47 give 17, and both pass; null counts as 0 and fails.
    const qint64 rest = ((days % 30) + 30) % 30;
    return rest == 2 || rest == 17;
}

int VehiclePaymentCode(const QVariant &tts)
{
    if (tts.isNull() || !tts.isValid())
        return 0;
    switch (tts.toInt()) {
    case 2: return 10;
    case 32: return 1;
    case 62: return 2;
    case 92: return 3;
    case 122: return 4;
    default: return 0;
    }
}

int ProposedSpkCode(const QString &kbl)
{
    bool ok = false;
    // Firm 5001 becomes -95001. Letters or a result outside the int range give 0, meaning no
    // proposal.
    const int code = QString(QStringLiteral("-9") + kbl.trimmed()).toInt(&ok);
    return ok ? code : 0;
}

QString L2SCode(const QString &kbl, const QString &worker)
{
    // Firm 5001 with worker 3 gives 12 0005001 0003 without the spaces. Longer codes are not cut,
    // so the result can exceed 13 characters.
    return QStringLiteral("12") + kbl.trimmed().rightJustified(7, QLatin1Char('0'))
           + worker.trimmed().rightJustified(4, QLatin1Char('0'));
}

QString NextKblCode(TDatabase *database)
{
    // Only codes that are whole numbers count; letters in a code of the old
    // lists must not stop a new firm from being numbered.
    const QVariant top = SelectBound(database,
        QStringLiteral("SELECT max(CAST(trim(Kbl) AS bigint)) AS Result FROM companydb.Kbl "
                       "WHERE trim(Kbl) ~ '^[0-9]{1,15}$'"),
        QStringLiteral("Result"));
    // Numbering starts at 5000: a highest code of 120 still gives 5000, while 7120 gives 7121. The
    // 15-digit limit in the query keeps the cast within bigint.
    const qint64 next = top.isValid() ? top.toLongLong() + 1 : 1;
    return QString::number(std::max<qint64>(next, 5000));
}

QString NextWorkerNumber(TDatabase *database, const QString &kbl)
{
    const QVariant top = SelectBound(database,
        QStringLiteral("SELECT max(CAST(trim(worker) AS bigint)) AS Result FROM companydb.KblWorkers "
                       "WHERE kbl=:Kbl AND trim(worker) ~ '^[0-9]{1,15}$'"),
        QStringLiteral("Result"), {{QStringLiteral("Kbl"), kbl}});
    // Workers are numbered within their firm, starting at 1.
    return QString::number(top.isValid() ? top.toLongLong() + 1 : 1);
}

QString VehicleSchema()
{
    const QString name =
        NukSettings::value(QStringLiteral("Contracts"), QStringLiteral("VehicleFleetSchema"), QStringLiteral("tamlen"))
            .toString()
            .trimmed()
            .toLower();
    // Accepts a plain lower-case identifier of up to 63 characters; anything else yields an empty
    // string, which callers must treat as an error.
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return identifier.match(name).hasMatch() ? name : QString();
}

QString KenesStatusText(int status)
{
    switch (status) {
    case 1: return QStringLiteral("מגיע");
    case 2: return QStringLiteral("לא מגיע");
    case 3: return QStringLiteral("לא ידוע");
    default: return {};
    }
}

int KenesStatusFromText(const QString &text)
{
    // Reverses KenesStatusText by trying each status, so the texts live in one place; unknown or
    // empty text gives 0.
    for (int i = 1; i <= 3; ++i)
        if (KenesStatusText(i) == text)
            return i;
    return 0;
}

#include "core/data/ConnectionSetup.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>
#include <QSqlRecord>

QList<QVariantMap> ReadRows(TDatabase *database, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = RequireConnection(database).execPrepared(sql, values);
    QList<QVariantMap> rows;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        // Keys are lower-cased, so callers must look up "rehev" even when the SQL says Rehev. If
        // two columns share a name, the later one wins.
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(), r.value(i));
        rows << row;
    }
    return rows;
}

QVariantMap ReadFirstRow(TDatabase *database, const QString &sql, const QVariantList &values)
{
    // Reads the full result before taking one row, so the SQL should be narrow. No row gives an
    // empty map.
    const QList<QVariantMap> rows = ReadRows(database, sql, values);
    return rows.isEmpty() ? QVariantMap() : rows.first();
}
