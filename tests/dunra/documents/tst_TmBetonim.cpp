// The concrete bulk entry offscreen on a real database: each posted row
// writes its note and line, numbers on other dates are refused, the last
// line takes its note along, new rows repeat the item and space, a day
// moves to another project, and the note rules guard every write.
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/documents/TmBetonim.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <memory>

using Dunra::TTmBetonim;

namespace {

// Alt+Down as a keyboard sends it: Alt pressed first.
void altDown(QWidget *w)
{
    QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(w, Qt::Key_Down, Qt::AltModifier);
    QTest::keyRelease(w, Qt::Key_Alt);
}

// Answers the first pick list shown while its opener waits: counts its rows
// and chooses the row with the code.
void chooseInList(const QString &keyField, const QString &code, int *rows)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *list = qobject_cast<THlp *>(w);
            if (!list || !list->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            TDataSet *ds = list->ListDataSet();
            *rows = ds->RecordCount();
            ds->Locate(keyField, code);
            list->Finish(1);
            return;
        }
    });
    timer->start(10);
}

} // namespace

class tst_TmBetonim : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedClock m_clock;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<TTmBetonim> m_form;

    QVariant value(const QString &sql) { return m_db->value(sql); }
    void show(const QString &date = QStringLiteral("10/03/2025"))
    {
        m_dm->Tb_Pr2->Open();
        m_dm->Tb_Spk2->Open();
        QVERIFY(m_dm->Tb_Pr2->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        QVERIFY(m_dm->Tb_Spk2->Locate(QStringLiteral("Spk"), 7));
        m_form = std::make_unique<TTmBetonim>(*m_dm);
        m_form->Today = [] { return QDate(2025, 3, 20); };
        m_form->Edit1->setText(date);
        m_form->resize(1366, 700);
        m_form->FormShow();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // A new row typed into the grid's dataset and saved with the button.
    bool addRow(const QString &tm, const QString &item, double kam)
    {
        TNukTable &t = *m_form->Tb_Tm;
        QTest::mouseClick(m_form->SpeedButton2, Qt::LeftButton);
        if (!t.IsEditing())
            return false;
        t.FieldByName(QStringLiteral("Tm")).SetAsString(tm);
        if (!item.isEmpty())
            t.FieldByName(QStringLiteral("Item")).SetAsString(item);
        t.FieldByName(QStringLiteral("Teur")).ReadOnly = false;
        if (t.FieldByName(QStringLiteral("Teur")).AsString().isEmpty())
            t.FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Concrete B30"));
        t.FieldByName(QStringLiteral("TeurYm")).ReadOnly = false;
        if (t.FieldByName(QStringLiteral("TeurYm")).AsString().isEmpty())
            t.FieldByName(QStringLiteral("TeurYm")).SetAsString(QStringLiteral("m3"));
        t.FieldByName(QStringLiteral("Kam")).SetAsFloat(kam);
        QTest::mouseClick(m_form->SpeedButton6, Qt::LeftButton);
        const bool posted = !t.IsEditing();
        if (!posted)
            t.Cancel();
        return posted;
    }
    QString lines()
    {
        return value(QStringLiteral("SELECT string_agg(Pr||'/'||Tm||'/'||Ln||'/'||Kam, ',' ORDER BY Pr,Tm,Ln) FROM nuk.TmDet"))
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        THlp::InstallGridHook();
    }
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_clock = ScriptedClock();
        m_dm = std::make_unique<Dunra::TDM>(m_ui, m_clock);
        m_dm->DataModuleCreate();
        m_clock.day = QDate(2025, 3, 20);
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1),('P3','Old',0);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Beton'),(8,'Frozen');"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0),(8,1,1,0);"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'500','2025-03-01');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam) VALUES ('P1',7,'500',1,'B','Beton','m3',8)"));
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Rows of the day: a number of another date is refused naming it; the
    // same number twice becomes line 2 with the notice; a new row repeats
    // the item and space of the row before; deleting the only line of a
    // note removes the note; a billed line cannot be edited.
    void dayRows()
    {
        show();
        QVERIFY(m_form->Tb_Tm->IsEmpty());
        QVERIFY(!addRow(QStringLiteral("500"), QStringLiteral("B"), 5));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("קיימת תעודת משלוח זהה מתאריך 01/03/2025"));
        m_ui.messages.clear();
        QVERIFY(addRow(QStringLiteral("601"), QStringLiteral("B30"), 6));
        QVERIFY(m_ui.messages.isEmpty());
        // The note is written with the day, the user and today.
        QCOMPARE(value(QStringLiteral("SELECT Tar::date||' '||UserMazin FROM nuk.Tm WHERE Tm='601'")).toString(),
                 QStringLiteral("2025-03-10 dana"));
        // The space of the row before: set directly as the pick list would.
        m_db->exec(QStringLiteral("UPDATE nuk.TmDet SET Sp='S1' WHERE Tm='601'"));
        m_form->OpenDayLines();
        QVERIFY(addRow(QStringLiteral("601"), QString(), 4));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("שים לב, קיימת תעודה עם מספר זהה"));
        QCOMPARE(value(QStringLiteral("SELECT Item||'/'||Sp FROM nuk.TmDet WHERE Tm='601' AND Ln=2")).toString(),
                 QStringLiteral("B30/S1"));
        QCOMPARE(lines(), QStringLiteral("P1/500/1/8,P1/601/1/6,P1/601/2/4"));
        QVERIFY(addRow(QStringLiteral("602"), QStringLiteral("B30"), 3));
        // Delete the only line of 602: the note goes too.
        TNukTable &t = *m_form->Tb_Tm;
        QVERIFY(t.Locate(QStringLiteral("Tm"), QStringLiteral("602")));
        QTest::mouseClick(m_form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Tm='602'")).toInt(), 0);
        QCOMPARE(t.RecordCount(), 2);
        // A billed line refuses the edit.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H');"
                                        "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'601',1)"));
        QVERIFY(t.Locate(QStringLiteral("Tm;Ln"), QVariantList{QStringLiteral("601"), 1}));
        QTest::mouseClick(m_form->SpeedButton7, Qt::LeftButton);
        QVERIFY(!t.IsEditing());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("לא ניתן לבצע את הפעולה. השורה מקושרת לחשבונית."));
    }

    // A date box that is not a date leaves the grid as it was.
    void badDate()
    {
        show();
        QVERIFY(addRow(QStringLiteral("601"), QStringLiteral("B30"), 6));
        QTest::keyClicks(m_form->Edit1, QStringLiteral("x"));
        QVERIFY(m_form->Tb_Tm->Active());
        QCOMPARE(m_form->Tb_Tm->RecordCount(), 1);
        m_form->Edit1->setText(QStringLiteral("01/03/2025"));
        QCOMPARE(m_form->Tb_Tm->FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("500"));
    }

    // The date box's button picks the day from a calendar: the grid shows
    // that day's notes.
    void pickDay()
    {
        show();
        QVERIFY(m_form->Tb_Tm->IsEmpty());
        QVERIFY(m_form->NukListBtn3->isVisible());
        QTimer::singleShot(50, [] {
            TDateForm *form = GetDateForm();
            QTRY_VERIFY(form->isVisible());
            form->Calendar->setSelectedDate(QDate(2025, 3, 1));
            QTest::mouseClick(form->OkButton, Qt::LeftButton);
        });
        QTest::mouseClick(m_form->NukListBtn3, Qt::LeftButton);
        QCOMPARE(m_form->Edit1->text(), QStringLiteral("01/03/2025"));
        QCOMPARE(m_form->Tb_Tm->FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("500"));
    }

    // The note rules guard each write, and nothing is written.
    void rules_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");
        QTest::newRow("future date") << "" << "21/03/2025" << "לא ניתן להזין תאריך תעודת משלוח עתידי.";
        QTest::newRow("locked project") << "UPDATE nuk.Pr SET NaulLeHithashbenut=1 WHERE Pr='P1'" << "10/03/2025"
                                        << "הפרויקט נעול להתחשבנות.";
        QTest::newRow("inactive project") << "UPDATE nuk.Pr SET Active=0 WHERE Pr='P1'" << "10/03/2025"
                                          << "פרויקט לא פעיל - P1";
        QTest::newRow("frozen supplier") << "UPDATE dbkbl.SpkToSpkHH SET Mukpe=1 WHERE Spk=7" << "10/03/2025"
                                         << "ספק מוקפא. לא ניתן להזין תעודות משלוח.";
        QTest::newRow("approved note") << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,tk_Eishur_Status) VALUES "
                                          "('P1',7,'601','2025-03-10',1)"
                                       << "10/03/2025" << "תעודת משלוח אושרה";
        QTest::newRow("portal note") << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,tk_HuzanBaPortal) VALUES "
                                        "('P1',7,'601','2025-03-10',1)"
                                     << "10/03/2025" << "תעודת משלוח מפורטל";
        QTest::newRow("billed note") << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'601','2025-03-10');"
                                        "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H');"
                                        "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'601',1)"
                                     << "10/03/2025" << "לא ניתן לבצע את הפעולה. תעודת המשלוח מקושרת לחשבונית.";
    }
    void rules()
    {
        QFETCH(QString, setup);
        QFETCH(QString, date);
        QFETCH(QString, message);
        show(date);
        // The state changes after the day was opened: the rules are read
        // when the row is saved.
        if (!setup.isEmpty())
            m_db->exec(setup);
        QVERIFY(!addRow(QStringLiteral("601"), QStringLiteral("B30"), 6));
        QCOMPARE(m_ui.messages.value(0), message);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet WHERE Tm='601'")).toInt(), 0);
    }

    // A project outside the user's list is refused (the list was opened
    // before the user lost the project).
    void userProjects()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('dana','P2')"));
        show();
        m_ui.allProjects = false;
        QVERIFY(!addRow(QStringLiteral("601"), QStringLiteral("B30"), 6));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("אין לך הרשאה לפרויקט P1"));
    }

    // Another workstation takes line 1 of the note between the number's
    // choice and the insert: this row becomes line 2, the other stays.
    void concurrentLine()
    {
        show();
        QVERIFY(addRow(QStringLiteral("601"), QStringLiteral("B30"), 6));
        m_db->exec(QStringLiteral("DELETE FROM nuk.TmDet WHERE Tm='601'"));
        bool once = true;
        m_form->BeforeLineInsert = [&] {
            if (once)
                m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) VALUES ('P1',7,'601',1,99)"));
            once = false;
        };
        QVERIFY(addRow(QStringLiteral("601"), QStringLiteral("B30"), 4));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Ln||':'||Kam, ',' ORDER BY Ln) FROM nuk.TmDet WHERE Tm='601'"))
                     .toString(),
                 QStringLiteral("1:99,2:4"));
    }

    // The day's notes move to P2 with their lines and without approval
    // columns; a billed day is refused.
    void moveDay()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,tk_Eishur_User) VALUES ('P1',7,'701','2025-03-10','x'),"
            "('P1',7,'702','2025-03-10',NULL);"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) VALUES ('P1',7,'701',1,1),('P1',7,'702',1,2)"));
        show();
        m_form->AskTarget = [](QString &pr, int &) {
            pr = QStringLiteral("P2");
            return true;
        };
        QTest::mouseClick(m_form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(lines(), QStringLiteral("P1/500/1/8,P2/701/1/1,P2/702/1/2"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Pr='P2' AND tk_Eishur_User IS NULL")).toInt(), 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Pr='P1'")).toInt(), 1);

        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H');"
                                  "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'500',1)"));
        m_form->Edit1->setText(QStringLiteral("01/03/2025"));
        QTest::mouseClick(m_form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("לא ניתן לבצע את הפעולה. תעודת המשלוח מקושרת לחשבונית."));
        QCOMPARE(value(QStringLiteral("SELECT Pr FROM nuk.Tm WHERE Tm='500'")).toString(), QStringLiteral("P1"));
    }

    // A row's resource is chosen by its name from the resource list, its
    // space from the chosen project's spaces only; each is saved with the
    // row. The file column opens its menu under the cell by Alt+Down and
    // a local file is attached to the row's note.
    void pickListsAndFile()
    {
        QTemporaryDir dir;
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET TmFilesDir='%1/notes', FilesDirSaveLink=0").arg(dir.path()));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Ready mix'),('M2','Pump');"
                                  "INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','Floor 1'),('P1','S2','Floor 2'),"
                                  "('P2','S9','Elsewhere');"
                                  "UPDATE nuk.Pr SET ShowSpInHm=1 WHERE Pr='P1'"));
        show();
        QVERIFY(addRow(QStringLiteral("601"), QStringLiteral("B30"), 6));
        TNukGrid &grid = *m_form->NukGrid1;
        TNukTable &t = *m_form->Tb_Tm;
        const auto pick = [&](const char *column, const QString &key, const QString &code) {
            QTest::mouseClick(m_form->SpeedButton7, Qt::LeftButton);
            grid.SetSelectedIndex(grid.ColumnByField(QLatin1String(column))->Index());
            grid.setFocus();
            int rows = -1;
            chooseInList(key, code, &rows);
            altDown(&grid);
            QTest::qWaitFor([&] { return rows >= 0; });
            QApplication::processEvents();
            QTest::mouseClick(m_form->SpeedButton6, Qt::LeftButton);
            return rows;
        };
        QCOMPARE(pick("LookMash", QStringLiteral("Mash"), QStringLiteral("M2")), 2);
        QCOMPARE(t.FieldByName(QStringLiteral("LookMash")).AsString(), QStringLiteral("Pump"));
        QCOMPARE(pick("TeurSp", QStringLiteral("Sp"), QStringLiteral("S2")), 2);
        QCOMPARE(t.FieldByName(QStringLiteral("TeurSp")).AsString(), QStringLiteral("Floor 2"));
        QVERIFY(!t.IsEditing());
        QCOMPARE(value(QStringLiteral("SELECT Mash||'/'||Sp FROM nuk.TmDet WHERE Tm='601'")).toString(), QStringLiteral("M2/S2"));

        QFile source(dir.path() + QStringLiteral("/scan.pdf"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.close();
        m_form->PickFile = [&] { return source.fileName(); };
        grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("FileName2"))->Index());
        grid.setFocus();
        altDown(&grid);
        QTRY_VERIFY(m_form->FileMenu->isVisible());
        // Under the grid's cells, inside the window.
        const QRect menu = m_form->FileMenu->geometry();
        const QRect gridRect(grid.mapToGlobal(QPoint(0, 0)), grid.size());
        QVERIFY2(gridRect.contains(menu.topLeft()) || gridRect.contains(menu.topRight()),
                 qPrintable(QStringLiteral("menu %1,%2 grid %3,%4 %5x%6")
                                .arg(menu.x()).arg(menu.y()).arg(gridRect.x()).arg(gridRect.y())
                                .arg(gridRect.width()).arg(gridRect.height())));
        m_form->FileMenu->actions().first()->trigger();
        m_form->FileMenu->hide();
        QCOMPARE(value(QStringLiteral("SELECT FileName2 FROM nuk.Tm WHERE Tm='601'")).toString(), QStringLiteral("601.pdf"));
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/notes/P1/7/601.pdf")));
        QCOMPARE(t.FieldByName(QStringLiteral("FileName2")).Text(), QStringLiteral("כן"));
        QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(tst_TmBetonim)
#include "tst_TmBetonim.moc"
