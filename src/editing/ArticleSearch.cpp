#include "editing/ArticleSearch.h"

#include "editing/EditingState.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/text/Like.h"
#include "platform/text/Text.h"
#include "store/CatalogState.h"

#include <array>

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

    // Column names come from the fixed lists above; the text is bound.
    orv::db::Statement st(
        db, QStringLiteral("SELECT ID, catID, codice, %1, %2, %3 FROM articoli "
                           "WHERE %3 LIKE ? ESCAPE '\\' "
                           // A scan and a sort of the hits beat reading the rows in index order.
                           "ORDER BY +catID COLLATE NOCASE, ordinamento, ID")
                .arg(titolo, sottotitolo, column));
    st.bind({likeFilter(t)});
    QList<SearchHit> hits;
    while (st.next()) {
        if (!matcher.exact && !matcher.matches(st.value(5).toString()))
            continue;
        SearchHit h;
        h.id = st.value(0).toInt();
        h.catID = st.value(1).toString();
        h.codice = st.value(2).toString();
        h.titolo = st.value(3).toString();
        h.sottotitolo = st.value(4).toString();
        hits.append(std::move(h));
    }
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
