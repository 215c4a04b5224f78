#pragma once
// The shared state of one site build. The build run (MakePages) owns it; the steps of a language
// (department pages, article values, search data, shop window, service pages) read it and add to
// it: the settings read once at the start, the state of the language being built, the folders and
// the template pool, the upload list, the progress and cancel port, and the scratch page data of
// the page being made.
//
// Paths are joined with "/"; every folder is held without a trailing separator.
#include "platform/sys/Messaggi.h"
#include "store/CatalogState.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orv::db {
class Database;
struct QueryResult;
}

namespace orv::generator {

struct ScratchPages;
class TagTable;
class TemplateProcessor;
class PictureSizes;
struct PriceSettings;
struct MenuCache;
class PageFingerprints;
class ArticleDigests;
class SearchIndexes;
class Digest;
class FileStaging;
class LanguageJournal;

// ---- catalogue rows ---------------------------------------------------------------------------

// One row read from the catalogue under its plain column names (in languages 2 to 4 the
// language's copies stand under the plain names). Columns are found without regard to case.
class Record {
public:
    using Columns = QHash<QString, int>;  // name as given and in lower case -> index

    Record() = default;
    Record(std::shared_ptr<const Columns> columns, QVariantList values);
    // The column map of a query's columns, shared by its records.
    static std::shared_ptr<const Columns> columnsOf(const QStringList& names);

    bool has(const QString& column) const;
    // Invalid (Null) when the column is absent or holds Null.
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const;
    // Null as the empty text; numbers in their plain form with ".".
    QString text(const QString& column) const;
    // Non-zero is true; Null counts as false.
    bool flag(const QString& column) const;
    // Null or no number as 0.
    double number(const QString& column) const;
    // Every value, in the order of the query's columns.
    const QVariantList& values() const { return values_; }

private:
    // The column's value in place; null when the column is absent.
    const QVariant* find(const QString& column) const;

    std::shared_ptr<const Columns> columns_;
    QVariantList values_;
};

// The rows of a query as records.
std::vector<Record> recordsOf(const db::QueryResult& q);

// Path of the folder as the file system names it (for comparisons); the clean absolute path when
// it does not exist.
QString canonicalPath(const QString& path);

// ---- failures and outcomes --------------------------------------------------------------------

// A run-time failure of the build, shown by the error report with its number and description.
// Number 14 is a page text grown beyond what a page may hold (too many articles on a page).
class BuildError : public std::runtime_error {
public:
    // Where a failure of a template's own text lies: the file merged (a copy in the pool, as
    // merged), its line (0: not known), the cause in words and the page being made.
    struct TemplatePlace {
        QString file;
        int line = 0;
        QString cause;
        QString page;
    };
    // systemError: the system's error number of a file that could not be written, when known.
    BuildError(int number, const QString& description, int systemError = 0);
    BuildError(int number, const QString& description, TemplatePlace place, int systemError = 0);
    int number() const { return number_; }
    QString description() const { return description_; }
    // file is empty for a failure that is not the template's.
    const TemplatePlace& place() const { return place_; }
    int systemError() const { return systemError_; }

    static constexpr int kTextTooLong = 14;

private:
    int number_;
    QString description_;
    TemplatePlace place_;
    int systemError_ = 0;
};

// How a step of the run ended. Run-time failures are thrown as BuildError (or orv::db::Error).
enum class StepResult {
    Done,
    Cancelled,    // a cancel point found Annullato set: the run ends at once, without a message
    MergeFailed,  // MakeFile failed (its own message, if any, is already shown)
};

// ---- settings read once -----------------------------------------------------------------------

// The settings as the main window shows them, read once at the start of the run from the settings
// row (generale) and the first row of pagamento. Per-language texts are read per language
// (LanguageState::texts).
struct RunSettings {
    bool personalTags = false;       // personaltags
    int colonneVetrina = 3;          // colonnevetrina, 1..10
    int vetSize = 0;                 // vetsize
    QString vetAlign;                // vetalign
    QString vetAlignStyle;           // vetalignstyle
    int vetOpzioni = 0;              // vetopzioni: 1 title, 2 subtitle, 4 description, 8 price, 16 second currency
    float scontoNegozio = 1;         // shop discount factor from txtScontoNegozio (sconto)
    bool ivaCompresa = false;        // chkIvaCompresa
    int livelliAperti = 1;           // open levels L: the number of cboLivelli (livelliaperti) plus 1
    bool percRep = false;            // chkPercRep (vis_percrep)
    float ivaSpese = 0;              // pagamento.ivaspese / 100
    bool windowsServer = false;      // chkNT (serverNT)
    bool aspSearch = false;          // windowsServer and not chkSearchCGI (searchusesCGI)

    bool elencoFoto = false;         // chkElencoFoto
    bool elencoCodice = false;       // chkElencoCodice
    bool elencoTitolo = false;       // chkElencoTitolo
    bool visOfferta = false;         // chkVisOfferta
    bool visSconto = false;          // chkVisSconto
    bool usaCambio = false;          // chkCambio
    bool nodiff = true;              // nodiff (Null counts as true)
    int affiancati = 1;              // cboAffiancati

    QString ricArtPerPag;            // cboRicArt
    QString cgiSearch;               // txtCGIsearch
    QString cgiOrdine;               // txtCGIOrdine
    QString email;                   // txtEmail
    QString username;                // txtUsername (the FTP user)
    QString emailOrdini;             // txtEmailOrdini
    QString perl;                    // cboPerl
    QString folderCGI;               // txtFolderCGI
    QString sendmail;                // cboSendmail
    QString operatoreRicerca;        // txtRicerca: "1" any word, otherwise all words
    bool ricercaParole = false;      // chkRicerca: whole words only
    QVariant minimo;                 // minimo
    QString logo0, logo1;            // lblLogo(0), lblLogo(1): immagine0, immagine1
    QVariant imgX0, imgY0, imgX1, imgY1;
    QString firmaEmail;              // firma_email (one value for all languages)

    store::SiteSettings site;        // URL, cartella, cartellaCGI
    QString urlSito;                 // URLSito of site
};

// ---- the language being built -----------------------------------------------------------------

// Fragments of the template's bvxo_menu.ini, kept for the whole build (a language whose file
// lacks a section keeps the text an earlier language gave it).
struct MenuFragments {
    enum Section {
        TopTitles, TopTitlesSelected, TopImages, TopImagesSelected,
        Titles, TitlesSelected, Images, ImagesSelected,
        Tab, Children, NoChildren,
        Count
    };
    std::array<QString, Count> text;      // FrammentiMenu
    bool loaded = false;                   // MenuCaricato: this language's file was read whole
    QString titleWrapper;                  // FormatoTitoloMenu: "<font color=\"#RRGGBB\">###</font>"
};

// The departments of the language, in the order livello, ordinamento, with lookups by ID and by
// parent. IDs are compared without regard to case, as the catalogue's keys are.
class DepartmentSnapshot {
public:
    void assign(std::vector<Record> rows);
    int size() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    const Record& at(int i) const { return rows_.at(std::size_t(i)); }
    // Index of the row whose ID is id, or -1.
    int find(const QString& id) const;
    // Rows whose genitore is id, in snapshot order.
    const std::vector<int>& children(const QString& id) const;

private:
    std::vector<Record> rows_;
    QHash<QString, int> byId_;
    QHash<QString, std::vector<int>> byParent_;
};

// The settings row of the language: its per-language texts (home1, home2, condizioni, recesso,
// datipers, testo1, testo2, titolo, testo_risposta, testo_email, keywords, content) and the rest.
struct LanguageState {
    int number = 1;                 // 1..4
    QString suffix;                 // SuffissoLingua: "" or "_l2".."_l4"
    QString siteCode;               // CodiceSito(suffix)
    QString resultsBlock;           // results.htm of the pool between <bv_start> and <bv_end>
    std::array<QString, 5> colours; // template colours "#RRGGBB"; 0..3 are colore0..colore3
    Record texts;                   // the settings row in this language

    qint32 departmentsDone = 0;
    qint32 articlesDone = 0;
    qint32 offlineItems = 0;        // offline search item counter k
    QStringList shopWindowItems;    // one per article shown in the shop window, in build order
    QString homeList = QStringLiteral("<BR>");  // the home page's article list (elenco)
    // The shop-wide values of the department rows (column, value), made at the first of them.
    std::vector<std::pair<QString, QString>> departmentRowValues;
};

// ---- the upload list --------------------------------------------------------------------------

// bvftp.dat of the catalogue folder: "#" path for every file made, one line without line ends,
// then the build's stamp (BuildStamp) and a final "#". The list is only ever replaced whole, by a
// rename: when the run starts, by a list of the scratch database and a stamp "started" (on the
// disk before the run changes any file), and when the run finished, by the whole list. A run cut
// short anyhow (cancelled, failed, killed, the disk full or gone, the power) leaves the list that
// says the build did not end, and the upload asks for a build. The entries are written as the
// files are made into a journal beside the list, which becomes the list at the end.
class UploadList {
public:
    ~UploadList();  // closes the journal; the list stays "started"
    // Starts the new list with its first entry: keeps the closed entries of the previous list
    // and of a journal a cut run left (see madeByBuild), and puts the list "started" in place of
    // the previous one, durably. dataVersion: the catalogue's data version the run reads (-1
    // when it keeps none). Throws BuildError when the list cannot be written: the run then
    // changes nothing. The previous list's first entry tells the catalogue folder
    // it was made in: when that is not this folder's path (firstEntry's folder), its entries
    // below that folder are read below this one if it is this very folder reached another way
    // (the same canonical path) or holds no catalogue any more (moved, renamed, restored
    // elsewhere). Another catalogue living there is the original of a copy: its entries stay its
    // own (see otherCatalogue).
    void start(const QString& listPath, const QString& firstEntry, qint64 dataVersion = -1);
    bool isOpen() const { return started_; }
    // One more entry, for a file made. Throws BuildError when it cannot be written.
    void add(const QString& path);
    // An entry for a file opened now and put in place later (the search data): kept in memory
    // until the next add or the end.
    void addOpened(const QString& path);
    // Writes the stamp "ended" and the final "#" and puts the whole list in place of the one
    // "started". Throws BuildError when it cannot.
    void finish();
    // Closes the journal as it stands; the list stays "started".
    void close();
    // The run ends without completing (an error): the same as close.
    void abandon();
    // The run was refused before it put any file of the site in place: closes the journal and
    // puts the list the run started from back whole, when that one was a finished build's (the
    // site is still that build's), or none where there was none, and removes the run's journal.
    // Otherwise, or when that cannot be written, the list stays "started" with the journal.
    void restorePrevious();
    // True for a path that this run listed or that the previous list listed (closed by its "#"):
    // the build only ever deletes such files.
    bool madeByBuild(const QString& path) const;
    // The folder of the other catalogue whose list this catalogue's folder holds (a copy whose
    // original still lives); empty when the previous list is this catalogue's own or there is
    // none.
    const QString& otherCatalogue() const { return otherCatalogue_; }
    // True for a path below this catalogue's folder whose counterpart below otherCatalogue() the
    // previous list names: a file the build would remove as its own if the list were.
    bool madeByOtherCatalogue(const QString& path) const;
    // For a language built beside an earlier one: entries and the close go to journal, to be
    // added to main in their turn; madeByBuild also knows main's entries so far.
    void recordInto(LanguageJournal& journal, const UploadList& main);

    // The journal of a run in progress, beside the list.
    static QString journalPath(const QString& listPath);

private:
    void write(const QByteArray& bytes);

    QFile file_;
    QString path_;
    QByteArray pending_;
    QSet<QString> previous_, listed_, others_;
    QString otherCatalogue_;
    QString stamp_;  // this run's stamp "ended", as its entry
    QByteArray finishedBefore_;  // the list the run started from, when a build's that ended
    bool noListBefore_ = false;  // the run started where there was no list
    bool started_ = false;
    LanguageJournal* journal_ = nullptr;
};

// ---- the window's side ------------------------------------------------------------------------

// What the run needs of the build window; tests use a scripted one.
class BuildPort {
public:
    virtual ~BuildPort() = default;
    // A cancel point: lets pending window events run, then answers whether Annullato is set.
    virtual bool cancelRequested() = 0;
    // barElaborazione.
    virtual void setProgressRange(float minimum, float maximum) = 0;
    virtual void setProgressValue(float value) = 0;
    // lblProg "Lingua n: Reparti c/C Articoli a/A" and the bar's value.
    virtual void AggiornaProg(int nLingua, qint32 artNow, qint32 catNow, float valore,
                              qint32 totaleArt, qint32 totaleCat) = 0;
    // The run ended (any way out): the window hides.
    virtual void hide() = 0;
};

// ---- the context ------------------------------------------------------------------------------

struct BuildContext {
    BuildContext(store::CatalogState& state, sys::Messaggi& messaggi, BuildPort& port);

    store::CatalogState& state;  // CartellaCatalogo, NumLingue, NomiLingue, prices, dbCatalogo
    sys::Messaggi& messaggi;
    BuildPort& port;
    db::Database* db = nullptr;  // state.dbCatalogo

    RunSettings settings;
    bool offline = false;        // IsTemplateCD: the template builds an offline catalogue

    // Folders.
    QString programFolder;
    QString templateFolder;      // program folder / CartellaTemplate
    QString languagesFolder;     // program folder / languages
    QString catalogueFolder;     // CartellaCatalogo
    QString siteFolder;          // CartellaSito
    QString scriptFolder;        // CartellaScript
    QString poolFolder;          // CartellaPool: catalogue / tmp/1
    QString poolScriptFolder;    // CartellaPoolScript: catalogue / tmp/2
    QString scratchPath;         // catalogue / source.mdb (the first upload-list entry)

    UploadList uploads;
    LanguageState lang;
    MenuFragments menu;
    DepartmentSnapshot departments;  // of the language being built
    // Menu entries and options of the language's departments, made once (Menus.cpp); dropped
    // whenever departments or menu change.
    mutable std::shared_ptr<MenuCache> menuCache;

    // The scratch page data of the language (page row in categoria, article rows in articoli),
    // the template processor merging over it, the tag texts and the price presentation.
    ScratchPages* scratch = nullptr;
    TemplateProcessor* processor = nullptr;
    TagTable* lingua = nullptr;
    TagTable* personal = nullptr;
    PictureSizes* pictures = nullptr;
    const PriceSettings* prices = nullptr;
    // What the department pages were last made from; null: every page is merged.
    PageFingerprints* fingerprints = nullptr;
    // The digests of the departments' articles, made once for every language; null: none.
    ArticleDigests* articleDigests = nullptr;
    // The search data whose word indexes the run makes at its end; null: none is made.
    SearchIndexes* searchIndexes = nullptr;
    // Where the files of a language built beside an earlier one wait for their turn; null: they
    // take their place as they are made.
    FileStaging* staging = nullptr;
    // The threads the language's steps may use (its own thread included): the build's thread
    // count, shared out among the languages built side by side; articleThreads for the article
    // values made ahead.
    int threads = 1;
    int articleThreads = 1;

    // Progress: totals of one language, the step and the running value.
    qint32 totalDepartments = 0;
    qint32 totalArticles = 0;
    float progressStep = 0;
    float progressValue = 0;

    // A cancel point: true when the run must end now.
    bool cancelPoint() { return port.cancelRequested(); }
    // An article row was stored / a department was finished: counts, steps and shows progress.
    void articleDone();
    void departmentDone();

    // MakeFile through the processor: true when the output was written or already up to date.
    // A failure that the processor reports is shown here (exclamation icon) and gives false, a
    // silent one gives false; a run-time failure throws BuildError.
    bool merge(const QString& inputPath, const QString& outputPath, int expand);

    // Takes what the whole run shares from run's context: its settings, folders, personal texts,
    // prices, page store and thread counts (a language built beside it has its own connection,
    // module, picture sizes and staging).
    void shareRunOf(const BuildContext& run);

    // Output files through staging: a copy, a removal.
    void copyFile(const QString& source, const QString& target);
    void removeFile(const QString& path);

    QString sitePath(const QString& name) const { return siteFolder + QLatin1Char('/') + name; }
    QString scriptPath(const QString& name) const { return scriptFolder + QLatin1Char('/') + name; }
    QString poolPath(const QString& name) const { return poolFolder + QLatin1Char('/') + name; }
};

// ---- the steps of a language that the run calls ------------------------------------------------

// The sub-page being made, as an article row needs it.
struct DepartmentPage {
    const Record& department;  // the department's row (iva, sconto, ...)
    QString pageFile;          // PageFile(pagina, k, suffix): "cat001_p2_l2.htm"
    QString pageAddress;       // URLSito + "/" + pageFile
    int perPage = 200;         // m, articles per sub-page
    int counter = 1;           // j, the article's position on its sub-page from 1
    QString& articleList;      // the department's article list (elenco), over all its sub-pages
};

// The home pages' shop window, department menu and drop-down list.
struct ShopWindowTexts {
    QString vetrina;
    QString reparti;
    QString repartimenu;
};

// Article values, search data, shop window and service pages of one language. The run calls them
// in this order per language: beginSearchData; for every article of every sub-page articleRow
// (after the run's cancel point; the run then counts the article and moves j on);
// shopWindow; (the run writes the home row); servicePages; endSearchData.
class LanguageSteps {
public:
    virtual ~LanguageSteps() = default;
    // A steps object of the same kind for a language built beside the others, on threads of its
    // own; null (the default): the languages are built one after another.
    virtual std::unique_ptr<LanguageSteps> another() { return nullptr; }
    // The offline test: the template folder holds a file listed exactly as "_cdrom.dat".
    virtual bool isTemplateCD(const QString& templateFolder) = 0;
    // Splits text at <bv_start> and <bv_end> (any case); all three empty when the start is
    // missing, inside and after empty when the end is missing.
    virtual void separaBlocco(const QString& text, QString& before, QString& inside,
                              QString& after) = 0;
    // Opens the language's search data file with its head and its upload-list entry.
    virtual void beginSearchData(BuildContext& ctx) = 0;
    // Before the rows of a department: its articles in the order articleRow gets them, each with
    // the sub-page it goes on. A step may make ahead, on other threads, what the rows need of the
    // articles alone; by default nothing is made ahead.
    virtual void prepareArticles(BuildContext& ctx, const std::vector<DepartmentPage>& pages,
                                 const std::vector<Record>& articles)
    {
    }
    // Adds to d what every article row of the language is made from besides its article and its
    // department (settings, prices, variant sets, badges, texts) and answers true when a
    // department's rows may be left out and their search records carried over from the search
    // data file of the last build by byte ranges (see searchDataPosition, copySearchData). By
    // default they may not.
    virtual bool digestArticleInputs(BuildContext& ctx, Digest& d) { return false; }
    // The search data file the language's data is compared with, and the bytes written so far.
    virtual QString searchDataOldPath(BuildContext& ctx) { return {}; }
    virtual qint64 searchDataPosition(BuildContext& ctx) { return 0; }
    // The same of the order script's price list, whose lines the rows write beside their search
    // records; an empty path: the language makes no list.
    virtual QString orderPricesOldPath(BuildContext& ctx) { return {}; }
    virtual qint64 orderPricesPosition(BuildContext& ctx) { return 0; }
    // Writes again a department's search records (size bytes of the old search data from offset
    // from) and, when the language makes a list, its price lines (pricesSize bytes of the old
    // list from pricesFrom); false, with nothing written, when they cannot be read.
    virtual bool copyDepartmentData(BuildContext& ctx, qint64 from, qint64 size, qint64 pricesFrom,
                                    qint64 pricesSize)
    {
        return false;
    }
    // Adds one row to ctx.scratch->articoli for article, its entries of the department's and the
    // home page's lists, its shop-window item, its search record and its lines of the price list.
    virtual void articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article) = 0;
    virtual ShopWindowTexts shopWindow(BuildContext& ctx) = 0;
    // The pool's other pages over the home row (ctx.scratch->categoria row 0), the results page,
    // the scripts and the plain template files, each with its upload-list entry.
    virtual StepResult servicePages(BuildContext& ctx) = 0;
    // Writes the tail of the offline data and closes the file; failures are ignored.
    virtual void endSearchData(BuildContext& ctx) = 0;
    // Drops the unfinished search data file (a merge failure, a cancel, an error): the previous
    // build's file stays whole.
    virtual void closeSearchData(BuildContext& ctx) = 0;
};

struct MergeResult;
// The message of a merge that reported its failure, naming the template's own file where the
// merge read the build's copy of it.
QString reportedMessage(const BuildContext& ctx, const MergeResult& r);

} // namespace orv::generator
