// The update-site command on the open catalogue: the check that the site was built by a build that
// ended, the notice of a catalogue changed since, the options, and the upload with the account of
// the settings row and the keyring.
#include "../generator/BuildFixture.h"

#include "generator/SiteSteps.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Secrets.h"
#include "support/FileModesBind.h"
#include "support/FtpServers.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "upload/AggiornaSito.h"
#include "upload/KeyValueFile.h"
#include "upload/LastBuildList.h"

#include <algorithm>
#include <functional>

#include <sys/stat.h>

using namespace orv::upload;

namespace {

class ScriptedWindows : public UpdateWindows {
public:
    QStringList shown;
    bool options = true;
    Changed changed = Changed::Cancel;  // the answer to the notice of a changed catalogue
    std::function<void()> builds;       // what the build window does
    bool confirmOfflineTemplate() override
    {
        shown << "frmAvvisoCD";
        return true;
    }
    Changed catalogueChanged() override
    {
        shown << "frmAvviso";
        return changed;
    }
    void build() override
    {
        shown << "frmElabora";
        if (builds)
            builds();
    }
    bool chooseOptions() override
    {
        shown << "frmImpostaFTP";
        return options;
    }
    void showUpload(UploadRun& run) override
    {
        shown << "frmFTP";
        result = run.run();
    }
    bool result = false;
};

bool built(BuildFixture& f)
{
    orv::generator::SiteSteps steps;
    RecordingPort port;
    return f.build(steps, port) == orv::generator::BuildExit::Finished;
}

} // namespace

class AggiornaSitoTest : public QObject {
    Q_OBJECT
private slots:
    void needsABuildFirst()
    {
        BuildFixture f;
        ScriptedWindows w;
        f.ui.clear();
        AggiornaSito(w);
        QCOMPARE(f.ui.texts(), QStringList{"E' necessario costruire il catalogo prima di aggiornare il sito"});
        QVERIFY(w.shown.isEmpty());
    }

    // The upload list must be that of a finished build of these output folders: a build
    // cancelled halfway, a listed page or script gone from its folder, or a list made for another
    // catalogue stop the command before the options, and the upload run itself sends nothing.
    // An offline build's list names the server scripts it removed afterwards, and passes.
    void uploadListOfAFinishedBuild_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("refused");
        QTest::newRow("build cancelled") << "cancelled" << true;
        QTest::newRow("listed page gone") << "page gone" << true;
        QTest::newRow("listed script gone") << "script gone" << true;
        QTest::newRow("another catalogue's list") << "foreign" << true;
        QTest::newRow("offline build") << "offline" << false;
    }
    void uploadListOfAFinishedBuild()
    {
        QFETCH(QString, list);
        QFETCH(bool, refused);
        BuildFixture f(list == "offline" ? QStringLiteral("ProvaCD") : QStringLiteral("Prova"));
        if (list == "offline")
            f.sql("UPDATE categorie SET template = 'modello1'"); // the disc template has one model
        QVERIFY(built(f));
        const QString dat = f.catalogue + "/bvftp.dat";
        QVERIFY(BuildFixture::read(dat).endsWith("#"));
        if (list == "cancelled") {
            // Prices changed and built again, cancelled halfway through the pages.
            f.sql("UPDATE articoli SET prezzo = prezzo + 1");
            orv::generator::SiteSteps steps;
            CountingPort counting;
            QVERIFY(f.build(steps, counting) == orv::generator::BuildExit::Finished);
            f.sql("UPDATE articoli SET prezzo = prezzo + 1");
            RecordingPort port;
            port.cancelAt = counting.points / 2;
            QVERIFY(f.build(steps, port, false) == orv::generator::BuildExit::Cancelled);
            QVERIFY(!BuildFixture::read(dat).endsWith("#"));
        } else if (list == "page gone") {
            QVERIFY(BuildFixture::read(dat).contains(f.site + "/cat001.htm#"));
            QVERIFY(QFile::remove(f.site + "/cat001.htm"));
        } else if (list == "script gone") {
            QVERIFY(BuildFixture::read(dat).contains(f.scripts + "/search647C.csv#"));
            QVERIFY(QFile::remove(f.scripts + "/search647C.csv"));
        } else if (list == "foreign") {
            const QString other = f.env.root() + "/altro";
            testfiles::writeFile(dat, ("#" + other + "/source.mdb#" + other + "/online/index.htm#" + other
                                       + "/online/cat120.htm#" + f.site + "/index.htm#")
                                          .toUtf8());
        }

        ScriptedWindows w;
        w.options = false;
        f.ui.clear();
        AggiornaSito(w);
        const QStringList buildFirst{"E' necessario costruire il catalogo prima di aggiornare il sito"};
        if (refused) {
            QCOMPARE(f.ui.texts(), buildFirst);
            QVERIFY(w.shown.isEmpty());
        } else {
            QCOMPARE(w.shown, (QStringList{"frmAvvisoCD", "frmImpostaFTP"}));
        }

        // The upload run as the command would start it: refused before any connection.
        FakeFtpServer server;
        QString error;
        QVERIFY(writeKeyValueFile(f.catalogue + "/firewall.net",
                                  {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}}, &error));
        AccountFTP account;
        account.host = QStringLiteral("127.0.0.1");
        account.user = account.password = QStringLiteral("u");
        f.ui.clear();
        f.ui.no();
        const bool finished = UploadRun(f.ui, f.catalogue, f.site, f.scripts, account).run();
        if (refused) {
            QVERIFY(!finished);
            QCOMPARE(f.ui.texts(), buildFirst);
            QVERIFY2(server.commands.isEmpty(), qPrintable(server.commands.join(',')));
        } else {
            QVERIFY(!f.ui.texts().contains(buildFirst.first()));
            QVERIFY(server.commands.contains("USER u"));
        }
    }

    // A rebuild stopped by a full disk, before it could change anything or among its pages: the
    // message names the full disk and not the template, the catalogue keeps the new prices, and
    // neither the command nor the upload run takes the earlier build's site for the current one:
    // cut among the pages, they ask for a build; stopped before anything, the earlier build's
    // site is whole and its list too, and they say that the catalogue changed since (nothing is
    // sent unless the person wants that site online). With room again a build completes and the
    // upload takes it.
    void rebuildOnAFullDisk_data()
    {
        QTest::addColumn<qint64>("leave");  // bytes left free on the disk
        QTest::newRow("no room at all") << qint64(0);
        QTest::newRow("room for a few pages") << qint64(40 * 1024);
    }
    void rebuildOnAFullDisk()
    {
        QFETCH(qint64, leave);
        SmallDisk disk(16 << 20);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        BuildFixture f;
        QVERIFY(built(f));
        const QString dat = f.catalogue + "/bvftp.dat";
        const QString earlierPage = BuildFixture::read(f.site + "/cat001.htm");
        f.sql("UPDATE articoli SET prezzo = prezzo + 1");
        const QString pricesQuery = QStringLiteral("SELECT group_concat(prezzo, ';') FROM articoli");
        const QString prices = f.state.dbCatalogo->scalar(pricesQuery).toString();

        QVERIFY(disk.fill(leave));
        orv::generator::SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), orv::generator::BuildExit::RuntimeError);
        QCOMPARE(f.ui.shown().size(), 1);
        const QString text = f.ui.last().text;
        QVERIFY2(text.startsWith("La costruzione del catalogo non è stata completata: spazio esaurito sul "
                                 "disco della cartella '"),
                 qPrintable(text));
        for (const char* wrong : {"template", "progettazione", "No space", "disk is full"})
            QVERIFY2(!text.contains(QLatin1String(wrong)), qPrintable(text));
        const bool nothingChanged = leave == 0;
        QCOMPARE(BuildFixture::read(dat).endsWith('#'), nothingChanged);
        if (nothingChanged)
            QCOMPARE(BuildFixture::read(f.site + "/cat001.htm"), earlierPage);
        QCOMPARE(f.state.dbCatalogo->scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QCOMPARE(f.state.dbCatalogo->scalar(pricesQuery).toString(), prices);

        const QStringList buildFirst{"E' necessario costruire il catalogo prima di aggiornare il sito"};
        ScriptedWindows w;
        f.ui.clear();
        AggiornaSito(w);
        QCOMPARE(f.ui.texts(), nothingChanged ? QStringList{} : buildFirst);
        QCOMPARE(w.shown, nothingChanged ? QStringList{"frmAvviso"} : QStringList{});
        f.ui.clear();
        if (nothingChanged)
            f.ui.no();
        QVERIFY(!UploadRun(f.ui, f.catalogue, f.site, f.scripts, AccountFTP{}).run());
        if (nothingChanged) {
            QCOMPARE(f.ui.shown().size(), 1);
            QVERIFY(f.ui.last().text.startsWith("Il catalogo è stato modificato dopo l'ultima costruzione"));
        } else {
            QCOMPARE(f.ui.texts(), buildFirst);
        }

        disk.empty();
        QVERIFY(built(f));
        QVERIFY(BuildFixture::read(dat).endsWith('#'));
        QVERIFY(uploadListFits(f.catalogue, f.site, f.scripts));
        QVERIFY(BuildFixture::read(f.site + "/cat001.htm") != earlierPage);
    }

    // The medium of the upload list fails while a rebuild is cut short: no write reaches it (the
    // folder takes no new name, every rename is refused) and it comes back afterwards. The list
    // still says that the build did not end: neither the command nor the upload run takes the
    // earlier build's site for the current one, until a build ends.
    void cutWhileTheListsMediumFails_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("cancelled as the medium fails") << true;
        QTest::newRow("run on into the failures") << false;
    }
    void cutWhileTheListsMediumFails()
    {
        QFETCH(bool, cancelled);
        BuildFixture f;
        FileModesBind bind;
        if (!bind.bound())
            QSKIP("file modes cannot be made to bind");
        QVERIFY(built(f));
        const QString dat = f.catalogue + "/bvftp.dat";
        QVERIFY(uploadListFits(f.catalogue, f.site, f.scripts));
        f.sql("UPDATE articoli SET prezzo = prezzo + 1");
        orv::generator::SiteSteps steps;
        CountingPort counting;
        QVERIFY(f.build(steps, counting) == orv::generator::BuildExit::Finished);
        f.sql("UPDATE articoli SET prezzo = prezzo + 1");

        // Halfway through the pages the medium goes: from then on the catalogue folder and the
        // list refuse every write, and every rename fails.
        class MediumGoes : public RecordingPort {
        public:
            std::function<void()> gone;
            int at = 0;
            bool cancel = false;
            bool cancelRequested() override
            {
                if (++points != at)
                    return cancel && points > at;
                gone();
                return cancel;
            }
        } port;
        port.at = counting.points / 2;
        port.cancel = cancelled;
        bool failing = false;
        const auto modes = [&](mode_t folder, mode_t file) {
            ::chmod(QFile::encodeName(f.catalogue).constData(), folder);
            ::chmod(QFile::encodeName(dat).constData(), file);
        };
        port.gone = [&] {
            failing = true;
            modes(0555, 0444);
        };
        orv::fs::testing::setRenameHook([&](const QString&, const QString&) { return !failing; });
        const orv::generator::BuildExit exit = f.build(steps, port, false);
        orv::fs::testing::setRenameHook({});
        modes(0755, 0644);
        QVERIFY(exit != orv::generator::BuildExit::Finished);
        QVERIFY2(port.points >= port.at, "the medium never failed");
        QVERIFY(!BuildFixture::read(dat).endsWith('#'));

        const QStringList buildFirst{"E' necessario costruire il catalogo prima di aggiornare il sito"};
        ScriptedWindows w;
        f.ui.clear();
        AggiornaSito(w);
        QCOMPARE(f.ui.texts(), buildFirst);
        QVERIFY(w.shown.isEmpty());
        f.ui.clear();
        QVERIFY(!UploadRun(f.ui, f.catalogue, f.site, f.scripts, AccountFTP{}).run());
        QCOMPARE(f.ui.texts(), buildFirst);

        QVERIFY(built(f));
        QVERIFY(uploadListFits(f.catalogue, f.site, f.scripts));
    }

    // The catalogue changed after its last build: the command says so before anything is sent,
    // offering the build first; the upload of the last build's pages never ends with a plain
    // "terminato". Right after a build, and after a change of the FTP account alone, the upload
    // goes on without it.
    void catalogueChangedSinceItsBuild_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("build and upload") << int(UpdateWindows::Changed::BuildAndUpload);
        QTest::newRow("upload as built") << int(UpdateWindows::Changed::UploadAsBuilt);
        QTest::newRow("cancel") << int(UpdateWindows::Changed::Cancel);
    }
    void catalogueChangedSinceItsBuild()
    {
        QFETCH(int, answer);
        const auto changed = UpdateWindows::Changed(answer);
        BuildFixture f;
        QVERIFY(built(f));
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        QString error;
        QVERIFY(writeKeyValueFile(f.catalogue + "/firewall.net",
                                  {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}}, &error));
        f.sql(QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', username = '%1', "
                             "folderFTP = 'shop', folderCGI = 'cgi-bin'")
                  .arg(QLatin1String(PyFtpServer::kUser)));
        QVERIFY(orv::sys::saveFtpPassword(f.catalogue, QLatin1String(PyFtpServer::kPassword)));
        ScriptedWindows w;
        w.builds = [&] {
            QVERIFY(built(f));
            f.ui.no(); // the upload's end
        };
        f.ui.clear();
        f.ui.no();
        AggiornaSito(w);
        QCOMPARE(w.shown, (QStringList{"frmImpostaFTP", "frmFTP"}));
        QVERIFY(f.ui.last().text.startsWith("Aggiornamento del catalogo terminato."));
        const auto online = testfiles::tree(root.path());

        // An article's title changed and stored, then the site updated without a build.
        f.state.dbCatalogo->exec("UPDATE articoli SET titolo = 'Maglione blu' WHERE codice = 'A1'");
        const auto showsNewTitle = [&] {
            const auto files = testfiles::tree(root.path() + "/shop");
            return std::any_of(files.cbegin(), files.cend(),
                               [](const QByteArray& b) { return b.contains("Maglione blu"); });
        };
        w.shown.clear();
        w.changed = changed;
        f.ui.clear();
        if (changed == UpdateWindows::Changed::UploadAsBuilt)
            f.ui.no();
        AggiornaSito(w);
        QCOMPARE(f.ui.pendingAnswers(), 0);
        switch (changed) {
        case UpdateWindows::Changed::BuildAndUpload:
            QCOMPARE(w.shown, (QStringList{"frmAvviso", "frmElabora", "frmImpostaFTP", "frmFTP"}));
            QVERIFY(showsNewTitle());
            QVERIFY(f.ui.last().text.startsWith("Aggiornamento del catalogo terminato."));
            break;
        case UpdateWindows::Changed::UploadAsBuilt: {
            QCOMPARE(w.shown, (QStringList{"frmAvviso", "frmImpostaFTP", "frmFTP"}));
            QCOMPARE(testfiles::tree(root.path()), online);
            const QString end = f.ui.last().text;
            QVERIFY2(!end.contains("terminato") && end.contains("modificato dopo l'ultima costruzione"),
                     qPrintable(end));
            QCOMPARE(f.ui.last().icon, orv::sys::Messaggi::Icon::Warning);
            break;
        }
        case UpdateWindows::Changed::Cancel:
            QCOMPARE(w.shown, QStringList{"frmAvviso"});
            QVERIFY(f.ui.texts().isEmpty());
            QCOMPARE(testfiles::tree(root.path()), online);
            break;
        }

        // The upload run started on its own asks too, before it sends anything: No sends nothing.
        if (changed != UpdateWindows::Changed::BuildAndUpload) {
            AccountFTP account = accountOfCatalogue();
            account.password = QLatin1String(PyFtpServer::kPassword);
            f.ui.clear();
            f.ui.no();
            QVERIFY(!UploadRun(f.ui, f.catalogue, f.site, f.scripts, account).run());
            QCOMPARE(f.ui.shown().size(), 1);
            QVERIFY(f.ui.last().text.startsWith("Il catalogo è stato modificato dopo l'ultima costruzione"));
            QCOMPARE(f.ui.last().defaultButton, orv::sys::Messaggi::Button::No);
            QCOMPARE(testfiles::tree(root.path()), online);
        }
    }

    void cancelledOptionsSendNothing()
    {
        BuildFixture f;
        QVERIFY(built(f));
        ScriptedWindows w;
        w.options = false;
        f.ui.clear();
        AggiornaSito(w);
        QCOMPARE(w.shown, QStringList{"frmImpostaFTP"});
        QVERIFY(f.ui.texts().isEmpty());
    }

    // The account comes from the settings row and the password from the keyring.
    void uploadsWithTheCataloguesAccount()
    {
        BuildFixture f;
        QVERIFY(built(f));
        QTemporaryDir root;
        QDir(root.path()).mkpath("shop");
        QDir(root.path()).mkpath("cgi-bin");
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        QString error;
        QVERIFY(writeKeyValueFile(f.catalogue + "/firewall.net",
                                  {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}}, &error));
        f.sql(QStringLiteral("UPDATE generale SET hostname = '127.0.0.1', username = '%1', "
                             "folderFTP = 'shop', folderCGI = 'cgi-bin'")
                  .arg(QLatin1String(PyFtpServer::kUser)));
        QVERIFY(orv::sys::saveFtpPassword(f.catalogue, QLatin1String(PyFtpServer::kPassword)));
        ScriptedWindows w;
        f.ui.clear();
        f.ui.no();
        AggiornaSito(w);
        QCOMPARE(w.shown, (QStringList{"frmImpostaFTP", "frmFTP"}));
        QVERIFY(w.result);
        QVERIFY(QFile::exists(root.path() + "/shop/index.htm"));
        QVERIFY(QFile::exists(root.path() + "/cgi-bin/search647C.csv"));
    }
};

QTEST_MAIN(AggiornaSitoTest)
#include "aggiornasito_test.moc"
