// A department tree too deep for its menus: the build weighs the menus and drop-downs every page
// would carry before it starts, and refuses, saying why, a tree whose page cannot be held or whose
// pages cannot fit on the site's disk; nothing is written.
#include "BuildFixture.h"

#include "generator/SiteSteps.h"
#include "generator/TreeOutput.h"
#include "support/SmallDisk.h"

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
    // The estimate follows what a build writes: a tree of 80 levels built, its pages weighed.
    void estimateFollowsTheOutput()
    {
        BuildFixture f;
        f.sql(chain(80));
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        const TreeOutputEstimate e =
            estimateTreeOutput(*f.state.dbCatalogo, 1, f.state.NumLingue);
        const qint64 written = bytesOf(f.site);
        QVERIFY2(e.total > written / 2 && e.total < written * 2,
                 qPrintable(QStringLiteral("estimate %1, written %2").arg(e.total).arg(written)));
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
