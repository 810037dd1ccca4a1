/*
 * Copies a contract, or the list of indices with their monthly values, from an older system into
 * the local database. Both imports first collect the source's answers as rows of text, then
 * replace what the database holds inside one transaction. The contract import depends on the index
 * import: an index-linked contract looks up its index and values in the tables the latter fills.
 * Its steps build on each other: the contract row gives the widths that cut item codes, the items
 * and reports feed the bills, and each bill is calculated in turn. Small helpers turn text fields
 * into numbers, months or Null and throw a NukError on bad input.
 */
#include "OldNukImport.h"

#include "OldNukSource.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/NukLib.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/RunLock.h"
#include "core/schema/SchemaTriggers.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

#include <QHash>
#include <QSqlQuery>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString kRoutine = QStringLiteral("CACHE25");

// The tables of a contract, children first.
const char *const kContractTables[] = {"ctHozfiles", "ctHHFWDet", "ctHHFW",   "ctHH_TashDet", "ctHH_Tash",
                                       "ctHH_Mdd_Rikuz", "ctHH_MashHH", "ctHH_Mash", "ctHH_Hit", "ctHH",
                                       "ctHafhatot", "ctDivSp", "ctDiv", "ctBpraz", "ctKam",
                                       "ctKK", "ctMikdamot", "ctTatPrk", "ctPrk", "ctMivnim",
                                       "ctSp", "Tpr"};

// The rows of one call: split, each of its field count.
struct TRows
{
    QString function;
    // raw[i] and fields[i] are the same row; the unsplit text is kept so that an error message can
    // quote it.
    QStringList raw;
    QList<QStringList> fields;
};

TRows readRows(TOldNukSource &source, const QString &function, const QString &key, int fieldCount, bool byNum = false)
{
    TRows rows;
    rows.function = function;
    // Evaluate returns the whole answer as one text, which Rows cuts into rows and SplitOldNukRow
    // into fields.
    const QString j = source.Evaluate(OldNukContractCall(function, kRoutine, key));
    rows.raw = source.Rows(j, byNum);
    for (const QString &row : rows.raw)
        rows.fields << SplitOldNukRow(function, row, fieldCount);
    return rows;
}

QDateTime month(const QString &function, const QString &row, const QString &text)
{
    // Only "m/yy" (or "m.yy", a four-digit year too) reaches the month
    // reader, which would otherwise ask the user.
    static const QRegularExpression form(QStringLiteral("^(0?[1-9]|1[0-2])[/.](\\d{2}|\\d{4})$"));
    // "3/98", "03.98" and "3/1998" pass the form; "13/98" and an empty text do not, leave the date
    // invalid and end in the throw below.
    const QDate d = form.match(text.trimmed()).hasMatch() ? MonthTextToDate(text.trimmed()) : QDate();
    if (!d.isValid())
        throw NukError(LangText("The month \"%1\" of the older system's row of %2 is not a month: %3",
                                "החודש \"%1\" בשורת %2 של המערכת הישנה אינו חודש: %3")
                           .arg(text, function, row));
    return WallClock(d);
}

// Binds a number field, or Null when it is empty.
void setNumberOrNull(TNukParam &p, const QString &function, const QString &row, const QStringList &f, int i)
{
    // The field number i counts from 1, as for OldNukNumber, while the list counts from 0: field 5
    // is f[4]. An empty field stays Null so that it can be told from a real 0.
    if (f.value(i - 1).trimmed().isEmpty())
        p.Clear();
    else
        p.SetAsFloat(OldNukNumber(function, row, f, i));
}

int integerField(const QString &function, const QString &row, const QStringList &f, int i)
{
    const double v = OldNukNumber(function, row, f, i);
    // 12.5 is refused, and so is 2000000000: the limit of 1e9 keeps the cast to int below within
    // range.
    if (v != std::floor(v) || std::fabs(v) > 1e9)
        throw NukError(LangText("Field %1 of the older system's row of %2 is not a whole number: %3",
                                "שדה %1 בשורת %2 של המערכת הישנה אינו מספר שלם: %3")
                           .arg(i)
                           .arg(function, row));
    return int(v);
}

// The local number of an old index: itself when it is a plain integer,
// else the number its PrevNum row was given.
int localIndex(TDatabase *db, const QString &oldNumber)
{
    bool ok = false;
    const int n = oldNumber.toInt(&ok);
    // Only a text that survives the round trip is used directly: "12" is 12, but "012" reads as
    // 12, differs from its text and is looked up by PrevNum. ImportIndicesFromOldNuk applies the
    // same test when it hands out numbers, so the two must change together.
    if (ok && QString::number(n) == oldNumber)
        return n;
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT Mdd FROM Old_Nuk_Mdd WHERE PrevNum=:PrevNum");
    q->ParamByName(QStringLiteral("PrevNum")).SetAsString(oldNumber);
    q->Open();
    if (q->Eof())
        throw NukError(LangText("The older system's index \"%1\" was not imported; import the indexes first.",
                                "המדד \"%1\" של המערכת הישנה לא יובא; יש לייבא את המדדים תחילה.")
                           .arg(oldNumber));
    return int(q->FieldByName(QStringLiteral("Mdd")).AsInteger());
}

int defaultPaymentTerms(TDatabase *db)
{
    const QString text = SelectString(db, QStringLiteral("SELECT CAST(DfltTTS AS varchar(20)) AS Result FROM Setup"));
    // 60 stands in when Setup gives no value.
    return text.isEmpty() ? 60 : text.toInt();
}

// Rows of one table written many to a statement: each row's values are
// bound to the tuple's parameters and written into it as literals.
class TBatchInsert
{
public:
    // head is the INSERT with its column list, tuple the bracketed values in the same order. Pr
    // and Tpr are the same for the whole batch, so Add binds them and callers bind only the row's
    // own columns.
    TBatchInsert(TDatabase *db, const QString &head, const QString &tuple, const QString &pr, const QString &tpr)
        : m_db(db), m_head(head), m_tuple(tuple), m_pr(pr), m_tpr(tpr)
    {
    }
    TNukParam &ParamByName(const QString &name) { return m_params.ParamByName(name); }
    void Add()
    {
        m_params.ParamByName(QStringLiteral("Pr")).SetAsString(m_pr);
        m_params.ParamByName(QStringLiteral("Tpr")).SetAsString(m_tpr);
        m_rows << InlineParameters(m_tuple, m_params);
        // Nothing is carried over to the next row, so a caller binds each parameter for each row,
        // to Null where there is no value.
        m_params.Clear();
        // Of 2500 rows, Add writes two statements of 1000 and leaves 500 waiting. Callers
        // therefore end with Flush; no destructor does it for them.
        if (m_rows.size() >= 1000)
            Flush();
    }
    void Flush()
    {
        // Without rows the statement would end at VALUES, which is not valid SQL; a contract may
        // have no rows of some kind.
        if (m_rows.isEmpty())
            return;
        ExecSql(m_db, m_head + QStringLiteral(" VALUES ") + m_rows.join(QLatin1Char(',')));
        m_rows.clear();
    }

private:
    TDatabase *m_db;
    QString m_head, m_tuple, m_pr, m_tpr;
    TNukParams m_params;
    QStringList m_rows;
};

// Clears the old-system index mode on every exit.
struct TOldIndexScope
{
    // The flag is shared by the whole program and is set to false at the end, not to its earlier
    // value, so a scope inside another would end the mode too early.
    TOldIndexScope() { OldSystemIndexMode = true; }
    ~TOldIndexScope() { OldSystemIndexMode = false; }
};

} // namespace

bool MayImportFromOldNuk(TDM &dm)
{
    return dm.Ui().IsSuperUser();
}

// Replaces the contract tpr of project pr by the one the older system keeps under key. All
// writing, the bills' calculation included, is one transaction, and an error on the way leaves
// before the commit. The data module is left standing on the new contract, and reload runs last,
// when given.
void ImportContractFromOldNuk(TDM &dm, TOldNukSource &source, const QString &key, const QString &pr,
                              const std::function<void()> &reload)
{
    if (!MayImportFromOldNuk(dm))
        throw NukError(LangText("Only the system's superuser may import from the older system.",
                                "רק מנהל המערכת רשאי לייבא מהמערכת הישנה."));
    CheckOldNukKey(key);
    // Everything after the first slash is the local contract code: "12/345" gives "345". The
    // project comes from pr, not from the key.
    const QString tpr = key.section(QLatin1Char('/'), 1);
    TDatabase *db = dm.DB;

    // Taken before the first read and declared before the transaction, so it outlives it: the
    // commit is done by the time the lock object goes.
    TSessionRunLock lock(db, pr, QString(), QStringLiteral("ImportFromOldNuk"));
    if (!lock.Held())
        throw NukError(LangText("An import from the older system into this project is already running.",
                                "ייבוא מהמערכת הישנה לפרויקט זה כבר מתבצע."));

    // Everything is read and checked before the first write.
    source.Evaluate(OldNukContractCall(QStringLiteral("INIT"), QStringLiteral("CACHE15"), key));
    const TRows spaces = readRows(source, QStringLiteral("GETSP"), key, 2);
    // This call gives one row and not a list. It is kept whole beside its fields because the error
    // messages quote it.
    const QString hozRow = source.Evaluate(OldNukContractCall(QStringLiteral("GETHOZ"), kRoutine, key));
    const QStringList hoz = SplitOldNukRow(QStringLiteral("GETHOZ"), hozRow, 18);
    const TRows advances = readRows(source, QStringLiteral("GETMIK"), key, 3);
    const TRows deductions = readRows(source, QStringLiteral("GETHAF"), key, 2);
    const TRows items = readRows(source, QStringLiteral("GETSA"), key, 10);
    const TRows quantities = readRows(source, QStringLiteral("GETKAM"), key, 4);
    const TRows reports = readRows(source, QStringLiteral("GETBHH"), key, 6);
    const TRows analysis = readRows(source, QStringLiteral("GETBPRAZ"), key, 5, true);
    const TRows bills = readRows(source, QStringLiteral("GETHH"), key, 4);

    // The bills' months and payments too.
    for (int i = 0; i < bills.fields.size(); ++i) {
        const QStringList &f = bills.fields[i];
        // The results are dropped; the calls are made for their exceptions. Bills are written
        // last, so without this a bad month would come to light only after all the other tables
        // were rewritten.
        month(bills.function, bills.raw[i], f[1]);
        if (!f[2].trimmed().isEmpty())
            month(bills.function, bills.raw[i], f[2]);
        OldNukNumber(bills.function, bills.raw[i], f, 1, true);
    }

    // The source is not called again after this point, so the transaction does not stay open while
    // waiting for the older system.
    DbConnection &connection = RequireConnection(db);
    DbTransaction transaction(connection);
    // One contract written whole: the figures the database keeps of it are
    // computed once, at the end, not by every statement (each batch of
    // space rows, each bill moving every kept cell on).
    KeepContractFiguresLater(connection);
    // Starts a statement with the project and contract already bound; the caller binds the rest
    // and executes it.
    const auto command = [&](const QString &sql) {
        auto q = NewSpeedQuery(db);
        q->SQL << sql;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        return q;
    };

    // 2. The contract of that code goes in every version.
    for (const char *table : kContractTables)
        command(QStringLiteral("DELETE FROM ") + QLatin1String(table) + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr"))
            ->ExecSQL();

    // 3. Spaces the project lacks.
    for (int i = 0; i < spaces.fields.size(); ++i) {
        const QStringList &f = spaces.fields[i];
        // Spaces belong to the project and not to the contract, so one already there keeps its
        // description. A space repeated in the rows goes in once, as the second statement finds
        // the first one's row.
        auto q = command(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) SELECT :Pr,:Sp,:Teur "
                                        "WHERE NOT EXISTS (SELECT 1 FROM tkzSp WHERE Pr=:Pr AND Sp=:Sp)"));
        q->ParamByName(QStringLiteral("Sp")).SetAsString(f[0]);
        q->ParamByName(QStringLiteral("Teur")).SetAsString(OldNukText(f[1]));
        q->ExecSQL();
    }

    // 4. The contract.
    const QString fn = QStringLiteral("GETHOZ");
    // The three variables below are filled only for a linked contract; the advances and bills test
    // this flag before they use an index or its value.
    const bool linked = hoz[6] == QLatin1String("1");
    int index = 0;
    double baseValue = 0;
    QDateTime baseMonth;
    {
        // The values follow the column list one for one, fixed ones included: MivneLen is 2,
        // DfltSa 1000, Status 3 and Hoz_TTS_Ahuz 100. Num 0 is also the number under which the
        // items, advances and deductions below are written.
        auto q = command(QStringLiteral(
            "INSERT INTO Tpr (Pr,Tpr,Num,Teur,MivneLen,PrkLen,TatPrkLen,SaLen,IsSp,DfltSa,Status,Hoz_KblName,Hoz_Hit,"
            "Hoz_HitShlilit,Hoz_Mdd,Hoz_MddTarBasis,Hoz_MddValBasis,Hoz_Eikavon,Hoz_Mik,Sug,Mash,Adish,Hoz_TTS,"
            "Hoz_TTS_Ahuz,Hoz_MamSug,Hoz_MamFac,OldNuk_Restored,OldNuk_Mdd,OldNuk_MddVal) VALUES (:Pr,:Tpr,0,:Teur,2,"
            ":PrkLen,:TatPrkLen,:SaLen,:IsSp,1000,3,:Hoz_KblName,:Hoz_Hit,:Hoz_HitShlilit,:Hoz_Mdd,:Hoz_MddTarBasis,"
            ":Hoz_MddValBasis,:Hoz_Eikavon,:Hoz_Mik,:Sug,:Mash,:Adish,:Hoz_TTS,100,1,1,1,:OldNuk_Mdd,:OldNuk_MddVal)"));
        const auto p = [&](const char *name) -> TNukParam & { return q->ParamByName(QLatin1String(name)); };
        p("Teur").SetAsString(OldNukText(hoz[0]).left(50));
        // integerField counts from 1 and hoz[] from 0, so field 2 is hoz[1]. The widths stored
        // here are read back in step 8 to cut the item codes.
        p("PrkLen").SetAsInteger(integerField(fn, hozRow, hoz, 2));
        p("TatPrkLen").SetAsInteger(integerField(fn, hozRow, hoz, 3));
        p("SaLen").SetAsInteger(integerField(fn, hozRow, hoz, 4));
        p("IsSp").SetAsBoolean(hoz[4] == QLatin1String("1"));
        p("Hoz_KblName").SetAsString(OldNukText(hoz[5]).left(50));
        p("Hoz_Hit").SetAsBoolean(linked);
        if (linked) {
            p("Hoz_HitShlilit").SetAsBoolean(hoz[7] == QLatin1String("1"));
            // Two numbers are kept: the older system's in OldNuk_Mdd, used for looking up values
            // during the import, and its local counterpart in Hoz_Mdd. Step 14 needs the pair to
            // move the bills' rows from one to the other.
            index = localIndex(db, hoz[8].trimmed());
            p("OldNuk_Mdd").SetAsInteger(index);
            p("Hoz_Mdd").SetAsInteger(NukMddToKblMdd(index, db));
            baseMonth = month(fn, hozRow, hoz[9]);
            p("Hoz_MddTarBasis").SetAsDateTime(baseMonth);
            baseValue = OldNukNumber(fn, hozRow, hoz, 18, true);
            // The row's own base value wins; when it is 0 the value of the base month is looked
            // up. If that is 0 too, OldNuk_MddVal stays 0 while Hoz_MddValBasis gets 100, and the
            // advances below are not converted.
            if (baseValue == 0)
                baseValue = OldIndexValue(db, QString::number(index), baseMonth);
            p("OldNuk_MddVal").SetAsFloat(baseValue);
            p("Hoz_MddValBasis").SetAsFloat(baseValue == 0 ? 100 : baseValue);
        } else {
            p("Hoz_HitShlilit").SetAsBoolean(false);
            for (const char *name : {"Hoz_Mdd", "Hoz_MddTarBasis", "Hoz_MddValBasis", "OldNuk_Mdd", "OldNuk_MddVal"})
                p(name).Clear();
        }
        setNumberOrNull(p("Hoz_Eikavon"), fn, hozRow, hoz, 11);
        // hoz[11] is field 12. A plain "0" is stored as 5, an empty field as Null, and other
        // numbers as they are.
        if (hoz[11].trimmed() == QLatin1String("0"))
            p("Hoz_Mik").SetAsFloat(5);
        else
            setNumberOrNull(p("Hoz_Mik"), fn, hozRow, hoz, 12);
        p("Sug").SetAsInteger(integerField(fn, hozRow, hoz, 13));
        p("Mash").SetAsString(hoz[13]);
        p("Adish").SetAsBoolean(hoz[14] == QLatin1String("1"));
        // An empty field takes the default of the Setup table.
        p("Hoz_TTS").SetAsInteger(hoz[15].trimmed().isEmpty() ? defaultPaymentTerms(db)
                                                                : integerField(fn, hozRow, hoz, 16));
        q->ExecSQL();
    }

    // 5. Advances; an index-linked one in base-month terms.
    for (int i = 0; i < advances.fields.size(); ++i) {
        const QStringList &f = advances.fields[i];
        const QString &row = advances.raw[i];
        auto q = command(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TarBasis,MddVal,TotBasis) "
                                        "VALUES (:Pr,:Tpr,0,:Mik,:Tot,:TarBasis,:MddVal,:TotBasis)"));
        const double tot = OldNukNumber(advances.function, row, f, 2);
        const QDateTime tar = month(advances.function, row, f[2]);
        q->ParamByName(QStringLiteral("Mik")).SetAsInteger(integerField(advances.function, row, f, 1));
        q->ParamByName(QStringLiteral("Tot")).SetAsFloat(tot);
        q->ParamByName(QStringLiteral("TarBasis")).SetAsDateTime(tar);
        // The amount is brought from its own month's index to the base month's: 1000 paid at index
        // 125 with a base value of 100 becomes 1000 * 100 / 125 = 800. It stays as paid when the
        // contract is not linked or either value is 0, which also avoids dividing by 0.
        double totBasis = tot;
        if (linked) {
            const double value = OldIndexValue(db, QString::number(index), tar);
            q->ParamByName(QStringLiteral("MddVal")).SetAsFloat(value);
            if (value != 0 && baseValue != 0)
                totBasis = tot * baseValue / value;
        } else {
            q->ParamByName(QStringLiteral("MddVal")).Clear();
        }
        q->ParamByName(QStringLiteral("TotBasis")).SetAsFloat(totBasis);
        q->ExecSQL();
    }

    // 6, 7. Deductions, the insurance first when the contract has one.
    int haf = 0;
    // Numbers the deductions from 1 in the order of the calls. With an insurance it takes 1 and
    // the listed ones go on from 2; without one they start at 1.
    const auto deduction = [&](const QString &teur, double ahuz) {
        auto q = command(QStringLiteral("INSERT INTO ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES (:Pr,:Tpr,0,:Haf,:Teur,:Ahuz)"));
        q->ParamByName(QStringLiteral("Haf")).SetAsInteger(++haf);
        q->ParamByName(QStringLiteral("Teur")).SetAsString(teur);
        q->ParamByName(QStringLiteral("Ahuz")).SetAsFloat(ahuz);
        q->ExecSQL();
    };
    if (!hoz[16].trimmed().isEmpty())
        deduction(QStringLiteral("ביטוח"), OldNukNumber(fn, hozRow, hoz, 17));
    for (int i = 0; i < deductions.fields.size(); ++i)
        deduction(OldNukText(deductions.fields[i][0]),
                  OldNukNumber(deductions.function, deductions.raw[i], deductions.fields[i], 2));

    // 8. Items, with the level codes the contract's widths cut (written with
    // the row, not mended after it).
    QStringList widths;
    {
        // Reads the contract row inserted in step 4, on the same connection because it is not yet
        // committed.
        QSqlQuery q = connection.execPrepared(QStringLiteral("SELECT ") + ItemLevelWidths().join(QLatin1Char(','))
                                                  + QStringLiteral(" FROM Tpr t WHERE t.Pr=? AND t.Tpr=? AND t.Num=0"),
                                              {pr, tpr});
        q.next();
        // The widths become part of the SQL text, so a missing one is written as the word NULL.
        for (int i = 0; i < ItemLevelWidths().size(); ++i)
            widths << (q.value(i).isNull() ? QStringLiteral("NULL") : QString::number(q.value(i).toLongLong()));
    }
    // The %1 is filled with SQL expressions that cut SaMivne, SaPrk and SaTatPrk out of the row's
    // own :Sa, so the database works out the level codes as it inserts.
    TBatchInsert itemRows(db, QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,KamM,Prc,Sug,DoHit,Mash,MashFac,"
                                             "SaMivne,SaPrk,SaTatPrk)"),
                          QStringLiteral("(:Pr,:Tpr,0,:Sa,:Teur,:Ym,:Kam,:KamM,:Prc,:Sug,:DoHit,:Mash,:MashFac,%1)")
                              .arg(ItemLevelCodes(QStringLiteral(":Sa"), widths)),
                          pr, tpr);
    for (int i = 0; i < items.fields.size(); ++i) {
        const QStringList &f = items.fields[i];
        const QString &row = items.raw[i];
        // Each table that holds an item code gets it through OldNukItemCode, here and in steps 9
        // to 11; a code written otherwise would no longer match its item.
        itemRows.ParamByName(QStringLiteral("Sa")).SetAsString(OldNukItemCode(f[0]));
        itemRows.ParamByName(QStringLiteral("Teur")).SetAsString(OldNukText(f[1]));
        itemRows.ParamByName(QStringLiteral("Ym")).SetAsString(f[2]);
        itemRows.ParamByName(QStringLiteral("Kam")).SetAsFloat(OldNukNumber(items.function, row, f, 4));
        setNumberOrNull(itemRows.ParamByName(QStringLiteral("KamM")), items.function, row, f, 5);
        itemRows.ParamByName(QStringLiteral("Prc")).SetAsFloat(OldNukNumber(items.function, row, f, 6));
        // The sense is turned round: "1" in the row switches DoHit off, and anything else leaves
        // it on.
        itemRows.ParamByName(QStringLiteral("DoHit")).SetAsBoolean(f[6] != QLatin1String("1"));
        itemRows.ParamByName(QStringLiteral("Sug")).SetAsInteger(f[7] == QLatin1String("1") ? 2 : 1);
        // Without a Mash the factor is dropped as well, even if the row has one. With a Mash the
        // factor may still be Null.
        if (f[8].trimmed().isEmpty()) {
            itemRows.ParamByName(QStringLiteral("Mash")).Clear();
            itemRows.ParamByName(QStringLiteral("MashFac")).Clear();
        } else {
            itemRows.ParamByName(QStringLiteral("Mash")).SetAsString(f[8]);
            setNumberOrNull(itemRows.ParamByName(QStringLiteral("MashFac")), items.function, row, f, 10);
        }
        itemRows.Add();
    }
    itemRows.Flush();

    // 9. Space quantities.
    TBatchInsert spaceRows(db, QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sp,Sa,Kam,KamM)"),
                       QStringLiteral("(:Pr,:Tpr,0,:Sp,:Sa,:Kam,:KamM)"), pr, tpr);
    for (int i = 0; i < quantities.fields.size(); ++i) {
        const QStringList &f = quantities.fields[i];
        const QString &row = quantities.raw[i];
        spaceRows.ParamByName(QStringLiteral("Sp")).SetAsString(f[0]);
        spaceRows.ParamByName(QStringLiteral("Sa")).SetAsString(OldNukItemCode(f[1]));
        spaceRows.ParamByName(QStringLiteral("Kam")).SetAsFloat(OldNukNumber(quantities.function, row, f, 3));
        setNumberOrNull(spaceRows.ParamByName(QStringLiteral("KamM")), quantities.function, row, f, 4);
        spaceRows.Add();
    }
    spaceRows.Flush();

    // 10. Executed quantities, by space or not.
    TBatchInsert divRows(db, QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki)"),
                         QStringLiteral("(:Pr,:Tpr,:Num,:Sa,:Kam,:BtzHelki)"), pr, tpr);
    TBatchInsert divSpRows(db, QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sp,Sa,Kam,BtzHelki)"),
                           QStringLiteral("(:Pr,:Tpr,:Num,:Sp,:Sa,:Kam,:BtzHelki)"), pr, tpr);
    for (int i = 0; i < reports.fields.size(); ++i) {
        const QStringList &f = reports.fields[i];
        const QString &row = reports.raw[i];
        // Both kinds come mixed in one list, so each row picks its batch and the two fill side by
        // side; both are flushed after the loop. Num is the row's own field 6 here, not the 0 of
        // the tables above.
        const bool bySpace = f[0] == QLatin1String("1");
        TBatchInsert &q = bySpace ? divSpRows : divRows;
        q.ParamByName(QStringLiteral("Num")).SetAsInteger(integerField(reports.function, row, f, 6));
        if (bySpace)
            q.ParamByName(QStringLiteral("Sp")).SetAsString(f[1]);
        q.ParamByName(QStringLiteral("Sa")).SetAsString(OldNukItemCode(f[2]));
        q.ParamByName(QStringLiteral("Kam")).SetAsFloat(OldNukNumber(reports.function, row, f, 4));
        // "45%" must become 45 before it is read as a number. The sign is removed from a copy, as
        // f is const.
        QStringList partial = f;
        partial[4].remove(QLatin1Char('%'));
        setNumberOrNull(q.ParamByName(QStringLiteral("BtzHelki")), reports.function, row, partial, 5);
        q.Add();
    }
    divRows.Flush();
    divSpRows.Flush();

    // 11. Cost analysis.
    TBatchInsert analysisRows(db, QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Rem)"),
                       QStringLiteral("(:Pr,:Tpr,:Sa,:Mash,:Kam,:Prc,:Rem)"), pr, tpr);
    for (int i = 0; i < analysis.fields.size(); ++i) {
        const QStringList &f = analysis.fields[i];
        const QString &row = analysis.raw[i];
        analysisRows.ParamByName(QStringLiteral("Sa")).SetAsString(OldNukItemCode(f[0]));
        analysisRows.ParamByName(QStringLiteral("Mash")).SetAsString(f[1]);
        analysisRows.ParamByName(QStringLiteral("Kam")).SetAsFloat(OldNukNumber(analysis.function, row, f, 3));
        analysisRows.ParamByName(QStringLiteral("Prc")).SetAsFloat(OldNukNumber(analysis.function, row, f, 4));
        analysisRows.ParamByName(QStringLiteral("Rem")).SetAsString(OldNukText(f[4]));
        analysisRows.Add();
    }
    analysisRows.Flush();
    // The bills' calculations read each cell's newest reports.
    KeepContractLatestReportsNow(connection, pr, tpr);

    // 12. The new contract becomes the current one.
    dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    // The bills below are appended through the data module's tables, so it must stand on the new
    // contract first. Going on after a failed Locate could put them under another one.
    if (!dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr))
        throw NukError(LangText("The imported contract %1 is not in the project's list.",
                                "תת הפרויקט המיובא %1 אינו ברשימת הפרויקט.")
                           .arg(tpr));
    dm.Bills->OpenBillsDataset(dm.Ds_Tpr);

    // 13. Bills, each calculated with the old system's indices and produced.
    for (int i = 0; i < bills.fields.size(); ++i) {
        // Each bill is posted, calculated and marked as produced before the next is appended, in
        // the order the source gave them.
        const QStringList &f = bills.fields[i];
        const QString &row = bills.raw[i];
        TNukTable *hh = dm.Tb_HH;
        hh->Append();
        const auto field = [&](const char *name) -> TField & { return hh->FieldByName(QLatin1String(name)); };
        field("OldNuk_Restored").SetAsBoolean(true);
        const QDateTime workMon = month(bills.function, row, f[1]);
        field("WorkMon").SetAsDateTime(workMon);
        // MonHazmada is set only for a linked contract, and an empty month there means the work
        // month.
        if (linked)
            field("MonHazmada").SetAsDateTime(f[2].trimmed().isEmpty() ? workMon : month(bills.function, row, f[2]));
        const bool withPayment = !f[0].trimmed().isEmpty();
        if (withPayment)
            field("TashBafoal").SetAsFloat(OldNukNumber(bills.function, row, f, 1));
        field("Sofi").SetAsBoolean(f[3] == QLatin1String("1"));
        field("MovedToHH").SetAsBoolean(true);
        // Nothing here sets Num; it is read from the appended row before Post, because the
        // production calls below take only the number and need the row to be in the table.
        const int num = int(field("Num").AsInteger());
        hh->Post();
        // Made after Post, so the old index mode covers only this bill's production and
        // calculation; it is off again before the next Append, and also when a calculation throws.
        TOldIndexScope oldIndices;
        dm.Bills->StartBillProduction(num);
        dm.CalculateBill(num, false);
        // The second calculation, with true, is made only for a bill that came with a payment.
        if (withPayment)
            dm.CalculateBill(num, true);
        dm.Bills->SetBillProduced(num);
    }

    // 14. The updated totals; the bills' index rows under the contract's index.
    dm.UpdateTotHozMeudkan();
    // Rows that carry the older system's number get the contract's local one. The comparison with
    // OldNuk_Mdd leaves rows of other indices alone, and in an unlinked contract it is Null and
    // matches nothing. Both sides are cast to text, so the columns need not share a type.
    for (const char *table : {"ctHH_Hit", "ctHH_Mdd_Rikuz"})
        command(QStringLiteral("UPDATE %1 SET Mdd=Tpr.Hoz_Mdd FROM Tpr WHERE Tpr.Pr=:Pr AND Tpr.Tpr=:Tpr AND Tpr.Num=0 "
                               "AND Tpr.Pr=%1.Pr AND Tpr.Tpr=%1.Tpr AND CAST(Tpr.OldNuk_Mdd AS varchar(20))=CAST(%1.Mdd AS varchar(20))")
                    .arg(QLatin1String(table)))
            ->ExecSQL();
    command(QStringLiteral("UPDATE ctHH SET OldNuk_Restored=0 WHERE Pr=:Pr AND Tpr=:Tpr"))->ExecSQL();
    // Makes up for the figures put off at the start; it stands before the commit so that they are
    // saved together with the contract.
    KeepContractFiguresNow(connection, pr, tpr);
    transaction.commit();
    // The flags and index numbers were changed by plain SQL behind the open dataset, so it is
    // opened again to show them.
    dm.Bills->OpenBillsDataset(dm.Ds_Tpr);
    if (reload)
        reload();
}

// Replaces both index tables as a whole. The two answers are fetched before the transaction
// starts, so a source that fails leaves the present indices untouched.
void ImportIndicesFromOldNuk(TDM &dm, TOldNukSource &source)
{
    TDatabase *db = dm.DB;
    const QString mddFn = QStringLiteral("GETMDD"), valFn = QStringLiteral("MDDVAL");
    const QStringList indexRows = source.Rows(source.Evaluate(QStringLiteral("$$GETMDD^CACHE25()")), false);
    const QStringList valueRows = source.Rows(source.Evaluate(QStringLiteral("$$MDDVAL^CACHE25()")), false);

    DbTransaction transaction(RequireConnection(db));
    ExecSql(db, QStringLiteral("DELETE FROM Old_Nuk_MddVal; DELETE FROM Old_Nuk_Mdd;"));
    // Serves twice: it finds a number used twice among the index rows, and it translates the
    // numbers of the value rows further down.
    QHash<QString, int> byPrevNum;
    int next = 100000;
    for (const QString &row : indexRows) {
        const QStringList f = SplitOldNukRow(mddFn, row, 2);
        const QString prev = f[0].trimmed();
        if (prev.isEmpty() || prev.size() > 10 || byPrevNum.contains(prev))
            throw NukError(LangText("The older system's index row of %1 has no number, a number used twice or one "
                                    "longer than 10: %2",
                                    "שורת המדד %1 של המערכת הישנה ללא מספר, עם מספר כפול או ארוך מ-10: %2")
                               .arg(mddFn, row));
        bool ok = false;
        const int n = prev.toInt(&ok);
        // A plain number is kept and other texts are numbered upwards from 100001: "12" stays 12,
        // then "007" gets 100001 and "A3" gets 100002. PrevNum keeps the original text, by which
        // localIndex finds the row again.
        const int mdd = ok && QString::number(n) == prev ? n : ++next;
        byPrevNum.insert(prev, mdd);
        auto q = NewSpeedQuery(db);
        q->SQL << QStringLiteral("INSERT INTO Old_Nuk_Mdd (Mdd,Teur,PrevNum) VALUES (:Mdd,:Teur,:PrevNum)");
        q->ParamByName(QStringLiteral("Mdd")).SetAsInteger(mdd);
        q->ParamByName(QStringLiteral("Teur")).SetAsString(OldNukText(f[1]).left(50));
        q->ParamByName(QStringLiteral("PrevNum")).SetAsString(prev);
        q->ExecSQL();
    }
    for (const QString &row : valueRows) {
        const QStringList f = SplitOldNukRow(valFn, row, 3);
        // Two digits of year and a month from 01 to 12: "9803" passes, while "9813" and "98/3"
        // leave the date invalid and are refused.
        static const QRegularExpression yymm(QStringLiteral("^\\d\\d(0[1-9]|1[0-2])$"));
        const QDate tar = yymm.match(f[1].trimmed()).hasMatch() ? YymmToMonthDate(f[1].trimmed()) : QDate();
        if (!tar.isValid())
            throw NukError(LangText("The month \"%1\" of the older system's row of %2 is not a month: %3",
                                    "החודש \"%1\" בשורת %2 של המערכת הישנה אינו חודש: %3")
                               .arg(f[1], valFn, row));
        auto q = NewSpeedQuery(db);
        q->SQL << QStringLiteral("INSERT INTO Old_Nuk_MddVal (Mdd,Tar,Val) VALUES (:Mdd,:Tar,:Val)");
        // A value whose index is not among the index rows is stored under 0.
        q->ParamByName(QStringLiteral("Mdd")).SetAsInteger(byPrevNum.value(f[0].trimmed(), 0));
        q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(WallClock(tar));
        // An empty value is stored as Null, not as an index of 0.
        setNumberOrNull(q->ParamByName(QStringLiteral("Val")), valFn, row, f, 3);
        q->ExecSQL();
    }
    transaction.commit();
}
