// The program folder of an earlier version under this build: at the start its shipped files of
// earlier versions are replaced and the log says which, the files the user changed are kept, and a
// kept file that cannot work with this build is named by the build. The table of earlier versions
// holds every version the repository's history gave each shipped file.
#include "generator/MakePages.h"
#include "generator/SiteSteps.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/CopiaCartella.h"
#include "store/Ports.h"
#include "support/CatalogueFolder.h"
#include "support/RecordingMainWindow.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "ui/StartUp.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

namespace {

// The build window's side: never cancels.
class QuietPort : public orv::generator::BuildPort {
public:
    bool cancelRequested() override { return false; }
    void setProgressRange(float, float) override {}
    void setProgressValue(float) override {}
    void AggiornaProg(int, qint32, qint32, float, qint32, qint32) override {}
    void hide() override {}
};

// Runs git in the source tree; nullopt when it fails.
std::optional<QByteArray> git(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.setWorkingDirectory(QStringLiteral(ORV_SOURCE_DATA_DIR));
    p.start(QStringLiteral("git"), args);
    if (!p.waitForStarted(60000))
        return std::nullopt;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

const QString kDataForm = QStringLiteral("# formato-dati: 3");
const QString kCartData = QStringLiteral("<<2-cart_dati_articolo>>");

} // namespace

class ProgramUpgradeTest : public QObject {
    Q_OBJECT
private slots:
    // A program folder holding fe688f9's files, two of them changed by the user, under shipped
    // files whose scripts read data of a new form and whose article pages carry the cart's data:
    // the earlier versions are replaced, the changed ones kept, and the build names the kept ones
    // that this build uses and that cannot work with it, why and what to do.
    void olderProgramFolderBroughtUpToDate()
    {
        TestEnv env;
        ScriptedMessaggi ui;
        const QString shipped = env.root() + "/shipped", program = env.home();
        QVERIFY(QDir().mkpath(shipped) && QDir().mkpath(program));
        orv::store::CopiaCartella(QStringLiteral(ORV_SOURCE_DATA_DIR), shipped);
        // This build's scripts and pages, as their next versions carry them (the shipped ones may
        // already).
        for (const char* script : {"code/bvorder.pl", "code/bvsearch.pl"}) {
            const QString path = shipped + '/' + QLatin1String(script);
            QByteArray bytes = testfiles::readFile(path);
            if (!bytes.contains(kDataForm.toUtf8()))
                bytes.insert(bytes.indexOf('\n') + 1, kDataForm.toUtf8() + '\n');
            testfiles::writeFile(path, bytes);
        }
        for (const char* page : {"template/Bottega/modello1.htm", "template/Brezza/modello1.htm"}) {
            const QString path = shipped + '/' + QLatin1String(page);
            if (!testfiles::readFile(path).contains(kCartData.toUtf8()))
                testfiles::writeFile(path, testfiles::readFile(path) + kCartData.toUtf8() + "\n");
        }

        // The earlier version's files, two of them changed by the user: the order script and
        // Brezza's article page.
        orv::store::CopiaCartella(QStringLiteral(ORV_TEST_DATA_DIR "/upgrade/fe688f9"), program);
        const QString ownPage = program + "/template/Brezza/modello1.htm";
        const QString ownScript = program + "/code/bvorder.pl";
        testfiles::writeFile(ownPage, testfiles::readFile(ownPage) + "<!-- il mio negozio -->\n");
        testfiles::writeFile(ownScript, testfiles::readFile(ownScript) + "# la mia modifica\n");
        const QByteArray page = testfiles::readFile(ownPage), script = testfiles::readFile(ownScript);

        QVERIFY(preparaCartellaProgramma(ui, shipped));
        QCOMPARE(ui.texts(), QStringList());
        const QStringList replaced{"code/bvnegozio.js", "help/pagine/sito.htm", "languages/Italiano.lng",
                                   "template/Bottega/modello1.htm"};
        for (const QString& path : replaced)
            QVERIFY2(testfiles::readFile(program + '/' + path) == testfiles::readFile(shipped + '/' + path),
                     qPrintable(path));
        QCOMPARE(testfiles::readFile(ownPage), page);
        QCOMPARE(testfiles::readFile(ownScript), script);
        QVERIFY(!QFileInfo::exists(program + '/' + QLatin1String(orv::sys::kEarlierVersions)));
        const QString log = QString::fromUtf8(testfiles::readFile(program + "/aggiornamento.log"));
        for (const QString& path : replaced)
            QVERIFY2(log.contains("sostituito (versione precedente): " + path + "\n"), qPrintable(log));
        for (const char* path : {"code/bvorder.pl", "template/Brezza/modello1.htm"})
            QVERIFY2(log.contains("conservato (modificato): " + QLatin1String(path) + "\n"), qPrintable(log));
        QCOMPARE(log.count(" File del programma aggiornati"), 1);

        // The next start finds nothing more to replace and leaves the catalogue alone.
        const QByteArray catalogue = testfiles::readFile(program + "/catalog.mdb");
        QVERIFY(!catalogue.isEmpty());
        QVERIFY(preparaCartellaProgramma(ui, shipped));
        QCOMPARE(testfiles::readFile(program + "/aggiornamento.log"), log.toUtf8());
        QCOMPARE(testfiles::readFile(program + "/catalog.mdb"), catalogue);
        QCOMPARE(testfiles::readFile(ownPage), page);

        // The demo shop built with Brezza, as the build window builds it.
        catalogue_folder::sql(program + "/catalog.mdb", "UPDATE generale SET template = 'Brezza'");
        RecordingMainWindow window;
        orv::store::setMessaggi(&ui);
        orv::store::setMainWindow(&window);
        window.show();
        QCOMPARE(window.loadAnswers.value(0), 1);
        ui.clear();
        ui.no();
        QuietPort port;
        orv::generator::SiteSteps steps;
        orv::generator::BuildOptions options;
        options.openDocument = [](const QString&, const QString&) {};
        QCOMPARE(orv::generator::MakePages(orv::store::catalogState(), ui, port, steps, options),
                 orv::generator::BuildExit::Finished);
        orv::store::catalogState().clearForReload();
        orv::store::setMainWindow(nullptr);
        orv::store::setMessaggi(nullptr);
        const QStringList texts = ui.texts();
        QCOMPARE(texts.size(), 2);
        const QString notice = texts.first();
        QVERIFY2(notice.contains("code/bvorder.pl: manca la riga \"" + kDataForm + "\""), qPrintable(notice));
        QVERIFY2(notice.contains("template/Brezza/modello1.htm: manca il tag " + kCartData), qPrintable(notice));
        QVERIFY2(notice.contains("Cosa fare: rinominare o spostare ciascun file indicato"), qPrintable(notice));
        // Files of this version, and a template the build does not use, are not named.
        QVERIFY(!notice.contains("bvsearch.pl"));
        QVERIFY(!notice.contains("Bottega"));
        QVERIFY(texts.last().startsWith("Creazione del catalogo terminata."));
    }

    // Every version of every shipped file in the history is in the table, so a program folder of
    // any earlier commit is brought up to date (scripts/make-earlier-versions.py writes it).
    void tableHoldsEveryEarlierVersion()
    {
        if (!git({"rev-parse", "--git-dir"}))
            QSKIP("no repository history here");
        const auto log = git({"log", "-m", "--raw", "--no-renames", "--no-abbrev", "--format=", "HEAD", "--", "."});
        QVERIFY(log);
        QHash<QString, QSet<QByteArray>> blobs; // path below data -> blob ids
        for (const QByteArray& line : log->split('\n')) {
            // ":100644 100644 <old> <new> M\tdata/code/bvorder.pl"
            const qsizetype tab = line.indexOf('\t');
            if (!line.startsWith(':') || tab < 0)
                continue;
            const QList<QByteArray> fields = line.left(tab).split(' ');
            const QByteArray newBlob = fields.value(3);
            if (newBlob.count('0') != newBlob.size())
                blobs[QString::fromUtf8(line.mid(tab + 1))].insert(newBlob);
        }
        const auto prefix = git({"rev-parse", "--show-prefix"});
        QVERIFY(prefix);
        const QString data = QString::fromUtf8(prefix->trimmed()); // "data/"

        QHash<QString, QSet<QByteArray>> table;
        QFile file(QStringLiteral(ORV_SOURCE_DATA_DIR "/") + QLatin1String(orv::sys::kEarlierVersions));
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.startsWith('#') && line.size() > 66)
                table[QString::fromUtf8(line.mid(66))].insert(line.left(64));

        int checked = 0;
        QDirIterator it(QStringLiteral(ORV_SOURCE_DATA_DIR), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(QStringLiteral(ORV_SOURCE_DATA_DIR)).relativeFilePath(it.next());
            if (path.startsWith("new/") || path.startsWith("demo/") || path == QLatin1String(orv::sys::kEarlierVersions))
                continue;
            // The version shipped now needs no entry; every one before it does.
            const QByteArray current = QCryptographicHash::hash(testfiles::readFile(it.filePath()),
                                                                QCryptographicHash::Sha256).toHex();
            const QSet<QByteArray> versions = blobs.value(data + path);
            for (const QByteArray& blob : versions) {
                const auto bytes = git({"cat-file", "blob", QString::fromLatin1(blob)});
                QVERIFY(bytes);
                const QByteArray digest = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex();
                QVERIFY2(digest == current || table.value(path).contains(digest),
                         qPrintable(path + " " + blob + ": run scripts/make-earlier-versions.py"));
                ++checked;
            }
        }
        QVERIFY(checked > 0 || blobs.isEmpty());
    }
};

QTEST_MAIN(ProgramUpgradeTest)
#include "program_upgrade_test.moc"
