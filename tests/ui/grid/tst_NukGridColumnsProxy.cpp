#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// The grid's columns over the dataset's table model: order, repeated and
// hidden fields, unknown fields, and every change a grid sees, each checked
// by Qt's model tester.
class tst_NukGridColumnsProxy : public QObject
{
    Q_OBJECT

private:
    static void declare(TDataSet &ds)
    {
        ds.AddField("Id", TFieldType::ftInteger);
        ds.AddField("Name", TFieldType::ftString, 20).DisplayLabel = QStringLiteral("שם");
        ds.AddField("Secret", TFieldType::ftString, 5).Visible = false;
        ds.AddField("Amount", TFieldType::ftFloat);
    }
    static void add(TDataSet &ds, int id, const QString &name, const QString &secret, double amount)
    {
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(id);
        ds.FieldByName("Name").SetAsString(name);
        ds.FieldByName("Secret").SetAsString(secret);
        ds.FieldByName("Amount").SetAsFloat(amount);
        ds.Post();
    }
    static QString text(const QAbstractItemModel *m, int row, int column)
    {
        return m->index(row, column).data().toString();
    }

private Q_SLOTS:
    void columnsMapToFields()
    {
        TDataSet ds;
        declare(ds);
        TDataSource src(nullptr, &ds);
        TNukGrid grid;
        grid.SaveUserLayout = false;
        QAbstractItemModel *model = grid.model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.AddColumn("Amount", "Sum");
        grid.AddColumn("Name");
        grid.AddColumn("Secret", "Key").ReadOnly = true;
        grid.AddColumn("name", "Again");
        grid.AddColumn("Missing");
        grid.SetDataSource(&src);
        ds.Open();
        add(ds, 1, "one", "s1", 1.5);
        add(ds, 2, "two", "s2", 2);

        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->columnCount(), 5);
        const QStringList row1{text(model, 1, 0), text(model, 1, 1), text(model, 1, 2), text(model, 1, 3),
                               text(model, 1, 4)};
        QCOMPARE(row1, (QStringList{"2", "two", "s2", "two", ""}));
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sum"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("שם"));
        QCOMPARE(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Missing"));
        QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 4)) & Qt::ItemIsEnabled);
        QVERIFY(!(model->flags(model->index(0, 4)) & Qt::ItemIsEditable));

        // A field shown twice: a change reaches both of its columns.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        ds.First();
        ds.Edit();
        ds.FieldByName("Name").SetAsString("uno");
        QVERIFY(!changed.isEmpty());
        const auto last = changed.last();
        QCOMPARE(last[0].value<QModelIndex>().column(), 0);
        QCOMPARE(last[1].value<QModelIndex>().column(), 4);
        QCOMPARE(text(model, 0, 3), QStringLiteral("uno"));
        ds.Post();

        // Moving a column moves what it shows.
        grid.MoveColumn(0, 2);
        QCOMPARE(text(model, 0, 2), QStringLiteral("1.5"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Sum"));

        // Inserts, deletes, filters and closing pass through. The current
        // cell the view shifts off a vanishing row must not move the dataset
        // inside its cancel or delete: the grid follows where the dataset
        // itself ends up. Cancelling a new row returns to the row it was
        // opened on with one scroll of its own, as a move does, and no more.
        int scrolls = 0;
        ds.AfterScroll = [&](TDataSet &) { ++scrolls; };
        ds.First();
        ds.Insert();
        QCOMPARE(model->rowCount(), 3);
        scrolls = 0;
        ds.Cancel();
        QCOMPARE(scrolls, 1);
        QCOMPARE(ds.RecNo(), 1);
        QCOMPARE(grid.currentIndex().row(), 0);
        ds.Last();
        scrolls = 0;
        ds.Delete();
        QCOMPARE(scrolls, 1);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(grid.currentIndex().row(), 0);
        ds.AfterScroll = nullptr;
        ds.SetFilter("Id=5");
        ds.SetFiltered(true);
        QCOMPARE(model->rowCount(), 0);
        ds.SetFiltered(false);
        QCOMPARE(text(model, 0, 0), QStringLiteral("uno"));
        ds.Close();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 5);
    }

    void followsTheDataSource()
    {
        TDataSet ds;
        declare(ds);
        TDataSource src(nullptr, &ds);
        TNukGrid grid;
        grid.SaveUserLayout = false;
        QAbstractItemModel *model = grid.model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.AddColumn("Name");
        grid.AddColumn("Amount");
        grid.SetDataSource(&src);
        ds.Open();
        add(ds, 1, "one", "s1", 1);
        // Another dataset behind the same source: columns map anew by name.
        TDataSet other;
        other.AddField("Amount", TFieldType::ftFloat);
        other.Open();
        other.Append();
        other.FieldByName("Amount").SetAsFloat(7);
        other.Post();
        src.SetDataSet(&other);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(text(model, 0, 0), QString());
        QCOMPARE(text(model, 0, 1), QStringLiteral("7"));
        // A grid without columns of its own shows the visible fields only.
        TNukGrid plain;
        plain.SaveUserLayout = false;
        QAbstractItemModelTester plainTester(plain.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        TDataSource first(nullptr, &ds);
        plain.SetDataSource(&first);
        QCOMPARE(plain.ColumnCount(), 3);
        QCOMPARE(plain.model()->columnCount(), 3);
        QCOMPARE(text(plain.model(), 0, 2), QStringLiteral("1"));
    }
};

QTEST_MAIN(tst_NukGridColumnsProxy)
#include "tst_NukGridColumnsProxy.moc"
