// upload-catalogue <catalogue folder> [<program folder>]: opens the catalogue headless, as the
// program opens it, and uploads its built site and scripts with the program's upload run and the
// catalogue's own settings (account of the settings row, bvftp.ini, firewall.net, bvftp.mdb).
// The password is the keyring's, or ORVANTA_FTP_PASSWORD's when that is set (trials). Without a
// program folder a temporary one is made from the shipped data; the settings store is always a
// temporary one, the secrets are the user's. Messages go to the error stream, questions are answered No. Prints the time of
// the run, the files and bytes the server took and the commands sent by verb ("commands: CWD 2, STOR 3").
// The server's certificate, where the system does not vouch for it, is trusted when its SHA-256
// fingerprint is ORVANTA_TRUST_CERT_SHA256 (hex, either case, with or without the colons openssl
// prints).
// Exits 0 when finished, 1 when failed, 3 when sent but unchecked (the message printed says why).
#include "CatalogueGenerator.h"
#include "PrintedMessaggi.h"

#include "platform/sys/Secrets.h"
#include "platform/db/Database.h"
#include "store/CatalogState.h"
#include "store/CatalogueLock.h"
#include "store/OpenCatalog.h"
#include "store/Ports.h"
#include "upload/AggiornaSito.h"
#include "upload/UpdateFTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: upload-catalogue <catalogue folder> [<program folder>]\n"
                             "       (ORVANTA_FTP_PASSWORD: the FTP password for trials;\n"
                             "        ORVANTA_TRUST_CERT_SHA256: the SHA-256 fingerprint of the server's\n"
                             "        certificate to trust)\n");
        return 2;
    }
    const QString catalogue = QDir(args[0]).absolutePath();
    // The secrets are the user's own (a firewall password moved out of firewall.net stays with
    // the user): the store is chosen before the settings store is replaced by a temporary one.
    orv::sys::secretStore();
    QString password = qEnvironmentVariable("ORVANTA_FTP_PASSWORD");
    if (!qEnvironmentVariableIsSet("ORVANTA_FTP_PASSWORD"))
        password = orv::sys::readFtpPassword(catalogue);

    QTemporaryDir scratch;
    QString error;
    if (orv::bench::prepareBenchFolders(scratch.path(), QStringLiteral(ORV_SOURCE_DATA_DIR), &error,
                                        args.size() == 2 ? QDir(args[1]).absolutePath() : QString())
            .isEmpty()) {
        std::fprintf(stderr, "upload-catalogue: %s\n", qPrintable(error));
        return 1;
    }

    orv::bench::PrintedMessaggi messaggi({QStringLiteral("Aggiornamento del catalogo terminato")});
    orv::store::setMessaggi(&messaggi);
    auto& state = orv::store::catalogState();
    state.CartellaCatalogo = catalogue;
    orv::store::setCatalogueHolder(QStringLiteral("l'invio del sito senza finestra (upload-catalogue)"));
    if (orv::store::ApriCatalogo() != 1) {
        std::fprintf(stderr, "upload-catalogue: the catalogue did not open\n");
        return 1;
    }
    QByteArray trusted;
    if (qEnvironmentVariableIsSet("ORVANTA_TRUST_CERT_SHA256")) {
        trusted = orv::ftp::ParseFingerprint(qEnvironmentVariable("ORVANTA_TRUST_CERT_SHA256"));
        if (trusted.isEmpty()) {
            std::fprintf(stderr, "upload-catalogue: ORVANTA_TRUST_CERT_SHA256 is no SHA-256 fingerprint "
                                 "(64 hex digits, in pairs joined by colons or not)\n");
            return 2;
        }
    }
    orv::upload::AccountFTP account = orv::upload::accountOfCatalogue();
    account.password = password;

    bool ok = false, checked = false, sent = false;
    qint64 ms = 0, bytes = 0;
    int files = 0;
    QMap<QString, int> verbs;
    {
        orv::upload::UploadRun run(messaggi, catalogue, state.CartellaSito, state.CartellaScript,
                                   account);
        run.client().trustedCertificate = trusted;
        // The folder of the pass in progress, for the sizes of the files stored.
        QString folder = state.CartellaSito;
        QObject::connect(&run, &orv::upload::UploadRun::captionChanged, [&](const QString& caption) {
            folder = caption.endsWith(QLatin1String("CGI")) ? state.CartellaScript : state.CartellaSito;
        });
        // Every connection's lines ("[2] STOR ..." for a further one): a file counts once the
        // server has taken it (226 or 250 after its STOR, the passive reply coming between).
        QHash<QString, QString> storing; // by connection, the file of its last STOR
        QObject::connect(&run, &orv::upload::UploadRun::logLine, [&](const QString& entry) {
            QString line = entry.trimmed();
            QString connection;
            static const QRegularExpression number(QStringLiteral("^\\[(\\d+)\\] "));
            if (const auto m = number.match(line); m.hasMatch()) {
                connection = m.captured(1);
                line = line.mid(m.capturedLength());
            }
            const QString verb = line.section(QLatin1Char(' '), 0, 0).trimmed();
            if (verb.isEmpty())
                return;
            if (verb.at(0).isDigit()) {
                if (!storing.contains(connection) || verb.startsWith(QLatin1Char('1')) || verb == QLatin1String("227")
                    || verb == QLatin1String("229"))
                    return;
                const QString name = storing.take(connection);
                if (verb == QLatin1String("226") || verb == QLatin1String("250")) {
                    ++files;
                    bytes += QFileInfo(name).size();
                }
                return;
            }
            if (verb != verb.toUpper() || verb.size() > 4)
                return;
            ++verbs[verb];
            if (verb == QLatin1String("STOR")) {
                // The pages, order and search files go under a temporary name before taking their own.
                QString name = line.mid(5).trimmed();
                static const QRegularExpression temporary(QStringLiteral("^orvtmp-[0-9a-f]{16}-"));
                name.remove(temporary);
                storing.insert(connection, folder + QLatin1Char('/') + name);
            }
        });
        QElapsedTimer timer;
        timer.start();
        ok = run.run();
        ms = timer.elapsed();
        checked = run.siteChecked();
        sent = run.passesDone();
    }
    // "unchecked": sent, but the server's files could not all be checked or made readable;
    // "named": sent, but files of earlier settings were left on the server. The end question
    // printed above says which and what to do.
    const char* const outcome = !sent ? "failed" : !checked ? "unchecked" : !ok ? "named" : "finished";
    std::printf("upload: %lld ms, %s, %d files, %lld bytes\n", ms, outcome, files, bytes);
    QStringList counted;
    for (auto it = verbs.cbegin(); it != verbs.cend(); ++it)
        counted << it.key() + QLatin1Char(' ') + QString::number(it.value());
    std::printf("commands: %s\n", qPrintable(counted.join(QStringLiteral(", "))));
    orv::store::closeCatalogue();
    orv::store::releaseCatalogueLock();
    orv::store::setMessaggi(nullptr);
    return !sent ? 1 : !checked ? 3 : !ok ? 4 : 0;
}
