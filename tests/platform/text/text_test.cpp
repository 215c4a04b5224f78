// Tests of platform/text: encodings, text files, line ends, case-insensitive search and replace.
#include <QtTest>

#include "platform/text/Text.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace orv::text;

namespace {
// Builds a byte array from integer values. Each int is narrowed to char, so 0x80–0xFF become that
// single raw byte; a string literal would not guarantee this once it passes through source
// encoding.
QByteArray bytesOf(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list) b.append(char(v));
    return b;
}

// Reads a whole file as raw bytes so tests can check the exact encoding on disk. A file that
// cannot be opened yields an empty array, which then fails the comparison in the caller instead of
// crashing.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Writes raw bytes without the text module, so read tests start from known content on disk.
// QVERIFY and QCOMPARE inside this void helper return only from the helper: the failure is
// recorded, but the calling test goes on running.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

// Each private slot is one test case. A slot with a _data twin runs once per row added there, and
// QFETCH pulls each column of the row by name and type.
class TextTest : public QObject {
    Q_OBJECT
private slots:
    // ---- Windows-1252 ---------------------------------------------------------------------------

    void cp1252AllBytesRoundTrip()
    {
        // Every byte from 0 to 255 must decode to exactly one UTF-16 unit and encode back to the
        // same byte with lossy false. This includes the undefined slots, which the table rows
        // below show decoding to the C1 code point of the same value.
        QByteArray all;
        for (int i = 0; i < 256; ++i) all.append(char(i));
        const QString text = decodeWindows1252(all);
        // A size of 256 shows that no byte is dropped and none expands into a surrogate pair.
        QCOMPARE(text.size(), 256);
        const Encoded back = encode(text, Encoding::Windows1252);
        QCOMPARE(back.bytes, all);
        QVERIFY(!back.lossy);
    }

    // Each row pairs a byte with the code point it decodes to. cp1252Table checks both directions,
    // so every row must also map back from the code point to the byte. The "undefined" rows fix
    // that 81, 8D, 8F, 90 and 9D pass through as the C1 control of the same value.
    void cp1252Table_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("codePoint");
        QTest::newRow("euro") << 0x80 << 0x20AC;
        QTest::newRow("undefined 81 -> C1") << 0x81 << 0x0081;
        QTest::newRow("low quote") << 0x82 << 0x201A;
        QTest::newRow("florin") << 0x83 << 0x0192;
        QTest::newRow("ellipsis") << 0x85 << 0x2026;
        QTest::newRow("undefined 8D") << 0x8D << 0x008D;
        QTest::newRow("undefined 8F") << 0x8F << 0x008F;
        QTest::newRow("undefined 90") << 0x90 << 0x0090;
        QTest::newRow("left single quote") << 0x91 << 0x2018;
        QTest::newRow("right single quote") << 0x92 << 0x2019;
        QTest::newRow("left double quote") << 0x93 << 0x201C;
        QTest::newRow("bullet") << 0x95 << 0x2022;
        QTest::newRow("en dash") << 0x96 << 0x2013;
        QTest::newRow("em dash") << 0x97 << 0x2014;
        QTest::newRow("trade mark") << 0x99 << 0x2122;
        QTest::newRow("undefined 9D") << 0x9D << 0x009D;
        QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
        QTest::newRow("nbsp") << 0xA0 << 0x00A0;
        QTest::newRow("a grave") << 0xE0 << 0x00E0;
        QTest::newRow("e acute") << 0xE9 << 0x00E9;
        QTest::newRow("y diaeresis") << 0xFF << 0x00FF;
        QTest::newRow("ascii") << 0x41 << 0x41;
        QTest::newRow("nul") << 0x00 << 0x00;
    }
    void cp1252Table()
    {
        QFETCH(int, byte);
        QFETCH(int, codePoint);
        // bytesOf builds a one-byte input. Taking .at(0).unicode() reads one UTF-16 unit, which is
        // enough because every expected code point lies in the BMP.
        QCOMPARE(int(decodeWindows1252(bytesOf({byte})).at(0).unicode()), codePoint);
        // windows1252Byte returns the byte as an int, with -1 meaning there is no mapping, as
        // cp1252Unmappable shows.
        QCOMPARE(windows1252Byte(char32_t(codePoint)), byte);
    }

    void cp1252Unmappable()
    {
        QCOMPARE(windows1252Byte(0x0080), -1);  // C1 controls Windows does not map back
        QCOMPARE(windows1252Byte(0x009F), -1);
        // Code points above 0xFF that are not in the table, including one outside the BMP, give -1
        // as well.
        QCOMPARE(windows1252Byte(0x0100), -1);
        QCOMPARE(windows1252Byte(0x2713), -1);
        QCOMPARE(windows1252Byte(0x1F600), -1);
    }

    // Each row gives the input and the bytes expected under both policies. HtmlReference writes a
    // decimal numeric character reference and is never lossy. QuestionMark writes one '?' per
    // unmappable character and is lossy when any character was replaced.
    void encodeUnmappable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<bool>("lossy");
        QTest::newRow("all mappable") << QStringLiteral("Città € “x”") << QByteArray("Citt\xE0 \x80 \x93x\x94")
                                      << QByteArray("Citt\xE0 \x80 \x93x\x94") << false;
        QTest::newRow("check mark") << QStringLiteral("a✓b") << QByteArray("a&#10003;b")
                                    << QByteArray("a?b") << true;
        // The emoji is one code point stored as a surrogate pair. It becomes one reference
        // (&#128512;) and one '?', so the encoder walks code points, not UTF-16 units.
        QTest::newRow("emoji (surrogate pair)") << QStringLiteral("x\U0001F600y")
                                                << QByteArray("x&#128512;y") << QByteArray("x?y") << true;
        QTest::newRow("greek") << QStringLiteral("αβ") << QByteArray("&#945;&#946;")
                               << QByteArray("??") << true;
        // An unpaired high surrogate has no code point of its own, so the reference form writes
        // U+FFFD (65533) in its place and the question-mark form writes one '?'.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("&#65533;")
                                        << QByteArray("?") << true;
        // An empty string gives empty bytes and is not lossy under either policy.
        QTest::newRow("empty") << QString() << QByteArray() << QByteArray() << false;
    }
    void encodeUnmappable()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, question);
        QFETCH(bool, lossy);
        // HtmlReference must report lossy false even after emitting references, because every
        // character can be read back from them.
        const Encoded h = encode(text, Encoding::Windows1252, Unmappable::HtmlReference);
        QCOMPARE(h.bytes, html);
        QVERIFY(!h.lossy);
        const Encoded q = encode(text, Encoding::Windows1252, Unmappable::QuestionMark);
        QCOMPARE(q.bytes, question);
        QCOMPARE(q.lossy, lossy);
    }

    // asc gives the Windows-1252 byte of the first character. For example 'é' is 233, and '€' is
    // 128 from the cp1252 table rather than its code point 0x20AC. A character with no mapping
    // gives 63, the code of '?', and an empty string gives 0.
    void ascTable()
    {
        QCOMPARE(asc(QStringLiteral("a")), 97);
        QCOMPARE(asc(QStringLiteral("é")), 233);
        QCOMPARE(asc(QStringLiteral("€uro")), 128);
        QCOMPARE(asc(QStringLiteral("✓")), 63);
        QCOMPARE(asc(QString()), 0);
    }

    // ---- UTF-8 detection ------------------------------------------------------------------------

    void utf8Validity_data()
    {
        // Beyond the lead and continuation byte patterns, the rows cover the other rules the check
        // enforces: overlong forms, the surrogate range, code points above U+10FFFF, truncated
        // sequences, stray continuation bytes and an F5 lead byte. A leading BOM still counts as
        // valid UTF-8.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("hello") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("accented") << QByteArray("caff\xC3\xA8") << true;
        QTest::newRow("euro 3 bytes") << QByteArray("\xE2\x82\xAC") << true;
        QTest::newRow("emoji 4 bytes") << QByteArray("\xF0\x9F\x98\x80") << true;
        // The "max code point" row is the highest accepted sequence. The "above U+10FFFF" row
        // changes only its second byte and must fail.
        QTest::newRow("max code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBFx") << true;
        // A cp1252 é followed by plain text leaves a multi-byte sequence unfinished, so it is
        // invalid. This is what lets the validity check tell the two encodings apart.
        QTest::newRow("cp1252 e acute") << QByteArray("caf\xE9") << false;
        QTest::newRow("cp1252 euro") << QByteArray("\x80 10") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong 3 bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("truncated") << QByteArray("\xE2\x82") << false;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << false;
        QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80") << false;
    }
    void utf8Validity()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(bytes), valid);
    }

    void decodeDetects()
    {
        // decode picks UTF-8 when the whole input is valid UTF-8 and otherwise falls back to
        // Windows-1252. A valid leading BOM is dropped from the text and reported in hadBom.
        Decoded d = decode(QByteArray("\xEF\xBB\xBF" "ciao \xC3\xA0"));
        QCOMPARE(d.encoding, Encoding::Utf8);
        QVERIFY(d.hadBom);
        QCOMPARE(d.text, QStringLiteral("ciao à"));

        d = decode(QByteArray("ciao \xE0 \x80"));
        QCOMPARE(d.encoding, Encoding::Windows1252);
        QVERIFY(!d.hadBom);
        QCOMPARE(d.text, QStringLiteral("ciao à €"));

        // Empty input counts as valid UTF-8, so it reports Utf8 with empty text.
        d = decode(QByteArray());
        QCOMPARE(d.encoding, Encoding::Utf8);
        QVERIFY(d.text.isEmpty());

        // A BOM followed by invalid UTF-8 is not UTF-8: the BOM bytes are cp1252 text then.
        d = decode(QByteArray("\xEF\xBB\xBF\xE9"));
        QCOMPARE(d.encoding, Encoding::Windows1252);
        // The fallback decodes every byte, so the three BOM bytes become three characters at the
        // start of the text.
        QCOMPARE(d.text, QStringLiteral("ï»¿é"));

        // The inherent ambiguity: cp1252 text that happens to be valid UTF-8 reads as UTF-8.
        d = decode(QByteArray("\xC3\xA9"));
        QCOMPARE(d.encoding, Encoding::Utf8);
        QCOMPARE(d.text, QStringLiteral("é"));
    }

    // ---- files ----------------------------------------------------------------------------------

    void roundTripBothEncodings_data()
    {
        // The encoding travels through the row as an int and is cast back with Encoding(encoding)
        // wherever it is used.
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("bom");
        QTest::newRow("utf8") << int(Encoding::Utf8) << false;
        QTest::newRow("utf8 with bom") << int(Encoding::Utf8) << true;
        // There is no Windows-1252 row with a BOM; utf8Bom is set only for the UTF-8 rows.
        QTest::newRow("cp1252") << int(Encoding::Windows1252) << false;
    }
    void roundTripBothEncodings()
    {
        QFETCH(int, encoding);
        QFETCH(bool, bom);
        TestEnv env;
        const QString path = env.root() + QStringLiteral("/page.htm");
        // The text mixes characters from the cp1252 high range (€, curly quotes, en dash, Ÿ) with
        // CRLF line ends. One string therefore checks both the mapping and that line ends are
        // written and read back unchanged.
        const QString text = QStringLiteral("<p>Perché città € “virgolette” – Ÿ</p>\r\nriga 2\r\n");
        WriteOptions o;
        o.encoding = Encoding(encoding);
        o.utf8Bom = bom;
        // lossy is preset to true, so the check below proves that writeTextFile sets it to false
        // rather than leaving it alone.
        bool lossy = true;
        QString error;
        QVERIFY(writeTextFile(path, text, o, &lossy, &error));
        QVERIFY(!lossy);
        QVERIFY(error.isEmpty());
        const auto read = readTextFile(path);
        QVERIFY(read.has_value());
        QCOMPARE(read->text, text);
        // readTextFile detects the encoding from the bytes alone. This check therefore also shows
        // that this text, written as cp1252, is not valid UTF-8 and is not mistaken for it.
        QCOMPARE(int(read->encoding), encoding);
        QCOMPARE(read->hadBom, bom);
        const QByteArray raw = fileBytes(path);
        if (Encoding(encoding) == Encoding::Windows1252) {
            // In the cp1252 file each of é, à, € and the left double quote is a single byte, as in
            // the cp1252Table rows.
            QVERIFY(raw.contains("Perch\xE9 citt\xE0 \x80 \x93"));
        } else {
            QCOMPARE(raw.startsWith("\xEF\xBB\xBF"), bom);
            QVERIFY(raw.contains("Perch\xC3\xA9"));
        }
    }

    // The first write shows that QuestionMark is the default unmappable policy of WriteOptions.
    // Switching to HtmlReference makes the same text lossless.
    void writeCp1252Lossy()
    {
        TestEnv env;
        const QString path = env.root() + QStringLiteral("/x.txt");
        // lossy starts false, so the check after the first write proves that the write set it.
        bool lossy = false;
        WriteOptions o;
        o.encoding = Encoding::Windows1252;
        QVERIFY(writeTextFile(path, QStringLiteral("ok ✓"), o, &lossy));
        QVERIFY(lossy);
        QCOMPARE(fileBytes(path), QByteArray("ok ?"));
        o.unmappable = Unmappable::HtmlReference;
        // The same bool is reused and must come back false, so each call assigns it rather than
        // only setting it when something is lost.
        QVERIFY(writeTextFile(path, QStringLiteral("ok ✓"), o, &lossy));
        QVERIFY(!lossy);
        QCOMPARE(fileBytes(path), QByteArray("ok &#10003;"));
    }

    // The content ends with a cp1252 è before CRLF, which is not valid UTF-8. readTextFile falls
    // back to Windows-1252 and keeps the CRLF in the text.
    void invalidUtf8FileFallsBack()
    {
        TestEnv env;
        const QString path = env.root() + QStringLiteral("/serverpath.net");
        putFile(path, QByteArray("C:\\Cataloghi\\Caff\xE8\r\n"));
        const auto read = readTextFile(path);
        QVERIFY(read.has_value());
        QCOMPARE(read->encoding, Encoding::Windows1252);
        QCOMPARE(read->text, QStringLiteral("C:\\Cataloghi\\Caffè\r\n"));
    }

    // On failure readTextFile returns an empty optional and fills the error string when one is
    // given. A folder path fails both readTextFile and readBytes.
    void readFailures()
    {
        TestEnv env;
        QString error;
        QVERIFY(!readTextFile(env.root() + QStringLiteral("/missing.txt"), &error).has_value());
        QVERIFY(!error.isEmpty());
        QVERIFY(!readTextFile(env.root()).has_value());  // a folder
        QVERIFY(!readBytes(env.root()).has_value());
        // An empty file is an empty text, not a failure.
        const QString empty = env.root() + QStringLiteral("/empty.txt");
        putFile(empty, QByteArray());
        const auto read = readTextFile(empty);
        QVERIFY(read.has_value());
        // An empty file reads as valid empty UTF-8, following the empty-input rule of decode.
        QVERIFY(read->text.isEmpty());
    }

    // A missing parent folder and a target that is a folder both fail. The IfChanged variants
    // report failure as WriteResult::Failed instead of a bool.
    void writeFailures()
    {
        TestEnv env;
        QString error;
        // writeTextFile does not create missing folders. The {} passes default WriteOptions, and
        // nullptr skips the lossy output.
        QVERIFY(!writeTextFile(env.root() + QStringLiteral("/no/such/folder/x.txt"),
                               QStringLiteral("x"), {}, nullptr, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!writeBytes(env.root(), QByteArray("x")));  // a folder
        QCOMPARE(writeBytesIfChanged(env.root(), QByteArray("x")), WriteResult::Failed);
        QCOMPARE(writeTextFileIfChanged(env.root() + QStringLiteral("/no/x.txt"),
                                        QStringLiteral("x")),
                 WriteResult::Failed);
    }

    // The second, longer write must replace the content completely. Permissions are narrowed to
    // owner read and write before it, so the later ReadOther check shows the replaced file keeps
    // the old permissions rather than new defaults.
    void writeIsAtomic()
    {
        TestEnv env;
        // The subfolder belongs to this test alone, so the entry count below sees only files that
        // the writes leave behind.
        QDir().mkpath(env.root() + QStringLiteral("/out"));
        const QString path = env.root() + QStringLiteral("/out/f.txt");
        QVERIFY(writeBytes(path, QByteArray("first")));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(writeBytes(path, QByteArray("second, longer")));
        QCOMPARE(fileBytes(path), QByteArray("second, longer"));
        // No temporary file is left behind, and the file keeps its permissions.
        QCOMPARE(QDir(env.root() + QStringLiteral("/out"))
                     .entryList(QDir::Files | QDir::Hidden | QDir::System)
                     .size(),
                 1);
        QVERIFY(!(QFileInfo(path).permissions() & QFile::ReadOther));
        // A failed write leaves the old file untouched: the folder cannot take a new file.
        QVERIFY(!writeBytes(env.root() + QStringLiteral("/out/f.txt/child"), QByteArray("x")));
        // The failed write aimed beneath the existing file, so that file must still hold the last
        // good content.
        QCOMPARE(fileBytes(path), QByteArray("second, longer"));
    }

    // writeTextFileIfChanged encodes the text and compares it with the bytes on disk. It writes
    // only when they differ, returning Written or Unchanged, and an unchanged file keeps its
    // modification time.
    void writeIfChangedKeepsTime()
    {
        TestEnv env;
        const QString path = env.root() + QStringLiteral("/index.htm");
        const QString text = QStringLiteral("<html>città</html>\r\n");
        WriteOptions o;
        o.encoding = Encoding::Windows1252;
        // The path does not exist yet, so the first call reports Written.
        QCOMPARE(writeTextFileIfChanged(path, text, o), WriteResult::Written);  // new file

        // Put the modification time in the past, then write the same text again.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
        {
            // setFileTime needs an open file, hence ReadWrite without writing anything. The scope
            // closes the file before its time is read back.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // The time is read back through QFileInfo instead of being compared with old, so the test
        // does not depend on the file system's time precision.
        const QDateTime before = QFileInfo(path).lastModified();
        QCOMPARE(writeTextFileIfChanged(path, text, o), WriteResult::Unchanged);
        QCOMPARE(QFileInfo(path).lastModified(), before);
        // writeBytesIfChanged compares raw bytes the same way. The bytes from encode with
        // Windows1252 match what the text write stored.
        QCOMPARE(writeBytesIfChanged(path, encode(text, Encoding::Windows1252).bytes),
                 WriteResult::Unchanged);

        // The same text in another encoding is different bytes: written.
        QCOMPARE(writeTextFileIfChanged(path, text), WriteResult::Written);
        // Without options the text is written as UTF-8, so à grows from one byte to two. The file
        // is therefore rewritten, with a newer time.
        QVERIFY(QFileInfo(path).lastModified() > before);
        // The file equals toUtf8() exactly, which also shows that the default write adds no BOM.
        QCOMPARE(fileBytes(path), text.toUtf8());

        // A different text of the same length is written too.
        QCOMPARE(writeTextFileIfChanged(path, QStringLiteral("<html>cittè</html>\r\n")),
                 WriteResult::Written);
        // In UTF-8, è and à are both two bytes, so the file size alone cannot tell the two texts
        // apart; the comparison must look at the bytes.
        QCOMPARE(readTextFile(path)->text, QStringLiteral("<html>cittè</html>\r\n"));
    }

    // ---- line ends ------------------------------------------------------------------------------

    void splitLinesTable_data()
    {
        // CRLF, a lone LF and a lone CR each end a line. A final line end does not add an empty
        // line after it, while a line end with nothing before it yields "". A CR followed by CRLF,
        // or an LF followed by a CR, counts as two ends.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one line no end") << "a" << QStringList{"a"};
        QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("crlf no final") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lf") << "a\nb\n" << QStringList{"a", "b"};
        QTest::newRow("lone cr") << "a\rb\r" << QStringList{"a", "b"};
        QTest::newRow("mixed") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
        // A single CRLF gives one empty line, not zero and not two.
        QTest::newRow("only crlf") << "\r\n" << QStringList{""};
        QTest::newRow("empty lines") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("cr then crlf") << "a\r\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("lf then cr") << "a\n\rb" << QStringList{"a", "", "b"};
        // Blank lines between entries are kept as empty strings, and the final CRLF adds no line
        // after the last blank one.
        QTest::newRow("used personal.tag lines")
            << "<<5-x>>\r\n\r\na\r\n\r\nb\r\n\r\n"
            << QStringList{"<<5-x>>", "", "a", "", "b", ""};
    }
    void splitLinesTable()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitLines(text), lines);
    }

    void normaliseLineEnds_data()
    {
        // toCrLf turns every CR, LF and CRLF into CRLF, and toLf turns them into LF. A CRLF
        // already present stays one line end. A CR directly before a CRLF is a line end of its
        // own, so "\r\r\n" becomes two.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("crlf");
        QTest::addColumn<QString>("lf");
        QTest::newRow("lf") << "a\nb\n" << "a\r\nb\r\n" << "a\nb\n";
        QTest::newRow("crlf") << "a\r\nb" << "a\r\nb" << "a\nb";
        QTest::newRow("cr") << "a\rb" << "a\r\nb" << "a\nb";
        QTest::newRow("mixed") << "1\r2\n3\r\n4" << "1\r\n2\r\n3\r\n4" << "1\n2\n3\n4";
        QTest::newRow("double") << "\n\n" << "\r\n\r\n" << "\n\n";
        QTest::newRow("cr cr lf") << "\r\r\n" << "\r\n\r\n" << "\n\n";
        QTest::newRow("none") << "abc" << "abc" << "abc";
        QTest::newRow("empty") << "" << "" << "";
    }
    void normaliseLineEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, crlf);
        QFETCH(QString, lf);
        QCOMPARE(toCrLf(text), crlf);
        QCOMPARE(toLf(text), lf);
        // Converting to LF and then to CRLF must equal toCrLf alone, so the detour through LF
        // loses no line ends.
        QCOMPARE(toCrLf(toLf(text)), crlf);
    }

    void joinLines()
    {
        // joinCrLf puts CRLF between items, and the second argument adds a trailing CRLF. An empty
        // list gives an empty string rather than a lone CRLF.
        QCOMPARE(joinCrLf({"a", "b"}), QStringLiteral("a\r\nb"));
        QCOMPARE(joinCrLf({"a", "b"}, true), QStringLiteral("a\r\nb\r\n"));
        QCOMPARE(joinCrLf({}, true), QString());
    }

    // ---- case-insensitive search and replace ----------------------------------------------------

    void inStrTable_data()
    {
        // inStr uses 1-based positions and returns 0 when nothing is found. An empty s2 returns
        // start while start is at most the length of s1 (start 3 on "abc" gives 3, start 4 gives
        // 0). An empty s1 gives 0, and a start below 1 counts as 1.
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<bool>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("binary found") << 1 << "abcabc" << "bc" << false << 2;
        QTest::newRow("binary from start") << 3 << "abcabc" << "bc" << false << 5;
        QTest::newRow("binary case differs") << 1 << "ABC" << "b" << false << 0;
        QTest::newRow("text case") << 1 << "ABC" << "b" << true << 2;
        // Text mode folds the case of accented letters, so É finds é at position 6. Accents
        // themselves stay distinct: e never matches é.
        QTest::newRow("text accented É/é") << 1 << "Perché" << "É" << true << 6;
        QTest::newRow("binary accented") << 1 << "Perché" << "É" << false << 0;
        QTest::newRow("text accents distinct") << 1 << "Perche" << "é" << true << 0;
        QTest::newRow("text À È Ì") << 1 << "ÀÈÌ" << "èì" << true << 2;
        // Case folding maps one letter to one letter. ß is not expanded to SS, so "SSE" is not
        // found in "Straße".
        QTest::newRow("text ß stays one letter") << 1 << "Straße" << "SSE" << true << 0;
        QTest::newRow("text marker") << 1 << "x<BV_START>y" << "<bv_start>" << true << 2;
        QTest::newRow("text opener") << 1 << "<img src=\"a\">" << "SRC=\"" << true << 6;
        QTest::newRow("empty s2") << 1 << "abc" << "" << false << 1;
        QTest::newRow("empty s2 start 3") << 3 << "abc" << "" << false << 3;
        QTest::newRow("empty s2 beyond") << 4 << "abc" << "" << false << 0;
        QTest::newRow("empty s1") << 1 << "" << "a" << false << 0;
        QTest::newRow("both empty") << 1 << "" << "" << false << 0;
        QTest::newRow("start beyond") << 9 << "abc" << "a" << false << 0;
        QTest::newRow("start below 1") << 0 << "abc" << "a" << false << 1;
        QTest::newRow("not found") << 1 << "abc" << "d" << true << 0;
        // The emoji takes two UTF-16 units, so é sits at position 3. Positions count UTF-16 units,
        // not code points.
        QTest::newRow("after emoji") << 1 << "\U0001F600é" << "É" << true << 3;
    }
    void inStrTable()
    {
        QFETCH(int, start);
        QFETCH(QString, s1);
        QFETCH(QString, s2);
        QFETCH(bool, text);
        QFETCH(int, expected);
        QCOMPARE(inStr(start, s1, s2, text ? Compare::Text : Compare::Binary), expected);
    }

    void indexOfAndEquals()
    {
        // indexOf is 0-based and returns -1 when the needle is absent, unlike inStr. Starting from
        // index 1 skips "Città" at 0 and finds "CITTÀ" at 6. Compare defaults to Text, and an
        // empty needle returns the start.
        QCOMPARE(indexOf(QStringLiteral("Città CITTÀ"), QStringLiteral("cittÀ"), 1), 6);
        QCOMPARE(indexOf(QStringLiteral("abc"), QString(), 2), 2);
        QCOMPARE(indexOf(QStringLiteral("abc"), QStringLiteral("A"), 0, Compare::Binary), -1);
        // equals defaults to a Text comparison, which ignores case even for accented letters.
        // Strings of different lengths, or with a different base letter, are never equal.
        QVERIFY(equals(QStringLiteral("ÀÉÌÒÙÇ"), QStringLiteral("àéìòùç")));
        QVERIFY(!equals(QStringLiteral("ÀÉ"), QStringLiteral("àé"), Compare::Binary));
        QVERIFY(!equals(QStringLiteral("e"), QStringLiteral("é")));
        QVERIFY(!equals(QStringLiteral("ab"), QStringLiteral("abc")));
        QVERIFY(equals(QStringLiteral("RESULTS.HTM"), QStringLiteral("results.htm")));
    }

    void replaceTable_data()
    {
        // replace counts start from 1, and the result begins at start, dropping the head: start 3
        // on "abcabc" gives "caXc", and a start past the end gives "". count limits the
        // replacements, with -1 meaning all and 0 none. Matches do not overlap, and the search
        // resumes after the inserted text, so a replacement that contains the find text is not
        // replaced again.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("binary all") << "abcabc" << "b" << "X" << 1 << -1 << false << "aXcaXc";
        QTest::newRow("binary case") << "aBcabc" << "b" << "X" << 1 << -1 << false << "aBcaXc";
        QTest::newRow("text case") << "aBcabc" << "b" << "X" << 1 << -1 << true << "aXcaXc";
        QTest::newRow("text accented") << "Città CITTÀ città" << "città" << "X" << 1 << -1 << true
                                       << "X X X";
        QTest::newRow("count 1") << "abcabc" << "b" << "X" << 1 << 1 << false << "aXcabc";
        QTest::newRow("count 0") << "abcabc" << "b" << "X" << 1 << 0 << false << "abcabc";
        QTest::newRow("start drops the head") << "abcabc" << "b" << "X" << 3 << -1 << false << "caXc";
        QTest::newRow("start beyond") << "abc" << "b" << "X" << 4 << -1 << false << "";
        // An empty find returns the expression unchanged instead of inserting the replacement
        // between characters.
        QTest::newRow("empty find") << "abc" << "" << "X" << 1 << -1 << false << "abc";
        QTest::newRow("not overlapping") << "aaaa" << "aa" << "b" << 1 << -1 << false << "bb";
        QTest::newRow("replacement contains find") << "ab" << "a" << "aa" << 1 << -1 << false << "aab";
        // In Text mode only the matched span is replaced; the rest keeps its own case, so
        // "</Title>" stays as written.
        QTest::newRow("longer replacement keeps original case elsewhere")
            << "<TITLE>T</Title>" << "<title>" << "<title>X" << 1 << -1 << true << "<title>XT</Title>";
        QTest::newRow("empty expression") << "" << "a" << "b" << 1 << -1 << true << "";
    }
    void replaceTable()
    {
        QFETCH(QString, expression);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(bool, text);
        QFETCH(QString, expected);
        QCOMPARE(replace(expression, find, replacement, start, count,
                         text ? Compare::Text : Compare::Binary),
                 expected);
    }

    void replaceTextHelper()
    {
        // replaceText replaces every match with Text comparison, so the upper-case SRC=" match
        // gets the lower-case replacement too.
        QCOMPARE(replaceText(QStringLiteral("SRC=\"a\" src=\"b\""), QStringLiteral("src=\""),
                             QStringLiteral("src=\"x/")),
                 QStringLiteral("src=\"x/a\" src=\"x/b\""));
    }
};

// QTEST_GUILESS_MAIN provides main() with a QCoreApplication, which is enough because no widgets
// are used. The moc include compiles the Q_OBJECT code declared in this file.
QTEST_GUILESS_MAIN(TextTest)
#include "text_test.moc"
