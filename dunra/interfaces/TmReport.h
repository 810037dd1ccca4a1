#pragma once

#include "platform/report/QuickRep.h"

class TQRLabel;

namespace Dunra {

class TDM;

// The printout of the current delivery note (Tb_Tm2) with its lines
// (Tb_TmDet2): number, date, supplier and remarks, then item code,
// description, unit and quantity of each line.
class TTmReport : public TQuickRep
{
    Q_OBJECT
public:
    explicit TTmReport(TDM &dm, QObject *owner = nullptr);

    TQRLabel *Title = nullptr, *Supplier = nullptr, *Remarks = nullptr;

private:
    TDM &m_dm;
};

// Previews the current note's printout (the note form's "הדפס").
void PreviewNote(TDM &dm);

} // namespace Dunra
