#include "ui/controls/ScanForm.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

// With no scanner at all, the list of sources holds only the phone.
class tst_ScanFormNoDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlyThePhone()
    {
        TScanForm form;
        QCOMPARE(form.LBSources->count(), 1);
        QCOMPARE(form.LBSources->item(0)->text(), QStringLiteral("IP WebCam"));
        form.BtnScanWithoutDialogClick();
        QVERIFY(form.Picture().isNull());
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir sane; // a SANE configuration without any backend
    QFile dll(sane.filePath(QStringLiteral("dll.conf")));
    if (!dll.open(QIODevice::WriteOnly))
        return 1;
    dll.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    QApplication app(argc, argv);
    tst_ScanFormNoDevice t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ScanFormNoDevice.moc"
