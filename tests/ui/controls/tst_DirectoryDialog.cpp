/*
 * Runs the folder dialog once to a choice and once to a cancel. Both calls return only when the
 * dialog closes, so a timer set beforehand finds the active modal dialog and answers it.
 */
#include "ui/controls/DirectoryDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The folder browser: a choice becomes the directory; a cancel gives ''.
class tst_DirectoryDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chooseAndCancel()
    {
        QTemporaryDir root;
        QDir(root.path()).mkdir(QStringLiteral("פרויקט"));
        const QString chosen = root.path() + QStringLiteral("/פרויקט");
        TDirectoryDialog dialog;
        dialog.SetDirectory(root.path());
        QString title;
        QTimer::singleShot(200, [&] {
            auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(fd);
            title = fd->windowTitle();
            fd->setDirectory(chosen);
            // accept() is protected in QFileDialog, but it is a slot, so it can be called by name.
            QMetaObject::invokeMethod(fd, "accept");
        });
        QVERIFY(dialog.Execute());
        // Compared as QDir, so that a different spelling of the same path, such as a closing
        // slash, does not matter.
        QCOMPARE(QDir(dialog.Directory()), QDir(chosen));
        QCOMPARE(title, QStringLiteral("בחירת ספרייה"));
        QTimer::singleShot(200, [] {
            if (auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                fd->reject();
        });
        QCOMPARE(BrowseForFolder(QStringLiteral("t"), root.path(), false), QString());
        QVERIFY(!dialog.Directory().isEmpty());
    }
};

QTEST_MAIN(tst_DirectoryDialog)
#include "tst_DirectoryDialog.moc"
