// A bill's progress written in the defence ministry's layout.
#include "ProgressExport.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxBook.h"

QString TProgressExport::MinistryItemPart(const QString &item)
{
    // Exactly four characters also stay as they are, so the added dot never comes first.
    if (item.size() <= 4)
        return item;
    return item.left(item.size() - 4) + QLatin1Char('.') + item.right(4);
}

// Checks the bill and gathers the quantities before the workbook object is created, so a missing
// bill ends the export before the path is used.
void TProgressExport::Write(TDM &dm, int bill, const QString &path)
{
    const QString pr = CurrentText(dm.Tb_Tpr, "Pr"), tpr = CurrentText(dm.Tb_Tpr, "Tpr");
    auto hh = NewSpeedQuery(dm.DB);
    hh->SQL << QStringLiteral("SELECT WorkMon FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    hh->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    hh->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    hh->ParamByName(QStringLiteral("Num")).SetAsInteger(bill);
    hh->Open();
    if (hh->Eof())
        throw NukError(LangText("Choose a bill", "בחר חשבון"));
    const QDate month = hh->FieldByName(QStringLiteral("WorkMon")).AsDateTime().date();
    const QDate first(month.year(), month.month(), 1);
    // Going to the next month's first day and one day back gives the right length for each month:
    // February 2024 ends on the 29th.
    const QDate last = first.addMonths(1).addDays(-1);

    // The approved executed quantity of each item up to the bill (summed
    // over its spaces for a contract by spaces).
    dm.FillItemQuantitiesTemp(QStringLiteral("ExportDivToExcel"), true, QString(), false, false, false, false, false,
                              BillNumberAsWorkMonth(bill), false);
    auto rows = NewSpeedQuery(dm.DB);
    // A missing quantity counts as 0 and a missing percent as 100; 200 executed at 50 percent
    // gives 100. Collation C sorts by bytes, so the order does not depend on the database's
    // locale.
    rows->SQL << QStringLiteral("SELECT Sa,SUM(COALESCE(KamBtz,0)*COALESCE(BtzHelki,100)/100) AS Kam FROM "
                                "ExportDivToExcel GROUP BY Sa ORDER BY Sa COLLATE \"C\"");
    rows->Open();

    TXlsxBook book(path);
    TXlsxStyle text;
    // The text format keeps Excel from treating padded codes such as 07 as numbers.
    text.NumberFormat = QStringLiteral("@");
    TXlsxStyle date;
    date.NumberFormat = QStringLiteral("dd/mm/yyyy");
    book.WriteNumber(1, 1, 1);
    // Contract 42 becomes 00042; a code longer than five is not cut.
    book.WriteString(1, 2, tpr.rightJustified(5, QLatin1Char('0')));
    book.WriteString(1, 3, QString::number(bill).rightJustified(2, QLatin1Char('0')), text);
    book.WriteDateTime(1, 4, QDateTime(first, QTime(0, 0)), date);
    book.WriteDateTime(1, 5, QDateTime(last, QTime(0, 0)), date);
    // Items start under the bill's row; without items, the workbook holds that row alone.
    int r = 2;
    for (; !rows->Eof(); rows->Next(), ++r) {
        const QString sa = rows->FieldByName(QStringLiteral("Sa")).AsString();
        book.WriteNumber(r, 1, 2);
        book.WriteString(r, 2, dm.CodePrkPart(sa) + QLatin1Char('.') + dm.CodeTatPrkPart(sa) + QLatin1Char('.')
                                   + MinistryItemPart(dm.CodeSaPart(sa)));
        book.WriteString(r, 3, dm.CodeMivnePart(sa).rightJustified(5, QLatin1Char('0')), text);
        book.WriteNumber(r, 4, rows->FieldByName(QStringLiteral("Kam")).AsFloat());
    }
    book.Close();
}
