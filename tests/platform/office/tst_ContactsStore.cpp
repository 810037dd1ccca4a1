/*
 * Exercises a store that keeps each contact, a map of field names to texts, as one .vcf file found
 * by folder name and entry id. One test follows a contact from its new id through saving, reading
 * by a second store object and deletion. The other passes ids and folder names that the store must
 * turn down and checks that the disk stays untouched.
 */
#include "platform/base/NukError.h"
#include "platform/office/ContactsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The per-user contacts store: contacts kept by entry id across store
// objects, texts that need escaping, ids that are not the store's own, and
// files that only their owner reads.
class tst_ContactsStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTripAndDelete()
    {
        QTemporaryDir dir;
        TContactsStore store(dir.path());
        const QString id = store.NewContactEntryID(QStringLiteral("Faxes"));
        QVERIFY(TContactsStore::IsEntryId(id));
        // A new id can be read at once, before the first SaveContact.
        QVERIFY(store.GetContact(QStringLiteral("Faxes"), id));
        QVERIFY(!store.GetContact(QStringLiteral("Mails"), id)); // one folder's id is not the other's

        // Semicolon, comma, backslash and line break all have a meaning in a vCard value, so the
        // map compares equal only if each is escaped on writing and restored on reading.
        const TContactsStore::TContact contact{
            {QStringLiteral("FirstName"), QStringLiteral("בוני הצפון; בע\"מ, סניף\\2")},
            {QStringLiteral("Email1Address"), QStringLiteral("048000001@fax.example")},
            {QStringLiteral("BusinessFaxNumber"), QStringLiteral("פקס: 04-8000001")},
            {QStringLiteral("BusinessAddressStreet"), QStringLiteral("line one\nline two")},
        };
        store.SaveContact(QStringLiteral("Faxes"), id, contact);
        // Another store object over the same folder reads what was kept.
        TContactsStore again(dir.path());
        QCOMPARE(*again.GetContact(QStringLiteral("Faxes"), id), contact);

        const QString file = dir.path() + QStringLiteral("/Faxes/") + id + QStringLiteral(".vcf");
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // vCard lines end in CR LF whatever the platform, and the entry id doubles as the card's
        // UUID.
        QVERIFY(text.startsWith(QByteArray(QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:") + id.toLatin1())));

        again.DeleteContact(QStringLiteral("Faxes"), id);
        QVERIFY(!store.GetContact(QStringLiteral("Faxes"), id));
        again.DeleteContact(QStringLiteral("Faxes"), id); // gone already: nothing happens
    }

    void foreignIds_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("id");
        QTest::newRow("an old mail client's id") << "Faxes" << "00000000A1B2C3D4E5F6";
        QTest::newRow("a path") << "Faxes" << "../../.bashrc";
        QTest::newRow("empty") << "Mails" << "";
        // This id is well formed, so the folder name alone must cause the refusal.
        QTest::newRow("a folder path") << "../x" << "0b9f6a1e-2c3d-4e5f-8a9b-0c1d2e3f4a5b";
    }
    void foreignIds()
    {
        QFETCH(QString, folder);
        QFETCH(QString, id);
        QTemporaryDir dir;
        // The store sits one level below the temporary folder, so the listing at the end would
        // show the store's own folder as well as an x created beside it.
        TContactsStore store(dir.path() + QStringLiteral("/store"));
        QVERIFY(!store.GetContact(folder, id));
        // Only saving throws. Reading finds nothing, and deleting returns quietly.
        QVERIFY_THROWS_EXCEPTION(NukError, store.SaveContact(folder, id, {}));
        store.DeleteContact(folder, id);
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ContactsStore)
#include "tst_ContactsStore.moc"
