/*
 * Parses a report expression into a tree of nodes with a recursive descent parser, then walks that
 * tree to gather and compute values. The aggregates keep their running totals in the nodes
 * themselves, so an expression carries its own state between records. Accumulate feeds the current
 * record into the aggregates, Evaluate reads their totals as they stand, and Reset clears them for
 * the next group. Fields outside an aggregate are read when Evaluate runs, from the reader given
 * to that call.
 */
#include "ReportExpression.h"

#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <vector>

struct TReportExpression::Node {
    // Sum to Max must stay together and in this range: isAggregate() tests the kind by its place
    // in the order.
    enum Kind { Number, String, FieldRef, Neg, Add, Sub, Mul, Div, Sum, Count, Average, Min, Max, FormatNumeric, Str };
    Kind kind = Number;
    double number = 0;
    QString text;    // string literal; FieldRef: the field
    QString dataSet; // FieldRef: the dataset before the dot
    std::vector<std::unique_ptr<Node>> args;
    // aggregate state
    double total = 0;
    qint64 count = 0;
    // Tells a first value from a later one. MIN over 5 and 8 would give 0 if it started from the
    // cleared total.
    bool any = false;

    bool isAggregate() const { return kind >= Sum && kind <= Max; }
};

namespace {
using Node = TReportExpression::Node;

// Null, and a value that does not convert, count as 0, so arithmetic on a record with gaps still
// yields a number.
double toNumber(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// One method per precedence level: expr() handles + and -, term() handles * and /, factor() the
// rest. Each takes its operands from the level below, which makes * bind tighter than +.
class Parser
{
public:
    explicit Parser(const QString &text) : m_s(text) {}

    std::unique_ptr<Node> parse()
    {
        auto n = expr();
        skip();
        // Text left after a complete expression is an error: "1 2" stops after the 1 and fails
        // here.
        if (m_pos != m_s.size())
            fail();
        return n;
    }

private:
    [[noreturn]] void fail() const
    {
        throw NukError(QStringLiteral("Invalid report expression: ") + m_s);
    }
    void skip()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
    }
    // Skips blanks even when the character does not match, so a failed eat() can still move m_pos.
    // It stays at the next non-blank character, where the following test looks.
    bool eat(QChar c)
    {
        skip();
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    static std::unique_ptr<Node> binary(Node::Kind k, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = k;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }
    std::unique_ptr<Node> expr()
    {
        auto n = term();
        // The tree so far becomes the left operand, which groups from the left: 10-3-2 is (10-3)-2
        // = 5, not 9.
        for (;;) {
            if (eat(QLatin1Char('+')))
                n = binary(Node::Add, std::move(n), term());
            else if (eat(QLatin1Char('-')))
                n = binary(Node::Sub, std::move(n), term());
            else
                return n;
        }
    }
    std::unique_ptr<Node> term()
    {
        auto n = factor();
        for (;;) {
            if (eat(QLatin1Char('*')))
                n = binary(Node::Mul, std::move(n), factor());
            else if (eat(QLatin1Char('/')))
                n = binary(Node::Div, std::move(n), factor());
            else
                return n;
        }
    }
    QString identifier()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_s.size() && (m_s[m_pos].isLetterOrNumber() || m_s[m_pos] == QLatin1Char('_')))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }
    std::unique_ptr<Node> factor()
    {
        skip();
        if (m_pos >= m_s.size())
            fail();
        auto n = std::make_unique<Node>();
        const QChar c = m_s[m_pos];
        if (eat(QLatin1Char('('))) {
            n = expr();
            if (!eat(QLatin1Char(')')))
                fail();
            return n;
        }
        // The minus takes just the next factor, so -2*3 is (-2)*3, and 2--3 reads as 2-(-3) = 5.
        if (eat(QLatin1Char('-'))) {
            n->kind = Node::Neg;
            n->args.push_back(factor());
            return n;
        }
        if (c == QLatin1Char('\'')) {
            ++m_pos;
            QString s;
            for (;;) {
                if (m_pos >= m_s.size())
                    fail();
                if (m_s[m_pos] == QLatin1Char('\'')) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's. A
                    // single one ends it.
                    if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == QLatin1Char('\'')) {
                        s += QLatin1Char('\'');
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                s += m_s[m_pos++];
            }
            n->kind = Node::String;
            n->text = s;
            return n;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            const qsizetype start = m_pos;
            while (m_pos < m_s.size() && (m_s[m_pos].isDigit() || m_s[m_pos] == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            n->number = m_s.mid(start, m_pos - start).toDouble(&ok);
            if (!ok)
                fail();
            return n;
        }
        const QString name = identifier();
        if (name.isEmpty())
            fail();
        if (eat(QLatin1Char('('))) {
            static const std::pair<const char *, Node::Kind> functions[] = {
                {"SUM", Node::Sum}, {"COUNT", Node::Count}, {"AVERAGE", Node::Average},
                {"MIN", Node::Min}, {"MAX", Node::Max}, {"FORMATNUMERIC", Node::FormatNumeric},
                {"STR", Node::Str}};
            bool known = false;
            for (const auto &[fn, kind] : functions) {
                if (name.compare(QLatin1String(fn), Qt::CaseInsensitive) == 0) {
                    n->kind = kind;
                    known = true;
                }
            }
            if (!known)
                fail();
            skip();
            if (!eat(QLatin1Char(')'))) {
                do {
                    n->args.push_back(expr());
                } while (eat(QLatin1Char(',')));
                if (!eat(QLatin1Char(')')))
                    fail();
            }
            // COUNT takes any number of arguments since it does not evaluate them. The others must
            // match exactly, because accumulate() and eval() index args without checking.
            const size_t want = n->kind == Node::FormatNumeric ? 2 : n->kind == Node::Count ? n->args.size() : 1;
            if (n->args.size() != want)
                fail();
            return n;
        }
        n->kind = Node::FieldRef;
        // The eat() above has already passed any blanks, so "Data .Field" is accepted, while
        // "Data. Field" fails because identifier() does not skip them.
        if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('.')) {
            ++m_pos;
            n->dataSet = name;
            n->text = identifier();
            if (n->text.isEmpty())
                fail();
        } else {
            n->text = name;
        }
        return n;
    }

    QString m_s;
    qsizetype m_pos = 0;
};

// Searches the whole tree, so an aggregate inside another operation, as in STR(SUM(x)), is found
// too.
bool hasAggregate(const Node &n)
{
    if (n.isAggregate())
        return true;
    for (const auto &a : n.args)
        if (hasAggregate(*a))
            return true;
    return false;
}

QVariant eval(const Node &n, const TReportExpression::FieldReader &reader);

// Walks down to the aggregates and adds one record to them. COUNT counts the record whatever its
// fields hold. For the others a Null counts as 0, so AVERAGE over 10 and Null is 10/2 = 5.
void accumulate(Node &n, const TReportExpression::FieldReader &reader)
{
    if (n.isAggregate()) {
        if (n.kind == Node::Count) {
            ++n.count;
            return;
        }
        const double v = toNumber(eval(*n.args[0], reader));
        // The first value seeds MIN and MAX, so the comparison below starts from real data.
        if (!n.any)
            n.total = (n.kind == Node::Min || n.kind == Node::Max) ? v : 0;
        switch (n.kind) {
        case Node::Min: n.total = qMin(n.total, v); break;
        case Node::Max: n.total = qMax(n.total, v); break;
        default: n.total += v; break;
        }
        ++n.count;
        n.any = true;
        return;
    }
    for (auto &a : n.args)
        accumulate(*a, reader);
}

void reset(Node &n)
{
    n.total = 0;
    n.count = 0;
    n.any = false;
    for (auto &a : n.args)
        reset(*a);
}

// Computes a node from its operands without changing any state. Aggregates return what
// accumulate() gathered and do not look at the reader.
QVariant eval(const Node &n, const TReportExpression::FieldReader &reader)
{
    auto num = [&](size_t i) { return toNumber(eval(*n.args[i], reader)); };
    switch (n.kind) {
    case Node::Number: return n.number;
    case Node::String: return n.text;
    // An empty std::function would throw when called, so without a reader the field is treated as
    // Null.
    case Node::FieldRef: return reader ? reader(n.dataSet, n.text) : QVariant();
    case Node::Neg: return -num(0);
    case Node::Add: {
        const QVariant a = eval(*n.args[0], reader);
        const QVariant b = eval(*n.args[1], reader);
        // One text operand is enough to join instead of add: 'No. ' + 7 gives "No. 7", and '1' +
        // '2' gives "12". The other operators convert texts to numbers.
        if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
            return QString(a.toString() + b.toString());
        return toNumber(a) + toNumber(b);
    }
    case Node::Sub: return num(0) - num(1);
    case Node::Mul: return num(0) * num(1);
    case Node::Div: {
        const double d = num(1);
        // A zero divisor gives 0 rather than infinity, so a ratio prints 0 when its divisor has no
        // data yet.
        return d == 0 ? 0.0 : num(0) / d;
    }
    case Node::Sum: return n.total;
    case Node::Count: return n.count;
    // Before the first record there is nothing to divide by, and the average is 0.
    case Node::Average: return n.count ? n.total / double(n.count) : 0.0;
    case Node::Min:
    case Node::Max: return n.total;
    case Node::FormatNumeric: {
        const QString pattern = eval(*n.args[0], reader).toString();
        const double v = num(1);
        return pattern.isEmpty() ? QString::number(v, 'g', 15) : FormatFloatPattern(pattern, v);
    }
    case Node::Str: {
        const QVariant v = eval(*n.args[0], reader);
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }
    }
    return {};
}
} // namespace

// These are defaulted here because the header just declares Node, and unique_ptr needs the
// complete type to delete it. Moving an expression takes its running totals along.
TReportExpression::TReportExpression() = default;
TReportExpression::~TReportExpression() = default;
TReportExpression::TReportExpression(TReportExpression &&) noexcept = default;
TReportExpression &TReportExpression::operator=(TReportExpression &&) noexcept = default;

TReportExpression::TReportExpression(const QString &text) : m_text(text)
{
    // Blank text is no error: there is no tree, Evaluate gives an invalid QVariant, and Accumulate
    // and Reset do nothing.
    if (!text.trimmed().isEmpty())
        m_root = Parser(text).parse();
}

bool TReportExpression::HasAggregates() const
{
    return m_root && hasAggregate(*m_root);
}

void TReportExpression::Accumulate(const FieldReader &reader)
{
    if (m_root)
        accumulate(*m_root, reader);
}

void TReportExpression::Reset()
{
    if (m_root)
        reset(*m_root);
}

QVariant TReportExpression::Evaluate(const FieldReader &reader) const
{
    return m_root ? eval(*m_root, reader) : QVariant();
}
