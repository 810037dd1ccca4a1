/*
 * Checks the SQL conditions built from search texts, mainly by running them and comparing the ids
 * they select. initTestCase() creates one small table that the tests share and only read, and
 * select() puts a condition into a query on it. Other tests look at the condition text itself,
 * where its form matters, and at helpers that join conditions or cut dates to a month or day. New
 * table rows can change the expected ids of many cases.
 */
#include "business/SearchConditions.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// Search texts and what they find, run on the real server over a small
// table, so that the SQL forms are checked by what they select.
class tst_SearchConditions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void likeSelects_data();
    void likeSelects();
    void likeForms();
    void containsSelects_data();
    void containsSelects();
    void containsForms();
    void joins();
    void monthBounds_data();
    void monthBounds();
    void dateOnly();

private:
    QStringList select(const QString &condition);
    std::unique_ptr<TestDatabase> m_db;
};

void tst_SearchConditions::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    m_db->exec(QStringLiteral("CREATE TABLE search_t (id integer, teur varchar(50))"));
    // Each row serves particular cases: 3 and 4 share the word steel, 7 is empty, 8 holds a
    // percent sign and 9 a backslash.
    m_db->exec(QStringLiteral("INSERT INTO search_t VALUES (1,'Concrete B30'),(2,'concrete pump'),"
                              "(3,'Steel bars'),(4,'O''Neil steel'),(5,'בטון ב-30'),(6,'ab-c'),(7,''),"
                              "(8,'50% off'),(9,'back\\slash')"));
}

// Returns the matching ids as texts. The fixed order by id is what lets callers compare the joined
// list with a constant such as "1,2".
QStringList tst_SearchConditions::select(const QString &condition)
{
    QSqlQuery q = m_db->exec(QStringLiteral("SELECT id FROM search_t WHERE ") + condition + QStringLiteral(" ORDER BY id"));
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

void tst_SearchConditions::likeSelects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ids");
    QTest::newRow("empty text finds empty values") << "" << "7";
    QTest::newRow("one word, case ignored") << "concrete" << "1,2";
    QTest::newRow("plus: both words") << "concrete+pump" << "2";
    // Rows 1 and 2 both hold concrete; row 2 also holds pump and drops out.
    QTest::newRow("minus: excluded word") << "concrete-pump" << "1";
    // Read as words, this asks for ab without c, which row 6 fails. It is found through the second
    // half of the condition, which looks for the phrase as typed.
    QTest::newRow("phrase with the sign itself") << "ab-c" << "6";
    QTest::newRow("plus alone: the phrase") << "+" << "";
    QTest::newRow("apostrophe in a word") << "o'neil" << "4";
    QTest::newRow("hebrew") << "בטון" << "5";
    // Row 8 has a blank between the percent sign and "off", so a literal match would fail; as a
    // wild card the sign covers it.
    QTest::newRow("percent stays a wild card") << "50%off" << "8";
    QTest::newRow("backslash is an ordinary character") << "k\\s" << "9";
    // With the usual LIKE escape, the backslash would take the closing percent sign as a plain
    // character and find nothing. The empty ESCAPE in the condition turns escaping off.
    QTest::newRow("trailing backslash") << "back\\" << "9";
}

void tst_SearchConditions::likeSelects()
{
    QFETCH(QString, text);
    QFETCH(QString, ids);
    QCOMPARE(select(BuildSearchCondition(QStringLiteral("teur"), text)).join(QLatin1Char(',')), ids);
}

void tst_SearchConditions::likeForms()
{
    QCOMPARE(BuildSearchCondition(QStringLiteral("F"), QString()), QStringLiteral(" (F='') "));
    // A word part, two blanks, OR, the phrase.
    const QString c = BuildSearchCondition(QStringLiteral("F"), QStringLiteral("ab-c"));
    QVERIFY2(c.startsWith(QStringLiteral(" ( (F ILIKE ")), qPrintable(c));
    QVERIFY2(c.contains(QStringLiteral(" AND F NOT ILIKE ")), qPrintable(c));
    QVERIFY2(c.contains(QStringLiteral(")  OR F ILIKE ")), qPrintable(c));
    // Only the phrase for a sign alone.
    QCOMPARE(BuildSearchCondition(QStringLiteral("F"), QStringLiteral("+")),
             QStringLiteral(" (F ILIKE (CHR(37)||(SELECT CHR(43))||CHR(37)) ESCAPE '')"));
    // Nothing the user typed reaches the text: no quote besides the fixed
    // empty escape, no letter of the search.
    const QString q = BuildSearchCondition(QStringLiteral("F"), QStringLiteral("it's+בטון-x'); DROP"));
    // remove() changes the string it is called on, so it works on a copy and q stays whole for the
    // checks that follow.
    QVERIFY2(!QString(q).remove(QStringLiteral("ESCAPE ''")).contains(QLatin1Char('\'')), qPrintable(q));
    QVERIFY(!q.contains(QStringLiteral("DROP")) && !q.contains(QStringLiteral("בטון")));
}

void tst_SearchConditions::containsSelects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ids");
    QTest::newRow("prefix word") << "conc" << "1,2";
    QTest::newRow("plus") << "conc+pump" << "2";
    // Rows 3 and 4 hold steel, and row 3 is excluded by bars.
    QTest::newRow("minus after a word") << "steel-bars" << "4";
    // An exclusion alone selects whatever lacks the word, here the rows other than 1 and 2. Row 7
    // is missing because containsSelects() leaves out empty texts.
    QTest::newRow("minus alone excludes") << "-concrete" << "3,4,5,6,8,9";
    // Words without digits match as prefixes, as conc does above, while b30 has to match a whole
    // word.
    QTest::newRow("word with a digit is exact") << "b30" << "1";
    QTest::newRow("quotes are data") << "o'neil" << "4";
}

void tst_SearchConditions::containsSelects()
{
    QFETCH(QString, text);
    QFETCH(QString, ids);
    QCOMPARE(select(BuildContainsCondition(QStringLiteral("teur"), text) + QStringLiteral(" AND teur<>''"))
                 .join(QLatin1Char(',')),
             ids);
}

void tst_SearchConditions::containsForms()
{
    QCOMPARE(BuildContainsCondition(QStringLiteral("F"), QString()), QStringLiteral("F=''"));
    // A text of signs alone holds no word and gives an empty condition. That differs from an empty
    // search text, which asks for empty values, so a caller must not put this result after a WHERE
    // unchecked.
    QCOMPARE(BuildContainsCondition(QStringLiteral("F"), QStringLiteral("+-+")), QString());
    // A column list is searched as one document.
    QCOMPARE(select(BuildContainsCondition(QStringLiteral("(teur,CAST(id AS text))"), QStringLiteral("steel+4"))),
             QStringList{QStringLiteral("4")});
}

// Both helpers extend the string in place and put AND before later conditions. They differ at the
// first one: AddWhereCondition starts with WHERE, AddAndCondition adds the condition bare.
void tst_SearchConditions::joins()
{
    QString where;
    AddWhereCondition(where, QStringLiteral("a=1"));
    AddWhereCondition(where, QStringLiteral("b=2"));
    QCOMPARE(where, QStringLiteral("WHERE a=1 AND b=2"));
    QString text;
    AddAndCondition(text, QStringLiteral("a=1"));
    AddAndCondition(text, QStringLiteral("b=2"));
    QCOMPARE(text, QStringLiteral("a=1 AND b=2"));
}

void tst_SearchConditions::monthBounds_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    // The time of 13:45 shows that both bounds drop the time of day.
    const auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(13, 45)); };
    QTest::newRow("leap February") << at(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("last of February") << at(2024, 2, 29) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("31 March") << at(2024, 3, 31) << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    QTest::newRow("December") << at(2023, 12, 1) << QDate(2023, 12, 1) << QDate(2023, 12, 31);
}

void tst_SearchConditions::monthBounds()
{
    QFETCH(QDateTime, date);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QCOMPARE(StartOfMonth(date), QDateTime(start, QTime(0, 0)));
    // The end is midnight at the start of the last day, not its last moment. A comparison of the
    // form "<= end" therefore leaves out later times on that day.
    QCOMPARE(EndOfMonth(date), QDateTime(end, QTime(0, 0)));
}

void tst_SearchConditions::dateOnly()
{
    // The result remains a timestamp, set to midnight, which is why its text still shows 00:00:00.
    // Casting to text on the server avoids a date conversion in the client.
    QCOMPARE(m_db->value(QStringLiteral("SELECT CAST(") + SqlDateOnly(QStringLiteral("TIMESTAMP '2024-03-05 17:20:00'"))
                         + QStringLiteral(" AS text)"))
                 .toString(),
             QStringLiteral("2024-03-05 00:00:00"));
}

// This main creates a QCoreApplication, which is enough for SQL and dates and needs no display.
QTEST_GUILESS_MAIN(tst_SearchConditions)
#include "tst_SearchConditions.moc"
