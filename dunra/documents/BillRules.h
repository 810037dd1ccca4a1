#pragma once

#include <QDate>
#include <QList>
#include <QString>

class TDataSet;
class TField;

namespace Dunra {

class TDM;
class TBillFormView;
class TNewBillDefaults;

// The rules of the supplier bills (Tb_Bills) and of the invoices that belong
// to a bill (Tb_BillsDet): a bill groups ready invoices of one project and
// one supplier; an invoice belongs to it through Hm.Bill = Bills.Num within
// the same project and supplier. The data module owns it; Attach hooks the
// two datasets. Refusals show their message and abort silently (NukAbort).
class TBillRules
{
public:
    explicit TBillRules(TDM &dm);

    void Attach();

    // Today by the data module's clock.
    QDate Today() const;
    // The bill form while it exists (not owned); nullptr otherwise.
    TBillFormView *View = nullptr;
    // The main window's project and supplier a new bill starts with (not
    // owned); nullptr: a new bill starts empty.
    const TNewBillDefaults *Defaults = nullptr;

    // --- the list of the main window
    // The list's condition from the window's choices: the chosen project
    // (else every project the user may see), the chosen supplier (0 = all),
    // and the months when neither end is "all" (MaxDate).
    QString ListCondition(const QString &project, int spk, const QDate &fromMonth, const QDate &toMonth) const;

    // --- a bill
    // The 15th of the month before the date (before today when null).
    QDate DefaultMonth(const QDate &tar) const;
    // The number of the next bill of the project and supplier (the highest
    // + 1, 1 for the first), reserved for this session until it is written.
    int NextBillNumber();
    bool HasInvoices() const;
    // Asks, then frees the bill's invoices and deletes it in one
    // transaction; false when the user refused.
    bool DeleteBill();
    // Puts the invoices into the current bill (posted first), skipping those
    // with an exceptional line; returns the number added.
    struct TPick
    {
        QString Hm;
        int FailedCount = 0;
    };
    int PullInvoices(const QList<TPick> &picks);
    // Frees one invoice of the current bill (posted first).
    void RemoveInvoice(const QString &hm);
    // Deletes that bill when no invoice belongs to it (never another one);
    // true when it was deleted.
    bool DeleteIfEmpty(const QString &pr, int spk, int num);

private:
    void newRecord(TDataSet &ds);
    void keyChange();
    void monChange(TField &mon);
    void checkBill(TDataSet &ds);
    void postIfEditing();

    TDM &m_dm;
};

} // namespace Dunra
