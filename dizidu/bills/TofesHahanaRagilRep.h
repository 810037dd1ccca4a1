#pragma once

#include "platform/report/QuickRep.h"

#include <memory>

class TDM;
class TQRLabel;

// The preparation form for the next bill in the regular layout: one line
// per item of the execution report (Tb_Div) grouped by building, chapter
// and sub-chapter, with one line per space under each item for a contract
// handled by spaces (Tb_DivDet); the contract quantity, price and
// completion so far, the cumulative quantity and approved percent up to the
// last bill and in the current one. It ends with an empty table for new
// exceptional items and an approval line. A4 portrait.
class TTofesHahanaRagilRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TTofesHahanaRagilRep(TDM &dm, QObject *owner = nullptr);
    ~TTofesHahanaRagilRep() override;

    // The bill number the window shows, for the title.
    QString BillNumber;
    // Tahoma; in English the English titles and left-to-right. Once.
    void ApplyLanguage();
    // Every page's headings back to the item table's (before a print).
    void SetItemTitles();
    // The headings of the new-items table (before the summary prints).
    void SetNewItemsTitles();

    TQRBand *PageHeaderBand1 = nullptr;
    TQRBand *QRGroup1 = nullptr, *QRGroup2 = nullptr, *QRGroup4 = nullptr;
    TQRBand *DetailBand1 = nullptr;
    TQRBand *QRSubDetail1 = nullptr;
    TQRBand *SummaryBand1 = nullptr;
    TQRLabel *aTarHadpasa = nullptr, *aKoteret1 = nullptr, *aKoteret2 = nullptr;
    // The quantity cell's text: the quantity, and under it the control
    // quantity in parentheses when the two differ.
    static QString QuantityText(const QVariant &kam, const QVariant &kamM, const QString &format);

private:
    void build();
    TQRLabel &title(const char *name);
    class TSpaceLines;
    TDM &m_dm;
    std::unique_ptr<TSpaceLines> m_spaces;
    bool m_languageApplied = false;
};
