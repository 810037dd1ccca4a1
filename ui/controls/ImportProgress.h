#pragma once

#include <QProgressDialog>

// The progress window of a workbook import: the sheet row reached ("Row
// N...") over the sheet's rows, shown once the import takes a while, and a
// Cancel that stops it before anything is written.
class TImportProgress : public QProgressDialog
{
public:
    explicit TImportProgress(QWidget *parent);
    // The imports' progress callback: shows the row; false once the user
    // cancelled.
    bool Reached(int row, int rows);
};
