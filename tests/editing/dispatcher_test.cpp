/*
 * Checks how EseguiComando dispatches numeric command codes, and what commandAvailability reports
 * for them under each selection. Services such as the picture chooser, variant editor, search
 * window, build and update are off unless a test inserts them into port.services. Those tests
 * queue the port's answers, then compare the port's recorded calls and the rows written. Every
 * command first asks the port to flush pending edits; when that fails, the command stops. A fresh
 * shop is built for each test in init and dropped in cleanup.
 */
#include "editing/Commands.h"
#include "editing/EseguiComando.h"
#include "editing/Pictures.h"
#include "platform/sys/Settings.h"
#include "store/Languages.h"

#include "editing/EditingFixture.h"

#include <QtTest>

#include <memory>

using namespace orv::editing;
using orv::sys::Messaggi;

class DispatcherTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EditingFixture> f;

    // Reads one column of an article; the column name goes into the SQL text, so it must be a
    // literal column from these tests.
    QVariant article(const QString& column, qint64 id)
    {
        return f->db().scalar(QStringLiteral("SELECT %1 FROM articoli WHERE ID=?").arg(column),
                              {id});
    }

private slots:
    void init()
    {
        f = std::make_unique<EditingFixture>();
        f->buildShop();
    }
    void cleanup() { f.reset(); }

    void meaninglessCodesDoNothing_data()
    {
        QTest::addColumn<int>("code");
        // Codes with no command attached, including negatives and the qint16 minimum.
        for (int code : {35, 42, 49, 52, 100, -1, -32768})
            QTest::addRow("%d", code) << code;
    }
    void meaninglessCodesDoNothing()
    {
        QFETCH(int, code);
        f->select(f->B, f->Q);
        f->port.calls.clear();
        const QString before = f->dump();
        EseguiComando(qint16(code));
        QCOMPARE(f->dump(), before);
        QVERIFY(f->ui().shown().isEmpty());
        // Not even the flush of pending edits is called for an unknown code.
        QVERIFY(f->port.calls.isEmpty());
        QCOMPARE(commandAvailability(code), Availability::Unknown);
    }

    void availabilityFollowsTheSelection()
    {
        // Root: no department or article command; the sub-department always.
        QCOMPARE(commandAvailability(20), Availability::Available);
        for (int code : {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17, 10, 18})
            QVERIFY2(commandAvailability(code) == Availability::Disabled,
                     qPrintable(QString::number(code)));
        QCOMPARE(commandAvailability(6), Availability::Disabled);   // nothing copied yet
        QCOMPARE(commandAvailability(7), Availability::Available);  // departments have parents
        // Windows and subsystems the quiet port does not provide.
        for (int code : {9, 19, 21, 23, 25, 26, 29, 30, 31, 32, 34, 50, 51})
            QVERIFY2(commandAvailability(code) == Availability::Unavailable,
                     qPrintable(QString::number(code)));

        // With an article selected, all department and article commands become available.
        f->select(f->B, f->P);
        for (int code : {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17})
            QVERIFY2(commandAvailable(code), qPrintable(QString::number(code)));
        // Code 10 stays disabled while the article has no stored picture.
        QCOMPARE(commandAvailability(10), Availability::Disabled);  // no picture stored
        QVERIFY(f->port.keys.value("- articolo"));
        QVERIFY(!f->port.keys.value("- immagine0"));

        // Selecting a department alone leaves no current article, so article deletion (code 4) is
        // disabled while inserting one (code 3) is not.
        f->select(f->A);  // no articles
        QCOMPARE(commandAvailability(4), Availability::Disabled);
        QVERIFY(commandAvailable(3));
        QVERIFY(!f->port.keys.value("- articolo"));
        QVERIFY(f->port.keys.value("+ articolo dopo"));
    }

    void unavailableServiceSaysSo()
    {
        f->select(f->B, f->P);
        // Without the PictureChooser service, code 9 shows a notice and makes no port action.
        EseguiComando(9);
        QCOMPARE(f->ui().shown().size(), 1);
        QCOMPARE(f->ui().last().text,
                 QStringLiteral("Questa funzione non è ancora disponibile in questa versione."));
        QVERIFY(f->port.actions().isEmpty());
    }

    void pictureChosenStoredAndCleared()
    {
        f->port.services.insert(Service::PictureChooser);
        f->select(f->B, f->P);
        // The queued answer is consumed by the next chooser call; with the queue empty, the
        // chooser acts as cancelled.
        f->port.pictures << ChosenPicture{"foto.jpg", 120, 80};
        EseguiComando(9);
        // The chooser opens on the current picture, which is empty the first time.
        QCOMPARE(f->port.actions(), QStringList{"choosePicture:"});
        QCOMPARE(article("immagine0", f->P).toString(), QStringLiteral("foto.jpg"));
        QCOMPARE(article("imgX0", f->P).toInt(), 120);
        QCOMPARE(article("imgY0", f->P).toInt(), 80);
        QVERIFY(f->port.keys.value("- immagine0"));

        // The chooser opens on the stored picture; cancelled, nothing changes.
        f->port.calls.clear();
        const QString before = f->dump();
        EseguiComando(9);
        QCOMPARE(f->port.actions(), QStringList{"choosePicture:foto.jpg"});
        QCOMPARE(f->dump(), before);

        EseguiComando(10);
        QCOMPARE(article("immagine0", f->P).toString(), QString());
        // Clearing empties only the name; imgX and imgY keep the old size.
        QCOMPARE(article("imgX0", f->P).toInt(), 120);  // the size stays
        QVERIFY(!f->port.keys.value("- immagine0"));
        QVERIFY(f->ui().shown().isEmpty());
    }

    void pictureOutsideTheWorkFolderIsRefused()
    {
        f->port.services.insert(Service::PictureChooser);
        f->select(f->B, f->P);
        // A name that climbs out of the work folder is refused with a warning and no write.
        f->port.pictures << ChosenPicture{"../../etc/passwd", 1, 1};
        const QString before = f->dump();
        EseguiComando(9);
        QCOMPARE(f->dump(), before);
        QCOMPARE(f->ui().shown().size(), 1);
        QCOMPARE(f->ui().last().icon, Messaggi::Icon::Warning);
        QCOMPARE(percorsoImmagine("../catalog.mdb"), QString());
        testfiles::writeFile(f->folder + "/work/Foto.JPG", "x");
        // percorsoImmagine finds the file despite the different letter case, and returns the path
        // as it is on disk.
        QCOMPARE(percorsoImmagine("foto.jpg"), f->folder + "/work/Foto.JPG");
    }

    void picturesOfEachRecord_data()
    {
        QTest::addColumn<int>("setCode");
        QTest::addColumn<int>("clearCode");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("article 1") << 23 << 22 << "articoli" << "1";
        QTest::newRow("article 2") << 26 << 27 << "articoli" << "2";
        QTest::newRow("department") << 19 << 18 << "categorie" << "0";
        QTest::newRow("button") << 25 << 24 << "categorie" << "1";
        QTest::newRow("logo") << 29 << 28 << "generale" << "0";
        QTest::newRow("small logo") << 32 << 33 << "generale" << "1";
    }
    void picturesOfEachRecord()
    {
        QFETCH(int, setCode);
        QFETCH(int, clearCode);
        QFETCH(QString, table);
        QFETCH(QString, column);
        f->port.services.insert(Service::PictureChooser);
        if (table != "generale")
            f->select(f->B, f->P);
        f->port.pictures << ChosenPicture{"p.gif", 7, 9};
        EseguiComando(qint16(setCode));
        // articoli IDs are numeric and categorie IDs are strings, hence the quotes; generale is
        // read with no filter.
        const QString where = table == "articoli"    ? QStringLiteral(" WHERE ID=%1").arg(f->P)
                              : table == "categorie" ? QStringLiteral(" WHERE ID='%1'").arg(f->B)
                                                     : QString();
        auto value = [&](const QString& c) {
            // The column number is appended to the base name, e.g. "immagine" + "1" reads
            // immagine1.
            return f->db().scalar("SELECT " + c + column + " FROM " + table + where).toString();
        };
        QCOMPARE(value("immagine"), QStringLiteral("p.gif"));
        QCOMPARE(value("imgX"), QStringLiteral("7"));
        QCOMPARE(value("imgY"), QStringLiteral("9"));
        EseguiComando(qint16(clearCode));
        QCOMPARE(value("immagine"), QString());
        // As with code 10, clearing keeps the stored size.
        QCOMPARE(value("imgY"), QStringLiteral("9"));
    }

    // The button picture has a copy per language: language 2 keeps language 1's as it was.
    void buttonPictureOfTheEditingLanguage()
    {
        f->port.services.insert(Service::PictureChooser);
        f->select(f->B);
        f->port.pictures << ChosenPicture{"uno.gif", 10, 11};
        // Language 1 writes the base columns; after CambiaLingua(2) the same code writes the _l2
        // copies.
        EseguiComando(25);
        orv::store::CambiaLingua(2);
        f->select(f->B);
        f->port.pictures << ChosenPicture{"due.gif", 20, 21};
        EseguiComando(25);
        QCOMPARE(f->port.calls.filter("choosePicture"),
                 (QStringList{"choosePicture:", "choosePicture:"}));
        const auto r = f->db().query("SELECT immagine1, imgX1, immagine1_l2, imgX1_l2, imgY1_l2 "
                                     "FROM categorie WHERE ID=?", {f->B});
        QCOMPARE(r.rows[0][0].toString(), QStringLiteral("uno.gif"));
        QCOMPARE(r.rows[0][1].toInt(), 10);
        QCOMPARE(r.rows[0][2].toString(), QStringLiteral("due.gif"));
        QCOMPARE(r.rows[0][3].toInt(), 20);
        QCOMPARE(r.rows[0][4].toInt(), 21);
    }

    // Each picture command tells the chooser which picture it is for: the article's small
    // picture and the department's button are the small ones.
    void chooserToldWhichPicture_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<PictureSize>("size");
        QTest::newRow("article picture 1") << 9 << PictureSize::Large;
        QTest::newRow("article picture 2") << 23 << PictureSize::Large;
        QTest::newRow("article small picture") << 26 << PictureSize::Small;
        QTest::newRow("department picture") << 19 << PictureSize::Large;
        QTest::newRow("department button") << 25 << PictureSize::Small;
        QTest::newRow("logo") << 29 << PictureSize::Large;
        QTest::newRow("small logo") << 32 << PictureSize::Small;
    }
    void chooserToldWhichPicture()
    {
        QFETCH(int, code);
        QFETCH(PictureSize, size);
        f->port.services.insert(Service::PictureChooser);
        f->select(f->B, f->P);
        // No picture is queued, so the chooser is cancelled; only the size it was opened with is
        // checked.
        EseguiComando(qint16(code));
        QCOMPARE(f->port.calls.filter("choosePicture").size(), 1);
        QCOMPARE(f->port.pictureSizes, QList<PictureSize>{size});
    }

    void variantSetChosen()
    {
        f->port.services.insert(Service::VariantEditor);
        f->select(f->B, f->Q);
        // The chosen entry's leading number, 5, is what ends up in opzione2.
        f->port.variantAnswers << std::optional<QString>("5 (rosso)");
        EseguiComando(31);
        QCOMPARE(f->port.actions(), (QStringList{"editVariantSets:1", "showVariantNames"}));
        QCOMPARE(article("opzione2", f->Q).toInt(), 5);

        // Cancelled: unchanged.
        f->port.calls.clear();
        // No answer is queued this time, so the editor is cancelled and opzione3 keeps its value
        // 1.
        EseguiComando(34);
        QCOMPARE(f->port.actions(), (QStringList{"editVariantSets:1", "showVariantNames"}));
        QCOMPARE(article("opzione3", f->Q).toInt(), 1);
    }

    void treeExpandCollapseAndSearch()
    {
        // Codes 7 and 8 need no service; code 21 does.
        EseguiComando(7);
        EseguiComando(8);
        f->port.services.insert(Service::SearchWindow);
        EseguiComando(21);
        QCOMPARE(f->port.actions(), (QStringList{"expandAll", "collapseAll", "showSearchWindow"}));
    }

    void buildWithAPageModel()
    {
        f->port.services.insert(Service::Build);
        EseguiComando(50);
        QCOMPARE(f->port.calls, (QStringList{"flushPendingEdits", "runBuild"}));
        // The model page exists, so the template chooser is never opened.
        QCOMPARE(f->store.window.chooserCurrents, QStringList{});
    }

    // A field that refuses its value stops the build before anything is built, and the upload
    // before its notice.
    void aRefusedFieldStopsTheBuild_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("build") << 50;
        QTest::newRow("upload") << 51;
    }
    void aRefusedFieldStopsTheBuild()
    {
        QFETCH(int, code);
        f->port.services.insert(Service::Build);
        f->port.services.insert(Service::Update);
        // With the flush refused, no build or update call follows it.
        f->port.flushSucceeds = false;
        EseguiComando(qint16(code));
        QCOMPARE(f->port.calls, QStringList{"flushPendingEdits"});
    }

    void buildWithoutAPageModelAsksForATemplate()
    {
        f->port.services.insert(Service::Build);
        // modello1.htm, the shop's template page, is removed and another template folder is
        // offered.
        QFile::remove(QDir(f->store.home()).filePath("template/T1/modello1.htm"));
        testfiles::writeFile(QDir(f->store.home()).filePath("template/T2/modello2.htm"), "x");
        // Chooser cancelled, notice: Cancel ends without a build.
        f->store.window.answerTemplate("");
        f->ui().cancel();
        EseguiComando(50);
        QCOMPARE(f->port.actions(), QStringList{});
        QCOMPARE(f->ui().last().text,
                 QStringLiteral("Per costruire il catalogo è necessario scegliere un template"));
        QCOMPARE(f->ui().last().kind, ScriptedMessaggi::Kind::OkCancel);
        // Cancelled, OK on the notice opens the chooser again; a choice builds.
        f->store.window.answerTemplate("").answerTemplate("T2");
        f->ui().ok();
        EseguiComando(50);
        QCOMPARE(f->port.actions(), QStringList{"runBuild"});
        QCOMPARE(f->store.window.chooserCurrents.size(), 3);
        // The chosen folder is stored with a backslash separator.
        QCOMPARE(f->state().CartellaTemplate, QStringLiteral("template\\T2"));
    }

    // The update starts at once: its notice to build first is its own, shown only when the
    // catalogue changed since its last build, whatever an earlier reminder's "never again" left.
    void update_data()
    {
        QTest::addColumn<QString>("noShow");
        QTest::newRow("reminder off before") << "1";
        QTest::newRow("no setting") << "";
        QTest::newRow("reminder on before") << "0";
    }
    void update()
    {
        QFETCH(QString, noShow);
        f->port.services.insert(Service::Update);
        // An empty row leaves the setting unsaved; whatever was saved, the update still starts
        // with no notice here.
        if (!noShow.isEmpty())
            orv::sys::saveSetting("Brenvalo", "AppIni", "NoShow", noShow);
        EseguiComando(51);
        QCOMPARE(f->port.actions(), QStringList{"runUpdate"});
    }

    // An edit pending in a cursor is saved before the command changes rows.
    void pendingEditSavedFirst()
    {
        f->select(f->B, f->Q);
        // The cursor is edited but not saved, so only the flush that code 3 performs can write Q2.
        f->state().dataArticoli->edit();
        f->state().dataArticoli->setValue("titolo", "Q2");
        EseguiComando(3);
        QCOMPARE(article("titolo", f->Q).toString(), QStringLiteral("Q2"));
        // The insert uses the saved title and places X after Q2.
        QCOMPARE(f->articles(f->B), (QStringList{"P", "Q2", "X", "R"}));
        QCOMPARE(f->port.calls.first(), QStringLiteral("flushPendingEdits"));
    }

    // A field that cannot be saved stops the command: nothing changes under what was typed.
    void unsavedFieldStopsTheCommand()
    {
        f->select(f->B, f->Q);
        f->port.flushSucceeds = false;
        // Both commands stop after their own flush, so each records one call and the rows stay as
        // built.
        EseguiComando(3);
        EseguiComando(4);
        QCOMPARE(f->articles(f->B), (QStringList{"P", "Q", "R"}));
        QCOMPARE(f->port.calls, QStringList({"flushPendingEdits", "flushPendingEdits"}));
    }
};

QTEST_GUILESS_MAIN(DispatcherTest)
#include "dispatcher_test.moc"
