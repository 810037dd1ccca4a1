// The first sheet of an imported workbook and the rule its cells are read by.
#include "ImportSheet.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "platform/office/XlsReader.h"
#include "platform/office/XlsxReader.h"

#include <QFileInfo>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A cell's text quoted in a message: enough to find it, never a whole
// megabyte.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + (text.size() > 30 ? text.left(30) + QStringLiteral("…") : text) + QLatin1Char('"');
}

QString columnLetters(int column)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

} // namespace

TCellRefusal::TCellRefusal(int row, int column, const QString &text)
    : NukError(QStringLiteral("NukExc_") + QString(text).replace(QLatin1Char('_'), QLatin1Char('-'))), Row(row),
      Column(column), Text(text)
{
}

int TImportSheet::RowLimit()
{
    const int limit = NukSettings::value(QStringLiteral("Import"), QStringLiteral("MaxRows"), 200000).toInt();
    return limit > 0 ? limit : 200000;
}

TImportSheet::TImportSheet(const QString &path)
{
    const int limit = RowLimit();
    bool past = false;
    if (QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
        m_xls = std::make_unique<TXlsReader>(path, limit);
        m_name = m_xls->SheetName();
        past = m_xls->PastRowLimit();
    } else {
        m_xlsx = std::make_unique<TXlsxReader>(path, limit, TXlsxReader::Content::ValuesOnly);
        m_name = m_xlsx->SheetName();
        past = m_xlsx->PastRowLimit();
    }
    if (past) {
        m_xls.reset();
        m_xlsx.reset();
        const QString n = QLocale(QLocale::English).toString(limit);
        throw TCellRefusal(
            0, 0,
            LangText(QStringLiteral("Sheet \"%1\" has more than %2 rows: an import takes at most %2 (the setting "
                                    "Import/MaxRows). Nothing was imported; split the file, or ask the administrator "
                                    "to raise the limit.")
                         .arg(m_name, n),
                     QStringLiteral("בגליון \"%1\" יותר מ-%2 שורות: קליטה מקבלת עד %2 שורות (ההגדרה Import/MaxRows). "
                                    "לא נקלט דבר; יש לפצל את הקובץ, או לבקש ממנהל המערכת להגדיל את המגבלה.")
                         .arg(m_name, n)));
    }
}

TImportSheet::~TImportSheet() = default;

int TImportSheet::MaxRow() const
{
    return m_xlsx ? m_xlsx->MaxRow() : m_xls->MaxRow();
}

int TImportSheet::MaxColumn() const
{
    return m_xlsx ? m_xlsx->MaxColumn() : m_xls->MaxColumn();
}

QString TImportSheet::CellName(int row, int column) const
{
    // A workbook that does not name its sheet has only the one.
    if (m_name.isEmpty())
        return LangText(QStringLiteral("row %1, column %2").arg(row).arg(columnLetters(column)),
                        QStringLiteral("שורה %1, עמודה %2").arg(row).arg(columnLetters(column)));
    return LangText(QStringLiteral("sheet \"%1\", row %2, column %3").arg(m_name).arg(row).arg(columnLetters(column)),
                    QStringLiteral("גליון \"%1\", שורה %2, עמודה %3").arg(m_name).arg(row).arg(columnLetters(column)));
}

void TImportSheet::Refuse(int row, int column, const QString &englishReason, const QString &hebrewReason) const
{
    // Every import reads the whole sheet before it writes: a refused cell
    // leaves everything as it was, and the message says so.
    const QString where = CellName(row, column);
    throw TCellRefusal(row, column,
                       where.left(1).toUpper() + where.mid(1) + QStringLiteral(": ")
                           + LangText(englishReason + QStringLiteral(" Nothing was imported."),
                                      hebrewReason + QStringLiteral(" לא נקלט דבר.")));
}

QString TImportSheet::raw(int row, int column, QString *type) const
{
    if (m_xls)
        return m_xls->Value(row, column).trimmed();
    const TXlsxReader::Cell cell = m_xlsx->CellAt(row, column);
    if (type)
        *type = cell.Type;
    if (cell.HasFormula && cell.Value.isEmpty() && cell.Type != QLatin1String("str"))
        Refuse(row, column,
               QStringLiteral("the result of its formula is not saved in the file. Save the workbook in the "
                              "spreadsheet program first."),
               QStringLiteral("תוצאת הנוסחה שבתא לא נשמרה בקובץ. יש לשמור את הקובץ בתוכנת הגיליון האלקטרוני "
                              "תחילה."));
    return cell.Value.trimmed();
}

QString TImportSheet::Text(int row, int column) const
{
    return raw(row, column);
}

QString TImportSheet::Text(int row, int column, int maxLength) const
{
    const QString text = raw(row, column);
    if (text.size() > maxLength)
        Refuse(row, column, QStringLiteral("%1 is longer than %2 characters.").arg(quoted(text)).arg(maxLength),
               QStringLiteral("%1 ארוך מ-%2 תווים.").arg(quoted(text)).arg(maxLength));
    return text;
}

namespace {

// A number written plainly ("-12.5", "3E-2": a sign only before the
// exponent or as a leading minus, digits on both sides of any point) read
// at once: a large sheet holds millions of them. The value is the correctly
// rounded one, as the general reading gives it; a text of any other form,
// or one whose value is no normal number (past the range, or below it but
// not zero), is left to the general reading.
bool plainNumber(QStringView text, double &value)
{
    constexpr qsizetype kLongest = 40;
    const qsizetype n = text.size();
    if (n == 0 || n > kLongest)
        return false;
    char ascii[kLongest];
    qsizetype i = 0;
    bool nonZero = false;
    const auto digits = [&] {
        const qsizetype from = i;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            ascii[i] = char(text[i].unicode());
            nonZero = nonZero || ascii[i] != '0';
        }
        return i > from;
    };
    if (text[0] == u'-') {
        ascii[0] = '-';
        i = 1;
    }
    if (!digits())
        return false;
    if (i < n && text[i] == u'.') {
        ascii[i++] = '.';
        if (!digits())
            return false;
    }
    const bool mantissaNonZero = nonZero;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii[i++] = 'e';
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            ascii[i] = char(text[i].unicode());
            ++i;
        }
        if (!digits())
            return false;
    }
    if (i != n)
        return false;
    const auto [end, error] = std::from_chars(ascii, ascii + n, value);
    if (error != std::errc() || end != ascii + n)
        return false;
    return mantissaNonZero ? std::fabs(value) >= std::numeric_limits<double>::min() && std::isfinite(value)
                           : value == 0;
}

} // namespace

bool TImportSheet::ParseNumber(const QString &text, double &value)
{
    const QString trimmed = text.trimmed();
    bool ok = plainNumber(trimmed, value);
    if (!ok)
        value = trimmed.toDouble(&ok);
    return ok && WithinNumberBound(value);
}

int TImportSheet::SharedText(int row, int column) const
{
    return m_xlsx ? m_xlsx->SharedIndex(row, column) : -1;
}

int TImportSheet::SharedTexts() const
{
    return m_xlsx ? m_xlsx->SharedCount() : 0;
}

std::optional<double> TImportSheet::Number(int row, int column) const
{
    if (m_xlsx) {
        // A number written plainly, read where it is kept: no copy of a
        // million cells' texts. Anything else (a formula without its
        // result, a Boolean, any other text, a number past the bound) is
        // judged below as it always was.
        QStringView value, type;
        bool formula = false;
        if (!m_xlsx->Peek(row, column, value, type, formula))
            return std::nullopt;
        value = value.trimmed();
        double number = 0;
        if (!value.isEmpty() && type != QLatin1String("b") && plainNumber(value, number) && WithinNumberBound(number))
            return number;
    }
    QString type;
    const QString text = raw(row, column, &type);
    if (text.isEmpty())
        return std::nullopt;
    if (m_xlsx) {
        // A Boolean is stored as 1 or 0: read as a number it would pass.
        if (type == QLatin1String("b")) {
            const QString word = text == QLatin1String("0") ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
            Refuse(row, column, QStringLiteral("%1 is not a number.").arg(word),
                   QStringLiteral("%1 אינו מספר.").arg(word));
        }
    }
    double value = 0;
    if (ParseNumber(text, value))
        return value;
    bool ok = false;
    value = text.toDouble(&ok);
    if (ok && std::isfinite(value))
        Refuse(row, column,
               QStringLiteral("%1 is too large: a number holds at most 15 digits before the point.").arg(quoted(text)),
               QStringLiteral("%1 גדול מדי: מספר מכיל עד 15 ספרות לפני הנקודה.").arg(quoted(text)));
    Refuse(row, column, QStringLiteral("%1 is not a number.").arg(quoted(text)),
           QStringLiteral("%1 אינו מספר.").arg(quoted(text)));
}

std::optional<qint64> TImportSheet::WholeNumber(int row, int column, qint64 min, qint64 max) const
{
    const std::optional<double> value = Number(row, column);
    if (!value)
        return std::nullopt;
    if (*value != std::floor(*value) || *value < double(min) || *value > double(max))
        Refuse(row, column,
               QStringLiteral("%1 is not a whole number from %2 to %3.").arg(quoted(Text(row, column))).arg(min).arg(max),
               QStringLiteral("%1 אינו מספר שלם בין %2 ל-%3.").arg(quoted(Text(row, column))).arg(min).arg(max));
    return qint64(*value);
}
