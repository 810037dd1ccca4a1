#pragma once

#include "BillReportPage.h"

#include <array>
#include <memory>

class TQuery;
class TQRDBText;
class TQRExpr;
class TReportDataSource;

// The detail page of the printed bill: every item with execution up to the
// bill (or every item, or its rows per space), grouped by space, building,
// chapter and sub-chapter with a cost total per group; optional columns
// chosen by the user (until the chooser exists, this bill's quantity only).
// It also holds the page-title routine every bill page uses and the titles
// the user edited for the next printout.
class THHRep_Perut : public TBillReportPage
{
    Q_OBJECT
public:
    explicit THHRep_Perut(TDM &dm, QObject *owner = nullptr);
    ~THHRep_Perut() override;

    // --- the print mode (the printout's controller sets it)
    bool WithUnreportedItems = false;
    bool GroupedBySpaces = false;
    bool ShowSpaceRows = true;

    // --- optional columns, in the chooser's order: previous cumulative,
    // previous partial percent, contract quantity, contract cost,
    // completion percent, this bill's quantity
    std::array<bool, 6> Columns{false, false, false, false, false, true};
    void ApplyColumnChoice();

    // --- the title override: while set, every page's four labels show these
    bool TitlesOverridden = false;
    std::array<QString, 4> OverriddenTitles;

    // The four title labels of any bill page for the current bill.
    void FillPageTitles(TQRLabel *printDate, TQRLabel *produced, TQRLabel *title, TQRLabel *details);
    // The bill's title text alone (kind, number, month, mark, warnings).
    QString BillTitle();
    QString ContractorLine();
    // True while the printout is an automatic PDF save (the controller's).
    std::function<bool()> IsAutoPdfSave;
    // Whether every station signed the bill (the approval engine's).
    std::function<bool()> IsFullySigned;
    // Customers 1000/1070: some reported item is not linked to the budget,
    // or the bill exceeds it (the budget module's; none: never).
    std::function<bool(const QString &pr, const QString &tpr, int num)> HasUnlinkedReportedItems;
    std::function<bool(int num)> IsBillOverKisui;

    TQuery &Query() const { return *m_query; }
    TQuery &QuerySp() const { return *m_querySp; }

    TQRBand *SpaceGroup = nullptr, *MivneGroup = nullptr, *PrkGroup = nullptr, *TatPrkGroup = nullptr;
    TQRBand *SpaceFooter = nullptr, *MivneFooter = nullptr, *PrkFooter = nullptr, *TatPrkFooter = nullptr;
    TQRBand *ItemBand = nullptr, *SpaceBand = nullptr;

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    void buildHeadings(TQRBand &band);
    void buildRow(TQRBand &band, bool spaceRow);
    TQRBand &group(const QString &name, const QString &field);
    TQRBand &footer(TQRBand &group, const QString &name);
    void formatFields(TQuery &query);
    QString pr() const;
    QString tpr() const;
    int num() const;
    std::unique_ptr<TQuery> m_query;
    std::unique_ptr<TQuery> m_querySp;
    std::unique_ptr<TReportDataSource> m_spSource;
    bool m_spaceContract = false;
};
