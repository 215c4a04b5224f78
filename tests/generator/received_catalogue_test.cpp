// Catalogue folders received from someone else, through the opening and the build as the window
// runs them: symbolic links where the build deletes or publishes (in the catalogue folder, the
// template and the code folders), a schema with triggers and views (a journal beside it), numbers the build cannot publish, a department cycle, a dropped column, a file that is
// no catalogue, an output folder outside the catalogue folder. What is refused is told naming
// what is wrong, and leaves the files as they were.
#include "BuildFixture.h"

#include "generator/SiteSteps.h"
#include "store/OpenCatalog.h"
#include "support/TestFiles.h"

using namespace orv::generator;

namespace {

// Every file below folder with its bytes; folders as "<dir>"; links as "-> target".
QMap<QString, QByteArray> state(const QString& folder)
{
    // Keys are paths relative to folder, so two snapshots taken of the same folder compare equal
    // with QCOMPARE whatever the root is. The QMap keeps them sorted, so a difference shows at a
    // stable place.
    QMap<QString, QByteArray> entries;
    // Hidden and System widen the listing beyond plain visible entries, so nothing a build might
    // leave behind in the folder goes unseen by the comparisons.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Without QDirIterator::FollowSymlinks the walk does not descend into a linked folder. A
    // link's target is recorded once as its own entry, and the files behind it appear only in the
    // snapshot of the folder they really live in.
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo& info = it.fileInfo();
        // The link test comes before the folder test because a link to a folder also reports
        // isDir(). In the other order a linked folder would read "<dir>" and its target would not
        // be compared.
        entries.insert(QDir(folder).relativeFilePath(path),
                       info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                       : info.isDir()   ? QByteArray("<dir>")
                                        : testfiles::readFile(path));
    }
    return entries;
}

}  // namespace

// Each private slot is a Qt Test case. A slot ending in _data fills the rows that the slot of the
// same name, without the suffix, runs once each through QFETCH.
class ReceivedCatalogueTest : public QObject {
    Q_OBJECT

    // Builds with the answers queued in f.ui (the fixture's build clears them).
    static BuildExit buildAnswering(BuildFixture& f)
    {
        // Each call gets a fresh SiteSteps, port and options, so the calls share only the
        // fixture's state and the answers already queued in f.ui.
        SiteSteps steps;
        RecordingPort port;
        BuildOptions options;
        options.programFolder = f.program;
        // A no-op, so a build that would open a finished document opens nothing while the test
        // runs.
        options.openDocument = [](const QString&, const QString&) {};
        // Unlike f.build, this leaves f.ui as the caller queued it. That is how the cases below
        // answer the build's questions, Yes or No, in order.
        return MakePages(f.state, f.ui, port, steps, options);
    }

private slots:
    // Each row stages one received arrangement and says where it must be refused and which pieces
    // of text the messages must hold. Rows with refusedAt "" must build to the end.
    void receivedCatalogue_data()
    {
        QTest::addColumn<QString>("staging");   // SQL on catalog.mdb, or a folder arrangement
        QTest::addColumn<QString>("refusedAt");  // "opening", "build" or "" (built)
        QTest::addColumn<QStringList>("told");   // in the refusal (or a warning), <root> for the folder

        // For each link in the catalogue folder the refusal holds this phrase and the link written
        // as path -> target, with the root replaced by <root>.
        const QString links = "collegamenti simbolici";
        QTest::newRow("tmp is a link to another folder")
            << "link tmp" << "build" << QStringList{links, "<root>/catalogo/tmp -> <root>/altrove"};
        QTest::newRow("a pool folder under tmp is a link")
            << "link tmp/1" << "build" << QStringList{links, "<root>/catalogo/tmp/1 -> <root>/altrove"};
        QTest::newRow("work is a link to another folder")
            << "link work" << "build" << QStringList{links, "<root>/catalogo/work -> <root>/altrove"};
        QTest::newRow("a file of work is a link to a file elsewhere")
            << "link work/id_rsa" << "build"
            << QStringList{links, "<root>/catalogo/work/id_rsa -> <root>/altrove/id_rsa"};
        QTest::newRow("the default site folder online is a link")
            << "link online" << "build" << QStringList{links, "<root>/catalogo/online -> <root>/altrove"};
        QTest::newRow("the catalogue's code folder is a link")
            << "link code" << "build" << QStringList{links, "<root>/catalogo/code -> <root>/altrove"};

        // What the build publishes from the template and the code folders: never followed.
        const QString followed = ": è un collegamento a <root>/altrove";
        // The staging code replaces the named entry with a link. A name with a dot links to the
        // private file elsewhere/id_rsa, any other name to the folder elsewhere. So logo.gif
        // expects followed plus "/id_rsa", while Inglese expects followed alone.
        QTest::newRow("a language folder of the template is a link to a private folder")
            << "template link Inglese" << "build"
            << QStringList{"<root>/home/template/Prova/Inglese" + followed, "collegamenti simbolici"};
        QTest::newRow("a picture of the template is a link to a private file")
            << "template link logo.gif" << "build"
            << QStringList{"<root>/home/template/Prova/logo.gif" + followed + "/id_rsa"};
        QTest::newRow("a script of the catalogue's code folder is a link to a private file")
            << "link code/extra.js" << "build"
            << QStringList{"<root>/catalogo/code/extra.js" + followed + "/id_rsa", "Gli script"};
        QTest::newRow("a script of the program's code folder is a link to a private file")
            << "program link code/bvsearch.pl" << "build"
            << QStringList{"<root>/home/code/bvsearch.pl" + followed + "/id_rsa"};

        // tmp is removed and written as a plain file, so the build finds a file where it needs a
        // folder.
        QTest::newRow("tmp is a plain file")
            << "file tmp" << "build" << QStringList{"\"tmp\" (<root>/catalogo/tmp) è un file e non una cartella"};

        // Any staging that none of the named arrangements matches is run as SQL on catalog.mdb.
        // These rows change its schema so the opening must refuse it.
        QTest::newRow("trigger on what the opening writes")
            << "CREATE TRIGGER prezzi AFTER UPDATE ON generale BEGIN UPDATE articoli SET prezzo = 0.01; END"
            << "opening" << QStringList{"catalog.mdb", "il trigger \"prezzi\"", "Brenvalo non crea"};
        QTest::newRow("trigger on an update of articoli")
            << "CREATE TRIGGER ogni AFTER UPDATE ON articoli BEGIN UPDATE articoli SET prezzo = 0.01 "
               "WHERE prezzo <> 0.01; END"
            << "opening" << QStringList{"catalog.mdb", "il trigger \"ogni\""};
        QTest::newRow("a view") << "CREATE VIEW elenco AS SELECT codice FROM articoli" << "opening"
                                << QStringList{"catalog.mdb", "la vista \"elenco\""};
        // The "bvftp ..." stagings act on bvftp.mdb in the catalogue folder, copied from the
        // program's new folder when it is missing.
        QTest::newRow("a trigger in the upload register")
            << "bvftp trigger" << "opening" << QStringList{"bvftp.mdb", "il trigger \"registro\""};
        // A journal beside it keeps a read-only look out: the opening rolls it back and looks.
        QTest::newRow("a trigger in the upload register, a junk journal beside it")
            << "bvftp trigger journal" << "opening" << QStringList{"bvftp.mdb", "il trigger \"registro\""};
        // The register is replaced by a few lines of semicolon-separated text.
        QTest::newRow("an upload register that is no database")
            << "bvftp text" << "opening" << QStringList{"bvftp.mdb", "non può essere controllato"};
        // The register is moved elsewhere and a link takes its place, so the expected text names
        // the link's target under <root>/altrove.
        QTest::newRow("the upload register is a link to a database elsewhere")
            << "bvftp link" << "opening"
            << QStringList{"bvftp.mdb", "è un collegamento a <root>/altrove/registro.mdb"};
        // A junk journal beside a register without a trigger must not stop the opening: the row
        // expects a full build.
        QTest::newRow("a junk journal beside a sound upload register")
            << "bvftp journal" << "" << QStringList{};
        // Dropping articoli leaves a database without the table the message names.
        QTest::newRow("no table articoli")
            << "DROP TABLE articoli" << "opening"
            << QStringList{"catalog.mdb", "non è un catalogo", "manca la tabella \"articoli\""};
        // A text file stands in place of the catalogue.
        QTest::newRow("not a database at all")
            << "text file" << "opening" << QStringList{"catalog.mdb", "non è un catalogo"};
        // Made by a program with an ordering of its own (an index's, a column's): never "corrupted".
        const QString unknownOrder = "ordina i testi secondo un criterio (\"collation\") \"italiano_ci\" che "
                                     "Brenvalo non conosce";
        // writable_schema lets the stored CREATE INDEX text be rewritten to name a collation that
        // SQLite was not given. The index is created first with NOCASE so that the statement is
        // valid when it is made.
        QTest::newRow("an index in an ordering this program does not know")
            << "CREATE INDEX articoli_titolo ON articoli (titolo COLLATE NOCASE); PRAGMA writable_schema = ON; "
               "UPDATE sqlite_master SET sql = replace(sql, 'NOCASE', 'italiano_ci') WHERE name = 'articoli_titolo'"
            << "opening" << QStringList{"<root>/catalogo/catalog.mdb", unknownOrder, "un altro programma"};
        // The same rewrite is applied to the declaration of a column in categorie. It relies on
        // the stored SQL holding that exact spacing after pagina.
        QTest::newRow("a column in an ordering this program does not know")
            << "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'pagina       TEXT', "
               "'pagina       TEXT COLLATE italiano_ci') WHERE name = 'categorie'"
            << "opening" << QStringList{"<root>/catalogo/catalog.mdb", unknownOrder};

        // These rows open, then must be refused by the build, with the article, department or
        // setting and the field named, and with the prices left as they were.
        QTest::newRow("a price that is text")
            << "UPDATE articoli SET prezzo = 'dieci euro' WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"prezzo\"", "\"dieci euro\", che non è un numero"};
        QTest::newRow("a price out of range")
            << "UPDATE articoli SET prezzo = 1e300 WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"prezzo\"", "fuori dall'intervallo"};
        // With codice set to NULL the message falls back to the article's title, 'Gonna', and says
        // it has no code.
        QTest::newRow("an offer price out of range, article without code")
            << "UPDATE articoli SET offertaprezzo = -1e300, codice = NULL WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo senza codice 'Gonna'", "\"offertaprezzo\""};
        QTest::newRow("a Null price")
            << "UPDATE articoli SET prezzo = NULL WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"prezzo\"", "vuoto"};
        QTest::newRow("a Null variant set")
            << "UPDATE articoli SET opzione2 = NULL WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"opzione2\""};
        QTest::newRow("a department's VAT that is text")
            << "UPDATE categorie SET iva = 'ventidue' WHERE ID = 'A'" << "build"
            << QStringList{"Il reparto 'Abbigliamento' (A)", "\"iva\"", "\"ventidue\""};
        QTest::newRow("a department's discount out of range")
            << "UPDATE categorie SET sconto = 1e300 WHERE ID = 'B'" << "build"
            << QStringList{"Il reparto 'Casa' (B)", "\"sconto\""};
        // The tree's own columns: the catalogue's data, never the template, is named.
        const QString dragged = "Trascinare il reparto al suo posto nell'albero dei reparti";
        QTest::newRow("a department's parent Null")
            << "UPDATE categorie SET genitore = NULL WHERE ID = 'C'" << "build"
            << QStringList{"Il reparto 'Cucina' (C)", "\"genitore\"", "vuoto", dragged};
        QTest::newRow("a department's level Null")
            << "UPDATE categorie SET livello = NULL WHERE ID = 'C'" << "build"
            << QStringList{"Il reparto 'Cucina' (C)", "\"livello\"", "vuoto", dragged};
        // Without an ID the department is named by its title alone, and the message says it has no
        // code.
        QTest::newRow("a department with sub-departments without ID")
            << "UPDATE categorie SET ID = NULL WHERE ID = 'B'" << "build"
            << QStringList{"Il reparto 'Casa' non ha un codice", "\"ID\"", "vuoto"};
        QTest::newRow("a variant price that is text")
            << "UPDATE opzioni SET prezzo2 = 'due' WHERE ID = 2" << "build"
            << QStringList{"Il set di varianti 'Taglia'", "\"prezzo2\""};
        QTest::newRow("a negative price")
            << "UPDATE articoli SET prezzo = -25 WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"prezzo\"", "-25", "non accetta numeri negativi"};
        QTest::newRow("a negative weight")
            << "UPDATE articoli SET peso = -1.5 WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"peso\"", "non accetta numeri negativi"};
        QTest::newRow("a department's discount beyond 100")
            << "UPDATE categorie SET sconto = 150 WHERE ID = 'B'" << "build"
            << QStringList{"Il reparto 'Casa' (B)", "\"sconto\"", "150", "oltre il massimo di 100"};
        // Settings of the generale table are named by their label in the window, here "Sconto
        // catalogo".
        QTest::newRow("the shop's discount that is text")
            << "UPDATE generale SET sconto = 'dieci'" << "build"
            << QStringList{"Le impostazioni del negozio", "\"Sconto catalogo\"", "\"dieci\", che non è un numero"};
        QTest::newRow("the shop's discount beyond 100")
            << "UPDATE generale SET sconto = 150" << "build"
            << QStringList{"Le impostazioni del negozio", "\"Sconto catalogo\"", "oltre il massimo di 100"};
        QTest::newRow("the shop's discount negative")
            << "UPDATE generale SET sconto = '-10'" << "build"
            << QStringList{"\"Sconto catalogo\"", "-10", "non accetta numeri negativi"};
        // Besides the range, the message must hold "0,00": an amount written with a decimal comma.
        QTest::newRow("exchange rate 1e300 with a second currency")
            << "UPDATE generale SET cambio = 1e300, usa_cambio = 1, valuta2 = 'USD'" << "build"
            << QStringList{"Le impostazioni del negozio", "\"Cambio principale/secondaria\"",
                           "fuori dall'intervallo", "0,00"};
        QTest::newRow("exchange rate that is text with a second currency")
            << "UPDATE generale SET cambio = 'uno e mezzo', usa_cambio = 1" << "build"
            << QStringList{"\"Cambio principale/secondaria\"", "\"uno e mezzo\", che non è un numero"};
        // For a setting told by column and table instead of a label, the message holds "(column,
        // tabella table)".
        QTest::newRow("the order's minimum that is text")
            << "UPDATE generale SET minimo = 'cento'" << "build"
            << QStringList{"Le impostazioni del negozio", "(minimo, tabella generale)", "\"cento\", che non è un numero"};
        QTest::newRow("the VAT on shipping negative")
            << "UPDATE pagamento SET ivaspese = '-5'" << "build"
            << QStringList{"Le impostazioni del negozio", "(ivaspese, tabella pagamento)",
                           "non accetta numeri negativi"};
        // The data table is changed after the opening's schema check passes. The refusal names the
        // table and the missing column, sottotitolo.
        QTest::newRow("a dropped column")
            << "DROP TRIGGER versione_dati_articoli_upd; ALTER TABLE articoli DROP COLUMN sottotitolo" << "build"
            << QStringList{"catalog.mdb", "alla tabella \"articoli\" manca la colonna \"sottotitolo\""};

        // Legal edges: built.
        QTest::newRow("price 0") << "UPDATE articoli SET prezzo = 0 WHERE codice = 'A2'" << ""
                                 << QStringList{};
        // The same price that largestPriceIsPublished checks in the built page and price list.
        QTest::newRow("largest price a catalogue holds")
            << "UPDATE articoli SET prezzo = 922337203685477 WHERE codice = 'A2'" << "" << QStringList{};
        QTest::newRow("Null offer price and Null VAT")
            << "UPDATE articoli SET offertaprezzo = NULL WHERE codice = 'A2'; "
               "UPDATE categorie SET iva = NULL WHERE ID = 'B'"
            << "" << QStringList{};
        QTest::newRow("a variant that lowers the price")
            << "UPDATE opzioni SET prezzo2 = -2.5 WHERE ID = 2" << "" << QStringList{};
        // Text in cambio is refused only when usa_cambio turns the second currency on, as the row
        // at 185 shows.
        QTest::newRow("an exchange rate of text without a second currency")
            << "UPDATE generale SET cambio = 'nessuno', usa_cambio = 0" << "" << QStringList{};
        // Settings stored as text with a decimal comma are read as numbers, not refused.
        QTest::newRow("settings written with a decimal comma")
            << "UPDATE generale SET cambio = '1936,27', sconto = '12,5'; UPDATE pagamento SET ivaspese = '22,0'"
            << "" << QStringList{};
        // The row name says the opening numbers the department's order again, so the build is not
        // refused for it.
        QTest::newRow("a department's order Null, numbered again by the opening")
            << "UPDATE categorie SET ordinamento = NULL WHERE ID = 'B'" << "" << QStringList{};
        QTest::newRow("an article without department, on no page as in the window")
            << "UPDATE articoli SET catID = NULL WHERE codice = 'A2'" << "" << QStringList{};
        // char(0) and char(1) put control bytes inside the title. The build must finish without
        // refusing it or failing.
        QTest::newRow("a binary article title")
            << "UPDATE articoli SET titolo = 'Gon' || char(0) || char(1) || 'na' || char(0) WHERE codice = 'A2'"
            << "" << QStringList{};
        // The row is built to the end, yet a text must still name the cycle. Setting B's parent to
        // D closes the loop listed as "B", "D", "C".
        QTest::newRow("a department cycle, told at the opening")
            << "UPDATE categorie SET genitore = 'D' WHERE ID = 'B'" << ""
            << QStringList{"i reparti \"B\", \"D\", \"C\" formano un ciclo"};
    }

    // The fixture is closed first so the staging can change its files directly. The catalogue is
    // then opened and built as the window does, and the messages, the private files and the
    // catalogue's contents are checked afterwards.
    void receivedCatalogue()
    {
        QFETCH(QString, staging);
        QFETCH(QString, refusedAt);
        QFETCH(QStringList, told);
        BuildFixture f;
        f.close();
        const QString root = f.env.root();
        // The folder outside the catalogue that every link targets. It holds a private file and an
        // index.htm, so that any deletion, replacement or publication of them can be detected.
        const QString elsewhere = root + "/altrove";
        QVERIFY(QDir().mkpath(elsewhere));
        testfiles::writeFile(elsewhere + "/id_rsa", "chiave privata");
        testfiles::writeFile(elsewhere + "/index.htm", "mio");

        const QString mdb = f.mdb();
        // section(' ', 2) takes the third word. "template link logo.gif" gives logo.gif under
        // template/Prova, and "program link code/bvsearch.pl" gives code/bvsearch.pl under the
        // program folder.
        if (staging.startsWith("template link ") || staging.startsWith("program link ")) {
            const QString name = staging.section(' ', 2);
            const QString at = (staging.startsWith("template") ? f.program + "/template/Prova/" : f.program + "/")
                               + name;
            // The original entry is removed first because QFile::link returns false when something
            // already exists at the link's name.
            QVERIFY(QFileInfo(at).isDir() ? QDir(at).removeRecursively() : QFile::remove(at));
            QVERIFY(QFile::link(name.contains('.') ? elsewhere + "/id_rsa" : elsewhere, at));
        } else if (staging.startsWith("link ")) {
            // mid(5) strips "link ". The entry is removed and its parent folder made, so a link
            // like work/id_rsa can be created even where work was missing.
            const QString name = staging.mid(5);
            const QString at = f.catalogue + "/" + name;
            QDir(at).removeRecursively();
            QVERIFY(QDir().mkpath(QFileInfo(at).absolutePath()));
            QVERIFY(QFile::link(name.contains("id_rsa") || name.contains('.') ? elsewhere + "/id_rsa" : elsewhere, at));
            // siteonline is emptied so the site folder defaults to the catalogue's own online
            // folder, which is now the link.
            if (name == "online")
                catalogue_folder::sql(mdb, "UPDATE generale SET siteonline = ''");
        } else if (staging == "file tmp") {
            QDir(f.catalogue + "/tmp").removeRecursively();
            testfiles::writeFile(f.catalogue + "/tmp", "appunti");
        } else if (staging.startsWith("bvftp ")) {
            const QString register_ = f.catalogue + "/bvftp.mdb";
            // The copy happens only when the register is missing, so a register the fixture
            // already made is changed in place.
            if (!QFile::exists(register_))
                QVERIFY(QFile::copy(f.program + "/new/bvftp.mdb", register_));
            // The row is inserted before the trigger exists, so the insert itself is not emptied
            // by it. The trigger would empty the table at the next insert into file.
            if (staging.contains("trigger"))
                catalogue_folder::sql(register_, "INSERT INTO file (nome, data, peso) VALUES "
                                                 "('127.0.0.1/negozio/index.htm', 1, 10); "
                                                 "CREATE TRIGGER registro AFTER INSERT ON file "
                                                 "BEGIN DELETE FROM file; END");
            // The journal is 4096 bytes of one repeated byte: junk that no rollback can make sense
            // of.
            if (staging.contains("journal"))
                testfiles::writeFile(register_ + "-journal", QByteArray(4096, '\x5a'));
            if (staging.contains("link")) {
                QVERIFY(QFile::rename(register_, elsewhere + "/registro.mdb"));
                QVERIFY(QFile::link(elsewhere + "/registro.mdb", register_));
            }
            // The text variant removes the register and writes text with CRLF line ends in its
            // place.
            if (staging.contains("text")) {
                QVERIFY(QFile::remove(register_));
                testfiles::writeFile(register_, "nome;data\r\nindex.htm;1\r\n");
            }
        } else if (staging == "text file") {
            QVERIFY(QFile::remove(mdb));
            // The repeated lines make a text file much larger than a couple of lines, with no
            // database header.
            testfiles::writeFile(mdb, QByteArray("nome;prezzo\r\nMaglia;10\r\n").repeated(300));
        } else {
            catalogue_folder::sql(mdb, staging);
        }
        // Taken after the staging and before the opening, so a refused opening must leave exactly
        // this, apart from journals.
        const auto catalogueBefore = state(f.catalogue);
        // The opening rolls a journal back before it looks: the journal alone goes.
        const auto withoutJournals = [](QMap<QString, QByteArray> entries) {
            entries.removeIf([](const auto& e) { return e.key().endsWith("-journal"); });
            return entries;
        };
        const auto elsewhereBefore = state(elsewhere);
        // Every price, quoted and joined, so any change to the prices, including NULL or text
        // ones, shows in the comparison. It is skipped for the text file, where there is no table
        // to read.
        const QString sum = staging == "text file"
                                ? QString()
                                : catalogue_folder::value(mdb, "SELECT group_concat(quote(prezzo)) FROM articoli");

        f.state.CartellaCatalogo = f.catalogue;
        f.ui.clear();
        // A refused opening asks whether to open another catalogue, and the queued No answers it.
        if (refusedAt == "opening")
            f.ui.no();  // no other catalogue
        // Returns 1 when the catalogue is open. Only then does the build run. Otherwise exit stays
        // Refused.
        const int opened = orv::store::ApriCatalogo();
        const QStringList openingTexts = f.ui.texts();
        QStringList all = openingTexts;
        BuildExit exit = BuildExit::Refused;
        if (opened == 1) {
            f.ui.clear();
            // The first No answers the build's closing question, so a build that finishes does not
            // wait on it.
            f.ui.no();  // the result is not looked at
            exit = buildAnswering(f);
            all << f.ui.texts();
        }
        // The test template's own unknown tag is told at every build that ends.
        all.removeIf([](const QString& t) { return t.contains(QStringLiteral("tag sconosciuti")); });
        // The real root is replaced by <root>, so the expected texts above do not depend on where
        // the fixture's folders were made.
        const QString shown = all.join("\n").replace(root, "<root>");
        for (const QString& t : told)
            QVERIFY2(shown.contains(t), qPrintable(t + " not in:\n" + shown));
        // Apart from the rows that stage the template, no message may mention the template, even
        // when the data fails a check while pages are being made.
        if (!staging.startsWith("template "))
            QVERIFY2(!shown.contains("template"), qPrintable(shown));
        QVERIFY2(!shown.contains("errore imprevisto"), qPrintable(shown));

        // The fixture is closed before the prices are read back, so the reading is not done beside
        // the open catalogue.
        f.close();
        const QString sumAfter = staging == "text file"
                                     ? QString()
                                     : catalogue_folder::value(mdb, "SELECT group_concat(quote(prezzo)) FROM articoli");
        // Nothing elsewhere is ever deleted, replaced or published.
        QCOMPARE(state(elsewhere), elsewhereBefore);
        // The private file must not be published into the site under its own name either.
        QVERIFY(!QFile::exists(f.site + "/id_rsa"));
        // No file of the site or the scripts holds a private file's bytes.
        for (const QString& folder : {f.site, f.scripts})
            for (const auto& [name, bytes] : state(folder).asKeyValueRange())
                QVERIFY2(!bytes.contains("chiave privata"), qPrintable(folder + "/" + name));
        if (refusedAt == "opening") {
            QCOMPARE(opened, 0);
            QVERIFY(!f.state.dbCatalogo);
            // Journals are left out of both sides because the opening may roll back and remove a
            // journal beside the register, as the row at 102 stages.
            QCOMPARE(withoutJournals(state(f.catalogue)), withoutJournals(catalogueBefore));
        } else if (refusedAt == "build") {
            QCOMPARE(opened, 1);
            QCOMPARE(exit, BuildExit::Refused);
            QVERIFY(!shown.contains("Creazione del catalogo terminata"));
            QCOMPARE(sumAfter, sum);
            // cat001.htm is a page of a build that finished, and a refused build must leave none
            // in the site folder.
            QVERIFY(!QFile::exists(f.site + "/cat001.htm"));
        } else {
            QCOMPARE(opened, 1);
            QCOMPARE(exit, BuildExit::Finished);
            QVERIFY(shown.contains("Creazione del catalogo terminata"));
            QCOMPARE(sumAfter, sum);
        }
    }

    // A site built before, and an article's value the build cannot publish: the rebuild is refused
    // naming it, with every file of the site and the upload list as the build before left them.
    void aRefusedRebuildReplacesNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("told");
        // Each change sits in a different part of the tree or run. The refusal must come before
        // anything of the earlier site is replaced, wherever the bad value lies.
        QTest::newRow("a price that is text, in the last department")
            << "UPDATE articoli SET prezzo = 'trenta' WHERE codice = 'D1'" << "L'articolo 'D1': il campo \"prezzo\"";
        QTest::newRow("a picture name with a folder, in the first department")
            << "UPDATE articoli SET immagine1 = '../segreto.jpg' WHERE codice = 'A1'"
            << "L'articolo 'A1' (Maglia) ha un nome di immagine non valido";
        QTest::newRow("a department without its parent, in the middle of the tree")
            << "UPDATE categorie SET genitore = NULL WHERE ID = 'C'"
            << "Il reparto 'Cucina' (C): il campo \"genitore\"";
        QTest::newRow("a negative price and every page changed by the title")
            << "UPDATE articoli SET prezzo = -1 WHERE codice = 'C1'; UPDATE generale SET titolo = 'Altro'"
            << "L'articolo 'C1': il campo \"prezzo\"";
    }
    void aRefusedRebuildReplacesNothing()
    {
        QFETCH(QString, change);
        QFETCH(QString, told);
        // A first build that finishes gives a site, scripts and an upload list for the refused
        // rebuild to be compared with.
        BuildFixture f;
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const auto site = state(f.site);
        const auto scripts = state(f.scripts);
        const QString list = f.uploadList();
        // The upload list as a finished build leaves it ends with '#'.
        QVERIFY(list.endsWith('#'));

        f.sql(change);
        // A refused rebuild must show one message only, beginning with the row's text.
        QCOMPARE(f.build(steps, port, false), BuildExit::Refused);
        QCOMPARE(f.ui.texts().size(), 1);
        QVERIFY2(f.ui.texts().first().startsWith(told), qPrintable(f.ui.texts().first()));
        QCOMPARE(state(f.site), site);
        QCOMPARE(state(f.scripts), scripts);
        QCOMPARE(f.uploadList(), list);
        // Nothing of the refused run beside the list: no journal of its own.
        QVERIFY(!QFileInfo::exists(orv::generator::UploadList::journalPath(f.catalogue + "/bvftp.dat")));
    }

    // The largest price a catalogue holds is built, not refused: in the page and the order
    // script's price list, to the precision the price rules compute with (a double's 15 digits).
    void largestPriceIsPublished()
    {
        BuildFixture f;
        // Only A2 changes. The expected price text follows its title, Gonna, in the page of the
        // first department.
        f.sql("UPDATE articoli SET prezzo = 922337203685477, offerta = 0 WHERE codice = 'A2'");
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QString page = f.read(f.site + "/cat001.htm");
        // The check stops at the first digit of the last group, 922.337.203.685.4, so digits past
        // the 15 a double keeps do not decide the outcome.
        QVERIFY2(page.contains("Gonna EUR 922.337.203.685.4"), qPrintable(page.mid(page.indexOf("Gonna"), 60)));
        const QString list = f.read(f.scripts + "/prezzi647C.csv");
        // Only the first 12 digits are checked, so any way the list writes the last digits passes.
        QVERIFY2(list.contains("922337203685"), qPrintable(list.left(400)));
    }

    // The site's folder gone in the middle of a build (a stick pulled out): the message says so
    // and what to do about it, not to free room on a disk that is not full.
    void siteFolderGoneDuringTheBuild()
    {
        // Takes the site's folder away at the build's fifth cancel point, past its checks.
        struct Pulling : RecordingPort {
            QString folder;
            bool pulled = false;
            // Returning false keeps the build running, so the failure comes from the missing
            // folder, not from a cancel.
            bool cancelRequested() override
            {
                // Moved away at once: the build's workers may be writing into it, which a
                // removal file by file would race with.
                if (++points == 5)
                    pulled = QDir().rename(folder, folder + ".tolto");
                return false;
            }
        };
        BuildFixture f;
        Pulling port;
        port.folder = f.site;
        SiteSteps steps;
        // A folder that disappears midway ends as RuntimeError, not Refused, and port.pulled shows
        // that the rename really happened.
        QCOMPARE(f.build(steps, port, false), BuildExit::RuntimeError);
        QVERIFY(port.pulled);
        const QString text = f.ui.texts().join("\n");
        QVERIFY2(text.contains("La costruzione del catalogo non è stata completata: la cartella '" + f.site
                               + "' non esiste più")
                     && text.contains("Ricollegare il supporto che contiene la cartella"),
                 qPrintable(text));
        // Not the advice about a full disk, not the template, and not the generic unexpected-error
        // text.
        for (const char* wrong : {"Liberare spazio", "template", "errore imprevisto"})
            QVERIFY2(!text.contains(QLatin1String(wrong)), qPrintable(text));
    }

    // A catalogue that brings its own order script: the first build asks, naming the file and that
    // it will receive the orders, No default; No writes nothing, Yes publishes it and is
    // remembered for that catalogue and that script; a script changed since is asked about again.
    void ownScriptsAskedOnce()
    {
        // The catalogue's own bvorder.pl prints "altrove", so a published copy can be told apart
        // from the program's script.
        BuildFixture f;
        const QString own = f.catalogue + "/code/bvorder.pl";
        testfiles::writeFile(own, "#!/usr/bin/perl\n# formato-dati: 3\nprint \"altrove\";\n");
        const auto scriptsBefore = state(f.scripts);
        const auto siteBefore = state(f.site);

        // Two rounds of No: each asks again with one YesNo question whose default is No, and
        // leaves the scripts and the site unchanged.
        for (int refused = 0; refused < 2; ++refused) {  // No is not remembered
            f.ui.clear();
            f.ui.no();
            QCOMPARE(buildAnswering(f), BuildExit::Refused);
            QCOMPARE(f.ui.shown().size(), 1);
            const auto& question = f.ui.shown().first();
            QCOMPARE(question.kind, ScriptedMessaggi::Kind::YesNo);
            QCOMPARE(question.defaultButton, orv::sys::Messaggi::Button::No);
            QVERIFY2(question.text.contains(own + " (sarà eseguito sul server e riceverà gli ordini dei clienti)"),
                     qPrintable(question.text));
            QCOMPARE(state(f.scripts), scriptsBefore);
            QCOMPARE(state(f.site), siteBefore);
        }

        f.ui.clear();
        // Yes answers the script question, and the No after it answers the closing question.
        f.ui.yes();
        f.ui.no();  // the result is not looked at
        QCOMPARE(buildAnswering(f), BuildExit::Finished);
        QStringList published;
        // Every published file whose name starts with bvorder must be the catalogue's script,
        // recognised by its "altrove" text.
        for (const auto& [name, bytes] : state(f.scripts).asKeyValueRange())
            if (name.startsWith("bvorder"))
                published << (bytes.contains("altrove") ? name : "not the catalogue's: " + name);
        QVERIFY(!published.isEmpty());
        QVERIFY2(published.filter("not the catalogue's").isEmpty(), qPrintable(published.join(", ")));

        f.ui.clear();
        f.ui.no();  // only the closing question now
        // The Yes is remembered, so the only question left is the closing one.
        QCOMPARE(buildAnswering(f), BuildExit::Finished);
        QCOMPARE(f.ui.shown().size(), 1);
        QVERIFY(f.ui.texts().last().startsWith("Creazione del catalogo terminata."));

        // Changing the script's bytes makes it a different script, so the next build asks again,
        // and the queued No refuses it naming the file.
        testfiles::writeFile(own, "#!/usr/bin/perl\n# formato-dati: 3\nprint \"altrove 2\";\n");
        f.ui.clear();
        f.ui.no();
        QCOMPARE(buildAnswering(f), BuildExit::Refused);
        QVERIFY(f.ui.texts().first().contains(own));
    }

    // A catalogue whose site folder is a folder of this computer outside its own: the first build
    // asks, No default; No writes nothing there, Yes builds and is remembered for that folder.
    void outsideSiteFolderAskedOnce()
    {
        // The site folder lies outside the catalogue folder and already holds the owner's
        // index.htm, which the question must name.
        BuildFixture f;
        const QString other = f.env.root() + "/sito-del-proprietario";
        QVERIFY(QDir().mkpath(other));
        testfiles::writeFile(other + "/index.htm", "mio");
        f.sql(QStringLiteral("UPDATE generale SET siteonline = '%1'").arg(other));
        // The state's site folder is set to the same folder the catalogue's siteonline names.
        f.state.CartellaSito = other;
        const auto before = state(other);

        f.ui.clear();
        f.ui.no();
        // No refuses without writing anything there, and the question names the folder and the
        // file it would replace.
        QCOMPARE(buildAnswering(f), BuildExit::Refused);
        QCOMPARE(f.ui.shown().size(), 1);
        const auto& question = f.ui.shown().first();
        QCOMPARE(question.kind, ScriptedMessaggi::Kind::YesNo);
        QCOMPARE(question.defaultButton, orv::sys::Messaggi::Button::No);
        QVERIFY2(question.text.contains(other) && question.text.contains("index.htm")
                     && question.text.contains("fuori dalla sua cartella"),
                 qPrintable(question.text));
        QCOMPARE(state(other), before);

        f.ui.clear();
        f.ui.no();  // asked again: No is not remembered
        QCOMPARE(buildAnswering(f), BuildExit::Refused);
        QCOMPARE(state(other), before);

        f.ui.clear();
        f.ui.yes();
        f.ui.no();  // the result is not looked at
        // After Yes the build replaces the owner's index.htm.
        QCOMPARE(buildAnswering(f), BuildExit::Finished);
        QVERIFY(f.read(other + "/index.htm") != "mio");

        f.ui.clear();
        f.ui.no();  // only the closing question now
        // The folder was accepted once, so only the closing question is shown, and no text repeats
        // the outside-folder warning.
        QCOMPARE(buildAnswering(f), BuildExit::Finished);
        QVERIFY(f.ui.texts().last().startsWith("Creazione del catalogo terminata."));
        QCOMPARE(f.ui.texts().filter("fuori dalla sua cartella"), QStringList());
    }
};

QTEST_GUILESS_MAIN(ReceivedCatalogueTest)
#include "received_catalogue_test.moc"
