// The tenant-change bills by chapter over the real schemas: the pivot's
// columns per chapter and sub-chapter present, chapter totals over the
// whole chapter, the version of the last bill, the choices, codes that are
// no plain identifiers, and the window's totals and workbook.
#include "ToolsTestModule.h"

#include "core/data/GetQuery.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/tools/DayarimHH.h"
#include "platform/base/NukError.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/GridToExcel.h"
#include "tests/support/OtherUserTransaction.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <QTest>

// Builds a small project in the test database, runs the tenant-change calculation on it and
// compares the resulting pivot as text, then checks the same figures in the window and in its
// exported workbook. A fresh module is made before each test and dropped after it, so rows changed
// by one test do not reach the next. The pivot tests go through the static calls of TDayarimHH,
// while the window tests go through CalculateAndShow. Both start from the amounts set up in init.
class tst_DayarimHH : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m_m;
    QTemporaryDir m_place;

    // Runs the statements one at a time. The text is cut at each semicolon, even one inside a
    // quoted value, so fixture values must not contain any.
    void exec(const QString &fixture)
    {
        for (const QString &s : fixture.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_m->db->exec(s);
    }
    // Per row "Tpr Num: field=value ..." over the pivot's amount columns
    // that hold a value.
    QString pivot(const std::optional<QStringList> &tpr = std::nullopt,
                  const std::optional<QStringList> &prk = std::nullopt,
                  const std::optional<QStringList> &tatPrk = std::nullopt)
    {
        // Calculate has to run first: Chapters and PivotSql are not given the chosen lists, so the
        // choice reaches them just through what Calculate left behind. An absent list means no
        // restriction, while a list that is present but empty matches nothing.
        TDatabase *db = m_m->dm->DB;
        QStringList rows;
        try {
            TDayarimHH::Calculate(db, QStringLiteral("P1"), QDate(2025, 3, 15), tpr, prk, tatPrk);
            auto q = NewDbQuery(db);
            q->SQL.Assign(TDayarimHH::PivotSql(TDayarimHH::Chapters(db)));
            q->Open();
            for (q->First(); !q->Eof(); q->Next()) {
                QString row = q->FieldByName(QStringLiteral("Tpr")).AsString() + QLatin1Char(' ')
                              + q->FieldByName(QStringLiteral("Num")).AsString() + QLatin1Char(':');
                // The first seven fields are skipped as no amounts; Tpr and Num were already read
                // by name above. Null amounts are left out, so a contract without a bill shows no
                // chapter columns, while a real zero is still printed, as in "T2 0: TotWithHit=0".
                for (int i = 7; i < q->FieldCount(); ++i)
                    if (!q->Fields(i).IsNull())
                        row += QLatin1Char(' ') + q->Fields(i).FieldName() + QLatin1Char('=')
                               + QString::number(q->Fields(i).AsFloat());
                rows << row;
            }
        } catch (const NukError &e) {
            // The error becomes the returned text, so a failing statement shows up in the caller's
            // comparison with its message instead of ending the test with an exception.
            return QStringLiteral("<error> ") + e.message();
        }
        return rows.join(QStringLiteral("; "));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Exporting would otherwise open the workbook and ask where to save it. The opener does
        // nothing, and the chooser keeps the proposed file name but puts it in the temporary
        // directory, which lives as long as the test object.
        SetDocumentOpener([](const QString &) {});
        SetExportPathChooser([this](const QString &proposed) { return m_place.filePath(QFileInfo(proposed).fileName()); });
    }
    void init()
    {
        HebrewInterface = true;
        m_m = std::make_unique<ToolsTestModule>();
        // Codes: building 1, chapter 2, sub-chapter 2, item 3. T1 billed
        // once (version 1); T2 never billed; X an expense contract.
        const QString contract = QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Sivug,IsSp,Adish,MivneLen,WithPrk,PrkLen,WithTatPrk,"
            "TatPrkLen,SaLen) VALUES ('P1','%1',%2,'%3','Cohen',%4,2,0,0,1,1,2,1,2,3)");
        const QString items = QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum) VALUES "
            "('P1','%1',%2,'10101001','Door',4,5,100,1),('P1','%1',%2,'10102001','Tiles',4,10,50,1),"
            "('P1','%1',%2,'10201001','Socket',4,10,10,1)");
        // T1 has versions 0 and 1 but its bill belongs to version 1, so a single T1 row is
        // expected. Its amounts are quantity times price times part percentage: 2*100*100% = 200,
        // 4*50*50% = 100 and 3*10*100% = 30. That gives 330, and 360 with the Nuk_Hit of 30. X has
        // a bill too, yet must stay out of the result because its Sug is 2.
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);")
             + contract.arg("T1").arg(0).arg("Flat 1").arg(1) + QLatin1Char(';') + contract.arg("T1").arg(1).arg("Flat 1").arg(1)
             + QLatin1Char(';') + contract.arg("T2").arg(0).arg("Flat 2").arg(1) + QLatin1Char(';')
             + contract.arg("X").arg(0).arg("Frame").arg(2) + QLatin1Char(';') + items.arg("T1").arg(0) + QLatin1Char(';')
             + items.arg("T1").arg(1) + QLatin1Char(';') + items.arg("T2").arg(0) + QLatin1Char(';')
             + items.arg("X").arg(0)
             + QStringLiteral(";INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Sofi,Nuk_Hit) VALUES "
                              "('P1','T1',1,'2025-02-15',0,30),('P1','X',1,'2025-02-15',0,0);"
                              "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                              "('P1','T1',1,'10101001',2,100),('P1','T1',1,'10102001',4,50),"
                              "('P1','T1',1,'10201001',3,100),('P1','X',1,'10101001',5,100);"
                              "INSERT INTO nuk.tkzPakalPrk (Prk,Teur) VALUES ('01','Doors'),('02','Electric') ON CONFLICT (Prk) DO UPDATE SET Teur=EXCLUDED.Teur"));
        m_m->stand(QStringLiteral("P1"), QStringLiteral("T1"));
    }
    void cleanup() { m_m.reset(); }

    void choices_data()
    {
        QTest::addColumn<QVariant>("tpr");
        QTest::addColumn<QVariant>("prk");
        QTest::addColumn<QVariant>("tatPrk");
        QTest::addColumn<QString>("expected");
        // An invalid QVariant stands for "no choice made". It differs from a variant holding an
        // empty list, which is valid and is used in the last row.
        const QVariant all;
        const QString t2 = QStringLiteral("T2 0: TotWithHit=0");
        QTest::newRow("all") << all << all << all
                             << "T1 1: TatPrk_01_01=200 TatPrk_01_02=100 Prk_01=300 TatPrk_02_01=30 Prk_02=30 Tot=330 "
                                "Hit=30 TotWithHit=360; " + t2;
        // Sub-chapter 02 exists in chapter 01 alone, so chapter 02 loses its columns. Prk_01 stays
        // 300 and not 100, and Tot stays 330, because the choice narrows the columns shown and not
        // the sums.
        QTest::newRow("chosen sub-chapter: its columns, the chapter's whole total")
            << all << all << QVariant(QStringList{"02"})
            << "T1 1: TatPrk_01_02=100 Prk_01=300 Tot=330 Hit=30 TotWithHit=360; " + t2;
        QTest::newRow("chosen chapter") << all << QVariant(QStringList{"02"}) << all
                                        << "T1 1: TatPrk_02_01=30 Prk_02=30 Tot=330 Hit=30 TotWithHit=360; " + t2;
        QTest::newRow("chosen sub-project") << QVariant(QStringList{"T2"}) << all << all << t2;
        QTest::newRow("selection with nothing chosen: empty") << all << QVariant(QStringList()) << all << "";
    }
    void choices()
    {
        QFETCH(QVariant, tpr);
        QFETCH(QVariant, prk);
        QFETCH(QVariant, tatPrk);
        QFETCH(QString, expected);
        // Keeps the two cases apart on the way to Calculate: invalid becomes nullopt, and a valid
        // but empty list stays a list.
        const auto opt = [](const QVariant &v) {
            return v.isValid() ? std::optional<QStringList>(v.toStringList()) : std::nullopt;
        };
        QCOMPARE(pivot(opt(tpr), opt(prk), opt(tatPrk)), expected);
    }

    // Codes with a quote or capitals name their columns exactly (they used
    // to break the statement or fold into another column's name).
    void codesAreQuoted()
    {
        // The doubled quote is SQL escaping, so the stored code is 1A'01001: building 1, chapter
        // A', sub-chapter 01, item 001. Both tables must change together, as the bill line finds
        // its price by the item code. The 30 then moves from Prk_02 to Prk_A'.
        exec(QStringLiteral("UPDATE nuk.ctKK SET Sa='1A''01001' WHERE Tpr='T1' AND Sa='10201001';"
                            "UPDATE nuk.ctDiv SET Sa='1A''01001' WHERE Tpr='T1' AND Sa='10201001'"));
        QCOMPARE(pivot(),
                 QStringLiteral("T1 1: TatPrk_01_01=200 TatPrk_01_02=100 Prk_01=300 TatPrk_A'_01=30 Prk_A'=30 "
                                "Tot=330 Hit=30 TotWithHit=360; T2 0: TotWithHit=0"));
    }

    // No contract chosen: nothing matches, the grid is empty and no error
    // comes up.
    void nothingMatches()
    {
        TDayarimHH w(*m_m->dm);
        w.NukMonth1->SetAsDateTime(QDate(2025, 3, 15));
        {
            // Contracts chosen, none picked.
            const QSignalBlocker block(w.RadioButton2);
            w.RadioButton2->setChecked(true);
        }
        const QString shown = ErrorShownBy([&] { w.CalculateAndShow(); });
        QCOMPARE(shown, QString());
        QVERIFY(w.Query->Active());
        QVERIFY(w.Query->IsEmpty());
        // With no rows the total is blank, not 0.
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("TotWithHit")), QString());
    }

    // The window: the totals under the columns sum the rows shown, the
    // workbook holds the grid's values.
    void windowTotalsAndWorkbook()
    {
        TDayarimHH w(*m_m->dm);
        w.NukMonth1->SetAsDateTime(QDate(2025, 3, 15));
        w.CalculateAndShow();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // T2 adds nothing to these sums: its chapter amounts are null and its TotWithHit is 0, so
        // the totals equal T1's own figures.
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("Prk_01")), QStringLiteral("300"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("TotWithHit")), QStringLiteral("360"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("Hit")), QStringLiteral("30"));
        // A text column has no box in the totals strip.
        QVERIFY(!w.TotalsPanel->Box(QStringLiteral("Tpr")));
        const QString path = GridToExcel(w.NukGrid1);
        TXlsxReader r(path);
        // Looks for T1's line in the first nine rows of the first workbook column, so the test
        // does not depend on how many heading rows stand above it. Zero means not found.
        int row = 0;
        for (int i = 1; i < 10 && row == 0; ++i)
            if (r.Value(i, 1) == QStringLiteral("T1"))
                row = i;
        QVERIFY(row > 0);
        TNukGrid &g = *w.NukGrid1;
        // Counts the visible columns, since hidden ones take no place in the workbook. It is
        // raised before the comparison because workbook columns start at 1, and also for columns
        // that are not compared, or later values would be read from the wrong place.
        int printed = 0;
        for (int c = 0; c < g.ColumnCount(); ++c) {
            if (!g.Columns(c).Visible)
                continue;
            ++printed;
            const QString field = g.Columns(c).FieldName;
            TField *f = w.Query->FindField(field);
            // The pivot's first row is T1's, the same row that was found in the workbook.
            w.Query->First();
            if (f && f->DataType() == TFieldType::ftFloat && !f->IsNull())
                QCOMPARE(r.Value(row, printed).toDouble(), f->AsFloat());
        }
    }
};

QTEST_MAIN(tst_DayarimHH)
#include "tst_DayarimHH.moc"
