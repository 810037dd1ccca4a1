#pragma once

#include <QHash>
#include <QString>

// Reads the first worksheet of a legacy .xls workbook (through libfreexl):
// each cell's value as text (texts as stored, whole numbers without a
// fraction, other numbers as written in C notation, dates "yyyy-MM-dd").
// Throws NukError for a file that cannot be read as such a workbook.
class TXlsReader
{
public:
    // rowLimit > 0: reading stops at the first written cell of a row past
    // it (PastRowLimit() tells).
    explicit TXlsReader(const QString &path, int rowLimit = 0);
    bool PastRowLimit() const { return m_pastRowLimit; }

    // Rows and columns count from 1; '' for a cell not written.
    QString Value(int row, int column) const { return m_cells.value(key(row, column)); }
    int MaxRow() const { return m_maxRow; }
    int MaxColumn() const { return m_maxColumn; }
    // The sheet's name as the workbook stores it.
    const QString &SheetName() const { return m_sheetName; }

private:
    static qint64 key(int row, int column) { return qint64(row) << 16 | column; }
    QHash<qint64, QString> m_cells;
    int m_maxRow = 0;
    int m_maxColumn = 0;
    QString m_sheetName;
    bool m_pastRowLimit = false;
};
