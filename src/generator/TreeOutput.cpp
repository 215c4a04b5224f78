/*
 * Estimates, before a build, how many bytes the department menus would add to the site's pages,
 * and turns that estimate into a refusal or a question. estimateTreeOutput reads the departments
 * and their article counts. For each language it measures every department's menu entry, from that
 * language's MenuShape or from the plain option format, and estimateLanguage then adds up, per
 * department page, its children, siblings, ancestors, open levels and the full option list,
 * multiplied by the page count. departmentPagesInPlace measures the department pages already in
 * the site folder. treeOutputRefusal and treeOutputQuestion read the estimate's largestPage, total
 * and replaced values.
 */
#include "generator/TreeOutput.h"

#include "generator/Menus.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <vector>

namespace orv::generator {

namespace {

// The parent value of a top-level department. A parent that names no row and is not this value
// leaves its department parentless but not counted among the root's children.
const QString kRoot = QStringLiteral("###");

// "<option value=|page_lN.htm|>" + indent + title + "</option>" CR LF, as Menus makes it; the
// program's own menu entry is as long.
qint64 entryLength(const QString& pagina, const QString& titolo, qint64 level)
{
    // Levels 0 and 1 have no indent; level 2 gives 6*3+1 = 19 and level 3 gives 31. A level-2
    // entry for page "a" titled "Bc" is therefore 40+1+2+19 = 62 characters.
    const qint64 indent = level <= 1 ? 0 : 6 * (2 * level - 1) + 1;
    return 40 + pagina.size() + titolo.size() + indent;
}

QString megabytes(qint64 bytes)
{
    // Rounded to whole megabytes in Italian format: 67108864 bytes give "64 MB".
    return QLocale(QLocale::Italian, QLocale::Italy).toString(double(bytes) / (1024.0 * 1024.0), 'f', 0)
           + QStringLiteral(" MB");
}

// One row of categorie. levelKnown is false when livello is NULL, perPage comes from maxarticoli,
// and articles is the department's count (0 when none).
struct Department {
    qint64 level = 0;
    bool levelKnown = false;
    QString pagina, titolo, immagine;
    qint64 perPage = 0;
    qint64 articles = 0;
    // The row index of the parent department, or -1 when the parent ID names no row.
    int parent = -1;
    bool underRoot = false;
};

// The menu entry of d as the fragments of shape make it, at its longest (selected or not).
qint64 linkLength(const MenuShape& shape, const Department& d)
{
    // Without fragments, the entry is measured in the plain option format.
    if (!shape.fragments)
        return entryLength(d.pagina, d.titolo, d.level);
    using F = MenuFragments;
    const bool top = d.level == 1;
    const bool image = !d.immagine.isEmpty();
    // The section follows from having an image and from being at level 1. Its selected variant is
    // measured too and the longer one counts, since any entry may be the selected one.
    const int plain = image ? (top ? F::TopImages : F::Images) : (top ? F::TopTitles : F::Titles);
    const int selected = plain + 1;  // each section's selected form follows it
    // The page's address: its name, the language's suffix and ".htm".
    const qint64 link = d.pagina.size() + 7;
    qint64 entry = 0;
    for (const int s : {plain, selected}) {
        const MenuShape::Piece& p = shape.pieces[std::size_t(s)];
        // Each placeholder count multiplies the length of its value, and every %x or %y is taken
        // as 5 characters.
        entry = std::max(entry, p.fixed + p.titles * d.titolo.size() + p.links * link
                                    + p.images * d.immagine.size() + p.sizes * 5);
    }
    const MenuShape::Piece& children = shape.pieces[F::Children];
    const MenuShape::Piece& noChildren = shape.pieces[F::NoChildren];
    // The child-list wrapper is counted only when both wrappers have fixed text, at the longer of
    // the two.
    const qint64 around = children.fixed > 0 && noChildren.fixed > 0
                              ? std::max(children.fixed, noChildren.fixed)
                              : 0;
    // One Tab fragment is added per level below the first: level 3 with a 4-character Tab adds 8.
    return shape.pieces[F::Tab].fixed * std::max<qint64>(0, d.level - 1) + entry + around;
}

// The estimate of one language's pages, its menu entries link[] and options option[].
TreeOutputEstimate estimateLanguage(const std::vector<Department>& deps, const std::vector<qint64>& link,
                                    const std::vector<qint64>& option, int livelliAperti)
{
    const std::size_t n = deps.size();
    std::vector<qint64> childSum(n, 0);
    qint64 options = 0, open = 0, rootChildren = 0;
    // options is the list of every department, which appears on every page. open sums the entries
    // of departments whose known level is below livelliAperti. childSum gathers each department's
    // children, and rootChildren gathers the children of the root.
    for (std::size_t r = 0; r < n; ++r) {
        options += option[r];
        if (deps[r].levelKnown && deps[r].level < livelliAperti)
            open += link[r];
        if (deps[r].parent >= 0)
            childSum[std::size_t(deps[r].parent)] += link[r];
        else if (deps[r].underRoot)
            rootChildren += link[r];
    }
    // The entries of each department's ancestors, each chain walked once (a loop ends it).
    std::vector<qint64> ancestors(n, -1);
    std::vector<char> onChain(n, 0);
    std::vector<int> chain;
    for (std::size_t r = 0; r < n; ++r) {
        chain.clear();
        int a = int(r);
        // The walk stops at the top, at a department already summed, or at one already on the
        // current chain (a loop); only a summed department gives a value to start from.
        while (a >= 0 && ancestors[std::size_t(a)] < 0 && !onChain[std::size_t(a)]) {
            onChain[std::size_t(a)] = 1;
            chain.push_back(a);
            a = deps[std::size_t(a)].parent;
        }
        qint64 above = a >= 0 && ancestors[std::size_t(a)] >= 0 ? ancestors[std::size_t(a)] + link[std::size_t(a)]
                                                                : 0;
        // The chain is assigned from the top down. Example: A at the top, B under A and C under B;
        // from C the chain is C, B, A, so A gets 0, B gets link[A] and C gets link[A]+link[B]. A
        // set ancestors value is never negative, so later walks stop there and each department is
        // walked once.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            ancestors[std::size_t(*it)] = above;
            above += link[std::size_t(*it)];
            onChain[std::size_t(*it)] = 0;
        }
    }

    TreeOutputEstimate e;
    for (std::size_t r = 0; r < n; ++r) {
        const int p = deps[r].parent;
        // A page's menu holds its own children, its siblings (the parent's children, or the root's
        // for a parentless department), the open levels and its ancestors.
        const qint64 menu = childSum[r] + (p >= 0 ? childSum[std::size_t(p)] : rootChildren) + open
                            + ancestors[r];
        e.largestPage = std::max(e.largestPage, menu + options);
        // A maxarticoli below 1 means 200 articles per page. Example: 450 articles at 200 per page
        // give 449/200+1 = 3 pages, each carrying the whole menu and option list; a department
        // with no articles still makes one page.
        const qint64 perPage = deps[r].perPage < 1 ? 200 : deps[r].perPage;
        const qint64 count = deps[r].articles;
        const qint64 pages = count < 1 ? 1 : (count - 1) / perPage + 1;
        e.total += pages * (menu + options);
    }
    return e;
}

// An exact, case-sensitive count of the placeholder's occurrences.
qint64 occurrences(const QString& text, const char* placeholder)
{
    return text.count(QLatin1String(placeholder));
}

}  // namespace

// fixed is the fragment's length minus its placeholders at their own lengths (%title 6, %link 5,
// %image 6, %x and %y 2, %subrep 7, %rep 4), never below 0, so linkLength can add the real values
// back. Example: "<a href="%link">%title</a>" has 26 characters, giving fixed 15, one title and
// one link.
MenuShape menuShape(const std::array<QString, MenuFragments::Count>& fragments)
{
    MenuShape shape;
    shape.fragments = true;
    for (int s = 0; s < MenuFragments::Count; ++s) {
        const QString& t = fragments[std::size_t(s)];
        MenuShape::Piece& p = shape.pieces[std::size_t(s)];
        // The Tab fragment is counted whole, once per level.
        if (s == MenuFragments::Tab) {
            p.fixed = t.size();
        } else if (s == MenuFragments::Children || s == MenuFragments::NoChildren) {
            p.fixed = std::max<qint64>(0, t.size() - 7 * occurrences(t, "%subrep") - 4 * occurrences(t, "%rep"));
        } else {
            p.titles = occurrences(t, "%title");
            p.links = occurrences(t, "%link");
            p.images = occurrences(t, "%image");
            p.sizes = occurrences(t, "%x") + occurrences(t, "%y");
            p.fixed = std::max<qint64>(0, t.size() - 6 * p.titles - 5 * p.links - 6 * p.images - 2 * p.sizes);
        }
    }
    return shape;
}

TreeOutputEstimate estimateTreeOutput(db::Database& db, int livelliAperti,
                                      const std::vector<MenuShape>& languages, bool exactCounts)
{
    // Without the immagine1 column every image is NULL, so no entry uses the image sections.
    const bool images = db.hasColumn(QStringLiteral("categorie"), QStringLiteral("immagine1"));
    const db::QueryResult rows = db.query(
        QStringLiteral("SELECT ID, genitore, livello, pagina, titolo, maxarticoli, %1 FROM categorie")
            .arg(images ? QStringLiteral("immagine1") : QStringLiteral("NULL")));
    // Read from the index of the articles' departments alone; the exact count reads the table.
    QHash<QString, qint64> articles;
    for (const QVariantList& row :
         db.query(exactCounts ? QStringLiteral("SELECT catID, COUNT(*) FROM articoli WHERE "
                                               "COALESCE(fuoricatalogo, 0) = 0 GROUP BY catID")
                              : QStringLiteral("SELECT catID, COUNT(*) FROM articoli GROUP BY catID"))
             .rows)
        articles.insert(row.at(0).toString(), row.at(1).toLongLong());

    const int n = int(rows.rows.size());
    // Each department ID maps to its row; when IDs repeat, the last row wins.
    QHash<QString, int> rowOf;
    rowOf.reserve(n);
    for (int r = 0; r < n; ++r)
        rowOf.insert(rows.rows[r].at(0).toString(), r);
    std::vector<Department> deps(static_cast<std::size_t>(n));
    std::vector<qint64> option(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        const QVariantList& row = rows.rows[r];
        Department& d = deps[std::size_t(r)];
        d.level = departmentLevel(row.at(2).toDouble());
        d.levelKnown = !row.at(2).isNull();
        d.pagina = row.at(3).toString();
        d.titolo = row.at(4).toString();
        d.perPage = row.at(5).toLongLong();
        d.immagine = row.at(6).toString();
        d.articles = articles.value(row.at(0).toString());
        d.parent = rowOf.value(row.at(1).toString(), -1);
        d.underRoot = d.parent < 0 && row.at(1).toString() == kRoot;
        // option[] is measured in the plain list format and is the same for every language.
        option[std::size_t(r)] = entryLength(d.pagina, d.titolo, d.level);
    }

    TreeOutputEstimate e;
    std::vector<qint64> link(static_cast<std::size_t>(n));
    // Each language's entries are measured with its own shape. The largest page is the largest
    // across languages, and the totals are added together.
    for (const MenuShape& shape : languages) {
        for (int r = 0; r < n; ++r)
            link[std::size_t(r)] = linkLength(shape, deps[std::size_t(r)]);
        const TreeOutputEstimate one = estimateLanguage(deps, link, option, livelliAperti);
        e.largestPage = std::max(e.largestPage, one.largestPage);
        e.total += one.total;
    }
    return e;
}

TreeOutputEstimate estimateTreeOutput(db::Database& db, int livelliAperti, int languages)
{
    // At least one language, with default-constructed shapes and exact counts, so articles out of
    // the catalogue are left out.
    return estimateTreeOutput(db, livelliAperti, std::vector<MenuShape>(std::size_t(std::max(1, languages))),
                              true);
}

// Sums the sizes of the site folder's ".htm" files, excluding symbolic links, that belong to
// departments. After dropping the first matching suffix of languages 2 to languages, the stem must
// be a department's pagina, or such a pagina followed by "_p" and a number. Example: with a
// department page "scarpe", "scarpe_p2.htm" counts but "scarpe_px.htm" does not.
qint64 departmentPagesInPlace(db::Database& db, const QString& siteFolder, int languages)
{
    QSet<QString> pages;
    for (const QVariantList& row : db.query(QStringLiteral("SELECT pagina FROM categorie")).rows)
        pages.insert(row.at(0).toString());
    qint64 bytes = 0;
    const QFileInfoList files = QDir(siteFolder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& info : files) {
        QString stem = info.fileName();
        if (!stem.endsWith(QLatin1String(".htm")))
            continue;
        stem.chop(4);
        for (int n = 2; n <= languages; ++n) {
            if (stem.endsWith(db::languageSuffix(n))) {
                stem.chop(db::languageSuffix(n).size());
                break;
            }
        }
        if (!pages.contains(stem)) {
            // A later sub-page: "<page>_p<number>".
            const qsizetype at = stem.lastIndexOf(QLatin1String("_p"));
            bool number = false;
            if (at >= 0)
                stem.mid(at + 2).toInt(&number);
            if (!number || !pages.contains(stem.left(at)))
                continue;
        }
        bytes += info.size();
    }
    return bytes;
}

QString treeOutputRefusal(const TreeOutputEstimate& e, qint64 pageLimit, const QString& siteFolder)
{
    // The per-page limit is checked first and alone decides when it is exceeded.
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
    // Only the bytes added beyond what the replaced pages already take count. The disk refuses
    // only when they reach 64 MiB and the disk reports a valid, non-negative free space smaller
    // than them; an empty string means no refusal.
    const qint64 added = e.total - e.replaced;
    const QStorageInfo disk(siteFolder);
    if (added >= large && disk.isValid() && disk.bytesAvailable() >= 0 && added > disk.bytesAvailable())
        return QStringLiteral("Il catalogo non può essere costruito: i soli menu dei reparti delle "
                              "pagine occuperebbero almeno %1, ma sul disco della cartella del sito "
                              "'%2' sono liberi %3.\r\nLiberare spazio sul disco, scegliere un'altra "
                              "cartella o ridurre il numero di livelli dei reparti, poi ripetere "
                              "l'operazione.")
            .arg(megabytes(added), siteFolder, megabytes(disk.bytesAvailable()));
    return {};
}

QString treeOutputQuestion(const TreeOutputEstimate& e, const QString& siteFolder)
{
    // An empty string means the output is small enough to build without asking.
    const qint64 added = e.total - e.replaced;
    if (added < kLargeTreeOutput)
        return {};
    return QStringLiteral("La costruzione del catalogo scriverebbe nella cartella del sito '%1' "
                          "almeno %2 di soli menu dei reparti: ogni pagina contiene il menu dei "
                          "reparti visibili e l'elenco di tutti i reparti.\r\nCostruire comunque il "
                          "catalogo?\r\n(Rispondendo No non viene scritto nulla: per pagine più "
                          "leggere ridurre il numero di reparti dello stesso livello o dei livelli "
                          "aperti.)")
        .arg(siteFolder, megabytes(added));
}

}  // namespace orv::generator
