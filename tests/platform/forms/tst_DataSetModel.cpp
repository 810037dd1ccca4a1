/*
 * Joins a TDataSet to a TDataSetModel through a TDataSource, changes the dataset and reads the
 * outcome back through the model's indexes, headers and flags. Edits also travel the other way:
 * setData moves the dataset to the row of the index and leaves it in edit state, and a later Post
 * stores the value. Rows not yet posted are already visible in the model. QTEST_MAIN supplies the
 * widget application that the view test needs.
 */
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/forms/DataSetModel.h"
#include "platform/forms/ExceptionGuard.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <ctime>

// The table model over a client-side dataset, checked by Qt's model tester
// through every kind of change a grid sees.
class tst_DataSetModel : public QObject
{
    Q_OBJECT

private:
    // Four fields, one of them invisible, so by default the model has three columns: Id 0, Name 1,
    // Amount 2. Id alone has a label of its own and Amount alone a display format, which the
    // header and cell checks rely on.
    static void declare(TDataSet &ds)
    {
        ds.AddField("Id", TFieldType::ftInteger).DisplayLabel = QStringLiteral("קוד");
        ds.AddField("Name", TFieldType::ftString, 20);
        ds.AddField("Hidden", TFieldType::ftString, 5).Visible = false;
        ds.AddField("Amount", TFieldType::ftFloat).DisplayFormat = QStringLiteral("0.00");
    }
    // Adds one posted row at the end and leaves Hidden unset. The tests call it only once the
    // dataset is open.
    static void add(TDataSet &ds, int id, const QString &name, double amount)
    {
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(id);
        ds.FieldByName("Name").SetAsString(name);
        ds.FieldByName("Amount").SetAsFloat(amount);
        ds.Post();
    }

private Q_SLOTS:
    void showsWhatTheDataSetHolds()
    {
        TDataSet ds;
        declare(ds);
        TDataSource src(nullptr, &ds);
        TDataSetModel model(&src);
        // The tester follows the model's signals from here on, and in QtTest mode a broken model
        // rule fails the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        ds.Open();
        add(ds, 1, "one", 1.5);
        add(ds, 2, "two", 2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("קוד"));
        // Amount has no label, so its header falls back to the field name. It is column 2 because
        // Hidden takes no column.
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Amount"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("1.50"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("two"));
        QVERIFY(model.index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);

        // Insert in the middle, cancel, delete, filter, close: each a
        // notice the tester checks against the counts.
        ds.First();
        ds.Next();
        // The cursor stands on the second row, so the new row opens at index 1 and "two" moves to
        // index 2. Cancel takes the row away again and "two" returns to index 1.
        ds.Insert();
        QCOMPARE(model.rowCount(), 3);
        ds.FieldByName("Name").SetAsString("typed");
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("typed"));
        ds.Cancel();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("two"));
        ds.First();
        ds.Delete();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("2"));
        add(ds, 3, "three", 3);
        ds.SetFilter("Id=3");
        // The filter text takes effect together with this switch: of the remaining ids 2 and 3,
        // only 3 passes.
        ds.SetFiltered(true);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("three"));
        ds.Close();
        QCOMPARE(model.rowCount(), 0);
    }

    // A grid cell shows a date-time as stored, also one Israel's local time
    // skips (the spring gap), and takes one typed there.
    void dateTimesInDaylightSavingGaps()
    {
        // The zone must be in place before the first date-time is handled, and tzset makes the C
        // library read it again. It stays set for later tests in this process.
        qputenv("TZ", "Asia/Jerusalem");
        tzset();
        TDataSet ds;
        ds.AddField("Tar", TFieldType::ftDateTime).DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn");
        TDataSource src(nullptr, &ds);
        TDataSetModel model(&src);
        ds.Open();
        ds.Append();
        // That night the clocks in Israel went from 02:00 straight to 03:00, so a detour through
        // local time would move 02:30 by an hour.
        ds.FieldByName("Tar").SetAsString("2024-03-29 02:30:00");
        ds.Post();
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("29/03/2024 02:30"));
        // In 1990 the gap began at midnight, so 00:15 did not exist either. The text is typed in
        // the field's display format, not in the stored one.
        QVERIFY(model.setData(model.index(0, 0), QStringLiteral("25/03/1990 00:15"), Qt::EditRole));
        ds.Post();
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("25/03/1990 00:15"));
    }

    void editsThroughTheEditCycle()
    {
        TDataSet ds;
        declare(ds);
        ds.FieldByName("Id").ReadOnly = true;
        TDataSource src(nullptr, &ds);
        TDataSetModel model(&src);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ds.Open();
        add(ds, 1, "one", 1);
        add(ds, 2, "two", 2);
        ds.First();
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, 0), 5));
        // The cursor is on the first row. Writing to model row 1 has to move it, and RecNo counts
        // from 1, hence the 2 below.
        QVERIFY(model.setData(model.index(1, 2), QStringLiteral("7.25")));
        QCOMPARE(ds.State(), TDataSetState::dsEdit);
        QCOMPARE(ds.RecNo(), 2);
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("7.25"));
        ds.Post();
        QCOMPARE(ds.FieldByName("Amount").AsFloat(), 7.25);

        // A text the field cannot take is refused and reported, not thrown.
        QString reported;
        SetExceptionHook([&](const QString &, const std::exception &e) { reported = QString::fromUtf8(e.what()); });
        QVERIFY(!model.setData(model.index(0, 2), QStringLiteral("abc")));
        QVERIFY(reported.contains(QStringLiteral("abc")));
        // The hook refers to the local string above, so it is removed before that string goes out
        // of scope.
        SetExceptionHook({});
    }

    void allFieldsIncludesHiddenOnes()
    {
        TDataSet ds;
        declare(ds);
        TDataSource src(nullptr, &ds);
        TDataSetModel model(&src);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ds.Open();
        add(ds, 1, "one", 1);
        ds.Edit();
        ds.FieldByName("Hidden").SetAsString("h1");
        ds.Post();
        TField &hidden = ds.FieldByName("Hidden");
        QCOMPARE(model.ColumnOfField(&hidden), -1);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.SetFields(TDataSetModel::FieldSet::AllFields);
        QCOMPARE(resets.size(), 1);
        // Every field in field order: the hidden one takes its own column.
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.ColumnOfField(&hidden), 2);
        QCOMPARE(model.FieldOfColumn(3), &ds.FieldByName("Amount"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("h1"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Hidden"));
        // Reopening keeps the choice.
        ds.Close();
        // Closing and opening add two resets between them, which with the one from the first
        // SetFields makes the three counted below.
        ds.Open();
        QCOMPARE(model.columnCount(), 4);
        model.SetFields(TDataSetModel::FieldSet::AllFields);
        QCOMPARE(resets.size(), 3); // the reopen's, none for the same set again
        model.SetFields(TDataSetModel::FieldSet::VisibleFields);
        QCOMPARE(model.columnCount(), 3);
    }

    void viewShowsTheRows()
    {
        TDataSet ds;
        declare(ds);
        TDataSource src(nullptr, &ds);
        TDataSetModel model(&src);
        QTableView view;
        view.setModel(&model);
        // The view was attached while the dataset was closed, so it learns of the columns and the
        // row through the model's signals.
        ds.Open();
        add(ds, 1, "one", 1);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.model()->index(0, 1).data().toString(), QStringLiteral("one"));
        // Replacing the data source's dataset rebinds the model.
        TDataSet other;
        other.AddField("X", TFieldType::ftString, 3);
        other.Open();
        // The old dataset has three columns and one row, the new one a single column and no rows,
        // so both counts below show the switch.
        src.SetDataSet(&other);
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(tst_DataSetModel)
#include "tst_DataSetModel.moc"
