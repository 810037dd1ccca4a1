#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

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

// The record toolbar of the window the user works in: five actions that act
// on the dataset of the bound data source. The window supplies it.
class TRecordToolbar
{
public:
    enum class Action { New, Update, Delete, Save, Cancel };
    virtual ~TRecordToolbar() = default;
    virtual void SetActionState(Action action, bool visible, bool enabled) = 0;
};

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

    // --- state set up by the creation
    bool LoginOK = false;
    bool TotalsStale = false;
    bool BprazStale = true;
    QString ExecutionTotalsKey;
    QString KKTotalsKey;
    QString ComparisonTotalsKey;
    QString BprazTotalsKey;
    QStringList SpaceColumns;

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

    // --- record toolbar
    // The toolbar that BindToolbar drives (not owned; may be nullptr).
    void SetRecordToolbar(TRecordToolbar *toolbar) { m_toolbar = toolbar; }
    TDataSource *ToolbarSource = nullptr; // not owned
    bool ToolbarCanUpdate = true;
    bool ToolbarCanInsert = true;
    bool ToolbarCanDelete = true;
    // Binds the toolbar to the source (nullptr: unbinds, all five disabled).
    void BindToolbar(TDataSource *source, bool canUpdate, bool canInsert, bool canDelete);
    void ToolbarStateChange(TDataSource *source);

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
        std::function<void(TDM &)> run;
    };
    // The steps in their running order (the slots among them are empty until
    // filled).
    static const std::vector<CreationStep> &CreationSteps();
    enum class Slot { SeedPakalTables, WriteHooks, CustomerRequirements, PrintController };
    static void SetCreationSlot(Slot slot, std::function<void(TDM &)> fn);
    void DataModuleCreate();

    // --- upgrades
    // The shared upgrade, then the contracts upgrade's 55 steps.
    void UpgradeSchema();
    // The budget columns, when the database has the budget tables.
    void UpgradeDiziduSchema();
    void SeedSknUnit(const QString &sknYm, const QString &teur, const QString &nukYm);

    // --- project, contract and structure services of the working window
    // The condition every project list applies: open projects (all with the
    // window's "show finished projects"), those of the user unless the user
    // sees all.
    QString ProjectFilter() const;
    // Reopens the projects with ProjectFilter, and " AND " extra when given.
    void OpenProjects(const QString &extraCondition = {});
    // The project's space models, kinds and spaces for the current project.
    void OpenProjectSpaceTables();
    // The window's layout, the contract's detail datasets closed, the
    // active page reopened and the old bills listed: run when the contract
    // changes.
    void AfterContractChange();
    // The item code a page switch returns to (cleared when the project
    // changes).
    QString ReturnToSa;
    // The combined-spaces row of Tb_SpWA2: a space that is the empty text.
    bool IsMerubaSpSelected() const;
    void Tb_PrNewRecord(TDataSet &dataSet);
    void Tb_PrAfterScroll(TDataSet &dataSet);
    void Tb_TprSivugGetText(TField &sender, QString &text, bool displayText);
    void Tb_TprSivugSetText(TField &sender, const QString &text);
    void Tb_TprHithashbenotGetText(TField &sender, QString &text, bool displayText);
    void Tb_TprHithashbenotSetText(TField &sender, const QString &text);
    void Tb_TprAfterOpen(TDataSet &dataSet);
    void Tb_PrkBeforeInsert(TDataSet &dataSet);
    void Tb_TatPrkBeforeInsert(TDataSet &dataSet);
    void Tb_SpWANewRecord(TDataSet &dataSet);
    void Tb_KablanimNewRecord(TDataSet &dataSet);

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

    // --- building structure: the selection lists (Tb_Mivnim, Tb_Prk,
    // Tb_TatPrk) and the editing tree (Tb_Mivnim2 > Tb_Prk2 > Tb_TatPrk2)
    void OpenMivnim(bool withAll);
    void OpenPrakim(bool withAll);
    void OpenTatPrakim(bool withAll);
    void OpenMivnim2();
    void FilterCaption(QString &text) const;
    void SyncLevelsToItem();
    // Before delete in the editing tree: a level with a discount stays.
    void Tb_Mivnim2BeforeDelete(TDataSet &dataSet);
    // Closes the datasets that depend on the contract's items; each is
    // rebuilt when next opened.
    void RefreshContractDatasets();
    // The status guard of the current contract: shows why and aborts.
    void CheckContractEditable();
    // The levels of the current item, for the levels summary.
    QString SummaryMivne, SummaryPrk, SummaryTatPrk;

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
    void FillItemQuantitiesTempOf(const QString &itemTable, const QString &spaceTable, const QString &filterJoin,
                                  bool adjustExecutedByPrice, bool computeLastPrice, bool withPriceAfterDiscount,
                                  bool allMonths, const QDateTime &workMonth, bool incomeAndGeneralOnly,
                                  bool currentContractOnly);
    void FillItemQuantitiesTempFor(const QString &itemTable, const QString &spaceTable, const QString &tpr,
                                   const QString &pr, const QString &filterJoin, bool adjustExecutedByPrice,
                                   bool computeLastPrice, bool withPriceAfterDiscount, bool allMonths,
                                   const QDateTime &workMonth, bool incomeAndGeneralOnly, bool thatContractOnly);

    // --- projects: the guards of Tb_Pr, its "all" lists and the lookups
    // Gives the parameter of ProjectFilter's user subquery its value (the
    // login user) in a dataset's or command's parameters; nothing when the
    // user sees every project.
    void BindProjectFilter(TNukParams &params) const;
    void Tb_PrBeforeEdit(TDataSet &dataSet);
    void Tb_PrBeforeInsert(TDataSet &dataSet);
    void Tb_PrBeforeDelete(TDataSet &dataSet);
    void Tb_HavarotAllBeforeOpen(TDataSet &dataSet);
    // "" when the project is missing.
    QString GetPrTeur(const QString &pr) const;
    // The column of the project's row as text ("" when null or missing); a
    // name that is not a column of Pr is refused with an error.
    QString GetPrColumn(const QString &pr, const QString &column) const;
    bool ProjectHasUniformItems(const QString &pr) const;

    // --- contracts: new-record defaults, code proposal, code widths, guards,
    // the checks and writes of a save, the delete
    // Kept from the start of an edit of a contract to its end; an insert
    // sets only the status (1).
    QString MashBeforeEdit;
    int KblCodeBeforeEdit = 0;
    int StatusBeforeEdit = 0;
    int TatPrkLenBeforeEdit = 0;
    int SaLenBeforeEdit = 0;
    bool IsSpBeforeEdit = false;
    // The proposal under the shown budget clause; "" when none shows.
    QString NextFreeTprCode(const QString &pr) const;
    // The status guard for any contract, by its stored status (Num 0).
    void CheckContractEditableOf(const QString &pr, const QString &tpr);
    bool IsContractOpen();
    // The project's code format (its first contract) into the dataset's fields.
    void CopyCodeFormatFromProject(TDataSet &dataSet, const QString &pr);
    int DefaultPaymentDays() const;
    int DefaultFinalPaymentDays() const;
    // "WHERE p.Pr='..' AND p.Tpr='..'" of the dataset's row (quoted values).
    QString ContractWhereText(TDataSet &dataSet, const QString &prefix) const;
    QString ProjectItemWhereText(TDataSet &dataSet, const QString &prefix) const;
    // Space quantities of the current contract whose item is gone.
    void DeleteOrphanSpaceQuantities();
    void Tb_TprNewRecord(TDataSet &dataSet);
    void Tb_TprMivneLenValidate(TField &sender);
    void Tb_TprBeforeInsert(TDataSet &dataSet);
    void Tb_TprBeforeEdit(TDataSet &dataSet);
    // Runs every check of a save first; the writes it decides on run with
    // the row's own write, in its transaction (nothing is written when a
    // check refuses or the row's write fails).
    void Tb_TprBeforePost(TDataSet &dataSet);
    // The guard and counts; the cleanup runs with the row's delete in one
    // transaction; the older system is told after the commit.
    void Tb_TprBeforeDelete(TDataSet &dataSet);

    // --- services of the contract rules that belong to the bills, budget,
    // items and spaces (small ones complete; "not yet" ones marked)
    bool UsesProjectItemList() const;
    int ContractCountInProject() const;
    bool ProjectForcesSpaces(const QString &pr) const;
    int LastBillNum() const;
    bool ContractHasItems() const;
    // Free balance of the current contract's expense-system budget line.
    double ExpenseDiziduBalance() const;
    QString ResourceWord(const QString &text) const;
    bool IsOldSystemLinked() const;
    // Recomputes AlutMekorit of the regular items of the row's contract
    // (nullptr: every contract).
    void RecalcInitialAmounts(TDataSet *dataSet);
    // Not yet: re-codes the contract's existing item codes after its chapter
    // or item width grew (the widths before the edit are given).
    void RepadItemCodes(const QString &pr, const QString &tpr, int oldTatPrkLen, int oldSaLen);
    // Not yet: the older system's DELTPR for the contract; throws until the
    // older-system link is built.
    void DeleteContractInOldSystem(const QString &pr, const QString &tpr);
    // Copies version 0 of the current contract into version num (a bill
    // number, or -1 for the base save); num 0 is refused. Not yet: the
    // contractor charges of a bill version.
    void FreezeContractVersion(int num);
    // Not yet: approval stations defined for contracts (0: no rounds).
    int ContractApprovalStationCount() const;
    bool ContractFirstStationSigned(const QString &pr, const QString &tpr, int num) const;
    // Not yet: the contractor-document checks and the contract's approval action.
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
    void makeDatasets();
    void hookProjectServices();
    QString codeTableFilter() const;
    int customer() const;
    // Hooks the handlers of item codes and of the building structure.
    void hookItemsFacet();
    void hookStructure();
    void refuse(const QString &english, const QString &hebrew) const;

    void hookContracts();
    // The contract rules' field handlers, installed at every open.
    void hookContractFields(TDataSet &dataSet);
    // The contract save's and delete's writes, decided by their checks.
    struct TContractSavePlan;
    struct TContractDeletePlan;
    std::shared_ptr<TContractSavePlan> m_savePlan;
    std::shared_ptr<TContractDeletePlan> m_deletePlan;
    void runContractSavePlan(TQuery &dataSet);
    void runContractDeletePlan(TQuery &dataSet);
    void afterContractDeleted();
    // The terms rows kept by the innermost open TTermsScope.
    int m_termsScopes = 0;
    std::map<QString, std::map<QString, QVariant>> m_termsRows;
    QVariant tprValue(const QString &pr, const QString &tpr, int num, const QString &column);
    QString currentPr() const;
    QString currentTpr() const;
    // Set while a whole code format is written (each length alone may pass
    // through sums the format as a whole never has).
    bool m_writingCodeFormat = false;
    TContractsUi &m_ui;
    TRecordToolbar *m_toolbar = nullptr;
    QMetaObject::Connection m_toolbarLink;
};

// The program's one data module (nullptr before the start-up made it).
extern TDM *DM;
