#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>

// Small pure helpers on texts, lists, numbers and e-mail addresses that the
// whole system shares. None keeps state. Token numbers are 1-based; field
// lists are ';'-separated, SQL lists ','-separated, lines '\r'-separated.

// --- Tokens and lists --------------------------------------------------------

// The n-th token; the whole rest when no further separator follows; '' when
// there are fewer than n tokens.
QString GetToken(const QString &text, const QString &separator, int n);
// The text after the (n-1)-th separator ('' when there are fewer).
QString TokenRest(const QString &text, const QString &separator, int n);
// Number of separator occurrences + 1.
int TokenCount(const QString &text, QChar separator);
// True when item equals one of the ';' entries, scanning entries until the
// first empty one (case matters).
bool IsInSemicolonList(const QString &list, const QString &item);
// True when item equals, ignoring case, any whole ';' entry of the list.
bool IsInSemicolonListCI(const QString &item, const QString &list);
// True when one of the separator-delimited entries equals the value exactly.
bool IsTokenInList(const QString &value, const QString &list, const QString &separator);
// Scans from the end: a word after plusChar (and a leading word without
// prefix) goes to plusWords, a word after minusChar to minusWords; both lists
// are cleared first and filled in reverse order of appearance. Empty words
// are skipped.
void SplitPlusMinusWords(const QString &text, QChar plusChar, QChar minusChar, QStringList &plusWords,
                         QStringList &minusWords);
// Search conditions of the pick lists' search box: groups separated by "=="
// (empty ones skipped); in each group, split at "<>", the first part is a
// term the text must contain and every later part one it must not. Both
// sides compared in lower case; no terms at all matches.
bool MatchIncludeExclude(const QString &text, const QString &conditions);
// The words between occurrences of ch, last word first.
QStringList SplitByCharReverse(const QString &text, QChar ch);
// Lines joined with '\r'.
QString StringsToText(const QStringList &lines);
// One line per '\r'-separated token.
QStringList TextToStrings(const QString &text);
// One line per character.
QStringList StrToCharList(const QString &text);
// Leading blanks removed, runs of blanks collapsed, the first count words
// joined by one blank.
QString FirstWords(const QString &text, int count);
bool IntInArray(int value, std::initializer_list<int> values);
// Index of the first line that contains the text, letter case ignored; -1
// when none.
int IndexOfContaining(const QStringList &lines, const QString &text);

// --- Characters and cleaning -------------------------------------------------

// Leading '0' characters removed; after each removed zero at most 99
// characters are kept.
QString StripLeadingZeros(const QString &text);
// Leading and trailing blanks (character 32 only) removed.
QString TrimBlanks(const QString &text);
// Repeated ch removed from the left end (fromLeft) or the right end.
QString TrimChar(const QString &text, QChar ch, bool fromLeft);
// Padded with ch to length, on the left or the right; longer texts unchanged.
QString PadStr(const QString &text, QChar ch, int length, bool onLeft);
QString ReverseString(const QString &text);
int CountChar(QChar ch, const QString &text);
// Every occurrence removed, letters compared without case.
QString RemoveChar(QChar ch, const QString &text);
QString RemoveCommasSpaces(const QString &text);
// Every occurrence of oldText replaced, case-sensitive, left to right.
QString ReplaceText(const QString &text, const QString &oldText, const QString &newText);
// Every character below 32 or above 127 replaced by ch.
QString ReplaceControlAndHighChars(const QString &text, QChar ch);
// Every character below 32 removed.
QString RemoveControlChars(const QString &text);
// Every character below 32 becomes a blank.
QString ControlCharsToBlanks(const QString &text);
// Its text with each CR LF pair replaced by one blank; Null gives ''.
QString VarToOneLineStr(const QVariant &value);
// Each of < > : " / \ | ? * replaced by '@'.
QString SafeFileName(const QString &text);
// Each of < > : " / | ? * removed, and '\' too when alsoBackslash.
QString RemoveUnsafeFileChars(const QString &text, bool alsoBackslash = true);
// True when every character is '0'..'9' (an empty text counts as true).
bool IsAllDigits(const QString &text);
// A Hebrew letter (alef to tav).
bool IsHebrewChar(QChar ch);
bool HasNoHebrew(const QString &text);
// True when the text holds a Latin letter (A-Z, a-z): a code such as a
// supplier's item code "-AB1", never a number.
bool HasLatinLetter(const QString &text);
// The text as a right-to-left paragraph shows it with each code written as
// typed: a run of Latin letters, digits and - _ . / that holds a letter and
// would be reordered by the paragraph (it starts with a sign or a digit, or
// ends with a sign, as "-AB1", "1-AB", "AB1-") is wrapped in left-to-right
// isolates (U+2066 ... U+2069). Only for display: the stored text is kept.
QString IsolateCodes(const QString &text);
// A text that reads left to right (a path, an address) set apart in
// left-to-right isolates, to stand inside a message: in a right-to-left line
// it reads as written, a path's first slash on the left.
QString IsolateLeftToRight(const QString &text);
// A path set apart the same way, each separator held to the left-to-right
// order: a Hebrew folder followed by a folder or file whose name starts
// with a digit ("קבצי חוזים/12") would otherwise read as one right-to-left
// run, its slash at the wrong end.
QString IsolatePath(const QString &path);
// The integer, or 0 when the text is not a number.
int StrToIntSafe(const QString &text);
// StripLeadingZeros, then the integer; '' gives 0. Throws NukError on a text
// that is not a number.
int StrToIntSkipZeros(const QString &text);
// The integer of a text; throws NukError ("'x' is not a valid integer
// value") when it is not one.
int StrToIntStrict(const QString &text);
inline QString IfStr(bool condition, const QString &a, const QString &b) { return condition ? a : b; }
inline int IfInt(bool condition, int a, int b) { return condition ? a : b; }
inline double IfFloat(bool condition, double a, double b) { return condition ? a : b; }
inline QString BoolTo01(bool flag) { return flag ? QStringLiteral("1") : QStringLiteral("0"); }
// UTF-8 bytes, each UTF-16 unit on its own (surrogates encoded unit by unit).
QByteArray WideToUtf8(const QString &text);
// The text followed by '\r', '' for ''.
QString TextWithCR(const QString &text);
// The value, or the integer 0 when it is empty or Null.
QVariant VarOrZero(const QVariant &value);

// --- Hebrew keyboard and final letters ---------------------------------------

// Each character typed on the English layout becomes the Hebrew letter of the
// same key; 'q', 'w', upper case and others pass unchanged.
QString EngKeysToHeb(const QString &text);
// The inverse mapping.
QString HebToEngKeys(const QString &text);
// Final letters replaced by their normal forms.
QString NormalizeFinalLetters(const QString &text);
// True when the normalised, lower-cased text starts with the normalised,
// lower-cased prefix.
bool StartsTextHeb(const QString &text, const QString &prefix);

// --- Numbers -----------------------------------------------------------------

// The value rounded to the decimals, halves away from zero on the decimal
// value as written (1.005 gives 1.01), since it rounds money; exact over the
// whole range of amounts (1234567890123.455 gives 1234567890123.46).
double RoundTo(int decimals, double value);
// RoundTo, formatted with the workstation's thousands and decimal separators
// and the decimals, then MoveMinusToEnd ('1,234.50-').
QString FormatNumberRtl(int decimals, double value);
// A leading '-' moves to the end, for right-to-left display.
QString MoveMinusToEnd(const QString &text);
// Milliseconds since midnight.
qint64 TimeOfDayMs(const QDateTime &value);

// --- E-mail addresses --------------------------------------------------------

// The part between '<' and '>' when both are present, else the text; after
// "mailto:" (any case) the lower-cased rest instead.
QString EmailAddressOf(const QString &text);
// A normalised ','-separated list of plain addresses.
QString CleanEmailList(const QString &text);
// Line breaks (carriage return or line feed), blanks, non-breaking blanks and ';' become ',', other
// characters below 32 are dropped, runs of ',' become one and the ','s at
// both ends go.
QString NormalizeEmailList(const QString &text);
// Throws NukError "wrong email format" unless the address is empty or well
// formed.
void CheckEmailFormat(const QString &address);
