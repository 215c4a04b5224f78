// Catalogue folders received from someone else, through the opening and the build as the window
// runs them: symbolic links where the build deletes or publishes, a schema with triggers and
// views, numbers the build cannot publish, a department cycle, a dropped column, a file that is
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
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo& info = it.fileInfo();
        entries.insert(QDir(folder).relativeFilePath(path),
                       info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                       : info.isDir()   ? QByteArray("<dir>")
                                        : testfiles::readFile(path));
    }
    return entries;
}

}  // namespace

class ReceivedCatalogueTest : public QObject {
    Q_OBJECT

    // Builds with the answers queued in f.ui (the fixture's build clears them).
    static BuildExit buildAnswering(BuildFixture& f)
    {
        SiteSteps steps;
        RecordingPort port;
        BuildOptions options;
        options.programFolder = f.program;
        options.openDocument = [](const QString&, const QString&) {};
        return MakePages(f.state, f.ui, port, steps, options);
    }

private slots:
    void receivedCatalogue_data()
    {
        QTest::addColumn<QString>("staging");   // SQL on catalog.mdb, or a folder arrangement
        QTest::addColumn<QString>("refusedAt");  // "opening", "build" or "" (built)
        QTest::addColumn<QStringList>("told");   // in the refusal (or a warning), <root> for the folder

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

        QTest::newRow("trigger on what the opening writes")
            << "CREATE TRIGGER prezzi AFTER UPDATE ON generale BEGIN UPDATE articoli SET prezzo = 0.01; END"
            << "opening" << QStringList{"catalog.mdb", "il trigger \"prezzi\"", "Brenvalo non crea"};
        QTest::newRow("trigger on an update of articoli")
            << "CREATE TRIGGER ogni AFTER UPDATE ON articoli BEGIN UPDATE articoli SET prezzo = 0.01 "
               "WHERE prezzo <> 0.01; END"
            << "opening" << QStringList{"catalog.mdb", "il trigger \"ogni\""};
        QTest::newRow("a view") << "CREATE VIEW elenco AS SELECT codice FROM articoli" << "opening"
                                << QStringList{"catalog.mdb", "la vista \"elenco\""};
        QTest::newRow("a trigger in the upload register")
            << "bvftp trigger" << "opening" << QStringList{"bvftp.mdb", "il trigger \"registro\""};
        QTest::newRow("no table articoli")
            << "DROP TABLE articoli" << "opening"
            << QStringList{"catalog.mdb", "non è un catalogo", "manca la tabella \"articoli\""};
        QTest::newRow("not a database at all")
            << "text file" << "opening" << QStringList{"catalog.mdb", "non è un catalogo"};

        QTest::newRow("a price that is text")
            << "UPDATE articoli SET prezzo = 'dieci euro' WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"prezzo\"", "\"dieci euro\", che non è un numero"};
        QTest::newRow("a price out of range")
            << "UPDATE articoli SET prezzo = 1e300 WHERE codice = 'A2'" << "build"
            << QStringList{"L'articolo 'A2'", "\"prezzo\"", "fuori dall'intervallo"};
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
        QTest::newRow("a variant price that is text")
            << "UPDATE opzioni SET prezzo2 = 'due' WHERE ID = 2" << "build"
            << QStringList{"Il set di varianti 'Taglia'", "\"prezzo2\""};
        QTest::newRow("a dropped column")
            << "DROP TRIGGER versione_dati_articoli_upd; ALTER TABLE articoli DROP COLUMN sottotitolo" << "build"
            << QStringList{"catalog.mdb", "alla tabella \"articoli\" manca la colonna \"sottotitolo\""};

        // Legal edges: built.
        QTest::newRow("price 0") << "UPDATE articoli SET prezzo = 0 WHERE codice = 'A2'" << ""
                                 << QStringList{};
        QTest::newRow("largest price a catalogue holds")
            << "UPDATE articoli SET prezzo = 922337203685477 WHERE codice = 'A2'" << "" << QStringList{};
        QTest::newRow("Null offer price and Null VAT")
            << "UPDATE articoli SET offertaprezzo = NULL WHERE codice = 'A2'; "
               "UPDATE categorie SET iva = NULL WHERE ID = 'B'"
            << "" << QStringList{};
        QTest::newRow("a department cycle, told at the opening")
            << "UPDATE categorie SET genitore = 'D' WHERE ID = 'B'" << ""
            << QStringList{"i reparti \"B\", \"D\", \"C\" formano un ciclo"};
    }

    void receivedCatalogue()
    {
        QFETCH(QString, staging);
        QFETCH(QString, refusedAt);
        QFETCH(QStringList, told);
        BuildFixture f;
        f.close();
        const QString root = f.env.root();
        const QString elsewhere = root + "/altrove";
        QVERIFY(QDir().mkpath(elsewhere));
        testfiles::writeFile(elsewhere + "/id_rsa", "chiave privata");
        testfiles::writeFile(elsewhere + "/index.htm", "mio");

        const QString mdb = f.mdb();
        if (staging.startsWith("link ")) {
            const QString name = staging.mid(5);
            const QString at = f.catalogue + "/" + name;
            QDir(at).removeRecursively();
            QVERIFY(QDir().mkpath(QFileInfo(at).absolutePath()));
            QVERIFY(QFile::link(name.contains("id_rsa") ? elsewhere + "/id_rsa" : elsewhere, at));
            if (name == "online")
                catalogue_folder::sql(mdb, "UPDATE generale SET siteonline = ''");
        } else if (staging == "bvftp trigger") {
            if (!QFile::exists(f.catalogue + "/bvftp.mdb"))
                QVERIFY(QFile::copy(f.program + "/new/bvftp.mdb", f.catalogue + "/bvftp.mdb"));
            catalogue_folder::sql(f.catalogue + "/bvftp.mdb",
                                  "CREATE TRIGGER registro AFTER INSERT ON file BEGIN DELETE FROM file; END");
        } else if (staging == "text file") {
            QVERIFY(QFile::remove(mdb));
            testfiles::writeFile(mdb, QByteArray("nome;prezzo\r\nMaglia;10\r\n").repeated(300));
        } else {
            catalogue_folder::sql(mdb, staging);
        }
        const auto catalogueBefore = state(f.catalogue);
        const auto elsewhereBefore = state(elsewhere);
        const QString sum = staging == "text file"
                                ? QString()
                                : catalogue_folder::value(mdb, "SELECT group_concat(quote(prezzo)) FROM articoli");

        f.state.CartellaCatalogo = f.catalogue;
        f.ui.clear();
        if (refusedAt == "opening")
            f.ui.no();  // no other catalogue
        const int opened = orv::store::ApriCatalogo();
        const QStringList openingTexts = f.ui.texts();
        QStringList all = openingTexts;
        BuildExit exit = BuildExit::Refused;
        if (opened == 1) {
            f.ui.clear();
            f.ui.no();  // the result is not looked at
            exit = buildAnswering(f);
            all << f.ui.texts();
        }
        // The test template's own unknown tag is told at every build that ends.
        all.removeIf([](const QString& t) { return t.contains(QStringLiteral("tag sconosciuti")); });
        const QString shown = all.join("\n").replace(root, "<root>");
        for (const QString& t : told)
            QVERIFY2(shown.contains(t), qPrintable(t + " not in:\n" + shown));
        QVERIFY2(!shown.contains("template"), qPrintable(shown));
        QVERIFY2(!shown.contains("errore imprevisto"), qPrintable(shown));

        f.close();
        const QString sumAfter = staging == "text file"
                                     ? QString()
                                     : catalogue_folder::value(mdb, "SELECT group_concat(quote(prezzo)) FROM articoli");
        // Nothing elsewhere is ever deleted, replaced or published.
        QCOMPARE(state(elsewhere), elsewhereBefore);
        QVERIFY(!QFile::exists(f.site + "/id_rsa"));
        if (refusedAt == "opening") {
            QCOMPARE(opened, 0);
            QVERIFY(!f.state.dbCatalogo);
            QCOMPARE(state(f.catalogue), catalogueBefore);
        } else if (refusedAt == "build") {
            QCOMPARE(opened, 1);
            QCOMPARE(exit, BuildExit::Refused);
            QVERIFY(!shown.contains("Creazione del catalogo terminata"));
            QCOMPARE(sumAfter, sum);
            QVERIFY(!QFile::exists(f.site + "/cat001.htm"));
        } else {
            QCOMPARE(opened, 1);
            QCOMPARE(exit, BuildExit::Finished);
            QVERIFY(shown.contains("Creazione del catalogo terminata"));
            QCOMPARE(sumAfter, sum);
        }
    }

    // The largest price a catalogue holds is built, not refused: in the page and the order
    // script's price list, to the precision the price rules compute with (a double's 15 digits).
    void largestPriceIsPublished()
    {
        BuildFixture f;
        f.sql("UPDATE articoli SET prezzo = 922337203685477, offerta = 0 WHERE codice = 'A2'");
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const QString page = f.read(f.site + "/cat001.htm");
        QVERIFY2(page.contains("Gonna EUR 922.337.203.685.4"), qPrintable(page.mid(page.indexOf("Gonna"), 60)));
        const QString list = f.read(f.scripts + "/prezzi647C.csv");
        QVERIFY2(list.contains("922337203685"), qPrintable(list.left(400)));
    }

    // A catalogue whose site folder is a folder of this computer outside its own: the first build
    // asks, No default; No writes nothing there, Yes builds and is remembered for that folder.
    void outsideSiteFolderAskedOnce()
    {
        BuildFixture f;
        const QString other = f.env.root() + "/sito-del-proprietario";
        QVERIFY(QDir().mkpath(other));
        testfiles::writeFile(other + "/index.htm", "mio");
        f.sql(QStringLiteral("UPDATE generale SET siteonline = '%1'").arg(other));
        f.state.CartellaSito = other;
        const auto before = state(other);

        f.ui.clear();
        f.ui.no();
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
        QCOMPARE(buildAnswering(f), BuildExit::Finished);
        QVERIFY(f.read(other + "/index.htm") != "mio");

        f.ui.clear();
        f.ui.no();  // only the closing question now
        QCOMPARE(buildAnswering(f), BuildExit::Finished);
        QVERIFY(f.ui.texts().last().startsWith("Creazione del catalogo terminata."));
        QCOMPARE(f.ui.texts().filter("fuori dalla sua cartella"), QStringList());
    }
};

QTEST_GUILESS_MAIN(ReceivedCatalogueTest)
#include "received_catalogue_test.moc"
