#pragma once

#include "DialogReport.h"

#include <QString>

namespace Dunra {

// "דו\"ח הנהח\"ש לפי משאבים" (report 7 of the reports dialog): the billed
// amount of invoice lines per project, bookkeeping resource (the line's
// resource mapped through MashMasad.MashHH, else the resource itself),
// supplier and invoice. The resource prints as the supplier's accounting
// code for it. The preview's Excel button writes the query's rows, every
// column in the query's order, into a new workbook and opens it.
class TRikuzHHRep : public TDialogReport
{
    Q_OBJECT
public:
    TRikuzHHRep(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);
    ~TRikuzHHRep() override;

    TQRBand *PrGroup, *MashGroup;
    // The resource as the report shows it: the no-resource caption, else
    // the supplier's accounting code of the resource.
    QString MashText() const;
    // Writes Query into a new workbook and opens it; returns its path.
    QString ExportToExcel();

protected:
    void Build() override;
};

} // namespace Dunra
