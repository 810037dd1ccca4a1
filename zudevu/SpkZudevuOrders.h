#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class TQuery;

namespace Zudevu {

class TDM;

// One supplier order: its project, supplier and number.
struct TSpkOrderKey
{
    QString Pr;
    int Spk = 0;
    int Num = 0;
};

// The supplier-orders browser's rules without its window: the filter of the
// orders list, who may delete or cancel an order, and the operations on an
// order (delete, remove lines, cancel, restore, copy lines to a new order).
//
// Cancel, restore and copy are one transaction each. They move rows between
// Zudevu and ZudevuDeleted through the columns both tables share, written
// out by name, and number the moved rows from a range reserved inside the
// transaction; nothing changes the schema. A failure rolls the whole
// operation back and propagates; a refusal shows its message and returns
// false (or 0).
class TSpkZudevuOrders
{
public:
    explicit TSpkZudevuOrders(TDM &dm);

    enum TDateChoice { Today = 0, Yesterday = 1, AllDates = 2, ChosenDate = 3 };
    struct TFilter
    {
        TDateChoice Date = Today;
        QDate Chosen;       // for ChosenDate
        QString Pr;         // '' "<כולם>"
        QVariant Spk;       // null "<כולם>"
        QString HufakBy;    // '' "<כולם>"
        bool SlowNet = false;
        QDate TodayDate = QDate::currentDate(); // tests set it
    };
    // A slow-network user may not list every order of every project and
    // supplier on every date.
    static bool IsUnboundedChoice(const TFilter &filter);
    // The orders list's condition (without "WHERE") over "SpkZudevu a"; every
    // value is a parameter that Bind gives.
    QString Condition(const TFilter &filter) const;
    static void Bind(TQuery &query, const TFilter &filter);
    // The date condition alone over the order's date column (prefix "a." or
    // "b."); '' when none.
    static QString DateCondition(const TFilter &filter, const QString &alias);

    // The lines of an order: a live one's from Zudevu, a cancelled one's from
    // ZudevuDeleted, by their number. Parameters Num, Spk, Pr.
    static QString LinesSql();

    // Delete and cancel are the producer's own (names compared without case)
    // unless the user's order role is 3.
    static bool MayManage(int role, const QString &hufakBy, const QString &userName);

    // --- operations (each asks its question first; false when refused)
    // The order and its saved lines; its lines in Zudevu unlinked.
    bool DeleteOrder(const TSpkOrderKey &key);
    // Releases those lines of the order (they become producible again).
    bool RemoveLines(const TSpkOrderKey &key, const QList<int> &ords);
    // Saves the order's lines in ZudevuDeleted under new numbers, releases
    // them in Zudevu and marks the order cancelled.
    bool CancelOrder(const TSpkOrderKey &key);
    // Puts a cancelled order's saved lines back in Zudevu under new numbers
    // and marks it live again.
    bool RestoreOrder(const TSpkOrderKey &key);
    // A new order of the same project and supplier holding copies of those
    // lines (of a cancelled order: its saved lines), numbered from the next
    // free number + 5 with their spacing kept. Returns the new order's
    // number (0 when nothing to copy).
    int CopyLines(const TSpkOrderKey &key, const QList<int> &ords);

private:
    QString sharedColumns() const;
    TDM &m_dm;
};

} // namespace Zudevu
