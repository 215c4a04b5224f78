/*
 * Exercises the orv::fs layer with Qt Test: folder listings with their order and filters,
 * case-insensitive name lookup, copying and replacing files, plain-name checks, placing a file
 * without overwriting, and turning errno values into Italian messages and a removed-medium
 * verdict. Each test builds its files under a fresh TestEnv root, calls one fs function, and
 * checks both the return value and what is left on disk. No state is shared between tests.
 * Data-driven cases pair a *_data method, which declares columns and rows, with a same-named
 * method that QFETCHes one row per run.
 */
#include <QtTest>

#include "platform/fs/Fs.h"
#include "support/FuseDisk.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace orv::fs;

namespace {

using testfiles::readFile;
using testfiles::writeFile;
using testfiles::setTime;

} // namespace

class FsTest : public QObject {
    Q_OBJECT
private slots:
    // Expected order ignores case: "_u", "A.txt", "alpha", "b.htm". Folders sit among files rather
    // than first. By default, dot entries such as .hidden and .git are left out, and so is every
    // link, including ones to folders and ones pointing nowhere.
    void listingIsSortedWithoutCaseAndHidesDotFilesAndLinks()
    {
        TestEnv env;
        const QString d = env.root() + "/list";
        for (const char* name : {"b.htm", "A.txt", "c.TXT", "B2", ".hidden", "_u"})
            writeFile(d + "/" + name, "x");
        QDir(d).mkpath("Zeta");
        QDir(d).mkpath("alpha");
        QDir(d).mkpath(".git");
        QVERIFY(QFile::link(d + "/b.htm", d + "/link.htm"));
        QVERIFY(QFile::link(d + "/alpha", d + "/linkdir"));
        // gone.htm is never created, so this link dangles.
        QVERIFY(QFile::link(d + "/gone.htm", d + "/dangling.htm"));

        // Seven names: the five non-dot files plus Zeta and alpha, with the three links dropped.
        QCOMPARE(names(d), (QStringList{"_u", "A.txt", "alpha", "b.htm", "B2", "c.TXT", "Zeta"}));
        QCOMPARE(names(d, Filter::Files), (QStringList{"_u", "A.txt", "b.htm", "B2", "c.TXT"}));
        QCOMPARE(names(d, Filter::Folders), (QStringList{"alpha", "Zeta"}));
        // Pattern matching ignores case, so "*.txt" also picks up "c.TXT".
        QCOMPARE(names(d, Filter::Files, "*.txt"), (QStringList{"A.txt", "c.TXT"}));
        // A "*" pattern must give the same list as no pattern at all.
        QCOMPARE(names(d, Filter::All, "*"), names(d));

        const QList<Entry> all = entries(d);
        QCOMPARE(all.size(), 7);
        // Index 2 follows from the sorted order checked above, and entries carry the folder flag
        // that the name list lacks.
        QVERIFY(all[2].isFolder && all[2].name == "alpha");
        QVERIFY(!all[3].isFolder);

        // Asked for, links are listed as what they point to; one pointing nowhere as a file.
        QCOMPARE(names(d, Filter::Files, "*.htm", Links::Follow),
                 (QStringList{"b.htm", "dangling.htm", "link.htm"}));
        // With Links::Follow, linkdir is classed by its target and so appears as a folder.
        QCOMPARE(names(d, Filter::Folders, {}, Links::Follow), (QStringList{"alpha", "linkdir", "Zeta"}));
    }

    void listingOfMissingFolderIsEmpty()
    {
        TestEnv env;
        QVERIFY(names(env.root() + "/none").isEmpty());
        // An empty path must also yield nothing.
        QVERIFY(names(QString()).isEmpty());
    }

    void sameNameInTwoCasesHasAFixedOrder()
    {
        TestEnv env;
        const QString d = env.root() + "/twin";
        writeFile(d + "/readme", "1");
        writeFile(d + "/README", "2");
        // When two names differ only in case, the upper-case one must come first, which keeps the
        // order fixed.
        QCOMPARE(names(d), (QStringList{"README", "readme"}));
    }

    // A trailing '/' in a "present" entry makes it a folder. An empty "expected" means the lookup
    // finds nothing.
    void findName_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << QStringList{"catalog.mdb"} << "catalog.mdb" << "catalog.mdb";
        QTest::newRow("other case") << QStringList{"Catalog.MDB"} << "catalog.mdb" << "Catalog.MDB";
        QTest::newRow("exact wins") << QStringList{"Results.htm", "results.htm"} << "results.htm"
                                    << "results.htm";
        QTest::newRow("missing") << QStringList{"catalog.db"} << "catalog.mdb" << "";
        QTest::newRow("folder") << QStringList{"Template/"} << "template" << "Template";
        QTest::newRow("dot file asked") << QStringList{".Keep"} << ".keep" << ".Keep";
        QTest::newRow("accented") << QStringList{"CAFFÈ.txt"} << "caffè.txt" << "CAFFÈ.txt";
        // Names that are not single plain components are refused even though a matching path
        // exists on disk.
        QTest::newRow("path refused") << QStringList{"sub/x.htm"} << "sub/x.htm" << "";
        QTest::newRow("dotdot refused") << QStringList{"x"} << ".." << "";
    }

    void findName()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        TestEnv env;
        const QString d = env.root() + "/find";
        QDir().mkpath(d);
        for (const QString& p : present) {
            if (p.endsWith('/'))
                QDir(d).mkpath(p);
            else
                writeFile(d + "/" + p, "x");
        }
        QCOMPARE(orv::fs::findName(d, asked), expected);
        // findPath must join the folder with the name as stored on disk, or return a null QString
        // when findName finds nothing.
        QCOMPARE(findPath(d, asked), expected.isEmpty() ? QString() : d + "/" + expected);
    }

    void copyKeepsTimeAndPermissionsAndReplaces()
    {
        TestEnv env;
        const QString src = env.root() + "/src/a.gif";
        const QString dst = env.root() + "/dst/a.gif";
        // A sizeable body means a copy that stopped early would not compare equal.
        writeFile(src, QByteArray(200000, 'g'));
        // The existing target must be replaced, not appended to or kept.
        writeFile(dst, "old and longer than nothing");
        const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        setTime(src, when);
        QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

        QString error;
        QVERIFY2(copyFile(src, dst, &error), qPrintable(error));
        QCOMPARE(readFile(dst), QByteArray(200000, 'g'));
        QCOMPARE(QFileInfo(dst).lastModified().toUTC(), when);
        QCOMPARE(QFileInfo(dst).permissions() & 0x7077, QFileInfo(src).permissions() & 0x7077);
        // Hidden entries are listed too, so a leftover temporary file, even one with a dot name,
        // would fail this check.
        QCOMPARE(QDir(env.root() + "/dst").entryList(QDir::AllEntries | QDir::Hidden
                                                       | QDir::NoDotAndDotDot),
                 QStringList{"a.gif"});
    }

    // A replacing copy keeps the target's permissions (a read-only file stays so) and takes the
    // source's time; a new target takes the source's permissions.
    void replaceWithCopyKeepsTheTargetsPermissions()
    {
        TestEnv env;
        const QString src = env.root() + "/src/a.pl", dst = env.root() + "/dst/a.pl";
        writeFile(src, "new");
        writeFile(dst, "old");
        const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        setTime(src, when);
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(dst, readOnly));
        QString error;
        QVERIFY2(replaceWithCopy(src, dst, &error), qPrintable(error));
        QCOMPARE(readFile(dst), QByteArray("new"));
        QCOMPARE(QFileInfo(dst).lastModified().toUTC(), when);
        // The target stays read-only after being rewritten, while still taking the source's time.
        QCOMPARE(QFileInfo(dst).permissions() & QFile::Permissions(0x7077), readOnly);

        const QString fresh = env.root() + "/dst/b.pl";
        // No target exists here, so the source's permissions are expected instead.
        QVERIFY2(replaceWithCopy(src, fresh, &error), qPrintable(error));
        QCOMPARE(QFileInfo(fresh).permissions() & 0x7077, QFileInfo(src).permissions() & 0x7077);
    }

    void copyOfEmptyFile()
    {
        TestEnv env;
        writeFile(env.root() + "/e", "");
        QVERIFY(copyFile(env.root() + "/e", env.root() + "/f"));
        // A zero-byte source must copy to a zero-byte target, not fail.
        QCOMPARE(QFileInfo(env.root() + "/f").size(), 0);
    }

    void failedCopyLeavesTargetAndNoHalfFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("targetFolder");
        // "@" stands for the env root and is substituted before use.
        QTest::newRow("missing source") << "@/none.gif" << "@/dst";
        QTest::newRow("source is a folder") << "@/dst" << "@/dst";
        QTest::newRow("missing target folder") << "@/src.gif" << "@/nofolder";
        // Reading fails after the temporary copy exists.
        QTest::newRow("read error midway") << "/proc/self/mem" << "@/dst";
    }

    // Every row must fail with a non-empty message, leave the old a.gif unchanged, and leave no
    // other entry in dst.
    void failedCopyLeavesTargetAndNoHalfFile()
    {
        QFETCH(QString, source);
        QFETCH(QString, targetFolder);
        TestEnv env;
        source.replace("@", env.root());
        targetFolder.replace("@", env.root());
        writeFile(env.root() + "/src.gif", "new");
        writeFile(env.root() + "/dst/a.gif", "old");

        QString error;
        QVERIFY(!copyFile(source, targetFolder + "/a.gif", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(env.root() + "/dst/a.gif"), QByteArray("old"));
        QCOMPARE(QDir(env.root() + "/dst").entryList(QDir::AllEntries | QDir::Hidden
                                                       | QDir::NoDotAndDotDot),
                 QStringList{"a.gif"});
    }

    void copyOntoAFolderFails()
    {
        TestEnv env;
        writeFile(env.root() + "/src.gif", "new");
        // The target path is an existing folder, which the copy must refuse and leave in place.
        QDir().mkpath(env.root() + "/dst/a.gif");
        QVERIFY(!copyFile(env.root() + "/src.gif", env.root() + "/dst/a.gif"));
        QVERIFY(QFileInfo(env.root() + "/dst/a.gif").isDir());
    }

    void replaceKeepsPermissionsAndLeavesNoHalfFile()
    {
        TestEnv env;
        const QString dst = env.root() + "/dst/a.htm";
        writeFile(dst, "old and longer than the new text");
        // These permissions are set on the old file so the test can see whether replaceFile
        // carries them over to the new content.
        QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QString error;
        // replaceFile writes the given bytes in place of the file's old content, which is longer
        // than the new text.
        QVERIFY2(orv::fs::replaceFile(dst, "new", &error), qPrintable(error));
        QCOMPARE(readFile(dst), QByteArray("new"));
        QCOMPARE(QFileInfo(dst).permissions() & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(QDir(env.root() + "/dst").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"a.htm"});

        QDir().mkpath(env.root() + "/dst/b.htm");
        // A folder at the target path must be refused with a message and left in place.
        QVERIFY(!orv::fs::replaceFile(env.root() + "/dst/b.htm", "new", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(env.root() + "/dst/b.htm").isDir());
        QVERIFY(!orv::fs::replaceFile(env.root() + "/nofolder/a.htm", "new"));
        // A missing parent folder is not created on the way.
        QVERIFY(!QFileInfo::exists(env.root() + "/nofolder"));
    }

    // Plain means a single name: not empty, ".", or "..", with no slash, backslash, or NUL. A
    // colon right after one leading character reads as a drive and is refused, while "ab:c" is
    // accepted.
    void isPlainFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("simple") << "index.htm" << true;
        QTest::newRow("blank inside") << "my page.htm" << true;
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("leading dot") << ".hidden" << true;
        QTest::newRow("three dots") << "..." << true;
        QTest::newRow("colon later") << "ab:c" << true;
        QTest::newRow("accented") << "caffè" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("parent escape") << "..\\..\\x" << false;
        QTest::newRow("absolute") << "/etc" << false;
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("drive") << "C:" << false;
        QTest::newRow("drive relative") << "c:x.htm" << false;
    }

    void isPlainFileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(orv::fs::isPlainFileName(name), plain);
    }

    // A new file takes a free name on every medium, links or none, and never an existing file's:
    // on exFAT (neither a rename that refuses a target nor hard links) as on the local disk. A
    // name the medium refuses is told as such.
    void placeNewNeverOverwrites_data()
    {
        QTest::addColumn<bool>("onExFat");
        QTest::newRow("local disk") << false;
        QTest::newRow("exFAT") << true;
    }
    void placeNewNeverOverwrites()
    {
        QFETCH(bool, onExFat);
        // Held in an optional so a FuseDisk is built only for the exFAT row. It is declared before
        // env, so env is destroyed first.
        std::optional<FuseDisk> disk;
        if (onExFat) {
            disk.emplace(FuseDisk::Kind::ExFat);
            if (!disk->mounted())
                QSKIP(qPrintable(disk->skipReason()));
        }
        TestEnv env;
        writeFile(env.root() + "/.nuovo", "new");
        writeFile(env.root() + "/Esiste.db", "old");
        // placeNew returns an errno-style code: EEXIST when the target exists, which must leave it
        // untouched, and 0 on success.
        QCOMPARE(placeNew(env.root() + "/.nuovo", env.root() + "/Esiste.db"), EEXIST);
        QCOMPARE(readFile(env.root() + "/Esiste.db"), QByteArray("old"));
        QCOMPARE(placeNew(env.root() + "/.nuovo", env.root() + "/libero.db"), 0);
        QCOMPARE(readFile(env.root() + "/libero.db"), QByteArray("new"));
        // On success the source name is gone, so the file was moved, not copied.
        QVERIFY(!QFile::exists(env.root() + "/.nuovo"));
        if (onExFat) {
            writeFile(env.root() + "/.altro", "x");
            // exFAT refuses ':' in a name, and failureReason must turn that code into the "name
            // not accepted" wording.
            const int e = placeNew(env.root() + "/.altro", env.root() + "/foto:2.jpg");
            QVERIFY2(failureReason(e).contains("non accetta questo nome"), qPrintable(failureReason(e)));
        }
    }

    // What the system says, in Italian by its cause, never as a number.
    void failureReasons_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("words");
        QTest::newRow("medium disconnected") << int(ENOTCONN) << "rimosso o scollegato";
        QTest::newRow("medium gone") << int(ENODEV) << "rimosso o scollegato";
        QTest::newRow("share gone stale") << int(ESTALE) << "rimosso o scollegato";
        QTest::newRow("medium not answering") << int(ETIMEDOUT) << "il supporto non risponde";
        QTest::newRow("medium failing") << int(EIO) << "errore di lettura o scrittura sul supporto";
        QTest::newRow("folder gone") << int(ENOENT) << "non esistono più";
        QTest::newRow("name refused") << int(EINVAL) << "non accetta questo nome";
        QTest::newRow("name not encodable") << int(EILSEQ) << "non accetta questo nome";
        QTest::newRow("name too long") << int(ENAMETOOLONG) << "nome di file troppo lungo";
        QTest::newRow("not permitted") << int(EPERM) << "permesso negato";
        QTest::newRow("no access") << int(EACCES) << "permesso negato";
        QTest::newRow("read-only") << int(EROFS) << "sola lettura";
        QTest::newRow("full") << int(ENOSPC) << "spazio esaurito";
        QTest::newRow("quota") << int(EDQUOT) << "spazio su disco concesso";
    }
    void failureReasons()
    {
        QFETCH(int, error);
        QFETCH(QString, words);
        // failure() must start with the path and ": ", then give the cause in words.
        const QString text = failure("/media/chiavetta/foto.jpg", error);
        QVERIFY2(text.startsWith("/media/chiavetta/foto.jpg: ") && text.contains(words), qPrintable(text));
        // The raw errno number must not appear anywhere in the text.
        QVERIFY2(!text.contains(QString::number(error)), qPrintable(text));
    }

    // Only the medium's own failures: a stick pulled out or failing, a share cut off. A missing
    // file, a full disk or a refused permission are no sign of it.
    void mediumGoneByErrno_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("gone");
        // Rows are named by strerror's text for the code. These codes mean the medium itself
        // failed or went away.
        for (const int e : {ENODEV, ENXIO, ESTALE, ENOTCONN, ECONNABORTED, EHOSTDOWN, ETIMEDOUT, EIO})
            QTest::addRow("%s", strerror(e)) << e << true;
        // Ordinary failures and 0 must not be read as the medium having gone.
        for (const int e : {0, ENOENT, ENOTDIR, ENOSPC, EROFS, EACCES, EINVAL, EBUSY})
            QTest::addRow("%s", strerror(e)) << e << false;
    }
    void mediumGoneByErrno()
    {
        QFETCH(int, error);
        QFETCH(bool, gone);
        QCOMPARE(mediumGone(error), gone);
    }
};

// Builds a main with QCoreApplication, so no GUI is needed. The moc include is required because a
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(FsTest)
#include "fs_test.moc"
