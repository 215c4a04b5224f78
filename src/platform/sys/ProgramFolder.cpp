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

#include <cerrno>
#include <optional>
#include <utility>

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

// The program folder's log, written as the start goes: every line is flushed before the next file
// is touched, so a start cut short has named every file it replaced. A start's block begins with
// its head before its first line; the changed files kept are said only in a block that has
// something else to say, and what a start finds again every time (links, files it cannot replace
// or copy) only when the log does not say it already.
class UpgradeLog {
public:
    explicit UpgradeLog(const QString& path) : path_(path) {}

    void replaced(const QString& relative)
    {
        write(QStringLiteral("  sostituito (versione precedente): ") + relative);
    }
    void changed(const QString& relative)
    {
        const QString line = QStringLiteral("  conservato (modificato): ") + relative;
        if (file_.isOpen())
            write(line);
        else
            pending_ << line;
    }
    void notice(const QString& line)
    {
        if (!said_) {
            said_.emplace();
            if (const auto text = contentOf(path_))
                for (const QByteArray& l : text->split('\n'))
                    said_->insert(QString::fromUtf8(l));
        }
        if (!said_->contains(line))
            write(line);
    }

private:
    void write(const QString& line)
    {
        if (!file_.isOpen()) {
            file_.setFileName(path_);
            if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
                return;  // the start goes on without its log
            QString head = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           + QStringLiteral(" File del programma aggiornati alla versione installata\n");
            for (const QString& p : std::exchange(pending_, {}))
                head += p + u'\n';
            file_.write(head.toUtf8());
        }
        file_.write((line + u'\n').toUtf8());
        file_.flush();
    }

    QString path_;
    QFile file_;
    QStringList pending_;
    std::optional<QSet<QString>> said_;
};

struct Filling {
    const QStringList& skip;
    const EarlierVersions& earlier;
    ShippedUpgrade& upgrade;
    UpgradeLog& log;
};

// The reason of a failed copy, without the path the log names already.
QString reasonOf(const QString& error, const QString& path)
{
    const QString prefix = path + QStringLiteral(": ");
    return error.startsWith(prefix) ? error.mid(prefix.size()) : error;
}

// A link in the place of a shipped file or folder is the user's own, whatever it points to.
void keepLink(const QString& to, const QString& relative, Filling& f)
{
    const QFileInfo link(to);
    QString what = QStringLiteral("collegamento a ") + link.symLinkTarget();
    if (!link.exists())
        what += QStringLiteral(", che non esiste");
    f.upgrade.kept << relative;
    f.log.notice(QStringLiteral("  conservato (%1): %2").arg(what, relative));
}

void notCopied(const QString& to, const QString& relative, const QString& error, Filling& f)
{
    const QString why = reasonOf(error, to);
    f.upgrade.notCopied << relative + QStringLiteral(": ") + why;
    f.log.notice(QStringLiteral("  mancante (non copiato: %1): %2").arg(why, relative));
}

// A file of an earlier version is replaced by the shipped one; a file the user changed stays, and
// so does one that cannot be replaced (a folder the user may not write): the start goes on.
void upgradeFile(const QString& from, const QString& to, const QString& relative, Filling& f)
{
    const QFileInfo target(to), source(from);
    if (!target.isFile())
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
        f.log.changed(relative);
        return;
    }
    QString error;
    if (fs::replaceWithCopy(from, to, &error)) {
        f.upgrade.replaced << relative;
        f.log.replaced(relative);
        return;
    }
    f.upgrade.kept << relative;
    f.upgrade.notReplaced << relative;
    f.log.notice(QStringLiteral("  conservato (versione precedente, non sostituibile: %1): %2")
                     .arg(reasonOf(error, to), relative));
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
        if (QFileInfo(to).isSymLink()) {
            keepLink(to, rel, f);
        } else if (e.isFolder) {
            if (!present(to) && !QDir().mkdir(to)) {
                notCopied(to, rel, QStringLiteral("impossibile creare la cartella"), f);
                continue;
            }
            if (QFileInfo(to).isDir())
                fillMissing(from, to, rel, f);
        } else if (!present(to)) {
            QString error;
            if (!fs::copyFile(from, to, &error))
                notCopied(to, rel, error, f);
        } else {
            upgradeFile(from, to, rel, f);
        }
    }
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
            return fail(QStringLiteral("%1: %2").arg(folder, orv::fs::failureReason(errno)));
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
    UpgradeLog log(folder + u'/' + QLatin1String(kUpgradeLog));
    Filling filling{skipped, earlier, upgrade, log};
    fillMissing(shipped, folder, QString(), filling);
    lastUpgrade() = upgrade;
    return true;
}

const ShippedUpgrade& shippedUpgrade()
{
    return lastUpgrade();
}

} // namespace orv::sys
