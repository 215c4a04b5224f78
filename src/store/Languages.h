#pragma once
// The language model of the open catalogue (state in catalogState(): NumLingue, NomiLingue,
// LinguaCorrente, the cursors).
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace orv::db {
class RecordCursor;
}

namespace orv::store {

// What the language model needs of the main window. Set by the window; without one the model
// only keeps the state.
class LanguageView {
public:
    virtual ~LanguageView() = default;
    // Menu item mnuLingua<k> (k = 1..4): its caption ("&1 - Italiano") and visibility.
    virtual void setLanguageItem(int k, const QString& caption, bool visible) = 0;
    // mnuReplica, the copy of texts between languages.
    virtual void setCopyEnabled(bool enabled) = 0;
    // lblLingua shows name; the menu item of language carries the check mark.
    virtual void showCurrentLanguage(int language, const QString& name) = 0;
    // Selects the tree's root node "###".
    virtual void selectTreeRoot() = 0;
};

void setLanguageView(LanguageView* view);
LanguageView* languageView();

// Reads the names from the first row of `lingue` (NULL gives ""), derives NumLingue and updates
// the menu. Throws orv::db::Error when the table or its row is missing.
void LeggiLingue();
// Writes NomiLingue into the first row of `lingue` and updates the menu (NumLingue stays).
void SalvaLingue();
void AggiornaMenuLingue();
// Switches the main window to language (1..4): saves the settings row, rebinds the five cursors
// (the article, sibling and variant-set cursors quietly, under BloccaEventi), rebuilds the tree
// (CaricaAlbero(0)) and finds the department and article again, or the root when the department
// cursor stood before its first row. Each step that fails is skipped.
void CambiaLingua(int language);

// The count rule: 1 plus the unbroken run of non-empty names from name 2 (name 1 is not tested).
int countLanguages(const QString& name2, const QString& name3, const QString& name4);

// A per-language record source: the table read in one language under the plain column names.
struct LanguageSelect {
    QString table;
    int language = 0;  // 1..4; 0 when the language given was not recognised
    QString where;     // condition over the physical columns, '?' for the values
    QString orderBy;   // ORDER BY list over the physical columns
    QVariantList params;

    // "SELECT * FROM <table> ..." in language 1; in 2 to 4 the table's column list with the
    // copies under their plain names; empty for a table without a list or an unknown language.
    QString sql() const;
    // Points cursor (over the same table) at this source; the caller refreshes it. Throws
    // orv::db::Error where sql() is empty or the cursor reads another table.
    void applyTo(orv::db::RecordCursor& cursor) const;
};

// language: 1..4, 0 or "" (language 1), "_l2".."_l4". The tail is code's own text, "WHERE
// <condition>", "ORDER BY <list>", both or nothing ("WHERE catID=? ORDER BY ordinamento"); values
// are bound from params. Throws orv::db::Error for any other tail.
LanguageSelect SelectLingua(const QString& table, const QVariant& language,
                            const QString& tail = {}, const QVariantList& params = {});
// The column's name in LinguaCorrente ("titolo" -> "titolo_l4"); "codice" and "id" unchanged.
// Throws orv::db::Error for a LinguaCorrente outside 0..4.
QString CampoLingua(const QString& column);

}  // namespace orv::store
