#include "core/data/AppNuk.h"
#include "core/data/SessionFolder.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <iostream>
#include <unistd.h>

// The second copy of a program finds the first one's session folder in use.
class tst_SessionFolder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondInstanceIsRefused();
    void staleLockDoesNotBlock();
};

static const QString kTitle = QStringLiteral("NukSessionTest%1").arg(QCoreApplication::applicationPid());
// Sessions lie in the user's own folder under the temporary one, closed to others.
static const QString kUserTemp = QDir::tempPath() + QStringLiteral("/nuk-%1/").arg(getuid());

void tst_SessionFolder::secondInstanceIsRefused()
{
    QProcess first;
    first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-session"), kTitle});
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("holding"));

    QString shown;
    SetSessionMessageShower([&](const QString &t) { shown = t; });
    InitAppDatabase(nullptr, kTitle);
    QCOMPARE(shown, QStringLiteral("היישום פתוח"));
    QVERIFY(AppObject()->AlreadyOpen);
    QCOMPARE(SessionFolder(), kUserTemp + kTitle + QStringLiteral("_0"));
    const QFileDevice::Permissions mode = QFile::permissions(kUserTemp);
    QCOMPARE(int(mode & 0x7000), 0x7000); // the owner's read, write and enter
    QCOMPARE(int(mode & 0x0077), 0);      // nothing for the group and others

    first.closeWriteChannel();
    QVERIFY(first.waitForFinished(10000));
    DestroyAppObject();
    QDir(kUserTemp + kTitle).removeRecursively();
    QDir(kUserTemp + kTitle + QStringLiteral("_0")).removeRecursively();
}

void tst_SessionFolder::staleLockDoesNotBlock()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/NukStale%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    // A lock left by a process that no longer runs.
    QFile lock(folder + QStringLiteral("/session.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("999999\nNukStale\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QVERIFY(FolderIsFree(folder));
    QFile leftover(folder + QStringLiteral("/leftover.dat"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("data");
    leftover.close();
    QVERIFY(FolderIsFree(folder));
    QDir(folder).removeRecursively();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hold-session") == 0) {
        InitAppDatabase(nullptr, QString::fromLocal8Bit(argv[2]));
        std::cout << "holding" << std::endl;
        std::string line;
        std::getline(std::cin, line); // until the test closes our input
        return 0;
    }
    tst_SessionFolder t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_SessionFolder.moc"
