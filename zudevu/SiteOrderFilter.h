#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace Zudevu {

class TDM;
class TZudevuQuery;

// The site-orders window's filters as the list's condition: project,
// status, linked and received groups, work month, "mine", and the
// supplier-order choice that replaces them all. Every value reaches the
// statement bound (project, user, the month's and the date's timestamps);
// only the status numbers, which are the window's own, are written in.
// New and approved lines read no delivery-note line (their receipts slot is
// the empty one).
class TSiteOrderFilter
{
public:
    enum TStatus { All = 0, New = 1, Approved = 2, Ordered = 3, Received = 4 };
    enum TLinked { LinkedAll = 0, LinkedYes = 1, LinkedNo = 2 };
    enum TReceivedKam { ReceivedAll = 0, ReceivedFull = 1, ReceivedPartial = 2 };
    enum TSpkOrderChoice { NoOrderChoice, ChosenOrder, FromDate };

    QString Project; // '' "<כולם>"
    int Status = New;
    int Linked = LinkedAll;
    int ReceivedKam = ReceivedAll;
    // A month of the month list: its first day, or the list's "<כולם>"
    // (9998-12-31) and "<3 חודשים אחרונים>" (9999-01-01) entries.
    QDateTime Month;
    bool Mine = false;
    QString UserName;
    TSpkOrderChoice OrderChoice = NoOrderChoice;
    QString OrderPr;
    int OrderSpk = 0, OrderNum = 0;
    QDate OrderDate;
    // Today, for the last three months (tests set it).
    QDate Today = QDate::currentDate();

    static QDateTime AllMonths();
    static QDateTime LastThreeMonths();

    // Closes the list, sets its receipts slot, condition and values; the
    // caller opens it.
    void Apply(TDM &dm, TZudevuQuery &list) const;
    // The condition text alone (without "WHERE").
    QString Condition(const QString &projectCondition) const;
    bool ReadsReceipts() const { return Status == All || Status == Ordered || Status == Received; }
};

} // namespace Zudevu
