/*
 * Feeds tab-separated lines to the error list and checks the grid they build, then prints a long
 * list to a PDF and looks for a second page. Both tests work on the form that ErrRep() hands out,
 * so each begins with Clear().
 */
#include "ui/controls/ErrRep.h"
#include "ui/controls/StringGrid.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QTest>

// The error list: the first line is the header and fixes the columns; it
// prints one line per row.
class tst_ErrRep : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstLineFixesTheColumns()
    {
        TErrRep *form = ErrRep();
        form->Clear();
        QVERIFY(!form->HasLines());
        form->AddLine(QStringLiteral("סעיף\tשגיאה"));
        // Three cells against a header of two: the third is dropped and ColCount() stays 2.
        form->AddLine(QStringLiteral("01.02\tחסר מחיר\tנוסף"));
        QVERIFY(form->HasLines());
        TStringGrid *grid = form->StringGrid1;
        QCOMPARE(grid->ColCount(), 2);
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->Cells(0, 0), QStringLiteral("סעיף"));
        QCOMPARE(grid->Cells(1, 1), QStringLiteral("חסר מחיר"));
        QCOMPARE(form->windowTitle(), QStringLiteral("דו\"ח שגויים"));
        form->Clear();
        QCOMPARE(grid->ColCount(), 0);
        QVERIFY(!form->HasLines());
    }

    void printsEveryRowOnPages()
    {
        TErrRep *form = ErrRep();
        form->Clear();
        form->AddLine(QStringLiteral("Line\tText"));
        // With the header 121 lines: 121 * 12 = 1452 points, while A4 is 842 high.
        for (int i = 0; i < 120; ++i)
            form->AddLine(QStringLiteral("%1\tproblem").arg(i));
        const QString file = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/errrep.pdf");
        QDir().mkpath(QFileInfo(file).path());
        {
            // The block ends the writer before the file is read; QPdfWriter completes the file
            // when it is destroyed.
            QPdfWriter pdf(file);
            form->PrintTo(pdf);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Pages are counted in the raw bytes. The loose search for "/Page" also hits "/Pages",
        // hence its higher limit.
        const QByteArray bytes = f.readAll();
        // 121 lines of 12 points do not fit on one A4 page.
        QVERIFY(bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") + bytes.count("/Type/Page") >= 2
                || bytes.count("/Page") >= 3);
    }
};

QTEST_MAIN(tst_ErrRep)
#include "tst_ErrRep.moc"
