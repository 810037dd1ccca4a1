// The invoices summary of the reports dialog on a real database: second
// values only where the submitted ones differ, running sums that start
// again after their footers, and "כמות הזמנה שונה" keeping only lines whose
// site order's quantity differs.
#include "dunra/interfaces/RikuzHmRep.h"

#include "DialogReportFixture.h"

#include <QCheckBox>

using Dunra::TRikuzHmRep;

class tst_RikuzHmRep : public QObject
{
    Q_OBJECT
    DialogReportFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void submittedValues()
    {
        f.dlg->SetReportIndex(2);
        f.dlg->CheckBox2->setChecked(true);
        TRikuzHmRep rep(*f.dm, *f.dlg);
        const QStringList all = DialogReportFixture::texts(rep);
        // Sand: billed 4 at 5, submitted 5 at 5.
        const int sand = all.indexOf(QStringLiteral("Sand"));
        QVERIFY(sand >= 0);
        QCOMPARE(all.value(sand + 2), QStringLiteral("4.000\n5.000"));
        QCOMPARE(all.value(sand + 3), QStringLiteral("5.00"));
        QCOMPARE(all.value(sand + 4), QStringLiteral("20.00\n25.00"));
        // Mesh: the same on both sides, no second value.
        const int mesh = all.indexOf(QStringLiteral("Mesh"));
        QCOMPARE(all.value(mesh + 2), QStringLiteral("5.000"));
        // Project 1: billed 39, submitted 25+3+10+10-4+6 = 50; project 12
        // starts again from 0 and its sums agree.
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לפרויקט : 1-One")), QStringLiteral("39.00!50.00"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לספק : TwentyThree")), QStringLiteral("39.00\n50.00"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ לפרויקט : 12-Twelve")), QStringLiteral("50.00"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ:")), QStringLiteral("89.00+100.00"));
        QVERIFY(all.contains(QStringLiteral("* הערה לחשבונית H1: Short delivery")));
        QVERIFY(!all.contains(QStringLiteral("* הערה לחשבונית H2: ")));
    }

    void orderQuantityDiffers()
    {
        f.dlg->SetReportIndex(2);
        f.dlg->CheckBox4->setChecked(true);
        TRikuzHmRep rep(*f.dm, *f.dlg);
        const QStringList all = DialogReportFixture::texts(rep);
        QVERIFY(all.contains(QStringLiteral("Sand")));
        for (const char *other : {"Clay", "Mesh", "Fee", "Misc", "Rods"})
            QVERIFY2(!all.contains(QLatin1String(other)), other);
        QVERIFY(all.contains(QStringLiteral("T1\n501")));
        QVERIFY(all.contains(QStringLiteral("10.000\n9.00")));
    }
};

QTEST_MAIN(tst_RikuzHmRep)
#include "tst_RikuzHmRep.moc"
