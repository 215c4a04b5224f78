// A write that fails anywhere inside a multi-step operation leaves the catalogue exactly as it
// was, the database sound and the cursors where they stood; the person is told.
#include "editing/Clipboard.h"
#include "editing/EseguiComando.h"

#include "editing/EditingFixture.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace orv::editing;

// Each data row names one multi-step operation. The operation is run again and again, and each
// attempt makes a different write fail, until one attempt gets through. After every failed attempt
// the test checks that nothing the person could see or the database holds has changed.
class FailuresTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EditingFixture> f;

private slots:
    // A fresh fixture for every data row keeps writes from one operation out of the next row's
    // catalogue.
    void init()
    {
        f = std::make_unique<EditingFixture>();
        f->buildShop();
    }
    void cleanup() { f.reset(); }

    // Each row's name is also the key that picks the prepare and run pair in
    // everyWriteOfAnOperation, so the strings here and there must match exactly.
    void everyWriteOfAnOperation_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char* op : {"delete department with articles", "insert renumbering followers",
                               "insert department before", "new sub-department", "move department",
                               "drop department", "copy department with articles",
                               "paste department with articles", "paste articles",
                               "delete article"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void everyWriteOfAnOperation()
    {
        QFETCH(QString, operation);
        // Set-up through the program, then the operation run with the write limit raised one by
        // one until it gets through.
        std::function<void()> prepare = [] {};
        std::function<void()> run = [] {};
        if (operation == "delete department with articles") {
            // The lambdas capture by reference and reach the fixture through this. prepare runs
            // before every attempt, so each attempt starts from the same selection.
            prepare = [&] { f->select(f->B); };
            // The answer Yes is queued before the command, for the confirmation question it asks.
            run = [&] { f->ui().yes(); EseguiComando(13); };
        } else if (operation == "insert renumbering followers") {
            // Two inserts after P make P, X, X, Q... with collisions on the second.
            f->select(f->B, f->P);
            // This first insert runs once, with no write limit, so the numbering is already
            // crowded when the attempts start and the attempted insert must renumber.
            EseguiComando(3);
            prepare = [&] { f->select(f->B, f->P); };
            run = [&] { EseguiComando(3); };
        } else if (operation == "insert department before") {
            prepare = [&] { f->select(f->B); };
            run = [&] { EseguiComando(15); };
        } else if (operation == "new sub-department") {
            prepare = [&] { f->select(f->B); };
            run = [&] { EseguiComando(20); };
        } else if (operation == "move department") {
            prepare = [&] { f->select(f->C); };
            run = [&] { EseguiComando(17); };
        } else if (operation == "drop department") {
            // run below: the drop is called directly, as the tree's drop handler calls it.
        } else if (operation == "copy department with articles") {
            prepare = [&] { f->select(f->B); };
            run = [&] { f->ui().yes(); EseguiComando(12); };
        } else if (operation == "paste department with articles") {
            // The copy runs once, with no limit, so the clipboard holds the department before any
            // paste attempt.
            f->select(f->B);
            f->ui().yes();
            EseguiComando(12);
            prepare = [&] { f->select(f->C); };
            run = [&] { f->ui().yes(); EseguiComando(11); };
        } else if (operation == "paste articles") {
            f->select(f->B);
            f->ui().yes();
            EseguiComando(12);
            prepare = [&] { f->select(f->C, f->S); };
            run = [&] { f->ui().yes(); EseguiComando(6); };
        } else if (operation == "delete article") {
            prepare = [&] { f->select(f->B, f->Q); };
            run = [&] { f->ui().yes(); EseguiComando(4); };
        }

        bool done = false;
        int failures = 0;
        // Worked example: for an operation with three writes, limits 1 to 3 each fail (failures
        // ends at 3) and limit 4 completes. The cap of 99 attempts makes QVERIFY(done) fail
        // instead of looping forever.
        for (int limit = 1; limit < 100 && !done; ++limit) {
            prepare();
            // Cleared so that texts() holds only this attempt's messages.
            f->ui().clear();
            // Selection, dump and article count are taken before the limit is armed, so they are
            // the state every failed attempt must return to.
            const Selection before = currentSelection();
            const QString dump = f->dump();
            const qint32 total = f->state().NumArticoli;
            // Makes the write numbered limit fail. Passing 0 disarms it.
            f->injectFaultAt(limit);
            if (operation == "drop department") {
                try {
                    // Here the failure comes out as a thrown orv::db::Error rather than as a
                    // message, so a caught error counts as a failed attempt.
                    TrascinaReparto(f->C, f->A);
                    done = true;
                } catch (const orv::db::Error&) {
                }
            } else {
                run();
                // The attempt succeeded if no message mentions the simulated failure. Otherwise
                // the last message must be the general error text shown to the person.
                done = f->ui().texts().filter("guasto simulato").isEmpty();
                if (!done)
                    QVERIFY(f->ui().last().text.startsWith("Si è verificato un errore:"));
            }
            if (done)
                break;
            ++failures;
            // Disarmed before the checks, so the dump, integrity and selection reads, and the next
            // prepare, run with no limit.
            f->injectFaultAt(0);
            QCOMPARE(f->dump(), dump);
            QCOMPARE(f->integrity(), QStringLiteral("ok"));
            QCOMPARE(currentSelection(), before);
            QCOMPARE(f->state().NumArticoli, total);
            // The event block must be lifted again, and no transaction may be left open, after a
            // failure.
            QVERIFY(!f->state().BloccaEventi);
            QVERIFY(!f->db().inTransaction());
        }
        QVERIFY(done);
        // If the very first attempt succeeds, the operation made no write that a failure could
        // interrupt.
        QVERIFY2(failures >= 1, "the operation wrote nothing");
        QCOMPARE(f->integrity(), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(FailuresTest)
#include "failures_test.moc"
