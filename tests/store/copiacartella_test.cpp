/*
 * Tests the store's folder listing, copying and emptying on small trees built on disk, with a
 * fresh test environment for each case. Each case writes files, calls ElencaFile, CopiaCartella or
 * SvuotaCartella, and then compares the result with the sorted listing from tree or with file
 * contents. The expected listings are backslash paths from root, each ended by CR LF, with folders
 * marked by a leading '>' and given level by level. The copy cases also check that nothing lands
 * outside the target and that files only in the target are kept.
 */
#include <QtTest>

#include "store/CopiaCartella.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

using namespace orv::store;

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// Every path below root ("/"-separated, folders ending in "/"), sorted; dot entries included.
QStringList tree(const QString& root)
{
    QStringList result;
    // Hidden is included so the checks can see whether dot files were skipped or kept, and
    // NoDotAndDotDot drops the two navigation entries.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(root).relativeFilePath(it.filePath());
        // A link to a folder gets no trailing slash and is not descended into, so it shows as a
        // plain entry rather than as a folder.
        result.append(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? rel + "/" : rel);
    }
    // Sorting makes the result independent of the order the file system returns entries in, so two
    // trees can be compared directly.
    result.sort();
    return result;
}

// The example tree: a folder a and a file f; a holds a folder b and a file g; b holds h.
void makeExample(const QString& root)
{
    // The folders a and a/b come only from these nested paths, as none is made explicitly.
    writeFile(root + "/f", "f");
    writeFile(root + "/a/g", "g");
    writeFile(root + "/a/b/h", "h");
}

} // namespace

class CopiaCartellaTest : public QObject {
    Q_OBJECT
private slots:
    void listingOfTheExampleTree()
    {
        TestEnv env;
        const QString root = env.root() + "/src";
        makeExample(root);
        // At the root the top level comes first (>\a, then \f), then a's contents (>\a\b, \a\g),
        // then b's file \a\b\h.
        QCOMPARE(ElencaFile(root, QString()),
                 QString(">\\a\r\n\\f\r\n>\\a\\b\r\n\\a\\g\r\n\\a\\b\\h\r\n"));
        // A start path lists only what lies beneath it, still as full paths from root; \a\b holds
        // just a file, so it has no '>' line.
        QCOMPARE(ElencaFile(root, "\\a"), QString(">\\a\\b\r\n\\a\\g\r\n\\a\\b\\h\r\n"));
        QCOMPARE(ElencaFile(root, "\\a\\b"), QString("\\a\\b\\h\r\n"));
    }

    void listingSortsWithoutCaseAndLeavesOutHiddenLinksAndOddNames()
    {
        TestEnv env;
        const QString root = env.root() + "/src";
        writeFile(root + "/Zeta.htm", "z");
        writeFile(root + "/alfa.htm", "a");
        writeFile(root + "/.nascosto", "h");
        writeFile(root + "/.git/config", "c");
        writeFile(root + "/Beta/x.gif", "x");
        // Names holding backslashes would read as separators in the listing, and both are expected
        // to be left out.
        writeFile(root + "/con\\barra", "b");
        writeFile(root + "/a\\..\\..\\fuori", "b");
        QVERIFY(QFile::link(root + "/alfa.htm", root + "/collegamento.htm"));
        // A link back up would loop for ever if it were followed.
        QVERIFY(QFile::link(root, root + "/Beta/giro"));
        // The order ignores case (alfa, Beta, Zeta); dot entries, both links and the backslash
        // names are absent.
        QCOMPARE(ElencaFile(root, QString()),
                 QString("\\alfa.htm\r\n>\\Beta\r\n\\Zeta.htm\r\n\\Beta\\x.gif\r\n"));
    }

    void listingOfMissingOrEmptyFolder()
    {
        TestEnv env;
        QDir().mkpath(env.root() + "/vuota");
        QCOMPARE(ElencaFile(env.root() + "/vuota", QString()), QString());
        QCOMPARE(ElencaFile(env.root() + "/nessuna", QString()), QString());
        // A start path with dot-dot parts lists nothing rather than anything above the folder.
        QCOMPARE(ElencaFile(env.root() + "/vuota", "\\..\\.."), QString());
    }

    void copyMakesTheSameTreeWithTheSameTimes()
    {
        TestEnv env;
        const QString src = env.root() + "/src";
        const QString dst = env.root() + "/dst";
        makeExample(src);
        // A larger file and an upper-case extension check that the whole content and the name's
        // case carry over.
        writeFile(src + "/work/Logo.GIF", QByteArray(70000, 'L'));
        // An empty folder must be copied too, since tree lists folders.
        QDir().mkpath(src + "/online");
        const QDateTime when(QDate(2002, 3, 4), QTime(5, 6, 7), Qt::UTC);
        {
            QFile f(src + "/a/b/h");
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        QDir().mkpath(dst);

        CopiaCartella(src, dst);
        QCOMPARE(tree(dst), tree(src));
        QCOMPARE(readFile(dst + "/a/b/h"), QByteArray("h"));
        QCOMPARE(readFile(dst + "/work/Logo.GIF"), QByteArray(70000, 'L'));
        // Comparing in UTC keeps the check independent of the machine's time zone.
        QCOMPARE(QFileInfo(dst + "/a/b/h").lastModified().toUTC(), when);
    }

    void copyOverAnExistingTreeReplacesFilesAndKeepsTheRest()
    {
        TestEnv env;
        const QString src = env.root() + "/src";
        const QString dst = env.root() + "/dst";
        makeExample(src);
        // The old content is longer than the new, so a copy that wrote over without truncating
        // would leave a tail that the check below rejects.
        writeFile(dst + "/f", "old f, longer than the new one");
        writeFile(dst + "/a/b/h", "old h");
        writeFile(dst + "/a/mine.txt", "mine");

        CopiaCartella(src, dst);
        QCOMPARE(readFile(dst + "/f"), QByteArray("f"));
        QCOMPARE(readFile(dst + "/a/b/h"), QByteArray("h"));
        QCOMPARE(readFile(dst + "/a/g"), QByteArray("g"));
        // A file only in the target survives the copy.
        QCOMPARE(readFile(dst + "/a/mine.txt"), QByteArray("mine"));
    }

    void copyOfEmptyOrMissingSourceCopiesNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("empty") << "vuota";
        QTest::newRow("missing") << "nessuna";
        // A source that holds nothing but a dot file also copies nothing.
        QTest::newRow("only hidden") << "nascosti";
    }

    void copyOfEmptyOrMissingSourceCopiesNothing()
    {
        QFETCH(QString, source);
        TestEnv env;
        QDir().mkpath(env.root() + "/vuota");
        writeFile(env.root() + "/nascosti/.x", "x");
        writeFile(env.root() + "/dst/keep", "k");
        CopiaCartella(env.root() + "/" + source, env.root() + "/dst");
        QCOMPARE(tree(env.root() + "/dst"), QStringList{"keep"});
    }

    void copyNeverLeavesTheTarget()
    {
        TestEnv env;
        const QString src = env.root() + "/src";
        // A name that would climb out of the target if its backslashes were read as separators.
        writeFile(src + "/a\\..\\..\\fuori", "evil");
        writeFile(src + "/sub/ok", "ok");
        // A link to a file outside src must not be carried into the target.
        QVERIFY(QFile::link(env.root() + "/segreto", src + "/link"));
        writeFile(env.root() + "/segreto", "s");
        QDir().mkpath(env.root() + "/box/dst");

        CopiaCartella(src, env.root() + "/box/dst");
        // Only sub and its file arrive; there is neither the link nor the escaping name.
        QCOMPARE(tree(env.root() + "/box"), (QStringList{"dst/", "dst/sub/", "dst/sub/ok"}));
        QVERIFY(!QFile::exists(env.root() + "/fuori"));
    }

    void svuotaCartellaDeletesOrdinaryFilesOnly()
    {
        TestEnv env;
        const QString d = env.root() + "/online";
        writeFile(d + "/index.htm", "x");
        writeFile(d + "/cat001.htm", "x");
        writeFile(d + "/Logo.GIF", "x");
        writeFile(d + "/.htaccess", "keep");
        writeFile(d + "/img/a.gif", "keep");
        writeFile(d + "/sola_lettura.htm", "keep");
        // With every write bit cleared the file is read-only and is kept.
        QFile::setPermissions(d + "/sola_lettura.htm",
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // One write bit left is not read-only.
        writeFile(d + "/gruppo.htm", "x");
        // A single write bit still counts as writable, so this file is deleted.
        QFile::setPermissions(d + "/gruppo.htm", QFile::ReadOwner | QFile::WriteGroup);
        writeFile(env.root() + "/fuori.htm", "keep");
        // The link is kept, and the file outside that it points to is left untouched.
        QVERIFY(QFile::link(env.root() + "/fuori.htm", d + "/link.htm"));

        SvuotaCartella(d);
        QCOMPARE(tree(d), (QStringList{".htaccess", "img/", "img/a.gif", "link.htm",
                                       "sola_lettura.htm"}));
        QCOMPARE(readFile(env.root() + "/fuori.htm"), QByteArray("keep"));
    }

    void svuotaCartellaOfMissingFolderDoesNothing()
    {
        TestEnv env;
        SvuotaCartella(env.root() + "/nessuna");
        // An empty path is also accepted.
        SvuotaCartella(QString());
        QVERIFY(!QFileInfo::exists(env.root() + "/nessuna"));
    }
};

QTEST_GUILESS_MAIN(CopiaCartellaTest)
#include "copiacartella_test.moc"
