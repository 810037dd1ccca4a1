/*
 * Talks to the document server and supplies the helpers around it: settings, a temporary folder,
 * text and number conversions, dialog fitting and a start-up launcher. The server calls and the
 * digit scrambler form one chain: ServerDate supplies the day for BuildAppKey, and
 * RequestConnectionString posts that key with two scrambled texts. The answer it returns is still
 * scrambled and needs DescrambleDigitString. The number helpers end in StrToInt64Loose, which
 * throws NukError on text it cannot read. GetDmsTempDir is empty until InitDmsTempDir has run.
 */
#include "DmsLib.h"

#include "NukHttp.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextStream>
#include <QThread>
#include <QTimeZone>

#include <cmath>
#include <sys/stat.h>
#include <utime.h>

namespace {

const QString kDms = QStringLiteral("DMS");
QString g_dmsTempDir;

const QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// An existing folder is accepted too, since mkpath succeeds on it; the result says whether the
// path is a folder this user can write to.
bool makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, kPrivate);
    return QFileInfo(folder).isDir() && QFileInfo(folder).isWritable();
}

} // namespace

// --- Document-server calls ------------------------------------------------------

QDate ServerDate()
{
    // Takes the ten characters after the marker and splits them at "-" into year, month and day,
    // so a part "09" becomes 9. When the marker is missing or the parts make no valid date, the
    // server's whole answer becomes the error message.
    TNukHttp client;
    const QString answer = client.GetText(client.FWebSorvekUrl + QStringLiteral("/GetDateTime.html"));
    const QString marker = QStringLiteral("CONVERT(DATETIME,'");
    const int at = answer.indexOf(marker);
    const QString text = at < 0 ? QString() : answer.mid(at + marker.size(), 10);
    if (text.isEmpty())
        throw NukError(answer);
    const QDate date(int(StrToIntDigitsOnly(GetTokenBefore(text, QStringLiteral("-"), 1))),
                     int(StrToIntDigitsOnly(GetTokenBefore(text, QStringLiteral("-"), 2))),
                     int(StrToIntDigitsOnly(GetTokenBefore(text, QStringLiteral("-"), 3))));
    if (!date.isValid())
        throw NukError(answer);
    return date;
}

QString RequestConnectionString(const QString &first, const QString &second)
{
    // The key is built from the server's day, not the local clock's, which costs one more request
    // before the post.
    const QDate today = ServerDate();
    TNukHttp client;
    client.FRequest.clearFields();
    client.AddFormField(QStringLiteral("port1"), ScrambleDigitString(first));
    client.AddFormField(QStringLiteral("port2"), ScrambleDigitString(second));
    client.AddFormField(QStringLiteral("appkey"), BuildAppKey(today));
    const QString answer = client.PostForm(client.FWebSorvekUrl + QStringLiteral("/GetConnectionPost.Html"), false);
    // The first field before "_" must be OK; any other text is thrown as the error message. An
    // empty answer is not treated as an error here.
    if (GetTokenBefore(answer, QStringLiteral("_"), 1) != QLatin1String("OK") && !answer.isEmpty())
        throw NukError(answer);
    return GetTokenRest(answer, QStringLiteral("_"), 2);
}

// Any address other than the first server's leads to the first server, an unknown or empty one
// included.
QString OtherServer(const QString &address)
{
    return address == FirstDmsServer() ? SecondDmsServer() : FirstDmsServer();
}

// --- Digit scrambler -------------------------------------------------------------------
// Three digits per byte, the bytes in reverse order, each digit moved by a
// step that depends on its place. The document server undoes the same.

namespace {
// Steps run from 3 to 9 and repeat every seven places, so no digit keeps its value. Places are
// counted over the whole string, not within each group of three.
int digitStep(int place)
{
    return 3 + place % 7;
}
} // namespace

// Example: "A" is byte 65, written "065"; the steps 3, 4 and 5 turn it into "300". The padding to
// three digits matters because the way back cuts the text into threes, and the unsigned cast keeps
// bytes from 128 up from turning negative.
QString ScrambleDigitString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QString digits;
    for (int i = bytes.size() - 1; i >= 0; --i)
        digits += QStringLiteral("%1").arg(int(static_cast<unsigned char>(bytes.at(i))), 3, 10, QLatin1Char('0'));
    for (int i = 0; i < digits.size(); ++i)
        digits[i] = QChar(u'0' + (digits.at(i).unicode() - u'0' + digitStep(i)) % 10);
    return digits;
}

// Reverses ScrambleDigitString: "300" becomes "065", which is byte 65, "A". Empty input gives an
// empty string; a length that is not a multiple of three, a character outside 0-9 or a group above
// 255 throws.
QString DescrambleDigitString(const QString &digits)
{
    const QString bad = QStringLiteral("Invalid scrambled text");
    if (digits.size() % 3 != 0)
        throw NukError(bad);
    QString plain = digits;
    for (int i = 0; i < plain.size(); ++i) {
        const QChar c = plain.at(i);
        if (c < u'0' || c > u'9')
            throw NukError(bad);
        // The 10 is added before the step is taken off so that the remainder cannot be negative: 0
        // with step 4 gives 6.
        plain[i] = QChar(u'0' + (c.unicode() - u'0' + 10 - digitStep(i)) % 10);
    }
    QByteArray bytes;
    // The groups are read from the end because the scrambler wrote the last byte first.
    for (int i = plain.size() - 3; i >= 0; i -= 3) {
        const int value = plain.mid(i, 3).toInt();
        if (value > 255)
            throw NukError(bad);
        bytes += char(value);
    }
    return QString::fromUtf8(bytes);
}

// Six characters in the pattern lower case, upper case, digit, twice over, such as "kQ4bZ7"; they
// make keys built on the same day differ.
QString RandomAppKeyText()
{
    QRandomGenerator *random = QRandomGenerator::global();
    QString text;
    for (int i = 0; i < 2; ++i) {
        text += QChar(u'a' + random->bounded(26));
        text += QChar(u'A' + random->bounded(26));
        text += QChar(u'0' + random->bounded(10));
    }
    return text;
}

// The day after the base date is 1, and earlier dates come out negative.
int DayNumber(const QDate &date)
{
    return int(QDate(1899, 12, 30).daysTo(date));
}

// With a five-digit day number the plain text has 6 + 1 + 5 + 1 = 13 characters, so the key has 39
// digits.
QString BuildAppKey(const QDate &date)
{
    return ScrambleDigitString(RandomAppKeyText() + QLatin1Char('\t') + QString::number(DayNumber(date)) + QLatin1Char('\t'));
}

QString ScrambleWithDateStamp(const QString &first, const QString &second)
{
    // The stamp is the UTC day moved by this setting, so an offset of -1 stamps the day before.
    const int offset = NukSettings::defaultValue(kDms, QStringLiteral("DateStampDayOffset"), 0).toInt();
    const QString day = QString::number(DayNumber(QDateTime::currentDateTimeUtc().date()) + offset);
    const QString tab = QStringLiteral("\t");
    // The day is the middle field in both forms. With a second text, that one goes to the front
    // and the first moves behind the day; without it, the last field stays empty.
    if (second.isEmpty())
        return ScrambleDigitString(first + tab + day + tab);
    return ScrambleDigitString(second + tab + day + tab + first);
}

// --- Settings --------------------------------------------------------------------------

QString ReadDmsRegistryValue(const QString &name)
{
    return NukSettings::value(kDms, name).toString();
}

void WriteDmsRegistryValue(const QString &name, const QString &value)
{
    NukSettings::setValue(kDms, name, value);
}

QString ReadRegistryString(const QString &key, const QString &name)
{
    return NukSettings::value(key, name).toString();
}

void WriteRegistryString(const QString &key, const QString &name, const QString &value)
{
    NukSettings::setValue(key, name, value);
}

// Only the exact text "1" counts; a missing value means no.
bool IsOldOffice()
{
    return ReadDmsRegistryValue(QStringLiteral("IsOldOffice")) == QLatin1String("1");
}

namespace {
// The key joins the program's file name, the window's object name and the grid's object name.
// Renaming one of them leaves widths saved earlier unread, and two grids that share all three
// share their widths.
QString gridKey(QTableWidget *grid)
{
    const QWidget *form = grid->window();
    return QStringLiteral("StringGrids/ColumnsWith/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName()
           + QLatin1Char('/') + (form ? form->objectName() : QString()) + QLatin1Char('/') + grid->objectName();
}
} // namespace

// Widths are stored by column position, not by heading, so after columns are reordered a width
// goes to whatever stands at that place.
void SaveStringGridWidths(QTableWidget *grid)
{
    for (int c = 0; c < grid->columnCount(); ++c)
        NukSettings::setValue(kDms, gridKey(grid) + QLatin1Char('/') + QString::number(c), grid->columnWidth(c));
}

void RestoreStringGridWidths(QTableWidget *grid)
{
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QVariant width = NukSettings::value(kDms, gridKey(grid) + QLatin1Char('/') + QString::number(c));
        // A column without a stored width keeps the one it has.
        if (width.isValid())
            grid->setColumnWidth(c, width.toInt());
    }
}

// Works on the grid's key, one level above the per-column entries; the widths on screen stay as
// they are.
void ResetStringGridWidths(QTableWidget *grid)
{
    NukSettings::remove(kDms, gridKey(grid));
}

void ClearStringGrid(QTableWidget *grid)
{
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(0);
}

// --- Temporary folder ---------------------------------------------------------------------

void InitDmsTempDir()
{
    // Leaves an empty TempDir entry in the settings when there was none; an empty value counts as
    // not set further down.
    if (NukSettings::value(kDms, QStringLiteral("TempDir")).isNull())
        NukSettings::setValue(kDms, QStringLiteral("TempDir"), QString());
    const QString setting = ReadDmsRegistryValue(QStringLiteral("TempDir")).trimmed();
    // The program's own folder serves a portable installation that its
    // users may write; each user then gets a private folder of their own.
    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // A writable program folder wins over the TempDir setting, which is looked at only when this
    // branch does not return. Without an application object programDir is empty and the branch is
    // skipped.
    if (!programDir.isEmpty() && QFileInfo(programDir).isWritable()) {
        const QString base = programDir + QStringLiteral("/TMP/");
        if (QDir().mkpath(base)) {
            const QString user = GetWindowsUserName();
            // Without a user name the folder would be the same "TMP_" for everyone, so that case
            // goes on to the fallback.
            if (!user.isEmpty() && makePrivateFolder(base + QStringLiteral("TMP_") + user)) {
                g_dmsTempDir = base + QStringLiteral("TMP_") + user + QLatin1Char('/');
                return;
            }
        }
    }
    // Never the shared temporary folder: the user's own setting, else the
    // user's private runtime folder.
    QString fallback = setting;
    if (fallback.isEmpty()) {
        fallback = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (fallback.isEmpty())
            fallback = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    }
    g_dmsTempDir = AddBackslash(fallback) + QStringLiteral("TmpDms/");
    makePrivateFolder(g_dmsTempDir);
}

QString GetDmsTempDir()
{
    return g_dmsTempDir;
}

// A folder that already exists is a success, and missing parent folders are created as well.
void ForceDirectoryOrRaise(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw NukError(QStringLiteral("Can't create directory: ") + folder);
}

QString UniqueAsideName(const QString &path)
{
    // The date-time as the number of days since 30 December 1899.
    const QDateTime now = QDateTime::currentDateTime();
    // The time of day is a fraction of 86400000 ms, so noon adds 0.5. Eight decimals are finer
    // than one millisecond.
    const double days = DayNumber(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
    const QString suffix = QLatin1Char('_') + QString::number(days, 'f', 8);
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int sep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':')));
    // A dot before the last separator belongs to a folder name, so "a.b/c" gets the suffix at its
    // end, while "a/b.txt" gets it between "b" and ".txt".
    if (dot < 0 || dot < sep)
        return path + suffix;
    return path.left(dot) + suffix + path.mid(dot);
}

// Renaming is tried only when deleting fails. A missing path or a folder is left alone without an
// error; a file still there at the end throws.
void DeleteOrRename(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() && !QFile::remove(path))
        QFile::rename(path, UniqueAsideName(path));
    // A new QFileInfo is needed because the first one may still hold the state from before the
    // delete.
    if (QFileInfo(path).isFile())
        throw NukError(QStringLiteral("Can't delete file: ") + path);
}

void SetFileTimesToNow(const QString &path)
{
    // A null time argument makes utime set both the access and the modification time to the
    // current time.
    if (utime(QFile::encodeName(path).constData(), nullptr) != 0)
        throw NukError(path + QStringLiteral(" - ") + QString::fromLocal8Bit(strerror(errno)));
}

// --- Text helpers ---------------------------------------------------------------------------

QString GetTokenBefore(const QString &text, const QString &separator, int n)
{
    // The section call cuts at the next separator, so the result holds none, whatever GetToken
    // returns.
    return GetToken(text, separator, n).section(separator, 0, 0);
}

QString GetTokenRest(const QString &text, const QString &separator, int n)
{
    return TokenRest(text, separator, n);
}

// Adds to the list without clearing it, and a duplicate is also one that was there before the
// call. Empty fields are kept, so an empty text adds one empty entry.
void SplitToStringList(const QString &text, const QString &separator, QStringList &list, bool skipDuplicates)
{
    for (const QString &field : text.split(separator)) {
        if (skipDuplicates && list.contains(field))
            continue;
        list << field;
    }
}

// Meant for a whole address: characters such as "/", "?", "&" and "=" stay as they are. The
// percent sign is encoded too, so text encoded before is encoded twice: "%20" becomes "%2520".
QString UrlEncode(const QString &url)
{
    QString out;
    for (const QChar c : url) {
        switch (c.unicode()) {
        case '%': out += QStringLiteral("%25"); break;
        case ' ': out += QStringLiteral("%20"); break;
        case '\'': out += QStringLiteral("%27"); break;
        case '"': out += QStringLiteral("%22"); break;
        case '+': out += QStringLiteral("%2B"); break;
        case '\t': out += QStringLiteral("%09"); break;
        default:
            if (c.unicode() < 0x80) {
                out += c;
            } else {
                // One escape for each UTF-8 byte: "é" is C3 A9 and becomes "%C3%A9". In "%%1" the
                // first percent sign stays and "%1" is the place for the number.
                for (const char b : QString(c).toUtf8())
                    out += QStringLiteral("%%1").arg(int(static_cast<unsigned char>(b)), 2, 16, QLatin1Char('0')).toUpper();
            }
        }
    }
    return out;
}

// For a single value, not a whole address: "&", "=" and "/" are encoded here as well, unlike in
// UrlEncode.
QString UrlEncodeQueryValue(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QString TrimSpaces(const QString &text)
{
    return TrimBlanks(text);
}

QString TrimCommas(const QString &text)
{
    return TrimChar(TrimChar(text, QLatin1Char(','), true), QLatin1Char(','), false);
}

QString TrimCharFrom(const QString &text, QChar ch, bool fromLeft)
{
    return TrimChar(text, ch, fromLeft);
}

// Works on characters, not bytes: each U+200F, the right-to-left mark, is removed.
QString RemoveByte254(const QString &text)
{
    QString out = text;
    out.remove(QChar(0x200F));
    return out;
}

// Commas are dropped wherever they stand, so "1,234" gives 1234. With a point the number is
// rounded, halves away from zero: "2.5" gives 3 and "-2.5" gives -3. Empty text is 0, but text of
// blanks alone throws.
qint64 StrToInt64Loose(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QString t = text;
    t.remove(QLatin1Char(','));
    bool ok = false;
    if (t.contains(QLatin1Char('.'))) {
        const double d = t.trimmed().toDouble(&ok);
        if (ok)
            return qint64(std::llround(d));
    } else {
        const qint64 n = t.trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    throw NukError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// Strips leading zeros, so "007" gives 7 and "000" or empty text gives 0. The rest may be whatever
// StrToInt64Loose takes, signs and commas included.
qint64 StrToIntDigitsOnly(const QString &text)
{
    QString t = text;
    while (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    if (t.isEmpty())
        t = QStringLiteral("0");
    return StrToInt64Loose(t);
}

qint64 StrToIntNoLeadingZeros(const QString &text)
{
    // Blanks go before zeros, as zeros behind a blank would otherwise stay. Text of spaces alone
    // ends as 0 here, where StrToInt64Loose would throw.
    QString t = text;
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    while (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    return StrToIntDigitsOnly(t);
}

// Empty text and text that does not fit the pattern both give an invalid date; unlike the number
// helpers, this one does not throw.
QDate StrToDateOrZero(const QString &text)
{
    if (text.isEmpty())
        return QDate();
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
}

// Tests characters, not the form of the number: a sign may stand only in front, and points are
// accepted at each place.
bool IsNumberText(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (!first.isDigit() && first != u'+' && first != u'-' && first != u'.')
        return false;
    for (int i = 1; i < text.size(); ++i)
        if (!(text.at(i) >= u'0' && text.at(i) <= u'9') && text.at(i) != u'.')
            return false;
    return true;
}

bool IsNumberTextIgnoringCommas(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    return IsNumberText(t);
}

// The folder part stays and only the last extension goes: "x/y.tar.gz" gives "x/y.tar". A dot in a
// folder name does not count.
QString FileNameWithoutExt(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int sep = path.lastIndexOf(QLatin1Char('/'));
    return dot > sep ? path.left(dot) : path;
}

bool IsWebAddressName(const QString &fileName)
{
    return TrimBlanks(fileName).toLower().contains(QLatin1String("//"));
}

// Quotes, slashes and backslashes take the default branch and stand for themselves. A single
// backslash at the end throws.
QString JsonUnescape(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i + 1 >= text.size())
            throw NukError(QStringLiteral("Unexpected end of string"));
        const QChar n = text.at(++i);
        switch (n.unicode()) {
        case 'b': out += QChar(8); break;
        case 'f': out += QChar(12); break;
        case 'n': out += QChar(10); break;
        case 'r': out += QChar(13); break;
        case 't': out += QChar(9); break;
        case 'u': {
            bool ok = false;
            const int code = text.mid(i + 1, 4).toInt(&ok, 16);
            // Four hex digits make one UTF-16 unit, so a surrogate pair written as two escapes
            // joins up in the output. Otherwise just the "u" is kept and the characters after it
            // are read as usual.
            if (ok && text.mid(i + 1, 4).size() == 4) {
                out += QChar(code);
                i += 4;
            } else {
                out += QLatin1Char('u');
            }
            break;
        }
        default: out += n;
        }
    }
    return out;
}

QDateTime LocalToUtc(const QDateTime &local)
{
    QDateTime t = local;
    // Keeps the clock reading and only changes the zone it is read in: 12:00 on a system two hours
    // ahead of UTC becomes 10:00 UTC, whatever zone the argument carried.
    t.setTimeZone(QTimeZone::systemTimeZone());
    return t.toUTC();
}

QString GetWindowsUserName()
{
    return WinUserName();
}

// Hebrew letters lie from 0x80 to 0x9A in the DOS code page, and their UTF-8 form is D7 90 to D7
// AA. Adding 0x10 gives the second byte: 0x80 becomes D7 90, the letter alef.
QByteArray DosHebrewToUtf8(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            out += char(0xD7);
            out += char((b + 0x10) & 0xFF);
        } else {
            out += c;
        }
    }
    return out;
}

// --- Dialog helpers ----------------------------------------------------------------------------

void ShowWideMessage(const QString &text)
{
    // Before the windows exist (the launcher at start-up) there is no box
    // to show it in.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // The "%s" format keeps percent signs in the text from being read as format codes.
        qWarning("%s", qPrintable(text));
        return;
    }
    ShowMsg(text);
}

// The first text is ignored; the result is the Hebrew one whatever language is set.
QString ChooseByLanguage(const QString &, const QString &hebrew)
{
    return hebrew;
}

namespace {
void growToChildren(QWidget *parent, QWidget *inside, int &right, int &bottom)
{
    for (QWidget *child : inside->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // isVisibleTo also works before the form is shown. A hidden child is skipped together with
        // everything inside it.
        if (!child->isVisibleTo(parent) || child->isWindow())
            continue;
        const QRect r(child->mapTo(parent, QPoint(0, 0)), child->size());
        // QRect's right edge is the last pixel inside, hence the 1: a child at 10 with width 100
        // has right 109 and needs 110.
        right = std::max(right, r.right() + 1);
        bottom = std::max(bottom, r.bottom() + 1);
        growToChildren(parent, child, right, bottom);
    }
}
} // namespace

// Only enlarges the form, leaving 5 pixels beyond the outermost control.
void FitFormToControls(QWidget *form)
{
    int right = 0;
    int bottom = 0;
    growToChildren(form, form, right, bottom);
    form->resize(std::max(form->width(), right + 5), std::max(form->height(), bottom + 5));
}

void FitMemoDialog(QWidget *form, QWidget *memo, QWidget *button)
{
    // The left margin is repeated on the right: a memo at 8 with width 400 needs 416. The width
    // only grows, while the height is set to end 5 pixels below the button and may shrink.
    const int width = memo->width() + 2 * memo->x();
    if (form->width() < width)
        form->resize(width, form->height());
    form->resize(form->width(), button->geometry().bottom() + 1 + 5);
}

// A test of position alone: a control that is hidden or covered by another window can also give
// true.
bool IsMouseOverControl(QWidget *control)
{
    return control->rect().contains(control->mapFromGlobal(QCursor::pos()));
}

// --- Start-up -----------------------------------------------------------------------------------

bool SetupIniAsksLocalCopy(const QString &setupIniPath)
{
    QFile file(setupIniPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    QStringList lines;
    while (lines.size() < 3 && !in.atEnd())
        lines << in.readLine();
    // Filled up to three lines, so that reading the third is valid for a shorter file.
    while (lines.size() < 3)
        lines << QString();
    const QString third = lines.at(2);
    // The flag is all that follows the first colon, or the first "=" when there is no colon or
    // nothing behind it. Both "x:1" and "x=1" give "1"; a trailing blank makes it fail.
    QString flag = third.section(QLatin1Char(':'), 1);
    if (!third.contains(QLatin1Char(':')) || flag.isEmpty())
        flag = third.contains(QLatin1Char('=')) ? third.section(QLatin1Char('='), 1) : QString();
    return flag == QLatin1String("1");
}

// True means the program was started, not that it succeeded: with wait the exit code is not looked
// at, and without wait the call returns at once.
bool ShellExecuteAndWait(const QString &program, const QStringList &arguments, bool wait)
{
    if (!wait) {
        if (QProcess::startDetached(program, arguments))
            return true;
        ShowWideMessage(program + QStringLiteral(" - ") + LangText("The program could not be started", "לא ניתן להפעיל את התוכנית"));
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        ShowWideMessage(program + QStringLiteral(" - ") + process.errorString());
        return false;
    }
    // Events are handled between waits of at most 50 ms so the windows stay alive; the user can
    // therefore start other actions before this call returns.
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        process.waitForFinished(50);
    }
    return true;
}

// True means a local copy was started with the same arguments; when it returns false, no copy is
// running from this call.
bool RunSetupIniLauncher()
{
    if (!SetupIniAsksLocalCopy(QDir::currentPath() + QStringLiteral("/Setup.ini")))
        return false;
    // The user's private runtime folder: no other user can place a program there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return false;
    const QString local = AddBackslash(runtime) + QStringLiteral("NukLocal/");
    // The copy stops here. It inherits the current directory and would find the same Setup.ini, so
    // without this test it would launch itself again.
    if (AddBackslash(QCoreApplication::applicationDirPath()) == local)
        return false;
    makePrivateFolder(local);
    const QString program = QCoreApplication::applicationFilePath();
    const QString copy = local + QFileInfo(program).fileName();
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(copy);
    QFile::copy(program, copy);
    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own path, which the new process gets by itself.
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return ShellExecuteAndWait(copy, arguments, false);
}
