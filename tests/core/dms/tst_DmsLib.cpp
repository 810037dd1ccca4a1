// Text helpers, the digit scrambler, the private temporary folder and the
// run-local-copy flag of the document-server library.
#include "core/dms/DmsLib.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

// The tests do not depend on each other's order: those that need the private folder call
// InitDmsTempDir() themselves, and each setupIniFlag row writes its own file.
class TestDmsLib : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void urlEncode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The percent sign has to be escaped before the blank; the other way round, the new %20
        // would itself become %2520.
        QTest::newRow("percent first, then blank") << "50% off" << "50%25%20off";
        QTest::newRow("quotes, plus, tab") << "a'b\"c+d\te" << "a%27b%22c%2Bd%09e";
        // Characters that structure an address pass through, so a whole address can be given. A
        // single value that may contain & or = needs UrlEncodeQueryValue instead.
        QTest::newRow("structure kept") << "https://h/p.Html?a=1&b=2" << "https://h/p.Html?a=1&b=2";
        // Escapes are made per UTF-8 byte, so one Hebrew letter gives two of them: ח becomes
        // %D7%97.
        QTest::newRow("non-ASCII as UTF-8") << "/Upload/חוזה ±.pdf" << "/Upload/%D7%97%D7%95%D7%96%D7%94%20%C2%B1.pdf";
    }
    void urlEncode()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(UrlEncode(text), expected);
    }

    void urlEncodeQueryValue()
    {
        QCOMPARE(UrlEncodeQueryValue(QStringLiteral("a&b#c?d=e%f ש")),
                 QStringLiteral("a%26b%23c%3Fd%3De%25f%20%D7%A9"));
        // Letters, digits and the four marks - . _ ~ are the unreserved characters of an address
        // and stay as they are.
        QCOMPARE(UrlEncodeQueryValue(QStringLiteral("Az09-._~")), QStringLiteral("Az09-._~"));
    }

    void tokens()
    {
        // Parts are counted from 1: OK, dms2.example and 1. Asking for a fourth gives an empty
        // string, and GetTokenRest returns everything from the given part on with its separators
        // kept.
        const QString answer = QStringLiteral("OK_dms2.example_1");
        QCOMPARE(GetTokenBefore(answer, QStringLiteral("_"), 1), QStringLiteral("OK"));
        QCOMPARE(GetTokenBefore(answer, QStringLiteral("_"), 3), QStringLiteral("1"));
        QCOMPARE(GetTokenBefore(answer, QStringLiteral("_"), 4), QString());
        QCOMPARE(GetTokenRest(answer, QStringLiteral("_"), 2), QStringLiteral("dms2.example_1"));
    }

    void matchIncludeExclude_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<bool>("match");
        // The words before <> must occur, those between <> and == must not, and the number after
        // == must be there too. "steel pipe 50" therefore fails on the 40 alone.
        QTest::newRow("include and number") << "Steel pipe 40" << "pipe<>plastic==40" << true;
        QTest::newRow("excluded word") << "plastic pipe 40" << "pipe<>plastic==40" << false;
        QTest::newRow("missing include") << "steel pipe 50" << "pipe<>plastic==40" << false;
        // Separators with nothing between them set no condition, so any text passes.
        QTest::newRow("no terms") << "anything" << "====" << true;
        QTest::newRow("exclusion only") << "steel" << "<>plastic" << true;
    }
    void matchIncludeExclude()
    {
        QFETCH(QString, text);
        QFETCH(QString, conditions);
        QFETCH(bool, match);
        QCOMPARE(MatchIncludeExclude(text, conditions), match);
    }

    void jsonUnescape()
    {
        QCOMPARE(JsonUnescape(QStringLiteral("a\\\\b\\n\\t\\u05D0\\uZZ\\\"")),
                 QStringLiteral("a\\b\n\t\u05D0uZZ\""));
        try {
            // The text ends in a single backslash with nothing left to escape, which is an error
            // and not a character to keep.
            JsonUnescape(QStringLiteral("end\\"));
            QFAIL("no error");
        } catch (const NukError &e) {
            QCOMPARE(e.message(), QStringLiteral("Unexpected end of string"));
        }
    }

    void looseNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("commas") << "1,234,567" << qint64(1234567);
        // The comma is dropped and the decimal point is honoured: 1,234.6 is read as 1234.6 and
        // rounds up to 1235.
        QTest::newRow("float rounds") << "1,234.6" << qint64(1235);
        QTest::newRow("leading zeros") << "007" << qint64(7);
    }
    void looseNumbers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(StrToIntDigitsOnly(text), value);
        // The empty text counts as 0 above but is exempt from the number check.
        QVERIFY(IsNumberTextIgnoringCommas(text) || text.isEmpty());
    }

    void scrambler()
    {
        // Each UTF-8 byte becomes three digits: "קוד 7" is 8 bytes, six for the letters and two
        // for the blank and the 7, so it gives 24 digits. The empty text must give no digits and
        // come back empty.
        for (const QString &text : {QStringLiteral("Server=db;Pwd=x"), QStringLiteral("קוד 7"), QString()}) {
            const QString digits = ScrambleDigitString(text);
            QVERIFY(digits.size() == text.toUtf8().size() * 3);
            QVERIFY(digits.isEmpty() || digits.toLongLong() >= 0);
            QCOMPARE(DescrambleDigitString(digits), text);
        }
        // A is byte 65, so 065 would be its plain code; the scrambled form has to differ.
        QVERIFY(ScrambleDigitString(QStringLiteral("A")) != QStringLiteral("065"));
        // Two digits are not a whole group of three, and the next line has the right length but a
        // character that is no digit. Both must raise an error.
        QVERIFY_THROWS_EXCEPTION(NukError, DescrambleDigitString(QStringLiteral("12")));
        QVERIFY_THROWS_EXCEPTION(NukError, DescrambleDigitString(QStringLiteral("12a")));
        const QString key = RandomAppKeyText();
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z][A-Z][0-9][a-z][A-Z][0-9]$")).match(key).hasMatch(), qPrintable(key));
        // With 1 January 1900 as day 2, day 0 falls on 30 December 1899.
        QCOMPARE(DayNumber(QDate(1900, 1, 1)), 2);
    }

    // Only the bytes from 0x80 up need the code page; the ASCII extension comes through unchanged.
    void dosHebrew()
    {
        // Alef (0x80) and tav (0x9A) of code page 862.
        QCOMPARE(QString::fromUtf8(DosHebrewToUtf8(QByteArray("\x80\x9A.txt"))), QStringLiteral("את.txt"));
    }

    void setupIniFlag_data()
    {
        QTest::addColumn<QString>("thirdLine");
        QTest::addColumn<bool>("localCopy");
        QTest::newRow("RunLocal=1") << "RunLocal=1" << true;
        QTest::newRow("RunLocal:1") << "RunLocal:1" << true;
        // The 1 must follow the = or : directly, so a blank between them leaves the flag off.
        QTest::newRow("a blank before the 1") << "RunLocal = 1" << false;
        QTest::newRow("0") << "RunLocal=0" << false;
        QTest::newRow("missing line") << "" << false;
    }
    void setupIniFlag()
    {
        QFETCH(QString, thirdLine);
        QFETCH(bool, localCopy);
        const QString path = QDir::currentPath() + QStringLiteral("/Setup.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
        // The flag is placed on the third line of the file; the "missing line" row leaves that
        // line empty.
        f.write("[Setup]\nName=x\n" + thirdLine.toUtf8() + "\n");
        f.close();
        QCOMPARE(SetupIniAsksLocalCopy(path), localCopy);
        QFile::remove(path);
    }

    void privateTempDir()
    {
        InitDmsTempDir();
        // The path ends in a slash so that callers can append a file name directly, as
        // deleteOrRename does. cleanPath() removes it below, since otherwise absolutePath() would
        // return the folder itself and not its parent.
        const QString dir = GetDmsTempDir();
        QVERIFY(dir.endsWith(QLatin1Char('/')));
        QVERIFY(QFileInfo(dir).isDir());
        // Never a folder of the shared temporary folder (the build tree,
        // and so the test's own home, may itself lie below it).
        QVERIFY(QFileInfo(QDir::cleanPath(dir)).absolutePath() != QDir::tempPath());
        // Qt falls back to a folder with this prefix under the temporary one when XDG_RUNTIME_DIR
        // is not set.
        QVERIFY(!QDir::cleanPath(dir).startsWith(QDir::tempPath() + QStringLiteral("/runtime-")));
        // No one but the user may look inside.
        QCOMPARE(QFile::permissions(dir) & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup
                                            | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }

    void deleteOrRename()
    {
        InitDmsTempDir();
        const QString path = GetDmsTempDir() + QStringLiteral("x.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DeleteOrRename(path);
        QVERIFY(!QFile::exists(path));
        DeleteOrRename(path); // nothing there: nothing to do
        // The unique number goes between the base name and the extension. The dot in the folder
        // b.c must not be taken for the start of an extension, which matters most for the name
        // without one below.
        const QString aside = UniqueAsideName(QStringLiteral("/a/b.c/file.pdf"));
        QVERIFY2(QRegularExpression(QStringLiteral("^/a/b\\.c/file_\\d+\\.\\d+\\.pdf$")).match(aside).hasMatch(), qPrintable(aside));
        QVERIFY(UniqueAsideName(QStringLiteral("/a/b.c/file")).startsWith(QLatin1String("/a/b.c/file_")));
    }
};

QTEST_MAIN(TestDmsLib)
#include "tst_DmsLib.moc"
