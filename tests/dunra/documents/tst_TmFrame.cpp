// The delivery-notes list of the main window offscreen on a real database:
// the coverage and status choices, the projects a user may see, the month
// range, and the approval, rejection and cancellation of notes.
#include "dunra/documents/DM.h"
#include "dunra/documents/Main.h"
#include "dunra/documents/TmFrame.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

using Dunra::TTmFrame;

class tst_TmFrame : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::TMain> m_main;

    TTmFrame &frame() { return *m_main->TmFrame; }
    void makeWindow()
    {
        m_main = std::make_unique<Dunra::TMain>(*m_dm, m_services, m_formServices);
        m_main->resize(1366, 700);
        m_main->FormShow();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    QStringList listed()
    {
        QStringList notes;
        TNukTable &list = *m_dm->Tb_Tm;
        for (list.First(); !list.Eof(); list.Next())
            notes << list.FieldByName(QStringLiteral("Tm")).AsString();
        notes.sort();
        return notes;
    }
    void stand(const QString &tm)
    {
        QVERIFY(m_dm->Tb_Tm->Locate(QStringLiteral("Tm"), tm));
    }
    QVariant value(const QString &sql) { return m_db->value(sql); }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=0"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
    }
    void cleanup()
    {
        m_main.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Four notes: none billed, part billed, all billed, no lines. Each
    // coverage choice lists exactly its notes; a note without lines shows
    // only under all. The choices stand where a user sees them.
    void coverage_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("all") << int(TTmFrame::AllCoverage) << QStringList{"ALL", "NONE", "NOLINES", "PART"};
        QTest::newRow("full") << int(TTmFrame::Full) << QStringList{"ALL"};
        QTest::newRow("partial") << int(TTmFrame::Partial) << QStringList{"PART"};
        QTest::newRow("none") << int(TTmFrame::None) << QStringList{"NONE"};
    }
    void coverage()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, notes);
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'NONE','2026-01-05'),('P1',7,'PART','2026-01-06'),"
            "('P1',7,'ALL','2026-01-07'),('P1',7,'NOLINES','2026-01-08');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) VALUES ('P1',7,'NONE',1,5),('P1',7,'PART',1,5),('P1',7,'PART',2,5),"
            "('P1',7,'ALL',1,5),('P1',7,'ALL',2,3);"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H1');"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash) VALUES ('P1',7,'H1',1,'PART',1,5,5),"
            "('P1',7,'H1',2,'ALL',1,5,5),('P1',7,'H1',3,'ALL',2,3,4)"));
        makeWindow();
        // The two groups and the list are on the window, the groups above
        // the list.
        QVERIFY(frame().RadioGroup1->isVisible() && frame().RadioGroup2->isVisible());
        QVERIFY(frame().RadioGroup1->geometry().bottom() < frame().NukGrid1->geometry().top());
        QVERIFY(frame().SpeedButton3->mapTo(m_main.get(), QPoint(frame().SpeedButton3->width(), 0)).x() <= 1366);
        auto *item = frame().RadioGroup1->findChildren<QRadioButton *>().at(choice);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(5, item->height() / 2));
        QCOMPARE(frame().Coverage(), choice);
        QStringList want = notes;
        want.sort();
        QCOMPARE(listed(), want);
    }

    // The status choices select the notes by their decision and documents;
    // the customers 1000 and 1070 get the fifth choice.
    void status_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("pending") << int(TTmFrame::Pending) << QStringList{"PEND"};
        QTest::newRow("approved") << int(TTmFrame::Approved) << QStringList{"OK"};
        QTest::newRow("rejected") << int(TTmFrame::Rejected) << QStringList{"NO"};
        QTest::newRow("waiting in the app") << int(TTmFrame::WaitingInApp) << QStringList{"BARE"};
    }
    void status()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, notes);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,tk_HuzanBaPortal,tk_Eishur_Status,FileName2,TK_Makor_Portal) VALUES "
            "('P1',7,'PEND','2026-01-05',1,NULL,NULL,'src.pdf'),('P1',7,'OK','2026-01-05',1,1,'a.pdf',NULL),"
            "('P1',7,'NO','2026-01-05',1,2,'a.pdf',NULL),('P1',7,'BARE','2026-01-05',1,0,NULL,NULL),"
            "('P1',7,'HAND','2026-01-05',0,NULL,'a.pdf',NULL)"));
        makeWindow();
        QCOMPARE(frame().RadioGroup2->findChildren<QRadioButton *>().size(), 5);
        auto *item = frame().RadioGroup2->findChildren<QRadioButton *>().at(choice);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(5, item->height() / 2));
        QCOMPARE(listed(), notes);
        // The status column shows the status text.
        QVERIFY(!m_dm->Tb_Tm->FieldByName(QStringLiteral("tk_Eishur_Status")).DisplayText().isEmpty());
    }

    // Every title of the notes, their lines and their approvals reads whole
    // beside its filter mark.
    void titlesWhole()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2026-02-01')"));
        makeWindow();
        frame().RefreshList();
        QStringList cut;
        for (TNukGrid *grid : {frame().NukGrid1, frame().NukGrid2, frame().NukGrid3}) {
            auto *header = qobject_cast<TNukGridHeader *>(grid->horizontalHeader());
            QVERIFY(header);
            for (int i = 0; i < grid->ColumnCount(); ++i)
                if (!header->isSectionHidden(i) && header->ShownTitle(i) != grid->Columns(i).Caption())
                    cut << header->ShownTitle(i);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }

    // The lines pane under the list shows quantities as the note window's
    // lines do: with their thousands and three decimals (a negative one set
    // right to left with its minus after its digits, read "-5.000").
    void linesPaneQuantities()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2026-02-01');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,Kam,tk_KamPortal) VALUES "
            "('P1',7,'T1',1,'C30','Concrete',1234567.5,12.5),('P1',7,'T1',2,'R8','Rebar',-5,NULL)"));
        makeWindow();
        frame().RefreshList();
        stand(QStringLiteral("T1"));
        TNukGrid &grid = *frame().NukGrid2;
        QTRY_COMPARE(m_dm->Tb_TmDet->RecordCount(), 2);
        QStringList shown;
        for (int row = 0; row < 2; ++row)
            for (const char *field : {"Kam", "tk_KamPortal"})
                shown << grid.PaintedText(row, grid.ColumnByField(QLatin1String(field))->Index());
        QCOMPARE(shown, (QStringList{"1,234,567.500", "12.500", "5.000-", ""}));
    }

    // Without a project chosen, a user who does not see every project lists
    // only the active projects listed for him; a month range runs from the
    // first of the start month to the first after the end month.
    void projectsAndMonths()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P3','Old',0);"
            "INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('dana','P1'),('dana','P3');"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'IN1','2026-02-01'),('P1',7,'IN2','2026-03-31 23:00'),"
            "('P1',7,'BEFORE','2026-01-31 23:59'),('P1',7,'AFTER','2026-04-01'),('P2',7,'OTHER','2026-02-10'),"
            "('P3',7,'OLD','2026-02-10')"));
        m_ui.allProjects = false;
        makeWindow();
        m_main->FromMonth = QDate(2026, 2, 1);
        m_main->ToMonth = QDate(2026, 3, 1);
        frame().RefreshList();
        QCOMPARE(listed(), (QStringList{"IN1", "IN2"}));
        // A user name is text in the list's condition, never SQL.
        m_ui.user = QStringLiteral("x') OR (1=1");
        frame().RefreshList();
        QVERIFY(listed().isEmpty());
    }

    // Approval refusals: no file; a billed note rejected names the invoice;
    // a hand note without every quantity; an approved portal note approved
    // again; a rejected portal note. Nothing is written.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("reject");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << "UPDATE nuk.Tm SET FileName2=NULL" << false
                                 << "לא ניתן לאשר/ לדחות תעודה ללא קובץ תעודה חתום , אנא צרף/י קובץ";
        QTest::newRow("no file, reject") << "UPDATE nuk.Tm SET FileName2=NULL" << true
                                         << "לא ניתן לאשר/ לדחות תעודה ללא קובץ תעודה חתום , אנא צרף/י קובץ";
        QTest::newRow("billed") << "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'INV-9');"
                                   "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'INV-9',1,'N',1)"
                                << true << "תעודת המשלוח מקושרת לחשבונית INV-9";
        QTest::newRow("no quantity") << "UPDATE nuk.TmDet SET Kam=NULL" << false
                                     << "לא ניתן לאשר תעודה ללא כמות מאושרת, יש להזין כמות מאושרת.";
        QTest::newRow("approved again") << "UPDATE nuk.Tm SET tk_HuzanBaPortal=1,tk_NiklatBaPortal=1,tk_Eishur_Status=1"
                                        << false << "תעודה כבר מאושרת.";
        QTest::newRow("rejected portal note")
            << "UPDATE nuk.Tm SET tk_HuzanBaPortal=1,tk_NiklatBaPortal=1,tk_Eishur_Status=2" << true
            << "התעודה נדחתה. על הספק למחוק את התעודה בפורטל ולהפיק חדשה.";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(bool, reject);
        QFETCH(QString, message);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,FileName2) VALUES ('P1',7,'N','2026-01-05','n.pdf');"
                                  "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Ord) VALUES ('P1',7,'N',1,4,11)"));
        m_db->exec(setup);
        makeWindow();
        stand(QStringLiteral("N"));
        m_ui.remarks = {QStringLiteral("why")};
        QVERIFY(!frame().ApproveOrRejectNote(reject));
        QCOMPARE(m_ui.messages.value(0), message);
        QVERIFY(m_ui.remarkPrompts.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm_LogEishur")).toInt(), 0);
    }

    // The decisions: approve a hand note (no remark needed, lines kept);
    // reject it (remark required, lines to 0 without order); the reject
    // button on an approved portal note cancels the approval (remark
    // required, Seruv 0, lines kept); a cancelled remark writes nothing.
    // The log shows the newest action with the user's full name.
    void decisions()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,FileName2) VALUES ('P1',7,'H','2026-01-05','n.pdf');"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,FileName2,tk_HuzanBaPortal,tk_NiklatBaPortal,tk_Eishur_Status) "
            "VALUES ('P1',7,'Q','2026-01-06','q.pdf',1,1,1);"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Ord) VALUES ('P1',7,'H',1,4,11),('P1',7,'Q',1,6,12)"));
        makeWindow();
        // Cancelled: nothing.
        stand(QStringLiteral("H"));
        QVERIFY(!frame().ApproveOrRejectNote(false));
        QCOMPARE(m_ui.remarkRequired, QList<bool>{false});
        QCOMPARE(m_ui.remarkPrompts.value(0), QStringLiteral("הערות לאישור תעודת כניסה:"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm_LogEishur")).toInt(), 0);
        // Approve.
        m_ui.remarks = {QString()};
        QVERIFY(frame().ApproveOrRejectNote(false));
        QCOMPARE(value(QStringLiteral("SELECT tk_Eishur_Status FROM nuk.Tm WHERE Tm='H'")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.TmDet WHERE Tm='H'")).toDouble(), 4.0);
        QCOMPARE(m_dm->Tb_Tm->FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("H"));
        QCOMPARE(m_dm->Tb_Tm->FieldByName(QStringLiteral("tk_Eishur_UserTeur")).AsString(), QStringLiteral("Dana Levi"));
        // Reject without a remark: refused by the remark box.
        m_ui.remarks = {QString()};
        QVERIFY(!frame().ApproveOrRejectNote(true));
        QCOMPARE(m_ui.remarkRequired.last(), true);
        QCOMPARE(m_ui.remarkPrompts.last(), QStringLiteral("הערות לדחיית תעודת כניסה:"));
        QCOMPARE(value(QStringLiteral("SELECT tk_Eishur_Status FROM nuk.Tm WHERE Tm='H'")).toInt(), 1);
        // A hand note moves straight to rejected: its lines lose quantity
        // and order.
        m_ui.remarks = {QStringLiteral("damaged")};
        QVERIFY(frame().ApproveOrRejectNote(true));
        QCOMPARE(value(QStringLiteral("SELECT tk_Eishur_Status FROM nuk.Tm WHERE Tm='H'")).toInt(), 2);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.TmDet WHERE Tm='H'")).toDouble(), 0.0);
        QVERIFY(value(QStringLiteral("SELECT Ord FROM nuk.TmDet WHERE Tm='H'")).isNull());
        QCOMPARE(value(QStringLiteral("SELECT tk_RemSpk FROM nuk.Tm WHERE Tm='H'")).toString(), QStringLiteral("damaged"));
        QCOMPARE(value(QStringLiteral("SELECT Seruv FROM nuk.Tm_LogEishur WHERE Tm='H' AND Rem='damaged'")).toInt(), 1);
        // The log page: newest first, the user's full name.
        m_dm->Tb_Tm_LogEishur->First();
        QCOMPARE(m_dm->Tb_Tm_LogEishur->RecordCount(), 2);
        QCOMPARE(m_dm->Tb_Tm_LogEishur->FieldByName(QStringLiteral("Rem")).AsString(), QStringLiteral("damaged"));
        QCOMPARE(m_dm->Tb_Tm_LogEishur->FieldByName(QStringLiteral("EusharBy")).AsString(), QStringLiteral("Dana Levi"));
        QCOMPARE(frame().Pages->tabText(1), QStringLiteral("לוג אישורים"));

        // The approved portal note: the reject button cancels.
        stand(QStringLiteral("Q"));
        m_ui.remarks = {QStringLiteral("undo")};
        QVERIFY(frame().ApproveOrRejectNote(true));
        QCOMPARE(m_ui.remarkRequired.last(), true);
        QCOMPARE(m_ui.remarkPrompts.last(), QStringLiteral("הערות לביטול דחייה/אישור תעודת כניסה:"));
        QCOMPARE(value(QStringLiteral("SELECT tk_Eishur_Status FROM nuk.Tm WHERE Tm='Q'")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT Seruv FROM nuk.Tm_LogEishur WHERE Tm='Q'")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.TmDet WHERE Tm='Q'")).toDouble(), 6.0);
    }

    // A failure inside the transaction keeps the log and the note as they
    // were; read-only users cannot act even when the button is pressed.
    void failureAndLevel()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,FileName2) VALUES ('P1',7,'H','2026-01-05','n.pdf');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Ord) VALUES ('P1',7,'H',1,4,11);"
            "CREATE FUNCTION nuk.fail_tm() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'boom'; END$$;"
            "CREATE TRIGGER fail_tm BEFORE UPDATE ON nuk.TmDet FOR EACH ROW EXECUTE FUNCTION nuk.fail_tm()"));
        makeWindow();
        stand(QStringLiteral("H"));
        m_ui.remarks = {QStringLiteral("bad")};
        bool failed = false;
        try {
            frame().ApproveOrRejectNote(true);
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm_LogEishur")).toInt(), 0);
        QVERIFY(value(QStringLiteral("SELECT tk_Eishur_Status FROM nuk.Tm WHERE Tm='H'")).isNull());

        m_main.reset();
        m_ui.levels[QStringLiteral("DunraSugTm")] = 2;
        makeWindow();
        QVERIFY(!frame().SpeedButton1->isVisible() && !frame().SpeedButton3->isVisible());
        stand(QStringLiteral("H"));
        m_ui.remarks = {QStringLiteral("x")};
        QVERIFY(!frame().ApproveOrRejectNote(false));
        QVERIFY(m_ui.remarkPrompts.size() == 1);
    }
};

QTEST_MAIN(tst_TmFrame)
#include "tst_TmFrame.moc"
