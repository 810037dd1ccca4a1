#pragma once

#include "platform/report/QuickRep.h"

#include <memory>
#include <vector>

class TDM;
class TDataSet;
class TQRLabel;

// The preparation form for the next bill: the execution report by space of
// the current contract, clause by clause with one column per space (the
// quantity and its percent; grey where the clause is not in the space), a
// blank section for new exceptional clauses and an approval block. Eleven
// space columns fit a sheet: the rows that fit a sheet print with spaces
// 1-11, then the same rows on the next sheet with 12-22, and so on, before
// the following rows start again with 1-11.
class TTofesHahanaRep : public TQuickRep
{
    Q_OBJECT
public:
    // pivot: one row per clause with Sa, Teur, LookYm, AlutBtz and per
    // space n kt_n (code), xy_n (clause in the space), xz_n (quantity),
    // Sp_n (percent).
    TTofesHahanaRep(TDM &dm, TDataSet *pivot, QObject *owner = nullptr);
    ~TTofesHahanaRep() override;

    static constexpr int kColumnsPerSheet = 11;
    // The number of space columns (the execution grid's columns count, its
    // fixed columns included: numbers past the last space print empty).
    int SpaceColumns = 0;
    // The bill number the user typed for the form's title.
    QString BillNumber;

    // One printed row: the clause (0-based row of the pivot), the first
    // space column of its sheet, and whether it starts a sheet.
    struct TPlannedRow
    {
        int row = 0;
        int firstColumn = 1;
        bool newSheet = false;
    };
    // The rows in print order, planned from the clauses' heights.
    std::vector<TPlannedRow> Plan();
    int ColumnsPerSheet() const;

    TQRLabel *TitleLabel = nullptr;
    TQRLabel *SecondTitleLabel = nullptr;
    TQRLabel *PrintDateLabel = nullptr;
    TQRBand *PageHeader = nullptr;
    TQRBand *DetailBand = nullptr;

private:
    void build();
    double rowHeight(const QString &description) const;
    int currentFirstColumn() const;
    class TSheetsSource;
    TDM &m_dm;
    TDataSet *m_pivot;
    std::unique_ptr<TSheetsSource> m_source;
    bool m_languageApplied = false;
};
