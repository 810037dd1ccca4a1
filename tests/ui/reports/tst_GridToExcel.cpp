/*
 * Exports small in-memory datasets through the grid and query exporters, then reads the workbooks
 * back cell by cell. Two hooks set before the first test catch the outer effects: the export path
 * is moved into a temporary folder, and a document to be opened is only noted in a list. That list
 * is shared by the tests, so they look at its last entry or its growth. Most tests build a fresh
 * three-row fixture, export it and open the reader on the resulting path, with rows and columns
 * counted from 1.
 */
#include "ui/reports/GridToExcel.h"
#include "ui/reports/ExportedFiles.h"

#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "ui/grid/NukGrid.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A detail dataset that keeps the rows of its master's current code.
class DetailSet : public TDataSet
{
public:
    TDataSet *master = nullptr;
    // The record filter compares with the master's current Code, so it has to run again after the
    // master moves; otherwise the lines of the previous item would stay in view during the export.
    void MasterChanged() override { Refilter(); }
};

} // namespace

// The grid's workbook as a user opens it: group and title rows, values by
// field kind, texts never formulas, colours, dates, the detail grid beside
// its master rows, the last-row handler; and a query's plain rows.
class tst_GridToExcel : public QObject
{
    Q_OBJECT
private:
    // Three items chosen for their edge cases: A1 has a name that begins with an equals sign, A2
    // has no day, B1 has no name and the one quantity above 50. Five of the six columns are
    // visible, so sheet columns A to E are Code, Name, Qty, Day and Done.
    struct Fixture {
        TDataSet ds;
        TDataSource src;
        TNukGrid grid;
        Fixture()
        {
            ds.SetName(QStringLiteral("Items"));
            ds.AddField("Code", TFieldType::ftString, 10);
            ds.AddField("Name", TFieldType::ftString, 40);
            ds.AddField("Qty", TFieldType::ftInteger);
            ds.AddField("Day", TFieldType::ftDateTime);
            ds.AddField("Done", TFieldType::ftBoolean);
            ds.AddField("Hidden", TFieldType::ftString, 10);
            ds.Open();
            add("A1", "=1+1 בלוקים", 10, QDate(2026, 3, 15), true);
            add("A2", "מלט", 4, QDate(), false);
            add("B1", QString(), 100, QDate(2025, 12, 31), true);
            ds.AcceptChanges();
            ds.First();
            src.SetDataSet(&ds);
            grid.SetDataSource(&src);
            grid.ClearColumns();
            grid.AddColumn("Code", QStringLiteral("קוד"), 60);
            grid.AddColumn("Name", QStringLiteral("תאור"), 200);
            grid.AddColumn("Hidden", QStringLiteral("מוסתר"), 60).Visible = false;
            grid.AddColumn("Qty", QStringLiteral("כמות"), 60);
            grid.AddColumn("Day", QStringLiteral("תאריך"), 80);
            grid.AddColumn("Done", QStringLiteral("בוצע"), 40);
        }
        // An empty name or an invalid date leaves its field unassigned, so the export also meets
        // fields without a value.
        void add(const char *code, const QString &name, int qty, QDate day, bool done)
        {
            ds.Append();
            ds.FieldByName("Code").SetAsString(QString::fromUtf8(code));
            if (!name.isEmpty())
                ds.FieldByName("Name").SetAsString(name);
            ds.FieldByName("Qty").SetAsInteger(qty);
            // Midnight in UTC keeps the value on the given day whatever time zone the machine runs
            // in.
            if (day.isValid())
                ds.FieldByName("Day").SetAsDateTime(QDateTime(day, QTime(0, 0), Qt::UTC));
            ds.FieldByName("Done").SetAsBoolean(done);
            ds.Post();
        }
    };
    QStringList m_opened;
    QTemporaryDir m_place;

private Q_SLOTS:
    void initTestCase()
    {
        SetDocumentOpener([this](const QString &path) { m_opened << path; });
        SetExportPathChooser([this](const QString &proposed) { return m_place.filePath(QFileInfo(proposed).fileName()); });
        HebrewInterface = true;
    }

    void gridWithGroupsAndHandlers()
    {
        Fixture f;
        // The second list gives each group's first grid column, paired by position with the
        // captions. Index 2 is Hidden, so the second group's merged cell has to begin at the next
        // visible column, Qty.
        f.grid.BuildSummaryPanels(nullptr, QStringLiteral("פריט;נתונים"), QStringLiteral("0;2"));
        // The dataset stands on the row being written, so the handler can read Qty from it: 10 and
        // 4 leave the colour alone, 100 changes it.
        f.grid.OnGridToExcelDrawCell = [](TNukGrid &g, int &color, TnukColumn &column) {
            if (column.FieldName == QLatin1String("Qty") && g.DataSet()->FieldByName("Qty").AsInteger() > 50)
                color = 0x0000FF; // red
        };
        // A cell is written only where draw is set, so C6 gets the text and A6 stays absent. The
        // handler supplies the total itself; it matches the rows, 10 + 4 + 100 = 114.
        f.grid.OnGridToExcelLastRow = [](TNukGrid &, int &color, bool &draw, QString &text, TnukColumn &column) {
            if (column.FieldName == QLatin1String("Qty")) {
                draw = true;
                text = QStringLiteral("114");
                // Red is the low byte and blue the high one, so 0x00FFFF is full red plus full
                // green and reads back as QColor(0xff, 0xff, 0).
                color = 0x00FFFF; // yellow
            }
        };
        // A2 is neither the first nor the last row, so the RecNo check below proves a return to
        // the starting row and not just to one end of the data.
        f.ds.SetRecNo(2);
        const QString path = GridToExcel(&f.grid);
        QCOMPARE(m_opened.value(m_opened.size() - 1), path);
        QCOMPARE(f.ds.RecNo(), 2);
        QCOMPARE(QFileInfo(path).absolutePath(), m_place.path());

        TXlsxReader r(path);
        QVERIFY(r.RightToLeft());
        // Groups: columns 0-1 and 2-5, of which Hidden is not printed.
        QCOMPARE(r.Merges(), QStringList({"A1:B1", "C1:E1"}));
        QCOMPARE(r.Value(1, 1), QStringLiteral("פריט"));
        QCOMPARE(r.Value(1, 3), QStringLiteral("נתונים"));
        QCOMPARE(r.CellAt("A1").Fill, QColor(0xff, 0x80, 0x80));
        const QStringList titles = {r.Value(2, 1), r.Value(2, 2), r.Value(2, 3), r.Value(2, 4), r.Value(2, 5)};
        QCOMPARE(titles, QStringList({"קוד", "תאור", "כמות", "תאריך", "בוצע"}));
        QCOMPARE(r.CellAt("C2").Fill, QColor(0xff, 0x80, 0x80));
        QCOMPARE(r.Value(3, 1), QStringLiteral("A1"));
        QCOMPARE(r.Value(3, 2), QStringLiteral("=1+1 בלוקים"));
        QVERIFY(!r.CellAt("B3").HasFormula);
        QCOMPARE(r.Value(3, 3), QStringLiteral("10"));
        QCOMPARE(r.CellAt("C3").Type, QStringLiteral("n"));
        // A sheet date is a count of days from 30 December 1899: 15 March 2026 is stored as 46096,
        // and only the number format makes it look like a date.
        QCOMPARE(QDate(1899, 12, 30).addDays(r.Value(3, 4).toInt()), QDate(2026, 3, 15));
        QCOMPARE(r.CellAt("D3").NumberFormat, QStringLiteral("dd/mm/yyyy"));
        // True is written as a plus sign and false as a single space, so a false cell is not an
        // empty one.
        QCOMPARE(r.Value(3, 5), QStringLiteral("+"));
        QCOMPARE(r.Value(4, 5), QStringLiteral(" "));
        QVERIFY(r.Value(4, 4).isEmpty());
        QVERIFY(r.Value(5, 2).isEmpty());
        QCOMPARE(r.CellAt("C5").Fill, QColor(0xff, 0, 0));
        QVERIFY(!r.CellAt("C3").Fill.isValid());
        // The last-row handler's row, only where it draws.
        QCOMPARE(r.Value(6, 3), QStringLiteral("114"));
        QCOMPARE(r.CellAt("C6").Fill, QColor(0xff, 0xff, 0));
        QVERIFY(!r.Has("A6"));
        QCOMPARE(r.MaxRow(), 6);
        QVERIFY(r.ColumnWidth(2) >= 11);
    }

    // A number shown through its own text handler (a quantity in the
    // contract's decimals) is a number of the sheet in that format; a
    // handler's text that is no number stays text.
    void numbersShownByTheirHandler()
    {
        TDataSet ds;
        ds.SetName(QStringLiteral("Items"));
        ds.AddField("Kam", TFieldType::ftFloat);
        ds.AddField("Ahuz", TFieldType::ftFloat);
        ds.AddField("Unit", TFieldType::ftFloat);
        ds.Open();
        ds.Append();
        ds.FieldByName("Kam").SetAsFloat(1234.5);
        ds.FieldByName("Ahuz").SetAsFloat(0.13);
        ds.FieldByName("Unit").SetAsFloat(3);
        ds.Post();
        ds.AcceptChanges();
        ds.FieldByName("Kam").OnGetText = [](TField &f, QString &text, bool) {
            text = FormatFloatPattern(QStringLiteral("#,##0.00"), f.AsFloat());
        };
        // Shown and stored numbers differ here: 0.13 * 100 shows 13, and the sheet must hold 13,
        // because 0.13 in a whole-number format would appear as 0.
        ds.FieldByName("Ahuz").OnGetText = [](TField &f, QString &text, bool) {
            text = FormatFloatPattern(QStringLiteral("#,###"), f.AsFloat() * 100);
        };
        ds.FieldByName("Unit").OnGetText = [](TField &, QString &text, bool) { text = QStringLiteral("מ\"ק"); };
        TDataSource src;
        src.SetDataSet(&ds);
        TNukGrid grid;
        grid.SetDataSource(&src);
        grid.ClearColumns();
        grid.AddColumn("Kam", QStringLiteral("כמות"), 60);
        grid.AddColumn("Ahuz", QStringLiteral("אחוז"), 60);
        grid.AddColumn("Unit", QStringLiteral("יחידה"), 60);
        // Row 1 for the column groups (none), row 2 the titles.
        TXlsxReader r(GridToExcel(&grid));
        QCOMPARE(r.CellAt("A3").Type, QStringLiteral("n"));
        QCOMPARE(r.Value(3, 1).toDouble(), 1234.5);
        QCOMPARE(r.CellAt("A3").NumberFormat, QStringLiteral("#,##0.00"));
        QCOMPARE(r.CellAt("B3").Type, QStringLiteral("n"));
        QCOMPARE(r.Value(3, 2).toDouble(), 13.0);
        // The handler's #,### becomes #,##0 in the sheet; they differ at zero, where the first
        // shows nothing and the second shows 0.
        QCOMPARE(r.CellAt("B3").NumberFormat, QStringLiteral("#,##0"));
        QVERIFY(r.CellAt("C3").Type != QLatin1String("n"));
        QCOMPARE(r.Value(3, 3), QStringLiteral("מ\"ק"));
    }

    // The cases differ in whether the first master row has lines, because the detail heading in F2
    // is expected only when it has.
    void detailGridBesideMaster_data()
    {
        QTest::addColumn<bool>("firstHasDetails");
        QTest::newRow("first master has details") << true;
        QTest::newRow("first master without details") << false;
    }
    void detailGridBesideMaster()
    {
        QFETCH(bool, firstHasDetails);
        Fixture f;
        DetailSet detail;
        detail.master = &f.ds;
        detail.SetName(QStringLiteral("Lines"));
        detail.AddField("Code", TFieldType::ftString, 10);
        detail.AddField("Line", TFieldType::ftString, 20);
        detail.Open();
        const QList<QPair<QString, QString>> lines = firstHasDetails
                                                         ? QList<QPair<QString, QString>>{{"A1", "x1"}, {"A1", "x2"}, {"B1", "y1"}}
                                                         : QList<QPair<QString, QString>>{{"A2", "z1"}, {"B1", "y1"}};
        for (const auto &l : lines) {
            detail.Append();
            detail.FieldByName("Code").SetAsString(l.first);
            detail.FieldByName("Line").SetAsString(l.second);
            detail.Post();
        }
        detail.AcceptChanges();
        // Reads the master's Code at the moment of filtering, so each item gets its own subset of
        // lines. The reference to f stays valid because f is declared before detail and outlives
        // it.
        detail.OnFilterRecord = [&f](TDataSet &d) {
            return d.FieldByName("Code").AsString() == f.ds.FieldByName("Code").AsString();
        };
        detail.SetFiltered(true);
        detail.SetMasterSource(&f.src);
        TDataSource detailSrc;
        detailSrc.SetDataSet(&detail);
        TNukGrid detailGrid;
        detailGrid.SetDataSource(&detailSrc);
        detailGrid.ClearColumns();
        detailGrid.AddColumn("Line", QStringLiteral("שורה"), 60);
        f.grid.DetailGrid = &detailGrid;

        TXlsxReader r(GridToExcel(&f.grid));
        if (firstHasDetails) {
            QCOMPARE(r.Value(2, 6), QStringLiteral("שורה"));
            QCOMPARE(r.CellAt("F2").Fill, QColor(0xff, 0x80, 0x00));
            // A1 with two lines, A2 with none, B1 with one.
            QCOMPARE(r.Value(3, 1), QStringLiteral("A1"));
            QCOMPARE(r.Value(3, 6), QStringLiteral("x1"));
            QCOMPARE(r.Value(4, 6), QStringLiteral("x2"));
            // The second line of A1 takes a sheet row of its own with the master cells left empty,
            // which moves A2 down to row 5.
            QVERIFY(r.Value(4, 1).isEmpty());
            QCOMPARE(r.Value(5, 1), QStringLiteral("A2"));
            QCOMPARE(r.Value(6, 1), QStringLiteral("B1"));
            QCOMPARE(r.Value(6, 6), QStringLiteral("y1"));
            QCOMPARE(r.MaxRow(), 6);
        } else {
            QVERIFY(!r.Has("F2"));
            QCOMPARE(r.Value(3, 1), QStringLiteral("A1"));
            QCOMPARE(r.Value(4, 1), QStringLiteral("A2"));
            QCOMPARE(r.Value(4, 6), QStringLiteral("z1"));
            QCOMPARE(r.Value(5, 6), QStringLiteral("y1"));
        }
        // detailGrid is destroyed before f, so the master grid must not keep pointing to it.
        f.grid.DetailGrid = nullptr;
    }

    // The grid menu's item: the workbook opens, the dataset's controls are
    // enabled again.
    void menuItem()
    {
        Fixture f;
        f.grid.BuildContextMenu();
        QAction *item = nullptr;
        for (QAction *a : f.grid.ContextMenu()->actions())
            if (a->text() == QStringLiteral("ייצוא לאקסל") || a->text() == QStringLiteral("Export To Excel"))
                item = a;
        QVERIFY(item);
        const int before = int(m_opened.size());
        item->trigger();
        QCOMPARE(int(m_opened.size()), before + 1);
        QVERIFY(!f.ds.ControlsDisabled());
        QCOMPARE(TXlsxReader(m_opened.last()).Value(3, 1), QStringLiteral("A1"));
    }

    // A query export has no group or title rows: the first record is on sheet row 1, so the
    // quantity 100 of the third record is on row 3. Day, the fourth field, lands in column D, here
    // with a two-digit year where the grid's export uses four digits.
    void queryRows()
    {
        Fixture f;
        TXlsxReader r(QueryToExcel(&f.ds));
        QCOMPARE(r.Value(1, 1), QStringLiteral("A1"));
        QCOMPARE(r.Value(1, 2), QStringLiteral("=1+1 בלוקים"));
        QVERIFY(!r.CellAt("B1").HasFormula);
        QCOMPARE(r.Value(3, 3), QStringLiteral("100"));
        QCOMPARE(r.CellAt("D1").NumberFormat, QStringLiteral("dd/mm/yy;@"));
        QCOMPARE(r.MaxRow(), 3);
        QVERIFY(r.Merges().isEmpty());
    }
};

QTEST_MAIN(tst_GridToExcel)
#include "tst_GridToExcel.moc"
