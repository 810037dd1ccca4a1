#pragma once

class QWidget;
class TNukGrid;

// The standard look of the data grids the three programs share: light-yellow
// active row, navy focus with white text, black text, red incremental
// search, the editor shown on edit, and no delete question option.
void ApplyGridStyle(TNukGrid *grid);
// ApplyGridStyle on every grid the form holds.
void ApplyGridStyleToForm(QWidget *form);
