#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class TDatabase;

namespace Dunra {

class TDM;

// The link of a supplier invoice to an order of the outside expenses
// database (customers 1000 and 1070) and the invoice's mirror row there
// (zoredavov.ExpenseActual): the link written and the row rebuilt in one
// transaction with the order's overrun check, the duplicate checks against
// the same invoice booked elsewhere, the row's removal and the round type
// of a linked invoice. Works on the current invoice of Tb_Hm2. Refusals
// show their message and abort silently (NukAbort); the overrun raises a
// "Nuk_" error after everything of the command was rolled back.
class TExpenseLink
{
public:
    explicit TExpenseLink(TDM &dm);

    // A link given by the caller; a part left unset keeps the invoice's own.
    struct TLink
    {
        std::optional<QString> pr, grp, saif, orderNum;
    };

    void PostExpenseActual(bool checkDuplicates, bool onlyIfNotMoved, bool requireLink, const TLink &newLink = {});
    void DeleteExpenseActual();
    int ExpenseRoundType();
    // The checks of one invoice against the contractor's other records:
    // the same number in the same expense project refuses; the same number
    // elsewhere, the same amount on the same day or month warn.
    void CheckExpenseInvoiceDuplicates(const QString &kbl, int pr, const QDateTime &actualDate, double amount,
                                       const QString &billNum, const QString &orderNum, const QString &saif,
                                       const QString &grp);

    // The digits of a text ("0" when none).
    static QString Digits(const QString &text);

    // --- the expense panel's link
    // The panel's complete link becomes the invoice's (no duplicate check,
    // moved or not, no link required); the current row of Tb_Hm2 then holds
    // it too, so a later save of the invoice does not write the old one back.
    void SavePanelLink(int pr, const QString &grp, const QString &saif, const QString &orderNum);
    // The invoice's expense record removed and its four link columns
    // cleared with it, in one transaction (a link left behind without its
    // record would be written again, or fail, at the next save).
    void ClearExpenseLink();

private:
    // The link columns of the current row of Tb_Hm2 as now stored (browse
    // state only: an edit in progress keeps its own values).
    void storeLinkInRow(const QVariant &pr, const QVariant &grp, const QVariant &saif, const QVariant &orderNum);

    TDM &m_dm;
};

} // namespace Dunra
