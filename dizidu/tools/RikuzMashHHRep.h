#pragma once

#include "platform/report/QuickRep.h"

#include <QDate>
#include <QStringList>
#include <memory>

class TDM;
class TQRLabel;
class TQuery;
class QWidget;

// The bookkeeping report by resources ("דו"ח הנהח"ש לפי משאבים"): for the
// expense contracts that are not idle, what each bill added per resource
// over the bill before it, grouped by project and by bookkeeping resource
// (a resource mapped to one reports under it), with totals. All projects
// (of the selected company, else the active ones) or the current project;
// all work months or a range (a framework bill's month decides). A4
// portrait.
class TRikuzMashHHRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TRikuzMashHHRep(TDM &dm, QObject *owner = nullptr);
    ~TRikuzMashHHRep() override;

    // Set before each print.
    bool AllProjects = false;
    bool AllMonths = true;
    QDate FromMonth, ToMonth;

    // The statement with the condition the settings give (every value
    // bound: :Pr, :Hevra, :FromMon, :ToMon) and the filter in words.
    QStringList Sql(QString *filterDesc = nullptr) const;
    // Builds and opens the query.
    void OpenQuery();
    TQuery &Query() const { return *m_query; }

    TQRLabel *FilterDesc = nullptr;
    TQRBand *QRGroup1 = nullptr, *QRGroup2 = nullptr, *QRBand3 = nullptr, *QRBand2 = nullptr,
            *DetailBand1 = nullptr, *SummaryBand1 = nullptr;

    // The contractor cell: the bill-system code and the name, or the name
    // alone when the code is the contractor's number.
    static QString ContractorText(const QString &code, int spk, const QString &name);

private:
    void build();
    TDM &m_dm;
    std::unique_ptr<TQuery> m_query;
    double m_totalPr = 0, m_totalMash = 0, m_totalAll = 0;
    QString m_filterDesc;
};

// The menu command: asks for the month range (nothing on cancel), then
// previews the report (made once) for all projects or the current one.
void PreviewBookkeepingByResources(TDM &dm, bool allProjects, QWidget *parent = nullptr);
