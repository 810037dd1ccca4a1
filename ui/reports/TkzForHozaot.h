#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TDatabase;
class TQuickRep;

// The budget-control page that can close a printed bill or supplier
// invoice: per resource, up to the saved control month nearest the given
// month (the latest at or before it, else the first after it), the
// budgeted and used quantity and cost with the deviation and, with the
// flag, the deviation percent, from the project's saved budget-control
// results. Built at run time from a data grid with the grid-listing
// builder. One page exists at a time: building one frees the one before.
// Returns none when the project has no saved control data. The resources
// are bound as one array, never pasted into the text.
TQuickRep *CreateDiziduControlReport(TDatabase *database, const QString &pr, const QStringList &resources, bool withPercent,
                                     const QDateTime &month);
// Frees the page (its grid, data source, query and panel with it).
void FreeDiziduControlReport(TQuickRep *report);
// The control month the last page shows (for its captions).
QDateTime DiziduControlReportMonth();
