/*
 * Turns one bill into rows of ExportHmData, one per resource, each holding the change in payable
 * amount since the previous bill. ExportBillToExportHmData refuses a bill already taken, collects
 * codes and amounts, and only then obtains the bill's unique number, from which the row numbers
 * are built. The replacement comes last: old rows are copied to the log, deleted, and the new ones
 * inserted in one transaction. The unique number is given in an earlier transaction of its own, so
 * it outlives a failed replacement.
 */
#include "ExportHH.h"

#include "business/BoundSelect.h"
#include "business/ExpHH.h"
#include "business/ExportLib.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QDateTime>
#include <cmath>
#include <vector>

namespace {

// Kept in lower case because PostgreSQL folds the unquoted name in CREATE SEQUENCE, while the
// lookup in information_schema compares it exactly.
const QString kSequence = QStringLiteral("cthh_uniquemis_seq");

// The names must match the :Pr, :Tpr and :Num placeholders of the statements these binds are
// passed to.
TBinds keys(const QString &pr, const QString &tpr, int num)
{
    return {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}};
}

// One resource's line of the export. thisMon is a difference between two bills and can be
// negative; the codes come from MashMasad.
struct TResourceRow
{
    QString mash;
    double thisMon = 0;
    QString code3, code4, code5;
};

// The columns of a table of the current schema, in their order.
QStringList columnsOf(TDatabase *database, const QString &table)
{
    auto q = NewSpeedQuery(database);
    // Tables created with unquoted names are stored in lower case, hence lower(:T). The column
    // names come back in lower case too, which the caller relies on when it looks for "tar".
    q->SQL << QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema=current_schema() AND "
                             "table_name=lower(:T) ORDER BY ordinal_position");
    q->ParamByName(QStringLiteral("T")).SetAsString(table);
    q->Open();
    QStringList out;
    for (; !q->Eof(); q->Next())
        out << q->FieldByName(QStringLiteral("column_name")).AsString();
    return out;
}

} // namespace

// Two digits is a minimum width, not a limit: with number 57, row 3 gives "0357", row 12 gives
// "1257" and row 100 gives "10057".
QString ExportHmText(int row, int uniqueNumber)
{
    return QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0')) + QString::number(uniqueNumber);
}

// Negative halves behave alike, -2.5 giving -2. The result depends on the floating-point rounding
// mode in force, so code that changes the mode must restore it.
double RoundHalfEven(double value)
{
    // The default rounding mode rounds halves to the even neighbour.
    return std::nearbyint(value);
}

// Trimming serves only the test: a code of blanks counts as empty, while a code that passes is not
// altered.
void RequireExportCode(const QString &value, const QString &name)
{
    if (value.trimmed().isEmpty())
        throw NukError(name + QStringLiteral(" אינו מוגדר"));
}

// Creates nothing. One column of each table, NUM_HH and Tar, stands for the whole upgrade having
// been done.
void PrepareExportHmTables(TDatabase *database)
{
    if (!ExportTableHasColumn(database, QStringLiteral("ExportHmData"), QStringLiteral("NUM_HH"))
        || !ExportTableHasColumn(database, QStringLiteral("ExportHmDataLog"), QStringLiteral("Tar")))
        throw NukError(LangText("The accounting interface tables are not up to date; upgrade the database first.",
                                "טבלאות הממשק להנהלת החשבונות אינן מעודכנות; יש לעדכן את מבנה בסיס הנתונים."));
}

// Deletes without looking at IsExported, so the test for a bill already taken must come first. It
// opens no transaction; the export calls it inside its own.
void DeleteBillExportRows(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    ExecBound(database, QStringLiteral("DELETE FROM ExportHmData WHERE Pr=:Pr AND Tpr=:Tpr AND NUM_HH=:Num"), keys(pr, tpr, num));
}

int GetUniqueBillNumber(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    const QString read = QStringLiteral("SELECT Mis FROM ctHH_UniqueMis WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    // A bill without a row reads as 0, so 0 can't serve as a real number. A bill that has its
    // number returns here without taking the lock.
    int mis = SelectBound(database, read, QStringLiteral("Mis"), keys(pr, tpr, num)).toInt();
    if (mis != 0)
        return mis;
    // The advisory lock below lasts until the transaction ends; without an explicit transaction it
    // would be released as soon as its own statement finished.
    DbTransaction t(RequireConnection(database));
    // The sequence is made once, by the first export of the database, under
    // a lock so that two first exports do not both make it; it starts after
    // the numbers given before it existed.
    ExecBound(database, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('ctHH_UniqueMis'))"));
    if (!SelectFindsRow(database, QStringLiteral("SELECT 1 FROM information_schema.sequences WHERE "
                                                 "sequence_schema=current_schema() AND sequence_name=:S"),
                        {{QStringLiteral("S"), kSequence}})) {
        ExecBound(database, QStringLiteral("CREATE SEQUENCE ") + kSequence);
        // The false argument makes the next nextval return this very value. With 56 as the highest
        // Mis the sequence is set to 57 and 57 is given next; an empty table starts at 1.
        ExecBound(database, QStringLiteral("SELECT setval('") + kSequence
                                + QStringLiteral("', (SELECT COALESCE(MAX(Mis),0)+1 FROM ctHH_UniqueMis), false)"));
    }
    // If another session has given this bill a number since the first read, the insert does
    // nothing and the number it drew is lost, leaving a gap. That is why the number is read again
    // below and not taken from the sequence.
    ExecBound(database,
              QStringLiteral("INSERT INTO ctHH_UniqueMis (Pr,Tpr,Num,Mis) VALUES (:Pr,:Tpr,:Num,nextval('") + kSequence
                  + QStringLiteral("')) ON CONFLICT (Pr,Tpr,Num) DO NOTHING"),
              keys(pr, tpr, num));
    mis = SelectBound(database, read, QStringLiteral("Mis"), keys(pr, tpr, num)).toInt();
    t.commit();
    if (mis == 0)
        throw NukError(QStringLiteral("UniqueMisHH=0"));
    return mis;
}

void ExportBillToExportHmData(TDatabase *database, const QString &pr, const QString &tpr, int num)
{
    PrepareExportHmTables(database);
    const TBinds key = keys(pr, tpr, num);
    // A bill the accounting side took already would be paid twice.
    QString taken = QStringLiteral("COALESCE(IsExported,0)<>0");
    // ExportSuc is optional in the table, and naming it where it doesn't exist would make the
    // query fail. The cast lets a boolean column be compared with 0 like an integer one.
    if (ExportTableHasColumn(database, QStringLiteral("ExportHmData"), QStringLiteral("ExportSuc")))
        taken += QStringLiteral(" OR COALESCE(CAST(ExportSuc AS integer),0)<>0");
    // The parentheses around the condition matter: AND binds tighter than OR, so without them
    // ExportSuc on a row of a different bill would block this one.
    if (SelectFindsRow(database,
                       QStringLiteral("SELECT 1 FROM ExportHmData WHERE Pr=:Pr AND Tpr=:Tpr AND NUM_HH=:Num AND (") + taken
                           + QLatin1Char(')'),
                       key))
        throw NukError(LangText("The bill was already taken by the accounting system; it cannot be exported again.",
                                "החשבון כבר נקלט בהנהלת החשבונות ולא ניתן לייצא אותו שוב."));

    const int spk = SelectBound(database, QStringLiteral("SELECT Hoz_KblCode FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                                QStringLiteral("Hoz_KblCode"), key)
                        .toInt();
    const QString kblName = SelectBound(database, QStringLiteral("SELECT Hoz_KblName FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                                                 "Num=:Num"),
                                        QStringLiteral("Hoz_KblName"), key)
                                .toString();
    // A column name can't be bound as a parameter, so it is put into the text; pass only literals
    // from this code.
    auto billValue = [&](const char *column) {
        return SelectBound(database,
                           QStringLiteral("SELECT %1 FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num").arg(QLatin1String(column)),
                           QLatin1String(column), key);
    };
    const QVariant workMon = billValue("WorkMon"), tar = billValue("Tar"), userName = billValue("UserName"),
                   moedTash = billValue("MoedTash");
    const double mam = billValue("Mam").toDouble();

    // level1 is also an input to both vendor lookups, so it is checked before them. Otherwise a
    // missing project code would be reported as a missing vendor code.
    const QString level1 = GetRamdorLevel1Code(database, pr);
    const QString level2 = GetRamdorLevel2Code(database, pr);
    RequireExportCode(level1, QStringLiteral("Level1Code"));
    RequireExportCode(level2, QStringLiteral("Level2Code"));
    const QString vendorType = GetVendorTypeCode(database, level1);
    RequireExportCode(vendorType, QStringLiteral("VendorTypeCode"));
    const QString vendorCode = GetExportVendorCode(database, spk, pr, level1);
    RequireExportCode(vendorCode, QStringLiteral("VendorCode"));

    // The payable amount to date per resource less the previous bill's,
    // with the resources only the previous bill had.
    std::vector<TResourceRow> rows;
    {
        auto q = NewSpeedQuery(database);
        // A resource at 1500 now and 1000 in the previous bill gives 500; one with 300 only in the
        // previous bill gives -300. Resources without a change stay in, with 0. One that is
        // missing from MashMasad still comes through the left join, with empty codes that the
        // checks below refuse. The sort by Mash fixes the row numbers, so exporting the same
        // resources again gives each the same Hm.
        q->SQL << QStringLiteral("SELECT COALESCE(a.Mash,b.Mash) AS Mash,COALESCE(a.TotTashVal,0)-COALESCE(b.TotTashVal,0) "
                                 "AS ThisMon,m.Code3,m.Code4,m.Code5 FROM")
               << QStringLiteral("  (SELECT Mash,TotTashVal FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num) a")
               << QStringLiteral("FULL JOIN")
               << QStringLiteral("  (SELECT Mash,TotTashVal FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Prev) b")
               << QStringLiteral("ON (a.Mash=b.Mash)") << QStringLiteral("LEFT OUTER JOIN")
               << QStringLiteral("  MashMasad m") << QStringLiteral("ON (COALESCE(a.Mash,b.Mash)=m.Mash)")
               << QStringLiteral("ORDER BY 1");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->ParamByName(QStringLiteral("Prev")).SetAsInteger(num - 1);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            TResourceRow r;
            r.mash = q->FieldByName(QStringLiteral("Mash")).AsString();
            r.thisMon = q->FieldByName(QStringLiteral("ThisMon")).AsFloat();
            r.code3 = q->FieldByName(QStringLiteral("Code3")).AsString();
            r.code4 = q->FieldByName(QStringLiteral("Code4")).AsString();
            r.code5 = q->FieldByName(QStringLiteral("Code5")).AsString();
            RequireExportCode(r.code3, QStringLiteral("Level3Code"));
            RequireExportCode(r.code4, QStringLiteral("Level4Code"));
            RequireExportCode(r.code5, QStringLiteral("Level5Code"));
            rows.push_back(r);
        }
    }
    // Taken only after the code checks, so a bill refused for a missing code uses up no number. A
    // retry after a later failure gets the same one.
    const int mis = GetUniqueBillNumber(database, pr, tpr, num);
    const QString dbName = GetExportDbName(true, database, pr);
    const QString description = kblName + QStringLiteral(" חשבון ") + QString::number(num) + QStringLiteral(" לחודש ")
                                + workMon.toDateTime().toString(QStringLiteral("M/yy"));

    // The history keeps every column of the rows replaced, with the time.
    const QStringList logColumns = columnsOf(database, QStringLiteral("ExportHmDataLog"));
    const QStringList dataColumns = columnsOf(database, QStringLiteral("ExportHmData"));
    QStringList into, from;
    for (const QString &c : logColumns) {
        if (c == QLatin1String("tar")) {
            into << c;
            // PostgreSQL fixes LOCALTIMESTAMP at the start of the transaction, so the logged rows
            // and the TimeInserted of the rows replacing them carry the same time.
            from << QStringLiteral("LOCALTIMESTAMP");
        } else if (dataColumns.contains(c)) {
            into << c;
            from << c;
        }
    }

    // The log must be filled before the delete, since it is copied from the rows about to go. A
    // bill with no resources still loses its old rows and gets none in return.
    DbTransaction t(RequireConnection(database));
    ExecBound(database,
              QStringLiteral("INSERT INTO ExportHmDataLog (") + into.join(QLatin1Char(',')) + QStringLiteral(") SELECT ")
                  + from.join(QLatin1Char(',')) + QStringLiteral(" FROM ExportHmData WHERE Pr=:Pr AND Tpr=:Tpr AND NUM_HH=:Num"),
              key);
    DeleteBillExportRows(database, pr, tpr, num);
    int i = 0;
    for (const TResourceRow &r : rows) {
        ++i;
        const QString hm = ExportHmText(i, mis);
        // The amount with tax is rounded from the exact amount, not from this total. With 100.5
        // and mam 17 the total is 100, while 100.5 * 117 / 100 = 117.585 gives 118; starting from
        // the rounded total would give 117.
        const double total = RoundHalfEven(r.thisMon);
        // :Total fills both TotalMugash and TotalMeushar, and :Hm also fills MisHesh. IsExported
        // starts at 0, which keeps the bill open to another export until that flag changes.
        ExecBound(database,
                  QStringLiteral("INSERT INTO ExportHmData (Pr,Tpr,NUM_HH,Spk,Hm,Level1Code,Level2Code,Level3Code,Level4Code,"
                                 "Level5Code,VendorTypeCode,VendorCode,Description,TotalMugash,TotalMeushar,MisHesh,TarHesh,"
                                 "WorkMon,UserName,IsExported,PerMaam,IsMass,DbName,MoedTash,TotWithMam,TimeInserted) VALUES "
                                 "(:Pr,:Tpr,:Num,:Spk,:Hm,:L1,:L2,:L3,:L4,:L5,:VT,:VC,:Description,:Total,:Total,:Hm,:TarHesh,"
                                 ":WorkMon,:UserName,0,:PerMaam,1,:DbName,:MoedTash,:TotWithMam,LOCALTIMESTAMP)"),
                  {{QStringLiteral("Pr"), pr},
                   {QStringLiteral("Tpr"), tpr},
                   {QStringLiteral("Num"), num},
                   {QStringLiteral("Spk"), spk},
                   {QStringLiteral("Hm"), hm},
                   {QStringLiteral("L1"), level1},
                   {QStringLiteral("L2"), level2},
                   {QStringLiteral("L3"), r.code3},
                   {QStringLiteral("L4"), r.code4},
                   {QStringLiteral("L5"), r.code5},
                   {QStringLiteral("VT"), vendorType},
                   {QStringLiteral("VC"), vendorCode},
                   {QStringLiteral("Description"), description.left(150)},
                   {QStringLiteral("Total"), total},
                   {QStringLiteral("TarHesh"), tar},
                   {QStringLiteral("WorkMon"), workMon},
                   {QStringLiteral("UserName"), userName},
                   {QStringLiteral("PerMaam"), mam},
                   {QStringLiteral("DbName"), dbName},
                   {QStringLiteral("MoedTash"), moedTash},
                   {QStringLiteral("TotWithMam"), RoundHalfEven(r.thisMon * (mam + 100) / 100)}});
    }
    t.commit();
}
