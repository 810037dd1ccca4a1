// The transfer form as a user types it: the source clause picked by its
// description, quantity and price typed, the cost shown, OK writes the pair;
// an edit keeps both clauses; the form fits a 1366x768 screen.
#include "tests/support/Screen1366.h"

#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/HaavaraForm.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

class tst_HaavaraForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    QString rows()
    {
        return m_db
            ->value(QStringLiteral("SELECT string_agg(Sa||':'||Shinuy||':'||COALESCE(CAST(Kam AS text),'-')||':'||"
                                   "COALESCE(CAST(Tot AS text),'-'),' ' ORDER BY Sa,Shinuy) FROM bdgShinuyim"))
            .toString();
    }
    // The form shown by the program's windows, driven by steps once it is up.
    void showFormWith(const std::function<void(THaavaraForm &)> &steps)
    {
        m_ui.transferForm = [this, steps](bool newTransfer) {
            THaavaraForm form(*m_dm);
            QTimer::singleShot(0, &form, [&form, steps] { steps(form); });
            return form.Run(newTransfer);
        };
    }
    static void typeInto(QWidget *box, const QString &text)
    {
        QApplication::setActiveWindow(box->window());
        box->setFocus();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }

private Q_SLOTS:
    void initTestCase() { InstallPlanningFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',1,'1000','Alpha'),('P1',2,'1050','Beta')"));
        m_dm->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        DM_tkz->OpenDiziduProjectLists();
        DM_tkz->RefreshBdgSa(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void typedTransfer()
    {
        QString shownCost, target;
        bool fits = false, labelsRight = false;
        showFormWith([&](THaavaraForm &form) {
            const QRect screen = QApplication::primaryScreen()->availableGeometry();
            fits = screen.contains(form.frameGeometry());
            // Right to left: each caption stands right of its box.
            const auto *label = qobject_cast<QLabel *>(form.findChildren<QLabel *>().value(0));
            labelsRight = label && label->mapToGlobal(QPoint(0, 0)).x() > form.NukListBox1->mapToGlobal(QPoint(0, 0)).x();
            target = form.NukListBox2->text();
            typeInto(form.NukListBox1, QStringLiteral("Alpha"));
            typeInto(form.DBEdit3, QStringLiteral("10"));
            typeInto(form.DBEdit4, QStringLiteral("100"));
            shownCost = form.DBEdit5->text();
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        DM_tkz->NewTransfer();
        QVERIFY(fits);
        QVERIFY(labelsRight);
        QCOMPARE(target, QStringLiteral("Beta"));
        QCOMPARE(shownCost, QStringLiteral("1,000"));
        QCOMPARE(rows(), QStringLiteral("1:1:-10:-1000 2:1:10:1000"));

        // Edited from the source row: the clauses cannot change, the amounts
        // are shown as entered.
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QVERIFY(m_dm->Tb_bdgShinuyim->Locate(QStringLiteral("Shinuy"), 1));
        QString shownKam;
        bool clausesLocked = false;
        showFormWith([&](THaavaraForm &form) {
            clausesLocked = !form.NukListBox1->isEnabled() && !form.NukListBox2->isEnabled();
            shownKam = form.DBEdit3->text();
            form.DBEdit3->selectAll();
            typeInto(form.DBEdit3, QStringLiteral("12"));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QVERIFY(clausesLocked);
        QCOMPARE(shownKam.remove(QLatin1Char(',')).toDouble(), 10.0);
        QCOMPARE(rows(), QStringLiteral("1:1:-12:-1200 2:1:12:1200"));

        // Cancel writes nothing.
        showFormWith([](THaavaraForm &form) {
            typeInto(form.DBEdit3, QStringLiteral("99"));
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QCOMPARE(rows(), QStringLiteral("1:1:-12:-1200 2:1:12:1200"));
    }

    // In the English interface the form and its captions are English and
    // it reads left to right.
    void englishCaptions()
    {
        HebrewInterface = false;
        THaavaraForm form(*m_dm);
        HebrewInterface = true;
        QCOMPARE(form.windowTitle(), QStringLiteral("Transference Between Items"));
        QStringList captions;
        for (const QLabel *label : form.findChildren<QLabel *>())
            captions << label->text();
        QVERIFY2(captions.contains(QStringLiteral("From Item")) && captions.contains(QStringLiteral("To Item"))
                     && captions.contains(QStringLiteral("Quantity")),
                 qPrintable(captions.join(QLatin1Char('|'))));
        QCOMPARE(form.BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    }
};

QTEST_MAIN(tst_HaavaraForm)
#include "tst_HaavaraForm.moc"
