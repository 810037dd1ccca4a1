// A bidder's prices read back into the bid comparison.
#include "BidderPriceImport.h"

#include "TenderWorkbook.h"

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
#include "platform/db/DbConnection.h"
#include "platform/office/XlsxReader.h"

#include <QFileInfo>
#include <QStringList>

std::function<void(TDM &, const QString &)> TBidderPriceImport::ReadSknFile;

namespace {

constexpr int kRowsPerStatement = 1000;
constexpr int kCodeColumn = 1;  // A
constexpr int kPriceColumn = 5; // E
constexpr int kMaxCodeLength = 15;

[[noreturn]] void refuseCell(int row, int column, const QString &text, const QString &english, const QString &hebrew)
{
    const QString ref = TXlsxReader::Ref(row, column);
    ThrowShownRefusal(LangText(english.arg(ref, text.left(30)), hebrew.arg(ref, text.left(30))));
}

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

void TBidderPriceImport::replace(int kbl, const std::function<void()> &insert)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    DbTransaction t(RequireConnection(m_dm.DB));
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
    const TXlsxReader book(path);
    if (!book.ProtectedWith(TTenderWorkbook::Password)
        && !m_dm.Ui().AskOkCancel(LangText("This file was changed!!!\nDo you wan't to proceed?",
                                           "קובץ לא מקורי!!!\nהאם להמשיך בקליטה?")))
        return -1;

    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const int codeLength = m_dm.GetCodeLen();
    const QList<int> widths = ShownLevelWidths(m_dm);
    QStringList rows;
    for (int r = TTenderWorkbook::FirstItemRow;; ++r) {
        const QString code = book.Value(r, kCodeColumn).trimmed();
        if (code.isEmpty())
            break;
        const QString price = book.Value(r, kPriceColumn).trimmed();
        if (price.isEmpty())
            continue;
        bool ok = false;
        const double value = price.toDouble(&ok);
        if (!ok)
            refuseCell(r, kPriceColumn, price, QStringLiteral("Cell %1 is not a number (%2). Nothing was imported."),
                       QStringLiteral("התא %1 אינו מספר (%2). לא נקלט דבר."));
        const QString sa = NormalizeCode(code, widths, codeLength);
        if (sa.size() > kMaxCodeLength)
            refuseCell(r, kCodeColumn, code, QStringLiteral("Cell %1 is not an item code (%2). Nothing was imported."),
                       QStringLiteral("התא %1 אינו קוד סעיף (%2). לא נקלט דבר."));
        rows << QLatin1Char('(') + SqlQuoted(pr) + QLatin1Char(',') + SqlQuoted(tpr) + QLatin1Char(',')
                    + QString::number(kbl) + QLatin1Char(',') + SqlQuoted(sa) + QStringLiteral(",CAST(")
                    + FloatToSqlText(value) + QStringLiteral(" AS double precision))");
    }
    replace(kbl, [&] {
        for (qsizetype from = 0; from < rows.size(); from += kRowsPerStatement)
            ExecSql(m_dm.DB, QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ")
                                 + rows.mid(from, kRowsPerStatement).join(QLatin1Char(',')));
    });
    return int(rows.size());
}

int TBidderPriceImport::ImportSkn(int kbl, const QString &path)
{
    if (!ReadSknFile)
        ThrowShownRefusal(LangText("Reading bill-of-quantities exchange files is not available yet",
                                   "קליטת קובץ משהב\"ש אינה זמינה עדיין"));
    ReadSknFile(m_dm, path);
    AnalyzeTempTable(m_dm.DB, QStringLiteral("TmpKK"));
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    int written = 0;
    replace(kbl, [&] {
        // Only codes the contract holds get a price.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT b.Pr,b.Tpr,:Kbl,b.Sa,a.Prc FROM")
               << QStringLiteral("  TmpKK a") << QStringLiteral("INNER JOIN") << QStringLiteral("  ctKK b")
               << QStringLiteral("ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0 AND a.Sa=b.Sa)");
        q->ParamByName(QStringLiteral("Kbl")).SetAsInteger(kbl);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ExecSQL();
        written = q->RowsAffected;
    });
    return written;
}
