// Moving a supplier invoice to another key on a real database and folder:
// the rows, the log row, the billed notes and every file follow only a
// committed change; refusals and failures leave rows and files as they were.
#include "dunra/interfaces/InvoiceKeyChange.h"

#include "dunra/documents/DM.h"

#include "business/CustomerNumber.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

// Each test drives one TInvoiceKeyChange against a fresh database and temporary folder that init()
// fills with the same invoice H1, its line billing note T1, and their files. ChangeInvoiceKey
// takes the old key, the new key and the stored file name; what it returns is a list of file
// problems, while refusals and failures arrive as exceptions. Success tests then query rows and
// look for files under both keys. Tests that expect no change end in unchanged(), which checks the
// starting state again. The scripted UI supplies the user name and collects the messages shown.
class tst_InvoiceKeyChange : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Declared before m_dm, which is constructed on it: members are destroyed in reverse order, so
    // the UI outlives the data module even if cleanup() did not run.
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Dunra::TInvoiceKeyChange> m_change;

    void exec(const QString &sql) { m_db->exec(sql); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    // The trailing slash matters: tests append "P1/7/..." directly, and the same string is stored
    // in the settings as the files folder.
    QString hmRoot() const { return m_dir->path() + QStringLiteral("/hm/"); }
    QString tmRoot() const { return m_dir->path() + QStringLiteral("/tm/"); }
    // Creates the parent folders first, because opening a QFile for writing does not make missing
    // directories.
    void file(const QString &path, const QByteArray &content = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    // A NULL or missing value converts to 0, so an expected 0 does not by itself prove that a row
    // was counted.
    int count(const QString &sql) { return value(sql).toInt(); }
    // Rows and files exactly as the fixture made them.
    void unchanged()
    {
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE Pr='P1' AND Spk=7 AND Hm='H1'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDet WHERE Hm='H1' AND Pr='P1'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.HmLog")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Pr='P1' AND Tm='T1'")), 1);
        QVERIFY(QFile::exists(hmRoot() + QStringLiteral("P1/7/H1.pdf")));
        QVERIFY(QFile::exists(tmRoot() + QStringLiteral("P1/7/T1.pdf")));
        QVERIFY(!QFile::exists(hmRoot() + QStringLiteral("P2/7/H1.pdf")));
        QVERIFY(!QFile::exists(tmRoot() + QStringLiteral("P2/7/T1.pdf")));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<TestDatabase>();
        // The customer number is cached outside the fixture, and contractorProjects() sets it to
        // 1000. Without this reset the next test would start with a number from a database that no
        // longer exists.
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // The folders can be set only now, since their paths come from this test's temporary
        // directory. Files lie under root/project/supplier/, so H1.pdf of P1 and supplier 7 is
        // hm/P1/7/H1.pdf.
        exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HmFilesDir='%1', TmFilesDir='%2', FilesDirSaveLink=0")
                 .arg(hmRoot(), tmRoot()));
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Bridge',1)"));
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,FileName2) VALUES ('P1',7,'T1','2026-03-01','T1.pdf')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Prc) VALUES ('P1',7,'T1',1,4,10)"));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,FileName2) VALUES "
                            "('P1',7,'H1','2026-03-01','2026-03-15','2026-04-01',1,'H1.pdf')"));
        // Submitted quantity 5 and approved quantity 4, both at price 10, give totals of 50 and
        // 40, so numberOnly() can tell the two log columns apart. Tm and TmLn tie the line to note
        // T1, which makes T1 a billed note.
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,Prc,KamMugash,PrcMugash) VALUES "
                            "('P1',7,'H1',1,'T1',1,4,10,5,10)"));
        exec(QStringLiteral("INSERT INTO nuk.Hm_Files (Pr,Spk,Hm,Mis,FileName) VALUES ('P1',7,'H1',1,'1.pdf')"));
        // Starting at 3 rather than 1 shows that the next log number is taken from the highest
        // one: the move must write 4.
        exec(QStringLiteral("INSERT INTO nuk.HmLog (Pr,Spk,Hm,Num) VALUES ('P1',7,'H1',3)"));
        file(hmRoot() + QStringLiteral("P1/7/H1.pdf"), "invoice");
        // Extra files lie in a folder named after the invoice, beside its main file, so a new
        // number changes their folder and not their own names.
        file(hmRoot() + QStringLiteral("P1/7/H1/1.pdf"), "extra");
        file(tmRoot() + QStringLiteral("P1/7/T1.pdf"), "note");
        m_ui.user = QStringLiteral("dana");
        m_change = std::make_unique<Dunra::TInvoiceKeyChange>(*m_dm);
    }
    // Tears down in reverse order of creation: the key change works on the data module, and the
    // data module on the database, so each user goes before what it uses.
    void cleanup()
    {
        m_change.reset();
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
    }

    // The number alone: the file renamed, the extras copied (the old ones
    // stay), no note moves, one more log row above the highest with the
    // totals before the move.
    void numberOnly()
    {
        // Only the third part of the key differs. The slash in H/2 is deliberate, as it cannot
        // stand in a file name.
        const QStringList problems = m_change->ChangeInvoiceKey({QStringLiteral("P1"), 7, QStringLiteral("H1")},
                                                                {QStringLiteral("P1"), 7, QStringLiteral("H/2")},
                                                                QStringLiteral("H1.pdf"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(value(QStringLiteral("SELECT FileName2 FROM nuk.Hm WHERE Hm='H/2'")).toString(), QStringLiteral("H@2.pdf"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE Hm='H1'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDet WHERE Hm='H/2'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm_Files WHERE Hm='H/2'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Pr='P1' AND Tm='T1'")), 1);
        QVERIFY(!QFile::exists(hmRoot() + QStringLiteral("P1/7/H1.pdf")));
        QVERIFY(QFile::exists(hmRoot() + QStringLiteral("P1/7/H@2.pdf")));
        QVERIFY(QFile::exists(hmRoot() + QStringLiteral("P1/7/H@2/1.pdf")));
        QVERIFY(QFile::exists(hmRoot() + QStringLiteral("P1/7/H1/1.pdf")));
        // %1 is the column to read. The filter needs the new number and Num=4 together, so a log
        // row under the old number or with another sequence number yields no value.
        const QString log = QStringLiteral("SELECT %1 FROM nuk.HmLog WHERE Hm='H/2' AND Num=4");
        QCOMPARE(value(log.arg(QStringLiteral("PrevHm"))).toString(), QStringLiteral("H1"));
        QCOMPARE(value(log.arg(QStringLiteral("TotMugash"))).toDouble(), 50.0);
        QCOMPARE(value(log.arg(QStringLiteral("TotMeushar"))).toDouble(), 40.0);
        QCOMPARE(value(log.arg(QStringLiteral("UserName"))).toString(), QStringLiteral("dana"));
    }

    // Another project carries the billed note, its lines and its signed
    // file; a missing invoice file is listed, not skipped.
    void projectChange()
    {
        // Removed after init() made it, so the row still names a file that is not on disk.
        QFile::remove(hmRoot() + QStringLiteral("P1/7/H1.pdf"));
        const QStringList problems = m_change->ChangeInvoiceKey({QStringLiteral("P1"), 7, QStringLiteral("H1")},
                                                                {QStringLiteral("P2"), 7, QStringLiteral("H1")},
                                                                QStringLiteral("H1.pdf"));
        // Exactly one problem, beginning with the full old path. The missing file neither stops
        // the change nor the other files: the note's file and the extras are still checked under
        // P2 below.
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().startsWith(hmRoot() + QStringLiteral("P1/7/H1.pdf")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Pr='P2' AND Tm='T1' AND FileName2='T1.pdf'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet WHERE Pr='P2' AND Tm='T1'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Pr='P1'")), 0);
        QVERIFY(QFile::exists(tmRoot() + QStringLiteral("P2/7/T1.pdf")));
        QVERIFY(!QFile::exists(tmRoot() + QStringLiteral("P1/7/T1.pdf")));
        QVERIFY(QFile::exists(hmRoot() + QStringLiteral("P2/7/H1/1.pdf")));
    }

    // Refusals and failures roll every row back and move no file.
    void refusedOrFailed_data()
    {
        QTest::addColumn<QString>("setupSql");
        QTest::addColumn<QString>("toPr");
        QTest::addColumn<int>("toSpk");
        QTest::addColumn<QString>("toHm");
        QTest::addColumn<bool>("injectFailure");
        QTest::addColumn<QString>("message");
        // The target supplier is 8, so note T1 would have to follow the invoice, but H9 bills it
        // as well.
        QTest::newRow("note billed by another invoice")
            << "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar) VALUES ('P1',7,'H9','2026-01-02'); "
               "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H9',1,'T1',1)" << "P1" << 8 << "H1" << false
            << "תעודת משלוח T1 המקושרת לחשבונית הנ\"ל מקושרת גם לחשבונית H9 ולכן לא ניתן לבצע את העדכון.";
        // H5 is new in P1 but already used by supplier 7 in P2. The message must name that project
        // by its description, Bridge, and show 2026-01-02 as 02/01/2026.
        QTest::newRow("number used in another project")
            << "UPDATE nuk.Setup SET DontAllow2HmForSpk=1; INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar) VALUES "
               "('P2',7,'H5','2026-01-02')"
            << "P1" << 7 << "H5" << false << "NukExc_לא ניתן לעדכן- קיימת חשבונית עם מספר זהה בפרויקט Bridge מיום 02/01/2026";
        QTest::newRow("failure after the rows") << "" << "P2" << 7 << "H1" << true << "injected";
        // As a folder name, ".." would resolve to the parent of P1/7, outside the invoice's own
        // place.
        QTest::newRow("number that leaves its folder") << "" << "P1" << 7 << ".." << false
                                                       << "שם קובץ מחוץ לתיקיית הקבצים: ..";
    }
    void refusedOrFailed()
    {
        QFETCH(QString, setupSql);
        QFETCH(QString, toPr);
        QFETCH(int, toSpk);
        QFETCH(QString, toHm);
        QFETCH(bool, injectFailure);
        QFETCH(QString, message);
        if (!setupSql.isEmpty())
            exec(setupSql);
        // The hook throws once the rows have been moved, which tests the rollback of work already
        // done rather than a refusal beforehand.
        if (injectFailure)
            m_change->AfterRowsMoved = [] { throw std::runtime_error("injected"); };
        // Read after the setup SQL and before the attempt, so the later comparison measures only
        // what the attempt itself left behind.
        const int logRows = count(QStringLiteral("SELECT COUNT(*) FROM nuk.HmLog"));
        QString caught;
        try {
            m_change->ChangeInvoiceKey({QStringLiteral("P1"), 7, QStringLiteral("H1")}, {toPr, toSpk, toHm},
                                       QStringLiteral("H1.pdf"));
        } catch (const NukAbort &) {
            // A NukAbort's text is looked up among the messages shown to the user; other
            // exceptions carry it in what(). If nothing was thrown or shown, caught stays empty
            // and the check below fails, as every row expects a non-empty message.
            caught = m_ui.messages.value(0);
        } catch (const std::exception &e) {
            caught = QString::fromUtf8(e.what());
        }
        QVERIFY2(caught.contains(message), qPrintable(caught));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.HmLog")), logRows);
        unchanged();
    }

    // Customers 1000 and 1070: from a contractor project to one that is not
    // is refused.
    void contractorProjects()
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        // init() already reset the cache, but the number may have been read since, so it must be
        // dropped again for 1000 to take effect.
        ResetCustomerNumberCache();
        // Replaces the project test with a fixed answer: P1 counts as a contractor project and P2
        // does not, so P1 to P2 is the refused direction.
        m_change->IsNotContractorProject = [](const QString &pr) { return pr == QLatin1String("P2"); };
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_change->ChangeInvoiceKey({QStringLiteral("P1"), 7, QStringLiteral("H1")},
                                                                      {QStringLiteral("P2"), 7, QStringLiteral("H1")},
                                                                      QStringLiteral("H1.pdf")));
        QVERIFY(m_ui.messages.value(0).startsWith(QStringLiteral("לא ניתן לשנות חשבונית לפרויקט זה")));
        unchanged();
    }
};

QTEST_MAIN(tst_InvoiceKeyChange)
#include "tst_InvoiceKeyChange.moc"
