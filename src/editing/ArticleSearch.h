#pragma once
// The article search without its window (frmSearch is a thin view over it): the articles whose
// chosen text field, in the editing language, holds a text, and the move of the main window's
// cursors to a found article.
//
// The text is always a bound value: "*" (any run of characters) and "?" (any one character) are
// its only wildcards, every other character stands for itself. Letters compare without regard to
// case; a whole word stands between characters that are neither letters a-z, A-Z nor digits.
#include <QList>
#include <QString>

#include <optional>

namespace orv::db {
class Database;
}
namespace orv::store {
class CatalogState;
}

namespace orv::editing {

enum class SearchField { Codice, Titolo, Sottotitolo, Descrizione, Note };

// The option tags: "codice", "titolo", "sottotitolo", "descrizione", "note".
QString searchFieldTag(SearchField field);
std::optional<SearchField> searchFieldFromTag(const QString& tag);

// The key policy of the search text: Backspace and " àèéìòù*?", a-z, A-Z, 0-9 (letter case
// exact, so capital accented letters are refused).
bool isSearchCharacter(QChar c);
// The same policy on a whole text (a paste): the characters it refuses are left out.
QString filterSearchText(const QString& text);

struct SearchHit {
    qint32 id = 0;
    QString catID;
    QString codice;
    QString titolo;
    QString sottotitolo;
};

// The SQL LIKE pattern (ESCAPE '\') that every hit of text must match: a superset of the hits,
// exact for a plain search of ASCII text. "*" -> "%", "?" -> "_", "%", "_" and "\" escaped.
QString likeFilter(const QString& text);

// The articles of db whose field in language (1..4) holds text (trimmed of blanks), in the order
// of their department key and their order within it; with wholeWord the text must stand as a
// whole word. A text of blanks finds every article whose field has a value (plain search).
QList<SearchHit> searchArticles(orv::db::Database& db, SearchField field, int language,
                                const QString& text, bool wholeWord);
// The same on the open catalogue in the editing language; empty when no catalogue is open.
QList<SearchHit> searchArticles(const orv::store::CatalogState& state, SearchField field,
                                const QString& text, bool wholeWord);

// VaiArticolo without its window: the main window's cursors are put on the article's department
// and on the article, and the window is told (mostraSelezione). Returns the department's ID, or
// nullopt with nothing moved when the article or its department no longer exists.
std::optional<QString> moveCursorsToArticle(qint32 articleId);

}  // namespace orv::editing
