// The demo shop built with its English texts left empty: the English pages show the Italian
// texts in their place (titles, variant sets and their choices, departments), the cart's data
// carries the choice shown, and the build's end says how many texts stood in.
#include "e2e/DemoSite.h"
#include "platform/db/Database.h"

#include <QRegularExpression>

namespace {

// Every text of the second language emptied, NULL and blank both.
const QString kEmptyEnglish = QStringLiteral(
    "UPDATE articoli SET titolo_l2 = NULL, sottotitolo_l2 = '', descrizione_l2 = ' ', note_l2 = NULL, "
    "giacenza_l2 = NULL;"
    "UPDATE categorie SET titolo_l2 = '', descrizione_l2 = NULL, note_l2 = NULL;"
    "UPDATE opzioni SET nome_l2 = NULL, opzione1_l2 = NULL, opzione2_l2 = '', opzione3_l2 = NULL, "
    "opzione4_l2 = NULL, opzione5_l2 = NULL, opzione6_l2 = NULL, opzione7_l2 = NULL, "
    "opzione8_l2 = NULL, opzione9_l2 = NULL, opzione10_l2 = NULL, opzione11_l2 = NULL, "
    "opzione12_l2 = NULL, opzione13_l2 = NULL, opzione14_l2 = NULL, opzione15_l2 = NULL;"
    "UPDATE generale SET titolo_l2 = NULL, home1_l2 = NULL, home2_l2 = NULL");

// The pages of a department in one language (all its sub-pages), as one text.
QString departmentPages(const DemoSite& s, const QString& pagina, bool english)
{
    const QRegularExpression page("^" + QRegularExpression::escape(pagina) + "(_p\\d+)?"
                                  + (english ? "_l2" : "") + "\\.htm$");
    QString text;
    for (const QString& f : DemoSite::files(s.site))
        if (page.match(f).hasMatch())
            text += DemoSite::read(s.site + "/" + f);
    return text;
}

bool shows(const QString& page, const QString& text)
{
    return page.contains(text) || page.contains(text.toHtmlEscaped());
}

}  // namespace

class DemoLanguagesTest : public QObject {
    Q_OBJECT

private slots:
    void emptyEnglishShowsTheItalianTexts_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::newRow("Brezza") << "Brezza";
        QTest::newRow("Bottega") << "Bottega";
    }
    void emptyEnglishShowsTheItalianTexts()
    {
        QFETCH(QString, templateName);
        DemoSite s(templateName);
        QVERIFY(s.ready());
        s.sql(kEmptyEnglish);
        // One English title kept: it stays the page's own.
        s.sql("UPDATE articoli SET titolo_l2 = 'Non-stick frying pan' WHERE codice = 'CU-PAD-01'");
        QVERIFY(s.build());
        QCOMPARE(int(s.exit), int(orv::generator::BuildExit::Finished));

        orv::db::Database db;
        db.open(s.program + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
        const auto articles = db.query(
            "SELECT a.codice, a.titolo, c.pagina, a.opzione1, a.opzione2, a.opzione3 FROM articoli a "
            "JOIN categorie c ON a.catID = c.ID WHERE COALESCE(a.fuoricatalogo, 0) = 0");
        QVERIFY(articles.rows.size() >= 40);
        int sets = 0;
        for (const QVariantList& a : articles.rows) {
            const QString code = a[0].toString();
            const QString en = departmentPages(s, a[2].toString(), true);
            QVERIFY2(!en.isEmpty(), qPrintable(code));
            if (code == "CU-PAD-01")
                QVERIFY2(en.contains("Non-stick frying pan"), qPrintable(code));
            else
                QVERIFY2(shows(en, a[1].toString()), qPrintable(code + ": " + a[1].toString()));
            // Every variant set of the article shows its Italian choices on the English page.
            for (int k = 3; k <= 5; ++k) {
                const qint64 set = a[k].toLongLong();
                if (set <= 1)
                    continue;
                const auto choices = db.query("SELECT opzione1, opzione2, opzione3, opzione4 FROM opzioni "
                                              "WHERE ID = ?", {set});
                QCOMPARE(choices.rows.size(), 1);
                for (const QVariant& choice : choices.rows.first()) {
                    if (choice.toString().trimmed().isEmpty())
                        continue;
                    ++sets;
                    QVERIFY2(shows(en, choice.toString()),
                             qPrintable(code + ": " + choice.toString()));
                }
            }
        }
        QVERIFY(sets > 0);
        // Each department page carries its Italian title.
        for (const QVariantList& d : db.query("SELECT pagina, titolo FROM categorie").rows)
            QVERIFY2(shows(DemoSite::read(s.site + "/" + d[0].toString() + "_l2.htm"), d[1].toString()),
                     qPrintable(d[0].toString()));

        // The build's end says how many texts of English stood in and how to fill them.
        QCOMPARE(s.messages.size(), 1);
        const QString end = s.messages.first();
        QVERIFY2(end.startsWith("Creazione del catalogo terminata."), qPrintable(end));
        const QRegularExpression count("Inglese: (\\d+) testi vuoti");
        const auto m = count.match(end);
        QVERIFY2(m.hasMatch(), qPrintable(end));
        QVERIFY2(m.captured(1).toInt() > 40, qPrintable(end));
        QVERIFY2(end.contains("\"Replica lingue...\""), qPrintable(end));
        QVERIFY2(end.endsWith("Vuoi vedere il risultato?\r\n(aggiornare la pagina del browser se necessario)"),
                 qPrintable(end));
    }

    // The cart's data of a variant set carries the Italian choice the English page shows: an order
    // placed from the page names the colour.
    void cartDataCarriesTheStandInChoice()
    {
        DemoSite s("Brezza");
        QVERIFY(s.ready());
        s.sql(kEmptyEnglish);
        QVERIFY(s.build());
        QCOMPARE(int(s.exit), int(orv::generator::BuildExit::Finished));
        orv::db::Database db;
        db.open(s.program + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
        const auto row = db.query(
            "SELECT c.pagina, o.opzione1, o.opzione2 FROM articoli a JOIN categorie c ON a.catID = c.ID "
            "JOIN opzioni o ON o.ID = a.opzione1 WHERE a.opzione1 > 1 AND o.opzione2 IS NOT NULL "
            "AND COALESCE(a.fuoricatalogo, 0) = 0 LIMIT 1");
        QCOMPARE(row.rows.size(), 1);
        const QString en = departmentPages(s, row.rows[0][0].toString(), true);
        const QString it = departmentPages(s, row.rows[0][0].toString(), false);
        // The cart's data of every variant set: on the English page as on the Italian one, and
        // holding the choice.
        const auto cartData = [](const QString& page) {
            QStringList found;
            static const QRegularExpression script(
                "<script type=\"application/json\" data-bv-voci>.*?</script>");
            for (auto it = script.globalMatch(page); it.hasNext();)
                found << it.next().captured(0);
            return found;
        };
        const QString choice = row.rows[0][2].toString();
        const QStringList italian = cartData(it);
        QVERIFY(!italian.isEmpty());
        QCOMPARE(cartData(en), italian);
        QVERIFY2(italian.join("").contains("[\"" + choice + "\""), qPrintable(choice));
    }

    // Only the empty texts stand in, and they are counted one by one.
    void oneEmptyTitleIsCountedAlone()
    {
        DemoSite s("Brezza");
        QVERIFY(s.ready());
        s.sql("UPDATE articoli SET titolo_l2 = '' WHERE codice = 'CU-PAD-02'");
        QVERIFY(s.build());
        QCOMPARE(s.messages.size(), 1);
        QVERIFY2(s.messages.first().contains("\r\nInglese: 1 testo vuoto\r\n"), qPrintable(s.messages.first()));
        QVERIFY(departmentPages(s, "cat021", true).contains("Padella in ferro"));
        // Built again unchanged, the same count; after another text was emptied, the new one.
        QVERIFY(s.build());
        QCOMPARE(s.messages.size(), 1);
        QVERIFY2(s.messages.first().contains("\r\nInglese: 1 testo vuoto\r\n"), qPrintable(s.messages.first()));
        s.sql("UPDATE categorie SET titolo_l2 = NULL WHERE ID = 'cat021'");
        QVERIFY(s.build());
        QCOMPARE(s.messages.size(), 1);
        QVERIFY2(s.messages.first().contains("\r\nInglese: 2 testi vuoti\r\n"), qPrintable(s.messages.first()));
        s.sql("UPDATE articoli SET titolo_l2 = 'Carbon steel pan' WHERE codice = 'CU-PAD-02';"
              "UPDATE categorie SET titolo_l2 = 'Frying pans' WHERE ID = 'cat021'");
        QVERIFY(s.build());
        QCOMPARE(s.messages.size(), 1);
        QVERIFY2(!s.messages.first().contains("testo vuoto") && !s.messages.first().contains("testi vuoti"),
                 qPrintable(s.messages.first()));
    }
};

QTEST_MAIN(DemoLanguagesTest)
#include "demo_languages_test.moc"
