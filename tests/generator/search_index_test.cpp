// The word index of the search data: made only from data as the build writes it, with each word
// once and its lines in order, and a build keeps it only beside the data it was made from.
#include "generator/PageFingerprint.h"
#include "generator/SearchData.h"
#include "generator/SearchIndex.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace orv::generator;

namespace {

const QByteArray kNames = "pagina,codice,titolo,sottotitolo,immagine,ricerca";

// Data as the build writes it: the head line with the mark of what follows, then the lines.
void writeData(const QString& path, const QByteArray& lines)
{
    SearchDataFile file;
    file.open(path, orv::text::Encoding::Utf8);
    file.writeMarkedHead();
    file.write(QString::fromUtf8(lines));
    file.close();
}

// The word lines of an index, each "word<TAB>lines<TAB>start<TAB>bytes<TAB>form".
QList<QByteArray> wordLines(const QByteArray& index)
{
    const qsizetype headEnd = index.indexOf('\n') + 1;
    QList<QByteArray> lines = index.mid(headEnd, index.left(headEnd).split('\t').value(5).toInt()).split('\n');
    lines.removeLast();  // after the last line end
    return lines;
}

} // namespace

class SearchIndexTest : public QObject {
    Q_OBJECT
private slots:
    void wordsAndTheirLines()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("search33E.csv");
        writeData(data, "http://x/a.htm,A1,Blu,,,#a1##blu##cotone##blu#\r\n"
                        "http://x/b.htm,B1,\"Tazza, blu\",,\"<img src=\"\"t.jpg\"\">\",###b1##tazza##blu#\r\n"
                        "http://x/c.htm,C1,Vuoto,,,\r\n"
                        "http://x/d.htm,D1,Caffè,,,#d1##caffè#");
        const QByteArray mark = searchDataMark(data);
        QCOMPARE(mark.size(), 16);
        QFile in(data);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(writeSearchIndex(in, dir.filePath("out.idx")), SearchIndexResult::Written);
        const QByteArray index = testfiles::readFile(dir.filePath("out.idx"));
        QVERIFY2(index.startsWith("bvindice\t2\t" + QByteArray::number(in.size()) + "\t" + mark + "\t4\t"), index.left(80));
        QList<QByteArray> words;
        for (const QByteArray& line : wordLines(index))
            words << line.left(line.indexOf('\t')) + ' ' + line.split('\t').value(1);
        // Sorted by their bytes; "blu" twice in a line counts once; the empty line holds none.
        QCOMPARE(words, (QList<QByteArray>{"a1 1", "b1 1", "blu 2", "caff\xc3\xa8 1", "cotone 1", "d1 1", "tazza 1"}));
        // The line table ends with the data's size; the last line has no line end.
        QCOMPARE(index.right(4), QByteArray::fromHex(QByteArray::number(quint32(in.size()), 16).rightJustified(8, '0')));
        const auto named = searchIndexData(dir.filePath("out.idx"));
        QVERIFY(named);
        QCOMPARE(named->size, in.size());
        QCOMPARE(named->mark, mark);
    }

    void dataTheBuildDoesNotWrite_data()
    {
        QTest::addColumn<QByteArray>("head");  // null: the marked head line of the build
        QTest::addColumn<QByteArray>("data");
        const QByteArray line = "http://x/a.htm,A1,Blu,,,#a1##blu#\r\n";
        QTest::newRow("another head line") << QByteArray("pagina,codice,titolo\r\n") << QByteArray("http://x/a.htm,A1,#a1#\r\n");
        QTest::newRow("head line without its mark (an older build)") << kNames + "\r\n" << line;
        QTest::newRow("mark that is no mark") << kNames + ",marca:0123456789ABCDEF\r\n" << line;
        QTest::newRow("mark cut short") << kNames + ",marca:0123456789abcde\r\n" << line;
        QTest::newRow("words without their marks") << QByteArray() << QByteArray("http://x/a.htm,A1,Blu,,,a1 blu\r\n");
        QTest::newRow("quote in the words") << QByteArray() << QByteArray("http://x/a.htm,A1,Blu,,,\"#a1##blu#\"\r\n");
        QTest::newRow("tab in the words") << QByteArray() << QByteArray("http://x/a.htm,A1,Blu,,,#a1##b\tlu#\r\n");
        QTest::newRow("line end inside a line") << QByteArray() << QByteArray("http://x/a.htm,A1,Blu\r,,,#a1##blu#\r\n");
        QTest::newRow("quote left open") << QByteArray() << QByteArray("http://x/a.htm,A1,\"Blu,,,#a1##blu#\r\n");
        QTest::newRow("no field") << QByteArray() << QByteArray("#a1##blu#\r\n");
    }
    void dataTheBuildDoesNotWrite()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, data);
        QTemporaryDir dir;
        if (head.isNull())
            writeData(dir.filePath("search33E.csv"), data);
        else
            testfiles::writeFile(dir.filePath("search33E.csv"), head + data);
        testfiles::writeFile(dir.filePath("search33E.idx"), "bvindice\t1\t9\t1\t0\t0\n");
        SearchIndexes indexes;
        indexes.add(dir.filePath("search33E.csv"));
        QCOMPARE(indexes.make(2), QStringList());
        QVERIFY(!QFile::exists(dir.filePath("search33E.idx")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"search33E.csv"});
    }

    // The data's mark names its content: the same lines keep it, and the file is not written
    // again; other lines of the same size, or the data of an older build without a mark, give
    // the mark of the new content.
    void markOfTheContent()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("search33E.csv"), fresh = dir.filePath("fresh.csv");
        const QByteArray first = "http://x/a.htm,A1,Blu,,,#a1##blu#\r\nhttp://x/b.htm,B1,Tazza,,,#b1##tazza#\r\n";
        QByteArray other = first;
        other.replace("#a1##blu#", "#b1##blu#");  // one line given another's code
        QCOMPARE(other.size(), first.size());
        const auto markOf = [&](const QString& path, const QByteArray& lines) {
            writeData(path, lines);
            return searchDataMark(path);
        };
        const auto inode = [](const QString& path) {
            struct stat st{};
            ::stat(QFile::encodeName(path).constData(), &st);
            return st.st_ino;
        };
        const QByteArray mark = markOf(data, first);
        QVERIFY(QRegularExpression("^[0-9a-f]{16}$").match(QString::fromLatin1(mark)).hasMatch());
        QCOMPARE(testfiles::readFile(data), kNames + ",marca:" + mark + "\r\n" + first);
        const auto before = inode(data);
        QCOMPARE(markOf(data, first), mark);
        QCOMPARE(inode(data), before);  // equal: not written again
        const QByteArray changed = markOf(data, other);
        QVERIFY(changed != mark);
        QCOMPARE(markOf(fresh, other), changed);
        testfiles::writeFile(data, kNames + "\r\n" + first);
        QCOMPARE(searchDataMark(data), QByteArray());
        QCOMPARE(markOf(data, first), mark);
    }

    // Kept while it and the data are as the last build left them; made again when either changed.
    void keptBesideItsOwnData()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("search33E.csv");
        const QString index = dir.filePath("search33E.idx");
        writeData(data, "http://x/a.htm,A1,Blu,,,#a1##blu#\r\n");
        const auto build = [&] {
            PageFingerprints fingerprints(dir.path());
            SearchIndexes indexes;
            indexes.add(data);
            const QStringList made = indexes.make(1, &fingerprints);
            fingerprints.save();
            return made;
        };
        QCOMPARE(build(), QStringList{index});
        const QDateTime first = QFileInfo(index).lastModified();
        testfiles::setTime(index, first.addSecs(-60));
        const QDateTime set = QFileInfo(index).lastModified();
        QCOMPARE(build(), QStringList{index});  // the store did not know the time set
        const QDateTime remade = QFileInfo(index).lastModified();
        QVERIFY(remade != set);
        QCOMPARE(build(), QStringList{index});
        QCOMPARE(QFileInfo(index).lastModified(), remade);  // kept
        writeData(data, "http://x/a.htm,A1,Rosso,,,#a1##rosso#\r\n");
        QCOMPARE(build(), QStringList{index});
        QVERIFY(testfiles::readFile(index).contains("\nrosso\t1\t"));
        QVERIFY(!testfiles::readFile(index).contains("\nblu\t"));
    }
};

QTEST_MAIN(SearchIndexTest)
#include "search_index_test.moc"
