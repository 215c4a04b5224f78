// The store phase over several connections at once. On a line with a long round trip each file
// costs a few round trips, most of them waiting: several connections, each sending its own files
// one after another, keep the line busy. The first connection is the pass's own; the others log
// in with the same settings (firewall, TLS, the certificate accepted) and enter the pass folder.
// Each takes the next file of one queue, so no file goes on two. A server that takes fewer logins
// is used with those it took, said once in the log. A failure on any connection stops all of them
// and is told naming the file, as with one connection.
// A page goes under a temporary name and is renamed into place once whole. Each connection looks
// at the sizes of what it stored many at a time, then renames the pages found whole together
// (RNFR and RNTO of all of them in one wait): a page costs its store and no round trip of its own.
#include "upload/UpdateFTP.h"

#include "upload/RemoteFiles.h"

#include <QEventLoop>

namespace orv::upload {

using orv::ftp::FtpClient;

class UploadRun::ParallelSend {
public:
    ParallelSend(UploadRun& run, std::deque<Shared> files, int maximum) : r_(run), queue_(std::move(files)), maximum_(maximum) {}

    void run(int connections);
    std::vector<Renamed> renameLater; // stored whole, the rename refused: moved into place alone
    std::vector<StoredUnchecked> sendAgain; // not whole on the server after the store
    QStringList cutTemporaries;             // those of them stored under a temporary name

private:
    struct Sender {
        enum Step { Login, Enter, Allocate, Store, Permissions, Check, Rename, Done };
        int number = 0; // 0 the pass's own connection
        FtpClient* client = nullptr;
        std::unique_ptr<FtpClient> own;
        QObject context; // the events of the connection, dropped with it
        Step step = Login;
        Shared job{};
        QString remote;
        QByteArray digest;
        // Stored, the size not yet looked at; then, whole, to be renamed into place.
        struct Stored {
            StoredUnchecked file;
            QString remote; // as stored: a temporary name, or its own
            const ToSend* job;
        };
        std::vector<Stored> unchecked, toRename;
    };
    void onFinished(Sender& s);
    void next(Sender& s);
    void afterStore(Sender& s);
    void afterPermissions(Sender& s);
    void sent(Sender& s);
    void loginFailed(Sender& s, const Outcome& o);
    void loginEnded();
    void fail(Sender& s, Azione azione, const Outcome& o, const QString& what);
    void stop(Sender& s);
    bool going() const { return !r_.makeErr_ && !r_.annullato_; }
    QString shown(const Sender& s) const { return r_.folder_ + QLatin1Char('/') + s.job.file->name; }

    UploadRun& r_;
    std::deque<Shared> queue_;
    int maximum_;
    std::vector<std::unique_ptr<Sender>> senders_;
    int running_ = 0, loggingIn_ = 0, refused_ = 0;
    QString refusal_;
    QEventLoop loop_;
};

void UploadRun::sendShared(std::deque<Shared> files, int maximum)
{
    const int wanted = accepted_ > 0 ? qMin(connections_, accepted_) : connections_;
    ParallelSend p(*this, std::move(files), maximum);
    p.run(wanted);
    for (const Renamed& f : p.renameLater) {
        if (makeErr_ || annullato_)
            return;
        const ToSend& t = *f.file;
        emit stepChanged(QStringLiteral("Invio del file ") + t.name);
        QString temporary = f.temporary;
        QByteArray digest = f.digest;
        if (!moveIntoPlace(temporary, t.name)) {
            if (makeErr_ || annullato_)
                return;
            // The server renames nothing after all: the file goes again under its own name.
            sendFile(t.name, t.path, t.azione, t.mtime, t.size, t.state);
            if (!makeErr_ && !annullato_) {
                ftp_.sendCommand(QStringLiteral("DELE ") + temporary);
                wait();
            }
            continue;
        }
        registro_->registra(key(t.name), t.mtime, t.size, digest, t.state);
    }
    for (const QString& temporary : p.cutTemporaries) {
        if (makeErr_ || annullato_)
            return;
        ftp_.sendCommand(QStringLiteral("DELE ") + temporary);
        wait();
    }
    for (const StoredUnchecked& f : p.sendAgain) {
        if (makeErr_ || annullato_)
            return;
        resendNotWhole(f);
    }
}

void UploadRun::ParallelSend::run(int connections)
{
    const int count = int(qMin<qsizetype>(connections, qsizetype(queue_.size())));
    for (int i = 0; i < count; ++i) {
        auto s = std::make_unique<Sender>();
        s->number = i;
        if (i == 0) {
            s->client = &r_.ftp_;
        } else {
            s->own = std::make_unique<FtpClient>();
            FtpClient& c = *s->own;
            const FtpClient& first = r_.ftp_;
            c.hostName = first.hostName;
            c.userName = first.userName;
            c.password = first.password;
            c.port = first.port;
            c.activeMode = first.activeMode;
            c.firewallType = first.firewallType;
            c.firewallHost = first.firewallHost;
            c.firewallUser = first.firewallUser;
            c.firewallPassword = first.firewallPassword;
            c.firewallPort = first.firewallPort;
            c.controlTimeoutMs = first.controlTimeoutMs;
            c.dataTimeoutMs = first.dataTimeoutMs;
            // No further connection goes in clear beside an encrypted one, nor to another server.
            c.requireTls = first.requireTls || r_.ftp_.encrypted();
            c.trustedCertificate = first.trustedCertificate;
            const int number = i + 1;
            QObject::connect(&c, &FtpClient::traceLine, &s->context,
                             [this, number](const QString& line) { r_.traceOf(number, line); });
            s->client = &c;
            r_.senders_.push_back(&c);
        }
        Sender* sender = s.get();
        QObject::connect(s->client, &FtpClient::finished, &s->context, [this, sender] { onFinished(*sender); },
                         Qt::QueuedConnection);
        senders_.push_back(std::move(s));
    }
    running_ = count;
    loggingIn_ = count - 1;
    for (auto& s : senders_) {
        if (s->number == 0) {
            next(*s);
        } else {
            s->step = Sender::Login;
            s->client->connectToServer();
        }
    }
    if (running_ > 0)
        loop_.exec();
    // The further connections are closed, all at once.
    for (auto& s : senders_)
        if (s->own && s->own->connected() && !s->own->busy())
            s->own->quit();
    for (auto& s : senders_)
        if (s->own && s->own->busy())
            s->own->waitForOperation();
    r_.senders_.clear();
}

void UploadRun::ParallelSend::onFinished(Sender& s)
{
    if (s.step == Sender::Done)
        return;
    const Outcome o = s.client->lastOutcome();
    const QString sending = s.job.file ? QStringLiteral("nell'invio del file ") + s.job.file->name : QString();
    switch (s.step) {
    case Sender::Login:
        if (!o.ok() || !going())
            return loginFailed(s, o);
        s.client->knowPassiveFrom(r_.ftp_);
        if (r_.folder_ != QLatin1String(".")) {
            s.step = Sender::Enter;
            s.client->changeFolder(r_.folder_);
            return;
        }
        loginEnded();
        return next(s);
    case Sender::Enter:
        if (!o.ok() || !going())
            return loginFailed(s, o);
        loginEnded();
        return next(s);
    case Sender::Allocate:
        // A refusal of the allocation alone lets the file go.
        if (!o.ok() && !(o.result >= 20500 && o.result <= 20599))
            return fail(s, Allocazione, o, sending);
        if (!going())
            return stop(s);
        s.remote = s.job.temporary ? temporaryName(s.job.file->name) : s.job.file->name;
        s.client->transferType = orv::ftp::Binary;
        // The size is looked at later, many in one wait; a page is renamed into place only after.
        s.client->deferSizeCheck = true;
        s.step = Sender::Store;
        s.client->storeFile(s.remote, s.job.file->path);
        return;
    case Sender::Store:
        s.client->deferSizeCheck = false;
        if (!o.ok())
            return fail(s, s.job.file->azione, o, sending);
        s.digest = s.client->storedDigest();
        return afterStore(s);
    case Sender::Permissions:
        if (!o.ok()) {
            if (!s.client->connected())
                return fail(s, Aggiornato, o, QStringLiteral("nell'impostazione dei permessi di ") + shown(s));
            if (!r_.annullato_)
                r_.permissionRefused(shown(s), o);
        } else {
            r_.permissionsWork_ = true;
        }
        return afterPermissions(s);
    case Sender::Rename: {
        const QList<FtpClient::Rename> got = o.ok() ? s.client->renames() : QList<FtpClient::Rename>();
        for (qsizetype i = 0; i < qsizetype(s.toRename.size()); ++i) {
            const Sender::Stored& f = s.toRename[size_t(i)];
            if (i < got.size() && got.at(i).done()) {
                r_.registro_->registra(r_.key(f.file.name), f.file.mtime, f.file.size, f.file.digest, f.file.state);
            } else if (!o.ok() || !s.client->connected()) {
                s.toRename.clear();
                return fail(s, Aggiornato, o,
                            QStringLiteral("nel dare al file ") + f.remote + QStringLiteral(" il nome ") + f.file.name);
            } else {
                // The reasons a rename is refused are told apart on the pass's own connection.
                renameLater.push_back({f.job, f.remote, f.file.digest});
            }
        }
        s.toRename.clear();
        return next(s);
    }
    case Sender::Check: {
        if (!o.ok() && o.result != orv::ftp::ResultIncomplete)
            return fail(s, Aggiornato, o, QStringLiteral("nel controllo dei file inviati"));
        const QStringList notWhole = o.ok() ? QStringList() : s.client->notWhole();
        for (const Sender::Stored& f : s.unchecked) {
            const bool temporary = f.remote != f.file.name;
            if (notWhole.contains(f.remote)) {
                sendAgain.push_back(f.file);
                if (temporary)
                    cutTemporaries << f.remote;
            } else if (temporary) {
                s.toRename.push_back(f);
            } else {
                r_.registro_->registra(r_.key(f.file.name), f.file.mtime, f.file.size, f.file.digest, f.file.state);
            }
        }
        s.unchecked.clear();
        if (s.toRename.empty() || !going())
            return next(s);
        QList<FtpClient::Rename> pairs;
        for (const Sender::Stored& f : s.toRename)
            pairs.append({f.remote, f.file.name});
        s.step = Sender::Rename;
        s.client->renameFiles(pairs);
        return;
    }
    case Sender::Done:
        return;
    }
}

// The next file of the queue; the sizes of the files stored unchecked are looked at every hundred
// files (a run cut short sends again only what was not yet looked at) and at the end.
void UploadRun::ParallelSend::next(Sender& s)
{
    s.job = {};
    if (!going())
        return stop(s);
    if (!s.unchecked.empty() && (s.unchecked.size() >= 100 || queue_.empty())) {
        s.step = Sender::Check;
        s.client->checkStored();
        return;
    }
    if (queue_.empty())
        return stop(s);
    s.job = queue_.front();
    queue_.pop_front();
    const ToSend& f = *s.job.file;
    emit r_.progressChanged(f.index, maximum_);
    emit r_.stepChanged(QStringLiteral("Invio del file ") + f.name);
    s.client->fileSize = f.size;
    s.step = Sender::Allocate;
    s.client->allocate(f.size);
}

void UploadRun::ParallelSend::afterStore(Sender& s)
{
    if (!going())
        return stop(s);
    const int plan = r_.permissionPlan(s.remote);
    if (plan != 0 && !r_.account_.serverNT) {
        if (r_.chmodIgnored_ || (!r_.permissionRefusal_.isEmpty() && !r_.permissionsWork_)) {
            r_.notReadable(shown(s));
        } else {
            s.step = Sender::Permissions;
            s.client->sendCommand(QStringLiteral("SITE chmod ") + permissionsFor(s.remote) + QLatin1Char(' ')
                                  + s.remote);
            return;
        }
    }
    afterPermissions(s);
}

void UploadRun::ParallelSend::afterPermissions(Sender& s)
{
    if (!going())
        return stop(s);
    sent(s);
}

// A file whose permissions could not be set counts as sent: the end question names it.
void UploadRun::ParallelSend::sent(Sender& s)
{
    const ToSend& f = *s.job.file;
    s.unchecked.push_back({{f.name, f.path, f.azione, f.mtime, f.size, s.digest, f.state}, s.remote, &f});
    next(s);
}

// A further connection the server would not take (too many, a login refused, or anything else):
// the files go over the others.
void UploadRun::ParallelSend::loginFailed(Sender& s, const Outcome& o)
{
    if (s.client->busy())
        s.client->abort();
    if (!r_.annullato_ && !r_.makeErr_) {
        ++refused_;
        if (refusal_.isEmpty())
            refusal_ = o.message;
    }
    loginEnded();
    stop(s);
}

void UploadRun::ParallelSend::loginEnded()
{
    if (--loggingIn_ > 0 || refused_ == 0)
        return;
    const int took = int(senders_.size()) - refused_;
    r_.accepted_ = took;
    r_.note(QStringLiteral("Il server non ha accettato %1 delle %2 connessioni in più (%3): i file sono "
                           "inviati con %4.")
                .arg(refused_)
                .arg(senders_.size() - 1)
                .arg(refusal_, took == 1 ? QStringLiteral("una sola connessione")
                                         : QStringLiteral("%1 connessioni").arg(took)));
}

// The first failure is told, naming the file; the other connections end what they do at once.
void UploadRun::ParallelSend::fail(Sender& s, Azione azione, const Outcome& o, const QString& what)
{
    if (r_.makeErr_ || r_.annullato_)
        return stop(s);
    r_.makeErr_ = true;
    stop(s);
    for (auto& other : senders_)
        if (other.get() != &s && other->step != Sender::Done)
            other->client->abort();
    r_.failure(azione, o, what);
}

void UploadRun::ParallelSend::stop(Sender& s)
{
    if (s.step == Sender::Done)
        return;
    s.step = Sender::Done;
    s.client->deferSizeCheck = false;
    if (--running_ == 0)
        loop_.quit();
}

} // namespace orv::upload
