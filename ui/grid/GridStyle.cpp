/*
 * Sets fixed colours and edit options on one grid and schedules a repaint, or does so for each
 * TNukGrid at any depth below a form.
 */
#include "GridStyle.h"

#include "NukGrid.h"

void ApplyGridStyle(TNukGrid *grid)
{
    grid->ColorActiveRec = QColor(0xff, 0xff, 0xcc);
    grid->ColorFocus = QColor(0, 0, 0x80);
    grid->ColorFocusFont = QColor(0xff, 0xff, 0xff);
    grid->ColorFont = QColor(0, 0, 0);
    grid->ColorIncSrch = QColor(0xff, 0, 0);
    grid->ShowEditorOnEdit = true;
    grid->Options &= ~dgConfirmDelete;
    grid->viewport()->update();
}

void ApplyGridStyleToForm(QWidget *form)
{
    const auto grids = form->findChildren<TNukGrid *>();
    for (TNukGrid *grid : grids)
        ApplyGridStyle(grid);
}
