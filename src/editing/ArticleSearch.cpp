#include "editing/ArticleSearch.h"

#include "editing/EditingState.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/text/Like.h"
#include "platform/text/Text.h"
#include "store/CatalogState.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace orv::editing {

namespace {

struct FieldTag {
    SearchField field;
    const char16_t* tag;
};
constexpr std::array<FieldTag, 5> kFields{{
    {SearchField::Codice, u"codice"},
    {SearchField::Titolo, u"titolo"},
    {SearchField::Sottotitolo, u"sottotitolo"},
    {SearchField::Descrizione, u"descrizione"},
    {SearchField::Note, u"note"},
}};

const QString kSearchCharacters =
    QStringLiteral(" àèéìòù*?abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// The text as a pattern of the Like matcher: "*" and "?" stay wildcards, the characters that are
// pattern syntax there stand for themselves.
QString likeLiteral(const QString& text)
{
    QString p;
    p.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'[')
            p += QStringLiteral("[[]");
        else if (c == u'#')
            p += QStringLiteral("[#]");
        else
            p += c;
    }
    return p;
}

bool isWordCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

char16_t foldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

struct Matcher {
    bool exact = false;  // the SQL filter alone decides
    QString word;        // a whole word without wildcards, folded when asciiWord: found directly
    bool asciiWord = false;
    QStringList patterns;

    // Where word stands in value from `from` on, letter case ignored; -1 when nowhere.
    qsizetype find(const QString& value, qsizetype from) const
    {
        if (!asciiWord)
            return value.indexOf(word, from, Qt::CaseInsensitive);
        // An ASCII word can only meet ASCII letters: a plain scan folds them.
        const char16_t* v = reinterpret_cast<const char16_t*>(value.constData());
        const char16_t* w = reinterpret_cast<const char16_t*>(word.constData());
        const qsizetype n = value.size(), k = word.size();
        for (qsizetype i = from; i + k <= n; ++i) {
            if (foldAscii(v[i]) != w[0])
                continue;
            qsizetype j = 1;
            while (j < k && foldAscii(v[i + j]) == w[j])
                ++j;
            if (j == k)
                return i;
        }
        return -1;
    }

    bool matches(const QString& value) const
    {
        if (!word.isEmpty()) {
            // The same as the four patterns: an occurrence with a non-word character or the end
            // of the field on each side.
            for (qsizetype at = find(value, 0); at >= 0; at = find(value, at + 1)) {
                const qsizetype end = at + word.size();
                if ((at == 0 || !isWordCharacter(value[at - 1]))
                    && (end == value.size() || !isWordCharacter(value[end])))
                    return true;
            }
            return false;
        }
        for (const QString& p : patterns)
            if (orv::text::like(value, p, orv::text::LikeCase::Insensitive))
                return true;
        return false;
    }
};

Matcher matcherFor(const QString& text, bool wholeWord)
{
    Matcher m;
    const QString t = likeLiteral(text);
    if (!wholeWord) {
        // SQLite folds ASCII letters only: other letters are decided here.
        m.exact = isAscii(text);
        m.patterns << QStringLiteral("*") + t + QStringLiteral("*");
        return m;
    }
    if (!text.isEmpty() && !text.contains(u'*') && !text.contains(u'?')) {
        m.asciiWord = isAscii(text);
        m.word = m.asciiWord ? text.toLower() : text;
        return m;
    }
    const QString edge = QStringLiteral("[!a-zA-Z0-9]");
    m.patterns << QStringLiteral("*") + edge + t + edge + QStringLiteral("*")
               << t + edge + QStringLiteral("*") << QStringLiteral("*") + edge + t << t;
    return m;
}

}  // namespace

QString searchFieldTag(SearchField field)
{
    for (const FieldTag& f : kFields)
        if (f.field == field)
            return QString::fromUtf16(f.tag);
    return {};
}

std::optional<SearchField> searchFieldFromTag(const QString& tag)
{
    for (const FieldTag& f : kFields)
        if (tag == QStringView(f.tag))
            return f.field;
    return std::nullopt;
}

bool isSearchCharacter(QChar c)
{
    return kSearchCharacters.contains(c);
}

QString filterSearchText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (isSearchCharacter(c))
            out += c;
    return out;
}

QString likeFilter(const QString& text)
{
    QString p = QStringLiteral("%");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'*') {
            p += u'%';
        } else if (c == u'?') {
            p += u'_';
        } else if (c == u'%' || c == u'_' || c == u'\\') {
            p += u'\\';
            p += c;
        } else if (c.unicode() > 0x7F) {
            // Any one character: the letter's other case is not folded by the engine.
            p += u'_';
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        } else {
            p += c;
        }
    }
    p += u'%';
    return p;
}

QList<SearchHit> searchArticles(orv::db::Database& db, SearchField field, int language,
                                const QString& text, bool wholeWord)
{
    const QString table = QStringLiteral("articoli");
    const QString column = orv::db::physicalColumn(table, searchFieldTag(field), language);
    const QString titolo = orv::db::physicalColumn(table, QStringLiteral("titolo"), language);
    const QString sottotitolo =
        orv::db::physicalColumn(table, QStringLiteral("sottotitolo"), language);
    const QString t = orv::text::trimBlanks(text);
    const Matcher matcher = matcherFor(t, wholeWord);

    // A search reads every row of the table: the engine maps the file for it rather than copying
    // each page into its small cache.
    struct MappedScan {
        orv::db::Database& db;
        explicit MappedScan(orv::db::Database& d) : db(d)
        {
            try {
                db.query(QStringLiteral("PRAGMA mmap_size = 268435456"));
            } catch (const orv::db::Error&) {
            }
        }
        ~MappedScan()
        {
            try {
                db.query(QStringLiteral("PRAGMA mmap_size = 0"));
            } catch (const orv::db::Error&) {
            }
        }
    } mapped(db);

    // Column names come from the fixed lists above; the text is bound. The rows come in the
    // table's order and are sorted here once filtered: the engine's sorter would carry every
    // candidate's text along.
    orv::db::Statement st(db, QStringLiteral("SELECT ID, catID, ordinamento, codice, %1, %2, %3 "
                                             "FROM articoli WHERE %3 LIKE ? ESCAPE '\\'")
                                  .arg(titolo, sottotitolo, column));
    st.bind({likeFilter(t)});
    // Rows are sorted by small keys: the department key becomes its rank among the departments
    // found (catID with ASCII letters folded, as the key compares).
    struct Key {
        int department;
        qint64 order;
        qint32 id;
        qsizetype row;
    };
    QHash<QString, int> departmentIndex;
    QStringList departments;
    std::vector<Key> keys;
    QList<SearchHit> rows;
    while (st.next()) {
        if (!matcher.exact && !matcher.matches(st.value(6).toString()))
            continue;
        SearchHit h;
        h.id = st.value(0).toInt();
        h.catID = st.value(1).toString();
        auto it = departmentIndex.constFind(h.catID);
        if (it == departmentIndex.constEnd()) {
            it = departmentIndex.insert(h.catID, int(departments.size()));
            departments.append(h.catID);
        }
        const QVariant order = st.value(2);
        keys.push_back({it.value(),
                        order.isNull() ? std::numeric_limits<qint64>::min() : order.toLongLong(),
                        h.id, rows.size()});
        h.codice = st.value(3).toString();
        h.titolo = st.value(4).toString();
        h.sottotitolo = st.value(5).toString();
        rows.append(std::move(h));
    }
    std::vector<int> byName(size_t(departments.size()));
    for (size_t i = 0; i < byName.size(); ++i) {
        byName[i] = int(i);
        for (QChar& c : departments[qsizetype(i)])
            c = QChar(foldAscii(c.unicode()));
    }
    std::sort(byName.begin(), byName.end(), [&](int a, int b) {
        return QString::compare(departments[a], departments[b], Qt::CaseSensitive) < 0;
    });
    std::vector<int> rank(byName.size());
    for (size_t r = 0; r < byName.size(); ++r) {
        // Keys equal once folded share a rank.
        rank[size_t(byName[r])] =
            r > 0 && departments[byName[r]] == departments[byName[r - 1]] ? rank[size_t(byName[r - 1])]
                                                                          : int(r);
    }
    for (Key& k : keys)
        k.department = rank[size_t(k.department)];
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.department != b.department)
            return a.department < b.department;
        if (a.order != b.order)
            return a.order < b.order;
        return a.id < b.id;
    });
    QList<SearchHit> hits;
    hits.reserve(rows.size());
    for (const Key& k : keys)
        hits.append(std::move(rows[k.row]));
    return hits;
}

QList<SearchHit> searchArticles(const orv::store::CatalogState& state, SearchField field,
                                const QString& text, bool wholeWord)
{
    if (!state.dbCatalogo || !state.dbCatalogo->isOpen())
        return {};
    const int language = state.LinguaCorrente < 1 || state.LinguaCorrente > 4
                             ? 1
                             : int(state.LinguaCorrente);
    return searchArticles(*state.dbCatalogo, field, language, text, wholeWord);
}

std::optional<QString> moveCursorsToArticle(qint32 articleId)
{
    try {
        orv::db::Database& db = catalogue();
        const QVariant dept =
            db.scalar(QStringLiteral("SELECT catID FROM articoli WHERE ID=?"), {articleId});
        if (dept.isNull())
            return std::nullopt;
        const QString catID = dept.toString();
        // The department must still be there before anything moves.
        if (db.scalar(QStringLiteral("SELECT 1 FROM categorie WHERE ID=?"), {catID}).isNull())
            return std::nullopt;
        mostraSelezione(Selection{catID, qint64(articleId)}, false);
        return catID;
    } catch (const orv::db::Error&) {
        return std::nullopt;
    }
}

}  // namespace orv::editing
