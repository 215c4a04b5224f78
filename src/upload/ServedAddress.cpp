// Before the upload deletes what an earlier setting left or turns earlier order scripts into
// forwarders, the shop's address is asked what it serves: a pages folder set to the login folder
// instead of the one the host serves would otherwise have the live pages taken for an earlier
// folder's and deleted, and a scripts folder where scripts are not run would have every order,
// also through the forwarders, land on the script's source. Asked once per upload, over the
// address as the customers reach it; an address that does not answer at all leaves things as
// they were decided before (the owner's computer may not reach a shop that works).
#include "upload/UpdateFTP.h"

#include "store/SiteAddress.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace orv::upload {

namespace {

constexpr qsizetype kMaxBody = 64 * 1024;
constexpr int kHttpTimeoutMs = 30000;

bool webScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The order script's own answer to the check: its lines, or none when it is not the answer.
QList<QByteArray> probeLines(const QByteArray& body)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : body.split('\n'))
        lines << line.trimmed();
    return lines.contains("orvanta-ordini 1") ? lines : QList<QByteArray>{};
}

// The script's text served as it is: it begins with its "#!" line naming perl. Words of Perl
// elsewhere prove nothing ("use strict" is also JavaScript's, in a host's error page).
bool perlSource(const QByteArray& body)
{
    if (!body.startsWith("#!"))
        return false;
    const qsizetype end = body.indexOf('\n');
    const QByteArray first = body.left(end < 0 ? body.size() : end);
    return QRegularExpression(QStringLiteral("^#!\\s*\\S*/(?:env\\s+)?perl[0-9.]*(?:\\s|$)"))
        .match(QString::fromLatin1(first.trimmed())).hasMatch();
}

} // namespace

// One GET: redirects followed within the address's host, at most kMaxBody bytes kept (the rest
// not read), a bounded wait; the user's cancel ends it.
UploadRun::HttpAnswer UploadRun::httpGet(const QUrl& url)
{
    HttpAnswer answer;
    if (!webScheme(url) || url.host().isEmpty() || annullato_)
        return answer;
    if (!net_)
        net_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(kHttpTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    QNetworkReply* reply = net_->get(request);
    httpReply_ = reply;
    bool cut = false;
    const QString host = url.host();
    connect(reply, &QNetworkReply::redirected, reply, [reply, host, &answer](const QUrl& to) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.formDropped = answer.formDropped || status == 301 || status == 302 || status == 303;
        if (webScheme(to) && to.host().compare(host, Qt::CaseInsensitive) == 0)
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, &answer, &cut] {
        answer.body += reply->read(kMaxBody - answer.body.size());
        if (answer.body.size() >= kMaxBody && reply->bytesAvailable() > 0) {
            cut = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    httpReply_ = nullptr;
    reply->disconnect();
    if (reply->error() == QNetworkReply::NoError || cut
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!cut)
            answer.body += reply->read(kMaxBody - answer.body.size());
    }
    if (reply->error() != QNetworkReply::NoError && !cut)
        answer.error = reply->errorString();
    answer.path = reply->url().path();
    // Sent elsewhere, or a redirect whose end did not answer (a certificate not trusted there):
    // not the address's answer.
    if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()
        || (answer.status >= 300 && answer.status < 400))
        answer.status = 0;
    reply->deleteLater();
    return answer;
}

bool UploadRun::addressServes(const QString& scriptsHere, const QString& pagesHere)
{
    const QUrl shop(account_.urlNegozio.trimmed());
    if (!webScheme(shop) || shop.host().isEmpty() || annullato_ || makeErr_)
        return true;
    const QString base = shop.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QString folderUrl = base.left(base.lastIndexOf(QLatin1Char('/')) + 1);

    // Asked once the pages folder takes a marker (before the pages pass it may not exist yet).
    if (pagesServed_ == Served::Unasked) {
        if (placeMarker(pagesHere)) {
            pagesServed_ = Served::Unknown;
            const QUrl url(folderUrl + markers_.value(pagesHere));
            emit stepChanged(QStringLiteral("Controllo dell'indirizzo ") + folderUrl);
            const HttpAnswer a = httpGet(url);
            if (a.status == 200 && a.body == "orvanta\n")
                pagesServed_ = Served::Yes;
            else if (a.status == 404 || a.status == 410 || a.status == 200)
                pagesServed_ = Served::No;
            note(QStringLiteral("Indirizzo ") + url.toString() + QStringLiteral(": ")
                 + (a.status ? QStringLiteral("risposta %1").arg(a.status) : a.error)
                 + (pagesServed_ == Served::Yes   ? QStringLiteral(", mostra la cartella ")
                    : pagesServed_ == Served::No ? QStringLiteral(", non mostra la cartella ")
                                                  : QStringLiteral(", non si può stabilire se mostra la cartella "))
                 + pagesHere);
            if (pagesServed_ == Served::No) {
                const QString served = servedFolder(servedCandidates(pagesHere));
                notServed_ << QStringLiteral("L'indirizzo del negozio ") + folderUrl
                                  + QStringLiteral(" non mostra la cartella delle pagine impostata (") + pagesHere
                                  + QStringLiteral(") ")
                                  + (served.isEmpty()
                                         ? QStringLiteral("e non è stato possibile stabilire quale cartella del "
                                                          "server mostra.")
                                         : QStringLiteral("ma la cartella ") + served
                                               + QStringLiteral(" del server."))
                                  + QStringLiteral(" Impostare come cartella delle pagine quella che l'indirizzo "
                                                   "mostra e aggiornare di nuovo il sito.");
            }
        }
    }

    if (scriptsServed_ == Served::Unasked && !annullato_ && !makeErr_) {
        scriptsServed_ = Served::Unknown;
        const OrderTargets targets = orderTargets(currentSiteCodes());
        const auto target = targets.contains(QString()) ? targets.constFind(QString()) : targets.cbegin();
        const QString order = target != targets.cend() ? target->order : account_.urlOrdine.trimmed();
        if (!order.isEmpty()) {
            QUrl url(order);
            url.setQuery(QStringLiteral("bvverifica=1"));
            emit stepChanged(QStringLiteral("Controllo dello script degli ordini ") + order);
            const HttpAnswer a = httpGet(url);
            const QList<QByteArray> lines = a.status == 200 ? probeLines(a.body) : QList<QByteArray>{};
            if (!lines.isEmpty() && a.formDropped && a.path != url.path()) {
                // A browser follows such a redirect of a posted form without the form: every
                // order sent to the address would be lost. (Another scheme or host alone the
                // pages' cart already posts to where the page was served from.)
                scriptsServed_ = Served::No;
                notServed_ << QStringLiteral("Il server web rimanda l'indirizzo dello script degli ordini ") + order
                                  + QStringLiteral(" a un altro percorso (") + a.path
                                  + QStringLiteral("): i browser non vi inviano il modulo dell'ordine, e gli ordini "
                                                   "dei clienti non arriverebbero. Impostare l'indirizzo del negozio "
                                                   "e la cartella degli script come il server li mostra e aggiornare "
                                                   "di nuovo il sito.");
            } else if (!lines.isEmpty()) {
                scriptsServed_ = Served::Yes;
                if (lines.contains("limite: non disponibile"))
                    limitText_ = QStringLiteral("Il server non può tenere il limite di ordini al minuto: lo script "
                                                "degli ordini ") + order
                                 + QStringLiteral(" non riesce a scrivere il conteggio degli ordini, quindi chiunque "
                                                  "può inviarne senza limite. Chiedere al fornitore dello spazio "
                                                  "web una cartella temporanea in cui gli script possano scrivere.");
            } else if (a.status && perlSource(a.body)) {
                scriptsServed_ = Served::No;
                notServed_ << QStringLiteral("All'indirizzo ") + order
                                  + QStringLiteral(" il server web mostra il testo dello script invece di "
                                                   "eseguirlo: nella cartella degli script impostata (")
                                  + scriptsHere
                                  + QStringLiteral(") gli script non vengono eseguiti, e gli ordini dei clienti "
                                                   "non arriverebbero. Impostare come cartella degli script quella "
                                                   "in cui il fornitore dello spazio web fa eseguire gli script "
                                                   "(spesso cgi-bin) e aggiornare di nuovo il sito.");
            } else if (a.status == 404 || a.status == 410) {
                scriptsServed_ = Served::No;
                notServed_ << QStringLiteral("All'indirizzo ") + order
                                  + QStringLiteral(" il server web non trova lo script degli ordini (risposta %1): "
                                                   "la cartella degli script impostata (")
                                        .arg(a.status)
                                  + scriptsHere
                                  + QStringLiteral(") non è quella che l'indirizzo degli script mostra. Controllare "
                                                   "la cartella degli script nelle impostazioni FTP e l'indirizzo "
                                                   "degli script del negozio, e aggiornare di nuovo il sito.");
            }
            note(QStringLiteral("Indirizzo ") + url.toString() + QStringLiteral(": ")
                 + (a.status ? QStringLiteral("risposta %1").arg(a.status) : a.error)
                 + (scriptsServed_ == Served::Yes  ? QStringLiteral(", lo script degli ordini risponde")
                    : scriptsServed_ == Served::No ? QStringLiteral(", lo script degli ordini non riceve gli ordini")
                                                   : QStringLiteral(", non si può stabilire se lo script viene eseguito")));
        }
    }
    return pagesServed_ != Served::No && scriptsServed_ != Served::No;
}

// Where the address may serve the pages from instead: the folders this account sent pages to on
// this server, then the login folder and the folders hosts usually serve below it.
QStringList UploadRun::servedCandidates(const QString& pagesHere)
{
    constexpr int kMost = 8;
    QStringList folders;
    for (const Registro::Chiave& row : registro_->inviatiSotto(QString())) {
        const qsizetype first = row.key.indexOf(QLatin1Char('/'));
        const qsizetype last = row.key.lastIndexOf(QLatin1Char('/'));
        if (first <= 0 || last <= first || !row.key.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
            continue;
        const QString at = absoluteFolder(row.key.mid(first + 1, last - first - 1));
        if (!at.isEmpty() && at != pagesHere && !folders.contains(at) && sameServer(row.key.left(first)))
            folders << at;
        if (folders.size() >= kMost / 2)
            break;
    }
    if (cartellaLogin_.startsWith(QLatin1Char('/'))) {
        const QString login = cartellaLogin_.endsWith(QLatin1Char('/')) ? cartellaLogin_ : cartellaLogin_ + QLatin1Char('/');
        for (const char* usual : {"public_html", "www", "htdocs", "httpdocs"})
            folders << QDir::cleanPath(login + QLatin1String(usual));
        folders << QDir::cleanPath(cartellaLogin_);
    }
    folders.removeAll(pagesHere);
    folders.removeDuplicates();
    return folders.mid(0, kMost);
}

// The folder among the candidates whose marker the shop's address shows; empty when none.
QString UploadRun::servedFolder(const QStringList& candidates)
{
    const QUrl shop(account_.urlNegozio.trimmed());
    const QString base = shop.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QString folderUrl = base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList tried;
    for (const QString& folder : candidates) {
        if (folder.isEmpty() || tried.contains(folder) || annullato_ || makeErr_)
            continue;
        tried << folder;
        if (!placeMarker(folder))
            continue;
        const HttpAnswer a = httpGet(QUrl(folderUrl + markers_.value(folder)));
        if (a.status == 200 && a.body == "orvanta\n")
            return folder;
    }
    return {};
}

} // namespace orv::upload
