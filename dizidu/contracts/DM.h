#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <memory>
#include <vector>

#include "OldSystemExport.h"
#include "RecordToolbar.h"
#include "ui/controls/MashHelpListView.h"

class TAnalyses;
class TContractTerms;
class TOldSystemLink;
class TContractors;
class TResources;
class TContracts;
class TSpaces;
class TProjects;
class TBills;
class TRecordToolbarBinding;
class TBillBudgetChecks;
class TBillPrints;
class TBillTabActions;
class TContractBillRules;
class TFrameworkBillServices;
class TPaymentsFollowUp;
class TProjectResourceBudget;
class TReportQuantityUpdates;
class TContractsUi;
class TDataSource;
class TField;
class TDataSet;
class TField;
class TNukDatabase;
class TNukTable;
class TNukParams;
class TQuery;
struct TDatasetDecl;
struct TItemCodeLayout;
struct TLevelSelection;
class QWidget;

// Developer-system mode (Setup.IsYazamSys), read once at the module's creation.
extern bool YazamSysMode;

// The data module of Dizidu: one database descriptor "ContractsDB" whose one
// connection serves every facet of the program (contracts, items, spaces,
// reports, analyses, exports and the later subsystems), because the session
// tables of those facets must meet on it; its datasets; and the module's
// rules. Windows are reached only through the TContractsUi given at
// construction, which must outlive the module.
//
// Creation (DataModuleCreate) runs its steps in one fixed order; a step that
// throws stops the creation and the error goes to the caller (the start-up
// then ends the program). Later subsystems fill the named slots.
class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(TContractsUi &ui, QObject *owner = nullptr);
    ~TDM() override;

    TNukDatabase *DB; // owned (child)
    TContractsUi &Ui() const { return m_ui; }
    // The bills facet (owned, child), made at construction when the bills
    // library installed it (InstallBillsFacet); nullptr otherwise.
    TBills *Bills = nullptr;
    // One step run on a module being made (a facet's maker, a creation step).
    using Step = void (*)(TDM &);
    // Run at the end of every construction, in the order added: each makes
    // a later subsystem's facet as a child of the module.
    static void AddFacetMaker(const char *name, Step maker);
    // The module's own facets (owned, children), made with it; each one's
    // header tells what it holds and which datasets' handlers it hooks.
    TProjects *Projects = nullptr;       // projects, window services, building structure
    TContracts *Contracts = nullptr;     // contract list, record rules, save and delete
    TContractors *Contractors = nullptr; // contractors, outside firms, contractor card
    TContractTerms *Terms = nullptr;     // advances, deductions, index and VAT tables, files
    TSpaces *Spaces = nullptr;           // spaces and quantities per space
    TResources *Resources = nullptr;     // resources (Tb_Mash), pick list, structure builder
    TAnalyses *Analyses = nullptr;       // cost analysis, bid comparison, levels summary
    TOldSystemLink *OldSystem = nullptr; // the link to the older cost-control system

    // --- state set up by the creation
    bool LoginOK = false;
    bool TotalsStale = false;
    bool BprazStale = true;
    QString ExecutionTotalsKey;
    QString KKTotalsKey;
    QString ComparisonTotalsKey;
    QString BprazTotalsKey;
    QStringList SpaceColumns;
    // The item code a page switch returns to (cleared when the project
    // changes).
    QString ReturnToSa;

    // --- datasets and data sources, made from their declarations (owned)
    TNukTable *Tb_Pr = nullptr, *Tb_Tpr = nullptr, *Tb_Mivnim = nullptr, *Tb_Prk = nullptr,
        *Tb_TatPrk = nullptr, *Tb_KK = nullptr, *Tb_Ym = nullptr, *Tb_SpKK = nullptr, *Tb_Sp = nullptr,
        *Tb_KamInSp = nullptr, *Tb_SugSa = nullptr, *Tb_SknYm = nullptr, *Tb_Mikdamot = nullptr,
        *Tb_Hafhatot = nullptr, *Tb_Div = nullptr, *Tb_DivDet = nullptr, *Tb_Mdd = nullptr,
        *Tb_MddVal = nullptr, *Tb_StatusHoz = nullptr, *Tb_Mash = nullptr, *Tb_SugSaWA = nullptr,
        *Tb_MddSalDet = nullptr, *Tb_MddNotSal = nullptr, *Tb_MddAverage = nullptr, *Tb_SugMam = nullptr,
        *Tb_Mam = nullptr, *Tb_Kablanim = nullptr, *Tb_SugSp = nullptr, *Tb_SugSpWA = nullptr,
        *Tb_DegemSp = nullptr, *Tb_DivSp = nullptr, *Tb_SelectSugSa = nullptr, *Tb_Kbl = nullptr,
        *Tb_PakalPrk = nullptr, *Tb_PakalTatPrk = nullptr, *Tb_BprazDet = nullptr, *Tb_Bpraz = nullptr,
        *Tb_Prk2 = nullptr, *Tb_Mivnim2 = nullptr, *Tb_TatPrk2 = nullptr, *Tb_HozFiles = nullptr,
        *Tb_Setup = nullptr, *Tb_pcKblList = nullptr, *Tb_pcPrc = nullptr, *Tb_pcHashvaa = nullptr,
        *Tb_pcTotHashvaa = nullptr, *Tb_Users = nullptr, *Tb_PrUsers = nullptr, *Tb_Bp = nullptr,
        *Tb_BpSa = nullptr, *Tb_MashSugim = nullptr, *Tb_MehirHaser = nullptr, *Tb_Param = nullptr,
        *Tb_Pr2 = nullptr, *Tb_Spk = nullptr, *Tb_Sugim = nullptr, *Tb_SpWA = nullptr, *Tb_Havarot = nullptr,
        *Tb_Mehozot = nullptr, *Tb_PrGrps = nullptr, *Tb_HavarotAll = nullptr, *Tb_MehozotAll = nullptr,
        *Tb_PrGrpsAll = nullptr, *Tb_SpWA2 = nullptr, *Tb_TprFW_Sp = nullptr, *Tb_100Ahuz = nullptr,
        *Tb_DegemSpWA = nullptr, *Tb_ctHashvaaSaList = nullptr, *Tb_ctHashvaaSaListDet = nullptr,
        *Tb_B2B = nullptr, *Tb_Setup_Ext1 = nullptr, *Tb_SikumKK = nullptr, *Tb_Arvut = nullptr,
        *Tb_FileSugim = nullptr, *Tb_HH = nullptr, *Tb_bdgSa = nullptr, *Tb_bdgGrp = nullptr,
        *Tb_bdgShinuyim = nullptr, *Tb_bdgTahshiv = nullptr, *Tb_bdgHozim = nullptr,
        *Tb_SaTkzForPr = nullptr, *Tb_bdgShk = nullptr, *Tb_bdgTaz = nullptr, *Tb_bdgGrpWA = nullptr,
        *Tb_bdgTkzGrp = nullptr, *Tb_Matbeot = nullptr, *Tb_bdgSikumTaz = nullptr, *Tb_HHFW = nullptr,
        *Tb_HHFWDet = nullptr, *Tb_HHFWHelp = nullptr, *Tb_TkzMash = nullptr, *Tb_bdgSaList = nullptr,
        *Tb_Haavara = nullptr, *Tb_Mabatim = nullptr, *Tb_Hitkabel = nullptr, *Tb_bdgEirgun = nullptr,
        *Tb_bdgEirgunTot = nullptr, *Tb_TazEirgun = nullptr, *Tb_TazTotEirgun = nullptr,
        *Tb_ShiyuhHelki = nullptr, *Tb_MashHH = nullptr, *Tb_Files = nullptr, *Tb_SugSevev = nullptr,
        *Tb_bdgUpdatedTahshiv = nullptr, *Tb_bdgSaFiles = nullptr, *Tb_HHFiles = nullptr, *Tb_Log = nullptr;
    TQuery *Tb_SpList = nullptr, *Tb_SpDivList = nullptr, *GeneralQuery = nullptr;
    TDataSource *Ds_Pr = nullptr, *Ds_Tpr = nullptr, *Ds_Mivnim = nullptr, *Ds_Prk = nullptr,
        *Ds_KK = nullptr, *Ds_SpKK = nullptr, *Ds_KamInSp = nullptr, *Ds_Mikdamot = nullptr,
        *Ds_Hafhatot = nullptr, *Ds_Div = nullptr, *Ds_DivDet = nullptr, *Ds_Mdd = nullptr,
        *Ds_DivSp = nullptr, *Ds_PakalPrk = nullptr, *Ds_BprazDet = nullptr, *Ds_Bpraz = nullptr,
        *Ds_Prk2 = nullptr, *Ds_Mivnim2 = nullptr, *Ds_TatPrk2 = nullptr, *Ds_HozFiles = nullptr,
        *Ds_Setup = nullptr, *Ds_pcKblList = nullptr, *Ds_pcPrc = nullptr, *Ds_pcHashvaa = nullptr,
        *Ds_Users = nullptr, *Ds_PrUsers = nullptr, *Ds_Bp = nullptr, *Ds_BpSa = nullptr,
        *Ds_ctHashvaaSaList = nullptr, *Ds_ctHashvaaSaListDet = nullptr, *DS_B2B = nullptr,
        *DS_SikumKK = nullptr, *Ds_Arvut = nullptr, *Ds_HH = nullptr, *Ds_bdgSa = nullptr,
        *Ds_bdgShinuyim = nullptr, *Ds_bdgTahshiv = nullptr, *Ds_bdgHozim = nullptr, *Ds_bdgShk = nullptr,
        *Ds_bdgTaz = nullptr, *Ds_bdgTkzGrp = nullptr, *Ds_bdgSikumTaz = nullptr, *Ds_HHFW = nullptr,
        *Ds_HHFWDet = nullptr, *Ds_Haavara = nullptr, *Ds_Hitkabel = nullptr, *Ds_bdgEirgun = nullptr,
        *Ds_bdgEirgunTot = nullptr, *Ds_TazEirgun = nullptr, *Ds_TazTotEirgun = nullptr,
        *Ds_ShiyuhHelki = nullptr, *Ds_Files = nullptr, *Ds_bdgUpdatedTahshiv = nullptr,
        *Ds_bdgSaFiles = nullptr, *Ds_HHFiles = nullptr, *DS_Log = nullptr;
    // The dataset or data source of that name; nullptr when none.
    TQuery *Dataset(const QString &name) const;
    TDataSource *DataSource(const QString &name) const;
    // The declarations, contracts part first, each with its dataset.
    static std::vector<const TDatasetDecl *> Declarations();

    // --- the record toolbar of the window, bound to the data source the user
    // works in (owned, child).
    TRecordToolbarBinding *Toolbar = nullptr;

    // --- settings datasets and language filters
    void Tb_SetupBeforeOpen(TDataSet &dataSet);
    void Tb_SetupAfterOpen(TDataSet &dataSet);
    void Tb_StatusHozBeforeOpen(TDataSet &dataSet);
    void Tb_SugSaBeforeOpen(TDataSet &dataSet);
    void Tb_SugSaWABeforeOpen(TDataSet &dataSet);
    void Tb_SelectSugSaBeforeOpen(TDataSet &dataSet);

    // --- captions
    void ApplyNoCaptions() {}
    void SetEnglishCaptions();

    // --- creation
    struct CreationStep
    {
        const char *name;
        Step run;
    };
    // The steps in their running order.
    static const std::vector<CreationStep> &CreationSteps();
    void DataModuleCreate();

    // --- upgrades
    // The shared upgrade, then the contracts upgrade's 55 steps.
    void UpgradeSchema();
    // The budget columns, when the database has the budget tables.
    void UpgradeDiziduSchema();
    void SeedSknUnit(const QString &sknYm, const QString &teur, const QString &nukYm);

    // --- customer switches
    bool IsCustomer2780() const;
    bool IsCustomer1240() const;
    bool IsCustomer1270() const;
    bool IsCustomer1000Or1070() const;
    bool IsKblMgrCustomer() const;
    bool IsIndexUpdateLocked() const;
    bool IsProjectAndResourceLocked() const;

    // --- item codes (the rules are ItemCodes.h's; these apply them to the
    // current contract, the current row of Tb_Tpr, or to a contract read from
    // Tpr, Num 0). A contract that does not exist reads as widths 0, flags off.
    TItemCodeLayout CodeLayout() const;
    TItemCodeLayout CodeLayoutOf(const QString &pr, const QString &tpr) const;
    // The levels selected in Tb_Mivnim, Tb_Prk and Tb_TatPrk; none where the
    // "all" row is current or the list is closed.
    TLevelSelection SelectedLevels() const;
    int GetMivneLen() const;
    int GetPrkLen() const;
    int GetTatPrkLen() const;
    int GetSaLen() const;
    int GetCodeLen() const;
    int GetShownCodeLen() const;
    bool GetWithMivne() const;
    bool GetWithPrk() const;
    bool GetWithTatPrk() const;
    bool GetWithSa() const;
    // The stored length columns of a contract, flags not applied.
    int GetCodeLenOf(const QString &pr, const QString &tpr) const;
    int GetMivneLenOf(const QString &pr, const QString &tpr) const;
    int GetPrkLenOf(const QString &pr, const QString &tpr) const;
    int GetTatPrkLenOf(const QString &pr, const QString &tpr) const;
    int GetSaLenOf(const QString &pr, const QString &tpr) const;
    bool GetWithMivneOf(const QString &pr, const QString &tpr) const;
    QString CodeMivnePart(const QString &code) const;
    QString CodePrkPart(const QString &code) const;
    QString CodeTatPrkPart(const QString &code) const;
    QString CodeSaPart(const QString &code) const;
    QString SqlMivnePart(const QString &expression) const;
    QString SqlPrkPart(const QString &expression) const;
    QString SqlTatPrkPart(const QString &expression) const;
    QString SqlSaPart(const QString &expression) const;
    QString SqlCodePart(const QString &expression) const;
    QString SqlCodeWithoutMivne(const QString &expression) const;
    QString SqlMivnePartOf(const QString &expression, const QString &pr, const QString &tpr) const;
    QString SqlPrkPartOf(const QString &expression, const QString &pr, const QString &tpr) const;
    QString SqlTatPrkPartOf(const QString &expression, const QString &pr, const QString &tpr) const;
    QString SqlSaPartOf(const QString &expression, const QString &pr, const QString &tpr) const;
    QString SqlDottedCodeOf(const QString &expression, const QString &pr, const QString &tpr) const;
    QString FormatItemCode(const QString &code) const;
    QString FormatItemCodeOf(const QString &pr, const QString &tpr, const QString &code) const;
    // Any code of the current contract as the grids show it, all digits zero
    // (the shape of "01.00.08.008"): every shown code is this wide in digits and
    // dots, so code columns are sized on it.
    QString ItemCodeSample() const;
    // Field handlers of the item-code fields (Sa of Tb_KK, Tb_Div, Tb_DivDet,
    // Tb_Bpraz, Tb_BpSa, Tb_pcPrc, Tb_ctHashvaaSaListDet) and of their
    // contract field; a refusal shows its message and aborts silently.
    void Tb_KKSaGetText(TField &sender, QString &text, bool displayText);
    void Tb_ctHashvaaSaListDetSaGetText(TField &sender, QString &text, bool displayText);
    void Tb_KKSaSetText(TField &sender, const QString &text);
    void Tb_KKSaValidate(TField &sender);
    void Tb_KKTprValidate(TField &sender);
    void CheckMivneCode(const QString &code);
    void CheckPrkCode(const QString &code);
    void CheckTatPrkCode(const QString &code);
    // The next free item code of the current selection (blanks without
    // DigitsOnlyInSa); no free code left is refused with a message.
    void NextItemCode(QString &code);
    static void AddCondition(QString &where, const QString &condition);
    // Descriptions of the levels of an item code at version num ("" when none).
    void GetMivneTeur(const QString &code, int num, QString &text) const;
    void GetPrkTeur(const QString &code, int num, QString &text) const;
    void GetTatPrkTeur(const QString &code, int num, QString &text) const;

    // --- prices after discount (SQL fragments over an item alias and the
    // joined-table prefix) and the session tables of items and quantities
    void AddLevelJoins(QStringList &sql, const QString &alias, const QString &prefix = QStringLiteral("h")) const;
    QString SqlDiscountPct(const QString &alias, const QString &prefix = QStringLiteral("h")) const;
    QString SqlDiscountFactor(const QString &prefix, const QString &alias) const;
    QString SqlPriceAfterDiscount(const QString &price, const QString &prefix = QStringLiteral("h")) const;
    QString SqlAmount(const QString &quantity, const QString &price, const QString &prefix = QStringLiteral("h")) const;
    void FillContractItemsTempOf(const QString &name, bool wholeProject, const QString &tpr, const QString &pr);
    void SetPricesAfterDiscount(const QString &name, bool wholeProject);
    void FillSpaceItemsTemp(const QString &name, const QString &sp);
    void UpdatePrcAfterDiscount(const QString &table);
    void ZeroPrcNotSummed(const QString &table);
    // The combined discount % of the item of the dataset's row (Pr, Tpr,
    // Sa, and Num when it has one, else 0); 0 when withDiscount is off or
    // the item is missing.
    double GetItemDiscountPct(TDataSet &dataSet, bool withDiscount);
    void FillItemQuantitiesTemp(const QString &spaceTable, bool currentContractOnly, const QString &filterJoin,
                                bool adjustExecutedByPrice, bool computeLastPrice, bool withResource,
                                bool withPriceAfterDiscount, bool allMonths, const QDateTime &workMonth,
                                bool incomeAndGeneralOnly);
    // The rows FillItemQuantitiesTemp would write, computed inside statement
    // as the session row set name (RunWithSpQuantities); the options that
    // need the written table (executed price and its scaling, the resource)
    // are left out.
    void RunWithItemQuantities(const QString &name, bool currentContractOnly, const QString &filterJoin,
                               bool withPriceAfterDiscount, bool allMonths, const QDateTime &workMonth,
                               bool incomeAndGeneralOnly, const QString &statement);
    void FillItemQuantitiesTempOf(const QString &itemTable, const QString &spaceTable, const QString &filterJoin,
                                  bool adjustExecutedByPrice, bool computeLastPrice, bool withPriceAfterDiscount,
                                  bool allMonths, const QDateTime &workMonth, bool incomeAndGeneralOnly,
                                  bool currentContractOnly);
    void FillItemQuantitiesTempFor(const QString &itemTable, const QString &spaceTable, const QString &tpr,
                                   const QString &pr, const QString &filterJoin, bool adjustExecutedByPrice,
                                   bool computeLastPrice, bool withPriceAfterDiscount, bool allMonths,
                                   const QDateTime &workMonth, bool incomeAndGeneralOnly, bool thatContractOnly);

    // The contracts list must be reread (totals or terms changed).
    bool ContractsChanged = false;
    // The payment rows of the current advance (bill number minus Mik) in
    // ctHH_Tash and ctHH_TashDet, inside the advance's write transaction:
    // the bills' rule (ContractBillRuleService()).
    void WriteAdvancePaymentTerm();

    // --- contract totals by resource and space (Tpr_Mash, Tpr_Mash_Sp)
    // The current contract's totals, in one transaction under the run lock;
    // nothing for a read-only user or without a current contract. Any error
    // rolls everything back (the lock too) and propagates; TotalsStale then
    // stays set.
    void UpdateTotHozMeudkan();
    // Every contract of the project up to the work month, and the last
    // bills' resource amounts split by space, in one transaction.
    void UpdateProjectTotalsByResource(const QString &pr, const QDateTime &workMonth);
    void OpenDiziduClauseContracts();
    // Developer-system mode: resources are budget clauses.
    QString ResourceWord(const QString &text) const;
    void ApplyDiziduItemCaptions();
    // The join of the item alias a to its resource (the caller writes the
    // join keyword before).
    void AddMashJoin(QStringList &sql) const;
    QString SqlLookMash() const;
    QString SqlMashExtra() const;

    // --- display formats of the current contract's rounding digits, and
    // the small bill and item services every page needs (DMBillServices.cpp;
    // the bill record itself is the bills facet's)
    // "#,###" for no decimals, else "#,##0." and that many zeros.
    static QString DigitsFormat(int decimals);
    QString AmountFormat() const;
    QString PercentFormat() const;
    QString ResourceQuantityFormat() const;
    // The last bill of the current contract; 0 when none.
    int LastBillNum() const;
    // The bill of the current contract was produced (false when missing).
    bool BillWasHufak(int num) const;
    // The user's right to open bills ("CannotDoNewHH_1" for income
    // contracts, else "CannotDoNewHH_2").
    bool UserCannotCreateBills();
    // ctKK.IsMeushar of the dataset's item (version 0); false when missing.
    bool IsItemApproved(TDataSet &dataSet) const;
    // 100, 200 and 300 by name, other kinds from ctSugSa in the interface
    // language ("" when none).
    QString ItemKindCaption(int kind) const;
    // --- routines the analyses and the reports share with the items
    void RestoreItemPosition(TDataSet &dataSet);
    bool IsSpaceContract() const;

    // --- the item × space matrix Tb_KamInSp
    // Builds (when its condition or page changed) and opens the matrix of the
    // current contract; with paged set and more than 100 spaces only the
    // window's current page of spaces become columns.
    // A title sort of its grid builds again through Tb_KamInSpBeforeOpen.
    void OpenKamInSp(bool paged);
    bool KamInSpPaged = true; // what the last OpenKamInSp asked for
    // The last matrix condition, the page it was built for and the header
    // captions last handed to the window.
    QString KamInSpCondition;
    int KamInSpPage = 0;
    int KamInSpItemPage = -1; // the page of items built; -1 when all the items were
    QString KamInSpReturnedTo; // the item of another view whose page the matrix went to
    QStringList KamInSpCaptions;
    // Writes the matrix's SQL for the conditions, pages and order of now.
    void Tb_KamInSpBeforeOpen(TDataSet &dataSet);
    void Tb_KamInSpAfterOpen(TDataSet &dataSet);
    void Tb_KamInSpBeforeInsert(TDataSet &dataSet);
    void Tb_KamInSpBeforeEdit(TDataSet &dataSet);
    void Tb_KamInSpAfterEdit(TDataSet &dataSet);
    // Checks the row, then writes the item and its changed cells in one
    // transaction (a failure leaves the row in edit).
    void Tb_KamInSpBeforePost(TDataSet &dataSet);
    void Tb_KamInSpAfterPost(TDataSet &dataSet);
    void Tb_KamInSpBeforeDelete(TDataSet &dataSet);
    void Tb_KamInSpAfterDelete(TDataSet &dataSet);
    void Tb_KamInSpBeforeClose(TDataSet &dataSet);
    void Tb_KamInSpYmChange(TField &sender);
    void Tb_KamInSpMashChange(TField &sender);
    void Tb_KamInSpSugChange(TField &sender);

    // --- conversions between items and spaces, and wider item codes
    // After a save that switched IsSp: offers to copy the item quantities
    // to one space, or the space totals to the items, and writes the next
    // bill's opening reports in the new form; each copy in one transaction.
    void ConvertSpaceQuantities();
    // Pads the codes of the contract's items with zeros for the grown
    // sub-chapter and item widths, in every table that holds the
    // contract's item codes, in one transaction.
    void RepadItemCodes();
    // --- bill of quantities: the rules of an item (Tb_KK, Tb_SpKK), its
    // sign and approval with the cost-update request, the item view and its
    // total, and the hooks of the contract on item and bill datasets.
    // A refusal shows its message and aborts silently (NukAbort); a rule
    // that runs inside a write raises NukError ("NukExc_" text) so that the
    // write rolls back.
    QString MashBeforeEdit;        // the item's resource when the edit began
    QString LastKKFilter;          // the condition of the last Tb_KK build
    double KKTotal = 0;            // the BoQ total of the current filter
    double KKRegularTotal = 0;     // of it, the regular items (kind 1)
    bool GridRefreshBusy = false;  // the window refreshes its active grid
    // Set inside the write of an item that lost its approval; read after it.
    bool CostRequestPending = false;
    TDataSet *CostRequestDataset = nullptr; // not owned
    // The project-manager guard: expense contracts only, else refused.
    void CheckProjectManagerRight();
    bool UsesProjectItemList() const;
    int ContractCountInProject() const;
    bool IsItemInOtherContract(const QString &sa) const;
    bool IsItemInContract(const QString &sa) const;
    bool IsItemInCostAnalysis(const QString &sa) const;
    void GetProjectItemTeurYm(const QString &sa, QString &ym, QString &teur) const;
    void LockProjectItemFields(TDataSet &dataSet);
    // Raises when the project's items would hold one code with two
    // descriptions; callers run it inside their transaction.
    void CheckDuplicateItems(const QString &pr);
    // The code of another item of the contract (version 0) that reads as
    // this code in any letter case ('' when none): a quantity surveyor reads
    // "a10" and "A10" as one item, and both would be priced and billed.
    QString ItemCodeInOtherCase(const QString &pr, const QString &tpr, const QString &sa) const;
    // Inside the write's transaction, after the item's row is written:
    // under the code's lock (every spelling of it), raises when the contract
    // holds the code in another letter case.
    void CheckItemCodeUnique(const QString &pr, const QString &tpr, const QString &sa) const;
    // The lock two writers of one code (in any letter case) take in turn.
    static QString ItemCodeLockSql(const QString &pr, const QString &tpr, const QString &sa);
    // "Item already exist" naming that other item's code, in the interface
    // language (the code kept left to right inside the Hebrew text).
    QString ItemCodeTakenText(const QString &other) const;
    bool IsRegularItem(TDataSet &dataSet);
    void Tb_KKNewRecord(TDataSet &dataSet);
    void Tb_KKBeforeInsert(TDataSet &dataSet);
    void Tb_KKAfterInsert(TDataSet &dataSet);
    void Tb_KKBeforeEdit(TDataSet &dataSet);
    void Tb_KKAfterEdit(TDataSet &dataSet);
    void Tb_KKBeforePost(TDataSet &dataSet);
    void Tb_KKAfterPost(TDataSet &dataSet);
    // Asks every question of a deletion first; the item and its dependants
    // then go in the one transaction of the delete (Tb_KKApplyDelete).
    void Tb_KKBeforeDelete(TDataSet &dataSet);
    void Tb_KKApplyDelete(TQuery &query);
    void Tb_KKAfterDelete(TDataSet &dataSet);
    void Tb_KKCalcFields(TDataSet &dataSet);
    void Tb_KKSaChange(TField &sender);
    void Tb_KKYmChange(TField &sender);
    void Tb_KKSugChange(TField &sender);
    void Tb_KKSugValidate(TField &sender);
    void Tb_KKKamGetText(TField &sender, QString &text, bool displayText);
    void Tb_KKKamSetText(TField &sender, const QString &text);
    void Tb_KKAhuzHanGetText(TField &sender, QString &text, bool displayText);
    void Tb_KKTeurTprLeHiyuvChange(TField &sender);
    void Tb_SpKKCalcFields(TDataSet &dataSet);
    // Sign and approval of the item of the dataset's row, inside its write.
    void CheckItemSignAndApproval(TQuery &dataSet);
    // The request dialog, then the request written and mailed; the sent
    // flag is set only once the mail queue took the mail.
    void SendCostUpdateRequest(TDataSet &dataSet);
    // AlutMekorit of the regular items of the row's contract (nullptr: of
    // every contract), without the triggers' stamps, in one transaction.
    void RecalcInitialAmounts(TDataSet *dataSet = nullptr);
    double GetUserAllowedSaHariga() const;
    bool IsUserHarigaUnlimited() const;
    QString GetUserEmail(const QString &user) const;
    void SetItemApproved(TDataSet &dataSet, bool approved);
    void GetProjectHarigEmail(TDataSet &dataSet, QString &text) const;
    void GetItemApprovedBy(TDataSet &dataSet, QString &text) const;
    void GetItemInsertedBy(TDataSet &dataSet, QString &text) const;
    void GetItemUpdatedBy(TDataSet &dataSet, QString &text) const;
    QDateTime GetItemTimeInserted(TDataSet &dataSet) const;
    QString SqlContractKindsOfUser(const QString &alias);
    // A right of the users table by its column; only the rights this module
    // reads are asked (another name raises).
    bool UserRight(const QString &column);
    // The item view of the current contract, rebuilt when its condition
    // changed or it is closed; by space: one row per item and space.
    void OpenKK(bool applyFilter);
    void OpenKKBySpace(bool applyFilter);
    // The level, kind, search and summary conditions of the selection.
    void LevelsFilter(QString &where);
    void ShowKKTotal();
    // The contract's items were written: the BoQ total is read again and
    // the levels summary is rebuilt at its next showing.
    void ItemsWritten();
    void Tb_KKKamChange(TField &sender);
    void Tb_bdgSaAfterOpen(TDataSet &dataSet);
    void Tb_bdgShkAfterOpen(TDataSet &dataSet);
    void Tb_bdgTkzGrpAfterOpen(TDataSet &dataSet);
    void Tb_bdgSaCalcFields(TDataSet &dataSet);
    void ApplyItemDefaults(TDataSet &dataSet);
    void LockSettledItemFields(TDataSet &dataSet);
    void Tb_HHBeforeInsert(TDataSet &dataSet);
    void Tb_HitkabelBeforeDelete(TDataSet &dataSet);
    // Services of the bills part that the item rules use.
    struct TSaDefaults
    {
        bool DoHit = true, DoHan = true, DoEikavon = true, DoHaf = true, DoMik = true, DoSikum = true,
             IsMeushar = true;
    };
    TSaDefaults GetSaDefaults(int itemKind, int contractKind);
    bool IsBelowReportedQuantity(const QString &sa, const QString &sp, int num, bool wholeHistory,
                                 std::optional<double> reported, bool kamMIsNull, double kamM, double kam);
    void QuantityFormat(QString &format) const;
    void BillKblName(const QString &pr, const QString &tpr, QString &text, int num) const;
    void CreatePakalForItem(const QString &sa);
    void UpdateExpenseOrderAmount(double amount);
    void RedirectInsertToNewSaWizard();
    void LockReportedItemCode(TDataSet &dataSet);

    // --- the contract's guards and texts (DMContracts.cpp, DMProjects.cpp)
    // and the current contract's item total (DMTerms.cpp)
    bool IsContractOpen();
    // The status guard of the current contract: shows why and aborts.
    void CheckContractEditable();
    QString ContractWhereText(TDataSet &dataSet, const QString &prefix) const;
    double ContractItemsTotal() const;
    QString GetPrTeur(const QString &pr) const;
    QString GetPrColumn(const QString &pr, const QString &column) const;
    // --- services of the contract rules that belong to the bills, budget,
    // items and spaces (small ones complete; "not yet" ones marked)
    bool ContractHasItems() const;
    // Free balance of the current contract's expense-system budget line.
    double ExpenseDiziduBalance() const;
    bool IsOldSystemLinked() const;
    // Recomputes AlutMekorit of the regular items of the row's contract
    // (nullptr: every contract).
    // Re-codes the contract's existing item codes after its chapter or item
    // width grew (the widths before the edit are given).
    void RepadItemCodes(const QString &pr, const QString &tpr, int oldTatPrkLen, int oldSaLen);
    // Copies version 0 of the current contract into version num (a bill
    // number, or -1 for the base save) with the project's spaces and the
    // contractor's charges, in one transaction; num 0 is refused.
    void FreezeContractVersion(int num);
    // The approval stations contracts go through (the bills' stations,
    // htmTahanotHH; 0: no rounds).
    int ContractApprovalStationCount() const;
    bool ContractFirstStationSigned(const QString &pr, const QString &tpr, int num) const;
    // The contractor-document checks and the approval action on the stored
    // live row of the contract (ContractBillRules; none: nothing).
    // A refusal aborts (NukAbort) after its message.
    void SignContract(const QString &pr, const QString &tpr);
    // The contract's print data (customer 1270); part of the contract list's
    // save side effects.
    void WriteContractPrintData();

    // --- contract terms at a version (current contract: Tb_Tpr's row). Each
    // reads the stored row; inside a TTermsScope the rows read are kept per
    // contract and version until the scope ends.
    class TTermsScope
    {
    public:
        explicit TTermsScope(TDM &dm);
        ~TTermsScope();
        TTermsScope(const TTermsScope &) = delete;
        TTermsScope &operator=(const TTermsScope &) = delete;

    private:
        TDM &m_dm;
    };
    bool IsSpaceContract(int num);
    bool ContractHasNoContractor(int num);
    bool IsIndexLinked(int num);
    int ContractKind(int num);
    int GetContractStatus(int num);
    QDateTime GetIndexBaseDate(int num);
    QDateTime GetSigningDate(int num);
    QString GetContractMash(int num);
    double GetRetentionPct(int num);
    double GetAdvanceReturnPct(int num);
    double GetIndexLinkagePct(int num);
    double GetIndexAbsorptionPct(int num);
    bool IsNegativeIndexation(int num);
    bool IgnoresAbsorptionInNegative(int num);
    bool IsAdish(int num);
    bool IsPriceOffer(int num);
    bool IsSpaceContractOf(const QString &pr, const QString &tpr, int num);
    bool IsFrameworkContract(const QString &pr, const QString &tpr);
    int GetRndPrcOf(const QString &pr, const QString &tpr, int num);
    int GetRndKamOf(const QString &pr, const QString &tpr, int num);
    int ContractKindOf(int num, const QString &pr, const QString &tpr);
    // Version num's index; a version without a row gives version 0's.
    int GetIndexCode(int num);
    double GetIndexBaseValue(int num);
    double GetIndexBaseValueFor(int mdd, int num);
    QDateTime GetIndexBaseDateFor(int mdd, int num);
    double GetAdvancesBasisTotal(int num);
    double GetAdvancesTotal(int num);
    QDateTime GetAdvancePayDate(int num, int mik);
    QDateTime GetAdvanceBaseDate(int num, int mik);
    double GetDeductionsPct(int num);
    double ContractItemsTotalOf(const QString &pr, const QString &tpr, int num, bool allKinds, bool ignoreLinkage,
                                bool ignoreDeductions, int kind = 0, bool linked = false, bool deducted = false);
    double ContractItemsTotal(int num, bool allKinds, bool ignoreLinkage, bool ignoreDeductions, int kind = 0,
                              bool linked = false, bool deducted = false);
    double ContractTotalOf(const QString &pr, const QString &tpr);
    double GetContractVatPct(const QString &pr, const QString &tpr, int num, const QDateTime &date);
    int FirstFinalBillNum();
    int FirstFinalBillNumOf(const QString &pr, const QString &tpr);
    int BillPaymentOrderNum(int bill);
    // The next invoice number, taken atomically (two sessions never share one).
    int NextInvoiceNumber();
    int ProductionDeadlineDay(int paymentDays);
    int GetYazamSugSevev(TDataSet &dataSet);
    static QString SqlContractCaption();
    void EmptyContractHook() {}

private:
    void writeKamInSpRow(TQuery &row);
    // The matrix's conditions on items and spaces, with the selected kind,
    // model and space of spaces (invalid when none).
    QString kamInSpConditions(QVariant &sug, QVariant &degem, QVariant &sp);
    // Items on a page of the matrix; 0 for all on one.
    int kamInSpItemsPerPage();
    // The list of the paged matrix's items built under these conditions
    // (itemsKey) is still there: a move between pages keeps it.
    bool kamInSpItemListKept(const QString &itemsKey, int itemsPerPage);

public:
    // After a resource change: the bills part's question whether to
    // recompute (none yet: nothing is asked).
    void AskRecalcAfterMashChange(const QString &mash);

public:
    // --- execution reports: the item view Tb_Div with its per-space lines
    // Tb_DivDet, the automatic reports, and their field rules
    // Builds and opens the report views for the bill number the window
    // shows; only reads (the automatic reports are written by AutoDiv, run
    // by the bill actions). Skipped when the condition and bill equal the
    // last build's and Tb_Div is open.
    void OpenDiv();
    // Writes the automatic items' reports for the bills after the last
    // produced one up to lastBill (singleBill: lastBill alone), in one
    // transaction under a lock of the contract; finalBill: lastBill takes
    // Div_Last. Produced bills are never touched.
    void AutoDiv(int lastBill, bool finalBill, bool singleBill);
    void DetachDivEvents();
    void AttachDivEvents();
    // The field's value; 100 when null.
    static double ValueOr100(const TField &field);
    QString DivOver100BasisText() const;
    // The control quantity of the live item (in the space for a space
    // contract); null reads 0.
    double GetItemKamM(const QString &sa, const QString &sp) const;
    bool IsItemKamMNull(const QString &sa, const QString &sp) const;
    void Tb_DivAfterEdit(TDataSet &dataSet);
    void Tb_DivBtzHelkiNohehiChange(TField &sender);
    void Tb_DivDetBeforeEdit(TDataSet &dataSet);
    void Tb_DivDetAfterCancel(TDataSet &dataSet);
    void Tb_DivCal_AhuzBtzKodemGetText(TField &sender, QString &text, bool displayText);
    void Tb_DivSpBeforeOpen(TDataSet &dataSet);
    // The condition and the bill number of the last build of Tb_Div.
    QString LastDivCondition;
    int LastDivBill = -1;

    // --- report edit guard and bill queries
    // Refuses (message, silent abort) an edit of the report row: a produced
    // bill, an automatic item, an item not summed, an unapproved item where
    // the project reports approved items only. Warns after a final bill.
    void CheckReportEditable(TDataSet &row);
    void Tb_DivBeforeEdit(TDataSet &dataSet);
    void RefreshBillsKeepRow();
    // The budget execution of the contract after a bill production; an
    // over-budget clause (TOverDivError) marks the current bill and shows
    // its text, and the production goes on.
    void UpdateDiziduExecutionForBill();
    double GetBillEikavonSum(int num) const;
    double GetBillMikSum(int num) const;
    void GetMazminName(int num, QString &text) const;
    void GetMazminAddr(int num, QString &text) const;
    void GetMazminCity(int num, QString &text) const;
    void GetMazminContact(int num, QString &text) const;

    // --- the staged tables of the bill calculation (session tables on DB)
    // #Contracts_Tmp_HH_SaList for bill n: reported items only unless
    // allItems. Writes nothing but the session table.
    void FillBillItemsTemp(int n, bool allItems);
    // #Contracts_Tmp_HH_Sp: every item and space of version n.
    void FillBillSpacesTemp(int n);
    // #HiyuvKablanim_2, _1 and _0: items charged to contract tpr of project
    // pr, or with an empty tpr every charged item of every project.
    void FillHiyuvKablanimTemps(const QString &pr, const QString &tpr);
    // notar: the index-linked amount not yet escalated at bill n; tot: the
    // contract total at bill n (net of deductions when asked). withOption
    // has no effect on either figure (see the .cpp).
    void GetNotarForHit(const QString &pr, const QString &tpr, double &notar, double &tot, bool netOfDeductions,
                        bool withOption, bool keepControlQuantities, int n);
    // "" without a final bill; "+" up to the first final bill; "+k" k bills
    // after it.
    void FinalBillSuffix(const QString &pr, const QString &tpr, int num, QString &text) const;
    // The same rule as an SQL expression over a first-final-bill number
    // (Null: none) and a bill number.
    static QString SqlFinalBillSuffix(const QString &firstFinalBill, const QString &bill);
    void Tb_HHFWBeforeInsert(TDataSet &dataSet);

    // --- the notice that bill num of the current contract follows a final
    // bill (none when the bill already has reports)
    void WarnFinalBillIssued(int num);
private:
    friend class TAnalyses;
    friend class TProjects;
    friend class TSpaces;
    friend class TContracts;
    friend class TResources;
    friend class TContractors;
    friend class TOldSystemLink;
    friend class TContractTerms;
    void makeDatasets();
    void hookProjectServices();
    QString codeTableFilter() const;
    int customer() const;
    // Hooks the handlers of item codes and of the building structure.
    void hookItemsFacet();
    void hookStructure();
    void refuse(const QString &english, const QString &hebrew) const;
    void hookReports();
    QString currentPr() const;
    QString currentTpr() const;
    void setBillOverKisui(int num, int value);
    // The bill of quantities: its handlers hooked, and a deletion's answers
    // kept from its questions to its write.
    void hookBillOfQuantities();
    QString kkCondition(bool applyFilter) const;
    struct TItemDelete
    {
        QString pr, tpr, sa;
        bool withPrices = false;
    };
    std::optional<TItemDelete> m_itemDelete;

    // The terms rows kept by the innermost open TTermsScope.
    int m_termsScopes = 0;
    std::map<QString, std::map<QString, QVariant>> m_termsRows;
    QVariant tprValue(const QString &pr, const QString &tpr, int num, const QString &column);
    // Set while a whole code format is written (each length alone may pass
    // through sums the format as a whole never has).
    bool m_writingCodeFormat = false;
    TContractsUi &m_ui;

public:
    // --- the bills part's item-field rules and price format that the item x
    // space matrix hooks (PriceFormat and Tb_KKMashChange in
    // DMBillServices.cpp, Tb_KKTprLeHiyuvChange in DMItems.cpp; the price
    // lock in DMContractList.cpp)
    // The display format of prices from the current contract's Rnd_Prc.
    QString PriceFormat() const;
    // The item's resource changed: MashFac 0 for a money resource (or in the
    // budget-clauses-as-resources mode), else 1; nothing when emptied.
    void Tb_KKMashChange(TField &sender);
    // The contract an item is charged to changed: its description into
    // TeurTprLeHiyuv, with a notice when that contract has a final bill;
    // emptied, the description is cleared.
    void Tb_KKTprLeHiyuvChange(TField &sender);
    // Refuses a price change of an item reported in a bill, unless the user
    // may change prices with reports for the contract's kind.
    void Tb_KKPrcValidate(TField &sender);
    // --- the items of a space contract and their totals in one reading:
    // the totals of the rows the items view has just read (the filter they
    // were read with as the key); any change to those rows drops them.
    QString KKOpenTotalsKey;
    double KKOpenTotal = 0, KKOpenRegularTotal = 0;
    bool KKOpenTotalsHooked = false;
    void keepOpenTotals(const QString &condition);

public:
    // --- the bill calculation (DMBillCalculation.cpp) and its orders
    // (DMBillOrders.cpp). The current contract is the current row of Tb_Tpr.
    // Amounts are cumulative to the bill; the session tables
    // Contracts_Tmp_HH_Mdd_Rikuz_0, _Mdd_Rikuz, _Mdd_Rikuz_Mash,
    // _Mdd_Rikuz_MashLeSaWithHit and Contracts_Tmp_HH_Hit_Hishuv are what
    // the bill's pages read. Each step replaces the bill's rows of the
    // tables it writes as a whole; the steps themselves open no
    // transaction (the orders do). A refusal inside a step raises a "Nuk_"
    // error (English, then Hebrew text), shown once the transaction has
    // ended; database errors propagate.
    // Items and charges of bill n per resource, price index and item kind;
    // retention, recovery (capped by the advances; settled on a final bill)
    // and deductions. Writes only session tables.
    void BuildMddRikuz(int n, bool withActualPayment);
    // ctHH_Hit of the bill: per price index the index value of the bill's
    // index month and the cumulative amount subject to escalation.
    void WriteBillHit(int n, bool withActualPayment);
    // The escalation of every bill 1..n and index from the stored ctHH_Hit
    // rows and the frozen versions (never from live values).
    void CalcHitHishuv(int n);
    // ctHH totals and ctHH_Mdd_Rikuz; without the flag also the actual
    // payment's base TashBafoal_CAL (an index change of -100% is refused).
    void WriteBillTotals(int n, bool withActualPayment);
    // ctHH_Mash, ctHH_Mash_Sp and ctHH_MashHH (a resource without an
    // accounting code fails on MashHH's not-null key); with the flag the
    // payment terms (ContractBillRules; none: not written).
    void WriteBillMash(int n, bool withPaymentTerms);
    // The bill's escalation to date (hit) over its resources in proportion
    // to their amount subject to escalation; with none left subject to it
    // (the link removed after earlier bills) as the previous bill had it,
    // else on the contract's resource.
    void SpreadBillEscalation(int n, double hit);
    // Calculate order: missing index values asked first (no transaction
    // open), then in one transaction the freeze of version n with its
    // charges and the five steps; bill 0 is refused ("חשבון מספר אפס"). A
    // resource without an accounting code raises the resource message; any
    // failure leaves every row as it was.
    void CalculateBill(int n, bool withActualPayment);
    // The production's calculation: once, and when the bill has an actual
    // payment a second pass with it.
    void CalculateBillPasses(int n);
    // Resource recalculation of bill n: the items' and the contract's
    // resources of version 0 into version n, then the bill's resource rows
    // again from its stored figures, in one transaction.
    void RecalcExpensesByResources(int n);
    // The same for bills 1..last in one transaction; then the updated
    // contract totals.
    void RecalcAllExpensesByResources();
    // Print order: the session tables of bill n from its stored rows only.
    void CalculateBillForPrint(int n, bool withUnreportedItems);
    // The charges frozen with version num (-1: the base save): the
    // delivery-note and invoice lines charged to the contract
    // (ctHH_HiyuvKbl) and the items of other contracts (ctHH_HiyuvKbl_2).
    void BuildContractorCharges(int num);
    void BuildChargesFromOtherContracts(int num);
    // The resources as a derived table: MashMasad, or in developer-system
    // mode the project's budget clauses (Mash, Teur, Ym, MashHH, Fac,
    // DispCode).
    QString ResourceSourceSql() const;
    // '' when none.
    QString ResourceTeur(const QString &mash) const;
    QString ResourceUnitTeur(const QString &mash) const;

private:
    void hookResourceEvents();
    // Index values the user typed before the order's transaction opened
    // (index -> value), for a value the user chose not to keep.
    std::map<int, double> m_askedIndexValues;
    void askMissingIndexValues(int n);
    double billIndexValue(int n, int mdd);

public:
    // --- entering execution reports (DMExecutionReports*.cpp): the rules of
    // the item view Tb_Div and its space lines Tb_DivDet, the item x space
    // matrix Tb_DivSp, the quantity limits and the over-reported list.
    // Field rules keeping MiztaberNohehi, ThisMon and AhuzNohehi consistent
    // (a value computed for another field is written with the rules off);
    // each ends with the cost rule.
    void Tb_DivMiztaberNohehiChange(TField &sender);
    void Tb_DivThisMonChange(TField &sender);
    void Tb_DivAhuzNohehiChange(TField &sender);
    // Refuses a partial percent that rounds (half to even) above 100, and 0
    // (the quantity typed as this month would be divided by it).
    void Tb_DivBtzHelkiNohehiValidate(TField &sender);
    // AlutBtz and AlutBtzThisMon of the row from its quantities and prices.
    void RecalcDivCost(TField &miztaberNohehi);
    // The quantity limit, then the row's report is stored (the bill's row of
    // ctDiv, or of ctDivSp for a space line, deleted and written again in one
    // transaction) before the row leaves its edit: a refusal or a failed
    // write leaves the row in edit as typed.
    void Tb_DivBeforePost(TDataSet &dataSet);
    void Tb_DivDetBeforePost(TDataSet &dataSet);
    // The totals again; a space line also rolls up into its item's row.
    void Tb_DivAfterPost(TDataSet &dataSet);
    void Tb_DivDetAfterPost(TDataSet &dataSet);
    void Tb_DivAfterCancel(TDataSet &dataSet);
    void Tb_DivDetAfterEdit(TDataSet &dataSet);
    void Tb_DivCalcFields(TDataSet &dataSet);
    // Session table name (no '#'): per item and space of the current
    // contract, the report in force before bill (b2Kam, b2BtzHelki, b2Sp)
    // and the bill's own (b3Kam, b3BtzHelki, b3Sp); a Sp column is null
    // where that report is missing.
    void BuildDivSpReportTable(const QString &name, int bill);
    // The execution totals of the items of the WHERE text (over the item
    // view's aliases, with :Pr, :Tpr and :Ver) at the bill, shown when the
    // window's totals panel shows; computed once per text and bill until
    // ExecutionTotalsKey is cleared.
    void ShowDivTotals(const QString &key, int bill);
    // The WHERE text of the last OpenDiv.
    QString DivFilter;
    // Builds the matrix's tables and SQL; runs before every open of Tb_DivSp.
    void BuildDivSpSql();
    // The item x space matrix Tb_DivSp of the window's matrix view (bill,
    // entry mode, basis, page and percent box from the window). Its WHERE
    // text, over ctKK a, ctKam k and tkzSp c.
    void DivSpFilter(QString &where);
    // Reopens the matrix when its condition, bill or page changed since the
    // last build; returns to the remembered item.
    void RefreshDivSp();
    void Tb_DivSpAfterOpen(TDataSet &dataSet);
    void Tb_DivSpBeforeClose(TDataSet &dataSet);
    void Tb_DivSpBeforeEdit(TDataSet &dataSet);
    // A cell shows and takes a percent, or in the quantity mode a quantity
    // of the space (ignored where the space has none).
    void Tb_DivSpSpGetText(TField &sender, QString &text, bool displayText);
    void Tb_DivSpSpSetText(TField &sender, const QString &text);
    void Tb_DivSpSpChange(TField &sender);
    // The limit of every changed cell, then the changed cells alone are
    // written in one transaction, each on condition that the bill's report
    // of the cell is still what the row read ("changed by another user"
    // otherwise); a typed percent equal to the earlier report's leaves the
    // bill without a report of its own. A refusal or failure leaves the row
    // in edit and the database as it was.
    void Tb_DivSpBeforePost(TDataSet &dataSet);
    void Tb_DivSpAfterPost(TDataSet &dataSet);
    // One cell n of the current row (space sp): the limit, then the bill's
    // report of the space replaced by percent of its quantity, or removed.
    void WriteSpaceReport(int n, const QString &sp, bool clear, double percent);
    // A cell of the current row set to the window's percent (or cleared)
    // and shown so; nothing for a column that is no space column or a space
    // the item has no quantity in.
    void SetSpaceCompletionCell(const QString &column, bool clear);
    // The same for the column in every row where the space applies, as one
    // write: each row passes the checks a single cell does (report guard,
    // percent, limit, another user's report); a row that fails keeps its
    // value and is counted, its reason shown through the interface or, for
    // an error, added to reasons. The rows that pass are written in one
    // transaction and shown so. Returns the number of refused rows.
    int SetSpaceCompletionColumn(const QString &column, bool clear, QStringList &reasons);
    QString DivSpFilterKey;
    int DivSpBill = -1;
    int DivSpPage = 0;
    int DivSpItemPage = -1; // the page of items built; -1 when all the items were
    // The page of items was read through the kept rows' key: the items'
    // list (TmpDivSpItems) holds that page alone, numbered by place.
    bool DivSpItemsByKey = false;
    // The page's spaces in column order: "n=description<tab>code".
    QStringList DivSpSpaces;
    // The pivot SELECT of the last build, as run into the matrix's table.
    QString DivSpPivot;
    // The column list the matrix's table was last created with: a build
    // with the same columns empties the table instead of making it anew.
    QString DivSpNewColumns;
    // The limit of a per-space contract quantity (Tb_SpKK): refused below
    // the space's last report.
    void Tb_SpKKBeforePost(TDataSet &dataSet);
    // After a bulk rewrite of the current contract's quantities, with a
    // limit set (Tpr.DivOver100Int): the live quantities (ctKK, or ctKam and
    // its item's sum for a space contract) below their last report are
    // raised to it, in one transaction, and listed in the session table
    // TmpOver100 (Sa, Sp, KamKK, KamDiv). Quantities frozen with bills stay.
    // Without a limit nothing happens.
    void BuildOver100List();
    // Offers to preview that list when the last lifting found any.
    void AskShowOver100List();

private:
    void hookExecutionReports();
    void storeDivRow(TDataSet &row, bool space);
    void rollUpSpaceLine(TDataSet &line);
    void hookDivSp();
    void writeSpaceCell(TDataSet &row, int n, const QString &sp, bool clear, double percent);
    // The two halves of CheckReportEditable: the bill's (produced), and the
    // row's (automatic report, not summed, not approved where the project
    // reports approved items only).
    void checkReportBillEditable(int num);
    void checkReportRowEditable(TDataSet &row, bool onlyApproved);

public:
    // The production asks for the missing index values of bill n before its
    // transaction opens; the calculate order of bill n then uses them
    // without asking again, until they are released.
    void AskBillIndexValues(int n);
    void ReleaseBillIndexValues();
    // The accounting resources' "description (unit)".
    void Tb_MashHHCalcFields(TDataSet &dataSet);
    // The resource column of the items (Tb_KK, Tb_pcPrc): for customers
    // 1000 and 1070 outside developer-system mode the resource's
    // description (the contract's resource when the item has none), else
    // the code as stored.
    void Tb_KKMashGetText(TField &sender, QString &text, bool displayText);

    // --- contract backup and restore (the sub-project menu's)
    // The current contract has items of any version (the restore asks
    // before it deletes them).
    bool ContractItemsExist() const { return ContractHasItems(); }

private:
    int m_indexValuesKeptFor = 0;
    // The space rows of the version the last freeze wrote: counted by the
    // fresh copy, or, written over in place, by the sampling of the version
    // that follows it (rows -1: not known). Only the bill's
    // calculation that froze the version reads it (calculating set), right
    // after its freeze: nothing writes the version in between.
    struct FrozenSpaceRows
    {
        QString pr, tpr;
        int num = 0;
        qint64 rows = -1;
        bool calculating = false;
    } m_frozenSpaceRows;
    // The count above for version num of the current contract (-1: count
    // the rows).
    qint64 frozenSpaceRows(int num) const;

public:
    // --- framework contracts: the regular bills rebuilt from the framework
    // bills (FrameworkBillService()). Every caller that
    // renumbers a framework contract's bills calls this one.
    void RebuildFrameworkBills();
    // Set whenever framework bills or their lines change; the contract's
    // totals are recomputed before the user leaves the contract.
    bool FrameworkBillsChanged = false;
    // Set by the last opening of the framework bills: the contract's
    // framework total as shown, and whether its lines show their space column.
    QString FrameworkTotalText;
    bool FrameworkSpacesShown = false;

    // --- services other facets and windows answer (not owned; set by the one
    // that answers). The module's own steps and the tabs' orders go through
    // the getters below: unset, the order is refused naming the missing
    // part, never passed over.
    TBillTabActions *BillTabActions = nullptr;               // the bills facet
    TBillPrints *BillPrints = nullptr;                       // the bills facet
    TFrameworkBillServices *FrameworkBillServices = nullptr; // the bills facet
    TContractBillRules *ContractBillRules = nullptr;         // the bills facet
    TBillBudgetChecks *BillBudgetChecks = nullptr;           // the planning facet
    TProjectResourceBudget *ProjectResourceBudget = nullptr; // the planning facet
    TPaymentsFollowUp *PaymentsFollowUp = nullptr;           // the planning facet
    TReportQuantityUpdates *ReportQuantityUpdates = nullptr; // the sub-project window
    TBillTabActions &BillTabService() const;
    TBillPrints &BillPrintService() const;
    TFrameworkBillServices &FrameworkBillService() const;
    TContractBillRules &ContractBillRuleService() const;
    TBillBudgetChecks &BillBudgetCheckService() const;
    TProjectResourceBudget &ProjectResourceBudgetService() const;
    TPaymentsFollowUp &PaymentsFollowUpService() const;
    TReportQuantityUpdates &ReportQuantityService() const;
    // The refusal BillTabService() and FrameworkBillService() throw, for a
    // window that shows it in place of what the part would show; empty
    // while the part answers.
    QString BillTabRefusal() const;
    QString FrameworkBillRefusal() const;

Q_SIGNALS:
    // The framework bills were opened (the framework tab's totals follow).
    void FrameworkBillsShown();
};

// The program's one data module (nullptr before the start-up made it).
extern TDM *DM;
