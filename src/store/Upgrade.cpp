#include "store/Upgrade.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogueCheck.h"
#include "store/CopiaCartella.h"
#include "store/DataVersion.h"
#include "store/EmptyCatalogue.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <exception>

namespace orv::store {

namespace {

using orv::db::ColumnInfo;
using orv::db::Database;
using orv::db::OpenMode;
using orv::db::Transaction;

// Declared types of the columns the upgrades create, as the shipped schema writes them.
const QString kBoolean = QStringLiteral("BOOLEAN");
const QString kInteger = QStringLiteral("SMALLINT");
const QString kSingle = QStringLiteral("FLOAT");
const QString kMemo = QStringLiteral("TEXT");

const QString kConfirmationText =
    QStringLiteral("Grazie per la vostra richiesta di informazioni!\r\n"
                   "Sarete ricontattati al pi\u00f9 presto dal nostro staff.\r\n\r\n");

// The condition naming the first row of a one-row table.
const QString kFirstRow = QStringLiteral("rowid = (SELECT MIN(rowid) FROM %1)");

// One upgrade run on an open database: each step inside a savepoint of the run's transaction, so a
// failing step leaves nothing half done and the run goes on. Column lists are read once per table.
class Run {
public:
    explicit Run(Database& db) : db_(db) {}

    // Runs step inside a savepoint; false (step undone) when it threw.
    template <class F>
    bool step(F&& f)
    {
        try {
            Transaction tx(db_);
            f();
            tx.commit();
            return true;
        } catch (const std::exception&) {
            failed_ = true;
            return false;
        }
    }

    bool hasTable(const QString& table) { return columnsOf(table) != nullptr; }

    const ColumnInfo* column(const QString& table, const QString& column)
    {
        const auto* cols = columnsOf(table);
        if (!cols)
            return nullptr;
        const auto it = cols->constFind(column.toLower());
        return it == cols->constEnd() ? nullptr : &*it;
    }

    // Adds the column unless it exists. True when this run created it; false when it was there or
    // could not be added (a missing table, a failure), which is what the old creation marks told.
    bool addColumn(const QString& table, const QString& name, const QString& declaredType,
                   const QVariant& defaultValue = {}, bool notNull = false)
    {
        if (!hasTable(table) || column(table, name))
            return false;
        return step([&] {
            db_.addColumnIfMissing(table, name, declaredType, defaultValue, notNull);
            const bool hasDefault = defaultValue.isValid() && !defaultValue.isNull();
            ColumnInfo ci;
            ci.name = name;
            ci.declaredType = declaredType;
            ci.notNull = notNull && hasDefault;
            ci.defaultValue = hasDefault ? defaultValue : QVariant();
            cache_[table.toLower()]->insert(name.toLower(), ci);
        });
    }

    // The copies "_l2".."_l4" of a per-language column, declared as the column is (type, default,
    // not-null). Copies that exist keep their declaration; nothing is made for a missing column.
    void addLanguageCopies(const QString& table, const QString& name)
    {
        const ColumnInfo* plain = column(table, name);
        if (!plain)
            return;
        const ColumnInfo c = *plain;
        for (int n = 2; n <= orv::db::MaxLanguages; ++n)
            addColumn(table, name + orv::db::languageSuffix(n), c.declaredType, c.defaultValue,
                      c.notNull);
    }

    int exec(const QString& sql, const QVariantList& params = {}) { return db_.exec(sql, params); }
    Database& db() { return db_; }
    bool failed() const { return failed_; }

private:
    using Columns = QHash<QString, ColumnInfo>;  // lower-case name -> column

    const Columns* columnsOf(const QString& table)
    {
        const QString key = table.toLower();
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            std::shared_ptr<Columns> cols;
            try {
                const QList<ColumnInfo> list = db_.columns(table);
                if (!list.isEmpty()) {
                    cols = std::make_shared<Columns>();
                    for (const ColumnInfo& c : list)
                        cols->insert(c.name.toLower(), c);
                }
            } catch (const std::exception&) {
            }
            it = cache_.insert(key, cols);
        }
        return it->get();
    }

    Database& db_;
    QHash<QString, std::shared_ptr<Columns>> cache_;
    bool failed_ = false;
};

int userVersion(Database& db)
{
    return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void setUserVersion(Database& db)
{
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
}

// ---- scratch page databases ------------------------------------------------------------------

// The page columns that later formats added to `categoria` of source.new and asp.new.
const QStringList& scratchColumns()
{
    static const QStringList cols{
        QStringLiteral("vetrina"),          QStringLiteral("search_maxart"),
        QStringLiteral("java_iva_spese"),   QStringLiteral("java_aliquotaspese"),
        QStringLiteral("IDlingua"),         QStringLiteral("lingua1"),
        QStringLiteral("lingua2"),          QStringLiteral("lingua3"),
        QStringLiteral("lingua4"),          QStringLiteral("testo_email"),
        QStringLiteral("perl_testo_email"), QStringLiteral("metodo_pagamento"),
        QStringLiteral("testo_contrassegno"), QStringLiteral("testo_anticipato")};
    return cols;
}

// The article columns that later formats added to `articoli` of source.new and asp.new: the
// cart's data.
const QStringList& scratchArticleColumns()
{
    static const QStringList cols{
        QStringLiteral("cart_dati_articolo"), QStringLiteral("cart_dati_opzione1"),
        QStringLiteral("cart_dati_opzione2"), QStringLiteral("cart_dati_opzione3")};
    return cols;
}

// Brings one scratch database up to date; a missing or unreadable file is left alone.
void upgradeScratch(const QString& path)
{
    try {
        Database db;
        db.open(path, OpenMode::Shared);
        // Never written while it holds what the program does not make (the opening refuses it).
        if (!foreignSchemaProblem(db).isEmpty())
            return;
        Transaction tx(db);
        Run run(db);
        // Like every column of the shipped scratch databases: text, empty unless written. A
        // column is added whenever it is missing, whatever the version says.
        for (const QString& c : scratchColumns())
            run.addColumn(QStringLiteral("categoria"), c, kMemo, QStringLiteral(""));
        for (const QString& c : scratchArticleColumns())
            run.addColumn(QStringLiteral("articoli"), c, kMemo, QStringLiteral(""));
        if (!run.failed() && userVersion(db) < kSchemaVersion)
            setUserVersion(db);
        tx.commit();
    } catch (const std::exception&) {
    }
}

// ---- catalog.mdb -----------------------------------------------------------------------------

// Renumbers ordinamento from 100 in steps of 5 over the whole table in the given order, ties by
// rowid (creation order), NULLs first. Only rows whose number changes are written: the numbers
// come from the sort keys alone (an index on them answers it), and the writes go in rowid order.
void renumber(Database& db, const QString& table, const QString& order)
{
    db.exec(QStringLiteral("UPDATE %1 SET ordinamento = r.n FROM "
                           "(SELECT k, n FROM (SELECT rowid AS k, ordinamento AS o, "
                           "95 + 5 * ROW_NUMBER() OVER (ORDER BY %2, rowid) AS n FROM %1) "
                           "WHERE o IS NOT n ORDER BY k) AS r "
                           "WHERE %1.rowid = r.k")
                .arg(table, order));
}

// The marks of the columns whose fill depends on whether this run created them.
struct Created {
    QHash<QString, bool> settings;  // generale columns of the first stage
    bool ivaspese = false;
    bool testoEmail = false;
    bool affiancati = false;
};

// Columns of later formats that the first stage adds, with their types and defaults.
void addFirstStageColumns(Run& run, Created& created)
{
    const QString articoli = QStringLiteral("articoli");
    const QString clip = QStringLiteral("cliparticoli");
    for (const char* flag : {"popup", "fuoricatalogo", "inelenco"}) {
        const QString name = QString::fromLatin1(flag);
        // No default: the articles that exist read NULL, which counts as False.
        run.addColumn(articoli, name, kBoolean);
        // The clipboard keeps its flags as the numbers -1 and 0.
        run.addColumn(clip, name, kSingle);
    }
    for (const char* t : {"categorie", "clipcategorie", "generale"})
        run.addColumn(QString::fromLatin1(t), QStringLiteral("sconto"), kSingle, 0.0);

    struct Col {
        const char* name;
        const QString& type;
        QVariant dflt;
    };
    const Col settings[] = {
        {"vis_offerta", kBoolean, 1},       {"vis_sconto", kBoolean, 1},
        {"vis_percrep", kBoolean, 0},       {"usa_cambio", kBoolean, 1},
        {"colonnevetrina", kMemo, QStringLiteral("3")},
        {"searchusesCGI", kBoolean, 1},     {"nodiff", kBoolean, 1},
        {"vetalign", kMemo, QStringLiteral("center")},
        {"vetsize", kInteger, 2},           {"vetopzioni", kInteger, 9},
        {"ricartperpag", kMemo, QVariant()},
    };
    for (const Col& c : settings) {
        const QString name = QString::fromLatin1(c.name);
        created.settings.insert(name,
                                run.addColumn(QStringLiteral("generale"), name, c.type, c.dflt));
    }
    created.ivaspese =
        run.addColumn(QStringLiteral("pagamento"), QStringLiteral("ivaspese"), kMemo,
                      QStringLiteral("0"));
}

void addSecondStageColumns(Run& run, Created& created)
{
    const QString generale = QStringLiteral("generale");
    created.testoEmail = run.addColumn(generale, QStringLiteral("testo_email"), kMemo);
    for (const char* c : {"contrassegno", "testo_risposta", "anticipato"})
        run.addColumn(generale, QString::fromLatin1(c), kMemo);
    created.affiancati = run.addColumn(generale, QStringLiteral("affiancati"), kInteger);
    run.addColumn(generale, QStringLiteral("versione"), kInteger);
    run.addColumn(generale, QStringLiteral("personaltags"), kBoolean);
    run.addColumn(QStringLiteral("pagamento"), QStringLiteral("alfabetico"), kBoolean);
    run.addColumn(generale, QStringLiteral("vetalignstyle"), kMemo);

    for (const QString& table : orv::db::languageTables())
        for (const QString& column : orv::db::languageColumns(table))
            run.addLanguageCopies(table, column);

    if (!run.hasTable(QStringLiteral("lingue")))
        run.step([&] {
            run.exec(QStringLiteral("CREATE TABLE lingue (lingua1 TEXT(50), lingua2 TEXT(50), "
                                    "lingua3 TEXT(50), lingua4 TEXT(50))"));
        });
}

// Strips the leading "/" of the remote folders of catalogues older than format 206.
void stripRemoteFolders(Run& run)
{
    run.step([&] {
        const auto r = run.db().query(
            QStringLiteral("SELECT rowid, versione, folderFTP, folderCGI FROM generale "
                           "ORDER BY rowid LIMIT 1"));
        if (r.rows.isEmpty())
            return;
        bool ok = false;
        const int format = r.rows[0][1].toInt(&ok);
        if (ok && format >= kCatalogFormat)
            return;
        for (int i = 2; i <= 3; ++i) {
            QString value = r.rows[0][i].toString();
            if (!value.startsWith(QLatin1Char('/')))
                continue;
            while (value.startsWith(QLatin1Char('/')))
                value.remove(0, 1);
            run.exec(QStringLiteral("UPDATE generale SET %1 = ? WHERE rowid = ?")
                         .arg(r.columns[i]),
                     {value, r.rows[0][0]});
        }
    });
}

// Script addresses derived from a secure site address before the scheme was kept: "http://"
// was put before "https://", and the shop's forms posted nowhere. The site code in their names
// is the same either way.
void mendSecureScriptAddresses(Run& run)
{
    for (const char* column : {"CGIsearch", "CGIordine"})
        run.step([&] {
            run.exec(QStringLiteral("UPDATE generale SET %1 = 'https://' || substr(%1, 16) "
                                    "WHERE lower(substr(%1, 1, 15)) = 'http://https://'")
                         .arg(QLatin1String(column)));
        });
}

// Fills the empty settings values (every row) and the first payment row.
void fillFirstStage(Run& run, const Created& created)
{
    run.step([&] { run.exec(QStringLiteral("UPDATE generale SET sconto = 0 WHERE sconto IS NULL")); });
    struct Fill {
        const char* name;
        QVariant value;
    };
    const Fill fills[] = {
        {"vis_offerta", 1},       {"vis_sconto", 1},       {"vis_percrep", 0},
        {"usa_cambio", 1},        {"colonnevetrina", QStringLiteral("3")},
        {"nodiff", 1},            {"vetalign", QStringLiteral("center")},
        {"vetsize", 2},           {"vetopzioni", 9},
        {"ricartperpag", QStringLiteral("20")},
    };
    for (const Fill& f : fills) {
        const QString name = QString::fromLatin1(f.name);
        run.step([&] {
            run.exec(QStringLiteral("UPDATE generale SET %1 = ?1 WHERE (?2 AND %1 IS NOT ?1) "
                                    "OR %1 IS NULL")
                         .arg(name),
                     {f.value, created.settings.value(name)});
        });
    }
    run.step([&] {
        run.exec(QStringLiteral(
                     "UPDATE generale SET "
                     "searchusesCGI = CASE WHEN COALESCE(serverNT, 0) <> 0 THEN 0 ELSE 1 END, "
                     "CGIsearch = CASE WHEN COALESCE(serverNT, 0) <> 0 THEN 'bvsearch.asp' "
                     "ELSE CGIsearch END "
                     "WHERE searchusesCGI IS NULL OR ?1"),
                 {created.settings.value(QStringLiteral("searchusesCGI"))});
    });
    run.step([&] {
        run.exec(QStringLiteral("UPDATE pagamento SET ivaspese = '0' WHERE %1 "
                                "AND (ivaspese IS NULL OR (?1 AND ivaspese IS NOT '0'))")
                     .arg(kFirstRow.arg(QStringLiteral("pagamento"))),
                 {created.ivaspese});
    });
}

// The values of the second stage: the built-in variant set's names, the language row, the format
// number and the first values of the settings columns this run created.
void fillSecondStage(Run& run, const Created& created)
{
    run.step([&] {
        run.exec(QStringLiteral("UPDATE opzioni SET nome_l2 = ?1, nome_l3 = ?1, nome_l4 = ?1 "
                                "WHERE ID = 1 AND (nome_l2 IS NOT ?1 OR nome_l3 IS NOT ?1 "
                                "OR nome_l4 IS NOT ?1)"),
                 {QStringLiteral("(nessuna)")});
    });
    run.step([&] {
        run.exec(QStringLiteral("INSERT INTO lingue (lingua1, lingua2, lingua3, lingua4) "
                                "SELECT 'Italiano', '', '', '' "
                                "WHERE NOT EXISTS (SELECT 1 FROM lingue)"));
    });
    const QString first = kFirstRow.arg(QStringLiteral("generale"));
    run.step([&] {
        run.exec(QStringLiteral("UPDATE generale SET versione = ?1 WHERE %1 AND versione IS NOT ?1")
                     .arg(first),
                 {kCatalogFormat});
    });
    run.step([&] {
        run.exec(QStringLiteral("UPDATE generale SET vetalignstyle = '' "
                                "WHERE %1 AND vetalignstyle IS NULL")
                     .arg(first));
    });
    if (created.testoEmail)
        run.step([&] {
            run.exec(QStringLiteral("UPDATE generale SET testo_email = ? || COALESCE(firma_email, '') "
                                    "WHERE %1")
                         .arg(first),
                     {kConfirmationText});
        });
    if (created.affiancati)
        run.step([&] {
            run.exec(QStringLiteral("UPDATE generale SET affiancati = 1 WHERE %1").arg(first));
        });
}

// Steps of both stages on the catalogue, in one transaction. Every step runs every time: a
// column that is there costs a look-up in the table's column list, and one that is missing is
// added even when the catalogue's version says it is current.
void upgradeCatalogue(Database& db, bool firstStage)
{
    Transaction tx(db);
    Run run(db);
    const bool current = userVersion(db) >= kSchemaVersion;
    Created created;
    if (firstStage) {
        // One savepoint for both tables: a failure keeps the old order everywhere.
        run.step([&] {
            renumber(db, QStringLiteral("articoli"), QStringLiteral("catID, ordinamento"));
            renumber(db, QStringLiteral("categorie"), QStringLiteral("livello, ordinamento"));
        });
        stripRemoteFolders(run);
        mendSecureScriptAddresses(run);
        addFirstStageColumns(run, created);
        fillFirstStage(run, created);
    }
    addSecondStageColumns(run, created);
    fillSecondStage(run, created);
    // After every column is there: the triggers watch them all.
    run.step([&] { keepDataVersion(db); });
    // Our version is written only after a complete first and second stage.
    if (firstStage && !current && !run.failed())
        run.step([&] { setUserVersion(db); });
    tx.commit();
}

// Fills the catalogue's `code` folder from the program's when it holds no ordinary file; the
// program's top-level scripts are not copied as the catalogue's own.
void fillCodeFolder(const QString& folder)
{
    const QString code = QDir(folder).filePath(QStringLiteral("code"));
    // A link counts as a file here: filling around it would remove it with the copied scripts,
    // and the build would then use the program's script without naming the link.
    if (!orv::fs::names(code, orv::fs::Filter::Files, {}, orv::fs::Links::Follow).isEmpty())
        return;
    QDir().mkpath(code);
    CopiaCartella(QDir(orv::sys::programFolder()).filePath(QStringLiteral("code")), code);
    for (const char* pattern : {"*.js", "*.pl", "*.asp"})
        for (const QString& name :
             orv::fs::names(code, orv::fs::Filter::Files, QString::fromLatin1(pattern)))
            QFile::remove(QDir(code).filePath(name));
}

QString pathIn(const QString& folder, const char* name)
{
    return QDir(folder).filePath(QString::fromLatin1(name));
}

// Opens the folder's catalog.mdb shared; false, with nothing written anywhere, when it cannot be
// opened or is not a catalogue (an SQLite file of something else must not gain our tables).
bool openCatalogue(Database& db, const QString& folder)
{
    try {
        db.open(catalogueDatabasePath(folder), OpenMode::Shared);
        if (isCatalogue(db))
            return true;
    } catch (const std::exception&) {
    }
    db.close();
    return false;  // the caller's exclusive open reports it
}

}  // namespace

void AggiornaDatabase(const QString& folder)
{
    Database db;
    if (!openCatalogue(db, folder))
        return;
    try {
        upgradeCatalogue(db, true);
    } catch (const std::exception&) {
    }
    db.close();
    upgradeScratch(pathIn(folder, "source.new"));
    upgradeScratch(pathIn(folder, "asp.new"));
    fillCodeFolder(folder);
}

void AggiornaDBLingue(const QString& folder)
{
    Database db;
    if (!openCatalogue(db, folder))
        return;
    upgradeScratch(pathIn(folder, "asp.new"));
    upgradeScratch(pathIn(folder, "source.new"));
    try {
        upgradeCatalogue(db, false);
    } catch (const std::exception&) {
    }
}

}  // namespace orv::store
