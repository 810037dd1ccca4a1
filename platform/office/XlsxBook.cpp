/*
 * Builds a one-sheet workbook through libxlsxwriter, turning the library's error codes into
 * exceptions. Each write converts its 1-based row and column to the library's 0-based ones,
 * fetches a shared format for its style, and for texts, numbers and dates also records how wide
 * the column's content is. AutoFitColumns turns those records into column widths, so it belongs
 * after the writes and before Close. Close ends the use of the sheet and of the cached formats,
 * which belong to the workbook.
 */
#include "XlsxBook.h"

#include <cmath>

#include "platform/base/NukError.h"

#include <QFile>
#include <xlsxwriter.h>

namespace {

void check(lxw_error e, const char *what)
{
    if (e != LXW_NO_ERROR)
        throw NukError(QStringLiteral("Excel workbook: %1: %2").arg(QLatin1String(what), QLatin1String(lxw_strerror(e))));
}

// Row 1 becomes 0 and row 1048576, the format's last, becomes 1048575. Anything outside throws
// while the arguments are being built, before the library is called.
lxw_row_t row0(int row)
{
    if (row < 1 || row > 1048576)
        throw NukError(QStringLiteral("Excel workbook: row %1 out of range").arg(row));
    return lxw_row_t(row - 1);
}

lxw_col_t col0(int column)
{
    if (column < 1 || column > 16384)
        throw NukError(QStringLiteral("Excel workbook: column %1 out of range").arg(column));
    return lxw_col_t(column - 1);
}

} // namespace

TXlsxBook::TXlsxBook(const QString &path, bool rowsInOrder) : m_path(path)
{
    lxw_workbook_options options = {};
    // Rows written in order go to the file as they come, each row's cells
    // freed when the next row starts.
    options.constant_memory = rowsInOrder ? LXW_TRUE : LXW_FALSE;
    m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!m_book)
        throw NukError(QStringLiteral("Excel workbook: cannot create ") + path);
    m_sheet = workbook_add_worksheet(m_book, nullptr);
}

TXlsxBook::~TXlsxBook()
{
    if (m_book)
        workbook_close(m_book);
}

// Returns one shared format per distinct style, so thousands of cells in the same style add a
// single format to the workbook. A style that asks for nothing gives null, the library's default
// format. A new style field has to enter the test for null, the key and the settings below, or
// differing styles would share a format.
lxw_format *TXlsxBook::format(const TXlsxStyle &style)
{
    if (!style.Fill.isValid() && !style.Border && !style.Center && !style.Bold && style.NumberFormat.isEmpty()
        && !style.Unlocked && !style.Wrap && !style.AlignRight && !style.AlignTop && !style.VCenter && style.FontSize <= 0)
        return nullptr;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6%7%8%9%10|%11")
                            .arg(style.Fill.isValid() ? style.Fill.name() : QString())
                            .arg(style.Border)
                            .arg(style.Center)
                            .arg(style.Bold)
                            .arg(style.NumberFormat)
                            .arg(style.Unlocked)
                            .arg(style.Wrap)
                            .arg(style.AlignRight)
                            .arg(style.AlignTop)
                            .arg(style.VCenter)
                            .arg(style.FontSize);
    if (lxw_format *f = m_formats.value(key))
        return f;
    lxw_format *f = workbook_add_format(m_book);
    if (style.Fill.isValid()) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        // Drops the alpha byte, leaving 0xRRGGBB. The key's colour name has no alpha either, so
        // colours differing only in alpha share a format.
        format_set_bg_color(f, lxw_color_t(style.Fill.rgb() & 0xffffff));
    }
    if (style.Border)
        format_set_border(f, LXW_BORDER_THIN);
    if (style.Center) {
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (style.VCenter)
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (style.Bold)
        format_set_bold(f);
    if (style.Unlocked)
        format_set_unlocked(f);
    if (style.Wrap)
        format_set_text_wrap(f);
    // The library keeps one horizontal and one vertical alignment, and the later call wins: Center
    // with AlignRight ends up right-aligned but still vertically centred, and AlignTop overrides
    // either vertical centring.
    if (style.AlignRight)
        format_set_align(f, LXW_ALIGN_RIGHT);
    if (style.AlignTop)
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (style.FontSize > 0)
        format_set_font_size(f, style.FontSize);
    if (!style.NumberFormat.isEmpty())
        format_set_num_format(f, style.NumberFormat.toUtf8().constData());
    m_formats.insert(key, f);
    return f;
}

void TXlsxBook::noteWidth(int column, int chars)
{
    int &w = m_widths[column];
    w = qMax(w, chars);
}

void TXlsxBook::WriteString(int row, int column, const QString &text, const TXlsxStyle &style)
{
    if (text.isEmpty()) {
        WriteBlank(row, column, style);
        return;
    }
    check(worksheet_write_string(m_sheet, row0(row), col0(column), text.toUtf8().constData(), format(style)),
          "write text");
    // The longest line, counted in place (no list of lines per cell).
    int longest = 0;
    // Runs while from <= size, so a text without a line break is measured once. "ab\ncdef"
    // measures 2, then 4, and the column notes 4.
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        longest = qMax(longest, int(end - from));
        from = end + 1;
    }
    // Noted only after the write succeeded, so m_widths holds no column that col0 would refuse
    // later.
    noteWidth(column, longest);
}

void TXlsxBook::WriteNumber(int row, int column, double value, const TXlsxStyle &style)
{
    check(worksheet_write_number(m_sheet, row0(row), col0(column), value, format(style)), "write number");
    // The width of the number as written with no or two decimals, counted
    // without making its text (a sheet of numbers has hundreds of thousands).
    const double magnitude = std::fabs(value);
    // Magnitudes below 10 count as one digit, which also keeps zero away from the logarithm. For
    // -1234.5, log10 gives 3.09, so 4 digits, plus 1 for the sign and 3 for the point and two
    // decimals: 8.
    int chars = magnitude < 10 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    if (value < 0)
        ++chars;
    if (value != qint64(value))
        chars += 3;
    noteWidth(column, chars);
}

void TXlsxBook::WriteDateTime(int row, int column, const QDateTime &value, const TXlsxStyle &style)
{
    // An invalid date leaves at most a styled blank cell, not an error.
    if (!value.isValid()) {
        WriteBlank(row, column, style);
        return;
    }
    // The fields are taken as the value itself shows them, with no change of time zone;
    // milliseconds become a fraction, so 5 s 250 ms is 5.25.
    lxw_datetime dt = {value.date().year(), value.date().month(), value.date().day(),
                       value.time().hour(), value.time().minute(), value.time().second() + value.time().msec() / 1000.0};
    check(worksheet_write_datetime(m_sheet, row0(row), col0(column), &dt, format(style)), "write date");
    // Ten characters is the length of a date such as "dd/mm/yyyy"; a time shown beside it is not
    // counted.
    noteWidth(column, 10);
}

void TXlsxBook::WriteBlank(int row, int column, const TXlsxStyle &style)
{
    // Without a style there is nothing to store, so no cell is written and the position is not
    // checked.
    if (lxw_format *f = format(style))
        check(worksheet_write_blank(m_sheet, row0(row), col0(column), f), "write blank");
}

void TXlsxBook::MergeRange(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString &text,
                           const TXlsxStyle &style)
{
    // The library refuses to merge a single cell, so that case is an ordinary write. Only then
    // does the text count towards the column's width; a title merged over several cells does not
    // widen its first column.
    if (firstRow == lastRow && firstColumn == lastColumn) {
        WriteString(firstRow, firstColumn, text, style);
        return;
    }
    check(worksheet_merge_range(m_sheet, row0(firstRow), col0(firstColumn), row0(lastRow), col0(lastColumn),
                                text.toUtf8().constData(), format(style)),
          "merge");
}

void TXlsxBook::WriteFormula(int row, int column, const QString &formula, const TXlsxStyle &style)
{
    check(worksheet_write_formula(m_sheet, row0(row), col0(column), formula.toUtf8().constData(), format(style)),
          "write formula");
}

void TXlsxBook::SetColumnWidth(int firstColumn, int lastColumn, double width)
{
    check(worksheet_set_column(m_sheet, col0(firstColumn), col0(lastColumn), width, nullptr), "column width");
}

void TXlsxBook::SetRowHeight(int row, double height)
{
    check(worksheet_set_row(m_sheet, row0(row), height, nullptr), "row height");
}

void TXlsxBook::Protect(const QString &password)
{
    lxw_protection options = {};
    options.objects = 1;
    options.scenarios = 1;
    options.format_cells = 1;
    const QByteArray text = password.toUtf8();
    // An empty password is passed as null, which protects the sheet without one.
    worksheet_protect(m_sheet, text.isEmpty() ? nullptr : text.constData(), &options);
}

void TXlsxBook::SetRightToLeft()
{
    worksheet_right_to_left(m_sheet);
}

void TXlsxBook::AutoFitColumns()
{
    // Two characters of room are added and the result is held between 4 and 80: 1 gives 4, 10
    // gives 12 and 200 gives 80. This replaces a width set earlier for the same column, so a fixed
    // width must be set afterwards.
    for (const auto &[column, chars] : m_widths)
        worksheet_set_column(m_sheet, col0(column), col0(column), qBound(4, chars + 2, 80), nullptr);
}

void TXlsxBook::Close()
{
    if (!m_book)
        return;
    lxw_workbook *book = m_book;
    // Cleared before the result is checked: workbook_close frees the workbook even when saving
    // fails, and the destructor must not close it again after the throw. It also makes a second
    // Close do nothing.
    m_book = nullptr;
    check(workbook_close(book), "save");
}
