#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// The expressions of report expression items: numbers, 'texts', field
// references (Field or DataSet.Field), + - * / and parentheses, and the
// functions SUM, COUNT, AVERAGE, MIN, MAX (aggregates over the records the
// report printed since the last reset), FORMATNUMERIC('#,##0.00', x) and
// STR(x). Function and field names ignore case. A malformed text throws
// NukError when it is parsed.
class TReportExpression
{
public:
    // Reads a field of the current record: an invalid QVariant for Null.
    using FieldReader = std::function<QVariant(const QString &dataSet, const QString &field)>;

    TReportExpression();
    explicit TReportExpression(const QString &text);
    ~TReportExpression();
    TReportExpression(TReportExpression &&) noexcept;
    TReportExpression &operator=(TReportExpression &&) noexcept;

    const QString &Text() const { return m_text; }
    bool IsEmpty() const { return !m_root; }
    bool HasAggregates() const;

    // Adds the current record to every aggregate.
    void Accumulate(const FieldReader &reader);
    // Empties every aggregate.
    void Reset();
    QVariant Evaluate(const FieldReader &reader) const;

    struct Node;

private:
    QString m_text;
    std::unique_ptr<Node> m_root;
};
