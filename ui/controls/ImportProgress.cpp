/*
 * Shows how far an import has come and passes the user's Cancel back to it.
 */
#include "ImportProgress.h"

#include "core/lib/MultiLanguage.h"

#include <algorithm>

TImportProgress::TImportProgress(QWidget *parent)
    : QProgressDialog(parent)
{
    setObjectName(QStringLiteral("ImportProgress"));
    if (parent)
        setWindowTitle(parent->windowTitle());
    setLabelText(LangText("Opening the Excel file...", "פותח קובץ אקסל..."));
    setCancelButtonText(LangText("Cancel", "ביטול"));
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(500);
    setAutoClose(false);
    setAutoReset(false);
}

bool TImportProgress::Reached(int row, int rows)
{
    setMaximum(rows);
    // A row past the end is held at the maximum: row 120 of 100 shows 100. In a modal dialog
    // setValue also processes events, which lets a click on Cancel arrive before wasCanceled is
    // asked.
    setValue(std::min(row, rows));
    setLabelText(LangText(QStringLiteral("Row %1...").arg(row), QStringLiteral("שורה מס' %1...").arg(row)));
    return !wasCanceled();
}
