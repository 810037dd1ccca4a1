// Pulling supplier-order lines into a delivery note, offscreen on a real
// database: which orders each status lists, what is left of a line, the
// closed orders a setting keeps back, and the note lines a pick makes.
#include "dunra/documents/CopyOrder.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/documents/TmForm.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <memory>

using Dunra::TCopyOrder;

class tst_CopyOrder : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    static QList<int> column(TNukTable &t, const char *name)
    {
        QList<int> values;
        if (!t.Active())
            return values;
        for (t.First(); !t.Eof(); t.Next())
            values << t.FieldByName(QLatin1String(name)).AsInteger();
        return values;
    }
    void pick(TCopyOrder &d, const QList<int> &ords)
    {
        for (int ord : ords) {
            QVERIFY(d.Zudevu->Locate(QStringLiteral("Ord"), ord));
            d.NukGrid2->SelectCurrentRow();
        }
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // Order 1: line 101 of 10, 4 received. Order 2: fully received.
        // Order 3: cancelled. Order 4: nothing received; its item C1 is in
        // the supplier's project contract at 90 (ordered at 50).
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement');"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar,Mevutal) VALUES ('P1',7,1,'2026-01-01',0),"
            "('P1',7,2,'2026-01-02',0),('P1',7,3,'2026-01-03',1),('P1',7,4,'2026-01-04',0),('P1',8,5,'2026-01-04',0);"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Prc,Mash,Fac) VALUES "
            "(101,'P1',7,1,'A1','Sand','m3',10,20,'M1',1),(201,'P1',7,2,'A2','Gravel','t',5,30,NULL,1),"
            "(301,'P1',7,3,'A3','Lime','kg',3,5,NULL,1),(401,'P1',7,4,'C1','Cement','bag',2,50,NULL,1),"
            "(402,'P1',7,4,'A4','Nails','kg',1,7,NULL,1),(501,'P1',8,5,'A5','Other','kg',1,7,NULL,1);"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'OLD','2026-01-10'),('P1',7,'NEW','2026-01-20');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Item,Teur,TeurYm) VALUES ('P1',7,'OLD',1,101,4,'A1','Sand','m3'),"
            "('P1',7,'OLD',2,201,5,'A2','Gravel','t');"
            "INSERT INTO nuk.HozPr (Spk,Item,Pr,Teur) VALUES (7,'C1','P1','Cement');"
            "INSERT INTO nuk.HozPrPrc (Spk,Item,Pr,Tar,Prc) VALUES (7,'C1','P1','2025-01-01',90)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Each status lists its orders, never the cancelled one nor another
    // supplier's; in mode all the lines of the listed orders show with
    // what is left of each.
    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("open") << int(TCopyOrder::Open) << QList<int>{4} << QList<int>{401, 402};
        QTest::newRow("open + partly") << int(TCopyOrder::OpenOrPartly) << QList<int>{1, 4} << QList<int>{101, 401, 402};
        QTest::newRow("closed") << int(TCopyOrder::Closed) << QList<int>{2} << QList<int>{201};
        QTest::newRow("all") << int(TCopyOrder::All) << QList<int>{1, 2, 4} << QList<int>{101, 201, 401, 402};
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QList<int>, orders);
        QFETCH(QList<int>, lines);
        TCopyOrder d(*m_dm);
        d.Pr = QStringLiteral("P1");
        d.Spk = 7;
        d.resize(1366, 700);
        d.FormShow();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto *item = d.RadioGroup1->findChildren<QRadioButton *>().at(status);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(5, item->height() / 2));
        QCOMPARE(column(*d.SpkZudevu, "Num"), orders);
        // By order: the lines of the current order only.
        d.SpkZudevu->First();
        const int first = d.SpkZudevu->FieldByName(QStringLiteral("Num")).AsInteger();
        for (int ord : column(*d.Zudevu, "Ord"))
            QCOMPARE(ord / 100, first);
        auto *all = d.RadioGroup2->findChildren<QRadioButton *>().at(TCopyOrder::AllLines);
        QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(5, all->height() / 2));
        QCOMPARE(column(*d.Zudevu, "Ord"), lines);
        if (d.Zudevu->Locate(QStringLiteral("Ord"), 101))
            QCOMPARE(d.Zudevu->FieldByName(QStringLiteral("KamNotar")).AsFloat(), 6.0);
        // The notes grid shows for every status but open, with the notes
        // that received the line.
        QCOMPARE(d.NukGrid3->isVisible(), status != TCopyOrder::Open);
        if (d.Zudevu->Locate(QStringLiteral("Ord"), 201))
            QCOMPARE(d.Tm->FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("OLD"));
    }

    // With PreventOrdWoKamToTM "all" is not offered and closed orders are
    // refused at OK (Cancel); without it OK accepts.
    void preventClosed()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET PreventOrdWoKamToTM=1"));
        TCopyOrder d(*m_dm);
        d.Pr = QStringLiteral("P1");
        d.Spk = 7;
        d.FormShow();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(!d.RadioGroup1->findChildren<QRadioButton *>().at(TCopyOrder::All)->isVisible());
        d.SetStatus(TCopyOrder::Closed);
        d.RefreshZudevu();
        QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("לא ניתן למשוך הזמנות סגורות"));
        d.show();
        d.SetStatus(TCopyOrder::OpenOrPartly);
        d.RefreshZudevu();
        QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // One pick fills a line and leaves it unposted with what is left of the
    // order line; three picks post three lines; an item of the supplier's
    // contract takes the contract price. Ctrl+A picks every line.
    void pull()
    {
        m_dm->Tb_Tm->Open();
        m_dm->Notes->OpenNote(QStringLiteral("P1"), 7, QStringLiteral("NEW"));
        m_dm->Tb_TmDet2->Close();
        m_dm->Tb_TmDet2->Open();
        ScriptedSupplierItemSearch search;
        Dunra::TTmForm form(*m_dm, search);
        form.resize(1366, 700);
        m_dm->Notes->View = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.SpeedButton10->isEnabled());
        QList<int> picks{101};
        form.ShowCopyOrder = [&](TCopyOrder &d) {
            d.FormShow();
            d.SetStatus(TCopyOrder::OpenOrPartly);
            d.SetMode(TCopyOrder::AllLines);
            d.RefreshZudevu();
            pick(d, picks);
            return true;
        };
        QTest::mouseClick(form.SpeedButton10, Qt::LeftButton);
        TNukTable &lines = *m_dm->Tb_TmDet2;
        QVERIFY(lines.State() == TDataSetState::dsInsert);
        QCOMPARE(lines.FieldByName(QStringLiteral("Ord")).AsInteger(), 101);
        QCOMPARE(lines.FieldByName(QStringLiteral("Kam")).AsFloat(), 6.0);
        QCOMPARE(lines.FieldByName(QStringLiteral("Item")).AsString(), QStringLiteral("A1"));
        QCOMPARE(lines.FieldByName(QStringLiteral("Prc")).AsFloat(), 20.0);
        QCOMPARE(lines.FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("M1"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet WHERE Tm='NEW'")).toInt(), 0);
        lines.Cancel();

        picks = {402, 101, 401};
        QTest::mouseClick(form.SpeedButton10, Qt::LeftButton);
        QVERIFY(lines.State() == TDataSetState::dsBrowse);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Ord::text||':'||Kam||':'||Prc, ',' ORDER BY Ln) "
                                            "FROM nuk.TmDet WHERE Tm='NEW'"))
                     .toString(),
                 QStringLiteral("402:1:7,101:6:20,401:2:90"));
        QVERIFY(form.LinesPanel->isEnabled());

        // Ctrl+A in the dialog picks every listed line.
        TCopyOrder d(*m_dm);
        d.Pr = QStringLiteral("P1");
        d.Spk = 7;
        d.FormShow();
        d.SetMode(TCopyOrder::AllLines);
        d.SetStatus(TCopyOrder::All);
        d.RefreshZudevu();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::keyClick(&d, Qt::Key_Control);
        QTest::keyClick(&d, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(d.Picked().size(), d.Zudevu->RecordCount());
    }
};

QTEST_MAIN(tst_CopyOrder)
#include "tst_CopyOrder.moc"
