#include "generator/SiteSteps.h"

#include "generator/ArticleValues.h"
#include "generator/JavaSearch.h"
#include "generator/Make.h"
#include "generator/OrderPrices.h"
#include "generator/PageFingerprint.h"
#include "generator/PageValues.h"
#include "generator/PageWriter.h"
#include "generator/ScratchPages.h"
#include "generator/SearchData.h"
#include "generator/SearchIndex.h"
#include "generator/ServicePages.h"
#include "generator/ShopWindow.h"
#include "generator/TagTexts.h"
#include "generator/WorkerPool.h"
#include "platform/fs/Fs.h"

#include <atomic>

namespace orv::generator {

struct SiteSteps::Language {
    int number = 0;
    SearchForm form = SearchForm::Cgi;
    SearchDataFile file;
    QString dataPath;       // of the CGI search data, whose word index is made beside it
    OrderPriceList prices;  // open when the language makes the order script's price list
    VariantSets variants;
    ArticleInputs inputs;
    QString articoliTrovati;
    ResultsFrame frame;
    const PageTable* table = nullptr;  // the scratch table the column indexes belong to
    int tableColumns = -1;
    std::array<int, ArticleColumnCount> columns{};

    // The department's articles whose values are made ahead on the workers, a window at a time,
    // in row order, while the rows use them; each value is used once by the row of the same
    // article. The window owns copies of what its values are made from, so that the workers
    // never read what the build's thread changes or drops.
    struct Window {
        Record department;
        std::vector<Record> articles;
        struct Place {
            QString pageFile, pageAddress;
            int perPage = 200, counter = 1;
        };
        std::vector<Place> places;
        std::vector<const Record*> rows;  // the articles as the rows give them
        struct Made {
            ArticleValues values;
            QString searchRecord;      // the search data's record, but offline (numbered in row order)
            QString priceLines;        // the article's lines of the price list, when it has one
            std::exception_ptr error;  // thrown when the row comes
        };
        std::vector<Made> made;
        // The window before, all its rows done: freed by the first of this window's jobs, most
        // often on the worker that made its values, whose allocator then frees them without
        // waiting for the build's thread.
        std::shared_ptr<Window> previous;
        std::atomic_flag previousTaken;
    };
    const std::vector<DepartmentPage>* pages = nullptr;
    const std::vector<Record>* articles = nullptr;
    std::shared_ptr<Window> window;
    std::shared_ptr<Window> retired;  // the last department's, until the next window takes it
    std::size_t windowFrom = 0;  // the window's first article
    std::size_t nextMade = 0;    // in the window
};

namespace {

// The search data's record of an article in the CGI and ASP forms (the offline one is numbered
// as the rows come).
QString searchRecord(SearchForm form, const SearchValues& v)
{
    switch (form) {
    case SearchForm::Asp:
        return aspSearchLines(v);
    case SearchForm::Cgi:
        return cgiSearchLine(v);
    case SearchForm::Offline:
        break;
    }
    return {};
}

// Below this many articles a department's values are made row by row; at most this many are
// held made ahead, so a department of any size takes little memory.
constexpr std::size_t kArticlesMadeAhead = 8;
constexpr std::size_t kArticlesWindow = 256;

}  // namespace

SiteSteps::SiteSteps() = default;

SiteSteps::~SiteSteps()
{
    stopMakingAhead();
}

bool SiteSteps::isTemplateCD(const QString& templateFolder)
{
    return IsTemplateCD(templateFolder);
}

void SiteSteps::separaBlocco(const QString& text, QString& before, QString& inside, QString& after)
{
    SeparaBlocco(text, before, inside, after);
}

SiteSteps::Language& SiteSteps::language(BuildContext& ctx)
{
    if (!lang_ || lang_->number != ctx.lang.number) {
        lang_ = std::make_unique<Language>();
        Language& l = *lang_;
        l.number = ctx.lang.number;
        l.form = ctx.offline ? SearchForm::Offline
                 : ctx.settings.aspSearch ? SearchForm::Asp
                                          : SearchForm::Cgi;
        if (ctx.db) l.variants.load(*ctx.db, ctx.lang.number);
        l.inputs.settings = &ctx.settings;
        l.inputs.prices = ctx.prices;
        l.inputs.variants = &l.variants;
        // Badges are measured in the template itself; languages 2 to 4 ask for their own names.
        l.inputs.badgeNovita =
            CreaTagImg(MettiSuffisso(QStringLiteral("bvxo_novita.gif"), ctx.lang.suffix),
                       ctx.templateFolder, *ctx.pictures);
        l.inputs.badgeOfferta =
            CreaTagImg(MettiSuffisso(QStringLiteral("bvxo_offerta.gif"), ctx.lang.suffix),
                       ctx.templateFolder, *ctx.pictures);
        l.inputs.carrelloIva = TraduciTag(*ctx.lingua, QStringLiteral("carrello_iva"));
        l.articoliTrovati = TraduciTag(*ctx.lingua, QStringLiteral("articoli_trovati"));
    }
    Language& l = *lang_;
    const PageTable& t = ctx.scratch->articoli;
    if (l.table != &t || l.tableColumns != t.columnCount()) {
        const auto& names = articleColumnNames();
        for (int c = 0; c < ArticleColumnCount; ++c) {
            l.columns[size_t(c)] = t.columnIndex(names[size_t(c)]);
            if (l.columns[size_t(c)] < 0)
                throw BuildError(3265, QStringLiteral("Elemento non trovato in questo insieme: ")
                                           + names[size_t(c)]);
        }
        l.table = &t;
        l.tableColumns = t.columnCount();
    }
    return l;
}

SiteSteps::Language* SiteSteps::languageOrNull(BuildContext& ctx)
{
    try {
        return &language(ctx);
    } catch (...) {
        return nullptr;  // the first row reports it, where a build without workers does
    }
}

void SiteSteps::beginSearchData(BuildContext& ctx)
{
    stopMakingAhead();
    lang_.reset();
    Language& l = language(ctx);
    l.file.stageWith(ctx.staging);
    const QString& suffix = ctx.lang.suffix;
    switch (l.form) {
    case SearchForm::Offline: {
        // The browser reads the search file as it reads the pages: in the template's encoding.
        const QString pooled = fs::findPath(ctx.poolFolder, QStringLiteral("results.htm"));
        const auto results = pooled.isEmpty() ? std::nullopt : text::readTextFile(pooled);
        // Compared with the js6 file it becomes at the end of the run, which an unchanged one
        // keeps.
        l.file.open(ctx.sitePath(MettiSuffisso(QStringLiteral("search.js"), suffix)),
                    results ? results->encoding : text::Encoding::Utf8,
                    ctx.sitePath(MettiSuffisso(QStringLiteral("js6.js"), suffix)));
        l.file.write(offlineSearchHead(ctx.settings.operatoreRicerca == QStringLiteral("1"))
                     + QStringLiteral("\r\n"));
        break;
    }
    case SearchForm::Asp: {
        const QString path = ctx.sitePath(MettiSuffisso(QStringLiteral("search.csv"), suffix));
        ctx.uploads.addOpened(path);
        l.file.open(path, text::Encoding::Utf8);
        break;
    }
    case SearchForm::Cgi: {
        const QString path =
            ctx.scriptPath(QStringLiteral("search") + ctx.lang.siteCode + QStringLiteral(".csv"));
        ctx.uploads.addOpened(path);
        l.file.open(path, text::Encoding::Utf8);
        l.file.writeMarkedHead();
        l.dataPath = path;
        break;
    }
    }
    // The order script prices every order from it; a Windows server runs the ASP one, which has
    // none, and an offline catalogue keeps no order script.
    if (!ctx.offline && !ctx.settings.windowsServer)
        l.prices.open(ctx);
}

void SiteSteps::stopMakingAhead()
{
    if (pool_)
        pool_->stop();
    if (lang_) {
        if (lang_->window)
            lang_->retired = std::move(lang_->window);
        lang_->windowFrom = lang_->nextMade = 0;
        lang_->pages = nullptr;
        lang_->articles = nullptr;
    }
}

void SiteSteps::prepareArticles(BuildContext& ctx, const std::vector<DepartmentPage>& pages,
                                const std::vector<Record>& articles)
{
    stopMakingAhead();
    if (articles.size() < kArticlesMadeAhead || pages.size() != articles.size())
        return;
    Language* current = languageOrNull(ctx);
    if (!current)
        return;
    Language& l = *current;
    if (!pool_ || pool_->threads() != ctx.articleThreads)
        pool_ = std::make_unique<WorkerPool>(ctx.articleThreads);
    if (pool_->threads() < 2)
        return;
    l.pages = &pages;
    l.articles = &articles;
    makeAhead(l, 0);
}

void SiteSteps::makeAhead(Language& l, std::size_t from)
{
    const std::size_t n = std::min(kArticlesWindow, l.articles->size() - from);
    auto w = std::make_shared<Language::Window>();
    w->department = (*l.pages)[from].department;
    w->articles.assign(l.articles->begin() + qsizetype(from), l.articles->begin() + qsizetype(from + n));
    for (std::size_t i = 0; i < n; ++i) {
        const DepartmentPage& p = (*l.pages)[from + i];
        w->places.push_back({p.pageFile, p.pageAddress, p.perPage, p.counter});
        w->rows.push_back(&(*l.articles)[from + i]);
    }
    w->made.resize(n);
    w->previous = l.window ? std::move(l.window) : std::move(l.retired);
    l.window = w;
    l.windowFrom = from;
    l.nextMade = 0;
    const bool prices = l.prices.isOpen();
    pool_->start(int(n), [w, inputs = &l.inputs, form = l.form, prices](int i) {
        const auto& place = w->places[std::size_t(i)];
        QString unused;
        const DepartmentPage page{w->department, place.pageFile, place.pageAddress, place.perPage,
                                  place.counter, unused};
        if (!w->previousTaken.test_and_set())
            w->previous.reset();
        auto& m = w->made[std::size_t(i)];
        try {
            m.values = makeArticleValues(w->articles[std::size_t(i)], page, *inputs);
            m.searchRecord = searchRecord(form, m.values.search);
            if (prices)
                m.priceLines = orderPriceLines(m.values);
        } catch (...) {
            m.error = std::current_exception();
        }
    });
}

bool SiteSteps::digestArticleInputs(BuildContext& ctx, Digest& d)
{
    const Language* current = languageOrNull(ctx);
    if (!current)
        return false;
    const Language& l = *current;
    // The offline records are numbered over the whole language: none can be carried over.
    if (l.form == SearchForm::Offline)
        return false;
    d.add(std::uint64_t(l.form));
    addSettings(d, *l.inputs.settings);
    addSettings(d, *l.inputs.prices);
    d.add(l.variants.fingerprint());
    d.add(l.inputs.badgeNovita).add(l.inputs.badgeOfferta).add(l.inputs.carrelloIva);
    for (const QString& name : articleColumnNames())
        d.add(name);
    return true;
}

QString SiteSteps::searchDataOldPath(BuildContext& ctx)
{
    return language(ctx).file.oldPath();
}

qint64 SiteSteps::searchDataPosition(BuildContext& ctx)
{
    return language(ctx).file.position();
}

QString SiteSteps::orderPricesOldPath(BuildContext& ctx)
{
    Language& l = language(ctx);
    return l.prices.isOpen() ? l.prices.file().oldPath() : QString();
}

qint64 SiteSteps::orderPricesPosition(BuildContext& ctx)
{
    Language& l = language(ctx);
    return l.prices.isOpen() ? l.prices.file().position() : 0;
}

bool SiteSteps::copyDepartmentData(BuildContext& ctx, qint64 from, qint64 size, qint64 pricesFrom,
                                   qint64 pricesSize)
{
    Language& l = language(ctx);
    if (!l.prices.isOpen())
        return l.file.copyFromOld(from, size);
    const qint64 at = l.prices.file().position();
    if (!l.prices.file().copyFromOld(pricesFrom, pricesSize))
        return false;
    if (l.file.copyFromOld(from, size))
        return true;
    // Both or neither: the department is made again.
    l.prices.file().rewind(at);
    return false;
}

void SiteSteps::articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article)
{
    Language& l = language(ctx);
    if (l.window && l.nextMade == l.window->rows.size()
        && l.windowFrom + l.nextMade < l.articles->size())
        makeAhead(l, l.windowFrom + l.nextMade);
    // A value made ahead stays in its window, to be freed with it on a worker.
    ArticleValues own;
    QString ownRecord, ownPrices;
    const ArticleValues* made = &own;
    const QString* madeRecord = &ownRecord;
    const QString* madePrices = &ownPrices;
    if (l.window && l.nextMade < l.window->rows.size() && l.window->rows[l.nextMade] == &article) {
        pool_->need(int(l.nextMade));
        const auto& m = l.window->made[l.nextMade++];
        if (m.error)
            std::rethrow_exception(m.error);
        made = &m.values;
        madeRecord = &m.searchRecord;
        madePrices = &m.priceLines;
    } else {
        own = makeArticleValues(article, page, l.inputs);
        ownRecord = searchRecord(l.form, own.search);
        if (l.prices.isOpen())
            ownPrices = orderPriceLines(own);
    }
    const ArticleValues& v = *made;
    const QString& record = *madeRecord;

    PageTable& t = ctx.scratch->articoli;
    const int row = t.addRow();
    for (int c = 0; c < ArticleColumnCount; ++c)
        t.set(row, l.columns[size_t(c)], v.columns[size_t(c)]);

    page.articleList += v.listEntry;
    if (v.inElenco) {
        ctx.lang.homeList += v.listEntry;
        ctx.lang.shopWindowItems << v.shopItem;
    }

    if (l.form == SearchForm::Offline) {
        l.file.write(offlineSearchRecord(
            ctx.lang.offlineItems,
            offlineResultsEntry(ctx.lang.resultsBlock, v.search, !ctx.settings.aspSearch),
            v.search.words));
        ++ctx.lang.offlineItems;
    } else {
        l.file.write(record);
    }
    if (l.prices.isOpen())
        l.prices.write(*madePrices);
}

ShopWindowTexts SiteSteps::shopWindow(BuildContext& ctx)
{
    return shopWindowTexts(ctx);
}

StepResult SiteSteps::servicePages(BuildContext& ctx)
{
    Language& l = language(ctx);
    return makeServicePages(ctx, l.frame, l.prices);
}

void SiteSteps::endSearchData(BuildContext& ctx)
{
    stopMakingAhead();
    if (!lang_) return;
    Language& l = *lang_;
    if (l.form == SearchForm::Offline && l.file.isOpen()) {
        try {
            l.file.write(offlineSearchTail(l.articoliTrovati, l.frame.before, l.frame.after)
                         + QStringLiteral("\r\n"));
        } catch (const BuildError&) {
            // The end of a language ignores its own failures.
        }
    }
    // A template without the order script leaves its list unused.
    l.prices.discard();
    l.file.close();
    // The next build copies its departments' records from this file.
    if (l.form != SearchForm::Offline && l.file.inPlace() && ctx.fingerprints)
        ctx.fingerprints->recordFile(l.file.oldPath());
    if (l.form == SearchForm::Cgi && l.file.inPlace() && ctx.searchIndexes)
        ctx.searchIndexes->add(l.dataPath);
}

void SiteSteps::closeSearchData(BuildContext& ctx)
{
    stopMakingAhead();
    if (lang_) {
        lang_->file.discard();
        lang_->prices.discard();
    }
}

} // namespace orv::generator
