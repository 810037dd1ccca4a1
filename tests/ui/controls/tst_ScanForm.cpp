/*
 * Runs the scanning form against SANE's test device and a fake document server, and checks the
 * picture it holds and the file or message that follows. ScanToFile() blocks while the form is
 * open, so whenShown() has to be called before it to queue the clicks. main() prepares the SANE
 * configuration before the application and the forms exist, which fixes the number of sources.
 */
#include "core/dms/DmsLib.h"
#include "core/lib/Msg.h"
#include "platform/base/Settings.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/core/lib/MessageCatcher.h"
#include "ui/controls/ScanForm.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The scanning form over SANE's test backend: the list of sources, a scan
// with and without the device's settings, the JPEG written only on OK, and
// the phone picture that is not there yet.
class tst_ScanForm : public QObject
{
    Q_OBJECT
private:
    // Runs fn on the form once it shows modally.
    static void whenShown(std::function<void(TScanForm *)> fn)
    {
        // On the heap because whenShown() returns before the form opens; the timer deletes itself
        // once it has found the form.
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, fn] {
            auto *form = qobject_cast<TScanForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            // Stopped before fn runs, since fn may open a nested event loop, as the settings
            // dialog does, where the timer would fire again and call fn twice.
            timer->stop();
            timer->deleteLater();
            fn(form);
        });
        timer->start();
    }

private Q_SLOTS:
    void sources()
    {
        TScanForm form;
        // The one test device plus the phone entry. The device comes first and is preselected.
        QCOMPARE(form.LBSources->count(), 2);
        QCOMPARE(form.LBSources->item(1)->text(), QStringLiteral("IP WebCam"));
        QCOMPARE(form.LBSources->currentRow(), 0);
        // With the phone entry chosen, scanning does nothing.
        form.LBSources->setCurrentRow(1);
        form.BtnScanWithoutDialogClick();
        QVERIFY(form.Picture().isNull());
    }

    void scanToFile()
    {
        // Passed in empty, so ScanToFile() fills in a name of its own: sc_, digits and .jpg, in
        // the DMS temporary directory.
        QString path;
        whenShown([](TScanForm *form) {
            QVERIFY(form->Label1->text().startsWith(QStringLiteral("NID: ")));
            form->BtnScanWithoutDialog->click();
            QVERIFY(!form->Picture().isNull());
            form->BitBtn1->click();
        });
        QVERIFY(ScanToFile(path));
        QVERIFY2(QRegularExpression(QStringLiteral("/sc_[0-9]+\\.jpg$")).match(path).hasMatch(), qPrintable(path));
        QVERIFY(path.startsWith(GetDmsTempDir()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // These three bytes open a JPEG file, so the content is checked and not just the
        // extension.
        QVERIFY(file.read(3) == QByteArray("\xff\xd8\xff"));
        QVERIFY(!QImage(path).isNull());
    }

    void withSettingsDialogAndCancel()
    {
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("page.jpg"));
        whenShown([](TScanForm *form) {
            // The device's settings come first; OK scans with them.
            QTimer::singleShot(100, [] {
                auto *settings = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(settings && !qobject_cast<TScanForm *>(settings));
                settings->accept();
            });
            // The click returns only after the settings dialog has closed, so the timer that
            // accepts the dialog is started first.
            form->BtnScanWithDialog->click();
            QVERIFY(!form->Picture().isNull());
            form->BitBtn2->click();
        });
        // Cancelled although a picture was already scanned: the result is false and nothing is
        // written to the path.
        QVERIFY(!ScanToFile(path));
        QVERIFY(!QFile::exists(path));
    }

    void phonePictureMissing()
    {
        FakeDocServer server; // every picture answers 404
        server.script(DmsTestEnv::activePage(), 200, "OK_" + server.address().toUtf8() + "_0");
        DmsTestEnv::useServers(server.address(), server.address(), false);
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("PhonePictureFolder"),
                              QString(QStringLiteral("http://") + server.address() + QStringLiteral("/pics/")));
        TScanForm form;
        MessageCatcher catcher;
        form.Button1->click();
        // The server's answer arrives through the event loop, so the message is waited for.
        QTRY_COMPARE(catcher.texts.size(), 1);
        const QString url = TScanForm::PhonePictureUrl();
        QVERIFY2(catcher.texts[0].startsWith(QStringLiteral("צלם תחילה את המסמך באפליקציה\n\n")), qPrintable(catcher.texts[0]));
        QVERIFY(catcher.texts[0].contains(QStringLiteral("404")));
        // The message ends with the address that was tried, after the hint and the error holding
        // 404.
        QVERIFY(catcher.texts[0].endsWith(QStringLiteral("\n") + url));
        QVERIFY(form.Picture().isNull());
    }
};

// Written out in place of QTEST_MAIN because the environment has to be set before QApplication is
// created.
int main(int argc, char **argv)
{
    // SANE's test backend only, from a configuration of the test's own.
    QTemporaryDir sane;
    QFile dll(sane.filePath(QStringLiteral("dll.conf")));
    if (!dll.open(QIODevice::WriteOnly))
        return 1;
    // dll.conf names the backends SANE loads, so real scanners on the machine stay out of the
    // list.
    dll.write("test\n");
    dll.close();
    QFile test(sane.filePath(QStringLiteral("test.conf")));
    if (!test.open(QIODevice::WriteOnly))
        return 1;
    // One device here is what makes sources() expect two entries.
    test.write("number_of_devices 1\n");
    test.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    DmsTestEnv::prepareEnvironment("tst_ScanForm");
    QApplication app(argc, argv);
    tst_ScanForm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ScanForm.moc"
