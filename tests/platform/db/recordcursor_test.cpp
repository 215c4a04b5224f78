/*
 * Tests RecordCursor, a cursor over one table of a Database. Its set of row keys and their order
 * are fixed at refresh, while the values it returns follow the table's current rows. The condition
 * and order are set first and take effect only at refresh. A clone shares the key set and
 * bookmarks, and moves on its own. Edits go through a buffer opened by edit or addNew and written
 * by update. The validate signal is sent before a move while an edit is pending, and can save the
 * edit or veto the move; repositioned is sent synchronously after each move. Every test gets a
 * fresh file built from kSchema in init, opened exclusively, and closed in cleanup.
 */
#include "platform/db/RecordCursor.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QtTest>

using namespace orv::db;

Q_DECLARE_METATYPE(orv::db::ErrorKind)

namespace {

// Articles of cat001 sort by ordinamento in another order than their rowids.
const char* kSchema = R"(
CREATE TABLE articoli (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  catID TEXT NOT NULL DEFAULT '',
  ordinamento INTEGER,
  codice TEXT,
  titolo TEXT(50), titolo_l2 TEXT(50), titolo_l3 TEXT(50), titolo_l4 TEXT(50),
  note TEXT, note_l2 TEXT, note_l3 TEXT, note_l4 TEXT,
  prezzo REAL DEFAULT 0,
  offerta BOOLEAN DEFAULT 0,
  vetsize SMALLINT DEFAULT 2,
  costo CURRENCY DEFAULT 0,
  creato DATETIME
);
INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, titolo_l3, note, prezzo, offerta)
VALUES ('cat001', 130, 'A130', 'Rosso', 'Red', 'Rot', 'n', 10, 1),
       ('cat001', 110, 'A110', 'Verde', 'Green', 'Grün', 'n', 25, 0),
       ('cat001', 140, 'A140', 'Blu', 'Blue', 'Blau', NULL, 30, 0),
       ('cat001', 100, 'A100', 'Giallo', 'Yellow', 'Gelb', 'n', 5, 1),
       ('cat001', 120, 'A120', 'Nero', 'Black', 'Schwarz', 'n', 15, 0),
       ('cat002', 100, 'B100', 'Bianco', 'White', 'Weiss', 'n', 1, 1);
CREATE TABLE categorie (
  contatore INTEGER PRIMARY KEY AUTOINCREMENT,
  ID TEXT UNIQUE,
  genitore TEXT, livello SMALLINT, ordinamento INTEGER,
  titolo TEXT, titolo_l2 TEXT, titolo_l3 TEXT, titolo_l4 TEXT
);
INSERT INTO categorie (ID, genitore, livello, ordinamento, titolo, titolo_l2)
VALUES ('cat001', '###', 1, 100, 'Colori', 'Colours'),
       ('cat002', '###', 1, 105, 'Altro', 'Other');
CREATE TABLE generale (versione SMALLINT, titolo TEXT, titolo_l2 TEXT);
INSERT INTO generale VALUES (206, 'Negozio', 'Shop');
)";

// Where a cursor stands: "BOF+EOF", "BOF", "EOF", "DEL" or the 0-based position.
QString where(const RecordCursor& c)
{
    // An empty set is both BOF and EOF, so that case is tested first. The deleted check comes
    // after the ends because absolutePosition is -1 on a record this cursor deleted itself.
    if (c.isBof() && c.isEof())
        return "BOF+EOF";
    if (c.isBof())
        return "BOF";
    if (c.isEof())
        return "EOF";
    if (c.isDeleted())
        return "DEL";
    return QString::number(c.absolutePosition());
}

} // namespace

class RecordCursorTest : public QObject {
    Q_OBJECT

private:
    // Supplies the root under which each test makes its own directory.
    TestEnv env_;
    // One connection shared by every cursor in a test, so their writes and a Transaction all go
    // through it.
    Database db_;

    // The catalogue is bound as a parameter and the rows are ordered by ordinamento. refresh is
    // needed because an unrefreshed cursor stands at BOF+EOF. For cat001 the order is A100, A110,
    // A120, A130, A140, starting at position 0.
    std::unique_ptr<RecordCursor> articles(const QString& cat = "cat001", int language = 1)
    {
        auto c = std::make_unique<RecordCursor>(db_, "articoli", language);
        c->setCondition("catID = ?", {cat});
        c->setOrderBy("ordinamento");
        c->refresh();
        return c;
    }

    // Reads straight from the table by codice, bypassing every cursor, so a test sees what update
    // really wrote. A NULL value or a missing row comes back as an invalid QVariant.
    QVariant stored(const QString& column, const QString& codice)
    {
        return db_.scalar(QString("SELECT %1 FROM articoli WHERE codice=?").arg(column), {codice});
    }

private slots:
    void init()
    {
        // Data rows get their own directory, with spaces in the tag turned into underscores, so no
        // two rows share a file.
        QString dir = env_.root() + "/" + QTest::currentTestFunction();
        if (QTest::currentDataTag())
            dir += QString("_%1").arg(QString(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(dir));
        Database::createFromScript(dir + "/catalog.mdb", kSchema);
        db_.open(dir + "/catalog.mdb", OpenMode::Exclusive);
    }

    void cleanup() { db_.close(); }

    // A move past an end is one signalled step onto BOF or EOF, and a further move the same way
    // does nothing and sends nothing. In the five-record row, from 0: N,N go to 1 and 2, L goes to
    // 4, N goes to EOF*, N stays at EOF with no signal, and P returns to 4*. moveFirst and
    // moveLast signal even when the cursor is already there, as the one-record row shows.
    void movesAtBothEnds_data()
    {
        QTest::addColumn<QString>("cat");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("ops");       // F first, L last, N next, P previous
        QTest::addColumn<QString>("expected");  // where after each op; '*' when repositioned

        QTest::newRow("empty set")
            << "cat009" << "BOF+EOF" << "F,L,N,P" << "BOF+EOF,BOF+EOF,BOF+EOF,BOF+EOF";
        QTest::newRow("one record")
            << "cat002" << "0" << "P,P,N,N,N,P,L,F" << "BOF*,BOF,0*,EOF*,EOF,0*,0*,0*";
        QTest::newRow("five records")
            << "cat001" << "0" << "N,N,L,N,N,P,F,P,P,N"
            << "1*,2*,4*,EOF*,EOF,4*,0*,BOF*,BOF,0*";
    }

    void movesAtBothEnds()
    {
        QFETCH(QString, cat);
        QFETCH(QString, start);
        QFETCH(QString, ops);
        QFETCH(QString, expected);
        auto c = articles(cat);
        QCOMPARE(where(*c), start);
        int signals_ = 0;
        connect(c.get(), &RecordCursor::repositioned, this, [&] { ++signals_; });
        QStringList got;
        for (const QString& op : ops.split(',')) {
            const int before = signals_;
            bool on = false;
            if (op == "F")
                on = c->moveFirst();
            else if (op == "L")
                on = c->moveLast();
            else if (op == "N")
                on = c->moveNext();
            else
                on = c->movePrevious();
            // The return value of each move must agree with hasRecord, and a single operation may
            // emit repositioned at most once.
            QCOMPARE(on, c->hasRecord());
            QVERIFY(signals_ - before <= 1);
            got << where(*c) + (signals_ > before ? "*" : "");
        }
        QCOMPARE(got.join(','), expected);
    }

    // recordCount is the whole key set, not a count of rows read so far. At EOF, value returns
    // null, but an unknown column name still throws.
    void keySetFollowsTheOrderAndCountsAll()
    {
        auto c = articles();
        QCOMPARE(c->recordCount(), 5);
        QStringList codes;
        for (c->moveFirst(); !c->isEof(); c->moveNext())
            codes << c->value("codice").toString();
        QCOMPARE(codes, QStringList({"A100", "A110", "A120", "A130", "A140"}));
        QVERIFY(!c->value("codice").isValid());  // no current record: null, no failure
        QVERIFY_THROWS_EXCEPTION(Error, c->value("nessuna"));
    }

    // Even an empty result makes refresh return true and emit repositioned once. With no record,
    // absolutePosition is -1.
    void refreshOfAnEmptySetRepositionsToo()
    {
        RecordCursor c(db_, "articoli");
        QVERIFY(c.isBof() && c.isEof());  // nothing read yet
        c.setCondition("catID = ?", {"###"});
        int signals_ = 0;
        connect(&c, &RecordCursor::repositioned, this, [&] { ++signals_; });
        QVERIFY(c.refresh());
        QCOMPARE(signals_, 1);
        QCOMPARE(where(c), QString("BOF+EOF"));
        QCOMPARE(c.recordCount(), 0);
        QCOMPARE(c.absolutePosition(), -1);
    }

    // The new condition and order are not applied yet, so the old key set and position stay. After
    // refresh the cursor goes back to position 0. The descending order gives A140, A130, A120,
    // A110, then the tie at 100 resolved by codice: A100, then B100.
    void recordSourceTakesEffectAtRefresh()
    {
        auto c = articles();
        c->setCondition("catID = ? OR catID = ?", {"cat002", "cat001"});
        c->setOrderBy("ordinamento DESC, codice");
        QCOMPARE(c->recordCount(), 5);
        QCOMPARE(c->value("codice").toString(), QString("A100"));
        c->moveNext();
        QVERIFY(c->refresh());
        QCOMPARE(c->recordCount(), 6);
        QCOMPARE(c->absolutePosition(), 0);
        QCOMPARE(c->value("codice").toString(), QString("A140"));
        c->moveLast();
        QCOMPARE(c->value("codice").toString(), QString("B100"));  // ties keep a fixed order
    }

    // Column names ignore case, and text compares without case. "2" matches ID 2, which is A110. A
    // null value matches a NULL note. offerta 1 finds A100 before A130, whose rowid is lower, and
    // false matches 0, first reached at A110. B100 lies outside the cat001 key set. The quoted
    // text is compared as a plain value. Language 2 compares against the _l2 copy.
    void findFirst_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("found");  // codice, or "" for no match
        QTest::newRow("text, other letter case") << "CODICE" << QVariant("a120") << 1 << "A120";
        QTest::newRow("number") << "prezzo" << QVariant(30) << 1 << "A140";
        QTest::newRow("number as text") << "ID" << QVariant("2") << 1 << "A110";
        QTest::newRow("null") << "note" << QVariant() << 1 << "A140";
        QTest::newRow("first in cursor order, not rowid order")
            << "offerta" << QVariant(1) << 1 << "A100";
        QTest::newRow("flag false") << "offerta" << QVariant(false) << 1 << "A110";
        QTest::newRow("no match") << "codice" << QVariant("ZZZ") << 1 << "";
        QTest::newRow("row outside the key set") << "codice" << QVariant("B100") << 1 << "";
        QTest::newRow("quote is just a value") << "codice" << QVariant("' OR '1'='1") << 1 << "";
        QTest::newRow("language 2 searches the copy") << "titolo" << QVariant("green") << 2
                                                      << "A110";
        QTest::newRow("language 2 misses the plain text")
            << "titolo" << QVariant("Verde") << 2 << "";
    }

    // The search starts from the first record. Starting at the last one makes any match a real
    // move, while a miss must leave the cursor on A140, send no signal and set noMatch.
    void findFirst()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, language);
        QFETCH(QString, found);
        auto c = articles("cat001", language);
        c->moveLast();
        int signals_ = 0;
        connect(c.get(), &RecordCursor::repositioned, this, [&] { ++signals_; });
        const bool matched = c->findFirst(column, value);
        QCOMPARE(matched, !found.isEmpty());
        QCOMPARE(c->noMatch(), found.isEmpty());
        QCOMPARE(signals_, matched ? 1 : 0);
        QCOMPARE(c->value("codice").toString(), matched ? found : QString("A140"));
    }

    // In language 2 the predicate sees the copies, so titolo is "Blue" and not "Blu". prezzo above
    // 12 is first met at A110, whose price is 25, after A100 at 5. A failed search keeps position
    // 4. A match on the current record itself still counts and clears noMatch.
    void findFirstWithAPredicate()
    {
        auto c = articles("cat001", 2);
        QVERIFY(c->findFirst([](const Record& r) { return r.value("prezzo").toDouble() > 12; }));
        QCOMPARE(c->value("codice").toString(), QString("A110"));
        QVERIFY(c->findFirst([](const Record& r) { return r.value("titolo") == "Blue"; }));
        QCOMPARE(c->absolutePosition(), 4);
        QVERIFY(!c->findFirst([](const Record& r) { return r.value("titolo") == "Blu"; }));
        QVERIFY(c->noMatch());
        QCOMPARE(c->absolutePosition(), 4);
        // The predicate sees the current row on a found one, even when it is the current one.
        QVERIFY(c->findFirst([](const Record& r) { return r.value("codice") == "A140"; }));
        QVERIFY(!c->noMatch());
    }

    // The copy shares the key set, so the bookmark taken from c works there and compares equal.
    // After c deletes A100, the copy's moveFirst lands on that key and reads it as deleted. The
    // copy's bookmark still works. Refreshing c makes a new key set, so the old bookmark fails and
    // the position stays at 0, as it does for a default Bookmark.
    void bookmarks()
    {
        auto c = articles();
        c->setAbsolutePosition(3);
        const Bookmark b = c->bookmark();
        QVERIFY(b.isValid());
        c->moveFirst();
        QVERIFY(c->goTo(b));
        QCOMPARE(c->value("codice").toString(), QString("A130"));

        auto copy = c->clone();
        QVERIFY(copy->goTo(b));  // the same key set
        QCOMPARE(copy->value("codice").toString(), QString("A130"));
        QCOMPARE(copy->bookmark(), b);

        c->moveFirst();
        c->deleteCurrent();
        const Bookmark deleted = copy->bookmark();
        copy->moveFirst();
        QVERIFY(copy->isDeleted());
        QVERIFY(copy->goTo(deleted));

        QVERIFY(c->refresh());
        QVERIFY(!c->goTo(b));  // a new key set
        QCOMPARE(c->absolutePosition(), 0);
        QVERIFY(!c->goTo(Bookmark()));
    }

    // A bookmark is valid only on a record, so it is invalid at BOF and on an empty set.
    void bookmarkOfNoRecordIsInvalid()
    {
        auto c = articles();
        QVERIFY(c->bookmark().isValid());
        c->movePrevious();
        QVERIFY(!c->bookmark().isValid());
        auto empty = articles("cat009");
        QVERIFY(!empty->bookmark().isValid());
    }

    // The clone starts at BOF, not at c's position, with the same count. Moving it neither moves c
    // nor signals on c.
    void cloneIsIndependent()
    {
        auto c = articles();
        c->setAbsolutePosition(2);
        int originalSignals = 0;
        connect(c.get(), &RecordCursor::repositioned, this, [&] { ++originalSignals; });

        auto copy = c->clone();
        QCOMPARE(where(*copy), QString("BOF"));
        QCOMPARE(copy->recordCount(), 5);
        QVERIFY(copy->moveLast());
        QCOMPARE(c->absolutePosition(), 2);
        QCOMPARE(originalSignals, 0);

        // Values are shared: an edit through the copy shows in the original at once.
        QVERIFY(copy->findFirst("codice", "A120"));
        copy->edit();
        copy->setValue("titolo", "Grigio");
        copy->update();
        QCOMPARE(c->value("titolo").toString(), QString("Grigio"));

        // Refreshing the copy leaves the original's key set alone.
        db_.exec("INSERT INTO articoli (catID, ordinamento, codice) VALUES ('cat001', 90, 'A090')");
        QVERIFY(copy->refresh());
        QCOMPARE(copy->recordCount(), 6);
        QCOMPARE(c->recordCount(), 5);
        QCOMPARE(c->value("codice").toString(), QString("A120"));
    }

    // setValue and update throw outside an edit. setValue changes what value returns at once, but
    // not the table until update. cancelUpdate restores the stored value. After update,
    // lastModified is the saved record's bookmark.
    void editUpdateAndCancel()
    {
        auto c = articles();
        QVERIFY_THROWS_EXCEPTION(Error, c->setValue("titolo", "x"));
        QVERIFY_THROWS_EXCEPTION(Error, c->update());

        c->edit();
        QCOMPARE(c->editMode(), RecordCursor::EditMode::Edit);
        c->setValue("titolo", "Oro");
        QCOMPARE(c->value("titolo").toString(), QString("Oro"));
        QCOMPARE(stored("titolo", "A100").toString(), QString("Giallo"));
        c->cancelUpdate();
        QCOMPARE(c->editMode(), RecordCursor::EditMode::None);
        QCOMPARE(c->value("titolo").toString(), QString("Giallo"));

        c->edit();
        c->setValue("titolo", "Oro");
        c->setValue("note", QVariant());
        c->edit();  // again while editing keeps the buffer
        c->update();
        QCOMPARE(stored("titolo", "A100").toString(), QString("Oro"));
        QVERIFY(!stored("note", "A100").isValid());
        QCOMPARE(stored("titolo", "A110").toString(), QString("Verde"));
        QCOMPARE(c->lastModified(), c->bookmark());

        c->movePrevious();
        try {
            c->edit();
            QFAIL("edit at BOF");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::NoRecord);
        }
    }

    // The buffer starts from the column defaults, such as vetsize 2, and otherwise holds nulls.
    // update appends the new key at the end of the set, whatever its catID and even though
    // ordinamento 1 would sort first. The position and the current record stay put with no signal.
    // lastModified then leads to position 5, whose ID is the last inserted rowid.
    void addNewAppendsTheKeyAndKeepsThePosition()
    {
        auto c = articles();
        c->setAbsolutePosition(1);
        int signals_ = 0;
        connect(c.get(), &RecordCursor::repositioned, this, [&] { ++signals_; });
        c->addNew();
        QCOMPARE(c->value("vetsize"), QVariant(qlonglong(2)));  // the column's default
        QVERIFY(!c->value("titolo").isValid());
        c->setValue("catID", "cat002");  // added rows join the set whatever the condition
        c->setValue("codice", "N1");
        c->setValue("ordinamento", 1);
        c->update();
        QCOMPARE(signals_, 0);
        QCOMPARE(c->recordCount(), 6);
        QCOMPARE(c->absolutePosition(), 1);
        QCOMPARE(c->value("codice").toString(), QString("A110"));
        QCOMPARE(stored("vetsize", "N1"), QVariant(qlonglong(2)));

        QVERIFY(c->goTo(c->lastModified()));
        QCOMPARE(c->absolutePosition(), 5);
        QCOMPARE(c->value("codice").toString(), QString("N1"));
        QCOMPARE(c->value("ID").toLongLong(), db_.lastInsertRowId());
    }

    // Adding from EOF leaves the cursor at EOF with the new row just before it. Adding to an empty
    // set gives a set of one.
    void addNewAtTheEndsAndOnAnEmptySet()
    {
        auto c = articles();
        c->moveLast();
        c->moveNext();
        c->addNew();
        c->setValue("codice", "N2");
        c->update();
        QCOMPARE(where(*c), QString("EOF"));
        QVERIFY(c->movePrevious());
        QCOMPARE(c->value("codice").toString(), QString("N2"));

        auto empty = articles("cat009");
        empty->addNew();
        empty->setValue("catID", "cat009");
        empty->update();
        QCOMPARE(empty->recordCount(), 1);
        QVERIFY(empty->moveFirst());
        QCOMPARE(empty->value("catID").toString(), QString("cat009"));
    }

    // Deleting A120 at position 2, next and previous go to its neighbours. Deleting A140 at
    // position 4, last skips back to A130 and next gives EOF. Deleting the only cat002 record
    // leaves an empty set, so next gives BOF+EOF.
    void deletedRecordStaysCurrentUntilAMove_data()
    {
        QTest::addColumn<QString>("cat");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("after");  // codice, or where()
        QTest::newRow("next goes to the follower") << "cat001" << 2 << "N" << "A130";
        QTest::newRow("previous goes to the one before") << "cat001" << 2 << "P" << "A110";
        QTest::newRow("first") << "cat001" << 2 << "F" << "A100";
        QTest::newRow("last") << "cat001" << 4 << "L" << "A130";
        QTest::newRow("next after the last") << "cat001" << 4 << "N" << "EOF";
        QTest::newRow("previous before the first") << "cat001" << 0 << "P" << "BOF";
        QTest::newRow("next after the only one") << "cat002" << 0 << "N" << "BOF+EOF";
    }

    // The cursor's own delete removes the row from the table and the count. The cursor stays on
    // the gap at position -1, where edit and a second delete throw.
    void deletedRecordStaysCurrentUntilAMove()
    {
        QFETCH(QString, cat);
        QFETCH(int, at);
        QFETCH(QString, op);
        QFETCH(QString, after);
        auto c = articles(cat);
        const int count = c->recordCount();
        QVERIFY(c->setAbsolutePosition(at));
        const QString code = c->value("codice").toString();
        c->deleteCurrent();
        QVERIFY(!stored("codice", code).isValid());
        QCOMPARE(where(*c), QString("DEL"));
        QVERIFY(!c->hasRecord());
        QVERIFY(!c->value("codice").isValid());
        QCOMPARE(c->recordCount(), count - 1);
        QCOMPARE(c->absolutePosition(), -1);
        QVERIFY_THROWS_EXCEPTION(Error, c->edit());
        QVERIFY_THROWS_EXCEPTION(Error, c->deleteCurrent());

        if (op == "N")
            c->moveNext();
        else if (op == "P")
            c->movePrevious();
        else if (op == "F")
            c->moveFirst();
        else
            c->moveLast();
        QCOMPARE(c->hasRecord() ? c->value("codice").toString() : where(*c), after);
    }

    // A050 is not seen, and A140 stays in the set with its new catID, because keys are fixed at
    // refresh while values are live. After refresh, A050 comes first, at ordinamento 50, and A140
    // is gone. The loop needs no moveFirst because refresh leaves the cursor at position 0.
    void keySetIsFixedWhileValuesAreLive()
    {
        auto c = articles();
        c->setAbsolutePosition(1);
        db_.exec("INSERT INTO articoli (catID, ordinamento, codice) VALUES ('cat001', 50, 'A050')");
        db_.exec("UPDATE articoli SET titolo='Smeraldo' WHERE codice='A110'");
        db_.exec("UPDATE articoli SET catID='cat002' WHERE codice='A140'");
        QCOMPARE(c->recordCount(), 5);
        QCOMPARE(c->value("titolo").toString(), QString("Smeraldo"));
        c->moveLast();
        QCOMPARE(c->value("codice").toString(), QString("A140"));
        QCOMPARE(c->value("catID").toString(), QString("cat002"));
        c->moveFirst();
        QCOMPARE(c->value("codice").toString(), QString("A100"));

        c->refresh();
        QStringList codes;
        for (; !c->isEof(); c->moveNext())
            codes << c->value("codice").toString();
        QCOMPARE(codes, QStringList({"A050", "A100", "A110", "A120", "A130"}));
    }

    // Deletions by another cursor or by a statement read as deleted here, yet the count stays 5.
    // Only this cursor's own delete lowers it, and a row deleted elsewhere keeps its position, 2
    // for A120. The pending edit's values stay readable, but update throws NoRecord. Moving onto a
    // deleted row returns false, and findFirst passes over deleted rows.
    void rowDeletedElsewhereReadsAsDeleted()
    {
        auto a = articles();
        auto b = articles();
        a->setAbsolutePosition(1);
        a->edit();
        a->setValue("titolo", "Menta");
        QVERIFY(b->findFirst("codice", "A110"));
        b->deleteCurrent();
        db_.exec("DELETE FROM articoli WHERE codice='A120'");

        QCOMPARE(where(*a), QString("DEL"));
        QVERIFY(a->isDeleted());
        QVERIFY(!a->value("codice").isValid());
        QCOMPARE(a->value("titolo").toString(), QString("Menta"));  // the edit buffer
        QCOMPARE(a->recordCount(), 5);
        try {
            a->update();
            QFAIL("saved a deleted record");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::NoRecord);
        }
        a->cancelUpdate();
        QVERIFY(!a->value("codice").isValid());
        QVERIFY(!a->moveNext());  // onto A120, deleted by a statement
        QVERIFY(a->isDeleted());
        QCOMPARE(a->absolutePosition(), 2);
        QVERIFY_THROWS_EXCEPTION(Error, a->edit());
        QVERIFY(a->moveNext());
        QCOMPARE(a->value("codice").toString(), QString("A130"));
        QVERIFY(!a->findFirst("codice", "A110"));
    }

    // Each handler sees the new position, so the signal comes after the move. A goTo to the
    // current bookmark and a refresh still signal, which gives 1, 4, 4, 0, 0.
    void repositionedIsSynchronous()
    {
        auto c = articles();
        QList<int> seen;
        connect(c.get(), &RecordCursor::repositioned, this,
                [&] { seen << c->absolutePosition(); });
        c->moveNext();
        QCOMPARE(seen, QList<int>({1}));
        c->findFirst("codice", "A140");
        c->goTo(c->bookmark());
        c->setAbsolutePosition(0);
        c->refresh();
        QCOMPARE(seen, QList<int>({1, 4, 4, 0, 0}));
    }

    // Moves without a pending edit send no validate. With one, a handler that neither saves nor
    // vetoes lets the move drop the edit.
    void validateComesOnlyWithAPendingEdit()
    {
        auto c = articles();
        int validations = 0;
        connect(c.get(), &RecordCursor::validate, this, [&](bool*) { ++validations; });
        c->moveNext();
        c->findFirst("codice", "A100");
        c->refresh();
        QCOMPARE(validations, 0);

        // Without a save in the handler, a move drops the pending edit.
        c->edit();
        c->setValue("titolo", "Perso");
        QVERIFY(c->moveNext());
        QCOMPARE(validations, 1);
        QCOMPARE(c->editMode(), RecordCursor::EditMode::None);
        QCOMPARE(stored("titolo", "A100").toString(), QString("Giallo"));
    }

    // The handler runs before the move, at position 0, and its update is written. The move then
    // goes on to position 4. A new record saved there joins the set first, so moveLast lands on
    // it.
    void validateCanSaveBeforeTheMove()
    {
        auto c = articles();
        int positionInHandler = -2;
        connect(c.get(), &RecordCursor::validate, this, [&](bool*) {
            positionInHandler = c->absolutePosition();
            c->update();
        });
        c->edit();
        c->setValue("titolo", "Oro");
        QVERIFY(c->moveLast());
        QCOMPARE(positionInHandler, 0);
        QCOMPARE(stored("titolo", "A100").toString(), QString("Oro"));
        QCOMPARE(c->absolutePosition(), 4);

        // An added record saved in the handler is in the set when the move is worked out.
        c->addNew();
        c->setValue("codice", "N3");
        QVERIFY(c->moveLast());
        QCOMPARE(c->value("codice").toString(), QString("N3"));
    }

    void validateCanVetoEveryMove_data()
    {
        QTest::addColumn<QString>("op");
        for (const char* op : {"first", "last", "next", "previous", "position", "find", "goto",
                               "refresh"})
            QTest::newRow(op) << QString(op);
    }

    void validateCanVetoEveryMove()
    {
        QFETCH(QString, op);
        auto c = articles();
        c->setAbsolutePosition(2);
        // Taking the bookmark through a clone keeps c at position 2 before the veto test starts.
        const Bookmark other = [&] {
            auto copy = c->clone();
            copy->moveFirst();
            return copy->bookmark();
        }();
        int repositions = 0;
        connect(c.get(), &RecordCursor::repositioned, this, [&] { ++repositions; });
        // Setting *cancel to true stops each kind of move, refresh included. The move returns
        // false with no signal, and the position and edit buffer stay.
        connect(c.get(), &RecordCursor::validate, this, [&](bool* cancel) { *cancel = true; });
        c->edit();
        c->setValue("titolo", "Tenuto");
        bool moved = true;
        if (op == "first")
            moved = c->moveFirst();
        else if (op == "last")
            moved = c->moveLast();
        else if (op == "next")
            moved = c->moveNext();
        else if (op == "previous")
            moved = c->movePrevious();
        else if (op == "position")
            moved = c->setAbsolutePosition(4);
        else if (op == "find")
            moved = c->findFirst("codice", "A100");
        else if (op == "goto")
            moved = c->goTo(other);
        else
            moved = c->refresh();
        QVERIFY(!moved);
        QCOMPARE(repositions, 0);
        QCOMPARE(c->absolutePosition(), 2);
        QCOMPARE(c->editMode(), RecordCursor::EditMode::Edit);
        QCOMPARE(c->value("titolo").toString(), QString("Tenuto"));
    }

    // In language 2 a plain name, in any case, reads and writes the _l2 copy, and columns outside
    // the list are shared by all languages. columnNames hides every copy. setLanguage takes effect
    // only at refresh. Language 0 reports as 1 and shows the physical copies among the names.
    // Language 5 throws at construction.
    void languageTwoReadsAndWritesTheCopies()
    {
        auto c = articles("cat001", 2);
        QCOMPARE(c->language(), 2);
        QCOMPARE(c->value("titolo").toString(), QString("Yellow"));
        QCOMPARE(c->value("Titolo").toString(), QString("Yellow"));
        QCOMPARE(c->value("codice").toString(), QString("A100"));  // one value for all languages
        QVERIFY(c->columnNames().contains("titolo"));
        QVERIFY(!c->columnNames().contains("titolo_l2"));
        QVERIFY(!c->columnNames().contains("note_l4"));

        c->edit();
        c->setValue("titolo", "Amber");
        c->setValue("prezzo", 6);
        c->update();
        QCOMPARE(stored("titolo_l2", "A100").toString(), QString("Amber"));
        QCOMPARE(stored("titolo", "A100").toString(), QString("Giallo"));
        QCOMPARE(stored("prezzo", "A100").toDouble(), 6.0);

        c->setLanguage(3);
        QCOMPARE(c->value("titolo").toString(), QString("Amber"));  // not before the refresh
        c->refresh();
        QCOMPARE(c->language(), 3);
        QCOMPARE(c->value("titolo").toString(), QString("Gelb"));

        auto first = articles("cat001", 0);
        QCOMPARE(first->language(), 1);
        QCOMPARE(first->value("titolo").toString(), QString("Giallo"));
        QVERIFY(first->columnNames().contains("titolo_l2"));
        QVERIFY_THROWS_EXCEPTION(Error, RecordCursor(db_, "articoli", 5));
    }

    // Columns added after the cursor was made can be read, written and searched without a refresh,
    // and -1 into the BOOLEAN column is stored as 1.
    void columnsAddedLaterAreSeen()
    {
        auto c = articles();
        QVERIFY(db_.addColumnIfMissing("articoli", "popup", "BOOLEAN"));
        QVERIFY(db_.addColumnIfMissing("articoli", "giacenza", "TEXT", QString("-")));
        QVERIFY(!c->value("popup").isValid());
        QCOMPARE(c->value("giacenza").toString(), QString("-"));
        c->edit();
        c->setValue("popup", -1);
        c->update();
        QCOMPARE(stored("popup", "A100"), QVariant(qlonglong(1)));
        QVERIFY(c->findFirst("popup", 1));
    }

    // This table has no key column, yet its one row is read and saved. In language 2 only
    // titolo_l2 changes.
    void tableWithoutKeyColumn()
    {
        RecordCursor g(db_, "generale", 2);
        g.refresh();
        QCOMPARE(g.recordCount(), 1);
        QCOMPARE(g.value("titolo").toString(), QString("Shop"));
        QCOMPARE(g.value("versione").toInt(), 206);
        g.edit();
        g.setValue("titolo", "Store");
        g.update();
        QCOMPARE(db_.scalar("SELECT titolo_l2 || '/' || titolo FROM generale").toString(),
                 QString("Store/Negozio"));
    }

    void oneTransactionCoversAllCursors_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("rolled back") << false;
        QTest::newRow("committed") << true;
    }

    // One Transaction on db_ covers the edits, deletion and addition of both cursors. Leaving the
    // scope without commit rolls everything back: the titles return, A140 is back, and the added
    // cat003 row no longer exists, so lastModified reads as deleted. d reads titolo from titolo_l2
    // because it is in language 2.
    void oneTransactionCoversAllCursors()
    {
        QFETCH(bool, commit);
        auto a = articles();
        RecordCursor d(db_, "categorie", 2);
        d.setOrderBy("livello, ordinamento");
        d.refresh();
        {
            Transaction tx(db_);
            a->edit();
            a->setValue("titolo", "Oro");
            a->update();
            a->moveLast();
            a->deleteCurrent();
            d.edit();
            d.setValue("titolo", "Colors");
            d.update();
            d.addNew();
            d.setValue("ID", "cat003");
            d.update();
            QCOMPARE(a->recordCount(), 4);
            if (commit)
                tx.commit();
        }
        a->moveFirst();
        QCOMPARE(a->value("titolo").toString(), commit ? QString("Oro") : QString("Giallo"));
        QCOMPARE(stored("titolo", "A100").toString(), commit ? QString("Oro") : QString("Giallo"));
        QCOMPARE(stored("codice", "A140").isValid(), !commit);
        QCOMPARE(d.value("titolo").toString(), commit ? QString("Colors") : QString("Colours"));
        QVERIFY(d.goTo(d.lastModified()));
        QCOMPARE(d.isDeleted(), !commit);
        QCOMPARE(db_.scalar("SELECT count(*) FROM categorie").toInt(), commit ? 3 : 2);
    }

    // Values are converted to the column type at setValue. A REAL column takes numeric text and
    // refuses letters and empty text. A BOOLEAN column stores -1 or true as 1. A SMALLINT column
    // refuses 40000. An INTEGER column refuses 2^31, and both round half to even, so 2.5 becomes 2
    // and 3.5 becomes 4. CURRENCY keeps four decimals, half to even: 1.23456 becomes 1.2346,
    // 2.00015 becomes 2.0002, and "1.00005" becomes 1.0000, stored as whole 1. TEXT(50) refuses 51
    // characters, and a DATETIME is stored as "yyyy-MM-dd hh:mm:ss" text.
    void valuesTakeTheColumnType_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");  // invalid with a "refused" tag
        QTest::addColumn<bool>("refused");
        const QVariant none;
        QTest::newRow("price text") << "prezzo" << QVariant("12.5") << QVariant(12.5) << false;
        QTest::newRow("price whole") << "prezzo" << QVariant(3) << QVariant(3.0) << false;
        QTest::newRow("price letters") << "prezzo" << QVariant("abc") << none << true;
        QTest::newRow("price empty") << "prezzo" << QVariant("") << none << true;
        QTest::newRow("price null") << "prezzo" << QVariant() << none << false;
        QTest::newRow("flag -1") << "offerta" << QVariant(-1) << QVariant(qlonglong(1)) << false;
        QTest::newRow("flag true") << "offerta" << QVariant(true) << QVariant(qlonglong(1)) << false;
        QTest::newRow("flag 0") << "offerta" << QVariant(0) << QVariant(qlonglong(0)) << false;
        QTest::newRow("flag letters") << "offerta" << QVariant("si") << none << true;
        QTest::newRow("small whole number")
            << "vetsize" << QVariant("7") << QVariant(qlonglong(7)) << false;
        QTest::newRow("small whole number too big") << "vetsize" << QVariant(40000) << none << true;
        QTest::newRow("half to even, down")
            << "vetsize" << QVariant(2.5) << QVariant(qlonglong(2)) << false;
        QTest::newRow("half to even, up")
            << "vetsize" << QVariant(3.5) << QVariant(qlonglong(4)) << false;
        QTest::newRow("whole number") << "ordinamento" << QVariant("105")
                                      << QVariant(qlonglong(105)) << false;
        QTest::newRow("whole number beyond 32 bits")
            << "ordinamento" << QVariant(qlonglong(1) << 31) << none << true;
        QTest::newRow("money, four decimals")
            << "costo" << QVariant(1.23456) << QVariant(1.2346) << false;
        QTest::newRow("money, half to even")  // a whole amount comes back as a whole number
            << "costo" << QVariant("1.00005") << QVariant(qlonglong(1)) << false;
        QTest::newRow("money, half to even up")
            << "costo" << QVariant(2.00015) << QVariant(2.0002) << false;
        QTest::newRow("money, letters") << "costo" << QVariant("10 euro") << none << true;
        QTest::newRow("text of 50") << "titolo" << QVariant(QString(50, 'a'))
                                    << QVariant(QString(50, 'a')) << false;
        QTest::newRow("text of 51") << "titolo" << QVariant(QString(51, 'a')) << none << true;
        QTest::newRow("number into text") << "titolo" << QVariant(42) << QVariant("42") << false;
        QTest::newRow("date") << "creato" << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))
                              << QVariant("2024-01-02 03:04:05") << false;
    }

    void valuesTakeTheColumnType()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QFETCH(bool, refused);
        auto c = articles();
        c->edit();
        // A refused value throws BadValue and leaves the edit usable, so the following update
        // still succeeds.
        if (refused) {
            try {
                c->setValue(column, value);
                QFAIL("accepted");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), ErrorKind::BadValue);
            }
            c->update();
            return;
        }
        c->setValue(column, value);
        c->update();
        const QVariant back = stored(column, "A100");
        QCOMPARE(back.isValid(), expected.isValid());
        if (expected.isValid()) {
            // The stored type is compared as well as the value, which is why whole amounts are
            // expected as qlonglong.
            QCOMPARE(back.typeId(), expected.typeId());
            QCOMPARE(back, expected);
        }
    }

    // A duplicate of the unique ID throws Constraint with a message. The cursor stays in Edit with
    // the buffer intact, so the value can be corrected and saved again.
    void refusedSaveKeepsTheEdit()
    {
        RecordCursor d(db_, "categorie");
        d.refresh();
        d.edit();
        d.setValue("ID", "cat002");  // taken by the other department
        try {
            d.update();
            QFAIL("duplicate key saved");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Constraint);
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(d.editMode(), RecordCursor::EditMode::Edit);
        QCOMPARE(d.value("ID").toString(), QString("cat002"));
        d.setValue("ID", "cat010");
        d.update();
        QCOMPARE(db_.scalar("SELECT count(*) FROM categorie WHERE ID='cat010'").toInt(), 1);
    }

    // Once the connection is closed, reads, refresh and moves throw, on the clone as well as on
    // the original.
    void closedDatabaseFailsCleanly()
    {
        auto c = articles();
        auto copy = c->clone();
        db_.close();
        QVERIFY_THROWS_EXCEPTION(Error, c->refresh());
        QVERIFY_THROWS_EXCEPTION(Error, c->value("codice"));
        QVERIFY_THROWS_EXCEPTION(Error, copy->moveLast() && copy->value("codice").isValid());
    }
};

QTEST_GUILESS_MAIN(RecordCursorTest)
#include "recordcursor_test.moc"
