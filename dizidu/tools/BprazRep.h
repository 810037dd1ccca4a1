#pragma once

#include "platform/report/QuickRep.h"

#include <QPointer>
#include <memory>

class TDM;
class TFollowingLines;
class TItemCodeSource;
class TNukGrid;
class TQRLabel;
class TReportDataSource;

// The cost analysis of the current contract ("ניתוח עלויות"): each analysed
// item (Tb_Bpraz) with its quantity, unit cost and cost, under it its
// resource lines (Tb_BprazDet), grouped by building, chapter and
// sub-chapter with cost totals. An item without resource lines is left out.
// Each page after the first starts with the current building, chapter and
// sub-chapter. A4 portrait.
class TBprazRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TBprazRep(TDM &dm, QObject *owner = nullptr);
    ~TBprazRep() override;

    // Tahoma; in English the English titles and left-to-right. Once.
    void ApplyLanguage();

    TQRBand *PageHeaderBand1 = nullptr, *ChildBand1 = nullptr;
    TQRBand *QRGroup1 = nullptr, *QRGroup2 = nullptr, *QRGroup3 = nullptr;
    TQRBand *QRBand1 = nullptr, *QRBand2 = nullptr, *QRBand3 = nullptr;
    TQRBand *DetailBand1 = nullptr, *QRSubDetail1 = nullptr, *SummaryBand1 = nullptr;
    TQRLabel *aKoteret1 = nullptr, *aKoteret2 = nullptr, *aTarHadpasa = nullptr;

    // The window's cost-analysis grid: the source of the preview's Excel
    // export while the report is shown (set before each preview).
    QPointer<TNukGrid> ExcelGrid;

    // The difference percent of a total: 0 when the contract total is 0.
    static double DifferencePct(double contract, double difference);

protected:
    // The long layout: landscape, unit, contract and difference columns,
    // and the parameter lines.
    TBprazRep(TDM &dm, bool longLayout, QObject *owner);
    TQRBand *QRSubDetail2 = nullptr;
    bool m_withDetails = true;

private:
    void build();
    struct TTotals
    {
        double alut = 0, shk = 0, hefresh = 0;
        void add(const TTotals &o)
        {
            alut += o.alut;
            shk += o.shk;
            hefresh += o.hefresh;
        }
    };
    TDM &m_dm;
    bool m_long;
    std::unique_ptr<TItemCodeSource> m_items;
    std::unique_ptr<TFollowingLines> m_lines;
    std::unique_ptr<TReportDataSource> m_params;
    TTotals m_totals[4]; // building, chapter, sub-chapter, all
    bool m_groupsOff = false;
    bool m_languageApplied = false;
};
