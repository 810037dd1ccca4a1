// The files of a supplier invoice on a real database and a real folder: the
// copy named after the invoice number, a replaced file kept under a stamp,
// link mode, unlinking, linked documents inside DocDir, a copy that did not
// happen, and names that would leave their folder.
#include "dunra/interfaces/InvoiceFiles.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class tst_InvoiceFiles : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Dunra::TInvoiceFiles> m_files;

    TNukTable &hm() { return *m_dm->Tb_Hm2; }
    QString root() const { return m_dir->path() + QStringLiteral("/hm"); }
    QString source(const QString &name, const QByteArray &content = "scan")
    {
        QDir().mkpath(m_dir->path() + QStringLiteral("/in"));
        const QString path = m_dir->path() + QStringLiteral("/in/") + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QByteArray content(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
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
        setup(QStringLiteral("HmFilesDir='%1', FilesDirSaveLink=0, FilesDirOfficeLight=0").arg(root()));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev) VALUES "
                                  "('P1',7,'12/3','2026-03-01','2026-03-15','2026-04-01',1)"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("12/3"));
        m_files = std::make_unique<Dunra::TInvoiceFiles>(*m_dm);
        m_files->Now = [] { return QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)); };
    }
    void cleanup()
    {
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

        m_ui.answers = {false};
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(source(QStringLiteral("b.pdf"), "second"), hm()));
        QCOMPARE(content(folder + QStringLiteral("12@3.pdf")), QByteArray("first"));

        QVERIFY(m_files->AttachInvoiceFile(source(QStringLiteral("b.jpg"), "second"), hm()));
        QCOMPARE(stored(), QStringLiteral("12@3.jpg"));
        QCOMPARE(content(folder + QStringLiteral("12@3.jpg")), QByteArray("second"));
        QCOMPARE(content(folder + QStringLiteral("12@315@03@2026 10@00@00.pdf")), QByteArray("first"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("12@3.pdf")));
        QCOMPARE(m_ui.questions.size(), 2);
    }

    // A copy that did not happen leaves the invoice and its file as they
    // were and says so.
    void failedCopyCancels()
    {
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(m_dir->path() + QStringLiteral("/none.pdf"), hm()));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("הקובץ לא נשמר. נסה שנית."));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).isNull());
        QVERIFY(!hm().IsEditing());

        QVERIFY(m_files->AttachInvoiceFile(source(QStringLiteral("a.pdf"), "first"), hm()));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(m_dir->path() + QStringLiteral("/none.pdf"), hm()));
        QCOMPARE(stored(), QStringLiteral("12@3.pdf"));
        QCOMPARE(content(root() + QStringLiteral("/P1/7/12@3.pdf")), QByteArray("first"));
        QCOMPARE(QDir(root() + QStringLiteral("/P1/7")).entryList(QDir::Files).size(), 1);
    }

    // Link mode stores the path (or the bare name) and makes no folder;
    // unlinking there leaves the file, outside it deletes the copy.
    void linkModeAndUnlink()
    {
        setup(QStringLiteral("FilesDirSaveLink=1"));
        // A path longer than the column is refused rather than cut.
        const QString deep = source(QStringLiteral("a-name-long-enough-to-pass-the-fifty-characters.pdf"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->AttachInvoiceFile(deep, hm()));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).isNull());
        QTemporaryDir shortDir(QStringLiteral("/tmp/l"));
        const QString file = shortDir.filePath(QStringLiteral("a.pdf"));
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY(m_files->AttachInvoiceFile(file, hm()));
        QCOMPARE(stored(), file);
        QVERIFY(!QDir(root()).exists());
        QVERIFY(m_files->UnlinkInvoiceFile(hm()));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).isNull());
        QVERIFY(QFile::exists(file));
        setup(QStringLiteral("FilesDirOfficeLight=1"));
        QVERIFY(m_files->AttachInvoiceFile(file, hm()));
        QCOMPARE(stored(), QStringLiteral("a.pdf"));

        setup(QStringLiteral("FilesDirSaveLink=0, FilesDirOfficeLight=0"));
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
        QTest::newRow("climbs out") << "docs/../in/a.pdf" << false;
        QTest::newRow("sibling prefix") << "docs2/a.pdf" << false;
    }
    void pathsStayInside()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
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
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_files->InvoiceFolder(QStringLiteral(".."), 7));
        QVERIFY(!QDir(m_dir->path() + QStringLiteral("/7")).exists());
        const QString dropped = Dunra::TInvoiceFiles::SaveDroppedFile(QStringLiteral("../../evil.txt"), "x");
        QCOMPARE(QFileInfo(dropped).dir().absolutePath(), QDir(QDir::tempPath()).absolutePath());
        QCOMPARE(QFileInfo(dropped).fileName(), QStringLiteral("..@..@evil.txt"));
        QFile::remove(dropped);
        QVERIFY(Dunra::TInvoiceFiles::SaveDroppedFile(QStringLiteral(".."), "x").isEmpty());
    }
};

QTEST_MAIN(tst_InvoiceFiles)
#include "tst_InvoiceFiles.moc"
