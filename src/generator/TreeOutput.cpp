#include "generator/TreeOutput.h"

#include "platform/db/Database.h"

#include <QHash>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <vector>

namespace orv::generator {

namespace {

const QString kRoot = QStringLiteral("###");

// "<option value=|page_lN.htm|>" + indent + title + "</option>" CR LF, as Menus makes it.
qint64 entryLength(const QString& pagina, const QString& titolo, qint64 level)
{
    const qint64 indent = level <= 1 ? 0 : 6 * (2 * level - 1) + 1;
    return 40 + pagina.size() + titolo.size() + indent;
}

QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Italian, QLocale::Italy).toString(double(bytes) / (1024.0 * 1024.0), 'f', 0)
           + QStringLiteral(" MB");
}

}  // namespace

TreeOutputEstimate estimateTreeOutput(db::Database& db, int livelliAperti, int languages)
{
    const db::QueryResult deps = db.query(QStringLiteral(
        "SELECT ID, genitore, livello, pagina, titolo, maxarticoli FROM categorie"));
    QHash<QString, qint64> articles;
    for (const QVariantList& row : db.query(QStringLiteral(
                                             "SELECT catID, COUNT(*) FROM articoli WHERE "
                                             "COALESCE(fuoricatalogo, 0) = 0 GROUP BY catID"))
                                       .rows)
        articles.insert(row.at(0).toString(), row.at(1).toLongLong());

    const int n = int(deps.rows.size());
    QHash<QString, int> rowOf;
    rowOf.reserve(n);
    for (int r = 0; r < n; ++r)
        rowOf.insert(deps.rows[r].at(0).toString(), r);
    std::vector<qint64> entry(static_cast<std::size_t>(n)), childSum(static_cast<std::size_t>(n), 0);
    std::vector<int> parent(std::size_t(n), -1);
    qint64 options = 0, open = 0, rootChildren = 0;
    for (int r = 0; r < n; ++r) {
        const QVariantList& row = deps.rows[r];
        const qint64 level = row.at(2).toLongLong();
        entry[std::size_t(r)] = entryLength(row.at(3).toString(), row.at(4).toString(), level);
        options += entry[std::size_t(r)];
        if (!row.at(2).isNull() && level < livelliAperti)
            open += entry[std::size_t(r)];
        parent[std::size_t(r)] = rowOf.value(row.at(1).toString(), -1);
    }
    for (int r = 0; r < n; ++r) {
        if (parent[std::size_t(r)] >= 0)
            childSum[std::size_t(parent[std::size_t(r)])] += entry[std::size_t(r)];
        else if (deps.rows[r].at(1).toString() == kRoot)
            rootChildren += entry[std::size_t(r)];
    }
    // The entries of each department's ancestors, each chain walked once (a loop ends it).
    std::vector<qint64> ancestors(std::size_t(n), -1);
    std::vector<char> onChain(std::size_t(n), 0);
    std::vector<int> chain;
    for (int r = 0; r < n; ++r) {
        chain.clear();
        int a = r;
        while (a >= 0 && ancestors[std::size_t(a)] < 0 && !onChain[std::size_t(a)]) {
            onChain[std::size_t(a)] = 1;
            chain.push_back(a);
            a = parent[std::size_t(a)];
        }
        qint64 above = a >= 0 && ancestors[std::size_t(a)] >= 0
                           ? ancestors[std::size_t(a)] + entry[std::size_t(a)]
                           : 0;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            ancestors[std::size_t(*it)] = above;
            above += entry[std::size_t(*it)];
            onChain[std::size_t(*it)] = 0;
        }
    }

    TreeOutputEstimate e;
    for (int r = 0; r < n; ++r) {
        const int p = parent[std::size_t(r)];
        const qint64 menu = childSum[std::size_t(r)] + (p >= 0 ? childSum[std::size_t(p)] : rootChildren)
                            + open + ancestors[std::size_t(r)];
        e.largestPage = std::max(e.largestPage, menu + options);
        const qint64 perPage = deps.rows[r].at(5).toLongLong();
        const qint64 count = articles.value(deps.rows[r].at(0).toString());
        const qint64 pages = count < 1 ? 1 : (count - 1) / (perPage < 1 ? 200 : perPage) + 1;
        e.total += pages * (menu + options);
    }
    e.total *= std::max(1, languages);
    return e;
}

QString treeOutputRefusal(const TreeOutputEstimate& e, qint64 pageLimit, const QString& siteFolder)
{
    if (e.largestPage > pageLimit)
        return QStringLiteral("Il catalogo non può essere costruito: l'albero dei reparti è troppo "
                              "profondo o troppo ampio. Il menu dei reparti di una pagina "
                              "supererebbe %1 caratteri (il massimo per una pagina è %2).\r\n"
                              "Ridurre il numero di livelli dei reparti e ripetere l'operazione.")
            .arg(QLocale(QLocale::Italian, QLocale::Italy).toString(e.largestPage),
                 QLocale(QLocale::Italian, QLocale::Italy).toString(pageLimit));
    // A smaller output on a full disk is left to the build, whose report of the full disk
    // already says so and keeps the earlier site's list unfinished.
    const qint64 large = qint64(64) * 1024 * 1024;
    const QStorageInfo disk(siteFolder);
    if (e.total >= large && disk.isValid() && disk.bytesAvailable() >= 0 && e.total > disk.bytesAvailable())
        return QStringLiteral("Il catalogo non può essere costruito: i soli menu dei reparti delle "
                              "pagine occuperebbero almeno %1, ma sul disco della cartella del sito "
                              "'%2' sono liberi %3.\r\nLiberare spazio sul disco, scegliere un'altra "
                              "cartella o ridurre il numero di livelli dei reparti, poi ripetere "
                              "l'operazione.")
            .arg(megabytes(e.total), siteFolder, megabytes(disk.bytesAvailable()));
    return {};
}

}  // namespace orv::generator
