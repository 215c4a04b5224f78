// The one-pass UTF-8 encoding of a page given in pieces against QString::toUtf8 of the whole
// text, with the text cut at every place (a surrogate pair may be cut in two) and around the
// sixteen-unit runs of ASCII.
#include "generator/PageBytes.h"

#include <QTest>

#include <random>

using namespace orv::generator;

namespace {

// Builds a string from raw UTF-16 code units one by one, so the rows below can hold lone, doubled
// or misordered surrogates.
QString units(std::initializer_list<char16_t> list)
{
    QString s;
    for (const char16_t c : list) s.append(QChar(c));
    return s;
}

// The whole text as a single view, the base case that every cut form must also match.
QByteArray inOnePiece(const QString& text)
{
    return utf8Of({QStringView(text)});
}

}  // namespace

class PageBytesTest : public QObject {
    Q_OBJECT
private slots:
    void wholeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("<p>Prezzo: 10,00</p>\r\n");
        QTest::newRow("two bytes") << QStringLiteral("perché è così à ü");
        // These units lie outside the surrogate range and each takes three bytes in UTF-8.
        QTest::newRow("three bytes") << QStringLiteral("€ 12 — ok") + units({0xFFFF, 0xFEFF, 0xE000});
        QTest::newRow("pair") << QStringLiteral("a") + units({0xD83D, 0xDE00}) + QStringLiteral("b");
        QTest::newRow("lone high") << QStringLiteral("a") + units({0xD800}) + QStringLiteral("b");
        QTest::newRow("lone high at end") << QStringLiteral("ab") + units({0xDBFF});
        QTest::newRow("lone low") << units({0xDC00, u'x', 0xDFFF});
        QTest::newRow("high before pair") << units({0xD800, 0xD800, 0xDC00});
        QTest::newRow("low then high") << units({0xDC00, 0xD800});
        QTest::newRow("highest") << units({0xDBFF, 0xDFFF});
        // 37 is two sixteen-unit runs and five more, and 16 is exactly one run, so the non-ASCII
        // unit lands both inside and right at a run's end.
        QTest::newRow("accent after a long run") << QString(37, u'x') + QStringLiteral("é") + QString(40, u'y');
        QTest::newRow("pair after a long run") << QString(16, u'x') + units({0xD83D, 0xDE00}) + QString(17, u'y');
    }

    void wholeTexts()
    {
        QFETCH(QString, text);
        QCOMPARE(inOnePiece(text), text.toUtf8());
        // Cut in two at every place, and in three around every place.
        for (qsizetype at = 0; at <= text.size(); ++at) {
            const QStringView t(text);
            QCOMPARE(utf8Of({t.left(at), t.mid(at)}), text.toUtf8());
            // Example: for the "pair" row ("a", high, low, "b") at 2, the pieces are "a", the high
            // surrogate alone, an empty view and then the low surrogate with "b", so the pair is
            // split across an empty piece.
            if (at > 0 && at < text.size())
                QCOMPARE(utf8Of({t.left(at - 1), t.mid(at - 1, 1), QStringView(), t.mid(at)}), text.toUtf8());
        }
    }

    void randomTexts()
    {
        // Boundary units: the last one-byte, first and last two-byte, first three-byte, and both
        // ends of the high and low surrogate ranges.
        const char16_t alphabet[] = {u'a', u'<', u'\r', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xD7FF,
                                     0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
        // A fixed seed makes every failing text reproducible.
        std::mt19937 rng(75);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int size = int(rng() % 80);
            for (int i = 0; i < size; ++i)
                text.append(QChar(rng() % 3 ? char16_t(u'a' + rng() % 26) : alphabet[rng() % std::size(alphabet)]));
            std::vector<QStringView> pieces;
            for (qsizetype at = 0; at < text.size();) {
                // Lengths run from 0 to 23, so empty views are also fed in.
                const qsizetype n = std::min<qsizetype>(text.size() - at, qsizetype(rng() % 24));
                pieces.push_back(QStringView(text).mid(at, n));
                at += n;
            }
            QCOMPARE(utf8Of(pieces), text.toUtf8());
        }
    }

    void roomForTheLineEnd()
    {
        const QString text = QString(1000, u'x') + QStringLiteral("è");
        // After the call, appending the two-byte line end must not move the buffer, so the bytes
        // come back with room for it.
        QByteArray bytes = utf8Of({QStringView(text)}, 2);
        const char* before = bytes.constData();
        bytes += "\r\n";
        QCOMPARE(bytes.constData(), before);
        QCOMPARE(bytes, text.toUtf8() + "\r\n");
    }
};

QTEST_GUILESS_MAIN(PageBytesTest)
#include "page_bytes_test.moc"
