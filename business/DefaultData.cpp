/*
 * Fills the reference tables by counting rows and writing only where the count calls for it. The
 * two code tables are compared with an exact count and rewritten through ExecBoundEach, while the
 * settings, units and expense items are inserted only when their table is empty. One query object
 * serves all the counts and the plain inserts, its text being replaced each time. When the counts
 * already fit, a run changes nothing.
 */
#include "DefaultData.h"

#include "BoundSelect.h"
#include "DefaultDataRows.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/Settings.h"

namespace {

struct TCodeRow {
    int code;
    const char *hebrew;
    const char *english;
};

const TCodeRow kItemKinds[] = {
    {1, "רגיל", "Regular"}, {2, "חריג", "Exceptional"}, {3, "תוספת", "Addition"},
    {4, "דייר", "Tenant"},  {5, "קיזוז", "Setoff"},     {6, "B2B", "B2B"},
};

const TCodeRow kContractStatuses[] = {
    {1, "בהכנה", "Draft"},
    {2, "מאושר", "Approved"},
    {3, "חתום", "Signed"},
};

qint64 count(TSpeedQuery &q, const QString &table)
{
    q.SQL.clear();
    q.SQL << QStringLiteral("SELECT Count(*) as Cnt FROM ") + table;
    q.Open();
    return q.FieldByName(QStringLiteral("Cnt")).AsInteger();
}

void execute(TSpeedQuery &q, const QStringList &lines)
{
    q.SQL = lines;
    q.ExecSQL();
}

// A code table in both languages, Hebrew rows first: the delete and one
// insert of all rows, each a statement of its own so that a failure raises.
QStringList codeTableBatch(const QString &table, const QString &codeColumn, const TCodeRow *rows, int n)
{
    // Each entry gives one row per language code, 1 with the Hebrew text and 2 with the English.
    // Code 1 of the item kinds becomes a row (1,1,...) and, after all the Hebrew rows, a row
    // (1,2,'Regular').
    QStringList values;
    for (int language = 1; language <= 2; ++language)
        for (int i = 0; i < n; ++i)
            values << QStringLiteral("(%1,%2,%3)")
                          .arg(rows[i].code)
                          .arg(language)
                          .arg(SqlQuoted(QString::fromUtf8(language == 1 ? rows[i].hebrew : rows[i].english)));
    // ExecBoundEach runs the pair in one transaction, so a failing insert also undoes the delete
    // and the old rows remain.
    return {QStringLiteral("DELETE FROM %1").arg(table),
            QStringLiteral("INSERT INTO %1 (%2,LengCode,Teur) VALUES\n").arg(table, codeColumn)
                + values.join(QStringLiteral(",\n"))};
}

// One insert of the expense items from..to-1.
QStringList expenseItemsBatch(int from, int to)
{
    QStringList values;
    for (int i = from; i < to; ++i) {
        // The index is not checked here; the caller must keep to within the 359 entries of the
        // array.
        const TDefaultExpenseItem &row = kDefaultExpenseItems[i];
        // Two columns are derived from the row: sug 4 writes StiaZmanit as 1, and ym 9 writes
        // HideKamut as 1; otherwise they are 0. Fac is the constant 1 in the pattern.
        const bool subcontractor = row.sug == 4;
        const bool amountOnly = row.ym == 9;
        values << QStringLiteral("(%1,%2,%3,%4,1,%5,%6,%7)")
                      .arg(SqlQuoted(QString::fromLatin1(row.mash)), SqlQuoted(QString::fromUtf8(row.teur)),
                           SqlQuoted(QString::number(row.ym)), SqlQuoted(QString::number(row.mashHH)))
                      .arg(subcontractor ? 1 : 0)
                      .arg(amountOnly ? 1 : 0)
                      .arg(row.sug);
    }
    return {QStringLiteral("INSERT INTO MashMasad (Mash,Teur,Ym,MashHH,Fac,StiaZmanit,HideKamut,Sug) VALUES"),
            values.join(QStringLiteral(",\n"))};
}

} // namespace

void SeedDefaultData(TDatabase *database)
{
    auto q = NewSpeedQuery(database);

    // 12 is the 6 entries times 2 languages, as 6 below is 3 times 2. A new entry needs both the
    // expected count and the length argument changed; with seven kinds written, the table would
    // hold 14 rows, never match 12, and be rewritten on every run.
    if (count(*q, QStringLiteral("ctSugSa")) != 12)
        ExecBoundEach(database, codeTableBatch(QStringLiteral("ctSugSa"), QStringLiteral("Sug"), kItemKinds, 6));

    if (count(*q, QStringLiteral("ctStatusHoz")) != 6)
        ExecBoundEach(database,
                      codeTableBatch(QStringLiteral("ctStatusHoz"), QStringLiteral("Status"), kContractStatuses, 3));

    if (count(*q, QStringLiteral("Setup")) == 0) {
        // The three addresses share this prefix, taken from the settings when the row is created.
        // A later change of the setting does not reach an existing Setup row.
        const QString site = QStringLiteral("http://")
                             + NukSettings::value(QStringLiteral("NewDatabase"), QStringLiteral("MakerWebHost"))
                                   .toString()
                                   .trimmed();
        execute(*q, {QStringLiteral("INSERT INTO Setup (UploadUrl,DownloadUrl,WebAppUrl,Mam,FullSync,IncludeHmHHRep,"
                                    "SyncNum,HmHagashaFromTm,ForceMash,HafifatTakzivim,AutoBU)"),
                     QStringLiteral("VALUES (%1,%2,%3,17,0,0,0,0,0,0,0)")
                         .arg(SqlQuoted(QString(site + QStringLiteral("/UploadDir"))),
                              SqlQuoted(QString(site + QStringLiteral("/DownloadDir"))),
                              SqlQuoted(QString(site + QStringLiteral("/scripts/WebSorvek.Dll"))))});
    }

    if (count(*q, QStringLiteral("YmMasad")) == 0) {
        QStringList values;
        for (const TDefaultUnit &unit : kDefaultUnits)
            values << QStringLiteral("(%1,%2)")
                          .arg(SqlQuoted(QString::fromLatin1(unit.ym)), SqlQuoted(QString::fromUtf8(unit.teur)));
        execute(*q, {QStringLiteral("INSERT INTO YmMasad (ym,teur) VALUES"), values.join(QStringLiteral(",\n"))});
    }

    if (count(*q, QStringLiteral("MashMasad")) == 0) {
        // Two batches, the first up to code 305310.
        execute(*q, expenseItemsBatch(0, 130));
        // The upper bound is exclusive, so the calls cover entries 0 to 129 and 130 to 358, all
        // 359 without gap or overlap. Both bounds must follow a change of the array's size.
        execute(*q, expenseItemsBatch(130, 359));
    }
}
