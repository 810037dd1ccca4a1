// What a start of the program asks for: the links of approval mails (as
// the login reads them) and the expenses application's positional
// parameters.
#include "dunra/documents/LaunchRequest.h"

#include "core/lib/ProgramParams.h"
#include "ui/login/SecurityForm.h"

#include <QTest>

using Dunra::TLaunchRequest;
using TMode = TLaunchRequest::TMode;

// Lets addColumn and QFETCH carry the enum inside a QVariant; the macro has to stand at namespace
// scope, ahead of the first use.
Q_DECLARE_METATYPE(TLaunchRequest::TMode)

class tst_LaunchRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<TMode>("mode");
        // Counted with the program name as 0, so index 0 of the list is parameter 3: in the
        // expense row P, 7, 3, 12.
        QTest::addColumn<QStringList>("values"); // 3..6
        QTest::addColumn<QStringList>("keys");   // Pr, Spk, Hm
        QTest::addColumn<bool>("endsOnDeactivate");

        // The 9 is not in the link: it has to come from the login step, which puts it at parameter
        // 5 and moves A-17 to parameter 6, from where it becomes Hm.
        QTest::newRow("invoice link") << QStringList{"Dunra", "nuk2:|P|7|A-17"} << TMode::Link
                                      << QStringList{"P", "7", "9", "A-17"} << QStringList{"P", "7", "A-17"} << false;
        QTest::newRow("link, scheme in capitals: ignored")
            << QStringList{"Dunra", "Nuk2:|P|7|A-17"} << TMode::None << QStringList{"", "", "", ""}
            << QStringList{"", "", ""} << false;
        // The values stay empty too: such a link is dropped whole, not read in part.
        QTest::newRow("link, text after the colon: ignored")
            << QStringList{"Dunra", "nuk2:x|P|7|A-17"} << TMode::None << QStringList{"", "", "", ""}
            << QStringList{"", "", ""} << false;
        // Gives the same four values as the new delivery note below, yet no mode and no keys: the
        // values alone do not decide the mode.
        QTest::newRow("nuk1 link: no document, ends on leaving")
            << QStringList{"Dunra", "nuk1:|P|7"} << TMode::None << QStringList{"P", "7", "1", ""}
            << QStringList{"", "", ""} << true;
        QTest::newRow("no parameters") << QStringList{"Dunra"} << TMode::None << QStringList{"", "", "", ""}
                                       << QStringList{"", "", ""} << false;
        QTest::newRow("new delivery note")
            << QStringList{"Dunra", "u", "p", "P", "7", "1"} << TMode::NewDeliveryNote << QStringList{"P", "7", "1", ""}
            << QStringList{"P", "7", ""} << true;
        // Parameter 6 is filled here as well, but 12 belongs to the expense, so Hm must stay
        // empty.
        QTest::newRow("open invoice of an expense")
            << QStringList{"Dunra", "u", "p", "P", "7", "3", "12", "G", "S", "O", "H-5"} << TMode::OpenInvoice
            << QStringList{"P", "7", "3", "12"} << QStringList{"P", "7", ""} << true;
    }
    void fromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(TMode, mode);
        QFETCH(QStringList, values);
        QFETCH(QStringList, keys);
        QFETCH(bool, endsOnDeactivate);

        // Overrides outlive a row; without this a link from an earlier row could supply this row's
        // values.
        ClearParamOverrides();
        // The login turns a sole link into parameter values first.
        TSecurityForm::FillParamOverrides(arguments.mid(1), false);
        // Takes the whole list with the program name, which the login step above was given
        // without.
        const TLaunchRequest r = TLaunchRequest::FromArguments(arguments);
        QCOMPARE(r.Mode, mode);
        QCOMPARE(r.Values, values);
        QCOMPARE((QStringList{r.Pr, r.Spk, r.Hm}), keys);
        QCOMPARE(r.EndsOnDeactivate, endsOnDeactivate);
        // A failed QCOMPARE returns before this line, so the clearing at the start is still
        // needed.
        ClearParamOverrides();
    }

    // Mode 2 with supplier "0": no supplier look-up, the expense's four
    // values for the new invoice.
    void newInvoiceWithoutSupplier()
    {
        ClearParamOverrides();
        // Positional parameters need no login step: "0" at 4 is the supplier, "2" at 5 the mode,
        // and 6 to 9 are the expense's.
        const TLaunchRequest r = TLaunchRequest::FromArguments(
            {QStringLiteral("Dunra"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("P"), QStringLiteral("0"),
             QStringLiteral("2"), QStringLiteral("12"), QStringLiteral("G1"), QStringLiteral("S2"), QStringLiteral("O3")});
        QCOMPARE(r.Mode, TMode::NewInvoice);
        QVERIFY(!r.LooksUpSupplier());
        QCOMPARE((QStringList{r.ExpensePr, r.ExpenseGrp, r.ExpenseSaif, r.ExpenseOrderNum}),
                 (QStringList{QStringLiteral("12"), QStringLiteral("G1"), QStringLiteral("S2"), QStringLiteral("O3")}));
        QVERIFY(r.EndsOnDeactivate);
    }
};

QTEST_GUILESS_MAIN(tst_LaunchRequest)
#include "tst_LaunchRequest.moc"
