#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class TQuery;

// The WHERE conditions of one run of a dialog report, in the order they
// were added, with the values they bind. No chosen value ever becomes SQL
// text: a value is a parameter, a chosen list is one text[] parameter
// compared with "= ANY", a searched text is a set of bound LIKE patterns.
class TReportConditions
{
public:
    // A condition of fixed SQL text (no user value in it).
    void Add(const QString &condition);
    // A condition using the parameter :name, bound to the value (an invalid
    // QVariant binds Null).
    void Add(const QString &condition, const QString &name, const QVariant &value);
    // "column = ANY(CAST(:name AS text[]))": an empty list matches nothing.
    void AddList(const QString &column, const QString &name, const QStringList &values);
    // The searched words on each column, or-ed: "(cond on c1 OR cond on c2)".
    void AddSearch(const QStringList &columns, const QString &text, const QString &prefix);
    // A parameter without a condition of its own.
    void Bind(const QString &name, const QVariant &value);

    const QStringList &Conditions() const { return m_conditions; }
    const QList<QPair<QString, QVariant>> &Binds() const { return m_binds; }
    bool IsEmpty() const { return m_conditions.isEmpty(); }
    // "WHERE c1 AND c2 …"; '' without conditions.
    QString Where() const;
    // One line per condition, each "AND c" (after a "WHERE 1=1").
    QStringList AndLines() const;
    // Sets every bound parameter of the query (after its SQL is in place).
    void ApplyTo(TQuery &query) const;

private:
    QStringList m_conditions;
    QList<QPair<QString, QVariant>> m_binds;
};
