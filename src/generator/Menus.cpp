/*
 * Builds the department navigation of the site pages for one language from the department snapshot
 * in the BuildContext: menu entries, select options, breadcrumb paths and lists of
 * sub-departments. Entries take their HTML from the fragments of bvxo_menu.ini when CaricaClFile
 * has loaded them, else from built-in markup. Each entry and option is made at most once per
 * snapshot row and kept in the MenuCache that the context holds. CaricaClFile drops that cache
 * because entries depend on the fragments. CatEsplora walks the tree by IDs from a department, or
 * by cached rows from the root "###". Every walk stops at a depth equal to the row count, so
 * parent loops end.
 */
#include "generator/Menus.h"

#include "generator/PageValues.h"
#include "platform/fs/Fs.h"
#include "platform/text/Text.h"
#include "platform/vb/Vb.h"

#include <QSet>

#include <functional>

#include <optional>
#include <vector>

namespace orv::generator {

// Entries and options of the language's departments, by snapshot row, each made once.
struct MenuCache {
    // The snapshot the cache was built for; cacheOf compares this address to throw away a cache
    // made for another snapshot.
    const DepartmentSnapshot* departments = nullptr;
    // Index 0 holds the plain entry and index 1 the selected one; an empty optional means not made
    // yet.
    std::vector<std::optional<QString>> link[2];    // CatLink: [selected][row]
    std::vector<std::optional<QString>> option[2];  // CatMenu
    std::vector<std::optional<QString>> linkRep;    // CatLinkRep
    // Every option of the tree from the root, none selected, and where each row's option lies.
    std::optional<QString> options;
    // For each row, the start and length of its unselected option inside options, so appendOptions
    // can swap in the selected version without walking again.
    std::vector<std::pair<qsizetype, qsizetype>> optionSpan;  // by row; {-1, 0} when not in it
    // The tree by rows: the rows of each row's children and of the top level, in snapshot order.
    bool tree = false;
    // Filled by treeOf; tree tells whether childRows and rootRows are ready.
    std::vector<std::vector<int>> childRows;
    std::vector<int> rootRows;
};

namespace {

// The ID of the tree's root, the parent of top-level departments; it is also the placeholder that
// titleWrapper replaces with the title.
const QString kRoot = QStringLiteral("###");
const QString kCrLf = QStringLiteral("\r\n");

using text::trimBlanks;

// Header lookup ignores letter case; an unknown header gives -1, so readMenuFile drops the text
// under it until the next known header.
int sectionOf(const QString& header)
{
    static const QHash<QString, int> sections{
        {QStringLiteral("[top titles]"), MenuFragments::TopTitles},
        {QStringLiteral("[top titles selected]"), MenuFragments::TopTitlesSelected},
        {QStringLiteral("[top images]"), MenuFragments::TopImages},
        {QStringLiteral("[top images selected]"), MenuFragments::TopImagesSelected},
        {QStringLiteral("[titles]"), MenuFragments::Titles},
        {QStringLiteral("[titles selected]"), MenuFragments::TitlesSelected},
        {QStringLiteral("[images]"), MenuFragments::Images},
        {QStringLiteral("[images selected]"), MenuFragments::ImagesSelected},
        {QStringLiteral("[tab]"), MenuFragments::Tab},
        {QStringLiteral("[children]"), MenuFragments::Children},
        {QStringLiteral("[nochildren]"), MenuFragments::NoChildren},
    };
    return sections.value(header.toLower(), -1);
}

// A fresh empty cache replaces the held one when there is none, when it belongs to another
// snapshot, or when the row count differs (for example 10 rows against a cache of 12). Every
// cached string is then remade on demand.
MenuCache& cacheOf(const BuildContext& ctx)
{
    const int n = ctx.departments.size();
    if (!ctx.menuCache || ctx.menuCache->departments != &ctx.departments
        || int(ctx.menuCache->linkRep.size()) != n) {
        auto c = std::make_shared<MenuCache>();
        c->departments = &ctx.departments;
        for (int s = 0; s < 2; ++s) {
            c->link[s].resize(std::size_t(n));
            c->option[s].resize(std::size_t(n));
        }
        c->linkRep.resize(std::size_t(n));
        ctx.menuCache = std::move(c);
    }
    return *ctx.menuCache;
}

// The row of department id; a missing one is the engine's no-current-record failure.
int rowOf(const BuildContext& ctx, const QString& id)
{
    const int i = ctx.departments.find(id);
    if (i < 0)
        throw BuildError(3021, QStringLiteral("Nessun record corrente."));
    return i;
}

// For pagina "shoes" and a language suffix "_en" the link is "shoes_en.htm".
QString pageLink(const BuildContext& ctx, const Record& r)
{
    return r.text(QStringLiteral("pagina")) + ctx.lang.suffix + QStringLiteral(".htm");
}

QString sizeText(const Record& r, const QString& column)
{
    // The stored number is truncated toward zero before formatting, so 120.7 is written as 120.
    return vb::format(std::int64_t(r.number(column)), QStringLiteral("#####"));
}

}  // namespace

// A NaN also fails the test and gives 0. 2.9 gives 2, and anything at or above kLargestLevel is
// capped there.
int departmentLevel(double stored)
{
    // Compared before the cast: a number beyond int (or none) has no int to become.
    if (!(stored > 0))
        return 0;
    return stored >= kLargestLevel ? kLargestLevel : int(stored);
}

namespace {

// Level 1 gives one &nbsp; and level 3 gives five, each followed by a space. Level 0 gives the
// space alone.
QString indent(int level)
{
    return QStringLiteral("&nbsp;").repeated(std::max(0, 2 * level - 1)) + QLatin1Char(' ');
}

// With fragments loaded, the section depends on whether this is a top-level entry, whether it has
// an image and whether it is selected. The result is then prefixed by one Tab fragment per level
// below the top, so level 3 gets two.
QString makeLink(const BuildContext& ctx, const Record& r, bool selected)
{
    const int level = departmentLevel(r.number(QStringLiteral("livello")));
    const QString link = pageLink(ctx, r);
    const QString title = r.text(QStringLiteral("titolo"));
    const QString image = r.text(QStringLiteral("immagine1"));

    if (ctx.menu.loaded) {
        const bool top = level == 1;
        int section;
        if (image.isEmpty())
            section = top ? (selected ? MenuFragments::TopTitlesSelected : MenuFragments::TopTitles)
                          : (selected ? MenuFragments::TitlesSelected : MenuFragments::Titles);
        else
            section = top ? (selected ? MenuFragments::TopImagesSelected : MenuFragments::TopImages)
                          : (selected ? MenuFragments::ImagesSelected : MenuFragments::Images);
        QString entry = ctx.menu.text[std::size_t(section)];
        // %image, %x and %y are filled only for an entry with an image. In a title entry they stay
        // as written.
        if (!image.isEmpty()) {
            entry.replace(QStringLiteral("%image"), image);
            entry.replace(QStringLiteral("%x"), sizeText(r, QStringLiteral("imgX1")));
            entry.replace(QStringLiteral("%y"), sizeText(r, QStringLiteral("imgY1")));
        }
        entry.replace(QStringLiteral("%title"), title);
        entry.replace(QStringLiteral("%link"), link);
        return ctx.menu.text[MenuFragments::Tab].repeated(std::max(0, level - 1)) + entry;
    }

    // The built-in markup writes | where attribute quotes go and passes the whole entry through
    // MettiVirgolette.
    QString label;
    if (!image.isEmpty()) {
        label = QStringLiteral("<img src=|") + image + QStringLiteral("| width=|")
                + sizeText(r, QStringLiteral("imgX1")) + QStringLiteral("| height=|")
                + sizeText(r, QStringLiteral("imgY1")) + QStringLiteral("| border=|0|>");
    } else {
        label = title;
        const QString& wrapper = ctx.menu.titleWrapper;
        // Only the first ### of the wrapper is replaced, over its three characters. A wrapper
        // without one leaves the bare title.
        const qsizetype at = wrapper.indexOf(kRoot);
        if (at >= 0)
            label = QString(wrapper).replace(at, 3, title);
    }
    QString lead;
    // Top-level entries get a bullet, or a line break when they show an image. Deeper ones are
    // indented by level.
    if (level == 1)
        lead = image.isEmpty() ? QStringLiteral("<B>\u2022 </B>") : QStringLiteral("<BR>");
    else
        lead = indent(level);
    // The selected department is shown in bold, not as a link to itself.
    QString entry = selected ? lead + QStringLiteral("<B>") + label + QStringLiteral("</B>")
                             : lead + QStringLiteral("<a href=|") + link + QStringLiteral("|>")
                                   + label + QStringLiteral("</a>");
    return MettiVirgolette(entry + QStringLiteral("<BR>") + kCrLf);
}

QString makeOption(const BuildContext& ctx, const Record& r, bool selected)
{
    const int level = departmentLevel(r.number(QStringLiteral("livello")));
    // Options at the top level have no indent.
    const QString lead = level == 1 ? QString() : indent(level);
    return MettiVirgolette((selected ? QStringLiteral("<option selected value=|")
                                     : QStringLiteral("<option value=|"))
                           + pageLink(ctx, r) + QStringLiteral("|>") + lead
                           + r.text(QStringLiteral("titolo")) + QStringLiteral("</option>"))
           + kCrLf;
}

// Returns a reference into the cache. It stays valid until cacheOf replaces the cache or
// CaricaClFile resets it.
const QString& linkOf(const BuildContext& ctx, int row, bool selected)
{
    auto& slot = cacheOf(ctx).link[selected ? 1 : 0][std::size_t(row)];
    if (!slot)
        slot = makeLink(ctx, ctx.departments.at(row), selected);
    return *slot;
}

const QString& optionOf(const BuildContext& ctx, int row, bool selected)
{
    auto& slot = cacheOf(ctx).option[selected ? 1 : 0][std::size_t(row)];
    if (!slot)
        slot = makeOption(ctx, ctx.departments.at(row), selected);
    return *slot;
}

// The visible set "#a#b#...#" as a set of IDs.
struct VisibleSet {
    // text refers to the caller's string, which must outlive the set.
    explicit VisibleSet(const QString& visibili) : text(visibili)
    {
        for (const QString& id : visibili.split(QLatin1Char('#'), Qt::SkipEmptyParts))
            ids.insert(id);
    }
    bool contains(const QString& id) const
    {
        // An empty ID or one holding '#' can never come out of the split, so it is looked for as
        // "#id#" in the raw text. An empty ID therefore matches only where "##" appears.
        if (id.isEmpty() || id.contains(QLatin1Char('#')))
            return text.contains(QLatin1Char('#') + id + QLatin1Char('#'));
        return ids.contains(id);
    }
    const QString& text;
    QSet<QString> ids;
};

// Puts a department's sub-menu after its link: inside the template's "children" and
// "nochildren" fragments when it has both (a hidden department then gives nothing), else
// simply appended.
void joinSubMenu(const BuildContext& ctx, bool department, QString& out1, const QString& sub)
{
    const QString& children = ctx.menu.text[MenuFragments::Children];
    const QString& noChildren = ctx.menu.text[MenuFragments::NoChildren];
    if (ctx.menu.loaded && !children.isEmpty() && !noChildren.isEmpty() && department) {
        if (out1.isEmpty())
            return;
        if (!sub.isEmpty())
            out1 = QString(children).replace(QStringLiteral("%rep"), out1)
                       .replace(QStringLiteral("%subrep"), sub);
        else
            out1 = QString(noChildren).replace(QStringLiteral("%rep"), out1);
        return;
    }
    out1 += sub;
}
// The walk of CatEsplora; out2 is left alone when options is false.
void explore(const BuildContext& ctx, const QString& nID, const QString& sID,
             const VisibleSet* visible, QString& out1, QString& out2, int depth, bool options)
{
    // A department that is its own ancestor would be walked for ever.
    if (depth > ctx.departments.size())
        return;
    if (nID != kRoot) {
        const int row = rowOf(ctx, nID);
        const bool selected = nID == sID;
        if (visible)
            out1 = visible->contains(nID) ? linkOf(ctx, row, selected) : QString();
        if (options)
            out2 = optionOf(ctx, row, selected);
    }
    QString sub;
    for (int child : ctx.departments.children(nID)) {
        const QString childId = ctx.departments.at(child).text(QStringLiteral("ID"));
        QString o1, o2;
        // Each child's ID is looked up again through rowOf, so an ID the snapshot cannot find
        // throws.
        explore(ctx, childId, sID, visible, o1, o2, depth + 1, options);
        sub += o1;
        if (options)
            out2 += o2;
    }
    if (!visible)
        return;
    joinSubMenu(ctx, nID != kRoot, out1, sub);
}

// Builds the child lists once per cache. Each child is mapped back to a row through its ID, as
// explore does, so both walks reach the same rows.
const MenuCache& treeOf(const BuildContext& ctx)
{
    MenuCache& cache = cacheOf(ctx);
    if (cache.tree)
        return cache;
    const DepartmentSnapshot& deps = ctx.departments;
    const auto rowsUnder = [&](const QString& id) {
        std::vector<int> rows;
        for (int c : deps.children(id))
            rows.push_back(rowOf(ctx, deps.at(c).text(QStringLiteral("ID"))));
        return rows;
    };
    cache.childRows.resize(std::size_t(deps.size()));
    for (int r = 0; r < deps.size(); ++r)
        cache.childRows[std::size_t(r)] = rowsUnder(deps.at(r).text(QStringLiteral("ID")));
    cache.rootRows = rowsUnder(kRoot);
    cache.tree = true;
    return cache;
}

// The menu of the walk from the root (row -1) by rows: out1 as CatEsplora makes it.
void menuWalk(const BuildContext& ctx, const MenuCache& tree, int row, int selected,
              const std::vector<char>& visible, QString& out1, int depth)
{
    if (depth > ctx.departments.size())
        return;
    if (row >= 0)
        out1 = visible[std::size_t(row)] ? linkOf(ctx, row, row == selected) : QString();
    QString sub;
    for (int child : row < 0 ? tree.rootRows : tree.childRows[std::size_t(row)]) {
        QString o1;
        menuWalk(ctx, tree, child, selected, visible, o1, depth + 1);
        sub += o1;
    }
    joinSubMenu(ctx, row >= 0, out1, sub);
}

// Every option of the tree, none selected, made once per language with the place of each.
const MenuCache& treeOptions(const BuildContext& ctx)
{
    MenuCache& cache = cacheOf(ctx);
    if (cache.options)
        return cache;
    cache.optionSpan.assign(std::size_t(ctx.departments.size()), {-1, 0});
    QString all;
    std::function<void(const QString&, int)> walk = [&](const QString& id, int depth) {
        if (depth > ctx.departments.size())
            return;
        if (id != kRoot) {
            const int row = rowOf(ctx, id);
            const QString& option = optionOf(ctx, row, false);
            cache.optionSpan[std::size_t(row)] = {all.size(), option.size()};
            all += option;
        }
        for (int child : ctx.departments.children(id))
            walk(ctx.departments.at(child).text(QStringLiteral("ID")), depth + 1);
    };
    walk(kRoot, 0);
    cache.options = all;
    return cache;
}


// The options of the whole tree with the option of row selected (none for -1).
void appendOptions(const BuildContext& ctx, int selected, QString& out2)
{
    const MenuCache& cache = treeOptions(ctx);
    const auto span = selected < 0 ? std::pair<qsizetype, qsizetype>{-1, 0}
                                   : cache.optionSpan[std::size_t(selected)];
    if (span.first < 0) {
        out2 += *cache.options;
        return;
    }
    out2.reserve(out2.size() + cache.options->size() + 16);
    out2 += QStringView(*cache.options).left(span.first);
    out2 += optionOf(ctx, selected, true);
    out2 += QStringView(*cache.options).mid(span.first + span.second);
}

}  // namespace

// Returns false for an empty path or a file that cannot be read. Text before the first header is
// dropped. Each section is joined with CRLF and stripped of leading and trailing empty lines. A
// repeated header overwrites the earlier text, and an absent one leaves its slot as it was.
bool readMenuFile(const QString& path, std::array<QString, MenuFragments::Count>& text)
{
    const auto file = path.isEmpty() ? std::nullopt : fs::readRegularText(path);
    if (!file)
        return false;
    int open = -1;
    QString gathered;
    const auto close = [&] {
        while (gathered.startsWith(kCrLf))
            gathered.remove(0, 2);
        while (gathered.endsWith(kCrLf))
            gathered.chop(2);
        if (open >= 0)
            text[std::size_t(open)] = gathered;
        gathered.clear();
    };
    for (const QString& line : text::splitLines(file->text)) {
        const QString t = trimBlanks(line);
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            close();
            open = sectionOf(t);
        } else {
            gathered += line + kCrLf;
        }
    }
    close();
    return true;
}

// loaded is cleared before reading, so entries made between the reset and the read use the
// built-in markup.
void CaricaClFile(BuildContext& ctx)
{
    ctx.menu.loaded = false;
    ctx.menuCache.reset();
    ctx.menu.loaded = readMenuFile(fs::findPath(ctx.poolFolder, QStringLiteral("bvxo_menu.ini")), ctx.menu.text);
}

// Throws BuildError 3021 for an ID the snapshot does not hold.
QString CatLink(const BuildContext& ctx, const QString& id, bool selected)
{
    return linkOf(ctx, rowOf(ctx, id), selected);
}

QString CatMenu(const BuildContext& ctx, const QString& id, bool selected)
{
    return optionOf(ctx, rowOf(ctx, id), selected);
}

// Starting below the root, the ID walk is used with depth 0. From the root, the row walk and the
// cached option list are used.
void CatEsplora(const BuildContext& ctx, const QString& nID, const QString& sID,
                const QString& visibili, QString& out1, QString& out2)
{
    const VisibleSet visible(visibili);
    if (nID != kRoot) {
        explore(ctx, nID, sID, &visible, out1, out2, 0, true);
        return;
    }
    // From the root: the walk by rows, and the whole tree's options with the selected one.
    std::vector<char> rows(std::size_t(ctx.departments.size()), 0);
    for (int r = 0; r < ctx.departments.size(); ++r)
        rows[std::size_t(r)] = visible.contains(ctx.departments.at(r).text(QStringLiteral("ID")));
    int selected = sID == kRoot ? -1 : ctx.departments.find(sID);
    // nID = sID compares exactly: an ID written in another letter case selects nothing.
    if (selected >= 0 && ctx.departments.at(selected).text(QStringLiteral("ID")) != sID)
        selected = -1;
    menuWalk(ctx, treeOf(ctx), -1, selected, rows, out1, 0);
    appendOptions(ctx, selected, out2);
}

// For callers that already hold the selected row and the visibility flags. A row of -1 selects
// nothing.
void departmentMenu(const BuildContext& ctx, int row, const std::vector<char>& visible,
                    QString& menu, QString& options)
{
    menuWalk(ctx, treeOf(ctx), -1, row, visible, menu, 0);
    appendOptions(ctx, row, options);
}

// A plain link with no level markup, cached per row apart from the menu entries.
QString CatLinkRep(const BuildContext& ctx, const QString& id)
{
    const int row = rowOf(ctx, id);
    auto& slot = cacheOf(ctx).linkRep[std::size_t(row)];
    if (!slot) {
        const Record& r = ctx.departments.at(row);
        slot = MettiVirgolette(QStringLiteral("<a href=|") + pageLink(ctx, r) + QStringLiteral("|>")
                               + r.text(QStringLiteral("titolo")) + QStringLiteral("</a>"));
    }
    return *slot;
}

// Climbs genitore from nID and puts each ancestor's link in front, leaving out nID itself. For C
// under B under A under ###, the result is the links of A then B, each followed by " > ". An
// unknown nID or a null genitore gives an empty path.
QString MakePercorsoTitolo(const BuildContext& ctx, const QString& nID)
{
    QString result;
    QString current = nID;
    // At most one step per department: a loop of parents ends with the empty path.
    for (int steps = 0; !current.isEmpty() && current != kRoot; ++steps) {
        const int row = ctx.departments.find(current);
        // An ancestor's genitore that names no department is the root, as the opening shows it.
        if (row < 0 && steps > 0)
            return result;
        if (row < 0 || steps > ctx.departments.size())
            return {};
        const Record& r = ctx.departments.at(row);
        if (r.isNull(QStringLiteral("genitore")))
            return {};
        const QString parent = r.text(QStringLiteral("genitore"));
        // An ancestor whose genitore is empty is not shown.
        if (current != nID && !parent.isEmpty())
            result = QStringLiteral("<font size=\"1\">") + CatLinkRep(ctx, current)
                     + QStringLiteral("&nbsp;&gt;&nbsp;</font>") + result;
        current = parent;
    }
    return result;
}

// Lists the links of nID's direct children that have an ID, after a ">>" lead. With no such child
// the result is empty.
QString MakeSottoreparti(const BuildContext& ctx, const QString& nID)
{
    const QString start = QStringLiteral("<BR><font size=\"1\">&gt;&gt;&nbsp;</font>");
    const QString separator = QStringLiteral("&nbsp;|&nbsp;</font>");
    QString result = start;
    for (int child : ctx.departments.children(nID)) {
        const QString id = ctx.departments.at(child).text(QStringLiteral("ID"));
        if (id.isEmpty())
            continue;
        // Each item opens its own font tag, and the separator closes it.
        result += QStringLiteral("<font face=\"Arial\" size=\"1\">") + CatLinkRep(ctx, id)
                  + separator;
    }
    // The last item loses its separator together with its closing tag.
    if (result.endsWith(separator))
        result.chop(separator.size());
    return result == start ? QString() : result;
}

}  // namespace orv::generator
