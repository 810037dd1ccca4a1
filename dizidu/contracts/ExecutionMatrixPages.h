#pragma once

#include "ContractsUi.h"

#include <QString>

class TDM;

// The pages of items of a matrix paged by items (the execution matrix
// Tb_DivSp unless the BoQ tab's Tb_KamInSp is named) as the whole list of
// the filtered items orders them: what a search or a locate finds on
// another page than the one shown, and whether the matrix is sorted by the
// user (then every item is built, in the sorted order, on one page).
class TExecutionMatrixPages
{
public:
    // The user sorted the view by a column of the grid (any order other
    // than the items' codes going up).
    static bool SortedByUser(const TDM &dm, TItemMatrix matrix = TItemMatrix::Execution);
    // A close of the matrix of its own (not a rebuild for another page or
    // condition): the pages of items start over, and so does the page of
    // spaces unless the close comes from a title sort of its grid, which
    // builds the items again over the spaces shown.
    static void Closing(TDM &dm, TItemMatrix matrix);
    // The page of the first item (in the list's order) whose field starts
    // with the text, case aside; -1 when the view is not in pages, the field
    // is none of the item's own texts, or no item matches.
    // With wholeText, the item whose field is the text, case aside.
    static int PageOf(const TDM &dm, const QString &field, const QString &text, bool wholeText = false,
                      TItemMatrix matrix = TItemMatrix::Execution);
    // Builds the page of that item when it is another than the one shown
    // (the row in edit posted first); true when the page moved.
    static bool GoToPageOf(TDM &dm, const QString &field, const QString &text, bool wholeText = false,
                           TItemMatrix matrix = TItemMatrix::Execution);
};
