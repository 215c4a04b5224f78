#include "generator/DepartmentPages.h"

#include "generator/LanguageModules.h"
#include "generator/Menus.h"
#include "generator/PageRows.h"
#include "generator/PageText.h"
#include "generator/PageValues.h"
#include "generator/ScratchPages.h"
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/text/Like.h"

#include <QFile>
#include <QSet>

#include <cmath>

namespace orv::generator {

namespace {

const QString kRoot = QStringLiteral("###");

// The department's articles that are on the site, by ordinamento. A Null fuoricatalogo counts as
// false, so articles of an upgraded catalogue are not dropped.
class ArticleSource {
public:
    explicit ArticleSource(BuildContext& ctx)
        : stmt_(*ctx.db, QStringLiteral("SELECT ") + db::selectColumnList(QStringLiteral("articoli"), ctx.lang.number)
                             + QStringLiteral(" FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0"
                                              " AND catID = ? ORDER BY ordinamento, articoli.rowid"))
    {
        auto columns = std::make_shared<Record::Columns>();
        for (int i = 0; i < stmt_.columnCount(); ++i) {
            const QString name = stmt_.columnName(i).toLower();
            if (!columns->contains(name))
                columns->insert(name, i);
        }
        columns_ = std::move(columns);
    }

    std::vector<Record> of(const QString& id)
    {
        std::vector<Record> rows;
        stmt_.bind({id});
        const int n = stmt_.columnCount();
        while (stmt_.next()) {
            QVariantList values;
            values.reserve(n);
            for (int i = 0; i < n; ++i)
                values << stmt_.value(i);
            rows.emplace_back(columns_, std::move(values));
        }
        stmt_.reset();
        return rows;
    }

private:
    db::Statement stmt_;
    std::shared_ptr<const Record::Columns> columns_;
};

QString pictureTag(const Record& dep)
{
    const QString f = dep.text(QStringLiteral("immagine0"));
    if (!dep.isNull(QStringLiteral("imgX0")) && dep.number(QStringLiteral("imgX0")) != 0)
        return MettiVirgolette(QStringLiteral("<img border=|0| src=|") + f + QStringLiteral("| width=|")
                               + QString::number(qint64(dep.number(QStringLiteral("imgX0"))))
                               + QStringLiteral("| height=|")
                               + QString::number(qint64(dep.number(QStringLiteral("imgY0"))))
                               + QStringLiteral("|>"));
    return MettiVirgolette(QStringLiteral("<img border=|0| src=|") + f + QStringLiteral("|>"));
}

}  // namespace

QString pageModel(const QVariant& templateName)
{
    const QString model =
        (templateName.isNull() ? QString() : templateName.toString()) + QStringLiteral(".htm");
    return text::like(model, QStringLiteral("modello*.htm")) ? model : QStringLiteral("modello1.htm");
}

int subPageCount(int n, int m)
{
    if (m < 1)
        m = 200;
    return std::max(1, int(std::floor((double(n) - 1) / m + 1)));
}

bool navigationLine(BuildContext& ctx, const QString& pagina, int k, int p, QString& nav)
{
    nav.clear();
    if (p < 2)
        return true;
    for (int j = 1; j <= p; ++j) {
        if (ctx.cancelPoint())
            return false;
        if (j > 1)
            nav += QStringLiteral(" - ");
        if (j == k)
            nav += QStringLiteral("<B>") + QString::number(j) + QStringLiteral("</B>");
        else
            nav += MettiVirgolette(QStringLiteral("<a href=|") + PageFile(pagina, j, ctx.lang.suffix)
                                   + QStringLiteral("|>") + QString::number(j)
                                   + QStringLiteral("</a>"));
    }
    return true;
}

QString visibleSet(const BuildContext& ctx, int row)
{
    const DepartmentSnapshot& deps = ctx.departments;
    const Record& dep = deps.at(row);
    const QString id = dep.text(QStringLiteral("ID"));
    const QString parent = dep.text(QStringLiteral("genitore"));
    const int levels = ctx.settings.livelliAperti;

    QString visibili;
    QSet<QString> seen;
    const auto add = [&](const QString& rid) {
        visibili += QLatin1Char('#') + rid;
        seen.insert(rid);
    };
    for (int i = 0; i < deps.size(); ++i) {
        const Record& r = deps.at(i);
        const bool match =
            (!r.isNull(QStringLiteral("genitore"))
             && (r.text(QStringLiteral("genitore")).compare(id, Qt::CaseInsensitive) == 0
                 || r.text(QStringLiteral("genitore")).compare(parent, Qt::CaseInsensitive) == 0))
            || (!r.isNull(QStringLiteral("livello")) && r.number(QStringLiteral("livello")) < levels);
        if (match)
            add(r.text(QStringLiteral("ID")));
    }
    QString k = parent;
    for (int steps = 0; k != kRoot; ++steps) {
        const int a = deps.find(k);
        if (a < 0)
            throw BuildError(3021, QStringLiteral("Nessun record corrente."));
        if (steps > deps.size())
            break;  // a loop of parents
        const QString aid = deps.at(a).text(QStringLiteral("ID"));
        if (!seen.contains(aid))
            add(aid);
        k = deps.at(a).text(QStringLiteral("genitore"));
    }
    return visibili + QLatin1Char('#');
}

StepResult buildDepartments(BuildContext& ctx, LanguageSteps& steps)
{
    ArticleSource source(ctx);
    const bool anyList = ctx.settings.elencoFoto || ctx.settings.elencoCodice || ctx.settings.elencoTitolo;
    PageTable& page = ctx.scratch->categoria;

    for (int d = 0; d < ctx.departments.size(); ++d) {
        const Record& dep = ctx.departments.at(d);
        const QString model = pageModel(dep.value(QStringLiteral("template")));
        if (ctx.cancelPoint())
            return StepResult::Cancelled;

        const QString id = dep.text(QStringLiteral("ID"));
        const QString pagina = dep.text(QStringLiteral("pagina"));
        QString articleList;
        QString path, sub;
        if (ctx.settings.percRep) {
            path = MakePercorsoTitolo(ctx, id);
            sub = MakeSottoreparti(ctx, id);
        }

        const std::vector<Record> articles = source.of(id);
        const int n = int(articles.size());
        int m = dep.isNull(QStringLiteral("maxarticoli")) ? 0 : int(dep.number(QStringLiteral("maxarticoli")));
        if (m < 1)
            m = 200;
        const int p = subPageCount(n, m);

        QString menu, options;
        CatEsplora(ctx, kRoot, id, visibleSet(ctx, d), menu, options);
        const QString dropDown = QStringLiteral("<form name=\"bvReparti\">\r\n"
                                                "<select name=\"bvRepartiMenu\" onChange=\"RepGoTo()\">\r\n")
                                 + options + QStringLiteral("</select>\r\n</form>");

        const QString titolo = path + dep.text(QStringLiteral("titolo")) + sub;
        const QString note = CampoHTML(dep.value(QStringLiteral("note")));
        const QString descrizione = CampoHTML(dep.value(QStringLiteral("descrizione")));

        QStringList paths;
        int next = 0;
        for (int k = 1; k <= p; ++k) {
            if (ctx.cancelPoint())
                return StepResult::Cancelled;
            QString nav;
            if (!navigationLine(ctx, pagina, k, p, nav))
                return StepResult::Cancelled;
            const QString pageFile = PageFile(pagina, k, ctx.lang.suffix);
            const QString pageAddress = ctx.settings.urlSito + QLatin1Char('/') + pageFile;

            page.clear();
            const int row = page.addRow();
            setPageValue(ctx, row, QStringLiteral("sottopagine"), nav);
            setPageValue(ctx, row, QStringLiteral("titolo"), titolo);
            setPageValue(ctx, row, QStringLiteral("note"), note);
            setPageValue(ctx, row, QStringLiteral("descrizione"), descrizione);
            for (int i = 1; i <= 4; ++i) {
                QString link;
                if (i <= ctx.state.NumLingue && i != ctx.lang.number)
                    link = CreaTagLingua(pageFile, i, ctx.state.NomiLingue[std::size_t(i)],
                                         ctx.languagesFolder, *ctx.pictures);
                setPageValue(ctx, row, QStringLiteral("lingua%1").arg(i), link);
            }
            if (!dep.isNull(QStringLiteral("immagine0"))) {
                setPageValue(ctx, row, QStringLiteral("immagine"),
                             dep.text(QStringLiteral("immagine0")).isEmpty() ? QString() : pictureTag(dep));
            }
            setPageValue(ctx, row, QStringLiteral("reparti"), menu);
            setPageValue(ctx, row, QStringLiteral("repartimenu"), dropDown);

            ctx.scratch->articoli.clear();
            for (int j = 1; next < n && j <= m; ++j, ++next) {
                if (ctx.cancelPoint())
                    return StepResult::Cancelled;
                DepartmentPage current{dep, pageFile, pageAddress, m, j, articleList};
                steps.articleRow(ctx, current, articles[std::size_t(next)]);
                ctx.articleDone();
            }

            const QString target = ctx.sitePath(pageFile);
            paths << target;
            completeDepartmentRow(ctx, row);
            if (!ctx.merge(ctx.poolPath(model), target + QStringLiteral("_tmp"), -1))
                return StepResult::MergeFailed;
            ctx.uploads.add(NoASPQuery(target));
        }

        setPageValue(ctx, page.rowCount() - 1, QStringLiteral("elenco"), anyList ? articleList : QString());
        for (const QString& target : paths) {
            if (ctx.cancelPoint())
                return StepResult::Cancelled;
            const QString temporary = target + QStringLiteral("_tmp");
            if (!ctx.merge(temporary, target, 0))
                return StepResult::MergeFailed;
            QFile::remove(temporary);
        }
        ctx.departmentDone();
    }
    return StepResult::Done;
}

}  // namespace orv::generator
