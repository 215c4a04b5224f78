/*
 * Tests the catalogue's language handling against a real database that is copied for each test
 * from a template catalogue built once. Each test opens its copy exclusively in the shared catalog
 * state, resets the current language and the event block, and sends view callbacks to a
 * RecordingView. The tests cover counting, showing and saving language names, building
 * per-language SELECT text, mapping a column to the current language, and switching language while
 * the cursors keep their records. The private helpers fill in sample content and bind the cursors,
 * with a repositioned handler that logs to events_.
 */
#include "store/Languages.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "store/CopiaCartella.h"

#include "support/CatalogueFixture.h"
#include "support/TestEnv.h"

#include <QtTest>

using namespace orv::store;
using orv::db::Database;
using orv::db::OpenMode;
using orv::db::RecordCursor;

namespace {

// Records every LanguageView callback so that tests can compare what the language code asked the
// view to show, instead of needing a real window.
class RecordingView : public LanguageView {
public:
    // One slot per language, indexed by language minus one; the slots start empty and hidden so
    // that any item the code never set shows up in comparisons.
    QStringList captions{"", "", "", ""};
    QList<bool> visible{false, false, false, false};
    bool copyEnabled = false;
    QStringList shown;  // "language:name"
    // Counts root selections; the switch tests expect 0 when a department stays current and 1 when
    // the cursor sits at the root.
    int rootSelections = 0;

    // k is 1-based, as the captions "&1 - ..." show, so it is stored at k - 1; only 1 to 4 fit the
    // four slots.
    void setLanguageItem(int k, const QString& caption, bool v) override
    {
        captions[k - 1] = caption;
        visible[k - 1] = v;
    }
    void setCopyEnabled(bool enabled) override { copyEnabled = enabled; }
    void showCurrentLanguage(int language, const QString& name) override
    {
        shown << QStringLiteral("%1:%2").arg(language).arg(name);
    }
    void selectTreeRoot() override { ++rootSelections; }
};

// Turns the literal "NULL" from the test data into a null QVariant so the column is stored as SQL
// NULL; any other text, including an empty string, is stored as given.
QVariant nullable(const QString& s)
{
    return s == "NULL" ? QVariant() : QVariant(s);
}

}  // namespace

class LanguagesTest : public QObject {
    Q_OBJECT

private slots:
    // The template catalogue is made once for the whole run; init copies it so that no test sees
    // another test's changes.
    void initTestCase()
    {
        base_ = std::make_unique<TestEnv>();
        template_ = fixture::makeCatalogue(base_->home(), base_->root(), "cat");
        QVERIFY(!template_.isEmpty());
    }
    // base_ holds the template, so it is released only after every test has run.
    void cleanupTestCase() { base_.reset(); }

    // The target folder must exist before the copy, and the database is opened only after the copy
    // so that it opens the fresh catalog.mdb.
    void init()
    {
        env_ = std::make_unique<TestEnv>();
        folder_ = env_->root() + "/cat";
        QVERIFY(QDir().mkpath(folder_));
        CopiaCartella(template_, folder_);
        CatalogState& s = catalogState();
        s.dbCatalogo = std::make_unique<Database>();
        s.dbCatalogo->open(folder_ + "/catalog.mdb", OpenMode::Exclusive);
        s.LinguaCorrente = 0;
        s.BloccaEventi = false;
        setLanguageView(&view_);
    }
    // Tears down in reverse order: the view is detached first so no callback reaches it during
    // teardown, and the cursors, which hold a reference to the database, are released before the
    // database is destroyed.
    void cleanup()
    {
        setLanguageView(nullptr);
        // Resets all recorded fields so that the next test starts with empty captions and zero
        // counts.
        view_ = RecordingView();
        CatalogState& s = catalogState();
        s.releaseCursors();
        s.dbCatalogo.reset();
        s.LinguaCorrente = 0;
        env_.reset();
    }

    // The count stops at the first empty or NULL name among names 2 to 4; name 1 is never tested,
    // so all empty gives 1 and {"", "Inglese", "", ""} gives 2; {"Italiano", "", "Francese",
    // "Tedesco"} gives 1 because name 2 is empty; a single blank " " counts as a name.
    void languageCount_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("count");
        QTest::newRow("gap after two") << QStringList{"Italiano", "Inglese", "", "Tedesco"} << 2;
        QTest::newRow("gap after one") << QStringList{"Italiano", "", "Francese", "Tedesco"} << 1;
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << 1;
        QTest::newRow("all NULL") << QStringList{"NULL", "NULL", "NULL", "NULL"} << 1;
        QTest::newRow("four") << QStringList{"Italiano", "Inglese", "Francese", "Tedesco"} << 4;
        QTest::newRow("three") << QStringList{"Italiano", "Inglese", "Francese", "NULL"} << 3;
        QTest::newRow("first name untested") << QStringList{"", "Inglese", "", ""} << 2;
        QTest::newRow("blanks are a name") << QStringList{"Italiano", " ", "", ""} << 2;
    }
    // Writes the four names into the lingue row, reads them back with LeggiLingue, and checks the
    // count, the stored names and every view item.
    void languageCount()
    {
        QFETCH(QStringList, names);
        QFETCH(int, count);
        CatalogState& s = catalogState();
        s.dbCatalogo->exec("UPDATE lingue SET lingua1 = ?, lingua2 = ?, lingua3 = ?, lingua4 = ?",
                           {nullable(names[0]), nullable(names[1]), nullable(names[2]),
                            nullable(names[3])});
        LeggiLingue();
        QCOMPARE(int(s.NumLingue), count);
        // countLanguages sees only names 2 to 4, and NomiLingue is indexed from 1, so index 0 is
        // unused.
        QCOMPARE(countLanguages(s.NomiLingue[2], s.NomiLingue[3], s.NomiLingue[4]), count);
        for (int k = 1; k <= 4; ++k) {
            // A NULL column reads back as a null QString, which is what the caption then shows
            // after "&k - ".
            const QString name = names[k - 1] == "NULL" ? QString() : names[k - 1];
            QCOMPARE(s.NomiLingue[k], name);
            // Every caption is set, also for hidden languages; only visibility depends on the
            // count.
            QCOMPARE(view_.captions[k - 1], QStringLiteral("&%1 - %2").arg(k).arg(name));
            QCOMPARE(view_.visible[k - 1], k <= count);
        }
        // Copying between languages is offered only when there are at least two languages.
        QCOMPARE(view_.copyEnabled, count > 1);
    }

    void languagesWithoutTheirRow_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("no row") << "DELETE FROM lingue";
        QTest::newRow("no table") << "DROP TABLE lingue";
    }
    // With the lingue row or the whole table missing, both reading and saving must fail with
    // orv::db::Error rather than fall back to defaults.
    void languagesWithoutTheirRow()
    {
        QFETCH(QString, damage);
        catalogState().dbCatalogo->exec(damage);
        QVERIFY_THROWS_EXCEPTION(orv::db::Error, LeggiLingue());
        QVERIFY_THROWS_EXCEPTION(orv::db::Error, SalvaLingue());
    }

    // SalvaLingue keeps the count the dialog set, here 3, although the names alone would count 2
    // because name 3 is empty; so language 3 stays visible with an empty caption and language 4
    // stays hidden.
    void savedNamesKeepTheCount()
    {
        CatalogState& s = catalogState();
        // A second row checks that saving writes only the first row by rowid and leaves this one
        // with its NULLs.
        s.dbCatalogo->exec("INSERT INTO lingue (lingua1) VALUES ('second row')");
        // Index 0 is unused; languages are 1 to 4.
        s.NomiLingue = {"", "Italiano", "Inglese", "", "Tedesco"};
        s.NumLingue = 3;  // as the language dialog set it
        SalvaLingue();
        QCOMPARE(int(s.NumLingue), 3);
        QCOMPARE(s.dbCatalogo->query("SELECT lingua1, lingua2, lingua3, lingua4 FROM lingue "
                                     "ORDER BY rowid")
                     .rows,
                 (QList<QVariantList>{{"Italiano", "Inglese", "", "Tedesco"},
                                      {"second row", QVariant(), QVariant(), QVariant()}}));
        QCOMPARE(view_.captions, (QStringList{"&1 - Italiano", "&2 - Inglese", "&3 - ", "&4 - Tedesco"}));
        QCOMPARE(view_.visible, (QList<bool>{true, true, true, false}));
        QVERIFY(view_.copyEnabled);
    }

    // Language 1, 0, an empty string and a qint16 0 all yield the plain "SELECT * FROM table
    // tail"; language 2 or a suffix such as "_l4" yields an explicit column list whose
    // per-language columns are aliased to their base names; out-of-range values, "_l1", and a
    // table with no column list in languages above 1 give empty text.
    void selectText_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("expected");
        const QString tree = "ORDER BY livello, ordinamento";
        const QString plain = "SELECT * FROM categorie ORDER BY livello, ordinamento";
        QTest::newRow("1") << "categorie" << QVariant(1) << tree << plain;
        QTest::newRow("0") << "categorie" << QVariant(0) << tree << plain;
        QTest::newRow("empty text") << "categorie" << QVariant(QString()) << tree << plain;
        QTest::newRow("current 0") << "categorie" << QVariant(qint16(0)) << tree << plain;
        // "note" is aliased as [note] in brackets, unlike the other aliases.
        QTest::newRow("2")
            << "categorie" << QVariant(2) << tree
            << "SELECT categorie.ID, categorie.titolo_l2 AS titolo, categorie.pagina, "
               "categorie.maxarticoli, categorie.template, categorie.genitore, categorie.hafigli, "
               "categorie.ordinamento, categorie.descrizione_l2 AS descrizione, "
               "categorie.immagine0, categorie.note_l2 AS [note], categorie.livello, "
               "categorie.contatore, categorie.imgX0, categorie.imgY0, categorie.immagine1_l2 AS "
               "immagine1, categorie.imgX1_l2 AS imgX1, categorie.imgY1_l2 AS imgY1, "
               "categorie.iva, categorie.sconto FROM categorie ORDER BY livello, ordinamento";
        QTest::newRow("suffix, condition")
            << "articoli" << QVariant("_l4") << "WHERE catID=? ORDER BY ordinamento"
            << "SELECT articoli.catID, articoli.codice, articoli.titolo_l4 AS titolo, "
               "articoli.descrizione_l4 AS descrizione, articoli.ordinamento, "
               "articoli.sottotitolo_l4 AS sottotitolo, articoli.note_l4 AS [note], articoli.link, "
               "articoli.prezzo, articoli.offerta, articoli.novita, articoli.immagine0, "
               "articoli.offertaprezzo, articoli.linkesterno, articoli.ID, articoli.imgX0, "
               "articoli.imgY0, articoli.opzione1, articoli.opzione2, articoli.immagine1, "
               "articoli.imgX1, articoli.imgY1, articoli.immagine2, articoli.imgX2, "
               "articoli.imgY2, articoli.opzione3, articoli.giacenza_l4 AS giacenza, "
               "articoli.peso, articoli.popup, articoli.fuoricatalogo, articoli.inelenco "
               "FROM articoli WHERE catID=? ORDER BY ordinamento";
        QTest::newRow("condition only, language 1")
            << "articoli" << QVariant(1) << "WHERE ID=?" << "SELECT * FROM articoli WHERE ID=?";
        QTest::newRow("no list") << "lingue" << QVariant(2) << "" << "";
        QTest::newRow("no list, language 1") << "lingue" << QVariant(1) << "" << "SELECT * FROM lingue";
        QTest::newRow("language 5") << "articoli" << QVariant(5) << "" << "";
        QTest::newRow("suffix _l5") << "articoli" << QVariant("_l5") << "" << "";
        QTest::newRow("suffix _l1") << "articoli" << QVariant("_l1") << "" << "";
        QTest::newRow("negative") << "articoli" << QVariant(-1) << "" << "";
    }
    void selectText()
    {
        QFETCH(QString, table);
        QFETCH(QVariant, language);
        QFETCH(QString, tail);
        QFETCH(QString, expected);
        QCOMPARE(SelectLingua(table, language, tail).sql(), expected);
    }

    // Only the per-language columns carry " AS ", so their count must equal the languageColumns
    // entry for generale; versione is left out of the list.
    void selectGeneraleInLanguage3()
    {
        const QString sql = SelectLingua("generale", "_l3").sql();
        QVERIFY(sql.startsWith("SELECT generale.URL, generale.cartella, generale.testo1_l3 AS testo1, "));
        QVERIFY(sql.endsWith(", generale.ricartperpag FROM generale"));
        QCOMPARE(sql.count(" AS "), orv::db::languageColumns("generale").size());
        QVERIFY(!sql.contains("versione"));
    }

    // Only the WHERE and ORDER BY tails seen in the other rows are accepted; a LIMIT tail must
    // throw.
    void unsupportedTailRefused()
    {
        QVERIFY_THROWS_EXCEPTION(orv::db::Error, SelectLingua("articoli", 1, "LIMIT 1"));
    }

    // Every table in every language: the per-language columns hold the language's copy, the
    // others their one value.
    void everyTableEveryLanguage()
    {
        // For each table, inserts one row whose non-key columns each hold their own name, then
        // selects it in every language form; each result column, mapped back by physicalColumn,
        // must hold the name of the physical column it came from.
        Database& db = *catalogState().dbCatalogo;
        // Mixes numbers, an empty string and suffixes; every form must resolve to a language from
        // 1 to 4 in sel.language.
        const QList<QVariant> languages{0, 1, 2, 3, 4, QString(), "_l2", "_l3", "_l4"};
        for (const QString& table : db.tables()) {
            QStringList names;
            QVariantList values;
            for (const auto& c : db.columns(table)) {
                if (!c.primaryKey) {
                    names << c.name;
                    values << c.name;  // each column holds its own name
                }
            }
            // Builds "INSERT INTO t (a,b) VALUES (?,?)" with one placeholder per named column.
            db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table, names.join(','), QStringList(names.size(), "?").join(',')),
                    values);
            // The new rowid is bound to the "WHERE rowid = ?" tail so each query finds exactly
            // this row.
            const QVariant rowid = db.lastInsertRowId();
            for (const QVariant& language : languages) {
                const LanguageSelect sel = SelectLingua(table, language, "WHERE rowid = ?", {rowid});
                const int n = sel.language;
                QVERIFY(n >= 1 && n <= 4);
                const QString sql = sel.sql();
                // Empty text is allowed only above language 1, and only for tables that have no
                // column list.
                if (sql.isEmpty()) {
                    QVERIFY2(n > 1 && orv::db::selectColumnList(table, n).isEmpty(), qPrintable(table));
                    continue;
                }
                const auto r = db.query(sql, sel.params);
                QCOMPARE(r.rows.size(), 1);
                for (int i = 0; i < r.columns.size(); ++i) {
                    const QString physical = orv::db::physicalColumn(table, r.columns[i], n);
                    if (physical.compare("ID", Qt::CaseInsensitive) == 0
                        || physical == "contatore")
                        continue;  // keys: numbers given by the database
                    QCOMPARE(r.rows[0][i].toString().toLower(), physical.toLower());
                }
                // In an explicit list each column adds exactly one comma and no other comma
                // appears in the text, so the result column count must equal the commas plus one.
                if (n > 1)
                    QCOMPARE(r.columns.size(), QString(sql).count(',') + 1);
            }
        }
    }

    // applyTo refuses a cursor over a different table, and on lingue refuses language 2, which has
    // no column list; language 1 applies and finds the template's first name.
    void cursorOfAnotherTableRefused()
    {
        RecordCursor cursor(*catalogState().dbCatalogo, "articoli");
        QVERIFY_THROWS_EXCEPTION(orv::db::Error, SelectLingua("categorie", 1).applyTo(cursor));
        RecordCursor languages(*catalogState().dbCatalogo, "lingue");
        QVERIFY_THROWS_EXCEPTION(orv::db::Error, SelectLingua("lingue", 2).applyTo(languages));
        SelectLingua("lingue", 1).applyTo(languages);
        QVERIFY(languages.refresh());
        QCOMPARE(languages.value("lingua1").toString(), "Italiano");
    }

    // Columns without a language copy (Codice, ID, id) come back unchanged; language columns get
    // the suffix _l2 to _l4 with the caller's letter case kept; languages 0 and 1 return the base
    // name.
    void columnInCurrentLanguage_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("code") << "Codice" << 3 << "Codice";
        QTest::newRow("key") << "ID" << 4 << "ID";
        QTest::newRow("key, lower case") << "id" << 2 << "id";
        QTest::newRow("title in 4") << "titolo" << 4 << "titolo_l4";
        QTest::newRow("letter case kept") << "Titolo" << 2 << "Titolo_l2";
        QTest::newRow("nothing chosen yet") << "titolo" << 0 << "titolo";
        QTest::newRow("language 1") << "descrizione" << 1 << "descrizione";
    }
    void columnInCurrentLanguage()
    {
        QFETCH(QString, column);
        QFETCH(int, language);
        QFETCH(QString, expected);
        catalogState().LinguaCorrente = qint16(language);
        QCOMPARE(CampoLingua(column), expected);
    }

    // A current language of 5 has no column suffix and must throw.
    void columnInInvalidLanguage()
    {
        catalogState().LinguaCorrente = 5;
        QVERIFY_THROWS_EXCEPTION(orv::db::Error, CampoLingua("titolo"));
    }

    // With the window's handler, repositioning the department cursor loads its articles; headless,
    // the test loads them itself.
    void switchKeepsPositionAndWritesCopies_data()
    {
        QTest::addColumn<bool>("windowHandler");
        QTest::newRow("with the window's handler") << true;
        QTest::newRow("headless") << false;
    }
    // Positions on department cat002 and article b in language 1, switches to 2, and checks that
    // the cursors keep their records, now showing the English texts, that the event block is
    // cleared and that the root is not selected.
    void switchKeepsPositionAndWritesCopies()
    {
        QFETCH(bool, windowHandler);
        CatalogState& s = catalogState();
        addContent();
        bindCursors(windowHandler);
        LeggiLingue();
        // Switching to 1 first puts every cursor into the language-1 form before it is positioned.
        CambiaLingua(1);
        QVERIFY(s.dataCategorie->findFirst("ID", "cat002"));
        if (!windowHandler)
            showArticles("cat002");
        QVERIFY(s.dataArticoli->findFirst("codice", "b"));
        // The article ID is kept to prove the article cursor comes back on the same record after
        // the switch.
        const QVariant article = s.dataArticoli->value("ID");

        CambiaLingua(2);
        QCOMPARE(int(s.LinguaCorrente), 2);
        QVERIFY(!s.BloccaEventi);
        QCOMPARE(view_.shown.last(), "2:Inglese");
        QCOMPARE(s.dataCategorie->value("ID").toString(), "cat002");
        QCOMPARE(s.dataCategorie->value("titolo").toString(), "Two");
        QCOMPARE(s.dataArticoli->value("ID"), article);
        QCOMPARE(s.dataArticoli->value("titolo").toString(), "Book");
        QCOMPARE(s.dataGenerale->value("titolo").toString(), "Shop");
        QCOMPARE(s.dataOpzioni->value("nome").toString(), "Colours");
        QCOMPARE(view_.rootSelections, 0);

        // Edits made through the aliased titolo in language 2 must land in titolo_l2 and leave the
        // language-1 titolo untouched, as the next two queries check.
        s.dataArticoli->edit();
        s.dataArticoli->setValue("titolo", "Notebook");
        s.dataArticoli->update();
        s.dataGenerale->edit();
        s.dataGenerale->setValue("titolo", "The shop");
        s.dataGenerale->update();
        QCOMPARE(s.dbCatalogo->query("SELECT titolo, titolo_l2 FROM articoli WHERE codice = 'b'").rows,
                 (QList<QVariantList>{{"Libro", "Notebook"}}));
        QCOMPARE(s.dbCatalogo->query("SELECT titolo, titolo_l2 FROM generale").rows,
                 (QList<QVariantList>{{"Negozio", "The shop"}}));

        // Switching back shows the language-1 texts again on the same records.
        CambiaLingua(1);
        QCOMPARE(s.dataArticoli->value("ID"), article);
        QCOMPARE(s.dataArticoli->value("titolo").toString(), "Libro");
        QCOMPARE(s.dataCategorie->value("titolo").toString(), "Due");
    }

    // A department cursor before the first department stands for the root; after the switch it
    // must be back at BOF with no articles and one root selection.
    void switchAtTheRoot()
    {
        CatalogState& s = catalogState();
        addContent();
        bindCursors(true);
        LeggiLingue();
        CambiaLingua(1);
        s.dataCategorie->movePrevious();  // the root: before the first department
        QVERIFY(s.dataCategorie->isBof());
        // Cleared so that only the events raised by the switch are checked.
        events_.clear();

        CambiaLingua(2);
        QVERIFY(s.dataCategorie->isBof());
        QVERIFY(!s.dataArticoli->hasRecord());
        QCOMPARE(view_.rootSelections, 1);
        QVERIFY(!s.BloccaEventi);
        // The move to the first department stays quiet, the move back shows the root.
        QVERIFY(events_.contains("blocked:cat001"));
        QCOMPARE(events_.last(), "shown:###");
    }

    // cat001 has no articles, so the switch must keep the department, show its language-3 title
    // and leave the article cursor empty.
    void switchFromDepartmentWithoutArticles()
    {
        CatalogState& s = catalogState();
        addContent();
        bindCursors(true);
        LeggiLingue();
        CambiaLingua(1);
        QVERIFY(s.dataCategorie->findFirst("ID", "cat001"));
        CambiaLingua(3);
        QCOMPARE(s.dataCategorie->value("ID").toString(), "cat001");
        QCOMPARE(s.dataCategorie->value("titolo").toString(), "Uno3");
        QVERIFY(!s.dataArticoli->hasRecord());
    }

private:
    // Names languages 2 and 3, gives generale and option 2 titles in two languages, adds two
    // top-level departments under the root '###' with titles in languages 1 to 3, and puts two
    // articles in cat002 only.
    void addContent()
    {
        Database& db = *catalogState().dbCatalogo;
        for (const char* sql : {
                 "UPDATE lingue SET lingua2 = 'Inglese', lingua3 = 'Terza'",
                 "UPDATE generale SET titolo = 'Negozio', titolo_l2 = 'Shop'",
                 "INSERT INTO opzioni (ID, nome, nome_l2) VALUES (2, 'Colori', 'Colours')",
                 "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo, titolo_l2, "
                 "titolo_l3) VALUES ('cat001', '###', 1, 100, 'Uno', 'One', 'Uno3'), "
                 "('cat002', '###', 1, 105, 'Due', 'Two', 'Due3')",
                 "INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2) VALUES "
                 "('cat002', 100, 'a', 'Penna', 'Pen'), ('cat002', 105, 'b', 'Libro', 'Book')"})
            db.exec(QString::fromLatin1(sql));
    }

    // The cursors as the opening binds them; with the window's handler the department cursor
    // shows its department's articles, as the main window does.
    void bindCursors(bool windowHandler)
    {
        CatalogState& s = catalogState();
        Database& db = *s.dbCatalogo;
        // Articles start filtered to the root '###', which holds none.
        s.dataArticoli = std::make_unique<RecordCursor>(db, "articoli");
        s.dataArticoli->setCondition("catID=?", {"###"});
        s.dataCategorie = std::make_unique<RecordCursor>(db, "categorie");
        // A second categorie cursor, bound like the others but not checked by these tests.
        s.dataFratelli = std::make_unique<RecordCursor>(db, "categorie");
        s.dataGenerale = std::make_unique<RecordCursor>(db, "generale");
        s.dataOpzioni = std::make_unique<RecordCursor>(db, "opzioni");
        connect(s.dataCategorie.get(), &RecordCursor::repositioned, this, [this, windowHandler] {
            CatalogState& st = catalogState();
            // With no current record the handler treats the position as the root '###'.
            const QString id = st.dataCategorie->hasRecord()
                                   ? st.dataCategorie->value("ID").toString()
                                   : QStringLiteral("###");
            // While BloccaEventi is set, the move is only logged and articles are not reloaded.
            if (st.BloccaEventi) {
                events_ << "blocked:" + id;
                return;
            }
            events_ << "shown:" + id;
            if (windowHandler)
                showArticles(id);
        });
        s.dataGenerale->refresh();
        s.dataOpzioni->refresh();
        // Option 2 is made current so the switch test can check that this cursor keeps its record.
        s.dataOpzioni->findFirst("ID", 2);
        // Same order as the tree tail used in selectText, so departments run cat001 then cat002.
        s.dataCategorie->setOrderBy("livello, ordinamento");
        s.dataCategorie->refresh();
    }

    // Loads one department's articles in the current language, ordered so that 'a' comes before
    // 'b'.
    void showArticles(const QString& department)
    {
        CatalogState& s = catalogState();
        SelectLingua("articoli", s.LinguaCorrente, "WHERE catID=? ORDER BY ordinamento", {department})
            .applyTo(*s.dataArticoli);
        s.dataArticoli->refresh();
    }

    // Template environment, kept for the whole run.
    std::unique_ptr<TestEnv> base_;
    QString template_;
    // Per-test environment, replaced in each init and released in cleanup.
    std::unique_ptr<TestEnv> env_;
    QString folder_;
    RecordingView view_;
    // Log of "blocked:id" and "shown:id" entries from the department cursor's handler.
    QStringList events_;
};

QTEST_GUILESS_MAIN(LanguagesTest)
#include "languages_test.moc"
