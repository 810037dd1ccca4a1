#pragma once

#include "ui/controls/MashHelpListView.h"

#include <QObject>
#include <QString>

class TDM;
class TDataSet;
class TField;

// The resources facet of the contracts data module: the resources dataset
// Tb_Mash (as budget clauses in the developer-system mode: a new row's
// clause number, its writes and deletes), the resource pick list's filter,
// and the builder of a contract's structure from its item codes. It works on
// the module's connection and datasets (DM->Resources, a child of the
// module); windows are reached only through the module's TContractsUi.
class TResources : public QObject
{
public:
    explicit TResources(TDM &dm);

    // The resource pick list's view (ui/controls/MashHelpListView.h).
    TMashHelpListView *MashHelpList = nullptr;
    // Reopens Tb_Mash as the resources (or, in developer-system mode
    // outside the cost-analysis tab, the project's budget clauses) with the
    // condition when given, and returns to the resource current before. A
    // ":Pr" in the condition is the current project, bound.
    void OpenMashTable(const QString &filter = {});
    // Tb_Mash for the resource pick list: the project's analysed resources
    // unless "all" is chosen, and the list's search text while its button is
    // down.
    void FilterMashHelpList();
    // The contract's main resource as shown (LookMash of Tb_Tpr): outside
    // developer-system mode a contract linked from a budget clause carries
    // the clause's number, which no resource names; the budget counts the
    // contract under that clause, and so its text is the clause's
    // "description (code)" from Tb_SaTkzForPr (opened with the contracts).
    void Tb_TprLookMashGetText(TField &sender, QString &text, bool displayText);
    void HlpMashFindClick();
    void HlpMashRadioClick();
    // Adds every building, chapter and sub-chapter that the current
    // contract's item codes (version 0) use and its structure lacks, with
    // the standard names; all three levels in one transaction.
    void CreatePakalForContract();
    // The resources as budget clauses (developer-system mode): a new row proposes the project's next
    // clause number; posting a new row writes the clause, taking the next
    // free number when another user took the proposed one meanwhile;
    // posting an edit rewrites it; deleting asks first (No aborts silently)
    // and deletes it.
    int NextBudgetClauseNumber() const;
    void Tb_MashNewRecord(TDataSet &dataSet);
    void Tb_MashBeforePost(TDataSet &dataSet);
    void Tb_MashAfterPost(TDataSet &dataSet);
    void Tb_MashBeforeDelete(TDataSet &dataSet);

private:
    TDM &m_dm;
    int m_proposedClause = 0;
    bool m_clauseWritten = false;
};
