/*
 * Talks to the document server over HTTP: it picks one of two servers, builds the request URLs
 * from that choice, and sends text requests, forms, JSON, uploads and downloads. The chosen
 * server, login and flags sit in one process-wide state, so later clients reuse the choice the
 * first one made. Requests of the client pass through DoRequest, which sets time limits and
 * withholds the login where it is not wanted; the answer is then split into lines and its status
 * code turned into a NukError. An answer saying that the server was replaced triggers a new server
 * check and one repeat on the other server. Downloads are written beside their target and put in
 * place only when complete, then unpacked when asked.
 */
#include "NukHttp.h"

#include "DmsLib.h"
#include "NukCompress.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

const QString kDms = QStringLiteral("DMS");
// AnswerOrSwitch compares the start of an answer with this text and also throws it, so it has to
// match the server's wording exactly.
const QString kReplaced = QStringLiteral("NUK active server has been replaced.");
constexpr int kMaxRedirects = 5;

// The shared state with a flag telling whether it was filled from the settings; clearing the flag
// alone is enough to have DmsServer build the state anew.
struct StateSlot
{
    DmsServerState state;
    bool loaded = false;
};

// A static inside a function is built at its first use, so the state does not depend on the order
// in which global objects are constructed.
StateSlot &slot()
{
    static StateSlot s;
    return s;
}

// Trimming makes a setting of blanks count as empty, which is what callers test to see whether a
// server, proxy or base address is configured.
QString dmsSetting(const QString &key)
{
    return NukSettings::value(kDms, key).toString().trimmed();
}

// The first occurrence of what, ignoring case, replaced by with.
QString replaceFirstCI(const QString &text, const QString &what, const QString &with)
{
    // An empty search text is found at position 0, so without this test the replacement would be
    // put in front of the text.
    if (what.isEmpty())
        return text;
    const int at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    return text.left(at) + with + text.mid(at + what.size());
}

// Case counts here, in step with the case-sensitive contains test that SwapServerInUrl makes
// before it calls this.
QString replaceFirst(const QString &text, const QString &what, const QString &with)
{
    if (what.isEmpty())
        return text;
    const int at = text.indexOf(what);
    if (at < 0)
        return text;
    return text.left(at) + with + text.mid(at + what.size());
}

// The value of a form field: every byte of its UTF-8 form outside the
// printable ASCII range, the quote characters and the URL's own delimiters
// percent-encoded with upper-case digits.
QByteArray encodeUrlElement(const QString &value)
{
    static const QByteArray special = QByteArrayLiteral("\"`#%&+/:;<=>?@[\\]^_{|}~");
    QByteArray out;
    for (const char c : value.toUtf8()) {
        // The unsigned value is needed because bytes from 0x80 up may be negative as char and
        // would then pass for control characters. A blank becomes "%20", not "+"; "a b&c" gives
        // "a%20b%26c", and a tab gives "%09" because the digits are padded to two.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || special.contains(c))
            out += '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

// The address used while choosing a server, when FScriptsUrl has not been built yet.
QString scriptsTemplate(const QString &server, bool https)
{
    return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + server
           + QStringLiteral("/scripts/DmsServer16.dll");
}

// The overall time limit of a kind of request in milliseconds, from its
// setting in seconds.
int timeLimitMs(const QString &key, double fallbackSeconds)
{
    bool ok = false;
    double seconds = NukSettings::value(kDms, key, fallbackSeconds).toDouble(&ok);
    // Text that is no number, zero, a negative value and NaN all fall back to the default; the
    // negated comparison is what catches NaN.
    if (!ok || !(seconds > 0))
        seconds = fallbackSeconds;
    // The cap is applied while the value is still a double, since converting one beyond the int
    // range is undefined. A setting of 3600 gives 3600000.
    return int(std::min(seconds * 1000, double(std::numeric_limits<int>::max())));
}

// Restores the client's time-out on every way out of an operation.
struct TimeoutAfter
{
    HttpClient &client;
    int value;
    ~TimeoutAfter() { client.timeout = value; }
};

} // namespace

// Fills the state at the first call and returns the same object afterwards. The caller gets a
// reference, so a change made through it is seen by each client in the process.
DmsServerState &DmsServer()
{
    StateSlot &s = slot();
    if (!s.loaded) {
        s.loaded = true;
        s.state = DmsServerState();
        s.state.ActiveServer = FirstDmsServer();
        // A login name is the administrator's to set; the password lives in
        // the keyring (the shipped defaults may hold one for a fresh install).
        s.state.ServerUserName = NukSettings::systemValue(kDms, QStringLiteral("ServerUserName")).toString();
        // The keyring's password wins; the system setting is used only when the keyring holds
        // none.
        s.state.ServerPassword = SecretStore::instance()
                                     .read(QStringLiteral("DMS/ServerPassword"))
                                     .value_or(NukSettings::systemValue(kDms, QStringLiteral("ServerPassword")).toString());
    }
    return s.state;
}

// Forgets the server choice together with the rest of the state and reloads it at once; the next
// client built then chooses a server again unless one is forced.
void ResetDmsServerState()
{
    slot().loaded = false;
    DmsServer();
}

bool IsOffline()
{
    // Before a choice was made the answer is false, which lets ChooseServer send its own probes
    // through DoRequest. Only a finished choice without a reachable server counts as offline.
    const DmsServerState &s = DmsServer();
    return s.ServerChosen && !s.InternetAvailable;
}

QString FirstDmsServer()
{
    return dmsSetting(QStringLiteral("FirstServer"));
}

QString SecondDmsServer()
{
    return dmsSetting(QStringLiteral("SecondServer"));
}

bool IsCadApiUrl(const QString &url)
{
    const QString base = dmsSetting(QStringLiteral("CadApiBase"));
    // Each URL starts with an empty text, so without the first test an unset base would make every
    // address count as one of this service.
    return !base.isEmpty() && url.startsWith(base);
}

// Turns a URL on the first server into one on the second, and the other way round. Only the first
// occurrence changes, and a URL naming neither server comes back as it was.
QString SwapServerInUrl(const QString &url)
{
    const QString first = FirstDmsServer();
    const QString second = SecondDmsServer();
    if (!first.isEmpty() && url.contains(first))
        return replaceFirst(url, first, second);
    return replaceFirst(url, second, first);
}

// --- Construction -------------------------------------------------------------

TNukHttp::TNukHttp(QObject *owner) : FOwner(owner)
{
    FCompress = std::make_unique<TNukCompress>();
    FRequest.headerLines.clear();
    // The proxy settings come before the server choice for two reasons: the probes must already go
    // through the proxy, and this call may fill ForcedServer, which the next lines test.
    ReadProxySettings();
    DmsServerState &s = DmsServer();
    // A forced server counts as chosen without a probe. Otherwise only the first client probes;
    // later ones find ServerChosen set and go straight to building their URLs.
    FUseForcedServer = !s.ForcedServer.isEmpty();
    if (FUseForcedServer)
        s.ServerChosen = true;
    else if (!s.ServerChosen)
        ChooseServer();
    // Offline, the URLs and the login stay unset, and DoRequest refuses to send. The login is set
    // only after the choice, so the probes of ChooseServer go out without it.
    if (!IsOffline()) {
        BuildServerUrls();
        timeout = 3000;
        userName = s.ServerUserName;
        password = s.ServerPassword;
    }
}

TNukHttp::~TNukHttp() = default;

void TNukHttp::ReadProxySettings()
{
    DmsServerState &s = DmsServer();
    const QString forced = dmsSetting(QStringLiteral("ForceServer"));
    // Only a non-empty setting is taken over, so a forced server already in the shared state is
    // not wiped by an empty one.
    if (!forced.isEmpty())
        s.ForcedServer = forced;
    const QVariant enable = NukSettings::value(kDms, QStringLiteral("ProxyEnable"));
    // A missing "ProxyEnable" marks a first run: the defaults are written so that the entries
    // exist, and no proxy is used.
    if (!enable.isValid()) {
        // The proxy's password is never written here: it lives in the keyring.
        NukSettings::setValue(kDms, QStringLiteral("ProxyEnable"), false);
        NukSettings::setValue(kDms, QStringLiteral("ProxyPort"), 0);
        NukSettings::setValue(kDms, QStringLiteral("ProxyServer"), QString());
        NukSettings::setValue(kDms, QStringLiteral("ProxyUser"), QString());
        return;
    }
    if (!enable.toBool())
        return;
    const QString server = dmsSetting(QStringLiteral("ProxyServer"));
    const int port = NukSettings::value(kDms, QStringLiteral("ProxyPort"), 0).toInt();
    const QString user = dmsSetting(QStringLiteral("ProxyUser"));
    QString secret = SecretStore::instance().read(QStringLiteral("DMS/ProxyPassword")).value_or(QString());
    // The flag tells that the stored password is in the program's digit-scrambled form. An empty
    // one is left alone.
    if (dmsSetting(QStringLiteral("ProxyPasswordMuzpan")) == QLatin1String("1") && !secret.isEmpty())
        secret = DescrambleDigitString(secret);
    if (!server.isEmpty()) {
        proxyHost = server;
        proxyUser = user;
        proxyPassword = secret;
        // A port of zero or less keeps the client's own default port.
        if (port > 0)
            proxyPort = port;
    }
}

void TNukHttp::BuildServerUrls()
{
    const DmsServerState &s = DmsServer();
    const QString first = FirstDmsServer();
    const QString server = FUseForcedServer ? s.ForcedServer : s.ActiveServer;
    auto make = [&](const QString &path) {
        QString url = replaceFirstCI(QStringLiteral("http://") + first + path, first, server);
        if (s.UseHttps)
            url = replaceFirstCI(url, QStringLiteral("http"), QStringLiteral("https"));
        return url;
    };
    FUploadUrl = make(QStringLiteral("/Upload"));
    FScriptsUrl = make(QStringLiteral("/scripts/DmsServer16.dll"));
    FUploadHttpUrl = make(QStringLiteral("/UploadHttp"));
    FDownloadDirUrl = make(QStringLiteral("/DownloadDir"));
    FServerAddress = replaceFirstCI(first, first, server);
    FWebSorvekUrl = make(QStringLiteral("/scripts/WebSorvek20.dll"));
    FDmsExtUrl = make(QStringLiteral("/scripts/DmsExt7.dll"));
    FUploadDirUrl = make(QStringLiteral("/UploadDir"));
}

// --- Server choice -------------------------------------------------------------

void TNukHttp::ChooseServer()
{
    // Asks the configured servers in order and stops at the first usable answer. ServerChosen is
    // set whatever the outcome, so the probes and the message box are not repeated by the next
    // client.
    DmsServerState &s = DmsServer();
    connectTimeout = 3000;
    timeout = 5000;
    // The https tries stand where TLS is configured; plain http only where
    // the administrator turned https off, never as a fall-back from it.
    const bool https = NukSettings::systemValue(kDms, QStringLiteral("UseHttps"), true).toBool();
    const QStringList servers{FirstDmsServer(), SecondDmsServer()};
    bool found = false;
    for (const QString &server : servers) {
        if (server.isEmpty())
            continue;
        try {
            // The answer is read as "_"-separated fields: "OK_B_1" means success, active server B,
            // and RestoreFromCloud on. The server named in the answer becomes the active one,
            // which may differ from the one asked.
            const QString answer = GetText(scriptsTemplate(server, https) + QStringLiteral("/GetDmsActiveServer.Html"));
            if (GetTokenBefore(answer, QStringLiteral("_"), 1) != QLatin1String("OK")
                || GetTokenBefore(answer, QStringLiteral("_"), 2).isEmpty())
                throw NukError(answer);
            s.RestoreFromCloud = GetTokenBefore(answer, QStringLiteral("_"), 3) == QLatin1String("1");
            s.ActiveServer = GetTokenBefore(answer, QStringLiteral("_"), 2);
            s.UseHttps = https;
            found = true;
            break;
        } catch (const NukError &) {
        }
    }
    // Set after the loop, not before it: together with InternetAvailable it decides IsOffline, and
    // DoRequest sends nothing once that is true.
    s.ServerChosen = true;
    if (!found) {
        s.InternetAvailable = false;
        connectTimeout = 0;
        timeout = 15000;
        // Without a server configured there is nothing the user could mend:
        // the program works offline without a word.
        const bool configured = std::any_of(servers.begin(), servers.end(), [](const QString &server) {
            return !server.isEmpty();
        });
        if (configured)
            ShowWideMessage(LangText("No internet connection", "אין חיבור לאינטרנט"));
    }
}

void TNukHttp::AskActiveServer()
{
    DmsServerState &s = DmsServer();
    // Cleared first, because BuildServerUrls at the end would otherwise put the forced server back
    // into the URLs.
    FUseForcedServer = false;
    auto ask = [&](const QString &scripts) {
        const QString answer = GetText(scripts + QStringLiteral("/GetDmsActiveServer.Html"));
        // An empty answer is let through and keeps the current ActiveServer, since field 2 is then
        // empty too; any other text without "OK" is raised as the error.
        if (GetTokenBefore(answer, QStringLiteral("_"), 1) != QLatin1String("OK") && !answer.isEmpty())
            throw NukError(answer);
        s.RestoreFromCloud = GetTokenBefore(answer, QStringLiteral("_"), 3) == QLatin1String("1");
        const QString active = GetTokenBefore(answer, QStringLiteral("_"), 2);
        if (!active.isEmpty())
            s.ActiveServer = active;
    };
    try {
        ask(FScriptsUrl);
    } catch (const NukError &) {
        ask(replaceFirstCI(FScriptsUrl, FirstDmsServer(), SecondDmsServer()));
    }
    // The active server may have changed, so all the URLs are built again. A failure of the second
    // request skips this and reaches the caller.
    BuildServerUrls();
}

// A forced server that still answers is kept. If it fails, it is given up for this client and the
// configured servers are asked for the active one.
void TNukHttp::RecheckServer()
{
    if (FUseForcedServer) {
        try {
            CheckConnectionEx(connectTimeout);
            return;
        } catch (const NukError &) {
            FUseForcedServer = false;
            // Only this URL needs patching, as AskActiveServer sends its question there and then
            // rebuilds the others.
            FScriptsUrl = replaceFirstCI(FScriptsUrl, DmsServer().ForcedServer, FirstDmsServer());
        }
    }
    AskActiveServer();
}

// Two rounds: the first with a 3-second connect limit, the second with the connect limit at 0. An
// error in the second round goes to the caller.
void TNukHttp::RefreshActiveServer()
{
    connectTimeout = 3000;
    timeout = 5000;
    try {
        RecheckServer();
        connectTimeout = 0;
        timeout = 15000;
    } catch (const NukError &) {
        connectTimeout = 0;
        timeout = 15000;
        RecheckServer();
    }
}

// --- Requests ---------------------------------------------------------------------

bool TNukHttp::DoRequest(const QString &method, const QString &url, RequestKind kind)
{
    // Offline, nothing is sent and the request counts as failed, so a caller
    // never takes an empty answer for the server's.
    if (IsOffline()) {
        // Clearing the text keeps RaiseTimeout from reporting an "Operation aborted" left by an
        // earlier request.
        errorText.clear();
        return false;
    }
    // With the default settings a transfer may take 3600 s, a text request with timeout 5000 ends
    // after 5 s, and one with timeout 90000 after 60 s. A caller's own time-out is used as it is,
    // even beyond that setting.
    if (kind == RequestKind::Transfer)
        totalTimeout = timeLimitMs(QStringLiteral("TransferTimeLimit"), 3600);
    else if (FOwnTimeout)
        totalTimeout = timeout;
    else
        // A text request takes no longer in all than it may stall (the
        // 5-second request ends by 5 s), and never past the setting.
        totalTimeout = std::min(std::max(timeout, 1), timeLimitMs(QStringLiteral("RequestTimeLimit"), 60));
    // A retry or a redirect has only what is left of the whole request's
    // bound: a server that trickles its answer holds the caller no longer
    // than one attempt may take.
    if (FInRequest) {
        // The clock starts with the first attempt inside the scope, and "forever" means it has not
        // started. If that attempt had 5000 ms and failed after 1000, the next gets at most about
        // 4000, whatever its own time-out says.
        if (FRequestDeadline.isForever())
            FRequestDeadline.setRemainingTime(totalTimeout);
        const qint64 left = FRequestDeadline.remainingTime();
        if (left <= 0) {
            errorText = QStringLiteral("Timeout was reached");
            return false;
        }
        totalTimeout = int(std::min<qint64>(totalTimeout, left));
    }
    // Zero, a negative number or unreadable text falls back to 16 MiB, so the setting cannot
    // switch the limit off.
    const qint64 size = NukSettings::value(kDms, QStringLiteral("AnswerSizeLimit"), 16 * 1024 * 1024).toLongLong();
    maxAnswerSize = size > 0 ? size : 16 * 1024 * 1024;
    const QString savedUser = userName;
    const QString savedPassword = password;
    // The empty test matters because every URL contains an empty text: with a base not built yet,
    // the login would be dropped for each request.
    auto inside = [&](const QString &base) { return !base.isEmpty() && url.contains(base); };
    if (inside(FScriptsUrl) || inside(FWebSorvekUrl) || inside(FDmsExtUrl) || IsCadApiUrl(url)) {
        userName.clear();
        password.clear();
    }
    // The login is put back by a destructor, so it also returns when httpMethod throws.
    struct Restore
    {
        TNukHttp &c;
        QString u, p;
        ~Restore() { c.userName = u; c.password = p; }
    } restore{*this, savedUser, savedPassword};
    return httpMethod(method, url);
}

// Only the outermost scope starts and ends the shared deadline. A scope opened inside another
// changes nothing, so nested requests use up the same time.
TNukHttp::RequestScope::RequestScope(TNukHttp &client) : c(client), outer(!client.FInRequest)
{
    if (outer) {
        c.FInRequest = true;
        c.FRequestDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
}

TNukHttp::RequestScope::~RequestScope()
{
    if (outer) {
        c.FInRequest = false;
        c.FRequestDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
}

void TNukHttp::RaiseTimeout()
{
    // These messages are passed on word for word, because callers compare the text with "Operation
    // aborted" to tell an abort from other failures.
    if (errorText == QLatin1String("Operation aborted") || answerTooLarge)
        throw NukError(errorText);
    // The server closed the connection before its answer's headers ended:
    // no time ran out, and the message says what did happen.
    if (answerCutOff)
        throw NukError(LangText(QStringLiteral("The server's answer was cut off inside its headers"),
                                QStringLiteral("תשובת השרת נקטעה בתוך הכותרות שלה")));
    throw NukError(QStringLiteral("Timeout ") + QString::number(timeout));
}

// Splits the answer into lines without their line ends: "OK\r\nA\r\n" gives "OK" and "A". The
// empty piece after the last line end is dropped, so an empty answer gives an empty list.
void TNukHttp::LoadAnswer()
{
    const QString text = QString::fromUtf8(document);
    FAnswer = text.split(QLatin1Char('\n'));
    for (QString &line : FAnswer)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!FAnswer.isEmpty() && FAnswer.last().isEmpty())
        FAnswer.removeLast();
}

QString TNukHttp::AnswerText() const
{
    QString text;
    for (const QString &line : FAnswer)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TNukHttp::AddFormField(const QString &name, const QString &value)
{
    FRequest.fields.append({name, value});
}

void TNukHttp::CheckResultCode(int code, bool redirectNotAllowed, const QString &url)
{
    const QString n = QString::number(code);
    // Tested before the code ranges, so a connect time-out is reported as such whatever the status
    // code is.
    if (socketError == 10060)
        throw NukError(QStringLiteral("Socket Error ") + n + QStringLiteral(" connection time out. (")
                       + QString::number(connectTimeout) + QLatin1Char(')'));
    if (code >= 300 && code <= 399 && redirectNotAllowed)
        throw NukError(QStringLiteral("Http Error ") + n + QStringLiteral(" redirection. Not Allowed"));
    // The wording matters: DownloadServerFileEx looks for "404" in the message, and this text
    // holds it for each code from 400 to 499. AnswerText reads FAnswer, so text requests call
    // LoadAnswer before this check.
    if (code >= 400 && code <= 499)
        throw NukError(QStringLiteral("Http Error ") + n + QStringLiteral(" client error; 404 not found ") + url
                       + QStringLiteral("\r\n") + AnswerText());
    if (code >= 500 && code <= 599)
        throw NukError(QStringLiteral("Http Error ") + n + QStringLiteral(" An existing connection was forcibly closed")
                       + QStringLiteral("\r\n") + AnswerText());
}

// The strict check for requests that do not follow redirects: any 3xx code is an error here.
// Offline nothing was sent, so there is no code to judge.
void TNukHttp::CheckStatus(int code, const QString &url)
{
    if (!IsOffline())
        CheckResultCode(code, true, url);
}

void TNukHttp::GetFollowingRedirects(const QString &url, int depth)
{
    // The header line is added after clear so that it is not wiped, and again at every hop, as
    // each hop starts with a cleared client.
    clear();
    if (!FRequest.headerLines.isEmpty())
        headers << FRequest.headerLines.first();
    const bool ok = DoRequest(QStringLiteral("GET"), url);
    if (ok && (resultCode == 301 || resultCode == 302)) {
        QString location;
        for (const QString &line : std::as_const(responseHeaders))
            if (line.left(8).compare(QLatin1String("Location"), Qt::CaseInsensitive) == 0)
                location = line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
        // A redirect without a usable target falls through and its body is returned as the answer,
        // since the check below lets 3xx codes pass.
        if (location.size() > 1) {
            const QUrl from(url);
            const QUrl to = from.resolved(QUrl(location));
            const bool downgrade = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                                   && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
            // The depth starts at 0, so five redirects are followed and the sixth is refused.
            // Going from https to another scheme is refused at any depth.
            if (depth >= kMaxRedirects || downgrade)
                throw NukError(QStringLiteral("Http Error ") + QString::number(resultCode)
                               + QStringLiteral(" redirection. Not Allowed"));
            // Credentials go only to the host they were given for.
            if (to.host().compare(from.host(), Qt::CaseInsensitive) != 0 || to.port() != from.port()) {
                const QString savedUser = userName;
                const QString savedPassword = password;
                userName.clear();
                password.clear();
                // The recursion may throw, and the client lives on after that, so the login is
                // restored on both ways out.
                try {
                    GetFollowingRedirects(to.toString(QUrl::FullyEncoded), depth + 1);
                } catch (...) {
                    userName = savedUser;
                    password = savedPassword;
                    throw;
                }
                userName = savedUser;
                password = savedPassword;
                return;
            }
            GetFollowingRedirects(to.toString(QUrl::FullyEncoded), depth + 1);
            return;
        }
    }
    if (!ok)
        RaiseTimeout();
    LoadAnswer();
    CheckResultCode(resultCode, false, url);
}

QString TNukHttp::GetText(const QString &url)
{
    return GetTextEx(url, true);
}

QString TNukHttp::GetTextOnce(const QString &url)
{
    // Both attempts share one deadline. The first sets it at 5 s (less if RequestTimeLimit is
    // shorter), so the 30000 given to the second does not lengthen the whole: the repeat helps
    // when the first attempt failed early.
    const RequestScope whole(*this);
    timeout = 5000;
    try {
        GetFollowingRedirects(url);
    } catch (const NukError &e) {
        timeout = 30000;
        if (e.message() == QLatin1String("Operation aborted"))
            abort();
        closeSocket();
        GetFollowingRedirects(url);
    }
    timeout = 30000;
    // The lines are joined with nothing between them, which lets callers compare the result with
    // "OK" or split it at "_" without meeting line ends.
    return FAnswer.join(QString());
}

// Passes a normal answer through. If the server says it was replaced, the active server is looked
// up again and the request repeated once through the callback; a second such answer, now with the
// guard set, is thrown as an error.
QString TNukHttp::AnswerOrSwitch(const QString &answer, const std::function<QString()> &repeatOnOtherServer)
{
    if (!answer.startsWith(kReplaced)) {
        FReplacedRetry = false;
        return answer;
    }
    // The refresh runs requests of its own, which clear the guard.
    const bool repeated = FReplacedRetry;
    RefreshActiveServer();
    if (repeated)
        throw NukError(kReplaced);
    FReplacedRetry = true;
    const QString again = repeatOnOtherServer();
    FReplacedRetry = false;
    return again;
}

QString TNukHttp::GetTextEx(const QString &url, bool encode)
{
    const QString sent = encode ? UrlEncode(url) : url;
    // The repeat is told not to encode, because the URL already is: a second pass would turn "%20"
    // into "%2520".
    return AnswerOrSwitch(GetTextOnce(sent), [&] { return GetTextEx(SwapServerInUrl(sent), false); });
}

void TNukHttp::PostFormBody(const QString &url)
{
    // The body is built before clear and stored after it. The fields stay in FRequest, so a repeat
    // sends the same form, and callers empty them before filling in another.
    QByteArray body;
    for (const auto &field : std::as_const(FRequest.fields)) {
        if (!body.isEmpty())
            body += '&';
        body += field.first.toUtf8() + '=' + encodeUrlElement(field.second);
    }
    clear();
    document = body;
    mimeType = QStringLiteral("application/x-www-form-urlencoded");
    if (!DoRequest(QStringLiteral("POST"), url))
        RaiseTimeout();
    LoadAnswer();
    CheckStatus(resultCode, url);
}

QString TNukHttp::PostForm(const QString &url, bool retry)
{
    return PostFormEx(url, retry, 0);
}

QString TNukHttp::PostFormEx(const QString &url, bool retry, int timeoutMs)
{
    return PostFormSent(UrlEncode(url), retry, timeoutMs);
}

QString TNukHttp::PostFormSent(const QString &url, bool retry, int timeoutMs)
{
    TimeoutAfter after{*this, 30000};
    // This scope lasts until the function returns, so the retry, the lookup of a new server and
    // the repeat on it all draw on the one deadline.
    const RequestScope whole(*this);
    timeout = timeoutMs > 0 ? timeoutMs : 5000;
    // A caller's own time-out (the restore from cloud storage) bounds the
    // post in all, past the setting.
    struct OwnAfter
    {
        bool &value;
        bool saved;
        ~OwnAfter() { value = saved; }
    } own{FOwnTimeout, FOwnTimeout};
    // A positive timeoutMs replaces the setting as the limit: 300000 allows five minutes, where
    // the default setting would stop at 60 s.
    FOwnTimeout = timeoutMs > 0;
    try {
        PostFormBody(url);
    } catch (const NukError &e) {
        timeout = 30000;
        if (e.message() == QLatin1String("Operation aborted"))
            abort();
        // The retry flag covers failures only; an answer saying that the server was replaced leads
        // to a repeat either way.
        if (!retry)
            throw;
        closeSocket();
        PostFormBody(url);
    }
    return AnswerOrSwitch(FAnswer.join(QString()),
                          [&] { return PostFormSent(SwapServerInUrl(url), retry, timeoutMs); });
}

QString TNukHttp::PostJson(const QString &url, const QStringList &lines)
{
    clear();
    // The lines are joined without separators, so a line end inside the list never reaches the
    // server. The answer is read from document directly and FAnswer is not updated.
    for (const QString &line : lines)
        document += line.toUtf8();
    mimeType = QStringLiteral("application/json; charset=UTF-8");
    // The JSON carries whole files (an invoice's scan): timed as an upload.
    if (!DoRequest(QStringLiteral("POST"), url, RequestKind::Transfer))
        RaiseTimeout();
    const QString answer = QString::fromUtf8(document);
    CheckStatus(resultCode, url);
    return answer;
}

bool TNukHttp::UploadFileMultipart(const QString &url, const QString &path)
{
    QFile file(path);
    // Opened before the client is cleared, so an unreadable file raises its error with nothing
    // sent.
    if (!file.open(QIODevice::ReadOnly))
        throw NukError(path + QStringLiteral(" - ") + file.errorString());
    clear();
    const QByteArray boundary = QByteArrayLiteral("----------------------------SynapseBoundary");
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray body;
    // Each form field becomes a part of its own, and the file comes last. A delimiter line is "--"
    // plus the boundary, the closing one has "--" after it as well, and the line end before a
    // delimiter belongs to the delimiter, not to the content.
    for (const auto &field : std::as_const(FRequest.fields)) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"" + field.first.toUtf8() + '"' + crlf + crlf;
        body += field.second.toUtf8() + crlf;
    }
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + QFileInfo(path).fileName().toUtf8() + '"'
            + crlf;
    body += "Content-Type: application/octet-stream" + crlf + crlf;
    body += file.readAll();
    body += crlf + "--" + boundary + "--" + crlf;
    document = body;
    mimeType = QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
    const bool ok = DoRequest(QStringLiteral("POST"), url, RequestKind::Transfer);
    // A missing answer is reported by returning false, not by RaiseTimeout; the status check below
    // can still throw.
    if (ok)
        LoadAnswer();
    CheckStatus(resultCode, url);
    return ok;
}

void TNukHttp::GetToStream(const QString &url, QIODevice *stream)
{
    clear();
    if (!FRequest.headerLines.isEmpty())
        headers << FRequest.headerLines.first();
    outputStream = stream;
    const bool ok = DoRequest(QStringLiteral("GET"), url, RequestKind::Transfer);
    // Detached right after the request, so a later one on this client does not write into a stream
    // the caller may have destroyed.
    outputStream = nullptr;
    // No answer at all is a failure, never an empty file taken for the real one.
    if (!ok)
        RaiseTimeout();
    CheckStatus(resultCode, url);
    // Only a 2xx answer's body went into the stream.
    if (resultCode < 200 || resultCode > 299)
        throw NukError(QStringLiteral("Http Error ") + QString::number(resultCode));
}

namespace {

// A local target given as a web address ("…//…" after the last ":").
bool isWebTarget(const QString &target)
{
    return target.contains(QLatin1Char(':')) && IsWebAddressName(target.mid(target.lastIndexOf(QLatin1Char(':')) + 1));
}

void rewind(QFileDevice &file)
{
    // Resizing does not move the write position; without the seek the next body would start at the
    // old offset, behind a gap.
    file.resize(0);
    file.seek(0);
}

// A download goes into a temporary file beside its target, which takes the
// target's place only here, once the whole answer came: a failure leaves
// the file that was there before as it was.
void openDownload(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw NukError(file.fileName() + QStringLiteral(" - ") + file.errorString());
}

void commitDownload(QSaveFile &file)
{
    // A QSaveFile destroyed without a commit drops its temporary file, so callers need no clean-up
    // when a download throws.
    if (!file.commit())
        throw NukError(file.fileName() + QStringLiteral(" - ") + file.errorString());
}

} // namespace

void TNukHttp::RestoreAndDownload(const QString &url, QFileDevice *file)
{
    FRequest.clearFields();
    AddFormField(QStringLiteral("Url"), url);
    // Asks the server to bring the file back first, allowing five minutes, and fetches it only
    // when the answer is exactly "OK"; other text becomes the error.
    const QString answer = PostFormEx(FScriptsUrl + QStringLiteral("/RestoreFileFromGoogle.Html"), true, 300000);
    if (answer != QLatin1String("OK"))
        throw NukError(answer);
    // The form post leaves the time-out at 30000, so it is set back for the download. The file is
    // emptied because an earlier attempt may have written part of a body.
    timeout = 5000;
    rewind(*file);
    GetToStream(UrlEncode(url), file);
}

void TNukHttp::DownloadServerFile(const QString &url, const QString &path, bool extract)
{
    DownloadServerFileEx(url, path, extract);
}

QString TNukHttp::DownloadServerFileEx(const QString &url, const QString &target, bool extract)
{
    if (isWebTarget(target))
        return QString();
    if (IsCadApiUrl(url)) {
        FRequest.headerLines = QStringList{QStringLiteral("Authorization:Bearer ") + DmsServer().CadApiToken};
        // These answers are stored as they come, so the caller's wish to unpack is overruled.
        extract = false;
    }
    // An archive goes into the work folder under the target's file name, because
    // ExtractDownloadedArchive later looks there for that name with ".ZIP" added.
    const QString download = extract ? Compress().GetWorkFolder() + QFileInfo(target).fileName() : target;
    if (extract)
        DeleteOrRename(download);
    QSaveFile file(download);
    openDownload(file);
    {
        TimeoutAfter after{*this, 30000};
        timeout = 5000;
        bool retry = false;
        try {
            if (DmsServer().RestoreFromCloud)
                RestoreAndDownload(url, &file);
            else
                GetToStream(UrlEncode(url), &file);
        } catch (const NukError &e) {
            retry = true;
            // A client error leads to an attempt to restore the file from the cloud, and success
            // there makes the plain second attempt unnecessary. If the restore fails as well, its
            // error is dropped and the plain attempt decides.
            if (e.message().contains(QLatin1String("404"))) {
                try {
                    RestoreAndDownload(url, &file);
                    retry = false;
                } catch (const NukError &) {
                }
            } else if (e.message() == QLatin1String("Operation aborted")) {
                abort();
            }
        }
        if (retry) {
            timeout = 30000;
            // The second attempt starts the file again: nothing of a partial
            // body stays in front of the real content.
            rewind(file);
            // An error here leaves the function before the commit, so the file at the download
            // path stays as it was.
            GetToStream(UrlEncode(RemoveByte254(url)), &file);
        }
    }
    commitDownload(file);

    QString result = target;
    if (extract) {
        const QString archive = download + QStringLiteral(".ZIP");
        DeleteOrRename(archive);
        QFile::rename(download, archive);
        // The old target goes only now, with the complete archive already on disk.
        DeleteOrRename(target);
        const QString archivePath = Compress().ExtractDownloadedArchive(target);
        const QString folder = QFileInfo(target).absolutePath();
        QString entry = Compress().LastEntryName();
        // The unpacked file may have another name than the one asked for: with target "a.pdf" and
        // entry "b.pdf", "b.pdf" is renamed to "a.pdf". QFile::rename does not overwrite, hence
        // the removal before it. If the rename fails, the entry keeps its name and the returned
        // path names that file.
        if (QString::compare(folder + QLatin1Char('/') + entry, QFileInfo(target).absoluteFilePath(), Qt::CaseInsensitive)
            != 0) {
            QFile::remove(target);
            if (QFile::rename(folder + QLatin1Char('/') + entry, target))
                entry = QFileInfo(target).fileName();
        }
        QFile::remove(archivePath);
        result = folder + QLatin1Char('/') + entry;
    }
    // The file is complete by now, so failing to set its times does not fail the download.
    try {
        SetFileTimesToNow(result);
    } catch (const NukError &) {
    }
    return result;
}

// The plain download, without unpacking or cloud restore. After any failure it starts once more
// from an empty file with a longer time-out; it returns true or throws.
bool TNukHttp::DownloadToFile(const QString &url, const QString &target)
{
    if (isWebTarget(target))
        return true;
    QSaveFile file(target);
    openDownload(file);
    TimeoutAfter after{*this, 30000};
    timeout = 5000;
    try {
        GetToStream(UrlEncode(url), &file);
    } catch (const NukError &) {
        timeout = 30000;
        rewind(file);
        GetToStream(UrlEncode(url), &file);
    }
    commitDownload(file);
    return true;
}

QString TNukHttp::CheckConnection()
{
    return CheckConnectionEx(3000);
}

QString TNukHttp::CheckConnectionEx(int connectTimeoutMs)
{
    // The limit arrives by value, so RecheckServer can pass connectTimeout itself. After the
    // check, failed or not, the time-outs are 0 and 15000, not what they were before.
    connectTimeout = connectTimeoutMs;
    timeout = 5000;
    struct After
    {
        HttpClient &c;
        ~After() { c.connectTimeout = 0; c.timeout = 15000; }
    } after{*this};
    return GetText(FScriptsUrl + QStringLiteral("/CheckConnection.Html"));
}

void TNukHttp::DownloadAndOpen(const QString &fileName)
{
    InitDmsTempDir();
    // The returned path is the one to open, since unpacking may leave the file under the entry's
    // own name.
    const QString path = DownloadServerFileEx(FUploadUrl + QLatin1Char('/') + fileName, GetDmsTempDir() + fileName, true);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString DownloadPicture(const QString &url)
{
    TNukHttp client;
    client.timeout = 60000;
    // The constructor has set the document server's login; it is removed because the picture's URL
    // can point to any host.
    client.userName.clear();
    client.password.clear();
    InitDmsTempDir();
    // The name is fixed, so each call overwrites the picture of the one before, and a caller has
    // to use the file before asking for another.
    const QString path = GetDmsTempDir() + QStringLiteral("img1.jpg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw NukError(path + QStringLiteral(" - ") + file.errorString());
    client.clear();
    // The request goes straight to httpMethod, past DoRequest, so the overall limit has to be set
    // by hand; the offline refusal does not apply here either.
    client.totalTimeout = timeLimitMs(QStringLiteral("TransferTimeLimit"), 3600);
    client.outputStream = &file;
    if (!client.httpMethod(QStringLiteral("GET"), url))
        throw NukError(QStringLiteral("Timeout ") + QString::number(client.timeout));
    client.CheckStatus(client.resultCode, url);
    return path;
}
