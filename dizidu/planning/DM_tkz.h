#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class TDM;
class TDataSet;
class TField;
class TQuery;

// The planning facet of the contracts data module: the project's budget
// (clauses, estimate lines, their updates and changes, groups and transfers),
// the resource budget of contracts and the budget checks of bills, cash flow
// and the payments follow-up. It works on the module's connection and
// datasets; windows are reached only through the module's TContractsUi.
//
// Made by the module's construction once InstallPlanningFacet ran, as the
// module's child; DM_tkz points at it while it lives. A refusal shows its
// message and aborts silently (NukAbort); database errors propagate.
class TDM_tkz : public QObject
{
    Q_OBJECT
public:
    explicit TDM_tkz(TDM &dm);
    ~TDM_tkz() override;

    TDM &Module() const { return m_dm; }

    // --- budget clauses: the clauses of the project (Tb_bdgSa), their
    // estimate lines, updates and changes, the clause totals, the groups,
    // the totals row and group totals of the budget window, and transfers
    // between clauses (DM_tkzBudget.cpp, DM_tkzBudgetSql.cpp,
    // DM_tkzTransfers.cpp)
    // Budget data changed since the budget window last refreshed.
    bool DiziduChanged = false;
    void MarkDiziduChanged() { DiziduChanged = true; }
    // Basis, Shinuyim and Meudkan of the current clause row from every line,
    // change and latest update of its lines (a line's latest update is the
    // one of the latest date, of the highest aKey that day). Only the shown
    // row changes: the totals are never written to bdgSa.
    void RecalcBdgSaTotals();
    // The proposals of new rows: the clause's shown code (1000, then the
    // next multiple of 50 above the highest) and a group's code (100, then
    // the next multiple of 5); empty/"" when the highest is not a number.
    static QString ProposedSaDisp(qint64 next);
    static QString ProposedGrp(qint64 next);
    // The line arithmetic of estimate lines, updates, changes and the
    // transfer row: Tot = Prc x Kam x Fac/100 (Fac null: x 1); a typed Tot
    // gives Prc = Tot / Kam / (Fac/100), cleared when Kam or Fac is 0.
    void LineKamChange(TField &sender);
    void LinePrcChange(TField &sender);
    void LineTotChange(TField &sender);
    // A quantity whose unit is "%" (the line's, else its master row's) is
    // shown and typed as a percentage and stored as a fraction.
    bool IsPercentUnit(TDataSet &line) const;
    void Tb_bdgTahshivKamGetText(TField &sender, QString &text, bool displayText);
    void Tb_bdgTahshivKamSetText(TField &sender, const QString &text);
    void Tb_bdgSaSaDispGetText(TField &sender, QString &text, bool displayText);
    void Tb_bdgShkTeurGetText(TField &sender, QString &text, bool displayText);
    // Refuses to delete a clause that has estimate lines or changes.
    void Tb_bdgSaBeforeDelete(TDataSet &dataSet);
    // The totals row and the per-group totals over the budget window's
    // clause table, with the group and search filters.
    void OpenBdgShk();
    void OpenBdgTkzGrp();
    // Appends the group picker's condition on alias (and binds :Grp): none
    // for "<All>", a null group for "<Without>", else that group.
    void AddBdgGrpFilter(TQuery &query, const QString &alias = QStringLiteral("a"));
    // Appends the search condition while the budget window's search button
    // is down (and binds :Pr): the clause's description or remark, or a
    // description of one of its estimate lines or changes.
    void AddBdgSaTextFilter(TQuery &query, const QString &alias = QStringLiteral("a"));
    // Rewrites Tb_bdgSa's SQL over the clause table (with one row per clause
    // and contract when the window shows contract detail) and opens it.
    void BuildBdgSaSql();
    // Rebuilds the budget window's clause table for the current project,
    // space choice and work month, then BuildBdgSaSql.
    void RefreshBdgSa(const QDateTime &workMonth);
    // The group picker, the space pickers of the current project.
    void OpenDiziduProjectLists();
    // Transfers between clauses: two change rows pointing at each other,
    // written, changed and deleted as a pair in one transaction. The form
    // (through the program's windows) edits Tb_Haavara; Cancel writes
    // nothing. A missing clause or the same clause on both sides is refused.
    void NewTransfer();
    void EditTransfer();
    void DeleteTransfer();
    // Reopens the transfer form's clause list over the clause table.
    void OpenClauseList();
    // Contracts of a clause (Tb_bdgHozim, DM_tkzContracts.cpp). A new link
    // row attaches the contract (created when its code is new) and makes the
    // clause its main clause (asked when it has another); deleting a link
    // clears the main clause in every version of the contract.
    bool ContractLinkIsNew = false;
    void Tb_bdgHozimTprChange(TField &sender);
    void Tb_bdgHozimAfterPost(TDataSet &dataSet);
    void Tb_bdgHozimBeforeDelete(TDataSet &dataSet);
    // The resources of the selected linked contract (Tb_ShiyuhHelki).
    void OpenShiyuhHelki();
    // A contract code: 4 characters for a project manager of customer 1270;
    // while a clause card shows, beginning with the clause's shown code.
    void Tb_TprTprValidate(TField &sender);
    // A contract given a resource (main clause) and no round type takes the
    // resource's type.
    void Tb_TprMashChange(TField &sender);

private:
    TDM &m_dm;

    // --- budget clauses
    void hookBudget();
    void clauseNewRecord(TDataSet &dataSet);
    void groupNewRecord(TDataSet &dataSet);
    void postClauseIfEditing();
    void lineChanged(TDataSet &dataSet);
    void bindFilterParams(TQuery &query);
    QString currentProject() const;
    // The written transfer: its checks and both rows, in one transaction.
    void writeTransfer(bool isNew);
    // Both clauses recalculated, the change list reopened, the window told.
    void afterTransfer(qint64 sa, qint64 other);
    void hookClauseContracts();
    void linkFailed();
};

// The facet of the program's data module; nullptr while none exists.
extern TDM_tkz *DM_tkz;

// Makes every data module built from now on carry its planning facet.
void InstallPlanningFacet();
