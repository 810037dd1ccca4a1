// A progress workbook read into a bill's report (per item or per item and
// space).
#include "ProgressImport.h"

#include "LiveItemCodes.h"
#include "RowsWrittenOver.h"

#include "business/ImportSheet.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ItemCodes.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"
#include "platform/office/XlsxReader.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include <optional>
#include <vector>

namespace {

// The columns read (1-based).
constexpr int kCodeColumn = 2;      // B
constexpr int kQuantityColumn = 8;  // H
constexpr int kPercentColumn = 9;   // I
constexpr int kHeaderColumn = 5;    // E
constexpr int kFirstSpaceColumn = 6; // F
// The width of a space's code.
constexpr int kSpaceLength = 10;

QString columnLetters(int column)
{
    const QString ref = TXlsxReader::Ref(1, column);
    return ref.left(ref.size() - 1);
}

} // namespace

TProgressImport::TProgressImport(TDM &dm) : m_dm(dm) {}

TProgressImport::~TProgressImport() = default;

void TProgressImport::ReadWorkbook(const QString &path)
{
    m_sheet.reset();
    m_sheet = std::make_unique<TImportSheet>(path);
}

QString TProgressImport::cell(int row, int column) const
{
    return m_sheet ? m_sheet->Text(row, column) : QString();
}

QString TProgressImport::ItemCode(const QString &text, int shownLength, int codeLength, bool withMivne)
{
    QString code = text.trimmed();
    code.remove(QLatin1Char('.'));
    if (code.isEmpty() || code.size() != shownLength)
        return {};
    if (!withMivne && codeLength > code.size())
        code.prepend(QString(codeLength - code.size(), QLatin1Char('0')));
    return code;
}

void TProgressImport::readLayout()
{
    const TItemCodeLayout layout = m_dm.CodeLayout();
    m_shownLength = layout.ShownCodeLen();
    m_codeLength = layout.CodeLen();
    m_withMivne = layout.withMivne;
}

QString TProgressImport::itemCode(int row) const
{
    return ItemCode(cell(row, kCodeColumn), m_shownLength, m_codeLength, m_withMivne);
}

void TProgressImport::stage(const QString &table, const QString &columns, const QString &keys, const QByteArray &rows)
{
    // The workbook's values reach the server as data only, in one copy
    // whatever the workbook's size.
    if (!rows.isEmpty())
        PgCopy::In(RequireConnection(m_dm.DB),
                   QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns + QStringLiteral(") FROM STDIN"),
                   [&](QByteArray &piece) {
                       piece = rows;
                       return false;
                   });
    // Joined on its keys and read once: the keys' statistics are all a plan
    // needs.
    AnalyzeTempTable(m_dm.DB, table, keys);
}

void TProgressImport::stageItems()
{
    CreateTempTable(m_dm.DB, QStringLiteral("IDFExcelSa"), QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(15)"),
                    QStringLiteral("Pr,Tpr,Sa"));
    ExecSql(m_dm.DB, QStringLiteral("INSERT INTO IDFExcelSa (Pr,Tpr,Sa) SELECT DISTINCT Pr,Tpr,Sa FROM IDFExcel"));
    AnalyzeTempTable(m_dm.DB, QStringLiteral("IDFExcelSa"));
}

void TProgressImport::writeWithQuantities(const QString &statement)
{
    // The contract's quantities of the workbook's items only (a workbook of
    // a few items does not pay for every item and space of the contract),
    // every bill's report counted: computed inside the statement that reads
    // them once, as importdivfromexcel.
    m_dm.RunWithItemQuantities(QStringLiteral("ImportDivFromExcel"), true, QStringLiteral("IDFExcelSa fl"), false, true,
                               QDateTime(), false, statement);
}

namespace {

// One field of a staged row in COPY's text form, then its separator (a tab,
// or the line's end after the last): the text with COPY's own characters
// escaped; a number in the shortest form that reads back as itself; a
// null as \N.
void copyField(QByteArray &row, const QString &text, bool last = false)
{
    PgCopy::AppendText(row, text);
    row += last ? '\n' : '\t';
}

void copyNumber(QByteArray &row, double v, bool last = false)
{
    PgCopy::AppendNumber(row, v);
    row += last ? '\n' : '\t';
}

} // namespace

void TProgressImport::refuseSecond(int &firstRow, int row) const
{
    if (firstRow > 0)
        m_sheet->Refuse(row, kCodeColumn,
                        QStringLiteral("item %1 is given twice, in rows %2 and %3.")
                            .arg(cell(row, kCodeColumn).left(30)).arg(firstRow).arg(row),
                        QStringLiteral("הסעיף %1 מופיע פעמיים, בשורות %2 ו-%3.")
                            .arg(cell(row, kCodeColumn).left(30)).arg(firstRow).arg(row));
    firstRow = row;
}

void TProgressImport::lockBill(const QString &pr, const QString &tpr, int bill)
{
    // Two users importing into one bill take turns: the second reads the
    // report the first left, not the one before it.
    ExecSql(m_dm.DB, QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || "
                                    "'|ProgressImport|' || %1, %2))")
                         .arg(SqlQuoted(QString(pr + QLatin1Char('|') + tpr)))
                         .arg(bill));
}

int TProgressImport::ImportByItems(int bill)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QString num = QString::number(bill);
    readLayout();
    // The contract's live items, read once: a code that is no item drops
    // out here, so the report's rows go straight into it.
    const TLiveItemCodes items(RequireConnection(m_dm.DB), pr, tpr);
    // Every row is read and checked before anything is written. Every
    // code reported, item or not, replaces the bill's earlier report of it
    // (by nothing where it is no live item).
    TRowsWrittenOver report(m_dm.DB, QStringLiteral("ctDiv"), {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr},
                                                              {QStringLiteral("Num"), num}},
                            QStringLiteral("Sa"), {QStringLiteral("Kam"), QStringLiteral("BtzHelki")});
    int count = 0;
    // The row of each item, by its place among the live items, and of each
    // other code: an item given twice has no one report.
    std::vector<int> rowOfItem(size_t(items.Count()), 0);
    QHash<QString, int> rowOfOther;
    const int lastRow = m_sheet->MaxRow();
    report.Reserve(lastRow);
    for (int r = 1; r <= lastRow; ++r) {
        if (Progress && r % 20 == 0 && !Progress(r, lastRow))
            return -1;
        const QString sa = itemCode(r);
        if (sa.isEmpty())
            continue;
        const std::optional<double> kam = m_sheet->Number(r, kQuantityColumn);
        if (!kam)
            continue;
        const std::optional<double> percent = m_sheet->Number(r, kPercentColumn);
        const qsizetype item = items.IndexOf(sa.toUtf8());
        refuseSecond(item >= 0 ? rowOfItem[size_t(item)] : rowOfOther[sa], r);
        ++count;
        QByteArray code;
        PgCopy::AppendText(code, sa);
        if (item < 0) {
            report.Drop(code);
            continue;
        }
        QByteArray values;
        copyNumber(values, *kam);
        if (!percent)
            values += "\\N";
        else
            PgCopy::AppendNumber(values, *percent);
        report.Want(code, values);
    }
    if (Progress && !Progress(lastRow, lastRow))
        return -1;
    DbConnection &c = RequireConnection(m_dm.DB);
    DbTransaction t(c);
    lockBill(pr, tpr, bill);
    if (Progress && !Progress(lastRow, lastRow))
        return -1;
    // Only what differs from the bill's report is written: a workbook given
    // again leaves its unchanged rows as they are.
    report.Write(false);
    t.commit();
    return count;
}

int TProgressImport::ImportBySpaces(int bill)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    readLayout();
    const int lastRow = m_sheet->MaxRow();
    const int lastColumn = m_sheet->MaxColumn();
    int header = 1;
    while (header <= lastRow && cell(header, kHeaderColumn).isEmpty())
        ++header;
    QStringList spaces;
    // The first column of each space: a space named twice would be
    // reported twice for an item.
    QHash<QString, int> columnOfSpace;
    for (int c = kFirstSpaceColumn; c <= lastColumn; ++c) {
        spaces << cell(header, c);
        if (!columnOfSpace.contains(spaces.last()))
            columnOfSpace.insert(spaces.last(), c);
    }
    QByteArray rows;
    int count = 0;
    QHash<QString, int> rowOfItem;
    for (int r = header; r <= lastRow; ++r) {
        if (Progress && r % 20 == 0 && !Progress(r, lastRow))
            return -1;
        const QString sa = itemCode(r);
        if (sa.isEmpty())
            continue;
        bool reported = false;
        for (int c = kFirstSpaceColumn; c <= lastColumn; ++c) {
            const QString sp = spaces.value(c - kFirstSpaceColumn);
            // A blank cell reports nothing: the report in force stays.
            if (sp.isEmpty())
                continue;
            const std::optional<double> percent = m_sheet->Number(r, c);
            if (!percent)
                continue;
            if (!reported)
                refuseSecond(rowOfItem[sa], r);
            reported = true;
            // Checked where a report uses the column: a heading of another
            // kind beside the spaces stays harmless.
            m_sheet->Text(header, c, kSpaceLength);
            if (const int first = columnOfSpace.value(sp); first != c)
                m_sheet->Refuse(header, c,
                                QStringLiteral("space %1 is named twice, in columns %2 and %3.")
                                    .arg(sp, columnLetters(first), columnLetters(c)),
                                QStringLiteral("החלל %1 מופיע פעמיים, בעמודות %2 ו-%3.")
                                    .arg(sp, columnLetters(first), columnLetters(c)));
            copyField(rows, pr);
            copyField(rows, tpr);
            copyField(rows, sa);
            copyField(rows, sp);
            copyNumber(rows, *percent, true);
            ++count;
        }
    }
    CreateTempTable(m_dm.DB, QStringLiteral("IDFExcel"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(15),Sp varchar(10),Ahuz float"),
                    QStringLiteral("Pr,Tpr,Sa,Sp"));
    stage(QStringLiteral("IDFExcel"), QStringLiteral("Pr,Tpr,Sa,Sp,Ahuz"), QStringLiteral("Pr,Tpr,Sa,Sp"), rows);
    stageItems();
    const QString num = QString::number(bill);
    if (Progress && !Progress(lastRow, lastRow))
        return -1;
    DbConnection &c = RequireConnection(m_dm.DB);
    DbTransaction t(c);
    lockBill(pr, tpr, bill);
    // The items' kept totals are computed once after the replacement, not
    // after its deletion and again after its insertion.
    KeepReportTotalsLater(c);
    ExecSql(m_dm.DB, QStringLiteral("DELETE FROM ctDivSp USING IDFExcel a WHERE a.Pr=ctDivSp.Pr AND a.Tpr=ctDivSp.Tpr "
                                    "AND a.Sa=ctDivSp.Sa AND a.Sp=ctDivSp.Sp AND ctDivSp.Pr=%1 AND ctDivSp.Tpr=%2 "
                                    "AND ctDivSp.Num=%3")
                         .arg(SqlQuoted(pr), SqlQuoted(tpr), num));
    if (Progress && !Progress(lastRow, lastRow))
        return -1;
    // The percent of the item's quantity in the space; a pair that only
    // repeats the executed quantity in force gets no row of its own. The
    // bill imported is the one after the last, so its own reports (deleted
    // above) are never the ones in force.
    writeWithQuantities(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Sa,Num,Sp,Kam) SELECT a.Pr,a.Tpr,a.Sa,") + num
                         + QStringLiteral(",a.Sp,COALESCE(a.Ahuz*b.KamHoz/100,0) FROM IDFExcel a INNER JOIN "
                                          "ImportDivFromExcel b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Sp=b.Sp) "
                                          "WHERE COALESCE(a.Ahuz*b.KamHoz/100,0)<>COALESCE(b.KamBtz*b.BtzHelki/100,0)"));
    // Every item a row was deleted or written for is staged. A workbook
    // gives an item's row for its spaces side by side, most often all of
    // them: the items are computed whole, once each.
    KeepReportTotalsNow(c, QStringLiteral("SELECT DISTINCT Pr,Tpr,Sa,CAST(NULL AS varchar),") + num
                               + QStringLiteral(" FROM IDFExcel"));
    t.commit();
    return count;
}
