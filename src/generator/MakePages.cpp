#include "generator/MakePages.h"

#include "generator/ArticleDigests.h"
#include "generator/BuildMemory.h"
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
#include "generator/SearchIndex.h"
#include "generator/TagTexts.h"
#include "generator/TemplatePool.h"
#include "generator/TreeOutput.h"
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
#include <QImage>
#include <QMap>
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

// The longest file name most file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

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

std::vector<Record> recordsOf(const db::QueryResult& q)
{
    const auto columns = Record::columnsOf(q.columns);
    std::vector<Record> rows;
    rows.reserve(std::size_t(q.rows.size()));
    for (const QVariantList& values : q.rows)
        rows.emplace_back(columns, values);
    return rows;
}

// Path of the folder as the file system names it (for comparisons).
QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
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

// Names that a medium which ignores letter case (FAT, exFAT, NTFS as Windows uses it, most web
// servers' disks on Windows) takes for one: pairs of distinct names that fold to the same.
QList<std::pair<QString, QString>> namesFoldingTogether(const QStringList& names)
{
    QList<std::pair<QString, QString>> pairs;
    QHash<QString, QString> seen;
    for (const QString& name : names) {
        const QString folded = name.toCaseFolded();
        const auto it = seen.constFind(folded);
        if (it == seen.constEnd())
            seen.insert(folded, name);
        else if (*it != name)
            pairs.append({*it, name});
    }
    return pairs;
}

QString mergeFailureLines(const QString& site)
{
    return QStringLiteral("In seguito agli errori verificatisi, il contenuto della cartella '") + site
           + QStringLiteral("'\rpotrebbe essere corrotto: evitare di trasferirne il contenuto online.\r"
                            "Risolvere il problema, ricostruire il catalogo e solo successivamente "
                            "aggiornare il sito.\r");
}

QString runtimeErrorText(int number, const QString& description, const QString& site)
{
    QString first;
    if (number == BuildError::kTextTooLong)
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
    return QStringLiteral("La costruzione del catalogo non è stata completata: ") + cause
           + QStringLiteral(".\r\n(") + QString::number(number) + QLatin1Char(' ') + description
           + QStringLiteral(")\r\n\r\nLiberare spazio sul disco o scegliere un'altra cartella, poi "
                            "costruire di nuovo il catalogo.\r\n\r\n")
           + mergeFailureLines(site);
}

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
    bool startChecks(BuildExit& exit);
    bool checkPictures();
    bool checkColumns();
    bool outsideFoldersAccepted();
    bool checkNumbers();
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
    // The articles in the catalogue, counted by the picture check when it read them all.
    std::optional<qint32> articlesCounted_;
    bool openResult_ = false;
    // Files of an earlier site code that could not be removed from the scripts folder.
    QStringList earlierLeft_;
    // Files of an earlier site code kept because the last list is that of the catalogue this one
    // was copied from, which still lives.
    QStringList earlierOfOriginal_;
};

bool Run::startChecks(BuildExit& exit)
{
    exit = BuildExit::Refused;
    store::CatalogState& state = ctx_.state;
    if (!ctx_.db || ctx_.catalogueFolder.isEmpty() || !QDir::isAbsolutePath(ctx_.catalogueFolder)) {
        refuse(QStringLiteral("Nessun catalogo aperto: aprire un catalogo e ripetere l'operazione."));
        return false;
    }

    QString templateName = state.CartellaTemplate;
    templateName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = templateName.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts.at(0).compare(QLatin1String("template"), Qt::CaseInsensitive) != 0
        || !fs::isPlainFileName(parts.at(1))) {
        refuse(QStringLiteral("Il template del sito '") + state.CartellaTemplate
               + QStringLiteral("' non è valido: il nome di un template deve essere un semplice "
                                "nome di cartella.\r\nScegliere un altro template e ripetere "
                                "l'operazione."));
        return false;
    }
    ctx_.templateFolder = ctx_.programFolder + QStringLiteral("/template/") + parts.at(1);

    for (int i = 1; i <= state.NumLingue; ++i) {
        const QString name = state.NomiLingue[std::size_t(i)];
        if (!fs::isPlainFileName(name)) {
            refuse(QStringLiteral("Il nome della lingua '") + name
                   + QStringLiteral("' non è valido: il nome di una lingua deve essere un semplice "
                                    "nome di file.\r\nCorreggere le lingue (menu \"File/Configura "
                                    "lingue\") e ripetere l'operazione."));
            return false;
        }
    }

    if (!checkColumns())
        return false;

    // Names from the catalogue that become file names of the site.
    const std::vector<Record> deps = recordsOf(ctx_.db->query(QStringLiteral(
        "SELECT ID, titolo, pagina, template, maxarticoli FROM categorie ORDER BY livello, ordinamento")));
    const QString lastSuffix = db::languageSuffix(state.NumLingue);
    for (const Record& dep : deps) {
        const QString titolo = dep.text(QStringLiteral("titolo"));
        const QString pagina = dep.text(QStringLiteral("pagina"));
        if (!fs::isPlainFileName(pagina) || pagina.trimmed().isEmpty()) {
            refuse(QStringLiteral("Il reparto '") + titolo
                   + QStringLiteral("' ha un nome di pagina non valido: '") + pagina
                   + QStringLiteral("'.\r\nIl nome di una pagina deve essere un semplice nome di file, "
                                    "senza cartelle. Correggere il reparto e ripetere l'operazione."));
            return false;
        }
        // The longest name written for the department: its last sub-page in the last language,
        // while it is being written beside the old one. The articles are counted only for a
        // name that could be too long.
        const auto longest = [&](int subPage) {
            return QFile::encodeName(PageFile(pagina, subPage, lastSuffix) + QLatin1String(kNewFileSuffix))
                .size();
        };
        bool tooLong = longest(32767) > kMaxFileNameBytes;
        if (tooLong) {
            const int perPage = int(dep.number(QStringLiteral("maxarticoli")));
            const qint64 n = ctx_.db->scalar(QStringLiteral("SELECT COUNT(*) FROM articoli WHERE "
                                                            "COALESCE(fuoricatalogo, 0) = 0 AND catID = ?"),
                                             {dep.value(QStringLiteral("ID"))})
                                 .toLongLong();
            tooLong = longest(subPageCount(int(qMin<qint64>(n, 32767)), perPage < 1 ? 200 : perPage))
                      > kMaxFileNameBytes;
        }
        if (tooLong) {
            refuse(QStringLiteral("Il reparto '") + titolo
                   + QStringLiteral("' ha un nome di pagina troppo lungo: '") + pagina
                   + QStringLiteral("'.\r\nAccorciare il nome della pagina del reparto e ripetere "
                                    "l'operazione."));
            return false;
        }
        if (!fs::isPlainFileName(pageModel(dep.value(QStringLiteral("template"))))) {
            refuse(QStringLiteral("Il reparto '") + titolo
                   + QStringLiteral("' usa un modello di pagina non valido: '")
                   + dep.text(QStringLiteral("template"))
                   + QStringLiteral("'.\r\nScegliere un altro modello per il reparto e ripetere "
                                    "l'operazione."));
            return false;
        }
    }
    // Page names that differ in letter case alone name one file where the site is kept or
    // served on most media: one page would replace the other. They are refused, not renamed, so
    // that no page's address ever changes behind the owner's back.
    {
        QStringList pages;
        QHash<QString, QString> titles;  // page name -> its first department's title
        for (const Record& dep : deps) {
            const QString pagina = dep.text(QStringLiteral("pagina"));
            pages << pagina;
            if (!titles.contains(pagina))
                titles.insert(pagina, dep.text(QStringLiteral("titolo")));
        }
        const auto clash = namesFoldingTogether(pages);
        if (!clash.isEmpty()) {
            const auto& [a, b] = clash.first();
            refuse(QStringLiteral("I reparti '") + titles.value(a) + QStringLiteral("' e '")
                   + titles.value(b) + QStringLiteral("' hanno nomi di pagina che differiscono solo "
                                                      "per le maiuscole: '")
                   + a + QStringLiteral("' e '") + b
                   + QStringLiteral("'.\r\nSu molti supporti e server sono lo stesso file e una "
                                    "pagina sostituirebbe l'altra. Cambiare il nome della pagina "
                                    "di uno dei due reparti e ripetere l'operazione."));
            return false;
        }
    }
    if (!checkPictures() || !checkNumbers())
        return false;
    {
        const QString work = ctx_.catalogueFolder + QStringLiteral("/work");
        const auto clash = namesFoldingTogether(fs::names(work, fs::Filter::Files));
        if (!clash.isEmpty()) {
            const auto& [a, b] = clash.first();
            refuse(QStringLiteral("Le immagini '") + a + QStringLiteral("' e '") + b
                   + QStringLiteral("' della cartella '") + QDir::toNativeSeparators(work)
                   + QStringLiteral("' hanno nomi che differiscono solo per le maiuscole.\r\nSu "
                                    "molti supporti e server sono lo stesso file e un'immagine "
                                    "sostituirebbe l'altra. Rinominare una delle due (e gli articoli "
                                    "che la usano) e ripetere l'operazione."));
            return false;
        }
    }

    for (const auto& [folder, what] : {std::pair{ctx_.siteFolder, QStringLiteral("del sito")},
                                       std::pair{ctx_.scriptFolder, QStringLiteral("degli script")}}) {
        const QString why = refuseOutputFolder(folder, what, ctx_.catalogueFolder, ctx_.programFolder);
        if (!why.isEmpty()) {
            refuse(why);
            return false;
        }
    }

    const QString linked = refuseLinkedFolders(ctx_.catalogueFolder, {ctx_.siteFolder, ctx_.scriptFolder});
    if (!linked.isEmpty()) {
        refuse(linked);
        return false;
    }

    if (!outsideFoldersAccepted())
        return false;

    const QString unreadable = unreadableScriptsNotice(ctx_.programFolder, ctx_.catalogueFolder);
    if (!unreadable.isEmpty()) {
        refuse(unreadable);
        return false;
    }

    try {
        ctx_.offline = steps_.isTemplateCD(ctx_.templateFolder);
    } catch (...) {
    }

    QStringList missing;
    for (int i = 1; i <= state.NumLingue; ++i) {
        const QString name = state.NomiLingue[std::size_t(i)];
        if (fs::findPath(ctx_.languagesFolder, name + QStringLiteral(".lng")).isEmpty())
            missing << name;
    }
    if (!missing.isEmpty()) {
        QStringList lines{QStringLiteral("I seguenti moduli linguistici non sono stati trovati:"),
                          QString()};
        lines << missing << QString()
              << QStringLiteral("Per costruire il catalogo è necessario installare i moduli "
                                "linguistici mancanti,")
              << QStringLiteral("oppure cambiare le lingue selezionate (menu \"File/Configura "
                                "lingue\")");
        ctx_.messaggi.warning(lines.join(kCrLf));
        exit = BuildExit::MissingModules;
        return false;
    }

    CaricaPersonalTags(personal_, ctx_.programFolder);
    return true;
}

// Picture names go into the pages as they stand and name files of the work folder: each must be
// one plain file name that a page tag can hold. Picture sizes must be numbers.
bool Run::checkPictures()
{
    const auto isPictureName = [](const QString& name) {
        if (!fs::isPlainFileName(name))
            return false;
        for (const QChar c : name)
            if (c.unicode() < 32 || c == u'"' || c == u'<' || c == u'>' || c == u'|')
                return false;
        return true;
    };
    struct Source {
        QString table;
        QStringList naming;
        QString where;
    };
    const Source sources[] = {
        {QStringLiteral("generale"), {}, QStringLiteral(" WHERE rowid = (SELECT MIN(rowid) FROM generale)")},
        {QStringLiteral("categorie"), {QStringLiteral("titolo")}, QString()},
        {QStringLiteral("articoli"), {QStringLiteral("codice"), QStringLiteral("titolo")},
         QStringLiteral(" WHERE COALESCE(fuoricatalogo, 0) = 0")},
    };
    for (const Source& source : sources) {
        QStringList selected = source.naming;
        const int first = int(selected.size());
        QList<bool> isSize;
        for (const db::ColumnInfo& c : ctx_.db->columns(source.table)) {
            const bool picture = c.name.startsWith(QLatin1String("immagine"), Qt::CaseInsensitive);
            if (picture || c.name.startsWith(QLatin1String("img"), Qt::CaseInsensitive)) {
                selected << QLatin1Char('[') + c.name + QLatin1Char(']');
                isSize << !picture;
            }
        }
        if (isSize.isEmpty())
            continue;
        db::Statement rows(*ctx_.db, QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
                                         + QStringLiteral(" FROM ") + source.table + source.where);
        qint32 count = 0;
        while (rows.next()) {
            ++count;
            QString bad;
            bool badSize = false;
            for (int i = 0; i < isSize.size() && bad.isEmpty(); ++i) {
                const QVariant v = rows.value(first + i);
                if (v.typeId() != QMetaType::QString)
                    continue;  // Null, or a number
                const QString t = v.toString();
                if (isSize.at(i) ? !t.trimmed().isEmpty() && !vb::isNumeric(t)
                                 : !t.isEmpty() && !isPictureName(t)) {
                    bad = t;
                    badSize = isSize.at(i);
                }
            }
            if (bad.isEmpty())
                continue;
            QString who, fix;
            if (source.table == QLatin1String("generale")) {
                who = QStringLiteral("Le impostazioni del negozio hanno");
                fix = QStringLiteral("le impostazioni del negozio");
            } else if (source.table == QLatin1String("categorie")) {
                who = QStringLiteral("Il reparto '") + textOf(rows.value(0)) + QStringLiteral("' ha");
                fix = QStringLiteral("il reparto");
            } else {
                who = QStringLiteral("L'articolo '") + textOf(rows.value(0)) + QStringLiteral("' (")
                      + textOf(rows.value(1)) + QStringLiteral(") ha");
                fix = QStringLiteral("l'articolo");
            }
            refuse(who
                   + (badSize ? QStringLiteral(" una dimensione di immagine non valida: '") + bad
                                    + QStringLiteral("'.\r\nLa larghezza e l'altezza di un'immagine "
                                                     "devono essere numeri.")
                              : QStringLiteral(" un nome di immagine non valido: '") + bad
                                    + QStringLiteral("'.\r\nIl nome di un'immagine deve essere un semplice "
                                                     "nome di file, senza cartelle e senza i caratteri "
                                                     "\" < > |."))
                   + QStringLiteral(" Correggere ") + fix + QStringLiteral(" e ripetere l'operazione."));
            return false;
        }
        if (source.table == QLatin1String("articoli"))
            articlesCounted_ = count;
    }
    return true;
}

// An output folder outside the catalogue folder may be another site of this computer, named by a
// catalogue made elsewhere: the build replaces its files only once the owner said so, asked once
// for that catalogue and folder.
bool Run::outsideFoldersAccepted()
{
    const QString root = canonicalPath(ctx_.catalogueFolder);
    QStringList asked;
    for (const QString& folder : {ctx_.siteFolder, ctx_.scriptFolder}) {
        // One that does not exist is told by the output-folder test.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir())
            continue;
        const QString c = canonicalPath(folder);
        if (c == root || c.startsWith(root + QLatin1Char('/')) || asked.contains(folder)
            || outputFolderAccepted(ctx_.catalogueFolder, folder))
            continue;
        asked << folder;
    }
    if (asked.isEmpty())
        return true;
    QStringList shown;
    for (const QString& folder : std::as_const(asked))
        shown << QDir::toNativeSeparators(folder);
    const bool yes = ctx_.messaggi.askYesNo(
        QStringLiteral("Il catalogo \"") + QDir::toNativeSeparators(ctx_.catalogueFolder)
            + QStringLiteral("\" scrive il sito fuori dalla sua cartella, in:\r\n")
            + shown.join(kCrLf)
            + QStringLiteral("\r\nLa costruzione vi scrive le pagine e sostituisce i file con lo "
                             "stesso nome (come index.htm). Se il catalogo viene da un altro "
                             "computer, quella cartella può contenere un altro sito o altri file di "
                             "questo computer.\r\n\r\nCostruire il catalogo in questa cartella?\r\n"
                             "(Rispondendo No non viene scritto nulla: scegliere un'altra cartella "
                             "con \"File/Cambia le cartelle di lavoro...\".)"),
        sys::Messaggi::Button::No, sys::Messaggi::Icon::Warning);
    if (!yes)
        return false;
    for (const QString& folder : std::as_const(asked))
        acceptOutputFolder(ctx_.catalogueFolder, folder);
    return true;
}

// Every column of the program's own empty catalogue: the build reads them, and one that is
// missing (dropped by some other tool) would stop it halfway.
bool Run::checkColumns()
{
    db::Database empty;
    try {
        empty.open(ctx_.programFolder + QStringLiteral("/new/catalog.mdb"), db::OpenMode::ReadOnly);
    } catch (const db::Error&) {
        return true;  // nothing to compare with: the run names what it misses
    }
    for (const QString& table : empty.tables()) {
        const QList<db::ColumnInfo> have = ctx_.db->columns(table);
        QString missing;
        if (have.isEmpty()) {
            missing = QStringLiteral("manca la tabella \"") + table + u'"';
        } else {
            for (const db::ColumnInfo& c : empty.columns(table)) {
                if (std::none_of(have.begin(), have.end(), [&c](const db::ColumnInfo& h) {
                        return h.name.compare(c.name, Qt::CaseInsensitive) == 0;
                    })) {
                    missing = QStringLiteral("alla tabella \"") + table
                              + QStringLiteral("\" manca la colonna \"") + c.name + u'"';
                    break;
                }
            }
        }
        if (missing.isEmpty())
            continue;
        refuse(QStringLiteral("Il catalogo non può essere costruito: nel file \"catalog.mdb\" (")
               + QDir::toNativeSeparators(ctx_.db->path()) + QStringLiteral(") ") + missing
               + QStringLiteral(".\r\nIl file è stato modificato con un altro programma: riprendere "
                                "una copia integra del catalogo."));
        return false;
    }
    return true;
}

// The numbers the pages and the order script's price list are made from, as the build reads
// them: a text that is no number or a size beyond what the build computes with would be
// published as 0, a Null where a value is needed would stop the run halfway. Negative numbers
// and 0 are left to the window's rules.
bool Run::checkNumbers()
{
    enum class Kind { Money, Single, Key };
    struct Field {
        const char* column;
        Kind kind;
        bool required;
    };
    struct Source {
        QString table;
        QString where;
        std::vector<Field> fields;
    };
    std::vector<Field> variantPrices;
    static const char* const prices[] = {"prezzo1", "prezzo2", "prezzo3", "prezzo4", "prezzo5",
                                         "prezzo6", "prezzo7", "prezzo8", "prezzo9", "prezzo10",
                                         "prezzo11", "prezzo12", "prezzo13", "prezzo14", "prezzo15"};
    for (const char* c : prices)
        variantPrices.push_back({c, Kind::Money, false});
    const Source sources[] = {
        {QStringLiteral("articoli"), QStringLiteral("COALESCE(fuoricatalogo, 0) = 0"),
         {{"prezzo", Kind::Money, true},
          {"offertaprezzo", Kind::Money, false},
          {"opzione1", Kind::Key, true},
          {"opzione2", Kind::Key, true},
          {"opzione3", Kind::Key, true}}},
        {QStringLiteral("categorie"), QStringLiteral("1"),
         {{"iva", Kind::Single, false}, {"sconto", Kind::Single, false}}},
        {QStringLiteral("opzioni"), QStringLiteral("1"), variantPrices},
    };
    // Beyond these the engine's rows are looked at one by one.
    const auto limit = [](Kind kind) {
        switch (kind) {
        case Kind::Money:
            return QStringLiteral("922337203685477");
        case Kind::Single:
            return QStringLiteral("3.4e38");
        case Kind::Key:
            break;
        }
        return QStringLiteral("2147483647");
    };
    const auto fits = [](Kind kind, double v) {
        bool ok = false;
        switch (kind) {
        case Kind::Money:
            vb::Currency::fromDouble(v, &ok);
            return ok;
        case Kind::Single:
            vb::toSingle(v, &ok);
            return ok;
        case Kind::Key:
            break;
        }
        return std::isfinite(v) && std::abs(v) <= 2147483647.0;
    };
    for (const Source& source : sources) {
        const QList<db::ColumnInfo> columns = ctx_.db->columns(source.table);
        const auto has = [&columns](const QString& name) {
            return std::any_of(columns.begin(), columns.end(), [&name](const db::ColumnInfo& c) {
                return c.name.compare(name, Qt::CaseInsensitive) == 0;
            });
        };
        const bool article = source.table == QLatin1String("articoli");
        const QString naming = article ? QStringLiteral("codice")
                                       : source.table == QLatin1String("categorie")
                                             ? QStringLiteral("ID")
                                             : QStringLiteral("nome");
        const QString title = article ? QStringLiteral("titolo")
                                      : source.table == QLatin1String("categorie")
                                            ? QStringLiteral("titolo")
                                            : QStringLiteral("ID");
        QStringList selected{QStringLiteral("rowid"), QLatin1Char('[') + naming + QLatin1Char(']'),
                             QLatin1Char('[') + title + QLatin1Char(']')};
        QStringList suspect;
        std::vector<Field> fields;
        for (const Field& f : source.fields) {
            const QString c = QLatin1Char('[') + QString::fromLatin1(f.column) + QLatin1Char(']');
            if (!has(QString::fromLatin1(f.column)))
                continue;  // checkColumns told it already when the catalogue should have it
            fields.push_back(f);
            selected << c;
            suspect << QStringLiteral("typeof(%1) NOT IN ('integer', 'real'%2) OR %1 > %3 OR %1 < -%3")
                           .arg(c, f.required ? QString() : QStringLiteral(", 'null'"), limit(f.kind));
        }
        if (fields.empty() || !has(naming) || !has(title))
            continue;
        db::Statement rows(*ctx_.db, QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
                                         + QStringLiteral(" FROM ") + source.table
                                         + QStringLiteral(" WHERE (") + source.where
                                         + QStringLiteral(") AND (") + suspect.join(QStringLiteral(") OR ("))
                                         + QStringLiteral(") ORDER BY rowid"));
        while (rows.next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const Field& f = fields[i];
                const QVariant v = rows.value(3 + int(i));
                QString why;
                if (!v.isValid() || v.isNull()) {
                    if (f.required)
                        why = QStringLiteral("è vuoto (Null), ma la costruzione ne ha bisogno");
                } else if (v.typeId() == QMetaType::QByteArray) {
                    why = QStringLiteral("contiene dati binari invece di un numero");
                } else {
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    if (!ok)
                        why = QStringLiteral("contiene \"") + v.toString().left(50)
                              + QStringLiteral("\", che non è un numero");
                    else if (!fits(f.kind, d))
                        why = QStringLiteral("contiene %1, un numero fuori dall'intervallo ammesso")
                                  .arg(v.toString().left(50));
                }
                if (why.isEmpty())
                    continue;
                const QString code = textOf(rows.value(1)).trimmed();
                const QString name = textOf(rows.value(2)).trimmed();
                QString who;
                if (article)
                    who = QStringLiteral("L'articolo ")
                          + (!code.isEmpty()   ? u'\'' + code + u'\''
                             : !name.isEmpty() ? QStringLiteral("senza codice '") + name + u'\''
                                               : QStringLiteral("senza codice né titolo (ID %1)")
                                                     .arg(rows.value(0).toLongLong()));
                else if (source.table == QLatin1String("categorie"))
                    who = QStringLiteral("Il reparto '") + name + QStringLiteral("' (") + code
                          + u')';
                else
                    who = QStringLiteral("Il set di varianti '") + code + QStringLiteral("' (ID ")
                          + name + u')';
                refuse(who + QStringLiteral(": il campo \"") + QString::fromLatin1(f.column)
                       + QStringLiteral("\" (tabella ") + source.table + QStringLiteral(") ") + why
                       + QStringLiteral(".\r\nCorreggere il valore e ripetere l'operazione."));
                return false;
            }
        }
    }
    return true;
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

BuildExit Run::makeLanguage(BuildContext& c, LanguageSteps& steps, TagTable& lingua)
{
    const int n = c.lang.number;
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
        QStringLiteral("SELECT ") + db::selectColumnList(QStringLiteral("categorie"), n)
        + QStringLiteral(" FROM categorie ORDER BY livello, ordinamento, categorie.rowid"))));
    c.menuCache.reset();
    {
        std::vector<Record> texts = recordsOf(c.db->query(
            QStringLiteral("SELECT ") + db::selectColumnList(QStringLiteral("generale"), n)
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

    openResult_ = ctx_.messaggi.askYesNo(
        QStringLiteral("Creazione del catalogo terminata. Vuoi vedere il risultato?\r\n"
                       "(aggiornare la pagina del browser se necessario)"),
        sys::Messaggi::Button::Yes, sys::Messaggi::Icon::Question);
    return BuildExit::Finished;
}

BuildExit Run::exec()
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

    try {
        BuildExit exit;
        if (!startChecks(exit))
            return exit;
    } catch (const std::exception&) {
        refuse(QStringLiteral("Il catalogo non può essere letto: riaprire il catalogo e ripetere "
                              "l'operazione."));
        return BuildExit::Refused;
    }

    ctx_.settings = readRunSettings(state);
    if (!ctx_.settings.personalTags)
        personal_.clear();
    // A tree whose menus cannot be held or written is refused before anything is.
    try {
        const QString tooMuch = treeOutputRefusal(
            estimateTreeOutput(*ctx_.db, ctx_.settings.livelliAperti, state.NumLingue), kMaxPageText,
            ctx_.siteFolder);
        if (!tooMuch.isEmpty()) {
            refuse(tooMuch);
            return BuildExit::Refused;
        }
    } catch (const std::exception&) {
        refuse(QStringLiteral("Il catalogo non può essere letto: riaprire il catalogo e ripetere "
                              "l'operazione."));
        return BuildExit::Refused;
    }
    prices_.simboloValuta1 = state.SimboloValuta1;
    prices_.simboloValuta2 = state.SimboloValuta2;
    prices_.tassoCambio = state.TassoCambio;
    prices_.separatoreMigliaia = state.SeparatoreMigliaia;
    prices_.separatoreDecimali = state.SeparatoreDecimali;
    prices_.formatoPrezzo1 = state.FormatoPrezzo1;
    prices_.formatoPrezzo2 = state.FormatoPrezzo2;
    prices_.usaCambio = ctx_.settings.usaCambio;
    ctx_.prices = &prices_;
    fingerprints_.emplace(ctx_.catalogueFolder);
    ctx_.fingerprints = &*fingerprints_;
    ctx_.searchIndexes = &searchIndexes_;

    // The run reads the whole catalogue many times over: let the engine map the file.
    struct MappedReads {
        db::Database* db;
        explicit MappedReads(db::Database* d) : db(d)
        {
            try {
                db->query(QStringLiteral("PRAGMA mmap_size = 268435456"));
            } catch (const std::exception&) {
            }
        }
        ~MappedReads()
        {
            try {
                db->query(QStringLiteral("PRAGMA mmap_size = 0"));
            } catch (const std::exception&) {
            }
        }
    } mapped(ctx_.db);

    int number = 0;
    QString description;
    QString cause;  // why the disk took no more, when it is the disk
    std::optional<BuildError::TemplatePlace> place;  // when the template's own text is at fault
    try {
        ctx_.uploads.start(ctx_.catalogueFolder + QStringLiteral("/bvftp.dat"), ctx_.scratchPath,
                           store::dataVersion(*ctx_.db));
        removeEarlierSiteCode();
        ctx_.port.setProgressRange(0, 1);
        ctx_.port.setProgressValue(0);
        // Made ahead while the languages are set up.
        articleDigests_.emplace(*ctx_.db, buildThreads() > 1 ? std::clamp(buildThreads() / 4, 1, 2) : 0);
        ctx_.articleDigests = &*articleDigests_;
        std::optional<BuildExit> exit = languagesBeside();
        if (!exit)
            exit = languagesInTurn();
        if (*exit == BuildExit::MergeFailed)
            ctx_.uploads.abandon();
        if (*exit != BuildExit::Finished)
            return *exit;
        return endOfRun();
    } catch (const BuildError& e) {
        number = e.number();
        description = e.description();
        if (!e.place().file.isEmpty())
            place = e.place();
        // The failed call's own number says why; the folders are looked at only when none is
        // known, or to name the one whose disk is full or read-only.
        if (number == kErrFileAccess) {
            const int error = e.systemError();
            cause = error == 0 || error == ENOSPC || error == EDQUOT || error == EROFS ? writeTrouble()
                                                                                     : QString();
            if (cause.isEmpty())
                cause = mediumCause(error);
        }
    } catch (const db::Error& e) {
        number = e.kind() == db::ErrorKind::NoRecord ? 3021 : 3000;
        description = e.message();
        cause = e.mediumReason();
        if (!cause.isEmpty() || e.kind() == db::ErrorKind::ReadOnly) {
            const QString trouble = writeTrouble();
            cause = trouble.isEmpty() ? cause : trouble;
            description = db::describe(e);
        }
    } catch (const std::bad_alloc&) {
        number = BuildError::kTextTooLong;
        description = QStringLiteral("Spazio di stringa esaurito");
    } catch (const std::exception& e) {
        number = 51;
        description = QString::fromUtf8(e.what());
    }
    try {
        steps_.closeSearchData(ctx_);
    } catch (...) {
    }
    ctx_.uploads.abandon();
    if (place)
        ctx_.messaggi.warning(templateFaultText(*place, templateFileOf(ctx_, place->file), ctx_.siteFolder));
    else
        ctx_.messaggi.warning(cause.isEmpty() ? runtimeErrorText(number, description, ctx_.siteFolder)
                                              : writeFailureText(cause, number, description, ctx_.siteFolder));
    return BuildExit::RuntimeError;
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
    Run run(state, messaggi, port, steps, options);
    const BuildExit exit = run.exec();
    port.hide();
    if (exit == BuildExit::Finished && run.openResult()) {
        const QString site = state.CartellaSito;
        if (options.openDocument)
            options.openDocument(QStringLiteral("index.htm"), site);
        else
            sys::ApriDocumento(messaggi, QStringLiteral("index.htm"), site);
    }
    return exit;
}

}  // namespace orv::generator
