/*
 * Keeps the open catalogue's language state in catalogState() and mirrors it into the main window
 * through an optional LanguageView. LeggiLingue and SalvaLingue read and write the four names in
 * the first row of lingue; both end in AggiornaMenuLingue, which turns NomiLingue and NumLingue
 * into menu captions and visibility. CambiaLingua records LinguaCorrente, saves the settings row,
 * rebinds the cursors to the new language and finds the department and article again. Each of
 * these steps runs in isolation, so one failure does not stop the rest. SelectLingua parses a
 * query tail into a LanguageSelect, and applyTo hands its language, condition and order to a
 * cursor.
 */
#include "store/Languages.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "store/DepartmentTree.h"

#include <QRegularExpression>

#include <cmath>
#include <exception>

namespace orv::store {

namespace {

// The window given to setLanguageView. While it is null, the menu, label and tree-root calls are
// skipped, but the state still changes.
LanguageView* g_view = nullptr;

// Throws instead of returning a closed database, so every read or write of lingue fails with
// orv::db::Error when no catalogue is open.
orv::db::Database& catalogue()
{
    CatalogState& s = catalogState();
    if (!s.dbCatalogo || !s.dbCatalogo->isOpen())
        throw orv::db::Error(orv::db::ErrorKind::Other, QStringLiteral("no catalogue is open"));
    return *s.dbCatalogo;
}

// The first row is the one with the smallest rowid. LeggiLingue and SalvaLingue both use this
// condition, so they read and write the same row even when lingue holds several.
const QString kFirstLanguageRow =
    QStringLiteral("FROM lingue WHERE rowid = (SELECT MIN(rowid) FROM lingue)");

// Runs f, ignoring its failure: each step of the language switch stands on its own.
template <class F>
void tryStep(F&& f)
{
    // Only std::exception and its subclasses are swallowed; anything else thrown still leaves the
    // caller.
    try {
        f();
    } catch (const std::exception&) {
    }
}

// The language of a language argument: 1..4 as a number, 0 and "" for 1, "_l2".."_l4"; else 0.
int languageOf(const QVariant& language)
{
    // An invalid or null argument gives 0, the unrecognised value that makes sql() empty.
    if (!language.isValid() || language.isNull())
        return 0;
    // A string that is neither "" nor a known suffix falls through to the numeric test, so "3" is
    // read as language 3.
    if (language.typeId() == QMetaType::QString) {
        const QString s = language.toString();
        if (s.isEmpty())
            return 1;
        for (int n = 2; n <= orv::db::MaxLanguages; ++n)
            if (s == orv::db::languageSuffix(n))
                return n;
    }
    bool ok = false;
    const double d = language.toDouble(&ok);
    // A fractional value such as 2.5 gives 0 rather than being truncated to 2.
    if (!ok || d != std::floor(d))
        return 0;
    const int n = int(d);
    // 0 is an alias of language 1: 0 gives 1, 4 gives 4, and 5 or -1 give 0.
    if (n == 0)
        return 1;
    return n >= 1 && n <= orv::db::MaxLanguages ? n : 0;
}

}  // namespace

void setLanguageView(LanguageView* view)
{
    g_view = view;
}

LanguageView* languageView()
{
    return g_view;
}

// Later tests override earlier ones, so the first empty name from name 2 on decides. For example,
// ("En", "", "De") gives 2.
int countLanguages(const QString& name2, const QString& name3, const QString& name4)
{
    int n = 4;
    if (name4.isEmpty())
        n = 3;
    if (name3.isEmpty())
        n = 2;
    if (name2.isEmpty())
        n = 1;
    return n;
}

void LeggiLingue()
{
    CatalogState& s = catalogState();
    const auto r = catalogue().query(
        QStringLiteral("SELECT lingua1, lingua2, lingua3, lingua4 ") + kFirstLanguageRow);
    if (r.rows.isEmpty())
        throw orv::db::Error(orv::db::ErrorKind::NoRecord, QStringLiteral("lingue has no row"));
    // Column lingua<k> lands in NomiLingue[k]; index 0 is not written here.
    for (int k = 1; k <= orv::db::MaxLanguages; ++k)
        s.NomiLingue[size_t(k)] = r.rows[0][k - 1].toString();
    s.NumLingue = qint16(countLanguages(s.NomiLingue[2], s.NomiLingue[3], s.NomiLingue[4]));
    AggiornaMenuLingue();
}

void SalvaLingue()
{
    CatalogState& s = catalogState();
    const int changed = catalogue().exec(
        QStringLiteral("UPDATE lingue SET lingua1 = ?, lingua2 = ?, lingua3 = ?, lingua4 = ? "
                       "WHERE rowid = (SELECT MIN(rowid) FROM lingue)"),
        {s.NomiLingue[1], s.NomiLingue[2], s.NomiLingue[3], s.NomiLingue[4]});
    // exec reports the rows changed. 0 means there is no first row, and this is reported as the
    // same error LeggiLingue gives.
    if (changed == 0)
        throw orv::db::Error(orv::db::ErrorKind::NoRecord, QStringLiteral("lingue has no row"));
    AggiornaMenuLingue();
}

void AggiornaMenuLingue()
{
    const CatalogState& s = catalogState();
    if (!g_view)
        return;
    // Every item gets its caption, but only items up to NumLingue are visible. With NumLingue 2,
    // items 3 and 4 are hidden.
    for (int k = 1; k <= orv::db::MaxLanguages; ++k)
        g_view->setLanguageItem(k, QStringLiteral("&%1 - ").arg(k) + s.NomiLingue[size_t(k)],
                                k <= s.NumLingue);
    // Copying texts between languages needs at least two of them.
    g_view->setCopyEnabled(s.NumLingue > 1);
}

void CambiaLingua(int language)
{
    CatalogState& s = catalogState();
    // LinguaCorrente is stored as given. Only the view call is range-checked, because NomiLingue
    // is indexed by the language.
    s.LinguaCorrente = qint16(language);
    if (g_view && language >= 0 && language <= orv::db::MaxLanguages)
        tryStep([&] { g_view->showCurrentLanguage(language, s.NomiLingue[size_t(language)]); });

    // Where the window stands: the root ("###") or a department, and an article (0: none).
    QString department = QStringLiteral("###");
    // Department and article are read before any cursor is rebound or refreshed, since those moves
    // would lose the position restored at the end.
    qint32 article = 0;
    tryStep([&] {
        if (s.dataCategorie && s.dataCategorie->hasRecord())
            department = s.dataCategorie->value(QStringLiteral("ID")).toString();
    });
    tryStep([&] {
        if (s.dataArticoli && s.dataArticoli->hasRecord())
            article = s.dataArticoli->value(QStringLiteral("ID")).toInt();
    });

    tryStep([&] {
        // The settings row is saved under its old binding before generale is rebound. edit() is
        // called first when the cursor is not editing, so that update() has an edit to commit.
        if (s.dataGenerale && s.dataGenerale->hasRecord()) {
            if (s.dataGenerale->editMode() == orv::db::RecordCursor::EditMode::None)
                s.dataGenerale->edit();
            s.dataGenerale->update();
        }
    });

    // The cursors the window's handlers rebind keep their sources in the new language, so they
    // read the right texts also where no handler runs.
    const bool blocked = s.BloccaEventi;
    // The previous flag is restored afterwards, so a caller that had already blocked events keeps
    // them blocked.
    s.BloccaEventi = true;
    tryStep([&] {
        if (!s.dataArticoli)
            return;
        s.dataArticoli->setLanguage(language);
        s.dataArticoli->refresh();
    });
    tryStep([&] {
        if (!s.dataFratelli)
            return;
        s.dataFratelli->setLanguage(language);
        s.dataFratelli->refresh();
        // The sibling cursor is repositioned on the saved department only when the window was not
        // at the root.
        if (department != QLatin1String("###"))
            s.dataFratelli->findFirst(QStringLiteral("ID"), department);
    });
    tryStep([&] {
        if (!s.dataOpzioni)
            return;
        // The variant-set cursor's own current ID is kept across the refresh. When it had no
        // record, set stays invalid and no search runs.
        QVariant set;
        if (s.dataOpzioni->hasRecord())
            set = s.dataOpzioni->value(QStringLiteral("ID"));
        s.dataOpzioni->setLanguage(language);
        s.dataOpzioni->refresh();
        if (set.isValid())
            s.dataOpzioni->findFirst(QStringLiteral("ID"), set);
    });
    s.BloccaEventi = blocked;

    tryStep([&] {
        if (!s.dataGenerale)
            return;
        // SelectLingua and applyTo throw for an unrecognised language. In that case the step is
        // skipped and the cursor keeps its previous binding.
        SelectLingua(QStringLiteral("generale"), language).applyTo(*s.dataGenerale);
        s.dataGenerale->refresh();
    });
    tryStep([&] {
        if (!s.dataCategorie)
            return;
        SelectLingua(QStringLiteral("categorie"), language,
                     QStringLiteral("ORDER BY livello, ordinamento"))
            .applyTo(*s.dataCategorie);
        s.dataCategorie->refresh();
    });
    // The tree reads a copy of the department cursor: the titles of the new language.
    tryStep([&] { CaricaAlbero(0); });

    // At the root, moveFirst runs with events blocked and movePrevious with them unblocked, which
    // leaves the cursor before its first row. The inner catch clears the flag before rethrowing,
    // so a failed move does not leave events blocked.
    if (department == QLatin1String("###")) {
        tryStep([&] {
            if (!s.dataCategorie)
                return;
            s.BloccaEventi = true;
            try {
                s.dataCategorie->moveFirst();
            } catch (...) {
                s.BloccaEventi = false;
                throw;
            }
            s.BloccaEventi = false;
            s.dataCategorie->movePrevious();
        });
        if (g_view)
            tryStep([&] { g_view->selectTreeRoot(); });
    } else {
        // The article search runs even when article is 0 (none).
        tryStep([&] {
            if (s.dataCategorie)
                s.dataCategorie->findFirst(QStringLiteral("ID"), department);
        });
        tryStep([&] {
            if (s.dataArticoli)
                s.dataArticoli->findFirst(QStringLiteral("ID"), article);
        });
    }
}

// ---- the per-language query --------------------------------------------------------------

QString LanguageSelect::sql() const
{
    // Language 0 gives an empty query, which applyTo reports as an error.
    if (language < 1)
        return {};
    const QString list = orv::db::selectColumnList(table, language);
    if (list.isEmpty())
        return {};
    QString s = QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + table;
    if (!where.isEmpty())
        s += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        s += QStringLiteral(" ORDER BY ") + orderBy;
    return s;
}

void LanguageSelect::applyTo(orv::db::RecordCursor& cursor) const
{
    // The table names are compared case-insensitively. sql() is built only to test that it is
    // non-empty; the cursor receives the parts, not the text.
    if (cursor.table().compare(table, Qt::CaseInsensitive) != 0)
        throw orv::db::Error(orv::db::ErrorKind::Other,
                             QStringLiteral("the cursor does not read %1").arg(table));
    if (sql().isEmpty())
        throw orv::db::Error(orv::db::ErrorKind::Other,
                             QStringLiteral("no query of %1 in language %2").arg(table).arg(language));
    cursor.setLanguage(language);
    cursor.setCondition(where, params);
    cursor.setOrderBy(orderBy);
}

LanguageSelect SelectLingua(const QString& table, const QVariant& language, const QString& tail,
                            const QVariantList& params)
{
    LanguageSelect s;
    s.table = table;
    s.language = languageOf(language);
    s.params = params;
    // The tail is code's own: "WHERE <condition>", "ORDER BY <list>" or both in this order.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:WHERE\\s+(.*?))?\\s*(?:ORDER\\s+BY\\s+(.*?))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The anchored lazy groups split "WHERE catID=? ORDER BY ordinamento" into "catID=?" and
    // "ordinamento". An empty tail gives two empty captures. A tail starting with anything else,
    // such as "LIMIT 5", does not match and throws.
    const auto m = re.match(tail);
    if (!m.hasMatch())
        throw orv::db::Error(orv::db::ErrorKind::Other,
                             QStringLiteral("unsupported query tail: %1").arg(tail));
    s.where = m.captured(1);
    s.orderBy = m.captured(2);
    return s;
}

QString CampoLingua(const QString& column)
{
    // The test ignores case, but the name is returned as given. "ID" stays "ID", while "Titolo"
    // with LinguaCorrente 4 becomes "Titolo" plus languageSuffix(4).
    const QString lower = column.toLower();
    if (lower == QLatin1String("codice") || lower == QLatin1String("id"))
        return column;
    return column + orv::db::languageSuffix(catalogState().LinguaCorrente);
}

}  // namespace orv::store
