#include "generator/DepartmentPages.h"

#include "generator/ArticleDigests.h"
#include "generator/LanguageModules.h"
#include "generator/Make.h"
#include "generator/Menus.h"
#include "generator/PageBytes.h"
#include "generator/PageFingerprint.h"
#include "generator/PageRows.h"
#include "generator/PageText.h"
#include "generator/PageWriter.h"
#include "generator/PageValues.h"
#include "generator/ScratchPages.h"
#include "generator/TagScan.h"
#include "generator/TagTexts.h"
#include "generator/TemplatePool.h"
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "store/SiteAddress.h"
#include "platform/fs/Fs.h"
#include "platform/text/Like.h"
#include "platform/text/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace orv::generator {

namespace {

const QString kRoot = QStringLiteral("###");

// The columns of the article query: in language 1 the table's own columns without the copies of
// the other languages (fewer values to read), in 2 to 4 the language's list,
// an empty text read as language 1's.
QString articleColumns(db::Database& db, int language)
{
    const QString table = QStringLiteral("articoli");
    if (language != 1)
        return db::selectColumnListFilled(table, language);
    QStringList columns;
    for (const db::ColumnInfo& c : db.columns(table)) {
        bool copy = false;
        for (int l = 2; l <= db::MaxLanguages; ++l) {
            const QString suffix = db::languageSuffix(l);
            copy = copy
                   || (c.name.endsWith(suffix, Qt::CaseInsensitive)
                       && db::isLanguageColumn(table, c.name.left(c.name.size() - suffix.size())));
        }
        if (!copy)
            columns << QStringLiteral("articoli.[") + c.name + QLatin1Char(']');
    }
    return columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "));
}

// The department's articles that are on the site, in the language's columns. A Null
// fuoricatalogo counts as false, so articles of an upgraded catalogue are not dropped.
class ArticleSource {
public:
    explicit ArticleSource(BuildContext& ctx)
        : stmt_(*ctx.db, departmentArticlesQuery(articleColumns(*ctx.db, ctx.lang.number)))
    {
        QStringList names;
        for (int i = 0; i < stmt_.columnCount(); ++i)
            names << stmt_.columnName(i);
        columns_ = Record::columnsOf(names);
    }

    // The department's articles into records; their number.
    int read(const QString& id, std::vector<Record>& records)
    {
        int count = 0;
        stmt_.bind({id});
        const int n = stmt_.columnCount();
        while (stmt_.next()) {
            ++count;
            QVariantList values;
            values.reserve(n);
            for (int i = 0; i < n; ++i)
                values << stmt_.value(i);
            records.emplace_back(columns_, std::move(values));
        }
        stmt_.reset();
        return count;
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
                               + (dep.isNull(QStringLiteral("imgY0"))
                                      ? QString()
                                      : QString::number(qint64(dep.number(QStringLiteral("imgY0")))))
                               + QStringLiteral("|>"));
    return MettiVirgolette(QStringLiteral("<img border=|0| src=|") + f + QStringLiteral("|>"));
}

// The page model of the language, read once.
struct Model {
    QString text;
    text::Encoding encoding = text::Encoding::Utf8;
    Fingerprint digest;  // modelFingerprint, when the build keeps fingerprints
};

// The merged text of a merge that succeeded; otherwise its failure is handled (shown, or thrown
// as a run-time failure) and nothing is returned.
std::optional<QString> merged(BuildContext& ctx, const MergeResult& r, const QString& page)
{
    switch (r.status) {
    case MergeResult::Status::Ok:
        return r.text;
    case MergeResult::Status::Reported:
        ctx.messaggi.warning(reportedMessage(ctx, r));
        return std::nullopt;
    case MergeResult::Status::Silent:
        return std::nullopt;
    case MergeResult::Status::RuntimeError:
        break;
    }
    throw BuildError(r.errorNumber, r.errorDescription, {r.errorFile, r.errorLine, r.errorCause, page});
}

// The places of "<<" in the text, or nothing when it may hold an escaped tag bracket ("&lt;",
// "&gt;", "%3C", "%3E" in any case) that a merge would turn back. One pass over the text.
std::optional<std::vector<qsizetype>> openersIfNoEscapes(QStringView t)
{
    if (hasBracketEntity(t))
        return std::nullopt;
    std::vector<qsizetype> openers;
    for (qsizetype p = indexOfOpener(t, 0); p >= 0; p = indexOfOpener(t, p + 2))
        openers.push_back(p);
    return openers;
}

// The second merge of a first-merge text whose only tag is "<<1-elenco>>" (no other "<<", no
// escaped bracket) with an article list that holds neither: the passes would do nothing but put
// the list in place of the tag, so that is done here directly. Otherwise nothing.
std::optional<QString> fastSecondMerge(const QString& first, const QString& elenco)
{
    static const QString tag = QStringLiteral("<<1-elenco>>");
    constexpr qsizetype kMaxPage = qsizetype(32) * 1024 * 1024;
    const auto inList = openersIfNoEscapes(elenco);
    if (!inList || !inList->empty())
        return std::nullopt;
    const auto openers = openersIfNoEscapes(first);
    if (!openers)
        return std::nullopt;
    QString out;
    out.reserve(first.size() + qsizetype(openers->size()) * elenco.size());
    qsizetype from = 0;
    for (const qsizetype at : *openers) {
        if (at < from || QStringView(first).mid(at, tag.size()) != tag)
            return std::nullopt;
        out += QStringView(first).mid(from, at - from);
        out += elenco;
        from = at + tag.size();
    }
    out += QStringView(first).mid(from);
    if (out == QLatin1String("###ERROR###") || out.size() > kMaxPage)
        return std::nullopt;
    return out;
}

// The menu and the drop-down of a department are long and the same on all its sub-pages. When a
// merge would leave such a value as it is (no "<<", no escaped bracket), the page row holds a
// short marker in its place while the pages are merged, and the value goes in afterwards.
struct Deferred {
    QString marker;
    QString value;
};

const QString& menuMarker(int i)
{
    static const QString markers[] = {QString(QChar(0xE000)) + QLatin1Char('1') + QChar(0xE001),
                                      QString(QChar(0xE000)) + QLatin1Char('2') + QChar(0xE001)};
    return markers[i];
}

// The value to write into the page row: the marker when the value can wait.
QString deferrable(const QString& value, int i, std::vector<Deferred>& deferred)
{
    const auto openers = openersIfNoEscapes(value);
    if (!openers || !openers->empty() || value == QLatin1String("###ERROR###"))
        return value;
    deferred.push_back({menuMarker(i), value});
    return menuMarker(i);
}

// text with the markers replaced by their values. With check, nothing when a "<<" or an escaped
// bracket could stand across the edge of a value put in (a merge would then read it as a tag).
std::optional<QString> restore(const QString& text, const std::vector<Deferred>& deferred, bool check)
{
    if (deferred.empty())
        return text;
    // The markers in the short text, in order of place.
    std::vector<std::pair<qsizetype, const Deferred*>> places;
    const QChar lead = deferred.front().marker.at(0);
    for (qsizetype at = text.indexOf(lead); at >= 0; at = text.indexOf(lead, at + 1))
        for (const Deferred& d : deferred)
            if (QStringView(text).mid(at, d.marker.size()) == d.marker) {
                places.emplace_back(at, &d);
                break;
            }
    qsizetype size = text.size();
    for (const auto& [at, d] : places)
        size += d->value.size() - d->marker.size();
    QString out;
    out.reserve(size);
    std::vector<qsizetype> edges;
    qsizetype from = 0;
    for (const auto& [at, d] : places) {
        out += QStringView(text).mid(from, at - from);
        edges.push_back(out.size());
        out += d->value;
        edges.push_back(out.size());
        from = at + d->marker.size();
    }
    out += QStringView(text).mid(from);
    if (check) {
        for (const qsizetype e : edges) {
            const qsizetype lo = std::max<qsizetype>(0, e - 4);
            const auto near = openersIfNoEscapes(QStringView(out).mid(lo, e + 4 - lo));
            if (!near || !near->empty())
                return std::nullopt;
        }
    }
    return out;
}

// What the second merges of a department's sub-pages read: the list, the deferred values and
// the page row as the build's thread left them. Shared by the sub-pages; never changed.
struct SecondMerge {
    QString elenco;
    std::vector<Deferred> deferred;
    PageTable row;
    QStringList articleColumns;
    const TagTable* lingua = nullptr;
    const TagTable* personal = nullptr;
    MergeSettings settings;
    text::Encoding encoding = text::Encoding::Utf8;  // of the pages written
};

// The characters [from, to) of the text the pieces make together.
QString charsOf(const std::vector<QStringView>& pieces, qsizetype from, qsizetype to)
{
    QString out;
    qsizetype at = 0;
    for (const QStringView piece : pieces) {
        const qsizetype lo = std::max(from, at), hi = std::min(to, at + piece.size());
        if (lo < hi)
            out += piece.mid(lo - at, hi - lo);
        at += piece.size();
        if (at >= to)
            break;
    }
    return out;
}

// The page fastSecondMerge and restore (with its check) would make, in UTF-8 at once from its
// pieces (the first merge's text, the list, the menus): a page of some 130 KB is then neither
// put together twice as a text nor encoded from one. Nothing where those two would not give the
// page (the full way decides then), or where a marker could stand across a list's edge; tooLong
// set when the page would exceed its limit.
std::optional<QByteArray> directPage(const SecondMerge& s, const QString& first, bool& tooLong)
{
    static const QString tag = QStringLiteral("<<1-elenco>>");
    const auto inList = openersIfNoEscapes(s.elenco);
    if (!inList || !inList->empty())
        return std::nullopt;
    const auto openers = openersIfNoEscapes(first);
    if (!openers)
        return std::nullopt;
    const QChar lead = s.deferred.empty() ? QChar() : s.deferred.front().marker.at(0);
    if (!s.deferred.empty() && s.elenco.contains(lead))
        return std::nullopt;
    // The first merge's parts between the list's tags; the list goes between every two.
    std::vector<QStringView> parts;
    qsizetype from = 0, size = 0;
    for (const qsizetype at : *openers) {
        if (at < from || QStringView(first).mid(at, tag.size()) != tag)
            return std::nullopt;
        parts.push_back(QStringView(first).mid(from, at - from));
        from = at + tag.size();
    }
    parts.push_back(QStringView(first).mid(from));
    for (const QStringView part : parts)
        size += part.size();
    size += qsizetype(parts.size() - 1) * s.elenco.size();
    if (size == qsizetype(sizeof("###ERROR###") - 1) || size > kMaxPageText)
        return std::nullopt;

    // Each part cut at its markers, the menus put in their places, the edges of every menu kept.
    std::vector<QStringView> pieces;
    std::vector<qsizetype> edges;
    qsizetype place = 0;
    const auto put = [&](QStringView v) {
        if (!v.isEmpty())
            pieces.push_back(v);
        place += v.size();
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            put(s.elenco);
        const QStringView part = parts[i];
        qsizetype done = 0;
        const qsizetype firstLead = s.deferred.empty() ? -1 : part.indexOf(lead);
        for (qsizetype at = firstLead; at >= 0; at = part.indexOf(lead, at + 1)) {
            // A marker running on into the list would be found only in the whole text.
            if (i + 1 < parts.size() && at + 3 > part.size())
                return std::nullopt;
            for (const Deferred& d : s.deferred)
                if (part.mid(at, d.marker.size()) == d.marker) {
                    put(part.mid(done, at - done));
                    edges.push_back(place);
                    put(d.value);
                    edges.push_back(place);
                    done = at + d.marker.size();
                    break;
                }
        }
        put(part.mid(done));
    }
    for (const qsizetype e : edges) {
        const qsizetype lo = std::max<qsizetype>(0, e - 4);
        const auto near = openersIfNoEscapes(charsOf(pieces, lo, e + 4));
        if (!near || !near->empty())
            return std::nullopt;
    }
    if (place > kMaxPageText) {
        tooLong = true;
        return std::nullopt;
    }
    return utf8Of(pieces, 2);
}

// A thread's own template processor over its own copy of the page row, for the second merges
// that cannot be done directly.
struct OwnProcessor : PageWriter::ThreadState {
    explicit OwnProcessor(const SecondMerge& s)
        : scratch{s.row, PageTable(s.articleColumns)},
          processor(scratch, *s.lingua, *s.personal, s.settings)
    {
    }
    ScratchPages scratch;
    TemplateProcessor processor;
};

// The second merge of a sub-page from its first merge, on whichever thread makes the page.
MergeResult secondMerge(const SecondMerge& s, const QString& first, const QString& name,
                        std::unique_ptr<PageWriter::ThreadState>& own)
{
    // The menus put in afterwards count towards the page's limit as the merges' own texts do.
    const auto tooLong = [] {
        MergeResult r;
        r.status = MergeResult::Status::RuntimeError;
        r.errorNumber = kErrTextTooLong;
        r.errorDescription = QStringLiteral("Spazio stringa esaurito");
        return r;
    };
    if (s.encoding == text::Encoding::Utf8) {
        bool overLimit = false;
        if (auto bytes = directPage(s, first, overLimit)) {
            MergeResult r;
            r.utf8 = std::move(*bytes);
            return r;
        }
        if (overLimit)
            return tooLong();
    }
    auto page = fastSecondMerge(first, s.elenco);
    if (page)
        page = restore(*page, s.deferred, true);
    if (page) {
        if (page->size() > kMaxPageText)
            return tooLong();
        MergeResult r;
        r.text = std::move(*page);
        return r;
    }
    if (!own)
        own = std::make_unique<OwnProcessor>(s);
    auto& mine = static_cast<OwnProcessor&>(*own);
    mine.scratch.categoria = s.row;
    const QString whole = *restore(first, s.deferred, false);
    if (whole.size() > kMaxPageText)
        return tooLong();
    return mine.processor.merge(whole, name, 0);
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

std::optional<QString> visibleSet(BuildContext& ctx, int row, std::vector<char>* rows,
                                  const std::function<bool()>& cancelPoint)
{
    const auto cancelled = [&] { return cancelPoint ? cancelPoint() : ctx.cancelPoint(); };
    const DepartmentSnapshot& deps = ctx.departments;
    const Record& dep = deps.at(row);
    const QString id = dep.text(QStringLiteral("ID"));
    // A genitore that names no department is the root, as the opening shows it.
    QString parent = dep.text(QStringLiteral("genitore"));
    if (!dep.isNull(QStringLiteral("genitore")) && parent != kRoot && deps.find(parent) < 0)
        parent = kRoot;
    const int levels = ctx.settings.livelliAperti;

    QString visibili;
    QSet<QString> seen;
    if (rows)
        rows->assign(std::size_t(deps.size()), 0);
    const auto add = [&](int r) {
        const QString rid = deps.at(r).text(QStringLiteral("ID"));
        if (seen.contains(rid))
            return false;
        visibili += QLatin1Char('#') + rid;
        seen.insert(rid);
        if (rows)
            (*rows)[std::size_t(r)] = 1;
        return true;
    };
    // The rows whose genitore is the department or its parent (a Null genitore matches nothing),
    // and those of the levels below L: a leading run of the snapshot, which is ordered by level.
    // Each row is one row of the query, after which the run may be cancelled.
    for (const QString& key : {id, parent}) {
        for (int i : deps.children(key))
            if (!deps.at(i).isNull(QStringLiteral("genitore")) && add(i) && cancelled())
                return std::nullopt;
    }
    for (int i = 0; i < deps.size(); ++i) {
        const Record& r = deps.at(i);
        if (r.isNull(QStringLiteral("livello")))
            continue;
        if (r.number(QStringLiteral("livello")) >= levels)
            break;
        if (add(i) && cancelled())
            return std::nullopt;
    }
    QString k = parent;
    for (int steps = 0; k != kRoot; ++steps) {
        const int a = deps.find(k);
        if (a < 0)
            break;  // an ancestor whose genitore names no department stands under the root
        if (steps > deps.size())
            break;  // a loop of parents
        add(a);
        if (cancelled())
            return std::nullopt;
        k = deps.at(a).text(QStringLiteral("genitore"));
    }
    return visibili + QLatin1Char('#');
}

namespace {

// What a department's pages take from the catalogue and the department tree alone: its articles,
// its menus and the texts of its path. With more than one thread they are made on two threads of
// their own (the articles on one, the path texts and menus on the other), a few departments ahead
// of the rows (nothing else reads the catalogue or the menus while the departments are made):
// the cancel points of the visible set are counted there and passed by the build's thread when
// it comes to the menus, and a failure is raised where a one-thread build meets it. With one
// thread they are made when the rows come to them.
struct DepartmentInputs {
    std::exception_ptr readError;  // of the path texts or the read, raised when taken
    int count = 0;                 // of the articles
    // The articles are not read when the department can be carried over from the last build
    // (see DepartmentsAhead::readArticles).
    bool articlesRead = true;
    std::vector<Record> articles;
    Fingerprint articlesDigest, menusDigest;
    // Everything the department's rows are made from, its articles apart, when they may be
    // carried over.
    std::optional<Fingerprint> pageInputs;
    QString path, sub;
    int cancelPoints = 0;          // passed by the visible set before it ended or failed
    std::exception_ptr menuError;  // raised after those cancel points
    QString menu, dropDown;
    std::vector<Deferred> deferred;
    QString menuValue, dropDownValue;  // what the page row holds: the value or its marker
    bool valuesMade = false;           // menuValue and dropDownValue

    // The page row's values of the menus; made when the rows are, unless made ahead.
    void makeValues()
    {
        if (std::exchange(valuesMade, true))
            return;
        menuValue = deferrable(menu, 0, deferred);
        dropDownValue = deferrable(dropDown, 1, deferred);
    }
};

class DepartmentsAhead {
public:
    // What the rows of department row d are made from besides its articles, from the menus and
    // path texts in in; nothing when they may not be carried over. Called on any thread.
    using PageInputs = std::function<std::optional<Fingerprint>(int d, const DepartmentInputs& in)>;

    DepartmentsAhead(BuildContext& ctx, bool ahead, PageInputs pageInputs)
        : ctx_(ctx), ahead_(ahead), pageInputs_(std::move(pageInputs)), source_(ctx)
    {
        if (!ahead_)
            return;
        reader_ = std::thread([this] { readAll(); });
        menuMaker_ = std::thread([this] { makeAllMenus(); });
    }
    ~DepartmentsAhead()
    {
        if (!ahead_)
            return;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        room_.notify_all();
        ready_.notify_all();
        reader_.join();
        menuMaker_.join();
    }
    DepartmentsAhead(const DepartmentsAhead&) = delete;
    DepartmentsAhead& operator=(const DepartmentsAhead&) = delete;

    // The menus of department row d, taken before: passes the visible set's cancel points and
    // raises its failure. False when cancelled.
    bool menus(int d, DepartmentInputs& in)
    {
        if (!ahead_)
            return makeMenus(d, in, false);
        for (int i = 0; i < in.cancelPoints; ++i)
            if (ctx_.cancelPoint())
                return false;
        if (in.menuError)
            std::rethrow_exception(in.menuError);
        return true;
    }

    // Reads the articles of department row d when they were left unread (a department that
    // could not be carried over after all).
    void readArticles(int d, DepartmentInputs& in)
    {
        if (in.articlesRead)
            return;
        std::lock_guard lock(catalogue_);
        if (!again_)
            again_.emplace(ctx_);
        in.count = again_->read(id(d), in.articles);
        in.articlesRead = true;
    }

    // Gives back what a department's rows took: it is freed on the thread that made it, so
    // that the two threads do not wait on each other's memory.
    void done(DepartmentInputs&& in)
    {
        if (!ahead_)
            return;
        std::lock_guard lock(mutex_);
        used_.push_back(std::move(in.articles));
    }

    // The path texts and the articles of department row d (with one thread, read now); rows
    // are taken in snapshot order.
    DepartmentInputs take(int d)
    {
        if (!ahead_)
            return make(d);
        std::unique_lock lock(mutex_);
        wanted_ = d;
        if (makersWaiting_ > 0)
            room_.notify_all();
        ready_.wait(lock, [&] { return read_.count(d) != 0 && menus_.count(d) != 0; });
        DepartmentInputs in = std::move(menus_[d]);
        Read& read = read_[d];
        in.articles = std::move(read.articles);
        in.articlesDigest = read.digest;
        in.count = read.count;
        in.articlesRead = read.articlesRead;
        // The path texts come first, as with one thread.
        if (!in.readError)
            in.readError = read.error;
        read_.erase(d);
        menus_.erase(d);
        return in;
    }

private:
    // At most this many departments are held made ahead of the one the rows are at.
    static constexpr int kAhead = 4;

    struct Read {
        std::vector<Record> articles;
        int count = 0;
        bool articlesRead = true;
        Fingerprint digest;
        std::exception_ptr error;
    };

    // The path texts and the articles, with one thread.
    DepartmentInputs make(int d)
    {
        DepartmentInputs in;
        makePath(d, in);
        in.count = source_.read(id(d), in.articles);
        if (const auto digested = digestOf(d))
            in.articlesDigest = digested->digest;
        return in;
    }

    // The digest of department row d's articles, when the run keeps them.
    std::optional<ArticleDigests::Digested> digestOf(int d)
    {
        if (!ctx_.articleDigests)
            return std::nullopt;
        return ctx_.articleDigests->get(id(d), *ctx_.db);
    }

    QString id(int d) const { return ctx_.departments.at(d).text(QStringLiteral("ID")); }

    void makePath(int d, DepartmentInputs& in)
    {
        if (!ctx_.settings.percRep)
            return;
        in.path = MakePercorsoTitolo(ctx_, id(d));
        in.sub = MakeSottoreparti(ctx_, id(d));
    }

    // The visible set and the menus; counted: the cancel points are counted, not passed, and a
    // failure is kept. False when cancelled.
    bool makeMenus(int d, DepartmentInputs& in, bool counted)
    {
        std::vector<char> visible;
        if (!visibleSet(ctx_, d, &visible, counted ? std::function<bool()>([&in] {
                            ++in.cancelPoints;
                            return false;
                        })
                                                   : std::function<bool()>()))
            return false;
        QString options;
        departmentMenu(ctx_, d, visible, in.menu, options);
        in.dropDown = QStringLiteral("<form name=\"bvReparti\">\r\n"
                                     "<select name=\"bvRepartiMenu\" onChange=\"RepGoTo()\">\r\n")
                      + options + QStringLiteral("</select>\r\n</form>");
        if (ctx_.fingerprints) {
            in.menusDigest = Digest().add(in.menu).add(in.dropDown).result();
            in.pageInputs = pageInputs_(d, in);
        }
        // The values are scanned ahead only for a department the last build did not make from
        // the same inputs: the others are mostly carried over, and their rows never made.
        const PageFingerprints::Department* last = previous(d);
        if (!last || !in.pageInputs || last->pageInputs != *in.pageInputs)
            in.makeValues();
        return true;
    }

    // What the last build stored for department row d, when the run keeps fingerprints.
    const PageFingerprints::Department* previous(int d) const
    {
        return ctx_.fingerprints ? ctx_.fingerprints->previousDepartment(ctx_.sitePath(
                                       PageFile(ctx_.departments.at(d).text(QStringLiteral("pagina")), 1, ctx_.lang.suffix)))
                                 : nullptr;
    }

    // Waits until department row d may be made; false when the rows are over.
    bool turn(int d, std::vector<std::vector<Record>>* used = nullptr)
    {
        std::unique_lock lock(mutex_);
        ++makersWaiting_;
        room_.wait(lock, [&] { return quit_ || d <= wanted_ + kAhead; });
        --makersWaiting_;
        if (used)
            used->swap(used_);
        return !quit_;
    }

    template <typename Map, typename Value>
    void put(Map& map, int d, Value&& value)
    {
        {
            std::lock_guard lock(mutex_);
            map[d] = std::forward<Value>(value);
        }
        ready_.notify_all();
    }

    // The articles, on a thread of their own: the catalogue's connection is used by nothing
    // else while the departments are made.
    void readAll()
    {
        for (int d = 0; d < ctx_.departments.size(); ++d) {
            std::vector<std::vector<Record>> used;
            const bool go = turn(d, &used);
            used.clear();
            if (!go)
                return;
            // A department whose rows were last made from the same inputs, articles apart, may
            // be carried over if its articles did not change either: their digest is compared,
            // and they are read when it changed. Only a department the last build made waits
            // for its other inputs (the menus); the others are read at once.
            const PageFingerprints::Department* last = previous(d);
            std::optional<Fingerprint> pageInputs;
            if (last) {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return quit_ || menus_.count(d) != 0; });
                if (quit_)
                    return;
                pageInputs = menus_[d].pageInputs;
            }
            const bool digestOnly = last && pageInputs && last->pageInputs == *pageInputs;
            Read read;
            try {
                std::lock_guard lock(catalogue_);
                if (!digestOnly)
                    read.count = source_.read(id(d), read.articles);
                if (const auto digested = digestOf(d)) {
                    read.digest = digested->digest;
                    if (digestOnly) {
                        read.count = digested->count;
                        read.articlesRead = digested->digest != last->articles;
                    }
                }
                if (digestOnly && read.articlesRead)
                    read.count = source_.read(id(d), read.articles);
            } catch (...) {
                read.error = std::current_exception();
            }
            put(read_, d, std::move(read));
        }
    }

    // The path texts and the menus, on another (the menus' cache is used by nothing else).
    void makeAllMenus()
    {
        for (int d = 0; d < ctx_.departments.size(); ++d) {
            if (!turn(d))
                return;
            DepartmentInputs in;
            try {
                makePath(d, in);
            } catch (...) {
                in.readError = std::current_exception();
            }
            if (!in.readError) {
                try {
                    makeMenus(d, in, true);
                } catch (...) {
                    in.menuError = std::current_exception();
                }
            }
            put(menus_, d, std::move(in));
        }
    }

    BuildContext& ctx_;
    const bool ahead_;
    PageInputs pageInputs_;
    ArticleSource source_;
    std::optional<ArticleSource> again_;  // the build thread's, for readArticles
    std::mutex catalogue_;                // held while the catalogue is read
    std::thread reader_, menuMaker_;
    std::mutex mutex_;
    // The makers wait for room ahead of the rows, the rows and the reader for what is made.
    std::condition_variable room_, ready_;
    int makersWaiting_ = 0;
    std::map<int, Read> read_;
    std::map<int, DepartmentInputs> menus_;
    std::vector<std::vector<Record>> used_;
    int wanted_ = 0;
    bool quit_ = false;
};

// What the rows of every department of the language share besides their department and
// articles, when a department's rows may be carried over from the last build: the article
// inputs, the shop-wide row values and the language links.
std::optional<Fingerprint> languageRows(BuildContext& ctx, LanguageSteps& steps)
{
    Digest d;
    if (!ctx.fingerprints || !steps.digestArticleInputs(ctx, d))
        return std::nullopt;
    digestDepartmentRowValues(ctx, d);
    d.add(ctx.lang.suffix).add(std::uint64_t(ctx.state.NumLingue));
    for (int i = 1; i <= 4; ++i) {
        if (i <= ctx.state.NumLingue && i != ctx.lang.number)
            d.add(CreaTagLingua(QStringLiteral("p.htm"), i, ctx.state.NomiLingue[std::size_t(i)],
                                ctx.languagesFolder, *ctx.pictures));
        else
            d.add(std::uint64_t(0));
    }
    return d.result();
}

// A department whose rows and pages are as the last build left them: its pages are neither made
// nor written, its search records are copied from the last search data file and its home-list
// and shop-window entries are taken from the store; the cancel points, the progress and the
// upload list go as when it is made.
struct Carried {
    PageFingerprints::Department department;
    std::vector<PageFingerprints::Stored> pages;
};

std::optional<Carried> carryOver(BuildContext& ctx, LanguageSteps& steps, const Fingerprint& pageInputs,
                                 const Fingerprint& articles, const QString& pagina, int p)
{
    PageFingerprints& store = *ctx.fingerprints;
    auto department = store.department(ctx.sitePath(PageFile(pagina, 1, ctx.lang.suffix)));
    if (!department || department->pageInputs != pageInputs || department->articles != articles
        || department->pages != p)
        return std::nullopt;
    Carried c;
    for (int k = 1; k <= p; ++k) {
        auto page = store.current(ctx.sitePath(PageFile(pagina, k, ctx.lang.suffix)));
        if (!page)
            return std::nullopt;
        c.pages.push_back(*page);
    }
    const qint64 from = steps.searchDataPosition(ctx);
    const qint64 pricesFrom = steps.orderPricesPosition(ctx);
    if (!steps.copyDepartmentData(ctx, department->searchFrom, department->searchSize, department->pricesFrom,
                                  department->pricesSize))
        return std::nullopt;
    c.department = std::move(*department);
    c.department.searchFrom = from;
    c.department.pricesFrom = pricesFrom;
    return c;
}

// The page models of the language's departments, by name; a missing one is reported at the first
// department that uses it. language: the language's digest.
QHash<QString, std::optional<Model>> readModels(const BuildContext& ctx, const Fingerprint& language)
{
    QHash<QString, std::optional<Model>> models;
    for (int d = 0; d < ctx.departments.size(); ++d) {
        const QString name = pageModel(ctx.departments.at(d).value(QStringLiteral("template")));
        if (models.contains(name))
            continue;
        const QString path = fs::findPath(ctx.poolFolder, name);
        const auto file = path.isEmpty() ? std::nullopt : fs::readRegularText(path);
        if (!file) {
            models.insert(name, std::nullopt);
            continue;
        }
        Model model{file->text, file->encoding, {}};
        if (ctx.fingerprints)
            model.digest = modelFingerprint(language, ctx.poolPath(name), model.text, model.encoding);
        models.insert(name, model);
    }
    return models;
}

// One department's pages as they are made: what its rows are made from and where they go.
struct DepartmentMaking {
    DepartmentMaking(const Record& d, const QString& model) : dep(d), modelName(model) {}

    const Record& dep;
    const QString modelName;
    QString pagina;
    QString articleList;
    DepartmentInputs in;
    int n = 0;  // articles
    int m = 0;  // articles per sub-page
    int p = 0;  // sub-pages
    QString titolo, note, descrizione;
    std::optional<Model> model;
    // When its rows and pages are as the last build left them.
    std::optional<Carried> carried;
    // Where the department's search records, price lines and list entries begin, to be stored.
    qint64 searchFrom = 0, pricesFrom = 0;
    qsizetype homeFrom = 0, shopFrom = 0;
    // Every article with the sub-page it goes on, for the values made ahead; kept until the
    // department's last row.
    std::vector<DepartmentPage> places;
    QStringList paths, firstMerges;  // of the sub-pages
    int next = 0;                    // the next article to go on a sub-page
};

// The department pages of a language, one department after the other.
class LanguageDepartments {
public:
    LanguageDepartments(BuildContext& ctx, LanguageSteps& steps, PageWriter& writer)
        : ctx_(ctx),
          steps_(steps),
          writer_(writer),
          models_(readModels(ctx, ctx.fingerprints ? languageFingerprint(ctx) : Fingerprint())),
          anyList_(ctx.settings.elencoFoto || ctx.settings.elencoCodice || ctx.settings.elencoTitolo),
          page_(ctx.scratch->categoria),
          rows_(languageRows(ctx, steps)),
          carrying_(carrying(ctx, steps, rows_)),
          ahead_(ctx, ctx.threads > 1,
                 [this](int d, const DepartmentInputs& in) { return pageInputs(d, in); })
    {
    }

    StepResult makeAll()
    {
        for (int d = 0; d < ctx_.departments.size(); ++d) {
            const StepResult made = make(d);
            if (made != StepResult::Done)
                return made;
        }
        return StepResult::Done;
    }

private:
    // The departments' search records and price lines can be copied only from the files the last
    // build left.
    static bool carrying(BuildContext& ctx, LanguageSteps& steps, const std::optional<Fingerprint>& rows)
    {
        const QString pricesOld = rows ? steps.orderPricesOldPath(ctx) : QString();
        return rows && ctx.fingerprints->fileCurrent(steps.searchDataOldPath(ctx))
               && (pricesOld.isEmpty() || ctx.fingerprints->fileCurrent(pricesOld));
    }

    // What the rows of department row d are made from besides its articles; called on any thread.
    std::optional<Fingerprint> pageInputs(int d, const DepartmentInputs& in) const
    {
        if (!rows_)
            return std::nullopt;
        const Record& dep = ctx_.departments.at(d);
        const QString name = pageModel(dep.value(QStringLiteral("template")));
        const std::optional<Model> model = models_.value(name);
        if (!model)
            return std::nullopt;
        return Digest()
            .add(*rows_)
            .add(DepartmentFingerprints::common(model->digest, in.menusDigest))
            .addValues(dep.values())
            .add(in.path + dep.text(QStringLiteral("titolo")) + in.sub)
            .result();
    }

    StepResult make(int d)
    {
        const Record& dep = ctx_.departments.at(d);
        DepartmentMaking one(dep, pageModel(dep.value(QStringLiteral("template"))));
        if (ctx_.cancelPoint())
            return StepResult::Cancelled;
        const StepResult opened = open(d, one);
        if (opened != StepResult::Done)
            return opened;
        // A sub-page whose inputs are those of its page on disk is neither merged nor written.
        DepartmentFingerprints fingerprints(ctx_.fingerprints, one.model->digest, one.in.menusDigest);
        placeArticles(d, one);
        const StepResult rows = makeRows(one, fingerprints);
        if (rows != StepResult::Done)
            return rows;
        const std::optional<PageFingerprints::Department> made = madeDepartment(one);
        const StepResult written = writePages(one, fingerprints);
        if (written != StepResult::Done)
            return written;
        if (made)
            ctx_.fingerprints->record(one.paths.first(), *made);
        ctx_.departmentDone();
        ahead_.done(std::move(one.in));
        return StepResult::Done;
    }

    // The department's inputs, its count of sub-pages, its menus and its page model.
    StepResult open(int d, DepartmentMaking& one)
    {
        const Record& dep = one.dep;
        one.pagina = dep.text(QStringLiteral("pagina"));
        one.in = ahead_.take(d);
        if (one.in.readError)
            std::rethrow_exception(one.in.readError);
        one.n = one.in.count;
        one.m = dep.isNull(QStringLiteral("maxarticoli")) ? 0 : int(dep.number(QStringLiteral("maxarticoli")));
        if (one.m < 1)
            one.m = 200;
        one.p = subPageCount(one.n, one.m);

        if (!ahead_.menus(d, one.in))
            return StepResult::Cancelled;
        one.titolo = one.in.path + dep.text(QStringLiteral("titolo")) + one.in.sub;

        one.model = models_.value(one.modelName);
        if (!one.model) {
            ctx_.messaggi.warning(missingPageMessage(ctx_, one.modelName));
            return StepResult::MergeFailed;
        }
        return StepResult::Done;
    }

    // Whether the department is carried over, and otherwise the sub-page of every article.
    void placeArticles(int d, DepartmentMaking& one)
    {
        const std::optional<Fingerprint>& inputs = one.in.pageInputs;
        one.carried = carrying_ && inputs
                          ? carryOver(ctx_, steps_, *inputs, one.in.articlesDigest, one.pagina, one.p)
                          : std::nullopt;
        if (!one.carried)
            ahead_.readArticles(d, one.in);
        one.searchFrom = inputs && !one.carried ? steps_.searchDataPosition(ctx_) : 0;
        one.pricesFrom = inputs && !one.carried ? steps_.orderPricesPosition(ctx_) : 0;
        one.homeFrom = ctx_.lang.homeList.size();
        one.shopFrom = ctx_.lang.shopWindowItems.size();

        if (!one.carried) {
            one.places.reserve(std::size_t(one.n));
            QString pageFile, pageAddress;
            for (int i = 0; i < one.n; ++i) {
                if (i % one.m == 0) {
                    pageFile = PageFile(one.pagina, i / one.m + 1, ctx_.lang.suffix);
                    pageAddress = ctx_.settings.urlSito + QLatin1Char('/') + store::webPathSegment(pageFile);
                }
                one.places.push_back(
                    DepartmentPage{one.dep, pageFile, pageAddress, one.m, i % one.m + 1, one.articleList});
            }
        }
        static const std::vector<Record> none;
        steps_.prepareArticles(ctx_, one.places, one.carried ? none : one.in.articles);

        one.note = CampoHTML(one.dep.value(QStringLiteral("note")));
        one.descrizione = CampoHTML(one.dep.value(QStringLiteral("descrizione")));
        if (!one.carried)
            one.in.makeValues();
    }

    // The first merge of the sub-page whose inputs are in the scratch tables.
    StepResult firstMerge(const DepartmentMaking& one, QString& first, const QString& target)
    {
        const MergeResult r = ctx_.processor->merge(one.model->text, ctx_.poolPath(one.modelName), -1,
                                                    TemplateProcessor::Reuse::Keep);
        // A failure of a page before this one comes first, as with one thread.
        if (!r.ok()) {
            const StepResult before = writer_.finish();
            if (before != StepResult::Done)
                return before;
        }
        const auto text = merged(ctx_, r, target);
        if (!text)
            return StepResult::MergeFailed;
        first = *text;
        return StepResult::Done;
    }

    // The rows of every sub-page, each merged a first time (or put off) and entered in the
    // upload list.
    StepResult makeRows(DepartmentMaking& one, DepartmentFingerprints& fingerprints)
    {
        for (int k = 1; k <= one.p; ++k) {
            if (ctx_.cancelPoint())
                return StepResult::Cancelled;
            QString nav;
            if (!navigationLine(ctx_, one.pagina, k, one.p, nav))
                return StepResult::Cancelled;
            const QString pageFile = PageFile(one.pagina, k, ctx_.lang.suffix);
            const QString target = ctx_.sitePath(pageFile);
            one.paths << target;
            one.firstMerges << QString();
            if (one.carried) {
                const StepResult passed = passCarriedArticles(one);
                if (passed != StepResult::Done)
                    return passed;
                const StepResult added = writer_.addEntry(NoASPQuery(target));
                if (added != StepResult::Done)
                    return added;
                continue;
            }
            const int row = pageRow(one, pageFile, nav);
            const StepResult articles = articleRows(one, pageFile);
            if (articles != StepResult::Done)
                return articles;

            completeDepartmentRow(ctx_, row);
            // The first merge stays in memory until the department's list is known.
            if (!fingerprints.putOff(target, *ctx_.scratch)) {
                const StepResult made = firstMerge(one, one.firstMerges.back(), target);
                if (made != StepResult::Done)
                    return made;
            }
            const StepResult added = writer_.addEntry(NoASPQuery(target));
            if (added != StepResult::Done)
                return added;
        }
        return StepResult::Done;
    }

    // The articles of a carried sub-page, counted as if made.
    StepResult passCarriedArticles(DepartmentMaking& one)
    {
        for (int j = 1; one.next < one.n && j <= one.m; ++j, ++one.next) {
            if (ctx_.cancelPoint())
                return StepResult::Cancelled;
            ctx_.articleDone();
        }
        return StepResult::Done;
    }

    // The page row of a sub-page, its articles apart.
    int pageRow(const DepartmentMaking& one, const QString& pageFile, const QString& nav)
    {
        const Record& dep = one.dep;
        page_.clear();
        const int row = page_.addRow();
        setPageValue(ctx_, row, QStringLiteral("sottopagine"), nav);
        setPageValue(ctx_, row, QStringLiteral("titolo"), one.titolo);
        setPageValue(ctx_, row, QStringLiteral("note"), one.note);
        setPageValue(ctx_, row, QStringLiteral("descrizione"), one.descrizione);
        for (int i = 1; i <= 4; ++i) {
            QString link;
            if (i <= ctx_.state.NumLingue && i != ctx_.lang.number)
                link = CreaTagLingua(pageFile, i, ctx_.state.NomiLingue[std::size_t(i)], ctx_.languagesFolder,
                                     *ctx_.pictures);
            setPageValue(ctx_, row, QStringLiteral("lingua%1").arg(i), link);
        }
        if (!dep.isNull(QStringLiteral("immagine0"))) {
            setPageValue(ctx_, row, QStringLiteral("immagine"),
                         dep.text(QStringLiteral("immagine0")).isEmpty() ? QString() : pictureTag(dep));
        }
        setPageValue(ctx_, row, QStringLiteral("reparti"), one.in.menuValue);
        setPageValue(ctx_, row, QStringLiteral("repartimenu"), one.in.dropDownValue);
        return row;
    }

    // The article rows of a sub-page.
    StepResult articleRows(DepartmentMaking& one, const QString& pageFile)
    {
        const QString pageAddress = ctx_.settings.urlSito + QLatin1Char('/') + store::webPathSegment(pageFile);
        ctx_.scratch->articoli.clear();
        for (int j = 1; one.next < one.n && j <= one.m; ++j, ++one.next) {
            if (ctx_.cancelPoint())
                return StepResult::Cancelled;
            DepartmentPage current{one.dep, pageFile, pageAddress, one.m, j, one.articleList};
            steps_.articleRow(ctx_, current, one.in.articles[std::size_t(one.next)]);
            ctx_.articleDone();
        }
        return StepResult::Done;
    }

    // What the store keeps of the department, when it keeps it: taken over from the last build
    // for a carried one, whose home-list and shop-window entries are added here.
    std::optional<PageFingerprints::Department> madeDepartment(const DepartmentMaking& one)
    {
        if (one.carried) {
            const PageFingerprints::Department& made = one.carried->department;
            ctx_.lang.homeList += made.homeList;
            ctx_.lang.shopWindowItems << made.shopWindowItems;
            return made;
        }
        if (!one.in.pageInputs)
            return std::nullopt;
        const qint64 searchTo = steps_.searchDataPosition(ctx_);
        const qint64 pricesTo = steps_.orderPricesPosition(ctx_);
        return PageFingerprints::Department{*one.in.pageInputs,
                                            one.in.articlesDigest,
                                            one.p,
                                            one.searchFrom,
                                            searchTo - one.searchFrom,
                                            one.pricesFrom,
                                            pricesTo - one.pricesFrom,
                                            ctx_.lang.homeList.mid(one.homeFrom),
                                            ctx_.lang.shopWindowItems.mid(one.shopFrom)};
    }

    // What the second merge of every sub-page takes, the department's list now known.
    std::shared_ptr<SecondMerge> secondMergeOf(DepartmentMaking& one)
    {
        const QString elenco = anyList_ ? one.articleList : QString();
        setPageValue(ctx_, page_.rowCount() - 1, QStringLiteral("elenco"), elenco);
        auto second = std::make_shared<SecondMerge>();
        second->elenco = elenco;
        second->deferred = std::move(one.in.deferred);
        second->row = page_;
        second->articleColumns = ctx_.scratch->articoli.columns();
        second->lingua = ctx_.lingua;
        second->personal = ctx_.personal;
        second->settings = ctx_.processor->settings();
        second->encoding = one.model->encoding;
        return second;
    }

    // Every sub-page merged a second time and written, unless carried over or current.
    StepResult writePages(DepartmentMaking& one, DepartmentFingerprints& fingerprints)
    {
        const std::shared_ptr<SecondMerge> second = one.carried ? nullptr : secondMergeOf(one);
        for (int k = 0; k < one.paths.size(); ++k) {
            if (ctx_.cancelPoint())
                return StepResult::Cancelled;
            if (one.carried) {
                ctx_.fingerprints->record(one.paths.at(k), one.carried->pages.at(std::size_t(k)));
                continue;
            }
            if (fingerprints.current(k, *ctx_.scratch))
                continue;
            if (fingerprints.wasPutOff(k)) {
                const StepResult made = fingerprints.mergeFirst(
                    k, *ctx_.scratch, [&] { return firstMerge(one, one.firstMerges[k], one.paths[k]); });
                if (made != StepResult::Done)
                    return made;
            }
            const StepResult written = writer_.write(
                one.paths.at(k),
                [second, first = one.firstMerges.at(k), name = one.paths.at(k) + QStringLiteral("_tmp")](
                    std::unique_ptr<PageWriter::ThreadState>& own) {
                    return secondMerge(*second, first, name, own);
                },
                one.model->encoding);
            if (written != StepResult::Done)
                return written;
        }
        return StepResult::Done;
    }

    BuildContext& ctx_;
    LanguageSteps& steps_;
    PageWriter& writer_;
    const QHash<QString, std::optional<Model>> models_;
    const bool anyList_;
    PageTable& page_;
    // What the rows of every department share, when they may be carried over.
    const std::optional<Fingerprint> rows_;
    const bool carrying_;
    // Last: its threads start when it is made, and read the members above.
    DepartmentsAhead ahead_;
};

StepResult departmentPages(BuildContext& ctx, LanguageSteps& steps, PageWriter& writer)
{
    LanguageDepartments departments(ctx, steps, writer);
    return departments.makeAll();
}

}  // namespace

StepResult buildDepartments(BuildContext& ctx, LanguageSteps& steps)
{
    PageWriter writer(ctx, ctx.threads);
    StepResult result;
    try {
        result = departmentPages(ctx, steps, writer);
    } catch (...) {
        // The pages before the failure are written, as a one-thread build writes them, unless
        // one of them fails first.
        const StepResult before = writer.finish();
        if (before != StepResult::Done)
            return before;
        throw;
    }
    if (result == StepResult::Cancelled)
        return writer.cancel();
    const StepResult before = writer.finish();
    return result == StepResult::Done ? before : result;
}

}  // namespace orv::generator
