/*
 * Checks the shared report helpers on small reports built in memory, with no database. Bands and
 * items are added in code, a helper is called on them, and the changed fields are compared. Where
 * a helper depends on the print position, it is called from a band event while Prepare lays out
 * the pages.
 */
#include "core/lib/ReportHelpers.h"

#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"

#include <QGuiApplication>
#include <QTest>

// The page and text helpers that report forms share.
class tst_ReportHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // SetReportFont sets A4, changes the family and takes 2 points off the text items. Calling it
    // twice shrinks twice: the label goes 10, 8, 6.
    void reportFontShrinksTextItemsEachCall()
    {
        TQuickRep rep;
        rep.PaperSize = QPageSize(QPageSize::Letter);
        TQRBand &b = rep.AddBand(TQRBandType::rbTitle);
        auto &label = b.Add<TQRLabel>("L");
        label.SetFont(QFont(QStringLiteral("Arial"), 10));
        auto &data = b.Add<TQRDBText>("D");
        data.SetFont(QFont(QStringLiteral("Arial"), 12));
        auto &shape = b.Add<TQRShape>("S");
        shape.SetFont(QFont(QStringLiteral("Arial"), 10));
        SetReportFont(&rep, QStringLiteral("David"));
        QCOMPARE(rep.PaperSize.id(), QPageSize::A4);
        QCOMPARE(rep.Font.family(), QStringLiteral("David"));
        QCOMPARE(label.Font.family(), QStringLiteral("David"));
        QCOMPARE(label.Font.pointSize(), 8);
        QCOMPARE(data.Font.pointSize(), 10);
        QCOMPARE(shape.Font.pointSize(), 10); // not a text item
        SetReportFont(&rep, QStringLiteral("David"));
        QCOMPARE(label.Font.pointSize(), 6);
    }

    // The right edge starts at 100 + 50 = 150. When AutoSize widens the label, Left must move back
    // by the same amount.
    void captionKeepsTheRightEdge()
    {
        TQuickRep rep;
        auto &l = rep.AddBand(TQRBandType::rbTitle).Add<TQRLabel>("L");
        l.Left = 100;
        l.Width = 50;
        l.AutoSize = true;
        SetQRLabelCaptionKeepRight(&l, QStringLiteral("a much longer caption"));
        QVERIFY(l.Width > 50);
        QCOMPARE(l.Left + l.Width, 150.0);
        l.AutoSize = false;
        SetQRLabelCaptionKeepRight(&l, QStringLiteral("x"));
        QCOMPARE(l.Left + l.Width, 150.0);
        QCOMPARE(l.Caption, QStringLiteral("x"));
    }

    void newPageOnlyWithoutRoom()
    {
        TQuickRep rep;
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
        d.Height = 10;
        QList<bool> room;
        // Runs during Prepare, when CurrentY is known. Room that fits exactly counts as enough, so
        // only the last call starts a page, which makes two.
        d.BeforePrint = [&](TQRBand &, bool &) {
            // Exactly the room left, then one unit more than that.
            const double left = rep.PageBottom() - rep.CurrentY();
            room << ReportHasRoom(&rep, left) << ReportHasRoom(&rep, left + 1);
            NewPageIfNoRoom(&rep, left);
            QCOMPARE(rep.PageNumber(), 1);
            NewPageIfNoRoom(&rep, left + 1);
        };
        rep.Prepare();
        QCOMPARE(room, QList<bool>({true, false}));
        QCOMPARE(rep.QRPrinter()->PageCount(), 2);
    }
};

QTEST_MAIN(tst_ReportHelpers)
#include "tst_ReportHelpers.moc"
