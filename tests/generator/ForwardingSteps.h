/*
 * Gives a test a LanguageSteps whose overrides each pass their arguments straight to the site
 * member, so a subclass replaces only the steps it watches or changes and the build runs the rest
 * as the site does. The BuildContext goes through by reference, so whatever the site steps keep in
 * it, and in themselves, between calls stays consistent across one build.
 */
#pragma once
// The site's own language steps behind a test's: every call goes to a SiteSteps, and a test
// overrides what it watches or changes.
#include "generator/BuildContext.h"
#include "generator/SiteSteps.h"

class ForwardingSteps : public orv::generator::LanguageSteps {
public:
    using BuildContext = orv::generator::BuildContext;

    bool isTemplateCD(const QString& folder) override { return site.isTemplateCD(folder); }
    void separaBlocco(const QString& text, QString& before, QString& inside, QString& after) override
    {
        site.separaBlocco(text, before, inside, after);
    }
    void beginSearchData(BuildContext& ctx) override { site.beginSearchData(ctx); }
    void prepareArticles(BuildContext& ctx, const std::vector<orv::generator::DepartmentPage>& pages,
                         const std::vector<orv::generator::Record>& articles) override
    {
        site.prepareArticles(ctx, pages, articles);
    }
    bool digestArticleInputs(BuildContext& ctx, orv::generator::Digest& d) override
    {
        return site.digestArticleInputs(ctx, d);
    }
    QString searchDataOldPath(BuildContext& ctx) override { return site.searchDataOldPath(ctx); }
    qint64 searchDataPosition(BuildContext& ctx) override { return site.searchDataPosition(ctx); }
    QString orderPricesOldPath(BuildContext& ctx) override { return site.orderPricesOldPath(ctx); }
    qint64 orderPricesPosition(BuildContext& ctx) override { return site.orderPricesPosition(ctx); }
    bool copyDepartmentData(BuildContext& ctx, qint64 from, qint64 size, qint64 pricesFrom,
                            qint64 pricesSize) override
    {
        return site.copyDepartmentData(ctx, from, size, pricesFrom, pricesSize);
    }
    void articleRow(BuildContext& ctx, orv::generator::DepartmentPage& page,
                    const orv::generator::Record& article) override
    {
        site.articleRow(ctx, page, article);
    }
    orv::generator::ShopWindowTexts shopWindow(BuildContext& ctx) override { return site.shopWindow(ctx); }
    orv::generator::StepResult servicePages(BuildContext& ctx) override { return site.servicePages(ctx); }
    void endSearchData(BuildContext& ctx) override { site.endSearchData(ctx); }
    void closeSearchData(BuildContext& ctx) override { site.closeSearchData(ctx); }

    // A member rather than a base class, so a subclass's override can still run the site's own
    // step, e.g. call site.articleRow(ctx, page, article) and then inspect ctx, before or after
    // its own work.
    orv::generator::SiteSteps site;
};
