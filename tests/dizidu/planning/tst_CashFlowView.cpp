// The project cash flow as a user sees it on a 1366x768 screen: the clause
// columns stay while the months scroll, the totals row scrolls with them,
// past months are tinted, a typed month is stored when its row is left,
// the spreading dialog refuses a typed amount that is no number; the totals
// row marks the selected month while the grid has the focus.
#include "tests/support/Screen1366.h"

#include "dizidu/planning/CashFlowView.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/UpdateTazrim.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedPlanningDialogs.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukMonth.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>

namespace {
QDate mon(int y, int m) { return QDate(y, m, 15); }
} // namespace

class tst_CashFlowView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TCashFlowView> m_view;
    std::unique_ptr<ScriptedPlanningDialogs> m_dialogs;

    QStringList headers(QTableView *v)
    {
        QStringList out;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (!v->isColumnHidden(c))
                out << v->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    int column(QTableView *v, const QDate &m)
    {
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (v->model()->headerData(c, Qt::Horizontal).toString()
                == QStringLiteral("%1/%2").arg(m.month()).arg(m.year() % 100, 2, 10, QLatin1Char('0')))
                return c;
        return -1;
    }
    // The text of the message box that comes up next (over the window
    // besides), which is then closed.
    static void readNextMessage(QString &shown, const QWidget *besides = nullptr)
    {
        QTimer::singleShot(0, [&shown, besides] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box == besides)
                return;
            for (auto *t : box->findChildren<QPlainTextEdit *>())
                shown += t->toPlainText();
            for (auto *t : box->findChildren<QTextEdit *>())
                shown += t->toPlainText();
            box->close();
        });
    }
    void openView()
    {
        for (int sa = 1; sa <= 3; ++sa) {
            m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',%1,'%2','Clause %1')")
                           .arg(sa)
                           .arg(1000 + sa * 50));
            m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P1',%1,1,'x',2400)").arg(sa));
        }
        m_db->exec(QStringLiteral("UPDATE Pr SET StartMon='2023-01-15',EndMon='2026-12-15' WHERE Pr='P1'"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTazrim (Pr,Sa,Sp,Mon,ThisMon) VALUES ('P1',1,'*','2024-04-15',400)"));
        DM_tkz->OpenDiziduProjectLists();
        QVERIFY(m_dm->Tb_SpWA2->Locate(QStringLiteral("Sp"), QStringLiteral("*")));
        DM_tkz->RefreshBdgSa();
        m_view = std::make_unique<TCashFlowView>(*m_dm);
        m_view->resize(1300, 600);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->Refresh();
        QApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    void init()
    {
        HebrewInterface = true;
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dialogs = std::make_unique<ScriptedPlanningDialogs>(*DM_tkz);
        m_dialogs->workMonth = [] { return QDateTime(mon(2024, 3), QTime(0, 0)); };
    }
    void cleanup()
    {
        m_view.reset();
        m_dialogs.reset();
        m_dm.reset();
        m_db.reset();
    }

    void fixedColumnsStayWhileMonthsScroll()
    {
        openView();
        QCOMPARE(headers(m_view->FixedGrid), (QStringList{QStringLiteral("סעיף"), QStringLiteral("תאור"),
                                                          QStringLiteral("תקציב"), QStringLiteral("שולם עד כה"),
                                                          QStringLiteral("נותר"), QStringLiteral("סטיה")}));
        QCOMPARE(headers(m_view->MonthGrid).size(), 48); // 1/23 .. 12/26
        QCOMPARE(m_view->FixedGrid->model()->index(0, 1).data().toString(), QStringLiteral("Clause 1"));
        // The month grid opens on the work month.
        const int march = column(m_view->MonthGrid, mon(2024, 3));
        QVERIFY(march > 0);
        // The first column on the reading side (the right edge in Hebrew).
        QCOMPARE(m_view->MonthGrid->columnAt(m_view->MonthGrid->viewport()->width() - 2), march);
        const QRect fixedBefore = m_view->FixedGrid->geometry();
        // End in the clause columns moves the months, not the clauses.
        m_view->FixedGrid->setFocus();
        QTest::keyClick(m_view->FixedGrid, Qt::Key_End);
        QApplication::processEvents();
        QVERIFY(m_view->MonthGrid->hasFocus());
        QVERIFY(m_view->MonthGrid->horizontalScrollBar()->value() > 0);
        QCOMPARE(m_view->FixedGrid->geometry(), fixedBefore);
        QCOMPARE(m_view->FixedGrid->horizontalScrollBar()->value(), 0);
        QCOMPARE(m_view->FixedGrid->columnAt(m_view->FixedGrid->viewport()->width() - 2), 0);
        // The clause columns sit on the reading side (right in Hebrew) of
        // the months, and the totals row scrolls with the months.
        QVERIFY(m_view->FixedGrid->geometry().left() >= m_view->MonthGrid->geometry().right());
        QCOMPARE(m_view->MonthTotals->horizontalScrollBar()->value(),
                 m_view->MonthGrid->horizontalScrollBar()->value());
        const int dec26 = column(m_view->MonthGrid, mon(2026, 12));
        QCOMPARE(m_view->MonthTotals->columnViewportPosition(dec26),
                 m_view->MonthGrid->columnViewportPosition(dec26));
        QCOMPARE(m_view->MonthTotals->columnWidth(dec26), m_view->MonthGrid->columnWidth(dec26));
    }

    void pastMonthsTintedAndTypedMonthsStored()
    {
        openView();
        QAbstractItemModel *model = m_view->MonthGrid->model();
        const int march = column(m_view->MonthGrid, mon(2024, 3));
        const int april = column(m_view->MonthGrid, mon(2024, 4));
        // Row 2 is not current: its March is tinted, its April not.
        QCOMPARE(model->index(1, march).data(Qt::BackgroundRole).value<QColor>(), QColor(0xEA, 0xFF, 0xEA));
        QVERIFY(!model->index(1, april).data(Qt::BackgroundRole).value<QColor>().isValid());
        QVERIFY(!(model->index(0, march).flags() & Qt::ItemIsEditable));
        QVERIFY(model->index(0, april).flags() & Qt::ItemIsEditable);
        // The user types 1200 into April of the first clause.
        m_view->MonthGrid->setFocus();
        m_view->MonthGrid->setCurrentIndex(model->index(0, april));
        // The first key opens the editor, which takes the rest.
        QTest::keyClick(m_view->MonthGrid, Qt::Key_1);
        QApplication::processEvents();
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != m_view->MonthGrid);
        QTest::keyClicks(editor, QStringLiteral("200"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // Enter keeps the typed row (for the window's navigator to save or
        // cancel); leaving the row writes it.
        QCOMPARE(m_db->value(QStringLiteral("SELECT ThisMon FROM bdgTazrim WHERE Sa=1 AND Mon='2024-04-15'")).toDouble(),
                 400.0);
        QTest::keyClick(m_view->MonthGrid, Qt::Key_Down);
        QApplication::processEvents();
        QCOMPARE(m_db->value(QStringLiteral("SELECT ThisMon FROM bdgTazrim WHERE Sa=1 AND Mon='2024-04-15'")).toDouble(),
                 1200.0);
        QCOMPARE(model->index(0, april).data().toString(), QStringLiteral("1,200"));
    }

    void spreadDialogRefusesNonNumber()
    {
        TUpdateTazrim dialog;
        QCOMPARE(dialog.MisTkufot->value(), 12);
        QCOMPARE(dialog.Mirvah->value(), 1);
        QVERIFY(!dialog.Edit1->isEnabled());
        dialog.RadioGroup2->button(2)->click();
        QVERIFY(dialog.Edit1->isEnabled());
        dialog.Edit1->setText(QStringLiteral("abc"));
        QString shown;
        readNextMessage(shown);
        TDM_tkz::TTazrimSpread choice;
        QVERIFY(!dialog.ReadChoice(choice));
        QVERIFY2(shown.contains(QStringLiteral("חובה להזין מספר")), qPrintable(shown));
        dialog.Edit1->setText(QStringLiteral("1,200"));
        dialog.Mirvah->setValue(2);
        dialog.MisTkufot->setValue(3);
        dialog.RadioGroup1->button(1)->click();
        QVERIFY(dialog.ReadChoice(choice));
        QCOMPARE(choice.typed, 1200.0);
        QCOMPARE(choice.interval, 2);
        QCOMPARE(choice.periods, 3);
        QVERIFY(choice.allRows);
        QVERIFY(choice.amount == TDM_tkz::TTazrimSpread::Amount::Typed);
    }

    // An interval of 0 months is refused while the dialog is open: it stays
    // with what was chosen.
    void spreadDialogKeepsOpenOnZeroInterval()
    {
        TUpdateTazrim dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        dialog.Mirvah->setFocus();
        dialog.Mirvah->selectAll();
        QTest::keyClicks(dialog.Mirvah, QStringLiteral("0"));
        QCOMPARE(dialog.Mirvah->value(), 0);
        QString shown;
        readNextMessage(shown, &dialog);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("OK")), Qt::LeftButton);
        QVERIFY2(shown.contains(QStringLiteral("מרווח חודשים חייב להיות גדול מאפס")), qPrintable(shown));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        dialog.Mirvah->selectAll();
        QTest::keyClicks(dialog.Mirvah, QStringLiteral("2"));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("OK")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The start month typed with the keyboard only: a one-digit month ended
    // by Enter (which stays in the box, the dialog open) or by Tab shows as
    // two digits and is the month the spread starts from.
    void spreadDialogMonthTyped_data()
    {
        QTest::addColumn<int>("endKey");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void spreadDialogMonthTyped()
    {
        QFETCH(int, endKey);
        TUpdateTazrim dialog;
        dialog.Start->SetAsDateTime(QDate(2026, 12, 1));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        QLineEdit *month = dialog.Start->MonthEdit();
        month->setFocus();
        month->selectAll();
        QTest::keyClicks(month, QStringLiteral("1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(endKey));
        QApplication::processEvents();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(month->text(), QStringLiteral("01"));
        QCOMPARE(dialog.Start->GetMonthText(), QStringLiteral("01/26"));
        TDM_tkz::TTazrimSpread choice;
        QVERIFY(dialog.ReadChoice(choice));
        QCOMPARE(choice.start, QDate(2026, 1, 15));
    }

    // A spread whose last month is past the project's end month is asked
    // about while the dialog is open: refused, it stays open with the
    // choices; within the end month it goes through without a question.
    void spreadDialogPastProjectEnd()
    {
        TUpdateTazrim dialog;
        dialog.ProjectEnd = QDate(2027, 3, 15);
        dialog.Start->SetAsDateTime(QDate(2027, 1, 15));
        dialog.MisTkufot->setValue(4);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        QString shown;
        readNextMessage(shown, &dialog);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("OK")), Qt::LeftButton);
        QVERIFY2(shown.contains(QStringLiteral("החודש האחרון של הפריסה, 4/27, אחרי חודש הסיום של הפרויקט 3/27")),
                 qPrintable(shown));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.MisTkufot->value(), 4);
        dialog.MisTkufot->setValue(3);
        shown.clear();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(shown, QString());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The totals row's cell under the selected month is navy with white
    // text while the clause grid has the focus, and only then.
    void totalsCellNavyWhileGridHasFocus()
    {
        openView();
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->MonthGrid->setFocus();
        QTest::keyClick(m_view->MonthGrid, Qt::Key_Left); // the next month (right-to-left)
        QApplication::processEvents();
        const int col = m_view->MonthGrid->currentIndex().column();
        QCOMPARE(col, column(m_view->MonthGrid, mon(2024, 4)));
        auto pixel = [&](int c) {
            const QImage shot = m_view->MonthTotals->viewport()->grab().toImage();
            return QColor(shot.pixel(m_view->MonthTotals->columnViewportPosition(c) + 3, 3));
        };
        QCOMPARE(pixel(col), QColor(0, 0, 0x80));
        QVERIFY(pixel(col + 1) != QColor(0, 0, 0x80));
        QCOMPARE(m_view->MonthTotals->model()->index(0, col).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::white));
        // The focus elsewhere: the cell takes the row's own colour again.
        m_view->SpreadButton->setFocus();
        QApplication::processEvents();
        QVERIFY(pixel(col) != QColor(0, 0, 0x80));
    }
};

QTEST_MAIN(tst_CashFlowView)
#include "tst_CashFlowView.moc"
