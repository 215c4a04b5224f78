#include "platform/ftp/FtpClient.h"

#include "platform/fs/Fs.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <array>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::ftp {

namespace {

constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kMaxQueued = 2 * 1024 * 1024;
// What a server may send before a line ends, and before a reply ends: far beyond any real reply,
// and small enough that a broken or hostile server cannot fill the memory or the log.
constexpr qsizetype kMaxLine = 8 * 1024;
constexpr qsizetype kMaxReply = 64 * 1024;
// Commands the server has not taken yet: one command waits for its reply, so a server that reads
// keeps this near nothing; one that never reads must not make it, and the memory, grow.
constexpr qint64 kMaxUnsent = 64 * 1024;
// A listing past these is no folder's: a broken or hostile server that never ends one must not
// fill the memory, nor keep the upload waiting while its data keeps coming.
constexpr qint64 kMaxListEntries = 1'000'000;
constexpr qint64 kMaxListBytes = 256LL * 1024 * 1024;
// What the upload's bookkeeping compares a file's content by: fast, and far from any chance match.
constexpr auto kDigest = QCryptographicHash::Blake2b_256;

QString stripLineEnd(QString s)
{
    while (s.endsWith(QLatin1Char('\r')) || s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

// The name of a Unix listing line of a form not read by its date: what is left after cutting at a
// blank eight times, each time without surrounding white space.
QString unixNameByPlace(QStringView s)
{
    qsizetype at = 0;
    const qsizetype end = s.size();
    const auto skipSpace = [&] {
        while (at < end && s.at(at).isSpace())
            ++at;
    };
    skipSpace();
    for (int i = 0; i < 8; ++i) {
        const qsizetype blank = s.indexOf(QLatin1Char(' '), at);
        if (blank < 0)
            break;
        at = blank + 1;
        skipSpace();
    }
    return s.mid(at).toString();
}

bool allDigits(QStringView s, qsizetype least, qsizetype most)
{
    if (s.size() < least || s.size() > most)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "Dec", "dic", "Mär", "déc.": the month of a listing, in whatever language the server speaks.
// Only a month's name counts: a 3-4 letter owner ("www 33 1234 Dec 13 ...") is no month.
bool monthName(QStringView s)
{
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s.size() < 3 || s.size() > 4)
        return false;
    static const QStringList months = QStringLiteral(
        "jan feb mar apr may jun jul aug sep oct nov dec "  // English
        "gen mag giu lug ago set ott dic "                  // Italian
        "mär mrz mai okt dez "                              // German
        "janv févr fév mars avr juin juil août aoû sept déc " // French
        "ene abr "                                          // Spanish
        "fev out "                                          // Portuguese
        "mrt mei").split(QLatin1Char(' '), Qt::SkipEmptyParts); // Dutch
    return months.contains(s.toString().toLower());
}

// The day of a month, 1 to 31.
bool dayOfMonth(QStringView s)
{
    if (!allDigits(s, 1, 2))
        return false;
    const int day = s.toInt();
    return day >= 1 && day <= 31;
}

// "10:00", "9:05", "10:00:59" or a year, "2025".
bool timeOrYear(QStringView s)
{
    if (allDigits(s, 4, 4))
        return true;
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    return colon > 0 && allDigits(s.left(colon), 1, 2) && allDigits(s.mid(colon + 1, 2), 2, 2)
           && (s.size() == colon + 3
               || (s.at(colon + 3) == QLatin1Char(':') && allDigits(s.mid(colon + 4), 2, 2)));
}

// "2026-12-13".
bool isoDate(QStringView s)
{
    return s.size() == 10 && allDigits(s.left(4), 4, 4) && s.at(4) == QLatin1Char('-')
           && allDigits(s.mid(5, 2), 2, 2) && s.at(7) == QLatin1Char('-') && allDigits(s.mid(8), 2, 2);
}

// "10:00", "10:00:59", "10:00:59.123".
bool isoTime(QStringView s)
{
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        if (!allDigits(s.mid(dot + 1), 1, 9))
            return false;
        s = s.left(dot);
    }
    return (s.size() == 5 || (s.size() == 8 && s.at(5) == QLatin1Char(':'))) && s.at(2) == QLatin1Char(':')
           && allDigits(s.left(2), 2, 2) && allDigits(s.mid(3, 2), 2, 2)
           && (s.size() == 5 || allDigits(s.mid(6, 2), 2, 2));
}

// A line of a Unix listing: "-rw-r--r--  1 user group  1234 Dec 13 10:00 name", with "Dec 13 2025"
// or "2026-12-13 10:00" as its date and any fields (owner, group, links) missing or added before
// the size. The date is found first, so the size is the field before it and the name everything
// after it, blanks and all, whatever the owner, the group or the name look like.
struct UnixLine {
    bool read = false;
    QStringView permissions, size;
    QString name;
};

UnixLine readUnixLine(QStringView s)
{
    UnixLine u;
    // The fields up to the name; a date needs its size before it and the name after it.
    constexpr int kMost = 16;
    qsizetype from[kMost], to[kMost];
    int n = 0;
    for (qsizetype i = 0; i < s.size() && n < kMost;) {
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        if (i == s.size())
            break;
        from[n] = i;
        while (i < s.size() && !s.at(i).isSpace())
            ++i;
        to[n++] = i;
    }
    const auto field = [&](int k) { return s.mid(from[k], to[k] - from[k]); };
    // The field where the name begins when a date starts at field k, or -1.
    const auto nameAfterDate = [&](int k) {
        if (k < 2 || k + 2 >= n || !allDigits(field(k - 1), 1, 19))
            return -1;
        if (isoDate(field(k)) && isoTime(field(k + 1)))
            return k + 2;
        if (k + 3 < n && monthName(field(k)) && dayOfMonth(field(k + 1)) && timeOrYear(field(k + 2)))
            return k + 3;
        return -1;
    };
    for (int k = 2; k + 2 < n; ++k) {
        int name = nameAfterDate(k);
        if (name < 0)
            continue;
        // "jan 12 2024 Dec 13 10:00 a.htm": an owner, a group and a size read as a date; the
        // date right after it is the real one.
        if (const int later = nameAfterDate(name); later >= 0) {
            k = name;
            name = later;
        }
        u.read = true;
        u.permissions = field(0);
        u.size = field(k - 1);
        u.name = s.mid(from[name]).toString();
        return u;
    }
    return u;
}

// The line without its line end, blanks before and after it.
QStringView listedText(const QString& line)
{
    return QStringView(line).trimmed();
}

// The permission bits of "-rw-r-----" (0640); -1 when the field is not of that form.
int permissionBits(QStringView field)
{
    if (field.size() < 10)
        return -1;
    int bits = 0;
    for (int i = 0; i < 9; ++i) {
        const QChar c = field.at(1 + i);
        const char want = "rwx"[i % 3];
        const bool set = i % 3 == 2 ? (c == QLatin1Char('x') || c == QLatin1Char('s') || c == QLatin1Char('t'))
                                    : c == QLatin1Char(want);
        if (!set && c != QLatin1Char('-') && !(i % 3 == 2 && (c == QLatin1Char('S') || c == QLatin1Char('T'))))
            return -1;
        if (set)
            bits |= 0400 >> i;
    }
    return bits;
}

bool hasControlCharacter(const QString& s)
{
    for (QChar c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}

bool validPort(int p) { return p >= 1 && p <= 65535; }

// A server or firewall as written: blanks around it and the brackets of "[::1]" are not part of
// the name.
QString bareHost(const QString& written)
{
    const QString h = written.trimmed();
    if (h.size() > 2 && h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        return h.mid(1, h.size() - 2);
    return h;
}

bool isGateway(FirewallType type)
{
    return type != FirewallType::None && type != FirewallType::Socks4 && type != FirewallType::Socks5;
}

// The gateways that read the FTP commands themselves (firewall login, then the server named).
bool readsCommands(FirewallType type)
{
    return type >= FirewallType::ProxyUser && type <= FirewallType::ProxyOpen;
}

// What the system still holds to send on the socket: bytes not yet taken (acknowledged) by the
// other end. -1 when it cannot tell.
qint64 unsentBytes(qintptr fd)
{
    int n = -1;
    if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &n) != 0)
        return -1;
    return n;
}

// Why a connection could not be made, in the user's language: Qt's own texts are English.
QString socketReason(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return FtpClient::tr("la connessione è stata rifiutata");
    case QAbstractSocket::HostNotFoundError:
        return FtpClient::tr("il nome non è stato trovato");
    case QAbstractSocket::SocketTimeoutError:
        return FtpClient::tr("nessuna risposta");
    case QAbstractSocket::NetworkError:
        return FtpClient::tr("la rete non è raggiungibile");
    case QAbstractSocket::RemoteHostClosedError:
        return FtpClient::tr("la connessione è stata chiusa");
    case QAbstractSocket::SocketAccessError:
        return FtpClient::tr("il sistema non lo permette");
    case QAbstractSocket::SslHandshakeFailedError:
        return FtpClient::tr("la negoziazione della cifratura (TLS) non è riuscita");
    default:
        return FtpClient::tr("errore di rete %1").arg(int(e));
    }
}

// What a SOCKS 5 firewall's refusal of a connection (its reply code) says, in the user's language.
QString socks5Refusal(int reply)
{
    switch (reply) {
    case 0x02:
        return FtpClient::tr("il firewall ha rifiutato la connessione con il server");
    case 0x03:
    case 0x06:
        return FtpClient::tr("il firewall non ha potuto raggiungere il server");
    case 0x04:
        return FtpClient::tr("il firewall non ha trovato il server o non ha potuto raggiungerlo");
    case 0x05:
        return FtpClient::tr("il server ha rifiutato la connessione (risposta del firewall)");
    case 0x07:
    case 0x08:
        return FtpClient::tr("il firewall non accetta questa richiesta di connessione");
    default:
        return FtpClient::tr("il firewall non ha aperto la connessione con il server (risposta %1)").arg(reply);
    }
}

// The descriptor of a socket that this process itself holds for the connection, or -1. A socket
// carried by one of Qt's proxies gives a number that is no descriptor of ours (it may be another
// connection's): nothing may be called on it.
qintptr ownDescriptor(const QTcpSocket* socket)
{
    // A socket of an active data connection was taken by the listener, with no proxy set.
    if (!socket
        || (socket->proxy().type() != QNetworkProxy::NoProxy && socket->proxy().type() != QNetworkProxy::DefaultProxy))
        return -1;
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(int(fd), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    quint16 port = 0;
    if (address.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return port != 0 && port == socket->localPort() ? fd : -1;
}

// 257 "folder" with "" standing for one quote.
QString folderOfPwd(const QString& text)
{
    const int open = text.indexOf(QLatin1Char('"'));
    QString folder;
    for (int i = open + 1; open >= 0 && i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('"')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                folder += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        folder += text.at(i);
    }
    return folder;
}

QString sentence(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

ListedFile ParseListedFile(const QString& line)
{
    ListedFile f;
    const QStringView l = listedText(line);
    if (l.startsWith(QLatin1Char('-'))) {
        if (const UnixLine u = readUnixLine(l); u.read) {
            bool number = false;
            f.size = u.size.toLongLong(&number);
            if (number) {
                f.name = u.name;
                f.mode = permissionBits(u.permissions);
            } else {
                f.size = -1;
            }
        }
        return f;
    }
    // 01-02-20  10:00AM   1234 index.htm
    static const QRegularExpression dos(
        QStringLiteral("^\\d\\d-\\d\\d-\\d\\d(?:\\d\\d)?\\s+\\d\\d?:\\d\\d(?:[AaPp][Mm])?\\s+(\\d+)\\s(.+)$"));
    const auto m = dos.match(l);
    if (m.hasMatch()) {
        f.size = m.captured(1).toLongLong();
        f.name = m.captured(2).trimmed();
    }
    return f;
}

QByteArray FileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash digest(kDigest);
    if (!digest.addData(&file) || file.error() != QFileDevice::NoError)
        return {};
    return digest.result();
}

ListEntry ParseListLine(const QString& line)
{
    ListEntry e;
    const QStringView l = listedText(line);
    if (l.isEmpty())
        return e;
    const QChar first = l.at(0).toLower();
    if (first == QLatin1Char('d') || first == QLatin1Char('l')) {
        const UnixLine u = readUnixLine(l);
        e.name = u.read ? u.name : unixNameByPlace(l);
        e.mode = permissionBits(l);
        e.kind = first == QLatin1Char('d') ? ListEntry::Folder : ListEntry::Link;
        const qsizetype arrow = e.name.indexOf(QLatin1String(" ->"));
        if (e.kind == ListEntry::Link && arrow >= 0)
            e.name = e.name.left(arrow);
    } else if (const qsizetype dir = l.indexOf(QLatin1String("<DIR>")); dir >= 0) {
        e.kind = ListEntry::Folder;
        e.name = l.mid(dir + 5).trimmed().toString();
    }
    return e;
}

FtpClient::FtpClient(QObject* parent) : QObject(parent), timer_(new QTimer(this)), progress_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &FtpClient::onTimeout);
    connect(progress_, &QTimer::timeout, this, &FtpClient::watchProgress);
}

FtpClient::~FtpClient()
{
    closeControl();
    if (drainFd_ >= 0)
        ::close(drainFd_);
}

int FtpClient::connected() const
{
    return control_ && controlUp_ ? 1 : 0;
}

bool FtpClient::start(int op)
{
    if (op_ != OpNone) {
        QMetaObject::invokeMethod(this, [this, op] {
            emit operationComplete(op, ResultBusy, tr("Un'altra operazione è in corso"));
        }, Qt::QueuedConnection);
        return false;
    }
    op_ = op;
    return true;
}

// Ends the operation from the event loop, so the caller has returned before the event comes.
void FtpClient::failLater(int op, int result, const QString& message)
{
    op_ = op;
    QMetaObject::invokeMethod(this, [this, op, result, message] {
        if (op_ == op)
            finish(result, message);
    }, Qt::QueuedConnection);
}

// Refuses an argument that would end the command line early or smuggle in another command.
bool FtpClient::checkArgument(int op, const QString& text)
{
    if (!hasControlCharacter(text))
        return true;
    failLater(op, ResultBadArgument, tr("Nome non valido: contiene caratteri di controllo"));
    return false;
}

void FtpClient::finish(int result, QString message)
{
    if (op_ == OpConnect && relogin_) {
        const auto done = std::move(relogin_);
        relogin_ = nullptr;
        timer_->stop();
        closeData();
        return done(result, message);
    }
    if (retryOverTls12(result, message))
        return;
    if (result < 1 && op_ == OpStoreFile)
        storeWorked_ = true;
    if (result < 1 && op_ == OpListFolder)
        listWorked_ = true;
    if (op_ == OpStoreFile)
        allocation_ = -1; // given for that file alone
    const int op = op_;
    op_ = OpNone;
    // The replies still due to this operation's commands are not the next one's.
    if (control_)
        skipReplies_ += (handler_ ? 1 : 0) + int(queued_.size());
    handler_ = nullptr;
    queued_.clear();
    timer_->stop();
    closeData();
    last_ = Outcome{op, result, message};
    if (op == OpConnect && result < 1)
        emit loginComplete();
    else if (op == OpQuit)
        emit connectionClosed();
    else
        emit operationComplete(op, result, message);
    emit finished();
}

FtpClient::Outcome FtpClient::waitForOperation()
{
    if (op_ != OpNone) {
        QEventLoop loop;
        connect(this, &FtpClient::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return last_;
}

void FtpClient::armTimer(int ms, bool dataWait)
{
    dataWait_ = dataWait;
    timer_->start(ms);
}

void FtpClient::send(const QString& line, const ReplyHandler& handler, bool secret)
{
    if (control_->bytesToWrite() > kMaxUnsent) {
        closeControl();
        if (op_ == OpQuit)
            finish(ResultOk, QString());
        else if (op_ != OpNone)
            finish(ResultUnsent, tr("Il server non riceve i comandi inviati (oltre 64 KB in attesa): "
                                    "connessione chiusa"));
        return;
    }
    // Written before it is traced: a listener of the trace may abort or quit at once.
    if (handler_)
        queued_.push_back(handler);
    else
        handler_ = handler;
    control_->write(line.toUtf8() + "\r\n");
    armTimer(controlTimeoutMs);
    if (secret)
        emit traceLine(line.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" (hidden)\r\n"));
    else
        emit traceLine(line + QStringLiteral("\r\n"));
}

// One command whose reply ends the operation: success when its first digit is at most the given one.
void FtpClient::simple(int op, const QString& line, int successFirstDigit)
{
    if (!start(op))
        return;
    if (!connected()) {
        failLater(op, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    send(line, [this, successFirstDigit](int code, const QString& text) {
        finish(code / 100 <= successFirstDigit ? ResultOk : 20000 + code, text);
    });
}

// Ends the connection on a reply past the limits, with the operation in progress.
void FtpClient::refuseReply(const QString& message)
{
    const bool wasUp = controlUp_;
    closeControl();
    if (op_ != OpNone)
        finish(ResultBadReply, message);
    else if (wasUp)
        emit connectionClosed();
}

void FtpClient::onControlData()
{
    inbuf_ += control_->readAll();
    qsizetype nl;
    while (control_ && (nl = inbuf_.indexOf('\n')) >= 0) {
        replyBytes_ += nl + 1;
        if (nl > kMaxLine || replyBytes_ > kMaxReply)
            return refuseReply(nl > kMaxLine ? tr("Il server ha inviato una riga di risposta troppo "
                                                  "lunga (oltre 8 KB): connessione chiusa")
                                             : tr("Il server ha inviato una risposta troppo lunga "
                                                  "(oltre 64 KB): connessione chiusa"));
        const QString line = stripLineEnd(QString::fromUtf8(inbuf_.left(nl)));
        inbuf_.remove(0, nl + 1);
        emit traceLine(line + QStringLiteral("\r\n"));
        if (!control_)
            return; // closed by a listener of the trace
        bool digits = line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit()
            && line.at(2).isDigit();
        const int code = digits ? line.left(3).toInt() : 0;
        const QChar sep = line.size() > 3 ? line.at(3) : QLatin1Char(' ');
        if (multiCode_ != 0) {
            multiText_ += QLatin1Char('\n') + line;
            if (code == multiCode_ && sep == QLatin1Char(' ')) {
                const QString text = multiText_;
                multiCode_ = 0;
                onReply(code, text);
            }
        } else if (digits && sep == QLatin1Char('-')) {
            multiCode_ = code;
            multiText_ = line;
        } else if (digits && sep == QLatin1Char(' ')) {
            onReply(code, line);
        }
    }
    if (control_ && inbuf_.size() > kMaxLine)
        refuseReply(tr("Il server ha inviato una riga di risposta troppo lunga (oltre 8 KB): "
                       "connessione chiusa"));
}

void FtpClient::onReply(int code, const QString& text)
{
    replyBytes_ = 0;
    // The server (or the firewall) is closing the connection; as the greeting, the greeting's
    // handler tells who refused.
    if (code == 421 && !(awaitingGreeting_ && handler_ && skipReplies_ == 0)) {
        closeControl();
        if (op_ == OpQuit)
            finish(ResultOk, text);
        else if (op_ != OpNone)
            finish(20421, text);
        else
            emit connectionClosed();
        return;
    }
    if (skipReplies_ > 0) {
        if (code >= 200)
            --skipReplies_;
        return;
    }
    if (!handler_)
        return;
    if (code < 200) { // preliminary: the handler keeps waiting for the final reply
        handler_(code, text);
        return;
    }
    timer_->stop();
    ReplyHandler handler = std::move(handler_);
    handler_ = nullptr;
    if (!queued_.empty()) { // the next command's reply is now the one awaited
        handler_ = std::move(queued_.front());
        queued_.pop_front();
        armTimer(controlTimeoutMs);
    }
    handler(code, text);
}

void FtpClient::onControlClosed()
{
    const bool wasUp = controlUp_;
    // A gateway that closes before it greets: the server was never reached.
    const bool gatewayLeft = awaitingGreeting_ && isGateway(FirewallType(firewallType));
    closeControl();
    if (op_ == OpConnect && gatewayLeft)
        finish(ResultConnectionLost, tr("Il firewall ha chiuso la connessione senza rispondere"));
    else if (op_ == OpQuit)
        finish(ResultOk, QString());
    else if (op_ != OpNone)
        finish(ResultConnectionLost, tr("La connessione con il server si è interrotta"));
    else if (wasUp)
        emit connectionClosed();
}

void FtpClient::onTimeout()
{
    if (op_ == OpNone)
        return;
    const int seconds = qMax(1, timer_->interval() / 1000);
    // Until the connection stands, the one silent is the firewall when there is one; a gateway
    // answers the greeting itself.
    const bool firewall = op_ == OpConnect
        && ((!controlUp_ && firewallType != int(FirewallType::None))
            || (awaitingGreeting_ && isGateway(FirewallType(firewallType))));
    const bool stalled = dataWait_;
    // The greeting began and never ended: the server was reached, its greeting is what is wrong.
    const bool greetingUnended = op_ == OpConnect && awaitingGreeting_ && (multiCode_ != 0 || !inbuf_.isEmpty());
    closeControl();
    if (op_ == OpQuit)
        finish(ResultOk, QString());
    else if (greetingUnended)
        finish(ResultBadReply, tr("Il server %1 ha cominciato il messaggio di benvenuto senza concluderlo entro %2 "
                                  "secondi: connessione chiusa").arg(bareHost(hostName)).arg(seconds));
    else if (stalled)
        finish(ResultTimeout, tr("L'invio si è fermato: per %1 secondi la connessione dati non ha "
                                 "trasmesso nulla (linea interrotta o bloccata)").arg(seconds));
    else
        finish(ResultTimeout, (firewall ? tr("Il firewall non ha risposto entro %1 secondi")
                                        : tr("Il server non ha risposto entro %1 secondi"))
                                  .arg(seconds));
}

void FtpClient::closeControl()
{
    closeData();
    if (control_) {
        control_->disconnect(this);
        control_->abort();
        control_->deleteLater();
        control_ = nullptr;
    }
    controlUp_ = false;
    awaitingGreeting_ = false;
    socksPending_ = false;
    tls_.closed();
    inbuf_.clear();
    replyBytes_ = 0;
    multiCode_ = 0;
    handler_ = nullptr;
    queued_.clear();
    skipReplies_ = 0;
    type_ = -1;
    allocationNeeded_ = noSize_ = noMlst_ = false;
    unchecked_.clear();
}

// The data connection and what was read of its replies; what was sent stays known.
void FtpClient::dropDataConnection()
{
    progress_->stop();
    if (drainFd_ >= 0) {
        ::close(drainFd_);
        drainFd_ = -1;
    }
    if (data_) {
        data_->disconnect(this);
        data_->abort();
        data_->deleteLater();
        data_ = nullptr;
    }
    if (listener_) {
        listener_->disconnect(this);
        listener_->close();
        listener_->deleteLater();
        listener_ = nullptr;
    }
    dataOpen_ = preliminary_ = dataClosed_ = false;
    finalCode_ = 0;
    finalText_.clear();
    listBuf_ = QByteArray();
}

void FtpClient::closeData()
{
    dropDataConnection();
    file_.reset();
    digest_.reset();
    sentDigest_.clear();
    upload_ = ascii_ = lastWasCr_ = feeding_ = false;
    fileDone_ = finSent_ = dataBroken_ = verifying_ = false;
    produced_ = 0;
    unsent_ = -1;
    verifyLines_.clear();
    remoteName_.clear();
}

// Over TLS 1.3 some servers fail the data connections of the resumed session. The first
// protected store or listing that fails there for TLS itself (its data connection's negotiation
// failed, or the server's refusal names SSL or TLS) goes once more, on a new connection over TLS
// 1.2 in the same folder; TLS 1.2 then holds for that server as long as this client lives, and it
// is told once. A data connection cut, or any other failure, is told as what it is.
bool FtpClient::retryOverTls12(int result, const QString& message)
{
    const int op = op_;
    const bool tlsFailure = (result == ResultDataConnection && dataTlsFailed_)
        || (result >= 20400 && result < 20600 && result != ResultDataConnection
            && (message.contains(QLatin1String("SSL"), Qt::CaseInsensitive)
                || message.contains(QLatin1String("TLS"), Qt::CaseInsensitive)));
    if ((op != OpStoreFile && op != OpListFolder) || !tlsFailure || !connected() || !tls_.dataProtected()
        || !tls_.controlOverTls13() || tls_.tls12Only() || (op == OpStoreFile ? storeWorked_ : listWorked_))
        return false;
    const QString remote = remoteName_, local = file_ ? file_->fileName() : QString(), listed = listName_;
    const int type = ascii_ ? Ascii : Binary;
    // The replies still due are not the PWD's.
    skipReplies_ += (handler_ ? 1 : 0) + int(queued_.size());
    handler_ = nullptr;
    queued_.clear();
    timer_->stop();
    closeData();
    tls_.setTls12Only(true);
    tls12Server_ = serverAddressForLogin();
    send(QStringLiteral("PWD"), [=, this](int code, const QString& text) {
        if (code != 257)
            return finish(result, message);
        const QString folder = folderOfPwd(text);
        closeControl();
        op_ = OpNone;
        relogin_ = [=, this](int r, const QString& m) {
            op_ = op;
            if (r > 0)
                return finish(r, m);
            send(QStringLiteral("CWD ") + folder, [=, this](int code, const QString& text) {
                if (code >= 300)
                    return finish(20000 + code, text);
                emit notice(tr("Il server %1 non accetta le connessioni dati cifrate con TLS 1.3: l'aggiornamento "
                               "prosegue con TLS 1.2, sempre cifrato.").arg(bareHost(hostName)));
                op_ = OpNone;
                if (op == OpStoreFile) {
                    const int asked = transferType;
                    transferType = type;
                    storeFile(remote, local);
                    transferType = asked;
                } else {
                    listFolder(listed);
                }
            });
        };
        connectToServer();
    });
    return true;
}

// ---- connection and login

QString FtpClient::serverAddressForLogin() const
{
    // An IPv6 address keeps its brackets, so its colons are not read as the port's.
    const QString host = bareHost(hostName);
    const QString named = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return port == 21 ? named : named + QLatin1Char(':') + QString::number(port);
}

void FtpClient::connectToServer()
{
    if (!start(OpConnect))
        return;
    for (const QString* s : {&hostName, &userName, &password, &firewallHost, &firewallUser,
                             &firewallPassword})
        if (!checkArgument(OpConnect, *s))
            return;
    if (firewallType < 0 || firewallType > kLastFirewallType) {
        failLater(OpConnect, ResultBadArgument, tr("Tipo di firewall sconosciuto: %1").arg(firewallType));
        return;
    }
    const auto type = FirewallType(firewallType);
    if (requireTls && readsCommands(type)) {
        failLater(OpConnect, ResultTlsRequired,
                  tr("Con il firewall di tipo Proxy (USER, SITE, PROXY, OPEN) la connessione con il "
                     "server non può essere cifrata: il firewall legge i comandi, password compresa. "
                     "Per collegarsi con TLS usare un firewall Socks 4, Socks 5 o Simple Pipe, o "
                     "nessun firewall."));
        return;
    }
    if (!validPort(port) || (type != FirewallType::None && !validPort(firewallPort))) {
        failLater(OpConnect, ResultBadArgument, tr("La porta deve essere un numero da 1 a 65535"));
        return;
    }
    closeControl();
    currentFolder_.clear();
    extendedPassive_ = passiveWorked_ = loginSent_ = false;
    storeWorked_ = listWorked_ = false;

    const QString host = bareHost(hostName);
    login_.clear();
    const LoginStage firewallLogin{firewallUser, firewallPassword, {}, true};
    switch (type) {
    case FirewallType::None:
    case FirewallType::Socks4:
    case FirewallType::Socks5:
    case FirewallType::SimplePipe:
        login_ = {{userName, password, {}}};
        break;
    case FirewallType::ProxyUser:
        if (!firewallUser.isEmpty())
            login_.append(firewallLogin);
        login_.append({userName + QLatin1Char('@') + serverAddressForLogin(), password, {}});
        break;
    case FirewallType::ProxySite:
    case FirewallType::ProxyProxy:
    case FirewallType::ProxyOpen: {
        const char* verb = type == FirewallType::ProxySite ? "SITE "
            : type == FirewallType::ProxyOpen              ? "OPEN "
                                                           : "PROXY ";
        // Without a firewall user the firewall is not logged in to.
        if (!firewallUser.isEmpty())
            login_.append(firewallLogin);
        login_.append({{}, {}, QLatin1String(verb) + serverAddressForLogin(), true});
        login_.append({userName, password, {}});
        break;
    }
    }

    tls_.reset();
    if (tls12Server_ != serverAddressForLogin())
        tls_.setTls12Only(false);
    control_ = TlsLayer::newSocket(this);
    // Taken from the system a little at a time, so the limits below hold before the memory fills.
    control_->setReadBufferSize(kMaxReply);
    viaSocks_ = type == FirewallType::Socks4 || type == FirewallType::Socks5;
    // Both SOCKS forms are spoken here, on a socket of this process: the end of a file's data and
    // what the network still has to take are then known on every connection.
    control_->setProxy(QNetworkProxy::NoProxy);
    connect(control_, &QTcpSocket::disconnected, this, &FtpClient::onControlClosed);
    connect(control_, &QTcpSocket::errorOccurred, this, [this, type](QAbstractSocket::SocketError e) {
        if (op_ == OpConnect && !controlUp_) {
            const QString why = socksPending_ ? tr("Il firewall ha chiuso la connessione senza rispondere")
                : type == FirewallType::None
                    ? tr("Impossibile collegarsi al server: %1").arg(socketReason(e))
                    : tr("Impossibile collegarsi al firewall: %1").arg(socketReason(e));
            closeControl();
            finish(ResultConnectFailed, why);
        }
    });
    // The replies are read from here on only: before, the bytes are the firewall's.
    auto greeted = [this, type] {
        controlUp_ = true;
        awaitingGreeting_ = true;
        connect(control_, &QTcpSocket::readyRead, this, &FtpClient::onControlData);
        const bool gateway = isGateway(type);
        handler_ = [this, gateway](int code, const QString& text) {
            if (code < 200)
                return; // 120: ready in a moment
            awaitingGreeting_ = false;
            if (code == 220)
                startLogin();
            else {
                closeControl();
                finish(20000 + code, gateway ? tr("Il firewall ha rifiutato la connessione: %1").arg(text)
                                             : tr("Il server ha rifiutato la connessione prima dell'accesso "
                                                  "(utente e password non sono stati inviati): %1").arg(text));
            }
        };
        armTimer(controlTimeoutMs);
        if (control_->bytesAvailable() > 0)
            onControlData();
    };
    connect(control_, &QTcpSocket::connected, this, [this, type, host, greeted] {
        if (type == FirewallType::Socks4)
            socks4Handshake(control_, host, port, greeted);
        else if (type == FirewallType::Socks5)
            socks5Handshake(control_, host, port, greeted);
        else
            greeted();
    });
    if (type == FirewallType::None)
        control_->connectToHost(host, quint16(port));
    else
        control_->connectToHost(bareHost(firewallHost), quint16(firewallPort));
    armTimer(controlTimeoutMs);
}

// TLS before anything secret, wherever the firewall only carries the bytes: the server's
// certificate is checked and the login goes encrypted. A gateway that reads the commands takes
// the login itself (see connectToServer). Without requireTls a server that offers no TLS is
// logged in as before.
void FtpClient::startLogin()
{
    if (readsCommands(FirewallType(firewallType)))
        return runLogin(0);
    send(QStringLiteral("AUTH TLS"), [this](int code, const QString& text) {
        if (code != 234) {
            if (!requireTls)
                return runLogin(0);
            closeControl();
            return finish(ResultTlsRequired,
                          tr("Il server %1 non offre connessioni cifrate (TLS), richieste nelle impostazioni "
                             "avanzate FTP: la password non è stata inviata. Risposta del server: %2")
                              .arg(bareHost(hostName), text));
        }
        armTimer(controlTimeoutMs);
        tls_.secureControl(control_, bareHost(hostName), trustedCertificate, this,
                           [this](int result, const QString& message) {
                               if (result < 1)
                                   return runLogin(0);
                               closeControl();
                               finish(result, message);
                           });
    });
}

// Over TLS the data connections are protected too (PBSZ 0, PROT P); a server that refuses keeps
// them in clear.
void FtpClient::afterLogin()
{
    if (!tls_.controlSecure())
        return finish(ResultOk, QString());
    send(QStringLiteral("PBSZ 0"), [this](int code, const QString&) {
        if (code >= 400)
            return finish(ResultOk, QString());
        send(QStringLiteral("PROT P"), [this](int code, const QString&) {
            tls_.setDataProtected(code < 300);
            finish(ResultOk, QString());
        });
    });
}

void FtpClient::runLogin(int stage)
{
    if (stage >= login_.size()) {
        afterLogin();
        return;
    }
    const LoginStage s = login_.at(stage);
    // Who refused, and so which settings to look at: the firewall's account, the firewall's way
    // to the server, or the server's account (through a gateway the server's answer comes by it).
    const auto type = FirewallType(firewallType);
    const bool gateway = isGateway(type);
    const QString refused = !s.command.isEmpty()
        ? tr("Il firewall non ha aperto la connessione con il server: %1")
        : s.firewall ? tr("Il firewall ha rifiutato l'accesso con l'utente e la password del firewall: %1")
        : gateway    ? tr("Il server ha rifiutato l'accesso (risposta giunta attraverso il firewall): %1")
                     : tr("Il server ha rifiutato l'accesso: %1");
    auto fail = [this, refused](int code, const QString& text) {
        closeControl();
        finish(20000 + code, refused.arg(text));
    };
    if (!s.command.isEmpty()) {
        send(s.command, [this, stage, fail](int code, const QString& text) {
            if (code < 400)
                runLogin(stage + 1);
            else
                fail(code, text);
        });
        return;
    }
    // USER, then PASS and ACCT as the server asks for them, each once: a server asking again
    // after it got them is not going to let us in, and answering each time would let it make us
    // send without end.
    auto next = std::make_shared<ReplyHandler>();
    auto sentPass = std::make_shared<bool>(false), sentAcct = std::make_shared<bool>(false);
    *next = [this, stage, s, fail, next, sentPass, sentAcct](int code, const QString& text) {
        if (code == 230 || code == 202) {
            runLogin(stage + 1);
        } else if ((code == 331 && *sentPass) || (code == 332 && *sentAcct)) {
            closeControl();
            const QString who = s.firewall ? tr("Il firewall") : tr("Il server");
            finish(ResultBadReply, code == 331
                       ? tr("%1 ha chiesto di nuovo la password dopo averla ricevuta: "
                            "accesso non riuscito").arg(who)
                       : tr("%1 ha chiesto di nuovo l'account dopo averlo ricevuto: "
                            "accesso non riuscito").arg(who));
        } else if (code == 331) {
            *sentPass = true;
            send(QStringLiteral("PASS ") + s.pass, *next, true);
        } else if (code == 332) {
            *sentAcct = true;
            send(QStringLiteral("ACCT ") + firewallPassword, *next, true);
        } else {
            fail(code, text);
        }
    };
    loginSent_ = true;
    send(QStringLiteral("USER ") + s.user, [next](int code, const QString& text) {
        (*next)(code, text);
    });
}

// SOCKS 4: the server's IPv4 address, or (SOCKS 4a) its name for the firewall to resolve. A plain
// SOCKS 4 firewall refuses the 4a form, so it goes only where there is no address to give.
// The firewall's 8-byte answer is taken here; the FTP replies that may follow it in the same read
// are left for then(), which starts reading them.
void FtpClient::socks4Handshake(QTcpSocket* socket, const QString& host, int toPort,
                                const std::function<void()>& then)
{
    QByteArray request;
    request += char(4);
    request += char(1);
    request += char((toPort >> 8) & 0xff);
    request += char(toPort & 0xff);
    QHostAddress address;
    const bool numeric = address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol;
    if (numeric) {
        const quint32 a = address.toIPv4Address();
        for (int shift : {24, 16, 8, 0})
            request += char((a >> shift) & 0xff);
    } else {
        request += QByteArray("\0\0\0\1", 4);
    }
    request += firewallUser.toUtf8() + '\0';
    if (!numeric)
        request += host.toUtf8() + '\0';

    const bool isControl = socket == control_;
    if (isControl)
        socksPending_ = true;
    auto reply = std::make_shared<QByteArray>();
    auto conns = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    auto fail = [this, isControl](const QString& message) {
        if (isControl)
            closeControl();
        finish(isControl ? ResultConnectFailed : ResultDataConnection, message);
    };
    (*conns)[0] = connect(socket, &QTcpSocket::readyRead, this,
                          [this, socket, reply, conns, then, fail, host, toPort, isControl, numeric] {
        *reply += socket->read(8 - reply->size());
        if (reply->size() < 8)
            return;
        for (const auto& c : *conns)
            disconnect(c);
        if (isControl)
            socksPending_ = false;
        const quint8 version = quint8(reply->at(0)), status = quint8(reply->at(1));
        if ((version != 0 && version != 4) || status < 0x5a || status > 0x5d)
            return fail(tr("Il firewall non ha risposto come un firewall Socks 4"));
        if (status == 0x5b)
            return fail((isControl ? tr("Il firewall ha rifiutato la connessione con %1 (porta %2)")
                                         .arg(host).arg(toPort)
                                   : tr("Il firewall ha rifiutato la connessione dati con %1 (porta %2)")
                                         .arg(host).arg(toPort))
                        + (numeric ? QString() : socks4aNeeded(host)));
        if (status != 0x5a)
            return fail(tr("Il firewall ha rifiutato la connessione: non ha potuto verificare "
                           "l'utente del computer (identd)"));
        then();
    });
    // The control connection's end is told by its error handler; the data connection has none
    // before it is open.
    if (!isControl)
        (*conns)[1] = connect(socket, &QTcpSocket::disconnected, this, [this, conns, fail] {
            for (const auto& c : *conns)
                disconnect(c);
            fail(tr("Il firewall ha chiuso la connessione dati senza rispondere"));
        });
    socket->write(request);
}

// A server named, or given by an IPv6 address, goes to a SOCKS 4 firewall in the 4a form, which
// a plain SOCKS 4 firewall does not take.
QString FtpClient::socks4aNeeded(const QString& host) const
{
    const bool ipv6 = QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    return (ipv6 ? tr(". Il server è indicato con un indirizzo IPv6, che un firewall Socks 4 non può raggiungere")
                 : tr(". Il server è indicato per nome, che un firewall Socks 4 accetta solo nella forma Socks 4a"))
        + tr(": per questo il firewall deve essere Socks 4a o Socks 5. Scegliere il tipo Socks 5 nelle "
             "impostazioni del firewall, se il firewall lo offre, oppure indicare il server con il suo "
             "indirizzo IPv4");
}

// SOCKS 5 (RFC 1928): no login, or the firewall's user and password (RFC 1929, in UTF-8 as
// firewalls compare them), then the server by address or by name for the firewall to resolve.
// The firewall's answers are taken here to their last byte; the FTP replies that may follow in
// the same read are left for then(), which starts reading them.
void FtpClient::socks5Handshake(QTcpSocket* socket, const QString& host, int toPort,
                                const std::function<void()>& then)
{
    const bool isControl = socket == control_;
    if (isControl)
        socksPending_ = true;
    const QByteArray user = firewallUser.toUtf8(), pass = firewallPassword.toUtf8();
    auto fail = [this, isControl](const QString& reason) {
        if (isControl) {
            closeControl();
            return finish(ResultConnectFailed, sentence(reason));
        }
        finish(ResultDataConnection, tr("Impossibile aprire la connessione dati: %1").arg(reason));
    };
    QByteArray connectRequest("\x05\x01\x00", 3);
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        connectRequest += char(1);
        for (int shift : {24, 16, 8, 0})
            connectRequest += char((a >> shift) & 0xff);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR a = address.toIPv6Address();
        connectRequest += char(4);
        connectRequest += QByteArray(reinterpret_cast<const char*>(a.c), 16);
    } else {
        const QByteArray name = QUrl::toAce(host);
        if (name.isEmpty() || name.size() > 255) {
            if (isControl)
                socksPending_ = false;
            return fail(tr("il nome del server non può essere dato al firewall Socks 5: %1").arg(host));
        }
        connectRequest += char(3);
        connectRequest += char(name.size());
        connectRequest += name;
    }
    connectRequest += char((toPort >> 8) & 0xff);
    connectRequest += char(toPort & 0xff);
    if (user.size() > 255 || pass.size() > 255) {
        if (isControl)
            socksPending_ = false;
        return fail(tr("l'utente e la password del firewall Socks 5 possono essere lunghi al massimo 255 byte"));
    }

    enum Stage { Method, Login, Reply };
    auto stage = std::make_shared<Stage>(Method);
    auto conns = std::make_shared<std::array<QMetaObject::Connection, 2>>();
    auto done = [this, conns, isControl] {
        for (const auto& c : *conns)
            disconnect(c);
        if (isControl)
            socksPending_ = false;
    };
    const bool withUser = !firewallUser.isEmpty();
    (*conns)[0] = connect(socket, &QTcpSocket::readyRead, this,
                          [this, socket, stage, done, fail, then, user, pass, connectRequest, withUser] {
        const QString notSocks5 = tr("il firewall non ha risposto come un firewall Socks 5");
        for (;;) {
            const QByteArray head = socket->peek(5);
            if (head.size() < 2)
                return;
            if (*stage == Method) {
                socket->read(2);
                const quint8 method = quint8(head.at(1));
                if (head.at(0) != 5) {
                    done();
                    return fail(notSocks5);
                }
                if (method == 0xff || (method == 0x02 && !withUser)) {
                    done();
                    return fail(withUser ? tr("il firewall ha rifiutato l'utente e la password del firewall")
                                         : tr("il firewall chiede un utente e una password"));
                }
                if (method == 0x02) {
                    socket->write(QByteArray(1, '\x01') + char(user.size()) + user + char(pass.size()) + pass);
                    *stage = Login;
                } else if (method == 0x00) {
                    socket->write(connectRequest);
                    *stage = Reply;
                } else {
                    done();
                    return fail(notSocks5);
                }
            } else if (*stage == Login) {
                socket->read(2);
                if (head.at(1) != 0) {
                    done();
                    return fail(tr("il firewall ha rifiutato l'utente e la password del firewall"));
                }
                socket->write(connectRequest);
                *stage = Reply;
            } else {
                if (head.at(0) != 5) {
                    done();
                    return fail(notSocks5);
                }
                if (head.at(1) != 0) {
                    done();
                    return fail(socks5Refusal(quint8(head.at(1))));
                }
                if (head.size() < 5)
                    return;
                const quint8 kind = quint8(head.at(3));
                const int length = kind == 1 ? 10 : kind == 4 ? 22 : kind == 3 ? 7 + quint8(head.at(4)) : -1;
                if (length < 0) {
                    done();
                    return fail(notSocks5);
                }
                if (socket->bytesAvailable() < length)
                    return;
                socket->read(length);
                done();
                return then();
            }
        }
    });
    // The control connection's end is told by its error handler; the data connection has none
    // before it is open.
    if (!isControl)
        (*conns)[1] = connect(socket, &QTcpSocket::disconnected, this, [this, done, fail] {
            done();
            fail(tr("il firewall ha chiuso la connessione dati senza rispondere"));
        });
    socket->write(withUser ? QByteArray("\x05\x02\x00\x02", 4) : QByteArray("\x05\x01\x00", 3));
}

// ---- commands

void FtpClient::quit()
{
    if (op_ != OpNone && op_ != OpQuit)
        abort();
    if (!start(OpQuit))
        return;
    if (!connected()) {
        closeControl();
        failLater(OpQuit, ResultOk, QString());
        return;
    }
    send(QStringLiteral("QUIT"), [this](int, const QString& text) {
        closeControl();
        finish(ResultOk, text);
    });
}

void FtpClient::abort()
{
    if (op_ == OpNone || op_ == OpQuit)
        return;
    const bool transfer = op_ == OpStoreFile || op_ == OpListFolder;
    closeData();
    if (transfer && connected()) {
        emit traceLine(QStringLiteral("ABOR\r\n"));
        control_->write("ABOR\r\n");
    }
    finish(ResultAborted, tr("Operazione annullata"));
}

void FtpClient::changeFolder(const QString& folder)
{
    if (op_ == OpNone && !checkArgument(OpChangeFolder, folder))
        return;
    simple(OpChangeFolder, QStringLiteral("CWD ") + folder, 2);
}

void FtpClient::parentFolder()
{
    simple(OpParentFolder, QStringLiteral("CDUP"), 2);
}

void FtpClient::makeFolder(const QString& name)
{
    if (op_ == OpNone && !checkArgument(OpMakeFolder, name))
        return;
    simple(OpMakeFolder, QStringLiteral("MKD ") + name, 2);
}

// Most servers store without reserving room (202, or 200 and nothing done), so ALLO waits until
// a server refuses a store without it; from then on it goes before each store of the connection.
void FtpClient::allocate(qint64 size)
{
    if (op_ == OpNone)
        allocation_ = size;
    if (op_ == OpNone && connected() && !allocationNeeded_) {
        start(OpAllocate);
        failLater(OpAllocate, ResultOk, QString()); // ends, as always, from the event loop
        return;
    }
    if (!start(OpAllocate))
        return;
    if (!connected()) {
        failLater(OpAllocate, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    send(QStringLiteral("ALLO ") + QString::number(size), [this](int code, const QString& text) {
        finish(code / 100 <= 2 ? ResultOk : 20000 + code, text);
    });
}

void FtpClient::sendCommand(const QString& line)
{
    if (op_ == OpNone && !checkArgument(OpSendCommand, line))
        return;
    if (op_ == OpNone && line.startsWith(QLatin1String("TYPE"), Qt::CaseInsensitive))
        type_ = -1; // whatever the server makes of it
    simple(OpSendCommand, line, 3);
}

void FtpClient::renameFiles(const QList<Rename>& pairs)
{
    if (!start(OpRename))
        return;
    renames_ = pairs;
    renamesSent_ = 0;
    for (const Rename& r : pairs)
        if (hasControlCharacter(r.from) || hasControlCharacter(r.to)) {
            failLater(OpRename, ResultBadArgument, tr("Nome non valido: contiene caratteri di controllo"));
            return;
        }
    if (!connected()) {
        failLater(OpRename, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    if (pairs.isEmpty()) {
        failLater(OpRename, ResultOk, QString());
        return;
    }
    renameNext();
}

// Up to fifty pairs at once, the replies in order.
void FtpClient::renameNext()
{
    if (renamesSent_ >= renames_.size())
        return finish(ResultOk, QString());
    const qsizetype first = renamesSent_, end = qMin(renames_.size(), first + 50);
    renamesSent_ = end;
    for (qsizetype i = first; i < end; ++i) {
        send(QStringLiteral("RNFR ") + renames_.at(i).from, [this, i](int code, const QString& text) {
            renames_[i].fromCode = code;
            if (code != 350)
                renames_[i].reply = text;
        });
        send(QStringLiteral("RNTO ") + renames_.at(i).to, [this, i, end](int code, const QString& text) {
            renames_[i].toCode = code;
            if (renames_.at(i).reply.isEmpty() && code / 100 != 2)
                renames_[i].reply = text;
            if (i + 1 == end)
                renameNext();
        });
    }
}

void FtpClient::knowPassiveFrom(const FtpClient& other)
{
    if (!connected() || !other.connected() || !other.passiveWorked_ || viaSocks_ != other.viaSocks_
        || hostName != other.hostName || port != other.port || firewallType != other.firewallType)
        return;
    // The same machine: a name may lead to several, which need not take the same commands.
    if (!viaSocks_ && (control_->peerAddress() != other.control_->peerAddress()
                       || control_->peerPort() != other.control_->peerPort()))
        return;
    passiveWorked_ = true;
    extendedPassive_ = other.extendedPassive_;
}

void FtpClient::queryFolder()
{
    if (!start(OpQueryFolder))
        return;
    if (!connected()) {
        failLater(OpQueryFolder, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    send(QStringLiteral("PWD"), [this](int code, const QString& text) {
        if (code != 257) {
            finish(code < 400 ? 20000 + 500 : 20000 + code, text);
            return;
        }
        currentFolder_ = folderOfPwd(text);
        finish(ResultOk, text);
    });
}

// ---- transfers

// TYPE only when the one in force differs: it holds for the connection.
void FtpClient::withType(int type, const std::function<void()>& then)
{
    if (type_ == type)
        return then();
    send(type == Ascii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"),
         [this, type, then](int code, const QString& text) {
             if (code >= 400)
                 return finish(20000 + code, text);
             type_ = type;
             then();
         });
}

void FtpClient::listFolder(const QString& name)
{
    if (!start(OpListFolder))
        return;
    if (!checkArgument(OpListFolder, name))
        return;
    if (!connected()) {
        failLater(OpListFolder, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    listBuf_ = QByteArray("");
    listName_ = name;
    withType(Ascii, [this, name] {
        openData(name.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + name);
    });
}

void FtpClient::storeFile(const QString& remoteName, const QString& localPath)
{
    if (!start(OpStoreFile))
        return;
    storedDigest_.clear();
    if (!checkArgument(OpStoreFile, remoteName))
        return;
    if (!connected()) {
        failLater(OpStoreFile, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    file_ = std::make_unique<QFile>(localPath);
    if (!file_->open(QIODevice::ReadOnly)) {
        const QString why = orv::fs::failure(localPath, *file_);
        file_.reset();
        failLater(OpStoreFile, ResultLocalFile, tr("Impossibile leggere il file %1").arg(why));
        return;
    }
    const bool ascii = transferType == Ascii;
    withType(ascii ? Ascii : Binary, [this, remoteName, ascii] {
        upload_ = true;
        ascii_ = ascii;
        remoteName_ = remoteName;
        digest_ = std::make_unique<QCryptographicHash>(kDigest);
        openData(QStringLiteral("STOR ") + remoteName);
    });
}

// The open data connection's handlers: the listing read line by line, the upload fed, the end told.
void FtpClient::wireDataSocket()
{
    connect(data_, &QTcpSocket::readyRead, this, [this] {
        armTimer(dataTimeoutMs);
        const QByteArray chunk = data_->readAll();
        if (upload_ && !verifying_)
            return;
        listBuf_ += chunk;
        listBytes_ += chunk.size();
        // The lines are taken from the front in one go: removing each one as it went moved
        // the rest of a large listing once per line.
        qsizetype from = 0, nl;
        while ((nl = listBuf_.indexOf('\n', from)) >= 0) {
            const QString line = QString::fromUtf8(listBuf_.constData() + from, nl + 1 - from);
            ++listEntries_;
            if (verifying_)
                verifyLines_ << line;
            else
                emit listLine(line);
            if (!data_)
                return; // the operation ended with the line
            from = nl + 1;
        }
        listBuf_.remove(0, from);
        // The server would go on: its connection is left, what it said of the folder is
        // not taken.
        if (listEntries_ > kMaxListEntries || listBytes_ > kMaxListBytes) {
            closeControl();
            return finish(ResultListTooLong,
                          tr("Il server %1 invia un elenco dei file che non finisce (oltre %2 righe o %3 MB): "
                             "elenco interrotto, connessione chiusa")
                              .arg(bareHost(hostName))
                              .arg(kMaxListEntries)
                              .arg(kMaxListBytes / (1024 * 1024)));
        }
        if (listBuf_.size() > kMaxLine)
            finish(ResultBadReply, tr("Il server ha inviato una riga dell'elenco troppo lunga "
                                      "(oltre 8 KB)"));
    });
    connect(data_, &QTcpSocket::bytesWritten, this, [this] {
        armTimer(dataTimeoutMs, true);
        feedData();
        endSending();
    });
    connect(data_, &QTcpSocket::disconnected, this, [this] {
        if ((!upload_ || verifying_) && !listBuf_.isEmpty()) {
            if (verifying_)
                verifyLines_ << QString::fromUtf8(listBuf_);
            else
                emit listLine(QString::fromUtf8(listBuf_));
            listBuf_ = QByteArray("");
        }
        // Closed before the end of the file was sent: what the server holds is cut.
        if (upload_ && !verifying_ && !finSent_)
            dataBroken_ = true;
        // Encrypted, the TLS close has now gone: the end of the data follows it.
        if (drainFd_ >= 0)
            ::shutdown(drainFd_, SHUT_WR);
        dataClosed_ = true;
        maybeFinishTransfer();
    });
    connect(data_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (upload_ && !verifying_ && !finSent_ && e != QAbstractSocket::RemoteHostClosedError)
            dataBroken_ = true;
    });
}

// PASV (or PORT) and the transfer command. Passive, once the server has offered a data connection
// on this connection, the command follows PASV at once: the server waits for the data connection
// it has offered, and a transfer costs one round trip less. Before, it waits for the offer: a
// server that does not understand PASV may hold the command until a data connection comes, and
// would never answer it. Active, it waits for PORT's reply, which a server may give only once it
// has connected to us.
void FtpClient::openData(const QString& command)
{
    listEntries_ = listBytes_ = 0;
    dataTlsFailed_ = false;
    // The data connection in use once secured (at once where the data go in clear).
    auto secured = [this](int result, const QString& message) {
        if (result > 0) {
            // The negotiation itself failed (a certificate refused has its own result).
            dataTlsFailed_ = result == ResultDataConnection;
            return finish(result, message);
        }
        wireDataSocket();
        dataOpen_ = true;
        dataReady();
        if (data_ && data_->bytesAvailable() > 0)
            emit data_->readyRead();
    };

    const bool passive = !activeMode || viaSocks_;
    if (!passive) {
        listener_ = TlsLayer::newListener(this);
        const QHostAddress local = control_->localAddress();
        if (!listener_->listen(local, 0))
            return finish(ResultDataConnection, tr("Impossibile aprire la connessione dati"));
        connect(listener_, &QTcpServer::newConnection, this, [this, secured] {
            QTcpSocket* s = listener_->nextPendingConnection();
            // Only the server may connect to us.
            if (data_ || !s->peerAddress().isEqual(control_->peerAddress(),
                                                    QHostAddress::ConvertV4MappedToIPv4)) {
                s->abort();
                s->deleteLater();
                return;
            }
            data_ = s;
            tls_.secureData(data_, this, secured);
        });
        const quint16 p = listener_->serverPort();
        QString cmd;
        if (local.protocol() == QAbstractSocket::IPv4Protocol) {
            cmd = QStringLiteral("PORT ") + local.toString().replace(QLatin1Char('.'), QLatin1Char(','))
                + QStringLiteral(",%1,%2").arg(p >> 8).arg(p & 0xff);
        } else {
            cmd = QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(p);
        }
        send(cmd, [this, command](int code, const QString& text) {
            if (code >= 400)
                return finish(code == 425 ? ResultDataConnection : 20000 + code, text);
            startTransfer(command);
        });
        return;
    }

    // EPSV where the server is reached over IPv6 (through SOCKS 5: where its address is one), and
    // from the first PASV refused on (through SOCKS 5 its name may lead to IPv6 unseen here).
    const bool ipv6 = extendedPassive_
        || (viaSocks_ ? FirewallType(firewallType) == FirewallType::Socks5
                            && QHostAddress(bareHost(hostName)).protocol() == QAbstractSocket::IPv6Protocol
                      : control_->peerAddress().protocol() == QAbstractSocket::IPv6Protocol);
    const bool pipelined = passiveWorked_;
    send(ipv6 ? QStringLiteral("EPSV") : QStringLiteral("PASV"),
         [this, command, secured, ipv6, pipelined](int code, const QString& text) {
             // Not understood or not for this network (500, 501, 502, 522); a refusal for
             // another reason (503, 530) stands.
             if (!ipv6 && (code == 500 || code == 501 || code == 502 || code == 522)) {
                 extendedPassive_ = true;
                 if (!pipelined)
                     return openData(command);
                 // The transfer command went behind the PASV and fails as well: once its reply
                 // is in, both go again by EPSV.
                 handler_ = [this, command](int code, const QString&) {
                     if (code >= 200)
                         openData(command);
                 };
                 return;
             }
             if (code >= 400)
                 return finish(20000 + code, text);
             int dataPort = -1;
             if (ipv6) {
                 static const QRegularExpression rx(QStringLiteral("\\(\\|\\|\\|(\\d+)\\|\\)"));
                 const auto m = rx.match(text);
                 if (m.hasMatch())
                     dataPort = m.captured(1).toInt();
             } else {
                 static const QRegularExpression rx(
                     QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
                 const auto m = rx.match(text);
                 if (m.hasMatch())
                     dataPort = m.captured(5).toInt() * 256 + m.captured(6).toInt();
             }
             if (!validPort(dataPort))
                 return finish(ResultDataConnection, tr("Risposta del server non valida: %1").arg(text));
             data_ = TlsLayer::newSocket(this);
             const auto type = FirewallType(firewallType);
             data_->setProxy(QNetworkProxy::NoProxy);
             // Wired once open: through SOCKS the first bytes are the firewall's answer.
             // A failed negotiation is the TLS layer's to tell (a certificate refused, or TLS itself).
             connect(data_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
                 if (!dataOpen_ && e != QAbstractSocket::RemoteHostClosedError
                     && e != QAbstractSocket::SslHandshakeFailedError)
                     finish(ResultDataConnection, tr("Impossibile aprire la connessione dati: %1").arg(socketReason(e)));
             });
             connect(data_, &QTcpSocket::connected, this, [this, secured, type, dataPort] {
                 // The transfer command is already on its way: a server starts its side of TLS on
                 // the data connection only once it has it.
                 auto opened = [this, secured] {
                     tls_.secureData(data_, this, secured);
                 };
                 if (type == FirewallType::Socks4)
                     socks4Handshake(data_, bareHost(hostName), dataPort, opened);
                 else if (type == FirewallType::Socks5)
                     socks5Handshake(data_, bareHost(hostName), dataPort, opened);
                 else
                     opened();
             });
             // The data connection goes where the control connection goes, whatever address the
             // reply names.
             if (viaSocks_)
                 data_->connectToHost(bareHost(firewallHost), quint16(firewallPort));
             else
                 data_->connectToHost(control_->peerAddress(), quint16(dataPort));
             armTimer(dataTimeoutMs);
             if (!pipelined) {
                 passiveWorked_ = true;
                 startTransfer(command);
             }
         });
    if (pipelined)
        startTransfer(command);
}

void FtpClient::startTransfer(const QString& command)
{
    send(command, [this, command](int code, const QString& text) {
        if (code < 200) {
            preliminary_ = true;
            dataReady();
            return;
        }
        // Refused before a byte went, for want of an ALLO: once more after one.
        if (upload_ && !verifying_ && !preliminary_ && !allocationNeeded_ && allocation_ >= 0
            && (code == 452 || code == 552 || code == 503)) {
            allocationNeeded_ = true;
            dropDataConnection();
            // The store starts anew: a data connection the server closed with its refusal cut
            // nothing, as no byte went.
            dataBroken_ = finSent_ = fileDone_ = lastWasCr_ = false;
            produced_ = 0;
            unsent_ = -1;
            if (file_)
                file_->seek(0);
            if (digest_)
                digest_->reset();
            send(QStringLiteral("ALLO ") + QString::number(allocation_),
                 [this, command](int code, const QString& text) {
                     if (code >= 400 && code != 500 && code != 502 && code != 504)
                         return finish(20000 + code, text);
                     openData(command);
                 });
            return;
        }
        if (code >= 400)
            return finish(code == 425 ? ResultDataConnection : 20000 + code, text);
        finalCode_ = code;
        finalText_ = text;
        maybeFinishTransfer();
    });
}

void FtpClient::dataReady()
{
    if (dataOpen_ && preliminary_ && upload_ && !verifying_) {
        progress_->start(qBound(20, dataTimeoutMs / 8, 1000));
        feedData();
    }
}

void FtpClient::feedData()
{
    if (!upload_ || verifying_ || !data_ || fileDone_ || !preliminary_ || feeding_)
        return;
    // Writing may report bytes written, and closing the end of the data, at once: those wait
    // until this pass is over.
    feeding_ = true;
    while (data_->bytesToWrite() < kMaxQueued) {
        const QByteArray chunk = file_->read(kChunk);
        if (chunk.isEmpty() && file_->error() != QFileDevice::NoError) {
            feeding_ = false;
            return finish(ResultLocalFile, tr("Impossibile leggere il file %1").arg(file_->fileName()));
        }
        const bool last = chunk.isEmpty() || file_->atEnd();
        QByteArray out;
        if (ascii_) { // lone LF becomes CR LF
            out.reserve(chunk.size() + chunk.size() / 16);
            for (char c : chunk) {
                if (c == '\n' && !lastWasCr_)
                    out += '\r';
                out += c;
                lastWasCr_ = c == '\r';
            }
        } else {
            out = chunk;
        }
        // A connection the other end has closed takes nothing more: the file would be cut.
        if (!out.isEmpty() && data_->write(out) != out.size()) {
            feeding_ = false;
            return finish(ResultDataConnection,
                          tr("La connessione dati si è interrotta durante l'invio (%1 byte inviati): %2")
                              .arg(produced_)
                              .arg(socketReason(data_->error())));
        }
        produced_ += out.size();
        // On its way before it is digested, so the digest costs the transfer no time.
        data_->flush();
        digest_->addData(chunk);
        if (last) {
            fileDone_ = true;
            sentDigest_ = digest_->result();
            break;
        }
    }
    feeding_ = false;
    endSending();
    maybeFinishTransfer();
}

// Once every byte is with the system, the end of the data is told (FIN) and the connection kept
// open: what the system still has to send shows how the line moves.
void FtpClient::endSending()
{
    if (!upload_ || verifying_ || !data_ || !fileDone_ || finSent_ || feeding_ || data_->bytesToWrite() > 0)
        return;
    finSent_ = true;
    if (tls_.dataProtected()) {
        // The TLS close (close_notify) goes only with the socket's own close, once its last
        // bytes are out. A second descriptor keeps the connection from closing with it, so the
        // end of the data goes right after the TLS close, and the draining can still be watched.
        if (const qintptr fd = ownDescriptor(data_); fd >= 0)
            drainFd_ = ::dup(int(fd));
        data_->disconnectFromHost();
        watchProgress();
        return;
    }
    const qintptr fd = ownDescriptor(data_);
    if (fd < 0 || ::shutdown(int(fd), SHUT_WR) != 0) {
        data_->disconnectFromHost();
        return;
    }
    watchProgress();
}

// Every look that finds less left to send is progress; a data connection that moves nothing for
// the data time-out is told. Once the other end took it all, the server's reply is due.
void FtpClient::watchProgress()
{
    if (!data_ || !upload_ || verifying_) {
        progress_->stop();
        return;
    }
    const qint64 unsent = drainFd_ >= 0 ? unsentBytes(drainFd_)
        : data_->state() == QAbstractSocket::ConnectedState ? unsentBytes(ownDescriptor(data_))
                                                            : 0;
    if (unsent >= 0 && unsent_ >= 0 && unsent < unsent_)
        armTimer(dataTimeoutMs, true);
    unsent_ = unsent;
    if (finSent_ && unsent <= 0) {
        progress_->stop();
        if (finalCode_ == 0)
            armTimer(controlTimeoutMs);
    }
}

void FtpClient::maybeFinishTransfer()
{
    if (feeding_)
        return; // feedData calls again once its pass is over
    if (finalCode_ == 0) {
        if (upload_ && dataClosed_ && !finSent_)
            armTimer(controlTimeoutMs); // the server dropped the data: its reply tells why
        return;
    }
    if (!upload_ || verifying_) {
        if (!dataClosed_)
            return; // the listing may still be arriving
        if (!verifying_)
            return finish(ResultOk, finalText_);
        if (op_ == OpCheckStored)
            return checkedByListing();
        const QString reply = finalText_;
        for (const QString& line : std::as_const(verifyLines_))
            if (const ListedFile f = ParseListedFile(line); f.name == remoteName_)
                return storedAtSize(f.size, reply);
        return finish(ResultIncomplete,
                      tr("Il server non mostra il file %1 dopo l'invio: non è possibile sapere se è "
                         "stato salvato per intero").arg(remoteName_));
    }
    // The server's word is trusted only over a data connection that took every byte and stayed
    // whole until the end was told.
    if (!fileDone_ || !finSent_ || dataBroken_)
        return finish(ResultDataConnection,
                      tr("Trasferimento interrotto: la connessione dati si è chiusa prima della fine "
                         "del file (%1 byte inviati); risposta del server: %2")
                          .arg(produced_ - (data_ ? data_->bytesToWrite() : 0))
                          .arg(finalText_));
    verifyStored();
}

// What the server holds once it has said it stored the file: its size, by SIZE or, where the
// server has none, by its listing. A text transfer may change the line ends, so only its end is
// looked at.
void FtpClient::verifyStored()
{
    const QString stored = finalText_;
    dropDataConnection();
    if (ascii_) {
        storedDigest_ = sentDigest_;
        return finish(ResultOk, stored);
    }
    if (deferSizeCheck) {
        unchecked_.append({remoteName_, produced_});
        storedDigest_ = sentDigest_;
        return finish(ResultOk, stored);
    }
    if (!noSize_) {
        send(QStringLiteral("SIZE ") + remoteName_, [this, stored](int code, const QString& text) {
            if (code == 213) {
                bool number = false;
                const qint64 size = text.mid(4).trimmed().toLongLong(&number);
                if (number && size >= 0)
                    return storedAtSize(size, stored);
                // A size that cannot be read tells nothing: the listing is asked instead.
                emit notice(tr("Il server %1 risponde a SIZE in una forma non leggibile (%2): le dimensioni dei "
                               "file inviati sono controllate con l'elenco della cartella.")
                                .arg(bareHost(hostName), text));
                noSize_ = true;
                return verifyStored();
            }
            if (code != 500 && code != 502 && code != 504)
                return finish(ResultIncomplete,
                              tr("Il server non conferma la dimensione del file %1 dopo l'invio: %2")
                                  .arg(remoteName_, text));
            noSize_ = true;
            verifyStored();
        });
        return;
    }
    verifying_ = true;
    verifyLines_.clear();
    listBuf_ = QByteArray("");
    openData(QStringLiteral("LIST ") + remoteName_);
}

void FtpClient::checkStored()
{
    if (!start(OpCheckStored))
        return;
    notWhole_.clear();
    if (!connected()) {
        failLater(OpCheckStored, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    if (unchecked_.isEmpty()) {
        failLater(OpCheckStored, ResultOk, QString());
        return;
    }
    // In binary, as the files went: some servers give no size in ASCII (a listing may have come
    // between).
    withType(Binary, [this] { checkNextSizes(); });
}

// SIZE of up to a hundred files at once: the replies come in order, one wait for them all.
void FtpClient::checkNextSizes()
{
    if (unchecked_.isEmpty())
        return finish(notWhole_.isEmpty() ? ResultOk : ResultIncomplete,
                      notWhole_.isEmpty() ? QString()
                                          : tr("Il server non ha per intero questi file dopo l'invio: %1")
                                                .arg(notWhole_.join(QStringLiteral(", "))));
    if (noSize_) {
        verifying_ = true;
        verifyLines_.clear();
        listBuf_ = QByteArray("");
        return openData(QStringLiteral("LIST"));
    }
    const QList<Unchecked> batch = unchecked_.mid(0, 100);
    unchecked_.remove(0, batch.size());
    auto left = std::make_shared<qsizetype>(batch.size());
    for (const Unchecked& u : batch)
        send(QStringLiteral("SIZE ") + u.name, [this, u, left](int code, const QString& text) {
            bool number = false;
            const qint64 size = code == 213 ? text.mid(4).trimmed().toLongLong(&number) : -1;
            if (code == 213 && number && size >= 0) {
                if (size != u.size)
                    notWhole_ << u.name;
            } else if (code == 213 && !noSize_) {
                // Unreadable: the listing tells instead.
                emit notice(tr("Il server %1 risponde a SIZE in una forma non leggibile (%2): le dimensioni dei "
                               "file inviati sono controllate con l'elenco della cartella.")
                                .arg(bareHost(hostName), text));
                noSize_ = true;
                unchecked_.append(u);
            } else if (code == 213) {
                unchecked_.append(u);
            } else if (code == 500 || code == 502 || code == 504) {
                noSize_ = true;
                unchecked_.append(u);
            } else {
                notWhole_ << u.name;
            }
            if (--*left == 0)
                checkNextSizes();
        });
}

// The folder's listing for a server without SIZE: a file not in it, or listed at another size,
// is not whole.
void FtpClient::checkedByListing()
{
    QHash<QString, qint64> listed;
    for (const QString& line : std::as_const(verifyLines_))
        if (const ListedFile f = ParseListedFile(line); !f.name.isEmpty())
            listed.insert(f.name, f.size);
    for (const Unchecked& u : std::as_const(unchecked_))
        if (listed.value(u.name, -1) != u.size)
            notWhole_ << u.name;
    unchecked_.clear();
    dropDataConnection();
    verifying_ = false;
    verifyLines_.clear();
    checkNextSizes();
}

void FtpClient::askSizes(const QStringList& names)
{
    if (!start(OpAskSizes))
        return;
    askedSizes_.clear();
    toAsk_.clear();
    // A name that cannot go on a command line is not asked about: nothing is told of it.
    for (const QString& name : names)
        if (!name.isEmpty() && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'))
            && !name.contains(QChar(0)))
            toAsk_ << name;
    if (!connected()) {
        failLater(OpAskSizes, ResultNotConnected, tr("Non connesso al server"));
        return;
    }
    if (toAsk_.isEmpty()) {
        failLater(OpAskSizes, ResultOk, QString());
        return;
    }
    // In binary: some servers give no size in ASCII.
    withType(Binary, [this] { askNextSizes(); });
}

// Up to a hundred questions at once, the replies in order. A server without SIZE is asked by
// MLST; one without either tells nothing more.
void FtpClient::askNextSizes()
{
    if (toAsk_.isEmpty() || (noSize_ && noMlst_)) {
        toAsk_.clear();
        return finish(ResultOk, QString());
    }
    const bool mlst = noSize_;
    const QStringList batch = toAsk_.mid(0, 100);
    toAsk_.remove(0, batch.size());
    auto left = std::make_shared<qsizetype>(batch.size());
    for (const QString& name : batch)
        send((mlst ? QStringLiteral("MLST ") : QStringLiteral("SIZE ")) + name,
             [this, name, mlst, left](int code, const QString& text) {
                 if (!mlst && code == 213) {
                     bool number = false;
                     const qint64 size = text.mid(4).trimmed().toLongLong(&number);
                     if (number && size >= 0)
                         askedSizes_.insert(name, size);
                 } else if (mlst && code == 250) {
                     // The facts: the line that starts with a blank, up to the blank before the name.
                     QString type;
                     qint64 size = -1;
                     for (const QString& line : text.split(QLatin1Char('\n')))
                         if (line.startsWith(QLatin1Char(' ')))
                             for (const QString& fact : line.mid(1).section(QLatin1Char(' '), 0, 0).split(QLatin1Char(';'))) {
                                 const QString key = fact.section(QLatin1Char('='), 0, 0).toLower();
                                 if (key == QLatin1String("type"))
                                     type = fact.section(QLatin1Char('='), 1).toLower();
                                 else if (key == QLatin1String("size"))
                                     size = fact.section(QLatin1Char('='), 1).toLongLong();
                             }
                     // Another kind of entry under that name: the file is not there.
                     if (!type.isEmpty() && type != QLatin1String("file"))
                         askedSizes_.insert(name, -1);
                     else if (size >= 0)
                         askedSizes_.insert(name, size);
                 } else if (code == 550) {
                     askedSizes_.insert(name, -1);
                 } else if (code == 500 || code == 502 || code == 504) {
                     (mlst ? noMlst_ : noSize_) = true;
                     toAsk_.append(name);
                 }
                 if (--*left == 0)
                     askNextSizes();
             });
}

void FtpClient::storedAtSize(qint64 size, const QString& reply)
{
    if (size != produced_)
        return finish(ResultIncomplete,
                      tr("Il file %1 sul server è di %2 byte invece di %3: la connessione dati si è "
                         "interrotta durante l'invio").arg(remoteName_).arg(size).arg(produced_));
    storedDigest_ = sentDigest_;
    finish(ResultOk, reply);
}

} // namespace orv::ftp
