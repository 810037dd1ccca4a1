/*
 * Shows the rounding form for a quantity, picks one of its three radio buttons by keyboard and
 * presses the button. An accepted choice closes the form and gives the chosen quantity; a refused
 * one leaves it open with a message.
 */
#include "ui/orders/UpdateKamForm.h"

#include "core/lib/MessageBoxes.h"
#include "tests/support/ModalDriver.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using OrdersProgram::TUpdateKamForm;

// A supplier quantity that is not whole, rounded as the user chooses.
class tst_UpdateKamForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InstallMessageBoxes(); }

    void choose_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<double>("chosen");
        // Rounding 0.5 down would give 0, which is refused; the last column is not compared in
        // this case.
        QTest::newRow("0.5 down: refused") << 0.5 << 0 << false << 0.0;
        QTest::newRow("0.5 up") << 0.5 << 1 << true << 1.0;
        QTest::newRow("0.5 kept") << 0.5 << 2 << true << 0.5;
        QTest::newRow("2.4 down") << 2.4 << 0 << true << 2.0;
        QTest::newRow("2.4 up") << 2.4 << 1 << true << 3.0;
        QTest::newRow("2.4 kept") << 2.4 << 2 << true << 2.4;
    }
    void choose()
    {
        QFETCH(double, quantity);
        QFETCH(int, choice);
        QFETCH(bool, closes);
        QFETCH(double, chosen);
        TUpdateKamForm form;
        form.Quantity = quantity;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The expected text knows only the two quantities of the table, so a row with another
        // quantity needs its own text here.
        QCOMPARE(form.Label1->text(), QStringLiteral("שים לב, כמות הספק- %1 אינה ביחידות שלמות")
                                          .arg(quantity == 0.5 ? QStringLiteral("0.5") : QStringLiteral("2.4")));
        QVERIFY(form.RadioDown->isChecked());
        // The order gives the table's choice its meaning: 0 down, 1 up, 2 kept.
        QRadioButton *radio[] = {form.RadioDown, form.RadioUp, form.RadioKeep};
        // The choice as the keyboard makes it: on the button, Space.
        radio[choice]->setFocus();
        QTest::keyClick(radio[choice], Qt::Key_Space);
        QVERIFY(radio[choice]->isChecked());
        // Must exist before the click, which may open a message box that needs an answer.
        ModalDriver driver;
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QCOMPARE(form.isVisible(), !closes);
        QCOMPARE(driver.messages, closes ? QStringList() : QStringList{QStringLiteral("לא ניתן לעגל כמות לאפס")});
        if (closes)
            QCOMPARE(form.ChosenQuantity(), chosen);
    }
};

QTEST_MAIN(tst_UpdateKamForm)
#include "tst_UpdateKamForm.moc"
