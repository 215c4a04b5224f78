/*
 * Copies articles and departments into the catalogue's clipboard tables cliparticoli and
 * clipcategorie and pastes them back into the current department or beside it. Copy and paste
 * share only those tables and the paste flags of clipboardCommands, which copying sets together
 * with the menu commands. Pastes read the selection and ask before adding more than one article.
 * They then run their writes in one transaction inside guardedChange, update the article counters
 * and move the main window's cursors.
 */
#include "editing/Clipboard.h"

#include "editing/Commands.h"
#include "editing/DepartmentRows.h"
#include "editing/EditingState.h"
#include "platform/db/Database.h"
#include "store/CatalogState.h"
#include "store/Ports.h"

namespace orv::editing {

namespace {

using orv::db::Database;
using orv::db::Transaction;

QStringList withLanguages(const QStringList& columns)
{
    QStringList all;
    // The order is suffix first: {"titolo", "note"} gives titolo_l2, note_l2, titolo_l3, note_l3,
    // titolo_l4, note_l4.
    for (const char* suffix : {"_l2", "_l3", "_l4"}) {
        for (const QString& c : columns)
            all << c + QLatin1String(suffix);
    }
    return all;
}

QString list(const QStringList& columns)
{
    return columns.join(QStringLiteral(", "));
}

QString askPasteText(qint64 n)
{
    return QStringLiteral("Saranno incollati %1 articoli. Procedere?").arg(n);
}

// Replaces the article clipboard with the department's articles, in their order.
void copyDepartmentArticles(Database& db, const QString& department)
{
    const QString columns = list(colonneArticolo());
    // The clipboard holds one copy at a time; rows are inserted in the department's order, and
    // pasteArticles reads them back in rowid order.
    db.exec(QStringLiteral("DELETE FROM cliparticoli"));
    db.exec(QStringLiteral("INSERT INTO cliparticoli (%1, ordinamento) SELECT %1, ordinamento "
                           "FROM articoli WHERE catID=? ORDER BY ordinamento, rowid")
                .arg(columns),
            {department});
}

// Adds the clipboard's articles to the department, one after the other after the article
// (at the end when none), renumbering the followers as single inserts would. Returns the last
// new article's ID.
std::optional<qint64> pasteArticles(Database& db, const QString& department,
                                    std::optional<qint64> afterArticle)
{
    const auto clip =
        db.query(QStringLiteral("SELECT rowid FROM cliparticoli ORDER BY rowid")).rows;
    if (clip.isEmpty())
        return std::nullopt;
    const std::vector<OrderedRow> rows = articleOrder(department);
    std::vector<OrderedRow> after = rows;
    // With no article, current is -1, so the first pasted row goes where insertAfter puts a row
    // after index -1; each following row goes after the one just placed.
    int current = afterArticle ? indexOfKey(after, *afterArticle) : -1;
    // New rows carry negative keys: -1 for the first clipboard row, -2 for the second, ...
    for (qsizetype i = 0; i < clip.size(); ++i)
        current = insertAfter(after, current, -(i + 1));
    writeArticleOrder(rows, after);

    // Maps each placeholder key back to its clipboard position: key -3 is the third clipboard row,
    // so positions[2] gets its ordinamento.
    std::vector<qint64> positions(size_t(clip.size()));
    for (const OrderedRow& r : after) {
        if (r.key < 0)
            positions[size_t(-r.key - 1)] = r.ordinamento;
    }
    const QString columns = list(colonneArticolo());
    orv::db::Statement insert(
        db, QStringLiteral("INSERT INTO articoli (catID, ordinamento, %1) SELECT ?, ?, %1 "
                           "FROM cliparticoli WHERE rowid=?")
                .arg(columns));
    for (qsizetype i = 0; i < clip.size(); ++i) {
        // Anything but one inserted row throws orv::db::Error, so the caller's transaction is
        // never committed and no partial paste remains.
        if (insert.execute({department, positions[size_t(i)], clip[i][0]}) != 1)
            throw orv::db::Error(orv::db::ErrorKind::Other,
                                 QStringLiteral("articolo degli appunti non incollato"));
    }
    // The last statement run was the last clipboard row's insert, so this is the ID of the last
    // pasted article.
    return db.lastInsertRowId();
}

void enablePaste(bool articles, bool departments)
{
    // The flags and the command states are set together, so the menu matches the flags.
    ClipboardCommands& c = clipboardCommands();
    c.incollaArticolo = articles;
    c.incollaCategoria = departments;
    AbilitaComando(QStringLiteral("incolla articolo"), articles);
    AbilitaComando(QStringLiteral("incolla categoria"), departments);
}

}  // namespace

const QStringList& colonneArticolo()
{
    // Built once on first call; the same names are used for both cliparticoli and articoli, so the
    // two tables must share these columns.
    static const QStringList columns = [] {
        QStringList c = {QStringLiteral("codice"), QStringLiteral("titolo"),
                         QStringLiteral("descrizione"), QStringLiteral("sottotitolo"),
                         QStringLiteral("note"), QStringLiteral("giacenza")};
        c << withLanguages({QStringLiteral("titolo"), QStringLiteral("descrizione"),
                            QStringLiteral("sottotitolo"), QStringLiteral("note"),
                            QStringLiteral("giacenza")});
        c << QStringLiteral("link") << QStringLiteral("prezzo") << QStringLiteral("offerta")
          << QStringLiteral("novita") << QStringLiteral("offertaprezzo")
          << QStringLiteral("linkesterno");
        for (int n = 0; n <= 2; ++n)
            c << QStringLiteral("immagine%1").arg(n) << QStringLiteral("imgX%1").arg(n)
              << QStringLiteral("imgY%1").arg(n);
        c << QStringLiteral("opzione1") << QStringLiteral("opzione2") << QStringLiteral("opzione3")
          << QStringLiteral("peso") << QStringLiteral("fuoricatalogo") << QStringLiteral("popup");
        return c;
    }();
    return columns;
}

const QStringList& colonneReparto()
{
    // ID and tree position are not among these columns, so a pasted department keeps the place
    // insertDepartment gives it.
    static const QStringList columns = [] {
        const QStringList texts = {QStringLiteral("titolo"), QStringLiteral("descrizione"),
                                   QStringLiteral("note")};
        const QStringList button = {QStringLiteral("immagine1"), QStringLiteral("imgX1"),
                                    QStringLiteral("imgY1")};
        QStringList c = texts;
        c << withLanguages(texts);
        c << QStringLiteral("template") << QStringLiteral("maxarticoli");
        c << QStringLiteral("immagine0") << QStringLiteral("imgX0") << QStringLiteral("imgY0");
        c << button << withLanguages(button);
        c << QStringLiteral("iva") << QStringLiteral("sconto");
        return c;
    }();
    return columns;
}

void CopiaArticolo()
{
    const std::optional<qint64> article = currentArticle();
    if (!article)
        return;
    Database& db = catalogue();
    const QString columns = list(colonneArticolo());
    Transaction tx(db);
    // One article replaces the whole article clipboard without its ordinamento, which
    // pasteArticles recomputes; department paste is turned off while clipcategorie is left as it
    // was.
    db.exec(QStringLiteral("DELETE FROM cliparticoli"));
    db.exec(QStringLiteral("INSERT INTO cliparticoli (%1) SELECT %1 FROM articoli WHERE ID=?")
                .arg(columns),
            {*article});
    tx.commit();
    enablePaste(true, false);
}

void CopiaArticoliCategoria()
{
    Database& db = catalogue();
    Transaction tx(db);
    copyDepartmentArticles(db, currentDepartment());
    tx.commit();
    // Only the article flag is set: a department copy already on the clipboard stays pasteable.
    clipboardCommands().incollaArticolo = true;
    AbilitaComando(QStringLiteral("incolla articolo"), true);
}

void IncollaArticoli()
{
    const Selection sel = currentSelection();
    if (sel.isRoot()) {
        store::messaggi().warning(
            QStringLiteral("Per incollare gli articoli è necessario selezionare un reparto."));
        return;
    }
    Database& db = catalogue();
    const qint64 n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM cliparticoli")).toLongLong();
    // An empty clipboard does nothing; a single article is pasted without asking, and No leaves
    // the catalogue untouched.
    if (n == 0)
        return;
    if (n > 1
        && !store::messaggi().askYesNo(askPasteText(n), orv::sys::Messaggi::Button::Yes,
                                       orv::sys::Messaggi::Icon::Question))
        return;
    std::optional<qint64> last;
    guardedChange(sel, false, [&] {
        Transaction tx(db);
        last = pasteArticles(db, sel.department, sel.article);
        tx.commit();
    });
    // n is also the number pasted, since pasteArticles throws unless every clipboard row is
    // inserted.
    store::catalogState().countArticlesCreated(qint32(n));
    mostraSelezione({sel.department, last}, false);
}

void CopiaCategoria()
{
    const QString department = currentDepartment();
    if (department.isEmpty())
        return;
    Database& db = catalogue();
    bool withArticles = false;
    // The question is asked only when the department has articles; otherwise the department is
    // copied alone.
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM articoli WHERE catID=?)"),
                  {department})
            .toInt()
        != 0)
        withArticles = store::messaggi().askYesNo(
            QStringLiteral("Copiare anche tutti gli articoli del reparto?"),
            orv::sys::Messaggi::Button::Yes, orv::sys::Messaggi::Icon::Question);
    const QString columns = list(colonneReparto());
    Transaction tx(db);
    if (withArticles)
        copyDepartmentArticles(db, department);
    db.exec(QStringLiteral("DELETE FROM clipcategorie"));
    db.exec(QStringLiteral("INSERT INTO clipcategorie (%1, incolla_articoli) SELECT %1, ? "
                           "FROM categorie WHERE ID=?")
                .arg(columns),
            {withArticles, department});
    tx.commit();
    // Article paste stays on when an article clipboard was copied earlier, even if this copy
    // brings no articles.
    enablePaste(withArticles || clipboardCommands().incollaArticolo, true);
}

void IncollaCategoria()
{
    Database& db = catalogue();
    // Only the first clipboard department is pasted; its incolla_articoli flag decides whether the
    // article clipboard goes with it.
    const auto clip = db.query(
        QStringLiteral("SELECT rowid, incolla_articoli FROM clipcategorie ORDER BY rowid LIMIT 1"));
    if (clip.rows.isEmpty())
        return;
    const qint64 clipRow = clip.rows[0][0].toLongLong();
    qint64 articles = 0;
    if (orv::db::toBool(clip.rows[0][1]))
        articles = db.scalar(QStringLiteral("SELECT COUNT(*) FROM cliparticoli")).toLongLong();
    // Asked before anything is written, so that the whole paste is one transaction; No pastes
    // the department without its articles.
    if (articles > 1
        && !store::messaggi().askYesNo(askPasteText(articles), orv::sys::Messaggi::Button::Yes,
                                       orv::sys::Messaggi::Icon::Question))
        articles = 0;

    const Selection sel = currentSelection();
    QString id;
    guardedChange(sel, true, [&] {
        const std::optional<DepartmentPlace> place =
            sel.isRoot() ? std::optional<DepartmentPlace>(placeUnder()) : placeBeside(true);
        if (!place)
            return;
        const QString columns = list(colonneReparto());
        Transaction tx(db);
        id = insertDepartment(*place);
        // The row-value SET copies every department column from the clipboard row onto the new row
        // in one statement.
        db.exec(QStringLiteral("UPDATE categorie SET (%1) = (SELECT %1 FROM clipcategorie "
                               "WHERE rowid=?) WHERE ID=?")
                    .arg(columns),
                {clipRow, id});
        if (articles > 0)
            pasteArticles(db, id, std::nullopt);
        tx.commit();
    });
    if (id.isEmpty())
        return;
    // articles is zero when the department came without articles or the question was answered No.
    store::catalogState().countArticlesCreated(qint32(articles));
    mostraSelezione({id, std::nullopt}, true);
}

}  // namespace orv::editing
