// The items summary of the reports dialog on a real database: billed
// quantities of invoice lines (forced, the lesser of matched and submitted,
// nulls as 0) against the notes' own quantities, the price column with a
// zero quantity, the four groupings, and groups that keep project "1" of
// supplier 23 apart from project "12" of supplier 3.
#include "dunra/interfaces/RikuzPritimRep.h"

#include "DialogReportFixture.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"

#include <QAbstractButton>
#include <QButtonGroup>

using Dunra::TRikuzPritimRep;

class tst_RikuzPritimRep : public QObject
{
    Q_OBJECT
    DialogReportFixture f;

    // "item kam alut" per row of the report's query.
    QStringList rows(TRikuzPritimRep &rep)
    {
        bool print = true;
        rep.BeforePrint(rep, print);
        QStringList out;
        for (rep.Query->First(); !rep.Query->Eof(); rep.Query->Next())
            out << rep.Query->FieldByName(QStringLiteral("Item")).AsString() + QLatin1Char(' ') +
                       QString::number(rep.Query->FieldByName(QStringLiteral("Kam")).AsFloat()) + QLatin1Char(' ') +
                       QString::number(rep.Query->FieldByName(QStringLiteral("Alut")).AsFloat());
        return out;
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void quantitiesBySource_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("expected");
        // Invoices: A the matched 4 (below the submitted 5); C the forced 3
        // (the matched 1 ignored); N a null quantity reads 0; Z's lines
        // cancel in quantity, not in amount.
        QTest::newRow("invoices") << 0
                                  << QStringList{"A 4 20", "C 3 3", "E 5 10", "N 0 0", "Z 0 6", "D2 1 50"};
        QTest::newRow("delivery notes") << 1 << QStringList{"A 10 50", "B 2 14", "C 3 3", "E 5 10", "D 1 100"};
    }
    void quantitiesBySource()
    {
        QFETCH(int, source);
        QFETCH(QStringList, expected);
        f.dlg->SetReportIndex(0);
        f.dlg->RadioGroup2Items->button(0)->setChecked(true);
        f.dlg->RadioGroup3Items->button(source)->setChecked(true);
        TRikuzPritimRep rep(*f.dm, *f.dlg);
        QStringList got = rows(rep);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // A zero quantity prints the amount in the price column; the footers of
    // project 1 / supplier 23 and project 12 / supplier 3 stay apart.
    void printedGroups()
    {
        f.dlg->SetReportIndex(0);
        f.dlg->RadioGroup2Items->button(0)->setChecked(true);
        TRikuzPritimRep rep(*f.dm, *f.dlg);
        const QStringList all = DialogReportFixture::texts(rep);
        const int z = all.indexOf(QStringLiteral("Fee"));
        QVERIFY(z >= 0);
        QCOMPARE(all.value(z + 2), QStringLiteral("0.000")); // quantity
        QCOMPARE(all.value(z + 3), QStringLiteral("6"));     // price: the amount
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לפרויקט : 1-One")), QStringLiteral("39"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לפרויקט : 12-Twelve")), QStringLiteral("50"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לספק : TwentyThree")), QStringLiteral("39"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ:")), QStringLiteral("89"));
        QVERIFY(all.contains(QStringLiteral("פרויקט : 1-One")) || all.contains(QStringLiteral("1-One")));
        // Right to left: captions and descriptions start at the page's
        // right edge, the item code is the rightmost column.
        const TReportPage &page = rep.QRPrinter()->Document().pages.front();
        for (const char *name : {"SpkGroupCaption", "FilterDesc", "Teur"}) {
            const TReportPrimitive *p = page.FindByName(QLatin1String(name));
            QVERIFY2(p, name);
            QVERIFY2(p->alignment & Qt::AlignRight, name);
        }
        const TReportPrimitive *item = page.FindByName(QStringLiteral("Item"));
        const TReportPrimitive *alut = page.FindByName(QStringLiteral("Alut"));
        QVERIFY(item && alut && item->rect.left() > alut->rect.right());
    }

    // Each grouping prints its own group captions in its order.
    void groupings_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("project") << 0 << QStringList{"Three", "12-Twelve", "TwentyThree", "1-One"};
        QTest::newRow("month") << 1 << QStringList{"Three", "חודש : 3/24", "TwentyThree", "חודש : 3/24"};
        QTest::newRow("project, month") << 2 << QStringList{"Three", "12-Twelve", "חודש : 3/24", "TwentyThree", "1-One", "חודש : 3/24"};
        QTest::newRow("month, project") << 3 << QStringList{"Three", "חודש : 3/24", "12-Twelve", "TwentyThree", "חודש : 3/24", "1-One"};
    }
    void groupings()
    {
        QFETCH(int, grouping);
        QFETCH(QStringList, captions);
        f.dlg->SetReportIndex(0);
        f.dlg->RadioGroup2Items->button(grouping)->setChecked(true);
        TRikuzPritimRep rep(*f.dm, *f.dlg);
        const QStringList all = DialogReportFixture::texts(rep);
        QStringList got;
        for (const QString &t : all)
            if (t == QStringLiteral("Three") || t == QStringLiteral("TwentyThree") || t.startsWith(QStringLiteral("חודש :")) ||
                t == QStringLiteral("12-Twelve") || t == QStringLiteral("1-One"))
                got << t;
        QCOMPARE(got, captions);
    }
};

QTEST_MAIN(tst_RikuzPritimRep)
#include "tst_RikuzPritimRep.moc"
