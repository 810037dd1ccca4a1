#pragma once

#include "dizidu/bills/BillBudgetAnswers.h"
#include "dizidu/contracts/BillBudgetChecks.h"
#include "dizidu/contracts/BudgetPagesService.h"
#include "dizidu/contracts/PaymentsFollowUp.h"
#include "dizidu/contracts/ProjectResourceBudget.h"
#include "PlanningProgramDialogs.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class TDM;
class TDataSet;
class TDataSource;
class TField;
class TBills;
class TNukTable;
class TQuery;

// The planning facet of the contracts data module: the project's budget
// (clauses, estimate lines, their updates and changes, groups and transfers),
// the resource budget of contracts and the budget checks of bills, cash flow
// and the payments follow-up. It works on the module's connection and
// datasets; windows are reached only through the module's TContractsUi.
//
// Made by the module's construction once InstallPlanningFacet ran, as the
// module's child, after the bills facet it works with (InstallPlanningFacet
// installs that one first); DM_tkz points at it while it lives. It answers the
// module's budget checks of bills and resource budget, and the bills
// facet's questions to the budget (TBills::Budget). A refusal
// shows its message and aborts silently (NukAbort); database errors
// propagate.
class TDM_tkz : public QObject,
                public TBudgetPagesService,
                public TBillBudgetChecks,
                public TProjectResourceBudget,
                public TBillBudgetAnswers,
                public TPaymentsFollowUp
{
    Q_OBJECT
public:
    explicit TDM_tkz(TDM &dm);
    ~TDM_tkz() override;

    TDM &Module() const { return m_dm; }
    // The bills facet: the bills of the budget's contracts, their numbers and
    // currencies, and the monthly actuals of the cash flow.
    TBills &Bills() const { return m_bills; }
    // The facet's dialogs and outside steps: its own program dialogs unless
    // a test puts its own answers in their place.
    TPlanningDialogs *Dialogs = nullptr;
    // The program's own dialogs, which the windows and views of the
    // planning facet reach.
    TPlanningProgramDialogs &ProgramDialogs() { return m_programDialogs; }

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
    void BuildTmpTkzForCurrentProject() override;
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
    void ShowFrameworkTotals() override;
    void ShowPaymentsFollowUp(QWidget *parent) override;
    // The link dialog's routine: 2 when the row has no item code, else what
    // the dialog answers (Dialogs->ShowLinkDialog). The dialog's OK links
    // through LinkItemsToClause.
    int ConnectItemToTkz(TDataSet &row, const QList<QString> &selectedItems = {}) override;
    TDataSource *FrameworkResourcesSource() const override { return Ds_MashMisgeret; }
    TDataSource *FrameworkSharesSource() const override { return Ds_Misgeret; }
    TDataSource *ItemLinksSource() const override { return Ds_TkzToKK; }
    QString LinkedClauseTeur(const TDataSet &row) const override { return LinkedDiziduClauseTeur(row); }
    // Each item (Sa) of contract (pr, tpr) linked to clause (pakal, num),
    // replacing its former link, all in one transaction.
    void LinkItemsToClause(const QString &pr, const QString &tpr, const QList<QString> &items, int pakal, int num);

    // --- the budget checks of bills
    bool IsLinkingRequired(const QString &pr, const QString &tpr);
    bool HasUnlinkedReportedItems(const QString &pr, const QString &tpr, int num) override;
    // Customers 1000 and 1070: unlinked reported items refuse (message,
    // silent abort).
    void CheckItemsLinkedToDizidu(const QString &pr, const QString &tpr, int num);
    // The formatted code of the first item whose clause is covered over its
    // budget by more than 2; '' when none. Needs BuildTmpTkz of the project.
    QString FindOverDiziduItem(const QString &pr, const QString &tpr);
    // The links checked, the budget read again, then FindOverDiziduItem.
    QString BudgetOverItem(const QString &pr, const QString &tpr, int num) override;
    // The same on the current contract: an item over its budget refuses
    // (message, silent abort).
    void CheckBillWithinBudget(int num) override;
    // Rewrites tkzBtz for the clauses the contract links to, in one
    // transaction (a savepoint inside the caller's); a zero-cost clause
    // raises "NUK_…", an over-executed one TOverDivError; either leaves
    // tkzBtz as it was.
    void UpdateDiziduExecution(const QString &pr, const QString &tpr) override;
    void SetBillOverKisui(int num, bool value);
    bool IsBillOverKisui(int num) const;
    bool IsBillOverKisuiOf(const QString &pr, const QString &tpr, int num) const override;
    // H + T + P·R/100 of the contract's last bill.
    double UpdatedContractValue(const QString &pr, const QString &tpr) override;
    void CheckContractWithinExpenseDizidu() override;

    // --- the expense rows of bills (contracts linked to an expense order)
    // The bill's actual-cost row replaced: delete and insert in one
    // transaction, joining the caller's; a failure keeps the former row.
    void ExportBillToExpenses(int num) override;
    void DeleteBillFromExpenses(int num) override;
    void ExpenseOrderChosen(int pr, const QString &grp, const QString &saif, const QString &order, const QString &text);
    // --- contract rules
    // The contract kind as text: 1 income, 2 expenses, 3 general in the
    // interface language, nothing for other values; typing one of the three
    // texts stores its kind, other text leaves the value.
    static void Tb_TprSugGetText(TField &sender, QString &text, bool displayText);
    static void Tb_TprSugSetText(TField &sender, const QString &text);
    // Raising a contract to approved or signed, and lowering it from there,
    // each need their right; customers 1140 and 1750 (and 1270 for a signed
    // contract) may lower it while the contract has no bill.
    void Tb_TprStatusValidate(TField &sender);
    // The current contract has items in any version.
    bool ContractHasKKRows() const;
    // The current project has contracts.
    bool ProjectHasContracts() const;
    // The live version's status; 0 when missing or null.
    int ContractStatusOf(const QString &pr, const QString &tpr) const;
    // Customers 1000 and 1070: an expense contract that is not indifferent
    // and has no engagement type yet.
    bool NeedsPelgarHitkashrut() const;
    // The condition of the project lists: every project when finished ones
    // are shown, else the open ones.
    QString ActiveProjectsFilter() const;
    // A code acceptable to the current contract: digits only when the
    // contract asks for it (an empty code counts as digits).
    bool CheckDigitsOnlyInSa(const QString &sa) const;
    // The bill of the row (Pr, Tpr, Num) and its accounting transfer rows
    // take the flag together, or neither does.
    void SetBillMoveToHH(TDataSet &dataSet, bool flag);
    // The approved-quantities flag as text: "approved"/"unapproved" (nothing
    // without a current bill); the approved text stores true, any other
    // false.
    void Tb_HHKamMeusharotGetText(TField &sender, QString &text, bool displayText) const;
    static void Tb_HHKamMeusharotSetText(TField &sender, const QString &text);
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
    // The checks of the transfer form's row, run while the form is open:
    // two different clauses (else a message and false); an edited transfer
    // that another user deleted meanwhile is refused, with a message; a
    // transfer larger than what is left in the source clause is written only
    // when the user confirms the warning that names the clause's balance
    // after it.
    bool CheckTransfer();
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

    // --- payments follow-up: bills, invoices and receipts side by side, the
    // received total of a bill, payment kinds, the company code of a
    // supplier, the difference e-mail, document paths and the transfer of
    // invoices to accounting
    // What the follow-up window's filters chose.
    struct TMaakavFilter
    {
        int contractClass = 0; // 0 developer income, 1 income from changes, 2 expenses
        bool activeOnly = false;
        QString pr, tpr;       // empty: all
        QDate mon1, mon2;      // work months (15th), inclusive
        enum class Due { All, Month, Chosen } due = Due::All;
        QDate dueMonth;        // Due::Month
        QDateTime dueDate;     // Due::Chosen: a due date of the receipts
        enum class Status { All, Open, Difference } status = Status::All;
        double difference = 0; // Status::Difference
        // Project kinds chosen in the kind picker; none: every kind.
        std::optional<QList<int>> projectKinds;
    };
    // The bills query: one row per bill of the followed contracts, its
    // order line last and empty (the dataset fills it).
    static QStringList MaakavBillsSql(const TMaakavFilter &filter);
    // The totals row of the bills read: the sums of the submitted, expected
    // reduction, invoiced and received columns (by field name, in that
    // order), then the expected total and the difference, which the totals
    // row always measures against the receipts. Summed from the rows already
    // read rather than by a second run of the bills query over the server.
    static QList<QPair<QString, double>> MaakavTotals(const TDataSet &bills);
    // Gives the query the filter's parameters.
    static void SetMaakavParams(TQuery &query, const TMaakavFilter &filter);
    // The row's calculated differences: against receipts when the received
    // principal is not 0, else against invoices; expected = submitted less
    // the expected reduction.
    static void MaakavCalcFields(TDataSet &bills);
    // The bills dataset's fields: the query's columns (read-only but the
    // expected reduction, the expected payment date and the remarks), the
    // calculated differences, and their texts.
    static void DeclareMaakavFields(TDataSet &bills);

    // The bill's received principal: principal receipts whole, principal
    // with VAT without the bill's VAT, VAT receipts not at all (0 when none).
    double HitkabelTotal(const QString &pr, const QString &tpr, int num) const;
    struct TReceiptSums { double principal = 0, vat = 0; };
    // Every receipt of the bill (future ones too) split by kind.
    TReceiptSums ReceiptSums(const QString &pr, const QString &tpr, int num) const;
    struct TInvoiceSums { double principal = 0, vat = 0, total = 0; };
    // The bill's invoice documents, each split by the VAT rate in force at
    // its date for the contract's VAT kind.
    TInvoiceSums InvoiceSums(const QString &pr, const QString &tpr, int num) const;
    // A new invoice document of the bill: its next number and, for
    // customers 1000 and 1070, the customer's card, name, company number
    // and the remark naming the bill.
    void InvoiceNewRecord(TDataSet &invoice, const QString &pr, const QString &tpr, int num,
                          const QDateTime &workMonth, const QString &teurTpr, const QString &teurPr);
    // Edit and delete of a moved document: "moved to bookkeeping", abandoned.
    static void CheckInvoiceNotMoved(TDataSet &invoice);
    // The data module's receipts: the received total shown with the bill
    // after every save and delete; an empty due date takes the receipt date.
    void Tb_HitkabelAfterPost(TDataSet &dataSet);
    void Tb_HitkabelTarKabalaChange(TField &sender);
    // A receipt must name its payment type: its Sug field is made required.
    static void RequirePaymentKind(TDataSet &receipts);
    void Tb_SugimBeforeOpen(TDataSet &dataSet);
    // A new contract file (while the files are the contract's) takes the
    // contract's next file number.
    void Tb_HozFilesNewRecord(TDataSet &dataSet);
    // The company-wide contractor code of a supplier ('' when none).
    QString CompanyKblOfSpk(int spk) const;
    QString CurrencyName(int code) const;

    // The payments-difference e-mail of a bill row (subject, HTML body).
    static QString DifferenceMailSubject(const QString &teurTpr, const QString &teurPr, const QVariant &workMonth);
    static QString DifferenceMailBody(double difference);
    // The full path of a bill file (kind 1) or contract file (kind 2).
    QString BillDocumentPath(int kind, const QString &path, const QString &pr, const QString &tpr, int num) const;

    // Copies every document marked for transfer (of every project) into
    // the accounting interface tables of its company's database and marks
    // it moved; the accounting side commits first, then ours. Returns the
    // number of documents. A failure rolls back whatever has not committed
    // and, when the accounting side committed, says which entries it holds.
    int TransferInvoicesToAccounting();
    // The accounting interface account of a project and contract.
    static QString AccountingAccount(const QString &pr, const QString &tpr, bool yazami);
    // Between the two commits of the transfer it calls
    // Dialogs->BetweenTransferCommits (tests inject a failure there).

    // --- cash flow: the month table, the project's cash-flow datasets and
    // the write-back of typed months, spreading an amount over months, the
    // project's start and end months, and the company budget and company
    // cash flow (DM_tkzCashFlow.cpp, DM_tkzCashFlowCompany.cpp)
    // The budget window's work month (the 15th): Dialogs->WorkMonth, and
    // when that is none the current month.
    QDateTime DiziduWorkMonth() const;
    // The view choice "הצג": actual execution up to the work month and the
    // plan after it (true), or the plan only.
    bool CashFlowShowsActual = true;
    // The day serial of a date (days since 30/12/1899: 15/01/2024 is 45306)
    // and the month field named after it ("Mon_45306").
    static qint64 DaySerial(const QDate &date);
    static QDate DateOfSerial(qint64 serial);
    static QString MonthFieldName(const QDate &month);
    // The month of a month field (a null date for any other field).
    static QDate MonthOfField(const TField &field);
    // (Re)creates session table `table` (Pr, Sa as text, Mon, ThisMon): the
    // planned flow of the projects (and spaces: one code or a list
    // "('A','B')"), and with actual the monthly actuals up to currMonth in
    // place of the plan. The projects and spaces reach the server as bound
    // arrays.
    void BuildTazrimByMonthTable(bool onePr, const QStringList &projects, const QString &space, bool filterBySpace,
                                 const QString &table, bool withActual, const QDateTime &currMonth);
    // Rebuilds the month table of the current project and space choice and
    // opens Tb_bdgSikumTaz and Tb_bdgTaz over the budget window's clause
    // table; RefreshCashFlow does it with the datasets' controls disabled
    // and the views' drawing held (Dialogs->SetCashFlowDrawing false, then
    // true, also on error).
    void OpenCashFlow();
    void RefreshCashFlow();
    void Tb_bdgTazAfterOpen(TDataSet &dataSet);
    void Tb_bdgSikumTazAfterOpen(TDataSet &dataSet);
    // The typed months of the row replace the clause's planned months of
    // the chosen space after the work month, in one transaction; months up
    // to the work month keep their plan.
    void Tb_bdgTazAfterPost(TDataSet &dataSet);
    // What the spreading dialog chose.
    using TTazrimSpread = ::TTazrimSpread;
    // Refuses without a chosen space, asks Dialogs->AskSpread, spreads; false when
    // nothing was written.
    bool SpreadCashFlow();
    // Each row's amount divided by the periods and added to the months
    // (start, start + interval, ...) of the chosen space, in one
    // transaction; an interval below 1 is refused before anything is
    // written. Then the flow is rebuilt on the same clause.
    bool SpreadCashFlowWith(const TTazrimSpread &choice);
    // A project's StartMon/EndMon as "m/yy"; typed month texts stored as
    // the 15th, empty text clears.
    static void Tb_PrStartMonGetText(TField &sender, QString &text, bool displayText);
    static void Tb_PrStartMonSetText(TField &sender, const QString &text);
    // The company views' project filters: company, district, top project
    // (null: no filter), bound as values.
    struct TCompanyFilter
    {
        QVariant hevra, mahoz, grp;
    };
    // Active projects the user may see.
    QStringList CompanyProjects() const;
    // The company budget table "TmpTkzTableEirgun" at the company work month.
    void BuildCompanyDiziduTable(const QDateTime &workMonth);
    void OpenCompanyDizidu(const TCompanyFilter &filter);
    void OpenCompanyDiziduTotals(const TCompanyFilter &filter);
    // The company flow table "EirgunTmpTazrimLefiMonTable": actual up to the
    // company work month, planned after it.
    void BuildCompanyCashFlowTable(const QDateTime &workMonth);
    // Opens Tb_TazEirgun and Tb_TazTotEirgun for the year's months (their
    // months read-only: there is no write-back for them); returns the
    // year's total.
    double OpenCompanyCashFlow(int year, const TCompanyFilter &filter);
    void Tb_TazEirgunAfterOpen(TDataSet &dataSet);
    void Tb_TazTotEirgunAfterOpen(TDataSet &dataSet);
    // Rebuilds the budget window's clause table at DiziduWorkMonth.
    void RefreshBdgSa();

    // --- base budget and apartments: the estimation page's work table
    // (TmpTahshivForm) and its renumbering, the apartments' price steps and
    // price update, and the copies of budget clauses and whole projects
    // (DM_tkzTahshiv.cpp, DM_tkzHahnasot.cpp)
    // The work table of project pr: one row per group (IsGrp 1, Sa -1) and
    // per clause (Grp -1 without a group), a clause of several estimation
    // lines showing its total alone; analysed once filled. Group codes that
    // are not whole numbers have no header row (their clauses show first).
    void BuildTahshivWorkTable(const QString &pr);
    // The cost of one estimation line: Prc x Kam x Fac / 100, an empty
    // factor counting as 100; Null when the quantity or price is empty.
    static QVariant TahshivCost(const QVariant &kam, const QVariant &prc, const QVariant &fac);
    // A row of the page as the user left it.
    struct TTahshivRow
    {
        bool isGrp = false;
        QVariant grp;    // Null or -1: no group
        qint64 sa = -1;  // clause number (ignored for a group)
        QString teur, rem;
        QVariant kam, prc, fac, saDisp;
    };
    // Writes the row into bdgGrp, or bdgSa and its single estimation line,
    // in one transaction. A clause of several lines is refused with its
    // message (they are edited in the clause card).
    void SaveTahshivRow(const QString &pr, const TTahshivRow &row);
    // Deletes a group (its clauses lose the group in the same transaction)
    // or a clause with its estimation lines.
    void DeleteTahshivRow(const QString &pr, bool isGrp, const QVariant &grp, qint64 sa);
    // The next group code, clause number and display code of a new row.
    struct TTahshivNewNumbers { qint64 grp = 1, sa = 1, saDisp = 1; };
    TTahshivNewNumbers TahshivNewNumbers(const QString &pr) const;
    // Groups 1010, 1020, ... and clauses 10010, 10020, ... (across groups)
    // in the display order of the whole work table, written to bdgGrp and
    // bdgSa in one transaction, the work table read again. Returns the new
    // code of group grp (-1 when it is not in the work table).
    qint64 RenumberTahshiv(const QString &pr, qint64 grp = -1);
    // Renumbers, then moves a group (its clauses with it) or a clause by
    // step; the numbers stay uneven until the next renumbering. Returns the
    // group's code after the move (-1 for a clause). The caller rebuilds the
    // work table.
    qint64 ShiftTahshivRow(const QString &pr, bool isGrp, qint64 grp, qint64 sa, int step);
    // Renumbers, makes the clause the first of the next group (toNext) or
    // the last of the group before its own (the clauses with no group
    // before the first group), and renumbers again (the work table read
    // again).
    void MoveTahshivClauseAcrossGroup(const QString &pr, qint64 sa, bool toNext);
    // The page's totals ("#,###" texts are the caller's): expenses of the
    // work table, income before VAT of every apartment (VAT of kind 1
    // valid today) and the profit; all Null while a search is active.
    struct TTahshivTotals { QVariant expenses, income, profit; };
    TTahshivTotals TahshivTotals(const QString &pr, bool searchActive) const;
    // Per-project automatic numbering of the estimation page.
    bool AutoSaDispCode(const QString &pr) const;
    void SetAutoSaDispCode(const QString &pr, bool on);

    // Room counts of bdgUpdatePrc follow the project's apartments (an
    // apartment without a room count has no step).
    void SyncRoomCounts(const QString &pr);
    // Fills the session table of the project's room counts, numbered
    // upwards (TmpDirotPriceSteps), that the price dialog's pairs read.
    void FillPriceStepsTable(const QString &pr);
    // Prices every apartment of the project from its reference apartment by
    // the steps: equal room count takes the reference's price, fewer rooms
    // add the steps between, more rooms subtract them. One transaction over
    // session tables of this connection: another user's update cannot mix
    // in, and a failure changes no price. An empty step adds nothing; an
    // apartment whose steps to its reference are all empty keeps its price:
    // the numbers of those apartments are returned.
    QList<qint64> UpdateDirotPrices(const QString &pr);
    // The next apartment number of the project.
    qint64 NextDira(const QString &pr) const;

    // Copies rows of table from project fromPr into toPr with one INSERT ...
    // SELECT, the column Pr taking the target's code; with keyColumn, rows
    // whose key already exists in keyTable (the table itself when empty) of
    // the target are skipped.
    void CopyTableRows(const QString &table, const QString &fromPr, const QString &keyTable,
                       const QString &keyColumn, const QString &toPr);
    // The groups and clauses (with estimation: their lines) that the target
    // lacks, in one transaction. The same project on both sides is refused.
    void CopyDiziduItemsAndGroups(const QString &fromPr, const QString &toPr, bool withEstimation);
    // Every table of the source project copied under the target's code in
    // one transaction; the same project is refused. Returns the tables that
    // could not be copied.
    QStringList CopyWholeProject(const QString &fromPr, const QString &toPr);

private:
    TDM &m_dm;
    TBills &m_bills;
    TPlanningProgramDialogs m_programDialogs;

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
    // --- contract rules
    void hookRules();
    // --- budget clauses
    void hookBudget();
    void clauseNewRecord(TDataSet &dataSet);
    void groupNewRecord(TDataSet &dataSet);
    void postClauseIfEditing();
    void lineChanged(TDataSet &dataSet);
    void bindFilterParams(TQuery &query);
    QString currentProject() const;
    // A clause's estimate total, its changes and the differences of its
    // estimate lines' latest updates, of every date.
    struct TClauseSums { double basis = 0, changes = 0, updates = 0; };
    TClauseSums clauseSums(const QString &pr, qint64 sa) const;
    // The written transfer: its checks and both rows, in one transaction.
    void writeTransfer(bool isNew);
    // The source row of the transfer being edited (-1 for a new one), and
    // whether the form's row passed CheckTransfer since it was shown.
    qint64 m_transferSourceShinuy = -1;
    bool m_transferChecked = false;
    // How many of the edited transfer's two rows stand (locked till the
    // transaction ends when lock), and the refusal when not both.
    int transferRowsLeft(qint64 source, bool lock) const;
    static QString transferDeletedText();
    // Both clauses recalculated, the change list reopened, the window told.
    void afterTransfer(qint64 sa, qint64 other);
    void hookClauseContracts();
    void linkFailed();

    // --- payments follow-up
    void hookPayments();

    // --- cash flow
    void hookCashFlow();
    QDateTime m_cashFlowWorkMonth; // the work month the flow was opened at
    void setUpMonthFields(TDataSet &dataSet, const QDateTime &workMonth, bool writableAfterWorkMonth);
    void addMonthColumns(TQuery &query, const QDate &first, const QDate &last);
    void addCompanyFilter(TQuery &query, const QString &alias, const TCompanyFilter &filter, const QString &lead);

    // --- base budget and apartments
    // Fills NewGrp and NewSaDisp of the work table over all of its rows.
    void numberTahshivWorkTable();
    void writeTahshivNumbers(const QString &pr);
};

// The facet of the program's data module; nullptr while none exists.
extern TDM_tkz *DM_tkz;

// Makes every data module built from now on carry its planning facet.
void InstallPlanningFacet();
