#include "generator/SiteSteps.h"

#include "generator/ArticleValues.h"
#include "generator/JavaSearch.h"
#include "generator/Make.h"
#include "generator/PageValues.h"
#include "generator/PageWriter.h"
#include "generator/ScratchPages.h"
#include "generator/SearchData.h"
#include "generator/ServicePages.h"
#include "generator/ShopWindow.h"
#include "generator/TagTexts.h"
#include "generator/WorkerPool.h"
#include "platform/fs/Fs.h"

namespace orv::generator {

struct SiteSteps::Language {
    int number = 0;
    SearchForm form = SearchForm::Cgi;
    SearchDataFile file;
    VariantSets variants;
    ArticleInputs inputs;
    QString articoliTrovati;
    ResultsFrame frame;
    const PageTable* table = nullptr;  // the scratch table the column indexes belong to
    int tableColumns = -1;
    std::array<int, ArticleColumnCount> columns{};

    // The department's articles whose values are made ahead, a window at a time, in row order;
    // each value is used once by the row of the same article.
    const std::vector<DepartmentPage>* pages = nullptr;
    const std::vector<Record>* articles = nullptr;
    struct Made {
        const Record* article = nullptr;
        ArticleValues values;
        QString searchRecord;      // the search data's record, but offline (numbered in row order)
        std::exception_ptr error;  // thrown when the row comes
    };
    std::vector<Made> made;
    std::size_t madeFrom = 0;  // the window's first article
    std::size_t nextMade = 0;  // in the window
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
SiteSteps::~SiteSteps() = default;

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

void SiteSteps::beginSearchData(BuildContext& ctx)
{
    lang_.reset();
    Language& l = language(ctx);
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
        l.file.write(cgiSearchHeader());
        break;
    }
    }
}

void SiteSteps::prepareArticles(BuildContext& ctx, const std::vector<DepartmentPage>& pages,
                                const std::vector<Record>& articles)
{
    if (lang_) {
        lang_->made.clear();
        lang_->madeFrom = lang_->nextMade = 0;
        lang_->pages = nullptr;
        lang_->articles = nullptr;
    }
    if (articles.size() < kArticlesMadeAhead || pages.size() != articles.size())
        return;
    Language* current = nullptr;
    try {
        current = &language(ctx);
    } catch (...) {
        return;  // the first row reports it, where a build without workers does
    }
    Language& l = *current;
    if (!pool_)
        pool_ = std::make_unique<WorkerPool>(buildThreads());
    if (pool_->threads() < 2)
        return;
    l.pages = &pages;
    l.articles = &articles;
    makeAhead(l, 0);
}

void SiteSteps::makeAhead(Language& l, std::size_t from)
{
    const std::size_t n = std::min(kArticlesWindow, l.articles->size() - from);
    l.made.clear();
    l.made.resize(n);
    l.madeFrom = from;
    l.nextMade = 0;
    pool_->run(int(n), [&](int i) {
        const std::size_t a = from + std::size_t(i);
        Language::Made& m = l.made[std::size_t(i)];
        m.article = &(*l.articles)[a];
        try {
            m.values = makeArticleValues((*l.articles)[a], (*l.pages)[a], l.inputs);
            m.searchRecord = searchRecord(l.form, m.values.search);
        } catch (...) {
            m.error = std::current_exception();
        }
    });
}

void SiteSteps::articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article)
{
    Language& l = language(ctx);
    if (l.articles && l.nextMade == l.made.size() && l.madeFrom + l.made.size() < l.articles->size())
        makeAhead(l, l.madeFrom + l.made.size());
    ArticleValues v;
    QString record;
    if (l.nextMade < l.made.size() && l.made[l.nextMade].article == &article) {
        Language::Made& m = l.made[l.nextMade++];
        if (m.error)
            std::rethrow_exception(m.error);
        v = std::move(m.values);
        record = std::move(m.searchRecord);
    } else {
        v = makeArticleValues(article, page, l.inputs);
        record = searchRecord(l.form, v.search);
    }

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
}

ShopWindowTexts SiteSteps::shopWindow(BuildContext& ctx)
{
    return shopWindowTexts(ctx);
}

StepResult SiteSteps::servicePages(BuildContext& ctx)
{
    return makeServicePages(ctx, language(ctx).frame);
}

void SiteSteps::endSearchData(BuildContext& ctx)
{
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
    l.file.close();
}

void SiteSteps::closeSearchData(BuildContext& ctx)
{
    if (lang_) lang_->file.discard();
}

} // namespace orv::generator
