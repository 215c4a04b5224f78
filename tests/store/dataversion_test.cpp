// The catalogue's data version as the program keeps it from the first open on: every change of
// what a build reads moves it on, whoever writes it; the FTP account, the clipboards and a
// write that leaves a value as it was do not. A trigger under its name that does anything else
// is refused as any other.
#include "support/StoreFixture.h"

#include "platform/db/Database.h"
#include "store/DataVersion.h"
#include "store/OpenCatalog.h"

#include <QtTest>

using orv::store::catalogState;

namespace {

// A template with a page model, chosen in the catalogue.
void withTemplate(StoreFixture& f, const QString& folder)
{
    const QString dir = QDir(f.home()).filePath("template/T1");
    QDir().mkpath(dir);
    QFile model(dir + "/modello1.htm");
    if (model.open(QIODevice::WriteOnly))
        model.write("<html></html>");
    catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE generale SET template = 'T1'");
}

} // namespace

class DataVersionTest : public QObject {
    Q_OBJECT
private slots:
    void changesMoveItOn_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("moves");
        QTest::newRow("a price") << "UPDATE articoli SET prezzo = 3.5 WHERE ID = 1" << true;
        QTest::newRow("a title's letter case") << "UPDATE categorie SET titolo = 'VINI' WHERE ID = 'cat001'"
                                               << true;
        QTest::newRow("an article added") << "INSERT INTO articoli (catID, ordinamento, titolo) "
                                             "VALUES ('cat001', 110, 'c')"
                                          << true;
        QTest::newRow("an article removed") << "DELETE FROM articoli WHERE ID = 2" << true;
        QTest::newRow("a setting of the shop") << "UPDATE generale SET titolo = 'Bottega'" << true;
        QTest::newRow("a language") << "UPDATE lingue SET lingua2 = 'Inglese'" << true;
        QTest::newRow("the same values written again") << "UPDATE articoli SET prezzo = prezzo, titolo = titolo"
                                                       << false;
        QTest::newRow("the FTP account") << "UPDATE generale SET hostname = 'ftp.esempio.it', username = 'u', "
                                            "folderFTP = 'shop', folderCGI = 'cgi', serverNT = 1"
                                         << false;
        QTest::newRow("the clipboard") << "DELETE FROM cliparticoli; INSERT INTO cliparticoli (titolo) VALUES ('x')"
                                       << false;
    }
    void changesMoveItOn()
    {
        QFETCH(QString, sql);
        QFETCH(bool, moves);
        StoreFixture f;
        const QString folder = f.makeCatalogue("shop");
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral(
            "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) VALUES "
            "('cat001', '###', 1, 100, 'Vini');"
            "INSERT INTO articoli (catID, ordinamento, titolo, prezzo) VALUES ('cat001', 100, 'a', 3.2), "
            "('cat001', 105, 'b', 4);"));
        withTemplate(f, folder);
        catalogState().CartellaCatalogo = folder;
        QCOMPARE(orv::store::ApriCatalogo(), 1);
        const qint64 before = orv::store::dataVersion(*catalogState().dbCatalogo);
        QVERIFY(before > 0);
        // The program's own writes.
        catalogState().dbCatalogo->execScript(sql);
        const qint64 after = orv::store::dataVersion(*catalogState().dbCatalogo);
        QCOMPARE(after != before, moves);

        // Another program's writes, the catalogue closed; the next open keeps the number.
        StoreFixture::resetState();
        catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE articoli SET titolo = 'z' WHERE ID = 1");
        catalogState().CartellaCatalogo = folder;
        QCOMPARE(orv::store::ApriCatalogo(), 1);
        QCOMPARE(orv::store::dataVersion(*catalogState().dbCatalogo), after + 1);
        QVERIFY(f.ui.shown().isEmpty());
    }

    // The identity a build records its reading under: never the same for other data, even when
    // the catalogue is put back from a copy and changed as often since; none while a trigger is
    // missing. Triggers of the earlier form (the number alone) are made anew without a change
    // being counted.
    void identityIsTheDatasOwn()
    {
        StoreFixture f;
        const QString folder = f.makeCatalogue("shop");
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral(
            "INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo) VALUES "
            "('cat001', '###', 1, 100, 'Vini');"
            "INSERT INTO articoli (catID, ordinamento, titolo, prezzo) VALUES ('cat001', 100, 'a', 3.2);"));
        withTemplate(f, folder);
        const auto open = [&] {
            StoreFixture::resetState();
            catalogState().CartellaCatalogo = folder;
            QCOMPARE(orv::store::ApriCatalogo(), 1);
        };
        const auto identity = [] { return orv::store::dataIdentity(*catalogState().dbCatalogo); };
        open();
        const auto first = identity();
        QVERIFY(first);
        const QString copy = folder + "/../copia.mdb";
        StoreFixture::resetState();
        QVERIFY(QFile::copy(StoreFixture::mdb(folder), copy));

        open();
        catalogState().dbCatalogo->execScript("UPDATE articoli SET prezzo = 4 WHERE ID = 1");
        const auto changed = identity();
        QVERIFY(changed && changed->number == first->number + 1);

        StoreFixture::resetState();
        QVERIFY(QFile::remove(StoreFixture::mdb(folder)));
        QVERIFY(QFile::rename(copy, StoreFixture::mdb(folder)));
        open();
        catalogState().dbCatalogo->execScript("UPDATE articoli SET titolo = 'b' WHERE ID = 1");
        const auto other = identity();
        QVERIFY(other && other->number == changed->number);
        QVERIFY(*other != *changed);

        // The earlier form: reopened, the number stays and the identity is there again.
        QString earlier;
        for (const QVariantList& row :
             catalogState().dbCatalogo->query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'").rows)
            earlier += "DROP TRIGGER \"" + row.value(0).toString() + "\"; "
                       + row.value(1).toString().replace(", caso = random()", "") + "; ";
        QVERIFY(earlier.contains("versione_dati_articoli_upd"));
        StoreFixture::resetState();
        catalogue_folder::sql(StoreFixture::mdb(folder), earlier + "UPDATE versione_dati SET caso = NULL");
        open();
        const auto upgraded = identity();
        QVERIFY(upgraded);
        QCOMPARE(upgraded->number, other->number);

        catalogState().dbCatalogo->execScript("DROP TRIGGER versione_dati_articoli_upd");
        QVERIFY(!identity());
        QVERIFY(f.ui.shown().isEmpty());
    }

    void aTriggerUnderItsNameDoingMoreIsRefused()
    {
        StoreFixture f;
        const QString folder = f.makeCatalogue("shop");
        withTemplate(f, folder);
        catalogState().CartellaCatalogo = folder;
        QCOMPARE(orv::store::ApriCatalogo(), 1);
        StoreFixture::resetState();
        catalogue_folder::sql(StoreFixture::mdb(folder),
                              "DROP TRIGGER versione_dati_generale_upd; "
                              "CREATE TRIGGER \"versione_dati_generale_upd\" AFTER UPDATE ON \"generale\" "
                              "BEGIN UPDATE articoli SET prezzo = 0.01; END");
        catalogState().CartellaCatalogo = folder;
        f.ui.no();  // another catalogue?
        QVERIFY(orv::store::ApriCatalogo() != 1);
        QVERIFY2(f.ui.texts().value(0).contains("il trigger \"versione_dati_generale_upd\""),
                 qPrintable(f.ui.texts().join('\n')));
    }
};

QTEST_MAIN(DataVersionTest)
#include "dataversion_test.moc"
