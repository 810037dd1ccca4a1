// Staging a bill of quantities and writing it into the contract.
#include "BoqImport.h"

#include "business/ImportSheet.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/schema/SchemaTriggers.h"
#include "dizidu/contracts/ContractVersions.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/PgCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>

namespace {

// Some of these limits mirror column sizes in writeStage: ImpKK holds Teur as varchar(3500) and Sa
// as varchar(15), the header tables hold Teur as varchar(50), and Sp is varchar(10). Raising a
// limit here means widening the staging column too, or the COPY fails on the longer text.
constexpr int kSampleRecords = 200;
constexpr int kMaxTeur = 3500;
constexpr int kHeaderTeur = 50;
constexpr int kMaxCode = 15;
constexpr int kMaxSp = 10;
// Joins the level codes of a header into one hash key, so that "1"+"23" and "12"+"3" stay apart.
// writeStage splits the key on the same character to get its columns back.
constexpr QChar kSep = QChar(0x1f);

QString zeros(int n) { return QString(n, QLatin1Char('0')); }

// An empty string counts as all zeros, so a level of width 0 is treated by StageRecord as a level
// that was not given.
bool allZeros(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char('0'); });
}

void appendText(QByteArray &out, const QString &text) { PgCopy::AppendText(out, text); }
void appendNull(QByteArray &out) { out += "\\N"; }
void appendNumber(QByteArray &out, double v) { out += FloatToSqlText(v).toLatin1(); }

// keys (may be empty: every column) are the columns the statements join or
// filter the staged rows by: only theirs are sampled (an item's long
// description costs most of the sampling and no plan reads it).
void copyIn(TDM &dm, const QString &table, const QString &columns, const QByteArray &rows, const QString &keys = QString())
{
    // With no rows the COPY is skipped, but the table is still analyzed, so the planner knows that
    // it is empty.
    if (!rows.isEmpty())
        PgCopy::In(RequireConnection(dm.DB), QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns
                                                 + QStringLiteral(") FROM STDIN"),
                   [&](QByteArray &piece) {
                       // The whole buffer is handed over as one piece, and the callback returns
                       // false straight away.
                       piece = rows;
                       return false;
                   });
    AnalyzeTempTable(dm.DB, table, keys);
}

QString joined(const QStringList &parts) { return parts.join(kSep); }

// Joins two pieces of a description that was cut at a fixed width. "con" and "crete" give
// "concrete", because no space stood at the cut. "deep " and " pit" give "deep pit", because
// spaces on either side of the cut shrink to one.
QString joinPieces(const QString &first, const QString &second)
{
    qsizetype end = first.size(), from = 0;
    while (end > 0 && first.at(end - 1) == QLatin1Char(' '))
        --end;
    while (from < second.size() && second.at(from) == QLatin1Char(' '))
        ++from;
    if (end == first.size() && from == 0)
        return first + second;
    return first.left(end) + QLatin1Char(' ') + second.mid(from);
}

} // namespace

TBoqImport::TBoqImport(TDM &dm) : m_dm(dm) {}

// Both keys are read from the module's current Tb_Tpr row at each call. The module must therefore
// stay on the same contract from reading the file until the import is written.
QString TBoqImport::pr() const { return CurrentText(m_dm.Tb_Tpr, "Pr"); }
QString TBoqImport::tpr() const { return CurrentText(m_dm.Tb_Tpr, "Tpr"); }

// The widths by which codes are cut. Until ApplyImport has written them, widths taken over from
// the file live only in PendingWidths, so code that cuts staged codes must ask here and not m_dm.
TSknLayout TBoqImport::Layout() const
{
    TSknLayout l{m_dm.GetMivneLen(), m_dm.GetPrkLen(), m_dm.GetTatPrkLen(), m_dm.GetSaLen()};
    if (PendingWidths) {
        l.T = PendingWidths->first;
        l.S = PendingWidths->second;
    }
    return l;
}

// The lock belongs to the transaction and is released when that ends, so it has to be taken inside
// one. The schema name is part of the key, so equal contract keys in two schemas do not wait for
// each other. Two keys with the same hash would only make one import wait needlessly.
QString TBoqImport::ContractLockSql(const QString &pr, const QString &tpr)
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || '|BoqImport|' || ")
           + SqlQuoted(QString(pr + QLatin1Char('|') + tpr)) + QStringLiteral(", 0))");
}

QString TBoqImport::FormatCode(const QString &code) const
{
    if (!PendingWidths)
        return m_dm.FormatItemCode(code);
    const TSknLayout l = Layout();
    QStringList parts;
    int at = 0;
    for (const auto &[width, shown] : {std::pair{l.M, m_dm.GetWithMivne()}, std::pair{l.P, true}, std::pair{l.T, true},
                                       std::pair{l.S, true}}) {
        if (width > 0 && shown)
            parts << code.mid(at, width);
        // The position moves on for a hidden level too. With the building not shown, the same code
        // gives "02.1.003" and not a shifted cut.
        at += width;
    }
    return parts.join(QLatin1Char('.'));
}

// Builds the table from the file's unit codes to the program's units. Rows come in byte order and
// the first one for a key stays, so if both "007" and "7" are defined, "007" decides the unit for
// key "7".
QHash<QString, QString> TBoqImport::ReadUnitMap(TDM &dm)
{
    QHash<QString, QString> map;
    auto q = NewSpeedQuery(dm.DB);
    q->SQL << QStringLiteral("SELECT SknYm,NukYm FROM SknYmToNukYm ORDER BY SknYm COLLATE \"C\"");
    for (q->Open(); !q->Eof(); q->Next()) {
        // The file's codes carry no leading zeros; neither does the key.
        QString skn = q->FieldByName(QStringLiteral("SknYm")).AsString().trimmed();
        while (skn.startsWith(QLatin1Char('0')))
            skn.remove(0, 1);
        if (!map.contains(skn))
            map.insert(skn, q->FieldByName(QStringLiteral("NukYm")).AsString().trimmed());
    }
    return map;
}

// Empties everything a reading collects, so that a full reading after a sample does not merge into
// it. The previous code goes too, otherwise the first record of the new reading could pass for a
// continuation of the last one.
void TBoqImport::clearStage()
{
    m_items.clear();
    m_itemOrder.clear();
    m_kam.clear();
    m_kamOrder.clear();
    m_mivnim.clear();
    m_prk.clear();
    m_tatPrk.clear();
    m_sp.clear();
    m_previousCode.clear();
    m_headerRow = false;
}

// Reads the file into memory, tidies the texts and then fills the Imp tables that ApplyImport and
// ImportIntoBill work from. A refusal while reading comes before writeStage, so the temporary
// tables are then not rebuilt, although the collections in memory are already cleared.
void TBoqImport::ReadSourceFile(bool sample)
{
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        ThrowShownRefusal(LangText("File Does Not Exist.", "קובץ לא קיים."));
    // Cleared before reading, since StageRecord keeps the first value it meets for most keys and
    // would hold on to the values of an earlier file.
    clearStage();
    if (ExcelMode)
        readExcel();
    else
        readSkn(sample);
    // A file without a record would still run the write: with "delete all"
    // it would empty the contract.
    if (m_items.isEmpty() && m_mivnim.isEmpty() && m_prk.isEmpty() && m_tatPrk.isEmpty() && m_kam.isEmpty())
        ThrowShownRefusal(LangText(
            QStringLiteral("The file %1 holds no items and no headers of a bill of quantities. Nothing was imported.")
                .arg(QFileInfo(FileName).fileName()),
            QStringLiteral("הקובץ %1 אינו מכיל סעיפים או כותרות של כתב כמויות. דבר לא נקלט.").arg(QFileInfo(FileName).fileName())));
    // Trimming has to wait until all records are in and must come before writeStage, which copies
    // the texts as they stand.
    TidyStagedTexts();
    writeStage();
}

// Turns each record of a .skn file into a TRecord for StageRecord. The layout is taken once,
// before reading, so it includes widths that CheckSknCodeFormat left pending.
void TBoqImport::readSkn(bool sample)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        ThrowShownRefusal(LangText(QStringLiteral("The file %1 cannot be read: %2").arg(FileName, file.errorString()),
                                   QStringLiteral("לא ניתן לקרוא את הקובץ %1: %2").arg(FileName, file.errorString())));
    const QByteArray bytes = file.readAll();
    const QHash<QString, QString> units = ReadUnitMap(m_dm);
    const TSknLayout layout = Layout();
    TSknFile::Read(bytes, layout, Encoding, sample ? kSampleRecords : 0, [&](const TSknRecord &r) {
        TRecord rec;
        rec.Sp = r.Building;
        // With MergeBuildings the code gets zeros as its building, so equal items of several
        // buildings fall on one code. Sp keeps the building from the file, and StageRecord uses it
        // to tell the records apart.
        rec.B = MergeBuildings ? zeros(layout.M) : r.Building;
        rec.P = r.Chapter;
        rec.T = r.SubChapter;
        rec.S = r.Item;
        // A unit code that the map does not hold gives an empty unit, not a refusal.
        rec.Unit = units.value(r.Unit);
        rec.Quantity = r.Quantity;
        rec.Price = r.Price;
        rec.Description = r.Text;
        StageRecord(rec);
    });
}

// Reads a sheet with the code in column 1, then description, unit, quantity, price, remark and the
// not-summed mark up to column 7. Under a title row, the columns from 11 on hold one space each.
// Rows go through StageRecord like .skn records, while the space columns are staged here.
void TBoqImport::readExcel()
{
    const TImportSheet sheet(FileName);
    const TSknLayout layout = Layout();
    const int c = layout.CodeLen();
    const auto codeOf = [&](int row) {
        QString code = sheet.Text(row, 1);
        code.remove(QLatin1Char('.'));
        return code;
    };
    int first = 1;
    QStringList spaces; // by column, from K
    // The title row is known by the word "item" in its first cell, in any case of letters. Without
    // it row 1 is already data, and since no space titles are collected, the columns from 11 on
    // are not read as quantities.
    if (codeOf(1).compare(QLatin1String("item"), Qt::CaseInsensitive) == 0) {
        m_headerRow = true;
        first = 2;
        for (int col = 11; col <= sheet.MaxColumn(); ++col)
            spaces << sheet.Text(1, col, kMaxSp);
    }
    // Rows without a code or any other value are gaps, not items.
    const auto blank = [&](int row) {
        // The space columns are looked at as well, so a row that holds only a space quantity is
        // not passed over as a gap: it goes on to the code check below.
        for (int col = 1; col <= std::max(7, sheet.MaxColumn()); ++col)
            if (!sheet.Text(row, col).isEmpty())
                return false;
        return true;
    };
    // Leading gaps are skipped so that the format check below judges the first row with content.
    while (first <= sheet.MaxRow() && blank(first))
        ++first;
    // Nothing is staged here, and ReadSourceFile then refuses the file as holding no items.
    if (first > sheet.MaxRow())
        return;
    const QString firstCode = codeOf(first);
    // A code may come with or without its building. With 8 digits of which 2 are the building,
    // codes of 8 and 6 pass. A code of 10 is reported as larger by 2 and one of 5 as smaller by 3.
    // Only the first row is judged here, so a wrong format gets one general message; single rows
    // are checked in the loop.
    if (firstCode.size() != c && firstCode.size() != c - layout.M) {
        const int n = int(firstCode.size()) - c;
        if (n > 0)
            ThrowShownRefusal(LangText(
                QStringLiteral("Item Code Format In The File Is Different From The Format That Was Specified For This "
                               "Contract. Total Digits Of The Code Item In The File Is Larger By %1 Digits.").arg(n),
                QStringLiteral("מבנה הסעיף אשר הוגדר לתת פרויקט זה אינו תואם לקובץ הנקלט. מספר התוים של הסעיפים "
                               "בקובץ הנקלט גדול ב- %1 ממספר התוים של הסעיף המוגדר בתת הפרויקט.").arg(n)));
        ThrowShownRefusal(LangText(
            QStringLiteral("Item Code Format In The File Is Different From The Format That Was Specified For This "
                           "Contract. Total Digits Of The Code Item In The File Is Smaller By %1 Digits.").arg(-n),
            QStringLiteral("מבנה הסעיף אשר הוגדר לתת פרויקט זה אינו תואם לקובץ הנקלט. מספר התוים של הסעיפים "
                           "בקובץ הנקלט קטן ב- %1 ממספר התוים של הסעיף המוגדר בתת הפרויקט.").arg(-n)));
    }
    // Commas and spaces are taken as digit grouping, so "1,250.5" reads as 1250.5. An empty cell
    // counts as 0, and other text that is not a number is refused with its row and column.
    const auto number = [&](int row, int col) {
        QString text = sheet.Text(row, col);
        text.remove(QLatin1Char(','));
        text.remove(QLatin1Char(' '));
        double v = 0;
        if (text.isEmpty())
            return 0.0;
        if (!TImportSheet::ParseNumber(text, v))
            sheet.Refuse(row, col, QStringLiteral("\"%1\" is not a number.").arg(text.left(30)),
                         QStringLiteral("\"%1\" אינו מספר.").arg(text.left(30)));
        return v;
    };
    // The row in which each pair of item and space got its quantity. Rows count from 1, so the
    // default 0 means that the pair has not come up yet.
    QHash<QPair<QString, QString>, int> kamRow;
    for (int row = first; row <= sheet.MaxRow(); ++row) {
        if (blank(row))
            continue;
        QString code = codeOf(row);
        // A code without its building gets zeros in front: with 8 digits and a building of 2,
        // "021003" becomes "00021003". A code of a wrong length is padded as well and then fails
        // the length check that follows.
        if (code.size() != c)
            code.prepend(zeros(layout.M));
        if (code.size() != c || code.size() > kMaxCode)
            sheet.Refuse(row, 1,
                         QStringLiteral("the item code \"%1\" does not have %2 digits (or %3 without the building).")
                             .arg(sheet.Text(row, 1).left(30)).arg(c).arg(c - layout.M),
                         QStringLiteral("קוד הסעיף \"%1\" אינו בן %2 ספרות (או %3 ללא מבנה).")
                             .arg(sheet.Text(row, 1).left(30)).arg(c).arg(c - layout.M));
        TRecord rec;
        // The levels are cut by position, which is why the length had to be checked first.
        rec.Sp = code.left(layout.M);
        rec.B = MergeBuildings ? zeros(layout.M) : rec.Sp;
        rec.P = code.mid(layout.M, layout.P);
        rec.T = code.mid(layout.M + layout.P, layout.T);
        rec.S = code.mid(layout.M + layout.P + layout.T, layout.S);
        rec.Description = sheet.Text(row, 2, kMaxTeur);
        rec.Unit = sheet.Text(row, 3, 3);
        rec.Quantity = number(row, 4);
        rec.Price = number(row, 5);
        rec.Remark = sheet.Text(row, 6).left(250);
        rec.NotSummed = sheet.Text(row, 7);
        StageRecord(rec);
        // The key carries the merged building, like the code StageRecord built. With
        // MergeBuildings, rows of two buildings can therefore meet on one item, and a second
        // quantity for the same space is refused below with the row of the first.
        const QString sa = rec.B + rec.P + rec.T + rec.S;
        for (qsizetype i = 0; i < spaces.size(); ++i) {
            const int col = int(11 + i);
            QString text = sheet.Text(row, col);
            text.remove(QLatin1Char(','));
            text.remove(QLatin1Char(' '));
            // An empty cell, a plain 0 and a column without a title leave no space row, so such a
            // cell does not count as a first quantity for the duplicate check either.
            if (text.isEmpty() || text == QLatin1String("0") || spaces.at(i).isEmpty())
                continue;
            const double kam = number(row, col);
            const QPair<QString, QString> key{sa, spaces.at(i)};
            if (const int before = kamRow.value(key); before > 0)
                sheet.Refuse(row, col,
                             QStringLiteral("item %1 has a quantity for space %2 in row %3 already.")
                                 .arg(sa, spaces.at(i)).arg(before),
                             QStringLiteral("לסעיף %1 כבר יש כמות לחלל %2 בשורה %3.").arg(sa, spaces.at(i)).arg(before));
            kamRow.insert(key, row);
            m_kam.insert(key, kam);
            // The order list gets a key once only, because a repeated pair was refused above.
            // writeStage writes one row for each entry of this list.
            m_kamOrder << key;
        }
    }
}

// Sorts a record by its lowest level that is not all zeros: an item, a sub-chapter, a chapter or a
// building. With widths 2, 2, 1 and 3, "01021003" is an item, "01021000" a sub-chapter, "01020000"
// a chapter and "01000000" a building. A record of zeros throughout stages nothing.
void TBoqImport::StageRecord(const TRecord &r)
{
    const QString code = r.B + r.P + r.T + r.S;
    // Compared before m_previousCode is replaced. Only a record directly after one with the same
    // code continues its description; the same code further down the file does not.
    const bool continuation = code == m_previousCode;
    m_previousCode = code;
    if (!allZeros(r.S)) {
        auto it = m_items.find(code);
        if (it == m_items.end()) {
            TItem item;
            item.Teur = r.Description.left(kMaxTeur);
            item.Ym = r.Unit;
            // When quantities go to spaces the item's own quantity stays unset and is staged as
            // NULL, not 0. ImportIntoBill relies on this to fall back on the sum of the space
            // rows.
            if (!QtyToSpaces)
                item.Kam = r.Quantity;
            item.Prc = r.Price;
            item.Sp = r.Sp;
            item.Rem = r.Remark.left(250);
            // Only the text "1" takes an item out of the sum. Records of a .skn file carry no such
            // mark here and are summed.
            item.DoSikum = r.NotSummed != QLatin1String("1");
            m_items.insert(code, item);
            // The hash has no order of its own. This list keeps the order of the file, which
            // writeStage and LongestDescription follow.
            m_itemOrder << code;
        } else if (it->Sp == r.Sp) {
            // Only records of the building that first brought the item get here. An item that
            // still has no unit takes unit, quantity and price together from a later record with
            // figures, so the three come from one record. With MergeBuildings, another building's
            // record changes none of them, but its quantity can still become a space row below.
            if (it->Ym.isEmpty() && (r.Quantity != 0 || r.Price != 0)) {
                it->Ym = r.Unit;
                it->Kam = QtyToSpaces ? std::nullopt : std::optional<double>(r.Quantity);
                it->Prc = r.Price;
            }
            if (continuation && !r.Description.isEmpty()) {
                // A record repeating the code carries more of the same
                // description, cut wherever its 150 characters ended: the
                // pieces join as they stand, spaces meeting at the join
                // leaving one. Past the limit the far side is cut off, so
                // the text kept runs on unbroken.
                const bool before = Encoding == TSknEncoding::EightBit || Encoding == TSknEncoding::Ansi;
                // In the EightBit and Ansi encodings a later record holds text that belongs in
                // front, so the pieces are joined in reverse. That is also why the cut keeps the
                // right end there and the left end otherwise.
                const QString text = before ? joinPieces(r.Description, it->Teur) : joinPieces(it->Teur, r.Description);
                it->Teur = before ? text.right(kMaxTeur) : text.left(kMaxTeur);
            }
        }
        // The record's own quantity becomes the quantity of its building, taken as the space.
        // Under a title row the space columns supply the quantities instead. The first record of
        // an item and space counts, so the continuation records of a description do not replace
        // its quantity.
        if (QtyToSpaces && !m_headerRow) {
            const QPair<QString, QString> key{code, r.Sp};
            if (!m_kam.contains(key)) {
                m_kam.insert(key, r.Quantity);
                m_kamOrder << key;
            }
        }
        return;
    }
    // Headers are trimmed here at once, because their descriptions are not put together from
    // several records as those of items are.
    const QString teur = r.Description.trimmed().left(kHeaderTeur);
    if (!allZeros(r.T)) {
        // Looking up the present value with the new text as default keeps the first description
        // when a header repeats. Chapters below do the same.
        m_tatPrk.insert(joined({r.B, r.P, r.T}), m_tatPrk.value(joined({r.B, r.P, r.T}), teur));
        return;
    }
    if (!allZeros(r.P)) {
        m_prk.insert(joined({r.B, r.P}), m_prk.value(joined({r.B, r.P}), teur));
        return;
    }
    // Sp is tested and not B, which is all zeros when buildings are merged. In that case the first
    // building header in the file names the merged building.
    if (!allZeros(r.Sp)) {
        if (!m_mivnim.contains(r.B))
            m_mivnim.insert(r.B, teur);
        // The building headers also give the names of the spaces, which ApplyImport adds to tkzSp
        // where the code is not there yet.
        if (QtyToSpaces && !m_headerRow && !m_sp.contains(r.Sp))
            m_sp.insert(r.Sp, teur);
    }
}

// Items are trimmed only now that their descriptions are complete. Trimming each piece as it came
// would lose the space at a cut and run two words together.
void TBoqImport::TidyStagedTexts()
{
    for (TItem &item : m_items) {
        item.Teur = item.Teur.trimmed();
        item.Rem = item.Rem.trimmed();
    }
    for (auto *table : {&m_mivnim, &m_prk, &m_tatPrk, &m_sp})
        for (QString &t : *table)
            t = t.trimmed();
}

// Builds the six temporary tables and fills them from memory. All later steps read the staged data
// from these tables, so a change to the collections after this point does not reach the contract.
void TBoqImport::writeStage()
{
    CreateTempTable(m_dm.DB, QStringLiteral("ImpMivnim"), QStringLiteral("Mivne varchar(10),Teur varchar(50)"),
                    QStringLiteral("Mivne"));
    CreateTempTable(m_dm.DB, QStringLiteral("ImpPrk"),
                    QStringLiteral("Mivne varchar(10),Prk varchar(10),Teur varchar(50)"), QStringLiteral("Mivne,Prk"));
    CreateTempTable(m_dm.DB, QStringLiteral("ImpTatPrk"),
                    QStringLiteral("Mivne varchar(10),Prk varchar(10),TatPrk varchar(10),Teur varchar(50)"),
                    QStringLiteral("Mivne,Prk,TatPrk"));
    CreateTempTable(m_dm.DB, QStringLiteral("ImpKK"),
                    QStringLiteral("Sa varchar(15),Teur varchar(3500),Ym varchar(3),Kam double precision,"
                                   "Prc double precision,Sp varchar(10),Rem varchar(250),DoSikum smallint"),
                    QStringLiteral("Sa"));
    CreateTempTable(m_dm.DB, QStringLiteral("ImpKam"), QStringLiteral("Sa varchar(15),Sp varchar(10),Kam double precision"),
                    QStringLiteral("Sa,Sp"));
    CreateTempTable(m_dm.DB, QStringLiteral("ImpSp"), QStringLiteral("Sp varchar(10),Teur varchar(50)"),
                    QStringLiteral("Sp"));
    // Rows are built in the text format of COPY: fields parted by tabs, a line feed at the end, \N
    // for NULL. The fields must be appended in the order of the column list given to copyIn, since
    // nothing else ties a value to its column.
    QByteArray rows;
    for (const QString &sa : std::as_const(m_itemOrder)) {
        const TItem &i = m_items[sa];
        appendText(rows, sa);
        rows += '\t';
        appendText(rows, i.Teur);
        rows += '\t';
        appendText(rows, i.Ym);
        rows += '\t';
        // An unset quantity stays NULL, which is different from a quantity of 0 given in the file.
        i.Kam ? appendNumber(rows, *i.Kam) : appendNull(rows);
        rows += '\t';
        appendNumber(rows, i.Prc);
        rows += '\t';
        appendText(rows, i.Sp);
        rows += '\t';
        i.Rem.isEmpty() ? appendNull(rows) : appendText(rows, i.Rem);
        rows += i.DoSikum ? "\t1\n" : "\t0\n";
    }
    copyIn(m_dm, QStringLiteral("ImpKK"), QStringLiteral("Sa,Teur,Ym,Kam,Prc,Sp,Rem,DoSikum"), rows, QStringLiteral("Sa"));
    rows.clear();
    for (const auto &key : std::as_const(m_kamOrder)) {
        appendText(rows, key.first);
        rows += '\t';
        appendText(rows, key.second);
        rows += '\t';
        appendNumber(rows, m_kam.value(key));
        rows += '\n';
    }
    copyIn(m_dm, QStringLiteral("ImpKam"), QStringLiteral("Sa,Sp,Kam"), rows, QStringLiteral("Sa,Sp"));
    // Writes one header table. The parts of the key become the leading columns and the text the
    // last one, so the column list must name as many code columns as the key has parts.
    const auto copyTexts = [this](const QString &table, const QString &columns, const QHash<QString, QString> &data) {
        QByteArray out;
        for (auto it = data.begin(); it != data.end(); ++it) {
            for (const QString &part : it.key().split(kSep)) {
                appendText(out, part);
                out += '\t';
            }
            appendText(out, it.value());
            out += '\n';
        }
        // No keys are named, so every column of these small tables is sampled.
        copyIn(m_dm, table, columns, out);
    };
    copyTexts(QStringLiteral("ImpMivnim"), QStringLiteral("Mivne,Teur"), m_mivnim);
    copyTexts(QStringLiteral("ImpPrk"), QStringLiteral("Mivne,Prk,Teur"), m_prk);
    copyTexts(QStringLiteral("ImpTatPrk"), QStringLiteral("Mivne,Prk,TatPrk,Teur"), m_tatPrk);
    copyTexts(QStringLiteral("ImpSp"), QStringLiteral("Sp,Teur"), m_sp);
}

// Of several descriptions of the same length, the first in file order is returned. Without any
// description both the text and the code come back empty. The code is optional and may be passed
// as null.
QString TBoqImport::LongestDescription(QString *code) const
{
    QString best, bestCode;
    for (const QString &sa : m_itemOrder) {
        const QString &t = m_items[sa].Teur;
        if (t.size() > best.size()) {
            best = t;
            bestCode = sa;
        }
    }
    if (code)
        *code = bestCode;
    return best;
}

bool TBoqImport::contractHasItems() const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT COUNT(*) AS Result FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).AsInteger() > 0;
}

// Compares the line width of the file with the widths of the contract before anything is read into
// the stage. It may set PendingWidths, which Layout then uses for the reading and ApplyImport
// writes. False means that the user declined and the file should not be read.
bool TBoqImport::CheckSknCodeFormat(const std::function<void(const QString &)> &notice,
                                    const std::function<bool(const QString &)> &ask)
{
    QFile file(FileName);
    if (FileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        ThrowShownRefusal(LangText("File Does Not Exist.", "קובץ לא קיים."));
    const QByteArray bytes = file.readAll();
    // Before any width is compared or changed: a file in an unknown encoding
    // has lines of another width, and an empty file has none.
    TSknFile::CheckKnownEncoding(bytes);
    if (TSknFile::IsEmptyFile(bytes))
        ThrowShownRefusal(LangText(
            QStringLiteral("The file %1 holds no records. Nothing was imported.").arg(QFileInfo(FileName).fileName()),
            QStringLiteral("הקובץ %1 אינו מכיל רשומות. דבר לא נקלט.").arg(QFileInfo(FileName).fileName())));
    const int longest = TSknFile::LongestLine(bytes);
    // Widths left from a file checked earlier must not take part in judging this one.
    PendingWidths.reset();
    // How many characters the contract's code is wider than the room for it in the longest line. A
    // contract code of 9 digits and lines with room for 7 give 2; lines with room for 10 give -1.
    const int d = m_dm.GetCodeLen() + TSknFile::FixedWidth + TSknFile::DescriptionWidth - longest;
    // Widths change only where no item was written with the old ones; the
    // change itself is written with the import, after the question below.
    if (BillNum <= 0 && !m_dm.UsesProjectItemList() && !contractHasItems()) {
        // For each difference, the widths of the sub-chapter and item levels to take over. A
        // contract with 2 and 4 and a difference of 2 changes to 1 and 3, which closes the gap.
        // Differences not listed leave the widths alone.
        static const QHash<int, QPair<int, int>> widths{{2, {1, 3}}, {1, {2, 3}}, {-2, {2, 4}}, {-1, {2, 3}}};
        // The notice comes with each of these differences, also where the
        // contract has the widths already (one character more than its
        // lines asks for 2 and 3).
        if (widths.contains(d) && m_dm.GetWithTatPrk() && m_dm.GetWithSa()) {
            if (widths.value(d) != QPair<int, int>{m_dm.GetTatPrkLen(), m_dm.GetSaLen()})
                PendingWidths = widths.value(d);
            notice(LangText("Item format was updated according to file.",
                            "קידוד הסעיף עודכן עפ\"י הקידוד בקובץ הנקלט."));
        }
    }
    // Measured again through Layout, so pending widths count. If they close the gap no question is
    // asked. A contract that already has 2 and 3 with a difference of 1 keeps its widths and still
    // comes to the question, as smaller by 1.
    const int c = Layout().CodeLen() + TSknFile::FixedWidth + TSknFile::DescriptionWidth;
    if (longest == c)
        return true;
    const bool smaller = longest < c;
    const int n = smaller ? c - longest : longest - c;
    const QString question = LangText(
        QStringLiteral("Item Code Format In The File Is Different From The Format That Was Specified For This Contract. "
                       "Total Digits Of The Code Item In The File Is %1%2 Digits. Do You Want Proceed?")
            .arg(smaller ? QStringLiteral("Smaller By ") : QStringLiteral("Is Bigger By ")).arg(n),
        QStringLiteral("מבנה הסעיף אשר הוגדר לתת פרויקט זה אינו תואם לקובץ הנקלט. מספר התוים של הסעיפים בקובץ הנקלט "
                       "%1%2 ממספר התוים של הסעיף המוגדר בתת הפרויקט. האם להמשיך בקליטה?")
            .arg(smaller ? QStringLiteral("קטן ב- ") : QStringLiteral("גדול ב-")).arg(n));
    if (!ask(question)) {
        // After a no the widths must not stay pending, or Layout would go on cutting codes by the
        // file that was declined.
        PendingWidths.reset();
        return false;
    }
    return true;
}

// Writes the staged tables into the contract in one transaction. The statements are put together
// first and run after the lock, the check for reports and the change of widths. Returns whether
// the building level was switched on. ReadSourceFile must have filled the Imp tables before.
bool TBoqImport::ApplyImport()
{
    const QString k = m_dm.GetContractStatus(0) < 2 ? QStringLiteral("1") : QStringLiteral("2");
    // From status 2 on the chosen option is ignored: only items the contract lacks are added, and
    // they get 2 as their Sug instead of 1.
    const int option = m_dm.GetContractStatus(0) < 2 ? ItemOptionIndex : AddNewOnly;
    QStringList s;
    // The items come with their level codes, cut as the database keeps
    // them, and with their insert stamps as the stamp writes them: its
    // triggers then find nothing to mend, no item is written twice and no
    // stamp is called per item.
    const QString kkColumns = QStringLiteral("INSERT INTO ctKK (Num,Pr,Tpr,Sa,Teur,Ym,Kam,Prc,Sug,Rem,DoSikum,SaMivne,SaPrk,"
                                             "SaTatPrk,UserInserted,TimeInserted) ");
    // Closes the SELECT list and adds the FROM part, so it has to follow the DoSikum value
    // directly. The level expressions work with the Tpr row joined as t, which is why the pending
    // widths are written before these statements run. The outer join keeps an item even if no such
    // row is found.
    const QString codes = QLatin1Char(',') + SqlMivneOfSa(QStringLiteral("a.Sa"), QStringLiteral("t")) + QLatin1Char(',')
                          + SqlPrkOfSa(QStringLiteral("a.Sa"), QStringLiteral("t")) + QLatin1Char(',')
                          + SqlTatPrkOfSa(QStringLiteral("a.Sa"), QStringLiteral("t")) + QLatin1Char(',')
                          + ItemInsertStamps()
                          + QStringLiteral(" FROM ImpKK a LEFT OUTER JOIN Tpr t ON (t.Pr=:Pr AND t.Tpr=:Tpr AND t.Num=0)");
    const QString kkAll = kkColumns + QStringLiteral("SELECT 0,:Pr,:Tpr,a.Sa,a.Teur,a.Ym,a.Kam,a.Prc,") + k
                          + QStringLiteral(",a.Rem,COALESCE(a.DoSikum,1)") + codes + QLatin1Char(';');
    const QString mivAll = QStringLiteral("INSERT INTO ctMivnim (Num,Pr,Tpr,Mivne,Teur) SELECT 0,:Pr,:Tpr,Mivne,Teur FROM ImpMivnim;");
    const QString prkAll = QStringLiteral("INSERT INTO ctPrk (Num,Pr,Tpr,Mivne,Prk,Teur) SELECT 0,:Pr,:Tpr,Mivne,Prk,Teur FROM ImpPrk;");
    const QString tatAll = QStringLiteral("INSERT INTO ctTatPrk (Num,Pr,Tpr,Mivne,Prk,TatPrk,Teur) "
                                          "SELECT 0,:Pr,:Tpr,Mivne,Prk,TatPrk,Teur FROM ImpTatPrk;");
    const QString kamAll = QStringLiteral("INSERT INTO ctKam (Num,Pr,Tpr,Sp,Sa,Kam) SELECT 0,:Pr,:Tpr,Sp,Sa,Kam FROM ImpKam;");
    switch (option) {
    // Each table is emptied right before it is filled. Only rows with Num=0 are deleted. Space
    // rows are replaced only when the file's quantities go to spaces; otherwise ctKam is left as
    // it is.
    case DeleteAll:
        s << QStringLiteral("DELETE FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0;") << kkAll
          << QStringLiteral("DELETE FROM ctMivnim WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0;") << mivAll
          << QStringLiteral("DELETE FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0;") << prkAll
          << QStringLiteral("DELETE FROM ctTatPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0;") << tatAll;
        if (QtyToSpaces)
            s << QStringLiteral("DELETE FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0;") << kamAll;
        break;
    // Updates by deleting and inserting: rows whose key is staged are replaced whole, and rows the
    // file does not mention stay. A replaced item therefore also takes its unit, price and remark
    // from the file.
    case AddAndUpdate:
        s << QStringLiteral("DELETE FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Sa IN (SELECT Sa FROM ImpKK) AND Num=0;") << kkAll
          << QStringLiteral("DELETE FROM ctMivnim WHERE Pr=:Pr AND Tpr=:Tpr AND Mivne IN (SELECT Mivne FROM ImpMivnim) AND Num=0;")
          << mivAll
          << QStringLiteral("DELETE FROM ctPrk USING ImpPrk WHERE ctPrk.Pr=:Pr AND ctPrk.Tpr=:Tpr AND ctPrk.Mivne=ImpPrk.Mivne "
                            "AND ctPrk.Prk=ImpPrk.Prk AND ctPrk.Num=0;")
          << prkAll
          << QStringLiteral("DELETE FROM ctTatPrk USING ImpTatPrk WHERE ctTatPrk.Pr=:Pr AND ctTatPrk.Tpr=:Tpr AND "
                            "ctTatPrk.Mivne=ImpTatPrk.Mivne AND ctTatPrk.Prk=ImpTatPrk.Prk AND ctTatPrk.TatPrk=ImpTatPrk.TatPrk "
                            "AND ctTatPrk.Num=0;")
          << tatAll;
        if (QtyToSpaces)
            s << QStringLiteral("DELETE FROM ctKam USING ImpKam WHERE ctKam.Pr=:Pr AND ctKam.Tpr=:Tpr AND ctKam.Sp=ImpKam.Sp "
                                "AND ctKam.Sa=ImpKam.Sa AND ctKam.Num=0;")
              << kamAll;
        break;
    default:
        // The NOT EXISTS tests here have no condition on Num, so an item or header found in any
        // version of the contract is not added again.
        s << kkColumns + QStringLiteral("SELECT 0,:Pr,:Tpr,a.Sa,a.Teur,a.Ym,a.Kam,a.Prc,") + k
                 + QStringLiteral(",a.Rem,COALESCE(a.DoSikum,1)") + codes
                 + QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM ctKK b WHERE a.Sa=b.Sa AND b.Pr=:Pr AND b.Tpr=:Tpr);")
          << QStringLiteral("INSERT INTO ctMivnim (Num,Pr,Tpr,Mivne,Teur) SELECT 0,:Pr,:Tpr,a.Mivne,a.Teur FROM ImpMivnim a "
                            "WHERE NOT EXISTS (SELECT 1 FROM ctMivnim b WHERE a.Mivne=b.Mivne AND b.Pr=:Pr AND b.Tpr=:Tpr);")
          << QStringLiteral("INSERT INTO ctPrk (Num,Pr,Tpr,Mivne,Prk,Teur) SELECT 0,:Pr,:Tpr,a.Mivne,a.Prk,a.Teur FROM ImpPrk a "
                            "WHERE NOT EXISTS (SELECT 1 FROM ctPrk b WHERE a.Mivne=b.Mivne AND a.Prk=b.Prk AND b.Pr=:Pr "
                            "AND b.Tpr=:Tpr);")
          << QStringLiteral("INSERT INTO ctTatPrk (Num,Pr,Tpr,Mivne,Prk,TatPrk,Teur) SELECT 0,:Pr,:Tpr,a.Mivne,a.Prk,a.TatPrk,"
                            "a.Teur FROM ImpTatPrk a WHERE NOT EXISTS (SELECT 1 FROM ctTatPrk b WHERE a.Mivne=b.Mivne AND "
                            "a.Prk=b.Prk AND a.TatPrk=b.TatPrk AND b.Pr=:Pr AND b.Tpr=:Tpr);");
        // A space row of the item in any version of the contract keeps it
        // out: probed by the key, version by version (no index is led by
        // the item).
        if (QtyToSpaces)
            s << QStringLiteral("INSERT INTO ctKam (Num,Pr,Tpr,Sp,Sa,Kam) SELECT 0,:Pr,:Tpr,a.Sp,a.Sa,a.Kam FROM ImpKam a "
                                "WHERE NOT EXISTS (SELECT 1 FROM ctKam b WHERE a.Sp=b.Sp AND a.Sa=b.Sa AND b.Pr=:Pr "
                                "AND b.Tpr=:Tpr AND b.Num = ANY (")
                     + ContractVersionsArraySql(QStringLiteral("ctKam"), QStringLiteral(":Pr"), QStringLiteral(":Tpr"))
                     + QStringLiteral("));");
        break;
    }
    // Spaces are kept per Pr and not per contract, so only codes that are missing there are added;
    // a name already present is not overwritten.
    if (QtyToSpaces)
        s << QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) SELECT :Pr,a.Sp,a.Teur FROM ImpSp a WHERE NOT EXISTS "
                            "(SELECT 1 FROM tkzSp b WHERE a.Sp=b.Sp AND b.Pr=:Pr);");

    DbConnection &c = RequireConnection(m_dm.DB);
    // The transaction opens before the lock, which lives and ends with it. The lock comes before
    // the checks below, so what they find cannot be changed by another import that takes the same
    // lock.
    DbTransaction t(c);
    // Another import into this contract finishes first; its rows are then
    // seen by the statements below.
    ExecSql(m_dm.DB, ContractLockSql(pr(), tpr()));
    // Replacing the contract's items whole, with space rows, is one bulk
    // write of that contract alone: the figures kept of its space rows are
    // computed once at the end, not by each statement (the items' delete,
    // their insert, the space rows' delete and insert each computed every
    // item again). Without space rows there is nothing to keep.
    bool keepAtEnd = false;
    if (option == DeleteAll) {
        keepAtEnd = QtyToSpaces;
        if (!keepAtEnd) {
            // The file brings no space rows, but the contract may hold some already, and then
            // their kept figures depend on the items being replaced. One row is enough to know.
            QSqlQuery q = c.execPrepared(QStringLiteral("SELECT 1 FROM ctKam WHERE Pr=? AND Tpr=? AND Num=0 LIMIT 1"),
                                         {pr(), tpr()});
            keepAtEnd = q.next();
        }
        // Items a bill reports on are not deleted (the deletion tool's rule),
        // so the contract has no reports the end's computing would read.
        for (const auto &[table, english, hebrew] :
             {std::tuple{"ctDiv", "There is an execution report in bill ", "קיים דיווח ביצוע לחשבון "},
              std::tuple{"ctDivSp", "There is an execution report of spaces in bill ", "קיים דיווח ביצוע בחללים לחשבון "}}) {
            auto q = NewSpeedQuery(m_dm.DB);
            // The highest bill number is read so that the message can name the latest bill with a
            // report. This runs before the first delete.
            q->SQL << QStringLiteral("SELECT MAX(Num) AS Result FROM %1 WHERE Pr=:Pr AND Tpr=:Tpr AND Num>0").arg(QLatin1String(table));
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
            q->Open();
            if (const qint64 num = q->FieldByName(QStringLiteral("Result")).AsInteger(); num > 0)
                ThrowShownRefusal(LangText(QString::fromUtf8(english) + QString::number(num),
                                           QString::fromUtf8(hebrew) + QString::number(num)));
        }
    }
    // Has to come before the statements that write items and space rows. Its counterpart,
    // KeepContractFiguresNow, runs below before the commit.
    if (keepAtEnd)
        KeepContractFiguresLater(c);
    // Written before the items, because their level codes are cut by the widths in this row.
    if (PendingWidths) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("UPDATE Tpr SET TatPrkLen=:T,SaLen=:S WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
        q->ParamByName(QStringLiteral("T")).SetAsInteger(PendingWidths->first);
        q->ParamByName(QStringLiteral("S")).SetAsInteger(PendingWidths->second);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        q->ExecSQL();
    }
    {
        auto q = NewSpeedQuery(m_dm.DB);
        // The statements run as one script in the order they were added, so each delete comes
        // before its insert. They share the :Pr and :Tpr values set once below.
        q->SQL << s;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        q->ExecSQL();
    }
    // Renumbering needs the new items in ctKK, as it compares them with the other contracts of the
    // project. It comes before CheckDuplicateItems, so that check sees the codes as they will
    // stay.
    if (UniqueCodes)
        MakeCodesUnique();
    m_dm.CheckDuplicateItems(pr());
    const bool buildings = SwitchOnBuildingLevel();
    // Computed last, since MakeCodesUnique may still have moved space rows to other codes, and
    // before the commit, so that the figures and the rows become visible together.
    if (keepAtEnd)
        KeepContractFiguresNow(c, pr(), tpr());
    // The row in memory is changed only after this. If a step before it fails, the module still
    // holds the widths and the building flag it had.
    t.commit();
    // The contract row the module holds follows what was written.
    if (PendingWidths) {
        m_dm.Tb_Tpr->StoreCurrentValue(m_dm.Tb_Tpr->FieldByName(QStringLiteral("TatPrkLen")).Index(), PendingWidths->first);
        m_dm.Tb_Tpr->StoreCurrentValue(m_dm.Tb_Tpr->FieldByName(QStringLiteral("SaLen")).Index(), PendingWidths->second);
        PendingWidths.reset();
    }
    if (buildings)
        m_dm.Tb_Tpr->StoreCurrentValue(m_dm.Tb_Tpr->FieldByName(QStringLiteral("WithMivne")).Index(), true);
    return buildings;
}

// Gives a new number to items of this contract whose code stands elsewhere in the project with
// another description. The code goes up by one until it no longer clashes. It runs inside
// ApplyImport's transaction, after the items are written.
void TBoqImport::MakeCodesUnique()
{
    const int s = Layout().S;
    // A moved code may meet another description under its new number, so the clashes are looked up
    // again after each round. The loop ends at the first round without clashes and makes at most
    // ten.
    for (int round = 0; round < 10; ++round) {
        QStringList clashes;
        {
            auto q = NewSpeedQuery(m_dm.DB);
            // A clash is one code with more than one description among the Num=0 items of the
            // whole project. The inner SELECT limits it to codes this contract holds, since only
            // this contract's rows are moved.
            q->SQL << QStringLiteral("SELECT Sa FROM ctKK WHERE Pr=:Pr AND Num=0 GROUP BY Sa HAVING COUNT(DISTINCT Teur)>1 "
                                     "AND Sa IN (SELECT Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0) "
                                     "ORDER BY Sa COLLATE \"C\" DESC");
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
            for (q->Open(); !q->Eof(); q->Next())
                clashes << q->FieldByName(QStringLiteral("Sa")).AsString();
        }
        if (clashes.isEmpty())
            return;
        // Highest first, so a code moves into one its neighbour has left.
        for (const QString &sa : std::as_const(clashes)) {
            // isDigit also accepts digits of other scripts, so the test for ASCII is needed before
            // the code is read as a number.
            const bool digits = !sa.isEmpty() && std::all_of(sa.begin(), sa.end(), [](QChar ch) { return ch.isDigit() && ch.unicode() < 128; });
            if (!digits)
                ThrowShownRefusal(LangText(
                    QStringLiteral("Item %1 is used in the project with another description and cannot be renumbered: "
                                   "its code is not all digits.").arg(m_dm.FormatItemCode(sa)),
                    QStringLiteral("סעיף %1 קיים בפרויקט עם תאור אחר ולא ניתן למספרו מחדש: הקוד אינו ספרות בלבד.")
                        .arg(m_dm.FormatItemCode(sa))));
            // The 1 in front keeps the leading zeros: "00120" is counted up as 100120 to 100121,
            // and its last five digits are "00121". With an item part of 2 digits, "00199" gives
            // "00200", whose item part is all zeros, and the check below refuses it.
            const QString next = QString::number(QStringLiteral("1%1").arg(sa).toLongLong() + 1).right(sa.size());
            // A code whose item part rolls over would turn into a header's
            // code or another sub-chapter's item.
            if (allZeros(next.right(std::max(1, s))))
                ThrowShownRefusal(LangText(
                    QStringLiteral("Item %1 is used in the project with another description and cannot be renumbered: "
                                   "its item number would roll over to zeros.").arg(m_dm.FormatItemCode(sa)),
                    QStringLiteral("סעיף %1 קיים בפרויקט עם תאור אחר ולא ניתן למספרו מחדש: מספר הסעיף יתגלגל לאפסים.")
                        .arg(m_dm.FormatItemCode(sa))));
            // Asked for each move and not once per round, because moves made earlier in the round
            // have freed some codes and taken others. If 005 and 006 both clash, 006 goes to 007
            // first and 005 then finds 006 free.
            auto taken = NewSpeedQuery(m_dm.DB);
            taken->SQL << QStringLiteral("SELECT COUNT(*) AS Result FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Sa");
            taken->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
            taken->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
            taken->ParamByName(QStringLiteral("Sa")).SetAsString(next);
            taken->Open();
            if (taken->FieldByName(QStringLiteral("Result")).AsInteger() > 0)
                ThrowShownRefusal(LangText(
                    QStringLiteral("Item %1 is used in the project with another description and cannot move to %2: the "
                                   "contract holds that code already.").arg(m_dm.FormatItemCode(sa), m_dm.FormatItemCode(next)),
                    QStringLiteral("סעיף %1 קיים בפרויקט עם תאור אחר ולא ניתן להעבירו ל-%2: הקוד קיים כבר בתת הפרויקט.")
                        .arg(m_dm.FormatItemCode(sa), m_dm.FormatItemCode(next))));
            // The item's space quantities move with it.
            auto q = NewSpeedQuery(m_dm.DB);
            // Both tables change in the same script, so no space quantity is left under a code its
            // item no longer has.
            q->SQL << QStringLiteral("UPDATE ctKK SET Sa=:New WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Old;")
                   << QStringLiteral("UPDATE ctKam SET Sa=:New WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Old;");
            q->ParamByName(QStringLiteral("New")).SetAsString(next);
            q->ParamByName(QStringLiteral("Old")).SetAsString(sa);
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
            q->ExecSQL();
        }
    }
}

// Turns on the building level of a contract that has a width for it but does not use it, when the
// staged items name buildings. With a width of 2, one item starting with "01" is enough, while
// items that all start with "00" change nothing. Only the database is changed here; ApplyImport
// updates the current row after the commit.
bool TBoqImport::SwitchOnBuildingLevel()
{
    const int m = m_dm.GetMivneLen();
    if (m <= 0 || m_dm.GetWithMivne())
        return false;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT COUNT(*) AS Result FROM ImpKK WHERE LEFT(Sa,:M)<>:Zeros");
    q->ParamByName(QStringLiteral("M")).SetAsInteger(m);
    q->ParamByName(QStringLiteral("Zeros")).SetAsString(zeros(m));
    q->Open();
    if (q->FieldByName(QStringLiteral("Result")).AsInteger() == 0)
        return false;
    auto u = NewSpeedQuery(m_dm.DB);
    u->SQL << QStringLiteral("UPDATE Tpr SET WithMivne=1 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    u->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    u->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    u->ExecSQL();
    return true;
}

// Writes the staged quantities as the report of bill BillNum, replacing what the bill had. The
// inner join with ctKK lets through only items that the contract holds with Num=0; it adds no
// items. Contracts kept by spaces take ImpKam row by row into ctDivSp, others one quantity per
// item into ctDiv.
void TBoqImport::ImportIntoBill()
{
    auto q = NewSpeedQuery(m_dm.DB);
    const bool bySpaces = m_dm.IsSpaceContract();
    if (bySpaces)
        // The bill's reports are deleted first (DeleteReportsOfBills below).
        q->SQL << QStringLiteral("INSERT INTO ctDivSp (Num,Pr,Tpr,Sa,Sp,Kam) SELECT :Num,:Pr,:Tpr,a.Sa,a.Sp,a.Kam FROM ImpKam a "
                                 "INNER JOIN ctKK b ON (a.Sa=b.Sa AND b.Num=0) WHERE b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0;");
    else
        // Quantities read into spaces reach a contract not kept by spaces as
        // their sum per item.
        q->SQL << QStringLiteral("DELETE FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
               << QStringLiteral("INSERT INTO ctDiv (Num,Pr,Tpr,Sa,Kam) SELECT :Num,:Pr,:Tpr,a.Sa,COALESCE(a.Kam,"
                                 "(SELECT SUM(k.Kam) FROM ImpKam k WHERE k.Sa=a.Sa)) FROM ImpKK a "
                                 "INNER JOIN ctKK b ON (a.Sa=b.Sa AND b.Num=0) WHERE b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0;");
    // The text prepared above does not run until ExecSQL below, after the lock is held. In a
    // contract not kept by spaces, an item staged with NULL and with space rows of 4 and 6 is
    // reported with 10.
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(BillNum);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    DbConnection &c = RequireConnection(m_dm.DB);
    DbTransaction t(c);
    ExecSql(m_dm.DB, ContractLockSql(pr(), tpr()));
    // Must come before the insert, as the script for spaces holds no delete of its own.
    if (bySpaces)
        DeleteReportsOfBills(c, QStringLiteral("SELECT ?,?,?"), {pr(), tpr(), BillNum});
    q->ExecSQL();
    // The totals are taken after the new rows are in and before the commit, so no one sees the
    // rows without their totals.
    if (bySpaces)
        KeepReportTotalsOfBillsNow(c);
    t.commit();
}

// Reads the resources of items from a sheet and adds them to ctBpraz. The whole sheet is checked
// before the transaction opens, so a bad row is refused before anything is written and no lock is
// held while reading. Returns the number of rows written, 0 for a sheet of gaps.
int TBoqImport::ImportCostAnalysis()
{
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        ThrowShownRefusal(LangText("File Does Not Exist.", "קובץ לא קיים."));
    const TImportSheet sheet(FileName);
    struct TRow
    {
        QString sa, mash;
        double kam, prc, phat;
    };
    QList<TRow> rows;
    QHash<QPair<QString, QString>, int> seen;
    QHash<QString, int> seenRow; // the first row of each item
    // Unlike in readExcel, an empty cell is refused here and not read as 0; a zero has to be
    // written in the sheet.
    const auto number = [&](int row, int col, const QString &sa) {
        const std::optional<double> v = sheet.Number(row, col);
        if (!v)
            sheet.Refuse(row, col, QStringLiteral("invalid value in item %1 - the cell is empty.").arg(sa),
                         QStringLiteral("נתון לא תקין בסעיף %1 - התא ריק.").arg(sa));
        return *v;
    };
    for (int row = 1; row <= sheet.MaxRow(); ++row) {
        QString sa = sheet.Text(row, 1);
        sa.remove(QLatin1Char('.'));
        const QString mash = sheet.Text(row, 2, 6);
        // A row is a gap only if all five columns are empty. One filled cell makes it a row that
        // must pass every check below.
        if (sa.isEmpty() && mash.isEmpty() && sheet.Text(row, 3).isEmpty() && sheet.Text(row, 4).isEmpty()
            && sheet.Text(row, 5).isEmpty())
            continue;
        // The code must be complete once its dots are removed: no building is put in front here,
        // as readExcel does.
        if (sa.isEmpty() || sa.size() > kMaxCode || !m_dm.IsItemInContract(sa))
            sheet.Refuse(row, 1, QStringLiteral("item %1 is not defined.").arg(sa.left(30)),
                         QStringLiteral("סעיף %1 לא מוגדר.").arg(sa.left(30)));
        // Existing analyses are not added to or replaced. This check gives the message early; the
        // query under the lock below repeats it for analyses written since.
        if (m_dm.IsItemInCostAnalysis(sa))
            sheet.Refuse(row, 1, QStringLiteral("item %1 has a cost analysis already.").arg(sa),
                         QStringLiteral("קיים ניתוח עלויות לסעיף %1.").arg(sa));
        if (mash.isEmpty())
            sheet.Refuse(row, 2, QStringLiteral("invalid value in item %1 - no resource.").arg(sa),
                         QStringLiteral("נתון לא תקין בסעיף %1 - חסר משאב.").arg(sa));
        const QPair<QString, QString> key{sa, mash};
        // A resource may stand only once per item. Rows count from 1, so 0 means the pair is new.
        if (const int before = seen.value(key); before > 0)
            sheet.Refuse(row, 2,
                         QStringLiteral("resource %1 of item %2 is in rows %3 and %4.").arg(mash, sa).arg(before).arg(row),
                         QStringLiteral("המשאב %1 של סעיף %2 מופיע בשורות %3 ו-%4.").arg(mash, sa).arg(before).arg(row));
        seen.insert(key, row);
        // Kept so that a refusal found by the query below, which knows only the item, can still
        // point to a row of the sheet.
        if (!seenRow.contains(sa))
            seenRow.insert(sa, row);
        const double kam = number(row, 3, sa), phat = number(row, 4, sa), prc = number(row, 5, sa);
        // The quantity is stored with the percentage of column 4 already added: 50 with 10 percent
        // is kept as (10 + 100) * 50 / 100 = 55. The percentage is stored beside it, so a reader
        // of ctBpraz must not add it again.
        rows << TRow{sa, mash, (phat + 100) * kam / 100, prc, phat};
    }
    DbTransaction t(RequireConnection(m_dm.DB));
    // An analysis another user wrote meanwhile is refused as one that was
    // there before.
    ExecSql(m_dm.DB, ContractLockSql(pr(), tpr()));
    {
        QStringList codes;
        for (const TRow &r : std::as_const(rows))
            codes << r.sa;
        auto q = NewSpeedQuery(m_dm.DB);
        // MIN picks one of the items found, which is enough for the message. An item with several
        // resources is in the list several times, which does not matter to ANY.
        q->SQL << QStringLiteral("SELECT MIN(Sa) AS Result FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr AND Sa = ANY (CAST(:Codes AS text[]))");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        q->ParamByName(QStringLiteral("Codes")).SetAsString(SqlTextArray(codes));
        q->Open();
        if (const QString sa = q->FieldByName(QStringLiteral("Result")).AsString(); !sa.isEmpty())
            sheet.Refuse(seenRow.value(sa), 1, QStringLiteral("item %1 has a cost analysis already.").arg(sa),
                         QStringLiteral("קיים ניתוח עלויות לסעיף %1.").arg(sa));
    }
    // Rows are inserted up to 1000 per statement, which saves a round trip for each row and limits
    // the length of the statement: 2500 rows go as 1000, 1000 and 500. All of them are in the one
    // transaction, so they are committed together.
    for (qsizetype from = 0; from < rows.size(); from += 1000) {
        QStringList values;
        for (qsizetype i = from; i < std::min(rows.size(), from + 1000); ++i) {
            const TRow &r = rows.at(i);
            values << QStringLiteral("(%1,%2,%3,%4,%5,%6,%7)")
                          .arg(SqlQuoted(pr()), SqlQuoted(tpr()), SqlQuoted(r.sa), SqlQuoted(r.mash), SqlFloat(r.kam),
                               SqlFloat(r.prc), SqlFloat(r.phat));
        }
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Phat) VALUES ") + values.join(QLatin1Char(',')));
    }
    t.commit();
    return int(rows.size());
}
