// The budget window's project tools menu as a user meets it: its entries in
// order with their separators, the delete for the superuser only, the
// budget copy through the project choice and its confirmation, a refused
// copy onto the same project, and the delete leaving a project that exists.
#include "tests/support/Screen1366.h"

#include "dizidu/planning/CopyBetweenPr.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/ProjectToolsMenu.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QAction>
#include <QTest>
#include <memory>

// Runs the project tools menu against a real data module and a freshly filled test database, with
// user name, answers and messages scripted through one shared object. Qt Test calls init before
// and cleanup after each test slot, so the tests share no rows and can run alone. Each test builds
// its own menu, replaces the menu's callbacks with lambdas, triggers actions directly, and then
// checks the scripted texts, the callback counters and the database rows.
class tst_ProjectToolsMenu : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dm so that, even without cleanup, members are destroyed in reverse order
    // and the data module goes before its database.
    std::unique_ptr<TestDatabase> m_db;
    // The data module is built on this very object, so tests change user or answers on it between
    // steps and the menu sees the new values.
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Flattens a menu to its texts, with "-" for a separator, so one list comparison checks
    // wording, order and grouping together.
    QStringList entries(QMenu &menu)
    {
        QStringList out;
        for (QAction *a : menu.actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // The project choice played by a user: from and to, then OK.
    std::function<bool(TCopyBetweenPr &)> choose(const QString &from, const QString &to, QString *caption = nullptr)
    {
        // Captures by value because the lambda outlives this call. Only the caption pointer
        // reaches back, so its target must live until the dialog has run.
        return [=](TCopyBetweenPr &dialog) {
            dialog.show();
            QCoreApplication::processEvents();
            if (caption)
                *caption = dialog.windowTitle();
            // Moving the two tables' cursors makes the choice. The list boxes are then refreshed
            // to match before the click on BitBtn1.
            dialog.Tb_FromPr->Locate(QStringLiteral("Pr"), from);
            dialog.Tb_ToPr->Locate(QStringLiteral("Pr"), to);
            dialog.NukListBoxNoDb1->RefreshText();
            dialog.NukListBoxNoDb2->RefreshText();
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
        };
    }

private Q_SLOTS:
    // Runs once, ahead of the first init, so the facet is in place before any TDM is built.
    void initTestCase() { InstallPlanningFacet(); }
    void init()
    {
        // A global that entriesInOrder switches off, and menu texts depend on it, so it is set
        // here and again in cleanup.
        HebrewInterface = true;
        // Assigned in place, which drops the previous test's user, answers and recorded texts.
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // P1 gets one group, two bdgSa rows and one bdgTahshiv row, while P2 starts empty. The
        // counts after a copy to P2 can therefore only come from P1.
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Villa',1)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','10','G10')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,Teur,Grp) VALUES ('P1',1,'c1','10'),('P1',2,'c2','10')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P1',1,1,'l1',5)"));
        // Opened after the inserts, so both projects are already there to be read.
        m_dm->Projects->OpenProjects();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    void entriesInOrder()
    {
        TProjectToolsMenu menu(*m_dm);
        QCOMPARE(entries(menu), (QStringList{QStringLiteral("ניהול חוזים (מערכת חשבונות)"), QStringLiteral("העתקות"),
                                             QStringLiteral("-"), QStringLiteral("מעקב תשלומים"),
                                             QStringLiteral("Change Interface To English"), QStringLiteral("-"),
                                             QStringLiteral("מחק פרויקט"), QStringLiteral("-"), QStringLiteral("סגור")}));
        // Separators count as actions too, but none comes before index 1, the second entry.
        QMenu *copies = menu.actions()[1]->menu();
        QCOMPARE(entries(*copies), (QStringList{QStringLiteral("העתקת סעיפים וקבוצות תקציב"), QStringLiteral("העתקת פרויקט")}));
        QCOMPARE(entries(*copies->actions()[0]->menu()), (QStringList{QStringLiteral("ללא תחשיב"), QStringLiteral("עם תחשיב")}));
        // The delete only for the built-in superuser.
        menu.popup(QPoint(100, 100));
        QVERIFY(!menu.DeleteProjectItem->isEnabled());
        // Greyed, it says who may use it.
        QVERIFY(menu.toolTipsVisible());
        QVERIFY2(menu.DeleteProjectItem->toolTip().startsWith(QStringLiteral("רק משתמש העל המובנה")),
                 qPrintable(menu.DeleteProjectItem->toolTip()));
        // The same menu is closed and popped up again after the user changes, which shows that the
        // delete's state is worked out at each popup and not once at construction.
        menu.close();
        m_ui.user = QStringLiteral("sysmastr");
        menu.popup(QPoint(100, 100));
        QVERIFY(menu.DeleteProjectItem->isEnabled());
        QVERIFY(!menu.DeleteProjectItem->toolTip().startsWith(QStringLiteral("רק משתמש העל המובנה")));
        menu.close();
        HebrewInterface = false;
        // A second menu is built after the switch. Its language entry is worded in the language it
        // offers, so the English menu shows it in Hebrew.
        TProjectToolsMenu english(*m_dm);
        QCOMPARE(english.LanguageItem->text(), QStringLiteral("החלף שפת ממשק לעברית"));
        QCOMPARE(english.ContractsItem->text(), QStringLiteral("Contracts"));
    }

    void budgetCopy()
    {
        TProjectToolsMenu menu(*m_dm);
        int refreshed = 0;
        QString caption;
        menu.RefreshProjectDizidu = [&] { ++refreshed; };
        menu.ExecCopyDialog = choose(QStringLiteral("P1"), QStringLiteral("P2"), &caption);
        // No at the confirmation: nothing.
        m_ui.answers = {false};
        menu.CopyWithEstimation->trigger();
        QCOMPARE(caption, QStringLiteral("העתקת סעיפים וקבוצות תקציב"));
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם להעתיק את סעיפי וקבוצות התקציב בפרויקט Tower לפרויקט Villa")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgSa WHERE Pr='P2'")).toInt(), 0);
        menu.CopyWithEstimation->trigger();
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("בוצע.")});
        QCOMPARE(refreshed, 1);
        // Joins three counts for P2 into one string: 2 bdgSa rows, 1 bdgGrp row and 1 bdgTahshiv
        // row, the same as P1 holds, give "2/1/1".
        QCOMPARE(m_db->value(QStringLiteral("SELECT (SELECT COUNT(*) FROM bdgSa WHERE Pr='P2')||'/'||(SELECT COUNT(*) FROM bdgGrp "
                                            "WHERE Pr='P2')||'/'||(SELECT COUNT(*) FROM bdgTahshiv WHERE Pr='P2')")).toString(),
                 QStringLiteral("2/1/1"));
        // The same project on both sides is refused in the dialog, before
        // any question; nothing else happens.
        m_ui.messages.clear();
        // Cleared so that the comparisons below see only what the refused copy adds. The refreshed
        // counter is kept and must stay at 1.
        m_ui.questions.clear();
        bool stillOpen = false;
        // Wraps the usual choice to sample visibility right after the click, while the dialog
        // still exists.
        menu.ExecCopyDialog = [&](TCopyBetweenPr &dialog) {
            const bool accepted = choose(QStringLiteral("P2"), QStringLiteral("P2"))(dialog);
            // Refused before any question, in the open dialog.
            stillOpen = dialog.isVisible();
            return accepted;
        };
        menu.CopyWithoutEstimation->trigger();
        QVERIFY(stillOpen);
        QCOMPARE(m_ui.questions, QStringList());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("פרויקט המקור ופרויקט היעד זהים")});
        QCOMPARE(refreshed, 1);
        QCOMPARE(m_ui.errors, QStringList());
    }

    void deleteProject()
    {
        TProjectToolsMenu menu(*m_dm);
        m_ui.user = QStringLiteral("SYSMASTR");
        // Puts the project table on P1, the project that the delete is about.
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        int moved = 0;
        // Refused at a confirmation: the project stays on show.
        menu.DeleteProject = [] {};
        // Counts the moves to another project. With the empty delete above, P1 still exists, so
        // the count must stay 0.
        menu.ShowFirstProject = [&] { ++moved; };
        menu.DeleteProjectItem->trigger();
        QCOMPARE(moved, 0);
        // Removes the row by plain SQL, past Tb_Pr. The failed Locate below therefore also shows
        // that the table was read again, leaving only P2.
        menu.DeleteProject = [&] { m_db->exec(QStringLiteral("DELETE FROM bdgSa WHERE Pr='P1'; DELETE FROM Pr WHERE Pr='P1'")); };
        menu.DeleteProjectItem->trigger();
        QCOMPARE(moved, 1);
        QVERIFY(!m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        QCOMPARE(m_dm->Tb_Pr->RecordCount(), 1);
    }
};

// Supplies main with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ProjectToolsMenu)
#include "tst_ProjectToolsMenu.moc"
