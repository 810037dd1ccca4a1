// Contract files: the checklist of expected documents re-applied while the
// contract is unsigned (never for a read-only user), the engagement's files
// for customers 1000 and 1070, the bills with files, and the bill file
// kinds.
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ContractsUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Answers the read-only question from a field and keeps the columns last bound to the files grid.
// Index 0 is the description and index 1 the field that leads to the file.
class FilesUi : public QuietContractsUi
{
public:
    bool readOnly = false;
    TFilesGridColumns columns;
    bool ReadOnlySystem() override { return readOnly; }
    void BindContractFilesGrid(const TFilesGridColumns &c) override { columns = c; }
};

} // namespace

// Each test starts from a new database and module made in init. The tests compare what is stored,
// through files(), with what the grid's table offers, through shown(); for customer 1070 the two
// come from different tables.
class tst_DMContractFiles : public QObject
{
    Q_OBJECT
private:
    // Declared before the module so that it is destroyed after it, as cleanup also does.
    std::unique_ptr<TestDatabase> m_db;
    FilesUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Reads the contract's stored documents past the module, as description=path sorted by
    // description.
    QString files()
    {
        // COALESCE is needed because joining text with Null gives Null, and string_agg skips
        // Nulls: a document without a path would vanish from the result instead of showing as "-".
        return m_db->value(QStringLiteral("SELECT string_agg(Teur||'='||COALESCE(Path,'-'),',' ORDER BY Teur) "
                                          "FROM nuk.ctHozFiles WHERE Tpr='T1'"))
            .toString();
    }
    // Sorted here, so the tests do not depend on the order of the grid's rows.
    QString shown()
    {
        QStringList rows;
        TNukTable &f = *m_dm->Tb_HozFiles;
        for (f.First(); !f.Eof(); f.Next())
            rows << f.FieldByName(QStringLiteral("Teur")).AsString();
        rows.sort();
        return rows.join(QLatin1Char(','));
    }
    // OpenHozFiles works on the current contract, so both tables must be open and T1 selected
    // first. Changes a test makes to the contract row belong before this call, or the open table
    // would not have them.
    void openFiles()
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Terms->OpenHozFiles();
    }

private Q_SLOTS:
    // Checklist of round type 1: contract, insurance, guarantee. The
    // contract already holds the supplied insurance and an unsupplied
    // entry that left the checklist.
    void init()
    {
        // billFileKinds compares with a Hebrew text, so the language cannot be left to whatever
        // was set before.
        HebrewInterface = true;
        // The window object outlives the single test, unlike the database and the module.
        m_ui.readOnly = false;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
        // Status 1 is an unsigned contract, and SugSevev 1 selects the checklist rows with Sug 1.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Status,SugSevev) VALUES ('P1','T1',0,'c',1,1)"));
        // The row of Sug 2 must never reach the contract.
        m_db->exec(QStringLiteral("INSERT INTO nuk.pklHozFiles (Pr,Sug,Teur) VALUES "
                                  "('P1',1,'contract'),('P1',1,'insurance'),('P1',1,'guarantee'),('P1',2,'other round')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHozFiles (Pr,Tpr,FileNum,Teur,Path) VALUES "
                                  "('P1','T1',1,'insurance','/docs/ins.pdf'),('P1','T1',2,'retired',NULL)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Supplied documents stay, the checklist's missing ones are added once,
    // an entry no longer in the checklist goes; opening again changes
    // nothing.
    void checklistApplied()
    {
        openFiles();
        const QString expected = QStringLiteral("contract=-,guarantee=-,insurance=/docs/ins.pdf");
        QCOMPARE(files(), expected);
        QCOMPARE(shown(), QStringLiteral("contract,guarantee,insurance"));
        // Number 2, freed when the retired entry went, is used again: three documents numbered 1
        // to 3 without a gap.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(CAST(FileNum AS text),',' ORDER BY FileNum) FROM "
                                            "nuk.ctHozFiles")).toString(),
                 QStringLiteral("1,2,3"));
        // A second opening finds the checklist already applied and must neither add the documents
        // twice nor drop the ones without a path.
        m_dm->Terms->OpenHozFiles();
        QCOMPARE(files(), expected);
        // The contract's own files are reached by Path, and the portal column stays hidden;
        // compare engagementFiles.
        QCOMPARE(m_ui.columns.fields[1], QStringLiteral("Path"));
        QCOMPARE(m_ui.columns.titles[0], LangText("Description", "תאור"));
        QVERIFY(!m_ui.columns.portalVisible);
    }

    // The list is left as it stands: no round type, a signed contract, a
    // read-only user.
    void checklistNotApplied_data()
    {
        // Holds the SET clause applied to the contract before its files are opened.
        QTest::addColumn<QString>("update");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("no round type") << "SugSevev=NULL" << false;
        QTest::newRow("signed") << "Status=3" << false;
        // Status 1 is what the contract has already, so the user's read-only state is the sole
        // difference from checklistApplied.
        QTest::newRow("read-only user") << "Status=1" << true;
    }
    void checklistNotApplied()
    {
        QFETCH(QString, update);
        QFETCH(bool, readOnly);
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET ") + update);
        m_ui.readOnly = readOnly;
        openFiles();
        // Nothing added and nothing removed: the retired entry, which the checklist would delete,
        // is still there.
        QCOMPARE(files(), QStringLiteral("insurance=/docs/ins.pdf,retired=-"));
    }

    // For customer 1070 a contract with an engagement shows its files.
    void engagementFiles()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070"));
        // The module has been created with the earlier customer number, so the cached one must be
        // dropped before 1070 takes effect.
        ResetCustomerNumberCache();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Pelgar_Hitkashrut=44"));
        // The file of engagement 45 must stay out, as the contract points to 44.
        m_db->exec(QStringLiteral("INSERT INTO companydb.KblHitkashrutFiles (Hitkashrut,FileNum,Teur,Pointer,ShowInPortal) "
                                  "VALUES (44,1,'signed deal','ptr-1',1),(45,1,'other deal','ptr-2',0)"));
        openFiles();
        QCOMPARE(shown(), QStringLiteral("signed deal"));
        QCOMPARE(m_dm->Tb_HozFiles->FieldByName(QStringLiteral("Pointer")).AsString(), QStringLiteral("ptr-1"));
        QCOMPARE(m_ui.columns.fields[1], QStringLiteral("Pointer"));
        QVERIFY(m_ui.columns.portalVisible);
        // The checklist still went to the contract's own files.
        QCOMPARE(files(), QStringLiteral("contract=-,guarantee=-,insurance=/docs/ins.pdf"));
    }

    // Bills are inserted out of order and one has no link, so the test covers both the filter and
    // the sorting.
    void billsWithFiles()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Link_HH) VALUES "
                                  "('P1','T1',2,'2024-02-15','/b/2.pdf'),('P1','T1',1,'2024-01-15','/b/1.pdf'),"
                                  "('P1','T1',3,'2024-03-15',NULL)"));
        openFiles();
        TNukTable &bills = *m_dm->Tb_HHFiles;
        // Bill 3 has no file and is left out.
        QCOMPARE(bills.RecordCount(), 2);
        // The table stands on its first row after opening, so this shows that bill 1 comes before
        // bill 2.
        QCOMPARE(bills.FieldByName(QStringLiteral("Num")).AsInteger(), 1);
        // The month is shown as month/two-digit year without a leading zero; the stored value
        // remains a full date.
        QCOMPARE(bills.FieldByName(QStringLiteral("WorkMon")).DisplayText(), QStringLiteral("1/24"));
        QVERIFY(bills.ReadOnlySet());
    }

    // The kinds are a fixed list that needs no contract, so openFiles is not called.
    void billFileKinds()
    {
        m_dm->Terms->OpenBillFileKinds();
        TNukTable &kinds = *m_dm->Tb_FileSugim;
        QCOMPARE(kinds.RecordCount(), 6);
        QVERIFY(kinds.Locate(QStringLiteral("Sug"), 2));
        QCOMPARE(kinds.FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("חשבון מוגש"));
    }
};

// The .moc below is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_DMContractFiles)
#include "tst_DMContractFiles.moc"
