/*
 * Builds a test catalogue that comes out the same on every run. makeCatalogue copies the empty
 * catalogue from the program folder's "new" into the target folder. It then fills settings,
 * variant sets, departments and articles from a single Sequence, and numbers ordinamento as an
 * older program would. For the older format it also drops the later columns and marks the
 * versions; otherwise it upgrades the result with AggiornaDatabase. ensureCatalogue reuses a
 * folder whose ".version" stamp matches kGeneratorVersion, and prepareBenchFolders points the
 * process environment at a benchmark directory. All fill steps draw from that one Sequence in a
 * fixed order, so changing the order or any count changes every value after it.
 */
#include "CatalogueGenerator.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CopiaCartella.h"
#include "store/EmptyCatalogue.h"
#include "store/Upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <array>
#include <exception>

namespace orv::bench {

namespace {

using orv::db::Database;
using orv::db::OpenMode;
using orv::db::Statement;
using orv::db::Transaction;

// Written to lingue in this order, so index l of kWords is the language whose columns get suffix l
// + 1.
const std::array<QString, 4> kLanguages = {QStringLiteral("Italiano"), QStringLiteral("Inglese"),
                                           QStringLiteral("Francese"), QStringLiteral("Tedesco")};

// Thirty words per language. Word k has the same meaning in each list, so the four language
// columns of a row draw from matching vocabularies.
const std::array<QStringList, 4> kWords = {
    QStringLiteral("penna quaderno lampada sedia tavolo borsa scarpa giacca vaso tazza libro "
                   "orologio cuscino tappeto specchio cornice zaino ombrello candela cestino "
                   "rosso verde blu grande piccolo nuovo classico elegante robusto leggero")
        .split(QLatin1Char(' ')),
    QStringLiteral("pen notebook lamp chair table bag shoe jacket vase cup book watch cushion "
                   "carpet mirror frame backpack umbrella candle basket red green blue large "
                   "small new classic elegant sturdy light")
        .split(QLatin1Char(' ')),
    QStringLiteral("stylo cahier lampe chaise table sac chaussure veste vase tasse livre montre "
                   "coussin tapis miroir cadre sac-a-dos parapluie bougie panier rouge vert bleu "
                   "grand petit neuf classique elegant robuste leger")
        .split(QLatin1Char(' ')),
    QStringLiteral("Stift Heft Lampe Stuhl Tisch Tasche Schuh Jacke Vase Tasse Buch Uhr Kissen "
                   "Teppich Spiegel Rahmen Rucksack Schirm Kerze Korb rot gruen blau gross klein "
                   "neu klassisch elegant robust leicht")
        .split(QLatin1Char(' ')),
};

// A fixed pseudo-random sequence (64-bit LCG), so every run makes the same catalogue.
class Sequence {
public:
    // One LCG step; the multiply and add wrap modulo 2^64 as unsigned arithmetic. Only the top 31
    // bits are returned, so the result is always below 2^31, and the weak low bits of the state
    // are never used.
    quint32 next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state_ >> 33);
    }
    // Reduces next() modulo n, so n must be above zero. below(13), for example, yields 0 to 12.
    int below(int n) { return int(next() % quint32(n)); }

private:
    // Every Sequence starts from this same state, so two generators built the same way produce
    // identical catalogues.
    quint64 state_ = 20240611;
};

// Draws count words from one language's list, one next() per word, joins them with spaces and
// capitalises the first letter. A count of 0 yields an empty string and draws nothing.
QString words(Sequence& seq, int language, int count)
{
    QStringList out;
    const QStringList& list = kWords[size_t(language)];
    for (int i = 0; i < count; ++i)
        out << list[seq.below(int(list.size()))];
    QString s = out.join(QLatin1Char(' '));
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// Pads to at least three digits without truncating: 7 gives cat007 and 1234 gives cat1234.
QString departmentId(int n)
{
    return QStringLiteral("cat") + QString::number(n).rightJustified(3, QLatin1Char('0'));
}

// One placeholder per column, e.g. 3 gives "?,?,?", so each statement's column and value counts
// match by construction.
QString placeholders(int n)
{
    return QStringList(n, QStringLiteral("?")).join(QLatin1Char(','));
}

// Plain names followed by their three copies.
QStringList withCopies(const QStringList& plain)
{
    // Expands name by name, so every language column of a name is adjacent to the others. The fill
    // loops push four values per name in this same name-major order.
    QStringList out;
    for (const QString& c : plain)
        for (int l = 1; l <= orv::db::MaxLanguages; ++l)
            out << c + orv::db::languageSuffix(l);
    return out;
}

// Ten text settings in each language. Each setting and its value are appended together, so the
// bound values stay in the order of the "?" marks.
void fillSettings(Database& db, Sequence& seq)
{
    QStringList sets;
    QVariantList values;
    for (const char* c : {"titolo", "home1", "home2", "condizioni", "recesso", "datipers", "testo1",
                          "testo2", "keywords", "content"}) {
        for (int l = 0; l < 4; ++l) {
            sets << QString::fromLatin1(c) + orv::db::languageSuffix(l + 1) + QStringLiteral(" = ?");
            // Among these names only titolo starts with "ti", so titles get 3 words and every
            // other text gets 40.
            values << words(seq, l, c[0] == 't' && c[1] == 'i' ? 3 : 40);
        }
    }
    // These fixed settings are written as literals with no placeholders, so they add nothing to
    // values.
    sets << QStringLiteral("template = 'Bottega'") << QStringLiteral("URL = 'www.esempio.it'")
         << QStringLiteral("valuta2 = 'USD'") << QStringLiteral("cambio = 1.08")
         << QStringLiteral("email = 'negozio@esempio.it'");
    db.exec(QStringLiteral("UPDATE generale SET ") + sets.join(QStringLiteral(", ")), values);
    db.exec(QStringLiteral("UPDATE lingue SET lingua1 = ?, lingua2 = ?, lingua3 = ?, lingua4 = ?"),
            {kLanguages[0], kLanguages[1], kLanguages[2], kLanguages[3]});
}

// Variant set IDs start at 2 (i + 2), so count sets occupy 2 to count + 1. That is the range
// fillArticles picks from with 2 + below(variantSets).
void fillVariantSets(Database& db, Sequence& seq, int count)
{
    QStringList cols{QStringLiteral("ID"), QStringLiteral("selezionato")};
    cols << withCopies({QStringLiteral("nome")});
    for (int k = 1; k <= 15; ++k) {
        cols << withCopies({QStringLiteral("opzione%1").arg(k)});
        cols << QStringLiteral("prezzo%1").arg(k) << QStringLiteral("peso%1").arg(k);
    }
    Statement st(db, QStringLiteral("INSERT INTO opzioni (%1) VALUES (%2)")
                         .arg(cols.join(QLatin1Char(',')), placeholders(int(cols.size()))));
    for (int i = 0; i < count; ++i) {
        // Between 3 and 15 options in use per set.
        const int entries = 3 + seq.below(13);
        QVariantList v{i + 2, 1};
        for (int l = 0; l < 4; ++l)
            v << words(seq, l, 2);
        for (int k = 1; k <= 15; ++k) {
            // Options beyond entries get null names and a zero price and weight. The row keeps all
            // 15 slots because the statement always binds every column.
            for (int l = 0; l < 4; ++l)
                v << (k <= entries ? QVariant(words(seq, l, 1)) : QVariant());
            v << (k <= entries ? QVariant(double(seq.below(2000)) / 100.0) : QVariant(0.0));
            v << (k <= entries ? QVariant(double(seq.below(500)) / 100.0) : QVariant(0.0));
        }
        st.execute(v);
    }
}

// Departments over four levels (1%, 9%, 30% and the rest), each under a department of the
// nearest level above that has any; a small count leaves the middle levels empty.
void fillDepartments(Database& db, Sequence& seq, int count)
{
    // Example: a count of 1000 gives 10, 90, 300 and 600 per level, and 10 gives 1, 0, 3 and 6. A
    // count of 0 still yields one top-level department, since the first level is at least 1 and
    // the last is clamped at 0.
    int perLevel[4] = {std::max(1, count / 100), count * 9 / 100, count * 30 / 100, 0};
    perLevel[3] = std::max(0, count - perLevel[0] - perLevel[1] - perLevel[2]);
    QStringList cols{QStringLiteral("contatore"), QStringLiteral("ID"), QStringLiteral("pagina"),
                     QStringLiteral("genitore"), QStringLiteral("livello"),
                     QStringLiteral("ordinamento"), QStringLiteral("hafigli"),
                     QStringLiteral("template"), QStringLiteral("maxarticoli"),
                     QStringLiteral("iva"), QStringLiteral("immagine0"), QStringLiteral("imgX0"),
                     QStringLiteral("imgY0")};
    cols << withCopies({QStringLiteral("titolo"), QStringLiteral("descrizione"),
                        QStringLiteral("note"), QStringLiteral("immagine1"),
                        QStringLiteral("imgX1"), QStringLiteral("imgY1")});
    Statement st(db, QStringLiteral("INSERT INTO categorie (%1) VALUES (%2)")
                         .arg(cols.join(QLatin1Char(',')), placeholders(int(cols.size()))));
    // n numbers departments across all levels. previousFirst and previousCount describe the last
    // non-empty level, which supplies the parents.
    int n = 0;
    int firstOfLevel = 1;
    int previousFirst = 0;
    int previousCount = 0;
    int level = 0;
    for (int l = 0; l < 4; ++l) {
        if (perLevel[l] == 0)
            continue;
        // level counts only non-empty levels, so the stored levels stay consecutive even when
        // middle levels are empty.
        ++level;
        // The next level that has departments hangs below the first of this one's.
        int children = 0;
        // children is the size of the next non-empty level. Because parents are assigned
        // round-robin, the first min(children, perLevel[l]) departments of this level are exactly
        // the ones that receive a child, hence the i < children flag.
        for (int k = l + 1; k < 4 && children == 0; ++k)
            children = perLevel[k];
        for (int i = 0; i < perLevel[l]; ++i) {
            ++n;
            const QString id = departmentId(n);
            // Children cycle over the whole previous level. With a count of 1000, the level-2
            // department with i = 15 gets parent 1 + 15 % 10 = 6, i.e. cat006. Top-level
            // departments use "###".
            const QString parent =
                level == 1 ? QStringLiteral("###") : departmentId(previousFirst + i % previousCount);
            const int order = seq.below(1000);
            // Values follow cols exactly: n as contatore, the same id for ID and pagina, then the
            // fixed template, maxarticoli, iva and picture fields.
            QVariantList v{n, id, id, parent, level, order, i < children ? 1 : 0,
                           QStringLiteral("modello1"), 20, 22.0,
                           QStringLiteral("r%1.jpg").arg(n, 4, 10, QLatin1Char('0')), 200, 150};
            for (int k = 0; k < 4; ++k)
                v << QStringLiteral("%1 %2").arg(words(seq, k, 2)).arg(n);
            for (int k = 0; k < 4; ++k)
                v << words(seq, k, 25);
            for (int k = 0; k < 4; ++k)
                v << words(seq, k, 5);
            for (int k = 0; k < 4; ++k)
                v << QStringLiteral("r%1_btn%2.gif").arg(n, 4, 10, QLatin1Char('0')).arg(k + 1);
            for (int k = 0; k < 4; ++k)
                v << 120;
            for (int k = 0; k < 4; ++k)
                v << 30;
            st.execute(v);
        }
        // Only non-empty levels reach here, so a skipped level never becomes the parent level.
        previousFirst = firstOfLevel;
        previousCount = perLevel[l];
        firstOfLevel += perLevel[l];
    }
}

// Articles spread over every department in an order that the renumbering has to sort.
void fillArticles(Database& db, Sequence& seq, int count, int departments, int variantSets)
{
    QStringList cols{QStringLiteral("ID"),        QStringLiteral("catID"),
                     QStringLiteral("ordinamento"), QStringLiteral("codice"),
                     QStringLiteral("prezzo"),    QStringLiteral("offertaprezzo"),
                     QStringLiteral("offerta"),   QStringLiteral("novita"),
                     QStringLiteral("peso"),      QStringLiteral("opzione1"),
                     QStringLiteral("opzione2"),  QStringLiteral("opzione3")};
    for (int p = 0; p < 3; ++p)
        cols << QStringLiteral("immagine%1").arg(p) << QStringLiteral("imgX%1").arg(p)
             << QStringLiteral("imgY%1").arg(p);
    cols << withCopies({QStringLiteral("titolo"), QStringLiteral("sottotitolo"),
                        QStringLiteral("descrizione"), QStringLiteral("note"),
                        QStringLiteral("giacenza")});
    Statement st(db, QStringLiteral("INSERT INTO articoli (%1) VALUES (%2)")
                         .arg(cols.join(QLatin1Char(',')), placeholders(int(cols.size()))));
    const char* picture[3] = {"", "_big", "_small"};
    const int sizes[3][2] = {{300, 300}, {800, 600}, {100, 100}};
    for (int i = 1; i <= count; ++i) {
        // Multiplying by 7919 scatters consecutive articles across departments. With 1000
        // departments, article 1 goes to 920 and article 2 to 839. qint64 keeps the product from
        // overflowing on large counts.
        const int department = 1 + int((qint64(i) * 7919) % departments);
        // Prices run from 1.00 to 1000.99, and about one article in ten is on offer at 80% of its
        // price.
        const int cents = 100 + seq.below(100000);
        const bool offer = seq.below(10) == 0;
        // A braced list evaluates its elements left to right, so the draws from seq happen in the
        // written order. The opzione conditionals draw a second number only when they pick a set.
        QVariantList v{i,
                       departmentId(department),
                       seq.below(10000),
                       QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0')),
                       cents / 100.0,
                       offer ? cents * 0.8 / 100.0 : 0.0,
                       offer ? 1 : 0,
                       seq.below(20) == 0 ? 1 : 0,
                       seq.below(5000) / 1000.0,
                       seq.below(3) == 0 ? 2 + seq.below(variantSets) : 1,
                       seq.below(10) == 0 ? 2 + seq.below(variantSets) : 1,
                       1};
        // Three pictures per article, such as a000001.jpg, a000001_big.jpg and a000001_small.jpg,
        // with their fixed widths and heights.
        for (int p = 0; p < 3; ++p)
            v << QStringLiteral("a%1%2.jpg").arg(i, 6, 10, QLatin1Char('0')).arg(
                     QString::fromLatin1(picture[p]))
              << sizes[p][0] << sizes[p][1];
        for (int l = 0; l < 4; ++l)
            v << words(seq, l, 3);
        for (int l = 0; l < 4; ++l)
            v << words(seq, l, 6);
        for (int l = 0; l < 4; ++l)
            v << words(seq, l, 30);
        for (int l = 0; l < 4; ++l)
            v << words(seq, l, 5);
        for (int l = 0; l < 4; ++l)
            v << words(seq, l, 1);
        st.execute(v);
    }
}

// The columns that later formats added, apart from the per-language ones.
const char* const kLaterColumns[][2] = {
    {"articoli", "popup"},          {"articoli", "fuoricatalogo"},  {"articoli", "inelenco"},
    {"cliparticoli", "popup"},      {"cliparticoli", "fuoricatalogo"},
    {"cliparticoli", "inelenco"},   {"categorie", "sconto"},        {"clipcategorie", "sconto"},
    {"generale", "sconto"},         {"generale", "vis_offerta"},    {"generale", "vis_sconto"},
    {"generale", "vis_percrep"},    {"generale", "usa_cambio"},     {"generale", "colonnevetrina"},
    {"generale", "searchusesCGI"},  {"generale", "nodiff"},         {"generale", "vetalign"},
    {"generale", "vetsize"},        {"generale", "vetopzioni"},     {"generale", "ricartperpag"},
    {"generale", "affiancati"},     {"generale", "personaltags"},   {"generale", "vetalignstyle"},
    {"pagamento", "ivaspese"},      {"pagamento", "alfabetico"},
};

// Columns dropped from the categoria table of source.new and asp.new when the older format is
// requested.
const char* const kLaterPageColumns[] = {
    "vetrina",  "search_maxart", "java_iva_spese", "java_aliquotaspese", "IDlingua",
    "lingua1",  "lingua2",       "lingua3",        "lingua4",            "testo_email",
    "perl_testo_email", "metodo_pagamento", "testo_contrassegno", "testo_anticipato"};

// Numbers ordinamento as the older program left it at its last opening: 100, 105, ... over the
// whole table in the order of the given keys.
void numberAsOlderProgram(Database& db, const QString& table, const QString& order)
{
    // ROW_NUMBER starts at 1, so rows are numbered 100, 105, 110 and so on across the whole table.
    // rowid breaks ties among equal keys, so the numbering repeats exactly. table and order are
    // pasted into the SQL text unquoted.
    db.exec(QStringLiteral("UPDATE %1 SET ordinamento = r.n FROM (SELECT rowid AS k, "
                           "95 + 5 * ROW_NUMBER() OVER (ORDER BY %2, rowid) AS n FROM %1) AS r "
                           "WHERE %1.rowid = r.k")
                .arg(table, order));
}

}  // namespace

// Returns false with the reason in error, when error is given, on any failure. It refuses a folder
// that already holds catalog.mdb rather than overwrite it.
bool makeCatalogue(const QString& folder, const QString& programFolder, const QString& sqlFolder,
                   bool olderFormat, QString* error, const CatalogueSize& size)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("catalog.mdb"))))
        return fail(folder + QStringLiteral(": a catalogue is there already"));
    QString why;
    if (!orv::store::ensureEmptyCatalogue(programFolder, sqlFolder, &why))
        return fail(why);
    if (!QDir().mkpath(folder))
        return fail(folder + QStringLiteral(": cannot be made"));
    orv::store::CopiaCartella(QDir(programFolder).filePath(QStringLiteral("new")), folder);

    // Failures from the database layer arrive as std::exception and become the error text.
    try {
        Sequence seq;
        {
            Database db;
            db.open(QDir(folder).filePath(QStringLiteral("catalog.mdb")), OpenMode::Exclusive);
            Transaction tx(db);
            // Columns are dropped before filling; the insert statements name none of these
            // columns, so they work in both formats.
            if (olderFormat) {
                for (const auto& c : kLaterColumns)
                    db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                .arg(QString::fromLatin1(c[0]), QString::fromLatin1(c[1])));
            }
            fillSettings(db, seq);
            fillVariantSets(db, seq, size.variantSets);
            fillDepartments(db, seq, size.departments);
            fillArticles(db, seq, size.articles, size.departments, size.variantSets);
            numberAsOlderProgram(db, QStringLiteral("articoli"),
                                 QStringLiteral("catID, ordinamento"));
            numberAsOlderProgram(db, QStringLiteral("categorie"),
                                 QStringLiteral("livello, ordinamento"));
            // Example: with neighbours numbered 100, 105 and 110, adding 7 to 105 gives 112, which
            // places that row after 110 but before 115, so the gap-of-five numbering is broken.
            if (olderFormat) {
                // The last session's edits: every hundredth article and every fiftieth
                // department moved below its next sibling, out of number until the next opening.
                db.exec(QStringLiteral("UPDATE articoli SET ordinamento = ordinamento + 7 "
                                       "WHERE rowid % 100 = 0"));
                db.exec(QStringLiteral("UPDATE categorie SET ordinamento = ordinamento + 7 "
                                       "WHERE rowid % 50 = 0"));
                // These version marks are set only for the older format, together with the dropped
                // columns, so the catalogue reads as one of the older format.
                db.exec(QStringLiteral("UPDATE generale SET versione = 150"));
                db.exec(QStringLiteral("PRAGMA user_version = 0"));
            }
            tx.commit();
        }
        // Each page database is opened, trimmed and committed in turn.
        if (olderFormat) {
            for (const char* name : {"source.new", "asp.new"}) {
                Database db;
                db.open(QDir(folder).filePath(QString::fromLatin1(name)), OpenMode::Exclusive);
                Transaction tx(db);
                for (const char* c : kLaterPageColumns)
                    db.exec(QStringLiteral("ALTER TABLE categoria DROP COLUMN %1")
                                .arg(QString::fromLatin1(c)));
                db.exec(QStringLiteral("PRAGMA user_version = 0"));
                tx.commit();
            }
        }
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    // Only a current-format catalogue goes through the upgrade, which brings it to the program's
    // present layout.
    if (!olderFormat)
        orv::store::AggiornaDatabase(folder);
    return true;
}

// Sets ORVANTA_HOME and the XDG folders in this process's environment. Programs started later,
// e.g. through runTool's default systemEnvironment, therefore use dir too. Returns the program
// folder, or an empty string with error set.
QString prepareBenchFolders(const QString& dir, const QString& shippedData, QString* error,
                            const QString& programFolder)
{
    // An empty programFolder means dir/home.
    const QString home = programFolder.isEmpty() ? dir + QStringLiteral("/home") : programFolder;
    qputenv("ORVANTA_HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toUtf8());
    // As the program's start fills it, without the sources of the empty catalogue and the demo
    // shop, which the program makes databases from and never copies: a copy would stay in a
    // program folder given to a tool and, once a later version ships other sources, be logged
    // as a file the user changed.
    if (!orv::sys::prepareProgramFolder(orv::sys::shippedDataFolder(shippedData), error,
                                        {QStringLiteral("new"), QStringLiteral("demo")}))
        return {};
    return home;
}

// The stamp records only kGeneratorVersion, so a stamped folder is reused whatever olderFormat or
// size this call asks for.
bool ensureCatalogue(const QString& folder, const QString& home, const QString& sqlFolder,
                     bool olderFormat, QString* error, const CatalogueSize& size)
{
    const QString stamp = folder + QStringLiteral(".version");
    const QByteArray version = QByteArray::number(kGeneratorVersion);
    {
        QFile stampFile(stamp);
        // trimmed() lets a stamp with a trailing newline still match.
        if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll().trimmed() == version)
            return true;
    }
    std::fprintf(stderr, "generating %s ...\n", qPrintable(folder));
    // The stamp is removed before regenerating and written only after success, so an interrupted
    // or failed generation is redone on the next call.
    QFile::remove(stamp);
    QDir(folder).removeRecursively();
    if (!makeCatalogue(folder, home, sqlFolder, olderFormat, error, size))
        return false;
    QFile out(stamp);
    if (!out.open(QIODevice::WriteOnly) || out.write(version) != version.size()) {
        if (error)
            *error = stamp + QStringLiteral(": cannot be written");
        return false;
    }
    return true;
}

}  // namespace orv::bench
