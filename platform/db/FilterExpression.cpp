/*
 * Compiles a filter text once into a tree of nodes and then tests rows against that tree. The
 * constructor runs the whole front end: tokenize cuts the text into tokens, and Parser turns them
 * into nodes by recursive descent, so a syntax error is thrown there and not while rows are being
 * read. matches hands the root to eval, which walks the tree and fetches field values through the
 * caller's function. Evaluation leaves the tree unchanged, so one expression serves any number of
 * rows.
 */
#include "FilterExpression.h"

#include "WallClock.h"
#include "platform/base/NukError.h"

#include <QDateTime>
#include <vector>

// The kind decides which members carry meaning: And and Or use left and right, Not uses left
// alone, the two null tests use field, and Compare uses field, op and literal. A Compare literal
// is either a QString or a double, and compareValues chooses its method by that.
struct FilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull, IsNotNull } kind;
    std::unique_ptr<Node> left, right;
    QString field;
    QString op;
    QVariant literal;
};

namespace {

// For a String the text is the content without its quotes, and for a bracketed name it is the part
// between the brackets.
struct Token {
    enum Type { Ident, String, Number, Op, LParen, RParen, End } type;
    QString text;
};

// Example: "Qty >= 5" gives Ident "Qty", Op ">=", Number "5" and End.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            out.push_back({Token::LParen, QStringLiteral("(")});
            ++i;
        } else if (c == QLatin1Char(')')) {
            out.push_back({Token::RParen, QStringLiteral(")")});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString v;
            ++i;
            // A doubled quote stands for one quote, so the next character is looked at before a
            // quote may close the text: 'it''s' yields it's.
            for (;;) {
                if (i >= n)
                    throw NukError(QStringLiteral("Unterminated string in filter: ") + s);
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        v += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                v += s[i++];
            }
            out.push_back({Token::String, v});
        } else if (c == QLatin1Char('[')) {
            // All characters up to the next closing bracket belong to the name, which lets a field
            // name contain spaces.
            const int end = s.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                throw NukError(QStringLiteral("Unterminated field name in filter: ") + s);
            out.push_back({Token::Ident, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && s[i + 1].isDigit())) {
            // A minus gets here only with a digit right behind it; there is no arithmetic, so a
            // minus standing elsewhere is refused as an invalid character.
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Token::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // The dot counts as part of the name, so a qualified name such as t.Qty stays one
            // token.
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Token::Ident, s.mid(i, j - i)});
            i = j;
        } else if (QStringLiteral("=<>!").contains(c)) {
            int j = i + 1;
            if (j < n && QStringLiteral("=>").contains(s[j]))
                ++j;
            out.push_back({Token::Op, s.mid(i, j - i)});
            i = j;
        } else {
            throw NukError(QStringLiteral("Invalid character in filter: ") + s);
        }
    }
    // The parser relies on this closing token: it can look at the current token without a bounds
    // check, and wherever it takes End it fails at once.
    out.push_back({Token::End, QString()});
    return out;
}

class Parser
{
public:
    Parser(const QString &text) : m_text(text), m_tokens(tokenize(text)) {}

    std::unique_ptr<FilterExpression::Node> parse()
    {
        auto node = orExpr();
        // Without this check a text such as "a = 1 b = 2" would be accepted and its second half
        // ignored.
        if (peek().type != Token::End)
            fail();
        return node;
    }

private:
    using NodeP = std::unique_ptr<FilterExpression::Node>;
    const Token &peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }
    // Moves on only when the word matches, so callers can try one keyword after another. A quoted
    // 'and' is a String token and does not match.
    bool keyword(const char *word)
    {
        if (peek().type == Token::Ident && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
            ++m_pos;
            return true;
        }
        return false;
    }
    [[noreturn]] void fail() const { throw NukError(QStringLiteral("Invalid filter: ") + m_text); }
    NodeP make(FilterExpression::Node::Kind k, NodeP l = {}, NodeP r = {})
    {
        auto node = std::make_unique<FilterExpression::Node>();
        node->kind = k;
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }
    // Each precedence level has its own method, and the loosest comes first: "a = 1 or b = 2 and c
    // = 3" becomes Or(a, And(b, c)).
    NodeP orExpr()
    {
        NodeP left = andExpr();
        while (keyword("or"))
            left = make(FilterExpression::Node::Or, std::move(left), andExpr());
        return left;
    }
    NodeP andExpr()
    {
        NodeP left = unary();
        while (keyword("and"))
            left = make(FilterExpression::Node::And, std::move(left), unary());
        return left;
    }
    // "not" takes just the next unary, so "not a = 1 and b = 2" means (not a = 1) and b = 2.
    // Parentheses start again at orExpr.
    NodeP unary()
    {
        if (keyword("not"))
            return make(FilterExpression::Node::Not, unary());
        if (peek().type == Token::LParen) {
            take();
            NodeP inner = orExpr();
            if (take().type != Token::RParen)
                fail();
            return inner;
        }
        const Token field = take();
        if (field.type != Token::Ident)
            fail();
        if (keyword("is")) {
            const bool negated = keyword("not");
            if (!keyword("null"))
                fail();
            NodeP node = make(negated ? FilterExpression::Node::IsNotNull : FilterExpression::Node::IsNull);
            node->field = field.text;
            return node;
        }
        // The order is fixed as field, operator, literal. A field name on the right side is
        // refused, because a bare word there must be null, true or false.
        const Token op = take();
        if (op.type != Token::Op)
            fail();
        const Token lit = take();
        NodeP node = make(FilterExpression::Node::Compare);
        node->field = field.text;
        node->op = op.text == QLatin1String("!=") ? QStringLiteral("<>") : op.text;
        // true and false become 1.0 and 0.0 so that they compare with a boolean value as numbers.
        // "= null" and "<> null" are turned into the null tests, since eval answers a Compare on a
        // Null value without looking at the literal.
        if (lit.type == Token::String)
            node->literal = lit.text;
        else if (lit.type == Token::Number)
            node->literal = lit.text.toDouble();
        else if (lit.type == Token::Ident && lit.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            node->kind = node->op == QLatin1String("=") ? FilterExpression::Node::IsNull : FilterExpression::Node::IsNotNull;
        else if (lit.type == Token::Ident && lit.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            node->literal = 1.0;
        else if (lit.type == Token::Ident && lit.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            node->literal = 0.0;
        else
            fail();
        return node;
    }

    QString m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

// Returns a negative number, zero or a positive number as the value lies below, at or above the
// literal. A double literal compares as numbers; for a text literal the type of the value decides
// between number, date-time and text.
int compareValues(const QVariant &value, const QVariant &literal, bool &prefixMatch)
{
    prefixMatch = false;
    if (literal.typeId() == QMetaType::Double) {
        const double a = value.typeId() == QMetaType::Bool ? (value.toBool() ? 1 : 0) : value.toDouble();
        const double b = literal.toDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    QString lit = literal.toString();
    // A quoted number against a number compares as numbers, as the server
    // compares them ('15' is above '5').
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        // A quoted text that is no number falls through to the text comparison, so the number 15
        // matches '1*' by its prefix.
        bool ok = false;
        const double b = lit.trimmed().toDouble(&ok);
        if (ok) {
            const double a = value.toDouble();
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        break;
    }
    default:
        break;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        // Both as wall-clock readings: a literal inside a daylight-saving
        // gap is a date like any other.
        const QDateTime d = ParseWallClock(lit);
        const QDateTime v = ToWallClock(value.toDateTime());
        return v < d ? -1 : (v > d ? 1 : 0);
    }
    const QString text = value.toString();
    // A prefix hit counts as equality for every operator: "Abc" against 'Ab*' gives 0, so "=" and
    // "<=" accept the row and "<>" rejects it. Text comparison is case-sensitive.
    if (lit.endsWith(QLatin1Char('*'))) {
        lit.chop(1);
        prefixMatch = true;
        return text.startsWith(lit) ? 0 : text.compare(lit);
    }
    return text.compare(lit);
}

// And and Or stop as soon as the left side decides, so valueOf is not called for the right side
// then; an unknown field there throws only on a row that gets that far.
bool eval(const FilterExpression::Node &n, const std::function<QVariant(const QString &)> &valueOf)
{
    using N = FilterExpression::Node;
    switch (n.kind) {
    case N::And: return eval(*n.left, valueOf) && eval(*n.right, valueOf);
    case N::Or: return eval(*n.left, valueOf) || eval(*n.right, valueOf);
    case N::Not: return !eval(*n.left, valueOf);
    case N::IsNull: {
        const QVariant v = valueOf(n.field);
        return !v.isValid() || v.isNull();
    }
    case N::IsNotNull: {
        const QVariant v = valueOf(n.field);
        return v.isValid() && !v.isNull();
    }
    case N::Compare: {
        const QVariant v = valueOf(n.field);
        // Unlike in SQL, a Null gives a plain yes or no: "Qty <> 5" keeps a row without a Qty,
        // while "Qty = 5" and "Qty < 5" drop it. Not simply inverts, so "not Qty = 5" keeps it
        // too.
        if (!v.isValid() || v.isNull())
            return n.op == QLatin1String("<>");
        bool prefix = false;
        const int c = compareValues(v, n.literal, prefix);
        if (n.op == QLatin1String("="))
            return c == 0;
        if (n.op == QLatin1String("<>"))
            return c != 0;
        if (n.op == QLatin1String("<"))
            return c < 0;
        if (n.op == QLatin1String(">"))
            return c > 0;
        if (n.op == QLatin1String("<="))
            return c <= 0;
        if (n.op == QLatin1String(">="))
            return c >= 0;
        return false;
    }
    }
    return false;
}

} // namespace

FilterExpression::FilterExpression(const QString &text)
    : m_root(Parser(text).parse())
{
}

// Defined here because unique_ptr needs the complete Node to delete it, and the header only
// declares that type.
FilterExpression::~FilterExpression() = default;

bool FilterExpression::matches(const std::function<QVariant(const QString &)> &valueOf) const
{
    return eval(*m_root, valueOf);
}
