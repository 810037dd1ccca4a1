#pragma once

#include <QString>
#include <memory>

class QFrame;
class TDM;
class TField;
class TNukGrid;
class TNukQuickRep;
class TQuery;

// The chapters summary of the current contract ("רכוז פרקים"): one line per
// space, building, chapter and sub-chapter with its total and description,
// and the contract total, grouped in the session table TmpRikuzPrakim and
// printed as the listing of a hidden grid. A total comes before the lower
// totals it holds; the contract total comes last.
struct TChaptersSummary
{
    ~TChaptersSummary();
    std::unique_ptr<QFrame> Panel;
    TNukGrid *Grid = nullptr; // on the panel
    std::unique_ptr<TQuery> Query;
    std::unique_ptr<TNukQuickRep> Report;
};

// Builds the summary of the data module's current contract with the
// window's filters; byItems sums the spaces into one line per sub-chapter.
// withoutPrices blanks every total cell.
std::unique_ptr<TChaptersSummary> CreateChaptersSummaryReport(TDM &dm, bool byItems, bool withoutPrices);
// Frees the previous summary (null is fine).
void FreeChaptersSummaryReport(std::unique_ptr<TChaptersSummary> &summary);
// The display text of the summary's Sp, Mivne, Prk and Tot: a level's code
// only on its own total line, the total as "#,###" (a blank without prices).
void OnGetTextForRikuzPrakim(const TField &field, QString &text, bool withoutPrices);
