// The article search: every field and language, wildcards, quotes and pattern characters taken
// literally, whole words, letter case, the order of the hits, and going to a hit.
#include "VariantsFixture.h"

#include "editing/ArticleSearch.h"
#include "store/Languages.h"

#include <QtTest>

#include <memory>

using namespace orv::editing;

// All cases share one catalogue built once in initTestCase. init switches back to language 1
// because some cases leave another language current.
class ArticleSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VariantsFixture> x;

    // Values in more come first, so codice and, when given, titolo override any keys of the same
    // name there.
    qint32 add(const QString& dept, int order, const QString& code, const QString& title,
               const QMap<QString, QVariant>& more = {})
    {
        QMap<QString, QVariant> values = more;
        values.insert("codice", code);
        // A null title leaves titolo NULL. An empty but non-null string would be stored as an
        // empty text instead.
        if (!title.isNull())
            values.insert("titolo", title);
        return x->addArticle(dept, order, values);
    }

    // The codes are kept in the order searchArticles returns its hits, so each expected list also
    // checks the ordering.
    QStringList codes(SearchField field, const QString& text, bool whole)
    {
        QStringList result;
        for (const SearchHit& h : searchArticles(VariantsFixture::state(), field, text, whole))
            result << h.codice;
        return result;
    }

private slots:
    void initTestCase()
    {
        x = std::make_unique<VariantsFixture>();
        // Hits are expected by department order (cat001 at 100 before cat002 at 105), then by each
        // article's ordinamento. So A1, A2, A3 come before B1, B2, B3, whatever order they were
        // inserted in.
        x->addDepartment("cat001", 100);
        x->addDepartment("cat002", 105);
        // Made out of order: the hits come by department, then by order.
        add("cat002", 100, "B1", "rossone");
        add("cat001", 110, "A3", "maglia rosso e blu", {{"titolo_l2", "red and blue shirt"}});
        add("cat001", 100, "A1", "Rosso", {{"titolo_l2", "Red"}, {"sottotitolo", "Lana merino"}});
        // The \r\n line break between the two words is what the "line break is a word edge" case
        // relies on.
        add("cat001", 105, "A2", "grosso", {{"descrizione", "Riga uno\r\nrosso"}});
        add("cat002", 105, "B2", "blu, rosso, verde", {{"note", "da ordinare"}});
        add("cat002", 110, "B3", "rosso scuro", {{"note_l2", "dark"}});
        add("cat002", 115, "C1", "CAFFÈ perché", {{"sottotitolo_l2", "perch"}});
        add("cat002", 120, "C2", "50% sconto", {{"descrizione", "a_b l'uomo [x] #1"}});
        // C-3 has no title, so the "blanks only" case lists every titled article but not this one.
        add("cat002", 125, "C-3", QString());  // no title
    }
    void cleanupTestCase() { x.reset(); }
    void init() { orv::store::CambiaLingua(1); }

    void search_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QStringList>("expected");
        const int T = int(SearchField::Titolo), C = int(SearchField::Codice),
                  S = int(SearchField::Sottotitolo), D = int(SearchField::Descrizione),
                  N = int(SearchField::Note);
        // "oss" appears inside Rosso, grosso, rossone and the three other "rosso" titles, so six
        // hits come back in department-then-order sequence.
        QTest::newRow("part of a word") << 1 << T << "oss" << false
                                        << QStringList{"A1", "A2", "A3", "B1", "B2", "B3"};
        // Whole-word matching takes Rosso, "maglia rosso e blu", "blu, rosso, verde" (comma as the
        // edge) and "rosso scuro". It leaves out grosso and rossone.
        QTest::newRow("whole word")
            << 1 << T << "rosso" << true << QStringList{"A1", "A3", "B2", "B3"};
        QTest::newRow("letter case") << 1 << T << "ROSSO" << true
                                     << QStringList{"A1", "A3", "B2", "B3"};
        QTest::newRow("accented letter, other case") << 1 << T << "caffè" << false
                                                     << QStringList{"C1"};
        QTest::newRow("accented whole word, other case") << 1 << T << "caffè" << true
                                                         << QStringList{"C1"};
        // "perch" counts as a whole word inside "perché", so the accented letter ends the word
        // here.
        QTest::newRow("accent is a word edge") << 1 << T << "perch" << true << QStringList{"C1"};
        QTest::newRow("one character") << 1 << T << "r?sso" << true
                                       << QStringList{"A1", "A3", "B2", "B3"};
        QTest::newRow("any run") << 1 << T << "m*blu" << false << QStringList{"A3"};
        // The trailing run lets the whole word "ross*" also take rossone, unlike a plain "rosso".
        QTest::newRow("whole word with a run") << 1 << T << "ross*" << true
                                               << QStringList{"A1", "A3", "B1", "B2", "B3"};
        QTest::newRow("blanks only: every title")
            << 1 << T << "   " << false
            << QStringList{"A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2"};
        // The blanks around the text are dropped before the whole-word match.
        QTest::newRow("blanks around") << 1 << T << "  grosso " << true << QStringList{"A2"};
        QTest::newRow("percent is literal") << 1 << T << "50%" << false << QStringList{"C2"};
        QTest::newRow("percent alone") << 1 << T << "%" << false << QStringList{"C2"};
        QTest::newRow("underscore is literal") << 1 << D << "a_b" << false << QStringList{"C2"};
        QTest::newRow("underscore finds no other") << 1 << D << "_" << false << QStringList{"C2"};
        QTest::newRow("quote") << 1 << D << "l'uomo" << true << QStringList{"C2"};
        // Quotes and equals signs are matched as literal text; no title holds them, so nothing is
        // found.
        QTest::newRow("quote breaks nothing") << 1 << T << "' OR '1'='1" << false << QStringList{};
        QTest::newRow("brackets and hash literal") << 1 << D << "[x] #1" << false
                                                   << QStringList{"C2"};
        QTest::newRow("backslash") << 1 << T << "\\" << false << QStringList{};
        QTest::newRow("line break is a word edge") << 1 << D << "rosso" << true
                                                   << QStringList{"A2"};
        QTest::newRow("code") << 1 << C << "c-" << false << QStringList{"C-3"};
        // With whole set, a code must match the entire field, case aside, so "b2" finds only B2.
        QTest::newRow("code as whole field") << 1 << C << "b2" << true << QStringList{"B2"};
        QTest::newRow("subtitle") << 1 << S << "merino" << true << QStringList{"A1"};
        QTest::newRow("notes") << 1 << N << "ordinare" << false << QStringList{"B2"};
        QTest::newRow("language 2 title") << 2 << T << "red" << true << QStringList{"A1", "A3"};
        // In language 2 the title search reads titolo_l2, where no "rosso" was written.
        QTest::newRow("language 2 does not see language 1") << 2 << T << "rosso" << false
                                                            << QStringList{};
        // The code is not per language, so a language-2 search still finds A1.
        QTest::newRow("language 2 code") << 2 << C << "A1" << true << QStringList{"A1"};
        QTest::newRow("language 2 subtitle") << 2 << S << "perch" << true << QStringList{"C1"};
        QTest::newRow("language 2 notes") << 2 << N << "DARK" << false << QStringList{"B3"};
        QTest::newRow("no hit") << 1 << T << "verdone" << false << QStringList{};
    }
    void search()
    {
        QFETCH(int, language);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QFETCH(QStringList, expected);
        // searchArticles reads the current language from the shared state, so the language has to
        // be switched before the call.
        orv::store::CambiaLingua(language);
        QCOMPARE(codes(SearchField(field), text, whole), expected);
    }

    void hitsCarryTheShownColumns()
    {
        orv::store::CambiaLingua(2);
        const auto hits = searchArticles(VariantsFixture::state(), SearchField::Codice, "A1", true);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].catID, QString("cat001"));
        QCOMPARE(hits[0].titolo, QString("Red"));
        // A1 has a subtitle only in language 1, so the hit's subtitle in language 2 is empty. The
        // hit's columns come from the current language.
        QVERIFY(hits[0].sottotitolo.isEmpty());
        QVERIFY(hits[0].id > 0);
    }

    void likeFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        // * becomes %, ? becomes _, and the result is wrapped in % so it matches anywhere.
        QTest::newRow("wildcards") << "a*b?c" << "%a%b_c%";
        // The text is the four characters 5 % _ \. Each of the last three is escaped with a
        // backslash, giving %5\%\_\\% in the pattern.
        QTest::newRow("engine's own characters") << "5%_\\" << "%5\\%\\_\\\\%";
        // The non-ASCII é turns into the one-character wildcard _.
        QTest::newRow("letters beyond ASCII") << "perché" << "%perch_%";
        QTest::newRow("empty") << "" << "%%";
    }
    void likeFilter()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QCOMPARE(orv::editing::likeFilter(text), pattern);
    }

    void keyPolicy_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // filterSearchText keeps ASCII letters, digits, blanks, the two wildcards and the small
        // accented letters. Capital accented letters, punctuation and the engine's own characters
        // are dropped.
        QTest::newRow("letters, digits, wildcards") << "aZ09 *?" << "aZ09 *?";
        QTest::newRow("small accented letters") << "àèéìòù" << "àèéìòù";
        QTest::newRow("capital accented letters") << "ÈÀ" << "";
        QTest::newRow("quote, stop, hyphen") << "l'u.o-mo" << "luomo";
        QTest::newRow("engine characters") << "%_\\[]#" << "";
    }
    void keyPolicy()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QCOMPARE(filterSearchText(pasted), kept);
    }

    void fieldTags()
    {
        // Every field must come back from its own tag unchanged.
        for (SearchField f : {SearchField::Codice, SearchField::Titolo, SearchField::Sottotitolo,
                              SearchField::Descrizione, SearchField::Note})
            QCOMPARE(searchFieldFromTag(searchFieldTag(f)), std::optional<SearchField>(f));
        QCOMPARE(searchFieldTag(SearchField::Descrizione), QString("descrizione"));
        QVERIFY(!searchFieldFromTag("prezzo"));
        // The tags are matched with their exact letter case, so "Titolo" is rejected.
        QVERIFY(!searchFieldFromTag("Titolo"));
    }

    void goToAHitInAnotherDepartment()
    {
        orv::store::CatalogState& s = VariantsFixture::state();
        const auto hits = searchArticles(s, SearchField::Codice, "B3", true);
        QCOMPARE(hits.size(), 1);
        // The cursors start on cat001 so the move to cat002 can be seen.
        s.dataCategorie->findFirst("ID", "cat001");
        QCOMPARE(moveCursorsToArticle(hits[0].id), std::optional<QString>("cat002"));
        QCOMPARE(s.dataCategorie->value("ID").toString(), QString("cat002"));
        QCOMPARE(s.dataArticoli->value("codice").toString(), QString("B3"));
        // The article cursor is reloaded for cat002, which holds B1, B2, B3, C1, C2 and C-3.
        QCOMPARE(s.dataArticoli->recordCount(), 6);  // the department's articles
    }

    void goToAHitThatIsGone_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::newRow("article deleted") << "article";
        QTest::newRow("department deleted") << "department";
    }
    void goToAHitThatIsGone()
    {
        QFETCH(QString, deleted);
        orv::store::CatalogState& s = VariantsFixture::state();
        // The article is written before its department exists, and the search still finds it once
        // cat003 is added.
        const qint32 id = x->addArticle("cat003", 100, {{"codice", "Z1"}});
        x->addDepartment("cat003", 110);
        const auto hits = searchArticles(s, SearchField::Codice, "Z1", true);
        QCOMPARE(hits.size(), 1);
        if (deleted == "article")
            x->db().exec("DELETE FROM articoli WHERE ID=?", {id});
        else
            x->db().exec("DELETE FROM categorie WHERE ID=?", {QString("cat003")});
        s.dataCategorie->findFirst("ID", "cat001");
        const int position = s.dataArticoli->absolutePosition();
        // A hit whose row or department is gone returns nullopt and leaves both cursors exactly
        // where they stood.
        QCOMPARE(moveCursorsToArticle(hits[0].id), std::nullopt);
        QCOMPARE(s.dataCategorie->value("ID").toString(), QString("cat001"));
        QCOMPARE(s.dataArticoli->absolutePosition(), position);
        // Both deletes are needed because each data row removes only one of the two rows. Without
        // them, the next row would add cat003 a second time and leave an extra Z1.
        x->db().exec("DELETE FROM articoli WHERE codice='Z1'");
        x->db().exec("DELETE FROM categorie WHERE ID='cat003'");
    }
};

// No window is needed, since the fixture records the main window's calls.
QTEST_GUILESS_MAIN(ArticleSearchTest)
#include "articlesearch_test.moc"
