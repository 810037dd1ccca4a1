// The exchange file written from the contract.
#include "BoqExport.h"

#include "SknFile.h"

#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "core/data/ConnectionSetup.h"
#include "platform/db/PgCopy.h"

#include <QHash>
#include <QSaveFile>

TBoqExport::TBoqExport(TDM &dm) : m_dm(dm) {}

namespace {

// The descriptions of a level of the contract (version 0) by code.
QHash<QString, QString> levelTexts(TDM &dm, const QString &table, const QString &code, const QString &pr, const QString &tpr)
{
    QHash<QString, QString> out;
    auto q = NewSpeedQuery(dm.DB);
    // The code may be an expression: building "01" and chapter "02" joined give "0102", the same
    // form as the prefix of an item's code.
    q->SQL << QStringLiteral("SELECT %1 AS Code,Teur FROM %2 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0").arg(code, table);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    for (q->Open(); !q->Eof(); q->Next())
        out.insert(q->FieldByName(QStringLiteral("Code")).AsString(), q->FieldByName(QStringLiteral("Teur")).AsString());
    return out;
}

// COPY's text form writes NULL as \N. It becomes an empty value, which keeps it apart from a real
// 0.
std::optional<double> copyNumber(const QByteArray &field)
{
    if (field == "\\N")
        return std::nullopt;
    return field.toDouble();
}

} // namespace

// Exports the data module's current contract and returns the number of records written, the title
// and headers included. The quantities come from TmpSkn, which is filled anew on each call.
int TBoqExport::Write(const QString &path)
{
    const int m = m_dm.GetMivneLen(), p = m_dm.GetPrkLen(), t = m_dm.GetTatPrkLen(), c = m_dm.GetCodeLen();
    const bool bySpaces = m_dm.IsSpaceContract(), buildings = m > 0 && m_dm.GetWithMivne();
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");

    // The builder analyses the table it fills.
    m_dm.FillItemQuantitiesTemp(QStringLiteral("TmpSkn"), true, QString(), false, false, false, true, false,
                                BillNumberAsWorkMonth(BillNum), false);
    // The kinds other than 1 are dropped only from an export of contract quantities; a bill keeps
    // them all.
    if (!ByBill && RegularOnly)
        ExecSql(m_dm.DB, QStringLiteral("DELETE FROM TmpSkn WHERE Sug<>1"));
    const QString join = QStringLiteral(" FROM TmpSkn a INNER JOIN ctKK b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND b.Num=0)");
    const QString price = WithPrices ? QStringLiteral("a.PrcAfterHan") : QStringLiteral("0");
    // In a contract by spaces an item may have a row for each space, so they are joined into one:
    // quantities 4 and 6 give 10, while MAX picks one unit, description and price. The executed
    // quantity counts by its percentage: 50 with BtzHelki 80 gives 40.
    const QString items =
        bySpaces ? QString(QStringLiteral("SELECT b.Sa,MAX(b.Ym) AS Ym,MAX(b.Teur) AS Teur,MAX(%1) AS PrcAfterHan,SUM(a.KamHoz) AS "
                                  "KamHoz,SUM(a.KamBtz*a.BtzHelki/100) AS KamBtz")
                           .arg(price)
                       + join + QStringLiteral(" GROUP BY b.Sa"))
                 : QString(QStringLiteral("SELECT b.Sa,b.Ym,b.Teur,%1 AS PrcAfterHan,a.KamHoz,a.KamBtz*a.BtzHelki/100 AS KamBtz")
                           .arg(price)
                       + join);
    // Headers of the buildings, chapters and sub-chapters that hold items; a
    // level that is switched off has none (its code would be its parent's).
    QHash<QString, QString> texts[3];
    if (buildings)
        texts[0] = levelTexts(m_dm, QStringLiteral("ctMivnim"), QStringLiteral("Mivne"), pr, tpr);
    if (p > 0)
        texts[1] = levelTexts(m_dm, QStringLiteral("ctPrk"), QStringLiteral("Mivne||Prk"), pr, tpr);
    if (t > 0)
        texts[2] = levelTexts(m_dm, QStringLiteral("ctTatPrk"), QStringLiteral("Mivne||Prk||TatPrk"), pr, tpr);
    // How many leading characters of an item's code make up each header's code; 0 skips the level.
    // With lengths 2, 2 and 3 the widths are 2, 4 and 7. The building's length counts in the lower
    // levels even when buildings are switched off.
    const int widths[3] = {buildings ? m : 0, p > 0 ? m + p : 0, t > 0 ? m + p + t : 0};

    QString select;
    if (SpacesAsBuildings) {
        // Every row, headers too, once per space with the space's code in
        // front; quantities and prices of that space's own row as they stand
        // (the executed quantity without its partial-execution share). No
        // title.
        const QString columns = QStringLiteral("Sa varchar(20),Ym varchar(5),Teur text,PrcAfterHan double precision,"
                                               "KamHoz double precision,KamBtz double precision");
        // TmpSkn2 collects items and headers once, without regard to space. Sa is its key, so a
        // header that is already there is left alone by ON CONFLICT.
        CreateTempTable(m_dm.DB, QStringLiteral("TmpSkn2"), columns, QStringLiteral("Sa"));
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa,Ym,Teur,PrcAfterHan,KamHoz,KamBtz) ") + items);
        // A header goes in only when its code has the full width of its level and some row already
        // there begins with it.
        for (int level = 0; level < 3; ++level)
            for (auto it = texts[level].begin(); it != texts[level].end(); ++it)
                if (widths[level] > 0 && it.key().size() == widths[level])
                    ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa,Teur) SELECT %1,%2 WHERE EXISTS (SELECT 1 FROM "
                                                    "TmpSkn2 WHERE LEFT(Sa,%3)=%1) ON CONFLICT DO NOTHING")
                                         .arg(SqlQuoted(it.key()), SqlQuoted(it.value()))
                                         .arg(widths[level]));
        // Headers without a description of their own still head their items.
        for (int level = 0; level < 3; ++level)
            if (widths[level] > 0)
                ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa) SELECT DISTINCT LEFT(Sa,%1) FROM TmpSkn2 WHERE "
                                                "length(Sa)>%1 ON CONFLICT DO NOTHING")
                                     .arg(widths[level]));
        // The space's code replaces as many leading characters: space "07" turns "0102030" into
        // "0702030". Codes of different buildings can become equal this way, so this table gets no
        // key and the repeats are dropped while writing. An item the space does not have still
        // gets its row, with empty quantities.
        CreateTempTable(m_dm.DB, QStringLiteral("TmpSkn3"), columns, QString());
        ExecSql(m_dm.DB,
                QStringLiteral("INSERT INTO TmpSkn3 (Sa,Ym,Teur,PrcAfterHan,KamHoz,KamBtz) SELECT "
                               "s.Sp||RIGHT(a.Sa,GREATEST(0,length(a.Sa)-length(s.Sp))),a.Ym,a.Teur,%1,c.KamHoz,"
                               "c.KamBtz FROM TmpSkn2 a CROSS JOIN (SELECT DISTINCT Sp FROM TmpSkn WHERE Sp "
                               "IS NOT NULL) s LEFT OUTER JOIN TmpSkn c ON (a.Sa=c.Sa AND s.Sp=c.Sp)")
                    .arg(WithPrices ? QStringLiteral("c.PrcAfterHan") : QStringLiteral("CASE WHEN c.Sa IS NULL THEN NULL ELSE 0 END")));
        select = QStringLiteral("SELECT Sa,Ym,Teur,PrcAfterHan,KamHoz,KamBtz FROM TmpSkn3 ORDER BY Sa COLLATE \"C\"");
    } else {
        // Byte order puts a code right after its own prefix and keeps equal codes together,
        // whatever the database's collation; the writing below depends on both.
        select = items + QStringLiteral(" ORDER BY b.Sa COLLATE \"C\"");
    }

    // The ministry's code of each unit (the lowest when several map to it).
    QHash<QString, QString> units;
    {
        auto q = NewSpeedQuery(m_dm.DB);
        // Sorting by length first makes "9" come before "10", and the first code met for a unit is
        // the one kept.
        q->SQL << QStringLiteral("SELECT SknYm,NukYm FROM SknYmToNukYm ORDER BY length(SknYm),SknYm");
        for (q->Open(); !q->Eof(); q->Next()) {
            const QString nuk = q->FieldByName(QStringLiteral("NukYm")).AsString().trimmed();
            if (!units.contains(nuk))
                units.insert(nuk, q->FieldByName(QStringLiteral("SknYm")).AsString().trimmed());
        }
    }
    // QSaveFile writes to a temporary file and replaces the target only at commit, so an export
    // that fails midway leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        ThrowShownRefusal(LangText(QStringLiteral("The file cannot be created! (%1: %2)").arg(path, file.errorString()),
                                   QStringLiteral("אין אפשרות ליצור את הקובץ! (%1: %2)").arg(path, file.errorString())));
    int written = 0;
    // Title, headers and items all pass through here, which keeps the count right.
    const auto put = [&](const TSknRow &row) {
        file.write(TSknFile::WriteRecord(row, c, DosHebrew));
        ++written;
    };
    if (!SpacesAsBuildings) {
        QString teur;
        m_dm.Contracts->ContractTeurOf(pr, tpr, teur, 0);
        put({QStringLiteral("0"), QString(), std::nullopt, std::nullopt, teur});
    }
    // Rows come in byte order of their codes; a header's code is a prefix of
    // its items' codes, so it goes right before the first of them. They are
    // streamed, a row at a time, in COPY's text form.
    QString headed[3], previous;
    PgCopy::Out(RequireConnection(m_dm.DB), QStringLiteral("COPY (") + select + QStringLiteral(") TO STDOUT"),
                [&](const char *data, int size) {
                    // The last byte is the row's line end. Splitting at tabs is sound because COPY
                    // escapes a tab inside a value.
                    const QList<QByteArray> f = QByteArray::fromRawData(data, size).chopped(1).split('\t');
                    if (f.size() < 6)
                        return;
                    TSknRow row;
                    row.Code = PgCopy::FieldText(f.at(0));
                    // Equal codes are neighbours in the sorted rows; the first is written and the
                    // rest are skipped.
                    if (written > 0 && row.Code == previous)
                        return;
                    previous = row.Code;
                    // With widths 2, 4 and 0, item "0102003" first writes headers "01" and "0102".
                    // "0102004" then needs none, and "0103001" only "0103".
                    if (!SpacesAsBuildings)
                        for (int level = 0; level < 3; ++level) {
                            if (widths[level] == 0)
                                continue;
                            const QString prefix = row.Code.left(widths[level]);
                            if (prefix == headed[level])
                                continue;
                            headed[level] = prefix;
                            for (int below = level + 1; below < 3; ++below)
                                headed[below].clear();
                            // A header without a description is still written, with an empty text.
                            put({prefix, QString(), std::nullopt, std::nullopt, texts[level].value(prefix)});
                        }
                    // A unit that has no code in the table goes out empty.
                    row.Unit = units.value(PgCopy::FieldText(f.at(1)).trimmed());
                    row.Description = PgCopy::FieldText(f.at(2));
                    row.Price = copyNumber(f.at(3));
                    // The positions follow the column order shared by both forms of the select: 4
                    // is the contract quantity, 5 the executed one. A change to either list must
                    // keep that order.
                    row.Quantity = copyNumber(f.at(ByBill ? 5 : 4));
                    put(row);
                });
    // QSaveFile remembers a failed write and then refuses the commit, so the single writes need no
    // check of their own.
    if (!file.commit())
        ThrowShownRefusal(LangText(QStringLiteral("The file cannot be created! (%1: %2)").arg(path, file.errorString()),
                                   QStringLiteral("אין אפשרות ליצור את הקובץ! (%1: %2)").arg(path, file.errorString())));
    return written;
}
