/*
 * Converts, stores and formats the value of one column of a dataset. A field keeps no value
 * itself: reads and writes go to the dataset by the field's index, and SetValue first passes its
 * value through Convert, which settles the type the column stores. Typed text comes in through
 * SetTypedText, which checks a number's size, hands the text to OnSetText or SetAsString, and
 * rewords a refusal for the user. Text to show or edit comes from OnGetText when it is set, else
 * from FormatValue and the two pattern functions.
 */
#include "Field.h"
#include "FieldText.h"

#include "DataSet.h"
#include "WallClock.h"
#include "platform/base/NukError.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// How a refusal names a field or a grid's column: on one line, and without
// '_' ("nuk_<English>_<Hebrew>": the error translation shows the half of
// the interface language, so neither half may hold '_').
QString shownName(const QString &name)
{
    QString shown = name.simplified();
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return shown;
}

// A float field holds numbers only: NaN or an infinity would be written and
// then fail every later post of the row (no condition matches it).
double finiteOrThrow(const QString &name, double value)
{
    if (std::isfinite(value))
        return value;
    const QString shown = std::isnan(value) ? QStringLiteral("NaN")
                                            : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    // Both values go in through one two-argument arg() call, which fills the places in a single
    // pass: a "%2" inside the name stays plain text.
    throw NukError(QStringLiteral("nuk_%1: %2 is not a number; enter a finite number_%1: %2 אינו מספר; יש להזין מספר סופי")
                       .arg(shownName(name), shown));
}

// A text the field's type cannot read. Its message is the raw one the
// error translation knows; a typed text (SetText) is refused instead naming
// the field or the column it was typed into.
class TUnreadableText : public NukError
{
public:
    // The kind is the row index into the texts of refuseTyped, so both must keep the same order; a
    // new kind needs its row there.
    enum Kind { kWholeNumber, kNumber, kDate };
    TUnreadableText(const TField &field, Kind kind, const QString &message)
        : NukError(message), Field(&field), What(kind)
    {
    }
    // The field whose Convert threw. SetTypedText compares this address with its own field to tell
    // whose text was refused; the error does not own the field.
    const TField *Field;
    Kind What;
};

// Throws the two-language refusal for an unreadable typed text, the name standing in both halves.
// It is a plain NukError, so an outer SetTypedText does not reword it again.
[[noreturn]] void refuseTyped(TUnreadableText::Kind kind, const QString &name)
{
    static const char *const texts[][2] = {
        {"enter a whole number only", "יש להזין מספר שלם בלבד"},
        {"enter a number only", "יש להזין מספר בלבד"},
        {"wrong date format", "פורמט שגוי"},
    };
    throw NukError(QStringLiteral("nuk_%1: %2_%1: %3")
                       .arg(shownName(name), QLatin1String(texts[kind][0]), QString::fromUtf8(texts[kind][1])));
}

// A typed number. A comma is a thousands separator only where it separates
// well-formed groups of three digits ("1,234.5"); "1,5" is refused rather
// than read as 15.
bool parseFloatText(QString text, double &value)
{
    // The pattern has no exponent, so "1,234e3" is refused while "1234e3" is read. "1,234.5"
    // matches, loses its comma and gives 1234.5; "1,23" fails because its last group has two
    // digits.
    if (text.contains(QLatin1Char(','))) {
        static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
        if (!grouped.match(text).hasMatch())
            return false;
        text.remove(QLatin1Char(','));
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

// A typed number outside the bound is refused before anything is written:
// 1e20 would be stored as it stands, and a 20-digit quantity would keep
// only its first 15 digits.
void checkTypedNumber(const QString &name, const QString &text)
{
    double value = 0;
    // Text that is no number passes here without an error: an OnSetText handler may still
    // understand it, and otherwise Convert refuses it.
    if (!parseFloatText(text.trimmed(), value) || WithinNumberBound(value))
        return;
    finiteOrThrow(name, value);
    const QString typed = text.trimmed();
    throw NukError(QStringLiteral("nuk_%1: %2 is too large: a number holds at most 15 digits before the point"
                                  "_%1: %2 גדול מדי: מספר מכיל עד 15 ספרות לפני הנקודה")
                       .arg(shownName(name), typed));
}

} // namespace

// The bound is exclusive: a value equal to MaxNumberMagnitude is already outside, and so are NaN
// and both infinities. The sign does not matter.
bool WithinNumberBound(double value)
{
    return std::isfinite(value) && std::fabs(value) < MaxNumberMagnitude;
}

TField::TField(TDataSet *dataSet, QString fieldName, TFieldType type, int size, TFieldKind kind)
    : m_dataSet(dataSet), m_name(std::move(fieldName)), m_type(type), m_kind(kind), m_size(size)
{
    // IsNumeric reads m_type, so this has to run after the initializer list has set it.
    Alignment = (IsNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

bool TField::IsNumeric() const
{
    switch (m_type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return true;
    default:
        return false;
    }
}

QVariant TField::Value() const
{
    return m_dataSet->fieldValue(m_index);
}

// Convert runs before the dataset is touched, so a value it refuses throws and leaves the stored
// one as it was.
void TField::SetValue(const QVariant &value)
{
    m_dataSet->setFieldValue(m_index, Convert(value));
}

QVariant TField::OldValue() const
{
    return m_dataSet->GetOldValue(m_index);
}

// Gives the one form a field type stores: qint64, double, bool, QDateTime, bytes or text. Null
// comes back as an invalid QVariant. Blank text becomes null for numbers, booleans and dates, but
// stays text in a text field. Text that cannot be read as a number or date throws TUnreadableText.
QVariant TField::Convert(const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    bool ok = true;
    switch (m_type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            // The whole text must be an integer: "12.5" is refused here, although a double 12.5 is
            // rounded below.
            const qint64 n = t.toLongLong(&ok);
            if (!ok)
                throw TUnreadableText(*this, TUnreadableText::kWholeNumber,
                                      QStringLiteral("'%1' is not a valid integer value").arg(t));
            return QVariant(n);
        }
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The finite check comes first
        // because llround has no defined result for NaN or an infinity.
        if (v.typeId() == QMetaType::Double)
            return QVariant(qint64(std::llround(finiteOrThrow(DisplayName(), v.toDouble()))));
        return QVariant(v.toLongLong());
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        if (v.typeId() == QMetaType::QString) {
            QString t = v.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            double d = 0;
            if (!parseFloatText(t, d))
                throw TUnreadableText(*this, TUnreadableText::kNumber,
                                      QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
            // parseFloatText accepts "inf" and "nan", so a text that was read still needs the
            // finite check.
            return QVariant(finiteOrThrow(DisplayName(), d));
        }
        return QVariant(finiteOrThrow(DisplayName(), v.toDouble()));
    }
    case TFieldType::ftBoolean:
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed().toLower();
            if (t.isEmpty())
                return QVariant();
            // Any other text, such as "yes", is false rather than an error.
            return QVariant(t == QLatin1String("1") || t == QLatin1String("true"));
        }
        return QVariant(v.toLongLong() != 0 || v.toBool());
    case TFieldType::ftDateTime:
    case TFieldType::ftDate: {
        // Wall-clock values (see WallClock.h): never through the local zone.
        if (v.typeId() == QMetaType::QDate)
            return QVariant(WallClock(v.toDate()));
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            const QDateTime dt = ParseWallClock(t);
            if (!dt.isValid())
                throw TUnreadableText(*this, TUnreadableText::kDate,
                                      QStringLiteral("'%1' is not a valid date and time").arg(t));
            return QVariant(dt);
        }
        // Other types go through toDateTime; one that yields no valid date becomes null, whereas
        // unreadable text throws above.
        const QDateTime dt = ToWallClock(v.toDateTime());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case TFieldType::ftBlob:
        return QVariant(v.toByteArray());
    default:
        return QVariant(v.toString());
    }
}

void TField::SetAsDateTime(const QDateTime &v)
{
    const QDateTime wall = ToWallClock(v);
    SetValue(wall.isValid() ? QVariant(wall) : QVariant());
}

// Null gives an empty string, so it looks the same as an empty text. The display and edit formats
// play no part here.
QString TField::AsString() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return QString();
    if (m_type == TFieldType::ftBoolean)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QDateTime)
        return FormatDateTimePattern(QString(), v.toDateTime());
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3", not
    // "0.30000000000000004".
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Rounds a double as Convert does, halves away from zero. Null reads as 0.
qint64 TField::AsInteger() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

double TField::AsFloat() const { return Value().toDouble(); }
QDateTime TField::AsDateTime() const { return Value().toDateTime(); }
bool TField::AsBoolean() const
{
    const QVariant v = Value();
    // A stored text is true only when it is exactly "1"; QVariant's own toBool would take nearly
    // any non-empty text as true.
    return v.typeId() == QMetaType::QString ? v.toString() == QLatin1String("1") : v.toBool();
}
QByteArray TField::AsBytes() const { return Value().toByteArray(); }

// Text fields keep an empty string as a value of its own; in the other types it means null. For a
// blob that is decided only here, since Convert would turn the empty text into empty bytes.
void TField::SetAsString(const QString &v)
{
    if (m_type == TFieldType::ftString || m_type == TFieldType::ftMemo || m_type == TFieldType::ftUnknown)
        SetValue(QVariant(v));
    else
        SetValue(v.isEmpty() ? QVariant() : QVariant(v));
}

// The format applies to numbers and dates and is ignored for the other types. Without one, floats
// show up to 15 significant digits and dates take the default of FormatDateTimePattern.
QString TField::FormatValue(const QVariant &v, const QString &format) const
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (m_type) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        if (!format.isEmpty())
            return FormatFloatPattern(format, v.toDouble());
        return QString::number(v.toDouble(), 'g', 15);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        if (!format.isEmpty())
            return FormatFloatPattern(format, double(v.toLongLong()));
        return QString::number(v.toLongLong());
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        return FormatDateTimePattern(format, v.toDateTime());
    case TFieldType::ftBoolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftBlob:
        return QStringLiteral("(BLOB)");
    default:
        return v.toString();
    }
}

// A handler replaces the formatting entirely: DisplayFormat is not applied to its text, and text
// it leaves untouched shows as empty. The last argument is true for display and false for editing,
// as in Text().
QString TField::DisplayText() const
{
    QString text;
    if (OnGetText) {
        OnGetText(const_cast<TField &>(*this), text, true);
        return text;
    }
    return FormatValue(Value(), DisplayFormat);
}

QString TField::Text() const
{
    QString text;
    if (OnGetText) {
        OnGetText(const_cast<TField &>(*this), text, false);
        return text;
    }
    return FormatValue(Value(), EditFormat);
}

void TField::SetText(const QString &text)
{
    SetTypedText(*this, text, QString());
}

// Stores a text the user typed. A non-blank shownAs, such as a column's title, names the field in
// refusals; otherwise the field's own name or label does.
void SetTypedText(TField &field, const QString &text, const QString &shownAs)
{
    const bool column = !shownAs.trimmed().isEmpty();
    // The size check runs before OnSetText, so a handler of a numeric field never sees a readable
    // number outside the bound.
    if (field.IsNumeric())
        checkTypedNumber(column ? shownAs : field.DisplayName(), text);
    try {
        if (field.OnSetText)
            field.OnSetText(field, text);
        else
            field.SetAsString(text);
    } catch (const TUnreadableText &e) {
        // A field known by its database name alone keeps the plain
        // refusal: a user never reads that name.
        const QString name = column ? shownAs : field.DisplayLabel;
        // An OnSetText handler may write to other fields. When one of those refuses its value, the
        // raw error passes on, as naming this field would blame the wrong one.
        if (e.Field != &field || name.trimmed().isEmpty())
            throw;
        refuseTyped(e.What, name);
    }
}

// Formats a number by a pattern of '0', '#', ',' and '.'. With "#,##0.00##", -1234.5 is first
// written without its sign to four decimals, "1234.5000", then cut to the two required ones,
// "1234.50", then grouped, "1,234.50", and last gets its sign back: "-1,234.50".
QString FormatFloatPattern(const QString &pattern, double value)
{
    // Sections for negative values ("#,##0;(#,##0)") are rare here: the
    // first section serves all values.
    const QString p = pattern.section(QLatin1Char(';'), 0, 0);
    const int dot = p.indexOf(QLatin1Char('.'));
    int minDec = 0;
    int maxDec = 0;
    if (dot >= 0) {
        // Each '0' is a decimal that is always written, each '#' one written only when needed.
        // Counting stops at the first other character.
        for (int i = dot + 1; i < p.size(); ++i) {
            if (p[i] == QLatin1Char('0')) {
                ++minDec;
                ++maxDec;
            } else if (p[i] == QLatin1Char('#')) {
                ++maxDec;
            } else {
                break;
            }
        }
    }
    // A comma anywhere before the point turns on grouping by threes; its position does not matter.
    const bool thousands = p.left(dot < 0 ? p.size() : dot).contains(QLatin1Char(','));
    QString digits = QString::number(std::abs(value), 'f', maxDec);
    if (maxDec > minDec) {
        int keep = digits.size();
        const int point = digits.indexOf(QLatin1Char('.'));
        while (keep > point + 1 + minDec && digits[keep - 1] == QLatin1Char('0'))
            --keep;
        // With no required decimals the point itself may be left last: 12 under "0.##" goes from
        // "12.00" to "12." and then to "12".
        if (keep == point + 1)
            --keep;
        digits.truncate(keep);
    }
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString frac = digits.contains(QLatin1Char('.')) ? digits.section(QLatin1Char('.'), 1) : QString();
    if (thousands) {
        // Working from the right keeps the positions still to come valid: "1234567" becomes
        // "1234,567", then "1,234,567". Stopping at 0 avoids a leading comma.
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    }
    // "#" before the point hides a zero integer part when the pattern has no
    // '0' there: "#,###" writes nothing at all for a value that rounds to 0.
    const QString intPattern = p.left(dot < 0 ? p.size() : dot);
    if (intPart == QLatin1String("0") && !intPattern.contains(QLatin1Char('0')))
        intPart.clear();
    QString out = intPart;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    // The sign is written only when a nonzero digit is left to see: -0.004 under "0.00" gives
    // "0.00", not "-0.00".
    const bool negative = value < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QLatin1Char('-') + out : out;
}

// Translates the pattern letter by letter into Qt's format and lets Qt write the value. Capital
// and small letters count alike: "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy HH:mm". An invalid value
// gives an empty string.
QString FormatDateTimePattern(const QString &pattern, const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    if (pattern.isEmpty()) {
        // In the default format a time of exactly midnight is left out, so a plain date shows no
        // "00:00:00".
        if (value.time() == QTime(0, 0))
            return value.toString(QStringLiteral("dd/MM/yyyy"));
        return value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    // Delphi letters: m is month unless it follows h (then minute), n is
    // minute; Qt wants M for month and m for minute.
    QString qt;
    bool afterHour = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        if (lc == QLatin1Char('m')) {
            qt += afterHour ? QLatin1Char('m') : QLatin1Char('M');
        } else if (lc == QLatin1Char('n')) {
            qt += QLatin1Char('m');
        } else if (lc == QLatin1Char('h')) {
            qt += QLatin1Char('H');
            afterHour = true;
        } else if (lc == QLatin1Char('d') || lc == QLatin1Char('y') || lc == QLatin1Char('s')) {
            qt += lc;
            // A day or year ends the time part, so in "hh:mm dd/mm" the first "mm" is minutes and
            // the second the month. Seconds do not end it.
            if (lc != QLatin1Char('s'))
                afterHour = false;
        } else if (lc == QLatin1Char('z')) {
            qt += QLatin1Char('z');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Text in either kind of quote is copied unread, in the single quotes Qt expects.
            // Without a closing quote the rest of the pattern is the literal, and the index moves
            // to the end to stop the loop.
            const int end = pattern.indexOf(c, i + 1);
            const QString lit = pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            qt += QLatin1Char('\'') + lit + QLatin1Char('\'');
            i = end < 0 ? int(pattern.size()) : end;
        } else if (c.isLetter()) {
            // Quoted so that Qt does not take the letter for a format code: the "T" in
            // "yyyy-mm-ddThh:nn" is written as it stands.
            qt += QLatin1Char('\'') + c + QLatin1Char('\'');
        } else {
            qt += c;
        }
    }
    return value.toString(qt);
}
