#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QLabel;
class QWidget;
class TDatabase;
class TNukTable;
class TDataSet;
class TNukGrid;
class TQuery;
class TTotalsStrip;

// The grid of the analysis windows: one column per visible field of its
// query (its label and width), the float fields formatted.
class TAnalysisGrid
{
public:
    struct TParts
    {
        QWidget *captions = nullptr; // "Panel3": the group captions
        TNukGrid *grid = nullptr;    // "NukGrid1", read-only
        TTotalsStrip *totals = nullptr;
        TNukTable *query = nullptr;  // "Query", owned by the window
    };
    // The window's grid under its controls, added to layout: the captions'
    // panel (when asked), the grid over a new query of the database, the
    // totals strip following it (when asked).
    static TParts AddGrid(QWidget *window, QBoxLayout *layout, TDatabase *database, bool withCaptions,
                          bool withTotals);
    // A red note line under the grid, hidden until it has something to say.
    static QLabel *AddNote(QWidget *window, QBoxLayout *layout, const QString &name);
    // Rebuilds the grid's columns over the dataset's visible fields; float
    // fields take floatFormat (when not empty). Returns the indices of the
    // float columns, ';' separated (the totalled columns of a print).
    static QString ShowColumns(TNukGrid &grid, TDataSet &dataSet, const QString &floatFormat);
    // A 0/1 flag column shown as a check box.
    static void ShowAsCheckBox(TNukGrid &grid, const QString &fieldName);
    // An analysis window: the standard grid colours.
    static void PrepareWindow(QWidget *window);
    // Fills the screen (before each showing).
    static void Maximize(QWidget *window);
    // One row of sums of the float fields of the query's statement (its
    // ORDER BY line left out), into the strip.
    static void ShowTotals(TTotalsStrip &strip, TQuery &dataSet, const QStringList &sql, const QString &format);
};
