/*
 * Exercises the department and article editing commands against a freshly built shop. init creates
 * the fixture and runs buildShop before every test, and cleanup discards it, so no test sees
 * another's changes. Each test selects a record through the fixture, then runs a numeric command
 * through EseguiComando or calls an editing function directly. It checks the rows in categorie and
 * articoli, the shared state counters, the messages the scripted UI showed and, where nothing may
 * change, that the fixture's dump matches the one taken before. Answers to confirmation messages
 * are queued on the UI before the command runs.
 */
#include "editing/Commands.h"
#include "store/Languages.h"
#include "editing/EseguiComando.h"

#include "editing/EditingFixture.h"

#include <QtTest>

#include <memory>

using namespace orv::editing;

class DepartmentsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EditingFixture> f;

    // Looks a department up by its title, so titles must be unique in the shop; an unknown title
    // yields an empty string, which the drop tests rely on.
    QString idOf(const QString& title)
    {
        return f->db()
            .scalar("SELECT ID FROM categorie WHERE titolo=?", {title})
            .toString();
    }
    // Same lookup for articles; the ID is numeric, and an unknown title gives 0.
    qint64 articleOf(const QString& title)
    {
        return f->db().scalar("SELECT ID FROM articoli WHERE titolo=?", {title}).toLongLong();
    }
    QString structure(const QString& title)
    {
        const auto r = f->db().query(
            "SELECT genitore, ordinamento, livello, hafigli FROM categorie WHERE titolo=?",
            {title});
        if (r.rows.isEmpty())
            return "<none>";
        QString parent = r.rows[0][0].toString();
        // "###" marks the root and has no title of its own, so it is kept as it is.
        if (parent != "###")
            parent = f->titleOf(parent);
        return QStringLiteral("%1,%2,%3,%4")
            .arg(parent, r.rows[0][1].toString(), r.rows[0][2].toString(),
                 r.rows[0][3].toString());
    }

private slots:
    void init()
    {
        f = std::make_unique<EditingFixture>();
        f->buildShop();
    }
    void cleanup() { f.reset(); }

    void shopAsBuilt()
    {
        QCOMPARE(f->children("###"), (QStringList{"A", "B", "C"}));
        QCOMPARE(f->children(f->A), (QStringList{"A1", "A2"}));
        // Pins the IDs the fixture hands out, since later checks use them and their order.
        QCOMPARE(f->A, QStringLiteral("cat001"));
        QCOMPARE(f->A1, QStringLiteral("cat004"));
        // A1's pagina column holds its own ID.
        QCOMPARE(f->db().scalar("SELECT pagina FROM categorie WHERE ID=?", {f->A1}).toString(),
                 f->A1);
        QCOMPARE(f->db().scalar("SELECT template FROM categorie WHERE ID=?", {f->A}).toString(),
                 QStringLiteral("modello1"));
        QCOMPARE(structure("A"), QStringLiteral("###,1,1,1"));
        QCOMPARE(structure("A1"), QStringLiteral("A,1,2,0"));
        QCOMPARE(f->articles(f->B), (QStringList{"P", "Q", "R"}));
        // Four articles in all: P, Q and R under B, plus the one under C that
        // deleteTheLastDepartmentIsRefused answers for.
        QCOMPARE(f->state().NumArticoli, 4);
        QVERIFY(!f->state().BloccaEventi);
    }

    // Departments: codes 14 (after), 15 (before), 17 (up), 16 (down); articles: 3, 2, 0, 1.
    void orderOfInsertsAndMoves_data()
    {
        QTest::addColumn<bool>("articles");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("current");  // title
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("currentAfter");

        // Tokens in the cases below are 1-based positions in these lists; "X" is the row a command
        // inserts, and "o" is the only child.
        const QStringList top{"A", "B", "C"};
        const QStringList arts{"P", "Q", "R"};
        struct Case {
            const char* name;
            int depCode;
            int artCode;
            // Position 3 picks the "only" expectations instead of "order".
            int pos;  // 0 first, 1 middle, 2 last, 3 only child
            QStringList order;
            QStringList only;
            const char* after;
        };
        const QList<Case> cases = {
            {"after first", 14, 3, 0, {"1", "X", "2", "3"}, {}, "X"},
            {"after middle", 14, 3, 1, {"1", "2", "X", "3"}, {}, "X"},
            {"after last", 14, 3, 2, {"1", "2", "3", "X"}, {}, "X"},
            {"after only", 14, 3, 3, {}, {"o", "X"}, "X"},
            {"before first", 15, 2, 0, {"X", "1", "2", "3"}, {}, "X"},
            {"before middle", 15, 2, 1, {"1", "X", "2", "3"}, {}, "X"},
            {"before last", 15, 2, 2, {"1", "2", "X", "3"}, {}, "X"},
            {"before only", 15, 2, 3, {}, {"X", "o"}, "X"},
            {"up first", 17, 0, 0, {"1", "2", "3"}, {}, "1"},
            {"up middle", 17, 0, 1, {"2", "1", "3"}, {}, "2"},
            {"up last", 17, 0, 2, {"1", "3", "2"}, {}, "3"},
            {"up only", 17, 0, 3, {}, {"o"}, "o"},
            {"down first", 16, 1, 0, {"2", "1", "3"}, {}, "1"},
            {"down middle", 16, 1, 1, {"1", "3", "2"}, {}, "2"},
            {"down last", 16, 1, 2, {"1", "2", "3"}, {}, "3"},
            {"down only", 16, 1, 3, {}, {"o"}, "o"},
        };
        // Each case becomes two rows: one for departments among A, B, C and one for articles among
        // P, Q, R. For example, "article after middle" selects Q, runs code 3 and expects P, Q, X,
        // R with X current.
        for (bool articles : {false, true}) {
            const QStringList names = articles ? arts : top;
            // "A1only" is a placeholder that the test turns into A1 once A2 has been deleted; S is
            // an article alone in its department.
            const QString only = articles ? "S" : "A1only";
            auto name = [&](const QString& token) {
                if (token == "X")
                    return QStringLiteral("X");
                if (token == "o")
                    return only;
                return names[token.toInt() - 1];
            };
            for (const Case& c : cases) {
                QStringList order;
                for (const QString& t : (c.pos == 3 ? c.only : c.order))
                    order << name(t);
                // The selection for the case: the sibling at position pos, or the only child.
                const QString current = c.pos == 3 ? only : names[c.pos];
                QTest::addRow("%s %s", articles ? "article" : "department", c.name)
                    << articles << (articles ? c.artCode : c.depCode) << current << order
                    << name(QString::fromLatin1(c.after));
            }
        }
    }
    void orderOfInsertsAndMoves()
    {
        QFETCH(bool, articles);
        QFETCH(int, code);
        QFETCH(QString, current);
        QFETCH(QStringList, order);
        QFETCH(QString, currentAfter);
        // The only child: A2 removed first, so A1 stands alone under A.
        if (current == "A1only") {
            f->select(f->A2);
            EseguiComando(13);
            QCOMPARE(f->children(f->A), QStringList{"A1"});
            current = "A1";
            for (QString& t : order)
                if (t == "A1only")
                    t = "A1";
            if (currentAfter == "A1only")
                currentAfter = "A1";
        }
        QString parent;
        // The parent is read before the command, because the command itself may insert or move
        // rows under it.
        if (articles) {
            const qint64 id = articleOf(current);
            parent = f->db().scalar("SELECT catID FROM articoli WHERE ID=?", {id}).toString();
            f->select(parent, id);
        } else {
            f->select(idOf(current));
            parent = f->db().scalar("SELECT genitore FROM categorie WHERE ID=?", {idOf(current)})
                         .toString();
        }
        // Captured before the command, so the total is expected to grow by one only when an "X"
        // was inserted.
        const qint32 total = f->state().NumArticoli;

        EseguiComando(qint16(code));

        QCOMPARE(articles ? f->articles(parent) : f->children(parent), order);
        if (articles) {
            QCOMPARE(f->currentArticleTitle(), currentAfter);
            QCOMPARE(f->state().NumArticoli, total + (order.contains("X") ? 1 : 0));
            // ArticoliReparto counts the articles of the current department, which after the
            // command is the whole expected list.
            QCOMPARE(f->state().ArticoliReparto, qint32(order.size()));
        } else {
            QCOMPARE(f->currentDepartmentTitle(), currentAfter);
            // The sibling cursor must sit on the department the command left current.
            QCOMPARE(f->state().dataFratelli->value("ID").toString(),
                     orv::editing::currentDepartment());
            // The tree shows the new shape.
            QCOMPARE(f->store.window.tree.indexOf(orv::editing::currentDepartment()) >= 0, true);
        }
        QVERIFY(f->ui().shown().isEmpty());
        QVERIFY(!f->state().BloccaEventi);
        // The last selection reported to the port must agree with the current selection.
        QCOMPARE(f->port.selections.last(), currentSelection());
    }

    void newSubDepartment_data()
    {
        // An empty title selects the root, by passing an empty ID to select.
        QTest::addColumn<QString>("parent");  // title; "" the root
        QTest::addColumn<QString>("expected");  // genitore,ordinamento,livello,hafigli
        // Three top-level departments exist, so a new one under the root takes ordinamento 4; B
        // has no sub-departments, so its new child is the first.
        QTest::newRow("root: after the last top-level") << "" << "###,4,1,0";
        QTest::newRow("after the last child") << "A" << "A,3,2,0";
        QTest::newRow("first child") << "B" << "B,1,2,0";
    }
    void newSubDepartment()
    {
        QFETCH(QString, parent);
        QFETCH(QString, expected);
        f->select(parent.isEmpty() ? QString() : idOf(parent));
        EseguiComando(20);
        const QString id = currentDepartment();
        QVERIFY(!id.isEmpty());
        // A title is given so that structure can find the new row.
        f->setTitle("categorie", id, "N");
        QCOMPARE(structure("N"), expected);
        if (!parent.isEmpty())
            QCOMPARE(structure(parent).section(',', 3), QStringLiteral("1"));
        // A new department starts with no articles.
        QCOMPARE(f->state().ArticoliReparto, 0);
    }

    void insertWithRootSelectedCreatesNothing()
    {
        const QString before = f->dump();
        // Nothing is selected after init, so both inserts have nothing to place a row after and
        // report failure.
        QVERIFY(InserisciRepartoDopo().isEmpty());
        QVERIFY(!InserisciArticoloDopo());
        QCOMPARE(f->dump(), before);
    }

    void deleteDepartmentWithoutArticlesAsksNothing()
    {
        f->select(f->A2);
        EseguiComando(13);
        QVERIFY(f->ui().shown().isEmpty());
        QCOMPARE(f->children(f->A), QStringList{"A1"});
        // A keeps hafigli 1 while A1 remains.
        QCOMPARE(structure("A"), QStringLiteral("###,1,1,1"));
        // Deleting a child leaves its parent current.
        QCOMPARE(f->currentDepartmentTitle(), QStringLiteral("A"));
        // The only child gone, its parent has no children left.
        f->select(f->A1);
        EseguiComando(13);
        QCOMPARE(structure("A"), QStringLiteral("###,1,1,0"));
        QCOMPARE(f->currentDepartmentTitle(), QStringLiteral("A"));
    }

    void deleteDepartmentWithArticles_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps everything") << false;
        QTest::newRow("Yes deletes the articles too") << true;
    }
    void deleteDepartmentWithArticles()
    {
        QFETCH(bool, yes);
        f->select(f->B);
        const QString before = f->dump();
        // The answer is queued before the command, which asks the question while it runs.
        yes ? f->ui().yes() : f->ui().no();
        EseguiComando(13);
        QCOMPARE(f->ui().shown().size(), 1);
        QCOMPARE(f->ui().last().text,
                 QStringLiteral("Il reparto contiene articoli che saranno cancellati. "
                                "Eliminarlo comunque?"));
        // No is the default button, so accepting the default keeps the department.
        QCOMPARE(f->ui().last().defaultButton, orv::sys::Messaggi::Button::No);
        if (!yes) {
            QCOMPARE(f->dump(), before);
            return;
        }
        QCOMPARE(f->children("###"), (QStringList{"A", "C"}));
        QCOMPARE(f->db().scalar("SELECT COUNT(*) FROM articoli WHERE catID=?", {f->B}).toInt(), 0);
        // B's three articles went with it, leaving the one under C.
        QCOMPARE(f->state().NumArticoli, 1);
        // A top-level department gone: the root is selected.
        QVERIFY(currentDepartment().isEmpty());
        // With the root selected the count is -1 rather than 0.
        QCOMPARE(f->state().ArticoliReparto, -1);
        QCOMPARE(f->store.window.articleCounter, QStringLiteral(" Articoli:  1"));
        QCOMPARE(f->store.window.tree.indexOf(f->B), -1);
    }

    void deleteDepartmentWithSubDepartmentsIsRefused()
    {
        f->select(f->A);
        const QString before = f->dump();
        EseguiComando(13);
        QCOMPARE(f->ui().shown().size(), 1);
        QCOMPARE(f->ui().last().icon, orv::sys::Messaggi::Icon::Information);
        QCOMPARE(f->ui().last().text,
                 QStringLiteral("Non è consentito eliminare un reparto che contiene "
                                "sottoreparti.\nPer cancellare questo reparto è necessario "
                                "rimuovere i sottoreparti."));
        QCOMPARE(f->dump(), before);
    }

    // A catalogue whose children flag is out of step with its rows (an older program, an
    // import): the department with children is still refused, so none loses its parent.
    void deleteWithAStaleChildrenFlagIsRefused()
    {
        // The catalogue is closed so its file can be edited directly, then reopened so the stale
        // flag is what the program reads.
        orv::store::closeCatalogue();
        catalogue_folder::sql(StoreFixture::mdb(f->folder),
                              "UPDATE categorie SET hafigli=0 WHERE titolo='A'");
        QCOMPARE(orv::store::ApriCatalogo(), 1);
        f->select(f->A);
        const QString before = f->dump();
        EseguiComando(13);
        QCOMPARE(f->ui().shown().size(), 1);
        QVERIFY(f->ui().last().text.startsWith("Non è consentito eliminare un reparto"));
        QCOMPARE(f->dump(), before);
    }

    // In the second language a new department's title goes into that language's column only.
    void newDepartmentTitledInTheEditingLanguage()
    {
        // Switches to language 2, whose title column carries the _l2 suffix.
        orv::store::CambiaLingua(2);
        f->select(f->B);
        EseguiComando(14);
        const QString id = currentDepartment();
        QCOMPARE(f->db().scalar("SELECT titolo_l2 FROM categorie WHERE ID=?", {id}).toString(),
                 QStringLiteral("Nuovo Reparto"));
        // The base-language title is left NULL, not filled with a default.
        QVERIFY(f->db().scalar("SELECT titolo FROM categorie WHERE ID=?", {id}).isNull());
    }

    void deleteTheLastDepartmentIsRefused()
    {
        // Children go before A, since a department with sub-departments is refused.
        for (const QString& id : {f->A1, f->A2, f->A}) {
            f->select(id);
            EseguiComando(13);
        }
        f->select(f->B);
        // B holds articles, so its deletion needs a yes.
        f->ui().yes();
        EseguiComando(13);
        f->select(f->C);
        f->ui().clear();
        f->ui().yes();  // about its article; then the refusal
        const QString before = f->dump();
        // C is the last department left, so the command must refuse even after the yes.
        EseguiComando(13);
        QCOMPARE(f->ui().last().text,
                 QStringLiteral("Almeno un reparto deve essere definito: non è possibile "
                                "eliminare questo reparto"));
        QCOMPARE(f->dump(), before);
    }

    void deleteArticle_data()
    {
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("currentAfter");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("first: the next") << "P" << "Q" << QStringList{"Q", "R"};
        QTest::newRow("middle: the previous") << "Q" << "P" << QStringList{"P", "R"};
        QTest::newRow("last: the previous") << "R" << "Q" << QStringList{"P", "Q"};
        // Deleting the only article leaves no current article, hence the empty title.
        QTest::newRow("only: none") << "S" << "" << QStringList{};
    }
    void deleteArticle()
    {
        QFETCH(QString, article);
        QFETCH(QString, currentAfter);
        QFETCH(QStringList, left);
        // The department is read from the article, so the selection matches the one the command
        // acts on.
        const qint64 id = articleOf(article);
        const QString dep = f->db().scalar("SELECT catID FROM articoli WHERE ID=?", {id}).toString();
        f->select(dep, id);
        f->ui().yes();
        // Code 4 asks for confirmation, then deletes and moves the current article to the next or
        // previous one as the rows expect.
        EseguiComando(4);
        QCOMPARE(f->ui().last().text, QStringLiteral("Eliminare l'articolo selezionato?"));
        QCOMPARE(f->ui().last().defaultButton, orv::sys::Messaggi::Button::No);
        QCOMPARE(f->articles(dep), left);
        QCOMPARE(f->currentArticleTitle(), currentAfter);
        // One of the four articles is gone.
        QCOMPARE(f->state().NumArticoli, 3);
        QCOMPARE(f->state().ArticoliReparto, qint32(left.size()));
    }

    void deleteArticleAnsweredNo()
    {
        f->select(f->B, f->Q);
        const QString before = f->dump();
        f->ui().no();
        EseguiComando(4);
        QCOMPARE(f->dump(), before);
    }

    // The example of the drop: C onto A in the load order A, B, C, A1, A2.
    void dropRewritesEveryDepartment()
    {
        // Every row is renumbered in one running ordinamento across the whole tree. C takes the
        // place right after its new parent A (4), and A's old children follow (5 and 6); C also
        // becomes A's first child and the current department.
        QVERIFY(TrascinaReparto(f->C, f->A));
        QCOMPARE(structure("A"), QStringLiteral("###,2,1,1"));
        QCOMPARE(structure("B"), QStringLiteral("###,3,1,0"));
        QCOMPARE(structure("C"), QStringLiteral("A,4,2,0"));
        QCOMPARE(structure("A1"), QStringLiteral("A,5,2,0"));
        QCOMPARE(structure("A2"), QStringLiteral("A,6,2,0"));
        QCOMPARE(f->children(f->A), (QStringList{"C", "A1", "A2"}));
        QCOMPARE(f->currentDepartmentTitle(), QStringLiteral("C"));
        // The in-memory tree must also hang C's node under A's node.
        QCOMPARE(f->store.window.tree.nodes()[f->store.window.tree.indexOf(f->C)].parent,
                 f->store.window.tree.indexOf(f->A));
        QVERIFY(!f->state().BloccaEventi);
    }

    void dropOfAnotherChild()
    {
        QVERIFY(TrascinaReparto(f->A2, f->B));
        // A2 keeps its running number 6 but moves to level 2 under B, and B's hafigli becomes 1.
        QCOMPARE(structure("A2"), QStringLiteral("B,6,2,0"));
        QCOMPARE(structure("B"), QStringLiteral("###,3,1,1"));
        QCOMPARE(structure("A"), QStringLiteral("###,2,1,1"));
        // The only child moved away: its old parent has none.
        QVERIFY(TrascinaReparto(f->A1, f->C));
        QCOMPARE(structure("A"), QStringLiteral("###,2,1,0"));
    }

    void dropMovesTheSubTreeLevels()
    {
        QVERIFY(TrascinaReparto(f->A, f->B));
        // The subtree moves with A: its children drop from level 2 to 3, and they drop back once A
        // returns to the root.
        QCOMPARE(structure("A"), QStringLiteral("B,2,2,1"));
        QCOMPARE(structure("A1"), QStringLiteral("A,5,3,0"));
        QCOMPARE(structure("A2"), QStringLiteral("A,6,3,0"));
        QVERIFY(TrascinaReparto(f->A, "###"));
        QCOMPARE(structure("A1"), QStringLiteral("A,5,2,0"));
    }

    void dropOntoItselfOrItsDescendantChangesNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("onto its child") << "A" << "A1";
        QTest::newRow("onto itself") << "A" << "A";
        QTest::newRow("unknown target") << "A" << "nothing";
    }
    void dropOntoItselfOrItsDescendantChangesNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        // An unknown title gives no ID, so the raw text is passed as a target that matches no
        // department.
        const QString targetId = idOf(target).isEmpty() ? target : idOf(target);
        const QString before = f->dump();
        QVERIFY(!TrascinaReparto(idOf(source), targetId));
        QCOMPARE(f->dump(), before);
    }

    // A title holding the tree's separator does not make the department any deeper.
    void levelComesFromTheParentChain()
    {
        // Backslashes are written into A's title; C's level must still be its parent's level plus
        // one.
        f->setTitle("categorie", f->A, "A\\a\\b");
        QVERIFY(TrascinaReparto(f->C, f->A));
        QCOMPARE(f->db().scalar("SELECT livello FROM categorie WHERE ID=?", {f->C}).toInt(), 2);
        QCOMPARE(f->db().scalar("SELECT livello FROM categorie WHERE ID=?", {f->A}).toInt(), 1);
    }

    void dropOntoTheRootRenumbersByLoadOrder()
    {
        // Dropping B on the root keeps it among A, B and C in load order, and C keeps ordinamento
        // 4.
        QVERIFY(TrascinaReparto(f->B, "###"));
        QCOMPARE(f->children("###"), (QStringList{"A", "B", "C"}));
        QCOMPARE(structure("C"), QStringLiteral("###,4,1,0"));
    }
};

QTEST_GUILESS_MAIN(DepartmentsTest)
#include "departments_test.moc"
