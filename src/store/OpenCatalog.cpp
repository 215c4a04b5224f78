/*
 * Opens the catalogue named by catalogState().CartellaCatalogo in a fixed order: drop any earlier
 * connection, take the folder's lock, recover from a compaction, check the folder, upgrade, then
 * open catalog.mdb exclusively and bind the cursors kept in the shared CatalogState. The settings
 * cursor must be bound and refreshed before the site and script folders and the template are read
 * from it. Any failure undoes the opening, closing the connection and releasing the lock, and
 * turns the error into a message. The user may then choose another catalogue, which is why the
 * answer can be 2.
 */
#include "store/OpenCatalog.h"

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "store/CatalogState.h"
#include "store/CatalogueLock.h"
#include "store/CatalogueRecovery.h"
#include "store/CatalogueCheck.h"
#include "store/ChooseCatalog.h"
#include "store/DepartmentTree.h"
#include "store/Languages.h"
#include "store/Ports.h"
#include "store/TemplateChoice.h"
#include "store/Upgrade.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace orv::store {

namespace {

using orv::db::RecordCursor;
using orv::sys::Messaggi;

const QString kUnreadable =
    QStringLiteral("Impossibile leggere il catalogo: la cartella del catalogo o il file "
                   "\"catalog.mdb\" non sono leggibili.\n"
                   "Controllare i permessi di lettura della cartella e dei suoi file.");

// Dereferences dbCatalogo, so it may only be called after ApriCatalogo has stored the open
// database.
std::unique_ptr<RecordCursor> cursorOver(const QString& table)
{
    return std::make_unique<RecordCursor>(*catalogState().dbCatalogo, table, 1);
}

// The settings row's folder, or the catalogue's own sub-folder when it is empty; once per choice
// of a catalogue a missing folder is offered to be reset. Fails on nothing.
QString settleOutputFolder(const QString& column, const QString& defaultName)
{
    CatalogState& state = catalogState();
    RecordCursor& settings = *state.dataGenerale;
    const QString fallback = QDir(state.CartellaCatalogo).filePath(defaultName);
    QString folder;
    // A column that cannot be read counts as empty, so the catalogue's own sub-folder is used.
    try {
        folder = settings.value(column).toString();
    } catch (const orv::db::Error&) {
    }
    if (folder.isEmpty())
        folder = fallback;
    // Once CartelleVerificate is true, the stored folder is returned without checking that it
    // exists.
    if (state.CartelleVerificate || QFileInfo(folder).isDir())
        return folder;

    if (messaggi().askYesNo(QStringLiteral("La cartella di lavoro \"%1\" non esiste:\n"
                                           "Si desidera resettarla e utilizzare quella "
                                           "predefinita?")
                                .arg(folder),
                            Messaggi::Button::Yes, Messaggi::Icon::Question)) {
        // Clearing the column makes later openings fall back to the default as well; on failure a
        // pending edit is cancelled so the cursor is not left in edit mode, and the fallback is
        // still used for this session.
        try {
            settings.edit();
            settings.setValue(column, QString());
            settings.update();
        } catch (const orv::db::Error&) {
            if (settings.editMode() != RecordCursor::EditMode::None)
                settings.cancelUpdate();
        }
        folder = fallback;
    }
    return folder;
}

// Loads the page models of the template named in the settings row, or asks for one. Without a
// choice a single placeholder model "modello1" is added, so the window always has a page model.
void settleTemplate()
{
    CatalogState& state = catalogState();
    QString name;
    try {
        name = state.dataGenerale->value(QStringLiteral("template")).toString();
    } catch (const orv::db::Error&) {
    }
    // The name becomes a path under the program folder: anything but one plain name is refused.
    if (!name.isEmpty() && !orv::fs::isPlainFileName(name)) {
        messaggi().warning(QStringLiteral("Il nome del template \"%1\" registrato nel catalogo "
                                          "non è valido: deve essere il nome di una sola cartella "
                                          "della cartella template.")
                               .arg(name));
        name.clear();
    }
    if (!name.isEmpty()) {
        // The path is relative to the program folder: a stored name "blu" gives "template\blu".
        state.CartellaTemplate = QStringLiteral("template\\") + name;
        if (hasPageModels(state.CartellaTemplate)) {
            CaricaModelli();
        } else if (!ScegliTemplate()) {
            mainWindow().addPageModel(QStringLiteral("modello1"));
            messaggi().information(
                QStringLiteral("Per costruire il catalogo sarà necessario scegliere un template"));
        }
    } else if (!ScegliTemplate()) {
        mainWindow().addPageModel(QStringLiteral("modello1"));
    }
}

// The column the engine or a cursor found missing, named with the catalogue's file; empty when
// the failure names none.
QString missingColumnText(const QString& folder, const orv::db::Error& e)
{
    // The capture is the run of non-blank characters after the prefix: "no such column: prezzo2"
    // yields prezzo2.
    static const QRegularExpression missing(QStringLiteral("no such column: ([^\\s]+)"));
    const QRegularExpressionMatch m = missing.match(e.message());
    if (!m.hasMatch())
        return {};
    return QStringLiteral("Il catalogo non può essere aperto: nel file \"catalog.mdb\" (")
           + QDir::toNativeSeparators(catalogueDatabasePath(folder)) + QStringLiteral(") manca la colonna \"")
           + m.captured(1)
           + QStringLiteral("\", che Brenvalo legge all'apertura.\nIl catalogo è danneggiato, oppure è stato "
                            "creato da una versione di Brenvalo che questa non conosce o modificato con un altro "
                            "programma: aprirne una copia integra.");
}

// The opening failed for the reason text tells: another catalogue is offered.
int offerAnotherCatalogue(const QString& text)
{
    // The folder is cleared before asking, so a No leaves no catalogue chosen. CambiaCatalogo
    // failing also answers 0.
    catalogState().CartellaCatalogo.clear();
    if (!messaggi().askYesNo(text + QStringLiteral("\nSi desidera aprire un altro catalogo?"),
                             Messaggi::Button::Yes, Messaggi::Icon::Warning))
        return 0;
    return CambiaCatalogo(QStringLiteral("*")) ? 2 : 0;
}

}  // namespace

QString mediumGoneText(const QString& folder, const orv::db::Error* failure)
{
    // The error number is passed only when the failure names a medium reason; otherwise 0 lets
    // goneFolder judge from the folder alone.
    const int systemError = failure && !failure->mediumReason().isEmpty() ? failure->systemError() : 0;
    const QString gone = orv::fs::goneFolder(folder, systemError);
    // Empty means the medium is not to blame, and callers go on to their kind-specific messages.
    if (gone.isEmpty())
        return {};
    return QStringLiteral("Il catalogo non può essere aperto: ") + gone + QStringLiteral(".\n")
           + orv::fs::reconnectAdvice() + QStringLiteral(", poi aprire di nuovo il catalogo.");
}

QStringList clearReadOnly(const QString& folder)
{
    QStringList failed;
    auto fix = [&failed](const QString& path) {
        const QFile::Permissions perms = QFile::permissions(path);
        // Paths already writable by the owner are left untouched and never count as failed.
        if (perms & QFile::WriteOwner)
            return;
        // A path fails when the call fails or when reading the permissions again shows the bit
        // still missing.
        if (!QFile::setPermissions(path, perms | QFile::WriteOwner)
            || !(QFile::permissions(path) & QFile::WriteOwner))
            failed.append(path);
    };
    // The folder comes first, then every entry below it, hidden and system ones included.
    fix(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Links are skipped, so nothing outside the folder is changed through them.
        if (!it.fileInfo().isSymLink())
            fix(path);
    }
    return failed;
}

// Why catalog.mdb still cannot be written once the attributes are cleared, empty when it can: on a
// medium that is itself read-only (a CD, a stick mounted read-only) the files already look
// writable and clearing changes nothing.
QString stillNotWritable(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("catalog.mdb")));
    // Opening for read and write, then closing at once, proves the file can be written. O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // errno is read right after the failed open, before another call can change it.
    return orv::fs::failureReason(errno);
}

void closeCatalogue()
{
    CatalogState& state = catalogState();
    // Cursors are made over the database, so they go first.
    state.releaseCursors();
    if (state.dbCatalogo) {
        try {
            // A failure to close is swallowed so the reset below still drops the exclusive hold.
            state.dbCatalogo->close();
        } catch (...) {
        }
        state.dbCatalogo.reset();
    }
}

int ApriCatalogo()
{
    CatalogState& state = catalogState();
    const QString folder = state.CartellaCatalogo;
    // With no folder chosen nothing is attempted and no lock is taken.
    if (folder.isEmpty())
        return 0;

    // Our own hold on a catalogue still open would refuse the upgrade and the open.
    closeCatalogue();
    // Before anything is written: the folder's lock file is what another computer sees.
    if (QString held; !takeCatalogueLock(folder, &held))
        return offerAnotherCatalogue(held);
    // The recovery's outcome is kept for the failure path: files missing after a failed recovery
    // are explained by recovery.problem.
    const Recovery recovery = recoverCatalogue(folder, messaggi());
    // A catalogue that will be refused is checked before the upgrade writes to it, so that the
    // refusal leaves it as it was.
    std::optional<orv::db::Error> refused;
    QString refusal;  // what is wrong with the catalogue's files, when the check tells it
    try {
        checkCatalogueFolder(folder);
    } catch (const CatalogueRefused& e) {
        refused = e;
        refusal = e.reason();
    } catch (const orv::db::Error& e) {
        refused = e;
    }
    if (!refused)
        AggiornaDatabase(folder);
    // The caption is set even for a refused catalogue.
    mainWindow().setCaption(QStringLiteral("Brenvalo - ") + folder);

    QString text;
    try {
        // Rethrowing sends a refusal through the same cleanup and choice of message as a failed
        // open.
        if (refused)
            throw *refused;
        const QString mdb = catalogueDatabasePath(folder);
        auto db = std::make_unique<orv::db::Database>();
        db->open(mdb, orv::db::OpenMode::Exclusive);
        // Stored only once the open succeeded, so a failed open leaves dbCatalogo empty.
        state.dbCatalogo = std::move(db);

        state.NumArticoli =
            state.dbCatalogo->scalar(QStringLiteral("SELECT COUNT(*) AS nArt FROM articoli"))
                .toInt();
        state.ArticoliReparto = -1;
        AggiornaContatore();

        // No article belongs to the root, so the article cursor starts empty.
        state.dataArticoli = cursorOver(QStringLiteral("articoli"));
        state.dataArticoli->setCondition(QStringLiteral("catID=?"), {QStringLiteral("###")});
        const DepartmentTree tree = CaricaAlbero(-1);
        state.dataCategorie = cursorOver(QStringLiteral("categorie"));
        state.dataFratelli = cursorOver(QStringLiteral("categorie"));
        state.dataGenerale = cursorOver(QStringLiteral("generale"));
        state.dataOpzioni = cursorOver(QStringLiteral("opzioni"));
        // Called once all five cursors exist and before any of them is refreshed.
        mainWindow().cursorsBound();
        state.dataGenerale->refresh();
        // The pages' prices follow the settings row from the moment it is shown.
        derivePriceState(state);
        state.dataOpzioni->refresh();
        state.dataCategorie->setOrderBy(QStringLiteral("livello, ordinamento"));
        state.dataCategorie->refresh();

        const QString treeWarning = treeWarningText(tree);
        if (!treeWarning.isEmpty())
            messaggi().warning(treeWarning);

        state.CartellaSito = settleOutputFolder(QStringLiteral("siteonline"),
                                                QStringLiteral("online"));
        state.CartellaScript = settleOutputFolder(QStringLiteral("sitescript"),
                                                  QStringLiteral("scripts"));
        // Set only after both folders are settled, so later calls skip the check and the offer to
        // reset.
        state.CartelleVerificate = true;

        settleTemplate();
        LeggiLingue();
        return 1;
    } catch (const orv::db::Error& e) {
        // Leave nothing half open: the lock would refuse the same catalogue if chosen again.
        closeCatalogue();
        releaseCatalogueLock();
        // A folder whose copies from a compaction could not be put back says why.
        const bool unrecovered = e.kind() == orv::db::ErrorKind::Missing
                                 && recovery.outcome == Recovery::Outcome::Failed;
        // The medium is judged before the error's kind, so a pulled-out stick is never reported as
        // in use or corrupt.
        text = mediumGoneText(folder, &e);
        if (!text.isEmpty())
            return offerAnotherCatalogue(text);
        switch (e.kind()) {
        case orv::db::ErrorKind::InUse:
            text = QStringLiteral("Il database è utilizzato da un altro utente.");
            break;
        case orv::db::ErrorKind::Unreadable:
            // Making the files writable would not help here: no read-only repair is offered.
            text = kUnreadable;
            break;
        case orv::db::ErrorKind::ReadOnly:
            // On No the text stays empty and the user is asked only whether to open another
            // catalogue; on Yes one of three messages is shown and no other catalogue is offered.
            if (messaggi().askYesNo(
                    QStringLiteral(
                        "Il file \"catalog.mdb\" potrebbe essere in sola lettura.\n"
                        "\n"
                        "Se la cartella del catalogo è stata copiata da un CD o altro supporto\n"
                        "di sola lettura, per aprire il catalogo sarà necessario rimuovere "
                        "l'attributo\n"
                        "\"sola lettura\" da tutti i file della cartella e delle sottocartelle.\n"
                        "\n"
                        "Si desidera farlo ora?"),
                    Messaggi::Button::Yes, Messaggi::Icon::Warning)) {
                const QStringList failed = clearReadOnly(folder);
                // Writability is tested only when every path could be changed: on a medium mounted
                // read-only, where every bit already looks set, this gives the system's reason.
                const QString refusal = failed.isEmpty() ? stillNotWritable(folder) : QString();
                if (!refusal.isEmpty()) {
                    messaggi().warning(
                        QStringLiteral("Non è stato possibile rendere scrivibile il catalogo: ")
                        + refusal
                        + QStringLiteral(".\n\nSe il supporto non può essere scritto (un CD, una "
                                         "chiavetta protetta), copiare la cartella del catalogo "
                                         "su un disco scrivibile e aprire la copia."));
                } else if (failed.isEmpty()) {
                    messaggi().information(QStringLiteral(
                        "Operazione completata. Sarà necessario riavviare Brenvalo"));
                } else {
                    // At most ten paths are listed: 12 failures show ten and then "...".
                    QStringList shown = failed.mid(0, 10);
                    if (failed.size() > shown.size())
                        shown.append(QStringLiteral("..."));
                    messaggi().warning(
                        QStringLiteral("Non è stato possibile rimuovere l'attributo \"sola "
                                       "lettura\" dai seguenti file:\n")
                        + shown.join(u'\n'));
                }
                return 0;
            }
            break;
        default:
            // Priority: the recovery's problem, the check's refusal, a missing column, then the
            // generic text.
            text = unrecovered                               ? recovery.problem
                   : !refusal.isEmpty()                        ? refusal
                   : !missingColumnText(folder, e).isEmpty() ? missingColumnText(folder, e)
                                                               : QStringLiteral("Il database è corrotto, oppure sono "
                                                                                "stati cancellati alcuni file del "
                                                                                "programma.");
            break;
        }
    } catch (const std::exception&) {
        // Any other exception gets the same cleanup; without an error number the medium is judged
        // from the folder alone.
        closeCatalogue();
        releaseCatalogueLock();
        text = mediumGoneText(folder, nullptr);
        if (text.isEmpty())
            text = QStringLiteral(
                "Il database è corrotto, oppure sono stati cancellati alcuni file del programma.");
    }

    // Every failure that did not return above ends here, in-use, unreadable and default cases
    // included.
    return offerAnotherCatalogue(text);
}

}  // namespace orv::store
