// The program on a disk that fills up: the first start and a value typed in the catalogue window
// are told in Italian, naming the full disk, and the catalogue stays whole.
#include <QtTest>

#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"
#include "support/FirstStart.h"
#include "support/SmallDisk.h"
#include "ui/StartUp.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

namespace {

// The engine's and the system's own words, which never reach the person.
const char* const kEnglish[] = {"database or disk is full", "No space left", "attempt to write",
                                "disk I/O error", "unable to open"};

void verifyItalian(const QStringList& texts)
{
    for (const QString& text : texts)
        for (const char* english : kEnglish)
            QVERIFY2(!text.contains(QLatin1String(english)), qPrintable(text));
}

}  // namespace

class FullDiskWindowTest : public QObject {
    Q_OBJECT
private slots:
    // A disk too small for the program folder's empty catalogue, or for the demo shop: the start
    // says what cannot be prepared and that the disk is full.
    void firstStart_data()
    {
        QTest::addColumn<qint64>("size");  // of the whole disk
        QTest::newRow("no room for the empty catalogue") << qint64(256 * 1024);
        QTest::newRow("no room for the demo shop") << qint64(1200 * 1024);
    }
    void firstStart()
    {
        QFETCH(qint64, size);
        SmallDisk disk(size);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        TestEnv env;
        ScriptedMessaggi messaggi;
        preparaCartellaProgramma(messaggi, QStringLiteral(ORV_SOURCE_DATA_DIR));
        const QStringList texts = messaggi.texts();
        QVERIFY(!texts.isEmpty());
        verifyItalian(texts);
        QVERIFY2(texts.join('\n').contains("Spazio esaurito sul disco")
                     || texts.join('\n').contains("spazio esaurito sul disco"),
                 qPrintable(texts.join('\n')));
    }

    // A description pasted while the disk is full is not stored and the message names the full
    // disk; pasted again once there is room, it is.
    void pastedTextOnAFullDisk()
    {
        SmallDisk disk(32 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.skipReason()));
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        const QString id = orv::store::catalogState().dataArticoli->value("ID").toString();
        const QString query = "SELECT IFNULL(descrizione, '') FROM articoli WHERE ID=" + id;
        const QString before = app.stored(query).toString();
        auto* field = w.findChild<QPlainTextEdit*>("txtArticoli(3)");
        QVERIFY(field);
        // More than the pages the catalogue has spare: the engine needs new room for it.
        const QString text = QString("Descrizione lunga. ").repeated(20000);
        const auto pasteAndLeave = [&] {
            field->setFocus();
            field->selectAll();
            QApplication::clipboard()->setText(text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Tab);
        };

        QVERIFY(disk.fill());
        app.messaggi.clear();
        pasteAndLeave();
        // The box opens once the leaving key's event is done.
        QTRY_VERIFY_WITH_TIMEOUT(!app.messaggi.shown().isEmpty(), 20000);
        QCOMPARE(app.messaggi.shown().first().text,
                 QStringLiteral("Non è stato possibile salvare le modifiche.\nSpazio esaurito sul disco."));
        verifyItalian(app.messaggi.texts());
        QCOMPARE(app.stored(query).toString(), before);
        QCOMPARE(app.stored("PRAGMA integrity_check").toString(), QStringLiteral("ok"));

        disk.empty();
        app.messaggi.clear();
        pasteAndLeave();
        QCOMPARE(app.messaggi.texts(), QStringList{});
        QCOMPARE(app.stored(query).toString().size(), text.size());
    }
};

QTEST_MAIN(FullDiskWindowTest)
#include "full_disk_window_test.moc"
