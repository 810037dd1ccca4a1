// The reconciliation of supplier invoices with contractors' bills and
// advances, over the real schemas: line amounts, bill increments, payment
// terms, the report's type, groupings, month grouping of the payment dates,
// and a contract whose total is 0.
#include "ToolsTestModule.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/tools/HatamotForm.h"
#include "platform/base/NukError.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <QTest>

// Loads small fixtures into the test schemas, runs the reconciliation on them and compares the
// outcome with expected text. Most cases go through report(), which stages the data, asks for the
// payment dates, builds the result query from both and turns its rows into one string. The window
// test drives the real form with mouse clicks and reads titles, totals and labels back from its
// controls. Every test function and every data row starts from the projects, suppliers and
// contracts that init() inserts, so an expected amount can be worked out from init() and the row's
// own fixture.
class tst_HatamotForm : public QObject
{
    Q_OBJECT
private:
    // Replaced in init() and dropped in cleanup(), so no inserted row outlives its test or data
    // row.
    std::unique_ptr<ToolsTestModule> m_m;

    // The report as text: per row "name:MonHm/MiztaberHm/MonHH/MiztaberHH",
    // then each payment-date column "label=sum"; rows by "; ".
    QString report(const THatamotFilter &f, QStringList *leftOut = nullptr)
    {
        TDatabase *db = m_m->dm->DB;
        QStringList out;
        try {
            // Has to come first: PaymentDates below gets only the connection and the month flag,
            // not the filter, so it depends on what this call left in the session.
            const QStringList left = THatamotForm::Stage(db, f);
            if (leftOut)
                *leftOut = left;
            // The same list goes into both the row query and the totals query, which keeps their
            // date columns identical.
            const QList<QDate> dates = THatamotForm::PaymentDates(db, f.byMonth);
            auto q = NewSpeedQuery(db);
            q->SQL = THatamotForm::ResultSql(f, dates, false);
            // A null prints as "-" so that an empty cell stays distinct from a real 0.
            // QString::number keeps six significant digits by default, so fixture amounts should
            // stay below 1,000,000 to print in full.
            const auto num = [&](const char *field) {
                const TNukVariant &v = q->FieldByName(QLatin1String(field));
                return v.IsNull() ? QStringLiteral("-") : QString::number(v.AsFloat());
            };
            // Rows are kept in the order the query returns them, so the expected texts also pin
            // down its sorting.
            for (q->Open(); !q->Eof(); q->Next()) {
                // Only the grouping by space reads TeurSp. The grouping by project still uses
                // SpkName, which then holds the project's name.
                QString row = q->FieldByName(QLatin1String(f.grouping == 2 ? "TeurSp" : "SpkName")).AsString()
                              + QLatin1Char(':') + num("MonHm") + QLatin1Char('/') + num("MiztaberHm") + QLatin1Char('/')
                              + num("MonHH") + QLatin1Char('/') + num("MiztaberHH");
                for (const QDate &d : dates) {
                    // Date columns are named after their day, so 10 April 2025 is read from
                    // D_20250410. Dates on which the row has no amount are null and are skipped.
                    const QString field = QStringLiteral("D_") + d.toString(QStringLiteral("yyyyMMdd"));
                    if (!q->FieldByName(field).IsNull())
                        row += QLatin1Char(',') + THatamotForm::DateLabel(d, f.byMonth) + QLatin1Char('=')
                               + num(qPrintable(field));
                }
                out << row;
            }
            // The totals row sums the same columns over every row.
            auto t = NewSpeedQuery(db);
            // The last argument switches ResultSql from the detailed rows to the totals row.
            t->SQL = THatamotForm::ResultSql(f, dates, true);
            t->Open();
            double shk = 0;
            // The loop above left q at its end, and this one relies on Open starting again at the
            // first row. If it didn't, shk would stay 0 and the marker below would appear.
            for (q->Open(); !q->Eof(); q->Next())
                shk += q->FieldByName(QStringLiteral("Shk")).AsFloat();
            // The marker is added as one more row, so a mismatch breaks the comparison in
            // whichever test called report(). With no rows shk is 0, and the totals row must read
            // as 0 too for the text to stay empty.
            if (qAbs(t->FieldByName(QStringLiteral("Shk")).AsFloat() - shk) > 1e-6)
                out << QStringLiteral("<totals differ>");
        } catch (const NukError &e) {
            // Returned as text, so the failed comparison shows the database message instead of an
            // exception leaving the test slot.
            return QStringLiteral("<error> ") + e.message();
        }
        return out.join(QStringLiteral("; "));
    }

private Q_SLOTS:
    void init()
    {
        // window() compares Hebrew column titles, so the language is set before any form is built.
        HebrewInterface = true;
        m_m = std::make_unique<ToolsTestModule>();
        TestDatabase &db = *m_m->db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),"
                               "('P2','Mall',1,0)"));
        // Each code has one role in the fixtures: 7 issues the invoices, 8 is the contractor of
        // contract E and 9 the client of contract I. The name in a result row therefore tells
        // where its amount came from.
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Steel'),(8,'Builder'),(9,'Buyer')"));
        // E: an expense contract of contractor 8; I: an income contract.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Adish,Hoz_KblCode,Tkz) VALUES "
                               "('P1','E',0,'Frame',2,0,0,8,1000),('P1','I',0,'Sales',1,0,0,9,1000)"));
    }
    void cleanup() { m_m.reset(); }

    // In these rows kind is 0 for expenses, 1 for income and 2 for both; grouping is 0 by supplier
    // or contractor, 1 by project and 2 by space.
    void reconciliation_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("grouping");
        QTest::addColumn<bool>("byMonth");
        QTest::addColumn<QString>("expected");
        // The two quantities are 10 and 8 and the two prices 5 and 6, so each minimum comes from a
        // different pair and a mix-up would change the result.
        const QString invoice = QStringLiteral(
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,WorkMom,MoedTash,WasMovedToHH) VALUES "
            "('P1',7,'H1','2025-03-15','2025-04-10',0);"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Sp,Mash,Kam,KamMugash,Prc,PrcMugash) VALUES "
            "('P1',7,'H1',1,'S1','M1',10,8,5,6)");
        // Bill 1 (February) 1,000; bill 2 (March) 1,600 of resource M1.
        const QString bills = QStringLiteral(
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MoedTash,MovedToHH) VALUES "
            "('P1','E',1,'2025-02-15','2025-03-10',0),('P1','E',2,'2025-03-15','2025-04-10',0);"
            "INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Mash,Sp,TotTashVal) VALUES "
            "('P1','E',1,'M1','S1',1000),('P1','E',2,'M1','S1',1600)");
        // min(10, 8) × min(5, 6) = 8 × 5 = 40. The invoice belongs to March, the last month of the
        // filter, so it counts both in the month and in the running sum; the bill columns stay
        // null.
        QTest::newRow("invoice line: smaller quantity and price") << invoice << 0 << 0 << false
                                                                  << "Steel:40/40/-/-,10/04/2025=40";
        // Bill values are cumulative: March adds 1,600 - 1,000 = 600, while the running sum is
        // 1,600. Each payment date gets the increment of its own bill.
        QTest::newRow("bill increments") << bills << 0 << 0 << false
                                         << "Builder:-/-/600/1600,10/03/2025=1000,10/04/2025=600";
        // M2 first appears in bill 2 and counts in full, +300; M3 is only in bill 1 and counts as
        // -200 in bill 2. March is therefore 600 + 300 - 200 = 700, bill 1 is 1,000 + 200 = 1,200,
        // and the running sum is 1,900.
        QTest::newRow("no previous row: the whole value; missing now: minus the previous")
            << bills + QStringLiteral(";INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Mash,Sp,TotTashVal) VALUES "
                                      "('P1','E',2,'M2','S1',300),('P1','E',1,'M3','S1',200)")
            << 0 << 0 << false << "Builder:-/-/700/1900,10/03/2025=1200,10/04/2025=700";
        QTest::newRow("second date without a share: 60 % and 100 %")
            << QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MoedTash,MoedTash2,TTS_Ahuz,MovedToHH) VALUES "
                              "('P1','E',1,'2025-03-15','2025-04-10','2025-05-10',60,0);"
                              "INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Mash,Sp,TotTashVal) VALUES "
                              "('P1','E',1,'M1','S1',1000)")
            << 0 << 0 << false << "Builder:-/-/1600/1600,10/04/2025=600,10/05/2025=1000";
        // Starts with a semicolon because it is appended to other statements; the runner skips the
        // empty parts that doubled separators produce.
        const QString incomeBill = QStringLiteral(
            ";INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MoedTash,MovedToHH) VALUES "
            "('P1','I',1,'2025-03-15','2025-04-10',0);"
            "INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Mash,Sp,TotTashVal) VALUES ('P1','I',1,'M1','S1',500)");
        // The invoice and both bills of E are loaded as well, so this fails if any expense slips
        // into the income report.
        QTest::newRow("income: invoices dropped") << invoice + QLatin1Char(';') + bills + incomeBill << 1 << 0 << false
                                                  << "Buyer:-/-/500/500,10/04/2025=500";
        // With both kinds in one report expenses turn negative in every column, the date columns
        // included, while income keeps its sign.
        QTest::newRow("all: invoices and expense bills negative")
            << invoice + QLatin1Char(';') + bills + incomeBill << 2 << 0 << false
            << "Builder:-/-/-600/-1600,10/03/2025=-1000,10/04/2025=-600; Buyer:-/-/500/500,10/04/2025=500; "
               "Steel:-40/-40/-/-,10/04/2025=-40";
        // Both bills belong to E, so setting Adish on it leaves no row at all and the expected
        // text is empty.
        QTest::newRow("an idle contract never appears")
            << bills + QStringLiteral(";UPDATE nuk.Tpr SET Adish=1 WHERE Tpr='E'") << 0 << 0 << false << "";
        // Two invoices of 10 and 20 fall due on different days of March and share one column: 10 +
        // 20 = 30, labelled with month and year only.
        QTest::newRow("3 and 20 March in one month column")
            << QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,WorkMom,MoedTash,WasMovedToHH) VALUES "
                              "('P1',7,'H1','2025-03-15','2025-03-03',0),('P1',7,'H2','2025-03-15','2025-03-20',0);"
                              "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Sp,Mash,Kam,KamMugash,Prc,PrcMugash) VALUES "
                              "('P1',7,'H1',1,'S1','M1',1,1,10,10),('P1',7,'H2',1,'S1','M1',1,1,20,20)")
            << 0 << 0 << true << "Steel:30/30/-/-,3/2025=30";
        // Invoices and bills merge into a single row. On 10/04 the invoice's 40 meets bill 2's
        // increment of 600, giving 640.
        QTest::newRow("by project: the project in the name column")
            << invoice + QLatin1Char(';') + bills << 0 << 1 << false
            << "Tower:40/40/600/1600,10/03/2025=1000,10/04/2025=640";
        // The name comes from nuk.tkzSp. Without such a row the code itself is shown, as the S1
        // and S2 rows in contractWithoutTotal() demonstrate.
        QTest::newRow("by space")
            << invoice + QStringLiteral(";INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','North')") << 0 << 2
            << false << "North:40/40/-/-,10/04/2025=40";
    }
    void reconciliation()
    {
        QFETCH(QString, fixture);
        QFETCH(int, kind);
        QFETCH(int, grouping);
        QFETCH(bool, byMonth);
        QFETCH(QString, expected);
        // The fixture is cut at every semicolon and run piece by piece, so no text value in it may
        // contain one.
        for (const QString &s : fixture.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_m->db->exec(s);
        THatamotFilter f;
        f.fromMonth = QDate(2025, 1, 15);
        // March is the month of the MonHm and MonHH columns; earlier months from fromMonth on show
        // up only in the running sums and date columns.
        f.toMonth = QDate(2025, 3, 15);
        f.kind = kind;
        f.grouping = grouping;
        f.byMonth = byMonth;
        QCOMPARE(report(f), expected);
    }

    // A contract whose total is 0 used to fail the whole run on the
    // division: its advances are left out and it is named; the other
    // contract's advance is split by its resources' shares.
    void contractWithoutTotal()
    {
        TestDatabase &db = *m_m->db;
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Adish,Hoz_KblCode,Tkz) VALUES "
                               "('P1','Z',0,'Zero',2,0,0,7,0)"));
        // E's resources add up to its total of 1,000, which makes the shares 60 % and 40 %. Z has
        // a resource row too, so only its total of 0 sets it apart.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr_Mash_Sp (Pr,Tpr,Mash,Sp,Tkz) VALUES ('P1','E','M1','S1',600),"
                               "('P1','E','M2','S2',400),('P1','Z','M1','S1',0)"));
        // Both advances are due on the same day, so if Z's 900 were counted it would land in the
        // very column that is checked.
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash,MovedToHH) VALUES "
                               "('P1','E',0,1,500,'2025-03-05',0),('P1','Z',0,1,900,'2025-03-05',0)"));
        THatamotFilter f;
        f.fromMonth = QDate(2025, 1, 15);
        f.toMonth = QDate(2025, 3, 15);
        QStringList leftOut;
        // Kind, grouping and byMonth keep the filter's defaults, which have to mean expenses by
        // contractor with single dates for this text to match.
        QCOMPARE(report(f, &leftOut), QStringLiteral("Builder:-/-/500/500,05/03/2025=500"));
        QCOMPARE(leftOut, QStringList{QStringLiteral("P1/Z")});
        f.grouping = 2;
        // 500 × 600 / 1,000 = 300 for S1 and 500 × 400 / 1,000 = 200 for S2.
        QCOMPARE(report(f), QStringLiteral("S1:-/-/300/300,05/03/2025=300; S2:-/-/200/200,05/03/2025=200"));
    }

    // The window as the user drives it: the columns and their titles, the
    // totals under the columns, another grouping, the spread hidden without
    // a new query, the months grouped, and a contract left out named under
    // the grid.
    void window()
    {
        TestDatabase &db = *m_m->db;
        db.exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,WorkMom,MoedTash,WasMovedToHH) VALUES "
                               "('P1',7,'H1','2025-03-15','2025-04-10',0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Sp,Mash,Kam,KamMugash,Prc,PrcMugash) VALUES "
                               "('P1',7,'H1',1,'S1','M1',10,8,5,6)"));
        // Due dates differ from the invoice's 10 April but stay within April, so the test sees
        // three date columns first and a single one once months are grouped.
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MoedTash,MovedToHH) VALUES "
                               "('P1','E',1,'2025-02-15','2025-04-20',0),('P1','E',2,'2025-03-15','2025-04-25',0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Mash,Sp,TotTashVal) VALUES "
                               "('P1','E',1,'M1','S1',1000),('P1','E',2,'M1','S1',1600)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Adish,Hoz_KblCode,Tkz) VALUES "
                               "('P1','Z',0,'Zero',2,0,0,7,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr_Mash_Sp (Pr,Tpr,Mash,Sp,Tkz) VALUES ('P1','Z','M1','S1',0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash,MovedToHH) VALUES "
                               "('P1','Z',0,1,900,'2025-03-05',0)"));
        m_m->stand(QStringLiteral("P1"), QStringLiteral("E"));
        THatamotForm w(*m_m->dm);
        w.FormShow();
        w.show();
        // A child widget reports isVisible() only while its window is shown, so the label checks
        // below need the window up.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.NukMonth0->SetAsDateTime(QDate(2025, 1, 15));
        w.NukMonth1->SetAsDateTime(QDate(2025, 3, 15));
        w.RunReport();
        TNukGrid &g = *w.NukGrid1;
        // Hidden columns are left out, so hiding one shows as a missing title. The grid is read
        // anew on each call, after whatever the last click changed.
        const auto titles = [&g] {
            QStringList out;
            for (int i = 0; i < g.ColumnCount(); ++i)
                if (g.Columns(i).Visible)
                    out << g.Columns(i).TitleCaption;
            return out.join(QLatin1Char('|'));
        };
        QCOMPARE(titles(), QStringLiteral("ספק/קבלן|החודש|מצטבר|החודש|מצטבר|החודש|מצטבר|10/04/2025|20/04/2025|"
                                          "25/04/2025"));
        QCOMPARE(column(*w.Query, "SpkName"), QStringLiteral("Builder,Steel"));
        // The invoice's 40 plus the bills' running value of 1,600. Z's advance of 900 is not in
        // it.
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("Shk")), QStringLiteral("1,640"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("D_20250425")), QStringLiteral("600"));
        QVERIFY(w.LeftOutLabel->isVisible());
        QVERIFY(w.LeftOutLabel->text().contains(QStringLiteral("P1/Z")));
        // Grouped by project: one row, the project's name.
        QTest::mouseClick(w.Grouping[1], Qt::LeftButton);
        // Supplier and contractor fall into one row while the total below stays the same, since
        // grouping only gathers the amounts differently.
        QCOMPARE(column(*w.Query, "SpkName"), QStringLiteral("Tower"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("Shk")), QStringLiteral("1,640"));
        // The spread hidden: the same rows, the date columns and their
        // totals gone.
        const int rows = w.Query->RecordCount();
        QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
        // The box starts out checked. A click that missed it would be caught here rather than in
        // the title comparison.
        QVERIFY(!w.CheckBox1->isChecked());
        QCOMPARE(w.Query->RecordCount(), rows);
        QCOMPARE(titles(), QStringLiteral("פרויקט|החודש|מצטבר|החודש|מצטבר|החודש|מצטבר"));
        // repaint() paints at once instead of waiting for the event loop, so the next check sees
        // the totals strip as it is after the grid was drawn.
        w.NukGrid1->viewport()->repaint();
        QVERIFY(!w.TotalsPanel->Box(QStringLiteral("D_20250425"))->isVisible());
        // Shows the date columns again; the month column checked next depends on it.
        QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
        // Months grouped: April's three dates in one column.
        QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
        QCOMPARE(titles(), QStringLiteral("פרויקט|החודש|מצטבר|החודש|מצטבר|החודש|מצטבר|4/2025"));
        // A grouped month is named after its 15th day, hence D_20250415 for a column whose dates
        // are the 10th, 20th and 25th: 40 + 1,000 + 600 = 1,640.
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("D_20250415")), QStringLiteral("1,640"));
    }
};

// The test class is declared in a .cpp file, so the .moc include below is required, and it has to
// stand after the class.
QTEST_MAIN(tst_HatamotForm)
#include "tst_HatamotForm.moc"
