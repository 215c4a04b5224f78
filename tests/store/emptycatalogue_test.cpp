/*
 * Tests of ensureEmptyCatalogue and isEmptyCatalogueComplete, which build the template catalogue
 * folder `new` under a program folder from the shipped SQL files. Each test gets a fresh TestEnv
 * in init and drops it in cleanup, so every case starts from an empty home. The local Db class
 * reaches a database file directly through SQLite to read rows, run statements and list a table's
 * columns, apart from the program's own database layer. expand and withCopies turn compact column
 * specs into full name lists. The cases cover building once, rebuilding a damaged folder, failures
 * that must leave nothing half made, the schema, starting rows and defaults.
 */
#include "store/EmptyCatalogue.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtTest>

#include <sqlite3.h>

using namespace orv::store;

namespace {

const QString kSqlFolder = QStringLiteral(ORV_SOURCE_DATA_DIR "/new");

// A read-only look into one database file.
class Db {
public:
    // Opens an existing file only, since SQLITE_OPEN_CREATE is not passed; any failure to open
    // aborts the whole run with qFatal rather than failing one test.
    explicit Db(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE,
                            nullptr)
            != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
    }
    // The handle closes when the Db goes out of scope, so a temporary Db(path).exec(...) opens,
    // writes and closes in one statement.
    ~Db() { sqlite3_close(db_); }

    // Every row of a query, each value as text ("<NULL>" for a null).
    QList<QStringList> rows(const QString& sql) const
    {
        QList<QStringList> out;
        sqlite3_stmt* st = nullptr;
        // Only the first statement in sql is prepared, because the tail pointer is discarded; a
        // statement that fails to prepare aborts the run.
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(db_));
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // A null is shown as "<NULL>" so it stays distinct from an empty string; the
                // lingue and password checks below rely on this.
                if (sqlite3_column_type(st, i) == SQLITE_NULL)
                    row << QStringLiteral("<NULL>");
                else
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }
    QString value(const QString& sql) const
    {
        const auto r = rows(sql);
        // Gives "<no row>" when the query returns nothing, otherwise the first column of the first
        // row.
        return r.isEmpty() ? QStringLiteral("<no row>") : r.first().value(0);
    }
    void exec(const QString& sql)
    {
        char* message = nullptr;
        // sqlite3_exec runs every statement in sql in turn, unlike rows, which prepares only the
        // first one.
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), message);
    }
    QSet<QString> columns(const QString& table) const
    {
        QSet<QString> names;
        for (const QStringList& r : rows("PRAGMA table_info(" + table + ")"))
            names << r.value(1);
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};

// "a b c{1..3}" style lists: a name with {m..n} stands for the names with m to n.
QStringList expand(const QString& spec)
{
    QStringList out;
    // Captures a name, the first and last numbers, and an optional suffix: "opzione{1..3}" gives
    // opzione1, opzione2, opzione3, and "a{0..1}b" gives a0b, a1b.
    const QRegularExpression range(QStringLiteral("^(\\w+)\\{(\\d+)\\.\\.(\\d+)\\}(\\w*)$"));
    for (const QString& word : spec.split(' ', Qt::SkipEmptyParts)) {
        const auto m = range.match(word);
        if (!m.hasMatch()) {
            out << word;
            continue;
        }
        // If the first number is greater than the second, the word adds no names.
        for (int i = m.captured(2).toInt(); i <= m.captured(3).toInt(); ++i)
            out << m.captured(1) + QString::number(i) + m.captured(4);
    }
    return out;
}

// Each name is followed by its _l2, _l3 and _l4 copies: "titolo" gives titolo, titolo_l2,
// titolo_l3, titolo_l4, while the first language keeps the bare name.
QStringList withCopies(const QString& perLanguage)
{
    QStringList out;
    for (const QString& c : expand(perLanguage))
        out << c << c + "_l2" << c + "_l3" << c + "_l4";
    return out;
}

QStringList dirEntries(const QString& folder)
{
    // Hidden entries are included so they also count against an expected listing, and sorting by
    // name keeps comparisons in a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

void copySql(const QString& to)
{
    QDir().mkpath(to);
    // A failed copy marks the test as failed, but QVERIFY only returns from copySql, so the caller
    // carries on.
    for (const QString& f : QStringList{"catalog.sql", "bvftp.sql", "source.sql"})
        QVERIFY(QFile::copy(kSqlFolder + "/" + f, to + "/" + f));
}

}  // namespace

class EmptyCatalogueTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        env_ = std::make_unique<TestEnv>();
        QVERIFY(QDir().mkpath(env_->home()));
        // The path where `new` is expected to be built; it is not created here.
        newFolder_ = env_->home() + "/new";
    }
    void cleanup() { env_.reset(); }

    void madeOnceAndComplete()
    {
        QString error;
        QVERIFY2(ensureEmptyCatalogue(env_->home(), kSqlFolder, &error), qPrintable(error));
        QCOMPARE(dirEntries(env_->home()), QStringList{"new"});  // nothing left beside it
        // This is the full expected content: four database files (the two .mdb and the two .new)
        // and three folders.
        QCOMPARE(dirEntries(newFolder_),
                 (QStringList{"asp.new", "bvftp.mdb", "catalog.mdb", "online", "scripts",
                              "source.new", "work"}));
        QVERIFY(isEmptyCatalogueComplete(newFolder_));
        // Every database file carries kSchemaVersion in user_version, which the completeness check
        // can compare.
        for (const QString& f : QStringList{"catalog.mdb", "bvftp.mdb", "source.new", "asp.new"})
            QCOMPARE(Db(newFolder_ + "/" + f).value("PRAGMA user_version"),
                     QString::number(kSchemaVersion));

        // A complete `new` is left as it is.
        Db(newFolder_ + "/catalog.mdb").exec("UPDATE lingue SET lingua2 = 'segno'");
        // The changed lingua2 survives this call, which shows the complete folder was not rebuilt.
        QVERIFY(ensureEmptyCatalogue(env_->home(), kSqlFolder, &error));
        QCOMPARE(Db(newFolder_ + "/catalog.mdb").value("SELECT lingua2 FROM lingue"),
                 QStringLiteral("segno"));
    }

    void incompleteFolderIsRemade_data()
    {
        QTest::addColumn<QString>("damage");
        // Each damage is "action:path": rmdir a folder, rm a file, garble by overwriting with
        // text, or otherwise reset user_version to 0 to look like an older schema.
        QTest::newRow("no scripts folder") << "rmdir:scripts";
        QTest::newRow("no asp.new") << "rm:asp.new";
        QTest::newRow("catalogue not a database") << "garble:catalog.mdb";
        QTest::newRow("older schema") << "version:source.new";
    }
    void incompleteFolderIsRemade()
    {
        QFETCH(QString, damage);
        QVERIFY(ensureEmptyCatalogue(env_->home(), kSqlFolder));
        const QString what = damage.section(':', 0, 0);
        const QString path = newFolder_ + "/" + damage.section(':', 1);
        if (what == "rmdir")
            QVERIFY(QDir().rmdir(path));
        else if (what == "rm")
            QVERIFY(QFile::remove(path));
        else if (what == "garble") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Overwriting the file leaves no valid SQLite header, so the completeness check must
            // reject it.
            f.write("not a database at all, just some bytes that fill the header");
        } else {
            Db(path).exec("PRAGMA user_version = 0");
        }
        QVERIFY(!isEmptyCatalogueComplete(newFolder_));

        QString error;
        QVERIFY2(ensureEmptyCatalogue(env_->home(), kSqlFolder, &error), qPrintable(error));
        QVERIFY(isEmptyCatalogueComplete(newFolder_));
        // After the rebuild, only `new` remains in home, with nothing left over from the replaced
        // folder.
        QCOMPARE(dirEntries(env_->home()), QStringList{"new"});
    }

    void schemaShippedInsideNew()
    {
        // The program folder's fill may have put the shipped SQL files into `new` itself.
        copySql(newFolder_);
        QString error;
        // The SQL source folder is `new` itself: the build must still succeed and end complete,
        // even though its sources sat inside the folder being built.
        QVERIFY2(ensureEmptyCatalogue(env_->home(), newFolder_, &error), qPrintable(error));
        QVERIFY(isEmptyCatalogueComplete(newFolder_));
        QCOMPARE(dirEntries(env_->home()), QStringList{"new"});
    }

    void failureLeavesNoHalfMadeFolder()
    {
        // A broken schema file stops the build after the first databases were made.
        const QString sql = env_->root() + "/sql";
        copySql(sql);
        QFile broken(sql + "/source.sql");
        QVERIFY(broken.open(QIODevice::Append));
        broken.write("\nCREATE TABLE categoria (x TEXT);\n");  // already there: fails
        broken.close();

        QString error;
        // The failure comes back as a message that names the failing file, and home is left with
        // no entries at all.
        QVERIFY(!ensureEmptyCatalogue(env_->home(), sql, &error));
        QVERIFY(error.startsWith("Impossibile"));
        QVERIFY(error.contains("source.sql"));
        QVERIFY(dirEntries(env_->home()).isEmpty());

        // An incomplete `new` that cannot be replaced stays as it was.
        QVERIFY(QDir().mkpath(newFolder_ + "/work"));
        QVERIFY(!ensureEmptyCatalogue(env_->home(), sql, &error));
        QCOMPARE(dirEntries(env_->home()), QStringList{"new"});
        QCOMPARE(dirEntries(newFolder_), QStringList{"work"});

        // A missing schema file is a failure too.
        QVERIFY(QFile::remove(sql + "/source.sql"));
        // A missing source.sql also fails, and the message names that file.
        QVERIFY(!ensureEmptyCatalogue(env_->home(), sql, &error));
        QVERIFY(error.contains("source.sql"));
    }

    void unwritableProgramFolder()
    {
        // A program folder that is a file cannot receive anything, whoever runs the test.
        const QString blocked = env_->root() + "/blocked";
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QString error;
        // A file in place of the program folder fails with a message, and no `new` is made under
        // that path.
        QVERIFY(!ensureEmptyCatalogue(blocked, kSqlFolder, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(blocked + "/new"));

        // And a folder without write permission, where permissions apply.
        QFile::setPermissions(env_->home(), QFile::ReadOwner | QFile::ExeOwner);
        const bool enforced = !QFileInfo(env_->home()).isWritable();
        const bool made = ensureEmptyCatalogue(env_->home(), kSqlFolder, &error);
        QFile::setPermissions(env_->home(), QFile::ReadOwner | QFile::WriteOwner
                                                | QFile::ExeOwner);
        if (enforced) {
            QVERIFY(!made);
            QVERIFY(dirEntries(env_->home()).isEmpty());
        }
    }

    void tablesAndColumns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");

        // Compact specs for expand; articoliL and categorieL hold the per-language columns, which
        // also get _l2 to _l4 copies.
        const QString articoli =
            "ID catID ordinamento codice link prezzo offertaprezzo offerta novita linkesterno peso "
            "immagine{0..2} imgX{0..2} imgY{0..2} opzione{1..3} popup inelenco fuoricatalogo";
        const QString articoliL = "titolo sottotitolo descrizione note giacenza";
        const QString categorie =
            "ID contatore pagina genitore livello ordinamento hafigli template maxarticoli iva "
            "sconto immagine0 imgX0 imgY0";
        const QString categorieL = "titolo descrizione note immagine1 imgX1 imgY1";

        QTest::newRow("categorie") << "catalog.mdb" << "categorie"
                                   << expand(categorie) + withCopies(categorieL);
        QTest::newRow("articoli") << "catalog.mdb" << "articoli"
                                  << expand(articoli) + withCopies(articoliL);
        QTest::newRow("generale")
            << "catalog.mdb" << "generale"
            << expand("versione immagine0 imgX0 imgY0 immagine1 imgX1 imgY1 template valuta1 "
                      "valuta2 cambio usa_cambio decimali1 decimali2 notazione ivacompresa sconto "
                      "minimo affiancati elenco_foto elenco_codice elenco_titolo livelliaperti "
                      "vis_offerta vis_sconto vis_percrep nodiff personaltags colonnevetrina "
                      "vetalign vetalignstyle vetsize vetopzioni searchusesCGI ricartperpag "
                      "operatorericerca ricercaparole URL cartella cartellaCGI CGIsearch "
                      "CGIordine siteonline sitescript serverNT perl sendmail hostname username "
                      "password folderFTP folderCGI email email_ordini firma_email merchantid "
                      "codincart")
                   + withCopies("titolo home1 home2 condizioni recesso datipers testo1 testo2 "
                                "keywords content testo_email testo_risposta contrassegno "
                                "anticipato");
        QTest::newRow("pagamento")
            << "catalog.mdb" << "pagamento"
            << expand("ivaspese alfabetico metodo{1..4} attivo{1..4} selezionato paesesel "
                      "imppeso ivaok{1..4} zonasel")
                   + withCopies("nome{1..4}");
        QTest::newRow("opzioni") << "catalog.mdb" << "opzioni"
                                 << expand("ID prezzo{1..15} peso{1..15} selezionato")
                                        + withCopies("nome opzione{1..15}");
        QTest::newRow("lingue") << "catalog.mdb" << "lingue" << expand("lingua{1..4}");
        // cliparticoli repeats the articoli columns, and clipcategorie repeats the categorie
        // columns plus incolla_articoli.
        QTest::newRow("cliparticoli") << "catalog.mdb" << "cliparticoli"
                                      << expand(articoli) + withCopies(articoliL);
        QTest::newRow("clipcategorie") << "catalog.mdb" << "clipcategorie"
                                       << expand(categorie + " incolla_articoli")
                                              + withCopies(categorieL);
        QTest::newRow("file") << "bvftp.mdb" << "file" << expand("nome data peso");

        // page and rows list the tag columns of categoria and articoli; source.new and asp.new are
        // given the same two lists.
        const QStringList page = expand(
            "sottopagine titolo note descrizione lingua{1..4} immagine search_maxart vetrina "
            "elenco reparti repartimenu home1 home2 condizioni recesso datipers testo1 testo2 "
            "paesi pagamento java_zona java_aliquotaspese java_minimo CGIsearch CGIordine email "
            "username password negozio java_valuta email_ordini perl_path java_ivacompresa "
            "merchantid urlback urldone thankyou testo_contrassegno testo_anticipato foldercgi "
            "perl_sendmail perl_shopURL perl_shopname perl_email valuta perl_mailend firma "
            "testo_email perl_testo_email java_search java_daticliente java_ANDORsearch "
            "java_sepsearch java_carrello IDnegozio IDlingua ric_pagina ric_codice ric_titolo "
            "ric_sottotitolo ric_foto logo1 logo2 meta_keywords meta_description colore{0..3} "
            "java_iva_spese metodo_pagamento");
        const QStringList rows = expand(
            "codice titolo cart_articolo sottotitolo immagine{1..3} novita offerta iva listino "
            "cart_prezzo prezzo cart_iva cambio cart_peso descrizione note giacenza opzione1 "
            "cart_opzione1 nomeopzione1 opzione2 cart_opzione2 nomeopzione2 opzione3 "
            "cart_opzione3 nomeopzione3 contatore java_acquista cart_dati_articolo "
            "cart_dati_opzione{1..3}");
        for (const QString& f : QStringList{"source.new", "asp.new"}) {
            QTest::newRow(qPrintable(f + " categoria")) << f << "categoria" << page;
            QTest::newRow(qPrintable(f + " articoli")) << f << "articoli" << rows;
        }
    }
    void tablesAndColumns()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QVERIFY(ensureEmptyCatalogue(env_->home(), kSqlFolder));
        // Missing columns are collected so that one failure names all of them.
        const QSet<QString> have = Db(newFolder_ + "/" + file).columns(table);
        QStringList missing;
        for (const QString& c : columns) {
            if (!have.contains(c))
                missing << c;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(table + " lacks " + missing.join(' ')));
        // Only copies of per-language columns may end in "_l" and one character.
        const QRegularExpression copy(QStringLiteral("_l.$"));
        // For example titolo_l2 passes only when it is listed; any unlisted name ending in "_l"
        // plus one character fails.
        for (const QString& c : have) {
            if (copy.match(c).hasMatch())
                QVERIFY2(columns.contains(c), qPrintable(table + "." + c));
        }
        // The exact count applies only to source.new and asp.new; catalog.mdb tables and bvftp's
        // file table may hold columns beyond those listed.
        if (file != "catalog.mdb" && table != "file")
            QCOMPARE(have.size(), columns.size());  // the page tags are exactly these
    }

    void perLanguageColumnsAndQueries()
    {
        QVERIFY(ensureEmptyCatalogue(env_->home(), kSqlFolder));
        orv::db::Database db;
        // Opened read-only through the program's own database layer, to check the column names
        // that layer computes.
        db.open(newFolder_ + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
        for (const QString& table : orv::db::languageTables()) {
            for (const QString& column : orv::db::languageColumns(table)) {
                for (int language = 1; language <= orv::db::MaxLanguages; ++language) {
                    // physicalColumn gives the stored name for a logical per-language column and
                    // language number; each must exist for languages 1 to MaxLanguages.
                    const QString physical = orv::db::physicalColumn(table, column, language);
                    QVERIFY2(db.hasColumn(table, physical), qPrintable(table + "." + physical));
                }
            }
        }
        // The per-language query of every table reads the empty catalogue in every language.
        for (const QString& table :
             QStringList{"articoli", "categorie", "opzioni", "pagamento", "generale"}) {
            for (int language = 1; language <= orv::db::MaxLanguages; ++language) {
                // An empty column list would make the SELECT invalid, so it is checked first.
                const QString list = orv::db::selectColumnList(table, language);
                QVERIFY(!list.isEmpty());
                try {
                    // Running the query on the empty tables shows every listed column exists; a
                    // thrown Error becomes a test failure carrying its message.
                    db.query("SELECT " + list + " FROM " + table);
                } catch (const orv::db::Error& e) {
                    QFAIL(qPrintable(table + ": " + e.message()));
                }
            }
        }
    }

    void startingRows()
    {
        QVERIFY(ensureEmptyCatalogue(env_->home(), kSqlFolder));
        Db db(newFolder_ + "/catalog.mdb");
        // A new catalogue starts with exactly one generale, pagamento and lingue row, and with no
        // categories or articles.
        QCOMPARE(db.value("SELECT count(*) FROM generale"), QStringLiteral("1"));
        QCOMPARE(db.value("SELECT count(*) FROM pagamento"), QStringLiteral("1"));
        QCOMPARE(db.value("SELECT count(*) FROM lingue"), QStringLiteral("1"));
        QCOMPARE(db.value("SELECT count(*) FROM categorie"), QStringLiteral("0"));
        QCOMPARE(db.value("SELECT count(*) FROM articoli"), QStringLiteral("0"));
        // Only the first language is named; the other three are empty strings, not NULL, since Db
        // would show NULL as "<NULL>".
        QCOMPARE(db.rows("SELECT * FROM lingue").first(),
                 (QStringList{"Italiano", "", "", ""}));
        QCOMPARE(db.rows("SELECT ID, nome, nome_l2, nome_l3, nome_l4 FROM opzioni").size(), 1);
        // One opzioni row with ID 1, holding the same placeholder name in all four languages.
        QCOMPARE(db.rows("SELECT ID, nome, nome_l2, nome_l3, nome_l4 FROM opzioni").first(),
                 (QStringList{"1", "(nessuna)", "(nessuna)", "(nessuna)", "(nessuna)"}));
        QCOMPARE(db.value("SELECT ivaspese FROM pagamento"), QStringLiteral("0"));
        // password is stored as empty text rather than NULL, because NULL would read as "<NULL>".
        QCOMPARE(db.value("SELECT password FROM generale"), QString());
        QVERIFY(db.value("SELECT testo_email FROM generale").startsWith("Grazie"));
        // testo_email ends in CRLF pairs, so the stored text keeps Windows line breaks.
        QVERIFY(db.value("SELECT testo_email FROM generale").endsWith("staff.\r\n\r\n"));
    }

    void settingsDefaults_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        // Each pair is a generale column and its expected value as Db reads it back; real values
        // keep one decimal, e.g. sconto reads as "0.0".
        const QList<std::pair<const char*, const char*>> expected = {
            {"versione", "206"},      {"usa_cambio", "0"},      {"vis_offerta", "1"},
            {"vis_sconto", "1"},      {"vis_percrep", "0"},     {"nodiff", "1"},
            {"searchusesCGI", "1"},   {"colonnevetrina", "3"},  {"vetalign", "center"},
            {"vetalignstyle", ""},    {"vetsize", "2"},         {"vetopzioni", "9"},
            {"ricartperpag", "20"},   {"affiancati", "1"},      {"notazione", "0"},
            {"valuta1", "EUR"},       {"decimali1", "1"},       {"livelliaperti", "1"},
            {"template", ""},         {"sconto", "0.0"},        {"cambio", "0.0"},
            {"siteonline", ""},       {"sitescript", ""},       {"operatorericerca", "0"},
            {"cartellaCGI", "cgi-bin"}, {"URL", ""},            {"cartella", ""},
            {"ivacompresa", "1"},
        };
        // The column name also serves as the row tag.
        for (const auto& [column, value] : expected)
            QTest::newRow(column) << column << value;
    }
    void settingsDefaults()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QVERIFY(ensureEmptyCatalogue(env_->home(), kSqlFolder));
        QCOMPARE(Db(newFolder_ + "/catalog.mdb").value("SELECT " + column + " FROM generale"),
                 value);
    }

    void newRowsAreBuildable()
    {
        QVERIFY(ensureEmptyCatalogue(env_->home(), kSqlFolder));
        Db db(newFolder_ + "/catalog.mdb");

        // A department gets its counter from the database as it is added.
        db.exec("INSERT INTO categorie (genitore, livello, ordinamento) VALUES ('###', 1, 100)");
        db.exec("INSERT INTO categorie (genitore, livello, ordinamento) VALUES ('###', 1, 105)");
        // The two inserts get contatore 1 and 2, and each row gets maxarticoli 10, hafigli 0, iva
        // 22.0 and sconto 0.0.
        QCOMPARE(db.rows("SELECT contatore, maxarticoli, hafigli, iva, sconto FROM categorie "
                         "ORDER BY contatore"),
                 (QList<QStringList>{{"1", "10", "0", "22.0", "0.0"},
                                     {"2", "10", "0", "22.0", "0.0"}}));
        // IDs are built from the counter after the insert: contatore 1 gives cat001 and contatore
        // 2 gives cat002.
        db.exec("UPDATE categorie SET ID = 'cat00' || contatore, pagina = 'cat00' || contatore");
        QCOMPARE(db.value("SELECT count(*) FROM categorie WHERE ID = 'CAT001'"),
                 QStringLiteral("1"));  // keys compare without regard to case

        // Only catID and ordinamento are given; the database assigns ID.
        db.exec("INSERT INTO articoli (catID, ordinamento) VALUES ('cat001', 100)");
        const QStringList row =
            db.rows("SELECT ID, prezzo, offertaprezzo, opzione1, opzione2, opzione3, offerta, "
                    "novita, linkesterno, popup, inelenco, fuoricatalogo, peso FROM articoli")
                .first();
        // The first article gets ID 1, the three opzione columns default to 1, the flags to 0, and
        // peso to 0.0.
        QCOMPARE(row, (QStringList{"1", "0", "0", "1", "1", "1", "0", "0", "0", "0", "0", "0",
                                   "0.0"}));
        // Removed keys are not given out again.
        db.exec("DELETE FROM articoli");
        db.exec("INSERT INTO articoli (catID, ordinamento) VALUES ('cat001', 100)");
        // After ID 1 is deleted, the next insert gets 2 rather than reusing 1.
        QCOMPARE(db.value("SELECT ID FROM articoli"), QStringLiteral("2"));
        db.exec("INSERT INTO opzioni (nome) VALUES ('Taglia')");
        // opzioni already holds row 1 from the start, so the added option gets ID 2.
        QCOMPARE(db.value("SELECT max(ID) FROM opzioni"), QStringLiteral("2"));
    }

private:
    // One environment per test, created in init and released in cleanup.
    std::unique_ptr<TestEnv> env_;
    QString newFolder_;
};

QTEST_GUILESS_MAIN(EmptyCatalogueTest)
#include "emptycatalogue_test.moc"
