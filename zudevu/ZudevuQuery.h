#pragma once

#include "core/data/NukTable.h"

namespace Zudevu {

// The site-order list (Tb_Zudevu): the lines of Zudevu with their received
// quantity, computed status, charged contract, space and portal flag. Its
// text is assembled from named slots instead of lines that windows rewrite:
// the received-quantities join (Full: summed delivery-note lines; Empty: no
// delivery-note line is read, every KamIn is Null) and the condition of the
// WHERE line; the ORDER BY line follows IndexFieldNames as on every query.
//
// The status of a line is never stored: 3 when delivery-note lines of its
// project, supplier and order number carry a quantity, else 2 when it points
// at a supplier order that exists, else 1 (also when its SpkOrder names an
// order that was deleted). StatusSql is that one expression; every filter
// on the status uses it through StatusIs, so the column and the filters
// never disagree.
//
// Its fields are declared (labels, formats, the status as its text, the
// order cost Cal_alut = Kam × Prc); the data module adds the lookups.
class TZudevuQuery : public TNukTable
{
    Q_OBJECT
public:
    enum class TReceipts { Full, Empty };

    explicit TZudevuQuery(QObject *owner = nullptr);

    TReceipts Receipts() const { return m_receipts; }
    void SetReceipts(TReceipts receipts);
    // The condition of the WHERE line without "WHERE" (over alias a and the
    // joined c, s, t, sp, hh); empty: every line.
    const QString &Condition() const { return m_condition; }
    void SetCondition(const QString &condition);

    static QString StatusSql();
    // "(<status>)=<status>" for a condition.
    static QString StatusIs(int status);
    // The received-quantities derived table "c" of the given slot.
    static QString ReceiptsSql(TReceipts receipts);

    // The lookup columns of the grid: the resource's description and unit,
    // the supplier's and the project's names, the requester's full name.
    void AddLookupFields(TDataSet *mash, TDataSet *spk, TDataSet *projects, TDataSet *users);

private:
    void declareFields();
    void rebuild();
    TReceipts m_receipts = TReceipts::Full;
    QString m_condition;
};

} // namespace Zudevu
