/*
 * Sends one e-mail over SMTP with libcurl and queues such sends on a background job. sendNow
 * checks the addresses, reads the attachments whole, and builds folded, encoded headers and a MIME
 * body. It then runs one blocking transfer under a Watchdog that shuts the socket down at the
 * deadline or on abort. MailSender keeps a queue of Jobs and runs one at a time on its
 * BackgroundJob. It emits finished with each job's ticket and outcome before starting the next.
 * eventEnvelope and houseAccount build the envelope and the login from the house settings.
 */
#include "messaging/MailSender.h"

#include "core/AppConfig.h"
#include "core/BackgroundJob.h"
#include "core/HouseSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace dorudi::mail {

// This adds one second per kSlowUplinkBytesPerSecond bytes to the base deadline, capping the extra
// at a day. Integer division drops the remainder, so a message of 10.5 times that rate gets
// deadlineSeconds + 10.
int Server::deadlineFor(qint64 bytes) const {
    return deadlineSeconds + static_cast<int>(std::min<qint64>(bytes / kSlowUplinkBytesPerSecond, 24 * 3600));
}

// This is an estimate: the body's UTF-8 size plus a third more for each attachment's base64.
// Headers and line breaks are not counted, and a file that does not exist adds 0.
qint64 bytesOnTheWire(const Envelope& envelope) {
    qint64 bytes = envelope.body.toUtf8().size();
    for (const QString& path : envelope.attachments)
        bytes += QFileInfo(path).size() * 4 / 3;
    return bytes;
}

Server Server::fromConfig(const AppConfig& config) {
    Server s;
    s.host = config.mailHost;
    s.port = config.mailPort;
    s.implicitTls = config.mailImplicitTls;
    s.caFile = config.mailCaFile;
    return s;
}

// Control characters (C0, DEL, C1) and the Unicode line and paragraph separators become blanks, so
// typed text can never end a header line early. For example, "Rent\r\nDue" becomes "Rent  Due"
// before trimming.
QString headerValue(const QString& typed) {
    QString out;
    out.reserve(typed.size());
    for (const QChar ch : typed) {
        const char16_t u = ch.unicode();
        const bool control = u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
        out.append(control ? QLatin1Char(' ') : ch);
    }
    return out.trimmed();
}

// The field is split on commas and semicolons. Each piece needs exactly one '@', not at either
// end, and no blank, control character or <>"()\. The first bad piece empties the whole result and
// is written, cleaned, to *bad. *bad is written only on failure, so a blank field gives an empty
// list with *bad untouched.
QStringList addressList(const QString& field, QString* bad) {
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList out;
    for (const QString& piece : field.split(separators, Qt::SkipEmptyParts)) {
        const QString a = piece.trimmed();
        if (a.isEmpty())
            continue;
        bool ok = a.count(QLatin1Char('@')) == 1 && !a.startsWith(QLatin1Char('@')) &&
                  !a.endsWith(QLatin1Char('@'));
        for (const QChar ch : a) {
            if (ch.unicode() <= 0x20 || ch.unicode() == 0x7f || ch == QLatin1Char('<') ||
                ch == QLatin1Char('>') || ch == QLatin1Char('"') || ch == QLatin1Char('(') ||
                ch == QLatin1Char(')') || ch == QLatin1Char('\\'))
                ok = false;
        }
        if (!ok) {
            if (bad)
                *bad = headerValue(a);
            return {};
        }
        out.append(a);
    }
    return out;
}

namespace {

// Only printable ASCII 0x20 to 0x7e counts; a tab makes the text need encoding.
bool isPlainAscii(const QString& s) {
    for (const QChar ch : s)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e)
            return false;
    return true;
}

// Non-ASCII text as RFC 2047 encoded words of whole characters.
QByteArray encodedWords(const QString& text) {
    QByteArray out;
    QString chunk;
    // Adjacent encoded words are parted by one blank, which decoders drop, so the text reads back
    // unbroken.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch = text.mid(i, 1);
        // A surrogate pair is taken as one character, so no encoded word splits it.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ch = text.mid(i++, 2);
        // 39 bytes make 52 of base64: with its markers a word of 64 characters, which
        // stands on a line of 78 even behind "Subject: ".
        if ((chunk + ch).toUtf8().size() > 39)
            flush();
        chunk += ch;
    }
    flush();
    return out;
}

// Header lines are folded before this many characters where a blank allows it.
constexpr qsizetype kLineLength = 78;

// A run of characters without a blank too long to stand on a folded line of its own.
bool hasLongWord(const QString& text) {
    // run counts characters since the last blank. A 77th one in a row trips the check, because
    // such a run cannot fit on a continuation line of 78 behind its leading blank.
    qsizetype run = 0;
    for (const QChar ch : text) {
        run = ch == QLatin1Char(' ') ? 0 : run + 1;
        if (run > kLineLength - 2)
            return true;
    }
    return false;
}

// Text that cannot be folded as it stands goes as encoded words, which can.
bool needsEncoding(const QString& text) { return !isPlainAscii(text) || hasLongWord(text); }

// The Latin-1 conversion is reached only for printable ASCII, so nothing is lost.
QByteArray unstructured(const QString& text) {
    return needsEncoding(text) ? encodedWords(text) : text.toLatin1();
}

// The whole header as one field: a line break before a blank wherever the line would
// pass kLineLength, so that no line nears the 998 characters a server takes at most.
// Unfolding (taking the line breaks out) gives back the text exactly.
QByteArray header(const char* name, const QByteArray& value) {
    // Each break is made before a blank, and the blank starts the next line. rest.remove keeps
    // that blank, which is why later lines must break at index 1 or beyond. lastIndexOf finds the
    // last blank at or before index 78; with none, the first blank after it is used, and text with
    // no blank at all is left unbroken. For "Subject", firstBlank is 9, which rules out the blank
    // after the colon.
    QByteArray rest = QByteArray(name) + ": " + value;
    const qsizetype firstBlank = static_cast<qsizetype>(qstrlen(name)) + 2; // never right after the colon
    QByteArray out;
    while (rest.size() > kLineLength) {
        const qsizetype from = out.isEmpty() ? firstBlank : 1;
        qsizetype at = rest.lastIndexOf(' ', kLineLength);
        if (at < from)
            at = rest.indexOf(' ', kLineLength + 1); // a long piece: after it, as soon as can be
        if (at < from)
            break;
        out += rest.left(at) + "\r\n";
        rest.remove(0, at);
    }
    return out + rest;
}

// Names that need encoding become encoded words. Names holding an RFC 5322 special, including '.',
// are quoted with backslash and quote escaped, so "A. Rao" goes as "\"A. Rao\"". Other names go as
// they are.
QByteArray displayName(const QString& name) {
    if (needsEncoding(name))
        return encodedWords(name);
    static const QRegularExpression specials(QStringLiteral("[()<>\\[\\]:;@\\\\,.\"]"));
    if (!name.contains(specials))
        return name.toLatin1();
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

// Name and address with nothing between them, as the house has always written them; an
// encoded name must be parted from the "<" by a blank.
QByteArray mailbox(const QString& name, const QString& address) {
    return displayName(name) + (needsEncoding(name) ? " <" : "<") + address.toLatin1() + '>';
}

// The C locale gives English day and month names. The UTC offset in minutes is written as ±HHMM,
// so 330 gives "+0530" and -90 gives "-0130".
QByteArray dateHeader(const QDateTime& now) {
    const QLocale c = QLocale::c();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

// Common libcurl codes get plain messages. Any other code uses curl_easy_strerror. Non-blank
// detail from curl's error buffer is added in parentheses.
QString failureText(CURLcode code, const Server& server, const char* detail) {
    QString text;
    switch (code) {
    case CURLE_LOGIN_DENIED:
        text = QStringLiteral("The mail server did not accept the user name or password.");
        break;
    case CURLE_COULDNT_CONNECT:
        text =
            QStringLiteral("Could not connect to the mail server %1:%2.").arg(server.host).arg(server.port);
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        text = QStringLiteral("The mail server %1 could not be found.").arg(server.host);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = QStringLiteral("The mail server did not answer in time.");
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        text = QStringLiteral("The e-mail was broken off when the program ended; it may not have gone.");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        text = QStringLiteral("The mail server's certificate could not be verified.");
        break;
    case CURLE_USE_SSL_FAILED:
        text = QStringLiteral("The mail server does not offer an encrypted connection.");
        break;
    default:
        text = QStringLiteral("The e-mail could not be sent: %1.")
                   .arg(QString::fromUtf8(curl_easy_strerror(code)));
        break;
    }
    const QString more = QString::fromUtf8(detail).trimmed();
    if (!more.isEmpty())
        text += QStringLiteral(" (") + more + QLatin1Char(')');
    return text;
}

// One deleter type serves all three libcurl handle types, each chosen by overload.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// curl_slist_append returns null on failure, and then the list keeps its old lines and this line
// is dropped. When the list was not empty, grown is the same head. The pointer is therefore
// released before reset, because reset to the same pointer would free the list that was just kept.
void append(std::unique_ptr<curl_slist, CurlFree>& list, const QByteArray& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

} // namespace

namespace {

// Ends a transfer from outside at its deadline, or when asked: libcurl waits for the last
// answer of a message in a blocking loop that neither its time-out nor its progress
// callback breaks while a server keeps sending a line now and then. Shutting the
// connection's socket down does.
class Watchdog {
public:
    // The thread starts in the initialiser list. It runs safely only because m_thread is declared
    // after every member watch() uses.
    Watchdog(std::chrono::seconds deadline, const std::atomic<bool>* abort)
        : m_until(std::chrono::steady_clock::now() + deadline), m_abort(abort),
          m_thread([this] { watch(); }) {}
    // Setting m_done under the lock and waking the thread before join ends watch() at once,
    // instead of after its next 200 ms wait.
    ~Watchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool fired() const { return m_fired; }
    bool aborted() const { return m_aborted; }

    // Once the watchdog has fired, no new socket is handed to libcurl, so it cannot retry another
    // address or connect again after the shutdown. Every socket it does get is recorded for
    // watch().
    static curl_socket_t open(void* self, curlsocktype, curl_sockaddr* address) {
        auto* w = static_cast<Watchdog*>(self);
        const std::lock_guard lock(w->m_mutex);
        if (w->m_fired)
            return CURL_SOCKET_BAD;
        const curl_socket_t fd =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        w->m_sockets.append(fd);
        return fd;
    }
    // The descriptor is forgotten under the same lock before it is closed, so watch() never shuts
    // down a number that may already belong to something else.
    static int close(void* self, curl_socket_t fd) {
        auto* w = static_cast<Watchdog*>(self);
        const std::lock_guard lock(w->m_mutex);
        w->m_sockets.removeOne(fd);
        return ::close(fd);
    }

private:
    // This checks every 200 ms, or when woken, and fires at most once. shutdown, not close, breaks
    // libcurl's blocking read while the descriptor stays valid for libcurl to close through
    // close(). aborted is set only when the flag was seen before the deadline passed.
    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            const bool past = std::chrono::steady_clock::now() >= m_until;
            const bool asked = m_abort && m_abort->load();
            if (past || asked) {
                m_fired = true;
                m_aborted = asked && !past;
                for (curl_socket_t fd : std::as_const(m_sockets))
                    ::shutdown(fd, SHUT_RDWR);
                return;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(200));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    const std::chrono::steady_clock::time_point m_until;
    const std::atomic<bool>* m_abort;
    QList<curl_socket_t> m_sockets; // open now
    bool m_done = false;
    // These are atomic because fired() and aborted() are read from the sending thread without the
    // mutex.
    std::atomic<bool> m_fired{false}, m_aborted{false};
    std::thread m_thread; // last: starts once the rest is ready
};

} // namespace

// libcurl's global set-up runs once per process, before the first handle. Every return goes
// through fail or ends with sent set, and carries `now` in at.
Outcome sendNow(const Server& server, const Account& account, const Envelope& e, MissingAttachment missing,
                const QDateTime& now, const std::atomic<bool>* abort) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Outcome out;
    out.at = now;
    const auto fail = [&out](QString reason) {
        out.sent = false;
        out.reason = std::move(reason);
        return out;
    };

    QString bad;
    const QStringList from = addressList(e.fromAddress, &bad);
    // The sender must give exactly one address. When the field is blank or holds several good
    // ones, bad is still empty, so the whole cleaned field is quoted instead.
    if (from.size() != 1)
        return fail(QStringLiteral("The sender's e-mail address is not usable: \"%1\".")
                        .arg(bad.isEmpty() ? headerValue(e.fromAddress) : bad));
    const QStringList to = addressList(e.toAddress, &bad);
    // bad is still empty here, because a good sender never writes it. So an empty list with empty
    // bad means the recipient field was blank.
    if (to.isEmpty())
        return fail(bad.isEmpty()
                        ? QStringLiteral("There is no recipient e-mail address.")
                        : QStringLiteral("The recipient's e-mail address is not usable: \"%1\".").arg(bad));
    if (to.size() != 1)
        return fail(QStringLiteral("The recipient field holds more than one address."));
    // Copy and blind-copy fields may be blank. Only a bad piece, which is what writes bad, stops
    // the send.
    const QStringList cc = addressList(e.cc, &bad);
    if (cc.isEmpty() && !bad.isEmpty())
        return fail(QStringLiteral("The copy address is not usable: \"%1\".").arg(bad));
    const QStringList bcc = addressList(e.bcc, &bad);
    if (bcc.isEmpty() && !bad.isEmpty())
        return fail(QStringLiteral("The blind-copy address is not usable: \"%1\".").arg(bad));

    // Files are read whole before the connection opens, so a file that vanishes
    // mid-send cannot leave a half message.
    struct File {
        QString name;
        QByteArray bytes;
        QByteArray type;
    };
    QList<File> files;
    const QMimeDatabase types;
    // A directory counts as missing. With MissingAttachment::Fail the send stops before any
    // connection; otherwise the path goes into skippedAttachments and the rest still go.
    for (const QString& path : e.attachments) {
        QFile f(path);
        if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
            if (missing == MissingAttachment::Fail)
                return fail(QStringLiteral("The attachment \"%1\" could not be read.").arg(path));
            out.skippedAttachments.append(path);
            continue;
        }
        // The file name is cleaned with headerValue before it goes into the part's MIME header.
        files.append({headerValue(QFileInfo(path).fileName()), f.readAll(),
                      types.mimeTypeForFile(path).name().toLatin1()});
    }

    // Declared before the handle, which closes its connection through it when it goes.
    const int deadline = server.deadlineFor(bytesOnTheWire(e));
    // The deadline starts counting here, before the handle is even made.
    Watchdog watchdog{std::chrono::seconds(deadline), abort};
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return fail(QStringLiteral("The e-mail could not be prepared."));
    CURL* c = curl.get();
    // The buffer starts zeroed, so the detail is empty when libcurl writes none.
    char errorText[CURL_ERROR_SIZE] = {};

    const QByteArray url =
        (server.implicitTls ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
        server.host.toUtf8() + ':' + QByteArray::number(server.port);
    const QByteArray user = account.userName.toUtf8();
    const QByteArray password = account.password.toUtf8();
    const QByteArray mailFrom = '<' + from.first().toLatin1() + '>';
    const QByteArray caFile = QFile::encodeName(server.caFile);

    std::unique_ptr<curl_slist, CurlFree> rcpt;
    // Copy and blind-copy addresses are envelope recipients only; no Bcc header is ever written.
    // That is what keeps the blind copy blind.
    for (const QStringList* list : {&to, &cc, &bcc})
        for (const QString& a : *list) {
            append(rcpt, '<' + a.toLatin1() + '>');
            out.recipients.append(a);
        }

    // The Message-ID takes the sender's domain and a fresh UUID, and the outcome keeps it.
    const QString domain = from.first().section(QLatin1Char('@'), 1);
    out.messageId = QStringLiteral("<%1@%2>").arg(QUuid::createUuid().toString(QUuid::WithoutBraces), domain);

    std::unique_ptr<curl_slist, CurlFree> headers;
    append(headers, header("Date", dateHeader(now)));
    append(headers, header("From", mailbox(headerValue(e.fromName), from.first())));
    append(headers, header("To", mailbox(headerValue(e.toName), to.first())));
    if (!cc.isEmpty())
        append(headers, header("Cc", cc.join(QStringLiteral(", ")).toLatin1()));
    append(headers, header("Subject", unstructured(headerValue(e.subject))));
    append(headers, header("Message-ID", out.messageId.toLatin1()));
    append(headers, "MIME-Version: 1.0");

    std::unique_ptr<curl_mime, CurlFree> mime(curl_mime_init(c));
    {
        // Line endings are normalised in two steps: CRLF and lone CR become LF, then every LF
        // becomes CRLF. So "a\r\nb\rc\nd" comes out as "a\r\nb\r\nc\r\nd", and no CRLF is doubled.
        QString body = e.body;
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        const QByteArray text = body.toUtf8();
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, text.constData(), static_cast<size_t>(text.size()));
        curl_mime_type(part, "text/plain; charset=UTF-8");
        curl_mime_encoder(part, "quoted-printable");
    }
    for (const File& f : files) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, f.bytes.constData(), static_cast<size_t>(f.bytes.size()));
        curl_mime_filename(part, f.name.toUtf8().constData());
        curl_mime_type(part, f.type.isEmpty() ? "application/octet-stream" : f.type.constData());
        curl_mime_encoder(part, "base64");
    }

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    if (!server.implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Peer and host verification are always on. A CA file is set only when configured; otherwise
    // libcurl uses its default store.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(server.connectTimeoutSeconds));
    // A server that stalls after the greeting must not hold the sender for ever.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(server.connectTimeoutSeconds));
    // Nor one that keeps it alive a byte at a time.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(deadline));
    // The send runs on a worker thread, so libcurl must not use signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Every socket libcurl opens or closes goes through the watchdog, so it can shut them down
    // from outside.
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Watchdog::open);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &watchdog);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Watchdog::close);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &watchdog);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        // The message's bytes go only once the server has taken the recipients and DATA.
        curl_off_t uploaded = 0;
        out.uncertain = curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK && uploaded > 0;
    }
    // A transfer the watchdog broke off fails with whatever error the shutdown caused. The
    // watchdog's own reason, time-out or abort, replaces it, with no libcurl detail.
    if (code != CURLE_OK && watchdog.fired())
        return fail(failureText(watchdog.aborted() ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT,
                                server, ""));
    if (code != CURLE_OK)
        return fail(failureText(code, server, errorText));
    out.sent = true;
    return out;
}

// The house account is both the sender and the blind copy, so the house receives each event mail.
// Names, addresses and the subject are trimmed. The body is the message, a CRLF, then the
// signature block.
Envelope eventEnvelope(const SettingsCache& settings, const QString& toName, const QString& toAddress,
                       const QString& subject, const QString& message, const QStringList& attachments) {
    const HouseSettings& s = settings.row;
    Envelope e;
    e.fromName = s.pgName.trimmed();
    e.fromAddress = s.pgUsername.trimmed();
    e.toName = toName.trimmed();
    e.toAddress = toAddress.trimmed();
    e.bcc = s.pgUsername.trimmed();
    e.subject = subject.trimmed();
    e.body = message + QStringLiteral("\r\n") + settings::signatureBlock(settings);
    e.attachments = attachments;
    return e;
}

Account houseAccount(const SettingsCache& settings) {
    // The user name is trimmed but the password is used as stored.
    return {settings.row.pgUsername.trimmed(), settings.row.pgPassword};
}

// A queued Job is owned by a raw pointer in m_queue until startNext moves it into a shared_ptr.
// The closure and m_runningJob then share it while it runs.
struct MailSender::Job {
    int ticket = 0;
    Account account;
    Envelope envelope;
    MissingAttachment missing = MissingAttachment::SendWithout;
    QDateTime now;
    Outcome outcome;
    std::atomic<bool> abort{false};
};

MailSender::MailSender(Server server, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_running(new BackgroundJob(this)) {
    // The registration lets Outcome travel in signals that are delivered through the event queue.
    qRegisterMetaType<dorudi::mail::Outcome>();
    m_running->setObjectName(QStringLiteral("MailSend"));
    // The finished job is taken off m_runningJob before anything else. Its copy of the password is
    // blanked before the outcome is emitted, then the next queued job starts.
    connect(m_running, &BackgroundJob::finished, this, [this] {
        const std::shared_ptr<Job> done = std::exchange(m_runningJob, nullptr);
        done->account.password.fill(QLatin1Char(' '));
        emit finished(done->ticket, done->outcome);
        startNext();
    });
}

// Queued jobs are deleted unsent. A running one is first disconnected so no finished signal comes
// during destruction. After kGraceMs the abort flag is set, and the Watchdog sees it within 200 ms
// and shuts the socket down, so the final wait ends.
MailSender::~MailSender() {
    qDeleteAll(m_queue);
    if (!m_runningJob)
        return;
    m_running->disconnect(this);
    if (!m_running->wait(QDeadlineTimer(kGraceMs))) {
        // The transfer looks at the flag at least once a second.
        m_runningJob->abort = true;
        m_running->wait();
    }
}

// Tickets count up from m_nextTicket; the same ticket comes back in finished. The job starts at
// once only when none is running.
int MailSender::send(const Account& account, const Envelope& envelope, MissingAttachment missing,
                     const QDateTime& now) {
    auto* job = new Job{m_nextTicket++, account, envelope, missing, now, {}, {}};
    m_queue.append(job);
    if (!m_runningJob)
        startNext();
    return job->ticket;
}

// Only a job still in the queue can be cancelled; the running one gives false.
bool MailSender::cancel(int ticket) {
    for (qsizetype i = 0; i < m_queue.size(); ++i)
        if (m_queue.at(i)->ticket == ticket) {
            delete m_queue.takeAt(i);
            return true;
        }
    return false;
}

// The closure keeps its own copies of the job's shared pointer and of the server settings.
void MailSender::startNext() {
    if (m_queue.isEmpty())
        return;
    std::shared_ptr<Job> job(m_queue.takeFirst());
    m_runningJob = job;
    m_running->start([job, server = m_server](const BackgroundJob::Report&) {
        job->outcome = sendNow(server, job->account, job->envelope, job->missing, job->now, &job->abort);
        // OpenSSL's state for this thread (its error queue) goes now, not as the thread ends.
        OPENSSL_thread_stop();
    });
}

} // namespace dorudi::mail
