/*
 * Drives the print set-up dialog without a user. For the modal tests a callback is queued first,
 * then Execute runs the dialog's own loop, in which the callback fills the fields and clicks a
 * button. The outcome is read back from SetupResult, the stored settings and the TQRPrinter passed
 * in. The settings, the printer list and HebrewInterface are shared by the whole process, so the
 * tests clear or restore them.
 */
#include "ui/reports/NukPrintSetup.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "platform/report/QRPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

// The print set-up dialog on a machine without printers (the real CUPS
// answer here) and, for the remembered default, with a stand-in list.
class tst_NukPrintSetup : public QObject
{
    Q_OBJECT

private:
    // Runs fn on the dialog once it is shown modally.
    static void whenShown(TNukPrintSetup &dlg, std::function<void()> fn)
    {
        // Call this before Execute, which blocks: the zero timer can fire only once the dialog's
        // event loop runs. fn is copied into the callback, while dlg is held by reference and must
        // outlive it.
        QTimer::singleShot(0, &dlg, [&dlg, fn] {
            QTRY_VERIFY(dlg.isVisible());
            fn();
        });
    }

private Q_SLOTS:
    void init()
    {
        // Values left by an earlier test would change what a new dialog shows; with PrintDuplex
        // absent, for example, CheckBox2 must start checked.
        for (const char *k : {"DfltPrinter", "PrintDuplex", "Tray"})
            NukSettings::remove(QStringLiteral("DMS"), QLatin1String(k));
        TQRPrinter::SetPrinterLister({});
    }

    void noPrintersWithoutReportPrinter()
    {
        QVERIFY(TQRPrinter::Printers().isEmpty());
        TNukPrintSetup dlg;
        QCOMPARE(NukPrintSetup.data(), &dlg);
        whenShown(dlg, [&] {
            QCOMPARE(dlg.ComboBox1->count(), 0);
            // With no report printer there is no page count to show, and the last page stands at
            // 9999; the seven-page printer in the next test gives 7.
            QCOMPARE(dlg.Edit3->value(), 9999);
            QCOMPARE(dlg.Edit1->value(), 1);
            QCOMPARE(dlg.Edit2->value(), 1);
            // No stored choice: double-sided.
            QVERIFY(dlg.CheckBox2->isChecked());
            QVERIFY(!dlg.CheckBox1->isChecked());
            // The result is 2 until OK makes it 1, so a cancelled dialog also ends with 2.
            QCOMPARE(dlg.SetupResult, 2);
            // Opening the tray list of no printer lists nothing.
            QTest::mouseClick(dlg.ComboBox2, Qt::LeftButton);
            QCOMPARE(dlg.ComboBox2->count(), 0);
            dlg.CheckBox2->setChecked(false);
            dlg.ComboBox2->setEditText(QStringLiteral("Tray 2 : Code= 258"));
            QTest::mouseClick(dlg.OkButton, Qt::LeftButton);
        });
        dlg.Execute(nullptr);
        QCOMPARE(dlg.SetupResult, 1);
        QVERIFY(!TNukPrintSetup::StoredDuplex());
        QCOMPARE(NukSettings::value("DMS", "PrintDuplex").toString(), QStringLiteral("0"));
        QCOMPARE(TNukPrintSetup::StoredTray(), QStringLiteral("Tray 2 : Code= 258"));
        QCOMPARE(TNukPrintSetup::StoredDefaultPrinter(), QString());
    }

    void reportPrinterTakesTheChoices()
    {
        TQRPrinter printer;
        printer.UsePrintedPages = true;
        for (int i = 0; i < 7; ++i)
            printer.AddPage(TReportPage{QSizeF(100, 100), {}});
        TNukPrintSetup dlg;
        whenShown(dlg, [&] {
            QCOMPARE(dlg.Edit3->value(), 7);
            dlg.Edit1->setValue(2);
            dlg.Edit2->setValue(3);
            dlg.Edit3->setValue(5);
            QTest::mouseClick(dlg.OkButton, Qt::LeftButton);
        });
        dlg.Execute(&printer);
        QCOMPARE(printer.Copies, 2);
        QCOMPARE(printer.FirstPage, 3);
        QCOMPARE(printer.LastPage, 5);
        // No printer is listed here, so there is no index to choose.
        QCOMPARE(printer.PrinterIndex, -1);

        // Cancel changes nothing.
        whenShown(dlg, [&] {
            dlg.Edit1->setValue(9);
            QTest::mouseClick(dlg.CancelButton, Qt::LeftButton);
        });
        // The same dialog runs a second time: SetupResult goes from 1 back to 2, and the 9 typed
        // into Edit1 does not reach Copies.
        dlg.Execute(&printer);
        QCOMPARE(dlg.SetupResult, 2);
        QCOMPARE(printer.Copies, 2);
    }

    void storedDefaultPrinter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("by name") << "Office" << 1;
        // The number in brackets changes with the session, so 12 has no exact match; of the two HP
        // Laser entries, at 2 and 3, the later one is expected.
        QTest::newRow("redirected, another session") << "HP Laser (redirected 12)" << 3;
        QTest::newRow("gone") << "Old" << -1;
    }
    void storedDefaultPrinter()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        TQRPrinter::SetPrinterLister([] {
            return QStringList{"Hall", "Office", "HP Laser (redirected 3)", "HP Laser (redirected 7)"};
        });
        TNukPrintSetup::StoreDefaultPrinter(stored);
        TNukPrintSetup dlg;
        TQRPrinter printer;
        dlg.ApplyDefaultPrinter(&printer);
        QCOMPARE(printer.PrinterIndex, index);
        TQRPrinter::SetPrinterLister({});
    }

    void englishCaptions()
    {
        // Switched before the dialog is built, because the captions are checked straight after
        // construction.
        HebrewInterface = false;
        TNukPrintSetup dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Printing"));
        QCOMPARE(dlg.CheckBox1->text(), QStringLiteral("Set as default"));
        QCOMPARE(dlg.CheckBox2->text(), QStringLiteral("הדפסה דו-צדדית"));
        QCOMPARE(dlg.OkButton->text(), QStringLiteral("OK"));
        QCOMPARE(dlg.layoutDirection(), Qt::LeftToRight);
        HebrewInterface = true;
    }
};

QTEST_MAIN(tst_NukPrintSetup)
#include "tst_NukPrintSetup.moc"
