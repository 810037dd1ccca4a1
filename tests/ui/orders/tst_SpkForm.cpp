/*
 * Opens the supplier card on a seeded database and reads back what its boxes show. Two suppliers
 * are stored, and only one of them also has a row in SpkToSpkHH, so the two cases cover both
 * sources of the contact and email. The boxes are looked up by field name.
 */
#include "ui/orders/SpkForm.h"

#include "core/data/NukDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QLineEdit>
#include <QTest>

using OrdersProgram::TSpkForm;

// The supplier card: the company's own contact for the supplier wins.
class tst_SpkForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contact_data()
    {
        QTest::addColumn<int>("spk");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("email");
        QTest::newRow("own contact") << 10 << "Moshe" << "moshe@spk.example";
        QTest::newRow("the company's contact") << 20 << "Rina" << "rina@office.example";
    }
    void contact()
    {
        QFETCH(int, spk);
        QFETCH(QString, contact);
        QFETCH(QString, email);
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name,City,Contact,Email) VALUES "
                               "(10,'Beton','Haifa','Moshe','moshe@spk.example'),"
                               "(20,'Barzel','Eilat','Dan','dan@spk.example')"));
        // Supplier 20 now has two contacts, and Rina must replace Dan along with the email;
        // supplier 10 has no such row and keeps Moshe.
        db.exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Contact,Email) VALUES (20,'Rina','rina@office.example')"));
        // Declared after the database, so the form is destroyed first.
        TSpkForm form(db.descriptor()->DatabaseName);
        form.OpenSupplier(spk);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Boxes.value(QStringLiteral("Contact"))->text(), contact);
        QCOMPARE(form.Boxes.value(QStringLiteral("Email"))->text(), email);
        QCOMPARE(form.Boxes.value(QStringLiteral("Spk"))->text(), QString::number(spk));
        QVERIFY(form.Boxes.value(QStringLiteral("Name"))->isReadOnly());
    }
};

QTEST_MAIN(tst_SpkForm)
#include "tst_SpkForm.moc"
