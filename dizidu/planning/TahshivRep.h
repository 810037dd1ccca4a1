#pragma once

#include "platform/report/QuickRep.h"

#include <QStringList>
#include <memory>

class TDM;
class TQRBand;
class TQRLabel;
class TQuery;
class TReportDataSource;

// The estimation of the budget clauses as the clause view shows them: per
// clause its base, changes and updated budget, and under it its estimate
// lines, one "*" row with the net effect of the lines' latest updates, and
// its change lines last; the summary totals the clauses' updated budgets.
// A4 landscape, printed even when empty; a line that would leave no room
// for the summary starts a new page.
class TTahshivRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TTahshivRep(TDM &dm, QObject *owner = nullptr);
    ~TTahshivRep() override;

    // The lines of one clause (:Pr, :Sa): NumTahshiv, Tar, LookYm, SpTeur,
    // Pr, Sp, Sa, Teur, Kam, Prc, Tot; change lines numbered 99999999.
    static QStringList DetailSql();

    // Sum of the printed clauses' updated budgets.
    double ClauseTotal = 0;

    TQRBand *PageHeader, *ClauseBand, *LineBand, *Summary;
    TQRLabel *Title, *PrintDate;

private:
    void build();
    void beforeReport();
    TDM &m_dm;
    std::unique_ptr<TQuery> m_lines;
    std::unique_ptr<TReportDataSource> m_lineSource;
};

// Previews the estimation of the clause view's clauses, keeping the clause
// list on its clause.
void PreviewTahshivRep(TDM &dm);
