/*
 * Checks that a workbook survives the trip from writer to reader. One sheet is written through
 * TXlsxBook into a temporary directory and closed, then the same path is opened with TXlsxReader
 * and what went in is compared with what comes out. The inner scope ends the writer before the
 * reader starts, since the reader sees only what is on disk.
 */
#include "platform/office/XlsxBook.h"
#include "platform/office/XlsxReader.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_XlsxBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What the writer puts in and the reader gets back: texts that look like
    // formulas stay texts, merges, fills, date formats, widths.
    void writesAndReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.xlsx"));
        {
            TXlsxBook book(path);
            TXlsxStyle title;
            title.Fill = QColor(0xff, 0x80, 0x80);
            title.Border = true;
            title.Center = true;
            book.MergeRange(1, 1, 1, 3, QStringLiteral("קבוצה"), title);
            book.WriteString(2, 1, QStringLiteral("=SUM(A1:A9)"));
            book.WriteNumber(2, 2, 1234.5);
            TXlsxStyle date;
            date.NumberFormat = QStringLiteral("dd/mm/yyyy");
            book.WriteDateTime(2, 3, QDateTime(QDate(2026, 3, 15), QTime(0, 0)), date);
            book.WriteString(3, 2, QStringLiteral("a rather long text in column B"));
            book.SetRightToLeft();
            book.AutoFitColumns();
            book.Close();
        }
        TXlsxReader r(path);
        QCOMPARE(r.Value(1, 1), QStringLiteral("קבוצה"));
        QCOMPARE(r.Merges(), QStringList{"A1:C1"});
        QCOMPARE(r.CellAt("A1").Fill, QColor(0xff, 0x80, 0x80));
        QCOMPARE(r.CellAt("A2").Value, QStringLiteral("=SUM(A1:A9)"));
        QVERIFY(!r.CellAt("A2").HasFormula);
        QCOMPARE(r.CellAt("A2").Type, QStringLiteral("s"));
        QCOMPARE(r.Value(2, 2).toDouble(), 1234.5);
        QCOMPARE(r.CellAt("C2").NumberFormat, QStringLiteral("dd/mm/yyyy"));
        // The date is stored as days counted from 1899-12-30, so 15 March 2026 comes back as
        // 46096; adding the days back checks both the epoch and the count.
        QCOMPARE(QDate(1899, 12, 30).addDays(r.Value(2, 3).toInt()), QDate(2026, 3, 15));
        // The text in B3 is 30 characters long, and the fitted column must be at least that wide.
        QVERIFY(r.ColumnWidth(2) >= 30);
        QVERIFY(r.RightToLeft());
        QCOMPARE(r.MaxRow(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_XlsxBook)
#include "tst_XlsxBook.moc"
