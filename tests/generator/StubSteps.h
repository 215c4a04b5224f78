/*
 * Lets a test of the whole run follow which per-language steps ran, and in what order, through the
 * calls list, and fail the run at an article row through atArticleRow. The steps it does not stub
 * use the generator's real helpers: CatEsplora fills the shop window's department menus,
 * CreaTagLingua the links to the other languages, and merge writes each pool page into the site
 * folder before the upload list takes it.
 */
#pragma once
// Plain language steps for tests of the run itself: an article row holds the code and title, the
// search data is only an upload-list entry, the shop window is empty with the home menus, and the
// service pages are the pool's other pages merged over the home row.
#include "generator/BuildContext.h"
#include "generator/LanguageModules.h"
#include "generator/Make.h"
#include "generator/Menus.h"
#include "generator/PageValues.h"
#include "generator/ScratchPages.h"
#include "platform/fs/Fs.h"
#include "platform/text/Like.h"

#include <functional>

class StubSteps : public orv::generator::LanguageSteps {
public:
    // Filled in call order with "begin n", "end n" and "close", n being the language number.
    QStringList calls;
    // Called at every article row when set: a test's way to fail the run where nothing else would.
    std::function<void()> atArticleRow;

    bool isTemplateCD(const QString& folder) override
    {
        // A template folder counts as CD when it holds a file named _cdrom.dat.
        return orv::fs::names(folder, orv::fs::Filter::Files).contains(QStringLiteral("_cdrom.dat"));
    }
    void separaBlocco(const QString& text, QString& before, QString& inside, QString& after) override
    {
        before.clear();
        inside.clear();
        after.clear();
        // Markers are matched regardless of case and are 10 and 8 characters long:
        // "a<bv_start>b<bv_end>c" gives a, b and c; with no start marker all three stay empty, and
        // with no end marker only before is set.
        const qsizetype s = text.indexOf(QStringLiteral("<bv_start>"), 0, Qt::CaseInsensitive);
        if (s < 0)
            return;
        before = text.left(s);
        const qsizetype e = text.indexOf(QStringLiteral("<bv_end>"), s + 10, Qt::CaseInsensitive);
        if (e < 0)
            return;
        inside = text.mid(s + 10, e - s - 10);
        after = text.mid(e + 8);
    }
    void beginSearchData(orv::generator::BuildContext& ctx) override
    {
        calls << QStringLiteral("begin %1").arg(ctx.lang.number);
        ctx.uploads.addOpened(ctx.scriptPath(QStringLiteral("search") + ctx.lang.siteCode + QStringLiteral(".csv")));
    }
    void articleRow(orv::generator::BuildContext& ctx, orv::generator::DepartmentPage& page,
                    const orv::generator::Record& article) override
    {
        if (atArticleRow)
            atArticleRow();
        orv::generator::PageTable& t = ctx.scratch->articoli;
        const int row = t.addRow();
        t.set(row, QStringLiteral("codice"), article.text(QStringLiteral("codice")));
        t.set(row, QStringLiteral("titolo"), article.text(QStringLiteral("titolo")));
        t.set(row, QStringLiteral("prezzo"), article.text(QStringLiteral("prezzo")));
        // The anchor is the page file and the counter, e.g. cat001.htm#2 for the second article.
        page.articleList += QStringLiteral("<a href=\"%1#%2\">%3</a>")
                                .arg(page.pageFile).arg(page.counter)
                                .arg(article.text(QStringLiteral("codice")));
    }
    orv::generator::ShopWindowTexts shopWindow(orv::generator::BuildContext& ctx) override
    {
        orv::generator::ShopWindowTexts s;
        orv::generator::CatEsplora(ctx, QStringLiteral("###"), QStringLiteral("###"),
                                   QStringLiteral("#A#B#"), s.reparti, s.repartimenu);
        return s;
    }
    orv::generator::StepResult servicePages(orv::generator::BuildContext& ctx) override
    {
        using orv::generator::StepResult;
        for (const QString& f : orv::fs::names(ctx.poolFolder, orv::fs::Filter::Files,
                                               QStringLiteral("*.*htm*"))) {
            if (ctx.cancelPoint())
                return StepResult::Cancelled;
            // All four lingua columns of row 0 are written for each page, empty where no link
            // applies, so a link set for an earlier page never carries over.
            for (int i = 1; i <= 4; ++i) {
                QString link;
                if (i <= ctx.state.NumLingue && i != ctx.lang.number && f != QLatin1String("results.htm"))
                    link = orv::generator::CreaTagLingua(f, i, ctx.state.NomiLingue[std::size_t(i)],
                                                         ctx.languagesFolder, *ctx.pictures);
                ctx.scratch->categoria.set(0, QStringLiteral("lingua%1").arg(i), link);
            }
            // Pages named modello*.htm get their language links set but are neither merged nor
            // listed for upload.
            if (orv::text::like(f, QStringLiteral("modello*.htm")))
                continue;
            const QString out = ctx.sitePath(orv::generator::MettiSuffisso(f, ctx.lang.suffix));
            // A failed merge ends the step at that page; pages merged before it are already in the
            // upload list.
            if (!ctx.merge(ctx.poolPath(f), out, 0))
                return StepResult::MergeFailed;
            ctx.uploads.add(out);
        }
        return StepResult::Done;
    }
    void endSearchData(orv::generator::BuildContext& ctx) override
    {
        calls << QStringLiteral("end %1").arg(ctx.lang.number);
    }
    void closeSearchData(orv::generator::BuildContext&) override { calls << QStringLiteral("close"); }
};
