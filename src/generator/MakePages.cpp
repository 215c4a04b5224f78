#include "generator/MakePages.h"

#include "generator/ArticleDigests.h"
#include "generator/BuildChecks.h"
#include "generator/BuildMemory.h"
#include "generator/CatalogueScripts.h"
#include "generator/DepartmentPages.h"
#include "generator/KeptFiles.h"
#include "generator/LanguageJournal.h"
#include "generator/LanguageModules.h"
#include "generator/Make.h"
#include "generator/Menus.h"
#include "generator/OrderPrices.h"
#include "generator/PageFingerprint.h"
#include "generator/PageRows.h"
#include "generator/PageValues.h"
#include "generator/PageWriter.h"
#include "generator/PriceTexts.h"
#include "generator/ScratchPages.h"
#include "generator/SourceLinks.h"
#include "generator/SearchIndex.h"
#include "generator/TagTexts.h"
#include "generator/TemplatePool.h"
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "platform/sys/SystemServices.h"
#include "platform/text/Like.h"
#include "platform/text/Text.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Vb.h"
#include "store/DataVersion.h"
#include "store/SiteAddress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace orv::generator {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The output files a language's pools may give, by folder and name: a template file, page or page
// script under the language's suffix, a script of the code folders under its own name (the order
// and search scripts take the site code). Two languages that would write one file are built in
// turn, as each compares it with what the one before left and replaces it.
QSet<QString> poolOutputs(const BuildContext& c)
{
    QSet<QString> names;
    for (const QString& f : fs::names(c.poolFolder, fs::Filter::Files))
        names << QStringLiteral("sito/") + MettiSuffisso(f, c.lang.suffix);
    for (const QString& f : fs::names(c.poolScriptFolder, fs::Filter::Files)) {
        if (!f.endsWith(QLatin1String(".pl"), Qt::CaseInsensitive))
            names << QStringLiteral("sito/") + MettiSuffisso(f, c.lang.suffix);
        else if (f != QLatin1String("bvorder.pl") && f != QLatin1String("bvsearch.pl"))
            names << QStringLiteral("script/") + f;
    }
    return names;
}
// True for a file name that ends, before its extension, as a later language's do ("x_l2.htm"):
// the first language would write a file that a later one writes too.
bool namedForALaterLanguage(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = (dot < 0 ? fileName : fileName.left(dot)).toLower();
    for (int n = 2; n <= 4; ++n)
        if (stem.endsWith(db::languageSuffix(n)))
            return true;
    return false;
}

using Getter = std::function<QVariant(const QString&)>;

QString textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// A number written in either notation ("20", "20.5", "20,5"); 0 when it is none.
double numberOf(const QString& text)
{
    QString t = text.trimmed();
    if (t.contains(QLatin1Char(',')) && !t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    return vb::isNumeric(t) && !t.contains(QLatin1Char(',')) ? vb::val(t) : 0.0;
}

// Copies a file unless the target already has the source's size and time (copies keep the
// source's time, so an unchanged picture is not written again).
void copyUnlessSame(const QString& source, const QString& target)
{
    const QFileInfo s(source), t(target);
    if (canonicalPath(source) == canonicalPath(target))
        return;
    if (t.exists() && t.size() == s.size() && t.lastModified() == s.lastModified())
        return;
    // The copy takes the old file's place by a rename: a failed copy keeps the old one, and the
    // page that shows it would show nothing, so the run fails on it.
    QString why;
    if (!fs::copyFile(source, target, &why))
        throw BuildError(kErrFileAccess, QStringLiteral("Errore di accesso al percorso/file: ") + why,
                         fs::lastError());
}

// The medium's own state that stopped a write (full, read-only, removed), in Italian; empty for
// a cause of the one file (a name the medium refuses, no permission), which its report names.
QString mediumCause(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
    case EIO:
        return fs::failureReason(systemError);
    default:
        return {};
    }
}

QString mergeFailureLines(const QString& site)
{
    return QStringLiteral("In seguito agli errori verificatisi, il contenuto della cartella '") + site
           + QStringLiteral("'\rpotrebbe essere corrotto: evitare di trasferirne il contenuto online.\r"
                            "Risolvere il problema, ricostruire il catalogo e solo successivamente "
                            "aggiornare il sito.\r");
}

// The longest single value of the catalogue when it alone is of megabytes: a page over the
// limit then comes from it, not from the number of articles. Empty otherwise.
QString hugeValueCause(db::Database* db)
{
    constexpr qint64 kHuge = qint64(1) * 1024 * 1024;
    if (!db)
        return {};
    struct Found {
        qint64 length = 0;
        QString text;
    } found;
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    const auto look = [&](const QString& table, const QString& who, const QString& key) {
        for (const db::ColumnInfo& c : db->columns(table)) {
            const auto rows = db->query(QStringLiteral("SELECT %1, length([%2]) AS n FROM [%3] ORDER BY n DESC LIMIT 1")
                                            .arg(key, c.name, table))
                                  .rows;
            if (rows.isEmpty())
                continue;
            const qint64 n = rows.first().value(1).toLongLong();
            if (n <= found.length)
                continue;
            const QString name = rows.first().value(0).toString().left(40);
            found = {n, who.arg(name) + QStringLiteral(" ha nel campo \"%1\" un valore di %2 caratteri")
                                            .arg(c.name, italian.toString(n))};
        }
    };
    try {
        look(QStringLiteral("articoli"), QStringLiteral("L'articolo '%1'"), QStringLiteral("[codice]"));
        look(QStringLiteral("categorie"), QStringLiteral("Il reparto '%1'"), QStringLiteral("[ID]"));
        look(QStringLiteral("generale"), QStringLiteral("Le impostazioni del negozio%1"), QStringLiteral("''"));
    } catch (const std::exception&) {
        return {};
    }
    if (found.length < kHuge)
        return {};
    return QStringLiteral("Una o più pagine supererebbero la dimensione massima di una pagina:\r\n")
           + found.text + QStringLiteral(", che va in ogni pagina che lo mostra.\r\nAccorciare quel valore "
                                         "e ripetere l'operazione.\r\n\r\n");
}

// A column that the run needed and a database of the catalogue folder has lost (renamed or
// dropped by another program): the file, the table and the column, and what to do. Empty when
// the failure is of another kind or the column cannot be placed.
QString lostColumnCause(const BuildContext& ctx, int number, const QString& description)
{
    static const QString scratchMissing = QStringLiteral("Elemento non trovato in questo insieme: ");
    static const QRegularExpression engineMissing(QStringLiteral("no such column: ([^\\s]+)"));
    QString column, file;
    if (number == 3265 && description.startsWith(scratchMissing)) {
        column = description.mid(scratchMissing.size()).trimmed();
        file = QStringLiteral("source.new");
    } else if (const QRegularExpressionMatch m = engineMissing.match(description); number == 3000 && m.hasMatch()) {
        column = m.captured(1);
        file = QStringLiteral("catalog.mdb");
    }
    if (column.isEmpty())
        return {};
    const QString path = QDir(ctx.catalogueFolder).filePath(file);
    QString table;
    try {
        db::Database shipped, own;
        shipped.open(ctx.programFolder + QStringLiteral("/new/") + file, db::OpenMode::ReadOnly);
        own.open(path, db::OpenMode::ReadOnly);
        const auto has = [&column](const QList<db::ColumnInfo>& columns) {
            return std::any_of(columns.begin(), columns.end(), [&](const db::ColumnInfo& c) {
                return c.name.compare(column, Qt::CaseInsensitive) == 0;
            });
        };
        for (const QString& t : shipped.tables())
            if (has(shipped.columns(t)) && !has(own.columns(t))) {
                table = t;
                break;
            }
    } catch (const std::exception&) {
    }
    const QString where = table.isEmpty() ? QString()
                                          : QStringLiteral("alla tabella \"") + table + QStringLiteral("\" ");
    return QStringLiteral("Il catalogo non può essere costruito: nel file \"") + file + QStringLiteral("\" (")
           + QDir::toNativeSeparators(path) + QStringLiteral(") ") + where + QStringLiteral("manca la colonna \"")
           + column
           + QStringLiteral("\".\r\nIl file è danneggiato o è stato modificato con un altro programma: ")
           + (file == QLatin1String("source.new")
                  ? QStringLiteral("sostituirlo con il file \"source.new\" della cartella new del programma "
                                   "e ripetere l'operazione.\r\n\r\n")
                  : QStringLiteral("riprendere una copia integra del catalogo.\r\n\r\n"));
}

// A text of the catalogue holding the template tag that stopped the merge, too deeply nested
// or too many times over: the merge puts values in place of the tags that data holds, so the
// article, department or settings field is at fault, not the template. Empty when no text of the
// catalogue holds the tag (a language module's or a personal tag's own texts).
QString taggedValueCause(db::Database* db, int number, const QString& description)
{
    if (!db || number != kErrNestingTooDeep)
        return {};
    const qsizetype open = description.lastIndexOf(QLatin1String("<<"));
    const qsizetype close = description.lastIndexOf(QLatin1String(">>"));
    if (open < 0 || close < open)
        return {};
    const QString tag = description.mid(open, close + 2 - open);
    const bool many = description.startsWith(QLatin1String("Troppi tag da sostituire"));
    static const QRegularExpression language(QStringLiteral("^(.+)_l([2-4])$"));
    QString found;
    const auto look = [&](const QString& table, const QString& key, const QString& title, const QString& who) {
        for (const db::ColumnInfo& c : db->columns(table)) {
            const auto rows = db->query(QStringLiteral("SELECT %1, %2 FROM [%3] WHERE instr(lower([%4]), lower(?)) > 0 "
                                                       "ORDER BY rowid LIMIT 1")
                                            .arg(key, title, table, c.name),
                                        {tag})
                                  .rows;
            if (rows.isEmpty())
                continue;
            const QRegularExpressionMatch m = language.match(c.name);
            const QString field = m.hasMatch() ? QStringLiteral("il campo \"%1\" (lingua %2)").arg(m.captured(1), m.captured(2))
                                               : QStringLiteral("il campo \"%1\"").arg(c.name);
            const QString name = rows.first().value(0).toString().left(40);
            const QString titled = rows.first().value(1).toString().left(40);
            found = who.arg(name) + (titled.isEmpty() || key == title ? QString() : QStringLiteral(" (") + titled + u')')
                    + QStringLiteral(": ") + field;
            return true;
        }
        return false;
    };
    try {
        if (!look(QStringLiteral("articoli"), QStringLiteral("[codice]"), QStringLiteral("[titolo]"), QStringLiteral("L'articolo '%1'"))
            && !look(QStringLiteral("categorie"), QStringLiteral("[titolo]"), QStringLiteral("[ID]"), QStringLiteral("Il reparto '%1'"))
            && !look(QStringLiteral("generale"), QStringLiteral("''"), QStringLiteral("''"), QStringLiteral("Le impostazioni del negozio%1")))
            return {};
    } catch (const std::exception&) {
        return {};
    }
    const QString why =
        many ? QStringLiteral(" contiene più tag del template (") + tag
                   + QStringLiteral(") di quanti una pagina ne possa sostituire")
             : QStringLiteral(" contiene il tag del template ") + tag
                   + QStringLiteral(", che rimanda a un testo che lo contiene a sua volta: la sostituzione "
                                    "non finirebbe mai");
    return QStringLiteral("Il catalogo non può essere costruito.\r\n") + found + why
           + QStringLiteral(".\r\nNelle pagine un tag del template scritto nei dati del catalogo è sostituito dal "
                            "suo valore: togliere il tag dal campo e ripetere l'operazione.\r\n\r\n");
}

QString runtimeErrorText(int number, const QString& description, const QString& site,
                         const QString& hugeValue = {})
{
    QString first;
    if (number == BuildError::kTextTooLong && !hugeValue.isEmpty())
        first = hugeValue;
    else if (number == BuildError::kTextTooLong)
        first = QStringLiteral("Una o più pagine dei reparti contengono troppi articoli:\r\n"
                               "impostare un valore più basso (e diverso da zero) nel campo\r\n"
                               "\"Max articoli/pagina\" nella scheda \"Reparti\"\r\n\r\n");
    else if (number == kErrFileAccess)
        // A file that cannot be written is no fault of the template.
        first = QStringLiteral("Si è verificato un errore imprevisto:\r\n") + QString::number(number)
                + QLatin1Char(' ') + description
                + QStringLiteral("\r\n\r\nControllare che le cartelle del catalogo, del sito e degli "
                                 "script esistano e si possano scrivere.\r\n\r\n");
    else
        first = QStringLiteral("Si è verificato un errore imprevisto:\r\n") + QString::number(number)
                + QLatin1Char(' ') + description
                + QStringLiteral("\r\n\r\nE' possibile che il template utilizzato contenga errori di "
                                 "progettazione: provare ad utilizzare un altro template.\r\n\r\n");
    return first + mergeFailureLines(site);
}

// A run stopped by the template's own text: its file (the template's, not the pool's copy), the
// line, the page being made and the cause.
QString templateFaultText(const BuildError::TemplatePlace& place, const QString& file, const QString& site)
{
    QString where = QStringLiteral("File: ") + QDir::toNativeSeparators(file);
    if (place.line > 0)
        where += QStringLiteral(", riga ") + QString::number(place.line);
    return QStringLiteral("Il template contiene un errore, la costruzione del catalogo è stata interrotta:\r\n")
           + place.cause + QStringLiteral(".\r\n\r\n") + where + QStringLiteral("\r\nPagina: ")
           + QFileInfo(place.page).fileName()
           + QStringLiteral("\r\n\r\nCorreggere il file del template oppure selezionare un altro template.\r\n\r\n")
           + mergeFailureLines(site);
}

// A run cut short by the medium: the cause first, the failure's own words after; the template is
// not to blame.
QString writeFailureText(const QString& cause, int number, const QString& description, const QString& site)
{
    // What to do follows the cause: room is no answer to a medium pulled out or read-only.
    const QString advice =
        cause.contains(QLatin1String("spazio")) || cause.contains(QLatin1String("troppo grande"))
            ? QStringLiteral("Liberare spazio sul disco o scegliere un'altra cartella")
        : cause.contains(QLatin1String("sola lettura"))
            ? QStringLiteral("Rendere scrivibile il supporto (o scegliere un'altra cartella)")
            : fs::reconnectAdvice() + QStringLiteral(" (o scegliere un'altra cartella)");
    return QStringLiteral("La costruzione del catalogo non è stata completata: ") + cause
           + QStringLiteral(".\r\n(") + QString::number(number) + QLatin1Char(' ') + description
           + QStringLiteral(")\r\n\r\n") + advice
           + QStringLiteral(", poi costruire di nuovo il catalogo.\r\n\r\n") + mergeFailureLines(site);
}

// How many texts of each later language the pages show in language 1's words, because the
// language's own is empty (as selectColumnListFilled reads them): on-site articles, departments,
// the variant sets those articles use and the settings row. One pass over each table for all the
// languages. Index 0 is language 2.
std::vector<qint64> textsStandingIn(db::Database& db, int languages)
{
    struct Source {
        const char* table;
        const char* where;
    };
    static const Source sources[] = {
        {"articoli", " WHERE COALESCE(fuoricatalogo, 0) = 0"},
        {"categorie", ""},
        {"opzioni", " WHERE ID IN (SELECT opzione1 FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0"
                    " UNION SELECT opzione2 FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0"
                    " UNION SELECT opzione3 FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0)"},
        {"generale", " WHERE rowid = (SELECT MIN(rowid) FROM generale)"}};
    std::vector<qint64> counts(size_t(std::max(0, languages - 1)), 0);
    for (const Source& source : sources) {
        const QString table = QString::fromLatin1(source.table);
        QStringList sums;
        for (int n = 2; n <= languages; ++n) {
            QStringList terms;
            for (const QString& column : db::filledColumns(table))
                if (db.hasColumn(table, column) && db.hasColumn(table, db::physicalColumn(table, column, n)))
                    terms << db::standsInCondition(table, column, n);
            sums << (terms.isEmpty() ? QStringLiteral("0")
                                     : QStringLiteral("TOTAL(") + terms.join(QStringLiteral(" + ")) + u')');
        }
        if (sums.isEmpty())
            continue;
        const db::QueryResult r = db.query(QStringLiteral("SELECT ") + sums.join(QStringLiteral(", "))
                                           + QStringLiteral(" FROM ") + table + QString::fromLatin1(source.where));
        if (r.rows.isEmpty())
            continue;
        for (size_t i = 0; i < counts.size() && int(i) < r.rows.first().size(); ++i)
            counts[i] += r.rows.first().at(int(i)).toLongLong();
    }
    return counts;
}

// The count of textsStandingIn, on a thread and a read connection of its own beside the build
// (it reads every article): asked for at the build's end.
class StandInCount {
public:
    // known: the counts of the data as it is, when recorded: nothing to read.
    StandInCount(db::Database& db, int languages, std::optional<std::vector<qint64>> known = std::nullopt)
        : db_(db), languages_(languages)
    {
        if (known) {
            counts_ = std::move(*known);
            done_ = true;
            return;
        }
        if (languages_ < 2)
            return;
        try {
            reader_.openReaderBeside(db);
        } catch (const std::exception&) {
            return;  // a transaction is open: counted when asked for
        }
        thread_ = std::thread([this] {
            try {
                counts_ = textsStandingIn(reader_, languages_);
                done_ = true;
            } catch (...) {
            }
        });
    }
    ~StandInCount()
    {
        if (thread_.joinable())
            thread_.join();
    }
    StandInCount(const StandInCount&) = delete;
    StandInCount& operator=(const StandInCount&) = delete;

    // Index 0 is language 2; empty when they could not be counted.
    std::vector<qint64> counts()
    {
        if (thread_.joinable())
            thread_.join();
        if (!done_ && languages_ >= 2) {
            try {
                counts_ = textsStandingIn(db_, languages_);
            } catch (const std::exception&) {
                counts_.clear();
            }
            done_ = true;
        }
        return counts_;
    }

private:
    db::Database& db_;
    int languages_;
    db::Database reader_;
    std::thread thread_;
    std::vector<qint64> counts_;
    bool done_ = false;
};

// The lines of the build's end on the texts that stood in, per language; empty when none did.
QString standInNotice(const std::vector<qint64>& counts, const store::CatalogState& state)
{
    QStringList lines;
    for (size_t i = 0; i < counts.size(); ++i) {
        const qint64 count = counts[i];
        if (count == 0)
            continue;
        const int n = int(i) + 2;
        const QString name = state.NomiLingue[std::size_t(n)].trimmed();
        lines << (name.isEmpty() ? QStringLiteral("Lingua %1").arg(n) : name) + QStringLiteral(": ")
                     + QString::number(count)
                     + (count == 1 ? QStringLiteral(" testo vuoto") : QStringLiteral(" testi vuoti"));
    }
    if (lines.isEmpty())
        return {};
    const QString first = state.NomiLingue[1].trimmed();
    return QStringLiteral("Nelle pagine di queste lingue i testi vuoti (titoli, descrizioni, varianti, "
                          "reparti...) sono stati sostituiti con quelli in ")
           + (first.isEmpty() ? QStringLiteral("lingua 1") : first) + QStringLiteral(":\r\n")
           + lines.join(kCrLf)
           + QStringLiteral("\r\n\"Replica lingue...\" (menu File, modalità \"Aggiorna solo i campi "
                            "vuoti\") li riempie, per poi tradurli.\r\n\r\n");
}

// A check made beside the build refused it: nothing of the site was put in place yet.
struct ChecksRefused {
    QString text;
};

class Run {
public:
    Run(store::CatalogState& state, sys::Messaggi& messaggi, BuildPort& port, LanguageSteps& steps,
        const BuildOptions& options)
        : ctx_(state, messaggi, port), steps_(steps), options_(options)
    {
    }

    BuildExit exec();
    bool openResult() const { return openResult_; }

private:
    struct Beside;
    // Why the run stopped on a failure, for its message.
    struct Failure {
        int number = 0;
        QString description;
        QString cause;                                   // why the disk took no more, when it is the disk
        std::optional<BuildError::TemplatePlace> place;  // when the template's own text is at fault
    };
    // The folders and the run's own tables in the context.
    void setUpFolders();
    // The settings, the checks and the stand-in count; the exit when the run stops there.
    std::optional<BuildExit> readCatalogue();
    // Whether the site is made for a CD (by its template), the personal tags and the prices.
    void setUpShop();
    // The languages and the end of the run; throws on a failure.
    BuildExit makeSite();
    BuildExit checksRefused(const ChecksRefused& refused);
    Failure failureOf(const BuildError& e) const;
    Failure failureOf(const db::Error& e) const;
    // Closes what the run left open and tells why it stopped.
    BuildExit reportFailure(const Failure& f);
    // The articles' check, waited for before the run puts its first file of the site in place;
    // throws ChecksRefused when it refused.
    void awaitArticleChecks();
    // The template, languages and scripts hold no link and the catalogue's own scripts are accepted.
    bool sourcesAccepted(BuildExit& exit);
    // The set-up of language n in c: its pool (unless poolMade), module, menu fragments and
    // colours, made over what the languages before it left. False when a part of it failed (in
    // language 1 a failure is thrown).
    bool setUpLanguage(BuildContext& c, TagTable& lingua, int n, bool poolMade);
    // The rest of the language set up in c.
    BuildExit makeLanguage(BuildContext& c, LanguageSteps& steps, TagTable& lingua);
    BuildExit languagesInTurn();
    // Languages 2 on beside language 1; nullopt when they cannot be (nothing is left of it).
    std::optional<BuildExit> languagesBeside();
    void readScratchColumns();
    BuildExit endOfRun();
    // Whether a file can be made in folder; systemError receives why not, when the system said.
    bool outputFolderTest(const QString& folder, int& systemError);
    void templateColours(BuildContext& c);
    void offlineCleanup();
    void removeOtherLanguagesPrices();
    void removeEarlierSiteCode();
    void refuse(const QString& text) { ctx_.messaggi.warning(text); }
    // Keeps the tags of language c's templates that name nothing, for one warning at the end.
    void noteUnknownTags(const BuildContext& c, const QMap<QString, QString>& tags)
    {
        const std::lock_guard<std::mutex> lock(unknownMutex_);
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            const QString file = QFileInfo(templateFileOf(c, it.value())).fileName();
            QStringList& files = unknownTags_[it.key()];
            if (!files.contains(file))
                files << file;
        }
    }
    // Why the folders the run writes take no more files now (Italian), or empty.
    QString writeTrouble() const
    {
        return fs::writeTrouble({ctx_.siteFolder, ctx_.scriptFolder, ctx_.catalogueFolder});
    }

    BuildContext ctx_;
    LanguageSteps& steps_;
    std::mutex unknownMutex_;
    QMap<QString, QStringList> unknownTags_;  // tag -> the template files that hold it
    BuildOptions options_;
    TagTable lingua_;
    TagTable personal_;
    PictureSizes pictures_;
    PriceSettings prices_;
    std::optional<PageFingerprints> fingerprints_;
    std::optional<ArticleDigests> articleDigests_;
    SearchIndexes searchIndexes_;
    QStringList categoriaColumns_, articoliColumns_;
    std::array<QRgb, 5> boxColours_{qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(192, 192, 192),
                                    qRgb(224, 224, 224), qRgb(0, 0, 0)};
    float barMax_ = 1;
    // The articles' check, made beside the first steps, and the articles it counted.
    std::optional<ArticleChecksBeside> articleChecks_;
    std::optional<StandInCount> standIns_;
    std::optional<qint32> articlesCounted_;
    std::optional<store::DataIdentity> identity_;  // the data's, as the run found it
    const PageFingerprints::Articles* articlesBefore_ = nullptr;  // as read at that identity
    bool openResult_ = false;
    // Files of an earlier site code that could not be removed from the scripts folder.
    QStringList earlierLeft_;
    // Files of an earlier site code kept because the last list is that of the catalogue this one
    // was copied from, which still lives.
    QStringList earlierOfOriginal_;
};

bool Run::sourcesAccepted(BuildExit& exit)
{
    exit = BuildExit::Refused;
    // The pools are made below tmp: a file of that name is told as such, not as a failed copy.
    if (const QFileInfo tmp(ctx_.catalogueFolder + QStringLiteral("/tmp")); tmp.exists() && !tmp.isDir()) {
        refuse(QStringLiteral("Nella cartella del catalogo, \"tmp\" (") + QDir::toNativeSeparators(tmp.filePath())
               + QStringLiteral(") è un file e non una cartella: la costruzione vi prepara ogni volta le "
                                "pagine e gli script.\r\nRinominare o spostare quel file e "
                                "ripetere l'operazione."));
        return false;
    }
    const QString linked = refuseLinkedSources(ctx_.programFolder, ctx_.templateFolder, ctx_.catalogueFolder);
    if (!linked.isEmpty()) {
        refuse(linked);
        return false;
    }
    const QString special = refuseSpecialSources(ctx_.programFolder, ctx_.templateFolder, ctx_.catalogueFolder);
    if (!special.isEmpty()) {
        refuse(special);
        return false;
    }
    return catalogueScriptsAccepted(ctx_.messaggi, ctx_.programFolder, ctx_.catalogueFolder)
           && templateServerPagesAccepted(ctx_.messaggi, ctx_.templateFolder);
}

bool Run::outputFolderTest(const QString& folder, int& systemError)
{
    systemError = 0;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        systemError = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    // A file of its own, so that no earlier output is touched by the test.
    QTemporaryFile probe(folder + QStringLiteral("/.orvanta-test-XXXXXX"));
    if (probe.open())
        return true;
    systemError = errno;
    return false;
}

void Run::templateColours(BuildContext& c)
{
    for (int i = 0; i < 5; ++i) {
        const QString path = fs::findPath(c.poolFolder, QStringLiteral("bvxo_col_%1.gif").arg(i));
        QImage image;
        if (!path.isEmpty() && image.load(path) && !image.isNull()) {
            const QRgb px = image.convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
            const QRgb bg = boxColours_[std::size_t(i)];
            const int a = qAlpha(px);
            const auto mix = [a](int c, int b) { return (c * a + b * (255 - a) + 127) / 255; };
            boxColours_[std::size_t(i)] = qRgb(mix(qRed(px), qRed(bg)), mix(qGreen(px), qGreen(bg)),
                                               mix(qBlue(px), qBlue(bg)));
        }
        const QRgb rgb = boxColours_[std::size_t(i)];
        c.lang.colours[std::size_t(i)] = HTMLColor(std::int64_t(qRed(rgb)) | std::int64_t(qGreen(rgb)) << 8
                                                   | std::int64_t(qBlue(rgb)) << 16);
    }
}

bool Run::setUpLanguage(BuildContext& c, TagTable& lingua, int n, bool poolMade)
{
    store::CatalogState& state = c.state;
    LanguageState& lang = c.lang;
    lang = LanguageState{};
    lang.number = n;
    lang.suffix = db::languageSuffix(n);
    c.menuCache.reset();

    // In language 1 a failure of the set-up ends the run; later languages go on without it.
    bool whole = true;
    const auto setUp = [&] {
        if (!poolMade)
            CreaPool(c, lang.suffix);
        const QString results = fs::findPath(c.poolFolder, QStringLiteral("results.htm"));
        const auto file = results.isEmpty() ? std::nullopt : text::readTextFile(results);
        if (!file)
            throw BuildError(53, QStringLiteral("Impossibile trovare il file: results.htm"));
        QString before, inside, after;
        steps_.separaBlocco(file->text, before, inside, after);
        lang.resultsBlock = RipristinaTag(inside);
        whole = CaricaLngFile(lingua, c.languagesFolder, state.NomiLingue[std::size_t(n)]);
        try {
            lang.siteCode = store::CodiceSito(c.settings.site, lang.suffix);
        } catch (const store::SiteCodeOverflow&) {
            throw BuildError(store::SiteCodeOverflow::number, QStringLiteral("Overflow"));
        }
        CaricaClFile(c);
    };
    if (n == 1) {
        setUp();
    } else {
        try {
            setUp();
        } catch (...) {
            whole = false;
        }
    }
    templateColours(c);
    c.menu.titleWrapper = MettiVirgolette(QStringLiteral("<font color=|") + lang.colours[4]
                                          + QStringLiteral("|>###</font>"));
    return whole;
}

void Run::readScratchColumns()
{
    if (!categoriaColumns_.isEmpty())
        return;
    db::Database source;
    source.open(ctx_.catalogueFolder + QStringLiteral("/source.new"), db::OpenMode::ReadOnly);
    for (const db::ColumnInfo& c : source.columns(QStringLiteral("categoria")))
        categoriaColumns_ << c.name;
    for (const db::ColumnInfo& c : source.columns(QStringLiteral("articoli")))
        articoliColumns_ << c.name;
    if (categoriaColumns_.isEmpty() || articoliColumns_.isEmpty()) {
        categoriaColumns_.clear();
        throw BuildError(3078, QStringLiteral("Impossibile trovare la tabella di input o la "
                                              "query nel file source.new."));
    }
}

void Run::awaitArticleChecks()
{
    ArticleCheck checked;
    try {
        checked = articleChecks_->result();
    } catch (const std::exception&) {
        throw ChecksRefused{QStringLiteral("Il catalogo non può essere letto: riaprire il catalogo e "
                                           "ripetere l'operazione.")};
    }
    if (!checked.refusal.isEmpty())
        throw ChecksRefused{checked.refusal};
    articlesCounted_ = checked.articles;
}

BuildExit Run::makeLanguage(BuildContext& c, LanguageSteps& steps, TagTable& lingua)
{
    const int n = c.lang.number;
    // The first language is the first to put files in place, the others waiting in its turn.
    if (&c == &ctx_ && !articlesCounted_) {
        awaitArticleChecks();
        removeEarlierSiteCode();
    }
    for (const QString& folder : {c.siteFolder, c.scriptFolder}) {
        int error = 0;
        if (!outputFolderTest(folder, error)) {
            // A folder that is there but cannot be used says why (a stick pulled out, a
            // read-only medium).
            const QString cause = mediumCause(error);
            c.messaggi.warning(cause.isEmpty()
                                   ? QStringLiteral("La cartella di lavoro '") + folder
                                         + QStringLiteral("' non esiste: \r\nselezionare un'altra "
                                                          "cartella e ripetere l'operazione")
                                   : QStringLiteral("La cartella di lavoro '") + folder
                                         + QStringLiteral("' non può essere usata: ") + cause
                                         + QStringLiteral(".\r\nRicollegare il supporto o "
                                                          "selezionare un'altra cartella e ripetere "
                                                          "l'operazione"));
            return BuildExit::MissingFolder;
        }
    }

    c.removeFile(c.scratchPath);
    c.removeFile(c.catalogueFolder + QStringLiteral("/online/asp") + c.lang.suffix + QStringLiteral(".mdb"));

    // The scratch page data: in memory, with the columns of the catalogue's source.new.
    readScratchColumns();
    ScratchPages scratch{PageTable(categoriaColumns_), PageTable(articoliColumns_)};
    c.scratch = &scratch;

    c.departments.assign(recordsOf(c.db->query(
        QStringLiteral("SELECT ") + db::selectColumnListFilled(QStringLiteral("categorie"), n)
        + QStringLiteral(" FROM categorie ORDER BY livello, ordinamento, categorie.rowid"))));
    c.menuCache.reset();
    {
        std::vector<Record> texts = recordsOf(c.db->query(
            QStringLiteral("SELECT ") + db::selectColumnListFilled(QStringLiteral("generale"), n)
            + QStringLiteral(" FROM generale ORDER BY generale.rowid LIMIT 1")));
        c.lang.texts = texts.empty() ? Record() : texts.front();
    }

    MergeSettings merge;
    merge.affiancati = c.settings.affiancati;
    merge.soloFileModificati = true;
    merge.staging = c.staging;
    if (!options_.version.isEmpty())
        merge.version = options_.version;
    TemplateProcessor processor(scratch, lingua, personal_, merge);
    c.processor = &processor;
    struct Release {
        BuildContext& c;
        ~Release()
        {
            c.processor = nullptr;
            c.scratch = nullptr;
        }
    } release{c};

    steps.beginSearchData(c);

    // The progress is counted by the run's own context (a language built beside the others
    // plays its progress back there).
    if (&c == &ctx_ && barMax_ == 1 && !c.departments.isEmpty()) {
        c.totalDepartments = c.departments.size();
        c.totalArticles = articlesCounted_ ? *articlesCounted_
                                           : qint32(c.db->scalar(QStringLiteral(
                                                 "SELECT COUNT(*) FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0"))
                                                        .toLongLong());
        const qint32 units = (c.totalDepartments + c.totalArticles) * qint32(c.state.NumLingue);
        c.progressStep = units > 0 ? 28000.0f / float(units) : 0.0f;
        barMax_ = 30000;
        c.port.setProgressRange(0, barMax_);
    }

    const auto failed = [&](StepResult r) {
        // The language's search data is dropped: the previous build's stays whole.
        try {
            steps.closeSearchData(c);
        } catch (...) {
        }
        if (r == StepResult::MergeFailed) {
            c.uploads.close();
            c.messaggi.warning(mergeFailureLines(c.siteFolder));
            return BuildExit::MergeFailed;
        }
        return BuildExit::Cancelled;
    };

    StepResult r = buildDepartments(c, steps);
    if (r != StepResult::Done)
        return failed(r);
    const ShopWindowTexts shop = steps.shopWindow(c);
    writeHomeRow(c, shop);
    r = steps.servicePages(c);
    if (r != StepResult::Done)
        return failed(r);
    try {
        steps.endSearchData(c);
    } catch (...) {
    }
    noteUnknownTags(c, processor.unknownTags());
    return BuildExit::Finished;
}

BuildExit Run::languagesInTurn()
{
    for (int n = 1; n <= ctx_.state.NumLingue; ++n) {
        setUpLanguage(ctx_, lingua_, n, false);
        const BuildExit exit = makeLanguage(ctx_, steps_, lingua_);
        if (exit != BuildExit::Finished)
            return exit;
    }
    return BuildExit::Finished;
}

// A language built beside language 1: its own context, steps, module, picture sizes and read
// connection, its window, messages, upload list and files through its journal.
struct Run::Beside {
    Beside(Run& run, int n, std::unique_ptr<LanguageSteps> s)
        : journal(n), ctx(run.ctx_.state, journal, journal), steps(std::move(s))
    {
        const BuildContext& main = run.ctx_;
        ctx.lang.number = n;
        reader.openReaderBeside(*main.db);
        ctx.shareRunOf(main);
        ctx.db = &reader;
        ctx.lingua = &lingua;
        ctx.pictures = &pictures;
        ctx.staging = &journal;
        ctx.uploads.recordInto(journal, main.uploads);
    }
    ~Beside()
    {
        journal.stop();
        if (thread.joinable())
            thread.join();
    }
    void start(Run& run)
    {
        thread = std::thread([this, &run] {
            try {
                exit = run.makeLanguage(ctx, *steps, lingua);
            } catch (...) {
                error = std::current_exception();
                try {
                    steps->closeSearchData(ctx);
                } catch (...) {
                }
            }
            journal.end();
        });
    }

    LanguageJournal journal;
    db::Database reader;
    BuildContext ctx;
    std::unique_ptr<LanguageSteps> steps;
    TagTable lingua;
    PictureSizes pictures;
    std::thread thread;
    BuildExit exit = BuildExit::Finished;
    std::exception_ptr error;
};

std::optional<BuildExit> Run::languagesBeside()
{
    const int languages = ctx_.state.NumLingue;
    if (languages < 2 || buildThreads() < 2 || ctx_.db->inTransaction())
        return std::nullopt;
    // The set-up of every language comes first, in order, each over what the one before left;
    // any failure and the languages are built in turn, as always.
    const auto colours = boxColours_;
    const MenuFragments menu = ctx_.menu;
    const auto inTurn = [&] {
        boxColours_ = colours;
        ctx_.menu = menu;
        ctx_.threads = ctx_.articleThreads = buildThreads();
        return std::nullopt;
    };
    // The cores are shared out: more threads per language only wake and wait more. The article
    // values take one more, their threads waiting often for the rows.
    ctx_.threads = std::max(2, buildThreads() / languages);
    ctx_.articleThreads = ctx_.threads + 1;
    std::vector<std::unique_ptr<Beside>> beside;
    try {
        readScratchColumns();
        // Without departments there is nothing to build beside (and language 1 counts the progress).
        if (ctx_.db->scalar(QStringLiteral("SELECT COUNT(*) FROM categorie")).toLongLong() == 0)
            return inTurn();
        for (int n = 2; n <= languages; ++n) {
            std::unique_ptr<LanguageSteps> steps = steps_.another();
            if (!steps)
                return inTurn();
            beside.push_back(std::make_unique<Beside>(*this, n, std::move(steps)));
        }
        // The pools are folders of their own: made side by side.
        std::vector<std::thread> pools;
        std::atomic<bool> poolFailed{false};
        for (const auto& b : beside) {
            pools.emplace_back([&b, &poolFailed] {
                try {
                    CreaPool(b->ctx, db::languageSuffix(b->ctx.lang.number), true);
                } catch (...) {
                    poolFailed = true;
                }
            });
        }
        const auto joinPools = qScopeGuard([&pools] {
            for (std::thread& t : pools)
                t.join();
        });
        setUpLanguage(ctx_, lingua_, 1, false);
        for (std::thread& t : pools)
            t.join();
        pools.clear();
        if (poolFailed)
            return inTurn();
        const BuildContext* before = &ctx_;
        for (const auto& b : beside) {
            b->ctx.menu = before->menu;
            if (!setUpLanguage(b->ctx, b->lingua, b->ctx.lang.number, true))
                return inTurn();
            before = &b->ctx;
        }
        QSet<QString> outputs = poolOutputs(ctx_);
        // Every later language's own files end with its suffix: only a file of the first one
        // named so, a page of its pool or of a department, can be one of theirs.
        for (const QString& name : std::as_const(outputs))
            if (namedForALaterLanguage(name))
                return inTurn();
        db::Statement pages(*ctx_.db, QStringLiteral("SELECT pagina FROM categorie"));
        while (pages.next())
            if (namedForALaterLanguage(PageFile(pages.value(0).toString(), 1, QString())))
                return inTurn();
        for (const auto& b : beside) {
            const QSet<QString> own = poolOutputs(b->ctx);
            if (outputs.intersects(own))
                return inTurn();
            outputs.unite(own);
        }
    } catch (...) {
        return inTurn();
    }

    for (const auto& b : beside)
        b->start(*this);
    const BuildExit first = makeLanguage(ctx_, steps_, lingua_);
    if (first != BuildExit::Finished)
        return first;
    for (const auto& b : beside) {
        if (b->journal.playBack(ctx_) == StepResult::Cancelled)
            return BuildExit::Cancelled;
        b->thread.join();
        if (b->error)
            std::rethrow_exception(b->error);
        if (b->exit != BuildExit::Finished)
            return b->exit;
    }
    return BuildExit::Finished;
}

void Run::offlineCleanup()
{
    // Only files that the build made itself, in this run or in the one its previous list tells
    // of: the output folders may hold the user's own files of the same patterns.
    const auto remove = [this](const QString& folder, const QStringList& patterns) {
        for (const QString& pattern : patterns) {
            for (const QString& name : fs::names(folder, fs::Filter::Files, pattern)) {
                const QString path = folder + QLatin1Char('/') + name;
                if (ctx_.uploads.madeByBuild(path))
                    QFile::remove(path);
            }
        }
    };
    remove(ctx_.siteFolder, offlineRemovals(OutputFolder::Site));
    remove(ctx_.scriptFolder, offlineRemovals(OutputFolder::Scripts));

    // The search scripts of this build's languages take the names js6.js, js6_l2.js ... by a
    // rename over the old file; one whose content did not change was not written (the search
    // data compares with the js6 file as it goes), so the old file keeps its time.
    for (int n = 1; n <= ctx_.state.NumLingue; ++n) {
        const QString sfx = db::languageSuffix(n);
        const QString search = ctx_.sitePath(QStringLiteral("search") + sfx + QStringLiteral(".js"));
        const QString js6 = ctx_.sitePath(QStringLiteral("js6") + sfx + QStringLiteral(".js"));
        if (QFile::exists(search))
            std::rename(QFile::encodeName(search).constData(), QFile::encodeName(js6).constData());
    }
}

void Run::removeOtherLanguagesPrices()
{
    // The order script would take the prices of a language the shop no longer has.
    for (int n = ctx_.state.NumLingue + 1; n <= 4; ++n) {
        QString code;
        try {
            code = store::CodiceSito(ctx_.settings.site, db::languageSuffix(n));
        } catch (const store::SiteCodeOverflow&) {
            continue;
        }
        const QString path = ctx_.scriptPath(orderPricesName(code));
        if (ctx_.uploads.madeByBuild(path))
            QFile::remove(path);
    }
}

// The scripts, price lists and search data of an earlier site code (the shop's address changed
// since they were made): a page opened before the change still posts to that order script, which
// prices from its own stale list. They go before this run replaces the list that names them, so
// a run killed or cancelled later leaves none behind; only the build's own files go.
void Run::removeEarlierSiteCode()
{
    if (ctx_.scriptFolder.isEmpty())
        return; // the output-folder test reports it
    QString current;
    try {
        current = store::CodiceSito(ctx_.settings.site, QString());
    } catch (const store::SiteCodeOverflow&) {
        return; // the run stops on it
    }
    for (const QString& name : fs::names(ctx_.scriptFolder, fs::Filter::Files)) {
        const QString code = store::siteCodeOfScriptFile(name);
        if (code.isEmpty() || code == current)
            continue;
        const QString path = ctx_.scriptPath(name);
        if (ctx_.uploads.madeByBuild(path)) {
            if (!QFile::remove(path) && QFileInfo::exists(path))
                earlierLeft_ << name;
        } else if (ctx_.uploads.madeByOtherCatalogue(path)) {
            // The original's live pages may post to these on a server both shops share.
            earlierOfOriginal_ << name;
        }
    }
}

BuildExit Run::endOfRun()
{
    ctx_.port.setProgressValue(barMax_);

    const QString work = ctx_.catalogueFolder + QStringLiteral("/work");
    for (const QString& name : fs::names(work, fs::Filter::Files)) {
        if (ctx_.cancelPoint())
            return BuildExit::Cancelled;
        const QString target = ctx_.sitePath(name);
        copyUnlessSame(work + QLatin1Char('/') + name, target);
        ctx_.uploads.add(target);
    }
    for (int i = 1; i <= ctx_.state.NumLingue; ++i) {
        const QString name = ctx_.state.NomiLingue[std::size_t(i)];
        const QString flag = fs::findPath(ctx_.languagesFolder, name + QStringLiteral(".gif"));
        if (flag.isEmpty())
            continue;
        // Named as the language links name it.
        const QString target = ctx_.sitePath(QStringLiteral("bvxo_") + name + QStringLiteral(".gif"));
        copyUnlessSame(flag, target);
        ctx_.uploads.add(target);
    }
    // The catalogue is read no more: its mapped pages make room for the search data's indexes,
    // made side by side.
    try {
        ctx_.db->query(QStringLiteral("PRAGMA mmap_size = 0"));
    } catch (const std::exception&) {
    }
    for (const QString& index : searchIndexes_.make(buildThreads(), &*fingerprints_))
        ctx_.uploads.add(index);
    removeOtherLanguagesPrices();
    ctx_.uploads.finish();
    const std::vector<qint64> standInCounts = standIns_ ? standIns_->counts() : std::vector<qint64>();
    if (identity_ && articlesCounted_) {
        if (auto digested = articleDigests_->all())
            fingerprints_->recordArticles({identity_->number, identity_->drawn, *articlesCounted_,
                                           std::move(*digested),
                                           QList<qint64>(standInCounts.begin(), standInCounts.end())});
    }
    // Only a finished run tells which pages are current.
    fingerprints_->save();

    RemovePool(ctx_.catalogueFolder);
    if (ctx_.offline)
        offlineCleanup();

    // Built, but the order script has nowhere to send an order: every order would be answered
    // with an error and lost.
    if (!ctx_.offline && ctx_.settings.emailOrdini.trimmed().isEmpty())
        ctx_.messaggi.warning(QStringLiteral(
            "Il catalogo è stato costruito, ma il negozio non può ricevere ordini: il campo "
            "\"E-mail modulo di contatto\" (scheda Sito) è vuoto.\r\nFinché non vi sarà indicato "
            "l'indirizzo a cui inviarli, lo script degli ordini risponderà con un errore a ogni "
            "ordine e nessun ordine arriverà.\r\nIndicare l'indirizzo, costruire di nuovo il "
            "catalogo e aggiornare il sito."));

    // Built, but a tag of the template names nothing: it stands as written in the pages.
    if (!unknownTags_.isEmpty()) {
        QStringList lines;
        for (auto it = unknownTags_.cbegin(); it != unknownTags_.cend(); ++it)
            lines << it.key() + QStringLiteral(" (") + it.value().join(QStringLiteral(", ")) + u')';
        ctx_.messaggi.warning(
            QStringLiteral("Il catalogo è stato costruito, ma il template contiene tag sconosciuti, "
                           "rimasti come testo nelle pagine:\r\n")
            + lines.join(kCrLf)
            + QStringLiteral("\r\nControllare che siano scritti correttamente nei file indicati."));
    }

    // Built, but with a script or page of the person's own that cannot work with this version:
    // said before the end, never a plain "finished".
    const QString kept = keptFilesNotice(
        ctx_.programFolder, keptFilesThatCannotWork(ctx_.programFolder, ctx_.state.CartellaTemplate));
    if (!kept.isEmpty())
        ctx_.messaggi.warning(kept);
    const QString own = catalogueScriptsNotice(ctx_.programFolder, ctx_.catalogueFolder);
    if (!own.isEmpty())
        ctx_.messaggi.warning(own);
    if (!earlierLeft_.isEmpty())
        ctx_.messaggi.warning(
            QStringLiteral("Il catalogo è stato costruito, ma non è stato possibile eliminare dalla "
                           "cartella degli script '")
            + ctx_.scriptFolder
            + QStringLiteral("' questi file del precedente indirizzo del negozio:\r\n")
            + earlierLeft_.join(kCrLf)
            + QStringLiteral("\r\nFinché restano sul server, un ordine inviato da una pagina aperta "
                             "prima del cambio di indirizzo può essere calcolato con i prezzi di allora. "
                             "Eliminarli a mano: al prossimo aggiornamento del sito saranno eliminati "
                             "anche dal server."));
    if (!earlierOfOriginal_.isEmpty())
        ctx_.messaggi.warning(
            QStringLiteral("Il catalogo è stato costruito, ma nella cartella degli script '")
            + ctx_.scriptFolder
            + QStringLiteral("' restano questi file del precedente indirizzo del negozio:\r\n")
            + earlierOfOriginal_.join(kCrLf)
            + QStringLiteral("\r\nNon sono stati eliminati perché l'ultima costruzione registrata è "
                             "quella del catalogo nella cartella '")
            + ctx_.uploads.otherCatalogue()
            + QStringLiteral("', che esiste ancora: questo catalogo ne è una copia e, se i due "
                             "negozi usano la stessa cartella sul server, le pagine dell'altro "
                             "inviano ancora gli ordini a questi script.\r\nAltrimenti, finché "
                             "restano sul server, un ordine inviato da una pagina aperta prima del "
                             "cambio di indirizzo può essere calcolato con i prezzi di allora: "
                             "eliminarli a mano, e al prossimo aggiornamento del sito saranno "
                             "eliminati anche dal server."));

    const QString standIn = standInNotice(standInCounts, ctx_.state);
    openResult_ = ctx_.messaggi.askYesNo(
        standIn.isEmpty()
            ? QStringLiteral("Creazione del catalogo terminata. Vuoi vedere il risultato?\r\n"
                             "(aggiornare la pagina del browser se necessario)")
            : QStringLiteral("Creazione del catalogo terminata.\r\n\r\n") + standIn
                  + QStringLiteral("Vuoi vedere il risultato?\r\n(aggiornare la pagina del browser se necessario)"),
        sys::Messaggi::Button::Yes, sys::Messaggi::Icon::Question);
    return BuildExit::Finished;
}

// The run reads the whole catalogue many times over: the engine maps the file while it runs.
class MappedReads {
public:
    explicit MappedReads(db::Database* db) : db_(db)
    {
        try {
            db_->query(QStringLiteral("PRAGMA mmap_size = 268435456"));
        } catch (const std::exception&) {
        }
    }
    ~MappedReads()
    {
        try {
            db_->query(QStringLiteral("PRAGMA mmap_size = 0"));
        } catch (const std::exception&) {
        }
    }
    MappedReads(const MappedReads&) = delete;
    MappedReads& operator=(const MappedReads&) = delete;

private:
    db::Database* db_;
};

void Run::setUpFolders()
{
    store::CatalogState& state = ctx_.state;
    ctx_.programFolder = options_.programFolder.isEmpty() ? sys::programFolder() : options_.programFolder;
    ctx_.languagesFolder = ctx_.programFolder + QStringLiteral("/languages");
    ctx_.catalogueFolder = state.CartellaCatalogo;
    ctx_.siteFolder = state.CartellaSito;
    ctx_.scriptFolder = state.CartellaScript;
    ctx_.scratchPath = ctx_.catalogueFolder + QStringLiteral("/source.mdb");
    ctx_.pictures = &pictures_;
    ctx_.threads = ctx_.articleThreads = buildThreads();
    ctx_.lingua = &lingua_;
    ctx_.personal = &personal_;
}

std::optional<BuildExit> Run::readCatalogue()
{
    try {
        ctx_.settings = readRunSettings(ctx_.state);
        // The articles of a catalogue unchanged since a finished build are as that build read
        // and checked them.
        identity_ = store::dataIdentity(*ctx_.db);
        fingerprints_.emplace(ctx_.catalogueFolder);
        const auto& before = fingerprints_->previousArticles();
        if (identity_ && before && before->dataNumber == identity_->number && before->dataDrawn == identity_->drawn)
            articlesBefore_ = &*before;
        BuildExit exit;
        if (!runBuildChecks(ctx_, exit, articleChecks_,
                            articlesBefore_ ? std::optional<qint32>(articlesBefore_->onSite) : std::nullopt)
            || !sourcesAccepted(exit))
            return exit;
        const int languages = std::min(int(ctx_.state.NumLingue), db::MaxLanguages);
        // Counted by the last finished build at the data's identity now: nothing to read.
        std::optional<std::vector<qint64>> known;
        if (articlesBefore_ && articlesBefore_->standIns.size() == std::max(0, languages - 1))
            known.emplace(articlesBefore_->standIns.begin(), articlesBefore_->standIns.end());
        standIns_.emplace(*ctx_.db, languages, std::move(known));
    } catch (const std::exception&) {
        refuse(QStringLiteral("Il catalogo non può essere letto: riaprire il catalogo e ripetere "
                              "l'operazione."));
        return BuildExit::Refused;
    }
    return std::nullopt;
}

void Run::setUpShop()
{
    store::CatalogState& state = ctx_.state;
    try {
        ctx_.offline = steps_.isTemplateCD(ctx_.templateFolder);
    } catch (...) {
    }
    CaricaPersonalTags(personal_, ctx_.programFolder);
    if (!ctx_.settings.personalTags)
        personal_.clear();
    prices_.simboloValuta1 = state.SimboloValuta1;
    prices_.simboloValuta2 = state.SimboloValuta2;
    prices_.tassoCambio = state.TassoCambio;
    prices_.separatoreMigliaia = state.SeparatoreMigliaia;
    prices_.separatoreDecimali = state.SeparatoreDecimali;
    prices_.formatoPrezzo1 = state.FormatoPrezzo1;
    prices_.formatoPrezzo2 = state.FormatoPrezzo2;
    prices_.usaCambio = ctx_.settings.usaCambio;
    ctx_.prices = &prices_;
    ctx_.fingerprints = &*fingerprints_;
    ctx_.searchIndexes = &searchIndexes_;
}

BuildExit Run::makeSite()
{
    ctx_.uploads.start(ctx_.catalogueFolder + QStringLiteral("/bvftp.dat"), ctx_.scratchPath,
                       store::dataVersion(*ctx_.db));
    ctx_.port.setProgressRange(0, 1);
    ctx_.port.setProgressValue(0);
    // Made ahead while the languages are set up.
    articleDigests_.emplace(*ctx_.db, buildThreads() > 1 ? std::clamp(buildThreads() / 4, 1, 2) : 0,
                            articlesBefore_ ? &articlesBefore_->departments : nullptr);
    ctx_.articleDigests = &*articleDigests_;
    std::optional<BuildExit> exit = languagesBeside();
    if (!exit)
        exit = languagesInTurn();
    if (*exit == BuildExit::MergeFailed)
        ctx_.uploads.abandon();
    if (*exit != BuildExit::Finished)
        return *exit;
    return endOfRun();
}

BuildExit Run::checksRefused(const ChecksRefused& refused)
{
    try {
        steps_.closeSearchData(ctx_);
    } catch (...) {
    }
    // Before the first file of the site: the previous upload list stays as it was.
    ctx_.uploads.restorePrevious();
    refuse(refused.text);
    return BuildExit::Refused;
}

Run::Failure Run::failureOf(const BuildError& e) const
{
    Failure f;
    f.number = e.number();
    f.description = e.description();
    if (!e.place().file.isEmpty())
        f.place = e.place();
    // The failed call's own number says why; the folders are looked at only when none is
    // known, or to name the one whose disk is full or read-only.
    if (f.number == kErrFileAccess) {
        const int error = e.systemError();
        // A folder of the run gone (a stick pulled out) is named too.
        f.cause = error == 0 || error == ENOSPC || error == EDQUOT || error == EROFS || error == ENOENT
                          || error == ENOTDIR
                      ? writeTrouble()
                      : QString();
        if (f.cause.isEmpty())
            f.cause = mediumCause(error);
    }
    return f;
}

Run::Failure Run::failureOf(const db::Error& e) const
{
    Failure f;
    f.number = e.kind() == db::ErrorKind::NoRecord ? 3021 : 3000;
    f.description = e.message();
    f.cause = e.mediumReason();
    if (!f.cause.isEmpty() || e.kind() == db::ErrorKind::ReadOnly) {
        const QString trouble = writeTrouble();
        f.cause = trouble.isEmpty() ? f.cause : trouble;
        f.description = db::describe(e);
    }
    return f;
}

BuildExit Run::reportFailure(const Failure& f)
{
    try {
        steps_.closeSearchData(ctx_);
    } catch (...) {
    }
    ctx_.uploads.abandon();
    // A page of the site merged again holds the catalogue's values as well as the template's text.
    const bool mergedPage =
        f.place && QDir::cleanPath(f.place->file).startsWith(QDir::cleanPath(ctx_.siteFolder) + QLatin1Char('/'));
    const QString tagged = f.cause.isEmpty() && (!f.place || mergedPage)
                               ? taggedValueCause(ctx_.db, f.number, f.description)
                               : QString();
    if (!tagged.isEmpty())
        ctx_.messaggi.warning(tagged + mergeFailureLines(ctx_.siteFolder));
    else if (f.place)
        ctx_.messaggi.warning(templateFaultText(*f.place, templateFileOf(ctx_, f.place->file), ctx_.siteFolder));
    else if (const QString lost = f.cause.isEmpty() ? lostColumnCause(ctx_, f.number, f.description) : QString();
             !lost.isEmpty())
        ctx_.messaggi.warning(lost + mergeFailureLines(ctx_.siteFolder));
    else
        ctx_.messaggi.warning(f.cause.isEmpty() ? runtimeErrorText(f.number, f.description, ctx_.siteFolder,
                                                                   f.number == BuildError::kTextTooLong
                                                                       ? hugeValueCause(ctx_.db)
                                                                       : QString())
                                                : writeFailureText(f.cause, f.number, f.description,
                                                                   ctx_.siteFolder));
    return BuildExit::RuntimeError;
}

BuildExit Run::exec()
{
    setUpFolders();
    if (const std::optional<BuildExit> refused = readCatalogue())
        return *refused;
    setUpShop();
    const MappedReads mapped(ctx_.db);
    Failure failure;
    try {
        return makeSite();
    } catch (const ChecksRefused& refused) {
        return checksRefused(refused);
    } catch (const BuildError& e) {
        failure = failureOf(e);
    } catch (const db::Error& e) {
        failure = failureOf(e);
    } catch (const std::bad_alloc&) {
        failure.number = BuildError::kTextTooLong;
        failure.description = QStringLiteral("Spazio di stringa esaurito");
    } catch (const std::exception& e) {
        failure.number = 51;
        failure.description = QString::fromUtf8(e.what());
    }
    return reportFailure(failure);
}

}  // namespace

QStringList offlineRemovals(OutputFolder folder)
{
    if (folder == OutputFolder::Site)
        return {QStringLiteral("bvsearch*.asp"), QStringLiteral("bvorder*.asp"), QStringLiteral("results*.htm")};
    return {QStringLiteral("bvsearch*.pl"), QStringLiteral("bvorder*.pl"), QStringLiteral("results*.htm")};
}

QString refuseOutputFolder(const QString& folder, const QString& what, const QString& catalogueFolder,
                           const QString& programFolder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};  // the output-folder test reports it
    const QString f = canonicalPath(folder);
    const auto inside = [&f](const QString& g) { return f.startsWith(g + QLatin1Char('/')); };
    // Folders whose files the build deletes or replaces: never the output nor below it.
    QStringList guarded;
    // Folders whose own files the build may overwrite, but whose sub-folders are free.
    QStringList kept;
    if (!catalogueFolder.isEmpty()) {
        kept << canonicalPath(catalogueFolder) << canonicalPath(catalogueFolder + QStringLiteral("/work"))
             << canonicalPath(catalogueFolder + QStringLiteral("/code"));
        guarded << canonicalPath(catalogueFolder + QStringLiteral("/tmp"));
    }
    if (!programFolder.isEmpty()) {
        kept << canonicalPath(programFolder);
        for (const char* sub : {"/template", "/languages", "/code"})
            guarded << canonicalPath(programFolder + QLatin1String(sub));
    }
    // The home folder holds the user's own files.
    const QString home = canonicalPath(QDir::homePath());
    bool refused = f == QLatin1String("/") || f == home || home.startsWith(f + QLatin1Char('/'));
    for (const QString& g : kept + guarded)
        refused = refused || g == f || g.startsWith(f + QLatin1Char('/'));
    for (const QString& g : guarded)
        refused = refused || inside(g);
    if (!refused)
        return {};
    return QStringLiteral("La cartella ") + what + QStringLiteral(" '") + folder
           + QStringLiteral("' non può essere usata: la costruzione vi cancellerebbe o sostituirebbe "
                            "file del catalogo, del programma o personali (la cartella del catalogo "
                            "con le sue cartelle work, tmp e code, la cartella del programma con i "
                            "template, le lingue e gli script, la cartella personale, o una cartella "
                            "che le contiene).\r\nSelezionare un'altra cartella e ripetere "
                            "l'operazione.");
}

QString refuseLinkedFolders(const QString& catalogueFolder, const QStringList& outputFolders)
{
    if (catalogueFolder.isEmpty())
        return {};
    const QString root = QDir::cleanPath(catalogueFolder);
    // The catalogue folder may itself be reached through a link: only what is below it counts.
    QStringList own{root + QStringLiteral("/tmp"), root + QStringLiteral("/work"),
                    root + QStringLiteral("/code")};
    for (const QString& folder : outputFolders) {
        const QString clean = QDir::cleanPath(folder);
        if (clean.startsWith(root + QLatin1Char('/')))
            own << clean;
    }
    QStringList linked;
    for (const QString& path : std::as_const(own)) {
        QString step = root;
        for (const QString& part : path.mid(root.size() + 1).split(QLatin1Char('/'))) {
            step += QLatin1Char('/') + part;
            if (QFileInfo(step).isSymLink()) {
                if (!linked.contains(step))
                    linked << step;
                break;
            }
        }
    }
    // The build empties the pools below tmp and publishes the files of work.
    for (const auto& [sub, flags] : {std::pair{"/tmp", QDirIterator::Subdirectories},
                                     std::pair{"/work", QDirIterator::NoIteratorFlags}}) {
        const QString folder = root + QLatin1String(sub);
        if (linked.contains(folder))
            continue;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        flags);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isSymLink())
                linked << path;
        }
    }
    if (linked.isEmpty())
        return {};
    QStringList lines;
    for (const QString& path : std::as_const(linked).mid(0, 10))
        lines << QDir::toNativeSeparators(path) + QStringLiteral(" -> ")
                     + QDir::toNativeSeparators(QFileInfo(path).symLinkTarget());
    if (linked.size() > lines.size())
        lines << QStringLiteral("...");
    return QStringLiteral("La cartella del catalogo contiene collegamenti simbolici dove la "
                          "costruzione cancella o pubblica file:\r\n")
           + lines.join(kCrLf)
           + QStringLiteral("\r\nLa costruzione non li segue, per non cancellare né pubblicare file "
                            "che non sono del catalogo. Sostituire ogni collegamento con la cartella "
                            "o il file veri (o eliminarlo) e ripetere l'operazione.");
}

namespace {

const QString kAcceptedSection = QStringLiteral("CartelleEsterne");

// The folders of one catalogue, as the settings store's key.
QString acceptedKey(const QString& catalogueFolder, const QString& folder)
{
    const QByteArray both = (canonicalPath(catalogueFolder) + QLatin1Char('\n') + canonicalPath(folder)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(both, QCryptographicHash::Sha1).toHex());
}

}  // namespace

bool outputFolderAccepted(const QString& catalogueFolder, const QString& folder)
{
    return sys::SettingsStore().contains(kAcceptedSection, acceptedKey(catalogueFolder, folder));
}

void acceptOutputFolder(const QString& catalogueFolder, const QString& folder)
{
    if (catalogueFolder.isEmpty() || folder.isEmpty())
        return;
    sys::SettingsStore().setValue(kAcceptedSection, acceptedKey(catalogueFolder, folder),
                                  canonicalPath(folder));
}

RunSettings readRunSettings(store::CatalogState& state)
{
    Getter get;
    db::QueryResult first;
    if (state.dataGenerale && state.dataGenerale->hasRecord()) {
        get = [&state](const QString& column) {
            return state.dataGenerale->hasColumn(column) ? state.dataGenerale->value(column)
                                                         : QVariant();
        };
    } else if (state.dbCatalogo) {
        try {
            first = state.dbCatalogo->query(QStringLiteral("SELECT * FROM generale ORDER BY rowid LIMIT 1"));
        } catch (const std::exception&) {
        }
        get = [&first](const QString& column) {
            const int c = first.columnIndex(column);
            return first.rows.isEmpty() || c < 0 ? QVariant() : first.rows.first().at(c);
        };
    } else {
        get = [](const QString&) { return QVariant(); };
    }
    const auto text = [&](const char* c) { return textOf(get(QString::fromLatin1(c))); };
    const auto flag = [&](const char* c) { return db::toBool(get(QString::fromLatin1(c))); };
    const auto whole = [&](const char* c) {
        bool ok = false;
        const qint16 v = vb::cint(vb::val(text(c)), &ok);
        return ok ? int(v) : 0;
    };

    RunSettings s;
    s.personalTags = flag("personaltags");
    s.colonneVetrina = whole("colonnevetrina");
    if (s.colonneVetrina < 1)
        s.colonneVetrina = 3;
    if (s.colonneVetrina > 10)
        s.colonneVetrina = 10;
    s.vetSize = whole("vetsize");
    s.vetAlign = text("vetalign");
    s.vetAlignStyle = text("vetalignstyle");
    s.vetOpzioni = whole("vetopzioni");
    s.scontoNegozio = shopDiscountFactor(text("sconto"));
    s.ivaCompresa = flag("ivacompresa");
    {
        bool ok = false;
        const qint16 l = vb::cint(vb::val(text("livelliaperti")) + 1, &ok);
        s.livelliAperti = ok ? l : 1;
    }
    s.percRep = flag("vis_percrep");
    s.windowsServer = flag("serverNT");
    s.aspSearch = s.windowsServer && !flag("searchusesCGI");
    s.elencoFoto = flag("elenco_foto");
    s.elencoCodice = flag("elenco_codice");
    s.elencoTitolo = flag("elenco_titolo");
    s.visOfferta = flag("vis_offerta");
    s.visSconto = flag("vis_sconto");
    s.usaCambio = flag("usa_cambio");
    s.nodiff = get(QStringLiteral("nodiff")).isNull() ? true : flag("nodiff");
    s.affiancati = whole("affiancati");
    s.ricArtPerPag = text("ricartperpag");
    // Written into the pages' forms as addresses, also when stored before they were encoded.
    s.cgiSearch = store::webAddress(text("CGIsearch"));
    s.cgiOrdine = store::webAddress(text("CGIordine"));
    s.email = text("email");
    s.username = text("username");
    s.emailOrdini = text("email_ordini");
    s.perl = text("perl");
    s.folderCGI = text("folderCGI");
    s.sendmail = text("sendmail");
    s.operatoreRicerca = text("operatorericerca");
    s.ricercaParole = flag("ricercaparole");
    s.minimo = get(QStringLiteral("minimo"));
    s.logo0 = text("immagine0");
    s.logo1 = text("immagine1");
    s.imgX0 = get(QStringLiteral("imgX0"));
    s.imgY0 = get(QStringLiteral("imgY0"));
    s.imgX1 = get(QStringLiteral("imgX1"));
    s.imgY1 = get(QStringLiteral("imgY1"));
    s.firmaEmail = text("firma_email");
    // The addresses as the main window shows them when it tells them itself.
    s.site = state.siteSettingsSource ? state.siteSettings()
                                      : store::SiteSettings{text("URL"), text("cartella"),
                                                            text("cartellaCGI")};
    s.urlSito = store::URLSito(s.site);

    if (state.dbCatalogo) {
        try {
            const QVariant iva = state.dbCatalogo->scalar(
                QStringLiteral("SELECT ivaspese FROM pagamento ORDER BY rowid LIMIT 1"));
            s.ivaSpese = float(numberOf(textOf(iva))) / 100.0f;
        } catch (const std::exception&) {
        }
    }
    return s;
}

BuildExit MakePages(store::CatalogState& state, sys::Messaggi& messaggi, BuildPort& port,
                    LanguageSteps& steps, const BuildOptions& options)
{
    prepareAllocatorForBuild();
    BuildExit exit = BuildExit::RuntimeError;
    bool openResult = false;
    {
        Run run(state, messaggi, port, steps, options);
        exit = run.exec();
        port.hide();
        openResult = exit == BuildExit::Finished && run.openResult();
    }
    releaseBuildMemory();
    if (openResult) {
        const QString site = state.CartellaSito;
        if (options.openDocument)
            options.openDocument(QStringLiteral("index.htm"), site);
        else
            sys::ApriDocumento(messaggi, QStringLiteral("index.htm"), site);
    }
    return exit;
}

}  // namespace orv::generator
