/*
 * Turns an exception into the message a user reads and picks the window that shows it.
 * AppException takes the text and SQLSTATE out of the error, TranslateErrorText makes the short
 * message, ErrorDetails keeps the longer text, and IsInputError decides between the two installed
 * showers. The translation is a chain of tests in which the first match wins, so a specific
 * pattern has to stand before a general one. The showers are state shared by the whole program and
 * are set through the two setters.
 */
#include "ErrorTranslation.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QDebug>

namespace {

ErrorShower g_shower;
ErrorShower g_inputShower;

// The n-th "_"-separated field (1-based); the last field runs to the end.
QString token(const QString &text, int n, QChar sep = QLatin1Char('_'))
{
    // QString::section counts from 0, hence n - 1. A field that does not exist gives an empty
    // text: of "NukExc_a_b", field 2 is "a" and field 4 is empty.
    return text.section(sep, n - 1, n - 1);
}

// One known error. A row matches when its pattern is found in the text or, failing that, when its
// SQLSTATE equals the error's and stateMessage, if there is one, is found as well.
struct Row {
    const char *pattern;     // contained text; nullptr: only the SQLSTATE test
    bool exactCase;
    const char *sqlState;    // the PostgreSQL state that says the same, or nullptr
    // Must be written in lower case, because it is looked up in the lowercased message.
    const char *stateMessage; // with sqlState: text the server's message must hold too
    const char *hebrew;
};

const QString kUnknown = QStringLiteral("לא ניתן לבצע את הפעולה.");

} // namespace

QString TranslateErrorText(const QString &t, const QString &sqlState)
{
    // The marker has to be the whole first field. The shown text ends at the next "_", so
    // "NoMdd_a_b" gives "a".
    if (token(t, 1) == QLatin1String("NoMdd"))
        return token(t, 2);
    // The older server put its driver's prefix before a trigger's text;
    // PostgreSQL's message starts with it, so a NUK_SHOW_MSG text must not be
    // taken for a "nuk_" one.
    if (t.left(4).toLower() == QLatin1String("nuk_") && !t.startsWith(QLatin1String("NUK_SHOW_MSG"))) {
        // Field 2 is the English text and field 3 the Hebrew one. "nuk_Closed_X" gives "Closed" in
        // English and "X" in Hebrew; "nuk_Closed" gives "Closed" in both.
        if (!HebrewInterface)
            return token(t, 2);
        const QString he = token(t, 3);
        return he.isEmpty() ? token(t, 2) : he;
    }
    if (t.startsWith(QLatin1String("NukExc_")))
        return token(t, 2);
    const QString marker = QStringLiteral("NUK_SHOW_MSG");
    if (const int at = t.indexOf(marker); at >= 0) {
        const int from = at + int(marker.size());
        const int to = t.indexOf(marker, from);
        return (to < 0 ? t.mid(from) : t.mid(from, to - from)).trimmed();
    }
    // The marked texts above are unpacked in both interfaces. Every result below is Hebrew, so the
    // English interface leaves here with the text unchanged.
    if (!HebrewInterface)
        return t;

    const QString lower = t.toLower();
    // An exact row searches the original text; for the others both sides are lowercased, so their
    // patterns may be written in any case.
    auto has = [&](const char *p, bool exact) {
        return exact ? t.contains(QString::fromUtf8(p)) : lower.contains(QString::fromUtf8(p).toLower());
    };
    // PostgreSQL's codes for what the older server said in words:
    // 23503 foreign key, 23505 unique, 23502 not null, 22001 too long.
    static const Row rows[] = {
        {"Pr_Digits_Only", true, nullptr, nullptr, "קוד פרויקט חייב להכיל ספרות בלבד."},
        {"Tpr_Digits_Only", true, nullptr, nullptr, "קוד תת פרויקט חייב להכיל ספרות בלבד."},
        {"Digits_Only", true, nullptr, nullptr, "קוד חייב להכיל ספרות בלבד."},
        {"Spk_HP_MustHaveUniqueVal", true, nullptr, nullptr, "מספר ח.פ חייב להיות ייחודי."},
        {"Spk_SpkHH_MustHaveUniqueVal", true, nullptr, nullptr, "קוד ספק בהנהח\"ש חייב להיות ייחודי."},
        {"statement conflicted with COLUMN REFERENCE constraint", false, "23503", "insert or update",
         "קיימות רשומות מקושרות"},
        {"violation of primary key constraint", false, "23505", nullptr, "קיימת רשומה עם מפתח זהה."},
        {"wrong email format", false, nullptr, nullptr, "כתובת המייל אינה חוקית."},
        {"Update failed, Rows Affected: 0", false, nullptr, nullptr,
         "הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."},
        {"DELETE statement conflicted with TABLE REFERENCE constraint", true, "23503", "update or delete",
         "רשומת אב המקושרת לרשומות בנות. לא ניתן למחוק."},
        {"DELETE statement conflicted with the REFERENCE constraint", true, nullptr, nullptr,
         "רשומת אב המקושרת לרשומות בנות. לא ניתן למחוק."},
        {"update failed", false, nullptr, nullptr, "לא ניתן לעדכן את הטבלה. רענן את הטבלה ונסה שנית."},
        {"operation aborted", false, nullptr, nullptr, "הפעולה הופסקה."},
        {"conflicted with table reference constraint", false, nullptr, nullptr, "רשומת אב מכילה רשומות בנים"},
        {"cannot insert the value null into column", false, "23502", nullptr, "לא הוזנו כל שדות החובה"},
    };
    // Row order matters. "Digits_Only" is contained in both longer names and must come after them,
    // and exact case keeps "Pr_Digits_Only" from matching inside "Tpr_Digits_Only". Likewise
    // "Update failed, Rows Affected: 0" has its own text, while a count of 2 falls through to the
    // plain "update failed" row.
    for (const Row &r : rows) {
        if (has(r.pattern, r.exactCase))
            return QString::fromUtf8(r.hebrew);
        // State 23503 covers both directions of a foreign key, so the state alone cannot choose
        // the row. PostgreSQL's message begins with "insert or update" when the referenced row is
        // missing, and with "update or delete" when the row is still referenced.
        if (r.sqlState && sqlState == QLatin1String(r.sqlState)
            && (!r.stateMessage || lower.contains(QLatin1String(r.stateMessage))))
            return QString::fromUtf8(r.hebrew);
    }
    // From here on the patterns are compared with the lowercased text as they stand, so a capital
    // letter in one would keep it from ever matching.
    if (lower.contains(QLatin1String("ck_invalidchar_"))) {
        return QStringLiteral("לא ניתן להשתמש בתוים הבאים במפתח הרשומה:") + QLatin1Char('\n')
            + QStringLiteral("\\ / : * ? \" < > | _");
    }
    if (lower.contains(QLatin1String("key violation")))
        return QStringLiteral("רשומה כפולה");
    if (lower.contains(QLatin1String("dataset not in edit or insert mode")))
        return QStringLiteral("הטבלה אינה נמצאת במצב עריכה");
    if (lower.contains(QLatin1String("master has detail records. cannot delete or modify."))
        || lower.contains(QLatin1String("delete statement conflicted with column reference constraint")))
        return QStringLiteral("קיימות רשומות המקושרות לרשומה זאת.אין אפשרות לבצע את הפעולה");
    if (lower.contains(QLatin1String("cannot perform this operation on a closed dataset")))
        return QStringLiteral("הטבלה סגורה לא ניתן לבצע את הפעולה.");
    if (lower.contains(QLatin1String("cannot perform this operation on an empty dataset")))
        return QStringLiteral("לא קיימים נתונים למחיקה");
    // The field's name is what stands between the first two single quotes: "Field 'City' must have
    // a value" gives "city", in lower case because it is cut from the lowercased text.
    if (lower.contains(QLatin1String("must have a value")))
        return QStringLiteral("חלה חובת הזנה על שדה") + QLatin1Char(' ') + QLatin1Char('"')
            + token(lower, 2, QLatin1Char('\'')) + QLatin1Char('"');
    if (lower.contains(QLatin1String("is not a valid date and time")) || lower.contains(QLatin1String("is not a valid date"))
        || lower.contains(QLatin1String("is not a valid time")))
        return QStringLiteral("פורמט שגוי");
    if (lower.contains(QLatin1String("cannot modify a read-only dataset")))
        return QStringLiteral("לעיון בלבד, לא ניתן לעריכה");
    if (lower.startsWith(QLatin1String("field")) && lower.contains(QLatin1String("cannot be modified"))) {
        // Skips the five letters of "field". In "Field 'Sum' cannot be modified" the cut runs from
        // 5 to 12 and keeps " 'Sum' " with its spaces, which separate the name from the Hebrew
        // words around it. The cut is made in the original text to keep the name's capitals.
        const int from = 5;
        const int to = lower.indexOf(QLatin1String("cannot be modified"));
        return QStringLiteral("לא ניתן לעדכן") + t.mid(from, to - from) + QStringLiteral(". השדה לקריאה בלבד.");
    }
    // Has to follow the test for texts that begin with "field", which it would otherwise catch
    // without naming the field.
    if (lower.contains(QLatin1String("cannot be modified")))
        return QStringLiteral("לעיון בלבד, לא ניתן לעריכה");
    if (lower.contains(QLatin1String("is not a valid integer value")))
        return QStringLiteral("יש להזין מספר שלם בלבד");
    if (lower.contains(QLatin1String("is not a valid month")))
        return QStringLiteral("חודש לא חוקי");
    if (lower.contains(QLatin1String("is not a valid floating point value")))
        return QStringLiteral("יש להזין מספר בלבד");
    if (lower.contains(QLatin1String("invalid input value.  use escape key to abandon changes")))
        return QStringLiteral("ערך שגוי. לחץ ESC לביטול");
    if (lower.contains(QLatin1String("cannot focus a disabled or invisible window.")))
        return QStringLiteral("לא ניתן להציג את הטופס המבוקש.");
    // SQLSTATE class 08 holds the connection exceptions; the 57P0 codes include a server that is
    // shutting down or not yet accepting connections.
    if (lower.contains(QLatin1String("read failure.")) || lower.contains(QLatin1String("link failure."))
        || sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P0")))
        return QStringLiteral("לא קיים חיבור לבסיס הנתונים.");
    if (lower.contains(QLatin1String("151:")))
        return QStringLiteral("הודעת שרת נוק. ")
            + (lower.contains(QLatin1String("object not found")) ? QStringLiteral("הקובץ המבוקש אינו קיים.")
                                                                 : QStringLiteral("לא ניתן לבצע את הפעולה."));
    if (lower.contains(QLatin1String("10060:")))
        return QStringLiteral("לא נוצר חיבור לשרת נוק בפרק הזמן הקצוב.");
    if (lower.contains(QLatin1String("301:")))
        return QStringLiteral("לא קיים חיבור לאינטרנט.");
    if (lower.contains(QLatin1String("cannot be a zero-length string")))
        return QStringLiteral("קיימים שדות עם חובת הזנה.");
    if (lower.contains(QLatin1String("the changes you requested to the table were not successful because they "
                                     "would create duplicate values in the index")))
        return QStringLiteral("מפתח הרשומה קיים כבר.");
    if (lower.contains(QLatin1String("index value required")))
        return QStringLiteral("לא הוזן ערך מדד.");
    if (lower.contains(QLatin1String("would be truncated")) || sqlState == QLatin1String("22001"))
        return QStringLiteral("מספר התוים שהוזן גדול מהמקסימום המותר. נא למחוק תווים עודפים.");
    if (lower.contains(QLatin1String("pdoxusrs.net")))
        return QStringLiteral("יישום נוק נסגר באופן לא תקין. נא לסגור את *כל* יישומי נוק ולהכנס מחדש.");
    // An unrecognised text is replaced by this general refusal, so a new error needs a row or test
    // above to say more; AppException still shows its wording in the details.
    return kUnknown;
}

void ThrowShownRefusal(QString text)
{
    // Only the caller's text has its "_" replaced; the one in the prefix must stay, as it
    // separates the fields. "a_b" becomes "NukExc_a-b" and is shown as "a-b".
    throw NukError(QStringLiteral("NukExc_") + text.replace(QLatin1Char('_'), QLatin1Char('-')));
}

QString ErrorDetails(const QString &text, const QString &senderName)
{
    // The marker that tells a refusal's own text is for the translation,
    // not for the reader.
    QString t = text;
    t.remove(QStringLiteral("NUK_SHOW_MSG"));
    if (senderName.isEmpty())
        return t;
    return t + QLatin1Char('\r') + QStringLiteral("Name:") + senderName;
}

// Replaces the shower set before; an empty one sends messages to the log again.
void SetErrorShower(ErrorShower shower)
{
    g_shower = std::move(shower);
}

// An empty shower returns input errors to the path of ShowErrorWithDetails.
void SetInputErrorShower(ErrorShower shower)
{
    g_inputShower = std::move(shower);
}

bool IsInputError(const QString &text, const QString &sqlState)
{
    // Leading blanks would hide the prefixes tested next.
    const QString t = text.trimmed();
    if (t.contains(QLatin1String("NUK_SHOW_MSG")) || t.startsWith(QLatin1String("NukExc_"))
        || t.startsWith(QLatin1String("NoMdd_")) || t.left(4).toLower() == QLatin1String("nuk_"))
        return true;
    // Unique, not null, foreign key, check, too long, invalid text for the
    // column's type.
    static const QStringList states{QStringLiteral("23505"), QStringLiteral("23502"), QStringLiteral("23503"),
                                    QStringLiteral("23514"), QStringLiteral("22001"), QStringLiteral("22P02")};
    // A listed state is enough by itself, whatever the wording or language of the server's
    // message.
    if (states.contains(sqlState))
        return true;
    const QString lower = t.toLower();
    // These must be in lower case. The list is separate from the translation tests: an entry here
    // chooses the window but gives no Hebrew text, so a new input error may need adding in both
    // places.
    static const char *const patterns[] = {
        "must have a value", "is not a valid", "would be truncated", "cannot be a zero-length string",
        "invalid input value", "digits_only", "musthaveuniqueval", "wrong email format", "ck_invalidchar_",
        "key violation", "violation of primary key", "cannot modify a read-only dataset", "cannot be modified",
        "duplicate values in the index", "index value required", "cannot insert the value null",
        "reference constraint", "master has detail records"};
    for (const char *p : patterns)
        if (lower.contains(QLatin1String(p)))
            return true;
    // Anything unrecognised counts as a fault and goes to the error window.
    return false;
}

void ShowErrorWithDetails(const QString &message, const QString &details)
{
    if (g_shower)
        g_shower(message, details);
    else
        qWarning().noquote() << message << '\n' << details;
}

void AppException(const QString &senderName, const std::exception &error)
{
    // Has to stay ahead of the translation, which would make a visible message out of the abort.
    if (dynamic_cast<const NukAbort *>(&error))
        return;
    QString text;
    QString state;
    // For an exception of another type the state stays empty, and the tests below rest on its text
    // alone.
    if (const auto *nuk = dynamic_cast<const NukError *>(&error)) {
        text = nuk->message();
        state = nuk->sqlState();
    } else {
        text = QString::fromUtf8(error.what());
    }
    const QString message = TranslateErrorText(text, state);
    const QString details = ErrorDetails(text, senderName);
    // Judged on the raw text, because the translated message no longer holds the patterns.
    if (g_inputShower && IsInputError(text, state))
        g_inputShower(message, details);
    else
        ShowErrorWithDetails(message, details);
}
