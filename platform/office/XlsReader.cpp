/*
 * Does all its reading in the constructor: it opens the workbook, selects the first sheet and
 * stores each non-empty cell as text in a hash keyed by row and column. The library's handle is
 * closed before the constructor returns or reports an error, so later lookups need neither the
 * file nor the library.
 */
#include "XlsReader.h"

#include "platform/base/NukError.h"

#include <QFile>
#include <QLocale>
#include <cmath>
#include <freexl.h>

TXlsReader::TXlsReader(const QString &path, int rowLimit)
{
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Holds the handle by reference, so it closes whatever is open when a step fails; a
    // constructor that throws runs no destructor to do it.
    const auto fail = [&](const char *what) {
        if (handle)
            freexl_close(handle);
        throw NukError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), path));
    };
    if (freexl_open(name.constData(), &handle) != FREEXL_OK)
        fail("not an Excel 97-2003 workbook");
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        fail("the workbook's first sheet cannot be read");
    const char *sheetName = nullptr;
    if (freexl_get_worksheet_name(handle, 0, &sheetName) == FREEXL_OK && sheetName)
        m_sheetName = QString::fromUtf8(sheetName);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                fail("a cell cannot be read");
            QString text;
            switch (cell.type) {
            case FREEXL_CELL_INT: text = QString::number(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: {
                const double v = cell.value.double_value;
                // Whole numbers below 1e15 go through qint64 and never show an exponent: 3.0 gives
                // "3", while 2.5 gives "2.5".
                text = v == std::floor(v) && std::fabs(v) < 1e15 ? QString::number(qint64(v))
                                                                 : QLocale::c().toString(v, 'g', 15);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = QString::fromUtf8(cell.value.text_value); break;
            default: break;
            }
            if (text.isEmpty())
                continue;
            // Comes after the skip of empty cells: with a limit of 100, blank rows from 101 on do
            // not count, and the first text there ends the reading with the earlier cells kept.
            if (rowLimit > 0 && int(r) + 1 > rowLimit) {
                m_pastRowLimit = true;
                freexl_close(handle);
                return;
            }
            m_cells.insert(key(int(r) + 1, int(c) + 1), text);
            m_maxRow = std::max(m_maxRow, int(r) + 1);
            m_maxColumn = std::max(m_maxColumn, int(c) + 1);
        }
    freexl_close(handle);
}
