#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

class TDataSet;
class TDataSource;
class TNukDatabase;
class TNukHttp;
class TNukTable;
class TQuery;
class TMashHelpListView;
class TOrderRep;

namespace Zudevu {

class TZudevuQuery;
class TZudevuRules;
class TZudevuUi;

// The item code and factor the maker's server holds for a supplier's item.
struct TItemNukData
{
    QString ItemNuk;
    double Fac = 0;
};

// The data module of the orders program: one database descriptor
// "ZudevuDB" whose one connection serves every window of the program, the
// datasets its windows show (the site orders Tb_Zudevu first), the lookup
// and pick-list datasets, and the module's operations. Windows are reached
// only through the TZudevuUi given at construction, which must outlive the
// module.
//
// The connection is the program's configured one (settings and keyring):
// the module carries no login of its own. Refusals show their message
// through the ui and abort silently (NukAbort); database errors propagate
// with the dataset's name and text.
class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(TZudevuUi &ui, QObject *owner = nullptr);
    ~TDM() override;

    TZudevuUi &Ui() const { return m_ui; }
    TNukDatabase *DB; // owned (child)

    // --- datasets and data sources (owned, children)
    TZudevuQuery *Tb_Zudevu = nullptr;
    TNukTable *Tb_Pr = nullptr, *Tb_Pr2 = nullptr, *Tb_Spk = nullptr, *Tb_Mash = nullptr, *Tb_Ym = nullptr,
              *Tb_Setup = nullptr, *Tb_Setup_Ext1 = nullptr, *Tb_Mon = nullptr, *Tb_Users = nullptr,
              *Tb_OrderUsers = nullptr, *Tb_OrderFiles = nullptr, *Tb_Sp = nullptr;
    TDataSource *Ds_Zudevu = nullptr, *Ds_Pr = nullptr, *Ds_Spk = nullptr, *Ds_Setup = nullptr,
                *DS_Setup_Ext1 = nullptr, *DS_OrderUsers = nullptr, *Ds_OrderFiles = nullptr;
    // The dataset of that name (case ignored); nullptr when none.
    TQuery *Dataset(const QString &name) const;

    // --- creation
    // The session folder, the database's schema (a new database gets the
    // whole schema and its default data first), the program's upgrade,
    // default data, the settings opened. Errors propagate.
    void DataModuleCreate();
    // The shared upgrade, then the program's own steps (TZudevuUpgrade).
    // Returns the number of the program's statements that changed the
    // schema (also kept in LastUpgradeChanges).
    int UpgradeZudevuSchema();
    int LastUpgradeChanges = 0;

    // --- project condition, month list and lists opened by the windows
    // "IsMihraz=0", " AND Active=1" unless inactive projects are shown, and
    // the user's projects unless the user sees all.
    QString ProjectCondition() const;
    // The months that have orders (first of the month), the "<כולם>" month
    // 9998-12-31 and the "<3 חודשים אחרונים>" month 9999-01-01, latest
    // first; the list stands on 9999-01-01 after opening.
    void OpenMonthList();
    // "<כולם>", "<3 חודשים אחרונים>" or m/yy of a month of the list.
    static QString MonthText(const QDateTime &month);
    void OpenUsersList();
    void OpenOrderUsers();
    void OpenProjectSpaces(const QString &project);
    // The resources for the resource pick list (MashHelpList): those of the
    // analyses of the project (bound) unless "all" is chosen, and the
    // list's search text while its button is down.
    void RefreshMashList(const QString &project);
    // Reopens Tb_Mash with the condition (none: every resource) and returns
    // to the resource current before.
    void ReopenMashList(const QString &condition);
    TMashHelpListView *MashHelpList = nullptr; // not owned

    // --- the expenses system's pick lists (customers 1000 and 1070)
    // Made on first use (owned) and reopened for the line's keys.
    TQuery *OpenExpenseProjects(const QString &project);
    TQuery *OpenExpenseGroups(int expensePr);
    TQuery *OpenExpenseClauses(int expensePr, const QString &group);
    TQuery *OpenExpenseZudevu(int expensePr, const QString &group, const QString &clause);
    // The user's flag of the expenses system's security table; false for a
    // name that is not one of its flag columns or a user without a row.
    bool UserSellsRight(const QString &column) const;
    // The group shows in the user's expense-group list.
    bool UserMayUseExpenseGroup(const QString &group) const;
    // The filter of the groups list: every group unless expHideGrp is set.
    bool ExpenseGroupVisible(const QString &group) const;

    // --- suppliers and the maker's catalogue
    // A supplier missing from Spk is fetched (the synchronisation's
    // operation), Tb_Spk reopened in place, and at customers 1000 and 1070
    // the purchasing manager told by mail at once.
    void CheckSpk(int spk);
    // The maker's item code and factor of a supplier's item; an answer
    // other than "OK…" raises "Nuk Server =" + the answer.
    TItemNukData GetItemNukData(TNukHttp &http, int spk, const QString &itemSpk);

    // --- supplier orders
    // Unlinks the lines of a supplier order (or one line: ord > 0) before
    // the order or the line is cancelled, and removes their saved copies.
    // Refused (message, silent abort, nothing changed) when a line was
    // received or the order is an apartment's. The unlink and the removal
    // are one transaction.
    void CancelSpkOrderLines(const QString &pr, int spk, int ord, int num);

    // --- tests of the current site-order line
    bool ItemInContract() const;
    bool ItemInOpenFrameworkContract() const;
    bool ItemInSpkPriceList() const;
    bool IsLocalSpkItem() const;
    bool IsCatalogueItem(const QString &item) const;
    bool ItemIsNotEquipment(const QString &item) const;
    bool DefaultMeusharZiud() const;
    bool IsDeveloperProject(const QString &project) const;
    bool ApprovalAfterSupplierSet() const;

    // --- rules of the projects list
    // Before delete: refused while the project has contracts, orders,
    // invoices, delivery notes or a budget; else asked (No focused).
    void Tb_PrBeforeDelete(TDataSet &dataSet);
    // Pr read-only for a stored project, writable for a new one.
    void Tb_PrBeforeEdit(TDataSet &dataSet);
    void Tb_PrBeforeInsert(TDataSet &dataSet);

    bool IsCustomer1000Or1070() const;

    // --- the site-order rules, hooked on Tb_Zudevu at creation (owned)
    std::unique_ptr<TZudevuRules> Rules;
    // The line's supplier item is the site item itself: same code,
    // description and unit.
    bool SpkItemSameAsSiteItem() const;
    // Shows the catalogue item's selection remark when it has one.
    void ShowItemSelectRemark(const QString &item);

    // --- the supplier-order printout
    // The folder that holds the order files' folders: OrderFilesDir
    // (Setup_Ext1, else Setup); when that is empty, "nuk-systems/order-files"
    // in the user's data folder (XDG), and byDefault is set.
    QString OrderFilesRoot(bool *byDefault = nullptr) const;
    // The folder of a site order's files: the root and the order's number,
    // ending in '/'.
    QString OrderFilesFolder(int ord) const;
    // The user was told where the files go when no folder is set (once a
    // session).
    bool OrderFilesPlaceTold = false;
    // Gives the printout the user (kind, name, rights), the order files and
    // the charged contracts' descriptions.
    void SetUpOrderRep(TOrderRep &rep) const;

private:
    void makeDatasets();
    void hookSuppliers();
    void hookPickTitles();
    void hookExpenseTexts();
    QString currentText(const char *field) const;
    TQuery *expenseList(std::unique_ptr<TQuery> &slot, const QStringList &lines, const char *english,
                        const char *hebrew);

    TZudevuUi &m_ui;
    std::unique_ptr<TQuery> m_expProjects, m_expGroups, m_expClauses, m_expOrders;
};

// The program's one data module (nullptr before the start-up made it).
extern TDM *DM;

} // namespace Zudevu
