/*
 * Checks that tag texts load from personal.tag and from language modules into a TagTable, and that
 * they are looked up by name. Data-driven rows write raw bytes into a fresh TestEnv home, load
 * them with CaricaPersonalTags or CaricaLngFile, and compare the table's index string, which
 * numbers entries from 001 followed by each tag. Each row then looks names up with
 * TraduciTagPersonale or TraduciTag, where a missing name comes back as the whole tag. The last
 * tests check the link CreaTagLingua builds to another language's page, with or without a flag
 * picture.
 */
#include "GifFile.h"
#include "generator/LanguageModules.h"
#include "generator/PageValues.h"
#include "generator/TagTexts.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace orv::generator;

namespace {

using testfiles::writeFile;

} // namespace

class TagTextsTest : public QObject {
    Q_OBJECT

private slots:
    // personal.tag as written, then lookups: "name=expected" (a missing tag comes back whole).
    void personalTags_data()
    {
        // Each row holds the raw file bytes, the expected index, and lookups of the form
        // "name=expected", split at the first '='.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QStringList>("lookups");
        QTest::newRow("two tags") << QByteArray("<<5-firma>>\r\nMario\r\n<<5-orari>>\r\n9-18\r\n")
                                  << "001<<5-firma>>002<<5-orari>>"
                                  << QStringList{"firma=Mario", "orari=9-18"};
        // The empty line right after the tag line is not part of the text. Inner empty lines are
        // kept.
        QTest::newRow("empty lines")
            << QByteArray("<<5-x>>\r\n\r\na\r\n\r\nb\r\n\r\n") << "001<<5-x>>"
            << QStringList{"x=a\r\n\r\nb\r\n"};
        // Blanks around a tag line still open an entry. A line holding a tag plus other text is
        // plain text, so the index has one entry.
        QTest::newRow("blanks around the opening line")
            << QByteArray("  <<5-firma>>  \r\n<<5-firma>> x\r\n") << "001<<5-firma>>"
            << QStringList{"firma=<<5-firma>> x"};
        // Both entries are indexed, but the lookup returns the first.
        QTest::newRow("same name twice") << QByteArray("<<5-a>>\r\nuno\r\n<<5-a>>\r\ndue\r\n")
                                         << "001<<5-a>>002<<5-a>>" << QStringList{"a=uno"};
        // Lookup is case-sensitive. The missing name comes back as a tag built from the name as
        // asked.
        QTest::newRow("case counts") << QByteArray("<<5-firma>>\r\nMario\r\n") << "001<<5-firma>>"
                                     << QStringList{"Firma=<<5-Firma>>"};
        // An entry with no text yields an empty string, not its tag.
        QTest::newRow("no text") << QByteArray("<<5-vuoto>>\r\n\r\n\r\n<<5-b>>\r\nB")
                                 << "001<<5-vuoto>>002<<5-b>>" << QStringList{"vuoto=", "b=B"};
        // Tags of groups 4 and 1 are not entries in the personal file, so they stay in the text of
        // entry "a".
        QTest::newRow("tags of other groups are text")
            << QByteArray("<<5-a>>\r\n<<4-x>>\r\n<<1-y>>") << "001<<5-a>>"
            << QStringList{"a=<<4-x>>\r\n<<1-y>>"};
        // Lone line feeds become CR LF between lines, and the final break is dropped.
        QTest::newRow("line feeds only") << QByteArray("<<5-a>>\nuno\ndue\n") << "001<<5-a>>"
                                         << QStringList{"a=uno\r\ndue"};
        QTest::newRow("carriage returns only") << QByteArray("<<5-a>>\runo\r") << "001<<5-a>>"
                                               << QStringList{"a=uno"};
        // Lines before the first tag belong to no entry and are ignored.
        QTest::newRow("text before the first tag") << QByteArray("prima\r\n<<5-a>>\r\nA")
                                                   << "001<<5-a>>" << QStringList{"a=A"};
    }
    void personalTags()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, index);
        QFETCH(QStringList, lookups);
        TestEnv env;
        writeFile(env.home() + "/personal.tag", file);
        TagTable personal;
        CaricaPersonalTags(personal, env.home());
        QCOMPARE(personal.index(), index);
        for (const QString& l : lookups) {
            const qsizetype eq = l.indexOf(u'=');
            const QString name = l.left(eq), expected = l.mid(eq + 1);
            QCOMPARE(TraduciTagPersonale(personal, name), expected);
        }
    }

    // The file is named in upper case yet still loaded. Names may hold blanks, and entries are
    // numbered from 1.
    void personalTagNames()
    {
        TestEnv env;
        writeFile(env.home() + "/PERSONAL.TAG", "  <<5-firma>>\r\nx\r\n<<5-a b>>\r\n");
        TagTable personal;
        CaricaPersonalTags(personal, env.home());
        QCOMPARE(personal.count(), 2);
        QCOMPARE(personal.name(1), QStringLiteral("firma"));
        QCOMPARE(personal.name(2), QStringLiteral("a b"));
        QCOMPARE(personal.text(1), QStringLiteral("x"));
    }

    // An entry made before loading is gone when no personal.tag exists, and the index becomes
    // empty.
    void noPersonalTagFile()
    {
        TestEnv env;
        TagTable personal;
        personal.openEntry("<<5-old>>");
        CaricaPersonalTags(personal, env.home());
        QVERIFY(personal.isEmpty());
        QCOMPARE(personal.index(), QString());
        QCOMPARE(TraduciTagPersonale(personal, "old"), QStringLiteral("<<5-old>>"));
    }

    void traduciTag()
    {
        TagTable lingua;
        // An empty table answers with the group-4 tag built from the name. The full tag is also
        // accepted as a name.
        QCOMPARE(TraduciTag(lingua, "totale"), QStringLiteral("<<4-totale>>"));
        lingua.openEntry("<<4-totale>>");
        lingua.addLine("Totale");
        QCOMPARE(TraduciTag(lingua, "totale"), QStringLiteral("Totale"));
        QCOMPARE(TraduciTag(lingua, "<<4-totale>>"), QStringLiteral("Totale"));
        QCOMPARE(TraduciTag(lingua, "carrello"), QStringLiteral("<<4-carrello>>"));
    }

    // 1200 entries cross 999. Lookups still work beyond that number, while the index starts with
    // three-digit numbers.
    void beyondNineHundredNinetyNineEntries()
    {
        TagTable t;
        for (int i = 1; i <= 1200; ++i) {
            t.openEntry(QStringLiteral("<<4-t%1>>").arg(i));
            t.addLine(QString::number(i));
        }
        QCOMPARE(TraduciTag(t, "t999"), QStringLiteral("999"));
        QCOMPARE(TraduciTag(t, "t1000"), QStringLiteral("1000"));
        QCOMPARE(TraduciTag(t, "t1200"), QStringLiteral("1200"));
        QVERIFY(t.index().startsWith("001<<4-t1>>002<<4-t2>>"));
    }

    void languageModule_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QStringList>("lookups");
        QTest::newRow("entries") << QByteArray("<<4-totale>>\r\nTotale\r\n<<4-carrello>>\r\nCarrello\r\n")
                                 << "001<<4-totale>>002<<4-carrello>>"
                                 << QStringList{"totale=Totale", "carrello=Carrello"};
        QTest::newRow("text before the first entry")
            << QByteArray("intro\r\n<<4-a>>\r\nA\r\n") << "001<<4-a>>" << QStringList{"a=A"};
        // An empty line before "uno" and lines starting with '/' or '[' are dropped. A blank-only
        // line and "  /due", whose slash is not first, are kept.
        QTest::newRow("comments, sections and empty lines")
            << QByteArray("<<4-a>>\r\n/ nota\r\n[sezione]\r\n\r\nuno\r\n  \r\n  /due\r\n")
            << "001<<4-a>>" << QStringList{"a=uno\r\n  \r\n  /due"};
        QTest::newRow("blanks around the entry line")
            << QByteArray("  <<4-a>>  \r\nx\r\n<<4-a>> y\r\n") << "001<<4-a>>"
            << QStringList{"a=x\r\n<<4-a>> y"};
        // "Partiva IVA" becomes "Partita IVA" in that exact case. The lower-case form is left
        // alone.
        QTest::newRow("Partita IVA") << QByteArray("<<4-p>>\r\nPartiva IVA 1\r\npartiva iva 2\r\n")
                                     << "001<<4-p>>"
                                     << QStringList{"p=Partita IVA 1\r\npartiva iva 2"};
        QTest::newRow("same name twice") << QByteArray("<<4-a>>\r\n1\r\n<<4-a>>\r\n2\r\n")
                                         << "001<<4-a>>002<<4-a>>" << QStringList{"a=1"};
        // "c" is absent, so it comes back as its tag.
        QTest::newRow("no text") << QByteArray("<<4-a>>\r\n<<4-b>>\r\nB") << "001<<4-a>>002<<4-b>>"
                                 << QStringList{"a=", "b=B", "c=<<4-c>>"};
        QTest::newRow("carriage returns only") << QByteArray("<<4-a>>\rA\r<<4-b>>\rB")
                                               << "001<<4-a>>002<<4-b>>"
                                               << QStringList{"a=A", "b=B"};
        QTest::newRow("line feeds only") << QByteArray("<<4-a>>\nA\n") << "001<<4-a>>"
                                         << QStringList{"a=A"};
        // Byte 0xE0 is read as Windows-1252 'à'.
        QTest::newRow("Windows-1252") << QByteArray("<<4-a>>\r\nCitt\xE0\r\n") << "001<<4-a>>"
                                      << QStringList{"a=Città"};
    }
    void languageModule()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, index);
        QFETCH(QStringList, lookups);
        TestEnv env;
        writeFile(env.home() + "/languages/Italiano.lng", file);
        TagTable lingua;
        // The module is found by name inside the given folder, and the call returns whether it
        // loaded.
        QVERIFY(CaricaLngFile(lingua, env.home() + "/languages", "Italiano"));
        QCOMPARE(lingua.index(), index);
        for (const QString& l : lookups) {
            const qsizetype eq = l.indexOf(u'=');
            QCOMPARE(TraduciTag(lingua, l.left(eq)), l.mid(eq + 1));
        }
    }

    void languageModuleName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("exact") << "Italiano" << true;
        // A name differing only in case still loads. A path, an empty name and a missing file do
        // not.
        QTest::newRow("other case") << "italiano" << true;
        QTest::newRow("missing") << "Inglese" << false;
        QTest::newRow("path") << "../languages/Italiano" << false;
        QTest::newRow("empty") << "" << false;
    }
    void languageModuleName()
    {
        QFETCH(QString, name);
        QFETCH(bool, loaded);
        TestEnv env;
        writeFile(env.home() + "/languages/Italiano.lng", "<<4-a>>\r\nA\r\n");
        // A module with different text sits outside the languages folder. If a path escaped the
        // folder, the lookup would give "fuori".
        writeFile(env.home() + "/Italiano.lng", "<<4-a>>\r\nfuori\r\n");
        TagTable lingua;
        lingua.openEntry("<<4-old>>");
        QCOMPARE(CaricaLngFile(lingua, env.home() + "/languages", name), loaded);
        QCOMPARE(TraduciTag(lingua, "a"), loaded ? QStringLiteral("A") : QStringLiteral("<<4-a>>"));
        QCOMPARE(TraduciTag(lingua, "old"), QStringLiteral("<<4-old>>"));
    }

    void creaTagLingua_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("target");
        // The page's "_lN" suffix is replaced by the target language's. Language 1 has no suffix,
        // as the last two rows show.
        QTest::newRow("sub-page to language 2") << "cat001_p2_l3.htm" << 2 << "cat001_p2_l2.htm";
        QTest::newRow("home to language 1") << "index.htm" << 1 << "index.htm";
        QTest::newRow("home to language 4") << "index.htm" << 4 << "index_l4.htm";
        QTest::newRow("back to language 1") << "cat001_l2.htm" << 1 << "cat001.htm";
    }
    void creaTagLingua()
    {
        QFETCH(QString, page);
        QFETCH(int, language);
        QFETCH(QString, target);
        TestEnv env;
        // The languages folder holds no picture, so the link shows the language name.
        QDir().mkpath(env.home() + "/languages");
        PictureSizes sizes;
        QCOMPARE(CreaTagLingua(page, language, "English", env.home() + "/languages", sizes),
                 "<a href=\"" + target + "\">English</a>");
    }

    void creaTagLinguaWithFlag()
    {
        TestEnv env;
        QDir().mkpath(env.home() + "/languages");
        // The lower-case "english.gif" serves "English". The link uses the "bvxo_" name and the 24
        // by 16 size read from the picture.
        QVERIFY(writeGif(env.home() + "/languages/english.gif", 24, 16));
        writeFile(env.home() + "/languages/Rotto.gif", "not a picture");
        PictureSizes sizes;
        QCOMPARE(CreaTagLingua("index.htm", 2, "English", env.home() + "/languages", sizes),
                 QStringLiteral("<a href=\"index_l2.htm\"><img src=\"bvxo_English.gif\" "
                                "height=\"16\" width=\"24\" border=\"0\"></a>"));
        // A file that is not a GIF falls back to a text link.
        QCOMPARE(CreaTagLingua("index.htm", 3, "Rotto", env.home() + "/languages", sizes),
                 QStringLiteral("<a href=\"index_l3.htm\">Rotto</a>"));
    }
};

QTEST_GUILESS_MAIN(TagTextsTest)
#include "tag_texts_test.moc"
