/*
 * Checks how a logical column and a language number from 0 to 4 map to a physical column name, and
 * the SELECT lists built from that mapping. Languages 0 and 1 use the plain name. Languages 2 to 4
 * add "_l" and the number, but only to the columns in the table's language list. The select lists
 * alias each copy back to its plain name, so a reader sees the same names in every language. The
 * "filled" list falls back to language 1's text where a language 2 text is empty; only that test
 * opens a real database file.
 */
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/LanguageColumns.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orv::db;

class LanguageColumnsTest : public QObject {
    Q_OBJECT

private slots:
    // Language 0 is read as language 1, so both give an empty suffix, and languages 2 to 4 give
    // "_l" followed by the number.
    void suffix_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("0 counts as 1") << 0 << "";
        QTest::newRow("1") << 1 << "";
        QTest::newRow("2") << 2 << "_l2";
        QTest::newRow("3") << 3 << "_l3";
        QTest::newRow("4") << 4 << "_l4";
    }

    void suffix()
    {
        QFETCH(int, language);
        QFETCH(QString, suffix);
        QCOMPARE(languageSuffix(language), suffix);
    }

    // Each value outside 0 to 4, below or above that range, makes both functions throw, so no
    // suffix such as "_l5" is ever built.
    void languagesOutsideZeroToFourAreRefused()
    {
        for (int bad : {-1, 5, 42}) {
            QVERIFY_THROWS_EXCEPTION(Error, languageSuffix(bad));
            QVERIFY_THROWS_EXCEPTION(Error, physicalColumn("articoli", "titolo", bad));
        }
    }

    // A column keeps its plain name in languages 0 and 1, and in every language when it is not in
    // its table's list, as codice, prezzo, immagine0, metodo1 and versione are. The last row shows
    // that the lookup ignores letter case while the result keeps the caller's spelling, so TITOLO
    // in language 2 becomes TITOLO_l2.
    void physicalColumnOfEachTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("physical");
        QTest::newRow("article title, 2") << "articoli" << "titolo" << 2 << "titolo_l2";
        QTest::newRow("article title, 1") << "articoli" << "titolo" << 1 << "titolo";
        QTest::newRow("article title, 0") << "articoli" << "titolo" << 0 << "titolo";
        QTest::newRow("article code stays") << "articoli" << "codice" << 3 << "codice";
        QTest::newRow("article ID stays") << "articoli" << "ID" << 4 << "ID";
        QTest::newRow("article price stays") << "articoli" << "prezzo" << 2 << "prezzo";
        QTest::newRow("stock") << "articoli" << "giacenza" << 4 << "giacenza_l4";
        QTest::newRow("clipboard subtitle") << "cliparticoli" << "sottotitolo" << 2
                                            << "sottotitolo_l2";
        QTest::newRow("department button width") << "categorie" << "imgX1" << 3 << "imgX1_l3";
        QTest::newRow("department picture 0 stays") << "categorie" << "immagine0" << 3
                                                    << "immagine0";
        QTest::newRow("clipboard department notes") << "clipcategorie" << "note" << 2 << "note_l2";
        QTest::newRow("settings reply text") << "generale" << "testo_risposta" << 2
                                             << "testo_risposta_l2";
        QTest::newRow("settings signature stays") << "generale" << "firma_email" << 2
                                                  << "firma_email";
        QTest::newRow("settings format stays") << "generale" << "versione" << 3 << "versione";
        QTest::newRow("variant entry 15") << "opzioni" << "opzione15" << 3 << "opzione15_l3";
        QTest::newRow("variant price stays") << "opzioni" << "prezzo15" << 3 << "prezzo15";
        QTest::newRow("payment name 4") << "pagamento" << "nome4" << 2 << "nome4_l2";
        QTest::newRow("payment method stays") << "pagamento" << "metodo1" << 2 << "metodo1";
        QTest::newRow("languages table has none") << "lingue" << "lingua1" << 2 << "lingua1";
        QTest::newRow("letter case kept") << "Generale" << "TITOLO" << 2 << "TITOLO_l2";
    }

    void physicalColumnOfEachTable()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, language);
        QFETCH(QString, physical);
        QCOMPARE(physicalColumn(table, column, language), physical);
    }

    // The lists are compared in full, order included. Each clip table returns exactly the list of
    // its base table.
    void listsPerTable()
    {
        QCOMPARE(languageColumns("articoli"),
                 QStringList({"titolo", "sottotitolo", "descrizione", "note", "giacenza"}));
        QCOMPARE(languageColumns("cliparticoli"), languageColumns("articoli"));
        QCOMPARE(languageColumns("categorie"),
                 QStringList({"titolo", "descrizione", "note", "immagine1", "imgX1", "imgY1"}));
        QCOMPARE(languageColumns("clipcategorie"), languageColumns("categorie"));
        QCOMPARE(languageColumns("generale").size(), 14);
        QCOMPARE(languageColumns("opzioni").size(), 16);
        // opzioni has 16 entries, and opzione15 is the last of them, while prezzo15 in the same
        // table is not in the list.
        QCOMPARE(languageColumns("opzioni").last(), QString("opzione15"));
        QCOMPARE(languageColumns("pagamento"), QStringList({"nome1", "nome2", "nome3", "nome4"}));
        QVERIFY(languageColumns("lingue").isEmpty());
        QCOMPARE(languageTables().size(), 7);
        // No plain column looks like a copy.
        for (const QString& t : languageTables())
            for (const QString& c : languageColumns(t))
                QVERIFY(!c.contains(QRegularExpression("_l.$")));
    }

    // In language 2, each language column is read from its _l2 copy and aliased to its plain name,
    // and every other column comes through with only the table prefix. The items follow the
    // table's column order. The alias of note is written in brackets, which the later tests strip
    // before comparing.
    void selectListOfTheDepartments()
    {
        QCOMPARE(selectColumnList("categorie", 2),
                 QString("categorie.ID, categorie.titolo_l2 AS titolo, categorie.pagina, "
                         "categorie.maxarticoli, categorie.template, categorie.genitore, "
                         "categorie.hafigli, categorie.ordinamento, categorie.descrizione_l2 AS "
                         "descrizione, categorie.immagine0, categorie.note_l2 AS [note], "
                         "categorie.livello, categorie.contatore, categorie.imgX0, categorie.imgY0, "
                         "categorie.immagine1_l2 AS immagine1, categorie.imgX1_l2 AS imgX1, "
                         "categorie.imgY1_l2 AS imgY1, categorie.iva, categorie.sconto"));
    }

    // Languages 0 and 1 need no aliasing, so the result is "*" for any table, even one with an
    // empty language list.
    void selectListInLanguageOneIsEverything()
    {
        for (int lang : {0, 1})
            for (const QString& t : {QString("categorie"), QString("lingue")})
                QCOMPARE(selectColumnList(t, lang), QString("*"));
    }

    // Above language 1 the result is empty for lingue, and also for cliparticoli, although
    // cliparticoli has language columns, so a caller can get no list to select from.
    void selectListOfATableWithoutListIsEmpty()
    {
        QCOMPARE(selectColumnList("lingue", 2), QString());
        QCOMPARE(selectColumnList("cliparticoli", 3), QString());
    }

    void selectListsAliasEveryCopyAndNothingElse_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("items");
        QTest::newRow("articoli") << "articoli" << 31;
        QTest::newRow("categorie") << "categorie" << 20;
        QTest::newRow("generale") << "generale" << 70;
        QTest::newRow("opzioni") << "opzioni" << 48;
        QTest::newRow("pagamento") << "pagamento" << 22;
    }

    // Each item must start with "table.". Each aliased item must read "table.plain_l3 AS plain",
    // and plain must be a language column. The count of aliases must equal the size of the table's
    // language list. For example, "categorie.note_l3 AS [note]" gives plain "note", and its left
    // side must equal "categorie.note_l3".
    void selectListsAliasEveryCopyAndNothingElse()
    {
        QFETCH(QString, table);
        QFETCH(int, items);
        // Splitting on ", " works only because no item contains that pair of characters.
        const QStringList list = selectColumnList(table, 3).split(", ");
        QCOMPARE(list.size(), items);
        int aliased = 0;
        for (const QString& item : list) {
            QVERIFY2(item.startsWith(table + "."), qPrintable(item));
            if (item.contains(" AS ")) {
                ++aliased;
                const QString plain = item.section(" AS ", 1).remove('[').remove(']');
                QCOMPARE(item.section(" AS ", 0, 0), table + "." + plain + "_l3");
                QVERIFY(isLanguageColumn(table, plain));
            }
        }
        QCOMPARE(aliased, languageColumns(table).size());
        // No table's list selects a versione column, although generale has one.
        QVERIFY(!list.contains(table + ".versione"));
    }
    void selectListsInTheirOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("plainNames");
        QTest::newRow("articoli")
            << "articoli"
            << "catID codice titolo descrizione ordinamento sottotitolo note link prezzo offerta "
               "novita immagine0 offertaprezzo linkesterno ID imgX0 imgY0 opzione1 opzione2 "
               "immagine1 imgX1 imgY1 immagine2 imgX2 imgY2 opzione3 giacenza peso popup "
               "fuoricatalogo inelenco";
        QTest::newRow("generale")
            << "generale"
            << "URL cartella testo1 testo2 home1 home2 condizioni datipers recesso minimo CGIsearch "
               "CGIordine username password email immagine0 imgX0 imgY0 titolo immagine1 imgX1 "
               "imgY1 template valuta1 valuta2 cambio notazione decimali1 decimali2 email_ordini "
               "hostname serverNT folderFTP folderCGI perl sendmail firma_email testo_email "
               "merchantid codincart cartellaCGI ivacompresa operatorericerca ricercaparole "
               "siteonline sitescript livelliaperti elenco_foto affiancati elenco_codice "
               "elenco_titolo keywords content sconto vis_offerta contrassegno anticipato "
               "testo_risposta vis_sconto usa_cambio vis_percrep personaltags colonnevetrina "
               "searchusesCGI nodiff vetalign vetalignstyle vetsize vetopzioni ricartperpag";
        QTest::newRow("pagamento")
            << "pagamento"
            << "metodo1 metodo2 metodo3 metodo4 attivo1 attivo2 attivo3 attivo4 selezionato "
               "paesesel nome1 nome2 nome3 nome4 imppeso ivaok1 ivaok2 ivaok3 ivaok4 zonasel "
               "ivaspese alfabetico";
    }

    // The plain name comes from the alias, or from the text after the first dot. The joined result
    // shows that each copy stands in its plain column's place in the order.
    void selectListsInTheirOrder()
    {
        QFETCH(QString, table);
        QFETCH(QString, plainNames);
        QStringList names;
        for (const QString& item : selectColumnList(table, 2).split(", "))
            names << (item.contains(" AS ") ? item.section(" AS ", 1).remove('[').remove(']')
                                            : item.section('.', 1));
        QCOMPARE(names.join(' '), plainNames);
    }

    // The published pages' reading: an empty text of language 2 reads as language 1's, any other
    // stays its own; pictures and their sizes are never taken from language 1.
    void filledListTakesTheFirstLanguageWhereEmpty_data()
    {
        // first goes to the language 1 columns and own to their _l2 copies. read is what the
        // filled list returns, and standsIn says whether language 1's text took the place of own.
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("own");
        QTest::addColumn<QVariant>("read");
        QTest::addColumn<bool>("standsIn");
        QTest::newRow("own text") << QVariant("Tazza") << QVariant("Mug") << QVariant("Mug") << false;
        QTest::newRow("null") << QVariant("Tazza") << QVariant() << QVariant("Tazza") << true;
        QTest::newRow("empty") << QVariant("Tazza") << QVariant("") << QVariant("Tazza") << true;
        QTest::newRow("blanks and line ends") << QVariant("Tazza") << QVariant(" \r\n\t")
                                              << QVariant("Tazza") << true;
        // When language 1 is empty too, the read value is language 1's empty text and nothing
        // counts as standing in.
        QTest::newRow("both empty") << QVariant("") << QVariant() << QVariant("") << false;
        QTest::newRow("own text, first empty") << QVariant() << QVariant("Mug") << QVariant("Mug") << false;
    }
    void filledListTakesTheFirstLanguageWhereEmpty()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, own);
        QFETCH(QVariant, read);
        QFETCH(bool, standsIn);
        // The table holds only the columns this test reads, so the full filled list cannot be
        // queried, and the test picks out just the items it needs.
        QTemporaryDir dir;
        const QString path = dir.filePath("c.mdb");
        Database::createFromScript(path, "CREATE TABLE categorie (ID TEXT, titolo TEXT, titolo_l2 TEXT, "
                                         "descrizione TEXT, descrizione_l2 TEXT, immagine1 TEXT, "
                                         "immagine1_l2 TEXT, imgX1 INTEGER, imgX1_l2 INTEGER, pagina TEXT)");
        Database db;
        db.open(path, OpenMode::Shared);
        // immagine1 and imgX1 get values only in language 1, so their _l2 copies stay null.
        db.exec("INSERT INTO categorie (ID, titolo, titolo_l2, descrizione, descrizione_l2, immagine1, imgX1) "
                "VALUES ('cat001', ?, ?, ?, ?, 'tasto.gif', 80)",
                {first, own, first, own});
        QStringList columns;
        // For each name, the filter keeps the item that is either "categorie.NAME" or ends in " AS
        // NAME". The selected columns therefore come in the listed order, which the indexes 1 to 4
        // below rely on.
        for (const QString& c : {"ID", "titolo", "descrizione", "immagine1", "imgX1", "pagina"})
            columns << selectColumnListFilled("categorie", 2).split(", ").filter(QRegularExpression(
                           "(^categorie\\." + QString(c) + "$)|( AS " + QString(c) + "$)")).value(0);
        const QueryResult r = db.query("SELECT " + columns.join(", ") + " FROM categorie");
        QCOMPARE(r.rows.size(), 1);
        // Index 1 is titolo and index 2 is descrizione, and both are filled the same way.
        QCOMPARE(r.rows[0][1].toString(), read.toString());
        QCOMPARE(r.rows[0][1].isNull(), read.isNull());
        QCOMPARE(r.rows[0][2].toString(), read.toString());
        // The picture of language 2 is its own, however empty.
        QVERIFY(r.rows[0][3].isNull());
        // imgX1 also stays null, even though language 1 holds 80.
        QVERIFY(r.rows[0][4].isNull());
        // The count of the texts standing in, over the same columns.
        QCOMPARE(db.scalar("SELECT " + standsInCondition("categorie", "titolo", 2) + " + "
                           + standsInCondition("categorie", "descrizione", 2) + " + "
                           + standsInCondition("categorie", "immagine1", 2) + " FROM categorie").toInt(),
                 standsIn ? 2 : 0);
        // The sum above is 2 and not 3, because immagine1 never stands in. In language 1 the
        // condition is the literal 0, which still adds up in SQL.
        QCOMPARE(standsInCondition("categorie", "titolo", 1), "0");
        // Language 1 reads every column as it is.
        QCOMPARE(selectColumnListFilled("categorie", 1), "*");
    }
};

// The moc include is needed because the Q_OBJECT class is declared inside this .cpp file.
QTEST_GUILESS_MAIN(LanguageColumnsTest)
#include "languagecolumns_test.moc"
