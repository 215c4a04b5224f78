/*
 * Creates and exports catalogue folders by copying the program folder's `new` folder.
 * copyEmptyCatalogue copies it with CopiaCartella, then checks the four database files, the three
 * folders and every entry of `new`'s listing. NuovoCatalogo copies into a chosen folder that holds
 * no catalogue and switches to it. EsportaCatalogo copies into an empty folder and adds the work
 * folder and two optional files. It then writes a copy of the open database with the site folders,
 * template and password blanked, reloads the catalogue and reports what could not be copied.
 * AzzeraTemplate blanks the template of a database file.
 */
#include "store/NewCatalog.h"

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SystemServices.h"
#include "store/CatalogState.h"
#include "store/ChooseCatalog.h"
#include "store/CopiaCartella.h"
#include "store/Ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orv::store {

namespace {

// A copy lacking any of these files or folders counts as failed.
const char* const kCatalogueFiles[] = {"catalog.mdb", "bvftp.mdb", "source.new", "asp.new"};
const char* const kCatalogueFolders[] = {"work", "online", "scripts"};

QString emptyCatalogue()
{
    return QDir(orv::sys::programFolder()).filePath(QStringLiteral("new"));
}

// The files and folders of the listing of source that are missing below target.
QStringList missingCopies(const QString& source, const QString& target)
{
    // ElencaFile lines are CRLF-separated, and a leading '>' marks a folder. One more leading
    // character is dropped, and backslashes become slashes: ">\online" yields "online", which is
    // then looked for as a folder.
    QStringList missing;
    const QStringList lines =
        ElencaFile(source, QString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const bool folder = line.startsWith(u'>');
        const QString rel = (folder ? line.mid(1) : line).mid(1).replace(u'\\', u'/');
        const QFileInfo copy(QDir(target).filePath(rel));
        if (folder ? !copy.isDir() : !copy.isFile())
            missing.append(rel);
    }
    return missing;
}

// Copies the empty catalogue into folder; false when it is not all there afterwards.
bool copyEmptyCatalogue(const QString& folder)
{
    const QString source = emptyCatalogue();
    // Without a `new` folder nothing is copied and the copy fails at once.
    if (!QFileInfo(source).isDir())
        return false;
    // CopiaCartella's own result is not used; success is judged only by what exists in folder
    // afterwards.
    CopiaCartella(source, folder);
    for (const char* name : kCatalogueFiles) {
        if (!QFileInfo(QDir(folder).filePath(QString::fromLatin1(name))).isFile())
            return false;
    }
    for (const char* name : kCatalogueFolders) {
        if (!QFileInfo(QDir(folder).filePath(QString::fromLatin1(name))).isDir())
            return false;
    }
    return missingCopies(source, folder).isEmpty();
}

// A consistent copy of the open catalogue's database into target (replacing it), with the
// output folders, the template and the password cleared in the copy only.
void exportDatabase(const QString& target)
{
    CatalogState& state = catalogState();
    // Edits still pending in the cursors belong in the copy, as the main window shows them.
    for (auto* cursor : {state.dataGenerale.get(), state.dataCategorie.get(),
                         state.dataArticoli.get(), state.dataFratelli.get(),
                         state.dataOpzioni.get()}) {
        // Pending edits are committed so the copy holds them. A commit that fails is ignored, and
        // the copy takes what is stored.
        try {
            if (cursor && cursor->editMode() != orv::db::RecordCursor::EditMode::None)
                cursor->update();
        } catch (const orv::db::Error&) {
        }
    }

    // With no catalogue open, CartellaCatalogo's catalog.mdb is opened read-only in own, which
    // lives until the function returns.
    orv::db::Database own;
    orv::db::Database* db = state.dbCatalogo && state.dbCatalogo->isOpen()
                                ? state.dbCatalogo.get()
                                : nullptr;
    if (!db) {
        QString mdb = orv::fs::findPath(state.CartellaCatalogo, QStringLiteral("catalog.mdb"));
        // When findPath finds nothing, the plain path is used, and open is left to fail on it.
        if (mdb.isEmpty())
            mdb = QDir(state.CartellaCatalogo).filePath(QStringLiteral("catalog.mdb"));
        own.open(mdb, orv::db::OpenMode::ReadOnly);
        db = &own;
    }

    // The copy is built as "<target>.part", and target is replaced only once the copy is complete
    // and blanked. On any failure the part file is removed and the error is rethrown.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        db->vacuumInto(part);
        {
            orv::db::Database copy;
            copy.open(part, orv::db::OpenMode::Shared);
            // Each exported catalogue builds into its own online and scripts folders, has no
            // template chosen and carries no password.
            copy.exec(QStringLiteral("UPDATE generale SET siteonline='', sitescript=''"));
            // Older databases may lack the password column, so it is cleared only where it exists.
            if (copy.hasColumn(QStringLiteral("generale"), QStringLiteral("password")))
                copy.exec(QStringLiteral("UPDATE generale SET password=''"));
            copy.close();
        }
        // AzzeraTemplate swallows its own errors, so a template left set does not fail the export.
        AzzeraTemplate(part);
        // QFile::rename does not overwrite an existing file, hence the removal first.
        QFile::remove(target);
        if (!QFile::rename(part, target))
            throw orv::db::Error(orv::db::ErrorKind::Other,
                                 QStringLiteral("impossibile sostituire %1").arg(target));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

}  // namespace

// Blanks template in the first row of generale, in a database file that need not be the open one.
// Any database error, including a missing file or table, is swallowed.
void AzzeraTemplate(const QString& path)
{
    try {
        orv::db::Database db;
        db.open(path, orv::db::OpenMode::Shared);
        db.exec(QStringLiteral("UPDATE generale SET template='' "
                               "WHERE rowid=(SELECT MIN(rowid) FROM generale)"));
        db.close();
    } catch (const orv::db::Error&) {
    }
}

void NuovoCatalogo()
{
    const QString folder = orv::sys::ScegliCartella(
        messaggi(),
        QStringLiteral("Selezionare la cartella del nuovo catalogo (la cartella deve essere "
                       "preferibilmente vuota):"),
        QString());
    if (isDriveRoot(folder)) {
        messaggi().warning(QStringLiteral("La cartella '%1' è la root di un disco, e non è "
                                          "consentito crearvi un nuovo catalogo")
                               .arg(folder));
        return;
    }
    if (folder.isEmpty())
        return;
    const QString existing = orv::fs::findPath(folder, QStringLiteral("catalog.mdb"));
    if (!existing.isEmpty() && QFileInfo(existing).isFile()) {
        messaggi().warning(QStringLiteral("Nel percorso specificato è già presente un catalogo"));
        return;
    }
    // The cleaned path is used for both the copy and CambiaCatalogo, so the catalogue opened is
    // the one just made.
    if (!copyEmptyCatalogue(QDir::cleanPath(folder))) {
        messaggi().warning(
            QStringLiteral("Impossibile creare un catalogo nel percorso specificato"));
        return;
    }
    CambiaCatalogo(QDir::cleanPath(folder));
}

void EsportaCatalogo()
{
    CatalogState& state = catalogState();
    QString folder =
        orv::sys::ScegliCartella(messaggi(), QStringLiteral("Selezionare una cartella vuota:"),
                                 QString());
    if (isDriveRoot(folder)) {
        messaggi().warning(QStringLiteral("La cartella '%1' è la root di un disco, e non è "
                                          "consentito esportarvi un catalogo")
                               .arg(folder));
        return;
    }
    if (folder.isEmpty())
        return;
    folder = QDir::cleanPath(folder);
    // Only files make the folder count as non-empty; subfolders alone do not.
    if (!orv::fs::names(folder, orv::fs::Filter::Files).isEmpty()) {
        messaggi().warning(QStringLiteral("La cartella selezionata non è vuota"));
        return;
    }
    if (!copyEmptyCatalogue(folder)) {
        messaggi().warning(
            QStringLiteral("Impossibile esportare il catalogo nel percorso specificato"));
        return;
    }

    // From here on a failed step does not stop the others; what failed is told at the end.
    QStringList failed;
    const QString work = orv::fs::findPath(state.CartellaCatalogo, QStringLiteral("work"));
    if (!work.isEmpty() && QFileInfo(work).isDir()) {
        const QString target = QDir(folder).filePath(QStringLiteral("work"));
        CopiaCartella(work, target);
        // Each entry of the work folder missing after the copy is reported with a "work/" prefix.
        for (const QString& rel : missingCopies(work, target))
            failed.append(QStringLiteral("work/") + rel);
    }
    // These files are optional: an absent one is skipped silently, and only a failed copy is
    // reported.
    for (const char* name : {"firewall.net", "bvftp.ini"}) {
        const QString source =
            orv::fs::findPath(state.CartellaCatalogo, QString::fromLatin1(name));
        if (source.isEmpty() || !QFileInfo(source).isFile())
            continue;
        if (!orv::fs::copyFile(source, QDir(folder).filePath(QString::fromLatin1(name))))
            failed.append(QString::fromLatin1(name));
    }
    try {
        // Replaces the catalog.mdb that copyEmptyCatalogue just placed in folder.
        exportDatabase(QDir(folder).filePath(QStringLiteral("catalog.mdb")));
    } catch (const std::exception&) {
        failed.append(QStringLiteral("catalog.mdb"));
    }

    // The working folders dialog may have set folders other than the settings: keep them.
    const QString sito = state.CartellaSito;
    const QString script = state.CartellaScript;
    // Reloading reads the site and script folders afresh. The values saved before are put back
    // afterwards, but only when a catalogue is open again.
    RicaricaCatalogo();
    if (failed.isEmpty()) {
        messaggi().information(QStringLiteral("Nella cartella \"%1\" è stato esportato il catalogo,\n"
                                              "\n"
                                              "Per creare il negozio sarà necessario scegliere un "
                                              "template.")
                                   .arg(folder));
    } else {
        messaggi().warning(QStringLiteral("Il catalogo è stato esportato nella cartella \"%1\", "
                                          "ma non è stato possibile copiare:\n%2\n"
                                          "\n"
                                          "Per creare il negozio sarà necessario scegliere un "
                                          "template.")
                               .arg(folder, failed.join(u'\n')));
    }
    // Set whether or not every step succeeded.
    state.AvvioCompletato = true;
    if (!state.CartellaCatalogo.isEmpty()) {
        state.CartellaSito = sito;
        state.CartellaScript = script;
    }
}

}  // namespace orv::store
