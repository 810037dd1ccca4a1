/*
 * Reads arithmetic and conditions from text in one pass, computing as it goes without building a
 * tree. Expression, term and factor call each other so that signs and brackets bind tightest, then
 * multiplication and division, then addition and subtraction. They share one position in the text
 * and one fault; an empty result from any of them ends the whole read. Compute, CheckForm and
 * Check each create a reader for a single use, and a set of known names switches it to checking
 * the form only.
 */
#include "Formula.h"

#include <cmath>
#include <initializer_list>

namespace {

// A recursive-descent reader. In form-only mode it reads the text and its
// names without computing (every value stands as 1 and no division fails).
class TFormulaReader
{
public:
    // Keeps a reference to the text and the bare pointers, so all of them must outlive the reader.
    TFormulaReader(const QString &text, const TFormula::TValues *values, const QSet<QString> *known)
        : m_text(text), m_values(values), m_known(known)
    {
    }

    TFormula::TResult expressionOnly()
    {
        // Trailing blanks are skipped so that finish can demand the end of the text: "1 + 2 " is
        // accepted, while "1 2" is a syntax fault.
        auto value = expression();
        skipBlanks();
        return finish(value);
    }

    // value <comparison> expression, or value BETWEEN expression AND expression.
    std::optional<bool> condition(double value)
    {
        skipBlanks();
        std::optional<bool> result;
        // Both bounds are included, so 10 meets "BETWEEN 1 AND 10"; bounds in reverse order are
        // met by no value. The first expression stops by itself before AND, which is no operator
        // to it.
        if (takeWord(QStringLiteral("BETWEEN"))) {
            const auto low = expression();
            if (!low || !takeWord(QStringLiteral("AND")))
                return std::nullopt;
            const auto high = expression();
            if (!high)
                return std::nullopt;
            result = value >= *low && value <= *high;
        } else {
            const QString op = comparison();
            if (op.isEmpty())
                return std::nullopt;
            const auto right = expression();
            if (!right)
                return std::nullopt;
            // The comparison is exact, with no tolerance: a value computed as 0.1+0.2 does not
            // meet "= 0.3".
            const double a = value, b = *right;
            if (op == QLatin1String("="))
                result = a == b;
            else if (op == QLatin1String("<>") || op == QLatin1String("!="))
                result = a != b;
            else if (op == QLatin1String("<"))
                result = a < b;
            else if (op == QLatin1String("<="))
                result = a <= b;
            else if (op == QLatin1String(">"))
                result = a > b;
            else
                result = a >= b;
        }
        skipBlanks();
        // Text left over cancels a result already reached, so "> 0 OR 1=1" gives nullopt and not
        // the answer of its first part.
        if (m_pos != m_text.size() || m_fault != TFormula::TFault::None)
            return std::nullopt;
        return result;
    }

private:
    TFormula::TResult finish(const std::optional<double> &value)
    {
        TFormula::TResult r;
        // The recorded fault comes first, because it also leaves the value empty and would
        // otherwise be reported as Syntax. NotFinite is for results that overflow, such as
        // 1E308*10.
        if (m_fault != TFormula::TFault::None) {
            r.fault = m_fault;
            r.name = m_name;
            return r;
        }
        if (!value || m_pos != m_text.size()) {
            r.fault = TFormula::TFault::Syntax;
            return r;
        }
        if (!std::isfinite(*value)) {
            r.fault = TFormula::TFault::NotFinite;
            return r;
        }
        r.value = value;
        return r;
    }
    void fail(TFormula::TFault fault)
    {
        if (m_fault == TFormula::TFault::None)
            m_fault = fault;
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Moves past a character only when it matches; blanks before it are consumed either way.
    bool take(std::initializer_list<char16_t> chars, QChar *which = nullptr)
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            return false;
        for (char16_t c : chars)
            if (m_text[m_pos] == QChar(c)) {
                if (which)
                    *which = m_text[m_pos];
                ++m_pos;
                return true;
            }
        return false;
    }
    bool takeWord(const QString &word)
    {
        skipBlanks();
        if (m_text.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // The word must end here: "BETWEEN(1)" is accepted, "BETWEEN1" is not.
        const qsizetype end = m_pos + word.size();
        if (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == QLatin1Char('_')))
            return false;
        m_pos = end;
        return true;
    }
    QString comparison()
    {
        skipBlanks();
        // The two-character signs are tried first; otherwise "<=5" would be taken as "<" and the
        // rest, "=5", could not be read.
        for (const char *op : {"<>", "!=", "<=", ">=", "=", "<", ">"}) {
            const QString o = QLatin1String(op);
            if (m_text.mid(m_pos, o.size()) == o) {
                m_pos += o.size();
                return o;
            }
        }
        return {};
    }
    std::optional<double> expression()
    {
        auto left = term();
        QChar op;
        // The loop works from left to right, so 10-4-3 gives 3. An operator with nothing readable
        // after it, as in "5+", makes the whole expression fail.
        while (left && take({u'+', u'-', u'\u2212'}, &op)) {
            const auto right = term();
            if (!right)
                return std::nullopt;
            left = op == QLatin1Char('+') ? *left + *right : *left - *right;
        }
        return left;
    }
    std::optional<double> term()
    {
        auto left = factor();
        QChar op;
        while (left && take({u'*', u'/', u'\u00D7', u'\u00F7'}, &op)) {
            const auto right = factor();
            if (!right)
                return std::nullopt;
            if (op == QLatin1Char('*') || op == QChar(u'\u00D7')) {
                left = *left * *right;
            } else if (formOnly()) {
                // Names stand as 1 in this mode, so 1/(:a-:b) would divide by zero although its
                // form is right.
                left = 1.0;
            } else if (*right == 0) {
                fail(TFormula::TFault::DivisionByZero);
                return std::nullopt;
            } else {
                left = *left / *right;
            }
        }
        return left;
    }
    std::optional<double> factor()
    {
        // Every bracket and sign recurses through here, so the limit bounds the call stack. Deeper
        // nesting sets no fault of its own and comes out as Syntax.
        if (++m_depth > 200)
            return std::nullopt;
        std::optional<double> value;
        QChar sign;
        if (take({u'+', u'-', u'\u2212'}, &sign)) {
            // The sign takes the next factor only: -2*3 is (-2)*3, and 2*-3 and --2 are read as
            // well.
            value = factor();
            if (value && sign != QLatin1Char('+'))
                value = -*value;
        } else if (take({u'('})) {
            value = expression();
            if (value && !take({u')'}))
                value = std::nullopt;
        } else if (take({u':'})) {
            value = name();
        } else {
            value = number();
        }
        --m_depth;
        return value;
    }
    std::optional<double> name()
    {
        // The name follows its colon directly.
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        // Lookup uses the lower-case form, while m_name keeps the spelling of the text for the
        // message.
        const QString key = m_text.mid(start, m_pos - start).toLower();
        if (formOnly()) {
            if (m_known && !m_known->contains(key)) {
                m_name = m_text.mid(start, m_pos - start);
                fail(TFormula::TFault::UnknownName);
                return std::nullopt;
            }
            return 1.0;
        }
        const auto found = m_values ? m_values->constFind(key) : TFormula::TValues::const_iterator();
        if (!m_values || found == m_values->constEnd()) {
            m_name = m_text.mid(start, m_pos - start);
            fail(TFormula::TFault::UnknownName);
            return std::nullopt;
        }
        return *found;
    }
    std::optional<double> number()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        bool point = false, digits = false;
        // Accepts "5." and ".5". A second point ends the number, so "1.2.3" leaves ".3" behind and
        // fails as Syntax.
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || (!point && m_text[m_pos] == QLatin1Char('.')))) {
            if (m_text[m_pos] == QLatin1Char('.'))
                point = true;
            else
                digits = true;
            ++m_pos;
        }
        if (!digits) {
            m_pos = start;
            return std::nullopt;
        }
        // An exponent ("1.5E3") as the database would read it.
        if (m_pos < m_text.size() && (m_text[m_pos] == QLatin1Char('e') || m_text[m_pos] == QLatin1Char('E'))) {
            // The exponent is consumed only when digits follow: 2E3 is 2000, but "2E" stops before
            // the E and the leftover letter fails the text.
            qsizetype p = m_pos + 1;
            if (p < m_text.size() && (m_text[p] == QLatin1Char('+') || m_text[p] == QLatin1Char('-')))
                ++p;
            const qsizetype digitsStart = p;
            while (p < m_text.size() && m_text[p].isDigit())
                ++p;
            if (p > digitsStart)
                m_pos = p;
        }
        bool ok = false;
        const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    bool formOnly() const { return m_known != nullptr; }

    const QString &m_text;
    const TFormula::TValues *m_values;
    const QSet<QString> *m_known;
    qsizetype m_pos = 0;
    int m_depth = 0;
    TFormula::TFault m_fault = TFormula::TFault::None;
    QString m_name;
};

// Names that differ only in letter case fall together here; one value remains, and the hash order
// decides which.
TFormula::TValues lowerKeys(const TFormula::TValues &values)
{
    TFormula::TValues lower;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        lower.insert(it.key().toLower(), it.value());
    return lower;
}

} // namespace

TFormula::TResult TFormula::Compute(const QString &text, const TValues &values)
{
    const TValues lower = lowerKeys(values);
    return TFormulaReader(text, &lower, nullptr).expressionOnly();
}

std::optional<double> TFormula::Evaluate(const QString &text, const TValues &values)
{
    return Compute(text, values).value;
}

TFormula::TResult TFormula::CheckForm(const QString &text, const QSet<QString> &known)
{
    // The names in known must already be lower-case. The value is dropped afterwards because it
    // was computed from ones.
    TResult r = TFormulaReader(text, nullptr, &known).expressionOnly();
    r.value.reset();
    return r;
}

std::optional<bool> TFormula::Check(double value, const QString &condition)
{
    // The empty set of values turns any ":Name" in a condition into a fault, so Check gives
    // nullopt for it.
    const TValues none;
    return TFormulaReader(condition, &none, nullptr).condition(value);
}
