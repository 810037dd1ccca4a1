// Files attached to a bill: where a stored name lies (a copy under the root
// folder, or the user's own document when files are kept as links), names
// that would lead out of the root, the invoice file of a bill, the running
// number of a new row and what a deletion removes from the disk.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Drives the file handling of bills, contracts and guarantees through the real data module, with a
// test database, a temporary folder and a scripted user interface. A test first sets the folders
// and the link mode by SQL, then inserts its rows, then calls openContract(), because the datasets
// must be opened on rows that already exist. The answers to questions are queued in m_ui, which
// also counts what was asked. The outcome is read from the returned path, from the disk or from
// the database.
class tst_BillFiles : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Handed to the data module in init(); the tests read its counters afterwards, so it has to
    // outlive m_dm.
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;
    // Short: a linked name is stored whole in a column of 50 characters.
    std::unique_ptr<QTemporaryDir> m_dir;

    TBills &bills() { return *m_dm->Bills; }
    // Only a path: the folder does not exist until touch() creates something below it.
    QString root() const { return m_dir->path() + QStringLiteral("/root"); }
    // Writes one root for bills, contracts and guarantees into both settings tables, and says
    // whether files are kept as links (1) or as copies (0). These are UPDATEs, so the settings
    // rows must already exist.
    void setFolders(bool links)
    {
        m_db->exec(QStringLiteral("UPDATE Setup SET HHFilesDir='%1', HozFilesDir='%1'").arg(root()));
        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET FilesDirSaveLink=%1, Arvut_FilesDir='%2', HHFilesDir='%2'")
                       .arg(links ? 1 : 0)
                       .arg(root()));
    }
    // Opens the project, then the contract, moves to T1 and opens the bills on that contract row.
    // Rows inserted later by SQL are picked up by calling it again, as newRow() does.
    void openContract()
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        bills().OpenBillsDataset(m_dm->Ds_Tpr);
    }
    // Creates the missing folders on the way and a file of a few bytes. The QFile closes when the
    // function ends, so the content is on disk before the test goes on.
    static void touch(const QString &path)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BillsTestUi();
        // Qt replaces the six X characters. A linked name such as /tmp/nbf, six characters and
        // /inv.pdf comes to 22, well under the limit of 50.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/nbfXXXXXX"));
        QVERIFY(m_dir->isValid());
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The cache belongs neither to m_db nor to m_dm and would carry a value over from the
        // previous test, so it is emptied before the data module starts on the new database.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status) VALUES ('P1','T1',0,'c',2,1)"));
    }
    void cleanup()
    {
        // The data module works on the database and goes first; the folder goes last.
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
    }

    void fullFileName_data()
    {
        QTest::addColumn<bool>("links");
        QTest::addColumn<QString>("pr");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path"); // under <root>; "!": refused
        QTest::newRow("copy under project, contract and bill") << false << "A1" << "inv.pdf" << "<root>/A1/7/3/inv.pdf";
        // The slash becomes @, so that the project code stays one folder instead of turning into
        // two.
        QTest::newRow("slash in the project code") << false << "A/1" << "inv.pdf" << "<root>/A@1/7/3/inv.pdf";
        QTest::newRow("sub-folder written with a backslash") << false << "A1" << "sub\\inv.pdf"
                                                              << "<root>/A1/7/3/sub/inv.pdf";
        // From <root>/A1/7/3 this leads to <root>/A1/7/x, which is still below the root; leaving
        // the bill's own folder is enough for a refusal.
        QTest::newRow("parent folder") << false << "A1" << "../x" << "!";
        // One step down into sub and four up from there end at the root itself, giving <root>/x;
        // this is refused as well.
        QTest::newRow("climbing out of the root") << false << "A1" << "sub/../../../../x" << "!";
        QTest::newRow("project code climbing") << false << ".." << "x" << "!";
        QTest::newRow("absolute") << false << "A1" << "/etc/passwd" << "!";
        QTest::newRow("drive letter") << false << "A1" << "C:\\inv.pdf" << "!";
        // With links the stored name comes back unchanged; project, contract and bill number take
        // no part in the path.
        QTest::newRow("link: the stored name") << true << "A1" << "/home/u/docs/inv.pdf" << "/home/u/docs/inv.pdf";
    }
    void fullFileName()
    {
        QFETCH(bool, links);
        QFETCH(QString, pr);
        QFETCH(QString, name);
        QFETCH(QString, path);
        setFolders(links);
        if (path == QLatin1String("!")) {
            QVERIFY_THROWS_EXCEPTION(NukError, bills().GetFullFileNameOf(pr, QStringLiteral("7"), 3, name));
            return;
        }
        // Qt Test calls the _data function before init(), when there is no folder yet, so the rows
        // carry a placeholder that is filled in here.
        path.replace(QStringLiteral("<root>"), root());
        QCOMPARE(bills().GetFullFileNameOf(pr, QStringLiteral("7"), 3, name), path);
        // The root given with its closing separator gives the same path.
        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET HHFilesDir='%1/'").arg(root()));
        QCOMPARE(bills().GetFullFileNameOf(pr, QStringLiteral("7"), 3, name), path);
    }

    // Contract and guarantee files keep to their roots as well.
    void contractAndGuaranteeFilesStayUnderTheRoot()
    {
        setFolders(false);
        openContract();
        QCOMPARE(m_dm->Terms->GetFullHozFileName(QStringLiteral("c.pdf")), root() + QStringLiteral("/P1/T1/c.pdf"));
        // A contract file lies in <root>/P1/T1, without a bill number, so two steps up reach the
        // root itself and are refused.
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->Terms->GetFullHozFileName(QStringLiteral("../../c.pdf")));
        m_db->exec(QStringLiteral("INSERT INTO ctArvut (Pr,Tpr,Arvut,FileName) VALUES ('P1','T1',1,'../g.pdf')"));
        // Opened after the insert, so that the guarantee with the climbing name is the current
        // row.
        m_dm->Tb_Arvut->Open();
        QString path;
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->Terms->GetFullArvutFileName(*m_dm->Tb_Arvut, path));
    }

    void invoiceFile()
    {
        setFolders(false);
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num) VALUES ('P1','T1',3),('P1','T1',4)"));
        // Bill 3 has a letter of kind 2 with the lower number and an invoice of kind 1 after it,
        // so the choice must go by Sug and not by order. Bill 4 has only kind 2 and gives an empty
        // name.
        m_db->exec(QStringLiteral("INSERT INTO ctHHFiles (Pr,Tpr,Num,Mis,Sug,FileName) VALUES "
                                  "('P1','T1',3,1,2,'letter.pdf'),('P1','T1',3,2,1,'inv.pdf'),('P1','T1',4,1,2,'x.pdf')"));
        openContract();
        QCOMPARE(bills().BillInvoiceFileName(3), root() + QStringLiteral("/P1/T1/3/inv.pdf"));
        QCOMPARE(bills().BillInvoiceFileName(4), QString());
    }

    // A new row takes the next number of its bill and asks for its file; no
    // bill, no row.
    void newRow()
    {
        openContract();
        // The contract has no bill yet, so the append is broken off by NukAbort.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Files->Append());
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1)"));
        // Numbers 1 and 4 are taken, so the next is 5: the highest plus one, neither the row count
        // plus one (3) nor the gap at 2.
        m_db->exec(QStringLiteral("INSERT INTO ctHHFiles (Pr,Tpr,Num,Mis,FileName) VALUES ('P1','T1',1,1,'a'),('P1','T1',1,4,'b')"));
        openContract();
        m_dm->Tb_Files->Append();
        QCOMPARE(m_dm->Tb_Files->FieldByName(QStringLiteral("Mis")).AsInteger(), 5);
        QCOMPARE(m_ui.fileChoices, 1);
        // Drops the unfinished row, so that it is not posted when the data module closes.
        m_dm->Tb_Files->Cancel();
    }

    // The copy the system keeps goes with its row; the user's own linked
    // document only on a second, explicit yes.
    void deleteRow_data()
    {
        QTest::addColumn<bool>("links");
        // Answers are given in this order, one per question; the next column says how many
        // questions must have been asked.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<bool>("rowKept");
        QTest::newRow("copy, OK") << false << QList<bool>{true} << 1 << false << false;
        // A refusal keeps both the row and the file.
        QTest::newRow("copy, Cancel") << false << QList<bool>{false} << 1 << true << true;
        QTest::newRow("link, OK, document kept") << true << QList<bool>{true, false} << 2 << true << false;
        QTest::newRow("link, OK twice") << true << QList<bool>{true, true} << 2 << false << false;
    }
    void deleteRow()
    {
        QFETCH(bool, links);
        QFETCH(QList<bool>, answers);
        QFETCH(int, questions);
        QFETCH(bool, fileKept);
        QFETCH(bool, rowKept);
        setFolders(links);
        // The linked document lies beside the root folder, not in it, as a user's own file would;
        // the copy lies where the system looks for it.
        const QString file = links ? m_dir->path() + QStringLiteral("/inv.pdf") : root() + QStringLiteral("/P1/T1/1/inv.pdf");
        touch(file);
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHHFiles (Pr,Tpr,Num,Mis,FileName) VALUES ('P1','T1',1,1,'%1')")
                       .arg(links ? file : QStringLiteral("inv.pdf")));
        openContract();
        QCOMPARE(m_dm->Tb_Files->RecordCount(), 1);
        m_ui.answers = answers;
        // A refused deletion shows itself as NukAbort, not as a quiet return.
        if (rowKept)
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Files->Delete());
        else
            m_dm->Tb_Files->Delete();
        // Deleting a copy must ask once only; the second question is kept for linked documents.
        QCOMPARE(m_ui.questions.size(), questions);
        QCOMPARE(QFile::exists(file), fileKept);
        // Counted by SQL and not from the dataset, so it shows what really happened in the table.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHHFiles")).toInt(), rowKept ? 1 : 0);
    }
};

// No GUI application is needed, because the questions go to BillsTestUi.
QTEST_GUILESS_MAIN(tst_BillFiles)
#include "tst_BillFiles.moc"
