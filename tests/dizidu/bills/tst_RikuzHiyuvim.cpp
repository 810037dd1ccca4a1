// The charges summary: what is charged (forced values over the smaller-of
// rule, the charge factor on every price), which delivery lines stand on
// their own, whether the charged contract's latest bill holds a line, and
// the month range and its "all work months" choice.
//
// Fixture: contract S of P1 charged by supplier 7 (factor 2): invoice H1
// (work month 2/24) with a plain, a forced and a delivery-billing line;
// delivery note T1 (January 2024) with the invoiced line and one of its
// own; S has bills 1 and 2.
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/RikuzHiyuvim.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include <QRadioButton>
#include "ui/controls/NukListBoxNoDb.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

class tst_RikuzHiyuvim : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Reference=total (huyav) of every listed line, in reference order.
    QString lines(TRikuzHiyuvim &w)
    {
        QStringList out;
        TQuery &q = *w.List();
        QMap<QString, QString> sorted;
        for (q.First(); !q.Eof(); q.Next())
            sorted.insert(q.FieldByName(QStringLiteral("Asmahta")).AsString() + QLatin1Char('/')
                              + q.FieldByName(QStringLiteral("Teur")).AsString(),
                          QString::number(q.FieldByName(QStringLiteral("Tot")).AsFloat()) + QLatin1Char('(')
                              + QString::number(q.FieldByName(QStringLiteral("Huyav")).AsInteger()) + QLatin1Char(')'));
        for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
            out << it.key() + QLatin1Char('=') + it.value();
        return out.join(QLatin1Char(','));
    }

    // The box's text selected as the keyboard does it (Ctrl pressed first).
    static void selectAll(QWidget *box)
    {
        box->setFocus();
        QTest::keyPress(box, Qt::Key_Control);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyRelease(box, Qt::Key_Control);
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BillsTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Hoz_KblCode,Sug,Status) VALUES "
                                  "('P1','S',0,'Site works','Builder',-1001,2,2)"));
        m_db->exec(QStringLiteral("UPDATE Setup SET HiyuvKblFac=2"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Supplier')"));
        m_db->exec(QStringLiteral("INSERT INTO Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('P1',7,'H1','2024-02-01','2024-02-15')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO HmDet (Pr,Spk,Hm,Ln,Teur,Kam,KamMugash,Prc,PrcMugash,ForcedKam,ForcedPrc,TprLeHiyuv,Tm,TmLn) VALUES "
            "('P1',7,'H1',1,'smaller of each',10,8,5,6,NULL,NULL,'S',NULL,NULL),"
            "('P1',7,'H1',2,'forced',10,8,5,6,3,7,'S',NULL,NULL),"
            "('P1',7,'H1',3,'bills a delivery line',4,4,10,10,NULL,NULL,'S','T1',1)"));
        m_db->exec(QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2024-01-20')"));
        m_db->exec(QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Teur,Kam,Prc,TprLeHiyuv) VALUES "
                                  "('P1',7,'T1',1,'invoiced',4,10,'S'),('P1',7,'T1',2,'not invoiced',2,3,'S')"));
        // Bill 1 froze the plain line and the delivery line; the latest
        // bill 2 froze only the forced line.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','S',1,'2024-02-15',1),"
                                  "('P1','S',2,'2024-03-15',1)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH_HiyuvKbl (IsTm,Pr,Tpr,Num,Spk,Hm,Ln) VALUES (0,'P1','S',1,7,'H1',1),"
                                  "(1,'P1','S',1,7,'T1',2),(0,'P1','S',2,7,'H1',2)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("S")));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Opened from the menu: maximised and modal, so the window behind
    // cannot open it a second time while it waits.
    void openedModal()
    {
        bool modal = false, maximised = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TRikuzHiyuvim *>(w); form && form->isVisible()) {
                    modal = QApplication::activeModalWidget() == form;
                    maximised = form->isMaximized();
                    form->reject();
                }
        });
        watch.start(10);
        ShowChargesSummary(*m_dm, true);
        QVERIFY(modal);
        QVERIFY(maximised);
    }

    // Forced quantity and price win (3 × 7×2), the smaller-of rule
    // otherwise (8 × 5×2); the delivery line billed by an invoice line
    // shows only as that line; "charged" means in the latest bill 2 only.
    void chargedLines_data()
    {
        QTest::addColumn<bool>("contractMode");
        QTest::addColumn<int>("huyav");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<double>("total");
        const QString all = QStringLiteral("H1/bills a delivery line=80(0),H1/forced=42(1),H1/smaller of each=80(0),"
                                           "T1/not invoiced=12(0)");
        QTest::newRow("contract, all") << true << int(TRikuzHiyuvim::All) << all << 214.0;
        QTest::newRow("all projects, all") << false << int(TRikuzHiyuvim::All) << all << 214.0;
        QTest::newRow("charged in the latest bill") << true << int(TRikuzHiyuvim::Yes) << QStringLiteral("H1/forced=42(1)")
                                                    << 42.0;
        QTest::newRow("not charged") << true << int(TRikuzHiyuvim::No)
                                     << QStringLiteral("H1/bills a delivery line=80(0),H1/smaller of each=80(0),"
                                                       "T1/not invoiced=12(0)")
                                     << 172.0;
    }
    void chargedLines()
    {
        QFETCH(bool, contractMode);
        QFETCH(int, huyav);
        QFETCH(QString, expected);
        QFETCH(double, total);
        TRikuzHiyuvim w(*m_dm, contractMode);
        w.MonthRange = false;
        w.Huyav = TRikuzHiyuvim::Charged(huyav);
        w.RefreshCharges();
        QCOMPARE(lines(w), expected);
        QCOMPARE(w.Total(), total);
        QCOMPARE(w.EditTotal->text(), QLocale(QLocale::English).toString(total, 'f', 0));
        // The printed listing totals the total column, named by its place
        // in the grid (a field name there totals nothing).
        QCOMPARE(w.NukGrid1->Columns(w.TotalsColumns().toInt()).FieldName, QStringLiteral("Tot"));
        QCOMPARE(w.GroupBoxMehuyav->isVisibleTo(&w), !contractMode);
    }

    // The month range: invoices by their work month, delivery notes by the
    // 15th of their month; "all work months" adds no condition.
    void monthRange_data()
    {
        QTest::addColumn<bool>("range");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("references");
        QTest::newRow("all work months") << false << QDate(2030, 1, 15) << QDate(2030, 1, 15) << QStringLiteral("H1,H1,H1,T1");
        QTest::newRow("January only") << true << QDate(2024, 1, 15) << QDate(2024, 1, 15) << QStringLiteral("T1");
        QTest::newRow("February only") << true << QDate(2024, 2, 15) << QDate(2024, 2, 15) << QStringLiteral("H1,H1,H1");
        QTest::newRow("a later year") << true << QDate(2030, 1, 15) << QDate(2030, 12, 15) << QString();
    }
    void monthRange()
    {
        QFETCH(bool, range);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, references);
        TRikuzHiyuvim w(*m_dm, true);
        w.MonthRange = range;
        w.Mon1 = from;
        w.Mon2 = to;
        w.RefreshCharges();
        QStringList refs;
        TQuery &q = *w.List();
        for (q.First(); !q.Eof(); q.Next())
            refs << q.FieldByName(QStringLiteral("Asmahta")).AsString();
        refs.sort();
        QCOMPARE(refs.join(QLatin1Char(',')), references);
    }

    // A supplier's name typed as the reference of an outside filter never
    // reaches the statement as text: it is bound.
    // The pick lists: "<All>" first, then the choices; a choice typed into
    // a list narrows the summary; the contracts follow the chosen project.
    void pickLists()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (8,'Other supplier')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk) VALUES (7),(8)"));
        TRikuzHiyuvim w(*m_dm, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The box and its words stand at the right edge of the row.
        QTest::mouseClick(w.RadioAllMonths, Qt::LeftButton, Qt::NoModifier,
                          QPoint(w.RadioAllMonths->width() - 8, w.RadioAllMonths->height() / 2));
        QVERIFY(w.RadioAllMonths->isChecked());
        QTRY_COMPARE(w.Total(), 214.0);
        const auto rows = [](TNukListBoxNoDb *box) {
            QStringList out;
            TDataSet &list = *box->LookupDataset();
            for (list.First(); !list.Eof(); list.Next())
                out << list.FieldByName(box->LookupTeur).AsString();
            return out;
        };
        QCOMPARE(rows(w.NukListBoxKablanim), (QStringList{"<כולם>", "Supplier", "Other supplier"}));
        QCOMPARE(rows(w.NukListBoxTpr), QStringList{"<כולם>"});

        selectAll(w.NukListBoxKablanim);
        QTest::keyClicks(w.NukListBoxKablanim, QStringLiteral("Oth"));
        QTest::keyClick(w.NukListBoxKablanim, Qt::Key_Return);
        QTRY_COMPARE(w.Spk.toInt(), 8);
        QCOMPARE(w.Total(), 0.0);

        selectAll(w.NukListBoxPr);
        QTest::keyClicks(w.NukListBoxPr, QStringLiteral("Tow"));
        QTest::keyClick(w.NukListBoxPr, Qt::Key_Return);
        QTRY_COMPARE(w.Pr.toString(), QStringLiteral("P1"));
        QCOMPARE(rows(w.NukListBoxTpr), (QStringList{"<כולם>", "Site works"}));
    }

    void boundFilters()
    {
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P''2','Other',1,0)"));
        TRikuzHiyuvim w(*m_dm, false);
        w.MonthRange = false;
        w.Pr = QStringLiteral("P'2");
        w.RefreshCharges();
        QCOMPARE(lines(w), QString());
        w.Pr = QStringLiteral("P1");
        w.Tpr = QStringLiteral("S");
        w.Spk = 7;
        w.RefreshCharges();
        QCOMPARE(w.Total(), 214.0);
    }
};

QTEST_MAIN(tst_RikuzHiyuvim)
#include "tst_RikuzHiyuvim.moc"
