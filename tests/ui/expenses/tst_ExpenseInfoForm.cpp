// The developer-expenses panel on a real database: the figures of an order,
// its clause and its budget detail; the four cascading levels and when the
// link is written; the pick lists; the tab it docks in; the two look-ups.
#include "ui/expenses/ExpenseInfoForm.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/controls/PickListWait.h"
#include "ui/controls/NukListBtn.h"
#include "ui/grid/NukGrid.h"

#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

// Each test loads a link of project, group, clause and order into a panel, changes it through
// Pick(), a list button or the Delete key, and compares the four levels written as one string,
// such as 7/G1/S1/O1. Empty levels leave nothing between the slashes, so 7/G2// means a project
// and a group only. Every test and data row starts from the same small set of projects, orders and
// bills that init() inserts, and the expected figures are sums over those rows.
class tst_ExpenseInfoForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // One entry for each link written, in order, as project/group/clause/order. An empty list
    // therefore means that the panel wrote nothing.
    QStringList m_saved;
    int m_removed = 0;

    void exec(const QString &sql) { m_db->exec(sql); }
    TDatabase *db() { return m_db->descriptor(); }
    // A panel that records the links it writes.
    std::unique_ptr<TExpenseInfoForm> panel()
    {
        auto p = std::make_unique<TExpenseInfoForm>();
        // Having a link writer is what makes the panel editable; deleteKeyAndShowOnly() shows one
        // without it. The three strings go into a single arg() call, so a percent sign in one
        // value could not be taken for the place of another.
        p->SaveLink = [this](int pr, const QString &grp, const QString &saif, const QString &order) {
            m_saved << QStringLiteral("%1/%2/%3/%4").arg(pr).arg(grp, saif, order);
        };
        p->RemoveLink = [this] { ++m_removed; };
        return p;
    }
    // Joins the texts of the boxes with bars, so one comparison covers several. Three empty boxes
    // give two bars with nothing around them.
    static QString boxes(TExpenseInfoForm &p, std::initializer_list<QLineEdit *> edits)
    {
        QStringList out;
        for (QLineEdit *e : edits)
            out << e->text();
        return out.join(QLatin1Char('|'));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_saved.clear();
        m_removed = 0;
        // The customer number is cached beyond a single test, so the cache is reset after the
        // update; otherwise a number read from an earlier database could still be used.
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070"));
        ResetCustomerNumberCache();
        // Expense projects 7 and 8 both belong to project 101, and 9 belongs to 102. Only 7 has an
        // accounting code. The project list and the look-ups are checked against this split.
        exec(QStringLiteral("INSERT INTO zoredavov.Projects (PrId,Name,PrDbKbl,PrSap) VALUES (7,'Sea towers','101','S-101'),"
                            "(8,'Park','101',NULL),(9,'Other','102',NULL)"));
        // G1 exists in projects 7 and 8 with different texts, so a group is identified only
        // together with its project.
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseGrpInPr (Pr,ExpenseGrp,Teur) VALUES (7,'G1','Building'),"
                            "(7,'G2','Development'),(8,'G1','Park works')"));
        // S1 exists in both groups of project 7, so a clause needs its group as well: a query that
        // left the group out would mix Frame with Roads.
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifInPr (Pr,ExpenseGrp,ExpenseSaif,Teur) VALUES "
                            "(7,'G1','S1','Frame'),(7,'G1','S2','Finish'),(7,'G2','S1','Roads')"));
        // Clause S1: details 1 (10,000), 2 (10,000) and 0 (500).
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifDetail (Pr,ExpenseGrp,ExpenseSaif,DetailNum,Teur,"
                            "UpdatedQuantity,UpdatedPrice) VALUES (7,'G1','S1',1,'Foundations',10,1000),"
                            "(7,'G1','S1',2,'Floors',5,2000),(7,'G1','S1',0,'General',1,500)"));
        // Each order stands in a different relation to the details: O1 belongs to detail 1, O3 to
        // detail 2 and O4 to detail 0, while O2 has no detail at all.
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,DetailNum,Teur,"
                            "Amount,Remarks) VALUES (7,'G1','S1','O1',1,'Frame contractor',8000,'Two stages'),"
                            "(7,'G1','S1','O2',NULL,'Supervision',3000,NULL),(7,'G1','S1','O3',2,'Floors',4000,NULL),"
                            "(7,'G1','S1','O4',0,'Survey',250,NULL)"));
        // O1 has two bills, 2,500 and 500, so its booked sum of 3,000 has to be added up. O2 has
        // none.
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseActual (Pr,ExpenseGrp,ExpenseSaif,OrderNum,BillNum,Amount) "
                            "VALUES (7,'G1','S1','O1','B1',2500),(7,'G1','S1','O1','B2',500),"
                            "(7,'G1','S1','O3','B3',1000),(7,'G1','S1','O4','B4',100)"));
    }
    void cleanup()
    {
        m_db.reset();
        // Forgets the number read from the database that was just dropped.
        ResetCustomerNumberCache();
    }

    // What the boxes show for an order: the order's own figures, the
    // clause's sums over all its orders, and those of the order's budget
    // detail only ("0" when the order has none).
    void figures_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("orderBoxes");
        QTest::addColumn<QString>("detailBoxes");
        // Detail 1 is budgeted at 10 times 1,000. O1 is its only order, so the detail's ordered
        // and booked sums equal those of the order.
        QTest::newRow("order with detail 1") << "O1" << "1" << "O1 - Frame contractor|8,000|3,000|Two stages"
                                             << "Foundations|10,000|8,000|3,000";
        // The missing detail of O2 is taken as 0, and the boxes show detail 0: budget 1 times 500,
        // with the 250 ordered and 100 booked of O4. The 3,000 of O2 itself is not counted there,
        // since its detail is empty and not 0. With no bills its booked box stays blank.
        QTest::newRow("order without detail") << "O2" << "0" << "O2 - Supervision|3,000||"
                                              << "General|500|250|100";
        // An unknown order still shows its number, with no name after the dash and blank amounts
        // rather than zeros. The clause and detail figures appear all the same.
        QTest::newRow("order not in the clause") << "O9" << "0" << "O9 - |||" << "General|500|250|100";
    }
    void figures()
    {
        QFETCH(QString, order);
        QFETCH(QString, detail);
        QFETCH(QString, orderBoxes);
        QFETCH(QString, detailBoxes);
        auto p = panel();
        // The arguments run from order to clause to group, the reverse of the cascade. All are
        // strings, so swapping two of them would still compile.
        p->ShowExpenseOrder(db(), 7, order, QStringLiteral("S1"), QStringLiteral("G1"));
        QCOMPARE(p->DetailNum(), detail);
        QCOMPARE(boxes(*p, {p->EditPr, p->Edit1, p->EditSaif}), QStringLiteral("Sea towers|Building|S1 - Frame"));
        QCOMPARE(boxes(*p, {p->EditOrder, p->EditOrderAmount, p->EditOrderActual, p->EditOrderRemarks}), orderBoxes);
        // The clause: 10,000 + 10,000 + 500; orders 8,000 + 3,000 + 4,000
        // + 250; booked 3,000 + 1,000 + 100.
        QCOMPARE(boxes(*p, {p->EditSaifTeur, p->EditSaifBudget, p->EditSaifOrders, p->EditSaifActual}),
                 QStringLiteral("Frame|20,500|15,250|4,100"));
        QCOMPARE(boxes(*p, {p->EditDetailTeur, p->EditDetailBudget, p->EditDetailOrders, p->EditDetailActual}),
                 detailBoxes);
        // Empties the boxes of the project, the order and the clause alike.
        p->ClearInfo();
        QCOMPARE(boxes(*p, {p->EditPr, p->EditOrder, p->EditSaifBudget}), QStringLiteral("||"));
    }

    // The four levels: a new value clears the levels below it, and the link
    // is written only once all four are set; the same value changes nothing.
    void cascade_data()
    {
        // Levels are 0 for the project, 1 for the group, 2 for the clause and 3 for the order,
        // matching the cast to TLevel in the test.
        QTest::addColumn<QStringList>("picks"); // level:value
        QTest::addColumn<QString>("state");     // pr/grp/saif/order after the picks
        QTest::addColumn<QStringList>("saved");
        // Starts, like every row, from the full link 7/G1/S1/O1. The new group clears clause and
        // order, and the incomplete link is not written.
        QTest::newRow("new group after a full link") << QStringList{"1:G2"} << "7/G2//" << QStringList{};
        // Three picks but a single write: the first two leave a level empty, and only the order
        // completes the link.
        QTest::newRow("new group, then clause and order")
            << QStringList{"1:G2", "2:S1", "3:O7"} << "7/G2/S1/O7" << QStringList{"7/G2/S1/O7"};
        QTest::newRow("new clause clears the order") << QStringList{"2:S2"} << "7/G1/S2/" << QStringList{};
        // The three levels above are still set, so this one pick already makes a full link.
        QTest::newRow("new order is written at once") << QStringList{"3:O3"} << "7/G1/S1/O3" << QStringList{"7/G1/S1/O3"};
        // The new project clears even G1, although project 8 has a group with that code too.
        QTest::newRow("new project clears the rest") << QStringList{"0:8"} << "8///" << QStringList{};
        // Picking the current value again neither clears the levels below it nor writes the link.
        QTest::newRow("the same values change nothing")
            << QStringList{"0:7", "1:G1", "2:S1", "3:O1"} << "7/G1/S1/O1" << QStringList{};
    }
    void cascade()
    {
        QFETCH(QStringList, picks);
        QFETCH(QString, state);
        QFETCH(QStringList, saved);
        auto p = panel();
        // Loading a link does not write it: the row with unchanged values ends with nothing saved.
        // 101 is the invoice's project, 7 the expense project under it.
        p->ShowExpense(db(), 7, QStringLiteral("101"), QStringLiteral("O1"), QStringLiteral("S1"), QStringLiteral("G1"));
        // A pick such as 1:G2 is split at the colon into level 1 and the value G2.
        for (const QString &pick : picks)
            p->Pick(TExpenseInfoForm::TLevel(pick.section(QLatin1Char(':'), 0, 0).toInt()),
                    pick.section(QLatin1Char(':'), 1));
        QCOMPARE(QStringLiteral("%1/%2/%3/%4").arg(p->ExpensePr()).arg(p->Group(), p->Clause(), p->OrderNum()), state);
        QCOMPARE(m_saved, saved);
        // The boxes follow what was picked: a cleared clause shows nothing.
        if (p->Clause().isEmpty())
            QCOMPARE(p->EditSaif->text(), QString());
    }

    // The lists offer the project's own values under their buttons; a choice
    // goes down the cascade. The project list holds the expense projects of
    // the invoice's project only.
    void pickLists_data()
    {
        // The button's object name, by which the test finds it in the panel.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("state");
        // Project 9 is not offered because it belongs to 102. Choosing 8 clears the three levels
        // below.
        QTest::newRow("project") << "NukListBtn4" << "PrId" << QStringList{"7", "8"} << "7" << "8" << "8///";
        QTest::newRow("group") << "NukListBtn1" << "ExpenseGrp" << QStringList{"G1", "G2"} << "G1" << "G2" << "7/G2//";
        // Only the clauses of G1. The S1 of group G2 would show up as a second S1 if the list
        // ignored the group.
        QTest::newRow("clause") << "NukListBtn2" << "ExpenseSaif" << QStringList{"S1", "S2"} << "S1" << "S2"
                                << "7/G1/S2/";
        // The current order is O3, which is not the first in the list, so this row tells a list
        // opened on the current value from one that just stands at its start.
        QTest::newRow("order") << "NukListBtn3" << "OrderNum" << QStringList{"O1", "O2", "O3", "O4"} << "O3" << "O2"
                               << "7/G1/S1/O2";
    }
    void pickLists()
    {
        QFETCH(QString, button);
        QFETCH(QString, keyField);
        QFETCH(QStringList, offered);
        QFETCH(QString, current);
        QFETCH(QString, choose);
        QFETCH(QString, state);
        auto p = panel();
        p->resize(900, 160);
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        p->ShowExpense(db(), 7, QStringLiteral("101"), QStringLiteral("O3"), QStringLiteral("S1"), QStringLiteral("G1"));
        QStringList seen;
        QString openedOn;
        // Set up before the click, since it acts on the list that the click opens.
        whenOpen([&](THlp *h) {
            TDataSet *list = h->ListDataSet();
            // Read before the loop below, which moves the list's position.
            openedOn = list->FieldByName(keyField).AsString();
            for (list->First(); !list->Eof(); list->Next())
                seen << list->FieldByName(keyField).AsString();
            // The loop has run the list to its end, so the position has to be set on the wanted
            // row before the list is finished with it.
            list->Locate(keyField, choose);
            h->Finish(1);
        });
        auto *btn = p->findChild<TNukListBtn *>(button);
        QVERIFY(btn && btn->isEnabled());
        QTest::mouseClick(btn, Qt::LeftButton);
        QCOMPARE(seen, offered);
        // The list opened on the current value.
        QCOMPARE(openedOn, current);
        QCOMPARE(QStringLiteral("%1/%2/%3/%4").arg(p->ExpensePr()).arg(p->Group(), p->Clause(), p->OrderNum()), state);
    }

    // The Delete key on the group box: the levels under the project cleared
    // and the link removed; without a link writer (a window that only
    // shows) the lists are not offered and Delete does nothing.
    void deleteKeyAndShowOnly()
    {
        auto p = panel();
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        p->ShowExpense(db(), 7, QStringLiteral("101"), QStringLiteral("O1"), QStringLiteral("S1"), QStringLiteral("G1"));
        p->Edit1->setFocus();
        // The key is sent to the group box, so the project above it stays at 7 and keeps its name,
        // while group, clause and order are emptied.
        QTest::keyClick(p->Edit1, Qt::Key_Delete);
        QCOMPARE(m_removed, 1);
        QCOMPARE(QStringLiteral("%1/%2/%3/%4").arg(p->ExpensePr()).arg(p->Group(), p->Clause(), p->OrderNum()),
                 QStringLiteral("7///"));
        QCOMPARE(boxes(*p, {p->EditPr, p->Edit1, p->EditOrder}), QStringLiteral("Sea towers||"));

        // This panel gets neither SaveLink nor RemoveLink, which makes it show only.
        TExpenseInfoForm shows;
        shows.ShowExpenseOrder(db(), 7, QStringLiteral("O1"), QStringLiteral("S1"), QStringLiteral("G1"));
        for (TNukListBtn *b : {shows.NukListBtn4, shows.NukListBtn1, shows.NukListBtn2, shows.NukListBtn3})
            QVERIFY(!b->isEnabled());
        QTest::keyClick(shows.Edit1, Qt::Key_Delete);
        // The group is still there after Delete, so the key was ignored and the shown link left
        // whole.
        QCOMPARE(shows.Group(), QStringLiteral("G1"));
    }

    // The tab: shown with its caption and the panel filling its top at
    // customers 1000 and 1070, hidden for others.
    void embed_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("1070") << 1070 << true;
        QTest::newRow("1140") << 1140 << false;
    }
    void embed()
    {
        QFETCH(int, customer);
        QFETCH(bool, shown);
        // Replaces the 1070 set by init(), and the cache is reset again so that Embed() sees the
        // new number.
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        QTabWidget tabs;
        tabs.addTab(new QWidget, QStringLiteral("Details"));
        auto *tab = new QWidget;
        // Added without a caption, so the text checked below can only come from Embed().
        tabs.addTab(tab, QString());
        tabs.resize(1000, 190);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        // For a customer without the expenses panel this hides the tab and returns null, which the
        // next two checks compare with the same flag.
        TExpenseInfoForm *p = TExpenseInfoForm::Embed(db(), tab);
        QCOMPARE(tabs.isTabVisible(1), shown);
        QCOMPARE(p != nullptr, shown);
        if (!shown)
            return;
        QCOMPARE(tabs.tabText(1), QStringLiteral("הוצאות יזמות"));
        QCOMPARE(TExpenseInfoForm::Instance(), p);
        // Embedded again (the window shown again): still the one panel.
        QCOMPARE(TExpenseInfoForm::Embed(db(), tab), p);
        // A second panel would have been added to the layout as another item.
        QCOMPARE(tab->layout()->count(), 1);
        // A widget on a page that is not current is not visible. Switching to the tab and
        // processing events also lets the layout place the boxes before they are measured.
        tabs.setCurrentIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(p->isVisible());
        QCOMPARE(p->parentWidget(), tab);
        // Every box stands inside the tab's page.
        for (QLineEdit *e : p->findChildren<QLineEdit *>()) {
            // The box's corner is mapped into the tab's coordinates, because its own position is
            // relative to its direct parent. contains() then requires the whole box to fit, not
            // just its corner.
            const QRect r(e->mapTo(tab, QPoint(0, 0)), e->size());
            QVERIFY2(tab->rect().contains(r), qPrintable(e->objectName()));
        }
        // Deleting a child takes it out of its parent in Qt, so the tab does not delete the panel
        // a second time when tabs goes out of scope.
        delete p;
    }

    // The look-ups for the printout and the key change.
    void lookups_data()
    {
        QTest::addColumn<QString>("pr");
        QTest::addColumn<bool>("notContractor");
        QTest::addColumn<QString>("code");
        // Two expense projects belong to 101, and the code comes from project 7, since project 8
        // has none.
        QTest::newRow("contractor project with accounting code") << "101" << false << "S-101";
        // The only expense project of 102 has no accounting code, so the project number itself
        // comes back.
        QTest::newRow("not a contractor's, no accounting code") << "102" << true << "102";
        // Project 103 is in neither table: it counts as not a contractor's, and its number comes
        // back unchanged.
        QTest::newRow("unknown project") << "103" << true << "103";
    }
    void lookups()
    {
        QFETCH(QString, pr);
        QFETCH(bool, notContractor);
        QFETCH(QString, code);
        // Kablani is 1 for the contractor's project 101 and 0 for 102.
        exec(QStringLiteral("INSERT INTO companydb.Pr (Pr,Teur,Kablani) VALUES ('101','A',1),('102','B',0)"));
        QCOMPARE(TExpenseInfoForm::IsNotContractorProject(db(), pr), notContractor);
        QCOMPARE(TExpenseInfoForm::ExpenseProjectCode(db(), pr), code);
    }
};

QTEST_MAIN(tst_ExpenseInfoForm)
#include "tst_ExpenseInfoForm.moc"
