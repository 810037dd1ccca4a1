#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/PgRowReader.h"
#include "platform/db/WallClock.h"
#include "tests/support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <cmath>

Q_DECLARE_METATYPE(TFieldType)

// Rows read straight from libpq must reach the cache exactly as the driver's
// QVariant values did: each pair of column type and field type, NULLs, and
// the edge values of each type. And a result that fails after its first
// rows must fail the open, not leave part of the rows.
class tst_PgRowReader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

    // The column "v" of the statement into a one-column store, as datasets
    // open (forward-only: a result per row): straight from libpq, or
    // through QVariant.
    void load(const QString &sql, TFieldType type, bool direct, RowStore &store, bool forwardOnly = true)
    {
        QSqlQuery q(m_db->admin());
        q.setForwardOnly(forwardOnly);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + "\n" + sql));
        store.reset({type});
        const int column = q.record().indexOf("v");
        const PgRowReader reader(q, store, {{0, column}});
        QVERIFY(reader.isDirect());
        while (q.next()) {
            const int slot = store.appendRow();
            if (direct)
                reader.read(q, store, slot);
            else
                store.set(slot, 0, q.value(column));
        }
        QVERIFY2(!q.lastError().isValid(), qPrintable(q.lastError().text()));
    }

    static bool same(const QVariant &a, const QVariant &b)
    {
        if (a.isValid() != b.isValid() || a.typeId() != b.typeId())
            return false;
        if (a.typeId() == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
        }
        if (a.typeId() == QMetaType::QDateTime)
            return a.toDateTime().toString(Qt::ISODateWithMs) == b.toDateTime().toString(Qt::ISODateWithMs);
        if (a.typeId() == QMetaType::QString)
            return a.toString() == b.toString() && a.toString().isNull() == b.toString().isNull();
        return a == b;
    }

    // A statement whose rows each hold one value v.
    static QString values(const QString &rows) { return "SELECT v FROM (VALUES " + rows + ") t(v)"; }

private Q_SLOTS:
    void initTestCase() { m_db = std::make_unique<TestDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }

    void sameValuesAsThroughVariants_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<TFieldType>("type");
        QTest::addColumn<int>("rows");

        QTest::newRow("integer") << values("(1), (-2147483648), (2147483647), (0), (NULL)") << TFieldType::ftInteger << 5;
        QTest::newRow("bigint") << values("(CAST(9223372036854775807 AS bigint)), (CAST(-9223372036854775808 AS bigint)), (NULL)")
                                << TFieldType::ftInteger << 3;
        QTest::newRow("smallint") << values("(CAST(-32768 AS smallint)), (CAST(7 AS smallint)), (NULL)")
                                  << TFieldType::ftSmallint << 3;
        QTest::newRow("boolean over smallint") << values("(CAST(0 AS smallint)), (CAST(1 AS smallint)), (CAST(2 AS smallint)), (NULL)")
                                               << TFieldType::ftBoolean << 4;
        QTest::newRow("boolean") << values("(true), (false), (NULL)") << TFieldType::ftBoolean << 3;
        QTest::newRow("double") << values("(CAST(1.25 AS double precision)), (CAST('-0' AS double precision)), "
                                          "(CAST(0.1 AS double precision) + 0.2), (CAST('1e308' AS double precision)), "
                                          "(CAST('-2.5e-300' AS double precision)), (CAST('5e-324' AS double precision)), "
                                          "(CAST('NaN' AS double precision)), (CAST('Infinity' AS double precision)), "
                                          "(CAST('-Infinity' AS double precision)), (NULL)")
                                << TFieldType::ftFloat << 10;
        QTest::newRow("real") << values("(CAST(1.1 AS real)), (CAST('3.4e38' AS real)), (CAST('-1e-40' AS real))")
                              << TFieldType::ftFloat << 3;
        QTest::newRow("numeric as currency")
            << values("(CAST(123.4500 AS numeric)), (CAST(-0.001 AS numeric(10,3))), (CAST('NaN' AS numeric)), "
                      "(CAST(12345678901234567890.123 AS numeric)), (CAST('1e-400' AS numeric)), (NULL)")
            << TFieldType::ftCurrency << 6;
        QTest::newRow("varchar") << values("(CAST('plain' AS varchar(20))), ('שורה מספר 1'), (''), (NULL), "
                                           "('mixed אב 12'), ('😀 emoji'), (E'tab\\there'), ('\uFEFFmark'), ('a\uFEFFb'), "
                                           "('א\uFEFF'), ('\uFEFF')")
                                 << TFieldType::ftString << 11;
        QTest::newRow("long texts") << values("(repeat('א', 5000)), (repeat('x', 4095)), (repeat('x', 4096)), "
                                              "(repeat('ab', 40000)), (repeat('א', 2047) || 'b'), ('short')")
                                    << TFieldType::ftMemo << 6;
        QTest::newRow("fixed char and name") << "SELECT CAST('ab' AS char(5)) AS v UNION ALL SELECT CAST('n' AS name)"
                                             << TFieldType::ftString << 2;
        QTest::newRow("integer as text") << values("(12), (-7), (NULL)") << TFieldType::ftString << 3;
        QTest::newRow("double as text") << values("(CAST(1.5 AS double precision)), (CAST('1e20' AS double precision))")
                                        << TFieldType::ftString << 2;
        QTest::newRow("time stamps")
            << values("(CAST('2024-01-01 10:00:00.123' AS timestamp(3))), (CAST('1899-12-30' AS timestamp(3))), "
                      "(CAST('0001-01-01 00:00:01' AS timestamp(0))), (CAST('2024-02-29 23:59:59' AS timestamp(0))), (NULL)")
            << TFieldType::ftDateTime << 5;
        QTest::newRow("microseconds round like the driver")
            << values("(CAST('2024-02-29 23:59:59.9996' AS timestamp)), (CAST('2024-01-01 00:00:00.0005' AS timestamp)), "
                      "(CAST('2024-01-01 00:00:00.1235' AS timestamp)), (CAST('2024-01-01 00:00:00.999999' AS timestamp)), "
                      "(CAST('2024-12-31 23:59:59.99951' AS timestamp)), (CAST('2024-06-01 12:30:00.000001' AS timestamp))")
            << TFieldType::ftDateTime << 6;
        QTest::newRow("time stamps outside the plain form")
            << values("(CAST('infinity' AS timestamp)), (CAST('-infinity' AS timestamp)), "
                      "(CAST('10000-01-01 00:00:00' AS timestamp)), (CAST('0044-03-15 12:00:00 BC' AS timestamp))")
            << TFieldType::ftDateTime << 4;
        QTest::newRow("dates") << values("(CAST('2024-03-29' AS date)), (CAST('0001-01-01' AS date)), (NULL)")
                               << TFieldType::ftDate << 3;
        QTest::newRow("time stamp with zone") << values("(CAST('2024-01-01 10:00:00+02' AS timestamptz))")
                                              << TFieldType::ftDateTime << 1;
        QTest::newRow("bytes") << values("(CAST(E'\\\\x00ff10' AS bytea)), (CAST('' AS bytea)), (NULL), "
                                         "(decode(repeat('5c00', 3000), 'hex'))")
                               << TFieldType::ftBlob << 4;
        // Declared types that differ from the column's: read through QVariant.
        QTest::newRow("double as integer") << values("(CAST(2.5 AS double precision)), (CAST(-3.7 AS double precision))")
                                           << TFieldType::ftInteger << 2;
        QTest::newRow("text as integer") << values("('12'), ('x')") << TFieldType::ftInteger << 2;
        QTest::newRow("integer as float") << values("(3), (NULL)") << TFieldType::ftFloat << 2;
        QTest::newRow("text as date-time") << values("('2024-01-01T10:00:00'), ('nonsense')") << TFieldType::ftDateTime << 2;
        QTest::newRow("text as boolean") << values("('1'), ('true'), ('no')") << TFieldType::ftBoolean << 3;
    }

    void sameValuesAsThroughVariants()
    {
        QFETCH(QString, sql);
        QFETCH(TFieldType, type);
        QFETCH(int, rows);
        RowStore direct, variants;
        load(sql, type, true, direct);
        load(sql, type, false, variants);
        QCOMPARE(direct.rowCount(), rows);
        QCOMPARE(variants.rowCount(), rows);
        for (int slot = 0; slot < rows; ++slot) {
            const QVariant a = direct.get(slot, 0), b = variants.get(slot, 0);
            QVERIFY2(same(a, b), qPrintable(QStringLiteral("row %1: direct %2, through QVariant %3")
                                                .arg(slot)
                                                .arg(QDebug::toString(a), QDebug::toString(b))));
            QCOMPARE(direct.isNull(slot, 0), variants.isNull(slot, 0));
        }
    }

    void spotValues()
    {
        // A few values spelled out, so that both ways being wrong alike
        // cannot pass.
        RowStore store;
        load("SELECT CAST('2024-01-01 10:00:00.123' AS timestamp(3)) AS v", TFieldType::ftDateTime, true, store);
        QCOMPARE(store.get(0, 0).toDateTime(), WallClock(QDate(2024, 1, 1), QTime(10, 0, 0, 123)));
        load("SELECT CAST('2024-02-29 23:59:59.9996' AS timestamp) AS v", TFieldType::ftDateTime, true, store);
        QCOMPARE(store.get(0, 0).toDateTime(), WallClock(QDate(2024, 3, 1)));
        // Readings local time skips (Israel's spring gap, a skipped
        // midnight) come through as they are.
        load("SELECT CAST('2024-03-29 02:30:00' AS timestamp) AS v UNION ALL SELECT DATE '1990-03-25'",
             TFieldType::ftDateTime, true, store);
        QCOMPARE(store.get(0, 0).toDateTime(), WallClock(QDate(2024, 3, 29), QTime(2, 30)));
        QCOMPARE(store.get(1, 0).toDateTime(), WallClock(QDate(1990, 3, 25)));
        load("SELECT 'שורה מספר 1' AS v UNION ALL SELECT ''", TFieldType::ftString, true, store);
        QCOMPARE(store.get(0, 0).toString(), QStringLiteral("שורה מספר 1"));
        QVERIFY(!store.isNull(1, 0));
        QCOMPARE(store.get(1, 0).toString(), QString(""));
        load("SELECT CAST(1 AS smallint) AS v UNION ALL SELECT CAST(0 AS smallint)", TFieldType::ftBoolean, true, store);
        QCOMPARE(store.get(0, 0), QVariant(true));
        QCOMPARE(store.get(1, 0), QVariant(false));
        load("SELECT CAST(E'\\\\x00ff' AS bytea) AS v", TFieldType::ftBlob, true, store);
        QCOMPARE(store.get(0, 0).toByteArray(), QByteArray("\x00\xff", 2));
    }

    void manyRowsAcrossBlocks()
    {
        // More rows and characters than one block of the store holds.
        RowStore direct, variants;
        const QString sql = "SELECT CASE WHEN g % 7 = 0 THEN NULL ELSE 'שורה ' || g || repeat('x', g % 50) END AS v "
                            "FROM generate_series(1, 30000) g";
        load(sql, TFieldType::ftString, true, direct);
        load(sql, TFieldType::ftString, false, variants);
        QCOMPARE(direct.rowCount(), 30000);
        for (int slot = 0; slot < 30000; ++slot) {
            if (!same(direct.get(slot, 0), variants.get(slot, 0)))
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(slot)));
        }
    }

    void wholeResultIsReadRowByRow()
    {
        // Not forward-only, the driver holds one result for all rows.
        RowStore direct, variants;
        const QString sql = "SELECT 'r' || g AS v FROM generate_series(1, 20) g";
        load(sql, TFieldType::ftString, true, direct, false);
        load(sql, TFieldType::ftString, false, variants, false);
        QCOMPARE(direct.rowCount(), 20);
        for (int slot = 0; slot < 20; ++slot)
            QCOMPARE(direct.get(slot, 0), variants.get(slot, 0));
        QCOMPARE(direct.get(19, 0).toString(), QStringLiteral("r20"));
    }

    void failureAfterTheFirstRowsFailsTheOpen()
    {
        // The server fails at row 50,000 after sending the rows before it.
        class SqlDataSet : public TDataSet
        {
        public:
            QSqlDatabase db;
            QString sql;

        protected:
            void InternalOpen() override
            {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                if (!q.exec(sql))
                    throw NukError(q.lastError().text());
                BeginLoad(q.record());
                LoadFromQuery(q);
            }
        };
        SqlDataSet ds;
        ds.db = m_db->admin();
        ds.sql = "SELECT g, 1 / (g - 50000) AS x FROM generate_series(1, 100000) g";
        try {
            ds.Open();
            QFAIL(qPrintable(QStringLiteral("opened with %1 rows").arg(ds.RecordCount())));
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains("division by zero"), qPrintable(e.message()));
        }
        QVERIFY(!ds.Active());
        ds.sql = "SELECT g, 1 / g AS x FROM generate_series(1, 3) g";
        ds.Open();
        QCOMPARE(ds.RecordCount(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_PgRowReader)
#include "tst_PgRowReader.moc"
