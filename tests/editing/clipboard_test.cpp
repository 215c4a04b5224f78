/*
 * Checks copy and paste of articles and departments through the numbered commands that
 * EseguiComando runs: 5 copies the current article, 6 pastes articles, 12 copies the current
 * department and 11 pastes one. Each case starts from a fresh EditingFixture shop, so the
 * clipboard tables cliparticoli and clipcategorie begin empty. The scripted message boxes answer
 * in the order their answers are queued, so yes() or no() is queued before the command whose
 * question it answers. Copies are compared column by column over colonneArticolo and
 * colonneReparto.
 */
#include "editing/Clipboard.h"
#include "editing/Commands.h"
#include "editing/EseguiComando.h"

#include "editing/EditingFixture.h"

#include <QtTest>

#include <memory>

using namespace orv::editing;

// A new fixture per case keeps the shop's IDs, orders and clipboards independent from one case to
// the next.
class ClipboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EditingFixture> f;

    // Every carried column of a row, as text ("<NULL>" for NULL).
    QStringList carried(const QString& table, const QStringList& columns, const QString& where,
                        const QVariant& key)
    {
        // The column list and table name are joined into the statement, while the key stays a
        // bound parameter.
        const auto r = f->db().query(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(columns.join(", "), table, where),
            {key});
        QStringList out;
        // rows.value(0) gives an empty row when nothing matches, so a missing ID yields an empty
        // list rather than a crash.
        for (const QVariant& v : r.rows.value(0))
            out << (v.isNull() ? QStringLiteral("<NULL>") : v.toString());
        return out;
    }

    // Fills every carried column of article P with a value of its own (some NULL), through the
    // cursor as the bound fields save, and sets its shop-window switch.
    void fillArticle()
    {
        // The cursor must stand on P before edit(), because setValue writes to the current record.
        f->select(f->B, f->P);
        auto& c = *f->state().dataArticoli;
        c.edit();
        int i = 0;
        // i counts from 1 over the carried columns, so each column gets a distinct value: for
        // example, a TEXT column in third place gets "<name>-3", and an integer column in fifth
        // place gets 5.
        for (const QString& col : colonneArticolo()) {
            ++i;
            // Leaving one column NULL checks that a NULL is carried as NULL and not as an empty
            // text or zero.
            if (col == "sottotitolo_l3")
                continue;  // stays NULL
            const QString type = f->db().query(
                "SELECT type FROM pragma_table_info('articoli') WHERE name=?", {col}).rows[0][0]
                                     .toString();
            if (type == "BOOLEAN")
                c.setValue(col, 1);
            else if (type == "TEXT")
                c.setValue(col, QStringLiteral("%1-%2").arg(col).arg(i));
            else
                c.setValue(col, i);
        }
        // inelenco is set on the source so the paste can be seen to reset it to 0.
        c.setValue("inelenco", 1);
        c.update();
    }

private slots:
    void init()
    {
        f = std::make_unique<EditingFixture>();
        f->buildShop();
    }
    void cleanup() { f.reset(); }

    void carriedColumns()
    {
        // Each carried column must exist in both the live table and its clipboard table, because
        // values move across by the same column name.
        QCOMPARE(colonneArticolo().size(), 42);
        QCOMPARE(colonneReparto().size(), 31);
        for (const QString& c : colonneArticolo()) {
            QVERIFY2(f->db().hasColumn("articoli", c), qPrintable(c));
            QVERIFY2(f->db().hasColumn("cliparticoli", c), qPrintable(c));
        }
        for (const QString& c : colonneReparto()) {
            QVERIFY2(f->db().hasColumn("categorie", c), qPrintable(c));
            QVERIFY2(f->db().hasColumn("clipcategorie", c), qPrintable(c));
        }
    }

    void copyAndPasteOneArticle()
    {
        fillArticle();
        const QStringList source = carried("articoli", colonneArticolo(), "ID", f->P);
        // Clearing the keys first means the values read afterwards are the ones set by the copy
        // alone.
        f->port.keys.clear();
        EseguiComando(5);
        QCOMPARE(f->port.keys.value("incolla articolo"), true);
        QCOMPARE(f->port.keys.value("incolla categoria"), false);

        f->select(f->C, f->S);
        EseguiComando(6);
        // A single article in the clipboard is pasted without asking, so no message box is shown.
        QVERIFY(f->ui().shown().isEmpty());  // one article: no question
        const auto pasted = currentArticle();
        QVERIFY(pasted && *pasted != f->P);
        QCOMPARE(f->articles(f->C).size(), 2);
        // The copy goes after the selected article S, so S stays first.
        QCOMPARE(f->articles(f->C).first(), QStringLiteral("S"));
        QCOMPARE(carried("articoli", colonneArticolo(), "ID", *pasted), source);
        QCOMPARE(f->db().scalar("SELECT catID FROM articoli WHERE ID=?", {*pasted}).toString(), f->C);
        QCOMPARE(f->db().scalar("SELECT inelenco FROM articoli WHERE ID=?", {*pasted}).toInt(), 0);
        // Four articles in the shop plus the one pasted copy gives 5.
        QCOMPARE(f->state().NumArticoli, 5);

        // The clipboard stays: a second paste makes a second copy.
        EseguiComando(6);
        QCOMPARE(f->articles(f->C).size(), 3);
        QCOMPARE(f->db().scalar("SELECT COUNT(*) FROM cliparticoli").toInt(), 1);
    }

    void pasteArticlesOfADepartment()
    {
        f->select(f->B);
        f->ui().yes();
        EseguiComando(12);  // with its articles
        // The "yes" queued above answers this question, whose default button is Yes.
        QCOMPARE(f->ui().last().text, QStringLiteral("Copiare anche tutti gli articoli del reparto?"));
        QCOMPARE(f->ui().last().defaultButton, orv::sys::Messaggi::Button::Yes);

        f->select(f->C, f->S);
        const QString before = f->dump();
        f->ui().no();
        EseguiComando(6);
        QCOMPARE(f->ui().last().text, QStringLiteral("Saranno incollati 3 articoli. Procedere?"));
        // Answering no to the count question writes nothing at all, which the unchanged dump
        // shows.
        QCOMPARE(f->dump(), before);

        f->ui().yes();
        EseguiComando(6);
        QCOMPARE(f->articles(f->C), (QStringList{"S", "P", "Q", "R"}));
        // After the paste the cursor stands on the last article pasted, and the department count
        // becomes 1 + 3 = 4.
        QCOMPARE(f->currentArticleTitle(), QStringLiteral("R"));
        QCOMPARE(f->state().ArticoliReparto, 4);
    }

    void pasteInTheMiddleRenumbersTheFollowers()
    {
        f->select(f->B);
        f->ui().yes();
        EseguiComando(12);
        f->select(f->B, f->P);  // P 1, Q 2, R 3
        f->ui().yes();
        EseguiComando(6);
        // The three copies are placed right after the selected P, ahead of the original Q and R.
        QCOMPARE(f->articles(f->B), (QStringList{"P", "P", "Q", "R", "Q", "R"}));
        const auto r = f->db().query("SELECT ordinamento FROM articoli WHERE catID=? "
                                     "ORDER BY ordinamento", {f->B});
        QStringList values;
        for (const auto& row : r.rows)
            values << row[0].toString();
        // Every follower is renumbered: the copies take 2, 3 and 4, and the original Q and R move
        // from 2 and 3 to 5 and 6, so there are no gaps or repeats.
        QCOMPARE(values, (QStringList{"1", "2", "3", "4", "5", "6"}));
    }

    void pasteArticlesAtTheRootIsRefused()
    {
        f->select(f->B, f->P);
        EseguiComando(5);
        f->select({});
        const QString before = f->dump();
        EseguiComando(6);
        QCOMPARE(f->ui().last().text,
                 QStringLiteral("Per incollare gli articoli è necessario selezionare un reparto."));
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Warning);
        // The refused paste leaves the catalogue unchanged.
        QCOMPARE(f->dump(), before);
    }

    void pasteDepartmentWithArticles_data()
    {
        QTest::addColumn<QString>("selected");  // "" the root
        QTest::addColumn<QStringList>("topLevel");
        // A pasted department goes before the selected one, or at the end of the top level when
        // the root is selected.
        QTest::newRow("before the selected department") << "C" << QStringList{"A", "B", "B", "C"};
        QTest::newRow("root: last top-level") << "" << QStringList{"A", "B", "C", "B"};
    }
    void pasteDepartmentWithArticles()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, topLevel);
        // The department with values in every carried column.
        f->select(f->B);
        auto& c = *f->state().dataCategorie;
        c.edit();
        int i = 0;
        for (const QString& col : colonneReparto()) {
            ++i;
            // titolo keeps "B" so children() can name the copy, and template is left alone. img*,
            // iva, sconto and maxarticoli get integers, and every other column gets text.
            if (col != "titolo" && col != "template")
                c.setValue(col, col.startsWith("img") || col == "iva" || col == "sconto"
                                        || col == "maxarticoli"
                                    ? QVariant(i)
                                    : QVariant(QStringLiteral("%1-%2").arg(col).arg(i)));
        }
        c.update();
        const QStringList source = carried("categorie", colonneReparto(), "ID", f->B);

        f->ui().yes();
        EseguiComando(12);
        // A department copied with its articles also fills the article clipboard, which enables
        // both pastes.
        QCOMPARE(f->port.keys.value("incolla categoria"), true);
        QCOMPARE(f->port.keys.value("incolla articolo"), true);

        f->select(selected.isEmpty() ? QString() : f->C);
        f->ui().yes();
        EseguiComando(11);
        QCOMPARE(f->ui().last().text, QStringLiteral("Saranno incollati 3 articoli. Procedere?"));
        QCOMPARE(f->children("###"), topLevel);
        const QString copy = currentDepartment();
        QVERIFY(!copy.isEmpty() && copy != f->B);
        QCOMPARE(carried("categorie", colonneReparto(), "ID", copy), source);
        // pagina takes the copy's own new ID rather than B's value, hafigli starts at 0, and
        // livello follows the place of the paste.
        QCOMPARE(f->db().scalar("SELECT pagina FROM categorie WHERE ID=?", {copy}).toString(), copy);
        QCOMPARE(f->db().scalar("SELECT hafigli FROM categorie WHERE ID=?", {copy}).toInt(), 0);
        QCOMPARE(f->db().scalar("SELECT livello FROM categorie WHERE ID=?", {copy}).toInt(), 1);
        QCOMPARE(f->articles(copy), (QStringList{"P", "Q", "R"}));
        QCOMPARE(f->articles(f->B), (QStringList{"P", "Q", "R"}));
        // The four articles already in the shop plus three copies gives 7, and the current
        // department is the copy with its 3 articles.
        QCOMPARE(f->state().NumArticoli, 7);
        QCOMPARE(f->state().ArticoliReparto, 3);
        QVERIFY(f->store.window.tree.indexOf(copy) >= 0);

        // Twice: each copy has articles of its own.
        f->ui().yes();
        EseguiComando(11);
        // The second paste adds three more articles with IDs of their own: 7 + 3 = 10.
        QCOMPARE(f->db().scalar("SELECT COUNT(*) FROM articoli").toInt(), 10);
    }

    void pasteDepartmentWithoutItsArticles()
    {
        f->select(f->B);
        f->ui().yes();
        EseguiComando(12);
        f->select(f->A1);
        // Answering no here still pastes the department, only without its articles; this differs
        // from the article paste, where no cancels everything.
        f->ui().no();  // the articles' question
        EseguiComando(11);
        QCOMPARE(f->children(f->A), (QStringList{"B", "A1", "A2"}));
        QCOMPARE(f->articles(currentDepartment()), QStringList{});
        // The copy lands under A before A1, so its level is 2 even though B's level was 1.
        QCOMPARE(f->db().scalar("SELECT livello FROM categorie WHERE ID=?", {currentDepartment()})
                     .toInt(),
                 2);
    }

    void copyWithoutArticlesKeepsTheArticleClipboard()
    {
        f->select(f->B, f->Q);
        EseguiComando(5);
        // A holds only sub-departments, so the copy asks nothing and leaves the article clipboard
        // as it was.
        f->select(f->A);  // no articles: no question
        EseguiComando(12);
        QVERIFY(f->ui().shown().isEmpty());
        QCOMPARE(f->db().scalar("SELECT incolla_articoli FROM clipcategorie").toInt(), 0);
        QCOMPARE(f->db().scalar("SELECT titolo FROM cliparticoli").toString(), QStringLiteral("Q"));
        QVERIFY(commandAvailable(6));
        QVERIFY(commandAvailable(11));
        // An article copy disables the department paste.
        f->select(f->B, f->P);
        EseguiComando(5);
        // Copying an article makes the department paste unavailable, while the article paste stays
        // available.
        QVERIFY(!commandAvailable(11));
        QVERIFY(commandAvailable(6));
    }
};

QTEST_GUILESS_MAIN(ClipboardTest)
#include "clipboard_test.moc"
