#pragma once
// A small asynchronous FTP client over QTcpSocket (namespace orv::ftp).
//
// Every operation returns at once and ends with exactly one event: loginComplete or a failing
// operationComplete for connectToServer, connectionClosed for quit, operationComplete for the
// rest. A result below 1 is success; a server refusal is 20000 + its reply code (550 -> 20550);
// failures without a usable reply have the local codes below. Every line sent and received goes
// to traceLine with its CR LF; the arguments of PASS and ACCT never do. Waits on the server end
// after the control or data time-out, so a dead server can never hang the caller.
#include "platform/ftp/FtpTls.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QCryptographicHash;
class QFile;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace orv::ftp {

// Operation codes as given to operationComplete.
enum Operation : int {
    OpNone = 0,
    OpConnect = 1,
    OpQuit = 2,
    OpAbort = 3,
    OpQueryFolder = 10,
    OpChangeFolder = 11,
    OpParentFolder = 12,
    OpMakeFolder = 13,
    OpListFolder = 14,
    OpStoreFile = 15,
    OpAllocate = 16,
    OpSendCommand = 17,
    OpCheckStored = 18,
    OpAskSizes = 19,
    OpRename = 20,
};

// Results of failures without a server reply.
enum LocalResult : int {
    ResultOk = 0,
    ResultTimeout = 10001,        // the server did not answer in time
    ResultConnectionLost = 10002, // the control connection ended during the operation
    ResultConnectFailed = 10003,  // the server (or firewall) could not be reached
    ResultBadArgument = 10004,    // an argument with CR, LF or NUL, a bad port or firewall type
    ResultBusy = 10005,           // another operation is still running
    ResultAborted = 10006,        // ended by abort()
    ResultLocalFile = 10007,      // the local file could not be read
    ResultNotConnected = 10008,
    ResultBadReply = 10009,       // a reply line over 8 KB or a reply over 64 KB, or the password or
                                  // account asked for again after it was sent: connection closed
    ResultUnsent = 10010,         // over 64 KB of commands left unread by the server: connection closed
    ResultTlsRequired = 10011,    // TLS is required and the server (or the firewall type) offers none
    ResultCertificateUnknown = 10012, // the certificate is not vouched for and not accepted
    ResultCertificateChanged = 10013, // not vouched for, and not the one accepted
    ResultTlsFailed = 10014,      // the TLS negotiation failed
    ResultIncomplete = 10015,     // after the store the server holds the file at another size, or
                                  // cannot show its size
    ResultListTooLong = 10016,    // a listing past any folder's size (entries or bytes): stopped
    ResultDataConnection = 20425, // the data connection could not be opened (as the reply 425)
};

enum class FirewallType : int {
    None = 0,
    Socks4 = 1,
    Socks5 = 2,
    ProxyUser = 3,  // firewall login, then USER user@host
    ProxySite = 4,  // firewall login, then SITE host and the login
    ProxyProxy = 5, // firewall login, then PROXY host and the login
    ProxyOpen = 6,  // firewall login, then OPEN host and the login
    SimplePipe = 7, // connect to the firewall, log in as on the server
};
inline constexpr int kLastFirewallType = 7;

enum TransferType : int { Ascii = 0, Binary = 1 };

// One line of a LIST reply, read as Unix or DOS form; blanks before a line do not count.
struct ListEntry {
    enum Kind { Other, Folder, Link };
    Kind kind = Other;
    QString name;
    int mode = -1; // permission bits of a Unix line (0755); -1 where the listing shows none
};
// A Unix line starting "d" is a folder and "l" a link (its name without " -> target"); the name is
// all that follows the date ("Jan  1 10:00", "Jan  1  2020" or "2020-01-01 10:00"), blanks and all.
// A DOS line holding "<DIR>" is a folder named by what follows. Anything else is Other with an
// empty name.
ListEntry ParseListLine(const QString& line);

// A plain file of a LIST reply: its name, size and permissions. Unix lines starting "-" (the size
// is the field before the date, the name all that follows it) and DOS lines without "<DIR>";
// anything else gives an empty name.
struct ListedFile {
    QString name;
    qint64 size = -1;
    int mode = -1; // permission bits as listed (0644); -1 where the listing shows none (DOS)
};
ListedFile ParseListedFile(const QString& line);

// The digest of a local file's bytes, as storedDigest() gives it for a file stored; empty when
// the file cannot be read.
QByteArray FileDigest(const QString& path);

class FtpClient : public QObject {
    Q_OBJECT
public:
    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // The account and the connection settings, read by connectToServer.
    QString hostName, userName, password;
    int port = 21;
    bool activeMode = false;
    int firewallType = 0;
    QString firewallHost, firewallUser, firewallPassword;
    int firewallPort = 21;
    int transferType = Binary; // for the next storeFile
    qint64 fileSize = 0;       // for the next allocate
    // How long a reply may take, and how long a data connection may go without moving a byte
    // (while the network still takes the bytes handed over, a slow line is no silent server).
    int controlTimeoutMs = 40000;
    int dataTimeoutMs = 40000;
    // FTP over TLS is used whenever the server offers it (AUTH TLS); with requireTls a server
    // (or a gateway firewall) that offers none is left before the login is sent.
    bool requireTls = false;
    // The SHA-256 fingerprint of the certificate the owner accepted for this server, or empty.
    QByteArray trustedCertificate;

    QString currentFolder() const { return currentFolder_; }
    // Greater than 0 while a connection is open.
    int connected() const;
    bool busy() const { return op_ != OpNone; }
    // Whether the control connection, and the data connections, are encrypted.
    bool encrypted() const { return connected() && tls_.controlSecure(); }
    bool dataEncrypted() const { return connected() && tls_.dataProtected(); }
    // The SHA-256 fingerprint of the certificate the server showed last (also one refused).
    QByteArray serverCertificate() const { return tls_.peerFingerprint(); }
    // Whether a user name (USER) went to the server or firewall on the last connection.
    bool loginSent() const { return loginSent_; }

    void connectToServer();
    void quit();
    // Ends the operation in progress (ResultAborted) and tells the server.
    void abort();
    void changeFolder(const QString& folder);
    void parentFolder();
    void queryFolder();
    void makeFolder(const QString& name);
    // LIST of the current folder, or of the one file or folder named.
    void listFolder(const QString& name = {});
    // A binary store succeeds only when every byte was handed over on a data connection that
    // stayed whole and the server then holds the file at its size (SIZE, or its listing where
    // the server has no SIZE). With deferSizeCheck the size is left to checkStored.
    void storeFile(const QString& remoteName, const QString& localPath);
    bool deferSizeCheck = false;
    // The sizes of the files stored with deferSizeCheck since the last check, in the current
    // folder: their SIZE commands sent together (one wait for all), or the folder's listing
    // where the server has no SIZE. Fails with ResultIncomplete naming those not held whole,
    // given by notWhole().
    void checkStored();
    QStringList notWhole() const { return notWhole_; }
    // What the server holds of each file named, in the current folder, whatever its listing
    // shows: SIZE of many at once (one wait for a hundred), MLST where the server has no SIZE.
    // askedSizes() then gives each name's size, or -1 for one the server says it does not hold;
    // a name it could not tell of is left out.
    void askSizes(const QStringList& names);
    QHash<QString, qint64> askedSizes() const { return askedSizes_; }
    // The size of the next file for ALLO, sent only once a server has shown it needs one: it
    // refused a store for room (452, 552) or out of sequence (503) without it. On a connection
    // where no server asked, it succeeds without a word to the server.
    void allocate(qint64 size);
    void sendCommand(const QString& line);
    // RNFR and RNTO of each pair, sent together (one wait for up to fifty pairs): a refused RNFR
    // makes its RNTO fail too, and every server answers an RNTO without RNFR with an error.
    // Succeeds once every reply is in; renames() then tells what each pair got.
    struct Rename {
        QString from, to;
        int fromCode = 0, toCode = 0; // the replies; 0 before they came
        QString reply;                // the text of the first one refused
        bool done() const { return fromCode == 350 && toCode / 100 == 2; }
    };
    void renameFiles(const QList<Rename>& pairs);
    QList<Rename> renames() const { return renames_; }
    // A server this connection's peer is also, where another connection to it has shown which
    // passive command it takes: the first transfer here need not wait for the offer either.
    void knowPassiveFrom(const FtpClient& other);

    struct Outcome {
        int operation = OpNone;
        int result = ResultOk;
        QString message;
        bool ok() const { return result < 1; }
    };
    // Pumps events until the operation in progress has ended and gives its outcome.
    Outcome waitForOperation();
    const Outcome& lastOutcome() const { return last_; }
    // The digest of the local bytes the last storeFile read and sent (before any line-end
    // change), once it succeeded; empty otherwise.
    QByteArray storedDigest() const { return storedDigest_; }

signals:
    void operationComplete(int operation, int result, const QString& message);
    void loginComplete();
    void connectionClosed();
    void traceLine(const QString& line);
    // Something the owner should know that is no failure (said once).
    void notice(const QString& text);
    void listLine(const QString& line);
    // After every event above that ends an operation (for waitForOperation).
    void finished();

private:
    using ReplyHandler = std::function<void(int code, const QString& text)>;
    struct LoginStage {
        QString user, pass; // a USER/PASS/ACCT login, or
        QString command;    // a single command (SITE host, OPEN host, PROXY host)
        bool firewall = false; // answered by the firewall itself
    };

    bool start(int op);
    bool checkArgument(int op, const QString& text);
    // message by value: it may be a reply text the ending clears (finalText_).
    void finish(int result, QString message);
    bool retryOverTls12(int result, const QString& message);
    void failLater(int op, int result, const QString& message);
    // A command whose reply goes to handler; sent at once also while an earlier one waits for
    // its reply (the replies come in order).
    void send(const QString& line, const ReplyHandler& handler, bool secret = false);
    void withType(int type, const std::function<void()>& then);
    void simple(int op, const QString& line, int successFirstDigit);
    void onControlData();
    void onReply(int code, const QString& text);
    void onControlClosed();
    void refuseReply(const QString& message);
    void onTimeout();
    void armTimer(int ms, bool dataWait = false);
    void closeControl();
    void startLogin();
    void runLogin(int stage);
    void afterLogin();
    void socks4Handshake(QTcpSocket* socket, const QString& host, int port,
                         const std::function<void()>& then);
    QString socks4aNeeded(const QString& host) const;
    void socks5Handshake(QTcpSocket* socket, const QString& host, int port,
                         const std::function<void()>& then);
    void openData(const QString& command);
    void wireDataSocket();
    void dataReady();
    void startTransfer(const QString& command);
    void feedData();
    void endSending();
    void watchProgress();
    void maybeFinishTransfer();
    void verifyStored();
    void checkNextSizes();
    void checkedByListing();
    void askNextSizes();
    void storedAtSize(qint64 size, const QString& reply);
    void dropDataConnection();
    void closeData();
    QString serverAddressForLogin() const;

    QTcpSocket* control_ = nullptr;
    QTcpSocket* data_ = nullptr;
    QTcpServer* listener_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* progress_ = nullptr; // looks at what the network has taken of a store's data
    bool dataWait_ = false;      // timer_ waits on the data moving, not on a reply
    QByteArray inbuf_;
    qsizetype replyBytes_ = 0; // received since the last complete reply
    int multiCode_ = 0; // code of a multi-line reply being read
    QString multiText_;
    ReplyHandler handler_;
    std::deque<ReplyHandler> queued_; // of commands sent after the one handler_ waits for
    int skipReplies_ = 0; // final replies still due to commands of an operation that has ended
    int op_ = OpNone;
    Outcome last_;
    QString currentFolder_;
    QList<LoginStage> login_;
    // what the server of this connection has told
    int type_ = -1; // the TYPE in force: Ascii, Binary, -1 unknown
    bool allocationNeeded_ = false, noSize_ = false, noMlst_ = false;
    qint64 allocation_ = -1; // the size given to allocate for the next store
    struct Unchecked {
        QString name;
        qint64 size;
    };
    QList<Unchecked> unchecked_; // stored with deferSizeCheck, size not yet looked at
    QStringList notWhole_;
    QStringList toAsk_; // of askSizes, not yet asked
    QHash<QString, qint64> askedSizes_;
    QList<Rename> renames_;
    qsizetype renamesSent_ = 0;
    void renameNext();
    // transfer state
    QString remoteName_;
    qint64 produced_ = 0; // bytes given to the data connection
    qint64 unsent_ = -1;  // what the system still held to send at the last look
    int drainFd_ = -1;    // an encrypted data connection Qt has closed, until the network took it all
    bool finSent_ = false, dataBroken_ = false, verifying_ = false;
    QStringList verifyLines_;
    std::unique_ptr<QFile> file_;
    std::unique_ptr<QCryptographicHash> digest_;
    QByteArray sentDigest_, storedDigest_;
    bool upload_ = false, ascii_ = false, lastWasCr_ = false, feeding_ = false;
    bool dataOpen_ = false, preliminary_ = false, fileDone_ = false, dataClosed_ = false;
    int finalCode_ = 0;
    QString finalText_;
    QByteArray listBuf_;
    qint64 listEntries_ = 0, listBytes_ = 0; // of the listing coming in
    bool viaSocks_ = false;
    bool controlUp_ = false;
    bool socksPending_ = false; // the SOCKS 4 firewall has not answered on the control connection
    bool awaitingGreeting_ = false; // connected, and the first reply has not come yet
    bool extendedPassive_ = false;  // EPSV for this connection: PASV was refused
    bool passiveWorked_ = false;    // the server has offered a passive data connection
    bool dataTlsFailed_ = false;    // the last data connection's TLS negotiation failed
    bool loginSent_ = false;        // a USER went on this connection
    bool storeWorked_ = false, listWorked_ = false; // on this connection
    QString listName_;              // of the listing in progress
    QString tls12Server_;           // the server TLS 1.2 alone is kept for
    std::function<void(int result, const QString& message)> relogin_; // ends a login of retryOverTls12
    TlsLayer tls_;
};

} // namespace orv::ftp
