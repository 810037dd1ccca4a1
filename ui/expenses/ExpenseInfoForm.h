#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;
class TDatabase;
class TDataSet;
class TGetQuery;
class TNukListBtn;

// The developer-expenses panel of customers 1000 and 1070: the expense order
// (in the outside expenses database) that an invoice or a contract is linked
// to, with its project, group and clause, the order's amount, remarks and
// what was booked on it, and the budget, orders and actual expenses of the
// clause and of the order's budget detail. One panel per program, made on
// demand and docked borderless in the tab of the window that shows it.
//
// The link is changed with four cascading pick lists (project, group,
// clause, order): a new value clears the levels below it, and the link is
// written (through SaveLink, which the hosting program installs) only once
// all four are set. Without SaveLink the lists are not offered: the panel
// then only shows.
class TExpenseInfoForm : public QWidget
{
    Q_OBJECT
public:
    explicit TExpenseInfoForm(QWidget *parent = nullptr);
    ~TExpenseInfoForm() override;

    // The program's panel (nullptr until a window embedded it).
    static TExpenseInfoForm *Instance();

    // Customers 1000 and 1070: the tab shows with the caption "הוצאות
    // יזמות" and holds the panel (made when missing); other customers: the
    // tab is hidden. Returns the panel, or nullptr when the tab is hidden.
    static TExpenseInfoForm *Embed(TDatabase *database, QWidget *tab);
    static TExpenseInfoForm *EmbedInTab(TDatabase *database, QWidget *tab) { return Embed(database, tab); }

    // The link of the invoice (Pr, Spk, Hm of the dataset's current row) as
    // stored, shown with the invoice's project as the expense projects'
    // filter; an empty panel without a current row.
    void ShowForInvoice(TDataSet &invoice);
    // Fills the boxes for the order; prDbKbl only when given.
    void ShowExpense(TDatabase *database, int pr, const QString &prDbKbl, const QString &orderNum,
                     const QString &saif, const QString &grp);
    // A contract's link (its ExpensePr, ExpenseOrderNum, ExpenseSaif,
    // ExpenseGrp).
    void ShowExpenseOrder(TDatabase *database, int pr, const QString &orderNum, const QString &saif,
                          const QString &grp);
    void ClearInfo();

    // True when the project is not a contractor's project (its kablani flag
    // off, or the project unknown).
    static bool IsNotContractorProject(TDatabase *database, const QString &pr);
    // The expense project's accounting code of the project (PrSap), else the
    // project code itself.
    static QString ExpenseProjectCode(TDatabase *database, const QString &pr);

    // --- the link
    enum TLevel { LevelProject, LevelGroup, LevelClause, LevelOrder };
    // A value picked at a level: a different one replaces it, clears the
    // levels below, refreshes the boxes and saves the link when complete.
    void Pick(TLevel level, const QString &value);
    // Opens the level's pick list under its button; a choice goes to Pick.
    void ShowPickList(TLevel level);
    // With a project and all three lower levels: the link written through
    // SaveLink.
    void SaveToInvoice();
    // The Delete key on the project or group box: group, clause and order
    // cleared, the boxes shown for the project, the link removed through
    // RemoveLink.
    void ClearLink();

    // The hosting program writes the link of its invoice (project, group,
    // clause, order) and removes it. A refusal throws; the panel keeps what
    // the user picked.
    std::function<void(int pr, const QString &grp, const QString &saif, const QString &orderNum)> SaveLink;
    std::function<void()> RemoveLink;

    int ExpensePr() const { return m_pr; }
    QString Group() const { return m_grp; }
    QString Clause() const { return m_saif; }
    QString OrderNum() const { return m_order; }
    QString PrDbKbl() const { return m_prDbKbl; }
    // The order's budget detail ("0" when it has none).
    QString DetailNum() const { return m_detail; }

    // --- boxes
    QLineEdit *EditPr, *Edit1, *EditSaif;                      // project, group, clause
    QLineEdit *EditOrder, *EditOrderAmount, *EditOrderActual, *EditOrderRemarks;
    QLineEdit *EditSaifTeur, *EditSaifBudget, *EditSaifOrders, *EditSaifActual;
    QLineEdit *EditDetailTeur, *EditDetailBudget, *EditDetailOrders, *EditDetailActual;
    TNukListBtn *NukListBtn4, *NukListBtn1, *NukListBtn2, *NukListBtn3; // project, group, clause, order
    QGroupBox *GroupOrder, *GroupBudget;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void updateButtons();

    TDatabase *m_db = nullptr;
    int m_pr = 0;
    QString m_grp, m_saif, m_order, m_prDbKbl, m_detail = QStringLiteral("0");
    // The list under a button outlives the button's click.
    std::unique_ptr<TGetQuery> m_list;
    static QPointer<TExpenseInfoForm> s_instance;
};
