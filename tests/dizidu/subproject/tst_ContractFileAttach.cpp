// Attaching documents to a contract's files and guarantees over the real
// schemas and a real folder tree: the copy into root/Pr/Tpr named by the
// row's number, the link kept instead of a copy, the missing root, a folder
// or a copy that fails (row and source as they were), the source deleted
// only after a whole copy, the full names that open the files again, and a
// page scanned through SANE's test backend.
#include "dizidu/subproject/ContractFileAttach.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/Msg.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/ScanForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

class tst_ContractFileAttach : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root, m_source;

    // Contract 0003 of project 12 with contract file 7 and guarantee 3.
    void open(bool rootSet, bool links, bool deleteSource, const QString &rootName = QStringLiteral("root"))
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = m_dir->filePath(rootName);
        QDir().mkpath(m_root);
        m_source = m_dir->filePath(QStringLiteral("in/a.pdf"));
        QDir().mkpath(m_dir->filePath(QStringLiteral("in")));
        QFile f(m_source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("%PDF-1.4 contract\n").repeated(100));
        f.close();
        m_db = std::make_unique<TestDatabase>();
        const QString root = rootSet ? QLatin1Char('\'') + m_root + QLatin1Char('\'') : QStringLiteral("NULL");
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET HozFilesDir=%1, DelHozFilesAfterCopy=%2").arg(root).arg(deleteSource ? 1 : 0));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HozFilesDir=NULL, Arvut_FilesDir=%1, FilesDirSaveLink=%2, "
                                  "Arvut_FilesDelACopy=%3")
                       .arg(root)
                       .arg(links ? 1 : 0)
                       .arg(deleteSource ? 1 : 0));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,Arvut_MgrEmail) VALUES ('12','בניין',1,0,'m@x')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status) VALUES ('12','0003',0,'אינסטלציה',2,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHozFiles (Pr,Tpr,FileNum,Teur) VALUES ('12','0003',7,'חוזה')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctArvut (Pr,Tpr,Arvut,Teur) VALUES ('12','0003',3,'ביצוע')"));
        ResetCustomerNumberCache();
        m_dm = std::make_unique<TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0003")));
        m_dm->Terms->OpenHozFiles();
        QVERIFY(m_dm->Tb_HozFiles->Locate(QStringLiteral("FileNum"), 7));
        m_dm->Tb_Arvut->Close();
        m_dm->Tb_Arvut->Open();
        QVERIFY(m_dm->Tb_Arvut->Locate(QStringLiteral("Arvut"), 3));
    }
    QString stored(const QString &sql) { return m_db->value(sql).toString(); }
    QString storedPath() { return stored(QStringLiteral("SELECT Path FROM nuk.ctHozFiles WHERE FileNum=7")); }

    // Runs fn on the scan form once it shows modally.
    static void whenScanFormShown(std::function<void(TScanForm *)> fn)
    {
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, fn] {
            auto *form = qobject_cast<TScanForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            timer->stop();
            timer->deleteLater();
            fn(form);
        });
        timer->start();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_ui = ScriptedContractsUi();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
        ResetCustomerNumberCache();
    }

    void contractFile_data()
    {
        QTest::addColumn<bool>("rootSet");
        QTest::addColumn<bool>("links");
        QTest::addColumn<bool>("deleteSource");
        QTest::addColumn<QString>("block");   // "" none, "folder": root/12 is a file, "copy": the target is a folder
        QTest::addColumn<QString>("stored");  // "<source>" for the source's path; "" Null
        QTest::addColumn<QString>("message"); // start of the message; "" none
        QTest::addColumn<bool>("copied");
        QTest::addColumn<bool>("sourceKept");
        QTest::newRow("copied as the file's number") << true << false << false << "" << "7.pdf" << "" << true << true;
        QTest::newRow("the source deleted after a whole copy") << true << false << true << "" << "7.pdf" << "" << true << false;
        QTest::newRow("kept as a link: nothing copied") << true << true << true << "" << "<source>" << "" << false << true;
        QTest::newRow("no root folder") << false << false << true << "" << "" << "לא מוגדרת תיקיה לשמירת קבצי חוזים." << false
                                        << true;
        QTest::newRow("a folder that cannot be made") << true << false << true << "folder" << ""
                                                      << "לא ניתן להגדיר תיקיה " << false << true;
        QTest::newRow("a failing copy leaves row and source")
            << true << false << true << "copy" << "" << "לא ניתן להעתיק את הקובץ אל " << false << true;
    }
    void contractFile()
    {
        QFETCH(bool, rootSet);
        QFETCH(bool, links);
        QFETCH(bool, deleteSource);
        QFETCH(QString, block);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        QFETCH(bool, copied);
        QFETCH(bool, sourceKept);
        open(rootSet, links, deleteSource);
        const QString target = m_root + QStringLiteral("/12/0003/7.pdf");
        if (block == QLatin1String("folder")) {
            QFile blocker(m_root + QStringLiteral("/12"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (block == QLatin1String("copy")) {
            QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        }
        const bool taken = TContractFileAttach::Attach(*m_dm, TContractFileAttach::Target::ContractFile, m_source);
        QCOMPARE(taken, message.isEmpty());
        QCOMPARE(m_ui.messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QVERIFY2(m_ui.messages[0].startsWith(message), qPrintable(m_ui.messages[0]));
        QCOMPARE(storedPath(), stored == QLatin1String("<source>") ? m_source : stored);
        QCOMPARE(m_dm->Tb_HozFiles->FieldByName(QStringLiteral("Path")).AsString(), storedPath());
        QCOMPARE(QFileInfo(target).isFile(), copied);
        if (copied)
            QVERIFY(TContractFileAttach::SameContents(target, m_dir->filePath(QStringLiteral("in/a.pdf"))) || !sourceKept);
        QCOMPARE(QFile::exists(m_source), sourceKept);
        if (links)
            QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/12")));
        // The stored name opens the same file again.
        if (taken)
            QCOMPARE(m_dm->Terms->GetFullHozFileName(storedPath()), links ? m_source : target);
    }

    // The messages naming a folder that cannot be made or a copy that
    // failed, in the right-to-left box: the path reads as written, also
    // under a Hebrew folder name with a blank (its slashes stood at the
    // wrong ends).
    void pathInMessageReadsAsWritten_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("shown"); // the path under the root
        QTest::newRow("a folder that cannot be made") << "folder" << "/12";
        QTest::newRow("a failing copy") << "copy" << "/12/0003/7.pdf";
    }
    void pathInMessageReadsAsWritten()
    {
        QFETCH(QString, block);
        QFETCH(QString, shown);
        open(true, false, false, QStringLiteral("קבצי חוזים"));
        if (block == QLatin1String("folder")) {
            QFile blocker(m_root + QStringLiteral("/12"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(m_root + shown + QStringLiteral("/inside")));
        }
        QVERIFY(!TContractFileAttach::Attach(*m_dm, TContractFileAttach::Target::ContractFile, m_source));
        QCOMPARE(m_ui.messages.size(), 1);
        TMsg msg;
        msg.SetText(m_ui.messages[0]);
        msg.SetKind(1);
        msg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&msg));
        const QString order = MessageCatcher::PathOutOfOrder(msg, QDir::toNativeSeparators(m_root + shown));
        QVERIFY2(order.isEmpty(), qPrintable(order + QLatin1Char('\n') + m_ui.messages[0]));
    }

    void guarantee_data()
    {
        QTest::addColumn<bool>("links");
        QTest::newRow("copied") << false;
        QTest::newRow("kept as a link") << true;
    }
    void guarantee()
    {
        QFETCH(bool, links);
        open(true, links, false);
        QVERIFY(TContractFileAttach::Attach(*m_dm, TContractFileAttach::Target::Guarantee, m_source));
        const QString target = m_root + QStringLiteral("/12/0003/3.pdf");
        QCOMPARE(stored(QStringLiteral("SELECT FileName FROM nuk.ctArvut WHERE Arvut=3")),
                 links ? m_source : QStringLiteral("3.pdf"));
        QCOMPARE(QFileInfo(target).isFile(), !links);
        // A link opens as it is; a copy under the guarantees' root.
        QString full;
        m_dm->Terms->GetFullArvutFileName(*m_dm->Tb_Arvut, full);
        QCOMPARE(full, links ? m_source : target);
    }

    // A new file row has no number yet: it takes the next one, so two new
    // rows never share one file.
    void newRowTakesTheNextNumber()
    {
        open(true, false, false);
        m_dm->Tb_HozFiles->Append();
        m_dm->Tb_HozFiles->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("ביטוח"));
        QVERIFY(TContractFileAttach::Attach(*m_dm, TContractFileAttach::Target::ContractFile, m_source));
        QCOMPARE(stored(QStringLiteral("SELECT Path FROM nuk.ctHozFiles WHERE FileNum=8")), QStringLiteral("8.pdf"));
        QVERIFY(QFileInfo(m_root + QStringLiteral("/12/0003/8.pdf")).isFile());
    }

    void scannedPage()
    {
        open(true, false, true);
        whenScanFormShown([](TScanForm *form) {
            form->BtnScanWithoutDialog->click();
            QVERIFY(!form->Picture().isNull());
            form->BitBtn1->click();
        });
        QString scanned;
        QVERIFY(ScanToFile(scanned));
        QVERIFY(TContractFileAttach::Attach(*m_dm, TContractFileAttach::Target::ContractFile, scanned));
        const QString target = m_root + QStringLiteral("/12/0003/7.jpg");
        QCOMPARE(storedPath(), QStringLiteral("7.jpg"));
        QVERIFY(!QImage(target).isNull());
        // The settings ask for the source to go once it is copied whole.
        QVERIFY(!QFile::exists(scanned));
    }
};

int main(int argc, char **argv)
{
    // SANE's test backend only, from a configuration of the test's own.
    QTemporaryDir sane;
    QFile dll(sane.filePath(QStringLiteral("dll.conf")));
    if (!dll.open(QIODevice::WriteOnly))
        return 1;
    dll.write("test\n");
    dll.close();
    QFile test(sane.filePath(QStringLiteral("test.conf")));
    if (!test.open(QIODevice::WriteOnly))
        return 1;
    test.write("number_of_devices 1\n");
    test.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    QApplication app(argc, argv);
    tst_ContractFileAttach t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ContractFileAttach.moc"
