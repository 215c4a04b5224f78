// The program and its catalogue on a stick's file system (exFAT: no links, permissions or owners;
// NTFS with Windows' name rules), mounted through FUSE: the first start, a new catalogue, a
// picture added through the chooser (copied as it is and reduced), a build, an upload whose
// bookkeeping file was deleted, and the compaction all work and tell nothing. A stick pulled out
// under the site is told as such, in Italian, and so is one that loses what is written to it.
#include "../generator/BuildFixture.h"
#include "generator/MakePages.h"

#include "generator/SiteSteps.h"
#include "images/frmImmagine.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/Compaction.h"
#include "store/NewCatalog.h"
#include "support/CatalogueFolder.h"
#include "support/FtpServers.h"
#include "support/FuseDisk.h"
#include "support/StoreFixture.h"
#include "support/TestFiles.h"
#include "ui/StartUp.h"

#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

// Runs a headless command on the catalogue as a person does; empty when it ended well, else its
// output.
QString command(const char* tool, const QString& catalogue, const QString& program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANTA_FTP_PASSWORD"), QLatin1String(PyFtpServer::kPassword));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    env.remove(QStringLiteral("ORVANTA_SECRETS"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QLatin1String(tool), {catalogue, program});
    const bool ended = p.waitForStarted(60000)
                       && QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 300000);
    const QString output = QString::fromLocal8Bit(p.readAll());
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString()
                                                                                 : output + "!";
}

void choose(frmImmagine& w, const QString& name)
{
    const auto items = w.File->findItems(name, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable(name));
    w.File->setCurrentItem(items.first());
    emit w.File->itemClicked(items.first());
    w.cmdOK->click();
}

}  // namespace

class RemovableMediaTest : public QObject {
    Q_OBJECT
private slots:
    void aShopOnTheStick_data()
    {
        QTest::addColumn<FuseDisk::Kind>("kind");
        QTest::newRow("exFAT") << FuseDisk::Kind::ExFat;
        QTest::newRow("NTFS") << FuseDisk::Kind::Ntfs;
    }
    void aShopOnTheStick()
    {
#if !defined(ORV_BUILD_TOOL) || !defined(ORV_UPLOAD_TOOL)
        QSKIP("the headless commands are not part of this build");
#else
        QFETCH(FuseDisk::Kind, kind);
        FuseDisk disk(kind);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        StoreFixture f;  // program folder, settings and catalogue all on the stick

        // The first start fills the program folder: its empty databases and the demo shop.
        QVERIFY(preparaCartellaProgramma(f.ui, QStringLiteral(ORV_SOURCE_DATA_DIR)));
        QCOMPARE(f.ui.texts(), QStringList{});
        for (const char* name : {"catalog.mdb", "bvftp.mdb", "source.new", "asp.new"})
            QVERIFY2(QFileInfo(f.home() + "/new/" + name).isFile(), name);

        // A new catalogue, made and opened.
        const QString shop = f.env.root() + "/Negozio";
        QVERIFY(QDir().mkpath(shop));  // made in the chooser
        f.ui.folder(shop);
        f.window.answerTemplate("Bottega");
        orv::store::NuovoCatalogo();
        QVERIFY2(f.ui.texts().size() == 1, qPrintable(f.ui.texts().join('\n')));
        QCOMPARE(orv::store::catalogState().CartellaCatalogo, shop);

        // Two pictures through the chooser: one copied as it is, one reduced.
        const QString pictures = f.env.root() + "/Immagini";
        QVERIFY(QDir().mkpath(pictures));
        QImage small(60, 40, QImage::Format_RGB32);
        small.fill(Qt::yellow);
        QVERIFY(small.save(pictures + "/Piccola.JPG"));
        QImage large(900, 600, QImage::Format_RGB32);
        large.fill(Qt::darkCyan);
        QVERIFY(large.save(pictures + "/Grande.bmp"));
        orv::sys::saveSetting("Brenvalo", "LoadImage", "Path", pictures);
        orv::sys::saveSetting("Brenvalo", "LoadImage", "MaxWidth", "180");
        orv::sys::saveSetting("Brenvalo", "LoadImage", "MaxHeight", "180");
        QStringList added;
        for (const char* name : {"Piccola.JPG", "Grande.bmp"}) {
            frmImmagine w;
            w.chkAdatta->setChecked(true);
            choose(w, QLatin1String(name));
            added << w.answer();
        }
        QCOMPARE(added, (QStringList{"piccola_0000.jpg", "grande_0000.jpg"}));
        QCOMPARE(testfiles::readFile(shop + "/work/piccola_0000.jpg"),
                 testfiles::readFile(pictures + "/Piccola.JPG"));
        QVERIFY(!QImage(shop + "/work/grande_0000.jpg").isNull());
        QCOMPARE(f.ui.texts().mid(1), QStringList{});

        // Built and uploaded by the commands, the bookkeeping of the uploads deleted before (as
        // the program advises for a damaged one): it is made anew.
        orv::store::catalogState().clearForReload();
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        testfiles::writeFile(shop + "/firewall.net",
                             QStringLiteral("MODE: 1\r\nFPRT: %1\r\n").arg(server.port()).toUtf8());
        catalogue_folder::sql(shop + "/catalog.mdb",
                              QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', "
                                             "username = '%1', folderFTP = 'shop', folderCGI = 'cgi-bin'")
                                  .arg(QLatin1String(PyFtpServer::kUser)));
        QCOMPARE(command(ORV_BUILD_TOOL, shop, f.home()), QString());
        QVERIFY(QFile::remove(shop + "/bvftp.mdb"));
        QCOMPARE(command(ORV_UPLOAD_TOOL, shop, f.home()), QString());
        for (const QString& name : added)
            QCOMPARE(testfiles::readFile(root.path() + "/shop/" + name),
                     testfiles::readFile(shop + "/work/" + name));
        QVERIFY(QFileInfo(root.path() + "/shop/index.htm").isFile());
        QVERIFY(QFileInfo(shop + "/bvftp.mdb").isFile());

        // The tenth quit compacts the catalogue.
        bool compacted = false;
        for (int quit = 1; quit <= 10 && !compacted; ++quit)
            compacted = orv::store::CompattaDB(shop);
        QVERIFY(compacted);
        QCOMPARE(f.ui.texts().mid(1), QStringList{});
        QCOMPARE(catalogue_folder::value(shop + "/catalog.mdb", "PRAGMA integrity_check"),
                 QStringLiteral("ok"));
#endif
    }

    // The first start on a stick whose FAT driver through FUSE loses part of what is written to a
    // file (fusefat: a database written there reads back damaged): the file that could not be
    // read back and the program's folder are named, never the shipped script that made it.
    void firstStartOnAStickThatLosesWrites()
    {
        FuseDisk disk(FuseDisk::Kind::Fat);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        StoreFixture f;  // program folder and settings on the stick
        if (preparaCartellaProgramma(f.ui, QStringLiteral(ORV_SOURCE_DATA_DIR)))
            QSKIP("this FAT driver keeps what is written to it: nothing to tell");
        QCOMPARE(f.ui.texts().size(), 1);
        const QString text = f.ui.texts().first();
        QVERIFY2(text.contains(QRegularExpression("/new\\.part-[^/]+/catalog\\.mdb: il file appena scritto "
                                                  "non si può rileggere \\(il file non è un database valido "
                                                  "oppure è danneggiato\\)"))
                     && text.contains("Il supporto della cartella '" + f.home() + "' non ha conservato i dati "
                                      "appena scritti"),
                 qPrintable(text));
        QVERIFY2(!text.contains(".sql") && !text.contains("user_version"), qPrintable(text));
        QVERIFY(!QFileInfo::exists(f.home() + "/new"));
    }

    // The site's stick pulled out after a build: the next build says the medium was removed or
    // disconnected, naming the file, never the system's English words or a number.
    void aStickPulledOut()
    {
        BuildFixture f;  // the catalogue on the local disk
        FuseDisk disk(FuseDisk::Kind::ExFat);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString site = disk.path() + "/sito";
        QVERIFY(QDir().mkpath(site));
        f.sql(QStringLiteral("UPDATE generale SET siteonline = '%1'").arg(site));
        orv::generator::acceptOutputFolder(f.catalogue, site);  // as the folder chooser records it
        orv::generator::SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), orv::generator::BuildExit::Finished);

        QVERIFY(disk.disconnect());
        f.sql(QStringLiteral("UPDATE articoli SET prezzo = prezzo + 1"));
        QVERIFY(f.build(steps, port, false) != orv::generator::BuildExit::Finished);
        const QString text = f.ui.texts().join('\n');
        QVERIFY2(text.contains(site) && text.contains("rimosso o scollegato"), qPrintable(text));
        for (const char* english : {"Transport endpoint", "not connected", "errore di sistema", "107"})
            QVERIFY2(!text.contains(QLatin1String(english)), qPrintable(text));
    }
};

QTEST_MAIN(RemovableMediaTest)
#include "removable_media_test.moc"
