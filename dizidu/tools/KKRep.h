#pragma once

#include "platform/report/QuickRep.h"

#include <memory>
#include <optional>

class TDM;
class TItemCodeSource;
class TQRLabel;

// The bill of quantities of the current contract: every item (Tb_KK) with
// code, description, unit, quantity, price after discount and amount,
// grouped by space, building, chapter and sub-chapter with their totals, the
// grand total, VAT and the total with VAT. The group keys are the code parts
// of the item, cut in C++ by the contract's layout; the totals are running
// sums of the printed lines. A4 portrait.
class TKKRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TKKRep(TDM &dm, QObject *owner = nullptr);
    ~TKKRep() override;

    // 0 items; 1 items with a line per space under each; 2 grouped by space
    // (the items' rows one per item and space); 3 summarised by items.
    int PrintMode = 0;
    // The window's "without prices" check, taken at the start of each print:
    // quantities only, no totals at all.
    bool WithoutPricesCheck = false;
    bool WithoutPrices = false;
    double TotalAll = 0, TotalSp = 0, TotalMivne = 0, TotalPrk = 0, TotalTatPrk = 0;

    // Tahoma; in English left-to-right and the English titles. Once.
    void ApplyLanguage();

    TQRBand *PageHeaderBand1 = nullptr, *ChildBand2 = nullptr;
    TQRBand *QRGroup3 = nullptr, *QRGroup1 = nullptr, *QRGroup2 = nullptr, *QRGroup4 = nullptr;
    TQRBand *QRBand4 = nullptr, *QRBand3 = nullptr, *QRBand2 = nullptr, *QRBand1 = nullptr;
    TQRBand *DetailBand1 = nullptr, *QRSubDetail1 = nullptr, *SummaryBand1 = nullptr;
    TQRLabel *aKoteret1 = nullptr, *aKoteret2 = nullptr, *aTarHadpasa = nullptr;

private:
    void build();
    void layoutHeader();
    void loadSpaceRows();
    TDM &m_dm;
    std::unique_ptr<TItemCodeSource> m_items;
    class TSpaceRows;
    std::unique_ptr<TSpaceRows> m_spaces;
    bool m_languageApplied = false;
    bool m_logoRead = false;
    std::optional<TReportPrimitive> m_logo;
};
