/*
 * Supplies a BuildContext that a single language step can run against without a whole build. The
 * constructor creates catalog.mdb and source.new from the shipped SQL in a fresh test root, opens
 * the catalogue exclusively for the state, sizes the scratch tables from source.new's columns and
 * points the context at the fixture's own tables, prices and processor. record, with, article and
 * department turn plain maps into the Record rows the steps read. A test then picks a language
 * with language, adds catalogue rows with exec, and reads the upload list last through uploads,
 * which finishes it.
 */
#pragma once
// A build context for the language steps: a catalogue database made from the shipped schema, the
// scratch page tables with the columns of the shipped source.new, folders under a temporary
// root, tag tables, prices and a port that never cancels unless asked.
#include "generator/BuildContext.h"
#include "generator/Make.h"
#include "generator/PageValues.h"
#include "generator/PriceTexts.h"
#include "generator/ScratchPages.h"
#include "generator/TagTexts.h"
#include "platform/db/Database.h"
#include "platform/text/Text.h"
#include "store/CatalogState.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>

#include <memory>

namespace steps {

using namespace orv::generator;

// A catalogue row under plain column names (letter case ignored).
inline Record record(const QVariantMap& values)
{
    // Column indexes are positions in list, taken in the map's own key order; keys are lowercased,
    // so a lookup by "catid" finds "catID".
    auto columns = std::make_shared<Record::Columns>();
    QVariantList list;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns->insert(it.key().toLower(), int(list.size()));
        list << it.value();
    }
    return Record(columns, list);
}

// values over base.
inline QVariantMap with(QVariantMap base, const QVariantMap& values)
{
    // Keys compare exactly: an override "Prezzo" would sit beside "prezzo" instead of replacing
    // it, and record would then lowercase both to one name.
    for (auto it = values.cbegin(); it != values.cend(); ++it) base.insert(it.key(), it.value());
    return base;
}

// An article as a new one is stored, with a code, a title and a price.
inline QVariantMap article(const QVariantMap& values = {})
{
    // A default QVariant is a Null column value, as the tests' own null variables are.
    const QVariant null;
    return with({{"ID", 1},           {"catID", "cat001"},   {"codice", "A1"},
                 {"titolo", "Blu"},   {"sottotitolo", null}, {"descrizione", null},
                 {"note", null},      {"giacenza", null},    {"prezzo", 10.0},
                 {"offertaprezzo", 0.0}, {"offerta", 0},     {"novita", 0},
                 {"link", null},      {"linkesterno", 0},    {"immagine0", null},
                 {"imgX0", null},     {"imgY0", null},       {"immagine1", null},
                 {"imgX1", null},     {"imgY1", null},       {"immagine2", null},
                 {"imgX2", null},     {"imgY2", null},       {"opzione1", 1},
                 {"opzione2", 1},     {"opzione3", 1},       {"popup", 0},
                 {"inelenco", 0},     {"fuoricatalogo", 0}},
                values);
}

// A top department whose ID is the default article's catID, so article() and department() describe
// a matching pair; iva and sconto 0 leave the default price at EUR 10,00.
inline QVariantMap department(const QVariantMap& values = {})
{
    return with({{"ID", "cat001"}, {"pagina", "cat001"}, {"genitore", "###"}, {"livello", 1},
                 {"ordinamento", 100}, {"titolo", "Maglie"}, {"iva", 0.0}, {"sconto", 0.0},
                 {"maxarticoli", 10}},
                values);
}

// A missing or unreadable file reads as the empty string, so a test's comparison fails instead of
// the fixture stopping.
inline QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first and the file is truncated; the result is true only when every
    // byte was written.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class Port : public BuildPort {
public:
    int cancelAfter = -1;  // cancel points passed before Annullato is set; -1 never
    int points = 0;
    // With cancelAfter 2 the first two calls answer false (points 0 and 1) and the third answers
    // true; cancelAfter 0 cancels at the first call; points only counts while cancelling is armed.
    bool cancelRequested() override { return cancelAfter >= 0 && points++ >= cancelAfter; }
    void setProgressRange(float, float) override {}
    void setProgressValue(float) override {}
    void AggiornaProg(int, qint32, qint32, float, qint32, qint32) override {}
    void hide() override {}
};

inline QString sqlText(const char* name)
{
    return readFile(QStringLiteral(ORV_SOURCE_DATA_DIR "/new/") + QLatin1String(name));
}

inline QStringList columnNames(orv::db::Database& db, const QString& table)
{
    QStringList names;
    for (const auto& c : db.columns(table)) names << c.name;
    return names;
}

// Members are built in declaration order, which the code relies on: root reads env, ctx binds
// state, messaggi and port, and processor is made after the tables it is given.
struct Fixture {
    TestEnv env;
    QString root = env.root();
    orv::store::CatalogState state;
    ScriptedMessaggi messaggi;
    Port port;
    ScratchPages scratch;
    TagTable lingua, personal;
    PictureSizes pictures;
    PriceSettings prices;
    BuildContext ctx{state, messaggi, port};
    std::unique_ptr<TemplateProcessor> processor;

    Fixture()
    {
        const QString cat = root + QStringLiteral("/cat");
        for (const char* f : {"/cat/tmp/1", "/cat/tmp/2", "/site", "/scripts", "/template",
                              "/prog/languages"})
            QDir().mkpath(root + QLatin1String(f));

        orv::db::Database::createFromScript(cat + QStringLiteral("/catalog.mdb"), sqlText("catalog.sql"));
        state.dbCatalogo = std::make_unique<orv::db::Database>();
        // Opened exclusively and held by state for the fixture's life: ctx.db is only a pointer
        // into it.
        state.dbCatalogo->open(cat + QStringLiteral("/catalog.mdb"), orv::db::OpenMode::Exclusive);
        ctx.db = state.dbCatalogo.get();

        orv::db::Database::createFromScript(cat + QStringLiteral("/source.new"), sqlText("source.sql"));
        orv::db::Database source;
        source.open(cat + QStringLiteral("/source.new"), orv::db::OpenMode::ReadOnly);
        scratch.categoria = PageTable(columnNames(source, QStringLiteral("categoria")));
        scratch.articoli = PageTable(columnNames(source, QStringLiteral("articoli")));

        state.NumLingue = 2;
        state.NomiLingue[1] = QStringLiteral("Italiano");
        state.NomiLingue[2] = QStringLiteral("Inglese");
        state.SoloFileModificati = true;

        ctx.programFolder = root + QStringLiteral("/prog");
        ctx.templateFolder = root + QStringLiteral("/template");
        ctx.languagesFolder = root + QStringLiteral("/prog/languages");
        ctx.catalogueFolder = cat;
        ctx.siteFolder = root + QStringLiteral("/site");
        ctx.scriptFolder = root + QStringLiteral("/scripts");
        ctx.poolFolder = cat + QStringLiteral("/tmp/1");
        ctx.poolScriptFolder = cat + QStringLiteral("/tmp/2");
        ctx.scratchPath = cat + QStringLiteral("/source.mdb");

        lingua.openEntry(QStringLiteral("<<4-carrello_iva>>"));
        lingua.addLine(QStringLiteral("IVA"));
        lingua.openEntry(QStringLiteral("<<4-articoli_trovati>>"));
        lingua.addLine(QStringLiteral("Articoli trovati"));

        prices.simboloValuta1 = QStringLiteral("EUR ");
        prices.simboloValuta2 = QStringLiteral("USD ");
        // Italian notation: 1234.5 under format 0.00 shows as EUR 1.234,50, as the price tests
        // expect.
        prices.separatoreDecimali = QStringLiteral(",");
        prices.separatoreMigliaia = QStringLiteral(".");
        prices.formatoPrezzo1 = QStringLiteral("0.00");
        prices.formatoPrezzo2 = QStringLiteral("0.00");

        ctx.scratch = &scratch;
        ctx.lingua = &lingua;
        ctx.personal = &personal;
        ctx.pictures = &pictures;
        ctx.prices = &prices;
        processor = std::make_unique<TemplateProcessor>(scratch, lingua, personal);
        ctx.processor = processor.get();

        ctx.settings.urlSito = QStringLiteral("http://www.bottega.example/negozio");
        ctx.settings.operatoreRicerca = QStringLiteral("1");
        ctx.lang.number = 1;
        ctx.lang.siteCode = QStringLiteral("33E");
        // The upload list is begun here and only written out by uploads(), which calls finish.
        ctx.uploads.start(cat + QStringLiteral("/bvftp.dat"), ctx.scratchPath);
    }

    // Switches the context to language n (1..4) with its suffix and site code.
    void language(int n)
    {
        // Replacing the whole LanguageState drops what an earlier language left, such as homeList
        // and shopWindowItems; e.g. n = 2 gives suffix _l2 and site code 33E_l2, while n = 1 gives
        // no suffix and 33E.
        ctx.lang = LanguageState{};
        ctx.lang.number = n;
        ctx.lang.suffix = n == 1 ? QString() : QStringLiteral("_l%1").arg(n);
        ctx.lang.siteCode = QStringLiteral("33E") + ctx.lang.suffix;
    }

    // The list as the end of the run writes it, without its stamp and final "#".
    QString uploads()
    {
        ctx.uploads.finish();
        QString list = readFile(ctx.catalogueFolder + QStringLiteral("/bvftp.dat"));
        list.remove(QRegularExpression(QStringLiteral("#=build [^#]* ended#$")));
        return list;
    }

    void exec(const QString& sql) { state.dbCatalogo->exec(sql); }
};

} // namespace steps
