#include "SupplierRecords.h"

#include "BoundSelect.h"
#include "core/data/ConnectionSetup.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

#include <QSet>

namespace {

// A document number that both codes have in one project stops the move.
void abortOnSharedDocument(TDatabase *database, const TBinds &codes, const QString &table, const QString &key,
                           const QString &what, const QString &ending, int oldCode, int newCode)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT a.%2 AS Num,c.Teur FROM %1 a INNER JOIN %1 b ON (a.Pr=b.Pr AND a.%2=b.%2) "
                             "LEFT OUTER JOIN Pr c ON (a.Pr=c.Pr) WHERE a.Spk=:FromSpk AND b.Spk=:ToSpk LIMIT 1")
                  .arg(table, key);
    for (const auto &[name, value] : codes)
        q->ParamByName(name).SetValue(value);
    q->Open();
    if (q->Eof())
        return;
    ShowMsg(what + q->FieldByName(QStringLiteral("Num")).AsString() + QStringLiteral(" בפרויקט ")
            + q->FieldByName(QStringLiteral("Teur")).AsString() + ending + QString::number(newCode) + QLatin1Char(',')
            + QString::number(oldCode) + QLatin1Char('.'));
    throw NukAbort();
}

// Copies the old code's rows of a table under the new code: every column as
// it is, Spk replaced, and a further replacement where given. The column
// names come from the catalogue.
void copyRows(TDatabase *database, const QString &table, const TBinds &codes,
              const QString &otherColumn = QString(), const QString &otherValue = QString())
{
    const QStringList columns = TableColumnList(database, table).split(QLatin1Char(','));
    QStringList values;
    for (const QString &column : columns) {
        const QString bare = column.trimmed().remove(QLatin1Char('"'));
        if (bare.compare(QLatin1String("Spk"), Qt::CaseInsensitive) == 0)
            values << QStringLiteral(":ToSpk");
        else if (!otherColumn.isEmpty() && bare.compare(otherColumn, Qt::CaseInsensitive) == 0)
            values << otherValue;
        else
            values << column;
    }
    ExecBound(database,
              QStringLiteral("INSERT INTO %1 (%2)\nSELECT %3 FROM %1 WHERE Spk=:FromSpk")
                  .arg(table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
              codes);
}

} // namespace

int NextLocalSpkCode(TDatabase *database)
{
    const qint64 lowest = SelectInteger(database, QStringLiteral("SELECT MIN(Spk) as Result FROM Spk"));
    return lowest < -999 ? int(lowest - 1) : -1000;
}

void MoveSpkDocuments(TDatabase *database, int oldCode, int newCode)
{
    const TBinds codes{{QStringLiteral("FromSpk"), oldCode}, {QStringLiteral("ToSpk"), newCode}};
    const QString both = QStringLiteral(" קיימת בשני הספקים ");
    abortOnSharedDocument(database, codes, QStringLiteral("Tm"), QStringLiteral("Tm"), QStringLiteral("תעודת משלוח "),
                          both, oldCode, newCode);
    abortOnSharedDocument(database, codes, QStringLiteral("Hm"), QStringLiteral("Hm"), QStringLiteral("חשבונית "), both,
                          oldCode, newCode);
    abortOnSharedDocument(database, codes, QStringLiteral("Bills"), QStringLiteral("Num"), QStringLiteral("חשבון ספק "),
                          QStringLiteral(" קיים בשני הספקים "), oldCode, newCode);

    BeginDbTransaction(database);
    try {
        const qint64 maxNum =
            SelectBound(database, QStringLiteral("SELECT Max(Num) as Num FROM SpkZudevu WHERE Spk=:ToSpk"),
                        QStringLiteral("Num"), codes)
                .toLongLong();
        TBinds withMax = codes;
        withMax.emplace_back(QStringLiteral("MaxNum"), maxNum);
        ExecBound(database, QStringLiteral("UPDATE Zudevu SET Spk=:ToSpk,SpkOrder=SpkOrder+:MaxNum WHERE Spk=:FromSpk"),
                  withMax);
        copyRows(database, QStringLiteral("SpkZudevu"), withMax, QStringLiteral("Num"), QStringLiteral("Num+:MaxNum"));
        for (const char *table : {"Tm", "TmDet", "Bills", "Hm", "HmDet"})
            copyRows(database, QLatin1String(table), codes);

        ExecBound(database, QStringLiteral("DELETE FROM YmSpk WHERE Spk=:ToSpk AND Ym IN (SELECT Ym FROM YmSpk WHERE "
                                           "Spk=:FromSpk)"),
                  codes);
        for (const char *table : {"YmSpk", "ItemsSpk", "HozComp", "HozPr", "HozCompPrc", "HozPrPrc", "Moadafim"})
            copyRows(database, QLatin1String(table), codes);
        for (const char *table : {"SpkZudevu", "TmDet", "Tm", "HmDet", "Hm", "Bills", "YmSpk", "ItemsSpk", "HozPr",
                                  "HozCompPrc", "HozPrPrc", "HozComp", "Moadafim"})
            ExecBound(database, QStringLiteral("DELETE FROM %1 WHERE Spk=:FromSpk").arg(QLatin1String(table)), codes);

        // Every further table that holds the code follows it in the same
        // transaction, so that no row is left under a code that no longer
        // exists (the supplier row itself is renamed by the caller's post).
        ExecBound(database, QStringLiteral("UPDATE Tpr SET Hoz_KblCode=:ToSpk WHERE Hoz_KblCode=:FromSpk"), codes);
        auto tables = NewSpeedQuery(database);
        tables->SQL << QStringLiteral(
            "SELECT DISTINCT c.table_schema||'.'||c.table_name AS Name FROM information_schema.columns c "
            "JOIN information_schema.tables t ON (t.table_schema=c.table_schema AND t.table_name=c.table_name) "
            "WHERE t.table_type='BASE TABLE' AND c.column_name='spk' AND c.table_schema = ANY (current_schemas(false)) "
            "AND c.table_name<>'spk' ORDER BY 1");
        tables->Open();
        QStringList others;
        for (bool row = !tables->Eof(); row; row = tables->Next())
            others << tables->FieldByName(QStringLiteral("Name")).AsString();
        for (const QString &table : std::as_const(others))
            ExecBound(database, QStringLiteral("UPDATE %1 SET Spk=:ToSpk WHERE Spk=:FromSpk").arg(table), codes);
        CommitDbTransaction(database);
    } catch (...) {
        RollbackDbTransaction(database);
        throw;
    }
}
