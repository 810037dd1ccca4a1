// The sub-project menu's contract backup and restore: the folder rule (with
// and without the setup's backup folder, the date level), the overwrite
// question, a round trip of a contract with two bills, a backup of another
// contract refused, the restore question only when items exist, and codes
// that would lead out of the backup folder refused before any folder is
// made.
#include "dizidu/subproject/ContractBackup.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Runs contract backup and restore against a test database and a temporary folder, with the folder
// picker and the questions scripted. init() lays out the same projects, contracts and items before
// each test, and before each row of a data-driven one, so a test may damage them freely. A test
// sets the backup folder and m_answer, stands on a contract with select(), then calls Backup or
// Restore on the data module. The picker's captions and presets and the questions asked are
// recorded, so a test can check what was shown and also what was never reached.
class tst_ContractBackup : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dm, so on destruction the data module goes first and the database after
    // it.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<QTemporaryDir> m_dir;
    // One entry in each list per opening of the picker; an empty m_presets means it never opened.
    QStringList m_captions, m_presets;
    QString m_answer; // the folder the user picks; "<preset>" takes the preset

    // Reopens both tables so they read the rows init() inserted by direct SQL. The project comes
    // first: contract code 7 exists under both "12/3" and "..", and the second Locate looks for
    // the contract code alone.
    void select(const QString &pr, const QString &tpr)
    {
        m_dm->Tb_Pr->Close();
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), pr));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // Joins all rows of a contract in project 12/3, every Num included, into one string for
    // comparison. Sorting by the rows' own text makes the result independent of the order in which
    // they were stored. No rows gives NULL, read here as an empty string.
    QString rows(const QString &table, const QString &tpr)
    {
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT string_agg(CAST(t AS text), '|' ORDER BY CAST(t AS text)) FROM nuk.%1 t "
                                                "WHERE Pr='12/3' AND Tpr='%2'")
                                     .arg(table, tpr));
        q.next();
        return q.value(0).toString();
    }
    // An empty dir is stored as NULL. It is an UPDATE, so it needs a row already present in Setup.
    void setBackupDir(const QString &dir)
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET BackupDir=%1").arg(dir.isEmpty() ? QStringLiteral("NULL")
                                                                                          : QLatin1Char('\'') + dir + QLatin1Char('\'')));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // Codes with "/" or "\\" are refused since a later version; older
        // databases still hold them.
        m_db->exec(QStringLiteral("ALTER TABLE nuk.Pr DROP CONSTRAINT ck_invalidchar_pr"));
        m_db->exec(QStringLiteral("ALTER TABLE nuk.Tpr DROP CONSTRAINT ck_invalidchar_tpr"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12/3','Tower',1,0),('..','Dots',1,0)"));
        // Contract 7 is the one backed up, with Num 0 to 2; 8 is the bystander and the wrong
        // target; 9 gets no items below. The C++ "\\" reaches the database as one backslash.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug) VALUES ('12/3','7',0,'Seven',3),"
                                  "('12/3','7',1,'Seven',3),('12/3','7',2,'Seven',3),('12/3','8',0,'Eight',3),"
                                  "('12/3','9',0,'Empty',3),('12/3','a\\b',0,'Slash',3),('..','7',0,'Dots',3)"));
        // Contract 7 gets four rows, with a quote mark, Hebrew text and the fraction 7.25 among
        // them, so the round trip has to preserve each of these.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc) VALUES "
                                  "('12/3','7',0,'001','a''b','M',1,10,5),('12/3','7',1,'001','a''b','M',1,10,5),"
                                  "('12/3','7',2,'001','a''b','M',1,12,5),('12/3','7',0,'002','שורה','M',1,3,7.25),"
                                  "('12/3','8',0,'001','x','M',1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES "
                                  "('12/3','7',1,'2025-01-15',1),('12/3','7',2,'2025-02-15',0)"));
        m_captions.clear();
        m_presets.clear();
        m_answer = QStringLiteral("<preset>");
        // The lambda reads m_answer when the picker is called, so a test can change the answer
        // between two calls. An empty answer stands for a cancelled picker.
        TContractBackup::SetFolderChooser([this](const QString &caption, const QString &preset) {
            m_captions << caption;
            m_presets << preset;
            return m_answer == QLatin1String("<preset>") ? preset : m_answer;
        });
        // m_ui is not rebuilt between tests, so answers and questions left from the previous one
        // must be cleared here.
        m_ui.answers.clear();
        m_ui.questions.clear();
    }
    // The chooser is set on the class and outlives a test; replacing it drops the lambda that
    // captured this object.
    void cleanup() { TContractBackup::SetFolderChooser({}); }

    void folderNames_data()
    {
        QTest::addColumn<QString>("pr");
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QString>("name"); // "" refused
        // Each "/" becomes "#" and the two codes are joined by "_": "12/3" and "7" give "12#3_7".
        QTest::newRow("slashes become #") << "12/3" << "7" << "12#3_7";
        QTest::newRow("contract with slash") << "12" << "3/4" << "12_3#4";
        QTest::newRow("parent reference") << ".." << "7" << "";
        QTest::newRow("dots inside") << "1..2" << "7" << "";
        QTest::newRow("backslash") << "12" << "a\\b" << "";
        QTest::newRow("empty contract") << "12" << "" << "";
    }
    void folderNames()
    {
        QFETCH(QString, pr);
        QFETCH(QString, tpr);
        QFETCH(QString, name);
        if (name.isEmpty())
            QVERIFY_THROWS_EXCEPTION(NukError, TContractBackup::FolderName(pr, tpr));
        else
            QCOMPARE(TContractBackup::FolderName(pr, tpr), name);
    }

    // BackupDir T/B, 4 March 2025: the picker is preset to
    // T/B/12#3_7/2025_03_04 (both levels made) and the files go there; a
    // second backup into it asks, and Cancel writes nothing.
    void withBackupDir()
    {
        ModalDriver driver;
        const QString base = m_dir->filePath(QStringLiteral("B"));
        QVERIFY(QDir().mkpath(base));
        setBackupDir(base);
        select(QStringLiteral("12/3"), QStringLiteral("7"));
        QVERIFY(TContractBackup::Backup(*m_dm, QDate(2025, 3, 4)));
        const QString folder = base + QStringLiteral("/12#3_7/2025_03_04");
        QCOMPARE(m_presets, QStringList{folder});
        QCOMPARE(m_captions, QStringList{QStringLiteral("גיבוי תת פרויקט - בחר ספריה")});
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/ctkk.TXT")));
        // The dated folder was new, so the first backup had nothing to overwrite and did not ask.
        QVERIFY(m_ui.questions.isEmpty());
        // With this file removed, its absence after the cancelled backup shows that nothing was
        // written. ctkk.TXT stays, and the overwrite question still comes.
        QFile::remove(folder + QStringLiteral("/PrBackup.inf"));
        m_ui.answers = {false};
        QVERIFY(!TContractBackup::Backup(*m_dm, QDate(2025, 3, 4)));
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("קיים גיבוי תת פרויקט במחיצה שנבחרה. האם לדרוס גיבוי קיים?")});
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/PrBackup.inf")));
    }

    // No BackupDir: nothing preset; the chosen T/X gets T/X/12#3_7.
    void withoutBackupDir()
    {
        ModalDriver driver;
        setBackupDir(QString());
        m_answer = m_dir->filePath(QStringLiteral("X"));
        QVERIFY(QDir().mkpath(m_answer));
        select(QStringLiteral("12/3"), QStringLiteral("7"));
        QVERIFY(TContractBackup::Backup(*m_dm, QDate(2025, 3, 4)));
        QCOMPARE(m_presets, QStringList{QString()});
        // Without BackupDir there is no date level, although a date is passed.
        QVERIFY(QFileInfo::exists(m_answer + QStringLiteral("/12#3_7/ctkk.TXT")));
        // Cancelling the picker does nothing.
        m_answer.clear();
        QVERIFY(!TContractBackup::Backup(*m_dm, QDate(2025, 3, 4)));
    }

    // Backup, damage, restore: every row of the contract as it was; the
    // restore asked first because the contract has items.
    void roundTrip()
    {
        ModalDriver driver;
        setBackupDir(QString());
        m_answer = m_dir->path();
        select(QStringLiteral("12/3"), QStringLiteral("7"));
        const QString kk = rows(QStringLiteral("ctKK"), QStringLiteral("7"));
        const QString hh = rows(QStringLiteral("ctHH"), QStringLiteral("7"));
        const QString other = rows(QStringLiteral("ctKK"), QStringLiteral("8"));
        // Four rows give three separators; this also keeps the later comparison from passing on
        // two empty strings.
        QVERIFY(kk.count(QLatin1Char('|')) == 3);
        QVERIFY(TContractBackup::Backup(*m_dm, QDate(2025, 3, 4)));
        // Three kinds of damage: a bill deleted, quantities changed and an item added. The restore
        // must therefore also remove item 003, not just write the saved rows back.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctHH WHERE Tpr='7' AND Num=2"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Kam=99 WHERE Tpr='7'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc) VALUES ('12/3','7',0,'003','new','M',1,1,1)"));
        // Backup was given the parent folder and added 12#3_7 itself; Restore is pointed at that
        // folder directly.
        m_answer = m_dir->filePath(QStringLiteral("12#3_7"));
        QVERIFY(TContractBackup::Restore(*m_dm));
        // The one question comes from the restore; the backup into an empty folder added none.
        QCOMPARE(m_ui.questions.size(), 1);
        QVERIFY(m_ui.questions.first().startsWith(QStringLiteral("שים לב, תת הפרויקט קיים.")));
        QCOMPARE(m_captions.last(), QStringLiteral("שיחזור תת פרויקט - בחר ספריה"));
        QCOMPARE(rows(QStringLiteral("ctKK"), QStringLiteral("7")), kk);
        QCOMPARE(rows(QStringLiteral("ctHH"), QStringLiteral("7")), hh);
        // Contract 8 shares the project and item code 001, so a restore reaching beyond contract 7
        // would show here.
        QCOMPARE(rows(QStringLiteral("ctKK"), QStringLiteral("8")), other);
        QVERIFY(driver.messages.contains(QStringLiteral("בוצע")));
    }

    // The backup of contract 7 restored on contract 8: refused with the
    // reason, contract 8 untouched. Cancel at the question: nothing asked
    // of the picker.
    void otherContractRefused()
    {
        ModalDriver driver;
        setBackupDir(QString());
        m_answer = m_dir->path();
        select(QStringLiteral("12/3"), QStringLiteral("7"));
        QVERIFY(TContractBackup::Backup(*m_dm, QDate(2025, 3, 4)));
        select(QStringLiteral("12/3"), QStringLiteral("8"));
        const QString before = rows(QStringLiteral("ctKK"), QStringLiteral("8"));
        m_answer = m_dir->filePath(QStringLiteral("12#3_7"));
        // No answer is scripted, so the question lets the restore go on to the picker, and the
        // refusal comes only once the folder is chosen.
        QVERIFY_THROWS_EXCEPTION(NukAbort, TContractBackup::Restore(*m_dm));
        QVERIFY(driver.messages.contains(QStringLiteral("לא ניתן לשחזר את תת פרויקט 7 על תת פרויקט 8")));
        QCOMPARE(rows(QStringLiteral("ctKK"), QStringLiteral("8")), before);
        m_ui.answers = {false};
        // An unchanged count after the "no" shows that the question comes before the picker.
        const int picks = m_presets.size();
        QVERIFY(!TContractBackup::Restore(*m_dm));
        QCOMPARE(m_presets.size(), picks);
    }

    // Contract 9 has no items, so the restore goes straight to the picker: one preset recorded, no
    // question. The empty answer then cancels it and Restore returns false.
    void noItemsNoQuestion()
    {
        ModalDriver driver;
        setBackupDir(QString());
        select(QStringLiteral("12/3"), QStringLiteral("9"));
        m_answer.clear();
        QVERIFY(!TContractBackup::Restore(*m_dm));
        QVERIFY(m_ui.questions.isEmpty());
        QCOMPARE(m_presets.size(), 1);
    }

    // Codes that would leave the backup folder: refused before the picker
    // and before any folder is made.
    void unsafeCodesRefused_data()
    {
        QTest::addColumn<QString>("pr");
        QTest::addColumn<QString>("tpr");
        QTest::newRow("parent project") << ".." << "7";
        // Project 12/3 is accepted in the other tests, so the refusal here is due to the contract
        // code.
        QTest::newRow("backslash contract") << "12/3" << "a\\b";
    }
    void unsafeCodesRefused()
    {
        QFETCH(QString, pr);
        QFETCH(QString, tpr);
        const QString base = m_dir->filePath(QStringLiteral("B"));
        QVERIFY(QDir().mkpath(base));
        setBackupDir(base);
        select(pr, tpr);
        QVERIFY_THROWS_EXCEPTION(NukError, TContractBackup::Backup(*m_dm, QDate(2025, 3, 4)));
        QVERIFY_THROWS_EXCEPTION(NukError, TContractBackup::Restore(*m_dm));
        QVERIFY(m_presets.isEmpty());
        QVERIFY(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        // The parent is checked too, because a folder made beside B would not show in the check of
        // B itself.
        QVERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList{QStringLiteral("B")});
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_ContractBackup)
#include "tst_ContractBackup.moc"
