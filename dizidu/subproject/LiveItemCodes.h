#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class DbConnection;

// The codes of a contract's live items (version 0), read as one copy: the
// workbook imports keep only rows of these items, and a contract of 100,000
// items comes as one copy's text, not row by row through a dataset. The
// codes are held in byte order, each with its place in that order, so that
// an import notes what it met of each item in a list by place instead of
// hashing every code again.
class TLiveItemCodes
{
public:
    TLiveItemCodes(DbConnection &connection, const QString &pr, const QString &tpr);

    qsizetype Count() const { return m_starts.size(); }
    // The place (0 to Count() - 1) of the item whose code is code (its
    // UTF-8 text), -1 when no live item has it. A code asked right after the
    // one before it in byte order (a workbook listing the items in their
    // order) is found in one step, any other by halving.
    qsizetype IndexOf(QByteArrayView code) const;

private:
    QByteArrayView code(qsizetype i) const;

    // The codes one after another, and where each starts, in byte order.
    QByteArray m_codes;
    QList<qsizetype> m_starts, m_ends;
    // The place after the last one found.
    mutable qsizetype m_next = 0;
};
