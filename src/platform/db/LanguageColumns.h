#pragma once
// The per-language columns of the catalogue (namespace orv::db). Language 1 uses the plain column,
// languages 2 to 4 its copies "<column>_l2" .. "_l4"; language 0 (nothing selected yet) counts as 1.
// Column names used in SQL come only from these fixed lists, never from data.
#include <QString>
#include <QStringList>

namespace orv::db {

inline constexpr int MaxLanguages = 4;

// 0 gives 1, 1..4 themselves; anything else throws Error(Other).
int languageNumber(int language);
// "" for languages 0 and 1, "_l2", "_l3", "_l4" for 2 to 4.
QString languageSuffix(int language);

// The tables that have per-language columns.
const QStringList& languageTables();
// The per-language columns of a table (letter case of the table ignored); empty for other tables.
const QStringList& languageColumns(const QString& table);
bool isLanguageColumn(const QString& table, const QString& column);
// The physical column holding a plain column in a language: "titolo" of "articoli" in language 2
// is "titolo_l2"; a column that is not per-language comes back unchanged.
QString physicalColumn(const QString& table, const QString& column, int language);

// The column list of the per-language query: "*" in language 1; in languages 2 to 4 the table's
// fixed list with each copy aliased to its plain name ("articoli.titolo_l2 AS titolo",
// "articoli.note_l2 AS [note]"); empty for a table without a list.
QString selectColumnList(const QString& table, int language);

// As selectColumnList, but a text of languages 2 to 4 that is empty (NULL, or only blanks and line
// ends) reads as language 1's ("CASE WHEN ... THEN articoli.titolo ELSE articoli.titolo_l2 END AS
// titolo"): what the published pages show. Pictures and their sizes stay the language's own.
QString selectColumnListFilled(const QString& table, int language);
// The per-language texts of a table that selectColumnListFilled fills from language 1.
QStringList filledColumns(const QString& table);
// An SQL test, over the row of table, that column's text in language is empty where language 1's
// is not: it stands in when filled ("0" in language 1 and for other columns).
QString standsInCondition(const QString& table, const QString& column, int language);

} // namespace orv::db
