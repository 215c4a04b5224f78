// The demo shop's catalogue damaged by hand with an SQLite tool, opened and built as the program
// does: what is refused names the table, the column or the department and field that caused it,
// never the template nor a damaged program, and a refused opening writes nothing.
#include "e2e/DemoSite.h"

#include <QCryptographicHash>

namespace {

// Hashes the whole file with SHA-256; a file that cannot be opened gives an empty array.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

// Data-driven test: Qt Test runs damaged once for each row added in damaged_data, fetching that
// row's three columns.
class DamagedDemoTest : public QObject {
    Q_OBJECT

private slots:
    void damaged_data()
    {
        // An empty change leaves the demo as shipped, and a "source.new:" prefix sends the rest of
        // the text to that file instead of the catalogue.
        QTest::addColumn<QString>("change");     // SQL on catalog.mdb, or "source.new:" and SQL on it
        QTest::addColumn<QString>("refusedAt");  // "opening", "build" or "" (built)
        // Each string must appear somewhere in the joined messages; order and other text do not
        // matter.
        QTest::addColumn<QStringList>("told");
        // Filled with a table name, this limits an UPDATE to the row with the smallest rowid, so
        // only one department or article is damaged.
        const QString first = "WHERE rowid = (SELECT min(rowid) FROM %1)";
        QTest::newRow("the departments' title dropped")
            << "DROP TRIGGER IF EXISTS versione_dati_categorie_upd; ALTER TABLE categorie DROP COLUMN titolo"
            << "opening"
            << QStringList{"il file \"catalog.mdb\"", "alla tabella \"categorie\" manca la colonna \"titolo\"",
                           "una versione di Brenvalo che questa non conosce", "non è stato modificato"};
        QTest::newRow("a language name's column renamed")
            << "ALTER TABLE lingue RENAME COLUMN lingua1 TO linguax" << "opening"
            << QStringList{"il file \"catalog.mdb\"", "alla tabella \"lingue\" manca la colonna \"lingua1\""};
        QTest::newRow("the articles' title renamed")
            << "DROP TRIGGER IF EXISTS versione_dati_articoli_upd; ALTER TABLE articoli RENAME COLUMN titolo TO titulo"
            << "build" << QStringList{"\"catalog.mdb\"", "alla tabella \"articoli\" manca la colonna \"titolo\""};
        // Only the stored CREATE statement is edited, so the schema text names "paginx" while the
        // table's data stays untouched; this row expects the opening to pass and the build to
        // refuse.
        QTest::newRow("a department column's name damaged in the schema")
            << "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, 'pagina ', 'paginx ') "
               "WHERE name = 'categorie'"
            << "build" << QStringList{"alla tabella \"categorie\" manca la colonna \"pagina\""};
        QTest::newRow("the page title renamed in the scratch pages")
            << "source.new:ALTER TABLE categoria RENAME COLUMN titolo TO titulo" << "build"
            << QStringList{"nel file \"source.new\"", "alla tabella \"categoria\" manca la colonna \"titolo\"",
                           "cartella new del programma"};
        QTest::newRow("the article title renamed in the scratch pages")
            << "source.new:ALTER TABLE articoli RENAME COLUMN titolo TO titulo" << "build"
            << QStringList{"nel file \"source.new\"", "alla tabella \"articoli\" manca la colonna \"titolo\""};
        QTest::newRow("a department title naming itself")
            << "UPDATE categorie SET titolo = 'Scarpe <<1-titolo>>' " + first.arg("categorie") << "build"
            << QStringList{"Il reparto 'Scarpe <<1-titolo>>' (", "): il campo \"titolo\"",
                           "contiene il tag del template <<1-titolo>>", "togliere il tag dal campo"};
        QTest::newRow("an article title naming itself")
            << "UPDATE articoli SET titolo = 'Gonna <<2-titolo>>' " + first.arg("articoli") << "build"
            << QStringList{"L'articolo '", "(Gonna <<2-titolo>>): il campo \"titolo\"",
                           "contiene il tag del template <<2-titolo>>"};
        QTest::newRow("an English department title naming itself")
            << "UPDATE categorie SET titolo_l2 = 'Shoes <<1-titolo>>' " + first.arg("categorie") << "build"
            << QStringList{"Il reparto '", "): il campo \"titolo\" (lingua 2)", "<<1-titolo>>"};
        // hex(zeroblob(100001)) gives 100001 pairs of "00", and each pair becomes "<<4-home>> ",
        // so the description holds 100001 copies of the tag.
        QTest::newRow("an article description with more tags than a page takes")
            << "UPDATE articoli SET descrizione = 'Vedi ' || replace(hex(zeroblob(100001)), '00', '<<4-home>> ') "
                   + first.arg("articoli")
            << "build" << QStringList{"L'articolo '", "): il campo \"descrizione\"", "contiene più tag del template (<<4-home>>)"};
        // What worked before still does.
        QTest::newRow("block markers in a department title")
            << "UPDATE categorie SET titolo = titolo || ' <BV_START> <BV_END>' " + first.arg("categorie") << ""
            << QStringList{};
        // Unlike the "a department title naming itself" and "an article title naming itself" rows,
        // these rows expect a finished build with nothing required in the messages.
        QTest::newRow("block markers and a page tag in an article title")
            << "UPDATE articoli SET titolo = titolo || ' <BV_START><BV_END> <<1-titolo>>' " + first.arg("articoli")
            << "" << QStringList{};
        QTest::newRow("the demo as shipped") << "" << "" << QStringList{};
    }
    void damaged()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusedAt);
        QFETCH(QStringList, told);
        DemoSite s("Brezza");
        QVERIFY(s.ready());
        // mid(11) skips the 11 characters of "source.new:", leaving only the SQL.
        if (change.startsWith("source.new:"))
            catalogue_folder::sql(s.program + "/source.new", change.mid(11));
        else if (!change.isEmpty())
            s.sql(change);
        const QString mdb = s.program + "/catalog.mdb";
        // Taken after the change is applied, so the later comparison sees only what the opening
        // itself writes.
        const QByteArray before = digest(mdb);
        s.ui.clear();
        // Answers no to the question of choosing another catalogue.
        s.ui.no();  // no other catalogue
        const bool opened = s.open();
        // The opening's texts are taken first, and the build's messages are appended after them,
        // so one joined text covers both steps.
        QStringList shown = s.ui.texts();
        orv::store::catalogState().clearForReload();
        if (opened) {
            // The build runs only if the opening succeeded; a refused opening leaves only its own
            // texts to check.
            QVERIFY(s.build());
            shown << s.messages;
        }
        const QString all = shown.join('\n');
        for (const QString& t : told)
            QVERIFY2(all.contains(t), qPrintable(t + " not in:\n" + all));
        // A refusal must name its cause, so none of these general messages about damage,
        // unexpected errors or template faults may appear anywhere in the output.
        for (const char* wrong : {"corrotto, oppure sono stati cancellati", "errore imprevisto",
                                  "il template utilizzato contenga errori", "Il template contiene un errore"})
            QVERIFY2(!all.contains(QLatin1String(wrong)), qPrintable(all));
        if (refusedAt == "opening") {
            QVERIFY(!opened);
            QCOMPARE(digest(mdb), before);  // nothing written
        } else {
            QVERIFY(opened);
            // The build must end with Finished exactly when the row expects no refusal; "build"
            // rows must end some other way.
            QCOMPARE(s.exit == orv::generator::BuildExit::Finished, refusedAt.isEmpty());
            // A build that finished must also have shown its closing message.
            if (refusedAt.isEmpty())
                QVERIFY2(all.contains("Creazione del catalogo terminata"), qPrintable(all));
        }
    }
};

QTEST_MAIN(DamagedDemoTest)
#include "damaged_demo_test.moc"
