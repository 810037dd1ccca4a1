/*
 * Shows which expense order an invoice or contract is linked to and lets the user change that
 * link. The state is the four keys m_pr, m_grp, m_saif and m_order plus the project filter
 * m_prDbKbl; ShowExpense and ClearInfo set the keys, and refresh then derives the box texts and
 * button states from them. A user's choice runs from ShowPickList through Pick to ShowExpense and
 * on to SaveToInvoice, which hands a complete link to the SaveLink callback. ShowForInvoice and
 * the lists do nothing until Embed or ShowExpense has supplied a database.
 */
#include "ExpenseInfoForm.h"

#include "business/CustomerNumber.h"
#include "core/data/GetQuery.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBtn.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

// A QPointer turns null by itself when the panel is destroyed together with its parent tab, so the
// next Embed makes a new panel instead of using a dangling one.
QPointer<TExpenseInfoForm> TExpenseInfoForm::s_instance;

namespace {

// A display box: read-only, so the link changes through the lists or the Delete key and not by
// typing. Width 0 leaves the size to the layout.
QLineEdit *expenseBox(QWidget *parent, const char *name, int width = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

// NULL counts as zero here because SUM over no rows yields NULL in SQL, which is the normal case
// for a clause without orders or expenses.
QString expenseAmount(TNukVariant &v)
{
    return FormatFloatPattern(QStringLiteral("#,###"), v.IsNull() ? 0.0 : v.AsFloat());
}

// NULL and blanks both come out as an empty string, so callers need only isEmpty to test for a
// missing value.
QString expenseText(TNukVariant &v)
{
    return v.IsNull() ? QString() : v.AsString().trimmed();
}

// The tab widget a page belongs to (the page's parent is its stack).
QTabWidget *expenseTabsOf(QWidget *page)
{
    // The climb starts at the parent and stops at the nearest tab widget, so with nested tabs the
    // innermost one is taken. A null page gives nullptr.
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *t = qobject_cast<QTabWidget *>(w))
            return t;
    return nullptr;
}

} // namespace

// Outer grid: columns 0 to 2 hold the three link rows, column 3 the order group, column 4 the
// budget group. The box and button pointers have no initial value in the class, so each must be
// assigned here before updateButtons runs.
TExpenseInfoForm::TExpenseInfoForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ExpenseInfoForm"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *top = new QGridLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(3);

    // The level is captured by value because the handler runs long after this constructor has
    // returned. The button is a child of the panel, so the captured this outlives it.
    const auto button = [this](const char *name, TLevel level) {
        auto *b = new TNukListBtn(this);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(22, 22);
        b->OnClick = [this, level](TNukListBtn &) { ShowPickList(level); };
        return b;
    };
    // The link: project, group, clause, each with its list.
    EditPr = expenseBox(this, "EditPr", 220);
    Edit1 = expenseBox(this, "Edit1", 220);
    EditSaif = expenseBox(this, "EditSaif", 220);
    NukListBtn4 = button("NukListBtn4", LevelProject);
    NukListBtn1 = button("NukListBtn1", LevelGroup);
    NukListBtn2 = button("NukListBtn2", LevelClause);
    // One entry per grid row: English caption, Hebrew caption, box, button. The boxes and buttons
    // must already exist, since the table copies their pointers.
    const std::tuple<const char *, const char *, QLineEdit *, TNukListBtn *> links[] = {
        {"Project", "פרויקט", EditPr, NukListBtn4},
        {"Group", "קבוצה", Edit1, NukListBtn1},
        {"Budget clause", "סעיף תקציבי", EditSaif, NukListBtn2}};
    int row = 0;
    for (const auto &[en, he, edit, btn] : links) {
        top->addWidget(new QLabel(LangText(en, he), this), row, 0);
        top->addWidget(edit, row, 1);
        top->addWidget(btn, row, 2);
        ++row;
    }
    // Only these two boxes are watched, because eventFilter reacts to the Delete key on the
    // project and group boxes alone. A read-only box can still have the focus and receive key
    // presses.
    EditPr->installEventFilter(this);
    Edit1->installEventFilter(this);

    // The order (contract).
    GroupOrder = new QGroupBox(LangText("Contract", "חוזה"), this);
    GroupOrder->setObjectName(QStringLiteral("GroupOrder"));
    auto *order = new QGridLayout(GroupOrder);
    order->setContentsMargins(4, 2, 4, 2);
    order->setVerticalSpacing(3);
    EditOrder = expenseBox(GroupOrder, "EditOrder", 220);
    NukListBtn3 = button("NukListBtn3", LevelOrder);
    // The button lambda makes the panel the parent, but this button is laid out inside the order
    // group, so it moves there.
    NukListBtn3->setParent(GroupOrder);
    EditOrderAmount = expenseBox(GroupOrder, "EditOrderAmount", 100);
    EditOrderActual = expenseBox(GroupOrder, "EditOrderActual", 100);
    EditOrderRemarks = expenseBox(GroupOrder, "EditOrderRemarks", 220);
    order->addWidget(new QLabel(LangText("Description", "תאור"), GroupOrder), 0, 0);
    order->addWidget(EditOrder, 0, 1);
    order->addWidget(NukListBtn3, 0, 2);
    order->addWidget(new QLabel(LangText("Contract total", "סה\"כ החוזה"), GroupOrder), 1, 0);
    order->addWidget(EditOrderAmount, 1, 1, Qt::AlignLeading);
    order->addWidget(new QLabel(LangText("Expenses so far", "הוצאות עד כה"), GroupOrder), 2, 0);
    order->addWidget(EditOrderActual, 2, 1, Qt::AlignLeading);
    order->addWidget(new QLabel(LangText("Contract remarks", "הערות לחוזה"), GroupOrder), 3, 0);
    order->addWidget(EditOrderRemarks, 3, 1);
    // Spans rows 0 to 3, one more than the three link rows, to match the four rows of boxes inside
    // the group.
    top->addWidget(GroupOrder, 0, 3, 4, 1);

    // The budget of the clause and of the order's detail.
    GroupBudget = new QGroupBox(LangText("Budget", "תקציב"), this);
    GroupBudget->setObjectName(QStringLiteral("GroupBudget"));
    auto *budget = new QGridLayout(GroupBudget);
    budget->setContentsMargins(4, 2, 4, 2);
    budget->setVerticalSpacing(3);
    EditSaifTeur = expenseBox(GroupBudget, "EditSaifTeur", 180);
    EditSaifBudget = expenseBox(GroupBudget, "EditSaifBudget", 90);
    EditSaifOrders = expenseBox(GroupBudget, "EditSaifOrders", 90);
    EditSaifActual = expenseBox(GroupBudget, "EditSaifActual", 90);
    EditDetailTeur = expenseBox(GroupBudget, "EditDetailTeur", 180);
    EditDetailBudget = expenseBox(GroupBudget, "EditDetailBudget", 90);
    EditDetailOrders = expenseBox(GroupBudget, "EditDetailOrders", 90);
    EditDetailActual = expenseBox(GroupBudget, "EditDetailActual", 90);
    const std::pair<const char *, const char *> heads[] = {
        {"Description", "תאור"}, {"Budget", "תקציב"}, {"Contracts total", "סה\"כ חוזים"}, {"Expenses so far", "הוצאות עד כה"}};
    // Column 0 is kept for the row captions, so the headings and both rows of boxes start at 1 and
    // have to list their columns in the same order: description, budget, contracts, expenses.
    int col = 1;
    for (const auto &[en, he] : heads)
        budget->addWidget(new QLabel(LangText(en, he), GroupBudget), 0, col++);
    budget->addWidget(new QLabel(LangText("Clause", "סעיף"), GroupBudget), 1, 0);
    budget->addWidget(new QLabel(LangText("Sub-clause", "תת סעיף"), GroupBudget), 2, 0);
    col = 1;
    for (QLineEdit *e : {EditSaifTeur, EditSaifBudget, EditSaifOrders, EditSaifActual})
        budget->addWidget(e, 1, col++);
    col = 1;
    for (QLineEdit *e : {EditDetailTeur, EditDetailBudget, EditDetailOrders, EditDetailActual})
        budget->addWidget(e, 2, col++);
    top->addWidget(GroupBudget, 0, 4, 4, 1);
    // Column 5 and row 4 hold no widget; giving them the stretch lets them take up the spare
    // space, so the boxes stay packed together.
    top->setColumnStretch(5, 1);
    top->setRowStretch(4, 1);
    for (QLineEdit *e : {EditOrderAmount, EditOrderActual, EditSaifBudget, EditSaifOrders, EditSaifActual,
                         EditDetailBudget, EditDetailOrders, EditDetailActual})
        e->setAlignment(Qt::AlignRight);
    // m_db and SaveLink are still empty, so all four buttons start disabled. Installing SaveLink
    // later does not enable them by itself; the next refresh does.
    updateButtons();
}

TExpenseInfoForm::~TExpenseInfoForm() = default;

TExpenseInfoForm *TExpenseInfoForm::Instance()
{
    return s_instance.data();
}

// The one panel is shared: a call with another tab moves it there. Only the connection is set
// here; the boxes are filled by a later ShowForInvoice or ShowExpense.
TExpenseInfoForm *TExpenseInfoForm::Embed(TDatabase *database, QWidget *tab)
{
    QTabWidget *tabs = expenseTabsOf(tab);
    // An index of -1 means the widget is not a page of a tab widget. The panel is then still
    // placed in it, only without the caption and visibility steps.
    const int index = tabs ? tabs->indexOf(tab) : -1;
    if (!IsCustomer1000Or1070(database)) {
        if (index >= 0)
            tabs->setTabVisible(index, false);
        return nullptr;
    }
    if (index >= 0) {
        tabs->setTabText(index, LangText("Development expenses", "הוצאות יזמות"));
        tabs->setTabVisible(index, true);
        tabs->setTabEnabled(index, true);
    }
    if (!s_instance)
        s_instance = new TExpenseInfoForm(tab);
    TExpenseInfoForm *form = s_instance.data();
    form->m_db = database;
    // Changing the parent also hides a widget, which is why show is called at the end in every
    // case.
    if (form->parentWidget() != tab)
        form->setParent(tab);
    if (!tab->layout()) {
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Embed may run repeatedly for the same tab; the indexOf test keeps the panel from being added
    // to the layout a second time.
    if (tab->layout()->indexOf(form) < 0) {
        tab->layout()->addWidget(form);
        tab->layout()->setAlignment(form, Qt::AlignTop | Qt::AlignRight);
    }
    form->show();
    return form;
}

// Uses the dataset only for the invoice's key and reads the link itself from Hm, so what is shown
// is the stored link and not whatever the dataset holds.
void TExpenseInfoForm::ShowForInvoice(TDataSet &invoice)
{
    if (!m_db)
        return;
    if (!invoice.Active() || invoice.IsEmpty()) {
        // ClearInfo leaves the project filter alone, so it is emptied here, and before the call,
        // because the refresh inside ClearInfo decides from it whether the project button is
        // enabled.
        m_prDbKbl.clear();
        ClearInfo();
        return;
    }
    const QString pr = invoice.FieldByName(QStringLiteral("Pr")).AsString();
    auto q = NewSpeedQuery(m_db);
    q->SQL << QStringLiteral("SELECT ExpensePr,ExpenseGrp,ExpenseSaif,ExpenseorderNum FROM Hm")
           << QStringLiteral("WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(invoice.FieldByName(QStringLiteral("Spk")).AsInteger());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(invoice.FieldByName(QStringLiteral("Hm")).AsString());
    q->Open();
    if (q->Eof()) {
        // No stored row: project 0 leaves the boxes empty, but the invoice's project is still
        // passed as the filter, so with SaveLink installed the project list can be opened to start
        // a link.
        ShowExpense(m_db, 0, pr, {}, {}, {});
        return;
    }
    // The three texts go in the order order, clause, group, the reverse of the cascade. All are
    // strings, so the compiler would not notice a swap.
    ShowExpense(m_db, int(q->FieldByName(QStringLiteral("ExpensePr")).AsInteger()), pr,
                expenseText(q->FieldByName(QStringLiteral("ExpenseorderNum"))),
                expenseText(q->FieldByName(QStringLiteral("ExpenseSaif"))), expenseText(q->FieldByName(QStringLiteral("ExpenseGrp"))));
}

void TExpenseInfoForm::ShowExpenseOrder(TDatabase *database, int pr, const QString &orderNum, const QString &saif,
                                        const QString &grp)
{
    // The empty project filter leaves the current m_prDbKbl as it is.
    ShowExpense(database, pr, {}, orderNum, saif, grp);
}

// Replaces the whole key and refreshes once at the end, so the query never runs with a mixture of
// old and new levels. Pick passes the members themselves by reference, so clearing any member
// before these assignments would wipe the arguments too.
void TExpenseInfoForm::ShowExpense(TDatabase *database, int pr, const QString &prDbKbl, const QString &orderNum,
                                   const QString &saif, const QString &grp)
{
    m_db = database;
    m_pr = pr;
    if (!prDbKbl.isEmpty())
        m_prDbKbl = prDbKbl;
    m_order = orderNum;
    m_saif = saif;
    m_grp = grp;
    refresh();
}

void TExpenseInfoForm::ClearInfo()
{
    // Project 0 is the mark for no link: refresh then empties the boxes and stops before the
    // query.
    m_pr = 0;
    m_grp.clear();
    m_saif.clear();
    m_order.clear();
    refresh();
}

// Every figure of the panel in one statement: the order's budget detail
// ("0" without one) is read once and bound into the sums that depend on it.
void TExpenseInfoForm::refresh()
{
    // Reset before the early return below, so DetailNum does not go on reporting the detail of the
    // order shown before.
    m_detail = QStringLiteral("0");
    // The search is recursive and so reaches the boxes inside both groups. Any line edit added to
    // the panel later would be emptied here as well.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->clear();
    // Comes before the early return because the buttons must also follow the keys when there is no
    // project; the project list is then the only one that can be enabled.
    updateButtons();
    if (!m_db || m_pr == 0)
        return;
    auto q = NewSpeedQuery(m_db);
    // The row source d always has exactly one row, with n = 0 when the order is missing, and each
    // lateral part is an aggregate without GROUP BY, which also yields one row. So the statement
    // returns one row even for a half-picked link. Names ending in 1 are totals of the clause,
    // those ending in 2 only of detail n. Example: detail 1 is 10*100, detail 2 is 5*40 and the
    // order belongs to detail 2: Tkz1 = 1200, Tkz2 = 200. The lateral joins are needed for the
    // sums to see d.n.
    q->SQL
        << QStringLiteral("WITH o AS (SELECT Teur,Amount,Remarks,COALESCE(DetailNum,0) AS DetailNum FROM "
                          "zoredavov.ExpenseZudevu WHERE Pr=:Pr AND ExpenseGrp=:Grp AND ExpenseSaif=:Saif AND "
                          "OrderNum=:OrderNum),")
        << QStringLiteral("d AS (SELECT COALESCE((SELECT DetailNum FROM o LIMIT 1),0) AS n)")
        << QStringLiteral("SELECT (SELECT Name FROM zoredavov.Projects WHERE PrId=:Pr) AS PrTeur,")
        << QStringLiteral("(SELECT Teur FROM zoredavov.ExpenseGrpInPr WHERE Pr=:Pr AND ExpenseGrp=:Grp) AS GrpTeur,")
        << QStringLiteral("(SELECT Teur FROM zoredavov.ExpenseSaifInPr WHERE Pr=:Pr AND ExpenseGrp=:Grp AND "
                          "ExpenseSaif=:Saif) AS SaifTeur,")
        << QStringLiteral("(SELECT Teur FROM o LIMIT 1) AS OrderTeur,(SELECT Amount FROM o LIMIT 1) AS OrderAmount,"
                          "(SELECT Remarks FROM o LIMIT 1) AS OrderRemarks,d.n AS DetailNum,")
        << QStringLiteral("(SELECT SUM(Amount) FROM zoredavov.ExpenseActual WHERE Pr=:Pr AND ExpenseGrp=:Grp AND "
                          "ExpenseSaif=:Saif AND OrderNum=:OrderNum) AS OrderActual,")
        << QStringLiteral("(SELECT Teur FROM zoredavov.ExpenseSaifDetail WHERE Pr=:Pr AND ExpenseGrp=:Grp AND "
                          "ExpenseSaif=:Saif AND DetailNum=d.n) AS DetailTeur,")
        << QStringLiteral("b.Tkz1,b.Tkz2,h.Hoz1,h.Hoz2,x.Act1,x.Act2")
        << QStringLiteral("FROM d")
        << QStringLiteral("CROSS JOIN LATERAL (SELECT SUM(UpdatedQuantity*UpdatedPrice) AS Tkz1,SUM(CASE WHEN "
                          "DetailNum=d.n THEN UpdatedQuantity*UpdatedPrice ELSE NULL END) AS Tkz2 FROM "
                          "zoredavov.ExpenseSaifDetail WHERE Pr=:Pr AND ExpenseGrp=:Grp AND ExpenseSaif=:Saif) b")
        << QStringLiteral("CROSS JOIN LATERAL (SELECT SUM(Amount) AS Hoz1,SUM(CASE WHEN DetailNum=d.n THEN Amount "
                          "ELSE NULL END) AS Hoz2 FROM zoredavov.ExpenseZudevu WHERE Pr=:Pr AND ExpenseGrp=:Grp AND "
                          "ExpenseSaif=:Saif) h")
        << QStringLiteral("CROSS JOIN LATERAL (SELECT SUM(b.Amount) AS Act1,SUM(CASE WHEN a.DetailNum=d.n THEN "
                          "b.Amount ELSE NULL END) AS Act2 FROM zoredavov.ExpenseZudevu a INNER JOIN "
                          "zoredavov.ExpenseActual b ON (a.Pr=b.Pr AND a.ExpenseGrp=b.ExpenseGrp AND "
                          "a.ExpenseSaif=b.ExpenseSaif AND a.OrderNum=b.OrderNum) WHERE a.Pr=:Pr AND "
                          "a.ExpenseGrp=:Grp AND a.ExpenseSaif=:Saif) x");
    // Levels not yet picked are bound as empty strings.
    q->ParamByName(QStringLiteral("Pr")).SetAsInteger(m_pr);
    q->ParamByName(QStringLiteral("Grp")).SetAsString(m_grp);
    q->ParamByName(QStringLiteral("Saif")).SetAsString(m_saif);
    q->ParamByName(QStringLiteral("OrderNum")).SetAsString(m_order);
    q->Open();
    if (q->Eof())
        return;
    // Hands out references to the query's own fields, so the values have to be read while q is
    // alive.
    const auto f = [&](const char *name) -> TNukVariant & { return q->FieldByName(QLatin1String(name)); };
    m_detail = QString::number(f("DetailNum").AsInteger());
    const QString saifTeur = expenseText(f("SaifTeur"));
    const QString orderTeur = expenseText(f("OrderTeur"));
    EditPr->setText(expenseText(f("PrTeur")));
    Edit1->setText(expenseText(f("GrpTeur")));
    // Key and description are joined, so clause 12 named Roof reads "12 - Roof". The test keeps a
    // lone dash out of the box when both are empty.
    if (!m_saif.isEmpty() || !saifTeur.isEmpty())
        EditSaif->setText(m_saif + QStringLiteral(" - ") + saifTeur);
    if (!m_order.isEmpty() || !orderTeur.isEmpty())
        EditOrder->setText(m_order + QStringLiteral(" - ") + orderTeur);
    EditOrderAmount->setText(expenseAmount(f("OrderAmount")));
    EditOrderActual->setText(expenseAmount(f("OrderActual")));
    EditOrderRemarks->setText(expenseText(f("OrderRemarks")));
    EditSaifTeur->setText(saifTeur);
    EditSaifBudget->setText(expenseAmount(f("Tkz1")));
    EditSaifOrders->setText(expenseAmount(f("Hoz1")));
    EditSaifActual->setText(expenseAmount(f("Act1")));
    EditDetailTeur->setText(expenseText(f("DetailTeur")));
    EditDetailBudget->setText(expenseAmount(f("Tkz2")));
    EditDetailOrders->setText(expenseAmount(f("Hoz2")));
    EditDetailActual->setText(expenseAmount(f("Act2")));
    // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
    // shows its beginning.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setCursorPosition(0);
}

void TExpenseInfoForm::updateButtons()
{
    // The project filter is required because the project list is selected by it; without one there
    // is nothing to choose from.
    const bool editable = bool(SaveLink) && m_db && !m_prDbKbl.isEmpty();
    NukListBtn4->setEnabled(editable);
    // Each list is selected by the levels above it, so its button needs all of them. Example:
    // project 7 and group 2 without a clause enable project, group and clause, but not the order.
    NukListBtn1->setEnabled(editable && m_pr != 0);
    NukListBtn2->setEnabled(editable && m_pr != 0 && !m_grp.isEmpty());
    NukListBtn3->setEnabled(editable && m_pr != 0 && !m_grp.isEmpty() && !m_saif.isEmpty());
}

bool TExpenseInfoForm::IsNotContractorProject(TDatabase *database, const QString &pr)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT kablani FROM companydb.pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->Open();
    // Eof has to be tested first: the short circuit keeps the fields of an empty result from being
    // read.
    return q->Eof() || q->FieldByName(QStringLiteral("kablani")).IsNull() ||
           q->FieldByName(QStringLiteral("kablani")).AsInteger() == 0;
}

QString TExpenseInfoForm::ExpenseProjectCode(TDatabase *database, const QString &pr)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT PrSap FROM zoredavov.Projects WHERE PrDbKbl=:PrDbKbl");
    q->ParamByName(QStringLiteral("PrDbKbl")).SetAsString(pr);
    q->Open();
    // A missing project, a NULL code and a blank code all end up empty here and so fall back to
    // the project code passed in.
    const QString code = q->Eof() ? QString() : expenseText(q->FieldByName(QStringLiteral("PrSap")));
    return code.isEmpty() ? pr : code;
}

// ---------------------------------------------------------------- the link

void TExpenseInfoForm::Pick(TLevel level, const QString &value)
{
    // Picking the value already set returns before anything is cleared, so confirming the same
    // group does not lose its clause and order, and nothing is saved again.
    switch (level) {
    case LevelProject:
        // toInt gives 0 for text that is not a number, which counts as no project.
        if (value.toInt() == m_pr)
            return;
        m_pr = value.toInt();
        m_grp.clear();
        m_saif.clear();
        m_order.clear();
        break;
    case LevelGroup:
        if (value == m_grp)
            return;
        m_grp = value;
        m_saif.clear();
        m_order.clear();
        break;
    case LevelClause:
        if (value == m_saif)
            return;
        m_saif = value;
        m_order.clear();
        break;
    case LevelOrder:
        if (value == m_order)
            return;
        m_order = value;
        break;
    }
    // The empty filter argument keeps m_prDbKbl. The panel is refreshed before saving, so it shows
    // the pick even when SaveLink throws.
    ShowExpense(m_db, m_pr, {}, m_order, m_saif, m_grp);
    // A pick of project, group or clause has just emptied the order, so this call returns without
    // saving; only the pick of an order can complete the link.
    SaveToInvoice();
}

void TExpenseInfoForm::ShowPickList(TLevel level)
{
    if (!m_db)
        return;
    // Assigning the member destroys the query of the previous list and keeps the new one alive
    // after this method returns.
    m_list = NewDbQuery(m_db);
    TGetQuery &list = *m_list;
    QString fields, current;
    TNukListBtn *under = nullptr;
    // Each case sets up the query, the field list with the level's key first, the value now linked
    // and the button to open under.
    switch (level) {
    case LevelProject:
        list.SetSQL({QStringLiteral("SELECT PrId , Name as Teur FROM zoredavov.Projects WHERE PrDbKbl=:PrDbKbl"),
                     QStringLiteral("ORDER BY PrId")});
        list.ParamByName(QStringLiteral("PrDbKbl")).SetAsString(m_prDbKbl);
        fields = QStringLiteral("PrId;Teur");
        // Project 0 means none, so it becomes an empty text and the Locate below is skipped.
        current = m_pr ? QString::number(m_pr) : QString();
        under = NukListBtn4;
        break;
    case LevelGroup:
        list.SetSQL({QStringLiteral("SELECT Pr as PrId,ExpenseGrp as ExpenseGrp,Teur as Teur FROM "
                                    "zoredavov.ExpenseGrpInPr WHERE Pr=:PrID"),
                     QStringLiteral("ORDER BY ExpenseGrp")});
        list.ParamByName(QStringLiteral("PrID")).SetAsInteger(m_pr);
        fields = QStringLiteral("ExpenseGrp;Teur");
        current = m_grp;
        under = NukListBtn1;
        break;
    case LevelClause:
        list.SetSQL({QStringLiteral("SELECT Pr as PrId,ExpenseGrp as ExpenseGrp,ExpenseSaif as ExpenseSaif,Teur as "
                                    "Teur FROM zoredavov.ExpenseSaifInPr WHERE Pr=:PrID AND ExpenseGrp=:ExpenseGrp"),
                     QStringLiteral("ORDER BY ExpenseSaif")});
        list.ParamByName(QStringLiteral("PrID")).SetAsInteger(m_pr);
        list.ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(m_grp);
        fields = QStringLiteral("ExpenseSaif;Teur");
        current = m_saif;
        under = NukListBtn2;
        break;
    case LevelOrder:
        list.SetSQL({QStringLiteral("SELECT OrderNum,DetailNum,Teur FROM zoredavov.ExpenseZudevu WHERE Pr=:PrId AND "
                                    "ExpenseGrp= :ExpenseGrp AND ExpenseSaif=:ExpenseSaif"),
                     QStringLiteral("ORDER BY OrderNum")});
        list.ParamByName(QStringLiteral("PrId")).SetAsInteger(m_pr);
        list.ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(m_grp);
        list.ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(m_saif);
        fields = QStringLiteral("OrderNum;Teur");
        current = m_order;
        under = NukListBtn3;
        break;
    }
    list.Open();
    // Takes the part before the first semicolon, for example PrId from "PrId;Teur". The same name
    // serves for the caption, the Locate and the reading of the choice.
    const QString key = fields.section(QLatin1Char(';'), 0, 0);
    list.FieldByName(key).DisplayLabel = level == LevelProject ? QStringLiteral("פרויקט")
                                         : level == LevelGroup ? QStringLiteral("קבוצה")
                                         : level == LevelClause ? QStringLiteral("סעיף")
                                                                : QStringLiteral("חוזה");
    list.FieldByName(QStringLiteral("Teur")).DisplayLabel = QStringLiteral("תאור");
    // Moves to the value now linked, so that it is the current row when the list is handed over.
    if (!current.isEmpty())
        list.Locate(key, current);
    // The lower left corner of the button in screen coordinates, so the list drops down from it.
    const QPoint at = under->mapToGlobal(QPoint(0, under->height()));
    THlp *hlp = THlp::GetFreeHelpForm();
    // The widths 50 and 200 pair with the two names in fields, the key and the description.
    hlp->ShowHelpList(nullptr, list, {}, {}, fields, QStringLiteral("50;200"), at.x(), at.y(), true);
    // The choice is taken from the current row of the query, and only on result 1; an empty list
    // has no row to read.
    if (hlp->LastResult == 1 && !list.IsEmpty())
        Pick(level, list.FieldByName(key).AsString().trimmed());
}

void TExpenseInfoForm::SaveToInvoice()
{
    if (m_pr == 0 || m_grp.isEmpty() || m_saif.isEmpty() || m_order.isEmpty() || !SaveLink)
        return;
    // If SaveLink throws, the refresh is skipped and the keys stay as picked.
    SaveLink(m_pr, m_grp, m_saif, m_order);
    // The invoice now counts among the order's expenses.
    refresh();
}

void TExpenseInfoForm::ClearLink()
{
    // The project and the project filter stay, so with SaveLink installed the group list can be
    // used again at once to build a new link.
    m_grp.clear();
    m_saif.clear();
    m_order.clear();
    refresh();
    if (RemoveLink)
        RemoveLink();
}

bool TExpenseInfoForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is checked before the cast, which is valid only for key events. Without
    // SaveLink the key is passed on, as the panel then only displays.
    if ((watched == EditPr || watched == Edit1) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && bool(SaveLink)) {
        // Exceptions must not escape from a Qt event handler, and RemoveLink may throw, so the
        // call is guarded. Returning true keeps the key from reaching the box.
        GuardedCall([this] { ClearLink(); }, objectName());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
