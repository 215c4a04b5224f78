#pragma once
// The steps of a language that fill the department pages with articles and finish the language:
// article rows with their list entries and shop-window items, the search data (CGI, ASP or the
// offline JavaScript search), the shop window and the home menus, the template's other pages,
// the results page, the scripts and the copied template files.
//
// One object serves a whole build: MakePages calls it per language in the order LanguageSteps
// states (a language built beside the first has one of its own, from another()). Per-language
// data (variant sets, badges, the open search data file and price list) is made at
// beginSearchData and kept until the next language begins.
#include "generator/BuildContext.h"

#include <memory>

namespace orv::generator {

class WorkerPool;

class SiteSteps final : public LanguageSteps {
public:
    SiteSteps();
    ~SiteSteps() override;
    SiteSteps(const SiteSteps&) = delete;
    SiteSteps& operator=(const SiteSteps&) = delete;

    std::unique_ptr<LanguageSteps> another() override { return std::make_unique<SiteSteps>(); }
    bool isTemplateCD(const QString& templateFolder) override;
    void separaBlocco(const QString& text, QString& before, QString& inside,
                      QString& after) override;
    // Needs ctx.scratch, ctx.lingua, ctx.pictures, ctx.prices, ctx.lang (suffix, site code,
    // results block) and the upload list already started. Reads the language's variant sets.
    void beginSearchData(BuildContext& ctx) override;
    // Starts making the article values of the department on the workers, a window of articles
    // at a time, while the rows use them; pages and articles must stay as they are until its
    // last row. Whatever is still being made is stopped at the next department, at the end of
    // the language and by the destructor.
    void prepareArticles(BuildContext& ctx, const std::vector<DepartmentPage>& pages,
                         const std::vector<Record>& articles) override;
    bool digestArticleInputs(BuildContext& ctx, Digest& d) override;
    QString searchDataOldPath(BuildContext& ctx) override;
    qint64 searchDataPosition(BuildContext& ctx) override;
    QString orderPricesOldPath(BuildContext& ctx) override;
    qint64 orderPricesPosition(BuildContext& ctx) override;
    bool copyDepartmentData(BuildContext& ctx, qint64 from, qint64 size, qint64 pricesFrom,
                            qint64 pricesSize) override;
    void articleRow(BuildContext& ctx, DepartmentPage& page, const Record& article) override;
    ShopWindowTexts shopWindow(BuildContext& ctx) override;
    StepResult servicePages(BuildContext& ctx) override;
    void endSearchData(BuildContext& ctx) override;
    void closeSearchData(BuildContext& ctx) override;

private:
    struct Language;
    Language& language(BuildContext& ctx);
    // The same, or null when it cannot be made.
    Language* languageOrNull(BuildContext& ctx);
    void makeAhead(Language& l, std::size_t from);
    void stopMakingAhead();
    std::unique_ptr<Language> lang_;
    std::unique_ptr<WorkerPool> pool_;
};

} // namespace orv::generator
