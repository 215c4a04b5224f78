// The word index of the search data: made only from data as the build writes it, with each word
// once and its lines in order, and a build keeps it only beside the data it was made from.
#include "generator/PageFingerprint.h"
#include "generator/SearchIndex.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orv::generator;

namespace {

const QByteArray kHead = "pagina,codice,titolo,sottotitolo,immagine,ricerca\r\n";

// The word lines of an index, each "word<TAB>lines<TAB>start<TAB>bytes<TAB>form".
QList<QByteArray> wordLines(const QByteArray& index)
{
    const qsizetype headEnd = index.indexOf('\n') + 1;
    QList<QByteArray> lines = index.mid(headEnd, index.left(headEnd).split('\t').value(4).toInt()).split('\n');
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
        testfiles::writeFile(data, kHead + "http://x/a.htm,A1,Blu,,,#a1##blu##cotone##blu#\r\n"
                                           "http://x/b.htm,B1,\"Tazza, blu\",,\"<img src=\"\"t.jpg\"\">\",###b1##tazza##blu#\r\n"
                                           "http://x/c.htm,C1,Vuoto,,,\r\n"
                                           "http://x/d.htm,D1,Caffè,,,#d1##caffè#");
        QFile in(data);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(writeSearchIndex(in, dir.filePath("out.idx")), SearchIndexResult::Written);
        const QByteArray index = testfiles::readFile(dir.filePath("out.idx"));
        QVERIFY2(index.startsWith("bvindice\t1\t" + QByteArray::number(in.size()) + "\t4\t"), index.left(60));
        QList<QByteArray> words;
        for (const QByteArray& line : wordLines(index))
            words << line.left(line.indexOf('\t')) + ' ' + line.split('\t').value(1);
        // Sorted by their bytes; "blu" twice in a line counts once; the empty line holds none.
        QCOMPARE(words, (QList<QByteArray>{"a1 1", "b1 1", "blu 2", "caff\xc3\xa8 1", "cotone 1", "d1 1", "tazza 1"}));
        // The line table ends with the data's size; the last line has no line end.
        QCOMPARE(index.right(4), QByteArray::fromHex(QByteArray::number(quint32(in.size()), 16).rightJustified(8, '0')));
        QCOMPARE(searchIndexDataSize(dir.filePath("out.idx")), std::optional<qint64>(in.size()));
    }

    void dataTheBuildDoesNotWrite_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("another head line") << QByteArray("pagina,codice,titolo\r\nhttp://x/a.htm,A1,#a1#\r\n");
        QTest::newRow("words without their marks") << kHead + "http://x/a.htm,A1,Blu,,,a1 blu\r\n";
        QTest::newRow("quote in the words") << kHead + "http://x/a.htm,A1,Blu,,,\"#a1##blu#\"\r\n";
        QTest::newRow("tab in the words") << kHead + "http://x/a.htm,A1,Blu,,,#a1##b\tlu#\r\n";
        QTest::newRow("line end inside a line") << kHead + "http://x/a.htm,A1,Blu\r,,,#a1##blu#\r\n";
        QTest::newRow("quote left open") << kHead + "http://x/a.htm,A1,\"Blu,,,#a1##blu#\r\n";
        QTest::newRow("no field") << kHead + "#a1##blu#\r\n";
    }
    void dataTheBuildDoesNotWrite()
    {
        QFETCH(QByteArray, data);
        QTemporaryDir dir;
        testfiles::writeFile(dir.filePath("search33E.csv"), data);
        testfiles::writeFile(dir.filePath("search33E.idx"), "bvindice\t1\t9\t1\t0\t0\n");
        SearchIndexes indexes;
        indexes.add(dir.filePath("search33E.csv"));
        QCOMPARE(indexes.make(2), QStringList());
        QVERIFY(!QFile::exists(dir.filePath("search33E.idx")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"search33E.csv"});
    }

    // Kept while it and the data are as the last build left them; made again when either changed.
    void keptBesideItsOwnData()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("search33E.csv");
        const QString index = dir.filePath("search33E.idx");
        testfiles::writeFile(data, kHead + "http://x/a.htm,A1,Blu,,,#a1##blu#\r\n");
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
        testfiles::writeFile(data, kHead + "http://x/a.htm,A1,Rosso,,,#a1##rosso#\r\n");
        QCOMPARE(build(), QStringList{index});
        QVERIFY(testfiles::readFile(index).contains("\nrosso\t1\t"));
        QVERIFY(!testfiles::readFile(index).contains("\nblu\t"));
    }
};

QTEST_MAIN(SearchIndexTest)
#include "search_index_test.moc"
