#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <memory>

class QDialog;
class QWidget;
class TDataSet;
class TField;
class TNukGrid;
class TnukColumn;

// Helpers that forms share for their data grids: the standard colours and
// column alignment applied to a whole form, columns found and titled by
// field, a free-standing grid for printing and export, the description hint,
// and the grid's part of the required-value check. The dataset-only and
// control-only halves live in core/lib (DatasetHelpers, ControlHelpers).
// Field names are matched without regard to case, as the dataset layer
// matches them.

// The standard grid colour set (StandardGridColors) on every TNukGrid inside
// the form: active row, focused cell and its text, row text, search colour,
// the editor shown on edit, and no delete confirmation.
void SetFormGridColors(QWidget *form);
// In every TNukGrid inside the form: columns of text and memo fields left
// justified, columns of other fields right justified, columns without a
// field left justified.
void AlignGridColumns(QWidget *form);

// Esc on those grids of the dialog closes it, as from its other fields,
// unless the grid's row is in edit: there Esc drops the cell's typing, then
// the row, first. Takes each grid's OnKeyDown.
void EscapeClosesDialog(QDialog &dialog, const QList<TNukGrid *> &grids);

// Index of the first visible column; the column count when none is visible.
int FirstVisibleColumn(const TNukGrid &grid);
// The first column bound to the field name, nullptr when none. Re-enables
// the controls of the grid's dataset first (one level), as forms expect
// after a sort or fill that disabled them.
TnukColumn *GridColumnByField(TNukGrid &grid, const QString &fieldName);
// The title of the column bound to the field; nothing without one.
void SetGridColumnTitle(TNukGrid &grid, const QString &fieldName, const QString &caption);
// Hides every column whose title is still the name of the dataset field at
// the same position (a column the form never titled).
void HideUntitledGridColumns(TNukGrid &grid);
// Widens each column of a field that is too narrow for its whole title (its
// widest line) or, for a date field, for a whole date and time as the field
// shows them, in the grid's fonts; wider columns keep their width.
void WidenGridColumnsToFit(TNukGrid &grid);
// Widens the columns of the field that are too narrow to show the whole text
// in the grid's font, every digit of it taken as the font's widest digit, so
// a sample such as "00.00.00.000" stands for any code of that shape; wider
// columns (a user's own wider layout too) keep their width.
void WidenGridColumnToText(TNukGrid &grid, const QString &fieldName, const QString &text);

// A new window-less grid over a new data source on the dataset, for printing
// and export. The data source is a child of the grid: freeing the grid frees
// both. The dataset stays the caller's.
std::unique_ptr<TNukGrid> NewGridFor(TDataSet &query);

// A mouse-move handler (pos in the grid's viewport): the grid's hint becomes
// the full text of the description cell (the column of "Teur", else "Rem")
// under the mouse, shown at once; elsewhere the hint is cleared. Nothing for
// a grid without such a column.
void GridDescriptionHint(TNukGrid &grid, const QPoint &pos);

// True for the system's data controls that handle Enter themselves: the data
// grid and the pick-list boxes (bound to data or not).
bool IsNukDataControl(const QWidget *control);

// A Null field, or a text field holding '', raises "Field '<label>' must have
// a value" after selecting the field's first visible column in the grid (when
// a grid is given).
void CheckFieldHasValue(TNukGrid *grid, const TField &field);

// Shows the table in a maximised right-to-left window with a "סגור" button
// over a grid with the standard colours; returns when the user closes it.
void ShowTableInGrid(TDataSet &table);
