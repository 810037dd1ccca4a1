/*
 * Shows the form for one order line and compares its rows, read from the dataset as note:quantity,
 * with the expected list. The line's key is set before the form is shown, and the rows are read
 * once the window is exposed. The button must then both hide the form and close its dataset.
 */
#include "ui/orders/TmForOrderForm.h"

#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"

#include <QTest>

using OrdersProgram::TTmForOrderForm;

// The delivery notes that received a site-order line.
class tst_TmForOrderForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<int>("ord");
        QTest::addColumn<QStringList>("rows"); // note:quantity, by date
        // T9 is dated a month before T2, so date order differs from name order; T2 adds its two
        // lines, 3 + 2 = 5.
        QTest::newRow("received by two notes") << 1 << QStringList{"T9:2", "T2:5"};
        QTest::newRow("never received") << 3 << QStringList();
    }
    void rows()
    {
        QFETCH(int, ord);
        QFETCH(QStringList, rows);
        TestDatabase db;
        db.descriptor();
        db.exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',10,'T2','2026-03-05'),"
                               "('P1',10,'T9','2026-02-01'),('P2',10,'T2','2026-01-01')"));
        db.exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',10,'T2',1,1,3),"
                               "('P1',10,'T2',2,1,2),('P1',10,'T9',1,1,2),('P2',10,'T2',1,1,8),('P1',10,'T2',3,2,1)"));
        TTmForOrderForm form(db.descriptor()->DatabaseName);
        form.LinePr = QStringLiteral("P1");
        form.LineOrd = ord;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList got;
        for (form.Tb_Tm->First(); !form.Tb_Tm->Eof(); form.Tb_Tm->Next())
            got << form.Tb_Tm->FieldByName(QStringLiteral("Tm")).AsString() + QLatin1Char(':')
                       + form.Tb_Tm->FieldByName(QStringLiteral("KamIn")).AsString();
        QCOMPARE(got, rows);
        // The grid must agree with the dataset, down to no rows at all for a line never received.
        QCOMPARE(form.Grid->model()->rowCount(), rows.size());
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QVERIFY(!form.Tb_Tm->Active());
    }
};

QTEST_MAIN(tst_TmForOrderForm)
#include "tst_TmForOrderForm.moc"
