// The self-update against a scripted document server on 127.0.0.1: only a
// verified archive replaces a program file.
#include "core/lib/ProgramUpdate.h"
#include "platform/archive/ZipArchive.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/core/lib/MessageCatcher.h"

#include <QApplication>
#include <QCryptographicHash>

using namespace DmsTestEnv;

namespace {
const QString kProbe = QStringLiteral("NukUpdateProbe");
}

class TestProgramUpdate : public QObject
{
    Q_OBJECT

    TestCertificates m_certs;
    QString m_app;

    QByteArray readAll(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // A fresh program file and a server offering the new one.
    std::unique_ptr<FakeDocServer> offer(bool https, const QByteArray &listedSum)
    {
        // An _OLD file left by an earlier row or run would spoil the later check that none was
        // made.
        QFile::remove(m_app + kProbe + QStringLiteral("_OLD"));
        QFile f(m_app + kProbe);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("old program");
        f.close();
        auto server = https ? std::make_unique<FakeDocServer>(m_certs.certFile, m_certs.keyFile)
                            : std::make_unique<FakeDocServer>();
        server->script(activePage(), 200, "OK_" + server->address().toUtf8() + "_0");
        const QString zip = outDir() + QStringLiteral("/new.zip");
        // The archive holds one entry with the program's name and is served under that same name,
        // without a .zip ending.
        ZipArchive::create(zip, {{kProbe.toUtf8(), "new program"}});
        const QByteArray archive = readAll(zip);
        server->script(QStringLiteral("/Upload/1092/1092_1_") + kProbe, 200, archive);
        // A null listedSum asks for the right checksum, written as hex, two spaces and the file
        // name. QByteArray("") is empty but not null, so it is served as it is, an empty answer.
        server->script(QStringLiteral("/Upload/1092/1092_1_") + kProbe + QStringLiteral(".sha256"), 200,
                       listedSum.isNull() ? QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() + "  " + kProbe.toUtf8()
                                          : listedSum);
        useServers(server->address(), deadAddress(), https);
        return server;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certs = setUpTls();
        QVERIFY(!m_certs.caFile.isEmpty());
        m_app = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        // The second name has no file and no scripted answer. It must pass in silence, since the
        // tests expect either no message or exactly one, about the probe.
        NukSettings::setValue(QStringLiteral("Update"), QStringLiteral("ProgramFiles"), QString(kProbe + QStringLiteral(";NukAbsentProgram")));
    }

    void verifiedFileReplacesProgram()
    {
        auto server = offer(true, QByteArray());
        MessageCatcher catcher;
        UpdateProgramFiles();
        QVERIFY(catcher.texts.isEmpty());
        QCOMPARE(readAll(m_app + kProbe), QByteArray("new program"));
        QCOMPARE(readAll(m_app + kProbe + QStringLiteral("_OLD")), QByteArray("old program"));
        // The probe was written as a plain data file, so the execute bit has to come from the
        // update.
        QVERIFY(QFile::permissions(m_app + kProbe) & QFileDevice::ExeOwner);
    }

    void unverifiedFileOnlyTold_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<QByteArray>("listed");
        // The sum has the 64 hex digits of a SHA-256 but the wrong value.
        QTest::newRow("checksum differs") << true << QByteArray(64, 'a');
        QTest::newRow("no checksum listed") << true << QByteArray("");
        // The null sum makes offer list the right one, so plain http is the sole reason for
        // refusing.
        QTest::newRow("plain http") << false << QByteArray();
    }

    void unverifiedFileOnlyTold()
    {
        QFETCH(bool, https);
        QFETCH(QByteArray, listed);
        auto server = offer(https, listed);
        MessageCatcher catcher;
        UpdateProgramFiles();
        QCOMPARE(catcher.texts.size(), 1);
        QVERIFY(catcher.texts.first().contains(kProbe));
        QCOMPARE(readAll(m_app + kProbe), QByteArray("old program"));
        // Without an _OLD file the program was not even moved aside.
        QVERIFY(!QFile::exists(m_app + kProbe + QStringLiteral("_OLD")));
        // Over plain http the archive itself must not be requested.
        if (!https)
            QVERIFY(!server->paths().contains(QStringLiteral("/Upload/1092/1092_1_") + kProbe));
    }

    void cleanupTestCase()
    {
        QFile::remove(m_app + kProbe);
        QFile::remove(m_app + kProbe + QStringLiteral("_OLD"));
    }
};

int main(int argc, char **argv)
{
    // A main of its own replaces QTEST_MAIN, because the environment has to be prepared before
    // QApplication is built.
    DmsTestEnv::prepareEnvironment("tst_ProgramUpdate");
    QApplication app(argc, argv);
    TestProgramUpdate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ProgramUpdate.moc"
