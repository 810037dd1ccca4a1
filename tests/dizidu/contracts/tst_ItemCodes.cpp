// The item-code rules as pure functions: cutting, SQL fragments, dotted
// display, completion of a typed code, validation and the next code.
#include "dizidu/contracts/ItemCodes.h"

#include <QSet>
#include <QTest>

namespace {

// Widths 2/2/2/3; flags from a text of four letters "MPTS" (upper = on).
TItemCodeLayout layout(const QString &flags = QStringLiteral("MPTS"), bool digits = true, int step = 10)
{
    TItemCodeLayout l;
    l.mivneLen = 2;
    l.prkLen = 2;
    l.tatPrkLen = 2;
    l.saLen = 3;
    // Case alone decides: "mPTS" switches the building off and leaves the other three on. The text
    // must have four letters, because at() does not accept an index past the end.
    l.withMivne = flags.at(0).isUpper();
    l.withPrk = flags.at(1).isUpper();
    l.withTatPrk = flags.at(2).isUpper();
    l.withSa = flags.at(3).isUpper();
    l.digitsOnly = digits;
    // The step between automatically numbered items.
    l.dfltSa = step;
    return l;
}

// "02/03/01", "02/03/-", "-/07/-": the selected levels, "-" for none.
TLevelSelection selection(const QString &text)
{
    TLevelSelection s;
    const QStringList parts = text.split(QLatin1Char('/'));
    // A level left out at the end counts as not selected, so "02" means the same as "02/-/-". An
    // empty part, as in "02//01", is different: it is a selected level with an empty code.
    const auto at = [&](int i) -> std::optional<QString> {
        const QString p = parts.value(i, QStringLiteral("-"));
        return p == QLatin1String("-") ? std::nullopt : std::optional<QString>(p);
    };
    s.mivne = at(0);
    s.prk = at(1);
    s.tatPrk = at(2);
    return s;
}

} // namespace

// Most tests are tables of layouts and codes with the expected text beside them. The functions get
// everything they need as arguments, so no test depends on another or on a database.
class tst_ItemCodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void widthsAndCutting_data();
    void widthsAndCutting();
    void sqlFragments();
    void display_data();
    void display();
    void completionAndValidation_data();
    void completionAndValidation();
    void levelCodes_data();
    void levelCodes();
    void nextItemCode_data();
    void nextItemCode();
    void addCondition();
};

// The stored length adds up the widths of the levels in the code: 2+2+2+3 = 9. Switching off the
// chapter or sub-chapter takes its 2 characters out, giving 7. Switching off the building only
// shortens what is shown, because its characters stay in the stored code.
void tst_ItemCodes::widthsAndCutting_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("codeLen");
    QTest::addColumn<int>("shownLen");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("parts"); // building/chapter/sub-chapter/item
    QTest::newRow("all levels") << "MPTS" << 9 << 9 << "020301005" << "02/03/01/005";
    QTest::newRow("building hidden, still stored") << "mPTS" << 9 << 7 << "000301005" << "00/03/01/005";
    // With no chapter in the code the sub-chapter moves up to the third character: 0201005 is 02,
    // then 01, then 005.
    QTest::newRow("no chapter") << "MpTS" << 7 << 7 << "0201005" << "02//01/005";
    QTest::newRow("no sub-chapter") << "MPtS" << 7 << 7 << "0203005" << "02/03//005";
    // The parts are cut by position from the left. The item part of 0203 is therefore empty and
    // not its last three characters, 203.
    QTest::newRow("short code cut as far as it goes") << "MPTS" << 9 << 9 << "0203" << "02/03//";
}

void tst_ItemCodes::widthsAndCutting()
{
    QFETCH(QString, flags);
    QFETCH(int, codeLen);
    QFETCH(int, shownLen);
    QFETCH(QString, code);
    QFETCH(QString, parts);
    const TItemCodeLayout l = layout(flags);
    QCOMPARE(l.CodeLen(), codeLen);
    QCOMPARE(l.ShownCodeLen(), shownLen);
    // The four parts are joined into one text so that an empty part shows as two adjacent slashes.
    QCOMPARE(QStringList({CodeMivnePart(l, code), CodePrkPart(l, code), CodeTatPrkPart(l, code), CodeSaPart(l, code)})
                 .join(QLatin1Char('/')),
             parts);
}

void tst_ItemCodes::sqlFragments()
{
    const TItemCodeLayout l = layout(QStringLiteral("MpTS"));
    const QString a = QStringLiteral("a.Sa");
    // The chapter level is off: the current-width fragment cuts nothing,
    // the stored-width one still cuts PrkLen.
    QCOMPARE(SqlPrkPart(l, a), QStringLiteral("SUBSTRING(a.Sa,3,0)"));
    QCOMPARE(SqlPrkPartOf(l, a), QStringLiteral("SUBSTRING(a.Sa,3,2)"));
    // With the chapter's width at 0 the sub-chapter starts at 1+2 = 3. By stored widths it starts
    // at 1+2+2 = 5, as the next line expects.
    QCOMPARE(SqlTatPrkPart(l, a), QStringLiteral("SUBSTRING(a.Sa,3,2)"));
    QCOMPARE(SqlTatPrkPartOf(l, a), QStringLiteral("SUBSTRING(a.Sa,5,2)"));
    QCOMPARE(SqlMivnePart(l, a), QStringLiteral("LEFT(a.Sa,2)"));
    QCOMPARE(SqlSaPart(l, a), QStringLiteral("RIGHT(a.Sa,3)"));
    // 7 is the shown length, 2+2+3 without the chapter; leaving out the building's 2 gives the 5
    // of the next line.
    QCOMPARE(SqlCodePart(l, a), QStringLiteral("RIGHT(a.Sa,7)"));
    QCOMPARE(SqlCodeWithoutMivne(l, a), QStringLiteral("RIGHT(a.Sa,5)"));
    QCOMPARE(SqlDottedCodeOf(layout(), a),
             QStringLiteral("LEFT(a.Sa,2)||'.'||SUBSTRING(a.Sa,3,2)||'.'||SUBSTRING(a.Sa,5,2)||'.'||RIGHT(a.Sa,3)"));
}

void tst_ItemCodes::display_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("all levels") << "MPTS" << "020301005" << "02.03.01.005";
    QTest::newRow("building hidden") << "mPTS" << "000301005" << "03.01.005";
    // Empty parts add no dot, so a code that ends after the chapter also ends there on screen.
    QTest::newRow("short code, no trailing dots") << "MPTS" << "0203" << "02.03";
    QTest::newRow("no chapter level") << "MpTS" << "0201005" << "02.01.005";
    QTest::newRow("empty") << "MPTS" << "" << "";
}

void tst_ItemCodes::display()
{
    QFETCH(QString, flags);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QCOMPARE(FormatItemCode(layout(flags), code), shown);
}

// A typed code goes through two steps. CompleteItemCode fills it up from the selected levels, then
// ItemCodeProblem judges the result. The stored column is the text after the first step, also
// where the second refuses it.
void tst_ItemCodes::completionAndValidation_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<bool>("customer1270");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("refusal"); // English; "" when accepted
    // The 5 is padded to the item width, 005, and the selected levels go in front: 02+03+01+005.
    QTest::newRow("all levels selected") << "MPTS" << true << "02/03/01" << false << "5" << "020301005" << "";
    // A level that is not selected is filled with zeros, here 00 for the sub-chapter, so the code
    // keeps its full length.
    QTest::newRow("no sub-chapter selected") << "MPTS" << true << "02/03/-" << false << "5" << "020300005" << "";
    // The dots are dropped, and since the remaining nine digits are a whole code, no selected
    // level is needed.
    QTest::newRow("dots typed") << "MPTS" << true << "-/-/-" << false << "02.03.01.005" << "020301005" << "";
    QTest::newRow("customer 1270 keeps the text") << "MPTS" << true << "02/03/01" << true << "5" << "5"
                                                  << "Item Code Format - 9 Digits";
    // Even for this customer the hidden building is put in front, as the user has no way to type
    // it: 00 + 0301005.
    QTest::newRow("1270 with hidden building") << "mPTS" << true << "00/03/01" << true << "0301005" << "000301005"
                                               << "";
    // Ten characters are too many to complete, so the text stays as typed. The message gives 7
    // digits, the length the user sees, not the stored 9.
    QTest::newRow("hidden building: message quotes 7") << "mPTS" << true << "00/03/01" << false << "0301005123"
                                                       << "0301005123" << "Item Code Format - 7 Digits";
    QTest::newRow("hidden building completed") << "mPTS" << true << "00/03/01" << false << "7" << "000301007" << "";
    QTest::newRow("too long is refused") << "MPTS" << true << "-/-/-" << false << "0203010051" << "0203010051"
                                         << "Item Code Format - 9 Digits";
    // The letter does not stop completion: 00A already fills the item width, the levels are added,
    // and only the check refuses the result.
    QTest::newRow("letter under digits only") << "MPTS" << true << "02/03/01" << false << "00A" << "02030100A"
                                              << "Item Code Format - 9 Digits";
    // The blank is kept as a character: " 5" is padded to "0 5", which gives nine characters of
    // which one is no digit.
    QTest::newRow("blank refused under digits only") << "MPTS" << true << "02/03/01" << false << " 5"
                                                     << "0203010 5" << "Item Code Format - 9 Digits";
    QTest::newRow("blank accepted without digits only") << "MPTS" << false << "02/03/01" << false << " 5"
                                                        << "0203010 5" << "";
    // An empty entry stays empty instead of becoming the selected levels followed by zeros, so an
    // item code can be cleared.
    QTest::newRow("empty clears") << "MPTS" << true << "02/03/01" << false << "" << "" << "";
}

void tst_ItemCodes::completionAndValidation()
{
    QFETCH(QString, flags);
    QFETCH(bool, digits);
    QFETCH(QString, levels);
    QFETCH(bool, customer1270);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, refusal);
    const TItemCodeLayout l = layout(flags, digits);
    const QString code = CompleteItemCode(l, typed, selection(levels), customer1270);
    QCOMPARE(code, stored);
    // An empty code means the field was cleared, so it is not passed to the check.
    if (code.isEmpty())
        return;
    const auto problem = ItemCodeProblem(l, code);
    QCOMPARE(problem ? problem->english : QString(), refusal);
}

// A level code must have exactly the width of its level, and digits only where the layout asks for
// them. Too short and too long give the same message, which names the level and its width.
void tst_ItemCodes::levelCodes_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("hebrew"); // "" when accepted
    QTest::newRow("building ok") << int(TCodeLevel::Mivne) << true << "01" << "";
    QTest::newRow("building short") << int(TCodeLevel::Mivne) << true << "1" << "קוד המבנה חייב להכיל 2 תוים.";
    QTest::newRow("chapter letter") << int(TCodeLevel::Prk) << true << "0A" << "קוד הפרק חייב להכיל ספרות בלבד.";
    QTest::newRow("chapter letter allowed") << int(TCodeLevel::Prk) << false << "0A" << "";
    QTest::newRow("sub-chapter long") << int(TCodeLevel::TatPrk) << true << "011"
                                      << "קוד התת פרק חייב להכיל 2 תוים.";
}

void tst_ItemCodes::levelCodes()
{
    QFETCH(int, level);
    QFETCH(bool, digits);
    QFETCH(QString, code);
    QFETCH(QString, hebrew);
    const auto problem = LevelCodeProblem(layout(QStringLiteral("MPTS"), digits), TCodeLevel(level), code);
    // Here the Hebrew text is compared; the item code tests compare the English one.
    QCOMPARE(problem ? problem->hebrew : QString(), hebrew);
}

// The step is added to the number formed by everything after the building, so a carry can move
// into the sub-chapter or chapter: 0301995 + 10 = 0302005. It may not move into the building:
// 9999995 + 10 needs eight digits where there are seven, and is refused.
void tst_ItemCodes::nextItemCode_data()
{
    QTest::addColumn<bool>("digits");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("last"); // "-" for no item in the selection
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("existing"); // codes that exist, comma list
    QTest::addColumn<QString>("expected"); // or "!" + the English refusal
    QTest::newRow("step 10 carries into the sub-chapter")
        << true << 10 << "020301995" << "02/03/01" << "" << "020302005";
    // The carry would leave the part after the building (and wrap to zeros).
    QTest::newRow("overflow refused") << true << 10 << "029999995" << "02/-/-" << ""
                                      << "!No free item code is left after 029999995.";
    // With no last item the numbering starts at the step itself, inside the selected levels.
    // Levels not selected become 00: 00+07+00+001.
    QTest::newRow("empty contract, chapter 07") << true << 1 << "-" << "-/07/-" << "" << "000700001";
    QTest::newRow("empty contract, all levels") << true << 10 << "-" << "02/03/01" << "" << "020301010";
    // Without digits only there is no number to add to, so the result is a blank code of full
    // length, nine blanks.
    QTest::newRow("numbering off gives blanks") << false << 10 << "020301995" << "-/-/-" << "" << "         ";
    // A step of 0 counts as 1; otherwise the search would stay on the code that is already taken.
    QTest::newRow("step 0 does not repeat the last code") << true << 0 << "020301005" << "-/-/-" << "020301005"
                                                          << "020301006";
    // The step is repeated until a free code is found: 015 and 025 are taken, 035 is not.
    QTest::newRow("taken codes are skipped") << true << 10 << "020301005" << "-/-/-" << "020301015,020301025"
                                             << "020301035";
    // 029999999 is free by number but taken, and one more would overflow. The message quotes this
    // last code tried, not the 029999998 the search started from.
    QTest::newRow("skipping up to the end is refused") << true << 1 << "029999998" << "-/-/-" << "029999999"
                                                       << "!No free item code is left after 029999999.";
    // The tail 03010A5 is not a number, so the format message is given instead of a next code.
    QTest::newRow("non-digit tail") << true << 10 << "0203010A5" << "-/-/-" << ""
                                    << "!Item Code Format - 9 Digits";
}

void tst_ItemCodes::nextItemCode()
{
    QFETCH(bool, digits);
    QFETCH(int, step);
    QFETCH(QString, last);
    QFETCH(QString, levels);
    QFETCH(QString, existing);
    QFETCH(QString, expected);
    // Skipping empty parts makes an empty column an empty set; without it the set would hold one
    // empty code.
    const QStringList list = existing.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QSet<QString> taken(list.begin(), list.end());
    const TNextItemCode next =
        NextItemCodeAfter(layout(QStringLiteral("MPTS"), digits, step),
                          last == QLatin1String("-") ? std::nullopt : std::optional<QString>(last), selection(levels),
                          [&](const QString &code) { return taken.contains(code); });
    // The exclamation mark lets one column hold either a code or a refusal, so a refusal can never
    // pass for a code.
    QCOMPARE(next.problem ? QLatin1Char('!') + next.problem->english : next.code, expected);
    if (next.problem)
        QVERIFY(!next.problem->hebrew.isEmpty());
}

// The condition is added to the text in place, and AND is written only when something is already
// there.
void tst_ItemCodes::addCondition()
{
    QString where;
    AddCondition(where, QStringLiteral("Num=0"));
    QCOMPARE(where, QStringLiteral("Num=0"));
    AddCondition(where, QStringLiteral("Pr='P1'"));
    QCOMPARE(where, QStringLiteral("Num=0 AND Pr='P1'"));
}

QTEST_GUILESS_MAIN(tst_ItemCodes)
#include "tst_ItemCodes.moc"
