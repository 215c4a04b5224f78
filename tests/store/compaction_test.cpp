#include "platform/db/Database.h"
#include "platform/sys/Settings.h"
#include "store/Compaction.h"

#include "support/StoreFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QtTest>

#include <memory>

using namespace orv::store;

namespace {

QString times()
{
    orv::sys::SettingsStore settings;
    return settings.contains("AppIni", "Times") ? settings.value("AppIni", "Times")
                                                : QStringLiteral("<missing>");
}

void setTimes(const QString& value)
{
    orv::sys::SettingsStore().setValue("AppIni", "Times", value);
}

}  // namespace

class CompactionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;
    QString folder;

    QString file(const QString& name) const { return QDir(folder).filePath(name); }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        folder = f->makeCatalogue("shop");
    }
    void cleanup() { f.reset(); }

    void tenthQuitCompacts()
    {
        // Rows to delete, so the compacted file is smaller.
        catalogue_folder::sql(StoreFixture::mdb(folder), QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO articoli (catID, titolo) SELECT 'cat001', printf('%0500d', i) FROM n;"
            "DELETE FROM articoli;"));
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));

        for (int quit = 1; quit <= 9; ++quit) {
            QVERIFY(!CompattaDB(folder));
            QCOMPARE(times(), u' ' + QString::number(quit));
            QVERIFY(!QFile::exists(file("catalog.tmp")));
        }
        QCOMPARE(f->window.notices, 0);

        QVERIFY(CompattaDB(folder));
        QCOMPARE(times(), QStringLiteral("0"));
        QCOMPARE(f->window.notices, 1);
        QVERIFY(!f->window.noticeShown);
        QVERIFY(f->ui.shown().isEmpty());
        QCOMPARE(testfiles::readFile(file("catalog.tmp")), before);
        QVERIFY(!QFile::exists(file("catalog.tm0")));
        QVERIFY(QFileInfo(StoreFixture::mdb(folder)).size() < before.size());
        QCOMPARE(catalogue_folder::value(StoreFixture::mdb(folder), "SELECT versione FROM generale"),
                 QStringLiteral("206"));
    }

    void storedCount_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("compacts");
        QTest::addColumn<QString>("after");
        QTest::newRow("8") << "8" << false << " 9";
        QTest::newRow(" 9") << " 9" << true << "0";
        QTest::newRow("12") << "12" << true << "0";
        QTest::newRow(" 12") << " 12" << true << "0";
        QTest::newRow("not a number") << "abc" << false << " 1";
        QTest::newRow("empty") << "" << false << " 1";
    }
    void storedCount()
    {
        QFETCH(QString, stored);
        QFETCH(bool, compacts);
        QFETCH(QString, after);
        setTimes(stored);
        QCOMPARE(CompattaDB(folder), compacts);
        QCOMPARE(times(), after);
        QCOMPARE(QFile::exists(file("catalog.tmp")), compacts);
    }

    void noDatabaseLeavesTheCount_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("missing") << "<missing>";
        QTest::newRow("12") << "12";
    }
    void noDatabaseLeavesTheCount()
    {
        QFETCH(QString, stored);
        if (stored != "<missing>")
            setTimes(stored);
        QVERIFY(QFile::remove(StoreFixture::mdb(folder)));
        QVERIFY(!CompattaDB(folder));
        QCOMPARE(times(), stored);
        QCOMPARE(f->window.notices, 0);
    }

    void previousBackupIsReplaced()
    {
        QFile stale(file("catalog.tmp"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old backup");
        stale.close();
        QFile half(file("catalog.tm0"));
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write("half copy");
        half.close();
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));

        setTimes("9");
        QVERIFY(CompattaDB(folder));
        QCOMPARE(testfiles::readFile(file("catalog.tmp")), before);
        QVERIFY(!QFile::exists(file("catalog.tm0")));
    }

    void databaseInUseIsTold()
    {
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));
        orv::db::Database holder;
        holder.open(StoreFixture::mdb(folder), orv::db::OpenMode::Exclusive);

        setTimes("9");
        QVERIFY(!CompattaDB(folder));
        QCOMPARE(f->ui.shown().size(), 1);
        QCOMPARE(f->ui.last().text,
                 QStringLiteral("Impossibile compattare il database a causa del seguente errore:\n"
                                "Il database è utilizzato da un altro utente."));
        QCOMPARE(f->ui.last().icon, orv::sys::Messaggi::Icon::Warning);
        QVERIFY(!f->window.noticeShown);
        QCOMPARE(times(), QStringLiteral("0"));
        holder.close();
        QCOMPARE(testfiles::readFile(StoreFixture::mdb(folder)), before);
        QVERIFY(!QFile::exists(file("catalog.tmp")));
        QVERIFY(!QFile::exists(file("catalog.tm0")));
    }
};

QTEST_GUILESS_MAIN(CompactionTest)
#include "compaction_test.moc"
