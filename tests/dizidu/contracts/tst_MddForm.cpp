// The price-index window on the data module's datasets: values and factors
// newest first, the factors grid behind its toggle, basket members picked
// only from indexes of the same kind, new rows tied to the current index,
// the datasets released on close; screenshots in both languages.
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/MddForm.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"

#include <QDir>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <memory>

// Drives the real TMddForm against a seeded test database, checking both the text its grids show
// and the rows that reach the tables. Each test seeds afresh through makeModule, builds a form on
// the resulting module and works it with simulated clicks and keys. The form holds on to the
// module and the module works on the database, so they have to go in the order form, module,
// database. The interface language and the pick-list hook are globals shared between tests, which
// init and cleanup put back.
class tst_MddForm : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dm so that members, destroyed in reverse order, drop the module before its
    // database.
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    void makeModule()
    {
        // A module from an earlier call must go before the database under it is replaced.
        m_dm.reset();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        m_dm->DataModuleCreate();
        // Indexes 7 and 8 are monthly, 9 is a monthly basket, and 12 and 13 go by date; the
        // pick-list checks rely on this mix.
        m_db->exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (7,'תשומות בנייה',1,0),"
                                  "(8,'מחירים לצרכן',1,0),(9,'סל בנייה',1,1),(12,'מדד יומי',0,0),(13,'דולר',0,0)"));
        // March is inserted ahead of February on purpose: neither insertion order nor its reverse
        // gives the expected 3/25, 2/25, 1/25.
        m_db->exec(QStringLiteral("INSERT INTO MddVal (Mdd,Tar,Val) VALUES (7,'2025-01-15',120.5),"
                                  "(7,'2025-03-15',122),(7,'2025-02-15',121.25),(8,'2025-01-15',99)"));
        m_db->exec(QStringLiteral("INSERT INTO MddSalDet (Sal,Mdd,Ahuz) VALUES (9,7,60)"));
        m_db->exec(QStringLiteral("INSERT INTO MddAverage (Mdd,Teur,FromTar,Fac) VALUES "
                                  "(7,'2018 ממוצע','2019-01-15',1),(7,'2022 ממוצע','2023-01-15',1.2)"));
    }

    // Reads the display text through the grid's model, so formatting such as "3/25" for 2025-03-15
    // is checked too.
    static QStringList column(TNukGrid *grid, int col)
    {
        QStringList cells;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            cells << grid->model()->index(r, col).data().toString();
        return cells;
    }

    // Moves the master row, which the value and member grids follow. A failed QVERIFY leaves only
    // this helper, so the calling test is marked failed but still runs on.
    static void gotoIndex(TDM &dm, int index)
    {
        QVERIFY(dm.Tb_Mdd->Locate(QStringLiteral("Mdd"), index, 0));
    }

    // A new member row, and Alt+Down on its description opens the pick list.
    static void newMemberPickList(TMddForm &form)
    {
        form.GridSal->setFocus();
        // The new-row button works on the active data source, which follows the focus; clicking
        // earlier could add the row to another dataset.
        QTRY_VERIFY(form.ActiveDataSource() == form.DS3);
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        form.GridSal->SetSelectedIndex(1);
        QTest::keyPress(form.GridSal, Qt::Key_Alt);
        QTest::keyClick(form.GridSal, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(form.GridSal, Qt::Key_Alt);
    }

    void saveShot(QWidget &form, const char *name)
    {
        // Screenshots go under NUK_TEST_OUT when it is set, otherwise under the temporary
        // directory; a later run overwrites them.
        const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/MddForm");
        QDir().mkpath(out);
        QVERIFY(form.grab().save(out + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
    }

private Q_SLOTS:
    void init() { HebrewInterface = true; }
    void cleanup()
    {
        // The hook captures a local of basketMembers by reference, so it must not outlive that
        // test. Qt Test runs cleanup after a failed check as well.
        TNukGrid::ShowHelpList = nullptr;
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    void valuesAndFactors()
    {
        makeModule();
        TMddForm form(*m_dm);
        form.resize(1000, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("מדדים וסלים"));
        QCOMPARE(column(form.Grid, 1), (QStringList{"תשומות בנייה", "מחירים לצרכן", "סל בנייה", "מדד יומי", "דולר"}));
        QCOMPARE(form.Grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("מדד"));
        // The first index's values, newest first, by month: it is monthly.
        QCOMPARE(column(form.Grid2, 0), (QStringList{"3/25", "2/25", "1/25"}));
        QCOMPARE(form.Grid2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("חודש"));
        QCOMPARE(column(form.Grid2, 1), (QStringList{"122", "121.25", "120.5"}));

        // The factors grid appears with its toggle, to the left of the
        // members in the Hebrew window, newest base first.
        QVERIFY(!form.Grid3->isVisible());
        QTest::mouseClick(form.AverageButton, Qt::LeftButton);
        QVERIFY(form.Grid3->isVisible());
        // Lets the layout settle after the toggle before positions are compared.
        QCoreApplication::processEvents();
        QVERIFY(form.Grid3->mapTo(&form, QPoint(0, 0)).x() < form.GridSal->mapTo(&form, QPoint(0, 0)).x());
        QVERIFY(form.GridSal->mapTo(&form, QPoint(0, 0)).x() < form.Grid2->mapTo(&form, QPoint(0, 0)).x());
        QVERIFY(form.Grid2->mapTo(&form, QPoint(0, 0)).y() > form.Grid->mapTo(&form, QPoint(0, 0)).y());
        QCOMPARE(column(form.Grid3, 1), (QStringList{"2022 ממוצע", "2018 ממוצע"}));
        saveShot(form, "MddForm_he");

        // Another index: its own values; a new value belongs to it.
        gotoIndex(*m_dm, 8);
        QCOMPARE(column(form.Grid2, 1), QStringList{"99"});
        form.Grid2->setFocus();
        QTRY_VERIFY(form.ActiveDataSource() == form.DS2);
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(form.SpeedButton5->isVisible());
        // Only the date and value are filled in. The index number has to come from the current
        // master row, which the query below confirms by finding 8.
        m_dm->Tb_MddVal->FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2025, 2, 15), QTime(0, 0)));
        m_dm->Tb_MddVal->FieldByName(QStringLiteral("Val")).SetAsFloat(98.5);
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mdd FROM MddVal WHERE Val=98.5")).toInt(), 8);
        QCOMPARE(column(form.Grid2, 1), (QStringList{"98.5", "99"}));

        // Closing releases the datasets and their order.
        form.close();
        // The module outlives the form, so what the form set on its datasets has to be undone on
        // closing.
        QVERIFY(!m_dm->Tb_MddVal->Active());
        QVERIFY(!m_dm->Tb_MddAverage->Active());
        QVERIFY(m_dm->Tb_MddVal->MasterSource() == nullptr);
        QVERIFY(!m_dm->Tb_MddVal->SQL.Text().contains(QStringLiteral("DESC"), Qt::CaseInsensitive));
    }

    void basketMembers()
    {
        makeModule();
        // The shared seed has only a monthly basket; this one by date covers the opposite case.
        m_db->exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (20,'סל יומי',0,1)"));
        TMddForm form(*m_dm);
        form.resize(1000, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        gotoIndex(*m_dm, 9);
        QCOMPARE(column(form.GridSal, 1), QStringList{"תשומות בנייה"});

        // The pick list offers the monthly indexes that are no basket; the
        // user takes the consumer index.
        QStringList offered;
        // Replaces the popup: it records every row offered, then answers as the user would by
        // positioning the list on index 8. For the second basket 8 is not among 12 and 13, so
        // Locate returns false.
        TNukGrid::ShowHelpList = [&](TNukGrid &, TDataSet &list, const QString &, const QString &, QPoint, bool) {
            list.First();
            while (!list.Eof()) {
                offered << list.FieldByName(QStringLiteral("Mdd")).AsString();
                list.Next();
            }
            return list.Locate(QStringLiteral("Mdd"), 8, 0);
        };
        newMemberPickList(form);
        // 9 and 20 are left out as baskets, 12 and 13 as not monthly. 7 is still offered although
        // it is already a member.
        QCOMPARE(offered, (QStringList{"7", "8"}));
        m_dm->Tb_MddSalDet->FieldByName(QStringLiteral("Ahuz")).SetAsFloat(40);
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        // The test never sets Sal, so 9 in the second pair shows that the new member took the
        // current basket.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sal||':'||Mdd||':'||Ahuz,' ' ORDER BY Mdd) FROM MddSalDet"))
                     .toString(),
                 QStringLiteral("9:7:60 9:8:40"));
        // Sorted because the order of members in the grid is not part of this check.
        QStringList members = column(form.GridSal, 1);
        members.sort();
        QCOMPARE(members, (QStringList{"מחירים לצרכן", "תשומות בנייה"}));

        // A basket of indexes by date takes indexes by date only.
        offered.clear();
        gotoIndex(*m_dm, 20);
        newMemberPickList(form);
        QCOMPARE(offered, (QStringList{"12", "13"}));
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    }

    void english()
    {
        // Must be set before the module and form are built; init restores Hebrew for the other
        // tests.
        HebrewInterface = false;
        makeModule();
        m_dm->SetEnglishCaptions();
        TMddForm form(*m_dm);
        form.resize(1000, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Indexes"));
        QCOMPARE(form.AverageButton->text(), QStringLiteral("Average\nManagement"));
        QTest::mouseClick(form.AverageButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Left to right: values, members, factors.
        QVERIFY(form.Grid2->mapTo(&form, QPoint(0, 0)).x() < form.GridSal->mapTo(&form, QPoint(0, 0)).x());
        QVERIFY(form.GridSal->mapTo(&form, QPoint(0, 0)).x() < form.Grid3->mapTo(&form, QPoint(0, 0)).x());
        saveShot(form, "MddForm_en");
    }
};

// Supplies a main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_MddForm)
#include "tst_MddForm.moc"
