// The invoice's JSON for the outside invoice platform, pinned by a golden
// file, and its post with the scanned file to a scripted platform.
#include "business/InvoiceJson.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QJsonDocument>

using namespace DmsTestEnv;
using namespace QueueTestHelpers;

namespace {

// Set NUK_UPDATE_GOLDEN=1 to write the golden file from the current output
// (after checking the difference by eye).
const QString kGolden = QStringLiteral(NUK_SOURCE_DIR "/tests/business/tst_InvoiceJson.json");

// Invoice H/7 of supplier -1001 in project P1 with two lines; a second
// invoice without lines.
void fixture(TNukDatabase *d)
{
    ExecSql(d, QStringLiteral(
        "INSERT INTO Havarot (Hevra, Name, HP) VALUES (1, 'Builders', '511111111');"
        "INSERT INTO Pr (Pr, Teur, Hevra, CodHH) VALUES ('P1', 'Tower', 1, 'ACC/1');"
        "INSERT INTO Spk (Spk, Name) VALUES (-1001, 'Steel'), (-1002, 'Wood');"
        "INSERT INTO SpkToSpkHH (Spk, HP) VALUES (-1001, '987654321');"
        "INSERT INTO MashMasad (Mash, Teur, MashHH) VALUES ('M1', 'Iron', 'G1');"
        "INSERT INTO Hm (Pr, Spk, Hm, Tar, Tot, Rem, Hakzaa) VALUES "
        "('P1', -1001, 'H/7', '2024-03-01 10:20:30.125', 1234.5, 'קבלן \"א\" \\ שורה'||chr(10)||'שנייה', "
        "'123456789'), ('P1', -1002, 'H8', '2024-03-02', 10, NULL, NULL);"
        "INSERT INTO HmDet (Pr, Spk, Hm, Ln, Item, Teur, Kam, KamMugash, Prc, PrcMugash, Mash, ForcedKam) VALUES "
        "('P1', -1001, 'H/7', 2, '-00000002', 'Rods', 4, 6, 2.5, 3, 'M1', 3),"
        "('P1', -1001, 'H/7', 1, '-00000001', 'Pipe', 10, 8, 5, NULL, NULL, NULL);"));
}

// The trim drops the line break that the golden update writes after the JSON. A file that cannot
// be opened reads as empty, so the comparison with built JSON fails.
QByteArray readGolden()
{
    QFile f(kGolden);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

} // namespace

// The tests that build or post an invoice each fill a TestDatabase of their own through fixture(),
// so the changes of one row do not carry over to the next. Only the certificates are shared.
class tst_InvoiceJson : public QObject
{
    Q_OBJECT

    TestCertificates m_certs;

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them if it fails. postWithFile needs
    // the certificates for its HTTPS server.
    void initTestCase()
    {
        m_certs = setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
    }

    void matchesGoldenFile()
    {
        TestDatabase db;
        fixture(db.descriptor());
        const QString json = BuildHmJson(db.descriptor(), QStringLiteral("P1"), QStringLiteral("-1001"),
                                         QStringLiteral("H/7"));
        // The value must be a non-zero integer; text such as "yes" reads as 0 and leaves the file
        // alone. The inner scope closes the file before readGolden() opens it again. In an update
        // run the comparison reads back what was just written, so only the checks after it can
        // still fail.
        if (qEnvironmentVariableIntValue("NUK_UPDATE_GOLDEN")) {
            QFile f(kGolden);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(json.toUtf8() + '\n');
        }
        QCOMPARE(json.toUtf8(), readGolden());

        // Whatever the layout, it is valid JSON with the shape the platform reads.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonObject header = doc[QStringLiteral("hm")][0].toObject();
        // These three values come through links: project P1 holds ACC/1, its Hevra 1 leads to the
        // HP of Havarot, and CodeSpk is the HP in SpkToSpkHH instead of the key -1001.
        QCOMPARE(header[QStringLiteral("CodHH")].toString(), QStringLiteral("ACC/1"));
        QCOMPARE(header[QStringLiteral("Cm")].toString(), QStringLiteral("511111111"));
        QCOMPARE(header[QStringLiteral("CodeSpk")].toString(), QStringLiteral("987654321"));
        // BuildHmJson leaves this placeholder in place; PostHmJsonWithFile puts the file's text
        // there.
        QCOMPARE(header[QStringLiteral("Base64File")].toString(), QStringLiteral("Base64FileVal"));
        QCOMPARE(header[QStringLiteral("Rem")].toString(), QStringLiteral("קבלן \"א\" \\ שורה\nשנייה"));
        QVERIFY(!header.contains(QStringLiteral("Han"))); // Null values are left out
        const QJsonArray lines = header[QStringLiteral("hmDetAdv")].toArray();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0][QStringLiteral("Ln")].toInt(), 1);
        // Line 1: the smaller of 10 and 8; a missing delivered price counts as 0.
        QCOMPARE(lines[0][QStringLiteral("KamMeushar")].toDouble(), 8.0);
        QCOMPARE(lines[0][QStringLiteral("PrcMeushar")].toDouble(), 0.0);
        // Line 2: the forced quantity; the smaller price; the bill-system group.
        QCOMPARE(lines[1][QStringLiteral("KamMeushar")].toDouble(), 3.0);
        QCOMPARE(lines[1][QStringLiteral("PrcMeushar")].toDouble(), 2.5);
        QCOMPARE(lines[1][QStringLiteral("MashHH")].toString(), QStringLiteral("G1"));
        // The default of true makes a missing or non-boolean Failed fail the test too.
        QCOMPARE(lines[1][QStringLiteral("Failed")].toBool(true), false);
    }

    void missingInvoiceOrLines_data()
    {
        QTest::addColumn<QString>("spk");
        QTest::addColumn<QString>("invoice");
        QTest::newRow("invoice without lines") << "-1002" << "H8";
        QTest::newRow("no such invoice") << "-1001" << "H9";
    }
    // For the same keys, building answers with an empty string while posting raises NukError, so a
    // caller that only builds has to check for empty text.
    void missingInvoiceOrLines()
    {
        QFETCH(QString, spk);
        QFETCH(QString, invoice);
        TestDatabase db;
        fixture(db.descriptor());
        QCOMPARE(BuildHmJson(db.descriptor(), QStringLiteral("P1"), spk, invoice), QString());
        QVERIFY_THROWS_EXCEPTION(NukError, PostHmJsonWithFile(db.descriptor(), QStringLiteral("P1"), spk, invoice,
                                                              QString(), QStringLiteral("https://127.0.0.1:1/x")));
    }

    void supplierCodeIsANumber()
    {
        TestDatabase db;
        fixture(db.descriptor());
        // The text starts with the valid code -1001, so reading just its leading number would
        // wrongly find invoice H/7.
        QVERIFY_THROWS_EXCEPTION(NukError, BuildHmJson(db.descriptor(), QStringLiteral("P1"),
                                                       QStringLiteral("-1001 OR 1=1"), QStringLiteral("H/7")));
    }

    // NaN and the infinities have no JSON form: the invoice is refused with
    // the column named, never sent with "nan" in it.
    void numbersJsonCannotCarry_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("column");
        QTest::newRow("NaN in the invoice") << "UPDATE Hm SET Tot='NaN' WHERE Hm='H/7'" << "Tot";
        QTest::newRow("infinity in a line") << "UPDATE HmDet SET Kam='Infinity' WHERE Ln=2" << "Kam";
        QTest::newRow("minus infinity in a line") << "UPDATE HmDet SET Prc='-Infinity' WHERE Ln=1" << "Prc";
    }
    void numbersJsonCannotCarry()
    {
        QFETCH(QString, update);
        QFETCH(QString, column);
        TestDatabase db;
        fixture(db.descriptor());
        ExecSql(db.descriptor(), update);
        // The exception is caught by hand because its message is checked as well; QFAIL ends the
        // test if nothing was raised.
        try {
            BuildHmJson(db.descriptor(), QStringLiteral("P1"), QStringLiteral("-1001"), QStringLiteral("H/7"));
            QFAIL("built");
        } catch (const NukError &e) {
            // The spaces on both sides keep a longer name from matching, such as KamMugash for
            // Kam.
            QVERIFY2(e.message().contains(QLatin1Char(' ') + column + QLatin1Char(' ')), qPrintable(e.message()));
        }
    }

    void postWithFile_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::newRow("scanned file of 100 bytes") << QByteArray(100, '\xE0');
        QTest::newRow("missing file") << QByteArray();
    }
    void postWithFile()
    {
        QFETCH(QByteArray, file);
        // The maker's server and the invoice platform are one fake here.
        const auto server = startMakerServer(m_certs);
        FakeDocServer &platform = *server;
        platform.script(QStringLiteral("/api/invoice"), 200, "{\"status\":\"received\"}");

        TestDatabase db;
        fixture(db.descriptor());
        const QString path = outDir() + QStringLiteral("/scan.pdf");
        // A scan.pdf left by an earlier row or run would otherwise be sent in the row that needs
        // it missing.
        QFile::remove(path);
        if (!file.isEmpty()) {
            // Leaving this block closes the file, so its bytes are written out before the post
            // reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        QStringList shown;
        const QString answer =
            PostHmJsonWithFile(db.descriptor(), QStringLiteral("P1"), QStringLiteral("-1001"), QStringLiteral("H/7"),
                               path, QStringLiteral("https://") + platform.address() + QStringLiteral("/api/invoice"),
                               &shown);
        QCOMPARE(answer, QStringLiteral("{\"status\":\"received\"}"));
        const auto requests = platform.requests();
        QCOMPARE(requests.last().path, QStringLiteral("/api/invoice"));
        QCOMPARE(requests.last().contentType, QStringLiteral("application/json; charset=UTF-8"));
        // The body is the golden JSON with the file's Base64 text, in one
        // piece, where the placeholder stood.
        QByteArray expected = readGolden();
        // The key is part of the searched text, so only that field changes. Without a file the
        // Base64 text is empty: the invoice is still posted, with "Base64File":"".
        expected.replace("\"Base64File\":\"Base64FileVal\"", QByteArray("\"Base64File\":\"" + file.toBase64() + '"'));
        QCOMPARE(requests.last().body, expected);
        QCOMPARE(shown.join(QString()).toUtf8(), expected);
        // The 100 bytes make 34 groups of four, 136 characters, shown as two pieces on top of the
        // two that appear without a file.
        QCOMPARE(shown.size(), file.isEmpty() ? 2 : 4); // 100 bytes are two Base64 lines
    }
};

int main(int argc, char **argv)
{
    // The environment is prepared before QApplication exists, since Qt reads some of its settings
    // while that object is constructed.
    DmsTestEnv::prepareEnvironment("tst_InvoiceJson");
    QApplication app(argc, argv);
    tst_InvoiceJson test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_InvoiceJson.moc"
