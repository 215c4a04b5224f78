// An order script of an earlier address (or scripts folder) still receives the orders of the pages
// opened or cached before the change, and would price them from its own stale list. As soon as
// the scripts of the current address are on the server, before any page goes, each such script
// this account sent becomes a small forwarder: a posted order is sent on (307, which the browser
// follows with the same form) to the current order script, which prices it from today's list and
// marks the lines whose price the customer saw otherwise; anything else gets a page that leads
// back to the cart. A forwarder stays for kForwarderDays, then goes like the other files of the
// earlier address.
#include "upload/UpdateFTP.h"

#include "platform/fs/Fs.h"
#include "store/SiteAddress.h"
#include "upload/RemoteFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

namespace orv::upload {

namespace {

const QByteArray kForwarderState = "inoltro:";

const QRegularExpression& orderScript()
{
    static const QRegularExpression re(QStringLiteral("^bvorder([0-9A-F]+)((?:_l[2-4])?)\\.pl$"));
    return re;
}

// An address as the forwarder's page shows it: on one line (the here-document's end marker must
// stay the only line of its own), with the markup characters escaped.
QString htmlEscaped(const QString& text)
{
    QString line = text;
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return line.toHtmlEscaped();
}

} // namespace

// The addresses the built pages post their orders to, by language suffix, with the page that
// posts there; the pages holding the cart are read first, the others only while one is missing.
UploadRun::OrderTargets UploadRun::orderTargets(const QSet<QString>& current) const
{
    OrderTargets targets;
    static const QRegularExpression address(
        QStringLiteral("(https?://[^\"'<>\\s\\\\]+/)bvorder([0-9A-F]+)((?:_l[2-4])?)\\.pl"));
    QStringList pages = orv::fs::names(site_, orv::fs::Filter::Files)
                            .filter(QRegularExpression(QStringLiteral("\\.html?$"),
                                                       QRegularExpression::CaseInsensitiveOption));
    std::stable_partition(pages.begin(), pages.end(), [](const QString& name) {
        return name.contains(QLatin1String("carrello"), Qt::CaseInsensitive);
    });
    for (const QString& page : pages) {
        if (!list_.names(site_ + QLatin1Char('/') + page))
            continue;
        QFile file(site_ + QLatin1Char('/') + page);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(file.readAll());
        for (const QRegularExpressionMatch& m : address.globalMatch(text)) {
            if (!current.contains(m.captured(2)) || targets.contains(m.captured(3)))
                continue;
            targets.insert(m.captured(3), {m.captured(1) + QStringLiteral("bvorder") + m.captured(2)
                                               + m.captured(3) + QStringLiteral(".pl"),
                                           page});
        }
        // Enough once the cart pages are read and the main language is known.
        if (targets.contains(QString()) && !page.contains(QLatin1String("carrello"), Qt::CaseInsensitive))
            break;
    }
    return targets;
}

// The forwarder's bytes: the interpreter of the current order script, the target address and
// the cart's, in quoted here-documents (nothing in them is Perl code).
QByteArray UploadRun::forwarderScript(const QString& target, const QString& cart) const
{
    QByteArray interpreter = "#!/usr/bin/perl";
    for (const QString& name : orv::fs::names(scripts_, orv::fs::Filter::Files)) {
        if (!orderScript().match(name).hasMatch())
            continue;
        QFile f(scripts_ + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray first = f.readLine(4096).trimmed();
            if (first.startsWith("#!"))
                interpreter = first;
        }
        break;
    }
    const QString back = cart.isEmpty() ? QStringLiteral("/") : cart;
    const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"UTF-8\">"
        "<meta name=\"robots\" content=\"noindex\"><title>Negozio aggiornato</title></head>\n"
        "<body><p>Il negozio è stato aggiornato mentre la pagina era aperta: l'ordine non è stato inviato.</p>\n"
        "<p><a href=\"%1\">Torna al carrello</a> per controllarlo e inviarlo di nuovo.</p></body></html>\n")
                             .arg(htmlEscaped(back));
    QByteArray script = interpreter + "\n"
        "# Left by the upload where an order script of an earlier address of the shop was: orders\n"
        "# go on to the current order script; anything else is led back to the cart.\n"
        "use strict;\n"
        "use warnings;\n"
        "my $ordine = <<'BV_FINE_ORDINE';\n" + target.toUtf8() + "\n"
        "BV_FINE_ORDINE\n"
        "chomp $ordine;\n"
        "# Reached over https while the current address was typed with http:// on this same host\n"
        "# name: a host that sends plain addresses on to https would have the browser follow that\n"
        "# redirect without the order, so the order goes to the https address at once.\n"
        "if (($ENV{HTTPS} // '') =~ /\\A(?:on|1)\\z/i && $ordine =~ m{\\Ahttp://([^/:?#\\s]+)(?::[0-9]+)?(/\\S*)?\\z}i) {\n"
        "    my ($nome, $resto, $qui) = ($1, $2 // '/', $ENV{HTTP_HOST} // '');\n"
        "    $ordine = \"https://$qui$resto\" if $qui =~ /\\A\\Q$nome\\E(?::[0-9]{1,5})?\\z/i;\n"
        "}\n"
        "my $pagina = <<'BV_FINE_PAGINA';\n" + page.toUtf8() +
        "BV_FINE_PAGINA\n"
        "binmode STDOUT;\n"
        "# The posted form is read (up to 32 MB) before the answer: a web server that hands it on as\n"
        "# the script reads it (Apache's mod_cgid) resets the connection when it is left unread, and\n"
        "# the order is lost. The order script takes up to 2 MB.\n"
        "my $lunghezza = $ENV{CONTENT_LENGTH} // '';\n"
        "$lunghezza = $lunghezza =~ /\\A[0-9]{1,9}\\z/ ? $lunghezza + 0 : length($lunghezza) ? 33554432 : 0;\n"
        "my $resto = $lunghezza > 33554432 ? 33554432 : $lunghezza;\n"
        "binmode STDIN;\n"
        "while ($resto > 0) {\n"
        "    my $letti = sysread(STDIN, my $blocco, $resto < 65536 ? $resto : 65536);\n"
        "    last unless $letti;\n"
        "    $resto -= $letti;\n"
        "}\n"
        "if (($ENV{REQUEST_METHOD} // '') eq 'POST' && $lunghezza > 2097152) {\n"
        "    print \"Status: 413 Payload Too Large\\r\\nCache-Control: no-store\\r\\nContent-Type: text/html; charset=UTF-8\\r\\n\\r\\n\",\n"
        "        \"<!DOCTYPE html>\\n<html lang=\\\"it\\\"><head><meta charset=\\\"UTF-8\\\"><title>Ordine troppo grande</title></head>\\n\",\n"
        "        \"<body><p>L'ordine supera i 2 MB che il negozio accetta: non \\xc3\\xa8 stato inviato.</p></body></html>\\n\";\n"
        "} elsif (($ENV{REQUEST_METHOD} // '') eq 'POST' && length $ordine) {\n"
        "    print \"Status: 307 Temporary Redirect\\r\\nLocation: $ordine\\r\\nCache-Control: no-store\\r\\n\"\n"
        "        . \"Content-Type: text/html; charset=UTF-8\\r\\n\\r\\n\", $pagina;\n"
        "} else {\n"
        "    print \"Status: 200 OK\\r\\nCache-Control: no-store\\r\\nContent-Type: text/html; charset=UTF-8\\r\\n\\r\\n\", $pagina;\n"
        "}\n";
    return script;
}

bool UploadRun::isForwarder(const QString& recorded, bool* expired)
{
    const std::optional<Registro::Inviato> row = registro_->inviato(recorded);
    if (!row || !row->stato.startsWith(kForwarderState))
        return false;
    if (expired) {
        const qint64 placed = row->stato.mid(kForwarderState.size()).toLongLong();
        *expired = QDateTime::currentSecsSinceEpoch() - placed > qint64(kForwarderDays) * 24 * 3600;
    }
    return true;
}

// After the scripts pass: every earlier order script of this account and catalogue folder on
// this server becomes (or stays) a forwarder to the current one of its language. Stored under
// a temporary name and renamed over the script, so that an order finds one or the other whole.
void UploadRun::placeForwarders()
{
    const QSet<QString> current = currentSiteCodes();
    if (current.isEmpty())
        return;
    const auto here = [this](const QString& setting) {
        const QString folder = normalisedFolder(setting.trimmed());
        return absoluteFolder(folder.isEmpty() ? QStringLiteral(".") : folder);
    };
    const QString scriptsHere = here(account_.folderCGI), pagesHere = here(account_.folderFTP);
    if (scriptsHere.isEmpty() || pagesHere.isEmpty())
        return;
    std::optional<OrderTargets> targets;
    const QString base = account_.urlNegozio.left(account_.urlNegozio.lastIndexOf(QLatin1Char('/')) + 1);
    for (const Registro::Chiave& row : registro_->inviatiSotto(QString())) {
        if (annullato_ || makeErr_)
            break;
        const qsizetype first = row.key.indexOf(QLatin1Char('/'));
        const qsizetype last = row.key.lastIndexOf(QLatin1Char('/'));
        if (!row.propria || first <= 0 || last <= first)
            continue;
        const QString name = row.key.mid(last + 1);
        const QRegularExpressionMatch m = orderScript().match(name);
        if (!m.hasMatch() || !sameServer(row.key.left(first)))
            continue;
        const QString at = absoluteFolder(row.key.mid(first + 1, last - first - 1));
        if (at.isEmpty())
            continue;
        if (current.contains(m.captured(1)) && at == scriptsHere)
            continue; // the current script itself
        bool expired = false;
        if (isForwarder(row.key, &expired) && expired)
            continue; // goes with the earlier address's files
        if (!targets)
            targets = orderTargets(current);
        const auto target = targets->contains(m.captured(2)) ? targets->constFind(m.captured(2))
                                                              : targets->constFind(QString());
        const QString order = target != targets->cend() ? target->order : QString();
        const QString cart = target != targets->cend() && !base.isEmpty() ? base + target->page
                                                                          : account_.urlNegozio;
        const QByteArray bytes = forwarderScript(order, cart);
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        const std::optional<Registro::Inviato> was = registro_->inviato(row.key);
        if (was && was->impronta == digest && was->stato.startsWith(kForwarderState))
            continue;
        // The current code's script in an earlier scripts folder: only where the server shows
        // that folder to be another one than the scripts folder (through a link, it is the
        // script itself).
        if (current.contains(m.captured(1))
            && sameFolder(at, scriptsHere, scriptsHere, pagesHere) != Sameness::Different)
            continue;
        // Orders go on only to a script the shop's address runs.
        if (!addressServes(scriptsHere, pagesHere))
            break;
        QTemporaryFile local;
        if (!local.open() || local.write(bytes) != bytes.size() || !local.flush())
            continue;
        emit stepChanged(QStringLiteral("Inoltro degli ordini da ") + name);
        ftp_.changeFolder(at);
        Outcome o = wait();
        if (!o.ok()) {
            if (!ftp_.connected() && !annullato_)
                failure(Cartella, o, QStringLiteral("nell'accesso alla cartella ") + at);
            continue; // the deletion after the pages says what became of it
        }
        note(QStringLiteral("Lo script ") + at + QLatin1Char('/') + name
             + QStringLiteral(" diventa un inoltro degli ordini a ")
             + (order.isEmpty() ? QStringLiteral("nessuno script (pagina che riporta al carrello)") : order));
        QString temporary = temporaryName(name);
        ftp_.transferType = orv::ftp::Binary;
        ftp_.storeFile(temporary, local.fileName());
        o = wait();
        if (!o.ok()) {
            if (!ftp_.connected() && !annullato_)
                failure(Nuovo, o, QStringLiteral("nell'invio del file ") + temporary);
            continue;
        }
        if (!account_.serverNT)
            setPermissions(temporary, QStringLiteral("755"), at + QLatin1Char('/') + name, true);
        if (annullato_ || makeErr_)
            break;
        if (!moveIntoPlace(temporary, name)) {
            if (!annullato_ && !makeErr_) {
                ftp_.sendCommand(QStringLiteral("DELE ") + temporary);
                wait();
            }
            continue;
        }
        registro_->registra(row.key, QDateTime::currentSecsSinceEpoch(), bytes.size(), digest,
                            kForwarderState + QByteArray::number(QDateTime::currentSecsSinceEpoch()));
    }
    removeMarkers();
}

} // namespace orv::upload
