#pragma once

#include "platform/net/HttpClient.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDevice;
class QIODevice;
class QObject;
class TNukCompress;

// The process-wide state of the document-server clients: which server is
// active, whether the choice ran, whether the process is offline. Read at
// first use from the settings; every client follows it.
struct DmsServerState
{
    QString ActiveServer;
    QString ForcedServer;
    bool UseHttps = true;
    bool ServerChosen = false;
    bool InternetAvailable = true;
    bool RestoreFromCloud = false;
    QString ServerUserName;
    QString ServerPassword;
    QString CadApiToken;
};
DmsServerState &DmsServer();
// Forgets the choice and reads the settings again (tests).
void ResetDmsServerState();
// The server choice ran and found no server.
bool IsOffline();
// The two server machines ("host" or "host:port") of the shipped settings.
QString FirstDmsServer();
QString SecondDmsServer();
// The URL begins with the outside CAD web API's base address.
bool IsCadApiUrl(const QString &url);
// The first server's address replaced by the second's, or else the
// second's by the first's (first occurrence, case-sensitive).
QString SwapServerInUrl(const QString &url);

// The client of the maker's document server: text pages, form posts,
// uploads, downloads with archive extraction, over whichever of the two
// server machines is active. The first client of a process chooses the
// server (https only unless the administrator allowed plain http, first
// server before second); a forced server ("DMS/ForceServer") skips the
// choice. Failures raise NukError with the texts the server's callers know
// ("Timeout 5000", "Http Error 404 client error; 404 not found …").
// Redirects are followed for text pages only, at most five in a row, never
// from https to http, and without credentials once the host changes.
// Besides the stall time-outs, every request has an overall time limit by
// its kind: text pages and form posts their stall time-out (a caller's own,
// or else at most "DMS/RequestTimeLimit"), file downloads, uploads and JSON
// posts "DMS/TransferTimeLimit" (both settings in seconds); an answer read
// into memory is bounded ("DMS/AnswerSizeLimit", bytes).
// A downloaded file replaces its target only when its whole 2xx answer came.
class TNukHttp : public HttpClient
{
public:
    explicit TNukHttp(QObject *owner = nullptr);
    ~TNukHttp();

    // The form fields to post (in order) and extra header lines.
    struct Request
    {
        QList<QPair<QString, QString>> fields;
        QStringList headerLines;
        void clearFields() { fields.clear(); }
    };

    void AddFormField(const QString &name, const QString &value);
    QString GetText(const QString &url);
    QString GetTextEx(const QString &url, bool encode);
    QString PostForm(const QString &url, bool retry);
    // Time-out in ms; 0 or less means 5000.
    QString PostFormEx(const QString &url, bool retry, int timeoutMs);
    QString PostJson(const QString &url, const QStringList &lines);
    // The file and the form fields as multipart/form-data; true when the
    // server answered (an error status raises).
    bool UploadFileMultipart(const QString &url, const QString &path);
    void DownloadServerFile(const QString &url, const QString &path, bool extract);
    // Downloads into the target (through an archive extracted beside it
    // when extract is on): one retry that starts the file again, a restore
    // from cloud storage when the server lost the file; the path of the
    // file obtained, '' when the target is a web address.
    QString DownloadServerFileEx(const QString &url, const QString &path, bool extract);
    bool DownloadToFile(const QString &url, const QString &path);
    QString CheckConnection();
    QString CheckConnectionEx(int connectTimeoutMs);
    void BuildServerUrls();
    void RefreshActiveServer();
    // GET with a 2xx body written into the stream; no answer raises the
    // time-out text, an error status its text.
    void GetToStream(const QString &url, QIODevice *stream);
    void CheckResultCode(int code, bool redirectNotAllowed, const QString &url);
    void CheckStatus(int code, const QString &url);
    // Downloads Upload/<name> into the temporary folder and opens it.
    void DownloadAndOpen(const QString &fileName);

    TNukCompress &Compress() { return *FCompress; }
    // The answer lines of the last text request.
    QString AnswerText() const;

    QStringList FAnswer;
    Request FRequest;
    QString FUploadUrl;
    QString FScriptsUrl;
    QString FUploadHttpUrl;
    QString FDownloadDirUrl;
    QString FServerAddress;
    QString FWebSorvekUrl;
    QString FDmsExtUrl;
    QString FUploadDirUrl;
    bool UseForcedServer() const { return FUseForcedServer; }

private:
    void ReadProxySettings();
    void ChooseServer();
    void AskActiveServer();
    void RecheckServer();
    QString GetTextOnce(const QString &url);
    // The answer, unless it says the active server was replaced: then the
    // server is asked again and the request repeated once on the other one.
    QString AnswerOrSwitch(const QString &answer, const std::function<QString()> &repeatOnOtherServer);
    void GetFollowingRedirects(const QString &url, int depth = 0);
    QString PostFormSent(const QString &url, bool retry, int timeoutMs);
    void PostFormBody(const QString &url);
    void RestoreAndDownload(const QString &url, QFileDevice *file);
    enum class RequestKind { Text, Transfer };
    bool DoRequest(const QString &method, const QString &url, RequestKind kind = RequestKind::Text);
    void LoadAnswer();
    [[noreturn]] void RaiseTimeout();

    bool FReplacedRetry = false;
    // The running post has its caller's own time-out, which then also bounds
    // it in all.
    bool FOwnTimeout = false;
    // While a request with a retry or redirects runs: when the whole of it
    // must end (its first attempt's bound, from its start), so that a
    // second attempt or a redirect gets only the time left.
    QDeadlineTimer FRequestDeadline{QDeadlineTimer::Forever};
    bool FInRequest = false;
    // Opens the bound of a whole request around its attempts; nested ones
    // join the outer.
    struct RequestScope
    {
        explicit RequestScope(TNukHttp &client);
        ~RequestScope();
        TNukHttp &c;
        bool outer;
    };
    std::unique_ptr<TNukCompress> FCompress;
    bool FUseForcedServer = false;
    [[maybe_unused]] QObject *FOwner = nullptr;
};

// Downloads one picture into "img1.jpg" of the temporary folder with a
// client of its own (60 s, no credentials); returns the path.
QString DownloadPicture(const QString &url);
