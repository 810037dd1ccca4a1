#pragma once

#include <QObject>
#include <memory>

class TDM;
class TEishurimRep;
class THozRep;
class TKKRep;
class TQRCompositeReport;
struct TChaptersSummary;

// The contract printouts of the sub-project window, made of the reports
// created once: on the contract tab the contract document, the bill of
// quantities, the approvals page and a fresh chapters summary; on the
// bill-of-quantities tab the bill of quantities and the summary.
class TContractPrintout : public QObject
{
    Q_OBJECT
public:
    explicit TContractPrintout(TDM &dm, QObject *owner = nullptr);
    ~TContractPrintout() override;

    // The one printout of the program (created on first use).
    static TContractPrintout &Instance(TDM &dm);

    // Sets the BoQ report's mode and without-prices check, builds a new
    // chapters summary (releasing the last) and fills the composite.
    void Prepare(bool contractTab, int mode, bool withoutPrices);
    // Prepare, then the preview.
    void Preview(bool contractTab, int mode, bool withoutPrices);

    TKKRep *KKRep = nullptr;
    THozRep *HozRep = nullptr;
    TEishurimRep *EishurimRep = nullptr;
    std::unique_ptr<TChaptersSummary> Summary;
    TQRCompositeReport *Composite = nullptr;

private:
    TDM &m_dm;
    bool m_contractTab = false;
};
