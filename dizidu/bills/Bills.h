#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QList>
#include <QStringList>
#include <array>

#include "BillProgramDialogs.h"
#include "dizidu/contracts/BillPrints.h"
#include "dizidu/contracts/BillTabActions.h"
#include "dizidu/contracts/ContractBillRules.h"
#include "dizidu/contracts/FrameworkBillServices.h"

class TApprovalEngine;
class TBillBudgetAnswers;
class TDM;
class THHctrl;
class TSelectHhCol;
class TDataSet;
class TQuery;
class TDataSource;
class TField;
struct TExecutionScope;

// The bills facet of the contracts data module: the display of quantities,
// prices, amounts and percents in the contract's rounding digits, the
// partial-bill record
// (the bills list Tb_HH of the current contract with its this-month
// differences and totals, a new bill's defaults, the checks before a bill is
// stored, work and index months, the bills tab's state), the production
// mark, the small bill getters and texts the bill pages use, and where a
// bill's attached files lie. It works on the module's connection and
// datasets; windows are reached only through the module's TContractsUi.
//
// Made by the module's construction once InstallBillsFacet ran, as the
// module's child (DM->Bills); its handlers are hooked on the module's
// datasets then, and it answers the module's bill services (the bills tab's
// actions and prints, the framework bills, the contract's bill rules). Its
// questions go to Dialogs (its own program dialogs unless a test puts its
// own in), to the budget (Budget, set by the planning facet as it is made)
// and to the windows that listen to its signals. A
// refusal shows its message and aborts silently (NukAbort); database errors
// propagate.
class TBills : public QObject,
               public TBillTabActions,
               public TBillPrints,
               public TFrameworkBillServices,
               public TContractBillRules
{
    Q_OBJECT
public:
    explicit TBills(TDM &dm);

    // The forms and services the actions ask (not owned): the facet's own
    // program dialogs until a test puts its own in.
    TBillDialogs *Dialogs = nullptr;
    // The budget's answers (not owned; set by the planning facet). Every use
    // goes through BudgetService(): unset, the order is refused naming the
    // missing part.
    TBillBudgetAnswers *Budget = nullptr;
    TBillBudgetAnswers &BudgetService() const;

Q_SIGNALS:
    // The direct print has come back to its contract (the window shows its
    // contract again).
    void ContractReturned();

public:

    // --- the bills list
    // Rebuilds and opens Tb_HH for the Pr and Tpr of the source's dataset,
    // then the bill files of the current bill.
    void OpenBillsDataset(TDataSource *source);
    // The bills list's SELECT for parameters :Pr and :Tpr; its last line is
    // the (empty) order-by line.
    static QStringList BillsSql();
    // The totals strip under the bills grid: the sums of the list's month
    // columns, each formatted in the contract's amount format, handed to
    // the window.
    void ShowBillTotals(const QString &pr, const QString &tpr);
    // "held" of a bill row of that alias, as the list and the approval
    // lists select it.
    static QString EikuvSqlExpr(const QString &alias);

    // --- the bill record's events
    void Tb_HHNewRecord(TDataSet &dataSet);
    void Tb_HHBeforePost(TDataSet &dataSet);
    // Inside a new bill's write transaction: takes the contract's new-bill
    // lock (another user's new bill of the contract is waited for) and
    // refuses, naming the bill and who added it, a number stored meanwhile.
    void Tb_HHBeforeInsertWrite(TQuery &row);
    // The statement that takes a transaction's lock of a contract's new bills.
    static QString NewBillLockSql(const QString &pr, const QString &tpr);
    void Tb_HHSofiChange(TField &sender);
    void Tb_HHWorkMonChange(TField &sender);
    void Tb_HHMonHazmadaGetText(TField &sender, QString &text, bool displayText);
    void Tb_HHMonHazmadaSetText(TField &sender, const QString &text);
    void Tb_HHNumGetText(TField &sender, QString &text, bool displayText);
    void Tb_HHAfterOpen(TDataSet &dataSet);
    // Also run with no dataset after the bills change.
    void Tb_HHAfterScroll();
    // A bill moved to accounting is refused (but for a user with the right
    // "DoReHafakaToLoMeushar" outside customer 1830).
    void Tb_HHBeforeEdit(TDataSet &dataSet);
    void Tb_HHAfterEdit(TDataSet &dataSet);
    // The bill's payment terms from the contract's (first, last or ordinary
    // term per instalment).
    void ApplyContractPaymentTerms(TDataSet &dataSet);
    // The contract's approval-round type: Tpr.SugSevev, else the default
    // for its contractor (where round types follow the contractor) or its
    // resource.
    QVariant ContractSugSevev() const;

    // --- the production mark
    // Marks bill num as in production by this run: a run token of its own
    // (and the start minute) written to the bill, WasHufak cleared; then the
    // contract's missing structure rows are added.
    void StartBillProduction(int num);
    // Marks bill num produced when it still carries this run's mark; raises
    // "הפקת החשבון נכשלה" when another run marked it since (or it is gone),
    // leaving it unproduced.
    void SetBillProduced(int num);
    // The minute the current run started (invalid before any run).
    QDateTime ProductionStart() const { return m_productionStart; }

    // --- getters of a bill of the current contract (a missing row or a
    // null reads 0, false, empty or an invalid date)
    double BillMam(int num) const;
    QDateTime BillMonHazmada(int num) const;
    QDateTime BillTimeHafaka(int num) const;
    QDateTime BillWorkMon(int num) const;
    QDateTime BillWorkMonOf(const QString &pr, const QString &tpr, int num) const;
    double BillTotMiztaber(int num) const;
    double BillNukAhuzHit(int num) const;
    // TotMiztaber of num less that of num-1 (num <= 0: its own), rounded to
    // the contract's Rnd_Alut decimals, halves away from zero.
    double BillAmountThisMonth(int num) const;
    double BillNukBtzBasis(int num) const;
    double BillTashBafoal(int num) const;
    bool BillHasNoTashBafoal(int num) const;
    int BillTTS(int num) const;
    int BillTTS2(int num) const;
    int BillTTS3(int num) const;
    double BillTTSAhuz(int num) const;
    double BillTTS2Ahuz(int num) const;
    double BillTTS3Ahuz(int num) const;
    double BillTashBafoalCal(int num) const;
    bool BillIsFinal(int num) const;
    bool BillMovedToHH(int num) const;
    bool BillMeushar(int num) const;
    bool BillMeusharOf(const QString &pr, const QString &tpr, int num) const;
    bool BillWasHufakOf(const QString &pr, const QString &tpr, int num) const;
    QDateTime BillMoedTash(int num) const;
    QDateTime BillMoedTash2(int num) const;
    QDateTime BillMoedTash3(int num) const;
    // The extra condition (an "AND …" line) is the caller's own SQL.
    int LastReportNum(const QString &extraCondition = {}) const;
    int LastSpaceReportNum(const QString &extraCondition = {}) const;
    int LastFrameworkBillNum() const;
    QString ContractTeur(int num) const;
    int ContractKblCode(const QString &pr, const QString &tpr, int num) const;
    bool ContractHasContractor(int num) const;
    // The framework-bill contractor of the bill's payment row, else the
    // contract's at that version.
    int BillKblCode(int num) const;
    QString CurrentBillKblName(int num) const;
    int FrameworkBillKbl(int num) const;
    double FWBillAhuzMam(int num) const;
    bool HasSupplierInvoices(int spk, const QString &pr) const;
    double LastBillNukHit(const QString &pr, const QString &tpr) const;
    QString BillProducerFullName(int num) const;
    QString BillProducerTitle(int num) const;
    QString CurrencyName(int code) const;

    // --- an amount in the payment currency: x in the amount format, and
    // with a rate r of the bill (framework bill, advance) also the contract
    // currency, the rate, x / r and the payment currency. No rate, or a rate
    // of 0, gives the formatted amount alone.
    QString PaymentAmountText(int num, double amount) const;
    QString FWPaymentAmountText(int num, double amount) const;
    QString AdvancePaymentAmountText(int mik, double amount) const;

    // --- bill files (Tb_Files) and where an attachment lies
    // The full path of a bill-file row (Pr, Tpr, Num, FileName): the stored
    // name itself when files are kept as links, else
    // root/Pr/Tpr/Num/name with Pr and Tpr made file-safe. A name that is
    // absolute or climbs out of its folder ("..") is refused (NukError).
    QString GetFullFileName(TDataSet &row) const;
    QString GetFullFileNameOf(const QString &pr, const QString &tpr, int num, const QString &fileName) const;
    // The full path of the bill's file of kind 1 (the contractor's invoice).
    QString BillInvoiceFileName(int num) const;
    void Tb_FilesNewRecord(TDataSet &dataSet);
    void Tb_FilesBeforeInsert(TDataSet &dataSet);
    void Tb_FilesAfterInsert(TDataSet &dataSet);
    // Asks, then deletes the managed copy with the row. In link mode the
    // file is the user's own document: it is deleted only after a second,
    // explicit question.
    void Tb_FilesBeforeDelete(TDataSet &dataSet);

private:
    TDM &m_dm;
    TBillProgramDialogs m_programDialogs;
    QDateTime m_productionStart;
    QString m_productionToken;
    void hook();
    void hookItemDisplay();
    void hookFields(TDataSet &dataSet);
    QString pr() const;
    QString tpr() const;
    QVariant billValue(const QString &column, int num) const;
    QVariant billValueOf(const QString &pr, const QString &tpr, const QString &column, int num) const;
    QString rateText(const QVariant &rate, double amount, int version) const;

public:
    // --- payment terms, advances and holds (BillPaymentTerms.cpp); all run
    // in the caller's transaction. Refusals raise "NukExc_" or "Nuk_" errors.
    // The bill's instalments from its shares and due dates (rows of the
    // bill replaced); installed as the calculation's payment-terms writer.
    void WriteBillPaymentTerms(int num) override;
    void WriteBillPaymentTerm(int num, int tash, const QDateTime &due, double share);
    void CopyInvoiceToFirstPaymentTerm(const QString &pr, const QString &tpr, int num);
    // The current advance's payment row (number minus Mik) after the
    // coverage check at the setup's allowed percent; installed on the
    // advances' write.
    void WriteAdvancePaymentTerm() override;
    // Refuses when pct % of what the contract still has to pay (its balance
    // plus retention, net of deductions) falls below the advances still to
    // recover; no advances pass.
    void CheckAdvanceCoverage(double pct);
    double ContractBalanceByQuantities();
    double ContractTkzNotar();
    double ContractTkz();
    // Back-to-back projects: income contracts billed for the month first,
    // and no item reported more in expenses than in income (the item lines
    // are kept for the error list the production shows).
    void CheckIncomeBilledFirst(const QString &pr, const QString &sa, const QDateTime &month);
    // The contractor's (or, for customers 1000 and 1070, the engagement's)
    // hold flags onto bill num; the engagement's flags then follow its
    // guarantees.
    void CopyPaymentHolds(int num);
    void AssignPaymentOrderNumber(int num, bool cancel);

    // --- the production run (BillProduction.cpp, BillBackToBack.cpp)
    // Produces bill num of the current contract in one transaction under
    // the bill's production lock and the contract's (a second producer of
    // the bill, or of another bill of the contract, is refused): the mark,
    // the automatic reports, a back-to-back contract's items, the
    // calculation (twice with an actual payment), the negative-bill rule,
    // the back-to-back and advance-coverage checks, the contract totals,
    // the holds and the produced mark. A failure rolls everything back: a
    // bill produced before keeps its last produced state, one never
    // produced is deleted (its reports kept). An item list of a refused
    // check is shown after the rollback; the allowed-negative warning after
    // the commit.
    void ProduceBill(int num);
    // The lock key of a contract's productions (with the bill number as
    // second key): pg_try_advisory_xact_lock(hashtext(key), num).
    static QString ProductionLockKey(const QString &pr, const QString &tpr);
    bool TryLockBillProduction(const QString &pr, const QString &tpr, int num);
    // The contract's production lock: pg_try_advisory_xact_lock(hashtext(key)),
    // held by any production of the contract.
    bool TryLockContractProduction(const QString &pr, const QString &tpr);
    // Refuses a bill moved to accounting (and, for customer 1270, a project
    // manager's deletion two days after production); then the bill's rows.
    void DeleteBill(int num);
    // Every row of version num of the contract in one transaction; the
    // reports too when asked.
    void DeleteBillRows(const QString &pr, const QString &tpr, int num, bool withReports);
    // The items of a back-to-back contract from the project's expense
    // contracts, with the bill's reports, in one transaction.
    void BuildB2BBillItems(int num, const QDateTime &workMon);

    // --- the distribution to linked sub-projects (BillDistribution.cpp)
    // The current contract has items linked to other sub-projects.
    bool HasLinkedContracts();
    // After the source bill's commit, in one transaction: the linked
    // sub-projects' bills of the source bill's month and later removed (with
    // their reports), their execution reports written for their next bill,
    // and that bill opened for the month, calculated and produced. The
    // contract list is back on the remembered contract afterwards.
    void DistributeToLinkedContracts(const QString &pr, const QString &tpr, int num);
    // Returns the source bill's work month.
    QDateTime DeleteLinkedBillsFrom(const QString &pr, const QString &tpr, int num);
    void BuildLinkedExecutionReports(const QString &pr, const QString &tpr, int num);

    // --- monthly actuals and the budget window's tables (BillActuals.cpp)
    // The budget-versus-execution table of the scope up to the work month.
    void BuildDiziduTable(const TExecutionScope &scope, const QString &table, const QDateTime &workMonth);
    // Session table `table` (Pr, Sa = resource, Mon = the 15th, ThisMon):
    // per month what the live contracts' bills added to each resource (the
    // cumulative resource total less the previous bill's, per space) and
    // the advances paid that month on their contract's resource. By space
    // (one project only), advances count for the general space "*" only;
    // with monthLimit nothing after the work month.
    void BuildMonthlyActualsTable(const TExecutionScope &scope, const QString &table, bool monthLimit,
                                  const QDateTime &workMonth);
    // Tb_bdgGrp of the current project.
    void OpenBdgGrp();

    // --- the advance payment order (MikdamaRep.h): refused for an advance
    // moved to accounting, else shown in the preview.
    void PrintAdvancePaymentOrder() override;

private:
    QStringList m_errorLines;
    QString projectText20() const;
    void writeBillPaymentTerm(int num, int tash, const QDateTime &due, double share, int kbl);
    double contractTotalColumn(const QString &column, bool refreshWhenStale);
    bool BillExistsUnproduced(const QString &pr, const QString &tpr, int num) const;
    // A flag of the live contract as stored.
    bool contractFlag(const QString &column) const;
    void refreshAfterProduction();

public:
    // --- framework bills (FrameworkBills.cpp): the free-line bills of a
    // framework contract (ctHHFW, ctHHFWDet) beside the regular bill of the
    // same number, which carries their approval state.
    // The list's SELECT for :Pr and :Tpr; its last line is the (empty)
    // order-by line. Only ctHHFW's own columns are written back.
    static QStringList FrameworkBillsSql();
    // Rebuilds and opens Tb_HHFW on the bill that was current, the lines on
    // the line that was current, the bill files; then the framework total
    // and whether the lines show their space column.
    void OpenFrameworkBills() override;
    QString FrameworkTotalText;
    bool FrameworkSpacesShown = false;
    // The current framework bill's regular bill rows (ctHH, index summary,
    // reports), in one transaction.
    void DeleteFrameworkBillRows();
    // The current framework bill's invoice number and allocation onto its
    // regular bill, in one transaction.
    void WriteFrameworkBillInvoice();
    // The signer columns, LastSeruv, Meushar and Meushar0 of the written
    // framework-bill row onto its regular bill, inside the row's write.
    void WriteFrameworkSignaturesToBill(TQuery &row);
    // The framework clause every framework bill is reported on.
    static QString FrameworkClauseCode() { return QStringLiteral("0000"); }
    // Rebuilds the current framework contract's regular bills and all that
    // hangs on a bill number from its framework bills, keeping each bill's
    // approval and payment state (FrameworkRebuild.cpp). One transaction
    // under the run lock "CreateHHFW_HH_Div"; the contract's totals are
    // written in it too. Any error rolls everything back and propagates.
    void RebuildFrameworkBills() override;
    // The approval engine of the program (not owned; set by
    // InstallBillProgramServices). Every use goes through ApprovalService():
    // unset, the order is refused naming the missing part. An engine without
    // bill stations means approval rounds are not in use.
    TApprovalEngine *Approvals = nullptr;
    TApprovalEngine &ApprovalService() const;

    void Tb_HHFWNewRecord(TDataSet &dataSet);
    void Tb_HHFWCalcFields(TDataSet &dataSet);
    void Tb_HHFWDetCalcFields(TDataSet &dataSet);
    void Tb_HHFWKblChange(TField &sender);
    void Tb_HHFWKblNameValidate(TField &sender);
    void Tb_HHFWBeforeEdit(TDataSet &dataSet);
    void Tb_HHFWBeforePost(TDataSet &dataSet);
    void Tb_HHFWBeforeDelete(TDataSet &dataSet);
    void Tb_HHFWAfterDelete(TDataSet &dataSet);
    void Tb_HHFWDetNewRecord(TDataSet &dataSet);
    void Tb_HHFWDetBeforeInsert(TDataSet &dataSet);
    void Tb_HHFWDetBeforeEdit(TDataSet &dataSet);
    void Tb_HHFWDetTeurChange(TField &sender);
    void Tb_HHFWDetAfterChange(TDataSet &dataSet);
    // Hooks the framework datasets' fields again after they were (re)made.
    void hookFrameworkFields();

    // --- the framework bills tab's actions (FrameworkBillActions.cpp), on
    // the current framework bill; each rebuilds the contract's regular
    // bills first. Refusals show their message and abort silently.
    // A line in edit is posted; the bill's invoice and allocation copied to
    // its regular bill; the order printed (preview, printer or PDF file).
    void PrintFrameworkPaymentOrder(THHctrl &printer, bool print = false, const QString &pdfFile = {});
    // The same through the facet's own print controller (made on first use,
    // with the payment-order page registered), to the preview.
    void PrintFrameworkPaymentOrder() override;
    // Approve (or cancel): without approval rounds the two-level toggle;
    // with them the engine's signature (refusal when cancelling) with the
    // framework bill's rules off, after the produced check, the budget
    // checks of customers 1000 and 1070 and the previous-bill warning.
    void ApproveFrameworkBill(bool cancel) override;
    // Moved to accounting and back (asked first when moving): the regular
    // bill's flag and its payments' paid and registered flags take the
    // target value in one transaction.
    void ToggleFrameworkBillTransfer() override;
    // The two-level approval without rounds on a bill row (Tb_HH) or a
    // framework bill row (Tb_HHFW) whose flags live on the regular bill.
    void ToggleBillApproval(TQuery &row, bool approveOnly, bool cancelOnly);

private:
    friend class TFrameworkRulesOff;
    bool m_frameworkRulesOff = false;
    void hookFramework();
    int currentFrameworkNum() const;
    THHctrl *m_frameworkPrinter = nullptr;
    void reopenFrameworkBillsOn(int num);

public:
    // --- the bills tab's own actions (BillTabActions.cpp), on the current
    // contract and the current row of Tb_HH. Refusals show their message
    // and abort silently (NukAbort).
    // The bill number the contract's status allows: the last bill (plus one
    // when next) above the setup's limit for the status is refused; then
    // the contractor's validity warnings (never aborting).
    void CheckBillAllowedByStatus(bool next);
    // "חדש" before its row: the status, the resource an expense contract
    // needs, the expense budget (1000/1070), the last bill produced, the
    // signers of the contract's approval round (1000/1070).
    void CheckNewBillAllowed();
    // "הפקה" before the row is edited: the resource, the status, the
    // engagement link and the budget (1000/1070).
    void CheckReproduceAllowed();
    // Customers 1000 and 1070 with an expense-system contract: the contract
    // total within the line's budget balance.
    void CheckContractWithinExpenseBudget();
    // The hold of bill num released (Eikuv and EikuvFinal cleared), the
    // bills list reopened on it.
    void ReleaseBillHold(int num);
    // Moved to accounting and back for the bill of the row (Tb_HH or the
    // approval window's list): asked when moving, a reason required, then
    // in one transaction the log row, the bill's flag and its payments'
    // flags (and the transfer request of 1000/1070). Tb_HH is reopened on
    // the bill when it is the row.
    void ToggleMovedToHH(TDataSet &row);

    // "חדש": the checks, a new row of Tb_HH, then OpenBillProduction.
    void OpenNewBill() override;
    // "הפקה": the checks, the current row in edit, then OpenBillProduction.
    void ReproduceCurrentBill() override;
    // The production form on the row being inserted or edited; on OK the
    // production, the markers, the distribution to linked contracts and,
    // when so set, the bill's PDF.
    void OpenBillProduction();
    // What the production form asked for a final bill: the contract's and
    // the control quantities updated from the reports. Run once inside the
    // next production's transaction, then forgotten: a failed production
    // undoes them.
    struct TFinalBillSteps
    {
        bool contractQuantities = false;
        bool controlQuantities = false;
    };
    TFinalBillSteps PendingFinalBillSteps;
    // "מחק": asks, then DeleteBill of the current bill.
    void DeleteCurrentBill() override;
    // Approve (hold) the current bill: without rounds the two-level toggle,
    // else the approval engine's signature (hold) with the bill's edit
    // rules off. A bill received in the portal is refused.
    void ApproveBill(bool hold) override;
    void CancelBillApproval() override;
    // The bill's PDF (HH_PDF_FilesDir/Pr/Tpr/Num.pdf through the engine's
    // mails), uploaded to the web file store when that is on, mailed to the
    // contractor when SendHHToKbl and the bill is fully signed. Returns the
    // file written ("" when no folder is set).
    QString SaveBillPdf(TDataSet &bill);
    // The print controller of the bills tab (not owned; set by
    // InstallBillProgramServices). Every use goes through PrintService():
    // unset, the order is refused naming the missing part.
    THHctrl *Printer = nullptr;
    THHctrl &PrintService() const;
    // "ExportHM": the current bill to the accounting interface.
    void ExportCurrentBill() override;
    // The current bill to the preview in a print mode (see TBillPrints);
    // the spaces grouping only for a contract by spaces.
    void PrintCurrentBill(int mode) override;
    // The rest of the bills tab's actions (TBillTabActions) on the current
    // bill of Tb_HH: nothing without one where a bill is needed.
    void OpenContractBills() override;
    void ReleaseCurrentBillHold() override;
    void ToggleCurrentBillTransfer() override;
    void SaveCurrentBillPdf() override;
    QString BillFileFullPath(TDataSet &row) const override;
    // A contract's round runs on the program's engine, as a contract,
    // whatever the engine's windows work on meanwhile.
    void SignContractRound(const QString &pr, const QString &tpr) override;

private:
    int currentBillNum() const;
    bool checkPortal();
    // The general manager's notice of a bill the project manager approved.
    void notifyGeneralManager(const QString &pr, const QString &tpr, int num);

public:
    // --- the bills tab's further items (BillTabItems.cpp; the details in
    // BillTabActions.cpp), on the current bill of Tb_HH.
    // "פרטי חשבון": the row in edit with its own rules off, the details
    // form; on OK the row, its payments (not when moved to accounting), the
    // invoice of the first payment and (1000/1070) the expense system's
    // invoice are written in one transaction.
    void EditBillDetails() override;
    // The bill's file link (Link_HH) and setting it to a chosen document.
    QString BillFileLink(int num) const;
    void LinkBillFile(int num, const QString &path);
    QString CurrentBillFileLink() const override;
    void LinkCurrentBillFile(const QString &path) override;
    void ShowBillFiles(bool framework) override;
    void ShowBillControlTab(QWidget *tab) override;
    void PrintFrameworkContractorsSummary() override;
    // "רכוז חשבונות": the contract's bills summary to the preview.
    void PrintBillsSummary() override;
    // "בחירת עמודות להדפסה": the detail page's optional columns (refused
    // for customer 1270's expense contracts). The chooser lives for the
    // program run.
    void ChooseBillPrintColumns() override;
    // "עדכון כותרת": the four computed titles of the current bill, edited,
    // used by the next printout until the bills list moves to another bill.
    std::array<QString, 4> ComputedBillTitles();
    void EditBillTitles() override;
    // "הדפסת חשבון ישירות למדפסת": the print set-up, then the bill to the
    // printer and, for a back-to-back contract, the expense bills it took,
    // each on its own contract; back to the bill at the end.
    void PrintCurrentBillDirect() override;
    bool IsContractB2B() const;
    // The execution matrix's preparation form (Tb_DivSp as shown: the
    // grid's column count, the bill number reported) to the preview.
    void PrintPreparationForm(int spaceColumns, const QString &billNumber) override;
    // The regular preparation form of Tb_Div (and its space lines) to the
    // preview.
    void PrintRegularPreparationForm(const QString &billNumber);

private:
    TSelectHhCol *m_columnChooser = nullptr;
    int m_titlesFor = 0;
};

// While it lives, the framework bill's edit and post rules are off and
// Meushar and Meushar0 of the row are writable (the approval actions);
// everything comes back when it goes, also on failure.
class TFrameworkRulesOff
{
public:
    TFrameworkRulesOff(TBills &bills, TDataSet &row);
    ~TFrameworkRulesOff();
    TFrameworkRulesOff(const TFrameworkRulesOff &) = delete;
    TFrameworkRulesOff &operator=(const TFrameworkRulesOff &) = delete;

private:
    TBills &m_bills;
    TDataSet &m_row;
    bool m_was;
    QList<bool> m_readOnly;
};

// Makes every data module built from now on carry its bills facet.
void InstallBillsFacet();
