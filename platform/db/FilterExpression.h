#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// A dataset filter text: comparisons of a field with a literal
// (= <> != < > <= >=; a text ending in '*' matches by prefix), "is [not]
// null", joined by and/or/not and parentheses. A text that does not parse
// throws NukError when it is set.
class FilterExpression
{
public:
    explicit FilterExpression(const QString &text);
    ~FilterExpression();
    // valueOf gives a field's value by name (throws for an unknown field).
    bool matches(const std::function<QVariant(const QString &)> &valueOf) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};
