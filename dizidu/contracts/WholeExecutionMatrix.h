#pragma once

#include "ContractsUi.h"

class TDM;

// While alive, a matrix paged by items of the data module (the execution
// matrix Tb_DivSp unless the BoQ tab's Tb_KamInSp is named) is built with
// every item the conditions pass, not a page of them: for what must reach
// all the items (the printed preparation form, a fill of a whole column,
// the grid's export and copies). The matrix open when it starts is not
// rebuilt by it; the next build after it ends is a page again.
class TWholeExecutionMatrix
{
public:
    explicit TWholeExecutionMatrix(const TDM &dm, TItemMatrix matrix = TItemMatrix::Execution);
    ~TWholeExecutionMatrix();
    TWholeExecutionMatrix(const TWholeExecutionMatrix &) = delete;
    TWholeExecutionMatrix &operator=(const TWholeExecutionMatrix &) = delete;

    static bool IsOn(const TDM &dm, TItemMatrix matrix = TItemMatrix::Execution);

private:
    const TDM &m_dm;
    TItemMatrix m_matrix;
};
