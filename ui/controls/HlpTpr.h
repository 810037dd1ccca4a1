#pragma once

#include "HlpWithFind.h"

class TDataSet;
class TDatabase;
class TNukGrid;
class TNukListBox;
class TNukTable;

// The pick list of one project's contracts (the contract itself, Num 0):
// code, description and contractor, searched on the description and the
// contractor's name together. Item and order rows charge a contract
// through it ("תת פרויקט לחיוב"); the lookups below read a row's charged
// contract. In report mode the list begins with an "all" row of empty
// codes.
class THlpTpr : public THlpWithFind
{
    Q_OBJECT
public:
    explicit THlpTpr(QWidget *parent = nullptr);

    // The program's list, made on first use.
    static THlpTpr *Instance();

    TNukTable *Tb_Tpr = nullptr;
    QString ListProject;
    bool ReportMode = false;

    // The project's expense contracts that are not framework contracts.
    void SelectExpenseContract(const QString &project);
    // The project's contracts but the given one that are neither framework
    // nor expense contracts.
    void OpenProjectContracts(const QString &project, const QString &currentContract);
    // Rebuilds and opens Tb_Tpr: the project's contracts, with the extra
    // condition ("AND ...") when given, without excludedContract when
    // exclude is set, and the search text while the search button is down.
    void BuildList(const QString &project, bool exclude, const QString &extra, const QString &excludedContract);
    void FilterBtnClick();
    // Points Tb_Tpr at the database and makes the grid's "TeurTprLeHiyuv"
    // column (or the box) a pick list of this form writing "TprLehiyuv".
    void BindToGridColumn(TDatabase *database, TNukGrid &grid);
    // Tb_Tpr reads the given database from its next opening.
    void UseDatabase(TDatabase *database);
    void BindToListBox(TDatabase *database, TNukListBox &box);

    // The description and the contractor's name of the contract that the
    // dataset's current row charges (Pr, TprLeHiyuv); empty when none.
    void GetChargedContractTeur(TDataSet &dataSet, QString &text);
    void GetChargedContractKblName(TDataSet &dataSet, QString &text);
    // The same for a row of a plain query with Pr and Tpr.
    void GetContractKblName(TDataSet &query, QString &text);
    // The notice "שים לב, יצא לקבלן חשבון סופי." when the charged contract
    // already has a final bill; nothing is refused.
    void WarnFinalBill(TDataSet &dataSet);

private:
    // The list last built, for the search button to build it again.
    bool m_exclude = false;
    QString m_extra, m_excluded;
    QString contractText(const QString &column, const QString &pr, const QString &tpr);
};
