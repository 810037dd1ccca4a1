#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"

#include "platform/db/DataSet.h"

#include <QGuiApplication>
#include <QTest>
#include <memory>

// Reports run one after the other into one printout: each goes on where the
// one before ended (sheet, position, page number) unless its title asks for
// a new sheet, and the list is asked for afresh at every preparation.
class tst_QRCompositeReport : public QObject
{
    Q_OBJECT

private:
    // A page header with "<name> p<page>", a title band, n rows of 20 units.
    static std::unique_ptr<TQuickRep> page(const QString &name, int rows, TDataSet &ds)
    {
        auto rep = std::make_unique<TQuickRep>();
        rep->ReportTitle = name;
        ds.SetName(name);
        ds.AddField("N", TFieldType::ftInteger);
        ds.Open();
        for (int i = 1; i <= rows; ++i) {
            ds.Append();
            ds.FieldByName("N").SetAsInteger(i);
            ds.Post();
        }
        ds.AcceptChanges();
        rep->SetDataSet(&ds);
        TQRBand &ph = rep->AddBand(TQRBandType::rbPageHeader);
        ph.Height = 30;
        auto &pn = ph.Add<TQRSysData>(QStringLiteral("PageNo"));
        pn.Text = name + QStringLiteral(" p");
        TQRBand &title = rep->AddBand(TQRBandType::rbTitle, QStringLiteral("Title"));
        title.Height = 20;
        title.Add<TQRLabel>(QStringLiteral("TitleText")).Caption = name + QStringLiteral(" title");
        TQRBand &d = rep->AddBand(TQRBandType::rbDetail);
        d.Height = 20;
        d.Add<TQRDBText>(QStringLiteral("Row")).DataField = QStringLiteral("N");
        return rep;
    }
    static QStringList texts(const TReportPage &p, const QString &item)
    {
        QStringList out;
        for (const auto &prim : p.primitives)
            if (prim.kind == TReportPrimitive::Text && prim.name == item)
                out << prim.text;
        return out;
    }

private Q_SLOTS:
    void continuesSheetAndCount_data()
    {
        QTest::addColumn<int>("firstRows");
        QTest::addColumn<bool>("secondOnNewSheet");
        QTest::addColumn<QStringList>("headers"); // page headers of every sheet
        // An A4 portrait page holds about 48 rows of 20 below a 30 header.
        QTest::newRow("second continues the sheet") << 5 << false << QStringList{"A p1"};
        QTest::newRow("second on a sheet of its own") << 5 << true << QStringList{"A p1", "B p2"};
        QTest::newRow("first fills two sheets, second goes on") << 60 << false << QStringList{"A p1", "A p2"};
        QTest::newRow("second overflows onto its own header")
            << 45 << false << QStringList{"A p1", "B p2"};
    }
    void continuesSheetAndCount()
    {
        QFETCH(int, firstRows);
        QFETCH(bool, secondOnNewSheet);
        QFETCH(QStringList, headers);
        TDataSet a, b;
        auto ra = page(QStringLiteral("A"), firstRows, a);
        auto rb = page(QStringLiteral("B"), 5, b);
        rb->BandOf(TQRBandType::rbTitle)->ForceNewPage = secondOnNewSheet;
        TQRCompositeReport composite;
        int asked = 0;
        composite.OnAddReports = [&](TQRCompositeReport &c) {
            ++asked;
            c.Add(ra.get());
            c.Add(rb.get());
        };
        composite.Prepare();
        composite.Prepare();
        QCOMPARE(asked, 2);
        QCOMPARE(composite.Reports().size(), size_t(2));
        const auto &pages = composite.QRPrinter()->Document().pages;
        QStringList got;
        for (const auto &p : pages)
            got << texts(p, QStringLiteral("PageNo"));
        QCOMPARE(got, headers);
        // Both titles print once, in order; every row prints.
        QStringList titles;
        int rows = 0;
        for (const auto &p : pages) {
            titles << texts(p, QStringLiteral("TitleText"));
            rows += int(texts(p, QStringLiteral("Row")).size());
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("A title"), QStringLiteral("B title")}));
        QCOMPARE(rows, firstRows + 5);
    }
    void emptyListGivesNoPages()
    {
        TQRCompositeReport composite;
        composite.Prepare();
        QCOMPARE(composite.PageCount(), 0);
    }
};

QTEST_MAIN(tst_QRCompositeReport)
#include "tst_QRCompositeReport.moc"
