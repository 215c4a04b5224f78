/*
 * Checks a chosen catalogue folder step by step, records it and reloads the main window on it.
 * CambiaCatalogo runs a loop so that a folder without the shop folders can be swapped for a new
 * pick; every refusal warns, sets CartelleVerificate and returns false. The steps run in order:
 * drive root, recovery after a cut-short compaction, required files and folders, version read
 * through readVersion (which also runs checkCatalogue), format range, serverpath.net, the offers
 * to copy template and languages, then RicaricaCatalogo. The path and serverpath.net helpers are
 * used elsewhere in the store too.
 */
#include "store/ChooseCatalog.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SystemServices.h"
#include "platform/text/Text.h"
#include "store/CatalogState.h"
#include "store/CatalogueRecovery.h"
#include "store/CatalogueCheck.h"
#include "store/CopiaCartella.h"
#include "store/Ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace orv::store {

namespace {

using orv::sys::Messaggi;

const QString kServerPath = QStringLiteral("serverpath.net");

// serverpath.net lives in the program folder, not in the catalogue folder it names.
QString serverPathFile()
{
    return QDir(orv::sys::programFolder()).filePath(kServerPath);
}

// A name that exists but is a folder counts as missing.
bool isFileIn(const QString& folder, const QString& name)
{
    const QString path = orv::fs::findPath(folder, name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A name that exists but is a file counts as missing.
bool isFolderIn(const QString& folder, const QString& name)
{
    const QString path = orv::fs::findPath(folder, name);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// generale.versione of the first settings row; NULL, a missing column or an empty table give 0.
// Throws orv::db::Error when the database cannot be opened, is not a catalogue or is damaged: a
// folder is recorded only when its catalogue will open.
int readVersion(const QString& folder)
{
    const QString mdb = catalogueDatabasePath(folder);

    // The open catalogue is held exclusively by this very program: read it through its own
    // connection instead of being refused by our lock.
    CatalogState& state = catalogState();
    orv::db::Database own;
    orv::db::Database* db = &own;
    // Paths are compared in canonical form, so another spelling of the open catalogue's path still
    // reuses its connection.
    if (state.dbCatalogo && state.dbCatalogo->isOpen()
        && QFileInfo(state.dbCatalogo->path()).canonicalFilePath()
               == QFileInfo(mdb).canonicalFilePath())
        db = state.dbCatalogo.get();
    else
        own.open(mdb, orv::db::OpenMode::Shared);

    // The check runs on the open connection too, so a catalogue that has become damaged since
    // opening is refused.
    checkCatalogue(*db);
    if (!db->hasColumn(QStringLiteral("generale"), QStringLiteral("versione")))
        return 0;
    // The first row in rowid order, matching "the first settings row" when the table has several.
    const QVariant v =
        db->scalar(QStringLiteral("SELECT versione FROM generale ORDER BY rowid LIMIT 1"));
    return v.isNull() ? 0 : v.toInt();
}

// Offers to copy a folder the chosen catalogue carries into the program folder's folder of the
// same name; every failure is ignored.
void offerCopy(const QString& folder, const QString& name, const QString& question)
{
    const QString source = orv::fs::findPath(folder, name);
    if (source.isEmpty() || !QFileInfo(source).isDir())
        return;
    if (!messaggi().askYesNo(question, Messaggi::Button::No, Messaggi::Icon::Question))
        return;
    const QString target = QDir(orv::sys::programFolder()).filePath(name);
    // The outcome of mkpath is not checked; CopiaCartella is run either way.
    QDir().mkpath(target);
    CopiaCartella(source, target);
}

// Asked when the version read is below 200; a No refuses the folder.
const QString kOlderFormat = QStringLiteral(
    "Il catalogo è stato realizzato con una versione precedente di Brenvalo:\n"
    "prima di convertirlo ed aprirlo è consigliabile effettuarne una copia di backup.\n"
    "\n"
    "Se il catalogo utilizza template o script modificati dall'utente è possibile che\n"
    "alcune funzioni della versione 2 non siano disponibili (ad esempio la traduzione\n"
    "automatica dell'interfaccia del catalogo).\n"
    "\n"
    "ATTENZIONE: dopo la conversione il catalogo non sarà più utilizzabile da Brenvalo 1.x!\n"
    "\n"
    "Si desidera convertire il catalogo al formato 2.x ed aprirlo?");

}  // namespace

QString databaseErrorText(const orv::db::Error& e)
{
    return orv::db::describe(e);
}

bool isDriveRoot(const QString& folder)
{
    // Exactly three characters: a letter, a colon and one slash or backslash; "C:\" matches,
    // "C:\dati" does not.
    static const QRegularExpression windowsRoot(QStringLiteral("^.:[\\\\/]$"));
    if (folder.isEmpty())
        return false;
    // cleanPath lets spellings such as "/./" count as the root too.
    return QDir::cleanPath(folder) == QStringLiteral("/") || windowsRoot.match(folder).hasMatch();
}

bool sameFolder(const QString& a, const QString& b)
{
    // canonicalFilePath is empty for a path that does not exist; then the cleaned texts are
    // compared, so "a/b/" equals "a/b".
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

std::optional<QString> readServerPath()
{
    const auto file = orv::text::readTextFile(serverPathFile());
    if (!file)
        return std::nullopt;
    const QStringList lines = orv::text::splitLines(file->text);
    // An empty file has no lines and gives "" rather than nullopt.
    return lines.isEmpty() ? QString() : lines.first().trimmed();
}

bool writeServerPath(const QString& folder, QString* error)
{
    const orv::text::WriteOptions options;
    // The whole file is replaced and synced, so a failed write should not leave a half-written
    // path.
    return orv::fs::replaceFile(serverPathFile(),
                                orv::text::encode(folder + QStringLiteral("\r\n"), options.encoding,
                                                  options.unmappable, options.utf8Bom)
                                    .bytes,
                                error, orv::fs::Sync::Yes);
}

bool CambiaCatalogo(const QString& argument)
{
    CatalogState& state = catalogState();
    Messaggi& ui = messaggi();
    for (;;) {
        QString folder;
        // A fresh pick resets CartelleVerificate; a refusal further on sets it again.
        if (argument == QStringLiteral("*")) {
            folder = orv::sys::ScegliCartella(
                ui, QStringLiteral("Selezionare la cartella che contiene il catalogo da aprire:"),
                state.CartellaCatalogo);
            state.CartelleVerificate = false;
        } else {
            folder = argument;
        }
        // The root check comes before the empty check, so a cancelled dialog (empty folder)
        // returns false with no warning.
        if (isDriveRoot(folder)) {
            ui.warning(QStringLiteral("La cartella '%1' è la root di un disco: non è consentito "
                                      "aprire un catalogo in questa posizione")
                           .arg(folder));
            return false;
        }
        if (folder.isEmpty())
            return false;
        folder = QDir::cleanPath(folder);
        // Recovery runs before the file checks, so a catalog.mdb just put back counts as present.
        const Recovery recovery = recoverCatalogue(folder, ui);
        if (recovery.outcome == Recovery::Outcome::Failed) {
            ui.warning(recovery.problem);
            state.CartelleVerificate = true;
            return false;
        }

        // A missing required file is only reported after the version check, so that older-format
        // questions come first.
        bool valid = true;
        QString refusal = QStringLiteral("La cartella selezionata non contiene un catalogo\n"
                                         "(oppure il catalogo contenuto è corrotto)");
        for (const char* name : {"catalog.mdb", "bvftp.mdb", "source.new"}) {
            if (!isFileIn(folder, QString::fromLatin1(name)))
                valid = false;
        }
        bool folders = true;
        for (const char* name : {"work", "online", "scripts"}) {
            if (!isFolderIn(folder, QString::fromLatin1(name)))
                folders = false;
        }
        // Yes goes back to the top of the loop; No refuses.
        if (!folders) {
            if (ui.askYesNo(QStringLiteral("La cartella selezionata non contiene un negozio\n"
                                           "(oppure il negozio contenuto è corrotto)\n"
                                           "\n"
                                           "Selezionare un'altra cartella?"),
                            Messaggi::Button::Yes, Messaggi::Icon::Warning))
                continue;
            state.CartelleVerificate = true;
            return false;
        }

        int version = 0;
        try {
            // readVersion throws for a catalogue that cannot be opened, is not a catalogue or is
            // damaged, so none of these gets recorded.
            version = readVersion(folder);
        } catch (const orv::db::Error& e) {
            ui.warning(QStringLiteral("Impossibile aprire il database:\n") + databaseErrorText(e));
            state.CartelleVerificate = true;
            return false;
        }
        // Only 200 to 299 opens as is: 150 asks to convert, 250 is accepted, 300 is refused.
        if (version < 200) {
            // A No refuses silently; after a Yes a folder that lacks files is still told why.
            if (!ui.askYesNo(kOlderFormat, Messaggi::Button::No, Messaggi::Icon::Warning)) {
                valid = false;
                refusal.clear();
            }
        } else if (version > 299) {
            refusal = QStringLiteral("Il catalogo è stato realizzato con una versione successiva "
                                     "di Brenvalo e non può essere aperto.");
            valid = false;
        }
        if (!valid) {
            if (!refusal.isEmpty())
                ui.warning(refusal);
            state.CartelleVerificate = true;
            return false;
        }

        const QString program = orv::sys::programFolder();
        // A catalogue in the program folder is recorded by having no serverpath.net at all.
        const bool isProgramFolder = sameFolder(folder, program);
        QString error;
        bool recorded = true;
        if (isProgramFolder) {
            const QString file = serverPathFile();
            QFile recordFile(file);
            // A serverpath.net already missing counts as recorded.
            recorded = !recordFile.exists() || recordFile.remove();
            if (!recorded)
                error = orv::fs::failure(file, recordFile);
        } else {
            recorded = writeServerPath(folder, &error);
        }
        if (!recorded) {
            ui.warning(QStringLiteral("Impossibile registrare il catalogo scelto nel file "
                                      "serverpath.net:\n")
                       + error);
            state.CartelleVerificate = true;
            return false;
        }

        // No copy is offered from the program folder, where source and target would be the same
        // folders.
        if (!isProgramFolder) {
            offerCopy(folder, QStringLiteral("template"),
                      QStringLiteral("Il catalogo selezionato contiene uno o più template. \n"
                                     "\n"
                                     "Se si sceglie di importare i template, eventuali template\n"
                                     "già installati con lo stesso nome saranno sovrascritti.\n"
                                     "\n"
                                     "Importare i template?"));
            offerCopy(folder, QStringLiteral("languages"),
                      QStringLiteral("Il catalogo selezionato contiene uno o più moduli "
                                     "linguistici. \n"
                                     "\n"
                                     "Se si sceglie di importarli, eventuali moduli linguistici\n"
                                     "già installati con lo stesso nome saranno sovrascritti.\n"
                                     "\n"
                                     "Importare i moduli linguistici?"));
        }
        // The reload happens before true is returned.
        RicaricaCatalogo();
        return true;
    }
}

// The window is disabled before the state is cleared, so nothing can act on a half-cleared
// catalogue while it unloads.
void RicaricaCatalogo()
{
    MainWindowPort& window = mainWindow();
    window.enableWindow(false);
    catalogState().clearForReload();
    window.unload();
    window.showWindow();
}

}  // namespace orv::store
