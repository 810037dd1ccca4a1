#include "ui/reports/ExportedFiles.h"
#include "ui/reports/GridToExcel.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "tests/core/lib/MessageCatcher.h"
#include "ui/grid/NukGrid.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// A grid exported as a user meets it: asked where to save, with the grid's
// title proposed in the documents folder (then in the folder chosen last);
// the file kept there and opened; told where it is when nothing can open
// it; nothing written when he cancels.
class tst_ExportedFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }
    void cleanup()
    {
        SetExportPathChooser({});
        SetDocumentOpener({});
    }

    void savedWhereTheUserSays_data()
    {
        QTest::addColumn<QString>("answer");   // "proposed", a name in the temporary folder, or "" (cancel)
        QTest::addColumn<bool>("viewer");      // a program opens the file
        QTest::addColumn<QString>("saved");    // the file's name, "" none
        QTest::newRow("the proposed name") << "proposed" << true << "חשבונות 2025.xlsx";
        QTest::newRow("a name without its extension") << "mine" << true << "mine.xlsx";
        QTest::newRow("no program opens it") << "mine.xlsx" << false << "mine.xlsx";
        QTest::newRow("cancelled") << "" << true << "";
    }
    void savedWhereTheUserSays()
    {
        QFETCH(QString, answer);
        QFETCH(bool, viewer);
        QFETCH(QString, saved);
        QTemporaryDir place;
        QString proposed;
        SetExportPathChooser([&](const QString &offered) {
            proposed = offered;
            if (answer == QLatin1String("proposed"))
                return offered;
            return answer.isEmpty() ? QString() : place.filePath(answer);
        });
        QStringList opened;
        if (viewer)
            SetDocumentOpener([&](const QString &path) { opened << path; });

        TDataSet ds;
        ds.AddField("Code", TFieldType::ftString, 10);
        ds.Open();
        ds.Append();
        ds.FieldByName("Code").SetAsString(QStringLiteral("A1"));
        ds.Post();
        TDataSource src;
        src.SetDataSet(&ds);
        TNukGrid grid;
        grid.SetDataSource(&src);
        grid.ClearColumns();
        grid.AddColumn("Code", QStringLiteral("קוד"), 60);
        grid.GridPrintTitle = QStringLiteral("חשבונות / 2025\nפרויקט 12");

        MessageCatcher catcher;
        QString path;
        if (saved.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(NukAbort, GridToExcel(&grid));
        } else {
            path = GridToExcel(&grid);
        }
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("חשבונות 2025.xlsx"));
        if (saved.isEmpty()) {
            QVERIFY(QDir(place.path()).isEmpty());
            QVERIFY(opened.isEmpty());
            QVERIFY(catcher.texts.isEmpty());
            return;
        }
        QCOMPARE(QFileInfo(path).fileName(), saved);
        QCOMPARE(TXlsxReader(path).Value(3, 1), QStringLiteral("A1"));
        QCOMPARE(opened, viewer ? QStringList{path} : QStringList());
        QCOMPARE(catcher.texts.size(), viewer ? 0 : 1);
        if (!viewer)
            QVERIFY2(MessageCatcher::WithoutDirectionMarks(catcher.texts.first()).contains(QDir::toNativeSeparators(path)),
                     qPrintable(catcher.texts.first()));
        // The next export proposes the folder of this one.
        grid.GridPrintTitle.clear();
        GridToExcel(&grid);
        QCOMPARE(QFileInfo(proposed).absolutePath(), QFileInfo(path).absolutePath());
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("NukExcel.xlsx"));
    }

    // Told where the file is when nothing opens it: in the right-to-left
    // box the path reads as written, its first slash on the left and each
    // folder before the next (a Hebrew or digit-led name too).
    void unopenedPathReadsAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Latin name") << QStringLiteral("mine.xlsx");
        QTest::newRow("Hebrew name") << QStringLiteral("טופס הכנה 12-0002 2.pdf");
        QTest::newRow("digit first") << QStringLiteral("2025 report.pdf");
        QTest::newRow("Hebrew folder, digit first") << QStringLiteral("מסמכים/2025 report.pdf");
    }
    void unopenedPathReadsAsWritten()
    {
        QFETCH(QString, name);
        QTemporaryDir place;
        QVERIFY(QDir(place.path()).mkpath(QFileInfo(place.filePath(name)).path()));
        const QString path = QDir::toNativeSeparators(place.filePath(name));
        QString order = QStringLiteral("no message");
        MessageCatcher catcher([&](TMsg *msg) {
            order = MessageCatcher::PathOutOfOrder(*msg, path);
            msg->done(1);
        });
        OpenExportedFile(place.filePath(name));
        QCOMPARE(catcher.texts.size(), 1);
        QVERIFY2(order.isEmpty(), qPrintable(order + QLatin1Char('\n') + catcher.texts.first()));
    }
};

QTEST_MAIN(tst_ExportedFiles)
#include "tst_ExportedFiles.moc"
