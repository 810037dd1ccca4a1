/*
 * Checks the key/value maps that FirmContact and WorkerContact build from a firm row and a person
 * row. Each data row gives the two fax numbers and the two addresses expected from them. The test
 * builds both rows, asks for the fax contact and then the mail contact, and compares the fields.
 * The last argument chooses between fax addresses and the plain email fields.
 */
#include "ui/firms/FirmContacts.h"

#include <QTest>

namespace {
// Keys are read as Latin-1 but values as UTF-8, so that Hebrew text such as the role survives.
QVariantMap row(std::initializer_list<std::pair<const char *, const char *>> values)
{
    QVariantMap r;
    for (const auto &[k, v] : values)
        r.insert(QString::fromLatin1(k), QString::fromUtf8(v));
    return r;
}
} // namespace

// What the firm's and its persons' two contacts hold: fax addresses made of
// a number's digits, and the person's fax standing before the firm's.
class tst_FirmContacts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void faxAddresses_data()
    {
        QTest::addColumn<QString>("personFax");
        QTest::addColumn<QString>("firmFax");
        QTest::addColumn<QString>("email1");
        QTest::addColumn<QString>("email2");
        const QString domain = QStringLiteral("@fax.nuk-systems.example");
        QTest::newRow("firm without fax, person without") << "" << "" << "" << "";
        QTest::newRow("person without fax takes the firm's") << "" << "04-800 0001" << "048000001" + domain << "";
        // Here "050-1" loses its hyphen and becomes 0501@…, which takes the first address and
        // pushes the firm's 048000001@… to the second.
        QTest::newRow("person with fax, firm too") << "050-1" << "04-8000001" << "0501" + domain << "048000001" + domain;
        QTest::newRow("person with fax, firm without") << "050-1" << "" << "0501" + domain << "";
    }
    void faxAddresses()
    {
        QFETCH(QString, personFax);
        QFETCH(QString, firmFax);
        QFETCH(QString, email1);
        QFETCH(QString, email2);
        QVariantMap firm = row({{"name", "Steel"}, {"email", "office@steel.co.il"}});
        firm.insert(QStringLiteral("fax"), firmFax);
        QVariantMap person = row({{"name", "Avi"}, {"email", "avi@steel.co.il"}, {"role", "מנהל"}});
        person.insert(QStringLiteral("fax"), personFax);
        const auto fax = WorkerContact(firm, person, true);
        QCOMPARE(fax.value(QStringLiteral("Email1Address")), email1);
        QCOMPARE(fax.value(QStringLiteral("Email2Address")), email2);
        QCOMPARE(fax.value(QStringLiteral("CompanyName")), QStringLiteral("Steel"));
        const auto mail = WorkerContact(firm, person, false);
        QCOMPARE(mail.value(QStringLiteral("Email1Address")), QStringLiteral("avi@steel.co.il"));
        QCOMPARE(mail.value(QStringLiteral("Email2Address")), QStringLiteral("office@steel.co.il"));
        QCOMPARE(mail.value(QStringLiteral("JobTitle")), QStringLiteral("מנהל"));
        // The firm's own fax contact: empty address when it has no fax.
        QCOMPARE(FirmContact(firm, true).value(QStringLiteral("Email1Address")),
                 firmFax.isEmpty() ? QString() : QStringLiteral("048000001") + domainOf(email1, email2));
    }

private:
    // Returns the text from the '@' on, taken from the second address when there is one. The
    // caller reaches it only when the firm has a fax, so at least one address is filled.
    static QString domainOf(const QString &a, const QString &b)
    {
        const QString any = !b.isEmpty() ? b : a;
        return any.mid(any.indexOf(QLatin1Char('@')));
    }
};

QTEST_GUILESS_MAIN(tst_FirmContacts)
#include "tst_FirmContacts.moc"
