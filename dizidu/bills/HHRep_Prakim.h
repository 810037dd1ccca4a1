#pragma once

#include "BillReportPage.h"

#include <memory>

class THHctrl;
class TQuery;
class TQRLabel;

// The chapters page of the printed bill: per sub-chapter and chapter of the
// bill's contract version, the contract amount, earlier bills, this bill,
// the cumulative amount, the percent executed and the balance, with totals
// per building and for the project (each amount counted once: the totals
// add the chapter rows only). The spaces page prints the same columns per
// space and derives from it.
class THHRep_Prakim : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Prakim(TDM &dm, QObject *owner = nullptr);
    ~THHRep_Prakim() override;

    void Attach(THHctrl &ctrl);
    TQuery &Query() const { return *m_query; }

    // Builds the session table TmpRikuzPrakim of the current bill
    // (sub-chapter rows, then one row per building and chapter).
    void FillRows();
    // Opens the page's rows on the filled table.
    void OpenRows();

    TQRBand *MivneGroup = nullptr;
    TQRBand *MivneFooter = nullptr;
    TQRBand *DetailBand = nullptr;
    TQRLabel *TitleLabel = nullptr;

protected:
    THHRep_Prakim(TDM &dm, const QString &name, QObject *owner);
    void SetEnglishCaptions() override;
    void PreparePage() override;
    // The percent column's format ("#,###" here, two decimals on the spaces page).
    QString PercentFormat;
    // The fields the totals add (the chapter rows' copies here).
    QString SumShk = QStringLiteral("ShkPrk"), SumKodem = QStringLiteral("KodemPrk"),
            SumThisMon = QStringLiteral("AlutThisMonPrk"), SumAlut = QStringLiteral("AlutPrk"),
            SumYitra = QStringLiteral("YitraPrk");
    QString pr() const { return m_pr; }
    QString tpr() const { return m_tpr; }
    int num() const { return m_num; }
    void keys();
    void resetTotals();
    void formatFields();
    std::unique_ptr<TQuery> m_query;

private:
    void build();
    void buildHeadings(TQRBand &band);
    TQRBand &totalsBand(TQRBandType type, const QString &name, bool group);
    QString m_pr, m_tpr;
    int m_num = 0;
    // The totals of the building group and of the page.
    struct TTotals
    {
        double shk = 0, kodem = 0, thisMon = 0, alut = 0, yitra = 0;
    };
    TTotals m_group, m_page;
};
