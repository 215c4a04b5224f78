/*
 * ElencaFile turns a folder tree into a CR LF text listing with "\"-separated paths relative to
 * the root, marking folders with ">". CopiaCartella replays that listing, mapping each line back
 * to a disk path with diskRelative and making each folder before copying files into it. This order
 * holds because a folder's own lines, including its sub-folders' ">" lines, come before the
 * sub-folders' listings. SvuotaCartella deletes the writable files of one folder.
 * motivoRifiutoSvuota gives the text explaining why a folder must not be emptied.
 */
#include "store/CopiaCartella.h"

#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

namespace orv::store {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The listing's "\a\b" as a disk path "a/b", or empty when a component could leave the tree.
QString diskRelative(QStringView listed)
{
    // Only one leading separator is dropped, so "\a\b" and "a\b" both give "a/b".
    if (listed.startsWith(u'\\'))
        listed = listed.mid(1);
    if (listed.isEmpty())
        return {};
    const QStringList parts = listed.toString().split(u'\\');
    // One component failing fs::isPlainFileName rejects the whole path, and callers skip a path
    // that comes back empty.
    for (const QString& part : parts) {
        if (!fs::isPlainFileName(part))
            return {};
    }
    return parts.join(u'/');
}

bool listable(const QString& name)
{
    return !name.contains(u'\\') && !name.contains(u'\r') && !name.contains(u'\n');
}

// Files whose every write bit is off count as read-only, as the attribute did. (WriteUser is left
// out: it tells whether we may write, which is always so for root.)
bool isReadOnly(const QFileInfo& info)
{
    const QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return (info.permissions() & write) == 0;
}

} // namespace

QString ElencaFile(const QString& root, const QString& relative)
{
    // On disk the listing's "\" separators are "/".
    const QString rel = relative.isEmpty() ? QString() : diskRelative(relative);
    // A non-empty relative that diskRelative rejects gives an empty listing instead of falling
    // back to listing the root.
    if (!relative.isEmpty() && rel.isEmpty())
        return {};
    const QString path = rel.isEmpty() ? root : root + u'/' + rel;

    QString text;
    QStringList subfolders;
    for (const fs::Entry& e : fs::entries(path)) {
        if (!listable(e.name))
            continue;
        // The line stays in listing form: relative "\sub" and name "x.jpg" give "\sub\x.jpg", and
        // at the root "\x.jpg".
        const QString line = relative + u'\\' + e.name;
        if (e.isFolder) {
            text += u'>' + line + kCrLf;
            subfolders.append(line);
        } else {
            text += line + kCrLf;
        }
    }
    // Sub-folders are listed only after all of this folder's lines, so each ">" line comes before
    // the entries inside that folder.
    for (const QString& sub : subfolders)
        text += ElencaFile(root, sub);
    return text;
}

void CopiaCartella(const QString& source, const QString& target)
{
    const QString listing = ElencaFile(source, QString());
    // SkipEmptyParts drops the empty piece that follows the final CR LF.
    const QStringList lines = listing.split(kCrLf, Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.startsWith(u'>')) {
            const QString rel = diskRelative(QStringView(line).mid(1));
            if (!rel.isEmpty())
                QDir().mkdir(target + u'/' + rel);
        } else {
            const QString rel = diskRelative(line);
            if (!rel.isEmpty())
                fs::copyFile(source + u'/' + rel, target + u'/' + rel);
        }
    }
}

void SvuotaCartella(const QString& folder)
{
    // The wait cursor needs a QGuiApplication, so a console instance skips both the set and the
    // matching restore.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    for (const QString& name : fs::names(folder, fs::Filter::Files)) {
        const QString path = folder + u'/' + name;
        // Files with no write bit at all are left in place; a failed remove is ignored.
        if (!isReadOnly(QFileInfo(path)))
            QFile::remove(path);
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

QString motivoRifiutoSvuota(const QString& folder)
{
    const QString refused = QStringLiteral("La cartella \"%1\" non può essere svuotata:\n").arg(folder);
    if (folder.trimmed().isEmpty())
        return QStringLiteral("Nessuna cartella da svuotare.");
    const QFileInfo info(folder);
    if (info.isRelative())
        return refused + QStringLiteral("il percorso non è completo.");
    if (info.isSymLink())
        return refused + QStringLiteral("è un collegamento.");
    if (!info.isDir())
        return refused + QStringLiteral("non esiste.");
    // Canonical paths resolve "." and "..", so the checks below compare real locations.
    const QString canonical = info.canonicalFilePath();
    if (QDir(canonical).isRoot())
        return refused + QStringLiteral("è la radice del disco.");
    // A path that does not exist has an empty canonical path and never counts as held. The "/"
    // suffix keeps "/data" from holding "/data2" while it still holds "/data/x".
    const auto holds = [&canonical](const QString& other) {
        const QString c = QFileInfo(other).canonicalFilePath();
        return !c.isEmpty() && (c == canonical || c.startsWith(canonical + u'/'));
    };
    if (holds(QDir::homePath()))
        return refused + QStringLiteral("è la cartella personale o la contiene.");
    if (holds(orv::sys::programFolder()))
        return refused + QStringLiteral("è la cartella del programma o la contiene.");
    if (holds(catalogState().CartellaCatalogo))
        return refused + QStringLiteral("è la cartella del catalogo o la contiene.");
    return {};
}

} // namespace orv::store
