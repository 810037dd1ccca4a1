// The tender workbook: what a bidder fills in and sends back.
#include "TenderWorkbook.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxBook.h"

const QString TTenderWorkbook::Password = QStringLiteral("nk7tndr");

// Drops the equals signs at the start, since a spreadsheet takes such text for a formula: "==A1+2"
// becomes "A1+2" and "a=b" is unchanged. Text made only of equals signs becomes empty.
QString TTenderWorkbook::CellDescription(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('='))
        ++i;
    return text.mid(i);
}

void TTenderWorkbook::Write(TDM &dm, TDataSet &items, const QString &title, const QString &path)
{
    TXlsxBook book(path);
    TXlsxStyle big;
    big.FontSize = 32;
    book.WriteString(1, 2, title, big);

    TXlsxStyle header;
    header.Fill = QColor(255, 128, 128);
    header.Bold = true;
    header.Center = true;
    header.Border = true;
    header.Wrap = true;
    book.MergeRange(4, 1, 4, 3, LangText("Item", "סעיף"), header);
    // A merged range keeps a format for each cell, so the two covered cells get the header style
    // too.
    book.WriteBlank(4, 2, header);
    book.WriteBlank(4, 3, header);
    const QString spans[] = {LangText("Quantity", "כמות"), LangText("Price", "מחיר"), LangText("Total", "עלות"),
                             LangText("Accumulated", "מצטבר")};
    // With i = 0 this merges D4:D5, with i = 3 G4:G5; the item header spans only row 4, as its
    // three captions fill row 5.
    for (int i = 0; i < 4; ++i)
        book.MergeRange(4, 4 + i, 5, 4 + i, spans[i], header);
    book.WriteString(5, 1, LangText("Code", "קוד"), header);
    book.WriteString(5, 2, LangText("Description", "תאור"), header);
    book.WriteString(5, 3, LangText("Unit", "י\"מ"), header);

    TXlsxStyle grey;
    grey.Fill = QColor(192, 192, 192);
    grey.Border = true;
    grey.Wrap = true;
    grey.AlignRight = true;
    grey.AlignTop = true;
    TXlsxStyle money = grey;
    money.NumberFormat = QStringLiteral("#,###");
    TXlsxStyle open = grey;
    open.Fill = QColor();
    // Once the sheet is protected only cells in this style can be typed in; the price column is
    // the one that uses it.
    open.Unlocked = true;

    int row = FirstItemRow;
    const TField *unitText = items.FindField(QStringLiteral("LookYm"));
    const TField *unitCode = items.FindField(QStringLiteral("Ym"));
    for (items.First(); !items.Eof(); items.Next(), ++row) {
        const QString sa = items.FieldByName(QStringLiteral("Sa")).AsString();
        book.WriteString(row, 1, dm.FormatItemCode(sa), grey);
        book.WriteString(row, 2, CellDescription(items.FieldByName(QStringLiteral("Teur")).AsString()), grey);
        // The unit's text is preferred, then its code, then a single space; either field may be
        // missing from the data set.
        QString unit = unitText ? unitText->AsString() : QString();
        if (unit.isEmpty() && unitCode)
            unit = unitCode->AsString();
        book.WriteString(row, 3, unit.isEmpty() ? QStringLiteral(" ") : unit, grey);
        book.WriteNumber(row, 4, items.FieldByName(QStringLiteral("Kam")).AsFloat(), grey);
        book.WriteNumber(row, 5, 0, open);
        const QString r = QString::number(row);
        // For row 7 this gives F7 as =D7*E7 and, below, G7 as =G6+F7, a running total that follows
        // the bidder's prices.
        book.WriteFormula(row, 6, QStringLiteral("=D") + r + QStringLiteral("*E") + r, money);
        // G5 is the lower half of the merged header: empty, so G6 is F6.
        book.WriteFormula(row, 7, QStringLiteral("=G") + QString::number(row - 1) + QStringLiteral("+F") + r, money);
        book.SetRowHeight(row, 50);
    }
    // One range per width: the format does not let column ranges overlap.
    book.SetColumnWidth(1, 1, 15);
    book.SetColumnWidth(2, 2, 50);
    book.SetColumnWidth(3, 3, 8);
    book.SetColumnWidth(4, 7, 15);
    book.Protect(Password);
    book.Close();
}

// Works on the shared item table, so it notes the current item, detaches the controls while rows
// are read, and puts both back whether or not the writing succeeds.
void TTenderWorkbook::Export(TDM &dm, bool all, const QString &path)
{
    const QString title = CurrentText(dm.Tb_Pr, "Teur") + QStringLiteral("- ") + CurrentText(dm.Tb_Tpr, "Teur");
    TNukTable *items = dm.Tb_KK;
    const QString current = CurrentText(items, "Sa");
    items->DisableControls();
    const auto restore = [&] {
        dm.OpenKK(true);
        if (!current.isEmpty())
            items->Locate(QStringLiteral("Sa"), current);
        items->EnableControls();
    };
    try {
        if (all)
            dm.OpenKK(false);
        else if (!items->Active())
            dm.OpenKK(true);
        Write(dm, *items, title, path);
    } catch (...) {
        // The export's error is the one the user sees.
        try {
            // EnableControls is the last step of restore, so if reopening or locating fails it has
            // not run yet and is called in the handler below.
            restore();
        } catch (...) {
            items->EnableControls();
        }
        throw;
    }
    // Kept outside the try block, so a failure here reaches the caller and does not run the
    // restore twice.
    restore();
}
