#include "platform/sys/ProgramFolder.h"

#include "platform/fs/Fs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <optional>

namespace orv::sys {

namespace {

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Relative path -> digests of every version it had, as the shipped table lists them.
using EarlierVersions = QHash<QString, QSet<QByteArray>>;

EarlierVersions readEarlierVersions(const QString& path)
{
    EarlierVersions table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype blank = line.indexOf("  ");
        if (line.startsWith('#') || blank != 64)
            continue;
        table[QString::fromUtf8(line.mid(66))].insert(line.left(64));
    }
    return table;
}

std::optional<QByteArray> contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

struct Filling {
    const QStringList& skip;
    const EarlierVersions& earlier;
    ShippedUpgrade& upgrade;
    QString* firstError;
    bool ok = true;
    void note(const QString& why)
    {
        if (ok && firstError)
            *firstError = why;
        ok = false;
    }
};

// A file of an earlier version is replaced by the shipped one; a file the user changed stays.
void upgradeFile(const QString& from, const QString& to, const QString& relative, Filling& f)
{
    const QFileInfo target(to), source(from);
    if (!target.isFile() || target.isSymLink())
        return;
    // Copies keep the source's time: a file of that size and time is the shipped one.
    if (target.size() == source.size() && target.lastModified() == source.lastModified())
        return;
    const auto mine = contentOf(to);
    const auto shipped = contentOf(from);
    if (!mine || !shipped || *mine == *shipped)
        return;
    const QByteArray digest = QCryptographicHash::hash(*mine, QCryptographicHash::Sha256).toHex();
    if (!f.earlier.value(relative).contains(digest)) {
        f.upgrade.kept << relative;
        return;
    }
    QString error;
    if (fs::copyFile(from, to, &error))
        f.upgrade.replaced << relative;
    else
        f.note(error);
}

// Copies what target lacks from source and brings files of earlier versions up to date; never
// replaces anything else. Goes on after a failure, so one bad file does not hold back the others.
void fillMissing(const QString& source, const QString& target, const QString& relative, Filling& f)
{
    for (const fs::Entry& e : fs::entries(source)) {
        if (relative.isEmpty() && f.skip.contains(e.name, Qt::CaseInsensitive))
            continue;
        const QString from = source + u'/' + e.name;
        const QString to = target + u'/' + e.name;
        const QString rel = relative.isEmpty() ? e.name : relative + u'/' + e.name;
        if (e.isFolder) {
            if (!present(to) && !QDir().mkdir(to)) {
                f.note(QStringLiteral("%1: impossibile creare la cartella").arg(to));
                continue;
            }
            if (QFileInfo(to).isDir() && !QFileInfo(to).isSymLink())
                fillMissing(from, to, rel, f);
        } else if (!present(to)) {
            QString error;
            if (!fs::copyFile(from, to, &error))
                f.note(error);
        } else {
            upgradeFile(from, to, rel, f);
        }
    }
}

// What was replaced goes in the program folder's log, with the changed files kept beside them.
void logUpgrade(const QString& folder, const ShippedUpgrade& upgrade)
{
    if (upgrade.replaced.isEmpty())
        return;
    QFile log(folder + QStringLiteral("/") + QLatin1String(kUpgradeLog));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                   + QStringLiteral(" File del programma aggiornati alla versione installata\n");
    for (const QString& path : upgrade.replaced)
        text += QStringLiteral("  sostituito (versione precedente): ") + path + u'\n';
    for (const QString& path : upgrade.kept)
        text += QStringLiteral("  conservato (modificato): ") + path + u'\n';
    log.write(text.toUtf8());
}

ShippedUpgrade& lastUpgrade()
{
    static ShippedUpgrade upgrade;
    return upgrade;
}

} // namespace

QString programFolder()
{
    const QString home = qEnvironmentVariable("ORVANTA_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/orvanta"));
}

QString shippedDataFolder(const QString& sourceDataFolder)
{
    if (QCoreApplication::instance()) {
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                                  + QStringLiteral("/../share/orvanta"));
        if (QFileInfo(installed).isDir())
            return installed;
    }
    if (!sourceDataFolder.isEmpty() && QFileInfo(sourceDataFolder).isDir())
        return QDir::cleanPath(sourceDataFolder);
    return {};
}

bool prepareProgramFolder(const QString& shippedFolder, QString* error, const QStringList& skip)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString folder = programFolder();
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return fail(QStringLiteral("%1: non è una cartella").arg(folder));
    if (!info.exists() && !QDir().mkpath(folder))
        return fail(QStringLiteral("%1: impossibile creare la cartella").arg(folder));
    {
        QTemporaryFile probe(folder + QStringLiteral("/.orvprobe-XXXXXX"));
        if (!probe.open())
            return fail(QStringLiteral("%1: %2").arg(folder, probe.errorString()));
    }
    if (shippedFolder.isEmpty() || !QFileInfo(shippedFolder).isDir())
        return true;
    // Run with ORVANTA_HOME on the shipped data itself: nothing to fill.
    if (QFileInfo(shippedFolder).canonicalFilePath() == QFileInfo(folder).canonicalFilePath())
        return true;
    const QString shipped = QDir::cleanPath(shippedFolder);
    ShippedUpgrade upgrade;
    upgrade.programFolder = folder;
    upgrade.shippedFolder = shipped;
    const EarlierVersions earlier = readEarlierVersions(shipped + u'/' + QLatin1String(kEarlierVersions));
    QStringList skipped = skip;
    skipped << QLatin1String(kEarlierVersions);
    Filling filling{skipped, earlier, upgrade, error};
    fillMissing(shipped, folder, QString(), filling);
    logUpgrade(folder, upgrade);
    lastUpgrade() = upgrade;
    return filling.ok;
}

const ShippedUpgrade& shippedUpgrade()
{
    return lastUpgrade();
}

} // namespace orv::sys
