#pragma once

class TDM;

// While alive, the execution matrix (Tb_DivSp) of the data module is built
// with every item the conditions pass, not a page of them: for what must
// reach all the items (the printed preparation form, a fill of a whole
// column). The matrix open when it starts is not rebuilt by it; the next
// build after it ends is a page again.
class TWholeExecutionMatrix
{
public:
    explicit TWholeExecutionMatrix(const TDM &dm);
    ~TWholeExecutionMatrix();
    TWholeExecutionMatrix(const TWholeExecutionMatrix &) = delete;
    TWholeExecutionMatrix &operator=(const TWholeExecutionMatrix &) = delete;

    static bool IsOn(const TDM &dm);

private:
    const TDM &m_dm;
};
