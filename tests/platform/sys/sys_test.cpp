/*
 * Qt Test cases for the platform system layer: per-application settings files, opening documents
 * and help pages, running programs and waiting for them, special and chosen folders, and filling
 * the program folder from shipped data with its upgrade log. Each slot builds its own TestEnv,
 * which supplies the temporary root, config folder and program folder the calls resolve against.
 * RecordingOpener and RefusedRenames each install a global hook for as long as the object lives
 * and clear it in their destructor. Data-driven slots pair a _data slot whose columns are fetched
 * in the same order, and "@" in a row is replaced at run time by a folder of the current test.
 */
#include <QtTest>

#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Settings.h"
#include "platform/sys/SystemServices.h"
#include "support/FileModesBind.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace orv::sys;

namespace {

using testfiles::readFile;
using testfiles::writeFile;
using testfiles::setTime;

// Records what would have been opened; answers with the queued results (true when none left).
struct RecordingOpener {
    // Every URL handed to the opener, in call order; its size counts the calls, so a retry shows
    // up as a second entry.
    QList<QUrl> urls;
    // Answers used front to back, one per call; for example {false, true} makes the first open
    // fail and the retry succeed.
    QList<bool> results;

    RecordingOpener()
    {
        // The hook captures this, so the object must outlive every ApriDocumento or ApriHelp call
        // it is meant to record.
        setDocumentOpener([this](const QUrl& url) {
            urls.append(url);
            // takeFirst removes the answer so the next call gets the next one; once the queue is
            // empty every call reports success.
            return results.isEmpty() ? true : results.takeFirst();
        });
    }
    // An empty function clears the hook, so a later call cannot reach this object after it is
    // gone.
    ~RecordingOpener() { setDocumentOpener({}); }
};

// Each path as an earlier version in the program folder home and as the current one in shipped,
// whose table lists the earlier one.
void earlierVersions(const QString& shipped, const QString& home, const QStringList& paths)
{
    // Table lines have the form hex SHA-256, two spaces, path, newline, one per path.
    QByteArray table;
    for (const QString& path : paths) {
        // The home copy's bytes differ from the shipped copy's. For "code/a.pl", home holds "the
        // earlier code/a.pl" and shipped holds "current code/a.pl".
        const QByteArray earlier = "the earlier " + path.toUtf8();
        writeFile(shipped + '/' + path, "current " + path.toUtf8());
        writeFile(home + '/' + path, earlier);
        // The hash is taken over the earlier text, so the table matches what sits in home and
        // marks it as replaceable.
        table += QCryptographicHash::hash(earlier, QCryptographicHash::Sha256).toHex() + "  "
                 + path.toUtf8() + '\n';
    }
    // The table is written only after every path has been added to it.
    writeFile(shipped + '/' + QLatin1String(kEarlierVersions), table);
}

// Returns an empty string when the log is absent or cannot be opened, so a "before" snapshot taken
// ahead of the first start is simply empty.
QString upgradeLog(const QString& home)
{
    QFile f(home + '/' + QLatin1String(kUpgradeLog));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Refuses the renames into the targets whose path ends with one of names, as a folder the user
// may not write would; removed at the end of the scope.
struct RefusedRenames {
    // A rename is refused when its destination ends with any listed name. "/code/b.pl" refuses
    // home/code/b.pl but not home/code/bb.pl, because "/code/bb.pl" does not end with
    // "/code/b.pl".
    explicit RefusedRenames(const QStringList& names)
    {
        orv::fs::testing::setRenameHook([names](const QString&, const QString& to) {
            // The hook returns true to let the rename go ahead, and false for a refused
            // destination.
            return std::none_of(names.begin(), names.end(), [&](const QString& n) { return to.endsWith(n); });
        });
    }
    // Clears the hook, so renames in the rest of the test behave normally again.
    ~RefusedRenames() { orv::fs::testing::setRenameHook({}); }
};

QString previewRetry()
{
    return getSetting("Brenvalo", "AppIni", "previewretry", "<none>");
}

} // namespace

class SysTest : public QObject {
    Q_OBJECT
private slots:
    // ---- settings store ---------------------------------------------------------------------

    void settingsRoundTrip_data()
    {
        // The rows are texts an INI writer could alter: surrounding blanks, commas, a leading @,
        // quotes, separator and comment characters, accented letters, CR LF and the empty string.
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "on";
        QTest::newRow("leading blank") << " 1";
        QTest::newRow("trailing blank") << "x ";
        QTest::newRow("comma") << "a, b";
        QTest::newRow("windows path") << "C:\\Programmi\\QX\\dati.mdb";
        // Text that starts with @ must come back as the same text, not as a decoded value.
        QTest::newRow("at sign first") << "@Variant(x)";
        QTest::newRow("quotes") << "say \"hi\"";
        QTest::newRow("equals semicolon hash") << "a=b;c#d";
        QTest::newRow("accented") << "perché è così";
        QTest::newRow("line break") << "uno\r\ndue";
        // The empty value must read back as empty, not as the "<default>" fallback.
        QTest::newRow("empty") << "";
    }

    void settingsRoundTrip()
    {
        QFETCH(QString, value);
        TestEnv env;
        // saveSetting returns true only when the value was written.
        QVERIFY(saveSetting("Brenvalo", "LoadImage", "Path", value));
        // A default that no row uses proves the value came from the file.
        QCOMPARE(getSetting("Brenvalo", "LoadImage", "Path", "<default>"), value);
    }

    void settingsLiveInTheConfigFolderOneFilePerApplication()
    {
        TestEnv env;
        // An absent key yields the given default.
        QCOMPARE(getSetting("Brenvalo", "AppIni", "Times", "0"), QString("0"));
        // Reading the missing key did not create it in the store.
        QVERIFY(!SettingsStore().contains("AppIni", "Times"));

        // The leading blank is stored, and it is read back at the end of this slot.
        QVERIFY(saveSetting("Brenvalo", "AppIni", "Times", " 3"));
        QVERIFY(saveSetting("QXMA2002", "Settings", "AppPath", "/opt/qx"));
        // A default-constructed SettingsStore points at Brenvalo's file; each application gets its
        // own file under config/orvanta.
        QCOMPARE(SettingsStore().fileName(), env.root() + "/config/orvanta/Brenvalo.ini");
        QVERIFY(QFile::exists(env.root() + "/config/orvanta/Brenvalo.ini"));
        QVERIFY(QFile::exists(env.root() + "/config/orvanta/QXMA2002.ini"));

        QCOMPARE(getSetting("QXMA2002", "Settings", "AppPath"), QString("/opt/qx"));
        // An unknown application gets the default, and Brenvalo has no Settings section even
        // though QXMA2002 does, so the stores do not mix.
        QCOMPARE(getSetting("QXV3", "Settings", "AppPath", "<none>"), QString("<none>"));
        QCOMPARE(getSetting("Brenvalo", "Settings", "AppPath", "<none>"), QString("<none>"));
        QCOMPARE(getSetting("Brenvalo", "AppIni", "Times"), QString(" 3"));
        QVERIFY(SettingsStore().contains("AppIni", "Times"));
    }

    void settingsFollowTheCurrentConfigFolder()
    {
        {
            TestEnv first;
            // The inner scope ends the first environment before the second one exists.
            QVERIFY(saveSetting("Brenvalo", "AppIni", "NoShow", "1"));
        }
        TestEnv second;
        // The lookup uses the config folder current at call time, so the earlier value is not
        // found.
        QCOMPARE(getSetting("Brenvalo", "AppIni", "NoShow", "<none>"), QString("<none>"));
    }

    void applicationNameMustBeAPlainName()
    {
        TestEnv env;
        // A name with path parts, or an empty name, is refused, so nothing can be written outside
        // config/orvanta.
        QVERIFY(!saveSetting("../evil", "AppIni", "x", "1"));
        QVERIFY(!saveSetting("", "AppIni", "x", "1"));
        // Reading with a refused name returns the default.
        QCOMPARE(getSetting("../evil", "AppIni", "x", "d"), QString("d"));
        // Nothing was written one level up through the "../" name.
        QVERIFY(!QFile::exists(env.root() + "/config/evil.ini"));
    }

    void unwritableSettingsReportFailure()
    {
        TestEnv env;
        // The config folder is a file: nothing can be written under it.
        writeFile(env.root() + "/config", "not a folder");
        // saveSetting reports false instead of succeeding silently.
        QVERIFY(!saveSetting("Brenvalo", "AppIni", "Times", "1"));
    }

    // ---- opening documents ------------------------------------------------------------------

    void apriDocumento_data()
    {
        // The name is passed as given after "@" substitution; inWorkingFolder decides whether docs
        // is passed as the working folder.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inWorkingFolder");
        // The expected string is compared with QUrl::toString of the single URL opened.
        QTest::addColumn<QString>("opened");  // "" when nothing may be opened
        // "@" stands for the test's document folder.
        QTest::newRow("http") << "http://www.example.com/shop/" << true
                              << "http://www.example.com/shop/";
        // The scheme is compared without regard to case and comes out lowercase; a web address
        // needs no working folder.
        QTest::newRow("https capitals") << "HTTPS://example.com/a?b=c" << false
                                        << "https://example.com/a?b=c";
        // A relative name is joined to the working folder and opened as a file URL.
        QTest::newRow("local page") << "index.htm" << true << "file://@/index.htm";
        QTest::newRow("page in sub-folder") << "pagine/uno.HTML" << true
                                            << "file://@/pagine/uno.HTML";
        // An absolute path is accepted without a working folder, and the extension matches
        // regardless of case.
        QTest::newRow("absolute pdf") << "@/guida.PDF" << false << "file://@/guida.PDF";
        QTest::newRow("file url to page") << "file://@/index.htm" << false << "file://@/index.htm";
        // Every row from here on is refused: other schemes, http without a host, file URLs or
        // paths to programs and scripts, and names without a document extension.
        QTest::newRow("javascript") << "javascript:alert(1)" << true << "";
        QTest::newRow("ftp") << "ftp://example.com/x.htm" << false << "";
        QTest::newRow("mailto") << "mailto:a@example.com" << false << "";
        QTest::newRow("http without host") << "http:///x" << false << "";
        QTest::newRow("file url to program") << "file:///bin/sh" << false << "";
        QTest::newRow("file url to script") << "file://@/run.sh" << false << "";
        QTest::newRow("program") << "/bin/sh" << false << "";
        // An executable script is refused even when it lies in the working folder.
        QTest::newRow("script") << "run.sh" << true << "";
        QTest::newRow("no extension") << "prog" << true << "";
        QTest::newRow("desktop launcher") << "app.desktop" << true << "";
        // A link named like a page that points at a script is refused, so the check looks past the
        // link.
        QTest::newRow("page linked to script") << "link.htm" << true << "";
        // A folder is refused even though its name ends like a page.
        QTest::newRow("folder named like a page") << "cartella.htm" << true << "";
        // A name that does not exist on disk is refused.
        QTest::newRow("missing page") << "nessuna.htm" << true << "";
        // A drive-letter path is refused.
        QTest::newRow("drive path") << "C:\\index.htm" << true << "";
    }

    void apriDocumento()
    {
        QFETCH(QString, name);
        QFETCH(bool, inWorkingFolder);
        QFETCH(QString, opened);
        TestEnv env;
        const QString docs = env.root() + "/docs";
        writeFile(docs + "/index.htm", "<html></html>");
        writeFile(docs + "/pagine/uno.HTML", "<html></html>");
        writeFile(docs + "/guida.PDF", "%PDF");
        writeFile(docs + "/run.sh", "#!/bin/sh\n");
        // Makes run.sh executable, so the refusal does not depend on the file lacking modes.
        QFile::setPermissions(docs + "/run.sh", QFile::ReadOwner | QFile::ExeOwner);
        writeFile(docs + "/prog", "x");
        writeFile(docs + "/app.desktop", "[Desktop Entry]\nExec=/bin/true\n");
        // link.htm points at run.sh, backing the "page linked to script" row.
        QVERIFY(QFile::link(docs + "/run.sh", docs + "/link.htm"));
        QDir().mkpath(docs + "/cartella.htm");
        // Substitution happens after the fixture is built, because docs depends on the TestEnv
        // root.
        name.replace("@", docs);
        opened.replace("@", docs);

        RecordingOpener opener;
        // ApriDocumento returns true when it fails, so "failed" is the inverse of success.
        const bool failed = ApriDocumento(name, inWorkingFolder ? docs : QString());
        // A failure is expected exactly when no URL should be opened.
        QCOMPARE(failed, opened.isEmpty());
        if (opened.isEmpty()) {
            // A refused name never reaches the opener.
            QVERIFY(opener.urls.isEmpty());
        } else {
            // With no queued answers the first open succeeds, so there is no retry and exactly one
            // call.
            QCOMPARE(opener.urls.size(), 1);
            QCOMPARE(opener.urls.first().toString(), opened);
        }
    }

    // An empty name counts as no failure, and the previewretry key is written as "on" when it was
    // absent.
    void emptyNameOpensNothingButStoresPreviewRetry()
    {
        TestEnv env;
        RecordingOpener opener;
        QCOMPARE(previewRetry(), QString("<none>"));
        // false here means no failure was reported.
        QCOMPARE(ApriDocumento(QString(), QString()), false);
        QCOMPARE(previewRetry(), QString("on"));
        QVERIFY(opener.urls.isEmpty());
    }

    void previewRetryIsKeptWhenSet()
    {
        TestEnv env;
        RecordingOpener opener;
        // A stored non-empty value survives the call unchanged.
        QVERIFY(saveSetting("Brenvalo", "AppIni", "previewretry", "off"));
        ApriDocumento("http://example.com", QString());
        QCOMPARE(previewRetry(), QString("off"));
        // A stored empty value is treated like a missing one and is replaced with "on".
        QVERIFY(saveSetting("Brenvalo", "AppIni", "previewretry", ""));
        ApriDocumento("http://example.com", QString());
        QCOMPARE(previewRetry(), QString("on"));
    }

    void retryAfterAFailedOpen_data()
    {
        // Any other text is stored under previewretry before the call.
        QTest::addColumn<QString>("setting");     // "<none>" leaves the key missing
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<bool>>("answers");  // of the desktop, in order
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("failed");
        // The desktop refuses the first open and accepts the retry.
        const QList<bool> failThenOpen{false, true};
        // A missing key behaves like "on": two calls, and the second one succeeds.
        QTest::newRow("missing key means on") << "<none>" << true << "index.htm" << failThenOpen
                                              << 2 << false;
        QTest::newRow("on") << "on" << true << "index.htm" << failThenOpen << 2 << false;
        // When the retry fails as well, both calls happen and failure is reported.
        QTest::newRow("retry fails too") << "on" << true << "index.htm" << QList<bool>{false, false}
                                         << 2 << true;
        // The comparison is case-sensitive: "On" is not "on", so there is no retry and one call.
        QTest::newRow("capital On is another text") << "On" << true << "index.htm" << failThenOpen
                                                   << 1 << true;
        QTest::newRow("off") << "off" << true << "index.htm" << failThenOpen << 1 << true;
        // Without a working folder there is nothing to join, so even with "on" only one call is
        // made.
        QTest::newRow("no working folder") << "on" << false << "@/index.htm" << failThenOpen << 1
                                           << true;
        // The joined path of a web address does not exist, so there is nothing to retry.
        QTest::newRow("web address") << "on" << true << "http://example.com" << failThenOpen << 1
                                     << true;
    }

    void retryAfterAFailedOpen()
    {
        QFETCH(QString, setting);
        QFETCH(bool, withFolder);
        QFETCH(QString, name);
        QFETCH(QList<bool>, answers);
        QFETCH(int, calls);
        QFETCH(bool, failed);
        TestEnv env;
        const QString docs = env.root() + "/docs";
        writeFile(docs + "/index.htm", "<html></html>");
        name.replace("@", docs);
        if (setting != "<none>")
            QVERIFY(saveSetting("Brenvalo", "AppIni", "previewretry", setting));

        RecordingOpener opener;
        // Queues the desktop's answers for this row.
        opener.results = answers;
        QCOMPARE(ApriDocumento(name, withFolder ? docs : QString()), failed);
        QCOMPARE(opener.urls.size(), calls);
        // The retry opens the joined path as a local-file URL, built here with QUrl::fromLocalFile
        // for the comparison.
        if (calls == 2)
            QCOMPARE(opener.urls[1], QUrl::fromLocalFile(docs + "/index.htm"));
    }

    void nomeCorto()
    {
        TestEnv env;
        writeFile(env.root() + "/a b/x.htm", "x");
        // An existing file or folder comes back as the same absolute path, space included.
        QCOMPARE(NomeCorto(env.root() + "/a b/x.htm"), env.root() + "/a b/x.htm");
        QCOMPARE(NomeCorto(env.root() + "/a b"), env.root() + "/a b");
        // A name that does not exist, or an empty one, gives an empty string.
        QCOMPARE(NomeCorto(env.root() + "/a b/none.htm"), QString());
        QCOMPARE(NomeCorto(QString()), QString());
        const QString old = QDir::currentPath();
        // A relative name resolves against the current directory; the old directory is restored
        // after the check.
        QDir::setCurrent(env.root());
        QCOMPARE(NomeCorto("a b/x.htm"), env.root() + "/a b/x.htm");
        QDir::setCurrent(old);
    }

    void apriHelp_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("opened");  // relative to the program folder; "" for nothing
        QTest::newRow("index") << "index.htm" << "help/index.htm";
        // Backslashes become slashes, so both spellings open the same page under help.
        QTest::newRow("backslash") << "pagine\\ricerca.htm" << "help/pagine/ricerca.htm";
        QTest::newRow("slash") << "pagine/ricerca.htm" << "help/pagine/ricerca.htm";
        // Parent references are refused whether written with backslashes or slashes, or in the
        // middle of the path.
        QTest::newRow("parent") << "..\\segreto.htm" << "";
        QTest::newRow("parent inside") << "pagine/../../segreto.htm" << "";
        // Absolute paths, web addresses, empty names and pages missing under help open nothing.
        QTest::newRow("absolute") << "/tmp/segreto.htm" << "";
        QTest::newRow("web address") << "http://example.com/" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("missing") << "pagine/nessuna.htm" << "";
    }

    void apriHelp()
    {
        QFETCH(QString, page);
        QFETCH(QString, opened);
        TestEnv env;
        // segreto.htm sits outside help and is reachable only through the refused parent-reference
        // rows.
        writeFile(env.home() + "/help/index.htm", "x");
        writeFile(env.home() + "/help/pagine/ricerca.htm", "x");
        writeFile(env.home() + "/segreto.htm", "x");
        RecordingOpener opener;
        // Every open fails, so the warning below is expected on every row, and a retry that opens
        // some other path would show up as an extra URL.
        opener.results = {false, false};  // nothing opens: a refused retry shows up as a call
        ScriptedMessaggi messaggi;
        ApriHelp(messaggi, page);
        if (opened.isEmpty()) {
            QVERIFY(opener.urls.isEmpty());
        } else {
            QVERIFY(!opener.urls.isEmpty());
            // The first call and any retry must both be the same help page.
            for (const QUrl& url : opener.urls)
                QCOMPARE(url, QUrl::fromLocalFile(env.home() + "/" + opened));
        }
        // Nothing opened: the person is told which page of the guide.
        QCOMPARE(messaggi.texts(), QStringList{"Impossibile aprire la pagina della guida:\n"
                                               + env.home() + "/help/" + QString(page).replace('\\', '/')});
        // Since nothing ever opens, every row expects the one warning naming home/help plus the
        // page with backslashes turned into slashes. For example "..\\segreto.htm" gives
        // ".../help/../segreto.htm", and the empty page gives ".../help/".
        QCOMPARE(messaggi.last().icon, Messaggi::Icon::Warning);
    }

    // A document that opens says nothing; one that does not is named in a warning.
    void apriDocumentoTellsWhatDidNotOpen_data()
    {
        // Rows cover pages and web addresses, with and without a working folder, with the desktop
        // accepting or refusing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("desktopOpens");
        // The message is compared with the texts the scripted port recorded.
        QTest::addColumn<QString>("message");  // "" for none; "@" is the working folder
        QTest::newRow("page opens") << "index.htm" << true << true << "";
        // Both answers refuse, so the retry that "on" brings fails too and the joined path is
        // named.
        QTest::newRow("page does not open") << "index.htm" << true << false
                                            << "Impossibile aprire il file:\n@/index.htm";
        // The opener would accept, but a missing page is refused before it is called, and the
        // message names the joined path.
        QTest::newRow("missing page") << "nessuna.htm" << true << true
                                      << "Impossibile aprire il file:\n@/nessuna.htm";
        // With no working folder the absolute name is opened once and fails.
        QTest::newRow("no working folder") << "@/index.htm" << false << false
                                           << "Impossibile aprire il file:\n@/index.htm";
        QTest::newRow("address opens") << "http://www.esempio.it/negozio/" << false << true << "";
        // A refused web address uses its own wording and names the address itself.
        QTest::newRow("address does not open")
            << "http://www.esempio.it/negozio/" << false << false
            << "Impossibile aprire l'indirizzo:\nhttp://www.esempio.it/negozio/";
        // An empty name reports nothing and is not a failure.
        QTest::newRow("empty name") << "" << true << false << "";
    }

    void apriDocumentoTellsWhatDidNotOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, inFolder);
        QFETCH(bool, desktopOpens);
        QFETCH(QString, message);
        TestEnv env;
        const QString docs = env.root() + "/docs";
        writeFile(docs + "/index.htm", "<html></html>");
        name.replace("@", docs);
        message.replace("@", docs);
        RecordingOpener opener;
        // Two answers cover both the first attempt and a possible retry.
        opener.results = {desktopOpens, desktopOpens};
        ScriptedMessaggi messaggi;
        // The overload taking the port returns true exactly when a warning was shown.
        QCOMPARE(ApriDocumento(messaggi, name, inFolder ? docs : QString()), !message.isEmpty());
        QCOMPARE(messaggi.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // ---- running programs -------------------------------------------------------------------

    void eseguiEAttendi_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("started");
        // "started" means the program ran, not that it exited cleanly, so /bin/false also gives
        // true.
        QTest::newRow("true") << "/bin/true" << true;
        QTest::newRow("false still started") << "/bin/false" << true;
        // A bare name is looked up on PATH.
        QTest::newRow("by name in PATH") << "true" << true;
        QTest::newRow("missing") << "/nonexistent/vastigoimp" << false;
        // An existing file that cannot be executed does not start.
        QTest::newRow("not executable") << "@" << false;
        QTest::newRow("empty") << "" << false;
    }

    void eseguiEAttendi()
    {
        QFETCH(QString, program);
        QFETCH(bool, started);
        TestEnv env;
        writeFile(env.root() + "/plain.txt", "not a program");
        // The "@" row runs plain.txt, an ordinary file without execute modes.
        program.replace("@", env.root() + "/plain.txt");
        QCOMPARE(EseguiEAttendi(program), started);
    }

    void argumentsArePassedLiterallyAndTheCallWaits()
    {
        TestEnv env;
        const QString out = env.root() + "/out";
        QDir().mkpath(out);
        // Each name holds shell syntax; passed through a shell, these would create pwned files,
        // expand variables or split arguments.
        const QStringList names = {"a b", "$(touch pwned)", "*", "x; touch pwned2", "`id`",
                                   "'q'\"", "$HOME", "back\\slash", "a|b&c>d"};
        QStringList args;
        for (const QString& n : names)
            args.append(out + "/" + n);
        // touch gets each full path as one argument and creates the files with these literal
        // names.
        QVERIFY(EseguiEAttendi("/usr/bin/touch", args));
        // touch has finished when the call returns: every file is there, nothing else.
        QStringList expected = names;
        expected.sort();
        // Hidden entries are listed as well, so no file created by expansion goes unseen; both
        // lists are sorted before comparing.
        QStringList got = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        got.sort();
        QCOMPARE(got, expected);
        // No command substitution ran in the current directory.
        QVERIFY(!QFile::exists(QDir::currentPath() + "/pwned"));
    }

    void outputOfTheProgramWithAWaitUntilItEnds()
    {
        TestEnv env;
        const QString src = env.root() + "/src.txt";
        writeFile(src, "contenuto con spazi e $simboli\n");
        // cp runs after sleep only if the wait was real; the copy's text proves the arguments.
        QVERIFY(EseguiEAttendi("/bin/sleep", {"0.2"}));
        // The destination name keeps "$HOME" literally; reading it back under that name proves
        // nothing was expanded.
        QVERIFY(EseguiEAttendi("/bin/cp", {src, env.root() + "/copia di $HOME.txt"}));
        QCOMPARE(readFile(env.root() + "/copia di $HOME.txt"),
                 QByteArray("contenuto con spazi e $simboli\n"));
    }

    // ---- folders ----------------------------------------------------------------------------

    void cartellaSpeciale()
    {
        TestEnv env;
        // The expected value comes from QStandardPaths under the TestEnv setup and must not be
        // empty for the check to mean anything.
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QVERIFY(!desktop.isEmpty());
        // Of the codes tried, only 16 maps to a folder; 0 and 5 give an empty string.
        QCOMPARE(CartellaSpeciale(16), desktop);
        QCOMPARE(CartellaSpeciale(0), QString());
        QCOMPARE(CartellaSpeciale(5), QString());
    }

    void scegliCartellaGoesThroughThePort()
    {
        ScriptedMessaggi m;
        // Scripted answers are used in order: a chosen folder first, then an empty string for the
        // second call.
        m.folder("/home/utente/negozio").folder(QString());
        QCOMPARE(ScegliCartella(m, "Selezionare la cartella", "/home/utente"),
                 QString("/home/utente/negozio"));
        QCOMPARE(ScegliCartella(m, "Selezionare la cartella", QString()), QString());
        // Each ScegliCartella call records exactly one shown dialog, with its text and starting
        // folder.
        QCOMPARE(m.shown().size(), 2);
        QCOMPARE(m.shown()[0].kind, ScriptedMessaggi::Kind::Folder);
        QCOMPARE(m.shown()[0].text, QString("Selezionare la cartella"));
        QCOMPARE(m.shown()[0].initialFolder, QString("/home/utente"));
        // All scripted answers were consumed, none left over.
        QCOMPARE(m.pendingAnswers(), 0);
    }

    void scriptedPortRecordsAndRefusesUnscriptedQuestions()
    {
        ScriptedMessaggi m;
        // Queues answers for the two questions in order; the warning needs none.
        m.yes().cancel();
        m.warning("Attenzione");
        // A yes answer makes askYesNo return true.
        QVERIFY(m.askYesNo("Si desidera continuare?", Messaggi::Button::No));
        // A cancel answer makes askOkCancel return false.
        QVERIFY(!m.askOkCancel("Saranno cancellati i file", Messaggi::Button::Cancel,
                               Messaggi::Icon::Information));
        // Texts are recorded in the order shown, the warning included.
        QCOMPARE(m.texts(), (QStringList{"Attenzione", "Si desidera continuare?",
                                         "Saranno cancellati i file"}));
        QCOMPARE(m.shown()[0].icon, Messaggi::Icon::Warning);
        QCOMPARE(m.shown()[1].defaultButton, Messaggi::Button::No);
        QCOMPARE(m.shown()[2].kind, ScriptedMessaggi::Kind::OkCancel);
        // Marks the next check as expected to fail and goes on, so a question with no scripted
        // answer must register a failure rather than pass quietly.
        QEXPECT_FAIL("", "a question without a scripted answer fails the test", Continue);
        const bool answer = m.askYesNo("Sovrascrivere?", Messaggi::Button::Yes);
        QVERIFY(!answer);
        // An OK answer is queued, which is the wrong kind for a yes/no question.
        m.ok();
        QEXPECT_FAIL("", "an answer of the wrong kind fails the test", Continue);
        QVERIFY(!m.askYesNo("Sovrascrivere?", Messaggi::Button::Yes));
    }

    void programFolderLocation()
    {
        TestEnv env;
        // Under TestEnv the program folder is env.home().
        QCOMPARE(programFolder(), env.home());
        // With the variable unset, the folder falls back to data/orvanta under the test root.
        qunsetenv("ORVANTA_HOME");
        QCOMPARE(programFolder(), env.root() + "/data/orvanta");
        // A trailing slash on the variable is dropped.
        qputenv("ORVANTA_HOME", (env.home() + "/").toUtf8());
        QCOMPARE(programFolder(), env.home());
    }

    void shippedDataFolderFallsBackToTheSourceTree()
    {
        TestEnv env;
        // The test binary has no installed data beside it.
        QDir().mkpath(env.root() + "/srcdata");
        // An existing folder is returned as given; a missing or empty path gives an empty string.
        QCOMPARE(shippedDataFolder(env.root() + "/srcdata"), env.root() + "/srcdata");
        QCOMPARE(shippedDataFolder(env.root() + "/none"), QString());
        QCOMPARE(shippedDataFolder(QString()), QString());
    }

    void programFolderIsFilledWithoutOverwriting()
    {
        TestEnv env;
        const QString shipped = env.root() + "/shipped";
        // Two distinct times, so each copied file's time can be matched to its source.
        const QDateTime t1(QDate(2003, 4, 5), QTime(6, 7, 8), Qt::UTC);
        const QDateTime t2(QDate(2004, 1, 2), QTime(3, 4, 5), Qt::UTC);
        writeFile(shipped + "/personal.tag", "shipped tags");
        writeFile(shipped + "/help/index.htm", "shipped help");
        writeFile(shipped + "/template/base/modello1.htm", "model");
        writeFile(shipped + "/new/catalog.mdb", "db");
        // An empty shipped folder must also appear in home.
        QDir().mkpath(shipped + "/new/work");
        // Shipped files get fixed times, so copying them can be shown to keep their times.
        setTime(shipped + "/help/index.htm", t1);
        setTime(shipped + "/template/base/modello1.htm", t2);
        // What the user already has stays as it is.
        writeFile(env.home() + "/personal.tag", "my tags");
        writeFile(env.home() + "/template/base/extra.htm", "mine");

        QString error;
        // On failure error holds the reason, which QVERIFY2 prints.
        QVERIFY2(prepareProgramFolder(shipped, &error), qPrintable(error));
        // The user's personal.tag is left untouched.
        QCOMPARE(readFile(env.home() + "/personal.tag"), QByteArray("my tags"));
        QCOMPARE(readFile(env.home() + "/help/index.htm"), QByteArray("shipped help"));
        QCOMPARE(readFile(env.home() + "/template/base/modello1.htm"), QByteArray("model"));
        QCOMPARE(readFile(env.home() + "/template/base/extra.htm"), QByteArray("mine"));
        QCOMPARE(readFile(env.home() + "/new/catalog.mdb"), QByteArray("db"));
        QVERIFY(QFileInfo(env.home() + "/new/work").isDir());
        // Copied files keep the modification times of their shipped sources.
        QCOMPARE(QFileInfo(env.home() + "/help/index.htm").lastModified().toUTC(), t1);
        QCOMPARE(QFileInfo(env.home() + "/template/base/modello1.htm").lastModified().toUTC(), t2);

        // A later start restores what was removed and keeps what was edited.
        writeFile(env.home() + "/help/index.htm", "edited");
        QFile::remove(env.home() + "/new/catalog.mdb");
        // A second start with the same shipped data.
        QVERIFY(prepareProgramFolder(shipped, &error));
        // An edited file with no matching earlier-version entry is not overwritten, while the
        // removed catalog.mdb is copied again. Afterwards home holds personal.tag as its only
        // top-level file.
        QCOMPARE(readFile(env.home() + "/help/index.htm"), QByteArray("edited"));
        QCOMPARE(readFile(env.home() + "/new/catalog.mdb"), QByteArray("db"));
        // No probe or temporary file is left behind.
        QCOMPARE(QDir(env.home()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"personal.tag"});
    }

    void programFolderFillLeavesOutSkippedEntries()
    {
        TestEnv env;
        const QString shipped = env.root() + "/shipped";
        writeFile(shipped + "/new/catalog.sql", "create table t(x);");
        writeFile(shipped + "/help/index.htm", "help");
        QString error;
        // The skip entry "NEW" leaves out the shipped folder "new", so the match ignores case.
        QVERIFY2(prepareProgramFolder(shipped, &error, {"NEW"}), qPrintable(error));
        QVERIFY(!QFileInfo::exists(env.home() + "/new"));
        QCOMPARE(readFile(env.home() + "/help/index.htm"), QByteArray("help"));
    }

    void programFolderIsCreatedWithoutShippedData()
    {
        TestEnv env;
        // The program folder does not exist before the first start.
        QVERIFY(!QFileInfo::exists(env.home()));
        // With an empty shipped path the folder is still created; a shipped path that does not
        // exist also succeeds.
        QVERIFY(prepareProgramFolder(QString()));
        QVERIFY(QFileInfo(env.home()).isDir());
        QVERIFY(prepareProgramFolder(env.root() + "/none"));
    }

    void programFolderOnTheShippedDataItself()
    {
        TestEnv env;
        writeFile(env.home() + "/help/index.htm", "x");
        // When shipped data and home are the same folder, nothing is added beside help.
        QVERIFY(prepareProgramFolder(env.home()));
        QCOMPARE(QDir(env.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"help"});
    }

    // Every replacement is in the log before the next file is touched, so a start cut short has
    // named all it replaced; a read-only file replaced stays read-only.
    void eachReplacementIsLoggedBeforeTheNext()
    {
        TestEnv env;
        const QString shipped = env.root() + "/shipped";
        // Paths in several sub-folders, processed and reported in this order.
        const QStringList paths{"code/a.pl", "code/b.pl", "help/c.htm", "languages/d.lng"};
        earlierVersions(shipped, env.home(), paths);
        // b.pl is made read-only before it is replaced.
        const QString readOnly = env.home() + "/code/b.pl";
        const QFile::Permissions mode = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(readOnly, mode));

        QStringList logAtRename;
        // Snapshots the log at each rename and lets the rename go ahead; the k-th snapshot shows
        // the log just before the k-th replacement lands.
        orv::fs::testing::setRenameHook([&](const QString&, const QString&) {
            logAtRename << upgradeLog(env.home());
            return true;
        });
        // The guard clears the hook even when a check returns early.
        const auto unhook = qScopeGuard([] { orv::fs::testing::setRenameHook({}); });
        QString error;
        QVERIFY2(prepareProgramFolder(shipped, &error), qPrintable(error));
        // replaced lists the paths in processing order.
        QCOMPARE(shippedUpgrade().replaced, paths);
        // Exactly one rename per replacement, so snapshots and paths line up.
        QCOMPARE(logAtRename.size(), paths.size());
        for (int k = 0; k < paths.size(); ++k) {
            // At the k-th rename the log already has exactly k replacement lines, one for each
            // earlier path. For example, at k = 2 the lines for code/a.pl and code/b.pl are
            // present.
            QCOMPARE(logAtRename[k].count("  sostituito (versione precedente): "), k);
            for (int done = 0; done < k; ++done)
                QVERIFY(logAtRename[k].contains("sostituito (versione precedente): " + paths[done] + '\n'));
        }
        QCOMPARE(upgradeLog(env.home()).count("  sostituito (versione precedente): "), paths.size());
        // The read-only file was replaced despite its mode.
        QCOMPARE(readFile(readOnly), QByteArray("current code/b.pl"));
        // The new file carries the same read-only mode bits as the one it replaced.
        QCOMPARE(QFileInfo(readOnly).permissions() & QFile::Permissions(0x7077), mode);
    }

    // A shipped file the start cannot replace or copy (a folder the user may not write) is kept
    // and the start goes on; the log says which and why, once, and a later start that can
    // replaces it.
    void filesTheStartCannotWriteAreKept()
    {
        TestEnv env;
        const QString shipped = env.root() + "/shipped";
        // code/new.js exists only in shipped, so it is a new file to copy rather than a
        // replacement.
        earlierVersions(shipped, env.home(), {"code/a.pl", "code/b.pl", "help/c.htm"});
        writeFile(shipped + "/code/new.js", "new");
        {
            // Refusing the rename onto code/new.js also stops its copy, so new files land by
            // rename too.
            RefusedRenames refused({"/code/b.pl", "/code/new.js"});
            // Both starts run under the same refusal; the second must find nothing new to log.
            for (int start = 1; start <= 2; ++start) {
                const QString before = upgradeLog(env.home());
                QString error;
                QVERIFY2(prepareProgramFolder(shipped, &error), qPrintable(error));
                // The refused file keeps its earlier content.
                QCOMPARE(readFile(env.home() + "/code/b.pl"), QByteArray("the earlier code/b.pl"));
                QVERIFY(!QFileInfo::exists(env.home() + "/code/new.js"));
                // b.pl is both kept and not replaced; the one notCopied entry starts with the
                // path, then ": " and a reason.
                QCOMPARE(shippedUpgrade().kept, QStringList{"code/b.pl"});
                QCOMPARE(shippedUpgrade().notReplaced, QStringList{"code/b.pl"});
                QCOMPARE(shippedUpgrade().notCopied.size(), 1);
                QVERIFY(shippedUpgrade().notCopied.first().startsWith("code/new.js: "));
                const QString log = upgradeLog(env.home());
                // The upgrade lists repeat on the second start, but the log stays unchanged.
                if (start == 2) {
                    QCOMPARE(log, before);  // nothing new to say
                    continue;
                }
                // The other files are replaced despite the refusal of b.pl.
                QCOMPARE(readFile(env.home() + "/code/a.pl"), QByteArray("current code/a.pl"));
                QCOMPARE(readFile(env.home() + "/help/c.htm"), QByteArray("current help/c.htm"));
                for (const char* line : {"  sostituito (versione precedente): code/a.pl\n",
                                         "  sostituito (versione precedente): help/c.htm\n"})
                    QVERIFY2(log.contains(QLatin1String(line)), qPrintable(log));
                // The reason in brackets varies, so the pattern accepts any text up to the closing
                // bracket on the same line.
                QVERIFY2(log.contains(QRegularExpression("\n  conservato \\(versione precedente, non "
                                                         "sostituibile: [^\n]+\\): code/b.pl\n")),
                         qPrintable(log));
                QVERIFY2(log.contains(QRegularExpression("\n  mancante \\(non copiato: [^\n]+\\): "
                                                         "code/new.js\n")),
                         qPrintable(log));
            }
        }
        // The refusal is gone after the scope, so this start replaces b.pl, copies new.js and ends
        // the log with the b.pl line.
        QVERIFY(prepareProgramFolder(shipped));
        QCOMPARE(readFile(env.home() + "/code/b.pl"), QByteArray("current code/b.pl"));
        QCOMPARE(readFile(env.home() + "/code/new.js"), QByteArray("new"));
        QCOMPARE(shippedUpgrade().replaced, QStringList{"code/b.pl"});
        QVERIFY(upgradeLog(env.home()).endsWith("  sostituito (versione precedente): code/b.pl\n"));
    }

    // A file kept, then replaced, then kept again: each start says what it did, so the log's last
    // line on the file tells its state; a start that finds it as the last one did adds nothing.
    void keptAgainAfterAReplacementIsLoggedAgain_data()
    {
        // The three ways of keeping a file: a link, a refused rename, or a file without read
        // permission.
        QTest::addColumn<QString>("why");  // how the file comes to be kept
        QTest::addColumn<QString>("line");
        // "@" becomes the test root, so the line names the link's target.
        QTest::newRow("link") << "link" << "  conservato (collegamento a @/mine/b.pl): code/b.pl";
        QTest::newRow("not replaceable") << "refused"
                                         << "  conservato (versione precedente, non sostituibile: ";
        QTest::newRow("unreadable") << "unreadable"
                                    << "  conservato (non leggibile: manca il permesso di lettura): code/b.pl";
    }

    void keptAgainAfterAReplacementIsLoggedAgain()
    {
        QFETCH(QString, why);
        QFETCH(QString, line);
        TestEnv env;
        // Expands "@" in the expected line to the test root.
        line.replace("@", env.root());
        const QString shipped = env.root() + "/shipped", file = env.home() + "/code/b.pl";
        earlierVersions(shipped, env.home(), {"code/b.pl"});
        const QByteArray earlier = readFile(file);
        // Skips when mode changes do not restrict this user, since the unreadable row depends on
        // them.
        FileModesBind modes;
        if (!modes.bound())
            QSKIP("file modes cannot be made to bind this test");
        // Puts the earlier version back and starts with it kept for why; answers the log's last line.
        const auto startKeeping = [&]() -> QString {
            // Each call restores the earlier file first, because a previous start may have
            // replaced it.
            QFile::remove(file);
            writeFile(file, earlier);
            // Held in an optional so the refusal lives only for the "refused" row and ends when
            // the lambda returns.
            std::optional<RefusedRenames> refused;
            if (why == "link") {
                writeFile(env.root() + "/mine/b.pl", earlier);
                QFile::remove(file);
                // Places a link in the file's spot, pointing at an earlier-version copy outside
                // home.
                QFile::link(env.root() + "/mine/b.pl", file);
            } else if (why == "refused") {
                refused.emplace(QStringList{"/code/b.pl"});
            } else {
                // Removing every permission makes the file unreadable.
                QFile::setPermissions(file, QFile::Permissions());
            }
            const bool prepared = prepareProgramFolder(shipped);
            // Gives the file owner read and write back, so the next restore and read can work.
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            // The log ends with a newline, so section -2 is its last line. For "a\nb\n" the
            // sections are "a", "b" and "", giving "b".
            return prepared && shippedUpgrade().kept == QStringList{"code/b.pl"}
                       ? upgradeLog(env.home()).section('\n', -2, -2)
                       : QString("<not kept>");
        };
        QVERIFY2(startKeeping().startsWith(line), qPrintable(upgradeLog(env.home())));
        const QString once = upgradeLog(env.home());
        QVERIFY(startKeeping().startsWith(line));
        // A second start that finds the file kept for the same reason adds nothing to the log.
        QCOMPARE(upgradeLog(env.home()), once);

        QFile::remove(file);
        writeFile(file, earlier);
        // A plain earlier file with no hook is replaced.
        QVERIFY(prepareProgramFolder(shipped));
        QCOMPARE(readFile(file), QByteArray("current code/b.pl"));
        QVERIFY(upgradeLog(env.home()).endsWith("  sostituito (versione precedente): code/b.pl\n"));

        // Kept again after the replacement, so the log names it once more.
        QVERIFY2(startKeeping().startsWith(line), qPrintable(upgradeLog(env.home())));
        // Three starts wrote a heading: the first keep, the replacement and the second keep; the
        // repeated keep did not.
        QCOMPARE(upgradeLog(env.home()).count(" File del programma aggiornati"), 3);
        // The kept file still holds its earlier content.
        QCOMPARE(readFile(file), earlier);
    }

    // A link in the place of a shipped file is the user's own, whatever it points to: kept as
    // it is and logged once, a dangling one named so.
    void linkInPlaceOfAShippedFileIsKept_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a copy of an earlier version") << false;
        QTest::newRow("to nothing") << true;
    }

    void linkInPlaceOfAShippedFileIsKept()
    {
        QFETCH(bool, dangling);
        TestEnv env;
        const QString shipped = env.root() + "/shipped";
        earlierVersions(shipped, env.home(), {"code/bvorder.pl", "code/bvsearch.pl"});
        // The copy lies outside home; in the dangling case it is never written.
        const QString copy = env.root() + "/mine/bvorder.pl";
        const QString link = env.home() + "/code/bvorder.pl";
        if (!dangling)
            writeFile(copy, readFile(link));
        // Replaces the home file with a link to the copy.
        QVERIFY(QFile::remove(link) && QFile::link(copy, link));

        for (int start = 1; start <= 2; ++start) {
            const QString before = upgradeLog(env.home());
            QVERIFY(prepareProgramFolder(shipped));
            // The link still points at the same target after each start.
            QCOMPARE(QFileInfo(link).symLinkTarget(), copy);
            // readFile gives "<missing>" for a path that does not exist, as with the dangling
            // target.
            QCOMPARE(readFile(copy), dangling ? QByteArray("<missing>") : QByteArray("the earlier code/bvorder.pl"));
            QCOMPARE(shippedUpgrade().kept, QStringList{"code/bvorder.pl"});
            // bvsearch.pl is a normal earlier version, replaced only by the first start.
            QCOMPARE(shippedUpgrade().replaced, start == 1 ? QStringList{"code/bvsearch.pl"} : QStringList());
            const QString log = upgradeLog(env.home());
            if (start == 2) {
                QCOMPARE(log, before);
                continue;
            }
            // A dangling link gets the extra words in its log line.
            const QString line = "  conservato (collegamento a " + copy
                                 + (dangling ? ", che non esiste" : "") + "): code/bvorder.pl\n";
            QVERIFY2(log.contains(line), qPrintable(log));
        }
    }

    void unusableProgramFolderFailsCleanly_data()
    {
        QTest::addColumn<QString>("home");
        // "@" is replaced by the test root after the fixtures are built.
        QTest::newRow("below a file") << "@/file/orvanta";
        QTest::newRow("is a file") << "@/file";
        // Paths under /proc/self can be neither created nor written.
        QTest::newRow("cannot be created") << "/proc/self/orvanta";
        QTest::newRow("cannot be written") << "/proc/self";
        // A folder given only owner read and execute.
        QTest::newRow("read-only folder") << "@/ro";
    }

    void unusableProgramFolderFailsCleanly()
    {
        QFETCH(QString, home);
        TestEnv env;
        writeFile(env.root() + "/file", "x");
        QDir().mkpath(env.root() + "/ro");
        QFile::setPermissions(env.root() + "/ro", QFile::ReadOwner | QFile::ExeOwner);
        // If a write still succeeds despite the modes, the folder gets write back and the row is
        // skipped.
        if (home == "@/ro") {
            QFile probe(env.root() + "/ro/probe");
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(env.root() + "/ro", QFile::ReadOwner | QFile::WriteOwner
                                                              | QFile::ExeOwner);
                QSKIP("permissions do not bind this user");
            }
        }
        home.replace("@", env.root());
        // Points the program folder at the unusable path for this row.
        qputenv("ORVANTA_HOME", home.toUtf8());
        // Gives the start something to copy, so it has to write into home.
        writeFile(env.root() + "/shipped/help/index.htm", "x");

        QString error;
        QVERIFY(!prepareProgramFolder(env.root() + "/shipped", &error));
        // The error text names the unusable folder.
        QVERIFY(error.contains(home));
        // Gives ro owner write again after the check.
        QFile::setPermissions(env.root() + "/ro",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// Builds a main with no GUI application object that runs every slot of SysTest.
QTEST_GUILESS_MAIN(SysTest)
#include "sys_test.moc"
