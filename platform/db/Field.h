#pragma once

#include "FieldType.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;

enum class TFieldKind { fkData, fkCalculated, fkLookup };

// One column of a dataset: its declaration (name in the declared spelling,
// type, size, label, format, flags) and typed access to the value of the
// dataset's current record. Fields belong to their dataset; a field made from
// the result columns (none declared) lives until the dataset closes.
//
// Reading a Null gives an empty text, 0, False or an invalid date-time.
// Date-times are wall-clock values in Qt::UTC (WallClock.h). A float field
// refuses NaN and infinities, and a typed "1,5" (a comma only separates
// groups of three digits).
// Writing needs the dataset in edit or insert state (calculated and lookup
// fields also while calculated fields are computed); otherwise it throws.
class TField
{
public:
    TField(TDataSet *dataSet, QString fieldName, TFieldType type, int size = 0,
           TFieldKind kind = TFieldKind::fkData);
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TDataSet *DataSet() const { return m_dataSet; }
    const QString &FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    TFieldKind FieldKind() const { return m_kind; }
    int Size() const { return m_size; }
    int Index() const { return m_index; }
    bool IsDataField() const { return m_kind == TFieldKind::fkData; }
    bool IsBlob() const { return m_type == TFieldType::ftBlob || m_type == TFieldType::ftMemo; }
    bool IsNumeric() const;

    QString DisplayLabel;
    QString DisplayFormat; // Delphi-style: "#,##0.00", "dd/mm/yyyy"
    QString EditFormat;
    Qt::Alignment Alignment;
    bool ReadOnly = false;
    bool Required = false;
    bool Visible = true;
    int DisplayWidth = 0;
    QString DefaultExpression; // given as the text value of a new record

    // Lookup fields: the value of LookupResultField in the row of
    // LookupDataSet whose LookupKeyFields equal this dataset's KeyFields.
    TDataSet *LookupDataSet = nullptr;
    QString LookupKeyFields;
    QString LookupResultField;
    QString KeyFields;

    // Display and edit text handler; displayText tells which one is asked.
    std::function<void(TField &sender, QString &text, bool displayText)> OnGetText;
    std::function<void(TField &sender, const QString &text)> OnSetText;
    // Runs before a value is written; throw to refuse it.
    std::function<void(TField &sender)> OnValidate;
    // Runs after a value was written.
    std::function<void(TField &sender)> OnChange;

    QString DisplayName() const { return DisplayLabel.isEmpty() ? m_name : DisplayLabel; }

    QVariant Value() const;
    void SetValue(const QVariant &value);
    // The value before the current edit (the stored record), or what the
    // dataset reports while posting.
    QVariant OldValue() const;
    bool IsNull() const { return !Value().isValid() || Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    void SetAsString(const QString &v);
    void SetAsInteger(qint64 v) { SetValue(QVariant(v)); }
    void SetAsFloat(double v) { SetValue(QVariant(v)); }
    // Keeps the reading of v (date() and time()) as a wall-clock value, also
    // when v is a local time that daylight saving skipped; a null v is Null.
    void SetAsDateTime(const QDateTime &v);
    void SetAsBoolean(bool v) { SetValue(QVariant(v)); }

    // The text shown in a grid (OnGetText, else DisplayFormat) and the text
    // shown while editing (OnGetText, else EditFormat).
    QString DisplayText() const;
    QString Text() const;
    // Writes an edited text (OnSetText, else converted to the field's type).
    // A number field first refuses a typed number outside the bound
    // (WithinNumberBound), naming the field, whatever its handler does.
    void SetText(const QString &text);

    // The value converted to this field's type (a Null stays Null).
    QVariant Convert(const QVariant &value) const;
    // Formats a value as DisplayFormat/EditFormat asks.
    QString FormatValue(const QVariant &value, const QString &format) const;

private:
    friend class TDataSet;
    TDataSet *m_dataSet;
    QString m_name;
    TFieldType m_type;
    TFieldKind m_kind;
    int m_size;
    int m_index = -1;
};

// The bound every number a user gives keeps, typed into a field or read
// from an imported file: finite, and of at most 15 digits before the point
// (a double holds 15 significant digits exactly).
constexpr double MaxNumberMagnitude = 1e15;
bool WithinNumberBound(double value);

// A float in a Delphi-style pattern ("0.00", "#,##0.###").
QString FormatFloatPattern(const QString &pattern, double value);
// A date-time in a Delphi-style pattern ("dd/mm/yyyy hh:nn").
QString FormatDateTimePattern(const QString &pattern, const QDateTime &value);
