// The data module's building structure and item codes on a real database:
// the selection lists with their "all" rows and the pseudo building, the
// editing tree and its guards, the selection caption, the item-code field
// handlers and the next item code.
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"

#include <QDir>
#include <QHBoxLayout>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <memory>

namespace {

// The windows as a test needs them: rights by name, messages recorded.
class ScriptedUi : public TContractsUi
{
public:
    // A test may take a right away, as editingTreeGuards does; init() puts this one back before
    // the next test.
    QSet<QString> rights{QStringLiteral("Contracts_EditHoz")};
    QStringList messages;
    // Borrowed from the data module, never owned. It stays null except while
    // levelsOfTheCurrentItem points it at the item view.
    TDataSet *grid = nullptr;
    // Holds the last expansion request only; init() does not clear it, so a test must trigger its
    // own request before it compares this text.
    QString expanded;
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &column) override { return rights.contains(column); }
    bool ReadOnlySystem() override { return false; }
    void WriteConnectionInfo(TDatabase *) override {}
    void ShowSplash(const QString &) override {}
    void StepSplash(int) override {}
    void CloseSplash() override {}
    void ShowProgress(const QString &) override {}
    void ShowMessage(const QString &text) override { messages << text; }
    // Every question is answered with yes, so a guarded step can be stopped here by a missing
    // right or a raised abort, but not by the user declining.
    bool AskYesNo(const QString &) override { return true; }
    void ShowError(const std::exception &) override {}
    TDataSet *CurrentGridDataset() override { return grid; }
    void ExpandSummaryRows(int mode, const QString &m, const QString &p, const QString &t) override
    {
        // The mode fills %1 first, then the three levels go in together, so a percent sign inside
        // one level is not taken for a placeholder of the next. Mode 3 with 02, 03 and 01 gives "3
        // 02/03/01".
        expanded = QStringLiteral("%1 %2/%3/%4").arg(mode).arg(m, p, t);
    }
};

// "code:description" of every row, "-" for a Null code.
QString rows(TDataSet &ds, const char *codeField)
{
    // Walking the rows moves the cursor to the end of the set, and lists that follow this one move
    // along with it. Callers that need a certain row select it again afterwards; with a single
    // row, that row is still the current one.
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        const TField &code = ds.FieldByName(QLatin1String(codeField));
        out << (code.IsNull() ? QStringLiteral("-") : code.AsString()) + QLatin1Char(':')
                   + ds.FieldByName(QStringLiteral("Teur")).AsString();
        ds.Next();
    }
    return out.join(QLatin1Char(','));
}

// Makes the row whose field holds the value current ("-": the Null row).
void select(TDataSet &ds, const char *field, const QString &value)
{
    // Leaves the cursor on the first match, which is how the tests choose a level: the lists below
    // it follow the current row.
    ds.First();
    while (!ds.Eof()) {
        const TField &f = ds.FieldByName(QLatin1String(field));
        // "-" is reserved for the Null row, so a stored code of "-" could not be selected this
        // way. For other values the Null test comes first, so a Null code never matches an empty
        // text.
        if (value == QLatin1String("-") ? f.IsNull() : (!f.IsNull() && f.AsString() == value))
            return;
        ds.Next();
    }
    // QFAIL records the failure and returns from this helper only, so when several checks fail,
    // the first one reported is the one to look at.
    QFAIL(qPrintable(QStringLiteral("no row %1=%2 in %3").arg(QLatin1String(field), value, ds.Name())));
}

} // namespace

// Each test function, and each data row of it, runs between init() and cleanup() on a database and
// module of its own. Rows may therefore delete buildings or change the setup without touching the
// next row.
class tst_DMStructure : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the module goes before the windows it refers to
    // and before the database. Keep the module last.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // P1: T1 (buildings shown, 2/2/2/3, digits only, step 10, contractor
    // "Builder", status 1, expenses), T2 (no building level, space
    // contract), T3 (signed).
    void makeModule()
    {
        // The old module has to go before its database is replaced in the next line.
        m_dm.reset();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached outside the module and outlives the database. Without this
        // reset, the 1270 set by one row of itemCodeField could still be in force for the rows
        // after it.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // The level lengths 2+2+2+3 make the nine characters of an item code that the expected
        // texts rely on. T2 switches its building level off but keeps the length 2, which is why
        // its chapters are stored under building "00".
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Hoz_KblName,MivneLen,PrkLen,TatPrkLen,SaLen,"
            "WithMivne,WithPrk,WithTatPrk,WithSa,DigitsOnlyInSa,DfltSa) VALUES "
            "('P1','T1',0,'Frame',2,1,0,'Builder',2,2,2,3,1,1,1,1,1,10),"
            "('P1','T2',0,'Finish',2,1,1,NULL,2,2,2,3,0,1,1,1,1,10),"
            "('P1','T3',0,'Signed',2,3,0,NULL,2,2,2,3,1,1,1,1,1,10)"));
        // Building 02 carries a discount (Han 5) and 01 has none, which decides which of them can
        // be deleted. Building 09 exists in version 1 only, so it must stay out of the lists and
        // is found only when that version is asked for.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur,Han) VALUES "
                                  "('P1','T1',0,'01','B1',NULL),('P1','T1',0,'02','B2',5),"
                                  "('P1','T3',0,'01','S1',NULL),('P1','T1',1,'09','Frozen',NULL)"));
        // Chapter 03 stands in both buildings of T1 under different descriptions, to tell a merged
        // list from that of one building. Chapter 04 has no sub-chapters and no items.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES "
                                  "('P1','T1',0,'01','03','Chapter A'),('P1','T1',0,'02','03','Chapter Z'),"
                                  "('P1','T1',0,'02','04','Four'),('P1','T2',0,'00','03','C3')"));
        // Only building 02 gets a sub-chapter of chapter 03, so the same chapter under building 01
        // must show an empty level.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES "
                                  "('P1','T1',0,'02','03','01','Sub'),('P1','T2',0,'00','03','01','S3')"));
        // There is one project, so it is current once the table is open and no test has to select
        // it.
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
    }

    // The item view as the bill-of-quantities screen gives it its text: the
    // declared data fields, from ctKK where it has them.
    void openItems()
    {
        TQuery &kk = *m_dm->Tb_KK;
        QStringList columns;
        for (int i = 0; i < kk.FieldCount(); ++i) {
            const TField &f = kk.Fields(i);
            // Fields that are not data fields get their values outside the query, so they have no
            // place in the column list.
            if (!f.IsDataField())
                continue;
            // PostgreSQL folds unquoted names to lower case, so the catalogue is asked for 'ctkk'
            // and for the field name in lower case.
            const bool stored = m_db->value(QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE "
                                                           "table_schema='nuk' AND table_name='ctkk' AND "
                                                           "column_name=lower('%1')")
                                                .arg(f.FieldName()))
                                    .toInt()
                                > 0;
            // A declared field without a column still has to come back from the query, so it is
            // supplied as a Null under its own name.
            columns << (stored ? QStringLiteral("a.") + f.FieldName() : QStringLiteral("NULL AS ") + f.FieldName());
        }
        // The query is closed before its text changes and opened again below, so calling this a
        // second time also reads the items afresh.
        kk.Close();
        // There is no filter on contract or version: the tests store items for P1/T1 version 0
        // only. The order by Sa fixes which item is in which row, and the grid test counts on it.
        kk.SQL.Assign({QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ctKK a"),
                       QStringLiteral("ORDER BY a.Sa")});
        kk.Open();
    }

    void chooseContract(const QString &tpr)
    {
        // The contract must be current before the lists are opened, because they are built for the
        // row Tb_Tpr stands on.
        select(*m_dm->Tb_Tpr, "Tpr", tpr);
        m_dm->Projects->OpenMivnim(true);
    }

private Q_SLOTS:
    void init()
    {
        // Only the messages and rights are reset here; the grid pointer is put back by the test
        // that sets it.
        m_ui.messages.clear();
        m_ui.rights = {QStringLiteral("Contracts_EditHoz")};
        makeModule();
    }
    void cleanup()
    {
        // Same order as in makeModule(): the module is released while its database still exists.
        m_dm.reset();
        m_db.reset();
    }
    void selectionLists_data();
    void selectionLists();
    void editingTreeGuards();
    void filterCaption_data();
    void filterCaption();
    void itemCodeField_data();
    void itemCodeField();
    void nextItemCode_data();
    void nextItemCode();
    void levelsOfTheCurrentItem();
    void gridsShowCodesAndLevels();
};

void tst_DMStructure::selectionLists_data()
{
    QTest::addColumn<QString>("tpr");
    QTest::addColumn<QString>("building"); // selected; "-" the "all" row
    // The last three columns hold expected lists in the form rows() returns, "code:description"
    // joined by commas, with "-" for the Null code of the "all" row.
    QTest::addColumn<QString>("buildings");
    QTest::addColumn<QString>("chapters");
    QTest::addColumn<QString>("subChapters"); // of chapter 03
    // Every chapter once, with its greatest description.
    QTest::newRow("all buildings") << "T1" << "-" << "-:<כולם>,01:B1,02:B2" << "-:<כולם>,03:Chapter Z,04:Four"
                                   << "-:<כולם>,01:Sub";
    QTest::newRow("one building") << "T1" << "01" << "-:<כולם>,01:B1,02:B2" << "-:<כולם>,03:Chapter A"
                                  << "-:<כולם>";
    // No building level: one pseudo building of zeros, no "all" row.
    QTest::newRow("pseudo building") << "T2" << "00" << "00:" << "-:<כולם>,03:C3" << "-:<כולם>,01:S3";
}

void tst_DMStructure::selectionLists()
{
    QFETCH(QString, tpr);
    QFETCH(QString, building);
    QFETCH(QString, buildings);
    QFETCH(QString, chapters);
    QFETCH(QString, subChapters);
    chooseContract(tpr);
    QCOMPARE(rows(*m_dm->Tb_Mivnim, "Mivne"), buildings);
    // Selecting the building is all that is done before the chapters are read; the chapter list
    // has to follow by itself. The same holds for chapter and sub-chapters below.
    select(*m_dm->Tb_Mivnim, "Mivne", building);
    QCOMPARE(rows(*m_dm->Tb_Prk, "Prk"), chapters);
    select(*m_dm->Tb_Prk, "Prk", QStringLiteral("03"));
    QCOMPARE(rows(*m_dm->Tb_TatPrk, "TatPrk"), subChapters);
    // The "all" row of the chapters lists no sub-chapters.
    select(*m_dm->Tb_Prk, "Prk", QStringLiteral("-"));
    QCOMPARE(rows(*m_dm->Tb_TatPrk, "TatPrk"), QStringLiteral("-:<כולם>"));
}

void tst_DMStructure::editingTreeGuards()
{
    select(*m_dm->Tb_Tpr, "Tpr", QStringLiteral("T2"));
    m_dm->Projects->OpenMivnim2();
    QCOMPARE(rows(*m_dm->Tb_Mivnim2, "Mivne"), QStringLiteral("00:"));
    // Reading the one building above left it current, so these are the chapters of "00" without a
    // further select.
    QCOMPARE(rows(*m_dm->Tb_Prk2, "Prk"), QStringLiteral("03:C3"));

    select(*m_dm->Tb_Tpr, "Tpr", QStringLiteral("T1"));
    m_dm->Projects->OpenMivnim2();
    // The editing tree has no "all" row, since its rows are real records to change, and building
    // 09 of version 1 is absent.
    QCOMPARE(rows(*m_dm->Tb_Mivnim2, "Mivne"), QStringLiteral("01:B1,02:B2"));
    select(*m_dm->Tb_Mivnim2, "Mivne", QStringLiteral("02"));
    // Chapters belong to the selected building here: 03 is the "Chapter Z" of building 02, with
    // nothing merged in from building 01.
    QCOMPARE(rows(*m_dm->Tb_Prk2, "Prk"), QStringLiteral("03:Chapter Z,04:Four"));
    select(*m_dm->Tb_Prk2, "Prk", QStringLiteral("03"));
    QCOMPARE(rows(*m_dm->Tb_TatPrk2, "TatPrk"), QStringLiteral("01:Sub"));
    // Back to the contract without buildings, and on again: each opens its
    // own tree, whatever the one before was.
    select(*m_dm->Tb_Tpr, "Tpr", QStringLiteral("T2"));
    m_dm->Projects->OpenMivnim2();
    QCOMPARE(rows(*m_dm->Tb_Mivnim2, "Mivne"), QStringLiteral("00:"));
    QCOMPARE(rows(*m_dm->Tb_Prk2, "Prk"), QStringLiteral("03:C3"));
    select(*m_dm->Tb_Tpr, "Tpr", QStringLiteral("T1"));
    m_dm->Projects->OpenMivnim2();
    QCOMPARE(rows(*m_dm->Tb_Mivnim2, "Mivne"), QStringLiteral("01:B1,02:B2"));
    // rows() moved the cursor, so the building with the discount is selected again before the
    // deletion is tried.
    select(*m_dm->Tb_Mivnim2, "Mivne", QStringLiteral("02"));

    // A building with a discount stays.
    openItems();
    // The items are open at this point so that both outcomes can be seen: a refused deletion must
    // leave them open, a completed one must close them.
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Mivnim2->Delete());
    QCOMPARE(m_ui.messages, QStringList{QStringLiteral("קיימת הנחה לא ניתן למחוק")});
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMivnim WHERE Tpr='T1' AND Num=0")).toInt(), 2);
    QVERIFY(m_dm->Tb_KK->Active());

    // Without one it goes, and the contract's item views are closed.
    select(*m_dm->Tb_Mivnim2, "Mivne", QStringLiteral("01"));
    m_dm->Tb_Mivnim2->Delete();
    // Joining the codes shows which building survived as well as how many did.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Mivne,',') FROM nuk.ctMivnim WHERE Tpr='T1' AND Num=0"))
                 .toString(),
             QStringLiteral("02"));
    QVERIFY(!m_dm->Tb_KK->Active());

    // A new chapter takes its keys from the building and the live version.
    select(*m_dm->Tb_Mivnim2, "Mivne", QStringLiteral("02"));
    m_dm->Tb_Prk2->Append();
    m_dm->Tb_Prk2->FieldByName(QStringLiteral("Prk")).SetAsString(QStringLiteral("07"));
    // PrkLen is 2, so "07" is accepted and "7" is refused while the row is being edited. The
    // refusal must not spoil the row: the Post below still stores "07".
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Prk2->FieldByName(QStringLiteral("Prk")).SetAsString(QStringLiteral("7")));
    m_dm->Tb_Prk2->Post();
    // The test set only the chapter code; building 02 and version 0 were filled in by the module.
    QCOMPARE(m_db->value(QStringLiteral("SELECT Mivne||'/'||Num FROM nuk.ctPrk WHERE Tpr='T1' AND Prk='07'")).toString(),
             QStringLiteral("02/0"));

    // A signed contract is not edited without the right.
    m_ui.rights.clear();
    // Earlier refusals have left messages behind, and the count of two below is meant for the
    // signed contract alone.
    m_ui.messages.clear();
    select(*m_dm->Tb_Tpr, "Tpr", QStringLiteral("T3"));
    m_dm->Projects->OpenMivnim2();
    // Building S1 has no discount, so the refusal can only come from the contract's status 3
    // together with the missing right. Delete and Edit each report once.
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Mivnim2->Delete());
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Mivnim2->Edit());
    QCOMPARE(m_ui.messages.size(), 2);
    QCOMPARE(m_ui.messages.first(), QStringLiteral("קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק."));
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMivnim WHERE Tpr='T3'")).toInt(), 1);
}

void tst_DMStructure::filterCaption_data()
{
    QTest::addColumn<QString>("tpr");
    QTest::addColumn<bool>("selectLevels");
    // The "|" in the expected captions stands for the carriage return that separates the parts of
    // the real text.
    QTest::addColumn<QString>("caption");
    QTest::newRow("contractor in parentheses, no levels")
        << "T1" << false << "פרויקט: P1-Tower|תת פרויקט: T1-Frame (Builder)";
    QTest::newRow("levels selected") << "T1" << true
                                     << "פרויקט: P1-Tower|תת פרויקט: T1-Frame (Builder)|מבנה: B2|פרק: Chapter Z|"
                                        "תת פרק: Sub";
    // No contractor: no parentheses; the pseudo building is never named.
    QTest::newRow("no contractor, hidden building") << "T2" << true
                                                    << "פרויקט: P1-Tower|תת פרויקט: T2-Finish|פרק: C3|תת פרק: S3";
}

void tst_DMStructure::filterCaption()
{
    QFETCH(QString, tpr);
    QFETCH(bool, selectLevels);
    QFETCH(QString, caption);
    chooseContract(tpr);
    if (selectLevels) {
        // T2 has only its pseudo building to select, so 00 takes the place of 02. Building comes
        // before chapter and chapter before sub-chapter, as each list depends on the one above.
        select(*m_dm->Tb_Mivnim, "Mivne", tpr == QLatin1String("T1") ? QStringLiteral("02") : QStringLiteral("00"));
        select(*m_dm->Tb_Prk, "Prk", QStringLiteral("03"));
        select(*m_dm->Tb_TatPrk, "TatPrk", QStringLiteral("01"));
    } else {
        // On the "all" row no building is chosen, so the caption must end after the contract.
        select(*m_dm->Tb_Mivnim, "Mivne", QStringLiteral("-"));
    }
    QString text;
    m_dm->Projects->FilterCaption(text);
    QCOMPARE(text.replace(QLatin1Char('\r'), QLatin1Char('|')), caption);
}

void tst_DMStructure::itemCodeField_data()
{
    QTest::addColumn<int>("customer");
    QTest::addColumn<QString>("tatPrk"); // selected; "-" the "all" row
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // "" when refused
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    // The selected levels 02, 03 and 01 come first and the typed 5 is padded to the item length of
    // 3: 02+03+01+005 gives 020301005. The dots appear in the displayed text only.
    QTest::newRow("completed from the levels") << 0 << "01" << "5" << "020301005" << "02.03.01.005" << "";
    QTest::newRow("no sub-chapter: zeros") << 0 << "-" << "5" << "020300005" << "02.03.00.005" << "";
    // For this customer a short code is not completed, so the same "5" that the first row accepts
    // is refused for its length.
    QTest::newRow("customer 1270 refused") << 1270 << "01" << "5" << "" << "" << "קוד הסעיף חייב להכיל 9 תוים.";
    // "0A5" already has the three characters of an item number, so the length is not at issue; T1
    // allows digits only.
    QTest::newRow("letter refused") << 0 << "01" << "0A5" << "" << "" << "קוד הסעיף חייב להכיל ספרות בלבד.";
}

void tst_DMStructure::itemCodeField()
{
    QFETCH(int, customer);
    QFETCH(QString, tatPrk);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    // 0 leaves the setup as the test database has it. After a change the cache must be reset, or
    // the number read earlier would still count.
    if (customer) {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
    }
    chooseContract(QStringLiteral("T1"));
    select(*m_dm->Tb_Mivnim, "Mivne", QStringLiteral("02"));
    select(*m_dm->Tb_Prk, "Prk", QStringLiteral("03"));
    select(*m_dm->Tb_TatPrk, "TatPrk", tatPrk);
    TQuery &kk = *m_dm->Tb_KK;
    openItems();
    // The levels are selected before the row is added, because both the proposed code and the
    // completion of typed text draw on them.
    kk.Append();
    TField &sa = kk.FieldByName(QStringLiteral("Sa"));
    if (stored.isEmpty()) {
        // A new item starts with the next free code; a refused text leaves
        // it as it was.
        const QVariant before = sa.Value();
        QVERIFY_THROWS_EXCEPTION(NukAbort, sa.SetText(typed));
        QCOMPARE(sa.Value(), before);
        QCOMPARE(m_ui.messages, QStringList{message});
    } else {
        sa.SetText(typed);
        // The stored value and the shown text are checked apart: the field keeps nine plain digits
        // and adds the dots for display.
        QCOMPARE(sa.AsString(), stored);
        QCOMPARE(sa.DisplayText(), shown);
        QVERIFY(m_ui.messages.isEmpty());
    }
    // The new row is dropped without being posted, so the test writes no item to ctKK.
    kk.Cancel();
}

void tst_DMStructure::nextItemCode_data()
{
    QTest::addColumn<QString>("items"); // Sa:Sug, comma list
    QTest::addColumn<QString>("levels"); // building/chapter/sub-chapter, "-" for none
    QTest::addColumn<int>("kind");       // selected item kind, 0 for all
    QTest::addColumn<QString>("expected"); // or "!" + the message
    // The step is added to the whole code as one number: 020301995 + 10 = 020302005, which runs
    // over into sub-chapter 02. The leading zero has to be kept.
    QTest::newRow("step over the sub-chapter") << "020301995:1" << "02/03/01" << 0 << "020302005";
    // 029999995 + 10 would be 030000005, a code of building 03, so the call aborts and its message
    // names the last code used.
    QTest::newRow("carry out of the code refused") << "029999995:1" << "02/-/-" << 0
                                                   << "!לא נותר קוד סעיף פנוי אחרי 029999995.";
    // The last code of kind 1 plus the step is an item of kind 2.
    QTest::newRow("a code of another kind is skipped") << "020301005:1,020301015:2" << "02/03/01" << 1
                                                       << "020301025";
    // With no item to count from, the start is the chapter itself with zeros below it: 020400000 +
    // 10 = 020400010.
    QTest::newRow("empty chapter") << "" << "02/04/-" << 0 << "020400010";
}

void tst_DMStructure::nextItemCode()
{
    QFETCH(QString, items);
    QFETCH(QString, levels);
    QFETCH(int, kind);
    QFETCH(QString, expected);
    // Skipping empty parts lets the row with an empty list insert nothing at all.
    for (const QString &item : items.split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug) VALUES ('P1','T1',0,'%1',%2)")
                       .arg(item.section(QLatin1Char(':'), 0, 0), item.section(QLatin1Char(':'), 1, 1)));
    chooseContract(QStringLiteral("T1"));
    const QStringList l = levels.split(QLatin1Char('/'));
    select(*m_dm->Tb_Mivnim, "Mivne", l[0]);
    select(*m_dm->Tb_Prk, "Prk", l[1]);
    select(*m_dm->Tb_TatPrk, "TatPrk", l[2]);
    // Opening the contract's levels is not relied on to open the list of item kinds, so it is
    // opened here before a row is selected.
    m_dm->Tb_SugSaWA->Open();
    // Kind 0 selects the Null row, which stands for all kinds.
    select(*m_dm->Tb_SugSaWA, "Sug", kind ? QString::number(kind) : QStringLiteral("-"));
    QString code;
    if (expected.startsWith(QLatin1Char('!'))) {
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->NextItemCode(code));
        QCOMPARE(m_ui.messages, QStringList{expected.mid(1)});
    } else {
        m_dm->NextItemCode(code);
        QCOMPARE(code, expected);
    }
}

void tst_DMStructure::levelsOfTheCurrentItem()
{
    chooseContract(QStringLiteral("T1"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug) VALUES ('P1','T1',0,'020301005',1)"));
    openItems();
    // SyncLevelsToItem() asks the windows for the current grid's data set, so the item view is
    // handed over first. Its only row is the item just inserted.
    m_ui.grid = m_dm->Tb_KK;
    m_dm->Projects->SyncLevelsToItem();
    QCOMPARE(m_ui.expanded, QStringLiteral("3 02/03/01"));
    QString teur;
    // The code is split by the contract's level lengths: building 02 and chapter 03 lead to
    // "Chapter Z", not to the "Chapter A" of building 01.
    m_dm->GetPrkTeur(QStringLiteral("020301005"), 0, teur);
    QCOMPARE(teur, QStringLiteral("Chapter Z"));
    // Building 09 is not in version 0. The variable still holds "Chapter Z" from the call above,
    // so this also shows that a failed lookup empties it.
    m_dm->GetMivneTeur(QStringLiteral("090301005"), 0, teur);
    QCOMPARE(teur, QString());
    m_dm->GetMivneTeur(QStringLiteral("090301005"), 1, teur);
    QCOMPARE(teur, QStringLiteral("Frozen"));
    // The windows object outlives the module, so the pointer is dropped before cleanup() destroys
    // the data set.
    m_ui.grid = nullptr;
}

void tst_DMStructure::gridsShowCodesAndLevels()
{
    // The items are inserted in descending order of code, so the row order checked below comes
    // from the query's sorting.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Teur) VALUES "
                              "('P1','T1',0,'020301005',1,'בטון'),('P1','T1',0,'010300010',1,'ברזל')"));
    chooseContract(QStringLiteral("T1"));
    openItems();
    // The form is local and owns both grids, so they are gone before cleanup() destroys the data
    // sources they show.
    QWidget form;
    form.setLayoutDirection(Qt::RightToLeft);
    form.resize(620, 220);
    auto *layout = new QHBoxLayout(&form);
    auto *levels = new TNukGrid(&form);
    levels->AddColumn(QStringLiteral("Mivne"), QStringLiteral("מבנה"), 70);
    levels->AddColumn(QStringLiteral("Teur"), QStringLiteral("תאור"), 110);
    levels->SetDataSource(m_dm->Ds_Mivnim);
    auto *items = new TNukGrid(&form);
    items->AddColumn(QStringLiteral("Sa"), QStringLiteral("סעיף"), 120);
    items->AddColumn(QStringLiteral("Teur"), QStringLiteral("תאור"), 150);
    items->SetDataSource(m_dm->Ds_KK);
    layout->addWidget(levels);
    layout->addWidget(items);
    form.show();
    // Positions and row rectangles are settled only once the window is shown and laid out, so the
    // geometry checks have to wait for this.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The "all" row leads the buildings; item codes show dotted by level.
    QCOMPARE(levels->model()->data(levels->model()->index(0, 1)).toString(), QStringLiteral("<כולם>"));
    // Row 0 is the "all" row, 1 is building 01 and 2 is building 02; column 0 holds the code and
    // column 1 the description.
    QCOMPARE(levels->model()->data(levels->model()->index(2, 0)).toString(), QStringLiteral("02"));
    QCOMPARE(items->model()->data(items->model()->index(0, 0)).toString(), QStringLiteral("01.03.00.010"));
    QCOMPARE(items->model()->data(items->model()->index(1, 0)).toString(), QStringLiteral("02.03.01.005"));
    // Right to left: the buildings stand right of the items, both in view.
    QVERIFY(levels->geometry().left() > items->geometry().right());
    QVERIFY(items->visualRect(items->model()->index(1, 0)).height() > 0);

    // The picture goes to the folder named by NUK_TEST_OUT, or to the temporary folder when that
    // is not set. It is for looking at: the test checks only that it could be saved.
    const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath());
    QDir().mkpath(out);
    QVERIFY(form.grab().save(out + QStringLiteral("/DMStructure-levels-and-codes.png")));
}

// Supplies the QApplication that the grids and the form need, besides running the test slots.
QTEST_MAIN(tst_DMStructure)
#include "tst_DMStructure.moc"
