#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QWidget;
class QTableWidget;

// Support library of the document-server client and the shared dialogs:
// the calls to the document server other parts make, the "DMS" settings,
// the client's private temporary folder, text helpers, the program's digit
// scrambler, a few layout helpers and the run-local-copy launcher.

// --- Document-server calls (each makes a TNukHttp and frees it) ------------

// The server's date, read from "/GetDateTime.html" of the web-Sorvek page:
// the ten characters after "CONVERT(DATETIME,'" as yyyy-mm-dd. An answer
// without a date after the marker is raised as it stands.
QDate ServerDate();
// Posts "port1", "port2" (each scrambled) and "appkey" to
// "/GetConnectionPost.Html"; the answer after its first "_" when the first
// field is "OK". A refusal is raised as the answer's text; the result is
// still scrambled (see DmsConnectionTextSource).
QString RequestConnectionString(const QString &first, const QString &second);
// The other of the two document servers.
QString OtherServer(const QString &address);

// --- The program's digit scrambler -------------------------------------------

// Every UTF-8 byte of the text as three decimal digits, arranged in the
// program's own order; DescrambleDigitString reverses it and throws
// NukError on a text that no scrambling made.
QString ScrambleDigitString(const QString &text);
QString DescrambleDigitString(const QString &digits);
// Six characters: twice a lower-case letter, an upper-case letter, a digit.
QString RandomAppKeyText();
// Days since 30 December 1899.
int DayNumber(const QDate &date);
// The random text, tab, the date's day number, tab, scrambled.
QString BuildAppKey(const QDate &date);
// second, tab, day number, tab, first (when second is empty: first, tab,
// day number, tab), scrambled; the day is today's in universal time moved
// by the shipped day offset.
QString ScrambleWithDateStamp(const QString &first, const QString &second);

// --- Settings under "DMS" ------------------------------------------------------

QString ReadDmsRegistryValue(const QString &name);
void WriteDmsRegistryValue(const QString &name, const QString &value);
QString ReadRegistryString(const QString &key, const QString &name);
void WriteRegistryString(const QString &key, const QString &name, const QString &value);
bool IsOldOffice();
// Column widths of a plain table widget, kept per program, form and grid
// under "DMS/StringGrids/ColumnsWith".
void SaveStringGridWidths(QTableWidget *grid);
void RestoreStringGridWidths(QTableWidget *grid);
void ResetStringGridWidths(QTableWidget *grid);
void ClearStringGrid(QTableWidget *grid);

// --- The temporary folder -------------------------------------------------------

// Chooses the client's temporary folder (with a trailing "/") and makes it:
// "TMP/TMP_<user>/" in the program's folder when that folder is writable,
// else the "TempDir" setting + "TmpDms/" when set, else "TmpDms/" in the
// user's private runtime folder. Every folder made is private to the user.
void InitDmsTempDir();
QString GetDmsTempDir();
// Makes the folder and its parents; throws "Can't create directory: ".
void ForceDirectoryOrRaise(const QString &folder);
// Removes the file; one that cannot go is moved aside (UniqueAsideName);
// throws "Can't delete file: " when a file still lies at the path.
void DeleteOrRename(const QString &path);
// The path with "_" and the current date-time as a number before the
// extension (appended when the name has none).
QString UniqueAsideName(const QString &path);
// Access and write times to now; throws NukError when that fails.
void SetFileTimesToNow(const QString &path);

// --- Text helpers -------------------------------------------------------------------

// The n-th (1-based) "_"-style field, and the text from it on.
QString GetTokenBefore(const QString &text, const QString &separator, int n);
QString GetTokenRest(const QString &text, const QString &separator, int n);
// Appends each field (optionally skipping ones already listed).
void SplitToStringList(const QString &text, const QString &separator, QStringList &list, bool skipDuplicates);
// A whole URL made safe to send: "%" first, then blank, "'", double quote,
// "+", tab, and every non-ASCII character (as its UTF-8 bytes) percent-
// encoded. The URL's structure ("/", "?", "&", "=") is kept.
QString UrlEncode(const QString &url);
// One query value: everything but letters, digits and "-._~" percent-
// encoded as UTF-8, "&", "#", "?", "=" and "%" among them. A URL built with
// it goes to GetTextEx with encoding off.
QString UrlEncodeQueryValue(const QString &value);
QString TrimSpaces(const QString &text);
QString TrimCommas(const QString &text);
QString TrimCharFrom(const QString &text, QChar ch, bool fromLeft);
// Removes the right-to-left mark (byte 254 of the Hebrew Windows page).
QString RemoveByte254(const QString &text);
// '' → 0; with "." the commas go and the number is rounded; else the commas
// go and it reads as an integer. Throws NukError on other text.
qint64 StrToInt64Loose(const QString &text);
qint64 StrToIntDigitsOnly(const QString &text);
qint64 StrToIntNoLeadingZeros(const QString &text);
QDate StrToDateOrZero(const QString &text);
bool IsNumberText(const QString &text);
bool IsNumberTextIgnoringCommas(const QString &text);
QString FileNameWithoutExt(const QString &path);
// The name, trimmed and lower-cased, holds "//".
bool IsWebAddressName(const QString &fileName);
// Backslash escapes of a JSON string; throws "Unexpected end of string".
QString JsonUnescape(const QString &text);
QDateTime LocalToUtc(const QDateTime &local);
QString GetWindowsUserName();
// DOS Hebrew (code page 862) letters as UTF-8: each byte from 0x80 becomes
// 0xD7 and the byte + 0x10.
QByteArray DosHebrewToUtf8(const QByteArray &text);

// --- Dialog helpers -------------------------------------------------------------------

void ShowWideMessage(const QString &text);
// The Hebrew text (the library's language never changes).
QString ChooseByLanguage(const QString &english, const QString &hebrew);
// Grows the window to hold its visible controls plus 5 pixels.
void FitFormToControls(QWidget *form);
// Widens the window to the memo plus twice its left margin, and makes it 5
// pixels taller than the button's bottom.
void FitMemoDialog(QWidget *form, QWidget *memo, QWidget *button);
bool IsMouseOverControl(QWidget *control);

// --- Start-up -------------------------------------------------------------------------

// The flag of "Setup.ini": the third line after its first ":" (or "="
// when that gives nothing) is exactly "1".
bool SetupIniAsksLocalCopy(const QString &setupIniPath);
// Runs a program with its arguments (no shell); waits when asked, keeping
// the user interface alive. False (after a message) when it cannot start.
bool ShellExecuteAndWait(const QString &program, const QStringList &arguments, bool wait);
// When "Setup.ini" of the current folder asks for it and the program does
// not already run from there: copies the program into the user's private
// runtime folder, starts the copy with the same parameters and answers
// true (the caller then ends at once).
bool RunSetupIniLauncher();
