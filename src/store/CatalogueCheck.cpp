#include "store/CatalogueCheck.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "store/DataVersion.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

namespace orv::store {

namespace {

QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

QString refusedFile(const QString& path, const QString& problem)
{
    return QStringLiteral("Il catalogo non può essere aperto: il file ") + quoted(QFileInfo(path).fileName())
           + QStringLiteral(" (") + QDir::toNativeSeparators(path) + QStringLiteral(") ") + problem;
}

// A trigger or a view of the file that the program does not make, as a refusal; none: nothing.
// In catalog.mdb (ownTriggers) the triggers that move the data version on are the program's.
void refuseForeignSchema(orv::db::Database& db, const QString& path, bool ownTriggers = false)
{
    QList<orv::db::SchemaObject> found = db.triggersAndViews();
    if (ownTriggers)
        found.removeIf([&db](const orv::db::SchemaObject& o) {
            return o.type == QLatin1String("trigger")
                   && isDataVersionTrigger(db.scalar(QStringLiteral("SELECT sql FROM main.sqlite_master "
                                                                    "WHERE type = 'trigger' AND name = ?"),
                                                     {o.name})
                                               .toString());
        });
    if (found.isEmpty())
        return;
    QStringList names;
    for (const orv::db::SchemaObject& o : found)
        names << (o.type == QLatin1String("view") ? QStringLiteral("la vista ")
                                                   : QStringLiteral("il trigger "))
                     + quoted(o.name);
    throw CatalogueRefused(
        refusedFile(path, QStringLiteral("contiene ") + names.join(QStringLiteral(", "))
                              + QStringLiteral(", che Brenvalo non crea: eseguirebbe comandi "
                                               "non previsti sui dati del catalogo.\n"
                                               "Aprire un catalogo ricevuto da una fonte sicura, "
                                               "oppure eliminarli con uno strumento per i database "
                                               "SQLite.")));
}

QString damageText(const orv::db::Error& e)
{
    if (e.message().contains(QLatin1String("truncated")))
        return QStringLiteral("è troncato: ne manca una parte, forse per una copia interrotta.");
    if (e.message().contains(QLatin1String("not a database")))
        return QStringLiteral("non è un catalogo: non è un database di Brenvalo.");
    return QStringLiteral("è danneggiato: alcune sue parti non possono essere lette.");
}

}  // namespace

CatalogueRefused::CatalogueRefused(const QString& reason)
    : orv::db::Error(orv::db::ErrorKind::Damaged, reason)
{
}

QString catalogueDatabasePath(const QString& folder)
{
    const QString found = orv::fs::findPath(folder, QStringLiteral("catalog.mdb"));
    return found.isEmpty() ? QDir(folder).filePath(QStringLiteral("catalog.mdb")) : found;
}

QString catalogueProblem(orv::db::Database& db)
{
    struct Table {
        const char* name;
        std::initializer_list<const char*> keys;
    };
    static const Table required[] = {
        {"articoli", {"ID", "catID", "ordinamento"}},
        {"categorie", {"ID", "genitore", "livello", "ordinamento"}},
        {"generale", {}},
        {"opzioni", {"ID"}},
        {"pagamento", {}},
    };
    for (const Table& t : required) {
        const QString table = QString::fromLatin1(t.name);
        const QList<orv::db::ColumnInfo> columns = db.columns(table);
        if (columns.isEmpty())
            return QStringLiteral("manca la tabella ") + quoted(table);
        for (const char* key : t.keys) {
            const QString name = QString::fromLatin1(key);
            if (std::none_of(columns.begin(), columns.end(), [&](const orv::db::ColumnInfo& c) {
                    return c.name.compare(name, Qt::CaseInsensitive) == 0;
                }))
                return QStringLiteral("alla tabella ") + quoted(table)
                       + QStringLiteral(" manca la colonna ") + quoted(name);
        }
    }
    return {};
}

bool isCatalogue(orv::db::Database& db)
{
    return catalogueProblem(db).isEmpty();
}

void checkCatalogue(orv::db::Database& db)
{
    const QString problem = catalogueProblem(db);
    if (!problem.isEmpty())
        throw CatalogueRefused(refusedFile(db.path(), QStringLiteral("non è un catalogo di Brenvalo: ")
                                                          + problem + u'.'));
    db.quickCheck();
}

void checkCatalogueFolder(const QString& folder)
{
    const QString path = catalogueDatabasePath(folder);
    {
        orv::db::Database db;
        try {
            db.open(path, orv::db::OpenMode::Shared);
            checkCatalogue(db);
        } catch (const CatalogueRefused&) {
            throw;
        } catch (const orv::db::Error& e) {
            if (e.kind() != orv::db::ErrorKind::Damaged)
                throw;
            throw CatalogueRefused(refusedFile(path, damageText(e)));
        }
        refuseForeignSchema(db, path, true);
    }
    // The catalogue's other databases come with it; one that cannot be opened is left to whoever
    // uses it to report.
    for (const char* name : {"source.new", "asp.new", "bvftp.mdb"}) {
        const QString other = orv::fs::findPath(folder, QString::fromLatin1(name));
        if (other.isEmpty() || !QFileInfo(other).isFile())
            continue;
        orv::db::Database db;
        try {
            db.open(other, orv::db::OpenMode::ReadOnly);
        } catch (const orv::db::Error&) {
            continue;
        }
        refuseForeignSchema(db, other);
    }
}

}  // namespace orv::store
