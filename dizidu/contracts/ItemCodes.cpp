/*
 * Cuts an item code into building, chapter, sub-chapter and item parts, shows it with dots,
 * completes a typed one, checks it and proposes the next. TItemCodeLayout supplies the widths in
 * two forms: the Width methods, and stored lengths such as prkLen, which FormatItemCode and the
 * SQL functions ending in Of use. CompleteItemCode fills a code up without judging it, so
 * ItemCodeProblem has to check the result.
 */
#include "ItemCodes.h"

namespace {

QString num(int value)
{
    return QString::number(value);
}

QString sqlLeft(const QString &e, int n)
{
    return QStringLiteral("LEFT(") + e + QLatin1Char(',') + num(n) + QLatin1Char(')');
}

QString sqlRight(const QString &e, int n)
{
    return QStringLiteral("RIGHT(") + e + QLatin1Char(',') + num(n) + QLatin1Char(')');
}

// SQL counts positions from 1 and QString::mid from 0, hence the + 1 in the callers that the Code
// functions do not have.
QString sqlSubstring(const QString &e, int from, int n)
{
    return QStringLiteral("SUBSTRING(") + e + QLatin1Char(',') + num(from) + QLatin1Char(',') + num(n)
           + QLatin1Char(')');
}

TCodeProblem lengthProblem(int shown)
{
    return {QStringLiteral("Item Code Format - ") + num(shown) + QStringLiteral(" Digits"),
            QStringLiteral("קוד הסעיף חייב להכיל ") + num(shown) + QStringLiteral(" תוים.")};
}

TCodeProblem digitsProblem(int shown)
{
    // The English text of the digits refusal is the length text.
    return {QStringLiteral("Item Code Format - ") + num(shown) + QStringLiteral(" Digits"),
            QStringLiteral("קוד הסעיף חייב להכיל ספרות בלבד.")};
}

// The step added to the tail of a code: a leading 1 keeps the tail's zeros,
// and the sum must keep the tail's width, else the carry would leave the
// part after the building (and wrap to zeros).
std::optional<QString> stepTail(const QString &tail, qint64 step)
{
    bool ok = false;
    // Tail 0990 with step 10 becomes 10990 + 10 = 11000 and gives 1000. Tail 9990 becomes 20000,
    // which no longer starts with 1, so there is no result. A tail of more than 18 digits
    // overflows the conversion and also gives none.
    const qint64 value = QString(QLatin1Char('1') + tail).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString sum = QString::number(value + step);
    if (sum.size() != tail.size() + 1 || !sum.startsWith(QLatin1Char('1')))
        return std::nullopt;
    return sum.right(tail.size());
}

} // namespace

QString CodeMivnePart(const TItemCodeLayout &l, const QString &code)
{
    return code.left(l.MivneWidth());
}

QString CodePrkPart(const TItemCodeLayout &l, const QString &code)
{
    return code.mid(l.MivneWidth(), l.PrkWidth());
}

QString CodeTatPrkPart(const TItemCodeLayout &l, const QString &code)
{
    return code.mid(l.MivneWidth() + l.PrkWidth(), l.TatPrkWidth());
}

// Counts from the left, while SqlSaPart takes characters from the right; the two can differ for a
// code whose length is not the sum of the four widths.
QString CodeSaPart(const TItemCodeLayout &l, const QString &code)
{
    return code.mid(l.MivneWidth() + l.PrkWidth() + l.TatPrkWidth(), l.SaWidth());
}

QString SqlMivnePart(const TItemCodeLayout &l, const QString &e)
{
    return sqlLeft(e, l.MivneWidth());
}

// With the chapter level off this cuts 0 characters, while SqlPrkPartOf
// still cuts the stored PrkLen: the callers of each rely on their form.
QString SqlPrkPart(const TItemCodeLayout &l, const QString &e)
{
    return sqlSubstring(e, l.MivneWidth() + 1, l.PrkWidth());
}

QString SqlTatPrkPart(const TItemCodeLayout &l, const QString &e)
{
    return sqlSubstring(e, l.MivneWidth() + l.PrkWidth() + 1, l.TatPrkWidth());
}

QString SqlSaPart(const TItemCodeLayout &l, const QString &e)
{
    return sqlRight(e, l.SaWidth());
}

QString SqlCodePart(const TItemCodeLayout &l, const QString &e)
{
    return sqlRight(e, l.CodeLen());
}

QString SqlCodeWithoutMivne(const TItemCodeLayout &l, const QString &e)
{
    return sqlRight(e, l.PrkWidth() + l.TatPrkWidth() + l.SaWidth());
}

QString SqlMivnePartOf(const TItemCodeLayout &l, const QString &e)
{
    return sqlLeft(e, l.mivneLen);
}

QString SqlPrkPartOf(const TItemCodeLayout &l, const QString &e)
{
    return sqlSubstring(e, l.mivneLen + 1, l.prkLen);
}

QString SqlTatPrkPartOf(const TItemCodeLayout &l, const QString &e)
{
    return sqlSubstring(e, l.mivneLen + l.prkLen + 1, l.tatPrkLen);
}

QString SqlSaPartOf(const TItemCodeLayout &l, const QString &e)
{
    return sqlRight(e, l.saLen);
}

// Shows the four parts whichever levels are switched on, unlike FormatItemCode. With lengths 2, 2,
// 2 and 4, 0102030040 becomes 01.02.03.0040.
QString SqlDottedCodeOf(const TItemCodeLayout &l, const QString &e)
{
    const QString dot = QStringLiteral("||'.'||");
    return SqlMivnePartOf(l, e) + dot + SqlPrkPartOf(l, e) + dot + SqlTatPrkPartOf(l, e) + dot + SqlSaPartOf(l, e);
}

QString FormatItemCode(const TItemCodeLayout &l, const QString &code)
{
    QString result;
    // Starts behind the building even when that level is off, so its characters are left out of
    // the shown code: 0102030040 then reads 02.03.0040. A chapter or sub-chapter that is off does
    // not advance the position, and its characters stay in the last part.
    int at = l.mivneLen;
    if (l.withMivne)
        result = code.left(l.mivneLen) + QLatin1Char('.');
    if (l.withPrk) {
        result += code.mid(at, l.prkLen) + QLatin1Char('.');
        at += l.prkLen;
    }
    if (l.withTatPrk) {
        result += code.mid(at, l.tatPrkLen) + QLatin1Char('.');
        at += l.tatPrkLen;
    }
    result += code.mid(at, 99);
    // A code that ends early leaves dots with nothing behind them: 01 would come out as 01... and
    // is shown as 01.
    while (result.endsWith(QLatin1Char('.')))
        result.chop(1);
    return result;
}

// With widths 2, 2, 2 and 4 and levels 01, 02 and 03 selected, typed 40 grows to 0040, 030040,
// 02030040 and 0102030040. Typed 050040 already holds a sub-chapter, so only 02 and 01 are put in
// front. Dots are dropped before this and do not mark where a level begins.
QString CompleteItemCode(const TItemCodeLayout &l, const QString &typed, const TLevelSelection &s, bool customer1270)
{
    QString text = typed;
    text.remove(QLatin1Char('.'));
    if (text.isEmpty())
        return text;
    const QChar zero(QLatin1Char('0'));
    // This branch ignores the selected levels and does not pad a short text; it adds just the
    // building's zeros when that level is off.
    if (customer1270)
        return l.withMivne ? text : QString(l.mivneLen, zero) + text;

    int width = l.SaWidth();
    if (text.size() < width)
        text = text.rightJustified(width, zero);
    // Each level in turn: the selected code in front, or zeros.
    const auto level = [&](int levelWidth, const std::optional<QString> &code) {
        width += levelWidth;
        // The text already reaches through this level, so what was typed wins over the selection.
        if (text.size() >= width)
            return;
        text = code ? *code + text : text.rightJustified(width, zero);
    };
    level(l.TatPrkWidth(), s.tatPrk);
    level(l.PrkWidth(), s.prk);
    if (text.size() < l.CodeLen()) {
        if (l.withMivne && s.mivne)
            text = *s.mivne + text;
        else
            text = text.rightJustified(l.CodeLen(), zero);
    }
    // A text typed too long comes back uncut.
    return text;
}

// Accepts ASCII digits alone, where QChar::isDigit would also take those of other scripts. An
// empty text passes, so the length needs its own check.
bool HasDigitsOnly(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The length is compared with CodeLen, but the message names ShownCodeLen, the length the user
// sees.
std::optional<TCodeProblem> ItemCodeProblem(const TItemCodeLayout &l, const QString &code)
{
    if (code.size() != l.CodeLen())
        return lengthProblem(l.ShownCodeLen());
    if (l.digitsOnly && !HasDigitsOnly(code))
        return digitsProblem(l.ShownCodeLen());
    return std::nullopt;
}

std::optional<TCodeProblem> LevelCodeProblem(const TItemCodeLayout &l, TCodeLevel level, const QString &code)
{
    struct Texts
    {
        int width;
        const char *english;
        const char *hebrew;
        const char *hebrewDigits;
    };
    // A level other than Mivne or Prk takes the sub-chapter's width and texts.
    const Texts t = level == TCodeLevel::Mivne ? Texts{l.MivneWidth(), "Building Code Format - ",
                                                       "קוד המבנה חייב להכיל ", "קוד המבנה חייב להכיל ספרות בלבד."}
                    : level == TCodeLevel::Prk ? Texts{l.PrkWidth(), "Chapter Code Format - ", "קוד הפרק חייב להכיל ",
                                                       "קוד הפרק חייב להכיל ספרות בלבד."}
                                               : Texts{l.TatPrkWidth(), "Sub Chapter Code Format - ",
                                                       "קוד התת פרק חייב להכיל ", "קוד התת פרק חייב להכיל ספרות בלבד."};
    const QString english = QString::fromUtf8(t.english) + num(t.width) + QStringLiteral(" Digits");
    if (code.size() != t.width)
        return TCodeProblem{english, QString::fromUtf8(t.hebrew) + num(t.width) + QStringLiteral(" תוים.")};
    if (l.digitsOnly && !HasDigitsOnly(code))
        return TCodeProblem{english, QString::fromUtf8(t.hebrewDigits)};
    return std::nullopt;
}

TNextItemCode NextItemCodeAfter(const TItemCodeLayout &l, const std::optional<QString> &last,
                                const TLevelSelection &s, const std::function<bool(const QString &)> &exists)
{
    const QChar zero(QLatin1Char('0'));
    // Without the digits rule a code cannot be counted up: the answer is CodeLen blanks with no
    // problem set, and exists is not asked.
    if (!l.digitsOnly)
        return {QString(l.CodeLen(), QLatin1Char(' ')), std::nullopt};

    QString from;
    if (last) {
        from = *last;
    } else {
        // No item yet: the selected levels over zeros.
        from = QString(l.CodeLen(), zero);
        const auto put = [&](int at, int width, const std::optional<QString> &code) {
            // Replaces as many characters as it puts in, so the code keeps its length; a selected
            // code shorter than its level leaves zeros behind it.
            if (code && width > 0)
                from.replace(at, std::min<int>(width, int(code->size())), code->left(width));
        };
        if (l.withMivne)
            put(0, l.MivneWidth(), s.mivne);
        put(l.MivneWidth(), l.PrkWidth(), s.prk);
        put(l.MivneWidth() + l.PrkWidth(), l.TatPrkWidth(), s.tatPrk);
    }

    // The tail spans everything after the building, so a step may carry into the next sub-chapter:
    // with widths 2, 2, 2 and 4, 0102039990 plus 10 gives 0102040000.
    const int w = l.PrkWidth() + l.TatPrkWidth() + l.SaWidth();
    const auto next = [&](const QString &code, qint64 step) -> TNextItemCode {
        const QString tail = code.right(w);
        const QString head = code.left(code.size() - tail.size());
        if (!HasDigitsOnly(tail))
            return {QString(), digitsProblem(l.ShownCodeLen())};
        const std::optional<QString> stepped = stepTail(tail, step);
        if (!stepped)
            return {QString(), TCodeProblem{QStringLiteral("No free item code is left after ") + code + QLatin1Char('.'),
                                            QStringLiteral("לא נותר קוד סעיף פנוי אחרי ") + code + QLatin1Char('.')}};
        QString result = head + *stepped;
        // A last code shorter than CodeLen is filled with zeros on its right, after the step.
        if (result.size() < l.CodeLen())
            result = result.leftJustified(l.CodeLen(), zero);
        return {result, std::nullopt};
    };

    TNextItemCode proposal = next(from, l.dfltSa);
    // A proposal that exists (a step of 0, or the next code of a filtered
    // selection taken by another kind or level) moves on to a free one.
    const qint64 onward = l.dfltSa > 0 ? l.dfltSa : 1;
    // With a step of 10, a taken 0050 moves on to 0060. The search ends because onward is at least
    // 1 and stepTail gives up once the tail is full; with no exists function the first proposal
    // stands.
    while (!proposal.problem && exists && exists(proposal.code))
        proposal = next(proposal.code, onward);
    return proposal;
}

// Conditions are joined as they come, so one that contains OR must bring its own brackets.
void AddCondition(QString &where, const QString &condition)
{
    if (where.isEmpty())
        where = condition;
    else
        where += QStringLiteral(" AND ") + condition;
}
