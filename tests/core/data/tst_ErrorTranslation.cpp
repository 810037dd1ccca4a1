/*
 * Checks the path of an error from its raw text to what the user reads. TranslateErrorText picks
 * the shown sentence from the message, the SQL state and the interface language, and IsInputError
 * tells refusals of the user's input from other failures. AppException joins them: it translates,
 * adds details and hands both to whichever shower is installed. The last test provokes real server
 * errors, so that the translation is also tried on PostgreSQL's own messages and states.
 */
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

class tst_ErrorTranslation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void details();
    void inputErrors_data();
    void inputErrors();
    void serverErrors_data();
    void serverErrors();
    // Runs after every data row, also after a failed one, so a row that switched to English cannot
    // affect the next test.
    void cleanup() { HebrewInterface = true; }
};

void tst_ErrorTranslation::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("hebrew");
    QTest::addColumn<QString>("shown");
    // The bilingual form is nuk_, the English text, an underscore, then the Hebrew text; the
    // interface language picks the part.
    const QString bilingual = QStringLiteral("nuk_Code exists_הקוד קיים");
    QTest::newRow("nuk_ hebrew") << bilingual << QString() << true << QStringLiteral("הקוד קיים");
    QTest::newRow("nuk_ english") << bilingual << QString() << false << QStringLiteral("Code exists");
    // The prefix is recognised in capitals too. With no Hebrew part, the English text is shown
    // even in the Hebrew interface.
    QTest::newRow("nuk_ english only, hebrew ui") << QStringLiteral("NUK_Code exists") << QString() << true
                                                  << QStringLiteral("Code exists");
    // Only the text between the two markers is shown: "ERROR " before them and " more" after them
    // are dropped, in either language.
    const QString show = QStringLiteral("ERROR NUK_SHOW_MSGלא ניתן למחוק פרויקטNUK_SHOW_MSG more");
    QTest::newRow("show msg hebrew") << show << QString() << true << QStringLiteral("לא ניתן למחוק פרויקט");
    QTest::newRow("show msg english") << show << QString() << false << QStringLiteral("לא ניתן למחוק פרויקט");
    QTest::newRow("NoMdd") << QStringLiteral("NoMdd_No index for 05/24") << QString() << true
                           << QStringLiteral("No index for 05/24");
    QTest::newRow("NukExc_") << QStringLiteral("NukExc_Bad month") << QString() << true << QStringLiteral("Bad month");
    // The text contains both Tpr and Digits, and the sentence about the sub-project code must win.
    // It is found although "x " comes first.
    QTest::newRow("Tpr before Digits") << QStringLiteral("x Tpr_Digits_Only") << QString() << true
                                       << QStringLiteral("קוד תת פרויקט חייב להכיל ספרות בלבד.");
    // The field name comes out in lower case, Kam as kam, whereas the read-only message further
    // down keeps Teur as written.
    QTest::newRow("required field") << QStringLiteral("Field 'Kam' must have a value") << QString() << true
                                    << QStringLiteral("חלה חובת הזנה על שדה \"kam\"");
    QTest::newRow("changed by other user") << QStringLiteral("Update failed, Rows Affected: 0") << QString() << true
                                           << QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית.");
    // In the English interface a server text without a marker passes through untouched.
    QTest::newRow("english unchanged") << QStringLiteral("Violation of PRIMARY KEY constraint 'PK_Pr'")
                                       << QString() << false << QStringLiteral("Violation of PRIMARY KEY constraint 'PK_Pr'");
    // In the Hebrew interface a text that matches nothing is replaced by a general sentence, so
    // the original wording is not shown.
    QTest::newRow("unknown hebrew") << QStringLiteral("something odd") << QString() << true
                                    << QStringLiteral("לא ניתן לבצע את הפעולה.");
    QTest::newRow("read-only field") << QStringLiteral("Field Teur cannot be modified") << QString() << true
                                     << QStringLiteral("לא ניתן לעדכן Teur . השדה לקריאה בלבד.");
    // 08006 is the SQL state for a connection failure.
    QTest::newRow("lost connection state") << QStringLiteral("server closed the connection") << QStringLiteral("08006")
                                           << true << QStringLiteral("לא קיים חיבור לבסיס הנתונים.");
}

void tst_ErrorTranslation::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, state);
    QFETCH(bool, hebrew);
    QFETCH(QString, shown);
    HebrewInterface = hebrew;
    QCOMPARE(TranslateErrorText(text, state), shown);
}

void tst_ErrorTranslation::details()
{
    // The component name follows a carriage return and "Name:"; an empty name adds nothing.
    QCOMPARE(ErrorDetails(QStringLiteral("boom"), QStringLiteral("Tb_Tpr")), QStringLiteral("boom\rName:Tb_Tpr"));
    QCOMPARE(ErrorDetails(QStringLiteral("boom"), QString()), QStringLiteral("boom"));
    QString message, details;
    SetErrorShower([&](const QString &m, const QString &d) { message = m; details = d; });
    AppException(QStringLiteral("Tb_Pr"), NukError(QStringLiteral("nuk_A_ב")));
    QCOMPARE(message, QStringLiteral("ב"));
    // The message is translated, but the details keep the raw text, nuk_ prefix included.
    QCOMPARE(details, QStringLiteral("nuk_A_ב\rName:Tb_Pr"));
    message.clear();
    AppException(QString(), NukAbort());
    // NukAbort is a silent stop: the shower is not called, so the message cleared above stays
    // empty.
    QVERIFY(message.isEmpty());
    // The refusal's marker is for the translation only.
    AppException(QStringLiteral("Tb_DivSp"), NukError(QStringLiteral("NUK_SHOW_MSGחלה חובת הזנה על שדה - חלל")));
    QCOMPARE(message, QStringLiteral("חלה חובת הזנה על שדה - חלל"));
    // Unlike the nuk_ prefix, the NUK_SHOW_MSG marker is removed from the details as well.
    QCOMPARE(details, QStringLiteral("חלה חובת הזנה על שדה - חלל\rName:Tb_DivSp"));
    // Input refusals go to the plain message once one is installed.
    QString plain;
    SetInputErrorShower([&](const QString &m, const QString &) { plain = m; });
    message.clear();
    AppException(QStringLiteral("DBEdit20"), NukError(QStringLiteral("'abc' is not a valid floating point value")));
    QCOMPARE(plain, QStringLiteral("יש להזין מספר בלבד"));
    // With an input shower installed, the refusal goes there and the general shower is passed
    // over.
    QVERIFY(message.isEmpty());
    SetInputErrorShower({});
    SetErrorShower({});
}

// Rows expecting true are refusals the user can answer by entering something else; those expecting
// false are connection, statement or program failures. Rows with an empty state must be decided by
// the text alone.
void tst_ErrorTranslation::inputErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("input");
    QTest::newRow("bilingual refusal") << "nuk_Code exists_הקוד קיים" << "" << true;
    QTest::newRow("shown refusal") << "NUK_SHOW_MSGלא ניתן למחוק" << "" << true;
    QTest::newRow("own refusal") << "NukExc_Bad month" << "" << true;
    QTest::newRow("not a number") << "'abc' is not a valid floating point value" << "" << true;
    QTest::newRow("not a date") << "'31/02/2025' is not a valid date" << "" << true;
    QTest::newRow("required") << "Field 'Sug' must have a value" << "" << true;
    // 23505 is the SQL state for a unique violation, and 22001 below it for a string that is too
    // long.
    QTest::newRow("duplicate key") << "duplicate key value violates unique constraint" << "23505" << true;
    QTest::newRow("too long") << "value too long for type character varying(10)" << "22001" << true;
    QTest::newRow("lost connection") << "server closed the connection" << "08006" << false;
    QTest::newRow("syntax") << "missing FROM-clause entry for table" << "42P01" << false;
    QTest::newRow("not in edit") << "Tb_KK: Dataset not in edit or insert mode" << "" << false;
}

void tst_ErrorTranslation::inputErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, state);
    QFETCH(bool, input);
    QCOMPARE(IsInputError(text, state), input);
}

void tst_ErrorTranslation::serverErrors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unique violation") << QStringLiteral("INSERT INTO p VALUES (1)")
                                      << QStringLiteral("קיימת רשומה עם מפתח זהה.");
    // No parent row 7 exists. PostgreSQL reports this and the delete of a referenced parent under
    // the same state, 23503, so the message text has to tell the two cases apart.
    QTest::newRow("foreign key on insert") << QStringLiteral("INSERT INTO c VALUES (7)")
                                           << QStringLiteral("קיימות רשומות מקושרות");
    QTest::newRow("foreign key on delete") << QStringLiteral("DELETE FROM p")
                                           << QStringLiteral("רשומת אב המקושרת לרשומות בנות. לא ניתן למחוק.");
    // The primary key makes the column NOT NULL, so NULL is refused as a missing value and not as
    // a duplicate.
    QTest::newRow("not null") << QStringLiteral("INSERT INTO p VALUES (NULL)") << QStringLiteral("לא הוזנו כל שדות החובה");
    // Six characters for a varchar(3) column.
    QTest::newRow("too long") << QStringLiteral("INSERT INTO t VALUES ('abcdef')")
                              << QStringLiteral("מספר התוים שהוזן גדול מהמקסימום המותר. נא למחוק תווים עודפים.");
    QTest::newRow("trigger text") << QStringLiteral("DELETE FROM t")
                                  << QStringLiteral("לא ניתן למחוק שורה זו");
}

// Real server errors reach the user as the system's own Hebrew texts.
void tst_ErrorTranslation::serverErrors()
{
    QFETCH(QString, statement);
    QFETCH(QString, shown);
    TestDatabase db;
    // Every table starts with one row, and the statements depend on it: p already holds 1, c
    // refers to that 1, and t needs a row because a FOR EACH ROW trigger does not fire on an empty
    // table.
    db.exec(QStringLiteral(
        "CREATE TABLE nuk.p (a integer PRIMARY KEY);"
        "CREATE TABLE nuk.c (a integer REFERENCES nuk.p(a));"
        "CREATE TABLE nuk.t (s varchar(3));"
        "INSERT INTO nuk.p VALUES (1); INSERT INTO nuk.c VALUES (1); INSERT INTO nuk.t VALUES ('x');"
        "CREATE FUNCTION nuk.t_guard() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "RAISE EXCEPTION 'NUK_SHOW_MSGלא ניתן למחוק שורה זוNUK_SHOW_MSG'; END $$;"
        "CREATE TRIGGER t_guard BEFORE DELETE ON nuk.t FOR EACH ROW EXECUTE FUNCTION nuk.t_guard();"));
    auto q = CreateSpeedQuery(db.descriptor());
    q->SQL << statement;
    try {
        q->ExecSQL();
        QFAIL("no error");
    } catch (const NukError &e) {
        // Both the message and the SQL state are passed on, since the translation may depend on
        // either.
        QCOMPARE(TranslateErrorText(e.message(), e.sqlState()), shown);
    }
}

QTEST_GUILESS_MAIN(tst_ErrorTranslation)
#include "tst_ErrorTranslation.moc"
