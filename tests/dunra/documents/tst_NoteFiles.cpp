// The signed file of a delivery note on a real database and real folders:
// where the copy lands and under which name, link mode, the question before
// a replacement, drops, and the refusals that leave the note unchanged.
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteFiles.h"
#include "dunra/documents/NoteRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDocumentOpener.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class tst_NoteFiles : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<QTemporaryDir> m_dir;

    TNukTable &note() { return *m_dm->Tb_Tm2; }
    Dunra::TNoteFiles &files() { return *m_dm->NoteFiles; }
    QString root() const { return m_dir->path() + QStringLiteral("/notes"); }
    QString source(const QString &name, const QByteArray &content = "scan")
    {
        QDir().mkpath(m_dir->path() + QStringLiteral("/in"));
        const QString path = m_dir->path() + QStringLiteral("/in/") + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QString stored() { return m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Tm")).toString(); }
    void setup(const QString &assignments)
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET ") + assignments);
    }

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
        setup(QStringLiteral("TmFilesDir='%1', FilesDirSaveLink=0, FilesDirOfficeLight=0").arg(root()));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'12/34','2026-03-01')"));
        m_dm->Notes->OpenNote(QStringLiteral("P1"), 7, QStringLiteral("12/34"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
    }

    void copyName_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << "12/34" << "/tmp/a.pdf" << "12@34.pdf";
        QTest::newRow("every unsafe character") << "a<b>c:d\"e\\f|g?h*" << "x.jpg" << "a@b@c@d@e@f@g@h@.jpg";
        QTest::newRow("no extension") << "55" << "/tmp/scan" << "55";
        QTest::newRow("last extension") << "7" << "/tmp/a.b.tiff" << "7.tiff";
    }
    void copyName()
    {
        QFETCH(QString, number);
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(Dunra::TNoteFiles::CopyName(number, file), name);
    }

    // a.pdf on note 12/34 of P1, supplier 7: copied as P1/7/12@34.pdf and
    // named so on the note; the source stays unless the setting deletes it.
    void attachCopies_data()
    {
        QTest::addColumn<bool>("deleteSource");
        QTest::newRow("source kept") << false;
        QTest::newRow("source deleted after the copy") << true;
    }
    void attachCopies()
    {
        QFETCH(bool, deleteSource);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DelTmFilesAfterCopy=%1").arg(deleteSource ? 1 : 0));
        const QString a = source(QStringLiteral("a.pdf"), "signed");
        QVERIFY(files().AttachNoteFile(a, note()));
        QCOMPARE(stored(), QStringLiteral("12@34.pdf"));
        QFile copy(root() + QStringLiteral("/P1/7/12@34.pdf"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("signed"));
        QCOMPARE(QFile::exists(a), !deleteSource);
        QCOMPARE(files().NoteFilePath(note()), root() + QStringLiteral("/P1/7/12@34.pdf"));
    }

    // Link mode keeps the source's path (its bare name for the outside
    // document system) and copies nothing.
    void linkMode_data()
    {
        QTest::addColumn<bool>("officeLight");
        QTest::newRow("full path") << false;
        QTest::newRow("bare name") << true;
    }
    void linkMode()
    {
        QFETCH(bool, officeLight);
        setup(QStringLiteral("FilesDirSaveLink=1, FilesDirOfficeLight=%1").arg(officeLight ? 1 : 0));
        // The column holds 50 characters: a short folder of its own.
        QTemporaryDir shortDir(QStringLiteral("/tmp/nf-XXXXXX"));
        const QString a = shortDir.path() + QStringLiteral("/a.pdf");
        {
            QFile f(a);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(files().AttachNoteFile(a, note()));
        QCOMPARE(stored(), officeLight ? QStringLiteral("a.pdf") : a);
        QVERIFY(!QDir(root()).exists());
        QVERIFY(QFile::exists(a));
    }

    // A link longer than the column is refused, not cut into another name.
    void linkTooLong()
    {
        setup(QStringLiteral("FilesDirSaveLink=1"));
        const QString a = source(QStringLiteral("a-rather-long-name-of-a-scanned-delivery-note.pdf"));
        QVERIFY(a.size() > 50);
        QVERIFY_THROWS_EXCEPTION(NukAbort, files().AttachNoteFile(a, note()));
        QVERIFY(m_ui.messages.value(0).startsWith(QStringLiteral("נתיב הקובץ ארוך מדי לקישור")));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Tm")).isNull());
    }

    // A note that has a file asks first; No keeps the old one.
    void replaceAsks()
    {
        QVERIFY(files().AttachNoteFile(source(QStringLiteral("a.pdf"), "first"), note()));
        m_ui.answers = {false};
        QVERIFY_THROWS_EXCEPTION(NukAbort, files().AttachNoteFile(source(QStringLiteral("b.jpg"), "second"), note()));
        QCOMPARE(m_ui.questions.value(0), QStringLiteral("קיים קובץ משויך. האם הנך בטוח שברצונך לשייך קובץ זה?"));
        QCOMPARE(stored(), QStringLiteral("12@34.pdf"));
        QVERIFY(!QFile::exists(root() + QStringLiteral("/P1/7/12@34.jpg")));
        m_ui.answers = {true};
        QVERIFY(files().AttachNoteFile(source(QStringLiteral("b.jpg"), "second"), note()));
        QCOMPARE(stored(), QStringLiteral("12@34.jpg"));
    }

    // Three files dropped on the form are attached each in turn (a question
    // before the second and the third); on the grid only the last.
    void drops_data()
    {
        QTest::addColumn<bool>("onGrid");
        QTest::addColumn<int>("attached");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("last");
        QTest::newRow("on the form") << false << 3 << 2 << "12@34.png";
        QTest::newRow("on the grid") << true << 1 << 0 << "12@34.png";
    }
    void drops()
    {
        QFETCH(bool, onGrid);
        QFETCH(int, attached);
        QFETCH(int, questions);
        QFETCH(QString, last);
        const QStringList dropped{source(QStringLiteral("a.pdf")), source(QStringLiteral("b.jpg")),
                                  source(QStringLiteral("c.png"))};
        QCOMPARE(files().AttachDroppedFiles(dropped, note(), onGrid), attached);
        QCOMPARE(m_ui.questions.size(), questions);
        QCOMPARE(stored(), last);
        QCOMPARE(QDir(root() + QStringLiteral("/P1/7")).entryList(QDir::Files).size(), attached);
    }

    // Refusals leave the note without a file name.
    void refusals_data()
    {
        QTest::addColumn<QString>("setupSql");
        QTest::addColumn<QString>("message");
        QTest::newRow("no notes folder") << "TmFilesDir=NULL" << "לא מוגדרת תיקיה לשמירת קבצי חשבונות.";
        QTest::newRow("copy fails") << "" << "הקובץ לא הועתק אל ";
        QTest::newRow("folder cannot be made") << "" << "לא ניתן להגדיר תיקיה ";
    }
    void refusals()
    {
        QFETCH(QString, setupSql);
        QFETCH(QString, message);
        if (!setupSql.isEmpty())
            setup(setupSql);
        if (message.startsWith(QStringLiteral("הקובץ"))) {
            // The target name is taken by a folder: the copy cannot be
            // written (also for a user who may write anywhere).
            QDir().mkpath(root() + QStringLiteral("/P1/7/12@34.pdf"));
        } else if (message.startsWith(QStringLiteral("לא ניתן"))) {
            // The project's level is a plain file.
            QDir().mkpath(root());
            QFile blocker(root() + QStringLiteral("/P1"));
            blocker.open(QIODevice::WriteOnly);
        }
        QVERIFY_THROWS_EXCEPTION(NukAbort, files().AttachNoteFile(source(QStringLiteral("a.pdf")), note()));
        QVERIFY2(m_ui.messages.value(0).startsWith(message), qPrintable(m_ui.messages.value(0)));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Tm")).isNull());
        QVERIFY(!note().IsEditing());
    }

    // A project code that would climb out of the folder, and no note at all.
    void outsideOrNoNote()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('..',7,'1','2026-03-01')"));
        m_dm->Notes->OpenNote(QStringLiteral(".."), 7, QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, files().AttachNoteFile(source(QStringLiteral("a.pdf")), note()));
        QVERIFY(m_ui.messages.value(0).startsWith(QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים")));
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/7/1.pdf")));
        m_dm->Notes->OpenNote(QStringLiteral("P9"), 7, QStringLiteral("none"));
        QVERIFY(note().IsEmpty());
        QVERIFY_THROWS_EXCEPTION(NukAbort, files().AttachNoteFile(source(QStringLiteral("a.pdf")), note()));
        QCOMPARE(m_ui.messages.value(1), QStringLiteral("לא מוגדרת תעודת משלוח"));
    }

    // A billed note still takes its signed file; the link is removed on the
    // user's word, with the copy (the edit rules of the note apply).
    void billedNoteAndUnlink()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H'); INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'12/34',1)"));
        QVERIFY(files().AttachNoteFile(source(QStringLiteral("a.pdf")), note()));
        QCOMPARE(stored(), QStringLiteral("12@34.pdf"));
        ScriptedDocumentOpener opener;
        files().Opener = &opener;
        files().OpenNoteFile(note());
        QCOMPARE(opener.documents, QStringList{root() + QStringLiteral("/P1/7/12@34.pdf")});
        // Billed: the unlink is an edit, refused.
        QVERIFY_THROWS_EXCEPTION(NukAbort, files().UnlinkNoteFile(note()));
        QCOMPARE(stored(), QStringLiteral("12@34.pdf"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.HmDet"));
        QVERIFY(files().UnlinkNoteFile(note()));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Tm")).isNull());
        QVERIFY(!QFile::exists(root() + QStringLiteral("/P1/7/12@34.pdf")));
        files().OpenNoteFile(note());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("לא קיים קובץ מקושר"));
    }
};

QTEST_GUILESS_MAIN(tst_NoteFiles)
#include "tst_NoteFiles.moc"
