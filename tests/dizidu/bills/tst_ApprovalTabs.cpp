// The tabs under the bill-approval window's list on a real database: the
// round's stations with their responsible people and its log, bill files
// stored under their number (and what a deletion or a copy-then-delete
// removes), the default print of a double-click, and the guarantees of the
// client edition in the order they expire.
#include "dizidu/bills/ApprovalLists.h"
#include "dizidu/bills/ApprovalTabs.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "platform/db/Field.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/SecurityForm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Each test gets its own database, data module, approval engine, lists and tabs from init, built
// in that order because each takes the earlier ones as constructor arguments. A test adds its
// special rows by SQL, refreshes the lists, locates a bill in them and calls Reopen, since the
// tabs show whatever row the list stands on. It then compares the tab tables, the files on disk,
// or the messages and questions the scripted window collected. The order matters: SQL run after a
// refresh is seen only once the list or the tabs are loaded again.
class tst_ApprovalTabs : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Tests set answers and read messages here after the data module was built on it, so it has to
    // be the same object throughout a test.
    BillsTestUi m_ui;
    ScriptedApprovalUi m_approvalUi;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TApprovalEngine> m_engine;
    std::unique_ptr<TApprovalLists> m_lists;
    std::unique_ptr<TApprovalTabs> m_tabs;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Walks the table to its end and joins the values with ';'. A null shows as an empty piece, so
    // three rows with only the first filled give "x;;". No rows and one empty row both give an
    // empty string.
    QString column(TNukTable &t, const QString &field)
    {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName(field).AsString();
        return out.join(QLatin1Char(';'));
    }
    // Writes into a src folder apart from the bill folder, so source and stored copy never share a
    // path. The same name written twice replaces the first content. The file is closed when the
    // method returns, so callers can copy or compare it at once.
    QString makeFile(const QString &name, const QByteArray &content = "%PDF-1.4 bill")
    {
        const QString path = m_dir->path() + QStringLiteral("/src/") + name;
        // Opening for write creates the file but not its folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Puts the list on the bill that init creates and loads the tabs for it. If the bill isn't
    // found, the tabs are not reopened.
    void openBill()
    {
        m_lists->RefreshLists();
        QVERIFY(m_lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                       QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 1}));
        try {
            m_tabs->Reopen();
        } catch (const std::exception &e) {
            // The driver's words in the log before the test fails on it.
            qWarning("%s", e.what());
            throw;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        // The form is created once for the whole run, and init writes the current user into it
        // before each test.
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    void init()
    {
        // The expected messages are compared with Hebrew texts, so the interface language is fixed
        // first.
        HebrewInterface = true;
        // A fresh window drops the messages, questions and answers of the previous test; the tests
        // compare whole lists and counts, so leftovers would fail them.
        m_ui = BillsTestUi();
        m_approvalUi = ScriptedApprovalUi();
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/natXXXXXX"));
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is kept outside the database, so a value read from the previous
        // test's database must not reach this one.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        SecurityForm->UserName = m_ui.user;
        m_db->exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'מהנדס'),(2,'מנהל'),(3,'חשב')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('u1','אורי כהן'),('u2','דנה לוי'),"
                                  "('u3','רון בר')"));
        // The spellings are chosen for the name lookup: 'U1' differs in case from the user 'u1',
        // station 2 has no second person, and 'ghost' has no row in Users.
        m_db->exec(QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName,UserName2) VALUES "
                                  "('P1',1,1,'U1','u2'),('P1',2,1,'u2',NULL),('P1',3,1,'u3','ghost')"));
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','פרויקט א',1,0)"));
        // T1 carries engagement 7, which the guarantees are found by; T0 has none and no bill
        // either.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Pelgar_Hitkashrut) VALUES "
                                  "('P1','T0',0,'x',2,1,NULL),('P1','T1',0,'שלד',2,1,7)"));
        // Only the first station has a mark, a date and a user, so the approver's name is expected
        // on that station alone.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Tar,SugSevev,htm1,Tar_htm1,User_htm1) VALUES "
                                  "('P1','T1',1,'2026-01-15','2026-01-20',1,1,'2026-01-21','u1')"));
        // 'stranger' has no row in Users, and the two dates differ by a day so that the order of
        // the log can be checked.
        m_db->exec(QStringLiteral("INSERT INTO htmLogHH (Pr,Tpr,Num,Tar,IsReject,Rem,UserName) VALUES "
                                  "('P1','T1',1,'2026-01-21 10:00',0,'ראשון','u1'),"
                                  "('P1','T1',1,'2026-01-22 10:00',1,'שני','stranger')"));
        m_engine = std::make_unique<TApprovalEngine>(m_dm->DB, m_approvalUi);
        m_lists = std::make_unique<TApprovalLists>(*m_dm, *m_engine);
        m_lists->AddStationColumns();
        m_tabs = std::make_unique<TApprovalTabs>(*m_lists);
    }
    // Takes the objects down in the reverse order of init, so none outlives the one it was built
    // on; the database goes after the data module that works on it.
    void cleanup()
    {
        m_tabs.reset();
        m_lists.reset();
        m_engine.reset();
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
        ResetCustomerNumberCache();
    }

    // Compares the whole columns, so the row order counts too: stations by number, log entries
    // from newest to oldest.
    void stationsAndLog()
    {
        openBill();
        QCOMPARE(column(*m_tabs->Tb_HotmimList, QStringLiteral("Teur")), QStringLiteral("מהנדס;מנהל;חשב"));
        // Stations 2 and 3 are not approved yet and show an empty name.
        QCOMPARE(column(*m_tabs->Tb_HotmimList, QStringLiteral("UserName")), QStringLiteral("אורי כהן;;"));
        // Full names where known (names compared without case), '/' between.
        QCOMPARE(column(*m_tabs->Tb_HotmimList, QStringLiteral("Ahrai")),
                 QStringLiteral("אורי כהן/דנה לוי;דנה לוי;רון בר/ghost"));
        QCOMPARE(column(*m_tabs->Tb_Log, QStringLiteral("Rem")), QStringLiteral("שני;ראשון"));
        // A user without a full name is shown as stored in the log, not left blank.
        QCOMPARE(column(*m_tabs->Tb_Log, QStringLiteral("UserName")), QStringLiteral("stranger;אורי כהן"));
    }

    // The new items of a bill: created after the previous bill's
    // production and up to this one's (inclusive); the first bill takes
    // every earlier item; a bill not produced has none. Cost only for an
    // item that is summed.
    void newItemsOfTheBill_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<QString>("items");
        // Item A was created on 10 January, before bill 1 was produced on the 20th: 3 x 100 = 300.
        QTest::newRow("first bill") << 1 << "A:300";
        // The window runs from 20 January 12:00 to 20 February 12:00. B of 25 January costs 5 x 10
        // = 50. C falls exactly on the upper end and still counts, but it is not summed, so its
        // cost is 0 and not 20.
        QTest::newRow("second bill, both ends") << 2 << "B:50;C:0";
        // Bill 3 has no production time, so even D of 1 March, later than the other bills, is not
        // listed.
        QTest::newRow("not produced") << 3 << "";
    }
    void newItemsOfTheBill()
    {
        QFETCH(int, num);
        QFETCH(QString, items);
        // The bill from init has no production time, and without one it would have no new items.
        m_db->exec(QStringLiteral("UPDATE ctHH SET TimeHafaka='2026-01-20 12:00' WHERE Num=1"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Tar,SugSevev,TimeHafaka) VALUES "
                                  "('P1','T1',2,'2026-02-15','2026-02-20',1,'2026-02-20 12:00'),"
                                  "('P1','T1',3,'2026-03-15','2026-03-20',1,NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,TimeInserted) VALUES "
                                  "('P1','T1',0,'A','a',3,100,1,'2026-01-10'),"
                                  "('P1','T1',0,'B','b',5,10,1,'2026-01-25'),"
                                  "('P1','T1',0,'C','c',2,10,0,'2026-02-20 12:00'),"
                                  "('P1','T1',0,'D','d',1,10,1,'2026-03-01')"));
        // Same steps as openBill, which is tied to bill 1, but with the number of the data row.
        // The refresh comes after the inserts so that bills 2 and 3 can be located.
        m_lists->RefreshLists();
        QVERIFY(m_lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"), QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), num}));
        m_tabs->Reopen();
        QStringList seen;
        TNukTable &t = *m_tabs->Tb_Harigim;
        for (t.First(); !t.Eof(); t.Next())
            seen << t.FieldByName(QStringLiteral("Sa")).AsString() + QLatin1Char(':')
                        + QString::number(t.FieldByName(QStringLiteral("Shk")).AsFloat());
        QCOMPARE(seen.join(QLatin1Char(';')), items);
    }

    // The window's new items show the code in the contract's layout and
    // the figures with their separators.
    void newItemsShownAsElsewhere()
    {
        // The layout has three parts of two characters and an item of four, so the ten characters
        // 0101010010 split into 01.01.01.0010.
        m_db->exec(QStringLiteral("UPDATE Tpr SET WithMivne=1,MivneLen=2,WithPrk=1,PrkLen=2,WithTatPrk=1,TatPrkLen=2,"
                                  "WithSa=1,SaLen=4 WHERE Tpr='T1'"));
        m_db->exec(QStringLiteral("UPDATE ctHH SET TimeHafaka='2026-01-20 12:00' WHERE Num=1"));
        // The cost is 1234.5 x 1000 = 1,234,500, large enough to need two separators.
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,TimeInserted) VALUES "
                                  "('P1','T1',0,'0101010010','a',1234.5,1000,1,'2026-01-10')"));
        m_lists->RefreshLists();
        QVERIFY(m_lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"), QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 1}));
        m_tabs->Reopen();
        TNukTable &t = *m_tabs->Tb_Harigim;
        QVERIFY(!t.IsEmpty());
        // DisplayText is what the grid shows; the stored code has no dots.
        QCOMPARE(t.FieldByName(QStringLiteral("Sa")).DisplayText(), QStringLiteral("01.01.01.0010"));
        // Only the start is compared, which leaves the number of decimals open.
        QVERIFY2(t.FieldByName(QStringLiteral("Shk")).DisplayText().startsWith(QLatin1String("1,234,500")),
                 qPrintable(t.FieldByName(QStringLiteral("Shk")).DisplayText()));
        QVERIFY2(t.FieldByName(QStringLiteral("Prc")).DisplayText().startsWith(QLatin1String("1,000")),
                 qPrintable(t.FieldByName(QStringLiteral("Prc")).DisplayText()));
    }

    // Follows one bill through three setups: no folder, a folder with the source kept, and a
    // folder with the source deleted after copying. The number in the file name is the row's Mis,
    // and only the extension is taken from the source.
    void billFileStoredUnderItsNumber()
    {
        const QString root = m_dir->path() + QStringLiteral("/root");
        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET FilesDirSaveLink=0, HHFilesDir=''"));
        openBill();
        // No folder set: the message, no row.
        QVERIFY(!m_tabs->AddBillFile(makeFile(QStringLiteral("invoice.PDF"))));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי חשבונות.")});
        QVERIFY(m_tabs->Tb_Files->IsEmpty());

        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET HHFilesDir='%1'").arg(root));
        // Two rows without files on disk: the next number has to follow the rows, not what the
        // folder holds.
        m_db->exec(QStringLiteral("INSERT INTO ctHHFiles (Pr,Tpr,Num,Mis,Teur,FileName) VALUES "
                                  "('P1','T1',1,1,'a','1.doc'),('P1','T1',1,2,'b','2.doc')"));
        // The rows were added behind the tab's back, so it is loaded again before the next file is
        // added.
        m_tabs->Reopen();
        const QString source = makeFile(QStringLiteral("scan of the bill.pdf"));
        QVERIFY(m_tabs->AddBillFile(source));
        // The new row is also the current one; nothing is located before its number is read.
        QCOMPARE(m_tabs->Tb_Files->FieldByName(QStringLiteral("Mis")).AsInteger(), 3);
        // The path is folder, project, contract, bill, then number with extension. The test never
        // creates the root folder, so storing the file has to create every level.
        QCOMPARE(m_tabs->BillFilePath(), root + QStringLiteral("/P1/T1/1/3.pdf"));
        QVERIFY(QFile::exists(root + QStringLiteral("/P1/T1/1/3.pdf")));
        QVERIFY(QFile::exists(source)); // not asked to delete the source
        QCOMPARE(m_db->value(QStringLiteral("SELECT FileName FROM ctHHFiles WHERE Mis=3")).toString(), QStringLiteral("3.pdf"));

        // Asked to delete the source: it goes once the copy matches.
        m_db->exec(QStringLiteral("UPDATE Setup SET DelHHFilesAfterCopy=1"));
        // The setting was changed without reopening the tabs, so it has to take effect on the very
        // next file.
        const QString second = makeFile(QStringLiteral("second.pdf"), "other content");
        QVERIFY(m_tabs->AddBillFile(second));
        QVERIFY(!QFile::exists(second));
        QFile copy(root + QStringLiteral("/P1/T1/1/4.pdf"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The source is gone by now, so the bytes of the remaining copy are checked, not just its
        // presence.
        QCOMPARE(copy.readAll(), QByteArray("other content"));
    }

    // The second pair has equal sizes and differs in the last character, so size alone would
    // accept it; the third differs in length. A missing file counts as different, which matters
    // where a match permits deleting the source.
    void sameContentsNeedsSizeAndHash()
    {
        const QString a = makeFile(QStringLiteral("a"), "12345");
        QVERIFY(TApprovalTabs::SameContents(a, makeFile(QStringLiteral("b"), "12345")));
        QVERIFY(!TApprovalTabs::SameContents(a, makeFile(QStringLiteral("c"), "12346")));
        QVERIFY(!TApprovalTabs::SameContents(a, makeFile(QStringLiteral("d"), "1234")));
        QVERIFY(!TApprovalTabs::SameContents(a, m_dir->path() + QStringLiteral("/missing")));
    }

    // In link mode the row points at the user's own document instead of a numbered copy, so
    // removing the row and removing the document are two separate decisions.
    void linkRowDeleteKeepsTheDocument()
    {
        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET FilesDirSaveLink=1"));
        openBill();
        const QString own = makeFile(QStringLiteral("mine.pdf"));
        QVERIFY(m_tabs->AddBillFile(own));
        // The path comes back exactly as given, with no bill folder in front.
        QCOMPARE(m_tabs->BillFilePath(), own);
        // Yes to "delete the row?", no to "delete your own document?".
        m_ui.answers = {true, false};
        m_tabs->DeleteBillFile();
        QVERIFY(m_tabs->Tb_Files->IsEmpty());
        QVERIFY(QFile::exists(own));
        // Exactly two questions: the row's deletion and the document's are asked separately, each
        // using up one scripted answer in turn.
        QCOMPARE(m_ui.questions.size(), 2);
    }

    void defaultPrint_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mode");
        QTest::newRow("N50 regular") << "N50" << 0;
        QTest::newRow("N51 with unreported items") << "N51" << 1;
        QTest::newRow("N95 grouped by spaces") << "N95" << 2;
        QTest::newRow("N96 spaces without detail") << "N96" << 3;
        // A value that selects no print gives -1, unlike a missing value, which falls back to the
        // regular print.
        QTest::newRow("N10 nothing") << "N10" << -1;
        // The empty value stands for a key that is removed, not for one that holds an empty text.
        QTest::newRow("missing: N50 written") << "" << 0;
    }
    // The setting outlives a data row, so each run sets or removes it before asking. The method is
    // static and needs no open bill.
    void defaultPrint()
    {
        QFETCH(QString, value);
        QFETCH(int, mode);
        if (value.isEmpty())
            NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt"));
        else
            NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt"), value);
        QCOMPARE(TApprovalTabs::DefaultPrintMode(), mode);
        // Reading a missing setting also writes the default back, so the next reader finds N50.
        if (value.isEmpty())
            QCOMPARE(NukSettings::value(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt")).toString(),
                     QStringLiteral("N50"));
    }

    void guaranteesByEffectiveExpiry()
    {
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=1000"));
        // The number may already have been read while init ran, so the cache is dropped for the
        // changed Setup row to count.
        ResetCustomerNumberCache();
        m_db->exec(QStringLiteral("INSERT INTO companydb.Pr (Pr,Teur) VALUES ('P1','פרויקט')"));
        m_db->exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl,Name) VALUES ('K1','קבלן')"));
        m_db->exec(QStringLiteral("INSERT INTO companydb.KblHitkashrut (Hitkashrut,Pr,Kbl,Teur) VALUES (7,'P1','K1','שלד')"));
        m_db->exec(QStringLiteral("INSERT INTO companydb.ArvuyotType (\"type\",Teur) VALUES (1,'ביצוע')"));
        // The second date wins where there is one: A-3 expires on 1 February, A-2 on 1 June, A-1
        // on 1 December. By the first date alone A-1 would come before A-2. B-1 expires earliest
        // of all but belongs to engagement 8 and must not appear.
        m_db->exec(QStringLiteral(
            "INSERT INTO companydb.Arvuyot (Hitkashrut,Arvut,\"type\",\"number\",\"sum\",\"file\",ExpirationDate,ExpirationDate1) "
            "VALUES (7,1,1,'A-1',1000,'a.pdf','2026-03-01','2026-12-01'),(7,2,1,'A-2',2000,NULL,'2026-06-01',NULL),"
            "(7,3,1,'A-3',3000,NULL,'2026-01-01','2026-02-01'),(8,1,1,'B-1',5,NULL,'2025-01-01',NULL)"));
        openBill();
        QCOMPARE(column(*m_tabs->Tb_Arvuyot, QStringLiteral("Number")), QStringLiteral("A-3;A-2;A-1"));
        QCOMPARE(column(*m_tabs->Tb_Arvuyot, QStringLiteral("Sum")), QStringLiteral("3000;2000;1000"));
        QCOMPARE(column(*m_tabs->Tb_Arvuyot, QStringLiteral("TeurType")), QStringLiteral("ביצוע;ביצוע;ביצוע"));
        QCOMPARE(column(*m_tabs->Tb_Arvuyot, QStringLiteral("file")), QStringLiteral(";;a.pdf"));
        // A contract row without an engagement: an empty list.
        m_lists->Filter.allContracts = true;
        // T0 has no bill and is reached through the wider filter, which the list applies when it
        // is refreshed.
        m_lists->RefreshLists();
        QVERIFY(m_lists->Query->Locate(QStringLiteral("Tpr"), QStringLiteral("T0")));
        m_tabs->Reopen();
        // The three guarantees of T1 must be gone, not left over from the previous row.
        QVERIFY(m_tabs->Tb_Arvuyot->IsEmpty());
    }
};

// The class is declared in a .cpp file, so its moc output is included right after this line;
// without it the test class would not link.
QTEST_MAIN(tst_ApprovalTabs)
#include "tst_ApprovalTabs.moc"
