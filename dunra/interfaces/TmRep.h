#pragma once

#include "DialogReport.h"

class TDataSetReportSource;

namespace Dunra {

// "רכוז  תעודות משלוח" (reports 1 and 6 of the reports dialog): delivery-note
// lines per project, supplier and month. All lines (report 1) may be
// limited by how far invoices cover each note and may list under each line
// the invoice lines that bill it; uncovered quantities (report 6) list what
// invoices have not billed yet of each line (a line no invoice bills with
// its whole quantity) at the note's price.
class TTmRep : public TDialogReport
{
    Q_OBJECT
public:
    enum class TMode { AllLines, Uncovered };
    TTmRep(TDM &dm, TPreRep &dialog, QObject *owner = nullptr);
    ~TTmRep() override;

    TMode Mode = TMode::AllLines;
    TQuery *SubQuery = nullptr; // owned (child)
    TQRBand *PrGroup, *SpkGroup, *MonGroup, *SubHeaderBand, *SubDetailBand;
    // The statement for a mode and an invoice-link choice (0–3) with the
    // WHERE text.
    static QStringList BuildSql(TMode mode, int link, const QString &where);

protected:
    void Build() override;

private:
    std::unique_ptr<TDataSetReportSource> m_subSource;
};

} // namespace Dunra
