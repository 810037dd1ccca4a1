// The delivery-notes summary of the reports dialog on a real database:
// uncovered quantities (part billed, not billed, fully billed), the
// invoice-link filter over three notes, and the invoice detail under a
// line.
#include "dunra/interfaces/TmRep.h"

#include "DialogReportFixture.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>

using Dunra::TTmRep;

class tst_TmRep : public QObject
{
    Q_OBJECT
    DialogReportFixture f;

    // "note/line kam alut" per row.
    QStringList rows(TTmRep &rep)
    {
        bool print = true;
        rep.BeforePrint(rep, print);
        QStringList out;
        for (rep.Query->First(); !rep.Query->Eof(); rep.Query->Next())
            out << rep.Query->FieldByName(QStringLiteral("Tm")).AsString() + QLatin1Char('/') +
                       rep.Query->FieldByName(QStringLiteral("TmLn")).AsString() + QLatin1Char(' ') +
                       QString::number(rep.Query->FieldByName(QStringLiteral("Kam")).AsFloat()) + QLatin1Char(' ') +
                       QString::number(rep.Query->FieldByName(QStringLiteral("Alut")).AsFloat());
        return out;
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // Part billed: the rest at the note's price; not billed: the whole
    // line; billed in full: absent.
    void uncovered()
    {
        f.dlg->SetReportIndex(6);
        TTmRep rep(*f.dm, *f.dlg);
        rep.Mode = TTmRep::TMode::Uncovered;
        QStringList got = rows(rep);
        got.sort();
        QCOMPARE(got, (QStringList{"T1/1 6 30", "T1/2 2 14", "T2/1 1 100"}));
    }

    void linkFilter_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("all") << 0 << QStringList{"T1", "T2", "T3"};
        QTest::newRow("full") << 1 << QStringList{"T3"};
        QTest::newRow("partial") << 2 << QStringList{"T1"};
        QTest::newRow("none") << 3 << QStringList{"T2"};
    }
    void linkFilter()
    {
        QFETCH(int, link);
        QFETCH(QStringList, notes);
        f.dlg->SetReportIndex(1);
        f.dlg->RadioGroup4Items->button(link)->setChecked(true);
        TTmRep rep(*f.dm, *f.dlg);
        QStringList got;
        for (const QString &r : rows(rep))
            got << r.section(QLatin1Char('/'), 0, 0);
        got.removeDuplicates();
        got.sort();
        QCOMPARE(got, notes);
    }

    // The invoice detail prints the billing invoice under its note line,
    // and the project totals stay apart.
    void invoiceDetail()
    {
        f.dlg->SetReportIndex(1);
        f.dlg->PerutHm->setChecked(true);
        TTmRep rep(*f.dm, *f.dlg);
        const QStringList all = DialogReportFixture::texts(rep);
        QCOMPARE(all.count(QStringLiteral("פרוט חשבוניות")), 3); // T1/1, T1/3, T3/1
        QVERIFY(all.contains(QStringLiteral("H1")));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לפרויקט : 1-One")), QStringLiteral("77.00"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לפרויקט : 12-Twelve")), QStringLiteral("100.00"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ:")), QStringLiteral("177.00"));
    }
};

QTEST_MAIN(tst_TmRep)
#include "tst_TmRep.moc"
