#pragma once
// The upload run (namespace orv::upload): the scripts, then the built site, sent by FTP into the
// remote script and shop folders, with the bookkeeping of bvftp.mdb deciding what changed. It runs
// without a screen; frmFTP shows its signals and cancels it, tests call it directly.
#include "platform/ftp/FtpClient.h"
#include "upload/LastBuildList.h"
#include "upload/Registro.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace orv::sys {
class Messaggi;
}

namespace orv::upload {


// What the run takes from the settings as the main window shows them.
struct AccountFTP {
    QString host, user, password;
    QString folderFTP, folderCGI;
    QString urlNegozio;
    bool serverNT = false;       // chkNT: no permission commands
    QString urlOrdine;           // the order script's address, where the pages name none
};

// "E' necessario costruire il catalogo prima di aggiornare il sito": no upload list fits the site.
QString buildFirstMessage();
// "\" -> "/", surrounding "/" dropped, then a leading "HTTP://" and "FTP://" (any case).
QString normalisedHost(const QString& host);
// "\" -> "/", trailing "/" dropped unless the folder is "/".
QString normalisedFolder(const QString& folder);
// A remote path as seen from the login folder: the part below it ("" for the login folder itself),
// or the path unchanged when it lies outside. The login folder counts only up to a "/", so
// "/home/ab" is no prefix of "/home/abc/x".
QString PercorsoRelativo(const QString& loginFolder, const QString& path);

// A local file as the comparison sees it: its time in whole seconds, its size and its state,
// which file it is and when it last changed in any way. Any write, copy over it or setting of its
// times changes the state, so a file whose state is the one recorded is the one compared or sent
// then.
struct LocalFile {
    qint64 mtime = 0, size = 0;
    QByteArray state; // empty when the file cannot be looked at
};

class UploadRun : public QObject {
    Q_OBJECT
public:
    // Reads bvftp.ini, firewall.net and bvftp.dat of the catalogue folder (the load).
    UploadRun(orv::sys::Messaggi& messaggi, const QString& catalogueFolder,
              const QString& siteFolder, const QString& scriptsFolder, const AccountFTP& account,
              QObject* parent = nullptr);
    ~UploadRun() override;

    // Both passes and the end question; true when both passes succeeded and no file of an earlier
    // site code was left on the server.
    bool run();
    // One pass (AskType true for the first).
    bool UpdateFTP(const QString& titolo, const QString& cartellaOnline,
                   const QString& logFileName, const QString& folder, bool askType);
    // CaricaFile: whether the file at that full path is considered at all.
    bool CaricaFile(const QString& fullPath) const;
    // The person chose to send the last build's site although the catalogue changed since (the
    // notice of the update command): run asks no more.
    void acceptChangedCatalogue() { changeAccepted_ = true; }
    // The user's cancel: ends the wait in progress; no further command, no message.
    void cancel();
    bool cancelled() const { return annullato_; }
    // After a run that succeeded: whether every folder's files on the server could be checked and
    // everything sent was left readable by the web server. When not, the end question says what
    // may be wrong and what to do.
    bool siteChecked() const { return unchecked_.isEmpty() && unreadable_.isEmpty(); }
    // After a run: whether both passes succeeded (every file went), whatever was left of earlier
    // settings; and whether nothing was left (see removeEarlierSiteCode).
    bool passesDone() const { return passesDone_; }
    bool allRemoved() const
    {
        return notRemoved_.isEmpty() && unreachable_.isEmpty() && unknownFolder_.isEmpty()
               && otherCatalogue_.isEmpty() && notServed_.isEmpty();
    }

    orv::ftp::FtpClient& client() { return ftp_; }

signals:
    void captionChanged(const QString& caption);
    void stepChanged(const QString& text);
    void progressChanged(int value, int maximum);
    void logFileChanged(const QString& path);
    void logLine(const QString& line);
    void finished();

private:
    using Outcome = orv::ftp::FtpClient::Outcome;
    enum Azione { Creazione = -1, Connessione = 0, Nuovo = 1, Aggiornato = 2, Cartella = 4,
                  Allocazione = 5, Chiusura = 6 };
    // A local file of the pass as compared with its row.
    struct Candidate {
        int index;
        LocalFile local;
        std::optional<Registro::Inviato> recorded;
    };
    bool pass(const QString& titolo, const QString& cartellaOnline, const QStringList& files,
              const QString& logFileName, const QString& folder, bool askType);
    // The steps of a pass, in their order.
    bool startPass(const QString& logFileName, const QString& folder, qsizetype files);
    void connectForPass(bool askType);
    std::vector<Candidate> compareWithServer(const QString& cartellaOnline, const QStringList& files);
    void sendChanged(const QString& cartellaOnline, const QStringList& files,
                     const std::vector<Candidate>& candidates);
    bool endPass(bool askType);

    Outcome wait();
    // what: the failed step after "Errore " ("nell'invio del file a.htm"); empty for the plain
    // "Errore: " and the server's text.
    void failure(Azione azione, const Outcome& o, const QString& what = {});
    bool openRegistro();
    void warning(const QString& text);
    bool enterFolder();
    void CreaCartella();
    bool changeFolderQuietly(const QString& folder);
    QString key(const QString& name) const;
    void note(const QString& text);
    bool sameAsSent(const QString& name, const QString& path, const LocalFile& local,
                    const QByteArray& sentDigest, const QByteArray& sentState);
    bool onServerAsRecorded(const QString& name, qint64 size) const;
    void startListing();
    void endListing();
    // A listing that shows none of the files the rows say were sent there: trusted only when the
    // server confirms one of them is gone (see ServedModes.cpp).
    void confirmListing(const std::vector<Candidate>& candidates, const QStringList& files);
    // The files the rows say were sent and the listing leaves out, asked about on their own: some
    // servers list only so many entries of a folder, saying so or not.
    void askUnlisted(const std::vector<Candidate>& candidates, const QStringList& files);
    // A file's size on the server as the listing or the asking showed it; -1 where the server
    // said it holds none, -2 where nothing tells.
    qint64 shownSize(const QString& name) const;
    // What a store leaves for the web server to read, as far as the pass has seen.
    enum class AfterStore { Unknown, Readable, Unreadable };
    // shownName: the name the file will have, for one stored under a temporary name.
    void makeReadable(const QString& name, bool stored, const QString& shownName = {});
    AfterStore lookedUp(const QString& name);
    // The permission bits the server lists for the one file named: -1 when it lists none, -2
    // when it does not list the file (or refused).
    int listedMode(const QString& name);
    bool setPermissions(const QString& name, const QString& mode, const QString& shown, bool file);
    void notReadable(const QString& shown);
    void permissionRefused(const QString& shown, const Outcome& o);
    // Every folder from the login folder down to the pass folder may be entered by the web
    // server, or the end question names it.
    void openFolderToWebServer();
    int folderMode(const QString& parent, const QString& name);
    QString absoluteFolder(const QString& folder) const;
    QString closingQuestion() const;
    void sendFile(const QString& name, const QString& path, Azione azione, qint64 mtime, qint64 size,
                  const QByteArray& stato);
    // A file of the pass that goes, as sendChanged found it.
    struct ToSend {
        int index; // in the pass's files, for the progress
        QString name, path;
        Azione azione;
        qint64 mtime, size;
        QByteArray state;
    };
    // Sends them over up to the connections set at once (see ParallelSend.cpp); the files that
    // show what the server does, and the scripts and lists, go alone on this connection.
    void sendAll(const std::vector<ToSend>& files, int maximum);
    class ParallelSend;
    // The files of the store phase given to several connections: temporary, those stored under a
    // temporary name and renamed into place. Some may come back to go alone after: a rename
    // refused (moved into place here), a file not whole on the server (sent again).
    struct Shared {
        const ToSend* file;
        bool temporary;
    };
    struct Renamed {
        const ToSend* file;
        QString temporary;
        QByteArray digest;
    };
    void sendShared(std::deque<Shared> files, int maximum);
    // Whether a file just stored under that name gets its permissions set: 1 yes, 0 no, -1 not
    // known before the first stored file of its kind is looked at.
    int permissionPlan(const QString& name) const;
    void traceOf(int connection, const QString& line);
    bool moveIntoPlace(QString& temporary, const QString& name);
    static QString temporaryName(const QString& name);
    void removeLeftTemporaries();
    void checkStoredSizes();
    void onTrace(const QString& line);
    // After every page went: deletes what this account sent for an earlier setting and no page
    // on the server needs any more (see EarlierSiteCode.cpp).
    void removeEarlierSiteCode();
    bool removeRemote(const QString& recorded, const QString& remotePath);
    // What a folder of the rows is on the server, as a marker shows it.
    enum class FolderKind { Pages, Scripts, Other, Unknown };
    FolderKind folderKind(const QString& at, const QString& scriptsHere, const QString& pagesHere);
    enum class Sameness { Same, Different, Unknown };
    Sameness sameFolder(const QString& at, const QString& set, const QString& scriptsHere,
                        const QString& pagesHere);
    bool placeMarkers(const QString& scriptsHere, const QString& pagesHere);
    bool placeMarker(const QString& folder);
    void removeMarkers();
    // Whether the shop's address serves the pages folder and runs the scripts of the scripts
    // folder now set, asked over HTTP once per upload (see ServedAddress.cpp): false when it
    // shows it does not, and then nothing of the earlier settings is deleted or forwarded.
    bool addressServes(const QString& scriptsHere, const QString& pagesHere);
    QStringList servedCandidates(const QString& pagesHere);
    struct HttpAnswer {
        int status = 0; // 0: no answer
        QByteArray body; // its first bytes
        QString error;
        QString path; // of the address that answered, after the redirects followed
        bool formDropped = false; // a redirect followed that browsers follow without a posted form
    };
    HttpAnswer httpGet(const QUrl& url);
    QString servedFolder(const QStringList& candidates);
    static QString shortList(const QStringList& names);
    // Earlier order scripts turned into forwarders (see OrderForwarder.cpp).
    static constexpr int kForwarderDays = 30;
    struct OrderTarget {
        QString order, page; // the order script's address; the page that posts there
    };
    using OrderTargets = QHash<QString, OrderTarget>; // by language suffix ("", "_l2", ...)
    void placeForwarders();
    OrderTargets orderTargets(const QSet<QString>& current) const;
    QByteArray forwarderScript(const QString& target, const QString& cart) const;
    bool isForwarder(const QString& recorded, bool* expired);
    QSet<QString> currentSiteCodes() const;
    bool sameServer(const QString& host);
    QString notRemovedText() const;
    void hideForm();

    orv::sys::Messaggi& messaggi_;
    orv::ftp::FtpClient ftp_;
    int connections_ = 1; // that send files at once, as set
    int accepted_ = 0;    // that the server took at most, once it refused more; 0 until then
    std::vector<orv::ftp::FtpClient*> senders_; // the further connections while files go
    QString catalogue_, site_, scripts_;
    AccountFTP account_;
    bool inviaTutti_ = false, soloNegozio_ = true, usaDisconnessione_ = false;
    QString estensioniOK_;
    LastBuildList list_;
    bool makeErr_ = false, scriviErr_ = false, annullato_ = false, passesDone_ = false;
    bool changed_ = false, changeAccepted_ = false; // the catalogue changed since the list's build
    QString host_, folder_, cartellaLogin_;
    std::unique_ptr<Registro> registro_;
    // The pass folder's files, sizes and permissions by the server's LIST: the one read (none
    // when it could not be), and the one coming in.
    struct OnServer {
        qint64 size;
        int mode; // -1: the listing shows none
    };
    std::optional<QHash<QString, OnServer>> listed_, listing_;
    QHash<QString, int> listedFolders_; // the folders of the listing coming in, with their permissions
    bool listingWhole_ = true; // every file of the folder is in listed_
    // The files of the pass folder the listing left out, as the server told of them when asked:
    // their size, or -1 for one it does not hold.
    QHash<QString, qint64> askedSizes_;
    int unreadLines_ = 0;
    QMetaObject::Connection listConnection_;
    // Learnt from the first file of each kind the pass stores: a new one, and one stored over a
    // file the server held (which some servers keep, others make anew with their default).
    AfterStore newFiles_ = AfterStore::Unknown, replacedFiles_ = AfterStore::Unknown;
    // For the end question: the folders whose listing could not be read (with why), the files and
    // folders that may not be readable by the web server, and the server's refusal to change them.
    QStringList unchecked_, unreadable_;
    QString permissionRefusal_;
    bool permissionsWork_ = false;
    // The first permission change accepted is looked at: a server may answer 200 and change
    // nothing, and is then asked no more.
    bool chmodLookedAt_ = false, chmodIgnored_ = false;
    // The folders' permissions by their parent's absolute path and their name, as listed.
    QHash<QString, QHash<QString, int>> folderModes_;
    QFile log_;
    qint64 logBytes_ = 0;
    QStringList notRemoved_; // "name (the server's reply)" of each deletion refused
    // "host, cartella folder: names" of the earlier code's files on a server this upload does
    // not reach.
    QStringList unreachable_;
    QHash<QString, bool> sameServer_; // by host as recorded
    // Files stored whole whose size on the server is looked at for many together (see
    // sendFile): recorded as sent once it is.
    struct StoredUnchecked {
        QString name, path;
        Azione azione;
        qint64 mtime, size;
        QByteArray digest, state;
    };
    std::vector<StoredUnchecked> storedUnchecked_;
    void resendNotWhole(const StoredUnchecked& f);
    bool checkAtOnce_ = false; // a file sent again after its size was wrong
    // The server renamed no file: pages go under their own names (told once).
    bool renamesNothing_ = false, pagesStraightTold_ = false;
    // "cartella folder: names" of the files left in a folder the server did not show to be
    // another one, and of those another catalogue folder sent.
    QStringList unknownFolder_, otherCatalogue_;
    QHash<QString, Sameness> sameness_; // by absolute folder, "\n" and the folder now set
    QHash<QString, QString> markers_;        // the marker's name by the folder it was stored into
    QSet<QString> markerTried_;              // the folders a marker was tried in
    // What the shop's address was shown to serve: unasked, yes, no, or not known (no answer).
    enum class Served { Unasked, Yes, No, Unknown };
    Served pagesServed_ = Served::Unasked, scriptsServed_ = Served::Unasked;
    QStringList notServed_; // why nothing of the earlier settings went
    QString limitText_;     // the order script cannot keep its limit
    std::unique_ptr<QNetworkAccessManager> net_;
    QNetworkReply* httpReply_ = nullptr;
};

} // namespace orv::upload
