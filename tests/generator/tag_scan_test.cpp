// The fast scans of the template processor against plain searches, at every place of texts long
// enough for the block-wise scan; the one-pass bracket repair against the repeated search from
// the start; the write of a merged file that leaves an unchanged file alone.
#include "PlainRepair.h"

#include "generator/Make.h"
#include "generator/TagScan.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <array>
#include <random>

using namespace orv::generator;

namespace {

using testfiles::writeFile;

// The pieces mix escaped brackets in both cases, bare and doubled brackets, tag openers and
// near-misses such as "lt;" or "3C". Joined at random, one replacement can complete a form with
// its neighbour.
const QStringList kPieces = {"&lt;", "&gt;", "%3C", "%3c", "%3E", "%3e", "<<", ">>", "<",  ">",
                             "&",    "%",    "lt;", "gt;", "3C",  "<<1-", "<2-", "a",  " ", "&amp;"};

// Each text is 0 to 19 'x', then 0 to 11 pieces from kPieces, then 0 to 19 'y'. For example, draws
// of 3, then 2 with "&lt;" and "<<", then 1 give "xxx&lt;<<y".
QString randomText(std::mt19937& rng)
{
    QString t(int(rng() % 20), u'x');
    const int pieces = int(rng() % 12);
    for (int i = 0; i < pieces; ++i) t += kPieces[int(rng() % kPieces.size())];
    return t + QString(int(rng() % 20), u'y');
}

} // namespace

class TagScanTest : public QObject {
    Q_OBJECT
private slots:
    // Sizes run from 0 to 47, so the scan meets texts shorter than a block as well as texts
    // spanning several blocks. The four-character tag is placed at every offset where it fits.
    void openerAtEveryPlace()
    {
        for (int size = 0; size < 48; ++size) {
            for (int at = 0; at + 4 <= size; ++at) {
                // After the loop below, the text alternates '<' and 'a'. When the tag lands at an
                // odd place, a '<' sits right before it, giving "<<<3-", and the scan must still
                // report the tag's own start.
                QString t(size, u'<');  // single brackets apart from the tag
                for (int i = 1; i < size; i += 2) t[i] = u'a';
                t.replace(at, 4, QStringLiteral("<<3-"));
                // Each call is checked against QString::indexOf. The two-argument form must agree
                // with a search for any "<<", whatever digit follows.
                QCOMPARE(indexOfOpener(t, 3, 0), t.indexOf(QStringLiteral("<<3-")));
                QCOMPARE(indexOfOpener(t, 2, 0), t.indexOf(QStringLiteral("<<2-")));
                QCOMPARE(indexOfOpener(t, 0), t.indexOf(QStringLiteral("<<")));
                // Starting one past the tag must not find it again, so the expected value is the
                // plain search's -1.
                QCOMPARE(indexOfOpener(t, 3, at + 1), t.indexOf(QStringLiteral("<<3-"), at + 1));
            }
        }
        // In "<<<1-x>>" the group opener starts at 1, not at the first bracket.
        QCOMPARE(indexOfOpener(u"<<<1-x>>", 1, 0), 1);
        QCOMPARE(indexOfOpener(u"<", 0), -1);
    }

    void openerOrMarker()
    {
        // The '<' before lower-case 'a' at 1 is passed over, while the '<' before 'B' at 3 is
        // reported.
        QCOMPARE(indexOfOpenerOrMarker(u"a<a<B", 0), 3);
        QCOMPARE(indexOfOpenerOrMarker(u"<bv_start>", 0), 0);
        // Starting on the last '<' of the run leaves no following character, so nothing is found.
        QCOMPARE(indexOfOpenerOrMarker(QString(40, u'<'), 39), -1);
        // The pair lies past 40 plain characters, so it is reached only after whole blocks are
        // skipped.
        QCOMPARE(indexOfOpenerOrMarker(QString(40, u'x') + "<<", 0), 40);
    }

    void escapedFormsAtEveryPlace()
    {
        const QStringList forms = {"&lt;&lt;", "<&lt;", "&lt;<", "&gt;&gt;", ">&gt;", "&gt;>",
                                   "%3C%3C",   "<%3c",  "%3c<",  "%3E%3e",   ">%3E",  "%3e>"};
        for (const QString& form : forms) {
            for (int at = 0; at < 40; ++at) {
                // The form sits after 'at' x's and is followed by 40 - at y's. Each text is
                // therefore 40 characters plus the form, and the form shows up in every position
                // of a block.
                const QString t = QString(at, u'x') + form + QString(40 - at, u'y');
                QVERIFY2(hasEscapedBrackets(t), qPrintable(t));
                QVERIFY(mayHoldTags(t));
                QVERIFY(hasBracketEntity(t));
            }
        }
        // Single escaped brackets, the upper-case "&LT;", "%3D" and a lone "%3" never make a
        // doubled bracket. Even so, one "&lt;" is enough for hasBracketEntity.
        const QString page = QString(50, u'x') + "a &lt; b &gt; c &amp; 100% %3 &LT;&LT; %3D%3D";
        QVERIFY(!hasEscapedBrackets(page));
        QVERIFY(!mayHoldTags(page));
        QVERIFY(hasBracketEntity(page));
        QVERIFY(!hasBracketEntity(QString(50, u'x') + "&amp; 100% %3D &LT;"));
        QVERIFY(mayHoldTags(QString(50, u'x') + "<<"));
        // Only places 0 and 49 keep their '<', so no two brackets stand side by side.
        QVERIFY(!mayHoldTags(QString(50, u'<').replace(1, 48, QString(48, u' '))));
    }

    void repairMatchesRestartedSearch()
    {
        // A fixed seed makes any failing text come back on every run.
        std::mt19937 rng(7);
        for (int i = 0; i < 20000; ++i) {
            const QString t = randomText(rng);
            QCOMPARE(RipristinaTag(t), repairByRestart(t));
        }
        // Replacements that form the same form again with the text before them.
        for (const QString& t : {QStringLiteral("&lt;&lt;&lt;<<"), QStringLiteral("%3C%3C%3C<"),
                                 QStringLiteral("&lt;&lt;;<&lt;"), QStringLiteral("&gt;&gt;>>&gt;")})
            QCOMPARE(RipristinaTag(t), repairByRestart(t));
        // 20000 copies make 400000 characters. Here the one-pass repair is checked only against
        // the expected text.
        const QString many = QStringLiteral("&lt;&lt;1-x&gt;&gt; ").repeated(20000);
        QCOMPARE(RipristinaTag(many), QStringLiteral("<<1-x>> ").repeated(20000));
    }

    void writeOnlyChanges()
    {
        TestEnv env;
        const QString out = env.root() + "/p.htm";
        bool written = false;
        // "Uno" is stored as "Uno\r\n", so a CR LF is appended on write.
        QVERIFY(writeMergedText(out, "Uno", orv::text::Encoding::Utf8, true, true, &written));
        QVERIFY(written);
        QCOMPARE(testfiles::readFile(out), QByteArray("Uno\r\n"));

        // The modification time is set an hour back, so any rewrite would change it and the
        // comparison below would fail.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QVERIFY(writeMergedText(out, "Uno", orv::text::Encoding::Utf8, true, true, &written));
        QVERIFY(!written);
        QCOMPARE(QFileInfo(out).lastModified(), old);

        // Text followed only by extra CR LF pairs counts as unchanged.
        writeFile(out, "Uno\r\n\r\n\r\n");
        QVERIFY(writeMergedText(out, "Uno", orv::text::Encoding::Utf8, true, true, &written));
        QVERIFY(!written);
        writeFile(out, "Uno\r\n\r");  // a length that cannot be the text and CR LF pairs
        QVERIFY(writeMergedText(out, "Uno", orv::text::Encoding::Utf8, true, true, &written));
        QVERIFY(written);
        QCOMPARE(testfiles::readFile(out), QByteArray("Uno\r\n"));
        // A shorter text differs from the stored one, so the file is rewritten.
        QVERIFY(writeMergedText(out, "Un", orv::text::Encoding::Utf8, true, true, &written));
        QVERIFY(written);
        QCOMPARE(testfiles::readFile(out), QByteArray("Un\r\n"));

        // An empty text is always written; without the switch every text is.
        QVERIFY(writeMergedText(out, "", orv::text::Encoding::Utf8, true, true, &written));
        QVERIFY(written);
        // A second empty write is still reported as written, even though the content is the same.
        QVERIFY(writeMergedText(out, "", orv::text::Encoding::Utf8, true, true, &written));
        QVERIFY(written);
        // With the fifth argument false, identical text is written again.
        QVERIFY(writeMergedText(out, "Uno", orv::text::Encoding::Utf8, true, false, &written));
        QVERIFY(writeMergedText(out, "Uno", orv::text::Encoding::Utf8, true, false, &written));
        QVERIFY(written);

        // A read-only file is replaced.
        QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner));
        // The owner-read-only permission does not stop the new text from replacing the old.
        QVERIFY(writeMergedText(out, "Tre", orv::text::Encoding::Utf8, true, true, &written));
        QCOMPARE(testfiles::readFile(out), QByteArray("Tre\r\n"));

        // Windows-1252: an unmappable character as an HTML reference in a page, "?" elsewhere.
        QVERIFY(writeMergedText(out, QString::fromUtf8("\u20AC\u03A9"), orv::text::Encoding::Windows1252,
                                true, true, &written));
        // In Windows-1252, the euro sign is byte 0x80. Omega (U+03A9, 937) has no byte there, so a
        // page gets "&#937;".
        QCOMPARE(testfiles::readFile(out), QByteArray("\x80&#937;\r\n"));
        QVERIFY(writeMergedText(out, QString::fromUtf8("\u20AC\u03A9"), orv::text::Encoding::Windows1252,
                                false, true, &written));
        QCOMPARE(testfiles::readFile(out), QByteArray("\x80?\r\n"));

        // The parent folder does not exist, so the call fails, reports nothing written and fills
        // the error text.
        QString error;
        QVERIFY(!writeMergedText(env.root() + "/missing/p.htm", "x", orv::text::Encoding::Utf8, true,
                                 true, &written, &error));
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TagScanTest)
#include "tag_scan_test.moc"
