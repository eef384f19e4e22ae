/*
 * Delivers a composed message over SMTP with libcurl and finds mail exchangers with c-ares. The
 * DNS helpers open a c-ares channel aimed at a chosen server, queue one query and drive it in
 * runChannel's poll loop, which a MailCancel can wake through an eventfd. SmtpSession::Handle
 * keeps one easy handle and one multi handle for the session's life. For each sending, transfer
 * resets and configures the easy handle, and perform runs it inside the multi handle. Meanwhile
 * recordDialogue keeps the last command and reply, which failureReason turns into the user's
 * words. sendDirect groups recipients by domain and looks up every domain's MX before any sending,
 * then resolves each exchanger and passes its address to sendToExchanger.
 */
#include "mail/delivery.h"

#include <QFile>
#include <QUrl>

#include <ares.h>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The function-local static is initialised once per process, so the global setup of both libraries
// runs on the first call, whether that comes from openChannel or from the SmtpSession constructor.
void initLibraries() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        ares_library_init(ARES_LIB_INIT_ALL);
        return true;
    }();
    (void)done;
}

// ---------------------------------------------------------------------------
// DNS

constexpr int classIn = 1; // C_IN
// The DNS class and record type that ares_query needs to ask for MX records in the Internet class.
constexpr int typeMx = 15; // T_MX

// Owns one c-ares channel. Copying is deleted so that ares_destroy runs exactly once, and a
// channel left null by a failed init is skipped.
struct Channel {
    ares_channel channel = nullptr;
    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() {
        if (channel)
            ares_destroy(channel);
    }
};

// "host", "host:port", "[v6]:port" or a bare IPv6 address, as c-ares wants
// it: addresses only, so a host name is first resolved by the system.
QByteArray serverEntry(const QString& text) {
    QString host = text.trimmed();
    QString port;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return {};
        // The port is taken only when ':' follows ']' directly, so "[::1]" yields no port.
        if (close + 1 < host.size() && host[close + 1] == QLatin1Char(':'))
            port = host.mid(close + 2);
        host = host.mid(1, close - 1);
    } else if (host.count(QLatin1Char(':')) == 1) {
        port = host.section(QLatin1Char(':'), 1);
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    // An address as it is; a host name resolved by the system's resolver.
    QString address;
    // Sized for the larger of the two address forms. Only inet_pton's return value is used, not
    // the parsed bytes.
    unsigned char buffer[sizeof(in6_addr)];
    const QByteArray name = host.toUtf8();
    if (inet_pton(AF_INET, name.constData(), buffer) == 1) {
        address = host;
    } else if (inet_pton(AF_INET6, name.constData(), buffer) == 1) {
        address = QLatin1Char('[') + host + QLatin1Char(']');
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Fixing the socket type keeps getaddrinfo from listing each address once per socket type.
        // Only the first entry is used anyway.
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
            return {};
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = found->ai_family == AF_INET6
                              ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr)
                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
        const bool v6 = found->ai_family == AF_INET6;
        inet_ntop(found->ai_family, raw, text, sizeof text);
        freeaddrinfo(found);
        address = v6 ? QLatin1Char('[') + QString::fromLatin1(text) + QLatin1Char(']') : QString::fromLatin1(text);
    }
    // An IPv6 address keeps its brackets so that the ":port" appended after it stays unambiguous,
    // e.g. "[::1]:53".
    QString entry = address;
    if (!port.isEmpty())
        entry += QLatin1Char(':') + port;
    return entry.toLatin1();
}

// Returns false when the channel cannot be made or the server text yields no address. The Channel
// still destroys whatever was created.
bool openChannel(Channel& c, const QString& dnsServer, int timeoutMs) {
    initLibraries();
    ares_options options{};
    // A single try of timeoutMs means a silent server ends the query after that time instead of
    // being asked again.
    options.timeout = timeoutMs;
    options.tries = 1;
    if (ares_init_options(&c.channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
        // Reset to null so that Channel's destructor does not destroy a channel that was never
        // made.
        c.channel = nullptr;
        return false;
    }
    if (dnsServer.trimmed().isEmpty())
        return true; // the system's resolver
    const QByteArray entry = serverEntry(dnsServer);
    return !entry.isEmpty() && ares_set_servers_ports_csv(c.channel, entry.constData()) == ARES_SUCCESS;
}

// Runs the channel until its queries have ended (answered or timed out), or
// until the cancel comes: then they end at once.
void runChannel(ares_channel channel, MailCancel* cancel) {
    // The eventfd is the wake. The callback writes 1 to it from the cancelling thread, so the poll
    // below returns at once instead of sitting out its timeout.
    int wake = -1;
    if (cancel) {
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake >= 0)
            cancel->setWake([wake] {
                const std::uint64_t one = 1;
                (void)!write(wake, &one, sizeof one);
            });
    }
    for (;;) {
        // ares_cancel ends every pending query through its callback with a cancel status, which
        // onMx records as Failed.
        if (cancel && cancel->isCancelled()) {
            ares_cancel(channel);
            break;
        }
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        // The bitmask marks, per slot, whether c-ares wants that socket read or written. Only
        // marked slots are polled.
        const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> fds;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, i))
                events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, i))
                events |= POLLOUT;
            if (events)
                fds.push_back({sockets[i], events, 0});
        }
        // With no query pending c-ares asks for no socket, so an empty list means every query has
        // ended.
        if (fds.empty())
            break;
        // Remembers how many entries are c-ares sockets so the wake entry can be dropped after
        // poll.
        const std::size_t queries = fds.size();
        if (wake >= 0)
            fds.push_back({wake, POLLIN, 0});
        timeval limit{};
        timeval* wait = ares_timeout(channel, nullptr, &limit);
        // Rounds microseconds up so the wait never ends early: 1 s 2500 µs gives 1000 + 3 = 1003
        // ms. With no pending timeout the wait is 1000 ms.
        const int ms = wait ? int(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000) : 1000;
        const int ready = poll(fds.data(), fds.size(), ms);
        if (ready <= 0) {
            // Passing no sockets lets c-ares expire the queries whose time has run out, so a
            // silent server still ends the loop.
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs
            continue;
        }
        // The wake entry is dropped so that its fd is never handed to c-ares.
        fds.resize(queries); // the wake is seen at the top of the loop
        for (const pollfd& p : fds) {
            const bool in = p.revents & (POLLIN | POLLERR | POLLHUP);
            const bool out = p.revents & POLLOUT;
            if (in || out)
                ares_process_fd(channel, in ? p.fd : ARES_SOCKET_BAD, out ? p.fd : ARES_SOCKET_BAD);
        }
    }
    // The wake is cleared before its fd is closed, so a late cancel does not write to a closed
    // descriptor.
    if (cancel)
        cancel->setWake({});
    if (wake >= 0)
        close(wake);
}

// Maps the query's outcome onto MxAnswer: no such name or no records gives NoExchanger, any other
// error gives Failed, and parsed hosts give Found.
void onMx(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
    auto* result = static_cast<MxAnswer*>(arg);
    if (status == ARES_ENODATA || status == ARES_ENOTFOUND) {
        result->status = MxAnswer::NoExchanger;
        return;
    }
    if (status != ARES_SUCCESS) {
        result->status = MxAnswer::Failed;
        return;
    }
    ares_mx_reply* replies = nullptr;
    const int parsed = ares_parse_mx_reply(answer, length, &replies);
    // A parse that finds no MX records leaves replies null and falls through to NoExchanger.
    if (parsed != ARES_SUCCESS && parsed != ARES_ENODATA) {
        result->status = MxAnswer::Failed;
        return;
    }
    for (ares_mx_reply* r = replies; r; r = r->next) {
        QString host = QString::fromUtf8(r->host);
        // "mx.example.com." becomes "mx.example.com", and a lone "." becomes empty and is skipped.
        while (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        if (!host.isEmpty()) // "." declares that the domain takes no mail
            result->exchangers << host;
    }
    if (replies)
        ares_free_data(replies);
    result->status = result->exchangers.isEmpty() ? MxAnswer::NoExchanger : MxAnswer::Found;
}

// Stays empty when no address arrives, which lookupAddress reads as "try the next family".
struct AddressLookup {
    QString address;
};

void onHost(void* arg, int status, int /*timeouts*/, hostent* host) {
    auto* result = static_cast<AddressLookup*>(arg);
    // An error, a cancel or an empty address list leaves the result untouched.
    if (status != ARES_SUCCESS || !host || !host->h_addr_list || !host->h_addr_list[0])
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(host->h_addrtype, host->h_addr_list[0], text, sizeof text))
        result->address = QString::fromLatin1(text);
}

// ---------------------------------------------------------------------------
// SMTP

struct Upload {
    // Points at the message held by the caller of transfer. position counts the bytes already
    // handed to libcurl.
    const QByteArray* data;
    qsizetype position = 0;
};

// Copies as much as fits into libcurl's buffer. With a 4096-byte buffer, a 10000-byte message goes
// as 4096, 4096 and 1808, then 0, which ends the upload.
size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, size_t(upload->data->size() - upload->position));
    std::memcpy(buffer, upload->data->constData() + upload->position, n);
    upload->position += qsizetype(n);
    return n;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns null on failure and leaves the list as it was, so the old list is
// returned. On success ownership moves to the grown list, and the release keeps the old unique_ptr
// from freeing it a second time.
Slist appended(Slist list, const QByteArray& entry) {
    curl_slist* grown = curl_slist_append(list.get(), entry.constData());
    if (!grown)
        return list;
    (void)list.release();
    return Slist(grown);
}

// A bare IPv6 address gets brackets for the URL, "::1" becoming "[::1]". A name is turned into its
// ASCII (ACE) form, falling back to UTF-8 when toAce gives nothing.
QByteArray urlHost(const QString& host) {
    const QString h = host.trimmed();
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')))
        return '[' + h.toLatin1() + ']';
    return QUrl::toAce(h).isEmpty() ? h.toUtf8() : QUrl::toAce(h);
}

// What the server said and what was last said to it, for the reason of a
// failure (the message itself is not kept).
struct Dialogue {
    int replies = 0;       // response lines received
    QByteArray reply;      // the last response line before QUIT
    QByteArray command;    // the last command sent before QUIT
    bool quitting = false; // QUIT sent: what follows is the leave-taking
};

// Incoming header lines are the server's replies and outgoing ones are the commands. Each reply is
// counted, even after QUIT. After "RCPT TO:<a@b>" and "550 ...", the QUIT that follows and its
// "221" overwrite neither field. libcurl requires the return value of 0.
int recordDialogue(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* dialogue = static_cast<Dialogue*>(user);
    if (type == CURLINFO_HEADER_IN) {
        ++dialogue->replies;
        if (!dialogue->quitting)
            dialogue->reply = QByteArray(data, qsizetype(size)).trimmed();
    } else if (type == CURLINFO_HEADER_OUT) {
        const QByteArray command = QByteArray(data, qsizetype(size)).trimmed();
        if (command == "QUIT")
            dialogue->quitting = true;
        else if (!dialogue->quitting)
            dialogue->command = command;
    }
    return 0;
}

// A failure before the server said anything: refused, unreachable, no such
// host, no answer within the connect time-out, or a connection that was
// made but never greeted. The TLS of port 465 failing is not one of them: it
// has a reason of its own.
bool connectFailed(CURLcode rc, const Dialogue& dialogue) {
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return true;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return dialogue.replies == 0;
    default:
        return false;
    }
}

// 5000 gives "5" and 2500 gives "2.5".
QString seconds(int ms) {
    return QString::number(ms / 1000.0);
}

// The server's reply as it stands, kept short.
QString replyText(const QByteArray& reply) {
    return QString::fromUtf8(reply.left(200));
}

// The reason of a failure in the user's words, for the line under the
// window's message.
QString failureReason(CURLcode rc, const Dialogue& d, const QString& where, int connectTimeoutMs, int responseTimeoutS,
                      const QString& curlText) {
    // Order matters here. The cases of name, refusal and silence come first, because the later
    // command-based checks would otherwise misread them.
    if (rc == CURLE_COULDNT_RESOLVE_HOST)
        return QStringLiteral("找不到伺服器 ") + where + QStringLiteral(".");
    if (rc == CURLE_COULDNT_CONNECT)
        return QStringLiteral("伺服器 ") + where + QStringLiteral(" 拒絕連線或無法到達.");
    if (connectFailed(rc, d))
        return QStringLiteral("伺服器 ") + where + QStringLiteral(" 在 ") + seconds(connectTimeoutMs) +
               QStringLiteral(" 秒內沒有回應.");
    switch (rc) {
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("伺服器不支援加密連線, 密碼不會以明文傳送.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return QStringLiteral("伺服器的憑證不受信任: ") + curlText;
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("無法建立加密連線: ") + curlText;
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("伺服器拒絕登入 (帳戶名稱或密碼不正確): ") + replyText(d.reply);
    case CURLE_OPERATION_TIMEDOUT: {
        // The greeting, EHLO, STARTTLS and the login belong to the connection
        // and share its time-out; from MAIL FROM on each reply has its own.
        const bool connecting = !d.command.startsWith("MAIL FROM:") && !d.command.startsWith("RCPT TO:") &&
                                d.command != "DATA" && d.command != ".";
        return QStringLiteral("伺服器在 ") +
               (connecting ? seconds(connectTimeoutMs) : QString::number(responseTimeoutS)) +
               QStringLiteral(" 秒內沒有回應.");
    }
    default:
        break;
    }
    if (d.command.startsWith("RCPT TO:")) {
        // mid(8) drops "RCPT TO:". "RCPT TO:<a@b>" gives "<a@b>", and then "a@b" once the brackets
        // are stripped.
        QString recipient = QString::fromUtf8(d.command.mid(8)).trimmed();
        if (recipient.startsWith(QLatin1Char('<')) && recipient.endsWith(QLatin1Char('>')))
            recipient = recipient.mid(1, recipient.size() - 2);
        return QStringLiteral("收件者 ") + recipient + QStringLiteral(" 被伺服器拒絕: ") + replyText(d.reply);
    }
    if (d.command.startsWith("MAIL FROM:"))
        return QStringLiteral("寄件者被伺服器拒絕: ") + replyText(d.reply);
    // A reply that does not start with 2 or 3, after DATA, after the final "." or before any
    // command, means the message itself was refused.
    if (d.command == "DATA" || d.command.isEmpty() || d.command == ".")
        if (!d.reply.isEmpty() && d.reply[0] != '2' && d.reply[0] != '3')
            return QStringLiteral("伺服器拒絕這封郵件: ") + replyText(d.reply);
    return curlText;
}

} // namespace

// result starts as Failed, so a channel that cannot be opened returns Failed.
MxAnswer lookupMx(const QString& domain, const QString& dnsServer, int timeoutMs, MailCancel* cancel) {
    MxAnswer result;
    Channel c;
    if (!openChannel(c, dnsServer, timeoutMs))
        return result;
    const QByteArray name = QUrl::toAce(domain.trimmed());
    // A domain with no ACE form cannot be asked for, so it is treated as having no exchanger.
    if (name.isEmpty()) {
        result.status = MxAnswer::NoExchanger;
        return result;
    }
    ares_query(c.channel, name.constData(), classIn, typeMx, &onMx, &result);
    runChannel(c.channel, cancel);
    // A cancel returns a fresh MxAnswer, which is Failed whatever the callback recorded.
    if (cancel && cancel->isCancelled())
        return MxAnswer();
    return result;
}

// Asks for IPv4 first and for IPv6 only when IPv4 gave nothing, each with its own run of the
// channel. Returns an empty string on failure or cancel.
QString lookupAddress(const QString& host, const QString& dnsServer, int timeoutMs, MailCancel* cancel) {
    Channel c;
    if (!openChannel(c, dnsServer, timeoutMs))
        return {};
    const QByteArray name = QUrl::toAce(host.trimmed());
    AddressLookup result;
    for (int family : {AF_INET, AF_INET6}) {
        ares_gethostbyname(c.channel, name.constData(), family, &onHost, &result);
        runChannel(c.channel, cancel);
        if (cancel && cancel->isCancelled())
            return {};
        if (!result.address.isEmpty())
            break;
    }
    return result.address;
}

struct SmtpSession::Handle {
    CURL* curl = nullptr;
    // The transfer runs in a multi handle, whose wait a cancel can wake;
    // it also keeps the connections for the next sending.
    CURLM* multi = nullptr;
    // libcurl writes its detailed failure text here. finish prefers it to the generic text for the
    // code.
    char error[CURL_ERROR_SIZE] = {};
    Dialogue dialogue; // of the last transfer
    // The sockets of the handle's connections that are open, so that a
    // cancel can cut them: otherwise libcurl would take leave of a silent
    // server politely, waiting for its answer to QUIT.
    std::vector<curl_socket_t> sockets;
    // The easy handle is cleaned up before the multi handle. perform has already removed it from
    // the multi handle by then.
    ~Handle() {
        if (curl)
            curl_easy_cleanup(curl);
        if (multi)
            curl_multi_cleanup(multi);
    }

    // Runs the transfer set up on the handle until it ends, or until the
    // cancel comes (CURLE_ABORTED_BY_CALLBACK then).
    CURLcode perform(MailCancel* cancel) {
        // The easy handle joins the multi handle only for this transfer and leaves it at the end,
        // so it can be reset and reused. The multi handle keeps the connection cache.
        if (curl_multi_add_handle(multi, curl) != CURLM_OK)
            return CURLE_FAILED_INIT;
        // curl_multi_wakeup ends the curl_multi_poll below early, so a cancel is seen on the next
        // pass.
        if (cancel)
            cancel->setWake([m = multi] { curl_multi_wakeup(m); });
        // Stays the result when the loop breaks on a cancel before libcurl reports completion.
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        for (;;) {
            if (cancel && cancel->isCancelled())
                break;
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            bool done = false;
            int left = 0;
            // Drains every queued message. Only the DONE message for this easy handle ends the
            // loop.
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
                    result = m->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            // Waits up to 1000 ms for socket activity or a wakeup before driving the transfer
            // again.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        if (cancel)
            cancel->setWake({});
        // Shutting the sockets down makes the QUIT exchange done on removal fail at once, instead
        // of waiting on a server that stays silent.
        if (cancel && cancel->isCancelled())
            for (curl_socket_t s : sockets)
                ::shutdown(s, SHUT_RDWR);
        curl_multi_remove_handle(multi, curl);
        return result;
    }

    // Every socket libcurl opens is recorded so that a cancel can reach connections kept in the
    // cache. SOCK_CLOEXEC keeps them out of child processes.
    static curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
        const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (s != CURL_SOCKET_BAD)
            static_cast<Handle*>(user)->sockets.push_back(s);
        return s;
    }
    // Removes the socket from the record before closing it, so the record holds only open sockets.
    static int closeSocket(void* user, curl_socket_t s) {
        std::vector<curl_socket_t>& open = static_cast<Handle*>(user)->sockets;
        open.erase(std::remove(open.begin(), open.end(), s), open.end());
        return ::close(s);
    }

    // One transfer: the options of this sending on the window's handle, whose
    // connection cache outlives the transfer.
    CURLcode transfer(const QByteArray& url, curl_usessl tls, bool verify, const MailAddress& from,
                      const QList<MailAddress>& to, const QByteArray& message, int connectTimeoutMs,
                      int responseTimeoutS, curl_slist* resolve, const SmtpServer* login, const QString& trusted,
                      MailCancel* cancel) {
        // The reset clears the previous sending's options while the multi handle's cached
        // connections stay.
        curl_easy_reset(curl);
        dialogue = Dialogue();
        Slist recipients;
        for (const MailAddress& a : to)
            recipients = appended(std::move(recipients), '<' + a.address.trimmed().toUtf8() + '>');
        const QByteArray sender = '<' + from.address.trimmed().toUtf8() + '>';
        Upload upload{&message};
        // Cleared so that finish can tell whether libcurl wrote a text for this transfer.
        error[0] = 0;
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        // Keeps libcurl from using signals, which a transfer on a worker thread needs.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(tls));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
        // A server that stops answering ends the sending instead of holding
        // the window for ever.
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(responseTimeoutS));
        // A rate below 1 byte per second for responseTimeoutS seconds ends the transfer, covering
        // waits that no reply time-out bounds.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(responseTimeoutS));
        // The dialogue (not the message) is followed for the reason of a
        // failure.
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &recordDialogue);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &dialogue);
        // Verbose mode is what makes libcurl call the debug function at all.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readMessage);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        // Pins the exchanger's host:port to the address already found, so libcurl does not resolve
        // the name itself.
        if (resolve)
            curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
        const QByteArray caFile = QFile::encodeName(trusted);
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        // user and password stay alive until perform returns.
        QByteArray user, password;
        if (login) {
            user = login->username.toUtf8();
            password = login->password.toUtf8();
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
            curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        }
        return perform(cancel);
    }
};

// A failed init leaves a null handle. Both send methods check for that and return NoConnection.
SmtpSession::SmtpSession() : handle_(std::make_unique<Handle>()) {
    initLibraries();
    handle_->curl = curl_easy_init();
    handle_->multi = curl_multi_init();
}

SmtpSession::~SmtpSession() = default;

SmtpSession::Result SmtpSession::sendViaServer(const SmtpServer& server, const MailAddress& from,
                                               const QList<MailAddress>& to, const QByteArray& message) {
    lastAttempts = 0;
    lastError.clear();
    lastReason.clear();
    if (!handle_->curl || !handle_->multi)
        return NoConnection;
    // Port 465 is SMTP over TLS from the first byte, so it gets the smtps scheme.
    const bool implicitTls = server.port == 465;
    const QByteArray url =
        (implicitTls ? "smtps://" : "smtp://") + urlHost(server.host) + ':' + QByteArray::number(server.port);
    const bool login = !server.username.trimmed().isEmpty();
    // A login goes only over TLS: STARTTLS is then required, not merely
    // taken when offered, unless the user allowed a connection without it.
    const curl_usessl tls = implicitTls || (login && !server.allowPlain) ? CURLUSESSL_ALL : CURLUSESSL_TRY;
    const QString where = server.host.trimmed() + QLatin1Char(':') + QString::number(server.port);
    CURLcode rc = CURLE_OK;
    // Only failures to connect are retried. Any other outcome, success included, ends the loop,
    // and there are at most maxAttempts tries of connectTimeoutMs each.
    while (lastAttempts < maxAttempts) {
        ++lastAttempts;
        if (onAttempt)
            onAttempt(lastAttempts, maxAttempts, where);
        rc = handle_->transfer(url, tls, true, from, to, message, connectTimeoutMs, responseTimeoutS, nullptr,
                               login ? &server : nullptr, trustedCertificates, cancel);
        if (!connectFailed(rc, handle_->dialogue))
            break;
    }
    return finish(rc, where);
}

// A cancel returns Cancelled before any reason is formed, so lastError and lastReason stay empty.
SmtpSession::Result SmtpSession::finish(int code, const QString& where) {
    const auto rc = CURLcode(code);
    if (rc == CURLE_OK)
        return Sent;
    if (cancel && cancel->isCancelled())
        return Cancelled;
    lastError = QString::fromUtf8(handle_->error[0] ? handle_->error : curl_easy_strerror(rc));
    lastReason = failureReason(rc, handle_->dialogue, where, connectTimeoutMs, responseTimeoutS, lastError);
    // A failure before any reply is NoConnection, and any later one is Failed.
    return connectFailed(rc, handle_->dialogue) ? NoConnection : Failed;
}

SmtpSession::Result SmtpSession::sendToExchanger(const QString& exchanger, const QString& address,
                                                 const MailAddress& from, const QList<MailAddress>& to,
                                                 const QByteArray& message) {
    lastAttempts = 1;
    lastError.clear();
    lastReason.clear();
    if (!handle_->curl || !handle_->multi)
        return NoConnection;
    const QByteArray host = urlHost(exchanger);
    const QByteArray port = QByteArray::number(directPort);
    // An IPv6 address needs brackets in the resolve entry, e.g. "mx.example.com:25:[2001:db8::1]".
    const QByteArray ip = address.contains(QLatin1Char(':')) ? '[' + address.toLatin1() + ']' : address.toLatin1();
    Slist resolve = appended(Slist(), host + ':' + port + ':' + ip);
    const QString where = exchanger + QLatin1Char(':') + QString::fromLatin1(port);
    if (onAttempt)
        onAttempt(1, 1, where);
    // Exchangers rarely hold a certificate for their own name: TLS is taken
    // when offered, without checking the certificate, as mail servers do
    // among themselves.
    const CURLcode rc =
        handle_->transfer("smtp://" + host + ':' + port, CURLUSESSL_TRY, false, from, to, message, connectTimeoutMs,
                          responseTimeoutS, resolve.get(), nullptr, trustedCertificates, cancel);
    return finish(rc, where);
}

// Recipients are grouped per domain in order of first appearance. All lookups finish before any
// sending starts.
DirectResult sendDirect(SmtpSession& session, const QString& dnsServer, const MailAddress& from,
                        const QList<MailAddress>& to, const QByteArray& message) {
    struct Group {
        QString domain;
        QList<MailAddress> recipients;
        QString exchanger;
    };
    std::vector<Group> groups;
    for (const MailAddress& a : to) {
        const QString domain = domainOf(a.address);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.domain == domain; });
        if (it == groups.end())
            groups.push_back({domain, {a}, {}});
        else
            it->recipients << a;
    }
    DirectResult result;
    for (Group& g : groups) {
        // A recipient without a domain stops everything, with all recipients unsent.
        if (g.domain.isEmpty()) {
            result.notSent = to;
            result.reason = QStringLiteral("電郵地址沒有網域.");
            return result;
        }
        const MxAnswer mx = lookupMx(g.domain, dnsServer, 3000, session.cancel);
        if (session.cancel && session.cancel->isCancelled()) {
            result.status = DirectResult::Cancelled;
            return result;
        }
        // One domain without an exchanger ends the whole delivery and reports that domain.
        if (mx.status == MxAnswer::NoExchanger) {
            result.status = DirectResult::NoExchanger;
            result.domain = g.domain;
            return result;
        }
        if (mx.status == MxAnswer::Failed) {
            result.notSent = to;
            result.reason = QStringLiteral("DNS 伺服器沒有回答 ") + g.domain + QStringLiteral(" 的查詢.");
            return result;
        }
        // The first exchanger in answer order is used. No preference sorting is done here.
        g.exchanger = mx.exchangers.first();
    }
    for (const Group& g : groups) {
        // From here a failed group is recorded and the next is still tried. reason keeps the last
        // failure's text.
        const QString address = lookupAddress(g.exchanger, dnsServer, 3000, session.cancel);
        if (session.cancel && session.cancel->isCancelled()) {
            result.status = DirectResult::Cancelled;
            return result;
        }
        if (address.isEmpty()) {
            result.notSent << g.recipients;
            result.reason = QStringLiteral("找不到伺服器 ") + g.exchanger + QStringLiteral(".");
        } else {
            const SmtpSession::Result sent = session.sendToExchanger(g.exchanger, address, from, g.recipients, message);
            if (sent == SmtpSession::Cancelled) {
                result.status = DirectResult::Cancelled;
                return result;
            }
            if (sent != SmtpSession::Sent) {
                result.notSent << g.recipients;
                result.reason = session.lastReason;
            }
        }
    }
    // Sent only when no group left recipients unsent.
    result.status = result.notSent.isEmpty() ? DirectResult::Sent : DirectResult::Failed;
    return result;
}
