// The files of a supplier invoice on a real database and a real folder: the
// copy named after the invoice number, a replaced file kept under a stamp,
// link mode, unlinking, linked documents inside DocDir, a copy that did not
// happen, and names that would leave their folder.
#include "dunra/interfaces/InvoiceFiles.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Drives TInvoiceFiles against one invoice, P1 / 7 / "12/3", and checks three places after each
// step: the row in nuk.Hm, the files on disk and what the scripted user interface recorded. Before
// each test and each data row, init builds a new folder, database and data module, opens the
// invoice and fixes the clock; cleanup takes them down again. Tests act through hm(), the open
// invoice table, but read results back with SQL, so a value left unposted in the table would not
// pass. Settings are changed in mid-test on the same m_files object, so these tests need the
// current setting to count at each call.
class tst_InvoiceFiles : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // The data module is built on this object and the tests keep scripting it afterwards, so it is
    // reset by assignment in init, never replaced by another object.
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    // Held by pointer so that each test gets an empty folder of its own; releasing it deletes the
    // folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Dunra::TInvoiceFiles> m_files;

    // Refers into m_dm, so it is good only until cleanup. SQL that changes nuk.Hm goes past this
    // open table: tests that do so call OpenSingleInvoice again before relying on the new values.
    TNukTable &hm() { return *m_dm->Tb_Hm2; }
    // Only the name of the files folder: init does not create it, which lets the link mode test
    // check that it still does not exist.
    QString root() const { return m_dir->path() + QStringLiteral("/hm"); }
    // Writes under "in", a sibling of the files folder "hm" and of "docs", so a source is outside
    // both. The same name given twice overwrites the earlier file.
    QString source(const QString &name, const QByteArray &content = "scan")
    {
        QDir().mkpath(m_dir->path() + QStringLiteral("/in"));
        const QString path = m_dir->path() + QStringLiteral("/in/") + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // The marker keeps a missing file apart from an empty one; the data rows of oldFilesMove use
    // it as the expected content of a target that must not exist.
    QByteArray content(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Has no WHERE and so relies on the single invoice that init inserts. A NULL comes back as an
    // empty string, which is why tests that need NULL ask the database value itself.
    QString stored() { return m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).toString(); }
    void setup(const QString &assignments) { m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET ") + assignments); }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // Starts each test in copy mode. The temporary folder must exist by now, because root() is
        // built from its path.
        setup(QStringLiteral("HmFilesDir='%1', FilesDirSaveLink=0, FilesDirOfficeLight=0").arg(root()));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        // The slash in the number is deliberate: a file name cannot hold it, so the expected names
        // show it replaced, "12/3" giving "12@3".
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev) VALUES "
                                  "('P1',7,'12/3','2026-03-01','2026-03-15','2026-04-01',1)"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("12/3"));
        m_files = std::make_unique<Dunra::TInvoiceFiles>(*m_dm);
        // The stamp of a replaced file comes from this clock; with a fixed time its whole name can
        // be compared.
        m_files->Now = [] { return QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)); };
    }
    void cleanup()
    {
        // Released in the reverse order of use: m_files works on *m_dm, and m_dm on the database,
        // so each goes before what it stands on.
        m_files.reset();
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
    }

    // The copy is named after the invoice number; a second file asks, keeps
    // the first under a stamp and takes the name; No keeps everything.
    void attachAndReplace()
    {
        QVERIFY(m_files->AttachInvoiceFile(source(QStringLiteral("a.pdf"), "first"), hm()));
        const QString folder = root() + QStringLiteral("/P1/7/");
        QCOMPARE(stored(), QStringLiteral("12@3.pdf"));
        QCOMPARE(content(folder + QStringLiteral("12@3.pdf")), QByteArray("first"));
        QCOMPARE(m_files->InvoiceFilePath(hm()), folder + QStringLiteral("12@3.pdf"));

        // Scripts one No, for the next question only. The replacement below finds no scripted
        // answer left and goes ahead, though it is asked as well.
        m_ui.answers = {false};
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(source(QStringLiteral("b.pdf"), "second"), hm()));
        QCOMPARE(content(folder + QStringLiteral("12@3.pdf")), QByteArray("first"));

        QVERIFY(m_files->AttachInvoiceFile(source(QStringLiteral("b.jpg"), "second"), hm()));
        QCOMPARE(stored(), QStringLiteral("12@3.jpg"));
        QCOMPARE(content(folder + QStringLiteral("12@3.jpg")), QByteArray("second"));
        // The stamp follows the base name with nothing between: "12@3", then 15/03/2026 10:00:00
        // with its slashes and colons as "@", then the old file's own extension. The old file is
        // put aside even though the new one ends in .jpg and would not collide with it.
        QCOMPARE(content(folder + QStringLiteral("12@315@03@2026 10@00@00.pdf")), QByteArray("first"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("12@3.pdf")));
        // One question for the refused file and one for the accepted one; the first attachment had
        // nothing to replace and asked nothing.
        QCOMPARE(m_ui.questions.size(), 2);
    }

    // A copy that did not happen leaves the invoice and its file as they
    // were and says so.
    void failedCopyCancels()
    {
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(m_dir->path() + QStringLiteral("/none.pdf"), hm()));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("הקובץ לא נשמר. נסה שנית."));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).isNull());
        // The table must not stay in edit state after the abort, or a later post could write the
        // half-made change.
        QVERIFY(!hm().IsEditing());

        QVERIFY(m_files->AttachInvoiceFile(source(QStringLiteral("a.pdf"), "first"), hm()));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(m_dir->path() + QStringLiteral("/none.pdf"), hm()));
        QCOMPARE(stored(), QStringLiteral("12@3.pdf"));
        QCOMPARE(content(root() + QStringLiteral("/P1/7/12@3.pdf")), QByteArray("first"));
        // A single file shows that the failed replacement left no stamped copy of the first one
        // behind.
        QCOMPARE(QDir(root() + QStringLiteral("/P1/7")).entryList(QDir::Files).size(), 1);
    }

    // Link mode stores the path (or the bare name) and makes no folder;
    // unlinking there leaves the file, outside it deletes the copy.
    void linkModeAndUnlink()
    {
        setup(QStringLiteral("FilesDirSaveLink=1"));
        // A path longer than the column is refused rather than cut.
        const QString deep = source(QStringLiteral("a-name-long-enough-to-pass-the-fifty-characters.pdf"));
        // The file name alone has 51 characters, so the path is longer than fifty wherever the
        // temporary folder lies.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(deep, hm()));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).isNull());
        // A short prefix, to which Qt adds a few random characters, keeps the full path short
        // enough to be stored.
        QTemporaryDir shortDir(QStringLiteral("/tmp/l"));
        const QString file = shortDir.filePath(QStringLiteral("a.pdf"));
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY(m_files->AttachInvoiceFile(file, hm()));
        QCOMPARE(stored(), file);
        QVERIFY(!QDir(root()).exists());
        QVERIFY(m_files->UnlinkInvoiceFile(hm()));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).isNull());
        // In link mode the invoice points at the user's own file, so unlinking may clear the
        // column but must not delete anything.
        QVERIFY(QFile::exists(file));
        // FilesDirSaveLink is still 1 here; it is the two settings together that store the bare
        // name instead of the path.
        setup(QStringLiteral("FilesDirOfficeLight=1"));
        QVERIFY(m_files->AttachInvoiceFile(file, hm()));
        QCOMPARE(stored(), QStringLiteral("a.pdf"));

        setup(QStringLiteral("FilesDirSaveLink=0, FilesDirOfficeLight=0"));
        // Clears the link behind the open table's back, hence the reopening; otherwise the table
        // would still hold "a.pdf" and the next attachment could count as a replacement.
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET FileName2=NULL"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("12/3"));
        QVERIFY(m_files->AttachInvoiceFile(file, hm()));
        const QString copy = root() + QStringLiteral("/P1/7/12@3.pdf");
        QVERIFY(QFile::exists(copy));
        QVERIFY(m_files->UnlinkInvoiceFile(hm()));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(file));
    }

    // Linked documents come from inside DocDir only; key parts and dropped
    // names never leave their folder.
    void pathsStayInside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("inside") << "docs/a.pdf" << true;
        QTest::newRow("outside") << "in/a.pdf" << false;
        // As plain text this begins with the docs folder, yet it resolves to in/a.pdf, so the path
        // has to be cleaned before it is compared.
        QTest::newRow("climbs out") << "docs/../in/a.pdf" << false;
        // "docs2" also begins with "docs": the comparison must end at a folder separator.
        QTest::newRow("sibling prefix") << "docs2/a.pdf" << false;
    }
    void pathsStayInside()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        // DocDir is in nuk.Setup, not in the table that setup() writes. Neither the folder nor the
        // files are created, so the decision rests on the path alone.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DocDir='%1'").arg(m_dir->path() + QStringLiteral("/docs")));
        const QString full = m_dir->path() + QLatin1Char('/') + path;
        if (accepted) {
            m_files->LinkDocument(hm(), QStringLiteral("FileName"), full);
            QCOMPARE(m_db->value(QStringLiteral("SELECT FileName FROM nuk.Hm")).toString(), QDir::cleanPath(full));
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->LinkDocument(hm(), QStringLiteral("FileName"), full));
            QVERIFY(m_ui.messages.value(0).startsWith(QStringLiteral("חובה לבחור קובץ בתיקיה: ")));
            QVERIFY(m_db->value(QStringLiteral("SELECT FileName FROM nuk.Hm")).isNull());
        }
    }

    void namesStayInside()
    {
        // With ".." as the project, hm/../7 would be a folder "7" beside the files folder; the
        // next check makes sure it was not created before the refusal.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->InvoiceFolder(QStringLiteral(".."), 7));
        QVERIFY(!QDir(m_dir->path() + QStringLiteral("/7")).exists());
        const QString dropped = Dunra::TInvoiceFiles::SaveDroppedFile(QStringLiteral("../../evil.txt"), "x");
        QCOMPARE(QFileInfo(dropped).dir().absolutePath(), QDir(QDir::tempPath()).absolutePath());
        QCOMPARE(QFileInfo(dropped).fileName(), QStringLiteral("..@..@evil.txt"));
        QFile::remove(dropped);
        // There is no separator to replace in "..", so it would still name the parent folder; an
        // empty path reports the refusal.
        QVERIFY(Dunra::TInvoiceFiles::SaveDroppedFile(QStringLiteral(".."), "x").isEmpty());
    }

    // Old invoice files move from the invoice folder (named after the
    // cleaned number) into the invoice's own folder: never over a file there,
    // never out of the files folder, every failure listed and the run going on.
    void oldFilesMove_data()
    {
        QTest::addColumn<QString>("pr");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("sourceThere");
        QTest::addColumn<QByteArray>("targetBefore");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("targetAfter");
        QTest::newRow("moved") << "P1" << "1.pdf" << true << QByteArray() << QString() << QByteArray("scan");
        QTest::newRow("source missing") << "P1" << "1.pdf" << false << QByteArray() << QStringLiteral("הקובץ לא נמצא: ")
                                        << QByteArray("<missing>");
        // A target already there counts as done, not as a failure: the row is reported, and the
        // file keeps its own content.
        QTest::newRow("moved before") << "P1" << "1.pdf" << true << QByteArray("kept") << QString()
                                      << QByteArray("kept");
        // The target would be hm/P1/x.pdf, still under the files folder but outside the invoice's
        // own one, and that is enough to refuse it.
        QTest::newRow("name climbs out") << "P1" << "../../x.pdf" << true << QByteArray()
                                         << QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים: ") << QByteArray("<missing>");
        QTest::newRow("key climbs out") << ".." << "1.pdf" << true << QByteArray()
                                        << QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים: ") << QByteArray("<missing>");
    }
    void oldFilesMove()
    {
        QFETCH(QString, pr);
        QFETCH(QString, fileName);
        QFETCH(bool, sourceThere);
        QFETCH(QByteArray, targetBefore);
        QFETCH(QString, failure);
        QFETCH(QByteArray, targetAfter);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm_Files (Pr,Spk,Hm,Mis,Teur,FileName) VALUES "
                                  "('%1',7,'12/3',1,'קובץ חשבונית ישן','%2')")
                       .arg(pr, fileName));
        const QString folder = root() + QStringLiteral("/P1/7/");
        QDir().mkpath(folder + QStringLiteral("12@3"));
        if (sourceThere) {
            QFile f(folder + QStringLiteral("12@3.pdf"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("scan");
        }
        const QString target = QDir::cleanPath(root() + QLatin1Char('/') + pr + QStringLiteral("/7/12@3/") + fileName);
        if (!targetBefore.isEmpty()) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(targetBefore);
        }
        QStringList done;
        // Rows that went well arrive through the callback and failures in the returned list, so
        // each case must show up in exactly one of the two.
        const QStringList failures =
            m_files->MoveOldInvoiceFiles(false, [&done](const QString &row) { done << row; });
        if (failure.isEmpty()) {
            QCOMPARE(failures, QStringList());
            QCOMPARE(done, QStringList{QStringLiteral("Pr=P1, Spk=7, Hm=12/3")});
        } else {
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures[0].startsWith(QStringLiteral("נכשל - Pr=") + pr + QStringLiteral(", Spk=7, Hm=12/3\n") +
                                            failure),
                     qPrintable(failures[0]));
            QCOMPARE(done, QStringList());
        }
        QCOMPARE(content(target), targetAfter);
        // Failures go to the list, not to a message per row.
        QCOMPARE(m_ui.messages, QStringList());
    }

    // Only old files of numbers a file name cannot hold, of project 999 when
    // asked; link mode has no folders to move into.
    void oldFilesChosen()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Hm_Files (Pr,Spk,Hm,Mis,Teur,FileName) VALUES "
            "('P1',7,'123',1,'קובץ חשבונית ישן','1.pdf'),('P1',7,'12/3',1,'קובץ חשבונית ישן','1.pdf'),"
            "('P1',7,'12/3',2,'קובץ חשבונית ישן','2.pdf'),('999',7,'4:5',1,'קובץ חשבונית ישן','1.pdf')"));
        for (const QString &f : {QStringLiteral("/P1/7/123.pdf"), QStringLiteral("/P1/7/12@3.pdf"),
                                 QStringLiteral("/999/7/4@5.pdf")}) {
            QDir().mkpath(QFileInfo(root() + f).path());
            QFile file(root() + f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("scan");
        }
        // True limits the run to project 999, so P1's folder 12@3 must not exist until the run
        // with false.
        QCOMPARE(m_files->MoveOldInvoiceFiles(true), QStringList());
        QVERIFY(QFile::exists(root() + QStringLiteral("/999/7/4@5/1.pdf")));
        QVERIFY(!QDir(root() + QStringLiteral("/P1/7/12@3")).exists());
        QCOMPARE(m_files->MoveOldInvoiceFiles(false), QStringList());
        QVERIFY(QFile::exists(root() + QStringLiteral("/P1/7/12@3/1.pdf")));
        QVERIFY(!QFile::exists(root() + QStringLiteral("/P1/7/12@3/2.pdf")));
        QVERIFY(!QDir(root() + QStringLiteral("/P1/7/123")).exists());

        setup(QStringLiteral("FilesDirSaveLink=1"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->MoveOldInvoiceFiles(false));
    }

    // The expense order's files (kind 4) open from the company's folder for
    // them and the invoice's expense order; without that setting the user is
    // told which one is missing and where; a level that would leave the
    // folder is refused.
    void expenseOrderFilesFolder()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET ExpensePr=5,ExpenseGrp='G1',ExpenseSaif='S2',ExpenseorderNum='O3'"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("12/3"));
        // A row made up by the query, with no table behind it, stands for the listed file. It
        // carries no expense order: those levels come from the open invoice, which is why it was
        // reopened above.
        auto file = NewDbQuery(m_dm->DB);
        file->SQL.SetText(QStringLiteral("SELECT 'P1' AS Pr,7 AS Spk,4 AS Sug,'plan.pdf' AS FileName2"));
        file->Open();
        m_db->exec(QStringLiteral("DELETE FROM companydb.Klali"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->ListedFileFolder(*file));
        QVERIFY2(m_ui.messages.value(0).contains(QStringLiteral("ExpenseOrderFilesDir"))
                     && m_ui.messages.value(0).contains(QStringLiteral("companydb.Klali")),
                 qPrintable(m_ui.messages.value(0)));
        // The setting is stored with a backslash, as a Windows path would be; the folder expected
        // below has forward slashes throughout.
        m_db->exec(QStringLiteral("INSERT INTO companydb.Klali (Num,ExpenseOrderFilesDir) VALUES (1,'%1\\exp')").arg(root()));
        QCOMPARE(m_files->ListedFileFolder(*file), root() + QStringLiteral("/exp/5/G1/S2/O3/"));
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET ExpenseSaif='..'"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("12/3"));
        // The message of the first refusal would otherwise satisfy the last check by itself.
        m_ui.messages.clear();
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->ListedFileFolder(*file));
        QVERIFY(!m_ui.messages.isEmpty());
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its generated moc code has to be included
// at the end, after the full declaration.
QTEST_MAIN(tst_InvoiceFiles)
#include "tst_InvoiceFiles.moc"
