// A department tree too deep for its menus: the build weighs the menus and drop-downs every page
// would carry before it starts, and refuses, saying why, a tree whose page cannot be held or whose
// pages cannot fit on the site's disk; nothing is written.
#include "BuildFixture.h"

#include "generator/Menus.h"
#include "generator/SiteSteps.h"
#include "generator/TreeOutput.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <QStorageInfo>

using namespace orv::generator;

namespace {

// A chain of depth departments from the top level down, each the parent of the next.
QString chain(int depth)
{
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO categorie (ID, pagina, genitore, livello, ordinamento, titolo, titolo_l2, "
               "template, maxarticoli) SELECT 'p' || i, 'p' || i, CASE i WHEN 1 THEN '###' ELSE "
               "'p' || (i - 1) END, i, i, 'Livello ' || i, 'Level ' || i, 'modello1', 20 FROM n")
        .arg(depth);
}

// count departments at level 2, all children of one top department.
QString wide(int count)
{
    return QStringLiteral(
               "INSERT INTO categorie (ID, pagina, genitore, livello, ordinamento, titolo, titolo_l2, "
               "template, maxarticoli) VALUES ('top', 'top', '###', 1, 1, 'Tutto', 'All', 'modello1', 20);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO categorie (ID, pagina, genitore, livello, ordinamento, titolo, titolo_l2, "
               "template, maxarticoli) SELECT 'w' || i, 'w' || i, 'top', 2, i, 'Reparto ' || i, "
               "'Department ' || i, 'modello1', 20 FROM n")
        .arg(count);
}

// count departments at the top level.
QString flat(int count)
{
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO categorie (ID, pagina, genitore, livello, ordinamento, titolo, titolo_l2, "
               "template, maxarticoli) SELECT 'f' || i, 'f' || i, '###', 1, i + 10, 'Reparto ' || i, "
               "'Department ' || i, 'modello1', 20 FROM n")
        .arg(count);
}

// The template's menu file with these sections (name -> text).
void writeMenuFile(const BuildFixture& f, const QList<std::pair<QString, QString>>& sections)
{
    QByteArray text;
    for (const auto& [name, body] : sections)
        text += "[" + name.toUtf8() + "]\r\n" + body.toUtf8() + "\r\n";
    testfiles::writeFile(f.program + "/template/Prova/bvxo_menu.ini", text);
}

// The menu shapes the build reads for the fixture's languages.
std::vector<MenuShape> shapesOf(const BuildFixture& f)
{
    std::array<QString, MenuFragments::Count> text;
    const bool read = readMenuFile(f.program + "/template/Prova/bvxo_menu.ini", text);
    return std::vector<MenuShape>(std::size_t(f.state.NumLingue), read ? menuShape(text) : MenuShape());
}

qint64 bytesOf(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

}  // namespace

class TreeOutputTest : public QObject {
    Q_OBJECT
private slots:
    // The estimate follows what a build writes: a tree of 80 levels built, its pages weighed;
    // with the program's own menu entries, and with a template's fragments whose indent is long.
    void estimateFollowsTheOutput_data()
    {
        QTest::addColumn<QString>("tab");  // the template's [tab]; none: no menu file
        QTest::newRow("the program's own entries") << QString();
        QTest::newRow("the template's fragments") << QString("&nbsp;").repeated(40);
    }
    void estimateFollowsTheOutput()
    {
        QFETCH(QString, tab);
        BuildFixture f;
        if (!tab.isNull())
            writeMenuFile(f, {{"top titles", "<b><a href=\"%link\">%title</a></b><br>"},
                              {"titles", "<a href=\"%link\">%title</a><br>"},
                              {"tab", tab}});
        f.sql(chain(80));
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const TreeOutputEstimate e = tab.isNull()
                                         ? estimateTreeOutput(*f.state.dbCatalogo, 1, f.state.NumLingue)
                                         : estimateTreeOutput(*f.state.dbCatalogo, 1, shapesOf(f), true);
        const qint64 written = bytesOf(f.site);
        QVERIFY2(e.total > written / 2 && e.total < written * 2,
                 qPrintable(QStringLiteral("estimate %1, written %2").arg(e.total).arg(written)));
    }

    // The template's menu fragments make the page: a long entry for each of many departments, a
    // long indent down a deep chain. Refused before anything is written, naming the page's size.
    void fragmentsBeyondThePage_data()
    {
        QTest::addColumn<QString>("departments");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("text");
        QTest::newRow("a 50,000-character [titles], 2,000 departments")
            << wide(2000) << "titles" << QString("x").repeated(49994) + "%title";
        QTest::newRow("a 21,000-character [tab], a chain of 150 levels")
            << chain(150) << "tab" << QString("&nbsp;").repeated(3500);
    }
    void fragmentsBeyondThePage()
    {
        QFETCH(QString, departments);
        QFETCH(QString, section);
        QFETCH(QString, text);
        BuildFixture f;
        writeMenuFile(f, {{section, text}});
        f.sql(departments);
        const auto before = BuildFixture::times(f.site);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::Refused);
        QCOMPARE(f.ui.texts().size(), 1);
        QVERIFY2(f.ui.texts().first().startsWith(
                     "Il catalogo non può essere costruito: l'albero dei reparti è troppo profondo o "
                     "troppo ampio. Il menu dei reparti di una pagina supererebbe "),
                 qPrintable(f.ui.texts().first()));
        QCOMPARE(BuildFixture::times(f.site), before);
        QVERIFY(!QFileInfo::exists(f.catalogue + "/tmp/1"));
    }

    // 10,000 departments at one level: every page holds all of them twice, gigabytes in all. The
    // owner is asked before anything is written (or, on a disk without the room, refused), with
    // the size; No writes nothing.
    void aFlatTreeOfGigabytesIsTold()
    {
        BuildFixture f;
        f.sql(flat(10000));
        const TreeOutputEstimate e = estimateTreeOutput(
            *f.state.dbCatalogo, readRunSettings(f.state).livelliAperti, f.state.NumLingue);
        QVERIFY2(e.total > kLargeTreeOutput, qPrintable(QString::number(e.total)));
        const auto before = BuildFixture::times(f.site);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Refused);  // the first question answered No
        QCOMPARE(f.ui.shown().size(), 1);
        const auto& told = f.ui.shown().first();
        // The size told, in MB: at least what the program's own entries make.
        const QRegularExpressionMatch size = QRegularExpression("almeno ([0-9.]+) MB").match(told.text);
        QVERIFY2(size.hasMatch() && told.text.contains(f.site), qPrintable(told.text));
        QVERIFY2(size.captured(1).remove('.').toLongLong() >= e.total / (1024 * 1024), qPrintable(told.text));
        // Which form was told depends on the disk's room at the build's own look, which other
        // processes change at any moment: read it from the message, never from a second look.
        if (!told.text.contains("sono liberi")) {
            QCOMPARE(told.kind, ScriptedMessaggi::Kind::YesNo);
            QCOMPARE(told.defaultButton, orv::sys::Messaggi::Button::No);
            QVERIFY2(told.text.contains("Costruire comunque il catalogo?"), qPrintable(told.text));
        } else {
            QVERIFY2(told.text.contains("sono liberi"), qPrintable(told.text));
        }
        QCOMPARE(BuildFixture::times(f.site), before);
        QVERIFY(!QFileInfo::exists(f.catalogue + "/tmp/1"));
    }

    // A site that fills most of its disk is built again after one price change: the rebuild
    // replaces its pages, so only what it adds beyond them counts against the room left.
    void aRebuildCountsWhatItAdds()
    {
        SmallDisk disk(qint64(360) * 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        BuildFixture f;
        f.sql(chain(160) + ";INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, prezzo, "
                           "offertaprezzo, offerta, novita, opzione1, inelenco, fuoricatalogo) VALUES "
                           "('p80', 1, 'P80', 'Pentola', 'Pot', 30, 0, 0, 0, 1, 1, 0)");
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const TreeOutputEstimate e = estimateTreeOutput(
            *f.state.dbCatalogo, readRunSettings(f.state).livelliAperti, f.state.NumLingue);
        QVERIFY2(e.total > qint64(64) * 1024 * 1024, qPrintable(QString::number(e.total)));
        // Room left for the changed pages, not for the whole site again.
        const qint64 room = QStorageInfo(f.site).bytesAvailable();
        QVERIFY2(room > e.total / 2, qPrintable(QStringLiteral("%1 free, %2 needed").arg(room).arg(e.total)));
        QFile filler(disk.path() + "/riempimento");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QVERIFY(filler.write(QByteArray(room - e.total / 2, 'x')) == room - e.total / 2);
        filler.close();
        const QString page = f.site + "/p80.htm";
        QVERIFY(f.read(page).contains("Pentola"));
        const auto before = BuildFixture::times(f.site);

        f.sql("UPDATE articoli SET prezzo = 31 WHERE codice = 'P80'");
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QVERIFY2(f.ui.texts().filter("occuperebbero").isEmpty(), qPrintable(f.ui.texts().join('\n')));
        QVERIFY(f.read(page).contains("31,00"));
        // Only the changed department's pages were written anew.
        const auto after = BuildFixture::times(f.site);
        QVERIFY(after.value("p80.htm") != before.value("p80.htm"));
        QCOMPARE(after.value("p1.htm"), before.value("p1.htm"));
    }

    // A stored level of any number is weighed as the menus write it: none or below 0 as no
    // indent, infinite or beyond any tree as the largest level (too deep for a page).
    void levelsOfAnyNumber_data()
    {
        QTest::addColumn<double>("livello");
        QTest::addColumn<bool>("fits");
        QTest::newRow("minus infinity") << -qInf() << true;
        QTest::newRow("below the int") << -1e300 << true;
        QTest::newRow("beyond the int") << 1e300 << false;
        QTest::newRow("infinity") << qInf() << false;
    }

    void levelsOfAnyNumber()
    {
        QFETCH(double, livello);
        QFETCH(bool, fits);
        BuildFixture f;
        f.sql("UPDATE categorie SET livello = 0 WHERE ID = 'D'");
        const TreeOutputEstimate level0 = estimateTreeOutput(*f.state.dbCatalogo, 1, f.state.NumLingue);
        f.sql(QStringLiteral("UPDATE categorie SET livello = %1 WHERE ID = 'D'")
                  .arg(std::isinf(livello) ? QString(livello > 0 ? "9e999" : "-9e999")
                                           : QString::number(livello, 'g', 17)));
        QCOMPARE(f.state.dbCatalogo->scalar("SELECT livello FROM categorie WHERE ID = 'D'").toDouble(),
                 livello);
        const TreeOutputEstimate e = estimateTreeOutput(*f.state.dbCatalogo, 1, f.state.NumLingue);
        if (fits)
            QCOMPARE(e.largestPage, level0.largestPage);
        else
            QVERIFY2(e.largestPage > level0.largestPage + 6 * 2 * (kLargestLevel - 1),
                     qPrintable(QString::number(e.largestPage)));
    }

    void tooDeepForAPage()
    {
        BuildFixture f;
        f.sql(chain(2000));
        const auto before = BuildFixture::times(f.site);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::Refused);
        QCOMPARE(f.ui.texts().size(), 1);
        QVERIFY2(f.ui.texts().first().startsWith(
                     "Il catalogo non può essere costruito: l'albero dei reparti è troppo profondo o "
                     "troppo ampio. Il menu dei reparti di una pagina supererebbe "),
                 qPrintable(f.ui.texts().first()));
        QCOMPARE(BuildFixture::times(f.site), before);
        QVERIFY(!QFileInfo::exists(f.catalogue + "/tmp/1"));
    }

    void tooLargeForTheDisk()
    {
        SmallDisk disk(48 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        BuildFixture f;
        f.sql(chain(400));
        const auto before = BuildFixture::times(f.site);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::Refused);
        QCOMPARE(f.ui.texts().size(), 1);
        const QString said = f.ui.texts().first();
        QVERIFY2(said.startsWith("Il catalogo non può essere costruito: i soli menu dei reparti delle "
                                 "pagine occuperebbero almeno "),
                 qPrintable(said));
        QVERIFY2(said.contains("ma sul disco della cartella del sito '" + f.site + "' sono liberi "),
                 qPrintable(said));
        QCOMPARE(BuildFixture::times(f.site), before);
    }
};

QTEST_GUILESS_MAIN(TreeOutputTest)
#include "tree_output_test.moc"
