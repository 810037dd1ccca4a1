// Supplier-order production on a small case worked by hand: which lines
// may be produced, the total of a selection, one run writing one run row,
// one supplier order per (project, supplier) and the stamps of every line,
// both numbering settings, and nothing written when the run fails or its
// lines were produced meanwhile.
#include "zudevu/DM.h"
#include "zudevu/HafakaForm.h"
#include "zudevu/ZudevuQuery.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"
#include "platform/db/Field.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/OrderRep.h"
#include "platform/report/QRPrinter.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using Zudevu::THafakaForm;
using Zudevu::THafakaForm2;

namespace {

// Ord, project, supplier, quantity, price; approved twice, new.
struct TLine
{
    int ord;
    const char *pr;
    int spk;
    double kam, prc;
};
// Lines 1 and 2 share (P1, 10); the other three pairs have one line each.
const TLine kLines[] = {
    {1, "P1", 10, 3, 411.5}, {2, "P1", 10, 2, 5}, {3, "P2", 10, 1, 100}, {4, "P1", 20, 4, 2.25}, {5, "P2", 20, 10, 1},
};

using TOrdMap = QMap<int, int>;

} // namespace

class tst_HafakaForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

    QStringList orders(const QString &where = QStringLiteral("TRUE"))
    {
        QStringList out;
        QSqlQuery q = m_db->exec(
            QStringLiteral("SELECT Pr,Spk,Num,Hafaka,HufakBy FROM nuk.SpkZudevu WHERE %1 ORDER BY Num,Pr,Spk").arg(where));
        while (q.next())
            out << QStringLiteral("%1/%2/%3 run %4 by %5")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString());
        return out;
    }
    QMap<int, int> lineOrders()
    {
        QMap<int, int> out;
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Ord,SpkOrder FROM nuk.Zudevu WHERE SpkOrder IS NOT NULL"));
        while (q.next())
            out.insert(q.value(0).toInt(), q.value(1).toInt());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_ui.user = QStringLiteral("dana");
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Mall',1,0);"
                                  "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton'),(20,'Iron')"));
        for (const TLine &l : kLines)
            m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud,ItemSpkTeur) "
                                      "VALUES (%1,'%2',%3,%4,%5,1,1,'x')")
                           .arg(l.ord)
                           .arg(QLatin1String(l.pr))
                           .arg(l.spk)
                           .arg(l.kam)
                           .arg(l.prc));
        // The four exclusions, and a line already ordered or received.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud,Degem,SpkOrder) VALUES "
            "(6,'P1',10,1,1,0,1,NULL,NULL),(7,'P1',10,1,1,1,0,NULL,NULL),(8,'P1',10,1,NULL,1,1,NULL,NULL),"
            "(9,'P1',10,1,1,1,1,'M',NULL),(10,'P1',10,1,1,1,1,NULL,7),(11,'P2',20,1,1,1,1,NULL,NULL);"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P2',20,'T1',1,11,1);"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) SELECT 'P1',10,g FROM generate_series(1,7) g"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The list holds only new lines approved twice with price and supplier,
    // by supplier, project and number, latest first; the total of a
    // selection needs two lines.
    void selection()
    {
        THafakaForm form(*m_dm);
        form.BuildSelection();
        QList<int> ords;
        TDataSet &ds = *m_dm->Tb_Zudevu;
        for (ds.First(); !ds.Eof(); ds.Next())
            ords << int(ds.FieldByName(QStringLiteral("Ord")).AsInteger());
        QCOMPARE(ords, (QList<int>{5, 4, 3, 2, 1}));
        form.ChosenPr = QStringLiteral("P1");
        form.ChosenSpk = 10;
        form.BuildSelection();
        QCOMPARE(ds.RecordCount(), 2);
        // 3 × 411.5 + 2 × 5 = 1,244.5, shown without decimals.
        QCOMPARE(form.SelectionTotalText({1, 2}), QStringLiteral("1,245"));
        QCOMPARE(form.SelectionTotalText({1}), QString());
    }

    void numbering_data()
    {
        QTest::addColumn<QString>("format"); // SpkOrderFormat
        QTest::addColumn<TOrdMap>("expected");
        // Per pair: (P1,10) has 1..7 → 8; the other pairs start at 1.
        const TOrdMap perPair{{1, 8}, {2, 8}, {3, 1}, {4, 1}, {5, 1}, {10, 7}};
        QTest::newRow("0: per pair") << "0" << perPair;
        QTest::newRow("null: per pair") << "NULL" << perPair;
        QTest::newRow("5: per pair") << "5" << perPair;
        // Running from 120: supplier then project, descending.
        QTest::newRow("1: running") << "1" << TOrdMap{{5, 121}, {4, 122}, {3, 123}, {1, 124}, {2, 124}, {10, 7}};
    }
    void numbering()
    {
        QFETCH(QString, format);
        QFETCH(TOrdMap, expected);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET SpkOrderFormat=%1").arg(format));
        if (format == QLatin1String("1"))
            m_db->exec(QStringLiteral("INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) VALUES ('P9',99,120)"));
        THafakaForm form(*m_dm);
        QCOMPARE(form.Produce({1, 2, 3, 4, 5}), 1);
        QCOMPARE(form.LastHafaka, 1);
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(lineOrders(), expected);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevuHafakot")).toInt(), 1);
        QCOMPARE(orders(QStringLiteral("Hafaka=1")).size(), 4);
        QCOMPARE(orders(QStringLiteral("Hafaka=1 AND HufakBy='dana'")).size(), 4);
        // Every line carries its order's date and producer.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Zudevu a JOIN nuk.SpkZudevu s ON "
                                            "(a.Pr=s.Pr AND a.Spk=s.Spk AND a.SpkOrder=s.Num) WHERE s.Hafaka=1 "
                                            "AND a.TarOrder=s.Tar AND a.HufakBy='dana'"))
                     .toInt(),
                 5);
        // The next run is number 2.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud) "
                                  "VALUES (12,'P2',10,1,1,1,1)"));
        QCOMPARE(form.Produce({12}), 2);
    }

    // A number another session holds (its order not written yet) is never
    // handed out again, under either numbering.
    void numbersHeldByAnotherSession_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("keys"); // of the number the other session holds
        QTest::addColumn<TOrdMap>("expected");
        QTest::newRow("per pair, (P1,10) 8 held") << "0" << "Pr,Spk" << TOrdMap{{1, 9}, {2, 9}, {3, 1}, {4, 1}, {5, 1}, {10, 7}};
        QTest::newRow("running, 121 held") << "1" << "" << TOrdMap{{5, 122}, {4, 123}, {3, 124}, {1, 125}, {2, 125}, {10, 7}};
    }
    void numbersHeldByAnotherSession()
    {
        QFETCH(QString, format);
        QFETCH(QString, keys);
        QFETCH(TOrdMap, expected);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET SpkOrderFormat=%1").arg(format));
        m_db->exec(QStringLiteral("INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) VALUES ('P9',99,120)"));
        DbConnection other(QStringLiteral("OtherUser"));
        other.setConnectionString(
            QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
                .arg(m_db->server().socketDir)
                .arg(m_db->server().port)
                .arg(m_db->name(), LocalServer::superUser()));
        other.open();
        {
            TNukTable theirs;
            theirs.CachedConnection = &other;
            theirs.SetTableName(QStringLiteral("SpkZudevu"));
            theirs.SetWhereFilter(QStringLiteral("Pr='P1' AND Spk=10"));
            theirs.Open();
            QCOMPARE(NextFieldNumber(theirs, QStringLiteral("Num"), keys), qint64(keys.isEmpty() ? 121 : 8));
            THafakaForm form(*m_dm);
            QCOMPARE(form.Produce({1, 2, 3, 4, 5}), 1);
            QCOMPARE(m_ui.errors, QStringList());
            QCOMPARE(lineOrders(), expected);
        }
        other.close();
    }

    // A failure while writing leaves every table as it was, and says so.
    void failureWritesNothing()
    {
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.fail_stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.Ord=5 THEN RAISE EXCEPTION 'stamp refused'; END IF; RETURN NEW; END $$;"
            "CREATE TRIGGER fail_stamp BEFORE UPDATE ON nuk.Zudevu FOR EACH ROW EXECUTE FUNCTION nuk.fail_stamp()"));
        THafakaForm form(*m_dm);
        QCOMPARE(form.Produce({1, 2, 3, 4, 5}), 0);
        QCOMPARE(m_ui.errors.size(), 1);
        QVERIFY2(m_ui.errors.first().contains(QLatin1String("stamp refused")), qPrintable(m_ui.errors.first()));
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevuHafakot")).toInt(), 0);
        QCOMPARE(orders().size(), 7);
        QCOMPARE(lineOrders(), (QMap<int, int>{{10, 7}}));
    }

    // A second run on a stale selection is refused, naming the line, and
    // writes nothing; a line that never could be produced is refused too.
    void staleSelectionRefused_data()
    {
        QTest::addColumn<QList<int>>("second");
        QTest::addColumn<QString>("named");
        QTest::newRow("same lines again") << QList<int>{3, 1} << "3";
        QTest::newRow("one produced among new ones") << QList<int>{4, 2} << "2";
        QTest::newRow("not approved") << QList<int>{6} << "6";
        QTest::newRow("deleted") << QList<int>{99} << "99";
    }
    void staleSelectionRefused()
    {
        QFETCH(QList<int>, second);
        QFETCH(QString, named);
        THafakaForm first(*m_dm), other(*m_dm);
        QCOMPARE(first.Produce({1, 2, 3}), 1);
        const QStringList before = orders();
        QCOMPARE(other.Produce(second), 0);
        QCOMPARE(m_ui.errors.size(), 1);
        QVERIFY2(m_ui.errors.first().contains(QStringLiteral("הדרישה %1 ").arg(named)), qPrintable(m_ui.errors.first()));
        QCOMPARE(orders(), before);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevuHafakot")).toInt(), 1);
        QCOMPARE(lineOrders(), (QMap<int, int>{{1, 8}, {2, 8}, {3, 1}, {10, 7}}));
    }

    // In the window: select all, confirm, the review shows the run's four
    // orders with their lines; its print holds a page per order, "סגור"
    // closes both.
    void windowRun()
    {
        THafakaForm form(*m_dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.NukGrid2->model()->rowCount(), 5);
        // The latest line first, named by its supplier and project.
        QCOMPARE(m_dm->Tb_Zudevu->FieldByName(QStringLiteral("LookSpk")).DisplayText(), QStringLiteral("Iron"));
        QCOMPARE(m_dm->Tb_Zudevu->FieldByName(QStringLiteral("LookPr")).DisplayText(), QStringLiteral("Mall"));
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QCOMPARE(form.Edit1->text(), QStringLiteral("1,364"));
        QTimer::singleShot(0, &form, [&form, this] {
            QVERIFY(form.Review->isVisible());
            QCOMPARE(form.Review->NukGrid1->model()->rowCount(), 4);
            // The orders name their supplier and project.
            TDataSet &orders = *form.tb_SpkZudevu;
            QStringList named;
            for (orders.First(); !orders.Eof(); orders.Next())
                named << orders.FieldByName(QStringLiteral("Spk")).DisplayText() + QLatin1Char('/')
                             + orders.FieldByName(QStringLiteral("Pr")).DisplayText();
            QVERIFY2(named.contains(QStringLiteral("Iron/Mall")), qPrintable(named.join(QLatin1Char(','))));
            QVERIFY(form.Review->SpeedButton7->isEnabled());
            auto rep = form.Review->MakeRunReport(form.LastHafaka);
            rep->Prepare();
            QCOMPARE(rep->QRPrinter()->PageCount(), 4);
            QCOMPARE(m_dm->Tb_Zudevu->RecordCount() > 0, true);
            QTest::mouseClick(form.Review->SpeedButton6, Qt::LeftButton);
        });
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(lineOrders().size(), 6);
    }

    // The review's print, found from the window's print entries, on the
    // run's orders of 9-digit and negative amounts, the longest item codes
    // and long names: each amount, date and code prints whole, on one line
    // inside its cell and read back from the PDF, and every total is the
    // sum of its rows. The production window offers no other print.
    void reviewPrintsValuesWhole()
    {
        m_db->exec(QStringLiteral(
            "UPDATE dbkbl.Spk SET Name='Beton Ready-mix Supplies of the Northern District' WHERE Spk=10;"
            "UPDATE nuk.Zudevu SET ItemSpk='01.01.01.00'||(19+Ord),"
            "ItemSpkTeur='Ready-mix concrete B-30 pumped to upper floors, additives',ItemSpkYm='m3' WHERE Ord<=5;"
            "UPDATE nuk.Zudevu SET Kam=250,Prc=1250000.5 WHERE Ord=1;"
            "UPDATE nuk.Zudevu SET Kam=3,Prc=-3000000 WHERE Ord=2;"
            "UPDATE nuk.Zudevu SET Kam=1,Prc=123456789.12 WHERE Ord=4"));
        THafakaForm form(*m_dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        PrintEntryWalk walk;
        QStringList unwalked;
        bool reviewed = false;
        QTimer::singleShot(0, &form, [&] {
            THafakaForm2 &review = *form.Review;
            walk.RunEveryEntryOf(&review);
            unwalked = walk.Unwalked(&review, {});
            reviewed = true;
            QTest::mouseClick(review.SpeedButton6, Qt::LeftButton);
        });
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(reviewed);
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        unwalked = walk.Unwalked(&form, {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        QCOMPARE(int(walk.Printouts()), 1);
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        QVERIFY2(walk.otherTotals.isEmpty(), qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        // One total per order of the run.
        QCOMPARE(walk.totalsChecked, 4);
        const QString text = PdfTextOf(walk.Kept().front().pages);
        if (!text.isEmpty())
            for (const char *value : {"01.01.01.0020", "01.01.01.0023", "312,500,125"})
                QVERIFY2(text.contains(QLatin1String(value)), value);
    }

    // A remark typed into an order of the review is written whichever way
    // the user leaves: "חזור" or "סגור" with the cell still open.
    void reviewRemarkWritten_data()
    {
        QTest::addColumn<bool>("back");
        QTest::newRow("חזור") << true;
        QTest::newRow("סגור") << false;
    }
    void reviewRemarkWritten()
    {
        QFETCH(bool, back);
        THafakaForm form(*m_dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QString key;
        QTimer::singleShot(0, &form, [&form, &key, back] {
            THafakaForm2 &review = *form.Review;
            TDataSet &orders = *form.tb_SpkZudevu;
            key = QStringLiteral("Pr='%1' AND Spk=%2 AND Num=%3")
                      .arg(orders.FieldByName(QStringLiteral("Pr")).AsString())
                      .arg(orders.FieldByName(QStringLiteral("Spk")).AsInteger())
                      .arg(orders.FieldByName(QStringLiteral("Num")).AsInteger());
            TNukGrid &grid = *review.NukGrid1;
            QApplication::setActiveWindow(&review);
            grid.setFocus();
            grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("Rem"))->Index());
            // F2 opens the cell, as a user does to write a remark.
            QTest::keyClick(&grid, Qt::Key_F2);
            for (const QChar c : QStringLiteral("call first"))
                QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, QString(c));
            QTest::mouseClick(back ? review.SpeedButton1 : review.SpeedButton6, Qt::LeftButton);
        });
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(!key.isEmpty());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.SpkZudevu WHERE ") + key).toString(),
                 QStringLiteral("call first"));
    }

    // What the user sees in the list: the portal column's title tells when
    // its orders leave; marked lines white on navy, the others black on
    // white; the pop-up's "עדכון הערה" asks for the line's remark, offers
    // the present one, writes the answer and writes nothing on Cancel.
    void hintsColoursAndRemark()
    {
        THafakaForm form(*m_dm);
        form.resize(1200, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TNukGrid &grid = *form.NukGrid2;
        QHeaderView *header = grid.horizontalHeader();
        const int portal = grid.ColumnByField(QStringLiteral("IsPortal"))->Index();
        const QPoint title(header->sectionViewportPosition(portal) + header->sectionSize(portal) / 2, header->height() / 2);
        QTest::mouseMove(header->viewport(), title);
        QCOMPARE(header->toolTip(), QStringLiteral("הזמנות פורטל נשלחות אוטומטית לאחר 10 דקות"));

        // Mark the second row only.
        TDataSet &ds = *m_dm->Tb_Zudevu;
        ds.First();
        ds.Next();
        grid.SelectCurrentRow();
        ds.First();
        grid.viewport()->update();
        QApplication::processEvents();
        const QImage shot = grid.viewport()->grab().toImage();
        const auto at = [&](int row) {
            const QRect cell = grid.visualRect(grid.model()->index(row, 4));
            return shot.pixelColor(cell.left() + 2, cell.top() + 2);
        };
        QCOMPARE(at(1), QColor(0, 0, 0x80));
        QCOMPARE(at(2), QColor(Qt::white));

        // The remark of the current line (Ord 5).
        QVERIFY(ds.Locate(QStringLiteral("Ord"), 5));
        m_db->exec(QStringLiteral("UPDATE nuk.Zudevu SET Rem='old' WHERE Ord=5"));
        ds.Close();
        ds.Open();
        QVERIFY(ds.Locate(QStringLiteral("Ord"), 5));
        QString offered;
        bool ok = false;
        form.AskRemark = [&](QString &remark) {
            offered = remark;
            remark = QStringLiteral("deliver at gate 2, call before");
            return ok;
        };
        QAction *item = form.PopupMenu1->actions().value(0);
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("עדכון הערה"));
        item->trigger();
        QCOMPARE(offered, QStringLiteral("old"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.Zudevu WHERE Ord=5")).toString(), QStringLiteral("old"));
        ok = true;
        item->trigger();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.Zudevu WHERE Ord=5")).toString(),
                 QStringLiteral("deliver at gate 2, call before"));
        QCOMPARE(ds.FieldByName(QStringLiteral("Ord")).AsInteger(), 5);
        form.reject();
    }
};

QTEST_MAIN(tst_HafakaForm)
#include "tst_HafakaForm.moc"
