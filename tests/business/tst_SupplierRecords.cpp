#include "business/SupplierRecords.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Supplier -1001 with orders, documents, price data and satellite rows;
// supplier -1002 with one order of its own.
void fixture(TNukDatabase *d)
{
    ExecSql(d, QStringLiteral(
        "INSERT INTO Pr (Pr, Teur) VALUES ('P1', 'Tower');"
        "INSERT INTO Spk (Spk, Name) VALUES (-1001, 'Old'), (-1002, 'New');"
        "INSERT INTO SpkToSpkHH (Spk, HP) VALUES (-1001, '511');"
        "INSERT INTO SpkZudevu (Pr, Spk, Num) VALUES ('P1', -1001, 1), ('P1', -1001, 2), ('P1', -1002, 5);"
        "INSERT INTO Zudevu (Ord, Pr, Spk, SpkOrder) VALUES (1, 'P1', -1001, 1), (2, 'P1', -1002, 5);"
        "INSERT INTO Tm (Pr, Spk, Tm) VALUES ('P1', -1001, 'T1');"
        "INSERT INTO TmDet (Pr, Spk, Tm, Ln, Item) VALUES ('P1', -1001, 'T1', 1, '-1');"
        "INSERT INTO Hm (Pr, Spk, Hm) VALUES ('P1', -1001, 'H1');"
        "INSERT INTO HmDet (Pr, Spk, Hm, Ln, Item) VALUES ('P1', -1001, 'H1', 1, '-1');"
        "INSERT INTO Bills (Pr, Spk, Num, Tar, Mon) VALUES ('P1', -1001, 3, '2024-01-01', '2024-01-15');"
        "INSERT INTO YmSpk (Spk, Ym, Teur) VALUES (-1001, '1', 'old unit'), (-1002, '1', 'new unit');"
        "INSERT INTO ItemsSpk (Spk, Item, Teur) VALUES (-1001, '-1', 'item');"
        "INSERT INTO HozComp (Spk, Item) VALUES (-1001, '-1');"
        "INSERT INTO HozCompPrc (Spk, Item, Tar, Prc) VALUES (-1001, '-1', '2024-01-01', 5);"
        "INSERT INTO Tpr (Pr, Tpr, Num, Hoz_KblCode) VALUES ('P1', 'A', 0, -1001);"));
}

qint64 count(TNukDatabase *d, const QString &sql)
{
    return SelectInteger(d, QStringLiteral("SELECT count(*) AS Result FROM ") + sql);
}

// Rows under the code in every table that has a Spk column.
qint64 rowsUnder(TNukDatabase *d, int code)
{
    auto q = NewSpeedQuery(d);
    q->SQL << QStringLiteral(
        "SELECT c.table_schema||'.'||c.table_name AS Name FROM information_schema.columns c JOIN "
        "information_schema.tables t USING (table_schema, table_name) WHERE t.table_type='BASE TABLE' AND "
        "c.column_name='spk' AND c.table_schema IN ('nuk','dbkbl') AND c.table_name<>'spk'");
    q->Open();
    qint64 total = 0;
    for (bool row = !q->Eof(); row; row = q->Next())
        total += count(d, q->FieldByName(QStringLiteral("Name")).AsString() + QStringLiteral(" WHERE Spk=%1").arg(code));
    return total + count(d, QStringLiteral("Tpr WHERE Hoz_KblCode=%1").arg(code));
}

} // namespace

class tst_SupplierRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nextLocalCode_data();
    void nextLocalCode();
    void moveTakesEverything();
    void sharedDocumentStopsTheMove();
    void failureRollsBackTheWholeMove();
};

void tst_SupplierRecords::nextLocalCode_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<int>("expected");
    QTest::newRow("first local supplier") << "" << -1000;
    QTest::newRow("down to -1005") << "-1000,-1005,12" << -1006;
    QTest::newRow("lowest -500") << "-500,3" << -1000;
}

void tst_SupplierRecords::nextLocalCode()
{
    QFETCH(QString, codes);
    QFETCH(int, expected);
    TestDatabase db;
    ExecSql(db.descriptor(), QStringLiteral("DELETE FROM Spk"));
    for (const QString &code : codes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ExecSql(db.descriptor(), QStringLiteral("INSERT INTO Spk (Spk) VALUES (%1)").arg(code));
    QCOMPARE(NextLocalSpkCode(db.descriptor()), expected);
}

void tst_SupplierRecords::moveTakesEverything()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    const qint64 before = rowsUnder(d, -1001);
    QVERIFY(before > 10);
    MoveSpkDocuments(d, -1001, -1002);
    QCOMPARE(rowsUnder(d, -1001), 0);
    QCOMPARE(SelectString(d, QStringLiteral("SELECT string_agg(CAST(Num AS text), ',' ORDER BY Num) AS Result "
                                            "FROM SpkZudevu WHERE Spk=-1002")),
             QStringLiteral("5,6,7"));
    QCOMPARE(SelectString(d, QStringLiteral("SELECT string_agg(Ord||':'||SpkOrder, ',' ORDER BY Ord) AS Result "
                                            "FROM Zudevu WHERE Spk=-1002")),
             QStringLiteral("1:6,2:5"));
    QCOMPARE(count(d, QStringLiteral("TmDet WHERE Spk=-1002 AND Tm='T1'")), 1);
    QCOMPARE(count(d, QStringLiteral("HmDet WHERE Spk=-1002 AND Hm='H1'")), 1);
    QCOMPARE(count(d, QStringLiteral("Bills WHERE Spk=-1002 AND Num=3")), 1);
    QCOMPARE(SelectString(d, QStringLiteral("SELECT Teur AS Result FROM YmSpk WHERE Spk=-1002")),
             QStringLiteral("old unit"));
    QCOMPARE(count(d, QStringLiteral("HozCompPrc WHERE Spk=-1002 AND Prc=5")), 1);
    QCOMPARE(SelectString(d, QStringLiteral("SELECT HP AS Result FROM SpkToSpkHH WHERE Spk=-1002")),
             QStringLiteral("511"));
    QCOMPARE(count(d, QStringLiteral("Tpr WHERE Hoz_KblCode=-1002")), 1);
    // The supplier row itself waits for the caller's post.
    QCOMPARE(count(d, QStringLiteral("Spk WHERE Spk=-1001")), 1);
}

void tst_SupplierRecords::sharedDocumentStopsTheMove()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    ExecSql(d, QStringLiteral("INSERT INTO Tm (Pr, Spk, Tm) VALUES ('P1', -1002, 'T1')"));
    const qint64 before = rowsUnder(d, -1001);
    MessageCatcher catcher;
    QVERIFY_THROWS_EXCEPTION(NukAbort, MoveSpkDocuments(d, -1001, -1002));
    QCOMPARE(catcher.texts, QStringList{QStringLiteral("תעודת משלוח T1 בפרויקט Tower קיימת בשני הספקים -1002,-1001.")});
    QCOMPARE(rowsUnder(d, -1001), before);
}

void tst_SupplierRecords::failureRollsBackTheWholeMove()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    // The same price-list item under both codes: the copy fails late.
    ExecSql(d, QStringLiteral("INSERT INTO ItemsSpk (Spk, Item, Teur) VALUES (-1002, '-1', 'theirs')"));
    const qint64 before = rowsUnder(d, -1001);
    QVERIFY_THROWS_EXCEPTION(NukError, MoveSpkDocuments(d, -1001, -1002));
    QCOMPARE(rowsUnder(d, -1001), before);
    QCOMPARE(count(d, QStringLiteral("Zudevu WHERE Spk=-1002")), 1);
    QCOMPARE(count(d, QStringLiteral("SpkZudevu WHERE Spk=-1002")), 1);
}

QTEST_MAIN(tst_SupplierRecords)
#include "tst_SupplierRecords.moc"
