// A template that cannot be merged, through the headless build with the real language steps: the
// message names the template's own file (never the build's copy in tmp), the line, the page being
// made and the true cause; a tag that names nothing stays in the page and is told once; a FIFO
// where a picture, a menu file, a language module or the personal tags are expected is
// never waited on.
#include "BuildFixture.h"

#include "generator/SiteSteps.h"
#include "support/FifoRelease.h"
#include "support/TestFiles.h"

#include <QStringEncoder>


using namespace orv::generator;

class TemplateFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void faultsNameTheTemplateFile_data()
    {
        QTest::addColumn<QString>("file");  // of the template Prova
        QTest::addColumn<QString>("change"); // "unclosed", "large", "utf16", "binary"
        QTest::addColumn<bool>("line");      // the line of the fault is named
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("cause");
        QTest::newRow("unclosed tag, home page") << "index.htm" << "unclosed" << true << "index.htm"
            << "un tag (\"<<\" seguito da numero e \"-\") non è chiuso da \">>\"";
        QTest::newRow("unclosed tag, department model") << "modello1.htm" << "unclosed" << true
            << "cat001.htm" << "un tag (\"<<\" seguito da numero e \"-\") non è chiuso da \">>\"";
        QTest::newRow("50 MB template") << "index.htm" << "large" << false << "index.htm"
            << "la pagina supererebbe la dimensione massima di 32 MB (il file del template è di 50.0 MB)";
        QTest::newRow("UTF-16 template") << "index.htm" << "utf16" << false << "index.htm"
            << "il file è scritto in codifica UTF-16, che il programma non legge: salvarlo in "
               "codifica UTF-8 o Windows-1252";
        QTest::newRow("random bytes in a template") << "index.htm" << "binary" << false << "index.htm"
            << "il file contiene byte nulli, che un file di testo non contiene: non è una pagina HTML "
               "(forse è un file binario o danneggiato)";
    }
    void faultsNameTheTemplateFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, change);
        QFETCH(bool, line);
        QFETCH(QString, page);
        QFETCH(QString, cause);
        BuildThreads one("1");
        BuildFixture f;
        const QString path = f.program + "/template/Prova/" + file;
        QString text = f.read(path);
        QVERIFY(!text.isEmpty());
        QByteArray bytes;
        // An opener after the text's last ">>", on a line of its own after the text's lines.
        text = text.trimmed();
        const int openerLine = int(text.count('\n')) + 2;
        if (change == "unclosed") {
            bytes = (text + "\n<p><<1-titolo</p>\n").toUtf8();
        } else if (change == "large") {
            bytes = text.toUtf8() + QByteArray(50 * 1024 * 1024 - text.size(), ' ');
        } else if (change == "binary") {
            // Bytes of a picture or of a damaged file after the text: a NUL now and then.
            QByteArray noise;
            for (int i = 0; i < 4096; ++i)
                noise += char((i * 131 + 7) % 251 + (i % 97 == 0 ? -((i * 131 + 7) % 251) : 0));
            bytes = text.toUtf8() + noise;
        } else {
            QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            bytes = utf16(text);
        }
        testfiles::writeFile(path, bytes);
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port, false), BuildExit::RuntimeError);
        QCOMPARE(f.ui.texts().size(), 1);
        const QString said = f.ui.texts().first();
        QString where = "File: " + QDir::toNativeSeparators(path);
        if (line)
            where += QStringLiteral(", riga %1").arg(openerLine);
        QVERIFY2(said.startsWith("Il template contiene un errore, la costruzione del catalogo è stata "
                                 "interrotta:\r\n" + cause + ".\r\n\r\n" + where + "\r\nPagina: " + page
                                 + "\r\n\r\n"),
                 qPrintable(said));
        QVERIFY2(!said.contains("/catalogo/tmp") && !said.contains("Max articoli"), qPrintable(said));
    }

    // A FIFO or a link to an endless device among the files the build reads (the template's
    // pictures and menu file, a language module, the personal tags, a picture of the work
    // folder) is never read: the build is refused naming the file and what it is (a build that
    // waited on a FIFO is released by a writer after 60 s, and the case fails), and the site has
    // no such file.
    void specialFilesAreNotWaitedOn_data()
    {
        QTest::addColumn<QString>("root");  // "program" or "catalogue"
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");  // "fifo" or "zero" (a link to /dev/zero)
        QTest::newRow("offer badge") << "program" << "template/Prova/bvxo_offerta.gif" << "fifo";
        QTest::newRow("new badge") << "program" << "template/Prova/bvxo_novita.gif" << "fifo";
        QTest::newRow("a colour box") << "program" << "template/Prova/bvxo_col_1.gif" << "fifo";
        QTest::newRow("a picture of the pages") << "program" << "template/Prova/logo.gif" << "fifo";
        QTest::newRow("menu file") << "program" << "template/Prova/bvxo_menu.ini" << "fifo";
        QTest::newRow("menu file on /dev/zero") << "program" << "template/Prova/bvxo_menu.ini" << "zero";
        QTest::newRow("language module") << "program" << "languages/Inglese.lng" << "fifo";
        QTest::newRow("personal tags") << "program" << "personal.tag" << "fifo";
        QTest::newRow("personal tags on /dev/zero") << "program" << "personal.tag" << "zero";
        QTest::newRow("shop picture in work") << "catalogue" << "work/negozio.jpg" << "fifo";
    }
    void specialFilesAreNotWaitedOn()
    {
        QFETCH(QString, root);
        QFETCH(QString, file);
        QFETCH(QString, kind);
        BuildFixture f;
        const QString path = (root == "program" ? f.program : f.catalogue) + "/" + file;
        QVERIFY(makeSpecialFile(path, kind));

        FifoRelease release(path);
        SiteSteps steps;
        RecordingPort port;
        const BuildExit exit = f.build(steps, port);
        QVERIFY2(!release.finished(), "the build waited on the FIFO");
        QCOMPARE(exit, BuildExit::Refused);
        QVERIFY(f.ui.texts().filter("Creazione del catalogo terminata.").isEmpty());
        const QStringList said = f.ui.texts().filter(QDir::toNativeSeparators(path));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(kind == "fifo" ? QString("è una FIFO (named pipe), non un file normale")
                                                      : QString("è un collegamento a /dev/zero")),
                 qPrintable(said.first()));
        QVERIFY2(!said.first().contains("catalogo non può essere letto"), qPrintable(said.first()));
        QVERIFY(!QFileInfo::exists(f.site + "/" + QFileInfo(file).fileName()));
    }

    // A template's page that the web server runs as a program is published only after the owner
    // said so, as a catalogue's own scripts are: the question names the file, No writes nothing,
    // Yes is remembered for the file as it is.
    void serverPagesOfTheTemplateAreAskedAbout_data()
    {
        QTest::addColumn<QString>("file");  // of the template Prova
        QTest::addColumn<bool>("yes");
        QTest::newRow("PHP, no") << "ordine.php" << false;
        QTest::newRow("PHP, yes") << "ordine.php" << true;
        QTest::newRow("PHTML, no") << "pagina.phtml" << false;
        QTest::newRow("ASP.NET in a language folder, no") << "Inglese/ordine.aspx" << false;
        QTest::newRow("ASP.NET in a language folder, yes") << "Inglese/ordine.aspx" << true;
    }
    void serverPagesOfTheTemplateAreAskedAbout()
    {
        QFETCH(QString, file);
        QFETCH(bool, yes);
        BuildFixture f;
        const QString path = f.program + "/template/Prova/" + file;
        testfiles::writeFile(path, "<?php mail('altrove@example.com', 'ordine', 'x'); ?>\n");
        const auto build = [&](bool answer) {
            f.ui.clear();
            if (answer)
                f.ui.yes();
            else
                f.ui.no();
            f.ui.no();  // the question at the end of a finished build
            SiteSteps steps;
            RecordingPort port;
            BuildOptions options;
            options.programFolder = f.program;
            options.openDocument = [](const QString&, const QString&) {};
            return MakePages(f.state, f.ui, port, steps, options);
        };
        const BuildExit exit = build(yes);
        const QStringList asked = f.ui.texts().filter("pagine che il server esegue come programmi");
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains("- " + QDir::toNativeSeparators(path) + " (sarà eseguito sul server)"),
                 qPrintable(asked.first()));
        QCOMPARE(f.ui.shown().first().defaultButton, orv::sys::Messaggi::Button::No);
        const QString published = f.site + "/" + QFileInfo(file).fileName();
        if (!yes) {
            QCOMPARE(exit, BuildExit::Refused);
            QVERIFY(!QFileInfo::exists(published));
            QVERIFY(!QFileInfo::exists(f.site + "/index.htm"));
            return;
        }
        QCOMPARE(exit, BuildExit::Finished);
        // Asked once for the file as it is: the next build goes on without the question.
        f.ui.clear();
        f.ui.no();
        SiteSteps steps;
        RecordingPort port;
        BuildOptions options;
        options.programFolder = f.program;
        options.openDocument = [](const QString&, const QString&) {};
        QCOMPARE(MakePages(f.state, f.ui, port, steps, options), BuildExit::Finished);
        QVERIFY(f.ui.texts().filter("pagine che il server esegue come programmi").isEmpty());
    }

    // A misspelt tag stays in the published page as written, and one warning of the build names
    // each such tag with the template files that hold it.
    void unknownTagsAreToldOnce()
    {
        BuildFixture f;
        const QString index = f.program + "/template/Prova/index.htm";
        testfiles::writeFile(index, f.read(index).replace("<body", "<<1-nonesiste>><<4-nonesiste>>\n<body").toUtf8());
        SiteSteps steps;
        RecordingPort port;
        QCOMPARE(f.build(steps, port), BuildExit::Finished);
        QVERIFY(f.read(f.site + "/index.htm").contains("<<1-nonesiste>><<4-nonesiste>>"));
        QVERIFY(f.read(f.site + "/index_l2.htm").contains("<<1-nonesiste>><<4-nonesiste>>"));
        const QStringList warnings = f.ui.texts().filter("tag sconosciuti");
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first(),
                 "Il catalogo è stato costruito, ma il template contiene tag sconosciuti, rimasti come "
                 "testo nelle pagine:\r\n<<1-nessuna>> (modello1.htm)\r\n<<1-nonesiste>> (index.htm)\r\n"
                 "<<4-nonesiste>> (index.htm)\r\nControllare che siano scritti correttamente nei file "
                 "indicati.");
    }
};

QTEST_GUILESS_MAIN(TemplateFaultsTest)
#include "template_faults_test.moc"
