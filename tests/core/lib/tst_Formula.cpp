// The formula reader shared by the calculator and the parametric recipes:
// values, faults that must refuse a recipe, and checks that follow a value.
#include "core/lib/Formula.h"

#include <QTest>

// Qt Test feeds each slot from the slot of the same name ending in _data, so the two must be
// renamed together.
class tst_Formula : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compute_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("fault");
        // Faults travel through the table as int, so nothing has to be declared for the enum.
        const int none = int(TFormula::TFault::None), syntax = int(TFormula::TFault::Syntax),
                  unknown = int(TFormula::TFault::UnknownName), zero = int(TFormula::TFault::DivisionByZero);
        // The rows rely on L=4, H=3 and A=2 from compute(): 4*3/2 = 6, and -(2+1) = -3 below.
        QTest::newRow("names L*H/2") << QStringLiteral(":L*:H/2") << 6.0 << none;
        QTest::newRow("unary minus over brackets") << QStringLiteral("-(:A+1)") << -3.0 << none;
        QTest::newRow("precedence") << QStringLiteral("1+2*3-4/2") << 5.0 << none;
        QTest::newRow("signs typed as shown") << QStringLiteral("2\u00D73\u22121\u00F72") << 5.5 << none;
        QTest::newRow("names ignore case") << QStringLiteral(":l + :a") << 6.0 << none;
        QTest::newRow("decimal and exponent") << QStringLiteral(".5*1.5E2") << 75.0 << none;
        // On a fault row the 0.0 is a filler: compute() compares numbers only when there is a
        // value.
        QTest::newRow("undefined name") << QStringLiteral(":X*2") << 0.0 << unknown;
        QTest::newRow("division by zero") << QStringLiteral("1/0") << 0.0 << zero;
        // The leading 2 is a valid formula by itself; the rest must make the whole text fail, not
        // be dropped.
        QTest::newRow("a second statement") << QStringLiteral("2; DELETE FROM ctBpraz") << 0.0 << syntax;
        QTest::newRow("a comment") << QStringLiteral("2 -- x") << 0.0 << syntax;
        QTest::newRow("a function") << QStringLiteral("abs(-2)") << 0.0 << syntax;
        QTest::newRow("unclosed bracket") << QStringLiteral("(1+2") << 0.0 << syntax;
        QTest::newRow("empty") << QString() << 0.0 << syntax;
        QTest::newRow("colon alone") << QStringLiteral(": + 1") << 0.0 << syntax;
    }
    void compute()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QFETCH(int, fault);
        const TFormula::TValues values{{QStringLiteral("L"), 4}, {QStringLiteral("H"), 3}, {QStringLiteral("A"), 2}};
        const TFormula::TResult r = TFormula::Compute(text, values);
        QCOMPARE(int(r.fault), fault);
        // A value is present exactly when there is no fault, so a caller may test either one.
        QCOMPARE(r.value.has_value(), fault == int(TFormula::TFault::None));
        if (r.value)
            QCOMPARE(*r.value, expected);
        // The name comes back without its colon.
        if (fault == int(TFormula::TFault::UnknownName))
            QCOMPARE(r.name, QStringLiteral("X"));
    }

    // The form alone refuses what no values could mend, before anyone is
    // asked for values: a division by a value is left to the values.
    void formBeforeValues()
    {
        // The known names are in lower case and the formulas use capitals, so this also checks
        // that CheckForm ignores case.
        const QSet<QString> known{QStringLiteral("l"), QStringLiteral("h")};
        // With H=3 this would divide by zero, but the form check has no values and must let it
        // pass.
        QCOMPARE(TFormula::CheckForm(QStringLiteral(":L/(:H-3)"), known).fault, TFormula::TFault::None);
        const TFormula::TResult unknown = TFormula::CheckForm(QStringLiteral(":L*:W"), known);
        QCOMPARE(unknown.fault, TFormula::TFault::UnknownName);
        // The unknown name is returned as typed, W and not w.
        QCOMPARE(unknown.name, QStringLiteral("W"));
        QCOMPARE(TFormula::CheckForm(QStringLiteral(":L;"), known).fault, TFormula::TFault::Syntax);
    }

    void check_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("expected"); // 1 met, 0 not met, -1 not understood
        QTest::newRow("> 0 refuses 0") << 0.0 << QStringLiteral("> 0") << 0;
        QTest::newRow("> 0 takes 5") << 5.0 << QStringLiteral("> 0") << 1;
        QTest::newRow(">=0 unspaced") << 0.0 << QStringLiteral(">=0") << 1;
        QTest::newRow("<> 3") << 3.0 << QStringLiteral("<> 3") << 0;
        QTest::newRow("!= 3") << 4.0 << QStringLiteral("!=3") << 1;
        // The right side may be an expression: 2*3 is worked out to 6 before the comparison.
        QTest::newRow("= 2*3") << 6.0 << QStringLiteral("= 2*3") << 1;
        QTest::newRow("< -1") << -2.0 << QStringLiteral("< -1") << 1;
        QTest::newRow("between inside") << 5.0 << QStringLiteral("BETWEEN 1 AND 10") << 1;
        QTest::newRow("between outside") << 11.0 << QStringLiteral("between 1 and 10") << 0;
        QTest::newRow("statement after") << 5.0 << QStringLiteral("> 0; DROP TABLE ctBpraz") << -1;
        QTest::newRow("no comparison") << 5.0 << QStringLiteral("IS NOT NULL") << -1;
        // Check() is given no table of names, so a name makes the condition not understood rather
        // than not met.
        QTest::newRow("a name") << 5.0 << QStringLiteral("> :X") << -1;
    }
    void check()
    {
        QFETCH(double, value);
        QFETCH(QString, condition);
        QFETCH(int, expected);
        const std::optional<bool> met = TFormula::Check(value, condition);
        // Folds the three outcomes into one int: no answer gives -1, false 0, true 1.
        QCOMPARE(met.has_value() ? int(*met) : -1, expected);
    }
};

// No widgets are used here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_Formula)
#include "tst_Formula.moc"
