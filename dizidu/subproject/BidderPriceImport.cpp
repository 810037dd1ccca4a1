// A bidder's prices read back into the bid comparison.
#include "BidderPriceImport.h"

#include "LiveItemCodes.h"
#include "RowsWrittenOver.h"

#include "TenderWorkbook.h"

#include "business/ImportSheet.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/exchange/BoqImport.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"
#include "platform/office/XlsxReader.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <vector>

namespace {

constexpr int kRowsPerBatch = 1000;
constexpr int kCodeColumn = 1;  // A
constexpr int kPriceColumn = 5; // E
constexpr int kMaxCodeLength = 15;
// The codes named in the question about codes that are no items; the rest
// are counted.
constexpr int kCodesListed = 10;

} // namespace

TBidderPriceImport::TBidderPriceImport(TDM &dm) : m_dm(dm) {}

QList<int> TBidderPriceImport::ShownLevelWidths(const TDM &dm)
{
    QList<int> widths;
    const std::pair<bool, int> levels[] = {{dm.GetWithMivne(), dm.GetMivneLen()},
                                           {dm.GetWithPrk(), dm.GetPrkLen()},
                                           {dm.GetWithTatPrk(), dm.GetTatPrkLen()},
                                           {dm.GetWithSa(), dm.GetSaLen()}};
    for (const auto &[shown, width] : levels)
        if (shown && width > 0)
            widths << width;
    return widths;
}

QString TBidderPriceImport::NormalizeCode(const QString &code, const QList<int> &shownWidths, int codeLength)
{
    QStringList parts = code.split(QLatin1Char('.'));
    if (parts.size() > 1 && parts.size() == shownWidths.size())
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (parts[i].size() < shownWidths[i])
                parts[i].prepend(QString(shownWidths[i] - parts[i].size(), QLatin1Char('0')));
    QString sa = parts.join(QString());
    if (sa.size() < codeLength)
        sa.prepend(QString(codeLength - sa.size(), QLatin1Char('0')));
    return sa;
}

void TBidderPriceImport::lockBidder(int kbl)
{
    // Two users importing one bidder's prices take turns: the second reads
    // the prices the first left, not the ones before them.
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    ExecSql(m_dm.DB, QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || "
                                    "'|BidderPriceImport|' || %1, %2))")
                         .arg(SqlQuoted(QString(pr + QLatin1Char('|') + tpr)))
                         .arg(kbl));
}

void TBidderPriceImport::replace(int kbl, const std::function<void()> &insert)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    DbTransaction t(RequireConnection(m_dm.DB));
    lockBidder(kbl);
    ExecSql(m_dm.DB, QStringLiteral("DELETE FROM ctHashvaaPrc WHERE Pr=") + SqlQuoted(pr) + QStringLiteral(" AND Tpr=")
                         + SqlQuoted(tpr) + QStringLiteral(" AND Kbl=") + QString::number(kbl));
    insert();
    t.commit();
}

int TBidderPriceImport::ImportWorkbook(int kbl, const QString &path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        ThrowShownRefusal(LangText("Excel 97-2003 workbooks (.xls) cannot be read. Please save the file as .xlsx.",
                                   "לא ניתן לקרוא קובץ אקסל בפורמט ישן (xls). נא לשמור את הקובץ כ- xlsx."));
    const TImportSheet sheet(path);
    if (!sheet.Xlsx()->ProtectedWith(TTenderWorkbook::Password)
        && !m_dm.Ui().AskOkCancel(LangText("This file was changed!!!\nDo you wan't to proceed?",
                                           "קובץ לא מקורי!!!\nהאם להמשיך בקליטה?")))
        return -1;

    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const int codeLength = m_dm.GetCodeLen();
    const QList<int> widths = ShownLevelWidths(m_dm);
    // The contract's items, read once: a price is kept only for one of
    // them, since the comparison joins on the items.
    const TLiveItemCodes items(RequireConnection(m_dm.DB), pr, tpr);
    // The sheet row of each price, in order.
    QList<int> sheetRows;
    // His prices as they are to be; written over those he has.
    TRowsWrittenOver prices(m_dm.DB, QStringLiteral("ctHashvaaPrc"),
                            {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Kbl"), QString::number(kbl)}},
                            QStringLiteral("Sa"), {QStringLiteral("PrcKbl")});
    // The row of each code priced, an item's by its place among the items.
    std::vector<int> rowOfItem(size_t(items.Count()), 0);
    QHash<QString, int> rowOfOther;
    QStringList unknown;
    int unknownCount = 0;
    for (int r = TTenderWorkbook::FirstItemRow;; ++r) {
        if (Progress && (r - TTenderWorkbook::FirstItemRow + 1) % 20 == 0 && !Progress(r, sheet.MaxRow()))
            return -1;
        const QString code = sheet.Text(r, kCodeColumn);
        if (code.isEmpty())
            break;
        const std::optional<double> price = sheet.Number(r, kPriceColumn);
        if (!price)
            continue;
        const QString sa = NormalizeCode(code, widths, codeLength);
        if (sa.size() > kMaxCodeLength)
            sheet.Refuse(r, kCodeColumn, QStringLiteral("\"%1\" is not an item code.").arg(code.left(30)),
                         QStringLiteral("\"%1\" אינו קוד סעיף.").arg(code.left(30)));
        // Two spellings of one code ("01.01.001", "0101001") would be one
        // item priced twice.
        const qsizetype item = items.IndexOf(sa.toUtf8());
        int &first = item >= 0 ? rowOfItem[size_t(item)] : rowOfOther[sa];
        if (first > 0)
            sheet.Refuse(r, kCodeColumn,
                         QStringLiteral("item %1 is priced twice, in rows %2 and %3.")
                             .arg(code.left(30)).arg(first).arg(r),
                         QStringLiteral("הסעיף %1 מתומחר פעמיים, בשורות %2 ו-%3.")
                             .arg(code.left(30)).arg(first).arg(r));
        first = r;
        if (item < 0) {
            if (++unknownCount <= kCodesListed)
                unknown << TXlsxReader::Ref(r, kCodeColumn) + QStringLiteral(" (") + code.left(30) + QLatin1Char(')');
            continue;
        }
        // The price as COPY's text.
        QByteArray key, value;
        PgCopy::AppendText(key, sa);
        PgCopy::AppendNumber(value, *price);
        prices.Want(key, value);
        sheetRows << r;
    }
    if (unknownCount > 0) {
        const QString list = unknown.join(QLatin1Char('\n'))
                             + (unknownCount > kCodesListed
                                    ? QLatin1Char('\n') + LangText(QStringLiteral("and %1 more").arg(unknownCount - kCodesListed),
                                                                   QStringLiteral("ועוד %1").arg(unknownCount - kCodesListed))
                                    : QString());
        if (!m_dm.Ui().AskOkCancel(
                LangText(QStringLiteral("%1 priced codes of sheet \"%2\" are no items of the contract; their prices are "
                                        "not imported:\n%3\nImport the other prices?")
                             .arg(unknownCount).arg(sheet.Name(), list),
                         QStringLiteral("%1 קודים מתומחרים בגליון \"%2\" אינם סעיפים של החוזה, ומחיריהם לא ייקלטו:\n%3\n"
                                        "האם לקלוט את שאר המחירים?")
                             .arg(unknownCount).arg(sheet.Name(), list))))
            return -1;
    }
    // The new prices are sent a batch at a time; the progress is told
    // before each batch. Stopped while writing: the transaction is left,
    // and rolled back.
    prices.RowsPerPiece = kRowsPerBatch;
    prices.BeforePiece = [&](qsizetype wanted) { return !Progress || Progress(sheetRows.at(wanted), sheet.MaxRow()); };
    DbTransaction t(RequireConnection(m_dm.DB));
    lockBidder(kbl);
    // Only what differs from the prices he has is written: a workbook given
    // again leaves the unchanged prices as they are; a price of an item he
    // no longer prices goes.
    try {
        prices.Write(true);
    } catch (const TRowsWrittenOver::TStopped &) {
        return -1;
    }
    t.commit();
    return int(prices.Wanted());
}

int TBidderPriceImport::ImportSkn(int kbl, const QString &path)
{
    TBoqImport reader(m_dm);
    reader.FileName = path;
    reader.ReadSourceFile(false);
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    int written = 0;
    replace(kbl, [&] {
        // Only codes the contract holds get a price.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT b.Pr,b.Tpr,:Kbl,b.Sa,a.Prc FROM")
               << QStringLiteral("  ImpKK a") << QStringLiteral("INNER JOIN") << QStringLiteral("  ctKK b")
               << QStringLiteral("ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0 AND a.Sa=b.Sa)");
        q->ParamByName(QStringLiteral("Kbl")).SetAsInteger(kbl);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ExecSQL();
        written = q->RowsAffected;
    });
    return written;
}
