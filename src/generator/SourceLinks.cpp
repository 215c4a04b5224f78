/*
 * Builds the two Italian refusals checked before a build: one naming the symbolic links among the
 * sources the build publishes, one naming entries that are neither folder, regular file nor link.
 * Both walk the template folder at every depth, the program's languages and code folders one level
 * deep, the catalogue's code folder when it differs, and personal.tag under the program folder;
 * the second also walks the catalogue's work folder. Each returns an empty string when nothing is
 * found, otherwise a message listing at most ten entries, with "..." standing for the rest.
 */
#include "generator/SourceLinks.h"

#include "platform/fs/Fs.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

namespace orv::generator {

namespace {

// The links of folder's own entries, and of the entries below it when deep; the folder itself
// when it is one (then nothing below it is looked at).
void collectLinks(const QString& folder, bool deep, QStringList& linked)
{
    // A linked folder is reported once, as a whole; walking it would list its target's entries.
    if (QFileInfo(folder).isSymLink()) {
        linked << folder;
        return;
    }
    // Hidden and System keep dot-files and system entries in the walk. Without FollowSymlinks the
    // iterator does not descend into a linked sub-folder, so only the link itself is reported.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            linked << path;
    }
}

// The entries of folder (below it too when deep) that are neither a folder, a regular file nor a
// link: a FIFO, a device, a socket.
void collectSpecial(const QString& folder, bool deep, QStringList& special)
{
    // A linked folder is left to collectLinks, and nothing below it is looked at here.
    if (QFileInfo(folder).isSymLink())
        return;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo& info = it.fileInfo();
        // The link test comes first because isDir and isFile follow the link: a dangling link,
        // with both false, would otherwise be listed as special.
        if (!info.isSymLink() && !info.isDir() && !info.isFile())
            special << path;
    }
}

// One message line per link, in native separators. exists() follows the link, so a dangling one
// gets ", che non esiste".
QString describe(const QString& link)
{
    const QFileInfo info(link);
    QString line = QDir::toNativeSeparators(link) + QStringLiteral(": è un collegamento a ")
                   + QDir::toNativeSeparators(info.symLinkTarget());
    if (!info.exists())
        line += QStringLiteral(", che non esiste");
    return line;
}

}  // namespace

QString refuseLinkedSources(const QString& programFolder, const QString& templateFolder,
                            const QString& catalogueFolder)
{
    QStringList linked;
    QStringList kinds;  // what holds them, as the person knows it
    // Runs one collector and records its kind only if that collector added links, so the message
    // names only the places that held some, in the order they were found.
    const auto look = [&](const QString& kind, const auto& collect) {
        const qsizetype before = linked.size();
        collect();
        if (linked.size() > before && !kinds.contains(kind))
            kinds << kind;
    };
    const QString program = QDir::cleanPath(programFolder);
    const QString templates = program + QStringLiteral("/template");
    // When program/template is itself a link, only the link is reported and the template folder is
    // not walked.
    look(QStringLiteral("il template"), [&] {
        if (QFileInfo(templates).isSymLink())
            linked << templates;
        else if (!templateFolder.isEmpty())
            collectLinks(QDir::cleanPath(templateFolder), true, linked);
    });
    look(QStringLiteral("i moduli delle lingue"),
         [&] { collectLinks(program + QStringLiteral("/languages"), false, linked); });
    look(QStringLiteral("gli script"), [&] {
        collectLinks(program + QStringLiteral("/code"), false, linked);
        if (!catalogueFolder.isEmpty()) {
            const QString code = QDir::cleanPath(catalogueFolder) + QStringLiteral("/code");
            // Compares the cleaned paths as text, so the program's own code folder is not walked
            // twice.
            if (code != program + QStringLiteral("/code"))
                collectLinks(code, false, linked);
        }
    });
    look(QStringLiteral("i tag personali"), [&] {
        const QString tags = fs::findPath(program, QStringLiteral("personal.tag"));
        if (!tags.isEmpty() && QFileInfo(tags).isSymLink())
            linked << tags;
    });
    linked.removeDuplicates();
    if (linked.isEmpty())
        return {};
    QString where = kinds.join(QStringLiteral(", "));
    // For example, ["il template", "gli script", "i tag personali"] gives "il template, gli script
    // e i tag personali".
    if (kinds.size() > 1)
        where = kinds.mid(0, kinds.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" e ")
                + kinds.last();
    // The verb is singular only for one kind that is singular ("il template"); "i moduli delle
    // lingue" alone still takes "contengono". where is never empty here, because each added link
    // also adds its kind.
    const bool one = kinds.size() == 1 && kinds.first().startsWith(QLatin1String("il "));
    where[0] = where[0].toUpper();
    QStringList lines;
    // Thirteen links give ten lines followed by "...".
    for (const QString& link : linked.mid(0, 10))
        lines << describe(link);
    if (linked.size() > lines.size())
        lines << QStringLiteral("...");
    return where + QStringLiteral(", che la costruzione pubblica con il sito, ")
           + (one ? QStringLiteral("contiene") : QStringLiteral("contengono"))
           + QStringLiteral(" collegamenti simbolici:\r\n")
           + lines.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\nLa costruzione non li segue, per non pubblicare file che non sono "
                            "del programma o del catalogo (un file privato di questo computer, per "
                            "esempio). Il catalogo non è stato costruito.\r\nCosa fare: sostituire "
                            "ogni collegamento con la cartella o il file veri (o eliminarlo) e "
                            "ripetere l'operazione.");
}

QString refuseSpecialSources(const QString& programFolder, const QString& templateFolder,
                             const QString& catalogueFolder)
{
    QStringList special;
    const QString program = QDir::cleanPath(programFolder);
    // The template is walked at every depth, the languages and code folders only one level.
    if (!templateFolder.isEmpty())
        collectSpecial(QDir::cleanPath(templateFolder), true, special);
    collectSpecial(program + QStringLiteral("/languages"), false, special);
    collectSpecial(program + QStringLiteral("/code"), false, special);
    if (!catalogueFolder.isEmpty()) {
        const QString code = QDir::cleanPath(catalogueFolder) + QStringLiteral("/code");
        if (code != program + QStringLiteral("/code"))
            collectSpecial(code, false, special);
        // The pictures the build publishes: one skipped would leave pages pointing at nothing.
        collectSpecial(QDir::cleanPath(catalogueFolder) + QStringLiteral("/work"), false, special);
    }
    // personal.tag is reported only when fs::specialFileKind names a kind for it and it is neither
    // a link nor a folder; a link is left to refuseLinkedSources.
    if (const QString tags = fs::findPath(program, QStringLiteral("personal.tag"));
        !tags.isEmpty() && !fs::specialFileKind(tags).isEmpty() && !QFileInfo(tags).isSymLink()
        && !QFileInfo(tags).isDir())
        special << tags;
    special.removeDuplicates();
    if (special.isEmpty())
        return {};
    QStringList lines;
    for (const QString& path : special.mid(0, 10))
        lines << QDir::toNativeSeparators(path) + QStringLiteral(": è ") + fs::specialFileKind(path)
                     + QStringLiteral(", non un file normale");
    if (special.size() > lines.size())
        lines << QStringLiteral("...");
    return QStringLiteral("Tra i file che la costruzione legge (template, moduli delle lingue, script, "
                          "immagini della cartella work, personal.tag) ci sono file speciali:\r\n")
           + lines.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\nLa costruzione non li legge: un file di questo tipo non ha un contenuto "
                            "da pubblicare e leggerlo la bloccherebbe. Il catalogo non è stato "
                            "costruito.\r\nCosa fare: sostituire ogni file elencato con un file vero "
                            "(o eliminarlo) e ripetere l'operazione.");
}

}  // namespace orv::generator
