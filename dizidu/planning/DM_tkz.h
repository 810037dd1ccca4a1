#pragma once

#include "dizidu/contracts/BudgetPagesService.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <QObject>
#include <QString>

class TDataSet;
class TDataSource;
class TNukTable;
class TQuery;

class TDM;

// The planning facet of the contracts data module: the project's budget
// (clauses, estimate lines, their updates and changes, groups and transfers),
// the resource budget of contracts and the budget checks of bills, cash flow
// and the payments follow-up. It works on the module's connection and
// datasets; windows are reached only through the module's TContractsUi.
//
// Made by the module's construction once InstallPlanningFacet ran, as the
// module's child; DM_tkz points at it while it lives. A refusal shows its
// message and aborts silently (NukAbort); database errors propagate.
class TDM_tkz : public QObject, public TBudgetPagesService
{
    Q_OBJECT
public:
    explicit TDM_tkz(TDM &dm);
    ~TDM_tkz() override;

    TDM &Module() const { return m_dm; }

    // --- the resource budget
    // The clauses of one resource with budget, linked cost and coverage
    // (SQL by SetMashDiziduSql), the framework shares of the current
    // contract per resource and per clause, the items of the current
    // contract with their links, and the items linked to the clause in
    // focus of Tb_tkzSa. Owned by the facet.
    TNukTable *Tb_tkzSa = nullptr, *Tb_Misgeret = nullptr, *Tb_MashMisgeret = nullptr, *Tb_TkzToKK = nullptr,
              *Tb_Linked = nullptr;
    TDataSource *Ds_tkzSa = nullptr, *Ds_Misgeret = nullptr, *Ds_MashMisgeret = nullptr, *Ds_TkzToKK = nullptr,
                *Ds_Linked = nullptr;
    // Session tables of the budget: the (space, chapter) pairs no excluding
    // filter covers, the included quantity per clause, and the budget of
    // each clause per resource (TmpTkz); all analysed once filled.
    void tkz_CreateNotAdishSpPrkTable_0(const QString &pr);
    void tkz_CreateNotAdishSpPrkTable();
    void tkz_CreateTmpTotKamForSa_0(const QString &pr);
    void tkz_CreateTmpTotKamForSa();
    void BuildTmpTkz(const QString &pr);
    void BuildTmpTkzForCurrentProject();
    // Every item of every contract of the project at version 0, priced after
    // discount, 0 where not summed (TmpTkzToAllPr).
    void BuildTmpTkzToAllPr(const QString &pr);
    // The per-resource clause SQL; the caller sets Pr and Mash and opens.
    void SetMashDiziduSql(TQuery &dataSet);
    // The current contract's items with their links; shown: 0 all, 1 not
    // linked, 2 linked, 3 not for linking, 4 clause covered over 100 %.
    void OpenTkzToKK(int shown = 0) override;
    void OpenLinkedItems();
    // The description of the clause the row's item (Pr, Tpr, Sa) is linked
    // to; '' when not linked.
    QString LinkedDiziduClauseTeur(const TDataSet &row) const;
    bool IsContractNotForLinking() const;
    void OpenFrameworkTables() override;
    // Locks the clause-and-resource first, so that two users' shares cannot
    // both pass, then checks and writes the row in that one transaction.
    void Tb_MisgeretBeforePost(TDataSet &dataSet);
    void ShowFrameworkTotals();
    // The link dialog's routine: 2 when the row has no item code, else what
    // the dialog answers (LinkDialog; 2 when none is installed). The
    // dialog's OK links through LinkItemsToClause.
    int ConnectItemToTkz(TDataSet &row, const QList<QString> &selectedItems = {}) override;
    TDataSource *FrameworkResourcesSource() const override { return Ds_MashMisgeret; }
    TDataSource *FrameworkSharesSource() const override { return Ds_Misgeret; }
    TDataSource *ItemLinksSource() const override { return Ds_TkzToKK; }
    std::function<int(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items)> LinkDialog;
    // Each item (Sa) of contract (pr, tpr) linked to clause (pakal, num),
    // replacing its former link, all in one transaction.
    void LinkItemsToClause(const QString &pr, const QString &tpr, const QList<QString> &items, int pakal, int num);

    // --- the budget checks of bills
    bool IsLinkingRequired(const QString &pr, const QString &tpr);
    bool HasUnlinkedReportedItems(const QString &pr, const QString &tpr, int num);
    // Customers 1000 and 1070: unlinked reported items refuse (message,
    // silent abort).
    void CheckItemsLinkedToDizidu(const QString &pr, const QString &tpr, int num);
    // The formatted code of the first item whose clause is covered over its
    // budget by more than 2; '' when none. Needs BuildTmpTkz of the project.
    QString FindOverDiziduItem(const QString &pr, const QString &tpr);
    // Rewrites tkzBtz for the clauses the contract links to, in one
    // transaction (a savepoint inside the caller's); a zero-cost clause
    // raises "NUK_…", an over-executed one TOverDivError; either leaves
    // tkzBtz as it was.
    void UpdateDiziduExecution(const QString &pr, const QString &tpr);
    void SetBillOverKisui(int num, bool value);
    bool IsBillOverKisui(int num) const;
    bool IsBillOverKisuiOf(const QString &pr, const QString &tpr, int num) const;
    // H + T + P·R/100 of the contract's last bill.
    double UpdatedContractValue(const QString &pr, const QString &tpr);
    void CheckContractWithinExpenseDizidu();

    // --- the expense rows of bills (contracts linked to an expense order)
    // The bill's actual-cost row replaced: delete and insert in one
    // transaction, joining the caller's; a failure keeps the former row.
    void ExportBillToExpenses(int num);
    void DeleteBillFromExpenses(int num);
    void ExpenseOrderChosen(int pr, const QString &grp, const QString &saif, const QString &order, const QString &text);

private:
    TDM &m_dm;

    // --- the resource budget
    void hookResources();
    void hookBudgetChecks();
    // The current items of the project with their link, the clause's linked
    // cost (k) and the clause budget for the item's resource (tkz).
    static QStringList itemsWithLinksSql();
    int m_tkzToKKShown = 0;
    // The project TmpTkz was last built for: the views rebuild it for another.
    QString m_tmpTkzPr;
    void ensureTmpTkz(const QString &pr);
};

// The facet of the program's data module; nullptr while none exists.
extern TDM_tkz *DM_tkz;

// Makes every data module built from now on carry its planning facet.
void InstallPlanningFacet();
