#pragma once

#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QString>
#include <memory>
#include <optional>

class TXlsReader;
class TXlsxReader;

// A refused cell of a workbook being imported: the text shown (in the
// program's language, naming the sheet, row and column) and where it is.
// Thrown as a shown refusal, so a caller that only catches NukError shows
// the text.
class TCellRefusal : public NukError
{
public:
    TCellRefusal(int row, int column, const QString &text);
    int Row = 0;
    int Column = 0;
    QString Text;
};

// The first worksheet of a workbook being imported (an .xls by its suffix,
// any other an .xlsx) and the one rule every workbook import reads its
// cells by. A number cell is taken as typed entry takes one: a number
// written out (text or value), finite, of at most 15 digits before the
// point. Refused, naming the cell: a text that is no number, NaN or an
// infinity, TRUE/FALSE, an error value (#DIV/0!), a formula whose result the
// file does not hold, a number of more digits. Throws NukError for a file
// that cannot be read as a workbook. A sheet of more rows than the setting
// "Import/MaxRows" allows (200,000 unless set) is refused as it is read,
// before it fills memory.
class TImportSheet
{
public:
    explicit TImportSheet(const QString &path);
    ~TImportSheet();

    // The sheet's name ('' when the workbook does not give one).
    const QString &Name() const { return m_name; }
    int MaxRow() const;
    int MaxColumn() const;
    // The .xlsx reader behind the sheet (its protection, formats); null for
    // an .xls.
    const TXlsxReader *Xlsx() const { return m_xlsx.get(); }

    // The cell's text, trimmed; '' for a cell not written. A formula whose
    // result was not saved is refused: its value is unknown, and taking it
    // as empty would skip or misread the row.
    QString Text(int row, int column) const;
    // The same, refused when longer than maxLength characters (what the
    // column that receives it holds).
    QString Text(int row, int column, int maxLength) const;
    // The cell as a number; none for an empty cell.
    std::optional<double> Number(int row, int column) const;
    // The shared text a cell of an .xlsx shows (one holding no formula), by
    // its index in the workbook, from 0 to SharedTexts() - 1; -1 for any
    // other cell. Cells of one index give one Text(): a caller reading a
    // large sheet makes what it needs of each text once.
    int SharedText(int row, int column) const;
    int SharedTexts() const;
    // A whole number from min to max; none for an empty cell.
    std::optional<qint64> WholeNumber(int row, int column, qint64 min, qint64 max) const;

    // Throws TCellRefusal: "Sheet "S", row 3, column E: ", the reason and
    // "Nothing was imported.".
    [[noreturn]] void Refuse(int row, int column, const QString &englishReason, const QString &hebrewReason) const;
    // The cell as the user finds it: sheet (when the workbook names it),
    // row and column, in the program's language.
    QString CellName(int row, int column) const;

    // The rule for a number written as text: finite and of at most 15
    // digits before the point; false otherwise (value is then undefined).
    static bool ParseNumber(const QString &text, double &value);
    // The largest magnitude a number may reach (15 digits): the bound typed
    // numbers keep too.
    static constexpr double MaxMagnitude = MaxNumberMagnitude;
    // The rows an import takes at most, by the setting.
    static int RowLimit();

private:
    // The cell's text, trimmed (and, of an .xlsx, its type as stored).
    QString raw(int row, int column, QString *type = nullptr) const;

    std::unique_ptr<TXlsxReader> m_xlsx;
    std::unique_ptr<TXlsReader> m_xls;
    QString m_name;
};
