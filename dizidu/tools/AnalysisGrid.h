#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TDataSet;
class TNukGrid;
class TQuery;
class TTotalsStrip;

// The grid of the analysis windows: one column per visible field of its
// query (its label and width), the float fields formatted.
class TAnalysisGrid
{
public:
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
