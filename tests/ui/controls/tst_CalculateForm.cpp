#include "ui/controls/CalculateForm.h"

#include <QLineEdit>
#include <QTest>

// The calculator as a user types into it: each key evaluates the whole
// expression; what cannot be evaluated yet keeps the last result.
class tst_CalculateForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("result");
        QTest::newRow("nine divided by two") << "9/2" << "4.500" << 4.5;
        QTest::newRow("brackets first") << "(1+2)*3" << "9.000" << 9.0;
        QTest::newRow("signs of the keypad") << QString::fromUtf8("8\u00F74\u00D73-1") << "5.000" << 5.0;
        QTest::newRow("thousands shown") << "1234.5*2" << "2,469.000" << 2469.0;
        QTest::newRow("minus before brackets") << "-(2-5)" << "3.000" << 3.0;
        QTest::newRow("division by zero ignored") << "7/0" << "7.000" << 7.0;
        QTest::newRow("open bracket ignored") << "2*(3" << "2.000" << 2.0;
        QTest::newRow("no SQL in it") << "1);DROP TABLE x;--" << "1.000" << 1.0;
    }
    void typing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, result);
        TCalculateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Edit2->text(), QString());
        QTest::keyClicks(form.Edit1, typed);
        QCOMPARE(form.Edit2->text(), shown);
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.Result, result);
    }

    // The result box is for reading: a click on it returns to the
    // expression; showing again starts from 0.
    void resultBoxAndNewShow()
    {
        TCalculateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(form.Edit1, QStringLiteral("3*3"));
        form.Edit2->setFocus();
        QTRY_VERIFY(form.Edit1->hasFocus());
        QTest::keyClick(form.Edit1, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        form.show();
        QCOMPARE(form.Result, 0.0);
        QCOMPARE(form.Edit1->text(), QString());
        QCOMPARE(form.Edit2->text(), QString());
    }
};

QTEST_MAIN(tst_CalculateForm)
#include "tst_CalculateForm.moc"
