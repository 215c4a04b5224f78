// Names of the site's files as a medium takes them: two department pages or two pictures whose
// names differ in letter case alone are refused before anything is written (one would replace the
// other on FAT, exFAT or a Windows server), and a picture whose name the site's medium refuses
// fails the build naming the file and that cause, never a full disk.
#include "BuildFixture.h"
#include "generator/MakePages.h"

#include "generator/SiteSteps.h"
#include "support/FuseDisk.h"
#include "support/TestFiles.h"

#include <sys/statvfs.h>

using namespace orv::generator;

class OutputNamesTest : public QObject {
    Q_OBJECT
private slots:
    void namesDifferingInCaseAreRefused_data()
    {
        QTest::addColumn<QString>("statements");
        QTest::addColumn<QStringList>("pictures");  // files put in the work folder
        QTest::addColumn<QStringList>("named");     // what the refusal must name
        QTest::newRow("department pages")
            << "UPDATE categorie SET pagina = 'Cat001' WHERE ID = 'B'" << QStringList{}
            << QStringList{"'Abbigliamento'", "'Casa'", "'cat001'", "'Cat001'"};
        QTest::newRow("pictures") << QString() << QStringList{"Foto.JPG", "foto.jpg"}
                                  << QStringList{"'Foto.JPG'", "'foto.jpg'"};
    }
    void namesDifferingInCaseAreRefused()
    {
        QFETCH(QString, statements);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, named);
        BuildFixture f;
        if (!statements.isEmpty())
            f.sql(statements);
        for (const QString& name : pictures)
            testfiles::writeFile(f.catalogue + "/work/" + name, name.toUtf8());
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::Refused);
        const QString text = f.ui.texts().join('\n');
        for (const QString& name : named)
            QVERIFY2(text.contains(name), qPrintable(text));
        QVERIFY2(text.contains("differiscono solo per le maiuscole"), qPrintable(text));
        QCOMPARE(QDir(f.site).entryList(QDir::Files), QStringList{});
    }

    // The site on an exFAT stick: a picture named "foto:2.jpg" cannot be copied there. The build
    // fails naming it and the refused name, though the stick is all but full.
    void aPictureNameTheMediumRefuses()
    {
        BuildFixture f;  // the catalogue on the local disk, which takes that name
        FuseDisk disk(FuseDisk::Kind::ExFat, qint64(8) << 20);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString site = disk.path() + "/sito";
        QVERIFY(QDir().mkpath(site));
        f.sql(QStringLiteral("UPDATE generale SET siteonline = '%1'").arg(site));
        orv::generator::acceptOutputFolder(f.catalogue, site);  // as the folder chooser records it
        testfiles::writeFile(f.catalogue + "/work/foto:2.jpg", "jpeg");
        // Less than a megabyte left: room for the pages, little enough to pass for a full disk.
        struct statvfs st {};
        QVERIFY(::statvfs(QFile::encodeName(site).constData(), &st) == 0);
        const qint64 room = qint64(st.f_bavail) * qint64(st.f_frsize);
        QFile filler(disk.path() + "/riempimento");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QVERIFY(filler.write(QByteArray(room - 700 * 1024, 'x')) == room - 700 * 1024);
        filler.close();
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::RuntimeError);
        const QString text = f.ui.texts().join('\n');
        QVERIFY2(text.contains(site + "/foto:2.jpg") && text.contains("non accetta questo nome"),
                 qPrintable(text));
        QVERIFY2(!text.contains("spazio") && !text.contains("progettazione"), qPrintable(text));
        QVERIFY(!QFileInfo::exists(site + "/foto:2.jpg"));
    }
};

QTEST_MAIN(OutputNamesTest)
#include "output_names_test.moc"
