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

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// Whether opening path with flags is refused by the file's permissions (as the opening itself
// finds, which a check of the mode alone may not tell).
bool refusedByPermissions(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

std::optional<QByteArray> contentOf(const QString& path, QString* why = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = refusedByPermissions(path, O_RDONLY) ? QStringLiteral("manca il permesso di lettura")
                                                        : QStringLiteral("errore di lettura");
        return std::nullopt;
    }
    return file.readAll();
}

// The start's temporary copies carry this tag: what a start cut short left of them is removed by
// the next, and nothing else is.
const QString kStartCopyTag = QStringLiteral("avvio-");

QString replacedLine(const QString& relative)
{
    return QStringLiteral("  sostituito (versione precedente): ") + relative;
}

// The program folder's log, written as the start goes: every line is flushed before the next file
// is touched. A start's block begins with its head before its first line; the changed files kept
// are said only in a block that has something else to say, and what a start finds again every
// time (links, files it cannot read, replace or copy) only when the log's last line on that file
// does not say it already. A log that cannot be written keeps what it could not say, for the
// start to show.
class UpgradeLog {
public:
    explicit UpgradeLog(const QString& path) : path_(path) {}

    void replaced(const QString& relative) { write(replacedLine(relative)); }
    void changed(const QString& relative)
    {
        const QString line = QStringLiteral("  conservato (modificato): ") + relative;
        if (file_.isOpen())
            write(line);
        else
            pending_ << line;
    }
    void notice(const QString& line, const QString& relative)
    {
        if (lastLineOn(relative) != line)
            write(line);
    }
    bool endsWith(const QString& line) { return !lines().isEmpty() && lines().last() == line; }

    const QString& error() const { return error_; }
    const QStringList& notWritten() const { return lost_; }

private:
    // Every line of the log: those it held before this start, then this start's.
    QStringList& lines()
    {
        if (!lines_) {
            lines_.emplace();
            if (const auto text = contentOf(path_))
                for (const QByteArray& l : text->split('\n'))
                    if (!l.isEmpty())
                        *lines_ << QString::fromUtf8(l);
        }
        return *lines_;
    }

    QString lastLineOn(const QString& relative)
    {
        const QString end = QStringLiteral("): ") + relative;
        const QStringList& all = lines();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->endsWith(end))
                return *it;
        return {};
    }

    // Why the log cannot be opened for writing, in the words the person reads.
    QString whyNotOpened() const
    {
        const QFileInfo info(path_);
        if (info.isDir())
            return QStringLiteral("al suo posto c'è una cartella");
        if (refusedByPermissions(path_, O_WRONLY | O_APPEND))
            return QStringLiteral("manca il permesso di scriverlo");
        return QStringLiteral("non si può aprire in scrittura");
    }

    void write(const QString& line)
    {
        lines() << line;
        if (!error_.isEmpty()) {
            lost_ << line;
            return;
        }
        QString text;
        if (!file_.isOpen()) {
            file_.setFileName(path_);
            if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
                error_ = whyNotOpened();
                lost_ << std::exchange(pending_, {}) << line;
                return;  // the start goes on and says so
            }
            text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                   + QStringLiteral(" File del programma aggiornati alla versione installata\n");
            for (const QString& p : pending_)
                text += p + u'\n';
        }
        text += line + u'\n';
        const QByteArray bytes = text.toUtf8();
        if (file_.write(bytes) != bytes.size() || !file_.flush()) {
            error_ = QStringLiteral("la scrittura non è riuscita");
            lost_ << std::exchange(pending_, {}) << line;
            return;
        }
        pending_.clear();
    }

    QString path_;
    QFile file_;
    QStringList pending_;
    std::optional<QStringList> lines_;
    QString error_;
    QStringList lost_;
};

// The file being replaced, named in a mark beside the log from before its rename until the log
// names it: the next start logs a replacement that a kill cut off from its line.
class ReplacementMark {
public:
    explicit ReplacementMark(const QString& path) : path_(path) {}

    // The file a start cut short was replacing; nullopt when none was (or the mark is torn).
    std::optional<QString> leftBehind() const
    {
        const auto text = contentOf(path_);
        if (!text || !text->endsWith('\n') || text->size() < 2)
            return std::nullopt;
        return QString::fromUtf8(text->chopped(1));
    }
    void set(const QString& relative)
    {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((relative + u'\n').toUtf8());
    }
    void clear() { QFile::remove(path_); }

private:
    QString path_;
};

// One start at a time fills the program folder (a lock on the folder itself, released when the
// fill ends or the process does), so the copies a start finds with its tag are no running
// start's.
class FillLock {
public:
    explicit FillLock(const QString& folder)
    {
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FillLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FillLock(const FillLock&) = delete;
    FillLock& operator=(const FillLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct Filling {
    const QStringList& skip;
    const EarlierVersions& earlier;
    ShippedUpgrade& upgrade;
    UpgradeLog& log;
    ReplacementMark& mark;
    bool removeLeftovers;  // the fill holds the lock
};

// The start's temporary copies that a start cut short left in folder.
void removeLeftovers(const QString& folder)
{
    const QString pattern = QLatin1String(fs::kCopyPrefix) + kStartCopyTag + u'*';
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder + u'/' + name);
}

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
    f.log.notice(QStringLiteral("  conservato (%1): %2").arg(what, relative), relative);
}

void notCopied(const QString& to, const QString& relative, const QString& error, Filling& f)
{
    const QString why = reasonOf(error, to);
    f.upgrade.notCopied << relative + QStringLiteral(": ") + why;
    f.log.notice(QStringLiteral("  mancante (non copiato: %1): %2").arg(why, relative), relative);
}

// A file of an earlier version is replaced by the shipped one; a file the user changed stays, and
// so do one that cannot be read (it may be the user's) and one that cannot be replaced (a folder
// the user may not write): the start goes on.
void upgradeFile(const QString& from, const QString& to, const QString& relative, Filling& f)
{
    const QFileInfo target(to), source(from);
    if (!target.isFile())
        return;
    // Copies keep the source's time: a file of that size and time is the shipped one.
    if (target.size() == source.size() && target.lastModified() == source.lastModified())
        return;
    QString unreadable;
    const auto mine = contentOf(to, &unreadable);
    if (!mine) {
        f.upgrade.kept << relative;
        f.log.notice(QStringLiteral("  conservato (non leggibile: %1): %2").arg(unreadable, relative),
                     relative);
        return;
    }
    const auto shipped = contentOf(from);
    if (!shipped || *mine == *shipped)
        return;
    const QByteArray digest = QCryptographicHash::hash(*mine, QCryptographicHash::Sha256).toHex();
    if (!f.earlier.value(relative).contains(digest)) {
        f.upgrade.kept << relative;
        f.log.changed(relative);
        return;
    }
    QString error;
    f.mark.set(relative);
    const bool replaced = fs::replaceWithCopy(from, to, kStartCopyTag, &error);
    if (replaced) {
        f.upgrade.replaced << relative;
        f.log.replaced(relative);
    }
    f.mark.clear();
    if (replaced)
        return;
    f.upgrade.kept << relative;
    f.upgrade.notReplaced << relative;
    f.log.notice(QStringLiteral("  conservato (versione precedente, non sostituibile: %1): %2")
                     .arg(reasonOf(error, to), relative),
                 relative);
}

// The replacement a start cut short between its rename and its line: logged now.
void logCutShortReplacement(const QString& shipped, const QString& folder, Filling& f)
{
    const auto relative = f.mark.leftBehind();
    if (!relative || f.log.endsWith(replacedLine(*relative)))
        return;
    const auto mine = contentOf(folder + u'/' + *relative);
    if (mine && mine == contentOf(shipped + u'/' + *relative)) {
        f.upgrade.replaced << *relative;
        f.log.replaced(*relative);
    }
}

// Copies what target lacks from source and brings files of earlier versions up to date; never
// replaces anything else. Goes on after a failure, so one bad file does not hold back the others.
void fillMissing(const QString& source, const QString& target, const QString& relative, Filling& f)
{
    if (f.removeLeftovers)
        removeLeftovers(target);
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
            if (!fs::copyFile(from, to, kStartCopyTag, &error))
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
    const FillLock lock(folder);
    UpgradeLog log(folder + u'/' + QLatin1String(kUpgradeLog));
    ReplacementMark mark(folder + QStringLiteral("/.") + QLatin1String(kUpgradeLog)
                         + QStringLiteral(".in-corso"));
    Filling filling{skipped, earlier, upgrade, log, mark, lock.held()};
    if (lock.held())
        logCutShortReplacement(shipped, folder, filling);
    fillMissing(shipped, folder, QString(), filling);
    mark.clear();
    upgrade.logError = log.error();
    upgrade.notLogged = log.notWritten();
    lastUpgrade() = upgrade;
    return true;
}

const ShippedUpgrade& shippedUpgrade()
{
    return lastUpgrade();
}

} // namespace orv::sys
