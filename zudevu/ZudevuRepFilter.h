#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace Zudevu {

class TDM;
class TZudevuQuery;

// The site-orders report's choices as the list's condition: project,
// supplier, status (with "פתוח", ordered or partly received), the site
// request's date range (the whole to-date), supplier item, catalogue item,
// the two free-text searches, resource, charged contract, item group and
// the changed-price lines. Every value reaches the statement bound; only
// the status numbers, which are the report's own, are written in.
class TZudevuRepFilter
{
public:
    enum TStatus { All = 0, New = 1, Approved = 2, Ordered = 3, Received = 4, Open = 5 };

    QString Project;      // '' "<כולם>"
    QVariant Spk;         // null "<כולם>"
    int Status = All;
    QDate From, To;       // the site request's dates, both days whole
    QString SpkItemCode;  // '' "<כולם>"
    QString SpkItemText;  // "פריט ספק מכיל"
    QString NukItemCode;  // '' "<כולם>"
    QString KblItemText;  // "פריט קבלן מכיל"
    QString Mash;         // '' "<כולם>"
    QString Tpr;          // '' none
    QString Grp;          // '' "<כולם>"
    bool ChangedPrice = false;
    // The user sees every project, else the login's subquery of the user's
    // projects: "(SELECT ...)".
    bool SeesAllProjects = true;
    QString UserProjects;

    // The condition without "WHERE" and the values it names.
    QString Condition(QList<QPair<QString, QVariant>> &params) const;
    // Closes the list, sets its receipts (full), order, condition and values;
    // the caller opens it.
    void Apply(TZudevuQuery &list) const;
};

} // namespace Zudevu
