#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

// Arithmetic typed or stored as text, computed in the program and never
// handed to the database: numbers, + − × ÷ (also + - * /), unary signs,
// brackets and named values written ":Name". A check is a condition that
// follows a value, such as "> 0" or "BETWEEN 1 AND 10", with the
// comparisons = <> != < <= > >=.
class TFormula
{
public:
    // Names are compared without regard to letter case.
    using TValues = QHash<QString, double>;

    // What went wrong with a text, for the caller's message.
    enum class TFault { None, Syntax, UnknownName, DivisionByZero, NotFinite };
    struct TResult
    {
        std::optional<double> value;
        TFault fault = TFault::None;
        QString name; // the unknown name, for UnknownName
    };

    // The value of the text with the given named values.
    static TResult Compute(const QString &text, const TValues &values = {});
    // Shorthand: the value, or nullopt for any fault.
    static std::optional<double> Evaluate(const QString &text, const TValues &values = {});
    // The form alone, no values needed: Syntax, or UnknownName for a name
    // outside known (lower-cased), or None.
    static TResult CheckForm(const QString &text, const QSet<QString> &known);
    // Whether the value meets the condition; nullopt when the condition is
    // not one this reader understands.
    static std::optional<bool> Check(double value, const QString &condition);
};
