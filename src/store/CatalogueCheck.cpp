#include "store/CatalogueCheck.h"

#include "platform/db/Database.h"
#include "platform/fs/Fs.h"
#include "store/DataVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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
    const QString problem = foreignSchemaProblem(db, ownTriggers);
    if (!problem.isEmpty())
        throw CatalogueRefused(refusedFile(path, problem));
}

QString damageText(const orv::db::Error& e)
{
    if (e.message().contains(QLatin1String("truncated")))
        return QStringLiteral("è troncato: ne manca una parte, forse per una copia interrotta.");
    if (e.message().contains(QLatin1String("not a database")))
        return QStringLiteral("non è un catalogo: non è un database di Brenvalo.");
    return QStringLiteral("è danneggiato: alcune sue parti non possono essere lette.");
}

// What one of the catalogue's other databases is told when it cannot be looked into.
QString unreadableText(const QString& name, const orv::db::Error& e)
{
    QString why = orv::db::describe(e);
    why[0] = why[0].toLower();
    const QString remedy =
        name.compare(QLatin1String("bvftp.mdb"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("Se il file è danneggiato, eliminandolo sarà ricreato vuoto al prossimo "
                             "aggiornamento del sito (e tutti i file saranno inviati di nuovo).")
            : QStringLiteral("Se il file è danneggiato, sostituirlo con quello con lo stesso nome della "
                             "cartella new del programma.");
    return QStringLiteral("non può essere controllato: ") + why
           + QStringLiteral("\nBrenvalo controlla ogni database del catalogo prima di scriverlo, "
                            "perché non contenga comandi non previsti, e non apre un catalogo con un "
                            "file che non può controllare. ")
           + remedy;
}

// The ordering of texts ("collation") the engine was asked for and does not have, as its failure
// names it; empty for any other failure.
QString unknownCollation(const orv::db::Error& e)
{
    static const QRegularExpression missing(QStringLiteral("no such collation sequence: (.+)$"));
    const QRegularExpressionMatch m = missing.match(e.message());
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// A table or an index made by another program may order its texts by a collation of that
// program's own: this one cannot read in that order, nor write the index, so the engine fails on
// the first statement that needs it. Every column is asked for in its order now (nothing runs:
// no row is read), the indexes by the page check that follows.
void orderEveryColumn(orv::db::Database& db)
{
    const auto sqlName = [](QString name) {
        return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
    };
    for (const QString& table : db.tables()) {
        QStringList columns;
        for (const orv::db::ColumnInfo& c : db.columns(table))
            columns << sqlName(c.name);
        if (!columns.isEmpty())
            db.query(QStringLiteral("SELECT 1 FROM %1 ORDER BY %2 LIMIT 0")
                         .arg(sqlName(table), columns.join(QStringLiteral(", "))));
    }
}

}  // namespace

QString foreignSchemaProblem(orv::db::Database& db, bool ownTriggers)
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
        return {};
    QStringList names;
    for (const orv::db::SchemaObject& o : found)
        names << (o.type == QLatin1String("view") ? QStringLiteral("la vista ")
                                                   : QStringLiteral("il trigger "))
                     + quoted(o.name);
    return QStringLiteral("contiene ") + names.join(QStringLiteral(", "))
           + QStringLiteral(", che Brenvalo non crea: eseguirebbe comandi non previsti sui dati del "
                            "catalogo.\nAprire un catalogo ricevuto da una fonte sicura, oppure "
                            "eliminarli con uno strumento per i database SQLite.");
}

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

QString openingColumnsProblem(orv::db::Database& db)
{
    // Read by the opening itself (the department tree, the language names); no upgrade adds them
    // to a table that has lost them. `lingue` is made whole when it is missing altogether.
    struct Table {
        const char* name;
        bool always;
        std::initializer_list<const char*> columns;
    };
    static const Table read[] = {
        {"categorie", true, {"titolo"}},
        {"lingue", false, {"lingua1", "lingua2", "lingua3", "lingua4"}},
    };
    for (const Table& t : read) {
        const QString table = QString::fromLatin1(t.name);
        const QList<orv::db::ColumnInfo> columns = db.columns(table);
        if (columns.isEmpty() && !t.always)
            continue;
        for (const char* wanted : t.columns) {
            const QString name = QString::fromLatin1(wanted);
            if (std::none_of(columns.begin(), columns.end(), [&](const orv::db::ColumnInfo& c) {
                    return c.name.compare(name, Qt::CaseInsensitive) == 0;
                }))
                return QStringLiteral("alla tabella ") + quoted(table) + QStringLiteral(" manca la colonna ")
                       + quoted(name);
        }
    }
    return {};
}

void checkCatalogue(orv::db::Database& db)
{
    const QString problem = catalogueProblem(db);
    if (!problem.isEmpty())
        throw CatalogueRefused(refusedFile(db.path(), QStringLiteral("non è un catalogo di Brenvalo: ")
                                                          + problem + u'.'));
    const QString missing = openingColumnsProblem(db);
    if (!missing.isEmpty())
        throw CatalogueRefused(refusedFile(
            db.path(), QStringLiteral("non può essere letto: ") + missing
                           + QStringLiteral(", che Brenvalo legge all'apertura.\nIl catalogo è danneggiato, "
                                            "oppure è stato creato da una versione di Brenvalo che questa non "
                                            "conosce o modificato con un altro programma. Il catalogo non è "
                                            "stato modificato: aprirne una copia integra.")));
    try {
        orderEveryColumn(db);
        db.quickCheck();
    } catch (const orv::db::Error& e) {
        const QString collation = unknownCollation(e);
        if (collation.isEmpty())
            throw;
        throw CatalogueRefused(refusedFile(
            db.path(),
            QStringLiteral("ordina i testi secondo un criterio (\"collation\") ") + quoted(collation)
                + QStringLiteral(" che Brenvalo non conosce: il catalogo è stato creato o modificato "
                                 "con un altro programma, o con un'altra versione di Brenvalo.\n"
                                 "Il catalogo non è stato modificato. Aprire una copia del catalogo "
                                 "fatta con Brenvalo, oppure ricreare le tabelle e gli indici con "
                                 "l'ordinamento NOCASE o BINARY con uno strumento per i database "
                                 "SQLite.")));
    }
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
    // The catalogue's other databases come with it and are written later (the upload writes
    // bvftp.mdb, the upgrades the scratch databases). Each is looked into now: read-only first; a
    // journal beside it (a hot one, or junk) keeps a read-only opening out, and then the file is
    // opened as the program opens it to write, which rolls the journal back before anything is
    // read, and checked after that. A file that cannot be looked into at all is refused: skipped,
    // whatever it holds would run at the first write.
    for (const char* name : {"source.new", "asp.new", "bvftp.mdb"}) {
        const QString other = orv::fs::findPath(folder, QString::fromLatin1(name));
        if (other.isEmpty())
            continue;
        const QFileInfo info(other);
        if (info.isSymLink())
            throw CatalogueRefused(refusedFile(
                other, QStringLiteral("è un collegamento a ") + QDir::toNativeSeparators(info.symLinkTarget())
                           + QStringLiteral(": Brenvalo non scrive i suoi dati in file fuori dalla "
                                            "cartella del catalogo.\nSostituire il collegamento con il "
                                            "file vero (o eliminarlo) e riaprire il catalogo.")));
        if (!info.isFile())
            continue;  // a folder or a device: nobody opens it as a database
        orv::db::Database db;
        try {
            try {
                db.open(other, orv::db::OpenMode::ReadOnly);
            } catch (const orv::db::Error&) {
                db.open(other, orv::db::OpenMode::Shared);
            }
            const QString problem = foreignSchemaProblem(db);
            if (!problem.isEmpty())
                throw CatalogueRefused(refusedFile(other, problem));
        } catch (const CatalogueRefused&) {
            throw;
        } catch (const orv::db::Error& e) {
            throw CatalogueRefused(refusedFile(other, unreadableText(QString::fromLatin1(name), e)));
        }
    }
}

}  // namespace orv::store
