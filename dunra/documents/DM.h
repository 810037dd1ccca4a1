#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

class TDataSet;
class TDataSource;
class TNukDatabase;
class TNukTable;
class TQuery;
class TMashHelpListView;
class TApprovalEngine;
class TApprovalUi;

namespace Dunra {

class TDunraUi;
class TNoteRules;
class TNoteFiles;
class TInvoiceRules;
class TInvoiceLineRules;
class TExpenseLink;
class TExpenseHandOver;
class TInvoiceViews;
class TBillRules;
class TDocumentClock;

// The data module of the delivery-notes program: one database descriptor
// "DunraDB" whose one connection serves every window of the program, the
// program's datasets (notes, invoices, supplier bills and their lists), the
// rules of its core lists and the services its windows and reports call.
// Windows are reached only through the TDunraUi given at construction,
// which must outlive the module; so must the clock the rules count today
// by (the computer's own date unless one is given).
//
// The connection is the program's configured one (settings and keyring):
// the module carries no login of its own, and the settings dataset never
// reads the stored server password. Refusals show their message through
// the ui and abort silently (NukAbort); database errors propagate with the
// dataset's name and text.
class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(TDunraUi &ui, QObject *owner = nullptr);
    TDM(TDunraUi &ui, const TDocumentClock &clock, QObject *owner = nullptr);
    ~TDM() override;

    TDunraUi &Ui() const { return m_ui; }
    const TDocumentClock &Clock() const { return m_clock; }
    TNukDatabase *DB; // owned (child)

    // --- datasets (owned, children), in the module's order
    TNukTable *Tb_Tm = nullptr, *Tb_Pr = nullptr, *Tb_Spk = nullptr, *Tb_Mon = nullptr, *Tb_TmDet = nullptr,
              *Tb_Pr2 = nullptr, *Tb_Spk2 = nullptr, *Tb_Tm2 = nullptr, *Tb_TmDet2 = nullptr, *Tb_Mash = nullptr,
              *Tb_Setup = nullptr, *Tb_Hm2 = nullptr, *Tb_Bills = nullptr, *Tb_BillsDet = nullptr,
              *Tb_HmDet2 = nullptr, *Tb_Ym = nullptr, *Tb_SugPr = nullptr, *Tb_Misgeret = nullptr,
              *Tb_ItemsNuk = nullptr, *Tb_YmNuk = nullptr, *Tb_Havarot = nullptr, *Tb_Tash_Statusim = nullptr,
              *Tb_Tash_Sugim = nullptr, *Tb_Files = nullptr, *Tb_Log = nullptr, *Tb_HotmimList = nullptr,
              *Tb_MoedTash = nullptr, *Tb_MoedTash2 = nullptr, *Tb_HmMash = nullptr, *Tb_SugSevev = nullptr,
              *Tb_Sp = nullptr, *Tb_Setup_Ext1 = nullptr, *Tb_Hm_Files = nullptr, *Tb_Hm_Hitkabel = nullptr,
              *Tb_Sugim = nullptr, *Tb_tk_StatusPortal = nullptr, *Tb_Tm_LogEishur = nullptr;
    // The dataset of that name (case ignored); nullptr when none.
    TNukTable *Dataset(const QString &name) const;
    // The data source of that name (case ignored); nullptr when none.
    TDataSource *DataSource(const QString &name) const;
    // The number of datasets (37).
    int DatasetCount() const;

    // --- settings cached at creation
    bool LocalSys = false;
    bool DispNukItemsListForHelpInHm = false;
    bool SetMugashValAsDflt = false;

    // --- creation
    // The session folder, the database's schema (a new database gets the
    // whole schema and its default data first), the program's upgrade, the
    // invoice grid's stored widths cleared, the settings read, the project
    // types list. Errors propagate.
    void DataModuleCreate();
    // The shared upgrade, then the program's own steps (TDunraUpgrade),
    // both behind its gate. Returns the number of the program's statements
    // that changed the schema (also kept in LastUpgradeChanges).
    int UpgradeDunraSchema();
    int LastUpgradeChanges = 0;
    // The runs of UpgradeDunraSchema so far.
    int UpgradeRuns = 0;
    void ClearInvoiceGridWidths();
    void FillProjectTypes();

    // --- core lists
    // "Active=1" while the main window shows active projects only, else
    // "1=1".
    QString ActiveProjectsWhere() const;
    // The months of the documents of one kind (invoices, delivery notes, or
    // else supplier bills) as the first of each month, the "all" month
    // (MaxDate) and, with a default period, the first of the period's first
    // month and of this month; latest first; stays on the month it stood on.
    void FillWorkMonths(bool invoices, bool deliveryNotes, const QDate &today = QDate::currentDate());
    // The setting DunraDfltTkufa (0 when null).
    int DefaultPeriodMonths() const;
    // "<כולם>" for the "all" month, else mm/yy.
    static QString MonthText(const QDate &month);
    // The payment dates of the invoices with the "all" date first; built
    // once.
    void FillPaymentDates();
    // "<All>"/"<כולם>" for the "all" date, else the date.
    static QString PaymentDateText(const QDate &date);
    // Reopens the resources list with the condition.
    void FilterMash(const QString &where);
    // The resources the resource pick list offers: every one when it shows
    // all, else those of the project's analyses (the project of the
    // dataset it writes to when it has one, else the current one of
    // Tb_Pr2), and its search text while its button is down; the resource
    // the list stood on stays current.
    void ApplyMashHelpFilter(const QString &boundProject = {});
    // Also moves the focus to the pick list's grid.
    void MashHelpFilterAndFocus(const QString &boundProject = {});
    TMashHelpListView *MashHelpList = nullptr; // not owned

    // --- rules of the projects and suppliers lists
    void Tb_PrBeforeOpen(TDataSet &dataSet);
    void Tb_Pr2BeforeOpen(TDataSet &dataSet);
    // Refused while the project has contracts, orders, invoices, delivery
    // notes or a budget (in that order, the first one told); else asked (No
    // focused).
    void Tb_PrBeforeDelete(TDataSet &dataSet);
    void Tb_PrBeforeEdit(TDataSet &dataSet);
    void Tb_PrBeforeInsert(TDataSet &dataSet);
    void Tb_SpkBeforeOpen(TDataSet &dataSet);
    // After a supplier is saved it is a purchasing supplier of the company.
    void SpkAfterPost(TDataSet &dataSet);
    // Reads again the project and supplier lists the documents' names come
    // from (Tb_Pr2, Tb_Spk2), each staying on its record: projects and
    // suppliers added or renamed by other users and programs since they were
    // read are named. Opens a closed one; leaves one being edited alone.
    void ReadNameListsAgain();

    // --- services for reports
    // "מלא", "ללא", "תעודת משלוח" or "חלקי": how the lines of the invoice
    // are linked to orders and delivery notes.
    QString InvoiceLinkText(const QString &pr, int spk, const QString &hm) const;
    // The date of a supplier's framework agreement; a null date when none.
    QDate GetFrameworkDate(int spk, const QString &num) const;
    // A quantity as the invoice printout shows it: fewer decimals the larger
    // it is.
    static QString FormatQuantity(double value);

    // --- delivery notes
    // The rules of the note being edited and of its lines (owned).
    std::unique_ptr<TNoteRules> Notes;
    // The signed files of the notes (owned).
    std::unique_ptr<TNoteFiles> NoteFiles;

    // --- invoices
    // The rules of the invoice being edited (Tb_Hm2) and of its lines
    // (Tb_HmDet2) (owned).
    std::unique_ptr<TInvoiceRules> Invoices;
    std::unique_ptr<TInvoiceLineRules> InvoiceLines;
    // The invoice's link to the expenses database (customers 1000/1070).
    std::unique_ptr<TExpenseLink> Expenses;
    // The approval rounds of invoices: round types and station steps (owned).
    std::unique_ptr<TApprovalEngine> Approval;
    // Launch mode "2" of customers 1000/1070: while the expenses
    // application's new invoice is open, the header's save stores the link
    // instead of its checks. The main window answers it while it carries the
    // hand-over out (not owned; nullptr otherwise).
    TExpenseHandOver *ExpenseHandOver = nullptr;
    // The views that go with the current invoice: files, stations, log,
    // resources, totals and receipts (owned).
    std::unique_ptr<TInvoiceViews> InvoiceViews;

    // --- supplier bills
    // The rules of the bills (Tb_Bills) and of their invoices (owned).
    std::unique_ptr<TBillRules> Bills;

private:
    void makeDatasets();
    void hookRules();
    void labelPickLists();
    QString projectCondition(bool withSearch) const;

    TDunraUi &m_ui;
    const TDocumentClock &m_clock;
    std::unique_ptr<TApprovalUi> m_approvalUi;
};

// The program's one data module (nullptr before the start-up made it).
extern TDM *DM;

} // namespace Dunra
