// Files of a site order on a real database and a temporary folder: the
// stored name and place, numbering, refusals that leave no row, the
// delete-after-copy setting, and deletes of ordered lines or missing files.
#include "zudevu/DM.h"
#include "zudevu/OrderFiles.h"

#include "business/CustomerNumber.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using Zudevu::TOrderFiles;

// Attaches, opens and deletes order files through TOrderFiles, then compares three places: the
// rows in nuk.OrderFiles, the files under the base folder, and the messages of the scripted user
// interface. A stored file lies at base/order/number with the source's extension. The base folder
// comes from the setup tables, so a test redirects it by changing those rows, and init() gives
// each test and data row a new database and folder.
class tst_OrderFiles : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Writes a small file into the temporary folder and returns its path; the QFile closes on
    // return, so the content is complete. The prefix goes in front, so the extension stays that of
    // the given name, and "c" has none.
    QString source(const QString &name, const QByteArray &content = QByteArray("plan of the site"))
    {
        const QString path = m_dir->filePath(QStringLiteral("src-") + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // The first statement makes sure there is a row, since an update on an empty table would
    // change nothing without any error.
    void setBase(const QString &base)
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Setup_Ext1 (Num) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM nuk.Setup_Ext1)"));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET OrderFilesDir='%1'").arg(base));
    }
    // Gives one text for each row, such as "57:1:1.pdf:Plan:1", sorted by order and number, so
    // that a whole table state can be compared at once.
    QStringList rows()
    {
        QStringList out;
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Ord,Num,FileName,Teur,Pnimi FROM nuk.OrderFiles ORDER BY Ord,Num"));
        while (q.next())
            out << QStringLiteral("%1:%2:%3:%4:%5").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                       q.value(3).toString(), q.value(4).toString());
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_dir = std::make_unique<QTemporaryDir>();
        // The base folder itself exists from the start; the folder of each order, such as
        // orders/57, is left for Attach() to make.
        QDir(m_dir->path()).mkdir(QStringLiteral("orders"));
        setBase(m_dir->filePath(QStringLiteral("orders")));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
    }

    // plan.pdf on order 57 is 57/1.pdf; the next two are 2 and 3 in their
    // order; the source stays unless the setting asks.
    void attach()
    {
        TOrderFiles files(*m_dm);
        const QString plan = source(QStringLiteral("plan.pdf"));
        // Attach() returns the number it gave the file, counted from 1 within the order; refused()
        // shows that 0 means nothing was attached.
        QCOMPARE(files.Attach(57, plan, QStringLiteral("Plan")), 1);
        const QString stored = m_dir->filePath(QStringLiteral("orders/57/1.pdf"));
        QFile f(stored);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("plan of the site"));
        QVERIFY(QFile::exists(plan));
        QCOMPARE(files.Attach(57, source(QStringLiteral("b.jpg")), QStringLiteral("B")), 2);
        // A source without an extension is stored under the bare number, here 3.
        QCOMPARE(files.Attach(57, source(QStringLiteral("c")), QStringLiteral("C")), 3);
        QCOMPARE(rows(), (QStringList{"57:1:1.pdf:Plan:1", "57:2:2.jpg:B:1", "57:3:3:C:1"}));
        QCOMPARE(files.OpenPath(57, 2), m_dir->filePath(QStringLiteral("orders/57/2.jpg")));
        QVERIFY(m_ui.messages.isEmpty());

        // The setting is switched on while the same TOrderFiles is in use and already holds for
        // the next Attach(), so it is not fixed at construction.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DelOrderFilesAfterCopy=1"));
        const QString scan = source(QStringLiteral("scan.png"));
        QCOMPARE(files.Attach(57, scan, QStringLiteral("Scan")), 4);
        QVERIFY(!QFile::exists(scan));
    }

    // Refusals and failures write no row and keep the source.
    void refused_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("ord");
        QTest::addColumn<bool>("sourceThere");
        QTest::addColumn<QString>("message");
        // The base column is only a marker: "file" makes refused() put a plain file where the base
        // folder should be.
        QTest::newRow("folder cannot be made") << "file" << 57 << true << "לא ניתן להגדיר תיקיה ";
        QTest::newRow("no order") << "orders" << 0 << true << "לא מוגדרת הזמנה";
        QTest::newRow("copy fails") << "orders" << 57 << false << "לא ניתן לשמור את הקובץ ";
    }
    void refused()
    {
        QFETCH(QString, base);
        QFETCH(int, ord);
        QFETCH(bool, sourceThere);
        QFETCH(QString, message);
        // Sources are set to be deleted after copying, so a source that is still there proves that
        // the deletion waits for a successful attach.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DelOrderFilesAfterCopy=1"));
        if (base == QLatin1String("file")) {
            // A plain file where the folder's parent should be.
            const QString notDir = source(QStringLiteral("not-a-folder"));
            setBase(notDir);
        }
        // gone.pdf is never created, so the order and the folder are in order and only the copy
        // itself can fail.
        const QString plan = sourceThere ? source(QStringLiteral("plan.pdf")) : m_dir->filePath(QStringLiteral("gone.pdf"));
        TOrderFiles files(*m_dm);
        QCOMPARE(files.Attach(ord, plan, QStringLiteral("Plan")), 0);
        // value(0) yields an empty text when there is no message, so a missing one fails the check
        // instead of reading past the list.
        QVERIFY(m_ui.messages.value(0).startsWith(message));
        QVERIFY(rows().isEmpty());
        QCOMPARE(QFile::exists(plan), sourceThere);
    }

    // No folder set (a fresh database): the files go to the user's data
    // folder, and the user is told where, once; a folder set only in Setup
    // is used.
    void defaultFolder()
    {
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        const auto restore = qScopeGuard([oldData] { qputenv("XDG_DATA_HOME", oldData); });
        const QString data = m_dir->filePath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        // Both settings have to be emptied, because the one in Setup is used when Setup_Ext1 has
        // none.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET OrderFilesDir=NULL; UPDATE nuk.Setup SET OrderFilesDir=NULL"));
        TOrderFiles files(*m_dm);
        QCOMPARE(files.Attach(57, source(QStringLiteral("plan.pdf")), QStringLiteral("Plan")), 1);
        // Numbers run within each order, so the first file of order 58 is 1 again although order
        // 57 already has a 1.
        QCOMPARE(files.Attach(58, source(QStringLiteral("b.pdf")), QStringLiteral("B")), 1);
        const QString root = data + QStringLiteral("/nuk-systems/order-files");
        QVERIFY(QFile::exists(root + QStringLiteral("/57/1.pdf")));
        QVERIFY(QFile::exists(root + QStringLiteral("/58/1.pdf")));
        // Two files were attached but only one message was shown: the place is told the first time
        // and not repeated.
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY(m_ui.messages[0].startsWith(QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי הזמנות; הקבצים נשמרים בתיקיה:")));
        QVERIFY(MessageCatcher::WithoutDirectionMarks(m_ui.messages[0]).contains(root));
        // Opening works out the same default folder as attaching did, without a setting to go by.
        QCOMPARE(files.OpenPath(57, 1), root + QStringLiteral("/57/1.pdf"));

        // Set in Setup only: that folder, not hidden by Setup_Ext1's empty one.
        const QString shared = m_dir->filePath(QStringLiteral("orders"));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET OrderFilesDir='%1'").arg(shared));
        QCOMPARE(files.Attach(59, source(QStringLiteral("c.pdf")), QStringLiteral("C")), 1);
        QVERIFY(QFile::exists(shared + QStringLiteral("/59/1.pdf")));
        QCOMPARE(m_ui.messages.size(), 1);
    }

    // An ordered line keeps its files; a file already gone from the disk
    // still loses its row.
    void remove()
    {
        TOrderFiles files(*m_dm);
        QCOMPARE(files.Attach(57, source(QStringLiteral("a.pdf")), QStringLiteral("A")), 1);
        QCOMPARE(files.Attach(57, source(QStringLiteral("b.pdf")), QStringLiteral("B")), 2);
        // With 2 as the last argument the delete is refused at once, with 1 it goes on to the
        // question; the refusal leaves both rows in place.
        QVERIFY(!files.Delete(57, 1, 2));
        QCOMPARE(m_ui.messages, QStringList{"הפריט הוזמן לא ניתן לבצע מחיקה."});
        QCOMPARE(rows().size(), 2);
        // Scripts a "no" to the question, after which the call returns false and the row stays.
        m_ui.yes = false;
        QVERIFY(!files.Delete(57, 1, 1));
        QCOMPARE(rows().size(), 2);
        m_ui.yes = true;
        QVERIFY(files.Delete(57, 1, 1));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("orders/57/1.pdf"))));
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("orders/57/2.pdf"))));
        // The file kept its number 2 after file 1 was deleted. Its copy on the disk was removed by
        // hand just above, yet the delete still reports success.
        QVERIFY(files.Delete(57, 2, 1));
        QVERIFY(rows().isEmpty());
    }
};

// These tests open no window, so an application object without a graphical interface is enough.
QTEST_GUILESS_MAIN(tst_OrderFiles)
#include "tst_OrderFiles.moc"
