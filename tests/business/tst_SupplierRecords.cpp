/*
 * Runs the supplier record rules against a real database: numbering of local codes, moving
 * documents between codes, the checks around edit, post and delete, and the contractor choice.
 * Test functions build their own TestDatabase, and those that need suppliers fill it through
 * fixture. Rules tied to the record are reached through supplierDataset, whose events call the
 * business functions, so a test calls Insert, Edit, Post or Delete and reads what comes back.
 * outcome turns the result into one string, MessageCatcher collects and answers the message forms,
 * and row counts show what was really written. The customer number is cached outside the database,
 * so tests that set it reset the cache when they finish.
 */
#include "business/CustomerNumber.h"
#include "business/SupplierRecords.h"
#include "core/data/NukTable.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/ui/controls/PickListWait.h"
#include "ui/controls/ContractorPickList.h"
#include "ui/grid/NukGrid.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

// Supplier -1001 with orders, documents, price data and satellite rows;
// supplier -1002 with one order of its own.
void fixture(TNukDatabase *d)
{
    // The values are picked so that a move has something to resolve. Supplier -1001 holds order
    // numbers 1 and 2 while -1002 already holds 5, and both have a YmSpk row with Ym '1' but
    // different text. The tables in which only -1001 has a row can be moved without a clash; tests
    // that want a clash insert the second row themselves.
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

// The text is appended straight after FROM, so callers may pass a bare table name or a table with
// a WHERE clause.
qint64 count(TNukDatabase *d, const QString &sql)
{
    return SelectInteger(d, QStringLiteral("SELECT count(*) AS Result FROM ") + sql);
}

// Rows under the code in every table that has a Spk column.
qint64 rowsUnder(TNukDatabase *d, int code)
{
    // The tables are read from the schema instead of being listed here, so a table that later
    // gains an Spk column is counted without a change to this helper. Unquoted names are stored in
    // lower case in PostgreSQL, hence 'spk'. Views are left out because they would count the same
    // rows again, and the Spk table itself is left out because a move leaves the supplier row in
    // place.
    auto q = NewSpeedQuery(d);
    q->SQL << QStringLiteral(
        "SELECT c.table_schema||'.'||c.table_name AS Name FROM information_schema.columns c JOIN "
        "information_schema.tables t USING (table_schema, table_name) WHERE t.table_type='BASE TABLE' AND "
        "c.column_name='spk' AND c.table_schema IN ('nuk','dbkbl') AND c.table_name<>'spk'");
    q->Open();
    qint64 total = 0;
    for (bool row = !q->Eof(); row; row = q->Next())
        total += count(d, q->FieldByName(QStringLiteral("Name")).AsString() + QStringLiteral(" WHERE Spk=%1").arg(code));
    // Tpr refers to the supplier through Hoz_KblCode, which the search by column name cannot find,
    // so it is added by hand. Another table that holds the code under a different name would need
    // the same treatment.
    return total + count(d, QStringLiteral("Tpr WHERE Hoz_KblCode=%1").arg(code));
}

// The supplier dataset of a program's data module, its events wired to the
// shared rules as the data modules wire them.
std::unique_ptr<TNukTable> supplierDataset(TNukDatabase *d, const TContractorChooser &chooser = {})
{
    // The handlers keep the raw database pointer, so the TestDatabase must outlive the returned
    // dataset. The tests get this by declaring db before the dataset, which is then destroyed
    // first.
    auto t = std::make_unique<TNukTable>();
    t->SetName(QStringLiteral("Tb_Spk"));
    t->DatabaseName = QStringLiteral("DB");
    t->ConstSQL = true;
    // The company number HP lives in SpkToSpkHH, not in Spk. The outer join keeps suppliers
    // without such a row in the result, with a null HP.
    t->SQL.Add(QStringLiteral("SELECT a.Spk,a.Name,b.HP FROM Spk a LEFT OUTER JOIN SpkToSpkHH b ON (a.Spk=b.Spk)"));
    t->SQL.Add(QStringLiteral("ORDER BY a.Spk"));
    t->SetTableName(QStringLiteral("Spk"));
    t->UpdateKeyFields = QStringLiteral("Spk");
    t->SetManualUpdateObj(false);
    // The handler must be in place before Open at the end of this function, or the first opening
    // would run without it. The cast to TQuery is not checked at run time, so these handlers may
    // only be attached to datasets that really are queries.
    t->BeforeOpen = [d](TDataSet &q) { SetSpkDatasetFixedFields(d, static_cast<TQuery &>(q)); };
    t->OnNewRecord = [d](TDataSet &q) { AssignNewLocalSpkCode(d, q); };
    t->AfterInsert = [d](TDataSet &q) { UnlockSpkField(d, q); };
    t->AfterEdit = [d](TDataSet &q) { LockSpkField(d, q); };
    // The chooser is captured by copy because the argument is usually a temporary that is gone
    // when Insert runs. With an empty chooser the question is left out, so tests about other rules
    // can insert without a contractor list in the way.
    t->BeforeInsert = [d, chooser](TDataSet &) {
        if (chooser)
            AskDefinePurchasingSupplier(d, chooser);
    };
    t->BeforeEdit = [d](TDataSet &q) { CheckSpkEditAllowed(d, q); };
    t->BeforePost = [d](TDataSet &q) { CheckSpkBeforePost(d, static_cast<TQuery &>(q)); };
    t->BeforeDelete = [d](TDataSet &q) { CheckSpkCanDelete(d, static_cast<TQuery &>(q)); };
    t->Open();
    return t;
}

void setCustomer(TNukDatabase *d, int customer)
{
    ExecSql(d, QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
    // The number is cached, so changing the Setup row is not enough: without the reset, the rules
    // could go on using the customer read earlier.
    ResetCustomerNumberCache();
}

// Folds the three endings of a call into one comparable string: "done" when it returns, "abort"
// for a NukAbort, and the message text for another NukError. Abort is caught first so that it is
// never reported by its text. Exceptions of other types pass through and fail the test.
QString outcome(const std::function<void()> &call)
{
    try {
        call();
    } catch (const NukAbort &) {
        return QStringLiteral("abort");
    } catch (const NukError &e) {
        return e.message();
    }
    return QStringLiteral("done");
}

// Answers a message form by its confirming button.
void confirm(TMsg *m)
{
    // BitBtn2 is the confirming button; the tests that refuse a question click BitBtn1 instead.
    QTest::mouseClick(m->BitBtn2(), Qt::LeftButton);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one of the same name. The test body runs once per row, so each row starts with a new database.
class tst_SupplierRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nextLocalCode_data();
    void nextLocalCode();
    void moveTakesEverything();
    void sharedDocumentStopsTheMove();
    void failureRollsBackTheWholeMove();
    void newSupplierCode();
    void beforePost_data();
    void beforePost();
    void codeChangeInTheRecordsWrite_data();
    void codeChangeInTheRecordsWrite();
    void editForCustomers_data();
    void editForCustomers();
    void deleteRules_data();
    void deleteRules();
    void purchasingSupplierQuestion_data();
    void purchasingSupplierQuestion();
    void installedChooser();
    void contractorPickList_data();
    void contractorPickList();
};

void tst_SupplierRecords::nextLocalCode_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<int>("expected");
    // Local codes run downwards from -1000. With no suppliers the first is -1000; with -1005 as
    // the lowest the next is -1006, not the gap at -1001. A lowest code of -500 lies above the
    // start of the range, so the answer is -1000 again.
    QTest::newRow("first local supplier") << "" << -1000;
    QTest::newRow("down to -1005") << "-1000,-1005,12" << -1006;
    QTest::newRow("lowest -500") << "-500,3" << -1000;
}

void tst_SupplierRecords::nextLocalCode()
{
    QFETCH(QString, codes);
    QFETCH(int, expected);
    TestDatabase db;
    // Empties the table so that the codes of the row are the only ones that can affect the result.
    // The empty list of the first row yields no inserts, because empty parts are skipped.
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
    // Guards the zero check after the move: if the fixture or the table search found nothing, that
    // check would pass without proving anything. The fixture puts fourteen rows under -1001,
    // counting the Tpr row.
    QVERIFY(before > 10);
    MoveSpkDocuments(d, -1001, -1002);
    QCOMPARE(rowsUnder(d, -1001), 0);
    // Order numbers are unique per supplier, so the moved ones continue after the target's
    // highest: 1 and 2 become 6 and 7 behind the existing 5.
    QCOMPARE(SelectString(d, QStringLiteral("SELECT string_agg(CAST(Num AS text), ',' ORDER BY Num) AS Result "
                                            "FROM SpkZudevu WHERE Spk=-1002")),
             QStringLiteral("5,6,7"));
    // The order itself must follow the renumbering. Order 1 pointed at number 1 and now points at
    // 6, while order 2 of the target keeps 5.
    QCOMPARE(SelectString(d, QStringLiteral("SELECT string_agg(Ord||':'||SpkOrder, ',' ORDER BY Ord) AS Result "
                                            "FROM Zudevu WHERE Spk=-1002")),
             QStringLiteral("1:6,2:5"));
    QCOMPARE(count(d, QStringLiteral("TmDet WHERE Spk=-1002 AND Tm='T1'")), 1);
    QCOMPARE(count(d, QStringLiteral("HmDet WHERE Spk=-1002 AND Hm='H1'")), 1);
    QCOMPARE(count(d, QStringLiteral("Bills WHERE Spk=-1002 AND Num=3")), 1);
    // Both suppliers had a row for Ym '1'. The moved supplier's text replaces the target's, unlike
    // a shared delivery note or price-list item, which stops the move.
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
    // Gives both suppliers a delivery note T1 in project P1, which cannot be merged under one
    // code.
    ExecSql(d, QStringLiteral("INSERT INTO Tm (Pr, Spk, Tm) VALUES ('P1', -1002, 'T1')"));
    const qint64 before = rowsUnder(d, -1001);
    MessageCatcher catcher;
    QVERIFY_THROWS_EXCEPTION(NukAbort, MoveSpkDocuments(d, -1001, -1002));
    // The user is told which note, which project (by its name Tower, not its code P1) and which
    // two suppliers are involved. The abort then carries no further text, and the row count below
    // shows that nothing had been moved.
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
    // This ends in a NukError from the failed copy, not in a message form. The orders are handled
    // before the price list, so the counts below prove that work already done is undone: the
    // target is back to its single order and its single number.
    QVERIFY_THROWS_EXCEPTION(NukError, MoveSpkDocuments(d, -1001, -1002));
    QCOMPARE(rowsUnder(d, -1001), before);
    QCOMPARE(count(d, QStringLiteral("Zudevu WHERE Spk=-1002")), 1);
    QCOMPARE(count(d, QStringLiteral("SpkZudevu WHERE Spk=-1002")), 1);
}

void tst_SupplierRecords::newSupplierCode()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    auto t = supplierDataset(d);
    t->Insert();
    // The fixture's lowest code is -1002, so the new record is offered -1003. It stays writable
    // while the record is new, because the user may choose another code.
    QCOMPARE(t->FieldByName(QStringLiteral("Spk")).AsInteger(), -1003);
    QVERIFY(!t->FieldByName(QStringLiteral("Spk")).ReadOnly);
    t->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Local"));
    t->Post();
    QCOMPARE(count(d, QStringLiteral("Spk WHERE Spk=-1003 AND Name='Local'")), 1);
    t->Edit();
    // Once the record is stored, other tables may refer to its code, so an ordinary edit locks the
    // field again.
    QVERIFY(t->FieldByName(QStringLiteral("Spk")).ReadOnly);
    t->Cancel();
}

void tst_SupplierRecords::beforePost_data()
{
    QTest::addColumn<int>("editCode"); // 0 = a new supplier
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hp");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("messages");
    // A new supplier may not take a positive code, since those belong to the catalogue suppliers;
    // the record has to start with a minus sign.
    QTest::newRow("new supplier with code 5")
        << 0 << 5 << "x" << "" << "abort" << QStringList{"מספר ספק מקומי חייב להתחיל בסימן מינוס."};
    QTest::newRow("same company number as -1001")
        << 0 << -1003 << "x" << "511" << "abort" << QStringList{"מספר עוסק זהה למספר עוסק של ספק- -1001"};
    // The company number check must skip the record being posted. Otherwise supplier -1001 would
    // collide with its own 511 and could never be saved.
    QTest::newRow("its own company number") << -1001 << -1001 << "Old" << "511" << "done" << QStringList{};
    QTest::newRow("no company number") << 0 << -1003 << "x" << "" << "done" << QStringList{};
    // The name is enforced by the dataset's required-field check, so the result is an error text
    // and no message form appears.
    QTest::newRow("new supplier without a name")
        << 0 << -1003 << "" << "" << "Field 'name' must have a value" << QStringList{};
    // Two notices are expected because the warning comes twice: first when the edit begins, then
    // at the post. Neither stops the change.
    QTest::newRow("catalogue supplier edited")
        << 7 << 7 << "Web" << "" << "done"
        << QStringList{"שים לב, ספק אינטרנטי. אם הספק פעיל עדכונים שיבוצעו ידרסו בסינכרון הבא.",
                       "שים לב, קוד ספק אינטרנטי. אם הספק פעיל עדכונים שיבוצעו ידרסו בסינכרון הבא."};
}

void tst_SupplierRecords::beforePost()
{
    QFETCH(int, editCode);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, hp);
    QFETCH(QString, result);
    QFETCH(QStringList, messages);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    ExecSql(d, QStringLiteral("INSERT INTO Spk (Spk, Name) VALUES (7, 'Catalogue')"));
    auto t = supplierDataset(d);
    // Created before Insert or Edit, because the first notice for a catalogue supplier already
    // appears at Edit, ahead of the post.
    MessageCatcher catcher;
    if (editCode == 0) {
        t->Insert();
        t->FieldByName(QStringLiteral("Spk")).SetAsInteger(code);
    } else {
        QVERIFY(t->Locate(QStringLiteral("Spk"), editCode));
        t->Edit();
    }
    t->FieldByName(QStringLiteral("Name")).SetAsString(name);
    t->FieldByName(QStringLiteral("HP")).SetAsString(hp);
    QCOMPARE(outcome([&] { t->Post(); }), result);
    QCOMPARE(catcher.texts, messages);
    // A refused post must leave the record in edit state so that the user can correct it; only a
    // successful one ends the editing.
    QCOMPARE(t->IsEditing(), result != QLatin1String("done"));
    // Looks for the exact code and name in the table, so a refused post is shown to have written
    // nothing.
    QCOMPARE(count(d, QStringLiteral("Spk WHERE Spk=%1 AND Name='%2'").arg(code).arg(name)),
             result == QLatin1String("done") ? 1 : 0);
}

void tst_SupplierRecords::codeChangeInTheRecordsWrite_data()
{
    QTest::addColumn<int>("newCode");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("messages");
    const QString question = QStringLiteral("האם ברצונך להעביר את פרטי ספק -1001 לספק -1005");
    // An existing target is refused before the question is asked, so the only message is the
    // refusal, even though the row would have confirmed.
    QTest::newRow("to an existing code") << -1002 << true << false << "abort" << QStringList{"ספק -1002 קיים כבר"};
    QTest::newRow("refused at the question") << -1005 << false << false << "abort" << QStringList{question};
    QTest::newRow("moved with the record") << -1005 << true << false << "done" << QStringList{question};
    // An empty result means that the error text comes from the database and is matched by the
    // constraint's name, since its full wording is not fixed.
    QTest::newRow("the record's write fails: nothing moved") << -1005 << true << true << "" << QStringList{question};
}

void tst_SupplierRecords::codeChangeInTheRecordsWrite()
{
    QFETCH(int, newCode);
    QFETCH(bool, confirmed);
    QFETCH(bool, writeFails);
    QFETCH(QString, result);
    QFETCH(QStringList, messages);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    // The constraint lets the move run and then makes the supplier row's own update fail. This is
    // the case that shows both share one transaction: if the move were committed by itself, the
    // documents would sit under -1005 with no supplier of that code.
    if (writeFails)
        ExecSql(d, QStringLiteral("ALTER TABLE Spk ADD CONSTRAINT no_bad_name CHECK (Name <> 'bad')"));
    const qint64 before = rowsUnder(d, -1001);
    auto t = supplierDataset(d);
    // Both answers are plain functions without captures, so the conditional can pick either of
    // them as the handler.
    MessageCatcher catcher(confirmed ? confirm : [](TMsg *m) { QTest::mouseClick(m->BitBtn1(), Qt::LeftButton); });
    QVERIFY(t->Locate(QStringLiteral("Spk"), -1001));
    t->Edit();
    // Has to follow Edit, because the AfterEdit handler has just locked the field.
    t->FieldByName(QStringLiteral("Spk")).ReadOnly = false; // the form allows a code change
    t->FieldByName(QStringLiteral("Spk")).SetAsInteger(newCode);
    if (writeFails)
        t->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("bad"));
    const QString got = outcome([&] { t->Post(); });
    if (result.isEmpty())
        QVERIFY2(got.contains(QLatin1String("no_bad_name")), qPrintable(got));
    else
        QCOMPARE(got, result);
    QCOMPARE(catcher.texts, messages);
    if (result == QLatin1String("done")) {
        // On success the documents and the supplier row have both left -1001. The company number
        // row in SpkToSpkHH moves along with them.
        QCOMPARE(rowsUnder(d, -1001), 0);
        QCOMPARE(count(d, QStringLiteral("Spk WHERE Spk=-1001")), 0);
        QCOMPARE(count(d, QStringLiteral("Spk WHERE Spk=-1005 AND Name='Old'")), 1);
        QCOMPARE(count(d, QStringLiteral("Tm WHERE Spk=-1005")), 1);
        QCOMPARE(count(d, QStringLiteral("SpkToSpkHH WHERE Spk=-1005 AND HP='511'")), 1);
    } else {
        // Whatever the reason for stopping, the state is the same: the record is still being
        // edited, the rows are all under the old code, and nothing exists under -1005.
        QVERIFY(t->IsEditing());
        QCOMPARE(rowsUnder(d, -1001), before);
        QCOMPARE(count(d, QStringLiteral("Spk WHERE Spk=-1001")), 1);
        QCOMPARE(count(d, QStringLiteral("Tm WHERE Spk=-1005")), 0);
    }
}

void tst_SupplierRecords::editForCustomers_data()
{
    QTest::addColumn<int>("customer");
    QTest::addColumn<QString>("result");
    // Customers 1000 and 1070 may not edit a catalogue supplier at all. For 1310 the edit goes on
    // after one notice.
    QTest::newRow("customer 1000") << 1000 << "abort";
    QTest::newRow("customer 1070") << 1070 << "abort";
    QTest::newRow("another customer") << 1310 << "done";
}

void tst_SupplierRecords::editForCustomers()
{
    QFETCH(int, customer);
    QFETCH(QString, result);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    setCustomer(d, customer);
    // Code 7 is positive, which makes it a catalogue supplier; the local ones of the fixture would
    // not show the difference.
    ExecSql(d, QStringLiteral("INSERT INTO Spk (Spk, Name) VALUES (7, 'Catalogue')"));
    auto t = supplierDataset(d);
    QVERIFY(t->Locate(QStringLiteral("Spk"), 7));
    MessageCatcher catcher;
    QCOMPARE(outcome([&] { t->Edit(); }), result);
    // No notice before the abort; the others see the synchronisation notice.
    QCOMPARE(catcher.texts.size(), result == QLatin1String("abort") ? 0 : 1);
    // The next test opens another database, where the number cached here would be wrong.
    ResetCustomerNumberCache();
}

void tst_SupplierRecords::deleteRules_data()
{
    QTest::addColumn<int>("customer");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("refusal"); // '' = deleted
    // Each of the first five rows adds one kind of reference to -1003, and that reference alone
    // must block the deletion. The refusal names the kind, and for a contract also the project and
    // sub-project, here P1/B.
    QTest::newRow("orders") << 0 << "INSERT INTO Zudevu (Ord, Pr, Spk) VALUES (9, 'P1', -1003)"
                            << "קיימות הזמנות לא ניתן למחוק";
    QTest::newRow("price list") << 0 << "INSERT INTO ItemsSpk (Spk, Item) VALUES (-1003, '-1')"
                                << "קיים מחירון לא ניתן למחוק";
    QTest::newRow("delivery notes") << 0 << "INSERT INTO Tm (Pr, Spk, Tm) VALUES ('P1', -1003, 'T9')"
                                    << "קיימות תעודות משלוח לא ניתן למחוק";
    QTest::newRow("invoices") << 0 << "INSERT INTO Hm (Pr, Spk, Hm) VALUES ('P1', -1003, 'H9')"
                              << "קיימות חשבוניות לא ניתן למחוק";
    QTest::newRow("contract") << 0 << "INSERT INTO Tpr (Pr, Tpr, Num, Hoz_KblCode) VALUES ('P1', 'B', 0, -1003)"
                              << "קבלן משויך לתת פרויקט P1/B";
    QTest::newRow("nothing refers to it") << 0 << "" << "";
    // This customer is stopped without a message of its own, so "abort" marks a refusal that adds
    // nothing to the expected texts.
    QTest::newRow("customer 1070") << 1070 << "" << "abort";
}

void tst_SupplierRecords::deleteRules()
{
    QFETCH(int, customer);
    QFETCH(QString, extra);
    QFETCH(QString, refusal);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    fixture(d);
    if (customer)
        setCustomer(d, customer);
    // The company number and the unit row are not obstacles: they belong to the supplier and have
    // to disappear with it.
    ExecSql(d, QStringLiteral("INSERT INTO Spk (Spk, Name) VALUES (-1003, 'Spare');"
                              "INSERT INTO SpkToSpkHH (Spk, HP) VALUES (-1003, '777');"
                              "INSERT INTO YmSpk (Spk, Ym, Teur) VALUES (-1003, '1', 'unit');"));
    if (!extra.isEmpty())
        ExecSql(d, extra);
    auto t = supplierDataset(d);
    QVERIFY(t->Locate(QStringLiteral("Spk"), -1003));
    MessageCatcher catcher(confirm);
    const QString got = outcome([&] { t->Delete(); });
    // The question comes first in all cases, even when the deletion is refused afterwards, so the
    // refusal is the second text.
    QStringList expected{QStringLiteral("האם ברצונך למחוק את הספק?")};
    if (!refusal.isEmpty() && refusal != QLatin1String("abort"))
        expected << refusal;
    QCOMPARE(catcher.texts, expected);
    QCOMPARE(got, refusal.isEmpty() ? QStringLiteral("done") : QStringLiteral("abort"));
    const qint64 left = count(d, QStringLiteral("Spk WHERE Spk=-1003")) + count(d, QStringLiteral("SpkToSpkHH WHERE Spk=-1003"))
                        + count(d, QStringLiteral("YmSpk WHERE Spk=-1003"));
    // Three rows describe the supplier: one each in Spk, SpkToSpkHH and YmSpk. A refusal keeps all
    // three and a deletion leaves none, so a partial deletion such as 1 or 2 fails here.
    QCOMPARE(left, refusal.isEmpty() ? 0 : 3);
    ResetCustomerNumberCache();
}

void tst_SupplierRecords::purchasingSupplierQuestion_data()
{
    QTest::addColumn<int>("customer");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("questions");
    // Yes means the chosen contractor is to be defined as a purchasing supplier, so the insert
    // that was under way is abandoned. No lets it continue, and so does cancelling the list, in
    // which case no question is asked. For customer 1310 not even the list appears.
    QTest::newRow("1000, chosen, Yes: insert abandoned") << 1000 << true << true << "abort" << 1;
    QTest::newRow("1000, chosen, No: insert goes on") << 1000 << true << false << "done" << 1;
    QTest::newRow("1070, list cancelled") << 1070 << false << true << "done" << 0;
    QTest::newRow("another customer: no list") << 1310 << true << true << "done" << 0;
}

void tst_SupplierRecords::purchasingSupplierQuestion()
{
    QFETCH(int, customer);
    QFETCH(bool, chosen);
    QFETCH(bool, yes);
    QFETCH(QString, result);
    QFETCH(int, questions);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    setCustomer(d, customer);
    // Declared before the dataset because the chooser stored in its BeforeInsert handler counts
    // through a reference to this variable.
    int listsShown = 0;
    auto t = supplierDataset(d, [&](TDatabase *) -> std::optional<QString> {
        ++listsShown;
        return chosen ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
    });
    MessageCatcher catcher(yes ? confirm : [](TMsg *m) { QTest::mouseClick(m->BitBtn1(), Qt::LeftButton); });
    QCOMPARE(outcome([&] { t->Insert(); }), result);
    // Counting the lists separately tells a cancelled list (shown once, no question) from a
    // customer for whom it is not shown at all; both end in "done" with no question.
    QCOMPARE(listsShown, customer == 1310 ? 0 : 1);
    QCOMPARE(catcher.texts.size(), questions);
    if (questions)
        QCOMPARE(catcher.texts.first(), QStringLiteral("האם ברצונך להגדיר את Acme כספק רכש?"));
    QCOMPARE(t->State() == TDataSetState::dsInsert, result == QLatin1String("done"));
    ResetCustomerNumberCache();
}

// Without a chooser of its own the question uses the program's installed
// one; with none installed it is refused with a message, never skipped.
void tst_SupplierRecords::installedChooser()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    setCustomer(d, 1000);
    // Must run before anything is installed. The result has to be an error text: "done" would mean
    // that the question was silently skipped, and "abort" that the user was told nothing.
    const QString refused = outcome([&] { AskDefinePurchasingSupplier(d); });
    QVERIFY2(refused != QLatin1String("done") && refused != QLatin1String("abort"), qPrintable(refused));
    int listsShown = 0;
    InstallContractorChooser([&](TDatabase *) -> std::optional<QString> {
        ++listsShown;
        return std::nullopt;
    });
    // The installed chooser refers to a local variable, so it has to be removed before that
    // variable goes away. The guard is declared after the counter and is therefore destroyed
    // first, and it also runs when a failed comparison leaves the function early.
    auto uninstall = qScopeGuard([] { InstallContractorChooser({}); });
    QCOMPARE(outcome([&] { AskDefinePurchasingSupplier(d); }), QStringLiteral("done"));
    QCOMPARE(listsShown, 1);
    ResetCustomerNumberCache();
}

void tst_SupplierRecords::contractorPickList_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<QString>("expected"); // '' = cancelled
    QTest::newRow("second row chosen") << true << "Beta";
    QTest::newRow("cancelled") << false << "";
}

void tst_SupplierRecords::contractorPickList()
{
    QFETCH(bool, choose);
    QFETCH(QString, expected);
    TestDatabase db;
    ExecSql(db.descriptor(), QStringLiteral("INSERT INTO CompanyDB.Kbl (Kbl, Name, Hp) VALUES "
                                            "('K1', 'Alpha', '511'), ('K2', 'Beta', '522')"));
    QRect where;
    QStringList columns;
    // Registered before the list is opened, because the call that opens it returns only after a
    // choice or a cancel. Position and column headings are copied out here, while the window still
    // exists.
    whenOpen([&](THlp *h) {
        where = h->frameGeometry();
        for (int i = 0; i < h->grd->model()->columnCount(); ++i)
            columns << h->grd->model()->headerData(i, Qt::Horizontal).toString();
        const QString folder = qEnvironmentVariable("NUK_TEST_OUT") + QStringLiteral("/business");
        QDir().mkpath(folder);
        h->grab().save(folder + QStringLiteral("/contractor_list.png"));
        if (choose) {
            // The list opens on its first row, Alpha, so one step down and Return choose Beta.
            QTest::keyClick(h->grd, Qt::Key_Down);
            QTest::keyClick(h->grd, Qt::Key_Return);
        } else {
            QTest::keyClick(h->grd, Qt::Key_Escape);
        }
    });
    const std::optional<QString> chosen = ChooseContractorFromList(db.descriptor());
    QCOMPARE(chosen.value_or(QString()), expected);
    // The line above turns a cancelled list into an empty string, so this check is needed to tell
    // a cancel from a choice with an empty name.
    QCOMPARE(chosen.has_value(), choose);
    QCOMPARE(columns.size(), 3);
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels of tolerance allow for rounding when the centres of odd and even sizes are
    // computed in whole pixels.
    QVERIFY2(qAbs(where.center().x() - screen.center().x()) <= 2 && qAbs(where.center().y() - screen.center().y()) <= 2,
             qPrintable(QStringLiteral("list at %1,%2").arg(where.center().x()).arg(where.center().y())));
}

// Supplies main with the application object that the forms and the screen query need. The moc
// output is included below because the class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_MAIN(tst_SupplierRecords)
#include "tst_SupplierRecords.moc"
