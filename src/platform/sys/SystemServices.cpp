/*
 * Opens documents, web addresses and help pages with the desktop's handler, runs programs and
 * waits for them, and answers a few path questions. Every open passes checkedUrl: http or https
 * addresses with a host, or local files, plain or as file: URLs, whose name and link target both
 * carry a document extension; anything else is refused. An opener set by setDocumentOpener
 * replaces QDesktopServices. ApriDocumento returns true on failure and false on success or an
 * empty name, and the Messaggi overload and ApriHelp warn when it returns true.
 */
#include "platform/sys/SystemServices.h"

#include "platform/sys/Messaggi.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace orv::sys {

namespace {

DocumentOpener& opener()
{
    // Empty until setDocumentOpener installs one, so openUrl uses QDesktopServices.
    static DocumentOpener current;
    return current;
}

bool openUrl(const QUrl& url)
{
    const DocumentOpener& custom = opener();
    return custom ? custom(url) : QDesktopServices::openUrl(url);
}

// Only what a browser or viewer shows: never programs, scripts or desktop launchers.
bool isDocumentName(const QString& fileName)
{
    static const QStringList extensions = {
        QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("pdf"),
        QStringLiteral("rtf"), QStringLiteral("txt"),  QStringLiteral("gif"),
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("bmp"),
    };
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // dot > 0 rejects a name that is only an extension, such as ".pdf"; "report.PDF" passes since
    // case is ignored.
    return dot > 0 && extensions.contains(fileName.mid(dot + 1), Qt::CaseInsensitive);
}

// The URL to hand over for a local document, or an empty URL when it is not one.
QUrl localDocumentUrl(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !isDocumentName(info.fileName()))
        return {};
    // A link must lead to a document too.
    const QFileInfo real(info.canonicalFilePath());
    if (!real.isFile() || !isDocumentName(real.fileName()))
        return {};
    return QUrl::fromLocalFile(real.filePath());
}

// What may be opened for name in workingFolder; an empty URL when it is refused.
QUrl checkedUrl(const QString& name, const QString& workingFolder)
{
    const qsizetype colon = name.indexOf(u':');
    // A scheme is letters first, then letters, digits, '+', '-', '.'; "C:" style forms are not.
    static const QRegularExpression schemeForm(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (colon > 1 && schemeForm.match(name).hasMatch()) {
        const QUrl url(name, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if ((scheme == u"http" || scheme == u"https") && url.isValid() && !url.host().isEmpty())
            return url;
        if (scheme == u"file" && url.isValid() && url.isLocalFile())
            return localDocumentUrl(url.toLocalFile());
        // Any other scheme, such as mailto, is refused.
        return {};
    }
    // A relative name is resolved against workingFolder, or the process's current folder; an
    // absolute name ignores both.
    const QString base = workingFolder.isEmpty() ? QDir::currentPath() : workingFolder;
    return localDocumentUrl(QDir(base).filePath(name));
}

bool tryOpen(const QString& name, const QString& workingFolder)
{
    const QUrl url = checkedUrl(name, workingFolder);
    return !url.isEmpty() && openUrl(url);
}

} // namespace

QString ScegliCartella(Messaggi& messaggi, const QString& prompt, const QString& initialFolder)
{
    return messaggi.chooseFolder(prompt, initialFolder);
}

void setDocumentOpener(DocumentOpener newOpener)
{
    opener() = std::move(newOpener);
}

bool ApriDocumento(const QString& name, const QString& workingFolder)
{
    SettingsStore settings;
    // When previewretry is absent it is stored as "on" before anything else, also for an empty
    // name.
    QString retry = settings.value(QStringLiteral("AppIni"), QStringLiteral("previewretry"));
    if (retry.isEmpty()) {
        retry = QStringLiteral("on");
        settings.setValue(QStringLiteral("AppIni"), QStringLiteral("previewretry"), retry);
    }
    if (name.isEmpty())
        return false;
    // Success gives false: the result reports failure.
    if (tryOpen(name, workingFolder))
        return false;
    // The retry runs only with a working folder and previewretry exactly "on"; any other value
    // leaves the first failure as the result.
    if (workingFolder.isEmpty() || retry != u"on")
        return true;
    // The retry joins folder and name with "/" and needs that path to exist; its absolute path is
    // then opened with no working folder.
    const QString joined = NomeCorto(workingFolder + u'/' + name);
    if (joined.isEmpty())
        return true;
    return !tryOpen(joined, QString());
}

bool ApriDocumento(Messaggi& messaggi, const QString& name, const QString& workingFolder)
{
    if (!ApriDocumento(name, workingFolder))
        return false;
    // Decides only the warning text; the opening itself does not depend on it.
    const bool address = name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                         || name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (address) {
        messaggi.warning(QStringLiteral("Impossibile aprire l'indirizzo:\n") + name);
    } else {
        const QString path = workingFolder.isEmpty() ? name : QDir(workingFolder).filePath(name);
        messaggi.warning(QStringLiteral("Impossibile aprire il file:\n") + QDir::toNativeSeparators(path));
    }
    return true;
}

QString NomeCorto(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // Both files and folders count; a missing path gives an empty string.
    return info.exists() ? info.absoluteFilePath() : QString();
}

bool EseguiEAttendi(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    // The child's output goes straight to this process's own stdout and stderr.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return false;
    // Closing the child's input at once gives it end of input instead of leaving it waiting.
    process.closeWriteChannel();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // Waits with no time limit; the exit status is not looked at, so true means only that the
    // program started.
    process.waitForFinished(-1);
    return true;
}

QString CartellaSpeciale(int number)
{
    // Only kDesktopFolder is answered; any other number gives an empty string.
    if (number != kDesktopFolder)
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void ApriHelp(Messaggi& messaggi, const QString& page)
{
    const QString folder = programFolder() + QStringLiteral("/help");
    QString relative = page;
    relative.replace(u'\\', u'/');
    bool refused = relative.isEmpty() || relative.startsWith(u'/');
    for (const QString& part : relative.split(u'/')) {
        // Example: "..\x.htm" becomes "../x.htm" and its ".." part refuses it; "a//b.htm" is
        // refused by its empty part, and a colon anywhere keeps a URL scheme out.
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u':'))
            refused = true;
    }
    // Relies on ApriDocumento returning true on failure; with the help folder as working folder a
    // relative page is looked up inside it.
    if (refused || ApriDocumento(relative, folder))
        messaggi.warning(QStringLiteral("Impossibile aprire la pagina della guida:\n")
                         + QDir::toNativeSeparators(folder + u'/' + relative));
}

} // namespace orv::sys
