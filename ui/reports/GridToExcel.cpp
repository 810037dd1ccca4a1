/*
 * Writes a grid, with its nested detail grids, or a plain query into a new workbook and opens it.
 * Both exports ask for the path first, fill the book while walking the dataset, restore the
 * dataset's position and end in finish, which closes the book before opening the file.
 * WriteGridToExcel calls itself for a detail grid, placing it to the right of the master's
 * columns; the row passed by reference carries the position down and brings back the last row
 * used.
 */
#include "GridToExcel.h"

#include <vector>

#include "ExportedFiles.h"

#include "core/lib/ControlHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxBook.h"
#include "ui/grid/NukGrid.h"

#include <QCoreApplication>

namespace {

const QString kDateFormat = QStringLiteral("dd/mm/yyyy");

bool isDateTime(const TField &f)
{
    return f.DataType() == TFieldType::ftDateTime || f.DataType() == TFieldType::ftDate;
}

// Returns grid column indexes; a place in this list, not the index, sets the sheet column, so
// hidden columns leave no gap.
QList<int> printedColumns(TNukGrid *grid)
{
    QList<int> out;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Columns(i).Visible)
            out << i;
    return out;
}

QString newWorkbookPath(const QString &title)
{
    return ChooseExportPath(title, QStringLiteral("NukExcel"), QStringLiteral("xlsx"));
}

// One cell of a record as the sheet shows it.
void writeCell(TXlsxBook &book, int row, int column, TField *field, const TXlsxStyle &style)
{
    TXlsxStyle s = style;
    if (!field || field->IsNull()) {
        book.WriteBlank(row, column, s);
        return;
    }
    // Tested before the type branches, so a field with a handler shows the handler's text even
    // when it is a boolean. Dates are left out and stay real dates in the sheet.
    if (field->OnGetText && !isDateTime(*field)) {
        // A number shown through its handler (a quantity in the contract's
        // decimals, a percentage times 100) stays a number of the sheet, in
        // the format it is shown in.
        const QString text = field->Text();
        if (field->IsNumeric()) {
            QString digits = text.trimmed();
            digits.remove(QLatin1Char(','));
            bool ok = false;
            const double value = digits.toDouble(&ok);
            // The decimals are counted from the shown text: "1,234.50" becomes 1234.50, with the
            // point at index 4 of 7 characters, so 2 decimals and the format "#,##0.00". Text that
            // does not parse, such as "12%", falls through and is written as a string.
            if (ok) {
                const int point = digits.indexOf(QLatin1Char('.'));
                const int decimals = point < 0 ? 0 : int(digits.size()) - point - 1;
                s.NumberFormat = decimals == 0 ? QStringLiteral("#,##0")
                                               : QStringLiteral("#,##0.") + QString(decimals, QLatin1Char('0'));
                book.WriteNumber(row, column, value, s);
                return;
            }
        }
        book.WriteString(row, column, text, s);
    } else if (field->DataType() == TFieldType::ftBoolean) {
        book.WriteString(row, column, field->AsBoolean() ? QStringLiteral("+") : QStringLiteral(" "), s);
    } else if (isDateTime(*field)) {
        s.NumberFormat = kDateFormat;
        book.WriteDateTime(row, column, field->AsDateTime(), s);
    } else if (field->IsNumeric()) {
        book.WriteNumber(row, column, field->AsFloat(), s);
    } else {
        // Written as text, so a text starting with "=" never becomes a formula.
        book.WriteString(row, column, field->AsString(), s);
    }
}

QString finish(TXlsxBook &book)
{
    // Widths are fitted once the cells are in, and the book is closed before another program opens
    // its file.
    book.AutoFitColumns();
    book.Close();
    OpenExportedFile(book.Path());
    return book.Path();
}

} // namespace

void WriteGridToExcel(TNukGrid *grid, TXlsxBook &book, int &row, int offset, bool withTitles)
{
    TDataSet *ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    const QList<int> printed = printedColumns(grid);
    TXlsxStyle title;
    title.Fill = TColorToQColor(8421631);
    title.Border = true;
    title.Center = true;
    // The top-level call starts at row 1; a detail call gets the row below its master record. For
    // a master record in row 3 that is 4: minus 1 gives 3, and minus 2 more for the titles gives
    // 1, so titles fill rows 1 and 2 and records start at 3.
    if (row > 1) {
        // A detail grid: its titles fall on the master's title rows, its
        // first record beside the master record.
        title.Fill = TColorToQColor(33023);
        row -= 1;
        if (withTitles)
            row -= 2;
    }
    if (withTitles) {
        const QStringList starts = grid->ColumnGroupStarts().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Empty captions are kept here so that each caption stays at the index of its group; a
        // missing one gives an empty text.
        const QStringList captions = grid->ColumnGroupCaptions().split(QLatin1Char(';'));
        for (int g = 0; g < starts.size(); ++g) {
            const int first = starts[g].trimmed().toInt();
            const int end = g + 1 < starts.size() ? starts[g + 1].trimmed().toInt() : grid->ColumnCount();
            int from = -1;
            int to = -1;
            // Group bounds are grid indexes and must be turned into printed places. With starts
            // "0;3", six columns and column 1 hidden, the printed list is 0, 2, 3, 4, 5: the first
            // group spans sheet columns 1 to 2 and the second 3 to 5. A group whose columns are
            // all hidden gets no heading.
            for (int k = 0; k < printed.size(); ++k) {
                if (printed[k] >= first && printed[k] < end) {
                    if (from < 0)
                        from = k;
                    to = k;
                }
            }
            if (from >= 0)
                book.MergeRange(row, offset + from + 1, row, offset + to + 1, captions.value(g), title);
        }
        ++row;
        for (int k = 0; k < printed.size(); ++k)
            book.WriteString(row, offset + k + 1, grid->Columns(printed[k]).Caption(), title);
        ++row;
    }

    TXlsxStyle cell;
    cell.Border = true;
    // The walk below moves the dataset, so its place is kept; -1 stands for an empty one, which
    // has no place to return to.
    const TBookmark keep = ds->IsEmpty() ? -1 : ds->GetBookmark();
    TNukGrid *detail = grid->DetailGrid;
    bool firstRecord = true;
    // With no records, the last row used is the one just above, normally the caption row.
    int last = row - 1;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        for (int k = 0; k < printed.size(); ++k) {
            TnukColumn &column = grid->Columns(printed[k]);
            TXlsxStyle s = cell;
            if (grid->OnGridToExcelDrawCell) {
                // -1 means the handler chose no colour, and the cell stays unfilled.
                int color = -1;
                grid->OnGridToExcelDrawCell(*grid, color, column);
                if (color != -1)
                    s.Fill = TColorToQColor(quint32(color));
            }
            writeCell(book, row, offset + k + 1, column.Field(), s);
        }
        last = row;
        int next = row + 1;
        // The next master record must clear the longer side. If the master is in row 3 and three
        // details fill rows 3 to 5, detailRow comes back as 5 and the next master record goes to
        // row 6.
        if (detail && detail->DataSet() && detail->DataSet()->Active() && !detail->DataSet()->IsEmpty()) {
            int detailRow = row + 1;
            WriteGridToExcel(detail, book, detailRow, offset + int(printed.size()), firstRecord);
            last = qMax(last, detailRow);
            next = qMax(next, detailRow + 1);
        }
        firstRecord = false;
        row = next;
    }
    // After the loop, row is the first free one below both master and details. Columns for which
    // the handler leaves draw false get no cell, and the row counts as used once one cell is
    // written.
    if (grid->OnGridToExcelLastRow) {
        bool any = false;
        for (int k = 0; k < printed.size(); ++k) {
            int color = -1;
            bool draw = false;
            QString text;
            grid->OnGridToExcelLastRow(*grid, color, draw, text, grid->Columns(printed[k]));
            if (!draw)
                continue;
            TXlsxStyle s = cell;
            if (color != -1)
                s.Fill = TColorToQColor(quint32(color));
            book.WriteString(row, offset + k + 1, text, s);
            any = true;
        }
        if (any)
            last = row;
    }
    // The caller gets the last row used, not the next free one; the nested call above relies on
    // this when it adds 1.
    row = last;
    if (ds->BookmarkValid(keep))
        ds->GotoBookmark(keep);
}

QString GridToExcel(TNukGrid *grid, const QString &title)
{
    // The workbook is named after what it holds: the listing's title, the
    // grid's print title, else its window's.
    QString name = title;
    if (name.isEmpty() && grid)
        name = !grid->GridPrintTitle.isEmpty() ? grid->GridPrintTitle : grid->window()->windowTitle();
    // Cancelling the question throws out of here before the book is constructed. A null or closed
    // grid still gives a workbook, just without cells.
    TXlsxBook book(newWorkbookPath(name));
    if (HebrewInterface)
        book.SetRightToLeft();
    int row = 1;
    WriteGridToExcel(grid, book, row, 0, true);
    return finish(book);
}

QString QueryToExcel(TDataSet *query, const QString &title)
{
    TXlsxBook book(newWorkbookPath(title), true);
    if (HebrewInterface)
        book.SetRightToLeft();
    if (query && query->Active()) {
        const TBookmark keep = query->IsEmpty() ? -1 : query->GetBookmark();
        // Each column's kind once, each cell's value read once: a listing
        // has hundreds of thousands of cells.
        enum class TCellKind { DateTime, Number, Text };
        std::vector<TCellKind> kinds;
        for (int c = 0; c < query->FieldCount(); ++c) {
            const TField &f = query->Fields(c);
            kinds.push_back(isDateTime(f) ? TCellKind::DateTime : f.IsNumeric() ? TCellKind::Number : TCellKind::Text);
        }
        TXlsxStyle dateStyle;
        dateStyle.NumberFormat = QStringLiteral("dd/mm/yy;@");
        // No title row is written: the first record goes to row 1, and field c goes to sheet
        // column c + 1. Display handlers are not consulted here, unlike in the grid export.
        int row = 1;
        for (query->First(); !query->Eof(); query->Next()) {
            for (int c = 0; c < int(kinds.size()); ++c) {
                TField &f = query->Fields(c);
                const QVariant value = f.Value();
                // A null leaves its cell unwritten, but the column is still counted, so later
                // values stay in place.
                if (!value.isValid() || value.isNull())
                    continue;
                switch (kinds[size_t(c)]) {
                case TCellKind::DateTime: book.WriteDateTime(row, c + 1, value.toDateTime(), dateStyle); break;
                case TCellKind::Number: book.WriteNumber(row, c + 1, value.toDouble()); break;
                case TCellKind::Text:
                    book.WriteString(row, c + 1, value.typeId() == QMetaType::QString ? value.toString() : f.AsString());
                    break;
                }
            }
            // Lets the interface handle pending events after rows 20, 40 and so on, so a long
            // export does not freeze the windows.
            if (row % 20 == 0)
                QCoreApplication::processEvents();
            ++row;
        }
        if (query->BookmarkValid(keep))
            query->GotoBookmark(keep);
    }
    return finish(book);
}
