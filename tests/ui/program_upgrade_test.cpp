// The program folder of an earlier version under this build: at the start its shipped files of
// earlier versions are replaced and the log says which, the files the user changed are kept, and a
// kept file that cannot work with this build is named by the build. The table of earlier versions
// holds every version the repository's history gave each shipped file.
#include "generator/MakePages.h"
#include "generator/SiteSteps.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/CopiaCartella.h"
#include "store/Ports.h"
#include "support/CatalogueFolder.h"
#include "support/FileModesBind.h"
#include "support/RecordingMainWindow.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "ui/StartUp.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Set in the environment of a child run of this test: it runs the program's start on the
// shipped data it names and prints each message shown, ending in non-zero when it stopped.
constexpr const char* kStartChild = "ORV_UPGRADE_TEST_START";
// Set beside it, "before <path>" or "after <path>": the child is killed at the rename into the
// file whose path ends so, before the rename or right after it.
constexpr const char* kKillAt = "ORV_UPGRADE_TEST_KILL";

int startAsChild(int argc, char** argv, const QString& shipped)
{
    QApplication app(argc, argv);
    const QString kill = qEnvironmentVariable(kKillAt);
    if (!kill.isEmpty())
        orv::fs::testing::setRenameHook([kill](const QString& from, const QString& to) {
            if (to.endsWith(kill.section(u' ', 1))) {
                if (kill.startsWith(QLatin1String("after ")))
                    std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
                ::raise(SIGKILL);
            }
            return true;
        });
    ScriptedMessaggi ui;
    const bool prepared = preparaCartellaProgramma(ui, shipped);
    QTextStream out(stdout);
    for (const QString& text : ui.texts())
        out << text << "\n";
    return prepared ? 0 : 3;
}

// Refuses the renames into the targets whose path ends with one of names, as a folder the user
// may not write would; removed at the end of the scope.
struct RefusedRenames {
    explicit RefusedRenames(const QStringList& names)
    {
        orv::fs::testing::setRenameHook([names](const QString&, const QString& to) {
            return std::none_of(names.begin(), names.end(), [&](const QString& n) { return to.endsWith(n); });
        });
    }
    ~RefusedRenames() { orv::fs::testing::setRenameHook({}); }
};

// The shipped data under shipped, with the scripts reading data of the form this build makes
// (kDataForm), as their next versions carry it (the shipped ones may already).
void shippedData(const QString& shipped)
{
    QVERIFY(QDir().mkpath(shipped));
    orv::store::CopiaCartella(QStringLiteral(ORV_SOURCE_DATA_DIR), shipped);
    for (const char* script : {"code/bvorder.pl", "code/bvsearch.pl"}) {
        const QString path = shipped + '/' + QLatin1String(script);
        QByteArray bytes = testfiles::readFile(path);
        if (!bytes.contains(kDataForm.toUtf8()))
            bytes.insert(bytes.indexOf('\n') + 1, kDataForm.toUtf8() + '\n');
        testfiles::writeFile(path, bytes);
    }
}

// How a build of the program folder's shop went: its catalogue's opening (the load's answer),
// the run's end and the scripts folder.
struct ShopBuild {
    int loaded = 0;
    orv::generator::BuildExit exit = orv::generator::BuildExit::Refused;
    QString scripts;
};

// Opens the program folder's catalogue and builds its shop as the build window does, answering
// No to seeing it.
ShopBuild buildProgramShop(ScriptedMessaggi& ui)
{
    ShopBuild build;
    RecordingMainWindow window;
    orv::store::setMessaggi(&ui);
    orv::store::setMainWindow(&window);
    window.showWindow();
    build.loaded = window.loadAnswers.value(0);
    ui.clear();
    ui.no();
    QuietPort port;
    orv::generator::SiteSteps steps;
    orv::generator::BuildOptions options;
    options.openDocument = [](const QString&, const QString&) {};
    build.exit = orv::generator::MakePages(orv::store::catalogState(), ui, port, steps, options);
    build.scripts = orv::store::catalogState().CartellaScript;
    orv::store::catalogState().clearForReload();
    orv::store::setMainWindow(nullptr);
    orv::store::setMessaggi(nullptr);
    return build;
}

QString upgradeLog(const QString& program)
{
    return QString::fromUtf8(testfiles::readFile(program + '/' + QLatin1String(orv::sys::kUpgradeLog)));
}

// The program folder as fe688f9 left it, made anew.
void earlierProgramFolder(const QString& program)
{
    QVERIFY(QDir(program).removeRecursively() || !QFileInfo::exists(program));
    QVERIFY(QDir().mkpath(program));
    orv::store::CopiaCartella(QStringLiteral(ORV_TEST_DATA_DIR "/upgrade/fe688f9"), program);
}

// The files of the start's own making left anywhere in the program folder: its temporary copies
// and the mark of a replacement under way.
QStringList startLeftovers(const QString& program)
{
    QStringList found;
    QDirIterator it(program, {".orvcopy-*", ".aggiornamento*"}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(program).relativeFilePath(it.next());
    return found;
}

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
        QVERIFY(QDir().mkpath(program));
        // This build's scripts and pages, as their next versions carry them (the shipped ones may
        // already).
        shippedData(shipped);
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
        const ShopBuild build = buildProgramShop(ui);
        QCOMPARE(build.loaded, 1);
        QCOMPARE(build.exit, orv::generator::BuildExit::Finished);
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

    // A program folder of an earlier version whose code folder the user may not write (owned by
    // another user): the start, run as that user, replaces what it can, keeps the code folder's
    // files as they are, says which it could not copy, and goes on; the log names every file
    // kept and why.
    void readOnlyCodeFolderDoesNotStopTheStart()
    {
        TestEnv env;
        const QString shipped = env.root() + "/shipped", program = env.home();
        shippedData(shipped);
        QVERIFY(QDir().mkpath(program));
        orv::store::CopiaCartella(QStringLiteral(ORV_TEST_DATA_DIR "/upgrade/fe688f9"), program);
        const QString code = program + "/code";

        QStringList command{QCoreApplication::applicationFilePath()};
        const auto restore = qScopeGuard([&] { QFile::setPermissions(code, QFile::Permissions(0x7755)); });
        if (::geteuid() == 0) {
            // Root ignores modes: the start runs as nobody, who owns everything of the test's
            // folders but the code folder, which stays root's (readable, not writable).
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("running as root, and there is no user nobody to run the start as");
            command = QStringList{"setpriv", QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                  QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups", "--"}
                      + command;
            QVERIFY(QDir().mkpath(env.root() + "/config") && QDir().mkpath(env.root() + "/data"));
            QVERIFY(::chmod(QFile::encodeName(env.root()).constData(), 0755) == 0);
            QDirIterator it(env.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QStringList owned{program};
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.startsWith(shipped + '/') && path != shipped && path != code
                    && !path.startsWith(code + '/'))
                    owned << path;
            }
            for (const QString& path : owned)
                QVERIFY(::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            QProcess probe;
            probe.start(command.first(), command.mid(1, command.size() - 2) + QStringList{"test", "-w", code});
            QVERIFY(probe.waitForFinished(60000));
            if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 1)
                QSKIP(qPrintable("running as root, and setpriv cannot run a program as nobody without "
                                 "rights over the code folder: "
                                 + QString::fromLocal8Bit(probe.readAllStandardError())));
        } else {
            QVERIFY(QFile::setPermissions(code, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
            QFile probe(code + "/probe");
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("permissions do not bind this user");
            }
        }
        const auto codeBefore = testfiles::tree(code);
        QStringList differing;  // code files of an earlier version, and those it lacks
        QStringList lacking;
        for (const QString& name : QDir(shipped + "/code").entryList(QDir::Files)) {
            if (!QFileInfo::exists(code + '/' + name))
                lacking << "code/" + name;
            else if (testfiles::readFile(code + '/' + name) != testfiles::readFile(shipped + "/code/" + name))
                differing << "code/" + name;
        }
        QVERIFY(!differing.isEmpty() && !lacking.isEmpty());

        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kStartChild), shipped);
        start.setProcessEnvironment(environment);
        start.start(command.first(), command.mid(1));
        QVERIFY(start.waitForFinished(120000));
        const QString shown = QString::fromUtf8(start.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(start.readAllStandardError());
        // This test's program out of nobody's reach (a build folder in a private home).
        if (command.first() == QLatin1String("setpriv") && errors.startsWith(QLatin1String("setpriv:")))
            QSKIP(qPrintable("running as root, and setpriv cannot run this test's program as nobody: " + errors));
        QVERIFY2(start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0,
                 qPrintable(shown + errors));
        QVERIFY2(!shown.contains("Impossibile preparare"), qPrintable(shown));
        // Said at the start: what it lacks and could not copy.
        QVERIFY2(shown.contains("non vi si sono potuti copiare"), qPrintable(shown));
        for (const QString& path : lacking)
            QVERIFY2(shown.contains(path + ": "), qPrintable(shown));

        QCOMPARE(testfiles::tree(code), codeBefore);
        for (const char* path : {"help/pagine/sito.htm", "languages/Italiano.lng", "template/Bottega/modello1.htm"})
            QVERIFY2(testfiles::readFile(program + '/' + QLatin1String(path))
                         == testfiles::readFile(shipped + '/' + QLatin1String(path)),
                     path);
        QVERIFY(QFileInfo::exists(program + "/catalog.mdb"));
        const QString log = upgradeLog(program);
        QVERIFY2(log.contains("  sostituito (versione precedente): help/pagine/sito.htm\n"), qPrintable(log));
        for (const QString& path : differing)
            QVERIFY2(log.contains(QRegularExpression("\n  conservato \\((versione precedente, non "
                                                     "sostituibile: [^\n]+|modificato)\\): "
                                                     + QRegularExpression::escape(path) + "\n")),
                     qPrintable(log));
        QVERIFY2(log.contains("  conservato (versione precedente, non sostituibile: "), qPrintable(log));
        for (const QString& path : lacking)
            QVERIFY2(log.contains(QRegularExpression("\n  mancante \\(non copiato: [^\n]+\\): "
                                                     + QRegularExpression::escape(path) + "\n")),
                     qPrintable(log));
    }

    // A log the start cannot write: the files are replaced all the same and the start goes on,
    // but it says that the log could not be written and names what the log lacks.
    void unwritableLogIsSaid_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder in its place") << true << "al suo posto c'è una cartella";
        QTest::newRow("read-only") << false << "manca il permesso di scriverlo";
    }

    void unwritableLogIsSaid()
    {
        QFETCH(bool, folder);
        QFETCH(QString, why);
        TestEnv env;
        ScriptedMessaggi ui;
        const QString shipped = env.root() + "/shipped", program = env.home();
        shippedData(shipped);
        earlierProgramFolder(program);
        const QString log = program + '/' + QLatin1String(orv::sys::kUpgradeLog);
        const QByteArray earlierLog = "2020-01-02 03:04:05 File del programma aggiornati alla versione installata\n";
        FileModesBind modes;
        if (!modes.bound())
            QSKIP("file modes cannot be made to bind this test");
        if (folder) {
            QVERIFY(QDir().mkpath(log));
        } else {
            testfiles::writeFile(log, earlierLog);
            QVERIFY(QFile::setPermissions(log, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }

        QVERIFY(preparaCartellaProgramma(ui, shipped));
        const QStringList replaced = orv::sys::shippedUpgrade().replaced;
        QVERIFY2(replaced.contains("help/pagine/sito.htm") && replaced.contains("code/bvorder.pl"),
                 qPrintable(replaced.join(' ')));
        for (const QString& path : replaced)
            QVERIFY2(testfiles::readFile(program + '/' + path) == testfiles::readFile(shipped + '/' + path),
                     qPrintable(path));
        QVERIFY(QFileInfo::exists(program + "/catalog.mdb"));
        QCOMPARE(ui.texts().size(), 1);
        const QString warning = ui.texts().first();
        QVERIFY2(warning.startsWith("Il registro degli aggiornamenti " + QDir::toNativeSeparators(log)
                                    + " non si è potuto scrivere (" + why + ")"),
                 qPrintable(warning));
        for (const QString& path : replaced)
            QVERIFY2(warning.contains("\nsostituito (versione precedente): " + path + '\n'), qPrintable(warning));
        QVERIFY2(warning.contains("Il programma si avvia comunque."), qPrintable(warning));
        if (folder)
            QVERIFY(QFileInfo(log).isDir());
        else
            QCOMPARE(testfiles::readFile(log), earlierLog);

        // The next start has nothing to write there, and nothing to say.
        ui.clear();
        QVERIFY(preparaCartellaProgramma(ui, shipped));
        QCOMPARE(ui.texts(), QStringList());
    }

    // An earlier version of a page the person cannot read: the start keeps it and logs why; the
    // build that uses it says that it cannot be read, not that the template lacks it.
    void unreadableEarlierPageIsKeptAndNamed()
    {
        TestEnv env;
        ScriptedMessaggi ui;
        const QString shipped = env.root() + "/shipped", program = env.home();
        shippedData(shipped);
        earlierProgramFolder(program);
        const QString page = program + "/template/Brezza/modello1.htm";
        const QByteArray earlier = testfiles::readFile(page);
        FileModesBind modes;
        if (!modes.bound())
            QSKIP("file modes cannot be made to bind this test");
        QVERIFY(QFile::setPermissions(page, QFile::WriteOwner));

        QVERIFY(preparaCartellaProgramma(ui, shipped));
        QCOMPARE(ui.texts(), QStringList());
        QVERIFY(orv::sys::shippedUpgrade().kept.contains("template/Brezza/modello1.htm"));
        QVERIFY(!orv::sys::shippedUpgrade().replaced.contains("template/Brezza/modello1.htm"));
        const QString log = upgradeLog(program);
        QVERIFY2(log.contains("\n  conservato (non leggibile: manca il permesso di lettura): "
                              "template/Brezza/modello1.htm\n"),
                 qPrintable(log));

        catalogue_folder::sql(program + "/catalog.mdb", "UPDATE generale SET template = 'Brezza'");
        const ShopBuild build = buildProgramShop(ui);
        QCOMPARE(build.loaded, 1);
        QVERIFY(build.exit != orv::generator::BuildExit::Finished);
        const QString texts = ui.texts().join("\n---\n");
        QVERIFY2(texts.contains("Il file modello1.htm del template selezionato non può essere letto (manca il "
                                "permesso di lettura): " + QDir::toNativeSeparators(page) + '.'),
                 qPrintable(texts));
        QVERIFY2(!texts.contains("non è presente"), qPrintable(texts));
        QVERIFY(QFile::setPermissions(page, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(testfiles::readFile(page), earlier);
    }

    // A start killed at the rename of each file it replaces, before it or right after it, and at
    // a copy of a file it lacks: the next start removes the copy left behind, every file is the
    // shipped one, and the log names each replacement once.
    void startKilledAtEachRename()
    {
        TestEnv env;
        const QString shipped = env.root() + "/shipped", program = env.home();
        shippedData(shipped);
        earlierProgramFolder(program);
        QVERIFY(!QFileInfo::exists(program + "/code/bvsearch.pl"));
        QStringList replaced;  // by a start not cut short
        {
            ScriptedMessaggi ui;
            QVERIFY(preparaCartellaProgramma(ui, shipped));
            replaced = orv::sys::shippedUpgrade().replaced;
        }
        QVERIFY2(replaced.size() >= 4, qPrintable(replaced.join(' ')));
        QStringList kills{"before /code/bvsearch.pl"};
        for (const QString& path : replaced)
            kills << "before /" + path << "after /" + path;

        for (const QString& kill : kills) {
            earlierProgramFolder(program);
            QProcess start;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(kStartChild), shipped);
            environment.insert(QLatin1String(kKillAt), kill);
            start.setProcessEnvironment(environment);
            start.start(QCoreApplication::applicationFilePath());
            QVERIFY(start.waitForFinished(120000));
            QVERIFY2(start.exitStatus() == QProcess::CrashExit,
                     qPrintable(kill + ": not killed\n" + start.readAllStandardError()));
            // Killed before the rename, the whole copy is left beside the file.
            QCOMPARE(startLeftovers(program).filter(".orvcopy-").size(), kill.startsWith("before") ? 1 : 0);

            ScriptedMessaggi ui;
            QVERIFY(preparaCartellaProgramma(ui, shipped));
            QCOMPARE(ui.texts(), QStringList());
            QVERIFY2(startLeftovers(program).isEmpty(), qPrintable(kill + ": " + startLeftovers(program).join(' ')));
            const QString log = upgradeLog(program);
            for (const QString& path : replaced) {
                QVERIFY2(testfiles::readFile(program + '/' + path) == testfiles::readFile(shipped + '/' + path),
                         qPrintable(kill + ": " + path));
                QVERIFY2(log.count("  sostituito (versione precedente): " + path + '\n') == 1,
                         qPrintable(kill + ":\n" + log));
            }
        }
    }

    // Scripts the start could not replace or copy: a missing one stops the build before it
    // writes anything (the site would keep the server's earlier script); an earlier version
    // kept is named by the build as a changed one is.
    void scriptsTheStartCouldNotWriteAreNamedByTheBuild()
    {
        TestEnv env;
        ScriptedMessaggi ui;
        const QString shipped = env.root() + "/shipped", program = env.home();
        shippedData(shipped);
        QVERIFY(QDir().mkpath(program));
        orv::store::CopiaCartella(QStringLiteral(ORV_TEST_DATA_DIR "/upgrade/fe688f9"), program);
        QVERIFY(!QFileInfo::exists(program + "/code/bvsearch.pl"));
        {
            RefusedRenames refused({"/code/bvorder.pl", "/code/bvsearch.pl"});
            QVERIFY(preparaCartellaProgramma(ui, shipped));
        }
        QCOMPARE(ui.texts().size(), 1);
        QVERIFY2(ui.texts().first().contains("\ncode/bvsearch.pl: "), qPrintable(ui.texts().first()));
        QVERIFY(orv::sys::shippedUpgrade().notReplaced.contains("code/bvorder.pl"));

        QCOMPARE(buildProgramShop(ui).exit, orv::generator::BuildExit::Refused);
        QCOMPARE(ui.texts().size(), 1);
        const QString refusal = ui.texts().first();
        QVERIFY2(refusal.contains(QDir::toNativeSeparators(program + "/code/bvsearch.pl")
                                  + ": manca (all'avvio non si è potuto copiare: "),
                 qPrintable(refusal));
        QVERIFY2(refusal.contains("Il catalogo non è stato costruito"), qPrintable(refusal));
        QVERIFY(!QFileInfo::exists(program + "/bvftp.dat"));

        // The next start copies the missing script; the earlier order script is still kept.
        ui.clear();
        {
            RefusedRenames refused({"/code/bvorder.pl"});
            QVERIFY(preparaCartellaProgramma(ui, shipped));
        }
        QCOMPARE(ui.texts(), QStringList());
        QCOMPARE(buildProgramShop(ui).exit, orv::generator::BuildExit::Finished);
        const QStringList texts = ui.texts();
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.first().contains("code/bvorder.pl (versione precedente che all'avvio non si è potuta "
                                        "sostituire): manca la riga \"" + kDataForm + "\""),
                 qPrintable(texts.first()));
        QVERIFY(texts.last().startsWith("Creazione del catalogo terminata."));
    }

    // The order script replaced by a link: the start keeps it and logs it (a dangling one named
    // so); the build never publishes what a link points to (any file of this computer): it stops
    // before it writes anything, naming the link and where it points.
    void linkedOrderScript_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to the person's copy") << false;
        QTest::newRow("to nothing") << true;
    }

    void linkedOrderScript()
    {
        QFETCH(bool, dangling);
        TestEnv env;
        ScriptedMessaggi ui;
        const QString shipped = env.root() + "/shipped", program = env.home();
        shippedData(shipped);
        QVERIFY(preparaCartellaProgramma(ui, shipped));
        const ShopBuild first = buildProgramShop(ui);
        QCOMPARE(first.loaded, 1);
        QCOMPARE(first.exit, orv::generator::BuildExit::Finished);
        const QString scripts = first.scripts;
        const QByteArray list = testfiles::readFile(program + "/bvftp.dat");
        QVERIFY(list.endsWith('#'));

        const QString copy = env.root() + "/mine/bvorder.pl";
        const QString link = program + "/code/bvorder.pl";
        if (!dangling)
            testfiles::writeFile(copy, testfiles::readFile(link) + "# la mia copia\n");
        QVERIFY(QFile::remove(link) && QFile::link(copy, link));
        QVERIFY(QDir(scripts).removeRecursively() && QDir().mkpath(scripts));

        ui.clear();
        QVERIFY(preparaCartellaProgramma(ui, shipped));
        QCOMPARE(ui.texts(), QStringList());
        QVERIFY(orv::sys::shippedUpgrade().kept.contains("code/bvorder.pl"));
        const QString log = upgradeLog(program);
        QVERIFY2(log.contains("  conservato (collegamento a " + copy + (dangling ? ", che non esiste" : "")
                              + "): code/bvorder.pl\n"),
                 qPrintable(log));

        const auto exit = buildProgramShop(ui).exit;
        const QStringList texts = ui.texts();
        const QStringList orderScripts = QDir(scripts).entryList({"bvorder*.pl"}, QDir::Files);
        const QStringList priceLists = QDir(scripts).entryList({"prezzi*.csv"}, QDir::Files);
        QCOMPARE(exit, orv::generator::BuildExit::Refused);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(QDir::toNativeSeparators(link) + ": è un collegamento a " + copy
                                        + (dangling ? ", che non esiste" : "\r\n")),
                 qPrintable(texts.first()));
        QVERIFY(orderScripts.isEmpty() && priceLists.isEmpty());
        // The last complete build's list stays for the upload, as that build left it.
        QCOMPARE(testfiles::readFile(program + "/bvftp.dat"), list);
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

int main(int argc, char** argv)
{
    const QByteArray child = qgetenv(kStartChild);
    if (!child.isEmpty())
        return startAsChild(argc, argv, QString::fromLocal8Bit(child));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ProgramUpgradeTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "program_upgrade_test.moc"
