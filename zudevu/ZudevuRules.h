#pragma once

#include <QString>
#include <QStringList>

class TDataSet;
class TField;
class TQuery;

namespace Zudevu {

class TDM;

// The rules of a site-order line (Tb_Zudevu): the defaults of a new line,
// the edit locks, the ordered checks before a post (the first failing one
// shows its message and abandons the post silently), the number, the
// approval automation and stamps, the supplier-item and price-list steps
// after a post, the delete refusals and the removal of an emptied supplier
// order, and the field cascades. The data module owns it; Attach hooks the
// dataset's events, which a production run detaches and gives back.
//
// Notices to the approver or to purchasing are queued (the module's
// TZudevuUi::QueueServerMail) only after the line was committed: a refused
// or failed post and offline work send none.
class TZudevuRules
{
public:
    explicit TZudevuRules(TDM &dm);

    void Attach();

    // --- the user's standing
    int Role() const;
    bool MayApprove() const;
    bool IsEquipmentApprover() const;
    bool CanSetLeHafaka() const;
    // Inserting, or a data field other than the approval and remark fields
    // differs from its value when the edit began.
    bool OrderLineChanged() const;

    // --- events of Tb_Zudevu
    void BeforeInsert(TDataSet &ds);
    void NewRecord(TDataSet &ds);
    void BeforeEdit(TDataSet &ds);
    void BeforePost(TDataSet &ds);
    void AfterPost(TDataSet &ds);
    void AfterCommit(TQuery &ds);
    void BeforeDelete(TDataSet &ds);
    void AfterDelete(TDataSet &ds);
    void OrderFilesNewRecord(TDataSet &ds);

    // The approval request and the production request as sent.
    static QString MailSubject(bool approval);
    QString MailBody(const QString &orderedBy) const;

private:
    void attachFields();
    void refuse(const QString &text) const;
    void requireValue(TField &field, bool moveCursor, bool nonZero) const;
    // Refused when the quantity (or the price) is below zero.
    void refuseNegative(TField &field, bool moveCursor, bool price = false) const;
    void addToPriceList(TDataSet &ds);
    // Whether the supplier's price list keeps one of codes in any letter
    // case; kept in another case, the user is told which code.
    bool keptAlready(int spk, const QStringList &codes) const;
    void writePriceListItem(TDataSet &ds, int spk, const QString &code);
    void linkToCatalogue(TDataSet &ds);
    void sendPendingNotices();

    TDM &m_dm;
    bool m_approvedAtEditStart = false;
    bool m_typedSupplierItem = false;
    QString m_insertSp;
    struct Pending
    {
        QString to, subject, body;
    };
    QList<Pending> m_pending;
    // The ordered line being deleted: its supplier order may go with it.
    bool m_deletedOrdered = false;
    QString m_deletedPr;
    int m_deletedSpk = 0, m_deletedSpkOrder = 0;
    bool m_inAfterPost = false;

public:
    // Set when a supplier item is picked or its description typed.
    void SetTypedSupplierItem(bool on) { m_typedSupplierItem = on; }
};

} // namespace Zudevu
