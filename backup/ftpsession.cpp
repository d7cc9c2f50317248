#include "backup/ftpsession.h"

#include "common/logging.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QUrl>

#include <curl/curl.h>

namespace {

bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// What each libcurl result means for the user; codes not listed are judged
// by the command that was running (failureOf).
const struct {
    CURLcode code;
    Transfer::Failure failure;
} curlFailures[] = {
    {CURLE_COULDNT_RESOLVE_HOST, Transfer::Failure::Connect},
    {CURLE_COULDNT_CONNECT, Transfer::Failure::Connect},
    {CURLE_URL_MALFORMAT, Transfer::Failure::Connect},
    {CURLE_FTP_WEIRD_SERVER_REPLY, Transfer::Failure::Connect},
    {CURLE_LOGIN_DENIED, Transfer::Failure::Login},
    {CURLE_REMOTE_ACCESS_DENIED, Transfer::Failure::Folder}, // CWD and MKD both refused
    {CURLE_UPLOAD_FAILED, Transfer::Failure::Put},            // STOR refused
    {CURLE_QUOTE_ERROR, Transfer::Failure::Put},              // RNFR or RNTO refused
    {CURLE_PARTIAL_FILE, Transfer::Failure::Put},             // no 226/250 after the data
    {CURLE_FTP_COULDNT_SET_TYPE, Transfer::Failure::Put},
    {CURLE_FTP_WEIRD_PASV_REPLY, Transfer::Failure::Put},
    {CURLE_FTP_CANT_GET_HOST, Transfer::Failure::Put},
    {CURLE_FTP_ACCEPT_FAILED, Transfer::Failure::Put},
    {CURLE_FTP_PORT_FAILED, Transfer::Failure::Put},
    {CURLE_READ_ERROR, Transfer::Failure::Other},
    {CURLE_ABORTED_BY_CALLBACK, Transfer::Failure::Other},    // the local file could not be read
};

// Commands of the data phase: a broken connection there broke the put.
const QByteArray putCommands[] = {"TYPE", "EPSV", "PASV", "EPRT", "PORT", "STOR", "RNFR", "RNTO"};

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// A list of FTP commands for libcurl, freed with it.
struct CommandList {
    curl_slist *list = nullptr;
    void append(const QByteArray &command) { list = curl_slist_append(list, command.constData()); }
    ~CommandList() { curl_slist_free_all(list); }
};

// The destination's connection settings for an easy handle of libcurl.
void setConnection(CURL *easy, const FtpDestination &to, const QByteArray &url)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_PROXY, ""); // no proxy from the environment, as for every other transfer
    curl_easy_setopt(easy, CURLOPT_USERNAME, to.user.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, to.password.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

// Removes `name` from the destination's folder over a short connection of
// its own, on a pool thread: it outlives the upload that left the file
// behind, and the window never waits for it.
void removeLater(const FtpDestination &to, const QString &name)
{
    QThreadPool::globalInstance()->start([to, name] {
        CURL *easy = curl_easy_init();
        if (!easy)
            return;
        CommandList remove;
        remove.append("DELE " + name.toUtf8());
        char error[CURL_ERROR_SIZE] = {};
        // The folder itself, with nothing to fetch: the DELE runs in it.
        setConnection(easy, to, FtpSession::uploadUrl(to, QString()));
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, remove.list);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
        const CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (code == CURLE_OK)
            qCDebug(lcFtp) << "removed the unfinished upload" << name;
        else
            qCWarning(lcFtp) << "the unfinished upload" << name << "could not be removed:" << error;
    });
}

} // namespace

struct FtpSession::Curl {
    CURLM *multi = curl_multi_init();
    CURL *easy = curl_easy_init();
    char error[CURL_ERROR_SIZE] = {};
    CommandList afterUpload; // the rename to the final name, once the server has the whole file

    ~Curl()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }
};

// libcurl calls these from inside curl_multi_socket_action(); they only note
// what happened. Progress goes out at once: libcurl may sit waiting for the
// server's reply inside one call, and its only listener is the FtpUpload on
// the GUI thread, through a queued connection, so no slot runs in here.
struct FtpCurlGlue {
    static int socket(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        static_cast<FtpSession *>(self)->watchSocket(int(socket), what);
        return 0;
    }

    static int timer(CURLM *, long timeoutMs, void *self)
    {
        auto *upload = static_cast<FtpSession *>(self);
        if (timeoutMs < 0)
            upload->timer.stop();
        else
            upload->timer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    static size_t read(char *buffer, size_t size, size_t count, void *self)
    {
        auto *upload = static_cast<FtpSession *>(self);
        const qint64 got = upload->file.read(buffer, qint64(size * count));
        if (got < 0) {
            upload->readError = upload->file.errorString();
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }

    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow)
    {
        auto *session = static_cast<FtpSession *>(self);
        if (qint64(upNow) > session->lastDone) {
            session->lastDone = qint64(upNow);
            emit session->progress(session->lastDone, session->size);
        }
        return session->abortRequested.loadRelaxed() ? 1 : 0;
    }

    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *self)
    {
        // Only the dialogue; the file's bytes are not copied.
        if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT)
            static_cast<FtpSession *>(self)->trace(int(type), QByteArray(data, qsizetype(size)));
        return 0;
    }
};

FtpSession::FtpSession(const FtpDestination &destination, const QString &path, const QString &name, QObject *parent)
    // File and timer are children, so that they move with the session to its thread.
    : Transfer(parent), to(destination), filePath(path), remoteName(name), file(path, this), timer(this)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { drive(int(CURL_SOCKET_TIMEOUT), 0); });
}

FtpSession::~FtpSession()
{
    verdict.silence(); // no signal from a dying object
    stopCurl();
    removePartial();
}

void FtpSession::removePartial()
{
    if (!partialOnServer)
        return;
    partialOnServer = false;
    qCDebug(lcFtp) << "removing the unfinished upload" << partName;
    removeLater(to, partName);
}

QByteArray FtpSession::uploadUrl(const FtpDestination &to, const QString &remoteName)
{
    QUrl server;
    server.setScheme(QStringLiteral("ftp"));
    server.setPort(to.port);
    server.setHost(to.host, QUrl::StrictMode); // last: each setter clears the error of the one before
    if (to.host.isEmpty() || !server.isValid() || server.host().isEmpty())
        return QByteArray();
    QByteArray url = server.toEncoded() + '/';
    if (!to.folder.isEmpty()) // the slashes of the folder separate its levels
        url += QUrl::toPercentEncoding(to.folder, "/") + '/';
    return url + QUrl::toPercentEncoding(remoteName);
}

void FtpSession::start()
{
    if (!verdict.begin() || !openUploadSource(file, verdict))
        return;
    size = file.size();
    if (to.port < 1 || to.port > 65535) {
        fail(Failure::Connect, tr("%1 is not a port number.").arg(to.port));
        return;
    }
    const QByteArray url = uploadUrl(to, remoteName);
    if (url.isEmpty()) {
        fail(Failure::Connect, tr("\"%1\" is not a host name.").arg(to.host));
        return;
    }
    if (remoteName.isEmpty()) {
        fail(Failure::Put, tr("The file needs a name."));
        return;
    }
    // The name goes into command lines (RNFR, RNTO, DELE): nothing may end one.
    if (hasControlCharacters(remoteName)) {
        fail(Failure::Put, tr("The file name holds characters that cannot be sent."));
        return;
    }
    // The file goes up under a name of its own in the same folder and takes
    // the final name only once the server has it whole: a cancelled or
    // failed upload never touches an earlier backup of that name.
    partName = remoteName + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    if (curlReady())
        curl = std::make_unique<Curl>();
    if (!curl || !curl->multi || !curl->easy) {
        curl.reset();
        fail(Failure::Other, tr("The FTP library could not be started."));
        return;
    }

    CURL *easy = curl->easy;
    const QByteArray partUrl = uploadUrl(to, partName);
    setConnection(easy, to, partUrl);
    // Sent only after the server's 226; a refusal fails the upload.
    curl->afterUpload.append("RNFR " + partName.toUtf8());
    curl->afterUpload.append("RNTO " + remoteName.toUtf8());
    curl_easy_setopt(easy, CURLOPT_POSTQUOTE, curl->afterUpload.list);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L); // TYPE I: the bytes as they are
    curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &FtpCurlGlue::read);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &FtpCurlGlue::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // The dialogue is always followed: it tells which step failed.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &FtpCurlGlue::debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curl->error);

    curl_multi_setopt(curl->multi, CURLMOPT_SOCKETFUNCTION, &FtpCurlGlue::socket);
    curl_multi_setopt(curl->multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(curl->multi, CURLMOPT_TIMERFUNCTION, &FtpCurlGlue::timer);
    curl_multi_setopt(curl->multi, CURLMOPT_TIMERDATA, this);

    qCDebug(lcFtp) << "upload of" << filePath << size << "bytes to" << partUrl << "then" << url;
    if (curl_multi_add_handle(curl->multi, easy) != CURLM_OK) {
        stopCurl();
        fail(Failure::Other, tr("The FTP library could not be started."));
    }
    // libcurl asks for its first timeout through the timer callback.
}

void FtpSession::cancel()
{
    if (verdict.isDone())
        return;
    qCDebug(lcFtp) << "cancelled";
    stopCurl();
    removePartial();
    verdict.now(Failure::Cancelled, tr("The upload was cancelled."));
}

void FtpSession::watchSocket(int socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const Watch watch = watches.take(socket);
        for (QSocketNotifier *notifier : {watch.read, watch.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater(); // we may be inside its activation
            }
        }
        return;
    }
    Watch &watch = watches[socket];
    const struct {
        QSocketNotifier *&notifier;
        QSocketNotifier::Type type;
        int pollBit;
        int selectBit;
    } sides[] = {{watch.read, QSocketNotifier::Read, CURL_POLL_IN, CURL_CSELECT_IN},
                 {watch.write, QSocketNotifier::Write, CURL_POLL_OUT, CURL_CSELECT_OUT}};
    for (const auto &side : sides) {
        if (!side.notifier) {
            side.notifier = new QSocketNotifier(qintptr(socket), side.type, this);
            connect(side.notifier, &QSocketNotifier::activated, this,
                    [this, socket, bit = side.selectBit] { drive(socket, bit); });
        }
        side.notifier->setEnabled(what & side.pollBit);
    }
}

void FtpSession::drive(int socket, int events)
{
    if (!curl)
        return;
    int running = 0;
    curl_multi_socket_action(curl->multi, curl_socket_t(socket), events, &running);
    checkDone();
}

void FtpSession::checkDone()
{
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(curl->multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode code = message->data.result;
        long reply = 0;
        curl_easy_getinfo(curl->easy, CURLINFO_RESPONSE_CODE, &reply);
        const QString why = QString::fromLocal8Bit(curl->error).trimmed();
        qCDebug(lcFtp) << "ended with" << int(code) << curl_easy_strerror(code) << "last reply" << reply;
        stopCurl();
        if (code == CURLE_OK) {
            partialOnServer = false; // it has its final name
            if (lastDone < size)
                emit progress(size, size);
            verdict.now(Failure::None, QString());
            return;
        }
        QString reason;
        if (!readError.isEmpty())
            reason = tr("Cannot read %1: %2").arg(filePath, readError);
        else if (code == CURLE_QUOTE_ERROR)
            reason = tr("The server did not rename the upload to \"%1\": %2").arg(remoteName, lastReply);
        else
            reason = why.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : why;
        if (reply >= 400 && code != CURLE_QUOTE_ERROR)
            reason += tr(" (the server answered: %1)").arg(lastReply.isEmpty() ? QString::number(reply) : lastReply);
        qCDebug(lcFtp) << "failed:" << failureOf(int(code)) << reason;
        removePartial();
        verdict.now(failureOf(int(code)), reason);
        return;
    }
}

Transfer::Failure FtpSession::failureOf(int code) const
{
    for (const auto &entry : curlFailures) {
        if (int(entry.code) == code)
            return entry.failure;
    }
    if (lastCommand.isEmpty())
        return Failure::Connect;
    for (const QByteArray &command : putCommands) {
        if (lastCommand == command)
            return Failure::Put;
    }
    return Failure::Other;
}

void FtpSession::trace(int type, const QByteArray &text)
{
    if (type == CURLINFO_HEADER_OUT) {
        const int blank = text.indexOf(' ');
        lastCommand = (blank < 0 ? text.trimmed() : text.left(blank)).toUpper();
    } else if (type == CURLINFO_HEADER_IN) {
        lastReply = QString::fromUtf8(text).trimmed();
        // 150 or 125 to STOR: the server has opened the file under the part name.
        if (lastCommand == "STOR" && lastReply.startsWith(QLatin1Char('1')))
            partialOnServer = true;
    }
    if (!lcFtp().isDebugEnabled())
        return;
    QString line = QString::fromUtf8(text).trimmed();
    if (type == CURLINFO_HEADER_OUT && (lastCommand == "USER" || lastCommand == "PASS"))
        line = QString::fromLatin1(lastCommand) + QStringLiteral(" (hidden)");
    // A server may repeat the user name in a reply ("331 Password required for ...").
    for (const QString &secret : {to.user, to.password}) {
        if (!secret.isEmpty())
            line.replace(secret, QStringLiteral("(hidden)"));
    }
    static const char *const directions[] = {"*", "<", ">"};
    qCDebug(lcFtp).noquote() << directions[qBound(0, type, 2)] << line;
}

void FtpSession::stopCurl()
{
    timer.stop();
    for (const Watch &watch : std::as_const(watches)) {
        for (QSocketNotifier *notifier : {watch.read, watch.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
    }
    watches.clear();
    if (curl) {
        // Stop libcurl from calling back into a half-torn-down object.
        curl_multi_setopt(curl->multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(curl->multi, CURLMOPT_TIMERFUNCTION, nullptr);
        curl_easy_setopt(curl->easy, CURLOPT_DEBUGFUNCTION, nullptr);
        curl_easy_setopt(curl->easy, CURLOPT_VERBOSE, 0L);
        curl.reset();
    }
    file.close();
}

void FtpSession::fail(Failure failure, const QString &reason)
{
    qCDebug(lcFtp) << "failed:" << failure << reason;
    verdict.later(failure, reason);
}
