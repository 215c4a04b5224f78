#include "platform/sys/ProgramFolder.h"

#include "platform/fs/Fs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace orv::sys {

namespace {

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Copies what target lacks from source; never replaces anything. Returns false on the first
// failure but goes on with the rest, so one bad file does not hold back the others.
bool fillMissing(const QString& source, const QString& target, QString* firstError,
                 const QStringList& skip = {})
{
    bool ok = true;
    auto note = [&](const QString& why) {
        if (ok && firstError)
            *firstError = why;
        ok = false;
    };
    for (const fs::Entry& e : fs::entries(source)) {
        if (skip.contains(e.name, Qt::CaseInsensitive))
            continue;
        const QString from = source + u'/' + e.name;
        const QString to = target + u'/' + e.name;
        if (e.isFolder) {
            if (!present(to) && !QDir().mkdir(to)) {
                note(QStringLiteral("%1: impossibile creare la cartella").arg(to));
                continue;
            }
            if (QFileInfo(to).isDir() && !QFileInfo(to).isSymLink()) {
                QString error;
                if (!fillMissing(from, to, &error))
                    note(error);
            }
        } else if (!present(to)) {
            QString error;
            if (!fs::copyFile(from, to, &error))
                note(error);
        }
    }
    return ok;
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
    return fillMissing(QDir::cleanPath(shippedFolder), folder, error, skip);
}

} // namespace orv::sys
